#include "app/program/startup/LAcceleratorTables.h"

#include "app/program/LProgramCommands.h"
#include "app/program/play/LPlayDialog.h"
#include "app/program/recording/RecordingSessionDialog.h"

// Codes as whole numbers: the character (upper case) in the low 16 bits or a
// virtual key in bits 24-31; 0x10000 Ctrl, 0x20000 Shift, 0x80000 Alt.
const LKeyToCommandMap LMainAcceleratorTable[kMainAcceleratorCount] = {
    {{0x10052, false}, kCmdStartRecordingSession},
    {{0x1004A, false}, kCmdJoinFiles},
    {{0x10041, false}, kCmdSelectAll},
    {{0x10055, false}, kCmdBurnAudioCd},
    {{0x10049, false}, kCmdOpenMusicFolder},
    {{0x10054, false}, kCmdEditTag},
    {{0x10047, false}, kCmdEditSelectedTags},
    {{0x33010000, false}, kCmdRemoveFiles},
    {{0x80057, false}, kCmdOpenRecordingWizard},
    {{0x1002C, false}, kCmdPreferences},
    {{0x10053, false}, kCmdCopyTo},
    {{0x80041, false}, kCmdAddFiles},
    {{0x64000000, false}, kCmdEditWithTessary},
    {{0x78000000, false}, kCmdRenameFile},
    {{0x10050, false}, kCmdPlayFile},
    {{0x7E010000, false}, kCmdMoveFileUp},
    {{0x7D010000, false}, kCmdMoveFileDown},
    {{0x10057, false}, kCmdCloseWindow},
    // A PC keyboard has a Delete key of its own beside Backspace, and that
    // is the key Linux users press to remove what they selected. It comes
    // after the table's own entries so that the Remove item's shortcut stays
    // Ctrl+Backspace and every other key keeps its place.
    {{0x75000000, false}, kCmdRemoveFiles},
};

const LKeyToCommandMap LRecordingAcceleratorTable[kRecordingAcceleratorCount] = {
    {{0x60000000, false}, kSessionRecord}, // F5
    {{0x20, false}, kSessionPause},        // Space
    {{0x10052, false}, kSessionRestart},   // Ctrl+R
    {{0x62000000, false}, kSessionStop},   // F7
    {{0x10053, false}, kSessionSplit},     // Ctrl+S
    {{0x10044, false}, kSessionDiscard},   // Ctrl+D
    {{0x10057, false}, kSessionClose},     // Ctrl+W
    {{0x35000000, false}, kSessionClose},  // Escape
};

// The playback window. Keypad Enter closes as Return does, and Ctrl+Left /
// Ctrl+Right stand in for Home and End on keyboards without them.
const LKeyToCommandMap LPlayAcceleratorTable[kPlayAcceleratorCount] = {
    {{0x20, false}, kPlayToggle},          // Space: play or pause
    {{0x35000000, false}, kPlayClose},     // Escape
    {{0x7B000000, false}, kPlayRewind},    // Left: rewind while held
    {{0x7C000000, false}, kPlayForward},   // Right: forward while held
    {{0x73000000, false}, kPlayGoToStart}, // Home
    {{0x77000000, false}, kPlayGoToEnd},   // End
    {{0x10057, false}, kPlayClose},        // Ctrl+W
    {{0x24000000, false}, kPlayClose},     // Return
    {{0x4C000000, false}, kPlayClose},     // Enter
    {{0x7B010000, false}, kPlayGoToStart}, // Ctrl+Left
    {{0x7C010000, false}, kPlayGoToEnd},   // Ctrl+Right
};

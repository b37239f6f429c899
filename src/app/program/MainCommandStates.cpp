/*
 * Decides, from the row count, the number of selected rows and the first selected row, whether
 * each list command is enabled. kMainListCommands is the zero-terminated set of commands this is
 * asked for; any command outside the switch is enabled.
 */
#include "app/program/MainCommandStates.h"

#include "app/program/LProgramCommands.h"

const int32_t kMainListCommands[] = {kCmdRemoveFiles,
                                     kCmdCopyTo,
                                     kCmdEditWithTessary,
                                     kCmdRenameFile,
                                     kCmdPlayFile,
                                     kCmdJoinFiles,
                                     kCmdSelectAll,
                                     kCmdBurnAudioCd,
                                     kCmdEditTag,
                                     kCmdEditSelectedTags,
                                     kCmdMoveFileUp,
                                     kCmdMoveFileDown,
                                     0};

bool MainCommandEnabled(int32_t command, const MainListState& s)
{
    switch (command) {
    case kCmdRemoveFiles:
    case kCmdCopyTo:
    case kCmdEditSelectedTags:
        return s.selected >= 1;
    case kCmdEditWithTessary:
    case kCmdRenameFile:
    case kCmdPlayFile:
    case kCmdEditTag:
        return s.selected == 1;
    case kCmdJoinFiles:
        return s.selected >= 2;
    case kCmdSelectAll: // while some row is left to select
        // An empty list keeps Select All enabled; otherwise it is enabled until every row is
        // selected.
        return s.count < 1 || s.selected != s.count;
    case kCmdBurnAudioCd:
        return s.count >= 1;
    case kCmdMoveFileUp:
        // With 3 rows and the single selection at row 0, Move Up is off and Move Down is on; at
        // row 2 it is the other way round.
        return s.selected == 1 && s.count > 1 && s.first != 0;
    case kCmdMoveFileDown:
        return s.selected == 1 && s.count > 1 && s.first != s.count - 1;
    default:
        return true;
    }
}

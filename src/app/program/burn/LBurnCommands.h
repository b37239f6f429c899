#pragma once
// Burning the recordings chosen in the main window: as an audio CD, or as a
// data CD/DVD (re-encoding files to the chosen format first when asked),
// ejecting, the disc-capacity text, and the offer of another copy after a
// burn that went well. The commands take the list of files as it was when
// the user started, so another copy burns the same files even when the
// window's selection changed meanwhile. The user's files are only read.

#include "audio/core/LSoundSource.h"
#include "burn/audiocd/LAudioCdBurner.h"
#include "burn/image/LDiscNode.h"
#include "gui/framework/LWindow.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kBurnFailedText =
    "Burn did not completed successfully. Burning process has been cancelled or there may be a problem "
    "with the drive or disc, please try another disk or try a lower speed.";
inline constexpr const char* kBurnCancelledText = "Burn cancelled by user.";
inline constexpr const char* kBurnNothingText =
    "No audio has been recorded or no files have been selected, burning will not commence.";
inline constexpr const char* kBurnNoEncoderText =
    "Error converting audio files for burning: the MP3 encoder is not installed, so the recordings "
    "cannot be converted to MP3. Burning will not commence.";
// With the number of files chosen that can be played, and the most an
// audio CD holds (twice).
inline constexpr const char* kBurnTooManyTracksFormat =
    "%zu files have been selected, but an audio CD holds at most %zu tracks. Select no more than %zu "
    "files and burn again; nothing has been burned.";
// Followed by one line for each listed file that does not open, with why.
inline constexpr const char* kBurnUnopenedText =
    "These files could not be opened, so nothing has been burned. Put them back in place (or take them "
    "out of the selection) and burn again:";
// Followed by one line for each file left out of a data disc.
inline constexpr const char* kBurnLeftOutText =
    "These files are no ordinary files and have been left out of the disc:";
// With the number of files that could not be converted.
inline constexpr const char* kBurnConversionFailedFormat =
    "Error converting audio files for burning: %d file(s) could not be converted. Burning will not "
    "commence.";

// Asked before another copy: the disc just burned came out, and the copy
// waits for the next one.
inline constexpr const char* kBurnNextDiscText =
    "Another copy needs another disc. Take the disc just burned out of the drive, put a blank or "
    "rewritable disc in, and click Continue.";
// Asked when the disc put in for another copy is not blank and would be
// erased: it may well be the disc just burned.
inline constexpr const char* kBurnNotBlankDiscText =
    "The disc in the drive is not blank: it may be the disc just burned. Burning another copy onto it "
    "erases everything it holds. Erase it and burn the copy, or put another disc in?";

// What the commands need of the window they run from (tests answer for it).
class LBurnCommandUi
{
public:
    virtual ~LBurnCommandUi() = default;
    // The window the progress windows and boxes stand over.
    virtual LViewHandle BurnParentView() = 0;
    virtual void TellBurn(const char* text, const char* title, int style) = 0;
    // The "Burn Another" question: true when the user wants another copy.
    virtual bool AskBurnAnother(const char* message) = 0;
    // A question of the burn with two answers: true for the first. With
    // noByDefault Return gives the second, where the first would erase a disc.
    virtual bool AskBurnQuestion(const char* text, const char* yes, const char* no, bool noByDefault) = 0;
    // What a burn asks and does before it begins (the confirmation, and the
    // erase of a rewritable disc that is not blank when the settings ask
    // for it): false when the burn is not to go on.
    virtual bool ConfirmBurnStart(bool audio) = 0;
    // True when the MP3 encoder is there, offering its install on demand
    // when it is not.
    virtual bool EnsureMp3Encoder() = 0;
};

// How one burn ended.
struct LBurnOutcome
{
    int code = 0;  // the burn code: 0 done, 1 cancelled, else why it failed
    int files = 0; // files on the disc
    bool ejected = false;
    std::string successText; // the text offering another copy (when done)
};

// One burn of the files. Failures and cancels are told to the user here;
// success is not (the caller offers another copy with outcome.successText).
LBurnOutcome LBurnAudioCdCommand(LBurnCommandUi& ui, const std::vector<std::string>& paths);
LBurnOutcome LBurnDataDiscCommand(LBurnCommandUi& ui, const std::vector<std::string>& paths);

// The files in the order a burn takes them: as listed, except that the
// files named in `order` fill the places they have in the list in the
// order given there (the wizard's tracks in the order of their side, where
// the list shows them by name).
std::vector<std::string> LOrderBurnFiles(const std::vector<std::string>& listed,
                                         const std::vector<std::string>& order);

// Burns, and after every burn that went well offers another copy of the
// same files until the user closes the offer. Another copy waits for the
// next disc (never writing at once onto the disc just burned, which came
// out), then asks and readies the disc as the first burn did. Returns the
// last outcome.
LBurnOutcome LRunBurnWithCopies(LBurnCommandUi& ui, bool audio, const std::vector<std::string>& paths);

// Ejects the disc of the configured drive. False without a drive.
bool LBurnEjectDisc();

// One audio track: the source goes into the job and a compilation entry
// named "File01", "File02", ... (by the counter, which it increments) with
// the file's name for display goes under root.
void LAddCdFileEntry(LAudioCdBurnJob& job, LDiscNode* root, const LSoundSourcePtr& source, const char* path,
                     uint8_t& counter);

// The capacity text of the configured drive's disc ("Disc Already Used",
// "No Disc in Drive", "%5.2f MB" of free space, or the free playing time
// when the output is an audio CD; "N/A" when there is nothing to say);
// without checkDisc the text saved last time ("Unknown" when none) when it
// was read from the drive configured now. The text is saved as
// "CD"/"Capacity".
void LBurnDiscCapacityText(char* dest, bool checkDisc);
// Saves the capacity text of a disc with the drive (its index in the burner
// list) it was read from.
void LSaveDiscCapacityText(const std::string& text, uint32_t driveIndex);
// The capacity text of a disc-state code (0, 14 no disc, 29 used, other: no
// drive), the free blocks and the medium (LMediaType), as
// LBurnDiscCapacityText words it.
std::string LFormatDiscCapacity(int32_t code, int64_t freeBlocks, uint32_t media);
// The same in the unit of the disc to be burnt: playing time for an audio
// CD, megabytes for a data disc. A disc that is no CD takes no audio CD:
// kNotACdCapacityText then.
std::string LFormatDiscCapacity(int32_t code, int64_t freeBlocks, uint32_t media, bool audioCd);
inline constexpr const char* kNotACdCapacityText = "Disc Is Not a CD";

// Whether the disc in the drive would be erased before a burn: one that
// can be erased and is not blank.
bool LDiscNeedsErase(uint32_t driveIndex);

#pragma once
// Names of new recordings: a template with tokens between percent signs
// ("Untitled %autonumber%", "Side %YYYY%-%MM%-%DD%"), and the search for the
// first name that neither a file of the output folder nor a queued job uses.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class ProcessQueueFile;
enum class QueueStatus;

inline constexpr const char* kDefaultOutputNameTemplate = "Untitled %autonumber%";

// Expands the template at the given local time. Tokens, compared without
// regard to case: YYYY, MM, DD, HH, MIN, SS and autonumber (the number, at
// least two digits); an unknown or empty token gives nothing, a percent sign
// without a closing one stays as it is. The result (at most 259 bytes, cut
// between characters) goes to out (260 bytes).
void ExpandOutputNameAt(char* out, const char* nameTemplate, int64_t number, const std::tm& when);
// The same at the current local time.
void ExpandOutputName(char* out, const char* nameTemplate, int64_t number);

// True when the template holds the %autonumber% token.
bool HasAutonumberToken(const char* nameTemplate);

// The first free name (no folder, no extension) in `folder`: a name is taken
// when folder/name.wav or folder/name.mp3 exists (in any case: the list of
// recordings does not tell "Song.wav" from "song.WAV") or is a queued job's
// destination. Numbers 1, 2, 3 ... fill %autonumber%; a template without it
// is tried as it stands and then with " 02", " 03" ... appended. The search
// ends after kOutputNameSearchLimit names. False (out empty) when no name is
// free, none fits a path, or the queue could not be searched; queueStatus
// (optional) then tells whether the queue was the cause (kBusy: another
// process holds it, kFailed: it could not be read), else it is kOk, and
// tooLong (optional) whether the names no longer fitted a path or a file
// name (see OutputNameRoom).
inline constexpr int64_t kOutputNameSearchLimit = 10000;
bool MakeNextOutputNameIn(char* out, const char* folder, const char* nameTemplate, ProcessQueueFile& queue,
                          QueueStatus* queueStatus = nullptr, bool* tooLong = nullptr);

// The longest name (no folder, no extension) a recording can have in
// `folder`: what a path of at most 259 bytes leaves after the folder, its
// '/' and a four-byte extension, and never more than a file name of 255
// bytes leaves for the name before ".wav". 0 when nothing fits.
std::size_t OutputNameRoom(const char* folder);
// The longest name the search above makes from the template now: its
// expansion with the largest number it tries (a template without
// %autonumber% with that number appended).
std::size_t LongestOutputName(const char* nameTemplate);

// The name of a wizard track as the wizard makes it: the dated title of its
// side and its number ("side1 2026-12-13 16-56-59_SPLIT_01"), at its
// longest (sides of up to 99 tracks).
inline constexpr const char* kLongestWizardTrackTitle = "side1 2026-12-13 16-56-59_SPLIT_99";

// The longest file name (extension included) that the program writes into
// a recordings folder, and what it names: the recordings the template names
// (with the largest number the search tries), the wizard's tracks as WAV or
// MP3 with the number a taken name gets there, and the hidden file every job
// writes first (at the largest process id). Preferences, the check of the
// stored folder at start and the template check go by it: a folder that
// cannot hold one of these names holds no recording of that kind.
struct OutputFolderName
{
    std::string name;
    const char* what = "";
};
struct OutputFolderNames
{
    OutputFolderName fromTemplate;
    OutputFolderName wizardTrack;
    OutputFolderName workFile;
    const OutputFolderName& Longest() const;
};
OutputFolderNames LongestNamesInOutputFolder(const char* nameTemplate, const char* pidMaxPath = nullptr);
// How long a folder may be (bytes, without a closing '/') to hold every one
// of those names in a path; 0 when one is longer than a file name may be.
std::size_t LongestOutputFolder(const OutputFolderNames& names);
// Whether `folder` holds each name in a path.
bool OutputFolderHoldsNames(const char* folder, const OutputFolderNames& names);

// A copy made in the "make copy to" folder takes the recording's own name,
// or, where that is taken, "name - 0", "name - 1" ... up to this number.
inline constexpr int kLastCopyNumber = 9999;
// The longest name such a copy of a recording named by the template has.
std::string LongestCopyName(const char* nameTemplate);

// The template of "OutputFormat"/"FileNameFormat" into out (260 bytes); the
// default when none is stored or the stored one is longer than that holds
// (logged): a template cut short would name recordings after something
// the user never wrote.
void StoredOutputNameTemplate(char* out);

// The same for a file's own title, taken as it stands (a percent sign in
// it is no token): the title, then "title 02", "title 03" ... Without a
// queue (one that could not be searched) only the folder's files count;
// `taken` (optional) names more that are taken (the rows of a list).
// tooLong (optional) says whether the names no longer fitted a path.
bool MakeFreeNameForTitle(char* out, const char* folder, const char* title, ProcessQueueFile* queue,
                          const std::function<bool(const char* name)>& taken = {}, bool* tooLong = nullptr);

// The same with the template of "OutputFormat"/"FileNameFormat", the
// application output folder and this user's queue.
bool MakeNextOutputName(char* out);

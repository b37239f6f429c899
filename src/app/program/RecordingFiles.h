#pragma once
// The files behind the main window's list of recordings: what a row shows
// for a file, which files belong in the list, and renaming one in the
// output folder without ever replacing another file.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

class ProcessQueueFile;

// ".wav" or ".mp3", without regard to case.
bool IsRecordingFileName(const char* name);
bool IsMp3FileName(const char* name);

// The length of the recording in milliseconds (length / rate); false when
// the file does not open as a sound source, with the reason in whyNot
// (optional) in words for the user. A file read before, in this run or an
// earlier one, and not changed since (same name, size, times and inode) is
// not read again. A file read only in part (an MP3 stream that goes on at
// another sample rate) gives the length of that part, and what is left
// unread in unreadPart (optional; empty for a file read whole).
//
// A long MP3 gives the length its file says at once (a frame count, or what
// the bytes of a stream that counts none suggest), and its frames are
// walked on a thread of their own: where the walk finds another length or a
// part left unread, the handler set below is told, and the walked length is
// the one served (and kept for the next start) from then on. A walk counts
// only for the file it walked: a file replaced, cut or written while walked
// is walked again as it then is.
bool ReadRecordingDuration(const char* path, int64_t* ms, std::string* whyNot = nullptr,
                           std::string* unreadPart = nullptr);

// Whether the file opens as a sound source, as ReadRecordingDuration
// would find, without listing it: nothing is walked, kept or told. For a
// file about to be copied in, whose copy is the one listed.
bool CanReadRecording(const char* path, std::string* whyNot = nullptr);

// What a walk found of a file that ReadRecordingDuration gave another
// length for, or that it found read only in part.
struct SettledRecordingLength
{
    std::string path;
    int64_t ms = 0;
    std::string unreadPart;
};

// The function called (on the walking thread) when a walk has settled such
// a length; null for none. It should only post the news to its own thread.
void SetRecordingLengthsSettledHandler(void (*handler)());
// The lengths settled since the last call, oldest first; a length whose
// file has changed since it was walked is left out.
std::vector<SettledRecordingLength> TakeSettledRecordingLengths();
// Stops the walks as quitting does: the walk under way ends at once, keeping
// nothing and telling nothing, and the queued ones are dropped; returns when
// the walking thread has ended. A file listed later is walked as before.
// From one thread at a time.
void StopRecordingWalks();
// Waits until no walk is queued or running, at most timeoutMs; false when one still is.
bool WaitForRecordingWalksForTesting(int timeoutMs);

// Keeps the length a walk of every frame of the file gave (a play, which
// opens it whole): what ReadRecordingDuration gives from then on, and, where
// it gave another before, handed to the list as a background walk's is.
// info is what the descriptor the walk read told of the file.
void KeepWalkedRecordingDuration(const char* path, const struct stat& info, int64_t ms,
                                 const std::string& unreadPart);

// Keeps the lengths read since the last save for the next start, when at
// least minIntervalMs have passed since then (0 at quitting).
void SaveRecordingDurations(uint32_t minIntervalMs);

// How many files had their length read (not taken from what was kept), and
// forgetting the lengths in memory as a new start does.
int64_t RecordingDurationReadsForTesting();
void ForgetRecordingDurationsForTesting();

// A file of the recordings folder that the list does not show, and why; or,
// inPart, one it shows with only the part it reads, and what is left unread.
struct UnlistedRecording
{
    std::string name;
    std::string reason;
    bool inPart = false;
};

// The box that tells which files of the folder the list does not show and
// why, and which it shows only in part, the first kMaxUnlistedShown of each
// by name; the files' inPart says which they are.
inline constexpr size_t kMaxUnlistedShown = 12;
std::string UnlistedRecordingsText(const std::vector<UnlistedRecording>& files, const std::string& folder);

// "H:MM:SS" of a length in milliseconds, whole seconds.
std::string FormatRecordingDuration(int64_t ms);

// Whether a file can be made in the folder: one is created and deleted;
// error (optional) is the system's reason when not.
bool IsFolderWritable(const char* folder, int* error = nullptr);

// Why no file can be made in the folder, in words for the user ("it is on
// a read-only file system"); for a folder that is not there, why it cannot
// be made. Empty when one can be.
std::string WhyFolderIsNotWritable(const char* folder);

// What a rename typed into the list asks for.
enum class RenameCheck {
    kRename,     // rename to the planned name
    kNothing,    // the same name, or a change of the file's type: nothing happens
    kEmpty,      // no name, or no title before the extension
    kLeadingDot, // "." or ".." or a hidden name
    kSlash,      // a name with a folder separator
    kExists,     // a file of that name is there, or a row of the list has it
};

// Checks the typed text (blanks trimmed) for the file oldName in folder;
// for kRename, *newName holds the name to rename to (the old extension
// added when the text has none). inList answers whether a row already shows
// a name (case-insensitive); it may be null.
RenameCheck PlanRecordingRename(const char* folder, const char* oldName, const char* typed,
                                bool (*inList)(const char* name, void* data), void* data,
                                std::string* newName);

// The message that refuses a rename; empty for kRename and kNothing.
const char* RenameRefusalText(RenameCheck check);

// Renames from to to unless to exists (atomically where the file system
// can); false when to exists or the rename failed.
bool RenameWithoutReplacing(const char* from, const char* to);

// The name for a copy of the file at path in folder: the file's own name
// when neither a file of the folder, nor `taken` (may be null), nor a job of
// the queue (as its destination) has it, else the next free name of the
// output-name rules ("<title> 02<ext>", ...). Empty when no name is free;
// tooLong (optional) then says whether the names did not fit a path there.
std::string FreeNameInFolder(const char* path, const char* folder,
                             bool (*taken)(const char* name, void* data), void* data, ProcessQueueFile& queue,
                             bool* tooLong = nullptr);

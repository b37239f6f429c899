#pragma once
// The wizard's working folders: "Recording" holds the recorded sides
// ("side1.wav", "side2.wav") and the master copies of the tracks split from
// them; its subfolder "save" holds the working copies that the later pages
// list, edit and hand over.
//
// They live in the user's cache folder ($XDG_CACHE_HOME/Quorin/Recording),
// private to the user, so that nothing the wizard empties can be a folder
// of the user's own. Scans skip "." and "..", subfolders and, in the
// Recording folder, the two side files (by exact name).
//
// Two copies of the program can share one home (two machines, or a first
// copy that stopped answering). A side being recorded holds a lock from its
// first byte (the recording sink's flock): no one else repairs, hands over
// or deletes a file so held. And a run of the wizard claims the folders for
// its whole length, so that a second copy never works in the same files.

#include "foundation/files/LFile.h"

#include <string>
#include <vector>

class WizardFolders
{
public:
    static constexpr const char* kSideOneName = "side1.wav";
    static constexpr const char* kSideTwoName = "side2.wav";
    // A side recorded again is written here until it has begun, so that the
    // old take stays whole until then. Hidden, and never a track.
    static constexpr const char* kNewSideOneName = ".side1-new.wav";
    static constexpr const char* kNewSideTwoName = ".side2-new.wav";
    // The subfolder of Recording/save where the restoration tools write the
    // tracks before they replace the working copies: the program's alone.
    static constexpr const char* kRestoringFolderName = ".restoring";
    // The mark in Recording/save that the split tracks are being copied there.
    static constexpr const char* kCopyingMarkName = ".copying";

    // The folders in the cache folder (the Recording folder need not exist yet).
    WizardFolders();
    // The folders under a root of the caller's (tests).
    explicit WizardFolders(const std::string& recordingFolder);

    const std::string& Recording() const { return recording_; }
    const std::string& Save() const { return save_; }
    // side 1 or 2.
    std::string SidePath(int side) const;
    std::string NewTakePath(int side) const;
    bool HasSide(int side) const;

    // Makes the sides an earlier run left (a crash, a kill) whole: a side's
    // header gets the sizes of what it holds, and a new take that had begun
    // takes its side's place. Before the sides are offered or handed over.
    // A side or take that is being recorded is left as it is.
    void RecoverSides() const;

    // The split tracks are copied into Recording/save between these two: a
    // hidden mark there says the copies are not all made yet. Begin leaves
    // the mark alone in the folder; End takes it away (the copies done, or
    // what was made kept by the user's cancel or a failure told).
    bool BeginSavedCopies() const;
    void EndSavedCopies() const;
    // What a run killed while it copied left: the working copies made again
    // from the masters, every track there whole, before they are offered or
    // handed over. Nothing when the copies were done.
    void FinishCutSavedCopies() const;

    // Whether a process (this one included) writes the file: it holds a
    // lock on it, as a recording sink does from the file's first byte.
    static bool IsBeingWritten(const std::string& path);
    // Whether side 1 or 2 or its new take is being recorded.
    bool IsSideBeingRecorded(int side) const;

    // Creates both folders (mode 0700: the recordings are the user's alone);
    // an existing folder is no error. False when either cannot be made.
    bool Create() const;
    // Deletes every file of a folder but those being written; subfolders
    // and their contents stay. A folder that cannot be opened is left alone.
    // A file named `keep` (when given) stays.
    static void EmptyFolder(const std::string& folder, const char* keep = nullptr);
    // Deletes the two sides, then empties Recording and Recording/save, and
    // removes the restoration tools' folder (what a run killed during them
    // left there).
    void Clear() const;
    // Deletes the files of the Recording folder except the two sides.
    void DeleteTrackFiles() const;

    // Names (not paths) of the files in Recording other than the sides, and
    // of the files in Recording/save; sorted.
    std::vector<std::string> TrackFiles() const;
    std::vector<std::string> SavedFiles() const;
    // True when neither folder holds a file (sides included).
    bool IsEmpty() const;

private:
    std::string recording_;
    std::string save_;
};

// A run's hold on the wizard's folders, held for as long as the run lasts:
// a lock on the Recording folder itself, and one on the lock file beside it
// (which earlier versions of the program take).
//
// A lock file that cannot be used (left by a run under sudo, mode 0600) is
// no lock another copy holds; going on silently without it let a second
// copy offer, hand over and delete the sides the first one recorded. The
// folder's own lock keeps the copies apart instead, and the user is told
// which file is wrong. When not even the folder can be locked, nothing
// keeps another copy out: the run does not start, and the user is told why.
class WizardFolderClaim
{
public:
    // False when another run (in this process or another) holds the
    // folders (IsInUse), or when they cannot be claimed at all (a link at
    // either folder's name among the reasons).
    bool Take(const WizardFolders& folders);
    bool IsHeld() const { return held_; }
    bool IsInUse() const { return inUse_; }
    // What the user is to be told about the last Take (empty when all went
    // well or the folders are in use): the lock file that could not be used,
    // with the reason. Given once, then empty.
    std::string TakeNotice();
    void Release();

private:
    // True, with the notice set, when a symbolic link stands at the folder's name.
    bool IsLinkAtFolder(const std::string& folder);

    LFile file_;
    LFile folder_;
    bool held_ = false;
    bool inUse_ = false;
    std::string notice_;
};

// What a second copy of the program tells the user when the wizard runs in
// another one.
extern const char* const kWizardInUseText;

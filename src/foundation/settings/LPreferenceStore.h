#pragma once
// The per-user preference files: one file per preference domain (such as
// "com.oxbelsoftware.quorin") in the user's configuration folder, holding
// text values under text keys. A change holds for this process at once and
// is written through at once; a change made by another process is seen at
// the next read.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class LLockedFileUpdate;

// Whose preferences: the current user's (in $XDG_CONFIG_HOME), or the
// system-wide ones every user shares (the first folder of $XDG_CONFIG_DIRS,
// writable by the administrator only).
using LSettingsUser = int;
inline constexpr LSettingsUser kLSettingsCurrentUser = 0;
inline constexpr LSettingsUser kLSettingsAnyUser = 1;

class LPreferenceStore
{
public:
    // The store of a domain; stores live for the whole process. The file is
    // looked up again on every call, so a changed environment (a test's
    // temporary home) is followed.
    static LPreferenceStore& Shared();

    // The value stored under the key, read from the file when it changed.
    std::optional<std::string> Get(LSettingsUser user, const char* domain, const char* key);

    // Stores (or, for a null value, removes) the values and writes the file
    // through. Other processes' changes made meanwhile are kept. False when
    // the file could not be written; a file that cannot be read is left alone.
    // A file of kGatherFromBytes or more (a long value in it) is rewritten
    // whole at every change, which then costs a read and a write of all of
    // it: its changes are gathered, holding for this process at once, and
    // written together once they pause for kGatherQuietMs, a second after
    // the first at the latest, and when the process exits; those made on
    // the main thread of a program with a main loop are written as soon as
    // the event that made them has been handled. False then tells that the
    // last write of the file failed.
    using Changes = std::vector<std::pair<std::string, const char*>>;
    bool Set(LSettingsUser user, const char* domain, const Changes& changes);
    static constexpr uint64_t kGatherFromBytes = uint64_t(128) << 10;
    static constexpr int kGatherQuietMs = 200;
    static constexpr int kGatherLongestMs = 1000;

    // Writes the changes gathered and not yet written now.
    void WritePending();

    // Told of every value stored (value null for a removal) once the file
    // was written, on the writing thread and under the store's lock (so it must
    // not use the store); null for none.
    using WriteObserver = void (*)(LSettingsUser user, const char* domain, const char* key,
                                   const char* value);
    static void SetWriteObserver(WriteObserver observer);

    // Every key of the domain.
    std::vector<std::string> Keys(LSettingsUser user, const char* domain);

    // A preferences file holds a few hundred short values; one larger than
    // this is damage (it would hold up every start to read it) and is moved
    // aside, the defaults standing in for its values.
    static constexpr uint64_t kMaxFileBytes = uint64_t(4) << 20;

    // A file set aside as damaged: where it was and the name it now has
    // (empty when it could not be moved), and why in `damage`. One that is no regular file says
    // what it is in `notAFile` ("a FIFO (named pipe)", "a link to \"/dev/null\",
    // which is a device"); a folder or a link is `leftInPlace`, not moved.
    // A regular file that stays in place but whose settings cannot be used
    // or kept says why in `cannotRead` (its settings are not read: the
    // defaults stand in) or `cannotWrite` (its settings, or the defaults
    // where there is no file yet, are used but changes are not kept), each a
    // system error text ("Permission denied", "Read-only file system").
    struct SetAsideFile
    {
        std::string path;
        std::string movedTo;
        std::string notAFile;
        bool leftInPlace = false;
        std::string cannotRead;
        std::string cannotWrite;
        bool exists = true; // whether a file stands at the name (for cannotWrite)
        // Why a file moved aside was damaged ("larger than 4 MiB", "it holds
        // bytes that are no text").
        std::string damage;
        // Not zero when another process held the file's lock for longer
        // than a change waits, this many seconds, and the change was written
        // without it: a change that process makes at the same time may be lost.
        unsigned writtenWithoutLockAfter = 0;
    };
    // The files set aside since the last call, each told once: the program
    // shows them to the user at its start, who otherwise finds only that
    // every preference was forgotten.
    static std::vector<SetAsideFile> TakeSetAsideFiles();

    // Called each time a file is added to those TakeSetAsideFiles returns,
    // on whichever thread found it and possibly under the store's lock (so
    // it must not use the store), so that what is found after the start (a
    // lock another copy of the program does not give up) reaches the user
    // while it matters; null for none.
    using SetAsideObserver = void (*)();
    static void SetSetAsideObserver(SetAsideObserver observer);

    // Tries whether a change to the domain's file could be kept (the file
    // opened for writing, a new file made beside it) without changing
    // anything, and when not, notes it with the files set aside, once per
    // process: a preferences folder that cannot be written otherwise shows
    // only as settings that are forgotten at the next start.
    void NoteWhetherChangesAreKept(LSettingsUser user, const char* domain);

    // The file of a domain; false when no folder can be named for it.
    static bool PathFor(LSettingsUser user, const char* domain, std::string* path);

    // The file's text form of a set of values, and back. Lines the reader
    // does not understand are kept as they are and written back unchanged.
    struct Contents
    {
        std::map<std::string, std::string> values;
        std::vector<std::string> otherLines;
    };
    static std::string Serialise(const Contents& contents);
    static Contents Parse(const char* text, uint64_t length);

private:
    // What we last saw of a file, to tell whether it changed.
    struct FileMark
    {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeSec = 0;
        long mtimeNsec = 0;
        bool operator==(const FileMark&) const = default;
    };
    struct Cached
    {
        FileMark mark;
        Contents contents;
        bool loaded = false;
    };

    // A change made, in the order made: the value, or none for a removal.
    using Change = std::pair<std::string, std::optional<std::string>>;
    // The changes to a file gathered and not yet written.
    struct Pending
    {
        LSettingsUser user = kLSettingsCurrentUser;
        std::string domain;
        std::vector<Change> changes;
        std::chrono::steady_clock::time_point first, last;
        std::chrono::steady_clock::time_point Due() const;
    };

    static FileMark MarkOf(const std::string& path);
    Cached& Refresh(const std::string& path);
    static void ApplyChange(Contents* contents, const Change& change);
    bool WriteThrough(const std::string& path, LSettingsUser user, const char* domain, const Changes& changes,
                      bool gathered = false);
    bool ReadForChange(LLockedFileUpdate& update, const std::string& path, Contents* contents, bool* empty);
    bool NoteWrite(const std::string& path, bool ok);
    void Gather(const std::string& path, LSettingsUser user, const char* domain, const Changes& changes,
                Cached* cached);
    void WriteGathered(std::string path);
    void WriteAfterThisEvent(const std::string& path);
    void StartWriter();
    void RunWriter();

    std::mutex lock_;
    std::map<std::string, Cached> files_;         // by path
    std::map<std::string, Pending> pending_;      // by path
    std::map<std::string, bool> lastWriteFailed_; // by path
    std::condition_variable wake_;                // a change gathered
    pid_t writerProcess_ = 0;                     // the process whose writer thread runs
};

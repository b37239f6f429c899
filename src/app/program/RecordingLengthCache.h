#pragma once
// The lengths of recordings already read, kept in memory and, between
// starts, in one small file of the caches folder: the length of an MP3 takes
// a walk over all its frames, and a list of a few hundred long files would
// otherwise read gigabytes at every start.
//
// It only ever spares a read. A length is served for exactly the file it was
// read from: the same name (its bytes, whatever their encoding or case),
// device, inode, size and modification and status-change times to the
// nanosecond. A file kept in doubt is read again: a saved file that is
// missing, damaged, of another version or anything but a regular file of its
// own is ignored and replaced at the next save.
//
// The file: "QuorinLn", a version (32 bits), a count (32 bits), then per
// file the name's length (16 bits) and bytes, device, inode, size, the two
// times, the length in ms and the second it was last used (64 bits each),
// what a file read only in part leaves unread (its length, 16 bits, and
// bytes; none for a file read whole), and last an FNV-1a sum (64 bits) of
// all before it; little-endian.

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

// What a file was when its length was read.
struct RecordingStamp
{
    std::string path; // the name's bytes as given
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    // The status change time, which no one can set back as one can the
    // modification time (a copy that keeps times, an extraction).
    int64_t changedNs = 0;

    static RecordingStamp Of(const char* path, const struct stat& info);
    bool operator==(const RecordingStamp&) const = default;
};

struct RecordingStampHash
{
    size_t operator()(const RecordingStamp& stamp) const;
};

class RecordingLengthCache
{
public:
    // At most `limit` lengths are kept, in memory and in the file. The file's
    // path comes from `nameFile` at the first Find (and at the first one
    // after Forget); an empty name keeps the lengths in memory only.
    RecordingLengthCache(size_t limit, std::string (*nameFile)());

    // The length kept for the file, and (optional) what of a file read only
    // in part is left unread (empty for a file read whole); the saved
    // lengths are read in at the first call.
    bool Find(const RecordingStamp& stamp, int64_t* ms, std::string* unread = nullptr);

    // Keeps a length just read, with what is left unread. Only a settled
    // file (see Add's caller) with a full path is `saved` for the next
    // start; others stay in memory.
    void Add(RecordingStamp stamp, int64_t ms, std::string unread, bool saved);
    void Add(RecordingStamp stamp, int64_t ms, bool saved)
    {
        Add(std::move(stamp), ms, std::string(), saved);
    }

    // Writes the lengths to the file when new ones came since it was read or
    // last written, and at least `minIntervalMs` have passed since the last
    // write. The file is written whole beside the old one, flushed to disk
    // and renamed over it, so a reader finds the old lengths or the new ones.
    // False when it could not be written (told once in the log).
    bool Save(uint32_t minIntervalMs);

    // Forgets the lengths in memory, as a new start would; the file is read
    // again at the next Find.
    void Forget();

    size_t Size() const;

private:
    struct Entry
    {
        int64_t ms = 0;
        std::string unread;
        int64_t usedSec = 0; // wall-clock second of the last use, for the file
        uint64_t order = 0;  // sequence of the last use, for dropping in memory
        bool saved = false;
    };
    using Map = std::unordered_map<RecordingStamp, Entry, RecordingStampHash>;

    void LoadLocked();
    void DropOldestLocked();
    std::string EncodeLocked();

    const size_t limit_;
    std::string (*const nameFile_)();
    mutable std::mutex lock_;
    std::mutex saveLock_;
    Map entries_;
    std::string file_;
    bool loaded_ = false;
    bool changed_ = false;
    bool saveFailureTold_ = false;
    uint64_t sequence_ = 0;
    uint32_t lastSaveTick_ = 0;
    bool savedOnce_ = false;
};

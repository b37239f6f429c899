#pragma once
// A tag rewrite that never endangers the audio: the new file is made beside
// the original (same folder, so the rename cannot cross file systems),
// written in full, flushed, given the original's mode and renamed over it.
// Until the rename the original is untouched; any failure removes the copy
// and leaves the original byte for byte. The original is never created when
// missing, and is held under an exclusive lock for the whole rewrite so that
// a recording or another rewrite is never overtaken.

#include "tags/LTagFileError.h"

#include <cstdint>
#include <string>

// One version of a file. Every rewrite renames a new file over the old one,
// so another rewrite in between leaves the name to another file.
struct LTagFileVersion
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const LTagFileVersion&) const = default;
};
// The version of the open file, or of the file the path names (links
// followed); false when it cannot be told.
bool LTagFileVersionOf(int fd, LTagFileVersion* version);
bool LTagFileVersionOf(const char* path, LTagFileVersion* version);

class LTagFileReplace
{
public:
    LTagFileReplace() = default;
    ~LTagFileReplace();
    LTagFileReplace(const LTagFileReplace&) = delete;
    LTagFileReplace& operator=(const LTagFileReplace&) = delete;

    // Opens the existing regular file read-only under an exclusive lock
    // (waited for up to lockWaitMs). A symbolic link is followed, so the link stays a link.
    // With readFrom, the version the new tags were read from: a file that
    // is no longer that version gives kChangedMeanwhile, for the caller to
    // read again (writing would undo the change in between).
    LTagFileError Open(const char* path, uint32_t lockWaitMs = 1000,
                       const LTagFileVersion* readFrom = nullptr);
    int Source() const { return source_; }
    int64_t SourceSize() const { return sourceSize_; }

    // Creates the new file beside the original, with its mode (and owner
    // where allowed); its descriptor, or -1.
    int Begin();
    int Temp() const { return temp_; }
    const char* TempPath() const { return tempPath_.c_str(); }
    // Appends length bytes of the original from offset to the new file.
    bool CopyFromSource(int64_t offset, int64_t length);
    bool WriteTemp(const void* bytes, size_t length);

    // Flushes the new file and renames it over the original.
    LTagFileError Commit();
    // Removes the new file (also done by the destructor when not committed).
    void Abandon();

private:
    static constexpr int kMaxReopens = 8;
    LTagFileError OpenAndLock(uint32_t lockWaitMs);

    std::string target_;
    std::string tempPath_;
    int source_ = -1;
    int temp_ = -1;
    int64_t sourceSize_ = 0;
    unsigned mode_ = 0;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};

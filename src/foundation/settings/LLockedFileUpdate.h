#pragma once
// Read-modify-write of a small file shared between processes: the file is
// locked exclusively, read, and replaced whole by a temporary file renamed
// over it. A reader sees the old contents or the new ones, never a mix, and a
// writer killed at any moment leaves the old file as it was.

#include "foundation/text/LStringLong.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class LLockedFileUpdate
{
public:
    LLockedFileUpdate() = default;
    ~LLockedFileUpdate();
    LLockedFileUpdate(const LLockedFileUpdate&) = delete;
    LLockedFileUpdate& operator=(const LLockedFileUpdate&) = delete;

    // Opens the file now at `path` (an empty one is made when it is missing;
    // a symbolic link is followed, and the file it ends at is the one
    // updated) and locks it, waiting up to `waitMs`. The lock sits on the file itself;
    // since each update renames a new file into place, a writer that locked
    // a file that has meanwhile been replaced lets go and locks the new one.
    // False when the file cannot be opened, or (errno EISDIR or ENODEV, and
    // nothing opened) when what stands there is no regular file; `locked` tells whether the lock
    // was had in time (the update goes on without it, as the other shared
    // files of the program do).
    bool Begin(const char* path, uint32_t waitMs);

    // The file's contents when Begin ran. False on a read error, and with
    // errno EFBIG when the file holds more than `maxBytes` (then nothing past
    // the bound was read).
    bool Read(LStringLongTemplate<char>* out, uint64_t maxBytes = UINT64_MAX);

    // Writes the bytes to a new file beside the path, flushes it, and renames
    // it over the path. False (old file untouched) on any failure.
    bool Replace(const void* bytes, std::size_t length);

    void End();

    // The file updated: the path given, its links followed.
    const char* Path() const { return path_; }

    // The type bits (S_IFMT) of what Begin found at the path, links
    // followed; 0 when nothing was there.
    mode_t Found() const { return found_; }

    bool locked = false;

private:
    mode_t found_ = 0;
    int fd_ = -1;
    char path_[4096] = {};
};

/*
 * Wraps POSIX descriptor calls for the audio readers and writers. It provides read and write loops
 * that retry EINTR and short transfers, a record reader that buffers many fixed-size records per
 * read, an open step for reading that admits only regular files, and a sink. The sink writes
 * either the destination itself or a file beside it, which a successful Close renames over the
 * destination. Open must come before Descriptor and Close, and the destructor closes with ok
 * false.
 */
#include "audio/formats/LAudioFileIo.h"

#include "audio/core/LSoundSource.h"

#include "foundation/files/LFile.h"
#include "foundation/files/LFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

size_t LReadFully(int fd, void* buffer, size_t count)
{
    // A negative fd returns 0 without a read; callers compare the result with count to detect the
    // end of the file or an error.
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t LRecordReader::Next(int fd, size_t bytes, const uint8_t** data)
{
    // Refills only when fewer than bytes remain; e.g. capacity 65536 and bytes 33 give 1985
    // records, size 65505, and with a rest of 10 the read asks for 65495.
    if (end_ - at_ < bytes) {
        // Whole records at a time, the unread rest of the last one first.
        const size_t records = capacity_ > bytes ? capacity_ / bytes : 1;
        const size_t size = records * bytes;
        if (buffer_.size() < size)
            buffer_.resize(size);
        const size_t rest = end_ - at_;
        // The move can overlap, hence memmove; when at_ is 0 the rest is already at the front.
        if (rest > 0 && at_ > 0)
            std::memmove(buffer_.data(), buffer_.data() + at_, rest);
        at_ = 0;
        end_ = rest + LReadFully(fd, buffer_.data() + rest, size - rest);
    }
    // At the end of the file the last record may be short, and once nothing remains n is 0.
    const size_t n = end_ - at_ < bytes ? end_ - at_ : bytes;
    *data = buffer_.data() + at_;
    at_ += n;
    return n;
}

bool LWriteFully(int fd, const void* buffer, size_t count)
{
    // A negative fd fails without attempting a write.
    return fd >= 0 && LWriteAll(fd, buffer, count);
}

size_t LPreadFully(int fd, void* buffer, size_t count, int64_t offset)
{
    if (fd < 0 || offset < 0)
        return 0;
    size_t done = 0;
    while (done < count) {
        // offset + done is passed on each attempt, so a short pread resumes where it stopped.
        ssize_t n =
            pread(fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool LPwriteFully(int fd, const void* buffer, size_t count, int64_t offset)
{
    if (fd < 0 || offset < 0)
        return false;
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                           static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte pwrite is failure, since retrying it would loop forever.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int64_t LDescriptorSize(int fd)
{
    struct stat st
    {
    };
    // -1 sets a failed measurement apart from an empty file's 0.
    if (fd < 0 || fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t LDescriptorOffset(int fd)
{
    if (fd < 0)
        return 0;
    off_t at = lseek(fd, 0, SEEK_CUR);
    // An lseek failure reads as 0, the same as the start of the file.
    return at < 0 ? 0 : static_cast<int64_t>(at);
}

int LOpenAudioFileForReading(const char* path, uint8_t& status, int& error, struct stat* described)
{
    // Preset so the early return for an empty path reports cannot-open and ENOENT.
    status = kSoundStatusCannotOpen;
    error = ENOENT;
    if (path == nullptr || *path == '\0')
        return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        // A folder gets its own status and EISDIR; any other non-regular file gets EINVAL.
        status = folder ? kSoundStatusIsFolder : kSoundStatusNotRegular;
        error = folder ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    // O_NONBLOCK only kept the open from waiting on a FIFO's writer: reads of
    // a regular file neither wait nor fail with EAGAIN whatever it says, so
    // it stays (clearing it cost a call for every file the list opens).
    if (described != nullptr)
        *described = info;
    status = kSoundStatusOk;
    error = 0;
    return fd;
}

int LOpenSinkFile(const char* path, bool empty)
{
    if (path == nullptr || *path == '\0')
        return -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // LOCK_NB makes a held exclusive lock fail the open instead of waiting; truncating after the
    // lock keeps a locked rewrite from being emptied.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 || (empty && ftruncate(fd, 0) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

LSinkFile::~LSinkFile()
{
    if (fd_ >= 0)
        Close(false);
}

bool LSinkFile::Open(const char* path, bool inPlace, bool empty)
{
    inPlace_ = inPlace;
    error_ = 0;
    if (path == nullptr || *path == '\0') {
        error_ = ENOENT;
        return false;
    }
    if (!LResolveReplaceTarget(path, target_, sizeof target_)) {
        // An errno of 0 is reported as ENAMETOOLONG.
        error_ = errno ? errno : ENAMETOOLONG;
        return false;
    }
    struct stat existing;
    const bool exists = stat(target_, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        error_ = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (inPlace) {
        fd_ = LOpenSinkFile(target_, empty);
        if (fd_ < 0)
            error_ = errno ? errno : EIO;
        return fd_ >= 0;
    }
    LRemoveStaleFilesBeside(target_);
    // temp_ receives the new file's name, which Close renames over target_ or unlinks.
    fd_ = LCreateFileBeside(target_, temp_, sizeof temp_, 0666);
    if (fd_ < 0) {
        error_ = errno ? errno : EIO;
        temp_[0] = '\0';
        return false;
    }
    // A replaced file keeps its permissions.
    if (exists)
        fchmod(fd_, existing.st_mode & 07777);
    return true;
}

bool LSinkFile::Close(bool ok)
{
    if (fd_ < 0)
        return false;
    // Data reaches the disk before the rename exposes it; in-place and scratch writes skip the
    // sync.
    if (ok && !inPlace_ && !scratch_ && fdatasync(fd_) != 0) {
        error_ = errno;
        ok = false;
    }
    // A close error is recorded only when nothing failed before, so error_ keeps the first
    // failure.
    if (close(fd_) != 0 && ok) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    if (inPlace_)
        return ok;
    if (ok) {
        // Someone rewriting the old file in place (tags) holds its lock:
        // wait for them as every other writer of it does.
        const int existing = open(target_, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        // existing stays open across the rename and is closed after it.
        if (existing >= 0)
            LFileLockWait(existing, LOCK_EX | LOCK_NB, 1000);
        if (rename(temp_, target_) != 0) {
            error_ = errno;
            ok = false;
        }
        if (existing >= 0)
            close(existing);
    }
    if (!ok)
        unlink(temp_);
    temp_[0] = '\0';
    return ok;
}

#include "tags/LTagFileReplace.h"

#include "audio/formats/LAudioFileIo.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* LTagFileErrorText(LTagFileError error)
{
    switch (error) {
    case LTagFileError::kNone:
        return "no error";
    case LTagFileError::kUnsupportedExtension:
        return "tags of this file type cannot be written";
    case LTagFileError::kCannotOpen:
        return "the file cannot be opened";
    case LTagFileError::kBusy:
        return "the file is in use by another program";
    case LTagFileError::kNotWave:
        return "the file is not a WAV file";
    case LTagFileError::kTagTooLarge:
        return "the tag is larger than 128 MB, more than is read";
    case LTagFileError::kNotMpeg:
        return "the file holds no MPEG audio (MP1, MP2 or MP3), whatever its name says";
    case LTagFileError::kTooLarge:
        return "the file is, or with these tags would be, larger than 4 GiB, the most a WAV file can hold";
    case LTagFileError::kCannotCreateCopy:
        return "no new file can be made in its folder (no write permission?)";
    case LTagFileError::kWriteFailed:
        return "the tagged copy could not be written (an input/output error)";
    case LTagFileError::kDiskFull:
        return "the tagged copy could not be written: the disk is full";
    case LTagFileError::kFileSizeLimit:
        return "the tagged copy could not be written: it would pass the file-size limit this program runs "
               "under (ulimit -f)";
    case LTagFileError::kReplaceFailed:
        return "the tagged copy could not replace the file";
    case LTagFileError::kNothingToWrite:
        return "there are no tags to write";
    case LTagFileError::kReadOnly:
        return "the file is read-only";
    case LTagFileError::kDamagedLayout:
        return "the file's chunk layout is damaged, so its tags are not rewritten";
    case LTagFileError::kHardLinked:
        return "the file has other names (hard links)";
    case LTagFileError::kNotRegular:
        return "it is not a regular file (a FIFO, a device or a folder), so it holds no tags to read or "
               "write";
    case LTagFileError::kChangedMeanwhile:
        return "another program kept changing the file while its tags were being written";
    case LTagFileError::kPathTooLong:
        return "its path is too long for a new file to be made beside it (the system takes at most 4095 "
               "bytes); move it to a folder with a shorter path";
    case LTagFileError::kTagUnreadable:
        return "its ID3v2 tag is damaged where its frames begin, so it is not rewritten";
    case LTagFileError::kPictureTooLarge:
        return "the new picture is larger than 64 MB, more than a tag is given, so nothing was written";
    }
    return "unknown error";
}

LTagFileError LTagCopyFailure(int error)
{
    return error == ENAMETOOLONG ? LTagFileError::kPathTooLong : LTagFileError::kCannotCreateCopy;
}

LTagFileError LTagWriteFailure(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return LTagFileError::kDiskFull;
    case EFBIG:
        return LTagFileError::kFileSizeLimit;
    default:
        return LTagFileError::kWriteFailed;
    }
}

bool LTagFileVersionOf(int fd, LTagFileVersion* version)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    *version = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                static_cast<int64_t>(info.st_size),
                int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec,
                int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec};
    return true;
}

bool LTagFileVersionOf(const char* path, LTagFileVersion* version)
{
    const int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd < 0)
        return false;
    const bool known = LTagFileVersionOf(fd, version);
    close(fd);
    return known;
}

LTagFileReplace::~LTagFileReplace()
{
    Abandon();
    if (source_ >= 0)
        close(source_);
}

LTagFileError LTagFileReplace::Open(const char* path, uint32_t lockWaitMs, const LTagFileVersion* readFrom)
{
    if (!path || !*path)
        return LTagFileError::kCannotOpen;
    char target[PATH_MAX];
    if (!LResolveReplaceTarget(path, target, sizeof target))
        return LTagFileError::kCannotOpen;
    target_ = target;
    // A rewrite that held the lock before us renamed its new file over the
    // name: the file opened before the wait is no longer the one the name
    // gives, and a copy of it would undo that rewrite. The file that now has
    // the name is opened and waited for again.
    for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
        LTagFileError opened = OpenAndLock(lockWaitMs);
        if (opened != LTagFileError::kNone)
            return opened;
        LTagFileVersion held, named;
        if (!LTagFileVersionOf(source_, &held))
            return LTagFileError::kCannotOpen;
        if (LTagFileVersionOf(target, &named) && named.device == held.device && named.inode == held.inode) {
            if (readFrom != nullptr && !(held == *readFrom))
                return LTagFileError::kChangedMeanwhile;
            return LTagFileError::kNone;
        }
        close(source_);
        source_ = -1;
    }
    return LTagFileError::kChangedMeanwhile;
}

LTagFileError LTagFileReplace::OpenAndLock(uint32_t lockWaitMs)
{
    const char* target = target_.c_str();
    // Never O_CREAT: a file is made only where its tags alone make one (a
    // new MPEG file, by LWriteMp3Tags before it gets here). Never waiting in
    // the open either: a FIFO's open would wait for a writer for ever.
    source_ = open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source_ < 0)
        return LTagFileError::kCannotOpen;
    struct stat info;
    if (fstat(source_, &info) != 0)
        return LTagFileError::kCannotOpen;
    if (!S_ISREG(info.st_mode))
        return LTagFileError::kNotRegular;
    // The copy would be renamed over a file its owner marked read-only.
    if (access(target, W_OK) != 0 && (errno == EACCES || errno == EROFS))
        return LTagFileError::kReadOnly;
    // The rename gives only this name the new file: the others would keep the
    // old one, so the file would be split without anyone noticing.
    if (info.st_nlink > 1)
        return LTagFileError::kHardLinked;
    if (!LFileLockWait(source_, LOCK_EX | LOCK_NB, lockWaitMs))
        return LTagFileError::kBusy;
    sourceSize_ = info.st_size;
    mode_ = info.st_mode & 07777;
    uid_ = info.st_uid;
    gid_ = info.st_gid;
    return LTagFileError::kNone;
}

int LTagFileReplace::Begin()
{
    if (source_ < 0 || temp_ >= 0)
        return -1;
    // Copies of rewrites that were killed or hit a size limit before they
    // could remove their copy would otherwise pile up beside the file.
    LRemoveStaleFilesBeside(target_.c_str());
    char temporary[PATH_MAX];
    temp_ = LCreateFileBeside(target_.c_str(), temporary, sizeof temporary, 0600);
    if (temp_ < 0)
        return -1;
    tempPath_ = temporary;
    // The owner can only be given back by a privileged process; the mode always.
    if (fchown(temp_, uid_, gid_) != 0) {
        // not ours to change: the copy stays the current user's
    }
    if (fchmod(temp_, mode_) != 0) {
        Abandon();
        return -1;
    }
    return temp_;
}

namespace {

bool CopyRun(int from, int64_t at, int to, int64_t toAt, int64_t length)
{
    if (lseek(from, at, SEEK_SET) != at || lseek(to, toAt, SEEK_SET) != toAt)
        return false;
    uint64_t copied = 0;
    return LCopyFileData(from, to, static_cast<uint64_t>(length), &copied) &&
           copied == static_cast<uint64_t>(length);
}

} // namespace

bool LTagFileReplace::CopyFromSource(int64_t offset, int64_t length)
{
    if (temp_ < 0 || offset < 0 || length < 0)
        return false;
    const int64_t start = lseek(temp_, 0, SEEK_CUR);
    struct stat source;
    if (start < 0 || fstat(source_, &source) != 0)
        return false;
    // A file cut short since it was opened has no bytes for the range.
    if (offset + length > source.st_size) {
        errno = EIO;
        return false;
    }
    // The holes of a sparse original stay holes in the copy: a recording of
    // gigabytes whose sound was never written out is not written out for a
    // tag. Where the file system cannot tell its holes, everything is copied.
    const int64_t end = offset + length;
    int64_t at = offset;
    while (at < end) {
        int64_t data = lseek(source_, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            data = end; // a hole to the end of the file
        else if (data < 0)
            return CopyRun(source_, at, temp_, start + (at - offset), end - at);
        data = std::min(data, end);
        if (data >= end)
            break;
        int64_t hole = lseek(source_, data, SEEK_HOLE);
        hole = hole < 0 ? end : std::min(hole, end);
        if (!CopyRun(source_, data, temp_, start + (data - offset), hole - data))
            return false;
        at = hole;
    }
    // A hole that ends the copied range still counts: the copy is as long as
    // the range, and the next write goes after it.
    const int64_t copyEnd = start + length;
    struct stat info;
    if (fstat(temp_, &info) != 0 || (info.st_size < copyEnd && ftruncate(temp_, copyEnd) != 0))
        return false;
    return lseek(temp_, copyEnd, SEEK_SET) == copyEnd;
}

bool LTagFileReplace::WriteTemp(const void* bytes, size_t length)
{
    return temp_ >= 0 && LWriteFully(temp_, bytes, length);
}

LTagFileError LTagFileReplace::Commit()
{
    if (temp_ < 0)
        return LTagFileError::kWriteFailed;
    const bool flushed = fdatasync(temp_) == 0;
    const int flushError = errno;
    const bool closed = close(temp_) == 0;
    const int closeError = errno;
    temp_ = -1;
    if (!flushed || !closed) {
        Abandon();
        return LTagWriteFailure(!flushed ? flushError : closeError);
    }
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
        Abandon();
        return LTagFileError::kReplaceFailed;
    }
    tempPath_.clear();
    // The new name must survive a power cut as well as the data.
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", target_.c_str());
    char* slash = strrchr(folder, '/');
    if (slash) {
        *(slash == folder ? slash + 1 : slash) = '\0';
    } else {
        folder[0] = '.';
        folder[1] = '\0';
    }
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return LTagFileError::kNone;
}

void LTagFileReplace::Abandon()
{
    if (temp_ >= 0) {
        close(temp_);
        temp_ = -1;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

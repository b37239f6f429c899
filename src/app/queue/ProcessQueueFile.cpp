/*
 * Keeps a job queue shared between processes in one file made of a fixed-size header followed by
 * fixed-size records, guarded with flock on a ".lock" file beside it, while a ".run" file (or its
 * folder) marks the one process that runs the jobs. Each operation takes the lock through
 * QueueLockHolder and opens the file through OpenQueue, which sets aside anything that cannot be a
 * queue. The file changes only by appending after the last whole record or by writing ".new" and
 * renaming it over the queue. A damaged header leads to RecoverDamaged, which keeps the original
 * beside the queue. Failures are logged and remembered for StatusText, and lock problems reach the
 * sink.
 */
#include "app/queue/ProcessQueueFile.h"

#include "audio/formats/LAudioFileIo.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LMoveAside.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// kFailed, and any value outside the listed cases, falls through the switch to the last text.
const char* QueueStatusText(QueueStatus status)
{
    switch (status) {
    case QueueStatus::kOk:
        return "done";
    case QueueStatus::kEmpty:
        return "the job queue is empty";
    case QueueStatus::kBusy:
        return "the job queue is locked by another process";
    case QueueStatus::kFailed:
        break;
    }
    return "the job queue file could not be read or written";
}

bool OpenQueueLockFile(LFile& file, const std::string& path)
{
    if (file.Open(path.c_str(), O_RDWR | O_CREAT))
        return true;
    // errno from the read-write attempt is saved and restored on failure, so the caller reports
    // the first cause rather than the cause of the read-only retry.
    const int error = errno;
    // flock needs no write access: a lock file left by another user, or on a
    // read-only mount, still serves through a read-only descriptor.
    if ((error == EACCES || error == EPERM || error == EROFS) && file.Open(path.c_str(), O_RDONLY))
        return true;
    errno = error;
    return false;
}

// The holder ends up held, busy (another process still holds the lock after the wait) or
// unavailable with error_ set. LOCK_NB keeps each flock attempt from blocking, and waitMs is
// passed on as the limit of the wait.
QueueLockHolder::QueueLockHolder(const std::string& path, int operation, uint32_t waitMs)
{
    if (!OpenQueueLockFile(file_, path)) {
        error_ = errno;
        return;
    }
    held_ = LFileLockWait(file_.fd, operation | LOCK_NB, waitMs);
    if (!held_) {
        // EWOULDBLOCK means another holder; any other errno means the lock itself cannot be used,
        // and callers then go on without it (see GoesOn).
        if (errno == EWOULDBLOCK)
            busy_ = true;
        else
            error_ = errno;
    }
}

// A queue without a name (the caches folder could not be named or made)
// has no files beside it either: ".lock" and ".run" alone would be made in
// whatever folder the process was started from, and that folder locked.
ProcessQueueFile::ProcessQueueFile(const char* path)
    : path_(path ? path : ""), lockPath_(path_.empty() ? "" : path_ + ".lock"),
      newPath_(path_.empty() ? "" : path_ + ".new"), workerLockPath_(path_.empty() ? "" : path_ + ".run")
{
}

namespace {

// Whether a lock file's problem is new to this process. Every queue access
// (the window's, the worker's, each conversion's) meets the same file, and a
// log line at each would bury the rest of the log.
bool FirstLockProblemOfProcess(const std::string& key)
{
    // These statics are shared by every ProcessQueueFile in the process, and the mutex covers
    // callers on different threads.
    static std::mutex guard;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> hold(guard);
    return logged.insert(key).second;
}

// Whole records in a file of `size` bytes whose header is valid.
std::size_t WholeRecords(std::size_t size)
{
    // A file of the header plus two and a half records counts 2 records; a file shorter than the
    // header counts 0.
    return size < kQueueHeaderSize ? 0 : (size - kQueueHeaderSize) / kQueueRecordSize;
}

bool HasValidHeader(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= kQueueHeaderSize && DecodeQueueHeader(bytes.data()).IsValid();
}

// Makes a rename in the folder survive a power cut.
void SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "queue" gives ".", "/queue" gives "/", and "/a/b/queue" gives "/a/b". A failed open or fsync
    // is ignored: the rename is already done, just perhaps not yet on disk.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Whether two paths name the same file, whether or not it exists yet: the
// same text without regard to case, or the same name (without regard to
// case) in the same folder however its path is spelt ("out/", "out//",
// a link to it).
bool IsSameDestination(const char* a, const char* b)
{
    // The quick case is identical text without regard to ASCII case, whether or not the file
    // exists.
    if (strcasecmp(a, b) == 0)
        return true;
    char nameA[kLPathSize], nameB[kLPathSize], folderA[kLPathSize], folderB[kLPathSize];
    // Two different file names can never be the same destination, so the folders are compared only
    // when the names match.
    if (!LPathGetFileName(nameA, a) || !LPathGetFileName(nameB, b) || strcasecmp(nameA, nameB) != 0 ||
        LPathGetFolder(folderA, a) < 0 || LPathGetFolder(folderB, b) < 0)
        return false;
    struct stat first, second;
    // An empty folder part means the current directory. Both folders must exist, since a failed
    // stat on either gives false. The same device and inode means the same folder, so "out/x.wav"
    // and "out//X.wav" match.
    return stat(folderA[0] ? folderA : ".", &first) == 0 && stat(folderB[0] ? folderB : ".", &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

// Returns kOk with the file open in blocking mode, kEmpty when there is nothing to read, or
// kFailed through Failed. The open is non-blocking so that a FIFO at the path cannot hang it; type
// and size are checked before use. There are at most two attempts: after a bad file is set aside,
// a create open tries once more.
QueueStatus ProcessQueueFile::OpenQueue(LFile& file, int flags, const char* action)
{
    if (path_.empty()) {
        // Nothing can be queued and nothing was: reading finds no job.
        if ((flags & O_CREAT) == 0)
            return QueueStatus::kEmpty;
        errno = 0;
        // A write to an unnamed queue fails with the caches-folder text that Failed gives for an
        // empty path.
        return Failed(action, path_);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info
        {
        };
        // ENOENT is an empty queue, not a failure. After ENXIO, lstat fills info so that the check
        // below sets the object aside.
        if (!file.Open(path_.c_str(), flags | O_NONBLOCK | O_NOCTTY)) {
            // A socket: no open gets as far as the look below.
            if (errno != ENXIO || lstat(path_.c_str(), &info) != 0)
                return errno == ENOENT ? QueueStatus::kEmpty : Failed(action, path_);
        } else if (fstat(file.fd, &info) != 0) {
            return Failed(action, path_);
        }
        // A folder may hold anything of the user's: it is not moved, and
        // the queue cannot be used until the user moves it.
        if (S_ISDIR(info.st_mode)) {
            file.Close();
            errno = EISDIR;
            return Failed(action, path_);
        }
        // why becomes the reason given in the log and in the message to the user.
        const char* why = nullptr;
        if (!S_ISREG(info.st_mode))
            why = "it is not a regular file";
        else if (info.st_size > kMaxQueueFileBytes)
            why = "it is far larger than any job queue";
        if (why == nullptr) {
            // O_NONBLOCK is cleared again so later reads and writes on the regular file behave
            // normally.
            const int mode = fcntl(file.fd, F_GETFL);
            if (mode != -1)
                fcntl(file.fd, F_SETFL, mode & ~O_NONBLOCK);
            return QueueStatus::kOk;
        }
        // The descriptor is closed before the move; SetAside counts ENOENT, meaning the file was
        // already moved, as done.
        file.Close();
        // Nothing of the user's is deleted: whatever it is keeps its bytes
        // under a name beside the queue, and the queue starts afresh.
        if (!SetAside(why)) {
            // errno is set for Failed: EFBIG for an oversized regular file, EINVAL for any other
            // type.
            errno = S_ISREG(info.st_mode) ? EFBIG : EINVAL;
            return Failed(action, path_);
        }
        if ((flags & O_CREAT) == 0)
            return QueueStatus::kEmpty;
    }
    // Reached only when the second attempt also found something to set aside.
    return Failed(action, path_);
}

bool ProcessQueueFile::SetAside(const char* why)
{
    char aside[PATH_MAX];
    if (!LMoveDamagedFileAside(path_.c_str(), aside, sizeof aside)) {
        const int error = errno;
        // Another process set it aside a moment ago.
        if (error == ENOENT)
            return true;
        LLogErrorF("The job queue %s is no job queue (%s) and could not be set aside: %s", path_.c_str(), why,
                   std::strerror(error));
        errno = error;
        return false;
    }
    // The folder is synced so the move survives a crash before the log and the user are told where
    // the file went.
    SyncFolderOf(path_);
    LLogWarningF("The job queue %s was set aside as %s: %s", path_.c_str(), aside, why);
    Report("The job queue file \"" + path_ + "\" was set aside as \"" + aside + "\" because " + why +
           ". Quorin starts a new queue; nothing in the file was deleted or changed.");
    return true;
}

// Returns true with exists false when the queue is absent or was set aside (kEmpty), and false
// only on a real failure. The caller must already hold the queue lock.
bool ProcessQueueFile::ReadWhole(std::vector<uint8_t>* bytes, bool* exists)
{
    bytes->clear();
    *exists = false;
    LFile file;
    const QueueStatus opened = OpenQueue(file, O_RDONLY, "read");
    if (opened != QueueStatus::kOk)
        return opened == QueueStatus::kEmpty;
    *exists = true;
    const int64_t size = LDescriptorSize(file.fd);
    if (size < 0)
        return false;
    bytes->resize(static_cast<std::size_t>(size));
    // A short read shrinks the buffer to the bytes that actually arrived.
    const std::size_t got = LReadFully(file.fd, bytes->data(), bytes->size());
    // A file that grew meanwhile cannot: writers hold the lock we hold.
    bytes->resize(got);
    return true;
}

// Writes the ".new" file, syncs its data, then renames it over the queue, so a reader sees either
// the old file or the new one whole. Removing the old work file and using O_EXCL ensures the file
// written is a new one made here. An empty vector gives an empty queue file.
bool ProcessQueueFile::ReplaceWith(const std::vector<uint8_t>& bytes)
{
    LFile file;
    // The work file is ours alone: whatever is left under its name (a FIFO
    // would block the open for good) goes first.
    if (unlink(newPath_.c_str()) != 0 && errno != ENOENT)
        return false;
    if (!file.Open(newPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL))
        return false;
    // Nothing to write counts as written.
    bool ok = bytes.empty() || LWriteFully(file.fd, bytes.data(), bytes.size());
    ok = ok && fdatasync(file.fd) == 0;
    file.Close();
    ok = ok && rename(newPath_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        // On any failure the work file is removed and the queue keeps its old contents.
        unlink(newPath_.c_str());
        return false;
    }
    SyncFolderOf(path_);
    return true;
}

// The order matters: the damaged file is linked aside before the queue is replaced or removed, so
// its bytes stay even if the replacement fails. With no decodable record, the queue file is
// removed rather than left with a header and no jobs.
bool ProcessQueueFile::RecoverDamaged(const std::vector<uint8_t>& bytes, std::size_t* recovered)
{
    *recovered = 0;
    // The records are where a whole header would have put them; one whose
    // texts do not all end within their fields, or that names no recording,
    // is not a job.
    std::vector<uint8_t> mended(kQueueHeaderSize);
    // A default header starts the mended queue; the damaged header is not reused.
    EncodeQueueHeader(ProcessQueueHeader(), mended.data());
    const std::size_t count = WholeRecords(bytes.size());
    std::size_t unreadable = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* in = bytes.data() + kQueueHeaderSize + i * kQueueRecordSize;
        ProcessQueueRecord record;
        if (DecodeQueueRecord(in, record) && record.sourcePath[0] != '\0') {
            mended.insert(mended.end(), in, in + kQueueRecordSize);
            ++*recovered;
        } else {
            ++unreadable;
        }
    }
    char aside[PATH_MAX];
    // If the original cannot be kept aside, nothing is changed and 0 records are reported.
    if (!LLinkDamagedFileAside(path_.c_str(), aside, sizeof aside)) {
        LLogErrorF("The job queue %s has a damaged header and could not be kept aside (%s); it was left "
                   "as it is",
                   path_.c_str(), std::strerror(errno));
        *recovered = 0;
        return false;
    }
    const bool replaced =
        *recovered > 0 ? ReplaceWith(mended) : unlink(path_.c_str()) == 0 || errno == ENOENT;
    if (!replaced) {
        LLogErrorF("The job queue %s has a damaged header; it was kept as %s but could not be mended (%s)",
                   path_.c_str(), aside, std::strerror(errno));
        *recovered = 0;
        return false;
    }
    LLogWarningF("The job queue %s had a damaged header: %zu whole jobs were recovered from it, %zu "
                 "records could not be read, and the damaged file was kept as %s",
                 path_.c_str(), *recovered, unreadable, aside);
    return true;
}

QueueStatus ProcessQueueFile::Append(const ProcessQueueRecord& record)
{
    return Append(record, lockWaitMs_);
}

// The wait is the shorter of the argument and the object's own setting. The steps run in order:
// lock, open or create, recover a damaged header, make sure a valid header stands first, cut a
// torn tail, then write the record after the last whole record and sync it.
QueueStatus ProcessQueueFile::Append(const ProcessQueueRecord& record, uint32_t lockWaitMs)
{
    QueueLockHolder lock(lockPath_, LOCK_EX, std::min(lockWaitMs, lockWaitMs_));
    // Only a busy lock refuses; a lock file that cannot be used lets the append go on without the
    // lock.
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    LFile file;
    if (OpenQueue(file, O_RDWR | O_CREAT, "written") != QueueStatus::kOk)
        return QueueStatus::kFailed;
    int64_t size = LDescriptorSize(file.fd);
    if (size < 0)
        return Failed("written", path_);
    uint8_t header[kQueueHeaderSize] = {};
    bool headerRead = size >= static_cast<int64_t>(kQueueHeaderSize) &&
                      LPreadFully(file.fd, header, sizeof header, 0) == sizeof header;
    // A zero-byte file is new rather than damaged, and it gets its header below.
    if (size > 0 && (!headerRead || !DecodeQueueHeader(header).IsValid())) {
        // The jobs behind a damaged header are still the user's: keep them.
        file.Close();
        std::vector<uint8_t> bytes;
        bool exists = false;
        std::size_t recovered = 0;
        // The descriptor was closed before RecoverDamaged replaced or removed the file, and the
        // file is reopened afterwards, so the append lands in the mended file.
        if (!ReadWhole(&bytes, &exists) || !RecoverDamaged(bytes, &recovered))
            return Failed("written", path_);
        if (OpenQueue(file, O_RDWR | O_CREAT, "written") != QueueStatus::kOk)
            return QueueStatus::kFailed;
        size = LDescriptorSize(file.fd);
        if (size < 0)
            return Failed("written", path_);
        headerRead = size >= static_cast<int64_t>(kQueueHeaderSize) &&
                     LPreadFully(file.fd, header, sizeof header, 0) == sizeof header;
    }
    int64_t end = size;
    // Reached with an invalid header when the file was empty or recovery removed it: the file is
    // truncated and a fresh header is written.
    if (!headerRead || !DecodeQueueHeader(header).IsValid()) {
        EncodeQueueHeader(ProcessQueueHeader(), header);
        if (ftruncate(file.fd, 0) != 0 || !LPwriteFully(file.fd, header, sizeof header, 0))
            return Failed("written", path_);
        end = kQueueHeaderSize;
    } else {
        // A record cut short by a writer that died is dropped, or every
        // record after it would be read out of step.
        end = static_cast<int64_t>(kQueueHeaderSize + WholeRecords(size) * kQueueRecordSize);
        if (end != size && ftruncate(file.fd, end) != 0)
            return Failed("written", path_);
    }
    uint8_t bytes[kQueueRecordSize];
    EncodeQueueRecord(record, bytes);
    // Written with pwrite at the computed boundary, so the record's offset is exactly end.
    if (!LPwriteFully(file.fd, bytes, sizeof bytes, end) || fdatasync(file.fd) != 0) {
        // Leave no part of this record behind.
        if (ftruncate(file.fd, end) != 0)
            LLogWarningF("A failed append left a partial record in the job queue %s", path_.c_str());
        return Failed("written", path_);
    }
    // A queue file made just now must itself survive a power cut.
    if (size == 0)
        SyncFolderOf(path_);
    return QueueStatus::kOk;
}

// Reads only the header and the first record under a shared lock. An invalid header reads as empty
// here; recovery is left to Append and ResumeAtStartup. recordCount tells the caller how many
// whole records there are.
QueueStatus ProcessQueueFile::ReadFront(QueueFront* front)
{
    QueueLockHolder lock(lockPath_, LOCK_SH, lockWaitMs_);
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    LFile file;
    if (const QueueStatus opened = OpenQueue(file, O_RDONLY, "read"); opened != QueueStatus::kOk)
        return opened;
    const int64_t size = LDescriptorSize(file.fd);
    uint8_t header[kQueueHeaderSize];
    if (size < 0)
        return Failed("read", path_);
    // The count comes from the size before the header is checked, so a file with no whole record
    // is empty.
    const std::size_t count = WholeRecords(static_cast<std::size_t>(size));
    if (count == 0)
        return QueueStatus::kEmpty;
    if (LPreadFully(file.fd, header, sizeof header, 0) != sizeof header)
        return Failed("read", path_);
    if (!DecodeQueueHeader(header).IsValid())
        return QueueStatus::kEmpty;
    if (LPreadFully(file.fd, front->bytes, kQueueRecordSize, kQueueHeaderSize) != kQueueRecordSize)
        return Failed("read", path_);
    // A record that does not decode is still returned, with wellFormed false, and its raw bytes
    // are kept for the comparison in RemoveFront.
    front->wellFormed = DecodeQueueRecord(front->bytes, front->record);
    front->recordCount = count;
    return QueueStatus::kOk;
}

QueueStatus ProcessQueueFile::ReadRecords(std::size_t first, std::size_t maxCount,
                                          std::vector<QueueFront>* records)
{
    records->clear();
    QueueLockHolder lock(lockPath_, LOCK_SH, lockWaitMs_);
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    LFile file;
    if (const QueueStatus opened = OpenQueue(file, O_RDONLY, "read"); opened != QueueStatus::kOk)
        return opened;
    const int64_t size = LDescriptorSize(file.fd);
    if (size < 0)
        return Failed("read", path_);
    const std::size_t count = WholeRecords(static_cast<std::size_t>(size));
    if (count <= first || maxCount == 0)
        return QueueStatus::kEmpty;
    uint8_t header[kQueueHeaderSize];
    if (LPreadFully(file.fd, header, sizeof header, 0) != sizeof header)
        return Failed("read", path_);
    if (!DecodeQueueHeader(header).IsValid())
        return QueueStatus::kEmpty;
    // Example: with 10 records, first 8 and maxCount 5 reads records 8 and 9 (wanted = min(2, 5));
    // first 10 or maxCount 0 gives kEmpty.
    const std::size_t wanted = std::min(count - first, maxCount);
    std::vector<uint8_t> bytes(wanted * kQueueRecordSize);
    if (LPreadFully(file.fd, bytes.data(), bytes.size(),
                    static_cast<int64_t>(kQueueHeaderSize + first * kQueueRecordSize)) != bytes.size())
        return Failed("read", path_);
    records->resize(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        QueueFront& record = (*records)[i];
        std::memcpy(record.bytes, bytes.data() + i * kQueueRecordSize, kQueueRecordSize);
        record.wellFormed = DecodeQueueRecord(record.bytes, record.record);
        record.recordCount = count;
    }
    return QueueStatus::kOk;
}

// Removes the first `removed` records only if they still match `expected` byte for byte, so a
// front that changed after it was read stays. A mismatch returns kOk and changes nothing.
QueueStatus ProcessQueueFile::RemoveFront(const uint8_t* expected, std::size_t removed)
{
    QueueLockHolder lock(lockPath_, LOCK_EX, lockWaitMs_);
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    std::vector<uint8_t> bytes;
    bool exists = false;
    if (!ReadWhole(&bytes, &exists))
        return Failed("changed", path_);
    const std::size_t count = WholeRecords(bytes.size());
    if (!exists || count == 0 || !HasValidHeader(bytes))
        return QueueStatus::kEmpty;
    if (removed == 0)
        return QueueStatus::kOk;
    if (count < removed ||
        std::memcmp(bytes.data() + kQueueHeaderSize, expected, removed * kQueueRecordSize) != 0)
        return QueueStatus::kOk; // someone else's change; the front is not ours to remove
    std::vector<uint8_t> rest;
    // When every record goes, rest stays empty and ReplaceWith leaves a zero-byte queue. Otherwise
    // a default header replaces the old one, crash counter included.
    if (count > removed) {
        rest.resize(kQueueHeaderSize + (count - removed) * kQueueRecordSize);
        EncodeQueueHeader(ProcessQueueHeader(), rest.data());
        std::memcpy(rest.data() + kQueueHeaderSize,
                    bytes.data() + kQueueHeaderSize + removed * kQueueRecordSize,
                    (count - removed) * kQueueRecordSize);
    }
    return ReplaceWith(rest) ? QueueStatus::kOk : Failed("changed", path_);
}

QueueStatus ProcessQueueFile::ReadAll(std::vector<ProcessQueueRecord>* records, std::vector<bool>* wellFormed)
{
    records->clear();
    if (wellFormed)
        wellFormed->clear();
    std::vector<uint8_t> bytes;
    bool exists = false;
    {
        // The lock covers only the read; decoding happens after it is released. wellFormed, when
        // given, gets one entry per record.
        QueueLockHolder lock(lockPath_, LOCK_SH, lockWaitMs_);
        if (!GoesOn(lock))
            return QueueStatus::kBusy;
        if (!ReadWhole(&bytes, &exists))
            return Failed("read", path_);
    }
    const std::size_t count = WholeRecords(bytes.size());
    if (!exists || count == 0 || !HasValidHeader(bytes))
        return QueueStatus::kEmpty;
    records->resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool ok =
            DecodeQueueRecord(bytes.data() + kQueueHeaderSize + i * kQueueRecordSize, (*records)[i]);
        if (wellFormed)
            wellFormed->push_back(ok);
    }
    return QueueStatus::kOk;
}

QueueStatus ProcessQueueFile::IsDestinationQueued(const char* destination, bool* queued)
{
    *queued = false;
    // lockWaitMs_ is lowered to kSearchLockWaitMs for this one read, so a name search does not
    // wait the full time on a busy queue. It is restored right after the read, before any return.
    const uint32_t saved = lockWaitMs_;
    lockWaitMs_ = kSearchLockWaitMs < saved ? kSearchLockWaitMs : saved;
    std::vector<ProcessQueueRecord> records;
    const QueueStatus status = ReadAll(&records);
    lockWaitMs_ = saved;
    // An empty or absent queue means nothing is queued.
    if (status == QueueStatus::kEmpty)
        return QueueStatus::kOk;
    if (status != QueueStatus::kOk)
        return status;
    for (const ProcessQueueRecord& record : records) {
        // A job with no destination of its own writes beside its title in
        // its output folder: that name is as taken as a named one.
        char target[kLPathSize];
        // IsSameDestination makes sure that case, or a different spelling of the folder, cannot
        // hide a match.
        if (QueueRecordDestination(record, target) && IsSameDestination(target, destination)) {
            *queued = true;
            break;
        }
    }
    return QueueStatus::kOk;
}

// Checks the worker lock before the queue lock, and touches nothing if another process holds the
// worker lock. Each start-up adds 1 to the header's crash counter, and ResetCrashCounter sets it
// back to 0. A counter above failCount discards the queue, naming its recordings in the log and in
// discarded.
QueueStatus ProcessQueueFile::ResumeAtStartup(int failCount, QueueResume* outcome, std::size_t* records,
                                              std::vector<std::string>* discarded)
{
    *outcome = QueueResume::kNothing;
    *records = 0;
    {
        // A queue that another process is running is that process's.
        LFile worker;
        // Only a test: worker is confined to the braces and is not kept for the rest of the call.
        if (!TryLockWorker(worker)) {
            *outcome = QueueResume::kOtherInstance;
            return QueueStatus::kOk;
        }
    }
    QueueLockHolder lock(lockPath_, LOCK_EX, lockWaitMs_);
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    std::vector<uint8_t> bytes;
    bool exists = false;
    if (!ReadWhole(&bytes, &exists))
        return Failed("changed", path_);
    if (!exists)
        return QueueStatus::kOk;
    // An emptied queue holds no header: nothing to resume.
    if (bytes.empty())
        return unlink(path_.c_str()) == 0 || errno == ENOENT ? QueueStatus::kOk : Failed("changed", path_);
    bool recovered = false;
    if (!HasValidHeader(bytes)) {
        std::size_t count = 0;
        if (!RecoverDamaged(bytes, &count))
            return Failed("changed", path_);
        recovered = true;
        // Recovery that kept no job has already removed the queue file, so there is nothing to
        // resume.
        if (count == 0) {
            *outcome = QueueResume::kRecoveredDamaged;
            return QueueStatus::kOk;
        }
        // Read again so that bytes reflect the mended file before its counter is used.
        if (!ReadWhole(&bytes, &exists) || !HasValidHeader(bytes))
            return Failed("changed", path_);
    }
    ProcessQueueHeader header = DecodeQueueHeader(bytes.data());
    // Example with failCount 3: a counter of 3 resumes and becomes 4, and the next start-up finds
    // 4 > 3 and discards the queue.
    if (header.crashCounter > failCount) {
        *outcome = QueueResume::kDiscardedCrashes;
        LLogWarningF("The job queue was discarded after %d start-ups without a finished job",
                     static_cast<int>(header.crashCounter));
        for (std::size_t i = 0; i < WholeRecords(bytes.size()); ++i) {
            ProcessQueueRecord record;
            // Records that do not decode are left out of the list, but they are discarded with the
            // file all the same.
            if (!DecodeQueueRecord(bytes.data() + kQueueHeaderSize + i * kQueueRecordSize, record))
                continue;
            LLogWarningF("The discarded job queue named the recording %s", record.sourcePath);
            if (discarded != nullptr)
                discarded->emplace_back(record.sourcePath);
        }
        return unlink(path_.c_str()) == 0 || errno == ENOENT ? QueueStatus::kOk : Failed("changed", path_);
    }
    header.crashCounter = static_cast<uint16_t>(header.crashCounter + 1);
    EncodeQueueHeader(header, bytes.data());
    // A torn last record goes with the rewrite.
    const std::size_t count = WholeRecords(bytes.size());
    // Cutting to whole records drops a torn tail in the same rewrite that stores the counter.
    bytes.resize(kQueueHeaderSize + count * kQueueRecordSize);
    if (!ReplaceWith(bytes))
        return Failed("changed", path_);
    *outcome = recovered ? QueueResume::kRecoveredDamaged : QueueResume::kResumed;
    *records = count;
    return QueueStatus::kOk;
}

QueueStatus ProcessQueueFile::ResetCrashCounter()
{
    QueueLockHolder lock(lockPath_, LOCK_EX, lockWaitMs_);
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    std::vector<uint8_t> bytes;
    bool exists = false;
    if (!ReadWhole(&bytes, &exists))
        return Failed("changed", path_);
    if (!exists || !HasValidHeader(bytes))
        return QueueStatus::kEmpty;
    ProcessQueueHeader header = DecodeQueueHeader(bytes.data());
    // The file is rewritten only when the counter is not already 0, and that rewrite also drops a
    // torn last record.
    if (header.crashCounter == 0)
        return QueueStatus::kOk;
    header.crashCounter = 0;
    EncodeQueueHeader(header, bytes.data());
    bytes.resize(kQueueHeaderSize + WholeRecords(bytes.size()) * kQueueRecordSize);
    return ReplaceWith(bytes) ? QueueStatus::kOk : Failed("changed", path_);
}

QueueStatus ProcessQueueFile::Delete()
{
    QueueLockHolder lock(lockPath_, LOCK_EX, lockWaitMs_);
    if (!GoesOn(lock))
        return QueueStatus::kBusy;
    // A missing file counts as deleted.
    if (unlink(path_.c_str()) != 0 && errno != ENOENT)
        return Failed("changed", path_);
    return QueueStatus::kOk;
}

// Returns true when this process may run the jobs: it holds the ".run" lock in holder, holds a
// lock on the queue's folder instead, or could take neither and goes on after reporting it.
// Returns false only when another process holds one of those locks.
bool ProcessQueueFile::TryLockWorker(LFile& holder)
{
    // No queue to share: no job can be read, so no other process's can be run.
    if (workerLockPath_.empty())
        return true;
    if (OpenQueueLockFile(holder, workerLockPath_)) {
        if (flock(holder.fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        // errno is saved across Close so the fallback can report the flock error.
        const int error = errno;
        holder.Close();
        if (error == EWOULDBLOCK)
            return false;
        errno = error;
    }
    // error is the reason the ".run" file failed, and it is reported whichever way the fallback
    // goes.
    const int error = errno;
    // Taking the jobs for this process without any lock could run one job in
    // two processes at once; every process of this user that cannot open the
    // worker lock file meets the same problem and locks the folder instead.
    const std::size_t slash = workerLockPath_.rfind('/');
    // The folder is split off the same way as in SyncFolderOf.
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : workerLockPath_.substr(0, slash);
    if (holder.Open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (flock(holder.fd, LOCK_EX | LOCK_NB) == 0) {
            ReportLockProblem(workerLockPath_, error, true);
            return true;
        }
        const bool busy = errno == EWOULDBLOCK;
        holder.Close();
        if (busy)
            return false;
    }
    // Neither lock could be taken and no other holder was seen, so the process goes on without a
    // lock.
    ReportLockProblem(workerLockPath_, error, false);
    return true;
}

void ProcessQueueFile::SetProblemSink(ProblemSink sink)
{
    // Guarded by problemLock_, because Report copies the sink under the same mutex from any
    // thread.
    std::lock_guard<std::mutex> guard(problemLock_);
    problemSink_ = std::move(sink);
}

std::string ProcessQueueFile::StatusText(QueueStatus status) const
{
    // Only kFailed uses the remembered detail; every other status has a fixed text.
    if (status == QueueStatus::kFailed) {
        std::lock_guard<std::mutex> guard(problemLock_);
        if (!lastFailure_.empty())
            return lastFailure_;
    }
    return QueueStatusText(status);
}

QueueStatus ProcessQueueFile::Failed(const char* action, const std::string& path)
{
    // errno is read first, before logging or building strings can change it. An errno of 0, a
    // short read or write, gets no reason in brackets.
    const int error = errno;
    if (path.empty()) {
        const std::string text = std::string("the job queue could not be ") + action +
                                 ": the caches folder cannot be named or made";
        LLogWarningF("The job queue could not be %s: the caches folder cannot be named or made", action);
        std::lock_guard<std::mutex> guard(problemLock_);
        lastFailure_ = text;
        return QueueStatus::kFailed;
    }
    std::string text = "the job queue file \"" + path + "\" could not be " + action;
    if (error != 0)
        text += std::string(" (") + std::strerror(error) + ")";
    LLogWarningF("The job queue file %s could not be %s: %s", path.c_str(), action,
                 error != 0 ? std::strerror(error) : "short read or write");
    std::lock_guard<std::mutex> guard(problemLock_);
    lastFailure_ = text;
    return QueueStatus::kFailed;
}

bool ProcessQueueFile::GoesOn(const QueueLockHolder& lock)
{
    if (lock.IsBusy())
        return false;
    // A lock that cannot be used, as opposed to a busy one, is reported and the operation goes on
    // without it; an empty lock path is not reported.
    if (lock.IsUnavailable() && !lockPath_.empty())
        ReportLockProblem(lockPath_, lock.Error(), false);
    return true;
}

void ProcessQueueFile::ReportLockProblem(const std::string& path, int error, bool withFolderLock)
{
    const std::string reason = std::strerror(error);
    std::string text = "Quorin cannot use the file \"" + path + "\" (" + reason + ").\r\n\r\n";
    text += withFolderLock ? "It makes sure that only one running copy of Quorin converts the queued "
                             "recordings; Quorin now locks its folder instead and goes on."
                           : "It keeps two running copies of Quorin from changing the queue of recordings "
                             "to convert at the same moment; Quorin goes on without it.";
    text += " The file may belong to another user (for example after Quorin was run with sudo) or lie on "
            "a disk that cannot be written. Remove the file, or make it yours again, and Quorin makes a "
            "new one.";
    // The log is kept to one line per path and reason across the process through
    // FirstLockProblemOfProcess, while Report's key does the same for the user per object; a new
    // reason for the same file is reported again.
    if (FirstLockProblemOfProcess(path + "\n" + reason))
        LLogWarningF("The queue lock file %s cannot be used (%s); %s", path.c_str(), reason.c_str(),
                     withFolderLock ? "its folder is locked instead" : "going on without it");
    Report(text, path + "\n" + reason);
}

void ProcessQueueFile::Report(const std::string& text, const std::string& key)
{
    // The sink is copied under the mutex and called after the mutex is released, so a sink that
    // calls back into StatusText does not block on the non-recursive problemLock_. An empty key is
    // never deduplicated.
    ProblemSink sink;
    {
        std::lock_guard<std::mutex> guard(problemLock_);
        if (!key.empty() && !reported_.insert(key).second)
            return;
        sink = problemSink_;
    }
    if (sink)
        sink(text);
}

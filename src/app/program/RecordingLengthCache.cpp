#include "app/program/RecordingLengthCache.h"

#include "foundation/files/LFile.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/log/LLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

constexpr char kMagic[8] = {'Q', 'u', 'o', 'r', 'i', 'n', 'L', 'n'};
// Raised whenever the readers come to measure a file otherwise: lengths a
// start with other readers kept are read again rather than served. Version
// 1 kept what the bytes of a constant-rate MP3 that counts none of its
// frames suggest, minutes off where a stretch of another bitrate lies in it;
// version 2 kept 0 for a WAV whose writer never filled in its data size;
// version 3 kept the Xing frame count of a VBR MP3 that holds more frames
// than it counts (files joined byte-wise), or whose count was edited;
// version 4 kept a frame count borne out at points through the file where
// decoding ends earlier (files of two sample rates joined, with the join's
// count for them all) or finds damage between the points. Since version 5
// only walked lengths are kept, with what a file read only in part leaves
// unread. Version 5 kept an MP3 with a stretch of layer II or of free-format
// frames of another size as read whole, and an IMA ADPCM WAV whose writer
// was killed as empty or short.
constexpr uint32_t kVersion = 6;
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + 4;
constexpr size_t kNumbersPerEntry = 7;
constexpr size_t kSumBytes = 8;
// No name the system can open is longer.
constexpr size_t kLongestName = PATH_MAX;
// What is left unread of a file read only in part, as the reader words it.
constexpr size_t kLongestUnread = 1024;
// A length not used for this long is not written again: its file is most
// likely gone, and the file stays small.
constexpr int64_t kForgetAfterSec = 90 * 24 * 3600;
// A use is written back at most once a day: only new lengths make a save.
constexpr int64_t kUseRefreshSec = 24 * 3600;
constexpr uint32_t kLockWaitMs = 500;

struct Record
{
    RecordingStamp stamp;
    int64_t ms = 0;
    int64_t usedSec = 0;
    std::string unread;
};

uint64_t Fnv1a(const char* bytes, size_t length)
{
    uint64_t sum = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; ++i) {
        sum ^= static_cast<unsigned char>(bytes[i]);
        sum *= 0x100000001b3ull;
    }
    return sum;
}

void Put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t Get(const char* in, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

std::string Encode(const std::vector<const Record*>& records)
{
    std::string out(kMagic, sizeof kMagic);
    Put(out, kVersion, 4);
    Put(out, records.size(), 4);
    for (const Record* record : records) {
        const RecordingStamp& stamp = record->stamp;
        Put(out, stamp.path.size(), 2);
        out += stamp.path;
        for (const uint64_t number :
             {stamp.device, stamp.inode, static_cast<uint64_t>(stamp.size),
              static_cast<uint64_t>(stamp.modifiedNs), static_cast<uint64_t>(stamp.changedNs),
              static_cast<uint64_t>(record->ms), static_cast<uint64_t>(record->usedSec)})
            Put(out, number, 8);
        Put(out, record->unread.size(), 2);
        out += record->unread;
    }
    Put(out, Fnv1a(out.data(), out.size()), 8);
    return out;
}

// False for anything but a whole file of this version: the sum catches a
// torn or damaged file, the checks of each entry a file that is not ours.
bool Decode(const std::string& bytes, size_t limit, std::vector<Record>* out)
{
    out->clear();
    if (bytes.size() < kHeaderBytes + kSumBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        Get(bytes.data() + sizeof kMagic, 4) != kVersion)
        return false;
    const size_t body = bytes.size() - kSumBytes;
    if (Get(bytes.data() + body, 8) != Fnv1a(bytes.data(), body))
        return false;
    const uint64_t count = Get(bytes.data() + sizeof kMagic + 4, 4);
    if (count > limit)
        return false;
    out->reserve(count);
    size_t at = kHeaderBytes;
    for (uint64_t i = 0; i < count; ++i) {
        if (body - at < 2)
            return false;
        const size_t nameLength = Get(bytes.data() + at, 2);
        at += 2;
        if (nameLength == 0 || nameLength >= kLongestName || body - at < nameLength + 8 * kNumbersPerEntry)
            return false;
        Record record;
        record.stamp.path.assign(bytes.data() + at, nameLength);
        at += nameLength;
        uint64_t numbers[kNumbersPerEntry];
        for (uint64_t& number : numbers) {
            number = Get(bytes.data() + at, 8);
            at += 8;
        }
        record.stamp.device = numbers[0];
        record.stamp.inode = numbers[1];
        record.stamp.size = static_cast<int64_t>(numbers[2]);
        record.stamp.modifiedNs = static_cast<int64_t>(numbers[3]);
        record.stamp.changedNs = static_cast<int64_t>(numbers[4]);
        record.ms = static_cast<int64_t>(numbers[5]);
        record.usedSec = static_cast<int64_t>(numbers[6]);
        if (body - at < 2)
            return false;
        const size_t unreadLength = Get(bytes.data() + at, 2);
        at += 2;
        if (unreadLength > kLongestUnread || body - at < unreadLength)
            return false;
        record.unread.assign(bytes.data() + at, unreadLength);
        at += unreadLength;
        // Only full names of files are saved, never a NUL in them.
        if (record.stamp.path[0] != '/' || record.stamp.path.find('\0') != std::string::npos ||
            record.stamp.size < 0 || record.ms < 0)
            return false;
        out->push_back(std::move(record));
    }
    return at == body;
}

// The whole file, or false with the reason in `why`. Opened without waiting
// on whatever stands at the name and without following a link: only a
// regular file of the caches folder itself is read.
bool ReadWhole(const std::string& path, size_t maxBytes, std::string* bytes, std::string* why)
{
    mode_t found = 0;
    const int fd = LOpenRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW, 0, &found);
    if (fd < 0) {
        // A link is refused whatever it leads to (the open tells it as a
        // loop of links): it is named as what it is.
        const int error = errno;
        struct stat at;
        if (lstat(path.c_str(), &at) == 0 && S_ISLNK(at.st_mode))
            found = S_IFLNK;
        errno = error;
        if (errno == ENOENT)
            *why = "there are none yet";
        else if (found != 0 && !S_ISREG(found))
            *why = std::string("the name is ") + LFileTypeName(found) + ", not a file of lengths";
        else
            *why = std::strerror(errno);
        return false;
    }
    // A copy of the program writing it meanwhile renames a new file over
    // it; the lock keeps it from starting while this one reads.
    LFileLockWait(fd, LOCK_SH | LOCK_NB, kLockWaitMs);
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) {
        *why = "it is too large to be read at start";
        close(fd);
        return false;
    }
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    bytes->resize(done);
    return true;
}

// Written whole beside the file, flushed and renamed over it: a reader, or
// the next start after a crash, finds the old file or the new one.
bool WriteWhole(const std::string& path, const std::string& bytes, int* error)
{
    *error = 0;
    // What writers killed before their rename left there goes first.
    LRemoveStaleFilesBeside(path.c_str());
    // Two copies of the program on one home take turns on the file they
    // replace. A FIFO, a device or a link at the name is not opened: the
    // rename replaces the name itself.
    const int existing = LOpenRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (existing >= 0)
        LFileLockWait(existing, LOCK_EX | LOCK_NB, kLockWaitMs);
    char temporary[PATH_MAX];
    const int fd = LCreateFileBeside(path.c_str(), temporary, sizeof temporary, 0600);
    bool ok = fd >= 0;
    if (!ok)
        *error = errno;
    if (ok) {
        ok = LWriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
        if (!ok)
            *error = errno;
        ok = close(fd) == 0 && ok;
        if (ok && rename(temporary, path.c_str()) != 0) {
            *error = errno;
            ok = false;
        }
        if (!ok)
            unlink(temporary);
    }
    if (existing >= 0)
        close(existing);
    return ok;
}

int64_t NowSec()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

RecordingStamp RecordingStamp::Of(const char* path, const struct stat& info)
{
    RecordingStamp stamp;
    stamp.path = path;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

size_t RecordingStampHash::operator()(const RecordingStamp& stamp) const
{
    size_t hash = std::hash<std::string>()(stamp.path);
    for (const uint64_t number :
         {stamp.device, stamp.inode, static_cast<uint64_t>(stamp.size),
          static_cast<uint64_t>(stamp.modifiedNs), static_cast<uint64_t>(stamp.changedNs)})
        hash = hash * 1099511628211ull ^ std::hash<uint64_t>()(number);
    return hash;
}

RecordingLengthCache::RecordingLengthCache(size_t limit, std::string (*nameFile)())
    : limit_(limit < 2 ? 2 : limit), nameFile_(nameFile)
{
}

void RecordingLengthCache::LoadLocked()
{
    loaded_ = true;
    file_ = nameFile_ != nullptr ? nameFile_() : std::string();
    if (file_.empty())
        return;
    std::string bytes;
    std::string why;
    // Names average far below a kilobyte: a larger file is not read into
    // memory whole, only a speed-up is lost.
    const size_t maxBytes = kHeaderBytes + kSumBytes + limit_ * (2 + 1024 + 8 * kNumbersPerEntry + 2 + 256);
    std::vector<Record> records;
    if (!ReadWhole(file_, maxBytes, &bytes, &why)) {
        LLogInfoF("No recording lengths are taken from %s: %s", file_.c_str(), why.c_str());
        return;
    }
    if (!Decode(bytes, limit_, &records)) {
        // Replaced at the next save, with the lengths read meanwhile.
        LLogWarningF("The recording lengths in %s are %s; the recordings are read again", file_.c_str(),
                     bytes.empty() ? "empty" : "damaged or of another version");
        changed_ = true;
        return;
    }
    // Listed from the most recently used: those are kept longest in memory.
    uint64_t order = records.size();
    for (Record& record : records) {
        Entry entry{record.ms, std::move(record.unread), record.usedSec, order--, true};
        entries_.insert_or_assign(std::move(record.stamp), entry);
    }
    sequence_ = records.size() + 1;
}

bool RecordingLengthCache::Find(const RecordingStamp& stamp, int64_t* ms, std::string* unread)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!loaded_)
        LoadLocked();
    const auto found = entries_.find(stamp);
    if (found == entries_.end())
        return false;
    Entry& entry = found->second;
    *ms = entry.ms;
    if (unread != nullptr)
        *unread = entry.unread;
    entry.order = ++sequence_;
    const int64_t now = NowSec();
    if (entry.saved && now - entry.usedSec > kUseRefreshSec)
        changed_ = true;
    entry.usedSec = now;
    return true;
}

void RecordingLengthCache::Add(RecordingStamp stamp, int64_t ms, std::string unread, bool saved)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!loaded_)
        LoadLocked();
    if (entries_.size() >= limit_)
        DropOldestLocked();
    saved = saved && !stamp.path.empty() && stamp.path[0] == '/' && stamp.path.size() < kLongestName &&
            unread.size() <= kLongestUnread;
    entries_.insert_or_assign(std::move(stamp), Entry{ms, std::move(unread), NowSec(), ++sequence_, saved});
    changed_ = changed_ || saved;
}

void RecordingLengthCache::DropOldestLocked()
{
    // The least recently used half goes, so that dropping is rare.
    std::vector<uint64_t> orders;
    orders.reserve(entries_.size());
    for (const auto& [stamp, entry] : entries_)
        orders.push_back(entry.order);
    auto middle = orders.begin() + static_cast<std::ptrdiff_t>(orders.size() / 2);
    std::nth_element(orders.begin(), middle, orders.end());
    const uint64_t keepFrom = *middle;
    std::erase_if(entries_, [&](const auto& item) { return item.second.order < keepFrom; });
}

std::string RecordingLengthCache::EncodeLocked()
{
    std::vector<Record> records;
    records.reserve(entries_.size());
    std::vector<uint64_t> orders;
    const int64_t now = NowSec();
    for (const auto& [stamp, entry] : entries_)
        if (entry.saved && now - entry.usedSec < kForgetAfterSec) {
            records.push_back(Record{stamp, entry.ms, entry.usedSec, entry.unread});
            orders.push_back(entry.order);
        }
    std::vector<size_t> byUse(records.size());
    for (size_t i = 0; i < byUse.size(); ++i)
        byUse[i] = i;
    std::sort(byUse.begin(), byUse.end(), [&](size_t a, size_t b) { return orders[a] > orders[b]; });
    // One length per name, the latest: an older one is of a file that has
    // since changed, and never matches again.
    std::unordered_set<std::string> named;
    std::vector<const Record*> kept;
    for (const size_t i : byUse) {
        if (kept.size() >= limit_)
            break;
        if (named.insert(records[i].stamp.path).second)
            kept.push_back(&records[i]);
    }
    return Encode(kept);
}

bool RecordingLengthCache::Save(uint32_t minIntervalMs)
{
    std::lock_guard<std::mutex> saving(saveLock_);
    std::string bytes;
    std::string file;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!loaded_ || !changed_ || file_.empty())
            return true;
        if (savedOnce_ && LGetTickCount() - lastSaveTick_ < minIntervalMs)
            return true;
        bytes = EncodeLocked();
        file = file_;
        changed_ = false;
        savedOnce_ = true;
        lastSaveTick_ = LGetTickCount();
    }
    int error = 0;
    if (WriteWhole(file, bytes, &error))
        return true;
    std::lock_guard<std::mutex> guard(lock_);
    // Tried again at the next save; the program goes on without it.
    changed_ = true;
    if (!saveFailureTold_) {
        saveFailureTold_ = true;
        LLogWarningF(
            "The recording lengths could not be saved in %s (%s); the next start reads the recordings",
            file.c_str(), std::strerror(error != 0 ? error : EIO));
    }
    return false;
}

void RecordingLengthCache::Forget()
{
    std::lock_guard<std::mutex> saving(saveLock_);
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
    file_.clear();
    loaded_ = false;
    changed_ = false;
    saveFailureTold_ = false;
    savedOnce_ = false;
    sequence_ = 0;
}

size_t RecordingLengthCache::Size() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

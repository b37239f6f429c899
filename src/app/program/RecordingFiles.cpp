#include "app/program/RecordingFiles.h"

#include "app/program/RecordingLengthCache.h"

#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueFile.h"
#include "app/queue/ProcessQueueRecord.h"
#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace {

bool HasExtension(const char* name, const char* extension)
{
    char found[kLPathSize];
    return name != nullptr && LPathGetExtension(found, name) && strcasecmp(found, extension) == 0;
}

std::string Trim(const char* text)
{
    std::string s = text != nullptr ? text : "";
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && blank(s[start]))
        ++start;
    return s.substr(start);
}

} // namespace

bool IsRecordingFileName(const char* name)
{
    return HasExtension(name, ".wav") || HasExtension(name, ".mp3");
}

bool IsMp3FileName(const char* name)
{
    return HasExtension(name, ".mp3");
}

namespace {

// Lengths already read: the list reads each file once as it is added, and a
// list made again (after a split or join) reads the same files once more;
// the next start finds them in the caches folder. Opening an MP3 walks its
// frame headers, so a second read would cost as much as the first. Bounded:
// beyond it the least recently used half goes.
constexpr size_t kDurationCacheLimit = 50000;

std::string DurationCacheFile()
{
    char caches[kLPathSize];
    char path[kLPathSize];
    if (!LGetCachesFolder(caches) || !LPathCombine(path, caches, "QuorinLengths", ".cache"))
        return "";
    return path;
}

RecordingLengthCache& DurationCache()
{
    static RecordingLengthCache cache(kDurationCacheLimit, DurationCacheFile);
    return cache;
}

std::atomic<int64_t> durationReads{0};

// Files whose unread part the log has told in this run: a file read only in
// part is told once per run, whether read or served from what was kept.
struct ToldInLog
{
    std::mutex lock;
    std::unordered_set<std::string> paths;

    void Tell(const char* path, const std::string& unread)
    {
        if (unread.empty())
            return;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!paths.insert(path).second)
                return;
        }
        LLogWarningF("The file %s is not read whole: %s", path, unread.c_str());
    }
};

ToldInLog& UnreadToldInLog()
{
    static ToldInLog told;
    return told;
}

// Whether a length may be kept for the next start. A file changed within
// the same tick of its clock as it was read would keep its stamp: only a
// file whose times are older than the coarsest tick (two seconds for the
// modification time on FAT) is saved. A length not walked (a count the file
// bears out at a few points, or an estimate) is never kept: only the walk
// finds a change of rate or damage between those points.
bool IsSettled(const struct stat& info, bool walked)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    const RecordingStamp stamp = RecordingStamp::Of("", info);
    return walked && nowNs - stamp.modifiedNs > 2000000000 && nowNs - stamp.changedNs > 100000000;
}

bool DurationOfSource(const LSoundSourcePtr& source, int64_t* ms)
{
    *ms = 0;
    if (source->GetStatus() != kSoundStatusOk)
        return false;
    const int32_t rate = source->GetRate();
    const int64_t length = source->GetLength();
    if (rate > 0 && length > 0)
        *ms = static_cast<int64_t>(static_cast<double>(length) / rate * 1000.0);
    return true;
}

// How long no file has been queued for a walk before the walks start.
constexpr std::chrono::milliseconds kQuietBeforeWalks(300);

// The walks of MP3s listed with the length their file says, one file after
// another on a thread of their own, so that a list of many long files shows
// at once. Each walk keeps the length decoding gives (for the next start
// too) and, where it is not the one shown or the file is read only in part,
// hands it to the list.
class LengthWalks
{
public:
    ~LengthWalks() { Stop(); }

    // Quitting: the walk under way stops where it is (a 20 GB file would
    // keep the process on for minutes after its window has gone) and keeps
    // nothing, and the queued ones are dropped. Walks queued later start a
    // thread of their own again.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            stopWalk_ = true;
            queue_.clear();
            queued_.clear();
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = false;
        stopWalk_ = false;
    }

    void Queue(const char* path, int64_t shownMs)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stop_ || !queued_.insert(path).second)
            return;
        queue_.emplace_back(path, shownMs);
        lastQueued_ = std::chrono::steady_clock::now();
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }

    void SetHandler(void (*handler)())
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler_ = handler;
    }

    // A length another walk settled (a play), handed to the list as a walk's.
    void Settle(SettledRecordingLength settled)
    {
        void (*handler)() = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            settled_.push_back(std::move(settled));
            handler = handler_;
        }
        if (handler != nullptr)
            handler();
    }

    std::vector<SettledRecordingLength> TakeSettled()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(settled_, {});
    }

    bool WaitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return idle_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [this] { return queue_.empty() && !busy_; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            // While files are still being listed the walks wait: their reads
            // of whole files would hold up the list's reads of a few bytes.
            while (!stop_ && std::chrono::steady_clock::now() < lastQueued_ + kQuietBeforeWalks)
                wake_.wait_until(hold, lastQueued_ + kQuietBeforeWalks);
            if (stop_)
                return;
            const auto [path, shownMs] = queue_.front();
            queue_.pop_front();
            busy_ = true;
            hold.unlock();
            SettledRecordingLength settled;
            const bool differs = Walk(path, shownMs, &settled);
            hold.lock();
            queued_.erase(path);
            busy_ = false;
            void (*handler)() = differs ? handler_ : nullptr;
            if (differs)
                settled_.push_back(std::move(settled));
            if (queue_.empty())
                idle_.notify_all();
            if (handler != nullptr) {
                hold.unlock();
                handler();
                hold.lock();
            }
        }
    }

    // Walks the file; true when what it gives is not what the list shows.
    // A walk stopped part way gives nothing.
    bool Walk(const std::string& path, int64_t shownMs, SettledRecordingLength* settled)
    {
        struct stat info;
        LAudioFileInfo found;
        uint8_t status = kSoundStatusCannotOpen;
        const int fd = LOpenAudioFileForReading(path.c_str(), status, found.systemError, &info);
        if (fd < 0)
            return false;
        LSoundSourcePtr source;
        LOpenAudioFileFacts(source, fd, path.c_str(), &found, info.st_size, LFactsLength::kAsDecoded,
                            &stopWalk_);
        int64_t ms = 0;
        if (stopWalk_ || found.lengthNotWalked || !DurationOfSource(source, &ms))
            return false;
        UnreadToldInLog().Tell(path.c_str(), found.unreadPart);
        DurationCache().Add(RecordingStamp::Of(path.c_str(), info), ms, found.unreadPart,
                            IsSettled(info, true));
        if (ms == shownMs && found.unreadPart.empty())
            return false;
        *settled = {path, ms, found.unreadPart};
        return true;
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<std::string, int64_t>> queue_;
    std::unordered_set<std::string> queued_;
    std::vector<SettledRecordingLength> settled_;
    void (*handler_)() = nullptr;
    std::chrono::steady_clock::time_point lastQueued_;
    std::thread thread_;
    bool stop_ = false;
    bool busy_ = false;
    std::atomic<bool> stopWalk_{false};
};

LengthWalks& Walks()
{
    // What the walks use is made first, so that it outlasts them at exit.
    DurationCache();
    UnreadToldInLog();
    static LengthWalks walks;
    return walks;
}

} // namespace

bool ReadRecordingDuration(const char* path, int64_t* ms, std::string* whyNot, std::string* unreadPart)
{
    if (unreadPart != nullptr)
        unreadPart->clear();
    // The file is opened once: what the descriptor tells of it keys the
    // cache, and a file not met before is read from the same descriptor.
    struct stat info;
    LAudioFileInfo found;
    uint8_t status = kSoundStatusCannotOpen;
    const int fd = path != nullptr ? LOpenAudioFileForReading(path, status, found.systemError, &info) : -1;
    if (fd < 0) {
        // Missing, a folder or not a regular file: opening it again would fail as well.
        *ms = 0;
        if (whyNot != nullptr)
            *whyNot = LUnreadableFileReason(status, found);
        return false;
    }
    RecordingStamp stamp = RecordingStamp::Of(path, info);
    std::string unread;
    if (DurationCache().Find(stamp, ms, &unread)) {
        close(fd);
        UnreadToldInLog().Tell(path, unread);
        if (unreadPart != nullptr)
            *unreadPart = unread;
        return true;
    }
    ++durationReads;
    // A long MP3 whose file counts its frames is listed with that count at
    // once and walked in the background: the walk finds what the points its
    // count was checked at can miss (a short stretch of another rate joined
    // in, damage in place between them).
    LSoundSourcePtr source;
    LOpenAudioFileFacts(source, fd, path, &found, info.st_size, LFactsLength::kCountTaken);
    if (!DurationOfSource(source, ms)) {
        if (whyNot != nullptr)
            *whyNot = LUnreadableFileReason(source->GetStatus(), found);
        return false;
    }
    // Listed with the length of what is read; what is not is told once, when the file is first read.
    UnreadToldInLog().Tell(path, found.unreadPart);
    if (unreadPart != nullptr)
        *unreadPart = found.unreadPart;
    const bool walked = !found.lengthNotWalked;
    DurationCache().Add(std::move(stamp), *ms, found.unreadPart,
                        IsSettled(info, walked && !found.lengthEstimated));
    if (!walked)
        Walks().Queue(path, *ms);
    return true;
}

void KeepWalkedRecordingDuration(const char* path, const struct stat& info, int64_t ms,
                                 const std::string& unreadPart)
{
    RecordingStamp stamp = RecordingStamp::Of(path, info);
    int64_t kept = 0;
    std::string keptUnread;
    const bool known = DurationCache().Find(stamp, &kept, &keptUnread);
    UnreadToldInLog().Tell(path, unreadPart);
    DurationCache().Add(std::move(stamp), ms, unreadPart, IsSettled(info, true));
    if (known && (kept != ms || keptUnread != unreadPart))
        Walks().Settle({path, ms, unreadPart});
}

void SaveRecordingDurations(uint32_t minIntervalMs)
{
    DurationCache().Save(minIntervalMs);
}

void SetRecordingLengthsSettledHandler(void (*handler)())
{
    Walks().SetHandler(handler);
}

std::vector<SettledRecordingLength> TakeSettledRecordingLengths()
{
    return Walks().TakeSettled();
}

void StopRecordingWalks()
{
    Walks().Stop();
}

bool WaitForRecordingWalksForTesting(int timeoutMs)
{
    return Walks().WaitIdle(timeoutMs);
}

int64_t RecordingDurationReadsForTesting()
{
    return durationReads;
}

void ForgetRecordingDurationsForTesting()
{
    Walks().WaitIdle(60000);
    Walks().TakeSettled();
    DurationCache().Forget();
    std::lock_guard<std::mutex> hold(UnreadToldInLog().lock);
    UnreadToldInLog().paths.clear();
}

namespace {

// The files by name, the first kMaxUnlistedShown of them, each with its reason.
std::string NamedFiles(const std::vector<const UnlistedRecording*>& files)
{
    std::string text;
    for (size_t i = 0; i < files.size() && i < kMaxUnlistedShown; ++i)
        text += "\r\n\"" + files[i]->name + "\": " + files[i]->reason;
    if (files.size() > kMaxUnlistedShown)
        text +=
            "\r\n... and " + std::to_string(files.size() - kMaxUnlistedShown) + " more (the log names them)";
    return text;
}

} // namespace

std::string UnlistedRecordingsText(const std::vector<UnlistedRecording>& files, const std::string& folder)
{
    std::vector<const UnlistedRecording*> unlisted;
    std::vector<const UnlistedRecording*> inPart;
    for (const UnlistedRecording& file : files)
        (file.inPart ? inPart : unlisted).push_back(&file);
    std::string text;
    if (!unlisted.empty()) {
        text = unlisted.size() == 1 ? "A file in your recordings folder is not shown in the list"
                                    : std::to_string(unlisted.size()) +
                                          " files in your recordings folder are not shown in the list";
        text += ", because Quorin cannot read " + std::string(unlisted.size() == 1 ? "it" : "them") + ":\r\n";
        text += NamedFiles(unlisted);
        text += "\r\n\r\nThey are left as they are in \"" + folder + "\".";
    }
    if (!inPart.empty()) {
        // The length shown is of the part read, and everything done with
        // the file takes that part alone: told, so that it never passes for
        // the whole file.
        const bool one = inPart.size() == 1;
        text += text.empty() ? "" : "\r\n\r\n";
        text += one ? "A file in your recordings folder is listed"
                    : std::to_string(inPart.size()) + " files in your recordings folder are listed";
        text += " with only the part Quorin reads of " + std::string(one ? "it" : "them") + ":\r\n";
        text += NamedFiles(inPart);
        text += std::string("\r\n\r\nThe length shown is of that part, and playing, converting, splitting, "
                            "joining and burning ") +
                (one ? "it take" : "them take") + " that part alone. The file" + (one ? " is" : "s are") +
                " left as " + (one ? "it is" : "they are") + " in \"" + folder + "\".";
    }
    return text;
}

std::string FormatRecordingDuration(int64_t ms)
{
    char text[48] = {};
    LFormatDurationHMS(&ms, text);
    return text;
}

bool IsFolderWritable(const char* folder)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%ld__wt", static_cast<long>(gettid()));
    char path[kLPathSize];
    if (!LPathCombine(path, folder, name, ""))
        return false;
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    close(fd);
    unlink(path);
    return true;
}

RenameCheck PlanRecordingRename(const char* folder, const char* oldName, const char* typed,
                                bool (*inList)(const char* name, void* data), void* data,
                                std::string* newName)
{
    newName->clear();
    std::string name = Trim(typed);
    if (name.empty())
        return RenameCheck::kEmpty;
    if (name.find('/') != std::string::npos)
        return RenameCheck::kSlash;
    if (name[0] == '.')
        return RenameCheck::kLeadingDot;
    char title[kLPathSize];
    if (name.size() >= kLPathSize || !LPathGetTitle(title, name.c_str()) || title[0] == '\0')
        return RenameCheck::kEmpty;
    if (oldName == nullptr || *oldName == '\0' || name == oldName)
        return RenameCheck::kNothing;

    char oldExtension[kLPathSize] = {};
    char newExtension[kLPathSize] = {};
    LPathGetExtension(oldExtension, oldName);
    LPathGetExtension(newExtension, name.c_str());
    if (newExtension[0] == '\0')
        name += oldExtension;
    else if (strcasecmp(newExtension, oldExtension) != 0)
        return RenameCheck::kNothing;
    if (name == oldName)
        return RenameCheck::kNothing;

    char path[kLPathSize];
    if (!LPathCombine(path, folder, name.c_str(), ""))
        return RenameCheck::kEmpty;
    // A name is its bytes: "Side A.wav" beside "side a.wav" are two files.
    // Only on a folder that does not tell case apart (a FAT stick) does the
    // new spelling find the old file itself, and that is no clash.
    char oldPath[kLPathSize];
    struct stat info;
    struct stat oldInfo;
    if (lstat(path, &info) == 0 &&
        !(LPathCombine(oldPath, folder, oldName, "") && lstat(oldPath, &oldInfo) == 0 &&
          info.st_dev == oldInfo.st_dev && info.st_ino == oldInfo.st_ino))
        return RenameCheck::kExists;
    if (inList != nullptr && inList(name.c_str(), data))
        return RenameCheck::kExists;
    *newName = name;
    return RenameCheck::kRename;
}

const char* RenameRefusalText(RenameCheck check)
{
    switch (check) {
    // A name that begins with "." would hide the file: it counts as no name.
    case RenameCheck::kEmpty:
    case RenameCheck::kLeadingDot:
        return "File name is empty, please try again.";
    case RenameCheck::kSlash:
        return "A file name cannot contain \"/\", please try again.";
    case RenameCheck::kExists:
        return "A file with this name already exists in the recordings folder. Try removing the original "
               "file or using a different name.";
    default:
        return "";
    }
}

bool RenameWithoutReplacing(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the atomic form: a hard link fails on an
    // existing name just the same.
    if (link(from, to) != 0)
        return false;
    unlink(from);
    return true;
}

std::string FreeNameInFolder(const char* path, const char* folder,
                             bool (*taken)(const char* name, void* data), void* data, ProcessQueueFile& queue,
                             bool* tooLong)
{
    if (tooLong != nullptr)
        *tooLong = false;
    char name[kLPathSize] = {};
    if (!LPathGetFileName(name, path) || name[0] == '\0')
        return "";
    char target[kLPathSize] = {};
    if (!LPathCombine(target, folder, name, "")) {
        if (tooLong != nullptr)
            *tooLong = true;
        return "";
    }
    // A name a queued job will write to is that job's: a file copied in
    // under it now would meet the job's output later.
    bool queued = false;
    const QueueStatus status = queue.IsDestinationQueued(target, &queued);
    const bool searchable = status == QueueStatus::kOk;
    struct stat info;
    if (lstat(target, &info) != 0 && (taken == nullptr || !taken(name, data)) && !queued)
        return name;
    char title[kLPathSize] = {};
    char extension[kLPathSize] = {};
    LPathGetTitle(title, path);
    LPathGetExtension(extension, path);
    // A row of the list takes its name in either format, as a file does.
    const auto listed = [&](const char* candidate) {
        if (taken == nullptr)
            return false;
        for (const char* ext : {static_cast<const char*>(extension), ".wav", ".mp3"})
            if (taken((std::string(candidate) + ext).c_str(), data))
                return true;
        return false;
    };
    // A queue that cannot be searched now still leaves every file in
    // place: a job never writes over a file it did not make.
    char free[kLPathSize] = {};
    if (!MakeFreeNameForTitle(free, folder, title, searchable ? &queue : nullptr, listed, tooLong))
        return "";
    return std::string(free) + extension;
}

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
#include <optional>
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
// How often a walk looks whether its file is still the one it opened.
constexpr std::chrono::milliseconds kFileLookInterval(200);

// What the file at path is now; none when nothing readable stands there.
std::optional<RecordingStamp> StampNow(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return RecordingStamp::Of(path.c_str(), info);
}

// A file to walk: the length its row shows, and the file as it was listed.
struct WalkOrder
{
    std::string path;
    int64_t shownMs = 0;
    RecordingStamp listed;
};

// How a walk ended.
enum class WalkEnd {
    kAsShown,     // the length shown, read whole
    kDiffers,     // another length, or a part left unread
    kFileChanged, // the file at the path was replaced, cut or written while walked
    kNothing,     // stopped, or not readable
};

// Looks, while a walk runs, whether the file at its path is still the one
// it opened, and cuts the walk short once it is not: a walk of gigabytes
// would otherwise go on reading a file no row shows any more.
class FileWatch
{
public:
    FileWatch(const RecordingStamp& opened, std::atomic<bool>& cut)
        : thread_([this, opened, &cut] { Run(opened, cut); })
    {
    }
    ~FileWatch()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Run(const RecordingStamp& opened, std::atomic<bool>& cut)
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (!wake_.wait_for(hold, kFileLookInterval, [this] { return done_; })) {
            if (StampNow(opened.path) != opened) {
                cut = true;
                return;
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The walks of MP3s listed with the length their file says, one file after
// another on a thread of their own, so that a list of many long files shows
// at once. Each walk keeps the length decoding gives (for the next start
// too) and, where it is not the one shown or the file is read only in part,
// hands it to the list. A walk's length counts only for the file it walked:
// a file replaced, cut or written over while walked is walked again as it
// then is, and a length whose file has changed by the time the list takes
// it is not handed over.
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
            cutWalk_ = true;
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

    // A file just listed; a file listed again while it waits takes the
    // place of its earlier listing.
    void Queue(WalkOrder order)
    {
        std::lock_guard<std::mutex> hold(lock_);
        QueueLocked(std::move(order), true);
    }

    void SetHandler(void (*handler)())
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler_ = handler;
    }

    // A length another walk settled (a play), handed to the list as a walk's.
    void Settle(SettledRecordingLength settled, RecordingStamp walked)
    {
        void (*handler)() = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            settled_.emplace_back(std::move(settled), std::move(walked));
            handler = handler_;
        }
        if (handler != nullptr)
            handler();
    }

    // The lengths settled whose files are still the ones walked.
    std::vector<SettledRecordingLength> TakeSettled()
    {
        std::vector<std::pair<SettledRecordingLength, RecordingStamp>> taken;
        {
            std::lock_guard<std::mutex> hold(lock_);
            taken = std::exchange(settled_, {});
        }
        std::vector<SettledRecordingLength> current;
        for (auto& [settled, walked] : taken)
            if (StampNow(settled.path) == walked)
                current.push_back(std::move(settled));
        return current;
    }

    bool WaitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return idle_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [this] { return queue_.empty() && !busy_; });
    }

private:
    void QueueLocked(WalkOrder order, bool replaceWaiting)
    {
        // The file under way is walked once, however often it is listed.
        if (stop_ || (busy_ && walking_ == order.listed))
            return;
        if (!queued_.insert(order.path).second) {
            if (replaceWaiting)
                for (WalkOrder& waiting : queue_)
                    if (waiting.path == order.path)
                        waiting = std::move(order);
            return;
        }
        queue_.push_back(std::move(order));
        lastQueued_ = std::chrono::steady_clock::now();
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }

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
            WalkOrder order = std::move(queue_.front());
            queue_.pop_front();
            queued_.erase(order.path);
            busy_ = true;
            walking_ = order.listed;
            cutWalk_ = false;
            hold.unlock();
            SettledRecordingLength settled;
            RecordingStamp walked;
            const WalkEnd end = Walk(order, &settled, &walked);
            hold.lock();
            busy_ = false;
            Finish(std::move(order), end, std::move(settled), std::move(walked), hold);
        }
    }

    // Hands a walk's length over, or walks a file changed under the walk
    // again as it now is, against the length its row still shows.
    void Finish(WalkOrder order, WalkEnd end, SettledRecordingLength settled, RecordingStamp walked,
                std::unique_lock<std::mutex>& hold)
    {
        if (end == WalkEnd::kFileChanged && !stop_) {
            if (std::optional<RecordingStamp> now = StampNow(order.path)) {
                order.listed = std::move(*now);
                QueueLocked(std::move(order), false);
            }
        }
        void (*handler)() = end == WalkEnd::kDiffers ? handler_ : nullptr;
        if (end == WalkEnd::kDiffers)
            settled_.emplace_back(std::move(settled), std::move(walked));
        if (queue_.empty())
            idle_.notify_all();
        if (handler != nullptr) {
            hold.unlock();
            handler();
            hold.lock();
        }
    }

    // Walks the file, and says whether what it gives is what the list
    // shows. A walk stopped part way gives nothing; one whose file changed
    // while it ran keeps nothing of what it read.
    WalkEnd Walk(const WalkOrder& order, SettledRecordingLength* settled, RecordingStamp* walked)
    {
        const std::string& path = order.path;
        struct stat info;
        LAudioFileInfo found;
        uint8_t status = kSoundStatusCannotOpen;
        const int fd = LOpenAudioFileForReading(path.c_str(), status, found.systemError, &info);
        if (fd < 0)
            return WalkEnd::kNothing;
        *walked = RecordingStamp::Of(path.c_str(), info);
        LSoundSourcePtr source;
        {
            FileWatch watch(*walked, cutWalk_);
            LOpenAudioFileFacts(source, fd, path.c_str(), &found, info.st_size, LFactsLength::kAsDecoded,
                                &cutWalk_);
        }
        if (stopWalk_)
            return WalkEnd::kNothing;
        if (StampNow(path) != *walked)
            return WalkEnd::kFileChanged;
        int64_t ms = 0;
        if (found.lengthNotWalked || !DurationOfSource(source, &ms))
            return WalkEnd::kNothing;
        UnreadToldInLog().Tell(path.c_str(), found.unreadPart);
        DurationCache().Add(*walked, ms, found.unreadPart, IsSettled(info, true));
        if (ms == order.shownMs && found.unreadPart.empty())
            return WalkEnd::kAsShown;
        *settled = {path, ms, found.unreadPart};
        return WalkEnd::kDiffers;
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<WalkOrder> queue_;
    std::unordered_set<std::string> queued_; // the paths waiting in queue_
    std::vector<std::pair<SettledRecordingLength, RecordingStamp>> settled_;
    void (*handler_)() = nullptr;
    std::chrono::steady_clock::time_point lastQueued_;
    std::thread thread_;
    bool stop_ = false;
    bool busy_ = false;
    RecordingStamp walking_; // the file the walk under way was listed as
    std::atomic<bool> stopWalk_{false};
    // Set to end the walk under way: by quitting, or once its file changed.
    std::atomic<bool> cutWalk_{false};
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
    // A long MP3 is listed at once with the length its file says (a frame
    // count, or what the bytes of a stream that counts none suggest) and
    // walked in the background: the walk finds what the points its length
    // was checked at can miss (a short stretch of another rate joined in,
    // damage in place between them). A list of hundreds of files shows at
    // once rather than after all of them were read.
    LSoundSourcePtr source;
    LOpenAudioFileFacts(source, fd, path, &found, info.st_size, LFactsLength::kQuick);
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
    if (!walked)
        Walks().Queue({path, *ms, stamp});
    DurationCache().Add(std::move(stamp), *ms, found.unreadPart,
                        IsSettled(info, walked && !found.lengthEstimated));
    return true;
}

bool CanReadRecording(const char* path, std::string* whyNot)
{
    struct stat info;
    LAudioFileInfo found;
    uint8_t status = kSoundStatusCannotOpen;
    const int fd = path != nullptr ? LOpenAudioFileForReading(path, status, found.systemError, &info) : -1;
    LSoundSourcePtr source;
    if (fd >= 0) {
        LOpenAudioFileFacts(source, fd, path, &found, info.st_size, LFactsLength::kQuick);
        status = source->GetStatus();
    }
    if (status != kSoundStatusOk && whyNot != nullptr)
        *whyNot = LUnreadableFileReason(status, found);
    return status == kSoundStatusOk;
}

void KeepWalkedRecordingDuration(const char* path, const struct stat& info, int64_t ms,
                                 const std::string& unreadPart)
{
    const RecordingStamp stamp = RecordingStamp::Of(path, info);
    int64_t kept = 0;
    std::string keptUnread;
    const bool known = DurationCache().Find(stamp, &kept, &keptUnread);
    UnreadToldInLog().Tell(path, unreadPart);
    DurationCache().Add(stamp, ms, unreadPart, IsSettled(info, true));
    if (known && (kept != ms || keptUnread != unreadPart))
        Walks().Settle({path, ms, unreadPart}, stamp);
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

bool IsFolderWritable(const char* folder, int* error)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%ld__wt", static_cast<long>(gettid()));
    char path[kLPathSize];
    if (error != nullptr)
        *error = 0;
    if (!LPathCombine(path, folder, name, "")) {
        if (error != nullptr)
            *error = ENAMETOOLONG;
        return false;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (error != nullptr)
            *error = errno;
        return false;
    }
    close(fd);
    unlink(path);
    return true;
}

namespace {

std::string WhyNoFileCanBeMade(int error)
{
    switch (error) {
    case EROFS:
        return "it is on a read-only file system";
    case EACCES:
    case EPERM:
        return "you are not allowed to write in it";
    case ENOSPC:
    case EDQUOT:
        return "its disk is full";
    default:
        return std::strerror(error);
    }
}

} // namespace

std::string WhyFolderIsNotWritable(const char* folder)
{
    int error = 0;
    if (folder == nullptr || *folder == '\0')
        return "no folder is named";
    if (IsFolderWritable(folder, &error))
        return "";
    if (error != ENOENT)
        return WhyNoFileCanBeMade(error);
    // Not there: why it cannot be made is why the nearest folder above it
    // that is there takes no file.
    std::string above = folder;
    struct stat info;
    do {
        const size_t slash = above.find_last_of('/', above.size() > 1 ? above.size() - 2 : 0);
        above = slash == std::string::npos || slash == 0 ? "/" : above.substr(0, slash);
    } while (above != "/" && stat(above.c_str(), &info) != 0);
    if (IsFolderWritable(above.c_str(), &error))
        return "it does not exist";
    return "it does not exist, and it cannot be made in \"" + above + "\": " + WhyNoFileCanBeMade(error);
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

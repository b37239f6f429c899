#include "foundation/settings/LPreferenceStore.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LMoveAside.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/settings/LLockedFileUpdate.h"
#include "foundation/text/LUtf8.h"
#include "foundation/threads/LThreadQueuedNotify.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<LPreferenceStore::WriteObserver> gWriteObserver{nullptr};
std::atomic<LPreferenceStore::SetAsideObserver> gSetAsideObserver{nullptr};

constexpr uint32_t kPreferenceLockWaitMs = 5000;
constexpr const char* kHeader =
    "# Quorin preferences: one key=value a line; \\\\ \\n \\r \\= \\# are escapes\n";

void Escape(std::string* out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '=':
            *out += "\\=";
            break;
        case '#':
            *out += "\\#";
            break;
        default:
            out->push_back(c);
        }
    }
}

std::string Unescape(const char* begin, const char* end)
{
    std::string out;
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            out.push_back(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        default:
            out.push_back(*p);
        }
    }
    return out;
}

std::mutex gSetAsideLock;
std::vector<LPreferenceStore::SetAsideFile> gSetAside;
// What was told of files that stay as they are, each once per process.
std::set<std::string> gToldLeftInPlace;
using SetAsideFile = LPreferenceStore::SetAsideFile;

// Adds a file to those the program tells the user of, and lets it know.
// Never called with gSetAsideLock held.
void Tell(SetAsideFile entry)
{
    {
        std::lock_guard<std::mutex> hold(gSetAsideLock);
        gSetAside.push_back(std::move(entry));
    }
    if (LPreferenceStore::SetAsideObserver observer = gSetAsideObserver.load(std::memory_order_acquire))
        observer();
}

// True the first time a thing is told of a file in this process.
bool FirstTold(const std::string& what)
{
    std::lock_guard<std::mutex> hold(gSetAsideLock);
    return gToldLeftInPlace.insert(what).second;
}

SetAsideFile Entry(const std::string& path, const std::string& movedTo, const std::string& notAFile,
                   bool leftInPlace)
{
    SetAsideFile entry;
    entry.path = path;
    entry.movedTo = movedTo;
    entry.notAFile = notAFile;
    entry.leftInPlace = leftInPlace;
    return entry;
}

// Why a regular file at the name is no file of preferences.
enum class Damage { kTooLarge, kNotText };

std::string DamageText(Damage damage)
{
    if (damage == Damage::kNotText)
        return "it holds bytes that are no text";
    return "larger than " + std::to_string(LPreferenceStore::kMaxFileBytes >> 20) + " MiB";
}

// Where a line of the file ends: at "\n", at "\r\n" (a file saved by an
// editor set to DOS line ends) or at a lone "\r". Returns where the next
// line begins, and sets *lineEnd to the end of this one.
const char* LineEnd(const char* line, const char* end, const char** lineEnd)
{
    const char* at = line;
    while (at < end && *at != '\n' && *at != '\r')
        ++at;
    *lineEnd = at;
    const char* next = at + 1;
    if (at < end && *at == '\r' && next < end && *next == '\n')
        ++next;
    return next;
}

// The first '=' of a line that no backslash escapes; null when none.
const char* UnescapedEquals(const char* line, const char* lineEnd)
{
    for (const char* p = line; p < lineEnd; ++p) {
        if (*p == '\\') {
            ++p;
            continue;
        }
        if (*p == '=')
            return p;
    }
    return nullptr;
}

// No control characters (a tab aside).
bool IsPlainText(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p)
        if ((static_cast<unsigned char>(*p) < 0x20 && *p != '\t') || *p == 0x7f)
            return false;
    return true;
}

// A byte-order mark some editors put in front of a UTF-8 file: read as
// part of the first line, it made the header a setting written back at
// every change, and a first setting a key nobody reads.
const char* AfterByteOrderMark(const char* text, const char* end)
{
    if (end - text >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        return text + 3;
    return text;
}

// A line the reader takes as a setting: its key is UTF-8 text, as every key
// the program writes is. One whose key is not (typed in an editor set to
// another encoding) names no setting, and is kept as it is among the lines
// the reader does not understand.
bool IsSettingLine(const char* line, const char* lineEnd, const char* equals)
{
    return line < lineEnd && *line != '#' && equals != nullptr && LUtf8IsValid(line, size_t(equals - line));
}

// Text never holds a zero byte; a file that does is binary junk, or one a
// crash left filled with zeros, and its lines read as settings would be
// written back mangled at the next change. Junk without a zero byte holds
// control characters outside values, or no line at all that reads as text:
// the program writes neither. Bytes that are no UTF-8 in a comment, a key or
// a line without "=" are text in another encoding (a comment edited in a
// Latin-1 editor); they cost no setting that can be read. Values are not
// looked at: one may hold a file name in the bytes the file system gave,
// whatever they are.
bool HoldsNoText(const LStringLongTemplate<char>& text)
{
    if (text.length == 0)
        return false;
    if (std::memchr(text.Text(), 0, size_t(text.length)) != nullptr)
        return true;
    const char* end = text.Text() + text.length;
    bool anyText = false;
    bool anyOther = false;
    for (const char* line = AfterByteOrderMark(text.Text(), end); line < end;) {
        const char* lineEnd = nullptr;
        const char* next = LineEnd(line, end, &lineEnd);
        const char* equals = *line == '#' ? nullptr : UnescapedEquals(line, lineEnd);
        const char* checked = equals ? equals : lineEnd;
        if (!IsPlainText(line, checked))
            return true;
        if (line < lineEnd) {
            const bool readable = *line == '#' || LUtf8IsValid(line, size_t(checked - line));
            anyText = anyText || readable;
            anyOther = anyOther || !readable;
        }
        line = next;
    }
    return anyOther && !anyText;
}

// Called with the file locked. Its bytes stay for the user to look at, and
// the next write starts a fresh file.
void SetDamagedFileAside(const char* path, Damage damage)
{
    char movedTo[4200];
    const bool moved = LMoveDamagedFileAside(path, movedTo, sizeof movedTo);
    const int error = errno;
    const std::string why = DamageText(damage);
    SetAsideFile entry = Entry(path, moved ? movedTo : "", "", false);
    entry.damage = why;
    Tell(entry);
    errno = error;
    if (moved)
        LLogErrorF(
            "Preferences file %s is damaged (%s); it was moved to %s and the default settings are used.",
            path, why.c_str(), movedTo);
    else
        LLogErrorF("Preferences file %s is damaged (%s) and could not be moved aside (%s); the default "
                   "settings are used.",
                   path, why.c_str(), std::strerror(errno));
}

// What stands at the preferences file's name is no regular file. A FIFO,
// a device node or a socket right at the name is set aside like a damaged
// file, so that the settings can be kept again; a folder may hold anything
// of the user's, and the target of a link is the user's choice (a link to
// /dev/null is a way of keeping no settings), so those stay as they are,
// untouched, and the defaults stand in. True when the name is free again.
// Told once per process for what stays, at every move for what is moved.
bool SetNotAFileAside(const std::string& path)
{
    struct stat at;
    if (lstat(path.c_str(), &at) != 0)
        return errno == ENOENT;
    struct stat target;
    if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
        return false; // the caller's look was out of date: nothing to do
    const bool linked = S_ISLNK(at.st_mode);
    if (linked || S_ISDIR(at.st_mode)) {
        std::string what;
        char resolved[PATH_MAX];
        if (!linked)
            what = LFileTypeName(S_IFDIR);
        else if (realpath(path.c_str(), resolved) != nullptr)
            what = "a link to \"" + std::string(resolved) + "\", which is " + LFileTypeName(target.st_mode);
        else
            what = "a link to a file that cannot be reached (" + std::string(std::strerror(errno)) + ")";
        if (FirstTold(path + "\n" + what)) {
            Tell(Entry(path, "", what, true));
            LLogErrorF(
                "Preferences file %s is %s, not a file of preferences; it was left as it is, the default "
                "settings are used and changes to them are not kept.",
                path.c_str(), what.c_str());
        }
        return false;
    }
    const std::string what = LFileTypeName(at.st_mode);
    char movedTo[4200];
    const bool moved = LMoveDamagedFileAside(path.c_str(), movedTo, sizeof movedTo);
    const int error = errno;
    Tell(Entry(path, moved ? movedTo : "", what, false));
    if (moved)
        LLogErrorF(
            "Preferences file %s was %s, not a file of preferences; it was moved to %s and the default "
            "settings are used.",
            path.c_str(), what.c_str(), movedTo);
    else
        LLogErrorF(
            "Preferences file %s is %s, not a file of preferences, and could not be moved aside (%s); the "
            "default settings are used.",
            path.c_str(), what.c_str(), std::strerror(error));
    return moved;
}

// A file at the name that this user may not read: the defaults stand in
// and no change is kept, which the user learns at the start instead of
// finding every setting forgotten. Told once per process.
void TellUnreadable(const std::string& path, int error)
{
    if (!FirstTold(path + "\nunreadable"))
        return;
    SetAsideFile told;
    told.path = path;
    told.leftInPlace = true;
    told.cannotRead = std::strerror(error);
    Tell(told);
    LLogErrorF("Preferences file %s cannot be read (%s); it was left as it is, the default settings are used "
               "and changes to them are not kept.",
               path.c_str(), std::strerror(error));
}

// A name that is a link whose target does not exist: a file is made there at
// the first change when the target's folder is there; when it is not (a
// dotfiles folder not yet restored, say), nothing can be kept.
void TellLinkLeadingNowhere(const std::string& path)
{
    struct stat at;
    if (lstat(path.c_str(), &at) != 0 || !S_ISLNK(at.st_mode))
        return;
    struct stat target;
    if (stat(path.c_str(), &target) == 0)
        return;
    int error = errno;
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0)
        return;
    link[length] = '\0';
    std::string leadsTo = link;
    if (leadsTo[0] != '/')
        leadsTo = path.substr(0, path.rfind('/') + 1) + leadsTo;
    if (error == ENOENT) {
        const std::string folder = leadsTo.substr(0, leadsTo.rfind('/') + 1);
        struct stat holder;
        if (stat(folder.empty() ? "/" : folder.c_str(), &holder) == 0)
            error = S_ISDIR(holder.st_mode) ? 0 : ENOTDIR;
        else if (errno != ENOENT)
            error = errno;
        if (error == 0)
            return; // the first change makes the file there
    }
    const std::string what =
        "a link to \"" + std::string(link) + "\", which leads nowhere (" +
        (error == ENOENT ? std::string("its folder does not exist") : std::strerror(error)) + ")";
    if (!FirstTold(path + "\n" + what))
        return;
    Tell(Entry(path, "", what, true));
    LLogErrorF(
        "Preferences file %s is %s; it was left as it is, the default settings are used and changes to "
        "them are not kept.",
        path.c_str(), what.c_str());
}

// Another process held the file's lock for longer than a change waits (a
// copy of the program stopped while it wrote, or on a disk that went): the
// change goes on without the lock, so that a hung holder cannot keep every
// setting from being kept, but a change that holder makes at the same time
// may be lost. Told once per process and file, to the user too: two copies
// of the program on one home are each other's only guard.
void TellWrittenWithoutLock(const char* path)
{
    if (!FirstTold(std::string(path) + "\nlock"))
        return;
    SetAsideFile told;
    told.path = path;
    told.leftInPlace = true;
    told.writtenWithoutLockAfter = unsigned(kPreferenceLockWaitMs / 1000);
    Tell(told);
    LLogErrorF("Preferences file %s stayed locked by another process for more than %u s; changes are "
               "written without the lock, and a change that process makes at the same time may be lost.",
               path, unsigned(kPreferenceLockWaitMs / 1000));
}

// Told once per process and file, and not when it is told as unreadable.
void TellUnwritable(const std::string& path, int error, bool exists)
{
    {
        std::lock_guard<std::mutex> hold(gSetAsideLock);
        if (gToldLeftInPlace.count(path + "\nunreadable") != 0 ||
            !gToldLeftInPlace.insert(path + "\nunwritable").second)
            return;
    }
    SetAsideFile told;
    told.path = path;
    told.leftInPlace = true;
    told.cannotWrite = std::strerror(error);
    told.exists = exists;
    Tell(told);
    LLogErrorF("Preferences file %s cannot be written (%s); changes to the settings are not kept.",
               path.c_str(), std::strerror(error));
}

// The preferences folder cannot be had (a file, a link to a device or to
// nothing stands at its name, or it cannot be made): no setting is read or
// kept, which is told as for a file that cannot be written.
void TellNoPreferencesFolder(LSettingsUser user, const char* domain)
{
    char folder[4096];
    if (user == kLSettingsAnyUser || domain == nullptr || domain[0] == '\0' || std::strchr(domain, '/') ||
        !LNamePreferencesFolder(folder))
        return;
    struct stat info;
    const int error = stat(folder, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EACCES : ENOTDIR;
    TellUnwritable(std::string(folder) + "/" + domain + ".conf", error, false);
}

enum class ReadOutcome { kRead, kFailed, kTooLarge, kNotText, kNotAFile };

// The whole file when it is within the bound; never reads further than that.
ReadOutcome ReadBounded(const std::string& path, LStringLongTemplate<char>* out)
{
    out->Clear();
    const int fd = LOpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0)
        return errno == EISDIR || errno == ENODEV ? ReadOutcome::kNotAFile : ReadOutcome::kFailed;
    char buffer[65536];
    ReadOutcome outcome = ReadOutcome::kRead;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome = ReadOutcome::kFailed;
            break;
        }
        if (got == 0)
            break;
        if (uint64_t(got) > LPreferenceStore::kMaxFileBytes - out->length) {
            outcome = ReadOutcome::kTooLarge;
            break;
        }
        out->Append(buffer, uint64_t(got));
    }
    close(fd);
    if (outcome == ReadOutcome::kRead && HoldsNoText(*out))
        outcome = ReadOutcome::kNotText;
    if (outcome != ReadOutcome::kRead)
        out->Clear();
    return outcome;
}

bool SystemFolder(std::string* folder)
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs && dirs[0] == '/' ? std::string(dirs, std::strcspn(dirs, ":")) : "/etc/xdg";
    *folder = first;
    return !first.empty();
}

} // namespace

std::vector<LPreferenceStore::SetAsideFile> LPreferenceStore::TakeSetAsideFiles()
{
    std::lock_guard<std::mutex> hold(gSetAsideLock);
    std::vector<SetAsideFile> taken;
    taken.swap(gSetAside);
    return taken;
}

LPreferenceStore& LPreferenceStore::Shared()
{
    static LPreferenceStore* store = new LPreferenceStore; // used until the very end of the process
    return *store;
}

bool LPreferenceStore::PathFor(LSettingsUser user, const char* domain, std::string* path)
{
    if (!domain || !domain[0] || std::strchr(domain, '/'))
        return false;
    std::string folder;
    if (user == kLSettingsAnyUser) {
        if (!SystemFolder(&folder))
            return false;
    } else {
        char current[4096];
        if (!LGetPreferencesFolder(current))
            return false;
        folder = current;
    }
    *path = folder + "/" + domain + ".conf";
    return true;
}

std::string LPreferenceStore::Serialise(const Contents& contents)
{
    std::string text = kHeader;
    for (const auto& [key, value] : contents.values) {
        Escape(&text, key);
        text.push_back('=');
        Escape(&text, value);
        text.push_back('\n');
    }
    for (const std::string& line : contents.otherLines) {
        text += line;
        text.push_back('\n');
    }
    return text;
}

LPreferenceStore::Contents LPreferenceStore::Parse(const char* text, uint64_t length)
{
    Contents contents;
    const char* end = text + length;
    for (const char* line = AfterByteOrderMark(text, end); line < end;) {
        // A line break is never part of a value, whose own line breaks are
        // written escaped. Read as text, a "\r" made the recordings folder
        // "Quorin\r", a folder nobody chose.
        const char* lineEnd = nullptr;
        const char* next = LineEnd(line, end, &lineEnd);
        const char* equals = UnescapedEquals(line, lineEnd);
        if (IsSettingLine(line, lineEnd, equals))
            contents.values[Unescape(line, equals)] = Unescape(equals + 1, lineEnd);
        else if (line < lineEnd && *line != '#')
            contents.otherLines.emplace_back(line, lineEnd);
        line = next;
    }
    return contents;
}

LPreferenceStore::FileMark LPreferenceStore::MarkOf(const std::string& path)
{
    FileMark mark;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return mark;
    mark.exists = true;
    mark.device = uint64_t(info.st_dev);
    mark.inode = uint64_t(info.st_ino);
    mark.size = int64_t(info.st_size);
    mark.mtimeSec = int64_t(info.st_mtim.tv_sec);
    mark.mtimeNsec = info.st_mtim.tv_nsec;
    return mark;
}

LPreferenceStore::Cached& LPreferenceStore::Refresh(const std::string& path)
{
    Cached& cached = files_[path];
    FileMark mark = MarkOf(path);
    if (cached.loaded && mark == cached.mark)
        return cached;
    cached.contents = Contents();
    cached.mark = mark;
    cached.loaded = true;
    if (!mark.exists) {
        TellLinkLeadingNowhere(path);
        return cached;
    }
    LStringLongTemplate<char> text;
    switch (ReadBounded(path, &text)) {
    case ReadOutcome::kRead:
        cached.contents = Parse(text.Text(), text.length);
        break;
    case ReadOutcome::kNotAFile:
        SetNotAFileAside(path);
        cached.mark = MarkOf(path);
        break;
    case ReadOutcome::kFailed:
        // Read again next time rather than trust an empty picture; a file
        // this user may not read is no passing failure, and is told.
        if (errno == EACCES || errno == EPERM)
            TellUnreadable(path, errno);
        cached.loaded = false;
        break;
    case ReadOutcome::kTooLarge:
    case ReadOutcome::kNotText: {
        // Under the file's lock, so that a writer in another process does not
        // lose what it writes meanwhile; it may already have set it aside.
        LLockedFileUpdate update;
        if (update.Begin(path.c_str(), kPreferenceLockWaitMs)) {
            if (!update.Read(&text, kMaxFileBytes))
                if (errno == EFBIG)
                    SetDamagedFileAside(update.Path(), Damage::kTooLarge);
                else
                    cached.loaded = false;
            else if (HoldsNoText(text))
                SetDamagedFileAside(update.Path(), Damage::kNotText);
            else
                cached.contents = Parse(text.Text(), text.length);
            update.End();
        }
        cached.mark = MarkOf(path);
        break;
    }
    }
    // Changes gathered and not yet written stand over what the file holds.
    if (const auto pending = pending_.find(path); pending != pending_.end())
        for (const Change& change : pending->second.changes)
            ApplyChange(&cached.contents, change);
    return cached;
}

std::optional<std::string> LPreferenceStore::Get(LSettingsUser user, const char* domain, const char* key)
{
    std::string path;
    if (!PathFor(user, domain, &path))
        return std::nullopt;
    std::lock_guard<std::mutex> guard(lock_);
    Cached& cached = Refresh(path);
    auto found = cached.contents.values.find(key ? key : "");
    if (found == cached.contents.values.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> LPreferenceStore::Keys(LSettingsUser user, const char* domain)
{
    std::vector<std::string> keys;
    std::string path;
    if (!PathFor(user, domain, &path))
        return keys;
    std::lock_guard<std::mutex> guard(lock_);
    Cached& cached = Refresh(path);
    keys.reserve(cached.contents.values.size());
    for (const auto& entry : cached.contents.values)
        keys.push_back(entry.first);
    return keys;
}

void LPreferenceStore::NoteWhetherChangesAreKept(LSettingsUser user, const char* domain)
{
    std::string path;
    if (!PathFor(user, domain, &path)) {
        TellNoPreferencesFolder(user, domain);
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    Refresh(path); // what stands at the name, told as it is read
    int error = 0;
    bool exists = false;
    std::string target = path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return; // told as no file of preferences
        exists = true;
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
        // Opened as a change opens it, and closed untouched.
        const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            error = errno;
        else
            close(fd);
    } else {
        struct stat at;
        if (lstat(path.c_str(), &at) == 0)
            return; // a link, told as it is read
    }
    if (error == 0) {
        // A change is made beside the file and renamed over it.
        char temporary[PATH_MAX];
        const int fd = LCreateFileBeside(target.c_str(), temporary, sizeof temporary, 0600);
        if (fd < 0) {
            error = errno;
        } else {
            unlink(temporary);
            close(fd);
        }
    }
    if (error != 0)
        TellUnwritable(path, error, exists);
}

void LPreferenceStore::SetSetAsideObserver(SetAsideObserver observer)
{
    gSetAsideObserver.store(observer, std::memory_order_release);
}

void LPreferenceStore::SetWriteObserver(WriteObserver observer)
{
    gWriteObserver.store(observer, std::memory_order_release);
}

bool LPreferenceStore::Set(LSettingsUser user, const char* domain, const Changes& changes)
{
    std::string path;
    if (!PathFor(user, domain, &path))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    Cached& cached = Refresh(path);
    const bool large = cached.loaded && cached.mark.exists && uint64_t(cached.mark.size) >= kGatherFromBytes;
    if (!large && pending_.count(path) == 0)
        return WriteThrough(path, user, domain, changes);
    Gather(path, user, domain, changes, &cached);
    const auto last = lastWriteFailed_.find(path);
    return last == lastWriteFailed_.end() || !last->second;
}

void LPreferenceStore::WritePending()
{
    std::lock_guard<std::mutex> guard(lock_);
    while (!pending_.empty())
        WriteGathered(pending_.begin()->first);
}

void LPreferenceStore::Gather(const std::string& path, LSettingsUser user, const char* domain,
                              const Changes& changes, Cached* cached)
{
    const auto now = std::chrono::steady_clock::now();
    auto [at, added] = pending_.try_emplace(path);
    Pending& pending = at->second;
    if (added) {
        pending.user = user;
        pending.domain = domain;
        pending.first = now;
    }
    pending.last = now;
    for (const auto& [key, value] : changes) {
        pending.changes.emplace_back(key, value ? std::optional<std::string>(value) : std::nullopt);
        ApplyChange(&cached->contents, pending.changes.back());
    }
    if (added)
        WriteAfterThisEvent(path);
    StartWriter();
    wake_.notify_all();
}

void LPreferenceStore::WriteAfterThisEvent(const std::string& path)
{
    // A change made on the main thread is the user's doing, or follows it:
    // it is written once the event that made it has been handled, with
    // whatever else that event changed, so that a crash a moment later
    // loses none of it. The changes of a start, made before the main loop
    // runs, still go in one write.
    LMainThreadDispatcher* dispatcher = LGetMainThreadDispatcher();
    if (dispatcher == nullptr || !dispatcher->IsMainThread())
        return;
    dispatcher->Post([this, path] {
        std::lock_guard<std::mutex> guard(lock_);
        WriteGathered(path);
    });
}

void LPreferenceStore::ApplyChange(Contents* contents, const Change& change)
{
    if (change.second)
        contents->values[change.first] = *change.second;
    else
        contents->values.erase(change.first);
}

void LPreferenceStore::StartWriter()
{
    // One writer for the process; a child forked from a process that had
    // one has none of its own, and starts it here.
    if (writerProcess_ == getpid())
        return;
    writerProcess_ = getpid();
    std::thread([this] { RunWriter(); }).detach();
    // Changes still gathered when the process ends are written then.
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        std::atexit([] { Shared().WritePending(); });
        // A child forked while the writer waits or writes would inherit a
        // lock and a condition held or waited on by a thread it does not
        // have, and its first change would wait on them for good: a fork
        // waits until the store is free, and the child takes both anew.
        pthread_atfork([] { Shared().lock_.lock(); }, [] { Shared().lock_.unlock(); },
                       [] {
                           LPreferenceStore& store = Shared();
                           new (&store.wake_) std::condition_variable;
                           store.lock_.unlock();
                       });
    });
}

void LPreferenceStore::RunWriter()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (pending_.empty()) {
            wake_.wait(guard);
            continue;
        }
        // A burst is written once it has been quiet for a moment, or has
        // gone on for a second: the file on disk never lags far behind.
        auto next = pending_.begin();
        auto due = next->second.Due();
        for (auto at = pending_.begin(); at != pending_.end(); ++at) {
            if (at->second.Due() < due) {
                next = at;
                due = at->second.Due();
            }
        }
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(guard, due);
            continue;
        }
        WriteGathered(next->first);
    }
}

std::chrono::steady_clock::time_point LPreferenceStore::Pending::Due() const
{
    return std::min(last + std::chrono::milliseconds(kGatherQuietMs),
                    first + std::chrono::milliseconds(kGatherLongestMs));
}

// By value: the name may be the key of the entry this erases.
void LPreferenceStore::WriteGathered(std::string path)
{
    auto found = pending_.find(path);
    if (found == pending_.end())
        return;
    const Pending pending = std::move(found->second);
    pending_.erase(found);
    Changes changes;
    changes.reserve(pending.changes.size());
    for (const Change& change : pending.changes)
        changes.emplace_back(change.first, change.second ? change.second->c_str() : nullptr);
    // What this process knows of the file holds them already: written
    // whether or not they change what it holds.
    WriteThrough(path, pending.user, pending.domain.c_str(), changes, true);
}

// Under the file's lock: its settings as they stand, read again only when
// another process changed the file since this one last read or wrote it.
// False when it could not be read.
bool LPreferenceStore::ReadForChange(LLockedFileUpdate& update, const std::string& path, Contents* contents,
                                     bool* empty)
{
    Cached& cached = files_[path];
    if (cached.loaded && cached.mark.exists && MarkOf(path) == cached.mark) {
        *contents = cached.contents;
        *empty = cached.mark.size == 0;
        return true;
    }
    // Read at the next look-up too: what this process knew of it is out of
    // date.
    cached.loaded = false;
    LStringLongTemplate<char> text;
    const bool read = update.Read(&text, kMaxFileBytes);
    if (!read && errno != EFBIG) {
        LLogErrorF("Preferences file %s could not be read (%s); it was left unchanged.", path.c_str(),
                   std::strerror(errno));
        return false;
    }
    if (!read || HoldsNoText(text)) {
        SetDamagedFileAside(update.Path(), read ? Damage::kNotText : Damage::kTooLarge);
        text.Clear();
    }
    *contents = Parse(text.Text(), text.length);
    *empty = text.length == 0;
    return true;
}

bool LPreferenceStore::WriteThrough(const std::string& path, LSettingsUser user, const char* domain,
                                    const Changes& changes, bool gathered)
{
    // The whole read-modify-write runs under the file's lock, so that two
    // processes setting different keys at once both keep their values.
    LLockedFileUpdate update;
    bool begun = update.Begin(path.c_str(), kPreferenceLockWaitMs);
    if (!begun && (errno == EISDIR || errno == ENODEV) && SetNotAFileAside(path))
        begun = update.Begin(path.c_str(), kPreferenceLockWaitMs);
    if (!begun)
        return NoteWrite(path, false);
    if (!update.locked)
        TellWrittenWithoutLock(update.Path());
    Contents contents;
    bool empty = false;
    if (!ReadForChange(update, path, &contents, &empty))
        return NoteWrite(path, false);
    bool changed = false;
    for (const auto& [key, value] : changes) {
        auto found = contents.values.find(key);
        if (value) {
            if (found == contents.values.end() || found->second != value) {
                contents.values[key] = value;
                changed = true;
            }
        } else if (found != contents.values.end()) {
            contents.values.erase(found);
            changed = true;
        }
    }
    bool ok = true;
    Cached& cached = files_[path];
    if (changed || empty || gathered) {
        const std::string serialised = Serialise(contents);
        ok = update.Replace(serialised.data(), serialised.size());
        if (!ok)
            LLogErrorF("Preferences file %s could not be written (%s).", path.c_str(), std::strerror(errno));
        // What was written is what the next look-up finds, unless another
        // process has replaced it already (then it is read again).
        cached.mark = MarkOf(path);
        cached.loaded = ok && cached.mark.exists && uint64_t(cached.mark.size) == serialised.size();
        if (cached.loaded)
            cached.contents = std::move(contents);
    }
    update.End();
    if (ok)
        if (WriteObserver observer = gWriteObserver.load(std::memory_order_acquire))
            for (const auto& [key, value] : changes)
                observer(user, domain, key.c_str(), value);
    return NoteWrite(path, ok);
}

bool LPreferenceStore::NoteWrite(const std::string& path, bool ok)
{
    lastWriteFailed_[path] = !ok;
    return ok;
}

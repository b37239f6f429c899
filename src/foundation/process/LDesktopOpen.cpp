#include "foundation/process/LDesktopOpen.h"

#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/process/LChildProcess.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

constexpr size_t kUrlBufferSize = 2085;

bool IsUrl(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (size_t i = 0; i < scheme; ++i) {
        const unsigned char ch = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.')
            return false;
    }
    if (url.size() == scheme + 3)
        return false;
    for (const char c : url) {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (ch <= 0x20 || ch == 0x7F || std::strchr("\"<>\\^`{|}", ch))
            return false;
    }
    return true;
}

thread_local std::string tFailure;
LDesktopOpenWaitFunction gWait = nullptr;
std::atomic<LDesktopOpenLateFailureFunction> gLateFailure{nullptr};

bool Fail(const char* why)
{
    tFailure = why;
    return false;
}

// How long xdg-open is given to say that it found nothing to open with. On
// a desktop it hands the address over and ends at once; in its generic mode
// it may run the browser itself and stay until that ends, and is then left
// to run on its own.
constexpr uint32_t kXdgOpenAnswerMs = 3000;

// Why xdg-open ended without opening anything, by its documented exit codes.
std::string XdgOpenFailure(int code)
{
    switch (code) {
    case 3:
        return "no program on this desktop opens it (xdg-open found no web browser or file manager to "
               "use)";
    case 4:
        return "the program this desktop opens it with failed";
    case 2:
        return "xdg-open could not find it";
    default:
        return "xdg-open failed (exit status " + std::to_string(code) + ")";
    }
}

// Waits on its own thread for an xdg-open that outlived its answer time,
// and tells a failure it ends with: the user asked for something and must
// not be left with nothing happening.
void WatchLateAnswer(std::unique_ptr<LChildProcess> child, bool folder, const char* asked)
{
    LDesktopOpenLateFailure failure;
    failure.folder = folder;
    failure.opened = asked;
    auto watch = [child = std::move(child), failure = std::move(failure)]() mutable {
        // Killed by a signal (the session ending, say) is no failure to tell.
        const int status = child->WaitToEnd();
        if (status <= 0)
            return;
        failure.why = XdgOpenFailure(status);
        LLogWarningF("xdg-open %s failed after its answer time: %s", failure.opened.c_str(),
                     failure.why.c_str());
        if (LDesktopOpenLateFailureFunction tell = gLateFailure.load(std::memory_order_acquire))
            tell(failure);
    };
    try {
        std::thread(std::move(watch)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the child goes to the background reaper untold.
    }
}

// Starts xdg-open on one argument; one that ends at once with a failure
// (no browser set up: "no method available") opens nothing and says why,
// otherwise it is left to finish on its own, and a failure it ends with
// later is told then, naming what the caller asked to open.
bool RunXdgOpen(const char* argument, bool folder, const char* asked)
{
    // Without it nothing on this desktop opens a folder or a page for us:
    // the user is told so rather than left with a button that does nothing.
    char path[kLPathSize];
    if (!LFindProgramInPath("xdg-open", path))
        return Fail("this desktop has no xdg-open, the program that opens folders and web pages (the "
                    "xdg-utils package installs it)");
    const char* argv[] = {"xdg-open", argument, nullptr};
    auto child = std::make_unique<LChildProcess>();
    if (!child->Start(argv, LChildStream::Null, LChildStream::Null))
        return Fail("xdg-open could not be started");
    const bool ended =
        gWait != nullptr && child->ProcessFd() >= 0
            ? gWait(child->ProcessFd(), kXdgOpenAnswerMs) && child->Wait(nullptr, 0) == LChildEnded
            : child->Wait(nullptr, kXdgOpenAnswerMs) == LChildEnded;
    if (ended && child->ExitStatus() != 0)
        return Fail(XdgOpenFailure(child->ExitStatus()).c_str());
    if (!ended)
        WatchLateAnswer(std::move(child), folder, asked);
    tFailure.clear();
    return true;
}

LFileManagerShowItemFunction gShowItem = nullptr;

// The path made absolute with every link resolved; empty when it does not exist.
std::string RealPath(const char* path)
{
    char absolute[PATH_MAX];
    return realpath(path, absolute) ? std::string(absolute) : std::string();
}

// The first entry by name that a file manager shows as a file: no folder, no
// symbolic link, no hidden name.
std::string FirstFileIn(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return "";
    std::string first;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string name = entry->d_name;
        if (!first.empty() && name >= first)
            continue;
        struct stat info;
        if (lstat((folder + "/" + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
            !S_ISLNK(info.st_mode))
            first = name;
    }
    closedir(dir);
    return first.empty() ? "" : (folder == "/" ? "" : folder) + "/" + first;
}

} // namespace

void LSetFileManagerShowItem(LFileManagerShowItemFunction showItem)
{
    gShowItem = showItem;
}

void LSetDesktopOpenWait(LDesktopOpenWaitFunction wait)
{
    gWait = wait;
}

void LSetDesktopOpenLateFailure(LDesktopOpenLateFailureFunction tell)
{
    gLateFailure.store(tell, std::memory_order_release);
}

std::string LFileUriFromPath(const char* path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char* p = path ? path : ""; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (std::isalnum(ch) || std::strchr("/-._~", ch)) {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += kHex[ch >> 4];
            uri += kHex[ch & 15];
        }
    }
    return uri;
}

std::string LRevealTarget(const char* path)
{
    if (!path || !path[0])
        return "";
    const std::string absolute = RealPath(path);
    struct stat info;
    if (absolute.empty() || stat(absolute.c_str(), &info) != 0)
        return "";
    if (S_ISDIR(info.st_mode)) {
        const std::string file = FirstFileIn(absolute);
        if (!file.empty())
            return file;
    }
    return absolute;
}

std::string LDesktopOpenFailure()
{
    return tFailure;
}

bool LOpenURL(const char* text)
{
    if (!text || !text[0])
        return Fail("no address was given");
    std::string url = std::strstr(text, "://") ? std::string(text) : "http://" + std::string(text);
    if (url.size() >= kUrlBufferSize || !IsUrl(url))
        return Fail("the address is not a valid web address");
    return RunXdgOpen(url.c_str(), false, url.c_str());
}

bool LRevealFolderInFinder(const char* folder)
{
    if (!folder || !folder[0])
        return Fail("no folder was given");
    if (gShowItem) {
        const std::string target = LRevealTarget(folder);
        if (!target.empty() && gShowItem(LFileUriFromPath(target.c_str()).c_str())) {
            tFailure.clear();
            return true;
        }
    }
    // An absolute path, so that no folder name can pass for an option of xdg-open.
    char absolute[PATH_MAX];
    struct stat info;
    if (realpath(folder, absolute) && stat(absolute, &info) == 0 && S_ISDIR(info.st_mode))
        return RunXdgOpen(absolute, true, folder);
    char parent[kLPathSize];
    if (LPathGetFolder(parent, folder) <= 0 || !realpath(parent, absolute) || stat(absolute, &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return Fail("the folder does not exist");
    return RunXdgOpen(absolute, true, folder);
}

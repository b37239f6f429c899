#include "app/program/wizard/MainWindowTrackReceiver.h"

#include "app/program/MainDialog.h"
#include "app/program/RecordingFiles.h"
#include "app/queue/ProcessQueueWorker.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LFolderScan.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether `candidate` is "<title> NN<extension>": a numbered name the
// output-name rules give a copy whose own name is taken.
bool IsNumberedName(const std::string& candidate, const std::string& title, const std::string& extension)
{
    if (candidate.size() <= title.size() + 1 + extension.size() ||
        candidate.compare(0, title.size(), title) != 0 || candidate[title.size()] != ' ' ||
        candidate.compare(candidate.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::size_t digits = candidate.size() - title.size() - 1 - extension.size();
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(title.size() + 1),
                       candidate.begin() + static_cast<std::ptrdiff_t>(title.size() + 1 + digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The copy a hand-over cut short (killed after its copy, before the wizard's
// file went) left in the output folder: a file there with the bytes of
// `source` under the name it was to have (that of `named`), a numbered form
// of it, or a name that begins with `prefix`. Listing that copy, instead of
// copying once more, keeps the track from showing twice.
std::string EarlierCopy(const std::string& folder, const char* source, const std::string& named,
                        const char* prefix)
{
    struct stat own;
    if (folder.empty() || stat(source, &own) != 0 || !S_ISREG(own.st_mode))
        return "";
    char name[kLPathSize] = {};
    char title[kLPathSize] = {};
    char extension[kLPathSize] = {};
    if (!LPathGetFileName(name, named.c_str()) || !LPathGetTitle(title, named.c_str()))
        return "";
    LPathGetExtension(extension, named.c_str());
    LFolderScan scan;
    for (bool more = scan.Start(folder.c_str()); more; more = scan.Next()) {
        const std::string candidate = scan.Name();
        const bool fits =
            candidate == name || IsNumberedName(candidate, title, extension) ||
            (prefix != nullptr && candidate.rfind(prefix, 0) == 0 &&
             candidate.size() >= std::strlen(extension) &&
             candidate.compare(candidate.size() - std::strlen(extension), std::string::npos, extension) == 0);
        if (!fits)
            continue;
        const std::string path = folder + "/" + candidate;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == own.st_size &&
            !LIsSameFile(source, path.c_str()) && LFilesHaveSameBytes(source, path.c_str()))
            return path;
    }
    return "";
}

} // namespace

std::string MoveIntoOutputFolder(MainDialog& window, const char* path, const char* name,
                                 const char* earlierPrefix)
{
    const std::string folder = window.OutputFolder();
    window.NoteTakeRefusal("");
    // The name the file is to have: its own, or `name` beside it.
    std::string named = path;
    if (name != nullptr) {
        const std::size_t slash = named.rfind('/');
        named = (slash == std::string::npos ? std::string() : named.substr(0, slash + 1)) + name;
    }
    const auto listed = [](const char* candidate, void* data) {
        return !static_cast<MainDialog*>(data)->IsNameNotInList(candidate);
    };
    // A name taken between the look and the rename: the next free one.
    for (int attempt = 0; attempt < 100 && !folder.empty(); ++attempt) {
        const std::string free =
            FreeNameInFolder(named.c_str(), folder.c_str(), listed, &window, window.Worker().Queue());
        if (free.empty())
            break;
        const std::string target = folder + "/" + free;
        if (!RenameWithoutReplacing(path, target.c_str())) {
            if (errno == EEXIST)
                continue;
            // Another file system (or no rename here): the copy below.
            break;
        }
        if (window.AddFileToList(target.c_str(), false, true)) {
            LLogInfoF("File %s moved into the data folder as %s", path, target.c_str());
            return target;
        }
        // The list does not take it: the file goes back to the wizard.
        window.NoteTakeRefusal(MainDialog::kNotListedText);
        if (!RenameWithoutReplacing(target.c_str(), path))
            LLogErrorF("The file %s could not be listed nor moved back to %s (%s); it stays as %s", path,
                       path, std::strerror(errno), target.c_str());
        return "";
    }
    // Copied, straight from the wizard's file: it keeps its own name in the
    // working folder until the copy is listed, so a hand-over cut short
    // leaves it where the next run looks for it.
    std::string landed;
    if (const std::string earlier = EarlierCopy(folder, path, named, earlierPrefix); !earlier.empty()) {
        LLogInfoF("File %s was copied into the data folder as %s before; that copy is listed", path,
                  earlier.c_str());
        landed = window.TakeFileIntoOutputFolder(earlier.c_str());
    } else {
        landed = window.TakeFileIntoOutputFolder(path, name != nullptr ? named.c_str() : nullptr);
    }
    if (name != nullptr && !landed.empty() && landed != path)
        unlink(path);
    return landed;
}

bool MainWindowTrackReceiver::TakeFile(const char* path)
{
    if (window_ == nullptr || path == nullptr)
        return false;
    const std::string landed = MoveIntoOutputFolder(*window_, path);
    // Only a regular file in the output folder counts, never the wizard's own.
    struct stat info;
    return !landed.empty() && landed != path && stat(landed.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string MainWindowTrackReceiver::LastRefusal() const
{
    return window_ != nullptr ? window_->TakeRefusal() : std::string();
}

#include "app/program/wizard/MainWindowTrackReceiver.h"

#include "app/program/MainDialog.h"
#include "app/program/RecordingFiles.h"
#include "app/queue/ProcessQueueWorker.h"
#include "foundation/log/LLog.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

std::string MoveIntoOutputFolder(MainDialog& window, const char* path, const char* name)
{
    const std::string folder = window.OutputFolder();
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
        if (!RenameWithoutReplacing(target.c_str(), path))
            LLogErrorF("The file %s could not be listed nor moved back to %s (%s); it stays as %s", path,
                       path, std::strerror(errno), target.c_str());
        return "";
    }
    if (name == nullptr)
        return window.TakeFileIntoOutputFolder(path);
    // Copied: under its new name, after which the wizard's file goes; a
    // copy that fails leaves it under its own name.
    if (!RenameWithoutReplacing(path, named.c_str()))
        return "";
    const std::string landed = window.TakeFileIntoOutputFolder(named.c_str());
    if (!landed.empty() && landed != named)
        unlink(named.c_str());
    else if (!RenameWithoutReplacing(named.c_str(), path))
        LLogErrorF("The file %s could not be named back to %s (%s)", named.c_str(), path,
                   std::strerror(errno));
    return landed != named ? landed : std::string();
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

#include "gui/framework/LPromisedFiles.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/process/LDesktopOpen.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LFilePanels.h"
#include "gui/framework/LMessageBox.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Rename, or across file systems a copy and removal of the source. The
// source stays when anything fails.
bool MoveFile(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        if (!in || !out)
            return false;
        out << in.rdbuf();
        out.flush();
        if (!out) {
            out.close();
            unlink(to.c_str());
            return false;
        }
    }
    return unlink(from.c_str()) == 0;
}

// Removes the private folder only when nothing is left in it.
void RemoveIfEmpty(const std::string& folder)
{
    rmdir(folder.c_str());
}

// Removes what the source wrote into the private folder, and the folder:
// entries a writer still holds are not listed yet, so the folder is emptied
// whole, except for files an earlier fetch of the same drag delivered (the
// program may already use them).
void RemovePrivateFolder(const std::string& folder, const std::vector<std::string>& keep)
{
    if (DIR* dir = opendir(folder.c_str())) {
        std::vector<std::string> doomed;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            if (std::find(keep.begin(), keep.end(), path) == keep.end())
                doomed.push_back(path);
        }
        closedir(dir);
        for (const std::string& path : doomed) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    RemoveIfEmpty(folder);
}

void Say(LProcessContext* context, const std::string& text, int level)
{
    if (context)
        context->MessageLevel(text.c_str(), level);
}

// One look at the folder: what came, what grew, and whether a writer still
// holds an entry. True when anything changed or is still being written.
bool ScanRound(LProcessContext* context, LPromisedFilesWait* wait)
{
    bool changed = false;
    DIR* dir = opendir(wait->folder.c_str());
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = wait->folder + "/" + name;
        // A file its writer still holds exclusively is not ready; the round
        // is not a quiet one while it is held, or a slow file would be lost.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
            close(fd);
            changed = true;
            continue;
        }
        struct stat info;
        const bool sized = fstat(fd, &info) == 0;
        flock(fd, LOCK_UN);
        close(fd);
        if (!sized)
            continue;
        bool known = false;
        for (LPromisedFile& file : wait->files) {
            if (file.path != path)
                continue;
            known = true;
            if (info.st_size > file.size) {
                file.size = info.st_size;
                changed = true;
            }
        }
        if (!known) {
            wait->files.push_back({path, info.st_size});
            Say(context, name, 1);
            changed = true;
        }
    }
    closedir(dir);
    return changed;
}

// Moves the files into the destination under unique names; false when any
// move failed (that file keeps its place and path).
bool MoveToDestination(LProcessContext* context, LPromisedFilesWait* wait)
{
    Say(context, "Moving files...", 0);
    bool failed = false;
    for (LPromisedFile& file : wait->files) {
        const size_t slash = file.path.rfind('/');
        const std::string name = file.path.substr(slash + 1);
        Say(context, name, 1);
        const std::string wanted = wait->destination + "/" + name;
        const std::string target = LUniqueNameInFolder(wait->destination, name);
        if (target.empty()) {
            wait->failures.push_back("Failed to move \"" + file.path + "\" to \"" + wanted + "\"");
            Say(context, wait->failures.back(), 1);
            failed = true;
            continue;
        }
        if (target != wanted) {
            const std::string renamed = target.substr(target.rfind('/') + 1);
            Say(context,
                "\"" + name + "\" already exists in the target folder. It will be renamed to \"" + renamed +
                    "\"",
                1);
        }
        if (!MoveFile(file.path, target)) {
            wait->failures.push_back("Failed to move \"" + file.path + "\" to \"" + target + "\"");
            Say(context, wait->failures.back(), 1);
            failed = true;
            continue;
        }
        file.path = target;
    }
    RemoveIfEmpty(wait->folder);
    return !failed;
}

} // namespace

std::string LUniqueNameInFolder(const std::string& folder, const std::string& name, unsigned bound)
{
    std::string path = folder + "/" + name;
    if (!Exists(path))
        return path;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (unsigned i = 0; i < bound; ++i) {
        char unique[kLPathSize];
        std::snprintf(unique, sizeof unique, "%s_%u", stem.c_str(), i);
        path = folder + "/" + unique + extension;
        if (!Exists(path))
            return path;
    }
    return {};
}

int LWaitForPromisedFiles(LProcessContext* context, LPromisedFilesWait* wait)
{
    Say(context, "Waiting for files to be copied...", 0);
    if (context && context->IsStopRequested()) {
        RemovePrivateFolder(wait->folder, wait->keep);
        return 1;
    }
    for (;;) {
        // The answer first: a source that says it is done has written
        // everything this round can see.
        const LPromisedDrag::Answer answer = wait->drag ? wait->drag->Poll() : LPromisedDrag::Answer::kDone;
        if (answer == LPromisedDrag::Answer::kFailed || answer == LPromisedDrag::Answer::kFailedReported) {
            RemovePrivateFolder(wait->folder, wait->keep);
            return 3;
        }
        const bool changed = ScanRound(context, wait);
        if (answer == LPromisedDrag::Answer::kDone && !changed && wait->files.size() >= wait->expected)
            break;
        if (wait->files.size() >= 2 && wait->expected > 0 && context)
            context->Progress(std::min(1.0, static_cast<double>(wait->files.size() - 1) /
                                                static_cast<double>(wait->expected)));
        if (context ? context->WaitForStop(wait->roundMs) : (usleep(wait->roundMs * 1000), false)) {
            RemovePrivateFolder(wait->folder, wait->keep);
            return 1;
        }
    }
    // The drop's order: by path, without regard to case.
    std::sort(wait->files.begin(), wait->files.end(), [](const LPromisedFile& a, const LPromisedFile& b) {
        return strcasecmp(a.path.c_str(), b.path.c_str()) < 0;
    });
    if (wait->destination.empty())
        return 0;
    return MoveToDestination(context, wait) ? 0 : 2;
}

int LWaitForPromisedFiles(LProcessContext* context, const std::string& folder, const std::string& destination,
                          uint64_t expected, std::vector<LPromisedFile>* files, uint32_t roundMs)
{
    LPromisedFilesWait wait;
    wait.folder = folder;
    wait.destination = destination;
    wait.expected = expected;
    wait.roundMs = roundMs;
    wait.files = std::move(*files);
    const int result = LWaitForPromisedFiles(context, &wait);
    *files = std::move(wait.files);
    return result;
}

LPromisedFilesTask::LPromisedFilesTask(std::string folder, std::string destination, uint64_t expected)
    : LProgressDialog("Getting Files From Source Application")
{
    wait.folder = std::move(folder);
    wait.destination = std::move(destination);
    wait.expected = expected;
}

int64_t LPromisedFilesTask::Process()
{
    return LWaitForPromisedFiles(this, &wait);
}

// ---- The fetch ----

namespace {

constexpr char kQuestionTitle[] = "Source Application Destination Folder";
constexpr char kQuestionText[] = "The source application will copy the files to this "
                                 "folder:\r\n\"%s\"\r\n\r\nClick \"Copy\" to proceed. You "
                                 "may optionally choose to move them to a different folder. Click \"Move to "
                                 "folder\" to select the location "
                                 "for this.";
constexpr char kWaitTitle[] = "Getting Files From Source Application";

// What is known of the drag being tracked.
struct PromisedDragState
{
    bool tracking = false;
    uint64_t key = 0;
    std::string folder;                 // the private folder of the drag
    std::vector<std::string> delivered; // the files of its last fetch
    bool declined = false;              // the user cancelled this drag
    bool delivering = false;            // the last fetch delivered files
};

PromisedDragState& State()
{
    static PromisedDragState state;
    return state;
}

// A fresh folder only this user can enter, in the caches folder.
std::string MakePrivateFolder()
{
    char caches[kLPathSize];
    char folder[kLPathSize];
    if (!LGetCachesFolder(caches) ||
        std::snprintf(folder, sizeof folder, "%s/0XXXXXX", caches) >= static_cast<int>(sizeof folder))
        return {};
    if (mkdtemp(folder) == nullptr)
        return {};
    chmod(folder, 0700);
    return folder;
}

// The user's choice of where the files go: 1 leave them in the private
// folder, 3 move them (destination set), 2 cancel.
int AskForDestination(LViewHandle view, const std::string& folder, std::string* destination)
{
    for (;;) {
        std::vector<char> text(sizeof kQuestionText + folder.size());
        std::snprintf(text.data(), text.size(), kQuestionText, folder.c_str());
        LMessageBox box(view, text.data(), kQuestionTitle);
        box.SetButton(1, "Copy");
        box.SetButton(2, "Cancel");
        box.SetButton(3, "Move to folder...");
        const int answer = box.Show();
        if (answer != 3)
            return answer;
        char chosen[kLPathSize] = {};
        LSettingsGetStringForUser(kLSettingsCurrentUser, "Settings",
                                  "PasteboardPromisedFilesDestinationFolder", folder.c_str(), chosen);
        if (LChooseFolder(view, chosen, "Select Destination Folder", nullptr) == 1) {
            LSettingsSetStringForUser(kLSettingsCurrentUser, "Settings",
                                      "PasteboardPromisedFilesDestinationFolder", chosen);
            *destination = chosen;
            return 3;
        }
    }
}

void TellResult(LViewHandle view, const LPromisedFilesTask& task)
{
    if (!task.wait.failures.empty()) {
        // Some files stayed where the source wrote them: saying that the
        // copy went well would hide where they are.
        std::string text;
        for (const std::string& failure : task.wait.failures)
            text += (text.empty() ? "" : "\r\n") + failure;
        LMessageBox box(view, text.c_str(), kWaitTitle);
        box.style = LMessageBoxWarningStyle;
        box.Show();
        return;
    }
    LMessageBox box(view,
                    "Copying of files finished successfully. Would you like to see them in the file manager?",
                    "Successful Copy From Source Application");
    box.SetButton(1, "Show in File Manager");
    box.SetButton(2, "Cancel");
    if (box.Show() == 1)
        LRevealFolderInFinder(task.wait.destination.empty() ? task.wait.folder.c_str()
                                                            : task.wait.destination.c_str());
}

bool AllExist(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (!Exists(path))
            return false;
    return !paths.empty();
}

} // namespace

int LFetchPromisedFiles(const LDragInfo* info, bool dragMode, std::vector<std::string>* out)
{
    std::unique_ptr<LPromisedDrag> drag = info ? LPromisedDragOf(*info) : nullptr;
    return LFetchPromisedFiles(drag.get(), info ? info->view : nullptr, dragMode, out);
}

int LFetchPromisedFiles(LPromisedDrag* drag, LViewHandle view, bool dragMode, std::vector<std::string>* out)
{
    PromisedDragState& state = State();
    if (!state.tracking) {
        state.folder.clear();
        state.delivered.clear();
        state.declined = false;
        state.delivering = false;
    }
    if (out)
        out->clear();
    if (!drag)
        return 2;
    if (drag->PromisedCount() == 0) {
        state.tracking = false;
        return 2;
    }
    // The source writes only once a drop names the place: there is no
    // promise to keep outside a drag here.
    if (!dragMode)
        return 2;
    const bool known = state.tracking && state.key == drag->DragKey();
    if (known && state.declined)
        return 2;
    if (!known) {
        const std::string folder = MakePrivateFolder();
        if (folder.empty())
            return 2;
        state.tracking = true;
        state.key = drag->DragKey();
        state.folder = folder;
        state.delivered.clear();
        state.declined = false;
    } else if (AllExist(state.delivered)) {
        if (out)
            *out = state.delivered;
        return 0;
    }
    state.delivering = false;
    // A known drag whose files went missing is asked for them again, into
    // its own folder.
    if (!Exists(state.folder) && mkdir(state.folder.c_str(), 0700) != 0)
        return 2;

    std::string destination;
    if (AskForDestination(view, state.folder, &destination) == 2) {
        state.declined = true;
        RemovePrivateFolder(state.folder, state.delivered);
        return 1;
    }
    if (!drag->RequestFiles(state.folder)) {
        RemoveIfEmpty(state.folder);
        return 2;
    }
    LPromisedFilesTask task(state.folder, destination, drag->PromisedCount());
    task.wait.drag = drag;
    task.wait.keep = state.delivered;
    const uint32_t result = task.Run(view);
    if (result == 1) {
        state.declined = true;
        return 1;
    }
    if (result == 3 || task.wait.files.empty()) {
        if (drag->Poll() != LPromisedDrag::Answer::kFailedReported) {
            LMessageBox box(view, "The source application could not write the files.", kWaitTitle);
            box.style = LMessageBoxWarningStyle;
            box.Show();
        }
        return 2;
    }
    state.delivered.clear();
    for (const LPromisedFile& file : task.wait.files)
        state.delivered.push_back(file.path);
    state.delivering = true;
    if (out)
        *out = state.delivered;
    TellResult(view, task);
    return 0;
}

bool LPromisedFilesDelivered(uint64_t dragKey)
{
    const PromisedDragState& state = State();
    return state.tracking && state.key == dragKey && !state.declined && state.delivering;
}

void LForgetPromisedDrag()
{
    State().tracking = false;
}

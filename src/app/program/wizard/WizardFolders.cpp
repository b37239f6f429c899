#include "app/program/wizard/WizardFolders.h"

#include "app/program/wizard/WizardTracks.h"
#include "app/queue/ProcessQueueFile.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names of the entries of a folder that are not folders themselves. An
// entry whose status cannot be read counts as a file. Hidden names (a new
// take, the working file of a job) are never tracks: they come only when
// asked for, to be emptied.
std::vector<std::string> FilesOf(const std::string& folder, bool hidden = false)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            (!hidden && entry->d_name[0] == '.'))
            continue;
        struct stat info
        {
        };
        const std::string path = folder + "/" + entry->d_name;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat info
    {
    };
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A side, or the new take of a side being recorded beside it.
bool IsSideName(const std::string& name)
{
    return name == WizardFolders::kSideOneName || name == WizardFolders::kSideTwoName ||
           name == WizardFolders::kNewSideOneName || name == WizardFolders::kNewSideTwoName;
}

} // namespace

WizardFolders::WizardFolders()
{
    char caches[kLPathSize] = {};
    if (LGetCachesFolder(caches))
        recording_ = std::string(caches) + "/Recording";
    save_ = recording_.empty() ? std::string() : recording_ + "/save";
}

WizardFolders::WizardFolders(const std::string& recordingFolder)
    : recording_(recordingFolder), save_(recordingFolder + "/save")
{
}

std::string WizardFolders::SidePath(int side) const
{
    return recording_ + "/" + (side == 2 ? kSideTwoName : kSideOneName);
}

std::string WizardFolders::NewTakePath(int side) const
{
    return recording_ + "/" + (side == 2 ? kNewSideTwoName : kNewSideOneName);
}

bool WizardFolders::HasSide(int side) const
{
    struct stat info
    {
    };
    return !recording_.empty() && stat(SidePath(side).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const char* const kWizardInUseText =
    "The Wizard is already open in another copy of Quorin (it may run on another computer that shares your "
    "home folder). Its recordings are in use there: finish or close the Wizard in that copy first.";

bool WizardFolders::IsBeingWritten(const std::string& path)
{
    // Non-blocking: a FIFO put in the folder must not hang the probe.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool WizardFolders::IsSideBeingRecorded(int side) const
{
    return !recording_.empty() && (IsBeingWritten(SidePath(side)) || IsBeingWritten(NewTakePath(side)));
}

void WizardFolders::RecoverSides() const
{
    if (recording_.empty())
        return;
    for (int side = 1; side <= 2; ++side) {
        // A side that another copy of the program records now is not a
        // leftover: its header and its name are its recorder's.
        if (IsSideBeingRecorded(side)) {
            LLogWarningF("Side %d in %s is being recorded by another process; it is left alone", side,
                         recording_.c_str());
            continue;
        }
        // A new take that had begun when its run ended is the newest
        // recording of the side; one that never got any sound is nothing.
        const std::string fresh = NewTakePath(side);
        int64_t frames = 0;
        if (access(fresh.c_str(), F_OK) == 0) {
            if (LFinishWavRecording(fresh.c_str(), &frames) && frames > 0)
                rename(fresh.c_str(), SidePath(side).c_str());
            else
                unlink(fresh.c_str());
        }
        // A side whose recorder was killed still has the header it was
        // begun with, whose sizes say "unknown": it gets the final header
        // for what it holds, so that every program reads its true length.
        if (HasSide(side) && !LFinishWavRecording(SidePath(side).c_str()))
            LLogWarningF("The recorded side %s could not be read", SidePath(side).c_str());
    }
}

bool WizardFolders::BeginSavedCopies() const
{
    // The mark comes first: a run killed while the folder is emptied leaves
    // it too, and the next start makes every copy again.
    const std::string mark = save_ + "/" + kCopyingMarkName;
    if (!LWriteFileExact(mark.c_str(), "", 0, 0, LLinkAtPath::kReplaceLink)) {
        LLogErrorF("Cannot mark %s as being filled: %s", save_.c_str(), std::strerror(errno));
        return false;
    }
    EmptyFolder(save_, kCopyingMarkName);
    return true;
}

void WizardFolders::EndSavedCopies() const
{
    unlink((save_ + "/" + kCopyingMarkName).c_str());
}

void WizardFolders::FinishCutSavedCopies() const
{
    struct stat info;
    if (save_.empty() || lstat((save_ + "/" + kCopyingMarkName).c_str(), &info) != 0)
        return;
    // Killed mid-copy: some tracks there, some not (and some from an earlier
    // split, when the kill came while the folder was emptied). The masters
    // are every track of the split.
    LLogInfoF("The copying of the split tracks into %s was cut short; they are copied again", save_.c_str());
    ForgetTrackOrder(save_);
    if (RestoreWorkingCopies(WizardTrackFolders{recording_, save_}))
        EndSavedCopies();
    else
        LLogErrorF("The split tracks could not all be copied into %s again", save_.c_str());
}

bool WizardFolders::Create() const
{
    if (recording_.empty())
        return false;
    return MakeFolder(recording_) && MakeFolder(save_);
}

void WizardFolders::EmptyFolder(const std::string& folder, const char* keep)
{
    if (folder.empty())
        return;
    for (const std::string& name : FilesOf(folder, true)) {
        if (keep != nullptr && name == keep)
            continue;
        const std::string path = folder + "/" + name;
        if (IsBeingWritten(path)) {
            LLogWarningF("%s is being written by another process; it is not deleted", path.c_str());
            continue;
        }
        unlink(path.c_str());
    }
}

void WizardFolders::Clear() const
{
    if (recording_.empty())
        return;
    // The sides are among the Recording folder's files.
    EmptyFolder(recording_);
    EmptyFolder(save_);
    const std::string restoring = save_ + "/" + kRestoringFolderName;
    EmptyFolder(restoring);
    rmdir(restoring.c_str());
}

void WizardFolders::DeleteTrackFiles() const
{
    for (const std::string& name : TrackFiles()) {
        const std::string path = recording_ + "/" + name;
        if (!IsBeingWritten(path))
            unlink(path.c_str());
    }
    // The next tracks are new pieces, in the order of their names.
    ForgetTrackOrder(recording_);
}

bool WizardFolderClaim::Take(const WizardFolders& folders)
{
    if (held_)
        return true;
    inUse_ = false;
    notice_.clear();
    if (folders.Recording().empty())
        return true;
    if (IsLinkAtFolder(folders.Recording()) || IsLinkAtFolder(folders.Save()))
        return false;
    const std::string path = folders.Recording() + ".lock";
    int fileError = 0;
    if (!OpenQueueLockFile(file_, path)) {
        fileError = errno;
    } else if (flock(file_.fd, LOCK_EX | LOCK_NB) != 0) {
        fileError = errno;
        file_.Close();
        if (fileError == EWOULDBLOCK) {
            inUse_ = true;
            return false;
        }
    }
    // The Recording folder itself is locked as well: that lock works whoever
    // owns the lock file, and a copy that can use the file takes it too, so
    // that a copy that cannot still finds the folders in use.
    const std::string& folder = folders.Recording();
    int folderError = 0;
    if (!MakeFolder(folder) || !folder_.Open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        folderError = errno != 0 ? errno : EIO;
    } else if (flock(folder_.fd, LOCK_EX | LOCK_NB) != 0) {
        folderError = errno;
        folder_.Close();
        if (folderError == EWOULDBLOCK) {
            file_.Close();
            inUse_ = true;
            return false;
        }
    }
    if (fileError == 0) {
        if (folderError != 0)
            LLogWarningF(
                "The wizard's folder %s cannot be locked (%s); its lock file %s keeps other copies out",
                folder.c_str(), std::strerror(folderError), path.c_str());
        held_ = true;
        return true;
    }
    const std::string reason = std::strerror(fileError);
    notice_ = "Quorin cannot use the file \"" + path + "\" (" + reason + ").\r\n\r\n";
    if (folderError == 0) {
        LLogWarningF("The wizard's lock file %s cannot be used (%s); its folder is locked instead",
                     path.c_str(), reason.c_str());
        notice_ += "It makes sure that only one running copy of Quorin works with the Wizard's recordings; "
                   "Quorin now locks the Wizard's folder instead and goes on.";
        held_ = true;
    } else {
        LLogWarningF(
            "The wizard's lock file %s cannot be used (%s), nor its folder %s locked (%s); the wizard "
            "does not start",
            path.c_str(), reason.c_str(), folder.c_str(), std::strerror(folderError));
        notice_ +=
            "It makes sure that only one running copy of Quorin works with the Wizard's recordings, and "
            "the Wizard's folder \"" +
            folder + "\" cannot be locked instead (" + std::strerror(folderError) +
            "). So that another copy never takes or deletes the recordings of this one, the Wizard "
            "does not start.";
    }
    notice_ +=
        " The file may belong to another user (for example after Quorin was run with sudo) or lie on a "
        "disk that cannot be written. Remove the file, or make it yours again, and Quorin makes a new "
        "one.";
    return held_;
}

bool WizardFolderClaim::IsLinkAtFolder(const std::string& folder)
{
    // The wizard deletes what its folders hold once it is done with it: a
    // link at a folder's name (to a folder of the user's own, a device) is
    // never followed, or the files it leads to would be taken, handed over
    // or deleted as the wizard's.
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    char target[kLPathSize] = {};
    const ssize_t length = readlink(folder.c_str(), target, sizeof target - 1);
    const std::string leadsTo =
        length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string("?");
    LLogWarningF("The wizard's folder %s is a link to %s; the wizard does not start", folder.c_str(),
                 leadsTo.c_str());
    notice_ =
        "The Wizard's working folder \"" + folder + "\" is a link (to \"" + leadsTo +
        "\"). The Wizard deletes the files in its working folder once it is done with them, so it does "
        "not work through a link, which may lead to files of your own. Remove the link, and Quorin makes "
        "the folder again.";
    return true;
}

std::string WizardFolderClaim::TakeNotice()
{
    std::string notice;
    notice.swap(notice_);
    return notice;
}

void WizardFolderClaim::Release()
{
    file_.Close();
    folder_.Close();
    held_ = false;
}

std::vector<std::string> WizardFolders::TrackFiles() const
{
    std::vector<std::string> names = recording_.empty() ? std::vector<std::string>() : FilesOf(recording_);
    names.erase(std::remove_if(names.begin(), names.end(), IsSideName), names.end());
    return names;
}

std::vector<std::string> WizardFolders::SavedFiles() const
{
    return save_.empty() ? std::vector<std::string>() : FilesOf(save_);
}

bool WizardFolders::IsEmpty() const
{
    return !HasSide(1) && !HasSide(2) && TrackFiles().empty() && SavedFiles().empty();
}

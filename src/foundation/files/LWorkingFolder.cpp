/*
 * Creates private folders under the caches folder, each named "0" followed by six letters or
 * digits and holding an ".owner" marker that stays flock-locked and holds the pid while its
 * process lives. LRemoveDeadWorkingFolders deletes folders whose marker is unlocked but not empty.
 * LKeepWorkingFolder removes the marker so that the folder outlives the process. LWorkingFolder
 * makes a folder on construction and deletes it on destruction unless Keep was called.
 */
#include "foundation/files/LWorkingFolder.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LFolderScan.h"
#include "foundation/files/LFolderTree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kMarkerName = ".owner";

// "0" and six characters of mkdtemp's.
bool IsWorkingFolderName(const char* name)
{
    // "0aB3x9Z" passes; "0abc" (too short) and "0ab_cde" (underscore) do not.
    if (std::strlen(name) != 7 || name[0] != '0')
        return false;
    for (const char* c = name + 1; *c != '\0'; ++c) {
        const bool alphanumeric =
            (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (!alphanumeric)
            return false;
    }
    return true;
}

} // namespace

int LMakeWorkingFolder(char* folder, std::size_t size)
{
    if (size > 0)
        folder[0] = '\0';
    char caches[kLPathSize] = {};
    if (!LGetCachesFolder(caches))
        return -1;
    std::string pattern = std::string(caches) + "/0XXXXXX";
    // The pattern and its NUL must fit in the caller's buffer, which receives it on success.
    if (pattern.size() >= size || mkdtemp(pattern.data()) == nullptr)
        return -1;
    // The marker is locked before it says whose it is: a marker with
    // contents and no lock can only be a dead process's.
    const std::string marker = pattern + "/" + kMarkerName;
    // O_EXCL and O_NOFOLLOW make open create a new file and never follow a link placed at that
    // name.
    int fd = open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
    // Any failure deletes the new folder, so no half-made folder is left behind.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        write(fd, pid, static_cast<size_t>(length)) != length) {
        if (fd >= 0)
            close(fd);
        LDeleteFolderTree(pattern.c_str());
        return -1;
    }
    std::memcpy(folder, pattern.c_str(), pattern.size() + 1);
    // The caller holds the lock through this descriptor; closing it marks the folder as free to
    // delete.
    return fd;
}

void LKeepWorkingFolder(const char* folder, int marker)
{
    // Without its marker the folder is skipped by the dead-folder scan, because the open there
    // fails.
    if (folder != nullptr && folder[0] != '\0')
        unlink((std::string(folder) + "/" + kMarkerName).c_str());
    if (marker >= 0)
        close(marker);
}

LWorkingFolder::LWorkingFolder()
{
    char folder[kLPathSize];
    marker_ = LMakeWorkingFolder(folder, sizeof folder);
    if (marker_ >= 0)
        path_ = folder;
}

void LWorkingFolder::Keep()
{
    LKeepWorkingFolder(path_.c_str(), marker_);
    // Cleared so the destructor neither deletes the folder nor closes the marker again.
    marker_ = -1;
    path_.clear();
}

LWorkingFolder::~LWorkingFolder()
{
    if (!path_.empty())
        LDeleteFolderTree(path_.c_str());
    // The lock goes last: until the folder is gone it is in use.
    if (marker_ >= 0)
        close(marker_);
}

int LRemoveDeadWorkingFolders()
{
    char caches[kLPathSize] = {};
    if (!LGetCachesFolder(caches))
        return 0;
    std::vector<std::string> dead;
    LFolderScan scan;
    for (bool more = scan.Start(caches); more; more = scan.Next()) {
        if (!IsWorkingFolderName(scan.Name()))
            continue;
        const std::string folder = std::string(caches) + "/" + scan.Name();
        struct stat info;
        // lstat skips a link that bears a working folder's name; only this user's real folders
        // qualify.
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        const std::string marker = folder + "/" + kMarkerName;
        // O_NONBLOCK keeps a FIFO placed at the marker's name from holding up the open.
        const int fd = open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held;
        // A live owner's lock refuses this one. An empty marker may belong to a creator that has
        // not yet locked it and written its pid, so it is spared.
        const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (unlocked && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_size > 0)
            dead.push_back(folder);
        close(fd);
    }
    int removed = 0;
    for (const std::string& folder : dead) {
        if (LDeleteFolderTree(folder.c_str()))
            ++removed;
    }
    return removed;
}

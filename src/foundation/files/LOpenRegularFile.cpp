#include "foundation/files/LOpenRegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int LOpenRegularFile(const char* path, int flags, mode_t mode, mode_t* found)
{
    if (found)
        *found = 0;
    struct stat info
    {
    };
    // Looked at before the open too: opening some devices does something of
    // its own (a tape rewinds, a modem line hangs up).
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        if (found)
            *found = info.st_mode & S_IFMT;
        errno = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        return -1;
    }
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        // A socket, a FIFO opened for writing with no reader, a folder opened
        // for writing: no descriptor to look at, but the path tells.
        if (found && stat(path, &info) == 0)
            *found = info.st_mode & S_IFMT;
        errno = error == ENXIO || error == EOPNOTSUPP ? ENODEV : error;
        return -1;
    }
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (found)
        *found = info.st_mode & S_IFMT;
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        return -1;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool LIsReplaceableFile(const char* path, mode_t* found)
{
    struct stat info
    {
    };
    const bool exists = stat(path, &info) == 0;
    if (found)
        *found = exists ? info.st_mode & S_IFMT : 0;
    if (!exists || S_ISREG(info.st_mode))
        return true;
    errno = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    return false;
}

const char* LFileTypeName(mode_t type)
{
    switch (type & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO (named pipe)";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a link";
    case S_IFREG:
        return "a regular file";
    default:
        return "not a regular file";
    }
}

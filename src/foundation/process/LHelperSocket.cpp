/*
 * Builds the path of a named helper's Unix-domain socket and connects to it as a nonblocking
 * stream. LConnectHelperPipe gets its path from LGetHelperSocketPath, and both report failure only
 * as an empty path or a -1 descriptor, never as an error code.
 */
#include "foundation/process/LHelperSocket.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/platform/LAppDataSubfolder.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool LGetHelperSocketPath(char* dest, const char* name)
{
    dest[0] = '\0';
    // A null or empty name, or one holding '/', fails with dest left empty; refusing '/' keeps the
    // socket file inside the chosen folder.
    if (!name || !name[0] || std::strchr(name, '/'))
        return false;
    char folder[kLPathSize];
    // Only the name "quorind" goes to the shared app-data subfolder, which is made when missing;
    // every other name goes to the caches folder.
    const bool folderFound = std::strcmp(name, "quorind") == 0 ? LCreateAppDataSubfolder("Shared", folder)
                                                               : LGetCachesFolder(folder);
    if (!folderFound)
        return false;
    char fileName[kLPathSize];
    const int n = std::snprintf(fileName, sizeof fileName, ".spipe.%s", name);
    // A count equal to or above the buffer size means snprintf cut the name short.
    if (n < 0 || size_t(n) >= sizeof fileName)
        return false;
    return LPathCombine(dest, folder, fileName, "");
}

void LConnectHelperPipe(int* socketOut, const char* name)
{
    *socketOut = -1;
    char path[kLPathSize];
    if (!LGetHelperSocketPath(path, name) || !LFileExists(path))
        return;
    sockaddr_un address = {};
    const size_t length = std::strlen(path);
    // sun_path must hold the path and its terminating zero, so a length equal to the array size is
    // already too long.
    if (length >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, length + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The address length is the offset of sun_path plus the path and its zero, not the size of the
    // whole structure.
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + length + 1);
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), size);
    // The socket is made nonblocking only after connect, so the connect itself blocks; a failed
    // connect gives flags -1 and takes the close path.
    const int flags = rc == 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(fd);
        return;
    }
    *socketOut = fd;
}

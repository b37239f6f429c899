#pragma once
// Writing sound into a non-blocking pipe source of a test's sound server,
// which takes it at the pace it plays.

#include <cerrno>
#include <cstddef>
#include <poll.h>
#include <unistd.h>

namespace quorin::test {

// Writes all n bytes, waiting while the pipe is full; false on an error or
// when the pipe takes nothing for stallMs (the server no longer reads).
inline bool WriteWholeToPipe(int fd, const char* p, size_t n, int stallMs = 10000)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd writable{fd, POLLOUT, 0};
            if (poll(&writable, 1, stallMs) <= 0)
                return false;
        }
    }
    return true;
}

} // namespace quorin::test

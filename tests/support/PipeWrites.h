#pragma once
// A pipe source on a test's sound server, and writing sound into it through
// a non-blocking pipe, which the server takes at the pace it plays.

#include "support/TestData.h"

#include <cerrno>
#include <cstddef>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace quorin::test {

// Loads a 16-bit stereo 44.1 kHz pipe source named name that reads the FIFO
// at fifo (the server makes it); the module's index, or "" when it could not
// be loaded.
inline std::string LoadPipeSource(const std::string& name, const std::string& fifo)
{
    int status = -1;
    std::string module = CaptureCommand(
        "timeout 20 pactl load-module module-pipe-source source_name=" + name + " file=" + fifo +
            " format=s16le rate=44100 channels=2 source_properties=device.description=" + name +
            " 2>/dev/null",
        &status);
    while (!module.empty() && (module.back() == '\n' || module.back() == ' '))
        module.pop_back();
    return status == 0 ? module : std::string();
}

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

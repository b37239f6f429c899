#pragma once
// Very long MP3s for the list's background walks: files of gigabytes that
// the list shows at once with their count and whose walk reads them all,
// made sparse so that they take a few megabytes of disk.

#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::test {

// A constant-rate MP3 of `frames` frames at 48000 Hz and 128 kbit/s (every
// frame 384 bytes, none padded) whose Info frame counts them all, with real
// frames where the list checks that count (at its start, at sixteenths
// through it and at its end) and holes between them: a file of gigabytes
// that the list shows with its count at once and whose walk reads it all,
// on a few megabytes of disk. False when it could not be made so.
inline bool MakeSparseCountedMp3(const TempDir& dir, const std::string& path, int64_t frames)
{
    constexpr int64_t kFrameBytes = 384;
    const std::string wav = dir.Path("short.wav"), mp3 = dir.Path("short.mp3");
    if (RunCommand("sox -q -n -r 48000 -c 2 -b 16 " + Quote(wav) + " synth 3 sine 440 gain -6") != 0 ||
        RunCommand("lame --quiet --cbr -b 128 " + Quote(wav) + " " + Quote(mp3)) != 0)
        return false;
    const std::string bytes = ReadFileBytes(mp3);
    const size_t info = bytes.find("Info");
    if (bytes.size() < 100 * kFrameBytes || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[2]) != 0x94 ||
        info == std::string::npos || info + 16 > size_t(kFrameBytes))
        return false;
    std::string tagFrame = bytes.substr(0, kFrameBytes);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            tagFrame[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    put32(info + 8, uint32_t(frames));
    put32(info + 12, uint32_t(kFrameBytes + frames * kFrameBytes));
    const std::string audio = bytes.substr(kFrameBytes, (bytes.size() / kFrameBytes - 1) * kFrameBytes);
    const int64_t chunkFrames = int64_t(audio.size()) / kFrameBytes;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = pwrite(fd, tagFrame.data(), tagFrame.size(), 0) == ssize_t(tagFrame.size()) &&
              ftruncate(fd, kFrameBytes + frames * kFrameBytes) == 0;
    for (int64_t k = 0; ok && k <= 16; ++k) {
        const int64_t at = std::min(frames * k / 16, frames - chunkFrames);
        ok = pwrite(fd, audio.data(), audio.size(), kFrameBytes + at * kFrameBytes) == ssize_t(audio.size());
    }
    return close(fd) == 0 && ok;
}

// Whether the file takes far less disk than its size: a file system that
// keeps no holes would write gigabytes.
inline bool IsSparse(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && int64_t(info.st_blocks) * 512 <= 64 * 1024 * 1024;
}

} // namespace quorin::test

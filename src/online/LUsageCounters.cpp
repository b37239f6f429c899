/*
 * Keeps a process-wide table of 64-bit usage counters and moves it between memory, a file in the
 * caches folder and the update request. LLoadUsageCounters fills the table from the file,
 * LSaveUsageCounters writes the whole table back, and LAppendUsageParam reports one random counter
 * as a URL parameter. The file is a 4-byte little-endian count followed by that many 8-byte
 * little-endian counters. A save made before any load overwrites the file with the table as it
 * stands. LDeleteUsageCounters removes the file and a settings key but leaves the table in memory
 * unchanged.
 */
#include "online/LUsageCounters.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LMoveAside.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LSystemInfo.h"
#include "foundation/settings/LSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void PutLittleEndian(unsigned char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittleEndian(const unsigned char* in)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

std::vector<uint64_t>& LUsageCounters()
{
    // Starts with 64 zeroed counters; loading may grow the table to at most 256 but never shrinks
    // it.
    static std::vector<uint64_t> counters(64, 0);
    return counters;
}

bool LGetUsageCountersPath(char* dest)
{
    dest[0] = '\0';
    char caches[260];
    return LGetCachesFolder(caches) && LPathCombine(dest, caches, "QuorinCounts", ".txt");
}

void LLoadUsageCounters()
{
    char path[260];
    if (!LGetUsageCountersPath(path))
        return;
    mode_t found = 0;
    const int fd = LOpenRegularFile(path, O_RDONLY, 0, &found);
    if (fd < 0) {
        // Anything else at the name (a FIFO would hold every start) is kept
        // under another name, and the counting starts afresh.
        char aside[kLPathSize];
        // Only a directory (EISDIR) or a device node (ENODEV) is moved aside; a missing file or
        // any other failure leaves the counters as they are.
        if (errno != EISDIR && errno != ENODEV)
            return;
        if (LMoveDamagedFileAside(path, aside, sizeof aside))
            LLogWarningF("The usage counters %s were %s, not a file of counters; set aside as %s", path,
                         LFileTypeName(found), aside);
        else
            LLogWarningF(
                "The usage counters %s are %s, not a file of counters, and could not be set aside: %s", path,
                LFileTypeName(found), std::strerror(errno));
        return;
    }
    // A shared lock, tried without blocking and retried within LFileLockWait's limit of 1000. When
    // it cannot be taken, the load is skipped and the counters stay unchanged.
    if (!LFileLockWait(fd, LOCK_SH | LOCK_NB, 1000)) {
        close(fd);
        return;
    }
    unsigned char head[4];
    if (read(fd, head, 4) == 4) {
        // The top byte is widened first so that shifting it by 24 stays in unsigned range.
        const uint32_t count = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        // A count of 300 reads only 256 entries; a count of 10 overwrites entries 0 to 9 and keeps
        // entries 10 to 63.
        const uint32_t n = count < 256 ? count : 256;
        std::vector<uint64_t>& counters = LUsageCounters();
        if (counters.size() < n)
            counters.resize(n, 0);
        for (uint32_t i = 0; i < n; ++i) {
            unsigned char entry[8];
            // A short file stops the read and keeps the entries already read.
            if (read(fd, entry, 8) != 8)
                break;
            counters[i] = GetLittleEndian(entry);
        }
    }
    close(fd);
}

void LSaveUsageCounters()
{
    char path[260];
    if (!LGetUsageCountersPath(path))
        return;
    const std::vector<uint64_t>& counters = LUsageCounters();
    // 64 counters make 4 + 512 = 516 bytes.
    std::vector<unsigned char> data(4 + 8 * counters.size());
    const uint32_t count = static_cast<uint32_t>(counters.size());
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<unsigned char>(count >> (8 * i));
    for (size_t i = 0; i < counters.size(); ++i)
        PutLittleEndian(&data[4 + 8 * i], counters[i]);
    // Written whole beside the file and renamed over it; what writers that
    // were killed meanwhile left there goes first. The new file stays open,
    // and so locked, until it has its name: another run cleaning the folder
    // meanwhile leaves it alone.
    LRemoveStaleFilesBeside(path);
    char temp[260];
    const int fd = LCreateFileBeside(path, temp, sizeof temp, 0644);
    if (fd < 0)
        return;
    const bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    // After a short write or a failed rename, the temporary file is removed and the old file keeps
    // its contents.
    if (!written || rename(temp, path) != 0)
        unlink(temp);
    close(fd);
}

void LDeleteUsageCounters()
{
    // The table in memory is left as it is, so a later save writes the counts back.
    LSettingsDelete("Software", "SVar");
    char path[260];
    if (LGetUsageCountersPath(path))
        unlink(path);
}

std::string LAppendUsageParam(std::string& text)
{
    const std::vector<uint64_t>& counters = LUsageCounters();
    size_t used = 0;
    // Only the leading run of entries with nonzero low 32 bits can be chosen; the first entry
    // whose low 32 bits are zero ends the run.
    while (used < counters.size() && (counters[used] & 0xFFFFFFFFu) != 0)
        ++used;
    // With no such entry, the text is returned unchanged.
    if (used == 0)
        return text;
    LSeedRandom();
    const uint64_t entry = counters[static_cast<size_t>(std::rand()) % used];
    // The low 16 bits give the id and the high 32 bits the count, capped at 255: an entry of
    // 0x0000000500001234 gives "&usage=123405".
    const unsigned id = static_cast<unsigned>(entry & 0xFFFF);
    const uint64_t count = entry >> 32;
    char param[32];
    std::snprintf(param, sizeof param, "&usage=%04X%02X", id,
                  static_cast<unsigned>(count > 255 ? 255 : count));
    text += param;
    // The caller's text is changed in place, and a copy of it is also returned.
    return text;
}

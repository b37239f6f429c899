/*
 * Seeds the C random generator from the clock and estimates free memory from /proc, capped by the
 * data-size resource limit.
 */
#include "foundation/platform/LSystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A "Name:   1234 kB" line of /proc/meminfo in bytes, or -1.
int64_t MemInfoField(const char* text, const char* name)
{
    size_t nameLength = std::strlen(name);
    // A name matches only at the start of a line with ':' right after it, so "Inactive" skips
    // "Inactive(anon):"; strtoll skips the padding, and the kB figure is scaled to bytes.
    for (const char* line = text; line && *line;) {
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':')
            return std::strtoll(line + nameLength + 1, nullptr, 10) * 1024;
        line = std::strchr(line, '\n');
        if (line)
            line++;
    }
    return -1;
}

} // namespace

void LSeedRandom()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    uint32_t ms = uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_usec) / 1000);
    std::srand(ms);
    // Reseeds with the first draw XORed with the seconds clock.
    std::srand(unsigned(std::rand()) ^ unsigned(std::time(nullptr)));
}

int64_t LGetFreeMemory()
{
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return 0;
    char text[8192];
    size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = 0;
    // MemAvailable is used when present; otherwise free plus inactive memory stands in, and 0
    // comes back when the file cannot be read.
    int64_t available = MemInfoField(text, "MemAvailable");
    if (available >= 0)
        return available;
    int64_t free = MemInfoField(text, "MemFree");
    int64_t inactive = MemInfoField(text, "Inactive");
    if (free < 0)
        return 0;
    return free + (inactive > 0 ? inactive : 0);
}

int64_t LGetMemoryLimit()
{
    struct rlimit limit;
    // Gives -1 only when the limit cannot be read; with no data-size limit the result is free
    // memory alone.
    if (getrlimit(RLIMIT_DATA, &limit) != 0)
        return -1;
    int64_t free = LGetFreeMemory();
    if (limit.rlim_cur == RLIM_INFINITY)
        return free;

    // The first statm field is the total program size in pages: with a 4 GiB limit, 262144 pages
    // of 4096 bytes (1 GiB) leave 3 GiB, and with 2 GiB free the result is 2 GiB.
    int64_t virtualSize = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "re")) {
        long long pages = 0;
        if (std::fscanf(file, "%lld", &pages) == 1)
            virtualSize = pages * sysconf(_SC_PAGESIZE);
        std::fclose(file);
    }
    int64_t left = int64_t(limit.rlim_cur) - virtualSize;
    if (left < 0)
        left = 0;
    return left < free ? left : free;
}

/*
 * Turns free-space facts into the session's display texts: the local volume's free bytes come from
 * statvfs, and the burner disc's state is parsed from the capacity text kept in settings.
 * QuerySessionDisc returns what SetSessionDiscQuery installed, or else parses the stored text, so
 * AudioDiscSpaceText and DataDiscSpaceText work from the same SessionDiscState either way. Each
 * reports what remains after what is already recorded, or why there is no disc.
 */
#include "app/program/recording/SessionSpaceTexts.h"

#include "foundation/dates/LDurationText.h"
#include "foundation/settings/LSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <strings.h>
#include <sys/statvfs.h>

namespace {

// Read and replaced only under gQueryLock; an empty function means the stored settings text is
// parsed instead.
std::mutex gQueryLock;
std::function<SessionDiscState()> gQuery;

std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::string FormatFreeSpace(int64_t freeBytes)
{
    if (freeBytes < 0)
        return "Unknown";
    const int64_t k = freeBytes / 1024;
    char text[64];
    // k counts whole KiB: up to 1023 it is shown in KB, above 1048575 (1 GiB) in GB, and in MB in
    // between; 5 GiB is 5242880 KB, which gives "5.00 GB".
    if (k <= 1023)
        std::snprintf(text, sizeof text, "%3d KB", static_cast<int>(k));
    else if (k > 1048575)
        std::snprintf(text, sizeof text, "%3.2f GB", static_cast<double>(k) / 1048576.0);
    else
        std::snprintf(text, sizeof text, "%3.2f MB", static_cast<double>(k) / 1024.0);
    return text;
}

int64_t FreeBytesOfVolume(const char* path)
{
    struct statvfs info
    {
    };
    if (path == nullptr || statvfs(path, &info) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

SessionDiscState ParseSessionDiscCapacity(const char* text)
{
    SessionDiscState state;
    const std::string value = text != nullptr ? text : "";
    // A null or empty text is treated like an empty drive: hasDisc stays false and reason stays
    // empty.
    if (value.empty() || strcasecmp(value.c_str(), "No Disc in Drive") == 0)
        return state;
    if (strcasecmp(value.c_str(), "Disc Already Used") == 0) {
        state.hasDisc = true;
        return state;
    }
    static const std::regex kMegabytes(R"(\s*([0-9]+(\.[0-9]+)?) MB)");
    static const std::regex kPlayingTime(R"([0-9]+:[0-9]{2}:[0-9]{2}(\.[0-9]+)?)");
    std::smatch match;
    if (std::regex_match(value, match, kMegabytes)) {
        state.hasDisc = true;
        // One megabyte is 512 blocks of 2048 bytes, so "700.00 MB" gives 358400 blocks; the
        // leading spaces of a padded number are allowed.
        state.freeBlocks = std::llround(std::strtod(match[1].str().c_str(), nullptr) * 512.0);
    } else if (std::regex_match(value, kPlayingTime)) {
        int64_t ms = 0;
        LParseDuration(&ms, value.c_str());
        state.hasDisc = true;
        // At 75 blocks a second, "0:01:00.00" is 60000 ms and gives 4500 blocks.
        state.freeBlocks = ms * 75 / 1000;
    } else {
        // Any other text is kept as the reason, including "Unknown", the default when nothing is
        // stored.
        state.reason = value;
    }
    return state;
}

SessionDiscState QuerySessionDisc()
{
    {
        std::lock_guard lock(gQueryLock);
        // The lock stays held while the installed query runs, so a SetSessionDiscQuery call waits
        // for it to return.
        if (gQuery)
            return gQuery();
    }
    char text[260] = {};
    LSettingsGetString("CD", "Capacity", "Unknown", text);
    return ParseSessionDiscCapacity(text);
}

void SetSessionDiscQuery(std::function<SessionDiscState()> query)
{
    std::lock_guard lock(gQueryLock);
    gQuery = std::move(query);
}

std::string AudioDiscSpaceText(const SessionDiscState& disc, int64_t usedMs)
{
    if (!disc.hasDisc)
        return disc.reason.empty() ? "No Disc in Drive" : disc.reason;
    // 7500 free blocks give 100000 ms; with usedMs 120000 the time left is clamped to zero and
    // marked as exceeded.
    const int64_t capacityMs = disc.freeBlocks * 1000 / 75;
    const int64_t left = std::max<int64_t>(capacityMs - usedMs, 0);
    char text[64];
    LFormatDurationCs(&left, text);
    // A disc with no free blocks is what ParseSessionDiscCapacity makes from "Disc Already Used".
    if (capacityMs == 0)
        return std::string(text) + " (Disc Already Used)";
    if (capacityMs >= usedMs)
        return text;
    return std::string(text) + " (Disc Capacity Exceeded)";
}

std::string DataDiscSpaceText(const SessionDiscState& disc, int64_t usedBytes)
{
    if (!disc.hasDisc)
        return disc.reason.empty() ? "No Disc in Drive" : disc.reason;
    const double capacityMb = static_cast<double>(disc.freeBlocks) * 2048.0 / 1048576.0;
    const double remaining = capacityMb - static_cast<double>(usedBytes) / 1048576.0;
    // With zero capacity and nothing recorded, remaining is 0 and plain "0.000 MB" is shown; with
    // anything recorded, the disc reads as used at 0 MB.
    if (capacityMb == 0 && remaining < 0)
        return Printf("%5.3f MB (Disc Already Used)", 0.0);
    // Past capacity the negative remainder is shown: 512 blocks (1 MB) with 1.5 MB recorded gives
    // "-0.500 MB (Disc Capacity Exceeded)".
    if (remaining < 0)
        return Printf("%5.3f MB (Disc Capacity Exceeded)", remaining);
    return Printf("%5.3f MB", remaining);
}

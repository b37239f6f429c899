#include "app/program/wizard/WizardTracks.h"

#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "foundation/text/LNaturalCompare.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSideName(const char* name)
{
    return std::strcmp(name, kSideOneFileName) == 0 || std::strcmp(name, kSideTwoFileName) == 0;
}

// Hidden, so never a track; the names end with a zero byte each, which no
// file name holds.
constexpr const char* kTrackOrderFileName = ".track-order";
constexpr const char* kRestoredMarkName = ".restored";

// In the order the main list shows recordings: letters without regard to
// case and numbers by value, which is the order of the pieces of a split.
// Names equal but for case keep one order.
bool ComesBeforeByName(const std::string& a, const std::string& b)
{
    const int order = LStrCmpNatural(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
}

// Opened without waiting and read only as a regular file: anything else at
// its name (a pipe) keeps no order.
std::vector<std::string> ReadTrackOrder(const std::string& folder)
{
    std::vector<std::string> names;
    const int fd = open((folder + "/" + kTrackOrderFileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return names;
    struct stat info;
    std::string text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        names.push_back(text.substr(start, end - start));
    return names;
}

} // namespace

std::vector<std::string> ListTrackFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' || IsSideName(name))
            continue;
        struct stat info;
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), ComesBeforeByName);
    // A track renamed or joined on the split page keeps the place it has in
    // its side: the disc and the list take the tracks in this order.
    const std::vector<std::string> kept = ReadTrackOrder(folder);
    if (kept.empty())
        return names;
    std::map<std::string, size_t> places;
    for (size_t n = 0; n < kept.size(); ++n)
        places.emplace(kept[n], n);
    std::stable_sort(names.begin(), names.end(), [&places](const std::string& a, const std::string& b) {
        const auto placeOf = [&places](const std::string& name) {
            const auto found = places.find(name);
            return found == places.end() ? places.size() : found->second;
        };
        return placeOf(a) < placeOf(b);
    });
    return names;
}

void StoreTrackOrder(const WizardTrackFolders& folders, const std::vector<std::string>& names)
{
    // The order of the names needs no keeping.
    if (std::is_sorted(names.begin(), names.end(), ComesBeforeByName)) {
        ForgetTrackOrder(folders.save);
        ForgetTrackOrder(folders.recording);
        return;
    }
    std::string text;
    for (const std::string& name : names)
        text.append(name).push_back('\0');
    for (const std::string& folder : {folders.save, folders.recording}) {
        const std::string path = folder + "/" + kTrackOrderFileName;
        // The wizard's own file: a link at its name is replaced, never
        // written through to a file of the user's or a device.
        if (!LWriteFileExact(path.c_str(), text.data(), text.size(), 0, LLinkAtPath::kReplaceLink))
            LLogWarningF("Cannot keep the order of the tracks in %s: %s", path.c_str(), std::strerror(errno));
    }
}

void ForgetTrackOrder(const std::string& folder)
{
    unlink((folder + "/" + kTrackOrderFileName).c_str());
}

int64_t TrackDurationMs(int64_t frames, int64_t rate)
{
    if (rate <= 0 || frames <= 0)
        return 0;
    return frames / rate * 1000 + frames % rate * 1000 / rate;
}

std::string FormatTrackTime(time_t when)
{
    if (when == 0)
        return "";
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d   %.2d:%.2d:%.2d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::vector<WizardTrackRow> ReadTrackRows(const std::string& folder)
{
    std::vector<WizardTrackRow> rows;
    for (const std::string& name : ListTrackFiles(folder)) {
        WizardTrackRow row;
        row.name = name;
        const std::string path = folder + "/" + name;
        LSoundSourcePtr source;
        LOpenWavSoundSource(source, path.c_str());
        if (source->GetStatus() == kSoundStatusOk)
            row.durationMs = TrackDurationMs(source->GetLength(), source->GetRate());
        char text[48] = {};
        LFormatDurationCs(&row.durationMs, text);
        row.duration = text;
        struct stat info;
        if (stat(path.c_str(), &info) == 0)
            row.modified = FormatTrackTime(info.st_mtime);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool EmptyTrackFolder(const std::string& folder)
{
    bool all = true;
    for (const std::string& name : ListTrackFiles(folder)) {
        const std::string path = folder + "/" + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            all = false;
    }
    return all;
}

bool MarkWorkingCopiesRestored(const std::string& saveFolder)
{
    const std::string path = saveFolder + "/" + kRestoredMarkName;
    return LWriteFileExact(path.c_str(), "", 0, 0, LLinkAtPath::kReplaceLink);
}

bool AreWorkingCopiesRestored(const std::string& saveFolder)
{
    struct stat info;
    return lstat((saveFolder + "/" + kRestoredMarkName).c_str(), &info) == 0;
}

bool RestoreWorkingCopies(const WizardTrackFolders& folders)
{
    // Each master is copied over its working copy, which it replaces whole;
    // only then go the copies that have no master, and last the mark. Killed
    // at any point (or a copy failing on a full disk), every track is still
    // there, as it was or as recorded, and the mark still tells the next run
    // that some may be restored: emptying the folder first lost every track
    // not yet copied back, and the tracks with them once the run was
    // cleared.
    const std::vector<std::string> masters = ListTrackFiles(folders.recording);
    for (const std::string& name : masters) {
        const std::string from = folders.recording + "/" + name;
        const std::string to = folders.save + "/" + name;
        if (!LFileCopy(from.c_str(), to.c_str())) {
            const int why = errno;
            LLogErrorF("Cannot bring back the recorded track %s: %s", to.c_str(), std::strerror(why));
            errno = why;
            return false;
        }
    }
    bool all = true;
    for (const std::string& name : ListTrackFiles(folders.save)) {
        if (std::find(masters.begin(), masters.end(), name) != masters.end())
            continue;
        if (unlink((folders.save + "/" + name).c_str()) != 0 && errno != ENOENT)
            all = false;
    }
    if (!all)
        return false;
    return unlink((folders.save + "/" + kRestoredMarkName).c_str()) == 0 || errno == ENOENT;
}

int ClampAutoSplitTime(int64_t seconds)
{
    return static_cast<int>(std::clamp<int64_t>(seconds, kAutoSplitTimeMin, kAutoSplitTimeMax));
}

int ReadAutoSplitTime()
{
    return LSettingsGetNumber(kAutoSplitTimeNumber);
}

void StoreAutoSplitTime(int64_t seconds)
{
    LSettingsSetInt("Settings", "AutoSplitTime", ClampAutoSplitTime(seconds));
}

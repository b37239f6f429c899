#include "burn/mmc/LDriveMounts.h"

#include "foundation/log/LLog.h"
#include "foundation/process/LChildProcess.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

constexpr int kDriveBusy = 39;
// What LIsMountedDiscResult knows the refusal by.
constexpr const char* kMountedOpening = "The disc in ";
// How long a udisksctl asked to end is given before it is killed.
constexpr uint32_t kUnmountEndGraceMs = 2000;

// Undoes the table's octal escapes (\040, \011, \012, \134).
std::string Unescape(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

} // namespace

std::vector<LDriveMount> LParseDeviceMounts(const std::string& mountinfo, unsigned major, unsigned minor)
{
    std::vector<LDriveMount> mounts;
    std::istringstream lines(mountinfo);
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    for (std::string line; std::getline(lines, line);) {
        // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.size() < 6 || words[2] != device)
            continue;
        LDriveMount mount;
        mount.mountPoint = Unescape(words[4]);
        for (std::size_t n = 6; n < words.size(); ++n) {
            if (words[n] != "-")
                continue;
            if (n + 1 < words.size())
                mount.fileSystem = Unescape(words[n + 1]);
            if (n + 2 < words.size())
                mount.source = Unescape(words[n + 2]);
            break;
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<LDriveMount> LFindDeviceMounts(const std::string& devicePath)
{
    struct stat info;
    if (stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    std::ifstream in("/proc/self/mountinfo");
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return LParseDeviceMounts(text.str(), major(info.st_rdev), minor(info.st_rdev));
}

bool LUnmountThroughUdisks(const std::string& devicePath, uint32_t waitMs)
{
    const char* argv[] = {"udisksctl",      "unmount",          "--no-user-interaction",
                          "--block-device", devicePath.c_str(), nullptr};
    LChildProcess child;
    if (!child.Start(argv, LChildStream::Null, LChildStream::Null))
        return false;
    LLocalProcessContext context;
    if (child.Wait(&context, waitMs) != LChildEnded) {
        // One that hangs is not left running for good.
        LLogWarningF("udisksctl did not finish unmounting %s within %u ms; it was ended", devicePath.c_str(),
                     unsigned(waitMs));
        child.End(kUnmountEndGraceMs);
        return false;
    }
    return child.ExitStatus() == 0;
}

bool LReleaseMountedDisc(const std::string& devicePath, bool unmount, LBurnResult& result)
{
    std::vector<LDriveMount> mounts = LFindDeviceMounts(devicePath);
    if (mounts.empty())
        return false;
    // A mounted disc is let go as a file manager lets it go: through udisks2,
    // which the desktop that mounted it runs.
    if (unmount) {
        LLogInfoF("The disc in %s is mounted at %s: unmounting it", devicePath.c_str(),
                  mounts[0].mountPoint.c_str());
        // What counts is the table afterwards: a mount that went meanwhile
        // by other means is let go all the same.
        // udisks2 may take long: it syncs what a writable disc (a DVD+RW
        // under UDF) still holds.
        LUnmountThroughUdisks(devicePath);
        mounts = LFindDeviceMounts(devicePath);
        if (mounts.empty())
            return true;
        LLogWarningF("The disc in %s could not be unmounted through udisks2", devicePath.c_str());
    }
    std::string where;
    for (const LDriveMount& mount : mounts)
        where += (where.empty() ? "" : ", ") + ("\"" + mount.mountPoint + "\"");
    result.SetFormat(kDriveBusy,
                     "%s%s is mounted at %s%s. Close every window and program that shows or uses it, "
                     "unmount it (Eject or Unmount in the file manager, or umount %s), and try again.",
                     kMountedOpening, devicePath.c_str(), where.c_str(),
                     unmount ? " and could not be unmounted" : "", devicePath.c_str());
    return false;
}

bool LIsMountedDiscResult(const LBurnResult& result)
{
    return result.code == kDriveBusy &&
           std::strncmp(result.message, kMountedOpening, std::strlen(kMountedOpening)) == 0;
}

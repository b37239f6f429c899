#pragma once
// A drive whose disc the desktop has mounted: finding where (the mount table
// of /proc/self/mountinfo, matched by the device's major:minor, so that any
// name of the node or a link to it is found), letting it go through udisks2
// as file managers do, and telling the user where it is mounted when it
// cannot be let go. Without this a mounted disc reads as a busy drive, and
// waiting never helps.

#include "burn/disc/LBurnResult.h"

#include <cstdint>
#include <string>
#include <vector>

struct LDriveMount
{
    std::string mountPoint; // as the system shows it, escapes undone
    std::string source;     // the mount's source (its device name)
    std::string fileSystem;
};

// The mounts in `mountinfo` (the text of /proc/PID/mountinfo) whose device is
// major:minor, in the table's order. The octal escapes of the table (\040 for
// a space, \011, \012, \134) are undone.
std::vector<LDriveMount> LParseDeviceMounts(const std::string& mountinfo, unsigned major, unsigned minor);

// The mounts of the block device at devicePath in this process's mount
// table; none when it is no block device or the table cannot be read.
std::vector<LDriveMount> LFindDeviceMounts(const std::string& devicePath);

// Asks udisks2 to unmount the device (udisksctl, never asking for a
// password), waiting up to `waitMs`. False when udisks2 is not there or did
// not unmount it; a udisksctl that did not finish in time is ended.
bool LUnmountThroughUdisks(const std::string& devicePath, uint32_t waitMs = 60000);

// For a drive that refused an exclusive open as busy: when its disc is
// mounted and `unmount` is set, the disc is unmounted through udisks2 and
// true returned (the caller opens again). Otherwise false; with a mount found
// the result is set to code 39 with a message that names the mount points
// and says what to do.
bool LReleaseMountedDisc(const std::string& devicePath, bool unmount, LBurnResult& result);

// Whether a result is the refusal LReleaseMountedDisc wrote (its message is
// meant for the user as it is).
bool LIsMountedDiscResult(const LBurnResult& result);

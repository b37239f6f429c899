/*
 * Asks an MMC drive what it can write, what medium it holds and how much of that medium a previous
 * session already uses. Writing abilities come from GET CONFIGURATION feature descriptors, read
 * through FeatureByte, with the capabilities mode page as a fallback. Media identification takes
 * the highest flagged profile from the full feature header. The existing-session size is read from
 * the on-disc volume structures, with READ CAPACITY as the last resort.
 */
#include "burn/mmc/LDriveCapabilities.h"

#include "burn/disc/LMediaProfileTable.h"
#include "burn/mmc/LMmcCommands.h"
#include "burn/mmc/LMmcFields.h"

#include <algorithm>
#include <cstring>

namespace {

// The descriptor's byte 4 when the feature is present.
bool FeatureByte(LProcessContext& context, LScsiDevice& device, uint16_t feature, uint8_t& byte4)
{
    LFeatureHeader header;
    uint8_t descriptor[8] = {};
    byte4 = 0;
    // Any nonzero status counts as absent, cancellation included, because the caller sees only
    // false.
    if (device.GetConfiguration(context, feature, header, descriptor, sizeof descriptor) != 0)
        return false;
    // Needs the 8-byte header plus a 4-byte descriptor head to have arrived. A descriptor for a
    // different feature code means the asked one is absent.
    if (header.dataLength < 8 || device.BytesMoved() < 12 ||
        uint16_t((descriptor[0] << 8) | descriptor[1]) != feature)
        return false;
    // Byte 4 is copied only if a 13th byte arrived. Otherwise it stays 0, so every flag tested on
    // it reads off.
    if (device.BytesMoved() >= 13)
        byte4 = descriptor[4];
    return true;
}

uint32_t RoundUp32(uint32_t blocks)
{
    // Rounds up to a multiple of 32 blocks, for example 33 to 64. The sum is done in 64 bits so
    // that adding 31 cannot wrap.
    return uint32_t((uint64_t(blocks) + 31) / 32 * 32);
}

} // namespace

std::string LDriveCapabilities::WriteList() const
{
    std::string out;
    auto add = [&](bool on, const char* name) {
        if (!on)
            return;
        if (!out.empty())
            out += ',';
        out += name;
    };
    // The same words the audio-CD drive scan prints.
    add(cdWrite, "cd");
    add(cdSao, "cd-sao");
    add(dvdRWrite || dvdRDlWrite || dvdRwWrite, "dvd-r");
    add(dvdPlusRWrite || dvdPlusRDlWrite || dvdPlusRwWrite || dvdPlusRwDlWrite, "dvd+r");
    add(dvdRamWrite, "dvd-ram");
    add(bdWrite, "bd-r");
    add(hdDvdWrite, "hd-dvd-r");
    // With no ability at all the list is "-", never empty.
    return out.empty() ? "-" : out;
}

void LMmcGetDriveCapabilities(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                              LDriveCapabilities& caps)
{
    result.Clear();
    caps = LDriveCapabilities{};
    uint8_t page[22] = {};
    // The page counts only when the reply holds more than 11 bytes, enough to reach the bytes
    // indexed below.
    const bool havePage = LMmcModeSense(context, device, page, sizeof page, 0x2A) > 8 + 3;
    uint8_t byte4 = 0;
    if (FeatureByte(context, device, 0x002D, byte4) || FeatureByte(context, device, 0x0027, byte4))
        caps.cdWrite = true;
    if (FeatureByte(context, device, 0x002E, byte4)) {
        caps.cdWrite = true;
        caps.cdSao = true;
    }
    // The page bits give CD writing only when no feature descriptor already did.
    if (!caps.cdWrite && havePage && (page[3] & 0x03) != 0) {
        caps.cdWrite = true;
        caps.cdSao = true;
    }
    if (FeatureByte(context, device, 0x002F, byte4)) {
        caps.dvdRWrite = true;
        caps.dvdRDlWrite = (byte4 & 0x08) != 0;
        caps.dvdRwWrite = (byte4 & 0x02) != 0;
    }
    // Bit 4 of the capabilities page says the drive writes DVD-R, so it sets
    // the DVD-R flag: counting it as DVD+R writing would let a DVD-R-only
    // drive be offered DVD+R discs it cannot write.
    if (havePage && (page[3] & 0x10) != 0)
        caps.dvdRWrite = true;
    if (FeatureByte(context, device, 0x002B, byte4))
        caps.dvdPlusRWrite = (byte4 & 0x01) != 0;
    if (FeatureByte(context, device, 0x003B, byte4))
        caps.dvdPlusRDlWrite = (byte4 & 0x01) != 0;
    if (FeatureByte(context, device, 0x002A, byte4))
        caps.dvdPlusRwWrite = (byte4 & 0x01) != 0;
    if (FeatureByte(context, device, 0x003A, byte4))
        caps.dvdPlusRwDlWrite = (byte4 & 0x01) != 0;
    // Assigned, not or-ed, so only the page decides this flag.
    caps.dvdRamWrite = havePage && (page[3] & 0x20) != 0;

    LFeatureHeader header;
    uint8_t removable[8] = {};
    // A failure here ends the call with the flags set so far kept and the rest left at their
    // defaults from the reset above. A status of 1 is reported as a cancel.
    const int status = device.GetConfiguration(context, 0x0003, header, removable, sizeof removable);
    if (status == 1) {
        result.Set(kBurnUserCanceled);
        return;
    }
    if (status != 0) {
        result.Set(kBurnDeviceNotReady, nullptr, device.LastSense());
        return;
    }
    caps.bdWrite = FeatureByte(context, device, 0x0041, byte4);
    caps.hdDvdWrite = FeatureByte(context, device, 0x0051, byte4);
    caps.incrementalStreaming = FeatureByte(context, device, 0x0021, byte4);
    LMmcPerformance performance;
    if (LMmcGetPerformance(context, device, performance) == 0) {
        caps.maxReadSpeed = performance.maxRead;
        caps.maxWriteSpeed = performance.maxWrite;
        caps.writeSpeeds = performance.writeSpeeds;
    }
    // Checked in this order, and the first feature found wins. A drive with neither gets 177.
    caps.unitSpeed = FeatureByte(context, device, 0x0040, byte4)   ? 4495
                     : FeatureByte(context, device, 0x001F, byte4) ? 1385
                                                                   : 177;
}

void LMmcIdentifyMedia(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t& media,
                       int* profileOut)
{
    result.Clear();
    LFeatureHeader header;
    uint8_t first[8] = {};
    // Asks for no descriptor bytes, only the header, to learn how long the whole list is.
    const int status = device.GetConfiguration(context, 0x0000, header, first, 0);
    if (status == 1) {
        result.Set(kBurnUserCanceled);
        return;
    }
    // A failed call with an empty header is taken to mean the command is unsupported. The medium
    // is then decided by whether READ DISC INFORMATION says the disc is erasable.
    if (status != 0 && header.dataLength == 0) {
        // Drives without GET CONFIGURATION are CD drives.
        LMmcDiscInfo disc;
        LMmcReadDiscInformation(result, context, device, disc);
        media = disc.Erasable() ? kMediaCdRw : kMediaCdR;
        return;
    }
    if (header.dataLength == 0)
        return;
    // The 4-byte length field does not count itself, so 4 is added. The total is capped below
    // 65535.
    const uint32_t length = std::min<uint32_t>(header.dataLength + 4, 65535 - 8);
    std::vector<uint8_t> list(length, 0);
    if (device.GetConfiguration(context, 0x0000, header, list.data(), length) != 0 &&
        (header.dataLength == 0 || device.BytesMoved() < 8)) {
        result.Set(kBurnScsiError, nullptr, device.LastSense());
        return;
    }
    if (header.dataLength <= 11) {
        result.Set(kBurnScsiError, "Failed to get the drive capacities.", device.LastSense());
        return;
    }
    // Bytes moved include the 8-byte header, which is subtracted here.
    const uint32_t available = std::min<uint32_t>(device.BytesMoved() - 8, length);
    int profile = -1;
    if (available >= 4) {
        // Profile descriptors run from offset 4 for list[3] bytes, 4 each. Of those with bit 0 of
        // their third byte set, the highest number is kept. For example, flagged entries 0x0008
        // and 0x0010 give 0x0010.
        const uint32_t end = std::min<uint32_t>(available, 4u + list[3]);
        for (uint32_t at = 4; at + 4 <= end; at += 4) {
            const int number = (list[at] << 8) | list[at + 1];
            if ((list[at + 2] & 0x01) != 0 && number > profile)
                profile = number;
        }
    }
    // With no flagged profile, the header's current profile is used.
    if (profile < 0)
        profile = header.currentProfile;
    if (profileOut != nullptr)
        *profileOut = profile;
    media = LMediaCodeForProfile(profile);
}

uint32_t LMmcGetExistingSessionSize(LProcessContext& context, LScsiDevice& device, uint32_t media,
                                    bool capacityOnly, bool* lastAddress)
{
    if (lastAddress != nullptr)
        *lastAddress = false;
    if (!capacityOnly) {
        std::vector<uint8_t> block(2048);
        uint32_t size = 0;
        // The block at 16 gives an ISO 9660 size when it carries the "CD001" identifier. Its
        // volume size at byte 84 is read big-endian.
        if (LMmcReadBlocks(context, device, block.data(), 16, 1, 2048) == 0) {
            if (block[0] == 1 && std::memcmp(&block[1], "CD001", 5) == 0)
                size = Be32(&block[84]);
            // The block at 256 names the main sequence's start in bytes 20 to 23, little-endian.
            if (LMmcReadBlocks(context, device, block.data(), 256, 1, 2048) == 0 && block[0] == 2 &&
                block[1] == 0) {
                const uint32_t main =
                    block[20] | (block[21] << 8) | (block[22] << 16) | (uint32_t(block[23]) << 24);
                if (LMmcReadBlocks(context, device, block.data(), main, 1, 2048) == 0 && block[0] == 1 &&
                    block[1] == 0) {
                    // Scans up to 16 following blocks and stops at the first read error. For each
                    // descriptor tagged 5, start plus length (bytes 188 and 192) is rounded up to
                    // 32 blocks, and the largest of these and the ISO size is kept.
                    for (uint32_t i = 1; i <= 16; ++i) {
                        if (LMmcReadBlocks(context, device, block.data(), main + i, 1, 2048) != 0)
                            break;
                        if (block[0] == 5 && block[1] == 0) {
                            const uint32_t start = block[188] | (block[189] << 8) | (block[190] << 16) |
                                                   (uint32_t(block[191]) << 24);
                            const uint32_t length = block[192] | (block[193] << 8) | (block[194] << 16) |
                                                    (uint32_t(block[195]) << 24);
                            size = std::max(size, RoundUp32(start + length));
                        }
                    }
                }
            }
        }
        if (size != 0)
            return RoundUp32(size);
        // For these kinds, finding no file system means nothing is recorded, so the answer is 0
        // rather than the capacity.
        if (media == kMediaDvdRw || media == kMediaDvdPlusRw || media == kMediaDvdRwDl ||
            media == kMediaDvdRam || media == kMediaDvdRom)
            return 0;
    }
    const uint32_t last = LMmcReadCapacity(context, device);
    // Tells the caller that the value came from READ CAPACITY, and only when that value is
    // nonzero.
    if (lastAddress != nullptr)
        *lastAddress = last != 0;
    return last;
}

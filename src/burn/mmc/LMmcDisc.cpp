/*
 * Opens a drive and works out which disc it holds, decides whether a rewritable disc needs
 * formatting or holds data worth keeping, counts the blocks that can be written, and erases or
 * formats discs. LMmcOpenDisc fills in the media code that the other functions take, and the disc
 * information they inspect comes from LMmcReadDiscInformation. Failures go into LBurnResult.
 * Several helpers also return 0, 1 for a cancel or 2 for a failure, or -1 when a capacity is
 * unknown. The polling loops here are timed on the device's clock and end on a cancel or a time
 * bound.
 */
#include "burn/mmc/LMmcDisc.h"

#include "burn/disc/LDiscType.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LProgressWait.h"
#include "burn/mmc/LMmcFields.h"
#include "burn/mmc/LMmcOpcodes.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <vector>

namespace {

// Set when audio is to be appended but the disc's last track looks like data.
constexpr int kBurnEraseFailed = 25;

// TEST UNIT READY: 0, 1 cancelled, 2 failed.
int TestUnitReady(LProcessContext& context, LScsiDevice& device)
{
    // An all-zero six-byte CDB is TEST UNIT READY; no data moves, and the normal time-out is
    // scaled by 1000 to milliseconds.
    const uint8_t cdb[6] = {};
    return device.ExecuteCommand(context, cdb, 6, nullptr, 0, device.normalTimeout * 1000u,
                                 LScsiDirection::kNone);
}

} // namespace

void LMmcOpenDisc(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t& media,
                  uint32_t& discType)
{
    result.Clear();
    const int opened = device.Open(context, result);
    if (opened != 0)
        return;
    // Reading the time-outs, the core feature query and the two TEST UNIT READY calls are best
    // effort: their outcomes are discarded, and only a cancel in the mechanism wait ends the open
    // early.
    LBurnResult ignored;
    LMmcReadTimeouts(ignored, context, device);
    LFeatureHeader header;
    uint8_t core[8] = {};
    (void)device.GetConfiguration(context, 0x0001, header, core, sizeof core);
    (void)TestUnitReady(context, device);
    (void)TestUnitReady(context, device);
    LMmcWaitMechanismReady(ignored, context, device);
    if (ignored.code == kBurnUserCanceled) {
        result.Set(kBurnUserCanceled);
        return;
    }

    // Up to a minute for a drive that is still spinning up or reading the
    // disc; anything else is no disc, or no drive at all.
    LMmcClock& clock = device.Clock();
    // Each try may itself wait out "becoming ready" for its time-out, so the
    // minute is measured on the clock, not counted in sleeps.
    const uint64_t start = clock.NowMs();
    for (;;) {
        const int status = TestUnitReady(context, device);
        if (status == 0)
            break;
        if (status == 1) {
            result.Set(kBurnUserCanceled);
            return;
        }
        // A command that timed out means nothing answered, so the drive is reported missing under
        // its transport's name.
        if (device.LastTimedOut()) {
            media = kMediaNoDisc;
            result.Set(kBurnDriveMissing, device.Transport().Name().c_str());
            return;
        }
        // Only sense key 2 with ASC 0x04 is worth waiting for; any other sense is taken as no disc
        // and passed on.
        if (!device.SenseKeyAscIs(2, 0x04)) {
            media = kMediaNoDisc;
            result.Set(kBurnNoDisc, nullptr, device.LastSense());
            return;
        }
        if (clock.Sleep(context, 50)) {
            result.Set(kBurnUserCanceled);
            return;
        }
        // 60050 - 51 is 59999, so at 60000 ms elapsed the drive is reported not ready.
        if (clock.NowMs() - start > 60050 - 51) {
            // Going on would only misreport a drive that never became
            // ready as one without MMC support.
            media = kMediaNoDisc;
            result.Set(kBurnDriveNotReady);
            return;
        }
    }

    // media stays "no disc" until LMmcIdentifyMedia sets it, so every failure below leaves that
    // value.
    media = kMediaNoDisc;
    uint8_t page[56] = {};
    // Mode page 5 serves as a probe: a return of -1 or 0 is reported as no MMC support.
    if (LMmcModeSense(context, device, page, sizeof page, 0x05) <= 0) {
        result.Set(kBurnNoMmc, nullptr, device.LastSense());
        return;
    }
    LMmcIdentifyMedia(result, context, device, media);
    if (result.code == kBurnUserCanceled)
        return;
    // An identify failure other than a cancel becomes no disc, keeping its message and sense
    // bytes.
    if (!result.Ok()) {
        result.Set(kBurnNoDisc, result.message,
                   {result.senseKey, result.additionalSenseCode, result.additionalSenseCodeQualifier});
        return;
    }
    discType = LRefineDiscType(discType, media);
}

// Only a DVD+RW or BD-RE needs formatting, and only when its disc status is 0, its last session
// state is 0 and its background format status is 0.
bool LMmcNeedsFormatting(const LMmcDiscInfo& disc, uint32_t media)
{
    return (media == kMediaDvdPlusRw || media == kMediaBdRe) && disc.Status() == 0 &&
           disc.LastSessionState() == 0 && disc.BackgroundFormat() == 0;
}

bool LMmcIsMediaUsable(LProcessContext& context, LScsiDevice& device, const LMmcDiscInfo& disc,
                       uint32_t media)
{
    // A BD-RE with all three states 0 is usable at once. Otherwise a failed structure read or
    // block read counts as usable, and only nonzero data in the first 512 blocks (32 groups of 16
    // blocks of 2048 bytes) makes it unusable.
    if (media == kMediaBdRe) {
        if (disc.Status() == 0 && disc.LastSessionState() == 0 && disc.BackgroundFormat() == 0)
            return true;
        std::vector<uint8_t> structure(2052);
        LBurnResult ignored;
        if (LMmcReadDvdStructure(ignored, context, device, structure.data(), uint32_t(structure.size()),
                                 media, 8) != 0)
            return true;
        // A disc whose first megabyte is blank holds nothing to lose.
        std::vector<uint8_t> blocks(16 * 2048);
        for (uint32_t group = 0; group < 32; ++group) {
            if (LMmcReadBlocks(context, device, blocks.data(), group * 16, 16, 2048) != 0)
                return true;
            if (std::any_of(blocks.begin(), blocks.end(), [](uint8_t b) { return b != 0; }))
                return false;
        }
        return true;
    }
    // A background-formatted DVD+RW is usable only when no existing session is found; other media
    // must have disc status 0.
    if (media == kMediaDvdPlusRw && disc.BackgroundFormat() != 0)
        return LMmcGetExistingSessionSize(context, device, media, false) == 0;
    return disc.Status() == 0;
}

void LMmcCheckAudioAppend(LBurnResult& result, LProgressWait& wait, LScsiDevice& device,
                          const LBurnOptions& options, const LMmcDiscInfo& disc, uint32_t media,
                          const LDriveCapabilities& capabilities)
{
    result.Clear();
    const uint8_t last = disc.LastTrackInLastSession();
    // A last track number of 0 counts as data, so the append is refused; with exactly one track
    // nothing is read and the disc passes as audio.
    bool dataTrack = last == 0;
    if (!dataTrack && last > 1) {
        LMmcTrackInfo track;
        LBurnResult read;
        LMmcReadTrackInformation(read, wait, device, track, uint8_t(last - 1));
        // The low nibble of byte 5 of the track information is the track mode; any nonzero mode
        // counts as data.
        dataTrack = read.Ok() && (track.raw[5] & 0x0F) != 0;
    }
    if (dataTrack) {
        const char* text = "You are trying to append audio tracks and the loaded disc is not an audio CD";
        wait.Message(text);
        result.Set(kBurnEraseFailed, text);
        return;
    }
    LMmcSetSpeed(result, wait, device, capabilities.maxReadSpeed, capabilities.maxWriteSpeed, media, 0,
                 int(options.speedFactor));
    if (result.code == kBurnUserCanceled)
        return;
    // Blank type 5 is what LMmcEraseDisc announces as "Opening Disc"; it runs only when setting
    // the speed was not cancelled.
    LMmcEraseDisc(result, wait, device, media, 5);
}

int64_t LMmcReadFormatCapacities(LProcessContext& context, LScsiDevice& device, uint32_t media,
                                 uint32_t& count, bool capacityOnly)
{
    count = 0;
    uint8_t reply[260] = {};
    // Bytes 7 and 8 ask for 0x0104 bytes, 260, the size of the reply buffer.
    const uint8_t cdb[10] = {kMmcOpReadFormatCapacities, 0, 0, 0, 0, 0, 0, 1, 4, 0};
    if (device.ExecuteCommand(context, cdb, 10, reply, sizeof reply, device.normalTimeout * 1000u,
                              LScsiDirection::kFromDevice) != 0)
        return -1;
    const uint32_t moved = device.BytesMoved();
    // Byte 3 is believed only as far as bytes arrived: reply[3] = 16 with 12 bytes moved gives
    // min(16, 8) = 8, one descriptor.
    const uint32_t listLength = std::min<uint32_t>(reply[3], moved >= 4 ? moved - 4 : 0);
    count = listLength / 8;
    if (listLength < 8)
        return -1;
    // A DVD+R that reports only its current descriptor gives no usable capacity.
    if (media == kMediaDvdPlusR && count == 1)
        return -1;
    // The first descriptor's block count is the current capacity; capacityOnly returns it
    // unchanged.
    const uint32_t current = Be32(reply + 4);
    if (capacityOnly)
        return current;
    const uint8_t type = reply[8] & 0x03;
    // The current count seeds the result only for descriptor type 1. Each later descriptor whose
    // byte 4 has its low two bits clear offers its block count, and the largest wins.
    int64_t best = type == 1 ? current : 0;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* d = reply + 4 + i * 8;
        if ((d[4] & 0x03) == 0)
            best = std::max<int64_t>(best, Be32(d));
    }
    // For type 3 with nothing found, DVD-R-family discs take structure format 0x10. There, a span
    // of 10000 blocks gives 10000 - 607 = 9393, and a span of 609 or fewer gives 0. Other media
    // take the current count less 608.
    if (type == 3 && best == 0) {
        if (media == kMediaDvdR || media == kMediaDvdRw || media == kMediaDvdRDl || media == kMediaHdDvdR) {
            uint32_t words[3] = {};
            LBurnResult ignored;
            if (LMmcReadDvdCapacity(ignored, context, device, words, 0x10, media) == 0) {
                const int64_t span = int64_t(words[2]) - int64_t(words[1]);
                best = span > 609 ? span - 607 : 0;
            }
        } else if (current > 608) {
            best = current - 608;
        }
    }
    // A result of 0 is never returned; it becomes -1, unknown.
    return best == 0 ? -1 : best;
}

int LMmcReadDvdStructure(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint8_t* buffer,
                         uint32_t length, uint32_t media, uint8_t format)
{
    result.Clear();
    // The allocation length field has two bytes, so at most 65535 bytes are requested.
    length = std::min<uint32_t>(length, 65535);
    // Byte 1 is 1 for BD-R and BD-RE and 0 otherwise; the format code goes in byte 7.
    const uint8_t cdb[12] = {kMmcOpReadDvdStructure,
                             uint8_t(media == kMediaBdR || media == kMediaBdRe ? 1 : 0),
                             0,
                             0,
                             0,
                             0,
                             0,
                             format,
                             uint8_t(length >> 8),
                             uint8_t(length),
                             0,
                             0};
    const int status = device.ExecuteCommand(context, cdb, 12, buffer, length, device.normalTimeout * 1000u,
                                             LScsiDirection::kFromDevice);
    if (status == 1) {
        result.Set(kBurnUserCanceled);
        return 1;
    }
    if (status != 0) {
        // Sense 3/31/00 is reported as an unreadable disc and other failures as a generic SCSI
        // error, both carrying the drive's sense.
        if (device.SenseIs(3, 0x31, 0))
            result.Set(kBurnUnreadableDisc, nullptr, device.LastSense());
        else
            result.Set(kBurnScsiError, "Read DVD structure failed", device.LastSense());
        return 2;
    }
    // Only what arrived counts; a reply too short to hold its header fails.
    if (device.BytesMoved() < 4) {
        result.Set(kBurnScsiError, "Read DVD structure failed", device.LastSense());
        return 2;
    }
    // The unfilled tail is zeroed, so callers parsing a short reply read zeros rather than stale
    // bytes.
    std::fill(buffer + device.BytesMoved(), buffer + length, uint8_t(0));
    return 0;
}

int LMmcReadDvdCapacity(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t words[3],
                        uint8_t format, uint32_t media)
{
    std::vector<uint8_t> structure(2052);
    // Zeroed first, so a failed read leaves 0 in each word.
    words[0] = words[1] = words[2] = 0;
    const int status = LMmcReadDvdStructure(result, context, device, structure.data(),
                                            uint32_t(structure.size()), media, format);
    if (status != 0)
        return status;
    for (int i = 0; i < 3; ++i)
        words[i] = Be32(&structure[size_t(8 + 4 * i)]);
    return 0;
}

namespace {

// FORMAT UNIT of the overwritable media, then the first groups cleared so no
// earlier file system shows through: 0, 1 cancelled, 2 failed.
int FormatOverwritable(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t media,
                       uint32_t blocks)
{
    LMmcDiscInfo disc;
    LMmcReadDiscInformation(result, context, device, disc);
    if (result.code == kBurnUserCanceled)
        return 1;
    // A failed disc information read counts as background status 0; a status of 3 skips FORMAT
    // UNIT.
    const uint8_t background = result.Ok() ? disc.BackgroundFormat() : 0;
    result.Clear();
    if (background < 3) {
        uint32_t count = 0;
        int64_t capacity = -1;
        // The block count comes from READ FORMAT CAPACITIES for DVD+RW or when blocks is
        // 0xFFFFFFFF, and falls back to 0xFFFFFFFF if unknown; other calls use blocks as given.
        if (media == kMediaDvdPlusRw || blocks == 0xFFFFFFFFu)
            capacity = LMmcReadFormatCapacities(context, device, media, count, false);
        const uint32_t size = media == kMediaDvdPlusRw || blocks == 0xFFFFFFFFu
                                  ? (capacity > 0 ? uint32_t(capacity) : 0xFFFFFFFFu)
                                  : blocks;
        // Byte 1 sets IMMED, so the drive answers at once while the loop below polls. The count
        // goes in bytes 4 to 7, the format type bytes differ for DVD+RW and BD-RE, and byte 11 is
        // 1 for a DVD+RW with nonzero background status.
        uint8_t list[12] = {0, 0x02};
        PutBe32(list + 4, size);
        if (media == kMediaDvdPlusRw) {
            list[8] = 0x98;
            list[11] = background != 0 ? 1 : 0;
        } else if (media == kMediaBdRe) {
            list[8] = 0xC0;
            list[10] = 0x10;
        }
        LBurnResult format;
        // The format's result is kept apart and `result` stays cleared, so LMmcEraseDisc judges a
        // failure by the drive's sense alone.
        const int status = LMmcFormatUnit(format, context, device, list);
        if (status != 0)
            return status;
    }
    // A DVD+RW starts formatting in the background; the drive takes writes
    // once it says so.
    LMmcClock& clock = device.Clock();
    const uint64_t start = clock.NowMs();
    // Polls every 100 ms until a read succeeds and, for DVD+RW, the background status is no longer
    // 0; it gives up after kMmcLongestWaitMs or on a stop request.
    while (!context.IsStopRequested()) {
        LMmcReadDiscInformation(result, context, device, disc);
        if (result.code == kBurnUserCanceled)
            return 1;
        if (result.Ok() && !(media == kMediaDvdPlusRw && disc.BackgroundFormat() == 0))
            break;
        if (clock.NowMs() - start >= kMmcLongestWaitMs)
            break;
        if (clock.Sleep(context, 100)) {
            result.Set(kBurnUserCanceled);
            return 1;
        }
    }
    // A read failure left over from the wait is dropped.
    result.Clear();
    // Clearing starts at LBA 0 and covers 32 groups: 1024 blocks on BD-RE, 512 elsewhere, 2048
    // bytes each.
    const uint32_t group = media == kMediaBdRe ? 32 : 16;
    std::vector<uint8_t> zeros(size_t(group) * 2048, 0);
    for (uint32_t i = 0; i < 32; ++i) {
        // A stop request does not interrupt the clearing; it only shows this status line while the
        // writes go on.
        if (context.IsStopRequested())
            context.MessageLevel("Waiting for drive to finish operation...", 0);
        LMmcWriteBlocks(result, context, device, zeros.data(), i * group, group, 2048);
        if (!result.Ok())
            return result.code == kBurnUserCanceled ? 1 : 2;
    }
    LMmcSynchronizeCache(result, context, device);
    // A cancel in the writes or the flush maps to 1, any other failure to 2.
    return result.Ok() ? 0 : (result.code == kBurnUserCanceled ? 1 : 2);
}

} // namespace

void LMmcEraseDisc(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t media,
                   uint8_t blankType, uint32_t blocks)
{
    result.Clear();
    context.MessageLevelF(0, "%s Disc", blankType == 5 ? "Opening" : "Erasing");
    context.MessageLevel("Please Wait...", 1);
    // There are at most two passes, and the second follows only an eject and reload after sense
    // 3/57/00.
    for (int attempt = 0;; ++attempt) {
        int status = 2;
        if (media == kMediaCdRw || media == kMediaDvdRw) {
            // Byte 1 sets IMMED (0x10) with the blank type in its low three bits; the start
            // address in bytes 2 to 5 is 0 when blocks is 0xFFFFFFFF.
            uint8_t cdb[12] = {kMmcOpBlank, uint8_t(0x10 | (blankType & 0x07)), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            PutBe32(cdb + 2, blocks == 0xFFFFFFFFu ? 0 : blocks);
            status =
                device.ExecuteCommand(context, cdb, 12, nullptr, 0, NormalMs(device), LScsiDirection::kNone);
        } else if (media == kMediaDvdPlusRw || media == kMediaBdRe || media == kMediaHdDvdRam) {
            status = FormatOverwritable(result, context, device, media, blocks);
            // A formatting failure that carries its own result and lacks sense 3/57/00 returns
            // with that result.
            if (status == 2 && !result.Ok() && !device.SenseIs(3, 0x57, 0))
                return;
        } else {
            result.Set(kBurnScsiError, "This disc cannot be erased");
            return;
        }
        if (status == 1) {
            result.Set(kBurnUserCanceled);
            return;
        }
        // Sense 3/57/00 on the first pass leads to an eject, a reload and another try; on the
        // second pass it is reported as an unreadable disc.
        if (status != 0 && device.SenseIs(3, 0x57, 0)) {
            if (attempt > 0) {
                result.Set(kBurnUnreadableDisc, nullptr, device.LastSense());
                return;
            }
            LMmcEjectAndReload(result, context, device);
            if (!result.Ok())
                return;
            continue;
        }
        if (status != 0) {
            result.Set(kBurnScsiError, "Erase failed", device.LastSense());
            return;
        }
        // The drive is then polled with the busy bar for up to 600000 ms, ten minutes.
        LMmcWaitWithBusyBar(result, context, device, 600000, LMmcPoll::kTestUnitReady);
        return;
    }
}

namespace {

// Blocks before a lead-out start given as minute, second and frame; the
// address counts the two-second pre-gap of the first track.
uint32_t BlocksBeforeMsf(uint8_t minute, uint8_t second, uint8_t frame)
{
    // 79:59:74 gives (79 × 60 + 59) × 75 + 74 = 359999 frames, hence 359849 blocks; 00:02:00 or
    // less gives 0.
    const uint32_t frames = (uint32_t(minute) * 60 + second) * 75 + frame;
    return frames > 150 ? frames - 150 : 0;
}

} // namespace

void LMmcGetWritableBlocks(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                           const LMmcDiscInfo& disc, uint32_t media, uint32_t& blocks)
{
    result.Clear();
    blocks = 0;
    uint32_t count = 0;
    // Media codes from kMediaDvdR upward, except DVD+R, first ask the drive for its capacity.
    if (media >= kMediaDvdR && media != kMediaDvdPlusR) {
        if (media == kMediaBdRe) {
            // READ CAPACITY gives the last address; the disc holds one more
            // block than that.
            const uint32_t last = LMmcGetExistingSessionSize(context, device, media, true);
            if (last != 0) {
                blocks = last + 1;
                return;
            }
        }
        const int64_t formatted = LMmcReadFormatCapacities(context, device, media, count, false);
        if (formatted != -1) {
            blocks = uint32_t(formatted);
            return;
        }
    }
    // Bytes 20 to 23 of the disc information give the last possible lead-out start; all 0xFF or
    // all zero in its last three bytes means unknown.
    const uint8_t* leadOut = disc.raw + 20;
    const bool allFf = leadOut[1] == 0xFF && leadOut[2] == 0xFF && leadOut[3] == 0xFF;
    const bool allZero = leadOut[1] == 0 && leadOut[2] == 0 && leadOut[3] == 0;
    if (!allFf && !allZero) {
        if (media == kMediaDvdPlusR) {
            // On DVD+R both fields are block addresses, so the capacity is the lead-out start less
            // the value in bytes 16 to 19.
            const uint32_t end = Be32(disc.raw + 20);
            const uint32_t start = Be32(disc.raw + 16);
            blocks = end > start ? end - start : 0;
        } else {
            blocks = BlocksBeforeMsf(leadOut[1], leadOut[2], leadOut[3]);
        }
        return;
    }
    // Next comes the ATIP, whose bytes 12 to 14 give a lead-out start as minute, second and frame.
    LMmcAtip atip;
    LMmcReadAtip(result, context, device, atip);
    if (result.Ok()) {
        blocks = BlocksBeforeMsf(atip.raw[12], atip.raw[13], atip.raw[14]);
        return;
    }
    result.Clear();
    // After that, READ FORMAT CAPACITIES is tried for any media, and last the free blocks of track
    // 255.
    const int64_t formatted = LMmcReadFormatCapacities(context, device, media, count, false);
    if (formatted != -1) {
        blocks = uint32_t(formatted);
        return;
    }
    LMmcTrackInfo track;
    LMmcReadTrackInformation(result, context, device, track, 255);
    // A failed read keeps its own code 46: the drive did not answer, which
    // says nothing about the disc being burned already.
    if (!result.Ok())
        return;
    // No free blocks means the disc is already full; 0xFFFFFFFF is reported as unreadable.
    if (track.freeBlocks == 0) {
        result.Set(kBurnDiscAlreadyBurned);
        return;
    }
    if (track.freeBlocks == 0xFFFFFFFFu) {
        result.Set(kBurnDiscUnreadable);
        return;
    }
    blocks = track.freeBlocks;
}

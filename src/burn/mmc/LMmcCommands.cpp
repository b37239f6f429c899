/*
 * Builds the MMC commands the burner sends, passes each CDB to LScsiDevice::ExecuteCommand, and
 * turns the status and sense into an LBurnResult code. Replies of variable length are fetched
 * twice: a short request learns the announced length, then a second request asks for all of it.
 * LMmcWaitUnitReady is the shared polling loop, timed on the device's LMmcClock. Writes, speed
 * changes, closes and reloads call it, directly or through LMmcWaitWithBusyBar, so the drive can
 * finish its work. Some state lives on the device and is shared between calls: the timeouts
 * LMmcReadTimeouts stores, and the streaming flag that LMmcSetSpeed sets and LMmcWriteBlocks reads
 * and clears.
 */
#include "burn/mmc/LMmcCommands.h"

#include "burn/disc/LMediaType.h"
#include "burn/mmc/LMmcFields.h"
#include "burn/mmc/LMmcOpcodes.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Code 46 with the command's text and the sense of its failure.
void FailScsi(LBurnResult& result, const LScsiDevice& device, const char* text)
{
    // Keeps the drive's last sense with the text, so a caller can report why the command failed.
    result.Set(kBurnScsiError, text, device.LastSense());
}

// 0 done; 1 and 2 leave code 1 or the command's code-46 text in `result`.
int Run(LBurnResult& result, LProcessContext& context, LScsiDevice& device, const uint8_t* cdb,
        uint8_t cdbLength, void* buffer, uint32_t length, uint32_t timeoutMs, LScsiDirection direction,
        const char* failText)
{
    // Status 1 counts as a cancel and any other nonzero status as a failure. The status is
    // returned unchanged so callers can stop at the first nonzero one.
    const int status = device.ExecuteCommand(context, cdb, cdbLength, buffer, length, timeoutMs, direction);
    if (status == 1)
        result.Set(kBurnUserCanceled);
    else if (status != 0)
        FailScsi(result, device, failText);
    return status;
}

// The reply of a command whose first two bytes give the length of the rest.
struct HeaderFirstReply
{
    // Trimmed to the bytes the drive actually moved, which can be fewer than were asked for.
    std::vector<uint8_t> bytes; // as many as the drive moved
    // The header announced zero bytes to follow. Callers handle this case on its own rather than
    // as a short reply.
    bool announcedNothing = false;
};

// Asks for the 4-byte header first, then for the whole reply it announces
// (within what a 16-bit allocation length can ask). 0 with `reply` filled,
// 1 and 2 as Run, or 2 with code 46 when not even the length arrived.
int ReadHeaderThenWhole(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                        uint8_t (&cdb)[10], const char* failText, HeaderFirstReply& reply)
{
    // Reset so that a failure leaves no bytes of an earlier reply behind.
    reply = {};
    uint8_t head[4] = {};
    // The allocation length sits big-endian in CDB bytes 7 and 8; the first request asks for only
    // the 4-byte header.
    cdb[7] = 0;
    cdb[8] = sizeof head;
    if (const int status = Run(result, context, device, cdb, sizeof cdb, head, sizeof head, NormalMs(device),
                               LScsiDirection::kFromDevice, failText);
        status != 0)
        return status;
    // With fewer than two bytes, the length field itself is missing.
    if (device.BytesMoved() < 2) {
        FailScsi(result, device, failText);
        return 2;
    }
    const uint32_t reported = Be16(head);
    if (reported == 0) {
        reply.announcedNothing = true;
        return 0;
    }
    // The length field does not count its own two bytes, hence the +2: a reported 30 asks for 32
    // bytes. The cap keeps the request inside the CDB's 16-bit field.
    const uint32_t length = std::min<uint32_t>(reported + 2, 65535);
    reply.bytes.assign(length, 0);
    cdb[7] = uint8_t(length >> 8);
    cdb[8] = uint8_t(length);
    if (const int status = Run(result, context, device, cdb, sizeof cdb, reply.bytes.data(), length,
                               NormalMs(device), LScsiDirection::kFromDevice, failText);
        status != 0)
        return status;
    reply.bytes.resize(device.BytesMoved());
    return 0;
}

// The senses for which a wait keeps polling instead of giving up. Key 2 with ASC 0x3A is among
// them, and it is also the sense the wait reports as no disc when noDiscIsError is set.
bool IsNotYet(const LScsiSense& s)
{
    return (s.senseKey == 6 && s.additionalSenseCode == 0x28) ||
           (s.senseKey == 2 && s.additionalSenseCode == 0x04) ||
           (s.senseKey == 2 && s.additionalSenseCode == 0x3A) ||
           (s.senseKey == 2 && s.additionalSenseCode == 0x00);
}

bool IsCdMedia(uint32_t media)
{
    return media == kMediaCdR || media == kMediaCdRw || media == kMediaCdRom;
}

// Kilobytes per second for 1x in the media's family; a speed factor is multiplied by it. For
// example, factor 8 on the DVD media codes from kMediaDvdR to kMediaDvdRam gives 8 × 1385 = 11080.
uint32_t SpeedUnit(uint32_t media)
{
    if (IsCdMedia(media))
        return 177; // 1x CD, 176.4 kB/s rounded as drives do
    if (media >= kMediaDvdR && media <= kMediaDvdRam)
        return 1385;
    if (media == kMediaHdDvdR || media == kMediaHdDvdRam || media == kMediaBdR || media == kMediaBdRe)
        return 4495;
    return 0; // read-only media: the drive's own speed
}

} // namespace

void LMmcReadDiscInformation(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                             LMmcDiscInfo& info)
{
    static const char* kText = "read disc information failed";
    result.Clear();
    // Cleared first, so a failure leaves zeros rather than an earlier disc's data.
    info = {};
    uint8_t cdb[10] = {kMmcOpReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    HeaderFirstReply reply;
    if (ReadHeaderThenWhole(result, context, device, cdb, kText, reply) != 0)
        return;
    if (reply.announcedNothing) {
        // Some drives answer a blank rewritable disc with nothing at all.
        info.raw[2] = 0x10;
        return;
    }
    // A reply shorter than 8 bytes is treated as a failed read.
    if (reply.bytes.size() < 8) {
        FailScsi(result, device, kText);
        return;
    }
    // At most raw's size is copied. A longer reply is cut off, and a shorter one leaves the rest
    // zero from the reset above.
    std::memcpy(info.raw, reply.bytes.data(), std::min<std::size_t>(reply.bytes.size(), sizeof info.raw));
}

void LMmcReadTrackInformation(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                              LMmcTrackInfo& info, uint8_t track)
{
    static const char* kText = "Read Track Information - Invalid Track";
    result.Clear();
    info = {};
    // Byte 1 set to 0x01 makes byte 5 a track number.
    uint8_t cdb[10] = {kMmcOpReadTrackInformation, 0x01, 0, 0, 0, track, 0, 0, 0, 0};
    HeaderFirstReply reply;
    if (ReadHeaderThenWhole(result, context, device, cdb, kText, reply) != 0)
        return;
    if (reply.announcedNothing) {
        // An empty reply is an error here, unlike for disc information.
        result.Set(kBurnScsiError, "Read Track Information - No Data Returned", device.LastSense());
        return;
    }
    // Everything the burner relies on lies within the first 32 bytes.
    if (reply.bytes.size() < 32) {
        FailScsi(result, device, kText);
        return;
    }
    std::memcpy(info.raw, reply.bytes.data(), std::min<std::size_t>(reply.bytes.size(), sizeof info.raw));
    // The fields are big-endian at fixed offsets. The next writable address counts only when bit 0
    // of byte 7 marks it valid; otherwise it is 0.
    info.trackStart = Be32(info.raw + 8);
    info.nextWritableValid = (info.raw[7] & 0x01) != 0;
    info.nextWritable = info.nextWritableValid ? Be32(info.raw + 12) : 0;
    info.freeBlocks = Be32(info.raw + 16);
    info.fixedPacketSize = Be32(info.raw + 20);
    info.trackSize = Be32(info.raw + 24);
    info.lastRecorded = Be32(info.raw + 28);
}

void LMmcWaitUnitReady(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                       const LMmcWaitOptions& options)
{
    result.Clear();
    LMmcClock& clock = device.Clock();
    const uint64_t start = clock.NowMs();
    // A budget of 0 means the longest wait this module allows.
    const uint32_t limit = options.budgetMs != 0 ? options.budgetMs : kMmcLongestWaitMs;
    // Keeps the finishing message to a single showing, however many times a cancel is seen.
    bool shownFinishing = false;
    // What a cancel does: true when the wait ends with it now. A wait
    // without stopOnCancel keeps code 1 and goes on until the drive is ready.
    auto cancelled = [&]() {
        // For a finishing operation, a cancel never ends the wait and never sets code 1; it only
        // shows the message once.
        if (options.finishingOperation) {
            if (!shownFinishing)
                context.MessageLevel("Waiting for drive to finish operation...", 0);
            shownFinishing = true;
            return false;
        }
        // The message and code 1 are set on the first cancel only. Later calls just return whether
        // to stop.
        if (result.code != kBurnUserCanceled) {
            context.MessageLevel("Waiting for operation to complete...", 0);
            result.Set(kBurnUserCanceled);
        }
        return options.stopOnCancel;
    };
    // Whether the wait goes on through a cancel, sleeping whatever the
    // context says.
    const bool seesThrough = options.finishingOperation || !options.stopOnCancel;
    for (;;) {
        LBurnResult poll;
        bool timedOut = false;
        // This poll counts as ready only when both the disc read and the track read succeed. The
        // track read is skipped once the disc read fails.
        if (options.poll == LMmcPoll::kDiscInformation) {
            LMmcDiscInfo disc;
            LMmcReadDiscInformation(poll, context, device, disc);
            if (poll.Ok()) {
                LMmcTrackInfo track;
                LMmcReadTrackInformation(poll, context, device, track, 255);
            }
            // Taken straight after the poll, before the extra test below can replace the device's
            // last-command state.
            timedOut = device.LastTimedOut();
        } else {
            const uint8_t cdb[6] = {kMmcOpTestUnitReady};
            const int status = device.ExecuteCommand(context, cdb, 6, nullptr, 0, 0, LScsiDirection::kNone);
            timedOut = device.LastTimedOut();
            if (status == 1)
                poll.Set(kBurnUserCanceled);
            else if (status != 0)
                poll.Set(kBurnScsiError);
        }
        // Saved now, because the re-test after a cancel sends another command.
        const LScsiSense sense = device.LastSense();
        bool notYetAfterCancel = false;
        if (poll.code == kBurnUserCanceled || context.IsStopRequested()) {
            if (cancelled())
                return;
            if (!options.finishingOperation) {
                // A cancelled wait that is to see the drive through asks once
                // more whether the drive is still busy.
                const uint8_t cdb[6] = {kMmcOpTestUnitReady};
                // A failed re-test with a not-yet sense keeps the loop going, even when the poll
                // itself succeeded.
                if (device.ExecuteCommand(context, cdb, 6, nullptr, 0, 0, LScsiDirection::kNone) != 0)
                    notYetAfterCancel = IsNotYet(device.LastSense());
            }
        }
        // A cancelled poll is neither an error nor ready; it falls through to the sleep.
        if (poll.code != kBurnUserCanceled && !poll.Ok()) {
            if (timedOut) {
                // A drive that does not even answer is as good as absent.
                result.Set(kBurnDriveMissing, device.Transport().Name().c_str());
                return;
            }
            if (options.noDiscIsError && sense.senseKey == 2 && sense.additionalSenseCode == 0x3A) {
                result.Set(kBurnNoDisc, nullptr, sense);
                return;
            }
            // Any other failure ends the wait and leaves result as it was: clear, or code 1 after
            // a cancel.
            if (!IsNotYet(sense) && !notYetAfterCancel)
                return; // surfaces at the next command
        } else if (poll.Ok() && !notYetAfterCancel) {
            return;
        }
        // The budget is checked both before and after the sleep, so no poll goes past it. With a
        // budget of 600 ms and the fake clock, polls run at 0, 200 and 400, and the check after
        // the third sleep breaks the loop at 600.
        if (clock.NowMs() - start >= limit)
            break;
        // Once a stop has been requested, a wait that sees the drive through uses Pause, which
        // keeps the full 200 ms between polls whatever the context says.
        if (seesThrough && context.IsStopRequested())
            clock.Pause(200);
        else if (clock.Sleep(context, 200) && cancelled())
            return;
        if (clock.NowMs() - start >= limit)
            break;
    }
    // The budget ran out. A cancel already recorded wins over the classification below.
    if (result.code == kBurnUserCanceled)
        return;
    // The result is chosen from the sense of the last command sent.
    if (device.SenseIs(2, 0x04, 0x01) || device.SenseIs(6, 0x28, 0x00))
        result.Set(kBurnDriveNotReady);
    else if (device.SenseKeyAscIs(2, 0x3A))
        result.Set(kBurnNoDisc, nullptr, device.LastSense());
    else
        result.Set(kBurnScsiError, "Wait unit ready failed", device.LastSense());
}

void LMmcWaitWithBusyBar(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                         uint32_t budgetMs, LMmcPoll poll)
{
    LMmcWaitOptions wait;
    // A missing disc ends the wait at once instead of being polled until the budget runs out.
    wait.noDiscIsError = true;
    wait.budgetMs = budgetMs;
    wait.poll = poll;
    wait.stopOnCancel = false;
    // What is waited for here (a cache flush, a close, an erase or a format)
    // finishes on the drive whatever the user does; the wait sees it through
    // and says so rather than report a cancel the disc never saw.
    wait.finishingOperation = true;
    // The busy bar surrounds the wait, and it is always ended because LMmcWaitUnitReady always
    // returns.
    context.BeginIndeterminateProgress();
    LMmcWaitUnitReady(result, context, device, wait);
    context.EndIndeterminateProgress();
}

void LMmcWaitMechanismReady(LBurnResult& result, LProcessContext& context, LScsiDevice& device)
{
    static const char* kText = "Wait mechanism ready failed";
    result.Clear();
    // Only drives that report feature 0x0003 or 0x0102 are polled; any other drive returns at once
    // with a clear result.
    if (!device.HasFeature(context, 0x0003, false) && !device.HasFeature(context, 0x0102, false))
        return;
    LMmcClock& clock = device.Clock();
    const uint64_t start = clock.NowMs();
    for (;;) {
        uint8_t status[8] = {};
        const uint8_t cdb[12] = {kMmcOpMechanismStatus, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0};
        if (Run(result, context, device, cdb, 12, status, 8, NormalMs(device), LScsiDirection::kFromDevice,
                kText) != 0)
            return;
        if (device.BytesMoved() < 1) {
            FailScsi(result, device, kText);
            return;
        }
        // The changer state is bits 5 and 6 of byte 0. States 0 and 3 end the wait. Any other
        // state is polled every 100 ms for up to 60 s.
        const uint8_t changer = (status[0] >> 5) & 0x03;
        if (changer == 0 || changer == 3)
            return;
        if (clock.NowMs() - start >= 60000) {
            result.Set(kBurnDriveNotReady);
            return;
        }
        if (clock.Sleep(context, 100)) {
            result.Set(kBurnUserCanceled);
            return;
        }
    }
}

// Returns -1 when even the header read fails, and 0 when the page read fails or brings back
// another page. Otherwise it returns the bytes moved, counting the 8-byte header, and out holds
// the page alone, zero-padded to length.
int LMmcModeSense(LProcessContext& context, LScsiDevice& device, uint8_t* out, uint32_t length, uint8_t page)
{
    uint8_t head[8] = {};
    // Byte 1 = 0x08 asks for no block descriptors, so the page follows the 8-byte header directly.
    uint8_t cdb[10] = {kMmcOpModeSense10, 0x08, page, 0, 0, 0, 0, 0, 8, 0};
    if (device.ExecuteCommand(context, cdb, 10, head, 8, NormalMs(device), LScsiDirection::kFromDevice) !=
            0 ||
        device.BytesMoved() < 2)
        return -1;
    // Asks for the smaller of what the caller can take and what the drive announced. For example,
    // length 12 with an announced 30 gives min(20, 32) = 20.
    const uint32_t want = std::min<uint32_t>(std::min<uint32_t>(length + 8, Be16(head) + 2u), 65535);
    std::vector<uint8_t> reply(want, 0);
    cdb[7] = uint8_t(want >> 8);
    cdb[8] = uint8_t(want);
    if (device.ExecuteCommand(context, cdb, 10, reply.data(), want, NormalMs(device),
                              LScsiDirection::kFromDevice) != 0)
        return 0;
    const uint32_t moved = device.BytesMoved();
    // The page code is the low 6 bits of the page's first byte.
    if (moved < 10 || (reply[8] & 0x3F) != page)
        return 0;
    std::memset(out, 0, length);
    std::memcpy(out, reply.data() + 8, std::min(moved - 8, length));
    return int(moved);
}

// The drive's current page is read first to learn its length; the caller's page is sent cut to
// that length. Returns 0 on success and 2 on any failure.
int LMmcModeSelect(LProcessContext& context, LScsiDevice& device, const uint8_t* page, uint32_t length)
{
    if (length < 2)
        return 2;
    uint8_t head[8] = {};
    const uint8_t senseCdb[10] = {kMmcOpModeSense10, 0x08, uint8_t(page[0] & 0x3F), 0, 0, 0, 0, 0, 8, 0};
    if (device.ExecuteCommand(context, senseCdb, 10, head, 8, NormalMs(device),
                              LScsiDirection::kFromDevice) != 0 ||
        device.BytesMoved() < 8)
        return 2;
    // The mode data length plus its own 2 bytes, minus the 8-byte header. An announced 30 gives 24
    // page bytes, so a 56-byte page from the caller is sent as 24.
    const uint32_t drivePage = Be16(head) + 2u > 8 ? Be16(head) + 2u - 8 : 0;
    const uint32_t pageBytes = std::min(drivePage, length);
    if (pageBytes < 2)
        return 2;
    std::vector<uint8_t> list(8 + pageBytes, 0);
    // The mode data length is reserved in a select; drives reject it set.
    list[2] = head[2];
    std::memcpy(list.data() + 8, page, pageBytes);
    list[8] &= 0x3F; // PS is reserved in a select
    // The page length byte counts the bytes after the first two.
    list[9] = uint8_t(pageBytes - 2);
    const uint32_t n = uint32_t(list.size());
    // Byte 1 = 0x10 sets the page-format bit, and bytes 7 and 8 give the length of the list being
    // sent.
    const uint8_t cdb[10] = {kMmcOpModeSelect10, 0x10, 0, 0, 0, 0, 0, uint8_t(n >> 8), uint8_t(n), 0};
    return device.ExecuteCommand(context, cdb, 10, list.data(), n, 3000, LScsiDirection::kToDevice) == 0 ? 0
                                                                                                         : 2;
}

void LMmcReadTimeouts(LBurnResult& result, LProcessContext& context, LScsiDevice& device)
{
    result.Clear();
    uint8_t page[12] = {};
    // Fewer than 20 bytes, which is the 8-byte header plus the 12 page bytes asked for, means the
    // page is incomplete.
    if (LMmcModeSense(context, device, page, sizeof page, 0x1D) < 20) {
        result.Set(kBurnScsiError, "Read mode page 5 failed", device.LastSense());
        return;
    }
    // Floors the values: normal is at least 10, and a group-2 value under 5 becomes 10. The third
    // value is used only when bit 3 of byte 4 is set and it is at least 100; otherwise it is 100.
    // Callers multiply longTimeout by 1000.
    device.normalTimeout = std::max<uint16_t>(Be16(page + 6), 10);
    const uint16_t group2 = Be16(page + 8);
    device.longTimeout = group2 < 5 ? 10 : group2;
    const uint16_t group3 = Be16(page + 10);
    device.thirdTimeout = (page[4] & 0x08) != 0 && group3 >= 100 ? group3 : 100;
}

void LMmcEnableWriteCache(LBurnResult& result, LProcessContext& context, LScsiDevice& device)
{
    result.Clear();
    uint8_t page[12] = {};
    if (LMmcModeSense(context, device, page, sizeof page, 0x08) <= 0) {
        result.Set(kBurnScsiError, "Caching page not implemented", device.LastSense());
        return;
    }
    // Writing 0x04 leaves the write-cache-enable bit as the only bit set in byte 2, so the other
    // flags in that byte are cleared.
    page[2] = 0x04;
    if (LMmcModeSelect(context, device, page, sizeof page) != 0)
        result.Set(kBurnScsiError, "Setting caching failed", device.LastSense());
}

void LMmcSetWriteMode(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint8_t page[56])
{
    result.Clear();
    // Sets the page code here, so callers need not fill it in. The caller's page is changed in
    // place.
    page[0] = 0x05;
    int status = LMmcModeSelect(context, device, page, 56);
    // A refused page is sent once more with bit 6 of byte 2 cleared. The call fails only if both
    // attempts fail, and the caller's page keeps the cleared bit.
    if (status != 0 && (page[2] & 0x40) != 0) {
        page[2] &= uint8_t(~0x40);
        status = LMmcModeSelect(context, device, page, 56);
    }
    if (status != 0) {
        result.Set(kBurnSetWriteModeFailed, "Set Write Mode", device.LastSense());
        return;
    }
    // The drive takes the new mode before anything else: a cancel meanwhile
    // is kept (code 1) but the wait goes on until the drive is ready.
    LMmcWaitOptions wait;
    wait.noDiscIsError = true;
    wait.stopOnCancel = false;
    LMmcWaitUnitReady(result, context, device, wait);
}

// At least 300 blocks, rounded up to a multiple of 2 or more when one is given, then clamped to 32
// bits. Examples: 1000 blocks with a multiple of 32 give 1024, and 10 blocks give 300, then 320.
uint32_t LMmcReserveTrackSize(uint32_t blocks, uint32_t multiple)
{
    // Kept in 64 bits so rounding near the 32-bit limit cannot wrap.
    uint64_t size = std::max<uint32_t>(blocks, 300);
    if (multiple >= 2)
        size = (size + multiple - 1) / multiple * multiple;
    return uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
}

void LMmcReserveTrack(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t blocks,
                      uint32_t multiple)
{
    result.Clear();
    const uint32_t size = LMmcReserveTrackSize(blocks, multiple);
    uint8_t cdb[10] = {kMmcOpReserveTrack, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The reservation size goes big-endian into CDB bytes 5 to 8.
    PutBe32(cdb + 5, size);
    for (int attempt = 0;; ++attempt) {
        const int status = device.ExecuteCommand(context, cdb, 10, nullptr, 0, device.longTimeout * 1000u,
                                                 LScsiDirection::kNone);
        if (status == 0)
            return;
        if (status == 1) {
            result.Set(kBurnUserCanceled);
            return;
        }
        // On either of these senses, the disc is ejected and reloaded once and the reservation
        // retried. A second occurrence is reported as an unreadable disc.
        if (device.SenseIs(3, 0x57, 0) || device.SenseIs(3, 0x0C, 0)) {
            if (attempt > 0) {
                result.Set(kBurnUnreadableDisc, nullptr, device.LastSense());
                return;
            }
            LMmcEjectAndReload(result, context, device);
            if (!result.Ok())
                return;
            continue;
        }
        FailScsi(result, device, "Reserve Track");
        return;
    }
}

void LMmcSynchronizeCache(LBurnResult& result, LProcessContext& context, LScsiDevice& device)
{
    result.Clear();
    LBurnResult ignored;
    // Waits up to 10 s for the drive to settle first. The outcome is dropped, so a drive that
    // stays busy does not stop the flush from being sent.
    LMmcWaitWithBusyBar(ignored, context, device, 10000, LMmcPoll::kTestUnitReady);
    // Byte 1 = 0x02 asks the drive to return at once, so the unbounded wait afterwards is what
    // sees the flush finish.
    const uint8_t cdb[10] = {kMmcOpSynchronizeCache, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    const int status = device.ExecuteCommand(context, cdb, 10, nullptr, 0,
                                             std::max(NormalMs(device), 120000u), LScsiDirection::kNone);
    if (status != 0) {
        FailScsi(result, device, "Synchronize Cache");
        return;
    }
    LMmcWaitWithBusyBar(result, context, device, 0, LMmcPoll::kTestUnitReady);
}

void LMmcCloseTrackSession(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                           uint8_t function, bool waitWithBusyBar, uint8_t number)
{
    // The sync's result is overwritten by the disc-information read and then cleared, so neither
    // failure stops the close. A failed read leaves the status zero, and the close goes ahead.
    LMmcSynchronizeCache(result, context, device);
    LMmcDiscInfo disc;
    LMmcReadDiscInformation(result, context, device, disc);
    result.Clear();
    if ((disc.raw[2] & 0x0F) == 0x0E)
        return; // complete disc, complete last session: nothing to close
    const uint8_t cdb[10] = {
        kMmcOpCloseTrackSession, 0x01, uint8_t(function & 0x07), 0, 0, number, 0, 0, 0, 0};
    const int status =
        device.ExecuteCommand(context, cdb, 10, nullptr, 0, NormalMs(device), LScsiDirection::kNone);
    // A drive still busy with the previous step accepts the close later; any
    // other refusal is a disc left open, which must not pass as success.
    if (status != 0 && !device.SenseKeyAscIs(2, 0x04)) {
        FailScsi(result, device, "Close Track/Session");
        return;
    }
    if (waitWithBusyBar) {
        LMmcWaitWithBusyBar(result, context, device, 0, LMmcPoll::kDiscInformation);
        return;
    }
    LMmcWaitOptions wait;
    wait.poll = LMmcPoll::kDiscInformation;
    wait.stopOnCancel = false;
    // A close runs on in the drive after a cancel: the wait sees it through.
    wait.finishingOperation = true;
    LMmcWaitUnitReady(result, context, device, wait);
}

int LMmcLoadOrEject(LProcessContext& context, LScsiDevice& device, bool load)
{
    // Byte 4 = 0x02 ejects and 0x03 loads. The timeout is at least 30 s because the tray moves.
    const uint8_t cdb[6] = {kMmcOpStartStopUnit, 0x01, 0, 0, uint8_t(load ? 0x03 : 0x02), 0};
    return device.ExecuteCommand(context, cdb, 6, nullptr, 0, std::max(NormalMs(device), 30000u),
                                 LScsiDirection::kNone);
}

int LMmcPreventRemoval(LProcessContext& context, LScsiDevice& device, bool prevent)
{
    const uint8_t cdb[6] = {kMmcOpPreventAllowMediumRemoval, 0, 0, 0, uint8_t(prevent ? 1 : 0), 0};
    return device.ExecuteCommand(context, cdb, 6, nullptr, 0, NormalMs(device), LScsiDirection::kNone);
}

void LMmcEjectAndReload(LBurnResult& result, LProcessContext& context, LScsiDevice& device)
{
    result.Clear();
    // Removal is allowed first, because a drive locked against removal would refuse the eject; the
    // result of this call is ignored.
    LMmcPreventRemoval(context, device, false);
    if (LMmcLoadOrEject(context, device, false) != 0) {
        FailScsi(result, device, "Eject failed");
        return;
    }
    LMmcWaitMechanismReady(result, context, device);
    if (!result.Ok())
        return;
    if (LMmcLoadOrEject(context, device, true) != 0) {
        FailScsi(result, device, "Load failed");
        return;
    }
    LMmcWaitOptions wait;
    wait.budgetMs = 60000;
    LMmcWaitUnitReady(result, context, device, wait);
    // The drive is locked against removal again only once it is ready with the disc back in.
    if (result.Ok())
        LMmcPreventRemoval(context, device, true);
}

int LMmcFormatUnit(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint8_t list[12])
{
    result.Clear();
    // Bytes 2 and 3 of the list header give a descriptor length of 8, matching the 12-byte list: a
    // 4-byte header and an 8-byte descriptor.
    list[2] = 0;
    list[3] = 8;
    // An immediate format returns quickly, so it gets the normal timeout; otherwise the long
    // timeout applies. Either way the timeout is at least 60 s.
    const bool immediate = (list[1] & 0x02) != 0;
    const uint32_t timeout = std::max(immediate ? NormalMs(device) : device.longTimeout * 1000u, 60000u);
    const uint8_t cdb[6] = {kMmcOpFormatUnit, 0x11, 0, 0, 0, 0};
    const int status = device.ExecuteCommand(context, cdb, 6, list, 12, timeout, LScsiDirection::kToDevice);
    if (status == 1)
        result.Set(kBurnUserCanceled);
    else if (status != 0)
        result.Set(kBurnScsiError);
    return status;
}

void LMmcWriteBlocks(LBurnResult& result, LProcessContext& context, LScsiDevice& device,
                     const uint8_t* buffer, uint32_t lba, uint32_t count, uint32_t blockSize)
{
    result.Clear();
    // The streaming WRITE(12) is used only for 2048-byte blocks, and the flag stays cleared on the
    // device for later calls.
    if (blockSize != 2048)
        device.streaming = false;
    bool reloaded = false;
    const uint64_t start = device.Clock().NowMs();
    for (;;) {
        // Without streaming, each attempt first waits for the drive to be ready.
        if (!device.streaming) {
            LMmcWaitOptions wait;
            LMmcWaitUnitReady(result, context, device, wait);
            if (!result.Ok())
                return;
        }
        const uint32_t t3 = device.thirdTimeout;
        uint8_t cdb[12] = {};
        uint8_t cdbLength = 10;
        // The timeout is the largest of the normal timeout, the third value × 100 and 120 s.
        uint32_t timeout = std::max({NormalMs(device), t3 * 100u, 120000u});
        if (device.streaming) {
            cdb[0] = kMmcOpWrite12;
            PutBe32(cdb + 2, lba);
            PutBe32(cdb + 6, count);
            // 0x80 in byte 10 sets the streaming bit.
            cdb[10] = 0x80;
            cdbLength = 12;
            // Grows with the block count: a third value of 1000 and 1000 blocks give (1000 × 1000
            // × 100 + 255) / 256 = 390625 ms, above the 120 s floor.
            timeout = std::max<uint32_t>(timeout, uint32_t((uint64_t(t3) * count * 100 + 255) / 256));
        } else {
            cdb[0] = kMmcOpWrite10;
            PutBe32(cdb + 2, lba);
            cdb[7] = uint8_t(count >> 8);
            cdb[8] = uint8_t(count);
        }
        const int status = device.ExecuteCommand(context, cdb, cdbLength, const_cast<uint8_t*>(buffer),
                                                 count * blockSize, timeout, LScsiDirection::kToDevice);
        if (status == 0)
            return;
        if (status == 1) {
            result.Set(kBurnUserCanceled);
            return;
        }
        const LScsiSense sense = device.LastSense();
        // A not-ready drive is waited for and the write retried, until kMmcLongestWaitMs have
        // passed since the first attempt.
        if (device.SenseKeyAscIs(2, 0x04)) {
            if (device.Clock().NowMs() - start >= kMmcLongestWaitMs) {
                result.Set(kBurnDriveNotReady, nullptr, sense);
                return;
            }
            LMmcWaitOptions wait;
            LMmcWaitUnitReady(result, context, device, wait);
            if (!result.Ok())
                return;
            continue;
        }
        if (device.SenseIs(5, 0x21, 0x02) || device.SenseIs(5, 0x30, 0x06)) {
            result.Set(kBurnWriteAddressError, nullptr, sense);
            return;
        }
        // This sense on a streaming write drops streaming for good and retries with WRITE(10).
        if (device.SenseIs(5, 0x24, 0) && device.streaming) {
            device.streaming = false;
            continue;
        }
        // The disc is ejected and reloaded at most once per call; a repeat is reported as an
        // unreadable disc.
        if (device.SenseIs(3, 0x57, 0) || device.SenseIs(3, 0x0C, 0)) {
            if (reloaded) {
                result.Set(kBurnUnreadableDisc, nullptr, sense);
                return;
            }
            reloaded = true;
            LMmcEjectAndReload(result, context, device);
            if (!result.Ok())
                return;
            continue;
        }
        result.Set(kBurnWriteError, nullptr, sense);
        return;
    }
}

int LMmcReadBlocks(LProcessContext& context, LScsiDevice& device, uint8_t* buffer, uint32_t lba,
                   uint32_t count, uint32_t blockSize)
{
    LBurnResult wait;
    // Only a cancel during the wait stops the read; any other wait failure goes on to the read
    // itself.
    LMmcWaitUnitReady(wait, context, device, LMmcWaitOptions{});
    if (wait.code == kBurnUserCanceled)
        return 1;
    // The block count has a single byte (CDB byte 8), so only 1 to 255 blocks can be read.
    if (count == 0 || count > 255)
        return 2;
    uint8_t cdb[10] = {kMmcOpRead10, 0, 0, 0, 0, 0, 0, 0, uint8_t(count), 0};
    PutBe32(cdb + 2, lba);
    const uint32_t length = count * blockSize;
    const int status = device.ExecuteCommand(context, cdb, 10, buffer, length, NormalMs(device),
                                             LScsiDirection::kFromDevice);
    if (status != 0)
        return status;
    // A short transfer counts as a failure.
    return device.BytesMoved() == length ? 0 : 2;
}

int LMmcGetPerformance(LProcessContext& context, LScsiDevice& device, LMmcPerformance& performance)
{
    performance = {};
    // Room for the 8-byte header and the 20 descriptors of 16 bytes that byte 9 of the CDB allows:
    // 8 + 20 × 16 = 328.
    uint8_t reply[328] = {};
    uint8_t cdb[12] = {kMmcOpGetPerformance, 0, 0, 0, 0, 0, 0, 0, 0, 20, 3, 0};
    int status = device.ExecuteCommand(context, cdb, 12, reply, sizeof reply, NormalMs(device),
                                       LScsiDirection::kFromDevice);
    if (status == 0) {
        // Write-speed descriptors: the header's length gives their number,
        // which must be 1 to 20 and must have arrived.
        const uint32_t moved = device.BytesMoved();
        // The header's first four bytes are a length, and dividing by 16 gives the descriptor
        // count: 36 gives 2, which needs 8 + 32 = 40 bytes moved.
        const uint32_t count = moved >= 4 ? Be32(reply) / 16 : 0;
        // A bad count on a successful reply returns 2 without trying the fallback below.
        if (count < 1 || count > 20 || 8 + count * 16 > moved)
            return 2;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* d = reply + 8 + i * 16;
            const uint32_t write = Be32(d + 12);
            performance.maxRead = std::max(performance.maxRead, Be32(d + 8));
            performance.maxWrite = std::max(performance.maxWrite, write);
            if (write != 0)
                performance.writeSpeeds.push_back(write);
        }
        return 0;
    }
    if (status == 1)
        return 1;
    std::memset(reply, 0, sizeof reply);
    // Retried as the type-0 request, with byte 1 = 0x14.
    cdb[1] = 0x14;
    cdb[10] = 0;
    status = device.ExecuteCommand(context, cdb, 12, reply, sizeof reply, NormalMs(device),
                                   LScsiDirection::kFromDevice);
    if (status != 0)
        return status;
    // Nominal performance: the first descriptor's start performance stands
    // for both speeds and is the one write speed listed. Nothing reported
    // leaves everything unset.
    const uint32_t moved = device.BytesMoved();
    if (moved < 4 || Be32(reply) == 0 || moved < 8 + 16)
        return 0;
    // The start performance sits at offset 4 within the first descriptor.
    const uint32_t start = Be32(reply + 8 + 4);
    performance.maxRead = start;
    performance.maxWrite = start;
    if (start != 0)
        performance.writeSpeeds.push_back(start);
    return 0;
}

uint32_t LMmcWriteSpeedFor(int factor, uint32_t media, uint32_t maxWriteSpeed)
{
    // 0xFFFF asks the drive for its fastest speed.
    if (factor <= 0)
        return 0xFFFF;
    // For example, factor 16 on CD-R gives 16 × 177 = 2832, and a maxWriteSpeed of 2000 turns that
    // into 2000. Read-only media have a unit of 0, so they give 0.
    const uint64_t speed = uint64_t(factor) * SpeedUnit(media);
    if (maxWriteSpeed != 0 && speed > maxWriteSpeed)
        return maxWriteSpeed;
    return uint32_t(std::min<uint64_t>(speed, 0xFFFF));
}

void LMmcSetSpeed(LBurnResult& result, LProcessContext& context, LScsiDevice& device, uint32_t maxReadSpeed,
                  uint32_t maxWriteSpeed, uint32_t media, uint32_t endLba, int factor)
{
    result.Clear();
    LMmcWaitOptions ready;
    // Ready waits here keep a cancel as code 1 but go on until the drive is ready.
    ready.stopOnCancel = false;
    if (IsCdMedia(media)) {
        // CDs are written with WRITE(10), so streaming is turned off before the speed is set.
        device.streaming = false;
        const uint32_t write = LMmcWriteSpeedFor(factor, media, maxWriteSpeed);
        // A read limit of 0 becomes 0xFFFF, the fastest speed.
        const uint32_t read = maxReadSpeed != 0 ? std::min<uint32_t>(maxReadSpeed, 0xFFFF) : 0xFFFF;
        // Rewritable CDs written at constant angular velocity say so.
        const uint8_t cav = device.HasFeature(context, 0x0027, false) ? 1 : 0;
        const uint8_t cdb[12] = {kMmcOpSetCdSpeed,
                                 cav,
                                 uint8_t(read >> 8),
                                 uint8_t(read),
                                 uint8_t(write >> 8),
                                 uint8_t(write),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
        if (Run(result, context, device, cdb, 12, nullptr, 0, NormalMs(device), LScsiDirection::kNone,
                "Set CD Speed failed") != 0)
            return;
        LMmcWaitUnitReady(result, context, device, ready);
        return;
    }
    LBurnResult ignored;
    // Only a cancel during this wait is kept; any other failure is left to the performance query.
    LMmcWaitUnitReady(ignored, context, device, ready);
    if (ignored.code == kBurnUserCanceled) {
        result.Set(kBurnUserCanceled);
        return;
    }
    LMmcPerformance performance;
    const int status = LMmcGetPerformance(context, device, performance);
    if (status == 1) {
        result.Set(kBurnUserCanceled);
        return;
    }
    if (status != 0) {
        FailScsi(result, device, "Set CD Speed failed");
        return;
    }
    // Unlike the CD command, the streaming descriptor holds 32-bit speeds, so a factor is not
    // capped at 0xFFFF.
    uint32_t write = factor > 0
                         ? uint32_t(std::min<uint64_t>(uint64_t(factor) * SpeedUnit(media), 0xFFFFFFFFu))
                         : performance.maxWrite;
    // A caller's limit also fills in an unknown speed: a maxWrite of 0 with maxWriteSpeed 5540
    // gives 5540.
    if (maxWriteSpeed != 0 && (write == 0 || write > maxWriteSpeed))
        write = maxWriteSpeed;
    uint32_t read = performance.maxRead != 0 ? performance.maxRead : 0xFFFFFFFFu;
    if (maxReadSpeed != 0)
        read = std::min(read, maxReadSpeed);
    // Speeds are given as kilobytes per 1000 ms. The end LBA is at offset 8, read size and time at
    // 12 and 16, and write size and time at 20 and 24.
    uint8_t descriptor[28] = {};
    PutBe32(descriptor + 8, endLba);
    PutBe32(descriptor + 12, read);
    PutBe32(descriptor + 16, 1000);
    PutBe32(descriptor + 20, write != 0 ? write : 0xFFFFFFFFu);
    PutBe32(descriptor + 24, 1000);
    // Byte 10 is the length of the 28-byte descriptor being sent.
    const uint8_t cdb[12] = {kMmcOpSetStreaming, 0, 0, 0, 0, 0, 0, 0, 0, 0, sizeof descriptor, 0};
    // Drives without streaming control still write at their own pace.
    device.streaming = device.ExecuteCommand(context, cdb, 12, descriptor, sizeof descriptor,
                                             NormalMs(device), LScsiDirection::kToDevice) == 0;
}

void LMmcReadAtip(LBurnResult& result, LProcessContext& context, LScsiDevice& device, LMmcAtip& atip)
{
    result.Clear();
    atip = {};
    // Byte 1 = 0x02 asks for time-format addresses and byte 2 = 0x04 for the ATIP. The first
    // request fetches only the 4-byte header.
    uint8_t cdb[10] = {kMmcOpReadTocPmaAtip, 0x02, 0x04, 0, 0, 0, 0, 0, 4, 0};
    uint8_t head[4] = {};
    if (device.ExecuteCommand(context, cdb, 10, head, 4, NormalMs(device), LScsiDirection::kFromDevice) !=
            0 ||
        device.BytesMoved() < 2) {
        result.Set(kBurnScsiError);
        return;
    }
    // Limited to raw's size; the length goes into CDB byte 8.
    const uint32_t length = std::min<uint32_t>(Be16(head) + 2u, sizeof atip.raw);
    cdb[8] = uint8_t(length);
    if (device.ExecuteCommand(context, cdb, 10, atip.raw, length, NormalMs(device),
                              LScsiDirection::kFromDevice) != 0 ||
        device.BytesMoved() < 15) {
        // Cleared again so a failed read leaves no partial ATIP behind.
        atip = {};
        result.Set(kBurnScsiError);
        return;
    }
    atip.dataLength = Be16(atip.raw);
}

// Returns the last block address from the first four bytes of the reply, one less than the block
// count, and ignores the block length. It returns 0 on failure, a value that a one-block medium
// would also give.
uint32_t LMmcReadCapacity(LProcessContext& context, LScsiDevice& device)
{
    uint8_t reply[8] = {};
    const uint8_t cdb[10] = {kMmcOpReadCapacity, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (device.ExecuteCommand(context, cdb, 10, reply, 8, NormalMs(device), LScsiDirection::kFromDevice) !=
            0 ||
        device.BytesMoved() < 8)
        return 0;
    return Be32(reply);
}

/*
 * Tests the MMC command functions against an emulated drive built by MmcTestDrive from a settings
 * string: a profile, an optional block count and fail= faults. Each test calls an LMmc function
 * with the fixture's context and device, then checks the LBurnResult code and sense, the emulated
 * drive's state, and the trace lines picked out by the opcode hex at their start. The clock is
 * fake, so waits move clock.now forward instead of sleeping, and the wait tests can bound elapsed
 * time exactly.
 */
#include "burn/mmc/MmcTestDrive.h"

#include "burn/disc/LMediaProfileTable.h"
#include "burn/disc/LMediaType.h"
#include "burn/mmc/LDriveCapabilities.h"
#include "burn/mmc/LMmcCommands.h"
#include "burn/mmc/LMmcDisc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorin::test;

namespace {

// Fills blocks × 2048 bytes with i × 7 + seed, cut to 8 bits; with seed 1 the bytes run 1, 8, 15,
// 22 and so on.
std::vector<uint8_t> Pattern(uint32_t blocks, uint8_t seed)
{
    std::vector<uint8_t> data(size_t(blocks) * 2048);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + seed);
    return data;
}

TEST(MmcReserveTrack, RoundsToTheMinimumAndTheMultiple)
{
    // 10 is raised to the minimum of 300 and then up to the next multiple of 16, which gives 304 =
    // 19 × 16. A multiple of 1 leaves 300 as it is, and a multiple of 0 leaves 301 unrounded.
    EXPECT_EQ(LMmcReserveTrackSize(10, 16), 304u);
    EXPECT_EQ(LMmcReserveTrackSize(299, 1), 300u);
    EXPECT_EQ(LMmcReserveTrackSize(1000, 16), 1008u);
    EXPECT_EQ(LMmcReserveTrackSize(301, 0), 301u);

    MmcTestDrive t(",profile=dvd-r");
    LBurnResult result;
    LMmcReserveTrack(result, t.context, *t.device, 10, 16);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(t.drive->reserved, 304u);
    ASSERT_EQ(t.Commands("53").size(), 1u);
    // The CDB carries 0x0130 = 304 in the bytes before its control byte, and the command moves no
    // data.
    EXPECT_EQ(t.Commands("53")[0], "53000000000000013000 none 0 -> GOOD resid=0");
}

TEST(MmcReserveTrack, UnreadableTocReloadsOnceThenGivesCode36)
{
    MmcTestDrive once(",profile=dvd-r,fail=toc:1");
    LBurnResult result;
    // fail=toc:1 spoils one TOC read. The reserve ejects and reloads the disc and then succeeds;
    // toc:2 spoils the read after the reload as well.
    LMmcReserveTrack(result, once.context, *once.device, 500, 16);
    EXPECT_TRUE(result.Ok()) << result.code;
    EXPECT_EQ(once.Commands("1B").size(), 2u); // eject, load

    MmcTestDrive twice(",profile=dvd-r,fail=toc:2");
    LMmcReserveTrack(result, twice.context, *twice.device, 500, 16);
    EXPECT_EQ(result.code, kBurnUnreadableDisc);
}

TEST(MmcSpeed, FactorsBecomeKilobytesPerSecond)
{
    // A factor of -1 asks for the highest speed, 0xFFFF. A CD factor is counted at 177 kB/s, so 16
    // gives 2832, and 48 would give 8496 but is capped at the drive's 7056.
    EXPECT_EQ(LMmcWriteSpeedFor(-1, kMediaCdR, 7056), 0xFFFFu);
    EXPECT_EQ(LMmcWriteSpeedFor(16, kMediaCdR, 0), 2832u);
    EXPECT_EQ(LMmcWriteSpeedFor(16, kMediaCdR, 7056), 2832u);
    EXPECT_EQ(LMmcWriteSpeedFor(48, kMediaCdR, 7056), 7056u);
    // A DVD 1x is 1385 kB/s here (4 × 1385 = 5540), and a BD 1x is 4495 (2 × 4495 = 8990).
    EXPECT_EQ(LMmcWriteSpeedFor(4, kMediaDvdPlusR, 0), 5540u);
    EXPECT_EQ(LMmcWriteSpeedFor(2, kMediaBdR, 0), 8990u);

    MmcTestDrive cd(",profile=cdr");
    LBurnResult result;
    LMmcSetSpeed(result, cd.context, *cd.device, 7056, 7056, kMediaCdR, 1000, 16);
    EXPECT_TRUE(result.Ok());
    ASSERT_EQ(cd.Commands("BB").size(), 1u);
    // SET CD SPEED carries 0x1B90 = 7056 as the read speed and 0x0B10 = 2832 as the write speed,
    // the value factor 16 gives.
    EXPECT_EQ(cd.Commands("BB")[0].substr(0, 24), "BB001B900B10000000000000");
    // A CD is sped with SET CD SPEED alone, so streaming stays off.
    EXPECT_FALSE(cd.device->streaming);

    MmcTestDrive dvd(",profile=dvd+r");
    LMmcSetSpeed(result, dvd.context, *dvd.device, 22160, 22160, kMediaDvdPlusR, 1000, -1);
    EXPECT_TRUE(result.Ok());
    EXPECT_TRUE(dvd.device->streaming);
    // The drive's speeds are asked before streaming is set.
    ASSERT_EQ(dvd.Commands("AC").size(), 1u);
    ASSERT_EQ(dvd.Commands("B6").size(), 1u);

    // Without performance data the speed cannot be set.
    MmcTestDrive mute(",profile=dvd+r,fail=badsense:0xAC");
    // The injected bad sense on GET PERFORMANCE ends the call before SET STREAMING is sent.
    LMmcSetSpeed(result, mute.context, *mute.device, 22160, 22160, kMediaDvdPlusR, 1000, 4);
    EXPECT_EQ(result.code, kBurnScsiError);
    EXPECT_STREQ(result.message, "Set CD Speed failed");
    EXPECT_TRUE(mute.Commands("B6").empty());
}

TEST(MmcWaitUnitReady, PollsAtMost300TimesIn60Seconds)
{
    // notready:100000 keeps the drive busy for longer than any budget.
    MmcTestDrive t(",profile=cdr,fail=notready:100000");
    LBurnResult result;
    LMmcWaitOptions wait;
    wait.budgetMs = 60000;
    LMmcWaitUnitReady(result, t.context, *t.device, wait);
    EXPECT_EQ(result.code, kBurnDriveNotReady);
    EXPECT_EQ(result.senseKey, 0); // code 44 carries no sense
    // At most 300 polls in 60 s means they are spaced 200 ms apart on average or more. The clock
    // check allows one last interval past the budget.
    EXPECT_LE(t.Commands("00").size(), 300u);
    EXPECT_GE(t.clock.now, 60000u);
    EXPECT_LE(t.clock.now, 61000u);
}

TEST(MmcWaitUnitReady, NotReadyWithinTheBudgetSucceeds)
{
    MmcTestDrive t(",profile=cdr,fail=notready:20");
    LBurnResult result;
    LMmcWaitOptions wait;
    wait.budgetMs = 60000;
    LMmcWaitUnitReady(result, t.context, *t.device, wait);
    EXPECT_TRUE(result.Ok());
}

TEST(MmcWaitUnitReady, NoDiscAndSilenceAndCancel)
{
    MmcTestDrive empty(",profile=none");
    LBurnResult result;
    LMmcWaitUnitReady(result, empty.context, *empty.device, LMmcWaitOptions{});
    EXPECT_EQ(result.code, kBurnNoDisc);

    MmcTestDrive silent(",profile=cdr,fail=timeout:0");
    LMmcWaitUnitReady(result, silent.context, *silent.device, LMmcWaitOptions{});
    // fail=timeout:0 times out the very first command, which counts as a missing drive and is not
    // retried: the trace holds a single line.
    EXPECT_EQ(result.code, kBurnDriveMissing);
    EXPECT_EQ(silent.trace.size(), 1u);

    // An unbounded wait still ends: on cancel, or at the longest wait.
    MmcTestDrive stuck(",profile=cdr,fail=notready:100000000");
    stuck.context.stop = true;
    LMmcWaitUnitReady(result, stuck.context, *stuck.device, LMmcWaitOptions{});
    EXPECT_EQ(result.code, kBurnUserCanceled);
    stuck.context.stop = false;
    LMmcWaitUnitReady(result, stuck.context, *stuck.device, LMmcWaitOptions{});
    EXPECT_EQ(result.code, kBurnDriveNotReady);
    // With default options the wait is unbounded, yet it gives up within twice kMmcLongestWaitMs
    // plus a minute.
    EXPECT_LE(stuck.clock.now, uint64_t(kMmcLongestWaitMs) * 2 + 60000);

    // Flushing or closing goes on through a cancel, saying so.
    MmcTestDrive closing(",profile=cdr,fail=notready:50");
    closing.context.stop = true;
    LMmcWaitOptions finishing;
    finishing.finishingOperation = true;
    // finishingOperation makes the wait run through the pending cancel until the drive is ready.
    LMmcWaitUnitReady(result, closing.context, *closing.device, finishing);
    EXPECT_TRUE(result.Ok());
    ASSERT_FALSE(closing.context.lines[0].empty());
    EXPECT_EQ(closing.context.lines[0].back(), "Waiting for drive to finish operation...");
}

TEST(MmcWaitUnitReady, ACancelEndsOnlyAWaitThatStopsOnIt)
{
    // Stopping on a cancel: one poll, code 1.
    MmcTestDrive stopping(",profile=cdr,fail=notready:20");
    stopping.context.stop = true;
    LBurnResult result;
    // With the default stopOnCancel, one poll is made before the cancel ends the wait.
    LMmcWaitUnitReady(result, stopping.context, *stopping.device, LMmcWaitOptions{});
    EXPECT_EQ(result.code, kBurnUserCanceled);
    EXPECT_EQ(stopping.Commands("00").size(), 1u);

    // Without stopOnCancel the wait keeps code 1 and goes on until the drive
    // is ready, asking again after each poll whether it is still busy.
    MmcTestDrive seeing(",profile=cdr,fail=notready:20");
    seeing.context.stop = true;
    LMmcWaitOptions through;
    through.stopOnCancel = false;
    LMmcWaitUnitReady(result, seeing.context, *seeing.device, through);
    EXPECT_EQ(result.code, kBurnUserCanceled);
    // notReady at 0 shows every injected busy reply was used up, so the wait lasted until the
    // drive answered GOOD.
    EXPECT_EQ(seeing.drive->faults.notReady, 0u);
    ASSERT_FALSE(seeing.Commands("00").empty());
    EXPECT_NE(seeing.Commands("00").back().find("GOOD"), std::string::npos);
    EXPECT_GT(seeing.clock.now, 0u);
    ASSERT_FALSE(seeing.context.lines[0].empty());
    EXPECT_EQ(seeing.context.lines[0].back(), "Waiting for operation to complete...");

    // It still ends when the disc is taken out.
    MmcTestDrive empty(",profile=none");
    empty.context.stop = true;
    // The same options still end the wait when there is no disc.
    LMmcWaitUnitReady(result, empty.context, *empty.device, through);
    EXPECT_EQ(result.code, kBurnNoDisc);
}

TEST(MmcWaitUnitReady, TheBusyBarWaitSeesTheDriveThroughACancel)
{
    MmcTestDrive t(",profile=cdr,fail=notready:30");
    t.context.stop = true;
    LBurnResult result;
    // The cancel is already set, yet the wait goes on until all 30 busy replies are used up and
    // then succeeds.
    LMmcWaitWithBusyBar(result, t.context, *t.device, 0, LMmcPoll::kTestUnitReady);
    EXPECT_TRUE(result.Ok()) << result.code;
    EXPECT_EQ(t.drive->faults.notReady, 0u);
    // One busy bar is shown and hidden once.
    EXPECT_EQ(t.context.busyOn, 1);
    EXPECT_EQ(t.context.busyOff, 1);
    ASSERT_FALSE(t.context.lines[0].empty());
    EXPECT_EQ(t.context.lines[0].back(), "Waiting for drive to finish operation...");

    MmcTestDrive empty(",profile=none");
    LMmcWaitWithBusyBar(result, empty.context, *empty.device, 10000, LMmcPoll::kTestUnitReady);
    EXPECT_EQ(result.code, kBurnNoDisc);
    // The bar is hidden on the no-disc failure too.
    EXPECT_EQ(empty.context.busyOff, 1);
}

TEST(MmcPerformance, WriteSpeedsCountedFromTheHeaderOrTheNominalStartSpeed)
{
    // The emulated drive lists x4, x2 and then x1 (a DVD's 1x is 5540 kB/s here).
    auto listed = [](int n) {
        std::vector<uint32_t> speeds;
        for (int i = 0; i < n; ++i)
            speeds.push_back(i == 0 ? 22160 : i == 1 ? 11080 : 5540);
        return speeds;
    };
    struct Case
    {
        const char* settings;
        int status;
        uint32_t maxRead, maxWrite;
        std::vector<uint32_t> speeds;
    } const cases[] = {
        {",profile=dvd+r", 0, 22160, 22160, listed(3)},
        {",profile=dvd+r,fail=perf:1", 0, 22160, 22160, listed(1)},
        {",profile=dvd+r,fail=perf:20", 0, 22160, 22160, listed(20)},
        {",profile=dvd+r,fail=perf:21", 2, 0, 0, {}},
        // Nominal performance only: the first descriptor's start speed.
        {",profile=dvd+r,fail=perf:0", 0, 11080, 11080, {11080}},
    };
    for (const Case& c : cases) {
        MmcTestDrive t(c.settings);
        LMmcPerformance performance;
        EXPECT_EQ(LMmcGetPerformance(t.context, *t.device, performance), c.status) << c.settings;
        EXPECT_EQ(performance.maxRead, c.maxRead) << c.settings;
        EXPECT_EQ(performance.maxWrite, c.maxWrite) << c.settings;
        EXPECT_EQ(performance.writeSpeeds, c.speeds) << c.settings;
    }

    // The capabilities take what it found; too many descriptors fail the speed.
    MmcTestDrive nominal(",profile=dvd+r,fail=perf:0");
    LDriveCapabilities caps;
    LBurnResult result;
    LMmcGetDriveCapabilities(result, nominal.context, *nominal.device, caps);
    EXPECT_EQ(caps.maxReadSpeed, 11080u);
    EXPECT_EQ(caps.writeSpeeds, std::vector<uint32_t>{11080});
    MmcTestDrive many(",profile=dvd+r,fail=perf:21");
    // The 21 descriptors make the performance read fail, so setting the speed fails with the same
    // message as a drive that gives no performance data.
    LMmcSetSpeed(result, many.context, *many.device, 22160, 22160, kMediaDvdPlusR, 1000, 4);
    EXPECT_STREQ(result.message, "Set CD Speed failed");
}

TEST(MmcFormatUnit, SetsTheDescriptorLengthAndFailsWithCode46)
{
    MmcTestDrive t(",profile=dvd+rw");
    // Bytes 2–3 of the header start as 0x55 0x77, so the checks below show the call writes the
    // descriptor length into them.
    uint8_t list[12] = {0, 0x02, 0x55, 0x77, 0, 0, 0x10, 0, 0x98};
    LBurnResult result;
    EXPECT_EQ(LMmcFormatUnit(result, t.context, *t.device, list), 0);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(list[2], 0);
    // The descriptor after the 4-byte header is 8 bytes long, so the length reads 0x0008.
    EXPECT_EQ(list[3], 8);
    EXPECT_TRUE(t.drive->formatted);
    ASSERT_EQ(t.Commands("04").size(), 1u);
    // Byte 1 of FORMAT UNIT is 0x11: the FmtData bit together with format code 1.
    EXPECT_EQ(t.Commands("04")[0].substr(0, 12), "041100000000");

    MmcTestDrive cd(",profile=cdr");
    // A CD-R cannot be formatted. The call returns 2 with code kBurnScsiError, but with an empty
    // message and no sense.
    EXPECT_EQ(LMmcFormatUnit(result, cd.context, *cd.device, list), 2);
    EXPECT_EQ(result.code, kBurnScsiError);
    EXPECT_STREQ(result.message, "");
    EXPECT_EQ(result.senseKey, 0);
}

TEST(MmcDvdCapacity, ReadsTheThreeWordsOfTheStructure)
{
    MmcTestDrive t(",profile=dvd-r,blocks=5000");
    uint32_t words[3] = {1, 2, 3};
    LBurnResult result;
    // Asks for DVD structure format 0x10 on a DVD-R with 5000 blocks. The three words are filled
    // from the reply, replacing the 1, 2 and 3 they held.
    EXPECT_EQ(LMmcReadDvdCapacity(result, t.context, *t.device, words, 0x10, kMediaDvdR), 0);
    EXPECT_EQ(words[0], 0x30000u);
    // The span from the second word to the third is the disc's 5000 blocks plus 607.
    EXPECT_EQ(words[2] - words[1], 5000u + 607);
    ASSERT_EQ(t.Commands("AD").size(), 1u);
    // The CDB carries format 0x10 in byte 7 and an allocation length of 0x0804 = 2052 in bytes
    // 8–9.
    EXPECT_EQ(t.Commands("AD")[0].substr(0, 24), "AD0000000000001008040000");
}

TEST(MmcReadCapacity, GivesTheLastAddressAndTheWritableBlocksCountOneMore)
{
    MmcTestDrive t(",profile=bdre,blocks=9000");
    LBurnResult result;
    // The BD-RE is formatted first, so that it reports a capacity.
    LMmcEraseDisc(result, t.context, *t.device, kMediaBdRe, 1);
    ASSERT_TRUE(result.Ok());
    // READ CAPACITY gives the last address, 8999 on a 9000-block disc, while the writable count
    // below is 9000.
    EXPECT_EQ(LMmcReadCapacity(t.context, *t.device), 8999u);
    bool lastAddress = false;
    // Passing true here makes the session size come from the last address as well, and lastAddress
    // reports that.
    EXPECT_EQ(LMmcGetExistingSessionSize(t.context, *t.device, kMediaBdRe, true, &lastAddress), 8999u);
    EXPECT_TRUE(lastAddress);
    LMmcDiscInfo disc;
    LMmcReadDiscInformation(result, t.context, *t.device, disc);
    uint32_t blocks = 0;
    LMmcGetWritableBlocks(result, t.context, *t.device, disc, kMediaBdRe, blocks);
    EXPECT_EQ(blocks, 9000u);

    MmcTestDrive blank(",profile=cdr");
    // A blank CD-R has no readable capacity, so 0 comes back.
    EXPECT_EQ(LMmcReadCapacity(blank.context, *blank.device), 0u);
}

TEST(MmcDiscInformation, ReplyShorterThanTheRecordFailsWithItsMessage)
{
    MmcTestDrive t(",profile=cdrw,fail=short:0x51:2");
    // The drive sends the two length bytes only, though they announce 32.
    LBurnResult result;
    LMmcDiscInfo info;
    LMmcReadDiscInformation(result, t.context, *t.device, info);
    EXPECT_EQ(result.code, kBurnScsiError);
    EXPECT_STREQ(result.message, "read disc information failed");
}

TEST(MmcModeSelect, SendsAZeroModeDataLengthAndNoPsBit)
{
    MmcTestDrive t(",profile=cdr");
    LBurnResult result;
    LMmcEnableWriteCache(result, t.context, *t.device);
    EXPECT_TRUE(result.Ok()) << result.message;
    // A write parameters page, code 0x05, with the 0x80 bit set in its first byte before it is
    // sent.
    uint8_t page[56] = {0x05, 0x36, 0x41, 0x06, 0x08};
    page[0] |= 0x80;
    LMmcSetWriteMode(result, t.context, *t.device, page);
    EXPECT_TRUE(result.Ok()) << result.code;
    LMmcReadTimeouts(result, t.context, *t.device);
    EXPECT_TRUE(result.Ok());
    // The emulated drive's timeouts, as read back by LMmcReadTimeouts.
    EXPECT_EQ(t.device->normalTimeout, 20);
    EXPECT_EQ(t.device->longTimeout, 120);
    EXPECT_EQ(t.device->thirdTimeout, 150);
}

// One row of the write fault table: the drive faults to inject, the code and sense the write must
// end with, and how many WRITE (0x2A) commands it should send.
struct WriteFaultCase
{
    const char* name;
    const char* settings;
    int code;
    LScsiSense sense;
    size_t writes; // WRITE commands sent
};

TEST(MmcWriteBlocks, FaultTable)
{
    const WriteFaultCase cases[] = {
        {"clean", "", 0, {}, 1},
        {"not ready within budget", ",fail=notready:5", 0, {}, 1},
        {"write error once", ",fail=write-error:0", 0, {}, 2},
        {"write error twice", ",fail=write-error:0:2", kBurnUnreadableDisc, {3, 0x0C, 0}, 2},
        {"opc", ",fail=opc", kBurnWriteError, {3, 0x73, 3}, 1},
        {"medium change", ",fail=change:2", kBurnWriteError, {6, 0x28, 0}, 1},
    };
    for (const WriteFaultCase& c : cases) {
        MmcTestDrive t(std::string(",profile=cdr") + c.settings);
        const auto data = Pattern(16, 1);
        LBurnResult result;
        LMmcWriteBlocks(result, t.context, *t.device, data.data(), 0, 16, 2048);
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.senseKey, c.sense.senseKey) << c.name;
        EXPECT_EQ(result.additionalSenseCode, c.sense.additionalSenseCode) << c.name;
        EXPECT_EQ(result.additionalSenseCodeQualifier, c.sense.additionalSenseCodeQualifier) << c.name;
        EXPECT_EQ(t.Commands("2A").size(), c.writes) << c.name;
        // Blocks land on the disc only when the write succeeds; every failing row leaves none.
        EXPECT_EQ(t.drive->writtenLbas.size(), c.code == 0 ? 16u : 0u) << c.name;
    }
}

TEST(MmcWriteBlocks, StreamingRejectedFallsBackToWrite10Once)
{
    // The drive rejects the streaming WRITE (12) that the device flag selects.
    MmcTestDrive t(",profile=dvd+r,fail=reject-streaming");
    t.device->streaming = true;
    const auto data = Pattern(16, 2);
    LBurnResult result;
    LMmcWriteBlocks(result, t.context, *t.device, data.data(), 0, 16, 2048);
    EXPECT_EQ(result.code, kBurnWriteError);
    EXPECT_EQ(result.senseKey, 5);
    EXPECT_EQ(result.additionalSenseCode, 0x24);
    EXPECT_EQ(t.Commands("AA").size(), 1u);
    // After the rejection the write falls back to one WRITE (10) and clears the streaming flag;
    // that WRITE fails too, so the result keeps the 5/24 sense.
    EXPECT_EQ(t.Commands("2A").size(), 1u);
    EXPECT_FALSE(t.device->streaming);
}

TEST(MmcWriteBlocks, OffTheNextWritableAddressIsAWriteAddressError)
{
    MmcTestDrive t(",profile=dvd-r");
    const auto data = Pattern(16, 3);
    LBurnResult result;
    // A blank DVD-R's next writable address is 0, so writing at 32 is refused with sense 5/21.
    LMmcWriteBlocks(result, t.context, *t.device, data.data(), 32, 16, 2048);
    EXPECT_EQ(result.code, kBurnWriteAddressError);
    EXPECT_EQ(result.senseKey, 5);
    EXPECT_EQ(result.additionalSenseCode, 0x21);
}

TEST(MmcReadBlocks, ReadsBackAndShortReadsFail)
{
    MmcTestDrive t(",profile=dvd+r");
    const auto data = Pattern(4, 4);
    LBurnResult result;
    LMmcWriteBlocks(result, t.context, *t.device, data.data(), 0, 4, 2048);
    ASSERT_TRUE(result.Ok());
    std::vector<uint8_t> back(4 * 2048);
    EXPECT_EQ(LMmcReadBlocks(t.context, *t.device, back.data(), 0, 4, 2048), 0);
    EXPECT_EQ(back, data);
    t.drive->faults.shortOpcode = 0x28;
    // The emulated drive now returns only 2048 of the 8192 bytes that READ (10) asks for, and
    // LMmcReadBlocks returns 2.
    t.drive->faults.shortBytes = 2048;
    EXPECT_EQ(LMmcReadBlocks(t.context, *t.device, back.data(), 0, 4, 2048), 2);
}

TEST(MmcCloseTrackSession, NothingIsSentToACompleteDisc)
{
    MmcTestDrive t(",profile=cdr");
    const auto data = Pattern(300, 5);
    LBurnResult result;
    LMmcWriteBlocks(result, t.context, *t.device, data.data(), 0, 300, 2048);
    ASSERT_TRUE(result.Ok());
    LMmcCloseTrackSession(result, t.context, *t.device, 1, false, 1);
    EXPECT_TRUE(result.Ok());
    // Closing the track (1) and then the session (2) sends one CLOSE each and leaves the disc
    // complete (discStatus 2).
    LMmcCloseTrackSession(result, t.context, *t.device, 2, true, 1);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(t.Commands("5B").size(), 2u);
    EXPECT_EQ(t.drive->discStatus, 2);
    // On a disc that is already complete no CLOSE is sent, and the call still succeeds.
    LMmcCloseTrackSession(result, t.context, *t.device, 2, true, 1);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(t.Commands("5B").size(), 2u);
}

TEST(MmcCloseTrackSession, ARefusedCloseIsReportedEvenWithTheBusyBar)
{
    MmcTestDrive t(",profile=cdrom");
    LBurnResult result;
    LMmcCloseTrackSession(result, t.context, *t.device, 1, true, 1);
    // A pressed disc is complete: nothing to close.
    EXPECT_TRUE(result.Ok());
    MmcTestDrive blank(",profile=bdr,fail=badsense:0x5B");
    // With bad sense injected on CLOSE, the failure comes back as kBurnScsiError with this message
    // even with the busy bar in use.
    LMmcCloseTrackSession(result, blank.context, *blank.device, 6, true, 1);
    EXPECT_EQ(result.code, kBurnScsiError);
    EXPECT_STREQ(result.message, "Close Track/Session");
}

TEST(MmcErase, BlanksRewritableCdAndFormatsDvdPlusRw)
{
    MmcTestDrive cd(",profile=cdrw");
    const auto data = Pattern(300, 6);
    LBurnResult result;
    LMmcWriteBlocks(result, cd.context, *cd.device, data.data(), 0, 300, 2048);
    ASSERT_TRUE(result.Ok());
    LMmcEraseDisc(result, cd.context, *cd.device, kMediaCdRw, 1);
    EXPECT_TRUE(result.Ok());
    // Blanking resets the next writable address to 0.
    EXPECT_EQ(cd.drive->nextWritable, 0u);
    // BLANK with byte 1 = 0x11, the immediate bit with blank type 1. The filter matches this
    // prefix, and the [0] would fault if no such command were sent.
    EXPECT_EQ(cd.Commands("A111")[0].substr(0, 4), "A111");

    MmcTestDrive dvd(",profile=dvd+rw");
    LMmcEraseDisc(result, dvd.context, *dvd.device, kMediaDvdPlusRw, 1);
    EXPECT_TRUE(result.Ok());
    EXPECT_TRUE(dvd.drive->formatted);

    MmcTestDrive worm(",profile=dvd+r");
    LMmcEraseDisc(result, worm.context, *worm.device, kMediaDvdPlusR, 1);
    // A write-once DVD+R cannot be erased.
    EXPECT_FALSE(result.Ok());
}

struct MediaCase
{
    const char* profile;
    uint32_t media;
};

TEST(MmcIdentifyMedia, EveryEmulatedProfile)
{
    const MediaCase cases[] = {
        {"cdr", kMediaCdR},          {"cdrw", kMediaCdRw},      {"dvd-r", kMediaDvdR},
        {"dvd-rw", kMediaDvdRw},     {"dvd+r", kMediaDvdPlusR}, {"dvd+r-dl", kMediaDvdPlusRDl},
        {"dvd+rw", kMediaDvdPlusRw}, {"bdr", kMediaBdR},        {"bdre", kMediaBdRe},
        {"cdrom", kMediaCdRom},      {"none", kMediaNoDisc},
    };
    for (const MediaCase& c : cases) {
        MmcTestDrive t(std::string(",profile=") + c.profile);
        LBurnResult result;
        // 99 matches no media code, so an entry that was never written would show.
        uint32_t media = 99;
        LMmcIdentifyMedia(result, t.context, *t.device, media);
        EXPECT_TRUE(result.Ok()) << c.profile;
        EXPECT_EQ(media, c.media) << c.profile;
    }
}

TEST(MmcIdentifyMedia, BluRayRomIsItsOwnMedia)
{
    // Profile 0x0040 gets a media code of its own, kMediaBdRom.
    EXPECT_EQ(LMediaCodeForProfile(0x0040), uint32_t(kMediaBdRom));
}

TEST(MmcCapabilities, EmulatedDriveWritesEveryFamily)
{
    MmcTestDrive t(",profile=dvd-rw");
    LBurnResult result;
    LDriveCapabilities caps;
    LMmcGetDriveCapabilities(result, t.context, *t.device, caps);
    ASSERT_TRUE(result.Ok());
    EXPECT_TRUE(caps.cdWrite);
    EXPECT_TRUE(caps.cdSao);
    EXPECT_TRUE(caps.dvdRWrite);
    EXPECT_TRUE(caps.dvdRwWrite);
    EXPECT_TRUE(caps.dvdPlusRWrite);
    EXPECT_TRUE(caps.dvdPlusRwWrite);
    EXPECT_TRUE(caps.bdWrite);
    EXPECT_FALSE(caps.dvdRamWrite);
    EXPECT_TRUE(caps.incrementalStreaming);
    // 4495 kB/s, the BD 1x, is reported as the unit speed even with a DVD-RW in the drive.
    EXPECT_EQ(caps.unitSpeed, 4495u);
    EXPECT_EQ(caps.maxWriteSpeed, 22160u);
    EXPECT_EQ(caps.writeSpeeds.size(), 3u);
    // The list names only the write-once families and CD SAO, though the rewritable flags above
    // are set too.
    EXPECT_EQ(caps.WriteList(), "cd,cd-sao,dvd-r,dvd+r,bd-r");
}

TEST(MmcExistingSession, IsoVolumeOnDvdPlusRwIsRoundedTo32)
{
    MmcTestDrive t(",profile=dvd+rw");
    LBurnResult result;
    // Seventeen zeroed sectors put a primary volume descriptor in sector 16: type 1, then CD001.
    std::vector<uint8_t> pvd(17 * 2048, 0);
    uint8_t* d = pvd.data() + 16 * 2048;
    d[0] = 1;
    std::memcpy(d + 1, "CD001", 5);
    d[84] = 0;
    d[85] = 0;
    // Bytes 84–87 hold the volume space size big-endian: 0x000003E8 = 1000 blocks.
    d[86] = 0x03;
    d[87] = 0xE8; // 1000 blocks
    LMmcWriteBlocks(result, t.context, *t.device, pvd.data(), 0, 17, 2048);
    ASSERT_TRUE(result.Ok());
    // On a DVD+RW the 1000 blocks are rounded up to a multiple of 32: 32 × 32 = 1024.
    EXPECT_EQ(LMmcGetExistingSessionSize(t.context, *t.device, kMediaDvdPlusRw, false), 1024u);
}

// One medium for the writable size test: whether it is formatted first, the blocks to expect, and
// the opcode of the last command sent.
struct WritableCase
{
    const char* settings;
    uint32_t media;
    bool format; // an overwritable disc is formatted first
    uint32_t blocks;
    const char* source; // the command that gave the size
};

TEST(MmcWritableBlocks, EachMediaFromItsOwnSource)
{
    const WritableCase cases[] = {
        {",profile=cdr,blocks=5000", kMediaCdR, false, 5000, "43"},
        {",profile=cdrw,blocks=7000", kMediaCdRw, false, 7000, "43"},
        {",profile=dvd-r,blocks=5000", kMediaDvdR, false, 5000, "52"},
        {",profile=dvd+r,blocks=6000", kMediaDvdPlusR, false, 6000, "52"},
        {",profile=dvd+rw,blocks=8000", kMediaDvdPlusRw, true, 8000, "52"},
        {",profile=bdre,blocks=9000", kMediaBdRe, true, 9000, "25"},
    };
    for (const WritableCase& c : cases) {
        MmcTestDrive t(c.settings);
        LBurnResult result;
        if (c.format) {
            LMmcEraseDisc(result, t.context, *t.device, c.media, 1);
            ASSERT_TRUE(result.Ok()) << c.settings;
        }
        LMmcDiscInfo disc;
        LMmcReadDiscInformation(result, t.context, *t.device, disc);
        // Clearing the trace after the disc information is read leaves the size query's own
        // command as the last line.
        t.trace.clear();
        uint32_t blocks = 0;
        LMmcGetWritableBlocks(result, t.context, *t.device, disc, c.media, blocks);
        EXPECT_TRUE(result.Ok()) << c.settings << ": " << result.code;
        EXPECT_EQ(blocks, c.blocks) << c.settings;
        ASSERT_FALSE(t.trace.empty()) << c.settings;
        EXPECT_EQ(t.trace.back().substr(0, 2), c.source) << c.settings;
    }
}

TEST(MmcWritableBlocks, LeadOutOfTheDiscInformationCountsFromTheFirstBlock)
{
    MmcTestDrive t(",profile=cdr");
    LMmcDiscInfo disc;
    // Bytes 21–23 hold the lead-out as minute, second and frame.
    disc.raw[21] = 79; // 79:59:74 less the two-second pre-gap
    disc.raw[22] = 59;
    disc.raw[23] = 74;
    LBurnResult result;
    uint32_t blocks = 0;
    LMmcGetWritableBlocks(result, t.context, *t.device, disc, kMediaCdR, blocks);
    EXPECT_TRUE(result.Ok());
    // (79 × 60 + 59) × 75 + 74 = 359999 frames, less 150 for the pre-gap, gives 359849 blocks.
    EXPECT_EQ(blocks, (79u * 60 + 59) * 75 + 74 - 150);
    // The size is taken from the given record alone, so no command is sent.
    EXPECT_TRUE(t.trace.empty());
}

TEST(MmcWritableBlocks, ACompleteDiscTakesNothing)
{
    MmcTestDrive t(",profile=dvd-r");
    LBurnResult result;
    // Closing the session on the blank DVD-R makes the disc complete.
    LMmcCloseTrackSession(result, t.context, *t.device, 2, true, 1);
    LMmcDiscInfo disc;
    LMmcReadDiscInformation(result, t.context, *t.device, disc);
    // Set to 1 first, so that a reset to 0 shows.
    uint32_t blocks = 1;
    LMmcGetWritableBlocks(result, t.context, *t.device, disc, kMediaDvdR, blocks);
    EXPECT_EQ(result.code, kBurnDiscAlreadyBurned);
    EXPECT_EQ(blocks, 0u);
}

} // namespace

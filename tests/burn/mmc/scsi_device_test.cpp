/*
 * Tests the SCSI layer against an emulated MMC drive, which is configured by options appended to
 * an image path, and tests LSgIoTransport for a device that is not there. Sense decoding is
 * checked on raw byte arrays. Command execution is checked through MmcTestDrive, whose trace grows
 * by one entry per command sent, so retry counts can be read off its size. The emulated drive
 * keeps its disc state in the image file, and the last tests check that this state survives
 * closing, reopening and a concurrent saver.
 */
#include "burn/mmc/MmcTestDrive.h"

#include "burn/mmc/LSgIoTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quorin::test;

namespace {

struct SenseCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t key, asc, ascq;
};

TEST(ScsiSense, DecodesFixedAndDescriptorFormatsAndRejectsTheRest)
{
    // Fixed format (0x70, 0x71) carries the sense key in the low four bits of byte 2 and the codes
    // in bytes 12 and 13, so 0xF0/0x63 still gives key 3. Descriptor format (0x72, 0x73) carries
    // them in bytes 1 to 3. Any other response code, or too few bytes, decodes to all zeros.
    const SenseCase cases[] = {
        {"fixed", {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x00}, 3, 0x0C, 0},
        // ILI and EOM in the key byte must not hide the medium error.
        {"fixed with ILI/EOM", {0xF0, 0, 0x63, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x00}, 3, 0x0C, 0},
        {"deferred fixed", {0x71, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01}, 2, 0x04, 1},
        {"descriptor", {0x72, 0x06, 0x28, 0x00, 0, 0, 0, 0}, 6, 0x28, 0},
        {"deferred descriptor", {0x73, 0x05, 0x24, 0x00}, 5, 0x24, 0},
        {"unknown response code", {0x05, 0xFF, 0xFF, 0xFF}, 0, 0, 0},
        {"too short fixed", {0x70, 0}, 0, 0, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (const SenseCase& c : cases) {
        const LScsiSense s = LDecodeSense(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.senseKey, c.key) << c.name;
        EXPECT_EQ(s.additionalSenseCode, c.asc) << c.name;
        EXPECT_EQ(s.additionalSenseCodeQualifier, c.ascq) << c.name;
    }
}

TEST(SgIoTransport, MissingNodeIsDriveMissing)
{
    TempDir dir;
    LBurnResult result;
    // Opening a device node that does not exist yields no transport and the drive-missing code.
    EXPECT_EQ(LSgIoTransport::Open(dir.Path("sr9"), result), nullptr);
    EXPECT_EQ(result.code, kBurnDriveMissing);
}

TEST(EmulatedDrive, BusyDriveFailsToOpenWithCode39)
{
    TempDir dir;
    LBurnResult result;
    // Options follow the image path as comma-separated key=value pairs, and fail=busy makes the
    // open itself fail.
    EXPECT_EQ(LEmulatedMmcDrive::Open(dir.Path("d.img") + ",profile=cdr,fail=busy", result), nullptr);
    EXPECT_EQ(result.code, 39);
}

TEST(EmulatedDrive, BadSettingsAreRefused)
{
    TempDir dir;
    // Each of these options is refused, and the result is left holding a failure.
    for (const char* bad : {",profile=floppy", ",blocks=x", ",fail=melt", ",fail=short:40", ",colour=red"}) {
        LBurnResult result;
        EXPECT_EQ(LEmulatedMmcDrive::Open(dir.Path("d.img") + bad, result), nullptr) << bad;
        EXPECT_FALSE(result.Ok()) << bad;
    }
}

TEST(ScsiDevice, NotReadyIsRetriedWithinTheTimeOutThenFails)
{
    // The drive answers not ready far more often than the retries within the time-out can absorb.
    // ExecuteCommand returns status 2 with the not-ready sense still held.
    MmcTestDrive t(",profile=cdr,fail=notready:100");
    const uint8_t tur[6] = {};
    EXPECT_EQ(t.device->ExecuteCommand(t.context, tur, 6, nullptr, 0, 10000, LScsiDirection::kNone), 2);
    // 10 s in 500 ms steps: about twenty tries, never more.
    EXPECT_GE(t.trace.size(), 19u);
    EXPECT_LE(t.trace.size(), 21u);
    EXPECT_TRUE(t.device->SenseIs(2, 0x04, 0x01));

    // Three not-ready replies and then success give four commands in the trace and status 0, with
    // no sense kept afterwards.
    MmcTestDrive quick(",profile=cdr,fail=notready:3");
    EXPECT_EQ(quick.device->ExecuteCommand(quick.context, tur, 6, nullptr, 0, 10000, LScsiDirection::kNone),
              0);
    EXPECT_EQ(quick.trace.size(), 4u);
    uint8_t k, a, q;
    EXPECT_FALSE(quick.device->GetLastSense(k, a, q));
    EXPECT_EQ(k, 0);
}

TEST(ScsiDevice, TimeOutFailsWithZeroSenseAndNoRetry)
{
    // With a time-out configured, the command fails after a single attempt even though a not-ready
    // reply was also set up. It leaves zeroed sense that GetLastSense still reports as present.
    MmcTestDrive t(",profile=cdr,fail=notready:1,fail=timeout:0");
    const uint8_t tur[6] = {};
    EXPECT_EQ(t.device->ExecuteCommand(t.context, tur, 6, nullptr, 0, 10000, LScsiDirection::kNone), 2);
    EXPECT_TRUE(t.device->LastTimedOut());
    EXPECT_EQ(t.trace.size(), 1u);
    // The trace line shows the command bytes in hex, the direction, the transfer length and the
    // outcome.
    EXPECT_EQ(t.trace[0], "000000000000 none 0 -> TIMEOUT resid=0");
    uint8_t k = 9, a = 9, q = 9;
    EXPECT_TRUE(t.device->GetLastSense(k, a, q));
    EXPECT_EQ(k + a + q, 0);
}

TEST(ScsiDevice, BadSenseDoesNotInheritThePreviousCommandsSense)
{
    // The badsense option makes command 0x25 fail without usable sense. The invalid opcode run
    // first leaves a real sense, which proves that nothing is carried over.
    MmcTestDrive t(",profile=cdr,fail=badsense:0x25");
    const uint8_t bogus[6] = {0xEE, 0, 0, 0, 0, 0};
    EXPECT_EQ(t.device->ExecuteCommand(t.context, bogus, 6, nullptr, 0, 1000, LScsiDirection::kNone), 2);
    EXPECT_TRUE(t.device->SenseIs(5, 0x20, 0));
    uint8_t capacity[8];
    const uint8_t readCapacity[10] = {0x25};
    EXPECT_EQ(
        t.device->ExecuteCommand(t.context, readCapacity, 10, capacity, 8, 1000, LScsiDirection::kFromDevice),
        2);
    EXPECT_TRUE(t.device->SenseIs(0, 0, 0));
}

TEST(ScsiDevice, HasFeatureNeedsADescriptorOfThatFeature)
{
    MmcTestDrive t(",profile=dvd+rw");
    // A true last argument asks for the feature to be current for the loaded disc, not merely
    // supported by the drive.
    EXPECT_TRUE(t.device->HasFeature(t.context, 0x002A, true));
    EXPECT_TRUE(t.device->HasFeature(t.context, 0x002B, false));
    EXPECT_FALSE(t.device->HasFeature(t.context, 0x002B, true)); // supported, not the loaded disc
    EXPECT_TRUE(t.device->HasFeature(t.context, 0x0003, true));
    EXPECT_FALSE(t.device->HasFeature(t.context, 0x0051, false));
}

// One drive seen through two handles at once, as the disc-capacity check
// sees it beside a burn: the handle that only looked leaves the disc as the
// writer left it, and a handle opened while the other saves always finds the
// disc (a state file read half written looked like an empty drive).
TEST(EmulatedDrive, TwoHandlesOnOneDriveSeeOneDisc)
{
    TempDir dir;
    const std::string image = dir.Path("shared.img");
    LBurnResult result;
    auto writer = LEmulatedMmcDrive::Open(image + ",profile=dvd+rw", result);
    ASSERT_TRUE(writer);
    auto looker = LEmulatedMmcDrive::Open(image, result);
    ASSERT_TRUE(looker);
    // Only the writer changes state. Closing the looker afterwards must not write back what it
    // read at open.
    writer->nextWritable = 500;
    writer->formatted = true;
    writer->Close();
    looker->Close();
    auto again = LEmulatedMmcDrive::Open(image, result);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->nextWritable, 500u);
    EXPECT_TRUE(again->formatted);
    again->Close();

    std::atomic<bool> stop{false};
    // Reopens and saves the same handle in a loop, so the reader opens below often land while a
    // save is in progress.
    std::thread saver([&] {
        for (uint32_t n = 0; !stop; ++n) {
            writer->Open(result);
            writer->nextWritable = 1000 + n % 7;
            writer->Close();
        }
    });
    int emptyDrives = 0;
    for (int i = 0; i < 500; ++i) {
        LBurnResult opened;
        auto reader = LEmulatedMmcDrive::Open(image, opened);
        // A failed open, or any profile other than the DVD+RW one the image was created with,
        // counts as an empty drive.
        if (!reader || reader->profile != 0x001A)
            ++emptyDrives;
    }
    stop = true;
    saver.join();
    EXPECT_EQ(emptyDrives, 0);
}

TEST(EmulatedDrive, KeepsTheDiscBetweenRuns)
{
    TempDir dir;
    const std::string image = dir.Path("keep.img");
    LBurnResult result;
    {
        auto drive = LEmulatedMmcDrive::Open(image + ",profile=dvd+r", result);
        ASSERT_TRUE(drive);
        drive->nextWritable = 1234;
        drive->discStatus = 1;
    }
    auto again = LEmulatedMmcDrive::Open(image, result);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->profile, 0x001B);
    EXPECT_EQ(again->nextWritable, 1234u);
    EXPECT_EQ(again->discStatus, 1);
    // Naming a profile again starts a new blank disc instead of loading the saved one.
    auto fresh = LEmulatedMmcDrive::Open(image + ",profile=dvd+r", result);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->nextWritable, 0u);
}

} // namespace

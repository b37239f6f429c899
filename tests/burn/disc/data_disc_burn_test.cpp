// Data-disc burns onto each kind of emulated disc, checked command by command
// and byte by byte, and what the burn does when the drive misbehaves.

#include "burn/image/DiscTestSupport.h"
#include "burn/mmc/MmcTestDrive.h"

#include "burn/disc/LBurnDataDisc.h"
#include "burn/disc/LDiscServices.h"
#include "burn/disc/LMediaType.h"
#include "burn/mmc/LMmcCommands.h"
#include "burn/mmc/LMmcDisc.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// The fixture puts two files in a temporary folder and adds both to the root of one compilation.
// One is a short text file. The other is a 300000-byte binary whose bytes are a formula of the
// offset and its 2048-byte sector number, so a sector written in the wrong place does not match.
class DataDiscBurnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFileBytes(files_.Path("a.txt"), "first file");
        std::string big(300000, 'x');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char(i * 13 + i / 2048);
        WriteFileBytes(files_.Path("b.bin"), big);
        compilation_ = std::make_unique<LDiscCompilation>("Burned");
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), files_.Path("a.txt").c_str()));
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), files_.Path("b.bin").c_str()));
    }

    // File system 2 here is the same value Expected uses, so the burned bytes can be compared with
    // an image built locally. Verify is on unless the caller turns it off.
    LDataDiscJob Job(bool verify = true)
    {
        LDataDiscJob job;
        job.root = compilation_->Root();
        job.fileSystem = 2;
        job.options.verify = verify;
        job.options.speedFactor = -1;
        return job;
    }

    // The same compilation laid out at `start` for `media`, as image bytes.
    std::string Expected(uint32_t media, uint32_t start)
    {
        // Builds the layout and writes the whole image into memory, without a process context. A
        // failed result shows up as a test failure rather than as a shorter string.
        LDiscImageWriter writer(compilation_->Root(), media, 2);
        writer.startSector = start;
        writer.BuildLayout();
        LMemorySectorWriter memory;
        writer.WriteImage(nullptr, memory);
        EXPECT_TRUE(writer.result.Ok());
        return std::string(memory.bytes.begin(), memory.bytes.end());
    }

    TempDir files_;
    std::unique_ptr<LDiscCompilation> compilation_;
};

// One profile of the emulated drive, with the media type the burn must report for it and the
// commands and write parameters expected for it.
struct MediaBurnCase
{
    const char* profile;
    uint32_t media;
    bool erase;
    // Opcodes, in order, of the commands that shape the disc.
    std::vector<std::string> finish;
    // Write type, track mode, data block type and link size of the write
    // parameters page; all 0 where the medium takes none.
    uint8_t page[4];
};

TEST_F(DataDiscBurnTest, EachMediaIsWrittenClosedAndVerified)
{
    const MediaBurnCase cases[] = {
        {"cdr", kMediaCdR, false, {"55", "53", "2A", "5B0101", "5B0102"}, {0x41, 0x06, 0x08, 0}},
        {"cdrw", kMediaCdRw, false, {"55", "53", "2A", "5B0101", "5B0102"}, {0x41, 0x06, 0x08, 0}},
        {"dvd-r", kMediaDvdR, false, {"55", "53", "AA", "5B0101", "5B0102"}, {0x42, 0x05, 0x08, 0}},
        // Session 2 is closed only when closing the track failed.
        {"dvd-rw", kMediaDvdRw, false, {"55", "53", "AA", "5B0101"}, {0x42, 0x05, 0x08, 0}},
        {"dvd+r", kMediaDvdPlusR, false, {"53", "AA", "5B0101", "5B0105"}, {0, 0, 0, 0}},
        {"dvd+r-dl", kMediaDvdPlusRDl, false, {"53", "AA", "5B0101", "5B0105"}, {0, 0, 0, 0}},
        {"bdr", kMediaBdR, false, {"53", "AA", "5B0106"}, {0, 0, 0, 0}},
        {"dvd+rw", kMediaDvdPlusRw, false, {"04", "AA"}, {0, 0, 0, 0}},
        {"bdre", kMediaBdRe, false, {"04", "AA"}, {0, 0, 0, 0}},
    };
    for (const MediaBurnCase& c : cases) {
        // Each case gets a fresh emulated drive, so a disc closed by one case never meets the next
        // one.
        MmcTestDrive t(std::string(",profile=") + c.profile);
        LDataDiscJob job = Job();
        job.options.eraseRewritable = c.erase;
        const time_t started = ::time(nullptr);
        EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 0)
            << c.profile << ": " << job.result.code << " " << job.result.message;
        EXPECT_EQ(job.media, c.media) << c.profile;
        // Only the commands that shape the disc, in order, once each.
        std::vector<std::string> seen;
        // An opcode is recorded only the first time some trace line starts with it, so retries and
        // repeats do not count and the list keeps the order of first appearance. Longer prefixes
        // such as 5B0101 and 5B0102 tell apart commands that share an opcode.
        for (const std::string& line : t.trace) {
            for (const std::string& op : c.finish) {
                if (line.rfind(op, 0) == 0 && (seen.empty() || seen.back() != op) &&
                    std::find(seen.begin(), seen.end(), op) == seen.end())
                    seen.push_back(op);
            }
        }
        EXPECT_EQ(seen, c.finish) << c.profile;
        const uint8_t* page = t.drive->WriteParameters();
        // Bytes 2 to 5 of the page hold the four values the case lists. Media that take no page
        // leave all four at zero.
        EXPECT_EQ(std::vector<uint8_t>(page + 2, page + 6), std::vector<uint8_t>(c.page, c.page + 4))
            << c.profile;
        // Only pages with a write type set have bytes 14 and 15 checked; 0 followed by 150 reads
        // big-endian as 150.
        if (c.page[0] != 0) {
            EXPECT_EQ(page[14], 0) << c.profile; // audio pause of 150 frames
            EXPECT_EQ(page[15], 150) << c.profile;
        }
        // Lock while writing, unlock at the end.
        ASSERT_FALSE(t.Commands("1E").empty()) << c.profile;
        // The last 1E command must have its first six bytes all zero, so the drive ends unlocked,
        // which preventRemoval then confirms.
        EXPECT_EQ(t.Commands("1E").back().substr(0, 12), "1E0000000000") << c.profile;
        EXPECT_FALSE(t.drive->preventRemoval) << c.profile;

        const std::string expected = Expected(c.media, 0);
        std::string disc = ReadFileBytes(t.path);
        // The disc file can be longer than the image, so only the image's length is compared.
        disc.resize(expected.size());
        // Both layouts record the time they were made: compare when they
        // were made within one second.
        if (::time(nullptr) == started) {
            EXPECT_TRUE(disc == expected) << c.profile;
        }
        // Read back by our own reader, the files are there byte for byte.
        LDiscImageReader reader(FileSectors(t.path));
        // Reading back with the library's own reader checks the directory structure even when the
        // time check above is skipped.
        LDiscImageEntry root;
        std::string error;
        ASSERT_TRUE(reader.ReadIso(true, &root, &error)) << c.profile << ": " << error;
        EXPECT_NE(Listing(root).find("b.bin"), std::string::npos) << c.profile;
    }
}

TEST_F(DataDiscBurnTest, EjectedDiscIsReloadedForVerifyingAndEjectedAgain)
{
    MmcTestDrive t(",profile=bdr");
    LDataDiscJob job = Job(true);
    job.options.loadEject = true;
    // With loadEject on, the burn ejects after writing, loads the disc again to verify it and
    // ejects it once more. It ends with the tray open and the lock off.
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 0) << job.result.code << " " << job.result.message;
    EXPECT_TRUE(t.drive->trayOpen);
    EXPECT_FALSE(t.drive->preventRemoval);
    EXPECT_EQ(t.Commands("1B").size(), 3u); // eject, load to verify, eject
}

TEST_F(DataDiscBurnTest, UsedRewritableNeedsTheEraseOption)
{
    MmcTestDrive t(",profile=cdrw");
    LDataDiscJob job = Job(false);
    // The same drive object keeps its disc from one burn to the next, so the second job meets a
    // CD-RW that already holds data.
    ASSERT_EQ(LBurnDataDisc(t.context, *t.device, job), 0);
    LDataDiscJob again = Job(false);
    // Without eraseRewritable the used disc is refused with 2, both as the return value and as the
    // code. With the option set, the burn sends A1 commands and succeeds.
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, again), 2);
    EXPECT_EQ(again.result.code, 2);
    LDataDiscJob erase = Job(true);
    erase.options.eraseRewritable = true;
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, erase), 0)
        << erase.result.code << " " << erase.result.message;
    EXPECT_FALSE(t.Commands("A1").empty());
}

TEST_F(DataDiscBurnTest, ABlankDiscGetsItsWriteCacheAndThenItsSpeed)
{
    struct Case
    {
        const char* profile;
        uint32_t discType;
        const char* speedOpcode; // SET CD SPEED for CDs, SET STREAMING for the rest
    } const cases[] = {
        {",profile=cdr", kDiscTypeAnyDisc, "BB"},
        {",profile=dvd+r", kDiscTypeAnyDisc, "B6"},
    };
    for (const Case& c : cases) {
        MmcTestDrive t(c.profile);
        LBurnOptions options;
        options.speedFactor = 4;
        LMmcDiscInfo disc;
        uint32_t media = 0;
        uint32_t discType = c.discType;
        LDriveCapabilities capabilities;
        LBurnResult result;
        // LCheckDriveAndMedia fills the disc info, media, disc type and capabilities that
        // LPrepareMedia reads, so it must run first.
        LCheckDriveAndMedia(result, t.context, *t.device, options, disc, media, discType, capabilities);
        ASSERT_TRUE(result.Ok()) << c.profile << ": " << result.code;
        // Clearing the trace leaves only the commands that the preparation itself sends.
        t.trace.clear();
        LPrepareMedia(result, t.context, *t.device, options, disc, media, 1000, discType, capabilities);
        EXPECT_TRUE(result.Ok()) << c.profile;
        std::vector<std::string> opcodes;
        for (const std::string& line : t.trace)
            opcodes.push_back(line.substr(0, 2));
        const auto cache = std::find(opcodes.begin(), opcodes.end(), "55");
        const auto speed = std::find(opcodes.begin(), opcodes.end(), c.speedOpcode);
        EXPECT_NE(cache, opcodes.end()) << c.profile;
        ASSERT_NE(speed, opcodes.end()) << c.profile;
        // On both the CD-R and the DVD+R, the 55 command must come before the speed command.
        EXPECT_LT(cache - opcodes.begin(), speed - opcodes.begin()) << c.profile;
    }
}

TEST_F(DataDiscBurnTest, ClosedWriteOnceDiscIsRefused)
{
    MmcTestDrive t(",profile=dvd+r");
    LDataDiscJob job = Job(false);
    // The first burn on a write-once DVD+R succeeds. The second, on the same disc, is refused with
    // return and code 2, the same code a used CD-RW gets without erasing.
    ASSERT_EQ(LBurnDataDisc(t.context, *t.device, job), 0);
    LDataDiscJob again = Job(false);
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, again), 2);
    EXPECT_EQ(again.result.code, 2);
}

// A null message means messages are not checked. An empty message means none may be shown.
struct WrongDiscCase
{
    uint32_t discType;
    const char* profile;
    int code;
    const char* message; // empty: no message box
};

TEST_F(DataDiscBurnTest, WrongDiscsAndDrivesGiveTheFamilyCodes)
{
    // Each wrong medium gets a code from the loaded medium's family (20, 21 and 23 here) and a
    // message that names both the disc type and the medium. Disc types 7, 2 and 15 are the ones
    // these texts name.
    const WrongDiscCase cases[] = {
        {7, ",profile=cdr", 20,
         "The disc type being burned is a ISO DVD and you have loaded a CD-R. Please insert an appropriate "
         "disc."},
        {2, ",profile=dvd+r", 21,
         "The disc type being burned is a ISO+Joliet CD and you have loaded a DVD+R. Please insert an "
         "appropriate disc."},
        {15, ",profile=dvd-r", 23,
         "The disc type being burned is a ISO+Joliet Blu-ray and you have loaded a DVD-R. Please insert an "
         "appropriate disc."},
        // A pressed CD is no CD-R: the ISO disc becomes a CD one, which it does not suit.
        {kDiscTypeIsoDisc, ",profile=cdrom", 21,
         "The disc type being burned is a ISO+Joliet CD and you have loaded a CD-ROM or burnt CD-R. Please "
         "insert an appropriate disc."},
        // Any media suits a hybrid disc: a pressed one is simply not empty.
        {22, ",profile=cdrom", 2, nullptr},
        {kDiscTypeIsoDisc, ",profile=none", kBurnNoDisc, ""},
    };
    for (const WrongDiscCase& c : cases) {
        MmcTestDrive t(c.profile);
        LDataDiscJob job = Job();
        job.discType = c.discType;
        // Every case returns 2, whatever its result code.
        EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 2) << c.discType << c.profile;
        EXPECT_EQ(job.result.code, c.code) << c.discType << c.profile;
        // The wrong-disc message says it all: the caller adds nothing. The
        // disc that is not empty gets the caller's report as well.
        EXPECT_EQ(job.result.shownToUser, c.message != nullptr && *c.message != '\0')
            << c.discType << c.profile;
        // A non-empty message must be the only one shown. An empty one requires that none was
        // shown, as for the drive with no disc.
        if (c.message != nullptr && *c.message != '\0') {
            ASSERT_EQ(t.context.messages.size(), 1u) << c.discType << c.profile;
            EXPECT_EQ(t.context.messages[0], c.message);
        } else if (c.message != nullptr) {
            EXPECT_TRUE(t.context.messages.empty()) << c.discType << c.profile;
        }
        // No case writes a sector, and the device is closed again once the burn returns.
        EXPECT_TRUE(t.drive->writtenLbas.empty()) << c.discType << c.profile;
        EXPECT_FALSE(t.device->IsOpen()) << c.discType << c.profile;
    }
    // Media the drive cannot write map to their own codes: DVD-RAM gives 17, HD DVD-ROM 18 and
    // BD-ROM 19.
    EXPECT_EQ(LCannotWriteCodeForMedia(kMediaDvdRam), 17);
    EXPECT_EQ(LCannotWriteCodeForMedia(kMediaHdDvdRom), 18);
    EXPECT_EQ(LCannotWriteCodeForMedia(kMediaBdRom), 19);

    // A drive without Blu-ray writing.
    MmcTestDrive bd(",profile=bdr");
    // With feature 0x0041 absent, the ISO disc on a BD-R gets code 19, the same code
    // LCannotWriteCodeForMedia gives a BD-ROM.
    bd.drive->absentFeatures.insert(0x0041);
    LDataDiscJob job = Job();
    job.discType = kDiscTypeIsoDisc;
    EXPECT_EQ(LBurnDataDisc(bd.context, *bd.device, job), 2);
    EXPECT_EQ(job.result.code, 19);
}

TEST_F(DataDiscBurnTest, IsoDiscOnADvdIsBurnedAsAnIsoJolietDvd)
{
    MmcTestDrive t(",profile=dvd+r");
    LDataDiscJob job = Job(false);
    // File system 0 with the ISO disc type. On a DVD+R the burn picks disc type 6 and writes it
    // back into the job.
    job.fileSystem = 0;
    job.discType = kDiscTypeIsoDisc;
    ASSERT_EQ(LBurnDataDisc(t.context, *t.device, job), 0) << job.result.message;
    EXPECT_EQ(job.discType, 6u);
    LDiscImageReader reader(FileSectors(t.path));
    LDiscImageEntry root;
    std::string error;
    ASSERT_TRUE(reader.ReadIso(true, &root, &error)) << error;
    EXPECT_NE(Listing(root).find("b.bin"), std::string::npos);
}

TEST_F(DataDiscBurnTest, TooSmallDiscGivesTheCapacityMessageUnlessOverburning)
{
    // blocks=100 gives the emulated disc 100 sectors of 2048 bytes, 204800 bytes, which the
    // message shows as 0.20MB. That is far less than the 300000-byte file alone.
    MmcTestDrive t(",profile=dvd+r,blocks=100");
    LDataDiscJob job = Job(false);
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 2);
    // The job showed the message itself: a failure, not a cancel, marked
    // shown so that the caller adds nothing.
    EXPECT_EQ(job.result.code, kBurnCapacityExceeded);
    EXPECT_TRUE(job.result.shownToUser);
    ASSERT_EQ(t.context.messages.size(), 1u);
    EXPECT_EQ(
        t.context.messages[0].rfind("The DVD+R has a capacity of 0.20MB and you are trying to write ", 0), 0u)
        << t.context.messages[0];
    EXPECT_STREQ(job.result.message, t.context.messages[0].c_str());
    // The capacity check comes before any 2A or AA command is sent, and the drive is left
    // unlocked.
    EXPECT_TRUE(t.Commands("2A").empty());
    EXPECT_TRUE(t.Commands("AA").empty());
    EXPECT_FALSE(t.drive->preventRemoval);

    MmcTestDrive over(",profile=dvd+r,blocks=100");
    LDataDiscJob overburn = Job(false);
    overburn.options.overburn = true;
    // With overburn set, the capacity check is skipped. Writing past the 100 blocks is refused by
    // the drive, and this arrives as kBurnWriteError with no message box.
    EXPECT_EQ(LBurnDataDisc(over.context, *over.device, overburn), 2);
    // Past the end the drive itself refuses; the check was skipped.
    EXPECT_TRUE(over.context.messages.empty()) << over.context.messages[0];
    EXPECT_EQ(overburn.result.code, kBurnWriteError);
}

TEST_F(DataDiscBurnTest, EmptyCompilationIsRefusedBeforeTouchingTheDrive)
{
    MmcTestDrive t(",profile=dvd+r");
    // An empty compilation fails before any command is traced. Its message is shown and the result
    // is marked shown.
    LDiscCompilation empty("Empty");
    LDataDiscJob job = Job();
    job.root = empty.Root();
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 2);
    EXPECT_EQ(job.result.code, kBurnFileNotFound);
    EXPECT_TRUE(job.result.shownToUser);
    EXPECT_EQ(t.context.messages,
              std::vector<std::string>{"Disc Write failed because there are no files to write."});
    EXPECT_TRUE(t.trace.empty());

    LDataDiscJob missing = Job();
    // A source ISO that cannot be opened fails with the same code and marking, also before any
    // drive command. The path appears quoted in the message.
    missing.sourceIsoPath = "/nonexistent/source.iso";
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, missing), 2);
    EXPECT_EQ(missing.result.code, kBurnFileNotFound);
    EXPECT_TRUE(missing.result.shownToUser);
    EXPECT_EQ(t.context.messages.back(), "Cannot open the source ISO file \"/nonexistent/source.iso\".");
    EXPECT_TRUE(t.trace.empty());
}

// A named fault setting for the emulated drive, with the return value and result code the burn
// must give and the sense bytes the result must carry. An empty sense means all three are zero.
struct BurnFaultCase
{
    const char* name;
    const char* settings;
    int returned;
    int code;
    LScsiSense sense;
};

TEST_F(DataDiscBurnTest, FaultTable)
{
    // The first and fourth cases, a short not-ready spell and a single write error, end in success
    // with code 0 and no sense. The larger or repeated forms of the same faults fail with their
    // own codes.
    const BurnFaultCase cases[] = {
        {"not ready within the budget", ",profile=dvd+r,fail=notready:50", 0, 0, {}},
        {"not ready past the budget", ",profile=dvd+r,fail=notready:100000", 2, kBurnDriveNotReady, {}},
        {"change while writing", "", 2, kBurnWriteError, {6, 0x28, 0}},
        {"write error once", ",profile=dvd-r,fail=write-error:40", 0, 0, {}},
        {"write error twice", ",profile=dvd-r,fail=write-error:40:2", 2, kBurnUnreadableDisc, {3, 0x0C, 0}},
        {"opc", ",profile=cdr,fail=opc", 2, kBurnWriteError, {3, 0x73, 3}},
        {"short", ",profile=dvd+r,fail=short:0x52:8", 2, kBurnScsiError, {}},
        {"reject streaming", ",profile=dvd+r,fail=reject-streaming", 2, kBurnWriteError, {5, 0x24, 0}},
        {"write times out", ",profile=dvd+r,fail=timeout:0xAA", 2, kBurnWriteError, {}},
        {"write with unreadable sense", ",profile=dvd+r,fail=badsense:0xAA", 2, kBurnWriteError, {}},
        {"drive never answers", ",profile=dvd+r,fail=timeout:0", 2, kBurnDriveMissing, {}},
        {"corrupt", ",profile=dvd+r,fail=corrupt:100", 2, kBurnVerifyFailed, {}},
    };
    // The medium changes at the third WRITE of a clean burn.
    std::string changeSettings;
    {
        // A clean CD-R burn is traced first, to find where its third 2A command falls in the
        // trace. The change fault is then set at that position, counted from 1, hence i + 1.
        MmcTestDrive clean(",profile=cdr");
        LDataDiscJob job = Job(false);
        ASSERT_EQ(LBurnDataDisc(clean.context, *clean.device, job), 0);
        int writes = 0;
        for (size_t i = 0; i < clean.trace.size() && changeSettings.empty(); ++i)
            if (clean.trace[i].rfind("2A", 0) == 0 && ++writes == 3)
                changeSettings = ",profile=cdr,fail=change:" + std::to_string(i + 1);
        ASSERT_FALSE(changeSettings.empty());
    }
    for (const BurnFaultCase& c : cases) {
        const bool change = std::string(c.name) == "change while writing";
        // The change case uses the settings computed above in place of its empty table entry.
        MmcTestDrive t(change ? changeSettings : std::string(c.settings));
        LDataDiscJob job = Job();
        EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), c.returned)
            << c.name << ": " << job.result.message;
        EXPECT_EQ(job.result.code, c.code) << c.name;
        EXPECT_EQ(job.result.senseKey, c.sense.senseKey) << c.name;
        EXPECT_EQ(job.result.additionalSenseCode, c.sense.additionalSenseCode) << c.name;
        EXPECT_EQ(job.result.additionalSenseCodeQualifier, c.sense.additionalSenseCodeQualifier) << c.name;
        // Every case, whether it succeeds or fails, ends with the lock off and the device closed.
        EXPECT_FALSE(t.drive->preventRemoval) << c.name;
        EXPECT_FALSE(t.device->IsOpen()) << c.name;
        // For the corrupt sector the details must name b.bin and give a sector range.
        if (std::string(c.name) == "corrupt") {
            ASSERT_NE(job.result.details, nullptr);
            std::string all;
            for (const LBurnResultDetail* d = job.result.details; d != nullptr; d = d->next)
                all += std::string(d->message) + "\n";
            EXPECT_NE(all.find("b.bin"), std::string::npos) << all;
            EXPECT_NE(all.find("sectors"), std::string::npos) << all;
        }
        // A rejected streaming request ends the burn after one AA command and one 2A command.
        if (std::string(c.name) == "reject streaming") {
            EXPECT_EQ(t.Commands("AA").size(), 1u);
            EXPECT_EQ(t.Commands("2A").size(), 1u);
        }
        if (std::string(c.name) == "write times out") {
            // One try; a command that timed out is not retried as "becoming ready".
            EXPECT_EQ(t.Commands("AA").size(), 1u);
            EXPECT_TRUE(t.drive->writtenLbas.empty());
        }
        if (change) {
            // Two writes got through; nothing reaches the disc after the change.
            EXPECT_EQ(t.drive->writtenLbas.size(), 32u);
            // The third 2A command is still sent, so the trace holds three of them, yet it adds no
            // sector to the 32 already written.
            EXPECT_EQ(t.Commands("2A").size(), 3u);
        }
    }
}

// A difference inside a file of several transfer chunks ends that file's
// comparison; the files after it are still compared, each at its own sectors,
// and only the damaged one is listed, with the sectors of the chunk that
// holds the difference.
TEST_F(DataDiscBurnTest, VerifyNamesTheDamagedFileAndTheSectorsOfItsChunk)
{
    // 3145728 bytes make 1536 sectors, three chunks of 512, so the file spans several transfers.
    TempDir files;
    std::string big(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 2048);
    WriteFileBytes(files.Path("big.bin"), big);
    WriteFileBytes(files.Path("small.txt"), "a small file");
    WriteFileBytes(files.Path("tone.wav"), std::string(350000, 'w'));
    LDiscCompilation compilation("Verified");
    for (const char* name : {"big.bin", "small.txt", "tone.wav"})
        ASSERT_NE(nullptr, compilation.AddPath(compilation.Root(), files.Path(name).c_str()));
    // A throwaway layout for a CD-R gives each file its start sector, read back from the
    // compilation. The expected ranges assume the burn places the files at the same sectors.
    uint32_t bigAt = 0, toneAt = 0;
    {
        LDiscImageWriter layout(compilation.Root(), kMediaCdR, 2);
        layout.BuildLayout();
        bigAt = compilation.Root()->FindChild("big.bin")->extent;
        toneAt = compilation.Root()->FindChild("tone.wav")->extent;
    }
    const uint32_t chunk = 512; // a megabyte of sectors
    // 350000 bytes round up to 171 sectors: (350000 + 2047) / 2048 = 171.
    const uint32_t toneSectors = (350000 + 2047) / 2048;

    struct Case
    {
        const char* name;
        uint32_t damaged;
        std::string file;
        uint32_t first, last;
    };
    // The first case damages sector 100 of the second chunk, so the range reported is that whole
    // chunk, bigAt + 512 to bigAt + 1023. tone.wav fits in a single chunk, so its range is the
    // whole file, toneAt to toneAt + 170.
    const Case cases[] = {
        {"second chunk of the large file", bigAt + chunk + 100, "big.bin", bigAt + chunk,
         bigAt + 2 * chunk - 1},
        {"first chunk of the large file", bigAt + 5, "big.bin", bigAt, bigAt + chunk - 1},
        {"the file after the small one", toneAt + 3, "tone.wav", toneAt, toneAt + toneSectors - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmcTestDrive t(",profile=cdr,fail=corrupt:" + std::to_string(c.damaged));
        LDataDiscJob job;
        job.root = compilation.Root();
        job.fileSystem = 2;
        job.options.verify = true;
        job.options.speedFactor = -1;
        EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 2) << job.result.message;
        EXPECT_EQ(job.result.code, kBurnVerifyFailed);
        // Exactly one detail is expected, so the undamaged files compared after the damaged one
        // add no entry.
        ASSERT_EQ(job.result.DetailCount(), 1u)
            << job.result.details->message << " / "
            << (job.result.details->next ? job.result.details->next->message : "");
        const std::string expected = "Error verifying file " + files.Path(c.file) + " sectors " +
                                     std::to_string(c.first) + " to " + std::to_string(c.last);
        EXPECT_EQ(std::string(job.result.details->message), expected);
    }
}

// The device is closed, so the burn must open it itself. The busy fault makes that fail with
// kBurnDriveBusy before any command is traced, and the tray stays shut even though loadEject is
// on.
TEST_F(DataDiscBurnTest, BusyDriveIsCode39AndNothingIsEjected)
{
    MmcTestDrive t(",profile=cdr");
    t.device->Close();
    t.drive->faults.busy = true;
    LDataDiscJob job = Job();
    job.options.loadEject = true;
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 2);
    EXPECT_EQ(job.result.code, kBurnDriveBusy);
    EXPECT_TRUE(t.trace.empty());
    EXPECT_FALSE(t.drive->trayOpen);
}

TEST_F(DataDiscBurnTest, CancelWhileTheLayoutIsBuiltStopsTheGenerator)
{
    MmcTestDrive t(",profile=dvd+r");
    // A stop is requested once the latest first status line reads "Generating file system", so the
    // cancel lands while the layout is being built and before any sector is written.
    t.context.stopWhen = [&]() {
        return !t.context.lines[0].empty() && t.context.lines[0].back() == "Generating file system";
    };
    LDataDiscJob job = Job();
    // A cancel returns 1 with kBurnUserCanceled, unlike a failure, which returns 2, and it is not
    // marked shown.
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 1);
    EXPECT_EQ(job.result.code, kBurnUserCanceled);
    EXPECT_FALSE(job.result.shownToUser);
    EXPECT_TRUE(t.drive->writtenLbas.empty());
    EXPECT_FALSE(t.drive->preventRemoval);
    EXPECT_FALSE(t.device->IsOpen());
}

TEST_F(DataDiscBurnTest, VerifyReadsAgainAfterAMediumChange)
{
    std::string settings;
    {
        // A clean DVD-R burn with verify finds the first trace line that starts with 28. The
        // change fault is then placed at that position.
        MmcTestDrive clean(",profile=dvd-r");
        LDataDiscJob job = Job(true);
        ASSERT_EQ(LBurnDataDisc(clean.context, *clean.device, job), 0);
        for (size_t i = 0; i < clean.trace.size() && settings.empty(); ++i)
            if (clean.trace[i].rfind("28", 0) == 0)
                settings = ",profile=dvd-r,fail=change:" + std::to_string(i + 1);
        ASSERT_FALSE(settings.empty());
    }
    MmcTestDrive t(settings);
    LDataDiscJob job = Job(true);
    // The burn still succeeds, and one of the 28 lines in the trace carries the 6/28/00 check
    // condition. So that read met the change, and the burn went on past it.
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 0) << job.result.code << " " << job.result.message;
    bool changed = false;
    for (const std::string& line : t.Commands("28"))
        changed = changed || line.find("CHECK 6/28/00") != std::string::npos;
    EXPECT_TRUE(changed);
}

TEST_F(DataDiscBurnTest, DvdRwWithoutIncrementalStreamingIsWrittenInRestrictedOverwrite)
{
    MmcTestDrive t(",profile=dvd-rw");
    // With feature 0x0021 absent, the burn moves the DVD-RW to profile 0x0013 and writes in that
    // mode rather than failing.
    t.drive->absentFeatures.insert(0x0021);
    LDataDiscJob job = Job(true);
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 0) << job.result.code << " " << job.result.message;
    EXPECT_EQ(t.drive->profile, 0x0013);
    // Packet writing with the link size valid, buffer protection added after the format.
    const uint8_t* page = t.drive->WriteParameters();
    // Link size 0x10 appears in byte 5, unlike the DVD-RW case in the media table, where it is 0.
    EXPECT_EQ(std::vector<uint8_t>(page + 2, page + 6), (std::vector<uint8_t>{0x60, 0x05, 0x08, 0x10}));
    ASSERT_FALSE(t.Commands("04").empty());
    // The second status line reports the new session.
    EXPECT_NE(std::find(t.context.lines[1].begin(), t.context.lines[1].end(), "Creating new session"),
              t.context.lines[1].end());
    // No reservation: the format made the room.
    EXPECT_TRUE(t.Commands("53").empty());
    LDiscImageReader reader(FileSectors(t.path));
    LDiscImageEntry root;
    std::string error;
    ASSERT_TRUE(reader.ReadIso(true, &root, &error)) << error;
    EXPECT_NE(Listing(root).find("b.bin"), std::string::npos);
}

struct AnchorCase
{
    const char* settings;
    uint32_t capacity;
};

TEST_F(DataDiscBurnTest, OverwritableUdfDiscsGetTheirClosingAnchors)
{
    // Each medium's disc file must come out exactly as large as the blocks given, times 2048
    // bytes.
    const AnchorCase cases[] = {{",profile=dvd+rw,blocks=20000", 20000},
                                {",profile=bdre,blocks=40000", 40000}};
    for (const AnchorCase& c : cases) {
        MmcTestDrive t(c.settings);
        LDataDiscJob job = Job(true);
        job.fileSystem = 0;
        job.discType = kDiscTypeUdfDisc;
        ASSERT_EQ(LBurnDataDisc(t.context, *t.device, job), 0)
            << c.settings << ": " << job.result.code << " " << job.result.message;
        // The UDF disc type is resolved per medium: 16 on BD-RE and 8 on DVD+RW.
        EXPECT_EQ(job.discType, job.media == kMediaBdRe ? 16u : 8u);
        const std::string disc = ReadFileBytes(t.path);
        ASSERT_EQ(disc.size(), size_t(c.capacity) * 2048) << c.settings;
        // Anchors are checked at sector 256 and at capacity - 257 and capacity - 1, which for
        // 20000 blocks means 19743 and 19999. Each must start with tag identifier 2, read
        // little-endian, and record its own sector in bytes 12 to 15.
        for (const uint32_t sector : {c.capacity - 257, c.capacity - 1, 256u}) {
            const uint8_t* tag = reinterpret_cast<const uint8_t*>(disc.data()) + size_t(sector) * 2048;
            EXPECT_EQ(tag[0] | (tag[1] << 8), 2) << c.settings << " sector " << sector;
            const uint32_t location = tag[12] | (tag[13] << 8) | (tag[14] << 16) | (uint32_t(tag[15]) << 24);
            EXPECT_EQ(location, sector) << c.settings;
        }
        std::string out;
        // A missing udfinfo counts as a failure rather than a skip, and the loop moves on to the
        // next medium.
        if (!DiscToolExists("udfinfo")) {
            ADD_FAILURE() << "udfinfo is missing (udftools)";
            continue;
        }
        EXPECT_EQ(RunDiscTool("udfinfo --blocksize=2048 " + t.path, &out), 0) << out;
        // Both closing anchors are found where readers look for them.
        for (const uint32_t sector : {c.capacity - 257, c.capacity - 1})
            EXPECT_NE(out.find("start=" + std::to_string(sector) + ", blocks=1, type=ANCHOR"),
                      std::string::npos)
                << c.settings << "\n"
                << out;
        // The label comes from the name "Burned" that SetUp gave the compilation.
        EXPECT_NE(out.find("label=Burned"), std::string::npos) << out;
    }
}

TEST_F(DataDiscBurnTest, ImageFileTargetWritesTheImageAndIsLockedWhileWritten)
{
    // There is no disc in the drive. With isoOutputPath set, the burn writes to the file, sends no
    // drive command and reports kMediaImageFile.
    MmcTestDrive t(",profile=none");
    const std::string out = files_.Path("out.iso");
    LDataDiscJob job = Job(true);
    job.isoOutputPath = out;
    const time_t started = ::time(nullptr);
    ASSERT_EQ(LBurnDataDisc(t.context, *t.device, job), 0) << job.result.code << " " << job.result.message;
    EXPECT_EQ(job.media, uint32_t(kMediaImageFile));
    EXPECT_TRUE(t.trace.empty());
    EXPECT_EQ(t.context.lines[0].front(), "Writing to ISO Image");
    const std::string expected = Expected(kMediaImageFile, 0);
    // The image records the time it was built, so the bytes can only match within the same second.
    // The size is compared in every run.
    if (::time(nullptr) == started) {
        EXPECT_TRUE(ReadFileBytes(out) == expected);
    }
    EXPECT_EQ(ReadFileBytes(out).size(), expected.size());
    std::string listing;
    // isoinfo is optional here: unlike udfinfo above, its absence skips the listing without
    // failing.
    if (DiscToolExists("isoinfo")) {
        EXPECT_EQ(RunDiscTool("isoinfo -l -J -i " + out, &listing), 0) << listing;
        EXPECT_NE(listing.find("b.bin"), std::string::npos) << listing;
    }

    // A file another writer holds is left alone.
    const int held = ::open(out.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // With another descriptor holding an exclusive flock on the output, the second run fails with
    // kBurnCreateIsoFailed and shows its message. The size check afterwards shows the locked file
    // was left as it was.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    LDataDiscJob again = Job(false);
    again.isoOutputPath = out;
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, again), 2);
    EXPECT_EQ(again.result.code, kBurnCreateIsoFailed);
    EXPECT_TRUE(again.result.shownToUser);
    EXPECT_EQ(t.context.messages.back(), "Cannot open the ISO file to write \"" + out + "\".");
    EXPECT_EQ(ReadFileBytes(out).size(), expected.size());
    ::close(held);
}

// A run that fails partway leaves the name as it was (here an older image)
// and no part of the new one anywhere in the folder.
TEST_F(DataDiscBurnTest, AFailedImageRunLeavesNoPartialImage)
{
    MmcTestDrive t(",profile=none");
    TempDir target;
    const std::string out = target.Path("out.iso");
    WriteFileBytes(out, "an older image");
    // b.bin was added to the compilation in SetUp, so its entry remains after the unlink while its
    // data can no longer be read.
    ASSERT_EQ(::unlink(files_.Path("b.bin").c_str()), 0); // its data cannot be read any more
    LDataDiscJob job = Job(false);
    job.isoOutputPath = out;
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, job), 2);
    EXPECT_EQ(job.result.code, kBurnFileNotFound) << job.result.message;
    EXPECT_EQ(ReadFileBytes(out), "an older image");
    // Only out.iso is in the folder, so the run left no other file behind.
    EXPECT_EQ(FolderEntries(target.Path()), std::vector<std::string>{"out.iso"});

    // Without an older image the name stays free.
    ::unlink(out.c_str());
    // With the old image gone, the same failing run must leave the folder empty.
    LDataDiscJob fresh = Job(false);
    fresh.isoOutputPath = out;
    EXPECT_EQ(LBurnDataDisc(t.context, *t.device, fresh), 2);
    EXPECT_TRUE(FolderEntries(target.Path()).empty());
}

TEST_F(DataDiscBurnTest, AudioAppendNeedsAnAudioLastTrack)
{
    MmcTestDrive t(",profile=cdr");
    LDataDiscJob job = Job(false);
    // The first burn writes a data track. The device is then opened again so the disc information
    // can be read and checked directly.
    ASSERT_EQ(LBurnDataDisc(t.context, *t.device, job), 0);
    ASSERT_EQ(t.device->Open(t.context, job.result), 0);
    LMmcDiscInfo disc;
    LBurnResult result;
    LMmcReadDiscInformation(result, t.context, *t.device, disc);
    ASSERT_TRUE(result.Ok());
    disc.raw[6] = 0; // no track in the last session
    LDriveCapabilities caps;
    // A last session with no track does not count as audio, so the check fails with code 25 and
    // shows its message.
    LMmcCheckAudioAppend(result, t.context, *t.device, job.options, disc, kMediaCdR, caps);
    EXPECT_EQ(result.code, 25);
    EXPECT_EQ(t.context.messages.back(),
              "You are trying to append audio tracks and the loaded disc is not an audio CD");
}

} // namespace

/*
 * Exercises the disc services against LFakeBurnBackend, a scripted set of drives built from short
 * text descriptions such as "media=cdrw,state=full", so no real drive is touched. Each test builds
 * a backend and runs one service: a drive scan, a disc state read, an erase or the wait for a
 * usable disc. It then checks the returned status, the LBurnResult code and message, the lines
 * left in the BurnTestContext, and the backend's grab, release and eject counts. Further tests
 * cover how the status handler turns drive activities into status lines, the table from drive
 * profiles to media codes, the numbering of optical drive nodes found in a directory, and the
 * parser for the fake drive descriptions.
 */
#include "burn/disc/BurnTestContext.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "burn/disc/LBurnRunningFlag.h"
#include "burn/disc/LDiscServices.h"
#include "burn/disc/LFakeBurnBackend.h"
#include "burn/disc/LMediaProfileTable.h"
#include "burn/disc/LOpticalDriveNumbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// Builds a drive script from its text description. A description the parser rejects fails the
// current test, showing the text, but the script is still returned, so the test carries on.
LFakeBurnDriveScript Drive(const char* text)
{
    LFakeBurnDriveScript script;
    EXPECT_TRUE(LParseFakeBurnDrive(text, script)) << text;
    return script;
}

// Notes whether the burn-running flag was set while the operation reported.
class FlagWatchingContext : public BurnTestContext
{
public:
    // Latches: once any message has been seen while the flag was set, later messages cannot clear
    // it.
    bool sawRunning = false;
    void MessageLevel(const char* text, int level) override
    {
        sawRunning = sawRunning || LIsBurnRunning();
        BurnTestContext::MessageLevel(text, level);
    }
};

// Ten drives are scripted but the list has room for eight, so the last two are never scanned; that
// is why grabs and releases are both 8 rather than 10.
TEST(ScanBurnDrives, FillsAtMostEightEntries)
{
    std::vector<LFakeBurnDriveScript> drives(10);
    for (size_t i = 0; i < drives.size(); ++i)
        drives[i].product = "Writer " + std::to_string(i);
    // Profile 0 maps to kMediaNoDisc, so this drive reports no disc and no speeds.
    drives[1].profile = 0;
    // Replaces the whole script, so this drive takes the parser's defaults with a full CD-RW
    // rather than the "Writer 2" product set above.
    drives[2] = Drive("media=cdrw,state=full");
    LFakeBurnBackend backend(drives);
    LBurnDriveList list;
    FlagWatchingContext context;
    EXPECT_EQ(LScanBurnDrives(&context, backend, list), 0);
    // The flag is set while the scan reports and cleared once it returns, which the next check
    // confirms.
    EXPECT_TRUE(context.sawRunning);
    EXPECT_FALSE(LIsBurnRunning());
    ASSERT_EQ(list.count, 8);
    EXPECT_STREQ(list.drives[7].product, "Writer 7");
    EXPECT_STREQ(list.drives[0].vendor, "QUORIN");
    EXPECT_TRUE(list.drives[0].canWriteCd);
    EXPECT_TRUE(list.drives[0].canWriteCdSao);
    EXPECT_FALSE(list.drives[0].canWriteBd);
    EXPECT_EQ(list.drives[0].media, kMediaCdR);
    EXPECT_TRUE(list.drives[0].blankAndAppendable);
    ASSERT_EQ(list.drives[0].speedCount, 5u);
    EXPECT_EQ(list.drives[0].speeds[0], 706u);
    // Scaled speed worked through: (706 + 20) / 177 = 4 in integer division, times 10 gives 40.
    EXPECT_EQ(list.drives[0].scaledSpeeds[0], (706u + 20) / 177 * 10);
    EXPECT_EQ(list.drives[0].maxWriteSpeed, 7056u);
    EXPECT_EQ(list.drives[1].media, kMediaNoDisc);
    EXPECT_EQ(list.drives[1].speedCount, 0u);
    EXPECT_EQ(list.drives[2].media, kMediaCdRw);
    EXPECT_FALSE(list.drives[2].blankAndAppendable);
    // Each scanned drive is grabbed once and released once.
    EXPECT_EQ(backend.Grabs(), 8);
    EXPECT_EQ(backend.Releases(), 8);
}

// A stale count of 5 must be reset to 0 when the backend has no drives, and the call returns 2.
TEST(ScanBurnDrives, NoDriveLeavesNoStaleEntries)
{
    LFakeBurnBackend backend;
    LBurnDriveList list;
    list.count = 5;
    BurnTestContext context;
    EXPECT_EQ(LScanBurnDrives(&context, backend, list), 2);
    EXPECT_EQ(list.count, 0);
}

TEST(ScanBurnDrives, NamesAreCutBetweenCharacters)
{
    LFakeBurnDriveScript script;
    script.vendor = "abcdefg\xC3\x84"; // 9 bytes: the last character does not fit in 8
    script.product = std::string(39, 'p') + "\xE2\x82\xAC" + "x"; // the euro sign straddles byte 40
    LFakeBurnBackend backend({script});
    LBurnDriveList list;
    BurnTestContext context;
    // The vendor and product names are cut on a character boundary: the two-byte final letter and
    // the three-byte euro sign are dropped whole, never split. The trailing "x" after the euro
    // sign is dropped as well.
    ASSERT_EQ(LScanBurnDrives(&context, backend, list), 0);
    EXPECT_STREQ(list.drives[0].vendor, "abcdefg");
    EXPECT_EQ(std::string(list.drives[0].product), std::string(39, 'p'));
}

TEST(DiscState, CapacityAndCodes)
{
    struct Case
    {
        const char* drive;
        uint32_t index;
        int32_t code;
        int64_t freeBlocks;
        int64_t usedBlocks;
        uint32_t media;
    };
    const Case cases[] = {
        {"media=cdr,state=blank", 0, 0, 359847, 0, kMediaCdR},
        // A used rewritable disc offers all of itself: it is burnt from its
        // start again. A used write-once disc only what is left.
        {"media=cdrw,state=appendable", 0, 29, 359847, 123456, kMediaCdRw},
        {"media=cdrw,state=full", 0, 29, 359847, 330000, kMediaCdRw},
        {"media=dvd+rw,state=full", 0, 29, 2295104, 330000, kMediaDvdPlusRw},
        {"media=cdr,state=appendable", 0, 29, 359847 - 123456, 123456, kMediaCdR},
        {"media=cdr,state=full", 0, 29, 0, 330000, kMediaCdR},
        {"media=dvd+rw,state=blank", 0, 0, 2295104, 0, kMediaDvdPlusRw},
        {"media=none", 0, 14, 0, 0, kMediaNoDisc},
        {"media=cdr", 1, 15, 0, 0, kMediaNoDisc},
        {"media=cdr", 255, 46, 0, 0, kMediaNoDisc},
    };
    // Each case gets a fresh single-drive backend, so the grab and eject counts belong to that
    // case alone.
    for (const Case& c : cases) {
        LFakeBurnBackend backend({Drive(c.drive)});
        LBurnResult result;
        // Sentinel values (-1, -1, 99) show that every output is written, even when the call
        // fails: failing cases expect 0 blocks and kMediaNoDisc.
        int64_t freeBlocks = -1, usedBlocks = -1;
        uint32_t media = 99;
        // The return value and result.code must agree. For example, an appendable CD-R leaves
        // 359847 - 123456 = 236391 free blocks, while an appendable CD-RW still offers all 359847.
        // Index 1, past the single drive, gets 15, and index 255 gets 46, the same code that
        // kBurnNoDrive gets in FromBurnOptions.
        EXPECT_EQ(LReadDiscState(result, backend, c.index, freeBlocks, usedBlocks, media), c.code) << c.drive;
        EXPECT_EQ(result.code, c.code) << c.drive;
        EXPECT_EQ(freeBlocks, c.freeBlocks) << c.drive;
        EXPECT_EQ(usedBlocks, c.usedBlocks) << c.drive;
        EXPECT_EQ(media, c.media) << c.drive;
        // Every grab is matched by a release, on failure paths too.
        EXPECT_EQ(backend.Grabs(), backend.Releases()) << c.drive;
    }
}

// Status is 0 on success and 2 on refusal or failure, and code gives the reason. A blank CD-RW
// succeeds without running an erase job; a failed erase job still counts as having run.
TEST(EraseDisc, OutcomesByDisc)
{
    struct Case
    {
        const char* drive;
        uint32_t index;
        int status;
        int32_t code;
        bool erases; // an erase job ran
    };
    const Case cases[] = {
        {"media=cdrw,state=full", 0, 0, 0, true},   {"media=cdrw,state=appendable", 0, 0, 0, true},
        {"media=cdrw,state=blank", 0, 0, 0, false}, {"media=cdrw,state=full,fail=erase", 0, 2, 25, true},
        {"media=cdr,state=full", 0, 2, 29, false},  {"media=none", 0, 2, 14, false},
        {"fail=vanish", 0, 2, 15, false},           {"media=cdrw", 4, 2, 15, false},
    };
    for (const Case& c : cases) {
        LFakeBurnBackend backend({Drive(c.drive)});
        LBurnResult result;
        BurnTestContext context;
        LDiscWaitOptions options;
        // A zero disc wait and a 2 ms poll keep each case fast.
        options.discWaitMs = 0;
        options.bounds.pollMs = 2;
        EXPECT_EQ(LEraseDisc(result, &context, backend, c.index, options), c.status) << c.drive;
        EXPECT_EQ(result.code, c.code) << c.drive << ": " << result.message;
        // A disc that can be neither written nor erased is handed back.
        EXPECT_EQ(backend.Ejects(), c.drive == std::string("media=cdr,state=full") ? 1 : 0) << c.drive;
        // Code 25 must carry the "blanking failed" text in its message.
        if (c.code == 25) {
            EXPECT_NE(std::strstr(result.message, "blanking failed"), nullptr);
        }
        const auto activities = backend.LastWrite().activities;
        EXPECT_EQ(std::count(activities.begin(), activities.end(), LBurnDriveActivity::Erasing),
                  c.erases ? 1 : 0)
            << c.drive;
        // Only a successful erase has to leave the scripted disc blank.
        if (c.status == 0) {
            EXPECT_EQ(backend.Script(0).status, LBurnDiscStatus::Blank) << c.drive;
        }
        EXPECT_EQ(backend.Grabs(), backend.Releases()) << c.drive;
    }
}

// A stop request made during an erase does not cut it short: the service waits for the drive, then
// returns 1.
TEST(EraseDisc, StopRequestWaitsForTheEraseToEnd)
{
    LFakeBurnDriveScript script = Drive("media=cdrw,state=full");
    // Slows the scripted erase so that stopWhen has a chance to fire while the erase is still
    // running.
    script.blockDelayMs = 20;
    LFakeBurnBackend backend({script});
    LBurnResult result;
    BurnTestContext context;
    bool erasing = false;
    // Latches once "Erasing..." is the newest status line, so the stop request holds for the rest
    // of the erase.
    context.stopWhen = [&] {
        erasing = erasing || (!context.lines[1].empty() && context.lines[1].back() == "Erasing...");
        return erasing;
    };
    LDiscWaitOptions options;
    options.bounds.pollMs = 2;
    options.fullErase = true;
    // Stopped: the return value says so; the record says the disc is not
    // one to burn on.
    EXPECT_EQ(LEraseDisc(result, &context, backend, 0, options), 1);
    EXPECT_EQ(result.code, 14);
    // The erase ran to its end: the disc is blank and the drive idle.
    EXPECT_EQ(backend.Script(0).status, LBurnDiscStatus::Blank);
    EXPECT_EQ(context.lines[1].back(), "Waiting for drive to finish operation...");
}

// The LBurnOptions overloads take the drive from driveIndex; the erase touches only drive 1 and
// leaves drive 0 full.
TEST(EraseDisc, FromBurnOptions)
{
    LFakeBurnBackend backend({Drive("media=cdrw,state=full"), Drive("media=cdrw,state=full")});
    LBurnOptions options;
    options.driveIndex = 1;
    options.fullErase = true;
    LBurnResult result;
    BurnTestContext context;
    EXPECT_EQ(LEraseDisc(result, &context, backend, options), 0);
    EXPECT_EQ(backend.Script(1).status, LBurnDiscStatus::Blank);
    EXPECT_EQ(backend.Script(0).status, LBurnDiscStatus::Full);
    int64_t freeBlocks, usedBlocks;
    uint32_t media;
    EXPECT_EQ(LReadDiscState(result, backend, options, freeBlocks, usedBlocks, media), 0);
    EXPECT_EQ(usedBlocks, 0);
    // With kBurnNoDrive, reading the state gives 46, while erasing gives status 2 with code 15.
    options.driveIndex = kBurnNoDrive;
    EXPECT_EQ(LReadDiscState(result, backend, options, freeBlocks, usedBlocks, media), 46);
    EXPECT_EQ(LEraseDisc(result, &context, backend, options), 2);
    EXPECT_EQ(result.code, 15);
}

// What the wait makes of the disc it finds, looking once: a disc that can
// be neither written nor erased is ejected (once) and another asked for.
// A disc that is there and cannot be used is refused with the drive's
// reason, never as no disc.
TEST(WaitForUsableDisc, EjectsADiscItCanNeitherWriteNorErase)
{
    struct Case
    {
        const char* drive;
        bool erase;
        int32_t code;
        int ejects;
        bool asks;           // "Please insert a media ..."
        const char* message; // the result's message
    };
    const Case cases[] = {
        {"media=cdr,state=blank", false, 0, 0, false, ""},
        {"media=cdr,state=appendable", false, 29, 1, true,
         "The CD-R in the drive already holds data (the drive reports it appendable) and cannot be erased. "
         "Put a blank disc in the drive and burn again."},
        {"media=cdr,state=full", true, 29, 1, true,
         "The CD-R in the drive already holds data (the drive reports it full) and cannot be erased. Put a "
         "blank disc in the drive and burn again."},
        {"media=cdrw,state=full", false, 2, 0, false,
         "The CD-RW in the drive already holds data (the drive reports it full), and erasing before "
         "burning is turned off. Select \"Erase rewriteable CDs/DVDs prior to burning\" in the burn "
         "settings, or put a blank disc in the drive, and burn again."},
        {"media=cdrw,state=full", true, 0, 0, false, ""},
        {"media=none", false, 14, 0, true, ""},
    };
    // A fresh drive from LGetBurnDevice per case. With discWaitMs 0 the wait looks only once, so a
    // rejected disc ends the call rather than looping. A CD-R with data is ejected and another
    // disc asked for. A CD-RW is kept and refused with code 2 when erasing is off, but accepted
    // when erasing is on.
    for (const Case& c : cases) {
        LFakeBurnBackend backend({Drive(c.drive)});
        std::unique_ptr<LBurnDrive> drive = LGetBurnDevice(backend, 0);
        ASSERT_TRUE(drive);
        LBurnResult result;
        BurnTestContext context;
        LDiscWaitOptions options;
        options.discWaitMs = 0;
        options.eraseRewritable = c.erase;
        options.bounds.pollMs = 2;
        EXPECT_EQ(LWaitForUsableDisc(result, &context, *drive, options), c.code) << c.drive;
        EXPECT_STREQ(result.message, c.message) << c.drive;
        EXPECT_EQ(backend.Ejects(), c.ejects) << c.drive;
        // Whether the wait asked for a new disc is read from the status lines, not from the
        // result.
        const bool asked = std::find(context.lines[1].begin(), context.lines[1].end(),
                                     "Please insert a media ...") != context.lines[1].end();
        EXPECT_EQ(asked, c.asks) << c.drive;
    }
}

TEST(BurnStatusHandler, StatusLinesOfDriveActivities)
{
    struct Case
    {
        LBurnDriveActivity activity;
        // Status lines count tracks from 1, so track 11 is shown as "Writing track 12 ...".
        int track; // libburn's, from 0
        const char* line;
    };
    const Case cases[] = {
        {LBurnDriveActivity::Spawning, 0, "Preparing..."},
        {LBurnDriveActivity::Grabbing, 0, "Preparing..."},
        {LBurnDriveActivity::WritingLeadIn, 0, "Opening Session..."},
        {LBurnDriveActivity::WritingPregap, 1, "Opening Track..."},
        {LBurnDriveActivity::Writing, 0, "Writing track 1 ..."},
        {LBurnDriveActivity::Writing, 11, "Writing track 12 ..."},
        {LBurnDriveActivity::ClosingTrack, 0, "Closing... (this might take a while)"},
        {LBurnDriveActivity::ClosingSession, 0, "Closing... (this might take a while)"},
        {LBurnDriveActivity::WritingLeadOut, 0, "Closing... (this might take a while)"},
        {LBurnDriveActivity::Erasing, 0, "Erasing..."},
        {LBurnDriveActivity::Formatting, 0, "Erasing..."},
    };
    for (const Case& c : cases) {
        BurnTestContext context;
        LBurnStatusHandler handler(&context);
        LBurnProgressInfo progress;
        progress.track = c.track;
        handler.Update(c.activity, progress);
        // A single Update must add exactly one status line.
        ASSERT_EQ(context.lines[1].size(), 1u);
        EXPECT_EQ(context.lines[1][0], c.line);
    }
    // The step helpers: Preparing carries the track number given, TrackWrite has no text of its
    // own, and Idle and Reading map to no step.
    EXPECT_EQ(LBurnStepText(LBurnStep::Preparing, 3), "Preparing track 3 ...");
    EXPECT_EQ(LBurnStepText(LBurnStep::TrackWrite, 0), "");
    EXPECT_EQ(LBurnStepOf(LBurnDriveActivity::Idle), LBurnStep::None);
    EXPECT_EQ(LBurnStepOf(LBurnDriveActivity::Reading), LBurnStep::None);
}

// After a track has reached its closing phase, a Writing update with both counts at 0 is shown as
// "Finishing...", while the same 0/0 before any track is plain writing.
TEST(BurnStatusHandler, WritingWithTheCountsClearedAfterATrackIsFinishing)
{
    struct Step
    {
        LBurnDriveActivity activity;
        int sector, sectors;
        const char* line; // nullptr: the line stays as it was
    };
    const Step steps[] = {
        // Before any track the counts are 0 too: that is no end.
        {LBurnDriveActivity::Writing, 0, 0, "Writing track 1 ..."},
        {LBurnDriveActivity::Writing, 10, 600, nullptr},
        {LBurnDriveActivity::Writing, 600, 600, nullptr},
        {LBurnDriveActivity::ClosingSession, 600, 600, "Closing... (this might take a while)"},
        {LBurnDriveActivity::Writing, 0, 0, "Finishing..."},
    };
    BurnTestContext context;
    LBurnStatusHandler handler(&context);
    size_t lines = 0;
    // A line is expected only when the shown activity changes; progress within the same activity
    // adds no line, so the count of lines must stay the same.
    for (const Step& s : steps) {
        LBurnProgressInfo progress;
        progress.sector = s.sector;
        progress.sectors = s.sectors;
        handler.Update(s.activity, progress);
        if (s.line) {
            ASSERT_EQ(context.lines[1].size(), ++lines) << s.line;
            EXPECT_EQ(context.lines[1].back(), s.line);
        } else {
            EXPECT_EQ(context.lines[1].size(), lines);
        }
    }
    EXPECT_EQ(LBurnStepText(LBurnStep::Finishing, 0), "Finishing...");
}

TEST(MediaProfileTable, ProfilesToMediaCodes)
{
    struct Case
    {
        int profile;
        uint32_t media;
    };
    // Unknown profiles (0x0002, 0xFFFF) map to kMediaNoDisc, and several profiles share one code:
    // 0x13 and 0x14, 0x17 and 0x2A, 0x41 and 0x42.
    const Case cases[] = {
        {0x0000, kMediaNoDisc},     {0x0008, kMediaCdRom},    {0x0009, kMediaCdR},
        {0x000A, kMediaCdRw},       {0x0010, kMediaDvdRom},   {0x0011, kMediaDvdR},
        {0x0012, kMediaDvdRam},     {0x0013, kMediaDvdRw},    {0x0014, kMediaDvdRw},
        {0x0015, kMediaDvdRDl},     {0x0016, kMediaDvdRDl},   {0x0017, kMediaDvdRwDl},
        {0x001A, kMediaDvdPlusRw},  {0x001B, kMediaDvdPlusR}, {0x002A, kMediaDvdRwDl},
        {0x002B, kMediaDvdPlusRDl}, {0x0040, kMediaBdRom},    {0x0041, kMediaBdR},
        {0x0042, kMediaBdR},        {0x0043, kMediaBdRe},     {0x0050, kMediaHdDvdRom},
        {0x0051, kMediaHdDvdR},     {0x0052, kMediaHdDvdRam}, {0xFFFF, kMediaNoDisc},
        {0x0002, kMediaNoDisc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LMediaCodeForProfile(c.profile), c.media) << std::hex << c.profile;
}

TEST(OpticalDriveNumbering, NodesInNumberOrder)
{
    TempDir dir;
    // Only names made of "sr" followed by digits count, ordered by number, so sr10 comes after
    // sr2. srx, sg0, a bare sr and sr1a are skipped.
    for (const char* name : {"sr10", "sr0", "sr2", "srx", "sg0", "sr", "sr1a"})
        close(open(dir.Path(name).c_str(), O_CREAT | O_WRONLY, 0600));
    const std::vector<std::string> paths = LListOpticalDrivePaths(dir.Path().c_str());
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], dir.Path("sr0"));
    EXPECT_EQ(paths[1], dir.Path("sr2"));
    EXPECT_EQ(paths[2], dir.Path("sr10"));
    uint32_t index = 99;
    // A choice is either a position in the list or one of its full paths. An out-of-range index,
    // trailing characters, an empty string or a path not in the list are all refused.
    EXPECT_TRUE(LParseOpticalDriveChoice("2", paths, index));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(LParseOpticalDriveChoice(dir.Path("sr10").c_str(), paths, index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(LParseOpticalDriveChoice("3", paths, index));
    EXPECT_FALSE(LParseOpticalDriveChoice("1x", paths, index));
    EXPECT_FALSE(LParseOpticalDriveChoice("", paths, index));
    EXPECT_FALSE(LParseOpticalDriveChoice(dir.Path("sr1").c_str(), paths, index));
    // A directory that does not exist yields an empty list, not an error.
    EXPECT_TRUE(LListOpticalDrivePaths(dir.Path("missing").c_str()).empty());
}

TEST(FakeBurnDrive, ParsesItsDescription)
{
    LFakeBurnDriveScript script;
    // An empty description is accepted.
    EXPECT_TRUE(LParseFakeBurnDrive("", script));
    EXPECT_TRUE(LParseFakeBurnDrive("media=dvd+rw,state=appendable,fail=hang", script));
    EXPECT_EQ(script.profile, 0x1A);
    EXPECT_EQ(script.status, LBurnDiscStatus::Appendable);
    EXPECT_EQ(script.fault, LFakeBurnFault::Hang);
    // Refused: an unknown media, state or fault value, an unknown key, a key with no value, and
    // empty fields.
    for (const char* bad : {"media=bd", "state=open", "fail=fire", "speed=4", "media", "media=cdr,,"})
        EXPECT_FALSE(LParseFakeBurnDrive(bad, script)) << bad;
}

} // namespace

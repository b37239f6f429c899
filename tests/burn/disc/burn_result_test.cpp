/*
 * Checks the burn result record and the stored burn options. Result tests cover the error and
 * media name tables, copying and assigning (including to itself), cutting long text, and the
 * shown-to-user mark. Detail entries form a singly linked list starting at result.details, newest
 * first, so a helper flattens the list into one string to compare. Option tests load LBurnOptions
 * through a callback that reports, per drive, whether it writes CDs. Those tests derive from
 * TempHomeTest, and each case in StoredValues deletes the key it set before the next case runs.
 */
#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LBurnResult.h"
#include "burn/disc/LMediaType.h"
#include "foundation/settings/LSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Walks the list from the head through next and writes each entry as code:message; so order and
// repeats both show. An empty list gives an empty string.
std::string DetailMessages(const LBurnResult& result)
{
    std::string all;
    for (const LBurnResultDetail* entry = result.details; entry != nullptr; entry = entry->next)
        all += std::to_string(entry->code) + ":" + entry->message + ";";
    return all;
}

// 48 is the last code checked with a text of its own. 49 is the first code past it, and 49, 50,
// negatives and 1000 all give the same unknown text.
TEST(BurnResult, TableTextsAndOutOfRangeCodes)
{
    EXPECT_STREQ("No errors", LBurnErrorText(0));
    EXPECT_STREQ("User canceled the burn", LBurnErrorText(1));
    EXPECT_STREQ("Verification of the burn failed", LBurnErrorText(30));
    EXPECT_STREQ("Blu-ray authoring failed, please check the video files and free space", LBurnErrorText(48));
    for (int code : {49, 50, -1, 1000})
        EXPECT_STREQ("Unknown error", LBurnErrorText(code)) << code;
}

TEST(BurnResult, MediaNames)
{
    EXPECT_STREQ("CD-R", LMediaTypeName(kMediaCdR));
    EXPECT_STREQ("DVD_R DL", LMediaTypeName(kMediaDvdRDl));
    EXPECT_STREQ("BD-RE", LMediaTypeName(kMediaBdRe));
    EXPECT_STREQ("Image File", LMediaTypeName(kMediaImageFile));
    EXPECT_STREQ("No Disc", LMediaTypeName(kMediaNoDisc));
    // A value past the media names gives an empty string rather than null, which EXPECT_STREQ with
    // "" needs in order to pass.
    EXPECT_STREQ("", LMediaTypeName(20));
}

TEST(BurnResult, CopyKeepsDetailOrderAndOwnsItsList)
{
    // The original is on the heap so it can be deleted before the copies are read. If either copy
    // shared detail entries with it, the checks below would read freed memory.
    auto* original = new LBurnResult;
    original->Set(30, "verify", LScsiSense{3, 0x11, 5});
    original->AddDetail(30, "first");
    original->AddDetail(41, "second");
    original->AddDetail(30, "third");
    // AddDetail pushes at the head, so the list reads newest first: third, second, first. The code
    // 30 set by Set is not itself a detail.
    ASSERT_EQ("30:third;41:second;30:first;", DetailMessages(*original));

    LBurnResult copy(*original);
    LBurnResult assigned;
    // This detail must disappear on assignment, neither kept in front of the copied entries nor
    // after them.
    assigned.AddDetail(1, "replaced");
    assigned = *original;
    delete original;

    // Both the copy and the assigned result must match field by field, sense bytes included, after
    // the source is gone.
    for (const LBurnResult* result : {&copy, &assigned}) {
        EXPECT_EQ(30, result->code);
        EXPECT_STREQ("verify", result->message);
        EXPECT_EQ(3, result->senseKey);
        EXPECT_EQ(0x11, result->additionalSenseCode);
        EXPECT_EQ(5, result->additionalSenseCodeQualifier);
        EXPECT_EQ("30:third;41:second;30:first;", DetailMessages(*result));
    }
}

TEST(BurnResult, SelfAssignmentAndSelfAppend)
{
    LBurnResult result;
    result.Set(46, "Reserve Track");
    result.AddDetail(30, "a");
    result.AddDetail(41, "b");
    LBurnResult& same = result;
    // Assigning a result to itself must keep the code and both details, rather than freeing the
    // list before copying from it.
    result = same;
    EXPECT_EQ(46, result.code);
    EXPECT_EQ("41:b;30:a;", DetailMessages(result));
    // The list now reads b, a twice. So appending from itself copies the two entries present when
    // the append began, and does not loop over entries it has just added.
    result.AppendDetails(same);
    EXPECT_EQ("41:b;30:a;41:b;30:a;", DetailMessages(result));
}

TEST(BurnResult, LongMessagesCutBetweenCharacters)
{
    LBurnResult result;
    result.Set(5, std::string(600, 'x').c_str());
    // 600 bytes of x come back as 519, so the message keeps at most 519 bytes.
    EXPECT_EQ(519u, std::string(result.message).size());

    // 518 ASCII bytes and then a two-byte letter that no longer fits whole.
    std::string text = std::string(518, 'a') + "\xD0\x96" + "tail";
    result.AddDetail(41, text.c_str());
    // 518 bytes plus the two-byte letter would make 520, past the 519 limit. So the letter is
    // dropped whole rather than split, and the tail after it goes as well.
    EXPECT_EQ(std::string(518, 'a'), result.details->message);
}

TEST(BurnResult, ClearAndDescribe)
{
    LBurnResult result;
    // SetFormat fills the message from a printf-style format. Describe then builds one line from
    // code 41's text and that message; the detail added next does not appear in it.
    result.SetFormat(41, "%s", "/music/a.wav");
    result.AddDetail(30, "x");
    char line[1024];
    result.Describe(line, sizeof line);
    EXPECT_STREQ("File to be written to disc is not found - check the file is present and on an available "
                 "drive: /music/a.wav",
                 line);
    result.Clear();
    // Clear resets the code to 0 and drops every detail. Describe of a cleared result then gives
    // code 0's text.
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(0u, result.DetailCount());
    result.Describe(line, sizeof line);
    EXPECT_STREQ("No errors", line);
}

// A message a step showed itself travels with its record (copies and
// assignments keep the mark) until the record is set or cleared anew.
TEST(BurnResult, ShownMessagesKeepTheirFailureCode)
{
    // SetShown sets the code and message as Set does, and also marks them as already shown to the
    // user.
    LBurnResult shown;
    shown.SetShown(28, "The CD-R has a capacity of 1.00MB");
    EXPECT_EQ(28, shown.code);
    EXPECT_TRUE(shown.shownToUser);
    const LBurnResult copy(shown);
    EXPECT_TRUE(copy.shownToUser);
    LBurnResult assigned;
    assigned = shown;
    EXPECT_TRUE(assigned.shownToUser);
    EXPECT_STREQ("The CD-R has a capacity of 1.00MB", assigned.message);
    // A later Set takes the mark off, as Clear does below, because the new message has not been
    // shown.
    assigned.Set(46, "Write");
    EXPECT_FALSE(assigned.shownToUser);
    shown.Clear();
    EXPECT_FALSE(shown.shownToUser);
}

class BurnOptionsTest : public quorin::test::TempHomeTest
{
};

TEST_F(BurnOptionsTest, DefaultsWithOneCdWriter)
{
    LBurnOptions options;
    // The callback's single true entry says drive 0 writes CDs. This picks index 0 and turns
    // load/eject on.
    LLoadBurnOptions(&options, [] { return std::vector<bool>{true}; });
    EXPECT_EQ(0, options.driveIndex);
    EXPECT_TRUE(options.loadEject);
    EXPECT_TRUE(options.verify);
    // With no stored Speed the factor is -1, the same value a stored "-1" gives in StoredValues.
    EXPECT_EQ(-1.0, options.speedFactor);
    EXPECT_EQ(2.0, options.audioPauseSeconds);
    EXPECT_EQ(1, options.copies);
    EXPECT_TRUE(options.cdText);
    EXPECT_TRUE(options.finalize);
    EXPECT_TRUE(options.bufferUnderRun);
    // Erasing is on until the user turns it off, as the burn page shows it.
    EXPECT_TRUE(options.eraseRewritable);
    EXPECT_FALSE(options.overburn);
    EXPECT_FALSE(options.sao);
    EXPECT_FALSE(options.fullErase);
    EXPECT_FALSE(options.bootable);
    EXPECT_STREQ("", options.bootImagePath);
}

TEST_F(BurnOptionsTest, NoCdWriter)
{
    LBurnOptions options;
    LLoadBurnOptions(&options, [] { return std::vector<bool>{false, false}; });
    // When no drive reports CD writing, the index is kBurnNoDrive and load/eject goes off. The
    // second load shows that the first drive that writes is picked, here index 1, even when it is
    // not first in the list.
    EXPECT_EQ(kBurnNoDrive, options.driveIndex);
    EXPECT_FALSE(options.loadEject);
    LLoadBurnOptions(&options, [] { return std::vector<bool>{false, true}; });
    EXPECT_EQ(1, options.driveIndex);
    EXPECT_TRUE(options.loadEject);
}

TEST_F(BurnOptionsTest, StoredValues)
{
    struct Case
    {
        const char* key;
        const char* value;
        bool LBurnOptions::*field;
        bool expected;
    };
    // An empty stored value counts as unset and gives the default true. "0" turns a flag off,
    // while "yes" counts as on for Bootable.
    const Case cases[] = {
        {"VerifyBurn", "", &LBurnOptions::verify, true},
        {"VerifyBurn", "0", &LBurnOptions::verify, false},
        {"EraseCDRW", "", &LBurnOptions::eraseRewritable, true},
        {"EraseCDRW", "1", &LBurnOptions::eraseRewritable, true},
        {"EraseCDRW", "0", &LBurnOptions::eraseRewritable, false},
        {"CDTEXT", "0", &LBurnOptions::cdText, false},
        {"Bootable", "yes", &LBurnOptions::bootable, true},
        {"CDLoadEject", "0", &LBurnOptions::loadEject, false},
        {"CDLoadEject", "", &LBurnOptions::loadEject, true},
    };
    for (const Case& c : cases) {
        LSettingsSetString("CDRecorder", c.key, c.value);
        LBurnOptions options;
        LLoadBurnOptions(&options, [] { return std::vector<bool>{true}; });
        EXPECT_EQ(c.expected, options.*c.field) << c.key << "=\"" << c.value << "\"";
        // Each key is deleted after its case, so the next case starts again from the defaults.
        LSettingsDelete("CDRecorder", c.key);
    }

    // Speed is stored in tenths: 240 gives 24.0 and 65535 gives 6553.5, while -1 stays -1.
    const std::pair<const char*, double> speeds[] = {{"240", 24.0}, {"-1", -1.0}, {"65535", 6553.5}};
    for (const auto& [stored, factor] : speeds) {
        LSettingsSetString("CDRecorder", "Speed", stored);
        LBurnOptions options;
        // A null drive callback is accepted here, since these loads only check values read from
        // the settings.
        LLoadBurnOptions(&options, nullptr);
        EXPECT_EQ(factor, options.speedFactor) << stored;
    }
    LSettingsSetString("CDRecorder", "AudioPause", "35");
    LSettingsSetString("CDRecorder", "BootableSectors", "/boot/img");
    LSettingsSetString("CDRecorder", "CDDrive", "2");
    LBurnOptions options;
    LLoadBurnOptions(&options, nullptr);
    // AudioPause is stored in tenths of a second as well, so 35 gives 3.5. A stored CDDrive of 2
    // sets the drive index directly.
    EXPECT_EQ(3.5, options.audioPauseSeconds);
    EXPECT_STREQ("/boot/img", options.bootImagePath);
    EXPECT_EQ(2, options.driveIndex);
}

} // namespace

// The main window's tag writes: several files keep what is their own, a
// read-only file is refused untouched with its name in the message, the
// copy in the copy folder follows, and the tables the dialogs share.
#include "TagEditorTestSupport.h"

#include "app/program/tags/TagEditing.h"
#include "foundation/settings/LSettings.h"
#include "tags/LAudioFileTags.h"
#include "tags/LId3v2Tag.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tagedit;
using quorin::test::TempHome;

namespace {

// Stands in for the reporter the tag commands are given, keeping every error, info and written
// path in call order, so a test can compare whole lists and an extra or repeated report makes it
// fail.
class Recorder : public TagCommandReporter
{
public:
    void Error(const char* text) override { errors.push_back(text); }
    void Info(const char* text) override { infos.push_back(text); }
    void Wrote(const char* path) override { wrote.push_back(path); }
    std::vector<std::string> errors, infos, wrote;
};

// Checks the conversions the tag dialogs share, on texts and numbers alone, with no file written.
TEST(TagTables, RatingsCategoriesAndDateTexts)
{
    // Stored rating text against the stars shown: each star covers a band, so 31 is still one star
    // and 32 two, 223 four and 224 five; the empty text and "0" both give no stars.
    const struct
    {
        const char* stored;
        int stars;
    } ratings[] = {{"", 0},   {"0", 0},   {"1", 1},   {"31", 1},  {"32", 2},  {"64", 2},  {"95", 2},
                   {"96", 3}, {"159", 3}, {"160", 4}, {"200", 4}, {"223", 4}, {"224", 5}, {"255", 5}};
    for (const auto& c : ratings)
        EXPECT_EQ(TagStarsFromRating(c.stored), c.stars) << c.stored;
    // Going back, each star count gives one fixed text, indexed by the count: three stars is
    // "128", which the table above reads back as three (96 to 159), so every written value
    // round-trips.
    const char* written[] = {"", "1", "64", "128", "196", "255"};
    for (int stars = 0; stars <= 5; ++stars)
        EXPECT_STREQ(TagRatingFromStars(stars), written[stars]);
    // A count past five gives the empty text, the same as no rating.
    EXPECT_STREQ(TagRatingFromStars(9), "");

    // Row 0 is a blank row of one space; row 16 carries its codes and its name in angle brackets.
    EXPECT_EQ(TagCategoryText(0), " ");
    EXPECT_EQ(TagCategoryText(16), "MUS, MUSC <Music>");
    // The lookup trims the spaces around the text, but the blank row's own text and a name that is
    // no row both give -1.
    EXPECT_EQ(TagCategoryRow("  MUS, MUSC <Music> "), 16);
    EXPECT_EQ(TagCategoryRow("My Cat"), -1);
    EXPECT_EQ(TagCategoryRow(" "), -1);

    char text[260];
    // Every field is padded to two digits, and date and time stand three spaces apart.
    FormatDateTime(text, 2024, 3, 7, 9, 5, 1);
    EXPECT_STREQ(text, "2024-03-07   09:05:01");
    // An empty or non-numeric date gives no value at all, unlike a date that merely falls before
    // 1970.
    EXPECT_FALSE(TagDateTimeSeconds("", ""));
    EXPECT_FALSE(TagDateTimeSeconds("abcd", ""));
    // Dates before 1970 are dates (negative seconds), and so is the first
    // second of 1970 wherever it falls; a four-digit year is that year, also
    // one before 1000 ("0000" is no year 2000, "0070" no 1970).
    for (const auto& [dateText, timeText] : {std::pair{"2021-06-30", "13:14:15"},
                                             {"1965-05-01", "10:00:00"},
                                             {"1958-12-31", "23:59:59"},
                                             {"1970-01-01", "00:00:00"},
                                             {"1899-05-01", "10:00:00"},
                                             {"1752-09-13", "12:00:00"},
                                             {"0500-01-01", "10:00:00"},
                                             {"0070-01-01", "00:00:00"},
                                             {"0000-01-01", "00:00:00"}}) {
        // Each pair goes to seconds and back, and must come out as the same two texts.
        const auto when = TagDateTimeSeconds(dateText, timeText);
        ASSERT_TRUE(when) << dateText;
        std::string date, time;
        TagDateTimeTexts(*when, &date, &time);
        EXPECT_EQ(date, dateText);
        EXPECT_EQ(time, timeText);
    }
    EXPECT_LT(*TagDateTimeSeconds("1965-05-01", "10:00:00"), 0);
    EXPECT_EQ(TagTitleFromPath("/a/b/Side One.mp3"), "Side One");
}

// Three MP3s, each with its own cover, date, comment and other frames, take a change of only
// ARTIST and ALBUM.
TEST(TagCommands, SeveralFilesKeepTheirOwnAndTakeOnlyTheChanges)
{
    TAGTEST_REQUIRE_MUTAGEN();
    TempHome home;
    const std::string covers[3] = {home.Path("a.png"), home.Path("b.png"), home.Path("c.png")};
    const char* colours[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RunCommand("convert -size 8x8 xc:" + std::string(colours[i]) + " " + Quote(covers[i])), 0);
    std::vector<std::string> paths;
    // The third file has no date, to check that the write adds none.
    const char* dates[3] = {"2001-02-03", "1999-12-24", ""};
    for (int i = 0; i < 3; ++i) {
        paths.push_back(home.Path("track" + std::to_string(i + 1) + ".mp3"));
        MakeTaggedMp3(paths.back(), "Own " + std::to_string(i), dates[i], "note " + std::to_string(i),
                      covers[i]);
    }
    std::vector<std::map<std::string, std::string>> before;
    for (const auto& p : paths)
        before.push_back(Dump(p));

    Recorder recorder;
    const TagChanges changes = {{"ARTIST", "New Artist"}, {"ALBUM", "New Album"}};
    // The result is the count of files written, and a single info reports all three.
    EXPECT_EQ(WriteChangesToFiles(paths, changes, &recorder), 3);
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(recorder.infos, (std::vector<std::string>{"Tags were written successfully to 3 files."}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        auto after = Dump(paths[i]);
        // ARTIST is checked as TPE1 and ALBUM as TALB; the title and track frames differ from file
        // to file and must stay as they were.
        EXPECT_EQ(after["TPE1"], "New Artist");
        EXPECT_EQ(after["TALB"], "New Album");
        EXPECT_EQ(after["TIT2"], "track" + std::to_string(i + 1));
        EXPECT_EQ(after["TRCK"], std::to_string(i + 1));
        EXPECT_EQ(after.count("TCON"), 0u) << "no genre was chosen";
        for (const char* kept : {"APIC", "COMM", "TDRC", "TXXX", "USLT", "PRIV"})
            EXPECT_EQ(after[kept], before[i][kept]) << kept;
    }
    // The covers still differ after the write, so no single picture went to every file.
    EXPECT_NE(Dump(paths[0])["APIC"], Dump(paths[1])["APIC"]);
    EXPECT_EQ(Dump(paths[2]).count("TDRC"), 0u) << "no date was invented";
}

TEST(TagCommands, AReadOnlyFileIsRefusedByNameAndLeftAsItWas)
{
    TAGTEST_REQUIRE_MUTAGEN();
    TempHome home;
    const std::string locked = home.Path("locked.mp3"), open = home.Path("open.mp3");
    MakeTaggedMp3(locked, "Locked", "2001-02-03", "c", "");
    MakeTaggedMp3(open, "Open", "2001-02-03", "c", "");
    // 0444 leaves the file readable by all and writable by none; the bytes are taken after the
    // change of mode.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::string bytes = ReadFileBytes(locked);

    LAudioTagMap tags;
    ReadAudioFileTags(&tags, locked.c_str());
    tags.Set("TITLE", "Changed");
    Recorder one;
    // A single write fails with one error that holds the general text, the file's path and the
    // reason, and with no info.
    EXPECT_FALSE(WriteEditedTags(&tags, locked.c_str(), &one));
    ASSERT_EQ(one.errors.size(), 1u);
    EXPECT_NE(one.errors[0].find("Could not write a tag to the selected file."), std::string::npos);
    EXPECT_NE(one.errors[0].find(locked), std::string::npos) << one.errors[0];
    EXPECT_NE(one.errors[0].find("read-only"), std::string::npos) << one.errors[0];
    EXPECT_TRUE(one.infos.empty());
    EXPECT_EQ(ReadFileBytes(locked), bytes);

    Recorder several;
    // In a batch, the locked file gets its own error while the open one is still written, so the
    // count and the info both say one file.
    EXPECT_EQ(WriteChangesToFiles({locked, open}, {{"ARTIST", "X"}}, &several), 1);
    ASSERT_EQ(several.errors.size(), 1u);
    EXPECT_NE(several.errors[0].find("Could not write a tag to file: " + locked), std::string::npos);
    EXPECT_EQ(several.infos.back(), "Tags were written successfully to 1 files.");
    EXPECT_EQ(ReadFileBytes(locked), bytes);
    EXPECT_EQ(Dump(open)["TPE1"], "X");
}

// A picture larger than a tag is given, chosen in a tag dialog, is refused
// with that reason in the message, and nothing is reported written. The
// write reported success and the file had lost its cover. The picture is
// sparse.
TEST(TagCommands, APictureTooLargeForATagIsRefusedWithItsReason)
{
    TAGTEST_REQUIRE_MUTAGEN();
    TempHome home;
    const std::string mp3 = home.Path("song.mp3");
    MakeTaggedMp3(mp3, "Song", "2001-02-03", "c", "");
    const std::string huge = home.Path("huge.png");
    WriteFileBytes(huge, ReadFileBytes(MakePicture(home.Path("."), "cover.png")));
    // truncate lengthens the copy to one byte past the limit without writing data, so only its
    // size counts and the disk holds little of it.
    ASSERT_EQ(truncate(huge.c_str(), kId3v2MaxPictureBytes + 1), 0);
    const std::string bytes = ReadFileBytes(mp3);

    LAudioTagMap tags;
    ReadAudioFileTags(&tags, mp3.c_str());
    tags.Set("IMAGE", huge.c_str());
    Recorder recorder;
    EXPECT_FALSE(WriteEditedTags(&tags, mp3.c_str(), &recorder));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(
        recorder.errors[0].find(
            "\nThe new picture is larger than 64 MB, more than a tag is given, so nothing was written."),
        std::string::npos)
        << recorder.errors[0];
    EXPECT_TRUE(recorder.infos.empty());
    EXPECT_TRUE(recorder.wrote.empty());
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print megabytes of file
    // contents.
    EXPECT_TRUE(ReadFileBytes(mp3) == bytes);
}

TEST(TagCommands, TheCopyInTheCopyFolderFollows)
{
    TAGTEST_REQUIRE_MUTAGEN();
    TempHome home;
    const std::string copies = home.Path("copies");
    // This folder is named as OutputFolder for every case below.
    mkdir(copies.c_str(), 0755);
    const std::string path = home.Path("song.mp3"), copy = copies + "/song.mp3";
    MakeTaggedMp3(path, "Song", "", "c", "");
    ASSERT_EQ(RunCommand("cp " + Quote(path) + " " + Quote(copy)), 0);
    const struct
    {
        const char* format;
        const char* makeCopy;
        bool follows;
    } cases[] = {{"0", "1", true}, {"1", "1", true}, {"2", "1", false}, {"0", "0", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + "/" + c.makeCopy);
        LSettingsSetString("OutputFormat", "OutputFormatNum", c.format);
        LSettingsSetString("OutputFormat", "MakeCopy", c.makeCopy);
        LSettingsSetString("OutputFormat", "OutputFolder", copies.c_str());
        // Taken in each round, since a copy that does not follow keeps the title of an earlier
        // round.
        const std::string before = Dump(copy)["TIT2"];
        LAudioTagMap tags;
        ReadAudioFileTags(&tags, path.c_str());
        // A new title each round, so a copy that did not follow cannot match the new title by
        // chance.
        const std::string title = "Title " + std::to_string(++n);
        tags.Set("TITLE", title.c_str());
        Recorder recorder;
        EXPECT_TRUE(WriteEditedTags(&tags, path.c_str(), &recorder));
        EXPECT_EQ(recorder.infos, (std::vector<std::string>{"Tag written successfully to file."}));
        EXPECT_EQ(Dump(path)["TIT2"], title);
        EXPECT_EQ(Dump(copy)["TIT2"], c.follows ? title : before);
    }
    // A copy that went is only logged.
    unlink(copy.c_str());
    // With the copy gone and settings under which it would follow, the write still succeeds,
    // reports no error and makes no new copy.
    LSettingsSetString("OutputFormat", "OutputFormatNum", "0");
    LSettingsSetString("OutputFormat", "MakeCopy", "1");
    LAudioTagMap tags;
    ReadAudioFileTags(&tags, path.c_str());
    Recorder recorder;
    EXPECT_TRUE(WriteEditedTags(&tags, path.c_str(), &recorder));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_FALSE(quorin::test::PathExists(copy));
}

} // namespace

// The list of recordings without a window: names taken as their bytes,
// entries added, removed and renamed, what the rows show, the order a
// load lists a folder in, and the sums of lengths and file sizes.

#include "app/program/LRecordingList.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace quorin::test;

namespace {

// Writes count bytes of 'x', truncating any file there; the temporary stream closes at the end of
// the statement, so the size is on disk before the next line reads it.
void WriteBytes(const std::string& path, size_t count)
{
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

} // namespace

TEST(RecordingListTest, ANameIsItsBytesAndIsTakenOnlyOnce)
{
    LRecordingList list("/out");
    EXPECT_TRUE(list.Add("Side A.wav", 1500));
    EXPECT_TRUE(list.Add("Side B.MP3", 2500));
    EXPECT_TRUE(list.Add("side a.WAV", 9000)) << "another spelling is another file";
    EXPECT_FALSE(list.Add("Side A.wav", 9000)) << "the same name is taken";
    EXPECT_FALSE(list.Add("", 1000));
    EXPECT_TRUE(list.Add("Caf\xe9.wav", 10)) << "a name that is not UTF-8 is bytes too";
    // Four names are kept: the repeated name and the empty name were refused.
    EXPECT_EQ(list.Count(), 4);

    struct Case
    {
        const char* name;
        bool listed;
    };
    // Each unlisted case differs from a listed name only in case, extension or byte spelling, so a
    // match must be exact byte for byte.
    const Case cases[] = {{"Side A.wav", true},  {"side a.WAV", true},       {"SIDE A.WAV", false},
                          {"side b.mp3", false}, {"Side B.MP3", true},       {"Side A", false},
                          {"Caf\xe9.wav", true}, {"Caf\xc3\xa9.wav", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(list.Contains(c.name), c.listed) << c.name;

    const LRecordingList::Entry* a = list.Find("Side A.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ms, 1500);
    EXPECT_EQ(list.Find("side a.WAV")->ms, 9000);
    EXPECT_FALSE(a->mp3);
    // The mp3 flag follows the extension whatever its case: ".MP3" counts, ".wav" does not.
    EXPECT_TRUE(list.Find("Side B.MP3")->mp3);
    // The path is the list's folder, a slash, then the name.
    EXPECT_EQ(list.PathOf("Side A.wav"), "/out/Side A.wav");
}

TEST(RecordingListTest, RemovingRenamingAndNewLengthsChangeOnlyTheirEntry)
{
    LRecordingList list("/out");
    list.Add("One.wav", 1000);
    list.Add("Two.wav", 2000);

    // A rename fails when the new name is already taken or the old name is not listed, and the
    // list stays as it was.
    EXPECT_FALSE(list.Rename("One.wav", "Two.wav")) << "another entry has the name";
    EXPECT_FALSE(list.Rename("Three.wav", "Four.wav")) << "not listed";
    EXPECT_TRUE(list.Rename("One.wav", "ONE.wav")) << "a change of case alone";
    EXPECT_FALSE(list.Contains("One.wav"));
    EXPECT_EQ(list.Find("ONE.wav")->name, "ONE.wav");
    EXPECT_TRUE(list.Rename("ONE.wav", "First.mp3"));
    EXPECT_FALSE(list.Contains("ONE.wav"));
    ASSERT_TRUE(list.Contains("First.mp3"));
    EXPECT_EQ(list.Find("First.mp3")->ms, 1000) << "the length goes with the file";
    // The mp3 flag is worked out again from the new name, not carried over from the old entry.
    EXPECT_TRUE(list.Find("First.mp3")->mp3);

    EXPECT_TRUE(list.SetLength("Two.wav", 2999));
    EXPECT_FALSE(list.SetLength("two.WAV", 1)) << "another spelling is not listed";
    EXPECT_FALSE(list.SetLength("Gone.wav", 1));
    // 2999 ms is cut down to whole seconds, so it shows as 0:00:02.
    EXPECT_EQ(list.CellText("Two.wav", LRecordingList::kDurationColumn), "0:00:02");

    EXPECT_FALSE(list.Remove("TWO.WAV"));
    EXPECT_TRUE(list.Remove("Two.wav"));
    EXPECT_FALSE(list.Remove("Two.wav"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Add("Two.wav", 5)) << "a removed name is free again";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains("First.mp3"));
}

TEST(RecordingListTest, RowsShowTheNameAndTheLengthInWholeSeconds)
{
    LRecordingList list;
    struct Case
    {
        int64_t ms;
        const char* shown;
    };
    // Seconds are cut, not rounded: 999 shows as 0:00:00. Hours are not padded: 36061000 ms is 10
    // h 1 min 1 s, shown as 10:01:01.
    const Case cases[] = {{0, "0:00:00"},       {999, "0:00:00"},      {1000, "0:00:01"},
                          {59999, "0:00:59"},   {61000, "0:01:01"},    {3599999, "0:59:59"},
                          {3600000, "1:00:00"}, {36061000, "10:01:01"}};
    for (const Case& c : cases) {
        // Putting ms in each name keeps every Add unique in the one shared list.
        const std::string name = "Take " + std::to_string(c.ms) + ".wav";
        ASSERT_TRUE(list.Add(name, c.ms));
        EXPECT_EQ(list.CellText(name.c_str(), LRecordingList::kDurationColumn), c.shown) << c.ms;
        EXPECT_EQ(list.CellText(name.c_str(), LRecordingList::kNameColumn), name);
    }
    // An unlisted name gives empty text instead of failing.
    EXPECT_EQ(list.CellText("Missing.wav", LRecordingList::kNameColumn), "");
}

TEST(RecordingListTest, ALoadListsTheWavFilesThenTheMp3FilesEachByName)
{
    TempDir folder;
    // Besides the four recordings there is a text file, a hidden .wav, a .wav.part, and below a
    // folder named like a WAV; none of these may be listed.
    for (const char* name : {"b.mp3", "a.MP3", "c.wav", "B.WAV", "notes.txt", ".hidden.wav", "song.wav.part"})
        WriteBytes(folder.Path(name), 1);
    ASSERT_EQ(mkdir(folder.Path("folder.wav").c_str(), 0700), 0);

    // WAV files come before MP3 files, and each group sorts by bytes, so "B.WAV" comes before
    // "c.wav" because uppercase letters come first.
    const std::vector<std::string> expected = {"B.WAV", "c.wav", "a.MP3", "b.mp3"};
    EXPECT_EQ(LRecordingList::FolderRecordings(folder.Path()), expected);
    // A missing folder and an empty path both give an empty list.
    EXPECT_TRUE(LRecordingList::FolderRecordings(folder.Path("missing")).empty());
    EXPECT_TRUE(LRecordingList::FolderRecordings("").empty());
}

TEST(RecordingListTest, TheSumsCountTheNamedEntriesAndTheSizesTheFilesHaveNow)
{
    TempDir folder;
    LRecordingList list(folder.Path());
    WriteBytes(folder.Path("one.wav"), 100);
    WriteBytes(folder.Path("two.mp3"), 2000);
    list.Add("one.wav", 1500);
    list.Add("two.mp3", 2700);
    list.Add("gone.wav", 400); // its file was removed by another program

    LRecordingList::Totals all = list.Sum(nullptr);
    EXPECT_EQ(all.ms, 4600);
    EXPECT_EQ(all.shownMs, 3000) << "1 + 2 + 0 whole seconds, as the rows show them";
    // 100 + 2000 bytes; gone.wav has no file, so it adds no bytes, but its 400 ms still count.
    EXPECT_EQ(all.bytes, 2100);

    // Only the exact name "two.mp3" is summed; the other spelling and the unlisted name add
    // nothing.
    const std::vector<std::string> some = {"two.mp3", "TWO.mp3", "not listed.wav"};
    const LRecordingList::Totals picked = list.Sum(&some);
    EXPECT_EQ(picked.ms, 2700);
    EXPECT_EQ(picked.shownMs, 2000);
    EXPECT_EQ(picked.bytes, 2000);

    WriteBytes(folder.Path("two.mp3"), 3000); // a tag written since
    // Sizes are read from disk on each Sum, so the rewritten file now counts 3000.
    EXPECT_EQ(list.Sum(&some).bytes, 3000);

    // An empty selection sums to zero, while nullptr means every entry.
    const std::vector<std::string> none;
    const LRecordingList::Totals empty = list.Sum(&none);
    EXPECT_EQ(empty.ms, 0);
    EXPECT_EQ(empty.bytes, 0);
}

// The split page's work on the wizard's tracks: the rows with their
// durations and times, joining two tracks, deleting, renaming a track
// together with its master copy (both or neither), bringing the working
// copies back from the masters, and the split duration's range.

#include "TrackPagesTestSupport.h"

#include "app/program/wizard/SplitTrackEditor.h"
#include "app/program/wizard/WizardTracks.h"
#include "foundation/settings/LSettings.h"

#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

using namespace quorin::test;

namespace {

using Names = std::vector<std::string>;

// Adds nothing to WizardFoldersTest; the tests use its folders_, whose save folder holds the
// working copies and sits inside the recording folder of masters, which is why every Masters()
// list includes "save".
class WizardTracksTest : public WizardFoldersTest
{
};

} // namespace

TEST(WizardTrackRows, DurationIsWholeMillisecondsWithoutOverflow)
{
    // Each case pairs a frame count and a sample rate with the whole milliseconds expected. The
    // result is cut down, not rounded: 44099 frames at 44100 Hz give 999, not 1000. A zero or
    // negative rate gives 0.
    const struct
    {
        int64_t frames;
        int64_t rate;
        int64_t ms;
    } cases[] = {
        {44100, 44100, 1000},
        {44099, 44100, 999},
        {66150, 44100, 1500},
        {1, 44100, 0},
        {0, 44100, 0},
        {48000, 0, 0},
        {48000, -1, 0},
        // Frames x 1000 would overflow; the quotient and remainder do not.
        {INT64_MAX / 10, 48000, (INT64_MAX / 10) / 48000 * 1000 + (INT64_MAX / 10) % 48000 * 1000 / 48000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackDurationMs(c.frames, c.rate), c.ms) << c.frames << " at " << c.rate;
}

TEST_F(WizardTracksTest, RowsShowEachTrackWithItsDurationAndTimeAndNothingElse)
{
    // Added out of order, with 02 before 01, so the rows must be sorted rather than kept in the
    // order of creation.
    AddTrack("side1 2026-12-11 08-00-00_SPLIT_02.wav", 2.25);
    AddTrack("side1 2026-12-11 08-00-00_SPLIT_01.wav", 1.5);
    // The side itself, a hidden file, a folder named like a track and a non-WAV file named .wav
    // sit beside the tracks. Only notes.wav is shown among them.
    WriteToneTrack(folders_.save + "/side1.wav", 0.1);
    WriteToneTrack(folders_.save + "/.unfinished.wav", 0.1);
    ASSERT_EQ(mkdir((folders_.save + "/folder.wav").c_str(), 0755), 0);
    WriteFileBytes(folders_.save + "/notes.wav", "not a wav file");
    // The file's time, 08:05:09, differs from the 08-00-00 in its name, so the row's time must
    // come from the file and not from the name.
    const std::string when = folders_.save + "/side1 2026-12-11 08-00-00_SPLIT_01.wav";
    std::tm local{};
    local.tm_year = 2026 - 1900;
    // tm_mon counts from zero, so 11 is December. tm_isdst = -1 lets mktime decide on daylight
    // saving time.
    local.tm_mon = 11;
    local.tm_mday = 11;
    local.tm_hour = 8;
    local.tm_min = 5;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    // utimes takes the access time and then the modification time, and both are set here.
    const timeval times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimes(when.c_str(), times), 0);

    const std::vector<WizardTrackRow> rows = ReadTrackRows(folders_.save);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "notes.wav");
    // A file that does not read as WAV still gets a row, with a zero duration, instead of being
    // dropped.
    EXPECT_EQ(rows[0].duration, "0:00:00.00");
    EXPECT_EQ(rows[1].name, "side1 2026-12-11 08-00-00_SPLIT_01.wav");
    EXPECT_EQ(rows[1].durationMs, 1500);
    EXPECT_EQ(rows[1].duration, "0:00:01.50");
    // The date and the time are separated by three spaces.
    EXPECT_EQ(rows[1].modified, "2026-12-11   08:05:09");
    EXPECT_EQ(rows[2].duration, "0:00:02.25");
}

TEST_F(WizardTracksTest, TracksAreInTheMainListsOrderCaseAsideAndNumbersByValue)
{
    // A track renamed with a capital stays where the alphabet puts it, as in
    // the main list, and track 10 follows track 9.
    for (const char* name : {"Tone 1000.wav", "side1 take_SPLIT_10.wav", "side1 take_SPLIT_9.wav", "b.wav",
                             "B.wav", "Applause.wav"})
        WriteFileBytes(folders_.save + "/" + name, "x");
    // Case is ignored except to break ties, which puts B.wav before b.wav. Digit runs compare by
    // value, so _SPLIT_9 comes before _SPLIT_10, and "Tone" follows "side1" because t comes after
    // s.
    EXPECT_EQ(ListTrackFiles(folders_.save),
              (Names{"Applause.wav", "B.wav", "b.wav", "side1 take_SPLIT_9.wav", "side1 take_SPLIT_10.wav",
                     "Tone 1000.wav"}));
    Names shown;
    for (const WizardTrackRow& row : ReadTrackRows(folders_.save))
        shown.push_back(row.name);
    EXPECT_EQ(shown, ListTrackFiles(folders_.save)) << "the split and restoration lists show that order";
}

// The masters are joined alike: a re-run of the restoration brings back the
// joined track, not its parts.
TEST_F(WizardTracksTest, JoinGivesOneTrackOfTheSummedLengthAndJoinsTheMastersAlike)
{
    // Each part has its own pitch, so the joined samples show which part they came from.
    AddTrack("a_SPLIT_01.wav", 1.0, 440);
    AddTrack("a_SPLIT_02.wav", 1.5, 660);
    AddTrack("a_SPLIT_03.wav", 0.5, 880);
    const StereoSamples first = ReadWav(folders_.recording + "/a_SPLIT_01.wav");
    const StereoSamples second = ReadWav(folders_.recording + "/a_SPLIT_02.wav");
    CountingContext context;
    std::string joined;
    ASSERT_EQ(JoinTracks(&context, folders_, "a_SPLIT_01.wav", "a_SPLIT_02.wav", &joined), JobOutcome::kDone);
    // JoinTracks chooses the joined name and returns it through joined. The two parts are gone
    // from both folders, and the third track is untouched.
    EXPECT_EQ(Saved(), (Names{joined, "a_SPLIT_03.wav"}));
    EXPECT_EQ(Masters(), (Names{joined, "a_SPLIT_03.wav", "save"}));
    EXPECT_EQ(ReadFileBytes(folders_.recording + "/" + joined), ReadFileBytes(folders_.save + "/" + joined));
    const StereoSamples whole = ReadWav(folders_.save + "/" + joined);
    EXPECT_EQ(whole.Frames(), first.Frames() + second.Frames());
    // First then second, sample for sample.
    EXPECT_TRUE(std::equal(first.data.begin(), first.data.end(), whole.data.begin()));
    // The second part must begin right after the first part's samples.
    EXPECT_TRUE(std::equal(second.data.begin(), second.data.end(), whole.data.begin() + first.data.size()));
    if (HaveTool("soxi")) {
        // 1.0 s + 1.5 s = 2.5 s, and 2.5 × 44100 gives 110250 frames.
        EXPECT_EQ(CaptureCommand("soxi -s " + Quote(folders_.save + "/" + joined)), "110250\n");
    }
}

TEST_F(WizardTracksTest, AJoinThatCannotRunLeavesBothTracks)
{
    AddTrack("a_SPLIT_01.wav", 0.5);
    AddTrack("a_SPLIT_02.wav", 0.5);
    const std::string before = ReadFileBytes(folders_.save + "/a_SPLIT_01.wav");
    CountingContext context;
    std::string joined;
    // A missing second track fails the join before anything is written, and joined stays empty.
    EXPECT_EQ(JoinTracks(&context, folders_, "a_SPLIT_01.wav", "gone.wav", &joined), JobOutcome::kFailed);
    EXPECT_EQ(joined, "");
    WriteFileBytes(folders_.save + "/broken.wav", "RIFF....WAVE but nothing more");
    // A file that has a RIFF start but no usable WAV body also fails the join, and that file is
    // left in place.
    EXPECT_EQ(JoinTracks(&context, folders_, "a_SPLIT_01.wav", "broken.wav", &joined), JobOutcome::kFailed);
    EXPECT_EQ(Saved(), (Names{"a_SPLIT_01.wav", "a_SPLIT_02.wav", "broken.wav"}));
    EXPECT_EQ(ReadFileBytes(folders_.save + "/a_SPLIT_01.wav"), before);
    // Nor are the masters joined, or anything left beside them.
    EXPECT_EQ(Masters(), (Names{"a_SPLIT_01.wav", "a_SPLIT_02.wav", "save"}));
}

// Delete and Join change the masters with the tracks: bringing the working
// copies back from the masters gives the tracks the page listed, as split.
TEST_F(WizardTracksTest, DeleteAndJoinTakeTheMastersAlongAndRestoreKeepsThem)
{
    AddTrack("a_SPLIT_01.wav", 0.5, 440);
    AddTrack("a_SPLIT_02.wav", 0.5, 660);
    AddTrack("a_SPLIT_03.wav", 0.5, 880);
    // This master has no working copy. It has to come through the delete, the join and the
    // restoration unchanged.
    WriteToneTrack(folders_.recording + "/side1.wav", 0.2);
    EXPECT_TRUE(DeleteTracks(folders_, {"a_SPLIT_01.wav"}));
    EXPECT_EQ(Saved(), (Names{"a_SPLIT_02.wav", "a_SPLIT_03.wav"}));
    EXPECT_EQ(Masters(), (Names{"a_SPLIT_02.wav", "a_SPLIT_03.wav", "save", "side1.wav"}));
    CountingContext context;
    std::string joined;
    ASSERT_EQ(JoinTracks(&context, folders_, "a_SPLIT_02.wav", "a_SPLIT_03.wav", &joined), JobOutcome::kDone);
    EXPECT_EQ(Saved(), Names{joined});
    EXPECT_EQ(Masters(), (Names{joined, "save", "side1.wav"}));

    // A working copy changed since (a restoration) comes back as split; the
    // side is no track.
    WriteToneTrack(folders_.save + "/" + joined, 0.1, 1000);
    EXPECT_TRUE(RestoreWorkingCopies(folders_));
    // side1.wav is not copied into the save folder.
    EXPECT_EQ(Saved(), Names{joined});
    EXPECT_EQ(ReadFileBytes(folders_.save + "/" + joined), ReadFileBytes(folders_.recording + "/" + joined));
    // The two joined parts of 0.5 s each give about 44100 frames.
    EXPECT_NEAR(static_cast<double>(ReadWav(folders_.save + "/" + joined).Frames()), 44100.0, 1.0);
}

TEST_F(WizardTracksTest, RenameMovesTheTrackAndItsMasterOrNeither)
{
    // Each case gives the text typed, the check RenameTrack reports, and which name the working
    // copy ends up with. Typed text is trimmed and .wav is added when missing. A name that is
    // taken, another extension or .WAV leaves both files as they were.
    const struct
    {
        const char* typed;
        RenameCheck check;
        const char* after; // the working copy's name afterwards
    } cases[] = {
        {"Song", RenameCheck::kRename, "Song.wav"},       {"  Song  ", RenameCheck::kRename, "Song.wav"},
        {"Song.wav", RenameCheck::kRename, "Song.wav"},   {"Song.mp3", RenameCheck::kNothing, "Track.wav"},
        {" ", RenameCheck::kEmpty, "Track.wav"},          {".wav", RenameCheck::kLeadingDot, "Track.wav"},
        {"a/b", RenameCheck::kSlash, "Track.wav"},        {"Other", RenameCheck::kNothing, "Track.wav"},
        {"Song.WAV", RenameCheck::kNothing, "Track.wav"},
    };
    for (const auto& c : cases) {
        // Both folders are emptied so that one case's rename cannot carry over into the next.
        EmptyTrackFolder(folders_.save);
        EmptyTrackFolder(folders_.recording);
        AddTrack("Track.wav", 0.3);
        AddTrack("Other.wav", 0.3, 660);
        const TrackRenameOutcome outcome = RenameTrack(folders_, "Track.wav", c.typed);
        EXPECT_EQ(outcome.check, c.check) << c.typed;
        // A refusal is reported through check, never as failed.
        EXPECT_FALSE(outcome.failed) << c.typed;
        // Only the cases that rename are expected to show Song.wav. Every other case keeps
        // Track.wav.
        const Names expected = std::string(c.after) == "Song.wav" ? Names{"Other.wav", "Song.wav"}
                                                                  : Names{"Other.wav", "Track.wav"};
        EXPECT_EQ(Saved(), expected) << c.typed;
        Names masters = expected;
        masters.push_back("save");
        EXPECT_EQ(Masters(), masters) << c.typed;
    }
    EXPECT_EQ(std::string(RenameRefusalText(RenameCheck::kEmpty)), "File name is empty, please try again.");

    // A master of the new name that is another file: neither is renamed,
    // and nothing is said.
    EmptyTrackFolder(folders_.save);
    EmptyTrackFolder(folders_.recording);
    AddTrack("Track.wav", 0.3);
    // The new name is already taken by a different master, while the save folder has no Song.wav.
    WriteToneTrack(folders_.recording + "/Song.wav", 0.2, 880);
    const TrackRenameOutcome clash = RenameTrack(folders_, "Track.wav", "Song");
    EXPECT_EQ(clash.check, RenameCheck::kNothing);
    EXPECT_EQ(Saved(), Names{"Track.wav"});
    EXPECT_EQ(Masters(), (Names{"Song.wav", "Track.wav", "save"}));

    // Undo after a rename brings back the new name, never the old one.
    const TrackRenameOutcome ok = RenameTrack(folders_, "Track.wav", "Intro");
    ASSERT_EQ(ok.check, RenameCheck::kRename);
    EXPECT_EQ(ok.newName, "Intro.wav");
    EXPECT_TRUE(RestoreWorkingCopies(folders_));
    // The restoration also brings back the clashing Song.wav master as a working copy.
    EXPECT_EQ(Saved(), (Names{"Intro.wav", "Song.wav"}));
}

TEST_F(WizardTracksTest, ATrackWithoutAMasterIsRenamedAlone)
{
    // Written only to the save folder, so this track has no master.
    WriteToneTrack(folders_.save + "/joined.wav", 0.3);
    const TrackRenameOutcome outcome = RenameTrack(folders_, "joined.wav", "Medley");
    EXPECT_EQ(outcome.check, RenameCheck::kRename);
    EXPECT_EQ(Saved(), Names{"Medley.wav"});
    EXPECT_EQ(Masters(), Names{"save"});
}

TEST_F(WizardTracksTest, SplitDurationStaysWithinOneToTwenty)
{
    const struct
    {
        int64_t typed;
        int stored;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {20, 20}, {21, 20}, {1000, 20}};
    for (const auto& c : cases) {
        StoreAutoSplitTime(c.typed);
        // The stored setting is held within range as well as the value that is read back.
        EXPECT_EQ(LSettingsGetInt("Settings", "AutoSplitTime", 0), c.stored) << c.typed;
        EXPECT_EQ(ReadAutoSplitTime(), c.stored) << c.typed;
    }
    // A value of 99 written straight into the settings is also held to 20 when it is read.
    LSettingsSetString("Settings", "AutoSplitTime", "99");
    EXPECT_EQ(ReadAutoSplitTime(), 20);
}

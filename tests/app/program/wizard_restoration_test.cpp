// The restoration page's work: which tools are offered and checked for
// vinyl and tape, direct phono or through an amplifier; applying every tool
// to the wizard's tracks (clicks reduced, the offset removed) and undoing it
// byte for byte; a second apply starting again from the tracks as split;
// the user's speed setting never touched; a failed or cancelled apply
// changing nothing; a kill during Apply or Undo losing no track.

#include "TrackPagesTestSupport.h"

#include "app/program/wizard/SplitTrackEditor.h"
#include "app/program/wizard/TrackRestoration.h"
#include "app/program/wizard/WizardFolders.h"
#include "foundation/settings/LSettings.h"
#include "support/KilledChild.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

using Names = std::vector<std::string>;

// A quiet tone with a DC offset and a click every 0.2 s.
StereoSamples ClickyTrack(double seconds)
{
    StereoSamples s;
    AppendTone(s, seconds, 440, 0.05, 1600);
    for (int64_t f = kWizardRate / 10; f < s.Frames(); f += kWizardRate / 5)
        for (int c = 0; c < 2; ++c) {
            s.data[static_cast<size_t>(2 * f + c)] = 30000;
            s.data[static_cast<size_t>(2 * (f + 1) + c)] = -30000;
        }
    return s;
}

double Mean(const StereoSamples& s)
{
    return std::accumulate(s.data.begin(), s.data.end(), 0.0) / static_cast<double>(s.data.size());
}

// The largest step from one sample of a channel to the next.
int LargestStep(const StereoSamples& s)
{
    int largest = 0;
    for (size_t i = 2; i < s.data.size(); ++i)
        largest = std::max(largest, std::abs(s.data[i] - s.data[i - 2]));
    return largest;
}

class WizardRestorationTest : public WizardFoldersTest
{
protected:
    void AddClickyTrack(const std::string& name, double seconds)
    {
        const StereoSamples s = ClickyTrack(seconds);
        WriteWav(folders_.recording + "/" + name, s);
        WriteWav(folders_.save + "/" + name, s);
    }

    void SetSource(const char* vinyl, const char* amp)
    {
        LSettingsSetString("RecordingSource", "Vinyl", vinyl);
        LSettingsSetString("RecordingSource", "Amp", amp);
    }

    static RestorationChoices Every()
    {
        RestorationChoices all;
        all.highPass = all.clickPop = all.riaa = all.dcOffset = all.noiseReduction = all.normalize = true;
        return all;
    }
};

} // namespace

TEST_F(WizardRestorationTest, TheToolsOfferedAndCheckedFollowTheSource)
{
    const struct
    {
        const char* vinyl;
        const char* amp;
        bool clickPop;
        bool riaa;
    } cases[] = {
        {"1", "1", true, false},  // vinyl through an amplifier
        {"1", "0", true, true},   // vinyl straight into the computer
        {"", "0", true, true},    // an unset source counts as vinyl
        {"0", "0", false, false}, // tape
        {"0", "1", false, false},
    };
    for (const auto& c : cases) {
        SetSource(c.vinyl, c.amp);
        EXPECT_EQ(IsClickPopAllowed(), c.clickPop) << c.vinyl << c.amp;
        EXPECT_EQ(IsRiaaAllowed(), c.riaa) << c.vinyl << c.amp;
        // First run: nothing stored. The page offers what a conversion
        // with nothing stored does: RIAA equalization where a record player
        // is connected direct phono, nothing else.
        const RestorationChoices first = ReadRestorationChoices();
        EXPECT_FALSE(first.normalize);
        EXPECT_FALSE(first.dcOffset);
        EXPECT_FALSE(first.noiseReduction);
        EXPECT_FALSE(first.highPass);
        EXPECT_FALSE(first.clickPop);
        EXPECT_EQ(first.riaa, c.riaa);
        // Stored choices come back, within what the source allows.
        StoreRestorationChoices(Every());
        const RestorationChoices stored = ReadRestorationChoices();
        EXPECT_TRUE(stored.highPass);
        EXPECT_EQ(stored.clickPop, c.clickPop);
        EXPECT_EQ(stored.riaa, c.riaa);
        const LRestorationTools tools = ToolsForChoices(Every());
        EXPECT_EQ(tools.clickPop, c.clickPop);
        EXPECT_EQ(tools.riaa, c.riaa);
        LSettingsSetString("AudioRestoration", "Equalization", "1");
        StoreRestorationChoices(RestorationChoices{});
        EXPECT_FALSE(ReadRestorationChoices().Any());
        // A tool the source keeps off says nothing of the user's choice for
        // it: what was stored stays for a source that allows it.
        char riaa[16] = {};
        LSettingsGetString("AudioRestoration", "Equalization", "", riaa);
        EXPECT_STREQ(riaa, c.riaa ? "0" : "1");
        for (const char* name :
             {"Normalization", "HPF", "Equalization", "DCOffset", "ClickPop", "NoiseReduce"})
            LSettingsDelete("AudioRestoration", name);
    }
    StoreRestorationChoices(RestorationChoices{});
    char level[16] = {};
    LSettingsGetString("Settings", "NormalizeLevel", "", level);
    EXPECT_STREQ(level, "0");
    StoreRestorationChoices(Every());
    LSettingsGetString("Settings", "NormalizeLevel", "", level);
    EXPECT_STREQ(level, "100");
}

TEST_F(WizardRestorationTest, ApplyWithEveryToolChangesTheTracksAndUndoRestoresThemByteForByte)
{
    SetSource("1", "0");
    // The record was played at 45: the sides were already corrected, so the
    // tracks keep their length and the setting stays as the user left it.
    LSettingsSetString("RecordingSource", "RecordingSpeed", "1");
    AddClickyTrack("a_SPLIT_01.wav", 1.0);
    AddClickyTrack("a_SPLIT_02.wav", 1.5);
    const StereoSamples before = ReadWav(folders_.save + "/a_SPLIT_01.wav");
    ASSERT_GT(Mean(before), 1500);

    // Each tool on its own does what it is for.
    TrackRestoration restoration(folders_);
    CountingContext context;
    std::string error;
    RestorationChoices dc;
    dc.dcOffset = true;
    ASSERT_EQ(restoration.Apply(&context, dc, &error), JobOutcome::kDone) << error;
    EXPECT_LT(std::abs(Mean(ReadWav(folders_.save + "/a_SPLIT_01.wav"))), 20);
    RestorationChoices clicks;
    clicks.clickPop = true;
    ASSERT_EQ(restoration.Apply(&context, clicks, &error), JobOutcome::kDone) << error;
    EXPECT_LT(LargestStep(ReadWav(folders_.save + "/a_SPLIT_01.wav")), LargestStep(before) / 2);

    ASSERT_EQ(restoration.Apply(&context, Every(), &error), JobOutcome::kDone) << error;
    EXPECT_TRUE(restoration.IsApplied());
    for (const char* name : {"a_SPLIT_01.wav", "a_SPLIT_02.wav"}) {
        const StereoSamples master = ReadWav(folders_.recording + "/" + name);
        const StereoSamples after = ReadWav(folders_.save + "/" + name);
        EXPECT_NE(ReadFileBytes(folders_.save + "/" + name), ReadFileBytes(folders_.recording + "/" + name));
        EXPECT_EQ(after.Frames(), master.Frames()) << name;
    }
    char speed[16] = {};
    LSettingsGetString("RecordingSource", "RecordingSpeed", "", speed);
    EXPECT_STREQ(speed, "1");
    // The mark that the tracks are restored stays with them, for a run
    // that goes on with them after a crash.
    EXPECT_EQ(Saved(), (Names{".restored", "a_SPLIT_01.wav", "a_SPLIT_02.wav"}));

    EXPECT_TRUE(restoration.Undo());
    EXPECT_EQ(Saved(), (Names{"a_SPLIT_01.wav", "a_SPLIT_02.wav"}));
    EXPECT_FALSE(restoration.IsApplied());
    for (const char* name : {"a_SPLIT_01.wav", "a_SPLIT_02.wav"})
        EXPECT_EQ(ReadFileBytes(folders_.save + "/" + name), ReadFileBytes(folders_.recording + "/" + name));
}

TEST_F(WizardRestorationTest, ApplyingTwiceEqualsApplyingOnceWithTheSecondChoice)
{
    SetSource("1", "1");
    AddClickyTrack("a_SPLIT_01.wav", 1.0);
    CountingContext context;
    std::string error;
    RestorationChoices second;
    second.dcOffset = true;
    second.normalize = true;

    TrackRestoration once(folders_);
    ASSERT_EQ(once.Apply(&context, second, &error), JobOutcome::kDone);
    const std::string expected = ReadFileBytes(folders_.save + "/a_SPLIT_01.wav");
    ASSERT_TRUE(once.Undo());

    TrackRestoration twice(folders_);
    ASSERT_EQ(twice.Apply(&context, Every(), &error), JobOutcome::kDone);
    ASSERT_EQ(twice.Apply(&context, second, &error), JobOutcome::kDone);
    EXPECT_EQ(ReadFileBytes(folders_.save + "/a_SPLIT_01.wav"), expected);
}

TEST_F(WizardRestorationTest, AFailedOrCancelledApplyChangesNoTrackAndIsNotApplied)
{
    SetSource("1", "1");
    LSettingsSetString("RecordingSource", "RecordingSpeed", "2");
    AddClickyTrack("a_SPLIT_01.wav", 0.5);
    AddClickyTrack("a_SPLIT_03.wav", 0.5);
    WriteFileBytes(folders_.save + "/a_SPLIT_02.wav", "this is no sound");
    const std::string one = ReadFileBytes(folders_.save + "/a_SPLIT_01.wav");
    const std::string three = ReadFileBytes(folders_.save + "/a_SPLIT_03.wav");

    TrackRestoration restoration(folders_);
    CountingContext context;
    std::string error;
    EXPECT_EQ(restoration.Apply(&context, Every(), &error), JobOutcome::kFailed);
    EXPECT_NE(error.find("a_SPLIT_02.wav"), std::string::npos) << error;
    EXPECT_FALSE(restoration.IsApplied());
    EXPECT_EQ(ReadFileBytes(folders_.save + "/a_SPLIT_01.wav"), one);
    EXPECT_EQ(ReadFileBytes(folders_.save + "/a_SPLIT_03.wav"), three);
    EXPECT_EQ(Saved(), (Names{"a_SPLIT_01.wav", "a_SPLIT_02.wav", "a_SPLIT_03.wav"}));
    char speed[16] = {};
    LSettingsGetString("RecordingSource", "RecordingSpeed", "", speed);
    EXPECT_STREQ(speed, "2");

    ASSERT_EQ(unlink((folders_.save + "/a_SPLIT_02.wav").c_str()), 0);
    CountingContext cancelling(3);
    EXPECT_EQ(restoration.Apply(&cancelling, Every(), &error), JobOutcome::kCancelled);
    EXPECT_FALSE(restoration.IsApplied());
    EXPECT_EQ(ReadFileBytes(folders_.save + "/a_SPLIT_01.wav"), one);
    EXPECT_EQ(ReadFileBytes(folders_.save + "/a_SPLIT_03.wav"), three);
    EXPECT_EQ(Saved(), (Names{"a_SPLIT_01.wav", "a_SPLIT_03.wav"}));
}

// Split a side, edit on the split page, Apply, then "Yes" again on Next: the
// second run starts from the masters, and the user's Delete, Join and
// Rename hold through it (and through Undo), a renamed track in its place in
// the side. Each track is restored once.
TEST_F(WizardRestorationTest, DeleteJoinAndRenameHoldWhenTheRestorationRunsAgain)
{
    SetSource("1", "1");
    RestorationChoices choices;
    choices.dcOffset = true;
    choices.clickPop = true;
    const struct
    {
        const char* what;
        // Edits the tracks a_SPLIT_01..03 as the split page does; gives the
        // names the page lists afterwards.
        std::function<Names(const WizardTrackFolders&)> edit;
    } cases[] = {
        {"delete",
         [](const WizardTrackFolders& folders) {
             EXPECT_TRUE(DeleteTracks(folders, {"a_SPLIT_02.wav"}));
             return Names{"a_SPLIT_01.wav", "a_SPLIT_03.wav"};
         }},
        {"join",
         [](const WizardTrackFolders& folders) {
             CountingContext context;
             std::string joined;
             EXPECT_EQ(JoinTracks(&context, folders, "a_SPLIT_01.wav", "a_SPLIT_02.wav", &joined),
                       JobOutcome::kDone);
             Names names{joined, "a_SPLIT_03.wav"};
             std::sort(names.begin(), names.end());
             return names;
         }},
        {"rename",
         [](const WizardTrackFolders& folders) {
             EXPECT_EQ(RenameTrack(folders, "a_SPLIT_02.wav", "Song").check, RenameCheck::kRename);
             return Names{"a_SPLIT_01.wav", "Song.wav", "a_SPLIT_03.wav"};
         }},
    };
    // The files of the working folder but the kept order of the tracks and
    // the mark that they are restored.
    const auto savedTracks = [this] {
        Names names = Saved();
        for (const char* kept : {".track-order", ".restored"})
            names.erase(std::remove(names.begin(), names.end(), kept), names.end());
        return names;
    };
    const auto sorted = [](Names names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyTrackFolder(folders_.save);
        EmptyTrackFolder(folders_.recording);
        AddClickyTrack("a_SPLIT_01.wav", 0.4);
        AddClickyTrack("a_SPLIT_02.wav", 0.6);
        AddClickyTrack("a_SPLIT_03.wav", 0.5);
        const Names listed = c.edit(folders_);
        EXPECT_EQ(savedTracks(), sorted(listed));
        EXPECT_EQ(ListTrackFiles(folders_.save), listed);
        // The tracks as the page left them, each restored once.
        CountingContext context;
        std::string error;
        TrackRestoration once(folders_);
        ASSERT_EQ(once.Apply(&context, choices, &error), JobOutcome::kDone) << error;
        std::vector<std::string> restored;
        for (const std::string& name : listed)
            restored.push_back(ReadFileBytes(folders_.save + "/" + name));

        ASSERT_EQ(once.Apply(&context, choices, &error), JobOutcome::kDone) << error;
        EXPECT_EQ(savedTracks(), sorted(listed));
        EXPECT_EQ(ListTrackFiles(folders_.save), listed);
        if (savedTracks() != sorted(listed))
            continue;
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(ReadFileBytes(folders_.save + "/" + listed[i]), restored[i]) << listed[i];
        int64_t frames = 0;
        for (const std::string& name : listed)
            frames += ReadWav(folders_.save + "/" + name).Frames();
        EXPECT_EQ(frames, c.what == std::string("delete")
                              ? ClickyTrack(0.4).Frames() + ClickyTrack(0.5).Frames()
                              : ClickyTrack(1.5).Frames());

        EXPECT_TRUE(once.Undo());
        EXPECT_EQ(savedTracks(), sorted(listed));
        EXPECT_EQ(ListTrackFiles(folders_.save), listed);
    }
}

namespace {

// Each working copy is there whole, as its master or as the tools made it;
// where one is restored the folder says so, so that the next run undoes or
// applies from the masters and never restores a track twice.
void ExpectTracksWholeAfterKill(const WizardTrackFolders& folders, const Names& names,
                                const std::vector<std::string>& restored)
{
    EXPECT_EQ(ListTrackFiles(folders.save), names);
    bool anyRestored = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string bytes = ReadFileBytes(folders.save + "/" + names[i]);
        const bool asMaster = bytes == ReadFileBytes(folders.recording + "/" + names[i]);
        EXPECT_TRUE(asMaster || bytes == restored[i]) << names[i] << " is neither recorded nor restored";
        anyRestored = anyRestored || !asMaster;
    }
    EXPECT_TRUE(!anyRestored || AreWorkingCopiesRestored(folders.save)) << "restored tracks are not marked";
}

} // namespace

// The program killed (-9, a power cut) while Apply or Undo works on the
// tracks, at many points: the next run finds every track whole, knows
// whether they were restored, and once the wizard's folders are cleared
// (the tracks added to the list, or discarded) nothing of the cut run is
// left in them.
TEST_F(WizardRestorationTest, AKillDuringApplyOrUndoLosesNoTrackAndLeavesNothingBehind)
{
    SetSource("1", "1");
    RestorationChoices choices;
    choices.dcOffset = true;
    choices.clickPop = true;
    Names names;
    for (int n = 1; n <= 24; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "a_SPLIT_%.2d.wav", n);
        names.emplace_back(name);
        AddClickyTrack(name, 0.6);
    }
    std::vector<std::string> restored;
    {
        TrackRestoration once(folders_);
        CountingContext context;
        std::string error;
        ASSERT_EQ(once.Apply(&context, choices, &error), JobOutcome::kDone) << error;
        for (const std::string& name : names)
            restored.push_back(ReadFileBytes(folders_.save + "/" + name));
        ASSERT_TRUE(once.Undo());
    }
    const std::string staging = folders_.save + "/.restoring";
    for (const bool undo : {false, true}) {
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE(std::string(undo ? "Undo" : "Apply") + ", step " + std::to_string(step));
            if (undo) {
                TrackRestoration before(folders_);
                CountingContext context;
                std::string error;
                ASSERT_EQ(before.Apply(&context, choices, &error), JobOutcome::kDone) << error;
            }
            KilledChild child([this, undo, &choices](int fd) {
                TrackRestoration restoration(folders_);
                (void)!write(fd, "go\n", 3);
                CountingContext context;
                std::string error;
                if (undo)
                    restoration.Undo();
                else
                    restoration.Apply(&context, choices, &error);
                for (;;)
                    pause();
            });
            ASSERT_EQ(child.FirstLine(), "go");
            // Killed after a growing wait, or at once when a track is
            // missing from the folder or the tools have begun their copies.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::microseconds(700 * step * step);
            while (std::chrono::steady_clock::now() < until &&
                   ListTrackFiles(folders_.save).size() == names.size() &&
                   (undo || step % 2 == 0 || KilledChild::FileSize(staging + "/" + names[0]) <= 0))
                usleep(50);
            child.KillWhenFileHolds("", 0);
            ExpectTracksWholeAfterKill(folders_, names, restored);

            // The next run goes on with them: Undo gives the recorded sound.
            TrackRestoration next(folders_);
            if (next.IsApplied()) {
                EXPECT_TRUE(next.Undo());
            }
            for (const std::string& name : names)
                EXPECT_EQ(ReadFileBytes(folders_.save + "/" + name),
                          ReadFileBytes(folders_.recording + "/" + name))
                    << name;
        }
    }
    // A run cut during the tools' pass leaves their copies aside; clearing
    // the wizard's folders takes them too.
    KilledChild child([this, &choices](int fd) {
        TrackRestoration restoration(folders_);
        (void)!write(fd, "go\n", 3);
        CountingContext context;
        std::string error;
        restoration.Apply(&context, choices, &error);
        for (;;)
            pause();
    });
    ASSERT_EQ(child.FirstLine(), "go");
    ASSERT_TRUE(child.KillWhenFileHolds(staging + "/" + names[0], 1));
    ASSERT_FALSE(FolderEntries(staging).empty());
    WizardFolders(folders_.recording).Clear();
    EXPECT_EQ(Saved(), Names{});
    EXPECT_EQ(Masters(), Names{"save"});
}

// The marks the wizard keeps beside the tracks (that they are restored, the
// order a rename keeps) are its own: a link found at their names, to a file
// of the user's or to a device, is replaced and never written through.
TEST_F(WizardRestorationTest, ALinkAtTheWizardsMarksIsReplacedNotWrittenThrough)
{
    SetSource("1", "1");
    RestorationChoices choices;
    choices.dcOffset = true;
    const std::string users = dir_.Path("notes.txt");
    const auto apply = [&choices](const WizardTrackFolders& folders) {
        TrackRestoration restoration(folders);
        CountingContext context;
        std::string error;
        EXPECT_EQ(restoration.Apply(&context, choices, &error), JobOutcome::kDone) << error;
        EXPECT_TRUE(restoration.IsApplied());
    };
    const struct
    {
        const char* mark;
        const char* target;
        // What writes the mark, as the pages do.
        std::function<void(const WizardTrackFolders&)> write;
    } cases[] = {
        {".restored", "notes", apply},
        {".restored", "/dev/null", apply},
        {".track-order", "notes",
         [](const WizardTrackFolders& folders) {
             EXPECT_EQ(RenameTrack(folders, "a_SPLIT_01.wav", "Zed").check, RenameCheck::kRename);
             EXPECT_EQ(ListTrackFiles(folders.save), (Names{"Zed.wav", "a_SPLIT_02.wav"}));
         }},
        {".track-order", "/dev/null",
         [](const WizardTrackFolders& folders) {
             EXPECT_EQ(RenameTrack(folders, "a_SPLIT_01.wav", "Zed").check, RenameCheck::kRename);
             EXPECT_EQ(ListTrackFiles(folders.save), (Names{"Zed.wav", "a_SPLIT_02.wav"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mark) + " -> " + c.target);
        WizardFolders(folders_.recording).Clear();
        AddClickyTrack("a_SPLIT_01.wav", 0.3);
        AddClickyTrack("a_SPLIT_02.wav", 0.3);
        WriteFileBytes(users, "the user's own notes");
        const std::string target = std::string(c.target) == "notes" ? users : c.target;
        const std::string mark = folders_.save + "/" + c.mark;
        unlink(mark.c_str());
        ASSERT_EQ(symlink(target.c_str(), mark.c_str()), 0);
        c.write(folders_);
        EXPECT_EQ(ReadFileBytes(users), "the user's own notes");
        struct stat info;
        ASSERT_EQ(lstat(mark.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link stayed";
    }
}

namespace {

// What a restoration step gives in a child process whose file-size limit
// stands in for a disk that fills: whether it failed, and its message.
std::pair<bool, std::string> UnderSizeLimit(const std::function<bool(std::string*)>& step)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {false, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit cap = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &cap);
        std::string error;
        const bool done = step(&error);
        (void)!write(fds[1], error.data(), error.size());
        _exit(done ? 1 : 0);
    }
    close(fds[1]);
    std::string error;
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, error};
}

} // namespace

// Apply and Undo on a disk that fills while they write: the box says which
// folder could not be written and why, and every track stays as it was
// (recorded, or restored and still marked so).
TEST_F(WizardRestorationTest, AnApplyOrUndoThatCannotWriteSaysWhereAndWhyAndLosesNoTrack)
{
    SetSource("1", "1");
    AddClickyTrack("a_SPLIT_01.wav", 1.0);
    AddClickyTrack("a_SPLIT_02.wav", 1.0);
    RestorationChoices choices;
    choices.dcOffset = true;
    const auto apply = [this, &choices](std::string* error) {
        TrackRestoration restoration(folders_);
        CountingContext context;
        return restoration.Apply(&context, choices, error) == JobOutcome::kDone;
    };
    const auto undo = [this](std::string* error) { return TrackRestoration(folders_).Undo(error); };
    const struct
    {
        const char* what;
        bool appliedBefore;
        std::function<bool(std::string*)> step;
        const char* told;
    } cases[] = {
        {"Apply", false, apply, "could not process the track \"a_SPLIT_01.wav\""},
        {"Apply again", true, apply, "could not be brought back"},
        {"Undo", true, undo, "could not be brought back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackRestoration restoration(folders_);
        if (c.appliedBefore) {
            std::string error;
            CountingContext context;
            ASSERT_EQ(restoration.Apply(&context, choices, &error), JobOutcome::kDone) << error;
        } else if (restoration.IsApplied()) {
            ASSERT_TRUE(restoration.Undo());
        }
        const std::string before = ReadFileBytes(folders_.save + "/a_SPLIT_01.wav");
        const auto [failed, error] = UnderSizeLimit(c.step);
        EXPECT_TRUE(failed) << "it did not fail";
        EXPECT_NE(error.find(c.told), std::string::npos) << error;
        EXPECT_NE(error.find("\"" + folders_.save + "\" could not be written"), std::string::npos) << error;
        EXPECT_NE(error.find("file-size limit"), std::string::npos) << error;
        EXPECT_TRUE(ReadFileBytes(folders_.save + "/a_SPLIT_01.wav") == before);
        EXPECT_EQ(restoration.IsApplied(), c.appliedBefore);
        EXPECT_EQ(ListTrackFiles(folders_.save), (Names{"a_SPLIT_01.wav", "a_SPLIT_02.wav"}));
    }
}

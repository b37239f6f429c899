// The wizard's side processing against files made with sox: speed
// correction at the exact quotient of the speeds, tapes left alone, a side
// rewritten only when whole, the split into one file per track with copies
// in Recording/save, the side files never changed, and a cancel that says
// the step failed. Also the working folders themselves.

#include "WizardTestSupport.h"
#include "audio/restore/RestoreTestSignals.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "app/program/wizard/SideProcessing.h"
#include "app/program/wizard/WizardFolders.h"
#include "app/program/wizard/WizardTasks.h"
#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/OutputNames.h"
#include "audio/effects/LRestorationTasks.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quorin::test;

namespace {

class WizardSideTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox") || !HaveTool("soxi"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        GuiApp();
        LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
        run_.ui = &ui_;
        ASSERT_TRUE(run_.folders.Create());
    }

    void Vinyl(int speed)
    {
        LSettingsSetString("RecordingSource", "Vinyl", "1");
        LSettingsSetString("RecordingSource", "RecordingSpeed", std::to_string(speed).c_str());
    }

    std::string Side(int side) const { return run_.folders.SidePath(side); }

    ScriptedWizardUi ui_;
    WizardRun run_;
};

} // namespace

TEST_F(WizardSideTest, TheWorkingFolderIsPrivateAndApartFromTheOutputFolder)
{
    const std::string recording = run_.folders.Recording();
    EXPECT_EQ(recording, home_.Path(".cache/Quorin/Recording"));
    char viaRestoration[260] = {};
    ASSERT_TRUE(GetRecordingFolder(viaRestoration));
    EXPECT_EQ(std::string(viaRestoration), recording);
    for (const std::string& folder : {run_.folders.Recording(), run_.folders.Save()}) {
        struct stat info
        {
        };
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(WizardSideTest, EmptyingAFolderKeepsItsSubfoldersAndClearingKeepsNothingElse)
{
    std::ofstream(Side(1)) << "one";
    std::ofstream(Side(2)) << "two";
    std::ofstream(run_.folders.Recording() + "/side1 x_SPLIT_01.wav") << "t";
    std::ofstream(run_.folders.Save() + "/side1 x_SPLIT_01.wav") << "t";
    ASSERT_EQ(mkdir((run_.folders.Recording() + "/keep").c_str(), 0700), 0);
    std::ofstream(run_.folders.Recording() + "/keep/inner") << "x";

    EXPECT_EQ(run_.folders.TrackFiles(), std::vector<std::string>{"side1 x_SPLIT_01.wav"});
    run_.folders.DeleteTrackFiles();
    EXPECT_TRUE(run_.folders.HasSide(1));
    EXPECT_TRUE(run_.folders.HasSide(2));
    EXPECT_TRUE(run_.folders.TrackFiles().empty());
    EXPECT_FALSE(run_.folders.IsEmpty());

    run_.folders.Clear();
    EXPECT_TRUE(run_.folders.IsEmpty());
    struct stat info
    {
    };
    EXPECT_EQ(stat((run_.folders.Recording() + "/keep/inner").c_str(), &info), 0);
}

TEST_F(WizardSideTest, SpeedCorrectionUsesTheExactQuotientOfTheSpeeds)
{
    const struct
    {
        int speed;
        double frequency; // of a 1 kHz tone
        double lengthFactor;
    } cases[] = {
        {1, 1000.0 * 100 / 135, 135.0 / 100}, // 33 1/3 played at 45
        {2, 1000.0 * 78 / 45, 45.0 / 78},     // 78 played at 45
        {0, 1000.0, 1.0},                     // played at its own speed
    };
    for (const auto& c : cases) {
        Vinyl(c.speed);
        const std::string path = Side(1);
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth 4 sine 1000 vol 0.5"),
                  0);
        StoppingContext context;
        ASSERT_EQ(ConvertSideToNormalSpeed(&context, path.c_str()), kWizardJobDone) << c.speed;
        int32_t rate = 0, channels = 0;
        const std::vector<int32_t> samples = ReadWav(path, &rate, &channels);
        ASSERT_EQ(rate, 44100);
        ASSERT_EQ(channels, 2);
        const int64_t frames = static_cast<int64_t>(samples.size() / 2);
        EXPECT_NEAR(static_cast<double>(frames), 4 * 44100 * c.lengthFactor, 44.1) << c.speed;
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(ToneFrequency(samples, 2, channel, rate, 4410, frames - 4410), c.frequency,
                        c.frequency * 0.001)
                << c.speed;
        // Other tools read the result alike.
        EXPECT_NEAR(SoxSeconds(path), 4 * c.lengthFactor, 0.01) << c.speed;
    }
}

TEST_F(WizardSideTest, TapesAreLeftAsTheyAre)
{
    LSettingsSetString("RecordingSource", "Vinyl", "0");
    LSettingsSetString("RecordingSource", "RecordingSpeed", "1");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(Side(1)) + " synth 2 sine 1000"), 0);
    const std::string before = FileSum(Side(1));
    StoppingContext context;
    EXPECT_EQ(ConvertSideToNormalSpeed(&context, Side(1).c_str()), kWizardJobDone);
    EXPECT_EQ(FileSum(Side(1)), before);
}

TEST_F(WizardSideTest, ACancelledConversionLeavesTheFileWholeAndNothingBeside)
{
    Vinyl(1);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(Side(1)) + " synth 20 sine 1000"), 0);
    const std::string before = FileSum(Side(1));
    StoppingContext context(3);
    EXPECT_EQ(ConvertSideToNormalSpeed(&context, Side(1).c_str()), kWizardJobCancelled);
    EXPECT_EQ(FileSum(Side(1)), before);
    EXPECT_TRUE(run_.folders.TrackFiles().empty()) << run_.folders.TrackFiles().front();
}

TEST_F(WizardSideTest, BothSidesAreSplitIntoTracksAndCopiedForTheLaterPages)
{
    LSettingsSetString("RecordingSource", "Vinyl", "0");
    LSettingsSetString("Settings", "dBNoiseFloor", "-40");
    LSettingsSetString("Settings", "AutoSplitTime", "2");
    MakeSide(Side(1), 4, 3);
    MakeSide(Side(2), 3, 2.5, 3);
    const std::string sums[2] = {FileSum(Side(1)), FileSum(Side(2))};

    SplitRecordedSides(run_, nullptr);
    EXPECT_TRUE(ui_.told.empty()) << ui_.told.front();

    const std::vector<std::string> tracks = run_.folders.TrackFiles();
    ASSERT_EQ(tracks.size(), 7u);
    const std::regex name("side([12]) \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}_SPLIT_0([1-4])\\.wav");
    int perSide[2] = {0, 0};
    for (const std::string& track : tracks) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(track, match, name)) << track;
        // The recordings folder leaves room for this name as the longest
        // one the wizard gives.
        EXPECT_EQ(track.size(), std::strlen(kLongestWizardTrackTitle) + 4) << track;
        const int side = std::stoi(match[1]);
        ++perSide[side - 1];
        // A track is its tone with the detector's lead-in and tail, within half a second.
        const double tone = side == 1 ? 4 : 3;
        EXPECT_NEAR(SoxSeconds(run_.folders.Recording() + "/" + track), tone + 0.125, 0.5) << track;
    }
    EXPECT_EQ(perSide[0], 4);
    EXPECT_EQ(perSide[1], 3);
    EXPECT_EQ(run_.folders.SavedFiles(), tracks);
    for (const std::string& track : tracks)
        EXPECT_EQ(FileSum(run_.folders.Save() + "/" + track),
                  FileSum(run_.folders.Recording() + "/" + track));
    // The sides stay as recorded; the dated copies are gone.
    EXPECT_EQ(FileSum(Side(1)), sums[0]);
    EXPECT_EQ(FileSum(Side(2)), sums[1]);

    // A second split starts from the sides again, numbering from 01.
    SplitRecordedSides(run_, nullptr);
    EXPECT_EQ(run_.folders.TrackFiles().size(), 7u);
    EXPECT_EQ(run_.folders.SavedFiles().size(), 7u);
}

TEST_F(WizardSideTest, TheSplitParametersAreKeptWithinTheirRange)
{
    LSettingsSetString("RecordingSource", "Vinyl", "0");
    LSettingsSetString("Settings", "AutoSplitTime", "2");
    MakeSide(Side(1), 2, 3, 2);
    // A floor above every level: the whole side is silence, no track.
    LSettingsSetString("Settings", "dBNoiseFloor", "500");
    StoppingContext context;
    EXPECT_EQ(WizardSplitSides(&context, run_, nullptr), kWizardJobDone);
    EXPECT_TRUE(run_.folders.TrackFiles().empty());
    // A floor below every level: the whole side is one track.
    LSettingsSetString("Settings", "dBNoiseFloor", "-200");
    EXPECT_EQ(WizardSplitSides(&context, run_, nullptr), kWizardJobDone);
    EXPECT_EQ(run_.folders.TrackFiles().size(), 1u);
}

// Cancel pressed as soon as the progress window is up: the split says that
// it failed, as the restore does that its saving failed; the sides are kept
// and whatever tracks were made so far are copied for the later pages.
TEST_F(WizardSideTest, ACancelledSplitOrRestoreSaysItFailedAndKeepsTheSides)
{
    const struct
    {
        const char* progressTitle;
        void (*run)(WizardRun&, LWindow*);
        const char* told;
    } cases[] = {
        {"Splitting recorded files.", SplitRecordedSides, "Split failed."},
        {"Saving Original File(s)", RestoreSidesWithoutSplitting, "Saving original file(s) failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progressTitle);
        ui_.told.clear();
        run_.folders.Clear();
        ASSERT_TRUE(run_.folders.Create());
        LSettingsSetString("RecordingSource", "Vinyl", "1");
        LSettingsSetString("RecordingSource", "RecordingSpeed", "1");
        MakeSide(Side(1), 15, 3);
        MakeSide(Side(2), 15, 3);
        const std::string sums[2] = {FileSum(Side(1)), FileSum(Side(2))};
        auto canceller = std::make_unique<CancelWhenShown>(c.progressTitle);
        c.run(run_, nullptr);
        const bool clicked = canceller->clicked;
        canceller.reset();
        ASSERT_TRUE(clicked);
        EXPECT_EQ(ui_.told, std::vector<std::string>{c.told});
        EXPECT_EQ(FileSum(Side(1)), sums[0]);
        EXPECT_EQ(FileSum(Side(2)), sums[1]);
        // Side two was not processed, and the split leaves no dated copy behind.
        for (const std::string& track : run_.folders.TrackFiles()) {
            EXPECT_EQ(track.find("side2"), std::string::npos) << track;
            if (c.run == SplitRecordedSides) {
                EXPECT_NE(track.find("_SPLIT_"), std::string::npos) << track;
            }
        }
        EXPECT_EQ(run_.folders.SavedFiles(), run_.folders.TrackFiles());
    }
}

TEST_F(WizardSideTest, RestoringWithoutSplittingGivesTheSidesAtTheirSpeed)
{
    Vinyl(1);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(Side(1)) + " synth 3 sine 1000 vol 0.5"),
              0);
    RestoreSidesWithoutSplitting(run_, nullptr);
    const std::vector<std::string> saved = run_.folders.SavedFiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("side1 ", 0), 0u) << saved[0];
    EXPECT_NEAR(SoxSeconds(run_.folders.Save() + "/" + saved[0]), 3 * 1.35, 0.01);
    EXPECT_TRUE(run_.folders.HasSide(1));
}

// A side split on a disk that fills up: the user learns why (the disk is
// full, or the file-size limit) and which folder it is, the log has the
// system's reason, and the side stays as recorded. A file-size limit stands
// in for a full disk everywhere; a small tmpfs is a real full disk where
// this process may mount one.
TEST_F(WizardSideTest, ASplitOnAFullDiskSaysWhyAndWhere)
{
    struct LogLines : LLogObserver
    {
        std::vector<std::string> seen;
        void OnLogLine(const char*, const char* text, int) override { seen.push_back(text); }
    };
    Vinyl(1); // 33 rpm played at 45: the side at its speed is 1.35 times as long
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(Side(1)) + " synth 3 sine 1000 vol 0.5"),
              0);
    struct stat info
    {
    };
    ASSERT_EQ(stat(Side(1).c_str(), &info), 0);
    const auto sideBytes = static_cast<rlim_t>(info.st_size);
    const std::string sum = FileSum(Side(1));
    const struct
    {
        const char* what;
        rlim_t limit;
    } limits[] = {
        {"the copy of the side", sideBytes / 2},
        {"the side at its speed", sideBytes + sideBytes / 5},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.what);
        ui_.told.clear();
        LogLines log;
        LGetGlobalLog()->SetObserver(&log);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.limit, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        StoppingContext context;
        const int result = WizardSplitSides(&context, run_, nullptr);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, handler);
        LGetGlobalLog()->SetObserver(nullptr);
        EXPECT_EQ(result, kWizardJobFailed);
        ASSERT_EQ(ui_.told.size(), 1u);
        EXPECT_EQ(ui_.told[0].rfind("Convert to normal speed failed.", 0), 0u) << ui_.told[0];
        EXPECT_NE(ui_.told[0].find("\"" + run_.folders.Recording() + "\""), std::string::npos) << ui_.told[0];
        EXPECT_NE(ui_.told[0].find(WriteFailureReason(EFBIG)), std::string::npos) << ui_.told[0];
        EXPECT_TRUE(std::any_of(log.seen.begin(), log.seen.end(), [](const std::string& line) {
            return line.find(std::strerror(EFBIG)) != std::string::npos;
        })) << "the log does not give the reason";
        EXPECT_EQ(FileSum(Side(1)), sum);
        EXPECT_TRUE(run_.folders.TrackFiles().empty()) << run_.folders.TrackFiles().front();
    }

    const std::string mountPoint = home_.Path("small-disk");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
    const std::string size = "size=" + std::to_string(sideBytes + sideBytes / 2);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size.c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    ScriptedWizardUi ui;
    WizardRun onSmallDisk;
    onSmallDisk.ui = &ui;
    onSmallDisk.folders = WizardFolders(mountPoint + "/Recording");
    const bool made = onSmallDisk.folders.Create();
    const bool copied =
        made && RunCommand("cp " + Quote(Side(1)) + " " + Quote(onSmallDisk.folders.SidePath(1))) == 0;
    LogLines log;
    LGetGlobalLog()->SetObserver(&log);
    StoppingContext context;
    const int result = copied ? WizardSplitSides(&context, onSmallDisk, nullptr) : -1;
    LGetGlobalLog()->SetObserver(nullptr);
    const std::string after = copied ? FileSum(onSmallDisk.folders.SidePath(1)) : std::string();
    umount2(mountPoint.c_str(), MNT_DETACH);
    ASSERT_TRUE(copied);
    EXPECT_EQ(result, kWizardJobFailed);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_NE(ui.told[0].find("the disk is full"), std::string::npos) << ui.told[0];
    EXPECT_NE(ui.told[0].find("Free some space"), std::string::npos) << ui.told[0];
    EXPECT_NE(ui.told[0].find("\"" + onSmallDisk.folders.Recording() + "\""), std::string::npos)
        << ui.told[0];
    EXPECT_TRUE(std::any_of(log.seen.begin(), log.seen.end(), [](const std::string& line) {
        return line.find(std::strerror(ENOSPC)) != std::string::npos;
    })) << "the log does not give the reason";
    EXPECT_EQ(after, sum);
}

// A side that a full disk keeps from being made ready for the split is told
// by the step that ran: a record at its own speed and a tape are only
// copied, a record played faster is converted. The words say how to go on,
// split or restored, once there is room.
TEST_F(WizardSideTest, ASideAFullDiskStopsNamesItsStepAndTheWayOn)
{
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(Side(1)) + " synth 1 sine 1000 vol 0.5"),
              0);
    struct stat info
    {
    };
    ASSERT_EQ(stat(Side(1).c_str(), &info), 0);
    const struct
    {
        const char* what;
        const char* vinyl;
        const char* speed;
        const char* title;
    } sources[] = {
        {"a record at its own speed", "1", "0", "Copying the recorded side failed."},
        {"a tape", "0", "0", "Copying the recorded side failed."},
        {"a record played at 45", "1", "1", "Convert to normal speed failed."},
    };
    const struct
    {
        int (*step)(LProcessContext*, WizardRun&, LWindow*);
        const char* wayOn;
    } steps[] = {
        {WizardSplitSides, "split them again with Re-Split on the Split page."},
        {WizardConvertSidesToNormalSpeed,
         "click \"Restore Original Record Side(s) Without Splitting\" on the Split page again."},
    };
    for (const auto& source : sources) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(source.what) + ", " + step.wayOn);
            LSettingsSetString("RecordingSource", "Vinyl", source.vinyl);
            LSettingsSetString("RecordingSource", "RecordingSpeed", source.speed);
            ui_.told.clear();
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(info.st_size) / 2, saved.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            StoppingContext context;
            const int result = step.step(&context, run_, nullptr);
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, handler);
            EXPECT_EQ(result, kWizardJobFailed);
            ASSERT_EQ(ui_.told.size(), 1u);
            EXPECT_EQ(ui_.told[0].rfind(source.title, 0), 0u) << ui_.told[0];
            EXPECT_NE(ui_.told[0].find(step.wayOn), std::string::npos) << ui_.told[0];
            EXPECT_NE(ui_.told[0].find("Your recorded sides are kept."), std::string::npos) << ui_.told[0];
        }
    }
}

// The copies of the split tracks for the later pages fail midway on a disk
// that fills (a file-size limit stands in for it): the working folder keeps
// none of them, with the reason given, instead of some: the pages then
// listed only the tracks copied, and handing those over deleted the others
// with the sides.
TEST_F(WizardSideTest, CopiesOfTheTracksCutShortByAFullDiskLeaveNoneAndSayWhy)
{
    // The first track fits under the limit, the second does not.
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " +
                         Quote(run_.folders.Recording() + "/t_SPLIT_01.wav") + " synth 0.1 sine 440"),
              0);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " +
                         Quote(run_.folders.Recording() + "/t_SPLIT_02.wav") + " synth 2 sine 440"),
              0);
    const std::string earlier = run_.folders.Save() + "/t_SPLIT_01.wav";
    std::ofstream(earlier) << "an earlier split";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    StoppingContext context;
    int error = 0;
    const int result = WizardSaveSplitFiles(&context, run_.folders, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(result, kWizardJobFailed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(run_.folders.SavedFiles().empty()) << run_.folders.SavedFiles().front();
    EXPECT_EQ(quorin::test::FolderEntries(run_.folders.Save()), std::vector<std::string>{});
    EXPECT_EQ(run_.folders.TrackFiles(), (std::vector<std::string>{"t_SPLIT_01.wav", "t_SPLIT_02.wav"}));
    const std::string told = SaveSplitFilesFailureText(error, run_.folders.Save());
    EXPECT_NE(told.find("\"" + run_.folders.Save() + "\""), std::string::npos) << told;
    EXPECT_NE(told.find(WriteFailureReason(EFBIG)), std::string::npos) << told;
}

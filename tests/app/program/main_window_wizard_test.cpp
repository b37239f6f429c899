// The main window's side of the recording wizard: the working folder is
// emptied only when the tracks went to the list or the user agreed; what a
// run left behind is offered at the next start and never deleted unasked;
// the close query knows the wizard runs; the wizard's audio-CD choice runs
// the Burn command once. And a wizard killed while recording side two
// leaves both sides readable for the next start to offer; a link at a
// working folder's name never has the wizard delete what it leads to.

#include "WizardDriver.h"
#include "WizardTestSupport.h"
#include "audio/devices/DeviceTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "support/KilledChild.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WithoutFileOverrides.h"

#include "app/program/MainDialog.h"
#include "app/program/wizard/MainWindowTrackReceiver.h"
#include "app/program/wizard/RecordSidePage.h"
#include "app/program/wizard/RecordingSourcePage.h"
#include "app/program/wizard/SideProcessing.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavHeaders.h"
#include "foundation/settings/LSettings.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;

using quorin::test::KilledChild;

namespace {

class WizardMainDialog : public MainDialog
{
public:
    explicit WizardMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~WizardMainDialog() override
    {
        if (IsWindow() && !IsClosed()) {
            answers.assign(3, 1);
            QueryQuit();
        }
    }
    int RunWizardPages(WizardRun& run) override
    {
        ++runs;
        runningDuring = IsWizardRunning();
        return pages ? pages(run) : 0;
    }
    void OnBurnCommand() override { ++burns; }
    // A scripted 0 stands for Escape, which gives the answer the question
    // names for it.
    int Ask(const char* text, const char*, const char* first, const char*, int escapeAnswer, int) override
    {
        questions.push_back(text);
        firstButtons.push_back(first);
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer == 0 ? escapeAnswer : answer;
    }
    void Tell(const char* text, const char*, int) override { told.push_back(text); }

    std::function<int(WizardRun&)> pages;
    int runs = 0;
    int burns = 0;
    bool runningDuring = false;
    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> firstButtons;
    std::vector<std::string> told;
};

class MainWindowWizardTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox") || !HaveTool("soxi"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        GuiApp();
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
        // A file in the list: the start does not open the wizard by itself.
        EXPECT_EQ(
            RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(out_.Path("kept.wav")) + " synth 1 sine 300"),
            0);
    }

    std::unique_ptr<WizardMainDialog> Open()
    {
        auto window = std::make_unique<WizardMainDialog>(worker_);
        EXPECT_TRUE(window->CreateMainWindow());
        window->SetCharacterCell(2, 4, window->GetScaleFactor());
        window->InitMainWindow();
        EXPECT_TRUE(PumpUntil([&] { return window->RowCount() == 1 && !window->IsTimerSet(4); }));
        return window;
    }

    // A run that records a side, as the side page would.
    static std::function<int(WizardRun&)> Records(int side, double seconds = 2)
    {
        return [side, seconds](WizardRun& run) {
            EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(run.folders.SidePath(side)) +
                                 " synth " + std::to_string(seconds) + " sine 500"),
                      0);
            run.unsavedRecording = true;
            return 1;
        };
    }

    WizardFolders folders_;
    TempDir out_;
    TempDir elsewhere_;
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
};

} // namespace

TEST_F(MainWindowWizardTest, RecordingsNotHandedOverStayUntilTheUserDiscardsThem)
{
    auto window = Open();
    window->pages = Records(1);
    window->answers = {1}; // keep for later
    window->OpenRecordingWizard();
    EXPECT_TRUE(window->runningDuring);
    EXPECT_FALSE(window->IsWizardRunning());
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_NE(window->questions[0].find("side one"), std::string::npos) << window->questions[0];
    EXPECT_EQ(window->firstButtons[0], "Keep for Later");
    EXPECT_TRUE(folders_.HasSide(1));

    // The next start offers it; continuing gives the run the side.
    bool sawSide = false;
    window->pages = [&](WizardRun& run) {
        sawSide = run.folders.HasSide(1);
        return 0;
    };
    window->answers = {1, 2}; // continue with them, then discard
    window->OpenRecordingWizard();
    ASSERT_EQ(window->questions.size(), 3u);
    EXPECT_EQ(window->firstButtons[1], "Continue with Them");
    EXPECT_TRUE(sawSide);
    EXPECT_EQ(window->firstButtons[2], "Keep for Later");
    EXPECT_TRUE(folders_.IsEmpty());
}

// Escape on the question about recordings not handed over keeps them: only
// the Discard button throws them away.
TEST_F(MainWindowWizardTest, EscapeKeepsTheRecordingsNotHandedOver)
{
    auto window = Open();
    window->pages = Records(1);
    window->answers = {0}; // Escape
    window->OpenRecordingWizard();
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_EQ(window->firstButtons[0], "Keep for Later");
    EXPECT_TRUE(folders_.HasSide(1));
}

// The tracks a wizard run hands over change the list: the status bar's total
// against the disc is counted again once the wizard closes.
TEST_F(MainWindowWizardTest, TheDiscTotalIsCountedAgainAfterTheWizard)
{
    auto window = Open();
    ASSERT_TRUE(PumpUntil([&] { return !window->CapacityThread().RefreshRequested(); }));
    // Stopped, the thread takes no request away before it is looked at.
    window->CapacityThread().StopAndWait();
    window->pages = [&](WizardRun& run) {
        EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(out_.Path("track.wav")) +
                             " synth 1 sine 400"),
                  0);
        window->AddFileToList(out_.Path("track.wav").c_str(), false, false);
        run.handedOver = true;
        return 1;
    };
    window->OpenRecordingWizard();
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_TRUE(window->CapacityThread().RefreshRequested());
}

TEST_F(MainWindowWizardTest, TheFolderIsEmptiedWithoutAQuestionOnceTheTracksAreHandedOverOrDropped)
{
    auto window = Open();
    for (const bool handedOver : {true, false}) {
        window->pages = [&, handedOver](WizardRun& run) {
            Records(2)(run);
            std::ofstream(run.folders.Save() + "/t_SPLIT_01.wav") << "x";
            (handedOver ? run.handedOver : run.discardConfirmed) = true;
            return handedOver ? 1 : 0;
        };
        window->OpenRecordingWizard();
        EXPECT_TRUE(window->questions.empty()) << window->questions.front();
        EXPECT_TRUE(folders_.IsEmpty());
    }
    // A run that recorded nothing leaves nothing to ask about.
    window->pages = [](WizardRun&) { return 0; };
    window->OpenRecordingWizard();
    EXPECT_TRUE(window->questions.empty());
}

// Side one is as a killed recorder leaves it: the header it was begun with,
// whose sizes say "unknown" (sox reads hours of it). It joins the list with
// the length it holds.
TEST_F(MainWindowWizardTest, LeftRecordingsCanGoStraightToTheList)
{
    ASSERT_TRUE(folders_.Create());
    const std::string samples =
        CaptureCommand("sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw - synth 3 sine 500");
    ASSERT_EQ(samples.size(), 3u * 176400);
    uint8_t header[kPcmWavHeaderBytes];
    LBuildPcmWavHeader(header, 44100, 2, 2, 0, false);
    quorin::test::WriteFileBytes(folders_.SidePath(1),
                                 std::string(reinterpret_cast<const char*>(header), sizeof header) + samples);
    ASSERT_GT(SoxSeconds(folders_.SidePath(1)), 3600);
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.Save() + "/Track_SPLIT_01.wav") +
                         " synth 2 sine 500"),
              0);
    auto window = Open();
    bool sawSide = true;
    window->pages = [&](WizardRun& run) {
        sawSide = run.folders.HasSide(1) || !run.folders.SavedFiles().empty();
        return 0;
    };
    window->answers = {2}; // add them to the list
    window->OpenRecordingWizard();
    ASSERT_FALSE(window->questions.empty());
    EXPECT_NE(window->questions[0].find("side one, 1 track"), std::string::npos) << window->questions[0];
    EXPECT_FALSE(sawSide);
    ASSERT_EQ(window->RowCount(), 3);
    bool side = false, track = false;
    for (int row = 0; row < 3; ++row) {
        side = side || window->RowText(row).rfind("Side One ", 0) == 0;
        track = track || window->RowText(row) == "Track_SPLIT_01.wav";
        if (window->RowText(row).rfind("Side One ", 0) == 0)
            EXPECT_NEAR(SoxSeconds(window->RowPath(row)), 3.0, 0.001);
        else
            EXPECT_GT(SoxSeconds(window->RowPath(row)), 0.9) << window->RowText(row);
    }
    EXPECT_TRUE(side);
    EXPECT_TRUE(track);
    EXPECT_TRUE(folders_.IsEmpty());
}

// "Continue with Them" goes on with the tracks as the earlier run left
// them: the run is told to keep them past the side pages. A run with only a
// side left has no tracks to keep.
TEST_F(MainWindowWizardTest, ContinuingWithLeftTracksKeepsThemForTheRun)
{
    struct Case
    {
        const char* what;
        bool withTrack;
        bool keep;
    };
    for (const Case& c : {Case{"a side and a track", true, true}, Case{"a side alone", false, false}}) {
        SCOPED_TRACE(c.what);
        folders_.Clear();
        ASSERT_TRUE(folders_.Create());
        ASSERT_EQ(
            RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.SidePath(1)) + " synth 3 sine 500"),
            0);
        if (c.withTrack) {
            ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " +
                                 Quote(folders_.Save() + "/First Two.wav") + " synth 2 sine 500"),
                      0);
        }
        auto window = Open();
        bool keep = !c.keep;
        window->pages = [&](WizardRun& run) {
            keep = run.keepEarlierTracks;
            return 0;
        };
        window->answers = {1, 1}; // continue with them, then keep them when the run ends
        window->OpenRecordingWizard();
        ASSERT_FALSE(window->questions.empty());
        EXPECT_EQ(window->firstButtons[0], "Continue with Them");
        EXPECT_EQ(keep, c.keep);
        EXPECT_TRUE(folders_.HasSide(1));
    }
}

TEST_F(MainWindowWizardTest, TheAudioCdChoiceRunsTheBurnCommandOnce)
{
    auto window = Open();
    window->pages = [](WizardRun& run) {
        LSettingsSetString("OutputFormat", "WIZARDBURN", "1");
        run.handedOver = true;
        return 1;
    };
    window->OpenRecordingWizard();
    EXPECT_EQ(window->burns, 1);
    char text[260] = {};
    LSettingsGetString("OutputFormat", "WIZARDBURN", "", text);
    EXPECT_STREQ(text, "0");
    window->pages = [](WizardRun&) { return 0; };
    window->OpenRecordingWizard();
    EXPECT_EQ(window->burns, 1);
    LSettingsGetString("Wizard", "Activated", "", text);
    EXPECT_STREQ(text, "1");
}

TEST_F(MainWindowWizardTest, QuittingWhileTheWizardRunsAsksFirst)
{
    auto window = Open();
    bool allowed = true;
    window->pages = [&](WizardRun&) {
        window->answers = {2};
        allowed = window->QueryQuit();
        return 0;
    };
    window->OpenRecordingWizard();
    EXPECT_FALSE(allowed);
    ASSERT_FALSE(window->questions.empty());
    EXPECT_NE(window->questions.back().find("recording progress"), std::string::npos);
}

namespace {

// The child: a wizard that records side one, then side two until it is killed.
[[noreturn]] void RecordSidesUntilKilled(int out)
{
    GuiApp();
    FakeDevices fake;
    fake.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
    fake.backend.SetDefaultInput("line");
    fake.backend.SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 1.0);
    fake.backend.SetInputFeed("line", ToDevice(Tone(44100 * 120, 2, 0.25)));
    LSettingsSetString("Recording", "Volume", "0");
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    ScriptedWizardUi ui;
    WizardRun run;
    run.ui = &ui;
    run.folders.Create();
    RecordingWizard wizard(run);
    auto wait = [](int ms) { return [ms](RecordingWizard&) { PumpFor(static_cast<uint32_t>(ms)); }; };
    DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Click(kSideStart), Do(wait(2000)),
                         Click(kSideStop), Next(), Click(kSideStart), Do([out](RecordingWizard&) {
                             if (write(out, "2\n", 2) != 2)
                                 _exit(3);
                             PumpFor(60000);
                         })});
    _exit(4);
}

} // namespace

TEST_F(MainWindowWizardTest, AWizardKilledOnSideTwoLeavesBothSidesForTheNextStart)
{
    KilledChild child([](int fd) { RecordSidesUntilKilled(fd); });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.FirstLine(30000), "2") << "the child did not start side two";
    const std::string side2 = folders_.SidePath(2);
    ASSERT_TRUE(child.KillWhenFileHolds(side2, 44 + 176400));

    // Both sides read with other tools.
    EXPECT_GT(SoxSeconds(folders_.SidePath(1)), 1.0);
    EXPECT_GE(SoxSeconds(side2), 0.9);

    // The next start offers them and deletes nothing.
    auto window = Open();
    const std::string side1Sum = FileSum(folders_.SidePath(1));
    const std::string killed = quorin::test::ReadFileBytes(side2);
    window->pages = [](WizardRun&) { return 0; };
    window->answers = {1, 1}; // continue with them, keep them for later
    window->OpenRecordingWizard();
    ASSERT_FALSE(window->questions.empty());
    EXPECT_NE(window->questions[0].find("side one and side two"), std::string::npos) << window->questions[0];
    EXPECT_EQ(FileSum(folders_.SidePath(1)), side1Sum);
    // The killed side's header said "unknown size" (sox read hours into
    // it); it now says what the side holds, and every sample is kept.
    const std::size_t frames = (killed.size() - 46) / 4;
    const std::string repaired = quorin::test::ReadFileBytes(side2);
    ASSERT_EQ(repaired.size(), 46 + frames * 4);
    EXPECT_EQ(repaired.substr(46), killed.substr(46, frames * 4));
    EXPECT_NEAR(SoxSeconds(side2), frames / 44100.0, 0.001);
}

// A run killed while a side was being recorded again: a new take that had
// begun (it holds sound) is the newest recording of the side and takes its
// place with a whole header; one killed before any sound replaces nothing.
TEST_F(MainWindowWizardTest, ANewTakeLeftByAKilledRunReplacesItsSideOnlyWhenItHoldsSound)
{
    struct Case
    {
        const char* name;
        double newSeconds; // sound in the new take
        double sideSeconds;
    };
    const Case cases[] = {{"begun", 1.5, 1.5}, {"never begun", 0.0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(folders_.Create());
        ASSERT_EQ(
            RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.SidePath(1)) + " synth 2 sine 500"),
            0);
        const std::string samples =
            c.newSeconds > 0 ? CaptureCommand("sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw - synth " +
                                              std::to_string(c.newSeconds) + " sine 700")
                             : std::string();
        uint8_t header[kPcmWavHeaderBytes];
        LBuildPcmWavHeader(header, 44100, 2, 2, 0, false);
        quorin::test::WriteFileBytes(folders_.NewTakePath(1),
                                     std::string(reinterpret_cast<const char*>(header), sizeof header) +
                                         samples);
        folders_.RecoverSides();
        EXPECT_NEAR(SoxSeconds(folders_.SidePath(1)), c.sideSeconds, 0.001);
        EXPECT_EQ(quorin::test::FolderEntries(folders_.Recording()),
                  (std::vector<std::string>{"save", "side1.wav"}));
        folders_.Clear();
    }
}

// Hidden working files: those of killed processes (a split in the output
// folder, a conversion in the wizard's folder) go at the start, a live
// writer's stay; and the wizard's leftovers never hand one over as a track.
TEST_F(MainWindowWizardTest, DeadWorkingFilesGoAtTheStartAndNoneIsEverHandedOver)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    ASSERT_TRUE(folders_.Create());
    const std::string dead = ".quorin-" + std::to_string(gone) + "-q7.wav";
    const std::string live = ".quorin-" + std::to_string(getpid()) + "-q8.wav";
    const std::vector<std::string> deadFiles = {out_.Path(dead), folders_.Save() + "/" + dead,
                                                folders_.Recording() + "/" + dead};
    for (const std::string& path : deadFiles)
        quorin::test::WriteFileBytes(path, std::string(100000, 'x'));
    quorin::test::WriteFileBytes(folders_.Save() + "/" + live, std::string(1000, 'y'));
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.Save() + "/Track_SPLIT_01.wav") +
                         " synth 1 sine 500"),
              0);

    auto window = Open();
    for (const std::string& path : deadFiles)
        EXPECT_FALSE(PathExists(path)) << path;
    EXPECT_TRUE(PathExists(folders_.Save() + "/" + live));

    window->pages = [](WizardRun&) { return 0; };
    window->answers = {2}; // add them to the list
    window->OpenRecordingWizard();
    ASSERT_FALSE(window->questions.empty());
    EXPECT_NE(window->questions[0].find("(1 track)"), std::string::npos) << window->questions[0];
    std::vector<std::string> rows;
    for (int row = 0; row < window->RowCount(); ++row)
        rows.push_back(window->RowText(row));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Track_SPLIT_01.wav", "kept.wav"}));
    EXPECT_EQ(quorin::test::FolderEntries(out_.Path()),
              (std::vector<std::string>{"Track_SPLIT_01.wav", "kept.wav"}));
}

// Two copies of the program on one home: copy A records side one in its
// wizard. Copy B's wizard neither repairs, offers, hands over nor deletes the
// side A writes, and A's Stop finds every second it recorded. (flock is held
// per open file, so one process holding A's files stands for A.)
TEST_F(MainWindowWizardTest, ASideAnotherCopyRecordsIsNeverRepairedHandedOverOrRemoved)
{
    ASSERT_TRUE(folders_.Create());
    WizardFolderClaim copyA;
    ASSERT_TRUE(copyA.Take(folders_));
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, 44100, 2, 16);
    LSoundSinkPtr side;
    CreateSoundSinkForFormat(side, folders_.SidePath(1).c_str(), format, true);
    ASSERT_FALSE(side->IsFailed());
    std::vector<int32_t> second(2 * 44100);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<int32_t>((i % 200) * 1000000) - 100000000;
    auto record = [&](int seconds) {
        for (int s = 0; s < seconds; ++s)
            for (int64_t at = 0; at < 44100; at += 4410)
                side->Write(second.data() + at * 2, 4410);
    };
    record(2);
    const std::string during = quorin::test::ReadFileBytes(folders_.SidePath(1));
    ASSERT_GT(during.size(), 2u * 176400);

    // B opens its wizard while A runs its own: B is told, and touches nothing.
    auto window = Open();
    window->pages = [](WizardRun&) { return 0; };
    window->answers = {2, 2, 2}; // whatever B is asked: add them to the list, discard
    window->OpenRecordingWizard();
    EXPECT_EQ(window->runs, 0);
    EXPECT_TRUE(window->questions.empty()) << window->questions.front();
    ASSERT_EQ(window->told.size(), 1u);
    EXPECT_NE(window->told[0].find("another copy of Quorin"), std::string::npos) << window->told[0];
    EXPECT_EQ(quorin::test::ReadFileBytes(folders_.SidePath(1)), during);

    // Even with the run's claim let go (A's wizard ended while its side
    // still records, or a copy that claims nothing), the live side is no
    // leftover: not repaired, not handed over, not deleted.
    copyA.Release();
    window->told.clear();
    window->OpenRecordingWizard();
    EXPECT_EQ(quorin::test::ReadFileBytes(folders_.SidePath(1)), during)
        << "the header of a live side was rewritten";
    for (const std::string& question : window->questions)
        EXPECT_EQ(question.find("side one"), std::string::npos) << question;
    EXPECT_EQ(window->RowCount(), 1);
    folders_.RecoverSides();
    folders_.Clear();
    folders_.DeleteTrackFiles();
    EXPECT_EQ(quorin::test::ReadFileBytes(folders_.SidePath(1)), during);

    // A goes on and stops: its side holds all it recorded.
    record(1);
    ASSERT_TRUE(side->Finish());
    side = nullptr;
    EXPECT_NEAR(SoxSeconds(folders_.SidePath(1)), 3.0, 0.001);
}

// The wizard's lock file left unusable (a run under sudo with umask 077
// leaves it root's, mode 0600; or something else in its place): a copy
// that cannot use it still claims the folders, through the Recording folder
// itself, and says which file is wrong. A second copy on the same home is
// then kept out as before: the side the first one recorded is not offered,
// not moved into the list and not deleted.
TEST_F(MainWindowWizardTest, AnUnusableLockFileStillKeepsASecondCopyAwayFromTheSides)
{
    const auto Nth = [](const std::vector<std::string>& texts, size_t n) {
        return n < texts.size() ? texts[n] : std::string();
    };
    const std::string lock = folders_.Recording() + ".lock";
    const struct
    {
        const char* what;
        bool folderInItsPlace;
    } cases[] = {
        {"a lock file of another user's, mode 0600", false},
        {"a folder in the lock file's place", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folders_.Create());
        std::optional<WithoutFileOverrides> asUser;
        if (c.folderInItsPlace) {
            ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
        } else {
            // Root's own file, no mode bit set, opened without root's overrides.
            const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            close(fd);
            asUser.emplace();
            if (!asUser->Holds()) {
                asUser.reset();
                unlink(lock.c_str());
                folders_.Clear();
                continue; // file modes do not hold here; the folder case stands
            }
        }

        // Copy A: its run claims the folders and records side one.
        WizardFolderClaim copyA;
        ASSERT_TRUE(copyA.Take(folders_));
        const std::string notice = copyA.TakeNotice();
        EXPECT_NE(notice.find("Quorin cannot use the file \"" + lock + "\""), std::string::npos) << notice;
        EXPECT_NE(notice.find("locks the Wizard's folder instead"), std::string::npos) << notice;
        EXPECT_TRUE(copyA.TakeNotice().empty()) << "told once";
        ASSERT_EQ(
            RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.SidePath(1)) + " synth 2 sine 500"),
            0);
        const std::string side = quorin::test::ReadFileBytes(folders_.SidePath(1));

        // Copy B opens its wizard: told it runs elsewhere; whatever it would
        // be asked is answered "Add Them to the List", then "Discard".
        {
            auto window = Open();
            window->pages = Records(1);
            window->answers = {2, 2, 2};
            window->OpenRecordingWizard();
            EXPECT_EQ(window->runs, 0);
            EXPECT_TRUE(window->questions.empty()) << window->questions.front();
            EXPECT_EQ(window->told.size(), 1u);
            EXPECT_NE(Nth(window->told, 0).find("another copy of Quorin"), std::string::npos)
                << Nth(window->told, 0);
            EXPECT_EQ(window->RowCount(), 1);
            EXPECT_EQ(quorin::test::ReadFileBytes(folders_.SidePath(1)), side);

            // Once A's run is over, B may run: it is told which file is
            // wrong, and A's side is now a leftover that B is offered.
            copyA.Release();
            window->told.clear();
            window->pages = [](WizardRun& run) { return run.folders.HasSide(1) ? 1 : 0; };
            window->answers = {1, 1}; // continue with them, keep for later
            window->OpenRecordingWizard();
            EXPECT_EQ(window->runs, 1);
            EXPECT_NE(Nth(window->told, 0).find("\"" + lock + "\""), std::string::npos)
                << Nth(window->told, 0);
            EXPECT_NE(Nth(window->questions, 0).find("side one"), std::string::npos)
                << Nth(window->questions, 0);
            EXPECT_EQ(quorin::test::ReadFileBytes(folders_.SidePath(1)), side);
        }
        asUser.reset();
        if (c.folderInItsPlace)
            rmdir(lock.c_str());
        else
            unlink(lock.c_str());
        folders_.Clear();
    }
}

// When neither the lock file nor the folder can be locked, nothing keeps a
// second copy out: the wizard does not start, and says why.
TEST_F(MainWindowWizardTest, AWizardThatCannotClaimItsFoldersDoesNotStart)
{
    WithoutFileOverrides asUser;
    if (!asUser.Holds())
        GTEST_SKIP() << "file modes cannot be made to hold here";
    ASSERT_TRUE(folders_.Create());
    ASSERT_EQ(
        RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.SidePath(1)) + " synth 1 sine 500"), 0);
    const std::string side = quorin::test::ReadFileBytes(folders_.SidePath(1));
    const std::string lock = folders_.Recording() + ".lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    close(fd);
    // Writable and searchable, not readable: the folder cannot be opened.
    ASSERT_EQ(chmod(folders_.Recording().c_str(), 0300), 0);
    auto window = Open();
    window->pages = Records(1);
    window->answers = {2, 2, 2};
    window->OpenRecordingWizard();
    ASSERT_EQ(chmod(folders_.Recording().c_str(), 0700), 0);
    EXPECT_EQ(window->runs, 0);
    EXPECT_TRUE(window->questions.empty()) << window->questions.front();
    ASSERT_EQ(window->told.size(), 1u);
    EXPECT_NE(window->told[0].find("\"" + lock + "\""), std::string::npos) << window->told[0];
    EXPECT_NE(window->told[0].find("the Wizard does not start"), std::string::npos) << window->told[0];
    EXPECT_EQ(quorin::test::ReadFileBytes(folders_.SidePath(1)), side);
    unlink(lock.c_str());
}

// A hand-over cut short between a track's copy into the output folder and
// its removal listed the track twice at the next one. Within one file system
// a track (and a left-over side) is moved in one rename instead: the file in
// the list is the wizard's own file, and nothing of it is left behind to be
// handed over again.
TEST_F(MainWindowWizardTest, TracksAndSidesAreMovedIntoTheOutputFolderNotCopied)
{
    ASSERT_TRUE(folders_.Create());
    const std::string track = folders_.Save() + "/Track_SPLIT_01.wav";
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(track) + " synth 2 sine 500"), 0);
    ASSERT_EQ(
        RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.SidePath(1)) + " synth 1 sine 500"), 0);
    auto identity = [](const std::string& path) {
        struct stat info
        {
        };
        return stat(path.c_str(), &info) == 0
                   ? std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)
                   : std::string();
    };
    const std::string trackId = identity(track);
    const std::string sideId = identity(folders_.SidePath(1));
    auto window = Open();

    // The output page's receiver.
    MainWindowTrackReceiver receiver(window.get());
    StoppingContext context(-1);
    HandOverReport report;
    EXPECT_EQ(HandOverTracks(&context, receiver, folders_.Save(), {"Track_SPLIT_01.wav"}, {}, &report),
              JobOutcome::kDone);
    EXPECT_EQ(identity(out_.Path("Track_SPLIT_01.wav")), trackId);
    EXPECT_FALSE(PathExists(track));
    // A second hand-over of the same names finds nothing to hand over again.
    EXPECT_EQ(HandOverTracks(&context, receiver, folders_.Save(), {"Track_SPLIT_01.wav"}, {}, &report),
              JobOutcome::kFailed);
    EXPECT_EQ(report.left, std::vector<std::string>{"Track_SPLIT_01.wav"});

    // A side left by an earlier run, added to the list from the start.
    window->pages = [](WizardRun&) { return 0; };
    window->answers = {2}; // add them to the list
    window->OpenRecordingWizard();
    std::string sideRow;
    for (int row = 0; row < window->RowCount(); ++row)
        if (window->RowText(row).rfind("Side One ", 0) == 0)
            sideRow = window->RowPath(row);
    ASSERT_FALSE(sideRow.empty());
    EXPECT_EQ(identity(sideRow), sideId);
    EXPECT_EQ(window->RowCount(), 3);
    EXPECT_TRUE(folders_.IsEmpty());
}

// Across file systems a track is copied, and the wizard's file goes once the
// copy is listed. A hand-over cut short between the two left the copy in the
// output folder and the file in the working folder: the next hand-over lists
// that copy instead of making a second ("Track_SPLIT_01 02.wav", or a side
// under a new date), while a file of the user's that only shares a name is
// still kept apart from the track.
TEST_F(MainWindowWizardTest, AHandOverCutShortAcrossFileSystemsListsItsCopyOnce)
{
    struct stat shm
    {
    };
    struct stat home
    {
    };
    if (access("/dev/shm", W_OK | X_OK) != 0 || stat("/dev/shm", &shm) != 0 ||
        stat(out_.Path().c_str(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) for the output folder";
    char pattern[] = "/dev/shm/quorin-handover.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string output = pattern;
    struct Removed
    {
        std::string path;
        ~Removed() { RemoveTree(path); }
    } removed{output};
    auto synth = [](const std::string& path, const char* what) {
        return RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth " + what);
    };
    ASSERT_EQ(synth(output + "/kept.wav", "1 sine 300"), 0);
    LSettingsSetString("Settings", "AppOutputFolder", output.c_str());
    ASSERT_TRUE(folders_.Create());
    const std::string first = folders_.Save() + "/Track_SPLIT_01.wav";
    const std::string second = folders_.Save() + "/Track_SPLIT_02.wav";
    ASSERT_EQ(synth(first, "2 sine 500"), 0);
    ASSERT_EQ(synth(second, "1 sine 700"), 0);
    ASSERT_EQ(synth(folders_.SidePath(1), "1 sine 800"), 0);
    auto window = Open();

    // What the cut-short run left: copies of the first track and of the side,
    // and, under the second track's name, a file of the user's.
    const std::string sideCopy = output + "/Side One 2026-01-01 10-00-00.wav";
    ASSERT_EQ(RunCommand("cp " + Quote(first) + " " + Quote(output + "/Track_SPLIT_01.wav")), 0);
    ASSERT_EQ(RunCommand("cp " + Quote(folders_.SidePath(1)) + " " + Quote(sideCopy)), 0);
    ASSERT_EQ(synth(output + "/Track_SPLIT_02.wav", "1 sine 900"), 0);
    const std::string secondBytes = ReadFileBytes(second);
    const std::string usersBytes = ReadFileBytes(output + "/Track_SPLIT_02.wav");

    MainWindowTrackReceiver receiver(window.get());
    StoppingContext context(-1);
    HandOverReport report;
    EXPECT_EQ(HandOverTracks(&context, receiver, folders_.Save(),
                             {"Track_SPLIT_01.wav", "Track_SPLIT_02.wav"}, {}, &report),
              JobOutcome::kDone);
    EXPECT_FALSE(PathExists(first));
    EXPECT_FALSE(PathExists(second));
    EXPECT_FALSE(PathExists(output + "/Track_SPLIT_01 02.wav"));
    EXPECT_EQ(ReadFileBytes(output + "/Track_SPLIT_02.wav"), usersBytes);
    EXPECT_EQ(ReadFileBytes(output + "/Track_SPLIT_02 02.wav"), secondBytes);

    // The side, added to the list from the start, is its earlier copy.
    window->pages = [](WizardRun&) { return 0; };
    window->answers = {2}; // add them to the list
    window->OpenRecordingWizard();
    EXPECT_TRUE(folders_.IsEmpty());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(output))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Side One 2026-01-01 10-00-00.wav", "Track_SPLIT_01.wav",
                                               "Track_SPLIT_02 02.wav", "Track_SPLIT_02.wav", "kept.wav"}));
    std::vector<std::string> rows;
    for (int row = 0; row < window->RowCount(); ++row)
        rows.push_back(window->RowPath(row));
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected;
    for (const std::string& file : files)
        if (file != "Track_SPLIT_02.wav") // the user's file came after the list was read
            expected.push_back(output + "/" + file);
    EXPECT_EQ(rows, expected);
}

// A cancelled wizard leaves the rows the user chose chosen; the tracks a
// run hands over are selected alone.
TEST_F(MainWindowWizardTest, TheSelectionStaysUnlessTheRunBringsTracks)
{
    auto window = Open();
    ASSERT_EQ(window->RowCount(), 1);
    window->SelectListViewRow(MainDialog::kListId, 0, true);
    // The wizard takes the keyboard; after it the list has it again.
    window->pages = [](WizardRun&) {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        return 0;
    };
    window->OpenRecordingWizard();
    EXPECT_EQ(window->runs, 1);
    EXPECT_TRUE(window->IsListViewRowSelected(MainDialog::kListId, 0))
        << "the cancelled run dropped the choice";
    EXPECT_TRUE(PumpUntil([&] { return window->HasFocus(MainDialog::kListId); }, 30000))
        << "the keyboard did not come back to the list";

    window->pages = [&window](WizardRun& run) {
        for (const char* name : {"Track_SPLIT_01.wav", "Track_SPLIT_02.wav"})
            EXPECT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(run.folders.Save() + "/" + name) +
                                 " synth 1 sine 500"),
                      0);
        MainWindowTrackReceiver receiver(window.get());
        StoppingContext context(-1);
        HandOverReport report;
        EXPECT_EQ(HandOverTracks(&context, receiver, run.folders.Save(),
                                 {"Track_SPLIT_01.wav", "Track_SPLIT_02.wav"}, {}, &report),
                  JobOutcome::kDone);
        run.handedOver = true;
        return 1;
    };
    window->OpenRecordingWizard();
    std::vector<std::string> selected;
    for (int row = 0; row < window->RowCount(); ++row)
        if (window->IsListViewRowSelected(MainDialog::kListId, row))
            selected.push_back(window->RowText(row));
    EXPECT_EQ(selected, (std::vector<std::string>{"Track_SPLIT_01.wav", "Track_SPLIT_02.wav"}));
}

// The Wizard deletes the files of its working folders once it is done with
// them. A link found at the Recording folder's name or at its "save"
// folder's, to a folder of the user's own or to a device, would have it
// take, hand over or delete what the link leads to: the wizard does not
// start, says which link it found, and the files there stay as they were.
TEST_F(MainWindowWizardTest, ALinkAtAWorkingFoldersNameIsToldAndWhatItLeadsToIsLeftAlone)
{
    const std::string own = elsewhere_.Path("Music");
    const struct
    {
        const char* what;
        std::string link;
        std::string target;
    } cases[] = {
        {"Recording to a folder", folders_.Recording(), own},
        {"save to a folder", folders_.Save(), own},
        {"Recording to a device", folders_.Recording(), "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folders_.Recording());
        std::filesystem::remove_all(own);
        ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        ASSERT_EQ(
            RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(own + "/song.wav") + " synth 1 sine 500"), 0);
        quorin::test::WriteFileBytes(own + "/notes.txt", "mine");
        const std::string song = quorin::test::ReadFileBytes(own + "/song.wav");
        if (c.link == folders_.Save()) {
            ASSERT_EQ(mkdir(folders_.Recording().c_str(), 0700), 0);
        }
        ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0);
        auto window = Open();
        window->pages = Records(1);
        window->answers = {2, 2, 2};
        window->OpenRecordingWizard();
        EXPECT_EQ(window->runs, 0);
        EXPECT_TRUE(window->questions.empty()) << window->questions.front();
        EXPECT_EQ(window->told.size(), 1u);
        const std::string told = window->told.empty() ? std::string() : window->told[0];
        EXPECT_NE(told.find("\"" + c.link + "\" is a link"), std::string::npos) << told;
        EXPECT_EQ(quorin::test::FolderEntries(own), (std::vector<std::string>{"notes.txt", "song.wav"}));
        EXPECT_TRUE(quorin::test::ReadFileBytes(own + "/song.wav") == song) << "song.wav was changed";
        EXPECT_EQ(window->RowCount(), 1);
        struct stat info;
        ASSERT_EQ(lstat(c.link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        window.reset();
    }
    std::filesystem::remove_all(folders_.Recording());
}

// A run killed while it copied the split tracks into the working folder
// left some of them there. The next start offers every track and goes on
// with all of them: with the ones not yet copied missing, handing the run
// over deleted them with the sides.
TEST_F(MainWindowWizardTest, ARunKilledWhileItCopiedTheSplitTracksOffersEveryTrackNextTime)
{
    ASSERT_TRUE(folders_.Create());
    ASSERT_EQ(
        RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folders_.SidePath(1)) + " synth 2 sine 500"), 0);
    std::vector<std::string> names;
    for (int n = 1; n <= 40; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "side1_SPLIT_%.2d.wav", n);
        names.emplace_back(name);
        std::filesystem::copy_file(folders_.SidePath(1), folders_.Recording() + "/" + name);
    }
    // What an earlier split of the side left in the working folder.
    quorin::test::WriteFileBytes(folders_.Save() + "/side1_SPLIT_01.wav", "an earlier split");
    KilledChild child([this](int fd) {
        (void)!write(fd, "go\n", 3);
        StoppingContext context;
        WizardSaveSplitFiles(&context, folders_);
        for (;;)
            pause();
    });
    ASSERT_EQ(child.FirstLine(), "go");
    // Killed once some tracks are there and others not.
    for (int i = 0; i < 200000 && folders_.SavedFiles().size() < 3; ++i)
        usleep(20);
    ASSERT_TRUE(child.KillWhenFileHolds("", 0));
    ASSERT_LT(folders_.SavedFiles().size(), names.size()) << "the copies were done before the kill";

    auto window = Open();
    std::vector<std::string> continuedWith;
    window->pages = [&continuedWith](WizardRun& run) {
        continuedWith = run.folders.SavedFiles();
        return 0;
    };
    window->answers = {1, 1}; // continue with them, keep them for later
    window->OpenRecordingWizard();
    ASSERT_FALSE(window->questions.empty());
    EXPECT_NE(window->questions[0].find("side one, 40 tracks"), std::string::npos) << window->questions[0];
    EXPECT_EQ(continuedWith, names);
    for (const std::string& name : names)
        EXPECT_TRUE(quorin::test::ReadFileBytes(folders_.Save() + "/" + name) ==
                    quorin::test::ReadFileBytes(folders_.Recording() + "/" + name))
            << name;
}

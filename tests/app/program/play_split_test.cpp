// Splitting by ear through the real main window: the play window is opened
// by the main window's Play command on a generated WAV, three cursor
// points are added out of order, and the split the main window runs gives
// four files whose lengths are the differences of the points and whose
// samples together are the original's; the list then shows them. Play on a
// row whose file went away tells so and the row goes.

#include "PlayWindowTestSupport.h"
#include "audio/devices/DeviceTestSupport.h"

#include "app/program/LProgramCommands.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "foundation/settings/LSettings.h"

#include "gui/qt/LQtView.h"
#include "gui/qt/lists/LQtOutlineViewImpl.h"

#include <QTest>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>

using namespace quorin::test;

namespace {

class PlayMainDialog : public MainDialog
{
public:
    // Takes the worker by reference and passes it on, so the worker must outlive the dialog; the
    // fixture declares `worker_` before `window_` for that reason.
    explicit PlayMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~PlayMainDialog() override
    {
        // Drops the play window before the main window quits, so no play window is left open on
        // the main window's view while it closes.
        play.reset();
        if (IsWindow() && !IsClosed()) {
            // Each of up to three questions that `QueryQuit` asks gets answer 1; `Ask` returns 2
            // once the queue runs dry.
            answers.assign(3, 1);
            QueryQuit();
        }
    }

    void OpenRecordingWizard() override {}
    // Answers questions from the `answers` queue in order, falling back to 2 when empty, so a test
    // can script the dialog's questions ahead of time.
    int Ask(const char*, const char*, const char*, const char*, int, int) override
    {
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Records each message instead of showing it, so tests can check exactly what was told.
    void Tell(const char* text, const char*, int) override { told.push_back(text); }
    // The play window opens without a loop of its own, so the test can use it.
    bool RunPlayWindow(const char* path) override
    {
        // Counted before anything can fail, so `playCalls` tells whether the main window asked for
        // a play window at all.
        ++playCalls;
        play = std::make_unique<TestPlayWindow>(GetView(), path);
        if (!play->CreateFromTemplate(PlayWindow::Template()))
            return false;
        play->ShowModeless(this, LPlacementCenterOnParent);
        // A missing file's outcome is not `kUnplayable`, so only an unplayable file counts as not
        // played here.
        return play->GetOutcome() != PlayWindow::kUnplayable;
    }

    std::unique_ptr<TestPlayWindow> play;
    int playCalls = 0;
    // Front-popped by `Ask`; filled by tests or by the destructor.
    std::deque<int> answers;
    std::vector<std::string> told;
};

class PlaySplitTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        // One fake output, also the default, so the play window always has a device to open.
        fake_.backend.AddOutput(MakeDevice("speakers", "Speakers", 2, "pci"));
        fake_.backend.SetDefaultOutput("speakers");
        fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 1.0);
        // The main window lists the files in this folder, so each file a test writes there becomes
        // a row.
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    }
    void TearDown() override { window_.reset(); }

    PlayMainDialog& Open(int rows)
    {
        // A fresh dialog per call, so `playCalls` and `told` start at zero.
        window_ = std::make_unique<PlayMainDialog>(worker_);
        EXPECT_TRUE(window_->CreateMainWindow());
        window_->SetCharacterCell(2, 4, window_->GetScaleFactor());
        window_->InitMainWindow();
        // Waits until the list holds `rows` entries and timer 4 is no longer set, so callers see a
        // settled list.
        EXPECT_TRUE(PumpUntil([&] { return window_->RowCount() == rows && !window_->IsTimerSet(4); }));
        return *window_;
    }

    int RowOf(const std::string& name)
    {
        for (int row = 0; row < window_->RowCount(); ++row)
            if (window_->RowText(row) == name)
                return row;
        // -1 when no row shows that text.
        return -1;
    }

    // Plays the row's file, adds the points (ms) in the order given and splits.
    std::vector<int64_t> SplitByEar(const std::string& name, const std::vector<int64_t>& points)
    {
        PlayMainDialog& main = *window_;
        main.SelectListViewRow(MainDialog::kListId, RowOf(name), true);
        main.SendCommand(kCmdPlayFile);
        // Exactly one play window is expected because `Open` made a fresh dialog.
        EXPECT_EQ(main.playCalls, 1);
        // Returns nothing when no window opened, which fails the caller's frame comparison.
        if (!main.play || !main.play->IsWindow())
            return {};
        TestPlayWindow& play = *main.play;
        for (int64_t ms : points) {
            play.SeekToMs(ms);
            LSendCommandToWindow(kPlayAddPoint, &play);
        }
        // Re-adding the first point must change nothing: no box is shown and the count stays at
        // `points.size()`.
        play.SeekToMs(points.front()); // a duplicate is ignored
        LSendCommandToWindow(kPlayAddPoint, &play);
        EXPECT_TRUE(play.boxes.empty());
        const std::vector<int64_t> frames = play.SplitFrames();
        EXPECT_EQ(frames.size(), points.size());
        // Frames come back sorted though the points were added out of order.
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        LSendCommandToWindow(kPlaySplit, &play);
        // Splitting closes the play window; the main window then writes the pieces.
        EXPECT_FALSE(play.IsWindow());
        return frames;
    }

    FakeDevices fake_;
    TempDir out_;
    TempDir elsewhere_;
    // Kept outside `out_` so the queue file never shows up as a list row; declared before
    // `worker_`, which is built from it.
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
    std::unique_ptr<PlayMainDialog> window_;
};

std::string Raw(const std::string& command)
{
    // Discards stderr so tool warnings do not mix into the captured bytes.
    return CaptureCommand(command + " 2>/dev/null");
}

// Frames as the program's own readers count them (for an MP3, without the
// encoder's delay and padding); -1 when the file cannot be read.
int64_t FramesOf(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    // Length in frames only when the opener reports `kSoundStatusOk`; otherwise -1, which
    // `ASSERT_GT(total, 0)` rejects.
    return source->GetStatus() == kSoundStatusOk ? source->GetLength() : -1;
}

} // namespace

TEST_F(PlaySplitTest, ThreePointsByEarGiveFourWavFilesThatMakeTheOriginal)
{
    QUORIN_REQUIRE_TOOL("sox");
    QUORIN_REQUIRE_TOOL("soxi");
    const std::string original = out_.Path("Side A.wav");
    ASSERT_EQ(
        RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(original) + " synth 12 sine 300-900 vol 0.5"), 0);
    Open(1);
    const int64_t total = SoxFrames(original);
    const std::vector<int64_t> frames = SplitByEar("Side A.wav", {8250, 1500, 4875});
    // Each point is ms × 44.1: 1500 → 66150 and 8250 → 363825; 4875 gives 214987.5, of which
    // 214987 is expected.
    ASSERT_EQ(frames, (std::vector<int64_t>{66150, 214987, 363825}));
    // Five rows are the original plus four pieces; the longer wait allows for the split to run.
    ASSERT_TRUE(PumpUntil([&] { return window_->RowCount() == 5 && !window_->IsTimerSet(4); }, 20000));

    std::vector<int64_t> bounds{0};
    bounds.insert(bounds.end(), frames.begin(), frames.end());
    // Bounds become {0, 66150, 214987, 363825, total}, so with 529200 frames the last piece should
    // hold 165375.
    bounds.push_back(total);
    std::string parts;
    for (int i = 1; i <= 4; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Side A_SPLIT_%02d.wav", i);
        EXPECT_GE(RowOf(name), 0) << name << " is listed";
        EXPECT_EQ(SoxFrames(out_.Path(name)), bounds[i] - bounds[i - 1]) << name;
        parts += ' ' + Quote(out_.Path(name));
    }
    // The pieces' raw samples, concatenated in order, must match the original byte for byte, so no
    // sample is lost or repeated at a cut.
    const std::string joined = Raw("sox" + parts + " -t raw -");
    const std::string whole = Raw("sox " + Quote(original) + " -t raw -");
    EXPECT_EQ(joined.size(), whole.size());
    EXPECT_TRUE(joined == whole) << "the pieces' samples are the original's";
}

TEST_F(PlaySplitTest, ThreePointsByEarOnAnMp3GiveFourMp3Tracks)
{
    QUORIN_REQUIRE_TOOL("sox");
    QUORIN_REQUIRE_TOOL("lame");
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    const std::string wav = MakeTone(elsewhere_.Path("source.wav"), 12);
    const std::string mp3 = out_.Path("Side B.mp3");
    ASSERT_EQ(RunCommand("lame --quiet " + Quote(wav) + " " + Quote(mp3)), 0);
    Open(1);
    // Counted by the program's reader rather than `sox`, so encoder delay and padding do not enter
    // the comparison.
    const int64_t total = FramesOf(mp3);
    ASSERT_GT(total, 0);
    const std::vector<int64_t> frames = SplitByEar("Side B.mp3", {8250, 1500, 4875});
    ASSERT_EQ(frames, (std::vector<int64_t>{66150, 214987, 363825}));
    ASSERT_TRUE(PumpUntil([&] { return window_->RowCount() == 5 && !window_->IsTimerSet(4); }, 20000));
    // A failed split would have been told through `Tell`; any message here fails the test.
    ASSERT_EQ(window_->told, std::vector<std::string>{}) << "the split told of a failure";

    std::vector<int64_t> bounds{0};
    bounds.insert(bounds.end(), frames.begin(), frames.end());
    bounds.push_back(total);
    for (int i = 1; i <= 4; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Side B_SPLIT_%02d.mp3", i);
        EXPECT_GE(RowOf(name), 0) << name << " is listed";
        EXPECT_EQ(FramesOf(out_.Path(name)), bounds[i] - bounds[i - 1]) << name;
        // When `mpg123` is present, each piece must also decode cleanly with a player outside the
        // program.
        if (HaveTool("mpg123")) {
            EXPECT_EQ(RunCommand("mpg123 -q -t " + Quote(out_.Path(name)) + " 2>/dev/null"), 0) << name;
        }
    }
}

TEST_F(PlaySplitTest, PlayOnARowWhoseFileWentAwayTellsAndTheRowGoes)
{
    QUORIN_REQUIRE_TOOL("sox");
    MakeTone(out_.Path("kept.wav"), 1);
    MakeTone(out_.Path("gone.wav"), 1);
    PlayMainDialog& main = Open(2);
    // Removed after the list was loaded, so the row still shows a file that no longer exists.
    ASSERT_EQ(unlink(out_.Path("gone.wav").c_str()), 0);
    main.SelectListViewRow(MainDialog::kListId, RowOf("gone.wav"), true);
    main.SendCommand(kCmdPlayFile);
    // The check for the file comes before `RunPlayWindow`, so no window is even attempted.
    EXPECT_EQ(main.playCalls, 0) << "no window for a file that is not there";
    ASSERT_EQ(main.told.size(), 1u);
    EXPECT_EQ(main.told[0], "This music file path: " + out_.Path("gone.wav") +
                                " doesn't exist! It must have been removed by another program.");
    // The list reloads and drops the row, leaving only `kept.wav`.
    EXPECT_TRUE(PumpUntil([&] { return main.RowCount() == 1 && !main.IsTimerSet(4); }, 10000));
    EXPECT_EQ(main.RowText(0), "kept.wav");

    // Play on the row that is there opens the window, from the toolbar and
    // menu command as from a double click (both send 2008).
    main.SelectListViewRow(MainDialog::kListId, 0, true);
    main.SendCommand(kCmdPlayFile);
    EXPECT_EQ(main.playCalls, 1);
    ASSERT_TRUE(main.play);
    EXPECT_TRUE(main.play->IsWindow());
    EXPECT_TRUE(main.play->IsPlaying());
    EXPECT_TRUE(main.told.size() == 1u) << "nothing more to tell";
}

TEST_F(PlaySplitTest, ADoubleClickOnARowPlaysItsFile)
{
    QUORIN_REQUIRE_TOOL("sox");
    MakeTone(out_.Path("take.wav"), 2);
    PlayMainDialog& main = Open(1);
    // The Qt list widget inside the main view, driven by real mouse events below.
    auto* list = LQtWidget(main.GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
    // A single click first selects the row, then the double click on the same point plays it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    // Waits because the double click reaches `RunPlayWindow` only after the event loop runs.
    ASSERT_TRUE(PumpUntil([&] { return main.playCalls == 1; }, 5000));
    ASSERT_TRUE(main.play);
    EXPECT_STREQ(main.play->File().path, out_.Path("take.wav").c_str());
    EXPECT_TRUE(main.play->IsPlaying());
}

// The play window on the fake sound device, offscreen: it opens playing and
// the transport moves the position as its buttons say; the waveform's view
// stays inside the file; the volume setting is kept within the slider; the
// keys of its table; cursor points (order, duplicates, start and end, the
// question when closing) and what reaches the main window; missing and
// unreadable files.

#include "PlayWindowTestSupport.h"
#include "app/program/RecordingFiles.h"
#include "audio/devices/DeviceTestSupport.h"

#include "app/program/play/LFlowLayout.h"
#include "app/program/startup/LAcceleratorTables.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/qt/LQtView.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

class PlayWindowTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        fake_.backend.AddOutput(MakeDevice("speakers", "Speakers", 2, "pci"));
        fake_.backend.SetDefaultOutput("speakers");
        fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 1.0);
        main_ = std::make_unique<MainStub>();
    }
    void TearDown() override
    {
        window_.reset();
        main_.reset();
    }

    TestPlayWindow& Open(const std::string& path)
    {
        window_ = std::make_unique<TestPlayWindow>(main_->GetView(), path.c_str());
        EXPECT_TRUE(window_->CreateFromTemplate(PlayWindow::Template()));
        window_->ShowModeless(nullptr, LPlacementCenterOnScreen);
        PumpFor(20);
        return *window_;
    }

    void Command(int command)
    {
        LSendCommandToWindow(command, window_.get());
        PumpFor(5);
    }

    // Adds a point at ms with the window stopped there.
    void AddPointAt(int64_t ms)
    {
        window_->SeekToMs(ms);
        Command(kPlayAddPoint);
    }

    FakeDevices fake_;
    TempDir dir_;
    std::unique_ptr<MainStub> main_;
    std::unique_ptr<TestPlayWindow> window_;
};

} // namespace

TEST_F(PlayWindowTest, OpensPlayingAndTheTransportMovesThePosition)
{
    QUORIN_REQUIRE_TOOL("sox");
    TestPlayWindow& w = Open(MakeTone(dir_.Path("Side A.wav"), 6));
    EXPECT_STREQ(w.GetTitle(), "Side A");
    EXPECT_EQ(w.LengthMs(), 6000);
    char text[260] = {};
    EXPECT_STREQ(w.GetControlText(kPlayTrackLength, text), "Track Length: 0:00:06.00");
    ASSERT_TRUE(w.IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return w.PositionMs() >= 300; }));

    Command(kPlayPause);
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_TRUE(w.IsPaused());
    const int64_t paused = w.PositionMs();
    EXPECT_GE(paused, 300);
    PumpFor(200);
    EXPECT_EQ(w.PositionMs(), paused) << "a paused window holds its place";

    Command(kPlayPlay);
    EXPECT_TRUE(w.IsPlaying());
    EXPECT_FALSE(w.IsPaused());
    EXPECT_TRUE(PumpUntil([&] { return w.PositionMs() > paused + 100; }));

    Command(kPlayStop);
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_EQ(w.PositionMs(), 0);

    Command(kPlayGoToEnd);
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_EQ(w.PositionMs(), 6000);
    EXPECT_EQ(w.GetTrackBarPos(kPlayPositionSlider), 1000);
    // Play within 100 ms of the end starts again from the beginning.
    Command(kPlayToggle);
    EXPECT_TRUE(w.IsPlaying());
    EXPECT_LT(w.PositionMs(), 1000);

    ASSERT_TRUE(PumpUntil([&] { return w.PositionMs() >= 1500; }));
    Command(kPlayGoToStart);
    EXPECT_TRUE(w.IsPlaying()) << "Go to Start keeps playing";
    EXPECT_LT(w.PositionMs(), 1000);

    // The position slider seeks: half way is three seconds.
    w.SetTrackBarPos(kPlayPositionSlider, 500);
    Command(kPlayPositionCommand);
    EXPECT_GE(w.PositionMs(), 3000);
    EXPECT_LT(w.PositionMs(), 3500);

    // Space pauses and plays again (toggle); the window's own key table.
    Command(kPlayToggle);
    EXPECT_TRUE(w.IsPaused());
    Command(kPlayLastSeconds);
    EXPECT_TRUE(w.IsPlaying());
    EXPECT_GE(w.PositionMs(), 3000);

    // The end of the file stops the window and brings it back to the start.
    ASSERT_TRUE(PumpUntil([&] { return !w.IsPlaying(); }, 6000));
    PumpFor(20);
    EXPECT_EQ(w.PositionMs(), 0);
    EXPECT_FALSE(w.IsPaused());

    // Play after the end plays the file again, from its start, by the button
    // and by the toggle key.
    for (int command : {int(kPlayPlay), int(kPlayToggle)}) {
        SCOPED_TRACE(command);
        Command(command);
        EXPECT_TRUE(w.IsPlaying());
        EXPECT_TRUE(PumpUntil([&] { return w.PositionMs() >= 300; })) << "the position does not move";
        EXPECT_LT(w.PositionMs(), 3000);
        Command(kPlayLastSeconds);
        ASSERT_TRUE(PumpUntil([&] { return !w.IsPlaying(); }, 6000));
        PumpFor(20);
    }
}

// The play window of the wizard's track lists: its transport row holds the
// time display, a meter and volume slider of useful length and the output
// list side by side, none over another and all inside the window.
// A sound output that fails under the window (the sound server died) stops
// the player: the window shows it stopped, and the log says why, so the
// silence the user hears leaves a trace.
// Cursor points by keyboard alone: Space pauses the file playing, whatever
// has the focus; then Space and Return on the focused "Add Cursor Point"
// press it (they neither start playing nor close the window), and Return on
// Split splits. Space on a control with no use for it still plays.
TEST_F(PlayWindowTest, SpaceAndReturnOnAFocusedButtonPressIt)
{
    QUORIN_REQUIRE_TOOL("sox");
    const std::string path = MakeTone(dir_.Path("Side A.wav"), 6);
    TestPlayWindow& w = Open(path);
    ASSERT_TRUE(w.IsPlaying());
    Command(kPlayPause);
    ASSERT_TRUE(w.IsPaused());
    QWidget* top = LQtWidget(w.GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const auto press = [&](int id, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_TRUE(w.SetFocus(id));
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        PumpFor(10);
    };
    struct Case
    {
        int64_t ms;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } const cases[] = {
        {1000, Qt::Key_Space, {}}, {2000, Qt::Key_Return, {}}, {3000, Qt::Key_Enter, Qt::KeypadModifier}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        w.SeekToMs(c.ms);
        PumpFor(10);
        press(kPlayAddPoint, c.key, c.modifiers);
        ASSERT_TRUE(w.IsWindow()) << "the key closed the window";
        EXPECT_FALSE(w.IsPlaying()) << "the key started playing";
        expected.push_back("0:00:0" + std::to_string(c.ms / 1000) + ".000");
        EXPECT_EQ(w.CursorPointTexts(), expected);
    }
    // While the file plays, Space pauses though the button has the focus;
    // paused, Space on the button adds the point where it stopped.
    Command(kPlayPlay);
    ASSERT_TRUE(PumpUntil([&] { return w.PositionMs() >= 3200; }));
    press(kPlayAddPoint, Qt::Key_Space);
    EXPECT_TRUE(w.IsPaused()) << "Space did not pause";
    EXPECT_EQ(w.CursorPointTexts().size(), 3u);
    press(kPlayAddPoint, Qt::Key_Space);
    EXPECT_EQ(w.CursorPointTexts().size(), 4u);
    // Right held on the focused button winds on and leaves the focus there,
    // so that Space adds a point where the wind ended.
    ASSERT_TRUE(w.SetFocus(kPlayAddPoint));
    QWidget* addPoint = QApplication::focusWidget();
    const int64_t before = w.PositionMs();
    QTest::keyPress(addPoint, Qt::Key_Right);
    // Held until the wind has moved the position, however long a busy
    // machine takes for it.
    EXPECT_TRUE(PumpUntil([&] { return w.PositionMs() > before; }, 30000)) << "Right held did not wind";
    QTest::keyRelease(addPoint, Qt::Key_Right);
    EXPECT_TRUE(PumpUntil([&] { return !w.IsPlaying(); }, 30000))
        << "the wind went on after the key was let go";
    EXPECT_EQ(QApplication::focusWidget(), addPoint) << "the wind took the focus from the button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    PumpFor(10);
    EXPECT_FALSE(w.IsPlaying()) << "Space after the wind played instead of adding a point";
    EXPECT_EQ(w.CursorPointTexts().size(), 5u);
    // Space where no button has the focus plays, as before.
    press(kPlayPositionSlider, Qt::Key_Space);
    EXPECT_TRUE(w.IsPlaying()) << "Space on the slider did not play";
    Command(kPlayPause);
    // Return on Split hands the points to the main window.
    press(kPlaySplit, Qt::Key_Return);
    PumpFor(20);
    EXPECT_EQ(main_->Count(kMainMsgSplitFile), 1);
    EXPECT_EQ(main_->splitPath, path);
    EXPECT_EQ(main_->splitPoints.size(), 5u);
    EXPECT_TRUE(w.boxes.empty());
}

// A play window moved and resized and closed by Escape opens again where
// and as large as it was left.
TEST_F(PlayWindowTest, ThePlayWindowKeepsItsPlaceAndSize)
{
    QUORIN_REQUIRE_TOOL("sox");
    const std::string path = MakeTone(dir_.Path("Side A.wav"), 3);
    TestPlayWindow& w = Open(path);
    // Within the offscreen screen's 800 x 600.
    w.ResizeWindow(640, 440);
    w.MoveWindow(100, 120);
    PumpFor(10);
    int left = 0, top = 0, width = 0, height = 0;
    w.GetWindowPos(&left, &top);
    w.GetWindowSize(&width, &height);
    ASSERT_EQ(width, 640);
    QWidget* frame = LQtWidget(w.GetView())->window();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !w.IsWindow(); })) << "Escape did not close the window";
    EXPECT_EQ(LSettingsGetInt("PlayDlg", "X", -1), left);
    EXPECT_EQ(LSettingsGetInt("PlayDlg", "Y", -1), top);
    TestPlayWindow& again = Open(path);
    int x = 0, y = 0, w2 = 0, h2 = 0;
    again.GetWindowPos(&x, &y);
    again.GetWindowSize(&w2, &h2);
    EXPECT_EQ(x, left);
    EXPECT_EQ(y, top);
    EXPECT_EQ(w2, width);
    EXPECT_EQ(h2, height);
}

TEST_F(PlayWindowTest, AnOutputThatFailsStopsTheWindowAndIsLogged)
{
    QUORIN_REQUIRE_TOOL("sox");
    struct Lines : LLogObserver
    {
        std::mutex lock;
        std::vector<std::string> seen;
        void OnLogLine(const char*, const char* text, int) override
        {
            std::lock_guard<std::mutex> hold(lock);
            seen.emplace_back(text);
        }
        bool Has(const std::string& part)
        {
            std::lock_guard<std::mutex> hold(lock);
            return std::any_of(seen.begin(), seen.end(),
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
        }
    } lines;
    LGetGlobalLog()->SetObserver(&lines);
    TestPlayWindow& w = Open(MakeTone(dir_.Path("Side A.wav"), 6));
    ASSERT_TRUE(w.IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return w.PositionMs() >= 300; }));
    fake_.backend.Unplug("speakers");
    EXPECT_TRUE(PumpUntil([&] { return !w.IsPlaying(); }));
    EXPECT_FALSE(w.IsPaused());
    EXPECT_TRUE(lines.Has("Playback stopped: the sound output failed"));
    LGetGlobalLog()->SetObserver(nullptr);
}

TEST_F(PlayWindowTest, TheTrackPlayWindowsTransportRowFitsSideBySide)
{
    QUORIN_REQUIRE_TOOL("sox");
    class TrackWindow : public LTrackPlayDialog
    {
    public:
        using LTrackPlayDialog::LTrackPlayDialog;
        ~TrackWindow() override
        {
            player_.Stop();
            if (IsWindow())
                DestroyWindow();
        }
    };
    PlayFileItem item(MakeTone(dir_.Path("Track 1.wav"), 3).c_str());
    int result = 1;
    TrackWindow window(&item, &result);
    const LDialogTemplate playTemplate{kTrackPlayDialogWidth, LPlayDialogHeight(true), "Play", true, nullptr};
    ASSERT_TRUE(window.CreateFromTemplate(&playTemplate));
    window.ShowModeless(nullptr, LPlacementCenterOnScreen);
    PumpFor(20);
    int clientW = 0, clientH = 0;
    window.GetClientSize(&clientW, &clientH);
    struct Part
    {
        int id;
        int minWidth;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Part> parts = {
        {kPlayGoToEnd, 20}, {kPlayTime, 100}, {kPlayMeter, 80}, {kPlayVolume, 80}, {kPlayDeviceList, 120}};
    for (Part& part : parts) {
        ASSERT_TRUE(window.GetControlRect(part.id, &part.x, &part.y, &part.w, &part.h)) << part.id;
        EXPECT_GE(part.w, part.minWidth) << "control " << part.id << " is too narrow";
        EXPECT_LE(part.x + part.w, clientW) << "control " << part.id << " reaches out of the window";
    }
    for (size_t a = 0; a < parts.size(); ++a)
        for (size_t b = a + 1; b < parts.size(); ++b) {
            const Part& p = parts[a];
            const Part& q = parts[b];
            const bool overlap = p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
            EXPECT_FALSE(overlap) << "controls " << p.id << " and " << q.id << " overlap";
        }
}

TEST_F(PlayWindowTest, RewindAndForwardRunWhileHeldAndPlayingGoesOnAfter)
{
    QUORIN_REQUIRE_TOOL("sox");
    TestPlayWindow& w = Open(MakeTone(dir_.Path("wind.wav"), 20));
    w.SeekToMs(8000);
    ASSERT_TRUE(w.IsPlaying());

    Command(kPlayForward);
    EXPECT_TRUE(w.IsForwarding());
    EXPECT_TRUE(PumpUntil([&] { return w.PositionMs() >= 9500; }, 2000)) << "forward winds faster than play";
    Command(kPlayForwardUp);
    EXPECT_FALSE(w.IsForwarding());
    EXPECT_TRUE(w.IsPlaying()) << "it was playing before the wind";
    const int64_t after = w.PositionMs();
    EXPECT_GE(after, 9500);

    Command(kPlayRewind);
    EXPECT_TRUE(w.IsRewinding());
    EXPECT_TRUE(PumpUntil([&] { return w.PositionMs() < after - 500; }, 3000)) << "rewind goes back";
    Command(kPlayRewindUp);
    EXPECT_FALSE(w.IsRewinding());
    EXPECT_TRUE(w.IsPlaying());

    // The arrow keys hold the same winds: Right down winds, Right up ends it.
    w.OnKeyDown(LKey::FromVirtualKey(kVKRight));
    EXPECT_TRUE(w.IsForwarding());
    w.OnKeyDown(LKey::FromVirtualKey(kVKRight)); // a repeat changes nothing
    EXPECT_TRUE(w.IsForwarding());
    w.OnKeyUp(LKey::FromVirtualKey(kVKRight));
    EXPECT_FALSE(w.IsForwarding());
    EXPECT_TRUE(w.IsPlaying());
}

TEST(PlayKeys, TheTableSendsTheTransportCommands)
{
    struct Case
    {
        LKey key;
        int command;
    };
    const Case cases[] = {
        {LKey::FromCharacter(u' '), kPlayToggle},
        {LKey::FromVirtualKey(kVKEscape), kPlayClose},
        {LKey::FromVirtualKey(kVKLeft), kPlayRewind},
        {LKey::FromVirtualKey(kVKRight), kPlayForward},
        {LKey::FromVirtualKey(kVKHome), kPlayGoToStart},
        {LKey::FromVirtualKey(kVKEnd), kPlayGoToEnd},
        {LKey::FromCharacter(u'W', LKey::kCommand), kPlayClose},
        {LKey::FromVirtualKey(kVKReturn), kPlayClose},
        {LKey::FromVirtualKey(kVKEnter), kPlayClose},
        {LKey::FromVirtualKey(kVKLeft, LKey::kCommand), kPlayGoToStart},
        {LKey::FromVirtualKey(kVKRight, LKey::kCommand), kPlayGoToEnd},
    };
    for (const Case& c : cases) {
        const LAcceleratorAction action =
            LFindAccelerator(c.key, LPlayAcceleratorTable, kPlayAcceleratorCount, true);
        EXPECT_EQ(action.kind, LAcceleratorAction::kSendCommand) << LKeyName(c.key);
        EXPECT_EQ(action.command, c.command) << LKeyName(c.key);
    }
}

TEST(PlayWaveform, TheTwoSecondsShownStayInsideTheFile)
{
    struct Case
    {
        int64_t frame, length, start;
    };
    const int64_t r = 44100;
    const Case cases[] = {
        {0, 30 * r, 0},                // at the start
        {r / 2, 30 * r, 0},            // near the start: never before the file
        {12 * r, 30 * r, 11 * r},      // one second before the position
        {30 * r - 10, 30 * r, 28 * r}, // near the end: the last two seconds
        {r / 2, r, 0},                 // a file shorter than two seconds
        {0, 0, 0},                     // nothing to show
    };
    for (const Case& c : cases)
        EXPECT_EQ(LPlayDialog::WaveformStartFor(c.frame, r, c.length), c.start)
            << c.frame << " of " << c.length;
}

TEST_F(PlayWindowTest, TheVolumeSettingStaysInTheSlidersRangeAndTheBottomMutes)
{
    QUORIN_REQUIRE_TOOL("sox");
    const std::string path = MakeTone(dir_.Path("v.wav"), 2);
    struct Case
    {
        const char* stored; // null: no setting
        int slider;
        int db;
        const char* storedAfter;
    };
    const Case cases[] = {
        {nullptr, 0, 0, "0"},       {"100", 0, 0, "0"},          {"-20", -20, -20, "-20"},
        {"-60", -60, -127, "-127"}, {"-200", -60, -127, "-127"},
    };
    for (const Case& c : cases) {
        if (c.stored != nullptr)
            LSettingsSetString("Player", "VolumeDB", c.stored);
        else
            LSettingsDelete("Player", "VolumeDB");
        TestPlayWindow& w = Open(path);
        EXPECT_EQ(w.VolumeDb(), c.db) << (c.stored ? c.stored : "none");
        w.DestroyWindow();
        char text[260] = {};
        LSettingsGetString("Player", "VolumeDB", "", text);
        EXPECT_STREQ(text, c.storedAfter);
        window_.reset();
    }
}

TEST_F(PlayWindowTest, TheDefaultOutputIsChosenByItsOldNameToo)
{
    QUORIN_REQUIRE_TOOL("sox");
    fake_.backend.AddOutput(MakeDevice("usb", "USB Audio", 2, "usb"));
    const std::string path = MakeTone(dir_.Path("d.wav"), 2);
    LSettingsSetString("Player", "Device", "[Default Sound Out]");
    TestPlayWindow& w = Open(path);
    EXPECT_EQ(w.GetPullDownSelection(kPlayDeviceList), 0);
    char text[260] = {};
    EXPECT_STREQ(w.GetPullDownItemText(kPlayDeviceList, 0, text), "Default Playback Device");
    ASSERT_EQ(w.GetPullDownItemCount(kPlayDeviceList), 3);
    // Choosing another output keeps playing there and is remembered by name.
    w.SelectPullDownItem(kPlayDeviceList, 2);
    Command(kPlayDeviceCommand);
    EXPECT_TRUE(w.IsPlaying());
    EXPECT_EQ(w.Player().GetDevice().GetSelection().device, 2);
    char stored[260] = {};
    LSettingsGetString("Player", "Device", "", stored);
    EXPECT_STREQ(stored, w.GetPullDownItemText(kPlayDeviceList, 2, text));
}

// The split panel's help button says "Help" in words, whole, beside the
// split button and inside the panel.
TEST_F(PlayWindowTest, TheHelpButtonIsWordedAndSitsInsideTheSplitPanel)
{
    QUORIN_REQUIRE_TOOL("sox");
    TestPlayWindow& w = Open(MakeTone(dir_.Path("help.wav"), 2));
    char text[260] = {};
    EXPECT_STREQ(w.GetControlText(kCommandHelp, text), "Help");
    struct Box
    {
        int x = 0, y = 0, w = 0, h = 0;
    };
    auto rect = [&](int id) {
        Box b;
        EXPECT_TRUE(w.GetControlRect(id, &b.x, &b.y, &b.w, &b.h)) << id;
        return b;
    };
    const Box help = rect(kCommandHelp), split = rect(kPlaySplit), panel = rect(kPlaySplitGroup);
    EXPECT_GE(help.w, w.MeasureControlText(kCommandHelp, "Help") + 8) << "the word fits";
    EXPECT_GE(help.x, split.x + split.w) << "right of the split button";
    EXPECT_GE(help.x, panel.x);
    EXPECT_LE(help.x + help.w, panel.x + panel.w);
    EXPECT_GE(help.y, panel.y);
    EXPECT_LE(help.y + help.h, panel.y + panel.h);
    EXPECT_TRUE(w.IsControlVisible(kCommandHelp));
}

TEST_F(PlayWindowTest, CursorPointsAreSortedKeptOnceAndRefusedAtTheEnds)
{
    QUORIN_REQUIRE_TOOL("sox");
    TestPlayWindow& w = Open(MakeTone(dir_.Path("points.wav"), 10));
    Command(kPlayStop);
    EXPECT_FALSE(w.HasCursorPoints());
    EXPECT_FALSE(w.IsControlEnabled(kPlaySplit));
    EXPECT_FALSE(w.IsControlEnabled(kPlayRemovePoint));

    AddPointAt(7250);
    AddPointAt(2500);
    AddPointAt(5125);
    AddPointAt(2500); // a duplicate
    EXPECT_EQ(w.CursorPointTexts(), (std::vector<std::string>{"0:00:07.250", "0:00:02.500", "0:00:05.125"}));
    EXPECT_TRUE(w.IsControlEnabled(kPlaySplit));
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_EQ(w.SplitFrames(), (std::vector<int64_t>{110250, 226012, 319725}));

    AddPointAt(0);
    AddPointAt(10000);
    ASSERT_EQ(w.boxes.size(), 2u);
    EXPECT_EQ(w.boxes[0],
              "Add Cursor Point: Sorry, you can't add a cursor at the start because splitting here "
              "would only create an empty track.");
    EXPECT_EQ(w.boxes[1], "Add Cursor Point: Sorry, you can't add a cursor at the end because splitting here "
                          "would only create an empty track.");
    EXPECT_EQ(w.CursorPointTexts().size(), 3u);

    // Choosing a point moves the position there.
    w.SelectPullDownItem(kPlayPointList, 1);
    Command(kPlayGoToPoint);
    EXPECT_EQ(w.PositionMs(), 2500);

    // Removing every point brings back the empty text; Split then only asks for points.
    for (int i = 0; i < 3; ++i)
        Command(kPlayRemovePoint);
    EXPECT_FALSE(w.HasCursorPoints());
    char text[260] = {};
    EXPECT_STREQ(w.GetPullDownSelectedText(kPlayPointList, text), PlayWindow::kNoPoint);
    Command(kPlaySplit);
    PumpFor(20);
    EXPECT_TRUE(w.IsWindow());
    EXPECT_TRUE(main_->events.empty());
}

TEST_F(PlayWindowTest, SplitPostsTheSortedFramesAndClosing)
{
    QUORIN_REQUIRE_TOOL("sox");
    const std::string path = MakeTone(dir_.Path("close.wav"), 10);
    struct Case
    {
        const char* name;
        int answer; // 1 split, 2 cancel, 3 no
        bool closed;
        bool split;
    };
    const Case cases[] = {
        {"Split", 1, true, true},
        {"Cancel", 2, false, false},
        {"No", 3, true, false},
    };
    for (const Case& c : cases) {
        main_->events.clear();
        TestPlayWindow& w = Open(path);
        AddPointAt(6000);
        AddPointAt(3000);
        w.answers.push_back(c.answer);
        Command(kCommandCancel); // the close box
        PumpFor(30);
        EXPECT_EQ(w.boxes.size(), 1u) << c.name;
        EXPECT_EQ(w.IsWindow(), !c.closed) << c.name;
        EXPECT_EQ(main_->Count(kMainMsgSplitFile), c.split ? 1 : 0) << c.name;
        if (c.split) {
            EXPECT_EQ(main_->splitPath, path);
            EXPECT_EQ(main_->splitPoints, (std::vector<int64_t>{132300, 264600}));
        }
        window_.reset();
    }

    // Escape closes as the close box does: no points, no question.
    TestPlayWindow& w = Open(path);
    w.OnKeyDown(LKey::FromVirtualKey(kVKEscape));
    PumpFor(20);
    EXPECT_FALSE(w.IsWindow());
    EXPECT_TRUE(w.boxes.empty());
}

TEST_F(PlayWindowTest, AMissingFileIsToldAndTheListReloadsAndAnUnreadableOneOpensNothing)
{
    const std::string missing = dir_.Path("gone.wav");
    TestPlayWindow& w = Open(missing);
    EXPECT_FALSE(w.IsWindow());
    EXPECT_EQ(w.GetOutcome(), PlayWindow::kMissing);
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0], "Quorin Dizer od OD Udivezeve: This music file path: " + missing +
                              " doesn't exist! It must have been removed by another program.");
    EXPECT_TRUE(PumpUntil([&] { return main_->Count(kMainMsgReloadList) == 1; }));

    const std::string junk = dir_.Path("junk.wav");
    std::ofstream(junk) << "not a recording at all";
    TestPlayWindow& u = Open(junk);
    EXPECT_FALSE(u.IsWindow());
    EXPECT_EQ(u.GetOutcome(), PlayWindow::kUnplayable);
    EXPECT_TRUE(u.boxes.empty());
    EXPECT_FALSE(LRunPlayWindow(nullptr, junk.c_str())) << "no window opened: not reported as played";
}

// An MP3 whose stream goes on at another sample rate plays and splits only
// up to there: the window says so as it opens, with the length read, also
// where the first rate comes back after the change; a whole file opens
// without a word.
TEST_F(PlayWindowTest, AnMp3ReadOnlyInPartIsToldAsTheWindowOpens)
{
    QUORIN_REQUIRE_TOOL("sox");
    QUORIN_REQUIRE_TOOL("lame");
    auto mp3 = [&](const std::string& name, int rate, int seconds) {
        const std::string wav = dir_.Path(name + ".wav"), path = dir_.Path(name + ".mp3");
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) +
                             " synth " + std::to_string(seconds) + " sine 440 vol 0.5"),
                  0);
        EXPECT_EQ(RunCommand("lame --quiet -b 128 " + Quote(wav) + " " + Quote(path)), 0);
        return path;
    };
    const std::string first = mp3("first", 44100, 3);
    const std::string second = mp3("second", 48000, 2);
    std::ofstream(dir_.Path("side.mp3"), std::ios::binary)
        << std::ifstream(first, std::ios::binary).rdbuf() << std::ifstream(second, std::ios::binary).rdbuf();
    std::ofstream(dir_.Path("midway.mp3"), std::ios::binary)
        << std::ifstream(first, std::ios::binary).rdbuf() << std::ifstream(second, std::ios::binary).rdbuf()
        << std::ifstream(first, std::ios::binary).rdbuf();

    TestPlayWindow& whole = Open(first);
    EXPECT_TRUE(whole.IsWindow());
    EXPECT_TRUE(whole.boxes.empty()) << whole.boxes[0];
    whole.DestroyWindow();

    for (const char* name : {"side.mp3", "midway.mp3"}) {
        SCOPED_TRACE(name);
        TestPlayWindow& part = Open(dir_.Path(name));
        EXPECT_TRUE(part.IsWindow());
        ASSERT_EQ(part.boxes.size(), 1u);
        EXPECT_NE(part.boxes[0].find("played and split only in part"), std::string::npos) << part.boxes[0];
        EXPECT_NE(part.boxes[0].find("only the 3.0 s before it are read"), std::string::npos)
            << part.boxes[0];
        EXPECT_NE(part.boxes[0].find("48000 Hz"), std::string::npos) << part.boxes[0];
        part.DestroyWindow();
    }
}

// A long MP3 joined by ffmpeg's concat from a song, a half-second jingle at
// 48000 Hz and the song again, one frame count for the whole file: the
// window plays the song up to the jingle and says so as it opens, where the
// count, borne out at the points its file was checked at, kept it quiet; the
// length its walk found is the one the list shows from then on.
TEST_F(PlayWindowTest, AJoinedMp3WithOneCountForAllIsToldAsReadInPart)
{
    QUORIN_REQUIRE_TOOL("sox");
    QUORIN_REQUIRE_TOOL("lame");
    QUORIN_REQUIRE_TOOL("ffmpeg");
    auto mp3 = [&](const std::string& name, int rate, double seconds) {
        const std::string wav = dir_.Path(name + ".wav"), path = dir_.Path(name + ".mp3");
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(wav) +
                             " synth " + std::to_string(seconds) +
                             " sine 100-5000 synth pinknoise mix gain -4"),
                  0);
        EXPECT_EQ(RunCommand("lame --quiet -V 2 " + Quote(wav) + " " + Quote(path)), 0);
        return path;
    };
    const std::string song = mp3("song", 44100, 40), jingle = mp3("jingle", 48000, 0.5);
    std::ofstream(dir_.Path("list.txt"))
        << "file '" << song << "'\nfile '" << jingle << "'\nfile '" << song << "'\n";
    const std::string path = dir_.Path("joined.mp3");
    ASSERT_EQ(RunCommand("ffmpeg -v quiet -y -f concat -safe 0 -i " + Quote(dir_.Path("list.txt")) +
                         " -c copy " + Quote(path)),
              0);

    TestPlayWindow& part = Open(path);
    EXPECT_TRUE(part.IsWindow());
    ASSERT_EQ(part.boxes.size(), 1u);
    EXPECT_NE(part.boxes[0].find("played and split only in part"), std::string::npos) << part.boxes[0];
    EXPECT_NE(part.boxes[0].find("goes on at 48000 Hz after 44100 Hz"), std::string::npos) << part.boxes[0];
    EXPECT_NE(part.boxes[0].find("only the 40.0 s before it are read"), std::string::npos) << part.boxes[0];
    part.DestroyWindow();

    // The walk the window made is the length the list shows from then on.
    const int64_t reads = RecordingDurationReadsForTesting();
    int64_t ms = 0;
    std::string unread;
    ASSERT_TRUE(ReadRecordingDuration(path.c_str(), &ms, nullptr, &unread));
    EXPECT_EQ(RecordingDurationReadsForTesting(), reads) << "read again";
    EXPECT_NEAR(double(ms), 40000.0, 100.0);
    EXPECT_NE(unread.find("goes on at 48000 Hz after 44100 Hz"), std::string::npos) << unread;
}

// A WAV whose writer was killed before it wrote its sizes (data and RIFF
// size 0, the sound after them) opens with the length of its sound and
// plays it, as other players do.
TEST_F(PlayWindowTest, AWavWithoutItsSizesOpensWithItsLengthAndPlaysItsSound)
{
    QUORIN_REQUIRE_TOOL("sox");
    const std::string path = dir_.Path("killed.wav");
    ASSERT_EQ(
        RunCommand("sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 440 vol 0.5 | cat > " + Quote(path)),
        0);
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        char id[4] = {};
        file.seekg(36);
        file.read(id, 4);
        ASSERT_EQ(std::string(id, 4), "data");
        const char zeros[4] = {};
        file.seekp(4);
        file.write(zeros, 4);
        file.seekp(40);
        file.write(zeros, 4);
    }
    TestPlayWindow& w = Open(path);
    EXPECT_TRUE(w.boxes.empty()) << w.boxes[0];
    EXPECT_EQ(w.LengthMs(), 2000);
    char text[260] = {};
    EXPECT_STREQ(w.GetControlText(kPlayTrackLength, text), "Track Length: 0:00:02.00");
    ASSERT_TRUE(w.IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return w.PositionMs() >= 300; }));
    const std::vector<int32_t> played = fake_.backend.PlayedSamples("speakers");
    int64_t peak = 0;
    for (const int32_t s : played)
        peak = std::max<int64_t>(peak, std::abs(int64_t{s}));
    EXPECT_GT(peak, int64_t{1} << 29) << "the sine at half of full scale is heard";
}

namespace {

// Opens window (created from its template) and checks that the user can
// size it: a lower window takes its height from the waveform; its minimum is
// below the size it opened at, never below 40 x minUnitsHigh text units,
// and no wider than 40 units or the row of transport buttons; at the
// narrowest every control lies inside the window without covering another.
void CheckSizing(LTrackPlayDialog& window, const LDialogTemplate& dialogTemplate, double minUnitsHigh,
                 const std::vector<int>& ids)
{
    ASSERT_TRUE(window.CreateFromTemplate(&dialogTemplate));
    window.ShowModeless(nullptr, LPlacementCenterOnScreen);
    PumpFor(20);
    QWidget* top = LQtWidget(window.GetView())->window();
    const double s = window.GetScaleFactor();
    int openW = 0, openH = 0;
    window.GetWindowSize(&openW, &openH);
    int waveAtOpen = 0;
    window.GetControlRect(kPlayWaveform, nullptr, nullptr, nullptr, &waveAtOpen);
    window.ResizeWindow(openW, openH - static_cast<int>(30 * s));
    PumpFor(20);
    int waveLower = 0;
    window.GetControlRect(kPlayWaveform, nullptr, nullptr, nullptr, &waveLower);
    EXPECT_NEAR(waveLower, waveAtOpen - 30 * s, 2 * s) << "the waveform gives and takes the height";

    int firstX = 0, lastX = 0, lastW = 0;
    window.GetControlRect(kPlayPlay, &firstX, nullptr, nullptr, nullptr);
    window.GetControlRect(kPlayGoToEnd, &lastX, nullptr, &lastW, nullptr);
    const QSize minimum = top->minimumSize() * s;
    EXPECT_LT(minimum.width(), openW) << "narrower than it opens";
    EXPECT_LT(minimum.height(), openH) << "lower than it opens";
    EXPECT_GE(minimum.width(), 40 * window.CharWidthPx() - 1);
    EXPECT_GE(minimum.height(), minUnitsHigh * window.CharHeightPx() - 1);
    EXPECT_LE(minimum.width(), std::max(40.0 * window.CharWidthPx(), lastX + lastW - firstX + 32 * s) + 1);

    // Narrowed to its minimum, then lowered as far as it goes there: the
    // rows a narrow window makes keep it as high as they need.
    window.ResizeWindow(minimum.width(), openH);
    PumpFor(20);
    const int lowest = static_cast<int>(top->minimumHeight() * s);
    EXPECT_GE(lowest, minimum.height());
    window.ResizeWindow(minimum.width(), lowest);
    PumpFor(20);
    int w = 0, h = 0;
    window.GetWindowSize(&w, &h);
    EXPECT_EQ(w, minimum.width());
    EXPECT_EQ(h, lowest);
    struct Box
    {
        int id, x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Box> boxes;
    for (int id : ids) {
        Box b{id};
        ASSERT_TRUE(window.GetControlRect(id, &b.x, &b.y, &b.w, &b.h)) << id;
        EXPECT_GE(b.x, 0) << id;
        EXPECT_GE(b.y, 0) << id;
        EXPECT_LE(b.x + b.w, w) << "control " << id << " reaches out of the window";
        EXPECT_LE(b.y + b.h, h) << "control " << id << " reaches out of the window";
        boxes.push_back(b);
    }
    for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b) {
            const Box& p = boxes[a];
            const Box& q = boxes[b];
            EXPECT_FALSE(p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h)
                << "controls " << p.id << " and " << q.id << " overlap at the minimum size";
        }
}

const std::vector<int> kPlayerControls = {
    kPlayWaveform, kPlayPositionSlider, kPlayPlay, kPlayPause, kPlayStop,   kPlayGoToStart, kPlayRewind,
    kPlayForward,  kPlayGoToEnd,        kPlayTime, kPlayMeter, kPlayVolume, kPlayDeviceList};

} // namespace

TEST_F(PlayWindowTest, TheTrackPlayWindowSizesDownToFortyByFifteenTextUnits)
{
    QUORIN_REQUIRE_TOOL("sox");
    class TrackWindow : public LTrackPlayDialog
    {
    public:
        using LTrackPlayDialog::LTrackPlayDialog;
        ~TrackWindow() override
        {
            player_.Stop();
            if (IsWindow())
                DestroyWindow();
        }
    };
    PlayFileItem item(MakeTone(dir_.Path("Track 1.wav"), 3).c_str());
    int result = 1;
    TrackWindow window(&item, &result);
    const LDialogTemplate playTemplate{kTrackPlayDialogWidth, LPlayDialogHeight(true), "Play", true, nullptr};
    CheckSizing(window, playTemplate, 15, kPlayerControls);
}

TEST_F(PlayWindowTest, ThePlayWindowSizesDownAsFarAsItsSplitPanelLets)
{
    QUORIN_REQUIRE_TOOL("sox");
    auto window = std::make_unique<TestPlayWindow>(main_->GetView(), MakeTone(dir_.Path("s.wav"), 3).c_str());
    std::vector<int> ids = kPlayerControls;
    ids.insert(ids.end(),
               {kPlayTrackLength, kPlayPointList, kPlayAddPoint, kPlayRemovePoint, kPlaySplit, kCommandHelp});
    CheckSizing(*window, *PlayWindow::Template(), 15, ids);
    // The split panel holds its controls at every width.
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(window->GetControlRect(kPlaySplitGroup, &px, &py, &pw, &ph));
    for (int id :
         {static_cast<int>(kPlayPointList), static_cast<int>(kPlayAddPoint),
          static_cast<int>(kPlayRemovePoint), static_cast<int>(kPlaySplit), static_cast<int>(kCommandHelp)}) {
        int x = 0, y = 0, w = 0, h = 0;
        window->GetControlRect(id, &x, &y, &w, &h);
        EXPECT_GE(x, px) << id;
        EXPECT_LE(x + w, px + pw) << id;
        EXPECT_GE(y, py) << id;
        EXPECT_LE(y + h, py + ph) << id;
    }
    window.reset();
}

TEST(PlayFlowLayout, ItemsWrapWhenTheRoomIsNarrowAndAStretchingItemTakesTheRest)
{
    const std::vector<LFlowItem> items = {{266, false}, {168, false}, {100, true}, {190, false}};
    struct Case
    {
        double room;
        std::vector<int> rows;
        double stretchWidth;
    } const cases[] = {
        {768, {0, 0, 0, 0}, 100 + 768 - 760}, // one row: the levels take what is left
        {608, {0, 0, 0, 1}, 100 + 608 - 558}, // the list wraps
        {288, {0, 1, 1, 2}, 100 + 288 - 280}, // three rows
        {100, {0, 1, 2, 3}, 100},             // narrower than an item: one a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const std::vector<LFlowPlace> places = LFlowItems(items, c.room, 12);
        ASSERT_EQ(places.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(places[i].row, c.rows[i]) << i;
        EXPECT_DOUBLE_EQ(places[2].width, c.stretchWidth);
        EXPECT_EQ(LFlowRowCount(places), c.rows.back() + 1);
        for (size_t i = 1; i < items.size(); ++i) {
            if (places[i].row == places[i - 1].row) {
                EXPECT_DOUBLE_EQ(places[i].x, places[i - 1].x + places[i - 1].width + 12);
            }
        }
    }
    EXPECT_EQ(LFlowNarrowest(items), 266);
}

// A narrower or wider window gives the waveform as many columns, each
// drawn, also while nothing plays: the view's peaks follow its width.
TEST_F(PlayWindowTest, AResizedWindowDrawsTheWholeWaveform)
{
    QUORIN_REQUIRE_TOOL("sox");
    TestPlayWindow& w = Open(MakeTone(dir_.Path("wide.wav"), 5));
    auto columns = [&] {
        int width = 0;
        w.GetControlRect(kPlayWaveform, nullptr, nullptr, &width, nullptr);
        return width;
    };
    auto drawn = [&] {
        const std::vector<uint8_t> peaks = w.Waveform().Peaks();
        return static_cast<int>(peaks.size()) == columns() &&
               std::count(peaks.begin(), peaks.end(), uint8_t(0)) < static_cast<long>(peaks.size()) / 10;
    };
    ASSERT_TRUE(PumpUntil(drawn)) << "the first width";
    // Stopped, so that no position report wakes the view's loader: only
    // the new size does.
    Command(kPlayStop);
    PumpFor(200);
    int width = 0, height = 0;
    w.GetWindowSize(&width, &height);
    for (int wider : {width - 200, width + 150}) {
        w.ResizeWindow(wider, height);
        EXPECT_TRUE(PumpUntil(drawn))
            << wider << ": " << w.Waveform().Peaks().size() << " peaks for " << columns() << " columns";
    }
}

// The recording session window driven through its commands against the fake
// sound device: the enable states of the six buttons, pause and resume,
// restart, split, stop and discard, closing, and the faults the window mends
// (an unverified recording kept, an unknown output format queued as WAV, a
// paused track finished on close, the recorder stopped before its sink goes),
// and the one-time tip of a disc too small for the session.

#include "DialogAnswerer.h"
#include "PreferencesTestSupport.h"
#include "RecordingSessionTestSupport.h"
#include "support/LogLines.h"

#include "app/program/burn/LBurnCommands.h"
#include "app/program/online/HelpTopicOpener.h"
#include "app/program/recording/RecordingInput.h"
#include "app/program/recording/SessionSpaceTexts.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "burn/disc/LProgramDrives.h"
#include "gui/framework/LHelpTopicOpener.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/windows/LQtTooltipImpl.h"

#include "gui/qt/LQtView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quorin::test;

namespace {

struct Row
{
    bool record, pause, restart, stop, split, discard;
};

class RecordingSession : public SessionTest
{
protected:
    void ExpectRow(const char* state, Row row)
    {
        SCOPED_TRACE(state);
        EXPECT_EQ(session_->IsControlEnabled(kSessionRecord), row.record);
        EXPECT_EQ(session_->IsControlEnabled(kSessionPause), row.pause);
        EXPECT_EQ(session_->IsControlEnabled(kSessionRestart), row.restart);
        EXPECT_EQ(session_->IsControlEnabled(kSessionStop), row.stop);
        EXPECT_EQ(session_->IsControlEnabled(kSessionSplit), row.split);
        EXPECT_EQ(session_->IsControlEnabled(kSessionDiscard), row.discard);
    }

    void Options(bool recordAudioOnly, bool autoSplit)
    {
        LSettingsSetString("Settings", "RecordAudioOnly", recordAudioOnly ? "1" : "0");
        LSettingsSetString("Settings", "AutoSplitTracks", autoSplit ? "1" : "0");
    }

    // Records a verified stretch of tone: options without waiting or
    // auto-split verify with the first report.
    void RecordVerified(double seconds)
    {
        Options(false, false);
        Feed(ToneAtLevel(60, -12));
        Open();
        Command(kSessionRecord);
        ASSERT_TRUE(session_->IsBusy());
        StepSeconds(seconds);
        ASSERT_TRUE(session_->IsVerified());
    }

    int64_t WavFrames(const std::string& path)
    {
        LSoundSourcePtr source;
        LOpenWavSoundSource(source, path.c_str());
        return source->GetStatus() == kSoundStatusOk ? source->GetLength() : -1;
    }
};

// The caption of the bubble tip on show, "" when none shows.
std::string ShownTipTitle()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* tip = qobject_cast<LQtTooltipImpl*>(widget); tip != nullptr && tip->isVisible())
            return tip->Title().toStdString();
    return "";
}

TEST_F(RecordingSession, ButtonsFollowTheStateTable)
{
    // Idle.
    Options(true, false);
    Feed(std::vector<int32_t>(44100 * 2 * 30, 0));
    Open();
    ExpectRow("idle", {true, false, false, false, false, false});
    EXPECT_EQ(Text(kSessionStateText), "Idle - Press Record to begin recording");

    // Waiting for sound: the input stays silent under the floor.
    Command(kSessionRecord);
    Step(8);
    ASSERT_EQ(session_->Recorder().GetState(), kRecorderWaiting);
    ExpectRow("waiting for sound", {false, true, true, true, false, true});
    StepSeconds(2);
    EXPECT_EQ(Text(kSessionStateText), "Waiting for noise floor: -40dB");
    // Pause, offered while waiting, pauses the take that waits.
    Command(kSessionPause);
    EXPECT_TRUE(session_->IsPaused());
    EXPECT_FALSE(session_->IsBusy());
    EXPECT_EQ(Text(kSessionStateText), "Recording Paused");
    ExpectRow("paused while waiting", {true, false, false, true, false, true});
    Command(kSessionStop);
    ExpectRow("stopped", {true, false, false, false, false, false});

    // Recording, not verified yet: auto-split verifies after two seconds of input.
    Options(false, true);
    Feed(ToneAtLevel(60, -12));
    Command(kSessionRecord);
    Step(8);
    ASSERT_EQ(session_->Recorder().GetState(), kRecorderRecording);
    ASSERT_FALSE(session_->IsVerified());
    ExpectRow("recording, not verified", {false, true, true, true, false, true});
    // Discard of the take before its start is verified asks first; the box's
    // default answer keeps it.
    {
        BoxAnswerer boxes;
        Command(kSessionDiscard);
        EXPECT_EQ(boxes.Seen().size(), 1u);
        EXPECT_TRUE(session_->IsBusy());
    }

    StepSeconds(2.5);
    ASSERT_TRUE(session_->IsVerified());
    EXPECT_EQ(Text(kSessionStateText), "Recording");
    ExpectRow("recording, verified", {false, true, true, true, true, true});

    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    ExpectRow("paused", {true, false, false, true, false, true});

    // The option controls follow their check boxes.
    session_->SetCheck(kSessionAutoSplit, false);
    session_->SetCheck(kSessionUseMinTime, true);
    Command(kSessionAutoSplit);
    EXPECT_FALSE(session_->IsControlEnabled(kSessionSplitTime));
    EXPECT_TRUE(session_->IsControlEnabled(kSessionMinTime));
}

TEST_F(RecordingSession, RecordWhilePausedContinuesTheSameFileAndTime)
{
    RecordVerified(3);
    const std::string path = session_->TempPath();
    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    const int64_t pausedFrames = WavFrames(path);
    EXPECT_GT(pausedFrames, 44100 * 2);
    // No report reaches the window while paused: nothing moves.
    fake_.backend.StepCapture(kSessionBlock * 30);
    PumpFor(50);
    EXPECT_TRUE(session_->IsPaused());

    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());
    EXPECT_EQ(session_->TempPath(), path);
    StepSeconds(2);
    // The time shown counts what was recorded before the pause, monitoring or
    // not. (A resumed recorder lets its first half second of input settle.)
    const int64_t fileMs = WavFrames(path) * 1000 / 44100;
    EXPECT_GE(fileMs, pausedFrames * 1000 / 44100 + 1400);
    EXPECT_NEAR(static_cast<double>(session_->CurrentMs()), static_cast<double>(fileMs), 300.0);
}

TEST_F(RecordingSession, DiscardRemovesTheFileAndQueuesNothing)
{
    RecordVerified(2);
    const std::string path = session_->TempPath();
    ASSERT_TRUE(Exists(path));
    BoxAnswerer boxes;
    boxes.Queue("Discard");
    Command(kSessionDiscard);
    EXPECT_FALSE(session_->IsBusy());
    EXPECT_FALSE(Exists(path));
    PumpFor(50);
    EXPECT_EQ(queued_->load(), 0);
    EXPECT_EQ(main_->Count(kSessionMessageDiscarded, 0), 1);
}

TEST_F(RecordingSession, SplitClosesTheTrackAndStartsANewFileWithAutoSplitOff)
{
    RecordVerified(2);
    const std::string first = session_->TempPath();
    const std::string firstName = session_->TrackName();
    Command(kSessionSplit);
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
    EXPECT_TRUE(session_->IsBusy());
    EXPECT_NE(session_->TempPath(), first);
    EXPECT_TRUE(Exists(session_->TempPath()));
    EXPECT_NE(std::string(session_->TrackName()), firstName); // the next track has the next name
    EXPECT_GE(main_->Count(kSessionMessageTrackDone, 1), 1);
}

TEST_F(RecordingSession, StopKeepsAnUnverifiedRecordingLongerThanTheMinimum)
{
    // A quiet tape below the floor, stopped before the fourth level report:
    // the start is not verified, but the recording is not thrown away.
    // Levels are posted every second block through a counter every recorder
    // of the process shares, so where the posts fall depends on the recorders
    // before this one: five blocks give two or three posts whatever that
    // phase, seven gave three or four.
    Options(false, true);
    Feed(ToneAtLevel(60, -70));
    Open();
    Command(kSessionRecord);
    Step(5);
    ASSERT_EQ(session_->Recorder().GetState(), kRecorderRecording);
    ASSERT_FALSE(session_->IsVerified());
    const std::string path = session_->TempPath();
    Command(kSessionStop);
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
    EXPECT_EQ(std::string(session_->TempPath()), "");
}

TEST_F(RecordingSession, TracksShorterThanTheMinimumAreDiscarded)
{
    struct Case
    {
        const char* what;
        bool verified;
    } cases[] = {{"verified", true}, {"not verified", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LSettingsSetString("Settings", "UseMinTime", "1");
        LSettingsSetString("Settings", "MinTime", "5");
        Options(false, !c.verified);
        Feed(ToneAtLevel(60, c.verified ? -12 : -70));
        Open();
        Command(kSessionRecord);
        // Quiet input with auto-split is verified at the fourth level report;
        // two blocks stop short of it.
        StepSeconds(c.verified ? 1.5 : 0.2);
        ASSERT_EQ(session_->IsVerified(), c.verified);
        const std::string path = session_->TempPath();
        Command(kSessionStop);
        PumpFor(50);
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(queued_->load(), 0);
        // Verified or not, the take that goes is told, never dropped unsaid.
        EXPECT_EQ(Text(kSessionStateText), "Recording Discarded");
        EXPECT_EQ(ShownTipTitle(), "Recording Discarded");
        EXPECT_EQ(ShownTip().rfind("The recording was discarded because", 0), 0u) << ShownTip();
        session_->DestroyWindow();
        session_.reset();
    }
}

// Record, then Stop before any sound came: the take goes, as it always did
// (no file is made, nothing is queued), but the page and the log say that
// nothing was recorded and why, instead of the idle text alone, as if a file
// had been made. Waiting for sound, nothing reached the start level (the
// noise floor); starting at once, nothing came from the input at all.
TEST_F(RecordingSession, AStopBeforeAnySoundSaysNothingWasRecorded)
{
    struct Case
    {
        const char* what;
        bool recordAudioOnly;
        int blocks; // of silence before the Stop
        const char* state;
        const char* logged;
    } const cases[] = {
        {"waiting for sound", true, 6, "Nothing Recorded - No Sound Reached the Start Level",
         "no sound reached the start level of -40 dB before the recording was stopped, so no file was made"},
        {"no input yet", false, 0, "Nothing Recorded - No Sound Came from the Input",
         "no sound came from the input before the recording was stopped, so no file was made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        Options(c.recordAudioOnly, false);
        Feed(std::vector<int32_t>(static_cast<size_t>(60 * kSessionBlock) * 2, 0));
        Open();
        Command(kSessionRecord);
        ASSERT_TRUE(session_->IsBusy());
        Step(c.blocks);
        ASSERT_EQ(session_->Recorder().GetState(), kRecorderWaiting);
        const std::string path = session_->TempPath();
        ASSERT_TRUE(Exists(path));
        Command(kSessionStop);
        PumpFor(50);
        EXPECT_FALSE(session_->IsBusy());
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(queued_->load(), 0);
        EXPECT_TRUE(std::filesystem::is_empty(home_.Path("Music/Quorin")));
        EXPECT_EQ(Text(kSessionStateText), c.state);
        EXPECT_TRUE(log.Has(c.logged));
        // The line holds the whole text, and Record starts the next take.
        const double s = session_->GetScaleFactor();
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(session_->GetControlRect(kSessionStateText, &x, &y, &w, &h));
        EXPECT_LE(session_->GetStaticTextWidth(kSessionStateText) / s, w / s);
        EXPECT_TRUE(session_->IsControlEnabled(kSessionRecord));
        session_->DestroyWindow();
        session_.reset();
    }
}

TEST_F(RecordingSession, AnUnknownOutputFormatIsQueuedAsWav)
{
    LSettingsSetString("OutputFormat", "OutputFormatNum", "7");
    RecordVerified(2);
    EXPECT_EQ(Text(kSessionFileInfo), "WAV 44100Hz Stereo");
    Command(kSessionStop);
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
}

TEST_F(RecordingSession, ClosingWhilePausedFinishesAndQueuesTheTrack)
{
    RecordVerified(2);
    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    Command(kCommandCancel);
    EXPECT_FALSE(session_->IsWindow());
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
}

TEST_F(RecordingSession, ClosingWhileRecordingAsksFirst)
{
    RecordVerified(2);
    const std::string path = session_->TempPath();
    // Return and Escape, the keys a user presses without reading, keep the
    // take: only a deliberate Finish loses it.
    for (const char* answer : {"Return", "Escape", "Cancel", "Finish"}) {
        QString seen;
        // Answered once the box is up and has the keyboard, as a user sees
        // it: a loaded machine hands the box the focus a while after it shows.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QWidget* focus = QApplication::focusWidget();
            if (box == nullptr || focus == nullptr || !box->isAncestorOf(focus))
                return;
            poll.stop();
            seen = box->informativeText();
            if (std::string(answer) == "Return" || std::string(answer) == "Escape") {
                QTest::keyClick(focus, std::string(answer) == "Return" ? Qt::Key_Return : Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer)
                    button->click();
        });
        poll.start();
        Command(kCommandCancel);
        EXPECT_TRUE(seen.contains("in the middle of a recording")) << answer;
        if (std::string(answer) != "Finish") {
            EXPECT_TRUE(session_->IsWindow());
            EXPECT_TRUE(session_->IsBusy());
            // The input goes on delivering, as a real one does while a box
            // is up: three seconds without a block is an input that went,
            // which a loaded machine's questions could reach otherwise.
            Step(1);
        }
    }
    EXPECT_FALSE(session_->IsWindow());
    EXPECT_FALSE(Exists(path)); // the user agreed to lose it
    EXPECT_EQ(queued_->load(), 0);
}

TEST_F(RecordingSession, RestartWhileWaitingStopsTheRecorderBeforeItsFileGoes)
{
    // Silence, then music after the restart: the capture runs on through
    // the restart, so the music comes on the same input.
    Options(true, false);
    std::vector<int32_t> input(static_cast<size_t>(6 * kSessionBlock) * 2, 0);
    const auto tone = ToneAtLevel(60, -12);
    input.insert(input.end(), tone.begin(), tone.end());
    Feed(input);
    Open();
    Command(kSessionRecord);
    Step(6);
    ASSERT_EQ(session_->Recorder().GetState(), kRecorderWaiting);
    const std::string old = session_->TempPath();
    Command(kSessionRestart);
    EXPECT_FALSE(Exists(old));
    ASSERT_TRUE(session_->IsBusy());
    const std::string fresh = session_->TempPath();
    EXPECT_NE(fresh, old);
    StepSeconds(2);
    EXPECT_FALSE(Exists(old)); // nothing writes into the old file again
    EXPECT_GT(WavFrames(fresh), 44100);
}

TEST_F(RecordingSession, KeysReachTheirCommands)
{
    Options(false, false);
    Feed(ToneAtLevel(60, -12));
    Open();
    EXPECT_TRUE(session_->OnKeyDown(LKey::FromVirtualKey(kVKF5)));
    EXPECT_TRUE(session_->IsBusy());
    StepSeconds(1);
    EXPECT_TRUE(session_->OnKeyDown(LKey::FromCharacter(u' ')));
    EXPECT_TRUE(session_->IsPaused());
    BoxAnswerer boxes;
    boxes.Queue("Discard");
    EXPECT_TRUE(session_->OnKeyDown(LKey::FromCharacter(u'D', LKey::kCommand)));
    EXPECT_FALSE(session_->IsPaused());
    EXPECT_FALSE(session_->OnKeyDown(LKey::FromCharacter(u'Q')));
}

// Space pauses though the focus is on a check box: the session's keys come
// before the focused control's, and the option is neither ticked nor stored.
TEST_F(RecordingSession, SpaceOnACheckBoxPausesAndTicksNothing)
{
    Options(false, false);
    Feed(ToneAtLevel(60, -12));
    Open();
    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());
    StepSeconds(1);
    QWidget* top = LQtWidget(session_->GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    ASSERT_TRUE(session_->SetFocus(kSessionRecordAudioOnly));
    const bool ticked = session_->GetCheck(kSessionRecordAudioOnly);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(session_->IsPaused());
    EXPECT_EQ(session_->GetCheck(kSessionRecordAudioOnly), ticked);
    EXPECT_EQ(LSettingsGetInt("Settings", "RecordAudioOnly", ticked ? 1 : 0), ticked ? 1 : 0);
}

// Space pauses a take and resumes it whatever has the focus. The button that
// had the focus and goes off (Split or Pause at the pause, Record at the
// start) hands it to Record or Pause, never on to Discard, Stop or a check
// box, so that the next Space neither throws the take away, nor ends it, nor
// ticks an option.
TEST_F(RecordingSession, SpacePausesAndResumesWhateverHadTheFocus)
{
    struct Case
    {
        const char* what;
        int focus;        // the control focused before the first Space
        bool recordFirst; // the take is running before the first Space
        int spaces;       // Spaces pressed in turn
    } const cases[] = {
        {"Split focused, Space twice", kSessionSplit, true, 2},
        {"Pause focused, Space twice", kSessionPause, true, 2},
        {"Restart focused, Space twice", kSessionRestart, true, 2},
        {"Record pressed by Space, then Space twice", kSessionRecord, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LSettingsSetString("Settings", "RecordAudioOnly", "0");
        Options(false, false);
        Feed(ToneAtLevel(60, -12));
        Open();
        if (c.recordFirst) {
            Command(kSessionRecord);
            StepSeconds(2);
            ASSERT_TRUE(session_->IsVerified());
        }
        QWidget* top = LQtWidget(session_->GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        ASSERT_TRUE(session_->SetFocus(c.focus));
        const bool optionBefore = session_->GetCheck(kSessionRecordAudioOnly);
        std::string path = session_->TempPath();
        for (int i = 1; i <= c.spaces; ++i) {
            SCOPED_TRACE(::testing::Message() << "Space " << i);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            PumpFor(5);
            if (path.empty())
                path = session_->TempPath();
            // Started, paused, resumed, paused...: a take is running or paused.
            const int sinceStart = c.recordFirst ? i : i - 1;
            ASSERT_TRUE(session_->IsBusy() || session_->IsPaused());
            EXPECT_EQ(session_->IsPaused(), sinceStart % 2 == 1);
            EXPECT_EQ(std::string(session_->TempPath()), path) << "the take was not the same";
            EXPECT_TRUE(Exists(path));
            for (int id : {int(kSessionStop), int(kSessionDiscard), int(kSessionRecordAudioOnly),
                           int(kSessionPlayback), int(kSessionAutoSplit), int(kSessionUseMinTime)})
                EXPECT_FALSE(session_->HasFocus(id)) << "the focus went to control " << id;
            StepSeconds(0.5);
        }
        EXPECT_EQ(main_->Count(kSessionMessageDiscarded, 0), 0);
        EXPECT_EQ(session_->GetCheck(kSessionRecordAudioOnly), optionBefore);
        EXPECT_EQ(LSettingsGetInt("Settings", "RecordAudioOnly", 0), optionBefore ? 1 : 0);
        Command(kSessionStop);
        EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; })) << "the take was not kept";
        queued_->store(0);
        session_->DestroyWindow();
        session_.reset();
    }
}

// Answers the next question box by its keys, as a user without a mouse
// does: Tab until the answer has the focus, then Return.
static void AnswerBoxByKeys(const QString& answer)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QWidget* focus = QApplication::focusWidget();
        if (box == nullptr || focus == nullptr || !box->isAncestorOf(focus))
            return;
        for (int tabs = 0; tabs < 8; ++tabs) {
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if (button != nullptr && button->text() == answer) {
                poll->stop();
                poll->deleteLater();
                QTest::keyClick(button, Qt::Key_Return);
                return;
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    });
    poll->start();
}

// The session opens with its keys on Record, and after a take is thrown
// away by the keys (Ctrl+D or Ctrl+R, the box answered by Tab and Return)
// they are on Record or Pause, where Discard pressed as a button leaves
// them: the next Return works the take and never ticks "Start recording
// only when audio starts", which would make every later take wait for sound.
TEST_F(RecordingSession, TheKeysFollowTheTakeAndReturnTicksNoOption)
{
    struct Case
    {
        const char* what;
        Qt::Key key;    // 0: Return straight after the window opens
        QString answer; // the box's answer
        int keysOn;     // where the keys are before the last Return
    } const cases[] = {
        {"Return as the session opens", Qt::Key(0), "", kSessionRecord},
        {"Ctrl+D, Discard by the keys", Qt::Key_D, "Discard", kSessionRecord},
        {"Ctrl+R, Restart by the keys", Qt::Key_R, "Restart", kSessionPause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options(false, false);
        Feed(ToneAtLevel(60, -12));
        Open();
        QWidget* top = LQtWidget(session_->GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        EXPECT_TRUE(session_->HasFocus(kSessionRecord))
            << "the keys opened on control " << LQtControlId(QApplication::focusWidget());
        if (c.key != 0) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            ASSERT_TRUE(session_->IsBusy());
            StepSeconds(2);
            ASSERT_TRUE(session_->IsVerified());
            const std::string take = session_->TempPath();
            AnswerBoxByKeys(c.answer);
            QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
            PumpFor(5);
            ASSERT_FALSE(Exists(take)) << "the box's answer did not throw the take away";
            ASSERT_TRUE(
                PumpUntil([&] { return top->isActiveWindow() && QApplication::focusWidget() != nullptr; }));
        }
        EXPECT_TRUE(session_->HasFocus(c.keysOn))
            << "the keys are on control " << LQtControlId(QApplication::focusWidget());
        const bool busy = session_->IsBusy();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        PumpFor(5);
        EXPECT_NE(session_->IsBusy(), busy) << "Return did not work the take";
        EXPECT_FALSE(session_->GetCheck(kSessionRecordAudioOnly));
        session_->Recorder().Stop();
        session_->DestroyWindow();
        EXPECT_EQ(LSettingsGetInt("Settings", "RecordAudioOnly", 0), 0);
        session_.reset();
    }
}

// Discard and Restart by their keys ask before a take that holds sound goes:
// kept on the box's default answer (Return, Space) and on Cancel (Escape),
// thrown away only on a deliberate Discard or Restart. Ctrl+R is Record in
// the main window, so a second press of it reaches a running take. So does
// a take whose start is not verified yet: with auto-split or "Start
// recording only when audio starts" ticked, the start is verified some two
// seconds after the sound came, and a take of 1.6 s of music went unasked.
TEST_F(RecordingSession, DiscardOrRestartOfATakeWithSoundAsksFirst)
{
    enum class Take {
        kVerified,    // neither option: verified at the first report, 2 s recorded
        kAutoSplit,   // auto-split ticked, 1.6 s of music: still settling
        kStartOnSound // started by the sound, 1.6 s of music: still settling
    };
    struct Case
    {
        const char* what;
        Take take;
        char16_t key; // with Ctrl: D discards, R restarts
        bool pause;
        const char* answer; // null: the box's default answer (Return, Space)
        bool lost;
    } const cases[] = {
        {"recording, Discard, default answer", Take::kVerified, u'D', false, nullptr, false},
        {"paused, Discard, default answer", Take::kVerified, u'D', true, nullptr, false},
        {"paused, Discard, Cancel", Take::kVerified, u'D', true, "Cancel", false},
        {"recording, Discard, Discard", Take::kVerified, u'D', false, "Discard", true},
        {"paused, Discard, Discard", Take::kVerified, u'D', true, "Discard", true},
        {"recording, Restart, default answer", Take::kVerified, u'R', false, nullptr, false},
        {"recording, Restart, Cancel", Take::kVerified, u'R', false, "Cancel", false},
        {"recording, Restart, Restart", Take::kVerified, u'R', false, "Restart", true},
        {"auto-split settling, Restart, default answer", Take::kAutoSplit, u'R', false, nullptr, false},
        {"auto-split settling, Restart, Cancel", Take::kAutoSplit, u'R', false, "Cancel", false},
        {"auto-split settling, Restart, Restart", Take::kAutoSplit, u'R', false, "Restart", true},
        {"auto-split settling, Discard, default answer", Take::kAutoSplit, u'D', false, nullptr, false},
        {"auto-split settling, Discard, Discard", Take::kAutoSplit, u'D', false, "Discard", true},
        {"start on sound settling, Restart, default answer", Take::kStartOnSound, u'R', false, nullptr,
         false},
        {"start on sound settling, Restart, Restart", Take::kStartOnSound, u'R', false, "Restart", true},
        {"start on sound settling, Discard, default answer", Take::kStartOnSound, u'D', false, nullptr,
         false},
        {"start on sound settling, Discard, Discard", Take::kStartOnSound, u'D', false, "Discard", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool restart = c.key == u'R';
        if (c.take == Take::kVerified) {
            RecordVerified(2);
        } else {
            Options(c.take == Take::kStartOnSound, c.take == Take::kAutoSplit);
            Feed(ToneAtLevel(60, -12));
            Open();
            Command(kSessionRecord);
            StepSeconds(1.6);
            ASSERT_EQ(session_->Recorder().GetState(), kRecorderRecording);
            // The reports of what was recorded come after the input is taken.
            ASSERT_TRUE(PumpUntil([&] { return session_->CurrentMs() > 1000; }, 30000))
                << "the take holds no sound yet";
            ASSERT_FALSE(session_->IsVerified()) << "the start was verified before the key";
        }
        const std::string path = session_->TempPath();
        if (c.pause)
            Command(kSessionPause);
        BoxAnswerer boxes;
        if (c.answer != nullptr)
            boxes.Queue(c.answer);
        EXPECT_TRUE(session_->OnKeyDown(LKey::FromCharacter(c.key, LKey::kCommand)));
        PumpFor(10);
        ASSERT_EQ(boxes.Seen().size(), 1u) << "the take went without a question";
        EXPECT_NE(boxes.Last().find(restart ? "Restart the recording" : "Discard the recording"),
                  std::string::npos)
            << boxes.Last();
        EXPECT_NE(boxes.Last().find(" recorded so far will be deleted"), std::string::npos) << boxes.Last();
        EXPECT_EQ(Exists(path), !c.lost);
        EXPECT_EQ(main_->Count(kSessionMessageDiscarded, 0), c.lost && !restart ? 1 : 0);
        if (restart) {
            // Kept, the take runs on in its file; restarted, a new take runs.
            EXPECT_TRUE(session_->IsBusy());
            EXPECT_EQ(session_->TempPath() == path, !c.lost);
            if (c.lost) {
                StepSeconds(1);
                EXPECT_FALSE(Exists(path)) << "the old take came back";
            }
        } else {
            EXPECT_EQ(session_->IsBusy() || session_->IsPaused(), !c.lost);
            if (!c.lost) {
                EXPECT_EQ(session_->IsPaused(), c.pause);
            }
        }
        session_->Recorder().Stop();
        session_->DestroyWindow();
        session_.reset();
        main_.reset();
    }
}

// A take verified before its pause goes on verified when it is resumed with
// "Start recording only when audio starts" on: the page says "Recording" and
// Split is offered as soon as the recorder records the sound, not seconds
// later.
TEST_F(RecordingSession, AResumedTakeGoesOnVerified)
{
    Options(true, false);
    Feed(ToneAtLevel(60, -12));
    Open();
    Command(kSessionRecord);
    StepSeconds(3);
    ASSERT_TRUE(session_->IsVerified());
    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());
    Step(2);
    ASSERT_EQ(session_->Recorder().GetState(), kRecorderRecording);
    EXPECT_EQ(Text(kSessionStateText), "Recording");
    EXPECT_TRUE(session_->IsControlEnabled(kSessionSplit));
    EXPECT_TRUE(session_->IsVerified());
    Command(kSessionStop);
}

// The chosen input goes away during a pause: the paused take is kept and the
// box names the input that went, not the sound server. The next Record does
// not take another input without a word: it asks, and records nothing on the
// box's default answer; it records from the default input only when told to.
TEST_F(RecordingSession, AnInputThatWentIsNamedAndNotReplacedSilently)
{
    fake_.backend.AddInput(MakeDevice("usb", "Turntable", 2, "usb"));
    fake_.backend.SetInputFeed("usb", ToDevice(ToneAtLevel(60, -12)));
    Feed(ToneAtLevel(60, -12));
    Options(false, false);
    int32_t index = -1;
    std::string name;
    for (int32_t i = 0; i < LSoundInputGetDeviceCount(); ++i)
        if (LSoundInputGetDeviceName(i).find("Turntable") != std::string::npos)
            name = LSoundInputGetDeviceName(index = i);
    ASSERT_GE(index, 0);
    LSettingsSetString("Settings", "SoundInDevice", name.c_str());
    Open();
    Command(kSessionRecord);
    StepSeconds(3);
    ASSERT_TRUE(session_->IsVerified());
    Command(kSessionPause);
    const std::string take = session_->TempPath();
    BoxAnswerer boxes;
    fake_.backend.Unplug("usb");
    fake_.backend.StepCapture(kSessionBlock);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000)) << "the lost input was not told";
    EXPECT_NE(boxes.Last().find("\"" + name + "\" went away"), std::string::npos) << boxes.Last();
    EXPECT_EQ(boxes.Last().find("sound server"), std::string::npos) << boxes.Last();
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; })) << "the paused take was not kept";
    ASSERT_FALSE(session_->IsBusy());
    ASSERT_FALSE(session_->IsPaused());

    // Record: asked, and nothing recorded on the default answer.
    Command(kSessionRecord);
    ASSERT_EQ(boxes.Seen().size(), 2u) << "Record took another input without a word";
    EXPECT_NE(boxes.Last().find("\"" + name + "\" chosen for recording is not present"), std::string::npos)
        << boxes.Last();
    EXPECT_FALSE(session_->IsBusy());
    EXPECT_EQ(fake_.backend.OpenCaptureCount(), 0);

    // Told to, it records from the default input.
    boxes.Queue("Record from the Default Input");
    Command(kSessionRecord);
    ASSERT_EQ(boxes.Seen().size(), 3u);
    EXPECT_TRUE(session_->IsBusy());
    StepSeconds(1);
    Command(kSessionStop);
}

// Idle, with nothing recording for Space to pause, the session's check boxes
// are worked from the keyboard: Space, Return and keypad Enter tick and
// untick them, and the choice is stored as a click stores it.
TEST_F(RecordingSession, IdleItsCheckBoxesTakeSpaceReturnAndEnter)
{
    LSettingsSetString("Settings", "PlaybackAudioWhileRecording", "0");
    Options(false, false);
    Open();
    ASSERT_FALSE(session_->IsBusy());
    QWidget* top = LQtWidget(session_->GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    struct Box
    {
        int id;
        const char* setting;
    } const boxes[] = {{kSessionAutoSplit, "AutoSplitTracks"},
                       {kSessionPlayback, "PlaybackAudioWhileRecording"}};
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } const keys[] = {{Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const Box& box : boxes)
        for (const Key& key : keys) {
            SCOPED_TRACE(::testing::Message() << box.setting << " key " << key.key);
            ASSERT_TRUE(session_->SetFocus(box.id));
            const bool before = session_->GetCheck(box.id);
            QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
            PumpFor(10);
            EXPECT_NE(session_->GetCheck(box.id), before) << "the key did nothing";
            EXPECT_EQ(LSettingsGetInt("Settings", box.setting, -1), before ? 0 : 1);
            EXPECT_TRUE(session_->IsWindow()) << "the key closed the session";
        }
    EXPECT_FALSE(session_->IsBusy());
    EXPECT_FALSE(session_->IsPaused());
}

TEST_F(RecordingSession, AutoSplitClosesATrackAtTheSilence)
{
    Options(true, true);
    // Three seconds of music, then silence.
    Feed(ToneAtLevel(3, -12));
    Open();
    Command(kSessionRecord);
    // Every later stream of the fake device hears silence only.
    Feed(std::vector<int32_t>(44100 * 2, 0));
    StepSeconds(3);
    // Waits on what the window reports, not on how long a loaded machine takes.
    ASSERT_TRUE(PumpUntil([&] { return session_->IsVerified(); }, 60000));
    const std::string first = session_->TempPath();
    StepSeconds(4);
    ASSERT_TRUE(PumpUntil([&] { return queued_->load() == 1; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return std::string(session_->TempPath()) != first; }, 60000));
    EXPECT_NE(std::string(session_->TempPath()), first);
    EXPECT_EQ(session_->Recorder().GetState(), kRecorderWaiting); // the next track waits for sound

    // The worker turns the track into "Untitled 01.wav": the music, the
    // lead-in and the two seconds of silence that ended it.
    const std::string out = home_.Path("Music/Quorin/Untitled 01.wav");
    ASSERT_TRUE(PumpUntil([&] { return WavFrames(out) > 0; }, 60000));
    EXPECT_NEAR(WavFrames(out) / 44100.0, 5.0, 0.5);
}

TEST_F(RecordingSession, NoEndOfTrackWhilePaused)
{
    Options(false, true);
    Feed(ToneAtLevel(2.6, -12));
    Open();
    Command(kSessionRecord);
    StepSeconds(3);
    ASSERT_TRUE(session_->IsVerified());
    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    fake_.backend.StepCapture(kSessionBlock * 60);
    PumpFor(100);
    EXPECT_TRUE(session_->IsPaused());
    EXPECT_EQ(queued_->load(), 0);
}

TEST_F(RecordingSession, ARecorderWhoseInputIsLostLeavesAQueuedTrackAndSaysSo)
{
    // The sound server stalls (the input stops delivering: the recorder
    // gives up after a few seconds without a block) or dies (the input is
    // gone): what was recorded becomes a track, and the user is told, not
    // left before an idle window.
    struct Case
    {
        const char* name;
        bool unplug;
    };
    for (const Case& c : {Case{"server stalled", false}, Case{"server died", true}}) {
        SCOPED_TRACE(c.name);
        BoxAnswerer boxes;
        queued_->store(0);
        RecordVerified(2);
        if (c.unplug)
            fake_.backend.Unplug("line");
        ASSERT_TRUE(PumpUntil([&] { return !session_->IsBusy(); }, 10000));
        EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
        EXPECT_NE(boxes.Last().find("The recording has stopped"), std::string::npos) << boxes.Last();
        EXPECT_NE(boxes.Last().find("kept and queued for conversion"), std::string::npos) << boxes.Last();
        EXPECT_FALSE(session_->IsPaused());
        EXPECT_EQ(Text(kSessionStateText), "Recording Stopped - No Sound Input");
        EXPECT_LT(session_->Meter().Level(0), LLevelMeter::kMinDb) << "the meter still shows the last level";
        session_->DestroyWindow();
        session_.reset();
        if (c.unplug) {
            fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
            fake_.backend.SetDefaultInput("line");
        }
    }
}

TEST_F(RecordingSession, OptionsAreStoredAsTheUserSetsThem)
{
    Options(false, false);
    Open();
    session_->SetCheck(kSessionAutoSplit, true);
    session_->SetCheck(kSessionUseMinTime, true);
    session_->SetUpDownValue(kSessionSplitTime, 7);
    session_->SetUpDownValue(kSessionMinTime, 12);
    Command(kSessionUpDownChanged);
    EXPECT_EQ(LSettingsGetInt("Settings", "AutoSplitTime", 0), 7);
    EXPECT_EQ(LSettingsGetInt("Settings", "MinTime", 0), 12);
    char text[260] = {};
    LSettingsGetString("Settings", "AutoSplitTracks", "", text);
    EXPECT_STREQ(text, "1");
    // "MinTime" is whole seconds, never below two.
    session_->SetUpDownValue(kSessionMinTime, 1);
    Command(kSessionUpDownChanged);
    EXPECT_EQ(LSettingsGetInt("Settings", "MinTime", 0), 2);
}

// What is left on the disc comes from the capacity text the main window
// keeps in "CD"/"Capacity" from the program's drives (QUORIN_DRIVES among
// them), not from a drive scan of the session's own: with the fake drive
// the session once said "No Disc in Drive" while the status bar showed the
// disc's capacity.
TEST_F(RecordingSession, DiscSpaceIsTheMainWindowsCapacityText)
{
    const struct
    {
        const char* format;
        const char* capacity;
        const char* text;
    } cases[] = {
        {"4", "1:19:57.96", "1:19:57.96"},
        {"4", "No Disc in Drive", "No Disc in Drive"},
        {"4", "Disc Already Used", "0:00:00.00 (Disc Already Used)"},
        {"4", "Disc Is Not a CD", "Disc Is Not a CD"},
        {"4", "No Drive", "No Drive"},
        {"2", "702.83 MB", "702.830 MB"},
        {"3", " 0.50 MB", "0.500 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.capacity);
        LSettingsSetString("OutputFormat", "OutputFormatNum", c.format);
        LSettingsSetString("CD", "Capacity", c.capacity);
        Open();
        EXPECT_EQ(Text(kSessionDiscSpace), c.text);
        session_->DestroyWindow();
        session_.reset();
    }

    // The text as the main window's capacity reader leaves it for a fake
    // drive holding a blank CD-R.
    setenv("QUORIN_DRIVES", "fake:media=cdr", 1);
    LReloadProgramDrives();
    LInstallProgramDriveScan();
    LSettingsSetString("OutputFormat", "OutputFormatNum", "4");
    char capacity[260] = {};
    LBurnDiscCapacityText(capacity, true);
    unsetenv("QUORIN_DRIVES");
    LReloadProgramDrives();
    EXPECT_STREQ(capacity, "1:19:57.96");
    Open();
    EXPECT_EQ(Text(kSessionDiscSpace), "1:19:57.96");
}

TEST_F(RecordingSession, DiscSpaceFollowsTheOutputAction)
{
    struct Case
    {
        const char* format;
        SessionDiscState disc;
        const char* text;
    } cases[] = {
        {"0", SessionDiscState{true, 75 * 600}, "N/A"},
        {"4", SessionDiscState{}, "No Disc in Drive"},
        {"4", SessionDiscState{true, 75 * 600}, "0:10:00.00"},
        {"2", SessionDiscState{true, 512 * 100}, "100.000 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        LSettingsSetString("OutputFormat", "OutputFormatNum", c.format);
        SetSessionDiscQuery([disc = c.disc] { return disc; });
        Open();
        EXPECT_EQ(Text(kSessionDiscSpace), c.text);
        session_->DestroyWindow();
        session_.reset();
    }
    SetSessionDiscQuery({});
}

// The first session on a disc too small for it says once that recording on
// is safe; a session whose disc has room, or after the tip was seen, says
// nothing.
TEST_F(RecordingSession, ASessionPastTheDiscsCapacityTellsOnceThatRecordingOnIsSafe)
{
    LSettingsSetString("OutputFormat", "OutputFormatNum", "4");
    SetSessionDiscQuery([] { return SessionDiscState{true, 75 * 600}; }); // ten minutes of audio
    struct Case
    {
        const char* started;
        const char* recorded;
        bool exceeded;
        bool tip;
        const char* startedAfter;
    } cases[] = {
        {"1", "0:10:30.00", true, true, "0"},   // past the disc's ten minutes
        {"0", "0:10:30.00", true, false, "0"},  // seen before
        {"1", "0:09:00.00", false, false, "1"}, // the disc has room
        {"", "0:10:30.00", true, false, ""},    // never turned on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.started) + " " + c.recorded);
        LSettingsSetString("RecordingPage", "RecordingSessionStarted", c.started);
        LSettingsSetString("RecordingPage", "TotalTime", c.recorded);
        Open();
        EXPECT_EQ(Text(kSessionDiscSpace).find("(Disc Capacity Exceeded)") != std::string::npos, c.exceeded);
        // The tip comes once the window shows, with the other one-time tips.
        PumpFor(1300);
        const std::string tip = ShownTip();
        if (c.tip) {
            EXPECT_EQ(ShownTipTitle(), "Disc Capacity Exceeded");
            EXPECT_EQ(tip.rfind("It is safe to continue your recording session, but "
                                "you will not be able to burn your files to disc immediately after your "
                                "recordings are completed.\n\nTo correct this issue",
                                0),
                      0u)
                << tip;
            EXPECT_NE(tip.find("Then click the \"Burn Audio\" button to burn to disc."), std::string::npos)
                << tip;
        } else {
            EXPECT_EQ(tip, "");
        }
        char started[16] = {};
        LSettingsGetString("RecordingPage", "RecordingSessionStarted", "", started);
        EXPECT_STREQ(started, c.startedAfter);
        session_->DestroyWindow();
        session_.reset();
    }
    SetSessionDiscQuery({});
}

} // namespace

// The help key opens the session's help, as the key reaches the window from
// an X keyboard (Ctrl with the `?` key, Shift held) and as other tools name
// it; the window's own keys still come first.
TEST_F(RecordingSession, TheHelpKeyOpensTheSessionsHelp)
{
    Feed(std::vector<int32_t>(44100 * 2 * 30, 0));
    Open();
    QWidget* top = LQtWidget(session_->GetView())->window();
    struct Case
    {
        int key;
        const char* text;
    } const cases[] = {{Qt::Key_Question, "?"}, {Qt::Key_Slash, "/"}};
    for (const Case& c : cases) {
        LOpenHelpTopic("");
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier | Qt::ShiftModifier, QString(c.text));
        QApplication::sendEvent(top, &press);
        EXPECT_TRUE(press.isAccepted()) << c.text;
        EXPECT_STREQ(LLastHelpTopic(), "recordingsession") << c.text;
    }
    LOpenHelpTopic("");
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(top, &f5);
    PumpFor(5);
    EXPECT_TRUE(session_->IsBusy());
    EXPECT_STREQ(LLastHelpTopic(), "");
    Command(kSessionStop);
}

// "AutoSplitTime=178956970" in the preferences file: Record sizes the
// detector's history for the silence the session offers at most, as the
// detector is then given, instead of asking for 8.6 GB.
TEST_F(RecordingSession, AnOutOfRangeSilenceInThePreferencesFileIsReadWithinTheSessionsRange)
{
    LSettingsSetString("Settings", "AutoSplitTime", "178956970");
    LSettingsSetString("Settings", "AutoSplitTracks", "1");
    Feed(std::vector<int32_t>(44100 * 2 * 30, 0));
    Open();
    Command(kSessionRecord);
    PumpFor(5);
    EXPECT_TRUE(session_->IsBusy());
    EXPECT_EQ(session_->Detector().HistoryCapacity(), 12 * 10);
    Command(kSessionStop);
}

// The help key with xdg-open but no browser ("no method available"): the
// user is told why, once.
TEST_F(RecordingSession, HelpThatCannotBeOpenedSaysWhyOnce)
{
    const std::string bin = home_.Path("bin");
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    LInstallHelpTopicOpener();
    Feed(std::vector<int32_t>(44100 * 2 * 30, 0));
    Open();
    QWidget* top = LQtWidget(session_->GetView())->window();
    DialogAnswerer answerer;
    answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
    answerer.Start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, QString("/"));
    QApplication::sendEvent(top, &press);
    // The box comes once the browser was looked for and not found.
    EXPECT_TRUE(PumpUntil([&] { return answerer.Done(); }, 30000));
    LSetHelpTopicOpener(nullptr);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_NE(answerer.texts[0].find("The web page could not be opened"), std::string::npos)
        << answerer.texts[0];
    EXPECT_NE(answerer.texts[0].find("no web browser"), std::string::npos) << answerer.texts[0];
}

// The template's layout: the window 864 points wide, the two groups 828,
// the controls at the template's widths; every text fits its control, and
// each row's value stops short of the picture.
TEST_F(RecordingSession, TheWindowHasTheTemplatesLayoutAndEveryTextFits)
{
    Open();
    const double s = session_->GetScaleFactor();
    auto points = [&](int id) {
        int x = 0, y = 0, w = 0, h = 0;
        EXPECT_TRUE(session_->GetControlRect(id, &x, &y, &w, &h)) << id;
        return std::array<double, 4>{x / s, y / s, w / s, h / s};
    };
    int clientW = 0, clientH = 0;
    session_->GetWindowSize(&clientW, &clientH);
    EXPECT_NEAR(clientW / s, RecordingSessionDialog::kTemplateWidth, 1);
    struct Case
    {
        int id;
        double x, y, w, h; // negative: not pinned
    } const cases[] = {
        {kSessionOptionsGroup, 18, 14, 828, 152}, {kSessionRecordAudioOnly, 30, 40, 480, 21},
        {kSessionPlayback, 516, 40, 316, 21},     {kSessionAutoSplit, 30, 66, 480, 21},
        {kSessionNoiseMeasure, 516, 66, 240, 21}, {kSessionSplitLabel, 30, 98, 640, 21},
        {kSessionSplitTime, -1, 98, 56, -1},      {kSessionSplitSeconds, -1, 98, 64, 21},
        {kSessionUseMinTime, 30, -1, 640, 21},    {kSessionMinTime, -1, -1, 56, -1},
        {kSessionMinSeconds, -1, -1, 64, 21},     {kSessionRecordingGroup, 18, 176, 828, 292},
        {kSessionVolumeLabel, 30, -1, 240, 21},
    };
    for (const Case& c : cases) {
        const auto r = points(c.id);
        const double want[4] = {c.x, c.y, c.w, c.h};
        for (int i = 0; i < 4; ++i) {
            if (want[i] >= 0) {
                EXPECT_NEAR(r[i], want[i], 1) << "control " << c.id << " value " << i;
            }
        }
    }
    // "seconds" and the number fields sit beside their captions, in order.
    for (int first : {kSessionSplitLabel, kSessionUseMinTime}) {
        const int number = first == kSessionSplitLabel ? kSessionSplitTime : kSessionMinTime;
        const int unit = first == kSessionSplitLabel ? kSessionSplitSeconds : kSessionMinSeconds;
        EXPECT_GE(points(number)[0], points(first)[0] + points(first)[2]);
        EXPECT_GE(points(unit)[0], points(number)[0] + points(number)[2]);
        EXPECT_NEAR(points(number)[1], points(first)[1], 2);
    }
    // The seven captions, 26 points apart and 802 wide; the values on their
    // rows, right of the longest caption and left of the picture.
    const auto image = points(kSessionImage);
    const auto recording = points(kSessionRecordingGroup);
    int widest = 0;
    for (int i = 0; i < 7; ++i) {
        const auto caption = points(kSessionLabelFirst + i);
        EXPECT_NEAR(caption[2], 802, 1);
        EXPECT_NEAR(caption[3], 21, 1);
        EXPECT_NEAR(caption[1], points(kSessionLabelFirst)[1] + 26 * i, 1);
        EXPECT_LE(caption[1] + caption[3], recording[1] + recording[3]) << "inside the Recording group";
        widest = std::max(widest, session_->GetStaticTextWidth(kSessionLabelFirst + i));
        const int value = kSessionStateText + i;
        EXPECT_NEAR(points(value)[1], caption[1], 1);
        EXPECT_LE(points(value)[0] + points(value)[2], image[0]) << value;
    }
    EXPECT_LT(30 + widest / s, points(kSessionStateText)[0]);
    EXPECT_LE(image[0] + image[2], recording[0] + recording[2]);
    // Every caption's text fits the control it is in.
    for (int id : {kSessionRecordAudioOnly, kSessionPlayback, kSessionAutoSplit, kSessionUseMinTime})
        EXPECT_LE(session_->GetCheckBoxWidth(id) / s, points(id)[2]) << id;
    for (int id : {kSessionSplitLabel, kSessionSplitSeconds, kSessionMinSeconds, kSessionVolumeLabel})
        EXPECT_LE(session_->GetStaticTextWidth(id) / s, points(id)[2]) << id;
    char caption[260] = {};
    session_->GetControlText(kSessionNoiseMeasure, caption);
    EXPECT_STREQ(caption, "(Current Noise Floor = -40 dB)");
    EXPECT_LE(session_->GetPushButtonWidth(caption) / s, points(kSessionNoiseMeasure)[2]);
    // The six command buttons take a row under the groups, inside the window.
    for (int id = kSessionRecord; id <= kSessionDiscard; ++id) {
        const auto button = points(id);
        EXPECT_GE(button[1], recording[1] + recording[3]) << id;
        EXPECT_LE(button[1] + button[3], clientH / s) << id;
        EXPECT_LE(button[0] + button[2], clientW / s) << id;
    }
}

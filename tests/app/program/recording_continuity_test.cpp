// The recording session's takes against a fake input whose every frame is
// numbered: Split, every auto-split, Restart and Record after Pause go on
// from the frame of the click, so the tracks queued hold every frame played
// from the first click on (less what was played during a pause), none lost
// and none twice. A recorder that falls behind by more than its buffer
// tells how much sound was lost and where, on screen and in the log.

#include "PreferencesTestSupport.h"
#include "RecordingSessionTestSupport.h"
#include "support/LogLines.h"

#include "audio/formats/wav/LWavFileOpener.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtTooltipImpl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace quorin::test;

namespace {

constexpr int64_t kBlock = kSessionBlock;

// A 16-bit value as the recorder's internal samples carry it.
int32_t Internal(int v16)
{
    return v16 * 16;
}

// The input: loud stretches carry the frame's number (left: its high bits
// over a loud base, right: its low bits), quiet stretches a small
// pseudo-random pattern under the noise floor, so that any frame lost,
// doubled or moved breaks the match with what was played.
class NumberedInput
{
public:
    // seconds of loud and quiet input, alternating, loud first.
    explicit NumberedInput(const std::vector<double>& stretches)
    {
        bool loud = true;
        for (double seconds : stretches) {
            const int64_t frames = static_cast<int64_t>(seconds * 44100);
            for (int64_t i = 0; i < frames; ++i) {
                const int64_t n = static_cast<int64_t>(samples.size() / 2);
                if (loud) {
                    samples.push_back(Internal(8192 + static_cast<int>(n >> 14)));
                    samples.push_back(Internal(static_cast<int>(n & 0x3FFF) - 8192));
                } else {
                    const uint32_t h = static_cast<uint32_t>(n) * 2654435761u;
                    samples.push_back(Internal(static_cast<int>((h >> 8) % 97) - 48));
                    samples.push_back(Internal(static_cast<int>((h >> 20) % 97) - 48));
                }
            }
            loud = !loud;
        }
    }
    std::vector<int32_t> Frames(int64_t from, int64_t count) const
    {
        return std::vector<int32_t>(samples.begin() + from * 2, samples.begin() + (from + count) * 2);
    }
    std::vector<int32_t> samples;
};

std::vector<int32_t> ReadWav(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    if (source->GetStatus() != kSoundStatusOk)
        return {};
    std::vector<int32_t> samples(static_cast<size_t>(source->GetLength()) * 2);
    const int64_t read = source->Read(samples.data(), source->GetLength());
    samples.resize(static_cast<size_t>(std::max<int64_t>(read, 0)) * 2);
    return samples;
}

// Where two sample runs part first, as a frame number (-1: they match).
int64_t FirstDifference(const std::vector<int32_t>& got, const std::vector<int32_t>& expected)
{
    const size_t n = std::min(got.size(), expected.size());
    for (size_t i = 0; i < n; ++i)
        if (got[i] != expected[i])
            return static_cast<int64_t>(i / 2);
    return got.size() == expected.size() ? -1 : static_cast<int64_t>(n / 2);
}

class RecordingContinuity : public SessionTest
{
protected:
    void Start(const NumberedInput& input, bool autoSplit)
    {
        LSettingsSetString("Settings", "RecordAudioOnly", "0");
        LSettingsSetString("Settings", "AutoSplitTracks", autoSplit ? "1" : "0");
        LSettingsSetString("Settings", "AutoSplitTime", "2");
        LSettingsSetString("Settings", "UseMinTime", "0");
        Feed(input.samples);
        Open();
        Command(kSessionRecord);
        ASSERT_TRUE(session_->IsBusy());
    }

    // A take of ten blocks, two seconds the sound server dropped, five
    // blocks, once its loss is on the page.
    void RecordWithTwoSecondsDropped(const NumberedInput& input)
    {
        Start(input, false);
        Step(10);
        fake_.backend.DropCapture(2 * 44100);
        Step(5);
        ASSERT_TRUE(PumpUntil(
            [&] { return Text(kSessionStateText).find("Sound Lost at") != std::string::npos; }, 10000));
    }

    // Blocks delivered while paused: the recorder takes them, nothing reports.
    void StepWhilePaused(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            fake_.backend.StepCapture(kBlock);
            PumpFor(3);
        }
    }

    // The tracks the queue made of the takes, in order, once count are there.
    std::vector<std::vector<int32_t>> Tracks(int count)
    {
        std::vector<std::vector<int32_t>> tracks;
        EXPECT_TRUE(PumpUntil([&] { return queued_->load() >= count; }, 30000));
        for (int i = 1; i <= count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Music/Quorin/Untitled %02d.wav", i);
            const std::string path = home_.Path(name);
            EXPECT_TRUE(PumpUntil([&] { return Exists(path); }, 30000)) << path;
            tracks.push_back(ReadWav(path));
        }
        return tracks;
    }

    // Three tracks of the blocks given, which hold every frame played.
    void ExpectSplitsAfter(const NumberedInput& input, int64_t first, int64_t second, int64_t third)
    {
        const auto tracks = Tracks(3);
        EXPECT_EQ(tracks[0].size() / 2, first * kBlock);
        EXPECT_EQ(tracks[1].size() / 2, second * kBlock);
        EXPECT_EQ(FirstDifference(Joined(tracks), input.Frames(0, (first + second + third) * kBlock)), -1);
    }

    static std::vector<int32_t> Joined(const std::vector<std::vector<int32_t>>& tracks)
    {
        std::vector<int32_t> all;
        for (const auto& t : tracks)
            all.insert(all.end(), t.begin(), t.end());
        return all;
    }
};

TEST_F(RecordingContinuity, SplitsGoOnFromTheFrameOfTheClick)
{
    const NumberedInput input({60});
    Start(input, false);
    Step(20);
    ASSERT_TRUE(session_->IsVerified());
    Command(kSessionSplit);
    Step(15);
    ASSERT_TRUE(session_->IsVerified());
    Command(kSessionSplit);
    Step(10);
    Command(kSessionStop);
    ExpectSplitsAfter(input, 20, 15, 10);
}

// Two Splits clicked while the program did not run, taken at once: the
// take the first one began has had no report to verify it yet, and the
// second click, on the button as the user made it, cuts it all the same.
TEST_F(RecordingContinuity, TwoSplitsTakenAtOnceBothCut)
{
    const NumberedInput input({60});
    Start(input, false);
    Step(20);
    ASSERT_TRUE(session_->IsVerified());
    Command(kSessionSplit);
    // The recorder takes more input without the window getting a report.
    const int64_t taken = session_->Recorder().GetStream().GetFramesTaken();
    fake_.backend.StepCapture(5 * kBlock);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (session_->Recorder().GetStream().GetFramesTaken() < taken + 5 * kBlock &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A button that is off by now lets the queued click go by.
    auto* split =
        qobject_cast<QAbstractButton*>(LQtFindControl(LQtWidget(session_->GetView()), kSessionSplit));
    ASSERT_NE(split, nullptr);
    QTest::mouseClick(split, Qt::LeftButton);
    Step(10);
    Command(kSessionStop);
    ExpectSplitsAfter(input, 20, 5, 10);
}

// Splits clicked while the sound server answers no question (stopped, or
// hung): the capture that runs goes on into the next track from the click,
// without a word and without asking the server which input is chosen; it
// was asked, the start of a new capture failed and the recording ended.
TEST_F(RecordingContinuity, SplitsWhileTheServerAnswersNothingGoOnOnTheRunningCapture)
{
    const NumberedInput input({60});
    BoxAnswerer boxes;
    Start(input, false);
    Step(20);
    ASSERT_TRUE(session_->IsVerified());
    fake_.backend.SetServerDown(true);
    Command(kSessionSplit);
    ASSERT_TRUE(session_->IsBusy());
    Step(15);
    Command(kSessionSplit);
    ASSERT_TRUE(session_->IsBusy());
    Step(10);
    fake_.backend.SetServerDown(false);
    Command(kSessionStop);
    ExpectSplitsAfter(input, 20, 15, 10);
    EXPECT_TRUE(boxes.Seen().empty()) << boxes.Last();
}

TEST_F(RecordingContinuity, RecordAfterPauseGoesOnFromTheClick)
{
    const NumberedInput input({60});
    Start(input, false);
    Step(20);
    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    EXPECT_EQ(Text(kSessionStateText), "Recording Paused");
    StepWhilePaused(10);
    EXPECT_EQ(Text(kSessionStateText), "Recording Paused");
    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());
    Step(15);
    Command(kSessionStop);
    const auto tracks = Tracks(1);
    // What was played during the pause is left out, and nothing else.
    auto expected = input.Frames(0, 20 * kBlock);
    const auto after = input.Frames(30 * kBlock, 15 * kBlock);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(FirstDifference(tracks[0], expected), -1);
}

TEST_F(RecordingContinuity, RestartBeginsTheNewTakeAtTheClick)
{
    BoxAnswerer boxes; // a take with sound asks before it goes
    boxes.Queue("Restart");
    const NumberedInput input({60});
    Start(input, false);
    Step(20);
    Command(kSessionRestart);
    ASSERT_EQ(boxes.Seen().size(), 1u) << "the take went without a question";
    ASSERT_TRUE(session_->IsBusy());
    Step(15);
    Command(kSessionStop);
    const auto tracks = Tracks(1);
    EXPECT_EQ(FirstDifference(tracks[0], input.Frames(20 * kBlock, 15 * kBlock)), -1);
}

TEST_F(RecordingContinuity, AutoSplitsGoOnFromTheFrameWhereTheTrackEnded)
{
    // Music, a gap longer than the split time, music, a gap, music.
    const NumberedInput input({4, 3, 4, 3, 3, 10});
    Start(input, true);
    for (int i = 0; i < 170; ++i)
        Step(1);
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return queued_->load() >= 3; }, 30000));
    const auto tracks = Tracks(queued_->load());
    EXPECT_EQ(FirstDifference(Joined(tracks), input.Frames(0, 170 * kBlock)), -1);
}

// What the recorder sees after a stall (a slow disk, a stopped machine):
// far more input at once than its buffer holds. The recording goes on, and
// the user hears at once how much sound is missing and where.
TEST_F(RecordingContinuity, SoundLostBehindAStallIsToldAndLogged)
{
    LogLines log;
    BoxAnswerer boxes; // a recording that ended would otherwise wait on its box
    const NumberedInput input({400});
    Start(input, false);
    Step(10);
    // A minute of input in one delivery overruns the twenty seconds the
    // ring holds whatever the recorder takes meanwhile.
    for (int i = 0; i < 5 && session_->Recorder().GetLostFrames() == 0; ++i) {
        fake_.backend.StepCapture(44100 * 60);
        PumpUntil([&] { return session_->Recorder().GetLostFrames() > 0; }, 500);
    }
    ASSERT_GT(session_->Recorder().GetLostFrames(), 0);
    Step(5);
    ASSERT_TRUE(
        PumpUntil([&] { return Text(kSessionStateText).find("Sound Lost at") != std::string::npos; }, 10000))
        << Text(kSessionStateText);
    bool tipShown = false;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* tip = qobject_cast<LQtTooltipImpl*>(widget); tip != nullptr && tip->isVisible())
            tipShown = tipShown || tip->Title() == "Sound Lost";
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(log.Has("Sound was lost while recording"));
    EXPECT_TRUE(session_->IsBusy()); // the recording goes on
    const std::string take = session_->TrackName();
    Command(kSessionStop);
    EXPECT_TRUE(log.Has("misses"));
    // Stop tells it again, naming the take: the line on the page is gone.
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000)) << "nothing was said at Stop";
    EXPECT_EQ(boxes.Seen().size(), 1u);
    EXPECT_NE(boxes.Last().find("s of sound were lost from the recording \"" + take + "\""),
              std::string::npos)
        << boxes.Last();
    // With what lost it: the computer, not the sound server.
    EXPECT_NE(boxes.Last().find("did not keep up"), std::string::npos) << boxes.Last();
    EXPECT_EQ(boxes.Last().find("sound server"), std::string::npos) << boxes.Last();
    EXPECT_EQ(Text(kSessionStateText), "Idle - Press Record to begin recording");
}

// Sound the sound server dropped (this program held up for longer than the
// server keeps sound for it) is told while recording with that cause and
// its place, and again by Stop with that cause, and the track holds
// silence of its length there, so that what follows keeps its time.
TEST_F(RecordingContinuity, SoundTheServerDroppedIsToldWithItsCauseAndStandsAsSilence)
{
    LogLines log;
    BoxAnswerer boxes;
    const NumberedInput input({60});
    RecordWithTwoSecondsDropped(input);
    EXPECT_EQ(Text(kSessionStateText), "Recording - 2.00 s of Sound Lost at 0:00:01.000");
    bool toldWhy = false;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* tip = qobject_cast<LQtTooltipImpl*>(widget); tip != nullptr && tip->isVisible())
            toldWhy = toldWhy || (tip->Title() == "Sound Lost" &&
                                  tip->Text().contains("the sound server dropped them") &&
                                  !tip->Text().contains("slow disk"));
    EXPECT_TRUE(toldWhy);
    EXPECT_TRUE(log.Has("the sound server dropped it"));
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000)) << "nothing was said at Stop";
    EXPECT_NE(boxes.Last().find("2.00 s of sound were lost"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find("the sound server dropped them"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find("holds silence of that length"), std::string::npos) << boxes.Last();
    EXPECT_EQ(boxes.Last().find("slow disk"), std::string::npos) << boxes.Last();
    const auto tracks = Tracks(1);
    auto expected = input.Frames(0, 10 * kBlock);
    expected.insert(expected.end(), 2 * 44100 * 2, 0);
    const auto after = input.Frames(10 * kBlock + 2 * 44100, 5 * kBlock);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(FirstDifference(tracks[0], expected), -1);
}

// Stop and Record taken at once (clicked while the program did not run):
// the next take has begun by the time the stopped one's loss is told, and
// it is told all the same, in a box.
TEST_F(RecordingContinuity, AStopTakenWithARecordStillTellsTheStoppedTakesLoss)
{
    BoxAnswerer boxes;
    const NumberedInput input({60});
    RecordWithTwoSecondsDropped(input);
    LSendCommandToWindow(kSessionStop, session_.get());
    LSendCommandToWindow(kSessionRecord, session_.get());
    ASSERT_TRUE(session_->IsBusy());
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000)) << "nothing was said of the loss";
    EXPECT_NE(boxes.Last().find("2.00 s of sound were lost"), std::string::npos) << boxes.Last();
    EXPECT_EQ(boxes.Seen().size(), 1u);
}

} // namespace

// The recording thread against the in-process device layer, driven block by
// block so that every decision of the recorder can be checked exactly.

#include "DeviceTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include "audio/devices/LCaptureLossCheck.h"
#include "audio/devices/LCaptureResumeHold.h"
#include "audio/devices/LSoundDbTables.h"
#include "audio/devices/LSoundRecorder.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "foundation/settings/LSettings.h"

#include <gtest/gtest.h>

#include <cstring>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

using namespace quorin::test;

namespace {

constexpr int64_t kBlock = 4410; // a tenth of a second at 44100 Hz
constexpr int64_t kNoSilenceCut = INT64_MAX / 4;

class Events : public LSoundRecorderListener
{
public:
    void OnRecordingSound(void*) override { calls.push_back("recording"); }
    void OnWaitingForSound(void*) override { calls.push_back("waiting"); }
    void OnStopped(void*) override
    {
        calls.push_back("stopped");
        ++stopped;
        gapsAtStop = gaps.size();
    }
    void OnPosition(const int64_t* ms, void*) override { lastPosition = *ms; }
    void OnLevels(const LSoundLevelRecord* record, void*) override
    {
        ++levels;
        lastLevels = *record;
    }
    void OnError(int32_t code, void*) override
    {
        calls.push_back("error");
        error = code;
    }
    void OnDataLost(int64_t frames, void*) override { lost = frames; }
    void OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void*) override
    {
        gaps.push_back({lostMs, atMs});
        causes.push_back(cause);
    }

    std::vector<std::string> calls;
    int stopped = 0;
    int levels = 0;
    int64_t lastPosition = -1;
    LSoundLevelRecord lastLevels;
    int32_t error = 0;
    int64_t lost = 0;
    std::vector<std::array<int64_t, 2>> gaps; // lost ms, at ms
    std::vector<int32_t> causes;              // of each gap
    size_t gapsAtStop = 0;                    // gaps told by the time the stop was
};

// Frame n carries its number (high bits on the left, low bits on the right,
// within the 20 bits of an internal sample): a frame lost, doubled or moved
// shows in the recording.
std::vector<int32_t> NumberedFrames(int64_t frames)
{
    std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
    for (int64_t n = 0; n < frames; ++n) {
        samples[n * 2] = static_cast<int32_t>(n >> 10);
        samples[n * 2 + 1] = -static_cast<int32_t>(n & 1023) - 1;
    }
    return samples;
}

std::vector<int32_t> Silence(int64_t frames, int channels)
{
    return std::vector<int32_t>(static_cast<size_t>(frames) * channels, 0);
}

// Frames [from, from + count) of interleaved samples.
std::vector<int32_t> Slice(const std::vector<int32_t>& samples, int channels, int64_t from, int64_t count)
{
    return std::vector<int32_t>(samples.begin() + from * channels,
                                samples.begin() + (from + count) * channels);
}

class RecorderTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        fake_.backend.AddInput(MakeDevice("stereo", "Line In", 2, "pci"));
        fake_.backend.AddInput(MakeDevice("mono", "Microphone", 1, "usb"));
        fake_.backend.SetDefaultInput("stereo");
        fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kStepped);
        Fresh();
    }

    // A new sink and a new recorder on the same devices.
    void Fresh()
    {
        recorder_.reset();
        events_ = Events{};
        sink_ = new MemorySink(44100, 2);
        sinkPtr_ = LSoundSinkPtr(sink_);
        recorder_ = std::make_unique<LSoundRecorder>();
        recorder_->SetListener(&events_, nullptr);
    }

    void TearDown() override { recorder_.reset(); }

    // What the device will deliver once the capture starts (internal samples).
    void SetFeed(const std::string& id, const std::vector<int32_t>& internal)
    {
        fake_.backend.SetInputFeed(id, ToDevice(internal), false);
    }

    bool Start(int64_t maximumMs, int32_t thresholdDb, int64_t silenceMs, uint8_t flags)
    {
        return recorder_->Start(sinkPtr_, maximumMs, thresholdDb, silenceMs, flags);
    }

    // Delivers frames in pieces the ring can hold and waits after each until
    // the recorder has taken every whole block of it.
    void Step(int64_t frames)
    {
        while (frames > 0) {
            const int64_t n = std::min<int64_t>(frames, 20 * kBlock);
            const int64_t before = recorder_->GetStream().GetFramesCaptured();
            fake_.backend.StepCapture(n);
            const int64_t captured = recorder_->GetStream().GetFramesCaptured();
            const int64_t whole = captured / kBlock * kBlock;
            (void)before;
            ASSERT_TRUE(WaitUntil(queue_, [&] { return recorder_->GetStream().GetFramesTaken() >= whole; }))
                << "the recorder did not take what was fed";
            frames -= n;
        }
        // Let the recorder finish writing the last block it took.
        WaitUntil(
            queue_, [] { return false; }, 30);
    }

    // Records one block, then holds the recorder in the sink while `blocks`
    // more come in, and lets it go on until it has written what the ring held.
    void StallWhileDelivering(int64_t blocks)
    {
        ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
        sink_->HoldNextWrite();
        fake_.backend.StepCapture(kBlock);
        ASSERT_TRUE(sink_->WaitUntilHeld(5000));
        fake_.backend.StepCapture(blocks * kBlock);
        sink_->Release();
        ASSERT_TRUE(WaitUntil(queue_, [&] { return sink_->Frames() >= 201 * kBlock; }));
    }

    LPolledNotifyQueue queue_;
    FakeDevices fake_;
    MemorySink* sink_ = nullptr;
    LSoundSinkPtr sinkPtr_;
    std::unique_ptr<LSoundRecorder> recorder_;
    Events events_;
};

TEST_F(RecorderTest, RecordsTheInputSampleForSampleIncludingAPartBlockAtTheStop)
{
    const int64_t frames = 25 * kBlock + 1000;
    const auto tone = Tone(frames, 2, 0.5);
    SetFeed("stereo", tone);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    EXPECT_EQ(recorder_->GetState(), kRecorderRecording);
    Step(frames);
    recorder_->Stop();
    EXPECT_EQ(recorder_->GetStream().GetFramesPerBuffer(), kBlock);
    EXPECT_EQ(sink_->Frames(), frames);
    EXPECT_EQ(sink_->Samples(), tone);
    EXPECT_EQ(events_.calls, (std::vector<std::string>{"recording", "stopped"}));
    EXPECT_EQ(recorder_->GetState(), kRecorderStopped);
    EXPECT_EQ(events_.lost, 0);
}

struct ChannelCase
{
    const char* device;
    int32_t index;
    uint32_t channel;
    uint32_t stereo;
    int left; // device channel expected on the left, right
    int right;
};

TEST_F(RecorderTest, RecordsTheChosenChannel)
{
    const ChannelCase cases[] = {
        {"stereo pair", 0, 0, 1, 0, 1},
        {"stereo, channel 0 alone", 0, 0, 0, 0, 0},
        {"stereo, channel 1 alone", 0, 1, 0, 1, 1},
        {"stereo, channel 1 with the stereo flag", 0, 1, 1, 1, 1},
        {"mono device into a stereo sink", 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Fresh();
        const bool mono = c.index == 1;
        const int deviceChannels = mono ? 1 : 2;
        const auto feed = Tone(10 * kBlock, deviceChannels, 0.25);
        SetFeed(mono ? "mono" : "stereo", feed);
        recorder_->SetSelection({c.index, c.channel, c.stereo});
        ASSERT_TRUE(Start(0, -60, kNoSilenceCut, kRecorderStartRecording));
        Step(10 * kBlock);
        recorder_->Stop();
        const auto got = sink_->Samples();
        ASSERT_EQ(got.size(), static_cast<size_t>(10 * kBlock * 2));
        for (int64_t f = 0; f < 10 * kBlock; f += 97) {
            ASSERT_EQ(got[f * 2], feed[f * deviceChannels + c.left]) << "frame " << f;
            ASSERT_EQ(got[f * 2 + 1], feed[f * deviceChannels + c.right]) << "frame " << f;
        }
        recorder_.reset();
    }
}

// What each item of the channel list records from a stereo input that has a
// tone on its left channel only: "Default" the two channels as they come,
// the left channel's item the left alone on both sides, the right channel's
// item the silent right alone.
TEST_F(RecorderTest, EachChannelListItemRecordsWhatItsLabelSays)
{
    const int64_t frames = 10 * kBlock;
    std::vector<int32_t> feed = Tone(frames, 2, 0.5);
    for (int64_t f = 0; f < frames; ++f)
        feed[static_cast<size_t>(f * 2 + 1)] = 0;
    PullDowns window;
    LFillSoundInputControls(window, 1, 2, LSoundInputDefaultSelection());
    const struct
    {
        const char* label;
        bool left, right; // whether the tone is heard there
    } items[] = {
        {"Default", true, false},
        {"Front Left (Channel 1)", true, true},
        {"Front Right (Channel 2)", false, false},
    };
    ASSERT_EQ(window.items[2].size(), std::size(items));
    for (size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(items[i].label);
        EXPECT_EQ(window.items[2][i], items[i].label);
        Fresh();
        SetFeed("stereo", feed);
        window.SelectPullDownItem(2, static_cast<int32_t>(i));
        LSoundInputSelection selection;
        LReadSoundInputControls(window, 1, 2, selection);
        recorder_->SetSelection(selection);
        ASSERT_TRUE(Start(0, -60, kNoSilenceCut, kRecorderStartRecording));
        Step(frames);
        recorder_->Stop();
        const auto got = sink_->Samples();
        ASSERT_EQ(got.size(), static_cast<size_t>(frames * 2));
        for (int64_t f = 0; f < frames; f += 97) {
            ASSERT_EQ(got[f * 2], items[i].left ? feed[f * 2] : 0) << "frame " << f;
            ASSERT_EQ(got[f * 2 + 1], items[i].right ? feed[f * 2] : 0) << "frame " << f;
        }
        recorder_.reset();
    }
}

TEST_F(RecorderTest, StrongBoostsOfFullScaleInputKeepTheirSign)
{
    // Products above the 32-bit range (above about +18 dB on a full-scale
    // input) are formed in 64 bits: the boost stays a boost.
    for (int8_t db : {int8_t{19}, int8_t{30}, int8_t{127}}) {
        SCOPED_TRACE(static_cast<int>(db));
        Fresh();
        std::vector<int32_t> feed(static_cast<size_t>(kBlock) * 2 * 6);
        for (size_t i = 0; i < feed.size(); ++i)
            feed[i] = (i / 2) % 2 ? 0x7FFF0 : -0x7FFF0;
        SetFeed("stereo", feed);
        LSoundInputSetVolumeDb({0, 0, 1}, db);
        ASSERT_TRUE(Start(0, -60, kNoSilenceCut, kRecorderStartRecording));
        Step(6 * kBlock);
        recorder_->Stop();
        LSoundInputSetVolumeDb({0, 0, 1}, 0);
        const int64_t expected = (int64_t{0x7FFF0} * LDbToGain512(db)) >> 9;
        const int64_t expectedLow = (int64_t{-0x7FFF0} * LDbToGain512(db)) >> 9;
        ASSERT_GT(int64_t{0x7FFF0} * LDbToGain512(db), INT32_MAX); // would have wrapped in 32 bits
        const auto got = sink_->Samples();
        ASSERT_EQ(got.size(), feed.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], feed[i] > 0 ? expected : expectedLow) << i;
        recorder_.reset();
    }
}

TEST_F(RecorderTest, VolumeTableGivesUnitySilenceAndBoost)
{
    const auto feed = Tone(6 * kBlock, 2, 0.1);
    const struct
    {
        int8_t db;
        double factor;
    } cases[] = {{0, 1.0}, {-127, 0.0}, {6, LDbToGain512(6) / 512.0}, {-20, LDbToGain512(-20) / 512.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        Fresh();
        SetFeed("stereo", feed);
        LSoundInputSetVolumeDb({0, 0, 1}, c.db);
        ASSERT_TRUE(Start(0, -60, kNoSilenceCut, kRecorderStartRecording));
        Step(6 * kBlock);
        recorder_->Stop();
        const auto got = sink_->Samples();
        ASSERT_EQ(got.size(), feed.size());
        for (size_t i = 0; i < feed.size(); i += 31)
            ASSERT_NEAR(got[i], feed[i] * c.factor, 1.0) << i;
        LSoundInputSetVolumeDb({0, 0, 1}, 0);
        recorder_.reset();
    }
}

TEST_F(RecorderTest, AStartRecordsFromTheFirstFrameTheDeviceDelivers)
{
    // Loud from the first frame: what is played once the device runs is
    // recorded, none of it given up to let the device settle.
    const auto tone = Tone(12 * kBlock, 2, 0.5);
    SetFeed("stereo", tone);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, 0));
    EXPECT_EQ(recorder_->GetState(), kRecorderWaiting);
    Step(12 * kBlock);
    recorder_->Stop();
    EXPECT_EQ(sink_->Samples(), tone);
    EXPECT_EQ(events_.calls, (std::vector<std::string>{"waiting", "recording", "stopped"}));
}

// A split (Hold, Continue into the next sink) and a pause (Pause, Continue
// into the same sink) while the device goes on delivering, the click at a
// block's edge or inside a block: the first take holds every frame up to the
// click, and the next holds every frame from where the first ended (after a
// split) or from the click that resumed (after a pause), none lost, none
// twice.
TEST_F(RecorderTest, HoldPauseAndContinueKeepEveryFrameFromTheClickOn)
{
    const struct
    {
        const char* name;
        bool pause;
        int64_t clickAt; // frames delivered before the click that ends the take
        // What the input still holds when a click is taken, as a server
        // holds the backlog of a program that has just run again after a
        // stall: it was captured before the click.
        int64_t backlog = 0;
        int64_t resumeBacklog = 0;
    } cases[] = {
        {"split at a block's edge", false, 5 * kBlock},
        {"split inside a block", false, 5 * kBlock + 1000},
        {"pause and resume at a block's edge", true, 4 * kBlock},
        {"pause and resume inside blocks", true, 3 * kBlock + 1234},
        {"split taken as the program runs again", false, 5 * kBlock + 1000, 25 * kBlock + 17},
        {"pause and resume taken as the program runs again", true, 3 * kBlock + 1234, 12 * kBlock + 5,
         9 * kBlock + 321},
    };
    const auto feed = NumberedFrames(90 * kBlock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetFeed("stereo", feed);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        Step(c.clickAt);
        fake_.backend.SetCatchUpBacklog(c.backlog);
        // The device goes on delivering while the click is handled: the
        // take ends once the thread has reached the frame of the click.
        auto ended =
            std::async(std::launch::async, [&] { return c.pause ? recorder_->Pause() : recorder_->Hold(); });
        while (ended.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            fake_.backend.StepCapture(441);
        ASSERT_TRUE(ended.get());
        EXPECT_EQ(recorder_->GetState(), kRecorderHeld);
        const int64_t firstFrames = sink_->Frames();
        EXPECT_GE(firstFrames, c.clickAt + c.backlog);
        EXPECT_EQ(sink_->Samples(), Slice(feed, 2, 0, firstFrames));
        EXPECT_EQ(sinkPtr_->GetRefCount(), 1); // the recorder let go of the finished take

        // More comes in before the next take is given.
        fake_.backend.StepCapture(2 * kBlock + 300);
        // A take ended at a block's edge finds the thread waiting for the
        // next block: it takes that one while held, whatever the timing.
        WaitUntil(
            queue_,
            [&] { return recorder_->GetStream().GetFramesTaken() >= firstFrames / kBlock * kBlock + kBlock; },
            200);
        fake_.backend.SetCatchUpBacklog(c.resumeBacklog);
        const int64_t resumeClick = recorder_->GetStream().GetFramesCaptured() + c.resumeBacklog;
        auto* next = c.pause ? sink_ : new MemorySink(44100, 2);
        LSoundSinkPtr nextPtr(next);
        ASSERT_TRUE(recorder_->Continue(nextPtr, 0, -127, kNoSilenceCut, kRecorderStartRecording));
        EXPECT_EQ(recorder_->GetState(), kRecorderRecording);
        Step(8 * kBlock + 77);
        recorder_->Stop();
        const int64_t delivered = recorder_->GetStream().GetFramesCaptured();
        if (c.pause) {
            // What was played during the pause is left out, nothing else.
            EXPECT_EQ(sink_->Samples(), Concat(Slice(feed, 2, 0, firstFrames),
                                               Slice(feed, 2, resumeClick, delivered - resumeClick)));
        } else {
            EXPECT_EQ(next->Samples(), Slice(feed, 2, firstFrames, delivered - firstFrames));
        }
        EXPECT_EQ(recorder_->GetLostFrames(), 0);
        EXPECT_TRUE(events_.gaps.empty());
        nextPtr.Reset();
    }
}

// Record clicked to resume a pause, taken late (the program did not run
// for a while): the take goes on from the click, by its time, with what
// the input held since. While paused the capture keeps the latest sound,
// all but ten seconds of the ring; a click older than that has the rest
// told as lost, with silence of its length, so that what follows keeps its
// time from the click.
TEST_F(RecorderTest, ARecordThatResumesAPauseBeginsAtItsClickHoweverLateItIsTaken)
{
    struct Case
    {
        const char* name;
        int64_t pausedBlocks; // delivered while paused, before the click is taken
        int64_t clickAgeMs;
        int64_t leftOutBlocks;
    };
    const Case cases[] = {
        {"taken at once", 30, 0, 0},
        {"taken 2.5 s late", 30, 2500, 0},
        {"taken 14 s late, after 15 s of pause: older than the 9.9 s kept", 150, 14000, 41},
    };
    const int64_t pausedAt = 4 * kBlock;
    const auto feed = NumberedFrames(170 * kBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetFeed("stereo", feed);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        Step(pausedAt);
        ASSERT_TRUE(recorder_->Pause());
        ASSERT_EQ(sink_->Frames(), pausedAt);
        fake_.backend.StepCapture(c.pausedBlocks * kBlock);
        // What the pause keeps: all but ten seconds and a block of the ring.
        const int64_t kept = std::min<int64_t>(c.pausedBlocks, 99) * kBlock;
        ASSERT_TRUE(WaitUntil(queue_, [&] {
            return recorder_->GetStream().GetFramesTaken() >= pausedAt + c.pausedBlocks * kBlock - kept;
        }));
        const int64_t taken = pausedAt + c.pausedBlocks * kBlock;
        const int64_t clicked = taken - LSoundRecorder::MsToFrames(c.clickAgeMs, 44100);
        const int64_t from = std::max(clicked, taken - kept);
        ASSERT_TRUE(
            recorder_->Continue(sinkPtr_, 0, -127, kNoSilenceCut, kRecorderStartRecording, c.clickAgeMs));
        Step(5 * kBlock);
        recorder_->Stop();
        const int64_t leftOut = c.leftOutBlocks * kBlock;
        EXPECT_EQ(from - clicked, leftOut);
        EXPECT_EQ(sink_->Samples(), Concat(Concat(Slice(feed, 2, 0, pausedAt), Silence(leftOut, 2)),
                                           Slice(feed, 2, from, taken + 5 * kBlock - from)));
        if (leftOut == 0) {
            EXPECT_TRUE(events_.gaps.empty());
        } else {
            EXPECT_EQ(events_.gaps,
                      (std::vector<std::array<int64_t, 2>>{{LSoundRecorder::FramesToMs(leftOut, 44100),
                                                            LSoundRecorder::FramesToMs(pausedAt, 44100)}}));
            EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossInputDropped});
        }
    }
}

// Split, Pause, Stop and the Record that resumes, clicked while the program
// did not run and taken once it runs again, that late: each cuts at the
// frame of its click, in the order the clicks were made, whether the input
// hands what it kept over only then or the recorder had taken it all and
// gone past the clicks already. Sound the input dropped after a click is
// told, with silence of its length, only in the take it falls in.
TEST_F(RecorderTest, EveryClickTakenLateCutsAtItsFrameInTheOrderMade)
{
    enum Kind { kSplit, kPause, kResume };
    struct Click
    {
        Kind kind;
        int64_t at; // the frame of the click, in the stream's time
    };
    struct Case
    {
        const char* name;
        bool wentPast; // the recorder took everything before the clicks were taken
        bool dropped;  // the input dropped frames [30, 38) blocks after the clicks
        std::vector<Click> clicks;
    };
    const int64_t first = 12 * kBlock + 1323;
    const int64_t second = 21 * kBlock + 2205;
    const Case cases[] = {
        {"a split the input hands over late", false, false, {{kSplit, first}}},
        {"a split the recorder went past", true, false, {{kSplit, first}}},
        {"two splits the recorder went past", true, false, {{kSplit, 9 * kBlock + 441}, {kSplit, second}}},
        {"two splits the input hands over late",
         false,
         false,
         {{kSplit, 9 * kBlock + 441}, {kSplit, second}}},
        {"a pause, or a stop, the input hands over late", false, false, {{kPause, first}}},
        {"a pause and its resume the input hands over late",
         false,
         false,
         {{kPause, first}, {kResume, second}}},
        {"a pause and its resume the recorder went past", true, false, {{kPause, first}, {kResume, second}}},
        {"a split before sound the input dropped", true, true, {{kSplit, first}}},
        {"a stop before sound the input dropped", true, true, {{kPause, first}}},
    };
    const int64_t before = 5 * kBlock;   // taken as it came, before the program stopped
    const int64_t stalled = 40 * kBlock; // played while it did not run
    const int64_t after = 3 * kBlock;    // played once the clicks were taken
    const int64_t holeAt = 30 * kBlock;
    const int64_t hole = 8 * kBlock;
    const auto feed = NumberedFrames(before + stalled + after);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SetFeed("stereo", feed);
        // Frame t of the stream's time is frame t of the feed, silence where it was dropped.
        auto timeline = feed;
        if (c.dropped)
            std::fill(timeline.begin() + holeAt * 2, timeline.begin() + (holeAt + hole) * 2, 0);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        Step(before);
        if (!c.wentPast) {
            fake_.backend.SetCatchUpBacklog(stalled);
        } else {
            // Taken without a report reaching this thread: the clicks come
            // first, as they wait in the window system's queue already.
            fake_.backend.StepCapture((c.dropped ? holeAt : before + stalled) - before);
            if (c.dropped) {
                fake_.backend.DropCapture(hole);
                fake_.backend.StepCapture(before + stalled - holeAt - hole);
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (recorder_->GetStream().GetFramesTaken() < before + stalled - (c.dropped ? hole : 0) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int64_t now = before + stalled;
        std::vector<LSoundSinkPtr> takes{sinkPtr_};
        std::vector<std::vector<int32_t>> expected(1);
        int64_t from = 0;
        bool recording = true;
        for (const Click& click : c.clicks) {
            const int64_t ageMs = LSoundRecorder::FramesToMs(now - click.at, 44100);
            if (click.kind == kResume) {
                ASSERT_TRUE(recorder_->Continue(takes.back(), 0, -127, kNoSilenceCut, kRecorderStartRecording,
                                                ageMs));
                from = click.at;
                recording = true;
                continue;
            }
            ASSERT_TRUE(click.kind == kSplit ? recorder_->Hold(ageMs) : recorder_->Pause(ageMs));
            expected.back() = Concat(expected.back(), Slice(timeline, 2, from, click.at - from));
            from = click.at;
            recording = false;
            if (click.kind == kSplit) {
                takes.emplace_back(new MemorySink(44100, 2));
                expected.emplace_back();
                ASSERT_TRUE(
                    recorder_->Continue(takes.back(), 0, -127, kNoSilenceCut, kRecorderStartRecording));
                recording = true;
            }
        }
        if (recording)
            Step(after);
        else
            fake_.backend.StepCapture(after); // kept by the pause for a resume, not taken
        recorder_->Stop();
        if (recording)
            expected.back() = Concat(expected.back(), Slice(timeline, 2, from, now + after - from));
        for (size_t k = 0; k < takes.size(); ++k) {
            SCOPED_TRACE(k);
            auto* take = static_cast<MemorySink*>(takes[k].Get());
            EXPECT_EQ(take->Frames(), static_cast<int64_t>(expected[k].size() / 2));
            EXPECT_TRUE(take->Samples() == expected[k]);
        }
        if (c.dropped && c.clicks.back().kind == kSplit) {
            EXPECT_EQ(events_.gaps, (std::vector<std::array<int64_t, 2>>{
                                        {LSoundRecorder::FramesToMs(hole, 44100),
                                         LSoundRecorder::FramesToMs(holeAt - first, 44100)}}));
            EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossInputDropped});
        } else {
            EXPECT_TRUE(events_.gaps.empty());
        }
    }
}

// A split while the input delivers nothing more (a sound server that
// stopped): the take ends within a second where the sound stopped coming,
// instead of waiting for sound up to the click until the capture gives up,
// and the next take goes on from there on the same capture once sound comes
// again, nothing of it lost. So too for a split clicked seconds into the
// stall, close to when the capture would give up on the input: the capture
// gave up while the split waited, and the next take had to start the device
// anew, losing what came meanwhile.
TEST_F(RecorderTest, ASplitWhileTheInputDeliversNothingEndsAtOnceAndLosesNothing)
{
    // How long the input has delivered nothing when the user clicks Split.
    for (const uint32_t stalledMs : {0u, LSoundInputStream::kSlotWaitMs - 700}) {
        SCOPED_TRACE(stalledMs);
        Fresh();
        const auto feed = NumberedFrames(20 * kBlock);
        SetFeed("stereo", feed);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        const int64_t delivered = 5 * kBlock + 2000; // a slot part filled when it stopped
        Step(delivered);
        // The stall itself, as long as the user lets it be before clicking.
        std::this_thread::sleep_for(std::chrono::milliseconds(stalledMs));
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(recorder_->Hold());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(2000));
        EXPECT_EQ(sink_->Samples(), Slice(feed, 2, 0, 5 * kBlock));
        auto* next = new MemorySink(44100, 2);
        LSoundSinkPtr nextPtr(next);
        ASSERT_TRUE(recorder_->Continue(nextPtr, 0, -127, kNoSilenceCut, kRecorderStartRecording));
        Step(3 * kBlock);
        recorder_->Stop();
        EXPECT_EQ(next->Samples(), Slice(feed, 2, 5 * kBlock, delivered + 3 * kBlock - 5 * kBlock));
        EXPECT_TRUE(events_.gaps.empty());
    }
}

// A pause or a stop while the input delivers nothing more (a sound server
// that stopped): the take ends within a second, and what the input kept back
// up to the click (a slot part filled) never reaches it, nor the next take,
// which begins at its own click. That much is told as the server's loss and
// stands as silence at the end of the take, which ends where the click did.
TEST_F(RecorderTest, APauseWhileTheInputDeliversNothingTellsWhatItsTakeLacks)
{
    const auto feed = NumberedFrames(20 * kBlock);
    SetFeed("stereo", feed);
    ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
    const int64_t kept = 2205; // of the slot the input was filling when it stopped
    Step(5 * kBlock + kept);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder_->Pause());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(2000));
    EXPECT_EQ(sink_->Samples(), Concat(Slice(feed, 2, 0, 5 * kBlock), Silence(kept, 2)));
    ASSERT_TRUE(WaitUntil(queue_, [&] { return !events_.gaps.empty(); }));
    EXPECT_EQ(events_.gaps, (std::vector<std::array<int64_t, 2>>{{50, 500}}));
    EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossInputDropped});
    recorder_->Stop();
    EXPECT_EQ(events_.gaps.size(), 1u);
}

// An input that delivers nothing for seconds (a sound server that stopped)
// ends the capture, and the end waits for nothing more from it: a server
// that gave nothing for that long answers no question either, and a Stop
// clicked as the capture gave up waited on it with the window. What the
// ring holds, the slot part filled included, is in the take.
TEST_F(RecorderTest, ACaptureThatGaveUpOnItsInputWaitsForNothingMoreFromIt)
{
    const auto feed = NumberedFrames(20 * kBlock);
    SetFeed("stereo", feed);
    fake_.backend.SetStopBacklog(2 * kBlock); // what only a server that answers would hand over
    ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
    Step(5 * kBlock + 1000);
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return recorder_->GetState() == kRecorderStopped; },
        static_cast<int>(LSoundInputStream::kSlotWaitMs) + 5000));
    EXPECT_EQ(sink_->Samples(), Slice(feed, 2, 0, 5 * kBlock + 1000));
}

TEST_F(RecorderTest, AHeldCaptureGoesOnOnlyForTheSameInputAndChannels)
{
    SetFeed("stereo", NumberedFrames(20 * kBlock));
    LSoundInputSelection stereo = recorder_->GetSelection();
    ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
    // Nothing to hold while stopped, and no Continue while a take runs.
    LSoundSinkPtr other(new MemorySink(44100, 2));
    EXPECT_FALSE(recorder_->Continue(other, 0, -127, kNoSilenceCut, 0));
    Step(2 * kBlock);
    ASSERT_TRUE(recorder_->Hold());
    EXPECT_TRUE(recorder_->Hold()); // held already
    EXPECT_TRUE(recorder_->IsHeldOn(stereo));
    LSoundInputSelection mono = stereo;
    mono.device = 1;
    EXPECT_FALSE(recorder_->IsHeldOn(mono));
    LSoundInputSelection right = stereo;
    right.channel = 1;
    right.stereo = 0;
    EXPECT_FALSE(recorder_->IsHeldOn(right));
    LSoundSinkPtr monoSink(new MemorySink(44100, 1));
    EXPECT_FALSE(recorder_->Continue(monoSink, 0, -127, kNoSilenceCut, 0));
    EXPECT_EQ(recorder_->GetState(), kRecorderHeld);
    // Stopped while held: the capture ends, and nothing is held any more.
    recorder_->Stop();
    EXPECT_EQ(recorder_->GetState(), kRecorderStopped);
    EXPECT_FALSE(recorder_->Hold());
    EXPECT_FALSE(recorder_->Continue(other, 0, -127, kNoSilenceCut, 0));
}

TEST_F(RecorderTest, WaitingForSoundSkipsLeadingSilenceAndKeepsHalfABlockBeforeIt)
{
    // Sound from a block boundary: the quiet block before it contributes its second half.
    const auto tone = Tone(10 * kBlock, 2, 0.5);
    SetFeed("stereo", Concat(Silence(10 * kBlock, 2), tone));
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, 0));
    Step(20 * kBlock);
    recorder_->Stop();
    const auto expected = Concat(Silence(kBlock / 2, 2), tone);
    EXPECT_EQ(sink_->Frames(), kBlock / 2 + 10 * kBlock);
    EXPECT_EQ(sink_->Samples(), expected);
}

TEST_F(RecorderTest, SoundStartingInTheSecondHalfOfABlockIsWrittenWithoutTheBlockBefore)
{
    const int64_t lead = 10 * kBlock + 3 * kBlock / 4;
    const auto tone = Tone(10 * kBlock, 2, 0.5);
    SetFeed("stereo", Concat(Silence(lead, 2), tone));
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, 0));
    Step(lead + 10 * kBlock);
    recorder_->Stop();
    // Recording starts at the block holding the onset: its quiet first three quarters, then the tone.
    const auto got = sink_->Samples();
    ASSERT_GE(got.size(), static_cast<size_t>(3 * kBlock / 4 * 2));
    EXPECT_EQ(Slice(got, 2, 0, 3 * kBlock / 4), Silence(3 * kBlock / 4, 2));
    EXPECT_EQ(Slice(got, 2, 3 * kBlock / 4, 9 * kBlock), Slice(tone, 2, 0, 9 * kBlock));
}

TEST_F(RecorderTest, LongSilenceStopsWritingUntilSoundComesBack)
{
    const auto tone = Tone(10 * kBlock, 2, 0.5);
    SetFeed("stereo", Concat(Concat(tone, Silence(20 * kBlock, 2)), tone));
    ASSERT_TRUE(Start(0, -30, 500, kRecorderStartRecording));
    Step(40 * kBlock);
    queue_.DeliverPending();
    recorder_->Stop();
    // The tone, then quiet blocks until the silence lasted longer than
    // 500 ms (six blocks), then half a quiet block and the tone again.
    const auto got = sink_->Samples();
    const int64_t quiet = 6 * kBlock + kBlock / 2;
    ASSERT_EQ(sink_->Frames(), 10 * kBlock + quiet + 10 * kBlock);
    EXPECT_EQ(Slice(got, 2, 0, 10 * kBlock), tone);
    EXPECT_EQ(Slice(got, 2, 10 * kBlock, quiet), Silence(quiet, 2));
    EXPECT_EQ(Slice(got, 2, 10 * kBlock + quiet, 10 * kBlock), tone);
    EXPECT_EQ(events_.calls, (std::vector<std::string>{"recording", "waiting", "recording", "stopped"}));
}

TEST_F(RecorderTest, StopAfterALongSilenceCutsTo50MsAfterTheLastBlock)
{
    const auto tone = Tone(10 * kBlock, 2, 0.5);
    SetFeed("stereo", Concat(tone, Silence(20 * kBlock, 2)));
    ASSERT_TRUE(Start(0, -30, 500, kRecorderStartRecording));
    Step(30 * kBlock);
    recorder_->Stop();
    // The last block time is that of the last quiet block before the
    // silence ran out (1500 ms); the stop keeps 50 ms more.
    EXPECT_EQ(sink_->Frames(), LSoundRecorder::MsToFrames(1550, 44100));
}

TEST_F(RecorderTest, MaximumLengthStopsWithinOneBlockAndZeroMeansNone)
{
    const auto tone = Tone(30 * kBlock, 2, 0.5);
    SetFeed("stereo", tone);
    ASSERT_TRUE(Start(1000, -30, kNoSilenceCut, kRecorderStartRecording));
    Step(30 * kBlock);
    ASSERT_TRUE(WaitUntil(queue_, [&] { return events_.stopped == 1; }));
    EXPECT_EQ(recorder_->GetState(), kRecorderStopped);
    EXPECT_GT(sink_->Frames(), LSoundRecorder::MsToFrames(1000, 44100));
    EXPECT_LE(sink_->Frames(), LSoundRecorder::MsToFrames(1000, 44100) + kBlock);
    EXPECT_EQ(sink_->Samples(), Slice(tone, 2, 0, sink_->Frames()));

    Fresh();
    SetFeed("stereo", tone);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    Step(30 * kBlock);
    EXPECT_EQ(recorder_->GetState(), kRecorderRecording);
    EXPECT_EQ(events_.stopped, 0);
    recorder_->Stop();
    EXPECT_EQ(sink_->Frames(), 30 * kBlock);
}

TEST_F(RecorderTest, AutotrimCutsToTheLastLoudBlockOnlyWhenSet)
{
    const struct
    {
        const char* value;
        int64_t expectedMs;
    } cases[] = {{nullptr, 2000}, {"", 2000}, {"0", 2000}, {"1", 1450}, {"yes", 1450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        Fresh();
        if (c.value != nullptr)
            LSettingsSetString("Recorder", "Autotrim", c.value);
        else
            LSettingsDelete("Recorder", "Autotrim");
        SetFeed("stereo", Concat(Tone(10 * kBlock, 2, 0.5), Silence(10 * kBlock, 2)));
        ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
        Step(20 * kBlock);
        recorder_->Stop();
        EXPECT_EQ(sink_->Frames(), LSoundRecorder::MsToFrames(c.expectedMs, 44100));
        recorder_.reset();
    }
}

TEST_F(RecorderTest, AConsumerThatStallsLosesCountedFramesAndTheyAreReportedWithTheirPlace)
{
    const auto feed = NumberedFrames(210 * kBlock);
    SetFeed("stereo", feed);
    // The recorder sits in the sink with the whole ring free: twenty seconds
    // of blocks fit, the five after them do not.
    StallWhileDelivering(205);
    ASSERT_TRUE(WaitUntil(queue_, [&] { return events_.lost != 0; }));
    EXPECT_EQ(recorder_->GetLostFrames(), 5 * kBlock);
    EXPECT_EQ(recorder_->GetOverrunCount(), 1);
    EXPECT_EQ(events_.lost, 5 * kBlock);
    // The sound after the gap places it: half a second missing at 20.1 s.
    fake_.backend.StepCapture(kBlock);
    ASSERT_TRUE(WaitUntil(queue_, [&] { return !events_.gaps.empty() && sink_->Frames() >= 202 * kBlock; }));
    EXPECT_EQ(events_.gaps, (std::vector<std::array<int64_t, 2>>{{500, 20100}}));
    EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossFellBehind});
    recorder_->Stop();
    // Silence of its length stands in for it: what follows keeps its time.
    EXPECT_EQ(sink_->Samples(), Concat(Concat(Slice(feed, 2, 0, 201 * kBlock), Silence(5 * kBlock, 2)),
                                       Slice(feed, 2, 206 * kBlock, kBlock)));
}

// A sound server keeps what a program that does not run leaves unread, as
// much as its queue for the stream holds, and hands all of it over at once
// when the program runs again: the ring takes all of it, and twenty seconds
// more for a recorder that sits in a slow disk meanwhile. Only what goes
// beyond both is lost, told as the recorder's, and silence of its length
// stands in for it.
TEST_F(RecorderTest, WhatTheInputKeptWhileTheProgramDidNotRunFitsTheRingWithTwentySecondsMore)
{
    struct Case
    {
        const char* name;
        int64_t queueBlocks;     // what the server keeps
        int64_t deliveredBlocks; // what comes while the recorder sits in its first write
        int64_t lostBlocks;
    };
    const Case cases[] = {
        {"two channels of 16 bits: 23.8 s kept, all of it at once", 238, 238, 0},
        {"one channel of 16 bits: 47.6 s kept and twenty seconds more", 476, 476 + 200, 0},
        {"a recorder that fell twenty seconds behind besides", 238, 238 + 201 + 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        fake_.backend.SetQueueFrames(c.queueBlocks * kBlock);
        const auto feed = NumberedFrames((c.deliveredBlocks + 3) * kBlock);
        SetFeed("stereo", feed);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        sink_->HoldNextWrite();
        fake_.backend.StepCapture(kBlock);
        ASSERT_TRUE(sink_->WaitUntilHeld(5000));
        fake_.backend.StepCapture(c.deliveredBlocks * kBlock);
        sink_->Release();
        // The block after comes once the ring has room again.
        ASSERT_TRUE(WaitUntil(
            queue_,
            [&] {
                return recorder_->GetStream().GetFramesTaken() >=
                       (c.deliveredBlocks + 1 - c.lostBlocks) * kBlock;
            },
            60000));
        fake_.backend.StepCapture(kBlock);
        const int64_t kept = (c.deliveredBlocks + 2 - c.lostBlocks) * kBlock;
        ASSERT_TRUE(WaitUntil(
            queue_, [&] { return sink_->Frames() >= kept + c.lostBlocks * kBlock; }, 60000))
            << sink_->Frames() << " frames written, lost " << recorder_->GetLostFrames();
        recorder_->Stop();
        EXPECT_EQ(recorder_->GetLostFrames(), c.lostBlocks * kBlock);
        if (c.lostBlocks == 0) {
            EXPECT_TRUE(events_.gaps.empty());
            EXPECT_EQ(sink_->Samples(), Slice(feed, 2, 0, kept));
            continue;
        }
        // The ring holds what the server kept and twenty seconds (and the
        // slot a piece may leave part filled), besides the block in hand.
        const int64_t before = (c.queueBlocks + 200 + 1 + 1) * kBlock;
        const int64_t lost = c.lostBlocks * kBlock;
        EXPECT_EQ(events_.gaps,
                  (std::vector<std::array<int64_t, 2>>{
                      {LSoundRecorder::FramesToMs(lost, 44100), LSoundRecorder::FramesToMs(before, 44100)}}));
        EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossFellBehind});
        EXPECT_EQ(sink_->Samples(), Concat(Concat(Slice(feed, 2, 0, before), Silence(lost, 2)),
                                           Slice(feed, 2, before + lost, kept - before)));
    }
}

// Sound the input dropped (a sound server that could not keep what this
// program did not read) is told with its cause at its place, and silence of
// its length stands in for it, so that what follows keeps its time: in a
// block the recorder takes while recording, and in one the stop finds still
// in the ring. Either way the loss is told before the stop is, also where
// the thread ended on its own request to stop before the owner stopped it.
TEST_F(RecorderTest, SoundTheInputDroppedIsToldAtItsPlaceAndStandsAsSilence)
{
    struct Case
    {
        const char* name;
        bool leftInTheRingAtTheStop;
    };
    for (const Case& c : {Case{"taken while recording", false}, Case{"left in the ring at the stop", true}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        const int64_t before = 3 * kBlock + 1234; // frames played before the stretch dropped
        const int64_t dropped = 2 * kBlock + 567;
        const int64_t after = 2 * kBlock + 89;
        const auto feed = NumberedFrames(before + dropped + after);
        SetFeed("stereo", feed);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        if (c.leftInTheRingAtTheStop) {
            // The recorder sits in the sink's first write while everything
            // comes in, and is asked to stop before it takes any more.
            sink_->HoldNextWrite();
            fake_.backend.StepCapture(kBlock);
            ASSERT_TRUE(sink_->WaitUntilHeld(5000));
            fake_.backend.StepCapture(before - kBlock);
            fake_.backend.DropCapture(dropped);
            fake_.backend.StepCapture(after);
            recorder_->RequestStop();
            sink_->Release();
            // The thread may end on that request before the owner's Stop
            // comes: the take is still finished and its loss told by it.
            for (int i = 0; i < 500 && recorder_->GetState() != kRecorderStopped; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(recorder_->GetState(), kRecorderStopped);
        } else {
            Step(before);
            fake_.backend.DropCapture(dropped);
            Step(after);
        }
        recorder_->Stop();
        EXPECT_EQ(sink_->Samples(), Concat(Concat(Slice(feed, 2, 0, before), Silence(dropped, 2)),
                                           Slice(feed, 2, before + dropped, after)));
        EXPECT_EQ(events_.gaps,
                  (std::vector<std::array<int64_t, 2>>{{LSoundRecorder::FramesToMs(dropped, 44100),
                                                        LSoundRecorder::FramesToMs(before, 44100)}}));
        EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossInputDropped});
        EXPECT_EQ(events_.gapsAtStop, 1u);
        EXPECT_EQ(events_.lost, dropped);
    }
}

// The capture is asked for the precision the takes are written in.
TEST_F(RecorderTest, TheInputIsAskedForThePrecisionOfTheTake)
{
    SetFeed("stereo", Tone(kBlock, 2, 0.5));
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    EXPECT_EQ(fake_.backend.LastCaptureBits(), 32u);
    recorder_->Stop();
    recorder_->SetSampleBits(16);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    EXPECT_EQ(fake_.backend.LastCaptureBits(), 16u);
    recorder_->Stop();
}

TEST_F(RecorderTest, ALossAtTheEndOfATakeIsReportedAtItsEnd)
{
    SetFeed("stereo", NumberedFrames(210 * kBlock));
    StallWhileDelivering(203);
    recorder_->Stop();
    queue_.DeliverPending();
    EXPECT_EQ(events_.gaps, (std::vector<std::array<int64_t, 2>>{{300, 20100}}));
}

TEST_F(RecorderTest, AnInputThatDisappearsStopsWithAnErrorAndKeepsAValidFile)
{
    TempDir dir;
    const std::string path = dir.Path("kept.wav");
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, 44100, 2, 16);
    LSoundSinkPtr file;
    CreateSoundSinkForFormat(file, path.c_str(), format);
    ASSERT_FALSE(file->IsFailed());

    const int64_t frames = 20 * kBlock + 1000;
    const auto tone = Tone(frames, 2, 0.5);
    SetFeed("stereo", tone);
    ASSERT_TRUE(recorder_->Start(file, 0, -30, kNoSilenceCut, kRecorderStartRecording));
    file.Reset();
    Step(frames);
    fake_.backend.Unplug("stereo");
    ASSERT_TRUE(WaitUntil(queue_, [&] { return events_.error != 0; }));
    EXPECT_EQ(events_.error, kSoundDeviceGone);
    EXPECT_EQ(recorder_->GetState(), kRecorderStopped);
    EXPECT_EQ(events_.calls.back(), "error");

    LSoundSourcePtr source;
    LWavFileInfo info;
    LOpenWavSoundSource(source, path.c_str(), &info);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    ASSERT_EQ(source->GetLength(), frames);
    std::vector<int32_t> back(static_cast<size_t>(frames) * 2);
    source->Read(back.data(), frames);
    for (size_t i = 0; i < back.size(); i += 13)
        ASSERT_NEAR(back[i], tone[i], 16) << i;
    if (HaveTool("soxi")) {
        EXPECT_EQ(CaptureCommand("soxi -s '" + path + "'"), std::to_string(frames) + "\n");
    }
}

TEST_F(RecorderTest, LevelsArePostedEveryOtherBlockAndMeasureEachChannel)
{
    const int64_t blocks = 20;
    std::vector<int32_t> feed(static_cast<size_t>(blocks * kBlock) * 2);
    for (int64_t f = 0; f < blocks * kBlock; ++f) {
        feed[f * 2] = (f % 2 ? 1 : -1) * 131072;    // 0 dB
        feed[f * 2 + 1] = (f % 2 ? 1 : -1) * 65536; // -6 dB
    }
    SetFeed("stereo", feed);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    for (int64_t b = 0; b < blocks; ++b) {
        fake_.backend.StepCapture(kBlock);
        ASSERT_TRUE(WaitUntil(queue_, [&] { return sink_->Frames() >= (b + 1) * kBlock; }));
        queue_.DeliverPending();
    }
    WaitUntil(
        queue_, [] { return false; }, 50);
    // (44100 / 4410) / 20 is 0: a post whenever the shared counter passed 0.
    EXPECT_GE(events_.levels, 9);
    EXPECT_LE(events_.levels, 11);
    EXPECT_EQ(events_.lastLevels.count, 2);
    EXPECT_EQ(events_.lastLevels.levels[0], 0);
    EXPECT_EQ(events_.lastLevels.levels[1], -6);
    EXPECT_EQ(events_.lastLevels.startThreshold, -30);
    EXPECT_EQ(events_.lastLevels.quietThreshold, -34);
    EXPECT_GT(events_.lastPosition, 1000);
    recorder_->Stop();
}

TEST_F(RecorderTest, StartRefusesAFailedSinkAndAMissingDevice)
{
    LSoundSinkPtr failed;
    LSetFailedSink(failed);
    EXPECT_FALSE(recorder_->Start(failed, 0, -30, 0, kRecorderStartRecording));
    recorder_->SetSelection({7, 0, 0});
    EXPECT_FALSE(Start(0, -30, 0, kRecorderStartRecording));
    EXPECT_EQ(recorder_->GetState(), kRecorderStopped);
    EXPECT_EQ(sinkPtr_->GetRefCount(), 1); // dropped again
    recorder_->Stop();
    EXPECT_TRUE(events_.calls.empty()); // nothing ran, so nothing stopped
}

TEST_F(RecorderTest, WaitForGoHoldsTheCaptureBack)
{
    const auto tone = Tone(10 * kBlock, 2, 0.5);
    SetFeed("stereo", tone);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording | kRecorderWaitForGo));
    EXPECT_EQ(fake_.backend.OpenCaptureCount(), 1);
    fake_.backend.StepCapture(kBlock); // not started: nothing reaches the ring
    EXPECT_EQ(recorder_->GetStream().GetFramesCaptured(), 0);
    recorder_->Go();
    // Running means the device has started: from here on every step reaches
    // the ring. A flag raised before the device starts lets the steps fall
    // through and the recording ends up empty.
    ASSERT_TRUE(WaitUntil(queue_, [&] { return recorder_->GetStream().IsRunning(); }));
    Step(10 * kBlock);
    EXPECT_EQ(recorder_->GetStream().GetFramesCaptured(), 10 * kBlock);
    recorder_->Stop();
    EXPECT_EQ(sink_->Samples(), tone);
}

TEST_F(RecorderTest, AnInputGoneBeforeGoFinishesTheRecordingInsteadOfHoldingTheSink)
{
    SetFeed("stereo", Tone(kBlock, 2, 0.5));
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording | kRecorderWaitForGo));
    fake_.backend.Unplug("stereo");
    recorder_->Go();
    ASSERT_TRUE(WaitUntil(queue_, [&] { return events_.stopped == 1; }));
    EXPECT_EQ(recorder_->GetState(), kRecorderStopped);
    EXPECT_EQ(sinkPtr_->GetRefCount(), 1); // released, so a file sink is finished
}

TEST_F(RecorderTest, AnInputThatFallsSilentForGoodFinishesTheFile)
{
    SetFeed("stereo", Tone(5 * kBlock, 2, 0.5));
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    Step(5 * kBlock);
    // No more data: after three seconds the capture ends by itself.
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return events_.stopped == 1; }, 8000));
    EXPECT_EQ(sink_->Frames(), 5 * kBlock);
    EXPECT_EQ(sinkPtr_->GetRefCount(), 1);
}

TEST_F(RecorderTest, AWavFileFedByTheClockIsRecordedWhole)
{
    TempDir dir;
    const std::string path = dir.Path("feed.wav");
    auto tone = Tone(2 * 44100, 2, 0.5);
    for (int32_t& v : tone)
        v = v / 16 * 16; // what a 16-bit file holds
    {
        LWaveFormatBlock format;
        LSetWaveFormatBlock(format, 1, 44100, 2, 16);
        LSoundSinkPtr file;
        CreateSoundSinkForFormat(file, path.c_str(), format);
        file->Write(tone.data(), 2 * 44100);
    }
    ASSERT_TRUE(fake_.backend.SetInputFeedFromWav("stereo", path.c_str()));
    fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 20.0);
    ASSERT_TRUE(Start(0, -30, kNoSilenceCut, kRecorderStartRecording));
    ASSERT_TRUE(
        WaitUntil(queue_, [&] { return recorder_->GetStream().GetFramesTaken() >= 2 * 44100 + kBlock; }));
    recorder_->Stop();
    const auto got = sink_->Samples();
    ASSERT_GE(got.size(), tone.size());
    EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + tone.size()), tone);
    for (size_t i = tone.size(); i < got.size(); ++i)
        ASSERT_EQ(got[i], 0); // the device goes on with silence after the file
    EXPECT_EQ(recorder_->GetLostFrames(), 0);
}

// The whole program stopped for longer than the wait for sound (SIGSTOP,
// then SIGCONT): the first wait comes back seconds late with nothing, and the
// server's backlog arrives as soon as the program runs again. That time was
// not the server's: the stream waits on and takes the backlog.
class FrozenOnceContext : public LProcessContext
{
public:
    explicit FrozenOnceContext(std::function<void()> onWake) : onWake_(std::move(onWake)) {}
    bool IsStopRequested() override { return false; }
    bool WaitForStop(uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 50)));
        return false;
    }
    int WaitForStopOrSignal(const LSignalObject* signal, uint32_t ms) override
    {
        if (waits_++ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(LSoundInputStream::kSlotWaitMs + 200));
            return LWaitTimedOut;
        }
        if (waits_ == 2)
            onWake_();
        return signal->Wait(ms) ? LWaitSignalled : LWaitTimedOut;
    }
    int WaitForStopOrPollSet(LPollSet*, uint32_t) override { return LWaitTimedOut; }

private:
    std::function<void()> onWake_;
    int waits_ = 0;
};

// A stop that comes while the input still holds more than the ring (a
// program stopped for longer than twenty seconds, with Stop pressed inside
// the stop, and a server that kept all of it): the input hands its backlog
// over as the capture ends, and every frame of it is in the take, with no
// loss told. A stretch the input dropped after it, with no sound after it,
// is told as the input's, with its length, at the end of the take.
TEST_F(RecorderTest, AStopKeepsEveryFrameTheInputStillHeldAndTellsWhatItDroppedAfterIt)
{
    struct Case
    {
        const char* name;
        int64_t droppedAfter;
    };
    for (const Case& c : {Case{"all of it kept", 0}, Case{"a stretch dropped after it", 5 * kBlock + 321}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        const int64_t before = 3 * kBlock + 17; // taken while recording
        const int64_t backlog = 250 * kBlock + 999;
        const auto feed = NumberedFrames(before + backlog + 10 * kBlock);
        SetFeed("stereo", feed);
        fake_.backend.SetStopBacklog(backlog, c.droppedAfter);
        ASSERT_TRUE(Start(0, -127, kNoSilenceCut, kRecorderStartRecording));
        ASSERT_GT(backlog, static_cast<int64_t>(recorder_->GetStream().GetSlotCount()) * kBlock)
            << "the backlog fits into the ring";
        Step(before);
        recorder_->Stop();
        EXPECT_EQ(sink_->Frames(), before + backlog);
        EXPECT_TRUE(sink_->Samples() == Slice(feed, 2, 0, before + backlog))
            << "the take is not the frames played up to the stop";
        EXPECT_EQ(recorder_->GetLostFrames(), c.droppedAfter);
        EXPECT_EQ(events_.lost, c.droppedAfter);
        if (c.droppedAfter == 0) {
            EXPECT_TRUE(events_.gaps.empty());
        } else {
            EXPECT_EQ(events_.gaps, (std::vector<std::array<int64_t, 2>>{
                                        {LSoundRecorder::FramesToMs(c.droppedAfter, 44100),
                                         LSoundRecorder::FramesToMs(before + backlog, 44100)}}));
            EXPECT_EQ(events_.causes, std::vector<int32_t>{kSoundLossInputDropped});
        }
        EXPECT_EQ(events_.gapsAtStop, events_.gaps.size());
        fake_.backend.SetStopBacklog(0);
    }
}

TEST_F(RecorderTest, AWaitTheProgramWasStoppedForIsNotBlamedOnTheInput)
{
    SetFeed("stereo", NumberedFrames(2 * kBlock));
    LSoundInputStream stream;
    stream.selection = recorder_->GetSelection();
    LSoundSinkPtr sink(new MemorySink(44100, 2));
    ASSERT_TRUE(stream.Open(sink));
    ASSERT_TRUE(stream.Start());
    FrozenOnceContext context([&] { fake_.backend.StepCapture(kBlock); });
    std::vector<int32_t> block(static_cast<size_t>(stream.GetSamplesPerBuffer()));
    int64_t frames = 0;
    EXPECT_TRUE(stream.TakeBlock(&context, block.data(), &frames));
    EXPECT_EQ(frames, kBlock);
    stream.Close();
}

// Readings of where a source's capture stood, against the time that passed
// between them: only across a stall of this process, and only beyond what
// the readings can be off by, is sound counted as lost. Before the readings
// have shown how far they can be off, that is a tenth of a second and more.
TEST(CaptureLossCheck, CountsWhatTheTimeAcrossAStallDoesNotHold)
{
    struct Case
    {
        const char* name;
        bool stall;           // a stall noticed between the two readings
        bool askedAfterStall; // the second reading asked for after it was noticed
        int64_t microseconds; // between the readings
        int64_t moved;        // frames the capture moved on by
        int64_t lost;
    };
    const Case cases[] = {
        {"no stall: a source slower than the clock loses nothing", false, true, 30000000, 30 * 44100 - 4410,
         0},
        {"a stall the server kept everything of", true, true, 16000000, 16 * 44100 - 2000, 0},
        {"a stall longer than the server keeps", true, true, 30000000, 24 * 44100, 6 * 44100},
        // It may stand after the stall: what it shows is told, and the one
        // asked after the stall decides the rest.
        {"a reading asked before the stall was noticed", true, false, 30000000, 24 * 44100, 6 * 44100},
        {"just over the tolerance", true, true, 10000000, 10 * 44100 - 5400, 5400},
        {"just under it", true, true, 10000000, 10 * 44100 - 5300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCaptureLossCheck check(44100);
        EXPECT_EQ(check.NoteReading(1000000, 1000, false), 0);
        if (c.stall)
            check.NoteStall();
        EXPECT_EQ(check.NoteReading(1000000 + c.microseconds, 1000 + c.moved, c.askedAfterStall), c.lost);
        // A reading asked before the stall was noticed leaves the stall
        // open; after a decision the next stall starts afresh.
        EXPECT_EQ(check.IsStalled(), c.stall && !c.askedAfterStall);
    }
    // After a reading asked before the stall, the one asked after it counts
    // from there.
    LCaptureLossCheck check(44100);
    check.NoteReading(0, 0, false);
    check.NoteStall();
    EXPECT_EQ(check.NoteReading(100000, 4410, false), 0);
    EXPECT_EQ(check.NoteReading(20100000, 4410 + 12 * 44100, true), 8 * 44100);
}

// Once the readings of a running capture have shown how far one can be off
// (a source that hands its sound over in blocks: each reading misses by up
// to a block), a loss longer than that is told, however short, and one
// within it is not; a source whose readings never miss has its losses told
// down to a few milliseconds, the clocks' drift across the stall allowed.
// A reading that is off shows it both ways (it misses the one before it,
// and the next misses it the other way): a source that hands over at once
// what it kept before the capture ran, or loses a stretch while this
// process runs, moves every later reading by the same amount and is no
// such miss, however long.
TEST(CaptureLossCheck, LossesDownToWhatTheReadingsMissByAreTold)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> offBy; // how far the readings before the stall are off, in turn
        int64_t lost;               // frames lost across a 20 s stall
        int64_t told;
        int64_t stepAt = -1; // from this reading on, every reading stands this much further on
        int64_t step = 0;
        int readings = 32; // a quarter of a second apart, before the stall
    };
    const std::vector<int64_t> blocks = {0, 441, 120, 300, 0, 441}; // misses of up to 441 frames (10 ms)
    const std::vector<int64_t> steady = {0};
    const Case cases[] = {
        {"blocks: 15 ms lost", blocks, 662, 662},
        {"blocks: 12.5 ms lost", blocks, 551, 551},
        {"blocks: 9 ms lost, within a block", blocks, 397, 0},
        {"steady: 5 ms lost", steady, 220, 220},
        {"steady: 3 ms lost, within the drift of 20 s", steady, 132, 0},
        // The readings of the first four seconds: the source hands over two
        // seconds it kept before the capture ran, all at once.
        {"blocks after a backlog at the start: 300 ms lost", blocks, 13230, 13230, 1, 2 * 44100, 16},
        {"steady after a backlog at the start: 50 ms lost", steady, 2205, 2205, 1, 2 * 44100, 16},
        {"blocks after a backlog mid-way: 15 ms lost", blocks, 662, 662, 20, 44100},
        {"blocks after a backlog mid-way: 9 ms lost, within a block", blocks, 397, 0, 20, 44100},
        {"steady after a stretch the source lost: 50 ms lost", steady, 2205, 2205, 20, -44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCaptureLossCheck check(44100);
        EXPECT_EQ(check.ToleranceFrames(), 5292) << "nothing learned yet";
        int64_t us = 0;
        int64_t offBy = 0;
        for (int i = 0; i < c.readings; ++i, us += 250000) {
            offBy = c.offBy[i % c.offBy.size()] + (c.stepAt >= 0 && i >= c.stepAt ? c.step : 0);
            EXPECT_EQ(check.NoteReading(us, us * 441 / 10000 + offBy, false), 0);
        }
        check.NoteStall();
        us += 20000000 - 250000;
        EXPECT_EQ(check.NoteReading(us, us * 441 / 10000 + offBy - c.lost, true), c.told);
    }
}

// A sink's monitor hands its sound over a block at a time (100 ms here),
// each rendered ahead of the clock as it comes: a reading stands up to a
// block behind where the one just after the block stood. One reading after
// a stall is then off by up to a block either way, and a loss told by it
// brought what follows up to a block early, or late. Readings asked just
// after each block, before the stall and after it, measure the loss to a
// few frames, down to a fraction of a block; one that moved nothing tells
// nothing, nor does a source that stands a little behind after a long stall
// while no reading showed a loss.
TEST(CaptureLossCheck, ASourceThatHandsOverBlocksHasItsLossMeasuredByTheReadingsJustAfterThem)
{
    struct Case
    {
        const char* name;
        int64_t lost;      // frames the server dropped across the stall
        int64_t behind;    // frames the source stands behind after it, lost or not
        int64_t stallEnds; // microseconds into a block the stall ends
        int64_t told;
    };
    const Case cases[] = {
        {"a block lost, the stall ending just before a block", 4410, 0, 99000, 4410},
        {"a block lost, the stall ending just after one", 4410, 0, 1000, 4410},
        {"half a block lost", 2205, 0, 50000, 2205},
        {"half a block lost, the stall ending just after a block", 2205, 0, 1000, 2205},
        {"three blocks lost", 13230, 0, 30000, 13230},
        {"nothing lost, the stall ending just before a block", 0, 0, 99000, 0},
        {"nothing lost, the stall ending just after one", 0, 0, 1000, 0},
        {"nothing lost, the source 5 ms behind its clock", 0, 220, 60000, 0},
        {"nothing lost, the source 5 ms behind its clock, the stall ending just after a block", 0, 220, 1000,
         0},
    };
    constexpr int64_t kBlock = 4410;
    constexpr int64_t kBlockUs = 100000;
    // Where the source stands at us: the blocks come at whole tenths of a
    // second, each 30 ms ahead of the clock.
    auto position = [&](int64_t us, int64_t missing) {
        return (us / kBlockUs + 1) * kBlock + 1323 - missing;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCaptureLossCheck check(44100);
        check.SetBlockFrames(kBlock);
        int64_t us = 0;
        // Four seconds of readings: one just after each block (a millisecond
        // late), and the watch's every quarter of a second.
        for (int block = 0; block < 40; ++block) {
            us = block * kBlockUs + 1000;
            EXPECT_EQ(check.NoteReading(us, position(us, 0), false), 0);
            if (block % 5 == 2) {
                us = block * kBlockUs + 50000;
                EXPECT_EQ(check.NoteReading(us, position(us, 0), false), 0);
            }
        }
        check.NoteStall();
        // Twenty seconds later, at the given point of a block.
        const int64_t missing = c.lost + c.behind;
        const int64_t end = 240 * kBlockUs + c.stallEnds;
        // What this one shows is off by up to a block.
        const int64_t first = check.NoteReading(end, position(end, missing), true);
        EXPECT_TRUE(check.IsSettling());
        // The readings after the next blocks, the first of them 3 ms late.
        for (int block = 241; block <= 243; ++block) {
            const int64_t at = block * kBlockUs + (block == 241 ? 3000 : 1000);
            check.NoteReading(at, position(at, missing), false);
            if (check.HasSettled())
                break;
        }
        ASSERT_TRUE(check.HasSettled());
        EXPECT_NEAR(static_cast<double>(check.SettledLoss(first > 0)), static_cast<double>(c.told), 44.1 * 2)
            << "the reading after the stall showed " << first;
        check.EndSettling();
        EXPECT_FALSE(check.IsSettling());
    }
}

// A sink's monitor on a loaded machine may hand one block over unevenly:
// its readings stand a quarter of a block or a whole one higher, and the
// next block's take that back. The source stands where the blocks around
// it do, and a stall soon after loses what the take misses, no more. A
// source that moves on by a step once and for all stands at the new level
// from then on: a loss after it counts from there. Of a source fed from
// outside (the server tells nothing of its queue), blocks around one in
// step may stand lower because the feed came late: that one shows where
// the source stands.
TEST(CaptureLossCheck, ABlockHandedOverUnevenlyBeforeAStallAddsNothingToItsLoss)
{
    struct Case
    {
        const char* name;
        int64_t up;   // frames the block stands higher than the time says
        bool stays;   // the blocks after it stand as high
        bool fedLate; // a source fed from outside, whose other blocks came late
    };
    const Case cases[] = {
        {"a quarter of a block higher, taken back", 1120, false, false},
        {"a block higher, taken back", 4410, false, false},
        {"a quarter of a block higher for good", 1120, true, false},
        {"a block in step between late ones of a source fed from outside", 1120, false, true},
    };
    constexpr int64_t kBlock = 4410;
    constexpr int64_t kBlockUs = 100000;
    constexpr int64_t kLost = 4844;
    constexpr int kUneven = 35; // of forty blocks before the stall
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCaptureLossCheck check(44100);
        check.SetBlockFrames(kBlock);
        check.SetQueue(c.fedLate ? LCaptureLossCheck::Queue::kUnknown : LCaptureLossCheck::Queue::kRoom);
        auto position = [&](int block, int64_t us, int64_t missing) {
            const bool up = block == kUneven || (c.stays && block > kUneven);
            return (us / kBlockUs + 1) * kBlock + 1323 + (up ? c.up : 0) - missing;
        };
        for (int block = 0; block < 40; ++block)
            for (const int64_t into : {1000, 2000, 50000}) {
                const int64_t us = block * kBlockUs + into;
                EXPECT_EQ(check.NoteReading(us, position(block, us, 0), false), 0);
            }
        check.NoteStall();
        const int64_t end = 58 * kBlockUs + 1000;
        check.NoteReading(end, position(58, end, kLost), true);
        for (int block = 59; block <= 61 && !check.HasSettled(); ++block) {
            const int64_t at = block * kBlockUs + 1000;
            check.NoteReading(at, position(block, at, kLost), false);
        }
        ASSERT_TRUE(check.HasSettled());
        // Fed late, the source stood where that block shows it: measured
        // from there, the loss takes in how late the feed is after it.
        EXPECT_NEAR(static_cast<double>(check.SettledLoss(true)),
                    static_cast<double>(kLost + (c.fedLate ? c.up : 0)), 44.1 * 2);
    }
}

// A stall noticed again as this process catches up on the one before (its
// watch came late behind the backlog, or it was starved once more) before
// that one's loss was measured: the loss is still measured from the
// readings before the first, not from those between, which stand where the
// loss left them and would tell nothing lost. Whatever the second lost
// besides is told with it.
TEST(CaptureLossCheck, AStallNoticedAgainWhileTheLossIsMeasuredKeepsThatLoss)
{
    constexpr int64_t kBlock = 4410;
    constexpr int64_t kBlockUs = 100000;
    for (const int64_t more : {int64_t{0}, int64_t{3000}}) {
        SCOPED_TRACE(more);
        LCaptureLossCheck check(44100);
        check.SetBlockFrames(kBlock);
        int64_t missing = 0;
        auto position = [&](int64_t us) { return (us / kBlockUs + 1) * kBlock + 1323 - missing; };
        for (int block = 0; block < 40; ++block) {
            const int64_t us = block * kBlockUs + 1000;
            EXPECT_EQ(check.NoteReading(us, position(us), false), 0);
        }
        // Thirty seconds stopped; the server kept some and dropped 228,492.
        check.NoteStall();
        missing = 228492;
        int64_t us = 340 * kBlockUs + 1000;
        EXPECT_GT(check.NoteReading(us, position(us), true), 0);
        us += 20000;
        check.NoteReading(us, position(us), false);
        // Noticed again before a block has come.
        check.NoteStall();
        missing += more;
        us += 40000;
        check.NoteReading(us, position(us), false);
        us += 30000;
        check.NoteReading(us, position(us), true);
        for (int block = 342; block <= 345 && !check.HasSettled(); ++block) {
            us = block * kBlockUs + 1000;
            check.NoteReading(us, position(us), false);
        }
        ASSERT_TRUE(check.HasSettled());
        EXPECT_NEAR(static_cast<double>(check.SettledLoss(true)), static_cast<double>(missing), 44.1 * 2);
    }
}

// After a stall longer than the server keeps, this process catches up on
// what the server kept while its queue stays full: the server goes on
// dropping blocks that do not fit, after the stall's loss was measured, and
// each such drop is told with its length (a reading that came late, the
// next back up, is none). Once the queue has room nothing more is dropped:
// a source that then hands its sound over late (its feeder starved of the
// processor) stands behind the time for a while without having lost
// anything, and the stall's loss is what the readings up to then showed.
TEST(CaptureLossCheck, WhatTheServerDropsWhileItsQueueIsFullIsToldAndALateSourceIsNot)
{
    using Queue = LCaptureLossCheck::Queue;
    struct Case
    {
        const char* name;
        int64_t lost;        // frames dropped across the stall
        int64_t laterDrop;   // frames dropped 300 ms after it, the queue still full
        int64_t lateReading; // one reading at 200 ms comes this much late
        int64_t lateSource;  // frames the source falls behind once the queue has room, then makes good
        int64_t fullFor;     // readings after the stall that find the queue full
        int64_t dropAfterUs = 300000; // when the later drop comes after the stall
        int64_t runUs = 4000000;      // how long the capture ran before the stall
    };
    const Case cases[] = {
        {"a block dropped after the stall's loss was measured", 4410, 2855, 0, 0, 40},
        {"two blocks dropped after it", 4410, 8820, 0, 0, 40},
        {"a late reading while the queue is full", 4410, 0, 3000, 0, 40},
        {"a source late once the queue has room", 2205, 0, 0, 3000, 3},
        {"a source late once the queue has room, nothing lost", 0, 0, 0, 3000, 3},
        {"a block in part dropped just after the stall, the queue with room before the next", 4410, 2475, 0,
         0, 3, 10000},
        {"a block dropped after a stall that came just after the start", 4410, 4410, 0, 0, 40, 30000, 50000},
    };
    constexpr int64_t kBlock = 4410;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCaptureLossCheck check(44100);
        check.SetBlockFrames(kBlock);
        check.SetQueue(Queue::kRoom);
        // Four seconds of readings, 10 ms apart, steady.
        int64_t us = 0;
        for (; us < c.runUs; us += 10000)
            EXPECT_EQ(check.NoteReading(us, us * 441 / 10000, false), 0);
        check.NoteStall();
        us += 20000000;
        int64_t missing = c.lost;
        int64_t told = 0;
        int64_t settled = -1;
        for (int i = 0; i < 100; ++i, us += 10000) {
            const int64_t since = i * 10000;
            if (since == c.dropAfterUs)
                missing += c.laterDrop;
            // The late source falls behind a little more each reading,
            // and hands over all it owes at once at 300 ms.
            int64_t behind = since == 200000 ? c.lateReading : 0;
            if (i >= c.fullFor && since < 300000)
                behind += c.lateSource * since / 300000;
            check.SetQueue(i < c.fullFor ? Queue::kFull : Queue::kRoom);
            const int64_t lost = check.NoteReading(us, us * 441 / 10000 - missing - behind, i == 0);
            if (i > 0)
                told += lost;
            if (check.HasSettled()) {
                check.WatchAfterSettling();
                settled = check.SettledLoss(true);
                check.EndSettling();
            }
        }
        ASSERT_GE(settled, 0) << "the stall's loss was never measured";
        EXPECT_NEAR(static_cast<double>(settled + told), static_cast<double>(c.lost + c.laterDrop), 44.1 * 2)
            << settled << " measured with the stall, " << told << " after it";
    }
}

// A server whose record queue for the stream is full drops each block the
// source hands it that does not fit whole, and takes in those that fit the
// room left: slivers of sound with holes between, all while this process
// did not run. The gap of the stall stands after them: every frame of the
// take stands where the time says or, a sliver, sooner (no reading shows
// when a sliver came), and none later; what came before the queue filled
// and after this process ran again stands exactly where the time says.
// The reading that decides the stall comes a little after this process
// runs again, the server having taken in nothing since (its queue still
// full) or, having sent on what it held, all the source captured since.
TEST(CaptureLossCheck, SliversTheServerKeptWhileItsQueueWasFullStandBeforeTheGap)
{
    struct Case
    {
        const char* name;
        int64_t readingAfter; // frames of time from when this process runs again to the reading
        bool sentOn;          // the server has sent on what it held by the reading, and took in since
    };
    const Case cases[] = {
        {"the reading at once, the queue still full", 13, false},
        {"the reading 2 ms on, the queue still full", 88, false},
        {"the reading 30 ms on, the queue with room", 1323, true},
    };
    constexpr int64_t kQueue = 44100;
    constexpr int64_t kBlock = 441;
    // Blocks as a pipe source hands them over: of all sizes.
    const int64_t sizes[] = {kBlock, 300, 37, kBlock, 120, 5, kBlock, 64, 2, kBlock, 17, kBlock, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the server took in: for each frame of the stream, the frame of
        // the time it was captured at.
        std::vector<int64_t> captured;
        int64_t time = 0;
        size_t block = 0;
        auto handOver = [&](bool fits) {
            const int64_t n = sizes[block++ % std::size(sizes)];
            for (int64_t i = 0; fits && i < n; ++i)
                captured.push_back(time + i);
            time += n;
        };
        // Two seconds sent on as they come; then this process stops, and
        // the server keeps what fits its queue for twenty seconds.
        while (time < 2 * 44100)
            handOver(true);
        int64_t serverRead = static_cast<int64_t>(captured.size());
        while (time < 22 * 44100)
            handOver(static_cast<int64_t>(captured.size()) + sizes[block % std::size(sizes)] - serverRead <=
                     kQueue);
        const int64_t ranAgain = time;
        while (time < ranAgain + c.readingAfter)
            handOver(c.sentOn);
        if (c.sentOn)
            serverRead = static_cast<int64_t>(captured.size());
        const int64_t gapAt = LCaptureLossCheck::StallGapAt(static_cast<int64_t>(captured.size()),
                                                            time - ranAgain, serverRead, kQueue, kBlock);
        while (time < ranAgain + 44100)
            handOver(true);

        const int64_t lost = time - static_cast<int64_t>(captured.size());
        ASSERT_GT(lost, 0);
        int64_t slivers = 0;
        bool filled = false;
        for (size_t f = 0; f < captured.size(); ++f) {
            const int64_t stands = static_cast<int64_t>(f) + (static_cast<int64_t>(f) >= gapAt ? lost : 0);
            const int64_t at = captured[f];
            filled = filled || at != static_cast<int64_t>(f);
            ASSERT_LE(stands, at) << "frame " << f << " of the stream stands " << stands - at
                                  << " frames later than it came";
            if (!filled || at >= ranAgain)
                ASSERT_EQ(stands, at) << "frame " << f << " of the stream";
            else
                ++slivers;
        }
        EXPECT_GT(slivers, 0) << "the server kept no slivers";
    }
}

// A server that moves its capture on a cycle at a time (a graph that runs
// 1024 frames at a time; at 48 kHz and taken at 44.1 kHz, a step of 1881.6
// frames for two of them): a reading stands where the last cycle left it,
// up to a whole cycle behind the time. Readings that come just after each
// cycle miss by nothing, yet the one after a stall may come anywhere in a
// cycle; readings whose phase drifts miss by a little each, one way, until
// a cycle more comes the other way at once. Neither is sound lost: a stall
// that loses nothing tells nothing at any phase, and one that loses more
// than two cycles (what the readings can tell from none) is told to within
// one. The reading after the stall may stand a cycle further behind (the
// server busy handing over what it kept), which loses nothing either. A
// burst of readings asked one after another just before the stall does not
// push what the readings before it showed out of what is learned.
TEST(CaptureLossCheck, ASourceThatMovesACycleAtATimeLosesNothingWithinOne)
{
    struct Case
    {
        const char* name;
        int64_t frames;   // the source moves on by so many frames
        int64_t cycles;   // in so many cycles
        bool steadyPhase; // each reading comes just after a cycle, not when asked
        int64_t lost;     // frames lost across the stall
        // Before the stall, a second of readings asked one after another
        // (as while the sound held back after an earlier stall comes in).
        bool burst = false;
        // The reading after the stall stands so many cycles further behind.
        int64_t lateCycles = 0;
    };
    const Case cases[] = {
        {"1024-frame cycles at a steady phase, nothing lost", 1024, 1, true, 0},
        {"1024-frame cycles at a steady phase, a burst of readings, nothing lost", 1024, 1, true, 0, true},
        {"1024-frame cycles at a steady phase, the reading after the stall a cycle late, nothing lost", 1024,
         1, true, 0, false, 1},
        {"1024-frame cycles at a steady phase, 50 ms lost", 1024, 1, true, 2205},
        {"1881.6-frame steps at a drifting phase, nothing lost", 9408, 5, false, 0},
        {"1881.6-frame steps at a drifting phase, 100 ms lost", 9408, 5, false, 4410},
        {"1881.6-frame steps at a steady phase, nothing lost", 9408, 5, true, 0},
        {"1881.6-frame steps at a steady phase, 100 ms lost", 9408, 5, true, 4410},
    };
    auto frameAt = [](int64_t us) { return us * 441 / 10000; };
    auto usOfFrame = [](int64_t frame) { return (frame * 10000 + 440) / 441; };
    for (const Case& c : cases) {
        // The cycle a frame lies in, and the first frame of a cycle.
        auto cycleOf = [&](int64_t frame) { return frame * c.cycles / c.frames; };
        auto startOf = [&](int64_t cycle) { return (cycle * c.frames + c.cycles - 1) / c.cycles; };
        auto position = [&](int64_t us) { return startOf(cycleOf(frameAt(us))); };
        // The stall ends at every phase of a cycle in turn, up to its last frame.
        for (int eighth = 0; eighth <= 8; ++eighth) {
            SCOPED_TRACE(std::string(c.name) + ", the stall ending " + std::to_string(eighth) +
                         "/8 into a cycle");
            LCaptureLossCheck check(44100);
            check.SetMovesByCycles(true);
            int64_t us = 0;
            for (int i = 0; i < 32; ++i) {
                us = 250000 * i + 600 * i; // the watch's timer, a little late each time
                // At a steady phase the server's time of the reading is the
                // start of the cycle after it was asked.
                if (c.steadyPhase)
                    us = usOfFrame(startOf(cycleOf(frameAt(us)) + 1));
                EXPECT_EQ(check.NoteReading(us, position(us), false), 0);
            }
            for (int i = 0; c.burst && i < 10000; ++i) {
                us += 100;
                EXPECT_EQ(check.NoteReading(us, position(us), false), 0);
            }
            check.NoteStall();
            // A second and a half later, into the cycle the stall ends in.
            const int64_t start = startOf(cycleOf(frameAt(us + 1500000)) + 1);
            const int64_t end = usOfFrame(start + (c.frames / c.cycles - 1) * eighth / 8);
            const int64_t late =
                startOf(cycleOf(frameAt(end))) - startOf(cycleOf(frameAt(end)) - c.lateCycles);
            const int64_t told = check.NoteReading(end, position(end) - late - c.lost, true);
            if (c.lost == 0) {
                EXPECT_EQ(told, 0);
            } else {
                EXPECT_GT(told, 0);
                EXPECT_NEAR(static_cast<double>(told), static_cast<double>(c.lost),
                            static_cast<double>(c.frames) / static_cast<double>(c.cycles));
            }
        }
    }
}

// What a stream delivers once the process runs again after a stall is held
// back until a reading asked for since then, and handed over behind the gap
// the server skipped: numbered frames come out in the order they were
// played, with the gap where the sound went missing. Without a stall, or
// with a reading asked before it, nothing is held or settled.
TEST(CaptureResumeHold, SoundReadAfterAStallGoesBehindTheGapTheServerSkipped)
{
    constexpr int64_t kSecond = 1000000;
    LCaptureResumeHold hold(kSecond, kSecond);
    hold.Reset(2);            // one 16-bit channel
    std::vector<int64_t> out; // frame numbers; -n for a gap of n frames
    auto data = [&](const uint8_t* bytes, int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) {
            int16_t v;
            std::memcpy(&v, bytes + i * 2, 2);
            out.push_back(v);
        }
    };
    auto gap = [&](int64_t frames) { out.push_back(-frames); };
    auto read = [&](int64_t nowUs, int16_t first, int frames) {
        const bool began = hold.NoteRun(nowUs);
        std::vector<int16_t> block;
        for (int i = 0; i < frames; ++i)
            block.push_back(static_cast<int16_t>(first + i));
        if (hold.IsHolding())
            hold.HoldData(reinterpret_cast<const uint8_t*>(block.data()), frames, nowUs);
        else
            data(reinterpret_cast<const uint8_t*>(block.data()), frames);
        return began;
    };

    // Running: reads a tenth of a second apart hold nothing.
    EXPECT_FALSE(read(0, 1, 3));
    EXPECT_FALSE(read(kSecond / 10, 4, 3));
    EXPECT_FALSE(hold.IsHolding());
    // Stopped for 30 s: the first read after it begins a hold.
    EXPECT_TRUE(read(31 * kSecond, 100, 2));
    EXPECT_FALSE(read(31 * kSecond + 1000, 102, 2)) << "one hold per stall";
    hold.HoldHole(5); // a hole the stream marked, in its place among the held
    EXPECT_FALSE(hold.Settles(30 * kSecond)) << "a reading asked before the stall shows nothing of it";
    EXPECT_FALSE(hold.Settles(31 * kSecond - 1)) << "nor one asked before the first block came";
    EXPECT_FALSE(hold.IsOverdue(31 * kSecond + 2000));
    ASSERT_TRUE(hold.Settles(31 * kSecond));
    hold.Release(90, data, gap);
    EXPECT_EQ(out, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, -90, 100, 101, 102, 103, -5}));
    EXPECT_FALSE(hold.IsHolding());
    EXPECT_FALSE(read(31 * kSecond + 100000, 104, 1));
    EXPECT_EQ(out.back(), 104);

    // A reading that never comes: the hold lets go after its time. One
    // asked as the hold began, before any block came, does not settle it.
    LCaptureResumeHold empty(kSecond, kSecond);
    empty.Reset(2);
    empty.NoteRun(0);
    EXPECT_TRUE(empty.NoteRun(30 * kSecond));
    EXPECT_FALSE(empty.Settles(30 * kSecond + 10));
    EXPECT_FALSE(empty.HoldsData());
    EXPECT_TRUE(read(40 * kSecond, 200, 1));
    EXPECT_TRUE(hold.IsOverdue(41 * kSecond));
}

TEST(RecorderLevels, ChannelLevelsAndTimeConversions)
{
    EXPECT_EQ(LSoundRecorder::ChannelLevel(131072), 0);
    EXPECT_EQ(LSoundRecorder::ChannelLevel(0), -127);
    EXPECT_EQ(LSoundRecorder::ChannelLevel(65536), -6);
    EXPECT_EQ(LSoundRecorder::ChannelLevel(1), -102);
    EXPECT_EQ(LSoundRecorder::ChannelLevel(INT32_MAX), 84);
    LSoundLevelRecord record;
    const int32_t mono[] = {100, -131072, 5};
    EXPECT_EQ(LSoundRecorder::MeasureLevels(mono, 3, 1, record), 0);
    const int32_t stereo[] = {0, 65536, 0, -1000};
    EXPECT_EQ(LSoundRecorder::MeasureLevels(stereo, 2, 2, record), -6);
    EXPECT_EQ(record.levels[0], -127);
    EXPECT_EQ(LSoundRecorder::MeasureLevels(stereo, 2, 0, record), -127);
    EXPECT_EQ(LSoundRecorder::MsToFrames(1450, 44100), 63945);
    EXPECT_EQ(LSoundRecorder::MsToFrames(999, 48000), 47952);
    EXPECT_EQ(LSoundRecorder::FramesToMs(44100 + 441, 44100), 1010);
    EXPECT_EQ(LSoundRecorder::FramesToMs(100, 0), 0);
}

TEST(RecorderStream, BufferSizesFollowTheRate)
{
    EXPECT_EQ(LSoundInputStream::FramesPerBufferForRate(44100), 4410);
    // Twenty seconds of input, fewer where that would take more than 64 MiB,
    // never under four.
    EXPECT_EQ(LSoundInputStream::SlotCountFor(4410, 44100), 200u);
    EXPECT_EQ(LSoundInputStream::FramesPerBufferForRate(8000), 800);
    EXPECT_EQ(LSoundInputStream::SlotCountFor(800, 8000), 200u);
    EXPECT_EQ(LSoundInputStream::FramesPerBufferForRate(192000), 8192);
    EXPECT_EQ(LSoundInputStream::SlotCountFor(8192, 192000), 469u);
    EXPECT_EQ(LSoundInputStream::SlotCountFor(8192, 192000, 8), 235u);
    EXPECT_EQ(LSoundInputStream::SlotCountFor(8192, 192000, 64), 94u);
    EXPECT_EQ(LSoundInputStream::FramesPerBufferForRate(4000), 512);
    // All a server keeps for the stream comes on top, whatever the twenty
    // seconds came to, with a slot for a piece that ends inside one.
    EXPECT_EQ(LSoundInputStream::SlotCountFor(4410, 44100, 2, 1048576), 200u + 238u + 1u);
    EXPECT_EQ(LSoundInputStream::SlotCountFor(4410, 44100, 1, 2097152), 200u + 476u + 1u);
    EXPECT_EQ(LSoundInputStream::SlotCountFor(8192, 192000, 64, 16384), 94u + 2u + 1u);
}

} // namespace

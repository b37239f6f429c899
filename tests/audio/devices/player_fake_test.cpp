// The playback thread and its output stream against the in-process device
// layer, rendered step by step so that what reaches the output can be
// compared with the source.

#include "DeviceTestSupport.h"

#include "audio/devices/LResourceSound.h"
#include "audio/devices/LSoundDbTables.h"
#include "audio/devices/LSoundPipe.h"
#include "audio/devices/LSoundPlayer.h"
#include "audio/effects/LLevellerEffect.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace quorin::test;

namespace {

// An in-memory source over interleaved samples at 44100 Hz; its length is the sample count divided
// by the channel count.
class VectorSource : public LSoundSource
{
public:
    VectorSource(std::vector<int32_t> samples, uint8_t channels, uint32_t peakLimit = 0x7FFF0)
        : LSoundSource(44100, channels, peakLimit), samples_(std::move(samples))
    {
    }
    // Copies what is left up to the frames asked for and zero-fills the rest of the buffer. It
    // returns the frames copied but moves the position by all frames asked. Example: length 100,
    // position 90, 20 asked: 10 copied, 10 zeroed, position 110, returns 10.
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        // The clamp at 0 covers a position already past the end, which the full-size advance makes
        // possible: from 110 the next read copies nothing.
        const int64_t n = std::max<int64_t>(0, std::min(frames, GetLength() - position_));
        std::copy_n(samples_.begin() + position_ * channels_, n * channels_, buffer);
        std::fill(buffer + n * channels_, buffer + frames * channels_, 0);
        position_ += frames;
        return n;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return static_cast<int64_t>(samples_.size()) / channels_; }
    // Not clamped: a frame past the end reads as silence through the guard in Read.
    void Seek(int64_t frame) override { position_ = frame; }

private:
    std::vector<int32_t> samples_;
    int64_t position_ = 0;
};

// Counts and records the player's callbacks for the assertions; positions keep the order they were
// delivered in.
class Events : public LSoundPlayerListener
{
public:
    void OnPlayStarted(void*) override { ++started; }
    void OnPlayStopped(void*) override { ++stopped; }
    void OnPlayPosition(const int64_t* ms, void*) override { positions.push_back(*ms); }
    void OnPlayLevels(const LSoundLevelRecord* record, void*) override
    {
        ++levels;
        lastLevels = *record;
    }
    void OnPlayError(int32_t code, void*) override { error = code; }

    int started = 0;
    int stopped = 0;
    int levels = 0;
    int32_t error = 0;
    std::vector<int64_t> positions;
    LSoundLevelRecord lastLevels;
};

// Sets up a stereo default output "out" and a four-channel "quad". With stepped pacing, an output
// takes frames only when StepPlayback is called.
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake_.backend.AddOutput(MakeDevice("out", "Speakers", 2, "pci"));
        fake_.backend.AddOutput(MakeDevice("quad", "Surround", 4, "usb"));
        fake_.backend.SetDefaultOutput("out");
        fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kStepped);
        player_ = std::make_unique<LSoundPlayer>();
        // The listener is set before any Play, so the first started and stopped events are
        // counted.
        player_->SetListener(&events_, nullptr);
    }
    // events_ is declared after player_ and so is destroyed before it; resetting the player here
    // ends it while its listener still exists.
    void TearDown() override { player_.reset(); }

    // Renders in small steps, never faster than the player fills, until the
    // player stops or frames were rendered.
    void Render(int64_t frames = INT64_MAX, int64_t step = 441)
    {
        int64_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends on the stopped event, after the frames asked for (INT64_MAX means until the end),
        // or after 20 seconds.
        while (events_.stopped == 0 && done < frames && std::chrono::steady_clock::now() < end) {
            // The source belongs to the player thread: its position is
            // derived from the device's (position + queued), read atomically.
            LSoundPlayerDevice& device = player_->GetDevice();
            const int64_t length = player_->GetSource()->GetLength();
            // Waits until a whole step is queued, or the rest of the source is, so a step never
            // takes more than the player has filled.
            WaitUntil(queue_, [&] {
                return events_.stopped != 0 || device.QueuedFrames() >= step ||
                       device.GetPosition() + device.QueuedFrames() >= length;
            });
            fake_.backend.StepPlayback(step);
            done += step;
            // Runs the posted notifications on this thread; without this, events_.stopped never
            // changes and the loop would run to its deadline.
            queue_.DeliverPending();
        }
    }

    LPolledNotifyQueue queue_;
    FakeDevices fake_;
    std::unique_ptr<LSoundPlayer> player_;
    Events events_;
};

TEST_F(PlayerTest, PlaysTheSourceSampleForSampleAndReportsTheEnd)
{
    // 44223 frames come to 1002.79 ms, which the check on the last position below expects to be
    // cut down to 1002, and the length is not a whole number of render steps.
    const int64_t frames = 44100 + 123;
    const auto tone = Tone(frames, 2, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 2))));
    EXPECT_EQ(events_.started, 1);
    Render();
    ASSERT_EQ(events_.stopped, 1);
    const auto played = fake_.backend.PlayedSamples("out");
    ASSERT_GE(played.size(), tone.size());
    // Only the first tone.size() samples must match; what the steps render after the end must be
    // silence.
    EXPECT_EQ(std::vector<int32_t>(played.begin(), played.begin() + tone.size()), ToDevice(tone));
    for (size_t i = tone.size(); i < played.size(); ++i)
        ASSERT_EQ(played[i], 0);
    ASSERT_FALSE(events_.positions.empty());
    EXPECT_EQ(events_.positions.back(), 1002); // the whole length: 1 s and 123 frames
    EXPECT_TRUE(std::is_sorted(events_.positions.begin(), events_.positions.end()));
    EXPECT_GT(events_.levels, 0);
    EXPECT_EQ(events_.lastLevels.count, 2);
    // State 0: no flag is left set once playback has ended.
    EXPECT_EQ(player_->GetDevice().GetState(), 0);
}

// An output that holds a tenth of a second before it is heard, as a sound
// server and its sink do: the position shown is what has been heard, on
// through the last of the FIFO and what the output still holds, and the end
// is told once the last frame has been heard.
TEST_F(PlayerTest, ThePositionFollowsWhatIsHeardToTheEnd)
{
    // The output holds 4410 frames (100 ms) before they are heard, and each step renders 441
    // frames (10 ms).
    const int64_t frames = 44100 + 123, delay = 4410, step = 441;
    fake_.backend.SetOutputDelay(delay);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(Tone(frames, 2, 0.5), 2))));
    // The whole file fits the FIFO: from here on only the steps move it.
    LSoundPlayerDevice& device = player_->GetDevice();
    // The whole source queued first means the rendering steps alone decide what is heard.
    ASSERT_TRUE(WaitUntil(queue_, [&] { return device.QueuedFrames() == frames; }));
    int64_t elapsed = 0;
    // Frames heard are those stepped minus the delay, kept within [0, frames]. Example: 4851
    // stepped gives 441 heard, 10 ms.
    const auto heardMs = [&] {
        return LSoundPlayer::FramesToMs(std::clamp<int64_t>(elapsed - delay, 0, frames), 44100);
    };
    const auto shownMs = [&] { return events_.positions.empty() ? 0 : events_.positions.back(); };
    // The bound of three lengths ends the loop if the end is never told.
    while (events_.stopped == 0 && elapsed < 3 * frames) {
        fake_.backend.StepPlayback(step);
        elapsed += step;
        // Positions come about thirty times a second of output; once all
        // was heard, the end.
        const bool all = elapsed - delay >= frames;
        // 60 ms of slack covers positions posted only about every 33 ms of output; once all has
        // been heard, only the stop is waited for, for up to 2 s.
        ASSERT_TRUE(WaitUntil(
            queue_, [&] { return events_.stopped != 0 || (!all && shownMs() + 60 >= heardMs()); }, 2000))
            << "shown " << shownMs() << " ms with " << heardMs() << " ms heard";
        // One millisecond covers rounding between the two conversions.
        ASSERT_LE(shownMs(), heardMs() + 1) << "the position ran ahead of what was heard";
    }
    ASSERT_EQ(events_.stopped, 1);
    EXPECT_GE(elapsed - delay, frames) << "the end was told before it was heard";
    EXPECT_EQ(events_.positions.back(), 1002);
    EXPECT_TRUE(std::is_sorted(events_.positions.begin(), events_.positions.end()));
}

TEST_F(PlayerTest, AMonoSourcePlaysOnBothChosenOutputChannels)
{
    // The four-channel output, whose samples are read from "quad" below, with channels 3 and 0, in
    // the {device, first, second} order used in the ChannelMap test.
    LPlaybackDeviceSel selection{2, 3, 0};
    player_->GetDevice().SetDevice(selection);
    const auto tone = Tone(10000, 1, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 1))));
    Render();
    const auto played = fake_.backend.PlayedSamples("quad");
    ASSERT_GE(played.size(), tone.size() * 4);
    // Each chosen speaker gets the whole source; the others stay silent.
    for (size_t f = 0; f < tone.size(); ++f) {
        // Four interleaved channels per frame; the expected value is the internal sample times
        // 4096, as at unity volume.
        ASSERT_EQ(played[f * 4 + 3], tone[f] * 4096) << f;
        ASSERT_EQ(played[f * 4 + 0], tone[f] * 4096) << f;
        ASSERT_EQ(played[f * 4 + 1], 0);
        ASSERT_EQ(played[f * 4 + 2], 0);
    }
}

TEST_F(PlayerTest, AMonoSourcePlaysOnBothSpeakersOfTheDefaultOutput)
{
    const auto tone = Tone(10000, 1, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 1))));
    Render();
    const auto played = fake_.backend.PlayedSamples("out");
    ASSERT_GE(played.size(), tone.size() * 2);
    for (size_t f = 0; f < tone.size(); ++f) {
        ASSERT_EQ(played[f * 2], tone[f] * 4096) << "left " << f;
        ASSERT_EQ(played[f * 2 + 1], tone[f] * 4096) << "right " << f;
    }
}

TEST_F(PlayerTest, AMonoPreviewPlaysOnBothSpeakers)
{
    const auto tone = Tone(3 * 44100, 1, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 1))));
    Render(4410);
    player_->StartPreview();
    ASSERT_TRUE(player_->GetDevice().GetState() & kPlayerDevicePreview);
    // The preview must start from the device's position at the moment it began.
    const int64_t at = player_->GetDevice().GetPosition();
    fake_.backend.StepPlayback(441);
    const auto played = fake_.backend.PlayedSamples("out");
    ASSERT_GE(played.size(), 441u * 2);
    // Only the 441 frames of the step just rendered are compared.
    const size_t start = played.size() - 441 * 2;
    for (size_t f = 0; f < 441; ++f) {
        const int32_t expected = tone[static_cast<size_t>(at) + f] * 4096;
        ASSERT_EQ(played[start + f * 2], expected) << "left " << f;
        ASSERT_EQ(played[start + f * 2 + 1], expected) << "right " << f;
    }
    player_->Stop();
}

TEST_F(PlayerTest, SeekContinuesFromTheNewFrame)
{
    const auto tone = Tone(3 * 44100, 2, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 2))));
    Render(22050);
    const size_t before = fake_.backend.PlayedSamples("out").size();
    // before counts samples of both vectors, which are interleaved stereo alike, so the same count
    // slices the tone.
    EXPECT_EQ(std::vector<int32_t>(fake_.backend.PlayedSamples("out")),
              std::vector<int32_t>(ToDevice(std::vector<int32_t>(tone.begin(), tone.begin() + before))));
    events_.positions.clear();
    player_->Seek(2 * 44100);
    // Seek posts its new position before returning: 2 * 44100 frames is 2000 ms.
    ASSERT_FALSE(events_.positions.empty());
    EXPECT_EQ(events_.positions.front(), 2000);
    Render();
    ASSERT_EQ(events_.stopped, 1);
    const auto played = fake_.backend.PlayedSamples("out");
    // Frame 88200 starts at sample 2 * 44100 * 2.
    const std::vector<int32_t> rest(tone.begin() + 2 * 44100 * 2, tone.end());
    ASSERT_GE(played.size(), before + rest.size());
    EXPECT_EQ(std::vector<int32_t>(played.begin() + before, played.begin() + before + rest.size()),
              ToDevice(rest));
}

TEST_F(PlayerTest, SeekDuringPreviewRebuildsThePreview)
{
    const auto tone = Tone(3 * 44100, 2, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 2))));
    Render(4410);
    player_->StartPreview();
    EXPECT_TRUE(player_->GetDevice().GetState() & kPlayerDevicePreview);
    const int64_t at = player_->GetDevice().GetPosition();
    // Renders one 441-frame step and returns its 882 samples.
    auto lastStep = [&] {
        fake_.backend.StepPlayback(441);
        const auto played = fake_.backend.PlayedSamples("out");
        return std::vector<int32_t>(played.end() - 441 * 2, played.end());
    };
    auto expected = [&](int64_t frame) {
        return ToDevice(std::vector<int32_t>(tone.begin() + frame * 2, tone.begin() + (frame + 441) * 2));
    };
    EXPECT_EQ(lastStep(), expected(at));
    EXPECT_EQ(lastStep(), expected(at)); // the same frames again: a loop, not playback
    player_->Seek(2 * 44100);
    EXPECT_TRUE(player_->GetDevice().GetState() & kPlayerDevicePreview);
    EXPECT_FALSE(player_->IsRunning()); // no filling thread while previewing
    EXPECT_EQ(lastStep(), expected(2 * 44100));
    player_->Stop();
    EXPECT_EQ(events_.stopped, 1);
}

TEST_F(PlayerTest, PauseHoldsTheOutputAndResumeContinuesWithoutAGap)
{
    const auto tone = Tone(44100, 2, 0.5);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 2))));
    Render(8820);
    player_->Pause();
    EXPECT_TRUE(player_->IsPaused());
    const size_t held = fake_.backend.PlayedSamples("out").size();
    // Steps while paused must render nothing; the wait that never succeeds just gives the player
    // thread 100 ms to act wrongly.
    for (int i = 0; i < 20; ++i)
        fake_.backend.StepPlayback(441);
    WaitUntil(
        queue_, [] { return false; }, 100);
    EXPECT_EQ(fake_.backend.PlayedSamples("out").size(), held);
    EXPECT_EQ(events_.stopped, 0); // a paused player never runs out
    player_->Resume();
    EXPECT_FALSE(player_->IsPaused());
    Render();
    const auto played = fake_.backend.PlayedSamples("out");
    ASSERT_GE(played.size(), tone.size());
    // The whole tone from its first frame shows that the pause neither dropped nor repeated a
    // frame.
    EXPECT_EQ(std::vector<int32_t>(played.begin(), played.begin() + tone.size()), ToDevice(tone));
}

TEST_F(PlayerTest, OpeningPausedWaitsForResume)
{
    const auto tone = Tone(4410, 2, 0.5);
    // The second argument opens the source paused.
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 2)), 1));
    EXPECT_TRUE(player_->IsPaused());
    fake_.backend.StepPlayback(441);
    EXPECT_TRUE(fake_.backend.PlayedSamples("out").empty());
    player_->Resume();
    Render();
    EXPECT_EQ(events_.stopped, 1);
}

TEST_F(PlayerTest, ASourceAbove16BitFullScaleIsLevelled)
{
    std::vector<int32_t> loud = Tone(3 * 44100, 2, 0.5);
    for (int32_t& s : loud)
        s *= 8; // four times full scale
    // A peak limit of 0x7FFFFFFF is above 16-bit full scale, so the player wraps the source in a
    // leveller, checked on the next line.
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(loud, 2, 0x7FFFFFFF))));
    EXPECT_NE(dynamic_cast<LLevellerFilter*>(player_->GetSource().Get()), nullptr);
    Render();
    const auto played = fake_.backend.PlayedSamples("out");
    ASSERT_FALSE(played.empty());
    int64_t peak = 0;
    for (int32_t s : played)
        peak = std::max<int64_t>(peak, std::abs(static_cast<int64_t>(s)));
    // The levelled peak stays within the device scale of 0x7FFF0 yet above half of it.
    EXPECT_LE(peak, int64_t{0x7FFF0} * 4096);
    EXPECT_GT(peak, int64_t{0x7FFF0} * 4096 / 2);
}

TEST_F(PlayerTest, StopWithNothingPlayedReportsNothing)
{
    player_->Stop();
    EXPECT_EQ(events_.stopped, 0);
    LSoundSourcePtr failed;
    // A source set to failed with kSoundStatusCannotOpen is refused without a started event.
    LSetFailedSource(failed, kSoundStatusCannotOpen);
    EXPECT_FALSE(player_->Play(failed));
    EXPECT_EQ(events_.started, 0);
    // With the server down Play fails as well, and no stopped event follows.
    fake_.backend.SetServerDown(true);
    EXPECT_FALSE(player_->Play(LSoundSourcePtr(new VectorSource(Tone(100, 2, 0.1), 2))));
    EXPECT_EQ(events_.stopped, 0);
}

TEST_F(PlayerTest, APipeThatIsMomentarilyEmptyDoesNotEndPlaybackWhileItsWriterIsOpen)
{
    LSoundPipeBufferPtr buffer(new LSoundPipeBuffer(44100, 2, 0x7FFF0));
    LSoundSinkPtr writer(new LSoundPipeWriter(buffer));
    const auto first = Tone(4410, 2, 0.5);
    writer->Write(first.data(), 4410);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new LSoundPipeReader(buffer))));
    // Renders twice what was written, so the pipe runs empty while its writer is still open.
    Render(4410 + 4410);
    // 300 ms in which an empty pipe must not end playback.
    WaitUntil(
        queue_, [] { return false; }, 300);
    EXPECT_EQ(events_.stopped, 0);
    const auto second = Tone(4410, 2, 0.25);
    writer->Write(second.data(), 4410);
    writer.Reset(); // the writer closes: what is left plays, then the end
    Render();
    EXPECT_EQ(events_.stopped, 1);
    const auto played = fake_.backend.PlayedSamples("out");
    EXPECT_EQ(std::vector<int32_t>(played.begin(), played.begin() + first.size()), ToDevice(first));
    // The second piece follows after the silence that filled the wait.
    const auto second32 = ToDevice(second);
    // Searched for rather than placed, since the silence before it has no fixed length.
    auto at = std::search(played.begin(), played.end(), second32.begin(), second32.end());
    EXPECT_NE(at, played.end());
}

TEST_F(PlayerTest, AnOutputThatDisappearsStopsPlaybackWithAnError)
{
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(Tone(5 * 44100, 2, 0.5), 2))));
    Render(4410);
    fake_.backend.Unplug("out");
    ASSERT_TRUE(WaitUntil(queue_, [&] { return events_.error != 0; }));
    // A vanished output is reported as kSoundDeviceGone, followed by one stopped event.
    EXPECT_EQ(events_.error, kSoundDeviceGone);
    EXPECT_EQ(events_.stopped, 1);
}

TEST_F(PlayerTest, AnOutputThatComesBackPlaysTheNextSourceAfterItsError)
{
    // The monitor of a recording session and a play window keep their
    // player across a sound server that stops and starts again.
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(Tone(5 * 44100, 2, 0.5), 2))));
    Render(4410);
    fake_.backend.Unplug("out");
    ASSERT_TRUE(WaitUntil(queue_, [&] { return events_.error != 0; }));
    ASSERT_EQ(events_.stopped, 1);
    // The same id again, as a restarted server would offer it.
    fake_.backend.AddOutput(MakeDevice("out", "Speakers", 2, "pci"));
    // Render ends on a nonzero stopped count, so the count from the first play must be cleared.
    events_.stopped = 0;
    const size_t before = fake_.backend.PlayedSamples("out").size();

    const int64_t frames = 22050;
    const auto tone = Tone(frames, 2, 0.25);
    ASSERT_TRUE(player_->Play(LSoundSourcePtr(new VectorSource(tone, 2))));
    EXPECT_NE(player_->GetDevice().GetState() & kPlayerDevicePlaying, 0);
    Render();
    EXPECT_EQ(events_.stopped, 1);
    const auto played = fake_.backend.PlayedSamples("out");
    ASSERT_GE(played.size(), before + tone.size());
    const auto expected = ToDevice(tone);
    // Searched for after the first play's samples, since padding may come before the new source.
    EXPECT_NE(std::search(played.begin() + static_cast<std::ptrdiff_t>(before), played.end(),
                          expected.begin(), expected.end()),
              played.end());
}

TEST(ResourceSound, PlaysTheNamedFileOnTheDefaultOutputWithoutWaiting)
{
    FakeDevices fake;
    fake.backend.AddOutput(MakeDevice("out", "Speakers", 2));
    fake.backend.SetDefaultOutput("out");
    // Clock pacing makes the output take frames on its own, so the sound plays without this thread
    // stepping it.
    fake.backend.SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 10.0);
    TempDir dir;
    LSetResourceSoundFolder(dir.Path(""));
    auto tone = Tone(8000, 2, 0.5);
    for (int32_t& v : tone)
        v = v / 16 * 16; // what a 16-bit file holds
    {
        LWaveFormatBlock format;
        LSetWaveFormatBlock(format, 1, 44100, 2, 16);
        LSoundSinkPtr sink;
        // The sink's scope ends with the braces, before anything is played.
        CreateSoundSinkForFormat(sink, dir.Path("364.wav").c_str(), format);
        sink->Write(tone.data(), 8000);
    }
    // A missing name and one with a parent path both play nothing; the count right after is 0.
    PlayResourceSound("missing");
    PlayResourceSound("../364");
    EXPECT_EQ(LResourceSoundsPlaying(), 0);
    // The number names the file 364.wav written above, whose samples are then found among those
    // played.
    PlayResourceTone(364);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 s until no resource sound is playing.
    while (LResourceSoundsPlaying() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(LResourceSoundsPlaying(), 0);
    const auto played = fake.backend.PlayedSamples("out");
    const auto expected = ToDevice(tone);
    EXPECT_NE(std::search(played.begin(), played.end(), expected.begin(), expected.end()), played.end());
}

TEST(PlayerDevice, VolumeGainsAndSaturation)
{
    LSignalObject written, ended;
    LSoundPlayerDevice device(&written, &ended);
    // SetVolumeDb returns the gain in 512ths: 0 dB is unity (512) and -127 dB is 0.
    EXPECT_EQ(device.SetVolumeDb(0), 512);
    EXPECT_EQ(device.SetVolumeDb(-127), 0);
    EXPECT_EQ(device.SetVolumeDb(6), LDbToAmplitudeGain(6) >> 15);
    // At unity a sample is shifted left by 12: 0x7FFF0 becomes 0x7FFF0000, just under INT32_MAX.
    EXPECT_EQ(LSoundPlayerDevice::ToDeviceSample(0x7FFF0, 512), 0x7FFF0 << 12);
    // -0x80000 shifted by 12 is exactly INT32_MIN.
    EXPECT_EQ(LSoundPlayerDevice::ToDeviceSample(-0x80000, 512), INT32_MIN);
    // Any positive volume on a full-scale sample: clipped, never wrapped.
    EXPECT_EQ(LSoundPlayerDevice::ToDeviceSample(0x7FFF0, 513), INT32_MAX);
    EXPECT_EQ(LSoundPlayerDevice::ToDeviceSample(0x7FFF0, LDbToGain512(20)), INT32_MAX);
    EXPECT_EQ(LSoundPlayerDevice::ToDeviceSample(-0x7FFF0, LDbToGain512(20)), INT32_MIN);
    // Gain 0 silences any sample.
    EXPECT_EQ(LSoundPlayerDevice::ToDeviceSample(1000, 0), 0);
}

TEST(PlayerDevice, ChannelMap)
{
    struct Case
    {
        int32_t first, second;
        uint32_t deviceChannels;
        // map0 and map1 are the device channels the two source channels go to; storedSecond is
        // what MapChannels leaves in the selection's second channel.
        int32_t map0, map1, storedSecond;
    } cases[] = {
        {0, 1, 2, 0, 1, 1}, {1, 0, 2, 1, 0, 0}, {1, 1, 2, 1, 0, 0}, {0, 0, 2, 0, 1, 1},
        {3, 3, 4, 3, 2, 2}, {5, 1, 2, 1, 1, 1}, {0, 1, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        LPlaybackDeviceSel selection{0, c.first, c.second};
        int32_t map[2];
        LSoundPlayerDevice::MapChannels(selection, c.deviceChannels, map);
        EXPECT_EQ(map[0], c.map0) << c.first << "," << c.second;
        EXPECT_EQ(map[1], c.map1) << c.first << "," << c.second;
        // MapChannels writes its choice of second channel back into the selection.
        EXPECT_EQ(selection.secondChannel, c.storedSecond) << c.first << "," << c.second;
    }
    // 44100 * 61 + 4410 frames are 61.1 s, 61100 ms.
    EXPECT_EQ(LSoundPlayer::FramesToMs(44100 * 61 + 4410, 44100), 61100);
    // A rate of 0 gives 0 instead of dividing by it.
    EXPECT_EQ(LSoundPlayer::FramesToMs(10, 0), 0);
}

} // namespace

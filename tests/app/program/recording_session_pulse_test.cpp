// The recording session on a real sound server: the private PulseAudio of
// tools/with-pulse.sh, with a pipe source that plays a WAV of three tones
// separated by quiet gaps. With auto-split on and recording only when audio
// starts, the session queues three tracks and the worker writes them; the
// input is monitored through the player meanwhile.

#include "RecordingSessionTestSupport.h"
#include "support/PipeWrites.h"
#include "support/TestData.h"

#include "audio/devices/LSoundOutputDevices.h"
#include "audio/formats/wav/LWavFileOpener.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorin::test;

namespace {

#define QUORIN_REQUIRE_PULSE()                                                                               \
    if (const char* flag = std::getenv("QUORIN_TEST_PULSE"); flag == nullptr || std::string(flag) != "1")    \
    GTEST_SKIP() << "no private PulseAudio server (run through tools/with-pulse.sh, as make test does)"

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class SessionPulseTest : public SessionTest
{
protected:
    void SetUp() override
    {
        // The real server, not the fake device.
        SessionTest::SetUp();
        LSetSoundDeviceBackend(nullptr);
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        if (!module_.empty())
            RunCommand("timeout 20 pactl unload-module " + module_ + " >/dev/null 2>&1");
    }

    std::string module_;
};

int64_t WavFrames(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    return source->GetStatus() == kSoundStatusOk ? source->GetLength() : -1;
}

TEST_F(SessionPulseTest, ThreeTonesWithGapsBecomeThreeQueuedTracks)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string tone = dir.Path("tone.wav"), gap = dir.Path("gap.wav"), feed = dir.Path("feed.raw");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(tone) + " synth 8 sine 440 gain -6"), 0);
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(gap) + " synth 3 sine 440 gain -60"), 0);
    ASSERT_EQ(RunCommand("sox " + Quote(tone) + " " + Quote(gap) + " " + Quote(tone) + " " + Quote(gap) +
                         " " + Quote(tone) + " " + Quote(gap) + " -t raw -e signed -b 16 " + Quote(feed)),
              0);

    const std::string name = "quorin_session_" + std::to_string(getpid());
    const std::string fifo = dir.Path(name + ".fifo");
    module_ = LoadPipeSource(name, fifo);
    ASSERT_FALSE(module_.empty()) << "the pipe source could not be loaded";
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    LSettingsSetString("Settings", "SoundInDevice", name.c_str());
    LSettingsSetString("Settings", "RecordAudioOnly", "1");
    LSettingsSetString("Settings", "AutoSplitTracks", "1");
    LSettingsSetString("Settings", "PlaybackAudioWhileRecording",
                       "1"); // heard on the server's null sink // heard on the server's null sink
    LSettingsSetString("Settings", "dBNoiseFloor", "-40");
    Open();
    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());

    // The WAV goes into the FIFO in real time on a thread of its own, so the
    // window keeps getting its reports as they come.
    std::vector<char> bytes;
    {
        FILE* file = std::fopen(feed.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    std::atomic<bool> written{false};
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        const size_t chunk = 441 * 4; // ten milliseconds
        const auto start = std::chrono::steady_clock::now();
        for (size_t done = 0; done < bytes.size() && !failed; done += chunk) {
            if (!WriteWholeToPipe(fd, bytes.data() + done, std::min(chunk, bytes.size() - done)))
                failed = true;
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds((done + chunk) / 4 * 1000000 / 44100));
        }
        written = true;
    });
    bool monitored = false;
    const bool fed = PumpUntil(
        [&] {
            monitored = monitored || session_->IsMonitoring();
            return written.load();
        },
        60000);
    writer.join();
    close(fd);
    ASSERT_TRUE(fed);
    ASSERT_FALSE(failed) << "the pipe source stopped taking its input";
    EXPECT_TRUE(monitored) << "the input was never played back";
    // The last gap ends the third track; the session then waits for sound.
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 3; }, 5000))
        << queued_->load() << " tracks queued; input frames " << session_->InputFrames() << ", state "
        << session_->Recorder().GetState() << ", \"" << Text(kSessionStateText) << "\"";
    Command(kSessionStop);
    PumpFor(200);
    EXPECT_EQ(queued_->load(), 3);
    EXPECT_GE(main_->Count(kSessionMessageTrackDone, 1), 3);

    // Each track: the tone, the lead-in before it and the two seconds of
    // quiet that ended it.
    for (int i = 1; i <= 3; ++i) {
        const std::string out = home_.Path("Music/Quorin/Untitled 0" + std::to_string(i) + ".wav");
        ASSERT_TRUE(PumpUntil([&] { return WavFrames(out) > 0; }, 30000)) << out;
        EXPECT_NEAR(WavFrames(out) / 44100.0, 8.0 + 2.0, 0.5) << out;
    }
}

// Listening in while recording, on an output that stops taking sound (the
// output suspended for seconds, longer than the monitor's buffers hold): the
// recording is not held up, the stop comes at once, and the track holds
// every frame played up to the stop.
TEST_F(SessionPulseTest, AnOutputThatStopsTakingSoundNeverHoldsTheRecordingUp)
{
    QUORIN_REQUIRE_PULSE();
    TempDir dir;
    const std::string name = "quorin_listen_" + std::to_string(getpid());
    const std::string output = "quorin_listenout_" + std::to_string(getpid());
    const std::string fifo = dir.Path(name + ".fifo");
    module_ = LoadPipeSource(name, fifo);
    ASSERT_FALSE(module_.empty()) << "the pipe source could not be loaded";
    int status = -1;
    const std::string sinkModule = Trim(CaptureCommand(
        "timeout 20 pactl load-module module-null-sink sink_name=" + output +
            " rate=44100 channels=2 sink_properties=device.description=" + output + " 2>/dev/null",
        &status));
    ASSERT_EQ(status, 0) << "the null sink could not be loaded";
    struct Unload
    {
        std::string module;
        ~Unload() { RunCommand("timeout 20 pactl unload-module " + module + " >/dev/null 2>&1"); }
    } unloadSink{sinkModule};
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    LSettingsSetString("Settings", "SoundInDevice", name.c_str());
    LSettingsSetString("Settings", "RecordAudioOnly", "0");
    LSettingsSetString("Settings", "AutoSplitTracks", "0");
    LSettingsSetString("Settings", "UseMinTime", "0");
    LSettingsSetString("Settings", "PlaybackAudioWhileRecording", "1");
    Open();
    std::vector<LSoundOutDeviceEntry> outputs;
    LSoundOutDeviceList::Build(outputs);
    int32_t index = -1;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].id == output)
            index = static_cast<int32_t>(i) + 1; // 0 is the default output
    ASSERT_GT(index, 0);
    ASSERT_TRUE(session_->Monitor().GetDevice().SetDevice({index, 0, 1}));
    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());

    // Frame n + 1 in 16 bits: its high bits on the left, its low bits on the right.
    constexpr int64_t kFrames = 11 * 44100;
    std::atomic<int64_t> played{0};
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        std::vector<int16_t> pcm(441 * 2);
        for (int64_t done = 0; done < kFrames && !failed; done += 441) {
            for (int64_t f = 0; f < 441; ++f) {
                pcm[f * 2] = static_cast<int16_t>(((done + f + 1) >> 15) & 0x7FFF);
                pcm[f * 2 + 1] = static_cast<int16_t>((done + f + 1) & 0x7FFF);
            }
            if (!WriteWholeToPipe(fd, reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2))
                failed = true;
            played = done + 441;
            std::this_thread::sleep_until(start + std::chrono::microseconds((done + 441) * 1000000 / 44100));
        }
    });
    // Once the input is heard, the output stops taking sound for the rest.
    const bool monitored = PumpUntil([&] { return session_->IsMonitoring() || failed; }, 5000);
    EXPECT_EQ(RunCommand("timeout 20 pactl suspend-sink " + output + " 1"), 0);
    PumpUntil([&] { return played.load() >= kFrames || failed; }, 30000);
    // The recorder keeps up with the input meanwhile.
    const int64_t taken = session_->Recorder().GetStream().GetFramesTaken();
    const int64_t playedAtStop = played.load();
    // The output comes back a while after the stop was asked for: a stop
    // that waited for it shows in its time instead of hanging the test.
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        RunCommand("timeout 20 pactl suspend-sink " + output + " 0");
    });
    const auto start = std::chrono::steady_clock::now();
    Command(kSessionStop);
    const auto stopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    writer.join();
    close(fd);
    resume.join();
    ASSERT_FALSE(failed) << "the pipe source stopped taking its input";
    EXPECT_TRUE(monitored) << "the input was never played back";
    EXPECT_GE(taken, playedAtStop - 44100 / 2) << "the recording runs behind the input";
    EXPECT_LT(stopMs, 2000) << "the stop took " << stopMs << " ms";

    const std::string out = home_.Path("Music/Quorin/Untitled 01.wav");
    ASSERT_TRUE(PumpUntil([&] { return WavFrames(out) > 0; }, 30000)) << out;
    LSoundSourcePtr track;
    LOpenWavSoundSource(track, out.c_str());
    const int64_t frames = track->GetLength();
    std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
    track->Read(samples.data(), frames);
    int64_t next = 1;
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t n = (static_cast<int64_t>(samples[f * 2] / 16) << 15) | (samples[f * 2 + 1] / 16);
        ASSERT_EQ(n, next) << "frame " << f << " of the track";
        ++next;
    }
    EXPECT_GE(next - 1, playedAtStop - 4410) << "the track ends before the stop";
}

} // namespace

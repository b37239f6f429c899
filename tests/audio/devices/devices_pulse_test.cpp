// The recorder, the player and the qd-audio device commands through a real
// PulseAudio server: the private one that tools/with-pulse.sh starts for the
// test run (PULSE_SERVER, QUORIN_TEST_PULSE=1). Each test makes its own pipe
// source or null sink under a unique name and removes it afterwards; what a
// killed test process left behind is removed before the next test starts.
// No wait is unbounded: a server that stops taking or giving sound fails the
// test with a message instead of hanging the run.

#include "DeviceTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include "audio/devices/LPulseSoundBackend.h"
#include "audio/devices/LSoundInputDevices.h"
#include "audio/devices/LSoundOutputDevices.h"
#include "audio/devices/LSoundPlayer.h"
#include "audio/devices/LSoundRecorder.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "foundation/settings/LSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorin::test;

namespace {

constexpr int64_t kBlock = 4410;
constexpr int64_t kNoSilenceCut = INT64_MAX / 4;
// However loaded the machine, the server takes or gives sound within this.
constexpr int kStallMs = 10000;

#define QUORIN_REQUIRE_PULSE()                                                                               \
    if (const char* flag = std::getenv("QUORIN_TEST_PULSE"); flag == nullptr || std::string(flag) != "1")    \
    GTEST_SKIP() << "no private PulseAudio server (run through tools/with-pulse.sh, as make test does)"

std::string UniqueName(const char* what)
{
    static std::atomic<int> counter{0};
    return std::string("quorin_") + what + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// pactl with a time limit, so that a stuck server fails a test instead of hanging it.
std::string Pactl(const std::string& arguments, int* status = nullptr)
{
    return CaptureCommand("timeout 20 pactl " + arguments + " 2>/dev/null", status);
}

// Unloads the devices of test processes that no longer run (killed by a
// time-out, say): they would stay in the server for the rest of the run.
void UnloadModulesOfDeadTests()
{
    std::istringstream modules(Pactl("list short modules"));
    static const std::regex kOurs("(source|sink)_name=quorin_[a-z]+_([0-9]+)_[0-9]+");
    std::string line;
    while (std::getline(modules, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, kOurs))
            continue;
        const pid_t owner = static_cast<pid_t>(std::stol(match[2].str()));
        if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const std::string index = line.substr(0, line.find('\t'));
        Pactl("unload-module " + index + " >/dev/null");
    }
}

// A module loaded for the life of the object.
class PulseModule
{
public:
    explicit PulseModule(const std::string& arguments)
    {
        int status = -1;
        index_ = Trim(Pactl("load-module " + arguments, &status));
        if (status != 0)
            index_.clear();
    }
    ~PulseModule() { Unload(); }
    void Unload()
    {
        if (!index_.empty())
            Pactl("unload-module " + index_ + " >/dev/null");
        index_.clear();
    }
    bool Loaded() const { return !index_.empty(); }

private:
    std::string index_;
};

// An input fed from a FIFO: what is written to it is what the source delivers.
class PipeSource
{
public:
    explicit PipeSource(const TempDir& dir) : name(UniqueName("pipe")), fifo(dir.Path(name + ".fifo"))
    {
        // The module makes the FIFO itself (and refuses one that exists).
        module = std::make_unique<PulseModule>(
            "module-pipe-source source_name=" + name + " file=" + fifo +
            " format=s16le rate=44100 channels=2 source_properties=device.description=" + name);
        // Non-blocking, so that a source that stops reading fails a write
        // after a while instead of holding the test for ever.
        fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PipeSource()
    {
        if (fd_ >= 0)
            close(fd_);
        module.reset();
    }
    bool Ready() const { return module->Loaded() && fd_ >= 0; }
    // The device index the recorder uses for it.
    int32_t Index() const
    {
        int32_t index = -1;
        LSoundInputFindDevice(name.c_str(), &index, nullptr);
        return index;
    }
    // Writes internal samples as 16-bit PCM; with pace, in real time. The
    // source reads its FIFO only while a recording stream runs on it: false
    // when it takes nothing for kStallMs (the pipe is then out of step).
    bool Write(const std::vector<int32_t>& internal, bool pace = false)
    {
        std::vector<int16_t> pcm(internal.size());
        for (size_t i = 0; i < internal.size(); ++i)
            pcm[i] = static_cast<int16_t>(internal[i] >> 4);
        const size_t chunk = pace ? 441 * 2 : pcm.size();
        const auto start = std::chrono::steady_clock::now();
        for (size_t done = 0; done < pcm.size(); done += chunk) {
            const size_t n = std::min(chunk, pcm.size() - done);
            const char* bytes = reinterpret_cast<const char*>(pcm.data() + done);
            size_t left = n * 2;
            while (left > 0) {
                const ssize_t w = write(fd_, bytes, left);
                if (w > 0) {
                    bytes += w;
                    left -= static_cast<size_t>(w);
                    continue;
                }
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0 && errno != EAGAIN)
                    return false;
                pollfd writable{fd_, POLLOUT, 0};
                if (poll(&writable, 1, kStallMs) <= 0)
                    return false;
            }
            if (pace)
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds((done + n) / 2 * 1000000 / 44100));
        }
        return true;
    }

    std::string name;
    std::string fifo;
    std::unique_ptr<PulseModule> module;

private:
    int fd_ = -1;
};

// Internal samples of 16-bit values (exact through the server).
std::vector<int32_t> Tone16(int64_t frames, double amplitude)
{
    auto tone = Tone(frames, 2, amplitude);
    for (int32_t& s : tone)
        s = s / 16 * 16;
    return tone;
}

std::vector<int32_t> ReadWav(const std::string& path, int64_t* frames = nullptr)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    if (source->GetStatus() != kSoundStatusOk)
        return {};
    const int64_t n = source->GetLength();
    std::vector<int32_t> samples(static_cast<size_t>(n) * source->GetChannels());
    source->Read(samples.data(), n);
    if (frames != nullptr)
        *frames = n;
    return samples;
}

LSoundSinkPtr WavSink(const std::string& path)
{
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, 44100, 2, 16);
    LSoundSinkPtr sink;
    CreateSoundSinkForFormat(sink, path.c_str(), format);
    return sink;
}

class Events : public LSoundRecorderListener, public LSoundPlayerListener
{
public:
    void OnStopped(void*) override { ++stopped; }
    void OnRecordingSound(void*) override { ++recording; }
    void OnLevels(const LSoundLevelRecord* record, void*) override
    {
        ++levels;
        lastLevels = *record;
    }
    void OnError(int32_t code, void*) override { error = code; }
    void OnDataLost(int64_t frames, void*) override { lost = frames; }
    void OnPlayStopped(void*) override { ++playStopped; }
    void OnPlayPosition(const int64_t* ms, void*) override { positions.push_back(*ms); }

    int stopped = 0;
    int recording = 0;
    int levels = 0;
    LSoundLevelRecord lastLevels;
    int32_t error = 0;
    int64_t lost = 0;
    int playStopped = 0;
    std::vector<int64_t> positions;
};

class PulseTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (const char* flag = std::getenv("QUORIN_TEST_PULSE"); flag != nullptr && std::string(flag) == "1")
            UnloadModulesOfDeadTests();
    }

    // Records from the pipe source until every frame written has reached the
    // recorder (or the recorder stopped by itself).
    std::vector<int32_t> Record(PipeSource& pipe, const std::vector<int32_t>& feed, int64_t maximumMs,
                                int32_t thresholdDb, int64_t silenceMs, uint8_t flags)
    {
        const std::string path = dir_.Path(UniqueName("rec") + ".wav");
        const int stoppedBefore = events_.stopped;
        LSoundRecorder recorder;
        recorder.SetListener(&events_, nullptr);
        recorder.SetSelection({pipe.Index(), 0, 1});
        EXPECT_GE(recorder.GetSelection().device, 0);
        if (!recorder.Start(WavSink(path), maximumMs, thresholdDb, silenceMs, flags)) {
            ADD_FAILURE() << "the recorder did not start on " << pipe.name;
            return {};
        }
        if (!pipe.Write(feed)) {
            ADD_FAILURE() << pipe.name << " took nothing from its FIFO for " << kStallMs
                          << " ms: no recording stream runs on it";
            recorder.Stop();
            return {};
        }
        const int64_t frames = static_cast<int64_t>(feed.size()) / 2;
        EXPECT_TRUE(WaitUntil(
            queue_,
            [&] {
                return events_.stopped > stoppedBefore || recorder.GetStream().GetFramesCaptured() >= frames;
            },
            kStallMs))
            << "of " << frames << " frames written, " << recorder.GetStream().GetFramesCaptured()
            << " reached the recorder";
        // Whole blocks are taken from the ring while recording; the part
        // block at the end is handed over by the stop.
        EXPECT_TRUE(WaitUntil(
            queue_,
            [&] {
                return events_.stopped > stoppedBefore ||
                       recorder.GetStream().GetFramesTaken() >= frames / kBlock * kBlock;
            },
            kStallMs));
        recorder.Stop();
        return ReadWav(path);
    }

    TempDir dir_;
    LPolledNotifyQueue queue_;
    Events events_;
};

TEST_F(PulseTest, AKnownWavThroughAPipeSourceIsRecordedSampleForSample)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("sox");
    const std::string known = dir_.Path("known.wav");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 '" + known + "' synth 2.05 sine 440 sine 660 vol 0.5"),
              0);
    int64_t frames = 0;
    const auto feed = ReadWav(known, &frames);
    ASSERT_EQ(frames, 90405);
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    const auto got = Record(pipe, feed, 0, -30, kNoSilenceCut, kRecorderStartRecording);
    EXPECT_EQ(events_.lost, 0);
    ASSERT_EQ(got.size(), feed.size()); // the part block at the end is kept too
    EXPECT_EQ(got, feed);
}

// Frame n as 16-bit values (exact through the server): its high bits on the
// left, its low bits on the right.
int64_t FrameNumber(const std::vector<int32_t>& samples, size_t frame)
{
    return (static_cast<int64_t>(samples[frame * 2] / 16) << 15) | (samples[frame * 2 + 1] / 16);
}

std::vector<int32_t> NumberedFrames16(int64_t frames)
{
    std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
    for (int64_t n = 0; n < frames; ++n) {
        samples[n * 2] = static_cast<int32_t>((n >> 15) & 0x7FFF) * 16;
        samples[n * 2 + 1] = static_cast<int32_t>(n & 0x7FFF) * 16;
    }
    return samples;
}

// Sound played in real time into the server, each frame numbered: a plain
// start records from the first frame played, a split (Hold, Continue into
// the next sink) loses nothing, and a pause resumed by Continue takes the
// sound up from the click; all on the one running capture.
TEST_F(PulseTest, AStartASplitAndAResumeOnTheRunningCaptureKeepEveryFramePlayed)
{
    QUORIN_REQUIRE_PULSE();
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    const int64_t total = 3 * 44100;
    const auto feed = NumberedFrames16(total);
    LSoundRecorder recorder;
    recorder.SetListener(&events_, nullptr);
    recorder.SetSelection({pipe.Index(), 0, 1});
    auto* first = new MemorySink(44100, 2);
    auto* second = new MemorySink(44100, 2);
    LSoundSinkPtr firstPtr(first);
    LSoundSinkPtr secondPtr(second);
    ASSERT_TRUE(recorder.Start(firstPtr, 0, -127, kNoSilenceCut, 0));
    std::atomic<bool> written{false};
    bool writeOk = false;
    std::thread writer([&] {
        writeOk = pipe.Write(feed, true);
        written = true;
    });
    auto wait = [&](int ms) {
        WaitUntil(
            queue_, [] { return false; }, ms);
    };
    wait(1000);
    ASSERT_TRUE(recorder.Hold());
    ASSERT_TRUE(recorder.Continue(secondPtr, 0, -127, kNoSilenceCut, 0));
    wait(700);
    ASSERT_TRUE(recorder.Pause());
    const int64_t beforePause = second->Frames();
    wait(500);
    const int64_t resumeClick = recorder.GetStream().GetFramesQueued();
    ASSERT_TRUE(recorder.Continue(secondPtr, 0, -127, kNoSilenceCut, 0));
    const int64_t afterClick = recorder.GetStream().GetFramesQueued();
    writer.join();
    ASSERT_TRUE(writeOk);
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return recorder.GetStream().GetFramesCaptured() >= total; }, kStallMs));
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return recorder.GetStream().GetFramesTaken() >= total / kBlock * kBlock; }, kStallMs));
    recorder.Stop();
    EXPECT_EQ(events_.lost, 0);

    // The first take: every frame from the first one played.
    const auto one = first->Samples();
    const size_t oneFrames = one.size() / 2;
    ASSERT_GT(oneFrames, 0u);
    EXPECT_EQ(one, std::vector<int32_t>(feed.begin(), feed.begin() + one.size()));
    // The second: on from there up to the pause, then from the resuming click to the end.
    const auto two = second->Samples();
    ASSERT_GT(two.size() / 2, static_cast<size_t>(beforePause));
    EXPECT_EQ(FrameNumber(two, 0), static_cast<int64_t>(oneFrames));
    EXPECT_EQ(std::vector<int32_t>(two.begin(), two.begin() + beforePause * 2),
              std::vector<int32_t>(feed.begin() + one.size(), feed.begin() + one.size() + beforePause * 2));
    const int64_t resumedAt = FrameNumber(two, static_cast<size_t>(beforePause));
    EXPECT_GE(resumedAt, resumeClick);
    EXPECT_LE(resumedAt, afterClick);
    EXPECT_EQ(std::vector<int32_t>(two.begin() + beforePause * 2, two.end()),
              std::vector<int32_t>(feed.begin() + resumedAt * 2, feed.end()));
}

TEST_F(PulseTest, WaitingForSoundSkipsLeadingSilence)
{
    QUORIN_REQUIRE_PULSE();
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    const auto tone = Tone16(44100, 0.5);
    const auto got = Record(pipe, Concat(std::vector<int32_t>(44100 * 2, 0), tone), 0, -30, kNoSilenceCut, 0);
    // One second of silence before the tone: what is kept of it is at most half a block.
    ASSERT_GE(got.size(), tone.size());
    ASSERT_LE(got.size(), tone.size() + kBlock);
    const size_t lead = got.size() - tone.size();
    EXPECT_EQ(std::vector<int32_t>(got.begin() + lead, got.end()), tone);
    for (size_t i = 0; i < lead; ++i)
        ASSERT_EQ(got[i], 0);
}

TEST_F(PulseTest, SilenceCutMaximumLengthAndAutotrim)
{
    QUORIN_REQUIRE_PULSE();
    // A pipe of its own for each recording: one that ends at its maximum
    // length leaves the rest of its sound in the FIFO.
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    const auto tone = Tone16(44100, 0.5);
    const std::vector<int32_t> silence(44100 * 2 * 2, 0);
    // A long silence stops the writing after 500 ms of it, until sound comes back.
    auto got = Record(pipe, Concat(Concat(tone, silence), tone), 0, -30, 500, kRecorderStartRecording);
    EXPECT_EQ(static_cast<int64_t>(got.size()) / 2, 44100 + 6 * kBlock + kBlock / 2 + 44100);
    // The maximum length ends the recording within one block of it.
    events_ = Events{};
    PipeSource cutPipe(dir_);
    ASSERT_TRUE(cutPipe.Ready());
    got = Record(cutPipe, Concat(tone, tone), 1000, -30, kNoSilenceCut, kRecorderStartRecording);
    EXPECT_EQ(events_.stopped, 1);
    EXPECT_GT(static_cast<int64_t>(got.size()) / 2, 44100);
    EXPECT_LE(static_cast<int64_t>(got.size()) / 2, 44100 + kBlock);
    // Autotrim keeps 450 ms after the last loud block.
    LSettingsSetString("Recorder", "Autotrim", "1");
    PipeSource trimPipe(dir_);
    ASSERT_TRUE(trimPipe.Ready());
    got = Record(trimPipe, Concat(tone, std::vector<int32_t>(44100 * 2, 0)), 0, -30, kNoSilenceCut,
                 kRecorderStartRecording);
    EXPECT_EQ(static_cast<int64_t>(got.size()) / 2, LSoundRecorder::MsToFrames(1450, 44100));
}

TEST_F(PulseTest, LevelsArriveFiveTimesASecond)
{
    QUORIN_REQUIRE_PULSE();
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    LSoundRecorder recorder;
    recorder.SetListener(&events_, nullptr);
    recorder.SetSelection({pipe.Index(), 0, 1});
    ASSERT_TRUE(
        recorder.Start(WavSink(dir_.Path("levels.wav")), 0, -30, kNoSilenceCut, kRecorderStartRecording));
    // Two seconds in real time: twenty blocks of 100 ms, levels every other block.
    std::atomic<bool> written{false};
    std::thread writer([&] { written = pipe.Write(Tone16(2 * 44100, 0.25), true); });
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2300))
        queue_.WaitAndDeliver(5);
    writer.join();
    recorder.Stop();
    EXPECT_TRUE(written) << pipe.name << " stopped taking sound from its FIFO";
    EXPECT_GE(events_.levels, 8);
    EXPECT_LE(events_.levels, 12);
    EXPECT_EQ(events_.lastLevels.count, 2);
    EXPECT_EQ(events_.lastLevels.levels[0], 0); // a quarter of full scale peaks at 131072, 0 dB
}

TEST_F(PulseTest, AnInputRemovedMidRecordingStopsWithAnErrorAndKeepsTheFile)
{
    QUORIN_REQUIRE_PULSE();
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    const std::string path = dir_.Path("cut.wav");
    LSoundRecorder recorder;
    recorder.SetListener(&events_, nullptr);
    recorder.SetSelection({pipe.Index(), 0, 1});
    ASSERT_TRUE(recorder.Start(WavSink(path), 0, -30, kNoSilenceCut, kRecorderStartRecording));
    const auto tone = Tone16(10 * kBlock, 0.5);
    ASSERT_TRUE(pipe.Write(tone)) << pipe.name << " stopped taking sound from its FIFO";
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return recorder.GetStream().GetFramesTaken() >= 10 * kBlock; }, kStallMs));
    pipe.module->Unload();
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return events_.error != 0; }, kStallMs));
    EXPECT_EQ(events_.error, kSoundDeviceGone);
    EXPECT_EQ(recorder.GetState(), kRecorderStopped);
    EXPECT_EQ(ReadWav(path), tone);
}

// Plays into a null sink of its own while parecord records the sink's monitor.
class MonitoredSink
{
public:
    explicit MonitoredSink(const TempDir& dir)
        : name(UniqueName("sink")), capture(dir.Path(name + ".wav")),
          module("module-null-sink sink_name=" + name +
                 " rate=44100 channels=2 sink_properties=device.description=" + name)
    {
    }
    ~MonitoredSink() { StopCapture(); }
    // Starts parecord and waits until its stream runs on the monitor, so that
    // nothing played afterwards is missed however slowly it starts.
    bool StartCapture()
    {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // A test process killed mid-test takes its capture with it.
            prctl(PR_SET_PDEATHSIG, SIGINT);
            if (getppid() != parent)
                _exit(127);
            const std::string device = "--device=" + name + ".monitor";
            execlp("parecord", "parecord", device.c_str(), "--file-format=wav", "--format=s16le",
                   "--rate=44100", "--channels=2", "--latency-msec=20", capture.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallMs);
        while (std::chrono::steady_clock::now() < end) {
            if (Capturing())
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void StopCapture()
    {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallMs);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        pid_ = -1;
    }
    // Whether a recording stream runs on this sink's monitor.
    bool Capturing() const
    {
        std::string monitor;
        std::istringstream sources(Pactl("list short sources"));
        for (std::string line; std::getline(sources, line);) {
            std::istringstream fields(line);
            std::string index, source;
            fields >> index >> source;
            if (source == name + ".monitor")
                monitor = index;
        }
        if (monitor.empty())
            return false;
        std::istringstream outputs(Pactl("list short source-outputs"));
        for (std::string line; std::getline(outputs, line);) {
            std::istringstream fields(line);
            std::string index, source;
            fields >> index >> source;
            if (source == monitor)
                return true;
        }
        return false;
    }
    int32_t Index() const
    {
        std::vector<LSoundOutDeviceEntry> list;
        LSoundOutDeviceList::Build(list);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == name)
                return static_cast<int32_t>(i) + 1;
        return -1;
    }
    // What was captured, without the silence around the sound.
    std::vector<int32_t> Sound() { return TrimSilence(ReadWav(capture)); }

    static std::vector<int32_t> TrimSilence(const std::vector<int32_t>& samples)
    {
        size_t first = 0, last = samples.size();
        while (first < last && samples[first] == 0)
            ++first;
        while (last > first && samples[last - 1] == 0)
            --last;
        first &= ~size_t{1};
        last = (last + 1) & ~size_t{1};
        return std::vector<int32_t>(samples.begin() + first, samples.begin() + last);
    }

    std::string name;
    std::string capture;
    PulseModule module;

private:
    pid_t pid_ = -1;
};

class VectorSource : public LSoundSource
{
public:
    explicit VectorSource(std::vector<int32_t> samples)
        : LSoundSource(44100, 2, 0x7FFF0), samples_(std::move(samples))
    {
    }
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        const int64_t n = std::max<int64_t>(0, std::min(frames, GetLength() - position_));
        std::copy_n(samples_.begin() + position_ * 2, n * 2, buffer);
        std::fill(buffer + n * 2, buffer + frames * 2, 0);
        position_ += frames;
        return n;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return static_cast<int64_t>(samples_.size()) / 2; }
    void Seek(int64_t frame) override { position_ = frame; }

private:
    std::vector<int32_t> samples_;
    int64_t position_ = 0;
};

// Stereo frames that each say where in the file they are: the left channel
// counts the frame within a block of 30000, the right the block. Exact
// through the server as 16-bit values, and never silent.
std::vector<int32_t> NumberedFrames(int64_t frames)
{
    std::vector<int32_t> samples;
    for (int64_t f = 0; f < frames; ++f)
        samples.insert(samples.end(), {static_cast<int32_t>(f % 30000 - 15000) * 16,
                                       static_cast<int32_t>(1000 + 1000 * (f / 30000)) * 16});
    return samples;
}

// The file frames a capture of NumberedFrames holds, in the order heard; -1
// for a frame no NumberedFrames holds (a sample changed on the way).
std::vector<int64_t> FrameNumbers(const std::vector<int32_t>& captured)
{
    std::vector<int64_t> numbers;
    for (size_t i = 0; i + 1 < captured.size(); i += 2) {
        const int32_t left = captured[i], right = captured[i + 1];
        if (left == 0 && right == 0)
            continue; // silence the server played while it waited for data
        const bool valid = left % 16 == 0 && right % 16 == 0 && left / 16 >= -15000 && left / 16 < 15000 &&
                           right / 16 >= 1000 && right / 16 % 1000 == 0;
        numbers.push_back(valid ? (right / 16 - 1000) / 1000 * 30000 + left / 16 + 15000 : -1);
    }
    return numbers;
}

// Checks that what a sink heard of NumberedFrames(length) ran forward from
// `first` to the file's end, each frame once and unchanged. A machine too
// busy to refill the stream in time makes the server play silence and drop a
// little of what came late (as it may swallow a few milliseconds right after
// a flush): nine tenths of it must be heard.
void ExpectHeardForward(const std::vector<int64_t>& heard, int64_t first, int64_t length)
{
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), -1), 0) << "samples changed on the way";
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << "frames heard out of order";
    EXPECT_EQ(std::adjacent_find(heard.begin(), heard.end()), heard.end()) << "a frame heard twice";
    EXPECT_GE(heard.front(), first);
    EXPECT_EQ(heard.back(), length - 1) << "the end of the file was not heard";
    EXPECT_GT(static_cast<int64_t>(heard.size()), (length - first) * 9 / 10);
}

TEST_F(PulseTest, APlayedFileReachesTheSinkUnchangedAndTheEndIsReported)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("parecord");
    MonitoredSink sink(dir_);
    ASSERT_TRUE(sink.module.Loaded());
    ASSERT_TRUE(sink.StartCapture());
    const int64_t length = 44100 + 777;
    LSoundPlayer player;
    player.SetListener(&events_, nullptr);
    player.GetDevice().SetDevice({sink.Index(), 0, 1});
    ASSERT_TRUE(player.Play(LSoundSourcePtr(new VectorSource(NumberedFrames(length)))));
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return events_.playStopped == 1; }, 15000 + kStallMs));
    ASSERT_FALSE(events_.positions.empty());
    EXPECT_EQ(events_.positions.back(), 1017); // the whole length
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sink.StopCapture();
    ExpectHeardForward(FrameNumbers(sink.Sound()), 0, length); // nothing lost at the end, nothing changed
}

// A player that played a file to its end plays the next one too: the
// stream drained at the end must ask for data again once it is restarted.
TEST_F(PulseTest, APlayerPlaysAgainAfterTheEndOfAFile)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("parecord");
    MonitoredSink sink(dir_);
    ASSERT_TRUE(sink.module.Loaded());
    ASSERT_TRUE(sink.StartCapture());
    const int64_t length = 22050 + 333;
    LSoundPlayer player;
    player.SetListener(&events_, nullptr);
    player.GetDevice().SetDevice({sink.Index(), 0, 1});
    ASSERT_TRUE(player.Play(LSoundSourcePtr(new VectorSource(NumberedFrames(22050)))));
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return events_.playStopped == 1; }, 15000 + kStallMs));
    events_.positions.clear();
    ASSERT_TRUE(player.Play(LSoundSourcePtr(new VectorSource(NumberedFrames(length)))));
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return events_.playStopped == 2; }, 15000 + kStallMs))
        << "the second file never ended";
    ASSERT_FALSE(events_.positions.empty());
    EXPECT_EQ(events_.positions.back(), 507); // the whole length of the second
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sink.StopCapture();
    // The second file from its start: the numbers the first file left
    // in the capture come before it.
    auto heard = FrameNumbers(sink.Sound());
    const auto restart = std::is_sorted_until(heard.begin(), heard.end());
    ASSERT_NE(restart, heard.end()) << "the second file never reached the sink";
    heard.erase(heard.begin(), restart);
    ExpectHeardForward(heard, 0, length);
}

TEST_F(PulseTest, SeekAndPauseThroughTheServer)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("parecord");
    MonitoredSink sink(dir_);
    ASSERT_TRUE(sink.module.Loaded());
    ASSERT_TRUE(sink.StartCapture());
    const int64_t length = 3 * 44100;
    LSoundPlayer player;
    player.SetListener(&events_, nullptr);
    player.GetDevice().SetDevice({sink.Index(), 0, 1});
    ASSERT_TRUE(player.Play(LSoundSourcePtr(new VectorSource(NumberedFrames(length)))));
    WaitUntil(
        queue_, [] { return false; }, 300);
    player.Pause();
    EXPECT_TRUE(player.IsPaused());
    WaitUntil(
        queue_, [] { return false; }, 500);
    EXPECT_EQ(events_.playStopped, 0);
    player.Resume();
    events_.positions.clear();
    player.Seek(2 * 44100);
    ASSERT_FALSE(events_.positions.empty());
    EXPECT_EQ(events_.positions.front(), 2000);
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return events_.playStopped == 1; }, 15000 + kStallMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sink.StopCapture();
    // What was heard before the pause, then the last second from its
    // start: nothing the seek skipped.
    auto heard = FrameNumbers(sink.Sound());
    const auto seekTarget =
        std::find_if(heard.begin(), heard.end(), [](int64_t f) { return f >= 2 * 44100; });
    EXPECT_TRUE(std::all_of(heard.begin(), seekTarget, [](int64_t f) { return f >= 0 && f < 44100; }))
        << "the part the seek skipped was heard";
    heard.erase(heard.begin(), seekTarget);
    ExpectHeardForward(heard, 2 * 44100, length);
}

// The last frame of NumberedFrames a capture of a sink's monitor has
// delivered: what the sink has played so far.
class HeardFrames : public LSoundCaptureHandler
{
public:
    void OnCaptureData(const void* samples, int64_t frames) override
    {
        std::vector<int32_t> captured(static_cast<size_t>(frames) * 2);
        std::memcpy(captured.data(), samples, captured.size() * sizeof(int32_t));
        for (int32_t& sample : captured)
            sample /= 4096; // the device's 32-bit scale back to the file's
        for (const int64_t frame : FrameNumbers(captured))
            if (frame > last_.load())
                last_.store(frame);
    }
    void OnCaptureHole(int64_t) override {}
    void OnCaptureError(int32_t) override {}
    int64_t Last() const { return last_.load(); }

private:
    std::atomic<int64_t> last_{-1};
};

// Each position shown beside what the sink had played when it was shown.
class PositionsHeard : public LSoundPlayerListener
{
public:
    explicit PositionsHeard(const HeardFrames& heard) : heard_(heard) {}
    void OnPlayPosition(const int64_t* ms, void*) override
    {
        shown.push_back({*ms, LSoundPlayer::FramesToMs(heard_.Last() + 1, 44100)});
    }
    void OnPlayStopped(void*) override { heardAtStop = heard_.Last(); }

    std::vector<std::pair<int64_t, int64_t>> shown;
    int64_t heardAtStop = -2;

private:
    const HeardFrames& heard_;
};

// The position shown follows what the sink plays, through the last of what
// the server holds, and the end is told once the sink has played it.
TEST_F(PulseTest, ThePositionShownIsWhatTheSinkHasPlayed)
{
    QUORIN_REQUIRE_PULSE();
    MonitoredSink sink(dir_);
    ASSERT_TRUE(sink.module.Loaded());
    HeardFrames heard;
    auto capture = LGetSoundDeviceBackend().OpenCapture(sink.name + ".monitor", 44100, 2, 441, 16, &heard);
    ASSERT_TRUE(capture && capture->Start());
    const int64_t length = 2 * 44100;
    PositionsHeard positions(heard);
    LSoundPlayer player;
    player.SetListener(&positions, nullptr);
    player.GetDevice().SetDevice({sink.Index(), 0, 1});
    ASSERT_TRUE(player.Play(LSoundSourcePtr(new VectorSource(NumberedFrames(length)))));
    ASSERT_TRUE(WaitUntil(
        queue_, [&] { return positions.heardAtStop != -2; }, 15000 + kStallMs));
    capture->Stop();
    ASSERT_GT(positions.shown.size(), 20u) << "positions come about thirty times a second";
    for (const auto& [shownMs, heardMs] : positions.shown)
        EXPECT_NEAR(static_cast<double>(shownMs), static_cast<double>(heardMs), 150.0)
            << shownMs << " ms shown with " << heardMs << " ms played";
    EXPECT_EQ(positions.shown.back().first, 2000);
    // The monitor hands its sound over in pieces of a few hundredths.
    EXPECT_GE(positions.heardAtStop, length - 1 - 2205) << "the end was told before the sink played it";
}

// qd-audio play of an MP3 whose stream goes on at another sample rate
// plays the part up to the change and says what is left unread, as every
// other command that reads the file does, where it played the first part
// alone without a word; a FIFO given to it is named for what it is, where
// the refusal gave only a status number.
TEST_F(PulseTest, QdAudioPlaySaysWhatOfTheFileItDoesNotPlay)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("sox");
    QUORIN_REQUIRE_TOOL("lame");
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    std::string parts;
    // The first part is longer than a second: a shorter run in front of the
    // stream is read past as frames that are not its own.
    for (const auto& [rate, seconds] : {std::pair{44100, "1.5"}, std::pair{48000, "0.5"}}) {
        const std::string name = dir_.Path(std::to_string(rate));
        ASSERT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 16 " + Quote(name + ".wav") +
                             " synth " + seconds + " sine 440 vol 0.5"),
                  0);
        ASSERT_EQ(
            RunCommand("lame --quiet --cbr -b 128 " + Quote(name + ".wav") + " " + Quote(name + ".mp3")), 0);
        parts += " " + Quote(name + ".mp3");
    }
    const std::string joined = dir_.Path("joined.mp3");
    ASSERT_EQ(RunCommand("cat" + parts + " > " + Quote(joined)), 0);
    MonitoredSink sink(dir_);
    int status = -1;
    const std::string said = CaptureCommand("timeout 60 " + Quote(tool) + " play " + Quote(joined) +
                                                " --device " + std::to_string(sink.Index()) + " 2>&1",
                                            &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("qd-audio: " + joined + ": warning: from byte "), std::string::npos) << said;
    EXPECT_NE(said.find("the MP3 stream goes on at 48000 Hz after 44100 Hz"), std::string::npos) << said;

    const std::string fifo = dir_.Path("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused =
        CaptureCommand("timeout 60 " + Quote(tool) + " play " + Quote(fifo) + " 2>&1", &status);
    EXPECT_EQ(status, 2) << refused;
    EXPECT_EQ(refused, "qd-audio: " + fifo + ": not a regular file (a device, pipe or socket)\n");
}

TEST_F(PulseTest, QdAudioListsRecordsAndPlays)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("soxi");
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    PipeSource pipe(dir_);
    ASSERT_TRUE(pipe.Ready());
    int status = -1;
    const std::string list = CaptureCommand("'" + tool + "' devices", &status);
    ASSERT_EQ(status, 0);
    const int32_t index = pipe.Index();
    ASSERT_GE(index, 0);
    // Other devices may be listed too: this pipe's own entry carries the
    // index the device layer gives it.
    std::smatch entry;
    ASSERT_TRUE(
        std::regex_search(list, entry, std::regex("(^|\n)in ([0-9]+): " + pipe.name + "\n((    [^\n]*\n)*)")))
        << list;
    EXPECT_EQ(entry[2].str(), std::to_string(index)) << list;
    EXPECT_EQ(entry[3].str(), "    Front Left (Channel 1)\n    Front Right (Channel 2)\n") << list;
    EXPECT_NE(list.find("out 0: Default Playback Device\n    Front Left\n"), std::string::npos) << list;
    EXPECT_TRUE(std::regex_search(list, std::regex("(^|\n)out [1-9][0-9]*: TestSink\n"))) << list;

    const std::string out = dir_.Path("cli.wav");
    // Sound in real time for as long as the command runs, however long it takes to start.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const auto piece = Tone16(4410, 0.5);
        // A write cut short leaves the FIFO out of step: no more after it.
        while (!done && pipe.Write(piece, true)) {
        }
    });
    EXPECT_EQ(RunCommand("timeout 60 '" + tool + "' record '" + out + "' --device " + std::to_string(index) +
                         " --channel 1 --seconds 1"),
              0);
    done = true;
    writer.join();
    EXPECT_EQ(CaptureCommand("soxi -r '" + out + "'"), "44100\n");
    EXPECT_EQ(CaptureCommand("soxi -c '" + out + "'"), "2\n");
    EXPECT_EQ(CaptureCommand("soxi -b '" + out + "'"), "16\n");
    const auto recorded = ReadWav(out);
    ASSERT_GT(recorded.size(), 44100u * 2);
    for (size_t f = 0; f < recorded.size() / 2; f += 101)
        ASSERT_EQ(recorded[f * 2], recorded[f * 2 + 1]); // channel 1 alone on both sides

    MonitoredSink sink(dir_);
    EXPECT_EQ(
        RunCommand("timeout 60 '" + tool + "' play '" + out + "' --device " + std::to_string(sink.Index())),
        0);
    EXPECT_NE(RunCommand("timeout 60 '" + tool + "' play '" + out + "' --device 99 2>/dev/null"), 0);
    EXPECT_NE(
        RunCommand("timeout 60 '" + tool + "' record '" + out + "' --device 999 --seconds 1 2>/dev/null"), 0);
}

// Where numbered frames are played: into a pipe source, which hands them
// over as they are written; or through pacat into a null sink, whose monitor
// is recorded (it hands them over a block at a time, rendered ahead).
enum class NumberedFeed { kPipeSource, kSinkMonitor };

// An input of many channels fed from a FIFO with numbered frames in real
// time: the first two channels carry frame n + 1 (its high bits on the left,
// its low bits on the right), the others nothing. So many channels fill the
// server's queue for a client that does not read within a second or two.
class NumberedWideSource
{
public:
    static constexpr int kChannels = 32;

    explicit NumberedWideSource(const TempDir& dir, int channelCount = kChannels,
                                NumberedFeed feed = NumberedFeed::kPipeSource)
        : channels(channelCount), name(UniqueName("wide")), fifo(dir.Path(name + ".fifo")),
          module(feed == NumberedFeed::kPipeSource
                     ? "module-pipe-source source_name=" + name + " file=" + fifo +
                           " format=s16le rate=44100 channels=" + std::to_string(channels) +
                           " source_properties=device.description=" + name
                     : "module-null-sink sink_name=" + name + " rate=44100 channels=" +
                           std::to_string(channels) + " sink_properties=device.description=" + name),
          input(feed == NumberedFeed::kPipeSource ? name : name + ".monitor")
    {
        if (feed == NumberedFeed::kPipeSource)
            fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        else if (module.Loaded())
            StartPlayer();
    }
    ~NumberedWideSource()
    {
        StopPlaying();
        if (fd_ >= 0)
            close(fd_);
        if (player_ > 0) {
            kill(player_, SIGKILL);
            waitpid(player_, nullptr, 0);
        }
    }
    bool Ready() const { return module.Loaded() && fd_ >= 0; }
    int32_t Index() const
    {
        int32_t index = -1;
        if (!LSoundInputFindDevice(input.c_str(), &index, nullptr))
            LSoundInputFindDeviceById(input, &index, nullptr);
        return index;
    }
    // Plays on a thread of its own, in real time, until StopPlaying; the
    // first headStart frames at once, as a source hands over what it kept
    // before the capture ran.
    void StartPlaying(int64_t headStart = 0)
    {
        thread_ = std::thread([this, headStart] {
            constexpr int64_t kPiece = 441;
            std::vector<int16_t> pcm(static_cast<size_t>(kPiece) * channels, 0);
            const auto start = std::chrono::steady_clock::now();
            while (!stop_) {
                const int64_t first = played.load();
                for (int64_t f = 0; f < kPiece; ++f) {
                    const int64_t n = first + f + 1;
                    pcm[f * channels] = static_cast<int16_t>((n >> 15) & 0x7FFF);
                    pcm[f * channels + 1] = static_cast<int16_t>(n & 0x7FFF);
                }
                const char* bytes = reinterpret_cast<const char*>(pcm.data());
                size_t left = pcm.size() * 2;
                while (left > 0 && !stop_) {
                    const ssize_t w = write(fd_, bytes, left);
                    if (w > 0) {
                        bytes += w;
                        left -= static_cast<size_t>(w);
                    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                        failed = true;
                        return;
                    } else {
                        // Bounded, and given up at once when the playing is to end.
                        pollfd writable{fd_, POLLOUT, 0};
                        int waited = 0;
                        while (!stop_ && poll(&writable, 1, 100) <= 0)
                            if ((waited += 100) >= kStallMs) {
                                failed = true;
                                return;
                            }
                    }
                }
                played += kPiece;
                NoteLateness(first + 1, start, headStart);
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(std::max<int64_t>(played.load() - headStart, 0) *
                                                      1000000 / 44100));
            }
        });
    }
    void StopPlaying()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // The number a recorded frame carries (0: silence), from internal samples.
    static int64_t Number(const std::vector<int32_t>& samples, size_t frame)
    {
        return (static_cast<int64_t>(samples[frame * 2] / 16) << 15) | (samples[frame * 2 + 1] / 16);
    }

    int channels;
    std::string name;
    std::string fifo;
    PulseModule module;
    std::string input; // the source recorded
    std::atomic<int64_t> played{0};
    std::atomic<bool> failed{false};

    // The most frames the pieces numbered within span of number were
    // written late by (the thread starved of the processor).
    int64_t LateFramesAround(int64_t number, int64_t span)
    {
        std::lock_guard<std::mutex> lock(lateMutex_);
        int64_t most = 0;
        for (const auto& [n, late] : late_)
            if (n >= number - span && n <= number + span)
                most = std::max(most, late);
        return most;
    }

private:
    void NoteLateness(int64_t number, std::chrono::steady_clock::time_point start, int64_t headStart)
    {
        if (number <= headStart)
            return;
        const auto due = start + std::chrono::microseconds((number - 1 - headStart) * 1000000 / 44100);
        const auto lateUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - due)
                .count();
        // A piece is due once the one before it is written; more than a
        // piece behind is late.
        if (lateUs > 10000) {
            std::lock_guard<std::mutex> lock(lateMutex_);
            late_.emplace_back(number, lateUs * 441 / 10000);
        }
    }

    std::mutex lateMutex_;
    std::vector<std::pair<int64_t, int64_t>>
        late_; // first number of a piece written late, by how many frames

    // pacat plays what is written to the FIFO into the null sink. The read
    // end is open before the write end, so that neither open waits; the
    // player keeps two seconds (its default) ahead of the sink.
    void StartPlayer()
    {
        if (mkfifo(fifo.c_str(), 0600) != 0)
            return;
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0)
            return;
        fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string device = "--device=" + name;
        const std::string count = "--channels=" + std::to_string(channels);
        const pid_t parent = getpid();
        player_ = fork();
        if (player_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            dup2(reader, STDIN_FILENO);
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) & ~O_NONBLOCK);
            execlp("pacat", "pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", count.c_str(),
                   device.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(reader);
        if (player_ < 0 && fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
    pid_t player_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Starts qd-audio recording `source` into `out`, its --stats report going to
// `report`, and waits (for kStallMs at most) until the server shows its
// stream, so that what the source plays from then on is the take's. Returns
// the recording's process (-1 where it could not start).
pid_t StartRecordingWithStats(const NumberedWideSource& source, const std::string& out,
                              const std::string& report)
{
    const std::string tool = BuildDir() + "/tools/qd-audio/qd-audio";
    const std::string device = std::to_string(source.Index());
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        execl(tool.c_str(), "qd-audio", "record", out.c_str(), "--device", device.c_str(), "--seconds", "600",
              "--stats", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child <= 0)
        return child;
    const std::string spec = std::to_string(source.channels) + "ch 44100Hz";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallMs);
    while (Pactl("list source-outputs").find(spec) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return child;
}

// Waits ten seconds at most for a recording told to stop (SIGTERM) to end;
// one that has not is killed, and false returned.
bool AwaitTheEnd(pid_t child, int* status)
{
    for (int i = 0; i < 200 && waitpid(child, status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(child, status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, status, 0);
        return false;
    }
    return true;
}

// The program stopped (SIGSTOP) for longer than the server keeps sound for
// it, then run again (SIGCONT) and stopped a little later: every frame
// played up to the stop is in the take but for one stretch, which holds
// silence exactly as long as the sound missing there and is told with its
// place and its cause; the frames the server let in while its queue was
// full stand before it. The capture asks for the 16 bits the take keeps.
TEST_F(PulseTest, AProgramStoppedLongerThanTheServerKeepsSoundTellsAndPlacesWhatWasLost)
{
    QUORIN_REQUIRE_PULSE();
    NumberedWideSource source(dir_);
    ASSERT_TRUE(source.Ready());
    ASSERT_GE(source.Index(), 0);
    const std::string out = dir_.Path("frozen.wav");
    const std::string report = dir_.Path("frozen.txt");
    const pid_t child = StartRecordingWithStats(source, out, report);
    ASSERT_GT(child, 0);
    const std::string spec = std::to_string(NumberedWideSource::kChannels) + "ch 44100Hz";
    const bool asked16 = Pactl("list source-outputs").find("s16le " + spec) != std::string::npos;
    source.StartPlaying();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    kill(child, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    // The source reads its FIFO only while the recording runs: the sound
    // ends with the stop.
    source.StopPlaying();
    const int64_t playedAtStop = source.played.load();
    kill(child, SIGTERM);
    int status = -1;
    if (!AwaitTheEnd(child, &status))
        FAIL() << "the recording did not end at the stop";
    ASSERT_FALSE(source.failed.load())
        << source.name << " stopped taking sound; the recording ended with status " << status << ":\n"
        << ReadFileBytes(report);
    EXPECT_TRUE(asked16) << Pactl("list source-outputs");

    const auto take = ReadWav(out);
    const size_t frames = take.size() / 2;
    ASSERT_GT(frames, 44100u) << "the recording ended with status " << status << ":\n"
                              << ReadFileBytes(report);
    EXPECT_EQ(NumberedWideSource::Number(take, 0), 1)
        << "the take does not begin with the first frame played";
    // The take: frames 1, 2, 3 ... in order, with one stretch of silence. The
    // server drops what does not fit into its queue and lets a few frames
    // in wherever a little room is left: the numbers may jump a few times,
    // all of it close to the silence, which stands for the whole loss.
    int64_t silenceAt = -1, silence = 0, missing = 0;
    int64_t next = 1;
    std::string jumps;
    // The frame that stands latest against when it was played (the take
    // begins with the first frame played).
    int64_t latest = 0, latestAt = 0;
    for (size_t f = 0; f < frames; ++f) {
        const int64_t n = NumberedWideSource::Number(take, f);
        if (n != 0 && static_cast<int64_t>(f) - (n - 1) > latest) {
            latest = static_cast<int64_t>(f) - (n - 1);
            latestAt = static_cast<int64_t>(f);
        }
        if (n == 0) {
            if (silenceAt < 0)
                silenceAt = static_cast<int64_t>(f);
            ASSERT_EQ(silenceAt + silence, static_cast<int64_t>(f)) << "a second stretch of silence at " << f;
            ++silence;
            continue;
        }
        ASSERT_GE(n, next) << "frame " << f << " carries " << n << ", after " << next - 1;
        if (n != next) {
            jumps += " " + std::to_string(f) + ":+" + std::to_string(n - next);
            missing += n - next;
        }
        next = n + 1;
    }
    const std::string told = ReadFileBytes(report);
    ASSERT_GT(missing, 44100 / 2) << "nothing lost: the server kept more than expected\n" << told;
    ASSERT_GT(silence, 0) << "frames missing without a word:" << jumps << "\n" << told;
    // Every jump lies within a tenth of a second of the silence.
    std::istringstream each(jumps);
    for (std::string jump; each >> jump;) {
        const int64_t at = std::stoll(jump.substr(0, jump.find(':')));
        EXPECT_GE(at, silenceAt - 4410) << jumps;
        EXPECT_LE(at, silenceAt + silence + 4410) << jumps;
    }
    // The silence is as long as the sound missing, give or take what one
    // reading of the server can be off by.
    EXPECT_NEAR(static_cast<double>(silence), static_cast<double>(missing), 0.05 * 44100) << jumps << "\n"
                                                                                          << told;
    // The few frames the server let in while its queue was full stand
    // before the silence, not after it, where they stood as late as the
    // whole loss. Frames after it stand later by no more than what the
    // server went on dropping while the program caught up (a few blocks,
    // told with the loss), and what the silence's length may be off by.
    EXPECT_LE(latest, 44100 / 4) << "frame " << latestAt << " stands " << latest
                                 << " frames later than it was played; silence at " << silenceAt
                                 << ", jumps:" << jumps;
    // Told with its length, its place and its cause.
    std::smatch gap;
    ASSERT_TRUE(std::regex_search(told, gap,
                                  std::regex("gap lost_ms=([0-9]+) at_ms=([0-9]+) cause=dropped-by-server")))
        << told;
    EXPECT_EQ(std::stoll(gap[1].str()), LSoundRecorder::FramesToMs(silence, 44100));
    EXPECT_EQ(std::stoll(gap[2].str()), LSoundRecorder::FramesToMs(silenceAt, 44100));
    // The stop takes what was played up to it, however far behind the
    // reading still was.
    EXPECT_GE(next - 1, playedAtStop - 4410)
        << "the take ends " << (playedAtStop - next) << " frames before the stop";
}

// What a recording through qd-audio shows when Stop is pressed while the
// program is stopped (SIGSTOP): the click is taken when it runs again
// (SIGCONT), as a key pressed meanwhile is. A click later than the stop's
// end comes while the program runs.
struct StoppedTake
{
    std::vector<int32_t> take;
    std::string told; // the --stats report
    int64_t playedAtClick = 0;
    int64_t playedAtEnd = 0; // when the program had ended
};

// The source plays from the start of the recording, or leadMs before it;
// the program is stopped runMs after the recording began, or, with
// afterFirstSound, runMs after the take first holds sound (the capture has
// handed its first blocks over, whenever the server got to it).
StoppedTake RecordAndStopWhileStopped(const TempDir& dir, NumberedWideSource& source, int stoppedMs,
                                      int clickMs, int leadMs = -1, int runMs = 1000,
                                      bool afterFirstSound = false)
{
    StoppedTake result;
    const std::string out = dir.Path(source.name + ".wav");
    const std::string report = dir.Path(source.name + ".txt");
    if (leadMs >= 0) {
        source.StartPlaying();
        std::this_thread::sleep_for(std::chrono::milliseconds(leadMs));
    }
    const pid_t child = StartRecordingWithStats(source, out, report);
    EXPECT_GT(child, 0);
    if (child <= 0)
        return result;
    if (leadMs < 0)
        source.StartPlaying();
    if (afterFirstSound) {
        // The WAV's header and a block of sound behind it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat info
        {
        };
        while ((stat(out.c_str(), &info) != 0 || info.st_size < 8192) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(info.st_size, 8192) << "the take held no sound within 10 s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    kill(child, SIGSTOP);
    if (clickMs < stoppedMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(clickMs));
        kill(child, SIGTERM); // the click, taken when the program runs again
        std::this_thread::sleep_for(std::chrono::milliseconds(stoppedMs - clickMs));
        result.playedAtClick = source.played.load();
        kill(child, SIGCONT);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(stoppedMs));
        kill(child, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(clickMs - stoppedMs));
        result.playedAtClick = source.played.load();
        kill(child, SIGTERM);
    }
    int status = -1;
    const bool ended = AwaitTheEnd(child, &status);
    result.playedAtEnd = source.played.load();
    source.StopPlaying();
    if (!ended)
        ADD_FAILURE() << "the recording did not end at the stop";
    result.told = ReadFileBytes(report);
    result.take = ReadWav(out);
    return result;
}

// Stop pressed while the program is stopped for longer than the server
// keeps sound for it, or for longer than the recorder's ring holds while the
// server keeps all of it: the take holds every frame the server held, from
// the first on and in order, and what the server dropped (if anything) is
// told as the server's, with its length, also where no sound comes after
// it; nothing is blamed on the recorder, and nothing is told lost where
// nothing went missing. With what it holds, the take accounts for the time
// up to the click. Stop pressed inside the stop or after it; from a pipe
// source and from a sink's monitor.
TEST_F(PulseTest, AStopPressedWhileTheProgramIsStoppedKeepsWhatTheServerHeldAndTellsWhatItDropped)
{
    QUORIN_REQUIRE_PULSE();
    struct Case
    {
        const char* name;
        int channels;
        int stoppedMs;
        int clickMs;
        bool serverDrops;
        NumberedFeed feed = NumberedFeed::kPipeSource;
        // The player under way this long before Record (-1: it starts with
        // the recording), and the program stopped this long after it.
        int leadMs = -1;
        int runMs = 1000;
        // The silence stands for the sound missing within so much (0: not
        // asked).
        int keepsTimeMs = 0;
        bool afterFirstSound = false; // runMs counts from the take's first sound
    };
    const Case cases[] = {
        // The server's queue holds a second and a half of so many channels.
        {"32 channels, stopped for 4 s", 32, 4000, 3500, true},
        // It holds nearly 24 s of two: more than the twenty seconds of the
        // recorder's ring.
        {"2 channels, stopped for 22 s", 2, 22000, 21000, false},
        // Both: the server keeps more than the ring, and drops the rest.
        {"2 channels, stopped for 30 s", 2, 30000, 28000, true},
        // Stop pressed once the program runs again: what the server dropped
        // lies inside the take.
        {"2 channels, stopped for 30 s, Stop after", 2, 30000, 33000, true},
        // A sink's monitor, stopped before it handed over its first block
        // (it moves on by a second or so less than the time then): its
        // queue never filled, so nothing was dropped.
        {"2 channels of a monitor, stopped for 16 s, Stop after", 2, 16000, 19000, false,
         NumberedFeed::kSinkMonitor},
        {"2 channels of a monitor, stopped for 22 s, Stop after", 2, 22000, 25000, false,
         NumberedFeed::kSinkMonitor},
        {"2 channels of a monitor, stopped for 30 s, Stop after", 2, 30000, 33000, true,
         NumberedFeed::kSinkMonitor},
        // Stopped right after Record, before the monitor handed over its
        // first block: it starts only once the sink has played out what it
        // had rendered ahead for the player, a second and more. Until then
        // nothing shows how much of the sink's sound it holds back once it
        // runs (a tenth of a second or less).
        {"2 channels of a monitor under way, stopped at once for 30 s, Stop after", 2, 30000, 33000, true,
         NumberedFeed::kSinkMonitor, 3000, 300, 150},
        // Stopped just after its first blocks: those show it.
        {"2 channels of a monitor under way, stopped after its first blocks for 30 s, Stop after", 2, 30000,
         33000, true, NumberedFeed::kSinkMonitor, 3000, 100, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberedWideSource source(dir_, c.channels, c.feed);
        ASSERT_TRUE(source.Ready());
        ASSERT_GE(source.Index(), 0);
        const StoppedTake r = RecordAndStopWhileStopped(dir_, source, c.stoppedMs, c.clickMs, c.leadMs,
                                                        c.runMs, c.afterFirstSound);
        const std::string& told = r.told;
        const size_t frames = r.take.size() / 2;
        ASSERT_GT(frames, 44100u) << told;
        // A pipe source hands over from the first frame played; a monitor
        // from where the sink had got to when the capture began, after
        // silence until the player's first frames reach it.
        size_t start = 0;
        if (c.feed != NumberedFeed::kPipeSource)
            while (start < frames && NumberedWideSource::Number(r.take, start) == 0)
                ++start;
        const int64_t first = start < frames ? NumberedWideSource::Number(r.take, start) : 0;
        if (c.feed == NumberedFeed::kPipeSource) {
            EXPECT_EQ(first, 1) << "the take does not begin with the first frame";
        }
        // Frames 1, 2, 3 ... in order, with at most one stretch of silence;
        // any jump in the numbers lies close to where the server began to
        // drop.
        int64_t silenceAt = -1, silence = 0, next = std::max<int64_t>(first, 1), firstJump = -1;
        std::string jumps;
        for (size_t f = start; f < frames; ++f) {
            const int64_t n = NumberedWideSource::Number(r.take, f);
            if (n == 0) {
                if (silenceAt < 0)
                    silenceAt = static_cast<int64_t>(f);
                ASSERT_EQ(silenceAt + silence, static_cast<int64_t>(f))
                    << "a second stretch of silence at " << f;
                ++silence;
                continue;
            }
            ASSERT_GE(n, next) << "frame " << f << " carries " << n << ", after " << next - 1;
            if (n != next) {
                jumps += " " + std::to_string(f) + ":+" + std::to_string(n - next);
                if (firstJump < 0)
                    firstJump = static_cast<int64_t>(f);
            }
            next = n + 1;
        }
        EXPECT_EQ(told.find("cause=fell-behind"), std::string::npos) << told;
        int64_t toldMs = 0;
        const std::regex each("gap lost_ms=([0-9]+) at_ms=[0-9]+ cause=dropped-by-server");
        for (auto it = std::sregex_iterator(told.begin(), told.end(), each); it != std::sregex_iterator();
             ++it)
            toldMs += std::stoll((*it)[1].str());
        std::smatch stats;
        ASSERT_TRUE(std::regex_search(told, stats, std::regex("lost_frames=([0-9]+)"))) << told;
        EXPECT_NEAR(static_cast<double>(std::stoll(stats[1].str())), static_cast<double>(toldMs) * 44.1,
                    44.1 * 2)
            << told;
        if (c.serverDrops) {
            // Held for more than a second before the server had to drop:
            // all of it is in the take.
            const int64_t dropAt =
                silenceAt >= 0 && (firstJump < 0 || silenceAt < firstJump) ? silenceAt : firstJump;
            EXPECT_GT(dropAt < 0 ? static_cast<int64_t>(frames) : dropAt, 2 * 44100) << jumps << "\n" << told;
            EXPECT_GE(toldMs, 1500) << told;
            // What follows keeps its time: the silence is as long as the
            // sound missing. Stopped before the monitor's first block, it
            // came out as long again as the sink had rendered ahead, a
            // second and more; just after, as long again as the monitor
            // holds back. (A player that starts while the program is
            // stopped changes how far ahead the sink renders, which the
            // readings cannot tell from a loss: only a player under way is
            // held to it.)
            const int64_t missing =
                next - std::max<int64_t>(first, 1) - (static_cast<int64_t>(frames - start) - silence);
            if (c.keepsTimeMs > 0) {
                EXPECT_NEAR(static_cast<double>(silence), static_cast<double>(missing),
                            44100.0 * c.keepsTimeMs / 1000)
                    << "what follows the loss comes " << (silence - missing) * 1000 / 44100 << " ms late\n"
                    << jumps << "\n"
                    << told;
            }
        } else {
            EXPECT_EQ(jumps, "") << told;
            EXPECT_EQ(silence, 0) << told;
            EXPECT_EQ(toldMs, 0) << told;
        }
        // The take and what is told lost reach the click, or a little after
        // it as the program came to it (a monitor's player plays what is
        // written to it some time later: only a pipe source shows when).
        if (c.feed != NumberedFeed::kPipeSource)
            continue;
        const int64_t reached = static_cast<int64_t>(frames) + (toldMs * 44100 / 1000) - silence;
        EXPECT_GE(reached, r.playedAtClick - 4410) << jumps << "\n" << told;
        EXPECT_LE(reached, r.playedAtEnd + 4410) << jumps << "\n" << told;
    }
}

void CheckShortLossesAfterStops(const TempDir& dir, NumberedFeed feed)
{
    SCOPED_TRACE(feed == NumberedFeed::kPipeSource ? "a pipe source" : "a null sink's monitor");
    NumberedWideSource source(dir, NumberedWideSource::kChannels, feed);
    ASSERT_TRUE(source.Ready());
    const std::string out = dir.Path(source.name + ".wav");
    const std::string report = dir.Path(source.name + ".txt");
    const pid_t child = StartRecordingWithStats(source, out, report);
    ASSERT_GT(child, 0);
    source.StartPlaying(2 * 44100);
    // The server keeps about a second and a half of so many channels: the
    // first stop loses a few tenths of a second, the others less.
    for (const int stoppedMs : {1900, 1600, 1630, 1660, 1690, 1720}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        kill(child, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(stoppedMs));
        kill(child, SIGCONT);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    source.StopPlaying();
    kill(child, SIGTERM);
    int status = -1;
    if (!AwaitTheEnd(child, &status))
        FAIL() << "the recording did not end at the stop";
    const std::string told = ReadFileBytes(report);
    const auto take = ReadWav(out);
    const size_t frames = take.size() / 2;
    ASSERT_GT(frames, 44100u) << told;
    // Each stop's loss in the take: the frames missing where the numbers
    // jump, and the silence that stands for them, within half a second.
    struct Loss
    {
        int64_t at = -1; // first frame of it in the take
        int64_t last = -1;
        int64_t missing = 0;
        int64_t silence = 0;
        int64_t silenceAt = -1;
        int64_t jumpAt = -1; // the first frame after which the numbers jump
    };
    std::vector<Loss> losses;
    auto lossAt = [&](int64_t f) -> Loss& {
        if (losses.empty() || f - losses.back().last > 22050)
            losses.push_back(Loss{f, f});
        losses.back().last = f;
        return losses.back();
    };
    // The take may begin with the silence a monitor hands over before the
    // player's first frame reaches the sink (on a loaded machine the player
    // starts late): that is no loss. A pipe source hands over from the first
    // frame played; a monitor from where the sink had got to when its sound
    // began.
    size_t first = 0;
    while (first < frames && NumberedWideSource::Number(take, first) == 0)
        ++first;
    ASSERT_LT(first, frames) << "no numbered frame reached the take\n" << told;
    int64_t next = feed == NumberedFeed::kPipeSource ? 1 : NumberedWideSource::Number(take, first);
    for (size_t f = first; f < frames; ++f) {
        const int64_t n = NumberedWideSource::Number(take, f);
        if (n == 0) {
            Loss& loss = lossAt(static_cast<int64_t>(f));
            if (loss.silenceAt < 0)
                loss.silenceAt = static_cast<int64_t>(f);
            ++loss.silence;
            continue;
        }
        ASSERT_GE(n, next) << "frame " << f << " carries " << n << ", after " << next - 1;
        if (n != next) {
            Loss& loss = lossAt(static_cast<int64_t>(f));
            loss.missing += n - next;
            if (loss.jumpAt < 0)
                loss.jumpAt = static_cast<int64_t>(f);
        }
        next = n + 1;
    }
    // Each told gap belongs to the loss it stands in.
    std::vector<int64_t> toldFrames(losses.size(), 0);
    const std::regex each("gap lost_ms=([0-9]+) at_ms=([0-9]+) cause=([a-z-]+)");
    for (auto it = std::sregex_iterator(told.begin(), told.end(), each); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[3].str(), "dropped-by-server") << told;
        const int64_t at = std::stoll((*it)[2].str()) * 44100 / 1000;
        bool placed = false;
        for (size_t i = 0; i < losses.size(); ++i)
            if (at >= losses[i].at - 4410 && at <= losses[i].last + 4410) {
                toldFrames[i] += std::stoll((*it)[1].str()) * 44100 / 1000;
                placed = true;
            }
        EXPECT_TRUE(placed) << "a gap told where the take lost nothing:\n" << told;
    }
    // How late the feed was around each loss: from a second before the
    // sound after it to a second after (a monitor's feed, the sink, keeps
    // the server's own time).
    std::vector<int64_t> lateAround(losses.size(), 0);
    for (size_t i = 0; feed == NumberedFeed::kPipeSource && i < losses.size(); ++i) {
        int64_t before = 0;
        for (int64_t f = losses[i].at - 1; f >= 0 && before == 0; --f)
            before = NumberedWideSource::Number(take, static_cast<size_t>(f));
        lateAround[i] = source.LateFramesAround(before, 44100);
    }
    std::string seen;
    for (size_t i = 0; i < losses.size(); ++i)
        seen += "\nat " + std::to_string(losses[i].at) + ": missing " + std::to_string(losses[i].missing) +
                ", silence " + std::to_string(losses[i].silence) + " at " +
                std::to_string(losses[i].silenceAt) + ", first jump at " + std::to_string(losses[i].jumpAt) +
                ", told " + std::to_string(toldFrames[i]) + ", the feed late by " +
                std::to_string(lateAround[i]);
    for (size_t i = 0; i < losses.size(); ++i) {
        SCOPED_TRACE(seen + "\n" + told);
        // Told as long as it is, give or take what a reading can be off by:
        // every loss that is told, and every one longer than what the
        // readings of a loaded machine can be off by; silence of the length
        // told stands in the take for it.
        // A pipe source hands over only what is written to it: a feed
        // starved of the processor as the program runs again hands its
        // sound over late, and the readings show that just as they show
        // sound the server dropped. Told longer by as much as the feed was
        // late around the loss is what the program can know; no more.
        const double late = static_cast<double>(lateAround[i]);
        const double over = toldFrames[i] > losses[i].missing ? late : 0.0;
        if (toldFrames[i] > 0 || losses[i].missing >= 44100 * 8 / 100) {
            EXPECT_NEAR(static_cast<double>(toldFrames[i]), static_cast<double>(losses[i].missing),
                        0.03 * 44100 + over);
        }
        EXPECT_NEAR(static_cast<double>(losses[i].silence), static_cast<double>(toldFrames[i]), 44.1 * 2);
        // What follows keeps its time: the silence is as long as the sound
        // missing there, as near as the readings it is measured by (on a
        // quiet machine within a millisecond; a loaded one delays some of
        // them by tens, as the length told above allows). One shorter
        // brought what follows early, by up to a block of a sink's monitor
        // (it hands its sound over a block at a time, ahead of the clock).
        if (losses[i].silence > 0 || losses[i].missing >= 44100 * 2 / 100) {
            EXPECT_NEAR(static_cast<double>(losses[i].silence), static_cast<double>(losses[i].missing),
                        0.03 * 44100 + (losses[i].silence > losses[i].missing ? late : 0.0))
                << "what follows the loss comes " << (losses[i].missing - losses[i].silence) * 1000 / 44100
                << " ms early";
        }
        if (losses[i].silence == 0 || losses[i].jumpAt < 0)
            continue;
        // The silence stands where the sound went missing: not behind
        // pieces the server kept from later (the numbers jump before it),
        // nor before sound the server held (they jump after it ends). Behind
        // later pieces it stood over twenty milliseconds late; it may stand
        // late by what one block of the source can hide, no more: a pipe
        // source's, or a small piece a sink's monitor renders between its
        // blocks, which fits into what room is left in the server's full
        // queue while its blocks do not (the stream shows no sign of where
        // it came from). It may stand early by as much as the loss's length
        // may be off, the readings of a loaded machine being what both are
        // measured by, and by as much as a pipe's feed came late.
        const Loss& loss = losses[i];
        const int64_t lateMs = feed == NumberedFeed::kPipeSource ? 10 : 25;
        if (loss.jumpAt < loss.silenceAt) {
            EXPECT_LE(loss.silenceAt - loss.jumpAt, 44100 * lateMs / 1000)
                << "the silence stands " << loss.silenceAt - loss.jumpAt << " frames late";
        } else {
            EXPECT_LE(loss.jumpAt - loss.silenceAt - loss.silence, 0.03 * 44100 + late)
                << "the silence stands " << loss.jumpAt - loss.silenceAt - loss.silence << " frames early";
        }
    }
}

// The program stopped (SIGSTOP) several times, each a little longer than
// the server keeps sound for it, so that it loses tens of milliseconds at
// a time: each loss the take shows (numbers that jump) is told with its
// length, and silence of that length stands where it went missing, down to
// what the readings of the server can be off by, so that what follows
// keeps its time; nothing is told where nothing went missing. The source
// hands over two seconds at once as the capture starts, as one does that
// kept sound before it ran: the first stop comes while the readings of that
// start are still the recent ones, and what it loses is told as the others
// are. Both as a pipe source hands its sound over, and as the monitor of a
// sink that a player plays into.
TEST_F(PulseTest, ShortLossesAfterAStopAreToldAndPlacedAsLongerOnesAre)
{
    QUORIN_REQUIRE_PULSE();
    for (const NumberedFeed feed : {NumberedFeed::kPipeSource, NumberedFeed::kSinkMonitor})
        CheckShortLossesAfterStops(dir_, feed);
}

} // namespace

// A sound server that is there but does not answer (stopped with SIGSTOP):
// a socket that takes connections and never says a word. Starting a
// recording asks the server several questions in a row (the input list, the
// default input, the device's channels, the stream); only the first may wait
// its five seconds, the rest fail at once, so the window that starts the
// recording is held for one wait, not one per question.
TEST(PulseStalledServer, AStartWaitsForAServerThatDoesNotAnswerOnceNotOncePerQuestion)
{
    void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        GTEST_SKIP() << "libpulse is not installed";
    dlclose(library);
    TempDir dir;
    const std::string socketPath = dir.Path("native");
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string savedServer = saved != nullptr ? saved : "";
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);

    LPulseSoundBackend backend;
    LSetSoundDeviceBackend(&backend);
    const int before = LPulseSoundBackend::ServerWaitsRunOut();
    // What the session's Record does: pick the input, then start the recorder.
    LSoundInputSelection selection;
    LSoundInputSelectByName(selection, "", 0);
    LSoundInputSelection valid;
    LSoundInputValidateSelection(valid, selection);
    if (valid.device < 0)
        valid = LSoundInputDefaultSelection();
    std::vector<LSoundDeviceInfo> inputs;
    EXPECT_FALSE(backend.ListInputs(inputs));
    std::string id;
    EXPECT_FALSE(backend.GetDefaultInput(id));
    LSoundRecorder recorder;
    recorder.SetSelection(valid);
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, 44100, 2, 16);
    LSoundSinkPtr sink;
    CreateSoundSinkForFormat(sink, dir.Path("take.wav").c_str(), format, true);
    EXPECT_FALSE(recorder.Start(sink, 0, -127, kNoSilenceCut, kRecorderStartRecording));
    EXPECT_EQ(LPulseSoundBackend::ServerWaitsRunOut() - before, 1)
        << "every question to a server that does not answer waited its full time";

    LSetSoundDeviceBackend(nullptr);
    if (saved != nullptr)
        setenv("PULSE_SERVER", savedServer.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    close(listener);
}

namespace {

// Numbered frames, two channels numbered as NumberedWideSource numbers them,
// played by pacat from a file into a null sink of their own, whose monitor
// is recorded. Nothing of the playing runs in this process: it goes on in
// real time while this process is stopped.
class NumberedFilePlayer
{
public:
    NumberedFilePlayer(const TempDir& dir, int seconds)
        : name(UniqueName("played")), file_(dir.Path(name + ".raw")),
          module_("module-null-sink sink_name=" + name +
                  " rate=44100 channels=2 sink_properties=device.description=" + name)
    {
        std::vector<int16_t> pcm(static_cast<size_t>(seconds) * 44100 * 2);
        for (size_t f = 0; f < pcm.size() / 2; ++f) {
            const auto n = static_cast<int64_t>(f) + 1;
            pcm[f * 2] = static_cast<int16_t>((n >> 15) & 0x7FFF);
            pcm[f * 2 + 1] = static_cast<int16_t>(n & 0x7FFF);
        }
        WriteFileBytes(file_, std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2));
    }
    ~NumberedFilePlayer()
    {
        if (player_ > 0) {
            kill(player_, SIGKILL);
            waitpid(player_, nullptr, 0);
        }
    }
    bool Ready() const { return module_.Loaded(); }
    int32_t Index() const
    {
        int32_t index = -1;
        if (!LSoundInputFindDevice((name + ".monitor").c_str(), &index, nullptr))
            LSoundInputFindDeviceById(name + ".monitor", &index, nullptr);
        return index;
    }
    bool Play()
    {
        const int in = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return false;
        const std::string device = "--device=" + name;
        const pid_t parent = getpid();
        player_ = fork();
        if (player_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            dup2(in, STDIN_FILENO);
            execlp("pacat", "pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                   device.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in);
        return player_ > 0;
    }

    std::string name;

private:
    std::string file_;
    PulseModule module_;
    pid_t player_ = -1;
};

// Stops this whole process (SIGSTOP), as a machine that does not run a
// program for a while does, and runs it again (SIGCONT) after ms, from a
// child of its own; returns once it runs again.
void StopThisProcessFor(int ms)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        kill(parent, SIGSTOP);
        timespec span{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
        while (nanosleep(&span, &span) != 0 && errno == EINTR) {
        }
        kill(parent, SIGCONT);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// What a take of numbered frames holds, from its first numbered frame on.
struct NumberedTake
{
    int64_t first = 0; // the first number (0: none)
    int64_t last = 0;
    int64_t frames = 0;
    int64_t silence = 0; // frames of silence after the first number
    int silences = 0;    // stretches of it
    int64_t missing = 0; // numbers left out
    std::string jumps;   // where numbers were left out: "frame:+count"
    std::string back;    // where a number came again or went back
};

NumberedTake ReadNumbers(const std::vector<int32_t>& samples)
{
    NumberedTake take;
    const size_t frames = samples.size() / 2;
    bool inSilence = false;
    for (size_t f = 0; f < frames; ++f) {
        const int64_t n = NumberedWideSource::Number(samples, f);
        if (n == 0) {
            if (take.first != 0) {
                take.silences += inSilence ? 0 : 1;
                inSilence = true;
                ++take.silence;
            }
            continue;
        }
        inSilence = false;
        if (take.first == 0) {
            take.first = take.last = n;
        } else if (n <= take.last) {
            take.back += " " + std::to_string(f) + ":" + std::to_string(n);
        } else if (n != take.last + 1) {
            take.jumps += " " + std::to_string(f) + ":+" + std::to_string(n - take.last - 1);
            take.missing += n - take.last - 1;
        }
        take.last = std::max(take.last, n);
    }
    take.frames = static_cast<int64_t>(frames);
    return take;
}

int64_t LastNumber(MemorySink& sink)
{
    const auto samples = sink.Samples();
    return samples.size() < 2 ? 0 : NumberedWideSource::Number(samples, samples.size() / 2 - 1);
}

class LossEvents : public LSoundRecorderListener
{
public:
    void OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void*) override
    {
        told += "gap lost_ms=" + std::to_string(lostMs) + " at_ms=" + std::to_string(atMs) +
                (cause == kSoundLossInputDropped ? " cause=dropped-by-server\n" : " cause=fell-behind\n");
        (cause == kSoundLossInputDropped ? droppedMs : fellBehindMs) += lostMs;
    }
    std::string told;
    int64_t droppedMs = 0;
    int64_t fellBehindMs = 0;
};

// A recorder on the player's sink's monitor, recording two channels of 16
// bits into a sink that keeps them, once numbered sound reaches the take.
struct NumberedRecording
{
    NumberedRecording(LPolledNotifyQueue& queue, NumberedFilePlayer& player) : queue_(queue)
    {
        recorder.SetListener(&events, nullptr);
        recorder.SetSelection({player.Index(), 0, 1});
        recorder.SetSampleBits(16);
    }
    bool Start()
    {
        return recorder.Start(sinkPtr, 0, -127, kNoSilenceCut, kRecorderStartRecording) &&
               WaitUntil(
                   queue_, [&] { return LastNumber(*sink) > 44100; }, kStallMs);
    }
    // Lets the capture run on until a second more has reached the recorder
    // and it has taken it, then stops.
    bool RunOnAndStop()
    {
        const int64_t captured = recorder.GetStream().GetFramesCaptured();
        const bool ran = WaitUntil(
            queue_, [&] { return recorder.GetStream().GetFramesTaken() >= captured + 44100; }, kStallMs);
        recorder.Stop();
        return ran;
    }

    LPolledNotifyQueue& queue_;
    LossEvents events;
    LSoundRecorder recorder;
    MemorySink* sink = new MemorySink(44100, 2);
    LSoundSinkPtr sinkPtr{sink};
};

// The program stopped (SIGSTOP) for longer than the server keeps of two
// channels of 16 bits (23.8 s), its recorder sitting meanwhile in a write
// that does not return (a disk that stalls): everything the server kept is
// handed over at once when the program runs again, more than twenty seconds
// of it, and reaches the take whole. Only what the server could not keep is
// missing, told as the server's, with silence of its length in its place;
// nothing is blamed on the recorder.
TEST_F(PulseTest, AllTheServerKeptForAStoppedProgramReachesTheTakeThoughItsRecorderIsHeldUp)
{
    QUORIN_REQUIRE_PULSE();
    NumberedFilePlayer player(dir_, 70);
    ASSERT_TRUE(player.Ready());
    ASSERT_TRUE(player.Play());
    NumberedRecording r(queue_, player);
    ASSERT_TRUE(r.Start()) << "no numbered sound reached the take";
    r.sink->HoldNextWrite();
    ASSERT_TRUE(r.sink->WaitUntilHeld(kStallMs));
    const int64_t before = r.recorder.GetStream().GetFramesCaptured();
    StopThisProcessFor(26000);
    const bool backlog = WaitUntil(
        queue_, [&] { return r.recorder.GetStream().GetFramesCaptured() - before > 21 * 44100; }, kStallMs);
    r.sink->Release();
    EXPECT_TRUE(backlog) << "the server handed over "
                         << (r.recorder.GetStream().GetFramesCaptured() - before) / 441 * 10 << " ms";
    ASSERT_TRUE(r.RunOnAndStop());
    queue_.DeliverPending();
    const NumberedTake take = ReadNumbers(r.sink->Samples());
    SCOPED_TRACE("left out:" + take.jumps + "\n" + r.events.told);
    EXPECT_EQ(take.back, "");
    EXPECT_EQ(r.events.fellBehindMs, 0);
    // The server kept 23.8 s of the 26: about 2.2 s are missing.
    EXPECT_LT(take.missing, 3 * 44100);
    EXPECT_GT(take.missing, 44100);
    EXPECT_LE(take.silences, 1);
    // Silence of its length keeps the time of what follows, give or take
    // what the readings of a sink's monitor are off by.
    EXPECT_NEAR(static_cast<double>(take.silence), static_cast<double>(take.missing), 0.15 * 44100);
    EXPECT_NEAR(static_cast<double>(r.events.droppedMs) * 44.1, static_cast<double>(take.silence), 44.1 * 2);
}

// Split, Pause and a Record that resumes, each clicked while the program is
// stopped (SIGSTOP) and taken as it runs again. A Split or a Pause ends the
// take at the click, by the click's time, out of the backlog the server
// hands over once the program runs again, not where the capture stands by
// then, and a Split's next take goes on from the very next frame. Record
// after a Pause begins the take at the click, by the click's time, with
// what the server kept since.
TEST_F(PulseTest, ASplitAPauseAndAResumeTakenAsTheProgramRunsAgainCutAtTheirClicks)
{
    QUORIN_REQUIRE_PULSE();
    enum class Click { kSplit, kPause, kResume };
    for (const Click click : {Click::kSplit, Click::kPause, Click::kResume}) {
        SCOPED_TRACE(click == Click::kSplit   ? "Split"
                     : click == Click::kPause ? "Pause"
                                              : "Record after Pause");
        NumberedFilePlayer player(dir_, 40);
        ASSERT_TRUE(player.Ready());
        ASSERT_TRUE(player.Play());
        NumberedRecording r(queue_, player);
        ASSERT_TRUE(r.Start()) << "no numbered sound reached the take";
        // Where the numbers stand against the clock: what reaches the take
        // is at most a block or two behind.
        const auto seenAt = std::chrono::steady_clock::now();
        const int64_t seen = LastNumber(*r.sink);
        auto numberAt = [&](std::chrono::steady_clock::time_point t) {
            return seen +
                   std::chrono::duration_cast<std::chrono::milliseconds>(t - seenAt).count() * 441 / 10;
        };
        if (click == Click::kResume) {
            ASSERT_TRUE(r.recorder.Pause());
        }
        const int64_t pausedAt = ReadNumbers(r.sink->Samples()).last;
        const int64_t capturedBefore = r.recorder.GetStream().GetFramesCaptured();
        const auto stoppedAt = std::chrono::steady_clock::now();
        StopThisProcessFor(8000);
        auto* next = click == Click::kSplit ? new MemorySink(44100, 2) : r.sink;
        LSoundSinkPtr nextPtr(next);
        if (click == Click::kResume) {
            // Record was clicked 1.9 s into the stop, and is taken once the
            // server has handed over what it kept meanwhile (the resume
            // began there, 6.1 s late, with nothing told).
            const auto clickedAt = stoppedAt + std::chrono::milliseconds(1900);
            EXPECT_TRUE(WaitUntil(
                queue_,
                [&] { return r.recorder.GetStream().GetFramesCaptured() - capturedBefore > 7 * 44100; },
                kStallMs));
            const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - clickedAt);
            ASSERT_TRUE(
                r.recorder.Continue(nextPtr, 0, -127, kNoSilenceCut, kRecorderStartRecording, age.count()));
            ASSERT_TRUE(r.RunOnAndStop());
            const NumberedTake take = ReadNumbers(r.sink->Samples());
            // The take: up to the pause, then from the click on, no more left out.
            EXPECT_EQ(take.back, "");
            EXPECT_EQ(take.silence, 0);
            const int64_t resumedAt = pausedAt + 1 + take.missing;
            EXPECT_NEAR(static_cast<double>(resumedAt), static_cast<double>(numberAt(clickedAt)), 0.4 * 44100)
                << "resumed " << (resumedAt - numberAt(clickedAt)) * 10 / 441 << " ms after the click";
            EXPECT_EQ(r.events.told, "");
            continue;
        }
        // Split or Pause was clicked 2.3 s into the stop, and is taken as
        // the program runs again: the take ends at the click, not where the
        // capture stands by then.
        const auto clickedAt = stoppedAt + std::chrono::milliseconds(2300);
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - clickedAt);
        ASSERT_TRUE(click == Click::kSplit ? r.recorder.Hold(age.count()) : r.recorder.Pause(age.count()));
        const NumberedTake first = ReadNumbers(r.sink->Samples());
        EXPECT_NEAR(static_cast<double>(first.last), static_cast<double>(numberAt(clickedAt)), 0.4 * 44100)
            << "cut " << (first.last - numberAt(clickedAt)) * 10 / 441 << " ms after the click";
        ASSERT_TRUE(r.recorder.Continue(nextPtr, 0, -127, kNoSilenceCut, kRecorderStartRecording));
        ASSERT_TRUE(r.RunOnAndStop());
        EXPECT_EQ(first.back, "");
        EXPECT_EQ(first.jumps, "");
        EXPECT_EQ(first.silence, 0);
        EXPECT_EQ(r.events.told, "");
        if (click == Click::kSplit) {
            const NumberedTake second = ReadNumbers(next->Samples());
            EXPECT_EQ(second.first, first.last + 1);
            EXPECT_EQ(second.jumps, "");
            EXPECT_EQ(second.silence, 0);
        }
    }
}

// The process of the private server this test talks to, asked of its socket.
pid_t PulseServerProcess()
{
    const char* server = std::getenv("PULSE_SERVER");
    if (server == nullptr || std::strncmp(server, "unix:", 5) != 0)
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server + 5, sizeof address.sun_path - 1);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (fd >= 0)
        close(fd);
    return ok ? peer.pid : -1;
}

// The sound server stops answering (stopped with SIGSTOP) while a take
// runs, and the user clicks Split, then Stop: each answers within a second,
// instead of waiting for what the server no longer sends until the capture
// gives up, and the take holds what came before, in order.
TEST_F(PulseTest, ASplitAndAStopWhileTheServerIsStoppedAnswerWithinASecond)
{
    QUORIN_REQUIRE_PULSE();
    const pid_t server = PulseServerProcess();
    ASSERT_GT(server, 0) << "the server's process was not found";
    NumberedFilePlayer player(dir_, 20);
    ASSERT_TRUE(player.Ready());
    ASSERT_TRUE(player.Play());
    NumberedRecording r(queue_, player);
    ASSERT_TRUE(r.Start()) << "no numbered sound reached the take";
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    struct Resume
    {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{server};
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.recorder.Hold());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1200)) << "Split";
    auto* next = new MemorySink(44100, 2);
    LSoundSinkPtr nextPtr(next);
    ASSERT_TRUE(r.recorder.Continue(nextPtr, 0, -127, kNoSilenceCut, kRecorderStartRecording));
    asked = std::chrono::steady_clock::now();
    r.recorder.Pause();
    r.recorder.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1200)) << "Stop";
    const NumberedTake first = ReadNumbers(r.sink->Samples());
    EXPECT_GT(first.last, 44100);
    EXPECT_EQ(first.back, "");
    EXPECT_EQ(first.jumps, "");
}

} // namespace

// The session's "Play back audio while recording" against the fake sound
// device: an output that takes nothing while the take goes on lets the take
// overrun the pipe the monitor plays; the take is paused, the output takes
// sound again, and Record must go on with the take instead of leaving the
// window waiting for the monitor for good.

#include "RecordingSessionTestSupport.h"

#include "audio/devices/LSoundPipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace quorin::test;

namespace {

// Ends the test program when it is not disarmed within seconds: a window
// that hangs for good would otherwise hold the test until its time-out.
class HangWatch
{
public:
    HangWatch(int seconds, const char* what)
        : thread_([this, seconds, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return disarmed_; })) {
                  std::fprintf(stderr, "%s: still waiting after %d s\n", what, seconds);
                  std::abort();
              }
          })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

class RecordingMonitor : public SessionTest
{
};

TEST_F(RecordingMonitor, RecordAfterAPauseThatFollowsAnOverrunGoesOnWithTheTake)
{
    LSettingsSetString("Settings", "RecordAudioOnly", "0");
    LSettingsSetString("Settings", "AutoSplitTracks", "0");
    LSettingsSetString("Settings", "PlaybackAudioWhileRecording", "1");
    Feed(ToneAtLevel(60, -12));
    Open();
    Command(kSessionRecord);
    ASSERT_TRUE(session_->IsBusy());
    // Ten seconds of input, delivered as a device delivers it, beside the
    // window: the monitor's start waits on the window's thread for the
    // first sound to reach it. The output renders nothing meanwhile: the
    // player's queue fills, then the pipe, and the take drops what it
    // would have played.
    // The input then goes on delivering, a block each tenth of a second, as
    // a device does while the take is paused: an input silent for three
    // seconds is told as lost, whose box a slow machine would reach before
    // the test's Record.
    std::atomic<bool> fed{false};
    std::atomic<bool> unplugged{false};
    std::thread device([&] {
        for (int block = 0; block < 100 && !unplugged; ++block) {
            const int64_t before = session_->InputFrames();
            fake_.backend.StepCapture(kSessionBlock);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (session_->InputFrames() == before && std::chrono::steady_clock::now() < until &&
                   !unplugged)
                std::this_thread::yield();
        }
        fed = true;
        while (!unplugged) {
            fake_.backend.StepCapture(kSessionBlock);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    struct Unplug
    {
        std::atomic<bool>& unplugged;
        std::thread& device;
        ~Unplug()
        {
            unplugged = true;
            device.join();
        }
    } unplug{unplugged, device};
    ASSERT_TRUE(PumpUntil([&] { return fed.load(); }, 60000));
    PumpFor(20);
    ASSERT_TRUE(session_->IsMonitoring());
    const std::string path = session_->TempPath();
    Command(kSessionPause);
    ASSERT_TRUE(session_->IsPaused());
    // The output takes sound again, as long as the test looks: the player
    // goes back to the pipe, whatever it held when the output came back.
    LSoundPipeBuffer* pipe = session_->MonitorPipe();
    ASSERT_NE(pipe, nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            fake_.backend.StepPlayback(LSoundPlayerDevice::kBlockFrames);
            return pipe->ReadableBytes() == 0;
        },
        20000))
        << "the monitor never went back to the pipe";

    {
        HangWatch watch(20, "Record after the pause");
        Command(kSessionRecord);
    }
    EXPECT_TRUE(session_->IsBusy());
    EXPECT_FALSE(session_->IsPaused());
    EXPECT_EQ(session_->TempPath(), path);
}

} // namespace

// A player that plays a recording as it is made (the monitor of a session)
// through a pipe whose writer drops what does not fit: an output that took
// nothing for a while lets the recording overrun the pipe; the recording is
// then paused, its writer left open and writing nothing, and the output
// takes sound again. Stopping the player must not wait for sound that will
// not come.

#include "DeviceTestSupport.h"

#include "audio/devices/LSoundPipe.h"
#include "audio/devices/LSoundPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quorin::test;

namespace {

TEST(MonitorPipe, StopAfterAnOverrunReturnsWhileTheRecordingIsPausedWithItsWriterOpen)
{
    FakeDevices fake;
    fake.backend.AddOutput(MakeDevice("out", "Speakers", 2, "pci"));
    fake.backend.SetDefaultOutput("out");
    fake.backend.SetPacing(LFakeSoundBackend::Pacing::kStepped);
    LPolledNotifyQueue queue;
    LSoundPlayer player;

    // A peak limit above 16 bits, as the session's: the player levels it.
    LSoundPipeBufferPtr buffer(new LSoundPipeBuffer(44100, 2, 0x7FFF0));
    LSoundSinkPtr writer(new LSoundPipeWriter(buffer, LSoundPipeWriter::WhenFull::kDrop));
    const int64_t block = 4410;
    const auto tone = Tone(block, 2, 0.25);
    writer->Write(tone.data(), block);
    ASSERT_TRUE(player.Play(LSoundSourcePtr(new LSoundPipeReader(buffer))));
    // The output takes nothing: the player's queue fills, then the pipe,
    // and the rest of twelve seconds is dropped.
    for (int b = 0; b < 120; ++b)
        writer->Write(tone.data(), block);
    ASSERT_GT(static_cast<LSoundPipeWriter*>(writer.Get())->GetDroppedFrames(), 0);
    // Paused: the writer stays open and writes nothing. The output takes
    // sound again, and the player goes back to the pipe for more.
    fake.backend.StepPlayback(4 * LSoundPlayerDevice::kBlockFrames);
    ASSERT_TRUE(WaitUntil(queue, [&] { return buffer->ReadableBytes() == 0; }))
        << "the player never went back to the pipe";

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        player.Stop();
        stopped = true;
    });
    const bool returned = WaitUntil(queue, [&] { return stopped.load(); });
    writer.Reset(); // lets a read that waits for the recording go
    stopper.join();
    EXPECT_TRUE(returned) << "Stop waited on a read of a paused recording";
}

} // namespace

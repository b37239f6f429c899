#pragma once
// The recording side of a capture: a ring of buffer slots filled on the
// device layer's thread and emptied block by block by the recorder thread.
// The capture callback never takes a lock, never allocates and never waits:
// it fills the slot at the write index and wakes the recorder through the
// slot's one-byte signal. The ring holds everything a sound server may keep
// for the stream while this program does not run (it hands that over at
// once when the program runs again) and twenty seconds more. A slot still
// held by the recorder when the callback needs it means the recorder fell
// that far behind: the frames are counted as lost (never silently), the
// slot filled next says how many were missing before which of its frames,
// and the recorder reports them. While the capture is being stopped no one takes
// from the ring (the recorder waits for the stop), and the device hands over
// what it still holds up to the stop, which may be more than the ring: the
// ring then grows by a slot whenever it is full, so that a stop keeps every
// frame the device held.

#include "audio/core/LSoundSink.h"
#include "audio/devices/LSoundDeviceBackend.h"
#include "audio/devices/LSoundInputDevices.h"
#include "foundation/threads/LProcessContext.h"
#include "foundation/threads/LSignalObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LSoundInputSlot
{
    int64_t framesCapacity = 0;
    int64_t samplesCapacity = 0;
    std::vector<int32_t> data;            // device samples, device channels interleaved
    std::atomic<int64_t> framesFilled{0}; // 0 = free; set last by the callback
    int64_t holeFrames = 0;               // frames lost just before frame holeOffset of this slot
    int64_t holeDeviceFrames = 0;         // of them, frames the device layer dropped (not the ring)
    int64_t holeOffset = 0;
    LSignalObject emptied;
    LSignalObject filled;
};

// Frees the old slots and makes count empty ones.
void LSoundInputSlotArrayResize(std::vector<std::unique_ptr<LSoundInputSlot>>& slots, size_t count,
                                int64_t frames, uint32_t channels);

class LSoundInputStream : private LSoundCaptureHandler
{
public:
    LSoundInputStream();
    ~LSoundInputStream() override;
    LSoundInputStream(const LSoundInputStream&) = delete;
    LSoundInputStream& operator=(const LSoundInputStream&) = delete;

    // Opens the selected device for the sink (its rate and channels); may
    // replace the sink by an adapted one when the device delivers another rate.
    bool Open(LSoundSinkPtr& sink);
    // Empties the ring and starts the capture; false when it cannot start.
    bool Start();
    // Stops the capture; what the device still delivers meanwhile is kept
    // whatever the ring holds, and a partly filled slot is handed over, so
    // that the last frames are not lost. No callback runs afterwards.
    // keepRest false: what the device layer still holds is not waited for
    // (nothing more is kept).
    void StopCapture(bool keepRest = true);
    // Any thread but the device layer's, while the capture runs: has the
    // device layer hand over what was captured up to now (what a server
    // still holds for a program that has just run again), and returns where
    // the capture stood at the call in frames of the stream's time: those
    // put in the ring and those lost before them (a sound server's drop
    // takes its time as sound does, so that a moment found by going back
    // from now lands where it was). Waits a few seconds at most.
    int64_t CatchUp();
    // Waits (through context, up to 3000 ms of this process's own running
    // time) for the next filled slot and converts it into out (frames per
    // buffer x channels samples); false when the capture is to end: a stop
    // request, a time-out or a device error.
    bool TakeBlock(LProcessContext* context, int32_t* out, int64_t* frames);
    // Any thread: a TakeBlock waiting now, or the next one, returns at once
    // with no frames (the recorder has other work first).
    void Interrupt();
    // The same without waiting, for what is left after the capture stopped;
    // returns the frames taken (0 when the slot is free).
    int64_t DrainBlock(int32_t* out);
    void Close();

    LSoundInputSelection selection;
    // The precision the recording keeps: the device layer is asked to carry
    // no more than that (a sound server then holds a longer backlog).
    uint32_t sampleBits = 32;

    int32_t GetError() const { return error_.load(std::memory_order_acquire); }
    void ClearError() { error_.store(0, std::memory_order_release); }
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    int64_t GetFramesPerBuffer() const { return framesPerBuffer_; }
    int64_t GetSamplesPerBuffer() const { return framesPerBuffer_ * outChannels_; }
    size_t GetSlotCount() const { return slots_.size(); }
    uint32_t GetRate() const { return rate_; }
    uint32_t GetChannels() const { return outChannels_; }
    // Frames the callback had to drop because the ring was full, and how often.
    int64_t GetLostFrames() const { return lostFrames_.load(std::memory_order_acquire); }
    int64_t GetOverrunCount() const { return overruns_.load(std::memory_order_acquire); }
    // Frames handed over by the device, and frames the recorder has taken (for statistics and tests).
    int64_t GetFramesCaptured() const { return framesCaptured_.load(std::memory_order_acquire); }
    int64_t GetFramesTaken() const { return framesTaken_.load(std::memory_order_acquire); }
    // Frames put into the ring so far: the recorder takes every one of them in
    // turn, so this is where the capture stands at the moment of asking.
    int64_t GetFramesQueued() const { return framesQueued_.load(std::memory_order_acquire); }
    // Of the block last taken: frames lost just before its frame LastHoleOffset (0: none).
    int64_t GetLastHoleFrames() const { return lastHoleFrames_; }
    int64_t GetLastHoleOffset() const { return lastHoleOffset_; }
    // Of those, the frames the device layer dropped (the sound server, while
    // this process or the server did not run) rather than the ring.
    int64_t GetLastHoleDeviceFrames() const { return lastHoleDeviceFrames_; }
    // After StopCapture: of the frames lost after the last frame put in the
    // ring, those the device layer dropped.
    int64_t GetUnplacedDeviceFrames() const { return pendingDeviceHole_; }
    const std::string& GetDeviceName() const { return deviceName_; }
    uint32_t GetCallbackStartTime() const { return callbackStart_.load(std::memory_order_acquire); }
    uint32_t GetLastConsumeTime() const { return lastConsume_; }

    // Frames per buffer for a rate: a tenth of a second within 512..8192.
    static int64_t FramesPerBufferForRate(uint32_t rate);
    // Slots for all the device layer may keep for the stream (queueFrames)
    // and twenty seconds of buffers more (a disk or a machine that stalls
    // that long loses nothing), the twenty seconds fewer where they would
    // take more than 64 MiB of the device's samples, but never under four.
    static size_t SlotCountFor(int64_t framesPerBuffer, uint32_t rate, uint32_t deviceChannels = 2,
                               int64_t queueFrames = 0);
    // How long TakeBlock waits for sound before it gives up, in ms.
    static constexpr uint32_t kSlotWaitMs = 3000;

private:
    // LSoundCaptureHandler, on the device layer's thread.
    void OnCaptureData(const void* samples, int64_t frames) override;
    void OnCaptureHole(int64_t frames) override;
    void OnCaptureError(int32_t code) override;
    void OnCaptureCaughtUp(int64_t framesPast) override;

    void PublishSlot();
    // While stopping: one more empty slot at the write index of a full ring.
    void GrowRing();
    int64_t ConvertSlot(LSoundInputSlot& slot, int32_t* out);
    void ResetRing();

    std::unique_ptr<LSoundCaptureStream> capture_;
    std::vector<std::unique_ptr<LSoundInputSlot>> slots_;
    uint32_t readIndex_ = 0;        // the recorder's
    uint32_t writeIndex_ = 0;       // the callback's
    int64_t fillOffset_ = 0;        // the callback's: frames already in the slot at the write index
    bool dropping_ = false;         // the callback's: inside an overrun
    int64_t pendingHole_ = 0;       // the callback's: frames lost since the last frame put in a slot
    int64_t pendingDeviceHole_ = 0; // the callback's: of them, dropped by the device layer
    int64_t lastHoleFrames_ = 0;    // the recorder's
    int64_t lastHoleDeviceFrames_ = 0;
    int64_t lastHoleOffset_ = 0;
    int64_t framesPerBuffer_ = 0;
    uint32_t rate_ = 0;
    uint32_t deviceChannels_ = 0;
    uint32_t outChannels_ = 0;
    std::vector<uint32_t> channelMap_; // device channel for each output channel
    std::string deviceName_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false}; // StopCapture runs: the ring grows instead of dropping
    std::atomic<int32_t> error_{0};
    std::atomic<bool> interrupted_{false};
    std::atomic<int64_t> lostFrames_{0};
    std::atomic<int64_t> overruns_{0};
    std::atomic<int64_t> framesCaptured_{0};
    std::atomic<int64_t> framesTaken_{0};
    std::atomic<int64_t> framesQueued_{0};
    std::atomic<int64_t> caughtUpAt_{-1};  // where the ring stood when the device layer had caught up
    std::atomic<int64_t> caughtUpLost_{0}; // and what had been lost by then
    std::atomic<uint32_t> callbackStart_{0};
    std::atomic<bool> firstCallback_{true};
    uint32_t lastConsume_ = 0;
};

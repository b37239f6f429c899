#pragma once
// The recording thread: opens the input stream on its own thread, takes the
// ring block by block, measures the peak level of every channel, writes to
// the sink, leaves out long silences, trims the end and reports to a
// listener on the main thread through a queued notification. A take can end
// while the capture runs on (Hold, Pause) and the next one go on from the
// very frame where it ended (Continue): a split or a resume loses nothing to
// the start of a device.

#include "audio/core/LSoundSink.h"
#include "audio/devices/LSoundInputStream.h"
#include "foundation/threads/LThreadOwner.h"
#include "foundation/threads/LThreadQueuedNotify.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// Levels in signed dB per channel (-127 silence), with the thresholds in force.
struct LSoundLevelRecord
{
    uint8_t count = 0;
    int8_t levels[256] = {};
    int8_t startThreshold = 0;
    int8_t quietThreshold = 0;
};

class LSoundRecorderListener
{
public:
    virtual ~LSoundRecorderListener() = default;
    virtual void OnRecordingSound(void* cookie) { (void)cookie; }
    virtual void OnWaitingForSound(void* cookie) { (void)cookie; }
    virtual void OnStopped(void* cookie) { (void)cookie; }
    virtual void OnPosition(const int64_t* milliseconds, void* cookie)
    {
        (void)milliseconds;
        (void)cookie;
    }
    virtual void OnLevels(const LSoundLevelRecord* levels, void* cookie)
    {
        (void)levels;
        (void)cookie;
    }
    virtual void OnError(int32_t code, void* cookie)
    {
        (void)code;
        (void)cookie;
    }
    // The sink refused a write (a full disk): the recording has ended there,
    // and the sink holds what was written before it. code is the system's
    // error number.
    virtual void OnWriteFailed(int32_t code, void* cookie)
    {
        (void)code;
        (void)cookie;
    }
    // Frames were lost because the recorder fell behind the input (total so far).
    virtual void OnDataLost(int64_t frames, void* cookie)
    {
        (void)frames;
        (void)cookie;
    }
    // One stretch of sound that never reached the sink: lostMs of sound are
    // missing at atMs of the take being written then.
    virtual void OnSoundGap(int64_t lostMs, int64_t atMs, void* cookie)
    {
        (void)lostMs;
        (void)atMs;
        (void)cookie;
    }
    // The same stretch with what lost it (kSoundLoss...); by default told
    // as OnSoundGap.
    virtual void OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void* cookie)
    {
        (void)cause;
        OnSoundGap(lostMs, atMs, cookie);
    }
};

// What lost a stretch of sound.
enum : int32_t {
    // The recorder fell a whole ring behind the input (twenty seconds more
    // than the server keeps): the disk or the computer did not keep up. The
    // take holds silence of its length in its place.
    kSoundLossFellBehind = 0,
    // The sound server dropped it before this program took it (the program,
    // or the server, did not run for longer than the server keeps sound).
    // The take holds silence of its length in its place, so that what
    // follows keeps its time.
    kSoundLossInputDropped = 1,
};

// Start flags.
enum : uint8_t {
    kRecorderWaitForGo = 0x01,      // start the capture only on Go()
    kRecorderStartRecording = 0x02, // start in "recording sound", not waiting for the start level
};

// Recorder states.
enum : int32_t {
    kRecorderStopped = 0,
    kRecorderWaiting = 1,
    kRecorderRecording = 2,
    kRecorderHeld = 3, // the capture runs between two takes (after Hold or Pause, until Continue)
};

class LSoundRecorder : public LThreadOwner, public LThreadQueuedNotify, private LSoundRecorderListener
{
public:
    LSoundRecorder();
    ~LSoundRecorder() override;

    void SetListener(LSoundRecorderListener* listener, void* cookie);
    void SetSelection(const LSoundInputSelection& selection) { stream_.selection = selection; }
    // The precision the takes are written in (16 for 16-bit files); the
    // input is asked for no more. From the next Start.
    void SetSampleBits(uint32_t bits) { stream_.sampleBits = bits; }
    const LSoundInputSelection& GetSelection() const { return stream_.selection; }

    // Main thread. Records into sink; maximum length in ms (below 1: none),
    // start threshold in dB, silence time in ms, start flags.
    bool Start(const LSoundSinkPtr& sink, int64_t maximumMs, int32_t startThresholdDb, int64_t silenceMs,
               uint8_t flags);
    // Main thread: ends the recording, cuts it to 50 ms after the last block
    // written and finishes the sink.
    void Stop();
    // Lets a recorder started with kRecorderWaitForGo begin the capture.
    void Go();

    // Main thread, while a take is written: ends it at the frame the input
    // had reached clickAgeMs before the call (the click that asks for it,
    // which a program that did not run for a while takes that late), or
    // now; finishes its sink as Stop does and lets go of it. The capture
    // runs on; what comes after that frame is kept for Continue (Hold) or
    // dropped until then (Pause). An input that delivers nothing more (a
    // sound server that stopped) has the take end within a second where
    // its sound stopped. True when the recorder is held afterwards; false
    // when no capture runs any more (Stop, then Start anew).
    bool Hold(int64_t clickAgeMs = 0) { return EndTake(false, clickAgeMs); }
    bool Pause(int64_t clickAgeMs = 0) { return EndTake(true, clickAgeMs); }
    // Main thread, while held: the next take, into sink, with the settings
    // Start takes; after Hold it begins at the frame where the last one
    // ended, after Pause at the frame captured clickAgeMs before the call
    // (the click that asks for it, which a program that did not run for a
    // while takes that late). While paused the capture keeps the latest
    // sound for that; a click older than what it kept has the rest told as
    // a loss, with silence for it at the take's start. False when that
    // cannot be (no capture runs, another input is chosen, the sink's
    // channels differ): Stop, then Start anew.
    bool Continue(const LSoundSinkPtr& sink, int64_t maximumMs, int32_t startThresholdDb, int64_t silenceMs,
                  uint8_t flags, int64_t clickAgeMs = 0);
    // Whether a held capture records what selection chooses.
    bool IsHeldOn(const LSoundInputSelection& selection) const;

    int32_t GetState() const { return state_.load(std::memory_order_acquire); }
    int64_t GetLostFrames() const { return stream_.GetLostFrames(); }
    int64_t GetOverrunCount() const { return stream_.GetOverrunCount(); }
    const LSoundInputStream& GetStream() const { return stream_; }

    // The level of one channel in dB: 20 log10(peak / 131072), rounded half
    // away from zero, within -127..127; -127 for silence.
    static int8_t ChannelLevel(int32_t peak);
    // Levels of every channel into the record; returns the block level (the
    // louder of channels 0 and 1).
    static int8_t MeasureLevels(const int32_t* samples, int64_t frames, uint32_t channels,
                                LSoundLevelRecord& record);
    // Milliseconds to frames: ms / 1000 x rate + (ms mod 1000) x rate / 1000.
    static int64_t MsToFrames(int64_t ms, uint32_t rate);
    static int64_t FramesToMs(int64_t frames, uint32_t rate);

protected:
    void Run() override;
    void EvNotify() override { OnThreadNotify(); }
    void OnThreadNotify();

private:
    struct Gap
    {
        int64_t lostMs = 0;
        int64_t atMs = 0;
        int32_t cause = kSoundLossFellBehind;
        int64_t streamAt = -1; // where in the stream's time it began, when the thread placed it
        int64_t frames = 0;
    };
    // A stretch of the stream waiting for the next take: sound (samples),
    // or sound the input lost (no samples).
    struct Span
    {
        std::vector<int32_t> samples;
        int64_t frames = 0;
        int64_t offset = 0; // frames handed on already
        int32_t cause = kSoundLossFellBehind;
    };
    // A loss inside what the thread handled lately.
    struct PastLoss
    {
        int64_t at = 0;
        int64_t frames = 0;
        int32_t cause = kSoundLossFellBehind;
    };

    int64_t SinkMs() const;
    void DrainRemaining();
    void SetUpTake(const LSoundSinkPtr& sink, int64_t maximumMs, int32_t startThresholdDb, int64_t silenceMs,
                   uint8_t flags);
    bool EndTake(bool dropUntilContinue, int64_t clickAgeMs);
    // With takeLock_ held.
    void FinishTakeLocked(bool dropUntilContinue);
    // With takeLock_ held: the input delivered nothing up to the click
    // (takeEndAt_), and the take ends where its sound stopped.
    void EndShortOfClick(bool dropUntilContinue);
    // The thread went past the frame a take is to end at (it ran on while
    // the click waited to be taken): what it handled from there leaves the
    // take and goes back in front of what it takes next. Returns where the
    // take now ends.
    int64_t RewindTo(int64_t at);
    // Gaps not told yet that lie from there on go: the stretch is handed on again.
    void ForgetGapsFrom(int64_t from);
    // The thread's, with takeLock_ held: the next frames of the stream's
    // time, sound or a loss (samples null), handed to the take, cut where a
    // take ends or begins, kept for the next take or dropped between takes.
    void HandleSpan(const int32_t* samples, int64_t frames, int32_t cause);
    void HandleLoss(int64_t frames, int32_t cause);
    void Carry(const int32_t* samples, int64_t frames, int32_t cause);
    // The thread's: hands the next of what was kept for this take on.
    int64_t HandleCarried();
    // What the thread handled lately, for RewindTo.
    void Remember(const int32_t* samples, int64_t frames);
    void RememberLoss(int64_t frames, int32_t cause);
    void ProcessFrames(const int32_t* samples, int64_t frames);
    void WriteBlock(const int32_t* samples, int64_t frames);
    void NoteGap(int64_t frames, int64_t offset, int32_t cause);
    void PushGap(int64_t lostMs, int64_t atMs, int32_t cause, int64_t streamAt = -1, int64_t frames = 0);
    // The thread's: where its next block comes from (kNext...); waits
    // between takes, held or paused, meanwhile.
    int NextBlock();
    // Held by Pause: nothing goes into a take until Continue.
    bool IsPaused();
    // Paused: whether the ring holds no more than the latest sound kept for
    // a resume, and the thread waits for more instead of taking a block.
    bool KeepsWhilePaused() const;
    // Hands the block just taken from the stream on, with the loss the
    // stream found before one of its frames at its place.
    void HandleTakenBlock(int32_t* samples, int64_t frames);
    void WriteSilence(int64_t frames);
    // Main thread: tells the gaps found and the lost total.
    void DeliverLosses();

    LSoundInputStream stream_;
    LSoundRecorderListener* listener_;
    void* cookie_ = nullptr;
    std::atomic<int32_t> state_{kRecorderStopped};
    LSoundSinkPtr sink_;
    std::atomic<int64_t> lastBlockTime_{0};
    int64_t lastLoudTime_ = 0;
    LSignalObject startedSignal_;
    LSignalObject goSignal_;
    LSoundLevelRecord levels_;
    LSoundLevelRecord postedLevels_;
    int64_t maximumMs_ = 0;
    int64_t silenceMs_ = 0;
    std::atomic<bool> maximumReached_{false};
    std::atomic<int32_t> writeError_{0}; // set by the thread at the first failed write
    std::atomic<bool> levelsPending_{false};
    std::atomic<bool> stateChanged_{false};
    std::atomic<bool> endedByItself_{false};
    std::atomic<int64_t> reportedLost_{0};
    uint8_t startFlags_ = 0;
    bool threadStarted_ = false;
    // A take was started and has not been finished by Stop or an error yet
    // (the owner's thread only).
    bool takeOpen_ = false;
    LLockObject levelLock_;

    // The thread's state for the takes, shared with Hold and Continue under
    // takeLock_: the thread holds it while it handles a block. Places in the
    // stream are in frames of its time: the frames captured and those lost
    // before them, so that a click's age goes back to where it was made
    // across a loss too.
    std::mutex takeLock_;
    std::condition_variable takeEnded_;
    bool capturing_ = false;     // the thread takes blocks (false once it left its loop)
    int64_t timeHandled_ = 0;    // the stream's time handed to a take or dropped
    int64_t takeEndAt_ = -1;     // where a Hold or Pause waits for the thread to get to
    int64_t takeStartAt_ = -1;   // where a take after a pause begins
    int64_t takeBeganAt_ = 0;    // where the take being written began
    int64_t recordingSince_ = 0; // where it last began to write sound
    int64_t gapFramesNoted_ = 0; // lost frames the thread has placed
    bool endDrops_ = false;      // what that end asks for
    bool dropWhileHeld_ = false; // held by Pause: the input is dropped until Continue
    // What followed the end of a take, for the next one (kept from the
    // ring, or given back by RewindTo), oldest first.
    std::deque<Span> carry_;
    int64_t carryFrames_ = 0;
    bool carryToFront_ = false; // the thread hands on what was carried: a rest goes back in front
    // The latest frames handled for a take, by their place in the stream's
    // time (a ring of history_.size() / channels frames), from historyFrom_
    // up to historyEnd_, and the losses among them.
    std::vector<int32_t> history_;
    int64_t historyFrom_ = 0;
    int64_t historyEnd_ = 0;
    std::deque<PastLoss> pastLosses_;
    LSignalObject continueSignal_;
    // The thread's: the block before the current one, for a start in waiting.
    std::vector<int32_t> previous_;
    std::vector<int32_t> silence_;
    int64_t previousFrames_ = 0;
    uint32_t channels_ = 0;
    uint32_t rate_ = 0;
    LLockObject gapLock_;
    std::vector<Gap> gaps_; // found by the thread, told on the main thread
};

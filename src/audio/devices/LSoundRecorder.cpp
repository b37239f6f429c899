#include "audio/devices/LSoundRecorder.h"

#include "audio/effects/LConversionEffects.h"
#include "audio/effects/LSampleLevels.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LPoll.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kStartWaitMs = 5000;
constexpr int kRecorderPriority = 40;
constexpr int64_t kSilenceKeptMs = 450;
constexpr int64_t kStopKeptMs = 50;
// While paused, the ring keeps the latest sound but for this much room.
constexpr int64_t kPauseRoomMs = 10000;
constexpr uint32_t kPauseStepMs = 50;
// How long a take's end waits for sound the input does not deliver.
constexpr uint32_t kEndWaitMs = 800;
constexpr uint32_t kEndWaitStepMs = 50;

// Where the recording thread's next block comes from.
enum : int {
    kNextFromRing = 0,  // the ring's next block, to take
    kNextFromCarry = 1, // what followed a Hold inside its block, copied out already
    kNextWaited = 2,    // none: the thread waited between takes, and asks again
    kNextEnds = 3,      // the capture is to end
};

// Shared by every recorder of the process, as the level meters share one
// refresh rate; a lost count only shifts one posting.
std::atomic<int64_t> gLevelPostCounter{0};

int8_t ClampDb(int32_t db)
{
    return static_cast<int8_t>(std::clamp(db, -127, 127));
}

} // namespace

LSoundRecorder::LSoundRecorder() : listener_(this)
{
    stream_.selection = LSoundInputDefaultSelection();
}

LSoundRecorder::~LSoundRecorder()
{
    Stop();
    TearDownNotify();
    StopAndWait();
    sink_.Reset();
    stream_.Close();
}

void LSoundRecorder::SetListener(LSoundRecorderListener* listener, void* cookie)
{
    listener_ = listener != nullptr ? listener : this;
    cookie_ = cookie;
}

int8_t LSoundRecorder::ChannelLevel(int32_t peak)
{
    if (peak <= 0)
        return -127;
    const double db = std::round(20.0 * std::log10(static_cast<double>(peak) / 131072.0));
    return static_cast<int8_t>(std::clamp(db, -127.0, 127.0));
}

int8_t LSoundRecorder::MeasureLevels(const int32_t* samples, int64_t frames, uint32_t channels,
                                     LSoundLevelRecord& record)
{
    const uint32_t count = std::min<uint32_t>(channels, 256);
    record.count = static_cast<uint8_t>(std::min<uint32_t>(count, 255));
    for (uint32_t c = 0; c < count; ++c)
        record.levels[c] = ChannelLevel(
            LChannelPeak(static_cast<int32_t>(c), samples, frames, static_cast<int32_t>(channels)));
    if (count == 0)
        return -127;
    if (count == 1)
        return record.levels[0];
    return std::max(record.levels[0], record.levels[1]);
}

int64_t LSoundRecorder::MsToFrames(int64_t ms, uint32_t rate)
{
    return ms / 1000 * rate + (ms % 1000) * rate / 1000;
}

int64_t LSoundRecorder::FramesToMs(int64_t frames, uint32_t rate)
{
    if (rate == 0)
        return 0;
    return frames / rate * 1000 + (frames % rate) * 1000 / rate;
}

int64_t LSoundRecorder::SinkMs() const
{
    return FramesToMs(sink_->GetPosition(), sink_->GetRate());
}

void LSoundRecorder::SetUpTake(const LSoundSinkPtr& sink, int64_t maximumMs, int32_t startThresholdDb,
                               int64_t silenceMs, uint8_t flags)
{
    sink_ = sink;
    {
        LLockGuard guard(levelLock_);
        levels_ = LSoundLevelRecord{};
        levels_.count = sink_->GetChannels();
        levels_.startThreshold = ClampDb(startThresholdDb);
        levels_.quietThreshold = ClampDb(startThresholdDb - 4);
    }
    maximumMs_ = maximumMs;
    silenceMs_ = silenceMs;
    startFlags_ = flags;
    lastBlockTime_.store(SinkMs(), std::memory_order_release);
    lastLoudTime_ = lastBlockTime_.load();
    maximumReached_ = false;
    state_.store((flags & kRecorderStartRecording) ? kRecorderRecording : kRecorderWaiting,
                 std::memory_order_release);
}

bool LSoundRecorder::Start(const LSoundSinkPtr& sink, int64_t maximumMs, int32_t startThresholdDb,
                           int64_t silenceMs, uint8_t flags)
{
    Stop();
    stream_.ClearError();
    if (sink->IsFailed())
        return false;
    SetUpTake(sink, maximumMs, startThresholdDb, silenceMs, flags);
    levelsPending_ = false;
    stateChanged_ = false;
    endedByItself_ = false;
    writeError_ = 0;
    reportedLost_ = 0;
    startedSignal_.Reset();
    goSignal_.Reset();
    continueSignal_.Reset();
    if (!(flags & kRecorderWaitForGo))
        goSignal_.Signal();
    if (!LThreadOwner::Start(kRecorderPriority)) {
        state_ = kRecorderStopped;
        sink_.Reset();
        return false;
    }
    threadStarted_ = true;
    if (!startedSignal_.Wait(kStartWaitMs) || state_.load(std::memory_order_acquire) == kRecorderStopped) {
        StopAndWait();
        state_ = kRecorderStopped;
        endedByItself_ = false;
        stateChanged_ = false;
        sink_.Reset();
        return false;
    }
    takeOpen_ = true;
    stateChanged_ = false;
    if (state_.load() == kRecorderRecording)
        listener_->OnRecordingSound(cookie_);
    else
        listener_->OnWaitingForSound(cookie_);
    return true;
}

bool LSoundRecorder::EndTake(bool dropUntilContinue, int64_t clickAgeMs)
{
    const uint32_t begun = LMonotonicMilliseconds();
    std::unique_lock<std::mutex> lock(takeLock_);
    if (!capturing_)
        return false;
    const int32_t state = state_.load(std::memory_order_acquire);
    if (state == kRecorderHeld)
        return true;
    if (state != kRecorderWaiting && state != kRecorderRecording)
        return false;
    // The input's seconds of grace start again: a take's end asked for
    // while it delivers nothing waits on it a while, and the capture must
    // not give up on it meanwhile, which would fail a split the input then
    // comes back for.
    stream_.Interrupt();
    // Everything captured up to the click belongs to this take, and nothing
    // after it. A program that has just run again after a stall takes the
    // click as late as it ran again: the input first hands over what it
    // kept meanwhile, and the click's age goes back from there to where it
    // was made. The thread gets there within a block, or went past it while
    // the click waited and gives back what it handled since. (The ring has
    // room for all of it while the thread waits for this lock.)
    const int64_t clicked = stream_.CatchUp() - MsToFrames(std::max<int64_t>(clickAgeMs, 0), rate_);
    int64_t at = std::max(clicked, takeBeganAt_);
    if (at < timeHandled_)
        at = RewindTo(at);
    if (at <= timeHandled_) {
        FinishTakeLocked(dropUntilContinue);
        return true;
    }
    takeEndAt_ = at;
    endDrops_ = dropUntilContinue;
    while (!takeEnded_.wait_for(lock, std::chrono::milliseconds(kEndWaitStepMs),
                                [this] { return takeEndAt_ < 0 || !capturing_; })) {
        // A sound server that stopped delivering leaves the rest up to the
        // click in a slot only more sound fills: the take ends where the
        // thread is, and what comes later goes on as the next take's or the
        // pause's. The window is not held up for it.
        if (LMonotonicMilliseconds() - begun >= kEndWaitMs &&
            stream_.GetFramesQueued() - stream_.GetFramesTaken() < stream_.GetFramesPerBuffer())
            EndShortOfClick(dropUntilContinue);
    }
    if (takeEndAt_ >= 0) {
        takeEndAt_ = -1;
        return false;
    }
    return true;
}

void LSoundRecorder::EndShortOfClick(bool dropUntilContinue)
{
    const int64_t missing = takeEndAt_ - timeHandled_;
    LLogWarningF("The sound input delivered nothing for a while: the take ends %.2f s before its click",
                 static_cast<double>(FramesToMs(missing, rate_)) / 1000.0);
    // After a pause or a stop what the input still keeps up to the click
    // reaches no take: it is missing from this one, and told; silence of its
    // length ends the take at the click. After a split the next take goes on
    // from here, with all of it.
    if (dropUntilContinue && missing > 0 && state_.load(std::memory_order_acquire) == kRecorderRecording) {
        PushGap(FramesToMs(missing, rate_), SinkMs(), kSoundLossInputDropped);
        WriteSilence(missing);
    }
    FinishTakeLocked(dropUntilContinue);
}

int64_t LSoundRecorder::RewindTo(int64_t at)
{
    const int64_t capacity = channels_ > 0 ? static_cast<int64_t>(history_.size() / channels_) : 0;
    const int64_t from = std::max({at, historyFrom_, historyEnd_ - capacity});
    if (historyEnd_ != timeHandled_ || from >= timeHandled_) {
        LLogWarningF("A take ends %.2f s after its click: the recorder had gone on past what it keeps",
                     static_cast<double>(FramesToMs(timeHandled_ - at, rate_)) / 1000.0);
        return timeHandled_;
    }
    if (from > at)
        LLogWarningF("A take ends %.2f s after its click: the recorder had gone on past what it keeps",
                     static_cast<double>(FramesToMs(from - at, rate_)) / 1000.0);
    // The sink holds what was handled since the take last began to write
    // sound, silence for a loss included.
    if (state_.load(std::memory_order_acquire) == kRecorderRecording) {
        const int64_t written = timeHandled_ - std::max(from, recordingSince_);
        if (written > 0)
            sink_->Truncate(std::max<int64_t>(sink_->GetPosition() - written, 0));
        lastBlockTime_.store(std::min(lastBlockTime_.load(), SinkMs()), std::memory_order_release);
        lastLoudTime_ = std::min(lastLoudTime_, SinkMs());
    }
    // In the order it came, in front of what was kept already; the losses
    // in it are told again where it goes.
    std::deque<Span> back;
    int64_t t = from;
    auto piece = [&](int64_t until) {
        if (until <= t)
            return;
        Span span;
        span.frames = until - t;
        span.samples.resize(static_cast<size_t>(span.frames * channels_));
        for (int64_t f = 0; f < span.frames; ++f)
            std::copy_n(history_.data() + ((t + f) % capacity) * channels_, channels_,
                        span.samples.data() + f * channels_);
        back.push_back(std::move(span));
        t = until;
    };
    for (const PastLoss& loss : pastLosses_) {
        if (loss.at + loss.frames <= t)
            continue;
        piece(loss.at);
        Span hole;
        hole.frames = loss.at + loss.frames - t;
        hole.cause = loss.cause;
        back.push_back(std::move(hole));
        t = loss.at + loss.frames;
    }
    piece(timeHandled_);
    for (auto span = back.rbegin(); span != back.rend(); ++span) {
        carryFrames_ += span->frames;
        carry_.push_front(std::move(*span));
    }
    while (!pastLosses_.empty() && pastLosses_.back().at >= from)
        pastLosses_.pop_back();
    if (!pastLosses_.empty() && pastLosses_.back().at + pastLosses_.back().frames > from)
        pastLosses_.back().frames = from - pastLosses_.back().at;
    ForgetGapsFrom(from);
    timeHandled_ = historyEnd_ = from;
    // A thread waiting for the ring's next block has this to hand on first.
    stream_.Interrupt();
    return from;
}

void LSoundRecorder::ForgetGapsFrom(int64_t from)
{
    // Not told yet: told again, as much of it as lies there, when the thread
    // hands that stretch on.
    LLockGuard guard(gapLock_);
    std::vector<Gap> kept;
    for (Gap gap : gaps_) {
        if (gap.streamAt >= from)
            continue;
        if (gap.streamAt >= 0 && gap.streamAt + gap.frames > from) {
            gap.frames = from - gap.streamAt;
            gap.lostMs = FramesToMs(gap.frames, rate_);
        }
        kept.push_back(gap);
    }
    gaps_.swap(kept);
}

void LSoundRecorder::FinishTakeLocked(bool dropUntilContinue)
{
    // The cut a Stop makes, and the trim the setting asks for.
    const int64_t keep = lastBlockTime_.load() + kStopKeptMs;
    if (SinkMs() > keep)
        sink_->Truncate(MsToFrames(keep, sink_->GetRate()));
    char autotrim[260] = "";
    LSettingsGetString("Recorder", "Autotrim", "", autotrim);
    if (autotrim[0] != '\0' && autotrim[0] != '0')
        sink_->Truncate(MsToFrames(lastLoudTime_ + kSilenceKeptMs, sink_->GetRate()));
    sink_.Reset();
    state_.store(kRecorderHeld, std::memory_order_release);
    dropWhileHeld_ = dropUntilContinue;
    takeEndAt_ = -1;
    maximumReached_ = false;
    levelsPending_ = false;
    previousFrames_ = 0;
    takeEnded_.notify_all();
}

bool LSoundRecorder::IsHeldOn(const LSoundInputSelection& selection) const
{
    if (state_.load(std::memory_order_acquire) != kRecorderHeld)
        return false;
    const LSoundInputSelection& current = stream_.selection;
    if (selection.device != current.device || selection.channel != current.channel ||
        selection.stereo != current.stereo)
        return false;
    // The index names a device in a list built afresh: the same index may
    // name another device once one came or went.
    std::string name;
    return LSoundInputGetDevice(selection.device, nullptr, &name) && name == stream_.GetDeviceName();
}

bool LSoundRecorder::Continue(const LSoundSinkPtr& sink, int64_t maximumMs, int32_t startThresholdDb,
                              int64_t silenceMs, uint8_t flags, int64_t clickAgeMs)
{
    {
        std::lock_guard<std::mutex> guard(takeLock_);
        if (!capturing_ || state_.load(std::memory_order_acquire) != kRecorderHeld || sink->IsFailed() ||
            sink->GetChannels() != stream_.GetChannels())
            return false;
        LSoundSinkPtr next = sink;
        if (next->GetRate() != stream_.GetRate())
            AdaptSoundSink(stream_.GetRate(), static_cast<uint8_t>(stream_.GetChannels()), next);
        SetUpTake(next, maximumMs, startThresholdDb, silenceMs, flags & ~kRecorderWaitForGo);
        // After Hold the take goes on from where the last one ended; after
        // Pause it begins at the click: what the server still keeps for a
        // program that has just run again comes over first, and the click
        // came that long before the program took it.
        takeStartAt_ = -1;
        if (dropWhileHeld_) {
            takeStartAt_ = stream_.CatchUp() - MsToFrames(std::max<int64_t>(clickAgeMs, 0), rate_);
            if (takeStartAt_ < timeHandled_) {
                // Older than what the pause kept: the take begins with
                // silence for the rest, and says so.
                const int64_t leftOut = timeHandled_ - takeStartAt_;
                takeStartAt_ = timeHandled_;
                PushGap(FramesToMs(leftOut, rate_), SinkMs(), kSoundLossInputDropped);
                if (state_.load(std::memory_order_acquire) == kRecorderRecording)
                    WriteSilence(leftOut);
            }
        }
        takeBeganAt_ = recordingSince_ = std::max(takeStartAt_, timeHandled_);
        dropWhileHeld_ = false;
        // The next take gives the input its seconds of grace afresh.
        stream_.Interrupt();
    }
    continueSignal_.Signal();
    if (state_.load() == kRecorderRecording)
        listener_->OnRecordingSound(cookie_);
    else
        listener_->OnWaitingForSound(cookie_);
    return true;
}

void LSoundRecorder::Go()
{
    goSignal_.Signal();
}

void LSoundRecorder::WriteBlock(const int32_t* samples, int64_t frames)
{
    if (frames <= 0 || writeError_.load(std::memory_order_acquire) != 0)
        return;
    sink_->Write(samples, frames);
    if (sink_->IsFailed()) {
        // Going on would only show a clock running over audio that is not
        // kept: the recording ends at the first write that failed.
        const int error = sink_->GetError();
        writeError_.store(error != 0 ? error : EIO, std::memory_order_release);
        Notify();
    }
}

void LSoundRecorder::NoteGap(int64_t frames, int64_t offset, int32_t cause)
{
    if (frames <= 0)
        return;
    gapFramesNoted_ += frames;
    // Lost while paused, or before the click that resumed: that sound was
    // not to be kept anyway.
    if ((state_.load() == kRecorderHeld && dropWhileHeld_) || takeStartAt_ > timeHandled_ + offset)
        return;
    // Held between takes, the sink is a null one: the gap is at the next take's start.
    PushGap(FramesToMs(frames, rate_),
            SinkMs() + (state_.load() == kRecorderRecording ? FramesToMs(offset, rate_) : 0), cause);
}

void LSoundRecorder::PushGap(int64_t lostMs, int64_t atMs, int32_t cause, int64_t streamAt, int64_t frames)
{
    Gap gap;
    gap.cause = cause;
    gap.lostMs = lostMs;
    gap.atMs = atMs;
    gap.streamAt = streamAt;
    gap.frames = frames;
    {
        LLockGuard guard(gapLock_);
        gaps_.push_back(gap);
    }
    Notify();
}

bool LSoundRecorder::KeepsWhilePaused() const
{
    if (state_.load(std::memory_order_acquire) != kRecorderHeld || !dropWhileHeld_)
        return false;
    // Half the ring's twenty seconds stay free for what comes meanwhile;
    // the rest keeps the latest sound, all a server may hand over at once
    // after a stall and ten seconds more.
    const int64_t capacity = static_cast<int64_t>(stream_.GetSlotCount()) * stream_.GetFramesPerBuffer();
    const int64_t keep = capacity - MsToFrames(kPauseRoomMs, rate_) - stream_.GetFramesPerBuffer();
    return stream_.GetFramesQueued() - stream_.GetFramesTaken() + carryFrames_ <= keep;
}

void LSoundRecorder::WriteSilence(int64_t frames)
{
    while (frames > 0 && !maximumReached_.load(std::memory_order_acquire)) {
        const int64_t n = std::min<int64_t>(frames, kSoundBlockFrames);
        WriteBlock(silence_.data(), n);
        frames -= n;
    }
    // A stand-in for sound that was there: neither a quiet stretch to leave
    // out nor an end to cut back to.
    lastLoudTime_ = SinkMs();
    lastBlockTime_.store(lastLoudTime_, std::memory_order_release);
}

void LSoundRecorder::HandleTakenBlock(int32_t* samples, int64_t frames)
{
    // Whoever lost the sound, it is told at its place, and silence of its
    // length stands in for it where a take runs across it, so that what
    // follows keeps its time.
    const int64_t holeFrames = stream_.GetLastHoleFrames();
    const int64_t dropped = std::min(stream_.GetLastHoleDeviceFrames(), holeFrames);
    const int64_t offset = std::min(stream_.GetLastHoleOffset(), frames);
    gapFramesNoted_ += std::max<int64_t>(holeFrames, 0);
    if (!carry_.empty()) {
        // What was given back to be handed on again comes first.
        Carry(samples, offset, kSoundLossFellBehind);
        Carry(nullptr, holeFrames - dropped, kSoundLossFellBehind);
        Carry(nullptr, dropped, kSoundLossInputDropped);
        Carry(samples + offset * channels_, frames - offset, kSoundLossFellBehind);
        return;
    }
    HandleSpan(samples, offset, kSoundLossFellBehind);
    HandleSpan(nullptr, holeFrames - dropped, kSoundLossFellBehind);
    HandleSpan(nullptr, dropped, kSoundLossInputDropped);
    HandleSpan(samples + offset * channels_, frames - offset, kSoundLossFellBehind);
}

void LSoundRecorder::HandleSpan(const int32_t* samples, int64_t frames, int32_t cause)
{
    while (frames > 0) {
        if (state_.load(std::memory_order_acquire) == kRecorderHeld) {
            if (dropWhileHeld_)
                timeHandled_ += frames; // paused: neither kept nor lost from a recording
            else
                Carry(samples, frames, cause); // the next take begins with it
            return;
        }
        // A take after a pause begins at the frame of its click; a take
        // ends at the frame of the click that ends it.
        const bool skipping = takeStartAt_ > timeHandled_;
        const bool due = !skipping && takeEndAt_ >= 0 && takeEndAt_ - timeHandled_ <= frames;
        int64_t n = frames;
        if (skipping)
            n = std::min(frames, takeStartAt_ - timeHandled_);
        else if (due)
            n = std::max<int64_t>(takeEndAt_ - timeHandled_, 0);
        if (n > 0 && !skipping) {
            if (samples != nullptr) {
                Remember(samples, n);
                ProcessFrames(samples, n);
            } else {
                HandleLoss(n, cause);
            }
        }
        timeHandled_ += n;
        frames -= n;
        if (samples != nullptr)
            samples += n * channels_;
        if (due)
            FinishTakeLocked(endDrops_);
    }
}

void LSoundRecorder::HandleLoss(int64_t frames, int32_t cause)
{
    RememberLoss(frames, cause);
    PushGap(FramesToMs(frames, rate_), SinkMs(), cause, timeHandled_, frames);
    if (state_.load(std::memory_order_acquire) == kRecorderRecording)
        WriteSilence(frames);
}

void LSoundRecorder::Carry(const int32_t* samples, int64_t frames, int32_t cause)
{
    if (frames <= 0)
        return;
    Span span;
    span.frames = frames;
    span.cause = cause;
    if (samples != nullptr)
        span.samples.assign(samples, samples + frames * channels_);
    carryFrames_ += frames;
    if (carryToFront_)
        carry_.push_front(std::move(span));
    else
        carry_.push_back(std::move(span));
}

int64_t LSoundRecorder::HandleCarried()
{
    Span& front = carry_.front();
    const bool sound = !front.samples.empty();
    // Sound a block at a time, as the ring hands it on.
    const int64_t left = front.frames - front.offset;
    const int64_t n = sound ? std::min<int64_t>(left, stream_.GetFramesPerBuffer()) : left;
    const int32_t* samples = sound ? front.samples.data() + front.offset * channels_ : nullptr;
    const int32_t cause = front.cause;
    front.offset += n;
    carryFrames_ -= n;
    Span done;
    if (front.offset >= front.frames) {
        done = std::move(front); // keeps the samples handed on below
        carry_.pop_front();
    }
    carryToFront_ = true;
    HandleSpan(samples, n, cause);
    carryToFront_ = false;
    return n;
}

void LSoundRecorder::Remember(const int32_t* samples, int64_t frames)
{
    const auto capacity = static_cast<int64_t>(channels_ > 0 ? history_.size() / channels_ : 0);
    if (capacity <= 0)
        return;
    if (historyEnd_ != timeHandled_) {
        historyFrom_ = timeHandled_;
        pastLosses_.clear();
    }
    const int64_t skip = std::max<int64_t>(frames - capacity, 0);
    for (int64_t f = skip; f < frames; ++f)
        std::copy_n(samples + f * channels_, channels_,
                    history_.data() + ((timeHandled_ + f) % capacity) * channels_);
    historyEnd_ = timeHandled_ + frames;
    while (!pastLosses_.empty() &&
           pastLosses_.front().at + pastLosses_.front().frames <= historyEnd_ - capacity)
        pastLosses_.pop_front();
}

void LSoundRecorder::RememberLoss(int64_t frames, int32_t cause)
{
    if (history_.empty())
        return;
    if (historyEnd_ != timeHandled_) {
        historyFrom_ = timeHandled_;
        pastLosses_.clear();
    }
    pastLosses_.push_back({timeHandled_, frames, cause});
    historyEnd_ = timeHandled_ + frames;
}

void LSoundRecorder::ProcessFrames(const int32_t* samples, int64_t frames)
{
    if (state_.load(std::memory_order_acquire) == kRecorderHeld)
        return;
    int8_t level;
    {
        LLockGuard guard(levelLock_);
        level = MeasureLevels(samples, frames, channels_, levels_);
    }
    if (state_.load(std::memory_order_acquire) != kRecorderWaiting) {
        // Past the maximum length nothing more is written: the file
        // stays within one block of it whenever the stop comes.
        if (!maximumReached_.load(std::memory_order_acquire))
            WriteBlock(samples, frames);
        const int64_t t = SinkMs();
        if (level < levels_.quietThreshold) {
            if (t - lastLoudTime_ > silenceMs_) {
                sink_->Truncate(MsToFrames(lastBlockTime_.load() + kSilenceKeptMs, sink_->GetRate()));
                state_.store(kRecorderWaiting, std::memory_order_release);
                std::copy_n(samples, frames * channels_, previous_.begin());
                previousFrames_ = frames;
                stateChanged_ = true;
                Notify();
            } else {
                lastBlockTime_.store(t, std::memory_order_release);
            }
        } else {
            lastLoudTime_ = t;
            lastBlockTime_.store(t, std::memory_order_release);
        }
        if (maximumMs_ >= 1 && t > maximumMs_ && !maximumReached_.exchange(true))
            Notify();
    } else if (level >= levels_.startThreshold) {
        LSoundLevelRecord half;
        const int8_t firstHalf = MeasureLevels(samples, frames / 2, channels_, half);
        if (previousFrames_ > 0 && firstHalf >= levels_.startThreshold) {
            const int64_t from = previousFrames_ / 2;
            WriteBlock(previous_.data() + from * channels_, previousFrames_ - from);
        }
        WriteBlock(samples, frames);
        recordingSince_ = timeHandled_;
        // The sound starts here: the silence clock starts from it, not
        // from the sound before the last cut.
        lastLoudTime_ = SinkMs();
        lastBlockTime_.store(lastLoudTime_, std::memory_order_release);
        previousFrames_ = 0;
        state_.store(kRecorderRecording, std::memory_order_release);
        stateChanged_ = true;
        Notify();
    } else {
        std::copy_n(samples, frames * channels_, previous_.begin());
        previousFrames_ = frames;
    }
}

void LSoundRecorder::Run()
{
    if (!stream_.Open(sink_)) {
        stream_.Close();
        state_.store(kRecorderStopped, std::memory_order_release);
        startedSignal_.Signal();
        return;
    }
    channels_ = stream_.GetChannels();
    rate_ = stream_.GetRate();
    std::vector<int32_t> current(static_cast<size_t>(stream_.GetSamplesPerBuffer()), 0);
    previous_.assign(current.size(), 0);
    previousFrames_ = 0;
    silence_.assign(static_cast<size_t>(kSoundBlockFrames) * channels_, 0);
    {
        std::lock_guard<std::mutex> guard(takeLock_);
        timeHandled_ = 0;
        gapFramesNoted_ = 0;
        takeEndAt_ = -1;
        takeStartAt_ = -1;
        takeBeganAt_ = recordingSince_ = 0;
        carry_.clear();
        carryFrames_ = 0;
        dropWhileHeld_ = false;
        // As much as the ring holds: all a click taken late may have let
        // the thread go on past.
        history_.assign(stream_.GetSlotCount() * static_cast<size_t>(stream_.GetSamplesPerBuffer()), 0);
        historyFrom_ = historyEnd_ = 0;
        pastLosses_.clear();
    }
    {
        LLockGuard guard(gapLock_);
        gaps_.clear();
    }
    bool startedWritten = false;

    if (startFlags_ & kRecorderWaitForGo) {
        startedSignal_.Signal();
        startedWritten = true;
        if (WaitForStopOrSignalNoLimit(&goSignal_) != LWaitSignalled) {
            stream_.Close();
            endedByItself_ = !IsStopRequested();
            state_.store(kRecorderStopped, std::memory_order_release);
            stateChanged_ = true;
            return;
        }
    }
    if (!stream_.Start()) {
        stream_.Close();
        state_.store(kRecorderStopped, std::memory_order_release);
        stateChanged_ = true;
        if (!startedWritten) {
            startedSignal_.Signal();
        } else {
            // Start has returned already: the main thread finishes the sink.
            endedByItself_ = true;
            Notify();
        }
        return;
    }
    {
        std::lock_guard<std::mutex> guard(takeLock_);
        capturing_ = true;
    }
    if (!startedWritten)
        startedSignal_.Signal();

    // Every frame the device delivers is handled from the first on: the
    // device's own start is all a start costs.
    int64_t lostSeen = 0;
    int64_t frames = 0;
    bool inputGaveUp = false;
    while (writeError_.load(std::memory_order_acquire) == 0) {
        const int next = NextBlock();
        if (next == kNextEnds)
            break;
        if (next == kNextWaited)
            continue;
        if (next == kNextFromCarry) {
            std::lock_guard<std::mutex> guard(takeLock_);
            frames = HandleCarried();
        } else {
            if (!stream_.TakeBlock(this, current.data(), &frames)) {
                // No stop asked for and no error: the input gave nothing for seconds.
                inputGaveUp = !IsStopRequested() && stream_.GetError() == 0;
                break;
            }
            if (frames <= 0)
                continue; // woken for what was given back to the carry
            frames = std::min<int64_t>(frames, kSoundBlockFrames);
            const int64_t lost = stream_.GetLostFrames();
            if (lost != lostSeen) {
                lostSeen = lost;
                Notify();
            }
            std::lock_guard<std::mutex> guard(takeLock_);
            HandleTakenBlock(current.data(), frames);
        }
        if (state_.load(std::memory_order_acquire) == kRecorderHeld)
            continue;

        const int64_t threshold = frames > 0 ? (static_cast<int64_t>(rate_) / frames) / 20 : 0;
        if (gLevelPostCounter.load(std::memory_order_relaxed) > threshold) {
            levelsPending_ = true;
            Notify();
            gLevelPostCounter.store(0, std::memory_order_relaxed);
        } else {
            gLevelPostCounter.fetch_add(1, std::memory_order_relaxed);
        }
    }
    {
        std::lock_guard<std::mutex> guard(takeLock_);
        capturing_ = false;
        takeEnded_.notify_all();
    }

    if (stream_.GetError() != 0) {
        // The main thread takes the error, stops this thread and keeps the file.
        Notify();
        WaitForStopNoLimit();
    }
    // Paused, nothing more goes into a take, and an input that gave nothing
    // for seconds has nothing more to give: a server that does not answer
    // does not hold the stop up.
    stream_.StopCapture(!inputGaveUp && !IsPaused());
    if (state_.load(std::memory_order_acquire) == kRecorderRecording)
        DrainRemaining();
    // A loss that no frame came after is at the end of the take.
    if (stream_.GetLostFrames() > gapFramesNoted_) {
        std::lock_guard<std::mutex> guard(takeLock_);
        const int64_t rest = stream_.GetLostFrames() - gapFramesNoted_;
        const int64_t dropped = std::min(stream_.GetUnplacedDeviceFrames(), rest);
        NoteGap(rest - dropped, 0, kSoundLossFellBehind);
        NoteGap(dropped, 0, kSoundLossInputDropped);
    }
    if (stream_.GetLostFrames() != lostSeen)
        Notify();

    char autotrim[260] = "";
    LSettingsGetString("Recorder", "Autotrim", "", autotrim);
    if (autotrim[0] != '\0' && autotrim[0] != '0')
        sink_->Truncate(MsToFrames(lastLoudTime_ + kSilenceKeptMs, sink_->GetRate()));

    maximumReached_ = false;
    levelsPending_ = false;
    endedByItself_ = !IsStopRequested();
    state_.store(kRecorderStopped, std::memory_order_release);
    stateChanged_ = true;
    stream_.Close();
    Notify();
}

bool LSoundRecorder::IsPaused()
{
    std::lock_guard<std::mutex> guard(takeLock_);
    return state_.load(std::memory_order_acquire) == kRecorderHeld && dropWhileHeld_;
}

int LSoundRecorder::NextBlock()
{
    bool waitForContinue = false;
    {
        std::lock_guard<std::mutex> guard(takeLock_);
        if (state_.load(std::memory_order_acquire) == kRecorderHeld && !dropWhileHeld_) {
            // Held between two takes: the ring keeps what comes meanwhile.
            waitForContinue = true;
        } else if (!KeepsWhilePaused()) {
            return carry_.empty() ? kNextFromRing : kNextFromCarry;
        }
    }
    // Paused, the latest sound stays for a click to resume that the program
    // took late, until there is more of it than the pause keeps.
    if (waitForContinue) {
        if (WaitForStopOrSignalNoLimit(&continueSignal_) != LWaitSignalled)
            return kNextEnds;
    } else if (stream_.GetError() != 0 ||
               WaitForStopOrSignal(&continueSignal_, kPauseStepMs) == LWaitStopRequested) {
        return kNextEnds;
    }
    continueSignal_.Reset();
    return kNextWaited;
}

void LSoundRecorder::DrainRemaining()
{
    std::vector<int32_t> block(static_cast<size_t>(stream_.GetSamplesPerBuffer()), 0);
    int64_t written = 0;
    for (const Span& span : carry_) {
        if (maximumReached_.load(std::memory_order_acquire))
            break;
        if (span.samples.empty()) {
            PushGap(FramesToMs(span.frames - span.offset, rate_), SinkMs(), span.cause);
            WriteSilence(span.frames - span.offset);
        } else {
            WriteBlock(span.samples.data() + span.offset * channels_, span.frames - span.offset);
        }
        written += span.frames - span.offset;
    }
    carry_.clear();
    carryFrames_ = 0;
    for (size_t i = 0; i < stream_.GetSlotCount(); ++i) {
        const int64_t frames = stream_.DrainBlock(block.data());
        if (frames <= 0)
            break;
        // The gaps of what was left in the ring are at their places too.
        const int64_t holeFrames = stream_.GetLastHoleFrames();
        const int64_t dropped = std::min(stream_.GetLastHoleDeviceFrames(), holeFrames);
        const int64_t offset = std::min(stream_.GetLastHoleOffset(), frames);
        NoteGap(holeFrames - dropped, offset, kSoundLossFellBehind);
        NoteGap(dropped, offset, kSoundLossInputDropped);
        if (!maximumReached_.load(std::memory_order_acquire)) {
            WriteBlock(block.data(), offset);
            if (holeFrames > 0)
                WriteSilence(holeFrames);
            WriteBlock(block.data() + offset * channels_, frames - offset);
            written += frames;
        }
    }
    // What was still in the ring is part of the recording: the stop's cut
    // back to the last block must not take it away again.
    if (written > 0)
        lastBlockTime_.store(SinkMs(), std::memory_order_release);
}

void LSoundRecorder::DeliverLosses()
{
    std::vector<Gap> gaps;
    {
        LLockGuard guard(gapLock_);
        gaps.swap(gaps_);
    }
    for (const Gap& gap : gaps)
        listener_->OnSoundLoss(gap.lostMs, gap.atMs, gap.cause, cookie_);
    const int64_t lost = stream_.GetLostFrames();
    if (lost > reportedLost_.load()) {
        reportedLost_ = lost;
        listener_->OnDataLost(lost, cookie_);
    }
}

void LSoundRecorder::Stop()
{
    // A thread that already ended on a request to stop still leaves its
    // take to finish here: its losses and the stop are told only once that
    // is done.
    if (!takeOpen_ && state_.load(std::memory_order_acquire) == kRecorderStopped && !endedByItself_.load())
        return;
    takeOpen_ = false;
    if (threadStarted_)
        StopAndWait();
    // What the last blocks showed to be missing is told before the stop
    // is, so that whoever tells the stop knows the whole loss.
    DeliverLosses();
    endedByItself_ = false;
    const int64_t keep = lastBlockTime_.load() + kStopKeptMs;
    if (SinkMs() > keep)
        sink_->Truncate(MsToFrames(keep, sink_->GetRate()));
    sink_.Reset();
    lastBlockTime_ = 0;
    state_.store(kRecorderStopped, std::memory_order_release);
    stateChanged_ = false;
    listener_->OnStopped(cookie_);
}

void LSoundRecorder::OnThreadNotify()
{
    DeliverLosses();
    const int32_t error = stream_.GetError();
    if (error != 0 && (state_.load() != kRecorderStopped || endedByItself_.load())) {
        RequestStop();
        if (threadStarted_)
            StopAndWait();
        sink_.Reset();
        takeOpen_ = false;
        state_.store(kRecorderStopped, std::memory_order_release);
        endedByItself_ = false;
        stateChanged_ = false;
        lastBlockTime_ = 0;
        listener_->OnError(error, cookie_);
        return;
    }
    if (writeError_.load() != 0) {
        RequestStop();
        if (threadStarted_)
            StopAndWait();
        // Taken only once the thread is gone, so the error is told once.
        const int32_t writeError = writeError_.exchange(0);
        sink_.Reset();
        takeOpen_ = false;
        state_.store(kRecorderStopped, std::memory_order_release);
        endedByItself_ = false;
        stateChanged_ = false;
        lastBlockTime_ = 0;
        listener_->OnWriteFailed(writeError, cookie_);
        return;
    }
    if (maximumReached_.load()) {
        Stop();
        return;
    }
    if (levelsPending_.exchange(false)) {
        const int64_t position = lastBlockTime_.load();
        listener_->OnPosition(&position, cookie_);
        LSoundLevelRecord copy;
        {
            LLockGuard guard(levelLock_);
            copy = levels_;
        }
        listener_->OnLevels(&copy, cookie_);
    }
    if (stateChanged_.exchange(false)) {
        const int32_t state = state_.load();
        if (state == kRecorderRecording)
            listener_->OnRecordingSound(cookie_);
        else if (state == kRecorderWaiting)
            listener_->OnWaitingForSound(cookie_);
        else if (endedByItself_.load())
            Stop(); // the input went quiet for good: finish the file as a stop would
    }
}

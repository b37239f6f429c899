/*
 * Plays a source on its own thread. Each pass of Run moves up to a thirtieth of a second of frames
 * from the source into the device under mutex_. When the device has no room, Run waits on wake_;
 * for a pipe whose writer is still open, it waits on the source; once the source is exhausted, it
 * lets the device play out. The done-handler thread waits for the device's level signal, wakes Run
 * and sets pending flags. NotifyListener, run through EvNotify, turns those flags into listener
 * calls and stops on error or at the end. The two threads trade priority through playerWanted_ and
 * doneWanted_, each setting only its own.
 */
#include "audio/devices/LSoundPlayer.h"

#include "audio/effects/LLevellerEffect.h"

#include <algorithm>
#include <chrono>

namespace {

// The priority each thread starts at and drops back to when the other one is raised.
constexpr int kLowPriority = 20;
constexpr uint32_t kWakeWaitMs = 1000;
constexpr uint32_t kPipeWaitMs = 150;
constexpr uint32_t kPassSleepMs = 5;
// The limit handed to the device's Drain when play-out begins.
constexpr uint32_t kDrainMs = 3000;
constexpr uint32_t kPlayOutPassMs = 30;
// How long the unheard count may stay unchanged, outside a pause, before it is taken as heard.
constexpr std::chrono::milliseconds kPlayOutStall{150};

} // namespace

// The player is its own default listener, whose inherited handlers do nothing.
LSoundPlayer::LSoundPlayer() : device_(&dataWritten_, &ended_), listener_(this), doneHandler_(this) {}

LSoundPlayer::~LSoundPlayer()
{
    // Both threads stop before the device and source they use are reset and the device is closed.
    TearDownNotify();
    StopAndWait();
    doneHandler_.StopAndWait();
    device_.Reset();
    source_.Reset();
    device_.Close();
}

void LSoundPlayer::SetListener(LSoundPlayerListener* listener, void* cookie)
{
    // A null listener falls back to the player itself, so listener_ is never null.
    listener_ = listener != nullptr ? listener : this;
    cookie_ = cookie;
}

int64_t LSoundPlayer::FramesToMs(int64_t frames, int32_t rate)
{
    if (rate <= 0)
        return 0;
    // Splitting into whole seconds and a remainder keeps frames x 1000 from overflowing: 66150
    // frames at 44100 Hz give 1000 + 22050 x 1000 / 44100 = 1500 ms.
    return frames / rate * 1000 + (frames % rate) * 1000 / rate;
}

bool LSoundPlayer::Play(const LSoundSourcePtr& source, uint32_t startMode)
{
    Stop();
    if (source->GetStatus() != kSoundStatusOk)
        return false;
    source_ = source;
    // Sources whose peak limit is above 16-bit are wrapped in a leveller filter before they reach
    // the device.
    if (source_->GetPeakLimit() > kPcm16PeakLimit) {
        LSoundSourcePtr levelled;
        LLevellerEffect(kPcm16PeakLimit).CreateFilter(levelled, source_);
        source_ = levelled;
    }
    if (!device_.Open(source_, startMode, this)) {
        device_.Reset();
        source_.Reset();
        return false;
    }
    // State left from an earlier run is cleared before the thread starts, so neither thread reads
    // stale flags or priority requests.
    ended_.Reset();
    dataWritten_.Reset();
    wake_.Reset();
    finished_ = false;
    positionPending_ = false;
    stopPending_ = false;
    playerRaised_ = false;
    doneRaised_ = false;
    playerWanted_ = 0;
    doneWanted_ = 0;
    blockCounter_ = 0;
    if (!LThreadOwner::Start(kLowPriority)) {
        device_.Reset();
        source_.Reset();
        return false;
    }
    // Stop and Seek join the thread only once this is set.
    threadStarted_ = true;
    device_.ApplyStartMode();
    listener_->OnPlayStarted(cookie_);
    return true;
}

void LSoundPlayer::Stop()
{
    if (seekHoldsMutex_) {
        mutex_.Unlock();
        seekHoldsMutex_ = false;
    }
    if (threadStarted_)
        StopAndWait();
    // The state is read before the reset, so OnPlayStopped is sent only when something was open.
    const uint16_t state = device_.GetState();
    device_.Reset();
    source_.Reset();
    finished_ = false;
    positionPending_ = false;
    stopPending_ = false;
    if (state != 0)
        listener_->OnPlayStopped(cookie_);
}

void LSoundPlayer::Pause()
{
    device_.Pause();
}

void LSoundPlayer::Resume()
{
    device_.Resume();
}

void LSoundPlayer::StartPreview()
{
    if (device_.GetState() == 0)
        return;
    if (threadStarted_)
        StopAndWait();
    device_.StartPreview();
}

void LSoundPlayer::Seek(int64_t frame)
{
    if (device_.GetState() == 0 || seekHoldsMutex_)
        return;
    if (threadStarted_)
        StopAndWait();
    // The frame is clamped to the source: -5 becomes 0, a frame past the end becomes the length,
    // and a negative length counts as 0.
    source_->Seek(std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, source_->GetLength())));
    device_.Refill();
    finished_ = false;
    positionPending_ = false;
    // The frame that plays next, not the source's position after the refill.
    const int64_t ms = FramesToMs(device_.GetPosition(), source_->GetRate());
    listener_->OnPlayPosition(&ms, cookie_);
    // Preview loops without the fill thread; otherwise ended_ is cleared and Run starts again.
    if (device_.GetState() & kPlayerDevicePreview) {
        device_.StartPreview();
    } else {
        ended_.Reset();
        LThreadOwner::Start(kLowPriority);
    }
}

void LSoundPlayer::ApplyWantedPriority()
{
    // exchange(0) consumes the request, so each wish from the other thread is applied once.
    const int wanted = playerWanted_.exchange(0);
    if (wanted != 0)
        SetPriority(wanted);
}

void LSoundPlayer::Run()
{
    doneHandler_.Start(kLowPriority);
    bool exhausted = false;
    while (!IsStopRequested()) {
        ApplyWantedPriority();
        mutex_.Lock();
        LSoundSource* source = source_.Get();
        // At most 8192 frames count as remaining per pass.
        const int64_t remaining = std::min<int64_t>(source->GetLength() - source->GetPosition(), 8192);
        if (remaining > 0) {
            // A full FIFO means the done handler is behind, so it is raised and this thread
            // lowered; the block counter restarts at 0.
            if (!device_.HasRoom()) {
                blockCounter_ = 0;
                // exchange makes the swap happen once per switch, not on every full pass.
                if (!doneRaised_.exchange(true)) {
                    doneWanted_ = LRealtimePriority;
                    playerRaised_ = false;
                    SetPriority(kLowPriority);
                }
                mutex_.Unlock();
                if (WaitForStopOrSignal(&wake_, kWakeWaitMs) == LWaitSignalled)
                    wake_.Reset();
                continue;
            }
            // A pass fills the rate over 30, e.g. 1470 frames at 44100 Hz, but never more than
            // remains.
            device_.Fill(std::min<int64_t>(source->GetRate() / 30, remaining));
            dataWritten_.Signal();
            mutex_.Unlock();
            WaitForStop(kPassSleepMs);
        } else if (source->IsMoreDataPending()) {
            if (!playerRaised_.exchange(true)) {
                SetPriority(LRealtimePriority);
                doneWanted_ = kLowPriority;
                doneRaised_ = false;
            }
            mutex_.Unlock();
            // The wait happens with mutex_ released, so main-thread calls that take it are not
            // held up.
            source->WaitForData(kPipeWaitMs);
            WaitForStop(kPassSleepMs);
        } else {
            // Paused or with frames still queued, the loop keeps reporting position so a resume
            // can go on.
            const bool paused = (device_.GetState() & kPlayerDevicePaused) != 0;
            if (device_.QueuedFrames() == 0 && !paused) {
                mutex_.Unlock();
                exhausted = PlayOut();
                break;
            }
            device_.UpdatePosition(); // the FIFO empties with no more fills
            positionPending_ = true;
            Notify();
            mutex_.Unlock();
            if (WaitForStopOrSignal(&wake_, kWakeWaitMs) == LWaitSignalled)
                wake_.Reset();
            WaitForStop(kPassSleepMs);
        }
    }
    mutex_.Lock();
    positionPending_ = false;
    // finished_ is set only when play-out ran to the end without a stop request.
    if (exhausted)
        finished_ = true;
    Notify();
    mutex_.Unlock();
    ended_.Signal();
    doneHandler_.StopAndWait();
}

bool LSoundPlayer::PlayOut()
{
    // Everything left the FIFO; the device plays out what it holds, or the
    // end of the file would be cut off. The end is told once that has been
    // heard, and the position goes on with what is heard meanwhile. A
    // server's count may stay a little short of nothing once its stream ran
    // dry: what stops going down while the output runs has been heard.
    device_.Drain(kDrainMs);
    // Starting at -1 makes the first pass count as movement.
    int64_t last = -1;
    auto moved = std::chrono::steady_clock::now();
    while (!IsStopRequested()) {
        const int64_t unheard = device_.UnheardFrames();
        const auto now = std::chrono::steady_clock::now();
        if (unheard == 0 || (unheard == last && !IsPaused() && now - moved >= kPlayOutStall))
            break;
        // Each change, or a pause, restarts the stall timer, so a paused device is never taken as
        // played out.
        if (unheard != last || IsPaused()) {
            last = unheard;
            moved = now;
        }
        mutex_.Lock();
        device_.UpdatePosition();
        positionPending_ = true;
        Notify();
        mutex_.Unlock();
        WaitForStop(kPlayOutPassMs);
    }
    device_.EndDrain();
    return !IsStopRequested();
}

void LSoundPlayerDoneHandlerThread::Run()
{
    LSoundPlayer* player = player_;
    // Half of the FIFO counted in blocks, then halved again: the number of level signals that Run
    // may let pass without the FIFO being full.
    const int64_t halfFifo = (LSoundPlayerDevice::kFifoCapacity / 2 / LSoundPlayerDevice::kBlockFrames) / 2;
    while (!IsStopRequested()) {
        const int wanted = player->doneWanted_.exchange(0);
        if (wanted != 0)
            SetPriority(wanted);
        const int result = WaitForStopOrSignal(&player->device_.LevelSignal(), kWakeWaitMs);
        if (result == LWaitStopRequested)
            break;
        if (result != LWaitSignalled)
            continue;
        // Reset before acting, so a level signal raised during the handling below is not lost.
        player->device_.LevelSignal().Reset();
        // A device error is left to NotifyListener through stopPending_.
        if (player->device_.GetError() != 0) {
            player->stopPending_ = true;
            player->Notify();
            continue;
        }
        // wake_ lets a Run waiting on a full FIFO fill again.
        player->wake_.Signal();
        player->positionPending_ = true;
        player->Notify();
        // Run resets the counter whenever the FIFO is full, so more than halfFifo signals in a row
        // mean Run is falling behind: it is asked to raise itself and this thread lowers itself.
        if (player->blockCounter_.fetch_add(1) + 1 > halfFifo && !player->playerRaised_.exchange(true)) {
            player->playerWanted_ = LRealtimePriority;
            player->doneRaised_ = false;
            SetPriority(kLowPriority);
        }
    }
}

void LSoundPlayer::NotifyListener()
{
    const int32_t error = device_.GetError();
    // The error is reported only while something is open; it arrives after Stop, so the listener
    // sees playback already stopped.
    if (error != 0 && device_.GetState() != 0) {
        Stop();
        listener_->OnPlayError(error, cookie_);
        return;
    }
    if (finished_.load()) {
        // At the end the full length is reported as the final position, then playback stops.
        const int64_t ms = FramesToMs(source_->GetLength(), source_->GetRate());
        listener_->OnPlayPosition(&ms, cookie_);
        Stop();
    } else if (positionPending_.exchange(false)) {
        // A pending position from a run that has since stopped is dropped.
        if (device_.GetState() == 0)
            return;
        const int64_t ms = FramesToMs(device_.GetPosition(), source_->GetRate());
        listener_->OnPlayPosition(&ms, cookie_);
        const LSoundLevelRecord levels = device_.GetLevels();
        listener_->OnPlayLevels(&levels, cookie_);
    } else if (stopPending_.exchange(false)) {
        Stop();
    }
}

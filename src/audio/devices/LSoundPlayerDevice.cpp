/*
 * Plays a sound source through an output stream. The player thread fills a sample FIFO from the
 * source, and the device layer's render callback empties it. On the way out the callback applies
 * the volume gain, places up to two source channels on the chosen device channels and reports
 * averaged levels. Format changes and the render callback share `mutex_`. The callback only tries
 * that lock, so a change in progress costs silence rather than a wait. `position_` tracks the
 * frame being heard: the source's position less what the FIFO and the stream still hold, with the
 * silence handed over after the last sound not counted.
 */
#include "audio/devices/LSoundPlayerDevice.h"

#include "audio/devices/LSoundDbTables.h"
#include "audio/effects/LLevellerEffect.h"
#include "audio/effects/LSampleLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How long Start waits for the player to signal that data was written, when nothing is queued yet.
constexpr uint32_t kStartWaitMs = 5000;

int8_t RoundedDb(double db)
{
    // Rounds, then clamps to the int8 range, so very loud or very quiet levels saturate at ±127.
    return static_cast<int8_t>(std::clamp(std::round(db), -127.0, 127.0));
}

} // namespace

LSoundPlayerDevice::LSoundPlayerDevice(const LSignalObject* dataWritten, const LSignalObject* ended)
    : dataWritten_(dataWritten), ended_(ended), fifo_(2, kFifoCapacity, kBlockFrames)
{
    // Starts with no source, mono at 11025 Hz, the same defaults the header gives.
    source_.Reset();
    channels_ = 1;
    rate_ = 11025;
}

LSoundPlayerDevice::~LSoundPlayerDevice()
{
    Close();
}

int32_t LSoundPlayerDevice::ToDeviceSample(int32_t sample, int32_t gain512)
{
    // Gain is in 1/512 steps, then scaled by 4096. For example, sample 1000 at gain 512 gives
    // (1000*512)>>9 = 1000, then 4,096,000; at gain 256 it gives 2,048,000.
    const int64_t v = ((static_cast<int64_t>(sample) * gain512) >> 9) * 4096;
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

void LSoundPlayerDevice::MapChannels(LPlaybackDeviceSel& selection, uint32_t deviceChannels, int32_t map[2])
{
    // map[k] is the device channel that plays output k. A mono source is
    // played on both chosen channels (its one channel goes to each speaker),
    // so the second channel is chosen the same way whatever the source holds.
    const int32_t last = deviceChannels > 0 ? static_cast<int32_t>(deviceChannels) - 1 : 0;
    const int32_t first = std::clamp(selection.firstChannel, 0, last);
    int32_t second = selection.secondChannel;
    // The selection itself is rewritten here, so later calls see the moved channel. First 0 and
    // second 0 gives second 1; first 2 and second 2 gives second 1.
    if (second == selection.firstChannel) {
        second = selection.firstChannel > 0 ? selection.firstChannel - 1 : 1;
        selection.secondChannel = second;
    }
    // Both outputs are clamped into the device's channels after the move.
    second = std::clamp(second, 0, last);
    map[0] = first;
    map[1] = second;
}

bool LSoundPlayerDevice::OpenUnit()
{
    // A stream that already exists is reused with its queued audio dropped.
    if (stream_) {
        FlushStream();
        return true;
    }
    deviceId_ = LSoundOutDeviceGetId(selection_.device);
    deviceChannels_ = LSoundOutDeviceGetChannels(selection_.device);
    if (deviceChannels_ == 0)
        return false;
    {
        LLockGuard guard(mutex_);
        MapChannels(selection_, deviceChannels_, channelMap_);
    }
    // The buffer is a tenth of a second but at least 512 frames: 11025 Hz gives 1102, 4000 Hz
    // gives 512.
    ReplaceStream(LGetSoundDeviceBackend().OpenPlayback(deviceId_, rate_, deviceChannels_,
                                                        std::max<uint32_t>(rate_ / 10, 512), this));
    // streamRate_ records the rate the stream was opened at, so TakeSourceFormat can tell when the
    // stream must be reopened.
    streamRate_ = stream_ ? rate_ : 0;
    return stream_ != nullptr;
}

bool LSoundPlayerDevice::Open(const LSoundSourcePtr& source, uint32_t startMode, void* listenerData)
{
    // A stream that failed (its output was unplugged, or the sound server
    // went away) never starts again, even when the server is back: the
    // next play gets a new one instead of staying silent.
    if (error_.load(std::memory_order_acquire) != 0)
        Close();
    startMode_ = startMode;
    error_ = 0;
    draining_ = false;
    // The source's format is taken before OpenUnit, so a new stream opens at the source's rate.
    TakeSourceFormat(source);
    if (!stream_ && !OpenUnit())
        return false;
    listenerData_ = listenerData;
    UpdatePosition();
    return true;
}

void LSoundPlayerDevice::TakeSourceFormat(const LSoundSourcePtr& source)
{
    const uint32_t rate = static_cast<uint32_t>(source->GetRate());
    const uint32_t channels = source->GetChannels();
    // Same rate, channels and stream rate: only the source is swapped, and what is queued stays.
    if (rate == rate_ && channels == channels_ && stream_ && streamRate_ == rate) {
        LLockGuard guard(mutex_);
        source_ = source;
        return;
    }
    const bool playing = (state_.load() & kPlayerDevicePlaying) != 0;
    // The stream is paused before the FIFO's channel count changes under the mutex.
    if (stream_)
        stream_->Pause();
    {
        LLockGuard guard(mutex_);
        fifo_.SetChannels(channels);
        source_ = source;
        rate_ = rate;
        channels_ = channels;
        {
            LLockGuard levelGuard(levelLock_);
            levels_.count = static_cast<uint8_t>(std::min<uint32_t>(channels, 255));
        }
        MapChannels(selection_, deviceChannels_, channelMap_);
    }
    // A new rate needs a new stream; otherwise the stream's old audio is flushed.
    if (stream_ && streamRate_ != rate_) {
        ReplaceStream(nullptr); // the stream's own rate follows the source
        OpenUnit();
    } else {
        FlushStream();
    }
    if (stream_ && HasRoom()) {
        const int64_t remaining = source_->GetLength() - source_->GetPosition();
        // Prefills at most a thirtieth of a second: 1470 frames at 44100 Hz, fewer near the
        // source's end.
        Fill(std::min<int64_t>({static_cast<int64_t>(rate_ / 30), remaining, kBlockFrames}));
    }
    UpdatePosition();
    if (stream_ && playing)
        stream_->Start();
}

bool LSoundPlayerDevice::SetDevice(const LPlaybackDeviceSel& selection)
{
    if (!stream_) {
        selection_ = selection; // taken by the next Open
        return true;
    }
    // Same device: only the channel map changes, under the mutex the callback reads it under.
    if (selection.device == selection_.device && stream_) {
        LLockGuard guard(mutex_);
        selection_ = selection;
        MapChannels(selection_, deviceChannels_, channelMap_);
        return true;
    }
    const bool playing = (state_.load() & kPlayerDevicePlaying) != 0;
    ReplaceStream(nullptr);
    selection_ = selection;
    // When OpenUnit fails, stream_ stays null and the old device is already gone.
    if (!OpenUnit())
        return false;
    if (playing)
        stream_->Start();
    return true;
}

void LSoundPlayerDevice::Start()
{
    if (!stream_)
        return;
    // Waits for data only when neither the FIFO nor the stream holds any. A timeout leaves the
    // output stopped.
    if (QueuedFrames() == 0 && fifo_.ReadableFrames() == 0 && !dataWritten_->Wait(kStartWaitMs))
        return;
    if (ended_->IsSignalled())
        return;
    draining_ = false;
    if (stream_->Start())
        state_.store(static_cast<uint16_t>((state_.load() | kPlayerDevicePlaying) & ~kPlayerDevicePaused));
}

void LSoundPlayerDevice::ApplyStartMode()
{
    if (startMode_ == 1) {
        if (stream_)
            stream_->Pause();
        state_.store(static_cast<uint16_t>((state_.load() | kPlayerDevicePaused) & ~kPlayerDevicePlaying));
    } else {
        Start();
    }
    startMode_ = 0;
}

void LSoundPlayerDevice::Pause()
{
    if (stream_)
        stream_->Pause();
    // A state of 0 (reset or never started) is not turned into paused.
    if (state_.load() != 0)
        state_.store(static_cast<uint16_t>((state_.load() | kPlayerDevicePaused) & ~kPlayerDevicePlaying));
}

void LSoundPlayerDevice::Resume()
{
    if (state_.load() & kPlayerDevicePaused)
        Start();
}

void LSoundPlayerDevice::Reset()
{
    if (stream_)
        stream_->Pause();
    FlushStream();
    LLockGuard guard(mutex_);
    // The FIFO is flushed under the mutex so the callback never reads it mid-flush.
    fifo_.Flush();
    state_.store(0);
    draining_ = false;
    preview_.clear();
    source_.Reset();
    position_.store(0);
}

void LSoundPlayerDevice::Close()
{
    ReplaceStream(nullptr);
    // Clearing streamRate_ keeps TakeSourceFormat's fast path from matching a stream that is gone.
    streamRate_ = 0;
}

void LSoundPlayerDevice::ReplaceStream(std::unique_ptr<LSoundPlaybackStream> stream)
{
    // Held so UnheardFrames never asks a stream that is being destroyed. padded_ is reset because
    // a new stream holds no padding.
    LLockGuard guard(streamLock_);
    stream_ = std::move(stream);
    padded_.store(0);
}

void LSoundPlayerDevice::FlushStream()
{
    if (stream_)
        stream_->Flush();
    padded_.store(0);
}

int64_t LSoundPlayerDevice::UnheardFrames()
{
    LLockGuard guard(streamLock_);
    // The silence that followed the last sound handed over is not waited for.
    const int64_t unheard = stream_ ? stream_->GetUnheardFrames() : 0;
    // For example, 1000 unheard frames of which 600 are trailing silence gives 400; the result
    // never goes below 0.
    return std::max<int64_t>(0, unheard - padded_.load(std::memory_order_acquire));
}

int32_t LSoundPlayerDevice::SetVolumeDb(int8_t db)
{
    volumeDb_ = db;
    const int32_t gain = LDbToGain512(db);
    gain_.store(gain, std::memory_order_release);
    return gain;
}

void LSoundPlayerDevice::UpdatePosition()
{
    // What the device holds was taken from the FIFO but is still to come
    // out of the speakers: the position is what is heard.
    StorePosition(-QueuedFrames() - UnheardFrames());
}

void LSoundPlayerDevice::StorePosition(int64_t correction)
{
    int64_t mapped = correction;
    // The source may translate the correction into its own frames; otherwise it is used as given.
    if (source_->Query(kQueryMapCorrection, &mapped))
        correction = mapped;
    // Clamped at 0, so a fresh start never reports a negative frame.
    position_.store(std::max<int64_t>(0, source_->GetPosition() + correction), std::memory_order_release);
}

int64_t LSoundPlayerDevice::QueuedFrames() const
{
    return fifo_.ReadableFrames();
}

void LSoundPlayerDevice::Fill(int64_t frames)
{
    const int64_t remaining = std::min(source_->GetLength() - source_->GetPosition(), frames);
    // Capped by the request, the source's remaining frames, a thirtieth of a second and the FIFO's
    // free room. At 44100 Hz with 8192 asked and 1000 left, 1000 frames are read.
    int64_t todo = std::min<int64_t>(rate_ / 30, remaining);
    todo = std::min<int64_t>(todo, fifo_.FreeFrames());
    while (todo > 0) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(todo, fifo_.GetBlockFrames()));
        source_->Read(fifo_.WriterBlock(), chunk);
        // The FIFO counts samples, so frames are multiplied by channels.
        fifo_.Write(fifo_.WriterBlock(), chunk * channels_);
        todo -= chunk;
    }
    UpdatePosition();
}

void LSoundPlayerDevice::Refill()
{
    // The FIFO first, under the mutex the render callback holds while it
    // reads: the callback never sees half a flush, and plays silence rather
    // than old audio until the new frames arrive. Then what the device
    // still holds, which belongs to the old position as well.
    {
        LLockGuard guard(mutex_);
        fifo_.Flush();
    }
    FlushStream();
    const int64_t remaining = source_->GetLength() - source_->GetPosition();
    Fill(
        std::min<int64_t>({static_cast<int64_t>(kBlockFrames), remaining, static_cast<int64_t>(rate_ / 30)}));
}

void LSoundPlayerDevice::StartPreview()
{
    if (stream_)
        stream_->Pause();
    {
        LLockGuard guard(mutex_);
        // State 0 makes the callback leave the preview path while the FIFO is refilled.
        fifo_.Flush();
        state_.store(0);
    }
    // The preview starts at the frame being heard.
    source_->Seek(position_.load());
    Fill(std::min<int64_t>(rate_ / 30, kPreviewFrames));
    {
        LLockGuard guard(mutex_);
        const uint32_t frames = std::min<uint32_t>(fifo_.ReadableFrames(), kPreviewFrames);
        // Zero-filled to 512 frames, so a short read leaves silence after it.
        preview_.assign(static_cast<size_t>(kPreviewFrames) * channels_, 0);
        fifo_.Read(preview_.data(), frames * channels_);
        const int32_t gain = gain_.load();
        for (int32_t& s : preview_) {
            // The gain is applied here once. The callback plays the preview at 512, so volume is
            // not applied twice.
            const int64_t v = (static_cast<int64_t>(s) * gain) >> 9;
            s = v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
        }
        // The preview stands for the frame it starts at.
        StorePosition(-QueuedFrames() - frames);
        state_.store(kPlayerDevicePreview | kPlayerDevicePlaying);
    }
    if (stream_)
        stream_->Start();
}

bool LSoundPlayerDevice::Drain(uint32_t ms)
{
    if (!stream_)
        return true;
    // From now on a callback that runs out of data returns fewer frames than asked, which lets the
    // stream see the end.
    draining_ = true;
    return stream_->Drain(ms);
}

LSoundLevelRecord LSoundPlayerDevice::GetLevels()
{
    LLockGuard guard(levelLock_);
    return levels_;
}

void LSoundPlayerDevice::SetCountdown(int64_t frames)
{
    countdown_.store(frames);
    // A count of 0 or less disables counting down.
    countdownEnabled_.store(frames > 0);
}

void LSoundPlayerDevice::RenderLevels(const int32_t* samples, uint32_t frames, int8_t* levels)
{
    for (uint32_t c = 0; c < channels_ && c < 256; ++c) {
        const int64_t ms =
            LChannelMeanSquare(static_cast<int32_t>(c), samples, frames, static_cast<int32_t>(channels_));
        // Per channel mean square in dB. Silence gives -127, and channels past 256 are not
        // measured, matching the levels arrays.
        levels[c] = ms == 0 ? -127 : RoundedDb(10.0 * std::log10(static_cast<double>(ms) / 8388626.0));
    }
}

void LSoundPlayerDevice::WriteDevice(const int32_t* samples, uint32_t frames, int32_t* out,
                                     uint32_t deviceChannels)
{
    const int32_t gain = gain_.load(std::memory_order_acquire);
    // Source channels past the second are not played. Device channels outside the map keep the
    // zeros OnRender wrote.
    const uint32_t used = std::min<uint32_t>(channels_, 2);
    for (uint32_t f = 0; f < frames; ++f) {
        const int32_t* in = samples + static_cast<size_t>(f) * channels_;
        int32_t* frame = out + static_cast<size_t>(f) * deviceChannels;
        if (used == 1) {
            // The one channel of a mono source goes to both speakers.
            frame[channelMap_[0]] = ToDeviceSample(in[0], gain);
            frame[channelMap_[1]] = frame[channelMap_[0]];
        } else {
            frame[channelMap_[0]] = ToDeviceSample(in[0], gain);
            frame[channelMap_[1]] = ToDeviceSample(in[1], gain);
        }
    }
}

int64_t LSoundPlayerDevice::OnRender(int32_t* out, int64_t frames)
{
    const uint32_t deviceChannels = deviceChannels_;
    // The whole buffer starts as silence, covering unmapped channels and frames the FIFO cannot
    // supply.
    std::memset(out, 0, static_cast<size_t>(frames) * deviceChannels * 4);
    const bool draining = draining_.load(std::memory_order_acquire);
    // Format changes hold the mutex briefly; never wait for them here.
    if (!mutex_.TryLock())
        return draining ? 0 : frames;
    if (state_.load(std::memory_order_acquire) & kPlayerDevicePreview) {
        // Only as many frames as preview_ holds are written, each from its start.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(frames, preview_.size() / channels_));
        const int32_t gain = 512; // the preview already carries the volume
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t k = 0; k < 2; ++k) // a mono preview plays its one channel on both
                out[static_cast<size_t>(f) * deviceChannels + channelMap_[k]] = ToDeviceSample(
                    preview_[static_cast<size_t>(f) * channels_ + std::min(k, channels_ - 1)], gain);
        mutex_.Unlock();
        return frames;
    }

    int8_t levels[256];
    const int64_t readable = fifo_.ReadableFrames();
    const int64_t delivered = std::min(frames, readable);
    if (delivered > 0) {
        int64_t done = 0;
        while (done < delivered) {
            const uint32_t chunk =
                static_cast<uint32_t>(std::min<int64_t>(delivered - done, fifo_.GetBlockFrames()));
            int32_t* block = fifo_.ReaderBlock();
            fifo_.Read(block, chunk * channels_);
            // Each chunk overwrites levels, so this callback's levels are those of its last chunk.
            RenderLevels(block, chunk, levels);
            WriteDevice(block, chunk, out + done * deviceChannels, deviceChannels);
            done += chunk;
        }
        if (countdownEnabled_.load(std::memory_order_acquire))
            countdown_.store(std::max<int64_t>(0, countdown_.load() - delivered));
    } else {
        for (uint32_t c = 0; c < channels_ && c < 256; ++c)
            levels[c] = -127;
    }

    // While draining, only what was delivered is counted as handed over.
    NotePadding(delivered, draining ? delivered : frames);
    framesSinceReport_ += delivered;
    ++callbacksSinceReport_;
    for (uint32_t c = 0; c < channels_ && c < 256; ++c)
        sums_[c] += std::pow(10.0, levels[c] / 20.0);
    // Reports once a thirtieth of a second has been delivered, or at once when a callback ran
    // short. At 44100 Hz with 512-frame callbacks, that is every third callback (1536 ≥ 1470).
    if (!(framesSinceReport_ < rate_ / 30 && delivered == frames)) {
        // A missed lock skips the record update but still signals and resets the sums.
        if (levelLock_.TryLock()) {
            levels_.count = static_cast<uint8_t>(std::min<uint32_t>(channels_, 255));
            for (uint32_t c = 0; c < channels_ && c < 256; ++c) {
                const double average = sums_[c] / callbacksSinceReport_;
                levels_.levels[c] = average > 0 ? RoundedDb(20.0 * std::log10(average)) : -127;
            }
            levelLock_.Unlock();
        }
        levelSignal_.Signal();
        framesSinceReport_ = 0;
        callbacksSinceReport_ = 0;
        std::fill(std::begin(sums_), std::end(sums_), 0.0);
    }
    mutex_.Unlock();
    // A short return happens only while draining.
    return draining && delivered < frames ? delivered : frames;
}

void LSoundPlayerDevice::NotePadding(int64_t delivered, int64_t handed)
{
    // Handing 512 and delivering 200 leaves 312 frames of padding. A callback with no sound adds
    // its whole count to the padding already there.
    if (delivered > 0)
        padded_.store(handed - delivered, std::memory_order_release);
    else
        padded_.fetch_add(handed, std::memory_order_acq_rel);
}

void LSoundPlayerDevice::OnRenderError(int32_t code)
{
    int32_t expected = 0;
    // Only the first error is kept; code 0 is stored as -1 so that it still reads as an error. The
    // level signal wakes whoever waits on levels.
    error_.compare_exchange_strong(expected, code == 0 ? -1 : code);
    levelSignal_.Signal();
}

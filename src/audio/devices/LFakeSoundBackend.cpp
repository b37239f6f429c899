/*
 * Acts out a sound server for tests: devices are lists the caller adds to and unplugs from,
 * capture streams hand over frames of a feed set per device, and playback streams record what
 * their handler renders into a list per device. Streams move on either through a FakeDeviceClock
 * thread of their own or through StepCapture and StepPlayback, which reach every registered stream
 * under the backend's lock. A stop backlog, a hole, a drop and a catch-up backlog let a test act
 * out a server that held sound back, dropped some with a hole, or emptied its queue at once.
 */
#include "audio/devices/LFakeSoundBackend.h"

#include "audio/formats/wav/LWavFileOpener.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

// The clock of a fake device: calls the stream's step once per chunk, in real
// time divided by the backend's speed, until stopped.
class FakeDeviceClock
{
public:
    ~FakeDeviceClock() { Stop(); }

    void Start(uint32_t chunkFrames, uint32_t rate, double speed, std::function<void()> tick)
    {
        // Stop first, so a second Start joins the old thread before a new one takes its place;
        // stop_ is cleared under the lock before the new thread reads it.
        Stop();
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = false;
        }
        using Clock = std::chrono::steady_clock;
        // The period of one chunk: 441 frames at 44100 Hz and speed 2 give 0.005 s.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(chunkFrames) / rate / speed));
        thread_ = std::thread([this, period, tick = std::move(tick)] {
            // Ticks are due at fixed times from the start, not a period after each tick, so a slow
            // tick does not push the later ones back; a tick that overran finds its next time
            // passed, and wait_until returns at once.
            auto next = Clock::now();
            for (;;) {
                tick();
                next += period;
                std::unique_lock<std::mutex> lock(lock_);
                // True only once stop_ is set; a timeout with stop_ still false goes on to the
                // next tick, and a wake without it goes back to waiting.
                if (wake_.wait_until(lock, next, [this] { return stop_; }))
                    return;
            }
        });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        // The join comes after stop_ is set and the waiter woken, so it ends once a tick that is
        // running returns.
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    // true until Start clears it, so a clock never started reads as stopped.
    bool stop_ = true;
    std::thread thread_;
};

} // namespace

class LFakeSoundBackend::CaptureStream : public LSoundCaptureStream
{
public:
    CaptureStream(LFakeSoundBackend* backend, std::string id, uint32_t rate, uint32_t channels,
                  LSoundCaptureHandler* handler)
        : backend_(backend), id_(std::move(id)), rate_(rate), channels_(channels), handler_(handler),
          queueFrames_(backend->queueFrames_.load())
    {
        // Counts streams that exist, started or not; the destructor takes it back.
        backend_->openCaptures_.fetch_add(1);
    }

    ~CaptureStream() override
    {
        Stop();
        backend_->openCaptures_.fetch_sub(1);
    }

    bool Start() override
    {
        {
            std::lock_guard<std::mutex> guard(backend_->lock_);
            // A device unplugged or never added fails Start.
            if (backend_->FindLocked(backend_->inputs_, id_) == nullptr)
                return false;
            // With no feed set for the device, feed_ stays as it was.
            auto feed = backend_->feeds_.find(id_);
            if (feed != backend_->feeds_.end())
                feed_ = feed->second;
            // Settings are copied under the backend's lock at each Start: a change reaches a
            // stream only when it starts again.
            pacing_ = backend_->pacing_;
            chunkFrames_ = std::max<uint32_t>(1, backend_->chunkFrames_);
            speed_ = backend_->speed_ > 0 ? backend_->speed_ : 1.0;
            stopBacklog_ = backend_->stopBacklog_;
            stopHole_ = backend_->stopHole_;
        }
        {
            std::lock_guard<std::mutex> guard(deliverLock_);
            // running_ is set before Register and the clock start, so the first Deliver from
            // either is not turned away.
            running_ = true;
        }
        backend_->Register(this);
        if (pacing_ == Pacing::kClock)
            clock_.Start(chunkFrames_, rate_, speed_, [this] { Deliver(chunkFrames_); });
        return true;
    }

    void Stop() override
    {
        // Unregistered first so StepCapture and DropCapture no longer reach the stream, and the
        // clock stopped so only this thread delivers the backlog below.
        backend_->Unregister(this);
        clock_.Stop();
        // What the server still held is handed over before the stream ends.
        for (int64_t left = stopBacklog_; left > 0; left -= chunkFrames_)
            Deliver(std::min<int64_t>(left, chunkFrames_));
        stopBacklog_ = 0;
        // The hole comes after the backlog, as frames dropped after what the server held; both are
        // cleared so the destructor's Stop sends neither again.
        Drop(stopHole_);
        stopHole_ = 0;
        {
            std::lock_guard<std::mutex> guard(deliverLock_);
            running_ = false;
        }
        clock_.Stop();
    }

    // As a server's stream ends without waiting for what it still holds.
    void StopWithoutRest() override
    {
        // Both cleared first, Stop ends the stream with no more data and no hole.
        stopBacklog_ = 0;
        stopHole_ = 0;
        Stop();
    }

    uint32_t GetRate() const override { return rate_; }
    uint32_t GetChannels() const override { return channels_; }
    int64_t GetQueueFrames() const override { return queueFrames_; }

    void CatchUp() override
    {
        // exchange takes the whole catch-up backlog at once: of several streams catching up, only
        // the first delivers it.
        for (int64_t left = backend_->catchUpBacklog_.exchange(0); left > 0; left -= chunkFrames_)
            Deliver(std::min<int64_t>(left, chunkFrames_));
        std::lock_guard<std::mutex> guard(deliverLock_);
        // The handler is told the stream caught up only while it runs.
        if (running_)
            handler_->OnCaptureCaughtUp(0);
    }

    const std::string& Id() const { return id_; }

    void Deliver(int64_t frames)
    {
        std::lock_guard<std::mutex> guard(deliverLock_);
        if (!running_ || frames <= 0)
            return;
        // The feed's length in frames; a position_ at or past its end leaves none available.
        const size_t total = feed_.samples.size() / channels_;
        const size_t available = position_ < total ? total - position_ : 0;
        int64_t fromFeed = std::min<int64_t>(frames, static_cast<int64_t>(available));
        // With silenceAfter every frame asked for is delivered, zeros once the feed runs out;
        // without it only what the feed holds. With 100 frames left and 441 asked: 441 frames (341
        // of them silent), or 100.
        int64_t count = feed_.silenceAfter ? frames : fromFeed;
        if (count <= 0)
            return;
        buffer_.assign(static_cast<size_t>(count) * channels_, 0);
        if (fromFeed > 0)
            std::copy_n(feed_.samples.begin() + static_cast<ptrdiff_t>(position_ * channels_),
                        static_cast<size_t>(fromFeed) * channels_, buffer_.begin());
        // Only frames taken from the feed move position_: silence uses none of it.
        position_ += static_cast<size_t>(fromFeed);
        handler_->OnCaptureData(buffer_.data(), count);
    }

    // The server dropped frames of the feed: they never come, and a hole says so.
    void Drop(int64_t frames)
    {
        std::lock_guard<std::mutex> guard(deliverLock_);
        if (!running_ || frames <= 0)
            return;
        // Dropped frames are skipped in the feed, so the next delivery goes on past them, as a
        // server's stream does after a loss.
        position_ += static_cast<size_t>(frames);
        handler_->OnCaptureHole(frames);
    }

    void Gone()
    {
        std::lock_guard<std::mutex> guard(deliverLock_);
        if (!running_)
            return;
        // Cleared before the error, so the handler hears of it once and no later delivery or drop
        // reaches it.
        running_ = false;
        handler_->OnCaptureError(kSoundDeviceGone);
    }

private:
    LFakeSoundBackend* backend_;
    std::string id_;
    uint32_t rate_;
    uint32_t channels_;
    LSoundCaptureHandler* handler_;
    int64_t queueFrames_;
    Feed feed_;
    size_t position_ = 0;
    std::vector<int32_t> buffer_;
    Pacing pacing_ = Pacing::kClock;
    uint32_t chunkFrames_ = 441;
    double speed_ = 1.0;
    int64_t stopBacklog_ = 0;
    int64_t stopHole_ = 0;
    std::mutex deliverLock_;
    bool running_ = false;
    FakeDeviceClock clock_;
};

class LFakeSoundBackend::PlaybackStream : public LSoundPlaybackStream
{
public:
    PlaybackStream(LFakeSoundBackend* backend, std::string id, uint32_t rate, uint32_t channels,
                   LSoundRenderHandler* handler)
        : backend_(backend), id_(std::move(id)), rate_(rate), channels_(channels), handler_(handler)
    {
        {
            std::lock_guard<std::mutex> guard(backend_->lock_);
            pacing_ = backend_->pacing_;
            chunkFrames_ = std::max<uint32_t>(1, backend_->chunkFrames_);
            speed_ = backend_->speed_ > 0 ? backend_->speed_ : 1.0;
            delay_ = backend_->outputDelay_;
        }
        // A playback stream registers and starts its clock as it is made, but Render produces
        // nothing until Start sets started_.
        backend_->Register(this);
        if (pacing_ == Pacing::kClock)
            clock_.Start(chunkFrames_, rate_, speed_, [this] { Render(chunkFrames_); });
    }

    ~PlaybackStream() override
    {
        backend_->Unregister(this);
        {
            std::lock_guard<std::mutex> guard(renderLock_);
            started_ = false;
        }
        clock_.Stop();
    }

    bool Start() override
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        if (gone_)
            return false;
        started_ = true;
        return true;
    }

    void Pause() override
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        started_ = false;
    }

    void Flush() override
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        // Everything written counts as heard: GetUnheardFrames reads 0 after it.
        heard_ = written_;
    }
    // Nothing is waited for: the call returns true at once.
    bool Drain(uint32_t) override { return true; }
    int64_t GetUnheardFrames() override
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        return written_ - heard_;
    }
    uint32_t GetRate() const override { return rate_; }
    uint32_t GetChannels() const override { return channels_; }
    const std::string& Id() const { return id_; }

    void Render(int64_t frames)
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        if (!started_ || frames <= 0)
            return;
        buffer_.assign(static_cast<size_t>(frames) * channels_, 0);
        // The handler's count is held to 0..frames, so a negative or oversized return never reads
        // past buffer_ or counts frames not rendered.
        const int64_t produced =
            std::max<int64_t>(0, std::min(handler_->OnRender(buffer_.data(), frames), frames));
        if (produced > 0)
            backend_->AppendPlayed(id_, buffer_.data(), static_cast<size_t>(produced) * channels_);
        // The output holds delay_ frames while it is fed in full; the time
        // a render left unfilled plays out what it holds.
        written_ += produced;
        // With delay_ 1000 and full renders of 441: written 441, heard 0; written 882, heard 0;
        // written 1323, heard 323. A render that then produces nothing: written 1323, heard
        // min(1323, 323 + 441) = 764.
        heard_ = std::min(written_, std::max(heard_, written_ - delay_) + (frames - produced));
    }

    void Gone()
    {
        std::lock_guard<std::mutex> guard(renderLock_);
        gone_ = true;
        started_ = false;
        // gone_ stays set, so a later Start fails.
        handler_->OnRenderError(kSoundDeviceGone);
    }

private:
    LFakeSoundBackend* backend_;
    std::string id_;
    uint32_t rate_;
    uint32_t channels_;
    LSoundRenderHandler* handler_;
    std::vector<int32_t> buffer_;
    Pacing pacing_ = Pacing::kClock;
    uint32_t chunkFrames_ = 441;
    double speed_ = 1.0;
    std::mutex renderLock_;
    bool started_ = false;
    bool gone_ = false;
    int64_t delay_ = 0;
    int64_t written_ = 0; // frames handed to the output
    int64_t heard_ = 0;   // of them, those that came out of it
    FakeDeviceClock clock_;
};

LFakeSoundBackend::LFakeSoundBackend() = default;
LFakeSoundBackend::~LFakeSoundBackend() = default;

void LFakeSoundBackend::AddInput(const LSoundDeviceInfo& info)
{
    std::lock_guard<std::mutex> guard(lock_);
    inputs_.push_back(info);
}

void LFakeSoundBackend::AddOutput(const LSoundDeviceInfo& info)
{
    std::lock_guard<std::mutex> guard(lock_);
    outputs_.push_back(info);
}

void LFakeSoundBackend::Unplug(const std::string& id)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto drop = [&id](std::vector<LSoundDeviceInfo>& list) {
        // Every entry with the id goes, in both lists.
        list.erase(
            std::remove_if(list.begin(), list.end(), [&id](const LSoundDeviceInfo& d) { return d.id == id; }),
            list.end());
    };
    drop(inputs_);
    drop(outputs_);
    // Open streams on the device are told it is gone under the backend's lock; they stay
    // registered until they stop or are destroyed.
    for (CaptureStream* stream : captures_)
        if (stream->Id() == id)
            stream->Gone();
    for (PlaybackStream* stream : playbacks_)
        if (stream->Id() == id)
            stream->Gone();
}

void LFakeSoundBackend::SetInputFeed(const std::string& id, std::vector<int32_t> samples, bool silenceAfter)
{
    std::lock_guard<std::mutex> guard(lock_);
    feeds_[id] = Feed{std::move(samples), silenceAfter};
}

bool LFakeSoundBackend::SetInputFeedFromWav(const std::string& id, const char* path, bool silenceAfter)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path);
    if (source->GetStatus() != kSoundStatusOk)
        return false;
    const int64_t frames = source->GetLength();
    const uint8_t channels = source->GetChannels();
    std::vector<int32_t> samples(static_cast<size_t>(frames) * channels);
    source->Read(samples.data(), frames);
    // Internal samples carry 20 bits; the device side has 32.
    for (int32_t& s : samples)
        s = static_cast<int32_t>(static_cast<uint32_t>(s) << 12);
    SetInputFeed(id, std::move(samples), silenceAfter);
    return true;
}

void LFakeSoundBackend::SetPacing(Pacing pacing, uint32_t chunkFrames, double speed)
{
    std::lock_guard<std::mutex> guard(lock_);
    pacing_ = pacing;
    chunkFrames_ = chunkFrames;
    speed_ = speed;
}

void LFakeSoundBackend::StepCapture(int64_t frames)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (CaptureStream* stream : captures_)
        stream->Deliver(frames);
}

void LFakeSoundBackend::DropCapture(int64_t frames)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (CaptureStream* stream : captures_)
        stream->Drop(frames);
}

void LFakeSoundBackend::SetStopBacklog(int64_t frames, int64_t holeFrames)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A negative count is taken as none.
    stopBacklog_ = std::max<int64_t>(frames, 0);
    stopHole_ = std::max<int64_t>(holeFrames, 0);
}

void LFakeSoundBackend::StepPlayback(int64_t frames)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (PlaybackStream* stream : playbacks_)
        stream->Render(frames);
}

std::vector<int32_t> LFakeSoundBackend::PlayedSamples(const std::string& id)
{
    std::lock_guard<std::mutex> guard(playedLock_);
    auto it = played_.find(id);
    // A copy is returned, so the caller reads it while AppendPlayed goes on adding under
    // playedLock_.
    return it != played_.end() ? it->second : std::vector<int32_t>{};
}

void LFakeSoundBackend::AppendPlayed(const std::string& id, const int32_t* samples, size_t count)
{
    std::lock_guard<std::mutex> guard(playedLock_);
    auto& played = played_[id];
    played.insert(played.end(), samples, samples + count);
}

// The caller holds lock_; the pointer points into the list and holds only while the list is
// unchanged.
const LSoundDeviceInfo* LFakeSoundBackend::FindLocked(const std::vector<LSoundDeviceInfo>& list,
                                                      const std::string& id) const
{
    for (const auto& d : list)
        if (d.id == id)
            return &d;
    return nullptr;
}

void LFakeSoundBackend::Register(CaptureStream* stream)
{
    std::lock_guard<std::mutex> guard(lock_);
    captures_.insert(stream);
}

void LFakeSoundBackend::Unregister(CaptureStream* stream)
{
    std::lock_guard<std::mutex> guard(lock_);
    captures_.erase(stream);
}

void LFakeSoundBackend::Register(PlaybackStream* stream)
{
    std::lock_guard<std::mutex> guard(lock_);
    playbacks_.insert(stream);
}

void LFakeSoundBackend::Unregister(PlaybackStream* stream)
{
    std::lock_guard<std::mutex> guard(lock_);
    playbacks_.erase(stream);
}

bool LFakeSoundBackend::ListInputs(std::vector<LSoundDeviceInfo>& out)
{
    std::lock_guard<std::mutex> guard(lock_);
    out.clear();
    if (serverDown_)
        return false;
    // Inputs that are not monitors come first, then monitors, each in the order added.
    for (const auto& d : inputs_)
        if (!d.isMonitor)
            out.push_back(d);
    for (const auto& d : inputs_)
        if (d.isMonitor)
            out.push_back(d);
    return true;
}

bool LFakeSoundBackend::ListOutputs(std::vector<LSoundDeviceInfo>& out)
{
    std::lock_guard<std::mutex> guard(lock_);
    out.clear();
    if (serverDown_)
        return false;
    out = outputs_;
    return true;
}

bool LFakeSoundBackend::GetDefaultInput(std::string& id)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (serverDown_ || FindLocked(inputs_, defaultInput_) == nullptr)
        return false;
    id = defaultInput_;
    return true;
}

bool LFakeSoundBackend::GetDefaultOutput(std::string& id)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (serverDown_ || FindLocked(outputs_, defaultOutput_) == nullptr)
        return false;
    id = defaultOutput_;
    return true;
}

std::unique_ptr<LSoundCaptureStream> LFakeSoundBackend::OpenCapture(const std::string& id, uint32_t rate,
                                                                    uint32_t channels, uint32_t,
                                                                    uint32_t sampleBits,
                                                                    LSoundCaptureHandler* handler)
{
    // Noted before the checks and outside the lock: a failed open records its bits too.
    lastCaptureBits_ = sampleBits;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const LSoundDeviceInfo* info = FindLocked(inputs_, id);
        // The channels asked for must match the number of the device's channel names.
        if (serverDown_ || info == nullptr || rate == 0 || channels == 0 || handler == nullptr ||
            channels != info->channelNames.size())
            return nullptr;
    }
    return std::make_unique<CaptureStream>(this, id, rate, channels, handler);
}

std::unique_ptr<LSoundPlaybackStream> LFakeSoundBackend::OpenPlayback(const std::string& id, uint32_t rate,
                                                                      uint32_t channels, uint32_t,
                                                                      LSoundRenderHandler* handler)
{
    std::string target = id;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // An empty id opens the default output; the stream keeps the resolved id, so Unplug and
        // PlayedSamples find it under that.
        if (target.empty())
            target = defaultOutput_;
        if (serverDown_ || FindLocked(outputs_, target) == nullptr || rate == 0 || channels == 0 ||
            handler == nullptr)
            return nullptr;
    }
    return std::make_unique<PlaybackStream>(this, target, rate, channels, handler);
}

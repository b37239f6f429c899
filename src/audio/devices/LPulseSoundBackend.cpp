#include "audio/devices/LPulseSoundBackend.h"

#include "audio/devices/LCaptureLossCheck.h"
#include "audio/devices/LCaptureResumeHold.h"

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

// libpulse is loaded when a device is first used, not at program start:
// most runs of the program's tools never touch a device, and the library
// brings some thirty others with it whose loading would cost every start.
#define QUORIN_PULSE_FUNCTIONS(X)                                                                            \
    X(pa_channel_map_init_extend)                                                                            \
    X(pa_channel_position_to_pretty_string)                                                                  \
    X(pa_context_connect)                                                                                    \
    X(pa_context_disconnect)                                                                                 \
    X(pa_context_get_server_info)                                                                            \
    X(pa_context_get_sink_info_by_name)                                                                      \
    X(pa_context_get_sink_info_list)                                                                         \
    X(pa_context_get_source_info_by_name)                                                                    \
    X(pa_context_get_source_info_list)                                                                       \
    X(pa_context_get_state)                                                                                  \
    X(pa_context_new)                                                                                        \
    X(pa_context_rttime_new)                                                                                 \
    X(pa_context_rttime_restart)                                                                             \
    X(pa_context_set_state_callback)                                                                         \
    X(pa_context_unref)                                                                                      \
    X(pa_operation_cancel)                                                                                   \
    X(pa_operation_get_state)                                                                                \
    X(pa_operation_unref)                                                                                    \
    X(pa_proplist_gets)                                                                                      \
    X(pa_rtclock_now)                                                                                        \
    X(pa_stream_begin_write)                                                                                 \
    X(pa_stream_cancel_write)                                                                                \
    X(pa_stream_connect_playback)                                                                            \
    X(pa_stream_connect_record)                                                                              \
    X(pa_stream_cork)                                                                                        \
    X(pa_stream_disconnect)                                                                                  \
    X(pa_stream_drain)                                                                                       \
    X(pa_stream_drop)                                                                                        \
    X(pa_stream_flush)                                                                                       \
    X(pa_stream_get_buffer_attr)                                                                             \
    X(pa_stream_get_latency)                                                                                 \
    X(pa_stream_get_state)                                                                                   \
    X(pa_stream_get_timing_info)                                                                             \
    X(pa_stream_new)                                                                                         \
    X(pa_stream_peek)                                                                                        \
    X(pa_stream_readable_size)                                                                               \
    X(pa_stream_set_read_callback)                                                                           \
    X(pa_stream_set_state_callback)                                                                          \
    X(pa_stream_set_write_callback)                                                                          \
    X(pa_stream_unref)                                                                                       \
    X(pa_stream_update_timing_info)                                                                          \
    X(pa_stream_writable_size)                                                                               \
    X(pa_stream_write)                                                                                       \
    X(pa_threaded_mainloop_free)                                                                             \
    X(pa_threaded_mainloop_get_api)                                                                          \
    X(pa_threaded_mainloop_in_thread)                                                                        \
    X(pa_threaded_mainloop_lock)                                                                             \
    X(pa_threaded_mainloop_new)                                                                              \
    X(pa_threaded_mainloop_signal)                                                                           \
    X(pa_threaded_mainloop_start)                                                                            \
    X(pa_threaded_mainloop_stop)                                                                             \
    X(pa_threaded_mainloop_unlock)                                                                           \
    X(pa_threaded_mainloop_wait)

struct PulseLibrary
{
#define QUORIN_PULSE_ENTRY(name) decltype(&::name) name = nullptr;
    QUORIN_PULSE_FUNCTIONS(QUORIN_PULSE_ENTRY)
#undef QUORIN_PULSE_ENTRY
    bool loaded = false;
};

// The library's entry points; loaded is false (and no entry may be called)
// when it or one of its functions is missing.
const PulseLibrary& Pulse()
{
    static const PulseLibrary library = [] {
        PulseLibrary l;
        void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return l;
        bool all = true;
#define QUORIN_PULSE_ENTRY(name)                                                                             \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                      \
    all = all && l.name != nullptr;
        QUORIN_PULSE_FUNCTIONS(QUORIN_PULSE_ENTRY)
#undef QUORIN_PULSE_ENTRY
        l.loaded = all;
        return l;
    }();
    return library;
}

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kOperationTimeoutMs = 5000;
// How long a server that let a wait run out is taken as not answering.
constexpr int64_t kStalledServerMs = 10000;

// A server that is there but does not answer (stopped, or hung) lets every
// wait run its full time, and one start of a recording makes several
// queries in a row: each would wait again. Once one wait has run out, the
// next connections and queries within kStalledServerMs fail at once, so
// that a start waits once, not once per query.
std::atomic<int64_t> gStalledUntilMs{0};
std::atomic<int> gWaitsRunOut{0};

int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool ServerSeemsStalled()
{
    return MonotonicMs() < gStalledUntilMs.load();
}

void NoteServerStalled()
{
    gWaitsRunOut.fetch_add(1);
    gStalledUntilMs.store(MonotonicMs() + kStalledServerMs);
}

// One threaded main loop with its context. Every method but the
// constructor, Connect and the destructor runs with the loop locked.
class PulseConnection
{
public:
    PulseConnection() = default;
    ~PulseConnection()
    {
        if (loop_ != nullptr)
            Pulse().pa_threaded_mainloop_stop(loop_);
        if (context_ != nullptr) {
            Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
            Pulse().pa_context_disconnect(context_);
            Pulse().pa_context_unref(context_);
        }
        if (loop_ != nullptr)
            Pulse().pa_threaded_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool Connect(const char* name)
    {
        if (!Pulse().loaded || ServerSeemsStalled())
            return false;
        loop_ = Pulse().pa_threaded_mainloop_new();
        if (loop_ == nullptr)
            return false;
        context_ = Pulse().pa_context_new(Pulse().pa_threaded_mainloop_get_api(loop_), name);
        if (context_ == nullptr)
            return false;
        Pulse().pa_context_set_state_callback(context_, &PulseConnection::OnContextState, this);
        if (Pulse().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (Pulse().pa_threaded_mainloop_start(loop_) < 0)
            return false;
        Lock();
        const bool ready = WaitUntil(
            [this] {
                const pa_context_state_t s = Pulse().pa_context_get_state(context_);
                return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
            },
            kConnectTimeoutMs);
        const bool ok = ready && Pulse().pa_context_get_state(context_) == PA_CONTEXT_READY;
        if (!ready)
            NoteServerStalled();
        Unlock();
        return ok;
    }

    void Lock()
    {
        if (loop_ != nullptr)
            Pulse().pa_threaded_mainloop_lock(loop_);
    }
    void Unlock()
    {
        if (loop_ != nullptr)
            Pulse().pa_threaded_mainloop_unlock(loop_);
    }
    void Signal() { Pulse().pa_threaded_mainloop_signal(loop_, 0); }
    bool InLoopThread() const { return Pulse().pa_threaded_mainloop_in_thread(loop_) != 0; }
    pa_context* Context() const { return context_; }
    pa_threaded_mainloop* Loop() const { return loop_; }
    bool IsGood() const
    {
        return context_ != nullptr && PA_CONTEXT_IS_GOOD(Pulse().pa_context_get_state(context_));
    }

    // Waits (locked) until done() holds, the connection breaks or ms pass.
    template <class Done> bool WaitUntil(Done done, uint32_t ms)
    {
        struct Timer
        {
            PulseConnection* self;
            bool fired = false;
        } timer{this};
        pa_time_event* event = Pulse().pa_context_rttime_new(
            context_, Pulse().pa_rtclock_now() + static_cast<pa_usec_t>(ms) * 1000,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* t = static_cast<Timer*>(data);
                t->fired = true;
                t->self->Signal();
            },
            &timer);
        bool result = done();
        while (!result && !timer.fired && event != nullptr) {
            Pulse().pa_threaded_mainloop_wait(loop_);
            result = done();
        }
        if (event != nullptr)
            Pulse().pa_threaded_mainloop_get_api(loop_)->time_free(event);
        return result;
    }

    // Runs an operation to its end (locked); false on time-out or failure to start.
    bool Complete(pa_operation* op, uint32_t ms = kOperationTimeoutMs)
    {
        if (op == nullptr)
            return false;
        const bool done = WaitUntil(
            [this, op] { return Pulse().pa_operation_get_state(op) != PA_OPERATION_RUNNING || !IsGood(); },
            ms);
        if (Pulse().pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            Pulse().pa_operation_cancel(op);
        Pulse().pa_operation_unref(op);
        return done && IsGood();
    }

    // Called on the loop thread when the context breaks.
    void (*onFailure)(void* data) = nullptr;
    void* onFailureData = nullptr;

private:
    static void OnContextState(pa_context* c, void* data)
    {
        auto* self = static_cast<PulseConnection*>(data);
        const pa_context_state_t s = Pulse().pa_context_get_state(c);
        if ((s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) && self->onFailure != nullptr)
            self->onFailure(self->onFailureData);
        self->Signal();
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

std::string PropertyText(pa_proplist* properties, const char* key)
{
    const char* value = properties != nullptr ? Pulse().pa_proplist_gets(properties, key) : nullptr;
    return value != nullptr ? value : "";
}

void FillChannels(LSoundDeviceInfo& info, const pa_channel_map& map)
{
    for (int i = 0; i < map.channels; ++i) {
        const char* name = Pulse().pa_channel_position_to_pretty_string(map.map[i]);
        info.channelNames.push_back(name != nullptr ? name : "");
    }
}

// Sources and sinks describe themselves through structures of the same shape.
template <class PulseDeviceInfo> LSoundDeviceInfo DescribeDevice(const PulseDeviceInfo* info)
{
    LSoundDeviceInfo d;
    d.id = info->name != nullptr ? info->name : "";
    d.description = info->description != nullptr ? info->description : d.id;
    d.bus = PropertyText(info->proplist, PA_PROP_DEVICE_BUS);
    d.rate = info->sample_spec.rate;
    FillChannels(d, info->channel_map);
    return d;
}

struct DeviceQuery
{
    PulseConnection* connection;
    std::vector<LSoundDeviceInfo> inputs, monitors, outputs;
    std::string defaultSink, defaultSource;
    bool failed = false;
};

bool RunDeviceQuery(DeviceQuery& query, bool sources, bool sinks)
{
    PulseConnection connection;
    if (!connection.Connect("Quorin device list"))
        return false;
    query.connection = &connection;
    connection.Lock();
    bool ok = connection.Complete(Pulse().pa_context_get_server_info(
        connection.Context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<DeviceQuery*>(data);
            if (info != nullptr) {
                q->defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
                q->defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
            }
            q->connection->Signal();
        },
        &query));
    if (ok && sources)
        ok = connection.Complete(Pulse().pa_context_get_source_info_list(
            connection.Context(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* q = static_cast<DeviceQuery*>(data);
                if (eol < 0)
                    q->failed = true;
                if (info != nullptr) {
                    LSoundDeviceInfo d = DescribeDevice(info);
                    d.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                    (d.isMonitor ? q->monitors : q->inputs).push_back(std::move(d));
                }
                q->connection->Signal();
            },
            &query));
    if (ok && sinks)
        ok = connection.Complete(Pulse().pa_context_get_sink_info_list(
            connection.Context(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* q = static_cast<DeviceQuery*>(data);
                if (eol < 0)
                    q->failed = true;
                if (info != nullptr) {
                    q->outputs.push_back(DescribeDevice(info));
                }
                q->connection->Signal();
            },
            &query));
    if (!ok && connection.IsGood())
        NoteServerStalled();
    connection.Unlock();
    return ok && !query.failed;
}

bool ReadDeviceMap(PulseConnection& connection, const std::string& id, bool source, pa_channel_map& map)
{
    struct Found
    {
        PulseConnection* connection;
        pa_channel_map map;
        bool found = false;
    } found{&connection, {}};
    pa_operation* op;
    if (source)
        op = Pulse().pa_context_get_source_info_by_name(
            connection.Context(), id.c_str(),
            [](pa_context*, const pa_source_info* info, int, void* data) {
                auto* f = static_cast<Found*>(data);
                if (info != nullptr) {
                    f->map = info->channel_map;
                    f->found = true;
                }
                f->connection->Signal();
            },
            &found);
    else
        op = Pulse().pa_context_get_sink_info_by_name(
            connection.Context(), id.c_str(),
            [](pa_context*, const pa_sink_info* info, int, void* data) {
                auto* f = static_cast<Found*>(data);
                if (info != nullptr) {
                    f->map = info->channel_map;
                    f->found = true;
                }
                f->connection->Signal();
            },
            &found);
    if (!connection.Complete(op)) {
        if (connection.IsGood())
            NoteServerStalled();
        return false;
    }
    if (!found.found)
        return false;
    map = found.map;
    return true;
}

// How often the capture's watch runs, and how late it must come to show
// that this process did not run in between.
constexpr pa_usec_t kCaptureWatchUs = 250000;
constexpr pa_usec_t kCaptureStallUs = 1000000;
// A hold after a stall lets go without its reading after this long.
constexpr pa_usec_t kCaptureHoldOverdueUs = 1000000;
// How long a stop waits for the sound the server still holds.
constexpr uint32_t kStopTimingWaitMs = 1000;
constexpr uint32_t kStopDrainWaitMs = 2000;
// How long a catch-up waits for what was held back since a stall to be let go.
constexpr uint32_t kCatchUpHoldWaitMs = 2000;
// How long a catch-up waits for the server's reading: it comes at once from
// a server that runs, and a window waits for it.
constexpr uint32_t kCatchUpTimingWaitMs = 350;
// The most a server keeps queued for a record stream (PulseAudio's limit on
// any stream's queue, and PipeWire's server's): asked for outright, so that
// the ring that takes the backlog over after a stall is sized for all of it.
constexpr uint32_t kServerQueueBytes = 4u << 20;

class PulseCaptureStream : public LSoundCaptureStream
{
public:
    PulseCaptureStream(std::string id, uint32_t rate, uint32_t channels, uint32_t framesPerBuffer,
                       uint32_t sampleBits, LSoundCaptureHandler* handler)
        : id_(std::move(id)), rate_(rate), channels_(channels), framesPerBuffer_(framesPerBuffer),
          handler_(handler)
    {
        // The server keeps a client's backlog in the stream's own format, up
        // to a fixed number of bytes: a take written in 16 bits asks for 16
        // bits, so that the server holds twice as long for a program that
        // does not run before it has to drop sound.
        if (sampleBits > 0 && sampleBits <= 16) {
            format_ = PA_SAMPLE_S16LE;
            sampleBytes_ = 2;
            widened_.assign(static_cast<size_t>(std::max<uint32_t>(framesPerBuffer_, 512)) * channels_, 0);
        }
    }

    ~PulseCaptureStream() override { Disconnect(false); }

    bool Open()
    {
        connection_.onFailure = [](void* data) {
            auto* self = static_cast<PulseCaptureStream*>(data);
            if (self->running_)
                self->Fail(kSoundServerFailed);
        };
        connection_.onFailureData = this;
        if (!connection_.Connect("Quorin recording"))
            return false;
        connection_.Lock();
        pa_channel_map map;
        bool ok = ReadDeviceMap(connection_, id_, true, map);
        if (ok && map.channels != channels_)
            Pulse().pa_channel_map_init_extend(&map, channels_, PA_CHANNEL_MAP_DEFAULT);
        connection_.Unlock();
        map_ = map;
        return ok;
    }

    bool Start() override
    {
        connection_.Lock();
        if (stream_ != nullptr) {
            connection_.Unlock();
            return true;
        }
        const pa_sample_spec spec{format_, rate_, static_cast<uint8_t>(channels_)};
        stream_ = Pulse().pa_stream_new(connection_.Context(), "Recording", &spec, &map_);
        bool ok = stream_ != nullptr;
        if (ok) {
            readFrames_ = 0;
            holeAt_ = -1;
            holeFrames_ = 0;
            lossCheck_.Reset(rate_);
            rendersAhead_ = false;
            cycled_ = ServerMovesByCycles();
            lossCheck_.SetMovesByCycles(cycled_);
            lossCheck_.SetBlockFrames(framesPerBuffer_);
            resumedUs_ = -1;
            resumeHold_.Reset(static_cast<size_t>(channels_) * sampleBytes_);
            holePending_ = false;
            gate_.Reset(static_cast<size_t>(channels_) * sampleBytes_);
            Pulse().pa_stream_set_state_callback(stream_, &PulseCaptureStream::OnState, this);
            Pulse().pa_stream_set_read_callback(stream_, &PulseCaptureStream::OnRead, this);
            pa_buffer_attr attr;
            attr.maxlength = static_cast<uint32_t>(GetQueueFrames()) * channels_ * sampleBytes_;
            attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
            attr.fragsize = framesPerBuffer_ * channels_ * sampleBytes_;
            // Never moved to another source behind the user's back: a
            // recording that loses its input stops and says so.
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
            ok = Pulse().pa_stream_connect_record(stream_, id_.c_str(), &attr, flags) >= 0 &&
                 connection_.WaitUntil(
                     [this] {
                         const pa_stream_state_t s = Pulse().pa_stream_get_state(stream_);
                         return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                     },
                     kConnectTimeoutMs) &&
                 Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY;
            if (!ok && Pulse().pa_stream_get_state(stream_) == PA_STREAM_CREATING)
                NoteServerStalled();
        }
        if (ok) {
            running_ = true;
            readIndexRunning_ = 0;
            const pa_buffer_attr* granted = Pulse().pa_stream_get_buffer_attr(stream_);
            queueFrames_ = granted != nullptr && granted->maxlength != static_cast<uint32_t>(-1)
                               ? static_cast<int64_t>(granted->maxlength) / (channels_ * sampleBytes_)
                               : 0;
            lastWatchUs_ = Pulse().pa_rtclock_now();
            watch_ = Pulse().pa_context_rttime_new(connection_.Context(), lastWatchUs_ + kCaptureWatchUs,
                                                   &PulseCaptureStream::OnWatch, this);
            AskTiming();
        }
        connection_.Unlock();
        if (!ok)
            Disconnect(false);
        return ok;
    }

    void Stop() override { Disconnect(true); }
    void StopWithoutRest() override { Disconnect(false); }

    uint32_t GetRate() const override { return rate_; }
    uint32_t GetChannels() const override { return channels_; }
    int64_t GetQueueFrames() const override
    {
        return kServerQueueBytes / (static_cast<int64_t>(channels_) * sampleBytes_);
    }

    // What the server holds up to now comes over as a stop takes it; then
    // what came since a stall and is held back until a reading shows where
    // the server skipped is let go (the readings go on meanwhile). The
    // handler learns how far the stream ran on past now meanwhile.
    void CatchUp() override
    {
        connection_.Lock();
        if (running_ && stream_ != nullptr && Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY) {
            TakeRest(kCatchUpTimingWaitMs);
            connection_.WaitUntil(
                [this] { return (!resumeHold_.IsHolding() && !gate_.IsHolding()) || !connection_.IsGood(); },
                kCatchUpHoldWaitMs);
            const int64_t past = stopTarget_ >= 0 ? std::max<int64_t>(readFrames_ - stopTarget_, 0) : 0;
            handler_->OnCaptureCaughtUp(past);
        }
        connection_.Unlock();
    }

private:
    // PipeWire's pulse server (which names itself "PulseAudio (on PipeWire
    // ...)") moves a capture on a whole graph cycle at a time, PulseAudio
    // with the time: the loss check learns cycles of the first only.
    // Locked.
    bool ServerMovesByCycles()
    {
        struct Answer
        {
            PulseConnection* connection;
            bool cycled = false;
        } answer{&connection_};
        connection_.Complete(Pulse().pa_context_get_server_info(
            connection_.Context(),
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (info != nullptr && info->server_name != nullptr &&
                    std::strstr(info->server_name, "PipeWire") != nullptr)
                    a->cycled = true;
                a->connection->Signal();
            },
            &answer));
        return answer.cycled;
    }

    // Ends the stream; with takeRest, first takes what the source captured up
    // to now and the server still holds (a program that has just run again
    // after a stop is still reading its backlog): a stop ends the recording
    // at the moment it was asked for, not where the reading had got to.
    void Disconnect(bool takeRest)
    {
        connection_.Lock();
        if (takeRest && running_ && stream_ != nullptr &&
            Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY)
            TakeRest();
        // What waits behind a gap still being measured goes on behind it as
        // measured so far; then what is still held back is handed over: the
        // reading that would have placed a gap before it never came.
        holePending_ = false;
        lossCheck_.EndSettling();
        if (takeRest && running_ && gate_.IsHolding())
            OpenGate();
        if (takeRest && running_ && resumeHold_.IsHolding())
            ReleaseHold(0);
        // A drop the readings after a stall showed and the stop came
        // before they made sure of: as they show it.
        const int64_t dropped = lossCheck_.EndWatching();
        if (takeRest && running_ && dropped > 0)
            PlaceLaterDrop(dropped);
        // Sound the server dropped that no sound came after (a stop taken
        // as this process ran again): told at the end, as the server's.
        if (takeRest && running_ && holeAt_ >= 0 && holeFrames_ > 0)
            handler_->OnCaptureHole(holeFrames_);
        holeAt_ = -1;
        holeFrames_ = 0;
        running_ = false;
        if (watch_ != nullptr) {
            Pulse().pa_threaded_mainloop_get_api(connection_.Loop())->time_free(watch_);
            watch_ = nullptr;
        }
        if (timingOp_ != nullptr) {
            Pulse().pa_operation_cancel(timingOp_);
            Pulse().pa_operation_unref(timingOp_);
            timingOp_ = nullptr;
        }
        if (stream_ != nullptr) {
            Pulse().pa_stream_set_read_callback(stream_, nullptr, nullptr);
            Pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
            Pulse().pa_stream_disconnect(stream_);
            Pulse().pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        connection_.Unlock();
    }

    // Locked, stream ready. Also for a catch-up, which goes on running.
    void TakeRest(uint32_t timingWaitMs = kStopTimingWaitMs)
    {
        // No reading is asked for by the watch from here on; one on its way
        // is let in first. A stop that comes as this process runs again
        // after a stall may come before the watch has seen it: the stop's
        // reading is then the one that tells what the server dropped.
        stopping_ = true;
        const auto now = static_cast<int64_t>(Pulse().pa_rtclock_now());
        if (now > static_cast<int64_t>(lastWatchUs_ + kCaptureStallUs))
            NoteStall(now);
        stopTarget_ = stopWritten_ = -1;
        if (timingOp_ != nullptr &&
            !connection_.WaitUntil([this] { return timingOp_ == nullptr || !connection_.IsGood(); },
                                   timingWaitMs)) {
            stopping_ = false;
            return;
        }
        AskTiming();
        const bool answered = connection_.WaitUntil(
            [this] { return timingOp_ == nullptr || !connection_.IsGood(); }, timingWaitMs);
        auto reached = [this](int64_t target) {
            return [this, target] {
                return readFrames_ >= target || !connection_.IsGood() ||
                       Pulse().pa_stream_get_state(stream_) != PA_STREAM_READY;
            };
        };
        // What the server holds comes at the speed of the connection; what
        // the source has captured but not handed over yet comes with its
        // next block, in real time.
        if (answered && stopWritten_ >= 0 && connection_.WaitUntil(reached(stopWritten_), kStopDrainWaitMs)) {
            const int64_t pendingMs = (stopTarget_ - stopWritten_) * 1000 / std::max<uint32_t>(rate_, 1);
            connection_.WaitUntil(reached(stopTarget_),
                                  static_cast<uint32_t>(std::clamp<int64_t>(pendingMs + 250, 0, 2000)));
        }
        stopping_ = false;
    }

    void Fail(int32_t code)
    {
        running_ = false;
        handler_->OnCaptureError(code);
    }

    // Locked or on the loop thread. One reading at a time.
    void AskTiming()
    {
        if (timingOp_ != nullptr || stream_ == nullptr)
            return;
        timingAskedUs_ = static_cast<int64_t>(Pulse().pa_rtclock_now());
        timingAfterStall_ = lossCheck_.IsStalled();
        timingForStop_ = stopping_;
        timingOp_ = Pulse().pa_stream_update_timing_info(stream_, &PulseCaptureStream::OnTiming, this);
    }

    // Whether a reading may be asked for now. A stop's own reading fixes
    // where the take ends, and none is asked before it; once it has come,
    // readings go on while what came since a stall is held back: a server
    // that skips what overflowed its queue (PipeWire's) may do so only as
    // this process runs again, after the stop's reading, and only a later
    // reading shows the skip that the gap is told and placed by.
    bool MayAskReading() const { return !stopping_ || stopWritten_ >= 0; }

    // Whether the stream's queue in the server had room all through the
    // stall that the reading writtenNow was taken after: the server wrote
    // up to writtenNow by then, and this process had read no further than
    // the last reading before the stall showed. Not known of a server that
    // moves its capture a cycle at a time (PipeWire's skips what overflows
    // its queue by moving its read index, told apart by the reading).
    bool QueueHadRoomAcrossStall(int64_t writtenNow) const
    {
        if (cycled_ || queueFrames_ <= 0)
            return false;
        // The server pushes what the source hands it a block at a time, and
        // a block that does not fit is dropped whole: a queue this close to
        // full may have dropped one.
        const int64_t slack = std::max<int64_t>(2 * static_cast<int64_t>(framesPerBuffer_), rate_ / 2);
        return writtenNow - readIndexRunning_ < queueFrames_ - slack;
    }

    // This process did not run for a while, and runs again at nowUs.
    void NoteStall(int64_t nowUs)
    {
        lossCheck_.NoteStall();
        if (resumedUs_ < 0)
            resumedUs_ = nowUs;
    }

    // Where the gap of the stall just decided goes, the server having
    // written up to written and sent on up to serverRead (-1: not known)
    // by the reading that decided it. Not for a server that moves a cycle
    // at a time (its queue is not PulseAudio's), nor for a sink's monitor,
    // whose readings stand ahead of the time by what the sink renders: the
    // gap stays where the time since this process ran again puts it.
    int64_t StallGapAt(int64_t written, int64_t serverRead) const
    {
        const int64_t sinceRun =
            resumedUs_ >= 0 && readingUs_ > resumedUs_ ? (readingUs_ - resumedUs_) * rate_ / 1000000 : 0;
        const bool queueKnown = !cycled_ && !rendersAhead_ && resumedUs_ >= 0 && serverRead >= 0;
        return LCaptureLossCheck::StallGapAt(written, sinceRun, serverRead, queueKnown ? queueFrames_ : 0,
                                             framesPerBuffer_);
    }

    // What the library has taken from the server and this process has not
    // read yet.
    int64_t ReceivedFrames() const
    {
        const size_t bytes = stream_ != nullptr ? Pulse().pa_stream_readable_size(stream_) : 0;
        return bytes == static_cast<size_t>(-1) ? 0
                                                : static_cast<int64_t>(bytes / (channels_ * sampleBytes_));
    }

    // When the server took a reading: its own time of it where its clock is
    // this machine's (a reply that came late, or a request sent late, is
    // then no error), else when it was asked for.
    int64_t ReadingTime(const pa_timing_info& info) const
    {
        if (!info.synchronized_clocks)
            return timingAskedUs_;
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        const int64_t ageUs = (static_cast<int64_t>(real.tv_sec) - info.timestamp.tv_sec) * 1000000 +
                              real.tv_nsec / 1000 - info.timestamp.tv_usec;
        const int64_t at = static_cast<int64_t>(Pulse().pa_rtclock_now()) - ageUs;
        // A request is answered after it was asked, and before now.
        return ageUs >= 0 && at >= timingAskedUs_ ? at : timingAskedUs_;
    }

    static void OnTiming(pa_stream* s, int success, void* data)
    {
        auto* self = static_cast<PulseCaptureStream*>(data);
        if (self->timingOp_ != nullptr) {
            Pulse().pa_operation_unref(self->timingOp_);
            self->timingOp_ = nullptr;
        }
        const pa_timing_info* info = success ? Pulse().pa_stream_get_timing_info(s) : nullptr;
        if (info != nullptr && !info->write_index_corrupt && info->write_index >= 0) {
            const int64_t frameBytes = static_cast<int64_t>(self->channels_) * self->sampleBytes_;
            const int64_t written = info->write_index / frameBytes;
            // Where the source's capture stood: what it has handed to the
            // stream and what it has captured but not yet handed over.
            const int64_t pending = static_cast<int64_t>(info->source_usec) * self->rate_ / 1000000;
            const int64_t position = written + pending;
            // A sink's monitor hands over what the sink has rendered ahead
            // of what it plays (the server tells how far as the sink's
            // latency): up to a block ahead in running, and as the capture
            // begins a second or more, rendered for the sink's other
            // streams before the capture asked for less, that the monitor
            // hands nothing over until it has been played out. Against the
            // time the capture stands that much behind what it was handed,
            // or a loss across a stop made then comes out as much too long.
            // (PipeWire's server moves its capture a cycle at a time, told
            // apart by the readings themselves.)
            const int64_t renderedAhead =
                self->cycled_ ? 0 : static_cast<int64_t>(info->sink_usec) * self->rate_ / 1000000;
            const int64_t captured = position - renderedAhead;
            self->readingUs_ = self->ReadingTime(*info);
            const bool acrossStall = self->lossCheck_.IsStalled();
            self->rendersAhead_ = self->rendersAhead_ || renderedAhead > 0;
            self->lossCheck_.SetQueue(self->QueueState(*info, written));
            const bool suspected = self->lossCheck_.IsSuspectingDrop();
            // Readings from before the source handed anything over do not
            // show how much of the sink's sound a monitor holds back.
            int64_t lost = self->lossCheck_.NoteReading(self->readingUs_, captured, self->timingAfterStall_,
                                                        written > 0);
            const bool readIndexKnown = !info->read_index_corrupt && info->read_index >= 0;
            if (acrossStall && self->QueueHadRoomAcrossStall(written)) {
                // PulseAudio drops sound only from a full queue: where the
                // stream's queue never filled while this process did not
                // read, every frame the source captured is in it, however
                // little the source moved on against the time (a sink's
                // monitor that had handed over nothing yet when this
                // process stopped, a source whose clock runs slow).
                lost = 0;
                if (self->lossCheck_.JustDecided())
                    self->lossCheck_.EndSettling();
            } else if (!acrossStall && readIndexKnown) {
                self->readIndexRunning_ = info->read_index / frameBytes;
            }
            if (!suspected && self->lossCheck_.IsSuspectingDrop())
                self->dropFrom_ = self->lastWritten_;
            self->lastWritten_ = written;
            if (lost > 0 && !acrossStall) {
                // Dropped while this process caught up on a stall: the
                // sound went missing after what the server had written
                // when the first reading to show it was taken.
                self->PlaceLaterDrop(lost);
            } else if (lost > 0 || (self->lossCheck_.JustDecided() && self->lossCheck_.IsSettling())) {
                // The server kept what it held when this process ran again
                // and dropped what came after: the gap lies where its queue
                // was full (see LCaptureLossCheck::StallGapAt). The library
                // tells the read index less what it holds for this process:
                // with that, where the server had sent on to.
                const int64_t serverRead =
                    readIndexKnown ? info->read_index / frameBytes + self->ReceivedFrames() : -1;
                self->holeAt_ = std::max(self->StallGapAt(written, serverRead), self->readFrames_);
                self->holeFrames_ += lost;
                // What this reading shows lost may be off by a block of the
                // source: the gap waits for the readings that measure it
                // (see LCaptureLossCheck::SettledLoss), and what comes after
                // it waits behind it.
                self->holePending_ = self->lossCheck_.IsSettling();
            }
            if (self->lossCheck_.HasSettled())
                self->SettleHole();
            if (!self->lossCheck_.IsStalled())
                self->resumedUs_ = -1;
            // A server may also throw away what overflowed its queue by
            // moving its read index on past it (PipeWire's does): the
            // stream goes on later with no hole to see, and its write index
            // kept up with the time. The server then stands ahead of what
            // this stream was handed; the reply comes after all data sent
            // before it, so the difference is sound that never came. What
            // was read since this process ran again after a stall is held
            // back until a reading shows whether the server skipped sound
            // before it (see LCaptureResumeHold): one that shows no skip
            // lets what was read so far go on, as sound from before any
            // skip; one that shows the skip puts its gap before what came
            // since the reading before.
            int64_t skipped = 0;
            int64_t backlog = 0;
            if (!info->read_index_corrupt && info->read_index >= 0) {
                skipped = info->read_index / frameBytes - self->readFrames_;
                backlog = written - info->read_index / frameBytes;
                // After a stall a skip is what the reading is asked for, and
                // one longer than a reading can be off by is told. In plain
                // running a server that answers while a fragment is on its
                // way would show that as skipped: only more than a fragment
                // is a skip there.
                int64_t least = self->lossCheck_.ToleranceFrames();
                if (!self->resumeHold_.IsHolding())
                    least = std::max(least, static_cast<int64_t>(self->framesPerBuffer_));
                if (skipped <= least)
                    skipped = 0;
            }
            if (self->resumeHold_.IsHolding()) {
                // The server sends a fragment at a time: one it has not sent
                // yet is no backlog.
                const bool caughtUp =
                    backlog <= static_cast<int64_t>(self->framesPerBuffer_) + self->rate_ / 50;
                if (skipped > 0 || (caughtUp && self->resumeHold_.Settles(self->timingAskedUs_)))
                    self->ReleaseHold(skipped);
                else
                    self->resumeHold_.Flush(self->heldData_, self->heldHole_);
            } else if (skipped > 0) {
                self->handler_->OnCaptureHole(skipped);
                self->readFrames_ += skipped;
            }
            if (self->timingForStop_ && self->stopWritten_ < 0) {
                self->stopWritten_ = written;
                self->stopTarget_ = position;
            }
        }
        // A stall noticed while this reading was on its way needs one asked
        // for afterwards.
        if ((self->lossCheck_.IsStalled() || self->resumeHold_.IsHolding()) && self->MayAskReading())
            self->AskTiming();
        self->connection_.Signal();
    }

    static void OnWatch(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* data)
    {
        auto* self = static_cast<PulseCaptureStream*>(data);
        const pa_usec_t now = Pulse().pa_rtclock_now();
        if (now > self->lastWatchUs_ + kCaptureStallUs)
            self->NoteStall(static_cast<int64_t>(now));
        self->resumeHold_.NoteRun(static_cast<int64_t>(now));
        if (self->resumeHold_.IsOverdue(static_cast<int64_t>(now)))
            self->ReleaseHold(0);
        // A gap whose measure has not come in time goes in as the reading
        // after the stall showed it.
        if (self->gate_.IsOverdue(static_cast<int64_t>(now))) {
            self->holePending_ = false;
            self->lossCheck_.EndSettling();
            self->OpenGate();
        }
        self->lastWatchUs_ = now;
        Pulse().pa_context_rttime_restart(self->connection_.Context(), event, now + kCaptureWatchUs);
        if (!self->stopping_)
            self->AskTiming();
    }

    static void OnState(pa_stream* s, void* data)
    {
        auto* self = static_cast<PulseCaptureStream*>(data);
        const pa_stream_state_t state = Pulse().pa_stream_get_state(s);
        if (!PA_STREAM_IS_GOOD(state) && self->running_)
            self->Fail(kSoundDeviceGone);
        self->connection_.Signal();
    }

    // Hands frames of the stream's own format over as 32-bit samples.
    void Deliver(const uint8_t* bytes, int64_t frames)
    {
        if (sampleBytes_ == 4) {
            handler_->OnCaptureData(bytes, frames);
            return;
        }
        const int64_t room = static_cast<int64_t>(widened_.size()) / channels_;
        while (frames > 0) {
            const int64_t n = std::min(frames, room);
            const size_t samples = static_cast<size_t>(n) * channels_;
            for (size_t i = 0; i < samples; ++i) {
                int16_t v;
                std::memcpy(&v, bytes + i * 2, 2);
                widened_[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
            }
            handler_->OnCaptureData(widened_.data(), n);
            bytes += samples * 2;
            frames -= n;
        }
    }

    // Hands a stretch of the stream over, or holds it back (see
    // LCaptureResumeHold); bytes of null: a hole.
    void Emit(const uint8_t* bytes, int64_t frames)
    {
        if (resumeHold_.IsHolding()) {
            if (bytes == nullptr)
                resumeHold_.HoldHole(frames);
            else
                resumeHold_.HoldData(bytes, frames, static_cast<int64_t>(Pulse().pa_rtclock_now()));
        } else if (bytes == nullptr) {
            handler_->OnCaptureHole(frames);
        } else {
            Deliver(bytes, frames);
        }
    }

    // How full the stream's queue in the server was when the reading was
    // taken: with no room for a block or two, the server may drop the next
    // ones (see QueueHadRoomAcrossStall). Told only of a sink's monitor: it
    // hands over what the sink renders on the server's own clock and never
    // falls behind it, so that its readings standing lower while the queue
    // is full show a drop; a source fed from outside (a pipe) may be fed
    // late, which looks the same and loses nothing.
    LCaptureLossCheck::Queue QueueState(const pa_timing_info& info, int64_t written) const
    {
        if (!rendersAhead_ || cycled_ || queueFrames_ <= 0 || info.read_index_corrupt || info.read_index < 0)
            return LCaptureLossCheck::Queue::kUnknown;
        const int64_t frameBytes = static_cast<int64_t>(channels_) * sampleBytes_;
        const int64_t slack = std::max<int64_t>(2 * static_cast<int64_t>(framesPerBuffer_), rate_ / 10);
        return written - info.read_index / frameBytes >= queueFrames_ - slack
                   ? LCaptureLossCheck::Queue::kFull
                   : LCaptureLossCheck::Queue::kRoom;
    }

    // A loss the readings showed after a stall's was taken: its gap stands
    // where the server went on dropping, which this process has not read
    // up to yet (else at once).
    void PlaceLaterDrop(int64_t lost)
    {
        if (holeAt_ < 0)
            holeAt_ = std::max(dropFrom_, readFrames_);
        holeFrames_ += lost;
    }

    // The readings since the stall have measured its loss: the gap takes
    // that length, and what waited behind it goes on.
    void SettleHole()
    {
        lossCheck_.WatchAfterSettling();
        if (holePending_) {
            holeFrames_ = lossCheck_.SettledLoss(holeFrames_ > 0);
            holePending_ = false;
        }
        lossCheck_.EndSettling();
        if (gate_.IsHolding())
            OpenGate();
    }

    // The gap goes in (if anything was lost), then what came after it.
    void OpenGate()
    {
        const int64_t gap = holeFrames_;
        holeAt_ = -1;
        holeFrames_ = 0;
        gate_.Release(gap, gateData_, gateHole_);
    }

    // Ends a hold: the frames the server skipped (0: none) go in first,
    // then what was read since the stall.
    void ReleaseHold(int64_t skipped)
    {
        // A server that skipped kept nothing of the stall: what the time
        // across it says was lost besides went missing at the same place,
        // and joins the gap instead of standing later in the stream.
        int64_t gap = skipped;
        if (skipped > 0 && holeAt_ >= 0) {
            gap += holeFrames_;
            holeAt_ = -1;
            holeFrames_ = 0;
            holePending_ = false;
        }
        resumeHold_.Release(gap, heldData_, heldHole_);
        readFrames_ += skipped;
    }

    static void OnRead(pa_stream* s, size_t, void* data)
    {
        auto* self = static_cast<PulseCaptureStream*>(data);
        const size_t frameBytes = self->channels_ * self->sampleBytes_;
        // The first run after a stall holds back what comes from here on and
        // asks where the server's read index went. The stall is the loss
        // check's too: a reading asked now, before the watch has noticed
        // it, would otherwise count as one from before the stall, become
        // the base of the next, and hide what the server dropped.
        const auto now = static_cast<int64_t>(Pulse().pa_rtclock_now());
        if (self->resumeHold_.NoteRun(now) && self->MayAskReading()) {
            self->NoteStall(now);
            self->AskTiming();
        }
        while (Pulse().pa_stream_readable_size(s) > 0) {
            const void* bytes = nullptr;
            size_t count = 0;
            if (Pulse().pa_stream_peek(s, &bytes, &count) < 0)
                break;
            if (count == 0)
                break;
            // Data may come before Start has woken up from its wait for the
            // ready state: it is the start of the recording, not to be
            // dropped. (Stop removes this callback before anything else.)
            int64_t frames = static_cast<int64_t>(count / frameBytes);
            const auto* at = static_cast<const uint8_t*>(bytes);
            while (frames > 0) {
                int64_t n = frames;
                if (self->holeAt_ >= 0) {
                    // Sound the server dropped without a mark: told at its
                    // place in the stream, once measured; what comes after
                    // it waits until then.
                    const int64_t before = std::max<int64_t>(self->holeAt_ - self->readFrames_, 0);
                    if (before > 0) {
                        n = std::min(n, before);
                    } else if (self->holePending_) {
                        self->gate_.Begin(now);
                    } else {
                        if (self->holeFrames_ > 0)
                            self->Emit(nullptr, self->holeFrames_);
                        self->holeAt_ = -1;
                        self->holeFrames_ = 0;
                    }
                }
                if (!self->gate_.IsHolding())
                    self->Emit(bytes == nullptr ? nullptr : at, n);
                else if (bytes == nullptr)
                    self->gate_.HoldHole(n);
                else
                    self->gate_.HoldData(at, n, now);
                self->readFrames_ += n;
                if (at != nullptr)
                    at += static_cast<size_t>(n) * frameBytes;
                frames -= n;
            }
            Pulse().pa_stream_drop(s);
        }
        // Blocks held since a stall: a reading asked for now shows whether
        // the server skipped sound before them. Blocks waiting behind a gap:
        // one shows how far the source stands after them. Else a reading
        // just after a block shows how far ahead of the time the source
        // hands its sound over, which a stall's loss is measured against.
        if ((self->resumeHold_.HoldsData() || self->gate_.IsHolding()) && self->MayAskReading())
            self->AskTiming();
        else if (!self->cycled_ && !self->stopping_)
            self->AskTiming();
        if (self->stopping_)
            self->connection_.Signal();
    }

    PulseConnection connection_;
    std::string id_;
    uint32_t rate_;
    uint32_t channels_;
    uint32_t framesPerBuffer_;
    pa_sample_format_t format_ = PA_SAMPLE_S32LE;
    uint32_t sampleBytes_ = 4;
    std::vector<int32_t> widened_; // 16-bit sound made 32-bit, for the handler
    LSoundCaptureHandler* handler_;
    pa_channel_map map_{};
    pa_stream* stream_ = nullptr;
    bool running_ = false;
    // The loop thread's (or the locked caller's).
    int64_t readFrames_ = 0; // frames of the stream handed over, holes included
    int64_t holeAt_ = -1;    // where in the stream a dropped stretch is to be told
    int64_t holeFrames_ = 0;
    LCaptureLossCheck lossCheck_;
    LCaptureResumeHold resumeHold_{kCaptureStallUs, kCaptureHoldOverdueUs};
    bool cycled_ = false;       // the server moves the capture on a cycle at a time
    int64_t queueFrames_ = 0;   // the most the server queues for the stream (0: not known)
    int64_t lastWritten_ = 0;   // where the server had written to at the last reading
    bool rendersAhead_ = false; // the source is a sink's monitor (it told how far it renders ahead)
    int64_t dropFrom_ = 0;      // and at the one before a drop was first seen
    // The server's read index as the last reading taken while this process
    // ran showed it: this process had read no further when it stalled.
    int64_t readIndexRunning_ = 0;
    bool holePending_ = false; // the gap at holeAt_ is still being measured
    // What came after a gap still being measured (never started by a stall
    // of its own), and where it goes once the gap is in.
    LCaptureResumeHold gate_{INT64_MAX, kCaptureHoldOverdueUs};
    const LCaptureResumeHold::DataSink gateData_ = [this](const uint8_t* bytes, int64_t frames) {
        Emit(bytes, frames);
    };
    const LCaptureResumeHold::HoleSink gateHole_ = [this](int64_t frames) { Emit(nullptr, frames); };
    // Where what was held goes once it is let go.
    const LCaptureResumeHold::DataSink heldData_ = [this](const uint8_t* bytes, int64_t frames) {
        Deliver(bytes, frames);
    };
    const LCaptureResumeHold::HoleSink heldHole_ = [this](int64_t frames) {
        handler_->OnCaptureHole(frames);
    };
    pa_time_event* watch_ = nullptr;
    pa_usec_t lastWatchUs_ = 0;
    pa_operation* timingOp_ = nullptr;
    int64_t timingAskedUs_ = 0;
    int64_t readingUs_ = 0;  // when the server took the reading last answered
    int64_t resumedUs_ = -1; // when this process first ran after a stall not yet decided
    bool timingAfterStall_ = false;
    bool timingForStop_ = false;
    bool stopping_ = false;
    int64_t stopWritten_ = -1; // where the stream stood when the stop came
    int64_t stopTarget_ = -1;  // and where the source's capture stood
};

class PulsePlaybackStream : public LSoundPlaybackStream
{
public:
    PulsePlaybackStream(std::string id, uint32_t rate, uint32_t channels, uint32_t framesPerBuffer,
                        LSoundRenderHandler* handler)
        : id_(std::move(id)), rate_(rate), channels_(channels), framesPerBuffer_(framesPerBuffer),
          handler_(handler)
    {
    }

    ~PulsePlaybackStream() override
    {
        connection_.Lock();
        if (stream_ != nullptr) {
            Pulse().pa_stream_set_write_callback(stream_, nullptr, nullptr);
            Pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
            Pulse().pa_stream_disconnect(stream_);
            Pulse().pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        connection_.Unlock();
    }

    bool Open()
    {
        connection_.onFailure = [](void* data) {
            static_cast<PulsePlaybackStream*>(data)->handler_->OnRenderError(kSoundServerFailed);
        };
        connection_.onFailureData = this;
        if (!connection_.Connect("Quorin playback"))
            return false;
        connection_.Lock();
        pa_channel_map map;
        if (id_.empty() || !ReadDeviceMap(connection_, id_, false, map) || map.channels != channels_)
            Pulse().pa_channel_map_init_extend(&map, channels_, PA_CHANNEL_MAP_DEFAULT);
        const pa_sample_spec spec{PA_SAMPLE_S32LE, rate_, static_cast<uint8_t>(channels_)};
        stream_ = Pulse().pa_stream_new(connection_.Context(), "Playback", &spec, &map);
        bool ok = stream_ != nullptr;
        if (ok) {
            Pulse().pa_stream_set_state_callback(stream_, &PulsePlaybackStream::OnState, this);
            Pulse().pa_stream_set_write_callback(stream_, &PulsePlaybackStream::OnWrite, this);
            pa_buffer_attr attr;
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.tlength = framesPerBuffer_ * channels_ * 4;
            attr.prebuf = static_cast<uint32_t>(-1);
            attr.minreq = static_cast<uint32_t>(-1);
            attr.fragsize = static_cast<uint32_t>(-1);
            // The timing is kept up to date by the server and between its
            // updates by the client, so that what is heard can be asked at
            // any time without a round trip.
            const auto flags =
                static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                               PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
            ok = Pulse().pa_stream_connect_playback(stream_, id_.empty() ? nullptr : id_.c_str(), &attr,
                                                    flags, nullptr, nullptr) >= 0 &&
                 connection_.WaitUntil(
                     [this] {
                         const pa_stream_state_t s = Pulse().pa_stream_get_state(stream_);
                         return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                     },
                     kConnectTimeoutMs) &&
                 Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY;
        }
        connection_.Unlock();
        return ok;
    }

    bool Start() override
    {
        // The server asks for data only as its buffer empties. A request the
        // render handler left unanswered (at the end of a drain, when it had
        // nothing more) is never repeated while the buffer stays empty, and
        // the restarted stream would stay silent for good. It is answered
        // with silence ahead of what plays next, as a new stream starts.
        connection_.Lock();
        if (stream_ != nullptr && Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY) {
            size_t writable = Pulse().pa_stream_writable_size(stream_);
            const size_t frameBytes = channels_ * 4;
            while (writable != static_cast<size_t>(-1) && writable >= frameBytes) {
                void* buffer = nullptr;
                size_t size = writable - writable % frameBytes;
                if (Pulse().pa_stream_begin_write(stream_, &buffer, &size) < 0 || buffer == nullptr)
                    break;
                size -= size % frameBytes;
                if (size == 0) {
                    Pulse().pa_stream_cancel_write(stream_);
                    break;
                }
                std::memset(buffer, 0, size);
                if (Pulse().pa_stream_write(stream_, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    break;
                writable -= std::min(writable, size);
            }
        }
        connection_.Unlock();
        return Cork(false);
    }
    void Pause() override { Cork(true); }

    void Flush() override
    {
        connection_.Lock();
        if (stream_ != nullptr)
            connection_.Complete(Pulse().pa_stream_flush(stream_, &PulsePlaybackStream::OnDone, this));
        connection_.Unlock();
    }

    bool Drain(uint32_t ms) override
    {
        connection_.Lock();
        bool ok = false;
        if (stream_ != nullptr && Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY)
            ok = connection_.Complete(Pulse().pa_stream_drain(stream_, &PulsePlaybackStream::OnDone, this),
                                      ms);
        connection_.Unlock();
        return ok;
    }

    int64_t GetUnheardFrames() override
    {
        connection_.Lock();
        pa_usec_t usec = 0;
        int negative = 0;
        // No timing yet (or none since a flush): nothing is known to be held.
        const bool known = stream_ != nullptr && Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY &&
                           Pulse().pa_stream_get_latency(stream_, &usec, &negative) == 0;
        connection_.Unlock();
        if (!known || negative != 0)
            return 0;
        return static_cast<int64_t>(usec * rate_ / 1000000);
    }

    uint32_t GetRate() const override { return rate_; }
    uint32_t GetChannels() const override { return channels_; }

private:
    bool Cork(bool cork)
    {
        connection_.Lock();
        bool ok = false;
        if (stream_ != nullptr && Pulse().pa_stream_get_state(stream_) == PA_STREAM_READY)
            ok = connection_.Complete(
                Pulse().pa_stream_cork(stream_, cork ? 1 : 0, &PulsePlaybackStream::OnDone, this));
        connection_.Unlock();
        return ok;
    }

    static void OnDone(pa_stream*, int, void* data)
    {
        static_cast<PulsePlaybackStream*>(data)->connection_.Signal();
    }

    static void OnState(pa_stream* s, void* data)
    {
        auto* self = static_cast<PulsePlaybackStream*>(data);
        if (!PA_STREAM_IS_GOOD(Pulse().pa_stream_get_state(s)))
            self->handler_->OnRenderError(kSoundDeviceGone);
        self->connection_.Signal();
    }

    static void OnWrite(pa_stream* s, size_t requested, void* data)
    {
        auto* self = static_cast<PulsePlaybackStream*>(data);
        const size_t frameBytes = self->channels_ * 4;
        while (requested >= frameBytes) {
            void* buffer = nullptr;
            size_t size = requested;
            if (Pulse().pa_stream_begin_write(s, &buffer, &size) < 0 || buffer == nullptr)
                return;
            const int64_t frames = static_cast<int64_t>(size / frameBytes);
            if (frames <= 0) {
                Pulse().pa_stream_cancel_write(s);
                return;
            }
            const int64_t produced = self->handler_->OnRender(static_cast<int32_t*>(buffer), frames);
            if (produced <= 0) {
                Pulse().pa_stream_cancel_write(s);
                return;
            }
            const size_t bytes = static_cast<size_t>(std::min(produced, frames)) * frameBytes;
            if (Pulse().pa_stream_write(s, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            requested -= bytes;
        }
    }

    PulseConnection connection_;
    std::string id_;
    uint32_t rate_;
    uint32_t channels_;
    uint32_t framesPerBuffer_;
    LSoundRenderHandler* handler_;
    pa_stream* stream_ = nullptr;
};

} // namespace

bool LPulseSoundBackend::ListInputs(std::vector<LSoundDeviceInfo>& out)
{
    out.clear();
    DeviceQuery query{};
    if (!RunDeviceQuery(query, true, false))
        return false;
    out = std::move(query.inputs);
    for (auto& monitor : query.monitors)
        out.push_back(std::move(monitor));
    return true;
}

bool LPulseSoundBackend::ListOutputs(std::vector<LSoundDeviceInfo>& out)
{
    out.clear();
    DeviceQuery query{};
    if (!RunDeviceQuery(query, false, true))
        return false;
    out = std::move(query.outputs);
    return true;
}

bool LPulseSoundBackend::GetDefaultInput(std::string& id)
{
    DeviceQuery query{};
    if (!RunDeviceQuery(query, false, false) || query.defaultSource.empty())
        return false;
    id = query.defaultSource;
    return true;
}

bool LPulseSoundBackend::GetDefaultOutput(std::string& id)
{
    DeviceQuery query{};
    if (!RunDeviceQuery(query, false, false) || query.defaultSink.empty())
        return false;
    id = query.defaultSink;
    return true;
}

std::unique_ptr<LSoundCaptureStream>
LPulseSoundBackend::OpenCapture(const std::string& id, uint32_t rate, uint32_t channels,
                                uint32_t framesPerBuffer, uint32_t sampleBits, LSoundCaptureHandler* handler)
{
    if (rate == 0 || channels == 0 || channels > PA_CHANNELS_MAX || handler == nullptr)
        return nullptr;
    auto stream =
        std::make_unique<PulseCaptureStream>(id, rate, channels, framesPerBuffer, sampleBits, handler);
    if (!stream->Open())
        return nullptr;
    return stream;
}

std::unique_ptr<LSoundPlaybackStream> LPulseSoundBackend::OpenPlayback(const std::string& id, uint32_t rate,
                                                                       uint32_t channels,
                                                                       uint32_t framesPerBuffer,
                                                                       LSoundRenderHandler* handler)
{
    if (rate == 0 || channels == 0 || channels > PA_CHANNELS_MAX || handler == nullptr)
        return nullptr;
    auto stream = std::make_unique<PulsePlaybackStream>(id, rate, channels, framesPerBuffer, handler);
    if (!stream->Open())
        return nullptr;
    return stream;
}

int LPulseSoundBackend::ServerWaitsRunOut()
{
    return gWaitsRunOut.load();
}

/*
 * Draws an audio waveform as one peak byte per pixel column, filled by a background loader thread.
 * Callers record the wanted start, length and marker under requestLock_ and the width in an
 * atomic, then wake the loader through wake_ and resized_. Run reads the source, builds a fresh
 * column array, publishes it with current_ and samplesPerPixel_ under peaksLock_, and posts a
 * PeaksReady message. On the UI thread EvNotifyData decodes that message and OnPeaksReady scrolls
 * or invalidates, while Paint draws the published columns under the same lock. SetSource stops the
 * running loader and clears the columns before starting one for the new source.
 */
#include "gui/controls/LWaveformView.h"

#include "audio/core/LSoundSamples.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Payload of notification code 1 from the loader to the UI thread: a position for the marker and a
// column shift, sent and received as raw bytes.
struct PeaksReady
{
    int64_t position;
    int32_t shift;
    int32_t unused;
};

} // namespace

LWaveformView::LWaveformView()
{
    centrePen_.colour = LRGBColor::FromRGB8(0, 0, 0);
    wavePen_.colour = LRGBColor::FromRGB8(58, 81, 88);
    markerPen_.colour = LRGBColor::FromRGB8(255, 0, 0);
    messageFont_.size = 24;
}

LWaveformView::~LWaveformView()
{
    // Notifications go first, then the loader is stopped, so nothing is posted to or read from a
    // view being destroyed.
    TearDownNotify();
    StopLoading();
    Destroy();
}

int LWaveformView::ColumnValue(int32_t peak)
{
    // 2^10 per step: the column reaches the top at half of internal full
    // scale (-6 dBFS), so quiet recordings still draw a readable wave; the
    // louder half of the range all draws at full height.
    if (peak > 261120)
        return 255;
    // The cap 261120 is 255 times 1024, so the result always fits a byte; a peak of 102400 gives
    // 100 and a negative peak gives 0.
    return std::max(0, peak) >> 10;
}

void LWaveformView::SetMessage(const char* text)
{
    // A null text stores an empty message and, like an empty one, hides it.
    LUtf8CopyWhole(message_, text ? text : "", sizeof message_);
    showMessage_ = text != nullptr && *text != 0;
    Invalidate();
}

void LWaveformView::SetSource(const LSoundSourcePtr& source)
{
    // The loader is stopped before the shared state is reset, so it cannot publish columns for the
    // old source afterwards.
    StopLoading();
    UpdateSize();
    {
        LLockGuard lock(peaksLock_);
        current_ = Range();
        samplesPerPixel_ = 0;
        std::fill(peaks_.begin(), peaks_.end(), uint8_t(0));
    }
    markerColumn_ = 0;
    // Only a source whose status is OK is kept and loaded; otherwise the view is left with no
    // source.
    if (source->GetStatus() == kSoundStatusOk) {
        source_ = source;
        {
            LLockGuard lock(requestLock_);
            // The marker starts at the source's current position.
            requested_.marker = source_->GetPosition();
        }
        Enable();
        Start(4);
        // A view that already has its size need not wait for the next one.
        if (GetWidth() > 0)
            SetWidth(GetWidth());
    }
    Invalidate();
}

void LWaveformView::SetView(int64_t marker, int64_t start, int64_t length)
{
    {
        LLockGuard lock(requestLock_);
        // The whole request is replaced at once, start, length and marker together.
        requested_ = {start, length, marker};
    }
    wake_.Signal();
}

void LWaveformView::SetMarker(int64_t marker)
{
    {
        LLockGuard lock(requestLock_);
        requested_.marker = marker;
    }
    wake_.Signal();
}

void LWaveformView::RequestRange(int64_t start, int64_t length)
{
    {
        LLockGuard lock(requestLock_);
        requested_.start = start;
        requested_.length = length;
    }
    wake_.Signal();
}

void LWaveformView::SetWidth(int columns)
{
    // The release store pairs with the acquire loads in Run and OnPeaksReady; resized_ wakes a
    // loader waiting for its first or next non-zero width, wake_ starts a pass.
    requestedWidth_.store(columns, std::memory_order_release);
    resized_.Signal();
    wake_.Signal();
}

void LWaveformView::StopLoading()
{
    StopAndWait();
    source_.Reset();
}

void LWaveformView::OnSize()
{
    Range current;
    {
        LLockGuard lock(peaksLock_);
        current = current_;
    }
    // Asking again for the current range makes the loader rebuild it at the new width.
    RequestRange(current.start, current.length);
    SetWidth(GetWidth());
}

void LWaveformView::OnLButtonDown(int x, int)
{
    double spp;
    int64_t start;
    {
        LLockGuard lock(peaksLock_);
        spp = samplesPerPixel_;
        start = current_.start;
    }
    // A column maps to a sample by rounding up: start 1000, 2.5 samples per pixel and x 3 give
    // 1000 + ceil(7.5) = 1008.
    SendCommand(1, 0, static_cast<long>(start + static_cast<int64_t>(std::ceil(x * spp))));
}

double LWaveformView::SamplesPerPixel()
{
    LLockGuard lock(peaksLock_);
    return samplesPerPixel_;
}

int64_t LWaveformView::CurrentStart()
{
    LLockGuard lock(peaksLock_);
    return current_.start;
}

std::vector<uint8_t> LWaveformView::Peaks()
{
    LLockGuard lock(peaksLock_);
    // Returns a copy, so the caller reads it without the lock.
    return peaks_;
}

void LWaveformView::Run()
{
    // At least one channel, so the read buffer is never empty.
    const int channels = std::max<int>(1, source_->GetChannels());
    std::vector<int32_t> buffer(static_cast<size_t>(kChunkFrames) * channels);
    std::vector<uint8_t> mine;
    // Run on stop: clears the published columns and marker and the requested start.
    auto finish = [this] {
        {
            LLockGuard lock(peaksLock_);
            std::fill(peaks_.begin(), peaks_.end(), uint8_t(0));
            current_.marker = 0;
        }
        LLockGuard lock(requestLock_);
        requested_.start = 0;
    };
    for (;;) {
        // Loops until the first size arrives or a stop is asked; any other wake result waits
        // again.
        const int r = WaitForStopOrSignalNoLimit(&resized_);
        if (r == LWaitStopRequested)
            return;
        if (r == LWaitSignalled)
            break;
    }
    resized_.Reset();
    for (;;) {
        if (IsStopRequested())
            return finish();
        if (GetView() == nullptr) {
            WaitForStop(10);
            continue;
        }
        if (requestedWidth_.load(std::memory_order_acquire) < 1) {
            // Collapsed for now: the next size brings it back. Every change of
            // size or range signals, so an idle view sleeps until then.
            WaitForStopOrSignalNoLimit(&resized_);
            resized_.Reset();
            continue;
        }
        // Any result but a signal goes back to the top, where a stop request ends the loop.
        if (WaitForStopOrSignalNoLimit(&wake_) != LWaitSignalled)
            continue;
        wake_.Reset();
        // Requests arriving meanwhile are merged into one pass.
        if (WaitForStop(70))
            return finish();
        // The width is read after the wake, not before it: a view resized
        // while the loader slept would otherwise be drawn at its old width
        // and, with nothing else to wake it, stay so.
        const int W = requestedWidth_.load(std::memory_order_acquire);
        if (W < 1)
            continue;
        Range want;
        {
            LLockGuard lock(requestLock_);
            want = requested_;
        }
        Range have;
        double haveSpp;
        {
            LLockGuard lock(peaksLock_);
            have = current_;
            haveSpp = samplesPerPixel_;
            mine.assign(static_cast<size_t>(W), 0);
        }
        // Skips a pass whose range is already published at this width.
        if (want == have && static_cast<int>(Peaks().size()) == W)
            continue;
        // Samples per column: a length of 48000 over 480 columns gives 100.
        const double spp = static_cast<double>(want.length) / W;
        // How many old columns the start moved: a start later by 1000 at 100 samples per column
        // gives 10.
        const int64_t shift =
            haveSpp == 0 ? 0 : static_cast<int64_t>(static_cast<double>(want.start - have.start) / haveSpp);
        int first = 0, end = W;
        {
            LLockGuard lock(peaksLock_);
            const int held = static_cast<int>(peaks_.size());
            auto shared = [&](int64_t index) -> uint8_t {
                index = std::clamp<int64_t>(index, 0, held - 1);
                return held > 0 ? peaks_[static_cast<size_t>(index)] : 0;
            };
            // Old columns are reused only with the same length and width and a shift smaller than
            // the width.
            const bool reusable = want.length == have.length && held == W && std::llabs(shift) < W;
            // Start moved later: with W 480 and shift 10, columns 0 to 468 take old columns 10 to
            // 478 and first becomes 469, so only columns 469 to 479 are read.
            if (reusable && shift >= 1) {
                for (int c = 0; c <= W - shift - 2; ++c)
                    mine[c] = shared(c + shift);
                first = W - shift < 2 ? 0 : static_cast<int>(W - shift - 1);
                end = W;
            } else if (reusable) {
                // Start moved earlier or not at all: shift -10 gives end 11, so columns 11 to 479
                // take old columns 1 to 469 and columns 0 to 10 are read; shift 0 rereads column 0
                // alone.
                end = static_cast<int>(std::min<int64_t>(1 - shift, W));
                for (int c = end; c < W; ++c)
                    mine[c] = shared(c + shift);
                first = 0;
            }
        }
        first = std::min(first, W);
        end = std::clamp(end, 0, W);
        if (want.length > 0)
            source_->Seek(want.start + static_cast<int64_t>(std::ceil(first * spp)));
        bool stopped = false;
        for (int c = first; c < end && !stopped && want.length > 0; ++c) {
            // Frames still to read for column c: its end sample minus where the source is; with
            // 100 per column from start 0, column 5 ends at 600.
            int64_t n = want.start + static_cast<int64_t>(std::ceil((c + 1) * spp)) - source_->GetPosition();
            int32_t peak = 0;
            while (n > 0) {
                const int64_t ask = std::min(n, kChunkFrames);
                const int64_t got = source_->Read(buffer.data(), ask);
                if (got > 0)
                    peak = std::max(peak, LSamplePeak(buffer.data(), got, channels));
                n -= ask;
                // A short read means the source has no more data for this column.
                if (got < ask)
                    break;
                if (IsStopRequested()) {
                    stopped = true;
                    break;
                }
            }
            mine[c] = static_cast<uint8_t>(ColumnValue(peak));
            if (IsStopRequested())
                stopped = true;
        }
        // An abandoned pass publishes nothing; the top of the loop then sees the stop and
        // finishes.
        if (stopped)
            continue;
        PeaksReady ready{};
        // A full rebuild and a later start that reused columns (end equal to W) both send a shift
        // of W, which OnPeaksReady redraws in full whenever that reaches the view's width; an
        // earlier start sends the marker and the negated shift for scrolling.
        if (first == 0)
            ready = {0, W, 0};
        else if (end != W)
            ready = {want.marker, static_cast<int32_t>(-shift), 0};
        else
            ready = {end, end, 0};
        {
            LLockGuard lock(peaksLock_);
            current_ = want;
            samplesPerPixel_ = spp;
            peaks_ = mine;
            // Posted while the lock is held, right after the columns it announces are published.
            PostNotifyData(1, &ready, sizeof ready);
        }
    }
}

void LWaveformView::EvNotifyData(uint32_t code, const void* bytes, uint64_t length)
{
    // Only code 1 with at least a full payload is handled.
    if (code != 1 || bytes == nullptr || length < sizeof(PeaksReady))
        return;
    PeaksReady ready;
    // Copied rather than cast, so the payload needs no alignment.
    std::memcpy(&ready, bytes, sizeof ready);
    ++deliveries_;
    OnPeaksReady(ready.position, ready.shift);
}

void LWaveformView::OnPeaksReady(int64_t position, int32_t shift)
{
    // A shift the view cannot scroll by means a whole redraw.
    if (shift > requestedWidth_.load(std::memory_order_acquire) || std::abs(shift) >= GetWidth()) {
        Invalidate();
        return;
    }
    ScrollContent(shift, 0);
    double spp;
    int64_t start;
    {
        LLockGuard lock(peaksLock_);
        spp = samplesPerPixel_;
        start = current_.start;
    }
    // The new marker column; zero samples per pixel puts it at column 0.
    const int x = spp == 0 ? 0 : static_cast<int>(static_cast<double>(position - start) / spp);
    // Where the old marker sits after the scroll; the span between it and the new column is
    // redrawn: old 10 and new 14 redraw 5 columns from 10.
    const int p = markerColumn_ + shift;
    InvalidateRect(std::min(p, x), 0, std::abs(x - p) + 1, GetHeight());
    markerColumn_ = x;
}

void LWaveformView::Paint(LPaintContext* context)
{
    LLockGuard lock(peaksLock_);
    const LPaintRect& area = context->area;
    // A set message is shown in place of the wave, as is any source whose status is not OK.
    if (source_->GetStatus() != kSoundStatusOk || showMessage_) {
        context->FillRect(area, background_);
        const LGuiFont previous = context->GetFont();
        context->SetFont(messageFont_);
        context->SetTextColour(messageColour_);
        LTextFormat format;
        format.hAlign = 1;
        format.wrap = true;
        // The message box spans the middle half of the height, from a quarter of it down.
        context->DrawText(message_, {0, area.h / 4, area.w, area.h / 2}, format);
        context->SetFont(previous);
        return;
    }
    const int W = GetWidth(), H = GetHeight();
    const int markerX =
        samplesPerPixel_ == 0
            ? 0
            : static_cast<int>(static_cast<double>(current_.marker - current_.start) / samplesPerPixel_);
    const int x0 = std::max(area.x, 0);
    const int x1 = std::min(area.x + area.w, W);
    context->FillRect(area, background_);
    // Only columns that are both in the dirty area and published are drawn.
    const int columns = std::min<int>(x1, static_cast<int>(peaks_.size()));
    for (int c = x0; c < columns; ++c) {
        // The marker column is left for the marker line.
        if (c == markerX)
            continue;
        // Half the line's length: a peak of 255 in a view 200 high gives 99, so the line nearly
        // spans the height.
        const int a = (peaks_[c] * H) >> 9;
        if (a > 0)
            context->DrawLine(wavePen_, c, H / 2 - a, c, H / 2 + a);
    }
    context->DrawLine(centrePen_, area.x, H / 2, x1, H / 2);
    // The marker is drawn only when it falls inside the dirty area.
    if (area.x <= markerX && markerX <= x1)
        context->DrawLine(markerPen_, markerX, 0, markerX, H);
}

#include "audio/effects/LProcessingPump.h"

#include "audio/effects/LConversionEffects.h"
#include "audio/effects/LCrossfadeEffect.h"
#include "audio/effects/LLevellerEffect.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <new>
#include <vector>

LSoundProcessJob::LSoundProcessJob() = default;

LSoundProcessJob::~LSoundProcessJob()
{
    secondSource.Reset();
    output.Reset();
    input.Reset();
}

namespace {

// The most blocks of kSoundBlockFrames one pass reads before writing them.
constexpr int64_t kMaxBlocks = 10;

} // namespace

int32_t ProcessSoundToSink(LProcessContext* context, LSoundProcessJob& job)
{
    context->MessageLevel(job.title.c_str(), 0);
    context->MessageLevel("Please wait...", 1);
    context->Progress(0.0);

    LSoundSourcePtr source = job.input;
    LSoundSinkPtr sink = job.output;
    if (context->IsStopRequested())
        return kPumpCancelled;
    if (source->GetStatus() != kSoundStatusOk || sink->IsFailed())
        return kPumpFailed;

    AdaptSoundSource(static_cast<int32_t>(sink->GetRate()), sink->GetChannels(), source);
    // The source side converts only between mono and stereo; other layouts
    // are mapped by a channel sink in front of the job's sink, and a pair it
    // cannot map (mono to six channels) fails the job here.
    if (source->GetChannels() != sink->GetChannels())
        AdaptSoundSink(sink->GetRate(), source->GetChannels(), sink);
    if (source->GetStatus() != kSoundStatusOk || sink->IsFailed() ||
        source->GetChannels() != sink->GetChannels())
        return kPumpFailed;
    // Everything above 16-bit range is levelled down before a sink that stores 16 bits.
    if (source->GetPeakLimit() > kPcm16PeakLimit)
        LLevellerEffect(kPcm16PeakLimit).CreateFilter(source, source);

    int64_t remaining = source->GetLength() - source->GetPosition();
    if (job.crossfade != 0) {
        const int32_t rate = source->GetRate();
        int64_t length = rate > 19 ? std::min<int64_t>(remaining / 10, rate / 10) : 1;
        if (length < 1)
            length = 1;
        LCrossfadeEffect(length, job.secondSource).CreateFilter(source, source);
    }

    const int32_t channels = source->GetChannels();
    if (remaining < 1)
        return kPumpDone;
    // Up to ten blocks a pass, but no more than the source holds: a short
    // source (a preview, a track of a few seconds) gets no buffer of
    // megabytes to clear for nothing.
    // A pass fills the blocks from the start of the buffer and never reads
    // past what remains, so the buffer need not be longer than that.
    std::vector<int32_t> buffer;
    int64_t capacity = 0; // frames the buffer holds
    const auto fit = [&](int64_t frames) {
        const int64_t wanted = std::min(kMaxBlocks * kSoundBlockFrames, frames);
        if (wanted <= capacity)
            return;
        try {
            buffer.resize(static_cast<size_t>(wanted * channels));
            capacity = wanted;
        } catch (const std::bad_alloc&) {
            if (capacity == 0) {
                capacity = std::min(kSoundBlockFrames, frames);
                buffer.resize(static_cast<size_t>(capacity * channels));
            }
        }
    };
    fit(remaining);

    // A length can be an estimate that reading corrects: an MP3 file without
    // a frame count in its first frame is measured from the frames seen at
    // opening, and it grows as more frames are decoded or ends early. The
    // pump goes on until the source ends rather than stopping at the count
    // it saw first (which cut a second off a file, or padded a join of two
    // files with seconds of silence); a block read beyond a corrected end is
    // written only up to it. Progress is the share of the frames now known.
    int64_t written = 0;
    double progress = 0.0;
    int64_t counts[kMaxBlocks] = {};
    for (;;) {
        if (context->IsStopRequested())
            return kPumpCancelled;
        // A source found longer than it said gets the buffer it would have had.
        fit(remaining);
        const int64_t blocks = (capacity + kSoundBlockFrames - 1) / kSoundBlockFrames;
        // A count that grows would move the share back: the bar only moves on.
        progress =
            std::max(progress, static_cast<double>(written) / static_cast<double>(written + remaining));
        int64_t used = 0;
        bool ended = false;
        for (int64_t b = 0; b < blocks && remaining >= 1 && !ended; ++b) {
            const int64_t n = std::min({remaining, kSoundBlockFrames, capacity - b * kSoundBlockFrames});
            if (n < 1)
                break;
            const int64_t lengthBefore = source->GetLength();
            source->Read(buffer.data() + b * kSoundBlockFrames * channels, n);
            if (context->IsStopRequested())
                return kPumpCancelled;
            remaining += source->GetLength() - lengthBefore - n;
            counts[b] = n;
            if (remaining < 0) {
                // The source ended inside this block: the rest is silence.
                counts[b] = std::max<int64_t>(n + remaining, 0);
                remaining = 0;
                ended = true;
            }
            used = b + 1;
        }
        for (int64_t b = 0; b < used; ++b) {
            if (counts[b] < 1)
                continue;
            sink->Write(buffer.data() + b * kSoundBlockFrames * channels, counts[b]);
            // A failed write ends the job at once, whatever else is asked.
            if (sink->IsFailed())
                return kPumpFailed;
            if (context->IsStopRequested())
                return kPumpCancelled;
            written += counts[b];
        }
        context->Progress(progress);
        if (remaining < 1)
            return kPumpDone;
    }
}

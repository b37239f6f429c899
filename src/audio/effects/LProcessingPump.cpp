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
    // are mapped by a channel sink in front of the job's sink.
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
    int64_t blocks = std::min<int64_t>(10, (remaining + kSoundBlockFrames - 1) / kSoundBlockFrames);
    std::vector<int32_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(std::min(blocks * kSoundBlockFrames, remaining) * channels));
    } catch (const std::bad_alloc&) {
        blocks = 1;
        buffer.resize(static_cast<size_t>(std::min(kSoundBlockFrames, remaining) * channels));
    }

    const double step = static_cast<double>(blocks * kSoundBlockFrames) / static_cast<double>(remaining);
    double progress = 0.0;
    for (;;) {
        if (context->IsStopRequested())
            return kPumpCancelled;
        const int64_t before = remaining;
        int64_t used = 0;
        for (int64_t b = 0; b < blocks && remaining >= 1; ++b) {
            const int64_t n = std::min(remaining, kSoundBlockFrames);
            source->Read(buffer.data() + b * kSoundBlockFrames * channels, n);
            if (context->IsStopRequested())
                return kPumpCancelled;
            remaining -= n;
            used = b + 1;
        }
        remaining = before;
        for (int64_t b = 0; b < used && remaining > 0; ++b) {
            const int64_t n = std::min(remaining, kSoundBlockFrames);
            sink->Write(buffer.data() + b * kSoundBlockFrames * channels, n);
            // A failed write ends the job at once, whatever else is asked.
            if (sink->IsFailed())
                return kPumpFailed;
            if (context->IsStopRequested())
                return kPumpCancelled;
            remaining -= n;
        }
        context->Progress(progress);
        progress += step;
        if (remaining < 1)
            return kPumpDone;
    }
}

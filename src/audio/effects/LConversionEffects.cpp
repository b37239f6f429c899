/*
 * Builds filter and sink chains that bring audio to a wanted rate and channel count. Each effect
 * hands back the source itself when nothing needs changing. The adaptors narrow channels before
 * resampling and widen them after it. The multi sink takes the highest rate and the widest channel
 * count among its sinks and adapts each sink to them.
 */
#include "audio/effects/LConversionEffects.h"

#include "audio/effects/LChannelConvert.h"
#include "audio/effects/LResampleSoundFilter.h"
#include "audio/effects/LResampleSoundSink.h"

void LChannelConvertEffect::CreateFilter(LSoundSourcePtr& out, const LSoundSourcePtr& source)
{
    if (source->GetStatus() != kSoundStatusOk || channels_ == 0 || channels_ == source->GetChannels()) {
        out = source;
        return;
    }
    // Only mono and stereo are converted here: any other layout is the
    // sink's to map (ProcessSoundToSink puts a channel sink in front of it),
    // which knows which speaker each channel feeds.
    if (source->GetChannels() == 2 && channels_ == 1)
        out = new LStereoToMonoFilter(source);
    else if (source->GetChannels() == 1 && channels_ == 2)
        out = new LMonoToStereoFilter(source);
    else
        out = source;
}

void LResampleEffect::CreateFilter(LSoundSourcePtr& out, const LSoundSourcePtr& source)
{
    // A rate below 1 skips the status and equal-rate checks and goes straight to a single
    // resampler.
    if (rate_ < 1) {
        out = new LResampleSoundFilter(source, rate_, approximate_);
        return;
    }
    if (source->GetStatus() != kSoundStatusOk || rate_ == source->GetRate()) {
        out = source;
        return;
    }
    // The product is taken in 64 bits so that rate_ * 4 cannot overflow. Example: 48000 to 8000
    // gives 32000 < 48000, so it first resamples to 16000 (64000 ≥ 48000, one stage) and then to
    // 8000.
    if (static_cast<int64_t>(rate_) * 4 < source->GetRate()) {
        LSoundSourcePtr intermediate;
        LResampleEffect(rate_ * 2, approximate_).CreateFilter(intermediate, source);
        out = new LResampleSoundFilter(intermediate, rate_, approximate_);
        return;
    }
    out = new LResampleSoundFilter(source, rate_, approximate_);
}

void AdaptSoundSource(int32_t rate, uint8_t channels, LSoundSourcePtr& source)
{
    // Narrowing first means the resampler runs on fewer channels; the last check widens only once
    // the rate is right.
    if (source->GetChannels() > channels)
        LChannelConvertEffect(channels).CreateFilter(source, source);
    if (source->GetRate() != rate)
        LResampleEffect(rate, false).CreateFilter(source, source);
    if (source->GetChannels() != channels)
        LChannelConvertEffect(channels).CreateFilter(source, source);
}

void AdaptSoundSink(uint32_t rate, uint8_t channels, LSoundSinkPtr& sink)
{
    if (sink->GetChannels() > channels)
        CreateChannelConvertSink(sink, sink, channels);
    if (sink->GetRate() != rate)
        CreateResampleSoundSink(sink, rate, sink, false);
    if (sink->GetChannels() != channels)
        CreateChannelConvertSink(sink, sink, channels);
}

void CreateMultiSoundSink(LSoundSinkPtr& out, const LSoundSinkPtr* sinks, int32_t n)
{
    uint32_t rate = 0;
    uint8_t channels = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (sinks[i]->GetRate() > rate)
            rate = sinks[i]->GetRate();
        if (sinks[i]->GetChannels() > channels)
            channels = sinks[i]->GetChannels();
    }
    // With n below 1 the loop never runs, so rate stays 0 and this one test covers both cases.
    if (n < 1 || rate == 0) {
        LSetFailedSink(out);
        return;
    }
    LMultiSoundSink* multi = new LMultiSoundSink(rate, channels, n);
    LSoundSinkPtr result(multi);
    for (int32_t i = 0; i < n; ++i) {
        LSoundSinkPtr adapted = sinks[i];
        AdaptSoundSink(rate, channels, adapted);
        multi->GetSinks()[i] = adapted;
    }
    // out is set only after every sink has been adapted.
    out = result;
}

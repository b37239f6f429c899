#include "audio/effects/LNormalize.h"

#include "audio/core/LSoundSamples.h"
#include "audio/core/LSoundSink.h"
#include "audio/effects/LGainEffect.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/effects/LSampleLevels.h"
#include "audio/effects/LSpooledSoundSource.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr int64_t kFullScale = 524272; // 0x7FFF0
constexpr int64_t kMaximumPercent = 1000;
constexpr int32_t kUnityGain = 16777216; // x1.0 in 8.24
} // namespace

int32_t LNormalizeGain(int64_t level, int32_t percent)
{
    // No measurable level, or no wanted level (a negative one would turn
    // the sound upside down): leave the sound as it is.
    if (level < 1 || percent <= 0)
        return kUnityGain;
    // The gain goes in whole percents, rounded down, so the result never
    // passes the wanted level. percent x full scale overflows 32 bits above
    // about 4096 %: it is worked out wide enough for any setting.
    const int64_t g = std::min<int64_t>(static_cast<int64_t>(percent) * kFullScale / level, kMaximumPercent);
    // Below one percent no whole-percent gain is left to give: the sound
    // keeps its level rather than being silenced.
    if (g == 0)
        return kUnityGain;
    return static_cast<int32_t>(std::trunc(static_cast<double>(g) / 100.0 * 16777216.0));
}

uint32_t LGainedPeak(int64_t peak, int32_t gain)
{
    // LSamplePeak gives INT32_MAX for INT32_MIN, whose magnitude is one more.
    const int64_t magnitude = peak >= INT32_MAX ? int64_t{1} << 31 : std::max<int64_t>(peak, 0);
    const int64_t step = std::max(gain >> 15, 0);
    // A negative sample's product rounds away from zero: the largest
    // magnitude is the product rounded up, within what saturation leaves.
    const int64_t largest = std::min<int64_t>((magnitude * step + 511) >> 9, int64_t{1} << 31);
    return static_cast<uint32_t>(largest);
}

int32_t NormalizeSound(LProcessContext* context, LNormalizeParams& params)
{
    LSoundSourcePtr source = params.source;
    if (source->GetStatus() != kSoundStatusOk)
        return 2;
    context->MessageLevel("Normalizing", 0);
    context->MessageLevel("Please Wait...", 1);

    const int32_t channels = source->GetChannels();
    const int64_t length = source->GetLength();
    const int64_t bound = std::max<int64_t>(length, 1);
    source->Seek(0);
    // No more than the source holds: a short one gets no buffer to clear for nothing.
    std::vector<int32_t> buffer(static_cast<size_t>(std::clamp<int64_t>(length, 0, kSoundBlockFrames)) *
                                channels);
    const double step = static_cast<double>(kSoundBlockFrames) / static_cast<double>(bound);
    double progress = 0.0, sum = 0.0;
    int64_t peak = 0, done = 0;
    std::unique_ptr<LSoundSpool> spool;
    if (params.spool) {
        spool = std::make_unique<LSoundSpool>(channels, params.spoolMemoryBytes);
        spool->Expect(std::max<int64_t>(length, 0) * channels,
                      (length + kSoundBlockFrames - 1) / kSoundBlockFrames);
    }
    for (;;) {
        if (context->IsStopRequested())
            return 1;
        const int64_t n = std::min(length - done, kSoundBlockFrames);
        if (n < 1)
            break;
        source->Read(buffer.data(), n);
        if (spool)
            spool->Append(buffer.data(), n * channels);
        if (params.mode == kNormalizeRms) {
            double meanSquare = static_cast<double>(LMeanSquare(buffer.data(), n, channels));
            if (n < kSoundBlockFrames)
                meanSquare *= static_cast<double>(n) / kSoundBlockFrames;
            sum += meanSquare;
        }
        // The spooled samples' peak also tells the largest they come back as.
        if (params.mode != kNormalizeRms || spool)
            peak = std::max<int64_t>(peak, LSamplePeak(buffer.data(), n, channels));
        progress += step;
        context->Progress(progress);
        done += n;
    }

    int64_t level = peak;
    int32_t percent = params.peakLevel;
    if (params.mode == kNormalizeRms) {
        level = done > 0 ? static_cast<int64_t>(std::floor(std::sqrt(sum / (done * 0x1p-13)) * 32 + 0.5)) : 0;
        percent = params.rmsLevel;
    }
    if (level >= 1 && spool && spool->IsOk() && spool->GetSamples() == done * channels) {
        // The chain is not read again: a seek would only set its filters
        // going over the start once more. The spool plays its samples back
        // with the gain, as a gain filter over it would, in one pass; and
        // since every sample is known, so is the largest the gain makes,
        // which it declares as its limit: where that is within 16 bits (a
        // peak normalized to full scale or less), nothing downstream sets a
        // leveller going over samples it would leave as they are.
        const int32_t gain = LNormalizeGain(level, percent);
        LSoundSourcePtr spooled(
            new LSpooledSoundSource(*spool, source->GetRate(), channels, LGainedPeak(peak, gain), gain));
        if (spooled->GetStatus() == kSoundStatusOk) {
            params.source = spooled;
            return 0;
        }
    }
    source->Seek(0);
    if (level < 1)
        return 0;
    LGainEffect(LNormalizeGain(level, percent)).CreateFilter(params.source, source);
    return 0;
}

bool NormalizeSoundWithSettings(LProcessContext* context, LSoundSourcePtr& source)
{
    // The restoration pages' Normalization box says whether; the level
    // they store beside it, how far. A level never stored must not level a
    // burn that the pages show unnormalized.
    if (!LReadRestorationFlags().normalize)
        return false;
    const int level = LSettingsGetNumber(kNormalizeLevelNumber);
    if (level == 0)
        return false;
    LNormalizeParams params;
    params.mode = kNormalizePeak;
    params.peakLevel = level;
    params.rmsLevel = 30;
    params.source = source;
    if (NormalizeSound(context, params) != 0)
        return false;
    source = params.source;
    return true;
}

// What keeps the restoration chain fast without changing its results: the
// unordered FFT the equalizer convolves with (and the error of that
// convolution against a plain one), the gate's band split without limiting
// where nothing can overflow, normalization that computes the chain once and
// plays it back from a spool; and the RIAA tool's level.

#include "audio/core/LSoundSamples.h"
#include "audio/effects/LBiquad.h"
#include "audio/effects/LFft.h"
#include "audio/effects/LGainEffect.h"
#include "audio/effects/LNoiseGate.h"
#include "audio/effects/LNormalize.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/effects/LRiaaEqualizer.h"
#include "audio/effects/LSpooledSoundSource.h"
#include "audio/restore/RestoreTestSignals.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>

using namespace quorin::test;

namespace {

int32_t BitReversed(int32_t i, int32_t n)
{
    int32_t r = 0;
    for (int32_t bit = 1; bit < n; bit <<= 1) {
        r <<= 1;
        if (i & bit)
            r |= 1;
    }
    return r;
}

TEST(Fft, UnorderedTransformsAreTheOrderedOnesWithoutTheReordering)
{
    for (int32_t n : {2, 4, 8, 16, 32, 64, 128, 1024, 2048, 4096}) {
        SCOPED_TRACE(n);
        LFft fft(n);
        std::mt19937 random(static_cast<uint32_t>(n) + 1);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        std::vector<double> re(n), im(n);
        for (int32_t i = 0; i < n; ++i) {
            re[i] = value(random);
            im[i] = value(random);
        }
        std::vector<double> orderedRe = re, orderedIm = im, re2 = re, im2 = im;
        fft.Forward(orderedRe.data(), orderedIm.data());
        fft.ForwardUnordered(re2.data(), im2.data());
        for (int32_t k = 0; k < n; ++k) {
            ASSERT_NEAR(re2[BitReversed(k, n)], orderedRe[k], 1e-12 * n) << k;
            ASSERT_NEAR(im2[BitReversed(k, n)], orderedIm[k], 1e-12 * n) << k;
        }
        // Back to the start, scaled by n.
        fft.InverseUnordered(re2.data(), im2.data());
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(re2[i] / n, re[i], 1e-13 * n) << i;
            ASSERT_NEAR(im2[i] / n, im[i], 1e-13 * n) << i;
        }
        // The ordered inverse of an ordered spectrum agrees with it.
        fft.Inverse(orderedRe.data(), orderedIm.data());
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(orderedRe[i] / n, re[i], 1e-13 * n) << i;
    }
}

TEST(Fft, ConvolutionErrorStaysFarBelowOneSample)
{
    // One block of the equalizer's convolution, done the way the filter
    // does it (overlap-save over 16384 points, two channels as one complex
    // signal, unordered spectra, taps scaled by the transform size), against
    // the plain sum of products in long double, for every 13th output of
    // the block. The error must stay so far below a sample at the internal
    // scale that the truncation to whole samples sees the exact sum; single
    // precision would be off by tenths of a sample.
    constexpr int32_t kSize = 16384;
    constexpr int32_t kTaps = LFirEqualizerFilter::kTaps;
    std::vector<double> grid;
    LBuildRiaaGrid(grid, 44100);
    std::vector<double> taps;
    LDesignEqualizerTaps(grid, taps);
    const std::vector<int32_t> in = MusicLike(44100, 2, kSize, 0);
    const LFft fft(kSize);
    std::vector<double> hr(kSize, 0.0), hi(kSize, 0.0), xr(kSize, 0.0), xi(kSize, 0.0);
    for (int32_t t = 0; t < kTaps; ++t)
        hr[t] = taps[t] / kSize;
    for (int32_t f = 0; f < kSize; ++f) {
        xr[f] = in[f * 2];
        xi[f] = in[f * 2 + 1];
    }
    fft.ForwardUnordered(hr.data(), hi.data());
    fft.ForwardUnordered(xr.data(), xi.data());
    for (int32_t k = 0; k < kSize; ++k) {
        const std::complex<double> y =
            std::complex<double>(xr[k], xi[k]) * std::complex<double>(hr[k], hi[k]);
        xr[k] = y.real();
        xi[k] = y.imag();
    }
    fft.InverseUnordered(xr.data(), xi.data());
    double worst = 0.0;
    // The first kTaps - 1 results wrap around the transform; the rest are whole.
    for (int32_t n = kTaps - 1; n < kSize; n += 13) {
        long double left = 0, right = 0;
        for (int32_t t = 0; t < kTaps; ++t) {
            left += static_cast<long double>(taps[t]) * in[(n - t) * 2];
            right += static_cast<long double>(taps[t]) * in[(n - t) * 2 + 1];
        }
        worst = std::max({worst, std::fabs(xr[n] - static_cast<double>(left)),
                          std::fabs(xi[n] - static_cast<double>(right))});
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    RecordProperty("worst_error", text);
    EXPECT_LT(worst, 1e-6);
}

// The gate's band split done the plain way: every band limited to 32 bits.
std::vector<int32_t> OpenGateReference(const std::vector<int32_t>& in, int32_t channels, int32_t rate)
{
    int64_t c[4];
    const double splits[4] = {50.0, 400.0, 1100.0, 2600.0};
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<int64_t>(std::trunc((1.0 - std::exp(-2.0 * M_PI * splits[i] / rate)) * 256.0));
    auto limit = [](int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
    std::vector<int32_t> out(in.size());
    for (int32_t ch = 0; ch < channels; ++ch) {
        int64_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        for (size_t i = ch; i < in.size(); i += channels) {
            const int64_t x0 = in[i] - s1 / 256;
            s2 += (x0 - s2 / 256) * c[1];
            const int64_t band1 = s2 / 256;
            int64_t r = x0 - band1;
            s3 += (r - s3 / 256) * c[2];
            const int64_t band2 = s3 / 256;
            r -= band2;
            s4 += (r - s4 / 256) * c[3];
            const int64_t band3 = s4 / 256;
            const int64_t band4 = r - band3;
            s1 += c[0] * x0;
            // Open bands have the gain 1.0: the sum of the limited bands, limited.
            out[i] = static_cast<int32_t>(limit(limit(band1) + limit(band2) + limit(band3) + limit(band4)));
        }
    }
    return out;
}

TEST(NoiseGate, BandsAreLimitedExactlyWhereTheyCanLeave32Bits)
{
    // Ordinary sound takes the split without limiting; sound near the
    // 32-bit limits, and the quiet sound after it while the accumulators
    // still hold it, take the limiting one. Both agree with the plain split,
    // also for the loudest sound that takes the split without limiting
    // (within 2^27), whose products are formed the short way.
    for (int32_t channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        const int32_t rate = 44100;
        const int64_t frames = 2 * rate;
        std::vector<int32_t> in = MusicLike(rate, channels, frames, -6);
        std::mt19937 random(static_cast<uint32_t>(channels));
        std::uniform_int_distribution<int32_t> extreme(INT32_MIN, INT32_MAX);
        for (int64_t f = rate / 2; f < rate / 2 + 3000; ++f)
            for (int32_t c = 0; c < channels; ++c)
                in[f * channels + c] = (f / 200) % 2 ? extreme(random) : (c % 2 ? INT32_MIN : INT32_MAX);
        constexpr int32_t kLoudest = (1 << 27) - 1;
        std::uniform_int_distribution<int32_t> loud(-kLoudest, kLoudest);
        for (int64_t f = 3 * rate / 2; f < 3 * rate / 2 + 3000; ++f)
            for (int32_t c = 0; c < channels; ++c)
                in[f * channels + c] =
                    (f / 200) % 2 ? loud(random) : ((f + c) / 3 % 2 ? kLoudest : -kLoudest);
        LSoundSourcePtr gate;
        LNoiseReductionEffect({-127, -127, -127, -127}).CreateFilter(gate, MakeSource(rate, channels, in));
        const std::vector<int32_t> out = ReadAll(gate, frames, 999);
        const std::vector<int32_t> expected = OpenGateReference(in, channels, rate);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << "sample " << i;
    }
}

TEST(NoiseGate, StereoOfOneSoundInBothChannelsIsTheMonoGateTwice)
{
    // With the same sound in both channels, a stereo gate sees the peaks a
    // mono gate sees, so it opens, closes and ramps its bands the same way:
    // each channel comes out as the mono gate's output. Stereo takes the
    // vector split and mix, mono the plain ones. Quiet stretches, and read
    // pieces of every size, set the gains ramping anywhere in a piece.
    const int32_t rate = 44100;
    const int64_t frames = 3 * rate;
    std::vector<int32_t> mono = MusicLike(rate, 1, frames, -12);
    for (int64_t f = 0; f < frames; ++f)
        if ((f / 7000) % 3 == 1)
            mono[f] /= 300 + (f / 7000) % 5 * 20;
    std::vector<int32_t> stereo(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    const std::array<int8_t, kNoiseGateBands> levels = {-47, -50, -53, -50};
    LSoundSourcePtr one, two;
    LNoiseReductionEffect(levels).CreateFilter(one, MakeSource(rate, 1, mono));
    LNoiseReductionEffect(levels).CreateFilter(two, MakeSource(rate, 2, stereo));
    const std::vector<int32_t> expected = ReadAll(one, frames, 1001);
    const std::vector<int32_t> out = ReadAll(two, frames, 13);
    int64_t quietened = 0;
    for (int64_t f = 0; f < frames; ++f) {
        ASSERT_EQ(out[2 * f], expected[f]) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], expected[f]) << "frame " << f;
        quietened += expected[f] != mono[f] ? 1 : 0;
    }
    // The gate did close and open.
    EXPECT_GT(quietened, frames / 10);
}

TEST(Biquad, StereoPiecesAgreeWithTheLimitedRecursionEvenNearTheLimits)
{
    // Stereo blocks are filtered without the limit on the fed-back outputs
    // unless a piece would reach it; one channel at a time always limits.
    // Both must give the same samples, around damaged loud stretches too.
    const int32_t rate = 44100;
    const int64_t frames = 3 * rate;
    std::vector<int32_t> in = MusicLike(rate, 2, frames, -6);
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> extreme(INT32_MIN, INT32_MAX);
    for (int64_t f = rate; f < rate + 5000; ++f)
        for (int32_t c = 0; c < 2; ++c)
            in[f * 2 + c] = (f / 300) % 2 ? extreme(random) : (c ? INT32_MIN : INT32_MAX);
    // Loud enough for the outputs to pass the limit while the inputs'
    // parts stay within the reach of the fast recursion (below 2^27), and
    // about as loud: edges and noise either side of 2^26.
    std::uniform_int_distribution<int32_t> near((-1 << 27) + 1, (1 << 27) - 1);
    for (int64_t f = 2 * rate; f < 2 * rate + 8000; ++f)
        for (int32_t c = 0; c < 2; ++c)
            in[f * 2 + c] =
                (f / 250) % 3 == 0 ? near(random) : ((f / 97 + c) % 2 ? (1 << 27) - 1 : -(1 << 27));
    for (int32_t cutoff : {20, 150, 1500}) {
        SCOPED_TRACE(cutoff);
        LBiquad stereo(cutoff, rate, 2);
        LBiquad single(cutoff, rate, 2);
        std::vector<int32_t> fast = in, plain = in;
        // Uneven block sizes, so that pieces start anywhere.
        for (int64_t at = 0, n = 1; at < frames; at += n, n = n * 7 % 5003 + 1) {
            n = std::min(n, frames - at);
            stereo.Process(fast.data() + at * 2, n);
            for (int32_t c = 0; c < 2; ++c)
                single.ProcessChannel(c, plain.data() + at * 2 + c, n, 2);
        }
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i], plain[i]) << "sample " << i;
    }
}

// Counts every frame its readers take.
class CountingSource : public VectorSource
{
public:
    using VectorSource::VectorSource;
    int64_t Frames() const
    {
        int64_t total = 0;
        for (int64_t r : reads_)
            total += r;
        return total;
    }
};

std::vector<std::string> CacheEntries(const TempHome& home)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(home.Path(".cache/Quorin").c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

TEST(SpooledNormalize, SameResultFromOnePassOverTheSource)
{
    TempHome home;
    const int64_t frames = 50000;
    const std::vector<int32_t> music = MusicLike(44100, 2, frames, -12);
    // Read twice; spooled in memory; in the file alone; and going on in the
    // file once a little memory is full.
    struct Way
    {
        bool spool;
        int64_t memoryBytes;
    };
    const Way ways[] = {{false, 0}, {true, int64_t{64} << 20}, {true, 0}, {true, 64 * 1024}};
    for (int32_t mode : {kNormalizePeak, kNormalizeRms}) {
        SCOPED_TRACE(mode);
        std::vector<int32_t> results[std::size(ways)];
        for (size_t way = 0; way < std::size(ways); ++way) {
            SCOPED_TRACE(way);
            auto* counting = new CountingSource(44100, 2, music);
            const LSoundSourcePtr keep(counting); // a spooled result lets go of it
            LNormalizeParams params;
            params.mode = mode;
            params.peakLevel = 90;
            params.source = LSoundSourcePtr(counting);
            params.spool = ways[way].spool;
            params.spoolMemoryBytes = ways[way].memoryBytes;
            LLocalProcessContext context;
            ASSERT_EQ(NormalizeSound(&context, params), 0);
            if (ways[way].spool)
                ASSERT_NE(dynamic_cast<LSpooledSoundSource*>(params.source.Get()), nullptr);
            else
                ASSERT_NE(dynamic_cast<LGainFilter*>(params.source.Get()), nullptr);
            EXPECT_EQ(params.source->GetLength(), frames);
            EXPECT_EQ(params.source->GetPosition(), 0);
            results[way] = ReadAll(params.source, frames, 3000);
            // A seek into the middle plays the same frames again.
            params.source->Seek(12345);
            EXPECT_EQ(params.source->GetPosition(), 12345);
            const std::vector<int32_t> part = ReadAll(params.source, 1000);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), results[way].begin() + 12345 * 2));
            EXPECT_EQ(counting->Frames(), ways[way].spool ? frames : 2 * frames + 1000);
            EXPECT_EQ(results[way], results[0]);
        }
    }
    // The spool file never shows in the caches folder.
    EXPECT_TRUE(CacheEntries(home).empty());
}

TEST(SpooledNormalize, DeclaresTheLargestSampleItGivesSoNoLevellerFollowsAFullScalePeak)
{
    // Spooled, every sample is known: the limit declared is the largest
    // the gain makes of them, which a peak normalized to full scale or
    // less keeps within 16 bits, so the pump puts no leveller behind it;
    // louder, the leveller still comes.
    TempHome home;
    const int64_t frames = 30000;
    for (int32_t percent : {50, 100, 150}) {
        for (double db : {-30.0, -12.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << percent << "% " << db << " dB");
            std::vector<int32_t> music = MusicLike(44100, 2, frames, db);
            music[777] = -LSamplePeak(music.data(), frames, 2); // the peak on a negative sample
            LNormalizeParams params;
            params.peakLevel = percent;
            params.source = LSoundSourcePtr(new VectorSource(44100, 2, music));
            params.spool = true;
            LLocalProcessContext context;
            ASSERT_EQ(NormalizeSound(&context, params), 0);
            const std::vector<int32_t> out = ReadAll(params.source, frames);
            const int64_t peak = LSamplePeak(out.data(), frames, 2);
            EXPECT_GE(params.source->GetPeakLimit(), static_cast<uint32_t>(peak));
            EXPECT_LE(params.source->GetPeakLimit(), static_cast<uint32_t>(peak) + 1);
            // At -30 dB the gain stops at ten times, short of full scale.
            EXPECT_EQ(params.source->GetPeakLimit() > kPcm16PeakLimit, percent > 100 && db > -20);
        }
    }
    EXPECT_EQ(LGainedPeak(1000, 2 * kUnityGain824), 2000u);
    EXPECT_EQ(LGainedPeak(INT32_MAX, kUnityGain824), uint32_t{1} << 31);
    EXPECT_EQ(LGainedPeak(INT32_MAX, 4 * kUnityGain824), uint32_t{1} << 31);
    EXPECT_EQ(LGainedPeak(3, kUnityGain824 / 2), 2u); // -3 halves to -2
}

TEST(SpooledNormalize, WithoutACachesFolderTheSourceIsReadTwiceUnlessItFitsInMemory)
{
    TempHome home;
    // A file where the caches folder should be: no spool can be made.
    std::ofstream(home.Path("blocked")) << "x";
    setenv("XDG_CACHE_HOME", home.Path("blocked").c_str(), 1);
    const std::vector<int32_t> music = MusicLike(44100, 1, 20000, -12);
    for (int64_t memoryBytes : {int64_t{0}, int64_t{64} << 20}) {
        SCOPED_TRACE(memoryBytes);
        auto* counting = new CountingSource(44100, 1, music);
        const LSoundSourcePtr keep(counting);
        LNormalizeParams params;
        params.peakLevel = 100;
        params.source = keep;
        params.spool = true;
        params.spoolMemoryBytes = memoryBytes;
        LLocalProcessContext context;
        ASSERT_EQ(NormalizeSound(&context, params), 0);
        const std::vector<int32_t> out = ReadAll(params.source, 20000);
        // Where all of it fits in memory, no file is needed.
        EXPECT_EQ(counting->Frames(), memoryBytes == 0 ? 40000 : 20000);
        EXPECT_NEAR(LSamplePeak(out.data(), 20000, 1), 524272, 524272 / 500);
    }
}

TEST(SpooledNormalize, AFullDiskMidwayFallsBackToReadingTwice)
{
    TempHome home;
    // Files of this process may not grow past 64 KB: the spool fails after
    // its first blocks, as on a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int64_t frames = 40000;
    const std::vector<int32_t> music = MusicLike(44100, 2, frames, -12);
    auto* counting = new CountingSource(44100, 2, music);
    const LSoundSourcePtr keep(counting);
    LNormalizeParams params;
    params.peakLevel = 100;
    params.source = keep;
    params.spool = true;
    params.spoolMemoryBytes = 16 * 1024; // the rest goes to the file
    LLocalProcessContext context;
    const int32_t result = NormalizeSound(&context, params);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(params.source->GetLength(), frames);
    const std::vector<int32_t> out = ReadAll(params.source, frames);
    EXPECT_EQ(counting->Frames(), 2 * frames);
    EXPECT_NEAR(LSamplePeak(out.data(), frames, 2), 524272, 524272 / 500);
    EXPECT_TRUE(CacheEntries(home).empty());
}

TEST(SpooledSource, PlaysBackWhatWasAppendedAndSilenceBeyond)
{
    // Kept in memory, in the file, and in memory until a little of it is
    // full and then in the file.
    TempHome home;
    std::vector<int32_t> samples(3 * 100001);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(i * 2654435761u);
    constexpr int64_t kAll = int64_t{8} << 20;
    for (int64_t memoryBytes : {kAll, int64_t{0}, int64_t{700000}}) {
        SCOPED_TRACE(memoryBytes);
        LSoundSpool spool(1, memoryBytes);
        ASSERT_TRUE(spool.IsOk());
        // In uneven pieces.
        for (size_t at = 0; at < samples.size();) {
            const size_t n = std::min<size_t>(samples.size() - at, 77777);
            spool.Append(samples.data() + at, static_cast<int64_t>(n));
            at += n;
        }
        EXPECT_EQ(spool.UsesFile(), memoryBytes < kAll);
        LSoundSourcePtr source(new LSpooledSoundSource(spool, 48000, 3, 0x3FFFFF));
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(source->GetRate(), 48000);
        EXPECT_EQ(source->GetPeakLimit(), 0x3FFFFFu);
        EXPECT_EQ(source->GetLength(), 100001);
        EXPECT_EQ(ReadAll(source, 100001, 4096), samples);
        source->Seek(99999);
        std::vector<int32_t> tail(3 * 5, -1);
        EXPECT_EQ(source->Read(tail.data(), 5), 2);
        EXPECT_EQ(std::vector<int32_t>(tail.begin(), tail.begin() + 6),
                  std::vector<int32_t>(samples.end() - 6, samples.end()));
        EXPECT_EQ(std::vector<int32_t>(tail.begin() + 6, tail.end()), std::vector<int32_t>(9, 0));
        EXPECT_EQ(source->GetPosition(), 100004);
        EXPECT_TRUE(CacheEntries(home).empty());
    }
}

// Told what is coming, a spool with a memory budget takes memory for that,
// not a slab for minutes of sound; whatever comes beyond it still goes in,
// in another slab, and comes back out.
TEST(SpooledSource, TakesTheMemoryForWhatItIsToldIsComing)
{
    TempHome home;
    const std::vector<int32_t> samples = MusicLike(44100, 2, 3000, -3);
    struct Case
    {
        int64_t expected;  // samples it is told of (0: told nothing)
        int64_t appended;  // samples appended, in pieces of 1000 frames
        int64_t mostTaken; // memory it may take
    };
    for (const Case& c :
         {Case{6000, 6000, 6000 * 4 + 3 * 8 + 4095}, Case{2000, 6000, 16 << 20}, Case{0, 6000, 8 << 20}}) {
        SCOPED_TRACE(testing::Message() << c.expected << " told, " << c.appended << " appended");
        LSoundSpool spool(2, int64_t{64} << 20);
        if (c.expected > 0)
            spool.Expect(c.expected, c.expected / 2000);
        for (int64_t at = 0; at < c.appended; at += 2000)
            spool.Append(samples.data() + at, std::min<int64_t>(2000, c.appended - at));
        EXPECT_LE(spool.GetMemoryTaken(), c.mostTaken);
        EXPECT_GE(spool.GetMemoryTaken(), c.expected * 2);
        EXPECT_FALSE(spool.UsesFile());
        LSoundSourcePtr source(new LSpooledSoundSource(spool, 44100, 2, 0x3FFFFF));
        EXPECT_EQ(ReadAll(source, c.appended / 2, 700),
                  std::vector<int32_t>(samples.begin(), samples.begin() + c.appended));
    }
}

TEST(SpooledSource, PlaysBackWithAGainAsAGainFilterWould)
{
    TempHome home;
    std::vector<int32_t> samples = MusicLike(44100, 2, 20000, -3);
    samples[10] = INT32_MAX; // saturates rather than wraps
    samples[11] = INT32_MIN;
    for (int32_t gain : {kUnityGain824 / 3, 3 * kUnityGain824}) {
        LSoundSpool spool(2);
        spool.Append(samples.data(), static_cast<int64_t>(samples.size()));
        LSoundSourcePtr spooled(new LSpooledSoundSource(spool, 44100, 2, 0x3FFFFF, gain));
        LSoundSourcePtr filtered;
        LGainEffect(gain).CreateFilter(filtered, LSoundSourcePtr(new VectorSource(44100, 2, samples)));
        EXPECT_EQ(ReadAll(spooled, 20000, 999), ReadAll(filtered, 20000, 999)) << gain;
    }
}

TEST(SpooledSource, KeepsFilteredSoundInHalfTheRoomAndAnySampleWhole)
{
    // Sound as a filter leaves it takes 16 bits a sample; jumps of any size
    // (to the ends of the 32-bit range too), in any channel and at the
    // start of an append, come back whole, read in any pieces from anywhere.
    TempHome home;
    constexpr int32_t kChannels = 2;
    const int64_t frames = 3 * 44100;
    std::vector<int32_t> samples = MusicLike(44100, kChannels, frames, -6);
    LSoundSpool smooth(kChannels);
    ASSERT_TRUE(smooth.IsOk());
    smooth.Append(samples.data(), static_cast<int64_t>(samples.size()));
    EXPECT_LE(smooth.GetBytes(), static_cast<int64_t>(samples.size()) * 2 + 64);

    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (size_t i = 5000; i < samples.size(); i += 997)
        samples[i] = any(random);
    samples[7001] = INT32_MIN;
    samples[7003] = INT32_MAX;
    samples[7005] = INT32_MIN;
    LSoundSpool spool(kChannels);
    ASSERT_TRUE(spool.IsOk());
    for (size_t at = 0, n = 1; at < samples.size(); at += n, n = n * 5 % 20011 + 1) {
        n = std::min(n, samples.size() - at);
        spool.Append(samples.data() + at, static_cast<int64_t>(n));
    }
    LSoundSourcePtr source(new LSpooledSoundSource(spool, 44100, kChannels, 0x3FFFFF));
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    ASSERT_EQ(source->GetLength(), frames);
    EXPECT_EQ(ReadAll(source, frames, 1237), samples);
    // Noise with no likeness from frame to frame, whole: no more room
    // than the samples themselves.
    LSoundSpool noise(kChannels);
    ASSERT_TRUE(noise.IsOk());
    std::vector<int32_t> hiss(20000);
    for (int32_t& v : hiss)
        v = any(random);
    noise.Append(hiss.data(), static_cast<int64_t>(hiss.size()));
    EXPECT_LE(noise.GetBytes(), static_cast<int64_t>(hiss.size()) * 4);
    LSoundSourcePtr noisy(new LSpooledSoundSource(noise, 44100, kChannels, 0x3FFFFF));
    EXPECT_EQ(ReadAll(noisy, 10000, 999), hiss);
    for (int64_t from : {int64_t{0}, int64_t{3500}, frames / 2 + 1, frames - 3}) {
        source->Seek(from);
        std::vector<int32_t> part(static_cast<size_t>(3 * kChannels), -1);
        const int64_t got = source->Read(part.data(), 3);
        ASSERT_EQ(got, std::min<int64_t>(3, frames - from)) << from;
        for (int64_t i = 0; i < got * kChannels; ++i)
            EXPECT_EQ(part[static_cast<size_t>(i)], samples[static_cast<size_t>(from * kChannels + i)])
                << from;
    }
}

TEST(RestorationChain, NormalizeComputesTheChainOnce)
{
    TempHome home;
    const int64_t frames = 3 * 44100;
    const std::vector<int32_t> music = MusicLike(44100, 2, frames, -6);
    LRestorationTools tools;
    tools.dcOffset = tools.highPass = tools.clickPop = tools.noiseReduction = tools.riaa = tools.normalize =
        true;
    auto* counting = new CountingSource(44100, 2, music);
    const LSoundSourcePtr keep(counting); // the spooled chain lets go of it
    LSoundSourcePtr source(counting);
    LLocalProcessContext context;
    ASSERT_EQ(ApplyRestorationTools(&context, source, tools), 0);
    const std::vector<int32_t> out = ReadAll(source, frames, 8192);
    // The DC offset pass, then one run of the chain (with the look-ahead
    // of its filters, under a second), and nothing while the result is
    // read: a second run of the chain would make it three times the length.
    EXPECT_LT(counting->Frames(), 2 * frames + 44100 * 3 / 2);
    EXPECT_NEAR(LSamplePeak(out.data(), frames, 2), 524272 * 80 / 100, 524272 / 200);
    EXPECT_TRUE(CacheEntries(home).empty());
}

TEST(FirEqualizer, AnOutputGainGivesWhatAGainFilterBehindItGives)
{
    // The samples and the limit declared, for gains below and above unity.
    std::vector<double> grid;
    LBuildRiaaGrid(grid, 44100);
    for (int32_t channels : {1, 2, 3}) {
        const std::vector<int32_t> in = MusicLike(44100, channels, 30000, -1);
        for (int32_t gain : {kUnityGain824 / 3, 3 * kUnityGain824 + 12345, 50 * kUnityGain824}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, gain " << gain);
            LSoundSourcePtr fused, apart;
            LRiaaEqualizerEffect(grid, gain).CreateFilter(fused, MakeSource(44100, channels, in));
            LRiaaEqualizerEffect(grid).CreateFilter(apart, MakeSource(44100, channels, in));
            LGainEffect(gain).CreateFilter(apart, apart);
            EXPECT_EQ(fused->GetPeakLimit(), apart->GetPeakLimit());
            EXPECT_EQ(ReadAll(fused, 30000, 4000), ReadAll(apart, 30000, 4000));
        }
    }
}

TEST(RiaaTool, OneKilohertzPassesAtItsOwnLevel)
{
    // The playback curve is 0 dB at 1 kHz (the formula's -13.9 dB plus the
    // tool's +14 dB); every other tone follows the curve from there, within
    // the 1 dB steps of the levels.
    for (int32_t rate : {44100, 48000}) {
        for (double frequency : {20.0, 100.0, 500.0, 1000.0, 2000.0, 10000.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz rate, " << frequency << " Hz tone");
            const double amplitude = 0.02 * 524288;
            LSoundSourcePtr source = MakeSource(rate, 1, Sine(frequency, rate, 1, rate, amplitude));
            LLocalProcessContext context;
            ASSERT_EQ(RunRiaaTool(&context, source), 0);
            const std::vector<int32_t> out = ReadAll(source, rate);
            const double measured =
                Db(ToneAmplitude(out, 1, 0, frequency, rate, 4096, rate - 4096) / amplitude);
            const double expected = LRiaaCurveDb(static_cast<int32_t>(frequency)) + 14.0;
            EXPECT_NEAR(measured, expected, 1.0);
            if (frequency == 1000.0) {
                EXPECT_NEAR(measured, 0.0, 0.5);
            }
        }
    }
}

} // namespace

#include "audio/effects/LNoiseGate.h"

#include "audio/core/LHotLoop.h"
#include "audio/effects/LDbGain.h"
#include "audio/effects/LFixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void LNoiseReductionEffect::CreateFilter(LSoundSourcePtr& out, const LSoundSourcePtr& source)
{
    if (source->GetStatus() != kSoundStatusOk) {
        out = source;
        return;
    }
    out = new LNoiseGateFilter(source, levels_);
}

LNoiseGateFilter::LNoiseGateFilter(const LSoundSourcePtr& upstream,
                                   const std::array<int8_t, kNoiseGateBands>& levels)
    : LSoundFilter(upstream)
{
    for (int32_t b = 0; b < kNoiseGateBands; ++b) {
        const int32_t gain = LDbToGain(levels[b]);
        if (gain == 0) {
            // A level of silence: every sound is above it, so the band never closes.
            alwaysOpen_[b] = true;
            thresholds_[b] = 0;
            continue;
        }
        const double t = std::trunc(8589934592.0 / (gain * 0x1p-24 * 131072.0));
        thresholds_[b] = t >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(t);
    }
    static constexpr double kSplits[kNoiseGateBands] = {50.0, 400.0, 1100.0, 2600.0};
    for (int32_t i = 0; i < kNoiseGateBands; ++i)
        coefficients_[i] =
            static_cast<int32_t>(std::trunc((1.0 - std::exp(-2.0 * M_PI * kSplits[i] / rate_)) * 256.0));
    block_ = rate_ < 600 ? 20 : std::min<int32_t>(rate_ / 30, 8192);
    splitters_.assign(static_cast<size_t>(kNoiseGateBands) * channels_, 0);
    for (int32_t b = 0; b < kNoiseGateBands; ++b) {
        current_[b].assign(static_cast<size_t>(block_) * channels_, 0);
        next_[b].assign(static_cast<size_t>(block_) * channels_, 0);
    }
    scratch_.assign(static_cast<size_t>(block_) * channels_, 0);
    // A failed upstream is not read ahead.
    started_ = status_ != kSoundStatusOk;
}

LNoiseGateFilter::~LNoiseGateFilter() = default;

namespace {

// One channel's band splitter over a block. Each accumulator's quotient
// s / 256 (rounded towards zero) is used twice, once as the band and once
// in the next sample's update, so it is kept instead of being divided again.
struct Split
{
    int64_t c50, c400, c1100, c2600;

    struct State
    {
        int64_t s1, s2, s3, s4; // the accumulators
        int64_t q1, q2, q3, q4; // and their quotients by 256

        explicit State(const int64_t* s)
            : s1(s[0]), s2(s[1]), s3(s[2]), s4(s[3]), q1(s1 / 256), q2(s2 / 256), q3(s3 / 256), q4(s4 / 256)
        {
        }
        void Save(int64_t* s) const
        {
            s[0] = s1;
            s[1] = s2;
            s[2] = s3;
            s[3] = s4;
        }
    };

    inline void operator()(int64_t x, State& st, int64_t* band) const
    {
        const int64_t x0 = x - st.q1;
        st.s2 += (x0 - st.q2) * c400;
        st.q2 = st.s2 / 256;
        int64_t r = x0 - st.q2;
        st.s3 += (r - st.q3) * c1100;
        st.q3 = st.s3 / 256;
        r -= st.q3;
        st.s4 += (r - st.q4) * c2600;
        st.q4 = st.s4 / 256;
        band[0] = st.q2;
        band[1] = st.q3;
        band[2] = st.q4;
        band[3] = r - st.q4;
        st.s1 += c50 * x0;
        st.q1 = st.s1 / 256;
    }
};

// The largest magnitude of a band buffer (INT32_MAX for INT32_MIN), as
// LSamplePeak gives it, in a loop the compiler can vectorize.
L_HOT_LOOP int32_t BandPeak(const int32_t* __restrict samples, int64_t count)
{
    int32_t high = 0, low = 0;
    for (int64_t i = 0; i < count; ++i) {
        high = std::max(high, samples[i]);
        low = std::min(low, samples[i]);
    }
    const int32_t negLow = low == INT32_MIN ? INT32_MAX : -low;
    return std::max(high, negLow);
}

template <bool Saturate> __attribute__((always_inline)) inline int32_t ToSample(int64_t v)
{
    return Saturate ? LSaturateToInt32(v) : static_cast<int32_t>(v);
}

template <bool Saturate>
__attribute__((always_inline)) inline void
SplitLoop(const Split& split, const int32_t* __restrict in, int64_t frames, int32_t ch, int64_t* state,
          int32_t* __restrict b0, int32_t* __restrict b1, int32_t* __restrict b2, int32_t* __restrict b3)
{
    int64_t band[2][kNoiseGateBands];
    if (ch == 2) {
        // The two channels' recursions run side by side, so neither waits on its own last step.
        Split::State l(state), r(state + 4);
        for (int64_t f = 0; f < frames; ++f) {
            const size_t at = static_cast<size_t>(f * 2);
            split(in[at], l, band[0]);
            split(in[at + 1], r, band[1]);
            for (int32_t c = 0; c < 2; ++c) {
                b0[at + c] = ToSample<Saturate>(band[c][0]);
                b1[at + c] = ToSample<Saturate>(band[c][1]);
                b2[at + c] = ToSample<Saturate>(band[c][2]);
                b3[at + c] = ToSample<Saturate>(band[c][3]);
            }
        }
        l.Save(state);
        r.Save(state + 4);
        return;
    }
    for (int32_t c = 0; c < ch; ++c) {
        Split::State st(state + 4 * c);
        for (int64_t f = 0; f < frames; ++f) {
            const size_t at = static_cast<size_t>(f * ch + c);
            split(in[at], st, band[0]);
            b0[at] = ToSample<Saturate>(band[0][0]);
            b1[at] = ToSample<Saturate>(band[0][1]);
            b2[at] = ToSample<Saturate>(band[0][2]);
            b3[at] = ToSample<Saturate>(band[0][3]);
        }
        st.Save(state + 4 * c);
    }
}

// Whether a block can leave a band beyond 32 bits. With every input sample
// and the first accumulator's quotient within B, that quotient stays within
// B (each step mixes the two with weights that sum to 256, plus less than
// 256), x0 within 2B, and down the cascade band 1 within 2B, band 2 within
// 4B, band 3 within 8B and band 4 within 16B, given that each later
// quotient starts within its own bound. Below 2^27 nothing needs limiting.
bool MaySaturate(const int32_t* in, int64_t frames, int32_t ch, const int64_t* state)
{
    int64_t bound = BandPeak(in, frames * ch);
    for (int32_t c = 0; c < ch; ++c) {
        const int64_t* s = state + 4 * c;
        bound = std::max<int64_t>({bound, std::llabs(s[0] / 256), (std::llabs(s[1] / 256) + 1) / 2,
                                   (std::llabs(s[2] / 256) + 3) / 4, (std::llabs(s[3] / 256) + 7) / 8});
    }
    return bound >= (int64_t{1} << 27);
}

// The splitter's recursions cannot be vectorized, but they gain from the
// wider scheduling of the hot-loop build all the same; and ordinary sound
// needs no limiting of the bands, which saves a quarter of the work.
L_HOT_LOOP void SplitChannels(const Split& split, const int32_t* __restrict in, int64_t frames, int32_t ch,
                              int64_t* state, int32_t* __restrict b0, int32_t* __restrict b1,
                              int32_t* __restrict b2, int32_t* __restrict b3)
{
    if (MaySaturate(in, frames, ch, state))
        SplitLoop<true>(split, in, frames, ch, state, b0, b1, b2, b3);
    else
        SplitLoop<false>(split, in, frames, ch, state, b0, b1, b2, b3);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define L_WIDE_SPLIT 1

typedef int64_t Lanes64 __attribute__((vector_size(64)));
typedef uint64_t ULanes64 __attribute__((vector_size(64)));

// s / 256 rounded towards zero in every lane, as the integer division does it.
__attribute__((target("arch=x86-64-v4"), always_inline)) inline __m512i Quotients(__m512i s)
{
    const Lanes64 v = (Lanes64)s;
    return (__m512i)((v + (Lanes64)((ULanes64)(v >> 63) >> 56)) >> 8);
}

// The signed products of the low 32 bits of each lane (the intrinsic with
// every lane taken, whose unused operand GCC would warn about).
__attribute__((target("arch=x86-64-v4"), always_inline)) inline __m512i TimesLow32(__m512i a, __m512i b)
{
    return _mm512_maskz_mul_epi32(0xFF, a, b);
}

// A stereo block without limiting, the four accumulators of both channels
// in the eight lanes of one vector register: the same operations in the
// same order as Split, so the same bands, for a fraction of the
// instructions.
//
// Within a frame each stage of the cascade waits on the one before it, so
// the stages run skewed in time: at step t the first stage takes frame t,
// the second frame t - 1, the third t - 3 and the fourth t - 5. Each then
// needs from the stage before it only what that stage gave two steps
// earlier, and what every lane waits on from one step to the next is its
// own accumulator's quotient: one product, a difference and the division.
// The lanes hold, in pairs of left and right, the second stage, the first,
// the third and the fourth. The first and last steps of a block, where
// some stages have no frame, leave those stages as they are.
//
// Every product is of a coefficient (below 256) and a value within 32
// bits: where MaySaturate lets a block through, the samples and q1 are
// within B, x0 and q2 within 2B, r and q3 within 4B, then r and q4 within
// 8B, and 8B stays below 2^31. So each is formed exactly by the signed
// 32 x 32 -> 64-bit product, a third of the time of the full 64-bit one.
// Each (a - q) c is formed as a c - q c, the same number, so that only the
// product of the quotient lies on its lane's recursion.
constexpr int64_t kSkew[4] = {1, 0, 3, 5}; // the frame each pair of lanes is behind

// The state of SplitStereoWide between its steps. Its functions carry the
// vector target themselves, as a lambda would not (GCC builds those for the
// plain target, and at -O3 cannot inline the intrinsics into them).
struct SkewedSplit
{
    __m512i s, c;
    // The quotients after the last step and the one before, and the
    // stages' inputs at those steps.
    __m512i q1, q2, u1, u2;
    __m512i highest, lowest;
    // For each stage, the lanes of the stage before it: the second stage
    // takes the first's quotient from the sample, the third and fourth
    // take the stage before's input less its quotient.
    __m512i before, lastToSecond;
    int32_t* b0;
    int32_t* b1;
    int32_t* b2;
    int32_t* b3;

    // x holds frame t - 1 in the second stage's lanes and frame t in the first's.
    __attribute__((target("arch=x86-64-v4"), always_inline)) inline void Step(int64_t t, __m512i x,
                                                                              __mmask8 active)
    {
        const __m512i taken = _mm512_maskz_permutexvar_epi64(0xF3, before, q2);
        const __m512i u =
            (__m512i)((Lanes64)_mm512_mask_permutexvar_epi64(x, 0xF0, before, u2) - (Lanes64)taken);
        const __m512i early = (__m512i)((Lanes64)s + (Lanes64)TimesLow32(u, c));
        s = _mm512_mask_sub_epi64(s, active, early, TimesLow32(q1, c));
        const __m512i q = Quotients(s);
        // The bands: q2 (frame t - 1), r - q4 (t - 5), q3 (t - 3), q4 (t - 5).
        const __m512i last = (__m512i)((Lanes64)u - (Lanes64)q);
        const __m512i wide = _mm512_mask_permutexvar_epi64(q, 0x0C, lastToSecond, last);
        // The bands' largest and least values so far, of the block's frames.
        const __mmask8 given = static_cast<__mmask8>((active & 0xF3) | ((active & 0xC0) >> 4));
        highest = _mm512_mask_max_epi64(highest, given, highest, wide);
        lowest = _mm512_mask_min_epi64(lowest, given, lowest, wide);
        const __m256i bands = _mm512_maskz_cvtepi64_epi32(0xFF, wide);
        const __m128i low = _mm256_castsi256_si128(bands), high = _mm256_extracti128_si256(bands, 1);
        if (active & 0x03)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(b0 + 2 * (t - 1)), low);
        if (active & 0x30)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(b1 + 2 * (t - 3)), high);
        if (active & 0xC0) {
            _mm_storeh_pi(reinterpret_cast<__m64*>(b3 + 2 * (t - 5)), _mm_castsi128_ps(low));
            _mm_storeh_pi(reinterpret_cast<__m64*>(b2 + 2 * (t - 5)), _mm_castsi128_ps(high));
        }
        q2 = q1;
        q1 = q;
        u2 = u1;
        u1 = u;
    }

    // A step at the start or the end of the block, where some stages have no frame.
    __attribute__((target("arch=x86-64-v4"), always_inline)) inline void Edge(const int32_t* in,
                                                                              int64_t frames, int64_t t)
    {
        uint32_t active = 0;
        for (int32_t pair = 0; pair < 4; ++pair)
            if (t - kSkew[pair] >= 0 && t - kSkew[pair] < frames)
                active |= 3u << (2 * pair);
        int64_t at[4];
        for (int32_t k = 0; k < 4; ++k) {
            const int64_t i = 2 * t - 2 + k;
            at[k] = i >= 0 && i < 2 * frames ? in[i] : 0;
        }
        Step(t, _mm512_setr_epi64(at[0], at[1], at[2], at[3], 0, 0, 0, 0), static_cast<__mmask8>(active));
    }
};

__attribute__((target("arch=x86-64-v4"), optimize("O3"))) void
SplitStereoWide(const Split& split, const int32_t* __restrict in, int64_t frames, int64_t* state,
                int32_t* __restrict b0, int32_t* __restrict b1, int32_t* __restrict b2,
                int32_t* __restrict b3, int32_t* peaks)
{
    SkewedSplit run;
    run.s = _mm512_setr_epi64(state[1], state[5], state[0], state[4], state[2], state[6], state[3], state[7]);
    run.c = _mm512_setr_epi64(split.c400, split.c400, split.c50, split.c50, split.c1100, split.c1100,
                              split.c2600, split.c2600);
    run.q1 = run.q2 = Quotients(run.s);
    run.u1 = run.u2 = run.highest = run.lowest = _mm512_setzero_si512();
    run.before = _mm512_setr_epi64(2, 3, 0, 0, 0, 1, 4, 5);
    run.lastToSecond = _mm512_setr_epi64(0, 0, 6, 7, 0, 0, 0, 0);
    run.b0 = b0;
    run.b1 = b1;
    run.b2 = b2;
    run.b3 = b3;
    const int64_t steps = frames + kSkew[3];
    int64_t t = 0;
    for (; t < steps && t < kSkew[3]; ++t)
        run.Edge(in, frames, t);
    for (; t < frames; ++t) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * t - 2));
        run.Step(t, _mm512_castsi256_si512(_mm256_cvtepi32_epi64(pair)), 0xFF);
    }
    for (; t < steps; ++t)
        run.Edge(in, frames, t);
    // The lanes of the bands: q2, r - q4, q3 and q4, left and right.
    alignas(64) int64_t highs[8], lows[8];
    _mm512_store_si512(highs, run.highest);
    _mm512_store_si512(lows, run.lowest);
    constexpr int32_t kLanesOfBand[kNoiseGateBands] = {0, 4, 6, 2};
    for (int32_t b = 0; b < kNoiseGateBands; ++b) {
        const int32_t lane = kLanesOfBand[b];
        // Every band is within 32 bits here.
        const int64_t most = std::max(highs[lane], highs[lane + 1]);
        const int64_t least = std::min(lows[lane], lows[lane + 1]);
        peaks[b] = static_cast<int32_t>(std::max(most, least == INT32_MIN ? int64_t{INT32_MAX} : -least));
    }
    alignas(64) int64_t out[8];
    _mm512_store_si512(out, run.s);
    const int64_t saved[8] = {out[2], out[0], out[4], out[6], out[3], out[1], out[5], out[7]};
    std::copy(saved, saved + 8, state);
}

bool HasWideSplit()
{
    // Every AVX-512 part the x86-64-v4 build of the wide paths may use, not
    // only the two they name: the compiler is free to pick others.
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return wide;
}

// MixBands for stereo, eight frames at a time while eight are left; returns
// the frames done and moves the gains on by them. The gains of a frame are
// the same for both its samples, so one signed 32 x 32 -> 64-bit product
// takes each left sample with its gain (the low halves of the lanes), and
// another each right sample shifted down to them. The sums saturate to 32
// bits.
__attribute__((target("arch=x86-64-v4"), optimize("O3"))) int64_t
MixStereoWide(int32_t* __restrict out, const int32_t* const* bands, int64_t frames, int32_t* gains,
              const int32_t* steps)
{
    const __m512i frameOf = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i least = _mm512_set1_epi64(INT32_MIN), most = _mm512_set1_epi64(INT32_MAX);
    __m512i gain[kNoiseGateBands], step[kNoiseGateBands];
    for (int32_t b = 0; b < kNoiseGateBands; ++b) {
        gain[b] = _mm512_add_epi32(_mm512_set1_epi32(gains[b]),
                                   _mm512_mullo_epi32(_mm512_set1_epi32(steps[b]), frameOf));
        step[b] = _mm512_set1_epi32(steps[b] * 8);
    }
    int64_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        __m512i left = _mm512_setzero_si512(), right = left;
        for (int32_t b = 0; b < kNoiseGateBands; ++b) {
            const __m512i samples = _mm512_loadu_si512(bands[b] + 2 * f);
            left = _mm512_add_epi64(left, _mm512_maskz_mul_epi32(0xFF, gain[b], samples));
            right = _mm512_add_epi64(
                right, _mm512_maskz_mul_epi32(0xFF, gain[b], _mm512_maskz_srli_epi64(0xFF, samples, 32)));
            gain[b] = _mm512_add_epi32(gain[b], step[b]);
        }
        // Saturated to 32 bits, each right sum goes to the upper half of its left one's lane.
        const __m512i l = _mm512_maskz_min_epi64(
            0xFF, _mm512_maskz_max_epi64(0xFF, _mm512_maskz_srai_epi64(0xFF, left, 24), least), most);
        const __m512i r = _mm512_maskz_min_epi64(
            0xFF, _mm512_maskz_max_epi64(0xFF, _mm512_maskz_srai_epi64(0xFF, right, 24), least), most);
        _mm512_storeu_si512(out + 2 * f,
                            _mm512_mask_blend_epi32(0xAAAA, l, _mm512_maskz_slli_epi64(0xFF, r, 32)));
    }
    for (int32_t b = 0; b < kNoiseGateBands; ++b)
        gains[b] = static_cast<int32_t>(static_cast<uint32_t>(gains[b]) +
                                        static_cast<uint32_t>(steps[b]) * static_cast<uint32_t>(f));
    return f;
}
#endif

// Splits a block into the bands and gives each band's peak, as BandPeak.
void SplitBlock(const Split& split, const int32_t* in, int64_t frames, int32_t ch, int64_t* state,
                int32_t* const* bands, int32_t* peaks)
{
#ifdef L_WIDE_SPLIT
    if (ch == 2 && HasWideSplit() && !MaySaturate(in, frames, ch, state)) {
        SplitStereoWide(split, in, frames, state, bands[0], bands[1], bands[2], bands[3], peaks);
        return;
    }
#endif
    SplitChannels(split, in, frames, ch, state, bands[0], bands[1], bands[2], bands[3]);
    for (int32_t b = 0; b < kNoiseGateBands; ++b)
        peaks[b] = BandPeak(bands[b], frames * ch);
}

// out = the sum over the bands of gain times sample, the gains moving by
// their steps frame by frame: exact products of the 8.24 gains (at most
// 1.0) and the band samples, summed before the one shift back. A gain lies
// between its value at the start of the run and at its end, both of which
// are kept as 32-bit values, so every product is one of two 32-bit values,
// which the vector units form four or eight at a time.
L_HOT_LOOP void MixBands(int32_t* __restrict out, const int32_t* __restrict b1, const int32_t* __restrict b2,
                         const int32_t* __restrict b3, const int32_t* __restrict b4, int64_t frames,
                         int32_t ch, int64_t* gains, const int64_t* steps)
{
    const int64_t g1 = gains[0], g2 = gains[1], g3 = gains[2], g4 = gains[3];
    const int64_t d1 = steps[0], d2 = steps[1], d3 = steps[2], d4 = steps[3];
    int32_t e1 = static_cast<int32_t>(g1), e2 = static_cast<int32_t>(g2), e3 = static_cast<int32_t>(g3),
            e4 = static_cast<int32_t>(g4);
    const int32_t s1 = static_cast<int32_t>(d1), s2 = static_cast<int32_t>(d2), s3 = static_cast<int32_t>(d3),
                  s4 = static_cast<int32_t>(d4);
    auto mix = [&](size_t i) {
        const int64_t sum =
            int64_t{e1} * b1[i] + int64_t{e2} * b2[i] + int64_t{e3} * b3[i] + int64_t{e4} * b4[i];
        out[i] = LSaturateToInt32(sum >> 24);
    };
    if (ch == 2) {
        int64_t f = 0;
#ifdef L_WIDE_SPLIT
        if (HasWideSplit()) {
            const int32_t* bands[kNoiseGateBands] = {b1, b2, b3, b4};
            int32_t e[kNoiseGateBands] = {e1, e2, e3, e4};
            const int32_t s[kNoiseGateBands] = {s1, s2, s3, s4};
            f = MixStereoWide(out, bands, frames, e, s);
            e1 = e[0];
            e2 = e[1];
            e3 = e[2];
            e4 = e[3];
        }
#endif
        for (; f < frames; ++f) {
            mix(static_cast<size_t>(2 * f));
            mix(static_cast<size_t>(2 * f + 1));
            e1 += s1;
            e2 += s2;
            e3 += s3;
            e4 += s4;
        }
    } else {
        for (int64_t f = 0; f < frames; ++f) {
            for (int32_t c = 0; c < ch; ++c)
                mix(static_cast<size_t>(f * ch + c));
            e1 += s1;
            e2 += s2;
            e3 += s3;
            e4 += s4;
        }
    }
    gains[0] = g1 + frames * d1;
    gains[1] = g2 + frames * d2;
    gains[2] = g3 + frames * d3;
    gains[3] = g4 + frames * d4;
}

} // namespace

void LNoiseGateFilter::ReadAndSplit(std::vector<int32_t>* bands)
{
    const int32_t ch = channels_;
    upstream_->Read(scratch_.data(), block_);
    const Split split{coefficients_[0], coefficients_[1], coefficients_[2], coefficients_[3]};
    int32_t* out[kNoiseGateBands] = {bands[0].data(), bands[1].data(), bands[2].data(), bands[3].data()};
    int32_t peaks[kNoiseGateBands];
    SplitBlock(split, scratch_.data(), block_, ch, splitters_.data(), out, peaks);
    for (int32_t b = 0; b < kNoiseGateBands; ++b)
        nextPeaks_[b] = peaks[b];
}

namespace {

// A band's gain for a peak scaled by its threshold: shut up to 512 (the
// band's level), open from 2560 (14 dB above it), a straight ramp between.
int32_t BandGain(int64_t peak, int32_t threshold)
{
    const int64_t v = LMul824(LSaturateToInt32(peak), threshold);
    if (v < 512)
        return 0;
    if (v > 2560)
        return kUnityGain824;
    return static_cast<int32_t>(v * 8192 - 4194304);
}

} // namespace

void LNoiseGateFilter::ComputeTargets(std::array<int32_t, kNoiseGateBands>& targets) const
{
    int64_t p[kNoiseGateBands];
    for (int32_t b = 0; b < kNoiseGateBands; ++b)
        p[b] = nextPeaks_[b];
    // Each band's peak less what its neighbours leak into it: hiss in one
    // band does not open the next.
    const int64_t e[kNoiseGateBands] = {p[0] - p[1] / 4, p[1] - p[0] / 16 - p[2] / 4,
                                        p[2] - p[1] / 8 - p[3] / 16, p[3] - p[2] / 8};
    bool open = false;
    for (int32_t b = 0; b < kNoiseGateBands; ++b) {
        targets[b] = alwaysOpen_[b] ? kUnityGain824 : BandGain(e[b], thresholds_[b]);
        open = open || targets[b] > 0;
    }
    if (!open)
        return;
    // Once a sound opens the gate, what leaks from it into the other bands
    // is part of that sound: the bands only sum back to it with their
    // leaked parts. The split's bands are not in phase, so shutting a band
    // that holds nothing but leakage changes the sound's level (a clean
    // 440 Hz tone at -21 dBFS came out 0.3 dB louder). While the gate is
    // open, a band closes only when its whole content is below its level.
    for (int32_t b = 0; b < kNoiseGateBands; ++b)
        if (!alwaysOpen_[b])
            targets[b] = std::max(targets[b], BandGain(p[b], thresholds_[b]));
}

void LNoiseGateFilter::StartUp()
{
    started_ = true;
    std::fill(splitters_.begin(), splitters_.end(), 0);
    // The first block starts at its own level (as every later block does)
    // and moves towards the level of the block after it.
    ReadAndSplit(next_);
    std::array<int32_t, kNoiseGateBands> first{};
    ComputeTargets(first);
    gains_ = first;
    steps_.fill(0);
    NextBlock();
}

void LNoiseGateFilter::NextBlock()
{
    for (int32_t b = 0; b < kNoiseGateBands; ++b)
        current_[b].swap(next_[b]);
    ReadAndSplit(next_);
    std::array<int32_t, kNoiseGateBands> targets{};
    ComputeTargets(targets);
    for (int32_t b = 0; b < kNoiseGateBands; ++b) {
        const int64_t difference = static_cast<int64_t>(targets[b]) - gains_[b];
        // Bands open within one block and close over two (the lowest over four).
        const int64_t frames = difference > 0 ? block_ : (b == 0 ? 4 * block_ : 2 * block_);
        steps_[b] = static_cast<int32_t>(difference / frames);
    }
    positionInBlock_ = 0;
}

int64_t LNoiseGateFilter::Read(int32_t* buffer, int64_t frames)
{
    const int32_t ch = channels_;
    int64_t done = 0;
    if (!started_ && frames > 0)
        StartUp();
    while (done < frames) {
        if (positionInBlock_ == block_)
            NextBlock();
        const int64_t n = std::min(frames - done, block_ - positionInBlock_);
        const size_t at = static_cast<size_t>(positionInBlock_ * ch);
        int64_t gains[kNoiseGateBands] = {gains_[0], gains_[1], gains_[2], gains_[3]};
        const int64_t steps[kNoiseGateBands] = {steps_[0], steps_[1], steps_[2], steps_[3]};
        MixBands(buffer + done * ch, current_[0].data() + at, current_[1].data() + at,
                 current_[2].data() + at, current_[3].data() + at, n, ch, gains, steps);
        gains_ = {static_cast<int32_t>(gains[0]), static_cast<int32_t>(gains[1]),
                  static_cast<int32_t>(gains[2]), static_cast<int32_t>(gains[3])};
        positionInBlock_ += n;
        done += n;
    }
    return frames;
}

int64_t LNoiseGateFilter::GetPosition()
{
    // Before its start the gate has read nothing ahead.
    if (!started_)
        return upstream_->GetPosition();
    return upstream_->GetPosition() - 2 * static_cast<int64_t>(block_) + positionInBlock_;
}

void LNoiseGateFilter::Seek(int64_t frame)
{
    upstream_->Seek(frame);
    started_ = false;
}

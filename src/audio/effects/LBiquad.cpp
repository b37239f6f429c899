#include "audio/effects/LBiquad.h"

#include "audio/core/LHotLoop.h"
#include "audio/effects/LFixedPoint.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

LBiquad::LBiquad(int32_t cutoff, int32_t rate, int32_t channels)
    : cutoff_(cutoff < 1 ? 10 : cutoff), rate_(rate < 1 ? 44100 : rate),
      channels_(channels < 1 ? 1 : channels), history_(static_cast<size_t>(channels_))
{
    const double w = 2.0 * M_PI * cutoff_ / rate_;
    const double s = std::sin(w), c = std::cos(w);
    const double a0 = 1.0 + s / 1.414;
    a1_ = static_cast<int32_t>(std::trunc(-2.0 * c * 16777216.0 / a0));
    a2_ = static_cast<int32_t>(std::trunc((1.0 - s / 1.414) * 16777216.0 / a0));
    b0_ = static_cast<int32_t>(std::trunc((1.0 + c) / 2.0 * 16777216.0 / a0));
    b1_ = static_cast<int32_t>(std::trunc(-(1.0 + c) * 16777216.0 / a0));
}

namespace {

// The fed-back outputs are held within 2^27 samples (2^35 in their 1/256
// units). Whatever the cutoff, a0 >= 1 - 1/1.414 keeps every 8.24
// coefficient below 2^27, so the feedback products stay below 2^63 and the
// whole sum below 2^59 for any int32 input, where unbounded outputs would
// wrap on the absurd values of a damaged file. Real audio never comes near.
constexpr int64_t kStateLimit = int64_t(1) << 35;

inline int64_t HoldState(int64_t y)
{
    return y > kStateLimit ? kStateLimit : (y < -kStateLimit ? -kStateLimit : y);
}

} // namespace

void LBiquad::ProcessChannel(int32_t channel, const int32_t* in, int32_t* out, int64_t frames, int32_t stride)
{
    // The products are exact in 64 bits and the fed-back outputs keep 8
    // bits below the sample: with poles this close to 1, a sample-sized
    // rounding error in the feedback is amplified about 2000 times at 20 Hz
    // (150 Hz cutoff), which would bend the low end of the response by
    // several dB and leave a DC offset behind the filter meant to remove it.
    History& h = history_[static_cast<size_t>(channel)];
    int64_t x1 = h.x1, x2 = h.x2, y1 = h.y1, y2 = h.y2; // y in 1/256 sample units
    const int64_t a1 = a1_, a2 = a2_, b0 = b0_, b1 = b1_;
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t x = in[f * stride];
        // b2 equals b0, so x and x2 share one product.
        const int64_t acc = b0 * (x + x2) + b1 * x1 - ((a1 * y1 + a2 * y2) >> 8);
        const int64_t y = HoldState((acc + (1 << 15)) >> 16);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[f * stride] = LSaturateToInt32((y + 128) >> 8);
    }
    h.x1 = x1;
    h.x2 = x2;
    h.y1 = y1;
    h.y2 = y2;
}

void LBiquad::ProcessChannel(int32_t channel, int32_t* samples, int64_t frames, int32_t stride)
{
    ProcessChannel(channel, samples, samples, frames, stride);
}

void LBiquad::Process(int32_t* samples, int64_t frames)
{
    if (channels_ == 2) {
        ProcessStereo(samples, samples, frames);
        return;
    }
    for (int32_t c = 0; c < channels_; ++c)
        ProcessChannel(c, samples + c, frames, channels_);
}

namespace {

struct StereoHistory
{
    int64_t lx1, lx2, ly1, ly2, rx1, rx2, ry1, ry2;
};

// Both channels' recursions side by side, so that neither waits on its own
// last output, with the limit on the fed-back outputs, given the fed-in
// parts (StereoFeedIn); only the outputs' history is used and kept.
void StereoLimited(const int64_t* feedIn, int32_t* out, int64_t frames, int64_t a1, int64_t a2,
                   StereoHistory& h)
{
    int64_t ly1 = h.ly1, ly2 = h.ly2, ry1 = h.ry1, ry2 = h.ry2;
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t ly = HoldState((feedIn[2 * f] - ((a1 * ly1 + a2 * ly2) >> 8)) >> 16);
        const int64_t ry = HoldState((feedIn[2 * f + 1] - ((a1 * ry1 + a2 * ry2) >> 8)) >> 16);
        ly2 = ly1;
        ly1 = ly;
        ry2 = ry1;
        ry1 = ry;
        out[2 * f] = LSaturateToInt32((ly + 128) >> 8);
        out[2 * f + 1] = LSaturateToInt32((ry + 128) >> 8);
    }
    h.ly1 = ly1;
    h.ly2 = ly2;
    h.ry1 = ry1;
    h.ry2 = ry2;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define L_WIDE_FEED_IN 1

bool HasWideFeedIn()
{
    // Built for x86-64-v4, whose AVX-512 parts every processor with these has.
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return wide;
}

// Eight samples from p on, each in a 64-bit lane.
__attribute__((target("arch=x86-64-v4"), always_inline)) inline __m512i Widened(const int32_t* p)
{
    return _mm512_maskz_cvtepi32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// StereoFeedIn's parts for samples i on, eight at a time while eight are
// left; returns where it stopped, and ORs the parts shifted by 2^54 into
// seen. Each part is the sum of three products of two 32-bit numbers
// (b0 (x + x2) as b0 x + b0 x2, the same number), which the vector units
// form in one step each.
__attribute__((target("arch=x86-64-v4"))) int64_t FeedInWide(const int32_t* in, int64_t i, int64_t count,
                                                             int64_t b0, int64_t b1, int64_t* feedIn,
                                                             uint64_t& seen)
{
    const __m512i c0 = _mm512_set1_epi64(b0), c1 = _mm512_set1_epi64(b1);
    const __m512i rounding = _mm512_set1_epi64(1 << 15), reach = _mm512_set1_epi64(int64_t{1} << 54);
    __m512i any = _mm512_setzero_si512();
    for (; i + 8 <= count; i += 8) {
        const __m512i x = Widened(in + i), x1 = Widened(in + i - 2), x2 = Widened(in + i - 4);
        __m512i part =
            _mm512_add_epi64(_mm512_maskz_mul_epi32(0xFF, x, c0), _mm512_maskz_mul_epi32(0xFF, x2, c0));
        part = _mm512_add_epi64(_mm512_add_epi64(part, _mm512_maskz_mul_epi32(0xFF, x1, c1)), rounding);
        _mm512_storeu_si512(feedIn + i, part);
        any = _mm512_or_si512(any, _mm512_add_epi64(part, reach));
    }
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, any);
    for (uint64_t lane : lanes)
        seen |= lane;
    return i;
}
#endif

// The part of each output that does not wait on the outputs before it,
// with the rounding term: b0 (x + x2) + b1 x1 + 2^15 for every sample of a
// stereo piece, the history giving the two frames before it. The sums stay
// below 2^61 for any int32 input. True when every one of them lies within
// 2^54, as they do for any sound below 2^27 (StereoUnlimited needs it).
L_HOT_LOOP bool StereoFeedIn(const int32_t* __restrict in, int64_t frames, int64_t b0, int64_t b1,
                             const StereoHistory& h, int64_t* __restrict feedIn)
{
    const int64_t before[4] = {h.lx2, h.rx2, h.lx1, h.rx1};
    auto at = [&](int64_t i) { return i < 0 ? before[i + 4] : static_cast<int64_t>(in[i]); };
    const int64_t head = std::min<int64_t>(2 * frames, 4);
    constexpr uint64_t kReach = uint64_t{1} << 54;
    uint64_t seen = 0;
    for (int64_t i = 0; i < head; ++i) {
        feedIn[i] = b0 * (at(i) + at(i - 4)) + b1 * at(i - 2) + (1 << 15);
        seen |= static_cast<uint64_t>(feedIn[i]) + kReach;
    }
    int64_t i = head;
#ifdef L_WIDE_FEED_IN
    if (HasWideFeedIn())
        i = FeedInWide(in, i, 2 * frames, b0, b1, feedIn, seen);
#endif
    for (; i < 2 * frames; ++i) {
        feedIn[i] =
            b0 * (static_cast<int64_t>(in[i]) + in[i - 4]) + b1 * static_cast<int64_t>(in[i - 2]) + (1 << 15);
        // Within [-2^54, 2^54) shifted by 2^54, the parts lie below 2^55.
        seen |= static_cast<uint64_t>(feedIn[i]) + kReach;
    }
    return (seen >> 55) == 0;
}

// The same filter without the limit on the fed-back outputs, given the
// fed-in parts F (each within 2^54), into `outputs` (in 1/256 sample units).
// An output is (F - floor(P / 256)) >> 16 for P = a1 y1 + a2 y2, which is
// (256 F + 255 - a2 y2 - a1 y1) >> 24, the same number: F is whole, so
// subtracting the floor of P / 256 is adding the ceiling of -P / 256, and
// two floors of quotients are the floor of the one quotient. In that form
// all but a1 y1 is known a frame early, and nothing is on the recursion
// from one output to the next but a product, a difference and a shift,
// with few enough values to stay in registers. With the earlier outputs
// within the limit (|y| <= 2^35, so |P| < 2^61) and F within 2^54, the
// whole sum is within 2^63 and so exact in 64 bits: the first output to
// pass the limit is itself right, and StereoFinish sees it. Whether the
// outputs stayed within it, and the samples, are left to StereoFinish;
// past the limit the recursion goes on with garbage, in wrapping arithmetic.
L_HOT_LOOP void StereoUnlimited(const int64_t* __restrict feedIn, int64_t* __restrict outputs, int64_t frames,
                                int64_t a1, int64_t a2, const StereoHistory& h)
{
    uint64_t ly1 = static_cast<uint64_t>(h.ly1), ly2 = static_cast<uint64_t>(h.ly2);
    uint64_t ry1 = static_cast<uint64_t>(h.ry1), ry2 = static_cast<uint64_t>(h.ry2);
    const uint64_t ua1 = static_cast<uint64_t>(a1), ua2 = static_cast<uint64_t>(a2);
    for (int64_t i = 0; i < 2 * frames; i += 2) {
        uint64_t lEarly = (static_cast<uint64_t>(feedIn[i]) << 8) + 255 - ua2 * ly2;
        uint64_t rEarly = (static_cast<uint64_t>(feedIn[i + 1]) << 8) + 255 - ua2 * ry2;
        // Whole before the last product comes off it: the compiler would
        // otherwise put sums back onto the recursion.
        asm("" : "+r"(lEarly), "+r"(rEarly));
        const int64_t ly = static_cast<int64_t>(lEarly - ua1 * ly1) >> 24;
        const int64_t ry = static_cast<int64_t>(rEarly - ua1 * ry1) >> 24;
        ly2 = ly1;
        ly1 = static_cast<uint64_t>(ly);
        ry2 = ry1;
        ry1 = static_cast<uint64_t>(ry);
        outputs[i] = ly;
        outputs[i + 1] = ry;
    }
}

// False when an output of StereoUnlimited went past the limit: neither its
// samples nor its history are then to be used. Until then the limited
// recursion gives the same outputs, which are within 2^27 samples and so
// need no saturation. The outputs shifted by the limit lie in [0, 2^36]
// when within it: one bit pattern of them all shows whether any is not
// (one exactly at the limit shows too, and sends the piece to the limited
// recursion, which gives the same samples).
L_HOT_LOOP bool StereoFinish(const int64_t* __restrict outputs, int64_t count, int32_t* __restrict out)
{
    uint64_t seen = 0;
    for (int64_t i = 0; i < count; ++i) {
        seen |= static_cast<uint64_t>(outputs[i]) + static_cast<uint64_t>(kStateLimit);
        // Wrapping: past the limit the outputs may be anything.
        out[i] = static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(outputs[i]) + 128) >> 8);
    }
    return (seen >> 36) == 0;
}

} // namespace

void LBiquad::ProcessStereo(const int32_t* in, int32_t* out, int64_t frames)
{
    // The same filter as ProcessChannel. The part of each output that the
    // inputs give is worked out for a piece first, many samples at a time;
    // the outputs may then overwrite the inputs. Ordinary sound never comes
    // near the limit on the fed-back outputs: each piece is filtered without
    // it, and only a piece that would have reached it is filtered again with it.
    History& l = history_[0];
    History& r = history_[1];
    StereoHistory h{l.x1, l.x2, l.y1, l.y2, r.x1, r.x2, r.y1, r.y2};
    const int64_t a1 = a1_, a2 = a2_, b0 = b0_, b1 = b1_;
    constexpr int64_t kPiece = 1024;
    int64_t feedIn[2 * kPiece];
    int64_t outputs[2 * kPiece];
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(kPiece, frames - done);
        const int32_t* x = in + 2 * done;
        const bool withinReach = StereoFeedIn(x, n, b0, b1, h, feedIn);
        h.lx2 = n >= 2 ? x[2 * n - 4] : h.lx1;
        h.rx2 = n >= 2 ? x[2 * n - 3] : h.rx1;
        h.lx1 = x[2 * n - 2];
        h.rx1 = x[2 * n - 1];
        if (withinReach)
            StereoUnlimited(feedIn, outputs, n, a1, a2, h);
        if (withinReach && StereoFinish(outputs, 2 * n, out + 2 * done)) {
            h.ly2 = n >= 2 ? outputs[2 * n - 4] : h.ly1;
            h.ry2 = n >= 2 ? outputs[2 * n - 3] : h.ry1;
            h.ly1 = outputs[2 * n - 2];
            h.ry1 = outputs[2 * n - 1];
        } else {
            StereoLimited(feedIn, out + 2 * done, n, a1, a2, h);
        }
        done += n;
    }
    l = History{h.lx1, h.lx2, h.ly1, h.ly2};
    r = History{h.rx1, h.rx2, h.ry1, h.ry2};
}

void LBiquad::Clear()
{
    for (History& h : history_)
        h = History{};
}

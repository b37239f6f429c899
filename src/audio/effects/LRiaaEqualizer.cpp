#include "audio/effects/LRiaaEqualizer.h"
#include "audio/core/LHotLoop.h"

#include "audio/effects/LDbGain.h"
#include "audio/effects/LFft.h"
#include "audio/effects/LFixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

double LRiaaCurveDb(int32_t frequency)
{
    // The products stay within 32 bits for every frequency up to 46340 Hz.
    const double w2 = static_cast<double>(static_cast<int32_t>(frequency * frequency)) * 39.47841760435743;
    return 10.0 * std::log10(1.0 + 1.01124e-7 * w2) - 10.0 * std::log10(1.0 + 1.01124e-5 * w2) -
           10.0 * std::log10(1.0 + 5.625e-9 * w2) + 19.911 - 13.911;
}

void LBuildRiaaLevels(std::array<uint8_t, kRiaaCurvePoints>& levels)
{
    const double reference = LDbToGain(6);
    for (int32_t j = 0; j < kRiaaCurvePoints; ++j) {
        const int32_t frequency = static_cast<int32_t>(j / 255.0 * 20000.0);
        const double db = LRiaaCurveDb(frequency);
        int32_t rounded = static_cast<int32_t>(db + (db < 0 ? -0.5 : 0.5));
        rounded = std::clamp(rounded, -127, 127);
        const double level = std::trunc(LDbToGain(static_cast<int8_t>(rounded)) / reference * 256.0);
        // +6 dB is level 256; wrapping it to 0 would cut the deep bass the curve boosts.
        levels[j] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
    }
}

void LBuildRiaaGrid(std::vector<double>& grid, int32_t rate)
{
    std::array<uint8_t, kRiaaCurvePoints> levels{};
    LBuildRiaaLevels(levels);
    const int64_t r = rate < 1 ? 44100 : std::min(rate, 192000);
    grid.assign(kEqualizerGridSize, levels[kRiaaCurvePoints - 1]);
    int64_t previous = 0;
    for (int32_t j = 1; j < kRiaaCurvePoints; ++j) {
        const int64_t k = static_cast<int64_t>(j) * 321254 / r;
        const int64_t span = k - previous;
        const int64_t end = std::min<int64_t>(k, kEqualizerGridSize);
        for (int64_t m = 0; previous + m < end; ++m) {
            const int64_t value = levels[j - 1] + m * (levels[j] - levels[j - 1]) / span;
            grid[previous + m] = static_cast<double>(static_cast<uint8_t>(value));
        }
        if (k >= kEqualizerGridSize)
            return;
        previous = k;
    }
}

namespace {

// x times h, bin by bin, in place, both interleaved: with the transforms,
// the equalizer's whole cost.
L_HOT_LOOP void MultiplySpectra(double* __restrict x, const double* __restrict h, int32_t n)
{
    for (int32_t k = 0; k < 2 * n; k += 2) {
        const double r = x[k] * h[k] - x[k + 1] * h[k + 1];
        const double i = x[k] * h[k + 1] + x[k + 1] * h[k];
        x[k] = r;
        x[k + 1] = i;
    }
}

// A transform's input: channels a and a + 1 (or silence) of the window as
// the real and imaginary parts. A stereo window is already in that order.
L_HOT_LOOP void LoadPair(const int32_t* __restrict window, int32_t ch, int32_t a, bool hasB, int32_t frames,
                         double* __restrict out)
{
    if (ch == 2) {
        for (int32_t i = 0; i < 2 * frames; ++i)
            out[i] = window[i];
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        out[2 * i] = window[static_cast<size_t>(i) * ch + a];
        out[2 * i + 1] = hasB ? window[static_cast<size_t>(i) * ch + a + 1] : 0.0;
    }
}

// A convolution result truncated to a whole sample, within the 32-bit range.
inline int32_t ToSample(double v)
{
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A sample times a gain in 1/512 steps, saturating, as LApplyGain512.
inline int32_t Gained(int32_t sample, int32_t gain)
{
    return LSaturateToInt32((static_cast<int64_t>(sample) * gain) >> 9);
}

// The results of channels a and a + 1 into the interleaved output, times
// the output gain (in 1/512 steps).
L_HOT_LOOP void StorePair(const double* __restrict values, int32_t frames, int32_t* __restrict out,
                          int32_t ch, int32_t a, bool hasB, int32_t gain)
{
    if (ch == 2 && gain == 512) {
        for (int32_t i = 0; i < 2 * frames; ++i)
            out[i] = ToSample(values[i]);
        return;
    }
    if (ch == 2) {
        for (int32_t i = 0; i < 2 * frames; ++i)
            out[i] = Gained(ToSample(values[i]), gain);
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        out[static_cast<size_t>(i) * ch + a] = Gained(ToSample(values[2 * i]), gain);
        if (hasB)
            out[static_cast<size_t>(i) * ch + a + 1] = Gained(ToSample(values[2 * i + 1]), gain);
    }
}

} // namespace

LRiaaEqualizerEffect::LRiaaEqualizerEffect(const std::vector<double>& grid, int32_t outputGain)
    : grid_(grid), outputGain_(outputGain)
{
    const double last = grid_.empty() ? 100.0 : grid_.back();
    grid_.resize(kEqualizerGridSize, last);
}

void LRiaaEqualizerEffect::CreateFilter(LSoundSourcePtr& out, const LSoundSourcePtr& source)
{
    out = new LFirEqualizerFilter(source, grid_, outputGain_);
}

void LDesignEqualizerTaps(const std::vector<double>& grid, std::vector<double>& taps)
{
    constexpr int32_t n = 4096;
    std::vector<double> re(n, 0.0), im(n, 0.0);
    auto level = [&](int32_t k) { return k < static_cast<int32_t>(grid.size()) ? grid[k] : grid.back(); };
    re[0] = level(0);
    for (int32_t k = 1; k < 2048; ++k)
        re[k] = re[n - k] = level(k);
    re[2048] = level(2047);
    // A real, even spectrum transforms into a real, even impulse.
    LFft(n).Forward(re.data(), im.data());
    taps.resize(LFirEqualizerFilter::kTaps);
    for (int32_t i = 0; i < LFirEqualizerFilter::kTaps; ++i)
        taps[i] = re[(i + 2049) % n] / 100.0 / n;
}

// The designs of the last few grids. A program meets one or two (one a
// rate), but each equalizer (a chain, a preview, a test) would otherwise
// repeat a 4096-point and a 16384-point transform and half a megabyte of
// tables before its first frame.
std::shared_ptr<const LFirEqualizerFilter::Design>
LFirEqualizerFilter::DesignFor(const std::vector<double>& grid)
{
    constexpr size_t kKept = 8;
    static std::mutex lock;
    static std::deque<std::pair<std::vector<double>, std::shared_ptr<const Design>>> kept;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& [known, design] : kept)
            if (known == grid)
                return design;
    }
    auto design = std::make_shared<Design>();
    LDesignEqualizerTaps(grid, design->taps);
    for (double tap : design->taps)
        design->gain += std::fabs(tap);
    std::lock_guard<std::mutex> hold(lock);
    kept.emplace_front(grid, design);
    if (kept.size() > kKept)
        kept.pop_back();
    return design;
}

const std::vector<double>& LFirEqualizerFilter::Design::Spectrum(int32_t size) const
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [known, spectrum] : spectra_)
        if (known == size)
            return spectrum;
    // The taps, zero-padded to the transform and transformed; the scale of
    // the inverse transform is folded in here.
    LComplexFft fft(size);
    double* work = fft.Data();
    std::fill(work, work + 2 * static_cast<ptrdiff_t>(size), 0.0);
    for (int32_t i = 0; i < kTaps; ++i)
        work[2 * i] = taps[i] / size;
    fft.ForwardToSpectrum();
    spectra_.emplace_back(
        size, std::vector<double>(fft.Spectrum(), fft.Spectrum() + 2 * static_cast<ptrdiff_t>(size)));
    return spectra_.back().second;
}

int32_t LFirEqualizerFilter::TransformFor(int64_t remaining)
{
    // Every size here is a few small factors, which FFTW transforms about
    // as fast a point as a power of two; a size per quarter octave keeps a
    // short source's transform (and every buffer of the filter) within a
    // quarter of what it needs, and the spectra and plans few.
    static constexpr int32_t kSmaller[] = {5120, 6144, 7168, 8192, 10240, 12288, 14336};
    if (remaining < 0)
        return kTransform;
    for (int32_t size : kSmaller)
        if (remaining <= size - kHistory)
            return size;
    return kTransform;
}

LFirEqualizerFilter::LFirEqualizerFilter(const LSoundSourcePtr& upstream, const std::vector<double>& grid,
                                         int32_t outputGain)
    : LSoundFilter(upstream),
      transform_(
          TransformFor(upstream->IsMoreDataPending() ? -1 : upstream->GetLength() - upstream->GetPosition())),
      block_(transform_ - kHistory), lead_(transform_ == kTransform ? kHistory : 0), fft_(transform_),
      stepGain_(outputGain >> 15)
{
    design_ = DesignFor(grid.empty() ? std::vector<double>(kEqualizerGridSize, 100.0) : grid);
    spectrum_ = &design_->Spectrum(transform_);
    // The curve boosts the bass: declare the largest output the taps can
    // make, so that the pump limits it before a 16-bit sink instead of letting it clip.
    if (design_->gain > 1.0)
        SetPeakLimit(static_cast<uint32_t>(std::min(4294967295.0, std::ceil(peakLimit_ * design_->gain))));
    if (outputGain > kUnityGain824) {
        // As a gain filter behind the equalizer would declare it.
        const int64_t scaled = (static_cast<int64_t>(peakLimit_) * outputGain) >> 24;
        SetPeakLimit(
            static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(scaled, 0x200000), INT32_MAX)));
    }
    window_.assign(static_cast<size_t>(transform_) * channels_, 0);
    output_.assign(static_cast<size_t>(block_) * channels_, 0);
    if (status_ != kSoundStatusOk) {
        // Nothing is read from a failed upstream before the first whole block.
        started_ = true;
        outputCount_ = block_;
        return;
    }
    // The chain is built where its upstream stands; what lies before that
    // counts as silence (a live upstream cannot go back).
    position_ = upstream_->GetPosition();
    leadingZeros_ = kCentre;
}

LFirEqualizerFilter::~LFirEqualizerFilter() = default;

void LFirEqualizerFilter::Start(int64_t frame)
{
    const int32_t ch = channels_;
    inputUsed_ = inputCount_ = 0;
    position_ = frame;
    started_ = true;
    // Output frame f needs the input from f - 2047 on, which the window
    // holds from lead_ on: its first output is the one at lead_.
    static_assert(2 * kCentre == kHistory, "the first output needs a history of input");
    std::fill(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(lead_) * ch, 0);
    if (lead_ == kHistory) {
        FetchInput(window_.data() + static_cast<size_t>(lead_) * ch, block_);
        Convolve(block_);
        outputUsed_ = lead_;
        return;
    }
    // The smaller transform's first block takes the input as far as the
    // source's last output needs and no further, the rest of the window
    // silence: its outputs past that would be wrong, and are not handed out.
    const int64_t outputs = std::clamp<int64_t>(GetLength() - frame, 1, block_);
    FetchInput(window_.data(), kHistory + outputs);
    std::fill(window_.begin() + static_cast<ptrdiff_t>(kHistory + outputs) * ch, window_.end(), 0);
    Convolve(outputs);
    outputUsed_ = 0;
}

void LFirEqualizerFilter::FetchInput(int32_t* dest, int64_t frames)
{
    const int32_t ch = channels_;
    while (frames > 0) {
        if (leadingZeros_ > 0) {
            const int64_t n = std::min(frames, leadingZeros_);
            std::memset(dest, 0, static_cast<size_t>(n * ch) * sizeof(int32_t));
            dest += n * ch;
            frames -= n;
            leadingZeros_ -= n;
            continue;
        }
        if (inputUsed_ == inputCount_) {
            // Reads run ahead of the block up to the upstream's end, and
            // past it only as far as the block takes: the frames there are
            // worked out by every filter in front, and a short source would
            // otherwise cost them thousands of frames it does not have.
            const int64_t left = upstream_->GetLength() - upstream_->GetPosition();
            const int64_t n = frames >= kReadFrames ? kReadFrames : std::clamp(left, frames, kReadFrames);
            if (n <= frames) {
                // A read that the block takes whole goes straight where it
                // is wanted, in the same reads of the upstream as through input_.
                upstream_->Read(dest, n);
                dest += n * ch;
                frames -= n;
                continue;
            }
            if (input_.size() < static_cast<size_t>(n * ch))
                input_.resize(static_cast<size_t>(n * ch));
            upstream_->Read(input_.data(), n);
            inputUsed_ = 0;
            inputCount_ = n;
        }
        const int64_t n = std::min(frames, inputCount_ - inputUsed_);
        std::memcpy(dest, input_.data() + inputUsed_ * ch, static_cast<size_t>(n * ch) * sizeof(int32_t));
        dest += n * ch;
        frames -= n;
        inputUsed_ += n;
    }
}

void LFirEqualizerFilter::ProcessBlock()
{
    FetchInput(window_.data() + static_cast<size_t>(kHistory) * channels_, block_);
    Convolve(block_);
}

void LFirEqualizerFilter::Convolve(int64_t outputs)
{
    const int32_t ch = channels_;
    double* work = fft_.Data();
    for (int32_t a = 0; a < ch; a += 2) {
        const bool hasB = a + 1 < ch;
        LoadPair(window_.data(), ch, a, hasB, transform_, work);
        fft_.ForwardToSpectrum();
        MultiplySpectra(fft_.Spectrum(), spectrum_->data(), transform_);
        fft_.BackwardToData();
        // The first kHistory results wrapped around the transform; the rest are the block's.
        StorePair(work + 2 * kHistory, static_cast<int32_t>(outputs), output_.data(), ch, a, hasB, stepGain_);
    }
    outputCount_ = outputs;
    // The block's last input frames are the next block's history.
    std::memmove(window_.data(), window_.data() + static_cast<size_t>(outputs) * ch,
                 static_cast<size_t>(kHistory) * ch * sizeof(int32_t));
}

int64_t LFirEqualizerFilter::Read(int32_t* buffer, int64_t frames)
{
    const int32_t ch = channels_;
    int64_t done = 0;
    if (!started_ && frames > 0)
        Start(position_);
    while (done < frames) {
        if (outputUsed_ == outputCount_) {
            ProcessBlock();
            outputUsed_ = 0;
        }
        const int64_t n = std::min(frames - done, outputCount_ - outputUsed_);
        std::memcpy(buffer + done * ch, output_.data() + outputUsed_ * ch,
                    static_cast<size_t>(n * ch) * sizeof(int32_t));
        outputUsed_ += n;
        done += n;
    }
    position_ += frames;
    return frames;
}

int64_t LFirEqualizerFilter::GetPosition()
{
    return position_;
}

void LFirEqualizerFilter::Seek(int64_t frame)
{
    if (status_ != kSoundStatusOk)
        return;
    if (frame < 0)
        frame = 0;
    // Frames before the upstream's start are silence: asking it for a
    // negative frame (or clamping to 0) would shift the output against the input.
    const int64_t first = frame - kCentre;
    upstream_->Seek(first < 0 ? 0 : first);
    leadingZeros_ = first < 0 ? -first : 0;
    position_ = frame;
    started_ = false;
}

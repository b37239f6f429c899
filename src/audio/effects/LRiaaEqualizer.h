#pragma once
// RIAA playback equalization: the playback curve sampled into 8-bit levels
// (100 = unity), spread over a 2048-entry grid of the source's spectrum,
// turned into a linear-phase 4095-tap FIR filter and applied by FFT
// convolution (overlap-save), with no delay between input and output frames.

#include "audio/effects/LComplexFft.h"
#include "audio/effects/LFixedPoint.h"
#include "audio/effects/LSoundEffect.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

constexpr int32_t kRiaaCurvePoints = 256;
constexpr int32_t kEqualizerGridSize = 2048;

// The playback curve in dB at a frequency in Hz (+6 dB at 0 Hz, about
// -13.9 dB at 1 kHz, -33.7 dB at 10 kHz).
double LRiaaCurveDb(int32_t frequency);

// The 256 curve levels for the points j = 0..255 at trunc(j / 255 x 20000) Hz:
// the curve rounded to whole dB, as 8-bit levels on the scale where +6 dB is
// 256. That one level does not fit 8 bits and is held at 255 (a boost).
void LBuildRiaaLevels(std::array<uint8_t, kRiaaCurvePoints>& levels);

// The 2048-entry level grid for a rate (entry k stands for k x rate / 4096 Hz;
// rates above 192000 count as 192000, a rate below 1 as 44100).
void LBuildRiaaGrid(std::vector<double>& grid, int32_t rate);

class LRiaaEqualizerEffect : public LSoundEffect
{
public:
    // grid: 2048 levels (100 = unity); a shorter grid is padded with its last level.
    // outputGain: an 8.24 gain on the filter's output, applied as
    // LGainFilter applies it (in 1/512 steps, saturating) as the samples
    // are made, instead of in a pass of its own.
    explicit LRiaaEqualizerEffect(const std::vector<double>& grid, int32_t outputGain = kUnityGain824);

    void CreateFilter(LSoundSourcePtr& out, const LSoundSourcePtr& source) override;

    const std::vector<double>& GetGrid() const { return grid_; }

private:
    std::vector<double> grid_;
    int32_t outputGain_;
};

// The 4095 taps of the filter for a level grid: linear phase, centred on tap 2047.
void LDesignEqualizerTaps(const std::vector<double>& grid, std::vector<double>& taps);

class LFirEqualizerFilter : public LSoundFilter
{
public:
    static constexpr int32_t kTaps = 4095;
    static constexpr int32_t kCentre = 2047;

    // outputGain as LRiaaEqualizerEffect's: the filter declares the limit a
    // gain filter behind it would.
    LFirEqualizerFilter(const LSoundSourcePtr& upstream, const std::vector<double>& grid,
                        int32_t outputGain = kUnityGain824);
    ~LFirEqualizerFilter() override;

    int64_t Read(int32_t* buffer, int64_t frames) override;
    int64_t GetPosition() override;
    void Seek(int64_t frame) override;

    const std::vector<double>& GetTaps() const { return design_->taps; }

private:
    // What the filter takes from its grid alone: the taps, their spectrum
    // for each transform size a filter has used, and the largest gain they
    // can give. Worked out once per grid and shared by every filter of that
    // grid; a spectrum is added under the lock the first time a size needs it.
    class Design
    {
    public:
        std::vector<double> taps;
        double gain = 0.0; // the sum of the taps' magnitudes

        // The taps zero-padded to `size` and transformed, scaled by 1 / size,
        // interleaved. The reference stays valid as long as the design.
        const std::vector<double>& Spectrum(int32_t size) const;

    private:
        mutable std::mutex lock_;
        mutable std::deque<std::pair<int32_t, std::vector<double>>> spectra_;
    };
    static std::shared_ptr<const Design> DesignFor(const std::vector<double>& grid);

    // One transform of 16384 points per block, overlap-save: of all the
    // sizes that fit the 4095 taps it needs the fewest operations a frame
    // (a third fewer than 2048-point transforms over four partitions of the
    // taps), and its data still fit the second-level cache.
    static constexpr int32_t kTransform = 16384;
    static constexpr int32_t kHistory = kTaps - 1; // input frames each block repeats
    static constexpr int64_t kReadFrames = 8192;

    // The transform for a source with `remaining` frames left (negative
    // when its length is not known yet): kTransform, unless all of them fit
    // the first block of a smaller one (see lead_).
    static int32_t TransformFor(int64_t remaining);

    // Starts the convolution so that the next output frame is frame.
    void Start(int64_t frame);
    // Takes block_ input frames and computes the block_ output frames that
    // end with them.
    void ProcessBlock();
    // Transforms the window into its first `outputs` output frames and
    // keeps the kHistory input frames that follow their input for the next block.
    void Convolve(int64_t outputs);
    void FetchInput(int32_t* dest, int64_t frames);

    std::shared_ptr<const Design> design_;
    const std::vector<double>* spectrum_ = nullptr; // the design's spectrum for transform_
    int32_t transform_;                             // points of each transform
    int32_t block_;                                 // new frames (and outputs) a block
    // Silent frames before the first block's input. The full-size transform
    // starts with a whole history of them, and its outputs on them are
    // dropped; a smaller one, sized to hold a short source in its first
    // block, starts with input at once, reads only as far as the source's
    // last output needs and keeps every output.
    int32_t lead_;
    // One convolution runs per pair of channels, one as the real and one as
    // the imaginary part of a complex signal (the taps are real, so the two
    // never mix).
    LComplexFft fft_;

    std::vector<int32_t> input_;  // frames read from the upstream ahead of the block
    int64_t inputUsed_ = 0;       // frames of input_ already consumed
    int64_t inputCount_ = 0;      // frames of input_ that are valid
    int64_t leadingZeros_ = 0;    // silence still to feed before the upstream's frames
    std::vector<int32_t> window_; // transform_ frames: the last kHistory frames, then block_ new ones
    std::vector<int32_t> output_; // block_ output frames
    int64_t outputCount_ = 0;     // frames of output_ the last block made
    int64_t outputUsed_ = 0;      // frames of output_ already delivered
    int32_t stepGain_ = 512;      // the output gain in 1/512 steps
    int64_t position_ = 0;
    // The first block is worked out when the first frame is read, not when
    // the filter is made or sought: a chain is built and then read from its
    // start, and each of those would otherwise pull a block through every
    // filter in front for nothing.
    bool started_ = false;
};

#pragma once
// A complex FFT of one size in double precision through FFTW, on interleaved
// (real, imaginary) pairs, from a buffer of samples to a buffer of their
// spectrum and back, with its forward and backward plans made once when it
// is built. Out of place, FFTW's transforms need no copy through a buffer
// of their own.
//
// Plans are chosen from plans measured in advance for the sizes the program
// uses, so that every run picks the same plan and so the same rounding; where
// those do not apply (another processor or FFTW), FFTW's estimate is used.

#include <cstdint>

class LComplexFft
{
public:
    explicit LComplexFft(int32_t size);
    ~LComplexFft();
    LComplexFft(const LComplexFft&) = delete;
    LComplexFft& operator=(const LComplexFft&) = delete;

    // size pairs: data[2k] the real and data[2k + 1] the imaginary part of point k.
    double* Data() { return data_; }
    // The spectrum, in the same layout.
    double* Spectrum() { return spectrum_; }
    int32_t Size() const { return size_; }

    // In natural order: ForwardToSpectrum transforms the data into the
    // spectrum, BackwardToData the spectrum into the data (which may change
    // the spectrum); neither is scaled (the two together multiply the data
    // by size).
    void ForwardToSpectrum();
    void BackwardToData();

private:
    int32_t size_;
    double* data_;
    double* spectrum_;
    void* forward_;
    void* backward_;
};

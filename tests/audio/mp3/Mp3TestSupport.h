#pragma once
// Shared helpers of the MP3 reader tests: decoding a file completely through
// LMp3SoundSource, reference decodes by mpg123 and the accuracy measures of
// ISO/IEC 11172-4.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/formats/mp3/LMp3FrameHeader.h"
#include "audio/formats/mp3/LMp3SoundSource.h"
#include "support/TestData.h"

namespace mp3test {

// The bytes of a whole file (none when it cannot be read), and a file made of bytes.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Full accuracy of ISO/IEC 11172-4: RMS error below 2^-15 / sqrt(12) of full
// scale and no sample off by more than 2^-14.
constexpr double kFullAccuracyRms = 8.81e-6;
constexpr double kFullAccuracyMax = 6.10e-5;

struct Decoded
{
    int channels = 0;
    int32_t rate = 0;
    int64_t length = 0;         // GetLength() after the whole stream was read
    std::vector<float> samples; // interleaved, full scale +-1
};

// Reads the whole stream: until the position reaches the length, which may be
// corrected while reading (a count that was only estimated).
// Offsets of the frames of bytes from start on (no tags there), walked by
// their headers up to the first that does not parse or does not fit.
inline std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes, size_t start = 0)
{
    std::vector<size_t> offsets;
    size_t pos = start;
    while (pos + 4 <= bytes.size()) {
        LMp3FrameHeader h;
        if (!LMp3ParseHeader(LMp3ReadBe32(&bytes[pos]), &h) || h.frameBytes == 0 ||
            pos + size_t(h.frameBytes) > bytes.size())
            break;
        offsets.push_back(pos);
        pos += size_t(h.frameBytes);
    }
    return offsets;
}

inline Decoded DecodeAll(LMp3SoundSource& source, int64_t block = 4096)
{
    Decoded d;
    d.channels = source.GetChannels();
    d.rate = source.GetRate();
    std::vector<int32_t> buffer(size_t(block) * d.channels);
    for (int guard = 0; guard < 1000000; ++guard) {
        const int64_t position = source.GetPosition();
        const int64_t left = source.GetLength() - position;
        if (left <= 0)
            break;
        const int64_t n = std::min(block, left);
        source.Read(buffer.data(), n);
        for (int64_t i = 0; i < n * d.channels; ++i)
            d.samples.push_back(float(buffer[size_t(i)] / 524288.0));
    }
    d.length = source.GetLength();
    d.samples.resize(size_t(d.length) * d.channels);
    return d;
}

inline Decoded DecodeFile(const std::string& path)
{
    LMp3SoundSource source(path.c_str(), false, true);
    EXPECT_EQ(source.GetStatus(), 0) << path;
    return DecodeAll(source);
}

using quorin::test::Quote;

// mpg123's decode as 32-bit floats (interleaved, the stream's channels).
inline std::vector<float> Mpg123Floats(const std::string& path, const std::string& options = "")
{
    const std::string out =
        quorin::test::CaptureCommand("mpg123 -q -e f32 -s " + options + " " + Quote(path) + " 2>/dev/null");
    std::vector<float> v(out.size() / 4);
    std::memcpy(v.data(), out.data(), v.size() * 4);
    return v;
}

struct Accuracy
{
    double rms = 0.0;
    double max = 0.0;
    int64_t compared = 0; // frames
};

// Compares ours[frame] with reference[frame + offset] over the common frames,
// skipping frames for which skip(referenceFrame) is true.
template <typename Skip>
Accuracy Compare(const std::vector<float>& ours, const std::vector<float>& reference, int channels,
                 int64_t offset, Skip skip)
{
    Accuracy a;
    const int64_t oursFrames = int64_t(ours.size()) / channels;
    const int64_t refFrames = int64_t(reference.size()) / channels;
    double sum = 0.0;
    int64_t count = 0;
    for (int64_t f = 0; f < oursFrames && f + offset < refFrames; ++f) {
        if (f + offset < 0 || skip(f + offset))
            continue;
        for (int c = 0; c < channels; ++c) {
            const double d =
                double(ours[size_t(f * channels + c)]) - reference[size_t((f + offset) * channels + c)];
            sum += d * d;
            a.max = std::max(a.max, std::fabs(d));
            ++count;
        }
        ++a.compared;
    }
    a.rms = count ? std::sqrt(sum / double(count)) : 0.0;
    return a;
}

inline Accuracy Compare(const std::vector<float>& ours, const std::vector<float>& reference, int channels,
                        int64_t offset)
{
    return Compare(ours, reference, channels, offset, [](int64_t) { return false; });
}

// A constant-rate stream (no frame count) in which `count` frames from
// frame `from` on give way to 2 * count frames of `half`, a stream of half its
// bitrate at its rate: the same bytes, so every frame after them stands where
// the rate puts one. Empty when `half` holds no run of frames taking exactly
// that room.
inline std::vector<uint8_t> WithHalfRateStretch(const std::vector<uint8_t>& stream, size_t from, size_t count,
                                                const std::vector<uint8_t>& half)
{
    const std::vector<size_t> frames = FrameOffsets(stream);
    const std::vector<size_t> halfFrames = FrameOffsets(half);
    if (from + count >= frames.size())
        return {};
    const size_t room = frames[from + count] - frames[from];
    for (size_t k = 0; k + 2 * count < halfFrames.size(); ++k) {
        if (halfFrames[k + 2 * count] - halfFrames[k] != room)
            continue;
        std::vector<uint8_t> bytes(stream.begin(), stream.begin() + int64_t(frames[from]));
        bytes.insert(bytes.end(), half.begin() + int64_t(halfFrames[k]),
                     half.begin() + int64_t(halfFrames[k + 2 * count]));
        bytes.insert(bytes.end(), stream.begin() + int64_t(frames[from + count]), stream.end());
        return bytes;
    }
    return {};
}

} // namespace mp3test

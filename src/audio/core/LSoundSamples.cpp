/*
 * Converts between packed PCM bytes and the program's internal 32-bit samples, whose full scale
 * these loops set at ±2^19 (16-bit ×16, 8-bit ×4096, 24-bit ÷16, 32-bit ÷4096), and between that
 * form and float, where ±1.0 stands for ±524288. The PCM readers and writers move count samples
 * byte by byte in little-endian order, apart from one big-endian 16-bit writer. The 24- and 32-bit
 * writers clamp instead of wrapping, and a peak scan gives the largest magnitude over interleaved
 * channels.
 */
#include "audio/core/LSoundSamples.h"

#include "audio/core/LHotLoop.h"

#include <cmath>
#include <cstring>

// The loops below are written so the compiler can turn them into vector code
// (eight samples a step); the byte-wise loads keep them safe on unaligned input.

L_HOT_LOOP void LPcm16ToInternal(const void* in, int32_t* out, int64_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    for (int64_t i = 0; i < count; ++i) {
        // The two bytes are joined low byte first, then narrowed to int16 to get the sign; ×16
        // takes -32768 to -524288 and 32767 to 524272.
        int16_t v = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        out[i] = static_cast<int32_t>(v) * 16;
    }
}

L_HOT_LOOP void LInternalToPcm16(const int32_t* in, void* out, int64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int64_t i = 0; i < count; ++i) {
        // The cast to uint16 lets the shifts split the two's-complement bits, and the low byte is
        // written first.
        uint16_t v = static_cast<uint16_t>(LInternalToPcm16Sample(in[i]));
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// Every audio CD's tracks pass through here on their way to the burner's
// AIFF files, so it is one of the hot loops too.
L_HOT_LOOP void LInternalToPcm16Be(const int32_t* in, void* out, int64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int64_t i = 0; i < count; ++i) {
        uint16_t v = static_cast<uint16_t>(LInternalToPcm16Sample(in[i]));
        // These are the same bits as LInternalToPcm16, with the high byte written first.
        bytes[2 * i] = static_cast<uint8_t>(v >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(v);
    }
}

void LPcm8ToInternal(const void* in, int32_t* out, int64_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    // Unsigned 8-bit PCM is centred on 128: byte 0 gives -524288, 128 gives 0 and 255 gives
    // 520192.
    for (int64_t i = 0; i < count; ++i)
        out[i] = (static_cast<int32_t>(bytes[i]) - 128) * 4096;
}

void LInternalToPcm8(const int32_t* in, void* out, int64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int64_t i = 0; i < count; ++i)
        bytes[i] = LInternalToPcm8Sample(in[i]);
}

void LPcm24ToInternal(const void* in, int32_t* out, int64_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 3 * i;
        // Assemble in the top 24 bits so the arithmetic shift extends the sign.
        int32_t v =
            static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 24));
        // The bytes 00 00 80 become 0x80000000, which shifts to -524288, the same floor as the
        // 16-bit path.
        out[i] = v >> 12; // 24-bit value >> 4
    }
}

void LPcm32ToInternal(const void* in, int32_t* out, int64_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 4 * i;
        int32_t v =
            static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
        // Only the top 20 bits of a 32-bit sample are kept; the arithmetic shift rounds toward
        // negative infinity.
        out[i] = v >> 12;
    }
}

namespace {

int32_t ClampToBits(int64_t v, int bits)
{
    // This is the signed range for the given width, so 24 gives -8388608..8388607; the int64 math
    // keeps 2^31 from overflowing when the width is 32.
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    const int64_t low = -(int64_t{1} << (bits - 1));
    return static_cast<int32_t>(v > high ? high : (v < low ? low : v));
}

} // namespace

void LInternalToPcm24(const int32_t* in, void* out, int64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int64_t i = 0; i < count; ++i) {
        // The value is widened before ×16, so an input beyond the internal scale clamps: 524288
        // ×16 = 8388608 is written as 8388607.
        uint32_t v = static_cast<uint32_t>(ClampToBits(static_cast<int64_t>(in[i]) * 16, 24));
        bytes[3 * i] = static_cast<uint8_t>(v);
        bytes[3 * i + 1] = static_cast<uint8_t>(v >> 8);
        bytes[3 * i + 2] = static_cast<uint8_t>(v >> 16);
    }
}

void LInternalToPcm32(const int32_t* in, void* out, int64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int64_t i = 0; i < count; ++i) {
        // ×4096 can pass the int32 range for values beyond ±2^19; 524288 becomes 2147483647 here.
        uint32_t v = static_cast<uint32_t>(ClampToBits(static_cast<int64_t>(in[i]) * 4096, 32));
        bytes[4 * i] = static_cast<uint8_t>(v);
        bytes[4 * i + 1] = static_cast<uint8_t>(v >> 8);
        bytes[4 * i + 2] = static_cast<uint8_t>(v >> 16);
        bytes[4 * i + 3] = static_cast<uint8_t>(v >> 24);
    }
}

void LConvertSamplesToFloat(const int32_t* in, float* out, int64_t count)
{
    // 524288 is 2^19, the internal full scale, so -524288 maps to -1.0.
    constexpr float kScale = 1.0f / 524288.0f;
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(in[i]) * kScale;
}

void LConvertFloatToSamples(const float* in, int32_t* out, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        double v = static_cast<double>(in[i]) * 524288.0;
        // NaN is the only value unequal to itself, and it becomes silence; infinities reach the
        // clamp below.
        if (!(v == v)) // NaN
            v = 0;
        // Clamping before lrint keeps the rounded result inside the int32 range even for inputs
        // far beyond ±1.0.
        v = v > 2147483647.0 ? 2147483647.0 : (v < -2147483648.0 ? -2147483648.0 : v);
        out[i] = static_cast<int32_t>(std::lrint(v));
    }
}

L_HOT_LOOP int32_t LSamplePeak(const int32_t* samples, int64_t frames, int32_t channels)
{
    // Samples are interleaved, so the scan covers frames × channels values; zero frames gives 0.
    int64_t count = frames * channels;
    int32_t high = 0;
    int32_t low = 0;
    for (int64_t i = 0; i < count; ++i) {
        high = samples[i] > high ? samples[i] : high;
        low = samples[i] < low ? samples[i] : low;
    }
    // -INT32_MIN does not fit: report INT32_MAX for it.
    int32_t negLow = low == INT32_MIN ? INT32_MAX : -low;
    // This gives the larger of the two magnitudes: high 300 and low -500 give 500.
    return high > negLow ? high : negLow;
}

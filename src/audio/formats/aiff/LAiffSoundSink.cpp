/*
 * Writes 16-bit big-endian PCM into an AIFF file through LFileSoundSink. The base class calls the
 * header callback that CreateAiffSoundSink installs. LWriteAiffHeader builds the 54-byte
 * FORM/COMM/SSND header from the sink's position, channels and rate, and LAiffExtendedRate encodes
 * the rate.
 */
#include "audio/formats/aiff/LAiffSoundSink.h"

#include "audio/core/LSoundSamples.h"
#include "audio/formats/LAudioFileIo.h"

#include <cstring>

LPcm16BeFileSoundSink::LPcm16BeFileSoundSink(const char* path, uint32_t rate, uint8_t channels,
                                             int64_t startFrame, LFileSinkHeaderCallback header)
    : LFileSoundSink(path, rate, channels, 2, startFrame, std::move(header))
{
    // FORM size = data + 46, in 32 bits.
    SetDataLimit(0xFFFFFFFFull - 46);
}

LPcm16BeFileSoundSink::~LPcm16BeFileSoundSink() = default;

void LPcm16BeFileSoundSink::Encode(const int32_t* buffer, int64_t frames)
{
    LInternalToPcm16Be(buffer, buffer_.data(), frames * channels_);
}

void LPcm16BeFileSoundSink::EncodeInto(const int32_t* buffer, int64_t frames, uint8_t* out)
{
    LInternalToPcm16Be(buffer, out, frames * channels_);
}

void LAiffExtendedRate(uint8_t out[10], uint32_t rate)
{
    std::memset(out, 0, 10);
    if (rate == 0)
        return;
    // Shifts the rate left until its top bit is set, lowering the exponent each time. For 44100
    // (top bit 15) that takes 16 shifts, so the exponent is 15, stored with the 16383 bias as
    // 16398, and the mantissa is 0xAC440000. The low 32 mantissa bits stay zero from the memset.
    int exponent = 31;
    uint32_t mantissa = rate;
    while ((mantissa & 0x80000000u) == 0) {
        mantissa <<= 1;
        --exponent;
    }
    LPutBe16(out, static_cast<uint32_t>(16383 + exponent));
    LPutBe32(out + 2, mantissa);
}

uint32_t LWriteAiffHeader(LFileSoundSink& sink, bool final, uint32_t bits)
{
    uint64_t frames = static_cast<uint64_t>(sink.GetPosition());
    uint64_t dataBytes = frames * sink.GetFrameBytes();
    auto clamp32 = [](uint64_t v) { return v > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
    uint8_t h[kAiffHeaderBytes];
    std::memcpy(h, "FORM", 4);
    LPutBe32(h + 4, clamp32(dataBytes + 46));
    std::memcpy(h + 8, "AIFFCOMM", 8);
    LPutBe32(h + 16, 18);
    LPutBe16(h + 20, sink.GetChannels());
    LPutBe32(h + 22, clamp32(frames));
    LPutBe16(h + 26, bits);
    LAiffExtendedRate(h + 28, sink.GetRate());
    std::memcpy(h + 38, "SSND", 4);
    // Until the final call the SSND size is the streaming value; after that it counts the data
    // plus the 8 bytes of offset and block size.
    LPutBe32(h + 42, final ? clamp32(dataBytes + 8) : 0xFFFFFFFF);
    LPutBe32(h + 46, 0);
    LPutBe32(h + 50, 0);
    sink.WriteBytes(h, sizeof h);
    return kAiffHeaderBytes;
}

void CreateAiffSoundSink(LSoundSinkPtr& out, const char* path, uint32_t rate, uint8_t channels, bool scratch)
{
    auto* sink = new LPcm16BeFileSoundSink(path, rate, channels, 0, [](LFileSoundSink& sink, bool final) {
        return LWriteAiffHeader(sink, final, 16);
    });
    if (scratch)
        sink->SetScratch();
    out = sink;
}

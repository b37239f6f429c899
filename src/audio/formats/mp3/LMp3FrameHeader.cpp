/*
 * Decodes the 32-bit header word of an MPEG audio frame. LMpegParseAnyHeader checks the sync bits
 * and rejects reserved values for any layer, then derives the layer, version, sample rate and
 * frame length. LMp3ParseHeader builds on that result for layer III only and adds the CRC flag,
 * channel mode and side-information size. LMp3SameStream compares the fields that must not change
 * between frames of one stream.
 */
#include "audio/formats/mp3/LMp3FrameHeader.h"

#include "audio/formats/mp3/LMp3Tables.h"

namespace {

// Bitrates in kbit/s of layers I and II by bitrate index, where they are not layer III's.
constexpr uint16_t kLayerIBitratesV1[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                                            256, 288, 320, 352, 384, 416, 448, 0};
constexpr uint16_t kLayerIIBitratesV1[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                             128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint16_t kLayerIBitratesV2[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                            128, 144, 160, 176, 192, 224, 256, 0};

// The index is at most 14 here because 15 is rejected before this is called; MPEG-2 and 2.5 layers
// II and III share one table.
int32_t BitrateOf(int layer, bool lsf, uint32_t index)
{
    if (layer == 1)
        return lsf ? kLayerIBitratesV2[index] : kLayerIBitratesV1[index];
    if (lsf)
        return kMp3BitratesV2[index];
    return layer == 2 ? kLayerIIBitratesV1[index] : kMp3BitratesV1[index];
}

} // namespace

bool LMpegParseAnyHeader(uint32_t word, LMpegFrameSketch* sketch)
{
    // The eleven frame-sync bits must all be set.
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const uint32_t versionBits = (word >> 19) & 3;
    const uint32_t layerBits = (word >> 17) & 3;
    const uint32_t bitrateIndex = (word >> 12) & 15;
    const uint32_t rateIndex = (word >> 10) & 3;
    // Version 1, layer 0, bitrate index 15 and rate index 3 are reserved values.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    LMpegFrameSketch s;
    s.layer = uint8_t(4 - layerBits);
    s.version = versionBits == 3 ? kMp3VersionMpeg1 : versionBits == 2 ? kMp3VersionMpeg2 : kMp3VersionMpeg25;
    s.rateIndex = uint8_t(rateIndex);
    // The version enum values 0, 1 and 2 serve as shifts, so MPEG-2 halves the MPEG-1 rate and
    // MPEG-2.5 quarters it.
    s.sampleRate = kMp3SampleRatesV1[rateIndex] >> s.version;
    const bool lsf = s.version != kMp3VersionMpeg1;
    const int32_t bitrate = BitrateOf(s.layer, lsf, bitrateIndex);
    const bool padded = ((word >> 9) & 1) != 0;
    s.paddingBytes = padded ? (s.layer == 1 ? 4 : 1) : 0;
    if (bitrate != 0) {
        if (s.layer == 1)
            s.frameBytes = 12000 * bitrate / s.sampleRate * 4;
        else
            s.frameBytes = (s.layer == 3 && lsf ? 72000 : 144000) * bitrate / s.sampleRate;
        s.frameBytes += s.paddingBytes;
    }
    *sketch = s;
    return true;
}

bool LMp3ParseHeader(uint32_t word, LMp3FrameHeader* header)
{
    LMpegFrameSketch s;
    if (!LMpegParseAnyHeader(word, &s) || s.layer != 3)
        return false;
    const uint32_t bitrateIndex = (word >> 12) & 15;
    LMp3FrameHeader h;
    h.version = s.version;
    h.hasCrc = ((word >> 16) & 1) == 0;
    h.bitrateIndex = uint8_t(bitrateIndex);
    h.bitrate = h.version == kMp3VersionMpeg1 ? kMp3BitratesV1[bitrateIndex] : kMp3BitratesV2[bitrateIndex];
    h.rateIndex = s.rateIndex;
    h.sampleRate = s.sampleRate;
    // Gives rows 0..8 for the band tables, three rates per version.
    h.rateTableIndex = uint8_t(h.version * 3 + s.rateIndex);
    h.padding = uint8_t(s.paddingBytes);
    h.mode = uint8_t((word >> 6) & 3);
    h.modeExtension = uint8_t((word >> 4) & 3);
    h.channels = h.mode == kMp3ModeSingleChannel ? 1 : 2;
    const bool lsf = h.version != kMp3VersionMpeg1;
    h.samplesPerFrame = lsf ? 576 : 1152;
    // Depends only on the version and on whether the frame is mono.
    h.sideInfoBytes = lsf ? (h.channels == 1 ? 9 : 17) : (h.channels == 1 ? 17 : 32);
    h.frameBytes = s.frameBytes;
    *header = h;
    return true;
}

bool LMp3SameStream(const LMp3FrameHeader& a, const LMp3FrameHeader& b)
{
    return a.version == b.version && a.rateIndex == b.rateIndex && a.channels == b.channels;
}

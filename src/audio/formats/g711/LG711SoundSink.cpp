/*
 * Writes one byte per sample into a WAVE file, using the encoder each subclass passes in.
 * LWriteG711Header rebuilds the header from the sink's position each time the base class calls it.
 * Before the base class finishes, Finish either trims a failed file to whole frames or adds the
 * pad byte after odd data.
 */
#include "audio/formats/g711/LG711SoundSink.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/g711/LG711.h"
#include "audio/formats/wav/LWavHeaders.h"

#include <unistd.h>

uint32_t LWriteG711Header(LFileSoundSink& sink, bool, uint16_t tag)
{
    uint8_t header[kG711WavHeaderBytes];
    const int64_t position = sink.GetPosition();
    // The frame count is clamped to 32 bits. The final flag is not used, so the open and final
    // headers differ only in that count.
    const uint32_t frames = position > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
    LBuildG711WavHeader(header, tag, sink.GetRate(), sink.GetChannels(), frames);
    sink.WriteBytes(header, sizeof header);
    return kG711WavHeaderBytes;
}

LG711SoundSink::LG711SoundSink(const char* path, uint32_t rate, uint8_t channels, int64_t startFrame,
                               uint16_t tag, Encoder encoder)
    : LFileSoundSink(path, rate, channels, 1, startFrame,
                     [tag](LFileSoundSink& sink, bool final) { return LWriteG711Header(sink, final, tag); }),
      encoder_(encoder)
{
    // RIFF size = data + 50 + a pad byte, in 32 bits.
    SetDataLimit(0xFFFFFFFFull - 51);
}

LG711SoundSink::~LG711SoundSink()
{
    // The base destructor would finish without the pad byte.
    Finish();
}

void LG711SoundSink::Encode(const int32_t* buffer, int64_t frames)
{
    encoder_(buffer, buffer_.data(), static_cast<size_t>(frames) * channels_);
}

bool LG711SoundSink::Finish()
{
    const int fd = GetDescriptor();
    if (fd >= 0 && IsFailed()) {
        // After a short write the header tells the whole frames the file
        // really holds, not the frames that were offered.
        const int64_t size = LDescriptorSize(fd);
        // Example: with two channels a frame is 2 bytes, so a file 1001 bytes past the header
        // holds 500 frames. position_ then drops to 500 and the file is cut to the header plus
        // 1000 bytes.
        const int64_t held = size > GetHeaderLength() ? (size - GetHeaderLength()) / GetFrameBytes() : 0;
        if (held < position_) {
            position_ = held;
            if (ftruncate(fd, GetHeaderLength() + held * GetFrameBytes()) != 0)
                SetFailed();
        }
    } else if (fd >= 0) {
        // Each sample is one byte, so the data length is frames times channels, and the pad byte
        // goes right after it.
        const uint64_t dataBytes = static_cast<uint64_t>(position_) * channels_;
        if ((dataBytes & 1) && lseek(fd, GetHeaderLength() + static_cast<off_t>(dataBytes), SEEK_SET) >= 0) {
            const uint8_t pad = 0;
            WriteBytes(&pad, 1);
        }
    }
    return LFileSoundSink::Finish();
}

LAlawSoundSink::LAlawSoundSink(const char* path, uint32_t rate, uint8_t channels, int64_t startFrame)
    : LG711SoundSink(path, rate, channels, startFrame, 6, LEncodeALaw)
{
}

LMulawSoundSink::LMulawSoundSink(const char* path, uint32_t rate, uint8_t channels, int64_t startFrame)
    : LG711SoundSink(path, rate, channels, startFrame, 7, LEncodeMuLaw)
{
}

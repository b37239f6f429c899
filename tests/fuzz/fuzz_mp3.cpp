// Feeds arbitrary bytes to the MP3 reader as a file, then reads, seeks and
// measures the source; the same bytes also go frame by frame straight into
// the layer III decoder. Damaged streams must decode as far as they can and
// never crash, hang or read outside their buffers. The first byte chooses
// the reader's options and whether the decoder sees frames with their
// headers forced to one of a few stream kinds, and which seeks the reader
// makes. The reader opened for its facts alone (the list of recordings) must
// tell what a full open tells, and admitting a frame to the decoder (what
// opening does) must tell what decoding it tells.

#include "FuzzScratch.h"
#include "audio/formats/mp3/LMp3FrameHeader.h"
#include "audio/formats/mp3/LMp3LayerIIIDecoder.h"
#include "audio/formats/mp3/LMp3SoundSource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Headers of a few stream kinds: MPEG-1 joint stereo 128k, MPEG-1 mono with
// CRC, MPEG-2 22050 Hz joint stereo with intensity, MPEG-2.5 8000 Hz mono.
const uint32_t kForcedHeaders[] = {0xFFFB9064u, 0xFFFA90C4u, 0xFFF38074u, 0xFFE328C4u};

// Frames the decoder is given straight: enough for every path through it
// (the bit reservoir reaches back at most 511 bytes, a few frames of the
// smallest, the filter banks one frame), and small audio per input however
// long the input grows.
constexpr int kDirectFrames = 8;

void DecodeFrames(const uint8_t* data, size_t size, int forced)
{
    LMp3LayerIIIDecoder decoder;
    // Admitting uses the bit reservoir alone, which a reset empties as a new
    // decoder has it: one decoder serves every input.
    static LMp3LayerIIIDecoder admitter;
    admitter.Reset();
    static float out[1152 * 2];
    std::vector<uint8_t> frame;
    size_t pos = 0;
    int frames = 0;
    while (pos + 4 <= size && frames < kDirectFrames) {
        uint32_t word = LMp3ReadBe32(data + pos);
        if (forced >= 0)
            word = kForcedHeaders[forced];
        LMp3FrameHeader h;
        if (!LMp3ParseHeader(word, &h) || h.frameBytes == 0) {
            ++pos;
            continue;
        }
        const size_t start = pos + 4 + (h.hasCrc ? 2 : 0);
        const size_t end = pos + size_t(h.frameBytes);
        if (start > size)
            break;
        // Copied with the padding the decoder expects, at most the frame.
        const size_t available = (end < size ? end : size) - start;
        frame.assign(data + start, data + start + available);
        frame.resize(available + 16, 0);
        const LMp3LayerIIIDecoder::Result result = decoder.DecodeFrame(h, frame.data(), available, out);
        // Opening a reader only admits its first frames to learn which ones
        // decode: admitting must say what decoding says, frame after frame.
        if (admitter.AdmitFrame(h, frame.data(), available) != result)
            std::abort();
        if (result != LMp3LayerIIIDecoder::kDecoded)
            decoder.DecodeSilence(h, out);
        pos = end;
        ++frames;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(FuzzScratchFolder()) + "/input.mp3";
    // An MP3 source has one or two channels: room for 4096 frames of either.
    static int32_t buffer[4096 * 2];
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    DecodeFrames(data, size, (choice & 4) ? int((choice >> 3) & 3) : -1);

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const bool indexNow = (choice & 1) != 0;
    const bool skipCodecDelays = (choice & 2) != 0;
    LMp3SoundSource source(path.c_str(), indexNow, skipCodecDelays);
    {
        // The reader opened for its facts alone tells what a full open tells:
        // the source just opened when its options are those of Open, else
        // an Open of its own. Compared before anything is read, which may
        // correct an estimated length.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::unique_ptr<LMp3SoundSource> facts(LMp3SoundSource::OpenForFacts(fd));
        const bool sourceIsOpen = !indexNow && skipCodecDelays;
        std::unique_ptr<LMp3SoundSource> opened(sourceIsOpen ? nullptr : LMp3SoundSource::Open(path.c_str()));
        LMp3SoundSource& full = sourceIsOpen ? source : *opened;
        if (fd >= 0 && facts->GetStatus() != full.GetStatus())
            std::abort();
        if (fd >= 0 && full.GetStatus() == 0 &&
            (facts->GetRate() != full.GetRate() || facts->GetChannels() != full.GetChannels() ||
             facts->GetTotalFrames() != full.GetTotalFrames() ||
             facts->GetLeadingFramesLost() != full.GetLeadingFramesLost() ||
             facts->GetEncoderDelay() != full.GetEncoderDelay() ||
             facts->GetEncoderPadding() != full.GetEncoderPadding() ||
             facts->GetLength() != full.GetLength()))
            std::abort();
    }
    const int64_t length = source.GetLength();
    // From before the start into the first frame.
    source.Seek(-700);
    source.Read(buffer, 1000);
    // Seeks into the stream, as the input chooses: to the middle, to a
    // third, or to the middle and back to a third. Ahead near the start the
    // reader decodes on to the place; back, or far ahead, a seek decodes its
    // place afresh, which costs the frames before it.
    if (choice & 0x20) {
        source.Seek(length / 2);
        source.Read(buffer, 1500);
    }
    if (choice & 0x40) {
        source.Seek(length / 3 + 7);
        source.Read(buffer, 100);
    }
    // Then on: a few frames, and past the end of a short stream; decoding on
    // through a longer one only repeats them.
    const int64_t frames = length < 6000 ? length + 2000 : 8192;
    for (int64_t done = 0; done < frames; done += 4096)
        source.Read(buffer, 4096);
    source.Seek(length + 10);
    source.Read(buffer, 10);
    source.GetPosition();
    unlink(path.c_str());
    return 0;
}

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

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sanitizer/asan_interface.h>
#include <string>
#include <unistd.h>

namespace {

// Headers of a few stream kinds: MPEG-1 joint stereo 128k, MPEG-1 mono with
// CRC, MPEG-2 22050 Hz joint stereo with intensity, MPEG-2.5 8000 Hz mono.
const uint32_t kForcedHeaders[] = {0xFFFB9064u, 0xFFFA90C4u, 0xFFF38074u, 0xFFE328C4u};

// Frames the decoder is given straight: enough for every path through it
// (the bit reservoir reaches back at most 511 bytes, a few frames of the
// smallest, the filter banks one frame), and small audio per input however
// long the input grows. Once a frame has run with the reservoir holding as
// much as any frame can reach back for, and three frames have run, further
// frames only repeat the paths taken: a stream of big frames stops early.
constexpr int kDirectFrames = 8;
constexpr int kDirectFramesAtLeast = 3;
constexpr size_t kReservoirReach = 511;

// A frame's payload with the zero padding the decoder expects after it, in
// a block kept from input to input. The bytes past the padding are poisoned,
// so that a read beyond it is caught as at the end of a block of its own.
class FrameBlock
{
public:
    const uint8_t* Fill(const uint8_t* payload, size_t bytes)
    {
        if (bytes + kPadding > sizeof bytes_)
            std::abort();
        ASAN_UNPOISON_MEMORY_REGION(bytes_, sizeof bytes_);
        std::memcpy(bytes_, payload, bytes);
        std::memset(bytes_ + bytes, 0, kPadding);
        ASAN_POISON_MEMORY_REGION(bytes_ + bytes + kPadding, sizeof bytes_ - bytes - kPadding);
        return bytes_;
    }

private:
    static constexpr size_t kPadding = 16;
    alignas(16) uint8_t bytes_[4 + 2 + 32 + LMp3LayerIIIDecoder::kMaxMainDataBytes + kPadding];
};

void DecodeFrames(const uint8_t* data, size_t size, int forced)
{
    LMp3LayerIIIDecoder decoder;
    // Admitting uses the bit reservoir alone, which a reset empties as a new
    // decoder has it: one decoder serves every input.
    static LMp3LayerIIIDecoder admitter;
    admitter.Reset();
    static float out[1152 * 2];
    static FrameBlock frame;
    size_t pos = 0;
    int frames = 0;
    size_t mainData = 0;       // main data the frames given so far carried
    bool fullReachRun = false; // a frame has run that could reach back the whole way
    while (pos + 4 <= size && frames < kDirectFrames && !(fullReachRun && frames >= kDirectFramesAtLeast)) {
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
        const uint8_t* payload = frame.Fill(data + start, available);
        const LMp3LayerIIIDecoder::Result result = decoder.DecodeFrame(h, payload, available, out);
        // Opening a reader only admits its first frames to learn which ones
        // decode: admitting must say what decoding says, frame after frame.
        if (admitter.AdmitFrame(h, payload, available) != result)
            std::abort();
        if (result != LMp3LayerIIIDecoder::kDecoded)
            decoder.DecodeSilence(h, out);
        fullReachRun = fullReachRun || mainData >= kReservoirReach;
        const size_t side = size_t(h.sideInfoBytes);
        mainData += available > side ? available - side : 0;
        pos = end;
        ++frames;
    }
}

// What a reader tells of its stream before anything is read.
struct Facts
{
    uint8_t status = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t totalFrames = 0;
    int64_t leadingLost = 0;
    int32_t delay = 0;
    int32_t padding = 0;
    int64_t length = 0;

    explicit Facts(LMp3SoundSource& source) : status(source.GetStatus())
    {
        if (status != 0)
            return;
        rate = source.GetRate();
        channels = source.GetChannels();
        totalFrames = source.GetTotalFrames();
        leadingLost = source.GetLeadingFramesLost();
        delay = source.GetEncoderDelay();
        padding = source.GetEncoderPadding();
        length = source.GetLength();
    }
    bool operator==(const Facts&) const = default;
};

// Writes the input to the scratch file with plain calls: a stdio stream
// would cost a buffer of its own per input.
bool WriteScratch(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            break;
        data += n;
        size -= size_t(n);
    }
    close(fd);
    return size == 0;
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

    if (!WriteScratch(path, data, size))
        return 0;
    const bool indexNow = (choice & 1) != 0;
    const bool skipCodecDelays = (choice & 2) != 0;
    // The reader opened for its facts alone tells what a full open tells:
    // the source when its options are those of Open, else an Open of its
    // own. Compared before anything is read, which may correct an estimated
    // length. The readers for the comparison come and go before the source
    // is made: each takes back the decoder state the one before released,
    // where two readers open at once would cost a fresh block per input.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const Facts facts(*std::unique_ptr<LMp3SoundSource>(LMp3SoundSource::OpenForFacts(fd)));
    const bool sourceIsOpen = !indexNow && skipCodecDelays;
    std::unique_ptr<Facts> opened;
    if (!sourceIsOpen)
        opened =
            std::make_unique<Facts>(*std::unique_ptr<LMp3SoundSource>(LMp3SoundSource::Open(path.c_str())));
    LMp3SoundSource source(path.c_str(), indexNow, skipCodecDelays);
    if (fd >= 0 && facts != (sourceIsOpen ? Facts(source) : *opened))
        std::abort();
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
    // Then on: four frames, and past the end of a short stream; decoding on
    // through a longer one only repeats them.
    const int64_t frames = length < 6000 ? length + 2000 : 4 * int64_t(source.GetSamplesPerFrame());
    for (int64_t done = 0; done < frames; done += 4096)
        source.Read(buffer, std::min<int64_t>(4096, frames - done));
    source.Seek(length + 10);
    source.Read(buffer, 10);
    source.GetPosition();
    unlink(path.c_str());
    return 0;
}

// Opening WAV files: the header walk, every format tag, damaged headers, and
// files written by sox and ffmpeg.

#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/WavTestSupport.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavHeaders.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace wavtest;
using quorin::test::CaptureCommand;
using quorin::test::RunCommand;
using quorin::test::TempDir;

namespace {

// Opens WAV bytes and checks what the WAV opener reports: status code, format tag, rate, channels,
// length in frames and decoded samples. Hand-built files come from the wavtest helpers Riff, Chunk
// and Fmt and go through OpenBytes, which writes them to a temporary file and records status,
// LWavFileInfo and length in an Opened. Files made by sox and ffmpeg are compared sample by sample
// with sox's own decode, shifted right by 12 to the reader's scale. Most weight falls on damaged
// headers and on data chunks whose size reads 0, where the sound runs to the end of the file or to
// a chain of tag chunks ending it.
struct Opened
{
    uint8_t status;
    LWavFileInfo info;
    int64_t length;
};

// Writes the bytes to a fresh temporary file, opens it with the WAV opener and copies the reported
// status, header info and length into an Opened that starts value-initialised.
Opened OpenBytes(const Bytes& bytes)
{
    TempDir dir;
    std::string path = dir.Path("f.wav");
    EXPECT_TRUE(WriteFile(path, bytes));
    LSoundSourcePtr source;
    Opened o{};
    LOpenWavSoundSource(source, path.c_str(), &o.info);
    o.status = source->GetStatus();
    o.length = source->GetLength();
    return o;
}

// A data chunk of frames × frameBytes bytes of 0x11; Data(100, 4) is 400 bytes, 100 frames of
// 16-bit stereo.
Bytes Data(size_t frames, size_t frameBytes)
{
    return Chunk("data", Bytes(frames * frameBytes, 0x11));
}

TEST(WavOpener, HeaderWalkAndStatusCodes)
{
    Bytes pcm = Data(100, 4);
    Bytes fmtPcm = Chunk("fmt ", Fmt(1, 2, 44100, 16));
    Bytes foreign = Chunk("ABCD", Bytes(20, 1));
    // leading is a foreign chunk followed by a whole RIFF file, so the walk must get past 28
    // bytes, an 8-byte header and 20 of body, before RIFF.
    Bytes leading = foreign;
    Bytes riff = Riff({fmtPcm, pcm});
    leading.insert(leading.end(), riff.begin(), riff.end());
    // A RIFF chunk whose form type is AVI rather than WAVE.
    Bytes notWave = Chunk("RIFF", Bytes{'A', 'V', 'I', ' ', 0, 0, 0, 0});

    // Each case gives bytes, the status they must produce, the expected format tag (0: not
    // checked) and the length (checked only when OK). A-law 16 bits gives 400 frames because pcm's
    // 400 bytes hold one byte a sample in mono; fmt cut short declares 40 bytes where 16 follow
    // and the file ends; huge chunk before data declares 0x7FFFFFFF bytes where 4 follow, so
    // skipping it passes over the data chunk.
    struct Case
    {
        const char* name;
        Bytes bytes;
        uint8_t status;
        int32_t tag;
        int64_t length;
    } cases[] = {
        {"plain", riff, kSoundStatusOk, 1, 100},
        {"leading foreign chunk", leading, kSoundStatusOk, 1, 100},
        {"fmt 16 bytes, no extra", riff, kSoundStatusOk, 1, 100},
        {"fmt 15 bytes", Riff({Chunk("fmt ", Bytes(15, 1)), pcm}), kSoundStatusBadParameters, 0, 0},
        {"fmt 8193 bytes", Riff({Chunk("fmt ", Bytes(8193, 1)), pcm}), kSoundStatusBadParameters, 0, 0},
        {"fmt cut short", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16), 40)}), kSoundStatusBadParameters, 0, 0},
        {"extensible PCM", Riff({Chunk("fmt ", FmtExtensible(1, 2, 44100, 16)), pcm}), kSoundStatusOk, 1,
         100},
        {"extensible float", Riff({Chunk("fmt ", FmtExtensible(3, 1, 44100, 32)), pcm}), kSoundStatusOk, 3,
         100},
        {"extensible without its fields", Riff({Chunk("fmt ", Fmt(0xFFFE, 2, 44100, 16, 0, 0)), pcm}),
         kSoundStatusUnsupported, 0xFFFE, 0},
        {"extensible with a short count", Riff({Chunk("fmt ", Fmt(0xFFFE, 2, 44100, 16, 0, 10)), pcm}),
         kSoundStatusUnsupported, 0xFFFE, 0},
        {"PCM 24-bit", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 24)), Data(100, 6)}), kSoundStatusOk, 1, 100},
        {"PCM 24 bits in 32-bit containers", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 24, 8)), Data(100, 8)}),
         kSoundStatusOk, 1, 100},
        {"PCM 0 bits", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 0, 4)), pcm}), kSoundStatusBadParameters, 1, 0},
        {"PCM 40 bits", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 40)), pcm}), kSoundStatusUnsupported, 1, 0},
        {"float 16 bits", Riff({Chunk("fmt ", Fmt(3, 2, 44100, 16)), pcm}), kSoundStatusUnsupported, 3, 0},
        {"196001 Hz", Riff({Chunk("fmt ", Fmt(1, 2, 196001, 16)), pcm}), kSoundStatusBadParameters, 1, 0},
        {"0 Hz", Riff({Chunk("fmt ", Fmt(1, 2, 0, 16)), pcm}), kSoundStatusBadParameters, 1, 0},
        {"0 channels", Riff({Chunk("fmt ", Fmt(1, 0, 44100, 16, 4)), pcm}), kSoundStatusBadParameters, 1, 0},
        {"256 channels", Riff({Chunk("fmt ", Fmt(1, 256, 44100, 16, 4)), pcm}), kSoundStatusBadParameters, 1,
         0},
        {"tag 34", Riff({Chunk("fmt ", Fmt(34, 1, 8000, 4)), pcm}), kSoundStatusNotDecoded, 34, 0},
        {"tag 69", Riff({Chunk("fmt ", Fmt(69, 1, 8000, 4)), pcm}), kSoundStatusNotDecoded, 69, 0},
        {"tag 2", Riff({Chunk("fmt ", Fmt(2, 1, 8000, 4)), pcm}), kSoundStatusUnsupported, 2, 0},
        {"negative tag", Riff({Chunk("fmt ", Fmt(0x8001, 1, 8000, 16)), pcm}), kSoundStatusUnsupported,
         0x8001, 0},
        {"GSM stereo", Riff({Chunk("fmt ", Fmt(49, 2, 8000, 0, 65)), pcm}), kSoundStatusNotDecoded, 49, 0},
        // (A block align too small for the headers is raised by the source: ima_file_test.)
        {"IMA of 3 bits", Riff({Chunk("fmt ", Fmt(17, 2, 8000, 3, 8)), pcm}), kSoundStatusBadParameters, 17,
         0},
        {"A-law 16 bits", Riff({Chunk("fmt ", Fmt(6, 1, 8000, 16, 1)), pcm}), kSoundStatusOk, 6, 400},
        {"no data chunk", Riff({fmtPcm}), kSoundStatusBadParameters, 1, 0},
        {"no fmt chunk", Riff({pcm}), kSoundStatusBadParameters, 0, 0},
        {"not WAVE", notWave, kSoundStatusBadParameters, 0, 0},
        {"empty", Bytes{}, kSoundStatusBadParameters, 0, 0},
        {"tiny chunk ahead", Bytes{'A', 'B', 'C', 'D', 2, 0, 0, 0, 0, 0, 0, 0}, kSoundStatusBadParameters, 0,
         0},
        {"huge chunk before data", Riff({fmtPcm, Chunk("LIST", Bytes(4, 0), 0x7FFFFFFF), pcm}),
         kSoundStatusBadParameters, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o = OpenBytes(c.bytes);
        EXPECT_EQ(o.status, c.status);
        if (c.tag != 0) {
            EXPECT_EQ(o.info.formatTag, c.tag);
        }
        if (c.status == kSoundStatusOk) {
            EXPECT_EQ(o.length, c.length);
        }
    }

    // Without an info pointer and at a path that cannot exist, opening fails with
    // kSoundStatusCannotOpen.
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, "/nonexistent/folder/x.wav");
    EXPECT_EQ(source->GetStatus(), kSoundStatusCannotOpen);
}

// The same 64 mono 16-bit samples at 32000 Hz must read back whatever order the fmt, data and
// metadata chunks come in, and no chunk after data may add to the length.
TEST(WavOpener, OddChunkOrdersAndMetadataChunks)
{
    // Samples step by 100 from −3000 to 3300.
    std::vector<int16_t> samples;
    for (int i = 0; i < 64; ++i)
        samples.push_back(static_cast<int16_t>(i * 100 - 3000));
    Bytes data = Chunk("data", Pcm16(samples));
    Bytes fmt = Chunk("fmt ", Fmt(1, 1, 32000, 16));
    // A LIST/INFO chunk holding one INAM entry of 3 bytes padded to 4.
    Bytes info = Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0, 0});
    Bytes odd = Chunk("odd ", Bytes(7, 9)); // padded to 8
    // fact gives 64 frames, the same count the data holds.
    Bytes fact = Chunk("fact", Bytes{64, 0, 0, 0});
    Bytes junk = Chunk("JUNK", Bytes(28, 0));
    struct Case
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"LIST and JUNK before fmt", Riff({info, junk, fmt, data})},
        {"odd-sized chunk and fact between", Riff({fmt, odd, fact, data, info})},
        {"data before fmt", Riff({data, fmt, info})},
        {"metadata after data", Riff({fmt, data, junk, info})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.Path("o.wav");
        ASSERT_TRUE(WriteFile(path, c.bytes));
        LSoundSourcePtr source;
        LOpenWavSoundSource(source, path.c_str());
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(source->GetRate(), 32000);
        ASSERT_EQ(source->GetLength(), 64);
        std::vector<int32_t> got(64);
        source->Read(got.data(), 64);
        // The reader returns each 16-bit sample multiplied by 16.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(got[i], samples[i] * 16);
    }
}

// The G.711 codings take one byte a sample whatever the bits field holds:
// a file whose field says 0, 16 or 4 decodes to the very samples of the same
// bytes marked 8 bits.
TEST(WavOpener, G711IgnoresItsBitsField)
{
    // 37 is odd, so i · 37 + 11 modulo 256 takes each byte value once: all 256 codes, 128 stereo
    // frames.
    Bytes codes;
    for (int i = 0; i < 256; ++i)
        codes.push_back(static_cast<uint8_t>(i * 37 + 11));
    for (const uint16_t tag : {uint16_t(6), uint16_t(7)}) {
        std::vector<int32_t> expected;
        // The first pass, marked 8 bits, sets expected; the later bits fields must decode to the
        // same samples.
        for (const uint16_t bits : {uint16_t(8), uint16_t(0), uint16_t(16), uint16_t(4)}) {
            SCOPED_TRACE("tag " + std::to_string(tag) + ", " + std::to_string(bits) + " bits");
            TempDir dir;
            const std::string path = dir.Path("g711.wav");
            ASSERT_TRUE(
                WriteFile(path, Riff({Chunk("fmt ", Fmt(tag, 2, 8000, bits, 2)), Chunk("data", codes)})));
            LSoundSourcePtr source;
            LOpenWavSoundSource(source, path.c_str());
            ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
            ASSERT_EQ(source->GetChannels(), 2);
            ASSERT_EQ(source->GetLength(), 128);
            std::vector<int32_t> got(256);
            ASSERT_EQ(source->Read(got.data(), 128), 128);
            if (expected.empty())
                expected = got;
            EXPECT_EQ(got, expected);
        }
        // Checked once per tag on the 8-bit result, so an all-zero decode cannot pass as
        // agreement.
        EXPECT_NE(std::count(expected.begin(), expected.end(), 0), 256) << "the samples are sound";
    }
}

TEST(WavOpener, Rf64TakesTheDataSizeFromDs64)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < 64; ++i)
        samples.push_back(static_cast<int16_t>(i * 7));
    // ds64 body: 64-bit RIFF size, 64-bit data size of 128 bytes, 64-bit sample count of 64, and a
    // table length of 0, the 64-bit values as little-endian 32-bit halves.
    Bytes ds64;
    PutLe32(ds64, 0); // RIFF size, 64-bit (not used)
    PutLe32(ds64, 0);
    PutLe32(ds64, 128); // data size, 64-bit
    PutLe32(ds64, 0);
    PutLe32(ds64, 64); // sample count
    PutLe32(ds64, 0);
    PutLe32(ds64, 0); // table length
    Bytes body{'W', 'A', 'V', 'E'};
    // The data chunk declares 0xFFFFFFFF, so its size must come from ds64: 128 bytes, 64 mono
    // 16-bit frames; the RF64 size is 0xFFFFFFFF too.
    for (const Bytes& c : {Chunk("ds64", ds64), Chunk("fmt ", Fmt(1, 1, 8000, 16)),
                           Chunk("data", Pcm16(samples), 0xFFFFFFFF), Chunk("LIST", Bytes(40, 'x'))})
        body.insert(body.end(), c.begin(), c.end());
    Bytes file = Chunk("RF64", body, 0xFFFFFFFF);
    Opened o = OpenBytes(file);
    EXPECT_EQ(o.status, kSoundStatusOk);
    EXPECT_EQ(o.length, 64); // the LIST chunk after the data is not audio
    EXPECT_EQ(o.info.dataSize64, 128);
}

// Decodes path with sox to signed 32-bit samples.
std::vector<int32_t> SoxDecode(const TempDir& dir, const std::string& path)
{
    std::string raw = dir.Path("sox.raw");
    // Signed 32-bit little-endian raw samples, read back by ReadS32.
    EXPECT_EQ(RunCommand("sox " + Quote(path) + " -t s32 -e signed -L " + Quote(raw)), 0);
    return ReadS32(raw);
}

// Opens path through the general opener and reads its whole length into length × channels samples;
// frames and channels, when given, receive those two counts.
std::vector<int32_t> OurDecode(const std::string& path, int64_t* frames = nullptr, int* channels = nullptr)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    EXPECT_EQ(source->GetStatus(), kSoundStatusOk);
    int64_t length = source->GetLength();
    std::vector<int32_t> v(static_cast<size_t>(length * source->GetChannels()));
    source->Read(v.data(), length);
    if (frames)
        *frames = length;
    if (channels)
        *channels = source->GetChannels();
    return v;
}

TEST(WavOpener, SoxPcmDecodesToSoxSamples)
{
    QUORIN_REQUIRE_TOOL("sox");
    struct Case
    {
        const char* args;
        int shift; // sox's 32-bit scale down to the internal scale
    } cases[] = {
        {"-r 22050 -c 1 -b 8", 12},  {"-r 44100 -c 2 -b 16", 12}, {"-r 48000 -c 2 -b 24", 12},
        {"-r 96000 -c 3 -b 24", 12}, {"-r 8000 -c 1 -b 32", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        std::string path = dir.Path("in.wav");
        // 0.3 s of three sines at −1 dB with dither, so low bits vary at every sample size.
        ASSERT_EQ(RunCommand(std::string("sox -n ") + c.args + " " + Quote(path) +
                             " synth 0.3 sine 440 sine 1234 sine 90 gain -1 dither"),
                  0);
        std::vector<int32_t> ref = SoxDecode(dir, path);
        std::vector<int32_t> ours = OurDecode(path);
        ASSERT_EQ(ours.size(), ref.size());
        // Every sample equals sox's 32-bit value shifted right by 12, for 8-, 16-, 24- and 32-bit
        // input alike.
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(ours[i], ref[i] >> c.shift) << i;
    }
}

TEST(WavOpener, SoxCodedFilesDecodeToSoxSamples)
{
    QUORIN_REQUIRE_TOOL("sox");
    // samples is 0.3 s × rate × channels: 8000 × 0.3 = 2400 for mono A-law, 44100 × 0.3 × 2 =
    // 26460 for stereo IMA.
    struct Case
    {
        const char* args;
        size_t samples; // 0.3 s of every channel
    } cases[] = {
        {"-r 8000 -c 1 -e a-law", 2400},
        {"-r 8000 -c 2 -e u-law", 4800},
        {"-r 22050 -c 1 -e ima-adpcm", 6615},
        {"-r 44100 -c 2 -e ima-adpcm", 26460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        std::string path = dir.Path("in.wav");
        ASSERT_EQ(
            RunCommand(std::string("sox -n ") + c.args + " " + Quote(path) + " synth 0.3 sine 440 sine 1234"),
            0);
        std::vector<int32_t> ref = SoxDecode(dir, path);
        std::vector<int32_t> ours = OurDecode(path);
        // sox pads its last IMA ADPCM block with silence and decodes the
        // padding too; its "fact" chunk counts the frames it made, which are
        // the file's length.
        ASSERT_EQ(ours.size(), c.samples);
        ASSERT_GE(ref.size(), ours.size());
        // Only our length of sox's samples is compared, since sox's decode runs on into the
        // padding.
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], ref[i] >> 12) << i;
    }
}

TEST(WavOpener, FfmpegFilesOpen)
{
    QUORIN_REQUIRE_TOOL("ffmpeg");
    QUORIN_REQUIRE_TOOL("sox");
    // Each ffmpeg file is 0.25 s at 44100 Hz, 11025 frames; the extensible files must report the
    // tag of their subformat, 1 or 3.
    struct Case
    {
        const char* name;
        const char* args;
        int channels;
        int32_t tag;
    } cases[] = {
        {"extensible 6 channels", "-ac 6 -c:a pcm_s16le", 6, 1},
        {"extensible 24-bit", "-ac 2 -c:a pcm_s24le", 2, 1},
        {"32-bit float", "-ac 2 -c:a pcm_f32le", 2, 3},
        {"LIST/INFO", "-ac 2 -c:a pcm_s16le -metadata title=Song -metadata artist=Band", 2, 1},
        {"bext", "-ac 1 -c:a pcm_s16le -write_bext 1 -metadata description=Tape", 1, 1},
        {"JUNK reserved for ds64", "-ac 2 -c:a pcm_s16le -rf64 auto", 2, 1},
        {"u8", "-ac 1 -c:a pcm_u8", 1, 1},
        {"RF64", "-ac 2 -c:a pcm_s16le -rf64 always -metadata title=x", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.Path("ff.wav");
        ASSERT_EQ(
            RunCommand(std::string("ffmpeg -v error -nostdin -f lavfi -i sine=frequency=500:duration=0.25 "
                                   "-ar 44100 ") +
                       c.args + " -y " + Quote(path)),
            0);
        LSoundSourcePtr source;
        LWavFileInfo info;
        LOpenWavSoundSource(source, path.c_str(), &info);
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(info.formatTag, c.tag);
        EXPECT_EQ(source->GetChannels(), c.channels);
        EXPECT_EQ(source->GetRate(), 44100);
        EXPECT_EQ(source->GetLength(), 11025);
        std::vector<int32_t> ref = SoxDecode(dir, path);
        std::vector<int32_t> ours = OurDecode(path);
        ASSERT_EQ(ours.size(), ref.size());
        for (size_t i = 0; i < ref.size(); ++i) {
            if (c.tag == 3) // float rounds on each side differently: within one internal step
                ASSERT_NEAR(ours[i], ref[i] >> 12, 1) << i;
            else
                ASSERT_EQ(ours[i], ref[i] >> 12) << i;
        }
    }
}

TEST(WavOpener, Mp3InsideWav)
{
    QUORIN_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    std::string path = dir.Path("mp3.wav");
    ASSERT_EQ(RunCommand("ffmpeg -v error -nostdin -f lavfi -i sine=frequency=500:duration=1 -ar 44100 -ac 2 "
                         "-c:a libmp3lame -b:a 128k -f wav -y " +
                         Quote(path)),
              0);
    LSoundSourcePtr source;
    LWavFileInfo info;
    LOpenWavSoundSource(source, path.c_str(), &info);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    // An MP3 stream in a WAV container reports tag 85 and decodes through the WAV opener.
    EXPECT_EQ(info.formatTag, 85);
    EXPECT_EQ(source->GetRate(), 44100);
    EXPECT_EQ(source->GetChannels(), 2);
    // Without an encoder tag the encoder's delay and padding stay in: whole frames of 1152.
    EXPECT_GE(source->GetLength(), 44100);
    // Upper bound 44100 + 2 × 1152: one second plus up to two frames of delay and padding.
    EXPECT_LE(source->GetLength(), 44100 + 2 * 1152);
    std::vector<int32_t> v(2 * 8192);
    // Reads 8192 frames from frame 10000, well inside the tone and past the encoder's start.
    source->Seek(10000);
    source->Read(v.data(), 8192);
    int32_t peak = 0;
    for (int32_t s : v)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 524288 / 16); // ffmpeg's test sine peaks near -21 dBFS: clearly not silence
}

TEST(WavOpener, TruncatedSoxFileOpensWithWhatIsThere)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    std::string path = dir.Path("in.wav");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth 1 sine 440"), 0);
    Bytes b = ReadFile(path);
    b.resize(b.size() - 4000 - 3); // cut mid-frame
    ASSERT_TRUE(WriteFile(path, b));
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    // 1 s of stereo 16-bit is 176400 data bytes; cutting 4003 leaves 172397, which is 43099 whole
    // 4-byte frames and one byte, so the length is 44100 − 1001.
    EXPECT_EQ(source->GetLength(), 44100 - 1001);
}

} // namespace

// What ffprobe counts of a file's first audio stream, in frames.
int64_t FfprobeFrames(const std::string& path)
{
    std::string out =
        CaptureCommand("ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of "
                       "default=noprint_wrappers=1:nokey=1 " +
                       Quote(path));
    // Returns −1 when ffprobe prints nothing or a value not starting with a digit, such as N/A, so
    // a missing count never equals a real one.
    return !out.empty() && std::isdigit(static_cast<unsigned char>(out[0])) ? std::stoll(out) : -1;
}

// A writer killed before it could go back to its header (a recorder, or a
// stream written to a pipe) leaves a "data" size of 0, often a RIFF size of 0
// too, with the sound after it. The sound is read to the end of the file, in
// whole frames, as other programs read it, up to a chain of tag chunks that
// runs exactly to the end of the file; a data chunk that is really empty,
// followed by such chunks, stays empty.
TEST(WavOpener, DataSizeZeroWithSoundAfterItReadsToTheEnd)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    // sox writing to a pipe leaves its own placeholder sizes, which it and we read past.
    const std::string streamed = dir.Path("streamed.wav");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 440 | cat > " + Quote(streamed)),
              0);
    const Bytes original = ReadFile(streamed);
    ASSERT_GT(original.size(), 44u);
    // sox's streamed header is the plain 44 bytes: RIFF size at 4, data id at 36, data size at 40,
    // sound from 44.
    ASSERT_EQ(std::string(original.begin() + 36, original.begin() + 40), "data");
    const Bytes header(original.begin(), original.begin() + 44);
    const Bytes sound(original.begin() + 44, original.end());
    const std::vector<int32_t> reference = SoxDecode(dir, streamed);
    // 2 s at 44100 Hz is 88200 frames, 176400 samples over two channels.
    ASSERT_EQ(reference.size(), 2u * 88200);

    const Bytes info =
        Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'S', 'o', 'n', 'g'});
    Bytes id3 = Chunk("id3 ", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
    Bytes id3v1{'T', 'A', 'G'};
    // An ID3v1 record: TAG and spaces to 128 bytes.
    id3v1.resize(128, ' ');
    struct Case
    {
        const char* name;
        int64_t riffSize;   // -1: the true size of the file
        Bytes sound;        // after the data chunk's header
        Bytes after;        // after the sound
        int64_t frames;     // what we read (and ffprobe counts, where it reads the file)
        bool ffprobeAgrees; // ffprobe's count is ours
    } cases[] = {
        {"RIFF and data sizes 0", 0, sound, {}, 88200, true},
        {"a true RIFF size, data size 0", -1, sound, {}, 88200, true},
        {"the RIFF size of an empty file, data size 0", 36, sound, {}, 88200, true},
        {"a frame cut short at the end", 0, sound, Bytes(3, 0x55), 88200, false},
        {"an INFO list after the sound", 0, sound, info, 88200, false},
        {"an INFO list and an id3 chunk after the sound", 0, sound,
         [&] {
             Bytes b = info;
             b.insert(b.end(), id3.begin(), id3.end());
             return b;
         }(),
         88200, false},
        {"an empty data chunk, then an INFO list", -1, {}, info, 0, false},
        {"an empty data chunk, then an INFO list and an id3 chunk",
         0,
         {},
         [&] {
             Bytes b = info;
             b.insert(b.end(), id3.begin(), id3.end());
             return b;
         }(),
         0,
         false},
        {"an empty data chunk, then an INFO list and an ID3v1 record",
         -1,
         {},
         [&] {
             Bytes b = info;
             b.insert(b.end(), id3v1.begin(), id3v1.end());
             return b;
         }(),
         0,
         false},
        {"an empty data chunk ending the file", 0, {}, {}, 0, false}, // ffprobe: no count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = header;
        file.insert(file.end(), c.sound.begin(), c.sound.end());
        file.insert(file.end(), c.after.begin(), c.after.end());
        // Case −1 becomes file size − 8, the true RIFF size; 36 is the RIFF size of a header whose
        // data is empty, 44 − 8.
        const uint32_t riff = static_cast<uint32_t>(c.riffSize < 0 ? file.size() - 8 : c.riffSize);
        // Writes the RIFF size little-endian at bytes 4 to 7 and zeroes the data size at 40 to 43,
        // which every case has.
        for (int i = 0; i < 4; ++i) {
            file[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
            file[40 + i] = 0;
        }
        const std::string path = dir.Path("z0.wav");
        ASSERT_TRUE(WriteFile(path, file));
        LSoundSourcePtr source;
        LWavFileInfo found;
        LOpenWavSoundSource(source, path.c_str(), &found);
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(found.dataSize, 0u);
        ASSERT_EQ(source->GetLength(), c.frames);
        EXPECT_FALSE(source->IsMoreDataPending());
        if (c.frames > 0) {
            // Room for 88200 + 32 frames, filled with 7 so that zeros past the sound show the
            // source wrote them; Read must stop at 88200.
            std::vector<int32_t> got(2 * 88200 + 64, 7);
            ASSERT_EQ(source->Read(got.data(), 88200 + 32), 88200);
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_EQ(got[i], reference[i] >> 12) << i;
            // Nothing after the sound comes out as sound.
            EXPECT_TRUE(std::all_of(got.begin() + 2 * 88200, got.end(), [](int32_t s) { return s == 0; }));
        }
        // Only the first three cases, with nothing after the sound, claim ffprobe agrees, and it
        // is consulted only where installed.
        if (c.ffprobeAgrees && quorin::test::HaveTool("ffprobe")) {
            EXPECT_EQ(FfprobeFrames(path), c.frames);
        }
    }
}

// Sound in other codings and of odd sizes after a data size of 0: whole
// frames, and the chunk's padded size ending where its tags start.
TEST(WavOpener, DataSizeZeroInOtherCodingsAndOddSizes)
{
    const Bytes info = Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0});
    // frames counts whole frames only: 1001 bytes of 16-bit stereo are 250 frames of 4 bytes with
    // 1 left over, 1001 bytes of 8-bit stereo 500 frames, and 1001 bytes of 32-bit float mono 250.
    struct Case
    {
        const char* name;
        Bytes fmt;
        size_t soundBytes;
        bool tagsAfter; // an INFO list after the sound and its pad byte
        int64_t frames;
    } cases[] = {
        {"8-bit mono, odd, at the end", Fmt(1, 1, 8000, 8), 1001, false, 1001},
        {"8-bit mono, an INFO list after", Fmt(1, 1, 8000, 8), 1000, true, 1000},
        {"8-bit stereo, a half frame at the end", Fmt(1, 2, 8000, 8), 1001, false, 500},
        {"16-bit stereo, a partial frame and its pad byte before an INFO list", Fmt(1, 2, 8000, 16), 1001,
         true, 250},
        {"A-law stereo, an INFO list after", Fmt(6, 2, 8000, 8, 2), 1000, true, 500},
        {"u-law mono, at the end", Fmt(7, 1, 8000, 8, 1), 999, false, 999},
        {"float mono, a partial sample at the end", Fmt(3, 1, 8000, 32), 1001, false, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sound(c.soundBytes);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = static_cast<uint8_t>(0x80 + (i * 13) % 61);
        Bytes file{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        const Bytes fmt = Chunk("fmt ", c.fmt);
        file.insert(file.end(), fmt.begin(), fmt.end());
        // The declared data size is 0; Chunk's pad byte after odd sound is kept only when an INFO
        // list follows, since otherwise the file ends with the sound itself.
        const Bytes data = Chunk("data", sound, 0); // with a pad byte when odd
        file.insert(file.end(), data.begin(), c.tagsAfter ? data.end() : data.begin() + 8 + sound.size());
        if (c.tagsAfter)
            file.insert(file.end(), info.begin(), info.end());
        Opened o = OpenBytes(file);
        ASSERT_EQ(o.status, kSoundStatusOk);
        EXPECT_EQ(o.length, c.frames);
    }
}

// Sound after a data size of 0 whose bytes look like a chunk at every step
// ("LIST" of size 0 over and over) yet stop three bytes short of a chain
// that ends the file: all of it is sound. Each offset's chain is settled
// once; walked again from every "LIST", these took minutes to open, and
// the 16 MiB the search reads, days.
TEST(WavOpener, DataSizeZeroBeforeBytesThatLookLikeChunksEverywhereIsAllSound)
{
    // 32768 fake LIST headers of size 0, 262144 bytes, then 3 bytes, so no chain of them ends
    // exactly at the end of the file.
    Bytes sound;
    for (int i = 0; i < 32768; ++i)
        sound.insert(sound.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0});
    sound.insert(sound.end(), {1, 2, 3});
    // RIFF size 0 here and a data size of 0 below: the length must come from the bytes after the
    // data header.
    Bytes file{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 8000, 8));
    file.insert(file.end(), fmt.begin(), fmt.end());
    file.insert(file.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    file.insert(file.end(), sound.begin(), sound.end());
    Opened o = OpenBytes(file);
    ASSERT_EQ(o.status, kSoundStatusOk);
    // 8-bit mono: one frame per byte, 262147 frames.
    EXPECT_EQ(o.length, static_cast<int64_t>(sound.size()));
}

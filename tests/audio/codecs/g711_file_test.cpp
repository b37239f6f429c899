// A-law and mu-law WAV files through the WAV opener and the sink factory:
// sox's files decode to sox's samples, ours open everywhere with the right
// format and samples, headers and pad bytes, reading edges, short writes.
// Also the GSM and IMA ADPCM readers and the GSM writer as the opener and
// factory hand them out.

#include "audio/codecs/CodecTestFiles.h"
#include "audio/formats/g711/LG711.h"
#include "audio/formats/g711/LG711SoundSink.h"
#include "audio/formats/g711/LG711SoundSource.h"
#include "audio/formats/gsm/LGsmSoundSource.h"
#include "audio/formats/ima/LImaAdpcmSoundSource.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavSampleWriter.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// Writes 16-bit samples through a sink in uneven pieces (at most 8192 frames each).
void WriteAll(LSoundSinkPtr& sink, const std::vector<int16_t>& pcm, int channels)
{
    // pcm holds interleaved samples, so the frame count is its size over the channel count; any
    // trailing partial frame is never written.
    const int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    std::vector<int32_t> block;
    int64_t at = 0;
    for (int step = 1; at < frames; ++step) {
        // Piece sizes run from 1 to kSoundBlockFrames and change with each step, so writes rarely
        // fall on block edges. Step 1 asks for 1238 frames and step 2 for 2475. The last piece is
        // cut to the frames left.
        const int64_t n = std::min<int64_t>(frames - at, step * 1237 % kSoundBlockFrames + 1);
        block.resize(static_cast<size_t>(n * channels));
        for (int64_t i = 0; i < n * channels; ++i)
            block[i] = pcm[at * channels + i] * 16;
        sink->Write(block.data(), n);
        at += n;
    }
}

// One parameter row per coding and channel count. It holds the WAV format tag and the names each
// outside tool prints for that coding.
struct G711Case
{
    const char* name;
    uint16_t tag;
    const char* soxEncoding;
    const char* soxiName;
    const char* ffprobeCodec;
    const char* sndfileFormat;
    int channels;
};

// A-law rows use tag 6 and mu-law rows tag 7; each coding is tried in mono and stereo.
const G711Case kCases[] = {
    {"AlawMono", 6, "a-law", "A-law", "pcm_alaw", "Format      : 0x00010011", 1},
    {"AlawStereo", 6, "a-law", "A-law", "pcm_alaw", "Format      : 0x00010011", 2},
    {"MulawMono", 7, "u-law", "u-law", "pcm_mulaw", "Format      : 0x00010010", 1},
    {"MulawStereo", 7, "u-law", "u-law", "pcm_mulaw", "Format      : 0x00010010", 2},
};

} // namespace

// Each test gets its own TempDir for its input, coded and raw files.
class G711Files : public ::testing::TestWithParam<G711Case>
{
protected:
    TempDir dir_;
};

TEST_P(G711Files, SoxFilesDecodeToSoxsSamples)
{
    const G711Case& c = GetParam();
    QUORIN_REQUIRE_TOOL("sox");
    // The frame count is two seconds at 8000 Hz plus three, so the length is not a round number.
    const std::vector<int16_t> pcm = SpeechLikeSignal(8000 * 2 + 3, c.channels, 8000, 3);
    const std::string in = dir_.Path("in.wav"), coded = dir_.Path("coded.wav");
    ASSERT_TRUE(WriteWav16(in, 8000, c.channels, pcm));
    // -D turns off sox's dither, so the coded file and sox's decode are repeatable.
    ASSERT_EQ(RunCommand("sox -D " + Quote(in) + " -e " + c.soxEncoding + " " + Quote(coded)), 0);
    const std::vector<int16_t> theirs = SoxDecode(coded, dir_.Path("coded.raw"));

    LSoundSourcePtr source;
    LWavFileInfo info;
    // The third argument receives the header fields, including the format tag checked below.
    LOpenWavSoundSource(source, coded.c_str(), &info);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(info.formatTag, c.tag);
    EXPECT_EQ(source->GetChannels(), c.channels);
    EXPECT_EQ(source->GetRate(), 8000);
    EXPECT_EQ(source->GetPeakLimit(), kG711PeakLimit);
    // sox's raw decode is interleaved, so its sample count must equal our frame length times the
    // channel count.
    ASSERT_EQ(source->GetLength() * c.channels, static_cast<int64_t>(theirs.size()));
    const std::vector<int32_t> ours = ReadFrames(source, source->GetLength());
    for (size_t i = 0; i < theirs.size(); ++i)
        ASSERT_EQ(ours[i], theirs[i] * 16) << "sample " << i;
}

TEST_P(G711Files, OurFilesOpenEverywhereWithTheRightFormatAndSamples)
{
    const G711Case& c = GetParam();
    QUORIN_REQUIRE_TOOL("sox");
    const std::vector<int16_t> pcm = SpeechLikeSignal(8000 * 2 + 1, c.channels, 8000, 8);
    const int64_t frames = static_cast<int64_t>(pcm.size()) / c.channels;
    const std::string path = dir_.Path("ours.wav");
    {
        LWaveFormatBlock format;
        format.formatTag = c.tag;
        format.channels = static_cast<uint16_t>(c.channels);
        format.sampleRate = 8000;
        format.bitsPerSample = 8;
        LSoundSinkPtr sink;
        // The factory picks the writer from formatTag. A failed sink reports it through IsFailed
        // rather than leaving sink empty.
        CreateSoundSinkForFormat(sink, path.c_str(), format);
        ASSERT_FALSE(sink->IsFailed());
        WriteAll(sink, pcm, c.channels);
        // Finish must return true for a write that succeeded; the header is only checked after it.
        EXPECT_TRUE(sink->Finish());
    }
    EXPECT_EQ(CaptureCommand("soxi -e " + Quote(path)), std::string(c.soxiName) + "\n");
    EXPECT_EQ(CaptureCommand("soxi -r " + Quote(path)), "8000\n");
    EXPECT_EQ(CaptureCommand("soxi -c " + Quote(path)), std::to_string(c.channels) + "\n");
    // soxi -s prints samples per channel, which is the frame count.
    EXPECT_EQ(CaptureCommand("soxi -s " + Quote(path)), std::to_string(frames) + "\n");
    if (HaveTool("ffprobe")) {
        const std::string probe = CaptureCommand(
            "ffprobe -v error -count_packets -show_entries stream=codec_name,sample_rate,channels,"
            "duration_ts -of default=nw=1 " +
            Quote(path));
        EXPECT_NE(probe.find(std::string("codec_name=") + c.ffprobeCodec), std::string::npos) << probe;
        EXPECT_NE(probe.find("sample_rate=8000"), std::string::npos) << probe;
        EXPECT_NE(probe.find("channels=" + std::to_string(c.channels)), std::string::npos) << probe;
        EXPECT_NE(probe.find("duration_ts=" + std::to_string(frames)), std::string::npos) << probe;
    }
    if (HaveTool("sndfile-info")) {
        const std::string info = CaptureCommand("sndfile-info " + Quote(path));
        EXPECT_NE(info.find(c.sndfileFormat), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate : 8000"), std::string::npos) << info;
        EXPECT_NE(info.find("Channels    : " + std::to_string(c.channels)), std::string::npos) << info;
        EXPECT_NE(info.find("Frames      : " + std::to_string(frames)), std::string::npos) << info;
    }

    // sox and we expand the same codes to the same samples, and the codes
    // are the ones our encoder gives the original.
    const std::vector<int16_t> theirs = SoxDecode(path, dir_.Path("ours.raw"));
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    const std::vector<int32_t> ours = ReadFrames(source, source->GetLength());
    ASSERT_EQ(theirs.size(), pcm.size());
    ASSERT_EQ(ours.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        ASSERT_EQ(ours[i], theirs[i] * 16) << i;
        uint8_t code;
        // Re-encoding each original sample must give the code the file holds; its expansion must
        // equal what the source read. This ties our encoder to the file and not just our decoder.
        if (c.tag == 6)
            LLinearToALaw(code, pcm[i] * 16);
        else
            LLinearToMuLaw(code, pcm[i] * 16);
        ASSERT_EQ(ours[i], c.tag == 6 ? LALawToInternal(code) : LMuLawToInternal(code)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, G711Files, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<G711Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(G711Header, LayoutPadByteAndResume)
{
    TempDir dir;
    const std::string path = dir.Path("h.wav");
    {
        LSoundSinkPtr sink;
        // Arguments after the path are rate, channels, format tag and the frame to start at. Tag 7
        // is mu-law, starting at frame 0. The sink is dropped without Finish, and the checks below
        // show the header is still complete.
        CreateWavSampleWriter(sink, path.c_str(), 11025, 1, 7, 0);
        ASSERT_FALSE(sink->IsFailed());
        std::vector<int32_t> samples(3, 0);
        sink->Write(samples.data(), 3);
    }
    std::vector<uint8_t> b = wavtest::ReadFile(path);
    // 58 + 3 data bytes + one pad byte, counted by the RIFF size only.
    ASSERT_EQ(b.size(), 62u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size is 62 minus the 8-byte RIFF header: 54, which counts the pad byte.
    EXPECT_EQ(wavtest::GetLe32(b, 4), 54u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // An 18-byte fmt payload: the 16 base bytes plus a 2-byte extension size, which is 0 at offset
    // 36.
    EXPECT_EQ(wavtest::GetLe32(b, 16), 18u);
    EXPECT_EQ(wavtest::GetLe16(b, 20), 7);
    EXPECT_EQ(wavtest::GetLe16(b, 22), 1);
    EXPECT_EQ(wavtest::GetLe32(b, 24), 11025u);
    // Byte rate = 11025 frames × 1 channel × 1 byte.
    EXPECT_EQ(wavtest::GetLe32(b, 28), 11025u);
    EXPECT_EQ(wavtest::GetLe16(b, 32), 1);
    EXPECT_EQ(wavtest::GetLe16(b, 34), 8);
    EXPECT_EQ(wavtest::GetLe16(b, 36), 0);
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
    EXPECT_EQ(wavtest::GetLe32(b, 42), 4u);
    // The fact chunk's frame count, 3, matches the frames written.
    EXPECT_EQ(wavtest::GetLe32(b, 46), 3u);
    EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 54), "data");
    // The data size is 3, without the pad byte.
    EXPECT_EQ(wavtest::GetLe32(b, 54), 3u);
    EXPECT_EQ(b[58], 0xFF); // mu-law zero
    EXPECT_EQ(b[61], 0x00);

    // Resuming at frame 2 drops what followed and goes on from there.
    {
        LSoundSinkPtr sink;
        // Start frame 2 keeps frames 0 and 1 and puts the writer's position there. Everything
        // after frame 2 in the old file is dropped.
        CreateWavSampleWriter(sink, path.c_str(), 11025, 1, 7, 2);
        ASSERT_FALSE(sink->IsFailed());
        EXPECT_EQ(sink->GetPosition(), 2);
        std::vector<int32_t> samples(2, 524288);
        sink->Write(samples.data(), 2);
    }
    b = wavtest::ReadFile(path);
    // 2 kept and 2 new frames make 4 data bytes, which is even, so no pad byte is needed and the
    // file is still 62 bytes.
    ASSERT_EQ(b.size(), 62u);
    EXPECT_EQ(wavtest::GetLe32(b, 46), 4u);
    EXPECT_EQ(wavtest::GetLe32(b, 54), 4u);
    // 524288 is 32768 × 16. Both new frames hold that value, so both bytes are the same code.
    EXPECT_EQ(b[60], 0x80);
    EXPECT_EQ(b[61], 0x80);

    // Other tags are not the G.711 writer's.
    LSoundSinkPtr other;
    // Tag 1 is not a G.711 coding, so this writer returns a failed sink for it.
    CreateWavSampleWriter(other, dir.Path("pcm.wav").c_str(), 44100, 2, 1, 0);
    EXPECT_TRUE(other->IsFailed());
}

TEST(G711Source, ReadingEdges)
{
    TempDir dir;
    const std::string path = dir.Path("e.wav");
    // 10 stereo A-law frames but only 15 bytes in the file.
    {
        LSoundSinkPtr sink;
        // Tag 6 is A-law, 2 channels. The ramp gives each of the 20 samples a different value.
        CreateWavSampleWriter(sink, path.c_str(), 8000, 2, 6, 0);
        std::vector<int32_t> ramp(20);
        for (int i = 0; i < 20; ++i)
            ramp[i] = (i + 1) * 20000;
        sink->Write(ramp.data(), 10);
    }
    std::vector<uint8_t> bytes = wavtest::ReadFile(path);
    // 15 data bytes hold 7 whole stereo frames and half of an eighth. The header still claims 10
    // frames.
    bytes.resize(58 + 15);
    ASSERT_TRUE(wavtest::WriteFile(path, bytes));

    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    // The length comes from the bytes present, and the odd 15th byte is ignored.
    EXPECT_EQ(source->GetLength(), 7); // whole frames the file holds
    std::vector<int32_t> out(20, 99);
    // Reading 10 frames goes past the 7 held. The 14 held samples decode and the rest are
    // zero-filled, not left at 99.
    source->Read(out.data(), 10);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(out[i], LALawToInternal(bytes[58 + i])) << i;
    for (int i = 14; i < 20; ++i)
        EXPECT_EQ(out[i], 0) << i;
    // The position moves by the frames asked for, even past the length.
    EXPECT_EQ(source->GetPosition(), 10);

    // From -3: three zero frames, then the first frames.
    source->Seek(-3);
    std::fill(out.begin(), out.end(), 99);
    // Positions -3 to -1 give 6 zero samples, then frames 0 and 1 follow. The position ends at -3
    // + 5 = 2.
    source->Read(out.data(), 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], 0);
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(out[i], LALawToInternal(bytes[58 + i - 6]));
    EXPECT_EQ(source->GetPosition(), 2);
    // A read entirely before 0 touches no file data and returns only zeros.
    source->Seek(-10);
    source->Read(out.data(), 10);
    for (int v : out)
        EXPECT_EQ(v, 0);
}

TEST(G711Source, PartialFrameOfAGrowingFileStaysInStep)
{
    // A data size of 0xFFFFFFFF: the length follows the file, which another
    // writer may still be extending; a half frame read now is read again whole later.
    TempDir dir;
    const std::string path = dir.Path("g.wav");
    {
        LSoundSinkPtr sink;
        // Mu-law (tag 7), stereo. Alternating signs and growing sizes give distinct codes.
        CreateWavSampleWriter(sink, path.c_str(), 8000, 2, 7, 0);
        std::vector<int32_t> samples(40);
        for (int i = 0; i < 40; ++i)
            samples[i] = (i % 2 ? -1 : 1) * (i + 1) * 9000;
        sink->Write(samples.data(), 20);
    }
    std::vector<uint8_t> full = wavtest::ReadFile(path);
    // Bytes 54 to 57 are the data size field. All-ones there makes the length follow the file
    // size.
    for (int i = 0; i < 4; ++i)
        full[54 + i] = 0xFF;
    // 11 data bytes hold 5 stereo frames and one byte of a sixth.
    std::vector<uint8_t> partial(full.begin(), full.begin() + 58 + 11);
    ASSERT_TRUE(wavtest::WriteFile(path, partial));
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    std::vector<int32_t> first(12);
    // Only the 5 whole frames can come back; the lone byte must not be used yet.
    source->Read(first.data(), 5);
    // Rewriting the same path extends the file under the open source.
    ASSERT_TRUE(wavtest::WriteFile(path, full)); // the writer went on (same inode)
    std::vector<int32_t> second(30);
    // The next read starts at byte 10, the sixth frame's first byte, so that byte is read again,
    // now paired with its partner.
    source->Read(second.data(), 15);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(first[i], LMuLawToInternal(full[58 + i])) << i;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(second[i], LMuLawToInternal(full[58 + 10 + i])) << i;
}

TEST(G711Sink, ShortWriteFailsTheSinkAndLeavesNothingBehind)
{
    TempDir dir;
    const std::string path = dir.Path("short.wav");
    struct sigaction ignore
    {
    }, previous{};
    // With SIGXFSZ ignored, passing the file size limit makes the write fail instead of killing
    // the test process.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The limit allows the 58-byte header and 1001 data bytes; 4000 stereo A-law frames need 8000.
    small.rlim_cur = 58 + 1001;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept so the limit and handler can be restored before any EXPECT reports.
    bool failed, finished;
    {
        LSoundSinkPtr sink;
        CreateWavSampleWriter(sink, path.c_str(), 8000, 2, 6, 0);
        ASSERT_FALSE(sink->IsFailed());
        std::vector<int32_t> samples(2 * 4000, 1000);
        sink->Write(samples.data(), 4000);
        failed = sink->IsFailed();
        // Finish after a failed write must return false.
        finished = sink->Finish();
    }
    // The sink has been destroyed at this point, so anything it did on teardown was still under
    // the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(finished);
    // A short file under the final name would read as a complete one.
    EXPECT_FALSE(PathExists(path));
    // No partial or side file may be left in the folder.
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(G711Sink, UnopenablePathGivesAFailedSink)
{
    TempDir dir;
    LSoundSinkPtr sink;
    // The folder does not exist, so opening fails at once.
    CreateWavSampleWriter(sink, dir.Path("no/such/folder/x.wav").c_str(), 8000, 1, 6, 0);
    EXPECT_TRUE(sink->IsFailed());
    std::vector<int32_t> samples(100, 0);
    // Write on a failed sink must be harmless, and Finish still reports failure.
    sink->Write(samples.data(), 100);
    EXPECT_FALSE(sink->Finish());
}

TEST(CodecOpener, GsmAndImaFilesComeWithTheirReaders)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    struct Case
    {
        const char* args;
        int channels;
        int32_t tag;
    };
    // Tag 49 is GSM full rate and 17 is IMA ADPCM; IMA is tried in mono and stereo.
    const Case cases[] = {{"-e gsm-full-rate", 1, 49}, {"-e ima-adpcm", 1, 17}, {"-e ima-adpcm", 2, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::vector<int16_t> pcm = SpeechLikeSignal(8000, c.channels, 8000, 6);
        ASSERT_TRUE(WriteWav16(dir.Path("in.wav"), 8000, c.channels, pcm));
        ASSERT_EQ(
            RunCommand("sox -D " + Quote(dir.Path("in.wav")) + " " + c.args + " " + Quote(dir.Path("c.wav"))),
            0);
        LSoundSourcePtr source;
        LWavFileInfo info;
        LOpenWavSoundSource(source, dir.Path("c.wav").c_str(), &info);
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(info.formatTag, c.tag);
        EXPECT_EQ(source->GetChannels(), c.channels);
        // The opener must hand out the concrete reader for each tag, not only a working source.
        if (c.tag == 49)
            EXPECT_NE(dynamic_cast<LGsmSoundSource*>(source.Get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<LImaAdpcmSoundSource*>(source.Get()), nullptr);
        // Whole blocks are decoded, so the length may exceed the 8000 frames coded but never fall
        // short.
        EXPECT_GE(source->GetLength(), 8000);
    }

    // The factory's GSM sink, read back through the opener.
    LWaveFormatBlock format;
    format.formatTag = 49;
    format.channels = 1;
    format.sampleRate = 8000;
    // Bits per sample is left 0 for GSM; the tag alone selects the GSM sink.
    format.bitsPerSample = 0;
    {
        LSoundSinkPtr sink;
        CreateSoundSinkForFormat(sink, dir.Path("g.wav").c_str(), format);
        ASSERT_FALSE(sink->IsFailed());
        std::vector<int32_t> samples(1000, 3000);
        sink->Write(samples.data(), 1000);
    }
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, dir.Path("g.wav").c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    // 1000 frames fill 4 GSM blocks of 320 samples each. The last one is padded, so the length
    // reads back as 1280.
    EXPECT_EQ(source->GetLength(), 1280);
}

TEST(CodecOpener, DamagedCodecHeadersGiveAStatus)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::vector<int16_t> pcm = SpeechLikeSignal(4000, 1, 8000, 12);
    ASSERT_TRUE(WriteWav16(dir.Path("in.wav"), 8000, 1, pcm));
    ASSERT_EQ(
        RunCommand("sox -D " + Quote(dir.Path("in.wav")) + " -e ima-adpcm " + Quote(dir.Path("ima.wav"))), 0);
    ASSERT_EQ(
        RunCommand("sox -D " + Quote(dir.Path("in.wav")) + " -e gsm-full-rate " + Quote(dir.Path("gsm.wav"))),
        0);
    ASSERT_EQ(RunCommand("sox -D " + Quote(dir.Path("in.wav")) + " -e a-law " + Quote(dir.Path("alaw.wav"))),
              0);

    // Offsets of fields in the "fmt " payload.
    constexpr size_t kChannels = 2, kBlockAlign = 12;
    struct Case
    {
        const char* name;
        const char* file;
        // SIZE_MAX marks a case that cuts the file at keepDataBytes past the data start instead of
        // patching a field.
        size_t field; // in the "fmt " payload; SIZE_MAX: cut the file instead
        uint16_t value;
        size_t keepDataBytes;
        uint8_t status;
        // A length of -1 means the length is not checked.
        int64_t length; // -1: not checked
    };
    const Case cases[] = {
        // A block align too small for the headers is raised to them: blocks
        // of headers alone (ima_file_test checks their samples).
        {"IMA block align 2", "ima.wav", kBlockAlign, 2, 0, kSoundStatusOk, -1},
        {"IMA block align 0", "ima.wav", kBlockAlign, 0, 0, kSoundStatusOk, -1},
        {"IMA 200 channels in 256 bytes", "ima.wav", kChannels, 200, 0, kSoundStatusOk, -1},
        {"IMA 0 channels", "ima.wav", kChannels, 0, 0, kSoundStatusBadParameters, -1},
        {"IMA cut inside the second block", "ima.wav", SIZE_MAX, 0, 256 + 50, kSoundStatusOk,
         505 + 2 * 50 - 7},
        {"GSM stereo", "gsm.wav", kChannels, 2, 0, kSoundStatusNotDecoded, -1},
        {"GSM cut inside the third block", "gsm.wav", SIZE_MAX, 0, 2 * 65 + 30, kSoundStatusOk, 640},
        {"A-law cut inside the data", "alaw.wav", SIZE_MAX, 0, 1234, kSoundStatusOk, 1234},
        {"A-law 255 channels", "alaw.wav", kChannels, 255, 0, kSoundStatusOk, 4000 / 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WavChunks wav = ReadWavChunks(dir.Path(c.file));
        std::vector<uint8_t> bytes = wavtest::ReadFile(dir.Path(c.file));
        // Chunks start after the 12-byte RIFF/WAVE header. Each step skips an 8-byte chunk header
        // plus its little-endian size.
        size_t fmt = 12;
        while (fmt + 8 <= bytes.size() && std::memcmp(&bytes[fmt], "fmt ", 4) != 0)
            fmt += 8 + (bytes[fmt + 4] | bytes[fmt + 5] << 8 | bytes[fmt + 6] << 16 | bytes[fmt + 7] << 24);
        // The loop stops past the end when there is no fmt chunk. This assert keeps the writes
        // below inside the buffer.
        ASSERT_LT(fmt + 8, bytes.size());
        if (c.field == SIZE_MAX) {
            bytes.resize(wav.dataOffset + c.keepDataBytes);
        } else {
            // The value is written little-endian over the two bytes of the field.
            bytes[fmt + 8 + c.field] = static_cast<uint8_t>(c.value);
            bytes[fmt + 8 + c.field + 1] = static_cast<uint8_t>(c.value >> 8);
        }
        const std::string damaged = dir.Path("damaged.wav");
        ASSERT_TRUE(wavtest::WriteFile(damaged, bytes));
        LSoundSourcePtr source;
        LOpenWavSoundSource(source, damaged.c_str());
        EXPECT_EQ(source->GetStatus(), c.status);
        if (c.length >= 0) {
            EXPECT_EQ(source->GetLength(), c.length);
        }
        // The buffer is sized by the channels the source reports, so the 200 and 255 channel cases
        // fit 4096 frames.
        std::vector<int32_t> buffer(static_cast<size_t>(4096) * source->GetChannels());
        // Reads and a seek run whatever the status, so a bad header is exercised through every
        // call, not just open.
        for (int i = 0; i < 3; ++i)
            source->Read(buffer.data(), 4096);
        source->Seek(source->GetLength() / 2);
        source->Read(buffer.data(), 4096);
    }
}

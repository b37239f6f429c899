// IMA ADPCM WAV data (format 17): files sox and ffmpeg write, mono and
// stereo, decode to exactly the samples of sox's own decode; seeking reaches
// its target in blocks of any size; damaged data gives a status, not a crash.

#include "audio/codecs/CodecTestFiles.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/ima/LImaAdpcm.h"
#include "audio/formats/ima/LImaAdpcmSoundSource.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <fcntl.h>
#include <random>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

LSoundSourcePtr OpenIma(const std::string& path, const WavChunks& wav, uint32_t dataSize, uint32_t blockAlign,
                        uint8_t channels)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        lseek(fd, static_cast<off_t>(wav.dataOffset), SEEK_SET);
    LSoundSourcePtr source;
    CreateImaAdpcmSoundSource(source, fd, dataSize, static_cast<int32_t>(wav.rate), channels, blockAlign);
    return source;
}

LSoundSourcePtr OpenIma(const std::string& path)
{
    const WavChunks wav = ReadWavChunks(path);
    return OpenIma(path, wav, wav.dataSizeField, wav.blockAlign, static_cast<uint8_t>(wav.channels));
}

} // namespace

struct ImaCase
{
    const char* name;
    int channels;
    const char* encoder; // command template: %IN% %OUT%
};

class ImaFromTools : public ::testing::TestWithParam<ImaCase>
{
};

TEST_P(ImaFromTools, DecodesToSoxsSamples)
{
    const ImaCase& c = GetParam();
    QUORIN_REQUIRE_TOOL("sox");
    const std::string encoder = c.encoder;
    if (encoder.rfind("ffmpeg", 0) == 0 && !HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::vector<int16_t> pcm = SpeechLikeSignal(22050 * 2 + 777, c.channels, 22050, 11);
    const std::string in = dir.Path("in.wav"), ima = dir.Path("ima.wav");
    ASSERT_TRUE(WriteWav16(in, 22050, c.channels, pcm));
    std::string cmd = encoder;
    cmd.replace(cmd.find("%IN%"), 4, Quote(in));
    cmd.replace(cmd.find("%OUT%"), 5, Quote(ima));
    ASSERT_EQ(RunCommand(cmd + " >/dev/null 2>&1"), 0) << cmd;
    const std::vector<int16_t> theirs = SoxDecode(ima, dir.Path("ima.raw"));

    LSoundSourcePtr source = OpenIma(ima);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(source->GetChannels(), c.channels);
    EXPECT_EQ(source->GetRate(), 22050);
    EXPECT_EQ(source->GetPeakLimit(), 0x7FFF0u);
    const int64_t frames = source->GetLength();
    // sox decodes whole blocks; so do we, and nothing is lost of the input.
    ASSERT_EQ(frames * c.channels, static_cast<int64_t>(theirs.size()));
    ASSERT_GE(frames * c.channels, static_cast<int64_t>(pcm.size()));
    const std::vector<int32_t> ours = ReadFrames(source, frames, 777);
    for (size_t i = 0; i < theirs.size(); ++i)
        ASSERT_EQ(ours[i], theirs[i] * 16) << "sample " << i;

    // Seeking anywhere, block boundaries included, lands on the target.
    const int64_t spb = static_cast<LImaAdpcmSoundSource*>(source.Get())->GetSamplesPerBlock();
    std::mt19937 random(5);
    std::vector<int64_t> targets = {0, 1, spb - 1, spb, spb + 1, 2 * spb, frames - 1, frames - 300};
    for (int i = 0; i < 20; ++i)
        targets.push_back(static_cast<int64_t>(random() % static_cast<uint32_t>(frames)));
    for (int64_t target : targets) {
        if (target < 0 || target >= frames)
            continue;
        source->Seek(target);
        EXPECT_EQ(source->GetPosition(), target);
        const int64_t n = std::min<int64_t>(300, frames - target);
        const std::vector<int32_t> got = ReadFrames(source, n, 123);
        for (int64_t k = 0; k < n * c.channels; ++k)
            ASSERT_EQ(got[k], theirs[target * c.channels + k] * 16) << "seek " << target << " sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ImaFromTools,
    ::testing::Values(
        ImaCase{"SoxMono", 1, "sox -D %IN% -e ima-adpcm %OUT%"},
        ImaCase{"SoxStereo", 2, "sox -D %IN% -e ima-adpcm %OUT%"},
        // Blocks of 16377 samples: far more than one read's worth.
        ImaCase{"FfmpegMonoLargeBlocks", 1, "ffmpeg -y -i %IN% -c:a adpcm_ima_wav -block_size 8192 %OUT%"},
        ImaCase{"FfmpegStereoLargeBlocks", 2, "ffmpeg -y -i %IN% -c:a adpcm_ima_wav -block_size 8192 %OUT%"}),
    [](const ::testing::TestParamInfo<ImaCase>& info) { return std::string(info.param.name); });

class ImaEdges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        pcm_ = SpeechLikeSignal(505 * 4 + 10, 1, 8000, 2);
        ASSERT_TRUE(WriteWav16(dir_.Path("in.wav"), 8000, 1, pcm_));
        ASSERT_EQ(RunCommand("sox -D " + Quote(dir_.Path("in.wav")) + " -e ima-adpcm " +
                             Quote(path_ = dir_.Path("m.wav"))),
                  0);
        wav_ = ReadWavChunks(path_);
        ASSERT_TRUE(wav_.ok);
        ASSERT_EQ(wav_.blockAlign, 256);
    }
    TempDir dir_;
    std::string path_;
    std::vector<int16_t> pcm_;
    WavChunks wav_;
};

TEST_F(ImaEdges, LengthFromDataSize)
{
    struct Case
    {
        uint32_t dataSize;
        int64_t length;
    };
    const int64_t inFile = static_cast<int64_t>(wav_.data.size()); // 5 blocks
    const Case cases[] = {
        {1000, 3 * 505 + (2 * 232 - 7)}, // a partial last block counts what it holds
        {256, 505},
        {3, 0},
        {259, 505},
        {260, 506},
        {0xFFFFFFFF, inFile / 256 * 505},
        {2000000, inFile / 256 * 505}, // beyond the file: what the file holds
    };
    for (const Case& c : cases) {
        LSoundSourcePtr source = OpenIma(path_, wav_, c.dataSize, 256, 1);
        EXPECT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(source->GetLength(), c.length) << c.dataSize;
    }
}

TEST_F(ImaEdges, ReadingAroundTheEdges)
{
    LSoundSourcePtr source = OpenIma(path_);
    const int64_t length = source->GetLength();
    const std::vector<int32_t> all = ReadFrames(source, length);
    source->Seek(-30);
    std::vector<int32_t> head(100, 9);
    source->Read(head.data(), 100);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(head[i], 0);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(head[30 + i], all[i]);
    EXPECT_EQ(source->GetPosition(), 70);

    // Seeking to 600 with 505-sample blocks decodes the second block and drops 95 samples.
    source->Seek(600);
    std::vector<int32_t> at600(10);
    source->Read(at600.data(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(at600[i], all[600 + i]);

    source->Seek(length - 4);
    std::vector<int32_t> tail(10, 9);
    source->Read(tail.data(), 10);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tail[i], all[length - 4 + i]);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(tail[i], 0);
    EXPECT_EQ(source->GetPosition(), length + 6);
    source->Seek(length + 1000);
    source->Read(tail.data(), 10);
    for (int v : tail)
        EXPECT_EQ(v, 0);
}

TEST_F(ImaEdges, TruncatedFileReadsWhatItHolds)
{
    // Cut the file in the middle of the third block; the header still says five.
    std::vector<uint8_t> bytes = wavtest::ReadFile(path_);
    bytes.resize(wav_.dataOffset + 2 * 256 + 100);
    const std::string cut = dir_.Path("cut.wav");
    ASSERT_TRUE(wavtest::WriteFile(cut, bytes));
    LSoundSourcePtr whole = OpenIma(path_);
    const std::vector<int32_t> all = ReadFrames(whole, whole->GetLength());
    LSoundSourcePtr source = OpenIma(cut, wav_, wav_.dataSizeField, 256, 1);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    ASSERT_EQ(source->GetLength(), 2 * 505 + (2 * 100 - 7));
    const std::vector<int32_t> got = ReadFrames(source, source->GetLength() + 50);
    for (int64_t i = 0; i < source->GetLength(); ++i)
        ASSERT_EQ(got[i], all[i]) << i;
    for (int64_t i = source->GetLength(); i < static_cast<int64_t>(got.size()); ++i)
        ASSERT_EQ(got[i], 0);
}

TEST_F(ImaEdges, BadParametersGiveAStatus)
{
    struct Case
    {
        uint32_t blockAlign;
        uint8_t channels;
        uint8_t status;
    };
    const Case cases[] = {
        {256, 0, kSoundStatusBadParameters},
        {(1u << 20) + 4, 1, kSoundStatusBadParameters},
        {255 * 4, 255, kSoundStatusOk},
        {256, 2, kSoundStatusOk},
    };
    for (const Case& c : cases) {
        LSoundSourcePtr source = OpenIma(path_, wav_, wav_.dataSizeField, c.blockAlign, c.channels);
        EXPECT_EQ(source->GetStatus(), c.status) << c.blockAlign << " / " << int(c.channels);
        // Whatever the status, reading and seeking are safe.
        std::vector<int32_t> buffer(static_cast<size_t>(600) * source->GetChannels());
        source->Read(buffer.data(), 600);
        source->Seek(300);
        source->Read(buffer.data(), 600);
    }
    int fd = -1;
    LSoundSourcePtr source;
    CreateImaAdpcmSoundSource(source, fd, 1000, 8000, 1, 256);
    EXPECT_EQ(source->GetStatus(), kSoundStatusCannotOpen);
}

TEST_F(ImaEdges, BlockAlignTooSmallHoldsTheHeadersAndLargeOnesStayAsGiven)
{
    struct Case
    {
        uint32_t blockAlign;
        uint8_t channels;
        int32_t samplesPerBlock;
    };
    const Case cases[] = {
        {2, 1, 1},              // read as 4: the header sample alone
        {0, 1, 1},              //
        {7, 2, 1},              // read as 8
        {255 * 4 - 1, 255, 1},  // read as 1020
        {256, 255, 1},          //
        {70000, 1, 139993},     // not cut to 32768
        {1u << 20, 1, 2097145}, // the largest taken
    };
    for (const Case& c : cases) {
        LSoundSourcePtr source = OpenIma(path_, wav_, wav_.dataSizeField, c.blockAlign, c.channels);
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk) << c.blockAlign;
        auto* ima = dynamic_cast<LImaAdpcmSoundSource*>(source.Get());
        ASSERT_NE(ima, nullptr);
        EXPECT_EQ(ima->GetSamplesPerBlock(), c.samplesPerBlock) << c.blockAlign;
    }
    // With 4-byte blocks every 4 bytes hold one sample.
    LSoundSourcePtr source = OpenIma(path_, wav_, 1000, 2, 1);
    EXPECT_EQ(source->GetLength(), 250);
}

// A file whose header gives a block align too small for the channels'
// 4-byte headers opens as the source reads it: every block is its headers
// alone, one frame of their samples, instead of being refused as damaged.
// (sox and ffmpeg refuse such a file; what it holds is known by making it.)
TEST(ImaFiles, ABlockAlignBelowTheHeadersOpensRaisedToThem)
{
    struct Case
    {
        uint16_t channels;
        uint16_t blockAlign;
    };
    const Case cases[] = {{1, 2}, {1, 1}, {1, 4}, {2, 7}, {2, 2}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, block align " << c.blockAlign);
        // Ten blocks of headers only: a sample, step index 0 and a reserved byte each.
        std::vector<int16_t> samples;
        wavtest::Bytes data;
        for (int i = 0; i < 10 * c.channels; ++i) {
            const int16_t sample = static_cast<int16_t>((i % 2 ? -1 : 1) * (1000 + 997 * i));
            samples.push_back(sample);
            wavtest::PutLe16(data, static_cast<uint16_t>(sample));
            data.push_back(0);
            data.push_back(0);
        }
        wavtest::Bytes fmt = wavtest::Fmt(17, c.channels, 8000, 4, c.blockAlign, 2);
        wavtest::PutLe16(fmt, 1); // samples per block
        const std::string path =
            dir.Path("ima" + std::to_string(c.channels) + "-" + std::to_string(c.blockAlign) + ".wav");
        ASSERT_TRUE(wavtest::WriteFile(
            path, wavtest::Riff({wavtest::Chunk("fmt ", fmt), wavtest::Chunk("data", data)})));

        LSoundSourcePtr source;
        LOpenAudioFileSource(source, path.c_str());
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        ASSERT_EQ(source->GetChannels(), c.channels);
        ASSERT_EQ(source->GetLength(), 10);
        const std::vector<int32_t> got = ReadFrames(source, 10);
        ASSERT_EQ(got.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(got[i], samples[i] * 16) << "sample " << i;
    }
}

TEST_F(ImaEdges, RandomBytesDecodeWithoutHarm)
{
    std::mt19937 random(1);
    std::vector<uint8_t> bytes = wavtest::ReadFile(path_);
    for (size_t i = wav_.dataOffset; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(random());
    const std::string noise = dir_.Path("noise.wav");
    ASSERT_TRUE(wavtest::WriteFile(noise, bytes));
    for (uint8_t channels : {1, 2, 4}) {
        LSoundSourcePtr source = OpenIma(noise, wav_, wav_.dataSizeField, 256, channels);
        const std::vector<int32_t> got = ReadFrames(source, source->GetLength() + 10);
        for (int32_t v : got) {
            ASSERT_LE(v, 32767 * 16);
            ASSERT_GE(v, -32768 * 16);
        }
    }
}

namespace {

// A 44100 Hz stereo IMA ADPCM WAV of `seconds`, written through libsndfile
// by a child that exits without closing it, as a writer killed mid-write
// leaves it: the header is the one libsndfile wrote when it opened the
// file (a "fact" count and a data size of 0), the blocks filled so far
// follow. False when libsndfile cannot be loaded.
bool WriteImaAndDieBeforeClosing(const std::string& path, double seconds)
{
    void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    using Open = SNDFILE* (*)(const char*, int, SF_INFO*);
    using Write = sf_count_t (*)(SNDFILE*, const short*, sf_count_t);
    const auto open = reinterpret_cast<Open>(dlsym(library, "sf_open"));
    const auto write = reinterpret_cast<Write>(dlsym(library, "sf_writef_short"));
    if (open == nullptr || write == nullptr)
        return false;
    const int frames = static_cast<int>(seconds * 44100);
    std::vector<short> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[2 * size_t(i)] = samples[2 * size_t(i) + 1] =
            static_cast<short>(8000 * ((i / 50) % 2 ? 1 : -1));
    const pid_t child = fork();
    if (child == 0) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
        SNDFILE* file = open(path.c_str(), SFM_WRITE, &info);
        _exit(file != nullptr && write(file, samples.data(), frames) == frames ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PutLe32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

size_t ChunkSizeField(const std::vector<uint8_t>& bytes, const char* id)
{
    const auto found = std::search(bytes.begin(), bytes.end(), id, id + 4);
    return found == bytes.end() ? 0 : size_t(found - bytes.begin()) + 4;
}

} // namespace

// A writer killed mid-write leaves its "fact" count and data size as it
// last wrote them: 0 (libsndfile's header from its open), or a count of
// part of what followed. Such a file reads all its blocks, as ffmpeg reads
// it, where the count made it empty or short without a word; a count that
// ends in the last block still trims its padding.
TEST(ImaFiles, AFileWhoseWriterWasKilledReadsEveryBlockItHolds)
{
    if (!quorin::test::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (make deps installs it)";
    TempDir dir;
    const std::string killed = dir.Path("killed.wav");
    if (!WriteImaAndDieBeforeClosing(killed, 3.0))
        GTEST_SKIP() << "libsndfile cannot be loaded";
    const WavChunks wav = ReadWavChunks(killed);
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.dataSizeField, 0u);
    ASSERT_TRUE(wav.hasFact);
    ASSERT_EQ(wav.factFrames, 0u);
    const int64_t blocks =
        static_cast<int64_t>(wavtest::ReadFile(killed).size() - wav.dataOffset) / wav.blockAlign;
    ASSERT_GT(blocks, 10);
    const int64_t perBlock = LImaAdpcmSamplesInBlock(wav.blockAlign, 2);
    const int64_t all = blocks * perBlock;
    const std::string probed = quorin::test::CaptureCommand(
        "ffprobe -v quiet -count_packets -show_entries stream=duration_ts -of csv=p=0 " + Quote(killed));
    EXPECT_NEAR(double(std::atoll(probed.c_str())), double(all), 2.0) << "ffprobe";

    std::vector<uint8_t> bytes = wavtest::ReadFile(killed);
    const size_t factField = ChunkSizeField(bytes, "fact") + 4;
    const size_t dataField = ChunkSizeField(bytes, "data");
    struct Case
    {
        const char* name;
        int64_t fact;
        bool sized; // the data size written back
        int64_t length;
    };
    const Case cases[] = {
        {"count 0, size 0", 0, false, all},
        {"count 1, size 0", 1, false, all},
        {"half the count, size 0", all / 2, false, all},
        {"count 0, sized", 0, true, all},
        {"a count short of the last block", all - perBlock, true, all},
        {"a count in the last block", all - 100, true, all - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutLe32At(bytes, factField, static_cast<uint32_t>(c.fact));
        PutLe32At(bytes, dataField, c.sized ? static_cast<uint32_t>(blocks * wav.blockAlign) : 0u);
        const std::string path = dir.Path("crafted.wav");
        ASSERT_TRUE(wavtest::WriteFile(path, bytes));
        LSoundSourcePtr source;
        LOpenAudioFileSource(source, path.c_str());
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        EXPECT_EQ(source->GetLength(), c.length);
        const std::vector<int32_t> got = ReadFrames(source, source->GetLength());
        ASSERT_EQ(got.size(), size_t(c.length) * 2);
        int64_t heard = 0;
        for (int32_t v : got)
            heard += v != 0;
        EXPECT_GT(heard, int64_t(got.size()) * 9 / 10) << "sound to the end";
    }
}

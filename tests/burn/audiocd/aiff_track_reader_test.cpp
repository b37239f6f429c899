/*
 * Checks how AIFF files become CD audio tracks. LReadAiffTrackFormat parses a file built by
 * MakeAiff into an LAiffTrackFormat, LAudioTrackBlocks turns its frame count and a pause into a
 * number of 2352-byte blocks, and an LAiffTrackProducer made from the path, the format and that
 * count must be opened before Produce gives bytes. Produce yields little-endian 16-bit stereo
 * frames, then zeros up to the block total, then 0, or -1 when it cannot read. The tests cover
 * layout parsing and its bounds, rejected files, equal output for any request sizes, scratch files
 * given back and emptied, mono, bit depths, channel folding and files cut while read.
 */
#include "burn/audiocd/AiffFixture.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "burn/audiocd/LAiffTrackReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// Builds frames times channels interleaved samples, each (f * step + c * 1000) cut to 16 bits and
// read as int16_t, so long ramps wrap into negative values; with step 7, frame 5 channel 1 gives
// 1035, while frame 5000 channel 0 gives 35000, which wraps to -30536.
std::vector<int32_t> Ramp(int frames, int channels, int step = 7)
{
    std::vector<int32_t> s;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<int16_t>((f * step + c * 1000) & 0xFFFF));
    return s;
}

// Reads the whole track in requests of the given sizes (cycled).
std::vector<unsigned char> ProduceAll(LAiffTrackProducer& producer, const std::vector<int>& sizes)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(70000);
    for (size_t i = 0;; ++i) {
        // Sizes cycle, so {5, 7} asks for 5, 7, 5, 7 ... bytes until the producer runs dry.
        const int size = sizes[i % sizes.size()];
        const int64_t n = producer.Produce(buffer.data(), size);
        EXPECT_GE(n, 0);
        if (n <= 0)
            break;
        EXPECT_TRUE(n == size || out.size() + n == static_cast<size_t>(producer.TotalBytes()));
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    return out;
}

// Gives -1 when the path cannot be stat'ed, so a vanished file never matches a real size.
off_t FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Gives each test a temporary folder; Write builds the AIFF bytes for a spec and stores them
// there, by default as t.aiff, which tests reopen through dir_.Path("t.aiff").
class AiffTrackTest : public ::testing::Test
{
protected:
    std::string Write(const AiffSpec& spec, const char* name = "t.aiff")
    {
        const std::string path = dir_.Path(name);
        WriteBytes(path, MakeAiff(spec));
        return path;
    }
    TempDir dir_;
};

TEST_F(AiffTrackTest, ReadsLayoutOfAPlainFile)
{
    AiffSpec spec;
    spec.samples = Ramp(1000, 2);
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format));
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.bitsPerSample, 16u);
    EXPECT_EQ(format.bytesPerSample, 2u);
    // 12 bytes of FORM header, 26 of COMM (8 of header, 18 of body), then 16 of SSND header with
    // its offset and block-size words, so samples start at byte 54.
    EXPECT_EQ(format.dataStart, 12 + 26 + 16);
    EXPECT_EQ(format.Frames(), 1000);
}

TEST_F(AiffTrackTest, OddChunkIsFollowedByItsPadByte)
{
    AiffSpec spec;
    spec.samples = Ramp(10, 2);
    spec.extraChunk = {'a', 'b', 'c'};
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format));
    EXPECT_EQ(format.Frames(), 10);
    // The 3-byte ANNO chunk takes 8 header bytes, 3 data bytes and 1 pad byte, moving the samples
    // from byte 54 to 66.
    EXPECT_EQ(format.dataStart, 12 + 8 + 4 + 26 + 16);
}

TEST_F(AiffTrackTest, SizesAreBoundedByTheFileAndEachOther)
{
    struct Case
    {
        const char* what;
        int64_t commFrames;
        int64_t ssndSize;
        int64_t frames;
    };
    // For 100 stereo frames MakeAiff writes an SSND size of 408 (400 data bytes plus 8); 8 + 400 -
    // 3 leaves 397 bytes, of which only 99 whole 4-byte frames count, while sizes past the file or
    // past the real data fall back to the 100 frames present, and a smaller COMM count wins.
    const Case cases[] = {
        {"sizes as written", -1, -1, 100},
        {"SSND size runs past the file", -1, 0xFFFFFFFF, 100},
        {"SSND size below its own header", -1, 4, 100},
        {"COMM counts fewer frames than SSND holds", 60, -1, 60},
        {"COMM counts more frames than the file holds", 5000, -1, 100},
        {"SSND ends inside a frame", -1, 8 + 100 * 4 - 3, 99},
    };
    for (const Case& c : cases) {
        AiffSpec spec;
        spec.samples = Ramp(100, 2);
        spec.commFrames = c.commFrames;
        spec.ssndSize = c.ssndSize;
        LAiffTrackFormat format;
        ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format)) << c.what;
        EXPECT_EQ(format.Frames(), c.frames) << c.what;
        // In every case the data range holds whole 4-byte stereo frames, never part of one.
        EXPECT_EQ((format.dataEnd - format.dataStart) % 4, 0) << c.what;
    }
}

TEST_F(AiffTrackTest, RejectsWhatCannotBeATrack)
{
    struct Case
    {
        const char* what;
        uint16_t channels;
        uint16_t bits;
        uint32_t rateWord;
        uint32_t offset;
    };
    // Each case changes one field of a valid 16-bit stereo 44,100 Hz file; the samples stay 20
    // values even where the channel count no longer divides them.
    const Case cases[] = {
        {"no channels", 0, 16, 0x400EAC44, 0},    {"five channels", 5, 16, 0x400EAC44, 0},
        {"seven channels", 7, 16, 0x400EAC44, 0}, {"22,050 Hz", 2, 16, 0x400DAC44, 0},
        {"48,000 Hz", 2, 16, 0x400EBB80, 0},      {"zero bits", 2, 0, 0x400EAC44, 0},
        {"33 bits", 2, 33, 0x400EAC44, 0},        {"SSND offset beyond the data", 2, 16, 0x400EAC44, 100000},
    };
    for (const Case& c : cases) {
        AiffSpec spec;
        spec.channels = c.channels;
        spec.bits = c.bits;
        spec.rateWord = c.rateWord;
        spec.samples = Ramp(10, 2);
        std::vector<unsigned char> bytes = MakeAiff(spec);
        if (c.offset) {
            // Point the offset far past the end without adding the bytes.
            const size_t at = bytes.size() - 40 - 8;
            bytes[at] = static_cast<unsigned char>(c.offset >> 24);
            bytes[at + 1] = static_cast<unsigned char>(c.offset >> 16);
            bytes[at + 2] = static_cast<unsigned char>(c.offset >> 8);
            bytes[at + 3] = static_cast<unsigned char>(c.offset);
        }
        WriteBytes(dir_.Path("bad.aiff"), bytes);
        LAiffTrackFormat format;
        EXPECT_FALSE(LReadAiffTrackFormat(dir_.Path("bad.aiff").c_str(), format)) << c.what;
    }
    // In order: an empty file, a bare FORM tag, a RIFF/WAVE header, an AIFC form, an AIFF form
    // with no chunks, and a COMM chunk cut off 2 bytes into its 18.
    const std::vector<std::vector<unsigned char>> junk = {
        {},
        {'F', 'O', 'R', 'M'},
        {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'},
        {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'C'},
        {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'},
        {'F', 'O', 'R', 'M', 0, 0, 0, 12, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 2},
    };
    for (const auto& bytes : junk) {
        WriteBytes(dir_.Path("junk.aiff"), bytes);
        LAiffTrackFormat format;
        EXPECT_FALSE(LReadAiffTrackFormat(dir_.Path("junk.aiff").c_str(), format)) << bytes.size();
    }
    LAiffTrackFormat format;
    // A file that does not exist fails the read like a malformed one.
    EXPECT_FALSE(LReadAiffTrackFormat(dir_.Path("missing.aiff").c_str(), format));
    EXPECT_FALSE(LReadAiffTrackFormat(dir_.Path("").c_str(), format));
}

// A block holds 588 stereo frames (2352 bytes); frames round up to whole blocks, the count is
// raised to at least 300, and only then is the pause added, so 1000 frames (2 blocks) become 300,
// or 450 with 150, and 588 * 1000 - 1 frames round to 1000 blocks, plus 150 gives 1150.
TEST(AudioTrackBlocks, RoundsUpPadsShortTracksAndAddsThePause)
{
    EXPECT_EQ(LAudioTrackBlocks(0, 0), 300);
    EXPECT_EQ(LAudioTrackBlocks(1000, 0), 300);
    EXPECT_EQ(LAudioTrackBlocks(1000, 150), 450);
    EXPECT_EQ(LAudioTrackBlocks(588 * 300, 0), 300);
    EXPECT_EQ(LAudioTrackBlocks(588 * 300 + 1, 0), 301);
    EXPECT_EQ(LAudioTrackBlocks(588 * 1000 - 1, 150), 1150);
}

TEST_F(AiffTrackTest, ThousandFramesAllComeOutThenSilence)
{
    AiffSpec spec;
    spec.samples = Ramp(1000, 2);
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format));
    // 1000 frames give 300 blocks with no pause, so TotalBytes is 300 * 2352 = 705600.
    LAiffTrackProducer producer(dir_.Path("t.aiff"), format, LAudioTrackBlocks(format.Frames(), 0));
    ASSERT_TRUE(producer.Open());
    EXPECT_EQ(producer.TotalBytes(), 300 * 2352);
    const std::vector<unsigned char> out = ProduceAll(producer, {2352});
    ASSERT_EQ(out.size(), 300u * 2352u);
    std::vector<unsigned char> expected;
    for (int f = 0; f < 1000; ++f)
        PutLeFrame(expected, static_cast<int16_t>(spec.samples[f * 2]),
                   static_cast<int16_t>(spec.samples[f * 2 + 1]));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    // 1000 frames fill exactly 4000 output bytes; every byte after them is padding.
    EXPECT_TRUE(std::all_of(out.begin() + 4000, out.end(), [](unsigned char b) { return b == 0; }));
    // The data of 1,000 frames reaches into the second block.
    EXPECT_NE(out[2352 + 100], 0);
}

TEST_F(AiffTrackTest, AnyRequestSizesGiveTheSameBytes)
{
    AiffSpec spec;
    spec.samples = Ramp(3000, 2, 13);
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format));
    // A 7-block pause puts a silent tail after the padding, which every pattern must reproduce as
    // well.
    const int64_t blocks = LAudioTrackBlocks(format.Frames(), 7);
    LAiffTrackProducer reference(dir_.Path("t.aiff"), format, blocks);
    ASSERT_TRUE(reference.Open());
    const std::vector<unsigned char> whole = ProduceAll(reference, {2352});
    // Sizes of 1, 2, 3, 5 and 7 split frames and samples across calls, 2351 misses the block size
    // by one, and 65536 spans many blocks in one request.
    const std::vector<std::vector<int>> patterns = {{1},    {3},          {2},     {5, 7},
                                                    {2351}, {4095, 1, 2}, {65536}, {1, 2, 3, 4, 5, 6}};
    for (const auto& sizes : patterns) {
        LAiffTrackProducer producer(dir_.Path("t.aiff"), format, blocks);
        ASSERT_TRUE(producer.Open());
        EXPECT_EQ(ProduceAll(producer, sizes), whole) << "first request size " << sizes[0];
    }
}

// A burn's own track file is emptied once its last sample has been read
// (and not before), giving the same bytes; any other file stays as it was.
TEST_F(AiffTrackTest, ScratchTrackIsEmptiedOnceItsLastSampleIsRead)
{
    AiffSpec spec;
    spec.samples = Ramp(3000, 2, 13);
    const std::string path = Write(spec);
    const off_t size = FileSize(path);
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(path.c_str(), format));
    const int64_t blocks = LAudioTrackBlocks(format.Frames(), 2);
    // Without SetScratch the producer leaves its file at full size even after the whole track is
    // read.
    LAiffTrackProducer kept(path, format, blocks);
    ASSERT_TRUE(kept.Open());
    const std::vector<unsigned char> whole = ProduceAll(kept, {2352});
    kept.Close();
    EXPECT_EQ(FileSize(path), size);
    // Whole requests, and requests that split the last frame.
    for (const std::vector<int>& sizes : {std::vector<int>{2352}, std::vector<int>{1, 2, 3}}) {
        // The previous pass emptied the file, so it is written again; the format read earlier
        // still matches, the bytes being identical.
        WriteBytes(path, MakeAiff(spec));
        LAiffTrackProducer scratch(path, format, blocks);
        scratch.SetScratch();
        ASSERT_TRUE(scratch.Open());
        // All frames but the last.
        std::vector<unsigned char> out(2999 * 4);
        ASSERT_EQ(scratch.Produce(out.data(), static_cast<int64_t>(out.size())), 2999 * 4);
        EXPECT_EQ(FileSize(path), size) << sizes.size();
        std::vector<unsigned char> buffer(2352);
        for (size_t i = 0;; ++i) {
            // With {1, 2, 3} the last 4-byte frame arrives split across calls; the file must still
            // end empty and the bytes, padding included, must equal those of the kept reading.
            const int64_t n = scratch.Produce(buffer.data(), sizes[i % sizes.size()]);
            ASSERT_GE(n, 0);
            if (n == 0)
                break;
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ(out, whole) << sizes.size();
        EXPECT_EQ(FileSize(path), 0) << sizes.size();
    }
}

// A burn's own track file hands back the pages already read while it is
// read: a hole where they were, the header and the size kept, and the same
// bytes given as from a file kept whole.
TEST_F(AiffTrackTest, ScratchTrackGivesBackWhatWasReadAsItGoes)
{
    AiffSpec spec;
    spec.samples = Ramp(1000000, 2, 5); // about 4 MB
    const std::string path = Write(spec);
    const off_t size = FileSize(path);
    {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool punches = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size - 1, 1) == 0;
        close(fd);
        WriteBytes(path, MakeAiff(spec));
        if (!punches)
            GTEST_SKIP() << "the test folder's file system punches no holes";
    }
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(path.c_str(), format));
    const int64_t blocks = LAudioTrackBlocks(format.Frames(), 0);
    LAiffTrackProducer kept(path, format, blocks);
    ASSERT_TRUE(kept.Open());
    const std::vector<unsigned char> whole = ProduceAll(kept, {2352 * 28});
    kept.Close();

    LAiffTrackProducer scratch(path, format, blocks);
    scratch.SetScratch();
    ASSERT_TRUE(scratch.Open());
    std::vector<unsigned char> out(3000000);
    // 3,000,000 of the roughly 4,000,000 sample bytes; the rest is read after the hole is checked.
    ASSERT_EQ(scratch.Produce(out.data(), static_cast<int64_t>(out.size())), 3000000);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The first page (the header) holds data; a hole follows it, reaching
    // at least two of the three megabytes read.
    EXPECT_EQ(lseek(fd, 0, SEEK_HOLE), 4096);
    // 2 << 20 is 2,097,152 bytes.
    EXPECT_GE(lseek(fd, 4096, SEEK_DATA), 2 << 20);
    close(fd);
    // Punching keeps the size, and the header page left in place still parses as a track.
    EXPECT_EQ(FileSize(path), size);
    LAiffTrackFormat again;
    EXPECT_TRUE(LReadAiffTrackFormat(path.c_str(), again));
    std::vector<unsigned char> buffer(2352 * 28);
    for (;;) {
        const int64_t n = scratch.Produce(buffer.data(), static_cast<int64_t>(buffer.size()));
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    // The rest, read in 2352 * 28-byte requests after the first 3,000,000 bytes, must complete the
    // same bytes as the kept file, and the file ends empty.
    EXPECT_EQ(out, whole);
    EXPECT_EQ(FileSize(path), 0);
}

// A track is read past the page cache, where the file system allows: it is
// read once, and reading it leaves no page of it in the cache but the few
// read with the header, which gave the track's layout (of 2 MB read, 512
// pages).
TEST_F(AiffTrackTest, TrackIsReadPastThePageCache)
{
    AiffSpec spec;
    spec.samples = Ramp(1000000, 2, 3); // about 4 MB
    const std::string path = Write(spec);
    if (!TakesDirectIo(path))
        GTEST_SKIP() << "the test folder's file system takes no direct reads";
    {
        // Out of the cache before the track is read.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Dirty pages are not dropped, so the file is flushed first; POSIX_FADV_DONTNEED then asks
        // the kernel to evict its clean pages.
        ASSERT_EQ(fdatasync(fd), 0);
        ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
        close(fd);
    }
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(path.c_str(), format));
    LAiffTrackProducer producer(path, format, LAudioTrackBlocks(format.Frames(), 0));
    ASSERT_TRUE(producer.Open());
    // 2 << 20 bytes, 2 MiB of output, taken in one request.
    std::vector<unsigned char> out(2 << 20);
    ASSERT_EQ(producer.Produce(out.data(), static_cast<int64_t>(out.size())),
              static_cast<int64_t>(out.size()));
    EXPECT_LT(CachedPageCount(path), 64u);
}

TEST_F(AiffTrackTest, MonoIsDoubledThroughItsWholeLength)
{
    AiffSpec spec;
    spec.channels = 1;
    // 200000 mono samples with step 3 run past 65535 and wrap, so values of both signs are
    // checked.
    spec.samples = Ramp(200000, 1, 3);
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format));
    LAiffTrackProducer producer(dir_.Path("t.aiff"), format, LAudioTrackBlocks(format.Frames(), 0));
    ASSERT_TRUE(producer.Open());
    const std::vector<unsigned char> out = ProduceAll(producer, {2352});
    for (int f = 0; f < 200000; ++f) {
        // Each output frame is rebuilt from its little-endian bytes; right must equal left in
        // every frame.
        const int16_t left = static_cast<int16_t>(out[f * 4] | (out[f * 4 + 1] << 8));
        const int16_t right = static_cast<int16_t>(out[f * 4 + 2] | (out[f * 4 + 3] << 8));
        ASSERT_EQ(left, static_cast<int16_t>(spec.samples[f])) << f;
        ASSERT_EQ(right, left) << f;
    }
}

TEST_F(AiffTrackTest, DepthsGiveTheirTopSixteenBits)
{
    struct Case
    {
        uint16_t bits;
        int32_t sample; // at the file's depth
        int16_t expected;
    };
    // The file keeps each sample in its top bits and the output takes the top 16 with an
    // arithmetic shift, so 8 and 12 bits move left (0x7F to 0x7F00) and wider depths drop low bits
    // rounding toward minus infinity: -0x123456 at 24 bits is -0x123500 - 0x56, giving -0x1235,
    // not -0x1234.
    const Case cases[] = {
        {8, 0x7F, 0x7F00},        {8, -128, -32768},        {12, 0x7FF, 0x7FF0},
        {16, -12345, -12345},     {20, 0x12345, 0x1234},    {24, 0x123456, 0x1234},
        {24, -0x123456, -0x1235}, {32, 0x12345678, 0x1234}, {32, -1, -1},
    };
    for (const Case& c : cases) {
        AiffSpec spec;
        spec.bits = c.bits;
        spec.samples = {c.sample, c.sample};
        LAiffTrackFormat format;
        ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format)) << c.bits;
        // 300 blocks, the shortest track, passed directly instead of computed.
        LAiffTrackProducer producer(dir_.Path("t.aiff"), format, 300);
        ASSERT_TRUE(producer.Open());
        unsigned char frame[4];
        ASSERT_EQ(producer.Produce(frame, 4), 4);
        EXPECT_EQ(static_cast<int16_t>(frame[0] | (frame[1] << 8)), c.expected) << c.bits << " bits";
        EXPECT_EQ(static_cast<int16_t>(frame[2] | (frame[3] << 8)), c.expected) << c.bits << " bits";
    }
}

TEST(FoldToStereo, MixesClipAtFullScale)
{
    struct Case
    {
        uint32_t channels;
        std::vector<int32_t> in;
        int16_t left;
        int16_t right;
    };
    const int32_t hi = 32767, lo = -32768;
    // Full-scale input on every channel clips to 32767 or -32768 instead of wrapping; the other
    // rows pin the mix of each layout with small values.
    const Case cases[] = {
        {3, {hi, hi, hi}, 32767, 32767},
        {3, {lo, lo, lo}, -32768, -32768},
        {3, {300, -300, 30}, 200 + 20, -200 + 20},
        {4, {hi, hi, hi, hi}, 32767, 32767},
        {4, {lo, lo, lo, lo}, -32768, -32768},
        {4, {3, 0, 6, 0}, 2, 4},
        {6, {hi, hi, hi, hi, hi, hi}, 32767, 32767},
        {6, {lo, lo, lo, lo, lo, lo}, -32768, -32768},
        {6, {900, 0, 0, 0, 900, 0}, 400, 400},
        {6, {hi, hi, 0, lo, lo, 0}, 29125, -29126},
    };
    for (const Case& c : cases) {
        int16_t left = 0, right = 0;
        ASSERT_TRUE(LFoldToStereo(c.in.data(), c.channels, left, right));
        EXPECT_EQ(left, c.left) << c.channels << " channels";
        EXPECT_EQ(right, c.right) << c.channels << " channels";
    }
    // Five channels are not folded: the call returns false.
    int32_t five[5] = {};
    int16_t l, r;
    EXPECT_FALSE(LFoldToStereo(five, 5, l, r));
}

// The track is read ahead a few megabytes at a time: a file cut short
// while it is read fails the read that reaches the cut, long before the
// track's end.
TEST_F(AiffTrackTest, FileCutShortWhileReadingIsAnError)
{
    AiffSpec spec;
    spec.samples = Ramp(3000000, 2); // 12 MB
    LAiffTrackFormat format;
    const std::string path = Write(spec);
    ASSERT_TRUE(LReadAiffTrackFormat(path.c_str(), format));
    LAiffTrackProducer producer(path, format, LAudioTrackBlocks(format.Frames(), 0));
    ASSERT_TRUE(producer.Open());
    std::vector<unsigned char> buffer(2352 * 28);
    // One block is read before the file is cut to 200 bytes, leaving only the header and a few
    // samples on disk.
    ASSERT_EQ(producer.Produce(buffer.data(), 2352), 2352);
    ASSERT_EQ(truncate(path.c_str(), 200), 0);
    int64_t given = 2352, n = 0;
    while ((n = producer.Produce(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0)
        given += n;
    // A cut file gives -1, not 0, so it is never taken for the track's end, and at most 8 MiB (8
    // << 20) are given before the failure.
    EXPECT_EQ(n, -1);
    EXPECT_LE(given, int64_t{8} << 20);
}

TEST_F(AiffTrackTest, ClosedProducerGivesNothing)
{
    AiffSpec spec;
    spec.samples = Ramp(10, 2);
    LAiffTrackFormat format;
    ASSERT_TRUE(LReadAiffTrackFormat(Write(spec).c_str(), format));
    LAiffTrackProducer producer(dir_.Path("t.aiff"), format, 300);
    unsigned char buffer[16];
    // Produce before Open gives -1.
    EXPECT_EQ(producer.Produce(buffer, 16), -1);
    LAiffTrackProducer missing(dir_.Path("gone.aiff"), format, 300);
    // Open fails for a missing file even with a valid format.
    EXPECT_FALSE(missing.Open());
}

} // namespace

// PCM WAV and AIFF sinks and the WAV data source: layouts, streaming headers,
// continuation chunks (read), the 4 GiB end of what sizes describe,
// resuming, truncation and failed writes.

#include "audio/core/LSoundSamples.h"
#include "audio/formats/WavTestSupport.h"
#include "audio/formats/aiff/LAiffSoundSink.h"
#include "audio/formats/g711/LG711SoundSink.h"
#include "audio/formats/pcm/LWavDataSoundSource.h"
#include "audio/formats/pcm/LWavPcmSoundSink.h"
#include "audio/formats/sndfile/LExtAudioFileSoundSink.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavHeaders.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wavtest;
using quorin::test::TempDir;

namespace {

// Internal samples that every sample size represents exactly (multiples of 4096).
std::vector<int32_t> Ramp(int64_t frames, int channels)
{
    // Each value is ((i * 37) mod 256 - 128) * 4096, so it lies in -524288..520192 and is a
    // multiple of 4096: i = 0 gives -128 * 4096 = -524288, and i = 1 gives (37 - 128) * 4096 =
    // -372736. Dropping the low 12 bits for 8-bit output therefore loses nothing.
    std::vector<int32_t> v(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int32_t>(((static_cast<int64_t>(i) * 37) % 256 - 128) * 4096);
    return v;
}

std::vector<int32_t> ReadAll(LSoundSourcePtr& source, int64_t frames)
{
    // Sized for interleaved frames, so the buffer holds frames * channels values. It starts
    // zeroed, and the value Read returns is not checked.
    std::vector<int32_t> v(static_cast<size_t>(frames * source->GetChannels()));
    source->Read(v.data(), frames);
    return v;
}

int64_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    // Gives -1 when stat fails, such as for a missing file, so a size check against a real length
    // then fails instead of reading an unset field.
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The 46-byte header puts the fmt chunk's bits field at 34, the data size at 42 and the samples at
// 46. Three data bytes make the file 46 + 3 + 1 pad = 50 bytes, and the RIFF size is 50 - 8 = 42.
TEST(WavPcmSink, EightBitMonoOddDataIsPaddedAndCounted)
{
    TempDir dir;
    std::string path = dir.Path("a.wav");
    {
        LSoundSinkPtr sink;
        CreatePcmSinkByBits(sink, path.c_str(), 8000, 1, 8, 0);
        ASSERT_FALSE(sink->IsFailed());
        const int32_t samples[3] = {0, 4096, -4096};
        sink->Write(samples, 3);
        EXPECT_TRUE(sink->Finish());
    }
    Bytes b = ReadFile(path);
    ASSERT_EQ(b.size(), 50u);
    EXPECT_EQ(GetLe32(b, 42), 3u); // data size
    EXPECT_EQ(GetLe32(b, 4), 42u); // RIFF size counts the pad byte: file length - 8
    EXPECT_EQ(GetLe16(b, 34), 8);  // bits
    // 8-bit WAV is unsigned with an offset of 128, one step per 4096 internal units: 0 becomes
    // 128, 4096 becomes 129 and -4096 becomes 127. Byte 49 is the zero pad after the odd-length
    // data.
    EXPECT_EQ(b[46], 128);
    EXPECT_EQ(b[47], 129);
    EXPECT_EQ(b[48], 127);
    EXPECT_EQ(b[49], 0);
}

TEST(WavPcmSink, RoundTripsEverySampleSize)
{
    struct Case
    {
        uint32_t bits;
        uint8_t channels;
        uint32_t rate;
    } cases[] = {{8, 1, 22050},  {16, 2, 44100}, {24, 2, 48000},
                 {32, 6, 96000}, {12, 1, 8000},  {20, 3, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        TempDir dir;
        std::string path = dir.Path("rt.wav");
        const int64_t frames = 20000; // crosses the 8192-frame block size
        std::vector<int32_t> in = Ramp(frames, c.channels);
        {
            LSoundSinkPtr sink;
            CreatePcmSinkByBits(sink, path.c_str(), c.rate, c.channels, c.bits, 0);
            ASSERT_FALSE(sink->IsFailed());
            sink->Write(in.data(), frames);
            EXPECT_EQ(sink->GetPosition(), frames);
        }
        LSoundSourcePtr source;
        LWavFileInfo info;
        LOpenWavSoundSource(source, path.c_str(), &info);
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        // Converts the requested bits into the container width the header should report. For
        // example, 12 bits gives 2 bytes and so 16 bits per sample, and 20 bits gives 3 bytes and
        // so 24.
        uint32_t bytes = c.bits <= 8 ? 1 : c.bits <= 16 ? 2 : c.bits <= 24 ? 3 : 4;
        EXPECT_EQ(info.bitsPerSample, bytes * 8);
        EXPECT_EQ(source->GetRate(), static_cast<int32_t>(c.rate));
        EXPECT_EQ(source->GetChannels(), c.channels);
        EXPECT_EQ(source->GetLength(), frames);
        EXPECT_FALSE(source->IsMoreDataPending());
        EXPECT_EQ(ReadAll(source, frames), in);
    }
}

TEST(WavPcmSink, FactoryChoosesBySampleSize)
{
    TempDir dir;
    LSoundSinkPtr sink;
    // A 12-bit request still yields the PCM sink with 2-byte samples. Each later call replaces the
    // sink held in the same pointer.
    CreatePcmSinkByBits(sink, dir.Path("a.wav").c_str(), 44100, 2, 12, 0);
    ASSERT_NE(dynamic_cast<LWavPcmSoundSink*>(sink.Get()), nullptr);
    EXPECT_EQ(static_cast<LWavPcmSoundSink*>(sink.Get())->GetBytesPerSample(), 2u);
    CreatePcmSinkByBits(sink, dir.Path("b.wav").c_str(), 44100, 2, 24, 0);
    EXPECT_FALSE(sink->IsFailed());
    // The cast is not checked again here; it relies on the 24-bit request making the same sink
    // type that the dynamic_cast above confirmed for 12 bits.
    EXPECT_EQ(static_cast<LWavPcmSoundSink*>(sink.Get())->GetBytesPerSample(), 3u);
    // 40 bits has no container, and a path inside a missing folder cannot be created. Both come
    // back as a sink that reports failure, not as a null pointer.
    CreatePcmSinkByBits(sink, dir.Path("c.wav").c_str(), 44100, 2, 40, 0);
    EXPECT_TRUE(sink->IsFailed());
    CreatePcmSinkByBits(sink, dir.Path("missing/d.wav").c_str(), 44100, 2, 16, 0);
    EXPECT_TRUE(sink->IsFailed());
}

TEST(WavPcmSink, StreamingHeaderLetsAReaderFollowTheRecording)
{
    TempDir dir;
    std::string path = dir.Path("live.wav");
    LSoundSinkPtr sink;
    // In place, as a recording is written.
    CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, 0, true);
    std::vector<int32_t> block = Ramp(1000, 2);
    sink->Write(block.data(), 1000);

    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    // While the streaming sizes are in place, the length comes from the file's current size (1000
    // frames here), and pending data stays true.
    EXPECT_TRUE(source->IsMoreDataPending());
    EXPECT_EQ(source->GetLength(), 1000);
    EXPECT_EQ(ReadAll(source, 1000), block);

    // Reading ahead of the writer gives silence but keeps the place ...
    std::vector<int32_t> ahead = ReadAll(source, 500);
    // Reading 500 frames past the writer gives 500 * 2 = 1000 zero values, yet the position still
    // advances from 1000 to 1500.
    EXPECT_EQ(ahead, std::vector<int32_t>(1000, 0));
    EXPECT_EQ(source->GetPosition(), 1500);
    sink->Write(block.data(), 1000);
    EXPECT_EQ(source->GetLength(), 2000);
    // ... so the frames written later are found at their own position.
    std::vector<int32_t> later = ReadAll(source, 500);
    // After the second write the length is 2000, and frames 1500..1999 are the second copy of the
    // block from frame 500 on, which is values 1000..1999 of the block.
    EXPECT_EQ(later, std::vector<int32_t>(block.begin() + 1000, block.end()));

    sink.Reset(); // finishing writes the final sizes
    EXPECT_EQ(source->GetLength(), 2000);
}

TEST(WavPcmSink, TruncateAndResume)
{
    TempDir dir;
    std::string path = dir.Path("t.wav");
    std::vector<int32_t> in = Ramp(3000, 2);
    {
        LSoundSinkPtr sink;
        CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, 0);
        sink->Write(in.data(), 3000);
        // At this point 3000 frames have been written, so 16-bit stereo takes 4 bytes per frame.
        sink->Truncate(5000); // beyond the position: nothing happens
        EXPECT_EQ(sink->GetPosition(), 3000);
        sink->Truncate(2000);
        EXPECT_EQ(sink->GetPosition(), 2000);
        sink->Write(in.data(), 10);
        EXPECT_EQ(sink->GetPosition(), 2010);
    }
    // 2010 frames of 4 bytes after the 46-byte header gives 8086 bytes, so the truncation shrank
    // the file itself and not just the position.
    EXPECT_EQ(FileSize(path), 46 + 2010 * 4);
    {
        // Resume at frame 1500, then add 100 frames.
        LSoundSinkPtr sink;
        // A nonzero last argument reopens the existing file at that frame instead of starting a
        // new one.
        CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, 1500);
        EXPECT_EQ(sink->GetPosition(), 1500);
        sink->Write(in.data(), 100);
    }
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    // The file held 2010 frames, but only 1500 + 100 are counted after the resumed write, so the
    // frames past the resume point are not kept.
    ASSERT_EQ(source->GetLength(), 1600);
    std::vector<int32_t> all = ReadAll(source, 1600);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 3000, all.begin()));
    // Values 3000..3199 are frames 1500..1599, which the resumed write filled with the start of
    // the ramp.
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 200, all.begin() + 3000));
    {
        // Resuming beyond what the file holds starts at its end.
        LSoundSinkPtr sink;
        CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, 99999);
        // A resume point past the data is clamped to the file's 1600 frames, and a negative
        // truncation is clamped to 0, leaving only the 46-byte header.
        EXPECT_EQ(sink->GetPosition(), 1600);
        sink->Truncate(-5);
        EXPECT_EQ(sink->GetPosition(), 0);
    }
    EXPECT_EQ(FileSize(path), 46);
}

TEST(WavDataSource, NegativePositionAndPastTheEnd)
{
    TempDir dir;
    std::string path = dir.Path("n.wav");
    std::vector<int16_t> pcm;
    for (int i = 0; i < 200; ++i)
        pcm.push_back(static_cast<int16_t>(i + 1));
    // 200 samples numbered 1..200 make 100 stereo frames. Each 16-bit sample s reads back as s *
    // 16.
    ASSERT_TRUE(WriteFile(path, Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Pcm16(pcm))})));
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetLength(), 100);
    source->Seek(-30);
    std::vector<int32_t> v = ReadAll(source, 100);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(v[i], 0);
    // Seeking to -30 yields 30 silent frames (60 zero values), then frames 0..69. So v[60] is
    // sample 1 and v[199] is sample 140, and the position ends at -30 + 100 = 70.
    EXPECT_EQ(v[60], 16);
    EXPECT_EQ(v[199], 140 * 16);
    EXPECT_EQ(source->GetPosition(), 70);
    v = ReadAll(source, 50); // 30 frames left, then zeros
    // From frame 70 only 30 frames remain, so v[59] is the last sample, 200. The other 20 frames
    // are zero, and the position still moves the full 50, to 120.
    EXPECT_EQ(v[59], 200 * 16);
    EXPECT_EQ(v[60], 0);
    EXPECT_EQ(source->GetPosition(), 120);
    v = ReadAll(source, 10);
    EXPECT_EQ(v, std::vector<int32_t>(20, 0));
    EXPECT_EQ(source->GetPosition(), 130);
}

TEST(WavDataSource, FollowsASecondDataChunkAndSeeksIntoIt)
{
    TempDir dir;
    std::string path = dir.Path("two.wav");
    // 3-channel 16-bit: 6-byte frames; the first chunk ends in the middle of a frame.
    std::vector<int16_t> first, second;
    // Six-byte frames: 602 bytes are 100 whole frames plus the first sample of frame 100, and the
    // other two samples of that frame open the second chunk.
    for (int i = 0; i < 301; ++i) // 602 bytes: 100 frames and 2 bytes
        first.push_back(static_cast<int16_t>(i));
    for (int i = 301; i < 600; ++i) // 598 bytes
        second.push_back(static_cast<int16_t>(i));
    Bytes file = Riff({Chunk("fmt ", Fmt(1, 3, 8000, 16)), Chunk("data", Pcm16(first))});
    Bytes more = Chunk("data", Pcm16(second));
    // The second data chunk is appended after the RIFF form, so the source must find it beyond the
    // first chunk.
    file.insert(file.end(), more.begin(), more.end());
    ASSERT_TRUE(WriteFile(path, file));
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    // The two chunks hold 1200 bytes, and 1200 / 6 = 200 frames, so the frames join across the
    // chunk boundary.
    ASSERT_EQ(source->GetLength(), 200); // 602/6 + 598/6 = 100 + 99 ... counted per chunk
    std::vector<int32_t> v = ReadAll(source, 200);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(v[i], i * 16) << i;
    source->Seek(150);
    v = ReadAll(source, 1);
    // Frame 150 lies in the second chunk, and its first sample is number 150 * 3 = 450.
    EXPECT_EQ(v[0], 450 * 16);
    source->Seek(100); // the frame that straddles the two chunks
    v = ReadAll(source, 1);
    // Sample 300 is the last two bytes of the first chunk, and samples 301 and 302 are the first
    // four bytes of the second.
    EXPECT_EQ(v, (std::vector<int32_t>{300 * 16, 301 * 16, 302 * 16}));
}

TEST(WavDataSource, DataChunkRunningPastTheEndHasItsRealLength)
{
    TempDir dir;
    std::string path = dir.Path("cut.wav");
    std::vector<int16_t> pcm(1000, 7);
    ASSERT_TRUE(
        WriteFile(path, Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Pcm16(pcm), 400000)})));
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(source->GetLength(), 500);
    EXPECT_FALSE(source->IsMoreDataPending());

    // The streaming placeholder of a recording in progress: the length follows the file.
    std::string live = dir.Path("live.wav");
    Bytes bytes =
        Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Pcm16(pcm), kWavStreamingDataSize)});
    ASSERT_TRUE(WriteFile(live, bytes));
    LOpenWavSoundSource(source, live.c_str());
    EXPECT_EQ(source->GetLength(), 500);
    EXPECT_TRUE(source->IsMoreDataPending());
}

TEST(AiffSink, HeaderOfOneStereoFrame)
{
    TempDir dir;
    std::string path = dir.Path("t.aiff");
    {
        LSoundSinkPtr sink;
        CreateAiffSoundSink(sink, path.c_str(), 44100, 2);
        ASSERT_FALSE(sink->IsFailed());
        const int32_t frame[2] = {524272, -16};
        sink->Write(frame, 1);
    }
    Bytes b = ReadFile(path);
    // The header is 54 bytes: FORM and its size, COMM with channels at 20, the frame count at 22
    // and the ten-byte rate at 28, then SSND with its size at 42. One stereo 16-bit frame adds 4
    // bytes.
    ASSERT_EQ(b.size(), 58u);
    auto be32 = [&](size_t at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    // The FORM size is 58 - 8 = 50. The SSND size of 12 counts its two 4-byte fields plus the 4
    // sample bytes.
    EXPECT_EQ(be32(4), 50);
    EXPECT_EQ(be32(22), 1);
    EXPECT_EQ(be32(42), 12);
    const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(rate, rate + 10, b.begin() + 28));
    // Samples are big-endian 16-bit at one step per 16 internal units: 524272 / 16 = 32767 is 7F
    // FF, and -16 / 16 = -1 is FF FF.
    EXPECT_EQ(b[54], 0x7F);
    EXPECT_EQ(b[55], 0xFF);
    EXPECT_EQ(b[56], 0xFF);
    EXPECT_EQ(b[57], 0xFF);
}

TEST(AiffSink, OpensInSoxWithItsSamples)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    std::string path = dir.Path("t.aiff");
    std::vector<int32_t> in = Ramp(5000, 2);
    {
        LSoundSinkPtr sink;
        CreateAiffSoundSink(sink, path.c_str(), 22050, 2);
        sink->Write(in.data(), 5000);
    }
    std::string raw = dir.Path("t.raw");
    // sox converts to raw signed 16-bit little-endian, so each decoded value must equal the
    // internal sample divided by 16.
    ASSERT_EQ(quorin::test::RunCommand("sox " + Quote(path) + " -t s16 -e signed -L " + Quote(raw)), 0);
    Bytes b = ReadFile(raw);
    ASSERT_EQ(b.size(), in.size() * 2);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(GetLe16(b, 2 * i)), in[i] / 16) << i;
    std::string rate = quorin::test::CaptureCommand("soxi -r " + Quote(path));
    EXPECT_EQ(rate, "22050\n");
    // ffprobe and sndfile-info are checked only when installed; sox is required by the line at the
    // top of the test.
    if (quorin::test::HaveTool("ffprobe")) {
        std::string probe = quorin::test::CaptureCommand(
            "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of "
            "default=nw=1 " +
            Quote(path));
        EXPECT_EQ(probe, "codec_name=pcm_s16be\nsample_rate=22050\nchannels=2\nduration_ts=5000\n");
    }
    if (quorin::test::HaveTool("sndfile-info")) {
        std::string info = quorin::test::CaptureCommand("sndfile-info " + Quote(path));
        EXPECT_NE(info.find("Frames      : 5000\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Channels    : 2\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate : 22050\n"), std::string::npos) << info;
    }
}

// Runs body in a child whose files may not grow beyond limit bytes: writes past
// it fail with EFBIG, as on a full disk. Returns the child's exit status.
template <typename Body> int WithFileSizeLimit(rlim_t limit, Body body)
{
    // The limit applies only in the child, so the test process and other tests keep their own file
    // size limit.
    pid_t pid = fork();
    if (pid == 0) {
        // Ignoring SIGXFSZ makes a write past the limit return EFBIG instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // _exit hands the body's value straight to the parent as the exit status; gtest checks
        // inside the child are not seen by the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that ends by a signal instead of exiting is reported as -1, which no case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileSinks, ShortWritesMarkTheSinkFailed)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        void (*make)(LSoundSinkPtr&, const std::string&);
    } cases[] = {
        {"pcm16",
         [](LSoundSinkPtr& s, const std::string& p) { CreatePcmSinkByBits(s, p.c_str(), 44100, 2, 16, 0); }},
        {"pcm24",
         [](LSoundSinkPtr& s, const std::string& p) { CreatePcmSinkByBits(s, p.c_str(), 44100, 2, 24, 0); }},
        {"aiff", [](LSoundSinkPtr& s, const std::string& p) { CreateAiffSoundSink(s, p.c_str(), 44100, 2); }},
        {"ima",
         [](LSoundSinkPtr& s, const std::string& p) {
             LAudioFileFormat f{};
             LSetAudioFileFormat(f, 44100, 2, 4, 17);
             CreateExtAudioFileSink(s, p.c_str(), f);
         }},
        {"float",
         [](LSoundSinkPtr& s, const std::string& p) {
             LAudioFileFormat f{};
             LSetAudioFileFormat(f, 44100, 2, 32, 3);
             CreateExtAudioFileSink(s, p.c_str(), f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Path(std::string(c.name) + ".wav");
        // 0: failed as it should; 1: reported success; 2: could not even start.
        int status = WithFileSizeLimit(100000, [&] {
            LSoundSinkPtr sink;
            c.make(sink, path);
            if (sink->IsFailed())
                return 2;
            std::vector<int32_t> block = Ramp(8192, 2);
            for (int i = 0; i < 20; ++i)
                sink->Write(block.data(), 8192);
            bool finished = sink->Finish();
            // Only a sink that both marked itself failed and refused to finish counts as correct.
            return sink->IsFailed() && !finished ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
    }
}

// The libsndfile writer takes only the codings no writer of our own makes:
// G.711 and GSM go to theirs (the factory never sends them here).
TEST(LibsndfileSink, TakesOnlyTheCodingsItIsFor)
{
    const struct
    {
        uint16_t tag;
        uint8_t bits;
        bool taken;
    } cases[] = {
        {kWavTagPcm, 16, true},  {kWavTagFloat, 32, true}, {kWavTagImaAdpcm, 4, true},
        {kWavTagAlaw, 8, false}, {kWavTagMulaw, 8, false}, {kWavTagGsm610, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        LAudioFileFormat format{};
        LSetAudioFileFormat(format, 8000, 1, c.bits, c.tag);
        // A nonzero format means libsndfile takes the coding; zero means it does not.
        EXPECT_EQ(LSndfileFormatFor(format) != 0, c.taken);
    }
}

// A recording on a disk that fills up: the write that fails ends it, and
// the header then counts exactly the whole frames the file holds (a frame
// the failed write cut short is dropped), however many blocks come after.
TEST(WavPcmSink, ARecordingThatHitsAFullDiskKeepsAHeaderOfWhatItHolds)
{
    TempDir dir;
    const std::string path = dir.Path("take.wav");
    // 46 + 12000 + 2 = 12048 bytes leaves room for 3000 frames and two bytes of frame 3001, so the
    // fourth block fails partway.
    const int64_t room = 46 + 3000 * 4 + 2; // 3000 stereo 16-bit frames and half of one more
    const int status = WithFileSizeLimit(room, [&] {
        LSoundSinkPtr sink;
        CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, 0, true);
        if (sink->IsFailed())
            return 2;
        const std::vector<int32_t> block = Ramp(1000, 2);
        for (int i = 0; i < 8; ++i)
            sink->Write(block.data(), 1000);
        // Codes 2, 3 and 4 tell apart a sink that never opened, a wrong or missing error, and a
        // wrong frame count.
        if (!sink->IsFailed() || sink->GetError() != EFBIG)
            return 3;
        if (sink->GetPosition() != 3000)
            return 4;
        sink->Finish();
        return 0;
    });
    ASSERT_EQ(status, 0);
    const Bytes bytes = ReadFile(path);
    // The two stray bytes are gone: 46 + 12000 bytes remain. The RIFF size is 12046 - 8 = 12038
    // and the data size is 12000.
    ASSERT_EQ(bytes.size(), 46u + 12000u);
    EXPECT_EQ(GetLe32(bytes, 4), 12000u + 38u);
    EXPECT_EQ(GetLe32(bytes, 42), 12000u);
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(source->GetLength(), 3000);
    EXPECT_EQ(ReadAll(source, 1000), Ramp(1000, 2));
}

// A recording whose writer died keeps its streaming sizes; finishing it
// writes the sizes of the whole frames it holds, and leaves alone a file
// that is finished already or is not of this program's layout.
TEST(WavRecordingFinish, TheHeaderOfAnUnfinishedRecordingIsWrittenFromItsLength)
{
    TempDir dir;
    // 5000 samples of 16 bits are 10000 bytes, which is 2500 stereo frames.
    const Bytes audio = Pcm16(std::vector<int16_t>(2 * 2500, 1200));
    uint8_t streaming[kPcmWavHeaderBytes];
    // The header is built once with streaming sizes and once with the final 10000-byte size.
    LBuildPcmWavHeader(streaming, 44100, 2, 2, 0, false);
    uint8_t final[kPcmWavHeaderBytes];
    LBuildPcmWavHeader(final, 44100, 2, 2, audio.size(), true);
    Bytes cut(streaming, streaming + sizeof streaming);
    cut.insert(cut.end(), audio.begin(), audio.end());
    // The extra byte is less than a frame, so finishing must drop it, which makes the result equal
    // to the finished file.
    cut.push_back(7); // a frame cut short by the crash
    Bytes finished(final, final + sizeof final);
    finished.insert(finished.end(), audio.begin(), audio.end());
    const Bytes foreign = Riff({Fmt(1, 2, 44100, 16), Chunk("data", audio)}); // the 44-byte layout
    Bytes foreignStreaming = foreign;
    // In the 44-byte layout the data size sits at 40..43. Setting it to all ones gives a
    // streaming-style size in a layout this code does not finish.
    foreignStreaming[40] = foreignStreaming[41] = foreignStreaming[42] = foreignStreaming[43] = 0xFF;

    struct Case
    {
        const char* name;
        Bytes before;
        bool ok;
        Bytes after;
        int64_t frames;
    } cases[] = {
        {"unfinished", cut, true, finished, 2500},
        {"finished", finished, true, finished, 2500},
        {"another layout", foreignStreaming, false, foreignStreaming, 0},
        {"not a WAV file", Bytes{'n', 'o', 'p', 'e'}, false, Bytes{'n', 'o', 'p', 'e'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string(c.name) + ".wav");
        ASSERT_TRUE(WriteFile(path, c.before));
        int64_t frames = 0;
        // The return value says whether the file was recognised, and files that are not recognised
        // must come back byte for byte unchanged.
        EXPECT_EQ(LFinishWavRecording(path.c_str(), &frames), c.ok);
        EXPECT_EQ(ReadFile(path), c.after);
        if (c.ok) {
            EXPECT_EQ(frames, c.frames);
        }
    }
    if (quorin::test::HaveTool("sox")) {
        const std::string seconds =
            quorin::test::CaptureCommand("sox " + Quote(dir.Path("unfinished.wav")) +
                                         " -n stat 2>&1 | sed -n 's/^Length (seconds): *//p'");
        // 2500 frames at 44100 Hz come to about 0.0567 seconds.
        EXPECT_NEAR(std::atof(seconds.c_str()), 2500.0 / 44100, 0.0001) << seconds;
    }
}

// A sparse file of nearly 4 GB: the resumed sink writes up to the end of
// what RIFF sizes describe and then fails with EOVERFLOW; the file keeps a
// header that tells the truth (sox agrees) and nothing lies beyond it.
bool MakeSparse(const std::string& path, int64_t size)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // ftruncate extends the file with holes, so it takes almost no disk space. The function gives
    // false if the open or the resize fails.
    const bool made = fd >= 0 && ftruncate(fd, size) == 0;
    if (fd >= 0)
        close(fd);
    return made;
}

uint32_t Le32At(const std::string& path, int64_t offset)
{
    int fd = open(path.c_str(), O_RDONLY);
    uint8_t h[4] = {};
    const bool read = pread(fd, h, 4, offset) == 4;
    close(fd);
    // Little-endian decode. h[3] is widened before shifting by 24 so a high byte does not overflow
    // int. A short read gives 0.
    return read ? h[0] | h[1] << 8 | h[2] << 16 | static_cast<uint32_t>(h[3]) << 24 : 0;
}

TEST(WavPcmSink, AWavFileEndsWhereItsSizesEndAndSaysSo)
{
    TempDir dir;
    std::string path = dir.Path("big.wav");
    // 16-bit stereo frames, resumed 1000 frames before the limit.
    const int64_t limitFrames = kWavFirstChunkMaxBytes / 4; // 0xFFFFFFD8 is a multiple of 4
    const int64_t start = limitFrames - 1000;
    // The sparse file already holds a header-sized gap plus start frames, so resuming at start
    // treats the zero-filled holes as the earlier audio.
    if (!MakeSparse(path, 46 + start * 4))
        GTEST_SKIP() << "the temporary folder's file system cannot hold a sparse 4 GB file";
    std::vector<int32_t> block = Ramp(3000, 2);
    {
        LSoundSinkPtr sink;
        CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, start);
        ASSERT_FALSE(sink->IsFailed());
        ASSERT_EQ(sink->GetPosition(), start);
        sink->Write(block.data(), 3000); // would pass the end of the RIFF form
        EXPECT_TRUE(sink->IsFailed());
        EXPECT_EQ(sink->GetError(), EOVERFLOW);
        // Only the first 1000 of the 3000 frames fit before the limit, and the sink stops exactly
        // on it.
        EXPECT_EQ(sink->GetPosition(), limitFrames);
        sink->Write(block.data(), 10); // and nothing more goes in
        EXPECT_EQ(sink->GetPosition(), limitFrames);
        // Finish still reports failure after the overflow, yet the sizes it leaves must match the
        // file, as the checks below show.
        EXPECT_FALSE(sink->Finish());
    }
    const int64_t dataBytes = limitFrames * 4;
    EXPECT_EQ(FileSize(path), 46 + dataBytes);
    EXPECT_EQ(Le32At(path, 4), static_cast<uint32_t>(FileSize(path) - 8));
    EXPECT_EQ(Le32At(path, 42), static_cast<uint32_t>(dataBytes));
    if (quorin::test::HaveTool("soxi")) {
        EXPECT_EQ(quorin::test::CaptureCommand("soxi -s " + quorin::test::Quote(path) + " 2>&1"),
                  std::to_string(limitFrames) + "\n");
    }

    LSoundSourcePtr source;
    LWavFileInfo info;
    LOpenWavSoundSource(source, path.c_str(), &info);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(source->GetLength(), limitFrames);
    source->Seek(start);
    std::vector<int32_t> back = ReadAll(source, 1000);
    // Frames start..start+999 are the first 1000 frames of the block, which the write put in
    // before it stopped.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), block.begin()));
}

// The other sinks whose sizes are 32 bits stop at their limit the same way.
TEST(FileSinks, SinksStopWhereTheirSizesEnd)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        uint32_t frameBytes;
        uint32_t headerBytes;
        uint64_t limit; // data bytes
        std::function<LSoundSink*(const std::string& path, int64_t start)> make;
        int64_t sizeField; // offset of the container's size field
        bool bigEndian;
    };
    const Case cases[] = {
        {"A-law WAV", 1, kG711WavHeaderBytes, 0xFFFFFFFFull - 51,
         [](const std::string& path, int64_t start) {
             return new LAlawSoundSink(path.c_str(), 8000, 1, start);
         },
         4, false},
        {"AIFF", 4, kAiffHeaderBytes, 0xFFFFFFFFull - 46,
         [](const std::string& path, int64_t start) {
             return new LPcm16BeFileSoundSink(
                 path.c_str(), 44100, 2, start,
                 [](LFileSoundSink& sink, bool final) { return LWriteAiffHeader(sink, final, 16); });
         },
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("big");
        // For example, A-law mono takes 1 byte per frame, so the limit in frames equals the limit
        // in bytes, and starting 100 frames short lets only 100 of the 1000 written frames fit.
        const int64_t limitFrames = static_cast<int64_t>(c.limit / c.frameBytes);
        const int64_t start = limitFrames - 100;
        // Skipping here skips the whole test, including any case after this one.
        if (!MakeSparse(path, c.headerBytes + start * c.frameBytes))
            GTEST_SKIP() << "the temporary folder's file system cannot hold a sparse 4 GB file";
        // A-law is mono with 1-byte frames; the AIFF case is stereo 16-bit, or 4 bytes per frame.
        std::vector<int32_t> block = Ramp(1000, static_cast<int>(c.frameBytes == 1 ? 1 : 2));
        {
            LSoundSinkPtr sink;
            sink = c.make(path, start);
            ASSERT_FALSE(sink->IsFailed());
            ASSERT_EQ(sink->GetPosition(), start);
            sink->Write(block.data(), 1000);
            EXPECT_TRUE(sink->IsFailed());
            EXPECT_EQ(sink->GetError(), EOVERFLOW);
            sink->Finish();
        }
        const int64_t size = FileSize(path);
        EXPECT_EQ(size, c.headerBytes + limitFrames * c.frameBytes);
        uint32_t field = Le32At(path, c.sizeField);
        if (c.bigEndian)
            field = __builtin_bswap32(field);
        EXPECT_EQ(field, static_cast<uint32_t>(size - 8));
        // The same path is used for each case, so removing the file lets the next case start from
        // a fresh sparse file.
        unlink(path.c_str());
    }
}

TEST(WavHeaders, LayoutOffsetsAcrossChunkBoundaries)
{
    // With 0 data bytes the data starts right after the 46-byte header.
    EXPECT_EQ(LWavPcmDataOffset(0), 46);
    EXPECT_EQ(LWavPcmDataOffset(kWavFirstChunkMaxBytes), 46 + int64_t{kWavFirstChunkMaxBytes});
    // One byte past the first chunk's capacity brings in an 8-byte continuation chunk header, so
    // the offset gains 1 + 8.
    EXPECT_EQ(LWavPcmDataOffset(uint64_t{kWavFirstChunkMaxBytes} + 1),
              46 + int64_t{kWavFirstChunkMaxBytes} + 9);
    const uint64_t twoChunks = uint64_t{kWavFirstChunkMaxBytes} + kWavContinuationMaxBytes;
    EXPECT_EQ(LWavPcmDataOffset(twoChunks), static_cast<int64_t>(46 + twoChunks + 8));
    // Filling the second chunk exactly adds one header. The next byte adds a second header, so 16
    // header bytes in all.
    EXPECT_EQ(LWavPcmDataOffset(twoChunks + 1), static_cast<int64_t>(46 + twoChunks + 1 + 16));
    // LWavPcmDataBytesBefore must undo LWavPcmDataOffset at every point, including the exact chunk
    // ends.
    for (uint64_t bytes : {uint64_t{0}, uint64_t{5}, uint64_t{kWavFirstChunkMaxBytes}, twoChunks - 3,
                           twoChunks, twoChunks + 77})
        EXPECT_EQ(LWavPcmDataBytesBefore(LWavPcmDataOffset(bytes)), bytes);
}

} // namespace

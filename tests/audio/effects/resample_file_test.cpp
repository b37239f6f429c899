// `qd-audio resample` end to end: files made by sox go in, the WAVs we write
// are checked by sox and compared with sox's own rate conversion.

#include "audio/formats/LAudioFileOpener.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Path of the built command-line tool that every test below runs through RunCommand or
// CaptureCommand.
std::string Tool()
{
    return BuildDir() + "/tools/qd-audio/qd-audio";
}

// Opens the file through the project's opener, reports its rate and channel count through the two
// pointers, and returns every frame interleaved in one read of the whole length.
std::vector<int32_t> ReadFile(const std::string& path, int32_t* rate, int32_t* channels)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    EXPECT_EQ(source->GetStatus(), kSoundStatusOk) << path;
    *rate = source->GetRate();
    *channels = source->GetChannels();
    std::vector<int32_t> samples(static_cast<size_t>(source->GetLength() * *channels));
    source->Read(samples.data(), source->GetLength());
    return samples;
}

// Measures the frequency of channel 0 from its upward zero crossings, ignoring 200 frames at each
// end: the crossings after the first span last minus first frames, so a 1000 Hz sine at 48000 Hz
// with 1999 later crossings 48 frames apart gives 1999 * 48000 / (1999 * 48) = 1000.
double RisingCrossingFrequency(const std::vector<int32_t>& s, int32_t channels, int32_t rate)
{
    const int64_t frames = static_cast<int64_t>(s.size()) / channels;
    double first = -1, last = -1;
    int count = 0;
    for (int64_t f = 201; f < frames - 200; ++f) {
        const double a = s[(f - 1) * channels], b = s[f * channels];
        if (a < 0 && b >= 0) {
            // Linear interpolation places the crossing between the two frames: with a = -30 and b
            // = 10 it lies 30 / 40 = 0.75 of a frame after f - 1.
            const double at = f - 1 + (-a) / (b - a);
            if (first < 0)
                first = at;
            else
                ++count;
            last = at;
        }
    }
    return count * rate / (last - first);
}

struct FileCase
{
    // Rates in hertz and channel counts of the input file and of the requested output.
    int inRate, inChannels, outRate, outChannels;
    // SNR of our file against sox's conversion of the same input: measured at
    // 75.1, 67.5, 79.4, 75.0 and 67.5 dB, floors about 3 dB under.
    double minAgreementDb;
};

TEST(ResampleTool, AgreesWithSoxRate)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    // Upsampling, downsampling, an exact doubling, and mono-to-stereo and stereo-to-mono
    // conversions alongside the rate change.
    const FileCase cases[] = {
        {44100, 2, 48000, 2, 72}, {48000, 2, 44100, 2, 64.5}, {22050, 2, 44100, 2, 76},
        {44100, 1, 48000, 2, 72}, {48000, 2, 44100, 1, 64.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.inRate << "/" << c.inChannels << " -> " << c.outRate << "/" << c.outChannels);
        const std::string in = dir.Path("in.wav"), ours = dir.Path("ours.wav"), ref = dir.Path("sox.wav");
        // The input is 2 seconds of a 1000 Hz sine at half amplitude in 16 bits.
        ASSERT_EQ(RunCommand("sox -n -r " + std::to_string(c.inRate) + " -c " + std::to_string(c.inChannels) +
                             " -b 16 " + Quote(in) + " synth 2 sine 1000 vol 0.5"),
                  0);
        ASSERT_EQ(RunCommand(Quote(Tool()) + " resample " + Quote(in) + " " + Quote(ours) + " --rate " +
                             std::to_string(c.outRate) + " --channels " + std::to_string(c.outChannels)),
                  0);
        // soxi prints each value followed by a newline, so the header of our file must show the
        // requested rate and channels and 16-bit samples.
        EXPECT_EQ(CaptureCommand("soxi -r " + Quote(ours)), std::to_string(c.outRate) + "\n");
        EXPECT_EQ(CaptureCommand("soxi -c " + Quote(ours)), std::to_string(c.outChannels) + "\n");
        EXPECT_EQ(CaptureCommand("soxi -b " + Quote(ours)), "16\n");
        // The reference is sox's own conversion of the same input to the same rate and channel
        // count.
        ASSERT_EQ(RunCommand("sox " + Quote(in) + " -r " + std::to_string(c.outRate) + " -c " +
                             std::to_string(c.outChannels) + " " + Quote(ref)),
                  0);

        int32_t rate = 0, channels = 0, refRate = 0, refChannels = 0;
        const auto got = ReadFile(ours, &rate, &channels);
        const auto want = ReadFile(ref, &refRate, &refChannels);
        ASSERT_EQ(rate, c.outRate);
        ASSERT_EQ(channels, c.outChannels);
        // The two lengths may differ by up to two frames' worth of samples.
        EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), 2.0 * channels);
        // The pitch must survive the conversion to within 0.1 Hz.
        EXPECT_NEAR(RisingCrossingFrequency(got, channels, rate), 1000, 0.1);

        double signal = 0, noise = 0;
        const size_t n = std::min(got.size(), want.size());
        // Over the shorter file minus 400 frames at each end, signal is the power of sox's output
        // and noise the power of the sample-wise difference; their ratio in dB must clear the
        // case's floor.
        for (size_t i = 400 * channels; i + 400 * channels < n; ++i) {
            signal += static_cast<double>(want[i]) * want[i];
            const double e = static_cast<double>(got[i]) - want[i];
            noise += e * e;
        }
        EXPECT_GT(10 * std::log10(signal / noise), c.minAgreementDb);
    }
}

TEST(ResampleTool, RefusesBadArguments)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string in = dir.Path("in.wav");
    // 0.1 s of mono at 8000 Hz is 800 frames.
    ASSERT_EQ(RunCommand("sox -n -r 8000 -c 1 -b 16 " + Quote(in) + " synth 0.1 sine 300"), 0);
    const std::string tool = Quote(Tool()) + " resample ";
    const std::string quiet = " 2>/dev/null";
    // Exit status 2 for a missing rate, a zero rate, zero channels, a missing input file and an
    // output folder that does not exist.
    EXPECT_EQ(RunCommand(tool + Quote(in) + " " + Quote(dir.Path("a.wav")) + quiet), 2);
    EXPECT_EQ(RunCommand(tool + Quote(in) + " " + Quote(dir.Path("a.wav")) + " --rate 0" + quiet), 2);
    EXPECT_EQ(
        RunCommand(tool + Quote(in) + " " + Quote(dir.Path("a.wav")) + " --rate 8000 --channels 0" + quiet),
        2);
    EXPECT_EQ(RunCommand(tool + Quote(dir.Path("missing.wav")) + " " + Quote(dir.Path("a.wav")) +
                         " --rate 8000" + quiet),
              2);
    EXPECT_EQ(
        RunCommand(tool + Quote(in) + " " + Quote(dir.Path("no/such/folder/a.wav")) + " --rate 8000" + quiet),
        2);
    // Doubling 8000 Hz to 16000 Hz turns the 800 input frames into 1600.
    EXPECT_EQ(RunCommand(tool + Quote(in) + " " + Quote(dir.Path("b.wav")) + " --rate 16000" + quiet), 0);
    EXPECT_EQ(CaptureCommand("soxi -s " + Quote(dir.Path("b.wav"))), "1600\n");
}

// Widening a layout: stereo goes to four and six channels with every one
// sounding (as sox decodes the file); mono to six, four or three channels
// would leave channels silent, so the tools refuse it by name and write
// nothing.
TEST(ResampleTool, ChannelLayoutsWidenOnlyWhereEveryChannelSounds)
{
    QUORIN_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string mono = dir.Path("mono.wav");
    const std::string stereo = dir.Path("stereo.wav");
    ASSERT_EQ(RunCommand("sox -n -r 22050 -c 1 -b 16 " + Quote(mono) + " synth 0.2 sine 300"), 0);
    ASSERT_EQ(RunCommand("sox -n -r 22050 -c 2 -b 16 " + Quote(stereo) + " synth 0.2 sine 300 sine 500"), 0);

    struct Refused
    {
        const char* command;
        int to;
    };
    for (const Refused& c :
         {Refused{"resample", 6}, Refused{"resample", 4}, Refused{"resample", 3}, Refused{"encode", 6}}) {
        SCOPED_TRACE(testing::Message() << c.command << " to " << c.to);
        // encode takes a tag option where resample takes a rate.
        const std::string options = std::string(c.command) == "encode" ? " --tag 1" : " --rate 44100";
        const std::string out = dir.Path("wide.wav");
        int status = -1;
        // Redirections apply left to right: stderr goes to the captured pipe before stdout is sent
        // to /dev/null, so only the error text is captured.
        const std::string err =
            CaptureCommand(Quote(Tool()) + " " + c.command + " " + Quote(mono) + " " + Quote(out) + options +
                               " --channels " + std::to_string(c.to) + " 2>&1 >/dev/null",
                           &status);
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find("mono.wav: cannot convert from 1 to " + std::to_string(c.to) + " channels"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(PathExists(out));
    }

    // Left and right as sox reads them on every channel: (left, right) to
    // four, (left, right, left, left, left, left) to six.
    for (int to : {4, 6}) {
        SCOPED_TRACE(testing::Message() << "stereo to " << to);
        const std::string out = dir.Path("wide" + std::to_string(to) + ".wav");
        ASSERT_EQ(RunCommand(Quote(Tool()) + " resample " + Quote(stereo) + " " + Quote(out) +
                             " --rate 44100 --channels " + std::to_string(to)),
                  0);
        EXPECT_EQ(CaptureCommand("soxi -c " + Quote(out)), std::to_string(to) + "\n");
        // sox decodes our file to raw signed 16-bit samples; the lambda below joins each sample
        // from two bytes, low byte first.
        const std::string raw = CaptureCommand("sox " + Quote(out) + " -t s16 - 2>/dev/null");
        const auto sample = [&](size_t frame, int channel) {
            // Byte offset of a sample: frame 10, channel 3 of six is sample 63, bytes 126 and 127.
            const size_t at = (frame * to + static_cast<size_t>(channel)) * 2;
            return static_cast<int16_t>(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8);
        };
        // 0.2 s at 44100 Hz is 8820 frames of two bytes per channel.
        ASSERT_EQ(raw.size(), size_t(8820) * to * 2);
        bool differ = false;
        // Over frames 100 to 8799, left and right (300 Hz and 500 Hz) must differ somewhere, and
        // each added channel must equal channel ch - 2 for four channels or channel 0 for six.
        for (size_t f = 100; f < 8800; ++f) {
            differ = differ || sample(f, 0) != sample(f, 1);
            for (int ch = 2; ch < to; ++ch)
                ASSERT_EQ(sample(f, ch), sample(f, to == 4 ? ch - 2 : 0))
                    << "frame " << f << " channel " << ch;
        }
        EXPECT_TRUE(differ) << "left and right were not kept apart";
    }
}

} // namespace

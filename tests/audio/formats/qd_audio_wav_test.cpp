// `qd-audio info`, `decode` and `encode` end to end on files sox makes.

#include "audio/formats/WavTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

using namespace wavtest;
using quorin::test::BuildDir;
using quorin::test::CaptureCommand;
using quorin::test::RunCommand;
using quorin::test::TempDir;

namespace {

// The path to the built qd-audio tool, quoted so it can be spliced into the shell command lines
// that RunCommand and CaptureCommand run.
std::string Tool()
{
    return Quote(BuildDir() + "/tools/qd-audio/qd-audio");
}

// Each test gets its own TempDir and a fresh sox-made input file in it; the whole test is skipped
// when sox is not installed.
class QdAudioWav : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!quorin::test::HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        input_ = dir_.Path("in.wav");
        // At 32000 Hz, 0.5 s gives the 16000 frames that the info lines below expect, in 2
        // channels of 24 bits.
        ASSERT_EQ(RunCommand("sox -n -r 32000 -c 2 -b 24 " + Quote(input_) +
                             " synth 0.5 sine 440 sine 550 gain -3"),
                  0);
    }
    TempDir dir_;
    std::string input_;
};

TEST_F(QdAudioWav, InfoPrintsOneLine)
{
    int status = -1;
    EXPECT_EQ(CaptureCommand(Tool() + " info " + Quote(input_), &status),
              "format=1 rate=32000 channels=2 frames=16000\n");
    EXPECT_EQ(status, 0);
}

TEST_F(QdAudioWav, DecodeMatchesSoxAtBothScales)
{
    std::string ours = dir_.Path("ours.raw"), sox = dir_.Path("sox.raw");
    ASSERT_EQ(RunCommand(Tool() + " decode " + Quote(input_) + " " + Quote(ours)), 0);
    ASSERT_EQ(RunCommand("sox " + Quote(input_) + " -t s32 -L " + Quote(sox)), 0);
    std::vector<int32_t> a = ReadS32(ours), b = ReadS32(sox);
    ASSERT_EQ(a.size(), b.size());
    // sox writes each sample at the top of a 32-bit word, and the decoded file must equal that
    // value shifted right by 12 bits: for example, 0x7FFFFF00 >> 12 gives 0x7FFFF.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i] >> 12) << i;

    // --s16: 16-bit little-endian, the internal value rounded.
    ASSERT_EQ(RunCommand(Tool() + " decode " + Quote(input_) + " " + Quote(ours) + " --s16"), 0);
    Bytes s16 = ReadFile(ours);
    ASSERT_EQ(s16.size(), a.size() * 2);
    for (size_t i = 0; i < a.size(); ++i) {
        // This rounds the decoded value to 16 bits by adding half of the 16 dropped steps before
        // the shift. For a = 0x7FFFF (524287), (524287 + 8) >> 4 is 32768, which is clamped to
        // 32767.
        int32_t expected = (a[i] + 8) >> 4;
        expected = expected > 32767 ? 32767 : expected;
        ASSERT_EQ(static_cast<int16_t>(GetLe16(s16, 2 * i)), expected) << i;
    }
}

// Every case is encoded from the same 16000-frame input. Halving the rate halves the frames to
// 8000, while the tag 49 case at 8000 Hz expects 4160 frames, not the 4000 the rate ratio alone
// would give.
TEST_F(QdAudioWav, EncodeThroughTheSinkFactory)
{
    struct Case
    {
        const char* args;
        const char* expectInfo;
    } cases[] = {
        {"--tag 1", "format=1 rate=32000 channels=2 frames=16000\n"},
        {"--tag 1 --bits 8", "format=1 rate=32000 channels=2 frames=16000\n"},
        {"--tag 1 --bits 32", "format=1 rate=32000 channels=2 frames=16000\n"},
        {"--tag 3", "format=3 rate=32000 channels=2 frames=16000\n"},
        {"--tag 7 --channels 1", "format=7 rate=32000 channels=1 frames=16000\n"},
        {"--tag 49 --rate 8000 --channels 1", "format=49 rate=8000 channels=1 frames=4160\n"},
        {"--tag 1 --rate 16000", "format=1 rate=16000 channels=2 frames=8000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out = dir_.Path("out.wav");
        ASSERT_EQ(RunCommand(Tool() + " encode " + Quote(input_) + " " + Quote(out) + " " + c.args), 0);
        EXPECT_EQ(CaptureCommand(Tool() + " info " + Quote(out)), c.expectInfo);
        // sox must also read the written file back; its stderr is thrown away, so only its exit
        // status is checked.
        EXPECT_EQ(RunCommand("sox " + Quote(out) + " -n 2>/dev/null"), 0);
    }
}

TEST_F(QdAudioWav, FailuresExitWithStatusTwoAndOneLine)
{
    std::string junk = dir_.Path("junk.wav");
    ASSERT_TRUE(WriteFile(junk, Bytes(100, 'x')));
    struct Case
    {
        std::string args;
        const char* message;
    } cases[] = {
        {"info " + Quote(junk), "not a WAV or MP3 file"},
        {"info " + Quote(dir_.Path("missing.wav")), "cannot be opened"},
        {"decode " + Quote(input_) + " " + Quote(dir_.Path("no/such/dir/x.raw")), "x.raw"},
        {"encode " + Quote(input_) + " " + Quote(dir_.Path("o.wav")) + " --tag 2",
         "cannot be written as format tag 2"},
        {"encode " + Quote(input_) + " " + Quote(dir_.Path("o.wav")), "--tag"},
        {"encode " + Quote(input_) + " " + Quote(dir_.Path("o.wav")) + " --tag 1 --bits 40",
         "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        // With this redirection order, stderr goes to the capture and stdout to /dev/null, so err
        // holds only the error text. It must contain the case's message and be exactly one line
        // long.
        std::string err = CaptureCommand(Tool() + " " + c.args + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Files the program does not read are refused with the reason, not called
// damaged: a rate above the highest it reads (a hi-res recorder's 352.8 and
// 384 kHz), a coding it does not read; only a cut header is damaged.
TEST_F(QdAudioWav, FilesThatAreNotReadSayWhy)
{
    const std::string hi = dir_.Path("hi.wav");
    ASSERT_EQ(RunCommand("sox -n -r 384000 -c 2 -b 24 " + Quote(hi) + " synth 0.1 sine 1000"), 0);
    // cut.wav is the first 30 bytes of the 384 kHz file, so its header stops partway through; this
    // is the only case that must be called damaged.
    ASSERT_EQ(RunCommand("head -c 30 " + Quote(hi) + " > " + Quote(dir_.Path("cut.wav"))), 0);
    const std::string hi352 = dir_.Path("hi352.wav");
    ASSERT_EQ(RunCommand("sox -n -r 352800 -c 2 -b 24 " + Quote(hi352) + " synth 0.1 sine 1000"), 0);
    const std::string adpcm = dir_.Path("adpcm.wav");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -e ms-adpcm " + Quote(adpcm) + " synth 0.1 sine 440"), 0);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {hi, "its sample rate of 384000 Hz is above the highest this program reads (196000 Hz)"},
        {hi352, "its sample rate of 352800 Hz is above the highest this program reads (196000 Hz)"},
        {adpcm, "an audio coding this program does not read (Microsoft ADPCM, format 2, 2 channels)"},
        {dir_.Path("cut.wav"), "a damaged file (bad header, format or sizes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int status = -1;
        // Each refusal prints the tool name, the path and the reason, separated by ": ", as a
        // single line on stderr, and exits with status 2.
        EXPECT_EQ(CaptureCommand(Tool() + " info " + Quote(c.path) + " 2>&1 >/dev/null", &status),
                  "qd-audio: " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(status, 2);
    }
}

} // namespace

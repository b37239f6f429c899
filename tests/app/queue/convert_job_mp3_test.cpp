// MP3 conversion jobs of low-rate sources (the telephone preset records at
// 8000 Hz mono), as mpg123 and ffmpeg decode their results, and what a job
// tells when the encoder itself fails.

#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/QueueTestSupport.h"
#include "audio/formats/mp3/LMp3EncoderOptions.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace quorin::test;
using namespace queuetest;

namespace {

class MessageContext : public LLocalProcessContext
{
public:
    void Message(const char* text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class ConvertJobMp3 : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
    }
    std::string Take(const std::string& name, int rate, int channels, double seconds)
    {
        const std::string path = dir_.Path(name);
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                             " -b 16 " + Quote(path) + " synth " + std::to_string(seconds) +
                             " sine 300-3000 vol 0.5"),
                  0);
        return path;
    }
    TempDir dir_;
    TempDir out_;
};

LMp3EncoderOptions Options(bool constant, uint16_t kbps, uint8_t quality = 4)
{
    LMp3EncoderOptions o;
    o.ConstantBitRate = constant;
    o.CBRBitRate = kbps;
    o.VBRQuality = quality;
    return o;
}

} // namespace

// 8000 and 6000 Hz sources above 160 kbps are written at 44100 Hz: each job
// finishes, and its file decodes to the source's length at that rate.
TEST_F(ConvertJobMp3, LowRateSourcesAtHighBitratesDecodeToTheirLength)
{
    QUORIN_REQUIRE_TOOL("mpg123");
    QUORIN_REQUIRE_TOOL("ffmpeg");
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    struct Case
    {
        const char* name;
        int rate, channels;
        LMp3EncoderOptions options;
    };
    const Case cases[] = {
        {"tel-mono", 8000, 1, LMp3EncoderOptions()}, // the default settings
        {"tel-stereo-320", 8000, 2, Options(true, 320)}, {"six-stereo-224", 6000, 2, Options(true, 224)},
        {"six-stereo-256", 6000, 2, Options(true, 256)}, {"tel-vbr-q0", 8000, 2, Options(false, 192, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.options.Save();
        const int64_t frames = c.rate * 5 / 2;
        const std::string source = Take(std::string(c.name) + ".wav", c.rate, c.channels, 2.5);
        ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".mp3");
        MessageContext context;
        EXPECT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        EXPECT_TRUE(context.messages.empty()) << context.messages[0];
        const std::string output = out_.Path(std::string(c.name) + ".mp3");
        const double expected = double(frames) * 44100 / c.rate;
        EXPECT_NEAR(double(mp3enc::Mpg123Frames(output, c.channels)), expected, 1.0);
        EXPECT_NEAR(double(mp3enc::FfmpegFrames(output, c.channels)), expected, 1.0);
    }
}

// An encoder that refuses the sound fails the job as the encoder's doing:
// no disk, folder or input/output error is named, the recording is kept and
// nothing is left at the destination.
TEST_F(ConvertJobMp3, AnEncoderThatRefusesTheSoundIsToldAsSuch)
{
    char folder[260];
    ASSERT_TRUE(LGetComponentsFolder(folder));
    const std::string component = std::string(folder) + "/" + kMp3EncoderComponentName;
    unlink(component.c_str());
    ASSERT_EQ(symlink(QUORIN_REFUSING_MP3_ENCODER, component.c_str()), 0);

    const std::string source = Take("take.wav", 44100, 2, 1.0);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".mp3");
    MessageContext context;
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
    ASSERT_EQ(context.messages.size(), 1u);
    const std::string& message = context.messages[0];
    EXPECT_NE(message.find("the MP3 encoder could not encode " + source), std::string::npos) << message;
    EXPECT_NE(message.find("the recording is kept as " + source), std::string::npos) << message;
    EXPECT_EQ(message.find("Input/output error"), std::string::npos) << message;
    EXPECT_EQ(message.find("could not write"), std::string::npos) << message;
    EXPECT_TRUE(PathExists(source));
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{});
}

// An MP3 whose stream goes on at another sample rate is converted up to
// there, and the job says what it left out instead of giving the shorter
// file as the whole recording: where the change ends the file, and where it
// comes midway with the first rate back after it (which is not read either,
// or the stretch between would vanish from the sound unheard).
TEST_F(ConvertJobMp3, AnMp3ReadOnlyInPartSaysWhatIsLeftOut)
{
    QUORIN_REQUIRE_TOOL("lame");
    QUORIN_REQUIRE_TOOL("soxi");
    auto mp3 = [&](const std::string& name, int rate, double seconds) {
        const std::string wav = Take(name + ".wav", rate, 2, seconds);
        const std::string path = dir_.Path(name + ".mp3");
        EXPECT_EQ(RunCommand("lame --quiet -b 128 " + Quote(wav) + " " + Quote(path)), 0);
        return ReadFileBytes(path);
    };
    const std::string first = mp3("first", 44100, 3.0);
    const std::string second = mp3("second", 48000, 2.0);
    const struct
    {
        const char* name;
        std::string bytes;
    } joins[] = {{"end", first + second}, {"midway", first + second + first}};
    for (const auto& join : joins) {
        SCOPED_TRACE(join.name);
        const std::string source = dir_.Path(std::string(join.name) + ".mp3");
        WriteFileBytes(source, join.bytes);
        ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
        MessageContext context;
        EXPECT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        ASSERT_EQ(context.messages.size(), 1u);
        const std::string& message = context.messages[0];
        EXPECT_NE(message.find(source + " is not read whole"), std::string::npos) << message;
        EXPECT_NE(message.find("48000 Hz"), std::string::npos) << message;
        EXPECT_NE(message.find("byte " + std::to_string(first.size())), std::string::npos) << message;
        EXPECT_EQ(message.rfind("ERROR:", 0), std::string::npos) << "a warning, not a failure: " << message;
        // The three seconds before the change.
        const std::string wav = out_.Path(std::string(join.name) + ".wav");
        EXPECT_EQ(CaptureCommand("soxi -s " + Quote(wav) + " 2>&1"), "132300\n") << wav;
    }
}

// An MP3 read only up to its change of rate, converted to MP3 in its own
// folder: the result would take its place, and the sound after the change,
// never read, would be gone for good. The job fails at once and says why,
// and the file stays byte for byte, also when the job was to delete its
// source, where the part read took the whole file's place and the job ended
// as done.
TEST_F(ConvertJobMp3, AnMp3ReadOnlyInPartIsNeverConvertedOverItself)
{
    QUORIN_REQUIRE_TOOL("lame");
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    auto mp3 = [&](const std::string& name, int rate, double seconds) {
        const std::string wav = Take(name + ".wav", rate, 2, seconds);
        const std::string path = dir_.Path(name + ".mp3");
        EXPECT_EQ(RunCommand("lame --quiet -b 128 " + Quote(wav) + " " + Quote(path)), 0);
        return ReadFileBytes(path);
    };
    const std::string bytes = mp3("first", 44100, 3.0) + mp3("second", 48000, 2.0);
    const std::string source = out_.Path("side.mp3");
    for (const uint8_t deleteSource : {0, 1}) {
        SCOPED_TRACE(deleteSource ? "to delete its source" : "to keep its source");
        WriteFileBytes(source, bytes);
        ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".mp3");
        record.deleteSource = deleteSource;
        MessageContext context;
        EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
        ASSERT_FALSE(context.messages.empty());
        const std::string& message = context.messages.back();
        EXPECT_NE(message.find(source + " is read only in part"), std::string::npos) << message;
        EXPECT_TRUE(ReadFileBytes(source) == bytes) << "the file was written over";
        EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"side.mp3"});
    }
}

// Every file writer keeps the user's audio safe: the output may be the input
// itself, a failed or interrupted write leaves nothing under the final name
// (and the old file as it was), leftovers of a killed run are cleared by the
// next one, and what a writer cannot make is refused with the reason.

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/aiff/LAiffSoundSink.h"
#include "audio/formats/mp3/LMp3EncoderSink.h"
#include "audio/formats/pcm/LWavPcmSoundSink.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// Holds every sound writer to the same rules on disk: each Writers entry runs through a
// value-parameterized suite whose tests first probe with Usable and skip a writer that cannot be
// made here. A write may replace the old file only at Finish. Abandon, a SIGKILLed child, a file
// size limit or an unwritable path leave the old file or nothing, with the errno kept by GetError,
// and a later write removes a dead writer's leftover. The qd-audio command, found by Tool under
// the build folder, runs through the shell on outputs that equal, link to or cannot be files.
std::string Tool()
{
    return Quote(BuildDir() + "/tools/qd-audio/qd-audio");
}

// One writer under test: name labels its test instances and failure output, and create makes the
// sink for a path at a rate, which callers check with IsFailed rather than through a return value.
struct Writer
{
    const char* name;
    std::function<void(LSoundSinkPtr&, const std::string&, uint32_t rate)> create;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so failures
// show the writer's name instead of the struct's raw bytes.
void PrintTo(const Writer& writer, std::ostream* out)
{
    *out << writer.name;
}

// Fills a format block from the tag, rate, channel count and bits, then lets
// CreateSoundSinkForFormat choose the sink; tag 49, used only by the gsm entry with bits 0, gets
// one channel and every other tag two.
void MakeWav(LSoundSinkPtr& out, const std::string& path, uint32_t rate, uint16_t tag, uint16_t bits)
{
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, tag, rate, tag == 49 ? 1 : 2, bits);
    CreateSoundSinkForFormat(out, path.c_str(), format);
}

// One entry per file writer the program has.
const std::vector<Writer>& Writers()
{
    // Built once on first call and read by INSTANTIATE_TEST_SUITE_P at registration; each name
    // becomes a test-name suffix, so names must stay distinct and made of letters, digits or
    // underscores.
    static const std::vector<Writer> writers = {
        {"pcm8", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 1, 8); }},
        {"pcm16", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 1, 16); }},
        {"pcm24", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 1, 24); }},
        {"float32", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 3, 32); }},
        {"float64", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 3, 64); }},
        {"alaw", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 6, 8); }},
        {"mulaw", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 7, 8); }},
        {"ima", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 17, 4); }},
        {"gsm", [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { MakeWav(o, p, r, 49, 0); }},
        {"aiff",
         [](LSoundSinkPtr& o, const std::string& p, uint32_t r) { CreateAiffSoundSink(o, p.c_str(), r, 2); }},
        {"mp3",
         [](LSoundSinkPtr& o, const std::string& p, uint32_t r) {
             // The MP3 creator takes a signed rate, so the unsigned one is cast; every rate these
             // tests pass fits.
             CreateMp3SoundSink(o, p.c_str(), LMp3EncoderOptions(), static_cast<int32_t>(r), 2);
         }},
    };
    return writers;
}

// Interleaves frames × channels samples: (i·37 + c·11) mod 2000, less 1000, times 96. For frame 1,
// channel 1: 48 − 1000 = −952, × 96 = −91392. Values run from −96000 to 95904, each a multiple of
// 96.
std::vector<int32_t> Tone(int64_t frames, uint8_t channels)
{
    std::vector<int32_t> samples(static_cast<size_t>(frames) * channels);
    for (int64_t i = 0; i < frames; ++i)
        for (uint8_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] =
                static_cast<int32_t>(((i * 37 + c * 11) % 2000 - 1000) * 96);
    return samples;
}

// True when the sink could be made here at all (MP3 needs the encoder component).
bool Usable(const Writer& w, const TempDir& dir)
{
    // The probe is made in the test's own folder under the name probe, then abandoned, so nothing
    // of it remains when the tests count folder entries.
    LSoundSinkPtr probe;
    w.create(probe, dir.Path("probe"), 44100);
    const bool ok = !probe->IsFailed();
    probe->Abandon();
    return ok;
}

class SafeWrites : public ::testing::TestWithParam<Writer>
{
protected:
    // The MP3 writer loads its encoder from the user's components folder.
    void SetUp() override { mp3enc::InstallComponent(); }
    // Members are built before SetUp and destroyed after the test, so this temporary home is in
    // place for the whole test, InstallComponent included.
    TempHome home_;
};

// The old bytes stay under the final name while the sink holds 4000 written frames, with its
// unfinished output as a second entry; only Finish puts the result there, after which out is the
// folder's only entry.
TEST_P(SafeWrites, NothingAppearsUnderTheNameUntilTheWriteIsComplete)
{
    TempDir dir;
    if (!Usable(GetParam(), dir))
        GTEST_SKIP() << GetParam().name << " cannot be written here";
    const std::string path = dir.Path("out");
    WriteFileBytes(path, "the old contents");
    LSoundSinkPtr sink;
    GetParam().create(sink, path, 44100);
    ASSERT_FALSE(sink->IsFailed());
    const std::vector<int32_t> samples = Tone(4000, sink->GetChannels());
    sink->Write(samples.data(), 4000);
    EXPECT_EQ(ReadFileBytes(path), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u) << "the file in progress sits beside it";
    ASSERT_TRUE(sink->Finish());
    EXPECT_NE(ReadFileBytes(path), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out"});
}

TEST_P(SafeWrites, AbandonedWriteKeepsTheOldFileAndRemovesItsOwn)
{
    TempDir dir;
    if (!Usable(GetParam(), dir))
        GTEST_SKIP() << GetParam().name << " cannot be written here";
    const std::string path = dir.Path("out");
    WriteFileBytes(path, "the old contents");
    LSoundSinkPtr sink;
    GetParam().create(sink, path, 44100);
    const std::vector<int32_t> samples = Tone(4000, sink->GetChannels());
    sink->Write(samples.data(), 4000);
    sink->Abandon();
    // Reset releases the sink after Abandon, so whatever it does when destroyed has happened
    // before the folder is listed.
    sink.Reset();
    EXPECT_EQ(ReadFileBytes(path), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out"});
}

TEST_P(SafeWrites, FileSizeLimitFailsTheWriteWithItsReasonAndLeavesNothing)
{
    TempDir dir;
    if (!Usable(GetParam(), dir))
        GTEST_SKIP() << GetParam().name << " cannot be written here";
    const std::string path = dir.Path("out");
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends a process that writes past RLIMIT_FSIZE; ignored, the write fails
    // with EFBIG instead, which the sink must keep and report. The previous action is saved to be
    // put back.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit drops, to 3000 bytes, less than one 44100-frame write; the hard limit
    // stays, which lets the saved limit be set again.
    small.rlim_cur = 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool finished = true;
    int error = 0;
    {
        // The sink lives in this block, so it is destroyed while the small limit still holds and
        // before the checks below.
        LSoundSinkPtr sink;
        GetParam().create(sink, path, 44100);
        const std::vector<int32_t> samples = Tone(44100, sink->GetChannels());
        // At most four one-second writes; the loop stops as soon as the sink reports failure.
        for (int i = 0; i < 4 && !sink->IsFailed(); ++i)
            sink->Write(samples.data(), 44100);
        finished = sink->Finish();
        error = sink->GetError();
    }
    // Limit and signal action are restored before any check, so the rest of the test program runs
    // with them whatever this test's results.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(PathExists(path));
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST_P(SafeWrites, UnwritablePlacesAreRefusedWithTheSystemsReason)
{
    TempDir dir;
    if (!Usable(GetParam(), dir))
        GTEST_SKIP() << GetParam().name << " cannot be written here";
    // Each path paired with the errno the sink must report: a missing parent folder gives ENOENT,
    // an existing folder at the name gives EISDIR.
    struct Case
    {
        std::string path;
        int error;
    } cases[] = {
        {dir.Path("missing/out"), ENOENT},
        {dir.Path("folder"), EISDIR},
    };
    // Path only builds names, so the folder can be made after the cases, as long as it exists
    // before the loop for the EISDIR case.
    ASSERT_EQ(mkdir(dir.Path("folder").c_str(), 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LSoundSinkPtr sink;
        GetParam().create(sink, c.path, 44100);
        EXPECT_TRUE(sink->IsFailed());
        EXPECT_EQ(sink->GetError(), c.error);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"folder"});
}

TEST_P(SafeWrites, LeftoversOfAKilledWriterAreRemovedByTheNextWriteThere)
{
    TempDir dir;
    if (!Usable(GetParam(), dir))
        GTEST_SKIP() << GetParam().name << " cannot be written here";
    const std::string path = dir.Path("out");
    // The child writes and then dies by SIGKILL, which no handler or destructor can intercept,
    // leaving exactly what a killed writer leaves.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LSoundSinkPtr sink;
        GetParam().create(sink, path, 44100);
        const std::vector<int32_t> samples = Tone(8000, sink->GetChannels());
        sink->Write(samples.data(), 8000);
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(PathExists(path)) << "a killed write never shows under the final name";
    ASSERT_EQ(FolderEntries(dir.Path()).size(), 1u);
    // A live process's file in progress is left alone.
    const std::string live = dir.Path(".quorin-" + std::to_string(getppid()) + "-0.tmp");
    WriteFileBytes(live, "busy");

    LSoundSinkPtr sink;
    // This write, in the same folder, must remove the dead child's leftover but not the live one.
    GetParam().create(sink, path, 44100);
    const std::vector<int32_t> samples = Tone(100, sink->GetChannels());
    sink->Write(samples.data(), 100);
    ASSERT_TRUE(sink->Finish());
    const std::vector<std::string> expected = {".quorin-" + std::to_string(getppid()) + "-0.tmp", "out"};
    EXPECT_EQ(FolderEntries(dir.Path()), expected);
}

// Runs without the Usable probe: a rate of 1000000 must be refused with EINVAL by every writer but
// MP3, before any file, temporary or final, appears.
TEST_P(SafeWrites, RatesTheReaderRefusesAreRefusedBeforeAnythingIsMade)
{
    if (std::string(GetParam().name) == "mp3")
        GTEST_SKIP() << "the MP3 writer resamples to a rate MP3 has";
    TempDir dir;
    LSoundSinkPtr sink;
    GetParam().create(sink, dir.Path("out"), 1000000);
    EXPECT_TRUE(sink->IsFailed());
    EXPECT_EQ(sink->GetError(), EINVAL);
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// One instance of each test per Writers entry, named by the writer, as in
// EveryWriter/SafeWrites.AbandonedWriteKeepsTheOldFileAndRemovesItsOwn/pcm16.
INSTANTIATE_TEST_SUITE_P(EveryWriter, SafeWrites, ::testing::ValuesIn(Writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

// The child writes 5000 stereo frames through CreatePcmSinkByBits, 16-bit at 44100 Hz, and is
// killed with SIGKILL, so Finish never runs.
TEST(RecordingWrites, AKilledRecordingKeepsWhatWasWrittenAndReadsBack)
{
    TempDir dir;
    const std::string path = dir.Path("take.wav");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LSoundSinkPtr sink;
        CreatePcmSinkByBits(sink, path.c_str(), 44100, 2, 16, 0, true);
        const std::vector<int32_t> samples = Tone(5000, 2);
        sink->Write(samples.data(), 5000);
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The header was never finished: the reader goes by the data present.
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    EXPECT_EQ(source->GetLength(), 5000);
    std::vector<int32_t> read(10000);
    source->Read(read.data(), 5000);
    const std::vector<int32_t> expected = Tone(5000, 2);
    // Exact equality relies on Tone: every value is a multiple of 96, hence of 16, and within
    // ±96000 = ±6000 × 16, so it fits a 16-bit sample on the ×16 scale the reader returns 16-bit
    // samples in.
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], expected[i]) << i;
}

// The commands that write, each with its output the same file as its input:
// the input is replaced by a complete result, never emptied.
class SameFileCommands : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body too; every test here makes its input with sox.
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
    }
    TempDir dir_;
};

TEST_F(SameFileCommands, OutputEqualToInputReplacesItWithTheWholeResult)
{
    struct Case
    {
        const char* name;
        const char* args; // after "IN IN"
        const char* inputSuffix;
    } cases[] = {
        {"restore", "--dc --riaa", ".wav"},
        {"resample", "--rate 22050", ".wav"},
        {"encode", "--tag 1", ".wav"},
        {"encode", "--tag 3", ".wav"},
        {"encode", "--tag 6", ".wav"},
        {"encode", "--tag 17", ".wav"},
        {"decode", "", ".wav"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        // A fresh input per case, s0.wav, s1.wav and so on, since each command replaces the file
        // it reads.
        const std::string path = dir_.Path('s' + std::to_string(index++) + c.inputSuffix);
        // One second of a 440 Hz sine at −6 dB, stereo 16-bit at 44100 Hz: 44100 frames of 4 bytes
        // plus a header.
        ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth 1 sine 440 gain -6"), 0);
        const std::string before = ReadFileBytes(path);
        int status = -1;
        const std::string err = CaptureCommand(
            Tool() + " " + c.name + " " + Quote(path) + " " + Quote(path) + " " + c.args + " 2>&1", &status);
        EXPECT_EQ(status, 0) << err;
        const std::string after = ReadFileBytes(path);
        // Rules out an emptied or cut file: the smallest result, IMA ADPCM at 4 bits a sample, is
        // a quarter of the 16-bit data plus block headers, just over before / 4.
        EXPECT_GT(after.size(), before.size() / 4);
        if (std::string(c.name) == "decode") {
            // Raw samples: every one of them written, and not all silence.
            EXPECT_EQ(after.size(), 44100u * 2 * 4);
            EXPECT_NE(after.find_first_not_of('\0'), std::string::npos);
            continue;
        }
        // The result is a complete file with the tone in it (IMA ADPCM
        // rounds up to whole blocks).
        const std::string seconds = CaptureCommand("soxi -D " + Quote(path));
        // soxi -D prints the length in seconds; up to 1.05 allows IMA's rounding up to a whole
        // block, and resampling to 22050 Hz keeps the same second.
        EXPECT_GE(std::atof(seconds.c_str()), 1.0) << seconds;
        EXPECT_LT(std::atof(seconds.c_str()), 1.05) << seconds;
        const std::string stats = CaptureCommand("sox " + Quote(path) + " -n stat 2>&1");
        // sox's stat reports a maximum amplitude of zero only for silence, so its absence shows
        // the tone came through.
        EXPECT_EQ(stats.find("Maximum amplitude:     0.000000"), std::string::npos) << stats;
    }
}

// An output that is the input under another name (a symbolic link to it, a
// hard link of it) is refused before anything is written: the write would
// go through the link onto the input (an MP3 into the WAV being read).
TEST_F(SameFileCommands, AnOutputThatIsTheInputUnderAnotherNameIsRefused)
{
    const std::string in = dir_.Path("a.wav");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(in) + " synth 1 sine 440 gain -6"), 0);
    const std::string before = ReadFileBytes(in);
    struct Case
    {
        const char* name;
        const char* args;
        const char* outputSuffix;
    } cases[] = {
        {"encode", "", ".mp3"},        {"encode", "--tag 1", ".wav"},
        {"encode", "--tag 6", ".wav"}, {"resample", "--rate 22050", ".wav"},
        {"restore", "--dc", ".wav"},   {"decode", "", ".raw"},
    };
    int index = 0;
    for (const Case& c : cases) {
        for (const bool hard : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " " + c.args + (hard ? " (hard link)" : " (symbolic link)"));
            const std::string out = dir_.Path("l" + std::to_string(index++) + c.outputSuffix);
            // The symbolic link names a.wav relative to its own folder, which is the input's; a
            // hard link gives the input a second name with no link to follow.
            ASSERT_EQ(hard ? link(in.c_str(), out.c_str()) : symlink("a.wav", out.c_str()), 0);
            int status = -1;
            const std::string err = CaptureCommand(
                Tool() + " " + c.name + " " + Quote(in) + " " + Quote(out) + " " + c.args + " 2>&1", &status);
            // Exit status 2 with one line naming both paths, and neither the input nor what the
            // link leads to changed.
            EXPECT_EQ(status, 2) << err;
            EXPECT_NE(err.find(out + " is " + in + " under another name"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(ReadFileBytes(in), before);
            EXPECT_EQ(ReadFileBytes(out), before);
        }
    }
}

// An output named where a FIFO or a device (through a link to one) stands
// is refused with what stands there, which stays as it was: the
// message blamed the format asked for ("cannot be written as format tag 1
// ..."), or said only "Invalid argument".
TEST_F(SameFileCommands, AnOutputWhereNoFileStandsIsRefusedWithWhatStandsThere)
{
    const std::string in = dir_.Path("a.wav");
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(in) + " synth 1 sine 440 gain -6"), 0);
    // A FIFO, and a symbolic link to /dev/full, a device; neither is a regular file.
    ASSERT_EQ(mkfifo(dir_.Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/full", dir_.Path("full").c_str()), 0);
    const struct
    {
        const char* name;
        const char* what;
        mode_t type; // what stands at the name afterwards, links not followed
    } places[] = {
        {"pipe", "a FIFO (named pipe)", S_IFIFO},
        {"full", "a device", S_IFLNK},
    };
    const char* commands[] = {"encode %s --tag 1", "encode %s --tag 6", "resample %s --rate 22050",
                              "restore %s --dc", "decode %s"};
    for (const auto& place : places) {
        const std::string out = dir_.Path(place.name);
        for (const char* command : commands) {
            char line[512];
            std::snprintf(line, sizeof line, command, Quote(out).c_str());
            const std::string args(line);
            // The verb is split off so the input goes between it and the output: encode %s --tag 1
            // runs as qd-audio encode IN OUT --tag 1.
            const std::string verb = args.substr(0, args.find(' '));
            SCOPED_TRACE(std::string(place.name) + ": " + args);
            int status = -1;
            // timeout bounds a run that blocks, as opening a FIFO for writing does until some
            // process opens it for reading.
            const std::string err = CaptureCommand("timeout 20 " + Tool() + " " + verb + " " + Quote(in) +
                                                       args.substr(verb.size()) + " 2>&1",
                                                   &status);
            EXPECT_EQ(status, 2) << err;
            EXPECT_EQ(err, "qd-audio: " + out + " is " + place.what + ", not a file: nothing was written\n");
            struct stat info;
            ASSERT_EQ(lstat(out.c_str(), &info), 0);
            // lstat does not follow links, so the FIFO must still be a FIFO and full still a link,
            // not replaced by a written file.
            EXPECT_EQ(info.st_mode & S_IFMT, place.type);
        }
    }
}

TEST_F(SameFileCommands, FileSizeLimitIsAWriteErrorWithItsMessage)
{
    const std::string in = dir_.Path("in.wav");
    const std::string out = dir_.Path("out.wav");
    // Five seconds of stereo 16-bit at 44100 Hz, about 882000 bytes, far past a 100-block limit
    // whichever block size the shell counts in.
    ASSERT_EQ(RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(in) + " synth 5 sine 440"), 0);
    for (const char* command : {" restore ", " resample ", " encode "}) {
        SCOPED_TRACE(command);
        const std::string options = std::string(command) == " restore "    ? " --dc"
                                    : std::string(command) == " resample " ? " --rate 48000"
                                                                           : " --tag 1";
        int status = -1;
        const std::string err = CaptureCommand(
            "ulimit -f 100; " + Tool() + command + Quote(in) + " " + Quote(out) + options + " 2>&1", &status);
        EXPECT_EQ(status, 2) << err;
        // File too large is the system's message for EFBIG; the tool must print it and exit with
        // 2.
        EXPECT_NE(err.find("File too large"), std::string::npos) << err;
        EXPECT_FALSE(PathExists(out));
    }
    // Only the input remains: none of the three failed writes left its output or a temporary file.
    EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"in.wav"});
}

} // namespace

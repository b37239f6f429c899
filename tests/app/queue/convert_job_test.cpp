// One queued job converted in-process: where the output goes, what happens
// to the source, failures that must keep everything, notices to the main
// window, and a stop midway.

#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/QueueTestSupport.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/wav/LWavCodecSettings.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/WithoutWriteOverride.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace quorin::test;
using namespace queuetest;

namespace {

// A context that keeps the messages and can ask for a stop after a number
// of progress reports.
class JobContext : public LLocalProcessContext
{
public:
    bool IsStopRequested() override { return stopAfter_ >= 0 && reports_ > stopAfter_; }
    void Message(const char* text) override { messages.push_back(text); }
    void Progress(double fraction) override
    {
        if (reports_++ == 0 && onFirstProgress)
            onFirstProgress();
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
    void StopAfter(int reports) { stopAfter_ = reports; }
    // Runs once, at the first progress report.
    std::function<void()> onFirstProgress;

    std::vector<std::string> messages;

private:
    int reports_ = 0;
    int stopAfter_ = -1;
};

int64_t FramesOf(const std::string& path, int32_t* rate = nullptr, int32_t* channels = nullptr)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    if (source->GetStatus() != kSoundStatusOk)
        return -1;
    if (rate)
        *rate = source->GetRate();
    if (channels)
        *channels = source->GetChannels();
    return source->GetLength();
}

ino_t InodeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class ConvertJobTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
    }
    // A sox tone of `seconds` at the rate and channel count.
    std::string Tone(const std::string& name, double seconds, int rate = 44100, int channels = 2)
    {
        const std::string path = dir_.Path(name);
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                             " -b 16 " + Quote(path) + " synth " + std::to_string(seconds) +
                             " sine 440 vol 0.5"),
                  0);
        return path;
    }
    // Only the files a user sees: hidden work files must not be left behind.
    std::vector<std::string> OutputFiles() { return FolderEntries(out_.Path()); }

    // The recordings: takes in the session's takes folder, which a job
    // deletes them from when asked.
    TakesFolder dir_;
    TempDir out_;
};

} // namespace

TEST_F(ConvertJobTest, WavJobWritesTheOutputAndDeletesTheSourceOnlyWhenAsked)
{
    for (int deleteSource = 0; deleteSource < 2; ++deleteSource) {
        SCOPED_TRACE(deleteSource);
        const std::string source = Tone("take.wav", 1.5, 22050, 1);
        ProcessQueueRecord record = MakeRecord(source, out_.Path("new/folder"), ".WAV");
        record.durationText[0] = '\0';
        record.deleteSource = static_cast<uint8_t>(deleteSource);
        JobContext context;
        ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        EXPECT_STREQ(record.destinationPath, out_.Path("new/folder/take.WAV").c_str());
        int32_t rate = 0, channels = 0;
        EXPECT_EQ(FramesOf(record.destinationPath, &rate, &channels), 33075);
        EXPECT_EQ(rate, 22050);
        EXPECT_EQ(channels, 1);
        EXPECT_STREQ(record.durationText, "0:00:01.50");
        EXPECT_EQ(PathExists(source), deleteSource == 0);
        EXPECT_EQ(FolderEntries(out_.Path("new/folder")), std::vector<std::string>{"take.WAV"});
        RemoveTree(out_.Path("new"));
    }
}

TEST_F(ConvertJobTest, ADestinationThatIsTheSourceIsReplacedByRename)
{
    const std::string source = Tone("side.wav", 1.0);
    // The source's own name spelt otherwise: compared as files, not as texts.
    ASSERT_EQ(symlink(dir_.Path().c_str(), out_.Path("takes").c_str()), 0);
    for (const std::string& destination : {dir_.Path("./side.wav"), out_.Path("takes/side.wav")}) {
        SCOPED_TRACE(destination);
        const ino_t before = InodeOf(source);
        ProcessQueueRecord record = MakeRecord(source, dir_.Path(), ".wav", destination);
        JobContext context;
        ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        EXPECT_TRUE(PathExists(source)) << "the result takes the source's place; deleting it would lose it";
        EXPECT_NE(InodeOf(source), before);
        EXPECT_EQ(FramesOf(source), 44100);
        for (const std::string& name : FolderEntries(dir_.Path()))
            EXPECT_NE(name[0], '.') << "work file left behind: " << name;
    }
}

// A link to the source that someone made at the destination (a symbolic
// link, a hard link) is the source under another name: written through, the
// job would put its output over the recording (an MP3 under the WAV's name).
// It is a file the job did not make: kept, with the output under a free name,
// and a source of the same bytes is never taken for an earlier output.
TEST_F(ConvertJobTest, ALinkToTheSourceAtTheDestinationKeepsTheSourceAndTheLink)
{
    struct Case
    {
        const char* name;
        std::function<int(const char*, const char*)> makeLink;
    } cases[] = {{"symbolic", [](const char* a, const char* b) { return symlink(a, b); }},
                 {"hard", [](const char* a, const char* b) { return link(a, b); }}};
    for (const Case& c : cases) {
        for (uint8_t deleteSource : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (deleteSource ? ", source to delete" : ""));
            const std::string source = Tone("side.wav", 1.0);
            const std::string bytes = ReadFileBytes(source);
            const std::string alias = out_.Path("alias.wav");
            ASSERT_EQ(c.makeLink(source.c_str(), alias.c_str()), 0);
            ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav", alias);
            record.deleteSource = deleteSource;
            JobContext context;
            ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
            EXPECT_STREQ(record.destinationPath, out_.Path("alias 02.wav").c_str());
            EXPECT_EQ(FramesOf(record.destinationPath), 44100);
            EXPECT_EQ(PathExists(source), deleteSource == 0);
            if (deleteSource == 0) {
                EXPECT_EQ(ReadFileBytes(source), bytes);
            } else if (std::string(c.name) == "hard") {
                EXPECT_EQ(ReadFileBytes(alias), bytes);
            }
            unlink(source.c_str());
            RemoveTree(out_.Path());
            ASSERT_EQ(mkdir(out_.Path().c_str(), 0755), 0);
        }
    }
}

// A job of a hand-made queue may name any file as its source and ask for it
// to be deleted: only a take in the takes folder is the queue's to delete.
TEST_F(ConvertJobTest, ASourceOutsideTheTakesFolderIsKeptAndTheLogSaysSo)
{
    TempDir elsewhere;
    const std::string source = elsewhere.Path("album side.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(source) + " synth 0.5 sine 440"), 0);
    struct Lines : LLogObserver
    {
        std::vector<std::string> seen;
        void OnLogLine(const char*, const char* text, int) override { seen.push_back(text); }
    } lines;
    LGetGlobalLog()->SetObserver(&lines);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
    record.deleteSource = 1;
    JobContext context;
    const int result = ConvertRecordingJob(&context, record);
    LGetGlobalLog()->SetObserver(nullptr);
    ASSERT_EQ(result, kJobDone);
    EXPECT_EQ(FramesOf(out_.Path("album side.wav")), 22050);
    EXPECT_TRUE(PathExists(source));
    EXPECT_NE(std::find_if(lines.seen.begin(), lines.seen.end(),
                           [&](const std::string& line) {
                               return line.find(source + " is kept") != std::string::npos;
                           }),
              lines.seen.end())
        << ::testing::PrintToString(lines.seen);
}

// A source that cannot be read fails its job, keeps the source and says
// why where it is no sound file at all (a FIFO, a folder, damaged bytes):
// the message named the file alone.
TEST_F(ConvertJobTest, UnreadableSourcesAndUnknownFormatsFailAndKeepTheSource)
{
    const std::string wav = Tone("real.wav", 0.5);
    const std::string ogg = dir_.Path("song.ogg");
    ASSERT_EQ(RunCommand("cp " + Quote(wav) + " " + Quote(ogg)), 0);
    const std::string damaged = dir_.Path("damaged.wav");
    WriteFileBytes(damaged, "RIFF\x10\0\0\0WAVEjunk");
    const std::string fifo = dir_.Path("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_.Path("folder.mp3");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    struct Case
    {
        std::string source;
        const char* extension;
        const char* why; // nullptr: not checked
    } cases[] = {
        {ogg, ".wav", nullptr},
        {damaged, ".wav", "damaged or invalid file"},
        {wav, ".flac", nullptr},
        {dir_.Path("missing.wav"), ".wav", nullptr},
        {fifo, ".wav", "not a regular file (a device, pipe or socket)"},
        {folder, ".wav", "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.extension);
        ProcessQueueRecord record = MakeRecord(c.source, out_.Path(), c.extension);
        JobContext context;
        EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
        EXPECT_EQ(record.deleteSource, 0);
        ASSERT_FALSE(context.messages.empty());
        if (c.why != nullptr) {
            EXPECT_NE(context.messages[0].find(c.source + " could not be opened: " + c.why),
                      std::string::npos)
                << context.messages[0];
        }
        EXPECT_TRUE(OutputFiles().empty());
    }
    EXPECT_TRUE(PathExists(wav));
    EXPECT_TRUE(PathExists(ogg));
}

TEST_F(ConvertJobTest, AnOutputFolderThatIsAFileFailsTheJob)
{
    const std::string source = Tone("take.wav", 0.2);
    WriteFileBytes(out_.Path("blocker"), "x");
    ProcessQueueRecord record = MakeRecord(source, out_.Path("blocker"), ".wav");
    JobContext context;
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
    EXPECT_EQ(context.messages, std::vector<std::string>{"ERROR: Unable to create folder."});
    EXPECT_TRUE(PathExists(source));
}

TEST_F(ConvertJobTest, Mp3WithoutTheEncoderComponentFailsAndKeepsEverything)
{
    const std::string source = Tone("take.wav", 0.5);
    WriteFileBytes(out_.Path("take.mp3"), "an older take");
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".mp3");
    JobContext context;
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
    EXPECT_TRUE(PathExists(source));
    EXPECT_EQ(ReadFileBytes(out_.Path("take.mp3")), "an older take");
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"take.mp3"});
    ASSERT_FALSE(context.messages.empty());
    EXPECT_EQ(context.messages[0], "Save File Error: \"" + out_.Path("take.mp3") + "\"");
}

// A recordings folder the user may not write to: the message names the
// output, as every failed output does, and then says why and where the
// recording is kept.
TEST_F(ConvertJobTest, AFinishedFileThatCannotTakeTheSourcesPlaceFailsAndSaysSo)
{
    const std::string source = Tone("side.wav", 1.0);
    ProcessQueueRecord record = MakeRecord(source, dir_.Path(), ".wav", source);
    JobContext context;
    // While converting, a folder takes the source's name: nothing can be
    // renamed onto it.
    context.onFirstProgress = [&] {
        unlink(source.c_str());
        mkdir(source.c_str(), 0755);
    };
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
    const std::string told = "File conversion FAILED: could not rename sink file to source file " + source;
    EXPECT_NE(std::find(context.messages.begin(), context.messages.end(), told), context.messages.end())
        << (context.messages.empty() ? "" : context.messages.back());
    rmdir(source.c_str());
}

TEST_F(ConvertJobTest, AReadOnlyOutputFolderSaysWhyAndKeepsTheSource)
{
    WithoutWriteOverride noOverride;
    if (!noOverride.Holds())
        GTEST_SKIP() << "root cannot be kept out of a read-only folder here (no capset)";
    const std::string source = Tone("take.wav", 0.5);
    ASSERT_EQ(chmod(out_.Path().c_str(), 0555), 0);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
    record.deleteSource = 1;
    JobContext context;
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobFailed);
    chmod(out_.Path().c_str(), 0755);
    EXPECT_TRUE(PathExists(source));
    EXPECT_EQ(record.deleteSource, 0);
    EXPECT_TRUE(OutputFiles().empty());
    ASSERT_EQ(context.messages.size(), 1u);
    const std::string& told = context.messages[0];
    const std::string named = "Save File Error: \"" + out_.Path("take.wav") + "\"";
    EXPECT_EQ(told.rfind(named, 0), 0u) << told;
    EXPECT_NE(told.find(std::strerror(EACCES)), std::string::npos) << told;
    EXPECT_NE(told.find("kept as " + source), std::string::npos) << told;
}

TEST_F(ConvertJobTest, Mp3JobWithTheComponentDecodesToTheSourceLength)
{
    if (!mp3enc::InstallComponent())
        GTEST_SKIP() << "the build tree ships no MP3 encoder component (libmp3lame0)";
    const std::string source = Tone("take.wav", 2.0);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".mp3");
    JobContext context;
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    EXPECT_EQ(FramesOf(out_.Path("take.mp3")), 88200);
    EXPECT_FALSE(PathExists(source));
}

// A file-size limit (ulimit -f) reached midway: the job fails, the source
// stays even though the job asked to delete it, the older output is
// untouched, and the message says what happened (no full disk: there is
// room), where the recording is kept and what to do.
TEST_F(ConvertJobTest, AShortWriteFailsTheJobAndKeepsSourceAndOldOutput)
{
    const std::string source = Tone("long.wav", 6.0);
    WriteFileBytes(out_.Path("long.wav"), "the older output");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
        ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
        JobContext context;
        const int result = ConvertRecordingJob(&context, record);
        bool told = false;
        for (const std::string& message : context.messages)
            told = told || (message.find("the largest file size the system allows") != std::string::npos &&
                            message.find("disk is full") == std::string::npos &&
                            message.find("kept as " + source) != std::string::npos &&
                            message.find("ulimit -f") != std::string::npos);
        if (!told)
            _exit(20);
        _exit(result == kJobFailed && record.deleteSource == 0 ? 0 : 10 + result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(PathExists(source));
    EXPECT_EQ(ReadFileBytes(out_.Path("long.wav")), "the older output");
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"long.wav"});
}

TEST_F(ConvertJobTest, AStopLeavesNoOutputAndKeepsTheSource)
{
    const std::string source = Tone("long.wav", 5.0);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
    JobContext context;
    context.StopAfter(1);
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobStopped);
    EXPECT_TRUE(PathExists(source));
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(ConvertJobTest, NoticesCopiesAndTemporaryOutputs)
{
    NoticeCollector notices;
    const std::string source = Tone("take.wav", 0.5);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
    record.deleteSource = 0;
    record.makeCopy = 1;
    SetQueueText(record.copyFolder, out_.Path("copies").c_str());
    JobContext context;
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    auto done = notices.WithCode(kQueueNoticeJobDone);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].text, out_.Path("take.wav"));
    // The same job run again (its process was cut short before the job
    // left the queue) finds its own output in place: no second output, and a
    // second copy never replaces the first.
    record.destinationPath[0] = '\0';
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    EXPECT_EQ(FolderEntries(out_.Path("copies")), (std::vector<std::string>{"take - 0.wav", "take.wav"}));
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"copies", "take.wav"}));

    // Without notify nothing is posted; a temporary output is posted as
    // such and removed at the end.
    record.makeCopy = 0;
    record.notify = 0;
    record.destinationPath[0] = '\0';
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    EXPECT_EQ(notices.WithCode(kQueueNoticeJobDone).size(), 2u);
    record.notify = 1;
    record.temporaryOutput = 1;
    SetQueueText(record.destinationPath, out_.Path("by-product.wav").c_str());
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    EXPECT_EQ(notices.WithCode(kQueueNoticeTemporaryDone).size(), 1u);
    EXPECT_FALSE(PathExists(out_.Path("by-product.wav")));
    EXPECT_EQ(notices.WithCode(kQueueNoticeJobDone).size(), 2u);
}

TEST_F(ConvertJobTest, AJobFinishedJustBeforeAKillIsNotRedone)
{
    // The output is in place and the source gone: the previous run finished
    // the job and was cut short before removing it from the queue.
    WriteFileBytes(out_.Path("take.wav"), "finished output");
    ProcessQueueRecord record = MakeRecord(dir_.Path("take.wav"), out_.Path(), ".wav");
    record.deleteSource = 1;
    JobContext context;
    EXPECT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    EXPECT_EQ(ReadFileBytes(out_.Path("take.wav")), "finished output");
}

TEST_F(ConvertJobTest, WorkFilesOfKilledProcessesAreSweptLiveOnesKept)
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = out_.Path(".quorin-" + std::to_string(gone) + "-q3.wav");
    const std::string live = out_.Path(".quorin-" + std::to_string(getpid()) + "-q999.wav");
    WriteFileBytes(stale, "partial");
    WriteFileBytes(live, "being written");
    WriteFileBytes(out_.Path(".quorin-notes"), "not ours");
    const std::string source = Tone("take.wav", 0.2);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
    JobContext context;
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
    EXPECT_FALSE(PathExists(stale));
    EXPECT_TRUE(PathExists(live));
    EXPECT_TRUE(PathExists(out_.Path(".quorin-notes")));
}

// The WAV options: "Match Source" keeps the recording's rate or channels;
// a fixed choice is applied. Without options a job writes 16-bit PCM in the
// source's own format, however the stored block was first made.
TEST_F(ConvertJobTest, WavOutputFollowsTheEncoderOptions)
{
    struct Case
    {
        const char* formatAuto;
        const char* rateAuto;
        const char* channelsAuto;
        int rate;
        int channels;
        const char* bits;
    } cases[] = {
        {nullptr, nullptr, nullptr, 48000, 1, "16"},
        {"0", "0", "1", 22050, 1, "8"},
        {"0", "1", "0", 48000, 2, "8"},
    };
    char settings[260];
    ASSERT_TRUE(LGetWavCodecSettingsPath(settings));
    LWaveFormatBlock stored;
    LSetWaveFormatBlock(stored, 1, 22050, 2, 8);
    ASSERT_TRUE(LSaveWavCodecSettings(stored, settings));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        if (c.formatAuto) {
            LSettingsSetString(kWavSettingsSection, "FormatAuto", c.formatAuto);
            LSettingsSetString(kWavSettingsSection, "SampleRateAuto", c.rateAuto);
            LSettingsSetString(kWavSettingsSection, "ChansAuto", c.channelsAuto);
        }
        const std::string source = Tone("take.wav", 0.5, 48000, 1);
        ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
        JobContext context;
        ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        const std::string output = out_.Path("take.wav");
        EXPECT_EQ(CaptureCommand("soxi -r " + Quote(output)), std::to_string(c.rate) + "\n");
        EXPECT_EQ(CaptureCommand("soxi -c " + Quote(output)), std::to_string(c.channels) + "\n");
        EXPECT_EQ(CaptureCommand("soxi -b " + Quote(output)), std::string(c.bits) + "\n");
        unlink(output.c_str());
    }
}

// A file at the destination that the job did not make (one the user added
// after the job was queued, an MP3 beside the WAV queued for MP3 output)
// keeps its place whether the job names its destination or takes its
// source's title; the output takes the next free name and the record says
// which.
TEST_F(ConvertJobTest, AFileAtTheDestinationIsKeptAndTheOutputTakesTheNextFreeName)
{
    struct Case
    {
        const char* destination; // "" for the source's title
        std::vector<std::string> present;
        const char* expected;
    };
    const Case cases[] = {
        {"Untitled 01.wav", {"Untitled 01.wav"}, "Untitled 01 02.wav"},
        {"", {"song.wav"}, "song 02.wav"},
        // The WAV and MP3 of one name belong together: an MP3 of the title
        // takes the title as much as a WAV does.
        {"", {"song.wav", "song.mp3", "song 02.mp3"}, "song 03.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string source = Tone("song.wav", 0.3);
        for (const std::string& name : c.present)
            WriteFileBytes(out_.Path(name), "user's " + name);
        const std::string destination = c.destination[0] ? out_.Path(c.destination) : "";
        ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav", destination);
        JobContext context;
        ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);
        for (const std::string& name : c.present)
            EXPECT_EQ(ReadFileBytes(out_.Path(name)), "user's " + name);
        EXPECT_STREQ(record.destinationPath, out_.Path(c.expected).c_str());
        EXPECT_EQ(FramesOf(out_.Path(c.expected)), 13230);
        EXPECT_FALSE(PathExists(source));
        RemoveTree(out_.Path());
        ASSERT_EQ(mkdir(out_.Path().c_str(), 0755), 0);
    }
}

namespace {

// A mono 44.1 kHz float WAV of a 440 Hz sine at `amplitude` times full scale.
void WriteFloatSine(const std::string& path, float amplitude, int frames)
{
    std::string bytes = "RIFF____WAVEfmt ";
    auto le = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    le(16, 4);
    le(3, 2); // IEEE float
    le(1, 2);
    le(44100, 4);
    le(44100 * 4, 4);
    le(4, 2);
    le(32, 2);
    bytes += "data";
    le(static_cast<uint32_t>(frames) * 4, 4);
    for (int i = 0; i < frames; ++i) {
        const float sample = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
        uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        le(bits, 4);
    }
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    WriteFileBytes(path, bytes);
}

std::vector<int32_t> SamplesOf(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    std::vector<int32_t> samples(static_cast<size_t>(std::max<int64_t>(source->GetLength(), 0)) *
                                 source->GetChannels());
    if (source->GetStatus() == kSoundStatusOk)
        source->Read(samples.data(), source->GetLength());
    return samples;
}

} // namespace

// A source above full scale (a float WAV at twice it): qd-audio encode goes
// through the conversion job's own leveller and writes the same samples,
// rather than clipping the tops flat at the 16-bit writer.
TEST_F(ConvertJobTest, QdAudioEncodeLevelsASourceAboveFullScaleAsTheConversionDoes)
{
    const std::string source = dir_.Path("hot.wav");
    WriteFloatSine(source, 2.0f, 44100);
    ProcessQueueRecord record = MakeRecord(source, out_.Path(), ".wav");
    record.restore = 0;
    record.deleteSource = 0;
    JobContext context;
    ASSERT_EQ(ConvertRecordingJob(&context, record), kJobDone);

    const std::string encoded = out_.Path("encoded.wav");
    ASSERT_EQ(RunCommand(Quote(BuildDir() + "/tools/qd-audio/qd-audio") + " encode " + Quote(source) + " " +
                         Quote(encoded) + " --tag 1"),
              0);
    EXPECT_EQ(CaptureCommand("soxi -b " + Quote(encoded)), "16\n");
    const std::vector<int32_t> ours = SamplesOf(encoded);
    ASSERT_EQ(ours.size(), 44100u);
    EXPECT_EQ(ours, SamplesOf(record.destinationPath));
    // Hard clipping holds the largest value for many samples of each crest.
    int clipped = 0;
    for (size_t i = 1; i < ours.size(); ++i)
        clipped += std::abs(ours[i]) >= static_cast<int32_t>(kPcm16PeakLimit) && ours[i] == ours[i - 1];
    EXPECT_LT(clipped, 20);
}

// What each limit a file can meet is told as: a full disk asks for space; a
// file-size limit and the largest WAV say so and never speak of a full disk
// (60 GB may be free); another error keeps the system's own text.
TEST(WriteFailureTexts, EachLimitIsToldAsWhatItIs)
{
    const struct
    {
        int error;
        bool limit;
        const char* reason;
        const char* advice; // a part of both the recording's and the conversion's
    } cases[] = {
        {ENOSPC, true, "the disk is full", "Free some space on the disk"},
        {EDQUOT, true, "the disk is full", "Free some space on the disk"},
        {EFBIG, true, "the file reached the largest file size the system allows", "ulimit -f"},
        {EOVERFLOW, true, "the file reached the largest size a WAV file can hold (4 GB)", ""},
        {EIO, false, "Input/output error", "Check the disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(IsWriteLimitError(c.error), c.limit);
        EXPECT_EQ(IsDiskFullError(c.error), c.error == ENOSPC || c.error == EDQUOT);
        EXPECT_EQ(WriteFailureReason(c.error).rfind(c.reason, 0), 0u) << WriteFailureReason(c.error);
        for (const bool recording : {true, false}) {
            const std::string advice = WriteFailureAdvice(c.error, recording);
            EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
            if (!IsDiskFullError(c.error)) {
                EXPECT_EQ(advice.find("Free some space"), std::string::npos) << advice;
            }
        }
    }
    EXPECT_NE(std::string(WriteFailureAdvice(EOVERFLOW, true)).find("new recording"), std::string::npos);
    EXPECT_NE(std::string(WriteFailureAdvice(EOVERFLOW, false)).find("MP3"), std::string::npos);
}

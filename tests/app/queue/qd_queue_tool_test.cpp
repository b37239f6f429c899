// The queue as a user's processes see it: qd-queue adds, lists and runs
// jobs; outputs are checked with sox, mpg123 and mutagen; and a run killed
// with SIGKILL at random moments loses and doubles nothing.

#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueFile.h"
#include "app/queue/QueueTestSupport.h"
#include "audio/formats/LAudioFileOpener.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/WithoutFileOverrides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace quorin::test;

namespace {

std::string QdQueue()
{
    return BuildDir() + "/tools/qd-queue/qd-queue";
}

int64_t FramesOf(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    return source->GetStatus() == kSoundStatusOk ? source->GetLength() : -1;
}

// Tags a file through mutagen: an "id3 " chunk in a WAV, ID3v2 in an MP3.
void TagWithMutagen(const std::string& path, const std::string& title, const std::string& artist)
{
    const std::string script = "from mutagen.id3 import TIT2, TPE1\n"
                               "import mutagen, sys\n"
                               "f = mutagen.File(sys.argv[1])\n"
                               "if f.tags is None: f.add_tags()\n"
                               "f.tags.add(TIT2(encoding=3, text=sys.argv[2]))\n"
                               "f.tags.add(TPE1(encoding=3, text=sys.argv[3]))\n"
                               "f.save()\n";
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c " + Quote(script) + " " + Quote(path) + " " + Quote(title) +
                         " " + Quote(artist)),
              0);
}

// "TITLE|ARTIST" as mutagen reads the file's tags.
std::string MutagenTags(const std::string& path)
{
    const std::string script = "import mutagen, sys\n"
                               "f = mutagen.File(sys.argv[1])\n"
                               "t = f.tags\n"
                               "print(str(t['TIT2']) + '|' + str(t['TPE1']))\n";
    return CaptureCommand("/usr/bin/python3 -c " + Quote(script) + " " + Quote(path) + " 2>&1");
}

class QdQueueTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        char path[260];
        ASSERT_TRUE(GetProcessQueuePath(path));
        queuePath_ = path;
    }
    std::string Tone(const std::string& path, double seconds, int rate = 44100, int channels = 2)
    {
        EXPECT_EQ(RunCommand("sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                             " -b 16 " + Quote(path) + " synth " + std::to_string(seconds) +
                             " sine 300-900 vol 0.5"),
                  0);
        return path;
    }
    int Add(const std::string& source, const std::string& folder, const std::string& extension,
            const std::string& extra = "")
    {
        return RunCommand(QdQueue() + " add " + Quote(source) + " " + Quote(folder) + " " + extension + " " +
                          extra);
    }
    std::string queuePath_;
    // The recordings: takes in the takes folder, which a job deletes them
    // from when asked.
    queuetest::TakesFolder dir_;
    TempDir out_;
};

} // namespace

TEST_F(QdQueueTest, WavAndMp3JobsGiveWholeTaggedFilesUnderTheTemplatesNames)
{
    QUORIN_REQUIRE_TOOL("mpg123");
    QUORIN_REQUIRE_TOOL("lame");
    QUORIN_REQUIRE_TOOL("/usr/bin/python3");
    struct Job
    {
        std::string source;
        const char* extension;
        const char* title;
        int64_t frames;
    };
    std::vector<Job> jobs = {
        {Tone(dir_.Path("side one.wav"), 3.0), ".mp3", "Side One", 132300},
        {Tone(dir_.Path("mono.wav"), 2.5, 22050, 1), ".wav", "Mono Take", 55125},
        {Tone(dir_.Path("second.wav"), 1.2, 48000, 2), ".MP3", "Second", 57600},
    };
    // An MP3 recording converted to WAV.
    Tone(dir_.Path("for-mp3.wav"), 2.0);
    ASSERT_EQ(RunCommand("lame --quiet -b 192 " + Quote(dir_.Path("for-mp3.wav")) + " " +
                         Quote(dir_.Path("found.mp3"))),
              0);
    jobs.push_back({dir_.Path("found.mp3"), ".wav", "Found", FramesOf(dir_.Path("found.mp3"))});
    ASSERT_GT(jobs.back().frames, 0);

    ProcessQueueFile queue(queuePath_.c_str());
    std::vector<std::string> outputs;
    std::string expectedList;
    for (const Job& job : jobs) {
        TagWithMutagen(job.source, job.title, "The Band");
        char name[260];
        ASSERT_TRUE(MakeNextOutputNameIn(name, out_.Path().c_str(), "Take %autonumber%", queue));
        const std::string output = out_.Path(std::string(name) + job.extension);
        ASSERT_EQ(Add(job.source, out_.Path(), job.extension, "--dest " + Quote(output)), 0);
        outputs.push_back(output);
        expectedList += job.source + "\t" + output + "\t" + job.extension + "\n";
    }
    EXPECT_EQ(CaptureCommand(QdQueue() + " list"), expectedList);

    int status = -1;
    const std::string lines = CaptureCommand(QdQueue() + " run", &status);
    EXPECT_EQ(status, 0) << lines;
    EXPECT_EQ(CaptureCommand(QdQueue() + " list"), "");
    EXPECT_EQ(FolderEntries(out_.Path()),
              (std::vector<std::string>{"Take 01.mp3", "Take 02.wav", "Take 03.MP3", "Take 04.wav"}));

    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(outputs[i]);
        const Job& job = jobs[i];
        EXPECT_TRUE(PathExists(job.source)) << "no job asked to delete its source";
        if (std::string(job.extension) == ".wav") {
            EXPECT_EQ(CaptureCommand("soxi -s " + Quote(outputs[i])), std::to_string(job.frames) + "\n");
        } else {
            // mpg123's whole decoded output: the encoder's exact length.
            const std::string raw = dir_.Path("decoded.raw");
            ASSERT_EQ(RunCommand("mpg123 -q -s " + Quote(outputs[i]) + " > " + Quote(raw)), 0);
            const int channels = std::string(job.title) == "Mono Take" ? 1 : 2;
            EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(raw).size()) / (2 * channels), job.frames);
        }
        EXPECT_EQ(MutagenTags(outputs[i]), std::string(job.title) + "|The Band\n");
    }
}

TEST_F(QdQueueTest, AFailedJobIsReportedRemovedAndTheRestStillRun)
{
    Tone(dir_.Path("good.wav"), 0.5);
    ASSERT_EQ(Add(dir_.Path("gone.wav"), out_.Path(), ".wav", "--delete-source"), 0);
    ASSERT_EQ(Add(dir_.Path("good.wav"), out_.Path(), ".wav", "--delete-source"), 0);
    int status = -1;
    const std::string lines = CaptureCommand(QdQueue() + " run 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines, "FAILED\t" + dir_.Path("gone.wav") + "\t" + out_.Path("gone.wav") + "\ndone\t" +
                         dir_.Path("good.wav") + "\t" + out_.Path("good.wav") + "\n");
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"good.wav"});
    EXPECT_FALSE(PathExists(dir_.Path("good.wav")));
    EXPECT_EQ(CaptureCommand(QdQueue() + " list"), "");
}

// A job whose destination is a FIFO or a link to a device saves under the
// next free name and leaves what stands there alone. The check whether the
// name held this job's own output of an earlier run opened the FIFO and
// waited for a writer for good; `timeout` shows such a wait as 124.
TEST_F(QdQueueTest, AFifoOrADeviceAtTheDestinationIsPassedOverWithoutWaiting)
{
    ASSERT_EQ(mkfifo(out_.Path("pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/full", out_.Path("full.wav").c_str()), 0);
    const struct
    {
        const char* name;
        const char* saved;
        mode_t type; // what must stand at the name afterwards (not following a link)
    } cases[] = {
        {"pipe.wav", "pipe 02.wav", S_IFIFO},
        {"full.wav", "full 02.wav", S_IFLNK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Tone(dir_.Path("take.wav"), 0.5);
        ASSERT_EQ(Add(source, out_.Path(), ".wav", "--dest " + Quote(out_.Path(c.name))), 0);
        int status = -1;
        const std::string lines = CaptureCommand("timeout 60 " + QdQueue() + " run 2>/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(lines, "done\t" + source + "\t" + out_.Path(c.saved) + "\n");
        EXPECT_EQ(CaptureCommand("soxi -s " + Quote(out_.Path(c.saved))), "22050\n");
        struct stat info;
        ASSERT_EQ(lstat(out_.Path(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
    EXPECT_EQ(CaptureCommand(QdQueue() + " list"), "");
}

// A hand-made job may name any of the user's files and ask for it to be
// deleted: the job converts it and keeps it, for only the takes the session
// recorded are the queue's to delete.
TEST_F(QdQueueTest, AHandMadeJobKeepsASourceOutsideTheTakesFolder)
{
    TempDir music;
    const std::string source = Tone(music.Path("album side.wav"), 0.5);
    ASSERT_EQ(Add(source, out_.Path(), ".wav", "--delete-source"), 0);
    int status = -1;
    const std::string lines = CaptureCommand(QdQueue() + " run 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, "done\t" + source + "\t" + out_.Path("album side.wav") + "\n");
    EXPECT_TRUE(PathExists(source));
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"album side.wav"});
}

// A take whose MP3 stream goes on at another sample rate (8 s at 44.1 kHz,
// 12 s at 48 kHz, 8 s at 44.1 kHz, made by lame and joined byte for byte),
// queued to WAV with its source to be deleted: the job said done, wrote the
// 8 s it read and deleted the 28 s take. A source read only in part is
// kept, and the job says why; one read whole is converted whole. So is one
// whose middle is layer II at the take's own rate (ffmpeg's mp2), which was
// converted as its layer III parts alone and deleted without a word, and
// one with eight frames at 48 kHz in front, read whole but for them.
TEST_F(QdQueueTest, ATakeReadOnlyInPartIsKeptByAJobThatWasToDeleteIt)
{
    QUORIN_REQUIRE_TOOL("lame");
    QUORIN_REQUIRE_TOOL("ffmpeg");
    TempDir parts;
    const auto part = [&](const std::string& name, int rate, double seconds, bool layerII = false) {
        const std::string wav = Tone(parts.Path(name + ".wav"), seconds, rate);
        const std::string mp3 = parts.Path(name + ".mp3");
        EXPECT_EQ(RunCommand(layerII
                                 ? "ffmpeg -v quiet -y -i " + Quote(wav) + " -c:a mp2 -f mp2 " + Quote(mp3)
                                 : "lame --quiet -b 128 " + Quote(wav) + " " + Quote(mp3)),
                  0);
        return ReadFileBytes(mp3);
    };
    const std::string first = part("first", 44100, 8.0);
    const std::string last = part("last", 44100, 8.0);
    // Eight frames of 128 kbit/s at 48 kHz, none padded.
    const std::string lead = part("lead", 48000, 1.0).substr(0, 8 * 384);
    const struct
    {
        const char* take;
        std::string before;
        std::string middle;
        double seconds; // read
    } cases[] = {
        {"take1", "", part("middle", 48000, 12.0), 8.0},
        {"take2", "", part("layer2", 44100, 12.0, true), 8.0},
        {"take3", lead, "", 16.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.take);
        const std::string bytes = c.before + first + c.middle + last;
        const std::string source = dir_.Path(std::string(c.take) + ".mp3");
        const std::string output = out_.Path(std::string(c.take) + ".wav");
        WriteFileBytes(source, bytes);
        LAudioFileInfo info;
        {
            LSoundSourcePtr read;
            LOpenAudioFileSource(read, source.c_str(), &info);
            ASSERT_EQ(read->GetStatus(), kSoundStatusOk);
        }

        ASSERT_EQ(Add(source, out_.Path(), ".wav", "--delete-source"), 0);
        const std::string said = parts.Path("said.txt");
        int status = -1;
        const std::string lines = CaptureCommand(QdQueue() + " run 2>" + Quote(said), &status);
        EXPECT_EQ(status, 0) << lines;
        EXPECT_EQ(lines, "done\t" + source + "\t" + output + "\n");
        const int64_t written = FramesOf(output);
        if (info.unreadPart.empty()) {
            // Read whole: every second of the take is in the WAV.
            EXPECT_NEAR(double(written) / 44100, 28.0, 0.5);
            continue;
        }
        EXPECT_TRUE(PathExists(source)) << "a take read only in part was deleted";
        EXPECT_TRUE(ReadFileBytes(source) == bytes) << "the take was changed";
        EXPECT_NEAR(double(written) / 44100, c.seconds, 0.1) << "the part read";
        const std::string text = ReadFileBytes(said);
        EXPECT_NE(text.find(source + " is not read whole: " + info.unreadPart), std::string::npos) << text;
        EXPECT_NE(text.find("It is kept, though the job was to delete it once converted: the converted file "
                            "holds only the part read."),
                  std::string::npos)
            << text;
    }
}

// A run while another process works the queue has not worked it through:
// exit 1, as the usage says, with the reason.
TEST_F(QdQueueTest, ARunWhileAnotherProcessWorksTheQueueExitsOne)
{
    ASSERT_EQ(Add(Tone(dir_.Path("a.wav"), 0.2), out_.Path(), ".wav"), 0);
    ProcessQueueFile queue(queuePath_.c_str());
    LFile held;
    ASSERT_TRUE(queue.TryLockWorker(held));
    int status = -1;
    const std::string out = CaptureCommand(QdQueue() + " run 2>&1", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("another process is running the queue"), std::string::npos) << out;
}

// Lock files left behind by a run as another user (under sudo): the tool
// is no more "locked by another process" than the program is. It goes on,
// names the file and the reason, and the jobs are run.
TEST_F(QdQueueTest, LockFilesOfAnotherUserAreNamedAndTheQueueStillRuns)
{
    const std::string prefix = WithoutFileOverrides::CommandPrefix();
    if (!prefix.empty() && RunCommand("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is needed to run the tool without root's file overrides";
    const std::string lockPath = queuePath_ + ".lock";
    const std::string runPath = queuePath_ + ".run";
    for (const std::string& path : {lockPath, runPath}) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const std::string source = Tone(dir_.Path("take.wav"), 0.2);
    int status = -1;
    std::string out = CaptureCommand(
        prefix + QdQueue() + " add " + Quote(source) + " " + Quote(out_.Path()) + " .wav 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("warning"), std::string::npos) << out;
    EXPECT_NE(out.find("\"" + lockPath + "\" (Permission denied)"), std::string::npos) << out;
    EXPECT_EQ(out.find("locked by another process"), std::string::npos) << out;

    out = CaptureCommand(prefix + QdQueue() + " run 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("done\t" + source), std::string::npos) << out;
    EXPECT_NE(out.find("\"" + runPath + "\" (Permission denied)"), std::string::npos) << out;
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"take.wav"});

    // A queue file that is not the user's to write: which file, and why.
    const std::string second = Tone(dir_.Path("second.wav"), 0.2);
    ASSERT_EQ(Add(second, out_.Path(), ".wav"), 0);
    ASSERT_EQ(chmod(queuePath_.c_str(), 0444), 0);
    out = CaptureCommand(
        prefix + QdQueue() + " add " + Quote(second) + " " + Quote(out_.Path()) + " .wav 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("\"" + queuePath_ + "\" could not be written (Permission denied)"), std::string::npos)
        << out;
}

// "qd-queue list" over a queue file of 20 GB (sparse) or a FIFO in its place
// answers at once with an empty queue, and says where the file was set aside.
TEST_F(QdQueueTest, ListSetsAsideAHugeQueueFileOrAFifoAndSaysWhere)
{
    const std::string aside = queuePath_ + ".damaged";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "sparse 20 GB");
        unlink(queuePath_.c_str());
        unlink(aside.c_str());
        if (fifo) {
            ASSERT_EQ(mkfifo(queuePath_.c_str(), 0600), 0);
        } else {
            WriteFileBytes(queuePath_, "");
            ASSERT_EQ(truncate(queuePath_.c_str(), 20LL << 30), 0);
        }
        int status = -1;
        // The bound on the tool's memory makes a whole read fail fast
        // instead of filling the machine; timeout ends a hang.
        const std::string out =
            CaptureCommand("ulimit -v 2000000; timeout 60 " + QdQueue() + " list 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(
            out.find("warning: The job queue file \"" + queuePath_ + "\" was set aside as \"" + aside + "\""),
            std::string::npos)
            << out;
        struct stat info
        {
        };
        ASSERT_EQ(stat(aside.c_str(), &info), 0);
        EXPECT_EQ(fifo ? S_ISFIFO(info.st_mode) : info.st_size == (20LL << 30), true);
        EXPECT_FALSE(PathExists(queuePath_));
    }
}

// A job whose queued name is a user's file saves under a free name; a run
// killed right after that commit (at the source's removal) redoes the job
// at the next run, which must find its own output under the name it took,
// not leave a second copy under the next one.
TEST_F(QdQueueTest, AJobKilledAfterCommittingUnderAFreeNameLeavesOneCopy)
{
    if (RunCommand("command -v strace >/dev/null") != 0)
        GTEST_SKIP() << "strace is needed to kill the run at its first unlink";
    QUORIN_REQUIRE_TOOL("lame");
    const std::string source = Tone(dir_.Path("src.wav"), 0.5);
    WriteFileBytes(out_.Path("src.mp3"), "the user's own file");
    ASSERT_EQ(Add(source, out_.Path(), ".mp3", "--delete-source"), 0);
    RunCommand("strace -f -qq -o /dev/null -e inject=unlink:signal=KILL:when=1 " + QdQueue() +
               " run >/dev/null 2>&1");
    ASSERT_EQ(FolderEntries(out_.Path()), (std::vector<std::string>{"src 02.mp3", "src.mp3"}));
    ASSERT_TRUE(PathExists(source)) << "the run was not killed before the source went";
    ASSERT_TRUE(PathExists(queuePath_ + ".commit"));

    int status = -1;
    const std::string lines = CaptureCommand(QdQueue() + " run", &status);
    EXPECT_EQ(status, 0) << lines;
    EXPECT_EQ(lines, "done\t" + source + "\t" + out_.Path("src 02.mp3") + "\n");
    EXPECT_EQ(FolderEntries(out_.Path()), (std::vector<std::string>{"src 02.mp3", "src.mp3"}));
    EXPECT_EQ(ReadFileBytes(out_.Path("src.mp3")), "the user's own file");
    EXPECT_FALSE(PathExists(source));
    EXPECT_EQ(CaptureCommand(QdQueue() + " list"), "");
    // The note of the name taken went with the job.
    EXPECT_FALSE(PathExists(queuePath_ + ".commit"));
}

// The note of the name a job takes is the queue's own work file: a
// symbolic link planted at its name is replaced, never written through onto
// the file it points at.
TEST_F(QdQueueTest, TheCommitNoteReplacesALinkAtItsNameAndLeavesItsTargetAlone)
{
    const std::string source = Tone(dir_.Path("src.wav"), 0.2);
    ASSERT_EQ(Add(source, out_.Path(), ".wav"), 0);
    // The name the job was queued for is taken meanwhile, so the job saves
    // under a free name and notes it first.
    WriteFileBytes(out_.Path("src.wav"), "the user's own file");
    const std::string precious = home_.Path("precious.txt");
    WriteFileBytes(precious, "precious");
    ASSERT_EQ(symlink(precious.c_str(), (queuePath_ + ".commit").c_str()), 0);
    int status = -1;
    const std::string lines = CaptureCommand(QdQueue() + " run", &status);
    EXPECT_EQ(status, 0) << lines;
    EXPECT_EQ(lines, "done\t" + source + "\t" + out_.Path("src 02.wav") + "\n");
    EXPECT_EQ(ReadFileBytes(precious), "precious");
    EXPECT_EQ(ReadFileBytes(out_.Path("src.wav")), "the user's own file");
    EXPECT_FALSE(PathExists(queuePath_ + ".commit"));
}

TEST_F(QdQueueTest, StartUpsResumeTwiceThenDiscardTheQueueButNotTheRecording)
{
    const std::string source = Tone(dir_.Path("take.wav"), 0.2);
    ASSERT_EQ(Add(source, out_.Path(), ".wav"), 0);
    EXPECT_EQ(CaptureCommand(QdQueue() + " resume"), "resumed 1\n");
    EXPECT_EQ(CaptureCommand(QdQueue() + " resume"), "resumed 1\n");
    EXPECT_EQ(CaptureCommand(QdQueue() + " resume"), "discarded-crashes\n");
    EXPECT_EQ(CaptureCommand(QdQueue() + " list"), "");
    EXPECT_TRUE(PathExists(source));
    // With a job finished in between, the count starts again.
    ASSERT_EQ(Add(source, out_.Path(), ".wav"), 0);
    ASSERT_EQ(Add(source, out_.Path(), ".wav", "--dest " + Quote(out_.Path("again.wav"))), 0);
    EXPECT_EQ(CaptureCommand(QdQueue() + " resume"), "resumed 2\n");
    EXPECT_EQ(CaptureCommand(QdQueue() + " resume"), "resumed 2\n");
}

TEST_F(QdQueueTest, AddToAQueueWithADamagedHeaderKeepsAndRunsItsJobs)
{
    ASSERT_EQ(Add(Tone(dir_.Path("a.wav"), 0.2), out_.Path(), ".wav"), 0);
    ASSERT_EQ(Add(Tone(dir_.Path("b.wav"), 0.2), out_.Path(), ".wav"), 0);
    std::string damaged = ReadFileBytes(queuePath_);
    damaged.replace(0, 8, "garbage!");
    WriteFileBytes(queuePath_, damaged);
    ASSERT_EQ(Add(Tone(dir_.Path("c.wav"), 0.2), out_.Path(), ".wav"), 0);
    EXPECT_EQ(ReadFileBytes(queuePath_ + ".damaged"), damaged);
    int status = -1;
    CaptureCommand(QdQueue() + " run 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FolderEntries(out_.Path()), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    // The log says where the damaged file went.
    const std::string logs =
        CaptureCommand("find " + Quote(home_.Root()) + " -path '*/Logs/*' -type f -exec cat {} +");
    EXPECT_NE(logs.find(queuePath_ + ".damaged"), std::string::npos) << logs;
}

// SIGKILL at random moments of "qd-queue run", at least 20 times, with new
// jobs added whenever a run got through the queue; then one more run. Every
// job's output must exist once and whole, and every source must survive
// until its output does.
TEST_F(QdQueueTest, KilledAtRandomMomentsLosesAndDoublesNothing)
{
    // One recording, tagged once and copied for every job.
    const std::string wavTemplate = Tone(dir_.Path("template.wav"), 1.0);
    const int64_t frames = 44100;
    if (HaveTool("/usr/bin/python3"))
        TagWithMutagen(wavTemplate, "Kill Test", "The Band");

    struct Job
    {
        std::string source;
        std::string output;
        bool deleteSource;
    };
    std::vector<Job> jobs;
    // Jobs are added in-process (as the recording window does), copies of
    // the template made with a plain file copy: the loop's time goes to the
    // runs being killed.
    ProcessQueueFile queue(queuePath_.c_str());
    const std::string templateBytes = ReadFileBytes(wavTemplate);
    auto addBatch = [&]() {
        for (int i = 0; i < 3; ++i) {
            const int n = static_cast<int>(jobs.size());
            Job job;
            job.source = dir_.Path("rec" + std::to_string(n) + ".wav");
            WriteFileBytes(job.source, templateBytes);
            const char* extension = n % 2 ? ".mp3" : ".wav";
            job.output = out_.Path("rec" + std::to_string(n) + extension);
            job.deleteSource = n % 3 != 0;
            ProcessQueueRecord record;
            SetQueueText(record.sourcePath, job.source.c_str());
            SetQueueText(record.outputFolder, out_.Path().c_str());
            SetQueueText(record.outputExtension, extension);
            SetQueueText(record.durationText, "0:00:01.000");
            record.deleteSource = job.deleteSource;
            ASSERT_EQ(queue.Append(record), QueueStatus::kOk);
            jobs.push_back(job);
        }
    };
    addBatch();

    std::mt19937 random(20261210);
    std::uniform_int_distribution<int> delayUs(0, 150000);
    const std::string tool = QdQueue();
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("run"), nullptr};
    int kills = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (int runs = 0; kills < 20 && runs < 400; ++runs) {
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &quiet, nullptr, argv, environ), 0);
        usleep(static_cast<useconds_t>(delayUs(random)));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed: " << status;
            addBatch(); // it got through the queue: more work for the next kill
            continue;
        }
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status))
            ++kills;
        else
            addBatch();
    }
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_GE(kills, 20);

    int status = -1;
    const std::string last = CaptureCommand(tool + " run 2>&1", &status);
    ASSERT_EQ(status, 0) << last;
    EXPECT_EQ(CaptureCommand(tool + " list"), "");

    std::vector<std::string> expected;
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.output);
        expected.push_back(job.output.substr(out_.Path().size() + 1));
        EXPECT_EQ(FramesOf(job.output), frames) << "output missing or not whole";
        EXPECT_EQ(PathExists(job.source), !job.deleteSource);
    }
    std::sort(expected.begin(), expected.end());
    // Exactly the outputs: nothing doubled, no work file left behind.
    EXPECT_EQ(FolderEntries(out_.Path()), expected);
    std::cout << jobs.size() << " jobs, " << kills << " kills\n";
}

// Where the recording session keeps what it records, and what happens to a
// take the program could not finish: a queue another process holds, a disk
// that fills up while recording, and a start that recovers what an earlier
// run left behind.

#include "PreferencesTestSupport.h"
#include "RecordingSessionTestSupport.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include "app/program/recording/SessionTakes.h"
#include "app/queue/JobOutputFile.h"
#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueFile.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LFile.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

int64_t FileSize(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t WavFrames(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    return source->GetStatus() == kSoundStatusOk ? source->GetLength() : -1;
}

// Another process that holds a lock file until it is ended.
class LockHolder
{
public:
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
            const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
            if (write(ready[1], &held, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char held = '0';
        held_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held == '1';
        close(ready[0]);
    }
    ~LockHolder() { Release(); }
    bool IsHeld() const { return held_; }
    void Release()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

class SessionTakes : public SessionTest
{
protected:
    void RecordTone(double seconds)
    {
        LSettingsSetString("Settings", "RecordAudioOnly", "0");
        LSettingsSetString("Settings", "AutoSplitTracks", "0");
        Feed(ToneAtLevel(60, -12));
        Open();
        Command(kSessionRecord);
        ASSERT_TRUE(session_->IsBusy());
        StepSeconds(seconds);
    }

    std::string Output(const char* name) const { return home_.Path(std::string("Music/Quorin/") + name); }
};

TEST_F(SessionTakes, ATakeIsRecordedInItsOwnFolderAndNoStartTakesItWhileItIsRecorded)
{
    RecordTone(1);
    const std::string take = session_->TempPath();
    const std::string folder = SessionTakesFolder(false);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(take.rfind(folder + "/", 0), 0u) << take;

    // A start of another program (its own queue) while the take is recorded
    // leaves it alone.
    TempDir elsewhere;
    ProcessQueueWorker other(elsewhere.Path("grprocesses.list").c_str());
    const RecoveredTakes found = RecoverSessionTakes(other);
    EXPECT_EQ(found.queued, 0);
    EXPECT_TRUE(found.kept.empty());
    std::vector<ProcessQueueRecord> records;
    EXPECT_NE(other.Queue().ReadAll(&records), QueueStatus::kOk);

    StepSeconds(1);
    Command(kSessionStop);
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
}

TEST_F(SessionTakes, AStopWhileAnotherProcessHoldsTheQueueKeepsTheTakeAndSaysSo)
{
    BoxAnswerer boxes;
    RecordTone(2);
    const std::string take = session_->TempPath();
    LockHolder holder(Worker().Queue().LockPath());
    ASSERT_TRUE(holder.IsHeld());
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
    EXPECT_NE(boxes.Last().find("could not be queued"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find("in use by another program"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find(take), std::string::npos) << boxes.Last();
    EXPECT_EQ(queued_->load(), 0);
    // Not counted as recorded, and not forgotten: the whole two seconds the
    // recorder took.
    EXPECT_EQ(Text(kSessionTotalTime), "0:00:00");
    const int64_t frames = WavFrames(take);
    EXPECT_NEAR(static_cast<double>(frames), 2.0 * 44100, 4410);
    EXPECT_FALSE(session_->IsBusy());

    // Once the queue is free, a start converts it into the output folder.
    holder.Release();
    const RecoveredTakes found = RecoverSessionTakes(Worker());
    EXPECT_EQ(found.queued, 1);
    EXPECT_EQ(found.queuedMs, frames * 1000 / 44100);
    ASSERT_TRUE(PumpUntil([&] { return Exists(Output("Untitled 01.wav")) && !Exists(take); }, 20000));
    EXPECT_EQ(WavFrames(Output("Untitled 01.wav")), frames);
}

// The queue held from before the take began, so no name could be searched
// for it then: a stop while it is still held says who holds it (not a full
// disk), and a stop after it was let go names and queues the take.
TEST_F(SessionTakes, ATakeBegunWhileAnotherProcessHoldsTheQueueIsNamedAtItsStop)
{
    for (const bool stillHeld : {true, false}) {
        SCOPED_TRACE(stillHeld ? "held at the stop" : "let go before the stop");
        BoxAnswerer boxes;
        const std::string lockPath = Worker().Queue().LockPath();
        std::filesystem::create_directories(std::filesystem::path(lockPath).parent_path());
        LockHolder holder(lockPath);
        ASSERT_TRUE(holder.IsHeld());
        RecordTone(1.5);
        const std::string take = session_->TempPath();
        if (!stillHeld)
            holder.Release();
        const int queuedBefore = queued_->load();
        Command(kSessionStop);
        if (stillHeld) {
            ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
            EXPECT_NE(boxes.Last().find("in use by another program"), std::string::npos) << boxes.Last();
            EXPECT_EQ(boxes.Last().find("disk"), std::string::npos) << boxes.Last();
            EXPECT_NE(boxes.Last().find(take), std::string::npos) << boxes.Last();
            EXPECT_GT(WavFrames(take), 0);
        } else {
            EXPECT_TRUE(PumpUntil([&] { return queued_->load() == queuedBefore + 1; }));
            EXPECT_TRUE(boxes.Seen().empty()) << boxes.Last();
            EXPECT_TRUE(PumpUntil([&] { return Exists(Output("Untitled 01.wav")) && !Exists(take); }, 20000));
        }
        session_->DestroyWindow();
        session_.reset();
    }
}

TEST_F(SessionTakes, AQueueFileThatCannotBeWrittenKeepsTheTakeAndSaysSo)
{
    BoxAnswerer boxes;
    RecordTone(1.5);
    const std::string take = session_->TempPath();
    // Something that is no file stands where the queue file goes.
    ASSERT_EQ(mkdir(Worker().Queue().Path(), 0700), 0);
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
    EXPECT_NE(boxes.Last().find("could not be written"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find(take), std::string::npos) << boxes.Last();
    EXPECT_EQ(queued_->load(), 0);
    EXPECT_EQ(Text(kSessionTotalTime), "0:00:00");
    EXPECT_GT(WavFrames(take), 0);
    // The next recording is a take of its own; the kept one stays.
    Command(kSessionRecord);
    EXPECT_NE(std::string(session_->TempPath()), take);
    boxes.Queue("Discard"); // should it ask: the new take is the one to go
    Command(kSessionDiscard);
    EXPECT_TRUE(Exists(take));
}

// A recordings folder of 247 bytes (it exists; Preferences of an earlier
// version took it): "Untitled 01.wav" would make a path of 263 bytes. The
// take is kept and the user is told that its name does not fit, not that
// the queue failed; so is every start until the folder is shorter.
TEST_F(SessionTakes, ANameThatDoesNotFitTheRecordingsFolderIsToldAsSuchAndTheTakeKept)
{
    const std::string folder = quorin::test::MakeFolderOfLength(home_.Path("Music"), 247);
    ASSERT_EQ(folder.size(), 247u);
    LSettingsSetString("Settings", "AppOutputFolder", folder.c_str());

    BoxAnswerer boxes;
    RecordTone(1.5);
    const std::string take = session_->TempPath();
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
    EXPECT_NE(boxes.Last().find("no name for it fits in the recordings folder \"" + folder + "\""),
              std::string::npos)
        << boxes.Last();
    EXPECT_NE(boxes.Last().find("room for names of 7 bytes"), std::string::npos) << boxes.Last();
    EXPECT_EQ(boxes.Last().find("queue file"), std::string::npos) << boxes.Last();
    EXPECT_EQ(boxes.Last().find("disk"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find(take), std::string::npos) << boxes.Last();
    EXPECT_EQ(queued_->load(), 0);
    EXPECT_GT(WavFrames(take), 0);
    session_->DestroyWindow();
    session_.reset();

    RecoveredTakes found = RecoverSessionTakes(Worker());
    EXPECT_EQ(found.queued, 0);
    ASSERT_EQ(found.kept, std::vector<std::string>{take});
    const std::string told = RecoveredTakesText(found);
    EXPECT_NE(told.find("could not be converted now: no name for it fits"), std::string::npos) << told;

    // A shorter folder: the next start converts it.
    LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
    found = RecoverSessionTakes(Worker());
    EXPECT_EQ(found.queued, 1);
    EXPECT_TRUE(PumpUntil([&] { return Exists(Output("Untitled 01.wav")) && !Exists(take); }, 20000));
}

// A folder where "Untitled 01.wav" fits but the hidden file the conversion
// writes first does not, for the largest process id pid_max allows: the
// take is kept and the user told so before any job fails on it with "File
// name too long" (at a small process id it would even have worked, until the
// program ran as a larger one). A folder one byte shorter takes it.
TEST_F(SessionTakes, AFolderWithoutRoomForTheHiddenFileAtTheLargestProcessIdKeepsTheTake)
{
    const std::size_t limit = 259 - 1 - LongestJobFileName().size();
    const std::string folder = quorin::test::MakeFolderOfLength(home_.Path("Music"), limit + 1);
    ASSERT_EQ(folder.size(), limit + 1);
    ASSERT_GE(OutputNameRoom(folder.c_str()), std::strlen("Untitled 01"));
    LSettingsSetString("Settings", "AppOutputFolder", folder.c_str());

    BoxAnswerer boxes;
    RecordTone(1.5);
    const std::string take = session_->TempPath();
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
    for (const std::string& part :
         std::vector<std::string>{"no name for it fits in the recordings folder \"" + folder + "\"",
                                  "writes a hidden file there whose name may be " +
                                      std::to_string(LongestJobFileName().size()) + " bytes long",
                                  take})
        EXPECT_NE(boxes.Last().find(part), std::string::npos) << part << "\n" << boxes.Last();
    EXPECT_EQ(queued_->load(), 0);
    EXPECT_GT(WavFrames(take), 0);
    session_->DestroyWindow();
    session_.reset();
    PumpFor(200);
    EXPECT_TRUE(FolderEntries(folder).empty());

    const std::string shorter = folder.substr(0, limit);
    std::filesystem::create_directories(shorter);
    LSettingsSetString("Settings", "AppOutputFolder", shorter.c_str());
    const RecoveredTakes found = RecoverSessionTakes(Worker());
    EXPECT_EQ(found.queued, 1);
    EXPECT_TRUE(PumpUntil([&] { return Exists(shorter + "/Untitled 01.wav") && !Exists(take); }, 20000));
}

// A take queued while a long conversion runs, then the recordings folder
// changes before its turn: it is converted into the new folder only, and
// nothing is written into the folder the user left.
TEST_F(SessionTakes, ATakeQueuedBeforeTheFolderChangedLandsOnlyInTheNewFolder)
{
    LFile worker;
    ASSERT_TRUE(worker.Open(Worker().Queue().WorkerLockPath().c_str(), O_RDWR | O_CREAT));
    ASSERT_EQ(flock(worker.fd, LOCK_EX), 0);
    RecordTone(1.5);
    const std::string take = session_->TempPath();
    Command(kSessionStop);
    ASSERT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
    session_->DestroyWindow();
    session_.reset();

    const std::string moved = home_.Path("Vinyl");
    std::filesystem::create_directories(moved);
    LSettingsSetString("Settings", "AppOutputFolder", moved.c_str());
    worker.Close();
    Worker().SetJobPreparer(FollowRecordingsFolder);
    Worker().StartWorker();
    ASSERT_TRUE(PumpUntil([&] { return Exists(moved + "/Untitled 01.wav") && !Exists(take); }, 20000));
    EXPECT_FALSE(Exists(Output("Untitled 01.wav")));
    EXPECT_GT(WavFrames(moved + "/Untitled 01.wav"), 0);
}

TEST_F(SessionTakes, AFileSizeLimitEndsTheRecordingWithAHeaderOfWhatWasKept)
{
    // The queue's worker is held off (another worker runs, as far as it
    // knows), so the take is looked at before anything converts it.
    BoxAnswerer boxes;
    const rlim_t room = 46 + 176400 + 176400 / 2; // a second and a half of audio
    RecordTone(0.3);
    LFile worker;
    ASSERT_TRUE(worker.Open(Worker().Queue().WorkerLockPath().c_str(), O_RDWR | O_CREAT));
    ASSERT_EQ(flock(worker.fd, LOCK_EX), 0);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{room, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Blocks as long as the recorder takes them: it stops at the limit.
    for (int block = 0; block < 40 && session_->IsBusy(); ++block) {
        const int64_t before = session_->InputFrames();
        fake_.backend.StepCapture(kSessionBlock);
        PumpUntil([&] { return session_->InputFrames() != before || !session_->IsBusy(); }, 5000);
        PumpFor(3);
    }
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(session_->IsBusy());
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 5000));
    // The limit is the system's file-size limit, not a full disk: told as such.
    EXPECT_NE(boxes.Seen().front().find("the largest file size the system allows"), std::string::npos)
        << boxes.Seen().front();
    EXPECT_EQ(boxes.Seen().front().find("Free some space"), std::string::npos) << boxes.Seen().front();
    EXPECT_NE(boxes.Seen().front().find("ulimit -f"), std::string::npos) << boxes.Seen().front();
    EXPECT_NE(boxes.Seen().front().find("0:00:01"), std::string::npos) << boxes.Seen().front();
    EXPECT_TRUE(PumpUntil([&] { return queued_->load() == 1; }));
    std::vector<ProcessQueueRecord> records;
    ASSERT_EQ(Worker().Queue().ReadAll(&records), QueueStatus::kOk);
    ASSERT_EQ(records.size(), 1u);
    const std::string take = records[0].sourcePath;
    // The header counts exactly the audio the file holds.
    LWavFileInfo info;
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, take.c_str(), &info);
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    const int64_t size = FileSize(take);
    EXPECT_LE(size, static_cast<int64_t>(room));
    EXPECT_EQ(static_cast<int64_t>(info.dataSize), size - 46);
    EXPECT_NEAR(static_cast<double>(source->GetLength()), 1.5 * 44100, 4410);
    EXPECT_EQ(std::string(records[0].durationText).rfind("0:00:01", 0), 0u) << records[0].durationText;
}

} // namespace

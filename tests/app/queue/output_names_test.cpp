// Output name templates and the search for a free name; the progress
// percent the main window is sent.

#include "app/queue/JobOutputFile.h"
#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueFile.h"
#include "app/queue/QueueTestSupport.h"
#include "audio/effects/LRestorationTasks.h"
#include "foundation/settings/LSettings.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quorin::test;
using namespace queuetest;

TEST(OutputNameTemplate, TokensAndStrayPercentSigns)
{
    std::tm when = {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 4;
    struct Case
    {
        const char* nameTemplate;
        int64_t number;
        const char* expected;
    } cases[] = {
        {"Take %autonumber% (%HH%-%MIN%)", 3, "Take 03 (09-05)"},
        {"%YYYY%-%MM%-%DD% %hh%.%min%.%ss%", 1, "2026-03-07 09.05.04"},
        {"Side %AutoNumber%", 123, "Side 123"},
        {"100%", 1, "100%"},
        {"a%%b", 1, "ab"},
        {"x%foo%y", 1, "xy"},
        {"50% of %autonumber", 1, "50autonumber"}, // " of " is an unknown token
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char out[260];
        ExpandOutputNameAt(out, c.nameTemplate, c.number, when);
        EXPECT_STREQ(out, c.expected) << c.nameTemplate;
    }

    // The result is cut to 259 bytes between characters, never inside one.
    const std::string longTemplate = std::string(258, 'a') + "\xC3\xA9\xC3\xA9";
    char out[260];
    ExpandOutputNameAt(out, longTemplate.c_str(), 1, when);
    EXPECT_EQ(std::string(out), std::string(258, 'a'));

    EXPECT_TRUE(HasAutonumberToken("x %AUTONUMBER% y"));
    EXPECT_FALSE(HasAutonumberToken("x %autonumbers% y"));
    EXPECT_FALSE(HasAutonumberToken("100% autonumber"));
}

class NextOutputNameTest : public TempHomeTest
{
protected:
    NextOutputNameTest() : queue_(dir_.Path("queue.list").c_str()) {}
    TempDir dir_;
    TempDir out_;
    ProcessQueueFile queue_;
};

TEST_F(NextOutputNameTest, SkipsFilesAndQueuedDestinations)
{
    WriteFileBytes(out_.Path("Untitled 01.wav"), "x");
    ASSERT_EQ(queue_.Append(MakeRecord("/rec/a.wav", out_.Path(), ".mp3", out_.Path("Untitled 02.mp3"))),
              QueueStatus::kOk);
    char name[260];
    ASSERT_TRUE(MakeNextOutputNameIn(name, out_.Path().c_str(), kDefaultOutputNameTemplate, queue_));
    EXPECT_STREQ(name, "Untitled 03");
}

// A job that commits its name and leaves the queue while a search looks at
// the folder and then at the queue: the name was in neither when looked at,
// and must still not be handed out twice.
TEST_F(NextOutputNameTest, ANameCommittedBetweenTheFolderAndTheQueueIsNotHandedOutAgain)
{
    ASSERT_EQ(queue_.Append(MakeRecord("/rec/a.wav", out_.Path(), ".wav", out_.Path("Untitled 01.wav"))),
              QueueStatus::kOk);
    // The worker holds the queue while it removes the finished job: the
    // search has looked at the folder and waits for the queue.
    const int holder = open(queue_.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    char name[260] = {};
    bool found = false;
    std::thread search(
        [&] { found = MakeNextOutputNameIn(name, out_.Path().c_str(), kDefaultOutputNameTemplate, queue_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    WriteFileBytes(out_.Path("Untitled 01.wav"), "the job's output");
    ASSERT_EQ(truncate(dir_.Path("queue.list").c_str(), 0), 0);
    close(holder);
    search.join();
    ASSERT_TRUE(found);
    EXPECT_STREQ(name, "Untitled 02");
}

TEST_F(NextOutputNameTest, ATemplateWithoutANumberGetsOneAppended)
{
    char name[260];
    ASSERT_TRUE(MakeNextOutputNameIn(name, out_.Path().c_str(), "Side A", queue_));
    EXPECT_STREQ(name, "Side A");
    WriteFileBytes(out_.Path("Side A.mp3"), "x");
    WriteFileBytes(out_.Path("Side A 02.wav"), "x");
    ASSERT_TRUE(MakeNextOutputNameIn(name, out_.Path().c_str(), "Side A", queue_));
    EXPECT_STREQ(name, "Side A 03");
}

TEST_F(NextOutputNameTest, FailsClearlyWhenNoNameCanBeHad)
{
    char name[260];
    // Nothing to name a file by.
    EXPECT_FALSE(MakeNextOutputNameIn(name, out_.Path().c_str(), "%foo%", queue_));
    EXPECT_STREQ(name, "");
    // A name that can never fit a path.
    EXPECT_FALSE(MakeNextOutputNameIn(name, out_.Path().c_str(), std::string(250, 'n').c_str(), queue_));
    // A queue that stays locked is an error, not a free name.
    const int holder = open(queue_.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    queue_.SetLockWait(30);
    EXPECT_FALSE(MakeNextOutputNameIn(name, out_.Path().c_str(), kDefaultOutputNameTemplate, queue_));
    close(holder);
}

// A folder near the path limit: the search says the names do not fit (not
// that the queue failed), and the room it reckons is what a path leaves.
TEST_F(NextOutputNameTest, AFolderNearThePathLimitIsToldAsNoRoomForTheName)
{
    // An existing folder of 247 bytes: "Untitled 01.wav" would make 263.
    const std::string folder = quorin::test::MakeFolderOfLength(out_.Path(), 247);
    ASSERT_EQ(folder.size(), 247u);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(OutputNameRoom(folder.c_str()), 259u - 247u - 1u - 4u);
    EXPECT_EQ(OutputNameRoom((folder + "/").c_str()), 259u - 247u - 1u - 4u);
    EXPECT_EQ(OutputNameRoom("/m"), 255u - 4u); // a file name is at most 255 bytes
    EXPECT_EQ(OutputNameRoom(std::string(300, 'x').c_str()), 0u);
    EXPECT_EQ(LongestOutputName(kDefaultOutputNameTemplate), std::string("Untitled 10000").size());
    EXPECT_EQ(LongestOutputName("Side A"), std::string("Side A 10000").size());

    char name[260] = "stale";
    QueueStatus status = QueueStatus::kFailed;
    bool tooLong = false;
    EXPECT_FALSE(
        MakeNextOutputNameIn(name, folder.c_str(), kDefaultOutputNameTemplate, queue_, &status, &tooLong));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(status, QueueStatus::kOk);
    EXPECT_TRUE(tooLong);
    // A short name still fits there.
    ASSERT_TRUE(MakeNextOutputNameIn(name, folder.c_str(), "%autonumber%", queue_, &status, &tooLong));
    EXPECT_STREQ(name, "01");
    EXPECT_FALSE(tooLong);
    // A name longer than a file name may be, in a short folder.
    EXPECT_FALSE(MakeNextOutputNameIn(name, out_.Path().c_str(),
                                      (std::string(248, 'n') + " %autonumber%").c_str(), queue_, &status,
                                      &tooLong));
    EXPECT_TRUE(tooLong);
}

// Every name the program writes into the recordings folder counts, not the
// template's alone: the wizard's tracks ("side1 <date> <time>_SPLIT_01.wav"
// and its MP3, numbered when the name is taken) and the hidden file each
// job writes first, at the largest process id pid_max allows. Folders of
// 215 to 240 bytes hold "Untitled 10000.mp3" but no wizard track, and one of
// 234 bytes holds no hidden file of a process id of seven digits.
TEST_F(NextOutputNameTest, TheLongestNameCountsTheWizardsTracksAndTheHiddenWorkFile)
{
    const struct
    {
        const char* pidMax; // null: no such file
        const char* workFile;
    } limits[] = {
        {"32768\n", ".quorin-32767-q99999.wav"},  {"4194304\n", ".quorin-4194303-q99999.wav"},
        {nullptr, ".quorin-4194303-q99999.wav"}, // unreadable: the largest the kernel allows
        {"many\n", ".quorin-4194303-q99999.wav"}, {"99999999999\n", ".quorin-4194303-q99999.wav"},
    };
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.pidMax != nullptr ? limit.pidMax : "(none)");
        const std::string path = out_.Path("pid_max");
        unlink(path.c_str());
        if (limit.pidMax != nullptr)
            WriteFileBytes(path, limit.pidMax);
        EXPECT_EQ(LongestJobFileName(path.c_str()), limit.workFile);
        const OutputFolderNames names = LongestNamesInOutputFolder(kDefaultOutputNameTemplate, path.c_str());
        EXPECT_EQ(names.workFile.name, limit.workFile);
        EXPECT_EQ(names.fromTemplate.name, "Untitled 10000.mp3");
        EXPECT_EQ(names.wizardTrack.name, "side1 2026-12-13 16-56-59_SPLIT_99 10000.mp3");
        EXPECT_EQ(&names.Longest(), &names.wizardTrack);
        EXPECT_EQ(LongestOutputFolder(names), 259u - 1u - 44u);
    }

    const std::string longTemplate = std::string(60, 's') + " %autonumber%";
    const OutputFolderNames named = LongestNamesInOutputFolder(longTemplate.c_str());
    EXPECT_EQ(&named.Longest(), &named.fromTemplate);
    EXPECT_EQ(LongestOutputFolder(named), 259u - 1u - (60u + 6u + 4u));
    EXPECT_EQ(
        LongestOutputFolder(LongestNamesInOutputFolder((std::string(250, 'n') + " %autonumber%").c_str())),
        0u);

    // The folders a path holds these names after, with or without a closing '/'.
    const OutputFolderNames names = LongestNamesInOutputFolder(kDefaultOutputNameTemplate);
    for (const std::size_t length :
         {std::size_t{214}, std::size_t{215}, std::size_t{221}, std::size_t{240}}) {
        SCOPED_TRACE(length);
        const std::string folder = "/" + std::string(length - 1, 'f');
        EXPECT_EQ(OutputFolderHoldsNames(folder.c_str(), names), length <= 214);
        EXPECT_EQ(OutputFolderHoldsNames((folder + "/").c_str(), names), length <= 214);
    }
}

// A job's hidden file keeps within the name counted above, whatever the
// folder: its number goes round before it gets longer.
TEST_F(NextOutputNameTest, AJobsHiddenFileIsNoLongerThanTheLongestCounted)
{
    const std::size_t longest = LongestJobFileName().size();
    const std::string folder =
        out_.Path() + "/" + std::string(259 - 1 - longest - out_.Path().size() - 1, 'f');
    ASSERT_EQ(folder.size() + 1 + longest, 259u);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < 3; ++i) {
        JobOutputFile file;
        ASSERT_TRUE(file.Create((folder + "/x.wav").c_str())) << file.CreateError();
        EXPECT_LE(std::strlen(file.TempPath()), 259u);
    }
}

// A stored folder or template longer than a 260-byte buffer is never read
// cut (a cut folder is another folder): the default is used instead.
TEST_F(NextOutputNameTest, StoredValuesTooLongForAPathGiveTheDefaults)
{
    const std::string longFolder = out_.Path() + "/" + std::string(300, 'f');
    LSettingsSetString("Settings", "AppOutputFolder", longFolder.c_str());
    char folder[260] = {};
    ASSERT_TRUE(GetAppOutputFolder(folder));
    EXPECT_EQ(std::string(folder), home_.Path("Music/Quorin"));
    EXPECT_EQ(StoredAppOutputFolderTooLong(), longFolder);
    LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    EXPECT_EQ(StoredAppOutputFolderTooLong(), "");

    const std::string longTemplate = std::string(270, 't') + " %autonumber%";
    LSettingsSetString("OutputFormat", "FileNameFormat", longTemplate.c_str());
    char nameTemplate[260] = {};
    StoredOutputNameTemplate(nameTemplate);
    EXPECT_STREQ(nameTemplate, kDefaultOutputNameTemplate);
    char name[260];
    ASSERT_TRUE(MakeNextOutputName(name));
    EXPECT_STREQ(name, "Untitled 01");
}

TEST_F(NextOutputNameTest, UsesTheSettingsTemplateAndOutputFolder)
{
    LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    LSettingsSetString("OutputFormat", "FileNameFormat", "Rec %autonumber%");
    WriteFileBytes(out_.Path("Rec 01.wav"), "x");
    char name[260];
    ASSERT_TRUE(MakeNextOutputName(name));
    EXPECT_STREQ(name, "Rec 02");
}

TEST(QueueProgress, PercentsAreClampedAndPostedOnlyWhenTheyChange)
{
    struct Case
    {
        double fraction;
        int32_t percent;
    } cases[] = {{-0.5, 0}, {0.0, 0}, {0.129, 12}, {0.999, 99}, {1.0, 100}, {1.7, 100}, {2.5, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(QueuePercent(c.fraction), c.percent) << c.fraction;

    NoticeCollector notices;
    WorkerStatus().SetStatusText("Converting...");
    for (double f : {0.0, 0.001, 0.01, 0.011, 0.5, 0.5, 1.2})
        QueueReporter().NotifyProgress(f);
    WorkerStatus().SetStatusText("");
    std::vector<int32_t> percents;
    for (const QueueNotice& n : notices.WithCode(kQueueNoticeProgress)) {
        percents.push_back(n.percent);
        EXPECT_EQ(n.text, "Converting...");
    }
    EXPECT_EQ(percents, (std::vector<int32_t>{0, 1, 50, 100}));

    // Without a poster nothing is posted and nothing is remembered.
    QueueReporter().SetPoster(nullptr);
    QueueReporter().NotifyProgress(0.3);
    EXPECT_EQ(QueueReporter().LastPercent(), -1);
}

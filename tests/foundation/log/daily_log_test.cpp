// The daily log: file names and line layout, day changes, whole long lines,
// and many writers (threads and processes) sharing one day's file.

#include "foundation/log/LLog.h"

#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using quorin::test::PathExists;
using quorin::test::ReadFileBytes;
using quorin::test::TempHome;

// Lines split at CR LF; a line without its CR LF ends the list with a marker.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty text gives an empty list. A lone CR or LF inside a line stays part of that line.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<unterminated>" + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Local time is UTC for these tests, so stamps are predictable.
class DailyLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whether TZ was set is kept apart from its value, so TearDown can unset it again instead
        // of leaving an empty TZ.
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // tzset makes the C library reread TZ; without it, local time conversions could keep the
        // previous zone.
        tzset();
        folder_ = home_.Path("logs");
        log_.SetFolder(folder_.c_str());
    }
    void TearDown() override
    {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Builds the day file's path from a date in the form the tests pass.
    std::string DayFile(const char* date) const
    {
        return folder_ + "/" + date + " Quorin Dizer od OD Udivezeve Log.txt";
    }

    TempHome home_;
    std::string folder_;
    LLog log_;
    std::string savedTz_;
    bool hadTz_ = false;
};

constexpr time_t k2026Dec10At235959 = 1796947199; // 2026-12-10 23:59:59 UTC

TEST_F(DailyLogTest, LineLayoutAndFileName)
{
    // Subtracting 10 h 5 min 30 s from 23:59:59 gives 13:54:29, the stamp expected at the start of
    // the line.
    log_.WriteAt("Recording saved", kLogInfo, k2026Dec10At235959 - 3600 * 10 - 60 * 5 - 30);
    EXPECT_EQ(ReadFileBytes(DayFile("2026-12-10")), "13:54:29 Recording saved\r\n");
}

TEST_F(DailyLogTest, MidnightStartsANewFile)
{
    log_.WriteAt("last of the day", kLogInfo, k2026Dec10At235959);
    // One second later is 00:00:00 of the next day, so this line opens a second file and the first
    // file keeps only its own line.
    log_.WriteAt("first of the next", kLogInfo, k2026Dec10At235959 + 1);
    EXPECT_EQ(ReadFileBytes(DayFile("2026-12-10")), "23:59:59 last of the day\r\n");
    EXPECT_EQ(ReadFileBytes(DayFile("2026-12-11")), "00:00:00 first of the next\r\n");
}

TEST_F(DailyLogTest, EmptyTextWritesNothing)
{
    log_.WriteAt("", kLogError, k2026Dec10At235959);
    log_.WriteAt(nullptr, kLogError, k2026Dec10At235959);
    // Neither empty nor null text creates the day file.
    EXPECT_FALSE(PathExists(DayFile("2026-12-10")));
}

TEST_F(DailyLogTest, LongTextIsWrittenWholeOnOneLine)
{
    std::string text(10000, 'x');
    text[5000] = '%'; // not a format
    log_.WriteAt(text.c_str(), kLogInfo, k2026Dec10At235959);
    // All 10000 characters must follow the stamp on one line, uncut, with the % unchanged.
    EXPECT_EQ(ReadFileBytes(DayFile("2026-12-10")), "23:59:59 " + text + "\r\n");
}

// A quoted file name cannot forge a line: its line breaks and other control
// characters are written escaped, the rest of the text as it is.
TEST_F(DailyLogTest, ControlCharactersAreEscapedSoATextStaysOneLine)
{
    struct Case
    {
        std::string text;
        std::string line;
    };
    // \r and \n become two-character escapes, and other control bytes, 0x7F included, become \x
    // plus two hex digits. Backslash, % and bytes above 0x7F pass unchanged.
    const Case cases[] = {
        {"File /m/a\n12:00:00 File conversion succeeded.wav added",
         "File /m/a\\n12:00:00 File conversion succeeded.wav added"},
        {"cr\r\nlf", "cr\\r\\nlf"},
        {"tab\tbell\x07"
         "del\x7F"
         "esc\x1B[2J",
         "tab\\tbell\\x07del\\x7Fesc\\x1B[2J"},
        {"Caf\xC3\xA9 \\ 100%", "Caf\xC3\xA9 \\ 100%"},
    };
    std::string expected;
    // All cases share one stamp and one file, so the expected text is their lines in order.
    for (const Case& c : cases) {
        log_.WriteAt(c.text.c_str(), kLogInfo, k2026Dec10At235959);
        expected += "23:59:59 " + c.line + "\r\n";
    }
    EXPECT_EQ(ReadFileBytes(DayFile("2026-12-10")), expected);
}

class RecordingObserver : public LLogObserver
{
public:
    // Joins stamp, text and level with '|', so each call compares as one string.
    void OnLogLine(const char* stamp, const char* text, int level) override
    {
        seen.push_back(std::string(stamp) + "|" + text + "|" + std::to_string(level));
    }
    std::vector<std::string> seen;
};

TEST_F(DailyLogTest, LevelsGiveIdenticalLinesAndReachTheObserver)
{
    RecordingObserver observer;
    // The observer is a local, so it is detached before it goes out of scope; log_ outlives the
    // test body.
    log_.SetObserver(&observer);
    for (int level : {kLogInfo, kLogWarning, kLogError})
        log_.WriteAt("same", level, k2026Dec10At235959);
    log_.SetObserver(nullptr);
    // The level does not show in the file, where all three lines are identical. The observer gets
    // the stamp without its trailing blank, and the levels as 0, 1 and 2.
    EXPECT_EQ(ReadFileBytes(DayFile("2026-12-10")), "23:59:59 same\r\n23:59:59 same\r\n23:59:59 same\r\n");
    EXPECT_EQ(observer.seen,
              (std::vector<std::string>{"23:59:59|same|0", "23:59:59|same|1", "23:59:59|same|2"}));
}

TEST_F(DailyLogTest, FolderRemovedWhileRunningIsMadeAgain)
{
    log_.WriteAt("one", kLogInfo, k2026Dec10At235959);
    std::string file = DayFile("2026-12-10");
    // Both file and folder are removed between writes. The second write must make the folder again
    // and start the file with only its own line.
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(rmdir(folder_.c_str()), 0);
    log_.WriteAt("two", kLogInfo, k2026Dec10At235959);
    EXPECT_EQ(ReadFileBytes(file), "23:59:59 two\r\n");
}

TEST_F(DailyLogTest, ALockHeldTooLongDelaysButDoesNotLoseTheLine)
{
    log_.WriteAt("first", kLogInfo, k2026Dec10At235959);
    std::string file = DayFile("2026-12-10");
    int holder = open(file.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0); // a separate open file: conflicts like another process
    auto start = std::chrono::steady_clock::now();
    // The last argument, 500, bounds the wait for the lock. The lock stays held for the whole
    // call, so the call waits out its limit and still appends.
    EXPECT_TRUE(LLogAppendToFile(file.c_str(), "second\r\n", 8, 500));
    auto waited = std::chrono::steady_clock::now() - start;
    close(holder);
    // The check allows some slack below the 500 passed in.
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    EXPECT_EQ(ReadFileBytes(file), "23:59:59 first\r\nsecond\r\n");
}

// A FIFO with no reader at the day's name held every line, and the program
// with it, for good: it is set aside and the log starts afresh, saying where
// it went. A folder or a link (to a FIFO here) is the user's and stays as it
// is; those lines go nowhere.
TEST_F(DailyLogTest, WhatIsNoRegularFileAtTheLogsNameNeverHoldsALine)
{
    const std::string file = DayFile("2026-12-10");
    const std::string elsewhere = home_.Path("elsewhere");
    enum Kind { kFifo, kFolder, kLinkToFifo };
    // Each round starts from an empty logs folder and removes any FIFO left at elsewhere by the
    // link round.
    for (const Kind kind : {kFifo, kFolder, kLinkToFifo}) {
        // The trace prints the kind's number, 0 to 2, with any failure.
        SCOPED_TRACE(kind);
        quorin::test::RemoveTree(folder_);
        unlink(elsewhere.c_str());
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        if (kind == kFifo)
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else if (kind == kFolder)
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        else
            ASSERT_TRUE(mkfifo(elsewhere.c_str(), 0600) == 0 &&
                        symlink(elsewhere.c_str(), file.c_str()) == 0);
        // If the write blocks on the FIFO, SIGALRM's default action ends the test process after 20
        // seconds, turning a hang into a failure. alarm(0) cancels it once the write returns.
        alarm(20);
        log_.WriteAt("after", kLogInfo, k2026Dec10At235959);
        alarm(0);
        struct stat at
        {
        };
        ASSERT_EQ(lstat(file.c_str(), &at), 0);
        if (kind == kFifo) {
            // The FIFO is renamed to its name plus ".damaged". A new regular file starts with a
            // line saying where it went, followed by the written line.
            EXPECT_EQ(ReadFileBytes(file), "The log file " + file +
                                               " was a FIFO (named pipe), not a log file; it "
                                               "was set aside as " +
                                               file + ".damaged\r\n23:59:59 after\r\n");
            ASSERT_EQ(lstat((file + ".damaged").c_str(), &at), 0);
            EXPECT_TRUE(S_ISFIFO(at.st_mode));
        } else {
            // The folder or link stays as it was, and nothing is set aside.
            EXPECT_TRUE(kind == kFolder ? S_ISDIR(at.st_mode) : S_ISLNK(at.st_mode));
            EXPECT_FALSE(PathExists(file + ".damaged"));
        }
    }
}

TEST(LogAppend, UnwritablePathFails)
{
    // Nothing can be created under /proc, so the append fails and returns false.
    EXPECT_FALSE(LLogAppendToFile("/proc/no-such-folder/x.txt", "a", 1, 10));
}

TEST(GlobalLog, FollowsTheStandardLogsFolder)
{
    TempHome home;
    LLogWarning("global line");
    // The test expects the global log's file under the temporary home's standard data folder.
    std::string folder = home.Path(".local/share/Quorin/Logs");
    char path[260];
    LGetGlobalLog()->GetPathFor(time(nullptr), path);
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(std::string(path).rfind(folder + "/", 0), 0u) << path;
    std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find(" global line\r\n"), std::string::npos);
    // The F variant takes printf-style arguments.
    LLogErrorF("value %d of %s", 42, "x");
    EXPECT_NE(ReadFileBytes(path).find(" value 42 of x\r\n"), std::string::npos);
}

// Each writer tags its lines "<writer> <index> <padding>"; every line must be
// there once, whole, and in each writer's own order.
void CheckWriters(const std::string& text, int writers, int linesEach)
{
    std::vector<std::string> lines = Lines(text);
    // ASSERT failures here return from this function only; gtest still marks the test failed.
    ASSERT_EQ(lines.size(), size_t(writers * linesEach));
    std::map<int, int> next;
    for (const std::string& line : lines) {
        int writer = -1;
        int index = -1;
        char padding[400] = {};
        // %*2d skips the three parts of the stamp, and %399s stops before the 400-byte buffer
        // overflows. All three values must be read.
        ASSERT_EQ(std::sscanf(line.c_str(), "%*2d:%*2d:%*2d W%d %d %399s", &writer, &index, padding), 3)
            << line;
        // The padding is rebuilt as WriteTaggedLines makes it. Writer 3 gives 100 + 3 * 30 = 190
        // 'd's, so a line that was cut short or mixed with another writer's fails here.
        ASSERT_EQ(std::string(padding), std::string(100 + writer % 7 * 30, char('a' + writer))) << line;
        // next[writer] starts at 0 on first use, so each writer's indexes must run 0, 1, 2 and so
        // on in file order.
        ASSERT_EQ(index, next[writer]) << line;
        next[writer]++;
    }
    // Checks that every writer reached its full count, not just that the total matched.
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(next[w], linesEach);
}

void WriteTaggedLines(LLog* log, int writer, int count)
{
    // Writers 0 to 3 get padding of 100 to 190 bytes, so lines of different lengths interleave.
    std::string padding(100 + writer % 7 * 30, char('a' + writer));
    for (int i = 0; i < count; ++i) {
        std::string line = "W" + std::to_string(writer) + " " + std::to_string(i) + " " + padding;
        // One stamp for every line keeps all writers in the same day file.
        log->WriteAt(line.c_str(), kLogInfo, k2026Dec10At235959);
    }
}

TEST_F(DailyLogTest, ThreadsWritingAtOnceKeepEveryLine)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(WriteTaggedLines, &log_, t, kLines);
    for (auto& thread : threads)
        thread.join();
    CheckWriters(ReadFileBytes(DayFile("2026-12-10")), kThreads, kLines);
}

TEST_F(DailyLogTest, TwoProcessesWritingAtOnceKeepEveryLine)
{
    constexpr int kProcesses = 2;
    constexpr int kLines = 4000;
    int gate[2];
    // Children block reading this pipe until the parent closes its write end, so they start
    // together.
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child closes its inherited write end, because any open write end keeps read from
            // seeing end-of-file.
            close(gate[1]);
            char byte;
            // Both start when the parent closes the gate.
            (void)!read(gate[0], &byte, 1);
            WriteTaggedLines(&log_, p, kLines);
            // _exit skips atexit handlers and static destructors, so gtest's end-of-run work
            // happens only in the parent.
            _exit(0);
        }
        children.push_back(child);
    }
    close(gate[0]);
    // Closing the last write end makes both children's reads return at once.
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Each child must exit normally with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CheckWriters(ReadFileBytes(DayFile("2026-12-10")), kProcesses, kLines);
}

} // namespace

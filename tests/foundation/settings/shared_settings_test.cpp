// "SharedSettings.xml": layout, reading files other programs wrote, damaged
// files left alone, and writers in several processes.

#include "foundation/settings/LSharedSettings.h"

#include "foundation/log/LLog.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SharedSettings = quorin::test::TempHomeTest;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

std::string Get(const char* section, const char* name)
{
    char value[260];
    LSharedSettingsGetString(section, name, "<default>", value);
    return value;
}

std::string FilePath()
{
    char path[260];
    EXPECT_TRUE(LSharedSettingsPath(path));
    return path;
}

// The fixture points the home folder at a temporary one, so the expected path is built from home_
// and lies under that folder's data folder.
TEST_F(SharedSettings, LivesInTheSharedFolderOfTheDataFolder)
{
    // EXPECT rather than ASSERT: a false return from LSharedSettingsPath marks the test failed but
    // the caller still gets the buffer's text.
    EXPECT_EQ(FilePath(), home_.Path(".local/share/Quorin/Shared/SharedSettings.xml"));
}

// The first read comes before any write, so a missing setting must come back as the "<default>"
// fallback that Get passes.
TEST_F(SharedSettings, SetAndGetWithTheFileLayout)
{
    EXPECT_EQ(Get("Software", "Ref"), "<default>");
    ASSERT_TRUE(LSharedSettingsSetString("Software", "Ref", "abc"));
    ASSERT_TRUE(LSharedSettingsSetString("Software", "Version", "3.00"));
    ASSERT_TRUE(LSharedSettingsSetString("Other", "Flag", "a \"quoted\" & <odd> value"));
    // Overwriting Ref keeps its place: in the expected file Ref still comes before Version, so
    // names stay in the order they were first stored.
    ASSERT_TRUE(LSharedSettingsSetString("Software", "Ref", "xyz"));
    EXPECT_EQ(Get("Software", "Ref"), "xyz");
    EXPECT_EQ(Get("Other", "Flag"), "a \"quoted\" & <odd> value");
    EXPECT_EQ(Get("Other", "Missing"), "<default>");
    // The layout has one top-level element per section and one self-closing child per name, with
    // the text in a value attribute, a tab before each child, LF line ends and no declaration;
    // quotes, '&', '<' and '>' become entities.
    EXPECT_EQ(ReadFileBytes(FilePath()), "<Software>\n"
                                         "\t<Ref value=\"xyz\"/>\n"
                                         "\t<Version value=\"3.00\"/>\n"
                                         "</Software>\n"
                                         "<Other>\n"
                                         "\t<Flag value=\"a &quot;quoted&quot; &amp; &lt;odd&gt; value\"/>\n"
                                         "</Other>\n");
}

// With two sections the file has two top-level elements, which a well-formed XML document may not
// have, so only a one-section file is given to xmllint.
TEST_F(SharedSettings, OneSectionFileIsWellFormedForXmllint)
{
    QUORIN_REQUIRE_TOOL("xmllint");
    // The value mixes non-ASCII UTF-8 bytes with an ampersand, so both the encoding and the
    // escaping pass through xmllint.
    ASSERT_TRUE(LSharedSettingsSetString("Software", "Ref", "caf\xC3\xA9 & more"));
    int status = -1;
    // Standard error is folded into the captured text so that a failure shows what xmllint
    // complained about.
    std::string output = quorin::test::CaptureCommand("xmllint --noout '" + FilePath() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
}

TEST_F(SharedSettings, KeepsWhatOtherProgramsWrote)
{
    char path[260];
    ASSERT_TRUE(LSharedSettingsPath(path));
    // The foreign file has a declaration, a comment, CRLF line ends, two-space indents, a
    // single-quoted value and an extra attribute.
    WriteFileBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- written elsewhere -->\r\n"
                         "<Software>\r\n  <Ref value='from other' extra=\"kept\"/>\r\n</Software>\r\n");
    EXPECT_EQ(Get("Software", "Ref"), "from other");
    ASSERT_TRUE(LSharedSettingsSetString("Software", "Mine", "1"));
    // After one write the declaration, the comment and the extra attribute survive, while the line
    // ends, the indents and the quotes come out in this library's own style, and extra is now
    // written before value.
    EXPECT_EQ(ReadFileBytes(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!-- written elsewhere -->\n"
                                   "<Software>\n"
                                   "\t<Ref extra=\"kept\" value=\"from other\"/>\n"
                                   "\t<Mine value=\"1\"/>\n"
                                   "</Software>\n");
}

TEST_F(SharedSettings, DamagedFileIsReportedAndLeftAsItIs)
{
    char path[260];
    ASSERT_TRUE(LSharedSettingsPath(path));
    const std::string damaged =
        "<Software>\n\t<Ref value=\"keep me\"/>\n\t<Other value=\"and me\"/>\n<Broken";
    WriteFileBytes(path, damaged);
    // The damaged text stops inside "<Broken", so the write is refused instead of replacing a file
    // that could not be read whole.
    EXPECT_FALSE(LSharedSettingsSetString("Software", "New", "value"));
    EXPECT_EQ(ReadFileBytes(path), damaged);
    // What could be read is still served.
    EXPECT_EQ(Get("Software", "Ref"), "keep me");

    char logPath[260];
    // The log file is chosen by the current time, the same key the library uses when it writes the
    // report.
    LGetGlobalLog()->GetPathFor(time(nullptr), logPath);
    std::string log = ReadFileBytes(logPath);
    // The report names the file and a line position ("Ln"); the second check shows it also names
    // the section and name that were dropped.
    EXPECT_NE(log.find("SharedSettings: " + std::string(path) + " is damaged (Ln "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Software/New was not stored"), std::string::npos) << log;
}

TEST_F(SharedSettings, NamesThatCannotBeElementsAreRefused)
{
    const std::pair<const char*, const char*> bad[] = {
        {"My Section", "Ref"}, {"Software", "a<b"}, {"", "Ref"}, {"Software", ""}, {"!--", "x"}, {"S", "a/b"},
    };
    for (const auto& [section, name] : bad)
        EXPECT_FALSE(LSharedSettingsSetString(section, name, "v")) << section << "/" << name;
    struct stat info;
    // stat fails because the file was never created, so every refusal happens before any file is
    // opened for writing.
    EXPECT_NE(stat(FilePath().c_str(), &info), 0); // nothing was written
}

TEST_F(SharedSettings, ProcessesWritingAtOnceKeepEveryValue)
{
    constexpr int kNames = 25;
    std::vector<pid_t> children;
    // Processes 0 and 2 both write "Even" and process 1 writes "Odd", so two writers share one
    // section as well as the file.
    for (int p = 0; p < 3; ++p) {
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < kNames; ++i) {
                const std::string name =
                    std::string("N").append(std::to_string(p)).append("_").append(std::to_string(i));
                // A failed write ends the child with status 1, which the parent's WIFEXITED and
                // WEXITSTATUS check then reports.
                if (!LSharedSettingsSetString(p % 2 ? "Odd" : "Even", name.c_str(), name.c_str()))
                    _exit(1);
            }
            // _exit skips atexit handlers and static destructors, so the child leaves without
            // running the test framework's teardown a second time.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 75 names are read back only after every child has been reaped; any update lost to an
    // overlapping read and write would show as "<default>".
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < kNames; ++i) {
            const std::string name =
                std::string("N").append(std::to_string(p)).append("_").append(std::to_string(i));
            EXPECT_EQ(Get(p % 2 ? "Odd" : "Even", name.c_str()), name);
        }
    }
}

TEST_F(SharedSettings, AWriterKilledMidWriteLeavesAWholeFile)
{
    ASSERT_TRUE(LSharedSettingsSetString("Keep", "Me", "safe"));
    // A fixed seed repeats the same kill times on every run.
    std::mt19937 random(99);
    for (int round = 0; round < 8; ++round) {
        pid_t child = fork();
        if (child == 0) {
            // The child writes without end, cycling through 400 names with 200-byte values, so the
            // file stays large and is rewritten all the time; only SIGKILL stops it.
            for (int i = 0;; ++i) {
                std::string name = "Item" + std::to_string(i % 400);
                LSharedSettingsSetString("Bulk", name.c_str(), std::string(200, char('a' + i % 26)).c_str());
            }
        }
        // The wait is 3000 plus 0 to 39999 microseconds, so the kill lands somewhere between 3 and
        // about 43 milliseconds into the writing.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + random() % 40000));
        kill(child, SIGKILL);
        int status = 0;
        // The child is reaped before the file is read, so no write of its can still be in
        // progress.
        waitpid(child, &status, 0);
        // The file parses whole every time, so the next write goes through.
        ASSERT_EQ(Get("Keep", "Me"), "safe") << "round " << round;
        ASSERT_TRUE(LSharedSettingsSetString("Keep", "Round", std::to_string(round).c_str()))
            << "round " << round;
    }
}

} // namespace

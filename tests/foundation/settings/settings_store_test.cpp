// The settings store: keys, typed getters, companions, hierarchical keys and
// their enumeration, other programs' domains, the file on disk, and several
// processes sharing it (including one killed in the middle of a write).

#include "foundation/log/LLog.h"
#include "foundation/settings/LPreferenceStore.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "foundation/threads/LThreadQueuedNotify.h"

#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using quorin::test::ReadFileBytes;
using quorin::test::TempHome;
using quorin::test::TempHomeTest;

std::string PreferencesFile(const TempHome& home, const char* domain = kLSettingsApplicationId)
{
    return home.Path(".config/") + domain + ".conf";
}

std::string Get(const char* section, const char* name, const char* fallback = "<none>")
{
    char value[260];
    LSettingsGetString(section, name, fallback, value);
    return value;
}

// Runs `body` in a child process and returns its exit status.
template <typename Body> int InChild(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    // Bounded: a child that hangs fails the test instead of holding the run.
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= 30000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the child did not end within 30 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using SettingsStore = TempHomeTest;

TEST(SettingsKey, SectionEndingInSlash)
{
    char key[520];
    LSettingsMakeKey(key, "Window/", "Pos");
    EXPECT_STREQ(key, "Window/Pos");
    LSettingsMakeKey(key, "Window", "Pos");
    EXPECT_STREQ(key, "Window/Pos");
    LSettingsMakeKey(key, "Lists/3/", "Name");
    EXPECT_STREQ(key, "Lists/3/Name");

    std::string longName;
    for (int i = 0; i < 300; ++i)
        longName += "\xC3\xA9";
    LSettingsMakeKey(key, "S", longName.c_str());
    EXPECT_EQ(std::strlen(key), 518u); // "S/" and 258 two-byte characters, never half of one
}

TEST_F(SettingsStore, SetGetAndDefaults)
{
    char value[260];
    EXPECT_FALSE(LSettingsGetString("Settings", "dBNoiseFloor", "-25", value));
    EXPECT_STREQ(value, "-25");
    LSettingsSetString("Settings", "dBNoiseFloor", "-31");
    EXPECT_TRUE(LSettingsGetString("Settings", "dBNoiseFloor", "-25", value));
    EXPECT_STREQ(value, "-31");
    LSettingsSetString("Window/", "Pos", "10,20");
    EXPECT_EQ(Get("Window", "Pos"), "10,20");
    LSettingsSetString("Settings", "Empty", "");
    EXPECT_TRUE(LSettingsGetString("Settings", "Empty", "x", value));
    EXPECT_STREQ(value, "");
}

TEST_F(SettingsStore, LongValuesAreCutBetweenCharactersOrReadWhole)
{
    std::string value;
    for (int i = 0; i < 200; ++i)
        value += "\xC3\xA9"; // 400 bytes
    LSettingsSetString("Settings", "Long", value.c_str());
    char shortCopy[260];
    EXPECT_TRUE(LSettingsGetString("Settings", "Long", "", shortCopy));
    EXPECT_EQ(std::string(shortCopy), value.substr(0, 258));
    LStringLongTemplate<char> whole;
    LSettingsGetLongString("Settings", "Long", "", &whole);
    EXPECT_EQ(std::string(whole.Text(), whole.length), value);
    LSettingsGetLongString("Settings", "Missing", "fallback", &whole);
    EXPECT_STREQ(whole.Text(), "fallback");
}

TEST_F(SettingsStore, IntegerGetters)
{
    const struct
    {
        const char* stored; // null: not stored
        int asInt;
        int64_t asInt64;
    } cases[] = {
        {"  42abc", 42, 42},
        {"abc", 0, 0},
        {"", 77, 77},
        {nullptr, 77, 77},
        {"-9223372036854775808", int(static_cast<int64_t>(LONG_MIN)), -9223372036854775807LL},
        {"99999999999999999999", int(static_cast<int64_t>(LONG_MAX)), 9223372036854775807LL},
        {"+7", 7, 7},
        {"-12", -12, -12},
        {"\t\n 5", 5, 5},
        {"- 5", 0, 0},
    };
    for (const auto& c : cases) {
        LSettingsDelete("Numbers", "Value");
        if (c.stored)
            LSettingsSetString("Numbers", "Value", c.stored);
        EXPECT_EQ(LSettingsGetInt("Numbers", "Value", 77), c.asInt) << (c.stored ? c.stored : "(missing)");
        EXPECT_EQ(LSettingsGetInt64("Numbers", "Value", 77), c.asInt64)
            << (c.stored ? c.stored : "(missing)");
    }
    EXPECT_EQ(LStrToInt64(""), 0);
    EXPECT_EQ(LStrToInt64("   "), 0);
    EXPECT_EQ(LStrToInt64("922337203685477580"), 922337203685477580LL);
    EXPECT_EQ(LStrToInt64("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(LStrToInt64("9223372036854775808"), 9223372036854775807LL);

    LSettingsSetInt("Numbers", "Set", -123456789012LL);
    EXPECT_EQ(LSettingsGetInt64("Numbers", "Set", 0), -123456789012LL);
}

TEST_F(SettingsStore, DoublesUseTheDotWhateverTheLocale)
{
    LSettingsSetString("Player", "VolumeDB", "0.5");
    LSettingsSetString("Player", "Comma", "-2,25");
    LSettingsSetString("Player", "Junk", "loud");
    EXPECT_EQ(LSettingsGetDouble("Player", "VolumeDB", 9), 0.5);
    EXPECT_EQ(LSettingsGetDouble("Player", "Comma", 9), -2.25);
    EXPECT_EQ(LSettingsGetDouble("Player", "Junk", 9), 0.0);
    EXPECT_EQ(LSettingsGetDouble("Player", "Missing", 9), 9.0);
    LSettingsSetDouble("Player", "Exact", 0.1);
    EXPECT_EQ(LSettingsGetDouble("Player", "Exact", 9), 0.1);
}

TEST_F(SettingsStore, DoublesUnderAGermanLocale)
{
    QUORIN_REQUIRE_TOOL("localedef");
    quorin::test::TempDir locales;
    std::string command = "localedef -i de_DE -f UTF-8 '" + locales.Path("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (quorin::test::RunCommand(command) != 0)
        GTEST_SKIP() << "the de_DE locale could not be compiled here";
    setenv("LOCPATH", locales.Path().c_str(), 1);
    std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0); // the C library now reads "0,5"

    LSettingsSetString("Player", "VolumeDB", "0.5");
    double read = LSettingsGetDouble("Player", "VolumeDB", 9);
    LSettingsSetDouble("Player", "Written", 1.75);
    std::string written = Get("Player", "Written");

    std::setlocale(LC_ALL, previous.c_str());
    unsetenv("LOCPATH");
    EXPECT_EQ(read, 0.5);
    EXPECT_EQ(written, "1.75");
}

TEST_F(SettingsStore, DeleteRemovesTheCompanionToo)
{
    LSettingsSetString("S", "N", "v");
    LSettingsSetString("S", "__N", "companion");
    LSettingsSetString("S", "Other", "stays");
    LSettingsDelete("S", "N");
    EXPECT_FALSE(LSettingsKeyExists(kLSettingsCurrentUser, "S/N"));
    EXPECT_FALSE(LSettingsKeyExists(kLSettingsCurrentUser, "S/__N"));
    EXPECT_TRUE(LSettingsKeyExists(kLSettingsCurrentUser, "S/Other"));
}

// What the write observer is told: every value stored (also one stored
// again unchanged) and every removal, after the file holds it.
std::vector<std::string> gObserved;

void Observe(LSettingsUser user, const char* domain, const char* key, const char* value)
{
    std::string path;
    LPreferenceStore::PathFor(user, domain, &path);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const bool written =
        value == nullptr || text.str().find(std::string(key) + "=" + value) != std::string::npos;
    gObserved.push_back(std::to_string(user) + " " + domain + " " + key + "=" +
                        (value ? value : "(removed)") + (written ? "" : " (not yet in the file)"));
}

TEST_F(SettingsStore, WriteObserverSeesEveryStoreAndRemoval)
{
    gObserved.clear();
    LPreferenceStore::SetWriteObserver(Observe);
    LSettingsSetString("S", "N", "v");
    LSettingsSetString("S", "N", "v");
    LSettingsSetInt("S", "Count", 3);
    LSettingsDelete("S", "N");
    LPreferenceStore::SetWriteObserver(nullptr);
    LSettingsSetString("S", "After", "unseen");
    const std::string domain = kLSettingsApplicationId;
    const std::vector<std::string> expected = {"0 " + domain + " S/N=v", "0 " + domain + " S/N=v",
                                               "0 " + domain + " S/Count=3", "0 " + domain + " S/N=(removed)",
                                               "0 " + domain + " S/__N=(removed)"};
    EXPECT_EQ(gObserved, expected);
}

TEST_F(SettingsStore, HierarchicalKeysAndEnumeration)
{
    LSettingsKey key;
    std::snprintf(key.path, sizeof key.path, "A/B/");
    std::snprintf(key.name, sizeof key.name, "B");
    key.SetString("Title", "first");
    char value[260];
    EXPECT_TRUE(LSettingsGetString("A", "", "", value)); // the parent entries exist...
    EXPECT_TRUE(LSettingsKeyExists(kLSettingsCurrentUser, "A/"));
    EXPECT_TRUE(LSettingsKeyExists(kLSettingsCurrentUser, "A/B/"));
    LSettingsGetStringForUser(kLSettingsCurrentUser, "A/", "", "", value);
    EXPECT_STREQ(value, "A"); // ...holding their last component
    LSettingsGetStringForUser(kLSettingsCurrentUser, "A/B/", "", "", value);
    EXPECT_STREQ(value, "B");
    EXPECT_TRUE(key.GetString("Title", "", value));
    EXPECT_STREQ(value, "first");
    EXPECT_FALSE(key.GetStringOrEmpty("Missing", value));
    EXPECT_STREQ(value, "");

    LSettingsKey parent;
    std::snprintf(parent.path, sizeof parent.path, "A/");
    LSettingsKeyEnum walk;
    walk.Begin(&parent);
    std::vector<std::string> children;
    while (walk.child.path[0]) {
        children.push_back(std::string(walk.child.name) + "@" + walk.child.path);
        walk.Next();
    }
    EXPECT_EQ(children, std::vector<std::string>{"B@A/B/"});

    // Under the empty path the top-level key A is found as "/A/".
    LSettingsKey root;
    walk.Begin(&root);
    EXPECT_STREQ(walk.child.name, "A");
    EXPECT_STREQ(walk.child.path, "/A/");
}

TEST_F(SettingsStore, EnumerationIsCaseInsensitiveAndIncludesValueNames)
{
    for (const char* name : {"b", "A", "c"}) {
        LSettingsKey key;
        std::snprintf(key.path, sizeof key.path, "Lists/%s/", name);
        key.SetString("Name", name);
    }
    LSettingsSetString("Lists/", "Count", "3");
    LSettingsKey parent;
    std::snprintf(parent.path, sizeof parent.path, "Lists/");
    LSettingsKeyEnum walk;
    walk.Begin(&parent);
    std::vector<std::string> names;
    for (; walk.child.path[0]; walk.Next())
        names.push_back(walk.child.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c", "Count"}));

    LSettingsKey empty;
    std::snprintf(empty.path, sizeof empty.path, "Nothing/");
    walk.Begin(&empty);
    EXPECT_STREQ(walk.child.path, "");
}

TEST_F(SettingsStore, AwkwardTextsSurviveTheFile)
{
    const char* texts[] = {"line one\nline two\r\nthree",
                           "a=b=c",
                           "#not a comment",
                           "back\\slash\\n",
                           "\xE2\x82\xAC \xF0\x9F\x8E\xB5",
                           "trailing backslash\\",
                           " spaces "};
    int i = 0;
    for (const char* text : texts) {
        std::string name = "Key=" + std::to_string(i++) + "#";
        LSettingsSetString("Odd\nSection", name.c_str(), text);
    }
    // A second process sees exactly the same texts.
    int status = InChild([&] {
        int j = 0;
        for (const char* text : texts) {
            std::string name = "Key=" + std::to_string(j++) + "#";
            LStringLongTemplate<char> value;
            LSettingsGetLongString("Odd\nSection", name.c_str(), "<missing>", &value);
            if (std::string(value.Text()) != text)
                _exit(10 + j);
        }
    });
    EXPECT_EQ(status, 0);
    std::string file = ReadFileBytes(PreferencesFile(home_));
    EXPECT_NE(file.find("\nOdd\\nSection/Key\\=0\\#=line one\\nline two\\r\\nthree\n"), std::string::npos)
        << file;
}

TEST_F(SettingsStore, TheFileIsPlainKeyValueLinesAndForeignLinesAreKept)
{
    LSettingsSetString("Settings", "AutoSplitTime", "2");
    std::string path = PreferencesFile(home_);
    std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find("\nSettings/AutoSplitTime=2\n"), std::string::npos) << text;
    {
        std::ofstream file(path, std::ios::app);
        file << "a line some other tool added\n";
    }
    LSettingsSetString("Settings", "dBNoiseFloor", "-25");
    text = ReadFileBytes(path);
    EXPECT_NE(text.find("a line some other tool added\n"), std::string::npos) << text;
    EXPECT_EQ(Get("Settings", "AutoSplitTime"), "2");
}

// A hand-edited preferences file may hold any number: each is brought into
// the range its page offers wherever it is read.
TEST_F(SettingsStore, StoredNumbersAreReadWithinTheirRanges)
{
    const struct
    {
        const char* stored; // null: missing
        int number;
        int session; // within the recording session's 1 to 10
    } cases[] = {
        {nullptr, 2, 2},        {"7", 7, 7},
        {"15", 15, 10},         {"178956970", 20, 10},
        {"2000000000", 20, 10}, {"99999999999999", 20, 10},
        {"-3", 1, 1},           {"0", 1, 1},
        {"ten", 1, 1},          {"", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        if (c.stored)
            LSettingsSetString("Settings", "AutoSplitTime", c.stored);
        else
            LSettingsDelete("Settings", "AutoSplitTime");
        EXPECT_EQ(LSettingsGetNumber(kAutoSplitTimeNumber), c.number);
        EXPECT_EQ(LSettingsGetNumberWithin(kAutoSplitTimeNumber, 1, 10), c.session);
    }
    LSettingsSetNumber(kNoiseFloorNumber, -5000);
    EXPECT_EQ(Get("Settings", "dBNoiseFloor"), "-127");
    // A choice outside its items is the default one, not the nearest.
    for (const auto& [stored, type] :
         std::vector<std::pair<const char*, int>>{{"-1", 2}, {"7", 2}, {"0", 0}, {"1", 1}}) {
        LSettingsSetString("OutputFormat", "DataCDType", stored);
        EXPECT_EQ(LSettingsGetNumber(kDataCdTypeNumber), type) << stored;
    }
}

TEST_F(SettingsStore, LinesEndedByCarriageReturnsAreReadAsLineEnds)
{
    // A file saved by an editor set to DOS line ends, and one with old Mac
    // line ends: the "\r" ends the line and is never part of a value.
    for (const char* end : {"\r\n", "\r"}) {
        SCOPED_TRACE(end[1] ? "CRLF" : "CR");
        const std::string path = PreferencesFile(home_);
        quorin::test::WriteFileBytes(
            path, std::string("# Quorin preferences") + end + "Settings/OutputFolder=/home/me/Music/Quorin" +
                      end + "Settings/AutoSplitTime=3" + end + end + "Settings/Escaped=a\\rb" + end);
        EXPECT_EQ(Get("Settings", "OutputFolder"), "/home/me/Music/Quorin");
        EXPECT_EQ(Get("Settings", "AutoSplitTime"), "3");
        EXPECT_EQ(LSettingsGetInt("Settings", "AutoSplitTime", 0), 3);
        // A carriage return inside a value is written escaped and read back.
        EXPECT_EQ(Get("Settings", "Escaped"), "a\rb");
        // A write keeps every value and writes plain line ends.
        LSettingsSetString("Settings", "Other", "x");
        EXPECT_EQ(Get("Settings", "OutputFolder"), "/home/me/Music/Quorin");
        EXPECT_EQ(ReadFileBytes(path).find("Quorin\r"), std::string::npos);
    }
}

TEST_F(SettingsStore, AWriteGoesThroughASymbolicLinkToItsTarget)
{
    const std::string path = PreferencesFile(home_);
    std::filesystem::create_directories(home_.Path("dotfiles"));
    std::filesystem::create_directories(home_.Path(".config"));
    struct Case
    {
        const char* name;
        const char* linkText; // as the user made the link
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link", "../dotfiles/quorin.conf", true},
        {"absolute link", nullptr, true},
        {"link to a file not made yet", "../dotfiles/fresh.conf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target =
            c.linkText ? home_.Path(".config/") + c.linkText : home_.Path("dotfiles/absolute.conf");
        std::filesystem::remove(path);
        if (c.targetExists)
            quorin::test::WriteFileBytes(target, "Keep/Me=kept\n");
        std::filesystem::create_symlink(c.linkText ? c.linkText : target, path);
        LSettingsSetString("Written", "Through", c.name);
        // Still the user's link, and the value is in the file it points to.
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(Get("Written", "Through"), c.name);
        const std::string text = ReadFileBytes(target);
        EXPECT_NE(text.find(std::string("Written/Through=") + c.name), std::string::npos) << text;
        EXPECT_EQ(text.find("Keep/Me=kept") != std::string::npos, c.targetExists) << text;
        // Nothing temporary is left in either folder.
        EXPECT_EQ(quorin::test::FolderEntries(home_.Path(".config")),
                  std::vector<std::string>{"com.oxbelsoftware.quorin.conf"});
    }
    EXPECT_EQ(quorin::test::FolderEntries(home_.Path("dotfiles")),
              (std::vector<std::string>{"absolute.conf", "fresh.conf", "quorin.conf"}));
}

TEST_F(SettingsStore, OtherProgramsDomains)
{
    LSettingsSetOtherAppDigit("Tessary", "Settings", "RelatedProgramsInstalled", 1);
    std::string text = ReadFileBytes(PreferencesFile(home_, "com.oxbelsoftware.tessary"));
    EXPECT_NE(text.find("\nSettings/RelatedProgramsInstalled=1\n"), std::string::npos) << text;
    EXPECT_FALSE(LSettingsKeyExists(kLSettingsCurrentUser, "Settings/RelatedProgramsInstalled"));
    LSettingsSetOtherApp(kLSettingsCurrentUser, "../Escape", "S", "N", "v");
    EXPECT_TRUE(ReadFileBytes(home_.Path(".config/Escape.conf")).empty());
}

TEST_F(SettingsStore, AValueSetByOneProcessIsReadByAnother)
{
    LSettingsSetString("Shared", "Value", "from parent");
    EXPECT_EQ(Get("Shared", "Value"), "from parent"); // now cached here
    int status = InChild([] {
        if (Get("Shared", "Value") != "from parent")
            _exit(1);
        LSettingsSetString("Shared", "Value", "from child");
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Get("Shared", "Value"), "from child");
}

TEST_F(SettingsStore, TwoProcessesSettingDifferentKeysKeepBoth)
{
    constexpr int kKeys = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < kKeys; ++i) {
                std::string name = 'P' + std::to_string(p) + '_' + std::to_string(i);
                LSettingsSetString("Race", name.c_str(), name.c_str());
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kKeys; ++i) {
            std::string name = 'P' + std::to_string(p) + '_' + std::to_string(i);
            EXPECT_EQ(Get("Race", name.c_str()), name);
        }
    }
}

TEST_F(SettingsStore, AWriterKilledMidWriteLeavesTheLastWholeFile)
{
    LSettingsSetString("Keep", "Me", "safe");
    const std::string path = PreferencesFile(home_);
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        pid_t child = fork();
        if (child == 0) {
            for (int generation = 0;; ++generation) {
                std::string big(300000, char('a' + generation % 26));
                LSettingsSetString("Big", "Value", big.c_str());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        LPreferenceStore::Contents contents;
        std::string text = ReadFileBytes(path);
        contents = LPreferenceStore::Parse(text.data(), text.size());
        ASSERT_EQ(contents.values["Keep/Me"], "safe") << "round " << round;
        ASSERT_TRUE(contents.otherLines.empty()) << "round " << round;
        auto big = contents.values.find("Big/Value");
        if (big != contents.values.end()) {
            ASSERT_EQ(big->second.size(), 300000u) << "round " << round;
            ASSERT_EQ(big->second.find_first_not_of(big->second[0]), std::string::npos) << "round " << round;
        }
    }
    // The store still works for this process afterwards, and the next write
    // clears the temporary files the killed writers left behind.
    LSettingsSetString("Keep", "Me", "still");
    EXPECT_EQ(Get("Keep", "Me"), "still");
    EXPECT_EQ(quorin::test::CaptureCommand("ls -A '" + home_.Path(".config") + "'"),
              "com.oxbelsoftware.quorin.conf\n");
}

// Sees the lines the log is given.
class LogLines : public LLogObserver
{
public:
    LogLines() { LGetGlobalLog()->SetObserver(this); }
    ~LogLines() override { LGetGlobalLog()->SetObserver(nullptr); }
    void OnLogLine(const char*, const char* text, int) override { lines.push_back(text); }
    bool Has(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// A file of exactly `size` bytes whose first line stores Keep/Me.
std::string PreferencesOfSize(uint64_t size)
{
    std::string text = "Keep/Me=kept\n";
    text.resize(size_t(size), 'x');
    text.back() = '\n';
    return text;
}

TEST_F(SettingsStore, AFileLargerThanTheBoundIsSetAsideAndTheDefaultsUsed)
{
    const std::string path = PreferencesFile(home_);
    struct Case
    {
        uint64_t size;
        const char* expected;
    };
    const Case cases[] = {
        {LPreferenceStore::kMaxFileBytes, "kept"},
        {LPreferenceStore::kMaxFileBytes + 1, "<none>"},
        {50u << 20, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove_all(home_.Path(".config"));
        std::filesystem::create_directories(home_.Path(".config"));
        const std::string bytes = PreferencesOfSize(c.size);
        quorin::test::WriteFileBytes(path, bytes);
        LogLines log;
        EXPECT_EQ(Get("Keep", "Me"), c.expected);
        if (std::string(c.expected) == "kept") {
            EXPECT_EQ(quorin::test::FolderEntries(home_.Path(".config")),
                      std::vector<std::string>{"com.oxbelsoftware.quorin.conf"});
            continue;
        }
        // Kept whole for the user under a new name, and said so in the log
        // and, once, to the program, which tells the user.
        EXPECT_EQ(ReadFileBytes(path + ".damaged"), bytes);
        EXPECT_TRUE(log.Has(path + ".damaged")) << ::testing::PrintToString(log.lines);
        const auto setAside = LPreferenceStore::TakeSetAsideFiles();
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(setAside[0].path, path);
        EXPECT_EQ(setAside[0].movedTo, path + ".damaged");
        EXPECT_TRUE(LPreferenceStore::TakeSetAsideFiles().empty());
        // The next write starts a fresh file; nothing temporary is left.
        LSettingsSetString("Fresh", "Value", "new");
        EXPECT_EQ(Get("Fresh", "Value"), "new");
        EXPECT_EQ(Get("Keep", "Me"), "<none>");
        EXPECT_EQ(quorin::test::FolderEntries(home_.Path(".config")),
                  (std::vector<std::string>{"com.oxbelsoftware.quorin.conf",
                                            "com.oxbelsoftware.quorin.conf.damaged"}));
    }
}

// A file holding bytes no text holds (binary junk copied over it, or the
// zeros a crash can leave in a file being written) is no file of
// preferences: whether the program first reads it or first writes a change,
// it is set aside whole and told, and the defaults stand in, instead of its
// lines being read as settings and written back mangled.
TEST_F(SettingsStore, AFileOfBytesThatAreNoTextIsSetAsideWholeAndTold)
{
    const std::string path = PreferencesFile(home_);
    std::string junk = "Keep/Me=kept\n#a comment\n\n";
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i)
        junk.push_back(char(random() & 0xff));
    junk += std::string(64, '\0') + "Keep/Me=junk\n";
    const std::string zeros(8192, '\0');
    // Junk need not hold a zero byte: random bytes with none, or a file of
    // 0xFF bytes (flash that was erased), are no settings either.
    std::string noZero;
    for (int i = 0; i < 4096; ++i)
        noZero.push_back(char(1 + random() % 255));
    const std::string erased(4096, '\xff');
    struct Case
    {
        const char* name;
        std::string bytes;
        bool writeFirst;
    };
    const Case cases[] = {
        {"junk, read first", junk, false},
        {"junk, written first", junk, true},
        {"zeros, read first", zeros, false},
        {"zeros, written first", zeros, true},
        {"random bytes without a zero, read first", noZero, false},
        {"random bytes without a zero, written first", noZero, true},
        {"0xFF bytes, read first", erased, false},
        {"0xFF bytes, written first", erased, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_.Path(".config"));
        std::filesystem::create_directories(home_.Path(".config"));
        quorin::test::WriteFileBytes(path, c.bytes);
        LogLines log;
        if (!c.writeFirst) {
            EXPECT_EQ(Get("Keep", "Me"), "<none>");
        }
        LSettingsSetString("Fresh", "Value", "new");
        EXPECT_EQ(Get("Fresh", "Value"), "new");
        EXPECT_EQ(Get("Keep", "Me"), "<none>");
        EXPECT_TRUE(ReadFileBytes(path + ".damaged") == c.bytes) << "not kept whole beside the file";
        EXPECT_TRUE(log.Has(path + " is damaged (it holds bytes that are no text); it was moved to " + path +
                            ".damaged"))
            << ::testing::PrintToString(log.lines);
        const auto setAside = LPreferenceStore::TakeSetAsideFiles();
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(setAside[0].movedTo, path + ".damaged");
        EXPECT_EQ(setAside[0].damage, "it holds bytes that are no text");
        EXPECT_EQ(ReadFileBytes(path).find('\0'), std::string::npos);
    }
}

// What looks for junk must not take a file of settings for it: one written
// by an older version (no header, DOS line ends, a tab in a value), one with
// values and keys in other scripts, one whose value is a file name in bytes
// that are no UTF-8 (as the file system gave them), and one edited in an
// editor set to Latin-1 (a comment, a note without "=", a key in that
// encoding) or one that puts a byte-order mark first are read as they are
// and kept in place at the next change: every setting that can be read is
// read, a line that names no setting stays in the file as it was, and the
// mark neither turns the header into a setting nor hides the first one.
TEST_F(SettingsStore, AFileOfSettingsIsReadAsItIsWhateverItsValuesHold)
{
    const std::string path = PreferencesFile(home_);
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* section;
        const char* name;
        std::string value;
        std::string keptLine; // a line the file still holds after a change ("" for none)
    };
    const std::string header =
        "# Quorin preferences: one key=value a line; \\\\ \\n \\r \\= \\# are escapes\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string folder = "Settings/Folder=/home/u/Rec\n";
    const Case cases[] = {
        {"older version", "Settings/Folder=/home/u/Rec\\=x\r\nSettings/Gap=2\tms\r\n", "Settings", "Gap",
         "2\tms", ""},
        {"UTF-8 values", header + "Tags/Artist=Björk – Ågård ✓ 日本語\nListe/Überschrift=ja\n", "Tags",
         "Artist", "Björk – Ågård ✓ 日本語", ""},
        {"a Latin-1 file name", header + "Settings/Folder=/home/u/M\xfcsik\n", "Settings", "Folder",
         "/home/u/M\xfcsik", ""},
        {"a Latin-1 comment", header + "# Ordner f\xfcr Aufnahmen\n" + folder, "Settings", "Folder",
         "/home/u/Rec", ""},
        {"a Latin-1 line without =", header + "Notiz f\xfcr mich\n" + folder, "Settings", "Folder",
         "/home/u/Rec", "Notiz f\xfcr mich"},
        {"a Latin-1 key", header + "Sch\xf6n/Wert=1\n" + folder, "Settings", "Folder", "/home/u/Rec",
         "Sch\xf6n/Wert=1"},
        {"a byte-order mark before the header", bom + header + folder, "Settings", "Folder", "/home/u/Rec",
         ""},
        {"a byte-order mark before the first setting", bom + folder, "Settings", "Folder", "/home/u/Rec", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home_.Path(".config"));
        std::filesystem::create_directories(home_.Path(".config"));
        quorin::test::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(Get(c.section, c.name), c.value);
        LSettingsSetString("Fresh", "Value", "new");
        EXPECT_EQ(Get("Fresh", "Value"), "new");
        EXPECT_EQ(Get(c.section, c.name), c.value);
        EXPECT_TRUE(LPreferenceStore::TakeSetAsideFiles().empty());
        EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
        const std::string written = ReadFileBytes(path);
        if (!c.keptLine.empty()) {
            EXPECT_NE(written.find("\n" + c.keptLine + "\n"), std::string::npos) << written;
        }
        // The header once, as a comment, and no key made of it.
        EXPECT_EQ(written.find("Quorin preferences"), written.rfind("Quorin preferences")) << written;
        for (const std::string& key :
             LPreferenceStore::Shared().Keys(kLSettingsCurrentUser, kLSettingsApplicationId))
            EXPECT_EQ(key.find("Quorin preferences"), std::string::npos) << key;
    }
}

// A file grown large (a value of 3 MiB in it) is not rewritten whole at
// every change, which held up the main window's first showing for seconds:
// a burst of changes holds for this process at once, reaches the file in a
// few writes once it pauses, and is there for another process then; what a
// process gathered is written as it exits. The long value stays as it was.
TEST_F(SettingsStore, ABurstOfChangesToALargeFileIsWrittenInAFewWrites)
{
    const std::string path = PreferencesFile(home_);
    const std::string folder = home_.Path(".config");
    std::filesystem::create_directories(folder);
    const std::string big(size_t(3) << 20, 'x');
    quorin::test::WriteFileBytes(path, "Big/Value=" + big + "\n");
    // Each write of the file renames a new one into place.
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, folder.c_str(), IN_MOVED_TO), 0);
    const std::string fileName = path.substr(path.rfind('/') + 1);
    int writes = 0;
    auto countWrites = [&] {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = read(events, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<inotify_event*>(at);
                writes += event->len > 0 && fileName == event->name;
                at += sizeof(inotify_event) + event->len;
            }
    };
    constexpr int kChanges = 200;
    for (int i = 0; i < kChanges; ++i) {
        const std::string name = "Key" + std::to_string(i);
        LSettingsSetString("Burst", name.c_str(), std::to_string(i).c_str());
        ASSERT_EQ(Get("Burst", name.c_str()), std::to_string(i));
        countWrites(); // at once: like events that wait unread are told as one
    }
    const std::string last =
        "\nBurst/Key" + std::to_string(kChanges - 1) + "=" + std::to_string(kChanges - 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFileBytes(path).find(last) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd wait{events, POLLIN, 0};
        poll(&wait, 1, 100);
        countWrites();
    }
    countWrites();
    close(events);
    ASSERT_NE(ReadFileBytes(path).find(last), std::string::npos) << "the burst never reached the file";
    EXPECT_LT(writes, 20);

    const int seen = InChild([&] {
        for (int i = 0; i < kChanges; ++i)
            if (Get("Burst", ("Key" + std::to_string(i)).c_str()) != std::to_string(i))
                _exit(1);
        LStringLongTemplate<char> value;
        LSettingsGetLongString("Big", "Value", "", &value);
        if (std::string(value.Text()) != big)
            _exit(2);
    });
    EXPECT_EQ(seen, 0);
    const int exited = InChild([] {
        LSettingsSetString("AtExit", "First", "1");
        LSettingsSetString("AtExit", "Second", "2");
        std::exit(0);
    });
    EXPECT_EQ(exited, 0);
    const std::string after = ReadFileBytes(path);
    EXPECT_NE(after.find("\nAtExit/First=1\n"), std::string::npos);
    EXPECT_NE(after.find("\nAtExit/Second=2\n"), std::string::npos);
    EXPECT_NE(after.find("Big/Value=" + big + "\n"), std::string::npos);
}

// What the user changes in a large file is there once the event that
// changed it has been handled, however soon the program is killed after:
// a change gathered for up to a second was lost to a kill -9 a moment after
// the click that made it. A process killed before its main loop ran on
// loses the change, as it would lose a change not yet made.
TEST_F(SettingsStore, AChangeToALargeFileIsWrittenOnceTheEventThatMadeItIsHandled)
{
    const std::string path = PreferencesFile(home_);
    std::filesystem::create_directories(home_.Path(".config"));
    quorin::test::WriteFileBytes(path, "Big/Value=" + std::string(size_t(3) << 20, 'x') + "\n");
    const int status = InChild([] {
        LPolledNotifyQueue mainLoop;
        // One click's handler, changing two settings.
        LSettingsSetString("Chosen", "Folder", "/music/chosen");
        LSettingsSetString("Chosen", "Format", "3");
        mainLoop.DeliverPending(); // the main loop goes on after the handler
        raise(SIGKILL);
    });
    EXPECT_EQ(status, 128 + SIGKILL);
    const std::string after = ReadFileBytes(path);
    EXPECT_NE(after.find("\nChosen/Folder=/music/chosen\n"), std::string::npos);
    EXPECT_NE(after.find("\nChosen/Format=3\n"), std::string::npos);
    EXPECT_NE(after.find("\nBig/Value=" + std::string(size_t(3) << 20, 'x') + "\n"), std::string::npos);
}

TEST_F(SettingsStore, AWriteOverATooLargeFileSetsItAsideUnderTheNextFreeName)
{
    const std::string path = PreferencesFile(home_);
    LSettingsSetString("Keep", "Me", "first");
    const std::string big = PreferencesOfSize(LPreferenceStore::kMaxFileBytes + 100);
    // Each damaged file gets its own name; none replaces an earlier one.
    const char* const asideNames[] = {".damaged", ".damaged-2", ".damaged-3"};
    for (const char* aside : asideNames) {
        SCOPED_TRACE(aside);
        quorin::test::WriteFileBytes(path, big);
        LogLines log;
        LSettingsSetString("Written", "After", aside);
        EXPECT_EQ(ReadFileBytes(path + aside), big);
        EXPECT_TRUE(log.Has(path + aside)) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(Get("Written", "After"), aside);
        EXPECT_EQ(Get("Keep", "Me"), "<none>");
        EXPECT_LT(ReadFileBytes(path).size(), 1000u);
    }
    EXPECT_EQ(quorin::test::FolderEntries(home_.Path(".config")),
              (std::vector<std::string>{
                  "com.oxbelsoftware.quorin.conf", "com.oxbelsoftware.quorin.conf.damaged",
                  "com.oxbelsoftware.quorin.conf.damaged-2", "com.oxbelsoftware.quorin.conf.damaged-3"}));
}

// A FIFO would hold the program's first look at its preferences for good: a
// hang ends the test process instead of the whole run.
class HangGuard
{
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
};

mode_t TypeAt(const std::string& path, bool followLinks = false)
{
    struct stat info
    {
    };
    const int result = followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    return result == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Another copy of the program that holds the file's lock for longer than a
// change waits (stopped, or its disk gone) does not keep the change out,
// but the change is then unguarded: the log says so, naming the file, and
// the program is told at once, so that it can tell the user while it runs.
std::atomic<int> gSetAsideCalls{0};

TEST_F(SettingsStore, AChangeWrittenWithoutTheLockAnotherHoldsIsTold)
{
    const std::string path = PreferencesFile(home_);
    LSettingsSetString("Keep", "Me", "kept");
    LPreferenceStore::TakeSetAsideFiles();
    LPreferenceStore::SetSetAsideObserver([] { ++gSetAsideCalls; });
    const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    LogLines log;
    LSettingsSetString("Written", "Anyway", "yes");
    const int calls = gSetAsideCalls.load();
    const auto told = LPreferenceStore::TakeSetAsideFiles();
    LSettingsSetString("Written", "Again", "yes");
    LPreferenceStore::SetSetAsideObserver(nullptr);
    close(held);
    EXPECT_EQ(Get("Written", "Anyway"), "yes");
    EXPECT_EQ(Get("Keep", "Me"), "kept");
    EXPECT_TRUE(log.Has("Preferences file " + path + " stayed locked by another process"))
        << ::testing::PrintToString(log.lines);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, path);
    EXPECT_EQ(told[0].writtenWithoutLockAfter, 5u);
    // Once a process, not at every change while the lock stays held.
    EXPECT_TRUE(LPreferenceStore::TakeSetAsideFiles().empty());
    EXPECT_EQ(gSetAsideCalls.load(), 1);
}

// What stands at the preferences file's name is no regular file. A FIFO
// right at the name is set aside like a damaged file and the settings are
// kept again; a folder, or a link to a FIFO (or to a device, below), is the
// user's: it stays untouched, the defaults are used, nothing is written, and
// the program is told once so that it can say so at its start.
TEST_F(SettingsStore, WhatIsNoRegularFileAtThePreferencesNameIsSetAsideOrLeftAndTold)
{
    const std::string path = PreferencesFile(home_);
    const std::string config = home_.Path(".config");
    const std::string dotfiles = home_.Path("dotfiles");
    const struct
    {
        const char* name;
        std::function<void()> make;
        const char* told;  // what the store says stands there
        bool setAside;     // moved to "<name>.damaged" and the settings kept again
        mode_t keptType;   // what is left at the name, links not followed
        mode_t targetType; // what the name leads to afterwards, links followed
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a FIFO (named pipe)", true, S_IFREG,
         S_IFREG},
        {"link to a FIFO",
         [&] {
             ASSERT_EQ(mkfifo((dotfiles + "/prefs").c_str(), 0600), 0);
             ASSERT_EQ(symlink((dotfiles + "/prefs").c_str(), path.c_str()), 0);
         },
         "a link to \"DOTFILES/prefs\", which is a FIFO (named pipe)", false, S_IFLNK, S_IFIFO},
        {"folder",
         [&] {
             std::filesystem::create_directories(path);
             quorin::test::WriteFileBytes(path + "/notes.txt", "mine");
         },
         "a folder", false, S_IFDIR, S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(config);
        std::filesystem::remove_all(dotfiles);
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(dotfiles);
        LPreferenceStore::TakeSetAsideFiles();
        c.make();
        HangGuard guard(20);
        EXPECT_EQ(Get("Settings", "dBNoiseFloor"), "<none>");
        auto told = LPreferenceStore::TakeSetAsideFiles();
        ASSERT_EQ(told.size(), 1u);
        std::string what = c.told;
        if (const size_t at = what.find("DOTFILES"); at != std::string::npos)
            what.replace(at, 8, dotfiles);
        EXPECT_EQ(told[0].path, path);
        EXPECT_EQ(told[0].notAFile, what);
        EXPECT_EQ(told[0].leftInPlace, !c.setAside);
        EXPECT_EQ(told[0].movedTo, c.setAside ? path + ".damaged" : "");
        if (c.setAside) {
            EXPECT_EQ(TypeAt(path + ".damaged"), S_IFIFO);
        }

        LSettingsSetString("Settings", "dBNoiseFloor", "-31");
        EXPECT_EQ(Get("Settings", "dBNoiseFloor"), c.setAside ? "-31" : "<none>");
        EXPECT_EQ(TypeAt(path), c.keptType);
        EXPECT_EQ(TypeAt(path, true), c.targetType);
        // Told once, not at every look or write.
        EXPECT_TRUE(LPreferenceStore::TakeSetAsideFiles().empty());
        if (c.keptType == S_IFDIR) {
            EXPECT_EQ(ReadFileBytes(path + "/notes.txt"), "mine");
        }
        if (c.keptType == S_IFLNK) {
            EXPECT_EQ(quorin::test::FolderEntries(dotfiles), std::vector<std::string>{"prefs"});
        }
    }
}

// A link to a device is a way of keeping no settings (to a null device) or a
// slip; either way the device is neither read as the file nor replaced by
// one. The nodes are made here, never the system's own: run unmended, this
// test renames or replaces what it links to.
TEST_F(SettingsStore, ALinkToADeviceIsNeitherReadNorWrittenOver)
{
    const std::string path = PreferencesFile(home_);
    const std::string devices = home_.Path("devices");
    std::filesystem::create_directories(home_.Path(".config"));
    std::filesystem::create_directories(devices);
    const struct
    {
        const char* name;
        unsigned minor;
    } nodes[] = {{"null", 3}, {"zero", 5}};
    for (const auto& node : nodes) {
        SCOPED_TRACE(node.name);
        const std::string device = devices + "/" + node.name;
        if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, node.minor)) != 0)
            GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
        unlink(path.c_str());
        ASSERT_EQ(symlink(device.c_str(), path.c_str()), 0);
        LPreferenceStore::TakeSetAsideFiles();
        HangGuard guard(20);
        EXPECT_EQ(Get("Settings", "dBNoiseFloor"), "<none>");
        LSettingsSetString("Settings", "dBNoiseFloor", "-31");
        EXPECT_EQ(Get("Settings", "dBNoiseFloor"), "<none>");
        const auto told = LPreferenceStore::TakeSetAsideFiles();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].notAFile, "a link to \"" + device + "\", which is a device");
        EXPECT_TRUE(told[0].leftInPlace);
        EXPECT_EQ(TypeAt(path), S_IFLNK);
        EXPECT_EQ(TypeAt(device), S_IFCHR);
        EXPECT_EQ(quorin::test::FolderEntries(devices).size(), size_t(&node - nodes + 1));
        EXPECT_EQ(quorin::test::FolderEntries(home_.Path(".config")),
                  std::vector<std::string>{"com.oxbelsoftware.quorin.conf"});
    }
}

TEST_F(SettingsStore, ThreadsSharingTheStore)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                std::string name = 'T' + std::to_string(t) + '_' + std::to_string(i);
                LSettingsSetString("Threads", name.c_str(), name.c_str());
                if (Get("Threads", name.c_str()) != name)
                    ADD_FAILURE() << name;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Get("Threads", "T3_24"), "T3_24");
}

} // namespace

// The application delegate's steps and events, the start-up checks and the
// command line, with a stand-in main window.

#include "AppTestSupport.h"

#include "app/program/startup/LAppDelegate.h"
#include "app/program/startup/LAppStartup.h"
#include "app/program/startup/LApplicationMain.h"
#include "app/program/startup/LFirstRun.h"
#include "foundation/process/LCommandLine.h"
#include "foundation/settings/LPreferenceStore.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LMainMenu.h"
#include "support/TempHome.h"

#include "support/TestFiles.h"
#include "support/WithoutFileOverrides.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using quorin::test::FakeMainWindow;
using quorin::test::GuiApp;

namespace {

std::string Setting(const char* section, const char* name)
{
    char value[260];
    LSettingsGetString(section, name, "(none)", value);
    return value;
}

// Answers every message box shown while it lives with its first button,
// keeping what each one said.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                    told.push_back(box->informativeText().toStdString());
                    box->buttons().front()->click();
                }
        });
        timer_.start(40);
    }
    std::vector<std::string> told;

private:
    QTimer timer_;
};

// Keeps argument strings alive for LSetCommandLine.
class CommandLine
{
public:
    explicit CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments))
    {
        for (std::string& argument : arguments_)
            pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
        LSetCommandLine(static_cast<int>(arguments_.size()), pointers_.data());
    }
    ~CommandLine()
    {
        static char name[] = "quorin";
        static char* plain[] = {name, nullptr};
        LSetCommandLine(1, plain);
    }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
};

class AppDelegate : public quorin::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        destroyed_ = 0;
    }
    void TearDown() override { LSetMainMenu(nullptr); }

    LMainDialogFactory Factory(FakeMainWindow** made)
    {
        return [this, made]() -> std::unique_ptr<LApplicationCommandHost> {
            auto window = std::make_unique<FakeMainWindow>();
            window->destroyed = &destroyed_;
            *made = window.get();
            return window;
        };
    }

    int destroyed_ = 0;
};

TEST_F(AppDelegate, StartsShowsAndEndsTheMainWindow)
{
    CommandLine line({"quorin"});
    FakeMainWindow* made = nullptr;
    LAppDelegate delegate(Factory(&made));
    ASSERT_TRUE(delegate.WillFinishLaunching());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->createCalls, 0); // made, not yet created
    LSetAppRunPhase(kRunPhaseGlobalInit);
    ASSERT_TRUE(delegate.DidFinishLaunching());
    EXPECT_EQ(made->createCalls, 1);
    EXPECT_TRUE(made->IsVisible());
    EXPECT_EQ(LGetAppRunPhase(), kRunPhaseRunning);
    EXPECT_TRUE(delegate.IsRunInit() && delegate.IsMainWindowInit());
    // Shown or hidden, a living main window keeps the program running.
    EXPECT_FALSE(delegate.ShouldTerminateAfterLastWindowClosed());
    made->ShowWindow(false);
    EXPECT_FALSE(delegate.ShouldTerminateAfterLastWindowClosed());
    made->closingFlag = true;
    EXPECT_TRUE(delegate.ShouldTerminateAfterLastWindowClosed());

    delegate.WillTerminate();
    EXPECT_EQ(destroyed_, 1);
    EXPECT_EQ(delegate.GetMainDialog(), nullptr);
    EXPECT_EQ(LGetAppRunPhase(), kRunPhaseTerminating);
    // The first start wrote its records on the way.
    EXPECT_EQ(Setting("Settings", "CurrentVersion"), "3.00");
    // and the start-up checks consumed the first start's check flag.
    EXPECT_EQ(Setting("Settings", "OSCheckRequired"), "(none)");
}

TEST_F(AppDelegate, AMainWindowThatFailsEndsTheStartUpWithoutShowing)
{
    CommandLine line({"quorin"});
    FakeMainWindow* made = nullptr;
    LAppDelegate delegate(Factory(&made));
    ASSERT_TRUE(delegate.WillFinishLaunching());
    made->failCreate = true;
    LSetAppRunPhase(kRunPhaseGlobalInit);
    EXPECT_FALSE(delegate.DidFinishLaunching());
    EXPECT_FALSE(delegate.IsMainWindowInit());
    delegate.WillTerminate();
    // Initialisation never completed: the phase is not the terminating one.
    EXPECT_EQ(LGetAppRunPhase(), kRunPhaseGlobalInit);
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(AppDelegate, SurveyLaunchRecordsTheSurveyStateAndEnds)
{
    struct Case
    {
        const char* showNow; // nullptr: not stored
        const char* expected;
    } const cases[] = {{"1", "1"}, {"yes", "1"}, {"0", "0"}, {"", "0"}, {nullptr, "0"}};
    for (const Case& c : cases) {
        if (c.showNow != nullptr)
            LSettingsSetString("Software", "ShowSurveyNow", c.showNow);
        else
            LSettingsDelete("Software", "ShowSurveyNow");
        CommandLine line({"quorin", "-scheduled_launch", "-surveysched"});
        FakeMainWindow* made = nullptr;
        LAppDelegate delegate(Factory(&made));
        ASSERT_TRUE(delegate.WillFinishLaunching());
        EXPECT_FALSE(delegate.DidFinishLaunching()) << "no window for a survey launch";
        EXPECT_EQ(made->createCalls, 0);
        EXPECT_TRUE(LIsSurveyScheduledLaunch());
        EXPECT_EQ(Setting("Software", "ShowSurvey"), c.expected) << (c.showNow ? c.showNow : "(unset)");
    }
}

TEST_F(AppDelegate, ADamagedPreferencesFileSetAsideIsToldOnceAtTheStart)
{
    // A preferences file over the bound (damage) is set aside at the first
    // read; the start tells the user which file and where it now is.
    const std::string path = home_.Path(".config/com.oxbelsoftware.quorin.conf");
    std::string bytes = "Settings/OutputFolder=/home/me/Music\n";
    bytes.resize(size_t(LPreferenceStore::kMaxFileBytes + 10), 'x');
    quorin::test::WriteFileBytes(path, bytes);
    BoxAnswerer boxes;
    const std::vector<std::string>& told = boxes.told;
    for (int start = 0; start < 2; ++start) {
        CommandLine line({"quorin"});
        FakeMainWindow* made = nullptr;
        LAppDelegate delegate(Factory(&made));
        ASSERT_TRUE(delegate.WillFinishLaunching());
        delegate.WillTerminate();
    }
    ASSERT_EQ(told.size(), 1u) << "once, at the start that found it";
    EXPECT_NE(told[0].find("\"" + path + "\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("\"" + path + ".damaged\""), std::string::npos) << told[0];
    EXPECT_EQ(quorin::test::ReadFileBytes(path + ".damaged"), bytes);
}

// A folder or a FIFO at the preferences file's name: the start tells the
// user what stands there and what became of it, as it does for a damaged
// file, instead of saying nothing until a setting fails to be kept (or, for
// the FIFO, never opening a window).
TEST_F(AppDelegate, WhatIsNoPreferencesFileIsToldAtTheStart)
{
    const std::string path = home_.Path(".config/com.oxbelsoftware.quorin.conf");
    const struct
    {
        const char* name;
        bool folder;
        const char* told;
    } cases[] = {
        {"folder", true, "\" is a folder, not a file of preferences. Quorin leaves it as it is"},
        {"FIFO", false,
         "\" was a FIFO (named pipe), not a file of preferences. It was set aside, unchanged, as \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorin::test::RemoveTree(home_.Path(".config"));
        ASSERT_EQ(mkdir(home_.Path(".config").c_str(), 0700), 0);
        ASSERT_EQ(c.folder ? mkdir(path.c_str(), 0700) : mkfifo(path.c_str(), 0600), 0);
        BoxAnswerer boxes;
        const std::vector<std::string>& told = boxes.told;
        alarm(60); // the FIFO held the first look at the preferences for good
        {
            CommandLine line({"quorin"});
            FakeMainWindow* made = nullptr;
            LAppDelegate delegate(Factory(&made));
            delegate.WillFinishLaunching();
            delegate.WillTerminate();
        }
        alarm(0);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0].rfind("Your preferences file \"" + path + c.told, 0), 0u) << told[0];
    }
}

// A preferences file this user may not read, a link at its name into a
// folder that does not exist, a preferences folder that cannot be written,
// and no folder at all at the preferences folder's name (a file, a link to a
// device or to nothing): the start tells each, as it tells a folder at the
// file's name, instead of starting on the defaults (or keeping no change)
// without a word. Root reads and writes anything: its overrides are dropped
// for the run.
TEST_F(AppDelegate, APreferencesFileThatCannotBeReadOrKeptIsToldAtTheStart)
{
    enum class Kind {
        kUnreadable,
        kLinkNowhere,
        kFolderReadOnly,
        kFolderIsAFile,
        kFolderIsNull,
        kFolderNowhere
    };
    const struct
    {
        const char* name;
        Kind kind;
        const char* noiseFloor; // the stored setting as the start reads it
    } cases[] = {
        {"a file of mode 000", Kind::kUnreadable, "(none)"},
        {"a link into a folder that does not exist", Kind::kLinkNowhere, "(none)"},
        {"a folder that cannot be written", Kind::kFolderReadOnly, "-31"},
        {"a file at the folder's name", Kind::kFolderIsAFile, "(none)"},
        {"a link to /dev/null at the folder's name", Kind::kFolderIsNull, "(none)"},
        {"a link to nothing at the folder's name", Kind::kFolderNowhere, "(none)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A configuration folder of its own: each is told once per process.
        const std::string config = home_.Path("config" + std::to_string(++n));
        const std::string path = config + "/com.oxbelsoftware.quorin.conf";
        const std::string dotfile = home_.Path("dotfiles" + std::to_string(n) + "/quorin.conf");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const std::string noFolder = "Your preferences file \"" + path + "\" cannot be written (";
        const std::string noFolderStart =
            "). Quorin starts with its default settings, and changes to them are not kept";
        if (c.kind < Kind::kFolderIsAFile) {
            ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        }
        std::string want;
        switch (c.kind) {
        case Kind::kUnreadable:
            quorin::test::WriteFileBytes(path, "Settings/dBNoiseFloor=-31\n");
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
            want = "Your preferences file \"" + path +
                   "\" cannot be read (Permission denied). Quorin leaves it as it is and starts with its "
                   "default settings";
            break;
        case Kind::kLinkNowhere:
            ASSERT_EQ(symlink(dotfile.c_str(), path.c_str()), 0);
            want = "Your preferences file \"" + path + "\" is a link to \"" + dotfile +
                   "\", which leads nowhere (its folder does not exist), not a file of preferences. Quorin "
                   "leaves it as it is";
            break;
        case Kind::kFolderReadOnly:
            quorin::test::WriteFileBytes(path, "Settings/dBNoiseFloor=-31\n");
            ASSERT_EQ(chmod(config.c_str(), 0555), 0);
            want = "Your preferences file \"" + path +
                   "\" cannot be written (Permission denied). Quorin starts with the settings in it, but "
                   "changes to them are not kept";
            break;
        case Kind::kFolderIsAFile:
            quorin::test::WriteFileBytes(config, "mine\n");
            want = noFolder + "Not a directory" + noFolderStart;
            break;
        case Kind::kFolderIsNull:
            ASSERT_EQ(symlink("/dev/null", config.c_str()), 0);
            want = noFolder + "Not a directory" + noFolderStart;
            break;
        case Kind::kFolderNowhere:
            ASSERT_EQ(symlink(home_.Path("nowhere").c_str(), config.c_str()), 0);
            want = noFolder + "No such file or directory" + noFolderStart;
            break;
        }
        LPreferenceStore::TakeSetAsideFiles();
        BoxAnswerer boxes;
        const std::vector<std::string>& told = boxes.told;
        std::string stored;
        {
            quorin::test::WithoutFileOverrides asUser;
            if (!asUser.Holds())
                GTEST_SKIP() << "the file overrides of root cannot be dropped here";
            CommandLine line({"quorin"});
            FakeMainWindow* made = nullptr;
            LAppDelegate delegate(Factory(&made));
            delegate.WillFinishLaunching();
            stored = Setting("Settings", "dBNoiseFloor");
            delegate.WillTerminate();
        }
        if (c.kind < Kind::kFolderIsAFile) { // never through a link to a device
            chmod(config.c_str(), 0700);
            chmod(path.c_str(), 0600);
        }
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0].rfind(want, 0), 0u) << told[0];
        EXPECT_EQ(told.size(), 1u) << told.back();
        EXPECT_EQ(stored, c.noiseFloor);
        if (c.kind == Kind::kFolderIsAFile) {
            EXPECT_EQ(quorin::test::ReadFileBytes(config), "mine\n");
        }
    }
}

TEST_F(AppDelegate, ReopenOpenDocumentsAndQuitReachTheMainWindow)
{
    CommandLine line({"quorin"});
    FakeMainWindow* made = nullptr;
    LAppDelegate delegate(Factory(&made));
    ASSERT_TRUE(delegate.WillFinishLaunching() && delegate.DidFinishLaunching());

    made->ShowWindow(false);
    delegate.OnReopen();
    EXPECT_EQ(made->fronts, 1);
    EXPECT_TRUE(made->IsVisible());
    // A user who keeps the window from showing at start-up keeps it from the reopen too.
    LSettingsSetString("Settings", "MainWindowShownAtStartup", "0");
    delegate.OnReopen();
    EXPECT_EQ(made->fronts, 1);

    delegate.OnOpenDocuments({"/music/a.wav", "/music/it's $HOME \"x\".wav"});
    const std::vector<std::string> expected = {"/music/a.wav", "/music/it's $HOME \"x\".wav"};
    EXPECT_EQ(made->opened, expected);

    made->allowQuit = false;
    EXPECT_FALSE(delegate.OnQuitEvent(false));
    EXPECT_FALSE(made->systemQuit);
    made->allowQuit = true;
    EXPECT_TRUE(delegate.OnQuitEvent(true));
    EXPECT_TRUE(made->systemQuit);
    EXPECT_EQ(made->quitQueries, 2);
}

TEST(AppCommandLine, DocumentsAreTheArgumentsThatAreNotOptions)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> documents;
    } const cases[] = {
        {{"quorin"}, {}},
        {{"quorin", "-psn_0_12345"}, {}},
        {{"quorin", "-psn_0_12345", "a.wav"}, {"a.wav"}},
        {{"quorin", "-installer", "a.wav", "b c.mp3"}, {"a.wav", "b c.mp3"}},
        {{"quorin", "-scheduled_launch"}, {}},
        {{"quorin", "--", "-odd.wav", "x.wav"}, {"-odd.wav", "x.wav"}},
    };
    for (const Case& c : cases) {
        CommandLine line(c.arguments);
        EXPECT_EQ(LCommandLineDocuments(), c.documents) << c.arguments.size();
    }
}

TEST(AppRunPhase, TextsAsTheCrashReportQuotesThem)
{
    struct Case
    {
        int phase;
        const char* text;
    } const cases[] = {{1, "GloIni1"}, {2, "GuiIni2"}, {0, "Ukn0(LstCmd0)"},
                       {3, "GuiDes3"}, {4, "GloDes4"}, {7, "(Cmd7)"}};
    const int saved = LGetAppRunPhase();
    for (const Case& c : cases) {
        LSetAppRunPhase(c.phase);
        char text[260];
        LGetAppRunPhaseText(text);
        EXPECT_STREQ(text, c.text);
    }
    LSetAppRunPhase(saved);
}

} // namespace

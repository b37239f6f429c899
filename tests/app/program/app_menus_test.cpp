// The application's menu bar, its key tables and the application commands,
// on a stand-in main window shown offscreen.

#include "AppTestSupport.h"

#include "app/program/LProgramCommands.h"
#include "app/program/menus/LApplicationMenus.h"
#include "app/program/menus/LHelpLinks.h"
#include "app/program/startup/LSupportServices.h"
#include "foundation/process/ProcessTestSupport.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LApplication.h"
#include "gui/framework/LMainMenu.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/menus/LQtMenuImpl.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using quorin::test::FakeMainWindow;
using quorin::test::GuiApp;
using quorin::test::PumpUntil;

namespace {

// Returns the first menu bar that is a direct child of the top-level widget holding the window's
// view, or null when there is none. The loop returns on its first pass, so any later bar is
// ignored.
QMenuBar* BarOf(LWindow* window)
{
    QWidget* top = LQtWidget(window->GetView())->window();
    for (QMenuBar* bar : top->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        return bar;
    return nullptr;
}

// Lists the bar's top-level titles in order, with their '&' marks kept. A window without a bar
// gives an empty list, so a comparison fails instead of dereferencing null.
QStringList BarTitles(LWindow* window)
{
    QStringList titles;
    if (QMenuBar* bar = BarOf(window))
        for (QAction* action : bar->actions())
            titles << action->text();
    return titles;
}

// Maps the framework's main menu handle to the Qt menu behind it. Callers assert that it is not
// null before they walk it.
QMenu* MainMenu()
{
    return LQtMenuImpl::FromNative(LGetMainMenu());
}

class AppMenus : public quorin::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        ASSERT_TRUE(window_.CreateAndInitMainWindow());
        window_.ShowWindow(true);
        // Showing may only take effect once events are processed, so set-up waits until the window
        // reports itself visible. The assertion fails the test if that never happens.
        ASSERT_TRUE(PumpUntil([&] { return window_.IsVisible(); }));
    }
    void TearDown() override
    {
        // An About box left open by a test is ended here, and the main menu is cleared, so the
        // next test builds its menus from nothing.
        if (window_.about.IsWindow())
            window_.about.EndDialog(kCommandOK);
        LSetMainMenu(nullptr);
    }

    FakeMainWindow window_;
};

// Each code is looked up in the main table and must send the listed command. The recording table's
// two keys must both give command 1001.
TEST(AppKeyTables, KeysGiveTheProgramsCommandsBeforeTheBuiltInOnes)
{
    struct Case
    {
        uint32_t code;
        int32_t command;
    } const cases[] = {
        {0x1002C, kCmdPreferences},    // Ctrl+, is the program's, not 'pref'
        {0x10057, kCmdCloseWindow},    // Ctrl+W closes to the background, not 'not!'
        {0x33000000, kCmdRemoveFiles}, // plain Delete stands in for Ctrl+Delete
        {0x33010000, kCmdRemoveFiles},
        {0x75000000, kCmdRemoveFiles},      // the Delete key
        {0x10051, kCommandQuit},            // Ctrl+Q: built in
        {0x10048, kCmdHide},                // Ctrl+H: built in
        {0x80057, kCmdOpenRecordingWizard}, // Alt+W
        {0x78000000, kCmdRenameFile},       // F2
        {0x7E010000, kCmdMoveFileUp},
        {0x7D010000, kCmdMoveFileDown},
    };
    for (const Case& c : cases) {
        const LAcceleratorAction action =
            LFindAccelerator(LKey{c.code, false}, LMainAcceleratorTable, kMainAcceleratorCount, false);
        // std::hex makes a failure name the code in the same form the table uses.
        EXPECT_EQ(action.kind, LAcceleratorAction::kSendCommand) << std::hex << c.code;
        EXPECT_EQ(action.command, c.command) << std::hex << c.code;
    }
    // The recording session's keys: Escape and Ctrl+W both end it.
    for (uint32_t code : {0x35000000u, 0x10057u})
        EXPECT_EQ(
            LFindAccelerator(LKey{code, false}, LRecordingAcceleratorTable, kRecordingAcceleratorCount, true)
                .command,
            1001);
}

// Order and length are checked exactly, so adding, removing or moving an entry in the main table
// means updating this list in step.
TEST(AppKeyTables, TheMainTableHoldsItsEighteenKeysInOrderThenForwardDelete)
{
    const LKeyToCommandMap expected[] = {
        {{0x10052, false}, kCmdStartRecordingSession},
        {{0x1004A, false}, kCmdJoinFiles},
        {{0x10041, false}, kCmdSelectAll},
        {{0x10055, false}, kCmdBurnAudioCd},
        {{0x10049, false}, kCmdOpenMusicFolder},
        {{0x10054, false}, kCmdEditTag},
        {{0x10047, false}, kCmdEditSelectedTags},
        {{0x33010000, false}, kCmdRemoveFiles},
        {{0x80057, false}, kCmdOpenRecordingWizard},
        {{0x1002C, false}, kCmdPreferences},
        {{0x10053, false}, kCmdCopyTo},
        {{0x80041, false}, kCmdAddFiles},
        {{0x64000000, false}, kCmdEditWithTessary},
        {{0x78000000, false}, kCmdRenameFile},
        {{0x10050, false}, kCmdPlayFile},
        {{0x7E010000, false}, kCmdMoveFileUp},
        {{0x7D010000, false}, kCmdMoveFileDown},
        {{0x10057, false}, kCmdCloseWindow},
        {{0x75000000, false}, kCmdRemoveFiles},
    };
    // An ASSERT rather than an EXPECT, so a shorter table is never read past its end by the loop
    // below.
    ASSERT_EQ(std::size(expected), size_t(kMainAcceleratorCount));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(LMainAcceleratorTable[i].key.code, expected[i].key.code) << i;
        EXPECT_EQ(LMainAcceleratorTable[i].command, expected[i].command) << i;
    }
}

// Building and then setting up twice must not duplicate anything. The bar keeps six titles and
// each checked command appears once.
TEST_F(AppMenus, BuildingTheMenusTwiceLeavesOneOfEachMenu)
{
    LBuildMainMenu(window_);
    LSetupMenus(window_, LMainMenuTable, kMainMenuTableCount, LMainAcceleratorTable, kMainAcceleratorCount);
    LSetupMenus(window_, LMainMenuTable, kMainMenuTableCount, LMainAcceleratorTable, kMainAcceleratorCount);
    const QStringList expected = {"&Quorin", "&File", "&Edit", "&View", "Win&dow", "&Help"};
    EXPECT_EQ(BarTitles(&window_), expected);
    QMenu* main = MainMenu();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(LQtMenuImpl::FindItems(main, kCmdCloseWindow).size(), 1);
    EXPECT_EQ(LQtMenuImpl::FindItems(main, kCmdAddFiles).size(), 1);
    EXPECT_EQ(LQtMenuImpl::FindItems(main, kCmdShowHelp).size(), 1);
    // Close Window ends the File menu, after a separator.
    QMenu* file = LQtMenuImpl::GetSubmenu(main, "File");
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(LQtMenuImpl::Tag(items.last()), kCmdCloseWindow);
    // The size check above keeps this index inside the list.
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
}

TEST_F(AppMenus, ItemsShowTheirTitlesWithTheirMnemonicsAndTheirKeys)
{
    QMenu* main = MainMenu();
    ASSERT_NE(main, nullptr);
    // A null shortcut means the item's key is not checked at all, while an empty string demands
    // that the item has no key.
    struct Case
    {
        int32_t command;
        const char* title;
        const char* shortcut;
    } const cases[] = {
        {kCmdOpenRecordingWizard, "Open Recording &Wizard", "Alt+W"},
        {kCmdStartRecordingSession, "Start &Recording Session", "Ctrl+R"},
        {kCmdAddFiles, "&Add File(s)...", "Alt+A"},
        {kCmdEditSelectedTags, "Edit Selected Ta&gs...", "Ctrl+G"},
        {kCmdViewLogs, "View &Logs...", ""},
        {kCmdCloseWindow, "C&lose Window", "Ctrl+W"},
        {kCommandQuit, "&Quit Quorin", "Ctrl+Q"},
        {kCommandPreferences, "&Preferences...", "Ctrl+,"},
        {kCmdMinimize, "Mi&nimize", "Ctrl+M"},
        {kCmdShowHelp, "Quorin Dizer od OD Udivezeve &Help", nullptr},
        {kCmdCheckForUpdates, "&Check for New Version", ""},
    };
    for (const Case& c : cases) {
        QAction* action = LQtMenuImpl::FindFirstItem(main, c.command);
        ASSERT_NE(action, nullptr) << c.title;
        // Titles are compared as raw text, '&' marks included, so a moved mnemonic letter fails
        // here.
        EXPECT_EQ(action->text().toStdString(), c.title);
        if (c.shortcut != nullptr) {
            EXPECT_EQ(action->shortcut().toString().toStdString(), c.shortcut) << c.title;
        }
    }
    // The application menu offers no hiding of other programs and no
    // services; Show All follows Hide Quorin, before the separator above Quit.
    EXPECT_EQ(LQtMenuImpl::FindFirstItem(main, kCmdHideOthers), nullptr);
    QMenu* application = LQtMenuImpl::GetSubmenu(main, "Quorin");
    ASSERT_NE(application, nullptr);
    QStringList titles;
    for (QAction* action : application->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    const QStringList expected = {"&About Quorin", "-", "&Preferences...", "-", "&Hide Quorin",
                                  "&Show All",     "-", "&Quit Quorin"};
    EXPECT_EQ(titles, expected);
}

TEST_F(AppMenus, ShowAllBringsBackEveryWindowThatHideTookAway)
{
    // A second, unowned window shows that Hide and Show All act on every window, not only the main
    // one. It is destroyed at the end because the fixture does not own it.
    LWindow other;
    other.CreateCocoaWindow(200, 100, kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
    other.SetTitle("Other");
    other.ShowWindow(true);
    ASSERT_TRUE(PumpUntil([&] { return other.IsVisible(); }));
    window_.SendCommand(kCmdHide);
    // Hide is checked without pumping, so it must take effect at once. Show All's return is waited
    // for.
    ASSERT_FALSE(window_.IsVisible());
    ASSERT_FALSE(other.IsVisible());
    window_.SendCommand(kCmdShowAll);
    EXPECT_TRUE(PumpUntil([&] { return window_.IsVisible() && other.IsVisible(); }));
    other.DestroyWindow();
}

// The menu items' shortcuts run from the window that shows the menu bar,
// with the keys as an X server sends them (Shift gives the shifted
// character), though this window has no key tables of its own.
TEST_F(AppMenus, MenuShortcutsRunFromTheWindowShowingTheBar)
{
    QWidget* top = LQtWidget(window_.GetView())->window();
    // Sends one key press straight to the top-level widget and returns whether anything accepted
    // it. The text argument carries the character as the X server would report it.
    auto press = [&](int qtKey, Qt::KeyboardModifiers modifiers, const char* text) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, QString::fromUtf8(text));
        QApplication::sendEvent(top, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press(Qt::Key_Comma, Qt::ControlModifier, ","));
    EXPECT_EQ(window_.preferences, 1);
    // Clears the last help topic, so the check below sees what the key opened rather than an
    // earlier call.
    LOpenHelpTopic("");
    EXPECT_TRUE(press(Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, "?"));
    EXPECT_STREQ(LLastHelpTopic(), "index");
    // A disabled item does not run; a key no item has is left alone.
    LMainMenuEnableItem(kCommandPreferences, false);
    // The result is not checked. Only the count matters: it must stay at 1 while the item is
    // disabled.
    press(Qt::Key_Comma, Qt::ControlModifier, ",");
    EXPECT_EQ(window_.preferences, 1);
    LMainMenuEnableItem(kCommandPreferences, true);
    // No item has Ctrl+F12, so the event must come back unaccepted.
    EXPECT_FALSE(press(Qt::Key_F12, Qt::ControlModifier, ""));
}

TEST_F(AppMenus, TheMenuBarSitsAboveTheWindowsContent)
{
    QMenuBar* bar = BarOf(&window_);
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->height(), 0);
    QWidget* content = LQtWidget(window_.GetView());
    // The content must start directly below the bar and reach the window's bottom.
    EXPECT_EQ(content->geometry().top(), bar->height());
    // A QRect's bottom is inclusive (top + height - 1), hence the +1.
    EXPECT_EQ(content->geometry().bottom() + 1, content->window()->height());
    // The bar height is scaled by the window's factor and rounded to the nearest integer. For
    // example, 25 px at 1.5 gives 37.5 + 0.5 = 38.
    EXPECT_EQ(LGetMenuBarHeight(&window_), static_cast<int>(bar->height() * window_.GetScaleFactor() + 0.5));
}

TEST_F(AppMenus, ToolbarItemAlwaysNamesWhatItDoesNext)
{
    QMenu* main = MainMenu();
    // The title is re-read each time, because the item's text changes after every toggle.
    auto title = [&] {
        return LQtMenuImpl::FindFirstItem(main, kCommandToggleToolbar)->text().toStdString();
    };
    EXPECT_EQ(title(), "Hide &Toolbar");
    window_.SendCommand(kCommandToggleToolbar);
    EXPECT_FALSE(window_.toolbarVisible);
    EXPECT_EQ(title(), "Show &Toolbar");
    window_.SendCommand(kCommandToggleToolbar);
    EXPECT_TRUE(window_.toolbarVisible);
    EXPECT_EQ(title(), "Hide &Toolbar");
    // Rebuilt menus start from the toolbar's state.
    window_.toolbarVisible = false;
    LSetupMenus(window_, LMainMenuTable, kMainMenuTableCount, LMainAcceleratorTable, kMainAcceleratorCount);
    EXPECT_EQ(title(), "Show &Toolbar");
}

TEST_F(AppMenus, CloseWindowHidesAndTheProgramKeepsRunning)
{
    // Close Window and Cancel both only hide the window. It stays a window, and no termination
    // starts. BringToFront restores it, so each command starts from a visible window.
    for (int32_t command : {kCmdCloseWindow, kCommandCancel}) {
        window_.SendCommand(command);
        EXPECT_FALSE(window_.IsVisible());
        EXPECT_TRUE(window_.IsWindow());
        EXPECT_FALSE(LIsApplicationTerminating());
        window_.BringToFront();
        EXPECT_TRUE(window_.IsVisible());
    }
}

TEST_F(AppMenus, MinimizeAndMaximizeBringTheWindowBackWithoutZooming)
{
    int w = 0, h = 0;
    // The size is recorded so the first Maximize can be shown to change nothing on a normal
    // visible window.
    window_.GetWindowSize(&w, &h);
    window_.SendCommand(kCmdMaximize); // visible and not minimised: nothing happens
    EXPECT_FALSE(LIsWindowMiniaturized(&window_));
    EXPECT_FALSE(window_.IsMaximized());
    int w2 = 0, h2 = 0;
    window_.GetWindowSize(&w2, &h2);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(h2, h);

    window_.SendCommand(kCmdMinimize);
    // Minimising and restoring may complete only after events run, so both changes are waited for.
    EXPECT_TRUE(PumpUntil([&] { return LIsWindowMiniaturized(&window_); }));
    window_.SendCommand(kCmdMaximize);
    EXPECT_TRUE(PumpUntil([&] { return !LIsWindowMiniaturized(&window_); }));

    window_.SendCommand(kCmdHide); // "Hide" takes the program's windows away
    EXPECT_FALSE(window_.IsVisible());
    EXPECT_TRUE(window_.IsWindow());
    window_.BringToFront(); // as reopening the program does
    EXPECT_TRUE(window_.IsVisible());
    EXPECT_FALSE(LIsWindowMiniaturized(&window_));

    // Maximize on a hidden window must show it at once; visibility is checked without pumping.
    window_.ShowWindow(false);
    window_.SendCommand(kCmdMaximize); // a hidden window comes back
    EXPECT_TRUE(window_.IsVisible());
}

TEST_F(AppMenus, ApplicationCommandsReachTheMainWindow)
{
    window_.SendCommand(kCommandPreferences);
    EXPECT_EQ(window_.preferences, 1);
    window_.SendCommand(kCommandQuit);
    EXPECT_EQ(window_.quitQueries, 1);
    window_.SendCommand(kCmdQuitCancelled);
    EXPECT_EQ(window_.quitCancelled, 1);
    // Not an application command: left to the framework, which ignores it.
    EXPECT_FALSE(LHandleApplicationCommand(window_, 123456, 0));
}

TEST_F(AppMenus, AboutOpensOneBoxAndShowsItAgain)
{
    // The box may appear only after events run, so the first opening is waited for.
    window_.SendCommand(kCmdAbout);
    ASSERT_TRUE(PumpUntil([&] { return window_.about.IsVisible(); }));
    LViewHandle first = window_.about.GetView();
    window_.about.ShowWindow(false);
    window_.SendCommand(kCmdAbout);
    EXPECT_TRUE(window_.about.IsVisible());
    // The same view means the existing box was shown again, not a second one created.
    EXPECT_EQ(window_.about.GetView(), first);
    // Closed, it opens afresh.
    window_.about.EndDialog(kCommandOK);
    // EndDialog destroys the box, so the next About must build a new one.
    EXPECT_FALSE(window_.about.IsWindow());
    window_.SendCommand(kCmdAbout);
    EXPECT_TRUE(PumpUntil([&] { return window_.about.IsVisible(); }));
}

class AppWebLinks : public AppMenus
{
protected:
    void SetUp() override
    {
        AppMenus::SetUp();
        // An unset PATH is saved as an empty string and restored that way in TearDown.
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        const std::string bin = home_.Path("bin");
        std::filesystem::create_directories(bin);
        setenv("PATH", (bin + ":" + savedPath_).c_str(), 1);
        record_ = home_.Path("opened");
        // The fake xdg-open writes its argument count, then each argument on its own line. It
        // writes a ".part" file and renames it, so Opened never reads a half-written record.
        quorin::test::WriteScript(bin + "/xdg-open", "printf '%s\\n' \"$#\" \"$@\" > \"" + record_ +
                                                         ".part\"\nmv \"" + record_ + ".part\" \"" + record_ +
                                                         "\"\n");
    }
    void TearDown() override
    {
        setenv("PATH", savedPath_.c_str(), 1);
        // Unset after every test, because one test sets the site and later tests would otherwise
        // build their addresses on it.
        unsetenv("QUORIN_SITE");
        AppMenus::TearDown();
    }
    // The one argument xdg-open was given ("(not run)" when it was not).
    std::string Opened()
    {
        // Gives "(not run)" if the record never appears. The record is deleted after reading, so
        // the next command's wait cannot find the old one.
        if (!quorin::test::WaitUntil([&] { return std::filesystem::exists(record_); }))
            return "(not run)";
        std::ifstream in(record_);
        std::string count, url;
        std::getline(in, count);
        std::getline(in, url);
        std::filesystem::remove(record_);
        // Any other count is reported, e.g. "(2 arguments)" when an address was split into two
        // words.
        return count == "1" ? url : "(" + count + " arguments)";
    }

    std::string savedPath_, record_;
};

TEST_F(AppWebLinks, HelpMenuPagesOpenAsOneArgument)
{
    // Expected addresses come from the same functions the program uses, so this checks the
    // hand-off to xdg-open as one argument, not the addresses themselves.
    window_.SendCommand(kCmdHomePage);
    EXPECT_EQ(Opened(), LHomePageUrl());
    window_.SendCommand(kCmdSupportPage);
    EXPECT_EQ(Opened(), LSupportPageUrl());
    window_.SendCommand(kCmdSendFeedback);
    EXPECT_EQ(Opened(), LFeedbackPageUrl(""));
    window_.SendCommand(kCmdNewsletter);
    EXPECT_EQ(Opened(), LNewsletterUrl(""));
    window_.SendCommand(kCmdMakerHomePage);
    EXPECT_EQ(Opened(), std::string(kMakerSite) + "/index.html");
    window_.SendCommand(kCmdTwitterPage);
    EXPECT_EQ(Opened(), kMakerTwitterPage);
}

TEST_F(AppWebLinks, BugReportCarriesTheInstallationAndTheCrashRecord)
{
    LSettingsSetString("Software", "IID", "A1B2");
    LSettingsSetString("RDF", "Time", "1700000000");
    LSettingsSetString("RDF", "ID", "a b");
    window_.SendCommand(kCmdBugReport);
    // The rdf value is a query that was itself percent-encoded. The space in "a b" becomes %20
    // inside it, then %2520 in the address, and its '=' and '&' show as %3D and %26.
    EXPECT_EQ(Opened(), std::string(kMakerSite) +
                            "/software/bug.html?software=Quorin&version=3.00MAC&iid=A1B2&rdf="
                            "id%3Da%2520b%26th%3D%26cs%3D");
}

TEST_F(AppWebLinks, HelpMenuPagesFollowQuorinSite)
{
    // With this variable set, pages are built on its value instead of the built-in site.
    setenv("QUORIN_SITE", "https://127.0.0.1:8443", 1);
    window_.SendCommand(kCmdHomePage);
    EXPECT_EQ(Opened(), "https://127.0.0.1:8443/quorin/index.html");
    window_.SendCommand(kCmdMakerHomePage);
    EXPECT_EQ(Opened(), "https://127.0.0.1:8443/index.html");
    // The '&' in the installation id is encoded as %26, so it cannot start a new parameter.
    LSettingsSetString("Software", "IID", "a&b");
    window_.SendCommand(kCmdBugReport);
    EXPECT_EQ(Opened(), "https://127.0.0.1:8443/software/bug.html?software=Quorin&version=3.00MAC&iid=a%26b")
        << "no crash recorded: no rdf parameter";
}

TEST_F(AppWebLinks, HelpLinksOpenTheirPagesAndOtherCommandsGoOn)
{
    static const LHelpLinkEntry links[] = {{"Video Tutorials", "quorin/tutorial"},
                                           {"", "kept-index"},
                                           {"Second Site", "+abc"},
                                           {nullptr, nullptr}};
    static const LKeyToCommandMap keys[] = {{LKey{0x10054, false}, 9023}};
    LHelpLinks help;
    // Count reaches 3 because the entry with an empty title still counts up to the null
    // terminator. Links take commands from 9021 in table order, so "Second Site" gets 9023 and
    // with it the table's key.
    help.Create(links, keys, 1);
    EXPECT_EQ(help.Count(), 3);
    // The links end the Help menu, after a separator; the program's own
    // items keep their places and the table's keys show beside its links.
    QMenu* menu = LQtMenuImpl::GetSubmenu(MainMenu(), "Help");
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    ASSERT_GE(titles.size(), 4);
    const QStringList last = {"&Check for New Version", "-", "Video Tutorials", "Second Site"};
    // Only the two titled links get items. The empty-titled entry keeps its number, 9022, but has
    // no item.
    EXPECT_EQ(titles.mid(titles.size() - 4), last);
    // The home page item must sit two places after the program's help item.
    EXPECT_EQ(titles.indexOf("&Quorin Home Page"), titles.indexOf("Quorin Dizer od OD Udivezeve &Help") + 2);
    EXPECT_EQ(LQtMenuImpl::FindFirstItem(menu, 9023)->shortcut().toString().toStdString(), "Ctrl+T");
    EXPECT_TRUE(LQtMenuImpl::FindFirstItem(menu, 9021)->shortcut().isEmpty());
    EXPECT_TRUE(help.OnCommand(9021));
    EXPECT_EQ(Opened(), std::string(kMakerSite) + "/quorin/tutorial.html");
    EXPECT_TRUE(help.OnCommand(9023));
    // The "+" prefix selects the second site, and ".html" is added to the rest of the path.
    EXPECT_EQ(Opened(), std::string(kMakerSecondSite) + "/abc.html");
    EXPECT_FALSE(help.OnCommand(9024));
    // Numbers below or above the links' range are left for other handlers.
    EXPECT_FALSE(help.OnCommand(9020));
    LHelpLinks none;
    EXPECT_FALSE(none.OnCommand(9021)) << "no table, nothing handled";
}

TEST_F(AppMenus, HelpLinksGiveAnEmptyHelpMenuTheProgramsHelpFirst)
{
    // The Window and Help menus are removed, then a Help menu with no items is appended, so Create
    // meets an empty Help menu.
    LRemoveWindowAndHelpMenus();
    static const LMenuItemDef emptyHelp[] = {{-1, "Help", -1}, {-1, nullptr, -1}};
    LGetMainMenuObject().AppendSubmenu(emptyHelp, 0, 2, nullptr, 0);
    static const LHelpLinkEntry links[] = {{"Video Tutorials", "quorin/tutorial"}, {nullptr, nullptr}};
    LHelpLinks help;
    help.Create(links);
    QMenu* menu = LQtMenuImpl::GetSubmenu(MainMenu(), "Help");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    // Three items: the program's help item, a separator, then the single link.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(LQtMenuImpl::Tag(items[0]), kCmdShowHelp);
    EXPECT_EQ(items[0]->text().toStdString(), "Quorin Dizer od OD Udivezeve &Help");
    EXPECT_FALSE(items[0]->shortcut().isEmpty());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(LQtMenuImpl::Tag(items[2]), 9021);
}

TEST(AppPageAddresses, TextsAreEncodedAndCutNeverMidEscape)
{
    // Reserved and unsafe characters are escaped, while letters, digits and "-_.~!" pass through.
    EXPECT_EQ(LPercentEncode("it's $HOME \"x\".wav", 260), "it%27s%20%24HOME%20%22x%22.wav");
    EXPECT_EQ(LPercentEncode("a-b_c.d~e!", 260), "a-b_c.d~e!");
    // "ab" then an escape that would not fit whole: cut before it.
    EXPECT_EQ(LPercentEncode("ab cd", 5), "ab");
    EXPECT_EQ(LPercentEncode("ab cd", 6), "ab%20");
    EXPECT_EQ(LFeedbackPageUrl("more bass"),
              std::string(kMakerSite) +
                  "/suggestions/index.html?software=Quorin&version=3.00MAC&suggestion=more%20bass");
    EXPECT_EQ(LNewsletterUrl("me@example.org"),
              std::string(kMakerSite) +
                  "/software/"
                  "newsletter.html?software=Quorin&appname=Quorin&version=3.00MAC&email=me%40example.org");
    // A crash query longer than the page buffer is cut, not overrun.
    const std::string longQuery(5000, 'q');
    const std::string url = LBugReportUrl("id", longQuery.c_str());
    // However long the crash query is, the address comes out at this fixed length and still starts
    // with the site.
    EXPECT_EQ(url.size(), 2084u);
    EXPECT_EQ(url.compare(0, std::strlen(kMakerSite), kMakerSite), 0);
}

} // namespace

// Every menu of the bar and every item in it has a mnemonic, drawn the way
// Qt draws them (the '&' mark kept in the text), and no two in one menu
// share a letter, nor does a menu of the bar take a letter the main
// window's Alt keys use (Alt+W opens the wizard, Alt+A adds files).
TEST_F(AppMenus, EveryMenuAndItemHasAMnemonicOfItsOwnInItsMenu)
{
    // A second set-up on top of the one from SetUp is included, so rebuilt menus are what gets
    // checked.
    LSetupMenus(window_, LMainMenuTable, kMainMenuTableCount, LMainAcceleratorTable, kMainAcceleratorCount);
    QMenuBar* bar = BarOf(&window_);
    ASSERT_NE(bar, nullptr);
    // Collects each action's mnemonic key, skipping separators. An empty sequence means the text
    // has no '&' letter, and a key already in the set means two items share it.
    auto letters = [](const QList<QAction*>& actions, QStringList* problems) {
        QSet<QKeySequence> taken;
        for (QAction* action : actions) {
            if (action->isSeparator())
                continue;
            const QKeySequence letter = QKeySequence::mnemonic(action->text());
            if (letter.isEmpty())
                problems->append("no mnemonic: " + action->text());
            else if (taken.contains(letter))
                problems->append("shared mnemonic: " + action->text());
            // The key is inserted after the check, so each repeat after the first is reported.
            taken.insert(letter);
        }
        return taken;
    };
    QStringList problems;
    const QSet<QKeySequence> barLetters = letters(bar->actions(), &problems);
    // The bar's letters are compared as Alt sequences, because that is how the main window's own
    // keys would collide with them.
    for (int key : {Qt::Key_W, Qt::Key_A})
        EXPECT_FALSE(barLetters.contains(QKeySequence(Qt::ALT | key)))
            << QKeySequence(key).toString().toStdString();
    for (QAction* menu : bar->actions())
        if (menu->menu() != nullptr)
            letters(menu->menu()->actions(), &problems);
    EXPECT_EQ(problems, QStringList());
    // The help links the main window adds take one as well.
    LMainMenuInsertItem(kCmdHomePage, 9021, "&Video Tutorials");
    problems.clear();
    letters(LQtMenuImpl::GetSubmenu(MainMenu(), "Help")->actions(), &problems);
    EXPECT_EQ(problems, QStringList());
}

// F10 opens the first menu of the bar and Alt with a menu's letter opens that
// menu, from the window's keys as a user presses them.
TEST_F(AppMenus, F10AndAltWithAMenusLetterOpenTheMenus)
{
    LSetupMenus(window_, LMainMenuTable, kMainMenuTableCount, LMainAcceleratorTable, kMainAcceleratorCount);
    QMenuBar* bar = BarOf(&window_);
    ASSERT_NE(bar, nullptr);
    QWidget* top = LQtWidget(window_.GetView())->window();
    // The window is activated and events run briefly, so key clicks reach it instead of an
    // inactive window.
    top->activateWindow();
    quorin::test::PumpFor(20);
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* menu;
    } const cases[] = {
        {Qt::Key_F, Qt::AltModifier, "File"},   {Qt::Key_F10, Qt::NoModifier, "Quorin"},
        {Qt::Key_E, Qt::AltModifier, "Edit"},   {Qt::Key_V, Qt::AltModifier, "View"},
        {Qt::Key_D, Qt::AltModifier, "Window"}, {Qt::Key_H, Qt::AltModifier, "Help"},
    };
    for (const Case& c : cases) {
        // Keys go to the focused widget when there is one, as a user's keys would. F10 is expected
        // to open the first menu of the bar.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : top;
        QTest::keyClick(target, static_cast<Qt::Key>(c.key), c.modifiers);
        QMenu* open = LQtMenuImpl::GetSubmenu(MainMenu(), c.menu);
        ASSERT_NE(open, nullptr) << c.menu;
        EXPECT_TRUE(PumpUntil([&] { return open->isVisible(); }, 30000)) << c.menu;
        // Escape closes the menu, and a second one leaves the bar, as a user would.
        while (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        if (bar->hasFocus())
            QTest::keyClick(bar, Qt::Key_Escape);
        // The generous wait covers slow offscreen runs. It also checks that the window is active
        // again before the next key.
        EXPECT_TRUE(
            PumpUntil([&] { return !open->isVisible() && QApplication::activeWindow() == top; }, 30000));
    }
}

/*
 * Builds the program's menu bar and handles the commands that its items and shortcuts send. A
 * single LPopupMenu is created lazily in a static holder. LBuildMainMenu gives it the application
 * menu, and LSetupMenus appends the caller's submenus, then removes and re-adds the Window and
 * Help menus so they come last; LReleaseMainMenu detaches and frees the menu.
 * LHandleApplicationCommand maps each command to the host, a window function or a web page. The
 * URL builders join site addresses with percent-encoded parameters and cut the result to the page
 * buffer sizes.
 */
#include "app/program/menus/LApplicationMenus.h"

#include "app/program/LProgramCommands.h"
#include "app/program/about/LAboutBox.h"
#include "app/program/menus/LApplicationCommandHost.h"
#include "app/program/online/PageOpener.h"
#include "app/program/online/UpdateCheckDialogs.h"
#include "app/program/startup/LSupportServices.h"
#include "foundation/process/LDesktopOpen.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LApplication.h"
#include "gui/framework/LEventPump.h"
#include "gui/framework/LMainMenu.h"
#include "gui/framework/LWindow.h"
#include "online/LOnlineSite.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr size_t kUrlCapacity = 2084;     // the page buffers hold 2085 bytes
constexpr size_t kShortUrlCapacity = 259; // ... and 260 for the short ones
constexpr const char* kFullProductName = "Quorin Dizer od OD Udivezeve";

// Returns the text unchanged when it fits; a 3000-byte bug-report URL is cut to 2084 bytes.
std::string Cut(std::string text, size_t capacity)
{
    if (text.size() > capacity)
        text.resize(capacity);
    return text;
}

constexpr LKey Key(uint32_t code)
{
    return LKey{code, false};
}

// The application menu, with its own shortcuts.
const LMenuItemDef kApplicationMenu[] = {
    {-1, "&Quorin", -1},
    {kCmdAbout, "&About Quorin", -1},
    {0, nullptr, -1},
    {kCommandPreferences, "&Preferences...", -1},
    {0, nullptr, -1},
    {kCmdHide, "&Hide Quorin", -1},
    {kCmdShowAll, "&Show All", -1},
    {0, nullptr, -1},
    {kCommandQuit, "&Quit Quorin", -1},
    {-1, nullptr, -1},
};
const LKeyToCommandMap kApplicationKeys[] = {
    {Key(0x1002C), kCommandPreferences},
    {Key(0x10048), kCmdHide},
    {Key(0x10051), kCommandQuit},
};

// Both the Window and the Help submenu are appended with this table.
const LKeyToCommandMap kWindowAndHelpKeys[] = {
    {Key(0x1004D), kCmdMinimize},
    {Key(0x9004D), kCmdMinimizeAll},
    {Key(0x3002F), kCmdShowHelp},
};

// The entry count of a fixed array, as the int that AppendSubmenu takes.
int Count(const auto& table)
{
    return static_cast<int>(std::size(table));
}

void OpenAboutBox(LApplicationCommandHost& host)
{
    // Without an about box the command does nothing.
    LAboutBox* about = host.GetAboutBox();
    if (about == nullptr)
        return;
    // A box that is closed or closing is opened anew over the main window; an open one is only
    // shown.
    if (!about->IsWindow() || about->IsClosing())
        about->Open(host.GetMainWindow());
    else
        about->ShowWindow(true);
}

void ToggleToolbar(LApplicationCommandHost& host)
{
    const bool wasVisible = host.IsToolbarVisible();
    host.ShowToolbar(!wasVisible);
    // The title follows the state just set, so it always offers the opposite of what is shown.
    LMainMenuSetItemTitle(kCommandToggleToolbar, LToolbarToggleTitle(!wasVisible));
}

void Maximize(LWindow* window)
{
    // Brings a minimised or hidden window back; it does not zoom.
    if (window == nullptr)
        return;
    // A visible window that is not minimised is left as it is.
    if (LIsWindowMiniaturized(window))
        LDeminiaturizeWindow(window);
    else if (!window->IsVisible())
        LOrderWindowFront(window);
}

} // namespace

namespace {

std::unique_ptr<LPopupMenu>& MainMenuObject()
{
    static std::unique_ptr<LPopupMenu> menu;
    return menu;
}

} // namespace

LPopupMenu& LGetMainMenuObject()
{
    std::unique_ptr<LPopupMenu>& menu = MainMenuObject();
    // Made on first request; after LReleaseMainMenu resets the holder, the next request makes a
    // new menu.
    if (!menu)
        menu = std::make_unique<LPopupMenu>();
    return *menu;
}

void LReleaseMainMenu()
{
    std::unique_ptr<LPopupMenu>& menu = MainMenuObject();
    if (!menu)
        return;
    // The menu is unset before it is destroyed, so no main-menu reference to the freed object
    // remains.
    LSetMainMenu(nullptr);
    menu.reset();
}

void LBuildMainMenu(LApplicationCommandHost& host)
{
    LWindow* window = host.GetMainWindow();
    LPopupMenu& mainMenu = LGetMainMenuObject();
    // The old bar is detached before Create rebuilds the object, and attached again once the
    // application menu is in.
    LAttachMenuBar(window, nullptr);
    // Create starts a fresh menu, so building twice leaves one bar.
    mainMenu.Create(window, "MainMenu");
    LSetMainMenu(&mainMenu);
    mainMenu.AppendSubmenu(kApplicationMenu, 0, Count(kApplicationMenu), kApplicationKeys,
                           Count(kApplicationKeys));
    LAttachMenuBar(window, &mainMenu);
}

void LSetupMenus(LApplicationCommandHost& host, const LMenuItemDef* table, size_t count,
                 const LKeyToCommandMap* accelerators, size_t acceleratorCount)
{
    LPopupMenu& mainMenu = LGetMainMenuObject();
    // A menu without a native object is built first, so callers need not call LBuildMainMenu
    // themselves.
    if (mainMenu.Native() == nullptr)
        LBuildMainMenu(host);
    const int rows = static_cast<int>(count);
    // AppendSubmenu returns the index after the rows it consumed, so each pass adds one submenu; a
    // null table adds none.
    for (int index = 0; table != nullptr && index < rows;)
        index = mainMenu.AppendSubmenu(table, index, rows, accelerators, static_cast<int>(acceleratorCount));
    // Removing before adding keeps exactly one Window and one Help menu at the end, however often
    // this runs.
    LRemoveWindowAndHelpMenus();
    LAddWindowAndHelpMenus(host);
}

void LRemoveWindowAndHelpMenus()
{
    LPopupMenu& mainMenu = LGetMainMenuObject();
    // Repeats until no submenu of that name is left, so duplicates are removed too.
    while (mainMenu.RemoveSubmenu("Window")) {
    }
    while (mainMenu.RemoveSubmenu("Help")) {
    }
}

const char* LToolbarToggleTitle(bool toolbarVisible)
{
    return toolbarVisible ? "Hide &Toolbar" : "Show &Toolbar";
}

void LAddWindowAndHelpMenus(LApplicationCommandHost& host)
{
    LPopupMenu& mainMenu = LGetMainMenuObject();
    // Nothing is added before the menu exists.
    if (mainMenu.Native() == nullptr)
        return;
    const LMenuItemDef windowMenu[] = {
        // Alt+W is the key of Open Recording Wizard: the menu's letter is D.
        {-1, "Win&dow", -1},
        {0, nullptr, -1},
        {kCmdMaximize, "&Maximize", -1},
        {kCmdMinimize, "Mi&nimize", -1},
        {kCmdMinimizeAll, "Minimize &All", -1},
        {0, nullptr, -1},
        {kCmdBringAllToFront, "&Bring All to Front", -1},
        {kCmdArrangeInFront, "Arrange in &Front", -1},
        {0, nullptr, -1},
        {kCommandToggleToolbar, LToolbarToggleTitle(host.IsToolbarVisible()), -1},
        {-1, nullptr, -1},
    };
    mainMenu.AppendSubmenu(windowMenu, 0, Count(windowMenu), kWindowAndHelpKeys, Count(kWindowAndHelpKeys));

    // The desktop puts no search field into a help menu: the menu starts
    // with the program's help.
    char helpTitle[260];
    // The help item's title is built at run time from the full product name, plus " &Help".
    std::snprintf(helpTitle, sizeof helpTitle, "%s &Help", kFullProductName);
    const LMenuItemDef helpMenu[] = {
        {-1, "&Help", -1},
        {kCmdShowHelp, helpTitle, -1},
        {0, nullptr, -1},
        {kCmdHomePage, "&Quorin Home Page", -1},
        {kCmdSupportPage, "&Technical Support Page", -1},
        {kCmdSendFeedback, "Send &Improvement Suggestion or Feedback", -1},
        {kCmdBugReport, "Send &Bug Report", -1},
        {kCmdNewsletter, "Sign up to &Newsletter", -1},
        {0, nullptr, -1},
        {kCmdFacebookPage, "&Like Oxbel Software on Facebook", 309},
        {kCmdTwitterPage, "&Follow Oxbel Software on Twitter", 310},
        {0, nullptr, -1},
        {kCmdMakerHomePage, "&Oxbel Software Home Page", -1},
        {0, nullptr, -1},
        {kCmdCheckForUpdates, "&Check for New Version", -1},
        {-1, nullptr, -1},
    };
    mainMenu.AppendSubmenu(helpMenu, 0, Count(helpMenu), kWindowAndHelpKeys, Count(kWindowAndHelpKeys));

    // Falls back to the submenu at index 1 when none is titled File; with neither, no Close Window
    // item is added.
    LNativeMenu* file = mainMenu.FindSubmenu("File");
    if (file == nullptr)
        file = mainMenu.GetSubmenuAt(1);
    if (file != nullptr) {
        LPopupMenu::AppendSeparatorTo(file);
        LPopupMenu::AppendItemTo(file, kCmdCloseWindow, "C&lose Window", Key(0x10057));
    }
}

std::string LHomePageUrl()
{
    return LSiteUrl("/quorin/index.html");
}

std::string LSupportPageUrl()
{
    return LSiteUrl("/quorin/support.html");
}

std::string LBugReportUrl(const char* installationId, const char* crashQuery)
{
    // The crash query comes encoded already; without a recorded crash the
    // parameter is left out rather than sent empty.
    std::string url = LSiteUrl("/software/bug.html") +
                      "?software=Quorin&version=3.00MAC&iid=" + LPercentEncode(installationId, kUrlCapacity);
    if (crashQuery != nullptr && crashQuery[0] != '\0')
        url += std::string("&rdf=") + crashQuery;
    return Cut(url, kUrlCapacity);
}

std::string LNewsletterUrl(const char* email)
{
    // A null or empty address leaves out the email parameter; the menu passes "", so the URL
    // carries only software, appname and version.
    const bool known = email != nullptr && *email != '\0';
    std::string url = LSiteUrl("/software/newsletter.html") + "?software=Quorin&appname=Quorin" +
                      "&version=3.00MAC" + (known ? "&email=" : "") +
                      (known ? LPercentEncode(email, 260) : "");
    return Cut(url, kShortUrlCapacity);
}

std::string LFeedbackPageUrl(const char* suggestion)
{
    // An empty suggestion leaves out its parameter, as the menu's "" does.
    const std::string encoded = LPercentEncode(suggestion, 260);
    std::string url = LSiteUrl("/suggestions/index.html") + "?software=Quorin&version=3.00MAC";
    if (!encoded.empty())
        url += "&suggestion=" + encoded;
    return Cut(url, kShortUrlCapacity);
}

bool LOpenFeedbackPage(const char* suggestion)
{
    return LOpenURL(LFeedbackPageUrl(suggestion).c_str());
}

bool LHandleApplicationCommand(LApplicationCommandHost& host, int command, int extra)
{
    (void)extra;
    LWindow* window = host.GetMainWindow();
    // The view is null without a main window; it goes to the page openers, which report a page
    // that fails to open.
    const LViewHandle view = window != nullptr ? window->GetView() : nullptr;
    // Each command listed here returns true even when there is no window to act on.
    switch (command) {
    case kCmdAbout:
        OpenAboutBox(host);
        return true;
    case kCommandPreferences:
        host.OnPreferences();
        return true;
    case kCommandQuit:
        host.QueryQuit();
        return true;
    case kCmdCloseWindow:
    case kCommandCancel:
        // The program keeps running in the background; the reopen brings it back.
        if (window != nullptr)
            window->ShowWindow(false);
        return true;
    case kCmdHide:
        LHideApplication();
        return true;
    case kCmdShowAll:
        // Every window of the program that Hide took away comes back, owners
        // first; other programs' windows are not ours to show.
        LUnhideApplication();
        return true;
    case kCmdHideOthers:
        // Other programs' windows are not ours to hide: no menu offers it.
        return true;
    case kCmdMinimize:
        LMiniaturizeWindow(window);
        return true;
    case kCmdMinimizeAll:
        LMiniaturizeAllWindows();
        return true;
    case kCmdMaximize:
        Maximize(window);
        return true;
    case kCmdBringAllToFront:
    case kCmdArrangeInFront:
        LBringAppToFront();
        return true;
    case kCommandToggleToolbar:
        ToggleToolbar(host);
        return true;
    case kCmdQuitCancelled:
        host.OnQuitCancelled();
        return true;
    case kCommandHelp:
    case kCmdShowHelp:
        if (window != nullptr)
            window->OnHelp();
        return true;
    case kCmdHomePage:
        LOpenPageOrTell(view, LHomePageUrl());
        return true;
    case kCmdSupportPage:
        LOpenPageOrTell(view, LSupportPageUrl());
        return true;
    case kCmdSendFeedback:
        if (!LOpenFeedbackPage(""))
            LTellPageNotOpened(view);
        return true;
    case kCmdBugReport: {
        // The crash query is built into the buffer; the installation id is read from the
        // Software/IID setting, with "" when unset.
        char query[260];
        LBuildCrashReportQuery(query);
        char iid[260];
        LSettingsGetString("Software", "IID", "", iid);
        LOpenPageOrTell(view, LBugReportUrl(iid, query));
        return true;
    }
    case kCmdMakerHomePage:
        if (!LOpenProductPage("index"))
            LTellPageNotOpened(view);
        return true;
    case kCmdNewsletter:
        // The desktop keeps no mail account for programs to read.
        LOpenPageOrTell(view, LNewsletterUrl(""));
        return true;
    case kCmdFacebookPage:
        LOpenPageOrTell(view, kMakerFacebookPage);
        return true;
    case kCmdTwitterPage:
        LOpenPageOrTell(view, kMakerTwitterPage);
        return true;
    case kCmdCheckForUpdates:
        LCheckForUpdates(window);
        return true;
    case kCmdSuiteLauncher:
        LOpenSuiteLauncher(window != nullptr ? window->GetView() : nullptr, "Audio");
        return true;
    default:
        // Any command not listed goes to LOnShareCommand, whose result is returned as this
        // function's.
        return LOnShareCommand(window, command);
    }
}

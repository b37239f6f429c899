/*
 * Builds and runs the suite launcher window and turns its clicks into launches, installs and page
 * openings. OnCreate adds the tab strip, the product and featured panes, the search row and the
 * links, sizes them in character units through Layout and picks the starting tab; FillCategory
 * refills both panes each time the tab changes. The panes report clicks as inter-window messages
 * that ItemMessages passes to OnItemClick, which either opens a product's page or calls
 * RunProduct; RunProduct records the use, installs a missing program through installProgram, polls
 * until it is found and then launches it. OnDestroy stores the chosen tab and the seconds the
 * window stayed open, once per window.
 */
#include "app/program/suite/LSuiteLauncherDialog.h"

#include "app/program/RelatedPrograms.h"
#include "app/program/online/PageOpener.h"
#include "app/program/startup/LSupportServices.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LEventPump.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LScreens.h"
#include "online/LOnlineSite.h"
#include "online/LRelatedPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>

namespace {

// The featured pane offers this many tasks of the category.
constexpr int kFeaturedTaskCount = 3;

// Converts a length in character units to pixels, rounding half up: 85 units at 7.5 px per unit
// gives 637.5 + 0.5, cast to 638.
int Units(double units, float unitPx)
{
    return static_cast<int>(units * unitPx + 0.5);
}

// A copy of the text without leading or trailing spaces, tabs and line ends; null or all-blank
// text gives an empty string, so "  mp3 \n" becomes "mp3".
std::string Trimmed(const char* text)
{
    std::string s = text != nullptr ? text : "";
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // A non-blank character exists once first was found, so the last one is at or after it and the
    // length is last - first + 1.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

constexpr const char* kFullProductName = "Quorin Dizer od OD Udivezeve";

} // namespace

// data1 carries a pointer to an entry the pane owns; for kSuiteRunItem data2 says which kind: 1
// marks a featured task entry, any other value a product entry, and only that one member of the
// item is set. Other event ids are ignored.
void LSuiteLauncherDialog::ItemMessages::OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2)
{
    LSuiteItem item;
    if (eventId == kSuiteRunItem) {
        // The featured pane sends 1 here; the product pane sends 0.
        if (data2 == 1)
            item.task = reinterpret_cast<const LSuiteTaskEntry*>(data1);
        else
            item.product = reinterpret_cast<const LSuiteProductEntry*>(data1);
        dialog_->OnItemClick(kSuiteRunItem, item);
    } else if (eventId == kSuiteOpenWebPage) {
        const auto* info = reinterpret_cast<const LSuiteProductInfo*>(data1);
        // A null page pointer opens nothing.
        if (info != nullptr)
            LOpenPageOrTell(dialog_->GetView(), LSuiteProductPageUrl(info->webFolder));
    }
}

LSuiteLauncherDialog::LSuiteLauncherDialog(const char* initialTab)
{
    // Truncated to the 259 characters the buffer holds; with no tab given the buffer stays empty
    // and OnCreate falls back to the stored tab.
    if (initialTab != nullptr)
        std::snprintf(initialTab_, sizeof initialTab_, "%s", initialTab);
    // The default installer; tests replace installProgram before RunModal.
    installProgram = [](LViewHandle parent, const char* key) { return LInstallRelatedProgram(parent, key); };
}

LSuiteLauncherDialog::~LSuiteLauncherDialog()
{
    // A dialog destroyed while its window still exists closes it as cancelled first, so no window
    // outlives the object.
    if (IsWindow())
        EndDialog(kCommandCancel);
}

// The starting size only: Layout later sets the client size to what the controls need.
bool LSuiteLauncherDialog::Create(LViewHandle parentView)
{
    // Sized by OnCreate to what it holds.
    return CreateCocoaWindow(Units(85, CharWidthPx()), Units(30, CharHeightPx()),
                             kWindowStyleTitled | kWindowStyleClosable, false, parentView);
}

void LSuiteLauncherDialog::RunModal(LViewHandle parentView)
{
    // Creation happens only once; when it fails nothing is shown.
    if (!IsWindow() && !Create(parentView))
        return;
    // Centred on the parent's window when a parent view is given, else on the screen.
    DoModal(LGetWindowFromView(parentView),
            parentView != nullptr ? LPlacementCenterOnParent : LPlacementCenterOnScreen);
}

void LSuiteLauncherDialog::OnCreate()
{
    // The start of the open time OnDestroy adds to the usage total.
    openedAt_ = std::time(nullptr);
    SetTitle("Oxbel Software Suite");

    AddTabView(kTabs, -1, kTabChanged);
    // One tab per category at the same index: SelectedTabName relies on tab i showing
    // categories_[i].
    categories_ = LSuiteCategories();
    for (size_t i = 0; i < categories_.size(); ++i)
        InsertTab(kTabs, static_cast<int>(i), categories_[i].c_str());

    AddScrollPaintControl(kProducts, false, true);
    // Each pane is attached to its control id before Layout places it.
    products_.AttachPane(this, kProducts);
    AddPaintControl(kFeatured);
    featured_.AttachPane(this, kFeatured);

    AddImageControlNoRect(kSearchIcon);
    SetImageControlResource(kSearchIcon, 316);
    AddTextInput(kSearchText, false);
    SetPromptText(kSearchText, "Search for more software");
    AddButtonNoRect(kSearchButton, "Search");
    AddImageControlNoRect(kMoreImage);
    SetImageControlResource(kMoreImage, 318);
    AddHyperLink(kMoreLink, "See more of our software", "", 0, 0, 10, 10);
    AddImageControlNoRect(kNewsletterImage);
    SetImageControlResource(kNewsletterImage, 320);
    AddHyperLink(kNewsletterLink, "Subscribe to our newsletter", "", 0, 0, 10, 10);
    AddButtonNoRect(kWebButton, "");
    SetButtonImage(kWebButton, 317);
    // A right click on the web button sends kWebsiteMenu, which opens the website menu.
    SetRightClickCommand(kWebButton, kWebsiteMenu);
    const ToolTipEntry tips[] = {
        {kMoreLink, "See the complete list of products made by Oxbel Software"},
        {kNewsletterLink, "Subscribe to our newsletter announcing new and updated products"},
        {kWebButton, "Click to visit our website"},
    };
    // The count matches the three entries of tips.
    SetToolTips(tips, 3, nullptr, 0);
    CreateTooltip();

    // Both events the panes send must be registered, or their clicks never reach ItemMessages.
    messages_.Register(this, kSuiteRunItem);
    messages_.Register(this, kSuiteOpenWebPage);

    // The panes are attached by now; Layout needs the featured pane's fonts to measure its height.
    Layout();

    // The tab asked for, else the one used last; the first when none matches.
    char wanted[260];
    if (initialTab_[0] != '\0')
        std::snprintf(wanted, sizeof wanted, "%s", initialTab_);
    else
        LSettingsGetString("Settings", "SelectedTab", "Audio", wanted);
    // With no case-insensitive match the first tab stays selected; with several matches the last
    // one wins.
    int selected = 0;
    for (size_t i = 0; i < categories_.size(); ++i)
        if (strcasecmp(categories_[i].c_str(), wanted) == 0)
            selected = static_cast<int>(i);
    SelectTabByIndex(kTabs, selected);
    // Recorded after the selection so OnDestroy can tell whether the user changed tabs.
    openedOnTab_ = SelectedTabName();
    FillCategory();
}

void LSuiteLauncherDialog::Layout()
{
    const float hu = CharWidthPx();
    const float vu = CharHeightPx();
    // W is the full width, M the side margin, G a small vertical gap and L a text line, all from
    // the font's character size.
    const int W = Units(85, hu);
    const int M = Units(1.25, hu);
    const int G = Units(0.59, vu);
    const int L = Units(1.23, vu);

    int y = G;
    // The tab strip: the panes below show the selected tab.
    SetControlRect(kTabs, M, y, W - 2 * M, L + G);
    // Past the tab strip (L + G) and a gap below it.
    y += L + 2 * G;
    const int paneX = 2 * M;
    const int paneW = W - 4 * M;
    // The product list gets a fixed height of 16 lines and scrolls within it.
    products_.SetRect(paneX, y, paneW, Units(16, vu));
    y += Units(16, vu) + G;
    // Five lines of the window's font, or more where the heading and the
    // three featured tasks in this system's fonts need more: the last task
    // is never cut at the pane's foot.
    SetControlRect(kFeatured, paneX, y, paneW, Units(5, vu));
    // The rect just set gives the pane the width that ContentHeight wraps the heading to; the
    // final rect then takes the larger height.
    const int featuredH = std::max(Units(5, vu), featured_.ContentHeight(kFeaturedTaskCount));
    SetControlRect(kFeatured, paneX, y, paneW, featuredH);
    y += featuredH + 2 * G;

    // The search row.
    const int icon = Units(4, hu);
    // The row is as tall as the larger of the icon and a text line plus a gap; each control is
    // centred vertically in it.
    const int rowH = std::max(icon, L + G);
    const int buttonW = Units(12, hu);
    SetControlRect(kSearchIcon, paneX, y + (rowH - icon) / 2, icon, icon);
    // The text box takes the width left after the icon, two margins and the search button.
    SetControlRect(kSearchText, paneX + icon + M, y + (rowH - L - G / 2) / 2, paneW - icon - 2 * M - buttonW,
                   L + G / 2);
    SetControlRect(kSearchButton, paneX + paneW - buttonW, y + (rowH - L - G) / 2, buttonW, L + G);
    y += rowH + 2 * G;

    // The links, one line apart; the web button at the right beside them.
    const int linkW = paneW - icon - M - Units(12, hu) - M;
    // The link icons are L square and centred in the icon column; the link width leaves room for
    // the web button at the right.
    SetControlRect(kMoreImage, paneX + (icon - L) / 2, y, L, L);
    SetControlRect(kMoreLink, paneX + icon + M, y, linkW, L);
    // The web button spans both link lines: two lines and the gap between them.
    SetControlRect(kWebButton, paneX + paneW - Units(12, hu), y, Units(12, hu), 2 * L + G);
    y += L + G;
    SetControlRect(kNewsletterImage, paneX + (icon - L) / 2, y, L, L);
    SetControlRect(kNewsletterLink, paneX + icon + M, y, linkW, L);
    y += L + 2 * G;
    // The last y is the content's foot, so the client area fits everything laid out.
    SetClientSize(W, y);
}

void LSuiteLauncherDialog::OnDestroy()
{
    // closed_ makes the settings writes happen at most once; unregistering and destroying the
    // panes run on every call.
    if (!closed_) {
        closed_ = true;
        // The tab is remembered when the user chose another one: a window
        // only opened and closed stores nothing.
        if (SelectedTabName() != openedOnTab_)
            LSettingsSetString("Settings", "SelectedTab", SelectedTabName().c_str());
        // Whole seconds the window was open, rounded and added to the running total under "os".
        const double open = std::difftime(std::time(nullptr), openedAt_);
        LSettingsSetInt("SuiteUsage", "os",
                        LSettingsGetInt("SuiteUsage", "os", 0) + static_cast<int64_t>(std::lround(open)));
    }
    messages_.Unregister();
    products_.Destroy();
    featured_.Destroy();
}

std::string LSuiteLauncherDialog::SelectedTabName() const
{
    const int index = GetCurrentTab(kTabs);
    // An index outside the categories, such as -1 with nothing selected, falls back to the first
    // category, or to an empty name with none.
    if (index < 0 || index >= static_cast<int>(categories_.size()))
        return categories_.empty() ? std::string() : categories_.front();
    return categories_[static_cast<size_t>(index)];
}

void LSuiteLauncherDialog::FillCategory()
{
    // Clearing the panes frees the entries pending_ may point to, so it is reset with them.
    products_.Clear();
    featured_.Clear();
    pending_ = {};
    const std::string tab = SelectedTabName();
    std::vector<size_t> rows;
    // The product pane takes every task of the tab whose product info is found; rows keeps their
    // indices into LSuiteTasks.
    for (size_t i = 0; i < std::size(LSuiteTasks); ++i) {
        const LSuiteTask& task = LSuiteTasks[i];
        if (strcasecmp(task.category, tab.c_str()) != 0)
            continue;
        const LSuiteProductInfo* info = LSuiteFindProductInfo(task.name);
        if (info == nullptr)
            continue;
        products_.AddTask(&task, info, &LIsSuiteProductInstalled);
        rows.push_back(i);
    }
    // Three tasks at random, each at most once (all of them when fewer).
    std::vector<size_t> offered;
    // The own product is never featured.
    for (size_t row : rows)
        if (std::strcmp(LSuiteTasks[row].name, kSuiteOwnProduct) != 0)
            offered.push_back(row);
    // A newly seeded generator each fill, so the featured choice differs between fills; for rows
    // {4, 7, 9, 12, 15} a shuffle to {12, 4, 15, 9, 7} keeps {12, 4, 15}, sorted back to table
    // order {4, 12, 15}.
    std::shuffle(offered.begin(), offered.end(), std::mt19937(std::random_device{}()));
    offered.resize(std::min<size_t>(kFeaturedTaskCount, offered.size()));
    std::sort(offered.begin(), offered.end());
    for (size_t row : offered)
        featured_.AddTask(&LSuiteTasks[row], LSuiteFindProductInfo(LSuiteTasks[row].name),
                          &LIsSuiteProductInstalled);

    // The scroller returns to the top by shrinking the content; Relayout then measures the new
    // rows and gives the content its height again.
    products_.ScrollToTop();
    featured_.Invalidate();
    products_.Relayout();
}

void LSuiteLauncherDialog::OnItemClick(int action, const LSuiteItem& item)
{
    const LSuiteProductInfo* info = item.Info();
    // An item with neither a task nor a product does nothing.
    if (info == nullptr)
        return;
    if (action == kSuiteRunItem)
        RunProduct(item);
    else
        LOpenPageOrTell(GetView(), LSuiteProductPageUrl(info->webFolder));
}

bool LSuiteLauncherDialog::RunProduct(const LSuiteItem& item)
{
    const LSuiteProductInfo* info = item.Info();
    if (info == nullptr)
        return false;
    const std::string key = LSuiteProductKeyFromName(info->name);
    const bool installed = LIsRelatedProgramInstalled(key.c_str());
    // The featured task's own task text; product rows and tasks without one record an empty task.
    const char* task = item.task != nullptr && item.task->task != nullptr ? item.task->task->task : "";
    // The use is recorded before any install, with the installed state at the click, so failed and
    // stopped installs are counted too.
    LSuiteRecordLinkUse(key.c_str(), SelectedTabName().c_str(), task, installed);
    if (!installed) {
        // With no installer set the result counts as a failure (2).
        const int result = installProgram ? installProgram(GetView(), key.c_str()) : 2;
        if (result == 1)
            return false; // the user stopped it: nothing to say
        if (result != 0) {
            const std::string text = std::string(kFullProductName) +
                                     " cannot launch the program required to perform the selected task. "
                                     "Please download it from " +
                                     LSiteUrl("/software/index.html") + " and try again.";
            LMessageBox box(GetView(), text.c_str(), kFullProductName);
            box.style = LMessageBoxCriticalStyle;
            box.SetButton(1, "OK");
            box.Show();
            return false;
        }
        // A successful install still has to be found before the launch goes ahead.
        if (!WaitUntilInstalled(key.c_str()))
            return false;
    }
    // A nonzero result from the launch means it did not start; no message is shown here.
    if (LLaunchRelatedProgram(key.c_str(), {}) != 0)
        return false;
    // A repaint lets the row's button show its new installed label.
    products_.Relayout();
    return true;
}

bool LSuiteLauncherDialog::WaitUntilInstalled(const char* key)
{
    // Finding the program is what counts, not the install's answer (an
    // install that another copy of Quorin runs at the same time may still be
    // putting it in place): it is looked for once a second, with the window
    // kept responsive, and given up when the window goes or the time is over.
    for (int second = 0; !LIsRelatedProgramInstalled(key); ++second) {
        // With installedWaitSeconds 30 this waits at most 30 times of one second; a window gone in
        // between stops it at once.
        if (second >= installedWaitSeconds || !IsWindow())
            return false;
        // The wait also ends early when the window goes.
        LWaitWithMessagePump([&] { return !IsWindow(); }, true, 1000);
    }
    // A program found just as the window closed still gives false.
    return IsWindow();
}

void LSuiteLauncherDialog::ShowLaunchMenu()
{
    // A featured task marking takes precedence over a product row; with neither marked no menu
    // opens. pending_ keeps the item until kRunPending runs it.
    pending_ = {};
    if (featured_.Marked() != nullptr)
        pending_.task = featured_.Marked();
    else if (products_.Marked() != nullptr)
        pending_.product = products_.Marked();
    else
        return;
    LPopupMenu menu;
    menu.Create(this, "");
    menu.AddItem(kRunPending, "Launch...");
    TrackPopupMenu(&menu, false);
}

void LSuiteLauncherDialog::ShowWebsiteMenu()
{
    LPopupMenu menu;
    menu.Create(this, "");
    menu.AddItem(kVisitWebsite, "Visit Our Website");
    menu.AddItem(kWebsiteTip, "What's This?");
    // Below the button, as a drop-down opens; at the pointer should the
    // button not be on a screen.
    double x = 0, y = 0;
    // Without a drop-down origin for the button the menu opens at the pointer.
    if (LGetDropDownOrigin(GetControl(kWebButton), &x, &y))
        menu.TrackPopup(this, true, x, y);
    else
        TrackPopupMenu(&menu, false);
}

void LSuiteShowLaunchMenu(LWindow* window)
{
    // The panes know their owner only as an LWindow; an owner of any other type is ignored.
    if (auto* dialog = dynamic_cast<LSuiteLauncherDialog*>(window))
        dialog->ShowLaunchMenu();
}

void LSuiteLauncherDialog::Search()
{
    char text[1024];
    // At most 1023 characters of the search text are read.
    GetControlTextN(kSearchText, text, sizeof text);
    if (Trimmed(text).empty()) {
        ShowBubbleTip(kSearchButton, "Please enter keywords to search for");
        return;
    }
    // The desktop keeps no mail address for programs to read.
    LOpenPageOrTell(GetView(), LSuiteSearchUrl(text, ""));
}

void LSuiteLauncherDialog::OnCommand(int command, int extra)
{
    switch (command) {
    case kRunPending: {
        // Copied and cleared first, so the pending item is run once and cannot be run again by a
        // later command.
        const LSuiteItem item = pending_;
        pending_ = {};
        if (item.Info() != nullptr)
            RunProduct(item);
        return;
    }
    case kLaunchMenu:
        ShowLaunchMenu();
        return;
    case kTabChanged:
        FillCategory();
        return;
    case kWebsiteMenu:
        ShowWebsiteMenu();
        return;
    // A plain click on the web button and the menu's visit item do the same.
    case kWebButton:
    case kVisitWebsite:
        if (!LOpenProductPage("index"))
            LTellPageNotOpened(GetView());
        return;
    case kWebsiteTip:
        ShowBubbleTip(kWebButton, "Click to visit our website");
        return;
    case kSearchButton:
        Search();
        return;
    case kMoreLink:
        LOpenPageOrTell(GetView(), LSiteUrl("/software/index.html"));
        return;
    case kNewsletterLink:
        LOpenPageOrTell(GetView(), LSiteUrl("/software/newsletter.html"));
        return;
    default:
        // Commands of no one here go to the base window.
        LWindow::OnCommand(command, extra);
    }
}

void LOpenSuiteLauncherDialog(LViewHandle parentView, const char* initialTab)
{
    // "oi" counts openings over a parent view, "oe" those without one; each opening adds 1 before
    // the window shows.
    const char* name = parentView != nullptr ? "oi" : "oe";
    LSettingsSetInt("SuiteUsage", name, LSettingsGetInt("SuiteUsage", name, 0) + 1);
    LSuiteLauncherDialog dialog(initialTab);
    // Returns when the modal window closes; the dialog lives on this stack frame until then.
    dialog.RunModal(parentView);
}

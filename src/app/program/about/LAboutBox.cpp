/*
 * Builds the About panel: a tab view whose first page holds the icon, four labels and a web link,
 * and whose other two pages share one read-only edit view that is refilled with the licence terms
 * or the credits. Open creates the window at the compact first-page size; OnCreate then adds every
 * control, gathers the credits and lays out the first page. A tab change arrives through
 * OnCommand, and OnTabChanged swaps the text and calls LayoutVersionPage or LayoutTextPage. Each
 * of these resizes the window and sets firstPageShown_, which ShowFirstPageControls reads to show
 * or hide the first page's controls together.
 */
#include "app/program/about/LAboutBox.h"

#include "app/program/menus/LApplicationMenus.h"
#include "foundation/process/LRegistries.h"
#include "foundation/settings/LSharedSettings.h"
#include "gui/controls/LControlStyles.h"
#include "gui/controls/LPaintContext.h"
#include "gui/framework/LScreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Sizes are in character cells and become pixels through Units. With 8 px per cell, 42.5 cells
// give 340 px; with 7 px they give 297.5, which rounds to 298.
constexpr double kVersionPageWidth = 42.5;
constexpr double kVersionPageHeight = 15;
constexpr double kTextPageWidth = 62.5;
constexpr double kTextPageHeight = 35.3;

// These are shown and hidden as one group. The tab view and the shared text view are not among
// them, so they stay under the layout functions' own control.
const int kFirstPageControls[] = {LAboutBox::kIcon,        LAboutBox::kProductName, LAboutBox::kVersion,
                                  LAboutBox::kDistributor, LAboutBox::kDetail,      LAboutBox::kWebLink};

int Units(double units, float unitPx)
{
    // Adding 0.5 before truncating rounds a non-negative size to the nearest pixel.
    return static_cast<int>(units * unitPx + 0.5);
}

// The label font of the control times scale, bold when asked.
void SetLabelFont(LWindow* window, int id, float scale, bool bold)
{
    LGuiFont font;
    LGuiFont::CreateDerived(&font, window->GetControl(id), nullptr, bold ? 2 : 0, 0, 0, 0, scale);
    window->SetControlFont(window->GetControl(id), &font);
}

} // namespace

LAboutBox::LAboutBox()
{
    SetTitle("About Quorin");
}

LAboutBox::~LAboutBox()
{
    // A box still open when destroyed is ended as if confirmed, so the window does not outlive its
    // object.
    if (IsWindow())
        EndDialog(kCommandOK);
}

std::string LAboutBox::DistributorName()
{
    char name[260];
    // When the shared settings hold no name, the built-in default is used.
    LSharedSettingsGetString("Distributor", "Name", "Oxbel Software", name);
    return name;
}

std::string LAboutBox::DistributorUrl()
{
    char url[260];
    // When no address is stored, the program's home page is used. The check below looks for the
    // scheme anywhere in the address, not only at its start.
    LSharedSettingsGetString("Distributor", "URL", LHomePageUrl().c_str(), url);
    std::string address = url;
    // The stored addresses are plain web addresses, secure or not.
    if (address.find("http://") == std::string::npos && address.find("https://") == std::string::npos)
        address = "http://" + address;
    return address;
}

const char* LAboutBox::LicenseTermsText()
{
    return "Quorin Licence Terms\n"
           "\n"
           "Quorin is copyright Oxbel Software. All rights reserved.\n"
           "\n"
           "You may install and use Quorin on computers that you own or control, to record, restore, convert "
           "and burn audio for your own purposes. You may not sell, rent or lend the program, and you may "
           "not "
           "remove its copyright notices.\n"
           "\n"
           "Recordings you make with Quorin are yours. Respect the rights of the owners of the music you "
           "record: many records and tapes may be copied for your own use only.\n"
           "\n"
           "The program is provided \"as is\", without warranty of any kind, express or implied, including "
           "but not limited to the warranties of merchantability, fitness for a particular purpose and "
           "non-infringement. In no event shall Oxbel Software be liable for any claim, damages or other "
           "liability arising from the use of the program.\n"
           "\n"
           "Components that the program loads at run time (such as the MP3 encoder) are covered by their own "
           "licences, listed under Credits.\n";
}

bool LAboutBox::Open(LWindow* parent)
{
    // A box that is already open only comes forward. One that is in the middle of closing is
    // created anew instead.
    if (IsWindow() && !IsClosing()) {
        ShowWindow(true);
        return true;
    }
    usePanel = true;
    const int width = Units(kVersionPageWidth, CharWidthPx());
    const int height = Units(kVersionPageHeight, CharHeightPx());
    // The window starts at the same size LayoutVersionPage gives it, so showing the first tab does
    // not make it jump.
    if (!CreateCocoaWindow(width, height, kWindowStyleTitled | kWindowStyleClosable, true,
                           parent != nullptr ? parent->GetView() : nullptr))
        return false;
    SetTitle("About Quorin");
    return ShowModeless(parent, parent != nullptr ? LPlacementCenterOnParent : LPlacementCenterOnScreen);
}

void LAboutBox::OnCreate()
{
    // kTabChanged has the same value as kTabs, and OnCommand sends every command with that value
    // to OnTabChanged.
    AddTabView(kTabs, -1, kTabChanged);
    InsertTab(kTabs, 0, "About");
    InsertTab(kTabs, 1, "License Terms");
    InsertTab(kTabs, 2, "Credits");

    AddImageControlNoRect(kIcon);
    SetImageControlResource(kIcon, 304);
    AddStaticText(kProductName, "Quorin");
    SetLabelFont(this, kProductName, 1.25f, true);
    AddStaticText(kVersion, "Version 3.00");
    SetLabelFont(this, kVersion, 0.8f, false);
    char distributor[300];
    std::snprintf(distributor, sizeof distributor, "Distributed by %s", DistributorName().c_str());
    AddStaticText(kDistributor, distributor);
    SetLabelFont(this, kDistributor, 0.8f, false);
    AddStaticText(kDetail, detailText_.Text());
    SetLabelFont(this, kDetail, 0.8f, false);
    for (int id : {kProductName, kVersion, kDistributor, kDetail})
        SetStaticTextStyle(id, 2, 1);
    const std::string url = DistributorUrl();
    // The rectangle given here is only a start; LayoutFirstPageControls places the link.
    AddHyperLink(kWebLink, "Quorin Web Page", url.c_str(), 0, -300, 100, 20);
    LEditFlags textFlags;
    textFlags.readOnly = true;
    textFlags.border = true;
    textFlags.verticalScroller = true;
    // One edit view serves both text tabs. It stays hidden until a text page is laid out.
    AddEditViewNoRect(kText, &textFlags);
    ShowControl(kText, false);

    int area[4] = {};
    LGetWindowWorkArea(GetView(), area);
    textWidth_ = area[2] - area[0];
    textLeft_ = textWidth_ / 2;
    textTop_ = (area[3] - area[1] - Units(kTextPageHeight, CharHeightPx()) - area[1]) / 2;

    licenseTerms_.Assign(LicenseTermsText());
    credits_.Assign("");
    LStringLongTemplate<char> second;
    LGetRegisteredNotices(&credits_, &second);
    // The second set of notices is added only when it has text, after a line break, so no empty
    // line trails the credits.
    if (second.Text()[0] != '\0') {
        std::string all = std::string(credits_.Text()) + "\r\n" + second.Text();
        credits_.Assign(all.c_str());
    }

    // Controls are placed, then tab 0 is selected, then LayoutVersionPage sets the tab frame and
    // makes the first-page controls visible.
    LayoutFirstPageControls();
    SelectTabByIndex(kTabs, 0);
    LayoutVersionPage();
}

void LAboutBox::OnCommand(int command, int extra)
{
    if (command == kTabChanged) {
        OnTabChanged();
        return;
    }
    LWindow::OnCommand(command, extra);
}

void LAboutBox::OnTabChanged()
{
    // The text is set before LayoutTextPage so that the view, once shown, already holds the page
    // it belongs to.
    switch (GetCurrentTab(kTabs)) {
    case 0:
        LayoutVersionPage();
        break;
    case 1:
        SetControlText(kText, licenseTerms_.Text());
        LayoutTextPage();
        break;
    case 2:
        SetControlText(kText, credits_.Text());
        LayoutTextPage();
        break;
    default:
        break;
    }
}

void LAboutBox::ShowFirstPageControls()
{
    // The visibility follows firstPageShown_, so callers must set that flag before calling this.
    for (int id : kFirstPageControls)
        ShowControl(id, firstPageShown_);
    Redraw();
}

// The first page's controls stand inside the tab control's frame, under its
// tabs: the icon, the four labels and the link, one below the other.
void LAboutBox::LayoutFirstPageControls()
{
    const float hu = CharWidthPx();
    const float vu = CharHeightPx();
    const int width = Units(kVersionPageWidth, hu);
    const int height = Units(kVersionPageHeight, vu);
    // The icon is 64 points, scaled to the screen.
    const int icon = static_cast<int>(64 * GetScaleFactor());
    const int my = Units(0.59, vu);
    int gap = my;
    const int top = Units(1.2, vu) + 2 * gap;
    const int linkHeight = Units(1.23, vu);
    const int labels[] = {kProductName, kVersion, kDistributor, kDetail};
    // The name is measured in its own larger font; the other labels are one
    // line of the system label font.
    int heights[4];
    for (int i = 0; i < 4; ++i)
        heights[i] = i == 0 ? GetControlTextHeight(labels[i], "Quorin", width) + 4
                            : GetLabelTextHeight("Quorin", width);
    // The column must end inside the tab control's frame (its bottom edge is
    // a margin above the window's). Label fonts taller than the character
    // cell would push the link out of sight: then the smaller labels take
    // the height of a line of their own font, and the gaps give up what is
    // still missing.
    const int room = height - my - 1 - top;
    auto used = [&] { return icon + heights[0] + heights[1] + heights[2] + heights[3] + linkHeight; };
    // The column holds five gaps: one under the icon, one under each of the four labels. Labels
    // are first shrunk to their own font's line height.
    if (used() + 5 * gap > room)
        for (int i = 1; i < 4; ++i)
            heights[i] = std::min(heights[i], GetControlTextHeight(labels[i], "Quorin", width));
    // If the column still overflows, the gaps share what room is left. With a room of 150, 140
    // used and a gap of 5, 140 + 25 > 150, so the gap becomes 10 / 5 = 2. With no room left the
    // gap is 0.
    if (used() + 5 * gap > room)
        gap = std::max(0, (room - used()) / 5);

    SetControlRect(kIcon, (width - icon) / 2, top, icon, icon);
    int y = top + icon + gap;
    for (int i = 0; i < 4; ++i) {
        SetControlRect(labels[i], 0, y, width, heights[i]);
        y += heights[i] + gap;
    }
    const int textWidth = MeasureControlText(kWebLink, "Quorin Web Page");
    SetControlRect(kWebLink, (width - textWidth) / 2 + 12, y, textWidth, linkHeight);
}

void LAboutBox::LayoutVersionPage()
{
    ShowControl(kText, false);
    Redraw();
    const int mx = Units(1.25, CharWidthPx());
    const int my = Units(0.59, CharHeightPx());
    const int width = Units(kVersionPageWidth, CharWidthPx());
    const int height = Units(kVersionPageHeight, CharHeightPx());
    // The tab frame is inset by one margin on each side of the compact window.
    SetControlRect(kTabs, mx, my, width - 2 * mx, height - 2 * my);
    firstPageShown_ = true;
    ShowFirstPageControls();
    ResizeWindow(width, height, true);
}

void LAboutBox::LayoutTextPage()
{
    const int mx = Units(1.25, CharWidthPx());
    const int my = Units(0.59, CharHeightPx());
    int width = Units(kTextPageWidth, CharWidthPx());
    int height = Units(kTextPageHeight, CharHeightPx());
    // The text pages are tall: on a short screen (a laptop's 800 lines, or
    // a screen at twice the scale) they would reach below its foot. They
    // take at most the work area less the window's frame, the text scrolls,
    // and the window moves onto the work area.
    int area[4] = {};
    LGetWindowWorkArea(GetView(), area);
    // An empty or failed work area leaves the full page size uncapped.
    if (area[2] > area[0] && area[3] > area[1]) {
        int frameW = 0, frameH = 0, viewW = 0, viewH = 0;
        GetClientSize(&frameW, &frameH); // the whole frame, title bar included
        GetWindowSize(&viewW, &viewH);   // the content
        // The frame's extra width and height are taken off the work area. For example, with a work
        // area 775 lines high and a frame 28 lines taller than its content, the height is capped
        // at 747.
        width = std::min(width, area[2] - area[0] - std::max(0, frameW - viewW));
        height = std::min(height, area[3] - area[1] - std::max(0, frameH - viewH));
    }
    const int tabs = Units(1.2, CharHeightPx());
    // The window is resized before KeepOnScreen so that it is moved at its final size.
    ResizeWindow(width, height, true);
    KeepOnScreen();
    SetControlRect(kTabs, mx, my, width - 2 * mx, height - 2 * my);
    // The text view sits a further margin inside the tab frame, below the tab strip.
    SetControlRect(kText, 2 * mx, tabs + 2 * my, width - 4 * mx, height - tabs - 4 * my);
    firstPageShown_ = false;
    ShowFirstPageControls();
    ShowControl(kText, true);
    Redraw();
}

void LAboutBox::Refresh()
{
    // The detail and name texts are set again, and the first-page controls take the visibility of
    // the current tab.
    SetControlText(kDetail, detailText_.Text());
    SetControlText(kProductName, "Quorin");
    ShowFirstPageControls();
    Redraw();
}

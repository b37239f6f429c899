// The About box: its pages and sizes at scale 1 and 2, the distributor from
// the shared settings, and its end with the main window.

#include "DialogAnswerer.h"
#include "app/program/about/LAboutBox.h"
#include "app/program/online/PageOpener.h"
#include "foundation/process/LProcessStartup.h"
#include "foundation/settings/LSharedSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LLinkOpener.h"
#include "gui/framework/LScreens.h"
#include "gui/qt/LQtView.h"
#include "online/RecordedOpener.h"
#include "support/TempHome.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using quorin::test::GuiApp;
using quorin::test::PumpFor;
using quorin::test::PumpUntil;

namespace {

const int kFirstPage[] = {LAboutBox::kIcon,        LAboutBox::kProductName, LAboutBox::kVersion,
                          LAboutBox::kDistributor, LAboutBox::kDetail,      LAboutBox::kWebLink};

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
};

Rect ControlRect(const LAboutBox& about, int id)
{
    Rect r;
    EXPECT_TRUE(about.GetControlRect(id, &r.x, &r.y, &r.w, &r.h)) << id;
    return r;
}

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The tab control keeps a margin of 1.25 character widths and 0.59
// character heights on every side; the first page's controls lie inside
// its frame, below its tabs, so none is cut by the window's edge.
void CheckFirstPageLayout(const LAboutBox& about)
{
    const double cw = about.CharWidthPx(), ch = about.CharHeightPx();
    const int mx = static_cast<int>(1.25 * cw + 0.5), my = static_cast<int>(0.59 * ch + 0.5);
    Rect window;
    about.GetWindowSize(&window.w, &window.h);
    const Rect tabs = ControlRect(about, LAboutBox::kTabs);
    const double s = about.GetScaleFactor();
    EXPECT_NEAR(tabs.x, mx, s);
    EXPECT_NEAR(tabs.y, my, s);
    EXPECT_NEAR(tabs.w, window.w - 2 * mx, s);
    EXPECT_NEAR(tabs.h, window.h - 2 * my, s);
    for (int id : kFirstPage) {
        const Rect r = ControlRect(about, id);
        EXPECT_GT(r.h, 0) << id;
        EXPECT_TRUE(Inside(r, window)) << id << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h
                                       << " in " << window.w << "x" << window.h;
        EXPECT_GE(r.y, tabs.y + static_cast<int>(1.2 * ch)) << id << " under the tabs";
    }
    // The link follows the labels in order, below the detail line.
    const Rect detail = ControlRect(about, LAboutBox::kDetail);
    EXPECT_GE(ControlRect(about, LAboutBox::kWebLink).y, detail.y + detail.h);
}

void CheckPagesAtScale(const char* scale)
{
    quorin::test::TempHome home;
    GuiApp(scale);
    const double s = std::atof(scale);
    LProcessStaticInit(); // the notices the credits list
    LAboutBox about;
    ASSERT_TRUE(about.Open(nullptr));
    ASSERT_TRUE(PumpUntil([&] { return about.IsVisible(); }));

    // Sized in character cells (measured from the system font), rounded
    // in points.
    const double cw = about.CharWidthPx(), ch = about.CharHeightPx();
    EXPECT_GE(cw, 5 * s);
    EXPECT_GE(ch, 10 * s);
    int w = 0, h = 0;
    about.GetWindowSize(&w, &h);
    EXPECT_NEAR(w, 42.5 * cw, s);
    EXPECT_NEAR(h, 15 * ch, s);
    EXPECT_TRUE(about.IsFirstPageShown());
    for (int id : kFirstPage)
        EXPECT_TRUE(about.IsControlVisible(id)) << id;
    EXPECT_FALSE(about.IsControlVisible(LAboutBox::kText));
    char text[260];
    EXPECT_STREQ(about.GetStaticText(LAboutBox::kProductName, text), "Quorin");
    EXPECT_STREQ(about.GetStaticText(LAboutBox::kVersion, text), "Version 3.00");
    EXPECT_STREQ(about.GetStaticText(LAboutBox::kDistributor, text), "Distributed by Oxbel Software");
    // The icon is centred and its side is 64 points.
    int x = 0, y = 0, iw = 0, ih = 0;
    ASSERT_TRUE(about.GetControlRect(LAboutBox::kIcon, &x, &y, &iw, &ih));
    EXPECT_EQ(iw, static_cast<int>(64 * s));
    EXPECT_NEAR(x, (w - iw) / 2, 1);
    CheckFirstPageLayout(about);

    // The compact box at the foot of the work area, where a user may have
    // put it: the tall pages must not reach below it.
    {
        int area[4] = {};
        LGetWindowWorkArea(about.GetView(), area);
        int frameW = 0, frameH = 0;
        about.GetClientSize(&frameW, &frameH);
        about.MoveWindow(area[0], area[3] - frameH);
        PumpFor(20);
    }
    struct Page
    {
        int tab;
        std::string text;
    } const pages[] = {{1, about.GetLicenseTerms().Text()}, {2, about.GetCredits().Text()}};
    for (const Page& page : pages) {
        about.SelectTabByIndex(LAboutBox::kTabs, page.tab);
        about.OnTabChanged();
        about.GetWindowSize(&w, &h);
        // As large as the text page is, or as the work area leaves room
        // for; the whole window lies on the work area.
        int area[4] = {};
        LGetWindowWorkArea(about.GetView(), area);
        int frameW = 0, frameH = 0;
        about.GetClientSize(&frameW, &frameH);
        EXPECT_NEAR(w, std::min(62.5 * cw, area[2] - area[0] - (frameW - w + 0.0)), s);
        EXPECT_NEAR(h, std::min(35.3 * ch, area[3] - area[1] - (frameH - h + 0.0)), s);
        int left = 0, top = 0;
        about.GetWindowPos(&left, &top);
        EXPECT_GE(left, area[0]);
        EXPECT_GE(top, area[1]);
        EXPECT_LE(left + frameW, area[2]);
        EXPECT_LE(top + frameH, area[3]) << "the page " << page.tab << " reaches below the screen's foot";
        EXPECT_FALSE(about.IsFirstPageShown());
        for (int id : kFirstPage)
            EXPECT_FALSE(about.IsControlVisible(id)) << id;
        EXPECT_TRUE(about.IsControlVisible(LAboutBox::kText));
        // The text sits inside the tab control's frame, a margin further in.
        const Rect window{0, 0, w, h};
        const Rect tabs = ControlRect(about, LAboutBox::kTabs);
        const Rect text = ControlRect(about, LAboutBox::kText);
        EXPECT_TRUE(Inside(tabs, window));
        EXPECT_TRUE(Inside(text, tabs));
        EXPECT_GT(text.x, tabs.x);
        EXPECT_GT(text.y, tabs.y + static_cast<int>(ch));
        // Shown as lines: the notices' CR LF ends become plain line ends.
        std::string shown = page.text;
        std::erase(shown, '\r');
        std::string view;
        about.GetControlTextLong(LAboutBox::kText, view);
        EXPECT_EQ(view, shown);
        EXPECT_FALSE(page.text.empty());
    }
    EXPECT_NE(std::string(about.GetCredits().Text()).find("LAME"), std::string::npos);

    // Back on the first tab: the compact size and its six controls.
    about.SelectTabByIndex(LAboutBox::kTabs, 0);
    about.OnTabChanged();
    about.GetWindowSize(&w, &h);
    EXPECT_NEAR(w, 42.5 * cw, s);
    for (int id : kFirstPage)
        EXPECT_TRUE(about.IsControlVisible(id)) << id;
    EXPECT_FALSE(about.IsControlVisible(LAboutBox::kText));
    CheckFirstPageLayout(about);
}

TEST(AboutBox, PagesAtScale1)
{
    if (quorin::test::RanAloneAtScale("1"))
        return;
    CheckPagesAtScale("1");
}

TEST(AboutBox, PagesAtScale2)
{
    if (quorin::test::RanAloneAtScale("2"))
        return;
    CheckPagesAtScale("2");
}

// A character cell of 8 x 17 pixels: the compact page is 340 x 255 with the
// tab control at (10, 10, 320, 235); the text page is 500 x 600 with the
// text at (20, 40, 460, 540).
TEST(AboutBox, PageLayoutsInCharacterCells)
{
    if (quorin::test::RanAloneAtScale("1"))
        return;
    quorin::test::TempHome home;
    GuiApp("1");
    LAboutBox about;
    ASSERT_TRUE(about.Open(nullptr));
    about.SetCharacterCell(8, 17, 1);
    struct Expected
    {
        int width, height;
        Rect tabs;
        Rect text; // zero: hidden
    };
    const Expected compact{340, 255, {10, 10, 320, 235}, {}};
    const Expected large{500, 600, {10, 10, 480, 580}, {20, 40, 460, 540}};
    for (int round = 0; round < 2; ++round) {
        for (const Expected* e : {&large, &compact}) {
            if (e == &large)
                about.LayoutTextPage();
            else
                about.LayoutVersionPage();
            int w = 0, h = 0;
            about.GetWindowSize(&w, &h);
            EXPECT_EQ(w, e->width);
            EXPECT_EQ(h, e->height);
            const Rect tabs = ControlRect(about, LAboutBox::kTabs);
            EXPECT_EQ(tabs.x, e->tabs.x);
            EXPECT_EQ(tabs.y, e->tabs.y);
            EXPECT_EQ(tabs.w, e->tabs.w);
            EXPECT_EQ(tabs.h, e->tabs.h);
            EXPECT_EQ(about.IsControlVisible(LAboutBox::kText), e->text.w > 0);
            if (e->text.w > 0) {
                const Rect text = ControlRect(about, LAboutBox::kText);
                EXPECT_EQ(text.x, e->text.x);
                EXPECT_EQ(text.y, e->text.y);
                EXPECT_EQ(text.w, e->text.w);
                EXPECT_EQ(text.h, e->text.h);
            }
        }
    }
}

TEST(AboutBox, DistributorFromTheSharedSettings)
{
    quorin::test::TempHome home;
    GuiApp("1");
    EXPECT_EQ(LAboutBox::DistributorName(), "Oxbel Software");
    struct Case
    {
        const char* stored;
        const char* used;
    } const cases[] = {
        {"http://example.org/quorin", "http://example.org/quorin"},
        {"https://example.org/quorin", "https://example.org/quorin"},
        {"example.org/quorin", "http://example.org/quorin"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LSharedSettingsSetString("Distributor", "URL", c.stored));
        EXPECT_EQ(LAboutBox::DistributorUrl(), c.used);
    }
    ASSERT_TRUE(LSharedSettingsSetString("Distributor", "Name", "Vinyl Shop"));
    LAboutBox about;
    ASSERT_TRUE(about.Open(nullptr));
    char text[260];
    EXPECT_STREQ(about.GetStaticText(LAboutBox::kDistributor, text), "Distributed by Vinyl Shop");
}

TEST(AboutBox, EndsWithItsOwnerAndReopensAfterwards)
{
    quorin::test::TempHome home;
    GuiApp("1");
    LWindow owner;
    owner.CreateCocoaWindow(400, 300, kWindowStyleTitled, false, nullptr);
    owner.ShowModeless(nullptr, LPlacementCenterOnScreen);
    {
        LAboutBox about;
        ASSERT_TRUE(about.Open(&owner));
        LViewHandle view = about.GetView();
        ASSERT_TRUE(about.Open(&owner)); // open already: shown again, not made again
        EXPECT_EQ(about.GetView(), view);
    } // the owner's member goes with it, ending the panel first
    LAboutBox again;
    EXPECT_TRUE(again.Open(&owner));
    again.EndDialog(kCommandOK);
    owner.EndDialog(kCommandOK);
}

// "Quorin Web Page" followed with Return where no browser opens it once
// left only xdg-open's words on a terminal: the user is told over the box
// why the page did not open. Where a browser takes it, nothing is said.
TEST(AboutBox, AWebPageLinkThatOpensNothingIsTold)
{
    quorin::test::TempHome home;
    GuiApp("1");
    LInstallLinkOpener();
    quorin::test::TempDir bin;
    // An xdg-open that finds no browser ends at once with its code 3.
    std::ofstream(bin.Path("xdg-open")) << "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n";
    std::filesystem::permissions(bin.Path("xdg-open"), std::filesystem::perms::owner_all);
    quorin::test::TempDir emptyBin;
    const struct
    {
        const char* desktop;
        std::string path; // PATH; empty: a recorded xdg-open in front of the usual one
        std::string told; // "" for no box
    } cases[] = {
        {"no xdg-open", emptyBin.Path(),
         "The web page could not be opened: this desktop has no xdg-open, the program that opens folders and "
         "web pages (the xdg-utils package installs it)."},
        {"no browser", bin.Path(),
         "The web page could not be opened: no program on this desktop opens it (xdg-open found no web "
         "browser or file manager to use)."},
        {"a browser", "", ""},
    };
    const char* savedPath = std::getenv("PATH");
    const std::string usualPath = savedPath != nullptr ? savedPath : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        quorin::test::TempDir recorded;
        std::unique_ptr<quorin::test::RecordedOpener> opener;
        if (c.path.empty())
            opener = std::make_unique<quorin::test::RecordedOpener>(recorded.Path());
        else
            setenv("PATH", c.path.c_str(), 1);
        LAboutBox about;
        ASSERT_TRUE(about.Open(nullptr));
        ASSERT_TRUE(PumpUntil([&] { return about.IsVisible(); }));
        QWidget* link = LQtWidget(about.GetControl(LAboutBox::kWebLink));
        ASSERT_NE(link, nullptr);
        link->setFocus(Qt::TabFocusReason);
        quorin::test::DialogAnswerer answerer;
        if (!c.told.empty()) {
            answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
            answerer.Start();
        }
        QTest::keyClick(link, Qt::Key_Return);
        if (c.told.empty()) {
            EXPECT_EQ(opener->Opened(1), std::vector<std::string>{LAboutBox::DistributorUrl()});
        } else {
            EXPECT_TRUE(answerer.Done()) << "nothing said that the page could not be opened";
            EXPECT_EQ(answerer.texts, std::vector<std::string>{c.told});
        }
        about.EndDialog(kCommandOK);
        setenv("PATH", usualPath.c_str(), 1);
    }
    LSetLinkOpener(nullptr);
}

} // namespace

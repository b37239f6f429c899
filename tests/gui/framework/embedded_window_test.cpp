// Windows embedded in another window's view: owner lookup, sizes, scrolling
// and detaching.
#include "gui/GuiTestSupport.h"

#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LEmbeddedWindow.h"
#include "gui/framework/LWindowBackgroundPainter.h"
#include "gui/qt/LQtView.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

using namespace quorin::test;

namespace {

// Records the width and height of each OnSize call, in order, and counts OnReady and OnDestroy
// calls, so the tests can tell which callbacks the framework made and with what sizes. OnCreate
// adds static text 5 so the page has content.
class Page : public LEmbeddedWindow
{
public:
    std::vector<std::pair<int, int>> sizes;
    int readies = 0;
    int destroys = 0;
    void OnCreate() override { AddStaticText(5, "page"); }
    void OnReady() override { ++readies; }
    void OnDestroy() override { ++destroys; }
    void OnSize(int, int, int w, int h) override { sizes.emplace_back(w, h); }
};

// Records each command before passing it on to LWindow::OnCommand, so the base handling still
// runs. The first test reads the list to see a command that was forwarded from a page.
class Host : public LWindow
{
public:
    std::vector<int> commands;
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
};

class EmbeddedWindow : public ::testing::Test
{
protected:
    // GuiApp comes first so the application exists before any window. The host is then created and
    // shown modeless, giving each test a visible window to embed pages in.
    void SetUp() override
    {
        GuiApp();
        host_.CreateCocoaWindow(400, 300, kWindowStyleTitled, false, nullptr);
        host_.ShowModeless(nullptr, LPlacementCenterOnScreen);
    }
    // Destroying the host also detaches any page still embedded in it, as
    // TheHostsTeardownDetachesItsPages checks.
    void TearDown() override { host_.DestroyWindow(); }
    Host host_;
};

} // namespace

TEST_F(EmbeddedWindow, LivesInTheHostViewAndFindsItsOwners)
{
    Page page;
    ASSERT_TRUE(page.Create(&host_, 200, 100));
    EXPECT_TRUE(page.IsWindow());
    EXPECT_FALSE(page.IsTopLevel());
    EXPECT_EQ(LGetWindowFromView(page.GetView()), &page);
    EXPECT_EQ(page.GetParentWindow(), &host_);
    EXPECT_EQ(LGetSuperview(page.GetView()), host_.GetView());
    EXPECT_TRUE(page.IsVisible());
    // Guards back() below, which is undefined on an empty vector; at least one OnSize must have
    // come during Create.
    ASSERT_FALSE(page.sizes.empty());
    EXPECT_EQ(page.sizes.back(), std::make_pair(200, 100));
    // OnReady comes later than Create, so the event loop is pumped until it has run exactly once.
    EXPECT_TRUE(PumpUntil([&] { return page.readies == 1; }));
    // Only the width and height reach OnSize; the 10,10 position does not appear in sizes.
    page.Place(10, 10, 300, 120);
    EXPECT_EQ(page.sizes.back(), std::make_pair(300, 120));
    page.ShowWindow(false);
    EXPECT_FALSE(page.IsVisible());
    // Help goes to the host.
    page.OnCommand(kCommandHelp, 0);
    // Pumping covers delivery through the event loop as well as a direct call, so the check holds
    // either way.
    EXPECT_TRUE(PumpUntil([&] { return !host_.commands.empty() && host_.commands.back() == kCommandHelp; }));
}

// With vScroll set, a virtual height of 1000 in a 100-high area makes the vertical scroller
// appear. The page then gets a second OnSize, narrower by the scroller's width: a 15-pixel
// scroller gives (185, 1000).
TEST_F(EmbeddedWindow, AScrollerThatAppearsGivesASecondNarrowerSize)
{
    Page page;
    page.vScroll = true;
    ASSERT_TRUE(page.Create(&host_, 200, 100));
    page.Place(0, 0, 200, 100);
    ASSERT_EQ(page.sizes.back().first, 200);
    page.SetVirtualSize(200, 1000);
    PumpFor(20); // the scroll area lays its scrollers out on a later pass
    // The scroll area sits two parents above the page's widget, with the viewport between them.
    // qobject_cast gives null if the nesting is different, which the next assert catches.
    auto* area = qobject_cast<QScrollArea*>(LQtWidget(page.GetView())->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    // A hidden scroller counts as 0, so the EXPECT_GT fails instead of reading the width of a bar
    // that is not shown.
    int scroller = area->verticalScrollBar()->isVisible() ? area->verticalScrollBar()->width() : 0;
    EXPECT_GT(scroller, 0);
    EXPECT_EQ(page.sizes.back(), std::make_pair(200 - scroller, 1000));
}

TEST_F(EmbeddedWindow, TheHostsTeardownDetachesItsPages)
{
    Page page;
    ASSERT_TRUE(page.Create(&host_, 200, 100));
    page.PostCommand(1234); // dropped: the page is gone before delivery
    host_.DestroyWindow();
    EXPECT_EQ(page.destroys, 1);
    EXPECT_FALSE(page.IsWindow());
    EXPECT_EQ(page.GetView(), nullptr);
    // The loop runs after the teardown, so the posted command comes due while the page is already
    // detached, before the test ends.
    PumpFor(20);
}

// A page over a painted background is transparent, and so is every page
// inside it; a page of a plain window draws opaquely.
TEST_F(EmbeddedWindow, PagesInsideATransparentPageAreTransparentToo)
{
    // Paint draws nothing; attaching the painter is what marks the window as painted, and opacity
    // depends only on that.
    class Background : public LWindowBackgroundPainter
    {
    public:
        void Paint(LPaintContext*) override {}
    };
    Host painted;
    painted.CreateCocoaWindow(400, 300, kWindowStyleTitled, false, nullptr);
    Background background;
    ASSERT_TRUE(background.Attach(&painted));
    // The cases cover every host/nesting/scrolling combination tested. A page under host_ is
    // opaque whether it is nested or scrolled; under the painted window it is transparent in each
    // of its three cases.
    struct Case
    {
        LWindow* host;
        bool nested;
        bool scrolled;
        bool opaque;
    } const cases[] = {
        {&host_, false, false, true},   {&host_, true, false, true},   {&painted, false, false, false},
        {&painted, true, false, false}, {&painted, true, true, false}, {&host_, true, true, true},
    };
    for (const Case& c : cases) {
        Page outer, inner;
        ASSERT_TRUE(outer.Create(c.host, 300, 200));
        // When nested, the inner page is the one tested, and vScroll is set before its Create.
        Page& page = c.nested ? inner : outer;
        page.vScroll = c.scrolled;
        if (c.nested) {
            ASSERT_TRUE(inner.Create(&outer, 200, 100));
        }
        // Checks both the page's own flag and autoFillBackground on its Qt widget, which decides
        // whether Qt fills the background. Streaming nested and scrolled identifies the failing
        // case.
        EXPECT_EQ(page.opaque, c.opaque) << c.nested << c.scrolled;
        EXPECT_EQ(LQtWidget(page.GetView())->autoFillBackground(), c.opaque) << c.nested << c.scrolled;
        // The inner page is detached before the outer one it sits in, and both are detached before
        // the locals end with the iteration.
        if (c.nested)
            inner.Detach();
        outer.Detach();
    }
    // The painter is detached before its window is destroyed.
    background.Detach();
    painted.DestroyWindow();
}

// A null view reads 0 and ignores a set. A missing key reads 0, and storing 0 reads back the same
// as missing. A plain QWidget that the framework did not create maps to no window.
TEST(AssociatedData, NullObjectsMissingKeysAndZero)
{
    GuiApp();
    EXPECT_EQ(LAssociatedData::GetData(nullptr, "k"), 0u);
    LAssociatedData::SetData(5, nullptr, "k"); // nothing happens
    QWidget widget;
    LViewHandle view = LQtHandle(&widget);
    EXPECT_EQ(LAssociatedData::GetData(view, "k"), 0u);
    LAssociatedData::SetData(42, view, "k");
    // Without a key, the value goes to a separate default slot: 7 there leaves the 42 under "k"
    // unchanged.
    LAssociatedData::SetData(7, view);
    EXPECT_EQ(LAssociatedData::GetData(view, "k"), 42u);
    EXPECT_EQ(LAssociatedData::GetData(view), 7u);
    LAssociatedData::SetData(0, view, "k");
    EXPECT_EQ(LAssociatedData::GetData(view, "k"), 0u);
    EXPECT_EQ(LGetWindowFromView(view), nullptr);
}

// Window geometry in device pixels at scale 1 and 2, the standard button
// row, and placement saved to and restored from the settings (the offscreen
// screen of Qt 6.4 is 800 x 800 points, all of it visible).
#include "gui/GuiTestSupport.h"

#include "foundation/settings/LSettings.h"
#include "gui/framework/LScreens.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "support/TempHome.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <string>

using namespace quorin::test;

namespace {

void CheckGeometryAtScale(double scale)
{
    // Every expected number below is derived from `scale`, so the check stops at once if the
    // application started at another device pixel ratio.
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), scale);
    LWindow window;
    // The character cell is 8 x 17 points, so at scale 2 the expected cell is 16 x 34 pixels; it
    // is measured before any native window exists.
    EXPECT_FLOAT_EQ(window.CharWidthPx(), static_cast<float>(8 * scale));
    EXPECT_FLOAT_EQ(window.CharHeightPx(), static_cast<float>(17 * scale));
    // The size passed here is in device pixels and is read back unchanged, not multiplied by the
    // scale.
    window.CreateCocoaWindow(400, 200, kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
    EXPECT_DOUBLE_EQ(window.GetScaleFactor(), scale);
    int w = 0, h = 0;
    window.GetWindowSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    window.ResizeWindow(500, 240);
    window.GetWindowSize(&w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 240);

    // Controls are placed in pixels and read back the same.
    window.AddStaticText(101, "text");
    // Control rectangles are set and read in pixels, so the same numbers are expected at both
    // scales.
    ASSERT_TRUE(window.SetControlRect(101, 20, 40, 200, 22));
    int x = 0, y = 0;
    window.GetControlRect(101, &x, &y, &w, &h);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 22);

    // The button row inside a rectangle that does not start at 0: OK ends
    // 2 cells before the rectangle's right edge, Cancel sits 1.25 cells left
    // of it, both at least 96 points wide, Help square at the left.
    window.AddHelpButton();
    window.AddOKCancelButtonsNoRect();
    // The rectangle starts at (60, 10), so the expectations below must add its origin. At scale 1
    // (cell 8 x 17): OK ends at 60 + 400 - 16 = 444, its height is round(20.91) = 21, its top is
    // 10 + 200 - 21 - round(15.98) = 173, and Cancel ends 10 pixels left of OK; Help starts at 60
    // + 16 = 76. At scale 2 (cell 16 x 34): OK ends at 428, its height is 42 and its top is 210 -
    // 42 - 32 = 136.
    const int rx = 60, ry = 10, rw = 400, rh = 200;
    window.LayoutDialogButtons(0, rx, ry, rw, rh);
    double cw = window.CharWidthPx(), ch = window.CharHeightPx();
    // Adding 0.5 and truncating rounds to the nearest integer; every value rounded here is
    // positive.
    auto round = [](double v) { return static_cast<int>(v + 0.5); };
    int okX, okY, okW, okH;
    ASSERT_TRUE(window.GetControlRect(kCommandOK, &okX, &okY, &okW, &okH));
    EXPECT_EQ(okX + okW, rx + rw - round(2 * cw));
    EXPECT_EQ(okY, ry + rh - round(1.23 * ch) - round(0.94 * ch));
    EXPECT_EQ(okH, round(1.23 * ch));
    // The 96-point minimum width is 96 pixels at scale 1 and 192 at scale 2.
    EXPECT_GE(okW, round(96 * scale));
    int cx, cy, cW, cH;
    window.GetControlRect(kCommandCancel, &cx, &cy, &cW, &cH);
    EXPECT_EQ(cx + cW, okX - round(1.25 * cw));
    EXPECT_EQ(cy, okY);
    int hx, hy, hw, hh;
    window.GetControlRect(kCommandHelp, &hx, &hy, &hw, &hh);
    EXPECT_EQ(hx, rx + round(2 * cw));
    EXPECT_EQ(hw, hh);
    window.DestroyWindow();
}

} // namespace

TEST(WindowGeometry, PixelsAtScale1)
{
    // When RanAloneAtScale returns true the body is skipped; the scale is passed as the same
    // string that GuiApp receives.
    if (quorin::test::RanAloneAtScale("1"))
        return;
    GuiApp("1");
    CheckGeometryAtScale(1.0);
}

TEST(WindowGeometry, PixelsAtScale2)
{
    if (quorin::test::RanAloneAtScale("2"))
        return;
    GuiApp("2");
    CheckGeometryAtScale(2.0);
}

TEST(WindowGeometry, CentredOnScreenAndOnAnOwnerKeptInsideTheScreen)
{
    GuiApp("1");
    // The centring positions expected below are derived from this 800 x 800 available area.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    LWindow window;
    window.CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
    // (800 - 200) / 2 = 300 and (800 - 100) / 2 = 350. GetPlacement reports 2 after centring on
    // the screen and 1 after centring on a parent.
    window.CenterOnScreen();
    EXPECT_EQ(window.GetPlacement(), 2);
    int x = 0, y = 0;
    window.GetWindowPos(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 350);

    LWindow owner;
    owner.CreateCocoaWindow(100, 100, kWindowStyleTitled, false, nullptr);
    // The owner covers (650, 450) to (750, 550), so its centre is (700, 500); centring the 200 x
    // 100 window there gives (600, 450), and its right edge, 600 + 200, meets the screen's 800.
    owner.MoveWindow(650, 450);
    window.SetParent(&owner);
    window.CenterOnParent();
    EXPECT_EQ(window.GetPlacement(), 1);
    window.GetWindowPos(&x, &y);
    EXPECT_EQ(x, 600); // limited so the window ends at the screen's edge
    EXPECT_EQ(y, 450);
    LWindow huge;
    // The window is 1200 x 900, larger than the 800 x 800 screen in both directions.
    huge.CreateCocoaWindow(1200, 900, kWindowStyleTitled, false, nullptr);
    huge.SetParent(&owner);
    huge.CenterOnParent();
    huge.GetWindowPos(&x, &y);
    EXPECT_EQ(x, 0); // larger than the screen: at the visible origin
    EXPECT_EQ(y, 0);
    huge.DestroyWindow();
    window.DestroyWindow();
    owner.DestroyWindow();
}

namespace {

// Each test starts with a shown, resizable 300 x 200 window at scale 1. Values written with Store
// are read by Restore under the group "Placed".
class WindowPlacement : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp("1");
        window_.CreateCocoaWindow(300, 200, kWindowStyleTitled | kWindowStyleClosable | kWindowStyleResizable,
                                  false, nullptr);
        window_.ShowModeless(nullptr, LPlacementNone);
    }
    void TearDown() override { window_.DestroyWindow(); }

    void Store(const char* name, const char* value) { LSettingsSetString("Placed", name, value); }
    void Restore(bool defMaximized = false)
    {
        // The size cases show that 400 x 300 is the default size when nothing is stored and 200 x
        // 150 is the minimum size.
        window_.RestoreWindowPlacement("Placed", 400, 300, 200, 150, defMaximized);
    }
    void Geometry(int* x, int* y, int* w, int* h)
    {
        window_.GetWindowPos(x, y);
        window_.GetWindowSize(w, h);
    }

    LWindow window_;
};

} // namespace

TEST_F(WindowPlacement, SizesAreKeptBetweenTheMinimumAndTheVisibleArea)
{
    struct Case
    {
        const char* width;
        const char* height;
        int w;
        int h;
    };
    // A null width writes nothing, so the first case sees only the defaults. Later cases overwrite
    // both keys: 100 x 50 is raised to the 200 x 150 minimum, and 5000 x 4000 is cut to the 800 x
    // 800 visible area.
    for (Case c : {Case{nullptr, nullptr, 400, 300}, Case{"100", "50", 200, 150},
                   Case{"5000", "4000", 800, 800}, Case{"640", "480", 640, 480}}) {
        if (c.width != nullptr) {
            Store("Width", c.width);
            Store("Height", c.height);
        }
        Restore();
        int x, y, w, h;
        Geometry(&x, &y, &w, &h);
        SCOPED_TRACE(c.w);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST_F(WindowPlacement, PositionsAreKeptInsideTheVisibleArea)
{
    Store("Width", "400");
    Store("Height", "300");
    struct Case
    {
        const char* x;
        const char* y;
        int ex;
        int ey;
    };
    // The stored size is 400 x 300, so the largest position is (800 - 400, 800 - 300) = (400,
    // 500); (700, 900) is pulled back to it, and (-50, 0) is moved to (0, 0). With no position
    // stored the window is placed at (200, 200).
    for (Case c : {Case{nullptr, nullptr, 200, 200}, Case{"-50", "0", 0, 0}, Case{"700", "900", 400, 500},
                   Case{"120", "80", 120, 80}}) {
        if (c.x != nullptr) {
            Store("X", c.x);
            Store("Y", c.y);
        }
        Restore();
        int x, y, w, h;
        Geometry(&x, &y, &w, &h);
        SCOPED_TRACE(c.ex);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
}

TEST_F(WindowPlacement, MaximizedFlagAndItsDefault)
{
    // No "Maximized" key is stored, so the default passed here decides the state.
    Restore(true); // absent: the default maximises
    EXPECT_TRUE(window_.IsMaximized());
    // The window is destroyed and SetUp runs again, so the next part starts from a fresh window;
    // TearDown later destroys that second window.
    window_.DestroyWindow();
    SetUp();
    // A stored "0" overrides a default of true, and the stored position is then applied as it is.
    Store("Maximized", "0");
    Store("X", "100");
    Store("Y", "120");
    Restore(true);
    EXPECT_FALSE(window_.IsMaximized());
    int x, y, w, h;
    Geometry(&x, &y, &w, &h);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);
}

TEST_F(WindowPlacement, SavedPlacementRestoresTheSameWindowAndAMaximisedOneItsNormalSize)
{
    window_.ResizeWindow(420, 260);
    // At scale 1, points and pixels are equal, so the saved values must match the numbers set
    // here.
    window_.MoveWindow(90, 70);
    PumpFor(10);
    window_.SaveWindowPlacement("Placed");
    char text[260];
    // The flag is read as text with an empty default, so an absent key cannot pass as "0".
    LSettingsGetString("Placed", "Maximized", "", text);
    EXPECT_STREQ(text, "0");
    // The -1 default makes a missing key fail the check.
    EXPECT_EQ(LSettingsGetInt("Placed", "X", -1), 90);
    EXPECT_EQ(LSettingsGetInt("Placed", "Y", -1), 70);
    EXPECT_EQ(LSettingsGetInt("Placed", "Width", -1), 420);
    EXPECT_EQ(LSettingsGetInt("Placed", "Height", -1), 260);

    window_.Maximize();
    // The test waits until IsMaximized reports true, with a limit of 30000, before saving.
    PumpUntil([&] { return window_.IsMaximized(); }, 30000);
    window_.SaveWindowPlacement("Placed");
    LSettingsGetString("Placed", "Maximized", "", text);
    EXPECT_STREQ(text, "1");
    // Not the screen's size: leaving the maximised state after a restart
    // must give a real window.
    EXPECT_EQ(LSettingsGetInt("Placed", "Width", -1), 420);
    EXPECT_EQ(LSettingsGetInt("Placed", "Height", -1), 260);
}

TEST(Screens, RectanglesInPixelsAndWindowHelpersByView)
{
    if (quorin::test::RanAloneAtScale("2"))
        return;
    GuiApp("2");
    int rect[4];
    // Each rectangle is stored as left, top, right, bottom, so width is rect[2] - rect[0]. Screens
    // 1 and 0 both report the single 800-pixel screen.
    LGetScreenRect(1, rect);
    EXPECT_EQ(rect[2] - rect[0], 800); // 400 points at scale 2
    LGetScreenRect(0, rect);
    EXPECT_EQ(rect[2] - rect[0], 800);
    LGetScreenRect(2, rect);
    EXPECT_EQ(rect[2], 0); // no such screen
    LWindow window;
    window.CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
    LGetWindowWorkArea(window.GetView(), rect);
    EXPECT_EQ(rect[3] - rect[1], 800);
    // The window was created but never shown, so it is not visible until LBringWindowToFront.
    EXPECT_FALSE(LIsWindowVisible(window.GetView()));
    LBringWindowToFront(window.GetView());
    EXPECT_TRUE(LIsWindowVisible(window.GetView()));
    EXPECT_EQ(LGetStatusBarHeight(window.GetView()), 0);
    // Adding a static text with id 800 changes the reported status bar height from 0 to 60 pixels.
    window.AddStaticText(800, "status");
    EXPECT_EQ(LGetStatusBarHeight(window.GetView()), 60);
    LEnableWindow(window.GetView(), false);
    // The enabled state is checked on the Qt top-level widget that owns the view.
    EXPECT_FALSE(LQtWidget(window.GetView())->window()->isEnabled());
    EXPECT_FALSE(LIsWindowVisible(nullptr));
    window.DestroyWindow();
}

namespace {

// At scale 2 the offscreen screen is 400 x 400 points, 800 x 800 pixels.
class WindowPlacementAtScale2 : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // When this returns true, no application or window is set up, and TearDown skips
        // DestroyWindow to match.
        ranAlone_ = quorin::test::RanAloneAtScale("2");
        if (ranAlone_)
            return;
        GuiApp("2");
        window_.CreateCocoaWindow(300, 200, kWindowStyleTitled | kWindowStyleClosable | kWindowStyleResizable,
                                  false, nullptr);
        window_.ShowModeless(nullptr, LPlacementNone);
    }
    void TearDown() override
    {
        if (!ranAlone_)
            window_.DestroyWindow();
    }

    LWindow window_;
    bool ranAlone_ = false; // the test ran in a process of its own
};

} // namespace

// A size stored in pixels at scale 2 would open the window twice as large at
// scale 1 (a main window of 1876 x 1260 filled the screen).
TEST_F(WindowPlacementAtScale2, PlacesAndSizesAreStoredInPointsAndRestoredInPixels)
{
    if (ranAlone_)
        return;
    ASSERT_DOUBLE_EQ(window_.GetScaleFactor(), 2.0);
    // At scale 2 these pixels are saved as half their value in points: (100, 60) becomes (50, 30),
    // and 600 x 400 becomes 300 x 200.
    window_.ResizeWindow(600, 400);
    window_.MoveWindow(100, 60);
    PumpFor(10);
    window_.SaveWindowPlacement("Placed");
    EXPECT_EQ(LSettingsGetInt("Placed", "X", -1), 50);
    EXPECT_EQ(LSettingsGetInt("Placed", "Y", -1), 30);
    EXPECT_EQ(LSettingsGetInt("Placed", "Width", -1), 300);
    EXPECT_EQ(LSettingsGetInt("Placed", "Height", -1), 200);

    const struct
    {
        const char* what;
        const char* x;
        const char* y;
        const char* width;
        const char* height;
        int ex, ey, ew, eh; // pixels
    } cases[] = {
        {"points stored at scale 1", "40", "30", "150", "100", 80, 60, 300, 200},
        {"pixels stored by an older version are fitted to the screen", "0", "0", "1876", "1260", 0, 0, 800,
         800},
        {"nothing stored: the caller's defaults", nullptr, nullptr, nullptr, nullptr, 200, 200, 400, 300},
    };
    // All four keys are first set to empty strings so no earlier case leaks into the next one. The
    // last case shows that empty values count as nothing stored. Case one doubles (40, 30, 150,
    // 100) into pixels. Case two doubles 1876 x 1260 to 3752 x 2520, which is then cut to the 800
    // x 800 screen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"X", "Y", "Width", "Height"})
            LSettingsSetString("Placed", name, "");
        if (c.x != nullptr) {
            LSettingsSetString("Placed", "X", c.x);
            LSettingsSetString("Placed", "Y", c.y);
            LSettingsSetString("Placed", "Width", c.width);
            LSettingsSetString("Placed", "Height", c.height);
        }
        window_.RestoreWindowPlacement("Placed", 400, 300, 200, 150, false);
        int x, y, w, h;
        window_.GetWindowPos(&x, &y);
        window_.GetWindowSize(&w, &h);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

// The balloon tip on screen: above a control at the screen's bottom, hidden
// by a click elsewhere that still reaches its target, refused while its
// window is not active, and the window's bubble-tip calls.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtTrackBarImpl.h"
#include "gui/qt/windows/LQtTooltipImpl.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin::test;

namespace {

TEST(Tooltip, AtTheScreensBottomTheTipGoesAboveAndAClickHidesItButArrives)
{
    GuiApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget top;
    // The window sits 60 pixels above the bottom of the available area, which leaves no room below
    // the button for the tip.
    top.setGeometry(area.x() + 100, area.bottom() - 60, 300, 50);
    auto* button = new QPushButton("Record", &top);
    button->setGeometry(100, 20, 100, 28);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    top.show();
    top.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));

    LQtTooltipImpl tip(QString(), true, &top);
    tip.SetParentWindow(&top);
    tip.SetText("Starts recording");
    tip.MoveToControl(button);
    tip.Show();
    ASSERT_TRUE(tip.IsShown());
    // The test expects this window's place and arrow side, with the tip's bottom at or above the
    // button's top and the whole tip inside the available area.
    EXPECT_EQ(tip.Place(), 1);
    EXPECT_EQ(tip.ArrowSide(), 4);
    EXPECT_LE(tip.geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_TRUE(area.contains(tip.geometry()));

    // A click on the button hides the tip, and the button still counts the click.
    QTest::mouseClick(button, Qt::LeftButton);
    PumpFor(20);
    EXPECT_FALSE(tip.IsShown());
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(clicks, 1) << "the click that hides the tip still reaches its target";
}

TEST(Tooltip, AnEmptyTipIgnoresMovesAndAnInactiveWindowShowsNone)
{
    GuiApp();
    QWidget top;
    top.setGeometry(100, 100, 200, 100);
    top.show();
    LQtTooltipImpl tip(QString(), false, &top);
    // With no text, MoveToPoint leaves the geometry where it was.
    const QRect before = tip.geometry();
    tip.MoveToPoint(QPoint(50, 50));
    EXPECT_EQ(tip.geometry(), before);
    QWidget other;
    other.setGeometry(400, 100, 100, 100);
    other.show();
    // Another window is made active, so Show on a tip whose parent window is not active leaves it
    // hidden.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    tip.SetParentWindow(&top);
    tip.SetText("Hidden");
    tip.Show();
    EXPECT_FALSE(tip.IsShown());
}

TEST(Tooltip, WindowBubbleTipCalls)
{
    GuiApp();
    LWindow window;
    window.CreateCocoaWindow(400, 200, kWindowStyleTitled, false, nullptr);
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    QWidget* top = LQtWidget(window.GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    window.AddButtonNoRect(20, "Record");
    window.SetControlRect(20, 100, 50, 100, 28);
    window.ShowBubbleTip(20, "Not yet made"); // no tip object: nothing
    EXPECT_EQ(top->findChild<LQtTooltipImpl*>(), nullptr);
    // CreateTooltip makes the tip as a child of the window's top widget, where findChild finds it.
    window.CreateTooltip();
    auto* tip = top->findChild<LQtTooltipImpl*>();
    ASSERT_NE(tip, nullptr);
    window.ShowBubbleTip(20, "Starts recording");
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->Text(), QString("Starts recording"));
    EXPECT_NE(tip->Control(), nullptr);
    // Hiding also clears the control the tip pointed at.
    window.HideBubbleTip();
    EXPECT_FALSE(tip->IsShown());
    EXPECT_EQ(tip->Control(), nullptr) << "the hidden tip forgets the control it pointed at";
    // Showing at a point needs no control and reuses the same tip object.
    window.ShowBubbleTipAt(300, 300, "At a point");
    EXPECT_TRUE(tip->IsShown());
    window.EndDialog(kCommandCancel);
}

// While the knob is dragged a balloon above it shows the whole value; it
// goes with the release, and a track bar without the flag shows none.
TEST(Tooltip, TrackBarValueBalloonFollowsTheDrag)
{
    GuiApp();
    QWidget top;
    top.setGeometry(200, 200, 300, 80);
    // Only this slider gets SetShowToolTip(true); quiet below never does.
    auto* slider = new LQtTrackBarImpl(Qt::Horizontal, &top);
    slider->setGeometry(20, 30, 260, 30);
    slider->setRange(0, 100);
    auto* quiet = new LQtTrackBarImpl(Qt::Horizontal, &top);
    quiet->setGeometry(20, 0, 260, 30);
    top.show();
    top.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    slider->SetShowToolTip(true);
    slider->setValue(10); // not dragged: no tip
    EXPECT_EQ(slider->findChild<LQtTooltipImpl*>(), nullptr);
    // Holding the slider down stands in for a drag. The tip is first made as the slider's child on
    // this change, showing the whole value "42".
    slider->setSliderDown(true);
    slider->setValue(42);
    auto* tip = slider->findChild<LQtTooltipImpl*>();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->Text(), QString("42"));
    // The tip's bottom is at or above the slider's vertical middle in global coordinates, so it
    // sits above the knob.
    EXPECT_LE(tip->geometry().bottom(), slider->mapToGlobal(QPoint(0, 0)).y() + slider->height() / 2)
        << "above the knob";
    // Releasing the slider hides the tip.
    slider->setSliderDown(false);
    EXPECT_FALSE(tip->IsShown());

    quiet->setSliderDown(true);
    quiet->setValue(50);
    // A track bar without the flag makes no tip even while dragged.
    EXPECT_EQ(quiet->findChild<LQtTooltipImpl*>(), nullptr);
}

} // namespace

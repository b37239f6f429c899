// A wizard laid out taller than the work area shows as much as the area
// holds and scrolls the rest; the control the keyboard starts on is in
// sight, on the first page and on each page Next brings forward. Only a real
// X screen has a work area that windows are fitted to: CTest runs this on a
// private X server (gui_fit_scroll_focus_xvfb); offscreen it is skipped.

#include "gui/GuiTestSupport.h"

#include "gui/controls/LControlStyles.h"
#include "gui/framework/LPropertySheet.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using namespace quorin::test;

namespace {

// A page whose only control stands at a given height, in points of the page.
class FootPage : public LWizardPage
{
public:
    FootPage(int id, int y) : id(id), y(y) {}
    void OnCreate() override { AddCheckBox(id, "Start Recording", 20, y, 200, 24); }
    int id;
    int y;
};

// Whether the control lies wholly inside the part of its window shown.
::testing::AssertionResult InSight(QWidget* control)
{
    if (control == nullptr)
        return ::testing::AssertionFailure() << "no control";
    auto* scroll = control->window()->findChild<QScrollArea*>();
    if (scroll == nullptr)
        return ::testing::AssertionFailure() << "the window does not scroll: the test shows nothing";
    const QRect shown = scroll->viewport()->rect();
    const QRect at(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
    if (shown.contains(at))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the control at y " << at.y() << ".." << at.bottom()
                                         << " of an area showing 0.." << shown.bottom();
}

TEST(FitScrollFocus, TheFocusedControlOfEachPageIsInSight)
{
    GuiApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X screen with a work area";
    const int areaHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    // Pages twice as tall as the screen (wizard page sizes are half points),
    // their controls near the foot, the top, and the foot again.
    const int pageHeight = areaHeight;
    const int low = 2 * pageHeight - 80;
    FootPage first(500, low), second(501, 20), third(502, low);
    FootPage* pages[] = {&first, &second, &third};
    LWizard wizard;
    for (FootPage* page : pages)
        wizard.AddPage(page, "Tall", "", 200, pageHeight, false);
    int looked = 0;
    bool busy = false;
    QTimer walk;
    QObject::connect(&walk, &QTimer::timeout, [&] {
        if (busy || !wizard.IsVisible() || wizard.CurrentPage() != looked)
            return;
        busy = true;
        PumpFor(100); // the page shown and the window fitted, as a user sees it
        busy = false;
        FootPage& page = *pages[looked];
        QWidget* control = LQtFindControl(LQtWidget(page.GetView()), page.id);
        EXPECT_EQ(control->window()->focusWidget(), control) << "page " << looked;
        EXPECT_TRUE(InSight(control)) << "page " << looked;
        ++looked;
        wizard.SendCommand(looked < 3 ? kCommandOK : kCommandCancel);
    });
    walk.start(20);
    wizard.DoModal(nullptr, "Tall");
    walk.stop();
    EXPECT_EQ(looked, 3);
}

// A window taller than the work area, whose keys were put on its Record
// button before it showed, still has them there once it is up and active:
// its content, moved into the scroll area as it showed, lost the focus, and
// the window gave it to its first control, an option the next Return ticked.
TEST(FitScrollFocus, AWindowOpensWithItsKeysWhereTheyWerePut)
{
    GuiApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X screen with a work area";
    const int areaHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    constexpr int kOption = 600, kRecord = 601;
    LWindow window;
    ASSERT_TRUE(window.CreateCocoaWindow(400, areaHeight + 200, kWindowStyleTitled, false, nullptr));
    window.AddCheckBox(kOption, "Start recording only when audio starts", 20, 20, 300, 24);
    window.AddButton(kRecord, "Record", LButtonStyle{}, 20, 80, 100, 30);
    ASSERT_TRUE(window.SetFocus(kRecord));
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    QWidget* top = LQtWidget(window.GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    PumpFor(100); // fitted to the work area once framed, as a user sees it
    QWidget* record = LQtFindControl(LQtWidget(window.GetView()), kRecord);
    ASSERT_NE(top->findChild<QScrollArea*>(), nullptr)
        << "the window does not scroll: the test shows nothing";
    EXPECT_EQ(QApplication::focusWidget(), record);
    window.DestroyWindow();
}

} // namespace

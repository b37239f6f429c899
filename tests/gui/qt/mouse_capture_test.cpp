// The process-wide mouse capture: what other widgets see of a drag that a
// paint control captured.

#include "gui/qt/PaintControlTestSupport.h"

#include "gui/qt/windows/LQtMouseCapture.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace quorin::test;

namespace {

// Checks the process-wide mouse capture against a plain widget beside a captured paint control.
// While the control holds the capture, a press and a move over the bystander go only to the
// control, the left release reaches both, and after the release moves reach the bystander again.
// Captor records what the control receives through its handlers, and Bystander records what Qt
// delivers to the widget. The test attaches the control to its host's control 500 and shows the
// window before taking the capture, then releases the capture and destroys the control before
// ending the dialog.
class Captor : public LPaintControl
{
public:
    ~Captor() override { Destroy(); }
    void Paint(LPaintContext*) override {}
    void OnLButtonDown(int, int) override { events.push_back(QEvent::MouseButtonPress); }
    void OnLButtonUp(int, int) override { events.push_back(QEvent::MouseButtonRelease); }
    void OnMouseMove(int, int) override { events.push_back(QEvent::MouseMove); }
    std::vector<QEvent::Type> events;
};

// A widget beside the control that notes the mouse events it is given.
class Bystander : public QWidget
{
public:
    using QWidget::QWidget;
    std::vector<QEvent::Type> events;

protected:
    void mousePressEvent(QMouseEvent*) override { events.push_back(QEvent::MouseButtonPress); }
    void mouseReleaseEvent(QMouseEvent*) override { events.push_back(QEvent::MouseButtonRelease); }
    void mouseMoveEvent(QMouseEvent*) override { events.push_back(QEvent::MouseMove); }
};

TEST(MouseCapture, ACapturedDragHidesItsMovesButNotItsEnd)
{
    auto window = MakePaintHost(200, 100);
    // Control 500 fills the left half of the 200-wide host, and the bystander the right half.
    LQtWidget(window->GetControl(500))->setGeometry(0, 0, 100, 100);
    auto* other = new Bystander(LQtWidget(window->GetView()));
    other->setGeometry(100, 0, 100, 100);
    // Tracking lets the bystander get moves with no button down, which the check after the drag
    // relies on.
    other->setMouseTracking(true);
    Captor captor;
    captor.Attach(window.get(), 500);
    window->ShowModeless(nullptr, LPlacementNone);
    // Pumps events briefly so the window is shown and laid out before the capture is taken.
    PumpFor(20);
    captor.SetCapture();
    ASSERT_TRUE(captor.HasCapture());

    // The press at 10,10 on the bystander goes to the capturing control instead.
    QTest::mousePress(other, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(other, QPoint(20, 20));
    EXPECT_TRUE(other->events.empty()) << "the captured drag reaches no other widget";
    QTest::mouseRelease(other, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(other->events, (std::vector<QEvent::Type>{QEvent::MouseButtonRelease}))
        << "the left release reaches its normal target as well";
    ASSERT_FALSE(captor.events.empty());
    // The control saw the press first and the release last, with any moves in between.
    EXPECT_EQ(captor.events.front(), QEvent::MouseButtonPress);
    EXPECT_EQ(captor.events.back(), QEvent::MouseButtonRelease) << "and the capturing control";

    other->events.clear();
    QTest::mouseMove(other, QPoint(30, 30));
    EXPECT_EQ(other->events, (std::vector<QEvent::Type>{QEvent::MouseMove}))
        << "after the drag, moves pass again";

    // Releasing the capture explicitly keeps it from outliving this test's control.
    LReleaseMouseCapture();
    captor.Destroy();
    window->EndDialog(kCommandCancel);
}

} // namespace

// The dB slider: geometry of the bar and knob, drags, wheel steps, range
// checks and the window calls by control id.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/controls/LDBEdit.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace quorin::test;

namespace {

class DBWindow : public LWindow
{
public:
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
    std::vector<int> commands;
};

struct DBFixture : ::testing::Test
{
    void SetUp() override { Make(200); }
    void Make(int widthPt)
    {
        GuiApp();
        window = std::make_unique<DBWindow>();
        window->CreateCocoaWindow(300, 60, kWindowStyleTitled, false, nullptr);
        LViewHandle view = LAddDBEditControl(window.get(), 700);
        LQtWidget(view)->setGeometry(0, 0, widthPt, 25);
        edit = LCreateDBEdit(window.get(), 700);
        ASSERT_NE(edit, nullptr);
        window->ShowModeless(nullptr, LPlacementNone);
        PumpFor(30);
    }
    void TearDown() override { window->EndDialog(kCommandCancel); }
    void Value(int8_t v) { LSetDBEditValue(window.get(), 700, v); }
    std::unique_ptr<DBWindow> window;
    LDBEdit* edit = nullptr;
};

TEST_F(DBFixture, DefaultsAndClamping)
{
    EXPECT_EQ(edit->GetMin(), -36);
    EXPECT_EQ(edit->GetMax(), 12);
    EXPECT_EQ(edit->GetCommand(), 700);
    struct Case
    {
        int8_t set;
        int stored;
    } cases[] = {{0, 0}, {-6, -6}, {20, 12}, {-100, -36}, {12, 12}};
    for (const auto& c : cases) {
        Value(c.set);
        EXPECT_EQ(LGetDBEditValue(window.get(), 700), c.stored) << int(c.set);
    }
}

TEST_F(DBFixture, KnobSitsAtTheValue)
{
    Value(-6);
    edit->RedrawNow();
    EXPECT_EQ(edit->KnobX(), 121);
    const QImage image = LQtWidget(edit->GetView())->grab().toImage();
    EXPECT_EQ(image.pixel(10, 10), qRgb(153, 204, 102));
    EXPECT_EQ(image.pixel(190, 10), qRgb(167, 174, 166));
}

TEST_F(DBFixture, DragsFollowThePointerAndSendTheCommand)
{
    struct Case
    {
        int x;
        int value;
    } cases[] = {{100, -12}, {-50, -36}, {0, -36}, {500, 12}, {196, 12}};
    for (const auto& c : cases) {
        window->commands.clear();
        edit->OnLButtonDown(c.x, 5);
        EXPECT_EQ(edit->GetValue(), c.value) << c.x;
        edit->OnMouseMove(c.x, 5); // the same value again still sends
        edit->OnLButtonUp(c.x, 5);
        EXPECT_EQ(window->commands, (std::vector<int>{700, 700})) << c.x;
    }
    edit->OnMouseMove(10, 5); // not dragging: nothing
    EXPECT_EQ(edit->GetValue(), 12);
}

// The pointer says what a press would do: an open hand over the knob, the
// pointing hand while dragging, the open hand again on release, the arrow
// off the knob and after leaving.
TEST_F(DBFixture, TheCursorShowsTheKnobCanBeGrabbed)
{
    Value(-6);
    edit->RedrawNow();
    ASSERT_EQ(edit->KnobX(), 121);
    QWidget* host = LQtWidget(edit->GetView());
    auto shape = [&] {
        return host->testAttribute(Qt::WA_SetCursor) ? host->cursor().shape() : Qt::ArrowCursor;
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        Qt::CursorShape cursor;
    } const steps[] = {
        {"left of the knob", [&] { edit->OnMouseMove(120, 5); }, Qt::ArrowCursor},
        {"on the knob's left edge", [&] { edit->OnMouseMove(121, 5); }, Qt::OpenHandCursor},
        {"on the knob's last column", [&] { edit->OnMouseMove(128, 5); }, Qt::OpenHandCursor},
        {"right of the knob", [&] { edit->OnMouseMove(129, 5); }, Qt::ArrowCursor},
        {"pressed on the knob", [&] { edit->OnLButtonDown(124, 5); }, Qt::PointingHandCursor},
        {"dragged", [&] { edit->OnMouseMove(60, 5); }, Qt::PointingHandCursor},
        {"released", [&] { edit->OnLButtonUp(60, 5); }, Qt::OpenHandCursor},
        {"left the control", [&] { edit->OnMouseLeave(); }, Qt::ArrowCursor},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(shape(), step.cursor) << step.what;
    }
    // A disabled control keeps the arrow.
    window->EnableControl(700, false);
    edit->OnMouseMove(124, 5);
    EXPECT_EQ(shape(), Qt::ArrowCursor);
}

// The wheel sets the value a drag or a key would, and tells the dialog as
// they do: the recording volume shown is the volume the meter measures.
TEST_F(DBFixture, WheelStepsSendTheCommand)
{
    QWidget* host = LQtWidget(edit->GetView());
    // Notches as the toolkit delivers them over the control: 120 each.
    const auto turn = [&](int notches) {
        QWheelEvent wheel(QPointF(100, 12), host->mapToGlobal(QPointF(100, 12)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(host, &wheel);
    };
    struct Case
    {
        int start;
        int notches; // one at a time
        int value;
        int commands;
    } const cases[] = {
        {0, -3, -6, 3},                    // three notches down, a step of 2 dB each
        {0, 1, 2, 1},      {11, 1, 12, 1}, // up to the top
        {12, 1, 12, 0},                    // at the top: nothing changes, nothing is sent
        {-36, -2, -36, 0},
    };
    for (const Case& c : cases) {
        Value(static_cast<int8_t>(c.start));
        window->commands.clear();
        for (int i = 0; i < std::abs(c.notches); ++i)
            turn(c.notches > 0 ? 1 : -1);
        EXPECT_EQ(edit->GetValue(), c.value) << c.start << " by " << c.notches;
        EXPECT_EQ(window->commands, std::vector<int>(static_cast<size_t>(c.commands), 700))
            << c.start << " by " << c.notches;
    }
    // A disabled control stays where it is.
    window->EnableControl(700, false);
    Value(0);
    window->commands.clear();
    turn(1);
    EXPECT_EQ(edit->GetValue(), 0);
    EXPECT_TRUE(window->commands.empty());
}

// Bounds are stored as given; an empty or inverted range still limits a
// value (below the minimum first, then above the maximum), draws, drags, steps
// and takes keys without fault.
TEST_F(DBFixture, RangesAreStoredAsGiven)
{
    struct Case
    {
        int8_t min, max, set;
        int stored;
    } const cases[] = {{-3, 6, 0, 0},  {-3, 6, 9, 6},  {5, 5, 0, 5},
                       {6, -3, 0, -3}, {6, -3, 9, -3}, {6, -3, -9, -3}};
    for (const Case& c : cases) {
        window->SetDBEditRange(700, &c.min, &c.max);
        EXPECT_EQ(edit->GetMin(), c.min);
        EXPECT_EQ(edit->GetMax(), c.max);
        Value(c.set);
        EXPECT_EQ(edit->GetValue(), c.stored) << int(c.min) << ".." << int(c.max) << " set " << int(c.set);
        edit->RedrawNow(); // paints without dividing by zero
        edit->OnMouseWheel(0, 0, 120);
        edit->OnKeyDown(LKey::FromVirtualKey(kVKRight));
        edit->OnLButtonDown(100, 5);
        edit->OnLButtonUp(100, 5);
        const int v = edit->GetValue();
        if (c.min <= c.max) {
            EXPECT_GE(v, c.min);
            EXPECT_LE(v, c.max);
        } else {
            EXPECT_EQ(v, c.max);
        }
    }
}

// The value's label is the system font less 2 pixels on the view's screen.
TEST_F(DBFixture, LabelFontFollowsTheSystemSize)
{
    const double scale = LQtWidget(edit->GetView())->devicePixelRatioF();
    EXPECT_NEAR(edit->FontSize() * scale, LGuiFont::SystemFontSize() * scale - 2, 1e-3);
}

TEST_F(DBFixture, OtherControlsAnswerZero)
{
    LAddPaintControl(window.get(), 701);
    EXPECT_EQ(LGetDBEditValue(window.get(), 701), 0);
    EXPECT_EQ(LGetDBEditValue(window.get(), 999), 0);
    LSetDBEditValue(window.get(), 701, 5);
}

TEST(DBEditNarrow, DragsOnATracklessHostDoNothing)
{
    GuiApp();
    auto window = std::make_unique<DBWindow>();
    window->CreateCocoaWindow(100, 40, kWindowStyleTitled, false, nullptr);
    LQtWidget(LAddDBEditControl(window.get(), 700))->setGeometry(0, 0, 4, 25);
    LDBEdit* edit = LCreateDBEdit(window.get(), 700);
    window->ShowModeless(nullptr, LPlacementNone);
    LSetDBEditValue(window.get(), 700, -5);
    edit->OnLButtonDown(2, 2);
    edit->OnLButtonUp(2, 2);
    EXPECT_EQ(edit->GetValue(), -5);
    EXPECT_TRUE(window->commands.empty());
    edit->RedrawNow();
    window->EndDialog(kCommandCancel);
}

// The recording volume answers the keys a slider answers, once a click gave
// it the focus; each change tells the dialog as a drag does.
TEST_F(DBFixture, KeysMoveTheValueAndSendTheCommand)
{
    QWidget* host = LQtWidget(edit->GetView());
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(100, 12));
    PumpFor(10);
    ASSERT_TRUE(host->hasFocus());
    struct Case
    {
        int start;
        Qt::Key key;
        int value;
    } const cases[] = {
        {0, Qt::Key_Right, 1},   {0, Qt::Key_Up, 1},           {0, Qt::Key_Left, -1},  {0, Qt::Key_Down, -1},
        {0, Qt::Key_PageUp, 4},  {0, Qt::Key_PageDown, -4},    {0, Qt::Key_Home, -36}, {0, Qt::Key_End, 12},
        {12, Qt::Key_Right, 12}, {-36, Qt::Key_PageDown, -36},
    };
    for (const auto& c : cases) {
        Value(static_cast<int8_t>(c.start));
        window->commands.clear();
        QTest::keyClick(host, c.key);
        EXPECT_EQ(edit->GetValue(), c.value) << c.start << " key " << c.key;
        EXPECT_EQ(window->commands, c.value == c.start ? std::vector<int>{} : std::vector<int>{700})
            << c.start << " key " << c.key;
    }
    // Typing and shortcuts are not the slider's.
    Value(0);
    QTest::keyClick(host, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(host, Qt::Key_A);
    EXPECT_EQ(edit->GetValue(), 0);
}

} // namespace

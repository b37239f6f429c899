// The status bar: part widths, texts, clicks and tooltips on a real window.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/controls/LStatusBar.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Records every command it gets, in order, before passing it to the base class, so a test can see
// what the bar sent.
class BarWindow : public LWindow
{
public:
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
    std::vector<int> commands;
    LStatusBar bar;
};

struct BarFixture : ::testing::Test
{
    void SetUp() override
    {
        GuiApp();
        window = std::make_unique<BarWindow>();
        // A 1000-wide titled window holding the bar; PumpFor lets the layout settle, so the bar
        // has its final width before a test reads it.
        window->CreateCocoaWindow(1000, 200, kWindowStyleTitled, false, nullptr);
        window->bar.Create(window.get());
        window->ShowModeless(nullptr, LPlacementNone);
        PumpFor(20);
    }
    // Ending the window in TearDown gives each test a fresh window and bar.
    void TearDown() override { window->EndDialog(kCommandCancel); }
    // Reads the width of each part, in index order, as the bar holds it now.
    std::vector<uint32_t> Widths()
    {
        std::vector<uint32_t> widths;
        for (int i = 0; i < window->bar.PartCount(); ++i)
            widths.push_back(window->bar.Part(i).width);
        return widths;
    }
    std::unique_ptr<BarWindow> window;
};

TEST_F(BarFixture, PartWidths)
{
    const uint32_t total = static_cast<uint32_t>(LQtWidget(window->GetView())->width());
    // Before any SetParts the bar has a single part as wide as the whole view.
    EXPECT_EQ(Widths(), (std::vector<uint32_t>{total}));
    struct Case
    {
        std::vector<uint32_t> edges;
        std::vector<uint32_t> widths;
    } cases[] = {
        {{200, 400, LStatusBar::kRestOfWidth}, {200, 200, total - 400}},
        {{300, 100, LStatusBar::kRestOfWidth}, {300, 0, total - 300}}, // an edge left of the running left
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // Edges are right edges. {200, 400, rest} gives 200, 200 and total - 400. In {300, 100, rest}
    // the edge 100 lies left of the running left 300, so that part gets width 0 and does not wrap
    // below zero. The ten edges give only eight parts of width 1, so the test expects no more than
    // eight parts to be kept.
    for (const auto& c : cases) {
        window->bar.SetParts(static_cast<int>(c.edges.size()), c.edges.data());
        EXPECT_EQ(Widths(), c.widths);
    }
}

TEST_F(BarFixture, TextsAddPartsAndAreCutWhole)
{
    // Setting text on part 2 adds parts up to that index, which gives three parts.
    window->bar.SetText("Recording", 2);
    EXPECT_EQ(window->bar.PartCount(), 3);
    // An index far past the parts (8) is ignored, and the count stays at three.
    window->bar.SetText("ignored", 8);
    EXPECT_EQ(window->bar.PartCount(), 3);
    std::string longText(258, 'a');
    longText += "é€"; // 259 bytes fit: the é would be split
    window->bar.SetText(longText.c_str(), 0);
    // The expected text keeps only the 258 'a's, so a multi-byte character that would not fit
    // whole is dropped, never cut in the middle.
    EXPECT_EQ(std::string(window->bar.Part(0).text), std::string(258, 'a'));
}

TEST_F(BarFixture, ClicksSendThePartCommand)
{
    const uint32_t edges[] = {200, 400};
    window->bar.SetParts(2, edges);
    // Command 4711 goes on part 1 only; part 0 has no command of its own.
    window->bar.SetCommand(4711, 1);
    window->commands.clear();
    window->bar.OnClick(50);  // command -1
    window->bar.OnClick(250); // part 1
    window->bar.OnClick(700); // right of the last part
    // Only the click at x = 250, inside part 1 (200 to 400), sends a command; x = 700 lies past
    // the last edge and sends nothing.
    EXPECT_EQ(window->commands, (std::vector<int>{4711}));
}

TEST_F(BarFixture, ToolTipsStayUntilTheBarIsLeft)
{
    const uint32_t edges[] = {200, 400};
    window->bar.SetParts(2, edges);
    window->bar.SetToolTip("Input level", 0);
    QWidget* view = LQtWidget(window->GetControl(LStatusBar::kControlId));
    // x = 10 lies in part 0, which holds the tip.
    window->bar.UpdateToolTip(10);
    EXPECT_EQ(view->toolTip(), "Input level");
    // Moving into part 1, which has no tip of its own, keeps the shown tip instead of clearing it.
    window->bar.UpdateToolTip(300);
    EXPECT_EQ(view->toolTip(), "Input level");
    // Only leaving the bar clears the tip text and marks it as not shown.
    window->bar.Painter().OnMouseLeave();
    EXPECT_TRUE(view->toolTip().isEmpty());
    EXPECT_FALSE(window->bar.ToolTipShown());
}

TEST_F(BarFixture, PartialRepaintsKeepThePositions)
{
    window->bar.SetText("Recording 00:01:23", 0);
    PumpFor(20);
    QWidget* view = LQtWidget(window->GetControl(LStatusBar::kControlId));
    // Both grabs are converted to one format, so the pixels compare directly. A strip painted on
    // its own from x = 30 must match the same strip cut from a full paint, which shows the text is
    // placed the same in a partial repaint.
    const QImage full = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage part =
        view->grab(QRect(30, 0, 200, view->height())).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage same = full.copy(30, 0, 200, view->height());
    ASSERT_EQ(part.size(), same.size());
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ASSERT_EQ(part.pixel(x, y), same.pixel(x, y)) << x << "," << y;
}

// In the key window a repaint of a strip that does not start at x = 0
// brings a repaint of the whole bar; in a window in the background only the
// strip is painted.
TEST_F(BarFixture, AStripRepaintInTheKeyWindowRepaintsTheWholeBar)
{
    QWidget* view = LQtWidget(window->GetControl(LStatusBar::kControlId));
    QWidget* top = view->window();
    // A second window that can be activated, so the bar's window falls into the background.
    LWindow other;
    other.CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
    other.ShowModeless(nullptr, LPlacementNone);
    struct Case
    {
        bool key;
        QRect strip;
        bool whole;
    } const cases[] = {
        {true, QRect(300, 0, 50, 10), true},
        {true, QRect(0, 0, 50, 10), false},
        {false, QRect(300, 0, 50, 10), false},
    };
    for (const Case& c : cases) {
        // Key cases activate the bar's own top window; the background case activates the other
        // window.
        QWidget* front = c.key ? top : LQtWidget(other.GetView())->window();
        front->activateWindow();
        QApplication::setActiveWindow(front);
        PumpFor(30);
        // The test expects IsEnabled to follow whether the bar's window is active. Checking it
        // before painting makes sure the activation took effect.
        ASSERT_EQ(window->IsEnabled(), c.key);
        // Collects the region painted on the view until its filter is removed at the end of the
        // loop.
        PaintRecorder recorder(view);
        view->update(c.strip);
        // True once the paints recorded so far cover the whole view rectangle.
        const auto whole = [&] { return QRegion(view->rect()).subtracted(recorder.region).isEmpty(); };
        // Waits first for any paint at all, so the update has been handled before coverage is
        // judged.
        ASSERT_TRUE(PumpUntil([&] { return recorder.paints > 0; }, 30000));
        // The whole bar is painted after the strip, when it is: a while is
        // given for a repaint that should not come.
        if (c.whole)
            PumpUntil(whole, 30000);
        else
            PumpFor(300);
        EXPECT_EQ(whole(), c.whole) << (c.key ? "key" : "background") << " strip at " << c.strip.x();
        // The filter is removed before recorder leaves scope at the end of the iteration.
        view->removeEventFilter(&recorder);
    }
    other.EndDialog(kCommandCancel);
}

} // namespace

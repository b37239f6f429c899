// The paint-control base on a real host: binding, mouse mapping, wheel
// remainders, the bitmap paint context and text truncation.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/qt/LQtFindControl.h"
#include "gui/qt/controls/LQtPaintContext.h"
#include "gui/qt/controls/LQtPaintControlImpl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorin::test;

namespace {

class RecordingControl : public LPaintControl
{
public:
    // The fixture's TearDown already calls Destroy, so for the fixture's control this second call
    // runs on a control that is already destroyed.
    ~RecordingControl() override { Destroy(); }
    void Paint(LPaintContext* context) override
    {
        ++paints;
        // Fills the full width by height even when only part of the control is dirty. The
        // partial-paint test reads `area`, not the pixels, to learn what was asked for.
        context->FillRect({0, 0, width, height}, LRGBColor::FromRGB8(200, 10, 10));
        // Records the whole control's size in pixels, which the partial-paint test expects to stay
        // 100 by 50 while `area` covers only the dirty rectangle.
        context->GetPixelSize(&pixelWidth, &pixelHeight);
        area = context->area;
    }
    void OnLButtonDown(int x, int y) override { events.push_back("down " + Xy(x, y)); }
    void OnLButtonUp(int x, int y) override { events.push_back("up " + Xy(x, y)); }
    void OnLButtonDblClk(int x, int y) override { events.push_back("dbl " + Xy(x, y)); }
    void OnRButtonDown(int x, int y) override { events.push_back("rdown " + Xy(x, y)); }
    void OnRButtonUp(int x, int y) override { events.push_back("rup " + Xy(x, y)); }
    void OnMouseMove(int x, int y) override { events.push_back("move " + Xy(x, y)); }
    // Only the delta is kept, so the wheel tests compare just the amounts that reached the
    // handler, in order.
    void OnMouseWheel(int, int, int delta) override { wheel.push_back(delta); }
    // Builds the "x,y" part of each entry, so the events read as "down 10,20" or "move 99,49".
    static std::string Xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    int paints = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    LPaintRect area;
    std::vector<std::string> events;
    std::vector<int> wheel;
};

// Deltas come in units where 120 is one line, and only whole lines are reported. For {60, -30,
// 90}: 60 reports 0, 30 still reports 0, and 120 reports 120.
TEST(WheelAccumulator, KeepsTheRemainder)
{
    struct Case
    {
        std::vector<int> deltas;
        std::vector<int> reported;
    } cases[] = {
        {{108, 24}, {0, 120}},    // 0.9 then 0.2 lines
        {{360}, {360}},           // 3 lines at once
        {{-108, -24}, {0, -120}}, // the other way
        {{60, -30, 90}, {0, 0, 120}},
    };
    for (const auto& c : cases) {
        // A fresh accumulator for each case, so no remainder carries from one case into the next.
        LWheelAccumulator wheel;
        std::vector<int> got;
        for (int d : c.deltas)
            got.push_back(wheel.Add(d));
        EXPECT_EQ(got, c.reported);
    }
}

// Puts the recording control on a real 100 by 50 paint host under id 500. Binding comes before
// showing, and the control is destroyed before the window ends.
struct HostFixture : ::testing::Test
{
    void SetUp() override
    {
        window = MakePaintHost(100, 50);
        control.Attach(window.get(), 500);
        window->ShowModeless(nullptr, LPlacementNone);
        host = LQtWidget(window->GetControl(500));
        // Lets the first paint run, so the tests can count paints and grab red pixels right away.
        PumpFor(30);
    }
    void TearDown() override
    {
        // Runs while the host widget still exists, before EndDialog takes the window down.
        control.Destroy();
        window->EndDialog(kCommandCancel);
    }
    // Sends a vertical-only angle delta at (5,5), inside the control. sendEvent is synchronous, so
    // the handler has run before this returns.
    void SendWheel(int angle)
    {
        QWheelEvent event(QPointF(5, 5), host->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(host, &event);
    }
    std::unique_ptr<PaintHostWindow> window;
    RecordingControl control;
    QWidget* host = nullptr;
};

TEST_F(HostFixture, AttachStoresTheSizeInPixels)
{
    EXPECT_EQ(control.GetWidth(), 100);
    EXPECT_EQ(control.GetHeight(), 50);
    EXPECT_GT(control.paints, 0);
    // (50,25) is the middle of the 100 by 50 control, so red there shows Paint filled it.
    EXPECT_EQ(host->grab().toImage().pixel(50, 25), qRgb(200, 10, 10));
}

TEST_F(HostFixture, APartialPaintStillKnowsTheWholeSize)
{
    // repaint paints at once, so `area` and the pixel size are set by the next line.
    host->repaint(QRect(10, 10, 5, 4));
    EXPECT_EQ(control.area, (LPaintRect{10, 10, 5, 4})) << "only the dirty part is painted";
    EXPECT_EQ(control.pixelWidth, 100);
    EXPECT_EQ(control.pixelHeight, 50);
}

TEST_F(HostFixture, TextUnitsCountInCharacterWidthsAndHeights)
{
    const float width = window->CharWidthPx(), height = window->CharHeightPx();
    // Width and height must differ, or swapping the X and Y conversions would go unnoticed.
    ASSERT_NE(width, height);
    // Rounds to the nearest pixel. With a character width of 7: 2.5 * 7 + 0.5 = 18.
    EXPECT_EQ(control.DialogUnitsXToPixels(2.5f), static_cast<int>(2.5f * width + 0.5f));
    EXPECT_EQ(control.DialogUnitsYToPixels(2.5f), static_cast<int>(2.5f * height + 0.5f));
}

TEST_F(HostFixture, WheelEventsAddUp)
{
    // Traced: 108 reports nothing. 24 makes 132, which reports 120 and keeps 12. 360 makes 372,
    // which reports 360 and keeps 12. The handler sees {120, 360}.
    SendWheel(108);
    SendWheel(24);
    SendWheel(360);
    EXPECT_EQ(control.wheel, (std::vector<int>{120, 360}));
}

TEST_F(HostFixture, ClicksMapToTheHandlers)
{
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseDClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(11, 21));
    // A left click with Meta held arrives as a right-button down and up at 12,22.
    QTest::mouseClick(host, Qt::LeftButton, Qt::MetaModifier, QPoint(12, 22));
    QTest::mouseClick(host, Qt::RightButton, Qt::NoModifier, QPoint(13, 23));
    const std::vector<std::string> want = {"down 10,20", "up 10,20",    "dbl 11,21", "rdown 12,22",
                                           "rup 12,22",  "rdown 13,23", "rup 13,23"};
    std::vector<std::string> clicks;
    // Drops any move entries the clicks bring along, so only the button handlers are compared.
    for (const auto& e : control.events)
        if (e.rfind("move", 0) != 0)
            clicks.push_back(e);
    EXPECT_EQ(clicks, want);
}

TEST_F(HostFixture, MovesOutsideNeedTheCapture)
{
    auto& handler = control.MouseHandler();
    // Valid columns are 0 to 99, so x 100 is just outside, as is x -1. Neither reaches the handler
    // without capture.
    handler.OnMouseMove(100, 0);
    handler.OnMouseMove(-1, 3);
    EXPECT_TRUE(control.events.empty());
    handler.OnMouseMove(99, 49);
    control.SetCapture();
    EXPECT_TRUE(control.HasCapture());
    // With capture, a point far outside the 100 by 50 control is still passed on as given.
    handler.OnMouseMove(-40, 900);
    LReleaseMouseCapture();
    EXPECT_FALSE(control.HasCapture());
    EXPECT_EQ(control.events, (std::vector<std::string>{"move 99,49", "move -40,900"}));
}

TEST_F(HostFixture, DisabledBeforeTheWindowShowsStaysDisabled)
{
    auto second = MakePaintHost(40, 40, 501);
    RecordingControl other;
    other.Attach(second.get(), 501);
    // Disabled while bound but before the window shows; showing must not enable it again.
    other.Disable();
    second->ShowModeless(nullptr, LPlacementNone);
    PumpFor(20);
    EXPECT_FALSE(other.IsEnabled());
    // Half opacity over the window: no longer the full red.
    EXPECT_NE(LQtWidget(second->GetControl(501))->grab().toImage().pixel(20, 20), qRgb(200, 10, 10));
    other.Destroy();
    second->EndDialog(kCommandCancel);
}

TEST_F(HostFixture, RoundedCornersClipOutside)
{
    // A radius of 4 must leave the corner pixels (0,0) and (1,1) unfilled. The centre stays red.
    control.cornerRadius = 4;
    // Invalidate only queues the repaint, hence the pumping before the grab.
    control.Invalidate();
    PumpFor(20);
    const QImage image = host->grab().toImage();
    EXPECT_NE(image.pixel(0, 0), qRgb(200, 10, 10));
    EXPECT_NE(image.pixel(1, 1), qRgb(200, 10, 10));
    EXPECT_EQ(image.pixel(50, 25), qRgb(200, 10, 10));
}

TEST(PaintControlBinding, WrongHostLeavesItUnbound)
{
    auto window = MakePaintHost(50, 50);
    // The button gets id 77 and is owned by its Qt parent, so the control's Attach finds a widget
    // that is not a paint host.
    auto* button = new QPushButton(LQtWidget(window->GetView()));
    LQtSetControlId(button, 77);
    RecordingControl control;
    control.Attach(window.get(), 77);
    EXPECT_EQ(control.GetView(), nullptr);
    // The unbound control is asked to invalidate; the test needs only that these calls return.
    control.Invalidate();
    control.InvalidateRect(0, 0, 5, 5);
    EXPECT_FALSE(control.IsEnabled());
    window->EndDialog(kCommandCancel);
}

// Builds a bitmap of the given format and size through the descriptor's layout. Every byte of each
// row, padding included, is set to 0x11, so untouched bytes can be told apart.
void MakeBitmap(LBitmap& bitmap, int32_t format, int w, int h)
{
    LBitmap descriptor;
    descriptor.format = format;
    descriptor.width = w;
    descriptor.height = h;
    LBitmapInitLayout(descriptor);
    LBitmapAllocate(bitmap, descriptor);
    for (int y = 0; y < h; ++y)
        std::fill(bitmap.Row(y), bitmap.Row(y) + bitmap.stride, uint8_t(0x11));
}

TEST(BitmapPaintContext, LineAtRowLandsInStoredRow)
{
    GuiApp();
    LBitmap bitmap;
    MakeBitmap(bitmap, LPixelFormatBGRA32, 8, 6);
    {
        LBitmapPaintContext paint(&bitmap);
        ASSERT_TRUE(paint->IsValid());
        LGuiPen pen;
        pen.colour = LRGBColor::FromRGB8(10, 20, 30);
        paint->DrawLine(pen, 0, 2, 8, 2);
    }
    // Row 2 in drawing coordinates must be stored row 2, with rows 1 and 3 untouched, so no flip
    // happens between the two.
    for (int x = 0; x < 8; ++x) {
        const uint8_t* p = bitmap.Row(2) + 4 * x;
        EXPECT_EQ(p[0], 30); // B, G, R, A as stored
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 10);
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(bitmap.Row(1)[4 * x], 0x11);
        EXPECT_EQ(bitmap.Row(3)[4 * x], 0x11);
    }
}

TEST(BitmapPaintContext, OtherFormatsAreLeftAlone)
{
    GuiApp();
    LBitmap bitmap;
    // BGR24 is not a format the context accepts: it reports invalid and must write nothing.
    MakeBitmap(bitmap, LPixelFormatBGR24, 8, 6);
    {
        LBitmapPaintContext paint(&bitmap);
        EXPECT_FALSE(paint->IsValid());
        paint->FillRect({0, 0, 8, 6}, LRGBColor::FromRGB8(255, 255, 255));
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(bitmap.Row(y)[x], 0x11);
}

TEST(BitmapPaintContext, PixelLinesLeaveOutTheEnd)
{
    GuiApp();
    LBitmap bitmap;
    MakeBitmap(bitmap, LPixelFormatBGRA32, 10, 10);
    {
        LBitmapPaintContext paint(&bitmap);
        LGuiPen pen;
        // The default pen is used. The end point is left out, so x 3 is drawn on rows 1 to 4 and
        // row 5 stays as it was.
        paint->DrawLine(pen, 3, 1, 3, 5); // rows 1 .. 4
    }
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(bitmap.Row(y)[12 + 3], (y >= 1 && y <= 4) ? 255 : 0x11) << y;
}

TEST(TextTruncation, CutsAtCharacterBoundariesWithThreeDots)
{
    GuiApp();
    // The image only gives the painter a device; text is measured here, never drawn.
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    LQtPaintContext context(&painter, 1.0);
    LGuiFont font;
    font.family = "DejaVu Sans";
    font.size = 12;
    context.SetFont(font);
    int fullWidth = 0;
    // The umlauts are two-byte UTF-8 characters, so a cut in the wrong place would leave an
    // invalid sequence; the UTF-16 check catches that.
    const char* text = "Überspielung ÄÖÜ Schallplatte";
    context.MeasureText(text, &fullWidth, nullptr);
    // At its own full width the text comes back unchanged.
    EXPECT_EQ(context.TruncateText(text, fullWidth, 2), text);
    for (int truncation : {1, 2}) {
        for (int width : {fullWidth - 1, fullWidth / 2, 30, 1}) {
            const std::string cut = context.TruncateText(text, width, truncation);
            EXPECT_NE(cut.find("..."), std::string::npos) << cut;
            EXPECT_TRUE(QString::fromUtf8(cut.c_str()).isValidUtf16());
            // The fit is checked only above 30 pixels; every width must still yield the three
            // dots.
            if (width > 30) {
                int w = 0;
                context.MeasureText(cut.c_str(), &w, nullptr);
                EXPECT_LE(w, width) << cut;
            }
            if (truncation == 2) {
                EXPECT_EQ(cut.substr(cut.size() - 3), "...");
            }
        }
    }
    // Truncation 0 returns the text unchanged, even at a width of 1.
    EXPECT_EQ(context.TruncateText(text, 1, 0), text);
}

} // namespace

// Cool buttons painted by their container, the toggle rule of SetChecked,
// paint-context defaults and the two-colour gradient.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/controls/LCoolButtonContainer.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"
#include "gui/qt/controls/LQtPaintContext.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quorin::test;

namespace {

class ButtonWindow : public PaintHostWindow, public LCoolButtonContainer
{
public:
    void DrawButton(LPaintContext* ctx, int id) override
    {
        calls.push_back(id);
        scale = ctx->Scale();
        area = ctx->area;
        ctx->FillRect({0, 0, 1000, 1000}, LRGBColor::FromRGB8(10, 200, 10));
    }
    std::vector<int> calls;
    double scale = 0;
    LPaintRect area;
};

struct CoolFixture : ::testing::Test
{
    void SetUp() override
    {
        GuiApp();
        window.CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
        window.AddButtonOfKind(41, "Play", 3);
        window.AddButtonOfKind(42, "Stop", 3);
        window.SetControlRect(41, 10, 10, 60, 24);
        window.SetControlRect(42, 80, 10, 60, 24);
        window.Attach(&window);
        window.ShowModeless(nullptr, LPlacementNone);
        PumpFor(20);
    }
    void TearDown() override
    {
        window.Detach();
        window.EndDialog(kCommandCancel);
    }
    LQtKindButtonImpl* Button(int id)
    {
        return qobject_cast<LQtKindButtonImpl*>(LQtFindControl(LQtWidget(window.GetView()), id));
    }
    ButtonWindow window;
};

TEST_F(CoolFixture, CustomDrawnButtonsPaintThroughTheContainer)
{
    window.HandleCustomDraw(41);
    const QImage drawn = Button(41)->grab().toImage();
    EXPECT_EQ(drawn.pixel(30, 12), qRgb(10, 200, 10));
    ASSERT_FALSE(window.calls.empty());
    EXPECT_EQ(window.calls.back(), 41);
    EXPECT_EQ(window.scale, 1.0);
    EXPECT_EQ(window.area, (LPaintRect{0, 0, 60, 24}));
    // The other button still draws itself.
    window.calls.clear();
    const QImage plain = Button(42)->grab().toImage();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_NE(plain.pixel(30, 12), qRgb(10, 200, 10));
    // Detached, the container paints nothing and says so.
    window.Detach();
    EXPECT_FALSE(window.PaintButton(41, {0, 0, 5, 5}));
    window.Attach(&window);
    EXPECT_FALSE(window.PaintButton(99, {0, 0, 5, 5}));
}

// A toggle's title says whether it is on, whichever way it was set: the
// container's SetChecked, the window's SetCheck by id, or a click.
TEST_F(CoolFixture, ATogglesTitleColourFollowsItsStateHoweverItWasSet)
{
    const QColor off = QApplication::palette(Button(41)).color(QPalette::ButtonText);
    ASSERT_NE(off, LQtKindButtonImpl::OnTitleColour());
    const auto title = [&] { return Button(41)->palette().color(QPalette::ButtonText); };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool on;
    } const steps[] = {
        {"container on", [&] { window.SetChecked(41, true); }, true},
        {"container off", [&] { window.SetChecked(41, false); }, false},
        {"window on", [&] { window.SetCheck(41, true); }, true},
        {"click off", [&] { QTest::mouseClick(Button(41), Qt::LeftButton); }, false},
        {"click on", [&] { QTest::mouseClick(Button(41), Qt::LeftButton); }, true},
        {"window off", [&] { window.SetCheck(41, false); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Button(41)->isChecked(), step.on) << step.what;
        EXPECT_EQ(title(), step.on ? LQtKindButtonImpl::OnTitleColour() : off) << step.what;
    }
}

TEST_F(CoolFixture, SetCheckedMakesAToggleOnce)
{
    EXPECT_EQ(Button(41)->ButtonKind(), LQtKindButtonImpl::kCoolButton);
    window.SetChecked(41, true);
    EXPECT_EQ(Button(41)->ButtonKind(), LQtKindButtonImpl::kCheckButton);
    EXPECT_TRUE(Button(41)->isChecked());
    EXPECT_TRUE(Button(41)->IsDown());
    window.SetChecked(41, false);
    EXPECT_EQ(Button(41)->ButtonKind(), LQtKindButtonImpl::kCheckButton);
    EXPECT_FALSE(Button(41)->isChecked());
    EXPECT_FALSE(Button(41)->IsDown());
    // Unknown ids and a detached container change nothing.
    window.SetChecked(99, true);
    window.Detach();
    window.SetChecked(42, true);
    EXPECT_EQ(Button(42)->ButtonKind(), LQtKindButtonImpl::kCoolButton);
}

// Whether the button's bevel shows: the pixels along its left edge differ
// from the window's background only where a frame is drawn.
bool Bordered(QWidget* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor ground = button->palette().color(QPalette::Window);
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) >
                30)
                return true;
        }
    return false;
}

// A cool button shows its border always, or, with "border only while the
// mouse is inside", only while the pointer is over it.
TEST_F(CoolFixture, TheBorderShowsAlwaysOrOnlyUnderThePointer)
{
    LQtKindButtonImpl* button = Button(42);
    struct Step
    {
        const char* what;
        bool onHover;
        int pointer; // 0 none, 1 enters, -1 leaves
        bool bordered;
    } const steps[] = {
        {"plain", false, 0, true},
        {"border on hover, pointer away", true, 0, false},
        {"pointer over it", true, 1, true},
        {"pointer gone", true, -1, false},
        {"plain again, pointer away", false, 0, true},
    };
    for (const Step& step : steps) {
        window.SetBorderOnHover(42, step.onHover);
        if (step.pointer > 0) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(button, &enter);
        } else if (step.pointer < 0) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
        EXPECT_EQ(button->BorderOnHover(), step.onHover) << step.what;
        EXPECT_EQ(Bordered(button), step.bordered) << step.what;
    }
    // SetCommands sets the same rule. (The window opened with the focus on
    // this button, whose focus frame shows whatever its border does: the
    // focus goes elsewhere first.)
    window.SetCommands(41, 410, 411, true);
    Button(42)->setFocus();
    EXPECT_TRUE(Button(41)->BorderOnHover());
    EXPECT_FALSE(Bordered(Button(41)));
}

// A toggle button's title turns the system blue while it is on, and back
// to the button text colour when clicked off.
TEST_F(CoolFixture, AToggleButtonsTitleIsBlueWhileOn)
{
    window.AddButtonOfKind(43, "Loop", LQtKindButtonImpl::kCheckButton);
    window.SetControlRect(43, 150, 10, 44, 24);
    LQtKindButtonImpl* toggle = Button(43);
    ASSERT_NE(toggle, nullptr);
    PumpFor(10);
    auto bluePixels = [&] {
        const QImage image = toggle->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                count += c.blue() > 180 && c.red() < 90 && c.blue() - c.green() > 60;
            }
        return count;
    };
    const QColor normal = toggle->palette().color(QPalette::ButtonText);
    EXPECT_EQ(bluePixels(), 0);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(22, 12));
    ASSERT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->palette().color(QPalette::ButtonText), LQtKindButtonImpl::OnTitleColour());
    EXPECT_GT(bluePixels(), 5) << "the title is drawn in blue";
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(22, 12));
    ASSERT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->palette().color(QPalette::ButtonText), normal);
    EXPECT_EQ(bluePixels(), 0);
}

// Where the title stands beside the picture follows the image position the
// control API gives the button.
TEST_F(CoolFixture, TheTitleStandsWhereTheImagePositionSays)
{
    LQtKindButtonImpl* button = Button(41);
    window.SetControlRect(41, 10, 10, 120, 60);
    window.SetButtonImage(41, 356);
    ASSERT_FALSE(button->icon().isNull());
    using P = LQtKindButtonImpl;
    for (int position :
         {P::kImageBeside, P::kImageOnly, P::kTextLeftAligned, P::kTextBelowImage, P::kTextLeftOfImage}) {
        button->setProperty("limageposition", position);
        QRect image, title;
        button->LabelLayout(&image, &title);
        SCOPED_TRACE(position);
        ASSERT_FALSE(image.isEmpty());
        EXPECT_EQ(title.isEmpty(), position == P::kImageOnly);
        switch (position) {
        case P::kImageOnly:
            EXPECT_NEAR(image.center().x(), button->width() / 2, 2);
            break;
        case P::kTextLeftAligned:
            EXPECT_LT(image.left(), 16);
            EXPECT_GT(title.left(), image.right());
            break;
        case P::kTextBelowImage:
            EXPECT_GT(title.top(), image.bottom());
            EXPECT_NEAR(image.center().x(), title.center().x(), 2);
            break;
        case P::kTextLeftOfImage:
            EXPECT_LT(title.right(), image.left());
            break;
        default:
            EXPECT_LT(image.right(), title.left());
            break;
        }
    }
    // Picture only draws no title: the same as the button without one.
    button->setProperty("limageposition", P::kImageOnly);
    const QImage withTitle = button->grab().toImage();
    button->setText(QString());
    EXPECT_EQ(button->grab().toImage(), withTitle);
}

TEST(PaintContext, ConstructionDefaults)
{
    GuiApp();
    LQtPaintContext ctx(nullptr, 1.0);
    EXPECT_TRUE(ctx.GetFont().systemFace());
    EXPECT_EQ(ctx.GetFont().size, 13);
    EXPECT_TRUE(ctx.secondFont.systemFace());
    EXPECT_EQ(ctx.secondFont.size, 13);
    EXPECT_EQ(ctx.GetTextColour(), LRGBColor());
    EXPECT_EQ(ctx.outlineColour, (LGuiColorAlpha{LRGBColor(), 255}));
    EXPECT_EQ(ctx.outlineWidth, 1.5f);
    EXPECT_FALSE(ctx.outline);
}

TEST(PaintContext, GradientFromEdgeToEdge)
{
    GuiApp();
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = 12;
    descriptor.height = 40;
    LBitmapInitLayout(descriptor);
    LBitmap bitmap;
    LBitmapAllocate(bitmap, descriptor);
    const LGuiColorAlpha white{LRGBColor::FromRGB8(255, 255, 255), 255};
    const LGuiColorAlpha grey{LRGBColor::FromRGB8(210, 210, 210), 255};
    {
        LBitmapPaintContext paint(&bitmap);
        paint->FillRect({0, 0, 12, 40}, LRGBColor::FromRGB8(0, 0, 0));
        LPaintContext::GradientFillRect(paint.Get(), &white, &grey, true, 0, 0, 12, 40);
        // Nothing outside the rectangle, nothing for an empty one.
        LPaintContext::GradientFillRect(paint.Get(), &white, &grey, true, 0, 0, 0, 40);
    }
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(bitmap.Row(0)[4 * x + 1], 255) << x;
        EXPECT_NEAR(bitmap.Row(39)[4 * x + 1], 210, 2) << x;
    }
    for (int y = 1; y < 40; ++y)
        EXPECT_LE(bitmap.Row(y)[1], bitmap.Row(y - 1)[1]) << y;
    // Horizontal: left column white, right column grey, each row alike.
    {
        LBitmapPaintContext paint(&bitmap);
        LPaintContext::GradientFillRect(paint.Get(), &white, &grey, false, 0, 0, 12, 40);
    }
    EXPECT_EQ(bitmap.Row(20)[1], 255);
    EXPECT_NEAR(bitmap.Row(20)[4 * 11 + 1], 210, 5);
    EXPECT_EQ(bitmap.Row(0)[4 * 11 + 1], bitmap.Row(39)[4 * 11 + 1]);
}

} // namespace

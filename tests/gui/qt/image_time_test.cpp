// The image control's stretching and the time display's layout.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/controls/LImageControl.h"
#include "gui/qt/controls/LQtPaintContext.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace quorin::test;

namespace {

void MakePicture(LGuiImage& image, int w, int h)
{
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = w;
    descriptor.height = h;
    LBitmapInitLayout(descriptor);
    LBitmap bitmap;
    LBitmapAllocate(bitmap, descriptor);
    {
        // The braces end the paint context before CreateFromBitmap takes the bitmap, so both fills
        // are in it by then.
        LBitmapPaintContext paint(&bitmap);
        paint->FillRect({0, 0, w, h}, LRGBColor::FromRGB8(0, 0, 255));
        // The whole bitmap is filled blue, then its left half red: for w = 40, columns 0 to 19 are
        // red and 20 to 39 blue. Every pixel check in these tests relies on this split.
        paint->FillRect({0, 0, w / 2, h}, LRGBColor::FromRGB8(255, 0, 0));
    }
    image.CreateFromBitmap(&bitmap, true);
}

// The picture and the host are both 40 × 20, so the first paint is at the picture's own size and
// should need no scaled copy; the host is then widened to force one.
TEST(ImageControl, DrawsUnscaledThenStretches)
{
    auto window = MakePaintHost(40, 20);
    LImageControl control;
    // Attached under id 500, the id that GetControl uses below to reach the control's widget for
    // grabbing.
    control.Attach(window.get(), 500);
    window->ShowModeless(nullptr, LPlacementNone);
    LGuiImage picture;
    MakePicture(picture, 40, 20);
    control.SetImage(&picture);
    control.RedrawNow();
    EXPECT_EQ(control.CopiesMade(), 0);
    QWidget* host = LQtWidget(window->GetControl(500));
    QImage image = host->grab().toImage();
    EXPECT_EQ(image.pixel(19, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 10), qRgb(0, 0, 255));
    // Doubling the width stretches the picture, so red covers columns 0 to 39 and blue 40 to 79.
    // The checks at 38 and 42 stay clear of the seam, where scaling may blend the two colours.
    host->resize(80, 20);
    PumpFor(20);
    control.RedrawNow();
    // The second redraw at the same size must reuse the scaled copy, so the count stays at one.
    control.RedrawNow();
    EXPECT_EQ(control.CopiesMade(), 1);
    image = host->grab().toImage();
    EXPECT_EQ(image.pixel(38, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(42, 10), qRgb(0, 0, 255));
    control.Destroy();
    window->EndDialog(kCommandCancel);
}

// The window's image control: laid out with no size it takes the size of
// the first picture shown; a picture of another shape than the control is
// scaled to fit, keeping its shape, and centred.
TEST(ImageViewControl, TakesThePicturesSizeAndKeepsItsShape)
{
    auto window = MakePaintHost(200, 120);
    // A control given a size of 0 × 0 takes the size of the first picture shown in it; 602 has a
    // size of its own and keeps it.
    window->AddEmptyImageControl(601, 10, 10, 0, 0);
    window->AddEmptyImageControl(602, 10, 10, 30, 30);
    window->ShowModeless(nullptr, LPlacementNone);
    LGuiImage picture;
    MakePicture(picture, 40, 20);
    for (int id : {601, 602})
        window->SetImageControlImage(id, &picture);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(window->GetControlRect(601, &x, &y, &w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    ASSERT_TRUE(window->GetControlRect(602, &x, &y, &w, &h));
    EXPECT_EQ(w, 30) << "a control with a size keeps it";
    EXPECT_EQ(h, 30);

    // A square 80 × 80 control holding a 2:1 picture: the scale is min(80/40, 80/20) = 2, which
    // gives 80 × 40.
    window->SetControlRect(601, 10, 10, 80, 80);
    PumpFor(20);
    // The grab is converted so that pixel() gives ARGB values that can be compared with qRgb.
    const QImage image =
        LQtWidget(window->GetControl(601))->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // 80 x 40 in the middle: rows 20 .. 59; red left of x = 40, blue right.
    for (QPoint outside : {QPoint(20, 10), QPoint(60, 10), QPoint(20, 70), QPoint(60, 70)}) {
        const QRgb c = image.pixel(outside);
        EXPECT_NE(c, qRgb(255, 0, 0)) << outside.x() << "," << outside.y() << " is outside the picture";
        EXPECT_NE(c, qRgb(0, 0, 255)) << outside.x() << "," << outside.y() << " is outside the picture";
    }
    EXPECT_EQ(image.pixel(20, 40), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(60, 40), qRgb(0, 0, 255));
    // Row 22 is just inside the picture's top edge at row 20, so a picture placed too low or not
    // centred fails here.
    EXPECT_EQ(image.pixel(20, 22), qRgb(255, 0, 0));
    window->EndDialog(kCommandCancel);
}

TEST(TimeDisplay, CentresTheTimeAndAppendsTheTotal)
{
    auto window = MakePaintHost(240, 40);
    LTimeDisplay display;
    display.Attach(window.get(), 500);
    window->ShowModeless(nullptr, LPlacementNone);
    // textX and textWidth are only set while painting, so the grab forces a paint before they are
    // read.
    LQtWidget(window->GetControl(500))->grab(); // paints now
    const int x = display.textX, tw = display.textWidth;
    // The centre of the text must be within a pixel of 120, the middle of the 240-wide host.
    EXPECT_NEAR(x + tw / 2, 120, 1);
    EXPECT_STREQ(display.text, "0:00:00.000");
    display.SetSecond("0:45:10.000");
    LQtWidget(window->GetControl(500))->grab(); // paints now
    // Adding the total must not move the time: it stays where it was centred when shown alone.
    EXPECT_EQ(display.textX, x);
    const QImage image = LQtWidget(window->GetControl(500))->grab().toImage();
    // Dark text pixels right of the first text: the total was drawn there.
    int dark = 0;
    for (int px = x + tw; px < image.width(); ++px)
        for (int py = 0; py < image.height(); ++py)
            dark += qGray(image.pixel(px, py)) < 100;
    // Pixels with a grey below 100 count as text. More than ten of them right of the first text
    // show that the total was drawn there.
    EXPECT_GT(dark, 10);
    display.Destroy();
    window->EndDialog(kCommandCancel);
}

TEST(TimeDisplay, RoundedClipsFromTheSecondPaint)
{
    auto window = MakePaintHost(100, 40);
    LTimeDisplay display;
    display.rounded = true;
    display.radius = 6;
    display.Attach(window.get(), 500);
    window->ShowModeless(nullptr, LPlacementNone);
    LQtWidget(window->GetControl(500))->grab(); // paints now
    // cornerRadius has taken the value of radius once the first paint is done.
    EXPECT_EQ(display.cornerRadius, 6);
    LQtWidget(window->GetControl(500))->grab(); // paints now
    const QImage image = LQtWidget(window->GetControl(500))->grab().toImage();
    // (1,1) falls in the cut-off 6-pixel corner, while (50,2) is inside the top edge, so clipping
    // makes their colours differ.
    EXPECT_NE(image.pixel(1, 1), image.pixel(50, 2));
    display.Destroy();
    window->EndDialog(kCommandCancel);
}

// Records the fonts a paint asks for.
class FontRecorder : public LQtPaintContext
{
public:
    using LQtPaintContext::LQtPaintContext;
    // Each font asked for is recorded in order, then passed on, so the paint itself is unchanged.
    void SetFont(const LGuiFont& font) override
    {
        fonts.push_back(font);
        LQtPaintContext::SetFont(font);
    }
    std::vector<LGuiFont> fonts;
};

TEST(TimeDisplay, TimeIsHalfAsLargeAgainAsTheViewsFont)
{
    auto window = MakePaintHost(240, 40);
    LTimeDisplay display;
    display.Attach(window.get(), 500);
    QWidget* view = LQtWidget(window->GetView());
    struct Case
    {
        const char* font;
        double points; // 0: the system font as it is
    };
    for (const Case& c : {Case{"the system font", 0}, Case{"a larger view font", 20}}) {
        SCOPED_TRACE(c.font);
        if (c.points > 0) {
            QFont larger = view->font();
            larger.setPointSizeF(c.points);
            view->setFont(larger);
        }
        // With the view font changed, base is read back from the view rather than taken from
        // c.points.
        const float base =
            c.points > 0 ? LGuiFont::FromControl(window->GetView()).size : LGuiFont::SystemFontSize();
        QImage image(240, 40, QImage::Format_ARGB32);
        QPainter painter(&image);
        FontRecorder context(&painter, 1.0);
        // PaintContent is called straight on the recording context, so this test never shows the
        // window.
        display.PaintContent(&context);
        ASSERT_FALSE(context.fonts.empty());
        EXPECT_TRUE(context.fonts.front().bold);
        // The first font asked for must be bold and 1.5 times base, for example 30 for a base of
        // 20.
        EXPECT_FLOAT_EQ(context.fonts.front().size, base * 1.5f);
    }
    display.Destroy();
    window->EndDialog(kCommandCancel);
}

TEST(TimeDisplay, TheFramesOpacityIsUsed)
{
    auto window = MakePaintHost(100, 40);
    LTimeDisplay display;
    display.frame = LRGBColor::FromRGB8(0, 0, 0);
    display.Attach(window.get(), 500);
    window->ShowModeless(nullptr, LPlacementNone);
    for (const int alpha : {255, 0}) {
        SCOPED_TRACE(alpha);
        // The alpha is changed just before each grab, so the paint that follows must use it.
        display.frameAlpha = alpha;
        const QImage image = LQtWidget(window->GetControl(500))->grab().toImage();
        // The top edge shows the black frame, or through it the white top.
        EXPECT_NEAR(qGray(image.pixel(50, 0)), alpha == 255 ? 0 : 255, 3);
    }
    display.Destroy();
    window->EndDialog(kCommandCancel);
}

} // namespace

/*
 * Holds two painted controls. An image control keeps its own copy of a picture and draws it at the
 * control's size. A time display draws a gradient box with a frame and a centred, enlarged text,
 * optionally followed by a second text after a slash. Each setter invalidates the control so the
 * next paint shows the change.
 */
#include "gui/controls/LImageControl.h"

#include "foundation/text/LUtf8.h"
#include "gui/framework/LWindow.h"

#include <cmath>
#include <cstdio>
#include <string>

LImageControl::~LImageControl()
{
    image_.Release();
    Destroy();
}

void LImageControl::SetImage(const LGuiImage* image)
{
    // The old copy is released first, so a null or empty picture leaves the control blank.
    image_.Release();
    if (image != nullptr && image->HasImage()) {
        image_.CreateFromBitmap(&image->Bitmap(), image->Opaque());
        int w = 0, h = 0;
        image->GetSize(&w, &h);
        image_.SetSize(w, h);
        image_.SetVectorSource(image->VectorSource());
    }
    // Resetting the remembered size makes the next scaled paint count as a new copy.
    copyWidth_ = copyHeight_ = 0;
    Invalidate();
}

void LImageControl::SetAlternateDrawMode()
{
    alternateMode_ = true;
    Invalidate();
}

void LImageControl::Paint(LPaintContext* context)
{
    context->ClearRect(context->area);
    if (!image_.HasImage())
        return;
    int w = 0, h = 0;
    image_.GetSize(&w, &h);
    // A picture exactly the control's size is drawn one to one.
    if (w == width && h == height) {
        context->DrawImage(image_, {0, 0, w, h}, {});
        return;
    }
    // The toolkit scales while drawing; the copy's size is what is remembered.
    if (copyWidth_ != width || copyHeight_ != height) {
        copyWidth_ = width;
        copyHeight_ = height;
        // copies_ counts each new size met while drawing scaled.
        ++copies_;
    }
    context->DrawImage(image_, {0, 0, copyWidth_, copyHeight_}, {});
}

void LTimeDisplay::SetText(const char* value)
{
    LUtf8CopyWhole(text, value ? value : "", sizeof text);
    Invalidate();
}

void LTimeDisplay::SetSecond(const char* value)
{
    LUtf8CopyWhole(second, value ? value : "", sizeof second);
    Invalidate();
}

void LTimeDisplay::PaintContent(LPaintContext* context)
{
    if (rounded)
        cornerRadius = radius;
    const int W = width, H = height;
    context->GradientFillRect({0, 0, W, H}, top, bottom, 0, 0, 0, H);
    LGuiPen pen;
    pen.colour = frame;
    pen.alpha = frameAlpha;
    context->FrameRect({0, 0, W, H}, pen);
    const LGuiFont previous = context->GetFont();
    // Half as large again as the text around it: the font of the owner
    // window's view, else the system font, made bold.
    LGuiFont font;
    LGuiFont::CreateDerived(&font, owner != nullptr ? owner->GetView() : nullptr, nullptr, 2, 0, 0, 0, 1.5f);
    context->SetFont(font);
    int tw = 0, th = 0;
    context->MeasureText(text, &tw, &th);
    // Centring rounds down: W 101 and tw 40 give x 30.
    const int x = static_cast<int>(std::floor((W - tw) / 2.0));
    const int y = (H - th) / 2;
    const LPaintRect box{x, y, 1 << 20, 1 << 20};
    context->DrawText(text, box, LTextFormat());
    if (second[0] != 0) {
        const std::string rest = std::string(" / ") + second;
        // The second text starts where the measured first text ends.
        context->DrawText(rest.c_str(), {x + tw, y, 1 << 20, 1 << 20}, LTextFormat());
    }
    // The text's position and width are recorded after each paint.
    textX = x;
    textY = y;
    textWidth = tw;
    // The context's previous font is restored for whatever paints next.
    context->SetFont(previous);
}

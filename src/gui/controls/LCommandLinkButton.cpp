/*
 * A drawn button with a large title and a smaller, wrapped note, and an icon before the title. The
 * icon is resource 311, or a drawn arrow when that resource does not load. Create registers a view
 * for the object, and the view takes ownership; Setup then stores the texts without mnemonics and
 * attaches the button to the window. The mouse handlers keep hover_ and pressed_ and repaint, and
 * a press released inside posts id_ as a command. Sizes come from the owner's character width and
 * height (U and V), scaled by the same factors in PreferredSizeOn and Paint.
 */
#include "gui/controls/LCommandLinkButton.h"

#include "gui/framework/LMenuText.h"
#include "gui/framework/LWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Round to nearest the way the layout rules do: truncate(x + 0.5).
int R(float x)
{
    // Example: R(1.49) is 1 and R(1.5) is 2.
    return static_cast<int>(x + 0.5f);
}

int Up(float x)
{
    // Measured text sizes are rounded up, e.g. 40.1 becomes 41, so the box given to the text is
    // never narrower than the measure.
    return static_cast<int>(std::ceil(x));
}

// The arrow before the title when the resource picture is missing: a green
// disc with a white arrow pointing right.
void DrawFallbackIcon(LGuiImage& icon)
{
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = 32;
    descriptor.height = 32;
    LBitmapInitLayout(descriptor);
    LBitmap bitmap;
    LBitmapAllocate(bitmap, descriptor);
    // If allocation fails, the icon is left as it was.
    if (!LBitmapIsValid(bitmap))
        return;
    {
        // The inner block ends the paint context before the bitmap is made into the image.
        LBitmapPaintContext paint(&bitmap);
        paint->ClearRect({0, 0, 32, 32});
        paint->FillRoundedRect({1, 1, 30, 30}, 15, LRGBColor::FromRGB8(46, 139, 87));
        LGuiPen pen;
        pen.colour = LRGBColor::FromRGB8(255, 255, 255);
        pen.width = 4;
        paint->DrawLine(pen, 8, 16, 23, 16);
        pen.width = 3;
        paint->DrawLine(pen, 15, 9, 23, 17);
        paint->DrawLine(pen, 15, 23, 23, 15);
    }
    icon.CreateFromBitmap(&bitmap, false);
}

} // namespace

LCommandLinkButton::LCommandLinkButton()
{
    // When the resource does not load, the drawn arrow is used instead.
    if (!icon_.Load(311))
        DrawFallbackIcon(icon_.image);
}

LCommandLinkButton::~LCommandLinkButton()
{
    icon_.Release();
    Destroy();
}

LCommandLinkButton* LCommandLinkButton::Create(LWindow* window, int id, const char* title, const char* note)
{
    if (window == nullptr || window->GetView() == nullptr)
        return nullptr;
    // If the view cannot be added, the unique_ptr deletes the button. If the window lacks the
    // control, Setup does nothing, but the button is still returned.
    auto button = std::make_unique<LCommandLinkButton>();
    if (LAddCommandLinkButtonView(window, id, button.get()) == nullptr)
        return nullptr;
    LCommandLinkButton* created = button.release(); // the view owns it now
    created->Setup(window, id, title, note);
    return created;
}

void LCommandLinkButton::Setup(LWindow* window, int id, const char* title, const char* note)
{
    if (window == nullptr || !window->HasControl(id))
        return;
    id_ = id;
    LStripMnemonics(title_, title);
    LStripMnemonics(note_, note);
    Attach(window, id);
}

float LCommandLinkButton::U() const
{
    // Without an owner, layout falls back to 8 by 17 pixels per character.
    return owner ? owner->CharWidthPx() : 8.0f;
}

float LCommandLinkButton::V() const
{
    return owner ? owner->CharHeightPx() : 17.0f;
}

int LCommandLinkButton::DialogUnitsToPixels(float n) const
{
    return R(n * U());
}

void LCommandLinkButton::SelectFont(LPaintContext* ctx, bool large)
{
    // The control's own font (the system one), larger for the title.
    LGuiFont font;
    // The title font is scaled 1.25 and the note font 0.85; the font in use is kept in secondFont.
    LGuiFont::CreateDerived(&font, nullptr, nullptr, 0, 0, 0, 0, large ? 1.25f : 0.85f);
    ctx->secondFont = ctx->GetFont();
    ctx->SetFont(font);
}

void LCommandLinkButton::PreferredSizeOn(LPaintContext* ctx, float u, float v, const char* title,
                                         const char* note, int* width, int* height)
{
    // Worked with u 8 and v 17: p is 2, R(1.25u) is 10, R(2u) is 16, and R(0.59v) is 10. The width
    // is then the wider of title and note plus 56, and the height is title plus note plus 34. The
    // note's wrap width is 12 plus its width, capped at 496.
    const int p = R(0.25f * u);
    const LGuiFont saved = ctx->GetFont();
    float w = 0, h = 0;
    SelectFont(ctx, true);
    // The title is first measured unbounded for its width, then wrapped at that width for its
    // height.
    LPaintContext::MeasureTextF(ctx, title, 0, &w, nullptr);
    const int tw = Up(w);
    LPaintContext::MeasureTextF(ctx, title, tw, nullptr, &h);
    const int th = Up(h);
    ctx->SetFont(saved);
    SelectFont(ctx, false);
    LPaintContext::MeasureTextF(ctx, note, 0, &w, nullptr);
    const int nw = std::min(R(1.5f * u) + Up(w), R(62 * u));
    LPaintContext::MeasureTextF(ctx, note, nw, nullptr, &h);
    const int nh = Up(h);
    ctx->SetFont(saved);
    if (width)
        *width = std::max(nw, tw) + 2 * (R(1.25f * u) + R(2 * u) + p);
    if (height)
        *height = 3 * R(0.59f * v) + nh + th + 2 * p;
}

void LCommandLinkButton::GetPreferredSize(int* width, int* height)
{
    // Zeroed first, so callers get 0 by 0 when there is no view or owner.
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (view == nullptr || owner == nullptr)
        return;
    std::unique_ptr<LPaintContext> ctx(LNewMeasureContext(view));
    PreferredSizeOn(ctx.get(), U(), V(), title_, note_, width, height);
}

void LCommandLinkButton::OnMouseEnter()
{
    hover_ = true;
    Invalidate();
}

void LCommandLinkButton::OnMouseLeave()
{
    hover_ = false;
    pressed_ = false;
    Invalidate();
}

void LCommandLinkButton::OnLButtonDown(int, int)
{
    pressed_ = true;
    Invalidate();
}

void LCommandLinkButton::OnLButtonUp(int x, int y)
{
    // A release outside (the pointer was dragged off while held) is no click,
    // even when the toolkit reports the leave only after the release.
    const bool inside = x >= 0 && y >= 0 && x < width && y < height;
    // A press is needed first, so a release that began outside the button posts nothing.
    if (pressed_ && inside && owner && view)
        owner->PostCommand(id_, 0);
    pressed_ = false;
    Invalidate();
}

void LCommandLinkButton::Paint(LPaintContext* ctx)
{
    if (owner == nullptr || view == nullptr)
        return;
    const float u = U(), v = V();
    const int w = width, h = height;
    const int p = R(0.25f * u);
    // The hover fill is inset by p on each side and is darker while the button is pressed.
    if (hover_)
        ctx->FillRect({p, p, w - 2 * p, h - 2 * p},
                      pressed_ ? LRGBColor::FromRGB8(200, 200, 200) : LRGBColor::FromRGB8(225, 225, 225));
    LGuiPen pen;
    pen.colour = LGetCommandLinkColour(hover_ || pressed_ ? 1 : 0);
    // The half-pixel offsets put the one-pixel outline on pixel centres.
    const double right = w - 1.5, bottom = h - 1.5;
    ctx->StrokeRoundedRect(0.5, 0.5, right - 0.5, bottom - 0.5, p, pen);

    pen.colour = LGetCommandLinkColour(2);
    const LGuiFont saved = ctx->GetFont();
    SelectFont(ctx, true);
    int tw = 0, th = 0;
    LPaintContext::MeasureText(ctx, title_, 0, &tw, nullptr);
    LPaintContext::MeasureText(ctx, title_, tw, nullptr, &th);
    // Worked with u 8 and v 17: ix is 12, ty is 12, the icon is 16 square, and the title starts at
    // tx 38. iy centres the icon on the title's height.
    const int ix = p + R(1.25f * u);
    const int ty = p + R(0.59f * v);
    const int s = R(2 * u);
    const int tx = ix + R(1.25f * u) + R(2 * u);
    const int iy = ty + (th - s) / 2;
    ctx->DrawImage(icon_.image, {ix, iy, s, s}, {}, 1.0f);
    ctx->SetTextColour(pen.colour);
    // The very large width and height let the title run on one unwrapped line.
    LPaintContext::DrawTextF(ctx, title_, 0, 0, 0, 0, false, static_cast<float>(tx), static_cast<float>(ty),
                             2147483648.0f, 2147483648.0f);
    ctx->SetFont(saved);
    // The underline runs along the bottom of the title box, only while the button is hovered or
    // pressed.
    const int ny = ty + th;
    if ((hover_ || pressed_) && tw > 1)
        ctx->DrawLine(pen, tx, ny, tx + tw - 1, ny);

    SelectFont(ctx, false);
    int nw = 0, nh = 0;
    LPaintContext::MeasureText(ctx, note_, 0, &nw, nullptr);
    // The note's width uses the same cap as PreferredSizeOn, so the note wraps where the preferred
    // size expected.
    nw = std::min(R(1.5f * u) + nw, R(62 * u));
    LPaintContext::MeasureText(ctx, note_, nw, nullptr, &nh);
    LPaintContext::DrawTextF(ctx, note_, 0, 0, 1, 0, false, static_cast<float>(tx + R(1.5f * u)),
                             static_cast<float>(ny + R(0.59f * v)), static_cast<float>(nw),
                             static_cast<float>(nh));
    ctx->SetFont(saved);
}

LCommandLinkButton* LCreateCommandLinkButton(LWindow* window, int id, const char* title, const char* note)
{
    return LCommandLinkButton::Create(window, id, title, note);
}

void LGetCommandLinkButtonSize(LWindow* window, int id, int* width, int* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (window == nullptr)
        return;
    // The size is filled only when the control is a command link button; otherwise both values
    // stay 0.
    if (LCommandLinkButton* button = LCommandLinkButtonOfView(window->GetControl(id)))
        button->GetPreferredSize(width, height);
}

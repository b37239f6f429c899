/*
 * Routes text measuring and drawing through one process-wide text engine: the one stored by
 * SetShared or, while none is stored, the one LDefaultTextManager returns. Every call into the
 * engine holds the same recursive lock that SetShared takes, so the engine cannot be replaced in
 * the middle of a Measure or Draw made here. The static LPaintContext helpers turn away empty text
 * and non-positive sizes before taking the lock, and the integer forms convert to and from the
 * float forms. FillRect dispatches on the brush kind, snapping solid fills to whole pixels.
 */
#include "gui/controls/LTextManager.h"

#include <atomic>
#include <cmath>

namespace {

// Null until SetShared stores an engine; the acquire load in Shared pairs with the release store
// in SetShared.
std::atomic<LTextManager*> gEngine{nullptr};

bool Empty(const char* text)
{
    // A null pointer and a zero-length string both count as empty, so callers skip the engine for
    // either.
    return text == nullptr || *text == '\0';
}

} // namespace

LTextManager& LTextManager::Shared()
{
    LTextManager* engine = gEngine.load(std::memory_order_acquire);
    // Storing null with SetShared brings back the default engine.
    return engine ? *engine : LDefaultTextManager();
}

void LTextManager::SetShared(LTextManager* engine)
{
    // Waits for any Measure or Draw in this file, which hold the same lock, before the engine
    // changes.
    std::lock_guard lock(Lock());
    gEngine.store(engine, std::memory_order_release);
}

std::recursive_mutex& LTextManager::Lock()
{
    // Recursive, so an engine that calls these helpers again from inside Measure or Draw takes the
    // lock again on the same thread instead of blocking.
    static std::recursive_mutex lock;
    return lock;
}

void LPaintContext::MeasureTextF(LPaintContext* ctx, const char* text, int maxWidth, float* width,
                                 float* height)
{
    // Outputs are zeroed first, so empty text reports 0 by 0.
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (Empty(text))
        return;
    float w = 0, h = 0;
    {
        std::lock_guard lock(LTextManager::Lock());
        // A negative maxWidth is passed on as 0, e.g. -5 becomes 0.
        LTextManager::Shared().Measure(ctx, text, maxWidth < 0 ? 0 : maxWidth, &w, &h);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void LPaintContext::MeasureText(LPaintContext* ctx, const char* text, int maxWidth, int* width, int* height)
{
    float w = 0, h = 0;
    MeasureTextF(ctx, text, maxWidth, &w, &h);
    // Rounding up keeps a measured box from being too small: a width of 10.2 reports 11.
    if (width)
        *width = static_cast<int>(std::ceil(w));
    if (height)
        *height = static_cast<int>(std::ceil(h));
}

void LPaintContext::DrawTextF(LPaintContext* ctx, const char* text, int hAlign, int vAlign, int wrap,
                              int truncation, bool transparent, float x, float y, float w, float h)
{
    // The negated tests also turn away NaN sizes, which compare false with 0.
    if (Empty(text) || !(w > 0) || !(h > 0))
        return;
    LDrawTextFormat format;
    format.hAlign = hAlign;
    format.vAlign = vAlign;
    format.wrap = wrap;
    format.truncation = truncation;
    std::lock_guard lock(LTextManager::Lock());
    LTextManager::Shared().Draw(ctx, text, format, transparent, x, y, w, h);
}

void LPaintContext::DrawText(LPaintContext* ctx, const char* text, int x, int y, int w, int h, int hAlign,
                             int vAlign, int wrap, int truncation)
{
    DrawTextF(ctx, text, hAlign, vAlign, wrap, truncation, false, static_cast<float>(x),
              static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
}

void LPaintContext::GradientFillRect(LPaintContext* ctx, const LGuiColorAlpha* from, const LGuiColorAlpha* to,
                                     bool vertical, int x, int y, int w, int h)
{
    if (ctx == nullptr || from == nullptr || to == nullptr || w <= 0 || h <= 0)
        return;
    ctx->GradientFill({x, y, w, h}, *from, *to, vertical);
}

void LPaintContext::FillRect(const LGuiBrush* brush, float x, float y, float w, float h)
{
    if (brush == nullptr || !(w > 0) || !(h > 0))
        return;
    switch (brush->kind) {
    case 0: {
        // Floor of the left and top and ceiling of the right and bottom cover every pixel touched:
        // x 1.5 and w 2 give left 1 and right ceil(3.5) = 4, so width 3.
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        FillRect({x0, y0, static_cast<int>(std::ceil(x + w)) - x0, static_cast<int>(std::ceil(y + h)) - y0},
                 brush->colour.colour, brush->colour.alpha);
        break;
    }
    case 1:
    case 2:
        FillGradient(*brush, x, y, w, h);
        break;
    default: // patterns: nothing makes them, nothing is drawn
        break;
    }
}

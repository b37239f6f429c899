/*
 * Draws a status bar of up to kMaxParts parts laid side by side by width, and turns mouse input
 * into tooltips and commands. LStatusBar owns a painter control that paints the bar's part array
 * directly and passes mouse moves, leaves and clicks back to the bar. The bar finds the part under
 * the x position, then shows that part's tooltip or sends its command to the owner window. Create
 * must run first, because SetParts and SetText do nothing until the painter has a view.
 */
#include "gui/controls/LStatusBar.h"

#include "foundation/text/LUtf8.h"
#include "gui/controls/LDBEdit.h"
#include "gui/framework/LWindow.h"

#include <algorithm>

void LStatusBarPainter::Init(LWindow* window, int id)
{
    Attach(window, id);
    font = LGuiFont();
}

void LStatusBarPainter::OnMouseLeave()
{
    if (bar)
        bar->HideToolTip();
}

void LStatusBarPainter::OnMouseMove(int x, int)
{
    if (bar)
        bar->UpdateToolTip(x);
}

void LStatusBarPainter::OnLButtonUp(int x, int)
{
    if (bar)
        bar->OnClick(x);
}

void LStatusBarPainter::Paint(LPaintContext* context)
{
    if (!bar || !owner)
        return;
    const LPaintRect& area = context->area;
    const bool active = owner->IsEnabled();
    // In the key window a strip that does not start at the left edge is
    // not painted alone: the whole bar follows, so the separator and the
    // texts are never drawn half in the active and half in the inactive
    // colours after the window came forward.
    if (active && area.x != 0)
        Invalidate();
    // Only the strip being repainted is filled.
    context->FillRect(area, LRGBColor::FromRGB8(200, 200, 200));
    if (area.y == 0) {
        LGuiPen pen;
        pen.colour = LGetStatusBarColour(active ? 0 : 1);
        context->DrawLine(pen, area.x, 0, area.x + area.w, 0);
    }
    context->SetTextColour(LGetStatusBarColour(2));
    context->SetFont(font);
    // The padding is 1.25 character widths, rounded, so 8 px characters give 10 px; the text
    // baseline box starts 0.42 of a character height down.
    const int pad = static_cast<int>(owner->CharWidthPx() * 1.25f + 0.5f);
    const int textY = static_cast<int>(owner->CharHeightPx() * 0.42f + 0.5f);
    const double s = ScaleFactor();
    long left = 0;
    for (int i = 0; i < bar->partCount_; ++i) {
        const LStatusBarPart& part = bar->parts_[i];
        long tx = left + pad;
        const long partWidth = part.width;
        // The running left edge advances before the skip tests, so skipped parts still move later
        // parts along.
        left += partWidth;
        // Parts wholly left of the strip are skipped, and drawing stops at the first part that
        // starts past its right edge.
        if (tx + partWidth < area.x)
            continue;
        if (tx > area.x + area.w)
            break;
        if (part.icon.HasImage()) {
            const int size = static_cast<int>(16 * s);
            context->DrawImage(part.icon, {static_cast<int>(tx), textY, size, size}, {});
            tx += size;
        }
        const long textW = partWidth - pad;
        if (textW > 0) {
            LTextFormat format;
            format.truncation = 2;
            context->DrawText(part.text, {static_cast<int>(tx), textY, static_cast<int>(textW), height},
                              format);
        }
    }
}

LStatusBar::LStatusBar()
{
    painter_.bar = this;
}

LStatusBar::~LStatusBar()
{
    for (auto& part : parts_)
        part.icon.Release();
    painter_.Destroy();
}

void LStatusBar::Create(LWindow* window)
{
    if (!window || !window->GetView())
        return;
    LAddPaintControl(window, kControlId);
    int w = 0, h = 0;
    window->GetUsableClientSize(&w, &h);
    const double s = window->GetScaleFactor();
    const int barH = static_cast<int>(30 * s);
    // The bar is 30 points high, scaled to pixels, along the bottom; the max keeps y at 0 when the
    // client is shorter than the bar.
    window->SetControlRect(kControlId, 0, std::max(0, h - barH), w, barH);
    painter_.Init(window, kControlId);
    const uint32_t edge = static_cast<uint32_t>(std::max(0, w));
    // The bar starts as one part spanning the whole width.
    SetParts(1, &edge);
}

void LStatusBar::SetParts(int count, const uint32_t* rightEdges)
{
    if (!painter_.GetView() || !painter_.GetOwner() || rightEdges == nullptr)
        return;
    double w = 0, h = 0;
    LGetViewSizePoints(painter_.GetOwner()->GetView(), &w, &h);
    // total is the owner's width in pixels, which kRestOfWidth parts fill up to.
    const int64_t total =
        std::max<int64_t>(0, static_cast<int64_t>(w * painter_.GetOwner()->GetScaleFactor()));
    // rightEdges must hold at least the clamped count of entries.
    partCount_ = std::clamp(count, 0, kMaxParts);
    int64_t left = 0;
    for (int i = 0; i < partCount_; ++i) {
        int64_t width;
        // Edges are absolute; each width is the gap from the previous edge, clamped at zero. For
        // example, edges 100, 250 and rest on a 400 px bar give widths 100, 150 and 150.
        if (rightEdges[i] == kRestOfWidth)
            width = total - left;
        else
            width = static_cast<int64_t>(rightEdges[i]) - left;
        width = std::max<int64_t>(width, 0);
        parts_[i].width = static_cast<uint32_t>(width);
        left += width;
    }
    painter_.Invalidate();
}

void LStatusBar::SetText(const char* text, unsigned part)
{
    if (text == nullptr || part >= kMaxParts || !painter_.GetView())
        return;
    LUtf8CopyWhole(parts_[part].text, text, sizeof parts_[part].text);
    // Text set for a part past the count extends the count to include it, and its width stays as
    // it was.
    if (partCount_ <= static_cast<int>(part))
        partCount_ = static_cast<int>(part) + 1;
    painter_.Invalidate();
}

void LStatusBar::SetToolTip(const char* text, unsigned part)
{
    if (text != nullptr && part < kMaxParts)
        LUtf8CopyWhole(parts_[part].tooltip, text, sizeof parts_[part].tooltip);
}

void LStatusBar::SetCommand(int command, unsigned part)
{
    if (part < kMaxParts)
        parts_[part].command = command;
}

int LStatusBar::PartAt(int x) const
{
    // Sums widths into running right edges. With widths 100 and 150, x = 100 falls in part 1, and
    // x = 250 or more gives -1.
    int64_t right = 0;
    for (int i = 0; i < partCount_; ++i) {
        right += parts_[i].width;
        if (right > x)
            return i;
    }
    return -1;
}

void LStatusBar::UpdateToolTip(int x)
{
    const int part = PartAt(x);
    if (part >= 0) {
        // Moving onto a part without a tooltip leaves any earlier tooltip shown.
        if (parts_[part].tooltip[0] != 0) {
            LSetViewToolTip(painter_.GetView(), parts_[part].tooltip);
            tooltipShown_ = true;
        }
    } else if (tooltipShown_) {
        HideToolTip();
    }
}

void LStatusBar::HideToolTip()
{
    if (!tooltipShown_)
        return;
    LSetViewToolTip(painter_.GetView(), nullptr);
    tooltipShown_ = false;
}

void LStatusBar::OnClick(int x)
{
    const int part = PartAt(x);
    // A command of -1 means the part sends nothing.
    if (part >= 0 && parts_[part].command != -1 && painter_.GetOwner())
        painter_.GetOwner()->OnCommand(parts_[part].command, 0);
}

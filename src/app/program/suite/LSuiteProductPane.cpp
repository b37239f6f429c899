/*
 * Draws and drives the two lists of the suite launcher: the scrolling product rows with their run
 * buttons, and the featured pane of bulleted task links. LSuiteProductItem owns the entries of a
 * category, one per product info, each owning its tasks, kept in insertion-sorted order. Each pane
 * stores every row's rectangle while painting or measuring and hit-tests mouse positions and keys
 * against those rectangles, so a paint or Relayout must come before a hit means anything. Clicks
 * and Enter, keypad Enter or Space become kSuiteRunItem or kSuiteOpenWebPage commands carrying an
 * entry pointer (data2 1 from the featured pane), and the marking (underline, colours, tooltip)
 * follows the pointer or the keys.
 */
#include "app/program/suite/LSuiteProductPane.h"

#include "gui/controls/LClickRegionMouseHandler.h"
#include "gui/controls/LStatusBar.h"
#include "gui/framework/LWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Cursor ids passed to LSetViewCursor: the arrow off a row, the hand on one.
constexpr int kArrowCursor = 0;
constexpr int kHandCursor = 1;

const LRGBColor kTitleColour = LRGBColor::FromRGB8(17, 34, 204);
const LRGBColor kMarkedDescriptionColour = LRGBColor::FromRGB8(10, 48, 0);
const LRGBColor kLinkColour = LRGBColor::FromRGB8(0, 50, 198);
const LRGBColor kMarkedLinkColour = LRGBColor::FromRGB8(30, 144, 0);
const LRGBColor kWhite = LRGBColor::FromRGB8(255, 255, 255);
const LRGBColor kBlack = LRGBColor::FromRGB8(0, 0, 0);

// Character units to pixels, rounded half up, as the dialog's Layout does.
int Rounded(double units, float unitPx)
{
    return static_cast<int>(units * unitPx + 0.5);
}

struct Rgb
{
    int r, g, b;
};

// Each channel times the factor, truncated and capped at 255: {83, 215, 92} x 1.05 gives {87, 225,
// 96} and x 0.87 gives {72, 187, 80}.
LRGBColor Scaled(Rgb base, double factor)
{
    auto channel = [factor](int value) { return std::min(255, static_cast<int>(value * factor)); };
    return LRGBColor::FromRGB8(channel(base.r), channel(base.g), channel(base.b));
}

// Return, keypad Enter or Space, without modifiers: the key that clicks.
bool ClicksByKey(LKey key)
{
    return key.code == LKey::FromVirtualKey(kVKReturn).code ||
           key.code == LKey::FromVirtualKey(kVKEnter).code || key.code == LKey::FromCharacter(u' ').code;
}

// The index the arrows, Home and End move `at` to among count items; -1 for
// another key.
int SteppedIndex(LKey key, int at, int count)
{
    // Any modifier makes the key no navigation key.
    if (key.Modifiers() != 0)
        return -1;
    switch (key.VirtualKey()) {
    case kVKDown:
        // Clamped at both ends: Down on the last of 5 stays at 4 and Up on 0 stays at 0; End on 5
        // items gives 4.
        return std::min(at + 1, count - 1);
    case kVKUp:
        return std::max(at - 1, 0);
    case kVKHome:
        return 0;
    case kVKEnd:
        return count - 1;
    default:
        return -1;
    }
}

// A run button: a vertical gradient from the base x 1.05 to x 0.87, darker
// while pressed, lighter while the pointer is on it; framed just outside.
void DrawRunButton(LPaintContext* context, const LSuiteRowRect& r, Rgb base, bool pressed, bool hot,
                   const char* label, const LGuiFont& font)
{
    // Pressed darkens red, green and blue by 10, 40 and 30; hot lightens each by 30; both clamp to
    // 0..255.
    if (pressed)
        base = {std::max(0, base.r - 10), std::max(0, base.g - 40), std::max(0, base.b - 30)};
    else if (hot)
        base = {std::min(255, base.r + 30), std::min(255, base.g + 30), std::min(255, base.b + 30)};
    const LPaintRect box{r.left, r.top, r.right - r.left, r.bottom - r.top};
    // Start and end share an x and run from the top to the foot, so the gradient is vertical,
    // lighter at the top.
    context->GradientFillRect(box, Scaled(base, 1.05), Scaled(base, 0.87), box.x, box.y, box.x,
                              box.y + box.h);
    LGuiPen pen;
    pen.colour = pressed ? LRGBColor::FromRGB8(209, 209, 209) : LRGBColor::FromRGB8(129, 130, 135);
    // The frame is one pixel outside the box; a pressed button gets a second, lighter frame on its
    // edge.
    context->FrameRect({box.x - 1, box.y - 1, box.w + 2, box.h + 2}, pen);
    if (pressed)
        context->FrameRect(box, pen);
    context->SetFont(font);
    context->SetTextColour(kWhite);
    LPaintContext::DrawText(context, label, box.x, box.y, box.w, box.h, 1, 1, 0, 3);
}

} // namespace

// ---- The entry list ----

void LSuiteProductItem::Clear()
{
    entries_.clear();
}

// The order: programs not installed first; among equal states, weighted before unweighted, higher
// weight first; equal nonzero weights keep insertion order; unweighted ones by title,
// case-insensitively. An uninstalled unweighted entry thus goes before an installed one of weight
// 5.
bool LSuiteProductItem::GoesBefore(const LSuiteProductEntry& a, const LSuiteProductEntry& b)
{
    if (a.installed != b.installed)
        return !a.installed;
    const int wa = a.info->sortWeight, wb = b.info->sortWeight;
    if ((wa != 0) != (wb != 0))
        return wa != 0;
    if (wa != wb)
        return wa > wb;
    // False here keeps an equal-weight newcomer behind those already listed.
    if (wa != 0)
        return false;
    return strcasecmp(a.info->title, b.info->title) < 0;
}

LSuiteProductEntry* LSuiteProductItem::AddTask(const LSuiteTask* task, const LSuiteProductInfo* info,
                                               bool (*isInstalled)(const char*))
{
    // One entry per product info pointer: a second task of the same product joins the existing
    // entry.
    LSuiteProductEntry* entry = nullptr;
    for (const auto& existing : entries_)
        if (existing->info == info)
            entry = existing.get();
    if (entry == nullptr) {
        auto made = std::make_unique<LSuiteProductEntry>();
        made->info = info;
        // The installed state is taken once at insertion and decides the place; a null test counts
        // as not installed.
        made->installed = isInstalled != nullptr && isInstalled(info->name);
        auto place = entries_.begin();
        // Moves past every entry the new one does not go before, so it lands after its equals and
        // insertion stays stable.
        while (place != entries_.end() && !GoesBefore(*made, **place))
            ++place;
        entry = made.get();
        entries_.insert(place, std::move(made));
    }
    // The same task added twice is kept once.
    for (const auto& existing : entry->tasks)
        if (existing->task == task)
            return entry;
    auto taskEntry = std::make_unique<LSuiteTaskEntry>();
    taskEntry->task = task;
    taskEntry->info = info;
    entry->tasks.push_back(std::move(taskEntry));
    return entry;
}

bool LSuiteProductItem::IsHidden(const LSuiteProductEntry& entry)
{
    // The own product is hidden from painting, hit tests and key navigation in both panes.
    return std::strcmp(entry.info->name, kSuiteOwnProduct) == 0;
}

void LSuiteProductItem::BindFonts(LWindow* window, LViewHandle view)
{
    (void)window;
    LGuiFont::CreateSystem(&smallFont_, view, -2, false, false);
    LGuiFont::CreateSystem(&smallUnderlinedFont_, view, -2, false, true);
    // The plain and underlined small fonts and the bullet image the featured pane draws with.
    bullet_.Load(321);
}

void LSuiteProductItem::SetToolTip(LViewHandle view, const char* format, const LSuiteProductInfo* info)
{
    char text[260];
    // The format takes the title for its one %s; the text is cut at 259 characters.
    std::snprintf(text, sizeof text, format, info->title);
    LSetViewToolTip(view, text);
    // Remembered so ClearMarking and the featured pane clear the tooltip only when one was set.
    tooltipShown_ = true;
}

// ---- The product pane ----

LSuiteProductPane::~LSuiteProductPane()
{
    Destroy();
}

void LSuiteProductPane::Clear()
{
    // The pointers into entries_ are dropped before the entries are freed.
    marked_ = keysOn_ = nullptr;
    hotBefore_ = false;
    LSuiteProductItem::Clear();
}

void LSuiteProductPane::AttachPane(LWindow* window, int id)
{
    // The view must exist before the fonts are made from it, hence Attach and Create first.
    takesKeys = true;
    Attach(window, id);
    Create(window, id);
    BindFonts(window, GetView());
    LGuiFont::CreateSystem(&titleFont_, GetView(), 4, false, false);
    LGuiFont::CreateSystem(&titleUnderlinedFont_, GetView(), 4, false, true);
    LGuiFont::CreateSystem(&buttonFont_, GetView(), 2, false, false);
    LGuiFont::CreateSystem(&descriptionFont_, GetView(), 0, false, false);
}

int LSuiteProductPane::ClientWidth() const
{
    int w = 0;
    GetVisibleSize(&w, nullptr);
    return w;
}

// One walk serves both measuring and painting: with measure true nothing is drawn, but every row's
// and button's rectangle is still stored and the content size is returned through width and
// height.
void LSuiteProductPane::PaintContent(LPaintContext* context, int* width, int* height, bool measure)
{
    if (owner == nullptr)
        return;
    const float hu = owner->CharWidthPx();
    const float vu = owner->CharHeightPx();
    const int gap = Rounded(0.7, vu);
    const int x0 = Rounded(1.5, hu);
    const int bw = Rounded(13.5, hu);
    const int u = Rounded(1, hu);
    const int minH = Rounded(1.8, vu);
    int clientW = 0, clientH = 0;
    GetVisibleSize(&clientW, &clientH);
    // Before the pane has a visible width, the width passed in is used.
    if (clientW <= 0)
        clientW = *width;
    // The description is measured and drawn at the same width, so what was
    // measured is what shows.
    const int textW = std::max(1, clientW - (x0 + bw + 4 * u));

    // Drawing happens in content coordinates; only the rows that meet the
    // visible part are drawn.
    const int visibleTop = measure ? 0 : GetScrollY();
    // In measure mode the visible band starts at 0 and is as tall as the larger of the visible and
    // the passed height.
    const int visibleBottom = visibleTop + std::max(clientH, *height);
    if (!measure)
        context->FillRect({0, visibleTop, std::max(clientW, *width), visibleBottom - visibleTop}, kWhite);

    int y = gap / 2;
    for (const auto& owned : entries_) {
        LSuiteProductEntry& entry = *owned;
        if (IsHidden(entry))
            continue;
        const bool marked = &entry == marked_;
        int titleW = 0, titleH = 0, descW = 0, descH = 0;
        context->SetFont(marked ? titleUnderlinedFont_ : titleFont_);
        LPaintContext::MeasureText(context, entry.info->title, 0, &titleW, &titleH);
        context->SetFont(descriptionFont_);
        LPaintContext::MeasureText(context, entry.info->description, textW, &descW, &descH);
        // A row is never lower than its button needs.
        const int rowH = std::max(titleH + 1 + descH, minH) + gap;

        // The row spans the content width shifted by x0; the button sits at its right end: with 8
        // px units and a width of 400, x0 12, bw 108 and u 8 give left 272 and right 384, centred
        // vertically on the row.
        entry.row = {y, y + rowH, x0, clientW + x0};
        entry.button.left = clientW + x0 - bw - 4 * u;
        entry.button.right = clientW - 2 * u;
        entry.button.top = y + rowH / 2 - minH / 2;
        entry.button.bottom = entry.button.top + minH;

        if (!measure) {
            // Painting stops at the first row starting below the visible band; rows above it are
            // skipped but their rectangles are still set.
            if (y > visibleBottom)
                break;
            if (y + rowH >= visibleTop) {
                context->SetFont(marked ? titleUnderlinedFont_ : titleFont_);
                context->SetTextColour(kTitleColour);
                LPaintContext::DrawText(context, entry.info->title, x0, y, clientW, titleH + 2, 0, 0, 0, 0);
                context->SetFont(descriptionFont_);
                context->SetTextColour(marked ? kMarkedDescriptionColour : kBlack);
                LPaintContext::DrawText(context, entry.info->description, x0, y + titleH + 1, textW,
                                        descH + 2, 0, 0, 1, 2);
                // The installed state is checked afresh at each paint for the colour and label,
                // while the order and the tooltip use the state stored at insertion.
                const bool installed = LIsSuiteProductInstalled(entry.info->name);
                DrawRunButton(context, entry.button, installed ? Rgb{83, 215, 192} : Rgb{83, 215, 92},
                              entry.pressed, entry.hot, installed ? "Run It Now" : "Open App", buttonFont_);
            }
        }
        y += rowH;
    }
    *height = y + gap / 2;
    *width = clientW;
}

void LSuiteProductPane::Relayout()
{
    // Without an owner or a document view nothing is measured or repainted.
    if (owner == nullptr || documentView == nullptr)
        return;
    std::unique_ptr<LPaintContext> context(LNewMeasureContext(documentView));
    int w = ClientWidth(), h = 0;
    GetVisibleSize(nullptr, &h);
    PaintContent(context.get(), &w, &h, true);
    // A zero size is never set as the content size.
    if (w > 0 && h > 0)
        SetVirtualSize(w, h);
    Invalidate();
}

void LSuiteProductPane::OnSize()
{
    // The rows wrap to the visible width: a new width lays them out anew.
    int visible = 0;
    GetVisibleSize(&visible, nullptr);
    // Only a change of width lays the rows out again; a change of height alone does not.
    if (visible != laidOutWidth_) {
        laidOutWidth_ = visible;
        Relayout();
    }
}

// Used by FillCategory before Relayout.
void LSuiteProductPane::ScrollToTop()
{
    // Shrinking the content to what shows brings the scroller back to the
    // top; Relayout then gives it its height again.
    SetVirtualSize(0, 0);
}

LSuiteProductEntry* LSuiteProductPane::HitRow(int x, int y)
{
    (void)x;
    // Only y is compared, with strict bounds: a y exactly on the border between two rows hits
    // neither.
    for (const auto& entry : entries_)
        if (!IsHidden(*entry) && y > entry->row.top && y < entry->row.bottom)
            return entry.get();
    return nullptr;
}

bool LSuiteProductPane::OnButton(const LSuiteProductEntry& entry, int x, int y)
{
    return x > entry.button.left && x < entry.button.right && y > entry.button.top && y < entry.button.bottom;
}

// Drops the mouse marking and its tooltip; keysOn_ is left as it is.
void LSuiteProductPane::ClearMarking()
{
    if (tooltipShown_)
        LSetViewToolTip(GetView(), "");
    tooltipShown_ = false;
    markingActive_ = false;
    marked_ = nullptr;
}

void LSuiteProductPane::OnMouseMove(int x, int y)
{
    // Hot flags are recomputed on every move.
    for (const auto& entry : entries_)
        entry->hot = false;
    LSuiteProductEntry* hit = HitRow(x, y);
    if (hit == nullptr) {
        if (markingActive_) {
            ClearMarking();
            LSetViewCursor(GetView(), kArrowCursor);
        }
        // Off every row all presses end, so dragging away from a button cancels its click.
        for (const auto& entry : entries_)
            entry->pressed = false;
        Relayout();
        return;
    }
    LSetViewCursor(GetView(), kHandCursor);
    const bool onButton = OnButton(*hit, x, y);
    // Moving between the button and the rest of the row changes what a
    // click does, so the marking (and its tooltip) is made again.
    if (marked_ != hit || onButton != hotBefore_)
        ClearMarking();
    hit->hot = onButton;
    hotBefore_ = onButton;
    if (!markingActive_) {
        marked_ = hit;
        markingActive_ = true;
        if (onButton)
            SetToolTip(GetView(), hit->installed ? "Click to run %s" : "Click to install and run %s",
                       hit->info);
        else
            SetToolTip(GetView(), "Click to visit the webpage for %s", hit->info);
    }
    // A measure and repaint on each move shows the new hot and marked state.
    Relayout();
}

void LSuiteProductPane::OnLButtonDown(int x, int y)
{
    for (const auto& entry : entries_)
        entry->pressed = false;
    for (const auto& owned : entries_) {
        LSuiteProductEntry& entry = *owned;
        // Unlike HitRow the bounds are inclusive, and the first row that matches takes the press.
        if (IsHidden(entry) || y < entry.row.top || y > entry.row.bottom)
            continue;
        // A press on the button only marks it pressed; the program runs on release in OnLButtonUp.
        if (OnButton(entry, x, y)) {
            entry.pressed = true;
            Relayout();
        } else {
            // The title and description open the page at once.
            SendCommand(kSuiteOpenWebPage, reinterpret_cast<long>(entry.info), 0);
        }
        return;
    }
}

// Runs only when the release is on the button of an entry pressed before; every press flag is
// cleared either way.
void LSuiteProductPane::OnLButtonUp(int x, int y)
{
    LSuiteProductEntry* released = nullptr;
    for (const auto& entry : entries_) {
        if (entry->pressed && OnButton(*entry, x, y))
            released = entry.get();
        entry->pressed = false;
    }
    Relayout();
    if (released != nullptr)
        SendCommand(kSuiteRunItem, reinterpret_cast<long>(released), 0);
}

void LSuiteProductPane::OnRButtonDown(int x, int y)
{
    LSuiteProductEntry* hit = HitRow(x, y);
    // A right click does something only on a button; the row becomes marked so ShowLaunchMenu
    // finds it, unless a featured task is marked.
    if (hit != nullptr && OnButton(*hit, x, y)) {
        marked_ = hit;
        markingActive_ = true;
        LSuiteShowLaunchMenu(owner);
    }
}

void LSuiteProductPane::OnRButtonUp(int x, int y)
{
    (void)x, (void)y;
    Relayout();
}

// The entries in list order minus the hidden one; the key handlers step through indices of this
// list.
std::vector<LSuiteProductEntry*> LSuiteProductPane::Shown() const
{
    std::vector<LSuiteProductEntry*> shown;
    for (const auto& entry : entries_)
        if (!IsHidden(*entry))
            shown.push_back(entry.get());
    return shown;
}

// Puts the keyboard on an entry and one of its sides: the button side shows as hot, and the row is
// scrolled into view by the rectangle of the last layout.
void LSuiteProductPane::PutKeys(LSuiteProductEntry* entry, bool onButton)
{
    ClearMarking();
    for (const auto& each : entries_)
        each->hot = each->pressed = false;
    keysOn_ = marked_ = entry;
    keysOnButton_ = entry->hot = hotBefore_ = onButton;
    ScrollToShow(entry->row.top, entry->row.bottom);
    Relayout();
}

bool LSuiteProductPane::OnKeyDown(LKey key)
{
    const std::vector<LSuiteProductEntry*> shown = Shown();
    if (shown.empty())
        return false;
    const auto found = std::find(shown.begin(), shown.end(), keysOn_);
    // With the keys on no shown entry, navigation counts from the first.
    const int at = found != shown.end() ? static_cast<int>(found - shown.begin()) : 0;
    // Enter, keypad Enter or Space acts only when the keys are on a shown entry: the button side
    // runs it, the other side opens its page.
    if (found != shown.end() && ClicksByKey(key)) {
        if (keysOnButton_)
            SendCommand(kSuiteRunItem, reinterpret_cast<long>(keysOn_), 0);
        else
            SendCommand(kSuiteOpenWebPage, reinterpret_cast<long>(keysOn_->info), 0);
        return true;
    }
    // Left and Right keep the row and change the side: Right onto the button, Left off it.
    const bool side =
        key.code == LKey::FromVirtualKey(kVKLeft).code || key.code == LKey::FromVirtualKey(kVKRight).code;
    const int next = side ? at : SteppedIndex(key, at, static_cast<int>(shown.size()));
    if (next < 0)
        return false;
    PutKeys(shown[static_cast<size_t>(next)],
            side ? key.code == LKey::FromVirtualKey(kVKRight).code : keysOnButton_);
    return true;
}

// Gaining focus puts the keys back on their entry when it is still shown, else on the first shown
// entry's button; losing focus removes the marking only when the keys made it.
void LSuiteProductPane::OnFocus(bool focused)
{
    const std::vector<LSuiteProductEntry*> shown = Shown();
    if (focused && !shown.empty()) {
        const bool kept = std::find(shown.begin(), shown.end(), keysOn_) != shown.end();
        PutKeys(kept ? keysOn_ : shown.front(), kept ? keysOnButton_ : true);
    } else if (!focused && keysOn_ != nullptr && keysOn_ == marked_) {
        // The marking was the keys': it goes with them.
        ClearMarking();
        keysOn_->hot = false;
        Relayout();
    }
}

// Leaving the pane ends any marking, press and hot state.
void LSuiteProductPane::OnMouseLeave()
{
    if (markingActive_) {
        ClearMarking();
        LSetViewCursor(GetView(), kArrowCursor);
    }
    for (const auto& entry : entries_)
        entry->pressed = entry->hot = false;
    hotBefore_ = false;
    Relayout();
}

// ---- The featured-tasks pane ----

void LSuiteProductButton::AttachPane(LWindow* window, int id)
{
    // Unlike the product pane there is no Create call here and only the fonts of BindFonts are
    // made.
    takesKeys = true;
    Attach(window, id);
    BindFonts(window, GetView());
}

int LSuiteProductButton::ContentHeight(int rows)
{
    // Without a measure context the height is 0, and Layout then keeps five lines.
    std::unique_ptr<LPaintContext> context(LNewMeasureContext(GetView()));
    if (!context)
        return 0;
    // The same steps as Paint: the heading, then each row a line of the
    // small font and a gap, and the border's pixel at the foot.
    const int gap = static_cast<int>(6 * ScaleFactor());
    int headingW = 0, headingH = 0;
    // The heading wraps to the pane's current width; the small font's line height is then taken
    // from the same text.
    LPaintContext::MeasureText(context.get(), "Featured Tasks", width, &headingW, &headingH);
    context->SetFont(smallFont_);
    int textW = 0, textH = 0;
    LPaintContext::MeasureText(context.get(), "Featured Tasks", 0, &textW, &textH);
    return 2 + headingH + gap + rows * (textH + gap) + 1;
}

void LSuiteProductButton::Paint(LPaintContext* context)
{
    context->FillRect({0, 0, width, height}, kWhite);
    LGuiPen pen;
    pen.colour = border_;
    context->FrameRect({0, 0, width, height}, pen);
    int headingW = 0, headingH = 0;
    LPaintContext::MeasureText(context, "Featured Tasks", width, &headingW, &headingH);
    // The heading is drawn in the context's current font at x 10, 2 pixels from the top.
    LPaintContext::DrawText(context, "Featured Tasks", 10, 2, width - 12, headingH + 2, 0, 0, 0, 0);
    const double scale = ScaleFactor();
    const int bulletSize = static_cast<int>(9 * scale + 0.5);
    // Each task of each shown product gets one line, the first 6 scaled pixels below the heading.
    int y = 2 + headingH + static_cast<int>(6 * scale);
    for (const auto& product : entries_) {
        if (IsHidden(*product))
            continue;
        for (const auto& owned : product->tasks) {
            LSuiteTaskEntry& task = *owned;
            const bool marked = &task == marked_;
            // A task entry without its task shows the product's title instead.
            const char* text = task.task != nullptr ? task.task->task : task.info->title;
            const int textX = static_cast<int>(30 * scale);
            // The bullet is drawn only when its image was loaded.
            if (bullet_.image.HasImage())
                context->DrawImage(
                    bullet_.image,
                    {static_cast<int>(18 * scale), y + static_cast<int>(2 * scale), bulletSize, bulletSize},
                    {});
            context->SetFont(marked ? smallUnderlinedFont_ : smallFont_);
            context->SetTextColour(marked ? kMarkedLinkColour : kLinkColour);
            int textW = 0, textH = 0;
            LPaintContext::MeasureText(context, text, 0, &textW, &textH);
            LPaintContext::DrawText(context, text, textX, y, textW + 2, textH + 2, 0, 0, 0, 0);
            context->SetFont(smallUnderlinedFont_);
            context->SetTextColour(kMarkedLinkColour);
            int openW = 0, openH = 0;
            LPaintContext::MeasureText(context, "Open App", 0, &openW, &openH);
            // "Open App" always follows the task text 20 scaled pixels to its right, underlined in
            // the marked colour.
            const int openX = textX + textW + static_cast<int>(20 * scale);
            LPaintContext::DrawText(context, "Open App", openX, y, openW + 2, openH + 2, 0, 0, 0, 0);
            // The stored row runs from the text to the pane's right edge, taking in "Open App",
            // for HitTask.
            task.row = {y, y + textH, textX, width};
            y += textH + static_cast<int>(6 * scale);
        }
    }
}

// strictly tests the whole rectangle with exclusive bounds; otherwise only y counts, inclusively,
// so a press anywhere across the line hits. The first match wins.
LSuiteTaskEntry* LSuiteProductButton::HitTask(int x, int y, bool strictly)
{
    for (const auto& product : entries_) {
        if (IsHidden(*product))
            continue;
        for (const auto& task : product->tasks) {
            const LSuiteRowRect& r = task->row;
            if (strictly ? (x > r.left && x < r.right && y > r.top && y < r.bottom)
                         : (y >= r.top && y <= r.bottom))
                return task.get();
        }
    }
    return nullptr;
}

void LSuiteProductButton::OnMouseMove(int x, int y)
{
    LSuiteTaskEntry* hit = HitTask(x, y, true);
    if (hit == nullptr) {
        if (tooltipShown_)
            LSetViewToolTip(GetView(), "");
        tooltipShown_ = false;
        markingActive_ = false;
        LSetViewCursor(GetView(), kArrowCursor);
        if (marked_ != nullptr) {
            marked_ = nullptr;
            Invalidate();
        }
        return;
    }
    LSetViewCursor(GetView(), kHandCursor);
    markingActive_ = true;
    // The tooltip and repaint happen only when the marked task changes.
    if (hit != marked_) {
        marked_ = hit;
        SetToolTip(GetView(), "Click to run %s", hit->info);
        Invalidate();
    }
}

void LSuiteProductButton::OnMouseLeave()
{
    markingActive_ = false;
    if (marked_ != nullptr) {
        marked_ = nullptr;
        Invalidate();
    }
}

void LSuiteProductButton::OnLButtonDown(int x, int y)
{
    LSuiteTaskEntry* hit = HitTask(x, y, false);
    // A press runs a task only while a mouse move has marked one, and uses the looser hit across
    // the whole line.
    if (hit != nullptr && markingActive_)
        SendCommand(kSuiteRunItem, reinterpret_cast<long>(hit), 1);
}

std::vector<LSuiteTaskEntry*> LSuiteProductButton::Shown() const
{
    std::vector<LSuiteTaskEntry*> shown;
    for (const auto& product : entries_)
        if (!IsHidden(*product))
            for (const auto& task : product->tasks)
                shown.push_back(task.get());
    return shown;
}

bool LSuiteProductButton::OnKeyDown(LKey key)
{
    const std::vector<LSuiteTaskEntry*> shown = Shown();
    if (shown.empty())
        return false;
    const auto found = std::find(shown.begin(), shown.end(), marked_);
    // Enter, keypad Enter or Space runs the marked task when it is shown.
    if (found != shown.end() && ClicksByKey(key)) {
        SendCommand(kSuiteRunItem, reinterpret_cast<long>(marked_), 1);
        return true;
    }
    // With nothing marked, counting starts at 0, so Down marks the second task and Home the first.
    const int at = found != shown.end() ? static_cast<int>(found - shown.begin()) : 0;
    const int next = SteppedIndex(key, at, static_cast<int>(shown.size()));
    if (next < 0)
        return false;
    marked_ = shown[static_cast<size_t>(next)];
    Invalidate();
    return true;
}

void LSuiteProductButton::OnFocus(bool focused)
{
    const std::vector<LSuiteTaskEntry*> shown = Shown();
    // Gaining focus marks the first shown task when the marking is not on a shown one; losing
    // focus clears it.
    if (focused && std::find(shown.begin(), shown.end(), marked_) == shown.end())
        marked_ = shown.empty() ? nullptr : shown.front();
    else if (!focused)
        marked_ = nullptr;
    Invalidate();
}

void LSuiteProductButton::OnRButtonDown(int x, int y)
{
    LSuiteTaskEntry* hit = HitTask(x, y, true);
    if (hit != nullptr) {
        // The task becomes marked so the launch menu, which checks the featured pane first, offers
        // it.
        marked_ = hit;
        LSuiteShowLaunchMenu(owner);
    }
}

/*
 * Implements a gain slider in whole decibels that keeps its range, value and command number on the
 * host view as associated data under string keys, not in the object. The object's own pointer is
 * stored there too, so the window functions at the end can reach the control with only a window
 * and an id. A drag, a wheel step or a key each computes a new value, passes it through Limit and
 * SetValue, and then sends the command to the owner. Paint records the knob's x in knobX_, and
 * OnMouseMove uses that value to pick the hover cursor, so hover feedback follows the last paint.
 */
#include "gui/controls/LDBEdit.h"

#include "gui/controls/LClickRegionMouseHandler.h"
#include "gui/framework/LWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Keys under which the control pointer and its settings are stored on the host view.
constexpr const char* kObjectKey = "ldbedit";
constexpr const char* kCommandKey = "ldbeditcommand";
constexpr const char* kMinKey = "ldbeditmin";
constexpr const char* kMaxKey = "ldbeditmax";
constexpr const char* kValueKey = "ldbeditvalue";

// Settings are stored as one byte and read back sign-extended, so -36 is written as the byte 220
// and read back as -36.
int ReadByte(LViewHandle view, const char* key)
{
    return static_cast<int8_t>(static_cast<uint8_t>(LAssociatedData::GetData(view, key)));
}

void WriteByte(LViewHandle view, const char* key, int value)
{
    LAssociatedData::SetData(static_cast<uint8_t>(static_cast<int8_t>(value)), view, key);
}

} // namespace

LDBEdit::LDBEdit(LWindow* window, int id)
{
    takesKeys = true; // the arrows, Page Up/Down, Home and End set the value
    Attach(window, id);
    if (view) {
        // FromView reads this pointer back; the destructor clears it.
        LAssociatedData::SetData(reinterpret_cast<uintptr_t>(this), view, kObjectKey);
        // These defaults match the fallbacks GetMin and GetMax return when there is no view.
        WriteByte(view, kMinKey, -36);
        WriteByte(view, kMaxKey, 12);
        // Until SetCommand is called, the command number is the control id.
        LAssociatedData::SetData(static_cast<uint32_t>(id), view, kCommandKey);
    }
    // The label font: the system size on the view's screen, 2 pixels less.
    LGuiFont::CreateSystem(&font_, view, -2, false, false);
    Invalidate();
}

LDBEdit::~LDBEdit()
{
    // The key is cleared only while it still points here, so a newer control on the same view
    // keeps its entry.
    if (view && FromView(view) == this)
        LAssociatedData::SetData(0, view, kObjectKey);
    Destroy();
}

LDBEdit* LDBEdit::FromView(LViewHandle view)
{
    return reinterpret_cast<LDBEdit*>(LAssociatedData::GetData(view, kObjectKey));
}

// The bounds are stored as given, an empty or inverted range too. Every use
// limits a value with Limit below, never with std::clamp (whose bounds must
// be in order), and the drawing and the drag divide by the range only where
// it is at least 1, so such a range draws and drags without fault.
void LDBEdit::SetRange(const int8_t* min, const int8_t* max)
{
    if (!view || min == nullptr || max == nullptr)
        return;
    WriteByte(view, kMinKey, *min);
    WriteByte(view, kMaxKey, *max);
    Invalidate();
}

int LDBEdit::Limit(int dB) const
{
    const int min = GetMin(), max = GetMax();
    // Below the minimum first, then above the maximum: an inverted range
    // gives its maximum.
    if (dB < min)
        dB = min;
    if (dB > max)
        dB = max;
    return dB;
}

void LDBEdit::SetValue(const int8_t* dB)
{
    if (!view || dB == nullptr)
        return;
    WriteByte(view, kValueKey, Limit(*dB));
    Invalidate();
}

int LDBEdit::GetValue() const
{
    return view ? ReadByte(view, kValueKey) : 0;
}
int LDBEdit::GetMin() const
{
    return view ? ReadByte(view, kMinKey) : -36;
}
int LDBEdit::GetMax() const
{
    return view ? ReadByte(view, kMaxKey) : 12;
}
int LDBEdit::GetCommand() const
{
    return view ? static_cast<int>(static_cast<uint32_t>(LAssociatedData::GetData(view, kCommandKey))) : 0;
}
void LDBEdit::SetCommand(int command)
{
    if (view)
        LAssociatedData::SetData(static_cast<uint32_t>(command), view, kCommandKey);
}

void LDBEdit::Paint(LPaintContext* context)
{
    // Sizes come in points and are turned into pixels with s; the track is 10 points narrower and
    // 4 points lower than the host.
    const double s = ScaleFactor();
    double wp = 0, hp = 0;
    LGetViewSizePoints(view, &wp, &hp);
    const int m = static_cast<int>(2 * s);
    const int min = GetMin(), max = GetMax(), v = GetValue();
    context->FillRect(context->area, LRGBColor::FromRGB8(167, 174, 166));
    const int trackW = static_cast<int>((wp - 10) * s + 0.5);
    const int trackH = static_cast<int>((hp - 4) * s + 0.5);
    // k is pixels per dB, at least 1, and the range divisor is also at least 1. For -36..12 on a
    // 200 px track, k is 200/48, about 4.17, zeroX is 150, and a value of 6 puts the knob at 150 +
    // 25 = 175.
    const double k = std::max(1.0, static_cast<double>(trackW) / std::max(1, max - min));
    const int zeroX = static_cast<int>(-min * k);
    const int valX = static_cast<int>(v * k);
    int knob;
    // A boost draws green up to 0 dB and red from there; a cut draws green only, ending where the
    // value falls.
    if (v > 0) {
        context->FillRect({m, m, zeroX, trackH}, LRGBColor::FromRGB8(102, 153, 51));
        context->FillRect({2 * m, 2 * m, zeroX - 2 * m, trackH - 2 * m}, LRGBColor::FromRGB8(153, 204, 102));
        context->FillRect({zeroX, m, valX + m, trackH}, LRGBColor::FromRGB8(135, 10, 22));
        context->FillRect({zeroX + m, 2 * m, valX - 3 * m, trackH - 2 * m}, LRGBColor::FromRGB8(192, 0, 85));
        knob = zeroX + valX;
    } else if (v > min) {
        // For -12 in the example above, valX is -50, so the green ends at 100 and the knob starts
        // at 100 + m.
        const int e = zeroX + valX;
        context->FillRect({m, m, e, trackH}, LRGBColor::FromRGB8(102, 153, 51));
        context->FillRect({2 * m, 2 * m, e - m, trackH - 2 * m}, LRGBColor::FromRGB8(153, 204, 102));
        knob = e + m;
    } else {
        // At the minimum no bar is drawn and the knob sits at the margin.
        knob = m;
    }
    // The knob never starts past the track's right end.
    knob = std::min(knob, trackW);
    knobX_ = knob;
    const int knobW = static_cast<int>(8 * s);
    const LRGBColor focus = LGetFocusColour();
    LRGBColor raised = focus;
    // The inner face is the focus colour with blue raised by 8000, capped at the 16-bit maximum.
    raised.blue = static_cast<uint16_t>(std::min(65535, focus.blue + 8000));
    context->FillRect({knob, m, knobW, trackH}, focus);
    context->FillRect({knob + m, 2 * m, knobW - 2 * m, trackH - 2 * m}, raised);
    char label[16];
    // The clamp keeps the printed number within one byte's range, so the label always fits its 16
    // characters.
    std::snprintf(label, sizeof label, "%ddB", std::clamp(v, -127, 127));
    // Without an owner the label is placed as if a character were 8 pixels wide.
    const float charW = owner ? owner->CharWidthPx() : 8.0f;
    LGuiFont font = font_;
    context->SetFont(font);
    context->SetTextColour(LRGBColor::FromRGB8(0, 0, 0));
    const int x = static_cast<int>(2 * charW + 0.5) + m;
    context->DrawText(label, {x, trackH / 4, 1 << 20, 1 << 20}, LTextFormat());
}

void LDBEdit::OnMouseMove(int x, int)
{
    if (!IsEnabled())
        return;
    const double s = ScaleFactor();
    if (!dragging_) {
        // The open hand over the knob says it can be grabbed.
        const bool overKnob = knobX_ >= 1 && x >= knobX_ && x < knobX_ + static_cast<int>(8 * s);
        if (overKnob) {
            LSetViewCursor(view, kViewCursorOpenHand);
        } else {
            LSetViewCursor(view, kViewCursorArrow);
        }
        return;
    }
    double wp = 0, hp = 0;
    LGetViewSizePoints(view, &wp, &hp);
    // The drag maps x over the host width less 4 points, not over the painted track.
    const int w4 = static_cast<int>((wp - 4) * s + 0.5);
    // A host too narrow for a track has nothing to drag along.
    if (w4 <= 0)
        return;
    const int min = GetMin(), max = GetMax();
    // Rounds to the nearest step, with halves away from zero. For -36..12, w4 196 and x 100: xp is
    // 98, product 4704, q is (4704 + 98) / 196 = 24, and the value is -12.
    const int xp = x - static_cast<int>(2 * s);
    const long product = static_cast<long>(max - min) * xp;
    const long q = (product + (product >= 0 ? w4 / 2 : -(w4 / 2))) / w4;
    // A pointer left of the start gives the minimum; a quotient past the range gives the maximum.
    int value = q <= 0 ? min : static_cast<int>(std::min<long>(min + q, max));
    value = std::clamp(value, -127, 127);
    const int8_t byte = static_cast<int8_t>(value);
    SetValue(&byte);
    Invalidate();
    // Command 0 means none is sent.
    if (const int command = GetCommand(); command != 0 && owner)
        owner->OnCommand(command, 0);
    LSetViewCursor(view, kViewCursorPointingHand);
}

void LDBEdit::OnLButtonDown(int x, int y)
{
    if (!IsEnabled())
        return;
    // The flag is set before the call below so that OnMouseMove takes the drag path, and a click
    // alone sets the value under the pointer.
    dragging_ = true;
    SetCapture();
    OnMouseMove(x, y);
}

void LDBEdit::OnLButtonUp(int, int)
{
    // The drag ends even on a disabled control; only the cursor change waits for it to be enabled.
    dragging_ = false;
    if (IsEnabled())
        LSetViewCursor(view, kViewCursorOpenHand);
    LReleaseMouseCapture();
}

void LDBEdit::OnMouseLeave()
{
    // Leaving the view ends a drag in progress.
    dragging_ = false;
    LSetViewCursor(view, kViewCursorArrow);
    LReleaseMouseCapture();
}

void LDBEdit::OnMouseWheel(int, int, int delta)
{
    if (!IsEnabled())
        return;
    const int min = GetMin(), max = GetMax();
    // A step is a tenth of half the range, at least 1. For -36..12 that is 24 x 0.1, truncated to
    // 2, so any wheel delta moves at most 2 dB.
    const int step = std::max(static_cast<int>(((max - min) / 2) * 0.1), 1);
    const int d = std::clamp(delta, -step, step);
    const int value = std::clamp(Limit(GetValue() + d), -127, 127);
    // A step that changes nothing, such as one at an end, sends no command.
    if (value == GetValue())
        return;
    const int8_t byte = static_cast<int8_t>(value);
    SetValue(&byte);
    // As a drag and the keys do: the number shown is the volume used, or
    // the meter and its verdict would go on measuring a level not shown.
    if (const int command = GetCommand(); command != 0 && owner)
        owner->OnCommand(command, 0);
}

bool LDBEdit::OnKeyDown(LKey key)
{
    // Keys with modifiers, or keys that produce a character, are refused so that others can handle
    // them.
    if (!IsEnabled() || key.Modifiers() != 0 || key.Character() != 0)
        return false;
    const int min = GetMin(), max = GetMax(), value = GetValue();
    // For -36..12, Page Up/Down moves 48 / 10 = 4 dB.
    const int page = std::max((max - min) / 10, 1);
    int target = value;
    switch (key.VirtualKey()) {
    case kVKLeft:
    case kVKDown:
        target = value - 1;
        break;
    case kVKRight:
    case kVKUp:
        target = value + 1;
        break;
    case kVKPageDown:
        target = value - page;
        break;
    case kVKPageUp:
        target = value + page;
        break;
    case kVKHome:
        target = min;
        break;
    case kVKEnd:
        target = max;
        break;
    default:
        return false;
    }
    // Limit keeps the target in the control's range, and the clamp keeps it in one byte.
    target = std::clamp(Limit(target), -127, 127);
    if (target != value) {
        const int8_t byte = static_cast<int8_t>(target);
        SetValue(&byte);
        Invalidate();
        if (const int command = GetCommand(); command != 0 && owner)
            owner->OnCommand(command, 0);
    }
    // A handled key returns true even when the value is already at the end it asks for.
    return true;
}

LDBEdit* LCreateDBEdit(LWindow* window, int id)
{
    // The host control for the id must already exist on the window.
    if (!window || !window->GetControl(id))
        return nullptr;
    auto* edit = new LDBEdit(window, id);
    // If Attach found no view, the new object is deleted and nothing is returned.
    if (!edit->GetView()) {
        delete edit;
        return nullptr;
    }
    // From here on the view owns the control and deletes it.
    LGiveControlToView(edit->GetView(), edit);
    return edit;
}

void LSetDBEditRange(LWindow* window, int id, int8_t min, int8_t max)
{
    // FromView gives null for a view that carries no dB control, so these calls do nothing for
    // other ids.
    if (LDBEdit* edit = window ? LDBEdit::FromView(window->GetControl(id)) : nullptr)
        edit->SetRange(&min, &max);
}

void LSetDBEditValue(LWindow* window, int id, int8_t dB)
{
    if (LDBEdit* edit = window ? LDBEdit::FromView(window->GetControl(id)) : nullptr)
        edit->SetValue(&dB);
}

int LGetDBEditValue(const LWindow* window, int id)
{
    LDBEdit* edit = window ? LDBEdit::FromView(window->GetControl(id)) : nullptr;
    return edit ? edit->GetValue() : 0;
}

void LSetDBEditCommand(LWindow* window, int id, int command)
{
    if (LDBEdit* edit = window ? LDBEdit::FromView(window->GetControl(id)) : nullptr)
        edit->SetCommand(command);
}

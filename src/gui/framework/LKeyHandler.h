#pragma once
// A window's keyboard receiver. The window hands it every key down, key up
// and modifier change before the toolkit's own handling; a handled key ends
// there. Each operation answers whether it handled the key.

#include "gui/framework/LKey.h"

class LKeyHandler
{
public:
    virtual ~LKeyHandler() = default;

    virtual bool OnChar(int ch) { return (void)ch, false; }
    virtual bool OnKeyDown(LKey key) { return (void)key, false; }
    virtual bool OnKeyRepeat(LKey key) { return (void)key, false; }
    virtual bool OnKeyUp(LKey key) { return (void)key, false; }

    // The window's own keys: a key of this table reaches the handler before
    // the control with the focus sees it (Space pauses a recording though a
    // check box has the focus), except that a field one types in keeps the
    // keys that type and edit text, and a key the handler leaves to the
    // controls just now (LeavesKeyToControl) goes to the focused control
    // first. Return and Enter press a focused button or check box in every
    // window, with a table or without. Without a table every key goes to the
    // focused control first and reaches the handler only when the control
    // leaves it. The table is not copied.
    void SetWindowKeys(const LKeyToCommandMap* table, int count)
    {
        windowKeys_ = table;
        windowKeyCount_ = table != nullptr ? count : 0;
    }
    bool IsWindowKey(LKey key) const
    {
        for (int i = 0; i < windowKeyCount_; ++i)
            if (windowKeys_[i].key.code == key.code)
                return true;
        return false;
    }
    bool HasWindowKeys() const { return windowKeyCount_ > 0; }
    // A key of the table that acts on something running (Space pausing a
    // recording) has nothing to act on while nothing runs: the handler then
    // leaves it to the focused control (Space ticks a check box), and has it
    // only when that control has no use for it.
    virtual bool LeavesKeyToControl(LKey key) const { return (void)key, false; }

    // A disabled handler sees no key at all.
    bool IsEnabled() const { return enabled_; }
    void Enable(bool enable) { enabled_ = enable; }

    // A key down: kept as the last key, offered to OnKeyRepeat or OnKeyDown,
    // then, unless the Command modifier is held (shortcuts never type), the
    // typed character to OnChar. `typed` is the character the keyboard layout
    // produced, 0 when it produced none; the key's own character stands in.
    bool DispatchKeyDown(LKey key, bool autoRepeat, char16_t typed);
    // A key up: the last key keeps only its modifiers; the key without its
    // modifiers goes to OnKeyRepeat for a repeat, else to OnKeyUp.
    bool DispatchKeyUp(LKey key, bool autoRepeat);
    // A modifier change: the current modifier bits (LKey::kCommand ...)
    // replace the last key; the first modifier that changed, in the order
    // Command, Shift, Option, Control, goes to OnKeyDown when pressed or
    // OnKeyUp when released, as its whole-code mask. No change: not handled.
    bool DispatchModifiersChanged(uint32_t modifiers, bool capsLock);

private:
    bool enabled_ = true;
    const LKeyToCommandMap* windowKeys_ = nullptr;
    int windowKeyCount_ = 0;
};

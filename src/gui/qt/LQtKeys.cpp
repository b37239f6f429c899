#include "gui/qt/LQtKeys.h"

#include "gui/qt/LQtKeyboardLayout.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

struct QtKeyEntry
{
    int qtKey;
    int virtualKey;
};

// Keys without character, by the virtual key their position has on the
// keyboards our shortcut tables were written for.
constexpr QtKeyEntry kQtKeys[] = {
    {Qt::Key_Return, kVKReturn},
    {Qt::Key_Enter, kVKEnter},
    {Qt::Key_Tab, kVKTab},
    {Qt::Key_Backtab, kVKTab},
    {Qt::Key_Backspace, kVKDelete},
    {Qt::Key_Escape, kVKEscape},
    {Qt::Key_NumLock, kVKNumLock},
    {Qt::Key_Clear, kVKNumLock},
    {Qt::Key_VolumeUp, kVKVolumeUp},
    {Qt::Key_VolumeDown, kVKVolumeDown},
    {Qt::Key_VolumeMute, kVKMute},
    {Qt::Key_Menu, kVKMenu},
    {Qt::Key_Insert, kVKHelp},
    {Qt::Key_Help, kVKHelp},
    {Qt::Key_Home, kVKHome},
    {Qt::Key_PageUp, kVKPageUp},
    {Qt::Key_Delete, kVKForwardDelete},
    {Qt::Key_End, kVKEnd},
    {Qt::Key_PageDown, kVKPageDown},
    {Qt::Key_Left, kVKLeft},
    {Qt::Key_Right, kVKRight},
    {Qt::Key_Down, kVKDown},
    {Qt::Key_Up, kVKUp},
    {Qt::Key_F1, kVKF1},
    {Qt::Key_F2, kVKF2},
    {Qt::Key_F3, kVKF3},
    {Qt::Key_F4, kVKF4},
    {Qt::Key_F5, kVKF5},
    {Qt::Key_F6, kVKF6},
    {Qt::Key_F7, kVKF7},
    {Qt::Key_F8, kVKF8},
    {Qt::Key_F9, kVKF9},
    {Qt::Key_F10, kVKF10},
    {Qt::Key_F11, kVKF11},
    {Qt::Key_F12, kVKF12},
    {Qt::Key_F13, kVKF13},
    {Qt::Key_F14, kVKF14},
    {Qt::Key_F15, kVKF15},
    {Qt::Key_F16, kVKF16},
    {Qt::Key_F17, kVKF17},
    {Qt::Key_F18, kVKF18},
    {Qt::Key_F19, kVKF19},
    {Qt::Key_F20, kVKF20},
};

bool IsModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

int LQtVirtualKeyForQtKey(int qtKey)
{
    for (const auto& entry : kQtKeys)
        if (entry.qtKey == qtKey)
            return entry.virtualKey;
    return 0;
}

int LQtKeyForVirtualKey(int virtualKey)
{
    for (const auto& entry : kQtKeys)
        if (entry.virtualKey == virtualKey)
            return entry.qtKey;
    return 0;
}

uint32_t LQtModifierBits(Qt::KeyboardModifiers modifiers)
{
    uint32_t bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= LKey::kCommand;
    if (modifiers & Qt::ShiftModifier)
        bits |= LKey::kShift;
    if (modifiers & Qt::AltModifier)
        bits |= LKey::kOption;
    if (modifiers & Qt::MetaModifier)
        bits |= LKey::kControl;
    return bits;
}

namespace {

// The character of a key that has one, before the layout has its say: the
// Qt key for the keys Qt names by their character, else the event's text.
char16_t CharacterOf(int qtKey, const QString& text)
{
    if (qtKey > 0 && qtKey < 0x10000)
        return static_cast<char16_t>(qtKey);
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20)
        return text.at(0).unicode();
    return 0;
}

// The X server reports a key with Shift as its shifted character (Ctrl+
// Shift+/ arrives as `?` with Shift), yet a shortcut names the key by its
// unshifted one: the key's position in the layout gives that back, from the
// key code when the server sent one, else from the character.
LKey CodeOf(int qtKey, uint32_t bits, const QString& text, int keyCode, int group)
{
    if (IsModifierKey(qtKey))
        return LKey{bits << 16, false};
    if (int virtualKey = LQtVirtualKeyForQtKey(qtKey))
        return LKey::FromVirtualKey(virtualKey, bits);
    const char16_t typed = CharacterOf(qtKey, text);
    char16_t character = 0;
    if (keyCode != 0 && typed != 0)
        character = LBaseCharacterOfKeyCode(keyCode, group);
    if (character == 0 && typed != 0)
        character = LBaseCharacterOf(typed, (bits & LKey::kShift) != 0);
    return LKey{(bits << 16) | character, false};
}

} // namespace

LKey LQtKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    return CodeOf(qtKey, LQtModifierBits(modifiers), text, 0, 0);
}

LKey LQtKeyFromEvent(const QKeyEvent* event)
{
    // Only the server's own layout knows its key codes; a synthetic event
    // carries none.
    const int keyCode = LKeyboardLayoutIsServers() ? static_cast<int>(event->nativeScanCode()) : 0;
    // The core state's bits 13 and 14 hold the layout group.
    const int group = static_cast<int>((event->nativeModifiers() >> 13) & 3);
    return CodeOf(event->key(), LQtModifierBits(event->modifiers()), event->text(), keyCode, group);
}

bool LQtKeyFromSequenceText(const QString& text, LKey* key)
{
    QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return false;
    LKey found = LQtKeyFromQt(sequence[0].key(), sequence[0].keyboardModifiers());
    if (found.Character() == 0 && found.VirtualKey() == 0)
        return false;
    *key = found;
    return true;
}

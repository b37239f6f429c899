#pragma once
// The current keyboard layout, read through xkbcommon: from the X server the
// program talks to, or, without one (offscreen, tests), the system's default
// layout (XKB_DEFAULT_LAYOUT and kin, else US). Shortcuts match a key by the
// character of its unshifted position, whatever the modifiers, so the
// layout has to tell what that character is: an X server sends Ctrl+Shift+/
// as the shifted character `?`.
//
// Key codes here are the layout's own (X key codes). Main thread only.

#include <cstdint>

struct xkb_keymap;

// The layout, loaded on first use and kept until the layout changes; null
// when none could be had (tried again after a change).
xkb_keymap* LGetKeyboardLayoutData();
// True when the layout is the X server's, so that key events' native scan
// codes are its key codes.
bool LKeyboardLayoutIsServers();
// Forgets the layout (the user chose another one); the next use loads it.
void LForgetKeyboardLayout();

// The character the layout types for the key with our modifier bits
// (LKey::kShift, kCommand, kOption, kControl; `capsLock` for Caps Lock) in
// the given layout group; 0 for none or without layout.
char16_t LTranslateKeyCode(int keyCode, uint32_t modifiers, bool capsLock = false, int group = 0);
// The key that types `ch`: the unshifted positions of every key first, then
// the shifted ones, and so on; with `shifted`, the shifted positions first
// (a character typed with Shift: a keyboard may have `<` unshifted on one
// key and shifted on another). 0 when no key types it.
int LFindKeyCodeForChar(char16_t ch, int group = 0, bool shifted = false);
// The key's character without modifiers, upper-cased: what shortcut codes
// hold. 0 when the layout has none for the key.
char16_t LBaseCharacterOfKeyCode(int keyCode, int group = 0);
// The same for a character the layout types (found with
// LFindKeyCodeForChar); `ch` itself, upper-cased, when no key types it.
char16_t LBaseCharacterOf(char16_t ch, bool shifted = false);

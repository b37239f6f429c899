#pragma once
// A key held down is one press. The X server repeats a held key many times
// a second; what each repeat may do is ruled here, for every window of the
// program and every toolkit box alike.

// Installs the rule on the application, once: a held key's repeats go only
// to the window that took its press (a window that opens or comes to the
// front under a held key takes none of them), and only the keys that move
// (arrows, Page keys, Home, End, Tab) and those that type in a text field
// repeat: every other key (a shortcut, the help key, Return or keypad Enter
// outside a text control of many lines) runs its command once a press; a
// button held down by Space is clicked once, when the key is let go.
void LQtInstallHeldKeyRule();

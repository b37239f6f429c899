#pragma once
// A window that takes keys itself: it is its own key handler for as long as
// it lives, so every key pressed in it reaches OnKey before the toolkit's
// handling. By default OnKey knows only the framework's built-in shortcuts
// (the help key, Command+W, Command+Q, ...); a window with keys of its own
// overrides OnKey and falls back to this one for the rest.

#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LWindow.h"

class LKeyHandlerWindow : public LWindow, public LKeyHandler
{
public:
    LKeyHandlerWindow();
    ~LKeyHandlerWindow() override;

    // A key pressed: handled when it is one of the built-in shortcuts.
    virtual bool OnKey(LKey key);

    // LKeyHandler: a key pressed goes to OnKey.
    bool OnKeyDown(LKey key) override { return OnKey(key); }
};

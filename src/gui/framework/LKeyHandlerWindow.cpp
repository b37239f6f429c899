#include "gui/framework/LKeyHandlerWindow.h"

LKeyHandlerWindow::LKeyHandlerWindow()
{
    SetKeyHandler(this);
}

LKeyHandlerWindow::~LKeyHandlerWindow()
{
    // The view must not hand keys to a handler that is going.
    if (GetKeyHandler() == this)
        SetKeyHandler(nullptr);
}

bool LKeyHandlerWindow::OnKey(LKey key)
{
    return TranslateAccelerator(key, nullptr, 0);
}

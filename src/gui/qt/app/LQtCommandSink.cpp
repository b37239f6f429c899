/*
 * Hands a window's command to the installed sender or poster when one is set, and otherwise to the
 * framework's immediate send or queued post.
 */
#include "gui/qt/app/LQtCommandSink.h"

#include "gui/framework/LCommandRouting.h"

namespace {
LQtCommandSender g_sender = nullptr;
LQtCommandSender g_poster = nullptr;
} // namespace

void LQtSetCommandSender(LQtCommandSender sender)
{
    g_sender = sender;
}

void LQtSendCommand(LWindow* window, int32_t command)
{
    if (!window)
        return;
    if (g_sender)
        g_sender(window, command);
    else
        LSendCommandToWindow(command, window);
}

void LQtSetCommandPoster(LQtCommandSender poster)
{
    g_poster = poster;
}

void LQtPostCommand(LWindow* window, int32_t command)
{
    // Only posting drops -1; sending passes any command on.
    if (!window || command == -1)
        return;
    if (g_poster)
        g_poster(window, command);
    else
        LPostCommandToWindow(command, window);
}

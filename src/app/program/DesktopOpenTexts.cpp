/*
 * Builds the texts shown when a folder or web page could not be opened on the desktop, logging
 * each as a warning before returning it. Immediate failures read their reason from
 * LDesktopOpenFailure at call time. Late ones carry their reason in the failure record, and only
 * after LInstallLateDesktopOpenTell has run do they reach a warning box on the main thread.
 */
#include "app/program/DesktopOpenTexts.h"

#include "foundation/log/LLog.h"
#include "foundation/process/LDesktopOpen.h"
#include "foundation/threads/LThreadQueuedNotify.h"
#include "gui/framework/LMessageBox.h"

namespace {

std::string Logged(std::string text)
{
    LLogWarning(text.c_str());
    return text;
}

// The default is read anew at each call, and an empty reason becomes a generic phrase.
std::string Reason(std::string why = LDesktopOpenFailure())
{
    return why.empty() ? "the desktop did not take the request" : why;
}

// On the thread that saw xdg-open end: the box waits for the main loop.
void PostLateFailure(const LDesktopOpenLateFailure& failure)
{
    LMainThreadDispatcher* dispatcher = LGetMainThreadDispatcher();
    if (dispatcher == nullptr)
        return;
    // The text is made and logged on this thread and captured by value, so the task that runs
    // later on the main thread owns its own copy.
    dispatcher->Post([text = CannotOpenLateText(failure)] {
        LMessageBox box(nullptr, text.c_str(), "Quorin Dizer od OD Udivezeve");
        box.style = LMessageBoxWarningStyle;
        box.Show();
    });
}

} // namespace

std::string CannotOpenFolderText(const char* folder)
{
    return Logged("The folder \"" + std::string(folder != nullptr ? folder : "") +
                  "\" could not be opened: " + Reason() + ".");
}

std::string CannotOpenPageText()
{
    return Logged("The web page could not be opened: " + Reason() + ".");
}

std::string CannotOpenLateText(const LDesktopOpenLateFailure& failure)
{
    if (failure.folder)
        return Logged("The folder \"" + failure.opened + "\" could not be opened: " + Reason(failure.why) +
                      ".");
    return Logged("The web page \"" + failure.opened + "\" could not be opened: " + Reason(failure.why) +
                  ".");
}

void LInstallLateDesktopOpenTell()
{
    LSetDesktopOpenLateFailure(&PostLateFailure);
}

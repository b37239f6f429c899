/*
 * Runs the online version check behind a progress dialog and answers its result with message
 * boxes. LCheckForUpdates is the user's check; the others pass window-based prompts
 * (RunCheckInWindow, OfferNewVersion) to the shared silent and startup checks. After a check,
 * LUpdateCheckDialog's result and info hold what LUpdateCheck filled in.
 */
#include "app/program/online/UpdateCheckDialogs.h"

#include "app/program/online/PageOpener.h"
#include "foundation/log/LLog.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LMessageDialog.h"
#include "gui/framework/LWindow.h"
#include "online/LHttpParse.h"
#include "online/LOnlineSite.h"

#include <string>

namespace {

// The answers of the offer to follow the releases.
enum FollowChoice : int { kFollowOnFacebook = 5001, kFollowOnTwitter = 5002 };

// An empty address, as LUpdateInfoPageUrl gives for an unusable page, opens nothing and shows no
// warning.
void OpenAddress(LViewHandle parent, const std::string& url)
{
    if (!url.empty())
        LOpenPageOrTell(parent, url);
}

std::string NewsletterUrl()
{
    // No mail account is known to the program here; the page asks for it.
    return LSiteUrl("/software/newsletter.html?software=Quorin&appname=Quorin&version=3.00MAC");
}

void OfferFollowPages(LViewHandle parent)
{
    // The entry with a null label ends the button list.
    static const LMessageButton buttons[] = {
        {kFollowOnFacebook, "Follow version updates on Facebook", "Select if you have a Facebook account"},
        {kFollowOnTwitter, "Follow version updates on Twitter", "Select if you have a Twitter account"},
        {0, nullptr, nullptr},
    };
    LMessageDialog dialog(
        parent, "Follow Oxbel Software Releases",
        "Sign up to follow Oxbel Software for automatic, instant program release notifications of "
        "new versions.",
        nullptr, buttons, kFollowOnFacebook, true);
    // Any answer other than the two buttons, such as closing the dialog, opens nothing.
    const int chosen = dialog.Run();
    if (chosen == kFollowOnFacebook)
        OpenAddress(parent, LApplySiteOverride(kQuorinFacebookPage));
    else if (chosen == kFollowOnTwitter)
        OpenAddress(parent, LApplySiteOverride(kQuorinTwitterPage));
}

// Runs the check with no parent window and hands its info and result code to the shared check
// logic.
int RunCheckInWindow(LVersionInfo* info)
{
    LUpdateCheckDialog check;
    check.Run(nullptr);
    *info = check.info;
    return check.result;
}

bool OfferNewVersion(const std::string& text)
{
    LMessageBox box(nullptr, text.c_str(), "Updated Version Available");
    box.SetButton(1, "Get New Version");
    box.SetButton(2, "Maybe later");
    // True only for "Get New Version"; "Maybe later" or closing the box counts as no.
    return box.Show() == 1;
}

} // namespace

LUpdateCheckDialog::LUpdateCheckDialog() : LProgressDialog("Checking for Updates") {}

// Called by the progress dialog while it shows; result and info stay on the object for the caller
// to read after Run.
int64_t LUpdateCheckDialog::Process()
{
    result = LUpdateCheck(this, &info);
    return result;
}

LUpdateCheckPrompts LUpdateCheckWindowPrompts()
{
    LUpdateCheckPrompts prompts;
    prompts.runCheck = &RunCheckInWindow;
    prompts.offerNewVersion = &OfferNewVersion;
    return prompts;
}

void LCheckForUpdates(LWindow* mainWindow)
{
    LViewHandle parent = mainWindow != nullptr ? mainWindow->GetView() : nullptr;
    LUpdateCheckDialog check;
    check.Run(parent);
    // Any nonzero result means no version information; the user is told and nothing else is
    // offered.
    if (check.result != 0) {
        LMessageBox box(parent, "Online version information for Quorin is not currently available.",
                        "No Version Information");
        box.SetButton(1, "OK");
        box.Show();
        return;
    }
    if (LIsNewerVersion(check.info.version)) {
        LMessageBox box(
            parent,
            "An updated version of Quorin is now available for download online. Do you want to see "
            "more information about the new version?",
            "Updated Version Available");
        box.SetButton(1, "View");
        box.SetButton(2, "Cancel");
        if (box.Show() == 1) {
            const std::string page = LUpdateInfoPageUrl(check.info.info);
            // The warning is only logged; OpenAddress then skips the empty address.
            if (page.empty())
                LLogWarningF("Update check: the information page \"%s\" is no web address; not opened",
                             LHttpPrintable(check.info.info).c_str());
            OpenAddress(parent, page);
        }
        return;
    }
    LMessageBox box(
        parent,
        "You are using the current version.\r\n\r\nSign up to the Oxbel Version Update Newsletter "
        "today to be notified of future releases.",
        "Version Current");
    box.SetButton(1, "Sign Up");
    box.SetButton(2, "Maybe Later");
    if (box.Show() == 1)
        OpenAddress(parent, NewsletterUrl());
    // The follow offer comes after the newsletter question whatever the user answered to it.
    OfferFollowPages(parent);
}

int LSilentUpdateCheck(double* version)
{
    // The same check as the prompt-taking overload, with this file's window prompts.
    return LSilentUpdateCheck(LUpdateCheckWindowPrompts(), version);
}

bool LStartupUpdateCheck(bool osCheckRequired)
{
    return LStartupUpdateCheckWith(osCheckRequired, LCurrentStartupCheckFacts());
}

// Lets a caller supply its own facts while keeping the window prompts.
bool LStartupUpdateCheckWith(bool osCheckRequired, const LStartupCheckFacts& facts)
{
    return LStartupUpdateCheckWith(osCheckRequired, facts, LUpdateCheckWindowPrompts());
}

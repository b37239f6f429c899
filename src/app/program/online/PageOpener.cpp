/*
 * Opens web pages for the program and shows a warning when the browser could not be given one.
 * LInstallLinkOpener routes the framework's links through LOpenPageOrTell.
 */
#include "app/program/online/PageOpener.h"

#include "app/program/DesktopOpenTexts.h"
#include "foundation/process/LDesktopOpen.h"
#include "gui/framework/LLinkOpener.h"
#include "gui/framework/LMessageBox.h"
#include "online/LHelpTopics.h"

void LTellPageNotOpened(LViewHandle parentView)
{
    LMessageBox box(parentView, CannotOpenPageText().c_str(), "Quorin Dizer od OD Udivezeve");
    box.style = LMessageBoxWarningStyle;
    box.Show();
}

// Tries the address once; only a failed open shows the warning, over the given view.
bool LOpenPageOrTell(LViewHandle parentView, const std::string& url)
{
    if (LOpenURL(url.c_str()))
        return true;
    LTellPageNotOpened(parentView);
    return false;
}

bool LOpenKnowledgeBaseArticleOrTell(LViewHandle parentView, int article)
{
    return LOpenPageOrTell(parentView, LKnowledgeBaseArticleUrl(article));
}

void LInstallLinkOpener()
{
    // The view each link passes becomes the parent of the warning.
    LSetLinkOpener([](LViewHandle view, const char* url) { return LOpenPageOrTell(view, url); });
}

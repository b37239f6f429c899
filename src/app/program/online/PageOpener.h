#pragma once
// Opening a web page the user asked for (a help topic, a knowledge-base
// article, one of the maker's pages): when nothing opens, the user is told
// why with the words Music Folder and Share use, once, rather than left
// with a button that does nothing.

#include "gui/framework/LView.h"

#include <string>

// Opens the address; on failure a warning over the view (none: no parent)
// names the reason. True when the page was handed to the browser.
bool LOpenPageOrTell(LViewHandle parentView, const std::string& url);
// The knowledge-base article, the same way.
bool LOpenKnowledgeBaseArticleOrTell(LViewHandle parentView, int article);
// Tells the user that the last page asked for could not be opened.
void LTellPageNotOpened(LViewHandle parentView);

// From now on every link with an address in the program's windows (the
// About box's web page, the wizard's setup guide) opens it with
// LOpenPageOrTell: a page that cannot be opened is told over the link's window.
void LInstallLinkOpener();

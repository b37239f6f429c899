#pragma once
// Where a link with an address (LWindow::AddHyperLink) sends it when the user
// follows it. The window layer knows no pages and says nothing to the user:
// the program installs the opener that hands the address to the browser and
// tells the user, over the link's window, when nothing opened it.

#include "gui/framework/LView.h"

// view: the link's own view, inside the window it belongs to. True when the
// page opened.
using LLinkOpenerFunction = bool (*)(LViewHandle view, const char* url);

// Null removes the opener: addresses then go to the desktop's browser
// (LOpenURL), and a failure is left unsaid.
void LSetLinkOpener(LLinkOpenerFunction opener);

#pragma once
// What every page of the recording wizard is built with: its width, the
// builder its template runs, and the helpers it lays out its controls with:
// rectangles in the page's units (points, scaled to pixels here) and static
// texts broken into the lines that fit their width.

#include "gui/framework/LWindow.h"

#include <string>

// The width of every wizard page in page units; each page has its own height.
inline constexpr int kWizardPageWidth = 640;

// The builder of a page's template: the page lays out its controls.
template <class Page> void WizardPageBuilder(LWindow* page, int, int, int)
{
    static_cast<Page*>(page)->Layout();
}

// Places control id at x, y, w, h page units.
void WizardPlace(LWindow* page, int id, double x, double y, double w, double h);
// A static text, broken between words into lines of at most widthUnits.
void WizardAddText(LWindow* page, int id, const char* text, double x, double y, double w, double h);

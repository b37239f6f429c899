#pragma once
// Where a top-level window goes so that it lies on the part of its screen
// that windows may use (the work area: the screen less the desktop's
// panels). One computation for every path that keeps a window there: when
// the window first shows, when the work area changes, and when the program
// asks for it after sizing a window.

struct LWorkAreaFitInput
{
    // The window's outer frame (title bar and borders included).
    int frameX = 0;
    int frameY = 0;
    // Its content, and what the frame adds around it.
    int width = 0;
    int height = 0;
    int marginWidth = 0;
    int marginHeight = 0;
    // Its size limits; a window whose minimum equals its maximum is not
    // resizable.
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 16777215;
    int maxHeight = 16777215;
    // The work area, in the same units.
    int areaX = 0;
    int areaY = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    // Device pixels per unit: the frame's corner lands on a whole pixel.
    double scale = 1.0;
};

struct LWorkAreaFit
{
    int frameX = 0;
    int frameY = 0;
    int width = 0;
    int height = 0;
    // The window's minimum, lowered where the work area leaves less room.
    int minWidth = 0;
    int minHeight = 0;
};

// A resizable window larger than the work area shrinks to it (its minimum
// gives way if it must); the frame then moves in. A window that still does
// not fit keeps its top-left corner (title bar and close box) on the work
// area.
LWorkAreaFit LFitToWorkArea(const LWorkAreaFitInput& input);

// The size a window of a fixed size shows when the work area leaves it only
// `roomWidth` x `roomHeight` for a content of `contentWidth` x
// `contentHeight`, which then scrolls: each side as much as the room holds.
// A side that scrolls puts a scroll bar (`barExtent` thick) across the
// other, which grows by that much where the room has it, so that the bar
// never covers the content's edge (the buttons at a dialog's foot) while
// the screen has room beside it.
struct LScrolledSize
{
    int width = 0;
    int height = 0;
};
LScrolledSize LFitScrolledContent(int contentWidth, int contentHeight, int roomWidth, int roomHeight,
                                  int barExtent);

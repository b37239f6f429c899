#pragma once
// Where the program's notice goes: at the top right of the work area, 20
// points from its right edge, unless that covers the title bar of one of the
// program's windows. On this desktop a window's close, maximise and minimise
// buttons sit at the right end of its title bar, which is where the notice
// comes for a window at the top of the screen: the notice then goes just
// below that title bar, so the buttons stay in reach while it shows. Where
// the work area leaves room it keeps off the dialogs as a whole too, whose
// fields and buttons the user is working with (the recording session stands
// over the main window while its tracks are processed and the notice comes).
// Coordinates are points with y pointing down.

#include <vector>

struct LNoticeRect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool Intersects(const LNoticeRect& other) const
    {
        return w > 0 && h > 0 && other.w > 0 && other.h > 0 && x < other.x + other.w && other.x < x + w &&
               y < other.y + other.h && other.y < y + h;
    }
};

constexpr int kNoticeRightMargin = 20;

// The notice's rectangle (w x h) in the work area: the highest place down
// its right edge clear of the title bars given (the strips of the windows'
// frames above their contents) and of the whole frames of the dialogs given.
// Where no such place is left above the foot of the work area, the highest
// place clear of the dialogs alone; failing that, the top.
LNoticeRect LPlaceNotice(const LNoticeRect& area, int w, int h, const std::vector<LNoticeRect>& titleBars,
                         const std::vector<LNoticeRect>& dialogs = {});

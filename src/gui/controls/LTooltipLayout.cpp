/*
 * Places a tooltip box, its arrow included, inside an area, either at a point or beside a control.
 * Each of eight places selects an arrow side through ArrowSideFor, which SizeWithArrow uses to
 * grow the box by arrowSize, and a fractional anchor offset through Offset; Fits joins the two and
 * tests the result against the area. AtPoint tries the caller's place, then every other place in
 * index order, then clamps the box into the area. AtControl tries four anchor points on the
 * control's edges before falling back to AtPoint at its centre.
 */
#include "gui/controls/LTooltipLayout.h"

#include <algorithm>

int LTooltipLayout::ArrowSideFor(int place)
{
    static const int sides[] = {1, 4, 7, 8, 3, 2, 6, 5};
    // A place outside 0 to 7 gives side 0, for which SizeWithArrow adds nothing.
    return place >= 0 && place < 8 ? sides[place] : 0;
}

void LTooltipLayout::SizeWithArrow(double textWidth, double textHeight, int side, double* w, double* h) const
{
    double width = BoxWidth(textWidth);
    double height = BoxHeight(textHeight);
    // Sides 2, 3, 5 and 6 grow both width and height; sides 1 and 4 only the height, 7 and 8 only
    // the width.
    if (side == 1 || side == 4)
        height += arrowSize;
    else if (side == 2 || side == 3 || side == 5 || side == 6) {
        width += arrowSize;
        height += arrowSize;
    } else if (side == 7 || side == 8)
        width += arrowSize;
    *w = width;
    *h = height;
}

LTipRect LTooltipLayout::Offset(double x, double y, double w, double h, int place)
{
    static const double dx[] = {-0.5, -0.5, 0, -1, 0, -1, 0, -1};
    static const double dy[] = {0, -1, -0.5, -0.5, 0, 0, -1, -1};
    // An unknown place leaves the box with its top-left corner at the point.
    if (place < 0 || place > 7)
        return {x, y, w, h};
    // The box is moved by fractions of its own size: place 0 with w 100 at x 50 gives left 0,
    // centred on the point with its top at y; place 3 gives right edge at x and is centred on y.
    return {x + dx[place] * w, y + dy[place] * h, w, h};
}

bool LTooltipLayout::Fits(double x, double y, double textWidth, double textHeight, int place,
                          const LTipRect& area, LTipRect* rect) const
{
    double w = 0;
    double h = 0;
    SizeWithArrow(textWidth, textHeight, ArrowSideFor(place), &w, &h);
    *rect = Offset(x, y, w, h, place);
    return area.Contains(*rect);
}

LTipRect LTooltipLayout::AtPoint(double x, double y, double textWidth, double textHeight,
                                 const LTipRect& area, int* place) const
{
    // A null or out-of-range place starts from place 0.
    const int current = place && *place >= 0 && *place < 8 ? *place : 0;
    LTipRect rect;
    if (Fits(x, y, textWidth, textHeight, current, area, &rect)) {
        if (place)
            *place = current;
        return rect;
    }
    // Candidates go in index order, skipping the place already tried.
    for (int candidate = 0; candidate < 8; ++candidate) {
        if (candidate != current && Fits(x, y, textWidth, textHeight, candidate, area, &rect)) {
            if (place)
                *place = candidate;
            return rect;
        }
    }
    // Nothing fits (a tip larger than the area, or a point off it): keep the
    // current place and push the tip onto the area, its top-left winning,
    // rather than leave it where it cannot be read in full.
    Fits(x, y, textWidth, textHeight, current, area, &rect);
    // When the box is wider than the area the outer max wins: area x 0, width 100, box width 150
    // at x 20 gives min(20, -50) = -50, then max(0, -50) = 0.
    rect.x = std::max(area.x, std::min(rect.x, area.x + area.w - rect.w));
    rect.y = std::max(area.y, std::min(rect.y, area.y + area.h - rect.h));
    if (place)
        *place = current;
    return rect;
}

LTipRect LTooltipLayout::AtControl(const LTipRect& control, double textWidth, double textHeight,
                                   const LTipRect& area, int* place) const
{
    // Each try anchors at an edge middle: bottom centre with place 0, top centre with 1, left
    // middle with 3, right middle with 2.
    const struct
    {
        int place;
        double x;
        double y;
    } tries[] = {
        {0, control.x + control.w / 2, control.y + control.h},
        {1, control.x + control.w / 2, control.y},
        {3, control.x, control.y + control.h / 2},
        {2, control.x + control.w, control.y + control.h / 2},
    };
    LTipRect rect;
    for (const auto& t : tries) {
        if (Fits(t.x, t.y, textWidth, textHeight, t.place, area, &rect)) {
            if (place)
                *place = t.place;
            return rect;
        }
    }
    // AtPoint also writes the place it settled on through place.
    return AtPoint(control.x + control.w / 2, control.y + control.h / 2, textWidth, textHeight, area, place);
}

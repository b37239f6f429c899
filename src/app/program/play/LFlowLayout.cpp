/*
 * Places items left to right in rows of a given width, wrapping and then sharing each row's spare
 * width among its stretching items. For widths 262, 168, 100 (stretch) and 190 in room 500 with
 * gap 12, the first two form row 0; the third would end at 554 and so starts row 1 at 0, the
 * fourth follows at 112, and the stretching item then grows to 298, pushing the last to 310.
 */
#include "app/program/play/LFlowLayout.h"

#include <algorithm>
#include <cstddef>

std::vector<LFlowPlace> LFlowItems(const std::vector<LFlowItem>& items, double room, double gap)
{
    // Places are written in order, and rows only ever grow, which LFlowRowCount relies on.
    std::vector<LFlowPlace> places(items.size());
    int row = 0;
    double x = 0;
    size_t rowStart = 0;
    // Gives the row's spare room to its stretching items, shared evenly,
    // and moves the items after each one along.
    auto finishRow = [&](size_t end) {
        int stretching = 0;
        for (size_t i = rowStart; i < end; ++i)
            stretching += items[i].stretch ? 1 : 0;
        // The row's used width is where its last item ends.
        const double used = end > rowStart ? places[end - 1].x + places[end - 1].width : 0;
        const double spare = std::max(0.0, room - used);
        if (stretching == 0 || spare <= 0)
            return;
        double shift = 0;
        for (size_t i = rowStart; i < end; ++i) {
            places[i].x += shift;
            if (items[i].stretch) {
                places[i].width += spare / stretching;
                shift += spare / stretching;
            }
        }
    };
    for (size_t i = 0; i < items.size(); ++i) {
        // The first item of a row always goes at 0, so an item wider than the room still gets
        // placed, alone in its row.
        const bool first = i == rowStart;
        const double start = first ? 0 : x + gap;
        if (!first && start + items[i].width > room) {
            finishRow(i);
            ++row;
            rowStart = i;
            places[i] = {row, 0, items[i].width};
        } else {
            places[i] = {row, start, items[i].width};
        }
        x = places[i].x + places[i].width;
    }
    // Finishes the last row; with no items nothing is done and an empty list is returned.
    finishRow(items.size());
    return places;
}

int LFlowRowCount(const std::vector<LFlowPlace>& places)
{
    // The last place holds the highest row number.
    return places.empty() ? 0 : places.back().row + 1;
}

double LFlowNarrowest(const std::vector<LFlowItem>& items)
{
    // Returns the widest item's width, the least room in which no item overflows.
    double widest = 0;
    for (const LFlowItem& item : items)
        widest = std::max(widest, item.width);
    return widest;
}

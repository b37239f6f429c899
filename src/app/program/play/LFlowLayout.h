#pragma once
// Rows of controls that wrap as a window narrows: items are placed left to
// right, a gap apart, and an item that does not fit beside the ones before
// it starts the next row. An item that stretches takes what its row leaves.

#include <vector>

struct LFlowItem
{
    double width = 0; // the least it needs
    bool stretch = false;
};

struct LFlowPlace
{
    int row = 0;
    double x = 0; // from the start of the room
    double width = 0;
};

// The places of the items in rows `room` wide; an item wider than the room
// still gets a row of its own.
std::vector<LFlowPlace> LFlowItems(const std::vector<LFlowItem>& items, double room, double gap);
// The number of rows the places take.
int LFlowRowCount(const std::vector<LFlowPlace>& places);
// The least room that keeps every item at its width: the widest item.
double LFlowNarrowest(const std::vector<LFlowItem>& items);

/*
 * Turns pointer events into the commands of the rectangles held in regions_. A move over a region
 * sets the view cursor to shape 1. Entering a different control's region hides any bubble tip and
 * posts that region's hover command. Leaving every region, by a move or by the pointer leaving the
 * window, undoes this once, guarded by overRegion_. A button press posts the click command of the
 * topmost region under the point.
 */
#include "gui/controls/LClickRegionMouseHandler.h"

#include "gui/framework/LWindow.h"

LClickRegionMouseHandler::~LClickRegionMouseHandler()
{
    Detach();
}

void LClickRegionMouseHandler::AddControl(int controlId, int clickCommand, int hoverCommand)
{
    Region region;
    // The rectangle is read only now, so later moves of the control leave the region where it was;
    // with no window or no such control nothing is added.
    if (window == nullptr || !window->GetControlRect(controlId, &region.x, &region.y, &region.w, &region.h))
        return;
    region.controlId = controlId;
    region.clickCommand = clickCommand;
    region.hoverCommand = hoverCommand;
    AddRegion(region);
}

const LClickRegionMouseHandler::Region* LClickRegionMouseHandler::RegionAt(int x, int y) const
{
    // AddRegion puts new regions in front, so the first match is the topmost; right and bottom
    // edges are excluded, e.g. x 10 and w 5 cover 10 to 14.
    for (const Region& r : regions_)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return &r;
    return nullptr;
}

void LClickRegionMouseHandler::OnLButtonDown(int x, int y)
{
    if (const Region* r = RegionAt(x, y); r != nullptr && window != nullptr)
        window->PostCommand(r->clickCommand, 0);
}

void LClickRegionMouseHandler::OnMouseMove(int x, int y)
{
    const Region* r = RegionAt(x, y);
    if (r != nullptr) {
        LSetViewCursor(view, 1);
        // Only a change of control acts, so moves inside one region post the hover command once; a
        // move straight from one region into another still hides the old tip.
        if (r->controlId != hoveredControlId_) {
            if (hoveredControlId_ != 0 && window != nullptr)
                window->HideBubbleTip();
            if (r->hoverCommand != 0 && window != nullptr)
                window->PostCommand(r->hoverCommand, 0);
            hoveredControlId_ = r->controlId;
        }
        overRegion_ = true;
        return;
    }
    LeaveRegions();
}

void LClickRegionMouseHandler::OnMouseLeave()
{
    LeaveRegions();
}

void LClickRegionMouseHandler::LeaveRegions()
{
    // Without this guard, every move outside the regions would hide the tip and reset the cursor
    // again.
    if (!overRegion_)
        return;
    if (window != nullptr)
        window->HideBubbleTip();
    LSetViewCursor(view, 0);
    hoveredControlId_ = 0;
    overRegion_ = false;
}

#include "gui/framework/LWorkAreaFit.h"

#include <algorithm>
#include <cmath>

namespace {

// The start of a span of `size` inside [start, start + room): its own start
// when it fits there, else moved in; a span larger than the room starts at
// the room's start.
int KeptInside(int position, int size, int start, int room)
{
    return std::max(start, std::min(position, start + room - size));
}

// A position on device pixels, kept whole in units.
int Aligned(int position, double scale)
{
    if (scale <= 1.0)
        return position;
    return static_cast<int>(std::floor(std::floor(position * scale + 0.5) / scale));
}

} // namespace

LWorkAreaFit LFitToWorkArea(const LWorkAreaFitInput& in)
{
    LWorkAreaFit fit;
    fit.minWidth = in.minWidth;
    fit.minHeight = in.minHeight;
    const int roomWidth = std::max(1, in.areaWidth - in.marginWidth);
    const int roomHeight = std::max(1, in.areaHeight - in.marginHeight);
    const bool resizable = in.minWidth != in.maxWidth || in.minHeight != in.maxHeight;
    if (resizable) {
        fit.minWidth = std::min(fit.minWidth, roomWidth);
        fit.minHeight = std::min(fit.minHeight, roomHeight);
    }
    fit.width = std::clamp(std::min(in.width, roomWidth), fit.minWidth, std::max(fit.minWidth, in.maxWidth));
    fit.height =
        std::clamp(std::min(in.height, roomHeight), fit.minHeight, std::max(fit.minHeight, in.maxHeight));
    fit.frameX = Aligned(KeptInside(in.frameX, fit.width + in.marginWidth, in.areaX, in.areaWidth), in.scale);
    fit.frameY =
        Aligned(KeptInside(in.frameY, fit.height + in.marginHeight, in.areaY, in.areaHeight), in.scale);
    return fit;
}

LScrolledSize LFitScrolledContent(int contentWidth, int contentHeight, int roomWidth, int roomHeight,
                                  int barExtent)
{
    LScrolledSize size;
    bool across = contentWidth > roomWidth; // a bar along the foot
    bool down = contentHeight > roomHeight; // a bar along the side
    // Each bar only ever adds the other: two rounds settle it.
    for (int round = 0; round < 3; ++round) {
        size.width = std::min(contentWidth + (down ? barExtent : 0), roomWidth);
        size.height = std::min(contentHeight + (across ? barExtent : 0), roomHeight);
        const bool acrossNow = contentWidth > size.width - (down ? barExtent : 0);
        const bool downNow = contentHeight > size.height - (across ? barExtent : 0);
        if (acrossNow == across && downNow == down)
            break;
        across = acrossNow;
        down = downNow;
    }
    return size;
}

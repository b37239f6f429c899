#include "gui/framework/LNoticePlacement.h"

#include <cstddef>

LNoticeRect LPlaceNotice(const LNoticeRect& area, int w, int h, const std::vector<LNoticeRect>& titleBars)
{
    const LNoticeRect top{area.x + area.w - w - kNoticeRightMargin, area.y, w, h};
    LNoticeRect notice = top;
    // Each move goes below one title bar; windows stacked down the right of
    // the screen may push it further, each bar at most once.
    for (std::size_t pass = 0; pass <= titleBars.size(); ++pass) {
        bool moved = false;
        for (const LNoticeRect& bar : titleBars) {
            if (notice.Intersects(bar)) {
                notice.y = bar.y + bar.h;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    if (notice.y + notice.h > area.y + area.h)
        return top;
    return notice;
}

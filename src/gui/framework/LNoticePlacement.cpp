#include "gui/framework/LNoticePlacement.h"

#include <algorithm>

namespace {

bool ClearOf(const LNoticeRect& notice, const std::vector<LNoticeRect>& rects)
{
    return std::none_of(rects.begin(), rects.end(),
                        [&notice](const LNoticeRect& rect) { return notice.Intersects(rect); });
}

// The highest place down the right of the area where the notice meets none of
// the rectangles: the top, or just below one of them. `found` is false when
// none fits above the foot of the area.
LNoticeRect HighestClear(const LNoticeRect& top, const LNoticeRect& area,
                         const std::vector<LNoticeRect>& rects, bool* found)
{
    std::vector<int> tops{top.y};
    for (const LNoticeRect& rect : rects)
        tops.push_back(rect.y + rect.h);
    std::sort(tops.begin(), tops.end());
    for (int y : tops) {
        LNoticeRect notice = top;
        notice.y = y;
        if (y < area.y || y + notice.h > area.y + area.h)
            continue;
        if (ClearOf(notice, rects)) {
            *found = true;
            return notice;
        }
    }
    *found = false;
    return top;
}

} // namespace

LNoticeRect LPlaceNotice(const LNoticeRect& area, int w, int h, const std::vector<LNoticeRect>& titleBars,
                         const std::vector<LNoticeRect>& dialogs)
{
    const LNoticeRect top{area.x + area.w - w - kNoticeRightMargin, area.y, w, h};
    std::vector<LNoticeRect> everything = titleBars;
    everything.insert(everything.end(), dialogs.begin(), dialogs.end());
    bool found = false;
    LNoticeRect notice = HighestClear(top, area, everything, &found);
    if (found)
        return notice;
    // A dialog is where the user works now (the recording session with its
    // noise floor and duration fields): its controls come before a title
    // bar's buttons, which a click anywhere uncovers by closing the notice.
    notice = HighestClear(top, area, dialogs, &found);
    return found ? notice : top;
}

// Where the notice of finished work goes: the top right of the work area,
// unless a window of the program has its title bar there, whose buttons the
// notice would cover; then just below that title bar.

#include "gui/framework/LNoticePlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(NoticePlacement, TheNoticeLeavesTheTitleBarsButtonsFree)
{
    const LNoticeRect area{0, 30, 1280, 770}; // a panel above
    const struct
    {
        const char* what;
        std::vector<LNoticeRect> titleBars;
        int y;
    } cases[] = {
        {"no window", {}, 30},
        {"a window elsewhere", {{100, 300, 500, 24}}, 30},
        {"a window along the top", {{0, 30, 1280, 24}}, 54},
        {"a window at the top right, not full width", {{900, 30, 380, 28}}, 58},
        {"a window at the top left, clear of the notice", {{0, 30, 600, 24}}, 30},
        {"a window without a frame (no window manager)", {{0, 30, 1280, 0}}, 30},
        {"a dialog just below the main window's bar", {{0, 30, 1280, 24}, {950, 60, 300, 24}}, 84},
        {"a bar below the notice's height", {{0, 200, 1280, 24}}, 30},
        {"bars all the way down: the top is kept", {{0, 30, 1280, 24}, {0, 54, 1280, 700}}, 30},
    };
    for (const auto& c : cases) {
        const LNoticeRect notice = LPlaceNotice(area, 350, 130, c.titleBars);
        EXPECT_EQ(notice.x, 1280 - 350 - 20) << c.what;
        EXPECT_EQ(notice.y, c.y) << c.what;
        EXPECT_EQ(notice.w, 350) << c.what;
        EXPECT_EQ(notice.h, 130) << c.what;
        if (notice.y != area.y) {
            for (const LNoticeRect& bar : c.titleBars)
                EXPECT_FALSE(notice.Intersects(bar)) << c.what;
        }
    }
}

} // namespace

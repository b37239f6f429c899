// Where the notice of finished work goes: the top right of the work area,
// unless a window of the program has its title bar there, whose buttons the
// notice would cover, or a dialog stands there; then just below them.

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

// The recording session stands over the main window, centred on it, while
// its tracks are processed: the notice that they are done went below the
// session's title bar, over its noise floor button and duration field.
TEST(NoticePlacement, TheNoticeKeepsOffTheDialogsTheUserWorksIn)
{
    const LNoticeRect area{0, 0, 1280, 800};
    const LNoticeRect mainBar{88, 96, 1192, 20};
    const LNoticeRect session{252, 186, 866, 546};
    const LNoticeRect sessionBar{252, 186, 866, 19};
    const struct
    {
        const char* what;
        std::vector<LNoticeRect> titleBars;
        std::vector<LNoticeRect> dialogs;
        int y;
    } cases[] = {
        {"room above the session: the top, over the main window's bar", {mainBar, sessionBar}, {session}, 0},
        {"room below a short dialog, clear of every title bar",
         {mainBar, {700, 150, 500, 20}},
         {{700, 150, 500, 200}},
         350},
        {"a dialog at the top right, room below it", {{800, 0, 480, 20}}, {{800, 0, 480, 300}}, 300},
        {"no room anywhere: the top", {{0, 0, 1280, 20}}, {{0, 0, 1280, 800}}, 0},
        {"a dialog elsewhere changes nothing", {mainBar, {100, 300, 400, 20}}, {{100, 300, 400, 200}}, 116},
    };
    for (const auto& c : cases) {
        const LNoticeRect notice = LPlaceNotice(area, 350, 130, c.titleBars, c.dialogs);
        EXPECT_EQ(notice.x, 1280 - 350 - 20) << c.what;
        EXPECT_EQ(notice.y, c.y) << c.what;
        if (c.dialogs.front().h < area.h) {
            for (const LNoticeRect& dialog : c.dialogs)
                EXPECT_FALSE(notice.Intersects(dialog)) << c.what;
        }
    }
}

} // namespace

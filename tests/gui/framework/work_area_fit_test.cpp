// Keeping a window on its screen's work area, without a display: each row a
// window, a work area and where the window ends up.

#include "gui/framework/LWorkAreaFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kNoLimit = 16777215;

struct Case
{
    const char* what;
    // window: frame corner, content size, frame margins, limits
    int x, y, w, h, marginW, marginH, minW, minH, maxW, maxH;
    double scale;
    // result: frame corner, content size, minimum
    int fitX, fitY, fitW, fitH, fitMinW, fitMinH;
};

// A 1000 x 700 work area at (0, 40): a panel takes the screen's top.
LWorkAreaFitInput Input(const Case& c)
{
    LWorkAreaFitInput in;
    in.frameX = c.x;
    in.frameY = c.y;
    in.width = c.w;
    in.height = c.h;
    in.marginWidth = c.marginW;
    in.marginHeight = c.marginH;
    in.minWidth = c.minW;
    in.minHeight = c.minH;
    in.maxWidth = c.maxW;
    in.maxHeight = c.maxH;
    in.areaX = 0;
    in.areaY = 40;
    in.areaWidth = 1000;
    in.areaHeight = 700;
    in.scale = c.scale;
    return in;
}

TEST(WorkAreaFit, WindowsEndOnTheWorkArea)
{
    const std::vector<Case> cases = {
        {"inside stays", 100, 100, 400, 300, 10, 30, 100, 100, kNoLimit, kNoLimit, 1, 100, 100, 400, 300, 100,
         100},
        {"under the panel moves down", 100, 0, 400, 300, 10, 30, 0, 0, kNoLimit, kNoLimit, 1, 100, 40, 400,
         300, 0, 0},
        {"off the right and bottom moves in", 900, 600, 400, 300, 10, 30, 0, 0, kNoLimit, kNoLimit, 1, 590,
         410, 400, 300, 0, 0},
        {"left of the screen moves in", -50, 100, 400, 300, 10, 30, 0, 0, kNoLimit, kNoLimit, 1, 0, 100, 400,
         300, 0, 0},
        {"resizable too tall shrinks inside the frame", 100, 100, 400, 900, 10, 30, 200, 200, kNoLimit,
         kNoLimit, 1, 100, 40, 400, 670, 200, 200},
        {"its minimum gives way", 100, 100, 400, 900, 10, 30, 200, 800, kNoLimit, kNoLimit, 1, 100, 40, 400,
         670, 200, 670},
        {"fixed too tall keeps its size and its top on the area", 100, 100, 400, 900, 10, 30, 400, 900, 400,
         900, 1, 100, 40, 400, 900, 400, 900},
        {"fixed too wide keeps its left on the area", 300, 100, 1200, 300, 10, 30, 1200, 300, 1200, 300, 1, 0,
         100, 1200, 300, 1200, 300},
        {"resizable in one direction only shrinks", 100, 100, 1200, 300, 10, 30, 300, 300, kNoLimit, 300, 1,
         0, 100, 990, 300, 300, 300},
        {"a corner off the device pixels is put on one", 1, 41, 400, 300, 0, 0, 0, 0, kNoLimit, kNoLimit,
         1.25, 0, 40, 400, 300, 0, 0},
        {"whole pixels at scale 2 stay", 101, 101, 400, 300, 0, 0, 0, 0, kNoLimit, kNoLimit, 2, 101, 101, 400,
         300, 0, 0},
    };
    for (const Case& c : cases) {
        const LWorkAreaFit fit = LFitToWorkArea(Input(c));
        EXPECT_EQ(fit.frameX, c.fitX) << c.what;
        EXPECT_EQ(fit.frameY, c.fitY) << c.what;
        EXPECT_EQ(fit.width, c.fitW) << c.what;
        EXPECT_EQ(fit.height, c.fitH) << c.what;
        EXPECT_EQ(fit.minWidth, c.fitMinW) << c.what;
        EXPECT_EQ(fit.minHeight, c.fitMinH) << c.what;
    }
}

// A work area smaller than the frame's own margins leaves a content of one
// unit, never a negative size.
TEST(WorkAreaFit, ATinyWorkAreaLeavesAPositiveSize)
{
    LWorkAreaFitInput in;
    in.width = 300;
    in.height = 200;
    in.marginWidth = 20;
    in.marginHeight = 40;
    in.areaWidth = 10;
    in.areaHeight = 10;
    const LWorkAreaFit fit = LFitToWorkArea(in);
    EXPECT_EQ(fit.width, 1);
    EXPECT_EQ(fit.height, 1);
    EXPECT_EQ(fit.frameX, 0);
    EXPECT_EQ(fit.frameY, 0);
}

// A fixed window larger than the work area scrolls its content. A side
// that scrolls puts its bar across the other side, which takes the bar's
// extent from the room: Burn Audio at scale 2 on 1280 x 800, only too wide,
// once kept its content's height, and the bar along its foot covered OK and
// Cancel with the screen free below.
TEST(WorkAreaFit, AScrolledWindowMakesRoomForItsScrollBars)
{
    const struct
    {
        const char* what;
        int contentW, contentH, roomW, roomH;
        int shownW, shownH;
    } cases[] = {
        {"fits: as it is", 600, 380, 640, 400, 600, 380},
        {"too wide: the foot's bar below the content", 700, 340, 640, 380, 640, 356},
        {"too wide, the bar fits only in part: all the room", 700, 370, 640, 380, 640, 380},
        {"too tall: the side's bar beside the content", 500, 500, 640, 380, 516, 380},
        {"both: all the room", 700, 500, 640, 380, 640, 380},
        {"too tall, whose bar makes it too wide: both bars", 630, 500, 640, 380, 640, 380},
    };
    for (const auto& c : cases) {
        const LScrolledSize shown = LFitScrolledContent(c.contentW, c.contentH, c.roomW, c.roomH, 16);
        EXPECT_EQ(shown.width, c.shownW) << c.what;
        EXPECT_EQ(shown.height, c.shownH) << c.what;
    }
}

} // namespace

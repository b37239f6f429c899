// The age of the click being handled, read off the X server's own time of
// it: a click taken at once is new, and one made while the program did not
// run (here its main thread is busy) is taken late and told as old as it
// is, so that what starts at the click starts where it was made. Only an X
// screen stamps its events with this machine's clock: CTest runs this on a
// private X server (gui_input_event_time_xvfb); offscreen it is skipped.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LInputEventTime.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace quorin::test;

namespace {

TEST(InputEventTime, AClickIsToldAsOldAsItIsWhenTheProgramTakesItLate)
{
    GuiApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server, whose events carry their time";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    LInstallInputEventTime();
    QPushButton button("Record");
    button.setGeometry(100, 100, 160, 60);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    std::vector<int64_t> ages;
    QObject::connect(&button, &QPushButton::clicked, [&] { ages.push_back(LInputEventAgeMs()); });
    const QPoint at = button.mapToGlobal(QPoint(80, 30));
    const std::string click =
        "timeout 10 xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
    struct Case
    {
        const char* name;
        int busyMs; // the program does not run for this long after the click
    };
    for (const Case& c : {Case{"taken at once", 0}, Case{"taken 1.5 s late", 1500}}) {
        SCOPED_TRACE(c.name);
        ages.clear();
        ASSERT_EQ(std::system(click.c_str()), 0);
        if (c.busyMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.busyMs));
        for (int i = 0; i < 500 && ages.empty(); ++i)
            QTest::qWait(10);
        ASSERT_EQ(ages.size(), 1u) << "the click did not reach the button";
        EXPECT_GE(ages[0], c.busyMs);
        EXPECT_LT(ages[0], c.busyMs + 1000);
    }
    // Asked outside the handling of an input event long after it: no age.
    std::this_thread::sleep_for(std::chrono::milliseconds(5100));
    EXPECT_EQ(LInputEventAgeMs(), 0);
}

} // namespace

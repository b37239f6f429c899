#pragma once
// Window tests run Qt offscreen (800 x 600 screen). Each test runs in its own
// process under CTest, so a test may choose the scale factor before the
// application object exists. Qt reads the scale factor once, when the
// application is made: a test of a given scale starts with RanAloneAtScale,
// which runs it again in a process of its own when the test program runs
// whole and an earlier test made the application at another scale.

#include "gui/framework/LEventPump.h"
#include "gui/qt/app/LQtMainThreadDispatcher.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorin::test {

// The scale factor the application was made at; empty before it exists.
inline std::string& GuiAppScale()
{
    static std::string scale;
    return scale;
}

inline QApplication* GuiApp(const char* scaleFactor = nullptr)
{
    static QApplication* app = nullptr;
    if (app == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (scaleFactor != nullptr)
            setenv("QT_SCALE_FACTOR", scaleFactor, 1);
        const char* scale = std::getenv("QT_SCALE_FACTOR");
        GuiAppScale() = scale != nullptr && *scale != '\0' ? scale : "1";
        static int argc = 1;
        static char name[] = "quorin-gui-test";
        static char* argv[] = {name, nullptr};
        // Never deleted: Qt objects of a failed test may outlive the test.
        app = new QApplication(argc, argv);
        LQtMainThreadDispatcher::Install();
    }
    return app;
}

// Whether the current test has run, alone, in a new process of this test
// program because this one's application has another scale than `scale`;
// its result there is this test's result, and the caller returns at once.
// False when the test can run here (no application yet, or one of that
// scale).
inline bool RanAloneAtScale(const char* scale)
{
    if (GuiAppScale().empty() || GuiAppScale() == scale)
        return false;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    // The child's report must not take the place of this program's.
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0) {
        ADD_FAILURE() << "could not start the test alone at scale " << scale;
        return true;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed alone at scale " << scale << " (its output above)";
    return true;
}

// Pumps events for ms milliseconds.
inline void PumpFor(uint32_t ms)
{
    LWaitWithMessagePump([] { return false; }, true, ms);
}

inline bool PumpUntil(const std::function<bool()>& condition, uint32_t ms = 5000)
{
    return LWaitWithMessagePump(condition, true, ms) == 1;
}

// Pixels of the highlight colour in the widget as drawn now: a focus frame
// shows as a jump in their number.
inline int HighlightPixels(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb highlight = widget->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF);
    return count;
}

} // namespace quorin::test

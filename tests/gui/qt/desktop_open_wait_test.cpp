// A page handed to xdg-open from the main thread: while the program waits
// for xdg-open's first answer the windows stay live (an xdg-open that stays,
// running the browser itself, once froze them for its whole wait, on every
// page), an xdg-open that fails at once is still told, and one left running
// is reaped when it ends.

#include "foundation/process/LDesktopOpen.h"
#include "foundation/process/ProcessTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LEventPump.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/types.h>

using quorin::test::GuiApp;
using quorin::test::ReadFileBytes;
using quorin::test::WaitUntil;
using quorin::test::WriteScript;

namespace {

// The state letter of a process in /proc ('Z' for a zombie), or 0 when it
// is gone.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '\0';
}

class DesktopOpenWait : public quorin::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        LInstallDesktopOpenWait();
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", (home_.Path("") + ":" + savedPath_).c_str(), 1);
        ticker_.setInterval(20);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks_; });
        ticker_.start();
    }
    void TearDown() override
    {
        LSetDesktopOpenWait(nullptr);
        setenv("PATH", savedPath_.c_str(), 1);
    }

    std::string savedPath_;
    QTimer ticker_;
    int ticks_ = 0;
};

TEST_F(DesktopOpenWait, AnXdgOpenThatStaysKeepsTheWindowsLiveAndIsReapedWhenItEnds)
{
    const std::string pidFile = home_.Path("xdg-open.pid");
    // Runs the browser itself and stays until it ends, a little past the
    // time given to a failure.
    WriteScript(home_.Path("xdg-open"), "echo $$ > '" + pidFile + "'\nexec sleep 3.5\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(LOpenURL("https://example.org/guide.html")) << LDesktopOpenFailure();
    const qint64 waited = clock.elapsed();
    // The loop turned all along: a frozen wait let no timer fire.
    EXPECT_GT(ticks_, static_cast<int>(waited / 20 / 2)) << ticks_ << " ticks in " << waited << " ms";
    const pid_t pid = static_cast<pid_t>(std::atoi(ReadFileBytes(pidFile).c_str()));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(pid) == '\0'; }, 5000))
        << "xdg-open was not reaped after its end (state " << ProcessState(pid) << ")";
}

TEST_F(DesktopOpenWait, AnXdgOpenThatFailsAtOnceIsToldAtOnce)
{
    WriteScript(home_.Path("xdg-open"),
                "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(LOpenURL("https://example.org/guide.html"));
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_NE(LDesktopOpenFailure().find("no web browser"), std::string::npos) << LDesktopOpenFailure();
}

} // namespace

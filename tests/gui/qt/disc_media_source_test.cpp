// Windows fed by the optical-drive layer's watcher: events arriving on its
// descriptor, or its poll, become the window's disc commands, once per real
// change.

#include "gui/GuiTestSupport.h"

#include "burn/mmc/LDiscMediaWatcher.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LDiscMediaEvents.h"
#include "gui/framework/LWindow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

using namespace quorin::test;

namespace {

// Events are bytes written to a pipe; each read takes them all.
class PipeSource : public LDiscEventSource
{
public:
    // The pipe is non-blocking so that `TakeChange` stops draining once the pipe is empty. If
    // `pipe2` fails, both ends stay -1, and the first `Signal` then fails its assertion.
    PipeSource()
    {
        if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~PipeSource() override
    {
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    int Descriptor() const override { return fds_[0]; }
    // Drains every byte waiting in the pipe, 16 at a time, until `read` returns 0 or -1 (EAGAIN on
    // the empty non-blocking pipe). Three signals written before one wake-up therefore count as a
    // single event.
    bool TakeChange() override
    {
        char buffer[16];
        bool any = false;
        while (read(fds_[0], buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }
    int WriteEnd() const { return fds_[1]; }

private:
    int fds_[2] = {-1, -1};
};

// Counts the calls to `PolledSource::TakeChange`, so a test can wait for a number of polls rather
// than for a span of time.
int g_polls = 0; // TakeChange calls of the polled source so far

// Has no descriptor (-1) and asks to be polled every 10 ms. `TakeChange` claims a change on every
// poll, so only the presence probe can tell the watcher whether the disc really came or went.
class PolledSource : public LDiscEventSource
{
public:
    int Descriptor() const override { return -1; }
    int PollIntervalMs() const override { return 10; }
    bool TakeChange() override
    {
        ++g_polls;
        return true;
    }
};

// Records each command id in arrival order before handing it on to `LWindow`.
class DiscWindow : public LWindow
{
public:
    std::vector<int> commands;
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
};

// What both probe lambdas answer. Tests flip it to stand for a disc going in or out, and `SetUp`
// resets it.
bool g_present = false;
// The write end of the newest `PipeSource`, set by `PipeFactory`. The descriptor belongs to that
// source, so it is valid only while the watcher holds the source.
int g_writeEnd = -1;

// A plain function, usable as the factory pointer, so it passes the pipe's write end out through a
// global.
std::unique_ptr<LDiscMediaEventSource> PipeFactory()
{
    auto source = std::make_unique<PipeSource>();
    g_writeEnd = source->WriteEnd();
    return LCreateDiscMediaWatcherSource(std::move(source), [] { return g_present; });
}

std::unique_ptr<LDiscMediaEventSource> PolledFactory()
{
    return LCreateDiscMediaWatcherSource(std::make_unique<PolledSource>(), [] { return g_present; });
}

class DiscMediaSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiApp();
        g_present = false;
        window.CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
    }
    void TearDown() override
    {
        if (window.IsWindow())
            window.EndDialog(kCommandCancel);
        // The factory is cleared only after the window has ended, so a later test does not get
        // this test's source.
        LSetDiscMediaEventSourceFactory(nullptr);
    }

    void Signal() { ASSERT_EQ(write(g_writeEnd, "x", 1), 1); }

    DiscWindow window;
};

TEST_F(DiscMediaSource, EventsOnTheDescriptorBecomeCommands)
{
    LSetDiscMediaEventSourceFactory(&PipeFactory);
    window.SetDiscInsertedCommand(600);
    window.SetDiscEjectedCommand(601);
    // Checked before any `Signal`, since `g_writeEnd` is set only once the factory has run.
    ASSERT_NE(window.GetDiscMediaEventSource(), nullptr);
    // An event without a change reports nothing.
    Signal();
    // With `g_present` still false, the event is handled but finds no change, so no command
    // follows.
    PumpFor(50);
    EXPECT_TRUE(window.commands.empty());
    g_present = true;
    Signal();
    EXPECT_TRUE(PumpUntil([&] { return !window.commands.empty(); }, 30000));
    g_present = false;
    Signal();
    EXPECT_TRUE(PumpUntil([&] { return window.commands.size() >= 2; }, 30000));
    // One insert, then one eject, in that order: 600, then 601.
    EXPECT_EQ(window.commands, (std::vector<int>{600, 601}));
}

TEST_F(DiscMediaSource, APolledSourceReportsEachChangeOnce)
{
    LSetDiscMediaEventSourceFactory(&PolledFactory);
    window.SetDiscInsertedCommand(600);
    // Five polls, however long a busy machine takes for them: a change
    // reported twice, or one with no disc, would show by then.
    const auto fivePolls = [] {
        const int from = g_polls;
        // `from` is captured by value, so each call counts five polls beyond its own start.
        return PumpUntil([from] { return g_polls >= from + 5; }, 30000);
    };
    ASSERT_TRUE(fivePolls());
    EXPECT_TRUE(window.commands.empty());
    g_present = true;
    EXPECT_TRUE(PumpUntil([&] { return !window.commands.empty(); }, 30000));
    ASSERT_TRUE(fivePolls());
    // `TakeChange` said true on each of the later polls, but presence stayed true, so 600 came
    // only once.
    EXPECT_EQ(window.commands, (std::vector<int>{600}));
}

TEST(DiscMediaWatcherSource, NeedsEventsAndAProbe)
{
    GuiApp();
    // A watcher source needs both an event source and a probe; lacking either one, creation yields
    // null.
    EXPECT_EQ(LCreateDiscMediaWatcherSource(nullptr, [] { return true; }), nullptr);
    EXPECT_EQ(LCreateDiscMediaWatcherSource(std::make_unique<PolledSource>(), nullptr), nullptr);
}

} // namespace

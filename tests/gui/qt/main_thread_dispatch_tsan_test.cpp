// Worker notifications and posts through the main-thread queue. Runs under
// ThreadSanitizer in make tsan.
#include "gui/GuiTestSupport.h"

#include "foundation/threads/LThreadQueuedNotify.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LTimerTable.h"
#include "gui/framework/LWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace quorin::test;

namespace {

// Payload is the fixed-size record each worker posts. Its thread and sequence fields let the
// receiver check the order within each thread, and its bytes are derived from both, so a torn or
// mixed-up copy shows up as a mismatch.
struct Payload
{
    uint32_t thread;
    uint32_t sequence;
    uint8_t bytes[24];
};

// Collector either stores each raw delivery (when keepRaw is set) or checks the payload and files
// its sequence number under the thread that sent it.
class Collector : public LQueuedNotifyDataHandler
{
public:
    // There is one list per worker index. Thread values of 4 or more are counted as corrupt
    // instead of being used to index past these four lists.
    std::vector<std::vector<uint32_t>> sequences = std::vector<std::vector<uint32_t>>(4);
    int corrupt = 0;
    int delivered = 0;
    // The pointer is kept only so it can be compared with null later. Nothing reads through it.
    std::vector<std::tuple<uint32_t, const void*, uint64_t>> raw;
    bool keepRaw = false;

protected:
    void EvNotifyData(uint32_t code, const void* bytes, uint64_t length) override
    {
        ++delivered;
        if (keepRaw) {
            raw.emplace_back(code, bytes, length);
            return;
        }
        // A missing or wrongly sized payload counts as corrupt once and stops here, so the memcpy
        // below never reads from a short buffer.
        if (bytes == nullptr || length != sizeof(Payload)) {
            ++corrupt;
            return;
        }
        // Copying into a local Payload first means nothing depends on how the delivered bytes are
        // aligned.
        Payload p;
        std::memcpy(&p, bytes, sizeof p);
        // Each wrong byte adds one to corrupt. For example, with thread 2 and sequence 3, byte i
        // must be 3*31+2+i = 95+i, so byte 0 is 95.
        for (size_t i = 0; i < sizeof p.bytes; ++i)
            if (p.bytes[i] != static_cast<uint8_t>(p.sequence * 31 + p.thread + i))
                ++corrupt;
        // The code must match the thread field, and the thread is bounds-checked before it indexes
        // sequences.
        if (code != p.thread || p.thread >= 4)
            ++corrupt;
        else
            sequences[p.thread].push_back(p.sequence);
    }
};

class MainThreadDispatch : public ::testing::Test
{
protected:
    void SetUp() override { GuiApp(); }
};

} // namespace

TEST_F(MainThreadDispatch, FourWorkersPostsArriveInPerThreadOrderWithIntactBytes)
{
    // With 2500 posts from each of 4 workers, 10000 deliveries are awaited.
    constexpr uint32_t kPosts = 2500;
    Collector collector;
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < 4; ++t) {
        workers.emplace_back([&collector, t] {
            for (uint32_t s = 0; s < kPosts; ++s) {
                Payload p{t, s, {}};
                for (size_t i = 0; i < sizeof p.bytes; ++i)
                    p.bytes[i] = static_cast<uint8_t>(s * 31 + t + i);
                collector.PostNotifyData(t, &p, sizeof p);
                // The local copy is overwritten right after posting. A post that kept the pointer
                // instead of copying would deliver the fill bytes, and the receiver would count
                // them as corrupt.
                std::memset(&p, 0xEE, sizeof p); // the post took its own copy
            }
        });
    }
    ASSERT_TRUE(PumpUntil([&] { return collector.delivered == static_cast<int>(4 * kPosts); }, 20000));
    // The workers are joined only once every post has arrived, so by then each has finished its
    // loop.
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(collector.corrupt, 0);
    for (uint32_t t = 0; t < 4; ++t) {
        // Each thread's list must read 0 to 2499 in order, even though the four streams interleave
        // in the shared queue.
        ASSERT_EQ(collector.sequences[t].size(), kPosts);
        for (uint32_t s = 0; s < kPosts; ++s)
            ASSERT_EQ(collector.sequences[t][s], s);
    }
}

TEST_F(MainThreadDispatch, ANullPayloadDeliversTheNumberNotZeroBytes)
{
    Collector collector;
    collector.keepRaw = true;
    // A null pointer with length 7 must arrive as null with length 7 unchanged: the length travels
    // as a number, not as a count of bytes to copy.
    collector.PostNotifyData(12, nullptr, 7);
    char empty = 'x';
    // A non-null pointer with zero length must still arrive non-null.
    collector.PostNotifyData(13, &empty, 0);
    EXPECT_EQ(collector.delivered, 0); // queued, also from the main thread
    ASSERT_TRUE(PumpUntil([&] { return collector.delivered == 2; }));
    EXPECT_EQ(std::get<0>(collector.raw[0]), 12u);
    EXPECT_EQ(std::get<1>(collector.raw[0]), nullptr);
    EXPECT_EQ(std::get<2>(collector.raw[0]), 7u);
    EXPECT_NE(std::get<1>(collector.raw[1]), nullptr);
    EXPECT_EQ(std::get<2>(collector.raw[1]), 0u);
}

TEST_F(MainThreadDispatch, PostsAfterTeardownAreNeverDelivered)
{
    auto collector = std::make_unique<Collector>();
    collector->keepRaw = true;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    Collector* target = collector.get();
    // The worker posts through a raw pointer. It is joined before reset, so every post is made
    // while the collector still exists.
    std::thread worker([&] {
        // A paced stream: an unpaced one outruns a slow main thread without
        // end and the test measures the queue's growth instead.
        while (!stop) {
            target->PostNotifyData(1, nullptr, 1);
            ++posted;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // Waiting for more than 200 posts means the stream is running when teardown happens.
    PumpUntil([&] { return posted > 200; });
    // From here on nothing may be delivered, neither posts already queued nor those the worker
    // keeps sending.
    collector->TearDownNotify();
    int deliveredAtTeardown = collector->delivered;
    PumpFor(30);
    EXPECT_EQ(collector->delivered, deliveredAtTeardown);
    stop = true;
    worker.join();
    // The collector is destroyed only after the worker has stopped. The pump that follows must
    // drop whatever is still queued rather than hand it to freed memory.
    collector.reset();
    PumpFor(20); // what was queued reaches nobody
}

TEST_F(MainThreadDispatch, CommandsMessagesAndNotificationsShareOneOrder)
{
    struct Window : LWindow
    {
        std::vector<int>* order;
        void OnCommand(int command, int extra) override
        {
            if (command == 500)
                order->push_back(extra);
            LWindow::OnCommand(command, extra);
        }
    };
    struct Handler : LQueuedNotifyDataHandler
    {
        std::vector<int>* order;
        void EvNotifyData(uint32_t, const void*, uint64_t value) override
        {
            order->push_back(static_cast<int>(value));
        }
    };
    std::vector<int> order;
    Window window;
    window.order = &order;
    window.CreateCocoaWindow(100, 100, kWindowStyleTitled, false, nullptr);
    window.ShowModeless(nullptr, LPlacementCenterOnScreen);
    Handler handler;
    handler.order = &order;
    std::thread worker([&] {
        // The worker cycles through three kinds of post by i % 3 and carries i in each, so order
        // records the sequence in which they were posted.
        for (int i = 0; i < 300; ++i) {
            if (i % 3 == 0)
                window.PostCommand(500, i);
            else if (i % 3 == 1)
                LPostWindowMessage(window.GetView(), kWindowMessageCommand, 500, i);
            else
                handler.PostNotifyData(0, nullptr, static_cast<uint64_t>(i));
        }
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 300; }));
    // Getting order[i] == i for all 300 entries shows that commands, window messages and
    // notifications all pass through one first-in, first-out queue.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(order[i], i);
    window.EndDialog(kCommandCancel);
}

namespace {

class TimerProbe : public LTimerTable
{
public:
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> fired;
    // When killInside is set, the timer is killed from inside its own callback.
    bool killInside = false;

protected:
    void OnTimer(int id) override
    {
        fired.emplace_back(id, std::chrono::steady_clock::now());
        if (killInside)
            KillTimer(id);
    }
};

} // namespace

TEST_F(MainThreadDispatch, SetTimerTwiceFiresOnceAfterTheSecondCall)
{
    TimerProbe probe;
    probe.SetTimer(-1, 10); // ignored
    const auto first = std::chrono::steady_clock::now();
    probe.SetTimer(4, 500);
    PumpFor(100);
    const auto second = std::chrono::steady_clock::now();
    // If 450 ms have already passed, or the first timer has fired, the two calls could no longer
    // be told apart, so the test skips.
    if (second - first >= std::chrono::milliseconds(450) || !probe.fired.empty())
        GTEST_SKIP() << "the machine held the test back for most of the first timer's time";
    probe.SetTimer(4, 500);
    // The first firing, however late a busy machine brings it, comes from
    // the second call: the first call's would have come 100 ms earlier.
    ASSERT_TRUE(PumpUntil([&] { return !probe.fired.empty(); }, 30000));
    ASSERT_EQ(probe.fired.size(), 1u);
    EXPECT_EQ(probe.fired[0].first, 4);
    // The bound is 480 ms rather than 500 to leave 20 ms for timer slack.
    EXPECT_GE(probe.fired[0].second - second, std::chrono::milliseconds(480));
}

TEST_F(MainThreadDispatch, KillTimerInsideOnTimerIsSafe)
{
    TimerProbe probe;
    probe.killInside = true;
    // The 5 ms timer kills itself on its first firing, so the next 20 ms of pumping must add no
    // second firing.
    probe.SetTimer(7, 5);
    PumpUntil([&] { return !probe.fired.empty(); }, 30000);
    PumpFor(20);
    EXPECT_EQ(probe.fired.size(), 1u);
    EXPECT_FALSE(probe.IsTimerSet(7));
    // Set from a worker: carried to the main thread.
    probe.killInside = false;
    // SetTimer is called on another thread, but the firing still arrives through the main-thread
    // pump.
    std::thread worker([&] { probe.SetTimer(8, 5); });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return probe.fired.size() == 2; }, 30000));
    EXPECT_EQ(probe.fired.back().first, 8);
}

TEST_F(MainThreadDispatch, AConditionFlippedByAWorkerWithoutAnEventEndsTheWaitQuickly)
{
    PumpFor(10);
    // The worker flips the flag once the wait has looked at it (no event is
    // posted), and the wait must notice the change by itself: a wait that
    // only rechecks on events would never end here.
    std::atomic<bool> flag{false};
    std::atomic<bool> looked{false};
    std::atomic<bool> flipped{false};
    std::thread worker([&] {
        // The worker spins until the condition has been evaluated once, so the flag can only
        // change while the wait is already under way.
        while (!looked.load())
            std::this_thread::yield();
        flag = true;
        flipped = true;
    });
    int result = LWaitWithMessagePump(
        [&] {
            looked = true;
            return flag.load();
        },
        false, 0);
    worker.join();
    // A result of 1 means the wait ended because the condition held.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(flipped.load()) << "the wait ended before the worker flipped the condition";
    // Already true: 1 at once; time-out 0: 2 after one pass.
    EXPECT_EQ(LWaitWithMessagePump([] { return true; }, true, 1000), 1);
    // A condition that is never true, with a time-out of 0, returns 2 after a single pass.
    EXPECT_EQ(LWaitWithMessagePump([] { return false; }, true, 0), 2);
}

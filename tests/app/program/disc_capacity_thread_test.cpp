// The disc-capacity thread: it works out the text only when a refresh is
// asked for, reads the disc afresh only when that is asked for too, posts
// the text as code 3001 and clears the refresh request.

#include "app/program/LDiscCapacityThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Target : public LQueuedNotifyDataHandler
{
public:
    ~Target() override { TearDownNotify(); }
    std::vector<std::pair<uint32_t, std::string>> received;

protected:
    void EvNotifyData(uint32_t code, const void* bytes, uint64_t length) override
    {
        received.emplace_back(code, std::string(static_cast<const char*>(bytes),
                                                strnlen(static_cast<const char*>(bytes), length)));
    }
};

// How many times a thread of this process went to sleep and woke again.
long long ContextSwitches(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    long long switches = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            switches += std::stoll(line.substr(line.find(':') + 1));
    }
    return switches;
}

} // namespace

TEST(DiscCapacityThread, PostsTheTextOnRequestAndClearsTheRequest)
{
    LPolledNotifyQueue queue;
    Target target;
    std::mutex lock;
    std::vector<bool> rereads;
    LDiscCapacityThread thread;
    thread.SetTarget(&target);
    thread.SetInterval(10);
    thread.SetReader([&](bool reread) {
        std::lock_guard<std::mutex> guard(lock);
        rereads.push_back(reread);
        return std::string(reread ? "79:59:74 free" : "12.500 MB");
    });
    ASSERT_TRUE(thread.Start(LDiscCapacityThread::kPriority));

    // Nothing asked: nothing read, nothing posted.
    queue.WaitAndDeliver(60);
    EXPECT_TRUE(target.received.empty());

    thread.Request(true, true);
    for (int i = 0; i < 3000 && target.received.empty(); ++i)
        queue.WaitAndDeliver(10);
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].first, LDiscCapacityThread::kCapacityTextCode);
    EXPECT_EQ(target.received[0].second, "79:59:74 free");
    EXPECT_FALSE(thread.RefreshRequested());
    EXPECT_FALSE(thread.RereadRequested());

    thread.Request(false, true);
    for (int i = 0; i < 3000 && target.received.size() < 2; ++i)
        queue.WaitAndDeliver(10);
    ASSERT_EQ(target.received.size(), 2u);
    EXPECT_EQ(target.received[1].second, "12.500 MB");
    thread.StopAndWait();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(rereads, (std::vector<bool>{true, false}));
}

// An idle program makes no wake-up of its own: once its request is answered
// the thread sleeps until the next one, however short its interval.
TEST(DiscCapacityThread, SleepsWhileNothingIsAsked)
{
    LPolledNotifyQueue queue;
    Target target;
    std::atomic<pid_t> worker{0};
    LDiscCapacityThread thread;
    thread.SetTarget(&target);
    thread.SetInterval(5);
    thread.SetReader([&](bool) {
        worker.store(gettid());
        return std::string("No Disc in Drive");
    });
    ASSERT_TRUE(thread.Start(LDiscCapacityThread::kPriority));
    thread.Request(false, true);
    for (int i = 0; i < 3000 && target.received.empty(); ++i)
        queue.WaitAndDeliver(10);
    ASSERT_EQ(target.received.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the pause after the text
    const long long before = ContextSwitches(worker.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long after = ContextSwitches(worker.load());
    // Polling every 5 ms would have woken it about sixty times.
    EXPECT_LE(after - before, 2);

    // And a request still wakes it at once.
    thread.Request(false, true);
    for (int i = 0; i < 3000 && target.received.size() < 2; ++i)
        queue.WaitAndDeliver(10);
    EXPECT_EQ(target.received.size(), 2u);
    thread.StopAndWait();
}

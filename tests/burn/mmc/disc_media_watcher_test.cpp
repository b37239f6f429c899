/*
 * Drives LDiscMediaWatcher by hand. Each test calls OnEvent as a ready event source would, flips a
 * captured presence flag that the watcher reads through its probe lambda, and records what the
 * callback reports. The shown cases report nothing on the first look, nothing after Stop and
 * nothing while a burn scope is alive.
 */
#include "burn/disc/LBurnRunningFlag.h"
#include "burn/mmc/LDiscMediaWatcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Has no descriptor and reports a change on every call, so what the watcher reports in these tests
// follows the presence flag alone.
class ScriptedSource : public LDiscEventSource
{
public:
    int Descriptor() const override { return -1; }
    bool TakeChange() override { return true; }
};

TEST(DiscMediaWatcher, FirstLookOnlyLearnsThenEachTransitionIsReportedOnce)
{
    bool present = false;
    std::vector<bool> events;
    LDiscMediaWatcher watcher(
        std::make_unique<ScriptedSource>(), [&] { return present; }, [&](bool in) { events.push_back(in); });
    watcher.OnEvent();
    // The first look, with the disc absent, leaves State at -1 and calls back nothing.
    EXPECT_EQ(watcher.State(), -1);
    EXPECT_TRUE(events.empty());
    watcher.OnEvent();
    EXPECT_TRUE(events.empty());
    present = true;
    watcher.OnEvent();
    // The disc is still present on this second look, so no second true is added.
    watcher.OnEvent();
    EXPECT_EQ(events, std::vector<bool>{true});
    present = false;
    watcher.OnEvent();
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
}

// Sets the shared flag while it exists and clears it on destruction, so a test can see when the
// watcher destroys its source.
class CountedSource : public LDiscEventSource
{
public:
    explicit CountedSource(bool* alive) : alive_(alive) { *alive_ = true; }
    ~CountedSource() override { *alive_ = false; }
    int Descriptor() const override { return 7; }
    bool TakeChange() override { return true; }

private:
    bool* alive_;
};

TEST(DiscMediaWatcher, AStoppedWatcherLetsGoOfItsSourceAndReportsNothing)
{
    bool alive = false;
    bool present = false;
    std::vector<bool> events;
    LDiscMediaWatcher watcher(
        std::make_unique<CountedSource>(&alive), [&] { return present; },
        [&](bool in) { events.push_back(in); });
    watcher.OnEvent();
    // Before Stop the watcher hands out its source's descriptor, here 7.
    EXPECT_EQ(watcher.Descriptor(), 7);
    watcher.Stop();
    EXPECT_FALSE(alive);
    EXPECT_EQ(watcher.Descriptor(), -1);
    present = true;
    watcher.OnEvent();
    EXPECT_TRUE(events.empty());
    watcher.Stop(); // twice is harmless
}

TEST(DiscMediaWatcher, OurOwnBurnIsIgnored)
{
    bool present = true;
    std::vector<bool> events;
    LDiscMediaWatcher watcher(
        std::make_unique<ScriptedSource>(), [&] { return present; }, [&](bool in) { events.push_back(in); });
    watcher.OnEvent();
    {
        // Both changes fall inside the scope. The disc ends present, as it began, so State reads 1
        // afterwards and nothing is reported.
        LBurnRunningScope burning;
        present = false;
        watcher.OnEvent();
        present = true;
        watcher.OnEvent();
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(watcher.State(), 1);
}

TEST(DiscMediaWatcher, SourcesFallBackToPolling)
{
    auto polling = LCreatePollingDiscEventSource();
    EXPECT_EQ(polling->Descriptor(), -1);
    EXPECT_EQ(polling->PollIntervalMs(), 2000);
    auto any = LCreateDiscEventSource();
    ASSERT_NE(any, nullptr);
    // A source with a real descriptor must have no change pending right after it is created.
    if (any->Descriptor() >= 0) {
        EXPECT_FALSE(any->TakeChange()); // nothing waiting
    }
}

} // namespace

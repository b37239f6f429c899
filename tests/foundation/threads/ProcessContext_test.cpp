/*
 * Checks the process-context interface in three ways. A recording subclass logs each virtual call
 * as a string, which tests the base class's no-limit waits and printf-style message helpers. The
 * local context is run against real signal objects and poll sets, with timing checks. The
 * progress-range forwarding context wraps a recording context, and its log is compared with the
 * expected calls. Each comparison is on the whole calls vector, so the order of the entries
 * matters as much as their text.
 */
#include "foundation/threads/LLocalProcessContext.h"
#include "foundation/threads/LPollSet.h"
#include "foundation/threads/LProgressRangeContext.h"
#include "foundation/threads/LSignalObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since a steady-clock point, truncated by duration_cast; the timing checks use
// it as a lower or upper bound.
long ElapsedMs(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Records everything it is told and answers the waits with set values.
class RecordingContext : public LProcessContext
{
public:
    bool stop = false;
    // Both the signal wait and the poll-set wait return this, so a test sets one answer for both
    // kinds of wait.
    int waitAnswer = LWaitTimedOut;
    std::vector<std::string> calls;

    bool IsStopRequested() override
    {
        calls.push_back("stop?");
        return stop;
    }
    bool WaitForStop(uint32_t ms) override
    {
        calls.push_back("wait " + std::to_string(ms));
        return stop;
    }
    int WaitForStopOrSignal(const LSignalObject*, uint32_t ms) override
    {
        calls.push_back("signal " + std::to_string(ms));
        return waitAnswer;
    }
    int WaitForStopOrPollSet(LPollSet* set, uint32_t ms) override
    {
        // The logged count tells which set reached this context, and a null set logs 0; for
        // example, a set holding one signal waited for 9 ms logs "set 1 9".
        calls.push_back("set " + std::to_string(set ? set->count : 0) + " " + std::to_string(ms));
        return waitAnswer;
    }
    void Message(const char* text) override { calls.push_back(std::string("message ") + text); }
    void MessageLevel(const char* text, int level) override
    {
        calls.push_back("level " + std::to_string(level) + " " + text);
    }
    void Progress(double fraction) override { calls.push_back("progress " + std::to_string(fraction)); }
    void BeginIndeterminateProgress() override { calls.push_back("begin"); }
    void EndIndeterminateProgress() override { calls.push_back("end"); }
};

// 4294967295 is the uint32_t with every bit set, which each no-limit form passes as its
// millisecond argument.
TEST(ProcessContext, NoLimitWaitsUseTheLimitedOnesWithAllBitsSet)
{
    RecordingContext context;
    LPollSet set;
    context.WaitForStopNoLimit();
    context.WaitForStopOrSignalNoLimit(nullptr);
    context.WaitForStopOrPollSetNoLimit(&set);
    EXPECT_EQ(context.calls,
              (std::vector<std::string>{"wait 4294967295", "signal 4294967295", "set 0 4294967295"}));
}

TEST(ProcessContext, FormattedMessagesFollowPrintf)
{
    RecordingContext context;
    // "%%" prints a literal percent sign, so the expected text ends in "42%".
    context.MessageF("%s %d%%", "copied", 42);
    // 3.14159 rounds to 3.1 at one decimal, and the zero flag pads it to width 5: "003.1".
    context.MessageLevelF(1, "%05.1f", 3.14159);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"message copied 42%", "level 1 003.1"}));
}

TEST(ProcessContext, FormattedMessagesAreCutTo8191BytesAtACharacter)
{
    RecordingContext context;
    context.MessageF("%s", std::string(9000, 'x').c_str());
    // 8190 ASCII bytes, then a three-byte character across the limit.
    context.MessageF("%s\xE2\x82\xACmore", std::string(8190, 'y').c_str());
    ASSERT_EQ(context.calls.size(), 2u);
    // A 9000-byte ASCII argument is cut to exactly 8191 bytes.
    EXPECT_EQ(context.calls[0], "message " + std::string(8191, 'x'));
    // Keeping the first byte of the three-byte character would reach 8191 bytes, but it would
    // leave a partial character, so the cut falls before the whole character and drops everything
    // after it.
    EXPECT_EQ(context.calls[1], "message " + std::string(8190, 'y'));
}

TEST(LocalProcessContext, IsNeverStoppedAndSleepsTheWholeWait)
{
    LLocalProcessContext context;
    EXPECT_FALSE(context.IsStopRequested());
    auto start = Clock::now();
    EXPECT_FALSE(context.WaitForStop(25));
    // One millisecond of slack allows for clock granularity and for the truncation in ElapsedMs.
    EXPECT_GE(ElapsedMs(start), 24);
}

TEST(LocalProcessContext, SignalWaitAnswersSignalledOrTimedOutOnly)
{
    LLocalProcessContext context;
    LSignalObject signal;
    EXPECT_EQ(context.WaitForStopOrSignal(&signal, 10), LWaitTimedOut);
    signal.Signal();
    EXPECT_EQ(context.WaitForStopOrSignal(&signal, 10), LWaitSignalled);
    // The earlier wait did not consume the signal, which is why this wait without a limit returns
    // at once instead of blocking.
    EXPECT_EQ(context.WaitForStopOrSignalNoLimit(&signal), LWaitSignalled);
}

TEST(LocalProcessContext, EmptySetTimesOutAtOnce)
{
    LLocalProcessContext context;
    LPollSet set;
    auto start = Clock::now();
    EXPECT_EQ(context.WaitForStopOrPollSetNoLimit(&set), LWaitTimedOut);
    EXPECT_EQ(context.WaitForStopOrPollSet(nullptr, 10000), LWaitTimedOut);
    // Both an empty set and a null set must time out at once, even with no limit or a 10000 ms
    // limit; this bound shows that neither one slept.
    EXPECT_LT(ElapsedMs(start), 1000);
    LSignalObject a, b;
    set.Add(a);
    set.Add(b);
    EXPECT_EQ(context.WaitForStopOrPollSet(&set, 10), LWaitTimedOut);
    b.Signal();
    EXPECT_EQ(context.WaitForStopOrPollSet(&set, 10), LWaitSignalled);
    // Index 1 is b, the second signal added; the unchanged count shows that the wait added no
    // entries of its own.
    EXPECT_TRUE(set.IsReady(1));
    EXPECT_EQ(set.count, 2u);
}

TEST(ForwardingProcessContext, MovesLevelsDownAndMapsProgressIntoItsRange)
{
    RecordingContext inner;
    // Progress is mapped as 0.5 plus the fraction times 0.5, so 0.0 becomes 0.5 and 1.0 becomes
    // 1.0.
    LProgressRangeContext context(&inner, 0.5, 0.5);
    context.MessageLevel("title", 0);
    context.MessageLevel("detail", 2);
    context.Message("box");
    context.Progress(0.0);
    context.Progress(1.0);
    context.BeginIndeterminateProgress();
    context.EndIndeterminateProgress();
    // Each level is moved down by one (0 to 1, 2 to 3), and a plain message passes unchanged. The
    // begin and end of indeterminate progress never reach the inner context.
    EXPECT_EQ(inner.calls, (std::vector<std::string>{"level 1 title", "level 3 detail", "message box",
                                                     "progress 0.500000", "progress 1.000000"}));
}

TEST(ForwardingProcessContext, DefaultRangeIsTheWholeBar)
{
    RecordingContext inner;
    // Without a range the mapping leaves the fraction as it is, so 0.25 arrives as 0.25.
    LProgressRangeContext context(&inner);
    context.Progress(0.25);
    EXPECT_EQ(inner.calls, (std::vector<std::string>{"progress 0.250000"}));
}

TEST(ForwardingProcessContext, StopAndWaitsPassThroughUnchanged)
{
    RecordingContext inner;
    inner.stop = true;
    inner.waitAnswer = LWaitStopRequested;
    LProgressRangeContext context(&inner);
    LPollSet set;
    LSignalObject signal;
    set.Add(signal);
    EXPECT_TRUE(context.IsStopRequested());
    EXPECT_TRUE(context.WaitForStop(7));
    EXPECT_EQ(context.WaitForStopOrSignal(&signal, 8), LWaitStopRequested);
    EXPECT_EQ(context.WaitForStopOrPollSet(&set, 9), LWaitStopRequested);
    // The no-limit signal wait reaches the inner context as its limited signal wait with every bit
    // set.
    EXPECT_EQ(context.WaitForStopOrSignalNoLimit(&signal), LWaitStopRequested);
    EXPECT_EQ(inner.calls,
              (std::vector<std::string>{"stop?", "wait 7", "signal 8", "set 1 9", "signal 4294967295"}));
}

TEST(ForwardingProcessContext, WithoutInnerContextActsLocally)
{
    // With no inner context, no stop is ever requested and waits act on the real signal. The
    // message and progress calls at the end have no target and only need to return.
    LProgressRangeContext context(nullptr);
    LSignalObject signal;
    signal.Signal();
    EXPECT_FALSE(context.IsStopRequested());
    EXPECT_EQ(context.WaitForStopOrSignal(&signal, 10), LWaitSignalled);
    context.MessageLevel("dropped", 0);
    context.Progress(0.5);
}

} // namespace

/*
 * Two clocks for the drive waits: the steady one reads monotonic milliseconds and sleeps through
 * the process context, while the fake one only moves its counter on Sleep or Pause.
 */
#include "burn/mmc/LMmcClock.h"

#include "foundation/threads/LProcessContext.h"

#include <chrono>
#include <thread>

uint64_t LSteadyMmcClock::NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool LSteadyMmcClock::Sleep(LProcessContext& context, uint32_t ms)
{
    return context.WaitForStop(ms);
}

bool LFakeMmcClock::Sleep(LProcessContext& context, uint32_t ms)
{
    now += ms;
    ++sleeps;
    // The fake sleep never blocks, so it can only report a stop that was already requested.
    return context.IsStopRequested();
}

void LSteadyMmcClock::Pause(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/*
 * Counts the nested running operations in one atomic; the flag reads set while the count is above
 * zero.
 */
#include "burn/disc/LBurnRunningFlag.h"

#include <atomic>

namespace {
std::atomic<int> gRunning{0};
}

bool LIsBurnRunning()
{
    return gRunning.load() > 0;
}

LBurnRunningScope::LBurnRunningScope()
{
    gRunning.fetch_add(1);
}

LBurnRunningScope::~LBurnRunningScope()
{
    gRunning.fetch_sub(1);
}

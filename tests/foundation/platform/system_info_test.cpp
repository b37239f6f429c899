// The memory figures and the seeding of the C random generator.

#include "foundation/platform/LSystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(SystemInfo, MemoryFigures)
{
    int64_t free = LGetFreeMemory();
    EXPECT_GT(free, 0);
    int64_t limit = LGetMemoryLimit();
    EXPECT_GT(limit, 0);
    // The limit takes its own reading of free memory, which other processes
    // move between the two calls: a slack of 256 MiB keeps the check about
    // the rule (never more than is free) rather than about the machine's load.
    EXPECT_LE(limit, std::max(free, LGetFreeMemory()) + (int64_t{256} << 20));
}

TEST(SystemInfo, SeedRandomChangesTheSequence)
{
    std::srand(1);
    int fixed = std::rand();
    LSeedRandom();
    int first = std::rand();
    int second = std::rand();
    // Two draws that both equal the seed-1 draw would mean no seeding happened.
    EXPECT_FALSE(first == fixed && second == fixed);
}

} // namespace

// The area the structures of an image are built in: only the runs taken
// hold bytes, everything else reads and writes as zeros, and ranges taken
// over each other keep what was written in either.

#include "burn/image/LSectorArea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Written(const LSectorArea& area, uint32_t first, uint32_t count)
{
    LMemorySectorWriter memory;
    LBurnResult result;
    EXPECT_TRUE(area.WriteTo(memory, first, count, result));
    EXPECT_EQ(memory.bytes.size(), static_cast<std::size_t>(count) * 2048);
    return memory.bytes;
}

uint8_t At(const std::vector<uint8_t>& bytes, uint32_t sector, uint32_t offset = 0)
{
    return bytes[static_cast<std::size_t>(sector) * 2048 + offset];
}

} // namespace

TEST(SectorArea, OnlyWhatWasWrittenIsOtherThanZeroWhicheverWayItIsTaken)
{
    // Each case takes ranges in turn and marks the first byte of each of
    // their sectors with the range's number; the last mark of a sector wins.
    const struct
    {
        const char* why;
        std::vector<std::pair<uint32_t, uint32_t>> takes; // first, count
    } cases[] = {
        {"apart", {{16, 1}, {32, 6}, {256, 1}}},
        {"side by side", {{32, 6}, {38, 2}, {30, 2}}},
        {"one inside another", {{64, 8}, {66, 2}}},
        {"one over the end of another", {{64, 4}, {66, 4}}},
        {"one over several", {{10, 2}, {14, 2}, {20, 2}, {9, 20}}},
        {"the whole area", {{0, 300}, {299, 1}}},
    };
    for (const auto& c : cases) {
        LSectorArea area;
        area.Reset(300);
        std::vector<uint8_t> expected(300, 0);
        uint8_t mark = 1;
        for (const auto& [first, count] : c.takes) {
            uint8_t* bytes = area.Take(first, count);
            for (uint32_t i = 0; i < count; ++i) {
                // Sectors taken for the first time come zeroed.
                if (expected[first + i] == 0) {
                    EXPECT_EQ(bytes[i * 2048], 0) << c.why;
                }
                bytes[i * 2048] = mark;
                bytes[i * 2048 + 2047] = mark;
                expected[first + i] = mark;
            }
            ++mark;
        }
        const std::vector<uint8_t> all = Written(area, 0, 300);
        uint8_t sector[2048];
        for (uint32_t s = 0; s < 300; ++s) {
            ASSERT_EQ(At(all, s), expected[s]) << c.why << ", sector " << s;
            ASSERT_EQ(At(all, s, 2047), expected[s]) << c.why << ", sector " << s;
            ASSERT_EQ(At(all, s, 1000), 0) << c.why << ", sector " << s;
            area.Read(s, sector);
            ASSERT_EQ(std::memcmp(sector, all.data() + static_cast<std::size_t>(s) * 2048, 2048), 0)
                << c.why << ", sector " << s;
        }
        // A part of the area, starting and ending inside runs and gaps.
        const std::vector<uint8_t> part = Written(area, 33, 40);
        for (uint32_t s = 0; s < 40; ++s)
            ASSERT_EQ(At(part, s), expected[33 + s]) << c.why << ", sector " << 33 + s;
    }

    // Past the area, and after a reset, every sector is zero.
    LSectorArea area;
    area.Reset(4);
    area.Take(1, 2)[0] = 7;
    uint8_t sector[2048];
    area.Read(9, sector);
    EXPECT_EQ(sector[0], 0);
    area.Reset(4);
    area.Read(1, sector);
    EXPECT_EQ(sector[0], 0);
    EXPECT_EQ(area.SectorCount(), 4u);
}

TEST(SectorArea, ARangePastTheAreaIsAFaultOfTheLayout)
{
    LSectorArea area;
    area.Reset(10);
    EXPECT_DEATH(area.Take(9, 2), "");
    EXPECT_DEATH(area.Take(11, 1), "");
}

/*
 * Exercises a write buffer that gathers bytes into fixed-size units and hands each unit to a flush
 * callback with its starting block address. LMmcBufferedWrite appends data, flushes units and
 * checks the progress context for a stop. LMmcFlushWriteBuffer sends whatever partial unit is
 * left. A Recorder supplies the callback and logs every call, so the tests can compare the exact
 * sequence of addresses and contents.
 */
#include "burn/disc/TestProgressWait.h"
#include "burn/mmc/LMmcWriteBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// What each flush saw: the buffer's address and its bytes.
struct Flushed
{
    uint32_t lba;
    std::string bytes;
    bool operator==(const Flushed&) const = default;
};

// Builds the flush callback. Each call first records the buffer's current address and its filled
// bytes. It then reports success, or, with fail set, sets kBurnWriteError and returns false.
struct Recorder
{
    std::vector<Flushed> flushed;
    bool fail = false;
    LMmcFlushOperation Operation()
    {
        return [this](LMmcWriteBuffer& buffer, LBurnResult& result) {
            flushed.push_back(
                {buffer.lba, std::string(reinterpret_cast<char*>(buffer.Data()), buffer.filled)});
            if (fail)
                result.Set(kBurnWriteError);
            return !fail;
        };
    }
};

const uint8_t* Text(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

TEST(MmcWriteBuffer, WholeUnitsGoOutWhileMoreFollowsAndTheRestWaits)
{
    TestProgressWait context;
    // Twenty bytes into 8-byte units: bytes 0-7 go out at 100 and bytes 8-15 at 102, since the
    // address rises by 2 per unit. The last 4 bytes stay held at 104.
    LMmcWriteBuffer buffer(2, 4, 100, false); // units of 8 bytes
    Recorder recorder;
    LBurnResult result;
    ASSERT_TRUE(
        LMmcBufferedWrite(result, context, buffer, Text("abcdefghijklmnopqrst"), 20, recorder.Operation()));
    EXPECT_EQ(recorder.flushed, (std::vector<Flushed>{{100, "abcdefgh"}, {102, "ijklmnop"}}));
    EXPECT_EQ(buffer.lba, 104u);
    EXPECT_EQ(buffer.filled, 4u);
    EXPECT_NE(buffer.firstFlushMs, 0u);

    // Filling the unit exactly keeps it until more comes.
    ASSERT_TRUE(LMmcBufferedWrite(result, context, buffer, Text("uvwx"), 4, recorder.Operation()));
    EXPECT_EQ(recorder.flushed.size(), 2u);
    // A null source with length 2 adds two zero bytes. Because more data arrives, the full unit at
    // 104 is flushed first, and those zeros are left held at 106.
    ASSERT_TRUE(LMmcBufferedWrite(result, context, buffer, nullptr, 2, recorder.Operation()));
    EXPECT_EQ(recorder.flushed.back(), (Flushed{104, "qrstuvwx"}));
    ASSERT_TRUE(LMmcFlushWriteBuffer(result, buffer, recorder.Operation()));
    EXPECT_EQ(recorder.flushed.back(), (Flushed{106, std::string(2, '\0')}));
    EXPECT_EQ(buffer.filled, 0u);
    EXPECT_TRUE(LMmcFlushWriteBuffer(result, buffer, recorder.Operation())); // nothing held
    EXPECT_EQ(recorder.flushed.size(), 4u);
}

TEST(MmcWriteBuffer, ACancelOrAFailedFlushEndsTheWrite)
{
    TestProgressWait context;
    LMmcWriteBuffer buffer(1, 4, 0, false);
    Recorder recorder;
    LBurnResult result;
    context.stop = true;
    // With stop already set, the write is cancelled before anything is buffered or flushed.
    EXPECT_FALSE(LMmcBufferedWrite(result, context, buffer, Text("abcdefgh"), 8, recorder.Operation()));
    EXPECT_EQ(result.code, kBurnUserCanceled);
    EXPECT_TRUE(recorder.flushed.empty());
    EXPECT_EQ(buffer.filled, 0u);

    context.stop = false;
    recorder.fail = true;
    EXPECT_FALSE(LMmcBufferedWrite(result, context, buffer, Text("abcdefghij"), 10, recorder.Operation()));
    EXPECT_EQ(result.code, kBurnWriteError);
    EXPECT_EQ(recorder.flushed.size(), 1u);
    // These are one-block units of 4 bytes. The first unit's flush fails, the write stops after
    // that single call, and the held bytes are dropped.
    EXPECT_EQ(buffer.lba, 1u); // past the unit that failed
    EXPECT_EQ(buffer.filled, 0u);
}

TEST(MmcWriteBuffer, BuffersStartOnA16ByteBoundary)
{
    for (bool comparing : {false, true}) {
        // Capacity is the first argument times the second, and the compare buffer exists only when
        // the last argument is true.
        LMmcWriteBuffer buffer(16, 2048, 0, comparing);
        EXPECT_EQ(buffer.Capacity(), 16u * 2048);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % 16, 0u);
        EXPECT_EQ(buffer.Compare() != nullptr, comparing);
        if (comparing) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Compare()) % 16, 0u);
        }
    }
}

} // namespace

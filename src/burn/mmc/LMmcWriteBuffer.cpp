/*
 * Stages bytes for the drive in a 16-byte-aligned buffer. LMmcBufferedWrite copies data, or zeros
 * when there is none, into the free space and hands each full unit to LMmcFlushWriteBuffer. That
 * function calls the flush operation, moves `lba` on by the blocks sent and empties the buffer.
 * `filled`, `lba` and `firstFlushMs` are the state these functions share with their callers.
 */
#include "burn/mmc/LMmcWriteBuffer.h"

#include "foundation/threads/LProcessContext.h"

#include <chrono>
#include <cstring>

namespace {

// The first 16-byte boundary of a block allocated 16 bytes larger.
uint8_t* Aligned(std::vector<uint8_t>& storage, std::size_t size)
{
    storage.assign(size + 16, 0);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    // The outer `% 16` keeps an already aligned block at offset 0. For example, an address ending
    // in 8 gives (16 - 8) % 16 = 8, and the 16 extra bytes keep all of Capacity() inside the
    // storage.
    return storage.data() + (16 - address % 16) % 16;
}

uint64_t NowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
}

} // namespace

LMmcWriteBuffer::LMmcWriteBuffer(uint8_t blocks, uint32_t size, uint32_t firstLba, bool comparing)
    : blocksPerWrite(blocks == 0 ? 16 : blocks), blockSize(size == 0 ? 2048 : size), lba(firstLba)
{
    data_ = Aligned(dataStorage_, Capacity());
    if (comparing)
        compare_ = Aligned(compareStorage_, Capacity());
}

bool LMmcFlushWriteBuffer(LBurnResult& result, LMmcWriteBuffer& buffer, const LMmcFlushOperation& flush)
{
    if (buffer.filled == 0)
        return true;
    const bool flushed = flush(buffer, result);
    // Set after the first flush even when it failed, because 0 means "not yet".
    if (buffer.firstFlushMs == 0)
        buffer.firstFlushMs = NowMs();
    buffer.lba += buffer.filled / buffer.blockSize;
    buffer.filled = 0;
    return flushed;
}

bool LMmcBufferedWrite(LBurnResult& result, LProcessContext& context, LMmcWriteBuffer& buffer,
                       const uint8_t* data, uint64_t bytes, const LMmcFlushOperation& flush)
{
    if (context.IsStopRequested()) {
        result.Set(kBurnUserCanceled);
        return false;
    }
    auto put = [&](uint32_t count) {
        if (data != nullptr) {
            std::memcpy(buffer.Data() + buffer.filled, data, count);
            data += count;
        } else {
            std::memset(buffer.Data() + buffer.filled, 0, count);
        }
        buffer.filled += count;
        bytes -= count;
    };
    // The comparison is strict, so data that exactly fills the unit stays buffered. With 16 blocks
    // of 2048 bytes, 32768 bytes into an empty buffer are not flushed here; the next call (put of
    // 0, then flush) or Flush sends them.
    while (bytes > buffer.Capacity() - buffer.filled) {
        put(buffer.Capacity() - buffer.filled);
        if (!LMmcFlushWriteBuffer(result, buffer, flush))
            return false;
    }
    // After the loop, `bytes` is no more than the free space, so it fits in 32 bits.
    put(uint32_t(bytes));
    return true;
}

#pragma once
// The staging buffer of the image written to a drive: sectors gather in it
// until a whole write unit is there, which then goes to the drive (or, when
// verifying, is read back and compared) at the buffer's address. Its memory
// starts on a 16-byte boundary, as transfers to the drive like.

#include "burn/disc/LBurnResult.h"

#include <cstdint>
#include <functional>
#include <vector>

class LProcessContext;

class LMmcWriteBuffer
{
public:
    // `comparing` adds a second buffer of the same size for reading back.
    LMmcWriteBuffer(uint8_t blocksPerWrite, uint32_t blockSize, uint32_t firstLba, bool comparing);
    LMmcWriteBuffer(const LMmcWriteBuffer&) = delete;
    LMmcWriteBuffer& operator=(const LMmcWriteBuffer&) = delete;

    uint32_t Capacity() const { return uint32_t(blocksPerWrite) * blockSize; }
    uint8_t* Data() { return data_; }
    // The read-back buffer; null unless comparing.
    uint8_t* Compare() { return compare_; }

    const uint8_t blocksPerWrite;
    const uint32_t blockSize;
    uint32_t filled = 0; // bytes
    uint32_t lba;        // of the buffer's first block
    // When the first unit went out, in milliseconds since the epoch (0 until then).
    uint64_t firstFlushMs = 0;

private:
    std::vector<uint8_t> dataStorage_;
    std::vector<uint8_t> compareStorage_;
    uint8_t* data_ = nullptr;
    uint8_t* compare_ = nullptr;
};

// Writes (or compares) the buffer's filled bytes at its address; false with
// the reason in the result.
using LMmcFlushOperation = std::function<bool(LMmcWriteBuffer&, LBurnResult&)>;

// Hands the buffered bytes to the flush operation and moves the buffer on
// past them, whether the flush succeeded or not (the caller goes on after a
// failed unit, or gives up). True when nothing was buffered.
bool LMmcFlushWriteBuffer(LBurnResult& result, LMmcWriteBuffer& buffer, const LMmcFlushOperation& flush);

// Adds `bytes` from `data` (zeros when data is null) to the buffer, flushing
// every unit that fills while more is to come; what is left stays buffered.
// A cancel asked for before gives code 1; a failed flush ends it with that
// flush's result.
bool LMmcBufferedWrite(LBurnResult& result, LProcessContext& context, LMmcWriteBuffer& buffer,
                       const uint8_t* data, uint64_t bytes, const LMmcFlushOperation& flush);

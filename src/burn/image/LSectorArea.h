#pragma once
// The sectors of an image that are built in memory before the first one
// goes out (descriptors, path tables, directories, a UDF partition's head,
// the closing anchor), of which most are zero: the system area, the gaps
// UDF leaves before its anchor at 256, a metadata partition's padding. Only
// the runs of sectors that are written hold memory; every other sector
// reads and writes as zeros, so a small compilation costs kilobytes, not
// the better part of a megabyte cleared for each image. The builders take
// a run for each directory and entry rather than one for all of them: a
// block of memory as large as every entry of a big compilation together
// comes fresh from the system each time, one page fault per page, where
// small blocks are reused.

#include "burn/disc/LBurnResult.h"
#include "burn/image/LSectorWriter.h"

#include <cstdint>
#include <vector>

class LSectorArea
{
public:
    // An area of `sectors` zero sectors; whatever was written is dropped.
    void Reset(uint32_t sectors);
    uint32_t SectorCount() const { return sectors_; }

    // The bytes of sectors [first, first + count), zero where nothing was
    // written yet, to be filled at once: a later Take that meets them may
    // move them. The range lies inside the area.
    uint8_t* Take(uint32_t first, uint32_t count);

    // Sector `sector` into `out` (2,048 bytes); zeros past the area.
    void Read(uint32_t sector, uint8_t* out) const;

    // Sectors [first, first + count) to `writer`, in order; false with the
    // writer's failure in `result`.
    bool WriteTo(LSectorWriter& writer, uint32_t first, uint32_t count, LBurnResult& result) const;

private:
    struct Run
    {
        uint32_t first = 0;
        uint32_t count = 0;
        std::vector<uint8_t> bytes;
        uint32_t End() const { return first + count; }
    };
    std::vector<Run> runs_; // by first sector, none overlapping another
    uint32_t sectors_ = 0;
};

#pragma once
// The file data of a data disc: every file of the compilation, in its order,
// read from its source and handed to the sector writer a chunk at a time. In
// the verify pass the writer compares instead, and a file that differs or
// cannot be opened is listed in the result's details while the rest are
// still checked, each at its own sectors.

#include "burn/disc/LBurnResult.h"
#include "burn/image/LDiscNode.h"
#include "burn/image/LSectorWriter.h"

#include <cstdint>
#include <vector>

class LProcessContext;

// `buffer` is the transfer buffer (a whole number of sectors, the chunk
// size); `done` counts the sectors handed on so far and progress runs over
// `totalSectors`. False when the write must end (the failure in `result`);
// a verify pass that found differences returns true with code 30 in it.
bool LVerifyBurn(LProcessContext* progress, LSectorWriter& writer, std::vector<uint8_t>& buffer,
                 LDiscNode& root, uint64_t& done, uint64_t totalSectors, LBurnResult& result);

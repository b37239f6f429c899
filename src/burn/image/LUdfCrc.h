#pragma once
// The CRC that every UDF descriptor tag carries over its body.

#include <cstddef>
#include <cstdint>

// CRC-CCITT (polynomial 0x1021, initial 0) of descriptor bodies.
uint16_t LUdfCrc(const uint8_t* data, std::size_t length);

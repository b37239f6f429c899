#include "burn/image/LUdfCrc.h"

#include <array>

namespace {

// The CRC of each byte value, worked out when the program is compiled.
constexpr std::array<uint16_t, 256> kCrcTable = [] {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}();

} // namespace

uint16_t LUdfCrc(const uint8_t* data, std::size_t length)
{
    const uint16_t* table = kCrcTable.data();
    uint16_t crc = 0;
    for (const uint8_t* end = data + length; data != end; ++data)
        crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ *data) & 0xFF]);
    return crc;
}

#include "burn/image/LUdfCrc.h"

namespace {

// kCrcTables[0][x] is the CRC of the byte x; kCrcTables[k][x] that of x
// followed by k zero bytes. The CRC is linear, so eight bytes at a time
// are the sum (xor) of each byte's share at its distance from the end:
// one step of the loop per eight bytes instead of one per byte, which
// counts because every descriptor written is summed, and summed again
// when an image is read back. Worked out when the program is compiled.
constexpr int kSlices = 8;
// A plain array: std::array's operator[] stays a call in the sanitized
// fuzz build, one per table look-up.
struct CrcTables
{
    uint16_t slice[kSlices][256];
};

constexpr CrcTables kCrcTables = [] {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        t.slice[0][i] = static_cast<uint16_t>(crc);
    }
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            const uint16_t previous = t.slice[k - 1][i];
            t.slice[k][i] = static_cast<uint16_t>((previous << 8) ^ t.slice[0][previous >> 8]);
        }
    return t;
}();

} // namespace

uint16_t LUdfCrc(const uint8_t* data, std::size_t length)
{
    const auto& t = kCrcTables.slice;
    uint16_t crc = 0;
    const uint8_t* end = data + length;
    for (; end - data >= kSlices; data += kSlices) {
        // The running CRC meets the first two bytes of the eight.
        const uint8_t first = static_cast<uint8_t>((crc >> 8) ^ data[0]);
        const uint8_t second = static_cast<uint8_t>((crc & 0xFF) ^ data[1]);
        crc = static_cast<uint16_t>(t[7][first] ^ t[6][second] ^ t[5][data[2]] ^ t[4][data[3]] ^
                                    t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    }
    for (; data != end; ++data)
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ *data) & 0xFF]);
    return crc;
}

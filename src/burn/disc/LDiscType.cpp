/*
 * Maps each disc type code 0..25 to a display name, a media family and a bit set of the media
 * codes it may be burned on, all looked up by index in one table. Codes past the table fall back
 * to an unnamed CD row that accepts only the CD media bits. The family feeds the two status-code
 * helpers, and LRefineDiscType turns the general disc types into family-specific rows using the
 * first letter of the loaded media's name.
 */
#include "burn/disc/LDiscType.h"

#include "burn/disc/LMediaType.h"

namespace {

// One table row; the row's index in kRows is its disc type code.
struct DiscTypeRow
{
    const char* name;
    LDiscFamily family;
    // Compatible media as a bit set of media codes.
    uint32_t media;
};

// Sets the bits from `from` through `to`, both inclusive: Bits(0, 1) is 0x3 and Bits(16, 17) is
// 0x30000. Callers keep both ends below 32, since a larger shift is undefined.
constexpr uint32_t Bits(uint32_t from, uint32_t to)
{
    uint32_t bits = 0;
    for (uint32_t i = from; i <= to; ++i)
        bits |= 1u << i;
    return bits;
}

constexpr uint32_t kCdMedia = Bits(0, 1);
constexpr uint32_t kDvdMedia = Bits(3, 9);
constexpr uint32_t kHdDvdMedia = Bits(13, 14);
constexpr uint32_t kBdMedia = Bits(16, 17);
constexpr uint32_t kAllButNoDisc = Bits(0, 18);
// Marks a row whose media are not checked at all; LIsMediaCompatible answers true for it before
// testing any bit.
constexpr uint32_t kNotChecked = 0xFFFFFFFFu;

// Rows are ordered by disc type code, so inserting or removing one renumbers every later code,
// including the header's constants 19, 20, 21 and 23 and the codes LRefineDiscType returns.
constexpr DiscTypeRow kRows[] = {
    {"Audio CD", LDiscFamily::kCd, kCdMedia},
    {"Video Blu-ray", LDiscFamily::kBluRay, kBdMedia},
    {"ISO+Joliet CD", LDiscFamily::kCd, kCdMedia},
    {"ISO+Joliet CD", LDiscFamily::kCd, kCdMedia},
    {"UDF CD", LDiscFamily::kCd, kCdMedia},
    {"Hybrid CD", LDiscFamily::kCd, kCdMedia},
    {"ISO+Joliet DVD", LDiscFamily::kDvd, kDvdMedia},
    {"ISO DVD", LDiscFamily::kDvd, kDvdMedia},
    {"UDF DVD", LDiscFamily::kDvd, kDvdMedia},
    {"", LDiscFamily::kCd, kCdMedia},
    {"Hybrid DVD", LDiscFamily::kDvd, kDvdMedia},
    {"ISO HD DVD", LDiscFamily::kHdDvd, kHdDvdMedia},
    {"UDF HD DVD", LDiscFamily::kHdDvd, kHdDvdMedia},
    {"", LDiscFamily::kCd, kCdMedia},
    {"Hybrid HD DVD", LDiscFamily::kHdDvd, kHdDvdMedia},
    {"ISO+Joliet Blu-ray", LDiscFamily::kBluRay, kBdMedia},
    {"UDF Blu-ray", LDiscFamily::kBluRay, kBdMedia},
    {"", LDiscFamily::kCd, kCdMedia},
    {"Hybrid Blu-ray", LDiscFamily::kBluRay, kBdMedia},
    {"ISO Disc", LDiscFamily::kCd, kAllButNoDisc},
    {"UDF Disc", LDiscFamily::kCd, kAllButNoDisc},
    {"Bootable UDF Disc", LDiscFamily::kCd, kCdMedia},
    {"Hybrid Disc", LDiscFamily::kCd, kAllButNoDisc},
    {"", LDiscFamily::kCd, kNotChecked},
    {"MP3 CD", LDiscFamily::kCd, kCdMedia},
    {"MP3 DVD", LDiscFamily::kDvd, kDvdMedia},
};

constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr DiscTypeRow kOutside = {"", LDiscFamily::kCd, kCdMedia};

const DiscTypeRow& Row(uint32_t discType)
{
    // Any code of 26 or more gets kOutside, so callers never index past the table.
    return discType < kRowCount ? kRows[discType] : kOutside;
}

} // namespace

const char* LDiscTypeName(uint32_t discType)
{
    return Row(discType).name;
}

LDiscFamily LDiscTypeFamily(uint32_t discType)
{
    return Row(discType).family;
}

bool LIsMediaCompatible(uint32_t discType, uint32_t media)
{
    const uint32_t set = Row(discType).media;
    if (set == kNotChecked)
        return true;
    // The media < 32 test keeps the shift defined; media 40, for example, is incompatible with
    // every checked row.
    return media < 32 && (set & (1u << media)) != 0;
}

int LCannotWriteCode(LDiscFamily family)
{
    // CD has no case of its own and falls through to 16, as does any family value outside the
    // four.
    switch (family) {
    case LDiscFamily::kDvd:
        return 17;
    case LDiscFamily::kHdDvd:
        return 18;
    case LDiscFamily::kBluRay:
        return 19;
    case LDiscFamily::kCd:
        break;
    }
    return 16;
}

int LWrongDiscCode(LDiscFamily family)
{
    // Unlike LCannotWriteCode, the CD code sits between DVD and HD DVD: DVD 20, CD 21, HD DVD 22,
    // Blu-ray 23.
    switch (family) {
    case LDiscFamily::kDvd:
        return 20;
    case LDiscFamily::kHdDvd:
        return 22;
    case LDiscFamily::kBluRay:
        return 23;
    case LDiscFamily::kCd:
        break;
    }
    return 21;
}

LDiscFamily LMediaFamily(uint32_t media)
{
    // Only the first character of the media name is looked at; any letter other than D, H or B
    // counts as CD.
    switch (LMediaTypeName(media)[0]) {
    case 'D':
        return LDiscFamily::kDvd;
    case 'H':
        return LDiscFamily::kHdDvd;
    case 'B':
        return LDiscFamily::kBluRay;
    default:
        return LDiscFamily::kCd;
    }
}

// Returns a row of the loaded media's family: a UDF disc on media whose name starts with D becomes
// 8, UDF DVD, and an ISO disc on B becomes 15, ISO+Joliet Blu-ray. Other letters and all other
// disc types come back unchanged.
uint32_t LRefineDiscType(uint32_t discType, uint32_t media)
{
    const char letter = LMediaTypeName(media)[0];
    if (discType == kDiscTypeUdfDisc || discType == kDiscTypeBootableUdfDisc) {
        switch (letter) {
        case 'B':
            return 16;
        case 'C':
            return 2;
        case 'D':
            return 8;
        case 'H':
            return 12;
        default:
            return discType;
        }
    }
    if (discType == kDiscTypeIsoDisc || discType == kDiscTypeAnyDisc) {
        switch (letter) {
        case 'B':
            return 15;
        case 'C':
            return 2;
        case 'D':
            return 6;
        case 'H':
            return 11;
        default:
            return discType;
        }
    }
    return discType;
}

/*
 * Sorts every byte once, at compile time, into a table of bit flags, and each scan steps forward
 * while the current byte's flags share a bit with the wanted kind. The three end finders and the
 * plain length all use that one loop. The ASCII test and the control-character removal check bytes
 * directly instead.
 */
#include "gui/controls/LRtfScan.h"

#include <cstdint>

namespace {

// The flags share one byte per table entry, so each scan tests a kind with a single mask.
enum : uint8_t { kText = 1, kLetter = 2, kDigit = 4, kPlain = 8 };

// What each byte is, worked out when the program is compiled: a plain
// array, whose look-up is one load.
struct ByteClasses
{
    uint8_t of[256];
};

constexpr ByteClasses kClasses = [] {
    ByteClasses classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool brace = c == '{' || c == '}' || c == '\\';
        uint8_t bits = 0;
        // Text keeps bytes 0x80 and above, so UTF-8 sequences stay inside a text run.
        if (!brace && c != '\r' && c != '\n')
            bits |= kText;
        if (letter)
            bits |= kLetter;
        if (c >= '0' && c <= '9')
            bits |= kDigit;
        // Plain, unlike text, stops at control bytes, at DEL and at any high byte, so 0xC3 ends a
        // plain run.
        if (c >= 0x20 && c < 0x80 && !brace)
            bits |= kPlain;
        classes.of[c] = bits;
    }
    return classes;
}();

const char* EndOf(const char* p, const char* end, uint8_t kind)
{
    // The cast stops a byte above 0x7F from becoming a negative index where char is signed.
    while (p != end && (kClasses.of[static_cast<uint8_t>(*p)] & kind) != 0)
        ++p;
    return p;
}

} // namespace

const char* LRtfTextEnd(const char* p, const char* end)
{
    return EndOf(p, end, kText);
}

const char* LRtfLettersEnd(const char* p, const char* end)
{
    return EndOf(p, end, kLetter);
}

const char* LRtfDigitsEnd(const char* p, const char* end)
{
    return EndOf(p, end, kDigit);
}

std::size_t LRtfPlainLength(const char* p, std::size_t size)
{
    return static_cast<std::size_t>(EndOf(p, p + size, kPlain) - p);
}

bool LRtfIsAscii(const char* p, std::size_t size)
{
    for (const char* end = p + size; p != end; ++p)
        if ((static_cast<uint8_t>(*p) & 0x80) != 0)
            return false;
    return true;
}

std::size_t LRtfDropControls(char* p, std::size_t size)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<uint8_t>(p[i]) >= 0x20 || p[i] == '\t')
            p[kept++] = p[i];
    return kept;
}

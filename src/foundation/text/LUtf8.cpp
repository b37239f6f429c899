/*
 * UTF-8 conversion built around one strict decoder, LUtf8DecodeOne, which accepts only shortest
 * forms, no encoded surrogates and nothing above U+10FFFF; the copy, validation, display and
 * conversion routines all step through text with it. Encoding goes through LUtf8EncodeOne, which
 * turns out-of-range values into U+FFFD first. Each bounded writer keeps the last slot for a
 * terminator, stops before a character that would not fit and reports an LUtf8Status. Both UTF-16
 * targets share one helper whose flag chooses surrogate pairs or replacement.
 */
#include "foundation/text/LUtf8.h"

#include <cstring>

// Reads only the high bits and validates nothing: continuation bytes 0x80–0xBF fall under 0xC0 and
// count as 1, and a lead such as 0xE2 gives 3.
int LUtf8SequenceLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

std::size_t LUtf8CopyWhole(char* dest, const char* src, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t used = 0;
    if (src) {
        while (src[used] != '\0') {
            // The decoder stops at the first byte that does not belong,
            // the terminator included, so nothing past it is read.
            char32_t codePoint = 0;
            const int whole = LUtf8DecodeOne(src + used, 4, &codePoint);
            // A byte that starts no well-formed character is taken alone, so a Latin-1 0xE9 is
            // copied as one byte rather than stopping the copy.
            const std::size_t n = whole > 0 ? static_cast<std::size_t>(whole) : 1;
            // With size 5 there is room for 4 bytes; a 3-byte character arriving at used 2 would
            // need 5, so the copy ends at 2.
            if (used + n > size - 1)
                break;
            used += n;
        }
        // memmove rather than memcpy, so dest and src may overlap.
        std::memmove(dest, src, used);
    }
    dest[used] = '\0';
    return used;
}

std::string LUtf8ShownText(const char* bytes)
{
    std::string shown;
    if (bytes == nullptr)
        return shown;
    const std::size_t length = std::strlen(bytes);
    for (std::size_t at = 0; at < length;) {
        char32_t codePoint = 0;
        // Unlike the copy, this passes the true remaining length, so a sequence cut off by the end
        // returns 0 and each of its bytes is replaced.
        const int whole = LUtf8DecodeOne(bytes + at, length - at, &codePoint);
        if (whole > 0) {
            shown.append(bytes + at, static_cast<std::size_t>(whole));
            at += static_cast<std::size_t>(whole);
        } else {
            // The three-byte UTF-8 form of U+FFFD, one per rejected byte.
            shown += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return shown;
}

std::size_t LUtf8BoundaryBefore(const char* text, std::size_t length)
{
    if (length == 0)
        return 0;
    // Walk back over at most three continuation bytes to the lead byte of the
    // last character, then keep it only when all of it lies before the cut.
    std::size_t start = length;
    int back = 0;
    // Looks at no more than four bytes. For a text ending in E2 82 the walk passes 0x82 and stops
    // on lead 0xE2 at length - 2; its sequence needs 3 bytes, only 2 remain, so length - 2 is
    // returned.
    while (start > 0 && back < 4) {
        unsigned char c = static_cast<unsigned char>(text[start - 1]);
        --start;
        ++back;
        if ((c & 0xC0) != 0x80)
            break;
    }
    unsigned char lead = static_cast<unsigned char>(text[start]);
    // Either four continuation bytes in a row or the start of the text was reached without meeting
    // a lead byte.
    if ((lead & 0xC0) == 0x80)
        return length; // a run of stray continuation bytes: each counts as one
    if (start + LUtf8SequenceLength(lead) <= length)
        return length;
    return start;
}

int LUtf8DecodeOne(const char* text, std::size_t available, char32_t* codePoint)
{
    if (available == 0)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = s[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int n;
    char32_t value;
    // These bounds apply only to the second byte; later bytes must lie in 0x80–0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they, continuation bytes and 0xF5 upwards
    // all reach the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0; // overlong
        else if (lead == 0xED)
            hi = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90; // overlong
        else if (lead == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a short buffer is never overrun.
    if (static_cast<std::size_t>(n) > available)
        return 0;
    for (int i = 1; i < n; ++i) {
        unsigned char c = s[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF))
            return 0; // also stops at a terminator inside the sequence
        value = (value << 6) | (c & 0x3F);
    }
    *codePoint = value;
    return n;
}

int LUtf8EncodeOne(char32_t cp, char* out)
{
    // Replacing first keeps every result within 1 to 4 bytes, matching the caller's 4-byte
    // buffers.
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kUnicodeReplacement;
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

bool LUtf8IsValid(const char* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length) {
        char32_t cp;
        int n = LUtf8DecodeOne(text + i, length - i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool LUtf8IsValid(const char* text)
{
    // A null text counts as valid.
    return text == nullptr || LUtf8IsValid(text, std::strlen(text));
}

namespace {

// Decodes NUL-terminated UTF-8 one character at a time without ever looking
// past the terminator (the decoder stops at the first bad byte, and NUL is
// never a valid continuation byte).
int DecodeNext(const char* s, char32_t* cp)
{
    return LUtf8DecodeOne(s, 4, cp);
}

} // namespace

int LUtf8ToCodePoints(std::uint32_t* dest, const char* src, std::size_t count)
{
    // No room even for the terminator, so dest is left untouched.
    if (count == 0)
        return kUtf8OutputFull;
    int status = kUtf8Complete;
    std::size_t out = 0, used = 0;
    if (src) {
        while (src[used] != '\0') {
            char32_t cp;
            int n = DecodeNext(src + used, &cp);
            if (n == 0) {
                status = kUtf8IllFormed;
                break;
            }
            // Compares source bytes, not slots, against count, so count bounds both; with count 3,
            // "ab" converts whole but "abc" stops before 'c'.
            if (used + n >= count) {
                status = kUtf8OutputFull;
                break;
            }
            dest[out++] = cp;
            used += n;
        }
    }
    dest[out] = 0;
    return status;
}

int LCodePointsToUtf8(char* dest, const std::uint32_t* src, std::size_t destSize)
{
    if (destSize == 0)
        return kUtf8OutputFull;
    int status = kUtf8Complete;
    std::size_t out = 0;
    if (src) {
        for (; *src != 0; ++src) {
            char32_t cp = *src;
            // The replacement is still written; a later stop for room overwrites this status with
            // kUtf8OutputFull.
            if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF))
                status = kUtf8IllFormed;
            char buf[4];
            int n = LUtf8EncodeOne(cp, buf);
            // destSize - 1 keeps one byte for the NUL written after the loop.
            if (out + n > destSize - 1) {
                status = kUtf8OutputFull;
                break;
            }
            std::memcpy(dest + out, buf, n);
            out += n;
        }
    }
    dest[out] = '\0';
    return status;
}

namespace {

int Utf8To16(std::uint16_t* dest, const char* src, std::size_t count, bool allowPairs)
{
    if (count == 0)
        return kUtf8OutputFull;
    int status = kUtf8Complete;
    std::size_t out = 0, used = 0;
    if (src) {
        while (src[used] != '\0') {
            char32_t cp;
            int n = DecodeNext(src + used, &cp);
            if (n == 0) {
                status = kUtf8IllFormed;
                break;
            }
            // Units are counted before writing, so a surrogate pair is written whole or not at
            // all.
            std::size_t units = (cp > 0xFFFF && allowPairs) ? 2 : 1;
            if (out + units > count - 1) {
                status = kUtf8OutputFull;
                break;
            }
            if (cp > 0xFFFF) {
                if (allowPairs) {
                    // For U+1F600, v is 0xF600, giving 0xD83D then 0xDE00.
                    char32_t v = cp - 0x10000;
                    dest[out++] = static_cast<std::uint16_t>(0xD800 + (v >> 10));
                    dest[out++] = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF));
                } else {
                    dest[out++] = static_cast<std::uint16_t>(kUnicodeReplacement);
                    status = kUtf8IllFormed;
                }
            } else {
                dest[out++] = static_cast<std::uint16_t>(cp);
            }
            used += n;
        }
    }
    dest[out] = 0;
    return status;
}

} // namespace

int LUtf8ToWide(std::uint16_t* dest, const char* src, std::size_t count)
{
    return Utf8To16(dest, src, count, true);
}

int LUtf8ToUcs2(std::uint16_t* dest, const char* src, std::size_t count)
{
    return Utf8To16(dest, src, count, false);
}

int LWideToUtf8(char* dest, const std::uint16_t* src, std::size_t destSize, std::size_t srcCount)
{
    if (destSize == 0)
        return kUtf8OutputFull;
    int status = kUtf8Complete;
    std::size_t out = 0;
    if (src) {
        // With the default srcCount only the 0 unit ends the input.
        for (std::size_t i = 0; i < srcCount && src[i] != 0;) {
            char32_t cp = src[i];
            std::size_t take = 1;
            // A pair is joined only when its low half lies inside srcCount; otherwise the high
            // half is treated as a lone surrogate.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < srcCount && src[i + 1] >= 0xDC00 &&
                src[i + 1] <= 0xDFFF) {
                // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
                take = 2;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = kUnicodeReplacement;
                status = kUtf8IllFormed;
            }
            char buf[4];
            int n = LUtf8EncodeOne(cp, buf);
            if (out + n > destSize - 1) {
                status = kUtf8OutputFull;
                break;
            }
            std::memcpy(dest + out, buf, n);
            out += n;
            // The index moves on only after the bytes are written, so a stop for room leaves the
            // unwritten character unread.
            i += take;
        }
    }
    dest[out] = '\0';
    return status;
}

/*
 * Converts text between character encodings. UTF-8 to Latin-1 and code page 1252 to UTF-8 are done
 * by hand, and everything else goes through iconv after a Windows code page number is mapped to an
 * iconv name. LCodePageToUtf8 converts a whole growable string or leaves it empty. Convert fills a
 * fixed buffer, can replace bad bytes, and ends the output with a terminator as wide as the target
 * encoding's NUL. The terminator width and replacement bytes of each target are found by test
 * conversions and cached once per process behind a mutex.
 */
#include "foundation/text/LCharsetConvert.h"

#include "foundation/text/LStringLong.h"
#include "foundation/text/LUtf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// Copies UTF-8 as Latin-1 bytes, at most size-1 of them plus a terminator, so "é" (C3 A9) becomes
// the byte E9. The copy stops at the first malformed sequence, but any code point above U+00FF
// empties dest and returns 0.
std::size_t LUtf8ToLatin1(char* dest, const char* src, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t out = 0;
    const char* p = src ? src : "";
    while (*p && out < size - 1) {
        char32_t cp;
        int n = LUtf8DecodeOne(p, 4, &cp);
        if (n == 0)
            break; // the well-formed part before a bad sequence
        if (cp > 0xFF) {
            dest[0] = '\0';
            return 0;
        }
        dest[out++] = static_cast<char>(cp);
        p += n;
    }
    dest[out] = '\0';
    return out;
}

namespace {

// Code page 1252 from 0x80 to 0x9F; the undefined bytes keep their own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::size_t LWindowsLatin1ToUtf8(char* dest, const char* src, std::size_t size)
{
    return LWindowsLatin1BytesToUtf8(dest, size, src, src ? std::strlen(src) : 0);
}

// Bytes 0x80 to 0x9F go through the code page table, and every other byte is its own code point;
// 0xE9 is encoded as C3 A9. A character that would not fit whole before the terminator stops the
// copy, so dest never ends inside one.
std::size_t LWindowsLatin1BytesToUtf8(char* dest, std::size_t destSize, const char* src,
                                      std::size_t srcLength)
{
    if (destSize == 0)
        return 0;
    std::size_t out = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src ? src : "");
    for (std::size_t i = 0; src && i < srcLength; ++i) {
        char32_t cp = (p[i] >= 0x80 && p[i] <= 0x9F) ? kWindows1252High[p[i] - 0x80] : p[i];
        char buf[4];
        int n = LUtf8EncodeOne(cp, buf);
        if (out + n > destSize - 1)
            break;
        std::memcpy(dest + out, buf, n);
        out += n;
    }
    dest[out] = '\0';
    return out;
}

// Maps a Windows code page number to the name iconv_open takes. Any number not listed gives
// nullptr, which the converters here treat as unconvertible.
const char* LCodePageIconvName(unsigned codePage)
{
    switch (codePage) {
    case 437:
        return "CP437";
    case 737:
        return "CP737";
    case 775:
        return "CP775";
    case 850:
        return "CP850";
    case 852:
        return "CP852";
    case 855:
        return "CP855";
    case 857:
        return "CP857";
    case 860:
        return "CP860";
    case 861:
        return "CP861";
    case 862:
        return "CP862";
    case 863:
        return "CP863";
    case 864:
        return "CP864";
    case 865:
        return "CP865";
    case 866:
        return "CP866";
    case 869:
        return "CP869";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 10000:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    case 28594:
        return "ISO-8859-4";
    case 28595:
        return "ISO-8859-5";
    case 28596:
        return "ISO-8859-6";
    case 28597:
        return "ISO-8859-7";
    case 28598:
        return "ISO-8859-8";
    case 28599:
        return "ISO-8859-9";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 50220:
        return "ISO-2022-JP";
    case 51932:
        return "EUC-JP";
    case 51936:
        return "EUC-CN";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 65000:
        return "UTF-7";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

namespace {

// Converts everything or fails: the whole source must be valid in `fromCode`.
bool ConvertWhole(const char* toCode, const char* fromCode, const char* src, std::size_t srcLength,
                  LStringLongTemplate<char>* dest)
{
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    dest->Clear();
    // Starts with room for four output bytes per input byte; E2BIG doubles the capacity below.
    dest->Reserve(srcLength * 4 + 16);
    char* in = const_cast<char*>(src);
    std::size_t inLeft = srcLength;
    bool ok = true;
    for (;;) {
        // The output pointers are recomputed from dest on each pass because Reserve may move the
        // buffer. One byte is always held back for the terminator, and length is updated after
        // each call so output written before a growth is kept.
        char* out = dest->data + dest->length;
        std::size_t outLeft = dest->capacity - dest->length - 1;
        // With no input left, a null input pointer turns this into the flush form of the call;
        // that also covers an empty source.
        std::size_t r = iconv(cd, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
        dest->length = static_cast<std::uint64_t>(out - dest->data);
        if (r != static_cast<std::size_t>(-1) && inLeft == 0) {
            // Return to the initial shift state (ISO-2022 and the like).
            out = dest->data + dest->length;
            outLeft = dest->capacity - dest->length - 1;
            if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1) &&
                errno == E2BIG) {
                dest->Reserve(dest->capacity * 2);
                continue;
            }
            dest->length = static_cast<std::uint64_t>(out - dest->data);
            break;
        }
        if (r == static_cast<std::size_t>(-1) && errno == E2BIG) {
            dest->Reserve(dest->capacity * 2);
            continue;
        }
        ok = false; // an invalid or incomplete sequence
        break;
    }
    iconv_close(cd);
    dest->data[dest->length] = '\0';
    return ok;
}

} // namespace

// Converts src, read up to its first NUL, from the code page to UTF-8 in dest and returns the new
// length. A UTF-8 code page is copied as it is; an unknown code page or any invalid sequence
// leaves dest empty and returns 0.
std::uint64_t LCodePageToUtf8(unsigned codePage, LStringLongTemplate<char>* dest,
                              const LStringLongTemplate<char>* src)
{
    const char* text = src ? src->Text() : "";
    std::size_t length = std::strlen(text);
    const char* name = LCodePageIconvName(codePage);
    if (name && std::strcmp(name, "UTF-8") == 0) {
        dest->Assign(text, length);
        return dest->length;
    }
    // Copy first: `dest` may be `src`.
    LStringLongTemplate<char> source(text);
    if (!name || !ConvertWhole("UTF-8", name, source.Text(), length, dest)) {
        dest->Reserve(1);
        dest->Clear();
    }
    return dest->length;
}

namespace {

// Bytes of the NUL character in an encoding: a byte-order mark that iconv puts
// in front of the first character is told apart by converting one NUL and two.
std::size_t TerminatorWidth(const char* toCode)
{
    std::size_t produced[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        iconv_t cd = iconv_open(toCode, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return 1;
        char nuls[2] = {0, 0};
        char* in = nuls;
        std::size_t inLeft = static_cast<std::size_t>(i + 1);
        char buf[32];
        char* out = buf;
        std::size_t outLeft = sizeof buf;
        iconv(cd, &in, &inLeft, &out, &outLeft);
        produced[i] = sizeof buf - outLeft;
        iconv_close(cd);
    }
    // With a byte-order mark, UTF-16 gives 4 bytes for one NUL and 6 for two, a width of 2; UTF-32
    // gives 8 and 12, a width of 4. A difference outside 1 to 4 falls back to 1.
    std::size_t width = produced[1] - produced[0];
    return width >= 1 && width <= 4 ? width : 1;
}

} // namespace

namespace {

// The bytes of U+FFFD in `toCode`, or of '?' where that code has no such
// character, without a byte-order mark: what the second of two adds to one.
std::string ReplacementIn(const char* toCode)
{
    for (const char* mark : {"\xEF\xBF\xBD", "?"}) {
        std::string produced[2];
        for (int count = 1; count <= 2; ++count) {
            iconv_t cd = iconv_open(toCode, "UTF-8");
            if (cd == reinterpret_cast<iconv_t>(-1))
                return std::string();
            std::string in;
            for (int i = 0; i < count; ++i)
                in += mark;
            char* inPtr = in.data();
            std::size_t inLeft = in.size();
            char buf[32];
            char* out = buf;
            std::size_t outLeft = sizeof buf;
            const bool ok = iconv(cd, &inPtr, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                            iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
            iconv_close(cd);
            if (!ok)
                break;
            produced[count - 1].assign(buf, sizeof buf - outLeft);
        }
        // For UTF-16 with a mark, one U+FFFD takes 4 bytes and two take 6, so the last 2 are kept.
        // A code without U+FFFD fails the first pass and is tried again with '?'. When neither
        // converts, the empty result means no replacement.
        const std::size_t one = produced[0].size();
        const std::size_t two = produced[1].size();
        if (one > 0 && two > one)
            return produced[1].substr(one);
    }
    return std::string();
}

// What a target code's terminator and replacement are depends on that code
// alone, and finding them out opens iconv up to six times: far more than
// the conversion itself costs. Each code is asked once per process.
struct TargetCode
{
    std::size_t terminatorWidth;
    std::string replacement;
};

// Looks up the cached facts for toCode and computes them on the first request while the mutex is
// held, so concurrent first calls compute them once. std::less<> lets a string_view look up an
// entry without building a std::string, and the returned reference stays valid because std::map
// nodes do not move on insertion.
const TargetCode& TargetCodeOf(const char* toCode)
{
    static std::mutex mutex;
    // Never destroyed: a conversion on another thread may outlive the
    // static objects at exit.
    static auto* known = new std::map<std::string, TargetCode, std::less<>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = known->find(std::string_view(toCode));
    if (found == known->end())
        found = known->emplace(toCode, TargetCode{TerminatorWidth(toCode), ReplacementIn(toCode)}).first;
    return found->second; // entries are never changed or removed
}

// Converts srcLength bytes into dest and returns the bytes written before the terminator. It
// returns -1 when dest is null or empty, a code is null, or iconv cannot open the pair. Once the
// first check passes, dest holds an empty text, and output stops where the next whole character
// does not fit.
long Convert(char* dest, std::size_t destSize, const char* src, std::size_t srcLength, const char* toCode,
             const char* fromCode, bool replaceBadBytes)
{
    if (destSize == 0 || !dest)
        return -1;
    dest[0] = '\0';
    if (!toCode || !fromCode)
        return -1;
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -1;
    const TargetCode& target = TargetCodeOf(toCode);
    const std::size_t nul = target.terminatorWidth;
    // A buffer too small to hold even the terminator is zero-filled and reported as 0 bytes.
    if (destSize < nul) {
        iconv_close(cd);
        std::memset(dest, 0, destSize);
        return 0;
    }
    static const std::string kNoReplacement;
    const std::string& replacement = replaceBadBytes ? target.replacement : kNoReplacement;
    char* in = const_cast<char*>(src ? src : "");
    std::size_t inLeft = src ? srcLength : 0;
    char* out = dest;
    // The terminator's bytes are kept out of the space iconv may fill.
    std::size_t outLeft = destSize - nul;
    // iconv writes whole characters only, so whatever stops it (a bad
    // sequence, a full buffer) leaves a clean end to terminate.
    while (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        // Without replacement, the first bad sequence ends the output, and E2BIG always ends it.
        // With replacement, "a\xFFb" converted from UTF-8 to ISO-8859-1 gives "a?b".
        if (!replaceBadBytes || errno == E2BIG || replacement.empty())
            break;
        // EILSEQ or EINVAL: the byte that starts no whole character becomes
        // the replacement, in the initial shift state, and the rest goes on.
        iconv(cd, nullptr, nullptr, &out, &outLeft);
        if (outLeft < replacement.size())
            break;
        std::memcpy(out, replacement.data(), replacement.size());
        out += replacement.size();
        outLeft -= replacement.size();
        ++in;
        --inLeft;
    }
    // Writes any bytes needed to return to the initial shift state before the terminator goes in.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    iconv_close(cd);
    std::memset(out, 0, nul);
    return static_cast<long>(out - dest);
}

} // namespace

long LIconvConvertBytes(char* dest, std::size_t destSize, const char* src, std::size_t srcLength,
                        const char* toCode, const char* fromCode)
{
    // Keeps converting past bad bytes, replacing each one; since the length is given, embedded
    // NULs are converted too.
    return Convert(dest, destSize, src, srcLength, toCode, fromCode, true);
}

// Reads src up to its first NUL and stops at the first bad sequence; here destSize comes after
// src, unlike in LIconvConvertBytes.
long LIconvConvert(char* dest, const char* src, std::size_t destSize, const char* toCode,
                   const char* fromCode)
{
    return Convert(dest, destSize, src, src ? std::strlen(src) : 0, toCode, fromCode, false);
}

/*
 * A printf-style formatter that streams its output through a caller's write callback and returns
 * the number of bytes sent. LFormatEngine parses each conversion into a Conversion (flags, width,
 * precision, length) and dispatches on its letter. Integers are laid out by hand, while floating
 * values, pointers and integers with the ' flag go through snprintf under the C locale. Texts are
 * written whole, and %n only consumes its argument. Output counts every byte, so the total matches
 * what the callback received.
 */
#include "foundation/text/LFormatEngine.h"

#include "foundation/text/LUtf8.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <memory>
#include <string>

namespace {

// Length modifiers as parsed; each one decides which type va_arg reads for the value.
enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// One parsed conversion. Flags keep the order they were written in, and with at most six distinct
// flags, eight bytes are enough.
struct Conversion
{
    char flags[8] = {}; // each of "-+ #0'" at most once
    int flagCount = 0;
    bool hasWidth = false;
    int width = 0;
    bool hasPrecision = false;
    int precision = 0;
    Length length = Length::None;
    char conversion = 0;

    bool HasFlag(char f) const { return std::memchr(flags, f, flagCount) != nullptr; }
};

// Reads decimal digits and moves p past all of them, saturating at INT_MAX, so "99999999999" gives
// INT_MAX.
int ReadNumber(const char*& p)
{
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            value = INT_MAX;
        ++p;
    }
    return static_cast<int>(value);
}

// Forwards bytes to the callback and counts them; empty writes are skipped, so the callback never
// sees a count of 0.
class Output
{
public:
    Output(LFormatWrite write, void* context) : write_(write), context_(context) {}

    void Write(const char* bytes, std::size_t count)
    {
        if (count) {
            write_(context_, bytes, count);
            total_ += count;
        }
    }
    // Writes count copies of ch in chunks of at most 64, so a pad of 150 makes calls of 64, 64 and
    // 22.
    void Pad(char ch, std::size_t count)
    {
        char run[64];
        std::memset(run, ch, sizeof run);
        while (count) {
            std::size_t n = count < sizeof run ? count : sizeof run;
            Write(run, n);
            count -= n;
        }
    }
    std::uint64_t Total() const { return total_; }

private:
    LFormatWrite write_;
    void* context_;
    std::uint64_t total_ = 0;
};

locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Switches this thread's locale to C for the scope's lifetime and then restores the previous one.
// When the C locale could not be created, nothing is switched.
class CLocaleScope
{
public:
    CLocaleScope() : previous_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope()
    {
        if (previous_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

// Writes `text` of `count` bytes inside the field width of the conversion.
void WriteField(Output& out, const Conversion& c, const char* text, std::size_t count)
{
    // A negative width taken from '*' means left-justified in its magnitude.
    long long w = c.hasWidth ? c.width : 0;
    // A width of 5 for one byte gives 4 spaces, placed before the text, or after it when
    // left-justified.
    std::size_t width = static_cast<std::size_t>(w < 0 ? -w : w);
    std::size_t pad = width > count ? width - count : 0;
    bool left = c.HasFlag('-') || (c.hasWidth && c.width < 0);
    if (!left)
        out.Pad(' ', pad);
    out.Write(text, count);
    if (left)
        out.Pad(' ', pad);
}

// Hands one converted value to the C library with the caller's flags, width
// and precision; the length modifier is replaced by the one that matches the
// type the value is passed with.
template <typename V>
void FormatWithLibrary(Output& out, const Conversion& c, const char* lengthPrefix, V value)
{
    // The spec is rebuilt from its parts, with '*' standing for width and precision so both are
    // passed as int arguments. For example, "%'10d" becomes "%'*lld" with 10 passed before the
    // value. At most 14 characters go into spec.
    char spec[32];
    int n = 0;
    spec[n++] = '%';
    for (int i = 0; i < c.flagCount; ++i)
        spec[n++] = c.flags[i];
    if (c.hasWidth)
        spec[n++] = '*';
    if (c.hasPrecision) {
        spec[n++] = '.';
        spec[n++] = '*';
    }
    for (const char* l = lengthPrefix; *l; ++l)
        spec[n++] = *l;
    spec[n++] = c.conversion;
    spec[n] = '\0';

    auto call = [&](char* buf, std::size_t size) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (c.hasWidth && c.hasPrecision)
            return std::snprintf(buf, size, spec, c.width, c.precision, value);
        if (c.hasWidth)
            return std::snprintf(buf, size, spec, c.width, value);
        if (c.hasPrecision)
            return std::snprintf(buf, size, spec, c.precision, value);
        return std::snprintf(buf, size, spec, value);
#pragma GCC diagnostic pop
    };

    // Numbers are written the same whatever locale the process runs in: the
    // results go into files and settings that are read back elsewhere.
    CLocaleScope cLocale;
    char small[128];
    // A result under 128 bytes is written from the stack. A longer one, such as "%.200f", is
    // formatted again into a heap buffer of exactly its length plus the terminator.
    int len = call(small, sizeof small);
    if (len < 0)
        return; // a width or precision beyond what the C library can produce
    if (static_cast<std::size_t>(len) < sizeof small) {
        out.Write(small, len);
        return;
    }
    std::unique_ptr<char[]> big(new char[static_cast<std::size_t>(len) + 1]);
    len = call(big.get(), static_cast<std::size_t>(len) + 1);
    if (len > 0)
        out.Write(big.get(), len);
}

// Integers by C's rules: precision is the minimum digit count (and a zero
// value with precision 0 has no digits), '#' adds "0x" or a leading octal
// zero, '0' pads after the sign when no precision is given, '-' pads on the right.
void FormatInteger(Output& out, const Conversion& c, bool negative, unsigned long long magnitude)
{
    const char conv = c.conversion;
    const unsigned base = (conv == 'o') ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    const char* digitSet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Holds up to 22 digits, the octal digit count of a 64-bit value.
    char digits[32];
    int n = 0;
    // Digits are produced least significant first and reversed on output. A zero magnitude
    // produces none, so the single "0" comes from zero padding to the default precision of 1.
    for (unsigned long long v = magnitude; v; v /= base)
        digits[n++] = digitSet[v % base];
    int precision = c.hasPrecision ? c.precision : 1;
    int zeros = precision > n ? precision - n : 0;
    // '#' with octal forces one leading zero, so 8 as "%#o" gives digits "10" and prints "010".
    if (conv == 'o' && c.HasFlag('#') && zeros == 0 && (n == 0 || digits[n - 1] != '0'))
        zeros = 1;

    char prefix[2];
    int prefixLength = 0;
    // The sign and the ' ' and '+' flags apply only to d and i; "0x" or "0X" applies only to
    // nonzero hex.
    if (conv == 'd' || conv == 'i') {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (c.HasFlag('+'))
            prefix[prefixLength++] = '+';
        else if (c.HasFlag(' '))
            prefix[prefixLength++] = ' ';
    } else if (base == 16 && c.HasFlag('#') && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conv;
    }

    long long w = c.hasWidth ? c.width : 0;
    bool left = c.HasFlag('-') || w < 0;
    std::size_t width = static_cast<std::size_t>(w < 0 ? -w : w);
    std::size_t body = static_cast<std::size_t>(prefixLength) + static_cast<std::size_t>(zeros) + n;
    std::size_t pad = width > body ? width - body : 0;
    // "%05d" of -42 has a body of 3 and a pad of 2, which become zeros after the sign: "-0042".
    if (!left && c.HasFlag('0') && !c.hasPrecision) {
        zeros += static_cast<int>(pad);
        pad = 0;
    }
    if (!left)
        out.Pad(' ', pad);
    out.Write(prefix, static_cast<std::size_t>(prefixLength));
    out.Pad('0', static_cast<std::size_t>(zeros));
    char forward[32];
    for (int i = 0; i < n; ++i)
        forward[i] = digits[n - 1 - i];
    out.Write(forward, static_cast<std::size_t>(n));
    if (left)
        out.Pad(' ', pad);
}

void FormatSigned(Output& out, const Conversion& c, va_list& args)
{
    long long v;
    switch (c.length) {
    case Length::Char:
        // char and short arrive promoted to int and are narrowed back, so "%hhd" of 200 prints
        // -56.
        v = static_cast<signed char>(va_arg(args, int));
        break;
    case Length::Short:
        v = static_cast<short>(va_arg(args, int));
        break;
    case Length::Long:
        v = va_arg(args, long);
        break;
    case Length::LongLong:
        v = va_arg(args, long long);
        break;
    case Length::IntMax:
        v = va_arg(args, intmax_t);
        break;
    case Length::Size:
        v = va_arg(args, ssize_t);
        break;
    case Length::PtrDiff:
        v = va_arg(args, ptrdiff_t);
        break;
    default:
        v = va_arg(args, int);
        break;
    }
    // The ' flag is left to the C library, with the value passed as the 64-bit type that "ll"
    // names.
    if (c.HasFlag('\''))
        FormatWithLibrary(out, c, "ll", v);
    else
        FormatInteger(out, c, v < 0,
                      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
}

void FormatUnsigned(Output& out, const Conversion& c, va_list& args)
{
    unsigned long long v;
    switch (c.length) {
    case Length::Char:
        v = static_cast<unsigned char>(va_arg(args, unsigned));
        break;
    case Length::Short:
        v = static_cast<unsigned short>(va_arg(args, unsigned));
        break;
    case Length::Long:
        v = va_arg(args, unsigned long);
        break;
    case Length::LongLong:
        v = va_arg(args, unsigned long long);
        break;
    case Length::IntMax:
        v = va_arg(args, uintmax_t);
        break;
    case Length::Size:
        v = va_arg(args, size_t);
        break;
    case Length::PtrDiff:
        v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
        break;
    default:
        v = va_arg(args, unsigned);
        break;
    }
    if (c.HasFlag('\''))
        FormatWithLibrary(out, c, "ll", v);
    else
        FormatInteger(out, c, false, v);
}

// A text comes out whole: "%s" takes no width or precision ("%10s" of "ab"
// prints "ab", "%.3s" of "abcdef" all six letters). Every text the program
// formats is meant to be read in full, and a cut could end inside a UTF-8
// character. Any '*' values were already taken from the arguments.
void FormatText(Output& out, const Conversion& c, const char* text)
{
    (void)c;
    if (text)
        out.Write(text, std::strlen(text));
}

// Encodes each wchar_t as one code point in UTF-8 and writes the result like a narrow text; a null
// pointer writes nothing.
void FormatWideText(Output& out, const Conversion& c, const wchar_t* text)
{
    std::string utf8;
    utf8.reserve(64);
    if (text) {
        for (; *text; ++text) {
            char buf[4];
            utf8.append(buf, LUtf8EncodeOne(static_cast<char32_t>(*text), buf));
        }
    }
    FormatText(out, c, utf8.c_str());
}

// %lc reads a wint_t and writes its UTF-8 bytes, and %c writes one byte; unlike texts, a character
// does honour the field width.
void FormatCharacter(Output& out, const Conversion& c, va_list& args)
{
    char buf[4];
    int n;
    if (c.length == Length::Long) {
        n = LUtf8EncodeOne(static_cast<char32_t>(va_arg(args, wint_t)), buf);
    } else {
        buf[0] = static_cast<char>(va_arg(args, int));
        n = 1;
    }
    WriteField(out, c, buf, n);
}

void SkipCountPointer(const Conversion& c, va_list& args)
{
    // The position count is never stored: a format that reaches here from
    // outside data must not be able to write to memory.
    (void)c;
    (void)va_arg(args, void*);
}

} // namespace

std::uint64_t LFormatEngine(LFormatWrite write, void* context, const char* format, va_list argsIn)
{
    if (!format)
        return 0;
    va_list args;
    // va_copy leaves argsIn where it was, and every argument is read from the copy.
    va_copy(args, argsIn);
    Output out(write, context);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            // A run of literal text goes to the callback in a single write.
            const char* start = p;
            while (*p && *p != '%')
                ++p;
            out.Write(start, static_cast<std::size_t>(p - start));
            continue;
        }
        const char* specStart = p++;
        Conversion c;
        while (*p && std::strchr("-+ #0'", *p)) {
            // A repeated flag is stored only once, so flags never holds more than six.
            if (!c.HasFlag(*p))
                c.flags[c.flagCount++] = *p;
            ++p;
        }
        // A '*' width is read before a '*' precision, matching the order in which the arguments
        // are passed.
        if (*p == '*') {
            c.hasWidth = true;
            c.width = va_arg(args, int);
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            c.hasWidth = true;
            c.width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            c.hasPrecision = true;
            if (*p == '*') {
                c.precision = va_arg(args, int);
                ++p;
                if (c.precision < 0)
                    c.hasPrecision = false; // as if no precision was given
            } else {
                c.precision = ReadNumber(p);
            }
        }
        switch (*p) {
        case 'h':
            ++p;
            c.length = Length::Short;
            if (*p == 'h') {
                ++p;
                c.length = Length::Char;
            }
            break;
        case 'l':
            ++p;
            c.length = Length::Long;
            if (*p == 'l') {
                ++p;
                c.length = Length::LongLong;
            }
            break;
        case 'q':
            ++p;
            c.length = Length::LongLong;
            break;
        case 'L':
            ++p;
            c.length = Length::LongDouble;
            break;
        case 'j':
            ++p;
            c.length = Length::IntMax;
            break;
        case 'z':
            ++p;
            c.length = Length::Size;
            break;
        case 't':
            ++p;
            c.length = Length::PtrDiff;
            break;
        default:
            break;
        }
        if (!*p)
            break; // a format that ends inside a conversion ends the output
        c.conversion = *p++;
        switch (c.conversion) {
        // "%5%" still writes a single '%': its flags and width are dropped, though any '*'
        // argument has already been taken.
        case '%':
            out.Write("%", 1);
            break;
        case 'd':
        case 'i':
            FormatSigned(out, c, args);
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            FormatUnsigned(out, c, args);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A floating value is read as long double only with L; float arguments arrive promoted
            // to double.
            if (c.length == Length::LongDouble)
                FormatWithLibrary(out, c, "L", va_arg(args, long double));
            else
                FormatWithLibrary(out, c, "", va_arg(args, double));
            break;
        case 'c':
            FormatCharacter(out, c, args);
            break;
        case 's':
            if (c.length == Length::Long)
                FormatWideText(out, c, va_arg(args, const wchar_t*));
            else
                FormatText(out, c, va_arg(args, const char*));
            break;
        case 'p':
            FormatWithLibrary(out, c, "", va_arg(args, void*));
            break;
        case 'n':
            SkipCountPointer(c, args);
            break;
        default:
            // Not a conversion: show it as written and take no argument.
            out.Write(specStart, static_cast<std::size_t>(p - specStart));
            break;
        }
    }
    va_end(args);
    return out.Total();
}

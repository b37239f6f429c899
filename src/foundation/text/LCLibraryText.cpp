/*
 * Thin wrappers over the C library that lower-case text in place and write 64-bit integers as
 * text.
 */
#include "foundation/text/LCLibraryText.h"

#include <cctype>
#include <cstdio>

char* LToLowerInPlace(char* text)
{
    for (char* p = text; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

char* LIntToString(int64_t value, char* dest, int radix)
{
    // Octal and hex print the value's unsigned bit pattern, so -1 in radix 16 gives
    // "ffffffffffffffff".
    if (radix == 8)
        std::snprintf(dest, 24, "%llo", static_cast<unsigned long long>(value));
    else if (radix == 16)
        std::snprintf(dest, 24, "%llx", static_cast<unsigned long long>(value));
    else
        std::snprintf(dest, 24, "%lld", static_cast<long long>(value));
    return dest;
}

// Lower-casing and integer texts by the C library's rules.

#include "foundation/text/LCLibraryText.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CLibraryText, IntToStringRadixes)
{
    char text[32];
    // In radix 16, 255 is 15 * 16 + 15, which gives "ff" in lower case.
    EXPECT_STREQ(LIntToString(255, text, 16), "ff");
    EXPECT_STREQ(LIntToString(8, text, 8), "10");
    EXPECT_STREQ(LIntToString(-42, text, 10), "-42");
    EXPECT_STREQ(LIntToString(-42, text, 7), "-42");
    // LLONG_MIN is the one value whose negation overflows, so it checks that the sign is handled
    // without negating the value.
    EXPECT_STREQ(LIntToString(LLONG_MIN, text, 10), "-9223372036854775808");
    // In octal a negative value comes out as its unsigned 64-bit pattern: -1 is 1 followed by 21
    // sevens.
    EXPECT_STREQ(LIntToString(-1, text, 8), "1777777777777777777777");
}

TEST(CLibraryText, ToLowerInPlaceLeavesNonAsciiBytes)
{
    // The bytes above 0x7F are left as they are, and the function returns the pointer it was
    // given.
    char text[] = "MiXeD \xC3\x89 123";
    EXPECT_EQ(LToLowerInPlace(text), text);
    EXPECT_STREQ(text, "mixed \xC3\x89 123");
}

} // namespace

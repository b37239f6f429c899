// The notice and name-id registries.

#include "foundation/process/LRegistries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Notices, NewestFirstWithSeparatorsAndEmptyTextsSkipped)
{
    LRegisterNotice("first notice", "");
    LRegisterNotice("", "only second");
    LRegisterNotice("third notice", "third second");
    LStringLongTemplate<char> first;
    LStringLongTemplate<char> second;
    LGetRegisteredNotices(&first, &second);
    // The first texts come newest first, "third notice" before "first notice", joined by the
    // separator, and the empty first text of the second call adds no entry. The second texts
    // follow the same rule, so "only second" is the older entry there.
    EXPECT_STREQ(first.Text(), "third notice\r\n\r\n===================\r\n\r\nfirst notice");
    EXPECT_STREQ(second.Text(), "third second\r\n\r\n===================\r\n\r\nonly second");
}

TEST(NameIds, StableIdsInOrderOfFirstUse)
{
    uint32_t a = LNameToId("public.file-url");
    uint32_t b = LNameToId("public.utf8-plain-text");
    EXPECT_NE(a, 0u);
    // Each name seen for the first time takes the next id, so the second new name gets a + 1.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(LNameToId("public.file-url"), a);
    EXPECT_STREQ(LIdToName(a), "public.file-url");
    EXPECT_STREQ(LIdToName(b), "public.utf8-plain-text");
    EXPECT_STREQ(LIdToName(0), "");
    EXPECT_STREQ(LIdToName(999999), "");

    std::string longName(400, 'n');
    uint32_t c = LNameToId(longName.c_str());
    // The 400-character name is stored as its first 259 characters.
    EXPECT_EQ(std::string(LIdToName(c)), std::string(259, 'n'));
}

} // namespace

// Growable strings and the byte writer over them.

#include "foundation/text/LByteBuffer.h"
#include "foundation/text/LStringLong.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(StringLong, AppendToAnEmptyStringAllocates260)
{
    // Even a 3-byte append to a string with no block allocates 260 bytes.
    LStringLong s;
    s.Append("abc");
    EXPECT_EQ(s.capacity, 260u);
    EXPECT_EQ(s.length, 3u);
    EXPECT_STREQ(s.Text(), "abc");
}

TEST(StringLong, AppendGrowsToNeededPlusCapacity)
{
    // The constructor sizes the block to length plus terminator: 299 + 1 = 300.
    LStringLong s(std::string(299, 'x').c_str()); // capacity 300
    ASSERT_EQ(s.capacity, 300u);
    s.Append("yz"); // needs 302
    // The append needs 301 characters plus a terminator, 302 bytes, and the new capacity is that
    // need plus the old capacity: 302 + 300 = 602.
    EXPECT_EQ(s.capacity, 602u);
    EXPECT_EQ(s.length, 301u);
    EXPECT_EQ(s.data[301], '\0');
}

TEST(StringLong, AppendCharGrowsOnlyWhenTheTerminatorWouldNotFit)
{
    LStringLong s(std::string(300, 'x').c_str());
    ASSERT_EQ(s.capacity, 301u);
    s.AppendChar('y');
    // The string is already full (300 + 1 = 301), so 'y' needs 302 bytes and the capacity becomes
    // 302 + 301 = 603.
    EXPECT_EQ(s.capacity, 603u);
    EXPECT_EQ(std::string(s.Text()), std::string(300, 'x') + "y");

    LStringLong t(std::string(300, 'x').c_str());
    // Reserving exactly 302 leaves room for 'y' and the terminator, so AppendChar does not grow
    // the block again.
    t.Reserve(302);
    t.AppendChar('y');
    EXPECT_EQ(t.capacity, 302u);
    EXPECT_EQ(t.length, 301u);
    EXPECT_EQ(t.data[301], '\0');
}

TEST(StringLong, ReserveKeepsTheTextAndNeverShrinks)
{
    LStringLong s("hello");
    s.Reserve(1000);
    EXPECT_EQ(s.capacity, 1000u);
    EXPECT_STREQ(s.Text(), "hello");
    // A Reserve below the current capacity does nothing.
    s.Reserve(10);
    EXPECT_EQ(s.capacity, 1000u);
}

TEST(StringLong, CopiesAndAssignments)
{
    LStringLong empty;
    // Copying a string that has no block leaves the copy without one as well: data stays null and
    // capacity 0.
    LStringLong copy(empty);
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.capacity, 0u);

    LStringLong s;
    s.Reserve(500);
    s.Append("text");
    LStringLong t(s);
    // A copy is sized to the text, 4 + 1 = 5, not to the 500 the source reserved.
    EXPECT_EQ(t.capacity, 5u);
    EXPECT_STREQ(t.Text(), "text");

    LStringLong u("other");
    u = s;
    EXPECT_EQ(u.capacity, 5u);
    EXPECT_STREQ(u.Text(), "text");
    // Assigning a string with no block frees the target's block instead of keeping an empty text.
    u = empty;
    EXPECT_EQ(u.data, nullptr);

    // Self-assignment keeps the text (through a reference, which is how it
    // happens in real code, and which the compiler does not flag).
    const LStringLong& same = t;
    t = same;
    EXPECT_STREQ(t.Text(), "text");

    LStringLong moved(std::move(t));
    EXPECT_STREQ(moved.Text(), "text");
    // The move takes the block and leaves the source with no data.
    EXPECT_EQ(t.data, nullptr);
}

TEST(StringLong, AssignAndAppendFromItself)
{
    LStringLong s("abcdef");
    // The source points into the block being replaced, and capacity drops from 7 to 5, so the text
    // has to be copied out before the old block is released.
    s.Assign(s.data + 2);
    EXPECT_STREQ(s.Text(), "cdef");
    EXPECT_EQ(s.capacity, 5u);
    // Appending its own text forces a move of the block in the middle of the copy.
    s.Append(s.data);
    EXPECT_STREQ(s.Text(), "cdefcdef");
    // data + 4 is the second "cdef" of "cdefcdef", so again the source lies inside the string
    // being extended.
    s.Append(s.data + 4);
    EXPECT_STREQ(s.Text(), "cdefcdefcdef");
    s.Assign(nullptr);
    EXPECT_STREQ(s.Text(), "");
    EXPECT_EQ(s.length, 0u);
}

TEST(StringLong, AssignWide)
{
    // The units are a 1-byte, a 2-byte and a 3-byte character, then a surrogate pair that joins
    // into 4 bytes, then a lone low surrogate that becomes the 3-byte U+FFFD: 1 + 2 + 3 + 4 + 3 =
    // 13.
    const std::uint16_t units[] = {'G', 0xFC, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0};
    LStringLong s("old");
    s.AssignWide(units);
    EXPECT_STREQ(s.Text(), "G\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(s.length, 13u);
    s.AssignWide(nullptr);
    EXPECT_STREQ(s.Text(), "");
    // 5000 units at 3 bytes each give 15000 bytes, well past the first 260-byte block.
    std::vector<std::uint16_t> many(5000, 0x20AC);
    many.push_back(0);
    s.AssignWide(many.data());
    EXPECT_EQ(s.length, 15000u);
}

TEST(StringLong, FormatReplacesAndAppendFormatAppends)
{
    LStringLong s("old text");
    // Format replaces the old text and returns the new length, 5 for "12-ab".
    EXPECT_EQ(s.Format("%d-%s", 12, "ab"), 5u);
    EXPECT_STREQ(s.Text(), "12-ab");
    EXPECT_GE(s.capacity, 260u);
    // 2.25 is held exactly in binary, and the tie rounds to even, so "%05.1f" gives "2.2" padded
    // to "002.2".
    s.AppendFormat("/%05.1f", 2.25);
    EXPECT_STREQ(s.Text(), "12-ab/002.2");
    std::string big(5000, 'q');
    // 5000 bytes pass any fixed 260-byte buffer, so the appended text is the full string, not a
    // cut one.
    s.AppendFormat("%s", big.c_str());
    EXPECT_EQ(s.length, 11u + 5000u);
    EXPECT_EQ(std::string(s.data + 11), big);
}

TEST(StringLong, FormatMayReadItsOwnText)
{
    LStringLong s("music");
    // The argument points into the text that Format is replacing.
    s.Format("%s/%s", s.Text(), "side a");
    EXPECT_STREQ(s.Text(), "music/side a");
    s.Format("[%s]", s.Text());
    EXPECT_STREQ(s.Text(), "[music/side a]");
    // Growth while the argument is read.
    LStringLong t("0123456789");
    // Each round appends the string to itself and doubles it: 10 * 2^8 = 2560.
    for (int i = 0; i < 8; ++i)
        t.AppendFormat("%s", t.Text());
    EXPECT_EQ(t.length, 2560u);
    EXPECT_EQ(std::string(t.data, 20), "01234567890123456789");
    // At 1000 bytes, longer than 260, the argument still has to be read from the old block after
    // the string starts to grow.
    LStringLong big(std::string(1000, 'b').c_str());
    big.Format("<%s>", big.Text());
    EXPECT_EQ(std::string(big.Text()), "<" + std::string(1000, 'b') + ">");
}

TEST(StringLong, PutCharKeepsRoomForTheTerminator)
{
    LStringLong s;
    for (int i = 0; i < 2000; ++i) {
        // After each character length stays below capacity, so the caller can write the terminator
        // without growing, as the line after the loop does.
        LStringPutChar(&s, static_cast<char>('a' + i % 26));
        ASSERT_LT(s.length, s.capacity);
    }
    s.data[s.length] = '\0';
    EXPECT_EQ(s.length, 2000u);
    EXPECT_EQ(s.Text()[1999], static_cast<char>('a' + 1999 % 26));
}

TEST(ByteBuffer, GrowsFromNothing)
{
    LStringLong target;
    LByteBuffer writer(&target);
    writer.Append("abc", 3);
    EXPECT_EQ(target.length, 3u);
    // From no block, the writer's first growth gives at least 260 bytes.
    EXPECT_GE(target.capacity, 260u);
    writer.Terminate();
    EXPECT_STREQ(target.Text(), "abc");
}

TEST(ByteBuffer, GrowsByFourThenDoubling)
{
    LStringLong target;
    target.Reserve(10);
    LByteBuffer writer(&target);
    writer.Append("123456789", 9); // 9 < 10: fits
    EXPECT_EQ(target.capacity, 10u);
    // Growth starts once the length reaches the capacity, so the terminator always has room; the
    // first growth multiplies by four: 10 * 4 = 40.
    writer.Append("x", 1); // reaches 10
    EXPECT_EQ(target.capacity, 40u);
    std::string chunk(60, 'c');
    writer.Append(chunk.data(), chunk.size()); // 70: 160 is the first of 160, 320...
    EXPECT_EQ(target.capacity, 160u);
    std::string huge(1000, 'h');
    // After the first growth the capacity doubles until it is past the need: 160 to 640 is too
    // small for 1070, so it goes on to 1280.
    writer.Append(huge.data(), huge.size()); // 1070: 640, 1280
    EXPECT_EQ(target.capacity, 1280u);
    writer.Terminate();
    EXPECT_EQ(std::string(target.Text()), "123456789x" + chunk + huge);
}

TEST(ByteBuffer, AppendsItsOwnBytesAcrossAGrowth)
{
    LStringLong target;
    target.Reserve(8);
    LByteBuffer writer(&target);
    writer.Append("abcdefg", 7);
    // The source is the target's own block, and 14 bytes pass the 8 reserved, so the bytes have to
    // be read correctly while the block moves.
    writer.Append(target.data, 7);
    writer.Terminate();
    EXPECT_STREQ(target.Text(), "abcdefgabcdefg");
}

} // namespace

// UTF-8 decoding and encoding, checked against glibc's iconv.

#include "foundation/text/LUtf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace {

// What iconv makes of the bytes: the code points before the first error, and
// whether it converted everything.
struct IconvResult
{
    // The code points iconv produced before its first error, or all of them.
    std::vector<std::uint32_t> codePoints;
    // True only when iconv reported no error and used up every input byte.
    bool complete;
};

IconvResult IconvDecode(const std::string& bytes)
{
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Each input byte yields at most one code point, so bytes + 1 slots always suffice.
    std::vector<std::uint32_t> out(bytes.size() + 1);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size() * 4;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Only the slots iconv actually wrote are kept: the bytes used divided by 4.
    out.resize((out.size() * 4 - outLeft) / 4);
    return {out, r != static_cast<std::size_t>(-1) && inLeft == 0};
}

std::vector<std::uint32_t> OursDecode(const std::string& bytes, int* status)
{
    // The slots start as a sentinel value: if the decoder left any unwritten before its
    // terminator, the sentinel would reach the result and the comparison would fail.
    std::vector<std::uint32_t> out(bytes.size() + 2, 0xDEADBEEF);
    *status = LUtf8ToCodePoints(out.data(), bytes.c_str(), out.size());
    std::vector<std::uint32_t> result;
    for (std::uint32_t cp : out) {
        if (cp == 0)
            break;
        result.push_back(cp);
    }
    return result;
}

struct DecodeCase
{
    const char* name;
    std::string bytes;
    // Whether the bytes are complete, well-formed UTF-8.
    bool wellFormed;
};

TEST(Utf8Decode, AgreesWithIconv)
{
    const std::vector<DecodeCase> cases = {
        {"ascii", "hello", true},
        {"two-byte", "caf\xC3\xA9", true},
        {"three-byte", "\xE2\x82\xAC", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"largest", "\xF4\x8F\xBF\xBF", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"first after surrogates", "\xEE\x80\x80", true},
        {"smallest three-byte", "\xE0\xA0\x80", true},
        {"smallest four-byte", "\xF0\x90\x80\x80", true},
        {"overlong NUL", "\xC0\x80", false},
        {"overlong slash", "\xC1\xAF", false},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"encoded high surrogate", "\xED\xA0\x80", false},
        {"encoded low surrogate", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80", false},
        {"FE", "a\xFE", false},
        {"stray continuation", "a\x80z", false},
        {"truncated two-byte", "ab\xC3", false},
        {"truncated three-byte", "ab\xE2\x82", false},
        {"truncated four-byte", "x\xF0\x9F\x98", false},
        {"bad continuation", "x\xE2\x28\xA1", false},
        {"good then bad", "\xC3\xA9\xC3\xA9\xFFzz", false},
    };
    for (const auto& c : cases) {
        int status = -1;
        std::vector<std::uint32_t> ours = OursDecode(c.bytes, &status);
        IconvResult theirs = IconvDecode(c.bytes);
        // This first checks the table against iconv, so a wrong wellFormed entry is caught
        // separately from a decoder fault.
        EXPECT_EQ(theirs.complete, c.wellFormed) << c.name << " (iconv)";
        EXPECT_EQ(status, c.wellFormed ? kUtf8Complete : kUtf8IllFormed) << c.name;
        // On ill-formed input both sides must keep exactly the code points before the first error,
        // so the decoder stops there rather than substituting.
        EXPECT_EQ(ours, theirs.codePoints) << c.name;
    }
}

TEST(Utf8Decode, RandomBytesAgreeWithIconv)
{
    // A fixed seed makes every failing round reproducible by its number.
    std::mt19937 rng(20261210);
    // Bytes drawn mostly from the interesting ranges: leads, continuations, ASCII.
    const std::vector<unsigned char> pool = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                             0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF,
                                             0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFC, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // Each round is 1 to 8 bytes, short enough that most rounds mix leads, continuations and
        // ASCII.
        int len = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < len; ++i)
            bytes.push_back(static_cast<char>(pool[rng() % pool.size()]));
        int status = -1;
        std::vector<std::uint32_t> ours = OursDecode(bytes, &status);
        IconvResult theirs = IconvDecode(bytes);
        ASSERT_EQ(ours, theirs.codePoints) << "round " << round;
        ASSERT_EQ(status == kUtf8Complete, theirs.complete) << "round " << round;
    }
}

TEST(Utf8Decode, BoundStopsBeforeTheSequenceThatReachesIt)
{
    std::uint32_t out[4] = {9, 9, 9, 9};
    // Three code points and a terminator fill the four slots exactly.
    EXPECT_EQ(LUtf8ToCodePoints(out, "abc", 4), kUtf8Complete);
    EXPECT_EQ(out[2], 'c');
    EXPECT_EQ(out[3], 0u);
    // "abcd" would need five slots, so the decoder stops with OutputFull and still writes the
    // terminator into out[3].
    EXPECT_EQ(LUtf8ToCodePoints(out, "abcd", 4), kUtf8OutputFull);
    EXPECT_EQ(out[3], 0u);
    // A two-byte character whose bytes would reach the bound is not taken.
    EXPECT_EQ(LUtf8ToCodePoints(out, "ab\xC3\xA9", 4), kUtf8OutputFull);
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 0u);
    // Empty input writes only the terminator.
    EXPECT_EQ(LUtf8ToCodePoints(out, "", 1), kUtf8Complete);
    EXPECT_EQ(out[0], 0u);
    out[0] = 7;
    // With no room at all nothing is written, not even a terminator, so out[0] keeps its 7.
    EXPECT_EQ(LUtf8ToCodePoints(out, "x", 0), kUtf8OutputFull);
    EXPECT_EQ(out[0], 7u);
}

TEST(Utf8Encode, EveryCodePointAgreesWithIconv)
{
    std::vector<std::uint32_t> all;
    // Every scalar value from 1 to 0x10FFFF is listed, with the surrogate range left out because
    // UTF-8 cannot encode it.
    for (std::uint32_t cp = 1; cp < 0x110000; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(cp);
    // At most 4 bytes per code point plus a terminator; the size is taken before the 0 code point
    // is pushed.
    std::vector<char> ours(all.size() * 4 + 1);
    all.push_back(0);
    ASSERT_EQ(LCodePointsToUtf8(ours.data(), all.data(), ours.size()), kUtf8Complete);

    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    std::vector<char> theirs(ours.size());
    char* in = reinterpret_cast<char*>(all.data());
    // iconv is given every code point except the trailing 0.
    std::size_t inLeft = (all.size() - 1) * 4;
    char* o = theirs.data();
    std::size_t outLeft = theirs.size();
    ASSERT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    std::size_t produced = theirs.size() - outLeft;
    // Our output's length equals iconv's, so it holds no early terminator.
    ASSERT_EQ(std::strlen(ours.data()), produced);
    EXPECT_EQ(std::memcmp(ours.data(), theirs.data(), produced), 0);

    // And our decoder reads it all back.
    std::vector<std::uint32_t> back(produced + 1);
    EXPECT_EQ(LUtf8ToCodePoints(back.data(), ours.data(), back.size()), kUtf8Complete);
    // all.size() includes the trailing 0, so the comparison also checks that the terminator lands
    // right after the last code point.
    back.resize(all.size());
    EXPECT_EQ(back, all);
}

TEST(Utf8Encode, InvalidValuesBecomeReplacementsAndOutputIsBounded)
{
    char buf[16];
    const std::uint32_t surrogate[] = {'a', 0xD800, 0};
    // A surrogate is replaced by U+FFFD, the status becomes IllFormed, and the text before it is
    // kept.
    EXPECT_EQ(LCodePointsToUtf8(buf, surrogate, sizeof buf), kUtf8IllFormed);
    EXPECT_STREQ(buf, "a\xEF\xBF\xBD");
    const std::uint32_t tooBig[] = {0x110000, 0};
    EXPECT_EQ(LCodePointsToUtf8(buf, tooBig, sizeof buf), kUtf8IllFormed);
    EXPECT_STREQ(buf, "\xEF\xBF\xBD");

    // A 4-byte character that would pass the end is left out whole.
    const std::uint32_t text[] = {'a', 'b', 0x1F600, 'c', 0};
    char small[6];
    std::memset(small, 'Z', sizeof small);
    // "ab" plus the 4-byte character is 6 bytes with no room for a terminator, so the character is
    // dropped and the 'c' after it is not written either.
    EXPECT_EQ(LCodePointsToUtf8(small, text, 6), kUtf8OutputFull);
    EXPECT_STREQ(small, "ab");
    char exact[7];
    // With 7 bytes the character and the terminator both fit, but the 'c' does not, so the status
    // is still OutputFull.
    EXPECT_EQ(LCodePointsToUtf8(exact, text, 7), kUtf8OutputFull);
    EXPECT_STREQ(exact, "ab\xF0\x9F\x98\x80");
}

TEST(Utf16, NonBmpBecomesSurrogatePairs)
{
    std::uint16_t units[8];
    // The 4-byte character becomes the two units of a surrogate pair.
    EXPECT_EQ(LUtf8ToWide(units, "a\xF0\x9F\x98\x80z", 8), kUtf8Complete);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(units[2], 0xDE00);
    EXPECT_EQ(units[3], 'z');
    EXPECT_EQ(units[4], 0);

    // Room for one unit only: the pair is not started.
    EXPECT_EQ(LUtf8ToWide(units, "a\xF0\x9F\x98\x80", 3), kUtf8OutputFull);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 0);

    // Where one unit must hold a character, it is U+FFFD.
    EXPECT_EQ(LUtf8ToUcs2(units, "a\xF0\x9F\x98\x80z", 8), kUtf8IllFormed);
    EXPECT_EQ(units[1], 0xFFFD);
    EXPECT_EQ(units[2], 'z');

    // The overlong pair ends the conversion: "ok" is kept and units[2] is the terminator.
    EXPECT_EQ(LUtf8ToWide(units, "ok\xC0\x80", 8), kUtf8IllFormed);
    EXPECT_EQ(units[2], 0);
}

TEST(Utf16, RoundTripAgainstIconv)
{
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF";
    std::vector<std::uint16_t> units(64);
    ASSERT_EQ(LUtf8ToWide(units.data(), text.c_str(), units.size()), kUtf8Complete);
    std::size_t count = 0;
    // Counts units up to the terminator, so the comparison below covers only what was converted.
    while (units[count])
        ++count;

    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<std::uint16_t> theirs(64);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = reinterpret_cast<char*>(theirs.data());
    std::size_t outLeft = theirs.size() * 2;
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // The pair count matches iconv's UTF-16 output, which shows that the character outside the BMP
    // became exactly two units.
    ASSERT_EQ(count, (theirs.size() * 2 - outLeft) / 2);
    EXPECT_TRUE(std::equal(units.begin(), units.begin() + count, theirs.begin()));

    char back[64];
    EXPECT_EQ(LWideToUtf8(back, units.data(), sizeof back), kUtf8Complete);
    EXPECT_EQ(std::string(back), text);
}

TEST(Utf16, WideToUtf8IsBoundedAndJoinsPairs)
{
    const std::uint16_t units[] = {'a', 0xD83D, 0xDE00, 0x20AC, 0};
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    // 'a' plus a 4-byte character would need 6 bytes, so only "a" fits in 4, and buf[4] still
    // holding 'Z' shows nothing was written past the bound.
    EXPECT_EQ(LWideToUtf8(buf, units, 4), kUtf8OutputFull);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(buf[4], 'Z');
    // With 6 bytes the pair joins into one 4-byte character, but the 3 bytes after it do not fit.
    EXPECT_EQ(LWideToUtf8(buf, units, 6), kUtf8OutputFull);
    EXPECT_STREQ(buf, "a\xF0\x9F\x98\x80");
    EXPECT_EQ(LWideToUtf8(buf, units, sizeof buf), kUtf8Complete);
    EXPECT_STREQ(buf, "a\xF0\x9F\x98\x80\xE2\x82\xAC");

    const std::uint16_t lone[] = {0xDC00, 'x', 0xD800, 0};
    // Each lone surrogate becomes U+FFFD and conversion goes on past it, so the 'x' between them
    // survives.
    EXPECT_EQ(LWideToUtf8(buf, lone, sizeof buf), kUtf8IllFormed);
    EXPECT_STREQ(buf, "\xEF\xBF\xBDx\xEF\xBF\xBD");

    // The source count bounds what is read, even inside a pair.
    EXPECT_EQ(LWideToUtf8(buf, units, sizeof buf, 2), kUtf8IllFormed);
    EXPECT_STREQ(buf, "a\xEF\xBF\xBD");
}

TEST(Utf8CopyWhole, CopiesWholeCharactersOnly)
{
    char buf[8];
    // Two 2-byte characters fill 4 bytes with no room for the terminator, so only the first is
    // copied.
    EXPECT_EQ(LUtf8CopyWhole(buf, "\xC3\xA9\xC3\xA9", 4), 2u);
    EXPECT_STREQ(buf, "\xC3\xA9");
    EXPECT_EQ(LUtf8CopyWhole(buf, "\xC3\xA9\xC3\xA9", 5), 4u);
    // A bound of 1 holds only the terminator.
    EXPECT_EQ(LUtf8CopyWhole(buf, "abc", 1), 0u);
    EXPECT_STREQ(buf, "");
    // A null source gives an empty string and 0.
    EXPECT_EQ(LUtf8CopyWhole(buf, nullptr, 8), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(Utf8CopyWhole, NeverReadsPastTheTerminator)
{
    // A lead byte announcing four bytes right before the end of an exactly
    // sized heap block: AddressSanitizer catches any read past it.
    char* src = new char[3];
    src[0] = 'a';
    src[1] = static_cast<char>(0xF0);
    src[2] = '\0';
    char buf[16];
    // The stray lead byte is kept: it may be a byte of a file name.
    EXPECT_EQ(LUtf8CopyWhole(buf, src, sizeof buf), 2u);
    EXPECT_STREQ(buf, "a\xF0");
    std::uint32_t cps[8];
    // The decoder reports the cut-off sequence as ill-formed and puts its terminator right after
    // 'a'.
    EXPECT_EQ(LUtf8ToCodePoints(cps, src, 8), kUtf8IllFormed);
    EXPECT_EQ(cps[1], 0u);
    delete[] src;
}

// File names in other encodings: whatever is not a well-formed character is
// copied byte for byte, so the copy still names the same file; a bound only
// ever cuts before a whole well-formed character.
TEST(Utf8CopyWhole, KeepsEveryByteOfANameThatIsNotUtf8)
{
    const char* const names[] = {
        "Men\xFC.wav", // Latin-1 "Menü"
        "Caf\xFD.wav",
        "x\xFE.mp3",
        "y\xFF.wav",
        "\xFC\xFD\xFE\xFF.wav",
        "s\xED\xA0\x80\xED\xB0\x80.wav", // a surrogate pair encoded as CESU-8
        "o\xC0\xAF.wav",                 // an overlong "/"
        "o\xE0\x80\xAF.wav",             // the same, three bytes long
        "t\xE2\x82.wav",                 // a character cut short
        "u\xF8\x88\x80\x80\x80.wav",     // an old five-byte form
    };
    for (const char* name : names) {
        char buf[260];
        // A name that fits comes back byte for byte, with its full length as the result.
        EXPECT_EQ(LUtf8CopyWhole(buf, name, sizeof buf), std::strlen(name)) << name;
        EXPECT_STREQ(buf, name);
        // Cut by the bound: the bytes before the cut are the name's own.
        for (std::size_t size = 1; size <= std::strlen(name) + 1; ++size) {
            const std::size_t copied = LUtf8CopyWhole(buf, name, size);
            EXPECT_LT(copied, size);
            EXPECT_EQ(std::string(buf), std::string(name, copied)) << name << " " << size;
        }
    }
    // A well-formed character is still never split by the bound.
    char small[4];
    // 'a' plus the 3-byte character would fill all 4 bytes with no room for the terminator, so
    // only 'a' is copied.
    EXPECT_EQ(LUtf8CopyWhole(small, "a\xE2\x82\xAC", sizeof small), 1u);
    // The stray byte is copied as a single byte, and the well-formed character after it is still
    // not split.
    EXPECT_EQ(LUtf8CopyWhole(small, "\xFC\xE2\x82\xAC", sizeof small), 1u);
    EXPECT_STREQ(small, "\xFC");
}

TEST(Utf8ShownText, ReplacesEachByteThatIsNoCharacter)
{
    EXPECT_EQ(LUtf8ShownText("Men\xC3\xBC.wav"), "Men\xC3\xBC.wav");
    // Each byte that is not part of a well-formed character becomes one U+FFFD.
    EXPECT_EQ(LUtf8ShownText("Men\xFC.wav"), "Men\xEF\xBF\xBD.wav");
    // The overlong pair yields two replacements, one per byte.
    EXPECT_EQ(LUtf8ShownText("o\xC0\xAF"), "o\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(LUtf8ShownText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Whatever bytes the input holds, the shown text is valid UTF-8.
    EXPECT_TRUE(LUtf8IsValid(LUtf8ShownText("t\xE2\x82\xFF.wav").c_str()));
    // A null text is shown as empty.
    EXPECT_EQ(LUtf8ShownText(nullptr), "");
}

TEST(Utf8Boundary, BoundaryBefore)
{
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The string holds a 1-, 2-, 3- and 4-byte character starting at offsets 0, 1, 3 and 6; a cut
    // inside a character moves back to that character's start, so 8 becomes 6, and the end, 10,
    // stays 10.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10},
    };
    for (auto [cut, expected] : cases)
        EXPECT_EQ(LUtf8BoundaryBefore(s.c_str(), cut), expected) << "cut " << cut;
    // With no lead byte before the cut, the cut of 5 is returned unchanged.
    EXPECT_EQ(LUtf8BoundaryBefore("\x80\x80\x80\x80\x80", 5), 5u);
}

} // namespace

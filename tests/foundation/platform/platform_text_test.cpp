/*
 * Tests two kinds of text parsing. The first is the tokenizer that splits a command line into
 * words. The second is the version readers for a bundle version text, a kernel release and an
 * os-release file. Tokens drains the tokenizer by calling Next until it returns false, copying the
 * token's text after each call. The case tables pair each input with the words or numbers it must
 * give.
 */
#include "foundation/platform/LArgTokenizer.h"
#include "foundation/platform/LVersionInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> tokens;
    LArgTokenizer tokenizer(text);
    // A false from Next ends the list, so an empty quoted word stops it even with words after it.
    while (tokenizer.Next())
        tokens.emplace_back(tokenizer.token.Text());
    return tokens;
}

TEST(ArgTokenizer, WordsQuotesAndEscapedBlanks)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"tool a b", {"tool", "a", "b"}},
        {"  \t tool   a\n", {"tool", "a"}},
        {"\"/Volumes/My Disk/tool\" -x", {"/Volumes/My Disk/tool", "-x"}},
        {"tool My\\ File.wav", {"tool", "My File.wav"}},
        {"tool C:\\path\\x", {"tool", "C:\\path\\x"}},
        {"tool \"\" last", {"tool"}},
        {"tool \"unclosed quote", {"tool", "unclosed quote"}},
        {"tool \"a b\"c", {"tool", "a b", "c"}},
        {"caf\xc3\xa9 \xe2\x82\xac", {"caf\xc3\xa9", "\xe2\x82\xac"}},
        {"", {}},
        {"   ", {}},
        {nullptr, {}},
    };
    // A backslash before a blank joins that blank into the word, while other backslashes stay. A
    // quote closes a word even when text follows it, and an unclosed quote runs to the end of the
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << (c.text ? c.text : "(null)");
}

TEST(ArgTokenizer, CountsTheWordsAfterTheFirst)
{
    // The quoted "b c" counts as one word: a, b c and d make 3.
    EXPECT_EQ(LCountArgTokensAfterFirst("tool a \"b c\" d"), 3u);
    EXPECT_EQ(LCountArgTokensAfterFirst("tool"), 0u);
    EXPECT_EQ(LCountArgTokensAfterFirst(""), 0u);
}

TEST(BundleVersion, ReadsMajorAndMinor)
{
    struct Case
    {
        const char* text;
        bool ok;
        int major;
        int minor;
    } cases[] = {
        {"3.00", true, 3, 0}, {"V 3.00", true, 3, 0}, {"Version 2.15", true, 2, 15}, {"2.1.3", true, 2, 1},
        {"7", true, 7, 0},    {"V3.00", false, 0, 0}, // 'V' without a blank: nothing to read after it
        {"", false, 0, 0},    {nullptr, false, 0, 0}, {"beta", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a failed read writes 0 to both numbers rather than leaving
        // them as they were.
        int major = -1, minor = -1;
        EXPECT_EQ(LGetBundleVersion(c.text, &major, &minor), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST(OsVersion, KernelReleaseTexts)
{
    int major = 0, minor = 0;
    // Only the first two numbers are read; the third part and the suffix are ignored.
    EXPECT_TRUE(LParseKernelRelease("6.1.0-18-amd64", &major, &minor));
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 1);
    EXPECT_TRUE(LParseKernelRelease("5.10.0", &major, &minor));
    EXPECT_EQ(minor, 10);
    EXPECT_FALSE(LParseKernelRelease("linux", &major, &minor));
    // A release with no minor number fails.
    EXPECT_FALSE(LParseKernelRelease("6", &major, &minor));
}

TEST(OsVersion, OsReleaseFile)
{
    LOsVersion version;
    // Comment lines are skipped, a CR before the line break is dropped, and double quotes around a
    // value are removed.
    LParseOsRelease("# comment\n"
                    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                    "NAME=\"Debian GNU/Linux\"\n"
                    "VERSION_ID=\"12\"\r\n"
                    "ID=debian\n"
                    "ID_LIKE=ubuntu\n"
                    "HOME_URL=\"https://www.debian.org/\"",
                    &version);
    EXPECT_STREQ(version.prettyName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_STREQ(version.versionId, "12");
    EXPECT_STREQ(version.id, "debian");

    LOsVersion quoted;
    // Inside double quotes a backslash escapes the next character, so \" and \$ come out as " and
    // $. Single quotes are removed too.
    LParseOsRelease("PRETTY_NAME=\"A \\\"quoted\\\" \\$name\"\nID='single'\n", &quoted);
    EXPECT_STREQ(quoted.prettyName, "A \"quoted\" $name");
    EXPECT_STREQ(quoted.id, "single");
}

TEST(OsVersion, RunningSystem)
{
    const LOsVersion& version = LGetOsVersion();
    EXPECT_GT(version.kernelMajor, 0);
    EXPECT_TRUE(LIsKernelAtLeast(version.kernelMajor, version.kernelMinor));
    // One major number above the running kernel is never reached.
    EXPECT_FALSE(LIsKernelAtLeast(version.kernelMajor + 1, 0));
    EXPECT_TRUE(LIsSupportedSystem()); // the tests of child processes rely on it
}

} // namespace

/*
 * Builds disc compilation trees in memory and from real folders, then checks how names are made
 * unique, stored in byte order and converted to well-formed UTF-8, how folder sizes add up, and
 * how links are handled. It also tests two helpers the compilation relies on: wave-format
 * detection and NFC composition. AddFile and AddFolder create each node, name it with SetName, and
 * then hand it to AddChild. AddChild places it under its final, possibly numbered, name and
 * returns it, or returns nullptr. AddPath reads the file system itself and keeps the links it
 * leaves out for LeftOut to report.
 */
#include "burn/audiocd/LRiffIsPcmWave.h"
#include "burn/image/LDiscNode.h"
#include "burn/unicode/LNfc.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// Every file gets the same source and the given size. The name is set before AddChild so that the
// collision handling sees it. The returned pointer is whatever AddChild gives back: the node under
// its final name, or nullptr when `folder` is a file.
LDiscNode* AddFile(LDiscNode* folder, const std::string& name, uint64_t size = 1)
{
    auto* node = new LDiscNode("/src/file", false, nullptr, size, 0);
    node->SetName(name.c_str());
    return folder->AddChild(node);
}

LDiscNode* AddFolder(LDiscNode* folder, const std::string& name)
{
    // The size passed here is ignored: FolderSizesSumEverythingBelow shows that a folder starts at
    // 0 whatever size it is given.
    auto* node = new LDiscNode(nullptr, true, nullptr, 12345, 0);
    node->SetName(name.c_str());
    return folder->AddChild(node);
}

// Reads each child's own name, not its map key, in the map's iteration order, which
// ChildrenInByteOrder shows to be byte order.
std::vector<std::string> Names(const LDiscNode& folder)
{
    std::vector<std::string> names;
    for (const auto& [key, child] : folder.children)
        names.push_back(child->name);
    return names;
}

// Numbers start at 2 and go before the extension: a.txt, a2.txt, a3.txt. The comma expression adds
// Song.wav and then checks the second add.
TEST(DiscCompilation, CollidingNamesGetNumbers)
{
    LDiscCompilation compilation("Disc");
    LDiscNode* root = compilation.Root();
    EXPECT_STREQ("a.txt", AddFile(root, "a.txt")->name);
    EXPECT_STREQ("a2.txt", AddFile(root, "a.txt")->name);
    EXPECT_STREQ("a3.txt", AddFile(root, "a.txt")->name);
    EXPECT_STREQ("Song2.wav", (AddFile(root, "Song.wav"), AddFile(root, "Song.wav"))->name);

    // A 255-byte name that collides is trimmed so that title plus number is 250 bytes: 249 'n'
    // followed by "2".
    const std::string longName(255, 'n');
    AddFile(root, longName);
    EXPECT_EQ(std::string(249, 'n') + "2", AddFile(root, longName)->name);
}

// Adds x2.txt through x1998.txt (1997 names), then x.txt, and then two more x.txt. The first of
// those two becomes x1999.txt. The second keeps x1999.txt as well, so that key appears twice, and
// the total is 1997 + 1 + 2 = 2000 children.
TEST(DiscCompilation, NumberedNamesSearchUpTo1999AndThenKeepTheLast)
{
    LDiscCompilation compilation("Disc");
    LDiscNode* root = compilation.Root();
    // Names that already look like variants are passed over...
    for (int n = 2; n <= 1998; ++n)
        AddFile(root, 'x' + std::to_string(n) + ".txt");
    AddFile(root, "x.txt");
    EXPECT_STREQ("x1999.txt", AddFile(root, "x.txt")->name);
    // ...and once 1999 is taken too, it is kept all the same.
    LDiscNode* last = AddFile(root, "x.txt");
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("x1999.txt", last->name);
    EXPECT_EQ(2u, root->children.count("x1999.txt"));
    EXPECT_EQ(2000u, root->children.size());
}

// The number a colliding name gets is the lowest one free, whatever other
// names in the folder look like numbered ones.
TEST(DiscCompilation, CollidingNameTakesTheLowestFreeNumber)
{
    // Every numbered variant of the long name is 250 bytes, and so is the expected "10" form: 248
    // 'n' plus two digits.
    const std::string longName(255, 'n');
    std::vector<std::string> longVariants{longName};
    for (int n = 2; n <= 9; ++n)
        longVariants.push_back(std::string(249, 'n') + std::to_string(n));
    struct Case
    {
        std::vector<std::string> present;
        std::string added;
        std::string expected;
    };
    // In the second case, "a02.txt", "a2.doc", "a2.txtx", "a2" and "ab2.txt" do not count as taken
    // numbers, so 2 is still free. With the empty title, 2 and 3 are taken and 10 does not block
    // 4. For "b", b2 through b10 are taken, while b11x, b011 and b1 are not numbers of the title,
    // so the answer is b11. ".hidden" gets its number at the end, so the leading dot is not read
    // as the start of an extension.
    const Case cases[] = {
        {{"a.txt", "a2.txt", "a4.txt"}, "a.txt", "a3.txt"},
        {{"a.txt", "a02.txt", "a2.doc", "a2.txtx", "a2", "ab2.txt"}, "a.txt", "a2.txt"},
        {{"a.txt", "a2.txt", "a3.txt", "a4.txt", "a5.txt", "a6.txt", "a7.txt", "a8.txt", "a9.txt"},
         "a.txt",
         "a10.txt"},
        {{"", "2", "3", "10"}, "", "4"},
        // Numbers of every count of digits, and look-alikes that are not
        // the title's, side by side in one folder.
        {{"b", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "b10", "b12", "b100", "b1000", "b11x", "b011",
          "b1", "b2000"},
         "b",
         "b11"},
        {{".hidden", ".hidden2"}, ".hidden", ".hidden3"},
        // Past nine the number takes one byte more of the title's room.
        {longVariants, longName, std::string(248, 'n') + "10"},
    };
    for (const Case& c : cases) {
        LDiscCompilation compilation("Disc");
        // Asserting that each present name is kept unchanged makes sure the setup itself was not
        // renumbered before the case is checked.
        for (const std::string& name : c.present)
            ASSERT_STREQ(name.c_str(), AddFile(compilation.Root(), name)->name);
        EXPECT_EQ(c.expected, AddFile(compilation.Root(), c.added)->name) << c.added;
    }
}

TEST(DiscCompilation, AddingToAFileFails)
{
    LDiscCompilation compilation("Disc");
    LDiscNode* file = AddFile(compilation.Root(), "f");
    EXPECT_EQ(nullptr, AddFile(file, "g"));
    EXPECT_TRUE(file->children.empty());
}

// b holds 1 + 5000 = 5001 bytes. Rounded up to 2048-byte blocks, that is 1 block plus 3 blocks,
// i.e. 2048 + 6144. a adds its own 2048-byte file to b's total: 5001 + 2048 = 7049, and the root
// carries the same total. subfolderCount counts only a's direct subfolder, b.
TEST(DiscCompilation, FolderSizesSumEverythingBelow)
{
    LDiscCompilation compilation("Disc");
    LDiscNode* a = AddFolder(compilation.Root(), "a");
    LDiscNode* b = AddFolder(a, "b");
    EXPECT_EQ(0u, a->size) << "a folder starts empty whatever size is given";
    AddFile(b, "one", 1);
    AddFile(b, "big", 5000);
    AddFile(a, "two", 2048);
    EXPECT_EQ(5001u, b->size);
    EXPECT_EQ(2048u + 6144u, b->allocatedSize);
    EXPECT_EQ(7049u, a->size);
    EXPECT_EQ(7049u, compilation.Root()->size);
    EXPECT_EQ(1u, a->subfolderCount);
}

// Sorting is by raw bytes, not case or locale. Capitals come before '_', which comes before lower
// case, and the two-byte sequence, whose first byte is above every ASCII byte, comes last.
TEST(DiscCompilation, ChildrenInByteOrder)
{
    LDiscCompilation compilation("Disc");
    for (const char* name : {"a", "B", "\xC3\xA9", "_", "Z"})
        AddFile(compilation.Root(), name);
    EXPECT_EQ((std::vector<std::string>{"B", "Z", "_", "a", "\xC3\xA9"}), Names(*compilation.Root()));
}

// A source made of a single zero byte, or of a byte 1 followed by 'x', is stored with its leading
// marker byte intact. The compilation's label is also the root node's name.
TEST(DiscCompilation, SourceMarkersAndLabel)
{
    LDiscNode dot(std::string(1, '\0').c_str(), false, nullptr, 0, 0);
    EXPECT_EQ(0, dot.source[0]);
    const char parent[] = {1, 'x', 0};
    LDiscNode dotdot(parent, false, nullptr, 0, 0);
    EXPECT_EQ(1, dotdot.source[0]);
    EXPECT_EQ(0, dotdot.source[1]);
    LDiscCompilation compilation("My Disc");
    EXPECT_STREQ("My Disc", compilation.Label());
    EXPECT_STREQ("My Disc", compilation.Root()->name);
}

// Both directory entries become children, and the root's size is 3 + 0 = 3. A path that does not
// exist returns nullptr, with an error that names it.
TEST(DiscCompilation, AddPathReadsFoldersAndReportsMissingOnes)
{
    TempDir dir;
    mkdir(dir.Path("music").c_str(), 0755);
    WriteFileBytes(dir.Path("music/a.wav"), "abc");
    WriteFileBytes(dir.Path("music/b.wav"), "");
    LDiscCompilation compilation("Disc");
    std::string error;
    LDiscNode* music = compilation.AddPath(compilation.Root(), dir.Path("music").c_str(), &error);
    ASSERT_NE(nullptr, music) << error;
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b.wav"}), Names(*music));
    EXPECT_EQ(3u, compilation.Root()->size);
    EXPECT_EQ(nullptr, compilation.AddPath(compilation.Root(), dir.Path("gone").c_str(), &error));
    EXPECT_NE(std::string::npos, error.find("gone"));
}

// A link back into a folder being added would repeat it without end, and
// one that leads nowhere (dangling, or only to itself) names no file: inside
// a folder being added each is left out with a line and the rest of the
// folder goes on; named by the user, it is refused and named.
TEST(DiscCompilation, AddPathLeavesOutLinksThatLeadNowhereOrBack)
{
    TempDir dir;
    mkdir(dir.Path("top").c_str(), 0755);
    mkdir(dir.Path("top/sub").c_str(), 0755);
    WriteFileBytes(dir.Path("top/sub/a.txt"), "a");
    WriteFileBytes(dir.Path("top/z.txt"), "z");
    // "back" points to "..", which leads back to top. "dangling" points to a file that does not
    // exist, and "me" points to itself.
    ASSERT_EQ(0, symlink("..", dir.Path("top/sub/back").c_str()));
    ASSERT_EQ(0, symlink("gone.txt", dir.Path("top/dangling").c_str()));
    ASSERT_EQ(0, symlink("me", dir.Path("top/me").c_str()));
    LDiscCompilation compilation("Disc");
    std::string error;
    LDiscNode* top = compilation.AddPath(compilation.Root(), dir.Path("top").c_str(), &error);
    ASSERT_NE(nullptr, top) << error;
    EXPECT_EQ((std::vector<std::string>{"sub", "z.txt"}), Names(*top));
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), Names(*top->children.find("sub")->second));
    // Sorted before comparing, since the test fixes which lines are reported but not their order.
    std::vector<std::string> leftOut = compilation.LeftOut();
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(
        (std::vector<std::string>{
            dir.Path("top/dangling") + ": a symbolic link that leads nowhere (No such file or directory)",
            dir.Path("top/me") + ": a loop of symbolic links (the link never reaches a file)",
            dir.Path("top/sub/back") + ": a symbolic link loop: it leads back to " + dir.Path("top"),
        }),
        leftOut);

    // Named directly, a dangling link fails with just the path and the system's error text, not
    // the left-out wording.
    EXPECT_EQ(nullptr, compilation.AddPath(compilation.Root(), dir.Path("top/dangling").c_str(), &error));
    EXPECT_EQ(dir.Path("top/dangling") + ": No such file or directory", error);
    EXPECT_EQ(nullptr, compilation.AddPath(compilation.Root(), dir.Path("top/me").c_str(), &error));
    EXPECT_NE(std::string::npos, error.find(dir.Path("top/me") + ": a loop of symbolic links")) << error;

    // A link to a folder outside the one being added is no loop.
    mkdir(dir.Path("other").c_str(), 0755);
    WriteFileBytes(dir.Path("other/b.txt"), "b");
    mkdir(dir.Path("linked").c_str(), 0755);
    ASSERT_EQ(0, symlink(dir.Path("other").c_str(), dir.Path("linked/to-other").c_str()));
    // Two links to the same outside folder are both kept: reaching one folder twice is not a loop.
    ASSERT_EQ(0, symlink(dir.Path("other").c_str(), dir.Path("linked/again").c_str()));
    LDiscNode* linked = compilation.AddPath(compilation.Root(), dir.Path("linked").c_str(), &error);
    ASSERT_NE(nullptr, linked) << error;
    EXPECT_EQ((std::vector<std::string>{"again", "to-other"}), Names(*linked));
}

TEST(DiscCompilation, NamesThatAreNotUtf8BecomeWellFormedDiscNames)
{
    const struct
    {
        std::string local;
        std::string disc;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xE9.txt", "caf\xC3\xA9.txt"},                         // Latin-1 at the end of a word
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},       // Windows Latin-1 quotes
        {"mixed \xC3\xA9 and \xE9", "mixed \xC3\xA9 and \xC3\xA9"}, // UTF-8 kept, the stray byte converted
        {"cut \xE2\x82", "cut \xC3\xA2\xE2\x80\x9A"},               // a sequence cut short
    };
    // SetName must convert a name exactly as LDiscNameFromLocal does.
    for (const auto& c : cases) {
        EXPECT_EQ(c.disc, LDiscNameFromLocal(c.local)) << c.local;
        LDiscNode node("/src/x", false, nullptr, 1, 0);
        node.SetName(c.local.c_str());
        EXPECT_EQ(c.disc, std::string(node.name)) << c.local;
    }
}

// Builds a minimal RIFF file with a LIST chunk before "fmt ", so the reader has to skip over
// unrelated chunks to find the format. The format tag goes in the record's first byte.
std::string Wave(uint16_t tag)
{
    std::string fmt("fmt \x12\0\0\0", 8);
    const char record[18] = {
        static_cast<char>(tag), 0, 2, 0, 0x44, static_cast<char>(0xAC), 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 0, 0};
    fmt.append(record, 18);
    std::string body = "WAVE" + std::string("LIST\x04\0\0\0abcd", 12) + fmt;
    const uint32_t size = static_cast<uint32_t>(body.size());
    return std::string("RIFF") + std::string(reinterpret_cast<const char*>(&size), 4) + body;
}

TEST(DiscCompilation, RiffIsPcmWave)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::string bytes;
        bool pcm;
    };
    // Apart from the PCM case, this covers a non-PCM tag, a header cut short and a WAVE file with
    // no format chunk, and each must be refused.
    const Case cases[] = {
        {"pcm.wav", Wave(1), true},
        {"float.wav", Wave(3), false},
        {"short.wav", "RIFF\x10\0\0", false},
        {"noformat.wav", std::string("RIFF\x04\0\0\0WAVE", 12), false},
    };
    for (const Case& c : cases) {
        WriteFileBytes(dir.Path(c.name), c.bytes);
        LWaveFormatRecord format;
        EXPECT_EQ(c.pcm, LRiffIsPcmWave(&format, dir.Path(c.name).c_str())) << c.name;
        if (c.pcm) {
            EXPECT_EQ(2, format.channels);
            EXPECT_EQ(44100u, format.samplesPerSecond);
            EXPECT_EQ(16, format.bitsPerSample);
        }
    }
    LWaveFormatRecord format;
    // A missing file is refused rather than reported as PCM.
    EXPECT_FALSE(LRiffIsPcmWave(&format, dir.Path("missing.wav").c_str()));
}

// Every line of the Unicode normalisation conformance file: c2 == NFC(c1..c3)
// and c4 == NFC(c4, c5).
TEST(Nfc, MatchesTheUnicodeConformanceData)
{
    FILE* pipe = popen("bzcat /usr/share/unicode/NormalizationTest.txt.bz2 2>/dev/null", "r");
    ASSERT_NE(nullptr, pipe);
    char line[4096];
    int checked = 0;
    std::string failures;
    auto parse = [](const std::string& field) {
        std::u32string out;
        std::istringstream in(field);
        std::string hex;
        while (in >> hex)
            out.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
        return out;
    };
    while (fgets(line, sizeof line, pipe)) {
        if (line[0] == '#' || line[0] == '@' || line[0] == '\n')
            continue;
        std::vector<std::u32string> columns;
        std::string text = line;
        // Splits off the five ';'-separated columns. Each is parsed as whitespace-separated hex
        // code points, and whatever follows the fifth ';' is dropped.
        for (int i = 0; i < 5; ++i) {
            const std::size_t semi = text.find(';');
            columns.push_back(parse(text.substr(0, semi)));
            text = text.substr(semi + 1);
        }
        // A failing line is appended only while the failure text is under 400 characters, so a
        // broad regression still gives readable output.
        for (int source : {0, 1, 2})
            if (LNfcCompose(columns[source]) != columns[1] && failures.size() < 400)
                failures += std::string(line);
        for (int source : {3, 4})
            if (LNfcCompose(columns[source]) != columns[3] && failures.size() < 400)
                failures += std::string(line);
        ++checked;
    }
    pclose(pipe);
    // popen succeeds even when the file is absent, because bzcat's errors go to /dev/null. The
    // absence therefore shows up as zero lines and skips the test.
    if (checked == 0)
        GTEST_SKIP() << "NormalizationTest.txt.bz2 of unicode-data is not installed";
    // Requiring more than 10000 lines keeps a truncated or empty data file from passing.
    EXPECT_GT(checked, 10000);
    EXPECT_EQ("", failures);
}

TEST(Nfc, ComposesUtf8Names)
{
    // A decomposed sequence composes to its precomposed form, while plain ASCII passes through
    // unchanged.
    EXPECT_EQ("\xC3\xA9"
              "cole",
              LNfcComposeUtf8("e\xCC\x81"
                              "cole"));
    EXPECT_EQ("\xEA\xB0\x80", LNfcComposeUtf8("\xE1\x84\x80\xE1\x85\xA1")); // Hangul jamo to a syllable
    EXPECT_EQ("abc", LNfcComposeUtf8("abc"));
    EXPECT_EQ("\xEF\xBF\xBD"
              "a",
              LNfcComposeUtf8("\xFF"
                              "a"));
}

} // namespace

// Images checked with the reference tools: xorriso, isoinfo, 7z, udfinfo and
// dumpet must read them, and every file 7z extracts must equal its source.

#include "burn/image/DiscTestSupport.h"

#include "burn/unicode/LNfc.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using quorin::test::FileSectors;
using quorin::test::ReadFileBytes;
using quorin::test::RunDiscTool;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// Runs the shell's `command -v` for the tool through RunDiscTool; a zero exit status means the
// tool can be found, and any other status makes the fixture skip rather than fail.
bool Have(const char* tool)
{
    std::string out;
    return RunDiscTool(std::string("command -v ") + tool, &out) == 0;
}

// Wraps text in single quotes for the shell. Each embedded quote closes the quoted run, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s' and paths with blanks or quotes reach
// the tools whole.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Source names in many scripts and shapes.
const char* const kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80.txt";
// At 70000 bytes, this file spans many sectors, so its extracted copy tests a multi-sector extent.
const char* const kCjk =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4"
    "\xE3\x83\xAB.bin";
// These bytes carry combining marks. The Joliet check expects them in composed form through
// LNfcComposeUtf8, while the UDF listing expects them byte for byte as written here.
const char* const kDecomposed = "e\xCC\x81"
                                "cole"
                                "\xCC\x81"
                                "e.txt"; // école with combining accents
// This folder name is also decomposed, so the composed Joliet path is checked for the folder as
// well as for the file inside it.
const char* const kDecomposedFolder = "Cafe\xCC\x81";

class DiscImageToolsTest : public ::testing::Test
{
protected:
    // Skips the whole fixture unless all five tools are present. It then builds six files under
    // one top folder, adds that folder to a fresh compilation, and keeps its node in disc_.
    void SetUp() override
    {
        for (const char* tool : {"xorriso", "isoinfo", "7z", "udfinfo", "dumpet"})
            if (!Have(tool))
                GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
        // The fixed seed makes every run write the same pseudo-random contents, so a mismatch can
        // be reproduced.
        std::mt19937 random(7);
        auto bytes = [&](std::size_t n) {
            std::string out(n, '\0');
            for (char& c : out)
                c = static_cast<char>(random());
            return out;
        };
        const std::string root = src_.Path("disc");
        mkdir(root.c_str(), 0755);
        WriteFileBytes(root + "/" + kCyrillic, bytes(3000));
        WriteFileBytes(root + "/" + kCjk, bytes(70000));
        WriteFileBytes(root + "/empty", "");
        // 70 'L's plus ".dat" make 74 characters. Joliet is expected to cut this to 59 'L's plus
        // ".dat" (63 units), and UDF is expected to keep it whole.
        WriteFileBytes(root + "/" + std::string(70, 'L') + ".dat", bytes(10));
        mkdir((root + "/" + kDecomposedFolder).c_str(), 0755);
        // At exactly 2048 bytes, this file fills one sector with no tail.
        WriteFileBytes(root + "/" + kDecomposedFolder + "/" + kDecomposed, bytes(2048));
        std::string deep = root;
        // Nine nested folders below the top folder place deepest.txt deeper than the eight
        // directory levels plain ISO 9660 allows. Both isoinfo and xorriso must still list it.
        for (int level = 0; level < 9; ++level) {
            deep += "/level" + std::to_string(level);
            mkdir(deep.c_str(), 0755);
        }
        // 4097 bytes are two full sectors plus one byte, so the last sector is almost all padding.
        WriteFileBytes(deep + "/deepest.txt", bytes(4097));
        // Four sectors of random data; when booting, CheckImage reads exactly these four sectors
        // back from the image.
        WriteFileBytes(src_.Path("boot.img"), bytes(2048 * 4));

        compilation_ = std::make_unique<LDiscCompilation>("Quorin Test");
        std::string error;
        // Adding the path ending in "/." adds the folder itself as a single child of the
        // compilation root, rather than adding its entries one by one.
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), (root + "/.").c_str(), &error))
            << error;
        // The folder "." itself is the disc's top folder.
        disc_ = compilation_->Root()->children.begin()->second.get();
    }

    // Every file 7z extracted, by path, must match the source the image
    // was made of (found through our reader's extents).
    void CompareExtraction(const LDiscImageEntry& tree, const std::string& extracted,
                           const std::string& prefix, std::map<uint64_t, const LDiscNode*>& bySector,
                           int* compared)
    {
        // Walks the tree recursively, extending the prefix with each folder name. Each file with
        // data is matched to its source by the start sector of its first extent, looked up in
        // bySector. An empty file has no sector to look up, so only its presence is checked.
        for (const LDiscImageEntry& entry : tree.children) {
            const std::string path = prefix + entry.name;
            if (entry.folder) {
                CompareExtraction(entry, extracted, path + "/", bySector, compared);
                continue;
            }
            const LDiscNode* node = nullptr;
            if (entry.size > 0) {
                // extents.at(0) throws rather than reading past the end if a nonempty entry has no
                // extent.
                auto it = bySector.find(entry.extents.at(0).first);
                // An ASSERT in this void helper returns from the current call only. The caller
                // then sees a smaller count in compared.
                ASSERT_NE(bySector.end(), it) << path;
                node = it->second;
            }
            const std::string got = ReadFileBytes(extracted + "/" + path);
            if (node != nullptr)
                EXPECT_TRUE(got == ReadFileBytes(node->source)) << path << " differs from " << node->source;
            else
                EXPECT_TRUE(quorin::test::PathExists(extracted + "/" + path)) << path;
            // The size check also covers empty files: an extraction that produced bytes for
            // "empty" fails here.
            EXPECT_EQ(entry.size, got.size()) << path;
            // Counts every file visited, empty ones included, so the caller can check the total of
            // six.
            ++*compared;
        }
    }

    // Writes the compilation under the given media code, then checks each file system the writer
    // reports. It uses both the in-house reader and the external tools, compares a 7z extraction
    // with the sources, and, with boot set, checks the El Torito entry. The test names pair codes
    // 2, 3, 1, 4 and 5 with file system sets, but the checks follow writer.FileSystems().
    void CheckImage(uint32_t code, bool boot)
    {
        SCOPED_TRACE("code " + std::to_string(code) + (boot ? " with boot image" : ""));
        // The code and the boot flag both go into the file name, so each case gets its own image
        // and extraction folder.
        const std::string image = out_.Path("disc" + std::to_string(code) + (boot ? "b" : "") + ".iso");
        LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, code, nullptr,
                                boot ? src_.Path("boot.img").c_str() : nullptr);
        quorin::test::WriteImage(writer, image, true);
        ASSERT_TRUE(writer.result.Ok()) << writer.result.code << " " << writer.result.message;
        const LDiscFileSystems systems = writer.FileSystems();

        // Built after writing, because each node's extent is assigned by the layout. Each
        // non-folder's start sector maps back to its source node.
        std::map<uint64_t, const LDiscNode*> bySector;
        compilation_->Root()->Walk([&](LDiscNode& node) {
            if (!node.isFolder)
                bySector[node.extent] = &node;
        });

        LDiscImageReader reader(FileSectors(image));
        std::string error, out;
        LDiscImageEntry tree;
        if (systems.iso) {
            ASSERT_TRUE(reader.ReadIso(systems.joliet, &tree, &error)) << error;
            ASSERT_EQ(0, RunDiscTool("isoinfo -d -i " + Quote(image), &out)) << out;
            // The primary volume's identifier holds no blank: a blank is no d-character.
            EXPECT_NE(std::string::npos, out.find("Volume id: QUORINTEST\n")) << out;
            // Both sides are booleans: isoinfo must report Joliet exactly when the writer says it
            // wrote Joliet, and never otherwise.
            EXPECT_EQ(systems.joliet, out.find("Joliet with UCS level 3 found") != std::string::npos) << out;
            ASSERT_EQ(0, RunDiscTool("isoinfo -l -i " + Quote(image), &out)) << out;
            // The primary ISO 9660 tree shows names in upper case with the ";1" version suffix.
            EXPECT_NE(std::string::npos, out.find("DEEPEST.TXT;1")) << out;
            if (systems.joliet) {
                ASSERT_EQ(0, RunDiscTool("isoinfo -J -l -i " + Quote(image), &out)) << out;
                EXPECT_NE(std::string::npos, out.find("deepest.txt")) << out;
            }
            // -abort_on FAILURE makes xorriso end with a failing status on any failure-grade
            // message. The search below also catches such a message if it was printed anyway.
            ASSERT_EQ(
                0, RunDiscTool("xorriso -abort_on FAILURE -indev " + Quote(image) + " -find / -type f", &out))
                << out;
            EXPECT_EQ(std::string::npos, out.find("FAILURE")) << out;
            if (systems.joliet) {
                // Joliet names: precomposed, cut to 63 units.
                EXPECT_NE(std::string::npos, out.find(kCyrillic)) << out;
                EXPECT_NE(std::string::npos, out.find(kCjk)) << out;
                EXPECT_NE(std::string::npos,
                          out.find(LNfcComposeUtf8(kDecomposedFolder) + "/" + LNfcComposeUtf8(kDecomposed)))
                    << out;
                // 59 'L's plus ".dat" is 63 units. The trailing quote ends the name in xorriso's
                // quoted output, so a longer name would not match.
                EXPECT_NE(std::string::npos, out.find("/" + std::string(59, 'L') + ".dat'")) << out;
                EXPECT_NE(std::string::npos, out.find("level8/deepest.txt")) << out;
            }
        }
        if (systems.udf) {
            LDiscImageEntry udfTree;
            ASSERT_TRUE(reader.ReadUdf(&udfTree, &error)) << error;
            EXPECT_EQ(systems.udfRevision, reader.udfRevision);
            // With no ISO 9660 tree, the UDF tree becomes the reference used for the extraction
            // comparison below.
            if (!systems.iso)
                tree = udfTree;
            ASSERT_EQ(0, RunDiscTool("udfinfo " + Quote(image), &out)) << out;
            EXPECT_NE(std::string::npos, out.find("label=Quorin Test")) << out;
            // Six is the number of files written in SetUp.
            EXPECT_NE(std::string::npos, out.find("numfiles=6")) << out;
            // The image root, the top folder, the decomposed folder and the nine level folders
            // make twelve.
            EXPECT_NE(std::string::npos, out.find("numdirs=12")) << out;
            EXPECT_NE(std::string::npos,
                      out.find(systems.udfRevision == 0x250 ? "udfrev=2.50" : "udfrev=1.02"))
                << out;
            EXPECT_NE(std::string::npos, out.find("integrity=closed")) << out;
            // UDF keeps the names as given, long ones whole.
            const std::string listing = quorin::test::Listing(udfTree);
            for (const std::string& name : {std::string(kCyrillic), std::string(kCjk),
                                            std::string(kDecomposed), std::string(70, 'L') + ".dat"})
                EXPECT_NE(std::string::npos, listing.find(name)) << listing;
        }

        // 7z extracts the view it prefers: UDF where there is one.
        const std::string extracted = out_.Path("x" + std::to_string(code) + (boot ? "b" : ""));
        // -t forces the archive type, so 7z reads UDF whenever the image has it and ISO 9660
        // otherwise.
        const char* type = systems.udf ? "-tudf" : "-tiso";
        ASSERT_EQ(
            0,
            RunDiscTool(std::string("7z x -y ") + type + " -o" + Quote(extracted) + " " + Quote(image), &out))
            << out;
        // The view must be the same tree 7z extracted: with UDF present, it is read from UDF
        // again.
        LDiscImageEntry view = tree;
        if (systems.udf) {
            ASSERT_TRUE(reader.ReadUdf(&view, &error)) << error;
        }
        int compared = 0;
        CompareExtraction(view, extracted, "", bySector, &compared);
        // All six files of SetUp must have been compared, empty ones included.
        EXPECT_EQ(6, compared);

        if (boot) {
            ASSERT_EQ(0, RunDiscTool("dumpet -i " + Quote(image), &out)) << out;
            EXPECT_NE(std::string::npos, out.find("Entry is bootable")) << out;
            EXPECT_NE(std::string::npos, out.find("no emulation")) << out;
            // "Load LBA: " is ten characters, so the substring starts at the number, and stoull
            // stops at the first non-digit after it.
            const std::size_t lba = out.find("Load LBA: ");
            ASSERT_NE(std::string::npos, lba) << out;
            const uint64_t sector = std::stoull(out.substr(lba + 10));
            uint8_t data[2048];
            std::string bootImage;
            // Reads four 2048-byte sectors, the size of boot.img, straight from the image at the
            // reported load sector.
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(FileSectors(image)(sector + i, data));
                bootImage.append(reinterpret_cast<char*>(data), 2048);
            }
            EXPECT_TRUE(bootImage == ReadFileBytes(src_.Path("boot.img"))) << "boot image at " << sector;
            // The boot image is expected in the sector right after the boot catalog that the
            // reader found.
            EXPECT_EQ(reader.bootCatalogSector + 1, sector);
        }
    }

    TempDir src_;
    TempDir out_;
    std::unique_ptr<LDiscCompilation> compilation_;
    LDiscNode* disc_ = nullptr;
};

TEST_F(DiscImageToolsTest, IsoWithJoliet)
{
    CheckImage(2, false);
}
TEST_F(DiscImageToolsTest, IsoWithJolietAndBootImage)
{
    CheckImage(2, true);
}
TEST_F(DiscImageToolsTest, IsoOnly)
{
    CheckImage(3, false);
}
TEST_F(DiscImageToolsTest, IsoOnlyWithBootImage)
{
    CheckImage(3, true);
}
TEST_F(DiscImageToolsTest, Udf250)
{
    CheckImage(1, false);
}
TEST_F(DiscImageToolsTest, Udf102)
{
    CheckImage(4, false);
}
TEST_F(DiscImageToolsTest, Bridge)
{
    CheckImage(5, false);
}
TEST_F(DiscImageToolsTest, BridgeWithBootImage)
{
    CheckImage(5, true);
}

// Only the names on the disc have the file systems' limits: a source whose
// path is far longer than any disc name, and one whose name is not UTF-8 (a
// legacy Latin-1 name), are both imaged from their own bytes.
TEST(DiscImageLocalPaths, LongPathsAndNonUtf8NamesAreReadByTheirOwnBytes)
{
    // Only xorriso and isoinfo are used here, so only these two are required.
    for (const char* tool : {"xorriso", "isoinfo"})
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    TempDir src;
    TempDir out;
    std::string deep = src.Path("");
    // Four folder names of 100 characters each push the source path past 400 bytes. The name on
    // the disc stays short.txt at the root.
    for (int level = 0; level < 4; ++level) {
        deep += "/" + std::string(100, static_cast<char>('a' + level));
        mkdir(deep.c_str(), 0755);
    }
    const std::string longPath = deep + "/short.txt";
    ASSERT_GT(longPath.size(), 400u);
    const std::string latin1Path = src.Path("caf\xE9 \xB5s.txt"); // "café µs.txt" in Latin-1
    // The tail text after 5000 'x's makes a truncated or shifted copy show up in the byte
    // comparison.
    WriteFileBytes(longPath, std::string(5000, 'x') + "end of the deep file");
    WriteFileBytes(latin1Path, "bytes of the Latin-1 file");

    LDiscCompilation compilation("Paths");
    std::string error;
    ASSERT_NE(nullptr, compilation.AddPath(compilation.Root(), longPath.c_str(), &error)) << error;
    LDiscNode* latin1 = compilation.AddPath(compilation.Root(), latin1Path.c_str(), &error);
    ASSERT_NE(nullptr, latin1) << error;
    // The disc name is the UTF-8 form of the Latin-1 bytes, while source keeps the original bytes
    // so the file can still be opened.
    EXPECT_STREQ("caf\xC3\xA9 \xC2\xB5s.txt", latin1->name);
    EXPECT_EQ(latin1Path, latin1->source);

    const std::string image = out.Path("paths.iso");
    LDiscImageWriter writer(compilation.Root(), kMediaImageFile, 2, nullptr, nullptr);
    quorin::test::WriteImage(writer, image, true);
    ASSERT_TRUE(writer.result.Ok()) << writer.result.code << " " << writer.result.message;

    std::string listing;
    ASSERT_EQ(0,
              RunDiscTool("xorriso -abort_on FAILURE -indev " + Quote(image) + " -find / -type f", &listing))
        << listing;
    // Only the file itself was added, so it sits at the disc root without its long folder chain.
    EXPECT_NE(std::string::npos, listing.find("/short.txt")) << listing;
    EXPECT_NE(std::string::npos, listing.find("/caf\xC3\xA9 \xC2\xB5s.txt")) << listing;
    const std::string extracted = out.Path("x");
    std::string log;
    // -osirrox on enables extraction from the image into the local file system, which -extract
    // then uses.
    ASSERT_EQ(0, RunDiscTool("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(extracted),
                             &log))
        << log;
    EXPECT_EQ(ReadFileBytes(longPath), ReadFileBytes(extracted + "/short.txt"));
    EXPECT_EQ(ReadFileBytes(latin1Path), ReadFileBytes(extracted + "/caf\xC3\xA9 \xC2\xB5s.txt"));
    // -J reads the Joliet tree and -x writes the named file's bytes to standard output, which
    // RunDiscTool captures in log.
    ASSERT_EQ(0, RunDiscTool("isoinfo -J -x '/short.txt;1' -i " + Quote(image), &log)) << log;
    EXPECT_EQ(ReadFileBytes(longPath), log);
}

// Windows reads a Joliet volume ignoring letter case: of "A.wav" and "a.wav"
// in one folder it would reach only one. The second is numbered as names
// that met are, and said among the names the Joliet volume changes; each
// file then has a Joliet name of its own, which xorriso and isoinfo follow
// to its own bytes.
TEST(DiscImageLocalPaths, NamesThatDifferOnlyInCaseEachHaveAJolietNameOfTheirOwn)
{
    for (const char* tool : {"xorriso", "isoinfo"})
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh)";
    TempDir src;
    TempDir out;
    mkdir(src.Path("Sub").c_str(), 0755);
    // Three names at the root differ only in letter case, and two in Sub differ only in the case
    // of their first letter and extension.
    const std::vector<std::string> sources = {"A.wav", "a.wav", "A.WAV", "Sub/\xC3\x84rger.txt",
                                              "Sub/\xC3\xA4rger.TXT"};
    LDiscCompilation compilation("Case");
    LDiscNode* sub = nullptr;
    std::string error;
    for (const std::string& name : sources) {
        WriteFileBytes(src.Path(name), "the bytes of " + name);
        // rfind with start position 0 only matches at the beginning, so this is a prefix test for
        // "Sub/".
        if (name.rfind("Sub/", 0) != 0) {
            ASSERT_NE(nullptr, compilation.AddPath(compilation.Root(), src.Path(name).c_str(), &error))
                << error;
            continue;
        }
        if (sub == nullptr) {
            // The Sub folder node is built by hand once. The pointer returned by AddChild is the
            // one used for later additions.
            sub = new LDiscNode(nullptr, true, nullptr, 0, 0);
            sub->SetName("Sub");
            sub = compilation.Root()->AddChild(sub);
        }
        ASSERT_NE(nullptr, compilation.AddPath(sub, src.Path(name).c_str(), &error)) << error;
    }

    const std::string image = out.Path("case.iso");
    LDiscImageWriter writer(compilation.Root(), kMediaImageFile, 2, nullptr, nullptr);
    quorin::test::WriteImage(writer, image, true);
    ASSERT_TRUE(writer.result.Ok()) << writer.result.code << " " << writer.result.message;
    // A.WAV keeps its Joliet name while A.wav and a.wav are numbered 2 and 3. In Sub, the first
    // name keeps its form and the second gets 2. Each entry pairs the path with its new Joliet
    // name.
    EXPECT_EQ((std::vector<std::string>{"/A.wav: \"A2.wav\"", "/Sub/\xC3\xA4rger.TXT: \"\xC3\xA4rger2.TXT\"",
                                        "/a.wav: \"a3.wav\""}),
              writer.ShortenedNames());

    // Every file extracted by its Joliet name holds its own source's bytes.
    const std::string extracted = out.Path("x");
    std::string log;
    ASSERT_EQ(0, RunDiscTool("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(extracted),
                             &log))
        << log;
    // Each pair is a Joliet name on the disc and the source name whose bytes it must hold.
    const std::vector<std::pair<std::string, std::string>> onDisc = {
        {"A.WAV", "A.WAV"},
        {"A2.wav", "A.wav"},
        {"a3.wav", "a.wav"},
        {"Sub/\xC3\x84rger.txt", "Sub/\xC3\x84rger.txt"},
        {"Sub/\xC3\xA4rger2.TXT", "Sub/\xC3\xA4rger.TXT"},
    };
    // isoinfo knows no UTF-8: it is given the names in Latin-1.
    auto latin1 = [](const std::string& utf8) {
        std::string out;
        for (std::size_t i = 0; i < utf8.size(); ++i)
            if (static_cast<unsigned char>(utf8[i]) == 0xC3 && i + 1 < utf8.size())
                out.push_back(static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40));
            else
                out.push_back(utf8[i]);
        return out;
    };
    for (const auto& [name, source] : onDisc) {
        EXPECT_EQ("the bytes of " + source, ReadFileBytes(extracted + "/" + name)) << name;
        // isoinfo addresses a file by its path with the ";1" version suffix.
        const std::string path = latin1("/" + name + ";1");
        // -j iso8859-1 makes isoinfo match the Latin-1 path against the Joliet names.
        ASSERT_EQ(0, RunDiscTool("isoinfo -J -j iso8859-1 -x " + Quote(path) + " -i " + Quote(image), &log));
        EXPECT_EQ("the bytes of " + source, log) << name;
    }
}

} // namespace

/*
 * Checks how the disc image writer places sectors for each file-system code. It covers the tag
 * CRC, the code table, the sector map with and without a boot image, extents shared by bridge
 * volumes, files too large for one extent, path tables too big for the room below sector 256, and
 * the folder count a path table can hold. Each test builds an LDiscImageWriter over a compilation
 * and calls BuildLayout. It then checks result and either reads SectorMap() or reads the volumes
 * back through LDiscImageReader over LaidOutSectors. No image file is written.
 */
#include "burn/image/DiscTestSupport.h"

#include "burn/image/LDiscFileSystems.h"
#include "burn/image/LUdfCrc.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorin::test::LaidOutSectors;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// One expected row of LDiscFileSystemsForCode: which volumes the code turns on, and the UDF
// revision, which is 0 when udf is off. The sector map test expects an NSR03 record for 0x250 and
// NSR02 for the other revisions.
struct CodeRow
{
    uint32_t code;
    bool iso, joliet, udf;
    uint16_t revision;
};

// The file-system codes as the burn settings offer them.
const CodeRow kCodes[] = {
    {1, 0, 0, 1, 0x250},  {2, 1, 1, 0, 0},      {3, 1, 0, 0, 0},  {4, 0, 0, 1, 0x102},
    {5, 1, 1, 1, 0x102},  {6, 1, 1, 0, 0},      {7, 1, 0, 0, 0},  {8, 0, 0, 1, 0x102},
    {9, 0, 0, 0, 0},      {10, 1, 1, 1, 0x102}, {11, 1, 1, 0, 0}, {12, 0, 0, 1, 0x102},
    {13, 0, 0, 0, 0},     {14, 1, 1, 1, 0x102}, {15, 1, 1, 0, 0}, {16, 0, 0, 1, 0x250},
    {17, 0, 0, 0, 0},     {18, 1, 1, 1, 0x102}, {19, 1, 1, 0, 0}, {20, 0, 0, 1, 0x102},
    {21, 1, 1, 1, 0x102}, {22, 1, 1, 1, 0x102}, {23, 0, 0, 0, 0}, {24, 1, 1, 1, 0x102},
    {25, 1, 1, 1, 0x102},
};

class DiscLayoutTest : public ::testing::Test
{
protected:
    // Builds a real tree: a.txt (5 bytes), folder/inner/b.bin (5000 bytes) and folder/empty (0
    // bytes). Only a.txt and folder go into the compilation, so root, folder and inner are its
    // three directories. boot.img (3000 bytes) stays out of it and is only ever passed as the boot
    // image path.
    void SetUp() override
    {
        WriteFileBytes(dir_.Path("a.txt"), "hello");
        WriteFileBytes(dir_.Path("boot.img"), std::string(3000, 'b'));
        mkdir(dir_.Path("folder").c_str(), 0755);
        mkdir(dir_.Path("folder/inner").c_str(), 0755);
        WriteFileBytes(dir_.Path("folder/inner/b.bin"), std::string(5000, 'x'));
        WriteFileBytes(dir_.Path("folder/empty"), "");
        compilation_ = std::make_unique<LDiscCompilation>("Layout");
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs on
        // a half-built compilation.
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), dir_.Path("a.txt").c_str()));
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), dir_.Path("folder").c_str()));
    }

    TempDir dir_;
    std::unique_ptr<LDiscCompilation> compilation_;
};

// The tag CRC, summed eight bytes at a time, against the polynomial worked
// bit by bit: the check value of the CRC, then every length and alignment
// up to a few steps past eight, and a descriptor-sized body.
uint16_t BitwiseCrc(const uint8_t* data, std::size_t length)
{
    uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // MSB-first CRC-16 with polynomial 0x1021, starting at 0 with no final xor. Each byte
        // enters the high half, then is shifted out one bit at a time. The mask below drops the
        // bits that the shifts push past 16.
        crc ^= static_cast<uint32_t>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        crc &= 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

TEST(UdfCrc, MatchesThePolynomialAtEveryLengthAndAlignment)
{
    const char* check = "123456789";
    EXPECT_EQ(0x31C3, LUdfCrc(reinterpret_cast<const uint8_t*>(check), 9));
    EXPECT_EQ(0, LUdfCrc(nullptr, 0));
    std::vector<uint8_t> bytes(2048 + 64);
    // A xorshift32 generator with a fixed seed gives the same pseudo-random bytes every run,
    // taking the top byte of each state. The extra 64 bytes keep every offset-plus-length read
    // below inside the buffer.
    uint32_t state = 0x2545F491u;
    for (uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    // Offsets 0 to 7 reach every start alignment against an 8-byte step. Lengths 0 to 40 cover the
    // empty input, tails shorter than 8, and several whole steps. ASSERT stops at the first
    // mismatch rather than reporting hundreds.
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length = 0; length <= 40; ++length)
            ASSERT_EQ(BitwiseCrc(bytes.data() + offset, length), LUdfCrc(bytes.data() + offset, length))
                << "offset " << offset << ", length " << length;
    // 2032 bytes from offset 16, which is a 2048-byte sector less its first 16 bytes.
    EXPECT_EQ(BitwiseCrc(bytes.data() + 16, 2032), LUdfCrc(bytes.data() + 16, 2032));
    // The whole buffer from the odd offset 3, 2109 bytes, so both ends are unaligned.
    EXPECT_EQ(BitwiseCrc(bytes.data() + 3, bytes.size() - 3), LUdfCrc(bytes.data() + 3, bytes.size() - 3));
}

TEST(DiscFileSystems, CodeTable)
{
    for (const CodeRow& row : kCodes) {
        const LDiscFileSystems systems = LDiscFileSystemsForCode(row.code);
        EXPECT_EQ(row.iso, systems.iso) << row.code;
        EXPECT_EQ(row.joliet, systems.joliet) << row.code;
        EXPECT_EQ(row.udf, systems.udf) << row.code;
        EXPECT_EQ(row.revision, systems.udfRevision) << row.code;
    }
    // Codes just outside 1 to 25, and one far outside, must turn on no volume at all.
    for (uint32_t code : {0u, 26u, 1000u}) {
        const LDiscFileSystems systems = LDiscFileSystemsForCode(code);
        EXPECT_FALSE(systems.iso || systems.joliet || systems.udf) << code;
    }
}

// The sector map of every code, with and without a boot image, on a DVD and
// on a BD, against the layout rules.
TEST_F(DiscLayoutTest, SectorMapOfEveryCode)
{
    // 25 codes, boot off and on, and two media give 100 layouts, each traced so a failure names
    // its case.
    for (const CodeRow& row : kCodes) {
        for (bool boot : {false, true}) {
            for (uint32_t media :
                 {static_cast<uint32_t>(kMediaImageFile), static_cast<uint32_t>(kMediaBdR)}) {
                SCOPED_TRACE("code " + std::to_string(row.code) + (boot ? " with boot" : "") + " media " +
                             std::to_string(media));
                LDiscImageWriter writer(compilation_->Root(), media, row.code, nullptr,
                                        boot ? dir_.Path("boot.img").c_str() : nullptr);
                writer.BuildLayout();
                ASSERT_TRUE(writer.result.Ok()) << writer.result.message;
                // Maps each region name to its sector. The check below keeps every name unique, so
                // at.at() looks up one region, never the last of several.
                std::map<std::string, uint32_t> at;
                for (const LSectorMapEntry& entry : writer.SectorMap()) {
                    EXPECT_EQ(0u, at.count(entry.name)) << entry.name;
                    at[entry.name] = entry.sector;
                }
                // The sector count, lastSector + 1, must be a whole number of blocks: 32 sectors
                // on BD-R, 16 for an image file. For example, lastSector 31 on an image file gives
                // 32 sectors, two blocks.
                const uint32_t block = media == kMediaBdR ? 32 : 16;
                EXPECT_EQ(0u, (writer.lastSector + 1) % block);
                EXPECT_EQ(0u, at.at("system area"));

                // A boot image only takes effect on an ISO volume. A UDF-only code given one must
                // show no boot record or catalog, which the check below confirms.
                const bool withBoot = boot && row.iso;
                // Volume descriptors follow the system area (0 to 15) one per sector. Code 5 with
                // boot gives PVD 16, boot record 17, SVD 18, terminator 19, and next ends at 20.
                uint32_t next = 16;
                if (row.iso) {
                    EXPECT_EQ(next++, at.at("primary volume descriptor"));
                    if (withBoot) {
                        EXPECT_EQ(next++, at.at("boot record"));
                    }
                    if (row.joliet)
                        EXPECT_EQ(next++, at.at("supplementary volume descriptor"));
                    else
                        EXPECT_EQ(0u, at.count("supplementary volume descriptor"));
                    EXPECT_EQ(next++, at.at("volume descriptor set terminator"));
                } else {
                    EXPECT_EQ(0u, at.count("primary volume descriptor"));
                }
                if (!withBoot) {
                    EXPECT_EQ(0u, at.count("boot record"));
                    EXPECT_EQ(0u, at.count("boot catalog"));
                }
                if (row.udf) {
                    // The UDF recognition records take the three sectors after the terminator.
                    // With no ISO volume next is still 16, so BEA01 sits at 16.
                    EXPECT_EQ(next, at.at("BEA01"));
                    EXPECT_EQ(next + 1, at.at(row.revision == 0x250 ? "NSR03" : "NSR02"));
                    EXPECT_EQ(next + 2, at.at("TEA01"));
                    // The UDF descriptor sequences and the first anchor sit at fixed sectors
                    // whatever the code. The closing anchor takes the very last sector.
                    EXPECT_EQ(32u, at.at("UDF main volume descriptor sequence"));
                    EXPECT_EQ(48u, at.at("UDF reserve volume descriptor sequence"));
                    EXPECT_EQ(64u, at.at("UDF logical volume integrity sequence"));
                    EXPECT_EQ(256u, at.at("UDF anchor volume descriptor pointer"));
                    EXPECT_EQ(writer.lastSector, at.at("UDF closing anchor volume descriptor pointer"));
                    if (row.revision == 0x250) {
                        EXPECT_EQ(0u, at.at("UDF partition") % 32);
                    }
                    EXPECT_GE(at.at("UDF partition"), 257u);
                } else {
                    EXPECT_EQ(0u, at.count("BEA01"));
                }
                if (row.iso) {
                    // With UDF the path tables are expected at 70, or 71 with boot. Without UDF
                    // they come right after the terminator: code 2 without boot puts them at 19.
                    const uint32_t tables = row.udf ? 70 + (withBoot ? 1 : 0) : next;
                    EXPECT_EQ(tables, at.at("primary path tables"));
                    // One sector per copy here: L and M of each volume.
                    if (row.joliet) {
                        EXPECT_EQ(tables + 2, at.at("Joliet path tables"));
                    }
                    // With UDF the directories start at 257, just past the anchor. Otherwise they
                    // follow the path tables: code 2 gives 19 + 4 = 23.
                    const uint32_t directories = row.udf ? 257 : tables + (row.joliet ? 4 : 2);
                    EXPECT_EQ(directories, at.at("primary directories"));
                    // Root, folder, inner: three one-sector directories.
                    if (row.joliet) {
                        EXPECT_EQ(directories + 3, at.at("Joliet directories"));
                    }
                }
                // A code with no volume lays out the system area alone, in one block: lastSector
                // is 15 or 31.
                if (!row.iso && !row.udf) {
                    EXPECT_EQ(1u, writer.SectorMap().size());
                    EXPECT_EQ(block - 1, writer.lastSector);
                } else {
                    EXPECT_GT(at.at("file data"), at.at(row.iso ? "primary directories" : "UDF partition"));
                }
                // The boot catalog sits right before the boot image. Both come after the last
                // directories and before any file data.
                if (withBoot) {
                    EXPECT_EQ(at.at("boot catalog") + 1, at.at("boot image"));
                    EXPECT_LT(at.at("boot catalog"), at.at("file data"));
                    EXPECT_GT(at.at("boot catalog"),
                              at.at(row.joliet ? "Joliet directories" : "primary directories"));
                }
            }
        }
    }
}

TEST_F(DiscLayoutTest, BridgeFileSystemsShareTheFileData)
{
    // Code 5 turns on ISO, Joliet and UDF together, the bridge the test reads three ways.
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 5);
    writer.BuildLayout();
    ASSERT_TRUE(writer.result.Ok());
    LDiscImageReader reader(LaidOutSectors(writer));
    LDiscImageEntry iso, joliet, udf;
    std::string error;
    ASSERT_TRUE(reader.ReadIso(false, &iso, &error)) << error;
    ASSERT_TRUE(reader.ReadIso(true, &joliet, &error)) << error;
    ASSERT_TRUE(reader.ReadUdf(&udf, &error)) << error;
    // Walks the tree by name. A missing name gives null, and of two equal names the later child
    // wins.
    auto find = [](const LDiscImageEntry& root, std::initializer_list<const char*> path) {
        const LDiscImageEntry* at = &root;
        for (const char* name : path) {
            const LDiscImageEntry* next = nullptr;
            for (const LDiscImageEntry& child : at->children)
                if (child.name == name)
                    next = &child;
            if (next == nullptr)
                return static_cast<const LDiscImageEntry*>(nullptr);
            at = next;
        }
        return at;
    };
    // The primary volume records upper-case names, while Joliet and UDF keep the names as given.
    const LDiscImageEntry* isoFile = find(iso, {"FOLDER", "INNER", "B.BIN"});
    const LDiscImageEntry* jolietFile = find(joliet, {"folder", "inner", "b.bin"});
    const LDiscImageEntry* udfFile = find(udf, {"folder", "inner", "b.bin"});
    ASSERT_TRUE(isoFile && jolietFile && udfFile);
    // Equal extents on all three volumes mean the file data is laid out once and shared.
    EXPECT_EQ(isoFile->extents, jolietFile->extents);
    EXPECT_EQ(isoFile->extents, udfFile->extents);
    EXPECT_EQ(5000u, udfFile->size);
    const LDiscImageEntry* empty = find(udf, {"folder", "empty"});
    ASSERT_TRUE(empty);
    EXPECT_EQ(0u, empty->size);
}

// A file of 4.5 GiB: two ISO extents (the first 0xFFFFF800 bytes), five UDF
// extents of at most 0x3FFFF800 bytes, all adding up to the size.
TEST(DiscLayout, FileOfFourAndAHalfGigabytes)
{
    TempDir dir;
    const std::string path = dir.Path("big.raw");
    // 4608 MiB is 4831838208 bytes. ftruncate makes the file that long without writing data.
    const uint64_t size = 4608ull * 1024 * 1024;
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size)));
        close(fd);
    }
    WriteFileBytes(dir.Path("after.txt"), "after");
    LDiscCompilation compilation("Big");
    ASSERT_NE(nullptr, compilation.AddPath(compilation.Root(), path.c_str()));
    ASSERT_NE(nullptr, compilation.AddPath(compilation.Root(), dir.Path("after.txt").c_str()));
    // Code 5, the bridge, and code 1, UDF alone, must split the file the same way on UDF.
    for (uint32_t code : {5u, 1u}) {
        SCOPED_TRACE(code);
        LDiscImageWriter writer(compilation.Root(), kMediaImageFile, code);
        writer.BuildLayout();
        ASSERT_TRUE(writer.result.Ok()) << writer.result.message;
        LDiscImageReader reader(LaidOutSectors(writer));
        std::string error;
        LDiscImageEntry udf;
        ASSERT_TRUE(reader.ReadUdf(&udf, &error)) << error;
        ASSERT_EQ(2u, udf.children.size());
        // The test finds the big file by name rather than relying on the reader's child order.
        const LDiscImageEntry& big = udf.children[0].name == "big.raw" ? udf.children[0] : udf.children[1];
        EXPECT_EQ(size, big.size);
        // 4831838208 is four full extents of 1073739776 bytes plus 536879104 more, which makes
        // five.
        ASSERT_EQ(5u, big.extents.size());
        uint64_t sum = 0;
        for (std::size_t i = 0; i < big.extents.size(); ++i) {
            if (i + 1 < big.extents.size()) {
                EXPECT_EQ(0x3FFFF800u, big.extents[i].second);
            }
            if (i > 0) {
                // The extents are back to back: 0x3FFFF800 bytes is 524287 whole sectors, so each
                // starts that far past the one before.
                EXPECT_EQ(big.extents[i - 1].first + big.extents[i - 1].second / 2048, big.extents[i].first);
            }
            sum += big.extents[i].second;
        }
        EXPECT_EQ(size, sum);
        const LDiscImageEntry& after =
            udf.children[0].name == "after.txt" ? udf.children[0] : udf.children[1];
        // after.txt (5 bytes, one sector) sorts before big.raw, so the big file starts one sector
        // after it.
        EXPECT_EQ(after.extents[0].first + 1, big.extents[0].first)
            << "files follow each other in name order";

        // Only code 5 has ISO volumes to check.
        if (code != 5)
            continue;
        for (bool joliet : {false, true}) {
            LDiscImageEntry iso;
            ASSERT_TRUE(reader.ReadIso(joliet, &iso, &error)) << error;
            ASSERT_EQ(2u, iso.children.size());
            // AFTER.TXT sorts first, so the big file is child 1 on both ISO volumes.
            const LDiscImageEntry& isoBig = iso.children[1];
            ASSERT_EQ(joliet ? "big.raw" : "BIG.RAW", isoBig.name);
            EXPECT_EQ(size, isoBig.size);
            ASSERT_EQ(2u, isoBig.extents.size());
            // The first ISO extent holds 0xFFFFF800 bytes and the second the remaining 536872960.
            // Both start where the UDF data starts, 2097151 sectors apart.
            EXPECT_EQ(0xFFFFF800u, isoBig.extents[0].second);
            EXPECT_EQ(size - 0xFFFFF800u, isoBig.extents[1].second);
            EXPECT_EQ(big.extents[0].first, isoBig.extents[0].first);
            EXPECT_EQ(isoBig.extents[0].first + 0xFFFFF800u / 2048, isoBig.extents[1].first);
        }
    }
}

// Path tables too large for the room below UDF's anchor at 256 move behind it.
TEST(DiscLayout, LargePathTablesBesideUdf)
{
    LDiscCompilation compilation("Folders");
    for (int i = 0; i < 3000; ++i) {
        // 3000 folders at the root, each name 61 or more characters, make path tables too large
        // for the sectors between 70 and 256.
        auto* folder = new LDiscNode(nullptr, true, nullptr, 0, 0);
        const std::string name = std::to_string(i) + std::string(60, 'f');
        folder->SetName(name.c_str());
        compilation.Root()->AddChild(folder);
    }
    LDiscImageWriter writer(compilation.Root(), kMediaImageFile, 5);
    writer.BuildLayout();
    ASSERT_TRUE(writer.result.Ok()) << writer.result.message;
    std::map<std::string, uint32_t> at;
    for (const LSectorMapEntry& entry : writer.SectorMap())
        at[entry.name] = entry.sector;
    // The primary path tables go to 257 instead of 70, and the directories follow the Joliet
    // tables.
    EXPECT_EQ(257u, at.at("primary path tables"));
    EXPECT_GT(at.at("primary directories"), at.at("Joliet path tables"));
    LDiscImageReader reader(LaidOutSectors(writer));
    LDiscImageEntry tree;
    std::string error;
    // Every volume must still read back with all 3000 folders.
    for (bool joliet : {false, true}) {
        ASSERT_TRUE(reader.ReadIso(joliet, &tree, &error)) << error;
        EXPECT_EQ(3000u, tree.children.size());
    }
    ASSERT_TRUE(reader.ReadUdf(&tree, &error)) << error;
    EXPECT_EQ(3000u, tree.children.size());
}

TEST(DiscLayout, TooManyFoldersForThePathTable)
{
    LDiscCompilation compilation("Many");
    LDiscNode* parent = compilation.Root();
    // All 65535 folders are siblings, since parent never changes from the root.
    for (int i = 0; i < 65535; ++i) {
        auto* folder = new LDiscNode(nullptr, true, nullptr, 0, 0);
        const std::string name = 'f' + std::to_string(i);
        folder->SetName(name.c_str());
        parent->AddChild(folder);
    }
    // 65535 folders and the root.
    LDiscImageWriter refused(compilation.Root(), kMediaImageFile, 3);
    refused.BuildLayout();
    // Code 3 (ISO alone) refuses the layout with an ISO structure error, names the limit in its
    // message and leaves laidOut false.
    EXPECT_EQ(kBurnIsoStructureFailed, refused.result.code);
    EXPECT_NE(nullptr, std::strstr(refused.result.message, "65535"));
    EXPECT_FALSE(refused.laidOut);
    // UDF has no path table to number.
    LDiscImageWriter udf(compilation.Root(), kMediaImageFile, 4);
    // Code 4 (UDF alone) lays out the same tree without error.
    udf.BuildLayout();
    EXPECT_TRUE(udf.result.Ok()) << udf.result.message;
}

} // namespace

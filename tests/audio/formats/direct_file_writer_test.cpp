// Files written past the page cache: the same bytes as a plain write, the
// exact size, a header written again over the first block, and none of the
// file's pages left in the cache; the AIFF track files of a burn are
// written that way and hold what an ordinary AIFF file holds.

#include "audio/formats/LDirectFileWriter.h"
#include "audio/formats/aiff/LAiffSoundSink.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace quorin::test;

namespace {

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 12)) & 0xFF);
    return bytes;
}

int CreateEmpty(const std::string& path)
{
    return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

struct WriteCase
{
    const char* what;
    size_t before; // bytes written to the descriptor before the writer takes it
    size_t size;   // all the bytes of the file
    size_t chunk;  // bytes a Write (0: filled in place through Room and Commit)
    size_t header; // bytes written again at offset 0 before Finish
};

TEST(DirectFileWriter, GivesTheFileItsBytesAndSizeAndLeavesNothingInTheCache)
{
    constexpr size_t kPiece = LDirectFileWriter::kPieceBytes;
    const WriteCase cases[] = {
        {"nothing", 0, 0, 1, 0},
        {"a header alone, written again", 54, 54, 1, 54},
        {"less than a block", 0, 4095, 1000, 0},
        {"one block", 0, 4096, 4096, 0},
        {"a block and a byte", 0, 4097, 3, 0},
        {"a header, then samples across pieces", 54, 2 * kPiece + 4096 + 17, 32768, 54},
        {"filled in place across pieces", 0, 3 * kPiece - 5, 0, 0},
        {"filled in place after a header", 54, kPiece + 100000, 0, 54},
    };
    TempDir dir;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Path("f.bin");
        std::string expected = Pattern(c.size, static_cast<unsigned>(c.size));
        const int fd = CreateEmpty(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, expected.data(), c.before), static_cast<ssize_t>(c.before));
        LDirectFileWriter writer;
        ASSERT_TRUE(writer.Start(fd));
        size_t at = c.before;
        while (at < c.size) {
            if (c.chunk > 0) {
                const size_t n = std::min(c.chunk, c.size - at);
                ASSERT_TRUE(writer.Write(expected.data() + at, n));
                at += n;
            } else {
                size_t room = 0;
                unsigned char* to = writer.Room(room);
                ASSERT_NE(to, nullptr);
                ASSERT_GT(room, 0u);
                const size_t n = std::min(room, c.size - at);
                std::memcpy(to, expected.data() + at, n);
                ASSERT_TRUE(writer.Commit(n));
                at += n;
            }
        }
        EXPECT_EQ(writer.Size(), static_cast<int64_t>(c.size));
        if (c.header > 0) {
            const std::string header = Pattern(c.header, 99);
            ASSERT_TRUE(writer.Seek(0));
            ASSERT_TRUE(writer.Write(header.data(), header.size()));
            expected.replace(0, header.size(), header);
        }
        const bool direct = writer.Direct();
        ASSERT_TRUE(writer.Finish());
        EXPECT_FALSE(writer.Active());
        // The descriptor goes on as an ordinary one, at the end.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.size));
        close(fd);
        if (direct) {
            EXPECT_EQ(CachedPageCount(path), 0u);
        }
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

TEST(DirectFileWriter, WritesOnlyAtTheEndOrInTheFirstBlock)
{
    TempDir dir;
    const int fd = CreateEmpty(dir.Path("f.bin"));
    ASSERT_GE(fd, 0);
    LDirectFileWriter writer;
    ASSERT_TRUE(writer.Start(fd));
    const std::string bytes = Pattern(10000, 1);
    ASSERT_TRUE(writer.Write(bytes.data(), bytes.size()));
    EXPECT_FALSE(writer.Seek(5000));
    EXPECT_FALSE(writer.Seek(10001));
    ASSERT_TRUE(writer.Seek(4000));
    // Over the end of the first block, into what is written already.
    EXPECT_FALSE(writer.Write(bytes.data(), 200));
    size_t room = 0;
    EXPECT_EQ(writer.Room(room), nullptr);
    ASSERT_TRUE(writer.Seek(10000));
    EXPECT_NE(writer.Room(room), nullptr);
    EXPECT_TRUE(writer.Finish());
    close(fd);
}

TEST(DirectFileWriter, TakesOnlyARegularFileWithAtMostOneBlockWritten)
{
    TempDir dir;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    LDirectFileWriter writer;
    EXPECT_FALSE(writer.Start(pipeEnds[1]));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const int fd = CreateEmpty(dir.Path("f.bin"));
    ASSERT_GE(fd, 0);
    const std::string bytes = Pattern(5000, 2);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), 5000);
    EXPECT_FALSE(writer.Start(fd));
    EXPECT_FALSE(writer.Active());
    // Refused, the descriptor is as it was.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5000);
    close(fd);
    EXPECT_EQ(ReadFileBytes(dir.Path("f.bin")), bytes);
}

// A burn's track file (a scratch AIFF) holds the bytes of an ordinary AIFF
// file of the same samples, and leaves none of its pages in the cache.
TEST(DirectFileWriter, ScratchAiffHoldsTheSameBytesOutOfTheCache)
{
    TempDir dir;
    std::vector<int32_t> samples(2 * 300000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>((i * 2654435761u) >> 12) - (1 << 19);
    std::string made[2];
    bool direct = true;
    for (int scratch = 0; scratch < 2; ++scratch) {
        const std::string path = dir.Path(scratch ? "scratch.aiff" : "plain.aiff");
        {
            LSoundSinkPtr sink;
            CreateAiffSoundSink(sink, path.c_str(), 44100, 2, scratch == 1);
            ASSERT_FALSE(sink->IsFailed());
            // Writes of several sizes, some splitting the sink's blocks.
            size_t at = 0;
            for (int64_t frames : {1, 8191, 8192, 20000, 100000}) {
                sink->Write(samples.data() + at, frames);
                at += static_cast<size_t>(frames) * 2;
            }
            sink->Write(samples.data() + at, static_cast<int64_t>((samples.size() - at) / 2));
            ASSERT_TRUE(sink->Finish());
        }
        if (scratch == 1) {
            // The file system of the test folder may take no direct writes.
            direct = TakesDirectIo(path);
            if (direct) {
                EXPECT_EQ(CachedPageCount(path), 0u);
            }
        }
        made[scratch] = ReadFileBytes(path);
    }
    EXPECT_EQ(made[0].size(), kAiffHeaderBytes + samples.size() * 2);
    EXPECT_EQ(made[1], made[0]);
    if (!direct)
        GTEST_SKIP() << "the test folder's file system takes no direct writes: the bytes alone were checked";
}

} // namespace

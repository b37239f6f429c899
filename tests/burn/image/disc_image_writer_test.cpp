// What the image writer does when things go wrong: missing or shrunk
// sources, a full disk, a damaged image under verification, a media code
// without a writer, a stop request; and the thread that lays out.

#include "burn/image/DiscTestSupport.h"

#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// Each test starts from a compilation of two files. b.bin's 10000 bytes span five sectors, and
// later tests alter or damage it.
class DiscImageWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFileBytes(dir_.Path("a.txt"), "first file");
        WriteFileBytes(dir_.Path("b.bin"), std::string(10000, 'b'));
        compilation_ = std::make_unique<LDiscCompilation>("Writer");
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), dir_.Path("a.txt").c_str()));
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), dir_.Path("b.bin").c_str()));
    }

    std::string Image() const { return dir_.Path("out.iso"); }

    TempDir dir_;
    std::unique_ptr<LDiscCompilation> compilation_;
};

TEST_F(DiscImageWriterTest, WritesVerifiesAndEndsOnABlock)
{
    // Three media codes are covered; each must write, verify and produce a padded image.
    for (uint32_t code : {2u, 5u, 1u}) {
        LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, code);
        quorin::test::WriteImage(writer, Image(), true);
        EXPECT_TRUE(writer.result.Ok()) << code << ": " << writer.result.message;
        const std::string bytes = ReadFileBytes(Image());
        // lastSector is the index of the last sector, so the file holds one sector more than that
        // index.
        EXPECT_EQ((writer.lastSector + 1) * 2048ull, bytes.size());
        // Every image must be padded to a multiple of 16 sectors (32768 bytes).
        EXPECT_EQ(0u, bytes.size() % (16 * 2048));
    }
}

TEST_F(DiscImageWriterTest, MissingSourceFailsNamingTheFile)
{
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 2);
    // The layout runs while b.bin still exists, so the missing file is found only during the
    // write.
    writer.BuildLayout();
    ASSERT_TRUE(writer.result.Ok());
    ASSERT_EQ(0, unlink(dir_.Path("b.bin").c_str()));
    // Collects the written sectors in memory, so no image file is involved.
    LMemorySectorWriter memory;
    writer.WriteImage(nullptr, memory);
    EXPECT_EQ(kBurnFileNotFound, writer.result.code);
    EXPECT_NE(nullptr, std::strstr(writer.result.message, "b.bin")) << writer.result.message;
}

// A source that is not what it was when it was added fails the write,
// naming the file: one that shrank, one that grew (written cut at its first
// size, the disc would hold a part of it as if it were the whole) and one
// that is now a named pipe (opened, it would wait for a writer for good).
TEST_F(DiscImageWriterTest, ASourceThatChangedSinceItWasAddedFailsNamingIt)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"shrunk", [](const std::string& path) { WriteFileBytes(path, "short now"); },
         "b.bin changed while the disc was written: it is shorter than when it was added"},
        {"grown", [](const std::string& path) { WriteFileBytes(path, std::string(10000, 'b') + "more"); },
         "b.bin changed while the disc was written: it was 10000 bytes when added and is now 10004 bytes"},
        {"a named pipe",
         [](const std::string& path) {
             ASSERT_EQ(0, unlink(path.c_str()));
             ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
         },
         "b.bin: a named pipe (FIFO), not a file"},
    };
    for (const Case& c : cases) {
        // A previous case may have left a FIFO here. Opening that for writing could block, so it
        // is removed before the 10000-byte original is restored.
        unlink(dir_.Path("b.bin").c_str());
        WriteFileBytes(dir_.Path("b.bin"), std::string(10000, 'b'));
        // A fresh writer for each case, so no result or layout carries over from the case before.
        LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 3);
        writer.BuildLayout();
        // The change happens between layout and write, which is exactly the window being tested.
        c.change(dir_.Path("b.bin"));
        LMemorySectorWriter memory;
        writer.WriteImage(nullptr, memory);
        EXPECT_EQ(kBurnFileNotFound, writer.result.code) << c.what;
        EXPECT_NE(nullptr, std::strstr(writer.result.message, c.message))
            << c.what << ": " << writer.result.message;
    }
}

TEST_F(DiscImageWriterTest, FullDiskFails)
{
    // Every write to /dev/full fails with ENOSPC, whose system message contains "No space".
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 2);
    writer.BuildLayout();
    // Passes false here, while the verify tests below pass true.
    writer.WriteImageFile(nullptr, fd, false);
    close(fd);
    EXPECT_EQ(kBurnDiskFull, writer.result.code);
    EXPECT_NE(nullptr, std::strstr(writer.result.message, "No space")) << writer.result.message;
}

TEST_F(DiscImageWriterTest, VerifyReportsTheDamagedFile)
{
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 2);
    quorin::test::WriteImage(writer, Image());
    ASSERT_TRUE(writer.result.Ok());
    const LDiscNode* b = compilation_->Root()->FindChild("b.bin");
    ASSERT_NE(nullptr, b);
    {
        const int fd = open(Image().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Offset 3000 from the start of b.bin falls in its second sector and overwrites one 'b'
        // with an 'X'.
        ASSERT_EQ(1, pwrite(fd, "X", 1, static_cast<off_t>(b->extent) * 2048 + 3000));
        close(fd);
    }
    // With a read-only descriptor and true, the call must report the damaged bytes as a
    // verification failure.
    const int in = open(Image().c_str(), O_RDONLY | O_CLOEXEC);
    writer.WriteImageFile(nullptr, in, true);
    close(in);
    EXPECT_EQ(kBurnVerifyFailed, writer.result.code);
    // Only b.bin was damaged, so exactly one detail may be reported.
    ASSERT_EQ(1u, writer.result.DetailCount());
    EXPECT_EQ(kBurnVerifyFailed, writer.result.details->code);
    EXPECT_NE(nullptr, std::strstr(writer.result.details->message, "Error verifying file"))
        << writer.result.details->message;
    EXPECT_NE(nullptr, std::strstr(writer.result.details->message, "b.bin"));

    // A truncated image fails its verification too.
    ASSERT_EQ(0, truncate(Image().c_str(), 2048 * 20));
    const int cut = open(Image().c_str(), O_RDONLY | O_CLOEXEC);
    writer.WriteImageFile(nullptr, cut, true);
    close(cut);
    EXPECT_EQ(kBurnVerifyFailed, writer.result.code);
}

// An image file verified after damage inside a file of several transfer
// chunks, and inside a file after it: each damaged file is named once, with
// the sectors of its own chunk, and the undamaged ones between are not.
TEST_F(DiscImageWriterTest, VerifyOfAnImageNamesEachDamagedFileAtItsOwnSectors)
{
    // 3 MiB is 1536 sectors, which spans several transfer chunks.
    WriteFileBytes(dir_.Path("c.bin"), std::string(3 * 1024 * 1024, 'c'));
    WriteFileBytes(dir_.Path("d.bin"), std::string(5000, 'd'));
    WriteFileBytes(dir_.Path("e.bin"), std::string(9000, 'e'));
    for (const char* name : {"c.bin", "d.bin", "e.bin"})
        ASSERT_NE(nullptr, compilation_->AddPath(compilation_->Root(), dir_.Path(name).c_str()));
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 2);
    quorin::test::WriteImage(writer, Image());
    ASSERT_TRUE(writer.result.Ok());
    const uint32_t c = compilation_->Root()->FindChild("c.bin")->extent;
    const uint32_t e = compilation_->Root()->FindChild("e.bin")->extent;
    {
        const int fd = open(Image().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Sector c+600 lies in the second 512-sector chunk of c.bin, so the detail must name
        // sectors c+512 to c+1023.
        ASSERT_EQ(1, pwrite(fd, "X", 1, (static_cast<off_t>(c) + 600) * 2048));
        // Byte 7 of e.bin's second sector. The 9000-byte file spans five sectors, e to e+4, all
        // within one chunk.
        ASSERT_EQ(1, pwrite(fd, "X", 1, (static_cast<off_t>(e) + 1) * 2048 + 7));
        close(fd);
    }
    const int in = open(Image().c_str(), O_RDONLY | O_CLOEXEC);
    writer.WriteImageFile(nullptr, in, true);
    close(in);
    EXPECT_EQ(kBurnVerifyFailed, writer.result.code);
    std::vector<std::string> details;
    for (const LBurnResultDetail* d = writer.result.details; d != nullptr; d = d->next)
        details.emplace_back(d->message);
    std::sort(details.begin(), details.end()); // the list keeps the newest first
    // Builds the sector-range suffix each detail message is expected to end with.
    const auto sectors = [](uint32_t first, uint32_t last) {
        return " sectors " + std::to_string(first) + " to " + std::to_string(last);
    };
    EXPECT_EQ(details, (std::vector<std::string>{
                           "Error verifying file " + dir_.Path("c.bin") + sectors(c + 512, c + 1023),
                           "Error verifying file " + dir_.Path("e.bin") + sectors(e, e + 4),
                       }));
}

TEST_F(DiscImageWriterTest, MediaWithoutAWriterFails)
{
    // DVD+R media combined with a file write is expected to fail, and the message must name the
    // media.
    LDiscImageWriter writer(compilation_->Root(), kMediaDvdPlusR, 2);
    writer.BuildLayout();
    const int fd = open(Image().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    writer.WriteImageFile(nullptr, fd, false);
    close(fd);
    EXPECT_NE(kBurnNoError, writer.result.code);
    EXPECT_NE(nullptr, std::strstr(writer.result.message, "DVD+R")) << writer.result.message;
}

TEST_F(DiscImageWriterTest, UnreadableBootImageFails)
{
    // The boot image path does not exist, so the layout fails with 0 sectors and names the file.
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 2, nullptr,
                            dir_.Path("no-boot.img").c_str());
    EXPECT_EQ(0u, writer.BuildLayout());
    EXPECT_EQ(kBurnCreateIsoFailed, writer.result.code);
    EXPECT_NE(nullptr, std::strstr(writer.result.message, "no-boot.img"));
    LMemorySectorWriter memory;
    writer.WriteImage(nullptr, memory);
    EXPECT_NE(kBurnNoError, writer.result.code) << "an image that was not laid out is never written";
    EXPECT_TRUE(memory.bytes.empty());
}

TEST_F(DiscImageWriterTest, StopRequestEndsTheLayout)
{
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 5);
    // The stop is requested before the layout starts, so the layout must not complete.
    writer.RequestStop();
    writer.BuildLayout();
    EXPECT_FALSE(writer.laidOut);
}

TEST_F(DiscImageWriterTest, LayoutOnTheWorkerThread)
{
    // A layout run directly on this thread gives the last sector the worker thread must reproduce.
    LDiscImageWriter direct(compilation_->Root(), kMediaImageFile, 5);
    const uint32_t expected = direct.BuildLayout();
    LDiscImageWriter threaded(compilation_->Root(), kMediaImageFile, 5);
    // Start runs the layout on the worker thread, and WaitUntilFinished waits with a bound of
    // 10000 before the result is read.
    ASSERT_TRUE(threaded.Start(0));
    ASSERT_TRUE(threaded.WaitUntilFinished(10000));
    EXPECT_TRUE(threaded.laidOut);
    EXPECT_EQ(expected, threaded.lastSector);
}

TEST_F(DiscImageWriterTest, SourceImageIsCopiedAndPaddedToABlock)
{
    WriteFileBytes(dir_.Path("source.iso"), std::string(5000, 's'));
    // With no compilation root and a source image path, the writer copies that file instead of
    // building file systems.
    LDiscImageWriter writer(nullptr, kMediaImageFile, 2, dir_.Path("source.iso").c_str());
    // 5000 bytes need three sectors, but the last sector index is 15, because the image is padded
    // to 16 sectors.
    EXPECT_EQ(15u, writer.BuildLayout());
    LMemorySectorWriter memory;
    writer.WriteImage(nullptr, memory);
    ASSERT_TRUE(writer.result.Ok()) << writer.result.message;
    // 16 × 2048 = 32768 bytes: the 5000 copied bytes followed by 27768 zero bytes.
    ASSERT_EQ(16u * 2048, memory.bytes.size());
    EXPECT_EQ(std::string(5000, 's'), std::string(memory.bytes.begin(), memory.bytes.begin() + 5000));
    EXPECT_EQ(std::string(16 * 2048 - 5000, '\0'),
              std::string(memory.bytes.begin() + 5000, memory.bytes.end()));
}

TEST_F(DiscImageWriterTest, ProgressAndCancel)
{
    // A process context whose stop flag drives both stop queries. It keeps only level-1 messages
    // and the latest progress fraction. That fraction starts at -1, so a run that never reports
    // progress is detected.
    struct Recorder : LProcessContext
    {
        bool IsStopRequested() override { return stop; }
        bool WaitForStop(uint32_t) override { return stop; }
        int WaitForStopOrSignal(const LSignalObject*, uint32_t) override { return 0; }
        int WaitForStopOrPollSet(LPollSet*, uint32_t) override { return 0; }
        // The steps and file names are the dialog's second status line.
        void MessageLevel(const char* text, int level) override
        {
            if (level == 1)
                messages += std::string(text) + "\n";
        }
        void Progress(double fraction) override { last = fraction; }
        bool stop = false;
        std::string messages;
        double last = -1;
    } progress;
    LDiscImageWriter writer(compilation_->Root(), kMediaImageFile, 5);
    writer.BuildLayout();
    LMemorySectorWriter memory;
    writer.WriteImage(&progress, memory);
    EXPECT_TRUE(writer.result.Ok());
    // The last progress report must be exactly 1.0.
    EXPECT_EQ(1.0, progress.last);
    EXPECT_NE(std::string::npos, progress.messages.find("Writing UDF System Information"));
    EXPECT_NE(std::string::npos, progress.messages.find("b.bin"));

    // The same laid-out writer is run again with stop set, and this time the write must end as
    // canceled.
    progress.stop = true;
    LMemorySectorWriter again;
    writer.WriteImage(&progress, again);
    EXPECT_EQ(kBurnUserCanceled, writer.result.code);
}

} // namespace

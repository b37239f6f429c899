// The lengths of recordings kept between starts: whatever stands at the
// file's name (nothing, an empty, torn, damaged or foreign file, a FIFO, a
// folder, a link) is ignored without waiting and replaced at the next save
// where it can be; an unwritable folder only costs the saving; the file
// stays bounded and keeps one length per name.

#include "app/program/RecordingLengthCache.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WithoutWriteOverride.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

std::string savedFile;
std::string SavedFile()
{
    return savedFile;
}

RecordingStamp Stamp(const std::string& path, int64_t size, int64_t modifiedNs = 1'600'000'000'000'000'000)
{
    RecordingStamp stamp;
    stamp.path = path;
    stamp.device = 2049;
    stamp.inode = 1000 + static_cast<uint64_t>(size);
    stamp.size = size;
    stamp.modifiedNs = modifiedNs;
    stamp.changedNs = modifiedNs + 7;
    return stamp;
}

// What a file read only in part leaves unread, kept with its length.
const char kUnread[] = "from byte 5 on, the MP3 stream goes on at 48000 Hz after 44100 Hz";

// The cache as a new start finds it, with the lengths of the files saved.
class RecordingLengthCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { savedFile = dir_.Path("lengths.cache"); }
    void TearDown() override { savedFile.clear(); }

    // Saves a few lengths as a run would, and gives the file's bytes.
    std::string SaveSome()
    {
        RecordingLengthCache cache(100, SavedFile);
        int64_t ms = 0;
        EXPECT_FALSE(cache.Find(Stamp("/music/a.mp3", 10), &ms));
        cache.Add(Stamp("/music/a.mp3", 10), 61000, true);
        cache.Add(Stamp("/music/b.mp3", 20), 72000, kUnread, true);
        EXPECT_TRUE(cache.Save(0));
        return ReadFileBytes(savedFile);
    }

    // Whether a new start serves the saved lengths, found within seconds
    // whatever stands at the file's name.
    static bool ServedAtANewStart(RecordingLengthCache& cache)
    {
        auto finding = std::async(std::launch::async, [&] {
            int64_t ms = 0;
            return cache.Find(Stamp("/music/a.mp3", 10), &ms) && ms == 61000;
        });
        if (finding.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            // A FIFO opened for reading waits for a writer: give it one so
            // that the test ends.
            const int fd = open(savedFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            ADD_FAILURE() << "the lookup waited on what stands at " << savedFile;
        }
        return finding.get();
    }

    TempDir dir_;
};

} // namespace

TEST_F(RecordingLengthCacheTest, SavedLengthsAreServedAtANewStartForTheSameFileOnly)
{
    SaveSome();
    RecordingLengthCache cache(100, SavedFile);
    int64_t ms = 0;
    ASSERT_TRUE(cache.Find(Stamp("/music/a.mp3", 10), &ms));
    EXPECT_EQ(ms, 61000);
    std::string unread = "not told";
    ASSERT_TRUE(cache.Find(Stamp("/music/a.mp3", 10), &ms, &unread));
    EXPECT_EQ(unread, "") << "a file read whole";
    ASSERT_TRUE(cache.Find(Stamp("/music/b.mp3", 20), &ms, &unread));
    EXPECT_EQ(ms, 72000);
    EXPECT_EQ(unread, kUnread) << "a file read only in part is told so at the next start too";
    // Each part of the stamp counts.
    const RecordingStamp same = Stamp("/music/a.mp3", 10);
    for (int part = 0; part < 6; ++part) {
        RecordingStamp other = same;
        switch (part) {
        case 0:
            other.path = "/music/A.mp3";
            break;
        case 1:
            ++other.device;
            break;
        case 2:
            ++other.inode;
            break;
        case 3:
            ++other.size;
            break;
        case 4:
            ++other.modifiedNs;
            break;
        default:
            ++other.changedNs;
            break;
        }
        EXPECT_FALSE(cache.Find(other, &ms)) << "part " << part;
    }
}

// A length that is not to be saved (a file too recent to trust its
// stamp, a relative name) stays in memory only.
TEST_F(RecordingLengthCacheTest, OnlyLengthsMarkedForSavingReachTheNextStart)
{
    {
        RecordingLengthCache cache(100, SavedFile);
        cache.Add(Stamp("/music/a.mp3", 10), 61000, true);
        cache.Add(Stamp("/music/fresh.mp3", 30), 5000, false);
        cache.Add(Stamp("relative.mp3", 40), 6000, true);
        int64_t ms = 0;
        EXPECT_TRUE(cache.Find(Stamp("/music/fresh.mp3", 30), &ms));
        ASSERT_TRUE(cache.Save(0));
    }
    RecordingLengthCache cache(100, SavedFile);
    int64_t ms = 0;
    EXPECT_TRUE(cache.Find(Stamp("/music/a.mp3", 10), &ms));
    EXPECT_FALSE(cache.Find(Stamp("/music/fresh.mp3", 30), &ms));
    EXPECT_FALSE(cache.Find(Stamp("relative.mp3", 40), &ms));
}

TEST_F(RecordingLengthCacheTest, WhatStandsAtTheNameIsIgnoredAndReplacedAtTheNextSave)
{
    const std::string good = SaveSome();
    ASSERT_GT(good.size(), 40u);
    const std::string elsewhere = dir_.Path("elsewhere.cache");
    const std::string nowhere = dir_.Path("nowhere/lengths.cache");
    const struct
    {
        const char* what;
        std::string bytes; // for a regular file; for a link, what it leads to ("" the file elsewhere)
        mode_t kind;
        bool replaced;
        const char* told; // the reason the log gives (nullptr: not checked)
    } cases[] = {
        {"an empty file", "", S_IFREG, true, nullptr},
        {"a torn file", good.substr(0, good.size() / 2), S_IFREG, true, nullptr},
        {"a file less its sum", good.substr(0, good.size() - 8), S_IFREG, true, nullptr},
        {"a damaged file", good.substr(0, 30) + char(good[30] ^ 0x10) + good.substr(31), S_IFREG, true,
         nullptr},
        {"another version", good.substr(0, 8) + '\x7F' + good.substr(9), S_IFREG, true, nullptr},
        {"a text", "lengths: a.mp3 61000\n", S_IFREG, true, nullptr},
        {"a FIFO", "", S_IFIFO, true, "the name is a FIFO (named pipe), not a file of lengths"},
        {"a link to a file of lengths elsewhere", "", S_IFLNK, true,
         "the name is a link, not a file of lengths"},
        {"a link to a device", "/dev/zero", S_IFLNK, true, "the name is a link, not a file of lengths"},
        {"a link to nothing", nowhere, S_IFLNK, true, "the name is a link, not a file of lengths"},
        {"a link to itself", savedFile, S_IFLNK, true, "the name is a link, not a file of lengths"},
        {"a folder", "", S_IFDIR, false, "the name is a folder, not a file of lengths"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(savedFile.c_str());
        rmdir(savedFile.c_str());
        switch (c.kind) {
        case S_IFREG:
            WriteFileBytes(savedFile, c.bytes, 0600);
            break;
        case S_IFIFO:
            ASSERT_EQ(0, mkfifo(savedFile.c_str(), 0600));
            break;
        case S_IFLNK:
            WriteFileBytes(elsewhere, good, 0600);
            ASSERT_EQ(0, symlink(c.bytes.empty() ? elsewhere.c_str() : c.bytes.c_str(), savedFile.c_str()));
            break;
        default:
            ASSERT_EQ(0, mkdir(savedFile.c_str(), 0700));
            break;
        }
        LogLines log;
        RecordingLengthCache cache(100, SavedFile);
        EXPECT_FALSE(ServedAtANewStart(cache));
        EXPECT_TRUE(log.Has(savedFile)) << "the log does not say why the lengths were not taken";
        if (c.told != nullptr) {
            EXPECT_TRUE(log.Has(savedFile + ": " + c.told)) << c.told;
        }
        // The length read meanwhile is saved, over whatever stood there.
        cache.Add(Stamp("/music/a.mp3", 10), 61000, true);
        EXPECT_EQ(cache.Save(0), c.replaced);
        RecordingLengthCache next(100, SavedFile);
        EXPECT_EQ(ServedAtANewStart(next), c.replaced);
        if (c.kind == S_IFLNK) {
            struct stat info;
            ASSERT_EQ(0, lstat(savedFile.c_str(), &info));
            EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself was not replaced";
            EXPECT_EQ(ReadFileBytes(elsewhere), good) << "the file the link led to was written";
        }
        if (c.kind == S_IFDIR) {
            struct stat info;
            EXPECT_TRUE(stat(savedFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        }
    }
}

// Nothing can be written: the lengths stay in memory, the failure is told
// once, and no work file is left in the folder.
TEST_F(RecordingLengthCacheTest, AnUnwritableFolderOnlyCostsTheSaving)
{
    const std::string folder = dir_.Path("locked");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    savedFile = folder + "/lengths.cache";
    WithoutWriteOverride noOverride;
    if (!noOverride.Holds())
        GTEST_SKIP() << "the write override could not be dropped";
    ASSERT_EQ(0, chmod(folder.c_str(), 0500));
    LogLines log;
    RecordingLengthCache cache(100, SavedFile);
    cache.Add(Stamp("/music/a.mp3", 10), 61000, true);
    EXPECT_FALSE(cache.Save(0));
    EXPECT_TRUE(log.Has("could not be saved"));
    int64_t ms = 0;
    EXPECT_TRUE(cache.Find(Stamp("/music/a.mp3", 10), &ms));
    chmod(folder.c_str(), 0700);
    EXPECT_TRUE(FolderEntries(folder).empty());
    // Writable again: the lengths kept meanwhile are saved after all.
    EXPECT_TRUE(cache.Save(0));
    RecordingLengthCache next(100, SavedFile);
    EXPECT_TRUE(next.Find(Stamp("/music/a.mp3", 10), &ms));
}

// Beyond its bound the cache drops the lengths used longest ago, in memory
// and in the file; of a name only the latest length is saved.
TEST_F(RecordingLengthCacheTest, BoundedAndOneLengthPerName)
{
    {
        RecordingLengthCache cache(8, SavedFile);
        for (int i = 0; i < 20; ++i) {
            cache.Add(Stamp("/music/" + std::to_string(i) + ".mp3", 100 + i), 1000 * i, true);
            EXPECT_LE(cache.Size(), 8u);
        }
        // The same name changed since: its old length is of no use.
        cache.Add(Stamp("/music/19.mp3", 500), 42, true);
        ASSERT_TRUE(cache.Save(0));
    }
    RecordingLengthCache cache(8, SavedFile);
    int64_t ms = 0;
    EXPECT_TRUE(cache.Find(Stamp("/music/19.mp3", 500), &ms));
    EXPECT_EQ(ms, 42);
    EXPECT_FALSE(cache.Find(Stamp("/music/19.mp3", 119), &ms));
    EXPECT_TRUE(cache.Find(Stamp("/music/18.mp3", 118), &ms));
    EXPECT_EQ(ms, 18000);
    EXPECT_FALSE(cache.Find(Stamp("/music/0.mp3", 100), &ms));
    EXPECT_LE(cache.Size(), 8u);
    // A file written with a larger bound is not taken whole by a smaller one.
    RecordingLengthCache smaller(1, SavedFile);
    EXPECT_FALSE(smaller.Find(Stamp("/music/18.mp3", 118), &ms));
}

// Nothing is read or written before the first lookup, nor saved without
// new lengths.
TEST_F(RecordingLengthCacheTest, ReadAtTheFirstLookupAndWrittenOnlyWithNewLengths)
{
    const std::string good = SaveSome();
    struct stat before;
    ASSERT_EQ(0, stat(savedFile.c_str(), &before));
    RecordingLengthCache cache(100, SavedFile);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_TRUE(cache.Save(0));
    int64_t ms = 0;
    EXPECT_TRUE(cache.Find(Stamp("/music/b.mp3", 20), &ms));
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_TRUE(cache.Save(0));
    struct stat after;
    ASSERT_EQ(0, stat(savedFile.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "saved without a new length";
    // A save asked for again within its interval waits for a later one.
    cache.Add(Stamp("/music/c.mp3", 30), 1000, true);
    EXPECT_TRUE(cache.Save(0));
    cache.Add(Stamp("/music/d.mp3", 40), 2000, true);
    EXPECT_TRUE(cache.Save(3600 * 1000));
    RecordingLengthCache next(100, SavedFile);
    EXPECT_TRUE(next.Find(Stamp("/music/c.mp3", 30), &ms));
    EXPECT_FALSE(next.Find(Stamp("/music/d.mp3", 40), &ms));
    EXPECT_EQ(ReadFileBytes(savedFile).empty(), false);
    EXPECT_NE(good, ReadFileBytes(savedFile));
}

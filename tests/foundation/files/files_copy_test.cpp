// Copies of single files.

#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileSystem.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using quorin::test::FolderEntries;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    // Each byte depends only on its index, so Pattern(4) equals the first four bytes of any longer
    // pattern.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return bytes;
}

struct stat StatOf(const std::string& path)
{
    struct stat info
    {
    };
    // lstat describes a link itself instead of following it, which the link tests need.
    EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
    return info;
}

TEST(FileCopy, CopiesDataPermissionsTimesAndAttributes)
{
    TempDir dir;
    const std::string source = dir.Path("source.wav");
    const std::string data = Pattern(1234567);
    WriteFileBytes(source, data, 0640);
    // times[0] sets the access time and times[1] the modification time; only the latter is
    // checked, down to the nanosecond.
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), times, 0));
    // Some filesystems refuse user attributes, so the attribute is checked only when setting it
    // worked.
    const bool haveAttributes = setxattr(source.c_str(), "user.quorin", "tag", 3, 0) == 0;

    const std::string dest = dir.Path("dest.wav");
    ASSERT_TRUE(LFileCopy(source.c_str(), dest.c_str()));
    EXPECT_EQ(data, ReadFileBytes(dest));
    const struct stat info = StatOf(dest);
    // The mask 07777 keeps the permission bits together with the set-id and sticky bits.
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1200000000, info.st_mtim.tv_sec);
    EXPECT_EQ(987654321, info.st_mtim.tv_nsec);
    if (haveAttributes) {
        char value[8] = {};
        EXPECT_EQ(3, getxattr(dest.c_str(), "user.quorin", value, sizeof value));
        EXPECT_STREQ("tag", value);
    }
}

TEST(FileCopy, CopiesAreNeverWritableByEveryoneNorSetId)
{
    TempDir dir;
    const std::string source = dir.Path("tool");
    // 04777 sets the set-user-id bit and write access for others; the copy gets 0775, with both
    // removed.
    WriteFileBytes(source, "#!/bin/sh\n", 04777);
    ASSERT_TRUE(LFileCopy(source.c_str(), dir.Path("copy").c_str()));
    EXPECT_EQ(0775u, StatOf(dir.Path("copy")).st_mode & 07777);
}

TEST(FileCopy, ReplacesAnExistingFileAsAWhole)
{
    TempDir dir;
    const std::string source = dir.Path("new");
    const std::string dest = dir.Path("old");
    WriteFileBytes(source, "short");
    WriteFileBytes(dest, Pattern(100000));
    // A reader of the old file keeps its contents.
    const int reader = open(dest.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(LFileCopy(source.c_str(), dest.c_str()));
    EXPECT_EQ("short", ReadFileBytes(dest));
    char first[4];
    EXPECT_EQ(4, read(reader, first, 4));
    EXPECT_EQ(0, std::memcmp(first, Pattern(4).data(), 4));
    close(reader);
    // Only the two names are left, so the copy leaves no extra file behind in the folder.
    EXPECT_EQ((std::vector<std::string>{"new", "old"}), FolderEntries(dir.Path()));

    // Copying a file onto itself keeps it whole.
    ASSERT_TRUE(LFileCopy(dest.c_str(), dest.c_str()));
    EXPECT_EQ("short", ReadFileBytes(dest));
}

// A copy that must not replace: the file that has the name stays as it
// was, nothing is left beside it, and the caller learns the name is taken.
TEST(FileCopy, ACopyWithoutReplacingLeavesAnExistingFileAlone)
{
    TempDir dir;
    const std::string source = dir.Path("new.wav");
    const std::string dest = dir.Path("take.wav");
    WriteFileBytes(source, "the new take");
    WriteFileBytes(dest, "the older take");
    // errno is cleared first, so EEXIST proves the failed call set it.
    errno = 0;
    EXPECT_FALSE(LFileCopyWithoutReplacing(source.c_str(), dest.c_str()));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("the older take", ReadFileBytes(dest));
    EXPECT_EQ((std::vector<std::string>{"new.wav", "take.wav"}), FolderEntries(dir.Path()));

    // The same source can still be copied to a name that is free.
    ASSERT_TRUE(LFileCopyWithoutReplacing(source.c_str(), dir.Path("free.wav").c_str()));
    EXPECT_EQ("the new take", ReadFileBytes(dir.Path("free.wav")));
}

TEST(FileCopy, EmptyFilesAreCopied)
{
    TempDir dir;
    WriteFileBytes(dir.Path("empty"), "");
    ASSERT_TRUE(LFileCopy(dir.Path("empty").c_str(), dir.Path("copy").c_str()));
    EXPECT_EQ(0, StatOf(dir.Path("copy")).st_size);
}

TEST(FileCopy, SymbolicLinksAreCopiedAsLinks)
{
    TempDir dir;
    WriteFileBytes(dir.Path("target"), "data");
    ASSERT_EQ(0, symlink("target", dir.Path("link").c_str()));
    ASSERT_EQ(0, symlink("nowhere", dir.Path("dangling").c_str()));
    ASSERT_EQ(0, mkdir(dir.Path("out").c_str(), 0777));
    ASSERT_TRUE(LFileCopy(dir.Path("link").c_str(), dir.Path("out/link").c_str()));
    ASSERT_TRUE(LFileCopy(dir.Path("dangling").c_str(), dir.Path("out/dangling").c_str()));
    char target[64] = {};
    // readlink returns the length of the link text, 6 for "target", and adds no terminator, hence
    // the zeroed buffer.
    ASSERT_EQ(6, readlink(dir.Path("out/link").c_str(), target, sizeof target));
    EXPECT_STREQ("target", target);
    // A link that leads nowhere is still copied, as a link.
    EXPECT_TRUE(S_ISLNK(StatOf(dir.Path("out/dangling")).st_mode));

    // A link at the destination is replaced, not written through.
    WriteFileBytes(dir.Path("other"), "other");
    // The destination is a link to "target"; the copy must replace the link with a regular file
    // and leave "target" holding "data".
    ASSERT_EQ(0, symlink(dir.Path("target").c_str(), dir.Path("out/through").c_str()));
    ASSERT_TRUE(LFileCopy(dir.Path("other").c_str(), dir.Path("out/through").c_str()));
    EXPECT_EQ("data", ReadFileBytes(dir.Path("target")));
    EXPECT_EQ("other", ReadFileBytes(dir.Path("out/through")));
    EXPECT_TRUE(S_ISREG(StatOf(dir.Path("out/through")).st_mode));
}

// A file copied on its own through a relative link (a recording listed in
// one folder and kept in another) gives a copy of the file it leads to, in
// both forms of the copy; a link that leads nowhere gives no copy and the
// error of the look-up.
TEST(FileCopy, ALinkCopiedAsWhatItLeadsToGivesTheFile)
{
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.Path("elsewhere").c_str(), 0777));
    ASSERT_EQ(0, mkdir(dir.Path("recordings").c_str(), 0777));
    ASSERT_EQ(0, mkdir(dir.Path("out").c_str(), 0777));
    const std::string audio = Pattern(300000);
    WriteFileBytes(dir.Path("elsewhere/real.wav"), audio);
    // The relative link text is resolved from the link's own folder, not the working directory.
    ASSERT_EQ(0, symlink("../elsewhere/real.wav", dir.Path("recordings/linked.wav").c_str()));
    ASSERT_EQ(0, symlink("../elsewhere/gone.wav", dir.Path("recordings/dangling.wav").c_str()));
    // Both copy functions are run with kCopyWhatItLeadsTo; the copy is unlinked at the end of each
    // pass so the pass without replacing finds the name free.
    for (const bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "replacing" : "without replacing");
        const auto copy = [&](const char* from, const char* to) {
            return replacing ? LFileCopy(dir.Path(from).c_str(), dir.Path(to).c_str(),
                                         LSourceLink::kCopyWhatItLeadsTo)
                             : LFileCopyWithoutReplacing(dir.Path(from).c_str(), dir.Path(to).c_str(),
                                                         LSourceLink::kCopyWhatItLeadsTo);
        };
        ASSERT_TRUE(copy("recordings/linked.wav", "out/linked.wav"));
        EXPECT_TRUE(S_ISREG(StatOf(dir.Path("out/linked.wav")).st_mode));
        EXPECT_EQ(ReadFileBytes(dir.Path("out/linked.wav")), audio);
        errno = 0;
        // A dangling link fails with ENOENT and leaves only the earlier copy in "out".
        EXPECT_FALSE(copy("recordings/dangling.wav", "out/dangling.wav"));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(FolderEntries(dir.Path("out")), std::vector<std::string>{"linked.wav"});
        ASSERT_EQ(0, unlink(dir.Path("out/linked.wav").c_str()));
    }
    EXPECT_EQ(ReadFileBytes(dir.Path("elsewhere/real.wav")), audio);
}

// What is no file is refused with an error of its own, whether named or
// reached through a link: the caller tells the user what it found there,
// not an error left over from an earlier call (a FIFO would also block a
// copy for ever).
TEST(FileCopy, RefusesWhatIsNotAFileAndLeavesNothingBehind)
{
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.Path("folder").c_str(), 0777));
    ASSERT_EQ(0, mkfifo(dir.Path("fifo").c_str(), 0600));
    ASSERT_EQ(0, mkdir(dir.Path("out").c_str(), 0777));
    ASSERT_EQ(0, symlink("fifo", dir.Path("to-fifo").c_str()));
    ASSERT_EQ(0, symlink("folder", dir.Path("to-folder").c_str()));
    ASSERT_EQ(0, symlink("/dev/null", dir.Path("to-device").c_str()));
    struct Case
    {
        const char* source;
        LSourceLink link;
        int error;
    } const cases[] = {
        {"fifo", LSourceLink::kCopyTheLink, EINVAL},
        {"folder", LSourceLink::kCopyTheLink, EISDIR},
        {"missing", LSourceLink::kCopyTheLink, ENOENT},
        {"to-fifo", LSourceLink::kCopyWhatItLeadsTo, EINVAL},
        {"to-folder", LSourceLink::kCopyWhatItLeadsTo, EISDIR},
        {"to-device", LSourceLink::kCopyWhatItLeadsTo, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        for (const bool replacing : {true, false}) {
            const std::string from = dir.Path(c.source);
            const std::string to = dir.Path(std::string("out/") + c.source);
            // errno is preset to ENOTTY so a stale value cannot pass for the expected one.
            errno = ENOTTY; // left by some earlier call
            EXPECT_FALSE(replacing ? LFileCopy(from.c_str(), to.c_str(), c.link)
                                   : LFileCopyWithoutReplacing(from.c_str(), to.c_str(), c.link));
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
    }
    WriteFileBytes(dir.Path("file"), "x");
    // A destination in a missing folder and an empty destination name both fail; "out" stays empty
    // after every refusal above.
    EXPECT_FALSE(LFileCopy(dir.Path("file").c_str(), dir.Path("nofolder/file").c_str()));
    EXPECT_FALSE(LFileCopy(dir.Path("file").c_str(), ""));
    EXPECT_TRUE(FolderEntries(dir.Path("out")).empty());
}

TEST(FileCopy, CopiesFromPseudoFiles)
{
    // /proc files report a size of 0: the copy reads until the end instead.
    TempDir dir;
    ASSERT_TRUE(LFileCopy("/proc/self/status", dir.Path("status").c_str()));
    EXPECT_NE(std::string::npos, ReadFileBytes(dir.Path("status")).find("Umask:"));
}

// LCopyFileData starts at the descriptors' current offsets and moves them forward: the first call
// copies 1000 bytes from offset 100, and the second copies the remaining 200000 - 1100 = 198900
// bytes. The count reported is for that call only, and the output file ends up holding the data
// from offset 100 on.
TEST(FileCopyData, CopiesUpToALimitFromTheCurrentOffsets)
{
    TempDir dir;
    const std::string data = Pattern(200000);
    WriteFileBytes(dir.Path("in"), data);
    const int in = open(dir.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(dir.Path("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(100, lseek(in, 100, SEEK_SET));
    uint64_t copied = 0;
    ASSERT_TRUE(LCopyFileData(in, out, 1000, &copied));
    EXPECT_EQ(1000u, copied);
    ASSERT_TRUE(LCopyFileData(in, out, UINT64_MAX, &copied));
    EXPECT_EQ(data.size() - 1100, copied);
    close(in);
    close(out);
    EXPECT_EQ(data.substr(100), ReadFileBytes(dir.Path("out")));
}

} // namespace

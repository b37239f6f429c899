// Whether an output path would reach the file an input is read from under
// another name: the check every tool and job that reads one file and writes
// another makes before writing.

#include "foundation/files/LFileSystem.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

TEST(InputUnderAnotherName, LinksToTheInputAreAnotherNameItsOwnNameIsNot)
{
    TempDir dir;
    const std::string input = dir.Path("a.wav");
    WriteFileBytes(input, "the user's recording");
    WriteFileBytes(dir.Path("other.wav"), "another file");
    ASSERT_EQ(symlink("a.wav", dir.Path("sl.mp3").c_str()), 0);
    ASSERT_EQ(link(input.c_str(), dir.Path("hard.wav").c_str()), 0);
    ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.Path().c_str(), dir.Path("sub/up").c_str()), 0);
    ASSERT_EQ(symlink("gone.wav", dir.Path("dangling.wav").c_str()), 0);

    struct Case
    {
        std::string output;
        bool anotherName;
    } cases[] = {
        {dir.Path("sl.mp3"), true},        // a symbolic link to the input
        {dir.Path("hard.wav"), true},      // a hard link of the input
        {input, false},                    // the input itself
        {dir.Path("./a.wav"), false},      // spelt otherwise
        {dir.Path("sub/up/a.wav"), false}, // through a linked folder
        {dir.Path("sub/../a.wav"), false}, // through its parent
        {dir.Path("other.wav"), false},    // another file
        {dir.Path("new.wav"), false},      // nothing there yet
        {dir.Path("dangling.wav"), false}, // a link to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(LIsInputUnderAnotherName(c.output.c_str(), input.c_str()), c.anotherName);
    }
    // Read through a link and written under the file's own name: as much
    // another name of what is read.
    EXPECT_TRUE(LIsInputUnderAnotherName(input.c_str(), dir.Path("sl.mp3").c_str()));
    // A relative path names the same entry as the absolute one.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_FALSE(LIsInputUnderAnotherName("a.wav", input.c_str()));
    EXPECT_TRUE(LIsInputUnderAnotherName("sl.mp3", input.c_str()));
    ASSERT_EQ(chdir(here), 0);
}

} // namespace

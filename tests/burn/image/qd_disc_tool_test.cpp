// The qd-disc developer tool as scripts use it: exit status 0 and its
// output, or 2 with one "qd-disc: ..." line on standard error.

#include "burn/image/DiscTestSupport.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

std::string Tool()
{
    const char* build = std::getenv("QUORIN_BUILD_DIR");
    return std::string(build ? build : ".") + "/tools/qd-disc/qd-disc";
}

int RunQdDisc(const std::string& arguments, std::string* out)
{
    return quorin::test::RunDiscTool(Tool() + " " + arguments, out);
}

class QdDiscTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!quorin::test::PathExists(Tool()))
            GTEST_SKIP() << "qd-disc is not built at " << Tool();
        WriteFileBytes(dir_.Path("a.txt"), "abc");
    }
    TempDir dir_;
};

TEST_F(QdDiscTest, ImageAndVerify)
{
    std::string out;
    EXPECT_EQ(0,
              RunQdDisc("image " + dir_.Path("x.iso") + " --fs 5 --label Test --verify " + dir_.Path("a.txt"),
                        &out))
        << out;
    EXPECT_EQ("", out);
    EXPECT_TRUE(quorin::test::PathExists(dir_.Path("x.iso")));
}

// An image named as one of the files it is made from (given, in a folder
// given, or through a link to one) is refused, and the file stays.
TEST_F(QdDiscTest, AnImageOverOneOfItsFilesIsRefused)
{
    ASSERT_EQ(mkdir(dir_.Path("f").c_str(), 0755), 0);
    WriteFileBytes(dir_.Path("f/b.txt"), "the user's file");
    ASSERT_EQ(symlink(dir_.Path("a.txt").c_str(), dir_.Path("link.iso").c_str()), 0);
    const struct
    {
        std::string output;
        std::string inputs;
        std::string kept;
    } cases[] = {
        {dir_.Path("a.txt"), dir_.Path("a.txt"), dir_.Path("a.txt")},
        {dir_.Path("link.iso"), dir_.Path("a.txt"), dir_.Path("a.txt")},
        {dir_.Path("f/b.txt"), dir_.Path("f"), dir_.Path("f/b.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string before = quorin::test::ReadFileBytes(c.kept);
        std::string out;
        EXPECT_EQ(2, RunQdDisc("image " + c.output + " --fs 1 " + c.inputs, &out)) << out;
        EXPECT_NE(out.find("a file the image is made from"), std::string::npos) << out;
        EXPECT_EQ(quorin::test::ReadFileBytes(c.kept), before);
    }
}

// An image named as a FIFO, a device (through a link to one) or a folder
// is refused before anything is written, and what stands there stays: the
// image was renamed over it and the run reported done.
TEST_F(QdDiscTest, AnImageOverAFifoOrADeviceIsRefused)
{
    ASSERT_EQ(0, mkfifo(dir_.Path("pipe.iso").c_str(), 0600));
    ASSERT_EQ(0, symlink("/dev/full", dir_.Path("full.iso").c_str()));
    ASSERT_EQ(0, mkdir(dir_.Path("folder.iso").c_str(), 0755));
    const struct
    {
        const char* name;
        const char* what;
        mode_t type; // what must stand at the name afterwards (not following a link)
    } cases[] = {
        {"pipe.iso", "a FIFO (named pipe)", S_IFIFO},
        {"full.iso", "a device", S_IFLNK},
        {"folder.iso", "a folder", S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(2, RunQdDisc("image " + dir_.Path(c.name) + " --fs 2 " + dir_.Path("a.txt"), &out)) << out;
        EXPECT_EQ("qd-disc: " + dir_.Path(c.name) + " is " + c.what +
                      ", not a file: an image cannot take its place; nothing was written\n",
                  out);
        struct stat info;
        ASSERT_EQ(0, lstat(dir_.Path(c.name).c_str(), &info));
        EXPECT_EQ(c.type, info.st_mode & S_IFMT);
    }
    std::vector<std::string> left = quorin::test::FolderEntries(dir_.Path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "folder.iso", "full.iso", "pipe.iso"}));
}

// A FIFO or a device given as the boot image is refused at once with the
// reason, and no image is made: the open of a FIFO waited for a writer for
// good. `timeout` shows such a wait as 124.
TEST_F(QdDiscTest, AFifoOrADeviceAsTheBootImageIsRefusedAtOnce)
{
    const std::string fifo = dir_.Path("boot.img");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& boot : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(boot);
        std::string out;
        EXPECT_EQ(2, quorin::test::RunDiscTool("timeout 60 " + Tool() + " image " + dir_.Path("x.iso") +
                                                   " --fs 2 --boot " + boot + " " + dir_.Path("a.txt"),
                                               &out));
        EXPECT_EQ("qd-disc: code 5: Create ISO image failed: Boot image " + boot + ": not a readable file\n",
                  out);
        EXPECT_FALSE(quorin::test::PathExists(dir_.Path("x.iso")));
    }
}

// An image (or a layout) of nothing, with no path given or every path left
// out, is refused with the reason and no image is made: it was written
// empty and the run reported done. An empty folder given is something.
TEST_F(QdDiscTest, AnImageOfNothingIsRefused)
{
    const std::string fifo = dir_.Path("pipe");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, mkdir(dir_.Path("empty").c_str(), 0755));
    const std::string image = "image " + dir_.Path("x.iso") + " --fs 2";
    const struct
    {
        std::string arguments;
        int status;
        std::string out;
    } cases[] = {
        {image, 2, "qd-disc: nothing to put on the disc: no PATH was given\n"},
        {"layout --fs 2", 2, "qd-disc: nothing to put on the disc: no PATH was given\n"},
        {image + " " + fifo, 2,
         "qd-disc: left out " + fifo +
             ": a named pipe (FIFO), not a file\nqd-disc: nothing to put on the disc: every path given was "
             "left "
             "out\n"},
        {image + " " + dir_.Path("empty"), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out;
        EXPECT_EQ(c.status, RunQdDisc(c.arguments, &out));
        EXPECT_EQ(c.out, out);
        EXPECT_EQ(c.status == 0, quorin::test::PathExists(dir_.Path("x.iso")));
    }
}

TEST_F(QdDiscTest, LayoutPrintsTheSectorMap)
{
    std::string out;
    ASSERT_EQ(0, RunQdDisc("layout --fs 2 " + dir_.Path("a.txt"), &out)) << out;
    EXPECT_NE(std::string::npos, out.find("16 primary volume descriptor\n17 supplementary volume descriptor\n"
                                          "18 volume descriptor set terminator\n19 primary path tables\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("31 last sector\n")) << out;
}

TEST_F(QdDiscTest, Failures)
{
    struct Case
    {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"image " + dir_.Path("x.iso") + " --fs 26 " + dir_.Path("a.txt"),
         "qd-disc: --fs takes a file-system code"},
        {"image " + dir_.Path("x.iso") + " " + dir_.Path("a.txt"), "qd-disc: missing --fs CODE"},
        {"image " + dir_.Path("x.iso") + " --fs 2 " + dir_.Path("gone.txt"),
         "qd-disc: " + dir_.Path("gone.txt")},
        {"image " + dir_.Path("x.iso") + " --fs 2 --boot " + dir_.Path("noboot") + " " + dir_.Path("a.txt"),
         "qd-disc: code 5: Create ISO image failed: Boot image"},
        {"image " + dir_.Path("no/such/x.iso") + " --fs 2 " + dir_.Path("a.txt"), "qd-disc: "},
        {"frobnicate", "qd-disc: unknown command 'frobnicate'"},
        // A mistyped option is no output file or path: it once took the
        // place of the output and the image was written under its name.
        {"image --verfy " + dir_.Path("a.txt") + " --fs 2 " + dir_.Path("a.txt"),
         "qd-disc: unknown option '--verfy'"},
        {"layout --fs 2 --lable X " + dir_.Path("a.txt"), "qd-disc: unknown option '--lable'"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Codes that select no file system would make an image of the system
    // area alone, holding none of the files: refused, not written as done.
    for (const char* code : {"9", "13", "17", "23"}) {
        const std::string said = std::string("qd-disc: --fs ") + code + " selects no file system";
        all.push_back({"image " + dir_.Path("x.iso") + " --fs " + code + " " + dir_.Path("a.txt"), said});
        all.push_back({std::string("layout --fs ") + code + " " + dir_.Path("a.txt"), said});
    }
    for (const Case& c : all) {
        std::string out;
        EXPECT_EQ(2, RunQdDisc(c.arguments, &out)) << c.arguments;
        EXPECT_EQ(0u, out.find(c.message)) << c.arguments << "\n" << out;
    }
    EXPECT_FALSE(quorin::test::PathExists(dir_.Path("x.iso")));
}

// A named pipe in a folder put on a disc once held the image write for
// good, waiting for a writer; devices and sockets are no files either, and
// one dangling link or a link to a parent folder failed the whole image.
// They are left out with a line each before anything is written, and the
// image holds the rest.
TEST_F(QdDiscTest, DevicesPipesSocketsAndBrokenLinksAreLeftOutOfAnImage)
{
    const std::string folder = dir_.Path("f");
    ASSERT_EQ(0, std::system(("mkdir -p " + folder + "/sub").c_str()));
    WriteFileBytes(folder + "/song.txt", "a file");
    WriteFileBytes(folder + "/sub/inner.txt", "inner");
    ASSERT_EQ(0, mkfifo((folder + "/pipe").c_str(), 0600));
    ASSERT_EQ(0, symlink("/dev/null", (folder + "/null").c_str()));
    ASSERT_EQ(0, symlink("moved-away.txt", (folder + "/dangling").c_str()));
    ASSERT_EQ(0, symlink("..", (folder + "/sub/up").c_str()));
    std::string out;
    ASSERT_EQ(0, quorin::test::RunDiscTool("python3 -c \"import socket; socket.socket(socket.AF_UNIX)"
                                           ".bind('" +
                                               folder + "/sock')\"",
                                           &out))
        << out;
    // Bounded: without the check the write never ends.
    EXPECT_EQ(0, quorin::test::RunDiscTool(
                     "timeout 300 " + Tool() + " image " + dir_.Path("out.iso") + " --fs 1 " + folder, &out))
        << out;
    for (const std::string& line :
         std::vector<std::string>{"/null: a character device, not a file",
                                  "/pipe: a named pipe (FIFO), not a file", "/sock: a socket, not a file",
                                  "/dangling: a symbolic link that leads nowhere (No such file or directory)",
                                  "/sub/up: a symbolic link loop: it leads back to " + folder})
        EXPECT_NE(std::string::npos, out.find("qd-disc: left out " + folder + line)) << out;
    // Code 1 is UDF alone, which 7z reads.
    if (std::system("command -v 7z >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "7z is needed to read the image back";
    std::string listing;
    ASSERT_EQ(0, quorin::test::RunDiscTool("7z l -ba " + dir_.Path("out.iso"), &listing)) << listing;
    EXPECT_NE(std::string::npos, listing.find("f/song.txt")) << listing;
    EXPECT_NE(std::string::npos, listing.find("f/sub/inner.txt")) << listing;
    for (const char* name : {"pipe", "null", "sock", "dangling", "sub/up"})
        EXPECT_EQ(std::string::npos, listing.find(std::string("f/") + name)) << listing;
}

// A link up to a folder that holds the folder added ("..", one further
// up, "/") would come back to it, or walk the whole system into /proc: each
// is left out with a line as the other loops are, and the image of the rest
// is made and reads back in the ISO 9660 tools.
TEST_F(QdDiscTest, LinksToFoldersAboveTheOneAddedAreLeftOutOfAnImage)
{
    const std::string folder = dir_.Path("top");
    ASSERT_EQ(0, std::system(("mkdir -p " + folder + "/sub").c_str()));
    WriteFileBytes(folder + "/song.txt", "a file");
    WriteFileBytes(folder + "/sub/inner.txt", "inner");
    ASSERT_EQ(0, symlink("..", (folder + "/outside").c_str()));
    ASSERT_EQ(0, symlink("../..", (folder + "/sub/further").c_str()));
    ASSERT_EQ(0, symlink("/", (folder + "/sub/root").c_str()));
    char above[PATH_MAX];
    ASSERT_NE(nullptr, realpath(dir_.Path("").c_str(), above));
    std::string out;
    EXPECT_EQ(0, quorin::test::RunDiscTool(
                     "timeout 300 " + Tool() + " image " + dir_.Path("up.iso") + " --fs 2 " + folder, &out))
        << out;
    for (const std::string& line : std::vector<std::string>{
             folder + "/outside: a symbolic link loop: it leads up to " + above + ", which holds " + folder,
             folder + "/sub/further: a symbolic link loop: it leads up to " + above + ", which holds " +
                 folder,
             folder + "/sub/root: a symbolic link loop: it leads up to /, which holds " + folder})
        EXPECT_NE(std::string::npos, out.find("qd-disc: left out " + line)) << out;
    for (const char* tool : {"xorriso", "isoinfo"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is needed to read the image back";
    std::string listing;
    ASSERT_EQ(0,
              quorin::test::RunDiscTool(
                  "xorriso -abort_on FAILURE -indev " + dir_.Path("up.iso") + " -find / -type f", &listing))
        << listing;
    for (const char* name : {"song.txt", "inner.txt"})
        EXPECT_NE(std::string::npos, listing.find(name)) << listing;
    for (const char* name : {"outside", "further", "root"})
        EXPECT_EQ(std::string::npos, listing.find(name)) << listing;
    ASSERT_EQ(0, quorin::test::RunDiscTool("isoinfo -d -i " + dir_.Path("up.iso"), &listing)) << listing;
}

// Links into /proc and /sys in a folder put on a disc lead to the running
// system's own state, not to files: /proc/self is the tool's own process,
// with its open files among it (the log its lines go to, growing as the
// image is written, and the image itself). Each is left out with a line and
// the image of the rest is made, run as a user runs it: its lines going to
// a log, every handle its caller left open still open.
TEST_F(QdDiscTest, LinksIntoTheSystemsOwnStateAreLeftOutOfAnImage)
{
    const std::string folder = dir_.Path("withproc");
    ASSERT_EQ(0, std::system(("mkdir -p " + folder).c_str()));
    WriteFileBytes(folder + "/song.txt", "a file");
    const struct
    {
        const char* name;
        const char* target;
    } links[] = {
        {"self", "/proc/self"},
        {"handles", "/proc/self/fd"},
        {"status", "/proc/self/status"},
        {"kernel", "/sys/kernel"},
    };
    for (const auto& link : links)
        ASSERT_EQ(0, symlink(link.target, (folder + "/" + link.name).c_str()));
    const std::string log = dir_.Path("qd-disc.log");
    std::string out;
    const int status = quorin::test::RunDiscTool(
        "cd " + dir_.Path("") + " && (timeout 300 " + Tool() + " image " + dir_.Path("proc.iso") +
            " --fs 2 " + folder + " 2>" + log + " </dev/null; s=$?; cat " + log + "; exit $s)",
        &out);
    EXPECT_EQ(0, status) << out;
    for (const auto& link : links)
        EXPECT_NE(std::string::npos, out.find("qd-disc: left out " + folder + "/" + link.name + ": ")) << out;
    EXPECT_EQ(std::string::npos, out.find(folder + "/self/")) << "walked into /proc/self: " << out;
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xorriso is needed to read the image back";
    std::string listing;
    ASSERT_EQ(0,
              quorin::test::RunDiscTool(
                  "xorriso -abort_on FAILURE -indev " + dir_.Path("proc.iso") + " -find / -type f", &listing))
        << listing;
    EXPECT_NE(std::string::npos, listing.find("song.txt")) << listing;
    for (const auto& link : links)
        EXPECT_EQ(std::string::npos, listing.find(std::string("/") + link.name)) << listing;
}

} // namespace

// An image write killed before its file took the name leaves a hidden
// working file beside the output; the next image written there removes it,
// as the program's own image writing does, and keeps a live writer's file.
TEST_F(QdDiscTest, AKilledImageWriteLeavesNothingForTheNextOne)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is needed to kill the tool at its rename";
    const std::string out = dir_.Path("out");
    ASSERT_EQ(0, std::system(("mkdir -p " + out).c_str()));
    const std::string image = out + "/x.iso";
    // Killed at the rename that would give the finished image its name.
    EXPECT_NE(0, std::system(("strace -f -qq -o /dev/null -e inject=rename:signal=KILL " + Tool() +
                              " image " + image + " --fs 2 " + dir_.Path("a.txt") + " >/dev/null 2>&1")
                                 .c_str()))
        << "the write was not killed";
    std::vector<std::string> left = quorin::test::FolderEntries(out);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left[0].rfind(".quorin-", 0), 0u) << left[0];
    // A live writer's file (this process's) stays.
    const std::string live = out + "/.quorin-" + std::to_string(getpid()) + "-99.tmp";
    WriteFileBytes(live, "being written");

    std::string text;
    ASSERT_EQ(0, RunQdDisc("image " + image + " --fs 2 " + dir_.Path("a.txt"), &text)) << text;
    left = quorin::test::FolderEntries(out);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".quorin-" + std::to_string(getpid()) + "-99.tmp", "x.iso"}));
}

// Joliet keeps at most 63 UTF-16 units of a name: a longer name is cut on
// that volume, and the tool says so for each, naming what the disc shows
// (isoinfo reads the name back as said). A name that fits, and any name on
// a disc without Joliet, is not mentioned.
TEST_F(QdDiscTest, NamesCutForJolietAreToldWithTheirNameOnTheDisc)
{
    const std::string folder = dir_.Path("f");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const std::string longName = std::string(70, 'L') + "_\xc3\xa9_\xc3\xa9.txt";
    const std::string cut = std::string(59, 'L') + ".txt";
    const std::string fits = std::string(59, 'S') + ".txt";
    WriteFileBytes(folder + "/" + longName, "long");
    WriteFileBytes(folder + "/" + fits, "fits");
    const struct
    {
        const char* code;
        bool told;
    } cases[] = {{"2", true}, {"5", true}, {"1", false}, {"3", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string image = dir_.Path(std::string("j") + c.code + ".iso");
        std::string out;
        ASSERT_EQ(0, RunQdDisc("image " + image + " --fs " + c.code + " " + folder, &out)) << out;
        const std::string line =
            "qd-disc: shortened /f/" + longName + ": \"" + cut + "\" on the Joliet volume";
        EXPECT_EQ(c.told, out.find(line) != std::string::npos) << out;
        EXPECT_EQ(std::string::npos, out.find(fits)) << out;
        if (!c.told || std::system("command -v isoinfo >/dev/null 2>&1") != 0)
            continue;
        std::string listing;
        ASSERT_EQ(0, quorin::test::RunDiscTool("isoinfo -J -f -i " + image, &listing)) << listing;
        EXPECT_NE(std::string::npos, listing.find("/f/" + cut)) << listing;
    }
}

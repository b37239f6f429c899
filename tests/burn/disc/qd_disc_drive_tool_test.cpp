// qd-disc drives, info and burn against the emulated drive, as scripts use
// them: exit codes, key=value output, the error line with its sense, the
// command trace, and what other tools read from the burned disc.

#include "burn/image/DiscTestSupport.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// Without QUORIN_BUILD_DIR the path is relative to the current directory:
// "./tools/qd-disc/qd-disc".
std::string Tool()
{
    const char* build = std::getenv("QUORIN_BUILD_DIR");
    return std::string(build ? build : ".") + "/tools/qd-disc/qd-disc";
}

// Each test gets a fresh TempDir holding a small source tree. The read-back checks compare against
// these files, and the emulated disc image d.img lives in the same directory.
class QdDiscDriveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!quorin::test::PathExists(Tool()))
            GTEST_SKIP() << "qd-disc is not built at " << Tool();
        // mkdir -p creates src and src/sub in one step; both must exist before the files below are
        // written.
        ASSERT_EQ(0, system(("mkdir -p " + dir_.Path("src/sub")).c_str()));
        std::string big(200000, '\0');
        // The bytes follow a pattern that does not repeat every 256 bytes, so data read back from
        // the wrong place does not compare equal.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 + i / 977);
        WriteFileBytes(dir_.Path("src/big.bin"), big);
        WriteFileBytes(dir_.Path("src/sub/a.txt"), "hello disc\n");
    }
    // For example, Drive(",profile=dvd+r") gives "emulated:<dir>/d.img,profile=dvd+r". Tests give
    // a profile on first use and Drive("") afterwards, so later commands depend on the image
    // keeping the disc that earlier commands left in it.
    std::string Drive(const std::string& settings) const
    {
        return "emulated:" + dir_.Path("d.img") + settings;
    }
    TempDir dir_;
};

TEST_F(QdDiscDriveTest, BurnVerifyInfoAndReadBackWithOtherTools)
{
    std::string out;
    ASSERT_EQ(0, quorin::test::RunDiscTool(Tool() + " burn --drive " + Drive(",profile=dvd+r") +
                                               " --fs 2 --label T --verify --trace " +
                                               dir_.Path("trace.txt") + " " + dir_.Path("src"),
                                           &out))
        << out;
    const std::string trace = ReadFileBytes(dir_.Path("trace.txt"));
    // Trace lines start with a command in hex, and a result ends with " -> GOOD resid=0". The
    // leading newline makes the hex match only at the start of a line.
    EXPECT_NE(trace.find("\n5B0105"), std::string::npos);
    EXPECT_NE(trace.find(" -> GOOD resid=0\n"), std::string::npos);

    ASSERT_EQ(0, quorin::test::RunDiscTool(Tool() + " info --drive " + Drive(""), &out)) << out;
    EXPECT_NE(out.find("media=DVD+R\n"), std::string::npos) << out;
    EXPECT_NE(out.find("status=complete\n"), std::string::npos) << out;
    // The whole line must match, including the order of the write modes.
    EXPECT_NE(out.find("write=cd,cd-sao,dvd-r,dvd+r,bd-r\n"), std::string::npos) << out;

    // isoinfo and xorriso are optional here: their checks run only when the command itself exits
    // 0.
    if (quorin::test::RunDiscTool("isoinfo -i " + dir_.Path("d.img") + " -J -x \"/src/sub/a.txt;1\"", &out) ==
        0) {
        EXPECT_EQ(out, "hello disc\n");
    }
    if (quorin::test::RunDiscTool("xorriso -indev " + dir_.Path("d.img") + " -osirrox on -extract /src " +
                                      dir_.Path("out") + " >/dev/null 2>&1",
                                  &out) == 0) {
        EXPECT_TRUE(ReadFileBytes(dir_.Path("out/big.bin")) == ReadFileBytes(dir_.Path("src/big.bin")));
    }
}

// A burn killed part way (here at a write of the disc's sectors) leaves a
// write-once disc that holds what was written: the drive no longer shows it
// as empty, its next writable address is after those sectors, and a burn
// that would write from the start onto it is refused.
TEST_F(QdDiscDriveTest, ABurnKilledPartWayLeavesAHalfWrittenDisc)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is needed to kill the burn part way";
    // 4 << 20 is 4194304 bytes, which gives the burn many writes so that the twentieth one falls
    // inside the disc data.
    std::string sectors(4 << 20, '\0');
    for (size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = char(i * 7 + i / 4093);
    WriteFileBytes(dir_.Path("src/sectors.bin"), sectors);
    std::string out;
    // Confirms the disc starts empty, so the later "incomplete" state can only come from the
    // killed burn.
    ASSERT_EQ(0, quorin::test::RunDiscTool(Tool() + " info --drive " + Drive(",profile=dvd+r"), &out)) << out;
    ASSERT_NE(out.find("status=empty\n"), std::string::npos) << out;
    // strace follows child processes and sends SIGKILL at the twentieth pwrite64 call. The exit
    // status is ignored because the process is killed.
    quorin::test::RunDiscTool("strace -f -qq -o /dev/null -e inject=pwrite64:signal=KILL:when=20 " + Tool() +
                                  " burn --drive " + Drive("") + " --fs 2 " + dir_.Path("src"),
                              &out);
    struct stat image
    {
    };
    ASSERT_EQ(stat(dir_.Path("d.img").c_str(), &image), 0);
    ASSERT_GT(image.st_size, 0) << "the burn was killed before it wrote";

    ASSERT_EQ(0, quorin::test::RunDiscTool(Tool() + " info --drive " + Drive(""), &out)) << out;
    EXPECT_NE(out.find("media=DVD+R\n"), std::string::npos) << out;
    EXPECT_NE(out.find("status=incomplete\n"), std::string::npos) << out;
    // The next writable address is counted in 2048-byte sectors: an image of 40960 bytes must show
    // next_writable=20.
    EXPECT_NE(out.find("next_writable=" + std::to_string(image.st_size / 2048) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(0, quorin::test::RunDiscTool(
                     Tool() + " burn --drive " + Drive("") + " --fs 2 " + dir_.Path("src"), &out))
        << "a second burn over the half-written disc succeeded: " << out;
}

TEST_F(QdDiscDriveTest, ExitCodesAndErrorLines)
{
    std::string out;
    // Here only the profile=none case exits 1. The failures below, including an unknown address
    // scheme, exit 2.
    EXPECT_EQ(1, quorin::test::RunDiscTool(Tool() + " info --drive " + Drive(",profile=none"), &out)) << out;
    EXPECT_EQ(2, quorin::test::RunDiscTool(Tool() + " info --drive fake:media=cdr", &out)) << out;
    EXPECT_EQ(2, quorin::test::RunDiscTool(Tool() + " burn --drive " + Drive(",profile=cdr,fail=busy") + " " +
                                               dir_.Path("src"),
                                           &out));
    // Error lines read "qd-disc: code N: text". For the OPC failure, the sense data is appended in
    // parentheses.
    EXPECT_NE(out.find("qd-disc: code 39: Drive is busy"), std::string::npos) << out;
    EXPECT_EQ(2,
              quorin::test::RunDiscTool(
                  Tool() + " burn --drive " + Drive(",profile=cdr,fail=opc") + " " + dir_.Path("src"), &out));
    EXPECT_NE(out.find("qd-disc: code 32: Error Writing to Disc (sense 3/73/03)"), std::string::npos) << out;
    EXPECT_EQ(2,
              quorin::test::RunDiscTool(Tool() + " burn --drive " + Drive(",profile=dvd+r,fail=corrupt:40") +
                                            " --verify " + dir_.Path("src"),
                                        &out));
    // A verify failure gives both a code line and a separate detail line naming what failed.
    EXPECT_NE(out.find("qd-disc: code 30:"), std::string::npos) << out;
    EXPECT_NE(out.find("qd-disc: detail 30: Error verifying file"), std::string::npos) << out;
    // A message the burn showed itself fails the command with its text.
    EXPECT_EQ(2, quorin::test::RunDiscTool(Tool() + " burn --drive " + Drive(",profile=dvd+r,blocks=50") +
                                               " " + dir_.Path("src"),
                                           &out));
    // The 50-block disc holds 50 × 2048 = 102400 bytes, which the message shows as 0.10MB.
    EXPECT_NE(out.find("The DVD+R has a capacity of 0.10MB and you are trying to write"), std::string::npos)
        << out;
    // As the failure it is, never as a cancel.
    EXPECT_NE(out.find("qd-disc: code 28: Disc capacity has been exceeded: The DVD+R has a capacity"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("User canceled"), std::string::npos) << out;
    // With --eject the tray is closed before the disc is looked at and opened at the end.
    ASSERT_EQ(0, quorin::test::RunDiscTool(Tool() + " burn --eject --drive " + Drive(",profile=dvd-r") +
                                               " --trace " + dir_.Path("eject.txt") + " " + dir_.Path("src"),
                                           &out))
        << out;
    const std::string trace = ReadFileBytes(dir_.Path("eject.txt"));
    // rfind at position 0 is a prefix test: the trace's first command must be this one. The other
    // must begin a later line.
    EXPECT_EQ(trace.rfind("1B0100000300", 0), 0u) << trace.substr(0, 200);
    EXPECT_NE(trace.find("\n1B0100000200"), std::string::npos);
    EXPECT_EQ(0, quorin::test::RunDiscTool(Tool() + " drives --drive " + Drive(",profile=bdr"), &out)) << out;
    // The drives listing must contain the emulated drive after a leading "0" and a tab.
    EXPECT_NE(out.find("0\temulated:"), std::string::npos) << out;
}

} // namespace

namespace {

// Whether a program is on PATH.
bool Have(const char* program)
{
    // Uses the shell's "command -v" exit status, so a missing program gives false rather than an
    // error.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Burns all nine profiles with file system codes 2 and 5, each into the same d.img, and reads
// every result back with isoinfo, xorriso and, when present, 7z.
TEST_F(QdDiscDriveTest, EveryMediaAndFileSystemReadsBackInOtherTools)
{
    if (!Have("xorriso") || !Have("isoinfo"))
        GTEST_SKIP() << "xorriso or isoinfo missing";
    struct Media
    {
        const char* profile;
        bool sameAsImageFile; // CD and DVD sequential media carry exactly the image
    };
    const Media media[] = {{"cdr", true},     {"cdrw", true},  {"dvd-r", true},
                           {"dvd-rw", true},  {"dvd+r", true}, {"dvd+r-dl", true},
                           {"dvd+rw", false}, {"bdr", false},  {"bdre", false}};
    std::string out;
    // Code 3 (ISO 9660 alone) records upper-case 8.3 names; 2 and 5 keep the
    // names, so the extracted tree can be compared file by file.
    for (const char* fs : {"2", "5"}) {
        for (const Media& m : media) {
            const std::string what = std::string(m.profile) + " fs " + fs;
            // The same burn command is reused and only --drive varies, so every case burns the
            // same tree and options.
            std::string burn = Tool() + " burn --fs " + fs + " --label T --verify " + dir_.Path("src");
            if (std::string(m.profile) == "cdrw") {
                // A used CD-RW is erased first when asked.
                ASSERT_EQ(0, quorin::test::RunDiscTool(burn + " --drive " + Drive(",profile=cdrw"), &out))
                    << what << out;
                // Burning the now-used CD-RW without --erase must exit 2; the next command adds
                // --erase and must succeed.
                ASSERT_EQ(2, quorin::test::RunDiscTool(burn + " --drive " + Drive(""), &out)) << what << out;
                ASSERT_EQ(0, quorin::test::RunDiscTool(burn + " --erase --drive " + Drive(""), &out))
                    << what << out;
            } else {
                ASSERT_EQ(0, quorin::test::RunDiscTool(
                                 burn + " --drive " + Drive(std::string(",profile=") + m.profile), &out))
                    << what << out;
            }
            EXPECT_EQ(
                0, quorin::test::RunDiscTool("isoinfo -l -J -i " + dir_.Path("d.img") + " >/dev/null", &out))
                << what << out;
            // x is removed first, so files extracted in an earlier case cannot satisfy this case's
            // comparisons.
            ASSERT_EQ(0, quorin::test::RunDiscTool("rm -rf " + dir_.Path("x") + " && xorriso -indev " +
                                                       dir_.Path("d.img") + " -osirrox on -extract / " +
                                                       dir_.Path("x") + " >/dev/null 2>&1",
                                                   &out))
                << what << out;
            EXPECT_EQ(ReadFileBytes(dir_.Path("x/src/big.bin")), ReadFileBytes(dir_.Path("src/big.bin")))
                << what;
            EXPECT_EQ(ReadFileBytes(dir_.Path("x/src/sub/a.txt")), "hello disc\n") << what;
            // 7z is optional and checked only when present.
            if (Have("7z")) {
                EXPECT_EQ(0, quorin::test::RunDiscTool("rm -rf " + dir_.Path("z") + " && 7z x -o" +
                                                           dir_.Path("z") + " " + dir_.Path("d.img") +
                                                           " >/dev/null",
                                                       &out))
                    << what << out;
                EXPECT_EQ(ReadFileBytes(dir_.Path("z/src/big.bin")), ReadFileBytes(dir_.Path("src/big.bin")))
                    << what;
            }
        }
    }
}

} // namespace

// A burn tells each name its Joliet volume shortens, as the image command
// does, and the disc shows that name.
TEST_F(QdDiscDriveTest, ABurnTellsTheNamesItsJolietVolumeShortens)
{
    // The 68-character name is expected as 63 characters: the stem is cut from 64 to 59 'n' and
    // ".txt" is kept.
    const std::string longName = std::string(64, 'n') + ".txt";
    const std::string cut = std::string(59, 'n') + ".txt";
    WriteFileBytes(dir_.Path("src/" + longName), "long\n");
    std::string out;
    ASSERT_EQ(0,
              quorin::test::RunDiscTool(
                  Tool() + " burn --drive " + Drive(",profile=dvd+r") + " --fs 2 " + dir_.Path("src"), &out))
        << out;
    EXPECT_NE(out.find("qd-disc: shortened /src/" + longName + ": \"" + cut + "\" on the Joliet volume\n"),
              std::string::npos)
        << out;
    // Only shortened names are reported; files that fit, such as big.bin, are not mentioned.
    EXPECT_EQ(out.find("big.bin"), std::string::npos) << out;
    // Reads the file back under its shortened Joliet name, and only when isoinfo runs.
    if (quorin::test::RunDiscTool("isoinfo -i " + dir_.Path("d.img") + " -J -x \"/src/" + cut + ";1\"",
                                  &out) == 0) {
        EXPECT_EQ(out, "long\n");
    }
}

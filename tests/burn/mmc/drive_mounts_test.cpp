// A drive whose disc the desktop mounted: the mount is found in the mount
// table by the device's numbers, let go through udisks2 when the burn may,
// and otherwise told with where it is mounted, never as a busy drive to
// wait for.

#include "audio/formats/LAudioFileOpener.h"
#include "burn/audiocd/LAudioCdBurner.h"
#include "burn/disc/BurnTestContext.h"
#include "burn/disc/LFakeBurnBackend.h"
#include "burn/mmc/LDriveMounts.h"
#include "burn/mmc/LSgIoTransport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace quorin::test;

namespace {

TEST(DriveMounts, TheMountTableIsReadWithItsEscapes)
{
    // Lines as the kernel writes them: optional fields before the "-", the
    // octal escapes of a space, a tab, a newline and a backslash, and other
    // devices around.
    const std::string table =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "29 28 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "41 29 11:0 / /media/user/My\\040Disc\\0402026 ro,nosuid,nodev,relatime shared:20 - iso9660 /dev/sr0 "
        "ro,uid=1000\n"
        "42 29 11:1 / /media/user/Other ro - udf /dev/sr1 ro\n"
        "43 29 11:0 / /mnt/back\\134slash\\011tab\\012line ro master:3 propagate_from:2 - udf /dev/sr0 ro\n"
        "44 29 111:0 / /mnt/not-this ro - ext4 /dev/other ro\n"
        "garbage\n";
    const std::vector<LDriveMount> mounts = LParseDeviceMounts(table, 11, 0);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/user/My Disc 2026");
    EXPECT_EQ(mounts[0].fileSystem, "iso9660");
    EXPECT_EQ(mounts[0].source, "/dev/sr0");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/back\\slash\ttab\nline");
    EXPECT_EQ(mounts[1].fileSystem, "udf");
    EXPECT_TRUE(LParseDeviceMounts(table, 11, 2).empty());
    EXPECT_TRUE(LParseDeviceMounts("", 11, 0).empty());
}

TEST(DriveMounts, ANodeThatIsNoBlockDeviceHasNoMounts)
{
    TempDir dir;
    WriteFileBytes(dir.Path("sr0"), "");
    EXPECT_TRUE(LFindDeviceMounts(dir.Path("sr0")).empty());
    EXPECT_TRUE(LFindDeviceMounts(dir.Path("gone")).empty());
}

// A udisksctl that hangs (and does not even end when asked) is not left
// running once the wait for it is over: it is killed and reaped.
TEST(DriveMounts, AUdisksctlThatHangsIsEndedAfterTheWait)
{
    TempDir dir;
    const std::string pidFile = dir.Path("udisksctl.pid");
    WriteFileBytes(dir.Path("udisksctl"),
                   "#!/bin/sh\necho $$ > " + Quote(pidFile) + "\ntrap '' TERM\nexec sleep 30\n", 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "/usr/bin:/bin";
    setenv("PATH", (dir.Path() + ":" + saved).c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LUnmountThroughUdisks("/dev/sr9", 300));
    const auto took = std::chrono::steady_clock::now() - start;
    setenv("PATH", saved.c_str(), 1);
    EXPECT_LT(took, std::chrono::seconds(10));
    const std::string pidText = ReadFileBytes(pidFile);
    ASSERT_FALSE(pidText.empty());
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    EXPECT_NE(kill(pid, 0), 0) << "udisksctl " << pid << " is still running";
    EXPECT_EQ(errno, ESRCH);
}

// A file system image mounted through a loop device stands in for a disc
// the desktop mounted: the exclusive open of its node is refused as busy, as
// a drive's is. (ext2 rather than iso9660: a kernel without the disc file
// systems still mounts it.) Mounting needs root and a system that allows it;
// elsewhere the test says so and is skipped.
class MountedDiscTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a loop device needs root";
        if (!HaveTool("mke2fs") || !HaveTool("losetup") || !HaveTool("mount"))
            GTEST_SKIP() << "mke2fs, losetup and mount are needed";
        ASSERT_EQ(0, RunCommand("mkdir -p " + Quote(dir_.Path("bin"))));
        const std::string image = dir_.Path("disc.img");
        ASSERT_EQ(0, RunCommand("mke2fs -q -F -t ext2 -L Disc " + Quote(image) + " 1M >/dev/null 2>&1"));
        device_ = CaptureCommand("losetup --find --show --read-only " + Quote(image) + " 2>/dev/null");
        while (!device_.empty() && device_.back() == '\n')
            device_.pop_back();
        if (device_.empty())
            GTEST_SKIP() << "no loop device could be set up here (losetup refused)";
        // A mount point with a space, as a disc label gives one.
        mountPoint_ = dir_.Path("My Disc");
        ASSERT_EQ(0, RunCommand("mkdir -p " + Quote(mountPoint_)));
        if (RunCommand("mount -o ro " + Quote(device_) + " " + Quote(mountPoint_) + " 2>/dev/null") != 0)
            GTEST_SKIP() << "mount refused here (a container without the right); nothing to detect";
        mounted_ = true;
    }
    void TearDown() override
    {
        setenv("PATH", path_.c_str(), 1);
        // Whatever the test did: a mount left behind would keep the loop
        // device from being let go.
        if (mounted_ && !LFindDeviceMounts(device_).empty())
            RunCommand("umount " + Quote(mountPoint_) + " 2>/dev/null");
        if (!device_.empty())
            RunCommand("losetup -d " + Quote(device_) + " 2>/dev/null");
    }

    // PATH with a udisksctl of the test's own first: it unmounts the device
    // it is given, as udisks2 would, and logs its arguments.
    void UseUdisks(bool works)
    {
        const std::string bin = dir_.Path("bin");
        WriteFileBytes(
            bin + "/udisksctl",
            "#!/bin/sh\necho \"$@\" >> " + Quote(dir_.Path("udisks.log")) + "\n" +
                (works ? "umount \"$4\"\n" : "echo 'Error unmounting: target is busy' >&2; exit 1\n"),
            0755);
        setenv("PATH", (bin + ":" + path_).c_str(), 1);
    }

    TempDir dir_;
    std::string device_;
    std::string mountPoint_;
    std::string path_;
    bool mounted_ = false;
};

TEST_F(MountedDiscTest, TheMountIsFoundByTheDevicesNumbers)
{
    const std::vector<LDriveMount> mounts = LFindDeviceMounts(device_);
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].mountPoint, mountPoint_);
    EXPECT_EQ(mounts[0].fileSystem, "ext2");
}

TEST_F(MountedDiscTest, AMountedDiscIsToldWithWhereItIsMountedNotAsABusyDrive)
{
    // Only looking (a drive list): nothing is unmounted.
    UseUdisks(true);
    LBurnResult result;
    EXPECT_EQ(LSgIoTransport::Open(device_, result), nullptr);
    EXPECT_EQ(result.code, 39);
    EXPECT_TRUE(LIsMountedDiscResult(result));
    const std::string message = result.message;
    EXPECT_EQ(message, "The disc in " + device_ + " is mounted at \"" + mountPoint_ +
                           "\". Close every window and program that shows or uses it, unmount it (Eject or "
                           "Unmount in the file manager, or umount " +
                           device_ + "), and try again.");
    EXPECT_FALSE(PathExists(dir_.Path("udisks.log")));
    EXPECT_EQ(LFindDeviceMounts(device_).size(), 1u);

    // A burn may let it go, but udisks2 refuses: told the same way.
    UseUdisks(false);
    EXPECT_EQ(LSgIoTransport::Open(device_, result, LMountedDisc::kUnmount), nullptr);
    EXPECT_TRUE(LIsMountedDiscResult(result));
    EXPECT_NE(std::string(result.message).find("\"" + mountPoint_ + "\" and could not be unmounted."),
              std::string::npos)
        << result.message;
}

TEST_F(MountedDiscTest, ABurnLetsTheMountGoThroughUdisksAndOpensTheDrive)
{
    UseUdisks(true);
    LBurnResult result;
    std::unique_ptr<LSgIoTransport> transport = LSgIoTransport::Open(device_, result, LMountedDisc::kUnmount);
    ASSERT_NE(transport, nullptr) << result.message;
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(ReadFileBytes(dir_.Path("udisks.log")),
              "unmount --no-user-interaction --block-device " + device_ + "\n");
    EXPECT_TRUE(LFindDeviceMounts(device_).empty());
}

// The audio CD goes through libburn, which opens the drive exclusively as
// the data burn does: a drive whose only address is the mounted node, taken
// only when nothing holds it, stands in for it. The burn lets the mount go
// and writes; the same drive while udisks2 refuses is told with its mount.
class ExclusiveNodeBackend : public LBurnBackend
{
public:
    explicit ExclusiveNodeBackend(std::string node) : node_(std::move(node)), fake_({LFakeBurnDriveScript{}})
    {
    }
    std::vector<std::string> DriveAddresses() override { return {node_}; }
    std::unique_ptr<LBurnDrive> Grab(const std::string& address, std::string* message) override
    {
        const int fd = open(address.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd < 0) {
            if (message != nullptr)
                *message = "Cannot open busy device";
            return nullptr;
        }
        close(fd);
        return fake_.Grab(fake_.DriveAddresses()[0], message);
    }
    LFakeBurnBackend& Fake() { return fake_; }

private:
    std::string node_;
    LFakeBurnBackend fake_;
};

TEST_F(MountedDiscTest, AnAudioCdBurnLetsTheMountGoOrSaysWhereItIs)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is needed";
    const std::string wav = dir_.Path("track.wav");
    ASSERT_EQ(0, RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(wav) + " synth 1 sine 440"));
    auto job = [&] {
        LAudioCdBurnJob cd;
        cd.driveIndex = 0;
        cd.normalizePercent = 0;
        cd.disc.discWaitMs = 0;
        cd.disc.bounds.pollMs = 5;
        LSoundSourcePtr source;
        LOpenAudioFileSource(source, wav.c_str());
        cd.tracks.emplace_back(source);
        return cd;
    };
    ExclusiveNodeBackend backend(device_);
    BurnTestContext context;

    UseUdisks(false);
    LAudioCdBurnJob refused = job();
    LBurnAudioCd(&context, backend, refused);
    EXPECT_EQ(refused.result.code, 39);
    EXPECT_TRUE(LIsMountedDiscResult(refused.result)) << refused.result.message;
    EXPECT_NE(std::string(refused.result.message).find(mountPoint_), std::string::npos);
    EXPECT_TRUE(backend.Fake().LastWrite().tracks.empty());

    UseUdisks(true);
    LAudioCdBurnJob burnt = job();
    LBurnAudioCd(&context, backend, burnt);
    EXPECT_EQ(burnt.result.code, 0) << burnt.result.message;
    EXPECT_EQ(backend.Fake().LastWrite().tracks.size(), 1u);
    EXPECT_TRUE(LFindDeviceMounts(device_).empty());
}

} // namespace

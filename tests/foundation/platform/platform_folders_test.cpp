/*
 * Checks where the program finds its folders. User media folders come from XDG variables, from the
 * user-dirs file or from a fallback under the home folder. The bundle and resources folders come
 * from the executable's location. The tests also cover reading the first line of the reference
 * file and making data subfolders under the home. UserFolders clears the pictures and download
 * variables in SetUp and puts the saved values back in TearDown, so those tests see the fallback
 * path.
 */
#include "foundation/files/LPath.h"
#include "foundation/platform/LAppDataSubfolder.h"
#include "foundation/platform/LBundle.h"
#include "foundation/platform/LStandardFolders.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// stat follows links, so a link to a folder also counts.
bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class UserFolders : public quorin::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // nullopt is saved apart from an empty value, so TearDown can unset a variable that was
        // unset.
        for (const char* name : {"XDG_PICTURES_DIR", "XDG_DOWNLOAD_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserFolders, FallBackToTheHomeFolderAndCreateIt)
{
    char dest[260];
    ASSERT_TRUE(LGetPicturesFolder(dest));
    // With the variable cleared, the result is the fallback under the home folder, and that folder
    // is created.
    EXPECT_EQ(std::string(dest), home_.Path("Pictures"));
    EXPECT_TRUE(IsFolder(dest));
    ASSERT_TRUE(LGetDownloadsFolder(dest));
    EXPECT_EQ(std::string(dest), home_.Path("Downloads"));
    EXPECT_TRUE(IsFolder(dest));
}

TEST_F(UserFolders, EnvironmentNamesTheMusicFolder)
{
    char dest[260];
    ASSERT_TRUE(LGetMusicFolder(dest));
    // The expected value is whatever XDG_MUSIC_DIR holds when the test runs; this fixture does not
    // clear it.
    EXPECT_EQ(std::string(dest), std::getenv("XDG_MUSIC_DIR"));
}

TEST_F(UserFolders, UserDirsFileComesFirst)
{
    // Entries in the user-dirs file win over the fallback. $HOME is expanded, and an absolute path
    // is used as it stands.
    std::ofstream(home_.Path(".config/user-dirs.dirs")) << "# written by xdg-user-dirs-update\n"
                                                        << "XDG_MUSIC_DIR=\"$HOME/Audio files\"\n"
                                                        << "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
                                                        << "XDG_DOWNLOAD_DIR=\"$HOME/\"\n";
    char dest[260];
    ASSERT_TRUE(LGetMusicFolder(dest));
    EXPECT_EQ(std::string(dest), home_.Path("Audio files"));
    ASSERT_TRUE(LGetPicturesFolder(dest));
    EXPECT_EQ(std::string(dest), "/srv/pictures");
    // The home folder itself means "turned off": the fallback is used.
    ASSERT_TRUE(LGetDownloadsFolder(dest));
    EXPECT_EQ(std::string(dest), home_.Path("Downloads"));
}

TEST(Bundle, InstalledAndBuildTreeLayouts)
{
    quorin::test::TempDir dir;
    std::filesystem::create_directories(dir.Path("usr/bin"));
    std::filesystem::create_directories(dir.Path("usr/share/quorin"));
    std::filesystem::create_directories(dir.Path("build/bin"));
    char bundle[260], resources[260];
    // A bin folder with usr/share/quorin beside it gives the parent of bin as the bundle and
    // share/quorin as the resources.
    ASSERT_TRUE(LGetBundleLayout(dir.Path("usr/bin/quorin").c_str(), bundle, sizeof bundle, resources,
                                 sizeof resources));
    EXPECT_EQ(std::string(bundle), dir.Path("usr"));
    EXPECT_EQ(std::string(resources), dir.Path("usr/share/quorin"));
    // A "bin" folder without share/quorin beside it is a build tree.
    ASSERT_TRUE(LGetBundleLayout(dir.Path("build/bin/quorin").c_str(), bundle, sizeof bundle, resources,
                                 sizeof resources));
    EXPECT_EQ(std::string(bundle), dir.Path("build/bin"));
    EXPECT_EQ(std::string(resources), dir.Path("build/bin"));
    // Too small a buffer is a failure, never a cut path.
    char small[8];
    EXPECT_FALSE(LGetBundleLayout(dir.Path("usr/bin/quorin").c_str(), small, sizeof small, resources,
                                  sizeof resources));
    // The too-small buffer is left holding an empty string.
    EXPECT_STREQ(small, "");
}

TEST(Bundle, RunningProgramAndItsResources)
{
    char executable[4096];
    ASSERT_TRUE(LGetExecutablePath(executable, sizeof executable));
    char self[4096];
    // readlink adds no NUL, so it is written at n below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    EXPECT_STREQ(executable, self);
    char resources[260], help[260];
    ASSERT_TRUE(LGetResourcesFolder(resources, sizeof resources));
    ASSERT_TRUE(LGetHelpFolder(help));
    // The help folder is the resources folder plus "/help".
    EXPECT_EQ(std::string(help), std::string(resources) + "/help");
    char bundle[260];
    ASSERT_TRUE(LGetBundlePath(bundle, sizeof bundle));
    // The bundle path must be a prefix of the running executable's path.
    EXPECT_EQ(std::string(self).rfind(bundle, 0), 0u);
}

TEST(Bundle, ReferenceFileFirstLine)
{
    char resources[260];
    ASSERT_TRUE(LGetResourcesFolder(resources, sizeof resources));
    const std::string folder = std::string(resources) + "/resources";
    // Remembered so the folder is removed afterwards only if this test made it.
    const bool existed = IsFolder(folder);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/ref.txt";
    // Starting from "junk" shows that a missing file clears dest.
    char dest[260] = "junk";
    unlink(path.c_str());
    LReadResourceRefFile(dest);
    EXPECT_STREQ(dest, "");
    std::ofstream(path) << "partner-42\r\nsecond line\n";
    // Only the text before the first CR LF is read.
    LReadResourceRefFile(dest);
    EXPECT_STREQ(dest, "partner-42");
    unlink(path.c_str());
    if (!existed)
        rmdir(folder.c_str());
}

TEST(AppDataSubfolder, IsMadeInTheProgramsDataFolder)
{
    quorin::test::TempHome home;
    const mode_t old = umask(022);
    char dest[kLPathSize];
    EXPECT_TRUE(LCreateAppDataSubfolder("Shared", dest));
    EXPECT_EQ(home.Path(".local/share/Quorin/Shared"), dest);
    struct stat info
    {
    };
    ASSERT_EQ(0, stat(dest, &info));
    // The test expects a new folder to get 0755 under umask 022.
    EXPECT_EQ(0755u, info.st_mode & 07777);
    // An existing folder is fine.
    EXPECT_TRUE(LCreateAppDataSubfolder("Shared", dest));
    // A 300-character name makes a path too long for the buffer; the call fails and empties dest.
    EXPECT_FALSE(LCreateAppDataSubfolder(std::string(300, 'n').c_str(), dest));
    EXPECT_STREQ("", dest);
    umask(old);
}

} // namespace

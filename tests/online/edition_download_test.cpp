// Downloading and starting an edition in another language from the test
// CA's HTTPS server (QUORIN_SITE points the addresses at it): the first
// address, else the second; the edition's program folder unpacked within
// the archive bounds into a folder of its own and started from there; the
// download folder gone in every case; nothing but a program folder over
// verified HTTPS started, and nothing left behind when it is not.

#include "OnlineTestSupport.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/files/LWorkingFolder.h"
#include "online/LEditionDownload.h"
#include "online/LHttpClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFirst = "https://www.oxbelsoftware.com/quorin/quorinmaci.zip";
constexpr const char* kSecond = "https://www.oxbelsoftware.com/components/quorinmaci.zip";

class EditionDownload : public TempHomeTest
{
protected:
    void SetUp() override
    {
        if (!HaveTool("unzip"))
            GTEST_SKIP() << "unzip is needed (tools/install-deps.sh)";
        ASSERT_TRUE(site_.CertificatesMade()) << "openssl could not make the test certificates";
        char caches[kLPathSize];
        ASSERT_TRUE(LGetCachesFolder(caches));
        caches_ = caches;
        // The edition's stand-in writes down that it ran, with its arguments.
        edition_ = "#!/bin/sh\nprintf 'ran %s\\n' \"$#\" > " + Quote(dir_.Path("ran")) + "\n";
    }

    // The caches folder's entries.
    std::set<std::string> Caches() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(caches_, error))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Starts the edition as the program would, and remembers which.
    LEditionStarter Starter(bool succeed = true)
    {
        return [this, succeed](const char* executable) {
            started.push_back(executable);
            return succeed && RunCommand(Quote(executable)) == 0;
        };
    }

    static bool Told(const MessageRecordingContext& context)
    {
        for (const std::string& line : context.lines)
            if (line == std::string("message:") + kEditionNotDownloaded)
                return true;
        return false;
    }

    TempDir dir_;
    TestSite site_{dir_.Path()};
    std::string caches_, edition_;
    std::vector<std::string> started;
};

} // namespace

TEST_F(EditionDownload, TheEditionFromTheFirstAddressStartsFromAFolderOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(
        site_.Serve("/quorin/quorinmaci.zip",
                    {"--mode", "0666", "quorin/quorin=" + edition_, "quorin/share/readme=text"}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    const std::set<std::string> before = Caches();
    MessageRecordingContext context;
    ASSERT_EQ(LDownloadEdition(&context, kFirst, kSecond, Starter()), 0) << LHttpLastError();
    EXPECT_EQ(site_.Fetches(), std::vector<std::string>{"/quorin/quorinmaci.zip"});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(ReadWhole(dir_.Path("ran")), "ran 0\n");
    EXPECT_FALSE(Told(context));

    // It runs from a new folder "0XXXXXX" of the caches folder, its own
    // alone; the download's folder is gone.
    const fs::path executable = started[0];
    const fs::path folder = executable.parent_path().parent_path();
    EXPECT_EQ(executable.filename(), "quorin");
    EXPECT_EQ(executable.parent_path().filename(), "quorin");
    EXPECT_EQ(folder.parent_path(), fs::path(caches_));
    EXPECT_EQ(folder.filename().string().size(), 7u);
    EXPECT_EQ(folder.filename().string()[0], '0');
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    std::set<std::string> expected = before;
    expected.insert(folder.filename().string());
    EXPECT_EQ(Caches(), expected);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const fs::perms p = fs::symlink_status(entry.path()).permissions();
        EXPECT_EQ(p & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    }
}

TEST_F(EditionDownload, TheSecondAddressIsTriedWhenTheFirstFails)
{
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/quorinmaci.zip", {"quorin/quorin=" + edition_}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    MessageRecordingContext context;
    ASSERT_EQ(LDownloadEdition(&context, kFirst, kSecond, Starter()), 0) << LHttpLastError();
    EXPECT_EQ(site_.Fetches(),
              (std::vector<std::string>{"/quorin/quorinmaci.zip", "/components/quorinmaci.zip"}));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(Told(context));
}

// Each case must not start anything: nothing runs, nothing stays in the
// caches folder, and only a download that did not come says so.
TEST_F(EditionDownload, NothingButAProgramFolderOverVerifiedHttpsIsStarted)
{
    const std::string marker = dir_.Path("installer-ran");
    const std::string installer = "#!/bin/sh\ntouch " + Quote(marker) + "\n";
    const std::string outside = dir_.Path("escaped");
    const struct
    {
        const char* what;
        std::vector<std::string> members; // empty: nothing is served
        std::string certificate;          // "" serves plain HTTP
        bool told;
    } cases[] = {
        {"nothing at either address", {}, "good", true},
        {"plain HTTP", {"quorin/quorin=" + installer}, "", true},
        {"a certificate for another host", {"quorin/quorin=" + installer}, "wronghost", true},
        {"a self-signed certificate", {"quorin/quorin=" + installer}, "selfsigned", true},
        {"an installer script", {"quorin-setup.sh=" + installer}, "good", false},
        {"an installer inside the folder", {"quorin/install.sh=" + installer}, "good", false},
        {"the program as a link", {"quorin/quorin@/bin/sh"}, "good", false},
        {"a member climbing out", {"quorin/quorin=" + installer, "../../escaped=x"}, "good", false},
        {"an absolute member", {"quorin/quorin=" + installer, outside + "=x"}, "good", false},
    };
    const std::set<std::string> before = Caches();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(site_.Files() + "/quorin/quorinmaci.zip");
        if (!c.members.empty()) {
            ASSERT_NO_FATAL_FAILURE(site_.Serve("/quorin/quorinmaci.zip", c.members));
        }
        TestServer server;
        ASSERT_NO_FATAL_FAILURE(site_.Start(server, c.certificate));
        started.clear();
        MessageRecordingContext context;
        EXPECT_EQ(LDownloadEdition(&context, kFirst, kSecond, Starter()), 2);
        EXPECT_TRUE(started.empty());
        EXPECT_FALSE(FileExists(marker)) << "something in the archive ran";
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
        EXPECT_EQ(Caches(), before);
        EXPECT_EQ(Told(context), c.told);
    }
}

TEST_F(EditionDownload, AnEditionThatDoesNotStartLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/quorin/quorinmaci.zip", {"quorin/quorin=" + edition_}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    const std::set<std::string> before = Caches();
    MessageRecordingContext context;
    EXPECT_EQ(LDownloadEdition(&context, kFirst, nullptr, Starter(false)), 2);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(Caches(), before);
    EXPECT_FALSE(Told(context));
}

TEST_F(EditionDownload, AStopEndsItAndLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/quorin/quorinmaci.zip", {"quorin/quorin=" + edition_}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    const std::set<std::string> before = Caches();
    StopAfterContext context(0);
    EXPECT_EQ(LDownloadEdition(&context, kFirst, kSecond, Starter()), 1);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(Caches(), before);
}

// A run killed while the edition is being fetched, unpacked or started
// leaves its working folders behind: the next start's clean-up removes
// them, as it removes a killed burn's. One that runs (this process) keeps
// them, and the edition that was started keeps its folder for good.
TEST_F(EditionDownload, FoldersOfAKilledRunGoAtTheNextStartAndTheStartedEditionsStays)
{
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/quorin/quorinmaci.zip", {"quorin/quorin=" + edition_}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    const std::set<std::string> before = Caches();

    // Killed while it starts the edition: both folders are there.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        MessageRecordingContext context;
        LDownloadEdition(&context, kFirst, nullptr, [&](const char*) {
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                _exit(2);
            pause();
            return false;
        });
        _exit(3);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(Caches().size(), before.size() + 2);
    EXPECT_EQ(LRemoveDeadWorkingFolders(), 0) << "a live run's folders were taken";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(LRemoveDeadWorkingFolders(), 2);
    EXPECT_EQ(Caches(), before);

    // A run that starts the edition: the edition's folder outlives the run,
    // and no later start takes it from under the running edition.
    MessageRecordingContext context;
    ASSERT_EQ(LDownloadEdition(&context, kFirst, nullptr, Starter()), 0) << LHttpLastError();
    EXPECT_EQ(LRemoveDeadWorkingFolders(), 0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(fs::exists(started[0]));
    EXPECT_EQ(Caches().size(), before.size() + 1);
}

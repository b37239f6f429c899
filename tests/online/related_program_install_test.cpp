// Installing a missing sibling program from the test CA's HTTPS server
// (QUORIN_SITE points the program at it) into the user's applications
// folder: a program folder installs and runs; anything else installs nothing,
// runs nothing and leaves nothing behind.

#include "OnlineTestSupport.h"

#include "foundation/files/LPath.h"
#include "online/LHttpClient.h"
#include "online/LRelatedProgramInstall.h"
#include "online/LRelatedPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

// The key every install test below asks for; the folder, archive name and launch all derive from
// it.
constexpr const char* kKey = "Tessary";

using InstallContext = MessageRecordingContext;

// Each test gets a temporary home, a folder for its test site and the paths of where the key
// installs.
class RelatedProgramInstall : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // unzip does the unpacking, so without it every test here is skipped.
        if (!HaveTool("unzip"))
            GTEST_SKIP() << "unzip is needed (tools/install-deps.sh)";
        ASSERT_TRUE(site_.CertificatesMade()) << "openssl could not make the test certificates";
        files_ = site_.Files();
        char folder[kLPathSize];
        // The program folder depends on the temporary home, so it is asked for only once that home
        // is set up.
        ASSERT_TRUE(LGetRelatedProgramFolder(folder, kKey));
        programFolder_ = folder;
        // The applications folder is the program folder's parent; Entries lists it to check what
        // an install left behind.
        applications_ = fs::path(programFolder_).parent_path().string();
        // The stand-in for the program writes down its arguments, one a line.
        program_ = "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + Quote(dir_.Path("ran")) + "\n";
    }
    // Clears the site variable so it does not carry into the next test.
    void TearDown() override { unsetenv("QUORIN_SITE"); }

    // The applications folder's entries besides the lock file.
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        // With an error_code a missing applications folder gives an empty set instead of throwing.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(applications_, error))
            if (entry.path().filename() != ".install.lock")
                names.insert(entry.path().filename().string());
        return names;
    }

    // symlink_status judges a link by its own mode, not its target's; true when group or others
    // may write.
    static bool WritableByOthers(const fs::path& path)
    {
        const fs::perms p = fs::symlink_status(path).permissions();
        return (p & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
    }

    // Declared before site_, whose initializer calls dir_.Path(), so dir_ must be built first.
    TempDir dir_;
    TestSite site_{dir_.Path()};
    // files_ is the site root the archives are written into; program_ is the script that records
    // its arguments into dir_'s "ran" file.
    std::string files_, programFolder_, applications_, program_;
};

TEST(RelatedProgramInstallNames, TheArchiveIsNamedByTheKeyAndFoundOnBothHosts)
{
    unsetenv("QUORIN_SITE");
    // The archive name is the key in lower case followed by "maci.zip".
    EXPECT_EQ(LRelatedProgramZipName("Tessary"), "tessarymaci.zip");
    // With the last argument 0 the archive is looked for in the shared components folder.
    EXPECT_EQ(LRelatedProgramDownloadUrl("Tessary", 0, 0),
              "https://www.oxbelsoftware.com/components/tessarymaci.zip");
    // With the last argument 1 the folder is named by the key's first three letters in lower case.
    EXPECT_EQ(LRelatedProgramDownloadUrl("Tessary", 0, 1),
              "https://www.oxbelsoftware.com/tes/tessarymaci.zip");
    // The second argument picks the other host; with "Corvane" the folder is "cor".
    EXPECT_EQ(LRelatedProgramDownloadUrl("Corvane", 1, 1), "https://www.oxbel.com/cor/corvanemaci.zip");
}

TEST_F(RelatedProgramInstall, AProgramFolderInstallsIntoTheApplicationsFolderAndRuns)
{
    // Modes as a careless archive might carry them: none of them survives.
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/tessarymaci.zip",
                                        {"--mode", "0666", "tessary/tessary=" + program_, "--mode", "4777",
                                         "tessary/lib/helper=data", "tessary/share/readme=text"}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    // An applications folder others may write is closed to them first.
    fs::create_directories(applications_);
    // perms::all is 0777, so group and others may write to the folder before the install.
    fs::permissions(applications_, fs::perms::all);

    InstallContext context;
    // On failure LHttpLastError is printed to tell a download problem from an install one.
    ASSERT_EQ(LDownloadAndInstallRelatedProgram(&context, kKey), 0) << LHttpLastError();
    // The context records a status 0 line with its text and then a status 1 line with the key.
    EXPECT_EQ(context.lines, (std::vector<std::string>{"0:Download install-on-demand", "1:Tessary"}));
    char found[kLPathSize];
    ASSERT_TRUE(LFindRelatedProgram(found, kKey));
    EXPECT_EQ(std::string(found), programFolder_ + "/tessary");
    // The install closes the applications folder it found open to others.
    EXPECT_FALSE(WritableByOthers(applications_));
    for (const auto& entry : fs::recursive_directory_iterator(programFolder_)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_FALSE(WritableByOthers(entry.path()));
        // Setuid and setgid from the archive's 4777 member are stripped along with the write bits.
        EXPECT_EQ(fs::symlink_status(entry.path()).permissions() & (fs::perms::set_uid | fs::perms::set_gid),
                  fs::perms::none);
    }
    // Neither the archive nor an unpack folder stays.
    EXPECT_EQ(Entries(), std::set<std::string>{"tessary"});
    // Exactly one fetch, from the components folder; the product folder is not tried when the
    // first succeeds.
    EXPECT_EQ(site_.Fetches(), std::vector<std::string>{"/components/tessarymaci.zip"});

    // It runs, with a file name as one argument.
    LRelatedLaunchRequest request;
    request.wait = true;
    request.program = kKey;
    request.arguments = {"/music/it's \"$HOME\" a b.wav"};
    // A null context is taken here; wait makes the call return after the script has written its
    // file.
    ASSERT_EQ(LLaunchRelatedProgram(nullptr, request), 0);
    EXPECT_EQ(ReadWhole(dir_.Path("ran")), "/music/it's \"$HOME\" a b.wav\n");

    // Installed now: asked again, nothing is fetched.
    ASSERT_EQ(LDownloadAndInstallRelatedProgram(&context, kKey), 0);
    // The count staying at 1 shows the second call found the installed copy and fetched nothing.
    EXPECT_EQ(site_.Fetches().size(), 1u);
}

TEST_F(RelatedProgramInstall, TheProductsOwnFolderOnTheSiteIsTriedSecond)
{
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/tes/tessarymaci.zip", {"tessary/tessary=" + program_}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    InstallContext context;
    ASSERT_EQ(LDownloadAndInstallRelatedProgram(&context, kKey), 0) << LHttpLastError();
    EXPECT_TRUE(LIsRelatedProgramInstalled(kKey));
    // Components is tried first and fails, then the product's own folder is fetched.
    EXPECT_EQ(site_.Fetches(),
              (std::vector<std::string>{"/components/tessarymaci.zip", "/tes/tessarymaci.zip"}));
}

TEST_F(RelatedProgramInstall, MissingDataFoldersAreMadeWithoutTouchingASharedFolderAboveThem)
{
    // A data folder still to be made below a folder that everyone shares:
    // only what the install makes is the user's alone; the shared one keeps
    // its modes.
    const std::string shared = dir_.Path("shared");
    fs::create_directories(shared);
    // all plus the sticky bit gives 1777, a folder everyone writes to.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // The data home is two folders below the shared one, neither made yet; the install has to make
    // them.
    setenv("XDG_DATA_HOME", (shared + "/deep/data").c_str(), 1);
    char folder[kLPathSize];
    // The program folder derives from XDG_DATA_HOME, so it and applications_ are asked for again
    // after the change.
    ASSERT_TRUE(LGetRelatedProgramFolder(folder, kKey));
    programFolder_ = folder;
    applications_ = fs::path(programFolder_).parent_path().string();

    ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/tessarymaci.zip", {"tessary/tessary=" + program_}));
    TestServer server;
    ASSERT_NO_FATAL_FAILURE(site_.Start(server));
    InstallContext context;
    ASSERT_EQ(LDownloadAndInstallRelatedProgram(&context, kKey), 0) << LHttpLastError();
    // The shared folder's mode must be exactly as set, sticky bit included.
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms::all | fs::perms::sticky_bit);
    // Each folder the install made, from the shared one down, is closed to group and others.
    for (const std::string& made : {shared + "/deep", shared + "/deep/data", applications_, programFolder_})
        EXPECT_FALSE(WritableByOthers(made)) << made;
    EXPECT_TRUE(LIsRelatedProgramInstalled(kKey));
}

TEST_F(RelatedProgramInstall, TwoInstallsAtOnceFetchOnce)
{
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/tessarymaci.zip", {"tessary/tessary=" + program_}));
    TestServer server;
    // The 1500 ms delay holds the first fetch open long enough for the second install to start
    // while it runs.
    ASSERT_NO_FATAL_FAILURE(site_.Start(server, "good", {"--delay-ms", "1500"}));
    // Each install opens the lock file anew, so the two hold separate locks
    // as two processes would.
    int results[2] = {-1, -1};
    // Each thread has its own context so their recorded lines do not mix.
    std::thread first([&] {
        InstallContext context;
        results[0] = LDownloadAndInstallRelatedProgram(&context, kKey);
    });
    std::thread second([&] {
        InstallContext context;
        results[1] = LDownloadAndInstallRelatedProgram(&context, kKey);
    });
    first.join();
    second.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    // One fetch in all: the second install waited on the lock and then found the program
    // installed.
    EXPECT_EQ(site_.Fetches(), std::vector<std::string>{"/components/tessarymaci.zip"});
    EXPECT_TRUE(LIsRelatedProgramInstalled(kKey));
    EXPECT_EQ(Entries(), std::set<std::string>{"tessary"});
}

// Each case serves something that must not be installed: nothing is
// installed, nothing in the archive runs, nothing stays behind.
struct RefusedCase
{
    // Names the case in SCOPED_TRACE output.
    const char* what;
    std::vector<std::string> members; // empty: nothing is served
    std::string certificate;          // "" serves plain HTTP
    // kRelatedInstallNotInstallable for an archive refused after download, 2 for a download that
    // failed.
    int result;
};

TEST_F(RelatedProgramInstall, NothingButAProgramFolderOverVerifiedHttpsIsInstalled)
{
    const std::string marker = dir_.Path("installer-ran");
    const std::string installer = "#!/bin/sh\ntouch " + Quote(marker) + "\n";
    const std::string outside = dir_.Path("escaped");
    // Archive contents follow make_zip syntax: name=content for a file, name@target for a symbolic
    // link.
    const RefusedCase cases[] = {
        {"an installer script", {"tessary-setup.sh=" + installer}, "good", kRelatedInstallNotInstallable},
        {"an installer inside the folder",
         {"tessary/install.sh=" + installer},
         "good",
         kRelatedInstallNotInstallable},
        {"the program as a lone file", {"tessary=" + installer}, "good", kRelatedInstallNotInstallable},
        {"the program as a link", {"tessary/tessary@/bin/sh"}, "good", kRelatedInstallNotInstallable},
        {"a link beside the program",
         {"tessary/tessary=" + installer, "tessary/lib@" + outside},
         "good",
         kRelatedInstallNotInstallable},
        {"a member climbing out",
         {"tessary/tessary=" + installer, "../../escaped=x"},
         "good",
         kRelatedInstallNotInstallable},
        {"an absolute member",
         {"tessary/tessary=" + installer, outside + "=x"},
         "good",
         kRelatedInstallNotInstallable},
        {"nothing on the site", {}, "good", 2},
        {"plain HTTP", {"tessary/tessary=" + installer}, "", 2},
        {"a certificate for another host", {"tessary/tessary=" + installer}, "wronghost", 2},
        {"a self-signed certificate", {"tessary/tessary=" + installer}, "selfsigned", 2},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first so "nothing on the site" does not find the previous case's archive.
        fs::remove(files_ + "/components/tessarymaci.zip");
        if (!c.members.empty()) {
            ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/tessarymaci.zip", c.members));
        }
        TestServer server;
        ASSERT_NO_FATAL_FAILURE(site_.Start(server, c.certificate));
        InstallContext context;
        // Each case gets its own server, so its certificate kind applies to that case only.
        EXPECT_EQ(LDownloadAndInstallRelatedProgram(&context, kKey), c.result);
        EXPECT_FALSE(LIsRelatedProgramInstalled(kKey));
        // symlink_status makes a link left at the program folder count too, even if its target is
        // missing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(programFolder_)));
        EXPECT_FALSE(FileExists(marker)) << "something in the archive ran";
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
        EXPECT_EQ(Entries(), std::set<std::string>{});
        // The download-failed message is expected exactly for cases with result 2, not for refused
        // archives.
        const bool told = std::find(context.lines.begin(), context.lines.end(),
                                    "message:Download failed, please check your internet connection and try "
                                    "again") != context.lines.end();
        EXPECT_EQ(told, c.result == 2);
    }
}

TEST_F(RelatedProgramInstall, AnInstallKeepsTheProgramThatIsThereUntilTheNewOneIsComplete)
{
    // An update over an installed copy goes through the same archive check:
    // a refused archive leaves the old copy as it was.
    fs::create_directories(programFolder_);
    // An installed copy with known content, to see whether a refused update touches it.
    std::ofstream(programFolder_ + "/tessary") << "old";
    ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/tessarymaci.zip", {"tessary/setup.run=x"}));
    // Installed straight from the local archive; no server is started for this test.
    EXPECT_EQ(LInstallRelatedProgramZip(kKey, (files_ + "/components/tessarymaci.zip").c_str()),
              kRelatedInstallNotInstallable);
    EXPECT_EQ(ReadWhole(programFolder_ + "/tessary"), "old");

    ASSERT_NO_FATAL_FAILURE(site_.Serve("/components/tessarymaci.zip", {"tessary/tessary=new"}));
    // A valid archive replaces the old copy and leaves no unpack folder beside it.
    EXPECT_EQ(LInstallRelatedProgramZip(kKey, (files_ + "/components/tessarymaci.zip").c_str()), 0);
    EXPECT_EQ(ReadWhole(programFolder_ + "/tessary"), "new");
    EXPECT_EQ(Entries(), std::set<std::string>{"tessary"});
}

} // namespace

// The qd-net tool against the test server: its exit codes, the reason it
// prints on failure, and the fields and decision of check-update.

#include "OnlineTestSupport.h"
#include "foundation/process/LHelperSocket.h"

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// Returns the built tool's path quoted for the shell, so each test can append a subcommand and its
// arguments and hand the whole line to CaptureCommand as one shell command.
std::string QdNet()
{
    return Quote(BuildDir() + "/tools/qd-net/qd-net");
}

} // namespace

TEST(QdNet, GetAndCheckUpdateReportAsTheyShould)
{
    TempHome home;
    TempDir dir;
    TestCertificates certs(dir.Path());
    ASSERT_TRUE(certs.Made());
    const std::string versionFile = dir.Path("v.txt");
    // The served version file carries three fields, and its info link is a file: URL, so
    // check-update has a link it must not open.
    std::ofstream(versionFile) << "version=2.90&info=file:///etc/passwd&download=https://x/y";
    TestServer server;
    std::vector<std::string> options = certs.ServerOptions("good");
    // Only this server is given the version file and the "good" certificate pair, so check-update
    // reads it over verified HTTPS.
    options.insert(options.end(), {"--version-file", versionFile});
    ASSERT_TRUE(server.Start(dir.Path(), options));

    const std::string out = dir.Path("out.bin");
    int status = -1;
    // A plain get writes the 200000-byte body to out and exits 0; the status is checked apart from
    // the output, which is not looked at.
    CaptureCommand(QdNet() + " get " + Quote(server.Url("https", "localhost", "/plain")) + " " + Quote(out),
                   &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWhole(out), ServerBody(200000));

    // With 2>&1 the reason printed on standard error lands in the captured text, so the "answered
    // 404" check sees it next to exit status 2.
    const std::string err =
        CaptureCommand(QdNet() + " get " + Quote(server.Url("https", "localhost", "/404")) + " " +
                           Quote(dir.Path("x")) + " 2>&1",
                       &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("answered 404"), std::string::npos) << err;

    // The single quotes keep 'a=1 2' one argument, space included, for --post; the server's answer
    // "thanks" is stored as the output file.
    const std::string post =
        CaptureCommand(QdNet() + " get " + Quote(server.Url("https", "localhost", "/post")) + " " +
                           Quote(dir.Path("answer")) + " --post 'a=1 2'",
                       &status);
    EXPECT_EQ(status, 0) << post;
    EXPECT_EQ(ReadWhole(dir.Path("answer")), "thanks");

    // The site variable is set for this one command by the shell prefix, pointing check-update at
    // the test server's port.
    const std::string site =
        "QUORIN_SITE=" + Quote("https://localhost:" + std::to_string(server.Port())) + " ";
    const std::string check = CaptureCommand(site + QdNet() + " check-update", &status);
    EXPECT_EQ(status, 0);
    // The fields come back in the order served, followed by info-page=refused for the file: link
    // and then the decision line; any extra or reordered line fails the exact match.
    EXPECT_EQ(check, "version=2.90\ninfo=file:///etc/passwd\ndownload=https://x/y\ninfo-page=refused\n"
                     "decision=current\n");
}

TEST(QdNet, AFormAnswerThatCannotBeStoredKeepsTheOldFile)
{
    TempHome home;
    TempDir dir;
    TestServer server;
    ASSERT_TRUE(server.Start(dir.Path(), {}));
    const std::string out = dir.Path("answer");
    std::ofstream(out) << "old answer";
    // A file size limit of 10 KiB stands for a full disk: the 200 KB answer
    // cannot be written whole.
    int status = -1;
    // trap '' XFSZ makes the shell and the tool ignore the file-size signal, so a write past the
    // ulimit fails with an error the tool can report instead of killing it.
    const std::string err = CaptureCommand("trap '' XFSZ; ulimit -f 20; " + QdNet() + " get " +
                                               Quote(server.Url("http", "127.0.0.1", "/post-big")) + " " +
                                               Quote(out) + " --post a=1 2>&1",
                                           &status);
    // Exit 2 with "cannot write", and out still holds its old text: the partly written answer
    // never replaced the file under its final name.
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(ReadWhole(out), "old answer");

    // The same request without the size limit succeeds and replaces the old answer with the whole
    // 200000-byte body.
    CaptureCommand(QdNet() + " get " + Quote(server.Url("http", "127.0.0.1", "/post-big")) + " " +
                       Quote(out) + " --post a=1",
                   &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWhole(out), ServerBody(200000));
}

// A server that sends a byte now and then, each in time for the wait, is
// left when the whole request passes the limit; nothing is written.
TEST(QdNet, ADrippingServerIsLeftAtTheLimit)
{
    TempHome home;
    TempDir dir;
    TestServer server;
    ASSERT_TRUE(server.Start(dir.Path(), {}));
    const std::string out = dir.Path("out.bin");
    // The clock starts before the command so the check below covers the tool's whole run.
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    // --limit 1500 bounds the whole request in milliseconds, even though each dripped byte arrives
    // in time for the per-read wait.
    const std::string err =
        CaptureCommand(QdNet() + " get " + Quote(server.Url("http", "127.0.0.1", "/drip")) + " " +
                           Quote(out) + " --limit 1500 2>&1",
                       &status);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find("took too long"), std::string::npos) << err;
    // Well under 10 s shows the 1500 ms limit ended the request rather than the drip running its
    // course.
    EXPECT_LT(took, 10000);
    EXPECT_FALSE(FileExists(out));
    // A limit that is not a time is refused before anything is fetched.
    for (const char* bad : {"0", "x", "-5"}) {
        // Each of 0, a non-number and a negative value must give exit 2 and leave no output file,
        // though /plain itself would have succeeded.
        CaptureCommand(QdNet() + " get " + Quote(server.Url("http", "127.0.0.1", "/plain")) + " " +
                           Quote(out) + " --limit " + bad + " 2>&1",
                       &status);
        EXPECT_EQ(status, 2) << bad;
        EXPECT_FALSE(FileExists(out)) << bad;
    }
}

TEST(QdNet, ADownloadKilledOnTheWayLeavesNothingThatTheNextOneDoesNotClean)
{
    TempHome home;
    TempDir dir;
    TestServer server;
    ASSERT_TRUE(server.Start(dir.Path(), {}));
    const std::string out = dir.Path("out.bin");
    // Started and reaped here, so that its process is gone once killed.
    const std::string program = BuildDir() + "/tools/qd-net/qd-net";
    const std::string url = server.Url("http", "127.0.0.1", "/drip");
    // Forked directly rather than through the shell so the test knows the tool's own pid, which
    // names its working copy.
    const pid_t child = fork();
    if (child == 0) {
        // The child's standard error goes to /dev/null so its messages do not mix into the test's
        // output; if that fails the child exits 127 without running the tool.
        if (freopen("/dev/null", "w", stderr) == nullptr)
            _exit(127);
        execl(program.c_str(), program.c_str(), "get", url.c_str(), out.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the test process's atexit handlers and
        // buffers in the child.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The tool's copy beside the target starts with a dot, a fixed word and the child's pid; with
    // pid 4242 this prefix ends "-4242-", so only this download's copy matches.
    const std::string copyStart = ".quorin-" + std::to_string(child) + "-";
    auto copies = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().rfind(copyStart, 0) == 0)
                names.push_back(e.path().string());
        return names;
    };
    // Polls up to 1000 × 10 ms = 10 s until the copy exists and already holds some of the dripped
    // body.
    for (int i = 0; i < 1000 && (copies().empty() || ReadWhole(copies()[0]).empty()); ++i)
        usleep(10000);
    // Counted before the kill, so the check below shows the copy existed while the download ran,
    // not one made later.
    const size_t running = copies().size();
    EXPECT_FALSE(FileExists(out)) << "a part of the body sits under the final name";
    // SIGKILL gives the tool no chance to remove its copy, which is what leaves a leftover for the
    // next run to clean.
    kill(child, SIGKILL);
    // Reaping the child makes its pid free, so the next run can tell that the copy's owner no
    // longer exists.
    waitpid(child, nullptr, 0);
    ASSERT_EQ(running, 1u) << "the download does not write beside its file";
    EXPECT_FALSE(FileExists(out));
    ASSERT_EQ(copies().size(), 1u);

    int status = -1;
    // A new get into the same folder must finish normally and, on the way, remove the dead
    // process's copy.
    CaptureCommand(QdNet() + " get " + Quote(server.Url("http", "127.0.0.1", "/plain")) + " " + Quote(out),
                   &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWhole(out), ServerBody(200000));
    EXPECT_TRUE(copies().empty()) << "the killed download's copy stays";
    // No dot-named file may stay in the folder, so no other leftover besides the one copy is
    // allowed either.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(QdNet, ServerTextOnStandardErrorIsEscaped)
{
    TempHome home;
    TempDir dir;
    TestServer server;
    ASSERT_TRUE(server.Start(dir.Path(), {}));
    int status = -1;
    const std::string err =
        CaptureCommand(QdNet() + " get " + Quote(server.Url("http", "127.0.0.1", "/escape")) + " " +
                           Quote(dir.Path("out")) + " 2>&1",
                       &status);
    EXPECT_EQ(status, 2);
    // No raw ESC byte may reach the captured error text, so server text cannot drive the terminal.
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
    // The same bytes appear written out as "\x1b[2J", so the reason is kept, only made printable.
    EXPECT_NE(err.find("\\x1b[2J"), std::string::npos) << err;
}

TEST(QdNet, HelpAndScheduleSayWhatTheyDo)
{
    TempHome home;
    int status = -1;
    // The help URL is built on the site variable's base and the topic name, followed by a query;
    // only the URL's start is compared.
    const std::string help =
        CaptureCommand("QUORIN_SITE=https://127.0.0.1:9 " + QdNet() + " help tag-editor", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(help.rfind("https://127.0.0.1:9/help/en/quorin/mac/tag-editor.html?software=Quorin&", 0), 0u)
        << help;
    // A topic that climbs with .. is refused with exit 2 rather than built into a URL.
    CaptureCommand(QdNet() + " help ../../etc/passwd 2>/dev/null", &status);
    EXPECT_EQ(status, 2);

    // Units go under the temporary home's user systemd folder, so the test writes nothing into the
    // real home.
    const std::string units = home.Path(".config/systemd/user");
    const std::string schedule =
        CaptureCommand(QdNet() + " schedule '2031-05-06 07:08' --name Test --program /bin/true", &status);
    EXPECT_EQ(status, 0) << schedule;
    EXPECT_EQ(schedule, "timer=" + units + "/com.oxbelsoftware.quorin.schedule.Test.timer\nservice=" + units +
                            "/com.oxbelsoftware.quorin.schedule.Test.service\ncalendar=2031-05-06 07:08:00\n"
                            "state=written\n");
    // The timer file itself carries the same calendar line the tool printed.
    EXPECT_NE(ReadWhole(units + "/com.oxbelsoftware.quorin.schedule.Test.timer")
                  .find("OnCalendar=2031-05-06 07:08:00\n"),
              std::string::npos);
    const std::string weekly = CaptureCommand(
        QdNet() + " schedule weekly --name Test --at 21:30 --days 1,5 --program /bin/true", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(weekly.find("calendar=Mon,Fri *-*-* 21:30:00\n"), std::string::npos) << weekly;
    // Unschedule by name removes the timer file written above.
    CaptureCommand(QdNet() + " unschedule --name Test", &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(FileExists(units + "/com.oxbelsoftware.quorin.schedule.Test.timer"));
    // A word the tool does not take as a time is refused with exit 2.
    CaptureCommand(QdNet() + " schedule 'tomorrow' 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    // Bytes that are not UTF-8 in the argument or the program's path: no
    // unit that systemd would half ignore.
    for (const std::string options :
         {"--program /bin/true --arg $'caf\\xe9'", "--program $'/bin/tr\\xffue'"}) {
        SCOPED_TRACE(options);
        // bash -c is needed because $'...' escapes are bash syntax that a plain sh would pass
        // through literally.
        const std::string refused = CaptureCommand(
            "bash -c " + Quote(QdNet() + " schedule daily --name Test " + options + " 2>&1"), &status);
        EXPECT_EQ(status, 2) << refused;
        // No state= line shows the tool stopped before reporting any unit written, and the service
        // file check confirms nothing is on disk.
        EXPECT_EQ(refused.find("state="), std::string::npos) << refused;
        EXPECT_FALSE(FileExists(units + "/com.oxbelsoftware.quorin.schedule.Test.service"));
    }
}

TEST(QdNet, HandOverReportsWhatTheSiblingDid)
{
    TempHome home;
    TempDir dir;
    int status = -1;
    // With nothing listening the tool prints "not running" and exits 1, so a caller can start the
    // program itself.
    EXPECT_EQ(CaptureCommand(QdNet() + " handover Tessary /music/a.wav", &status), "not running\n");
    EXPECT_EQ(status, 1);

    // A running copy (the test's stand-in) that reads the record.
    char socketPath[260];
    // The socket path is asked for under the lower-case name while handover is given the
    // capitalised one, so the tool must reach that socket too.
    ASSERT_TRUE(LGetHelperSocketPath(socketPath, "tessary"));
    const std::string record = dir.Path("record");
    const std::string listen = "/usr/bin/python3 " + Quote(SourceDir() + "/tests/online/fake_sibling.py") +
                               " --listen " + Quote(socketPath) + " " + Quote(record);
    // Started in the background so the test can go on; the fake sibling writes what it reads into
    // record.
    RunCommand(listen + " & ");
    // Waits up to 3000 × 10 ms = 30 s for the socket file to appear.
    for (int i = 0; i < 3000 && access(socketPath, F_OK) != 0; ++i)
        usleep(10000);
    // Quotes, a space and $HOME must reach the sibling literally; Quote stops the shell from
    // expanding them.
    const std::string name = "/music/side \"A\" $HOME.wav";
    EXPECT_EQ(CaptureCommand(QdNet() + " handover Tessary " + Quote(name), &status), "delivered\n");
    EXPECT_EQ(status, 0);
    for (int i = 0; i < 3000 && access(record.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    const std::string bytes = ReadWhole(record);
    // The record read by the sibling must be the whole record, with the path at byte 264.
    ASSERT_EQ(bytes.size(), 33284u);
    EXPECT_STREQ(bytes.c_str() + 264, name.c_str());

    // A path longer than the record holds is refused, never cut.
    unlink(socketPath);
    // The record file is removed so the next check can tell whether anything new was written.
    unlink(record.c_str());
    // The listener is started afresh for the second case.
    RunCommand(listen + " & ");
    for (int i = 0; i < 3000 && access(socketPath, F_OK) != 0; ++i)
        usleep(10000);
    // "/music/" is 7 bytes, 275 x's and "_take2.wav" 10 more: 292 bytes, which is over what the
    // record's path field holds.
    const std::string longName = "/music/" + std::string(275, 'x') + "_take2.wav";
    EXPECT_EQ(CaptureCommand(
                  QdNet() + " handover Tessary " + Quote(longName) + " 2>" + Quote(dir.Path("err")), &status),
              "too long\n");
    EXPECT_EQ(status, 1);
    // The error names the path's length in bytes, here 292.
    EXPECT_NE(ReadWhole(dir.Path("err")).find("292 bytes"), std::string::npos) << ReadWhole(dir.Path("err"));
    // Up to 5 s for the listener to note its connection; an empty record file means the connection
    // carried no bytes.
    for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    EXPECT_EQ(ReadWhole(record).size(), 0u) << "the sibling got a cut path";

    // One that never reads: the limit ends the wait.
    unlink(socketPath);
    // The listener's pid is saved through $! so the test can stop it afterwards.
    RunCommand(listen + " --never-read & echo $! > " + Quote(dir.Path("pid")));
    for (int i = 0; i < 3000 && access(socketPath, F_OK) != 0; ++i)
        usleep(10000);
    // --limit 500 ms ends the wait on a sibling that accepts but never reads: "failed" and exit 1.
    EXPECT_EQ(CaptureCommand(QdNet() + " handover Tessary /music/a.wav --limit 500", &status), "failed\n");
    EXPECT_EQ(status, 1);
    // The never-reading listener does not end on its own, so it is killed here.
    RunCommand("kill " + ReadWhole(dir.Path("pid")));
}

TEST(QdNet, InstallProgramInstallsAProgramFolderAndNamesThePageOtherwise)
{
    // The install unpacks with unzip, so without it the test cannot run.
    if (!HaveTool("unzip"))
        GTEST_SKIP() << "unzip is needed (tools/install-deps.sh)";
    TempHome home;
    TempDir dir;
    TestCertificates certs(dir.Path());
    ASSERT_TRUE(certs.Made());
    // The server's --files folder is the site root, so files put under site/components are served
    // under /components/.
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(dir.Path("site/components"))), 0);
    const std::string makeZip = "/usr/bin/python3 " + Quote(SourceDir() + "/tests/online/make_zip.py") + " ";
    // make_zip.py takes name=content pairs; this archive holds a program folder with the program
    // inside it.
    ASSERT_EQ(RunCommand(makeZip + Quote(dir.Path("site/components/corvanemaci.zip")) +
                         " 'corvane/corvane=#!/bin/sh'"),
              0);
    // This archive holds only a lone setup file at its top, not a program folder.
    ASSERT_EQ(RunCommand(makeZip + Quote(dir.Path("site/components/pyrocastellemaci.zip")) +
                         " 'pyrocastelle-setup.run=#!/bin/sh'"),
              0);
    TestServer server;
    std::vector<std::string> options = certs.ServerOptions("good");
    options.insert(options.end(), {"--files", dir.Path("site")});
    ASSERT_TRUE(server.Start(dir.Path(), options));
    const std::string site =
        "QUORIN_SITE=" + Quote("https://localhost:" + std::to_string(server.Port())) + " ";

    int status = -1;
    const std::string installed = CaptureCommand(site + QdNet() + " install-program Corvane", &status);
    EXPECT_EQ(status, 0) << installed;
    EXPECT_NE(installed.find("status 0: Download install-on-demand\n"), std::string::npos) << installed;
    // The program lands in the folder named by the key under XDG_DATA_HOME/applications.
    EXPECT_NE(installed.find("installed=" + std::string(getenv("XDG_DATA_HOME")) +
                             "/applications/corvane/corvane\n"),
              std::string::npos)
        << installed;

    const std::string refused = CaptureCommand(site + QdNet() + " install-program Pyrocastelle", &status);
    // Exit 3 means not installed but a page is named; the page is printed as a page= line on the
    // test site.
    EXPECT_EQ(status, 3) << refused;
    EXPECT_NE(refused.find("page=https://localhost:" + std::to_string(server.Port()) + "/burn/\n"),
              std::string::npos)
        << refused;
    // Nothing from the refused archive is reported as installed.
    EXPECT_EQ(refused.find("installed="), std::string::npos) << refused;
}

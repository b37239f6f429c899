// One running copy per user: where the socket may live, starts at the same
// moment, a socket left by a killed run, the files a normal end removes, and
// what a later start (or anything else that connects) may make the first do.

#include "ProgramProcess.h"

#include "gui/framework/LSingleInstance.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

class Receiver : public LSingleInstance::Handler
{
public:
    void OnOpenDocuments(const std::vector<std::string>& paths) override
    {
        opened.insert(opened.end(), paths.begin(), paths.end());
    }
    void OnReopen() override { ++reopens; }

    std::vector<std::string> opened;
    int reopens = 0;
};

// Names of the program's files in a folder.
std::vector<std::string> OurFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("quorin", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Whether a program listens on the socket (a connection is taken).
bool Listening(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
}

// A peer's end of the socket, connected and non-blocking; -1 when nobody listens.
int Connect(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void PutU32(std::string* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>((value >> shift) & 0xff));
}

// A later start's message: its length, then "QRN1", the count and the paths.
std::string HandOverMessage(const std::vector<std::string>& paths)
{
    std::string payload;
    PutU32(&payload, 0x51524E31);
    PutU32(&payload, static_cast<uint32_t>(paths.size()));
    for (const std::string& path : paths) {
        PutU32(&payload, static_cast<uint32_t>(path.size()));
        payload += path;
    }
    std::string message;
    PutU32(&message, static_cast<uint32_t>(payload.size()));
    return message + payload;
}

// The memory this process holds now, in MB.
long ResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return 0;
}

class SingleInstance : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        tmp_ = home_.Path("tmp");
        fs::create_directories(tmp_);
        setenv("TMPDIR", tmp_.c_str(), 1);
        fallback_ = tmp_ + "/quorin-runtime-" + std::to_string(getuid());
        runtime_ = home_.Path(".run");
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    bool CanChown() const { return geteuid() == 0; }

    std::string tmp_;
    std::string fallback_;
    std::string runtime_;
};

TEST_F(SingleInstance, OnlyAPrivateFolderOfTheUserHoldsTheSocket)
{
    struct Case
    {
        const char* name;
        bool needsRoot;
        // Makes the folder the case is about; $XDG_RUNTIME_DIR, or none to unset it.
        std::function<std::optional<std::string>(const std::string& base)> make;
        // The folder that is not to be used, to check nothing is made in it.
        bool usesRuntime;
    };
    auto folder = [](const std::string& path, mode_t mode, uid_t owner) {
        fs::create_directories(path);
        chmod(path.c_str(), mode);
        if (owner != getuid() && chown(path.c_str(), owner, owner) != 0)
            ADD_FAILURE() << "chown " << path;
        return path;
    };
    auto link = [](const std::string& target, const std::string& path) {
        fs::create_directory_symlink(target, path);
        return path;
    };
    const Case cases[] = {
        {"the session's folder", false, [&](const std::string&) { return runtime_; }, true},
        {"the session's folder with a slash", false, [&](const std::string&) { return runtime_ + "/"; },
         true},
        {"unset", false, [](const std::string&) { return std::nullopt; }, false},
        {"empty", false, [](const std::string&) { return std::string(); }, false},
        {"relative", false, [](const std::string&) { return std::string("run"); }, false},
        {"missing", false, [](const std::string& base) { return base + "/missing"; }, false},
        {"a file", false,
         [](const std::string& base) {
             fs::create_directories(base);
             const std::string path = base + "/file";
             FILE* file = fopen(path.c_str(), "w");
             fclose(file);
             return path;
         },
         false},
        {"open to the group", false,
         [&](const std::string& base) { return folder(base + "/r", 0750, getuid()); }, false},
        {"open to all", false, [&](const std::string& base) { return folder(base + "/r", 0777, getuid()); },
         false},
        {"unwritable", false, [&](const std::string& base) { return folder(base + "/r", 0500, getuid()); },
         false},
        {"a link to a private folder of the user", false,
         [&](const std::string& base) { return link(folder(base + "/r", 0700, getuid()), base + "/link"); },
         false},
        {"another user's folder", true,
         [&](const std::string& base) { return folder(base + "/r", 0700, kOtherUser); }, false},
        {"a link to another user's private folder", true,
         [&](const std::string& base) { return link(folder(base + "/r", 0700, kOtherUser), base + "/link"); },
         false},
        {"a link to another user's folder open to all", true,
         [&](const std::string& base) { return link(folder(base + "/r", 0777, kOtherUser), base + "/link"); },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !CanChown()) {
            std::printf("skipped case '%s': making another user's folder needs root\n", c.name);
            continue;
        }
        fs::remove_all(fallback_);
        const std::string base = home_.Path("case" + std::to_string(++n));
        const std::optional<std::string> value = c.make(base);
        if (value)
            setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        const std::string expected = c.usesRuntime ? runtime_ : fallback_;
        EXPECT_EQ(LSingleInstance::RuntimeFolder(), expected);
        {
            Receiver receiver;
            LSingleInstance first("quorin");
            ASSERT_EQ(first.Claim({}, &receiver), LSingleInstance::kFirst);
            EXPECT_EQ(first.SocketPath(), expected + "/quorin.socket");
            // A second start finds the first and hands over: it never runs alone.
            EXPECT_EQ(WaitForEnd(StartProgram({"x.wav"}, home_.Root()), 60000), 0);
            EXPECT_EQ(receiver.reopens, 1);
            EXPECT_EQ(receiver.opened, std::vector<std::string>{home_.Path("x.wav")});
            if (fs::is_directory(base)) {
                for (const auto& entry : fs::recursive_directory_iterator(base))
                    EXPECT_NE(entry.path().filename().string().rfind("quorin", 0), 0u) << entry.path();
            }
        }
        // A normal end takes the socket and its lock file away.
        EXPECT_EQ(OurFiles(expected), std::vector<std::string>{});
        fs::remove_all(base);
    }
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
}

// Anyone may make the folder in the temporary folder first, open to all or
// as their own: then the program does not use it, nor runs alone, but uses a
// private folder in the user's cache folder.
TEST_F(SingleInstance, AFallbackThatIsNotPrivateGivesWayToOneInTheCacheFolder)
{
    unsetenv("XDG_RUNTIME_DIR");
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string cacheFallback =
        home_.Path(".cache/quorin-runtime-" + std::to_string(getuid()) + "-" + host);
    const struct
    {
        const char* name;
        bool needsRoot;
        std::function<void()> make;
    } cases[] = {
        {"open to all", false, [&] { fs::create_directory(fallback_), chmod(fallback_.c_str(), 0777); }},
        {"a link", false, [&] { fs::create_directory_symlink(runtime_, fallback_); }},
        {"a file", false, [&] { fclose(fopen(fallback_.c_str(), "w")); }},
        {"another user's, open to all", true,
         [&] {
             fs::create_directory(fallback_);
             chmod(fallback_.c_str(), 0777);
             if (chown(fallback_.c_str(), kOtherUser, kOtherUser) != 0)
                 ADD_FAILURE() << "chown";
         }},
        {"another user's, private", true,
         [&] {
             fs::create_directory(fallback_);
             chmod(fallback_.c_str(), 0700);
             if (chown(fallback_.c_str(), kOtherUser, kOtherUser) != 0)
                 ADD_FAILURE() << "chown";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !CanChown()) {
            std::printf("skipped case '%s': making another user's folder needs root\n", c.name);
            continue;
        }
        fs::remove_all(fallback_);
        fs::remove_all(cacheFallback);
        c.make();
        EXPECT_EQ(LSingleInstance::RuntimeFolder(), cacheFallback);
        struct stat info
        {
        };
        ASSERT_EQ(lstat(cacheFallback.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        {
            LSingleInstance first("quorin");
            Receiver receiver;
            ASSERT_EQ(first.Claim({}, &receiver), LSingleInstance::kFirst);
            EXPECT_EQ(first.SocketPath(), cacheFallback + "/quorin.socket");
            // The one-copy check holds: a second start hands over.
            EXPECT_EQ(WaitForEnd(StartProgram({"x.wav"}, home_.Root()), 60000), 0);
            EXPECT_EQ(receiver.opened, std::vector<std::string>{home_.Path("x.wav")});
            EXPECT_EQ(OurFiles(runtime_), std::vector<std::string>{});
            if (fs::is_directory(fallback_) && !fs::is_symlink(fallback_)) {
                EXPECT_EQ(OurFiles(fallback_), std::vector<std::string>{});
            }
        }
        EXPECT_EQ(OurFiles(cacheFallback), std::vector<std::string>{});
    }
    // A folder made afresh gets mode 0700 whatever the umask.
    fs::remove_all(fallback_);
    const mode_t old = umask(0);
    EXPECT_EQ(LSingleInstance::RuntimeFolder(), fallback_);
    umask(old);
    struct stat info
    {
    };
    ASSERT_EQ(lstat(fallback_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
}

TEST_F(SingleInstance, OfFiveStartsAtOnceOneRunsAndTheOthersHandOver)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 5; ++i)
        pids.push_back(StartProgram({}));
    std::vector<pid_t> running = pids;
    int ended = 0;
    PumpUntil(
        [&] {
            for (auto it = running.begin(); it != running.end();) {
                int status = 0;
                if (waitpid(*it, &status, WNOHANG) == *it) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
                    ++ended;
                    it = running.erase(it);
                } else
                    ++it;
            }
            return ended >= 4;
        },
        90000);
    ASSERT_EQ(running.size(), 1u) << "copies running side by side";
    // The one left is the first: it still runs and answers a later start.
    EXPECT_EQ(WaitForEnd(running[0], 500), kStillRunning);
    EXPECT_EQ(WaitForEnd(StartProgram({}), 60000), 0);
    kill(running[0], SIGTERM);
    EXPECT_EQ(WaitForEnd(running[0], 30000), 0);
    KillAndReap(running[0]);
    EXPECT_EQ(OurFiles(runtime_), std::vector<std::string>{});
}

TEST_F(SingleInstance, ASocketLeftByAKilledRunIsTakenOver)
{
    const std::string socket = runtime_ + "/quorin.socket";
    const pid_t killed = StartProgram({});
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(socket); }, 60000));
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_TRUE(fs::exists(socket)) << "the killed run's socket stays behind";

    const pid_t next = StartProgram({});
    // It takes the socket over: a later start hands over to it and ends.
    ASSERT_TRUE(PumpUntil([&] { return Listening(socket); }, 60000));
    EXPECT_EQ(WaitForEnd(StartProgram({}), 60000), 0);
    EXPECT_EQ(WaitForEnd(next, 200), kStillRunning);
    kill(next, SIGTERM);
    EXPECT_EQ(WaitForEnd(next, 30000), 0);
    KillAndReap(next);
    EXPECT_EQ(OurFiles(runtime_), std::vector<std::string>{});
}

// Opening handed-over files may show a box, whose event loop runs while the
// start that sent them ends (timed out, interrupted). The start has its answer
// before the box, and its going away during the box harms nothing.
TEST_F(SingleInstance, AStartIsAnsweredBeforeItsFilesAreOpenedAndMayGoWhileABoxIsUp)
{
    class BoxShowingReceiver : public Receiver
    {
    public:
        void OnOpenDocuments(const std::vector<std::string>& paths) override
        {
            Receiver::OnOpenDocuments(paths);
            char answer = 0;
            answeredBeforeBox = read(peer, &answer, 1) == 1 && answer == '1';
            close(peer); // the start goes while the box is up
            QEventLoop box;
            QTimer::singleShot(300, &box, &QEventLoop::quit);
            box.exec();
        }
        int peer = -1;
        bool answeredBeforeBox = false;
    };
    BoxShowingReceiver receiver;
    LSingleInstance first("quorin");
    ASSERT_EQ(first.Claim({}, &receiver), LSingleInstance::kFirst);
    receiver.peer = Connect(first.SocketPath());
    ASSERT_GE(receiver.peer, 0);
    const std::string message = HandOverMessage({"/music/refused.txt"});
    ASSERT_EQ(write(receiver.peer, message.data(), message.size()), static_cast<ssize_t>(message.size()));
    ASSERT_TRUE(PumpUntil([&] { return receiver.reopens == 1; }, 10000));
    EXPECT_EQ(receiver.opened, std::vector<std::string>{"/music/refused.txt"});
    EXPECT_TRUE(receiver.answeredBeforeBox);
    PumpFor(100);
    // The first copy runs on and takes the next start's files.
    receiver.opened.clear();
    EXPECT_EQ(WaitForEnd(StartProgram({"y.wav"}, home_.Root()), 60000), 0);
    EXPECT_EQ(receiver.opened, std::vector<std::string>{home_.Path("y.wav")});
}

// Many connections sending as much as they can: the first copy holds a bounded
// amount of it, drops what is too big or too slow, and still takes a real
// start's files.
TEST_F(SingleInstance, AFloodOfConnectionsIsHeldWithinBounds)
{
    Receiver receiver;
    LSingleInstance first("quorin");
    ASSERT_EQ(first.Claim({}, &receiver), LSingleInstance::kFirst);
    const std::string path = first.SocketPath();

    const struct
    {
        const char* name;
        uint32_t announced; // the length each peer's header gives
        size_t sent;        // bytes each peer sends after the header
        int peers;
    } cases[] = {
        {"announcing 16 MB each", (16u << 20) - 64, (16u << 20) - 64, 24},
        {"within the bound but never finishing", (1u << 20) - 64, (1u << 20) - 65, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = ResidentMB();
        const pid_t flood = fork();
        if (flood == 0) {
            std::vector<int> fds;
            std::vector<size_t> left;
            const std::string chunk(256 * 1024, 'x');
            for (int i = 0; i < c.peers; ++i) {
                int fd = -1;
                for (int tries = 0; fd < 0 && tries < 200; ++tries)
                    if ((fd = Connect(path)) < 0)
                        usleep(10000);
                if (fd < 0)
                    continue;
                std::string header;
                PutU32(&header, c.announced);
                if (write(fd, header.data(), header.size()) != 4)
                    continue;
                fds.push_back(fd);
                left.push_back(c.sent);
            }
            // Round and round until everything is sent or refused, within a bound.
            const time_t end = time(nullptr) + 8;
            for (bool more = true; more && time(nullptr) < end;) {
                more = false;
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (left[i] == 0)
                        continue;
                    const ssize_t put = write(fds[i], chunk.data(), std::min(left[i], chunk.size()));
                    if (put > 0)
                        left[i] -= static_cast<size_t>(put);
                    else if (put < 0 && errno != EAGAIN)
                        left[i] = 0;
                    more = more || left[i] > 0;
                }
                usleep(1000);
            }
            sleep(1); // the unfinished ones stay a moment
            _exit(0);
        }
        long peak = before;
        int status = -1;
        PumpUntil(
            [&] {
                peak = std::max(peak, ResidentMB());
                return waitpid(flood, &status, WNOHANG) == flood;
            },
            30000);
        KillAndReap(flood);
        EXPECT_LT(peak - before, 48) << "MB held while flooded";
    }
    // The flood is over; a real start still hands over.
    EXPECT_EQ(WaitForEnd(StartProgram({"z.wav"}, home_.Root()), 60000), 0);
    EXPECT_EQ(receiver.opened, std::vector<std::string>{home_.Path("z.wav")});
}

// Connections that send nothing take a place only for a while: a real start
// that comes after them is answered.
TEST_F(SingleInstance, SilentConnectionsDoNotKeepAStartWaiting)
{
    Receiver receiver;
    LSingleInstance first("quorin");
    ASSERT_EQ(first.Claim({}, &receiver), LSingleInstance::kFirst);
    std::vector<int> silent;
    for (int i = 0; i < 12; ++i)
        silent.push_back(Connect(first.SocketPath()));
    PumpFor(200);
    EXPECT_EQ(WaitForEnd(StartProgram({"w.wav"}, home_.Root()), 60000), 0);
    EXPECT_EQ(receiver.opened, std::vector<std::string>{home_.Path("w.wav")});
    for (int fd : silent)
        close(fd);
}

} // namespace

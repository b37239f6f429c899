#include "gui/framework/LSingleInstance.h"

#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LStandardFolders.h"

#include <QByteArray>
#include <QDataStream>
#include <QLocalSocket>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0x51524E31; // "QRN1"
// A hand-over is the paths of a command line, which the system bounds at a
// few MB (a shell glob over a big folder gives some 10 000 paths of 100 bytes
// in 1 MB); anything bigger is not one of ours. A start with more files hands
// over those that fit.
constexpr quint32 kMaxMessage = 1u << 20;
// Peers read at once, and so held in memory at once: every start of the
// program is one, and they come one after another in a user's session.
constexpr size_t kMaxPeers = 4;
constexpr int kBacklog = 16;
constexpr qsizetype kReadChunk = 64 * 1024;
// A start sends its message at once; one that takes longer is not waited for.
constexpr int kPeerMs = 5000;
constexpr int kConnectMs = 2000;
// The first copy answers once its start-up reaches the event loop, which on a
// busy machine takes a while.
constexpr int kAnswerMs = 30000;
constexpr int kLockMs = 5000;
// At the end of a run: short, so a log-out is not held up by a start that
// keeps the lock.
constexpr int kExitLockMs = 1000;

QByteArray EncodeMessage(const std::vector<std::string>& paths)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << static_cast<quint32>(paths.size());
        for (const std::string& path : paths)
            out << QByteArray(path.data(), static_cast<qsizetype>(path.size()));
    }
    QByteArray message;
    QDataStream header(&message, QIODevice::WriteOnly);
    header.setVersion(QDataStream::Qt_6_0);
    header << static_cast<quint32>(payload.size());
    message.append(payload);
    return message;
}

// False when the payload is not a whole, well-formed message.
bool DecodeMessage(const QByteArray& payload, std::vector<std::string>* paths)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return false;
    paths->clear();
    for (quint32 i = 0; i < count; ++i) {
        QByteArray path;
        in >> path;
        if (in.status() != QDataStream::Ok)
            return false;
        paths->emplace_back(path.constData(), static_cast<size_t>(path.size()));
    }
    return in.atEnd();
}

// Holds an exclusive lock on a file for its life, taken within a bound. The
// file may be removed by the holder before it lets go: a lock is only held
// when the file locked is still the one at the path.
class FileLock
{
public:
    FileLock(const std::string& path, int boundMs)
    {
        for (int waited = 0; waited < boundMs;) {
            fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd_ < 0)
                return;
            for (; waited < boundMs; waited += 20) {
                if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                    locked_ = true;
                    break;
                }
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!locked_)
                return;
            struct stat held, current;
            if (fstat(fd_, &held) == 0 && stat(path.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                return;
            // Removed or replaced while we waited: lock the file there now.
            locked_ = false;
            close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// A folder fit for the socket, as the desktop's rules for a runtime folder
// require: a real folder (not a link to one), of this user, that only this
// user may enter (0700), and that this user can write in.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat info;
    return !folder.empty() && folder[0] == '/' && lstat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 07777) == 0700 &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// The listening side. A later start is a peer that sends one message and
// waits for the answer. Peers are read by our own accept loop rather than a
// QLocalServer so that what they may make us hold is bounded: at most
// kMaxPeers are read at once (others wait in the listen backlog), none may
// announce more than kMaxMessage, and one that does not finish within
// kPeerMs is dropped so it cannot keep a place for ever.
struct LSingleInstance::Impl
{
    struct Peer
    {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };

    int listenFd = -1;
    Handler* handler = nullptr;
    // Parent of the notifiers and timers and the context of the queued calls
    // to the handler: when it goes, nothing of ours is called any more.
    std::unique_ptr<QObject> context;
    QSocketNotifier* acceptNotifier = nullptr;
    std::map<quint64, Peer> peers;
    quint64 nextPeer = 0;

    ~Impl()
    {
        for (auto& [id, peer] : peers)
            close(peer.fd);
        context.reset();
        if (listenFd >= 0)
            close(listenFd);
    }

    bool Listen(const std::string& path, Handler* receiver)
    {
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path)
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // Only this user may connect, whatever the umask (the folder is
        // private too; this holds should it ever not be).
        const mode_t old = umask(0177);
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        umask(old);
        if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, kBacklog) != 0) {
            if (bound)
                unlink(path.c_str());
            close(fd);
            return false;
        }
        listenFd = fd;
        handler = receiver;
        context = std::make_unique<QObject>();
        acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, context.get());
        QObject::connect(acceptNotifier, &QSocketNotifier::activated, context.get(), [this] { Accept(); });
        return true;
    }

    void Accept()
    {
        while (peers.size() < kMaxPeers) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            const quint64 id = nextPeer++;
            Peer& peer = peers[id];
            peer.fd = fd;
            peer.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context.get());
            QObject::connect(peer.notifier, &QSocketNotifier::activated, context.get(),
                             [this, id] { Read(id); });
            QTimer::singleShot(kPeerMs, peer.notifier, [this, id] { Drop(id); });
        }
        // Full: the rest wait in the backlog until a place is free.
        acceptNotifier->setEnabled(peers.size() < kMaxPeers);
    }

    void Drop(quint64 id)
    {
        auto it = peers.find(id);
        if (it == peers.end())
            return;
        // Called from the notifier's own signal: it goes later, not now.
        it->second.notifier->setEnabled(false);
        it->second.notifier->deleteLater();
        close(it->second.fd);
        peers.erase(it);
        acceptNotifier->setEnabled(true);
    }

    void Read(quint64 id)
    {
        auto it = peers.find(id);
        if (it == peers.end())
            return;
        Peer& peer = it->second;
        // Never more than the message announced: what a peer sends beyond it
        // stays in the socket.
        qsizetype want = 4;
        if (peer.received.size() >= 4) {
            quint32 length = 0;
            QDataStream(peer.received) >> length;
            if (length > kMaxMessage) {
                LLogWarningF("A start of the program announced a hand-over of %u bytes: refused", length);
                Drop(id);
                return;
            }
            want = 4 + static_cast<qsizetype>(length);
        }
        const qsizetype missing = want - peer.received.size();
        if (missing > 0) {
            const qsizetype had = peer.received.size();
            peer.received.resize(had + std::min<qsizetype>(missing, kReadChunk));
            const ssize_t got = read(peer.fd, peer.received.data() + had, peer.received.size() - had);
            peer.received.resize(had + std::max<ssize_t>(got, 0));
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                Drop(id); // gone before it finished
                return;
            }
            if (peer.received.size() < want || want == 4)
                return; // more to come (the header alone asks for another round)
        }
        std::vector<std::string> paths;
        const bool valid = DecodeMessage(peer.received.mid(4), &paths);
        if (valid) {
            // The peer has its answer before anything of ours runs: opening
            // the files may show a box with its own event loop, during which
            // the peer may go at any moment.
            const ssize_t ignored = write(peer.fd, "1", 1);
            (void)ignored;
        }
        Drop(id);
        if (!valid)
            return;
        QMetaObject::invokeMethod(
            context.get(),
            [this, paths = std::move(paths)] {
                if (handler == nullptr)
                    return;
                if (!paths.empty())
                    handler->OnOpenDocuments(paths);
                handler->OnReopen();
            },
            Qt::QueuedConnection);
    }
};

LSingleInstance::LSingleInstance(const char* name) : impl_(std::make_unique<Impl>())
{
    const std::string folder = RuntimeFolder();
    if (!folder.empty() && name != nullptr && *name != '\0')
        socketPath_ = folder + "/" + name + ".socket";
}

LSingleInstance::~LSingleInstance()
{
    if (impl_->listenFd < 0)
        return;
    impl_.reset();
    unlink(socketPath_.c_str());
    // The lock file goes with the socket, under the lock so that a start
    // claiming at this moment keeps a lock that means something.
    const std::string lockPath = socketPath_ + ".lock";
    FileLock lock(lockPath, kExitLockMs);
    if (lock.Locked())
        unlink(lockPath.c_str());
}

std::string LSingleInstance::RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string folder = WithoutTrailingSlashes(runtime);
        if (IsPrivateFolder(folder))
            return folder;
    }
    // Without a fit runtime folder of the session: a private folder of our
    // own, checked the same way, so nobody else can have made or entered it.
    // The one in the temporary folder has a name anyone can take first (made
    // open to all, or theirs): then the one in the user's cache folder, which
    // nobody else can make. Its name carries the host, as a home folder may be
    // shared by several machines whose copies are not to meet.
    std::vector<std::string> fallbacks;
    const char* tmp = std::getenv("TMPDIR");
    const std::string uid = std::to_string(getuid());
    fallbacks.push_back(WithoutTrailingSlashes(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                        "/quorin-runtime-" + uid);
    std::string cache;
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache != nullptr && xdgCache[0] == '/')
        cache = WithoutTrailingSlashes(xdgCache);
    else if (char home[kLPathSize]; LGetHomeFolder(home))
        cache = WithoutTrailingSlashes(home) + "/.cache";
    if (!cache.empty()) {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        // '-' + std::string, not "-" + std::string: GCC 12 at -O3 takes the
        // latter for a copy of a string over itself (-Wrestrict, GCC bug 105651).
        fallbacks.push_back(cache + "/quorin-runtime-" + uid +
                            (host[0] != '\0' ? '-' + std::string(host) : ""));
    }
    for (const std::string& folder : fallbacks) {
        if (folder == fallbacks.back() && !cache.empty())
            mkdir(cache.c_str(), 0700);
        if (mkdir(folder.c_str(), 0700) == 0)
            chmod(folder.c_str(), 0700); // whatever the umask left
        if (!IsPrivateFolder(folder)) {
            LLogWarningF("%s is not a private folder of this user: not used for the one-copy check",
                         folder.c_str());
            continue;
        }
        if (runtime != nullptr && *runtime != '\0')
            LLogWarningF("XDG_RUNTIME_DIR %s is not a private folder of this user: using %s", runtime,
                         folder.c_str());
        return folder;
    }
    LLogWarningF("No private runtime folder: running without the one-copy check");
    return {};
}

LSingleInstance::Result LSingleInstance::Claim(const std::vector<std::string>& files, Handler* handler)
{
    if (socketPath_.empty())
        return kNotAvailable;
    if (impl_->listenFd >= 0)
        return kFirst;
    FileLock lock(socketPath_ + ".lock", kLockMs);
    if (!lock.Locked())
        return kNotAvailable;

    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(socketPath_.c_str()));
    if (socket.waitForConnected(kConnectMs)) {
        std::vector<std::string> absolute;
        for (const std::string& file : files) {
            std::error_code error;
            std::filesystem::path path = std::filesystem::absolute(file, error);
            absolute.push_back(error ? file : path.string());
        }
        QByteArray message = EncodeMessage(absolute);
        while (message.size() > 4 + static_cast<qsizetype>(kMaxMessage) && !absolute.empty()) {
            absolute.resize(absolute.size() * 3 / 4);
            message = EncodeMessage(absolute);
        }
        if (absolute.size() < files.size())
            LLogWarningF("Too many files to hand over at once: the first %zu of %zu are opened",
                         absolute.size(), files.size());
        socket.write(message);
        if (socket.waitForBytesWritten(kConnectMs) && socket.waitForReadyRead(kAnswerMs) &&
            socket.read(1) == "1")
            return kHandedOver;
        // A copy that keeps the connection but never answers is hung: this
        // start does not take its place. One that let go of it has ended.
        if (socket.state() == QLocalSocket::ConnectedState)
            return kNotAvailable;
    } else if (socket.error() != QLocalSocket::ServerNotFoundError &&
               socket.error() != QLocalSocket::ConnectionRefusedError) {
        // A copy too busy to take the connection in time still runs: its
        // socket is not ours to take.
        return kNotAvailable;
    }
    socket.abort();

    // Nobody answers: a socket file left by a run that died is taken over.
    unlink(socketPath_.c_str());
    if (!impl_->Listen(socketPath_, handler))
        return kNotAvailable;
    return kFirst;
}

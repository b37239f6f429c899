/*
 * Brings the process up in a fixed order: LProcessStaticInit runs once under call_once to set the
 * crash state and signal handlers, build the helper entries and register the notice.
 * LProcessStartup then names the thread, stores the command line, sets the locale and raises the
 * open-file limit. Finally it reads argv[1] to decide whether the normal program runs. SIGINT and
 * SIGTERM record their number and fire the shared quit signal object, which other code can wait
 * on.
 */
#include "foundation/process/LProcessStartup.h"

#include "foundation/ini/LIniFile.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/process/LCommandLine.h"
#include "foundation/process/LCrashSignalHandler.h"
#include "foundation/process/LHelperEntry.h"
#include "foundation/process/LLocale.h"
#include "foundation/process/LRegistries.h"
#include "foundation/threads/LThreadNames.h"

#include <clocale>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr uint64_t kOpenFileLimit = 4096;

constexpr const char* kComponentNotice = "This application may use the Quavex component.\r\n"
                                         "The LAME Open Source MP3 Encoder Project\r\n"
                                         "https://lame.sourceforge.io/\r\n";

std::atomic<const LSignalObject*> gQuitSignal{nullptr};
// Written only by the handler and read by LGetQuitSignalNumber; 0 until a quit signal arrives, and
// the latest signal overwrites an earlier one.
volatile sig_atomic_t gQuitSignalNumber = 0;
std::atomic<bool> gInstallerStart{false};

void QuitSignalHandler(int signalNumber)
{
    gQuitSignalNumber = signalNumber;
    // The acquire load pairs with the release store below, so the handler sees a fully built
    // object; before that store only the number is kept.
    if (const LSignalObject* signal = gQuitSignal.load(std::memory_order_acquire))
        signal->Signal(); // one write(), errno kept
}

void InstallSignalHandlers()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // A full mask blocks every other signal while a handler runs.
    sigfillset(&ignore.sa_mask);
    ignore.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit then fails the write (EFBIG) with its message, as a
    // full disk does, instead of killing the program mid-file.
    sigaction(SIGXFSZ, &ignore, nullptr);

    // Stored before the handlers are installed, so a signal arriving right after installation
    // already finds the object.
    gQuitSignal.store(&LGetQuitSignal(), std::memory_order_release);
    struct sigaction quit = {};
    quit.sa_handler = QuitSignalHandler;
    sigfillset(&quit.sa_mask);
    quit.sa_flags = SA_RESTART;
    sigaction(SIGINT, &quit, nullptr);
    sigaction(SIGTERM, &quit, nullptr);
}

} // namespace

LCrashState& LGetCrashState()
{
    static LCrashState state;
    return state;
}

const LSignalObject& LGetQuitSignal()
{
    static const LSignalObject signal;
    return signal;
}

int LGetQuitSignalNumber()
{
    return gQuitSignalNumber;
}

void LProcessStaticInit()
{
    // Any number of callers can reach this, but the body runs exactly once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        // Made now so that it is destroyed (saving what changed) after
        // everything that may still write to it at exit.
        LIniFileCache::Instance();
        LCrashState& state = LGetCrashState();
        state.mainThreadId = LCurrentThreadId();
        state.lastCommand = 0;
        state.startupPhase = 1;
        InstallSignalHandlers();
        LInstallCrashSignalHandler();
        LFindHelperEntry(nullptr); // builds the entry list with its built-in entries
        char logs[260];
        LGetLogsFolder(logs);
        LRegisterNotice(kComponentNotice, "");
    });
}

bool LIsRootUser()
{
    return getuid() == 0 || geteuid() == 0;
}

uint64_t LRaiseOpenFileLimit(uint64_t wanted)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // The limit is only raised, never lowered, and is capped at the hard limit. For example, with
    // soft 1024 and hard 524288, wanting 4096 gives 4096; with hard 2048 it gives 2048.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlim_t raised = rlim_t(wanted);
        if (limit.rlim_max != RLIM_INFINITY && raised > limit.rlim_max)
            raised = limit.rlim_max;
        struct rlimit changed = limit;
        changed.rlim_cur = raised;
        // If setrlimit fails, limit keeps what was read, so the old soft limit is returned.
        if (setrlimit(RLIMIT_NOFILE, &changed) == 0)
            limit = changed;
    }
    // Returns the resulting soft limit, UINT64_MAX when it is unlimited; 0 means getrlimit failed.
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_cur);
}

bool LIsInstallerStart()
{
    return gInstallerStart.load();
}

bool LProcessStartup(int argc, char** argv, int* exitCode)
{
    LProcessStaticInit();
    // The marker of a crash goes where this run's environment says.
    LUpdateCrashMarkerPath();
    LSetThreadShortName("MAIN");
    LSetCommandLine(argc, argv);
    LInitLocale(LC_ALL);
    LRaiseOpenFileLimit(kOpenFileLimit);

    *exitCode = 0;
    const int count = LGetCommandLineCount();
    char** arguments = LGetCommandLine();
    // "-exe NAME" runs the helper entry NAME and returns false, so the caller exits with 0 on
    // success or 1 otherwise.
    if (count >= 3 && std::strcmp(arguments[1], "-exe") == 0) {
        *exitCode = LRunHelperEntry(arguments[2]) == 0 ? 0 : 1;
        return false;
    }
    // "-elevated" with a following argument stops startup with exit code 1 and runs nothing.
    if (count >= 3 && std::strcmp(arguments[1], "-elevated") == 0) {
        *exitCode = 1;
        return false;
    }
    // "-installer" only sets the flag LIsInstallerStart reports; startup goes on normally.
    if (count >= 2 && std::strcmp(arguments[1], "-installer") == 0)
        gInstallerStart = true;
    return true;
}

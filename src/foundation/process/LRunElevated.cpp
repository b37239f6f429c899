/*
 * Runs a command-line tool through an elevator program, pkexec unless another is given. The
 * command is split into words, and the tool is resolved to an absolute path. The child is then
 * started with the elevator as its argv[0]. With wait, the child's output is piped and copied to
 * ours until it closes, and the exit status is mapped to one of three results; without wait, the
 * child is detached at once.
 */
#include "foundation/process/LRunElevated.h"

#include "foundation/files/LFile.h"
#include "foundation/files/LPath.h"
#include "foundation/platform/LArgTokenizer.h"
#include "foundation/process/LChildProcess.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "foundation/threads/LPollSet.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The results callers see: 0 ran, 1 cancelled, 2 failed.
enum : int { kRan = 0, kCancelled = 1, kFailed = 2 };

// pkexec's own exit codes.
constexpr int kElevatorDismissed = 126;

bool ResolveTool(const char* name, std::string* path)
{
    char found[kLPathSize];
    if (!LFindProgramInPath(name, found))
        return false;
    // A lookup that is already absolute is used as is; otherwise realpath makes it absolute, and
    // fails when the file cannot be reached.
    if (found[0] == '/') {
        *path = found;
        return true;
    }
    char absolute[PATH_MAX];
    if (!realpath(found, absolute))
        return false;
    *path = absolute;
    return true;
}

// Copies the tool's output to ours until it closes it; false on a stop request.
bool RelayOutput(LProcessContext* context, LChildProcess& child)
{
    char buffer[4096];
    while (child.OutputFd() >= 0) {
        LPollSet set;
        set.Add(child.OutputFd());
        // Blocks until the pipe is readable or a stop is requested; a stop returns false and
        // leaves the child running.
        const int result = context->WaitForStopOrPollSetNoLimit(&set);
        if (result == LWaitStopRequested)
            return false;
        const ssize_t n = read(child.OutputFd(), buffer, sizeof buffer);
        // An interrupted read or spurious wakeup just waits again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of file or a read error closes our end and ends the relay.
        if (n <= 0) {
            child.CloseOutput();
            break;
        }
        LWriteAll(STDOUT_FILENO, buffer, size_t(n));
    }
    return true;
}

} // namespace

int LRunElevatedWith(const char* elevator, LProcessContext* context, const char* command, bool wait,
                     int* exitStatus)
{
    std::vector<std::string> words;
    LArgTokenizer tokenizer(command);
    while (tokenizer.Next())
        words.emplace_back(tokenizer.token.Text());
    return LRunElevatedWords(elevator, context, words, wait, exitStatus);
}

int LRunElevatedWords(const char* elevator, LProcessContext* context, const std::vector<std::string>& words,
                      bool wait, int* exitStatus)
{
    // Starts at -1, so every early return leaves the status unknown.
    if (exitStatus)
        *exitStatus = -1;
    // Used when the caller gives no context, so the relay and the wait always have one.
    LLocalProcessContext local;
    if (!context)
        context = &local;
    if (words.empty())
        return kFailed;
    std::string tool;
    if (!ResolveTool(words[0].c_str(), &tool))
        return kFailed;

    std::vector<const char*> argv;
    argv.push_back(elevator);
    // For example, "ls -l /root" becomes {"pkexec", "/bin/ls", "-l", "/root", null}.
    argv.push_back(tool.c_str());
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(words[i].c_str());
    argv.push_back(nullptr);

    LChildProcess child;
    // Standard input comes from null; standard output is piped only when waiting and is inherited
    // otherwise.
    if (!child.Start(argv.data(), LChildStream::Null, wait ? LChildStream::Pipe : LChildStream::Inherit))
        return kFailed;
    if (!wait) {
        child.Detach();
        return kRan;
    }
    if (!RelayOutput(context, child))
        return kCancelled;
    // The wait comes after the relay has seen the output close; a stop during the wait also counts
    // as cancelled.
    const int ended = child.Wait(context, LNoTimeLimit);
    if (ended == LChildStopRequested)
        return kCancelled;
    if (ended != LChildEnded)
        return kFailed;
    const int status = child.ExitStatus();
    if (exitStatus)
        *exitStatus = status;
    if (status == 0)
        return kRan;
    // A nonzero status is still stored in exitStatus; 126 maps to cancelled, and any other code,
    // 127 included, maps to failed.
    return status == kElevatorDismissed ? kCancelled : kFailed;
}

int LRunElevated(LProcessContext* context, const char* command, bool wait, int* exitStatus)
{
    return LRunElevatedWith("pkexec", context, command, wait, exitStatus);
}

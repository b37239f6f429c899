/*
 * Shared helpers for the qd-queue subcommands, followed by the entry point, which hands argv to
 * the shared tool dispatcher. The subcommands use these helpers to turn arguments into absolute
 * paths, to name the queue file, and to flatten messages onto single lines.
 */
#include "QueueCommand.h"

#include "app/queue/ProcessQueueFile.h"
#include "app/queue/ProcessQueueRecord.h"
#include "foundation/files/LPath.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::string QueueAbsolutePath(const char* path)
{
    // A path that is already absolute comes back unchanged. If the current folder cannot be read,
    // a relative path also comes back as given. In /home/u, "a.wav" becomes "/home/u/a.wav".
    if (path[0] == '/')
        return path;
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr)
        return path;
    return std::string(folder) + "/" + path;
}

std::string QueuePathOrExit()
{
    char path[kLPathSize];
    if (!GetProcessQueuePath(path)) {
        QdFail("the caches folder cannot be named or made");
        // Exiting here with status 2 means callers never receive an unnamed queue path.
        std::exit(2);
    }
    return path;
}

std::string QueueOneLine(const std::string& text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs of breaks collapse into one space. "a\r\nb" becomes "a b", while leading breaks add
        // nothing and a trailing break leaves a trailing space.
        if (text[i] == '\r' || text[i] == '\n') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
            continue;
        }
        line += text[i];
    }
    return line;
}

void QueueWarnAboutProblems(ProcessQueueFile& queue)
{
    // The sink only takes effect for problems the queue reports after it is set, so callers
    // install it before their first queue operation.
    queue.SetProblemSink([](const std::string& text) {
        std::fprintf(stderr, "qd-queue: warning: %s\n", QueueOneLine(text).c_str());
    });
}

int main(int argc, char** argv)
{
    return QdToolMain("qd-queue", argc, argv);
}

// qd-queue list: one line per whole queued job,
// "source<TAB>destination<TAB>extension" (destination empty when unset).

#include "QueueCommand.h"

#include "app/queue/ProcessQueueFile.h"

#include <cstdio>

namespace {

int RunList(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    ProcessQueueFile queue(QueuePathOrExit().c_str());
    QueueWarnAboutProblems(queue);
    std::vector<ProcessQueueRecord> records;
    const QueueStatus status = queue.ReadAll(&records);
    // An empty queue is not an error. The loop then prints nothing and the command exits 0.
    if (status != QueueStatus::kOk && status != QueueStatus::kEmpty)
        return QdFail("%s", queue.StatusText(status).c_str());
    // Each field is printed up to its terminating zero, so an unset destination gives an empty
    // column.
    for (const ProcessQueueRecord& r : records)
        std::printf("%s\t%s\t%s\n", r.sourcePath, r.destinationPath, r.outputExtension);
    return 0;
}

QdRegistrar reg("list", "list", &RunList);

} // namespace

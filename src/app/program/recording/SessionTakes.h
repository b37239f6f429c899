#pragma once
// Where the recording session keeps what it records ("takes") until the
// converted file is whole in the output folder: a folder of their own in the
// caches folder, "Session Recordings". A take being recorded is locked by the
// process that records it. A take that nobody holds and no queued job names
// is a recording the program did not finish (it was killed, the power went,
// the queue could not take it, its conversion failed): every start finishes
// its header and hands it to the processing queue again, which deletes it
// only once its output is in place.

#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/ProcessQueueFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ProcessQueueWorker;

// The queue deletes a converted source only in this folder.
inline constexpr const char* kSessionTakesFolderName = kTakesFolderName;

// How long the session waits for a queue that another process holds before
// it keeps the take and says so: short enough not to freeze the window.
inline constexpr uint32_t kSessionQueueWaitMs = 1000;

// $XDG_CACHE_HOME/Quorin/Session Recordings; with create, the folder is made
// (mode 0700) when missing. Empty when there is no caches folder or the
// folder cannot be made.
std::string SessionTakesFolder(bool create);

// The lock a recording process holds on its take from creation until the take
// is queued or left for the next start.
class SessionTakeLock
{
public:
    SessionTakeLock() = default;
    ~SessionTakeLock() { Release(); }
    SessionTakeLock(const SessionTakeLock&) = delete;
    SessionTakeLock& operator=(const SessionTakeLock&) = delete;

    // Creates a new empty take "0XXXXXX.wav" in the takes folder and locks
    // it; its path goes to path (size bytes). False when the folder or the
    // file cannot be made (path is then empty).
    bool Create(char* path, std::size_t size);
    bool IsHeld() const { return fd_ >= 0; }
    // From now on the take is the queue's or the next start's.
    void Release();

private:
    int fd_ = -1;
};

// Queues a finished take under `name` in the output folder and format of the
// settings (and the second copy when asked), waiting at most lockWaitMs for
// the queue. kOk when the queue took it; the job deletes the take once its
// output is whole. An empty name (the queue was held when the take began,
// so none could be searched for) is the next free name now; kBusy when the
// queue is still held. When no name fits in the output folder (a path of at
// most 259 bytes), kFailed with *why (optional) saying so: that is no fault
// of the queue's.
QueueStatus QueueSessionTake(ProcessQueueWorker& worker, const char* takePath, const char* name,
                             int64_t lengthMs, uint32_t lockWaitMs, std::string* why = nullptr);

// A take's job writes into the recordings folder in force when it runs:
// when the folder changed after it was queued, its output folder and
// destination become the new folder's (the same name, or a free one when a
// queued job has it), and the log says so. Other jobs are left as queued.
// The processing worker's job preparer in the program.
void FollowRecordingsFolder(ProcessQueueRecord& record, ProcessQueueFile& queue);

// Why a recording got no name in the folder: the names the template gives
// are longer than the folder leaves room for.
std::string NameDoesNotFitText(const char* folder, const char* nameTemplate);

// What a start found in the takes folder.
struct RecoveredTakes
{
    int queued = 0;
    int64_t queuedMs = 0;
    std::vector<std::string> kept; // found but not queued: they stay for the next start
    std::string why;               // what kept them, when it is not the queue
};

// Finishes and queues every take that no process holds and no queued job
// names, under the next free output names. Takes without any audio are
// deleted. Nothing is done when the queue cannot be read.
RecoveredTakes RecoverSessionTakes(ProcessQueueWorker& worker, uint32_t lockWaitMs = kSessionQueueWaitMs);

// What the user is told about them; empty when nothing was found.
std::string RecoveredTakesText(const RecoveredTakes& found);

// What the user is told about a take the queue did not take.
std::string TakeNotQueuedText(QueueStatus status, const char* takePath, const std::string& reason = {});

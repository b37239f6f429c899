#pragma once
// One queued job: restore a recording, convert it to WAV or MP3 with its
// tags, and put the result in place. A plain function of a process context,
// so the queue's worker thread and a progress window run the same code.

#include "app/queue/ProcessQueueRecord.h"

#include <string>

class LProcessContext;
class ProcessQueueFile;

enum : int {
    kJobDone = 0,
    kJobStopped = 1, // a stop request ended the conversion; nothing was changed
    kJobFailed = 2,
};

// The folder the recording session keeps its takes in until their jobs have
// put them in place ("Session Recordings" in the caches folder): the only
// folder a job deletes its source from.
inline constexpr const char* kTakesFolderName = "Session Recordings";

// The takes folder's path; empty when there is no caches folder.
std::string TakesFolderPath();

// Runs the job. The record is updated in place: the destination it went to,
// the duration text (when it was empty), and the delete-source flag, which
// is cleared when the job fails. The source is deleted (when asked, and only
// when it lies in the takes folder: a job in a hand-made queue names any
// file) only after the output is complete and renamed into place; a
// destination that is the source's own name (however spelt) is replaced by
// renaming the result over it. A link to the source under another name is
// someone else's file like any other. Any other file at the destination is never replaced: the
// output then takes the next free name there (the record's destination
// says which), skipping the names the queue's jobs will write to (queue:
// the queue the job came from; null for this user's). Failures go to the
// daily log and to context->Message.
int ConvertRecordingJob(LProcessContext* context, ProcessQueueRecord& record,
                        ProcessQueueFile* queue = nullptr);

// True when the job's source file is gone. Such a job ends at once without
// touching anything (done when an earlier run left its output in place,
// else failed), so running it again after a crash is harmless.
bool JobSourceIsMissing(const ProcessQueueRecord& record);

// True for the system's error numbers of a disk (or a quota) that takes no
// more. A file-size limit (EFBIG) and the largest WAV (EOVERFLOW) are not:
// there is room, and freeing some would not help.
bool IsDiskFullError(int error);

// True for the errors of a file that can grow no further: a full disk or
// quota, the system's file-size limit, the largest size a WAV can hold.
bool IsWriteLimitError(int error);

// Why a write stopped, as the user reads it after "The recording has
// stopped: " ("the disk is full", "the file reached the largest size a WAV
// file can hold (4 GB)", ...); the system's own text for other errors.
std::string WriteFailureReason(int error);

// What the user can do about it, one sentence, for a recording (recording
// true) or a conversion.
const char* WriteFailureAdvice(int error, bool recording);

// Drops the note of the free name a job took, once the jobs just finished
// have left the queue: the note is only for redoing one of them.
void ForgetCommitNote(const ProcessQueueFile& queue);

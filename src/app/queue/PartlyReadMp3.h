#pragma once
// Opens an MP3 file for a job. A stream that goes on at another sample rate
// is read only up to there: the job's output would be shorter than the file
// with nothing said, so the user is told what is left out (through the job's
// context, which shows it or hands it to the main window) and the log keeps
// it.

#include "audio/core/LSoundSource.h"

class LProcessContext;

// Opens path as MP3 into source; a context of null tells the log alone.
// True when the stream is read only in part: a result written over path
// would lose the rest for good. consequence (optional) follows the notice:
// what the job does otherwise because of it.
bool OpenMp3ForJob(LProcessContext* context, LSoundSourcePtr& source, const char* path,
                   const char* consequence = nullptr);

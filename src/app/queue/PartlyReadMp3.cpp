/*
 * Opens an MP3 for a job and, when the decoder reports that only part of the stream was read,
 * builds one message naming the file, the unread part and an optional consequence. That message
 * goes to the log and, as a notice, to the job's context.
 */
#include "app/queue/PartlyReadMp3.h"

#include "audio/formats/mp3/LMp3SoundSource.h"
#include "foundation/log/LLog.h"
#include "foundation/threads/LProcessContext.h"

#include <cstdio>

bool OpenMp3ForJob(LProcessContext* context, LSoundSourcePtr& source, const char* path,
                   const char* consequence)
{
    LMp3SoundSource* mp3 = LMp3SoundSource::Open(path);
    // The source is handed to the caller before the check, so it is set whether or not the stream
    // is read in part.
    source = mp3;
    if (!mp3->IsReadInPart())
        return false;
    char text[1800];
    std::snprintf(text, sizeof text, "The file %s is not read whole: %s.%s%s", path,
                  mp3->DescribeUnreadPart().c_str(), consequence != nullptr ? " " : "",
                  consequence != nullptr ? consequence : "");
    LLogWarning(text);
    // The job goes on with the part read: a notice, not a failure.
    if (context != nullptr)
        context->Notice(text);
    return true;
}

#include "QdMessages.h"

#include "QdCommand.h"

#include "audio/formats/LAudioFileOpener.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LOpenRegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

int QdFailSource(const char* path, const LSoundSourcePtr& source, const LAudioFileInfo& info)
{
    const uint8_t status = source->GetStatus();
    if (status == kSoundStatusCannotOpen && info.systemError != 0)
        return QdFail("%s: cannot be opened: %s", path, std::strerror(info.systemError));
    return QdFail("%s: %s", path, LUnreadableFileReason(status, info).c_str());
}

void QdWarnUnreadPart(const char* path, const LAudioFileInfo& info)
{
    if (!info.unreadPart.empty())
        std::fprintf(stderr, "qd-audio: %s: warning: %s\n", path, info.unreadPart.c_str());
}

int QdFailOutputNoFile(const char* path)
{
    // What stands at the name is no file to write over (a FIFO, a device):
    // that, not the format or the system's bare error, is the cause. A
    // folder is told by the system's own words ("Is a directory").
    mode_t found = 0;
    if (LIsReplaceableFile(path, &found) || found == 0 || S_ISDIR(found))
        return 0;
    return QdFail("%s is %s, not a file: nothing was written", path, LFileTypeName(found));
}

int QdFailSink(const char* path, const LSoundSinkPtr& sink, const char* format)
{
    const int error = sink->GetError();
    sink->Abandon();
    if (const int refused = QdFailOutputNoFile(path))
        return refused;
    if (error == EINVAL || error == 0)
        return QdFail("%s: cannot be written as %s", path, format);
    // EOVERFLOW: the format's own sizes are full; EFBIG stays the system's
    // file size limit and is told with the system's words.
    if (error == EOVERFLOW)
        return QdFail("%s: the audio is longer than a %s file can hold (its sizes end at 4 GiB): "
                      "nothing was written",
                      path, format);
    return QdFail("%s: cannot be written: %s", path, std::strerror(error));
}

int QdRefuseReplacingAPartlyReadInput(const char* output, const char* input, const LAudioFileInfo& info)
{
    if (info.unreadPart.empty() || !LIsSameFile(output, input))
        return 0;
    return QdFail("%s is read only in part: the result cannot take its place, or the rest of its sound would "
                  "be lost; nothing was written (write it to another file to keep both)",
                  input);
}

int QdRefuseInputUnderAnotherName(const char* output, const char* input)
{
    if (!LIsInputUnderAnotherName(output, input))
        return 0;
    return QdFail("%s is %s under another name (a link to it): writing it would replace the input; nothing "
                  "was written",
                  output, input);
}

// qd-audio info FILE: one line describing the coding and length of an audio
// file, "format=F rate=R channels=C frames=N", with " estimated=1" after it
// where the length is only what the bytes suggest.

#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"

#include <cinttypes>
#include <cstdio>

namespace {

int RunInfo(int, char** argv)
{
    // Opened for its facts: a long MP3's length is taken from what its file
    // says, not by walking it whole. One whose file counts none of its
    // frames is not walked either (the list walks it once and keeps its
    // length): its length is told as the estimate it is.
    LSoundSourcePtr source;
    LAudioFileInfo info;
    uint8_t status = kSoundStatusCannotOpen;
    const int fd = LOpenAudioFileForReading(argv[1], status, info.systemError);
    if (fd < 0) {
        LSetFailedSource(source, status);
        return QdFailSource(argv[1], source, info);
    }
    LOpenAudioFileFacts(source, fd, argv[1], &info, -1, false);
    if (source->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], source, info);
    QdWarnUnreadPart(argv[1], info);
    if (info.lengthEstimated)
        std::fprintf(stderr,
                     "qd-audio: %s: note: the length is estimated from the size of a constant-rate MP3 "
                     "stream that counts none of its frames; a stretch of another bitrate inside it would "
                     "put it off (qd-audio decode reads it exactly)\n",
                     argv[1]);
    // The line says it too: a script that reads it may leave the note unread.
    std::printf("format=%d rate=%d channels=%u frames=%" PRId64 "%s\n", info.formatTag, source->GetRate(),
                source->GetChannels(), source->GetLength(), info.lengthEstimated ? " estimated=1" : "");
    return 0;
}

QdRegistrar reg("info", "info FILE", &RunInfo);

} // namespace

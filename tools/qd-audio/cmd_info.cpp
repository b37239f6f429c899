// qd-audio info FILE: one line describing the coding and length of an audio
// file, "format=F rate=R channels=C frames=N".

#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"

#include <cinttypes>
#include <cstdio>

namespace {

int RunInfo(int, char** argv)
{
    // Opened for its facts, with every frame of an MP3 walked: a script
    // takes the line for the file's length, and a frame count, or what the
    // bytes suggest, can be minutes from what decodes where a stretch of
    // another rate or damage lies between the points its file is checked at.
    LSoundSourcePtr source;
    LAudioFileInfo info;
    uint8_t status = kSoundStatusCannotOpen;
    const int fd = LOpenAudioFileForReading(argv[1], status, info.systemError);
    if (fd < 0) {
        LSetFailedSource(source, status);
        return QdFailSource(argv[1], source, info);
    }
    LOpenAudioFileFacts(source, fd, argv[1], &info);
    if (source->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], source, info);
    QdWarnUnreadPart(argv[1], info);
    std::printf("format=%d rate=%d channels=%u frames=%" PRId64 "\n", info.formatTag, source->GetRate(),
                source->GetChannels(), source->GetLength());
    return 0;
}

QdRegistrar reg("info", "info FILE", &RunInfo);

} // namespace

// Writes any readable audio file as MP3 through the engine's MP3 sink and the
// processing pump, with encoder settings from the command line (the defaults
// of the MP3 encoder settings otherwise).

#include "EncodeMp3.h"

#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/effects/LProcessingPump.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/mp3/LMp3EncoderSink.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

bool QdIsMp3Path(const char* path)
{
    // A null path counts as length 0, so it is never taken as an MP3 path.
    const size_t length = path ? std::strlen(path) : 0;
    // The last four characters are compared without case: "song.MP3" (length 8) matches from index
    // 4, and ".mp3" alone, with length exactly 4, also matches.
    return length >= 4 && strcasecmp(path + length - 4, ".mp3") == 0;
}

int QdEncodeMp3(int argc, char** argv)
{
    LMp3EncoderOptions options;
    // The options the user chose in the program, before any given here.
    if (QdFlag(argc, argv, "--settings"))
        options.Load();
    // The value is shared by every numeric option below. Each one overwrites it only after
    // QdNumber accepts the text within its range.
    long value = 0;
    if (const char* text = QdOption(argc, argv, "--bitrate")) {
        if (!QdNumber(text, 8, 320, value))
            return QdFail("--bitrate needs kbps from 8 to 320");
        // --vbr is read after this one and clears ConstantBitRate, so a command given both
        // --bitrate and --vbr encodes at variable bit rate.
        options.ConstantBitRate = true;
        options.CBRBitRate = static_cast<uint16_t>(value);
    }
    if (const char* text = QdOption(argc, argv, "--vbr")) {
        if (!QdNumber(text, 0, 9, value))
            return QdFail("--vbr needs a quality from 0 (highest) to 9 (lowest)");
        options.ConstantBitRate = false;
        options.VBRQuality = static_cast<uint8_t>(value);
    }
    // The program writes no average-bit-rate stream (variable streams follow
    // the quality alone), so an average asked for here would be ignored in
    // silence: refuse it instead.
    if (QdOption(argc, argv, "--abr"))
        return QdFail("--abr is not offered: variable bit rate streams follow --vbr quality alone");
    if (const char* text = QdOption(argc, argv, "--min")) {
        if (!QdNumber(text, 8, 320, value))
            return QdFail("--min needs kbps from 8 to 320");
        // Only the range is checked here. Whether min and max fit each other is left to Validate
        // below.
        options.VBRMinBitRate = static_cast<uint16_t>(value);
    }
    if (const char* text = QdOption(argc, argv, "--max")) {
        if (!QdNumber(text, 8, 320, value))
            return QdFail("--max needs kbps from 8 to 320");
        options.VBRMaxBitRate = static_cast<uint16_t>(value);
    }
    if (const char* mode = QdOption(argc, argv, "--mode")) {
        // A mode's index in this table becomes ChannelMode: "joint" gives 1 and "mono" gives 3.
        static const char* const kModes[] = {"stereo", "joint", "force", "mono"};
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(mode, kModes[i]) == 0)
                found = i;
        if (found < 0)
            return QdFail("--mode needs stereo, joint, force or mono");
        options.ChannelMode = static_cast<uint8_t>(found);
    }
    options.ErrorProtection = QdFlag(argc, argv, "--crc");
    // Only the two VBR pairings are refused here. Any other result goes on to encoding.
    switch (options.Validate()) {
    case kMp3OptionsVbrTooFarApart:
        return QdFail("%s", kMp3VbrTooFarApartText);
    case kMp3OptionsVbrMaxBelowMin:
        return QdFail("%s", kMp3VbrMaxBelowMinText);
    default:
        break;
    }

    LSoundProcessJob job;
    LAudioFileInfo info;
    LOpenAudioFileSource(job.input, argv[1], &info);
    if (job.input->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], job.input, info);
    QdWarnUnreadPart(argv[1], info);
    // This check comes after the open because only the open fills info.unreadPart.
    if (const int refused = QdRefuseReplacingAPartlyReadInput(argv[2], argv[1], info))
        return refused;
    // The sink takes the input's own rate and channel count. No converter stands between them.
    CreateMp3SoundSink(job.output, argv[2], options, job.input->GetRate(), job.input->GetChannels());
    if (job.output->IsFailed()) {
        // A failed sink with no system error is read as the encoder component being absent.
        if (job.output->GetError() != 0)
            return QdFailSink(argv[2], job.output, "MP3");
        return QdFail("%s: cannot write MP3 here (no encoder component \"%s\")", argv[2],
                      kMp3EncoderComponentName);
    }
    LLocalProcessContext context;
    // A sink that failed by itself is not abandoned here. It falls through to Finish, so a failure
    // reported there goes to QdFailSink with the sink's own error.
    if (ProcessSoundToSink(&context, job) != kPumpDone && !job.output->IsFailed()) {
        job.output->Abandon();
        return QdFail("%s: encoding failed", argv[2]);
    }
    // QdFailSink abandons the sink, so a failed finish leaves nothing under the output path.
    if (!job.output->Finish())
        return QdFailSink(argv[2], job.output, "MP3");
    return 0;
}

// qd-audio resample IN OUT --rate R [--channels C]: converts any readable
// audio file to a 16-bit PCM WAV at another rate and channel count through
// the engine's converters and processing pump.

#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/effects/LChannelConvert.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdlib>

namespace {

// Checks run in a fixed order: the output name, the rate, opening the input, then the channel
// count. A bad OUT or --rate therefore fails before the input is read.
int RunResample(int argc, char** argv)
{
    // An OUT that names IN under another path is refused, with the helper's status, before any
    // file is opened or created.
    if (const int refused = QdRefuseInputUnderAnotherName(argv[2], argv[1]))
        return refused;
    long rate = 0;
    // QdNumber takes a whole number from 1 to 196000 inclusive. Anything else, or a missing
    // --rate, fails here.
    if (!QdNumber(QdOption(argc, argv, "--rate"), 1, 196000, rate))
        return QdFail("--rate needs a sample rate from 1 to 196000 Hz");

    LSoundSourcePtr source;
    LAudioFileInfo info;
    LOpenAudioFileSource(source, argv[1], &info);
    if (source->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], source, info);
    QdWarnUnreadPart(argv[1], info);
    // This can be checked only after opening, because whether the input was read only in part is
    // known only from info.
    if (const int refused = QdRefuseReplacingAPartlyReadInput(argv[2], argv[1], info))
        return refused;

    // The channel count defaults to the source's own, so without --channels only the rate changes;
    // a stereo input stays at 2.
    long channels = source->GetChannels();
    const char* channelsText = QdOption(argc, argv, "--channels");
    if (channelsText != nullptr && !QdNumber(channelsText, 1, 255, channels))
        return QdFail("--channels needs a channel count from 1 to 255");
    // The count is checked even when --channels was not given. As the message states, 2 to 1 or 1
    // to 2 passes, while 1 to 4 is refused.
    if (!LSinkChannelsConvertible(source->GetChannels(), static_cast<int32_t>(channels)))
        return QdFail(
            "%s: cannot convert from %d to %ld channels: channels are only narrowed, or widened from one "
            "to two and from two to four or six",
            argv[1], source->GetChannels(), channels);

    LWaveFormatBlock format;
    // Tag 1 with 16 bits gives the 16-bit PCM WAV that the failure messages name, at the requested
    // rate and channel count.
    LSetWaveFormatBlock(format, 1, static_cast<uint32_t>(rate), static_cast<uint16_t>(channels), 16);
    LSoundProcessJob job;
    job.title = argv[1];
    job.input = source;
    // The pump reads job.input and writes job.output, so the job carries both ends of the
    // conversion.
    CreateSoundSinkForFormat(job.output, argv[2], format);
    if (job.output->IsFailed())
        return QdFailSink(argv[2], job.output, "16-bit PCM WAV");

    LLocalProcessContext context;
    const int32_t result = ProcessSoundToSink(&context, job);
    // A pump failure with a sink that has not failed abandons the output and reports the pump's
    // result. A sink that has itself failed goes on to Finish below instead.
    if (result != kPumpDone && !job.output->IsFailed()) {
        job.output->Abandon();
        return QdFail("%s: conversion failed (result %d)", argv[1], result);
    }
    // Finish completes the WAV, and its failure is reported as a sink failure.
    if (!job.output->Finish())
        return QdFailSink(argv[2], job.output, "16-bit PCM WAV");
    return 0;
}

QdRegistrar reg("resample", "resample IN OUT --rate R [--channels C]", &RunResample);

} // namespace

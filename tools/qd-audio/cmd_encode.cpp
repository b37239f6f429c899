// qd-audio encode IN OUT.wav --tag T [--rate R] [--channels C] [--bits B]:
// converts any readable audio file into a WAV of the given format tag through
// the engine's sink factory and the processing pump, as the program converts;
// an OUT.mp3 goes to the MP3 writer (EncodeMp3.cpp).

#include "EncodeMp3.h"
#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/core/LSoundSink.h"
#include "audio/effects/LChannelConvert.h"
#include "audio/effects/LConversionEffects.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavHeaders.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The sample size a tag is written with when --bits is not given.
long DefaultBits(long tag)
{
    switch (tag) {
    case kWavTagAlaw:
    case kWavTagMulaw:
        return 8;
    case kWavTagImaAdpcm:
        return 4;
    case kWavTagGsm610:
        return 0;
    case kWavTagFloat:
        return 32;
    default:
        return 16;
    }
}

int RunEncode(int argc, char** argv)
{
    if (const int refused = QdRefuseInputUnderAnotherName(argv[2], argv[1]))
        return refused;
    if (QdIsMp3Path(argv[2]))
        return QdEncodeMp3(argc, argv);
    long tag = 0;
    if (!QdNumber(QdOption(argc, argv, "--tag"), 1, 65535, tag))
        return QdFail(
            "--tag needs a WAVE format tag (1 PCM, 3 float, 6 A-law, 7 mu-law, 17 IMA ADPCM, 49 GSM)");

    LSoundSourcePtr source;
    LAudioFileInfo info;
    LOpenAudioFileSource(source, argv[1], &info);
    if (source->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], source, info);
    QdWarnUnreadPart(argv[1], info);
    if (const int refused = QdRefuseReplacingAPartlyReadInput(argv[2], argv[1], info))
        return refused;

    long rate = source->GetRate();
    long channels = source->GetChannels();
    long bits = DefaultBits(tag);
    const char* rateText = QdOption(argc, argv, "--rate");
    const char* channelsText = QdOption(argc, argv, "--channels");
    const char* bitsText = QdOption(argc, argv, "--bits");
    if (rateText && !QdNumber(rateText, 1, 1000000, rate))
        return QdFail("--rate needs a sample rate in Hz");
    if (channelsText && !QdNumber(channelsText, 1, 255, channels))
        return QdFail("--channels needs a channel count from 1 to 255");
    if (bitsText && !QdNumber(bitsText, 0, 64, bits))
        return QdFail("--bits needs a sample size from 0 to 64");
    if (!LSinkChannelsConvertible(source->GetChannels(), static_cast<int32_t>(channels)))
        return QdFail(
            "%s: cannot convert from %d to %ld channels: channels are only narrowed, or widened from one "
            "to two and from two to four or six",
            argv[1], source->GetChannels(), channels);
    // A different rate or channel count goes through the engine's converters.
    if (rate != source->GetRate() || channels != source->GetChannels()) {
        AdaptSoundSource(static_cast<int32_t>(rate), static_cast<uint8_t>(channels), source);
        if (source->GetStatus() != kSoundStatusOk)
            return QdFail("%s: cannot convert to %ld Hz, %ld channels", argv[1], rate, channels);
    }

    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, static_cast<uint16_t>(tag), static_cast<uint32_t>(rate),
                        static_cast<uint16_t>(channels), static_cast<uint16_t>(bits));
    LSoundSinkPtr sink;
    CreateSoundSinkForFormat(sink, argv[2], format);
    char described[128];
    std::snprintf(described, sizeof described, "format tag %ld at %ld Hz, %ld channels, %ld bits", tag, rate,
                  channels, bits);
    if (sink->IsFailed())
        return QdFailSink(argv[2], sink, described);
    // Layouts other than mono and stereo are mapped on the sink's side.
    LSoundSinkPtr front = sink;
    if (source->GetChannels() != channels) {
        AdaptSoundSink(static_cast<uint32_t>(rate), source->GetChannels(), front);
        if (front->IsFailed())
            return QdFail("%s: cannot convert to %ld Hz, %ld channels", argv[1], rate, channels);
    }

    // The program's own conversion path: the processing pump, whose leveller
    // brings a source above full scale (a float WAV, GSM) under it rather
    // than letting the 16-bit sample writer clip it flat.
    LSoundProcessJob job;
    job.title = argv[1];
    job.input = source;
    job.output = front;
    LLocalProcessContext context;
    const int32_t result = ProcessSoundToSink(&context, job);
    job.output.Reset();
    if (result != kPumpDone && !sink->IsFailed()) {
        front.Reset();
        sink->Abandon();
        return QdFail("%s: conversion failed (result %d)", argv[1], result);
    }
    front.Reset();
    if (!sink->Finish())
        return QdFailSink(argv[2], sink, described);
    return 0;
}

QdRegistrar reg("encode",
                "encode IN OUT.wav --tag T [--rate R] [--channels C] [--bits B]\n"
                "  qd-audio encode IN OUT.mp3 [--bitrate K | --vbr Q] [--settings] [--min K] [--max K]"
                " [--mode stereo|joint|force|mono] [--crc]",
                &RunEncode);

} // namespace

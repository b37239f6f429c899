// qd-audio restore IN OUT [--dc] [--highpass HZ] [--riaa] [--clicks]
//   [--noise FLOOR_DB] [--normalize PERCENT] [--speed 45to33|78to45]:
// runs exactly the chosen restoration tools, in the chain's order, and
// writes the result as a 16-bit PCM WAV.

#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/core/LSoundSink.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdlib>
#include <cstring>

namespace {

// Only IN and OUT are positional; every option is optional and may appear in any order.
const char* const kUsage = "restore IN OUT [--dc] [--highpass HZ] [--riaa] [--clicks] [--noise FLOOR_DB] "
                           "[--normalize PERCENT] [--speed 45to33|78to45]";

// All options are parsed before the input is opened, so a bad value fails without touching either
// file. The chosen tools are then applied to the source, and the pump copies the result into the
// WAV.
int RunRestore(int argc, char** argv)
{
    if (const int refused = QdRefuseInputUnderAnotherName(argv[2], argv[1]))
        return refused;
    LRestorationTools tools;
    tools.dcOffset = QdFlag(argc, argv, "--dc");
    tools.riaa = QdFlag(argc, argv, "--riaa");
    tools.clickPop = QdFlag(argc, argv, "--clicks");
    // value is shared by the numeric options. Each option that is given sets its tool's flag and
    // parameter together, so a tool whose option is absent keeps the LRestorationTools default.
    long value = 0;
    if (const char* text = QdOption(argc, argv, "--highpass")) {
        if (!QdNumber(text, 1, 20000, value))
            return QdFail("--highpass needs a cutoff from 1 to 20000 Hz");
        tools.highPass = true;
        tools.highPassCutoff = static_cast<int32_t>(value);
    }
    if (const char* text = QdOption(argc, argv, "--noise")) {
        // Both negative and positive floors from -127 to 127 are accepted, for example "--noise
        // -40".
        if (!QdNumber(text, -127, 127, value))
            return QdFail("--noise needs a floor from -127 to 127 dB");
        tools.noiseReduction = true;
        tools.noiseFloor = static_cast<int32_t>(value);
    }
    if (const char* text = QdOption(argc, argv, "--normalize")) {
        // The %% in the message prints a single percent sign through QdFail's format.
        if (!QdNumber(text, 1, 1000, value))
            return QdFail("--normalize needs a peak level from 1 to 1000 %%");
        tools.normalize = true;
        tools.normalizePercent = static_cast<int32_t>(value);
    }
    // Only the two exact spellings are accepted. When --speed is omitted, tools.speed keeps its
    // default.
    if (const char* text = QdOption(argc, argv, "--speed")) {
        if (std::strcmp(text, "45to33") == 0)
            tools.speed = kRecordingSpeed33At45;
        else if (std::strcmp(text, "78to45") == 0)
            tools.speed = kRecordingSpeed78At45;
        else
            return QdFail("--speed needs 45to33 or 78to45");
    }

    LSoundSourcePtr source;
    LAudioFileInfo info;
    LOpenAudioFileSource(source, argv[1], &info);
    if (source->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], source, info);
    QdWarnUnreadPart(argv[1], info);
    // This is checked after opening, because info tells whether the input was read only in part.
    if (const int refused = QdRefuseReplacingAPartlyReadInput(argv[2], argv[1], info))
        return refused;
    LLocalProcessContext context;
    // The chain is applied to source itself before the sink is made, so GetRate and GetChannels
    // below are read after the tools are in place.
    const int chain = ApplyRestorationTools(&context, source, tools);
    if (chain != 0)
        return QdFail("%s: the restoration chain failed (result %d)", argv[1], chain);

    LWaveFormatBlock format;
    // The output takes the processed source's rate and channel count; only the sample width is
    // fixed at 16 bits.
    LSetWaveFormatBlock(format, 1, static_cast<uint32_t>(source->GetRate()), source->GetChannels(), 16);
    LSoundSinkPtr sink;
    CreateSoundSinkForFormat(sink, argv[2], format);
    if (sink->IsFailed())
        return QdFailSink(argv[2], sink, "16-bit PCM WAV");
    LSoundProcessJob job;
    job.title = "Restore";
    job.input = source;
    job.output = sink;
    const int result = ProcessSoundToSink(&context, job);
    // The job's reference to the sink is dropped, so sink is the one handle through which the file
    // is abandoned or finished.
    job.output.Reset();
    // Any nonzero pump result with a sink that has not failed abandons the output. A sink that has
    // failed goes on to Finish and QdFailSink instead.
    if (result != 0 && !sink->IsFailed()) {
        sink->Abandon();
        return QdFail("%s: processing failed (result %d)", argv[1], result);
    }
    if (!sink->Finish())
        return QdFailSink(argv[2], sink, "16-bit PCM WAV");
    return 0;
}

QdRegistrar reg("restore", kUsage, &RunRestore);

} // namespace

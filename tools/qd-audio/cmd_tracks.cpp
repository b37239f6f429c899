// qd-audio tracks IN [--floor DB] [--min-silence MS]: the regions of sound
// the silence detector finds, one line "start_frame end_frame" each.

#include "QdCommand.h"
#include "QdMessages.h"

#include "audio/effects/LSilenceDetector.h"
#include "audio/formats/LAudioFileOpener.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Only a whole decimal string within [low, high] is accepted. Null or empty text, trailing
// characters such as "12ms", or an out-of-range value give false, though value may already be
// overwritten. strtoll lets a leading sign through, so "-25" parses.
bool ParseNumber(const char* text, long long low, long long high, long long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

// No file is written: regions go to standard output, and the exit status is 0 even when no region
// is found.
int RunTracks(int argc, char** argv)
{
    SilenceSplitParams params; // -25 dB and 2000 ms, as the settings default to
    long long value = 0;
    if (const char* text = QdOption(argc, argv, "--floor")) {
        if (!ParseNumber(text, -127, 127, value))
            return QdFail("--floor needs a level from -127 to 127 dB");
        // The range check above keeps the value within int8_t, so the cast cannot wrap.
        params.noiseFloor = static_cast<int8_t>(value);
    }
    if (const char* text = QdOption(argc, argv, "--min-silence")) {
        if (!ParseNumber(text, 0, 86400000, value))
            return QdFail("--min-silence needs a time in milliseconds");
        // The minimum silence is given in milliseconds, from 0 up to 86400000.
        params.minimumSilence = value;
    }
    LSoundSourcePtr source;
    LAudioFileInfo info;
    LOpenAudioFileSource(source, argv[1], &info);
    if (source->GetStatus() != kSoundStatusOk)
        return QdFailSource(argv[1], source, info);
    QdWarnUnreadPart(argv[1], info);
    LLocalProcessContext context;
    SoundRegion* regions = nullptr;
    FindSilentRegions(&context, params, source, &regions);
    // Regions are printed in list order, start frame then end frame, one line each.
    for (SoundRegion* r = regions; r != nullptr; r = r->next)
        std::printf("%" PRId64 " %" PRId64 "\n", r->start, r->end);
    // The list that FindSilentRegions allocated is released after printing.
    FreeSoundRegions(&regions);
    return 0;
}

QdRegistrar reg("tracks", "tracks IN [--floor DB] [--min-silence MS]", &RunTracks);

} // namespace

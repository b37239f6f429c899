// Feeds arbitrary bytes through the audio file opener and the whole
// restoration chain into a sink that only counts. The first byte picks the
// tools (and the second and third their settings), so every combination of
// the chain meets damaged WAV and MP3 data: samples far beyond full scale,
// infinities, NaN, phantom MP3 frames. Anything may come out; nothing may
// crash, overflow or hang.

#include "FuzzScratch.h"
#include "audio/core/LSoundSink.h"
#include "audio/core/LSoundSource.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/formats/LAudioFileOpener.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// What a tool does with a source (its start, its blocks, its end) shows
// within two thousand frames: more than a block of the noise gate and of
// the leveller at any rate, and several windows of the click remover, with
// the chain running on for thousands of frames past the end. A longer
// source only repeats that at many times the cost per input, so it is left out.
constexpr int64_t kMaximumFrames = 2048;
// Every tool treats the channels beyond a stereo pair alike, in the loops it
// has for any count (and the equalizer takes them in pairs, with one left
// over for an odd count): three and four channels show every path. More only
// multiply the work, above all of the 2047 frames past the source's end that
// the equalizer takes through every tool in front of it.
constexpr int32_t kMaximumChannels = 4;
// A WAV whose size says "still being written" is one of our own recordings,
// made at 44,100 Hz. The rates around it are left to vary; far below it the
// tools' windows shrink to a frame or two, and a source still being written
// asks the file system for new frames at each of those reads past its end
// (thousands of system calls an input), and far above it every tool sizes
// its buffers for a second of sound instead of for the source's length. A
// source of known length takes the tools through the same paths at any rate
// without either cost.
constexpr int32_t kLowestRecordingRate = 8000;
constexpr int32_t kHighestRecordingRate = 48000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t pick = data[0];
    const uint8_t first = data[1];
    const uint8_t second = data[2];
    LRestorationTools tools;
    tools.dcOffset = (pick & 0x01) != 0;
    tools.highPass = (pick & 0x02) != 0;
    tools.highPassCutoff = 1 + first * 80;
    tools.clickPop = (pick & 0x04) != 0;
    tools.noiseReduction = (pick & 0x08) != 0;
    tools.noiseFloor = static_cast<int8_t>(second);
    tools.riaa = (pick & 0x10) != 0;
    tools.normalize = (pick & 0x20) != 0;
    tools.normalizePercent = 1 + (first * 4) % 1000;
    tools.speed = (pick & 0xC0) == 0x40   ? kRecordingSpeed33At45
                  : (pick & 0xC0) == 0x80 ? kRecordingSpeed78At45
                                          : kRecordingSpeedNormal;

    static const std::string path = std::string(FuzzScratchFolder()) + "/input.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 3, 1, size - 3, file);
    std::fclose(file);

    LSoundSourcePtr source;
    LOpenAudioFileSource(source, path.c_str());
    const bool beingWritten = source->IsMoreDataPending();
    if (source->GetStatus() == kSoundStatusOk && source->GetLength() <= kMaximumFrames &&
        source->GetChannels() <= kMaximumChannels &&
        (!beingWritten ||
         (source->GetRate() >= kLowestRecordingRate && source->GetRate() <= kHighestRecordingRate))) {
        LLocalProcessContext context;
        if (ApplyRestorationTools(&context, source, tools) == 0) {
            LSoundProcessJob job;
            job.input = source;
            job.output =
                new LCountingSoundSink(static_cast<uint32_t>(source->GetRate()), source->GetChannels());
            ProcessSoundToSink(&context, job);
        }
    }
    unlink(path.c_str());
    return 0;
}

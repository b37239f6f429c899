// MP3 decoding as whole processes: `qd-audio decode` against mpg123, each
// decoding the same 10-minute file and writing 16-bit raw PCM (see
// ProcessBenchSupport.h), in the common encodings. Seeking is timed on its
// own, inside this process: no tool offers the same work to compare with.
// The length of a long file is measured against a short one's.

#include "ProcessBenchSupport.h"

#include "audio/formats/mp3/LMp3SoundSource.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using bench::RunToolOk;

// Ten minutes of busy music-like material in the common encodings, made once.
class Material
{
public:
    static Material& Get()
    {
        static Material material;
        return material;
    }
    bool ok = false;
    bench::ScratchFolder folder{"mp3"};
    std::string Path(const char* name) const { return folder.Path(name); }

private:
    Material()
    {
        const std::string wav = Path("music.wav");
        ok = folder.Exists() &&
             RunToolOk({"sox",
                        "-n",
                        "-r",
                        "44100",
                        "-c",
                        "2",
                        "-b",
                        "16",
                        wav,
                        "synth",
                        std::to_string(bench::kProcessBenchSeconds),
                        "sine",
                        "80-6000",
                        "sine",
                        "330",
                        "synth",
                        "pinknoise",
                        "mix",
                        "tremolo",
                        "5",
                        "60",
                        "gain",
                        "-3"}) &&
             RunToolOk({"lame", "--quiet", "-b", "128", wav, Path("cbr128.mp3")}) &&
             RunToolOk({"lame", "--quiet", "-b", "320", wav, Path("cbr320.mp3")}) &&
             RunToolOk({"lame", "--quiet", "-V", "2", wav, Path("vbr2.mp3")}) &&
             RunToolOk({"lame", "--quiet", "--resample", "22.05", "-b", "64", wav, Path("mpeg2.mp3")});
    }
};

void CompareDecoding(benchmark::State& state, const char* file)
{
    Material& m = Material::Get();
    if (!m.ok) {
        state.SkipWithError("sox, lame and mpg123 are needed to make the files and as the reference");
        return;
    }
    const std::string in = m.Path(file);
    // mpg123 -s writes the samples to its standard output.
    bench::ComparePaired(state, {{bench::QdAudio(), "decode", in, m.Path("ours.raw"), "--s16"}},
                         {{"mpg123", "-q", "-s", in}, m.Path("mpg123.raw")},
                         {"mpg123", double(bench::kProcessBenchSeconds)});
}

void BM_Mp3Cbr128_vs_Mpg123(benchmark::State& state)
{
    CompareDecoding(state, "cbr128.mp3");
}
BENCHMARK(BM_Mp3Cbr128_vs_Mpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Mp3Cbr320_vs_Mpg123(benchmark::State& state)
{
    CompareDecoding(state, "cbr320.mp3");
}
BENCHMARK(BM_Mp3Cbr320_vs_Mpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Mp3Vbr2_vs_Mpg123(benchmark::State& state)
{
    CompareDecoding(state, "vbr2.mp3");
}
BENCHMARK(BM_Mp3Vbr2_vs_Mpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Mp3Mpeg2_vs_Mpg123(benchmark::State& state)
{
    CompareDecoding(state, "mpeg2.mp3");
}
BENCHMARK(BM_Mp3Mpeg2_vs_Mpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Seeking: a seek to each of 200 spread positions and one frame read after it.
void BM_Mp3Seek(benchmark::State& state)
{
    Material& m = Material::Get();
    if (!m.ok) {
        state.SkipWithError("sox and lame are needed to make the file");
        return;
    }
    LMp3SoundSource source(m.Path("vbr2.mp3").c_str(), false, true);
    std::vector<int32_t> buffer(1152 * 2);
    const int64_t length = source.GetLength();
    for (auto _ : state) {
        for (int i = 199; i >= 0; --i) {
            source.Seek(length / 200 * i);
            source.Read(buffer.data(), 1152);
        }
    }
}
BENCHMARK(BM_Mp3Seek)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two-hour files the length benchmarks measure: the ten seconds' frames
// repeated (at 48000 Hz and 128 kbit/s every frame has the same size), once
// behind LAME's Info frame with its counts made those of the two hours, once
// with no such frame at all, so the files cost no encoding. Empty on failure
// (the reason is told to the benchmark).
struct TwoHourFiles
{
    std::string ten;
    std::string withCount;
    std::string withoutCount;
};

bool MakeTwoHourFiles(benchmark::State& state, const bench::ScratchFolder& scratch, TwoHourFiles* files)
{
    const std::string wav = scratch.Path("ten.wav");
    files->ten = scratch.Path("ten.mp3");
    files->withCount = scratch.Path("two-hours.mp3");
    files->withoutCount = scratch.Path("two-hours-no-count.mp3");
    if (!scratch.Exists() ||
        !RunToolOk({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "10", "sine", "200-2000",
                    "synth", "pinknoise", "mix", "gain", "-6"}) ||
        !RunToolOk({"lame", "--quiet", "-b", "128", wav, files->ten})) {
        state.SkipWithError("sox and lame are needed to make the files");
        return false;
    }
    constexpr size_t kFrameBytes = 384;
    constexpr size_t kInfoAt = 36; // after the header and the side information of a stereo frame
    std::ifstream in(files->ten, std::ios::binary);
    const std::string frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (frames.size() % kFrameBytes != 0 || frames.compare(kInfoAt, 4, "Info") != 0) {
        state.SkipWithError("lame wrote no Info frame of the expected size");
        return false;
    }
    std::string info = frames.substr(0, kFrameBytes);
    const size_t audioBytes = frames.size() - kFrameBytes;
    constexpr int kCopies = 720;
    const uint32_t count = uint32_t(audioBytes / kFrameBytes * kCopies);
    const uint32_t bytes = uint32_t(kFrameBytes + audioBytes * kCopies);
    for (int i = 0; i < 4; ++i) {
        info[kInfoAt + 8 + size_t(i)] = char(count >> (24 - 8 * i));
        info[kInfoAt + 12 + size_t(i)] = char(bytes >> (24 - 8 * i));
    }
    for (const bool withCount : {true, false}) {
        std::ofstream out(withCount ? files->withCount : files->withoutCount,
                          std::ios::binary | std::ios::trunc);
        if (withCount)
            out.write(info.data(), std::streamsize(info.size()));
        for (int i = 0; i < kCopies && out; ++i)
            out.write(frames.data() + kFrameBytes, std::streamsize(audioBytes));
        out.close();
        if (!out) {
            state.SkipWithError("could not write the two-hour file");
            return false;
        }
    }
    return true;
}

void CompareLengths(benchmark::State& state, const std::string& twoHours, const std::string& ten)
{
    bench::PairOptions options;
    options.reference = "ten_seconds";
    options.pinToOneCore = true;
    bench::ComparePaired(state, {{bench::QdAudio(), "info", twoHours}}, {{bench::QdAudio(), "info", ten}},
                         options);
    state.counters["target_cpu_ratio"] = 1.5;
}

// The length of a two-hour constant-rate MP3 against a ten-second one's, as
// `qd-audio info` (and the list of recordings, which opens files the same
// way) takes it: "cpu_ratio" is the goal, about 1 (the length is taken from
// the Info frame's count where a few places of the file bear it out, not
// from every frame).
void BM_Mp3LengthTwoHoursVsTenSeconds(benchmark::State& state)
{
    bench::ScratchFolder scratch("mp3-length");
    TwoHourFiles files;
    if (MakeTwoHourFiles(state, scratch, &files))
        CompareLengths(state, files.withCount, files.ten);
}
BENCHMARK(BM_Mp3LengthTwoHoursVsTenSeconds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// As above for a two-hour constant-rate MP3 with no frame count in it (as
// LAME's -t writes one): its length is counted from its bytes where its
// frames at the start, at points through it and at its end are of the one
// rate, so "cpu_ratio" is again about 1 rather than what walking every
// frame costs.
void BM_Mp3LengthTwoHoursWithoutFrameCountVsTenSeconds(benchmark::State& state)
{
    bench::ScratchFolder scratch("mp3-length-no-count");
    TwoHourFiles files;
    if (MakeTwoHourFiles(state, scratch, &files))
        CompareLengths(state, files.withoutCount, files.ten);
}
BENCHMARK(BM_Mp3LengthTwoHoursWithoutFrameCountVsTenSeconds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();

// Preparing a full audio CD against sox, as whole processes: 74 minutes of
// 44.1 kHz WAVs become the raw track data a drive receives, through
// `qd-disc audio-cd --dry-run OUT.raw` (conversion to the burner's AIFF
// files, then every track's data read as the drive reads it) and through
// `sox TRACKS... -L -t cdr OUT.raw`. The "ratio" counter is our time
// divided by sox's: below 1 means faster; "cpu_ratio" compares the processor
// time (user + system) of the two processes alone, and is the figure with a
// goal: at most 0.8, with room for a busy machine.

#include "BenchSupport.h"

#include <climits>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::RunToolOk;

constexpr int kTracks = 14;
constexpr int kTrackSeconds = 317; // 14 tracks: 73 min 58 s

std::string QdDisc()
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "qd-disc";
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/tools/qd-disc/qd-disc";
}

// Processor time the finished child processes have used, in user space and
// in the kernel.
struct CpuSeconds
{
    double user = 0;
    double system = 0;
    double Total() const { return user + system; }
};

CpuSeconds ChildCpuSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    CpuSeconds cpu;
    cpu.user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    cpu.system =
        static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    return cpu;
}

class Material
{
public:
    static Material& Get()
    {
        static Material material;
        return material;
    }
    bool ok = false;
    bench::ScratchFolder folder{"audio-cd"};
    std::vector<std::string> tracks;

private:
    Material()
    {
        ok = folder.Exists();
        for (int n = 0; ok && n < kTracks; ++n) {
            const std::string path = folder.Path("track" + std::to_string(n) + ".wav");
            // sox joins its inputs only when their channel counts agree: all stereo.
            ok = RunToolOk({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                            std::to_string(kTrackSeconds), "pinknoise", "sine", std::to_string(220 + n * 40),
                            "gain", "-6"});
            tracks.push_back(path);
        }
        // The tracks on the disk, so that their writing falls on neither side.
        sync();
    }
};

void BM_AudioCdRawVsSox(benchmark::State& state)
{
    Material& m = Material::Get();
    if (!m.ok) {
        state.SkipWithError("sox could not make the material");
        return;
    }
    const std::string tool = QdDisc();
    if (access(tool.c_str(), X_OK) != 0) {
        state.SkipWithError("qd-disc is not built");
        return;
    }
    // Our temporary AIFFs go to the scratch folder, not the user's caches.
    setenv("XDG_CACHE_HOME", m.folder.Path("cache").c_str(), 1);
    std::vector<std::string> ours = {tool,      "audio-cd", "--drive",   "none",
                                     "--pause", "0",        "--dry-run", m.folder.Path("ours.raw")};
    std::vector<std::string> sox = {"sox"};
    for (const std::string& track : m.tracks) {
        ours.push_back(track);
        sox.push_back(track);
    }
    for (const char* arg : {"-L", "-t", "cdr"})
        sox.push_back(arg);
    sox.push_back(m.folder.Path("sox.raw"));
    bench::CompareOptions options;
    options.reference = "sox";
    options.audioSeconds = kTracks * kTrackSeconds;
    CpuSeconds oursCpu, soxCpu;
    auto timed = [](const std::vector<std::string>& args, CpuSeconds& cpu) {
        const CpuSeconds before = ChildCpuSeconds();
        const bool ok = RunToolOk(args);
        const CpuSeconds after = ChildCpuSeconds();
        cpu.user += after.user - before.user;
        cpu.system += after.system - before.system;
        return ok;
    };
    bench::CompareWithReference(
        state, [&] { return timed(ours, oursCpu); }, [&] { return timed(sox, soxCpu); }, options);
    state.counters["cpu_ratio"] =
        benchmark::Counter(soxCpu.Total() > 0 ? oursCpu.Total() / soxCpu.Total() : 0);
    // Where each side's processor time goes, per run: the kernel's share is
    // what the files' handling costs.
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_user_s"] = benchmark::Counter(oursCpu.user / runs);
    state.counters["ours_sys_s"] = benchmark::Counter(oursCpu.system / runs);
    state.counters["sox_user_s"] = benchmark::Counter(soxCpu.user / runs);
    state.counters["sox_sys_s"] = benchmark::Counter(soxCpu.system / runs);
    bench::SayGoal(state,
                   "qd-disc audio-cd --dry-run (AIFF staging, then read back) vs sox -t cdr, " +
                       std::to_string(kTracks) + " tracks of " + std::to_string(kTrackSeconds) + " s",
                   "cpu_ratio", 0.8);
}

BENCHMARK(BM_AudioCdRawVsSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

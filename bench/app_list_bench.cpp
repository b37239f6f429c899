// The main window's list of recordings as a user with a large collection
// meets it: the window opens, lists every recording of the output folder with
// its duration and sums them, then closes (qd-gui drive main, the program's
// own window). Measured against a bare Qt Widgets program that lists the
// same folder in a two-column tree with each file's size and quits once it
// has painted it (list_floor): what the list costs beyond listing a folder
// and showing it is ours. "cpu_ratio" is the goal
// (at most 2 at 1,000 recordings); BM_ListLoadGrowth puts 1,000 against
// 10,000 recordings of the same program, "growth" at most 10 (linear).
//
// The recordings are five-second MP3s, hard links of one file, so that ten
// thousand of them cost one file's room.

#include "BenchSupport.h"
#include "ProcessBenchSupport.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A home whose recordings folder holds count recordings; empty on failure.
std::string MakeHome(const bench::ScratchFolder& scratch, int count)
{
    const std::string home = scratch.Path("home" + std::to_string(count));
    const std::string music = home + "/Music";
    const std::string folder = music + "/Quorin";
    const std::string one = scratch.Path("one.mp3");
    if (access(one.c_str(), R_OK) != 0 &&
        !bench::RunToolOk({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-C", "128", one, "synth", "5",
                           "sine", "440", "vol", "0.3"}))
        return "";
    if (mkdir(home.c_str(), 0700) != 0 || mkdir(music.c_str(), 0700) != 0 || mkdir(folder.c_str(), 0700) != 0)
        return "";
    for (int i = 1; i <= count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/Side %05d.mp3", i);
        if (link(one.c_str(), (folder + name).c_str()) != 0)
            return "";
    }
    return home;
}

bench::ProcessRun InHome(const std::string& home, std::vector<std::string> command)
{
    bench::ProcessRun run;
    run.args = {"env",
                "-i",
                "HOME=" + home,
                "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + home + "/cache",
                "XDG_DATA_HOME=" + home + "/data",
                "XDG_STATE_HOME=" + home + "/state",
                "XDG_RUNTIME_DIR=" + home,
                "QT_QPA_PLATFORM=offscreen",
                "PATH=/usr/bin:/bin"};
    run.args.insert(run.args.end(), command.begin(), command.end());
    return run;
}

bench::ProcessRun OurList(const std::string& home)
{
    return InHome(home, {bench::BuildFile("tools/qd-gui/qd-gui"), "drive", "main", "--"});
}

void BM_ListLoadVsBareQt(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    bench::ScratchFolder scratch("list");
    const std::string home = MakeHome(scratch, count);
    if (home.empty()) {
        state.SkipWithError("could not make the recordings (is sox there?)");
        return;
    }
    bench::PairOptions options;
    options.reference = "bare_qt";
    options.pinToOneCore = true;
    bench::ComparePaired(state, OurList(home),
                         InHome(home, {bench::BuildFile("bench/list_floor"), home + "/Music/Quorin"}),
                         options);
    state.counters["target_cpu_ratio"] = 2;
}
BENCHMARK(BM_ListLoadVsBareQt)->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

// The cost of the list against the number of recordings: ten times as many
// should cost at most ten times as much.
void BM_ListLoadGrowth(benchmark::State& state)
{
    bench::ScratchFolder scratch("list-growth");
    const std::string small = MakeHome(scratch, 1000);
    const std::string large = MakeHome(scratch, 10000);
    if (small.empty() || large.empty()) {
        state.SkipWithError("could not make the recordings (is sox there?)");
        return;
    }
    bench::PairOptions options;
    options.reference = "thousand";
    options.pinToOneCore = true;
    bench::ComparePaired(state, OurList(large), OurList(small), options);
    state.counters["target_growth"] = 10;
}
BENCHMARK(BM_ListLoadGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

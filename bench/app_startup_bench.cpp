// Start-up of the program as a user meets it: from the start of the process
// to its single-instance socket, the moment a second start is handed over
// and the main window is on its way. Measured against a bare Qt Widgets
// program that opens the same kind of socket (startup_floor), each in a
// fresh home and runtime folder, offscreen. "ours_ms" is the figure the
// program keeps under 100 ms; "ratio" is ours over the floor. The same pair
// left alone shows how often each wakes up when nothing happens.

#include "BenchSupport.h"
#include "ProcessBenchSupport.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// A program started as a user starts it, in a fresh home and runtime folder
// of its own, offscreen, its output thrown away.
struct StartedProgram
{
    pid_t pid = -1;
    std::string socket;
};

StartedProgram Start(const std::string& program, const bench::ScratchFolder& scratch, int run)
{
    StartedProgram started;
    const std::string home = scratch.Path() + "/home" + std::to_string(run);
    const std::string runtime = home + "/run";
    if (mkdir(home.c_str(), 0700) != 0 || mkdir(runtime.c_str(), 0700) != 0)
        return started;
    started.socket = runtime + "/quorin.socket";
    std::vector<std::string> env = {"HOME=" + home,
                                    "XDG_RUNTIME_DIR=" + runtime,
                                    "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_CACHE_HOME=" + home + "/cache",
                                    "XDG_DATA_HOME=" + home + "/data",
                                    "XDG_STATE_HOME=" + home + "/state",
                                    "QT_QPA_PLATFORM=offscreen",
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

void Stop(const StartedProgram& program)
{
    kill(program.pid, SIGKILL);
    int status = 0;
    while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Seconds from the spawn of the program until the socket shows in its
// runtime folder, or a negative value when it never did (or it ended first).
double WaitForSocket(const StartedProgram& program, bench::Clock::time_point start)
{
    struct stat info;
    while (std::chrono::duration<double>(bench::Clock::now() - start).count() < 10) {
        if (lstat(program.socket.c_str(), &info) == 0)
            return std::chrono::duration<double>(bench::Clock::now() - start).count();
        int status = 0;
        if (waitpid(program.pid, &status, WNOHANG) == program.pid)
            return -1; // ended without a socket
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

double SecondsToSocket(const std::string& program, const bench::ScratchFolder& scratch, int run)
{
    const auto start = bench::Clock::now();
    const StartedProgram started = Start(program, scratch, run);
    if (started.pid < 0)
        return -1;
    const double seconds = WaitForSocket(started, start);
    Stop(started);
    return seconds;
}

// What the threads of a process have done so far: how many times they went
// to sleep and woke again (voluntary and forced switches), and their CPU time.
struct ProcessActivity
{
    long long switches = 0;
    double cpuSeconds = 0;
};

ProcessActivity ActivityOf(pid_t pid)
{
    ProcessActivity activity;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr)
        return activity;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                activity.switches += std::stoll(line.substr(line.find(':') + 1));
        }
        std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoll(field);
            if (i == 15)
                stime = std::stoll(field);
        }
        activity.cpuSeconds += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    closedir(folder);
    return activity;
}

// Wake-ups a minute and CPU seconds a minute of a program left alone: started,
// given time to settle after its socket shows (the list loads, the window
// paints), then watched for a quiet spell.
struct IdleFigures
{
    double wakeupsPerMinute = -1;
    double cpuMsPerMinute = -1;
};

IdleFigures Idle(const std::string& program, const bench::ScratchFolder& scratch, int run, double seconds)
{
    IdleFigures figures;
    const auto start = bench::Clock::now();
    const StartedProgram started = Start(program, scratch, run);
    if (started.pid < 0)
        return figures;
    if (WaitForSocket(started, start) >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const ProcessActivity before = ActivityOf(started.pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const ProcessActivity after = ActivityOf(started.pid);
        figures.wakeupsPerMinute = static_cast<double>(after.switches - before.switches) * 60 / seconds;
        figures.cpuMsPerMinute = (after.cpuSeconds - before.cpuSeconds) * 1000 * 60 / seconds;
    }
    Stop(started);
    return figures;
}

void BM_StartUpToSingleInstanceSocket(benchmark::State& state)
{
    const std::string ours = bench::BuildFile("src/app/quorin");
    const std::string floor = bench::BuildFile("bench/startup_floor");
    bench::ScratchFolder scratch("startup");
    std::vector<double> oursRuns, floorRuns, ratios;
    int run = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = SecondsToSocket(ours, scratch, run++);
            b = SecondsToSocket(floor, scratch, run++);
        } else {
            b = SecondsToSocket(floor, scratch, run++);
            a = SecondsToSocket(ours, scratch, run++);
        }
        oursFirst = !oursFirst;
        if (a < 0 || b < 0) {
            state.SkipWithError(("no socket from " + (a < 0 ? ours : floor)).c_str());
            return;
        }
        oursRuns.push_back(a);
        floorRuns.push_back(b);
        ratios.push_back(a / b);
        state.SetIterationTime(a);
    }
    if (ratios.empty())
        return;
    state.counters["ours_ms"] = bench::detail::Median(oursRuns) * 1000;
    state.counters["floor_ms"] = bench::detail::Median(floorRuns) * 1000;
    state.counters["ratio"] = bench::detail::Median(ratios);
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_StartUpToSingleInstanceSocket)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// An idle program makes no wake-up of its own: its wake-ups a minute against
// those of the bare Qt program (the toolkit's own), both left alone for the
// same spell. "extra_per_min" is ours minus the floor's; the goal is 0.
void BM_IdleWakeUps(benchmark::State& state)
{
    const std::string ours = bench::BuildFile("src/app/quorin");
    const std::string floor = bench::BuildFile("bench/startup_floor");
    bench::ScratchFolder scratch("idle");
    std::vector<double> oursWakeups, floorWakeups, oursCpu, floorCpu;
    int run = 0;
    for (auto _ : state) {
        const IdleFigures a = Idle(ours, scratch, run++, 20);
        const IdleFigures b = Idle(floor, scratch, run++, 20);
        if (a.wakeupsPerMinute < 0 || b.wakeupsPerMinute < 0) {
            state.SkipWithError(("no socket from " + (a.wakeupsPerMinute < 0 ? ours : floor)).c_str());
            return;
        }
        oursWakeups.push_back(a.wakeupsPerMinute);
        floorWakeups.push_back(b.wakeupsPerMinute);
        oursCpu.push_back(a.cpuMsPerMinute);
        floorCpu.push_back(b.cpuMsPerMinute);
        state.SetIterationTime(20);
    }
    if (oursWakeups.empty())
        return;
    const double ourMedian = bench::detail::Median(oursWakeups);
    const double floorMedian = bench::detail::Median(floorWakeups);
    state.counters["ours_per_min"] = ourMedian;
    state.counters["floor_per_min"] = floorMedian;
    state.counters["extra_per_min"] = ourMedian - floorMedian;
    state.counters["ours_cpu_ms_per_min"] = bench::detail::Median(oursCpu);
    state.counters["floor_cpu_ms_per_min"] = bench::detail::Median(floorCpu);
    state.counters["target_extra"] = 0;
}
BENCHMARK(BM_IdleWakeUps)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

// The play window on a real sound server: the private PulseAudio of
// tools/with-pulse.sh with its null sink. The output list shows the server's
// sinks, the window plays at once, the volume slider's dB are the dB that
// reach the sink (measured on its monitor), and closing the window stops
// the sound.

#include "PlayWindowTestSupport.h"

#include "audio/devices/LSoundOutputDevices.h"
#include "foundation/settings/LSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

using namespace quorin::test;

namespace {

#define QUORIN_REQUIRE_PULSE()                                                                               \
    if (const char* flag = std::getenv("QUORIN_TEST_PULSE"); flag == nullptr || std::string(flag) != "1")    \
    GTEST_SKIP() << "no private PulseAudio server (run through tools/with-pulse.sh, as make test does)"

// What the sink plays during the next `seconds`, as the RMS level in dB of
// each 50 ms of it (-200 for a silent one). A loaded machine starves the
// server or the player now and then: a few windows of silence from an
// underrun, or a late start of the capture, move an overall RMS by dBs
// while the level the slider set is what most windows hold.
std::vector<double> SinkWindowLevels(const TempDir& dir, const std::string& sink, double seconds)
{
    const std::string path = dir.Path("monitor.raw");
    std::remove(path.c_str());
    RunCommand("timeout " + std::to_string(seconds) + " parec -d " + sink +
               ".monitor --format=s16le --rate=44100 --channels=2 --raw > " + Quote(path) + " 2>/dev/null");
    std::vector<double> levels;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return levels;
    constexpr size_t kWindowFrames = 44100 / 20;
    std::vector<int16_t> window(kWindowFrames * 2);
    while (std::fread(window.data(), sizeof(int16_t), window.size(), file) == window.size()) {
        double sum = 0;
        for (const int16_t sample : window)
            sum += static_cast<double>(sample) * sample;
        const double meanSquare = sum / static_cast<double>(window.size()) / (32768.0 * 32768.0);
        levels.push_back(meanSquare > 0 ? 10.0 * std::log10(meanSquare) : -200.0);
    }
    std::fclose(file);
    return levels;
}

// The level most of the next `seconds` play at: the median window.
double SinkLevel(const TempDir& dir, const std::string& sink, double seconds)
{
    std::vector<double> levels = SinkWindowLevels(dir, sink, seconds);
    if (levels.empty())
        return -300;
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

} // namespace

TEST(PlayWindowPulse, PlaysAtTheSlidersLevelOnTheServersSinkAndStopsWhenClosed)
{
    QUORIN_REQUIRE_PULSE();
    QUORIN_REQUIRE_TOOL("sox");
    QUORIN_REQUIRE_TOOL("parec");
    GuiApp();
    TempHome home;
    TempDir dir;
    const std::string path = MakeTone(dir.Path("tone.wav"), 30, 44100, 0.5);
    // A sink of its own: the server's default one is where the other tests
    // that run meanwhile play their sounds, which its monitor would measure
    // too.
    const std::string sink = "quorin_play_window_" + std::to_string(getpid());
    int status = -1;
    std::string module = CaptureCommand(
        "timeout 20 pactl load-module module-null-sink sink_name=" + sink +
            " rate=44100 channels=2 sink_properties=device.description=" + sink + " 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0) << "the null sink could not be loaded";
    module.erase(module.find_last_not_of(" \n") + 1);
    struct Unload
    {
        std::string module;
        ~Unload() { RunCommand("timeout 20 pactl unload-module " + module + " >/dev/null 2>&1"); }
    } unloadSink{module};
    std::vector<LSoundOutDeviceEntry> outputs;
    LSoundOutDeviceList::Build(outputs);
    std::string shownName;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].id == sink)
            shownName = LSoundOutDeviceList::GetName(static_cast<int32_t>(i) + 1);
    ASSERT_FALSE(shownName.empty()) << "the server did not list the sink";
    LSettingsSetString("Player", "Device", shownName.c_str());
    LSettingsSetString("Player", "VolumeDB", "0");
    MainStub main;
    auto window = std::make_unique<TestPlayWindow>(main.GetView(), path.c_str());
    ASSERT_TRUE(window->CreateFromTemplate(PlayWindow::Template()));
    window->ShowModeless(nullptr, LPlacementCenterOnScreen);

    // The list: the server's default, then its sinks by description.
    bool sinkListed = false;
    for (int i = 1; i < window->GetPullDownItemCount(kPlayDeviceList); ++i) {
        char text[260] = {};
        window->GetPullDownItemText(kPlayDeviceList, i, text);
        sinkListed = sinkListed || std::string(text).find("TestSink") != std::string::npos;
    }
    EXPECT_TRUE(sinkListed);
    char first[260] = {};
    EXPECT_STREQ(window->GetPullDownItemText(kPlayDeviceList, 0, first), "Default Playback Device");
    char chosen[260] = {};
    window->GetPullDownItemText(kPlayDeviceList, window->GetPullDownSelection(kPlayDeviceList), chosen);
    EXPECT_EQ(std::string(chosen), shownName) << "the stored output is the one chosen";

    ASSERT_TRUE(window->IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return window->PositionMs() >= 300; }));
    const double full = SinkLevel(dir, sink, 1.5);
    EXPECT_NEAR(full, -9.0, 1.5) << "a sine at half scale is about -9 dB RMS";

    window->SetLevelForTest(-20);
    LSendCommandToWindow(kPlayVolume, window.get());
    PumpFor(300); // what was queued at the old level plays out first
    const double quieter = SinkLevel(dir, sink, 1.5);
    EXPECT_NEAR(quieter - full, -20.0, 1.0);
    EXPECT_TRUE(PumpUntil([&] { return window->PositionMs() >= 3000; })) << "the position advances";

    window->DestroyWindow();
    PumpFor(300);
    // Sound that was already on its way may still reach the sink on a
    // starved server; from there on, nothing: the file had 27 s to go.
    const std::vector<double> after = SinkWindowLevels(dir, sink, 2.0);
    ASSERT_GE(after.size(), 10u) << "the capture after closing ran";
    for (size_t i = after.size() - 10; i < after.size(); ++i)
        EXPECT_LT(after[i], -90.0) << "closing stops the sound (" << i * 50 << " ms into the capture)";
    char stored[260] = {};
    LSettingsGetString("Player", "VolumeDB", "", stored);
    EXPECT_STREQ(stored, "-20");
}

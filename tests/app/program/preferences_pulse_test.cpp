// The General page of "Quorin Preferences" on a real sound server (the
// private PulseAudio of tools/with-pulse.sh): its device list holds the
// server's sources, and its meter shows the level of the source chosen,
// which OK stores as the recording input.

#include "PreferencesTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include "app/program/preferences/PreferencesSheet.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

// Skips the test unless QUORIN_TEST_PULSE is set to exactly "1"; an unset variable or any other
// value skips it.
#define QUORIN_REQUIRE_PULSE()                                                                               \
    if (const char* flag = std::getenv("QUORIN_TEST_PULSE"); flag == nullptr || std::string(flag) != "1")    \
    GTEST_SKIP() << "no private PulseAudio server (run through tools/with-pulse.sh, as make test does)"

// Strips only trailing newlines and spaces, so the module index that pactl prints can be passed
// back to unload-module as a bare number.
std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class PreferencesPulseTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        mkdir(home_.Path("Music").c_str(), 0755);
        mkdir(home_.Path("Music/Quorin").c_str(), 0755);
    }
    void TearDown() override
    {
        // An empty index means no module was loaded, so there is nothing to unload; timeout keeps
        // a stuck pactl from hanging teardown.
        if (!module_.empty())
            RunCommand("timeout 20 pactl unload-module " + module_ + " >/dev/null 2>&1");
    }
    // Index printed by pactl load-module for the sine source.
    std::string module_;
    BoxAnswerer boxes_; // none is expected: one would be named by the test's end
};

TEST_F(PreferencesPulseTest, TheChosenSourceIsListedMeteredAndStored)
{
    QUORIN_REQUIRE_PULSE();
    // The process id keeps the source name unique when several test runs share one server.
    const std::string name = "quorin_prefs_" + std::to_string(getpid());
    int status = -1;
    // Stderr is discarded; success is judged only from the exit status written to status.
    module_ = Trim(CaptureCommand(
        "timeout 20 pactl load-module module-sine-source source_name=" + name +
            " frequency=440 rate=44100 source_properties=device.description=" + name + " 2>/dev/null",
        &status));
    ASSERT_EQ(status, 0) << "the sine source could not be loaded";

    PreferencesSheet sheet;
    std::string stored;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        GeneralPreferencesPage& general = s.General();
        int found = -1;
        // The loop keeps the last item whose text contains the name, and its full text is what the
        // stored setting must later equal.
        for (int i = 0; i < general.GetPullDownItemCount(GeneralPreferencesPage::kDeviceList); ++i) {
            char item[260] = {};
            general.GetPullDownItemText(GeneralPreferencesPage::kDeviceList, i, item);
            if (std::string(item).find(name) != std::string::npos) {
                found = i;
                stored = item;
            }
        }
        ASSERT_GE(found, 0) << "the source is not listed";
        general.SelectPullDownItem(GeneralPreferencesPage::kDeviceList, found);
        // Selecting an item alone is not enough; the page reacts to kDeviceChanged, after which
        // monitoring must be on.
        general.SendCommand(GeneralPreferencesPage::kDeviceChanged);
        ASSERT_TRUE(general.IsMonitoring());
        // A 440 Hz sine should raise channel 0 above -30 dB within the 20000 limit.
        EXPECT_TRUE(PumpUntil([&] { return general.Meter().Level(0) > -30; }, 20000))
            << "the meter shows " << general.Meter().Level(0) << " dB";
        s.SendCommand(kCommandOK);
    }));
    char device[260] = {};
    // Found items contain the name, so the empty default cannot match a listed item by accident.
    LSettingsGetString("Settings", "SoundInDevice", "", device);
    EXPECT_EQ(std::string(device), stored);
    // Closing with OK must also end monitoring.
    EXPECT_TRUE(PumpUntil([&] { return !sheet.General().IsMonitoring(); }, 5000));
    EXPECT_TRUE(boxes_.Seen().empty()) << boxes_.Last();
}

} // namespace

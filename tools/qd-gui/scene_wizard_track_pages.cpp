// The recording wizard's pages after the sides: the split list with four
// tracks, the restoration tools, the output methods, and the noise measure
// page listening to a fake input. Each runs in a wizard of its own over
// working folders in a private home, so a shot never touches the user's
// files or settings.
#include "QdGuiScene.h"

#include "app/program/wizard/AudioRestorationPage.h"
#include "app/program/wizard/BackgroundNoiseMeasurePage.h"
#include "app/program/wizard/OutputMethodsPage.h"
#include "app/program/wizard/SplitRecordingsPage.h"
#include "audio/devices/LFakeSoundBackend.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LPropertySheet.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Path of this file's private home. It is a separate variable from the other scene files' homes,
// since each lives in its own file's anonymous namespace.
std::string gHome;

void UsePrivateHome()
{
    // Every scene here calls RemovePrivateHome when it ends, so the next scene's call creates a
    // new folder.
    if (!gHome.empty())
        return;
    char pattern[] = "/tmp/qd-gui-wizard.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    gHome = pattern;
    setenv("HOME", pattern, 1);
    setenv("XDG_CONFIG_HOME", (gHome + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (gHome + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (gHome + "/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (gHome + "/.local/state").c_str(), 1);
    // These values are written only after the environment points at the new folder.
    LSettingsSetString("Settings", "AppOutputFolder", (gHome + "/Music").c_str());
    LSettingsSetString("Settings", "dBNoiseFloor", "-42");
    LSettingsSetString("Settings", "AutoSplitTime", "3");
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "1");
    LSettingsSetString("Settings", "OutPutMethod", "2");
}

void RemovePrivateHome()
{
    if (gHome.empty())
        return;
    LDeleteFolderTree(gHome.c_str());
    gHome.clear();
}

// A 16-bit stereo track of the given length: its header and a sparse body
// of silence, which takes no room on the disk.
void WriteTrack(const std::string& path, double seconds)
{
    // Four bytes per frame (two 16-bit channels). For example, 185.25 s gives 8,169,525 frames and
    // 32,678,100 bytes. The cast drops any fractional frame.
    const uint32_t bytes = static_cast<uint32_t>(seconds * 44100) * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after its first eight bytes: 36 bytes of WAVE, fmt chunk and
    // data header, plus the data.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk: format 1, two channels, 44100 Hz, 176400 bytes per second, 4-byte
    // frames, 16 bits.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // The stream is closed first so the 44-byte header is on the file. truncate then extends the
    // file to 44 + bytes, and the new part reads back as zeros. A failure is only printed, leaving
    // a header-only track.
    out.close();
    // The data is a hole of the declared length: no time is spent writing silence.
    if (truncate(path.c_str(), 44 + static_cast<off_t>(bytes)) != 0)
        std::perror(path.c_str());
}

// The working folders with four tracks of side one, masters and copies.
WizardTrackFolders MakeTracks()
{
    UsePrivateHome();
    // Recording holds the tracks and save holds their copies. Both are under the private home,
    // which is why UsePrivateHome runs first.
    WizardTrackFolders folders{gHome + "/Recording", gHome + "/Recording/save"};
    // mkdir results are ignored; a folder that already exists in the same home is fine.
    mkdir(folders.recording.c_str(), 0700);
    mkdir(folders.save.c_str(), 0700);
    // Length in seconds of each of the four tracks. The same file is written into both folders.
    const double lengths[] = {185.25, 243.5, 201.75, 318.0};
    for (int i = 0; i < 4; ++i) {
        char name[80];
        // %02d numbers the tracks 01 to 04.
        std::snprintf(name, sizeof name, "side1 2026-12-11 08-15-42_SPLIT_%02d.wav", i + 1);
        WriteTrack(folders.recording + "/" + name, lengths[i]);
        WriteTrack(folders.save + "/" + name, lengths[i]);
    }
    return folders;
}

LFakeSoundBackend& FakeInput()
{
    // The backend is built once and kept for the whole process. NoiseFloor installs it and resets
    // the backend to null after the modal run.
    static LFakeSoundBackend* backend = [] {
        auto* fake = new LFakeSoundBackend();
        LSoundDeviceInfo info;
        info.id = "line";
        info.description = "Line In";
        info.rate = 44100;
        info.channelNames = {"Front Left", "Front Right"};
        fake->AddInput(info);
        fake->SetDefaultInput("line");
        // A hiss as between the tracks of a record.
        std::vector<int32_t> samples(44100 * 2 * 30);
        // The seed is fixed, so every run produces the same hiss.
        uint32_t seed = 1;
        // 10^(-24/20) is about 0.063, so the peak is about 8271 before the ×4096 below. That is
        // roughly 36 dB under int32 full scale.
        const double amplitude = 131072.0 * std::pow(10.0, -24 / 20.0);
        for (size_t i = 0; i < samples.size(); ++i) {
            // A 32-bit linear congruential step. Unsigned overflow wraps, and the sequence depends
            // on that.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give a value in [0, 1), which is then mapped to [-1,
            // 1).
            const double r = (static_cast<double>(seed >> 8) / 16777216.0) * 2 - 1;
            samples[i] = static_cast<int32_t>(std::lround(amplitude * r)) * 4096;
        }
        fake->SetInputFeed("line", std::move(samples));
        fake->SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 1.0);
        return fake;
    }();
    return *backend;
}

void CaptureWizard(QdGuiSceneContext& context, QTimer& poll, LWizard& wizard, std::function<bool()> ready)
{
    // poll and wizard are captured by reference, so they must outlive the modal loop; callers
    // declare both before DoModal. ready is copied.
    QObject::connect(&poll, &QTimer::timeout, [&context, &poll, &wizard, ready] {
        QWidget* modal = QApplication::activeModalWidget();
        // An empty ready skips the test. Otherwise ready runs again on every tick until it returns
        // true, so any side effects it has can repeat.
        if (!modal || !modal->isVisible() || wizard.CurrentPage() < 0 || (ready && !ready()))
            return;
        // Polling stops so the grab and the cancel are scheduled only once.
        poll.stop();
        // The functor is tied to modal as its context object, so Qt drops it if that widget is
        // destroyed within the 80 ms.
        QTimer::singleShot(80, modal, [&context, modal, &wizard] {
            context.capture(modal);
            wizard.SendCommand(kCommandCancel);
        });
    });
    poll.start(20);
}

bool SplitList(QdGuiSceneContext& context)
{
    // WizardSideActions gets two callbacks that do nothing and a default third member.
    SplitRecordingsPage page(MakeTracks(), WizardSideActions{[](LWindow*) {}, [](LWindow*) {}, {}});
    LWizard wizard;
    wizard.AddPageFromTemplate(&page, SplitRecordingsPage::Template(), "Split Recordings",
                               "Click the Re-Split button to get Quorin to run the split process again with "
                               "different parameters.",
                               true);
    QTimer poll;
    CaptureWizard(context, poll, wizard, [&page] {
        if (page.GetListViewRowCount(SplitRecordingsPage::kTrackList) != 4)
            return false;
        // With no row selected, row 1 (the second track) is selected and the controls are
        // refreshed. Returning true here still works, because the grab comes 80 ms later.
        if (page.GetListViewSelectedCount(SplitRecordingsPage::kTrackList) == 0) {
            page.SelectListViewRow(SplitRecordingsPage::kTrackList, 1, true);
            page.UpdateControls();
        }
        return true;
    });
    wizard.DoModal(nullptr, "Quorin Wizard");
    RemovePrivateHome();
    return !context.captured.isNull();
}

bool Restore(QdGuiSceneContext& context)
{
    AudioRestorationPage page(MakeTracks(), WizardSideActions{});
    LWizard wizard;
    wizard.AddPageFromTemplate(&page, AudioRestorationPage::Template(), "Audio Restoration Tools",
                               "Select tools for enhancing or repairing the audio.", true);
    QTimer poll;
    // Ready only once all four tracks written by MakeTracks are listed.
    CaptureWizard(context, poll, wizard,
                  [&page] { return page.GetListViewRowCount(AudioRestorationPage::kTrackList) == 4; });
    wizard.DoModal(nullptr, "Quorin Wizard");
    RemovePrivateHome();
    return !context.captured.isNull();
}

bool Output(QdGuiSceneContext& context)
{
    OutputMethodsPage page(MakeTracks(), nullptr, WizardSideActions{});
    LWizard wizard;
    wizard.AddPageFromTemplate(&page, OutputMethodsPage::Template(), "Select Output Method", "", true);
    QTimer poll;
    // No ready test: the grab follows as soon as the page shows.
    CaptureWizard(context, poll, wizard, {});
    wizard.DoModal(nullptr, "Quorin Wizard");
    RemovePrivateHome();
    return !context.captured.isNull();
}

bool NoiseFloor(QdGuiSceneContext& context)
{
    UsePrivateHome();
    // The fake backend is installed before the page exists, so the page listens to the hiss feed.
    LSetSoundDeviceBackend(&FakeInput());
    BackgroundNoiseMeasurePage page;
    page.alwaysShown = true;
    LWizard wizard;
    wizard.AddPageFromTemplate(
        &page, BackgroundNoiseMeasurePage::Template(), "Background Noise Measure",
        "Measure noise during the transitions between tracks. This is used by the auto "
        "file splitter later on when splitting your recordings.",
        true);
    QTimer poll;
    CaptureWizard(context, poll, wizard, [&page] {
        char text[260] = {};
        page.GetControlText(kNoiseCurrentText, text);
        // find returning 0 means the text starts with the label, so the page has shown a reading.
        return std::string(text).find("Current Volume Level") == 0;
    });
    wizard.DoModal(nullptr, "Background Noise Measure");
    // Reset after DoModal returns, so later scenes do not inherit the hiss backend.
    LSetSoundDeviceBackend(nullptr);
    RemovePrivateHome();
    return !context.captured.isNull();
}

} // namespace

QD_GUI_SCENE("wizard-split-list", SplitList);
QD_GUI_SCENE("wizard-restore", Restore);
QD_GUI_SCENE("wizard-output", Output);
QD_GUI_SCENE("wizard-noise-floor", NoiseFloor);

// The recording wizard's pages, each grabbed from inside the wizard's modal
// run: the source page (vinyl through an amplifier, its diagram), the volume
// calibration on a fake input at -12 dB full scale (verdict GOOD), side one
// while recording, and the progress window of the split. The scenes keep
// their settings and working folder in a home of their own.
#include "QdGuiScene.h"

#include "app/program/wizard/RecordSidePage.h"
#include "app/program/wizard/RecordingWizard.h"
#include "app/program/wizard/SideProcessing.h"
#include "app/program/wizard/VolumeCalibrationPage.h"
#include "app/program/wizard/WizardTasks.h"
#include "audio/devices/LFakeSoundBackend.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LCommandRouting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Path of this file's private home. It is empty when none exists.
std::string gSceneHome;

void UsePrivateHome()
{
    // Thanks to this guard, repeated calls reuse one folder until RemovePrivateHome runs. SideOne
    // and SplitProgress both call it before RunAndCapture or their own setup.
    if (!gSceneHome.empty())
        return;
    char pattern[] = "/tmp/qd-gui-wizard.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    gSceneHome = pattern;
    setenv("HOME", pattern, 1);
    setenv("XDG_CONFIG_HOME", (gSceneHome + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (gSceneHome + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (gSceneHome + "/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (gSceneHome + "/.local/state").c_str(), 1);
    // These values are written only after HOME and the XDG variables point at the new folder.
    LSettingsSetString("Settings", "AppOutputFolder", (gSceneHome + "/Music").c_str());
    LSettingsSetString("Recording", "Volume", "0");
    LSettingsSetString("RecordingSource", "SelectedOnce", "1");
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "1");
    LSettingsSetString("RecordingSource", "RecordingSpeed", "0");
}

void RemovePrivateHome()
{
    if (gSceneHome.empty())
        return;
    LDeleteFolderTree(gSceneHome.c_str());
    gSceneHome.clear();
}

// A stereo tone at -12 dB of full scale: the recorder reads it as 0 dB.
std::vector<int32_t> ToneFeed()
{
    // Worked scale: the peak 131072 (2^17) times the 4096 (2^12) below gives 2^29. That is a
    // quarter of the int32 full scale of 2^31, about -12 dB.
    const double amplitude = 131072.0;
    // Sixty seconds of interleaved stereo: 44100 × 2 × 60 = 5,292,000 samples.
    std::vector<int32_t> samples(44100 * 2 * 60);
    for (size_t f = 0; f < samples.size() / 2; ++f) {
        const double v = amplitude * std::sin(2 * M_PI * 440.0 * static_cast<double>(f) / 44100.0);
        // Both channels get the same value. The phase comes from the frame index, so the 440 Hz
        // tone runs unbroken through the buffer.
        samples[2 * f] = samples[2 * f + 1] = static_cast<int32_t>(std::lround(v)) * 4096;
    }
    return samples;
}

LFakeSoundBackend& FakeDevices()
{
    // The backend is built on the first call and never freed, so every scene in the process shares
    // it and its feed. Callers install it and reset the backend to null afterwards.
    static LFakeSoundBackend* backend = [] {
        auto* fake = new LFakeSoundBackend();
        LSoundDeviceInfo info;
        info.id = "line";
        info.description = "Line In";
        info.bus = "pci";
        info.rate = 44100;
        info.channelNames = {"Front Left", "Front Right"};
        fake->AddInput(info);
        fake->SetDefaultInput("line");
        fake->SetInputFeed("line", ToneFeed());
        fake->SetPacing(LFakeSoundBackend::Pacing::kClock, 441, 1.0);
        return fake;
    }();
    return *backend;
}

// Answers every question with its first button and shows nothing.
class QuietUi : public WizardUi
{
public:
    // Returns 1 whatever the arguments, so no question raised during a scene waits for a person.
    int Ask(LWindow*, const char*, const char*, const char*, const char*, int, int) override { return 1; }
    // Messages are dropped, not shown.
    void Tell(LWindow*, const char*, const char*, int) override {}
};

// Runs the wizard: the steps one per turn once a page is shown, then waits
// for ready, grabs the wizard and cancels it.
bool RunAndCapture(QdGuiSceneContext& context, std::vector<std::function<void(RecordingWizard&)>> steps,
                   std::function<bool(RecordingWizard&)> ready)
{
    UsePrivateHome();
    LSetSoundDeviceBackend(&FakeDevices());
    QuietUi ui;
    WizardRun run;
    run.ui = &ui;
    // The working folders exist before the wizard is built and are cleared only after the inner
    // block has destroyed it.
    run.folders.Create();
    bool captured = false;
    {
        RecordingWizard wizard(run);
        // Index of the next step. Each tick runs at most one step, so each step sees the page that
        // the previous one led to.
        size_t next = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            LWizard& frame = wizard.Wizard();
            // The handler does nothing until the frame exists and shows a page. Once captured is
            // set it stays idle, because the timer itself keeps running.
            if (captured || !frame.IsWindow() || frame.CurrentPage() < 0)
                return;
            if (next < steps.size()) {
                steps[next++](wizard);
                return;
            }
            // An empty ready function means the grab follows as soon as every step has run.
            if (ready && !ready(wizard))
                return;
            captured = true;
            // The window is taken now, while the wizard is in front. A null result skips the grab
            // but still cancels.
            QWidget* window = QApplication::activeModalWidget();
            // The 80 ms pause lets the last step's changes paint. Ending the dialog with cancel is
            // what makes wizard.Run return.
            QTimer::singleShot(80, [&context, window, &frame] {
                if (window != nullptr)
                    context.capture(window);
                frame.EndDialog(kCommandCancel);
            });
        });
        poll.start(20);
        // This blocks in the wizard's modal loop; the timer above drives the scene from inside it.
        wizard.Run(nullptr);
    }
    // This runs after the block has destroyed the wizard and the timer, so no page is left using
    // the folders or the fake backend.
    run.folders.Clear();
    LSetSoundDeviceBackend(nullptr);
    RemovePrivateHome();
    return !context.captured.isNull();
}

void Next(RecordingWizard& wizard)
{
    wizard.Wizard().SendCommand(kCommandOK);
}

std::string Text(LWindow* page, int id)
{
    // The buffer is zeroed, so a control that writes nothing yields an empty string.
    char text[260] = {};
    page->GetControlText(id, text);
    return text;
}

bool Source(QdGuiSceneContext& context)
{
    // No steps and no ready test: the grab shows the first page the wizard displays.
    return RunAndCapture(context, {}, {});
}

bool Volume(QdGuiSceneContext& context)
{
    // Calibration is enabled. After one Next, the ready test waits until the wizard is on the
    // volume page and its verdict control reads GOOD.
    LSettingsSetString("Wizard", "CalibrateVolume", "1");
    return RunAndCapture(context, {Next}, [](RecordingWizard& wizard) {
        return wizard.Wizard().CurrentPage() == RecordingWizard::kPageVolume &&
               Text(wizard.Page(RecordingWizard::kPageVolume), kVolumeVerdictText) == "GOOD";
    });
}

bool SideOne(QdGuiSceneContext& context)
{
    UsePrivateHome();
    // Calibration is off here. The second step sends kSideStart straight to the side-one page
    // object.
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    return RunAndCapture(context,
                         {Next,
                          [](RecordingWizard& wizard) {
                              LSendCommandToWindow(kSideStart, wizard.Page(RecordingWizard::kPageSideOne));
                          }},
                         [](RecordingWizard& wizard) {
                             // The cast is checked because Page returns an LWindow. Ready also
                             // needs the recorder to be recording and channel 0 of the meter to be
                             // above -40.
                             auto* page =
                                 dynamic_cast<RecordSidePage*>(wizard.Page(RecordingWizard::kPageSideOne));
                             return page != nullptr && page->Recorder().GetState() == kRecorderRecording &&
                                    page->Meter().Level(0) > -40;
                         });
}

// A long side of tones and pauses, so that the split's window stays up.
bool WriteSide(const std::string& path)
{
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, 44100, 2, 16);
    LSoundSinkPtr sink;
    CreateSoundSinkForFormat(sink, path.c_str(), format);
    if (sink->IsFailed())
        return false;
    // One second of interleaved stereo per block: 44100 frames, 88200 samples.
    std::vector<int32_t> block(44100 * 2);
    for (int second = 0; second < 240; ++second) {
        // Of every 20 seconds, 17 carry the tone and 3 are silent. Seconds 0 to 16 are tone and 17
        // to 19 are silence, repeated twelve times over the 240.
        const bool tone = second % 20 < 17;
        for (size_t f = 0; f < block.size() / 2; ++f) {
            // Time counts from the start of the file, not the block, so the 330 Hz sine has no
            // phase jump at block borders.
            const double t = static_cast<double>(second * 44100 + static_cast<int>(f)) / 44100.0;
            const int32_t v =
                tone ? static_cast<int32_t>(std::lround(200000 * std::sin(2 * M_PI * 330 * t))) : 0;
            block[2 * f] = block[2 * f + 1] = v;
        }
        // 240 writes of 44100 frames make a four-minute side.
        sink->Write(block.data(), 44100);
    }
    // The result says whether the sink completed the file. A sink that failed on creation has
    // already returned false above.
    return sink->Finish();
}

bool SplitProgress(QdGuiSceneContext& context)
{
    UsePrivateHome();
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "RecordingSpeed", "1");
    QuietUi ui;
    WizardRun run;
    run.ui = &ui;
    // Either failure returns before any window is shown.
    if (!run.folders.Create() || !WriteSide(run.folders.SidePath(1)))
        return false;
    QTimer poll;
    bool captured = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (captured)
            return;
        QWidget* window = QApplication::activeModalWidget();
        // Only a visible modal window with exactly this title qualifies; any other modal window is
        // ignored.
        if (window == nullptr || !window->isVisible() || window->windowTitle() != "Splitting recorded files.")
            return;
        // The flag is set at once so later ticks do nothing, while the grab itself waits 300 ms.
        captured = true;
        QTimer::singleShot(300, window, [&context, window] {
            context.capture(window);
            // Every button in the window whose text is Cancel gets clicked after the grab.
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->text() == "Cancel")
                    button->click();
        });
    });
    poll.start(20);
    // This call blocks while the split runs. The armed timer fires from inside it, and that is
    // where the grab and the Cancel click happen.
    SplitRecordedSides(run, nullptr);
    run.folders.Clear();
    RemovePrivateHome();
    return !context.captured.isNull();
}

} // namespace

QD_GUI_SCENE("wizard-source", Source);
QD_GUI_SCENE("wizard-volume", Volume);
QD_GUI_SCENE("wizard-record-side1", SideOne);
QD_GUI_SCENE("wizard-split-progress", SplitProgress);

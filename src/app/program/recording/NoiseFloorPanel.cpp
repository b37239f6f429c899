/*
 * Hosts the noise floor controls on any LWindow. Layout adds and places them, Init attaches the
 * meter and loads the stored settings, and StartMonitoring opens the chosen input through a
 * recorder that feeds a counting sink. Each level report updates the meter and the current level
 * and steps the NoiseFloorMeasurement. A finished measurement stores dBNoiseFloor at once. Apply
 * stores the manual choice and, when it is on, the typed value. A recorder that stops or fails
 * leads to OnInputLost, which shows why and lets Measure open the input again.
 */
#include "app/program/recording/NoiseFloorPanel.h"

#include "app/program/recording/RecordingInput.h"
#include "audio/core/LSoundSink.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LTextLines.h"
#include "gui/framework/LWindow.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kProductTitle = "Quorin Dizer od OD Udivezeve";
// Monitoring runs at most this long (sixty hours): for a page, for ever.
constexpr int64_t kMonitorSilenceMs = 216000000;
// Where the dialog's instructions began when the panel was laid out for it.
constexpr double kLayoutOrigin = 78;
constexpr const char* kNoInputText = "No sound input can be opened - connect one, then measure again";

// Only the first character is checked: "10" is on, while "0", "00" and "" are off.
bool SettingOn(const char* section, const char* name)
{
    char text[260] = {};
    LSettingsGetString(section, name, "", text);
    return text[0] != '\0' && text[0] != '0';
}

} // namespace

NoiseFloorPanel::~NoiseFloorPanel()
{
    // Unhooking the listener before Stop keeps the stop report from reaching a panel that is being
    // torn down.
    recorder_.SetListener(nullptr, nullptr);
    recorder_.Stop();
    meter_.Destroy();
}

void NoiseFloorPanel::Layout(double top)
{
    LWindow* w = host_;
    const double s = w->GetScaleFactor();
    // Every row is shifted by top − 78; with top 100, each control sits 22 units lower than its
    // designed y.
    const double dy = top - kLayoutOrigin;
    auto place = [&](int id, double x, double y, double width, double h) {
        w->SetControlRect(id, static_cast<int>(x * s), static_cast<int>((y + dy) * s),
                          static_cast<int>(width * s), static_cast<int>(h * s));
    };
    auto addText = [&](int id, const char* text) {
        w->AddStaticText(id, LBreakTextIntoLines(w, text, static_cast<int>(590 * s)).c_str());
    };
    addText(kNoiseVinylText,
            "For vinyl records: set the player's stylus to sit near the end of any track and wait "
            "until the track has completed.");
    place(kNoiseVinylText, 20, 78, 600, 36);
    addText(kNoiseTapeText,
            "For cassette tapes: fast forward the tape to near the end of any track and wait until "
            "the track has completed.");
    place(kNoiseTapeText, 20, 116, 600, 36);
    w->AddStaticText(kNoiseMeasureHint,
                     "Once the audio reaches the end of the track, click the Measure Noise Floor button.");
    place(kNoiseMeasureHint, 20, 156, 600, 21);
    w->AddButtonNoRect(kNoiseMeasureButton, "Measure Noise Floor");
    place(kNoiseMeasureButton, 20, 184, 200, 26);
    LAddPaintControl(w, kNoiseMeter);
    place(kNoiseMeter, 236, 188, 384, 18);
    // The seven label widths add up to 384, the meter's width, so the scale spans the meter
    // exactly from x 236.
    const char* scale[7] = {"|-", "Low Noise", "-|-", "Moderate Noise", "-|-", "High Noise", "-|"};
    const double widths[7] = {20, 98, 28, 110, 28, 80, 20};
    double x = 236;
    for (int i = 0; i < 7; ++i) {
        w->AddStaticText(kNoiseScaleFirst + i, scale[i]);
        w->SetStaticTextStyle(kNoiseScaleFirst + i, 0, 1);
        place(kNoiseScaleFirst + i, x, 208, widths[i], 18);
        x += widths[i];
    }
    w->AddStaticText(kNoiseCurrentText, "No current level measured");
    place(kNoiseCurrentText, 20, 236, 600, 21);
    w->AddStaticText(kNoiseFloorText, "[Noise not sampled yet]");
    place(kNoiseFloorText, 20, 260, 600, 21);
    w->AddStaticText(kNoiseLastSetText, "Last Set Noise Floor:");
    place(kNoiseLastSetText, 20, 284, 600, 21);
    addText(kNoiseManualHint,
            "If the Noise Floor measurement is not producing optimal results, you have the option to "
            "specify your own noise floor below. You can also disable auto-split and manually split "
            "the tracks after recording has taken place.");
    place(kNoiseManualHint, 20, 316, 600, 54);
    w->AddCheckBox(kNoiseManualCheck, "Manually Specify Noise Floor:");
    place(kNoiseManualCheck, 20, 378, 260, 22);
    w->AddUpDown(kNoiseManualInput, false);
    place(kNoiseManualInput, 290, 376, 70, 25);
    w->AddStaticText(kNoiseManualUnit, "dB");
    place(kNoiseManualUnit, 368, 378, 40, 21);
}

void NoiseFloorPanel::Init()
{
    meter_.Attach(host_, kNoiseMeter);
    meter_.Clear();
    // The range −127..127 covers every reading, including the −127 shown for a report with no
    // levels; Apply still warns outside −60..12.
    host_->SetUpDownRange(kNoiseManualInput, -127, 127, 1);
    host_->SetCheck(kNoiseManualCheck, SettingOn("Settings", "CustomNoiseFloor"));
    const int floor = LSettingsGetNumber(kNoiseFloorNumber);
    ShowFloorText();
    host_->SetUpDownValue(kNoiseManualInput, floor);
    ShowLastSetText();
    // The listener is registered here so that reports reach the panel as soon as the recorder
    // starts.
    recorder_.SetListener(static_cast<LSoundRecorderListener*>(this), nullptr);
}

bool NoiseFloorPanel::StartMonitoring()
{
    // A recorder that has stopped while monitoring_ is still true falls through and is started
    // again.
    if (monitoring_ && recorder_.GetState() != kRecorderStopped)
        return true;
    // StopMonitoring let go of the reports: a wizard page shown again
    // listens again, or its meter and level stay blank.
    recorder_.SetListener(static_cast<LSoundRecorderListener*>(this), nullptr);
    recorder_.SetSelection(LSelectRecordingInput());
    // The sink's 44100 Hz matches the rate given to the measurement in OnRecorderLevels, so its
    // two seconds are 88200 frames taken.
    LSoundSinkPtr sink(new LCountingSoundSink(44100, 2));
    monitoring_ = recorder_.Start(sink, 0, -127, kMonitorSilenceMs, kRecorderStartRecording);
    if (!monitoring_) {
        LLogWarning("Noise measure: the sound input cannot be opened");
        TellNoInput();
    } else if (inputMissing_) {
        inputMissing_ = false;
        host_->SetControlText(kNoiseCurrentText, "No current level measured");
        ShowFloorText();
    }
    return monitoring_;
}

void NoiseFloorPanel::TellNoInput()
{
    // Without these lines an empty meter and a Measure button that does
    // nothing were all the user saw: the reason stood only in the log.
    inputMissing_ = true;
    host_->SetControlText(kNoiseCurrentText, kNoInputText);
    ShowFloorText();
}

void NoiseFloorPanel::OnInputLost()
{
    // A stop told late, after the panel listened again, is not a loss.
    if (!monitoring_ || recorder_.GetState() != kRecorderStopped)
        return;
    monitoring_ = false;
    measurement_.Abandon();
    LLogWarning("Noise measure: the sound input stopped");
    TellNoInput();
    // Measure stays usable unless manual mode is on, so the user can retry; OnCommand then reopens
    // the input.
    EnableMeasureButton(!host_->GetCheck(kNoiseManualCheck));
}

void NoiseFloorPanel::OnStopped(void*)
{
    OnInputLost();
}

void NoiseFloorPanel::OnError(int32_t, void*)
{
    OnInputLost();
}

void NoiseFloorPanel::StopMonitoring()
{
    recorder_.SetListener(nullptr, nullptr);
    recorder_.Stop();
    monitoring_ = false;
}

void NoiseFloorPanel::ShowFloorText()
{
    if (host_->GetCheck(kNoiseManualCheck)) {
        host_->SetControlText(kNoiseFloorText, "[Custom Noise Floor Being Used]");
        return;
    }
    char text[260];
    std::snprintf(text, sizeof text,
                  inputMissing_ ? "Nothing to measure - the noise floor stays %d dB"
                                : "Noise floor is: %d dB",
                  LSettingsGetNumber(kNoiseFloorNumber));
    host_->SetControlText(kNoiseFloorText, text);
}

void NoiseFloorPanel::ShowLastSetText()
{
    char text[260];
    // 999 marks a floor that has never been stored.
    const int last = LSettingsGetInt("Settings", "dBNoiseFloor", 999);
    if (last == 999)
        std::snprintf(text, sizeof text, "Last Set Noise Floor: %s", "Not set yet");
    else
        std::snprintf(text, sizeof text, "Last Set Noise Floor: %d dB", last);
    host_->SetControlText(kNoiseLastSetText, text);
}

void NoiseFloorPanel::EnableMeasureButton(bool enable)
{
    // During a measurement, a focused Measure button is left enabled even when asked to disable.
    if (!enable && measurement_.IsMeasuring() && host_->HasFocus(kNoiseMeasureButton))
        enable = true;
    host_->EnableControl(kNoiseMeasureButton, enable);
}

void NoiseFloorPanel::UpdateControls()
{
    const bool manual = host_->GetCheck(kNoiseManualCheck);
    host_->EnableControl(kNoiseManualInput, manual);
    host_->EnableControl(kNoiseManualInput + 1, manual);
    host_->EnableControl(kNoiseManualUnit, manual);
    EnableMeasureButton(!manual && !measurement_.IsMeasuring());
    // The floor text is left alone during a measurement, so "Sampling - Please wait..." stays on
    // screen.
    if (!measurement_.IsMeasuring())
        ShowFloorText();
}

bool NoiseFloorPanel::OnCommand(int command)
{
    if (command == kNoiseMeasureButton) {
        // A click during a running measurement is consumed and does nothing.
        if (measurement_.IsMeasuring())
            return true;
        // An input that could not be opened, or went away, is tried again:
        // it may have been plugged in since.
        if ((!monitoring_ || recorder_.GetState() == kRecorderStopped) && !StartMonitoring())
            return true;
        // Measurement starts from the frames taken so far and finishes on the first report at
        // least 2 × 44100 frames later.
        measurement_.Begin(recorder_.GetStream().GetFramesTaken());
        return true;
    }
    // The check box counts as handled, so the host refreshes its controls; any other command is
    // left to the host.
    return command == kNoiseManualCheck;
}

void NoiseFloorPanel::OnLevels(const LSoundLevelRecord* levels, void*)
{
    OnRecorderLevels(levels);
}

void NoiseFloorPanel::OnRecorderLevels(const LSoundLevelRecord* levels)
{
    if (levels == nullptr)
        return;
    meter_.SetLevels(levels);
    // The rate is fixed at 44100, the same as the sink opened in StartMonitoring.
    const NoiseFloorStep step = measurement_.OnLevels(*levels, recorder_.GetStream().GetFramesTaken(), 44100);
    char text[260];
    std::snprintf(text, sizeof text, "Current Volume Level: %d dB", step.current);
    host_->SetControlText(kNoiseCurrentText, text);
    if (step.sampling) {
        EnableMeasureButton(false);
        host_->SetControlText(kNoiseFloorText, "Sampling - Please wait...");
        return;
    }
    if (!step.finished)
        return;
    EnableMeasureButton(!host_->GetCheck(kNoiseManualCheck));
    if (step.noSignal) {
        // Nothing to average: the floor in force stays, and the user is told why.
        std::snprintf(text, sizeof text,
                      "No signal was found during the measurement - the noise floor stays %d dB",
                      LSettingsGetNumber(kNoiseFloorNumber));
        host_->SetControlText(kNoiseFloorText, text);
        return;
    }
    // The measured floor is stored immediately, so a later Cancel does not undo it.
    LSettingsSetInt("Settings", "dBNoiseFloor", step.floor);
    host_->SetUpDownValue(kNoiseManualInput, step.floor);
    ShowFloorText();
    ShowLastSetText();
    // Readings that swing widely, or a floor above the scale's 0 dB, which
    // no silence reaches: music played during the measurement.
    if ((step.spread > 1000.0 || step.floor > 0) && !SettingOn("Settings", "dBNoiseFloorWarning")) {
        LMessageBox box(
            host_->GetView(),
            " An audio signal was detected during the 2 second long noise measurement! \n  Please "
            "ensure no music is playing during the noise measurement. \n  The best time to make the 2 "
            "second long measurement is during the silence between songs. \n Please perform one of "
            "the following: \n  1. Click Measure Noise Floor again to repeat the measurement during "
            "silence.  \n  2.  Select the check box to Manually Specify Noise Floor, and enter a noise "
            "floor estimate in dB. \n  3.  Click Next to ignore this warning if no audio was playing "
            "during the measurement.",
            "Warning");
        box.style = LMessageBoxWarningStyle;
        box.SetButton(1, "OK");
        box.SetSuppression("Don't Show This Warning Again", false);
        box.Show();
        LSettingsSetString("Settings", "dBNoiseFloorWarning", box.suppressionChecked ? "1" : "0");
    }
}

bool NoiseFloorPanel::Apply()
{
    const bool manual = host_->GetCheck(kNoiseManualCheck);
    // Written before the range check below, so the manual flag is stored even when the user then
    // cancels the warning.
    LSettingsSetString("Settings", "CustomNoiseFloor", manual ? "1" : "0");
    if (!manual)
        return true;
    const int value = host_->GetUpDownValue(kNoiseManualInput);
    // Example: −70 or 20 asks for confirmation, while −60 and 12 pass silently.
    if (value < -60 || value > 12) {
        LMessageBox box(
            host_->GetView(),
            "You have specified an unusual noise floor value, typical values range from -36dB to "
            "+12dB. Are you sure you want to use the specified value?\r\n\r\nClick 'Continue' to keep "
            "the specified value.\r\nClick 'Cancel' if you wish to specify a different value.\r\n\r\nAn "
            "incorrect noise floor may cause Quorin to experience issues with recordings.",
            kProductTitle);
        box.style = LMessageBoxWarningStyle;
        box.SetButton(1, "Continue");
        box.SetButton(2, "Cancel");
        // Any answer but Continue returns false: the window stays open and the value is not
        // stored.
        if (box.Show() != 1)
            return false;
    }
    LSettingsSetInt("Settings", "dBNoiseFloor", value);
    ShowLastSetText();
    return true;
}

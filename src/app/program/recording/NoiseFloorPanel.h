#pragma once
// The controls and behaviour of the noise floor measurement, hosted by a
// window: the "Background Noise Measure" dialog of the recording session and
// the wizard page of the same name. The panel listens to the chosen input
// while its host is shown, measures two seconds of a silence on request and
// stores the result as "Settings"/"dBNoiseFloor"; the user may type a floor
// instead, which Apply stores.

#include "app/program/recording/NoiseFloorMeasurement.h"
#include "audio/devices/LSoundRecorder.h"
#include "gui/controls/LLevelMeter.h"

#include <string>

class LWindow;

enum : int {
    kNoiseVinylText = 26600,
    kNoiseTapeText = 26601,
    kNoiseMeasureHint = 26603,
    kNoiseMeasureButton = 26604,
    kNoiseMeter = 26605,
    kNoiseScaleFirst = 26607, // seven captions: |- Low -|- Moderate -|- High -|
    kNoiseCurrentText = 26614,
    kNoiseFloorText = 26615,
    kNoiseLastSetText = 26616,
    kNoiseManualHint = 26618,
    kNoiseManualCheck = 26620,
    kNoiseManualInput = 26621,
    kNoiseManualUnit = 26623,
};

class NoiseFloorPanel : private LSoundRecorderListener
{
public:
    explicit NoiseFloorPanel(LWindow* host) : host_(host) {}
    // The recorder stops before the meter goes.
    ~NoiseFloorPanel() override;

    // Adds the controls; `top` is where the instructions begin, in dialog
    // units.
    void Layout(double top);
    // Fills the controls from the settings and takes the recorder's reports.
    void Init();
    // Starts listening to the chosen input; false when it cannot be opened.
    bool StartMonitoring();
    void StopMonitoring();
    void UpdateControls();
    // The panel's commands; false for any other.
    bool OnCommand(int command);
    // The level report of the recorder (on the main thread).
    void OnRecorderLevels(const LSoundLevelRecord* levels);
    // Stores the manual choice and value; false when the user wants to
    // change an unusual value first.
    bool Apply();

    LSoundRecorder& Recorder() { return recorder_; }
    const NoiseFloorMeasurement& Measurement() const { return measurement_; }

private:
    void OnLevels(const LSoundLevelRecord* levels, void* cookie) override;
    void OnStopped(void* cookie) override;
    void OnError(int32_t code, void* cookie) override;
    // The input stopped under the panel (unplugged, the server gone): a
    // measurement under way ends unmeasured, and the page says why.
    void OnInputLost();
    // Says on the page that no input can be listened to.
    void TellNoInput();
    void ShowFloorText();
    // "Last Set Noise Floor": the floor stored now.
    void ShowLastSetText();
    // The Measure button goes off while a measurement runs, except while it
    // holds the focus: a button that goes off hands the focus on, and the
    // next Space would tick "Manually Specify Noise Floor". A press during
    // the measurement does nothing.
    void EnableMeasureButton(bool enable);

    LWindow* host_;
    LSoundRecorder recorder_;
    LLevelMeter meter_;
    NoiseFloorMeasurement measurement_;
    bool monitoring_ = false;
    // The input could not be opened or went away: the floor text says that
    // nothing can be measured until it listens again.
    bool inputMissing_ = false;
};

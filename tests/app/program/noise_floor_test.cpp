// The noise floor measurement: the averaging rule by tables of level
// reports, and the dialog on the fake sound device measuring pink noise,
// keeping the floor when it heard nothing, and asking about unusual floors.

#include "PreferencesTestSupport.h"
#include "RecordingSessionTestSupport.h"
#include "support/TestData.h"

#include "app/program/recording/NoiseFloorDialog.h"
#include "app/program/recording/NoiseFloorMeasurement.h"
#include "app/program/wizard/BackgroundNoiseMeasurePage.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "gui/qt/LQtView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace quorin::test;

namespace {

constexpr int64_t kFifth = 44100 / 5;

LSoundLevelRecord Levels(std::vector<int> dBs)
{
    LSoundLevelRecord record;
    record.count = static_cast<uint8_t>(dBs.size());
    for (size_t i = 0; i < dBs.size(); ++i)
        record.levels[i] = static_cast<int8_t>(dBs[i]);
    return record;
}

// Feeds reports five times a second until the measurement ends.
NoiseFloorStep Measure(const std::function<LSoundLevelRecord(int)>& report, int* reports = nullptr)
{
    NoiseFloorMeasurement measurement;
    measurement.Begin(1000);
    NoiseFloorStep step;
    for (int i = 1; i <= 100; ++i) {
        step = measurement.OnLevels(report(i), 1000 + i * kFifth, 44100);
        if (step.finished) {
            if (reports != nullptr)
                *reports = i;
            EXPECT_FALSE(measurement.IsMeasuring());
            return step;
        }
        EXPECT_TRUE(step.sampling);
    }
    ADD_FAILURE() << "the measurement never ended";
    return step;
}

TEST(NoiseFloorMeasurement, AveragesTheLoudestTenthOfTheSilencesRange)
{
    struct Case
    {
        const char* what;
        std::function<LSoundLevelRecord(int)> report;
        int floor;
        double spread;
    } cases[] = {
        {"steady -50 dB",
         [](int) {
             return Levels({-50, -50});
         },
         -50, 0},
        {"-60 and -40 alternating", [](int i) { return Levels({i % 2 ? -60 : -40}); }, -40, 0},
        // A tick in the silence, or the first pluck of the next track at its
        // end, does not decide the floor: the silence does.
        {"a tick in the silence", [](int i) { return Levels({i == 4 ? -6 : -55}); }, -55, 0},
        {"a pluck at the end of the gap", [](int i) { return Levels({i >= 8 ? 10 : -52}); }, -52, 0},
        {"hiss between -50 and -46", [](int i) { return Levels({-50 + i % 5}); }, -46, 0},
        {"the louder of two channels",
         [](int) {
             return Levels({-70, -45});
         },
         -45, 0},
    };
    for (const auto& c : cases) {
        int reports = 0;
        const NoiseFloorStep step = Measure(c.report, &reports);
        EXPECT_EQ(reports, 10) << c.what; // two seconds of frames
        EXPECT_FALSE(step.noSignal) << c.what;
        EXPECT_EQ(step.floor, c.floor) << c.what;
        EXPECT_DOUBLE_EQ(step.spread, c.spread) << c.what;
    }
}

TEST(NoiseFloorMeasurement, NoLevelAboveMinus100MeansNoSignalNotADivisionByZero)
{
    for (auto levels : {Levels({}), Levels({-127, -127}), Levels({-110})}) {
        const NoiseFloorStep step = Measure([&](int) { return levels; });
        EXPECT_TRUE(step.finished);
        EXPECT_TRUE(step.noSignal);
    }
}

class NoiseFloorDialogTest : public SessionTest
{
protected:
    void OpenDialog()
    {
        dialog_ = std::make_unique<NoiseFloorDialog>();
        ASSERT_TRUE(dialog_->CreateFromTemplate(NoiseFloorDialog::Template()));
        ASSERT_TRUE(dialog_->ShowModeless(nullptr, LPlacementCenterOnScreen));
        ASSERT_TRUE(PumpUntil([&] { return dialog_->Recorder().GetState() != kRecorderStopped; }, 30000))
            << "the page does not listen to the input";
    }

    void StepDialog(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            const int64_t before = dialog_->Recorder().GetStream().GetFramesTaken();
            fake_.backend.StepCapture(kSessionBlock);
            EXPECT_TRUE(PumpUntil(
                [&] { return dialog_->Recorder().GetStream().GetFramesTaken() >= before + kSessionBlock; }));
            PumpFor(3);
        }
    }

    std::string DialogText(int id)
    {
        char text[260] = {};
        dialog_->GetControlText(id, text);
        return text;
    }

    void TearDown() override
    {
        if (dialog_ && dialog_->IsWindow())
            dialog_->DestroyWindow();
        dialog_.reset();
        SessionTest::TearDown();
    }

    std::unique_ptr<NoiseFloorDialog> dialog_;
};

TEST_F(NoiseFloorDialogTest, MeasuresPinkNoiseAndStoresTheFloor)
{
    QUORIN_REQUIRE_TOOL("sox");
    // Pink noise whose peak reads -48 dB on the meter (-60 dB of full scale).
    // It is made at the file's own rate and channels: sox's null input runs
    // at 48 kHz in mono otherwise, and the resampling it adds after the gain
    // moves the peak by up to 4 dB: a tenth of a second could read -44.
    TempDir dir;
    const std::string pink = dir.Path("pink.wav");
    ASSERT_EQ(RunCommand("sox -R -r 44100 -c 2 -n -b 24 " + Quote(pink) + " synth 8 pinknoise gain -n -60"),
              0);
    // The floor can be no louder than the file's peak: that peak is checked
    // first, so that a file unlike the one described fails here, not as a
    // floor out of its range.
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, pink.c_str());
    ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
    std::vector<int32_t> samples(static_cast<size_t>(source->GetLength()) * source->GetChannels());
    ASSERT_EQ(source->Read(samples.data(), source->GetLength()), source->GetLength());
    int32_t peak = 0;
    for (int32_t s : samples)
        peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(20 * std::log10(peak / 524288.0), -60, 0.1);
    ASSERT_EQ(LSoundRecorder::ChannelLevel(peak), -48);
    ASSERT_TRUE(fake_.backend.SetInputFeedFromWav("line", pink.c_str()));
    OpenDialog();
    StepDialog(5);
    ASSERT_TRUE(dialog_->SendCommand(kNoiseMeasureButton));
    // Off while it measures, unless it holds the focus (see below).
    EXPECT_EQ(dialog_->IsControlEnabled(kNoiseMeasureButton), dialog_->HasFocus(kNoiseMeasureButton));
    StepDialog(5);
    EXPECT_EQ(DialogText(kNoiseFloorText), "Sampling - Please wait...");
    StepDialog(20);
    ASSERT_FALSE(dialog_->Measurement().IsMeasuring());
    const int floor = LSettingsGetInt("Settings", "dBNoiseFloor", 999);
    EXPECT_NEAR(floor, -48, 2);
    EXPECT_EQ(DialogText(kNoiseFloorText), "Noise floor is: " + std::to_string(floor) + " dB");
    EXPECT_TRUE(dialog_->IsControlEnabled(kNoiseMeasureButton));
}

TEST_F(NoiseFloorDialogTest, SilenceKeepsTheFloorAndSaysSo)
{
    LSettingsSetString("Settings", "dBNoiseFloor", "-30");
    Feed(std::vector<int32_t>(44100 * 2 * 10, 0));
    OpenDialog();
    StepDialog(5);
    dialog_->SendCommand(kNoiseMeasureButton);
    StepDialog(25);
    ASSERT_FALSE(dialog_->Measurement().IsMeasuring());
    EXPECT_EQ(LSettingsGetInt("Settings", "dBNoiseFloor", 999), -30);
    EXPECT_NE(DialogText(kNoiseFloorText).find("No signal"), std::string::npos)
        << DialogText(kNoiseFloorText);
}

// A clip that holds music (a steady tone over the scale's 0 dB, which no
// silence reaches) is measured, stored and warned of; "Last Set Noise Floor"
// then shows what was stored, not "Not set yet".
TEST_F(NoiseFloorDialogTest, AFloorOnlyMusicReachesIsWarnedOfAndShownAsTheLastSet)
{
    LSettingsDelete("Settings", "dBNoiseFloor");
    LSettingsDelete("Settings", "dBNoiseFloorWarning");
    Feed(ToneAtLevel(10, 10));
    OpenDialog();
    EXPECT_EQ(DialogText(kNoiseLastSetText), "Last Set Noise Floor: Not set yet");
    BoxAnswerer boxes;
    StepDialog(5);
    dialog_->SendCommand(kNoiseMeasureButton);
    StepDialog(25);
    ASSERT_FALSE(dialog_->Measurement().IsMeasuring());
    const int floor = LSettingsGetInt("Settings", "dBNoiseFloor", 999);
    EXPECT_GT(floor, 0);
    EXPECT_EQ(DialogText(kNoiseLastSetText), "Last Set Noise Floor: " + std::to_string(floor) + " dB");
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Seen().empty(); }, 30000))
        << "a floor of music was stored unsaid";
    EXPECT_NE(boxes.Last().find("An audio signal was detected"), std::string::npos) << boxes.Last();
}

// A measurement started with Space keeps the focus on its button, so the
// next Space does not tick "Manually Specify Noise Floor"; it does nothing
// while the measurement runs.
TEST_F(NoiseFloorDialogTest, SpaceOnMeasureKeepsTheFocusOffTheManualCheckBox)
{
    LSettingsSetString("Settings", "CustomNoiseFloor", "0");
    Feed(ToneAtLevel(10, -50));
    OpenDialog();
    StepDialog(3);
    QWidget* top = LQtWidget(dialog_->GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    ASSERT_TRUE(dialog_->SetFocus(kNoiseMeasureButton));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    PumpFor(5);
    StepDialog(2);
    ASSERT_TRUE(dialog_->Measurement().IsMeasuring());
    EXPECT_TRUE(dialog_->HasFocus(kNoiseMeasureButton));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    PumpFor(5);
    EXPECT_FALSE(dialog_->GetCheck(kNoiseManualCheck)) << "the second Space ticked the manual floor";
    StepDialog(25);
    ASSERT_FALSE(dialog_->Measurement().IsMeasuring());
    EXPECT_FALSE(dialog_->GetCheck(kNoiseManualCheck));
    EXPECT_TRUE(dialog_->IsControlEnabled(kNoiseMeasureButton));
}

// With no input to listen to, or one that goes away during a measurement,
// the window says so and keeps the floor; Measure tries the input again, so
// one plugged in since is measured.
TEST_F(NoiseFloorDialogTest, AnInputThatCannotBeOpenedOrGoesAwayIsToldAndTheFloorKept)
{
    LSettingsSetString("Settings", "dBNoiseFloor", "-30");
    Feed(ToneAtLevel(10, -50));
    fake_.backend.SetServerDown(true);
    dialog_ = std::make_unique<NoiseFloorDialog>();
    ASSERT_TRUE(dialog_->CreateFromTemplate(NoiseFloorDialog::Template()));
    ASSERT_TRUE(dialog_->ShowModeless(nullptr, LPlacementCenterOnScreen));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return DialogText(kNoiseCurrentText).find("No sound input can be opened") != std::string::npos;
        },
        30000))
        << DialogText(kNoiseCurrentText);
    dialog_->SendCommand(kNoiseMeasureButton);
    PumpFor(5);
    EXPECT_FALSE(dialog_->Measurement().IsMeasuring());
    EXPECT_EQ(DialogText(kNoiseFloorText), "Nothing to measure - the noise floor stays -30 dB");

    // The server comes back: Measure listens again and measures.
    fake_.backend.SetServerDown(false);
    dialog_->SendCommand(kNoiseMeasureButton);
    PumpFor(5);
    ASSERT_NE(dialog_->Recorder().GetState(), kRecorderStopped);
    ASSERT_TRUE(dialog_->Measurement().IsMeasuring());

    // The input goes away half-way: the measurement ends unmeasured and
    // Measure can be pressed again.
    StepDialog(5);
    fake_.backend.Unplug("line");
    ASSERT_TRUE(PumpUntil([&] { return !dialog_->Measurement().IsMeasuring(); }, 30000))
        << "the measurement waits for an input that is gone";
    EXPECT_EQ(LSettingsGetInt("Settings", "dBNoiseFloor", 999), -30);
    EXPECT_NE(DialogText(kNoiseCurrentText).find("No sound input can be opened"), std::string::npos)
        << DialogText(kNoiseCurrentText);
    EXPECT_TRUE(dialog_->IsControlEnabled(kNoiseMeasureButton));
}

TEST_F(NoiseFloorDialogTest, AnUnusualManualFloorIsConfirmedFirst)
{
    struct Case
    {
        int value;
        const char* answer; // null: no question expected
        bool closes;
        int stored;
    } cases[] = {
        {-30, nullptr, true, -30},
        {20, "Cancel", false, -25},
        {20, "Continue", true, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        LSettingsSetString("Settings", "dBNoiseFloor", "-25");
        Feed(std::vector<int32_t>(44100 * 2, 0));
        OpenDialog();
        dialog_->SetCheck(kNoiseManualCheck, true);
        dialog_->SendCommand(kNoiseManualCheck);
        EXPECT_FALSE(dialog_->IsControlEnabled(kNoiseMeasureButton));
        dialog_->SetUpDownValue(kNoiseManualInput, c.value);
        bool asked = false;
        if (c.answer != nullptr) {
            QTimer::singleShot(30, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                asked = box->informativeText().contains("unusual noise floor");
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == c.answer)
                        button->click();
            });
        }
        dialog_->SendCommand(kCommandOK);
        PumpFor(20);
        EXPECT_EQ(asked, c.answer != nullptr);
        EXPECT_EQ(!dialog_->IsWindow(), c.closes);
        EXPECT_EQ(LSettingsGetInt("Settings", "dBNoiseFloor", 999), c.stored);
        EXPECT_EQ(LSettingsGetInt("Settings", "CustomNoiseFloor", 0), 1);
        if (dialog_->IsWindow())
            dialog_->DestroyWindow();
        dialog_.reset();
    }
}

} // namespace

// The wizard's page listens while it is shown: left (Back, or on to the next
// page) and shown again, its meter and level move again.
TEST_F(NoiseFloorDialogTest, AWizardPageShownAgainGetsLevelsAgain)
{
    std::vector<int32_t> tone(44100 * 2 * 20);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i / 2) % 100 < 50 ? 100000000 : -100000000;
    Feed(tone);
    LWindow host;
    host.CreateCocoaWindow(900, 700, kWindowStyleTitled, false, nullptr);
    host.ShowModeless(nullptr, LPlacementCenterOnScreen);
    BackgroundNoiseMeasurePage page;
    ASSERT_TRUE(page.CreateFromTemplate(&host, BackgroundNoiseMeasurePage::Template()));
    LSoundRecorder& recorder = page.Panel().Recorder();
    auto level = [&] {
        char text[260] = {};
        page.GetControlText(kNoiseCurrentText, text);
        return std::string(text);
    };
    auto step = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            const int64_t before = recorder.GetStream().GetFramesTaken();
            fake_.backend.StepCapture(kSessionBlock);
            EXPECT_TRUE(
                PumpUntil([&] { return recorder.GetStream().GetFramesTaken() >= before + kSessionBlock; }));
            PumpFor(3);
        }
    };
    for (int shown = 1; shown <= 3; ++shown) {
        SCOPED_TRACE(shown);
        page.SetControlText(kNoiseCurrentText, "No current level measured");
        page.OnPageShown();
        ASSERT_NE(recorder.GetState(), kRecorderStopped);
        step(5);
        EXPECT_TRUE(PumpUntil([&] { return level().rfind("Current Volume Level: ", 0) == 0; }, 30000))
            << level();
        page.OnLeave();
        EXPECT_EQ(recorder.GetState(), kRecorderStopped);
    }
    page.DestroyWindow();
    host.DestroyWindow();
}

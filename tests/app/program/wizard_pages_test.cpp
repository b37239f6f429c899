// The recording wizard offscreen on the fake sound device: the pages shown
// for every source and skip setting, what the source page stores, the
// calibration page's stored channel and verdicts, the side pages' takes
// (asked before one is replaced, kept by Back and Cancel), and the unsaved-
// recording warning.

#include "DialogAnswerer.h"
#include "WizardDriver.h"
#include "WizardTestSupport.h"
#include "audio/devices/DeviceTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include "app/program/online/PageOpener.h"
#include "app/program/recording/RecordingInput.h"
#include "app/program/wizard/RecordSidePage.h"
#include "app/program/wizard/RecordingSourcePage.h"
#include "app/program/wizard/SplitRecordingsPage.h"
#include "app/program/wizard/VolumeCalibrationPage.h"
#include "app/program/wizard/VolumeVerdict.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LTooltipLayout.h"
#include "gui/framework/LLinkOpener.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtTooltipImpl.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace quorin::test;

namespace {

constexpr int64_t kBlock = 4410;

std::string Setting(const char* section, const char* name)
{
    char text[260] = {};
    LSettingsGetString(section, name, "", text);
    return text;
}

// Where the page's bubble tip points (the point its place is laid out
// from), in pixels from the "Vinyl Records" radio's bottom-left corner.
QPoint TipOffsetFromVinylRadio(LWindow& page)
{
    QWidget* radio = LQtWidget(page.GetControl(kSourceVinyl));
    if (radio == nullptr)
        return {-1000, -1000};
    auto* tip = radio->window()->findChild<LQtTooltipImpl*>();
    if (tip == nullptr)
        return {-1000, -1000};
    // The place's rectangle holds the point at a fixed fraction of its size.
    const LTipRect at = LTooltipLayout::Offset(0, 0, tip->width(), tip->height(), tip->Place());
    const QPointF point(tip->x() - at.x, tip->y() - at.y);
    const QPointF corner = radio->mapToGlobal(QPointF(0, radio->height()));
    const double s = page.GetScaleFactor();
    return QPoint(static_cast<int>(std::lround((point.x() - corner.x()) * s)),
                  static_cast<int>(std::lround((point.y() - corner.y()) * s)));
}

class WizardPagesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
        fake_.backend.AddInput(MakeDevice("usbmic", "USB Mic", 2, "usb"));
        fake_.backend.SetDefaultInput("line");
        fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kStepped, 441);
        LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
        // The side pages record at the stored volume (-20 dB when none is stored).
        LSettingsSetString("Recording", "Volume", "0");
        run_.ui = &ui_;
        ASSERT_TRUE(run_.folders.Create());
    }

    // Feeds blocks of input to the page's recorder and lets the page get the reports.
    static void Step(LSoundRecorder& recorder, FakeDevices& fake, int blocks)
    {
        for (int i = 0; i < blocks && recorder.GetState() != kRecorderStopped; ++i) {
            const int64_t before = recorder.GetStream().GetFramesTaken();
            fake.backend.StepCapture(kBlock);
            EXPECT_TRUE(PumpUntil([&] { return recorder.GetStream().GetFramesTaken() != before; }, 5000));
            PumpFor(3);
        }
    }

    // The input at a level the recorder reads as dB.
    void Feed(int dB, double seconds = 30)
    {
        const double amplitude = 131072.0 * std::pow(10.0, dB / 20.0) / 524287.0;
        fake_.backend.SetInputFeed("line",
                                   ToDevice(Tone(static_cast<int64_t>(seconds * 44100), 2, amplitude)));
    }

    static WizardStep Record(FakeDevices& fake, int blocks)
    {
        return [&fake, blocks](RecordingWizard& w) {
            auto* page = dynamic_cast<RecordSidePage*>(w.Wizard().GetCurrentPage());
            ASSERT_NE(page, nullptr);
            Step(page->Recorder(), fake, blocks);
        };
    }

    static WizardStep Note(std::vector<int>* pages)
    {
        return [pages](RecordingWizard& w) { pages->push_back(w.Wizard().CurrentPage()); };
    }

    // What a vinyl side tells of stretches the sound server dropped from it
    // (`drops` of them, `dropFrames` each, with sound recorded around each):
    // the page's line once it holds `shown`, whether that line shows whole,
    // and the box told at the stop (empty when none told of lost sound).
    struct DroppedSide
    {
        std::string line;
        bool lineFits = false;
        std::string told;
        // The side's WAV header while that box stood: its data size, which a
        // file still being written holds as the "unknown" 0xFFFFFFD9.
        uint32_t dataSizeWhileTold = 0;
        int64_t fileSizeWhileTold = 0;
    };
    DroppedSide RecordASideTheServerDropsFrom(int drops, int dropFrames, const char* shown)
    {
        LSettingsSetString("Wizard", "CalibrateVolume", "0");
        Feed(-10, 400);
        DroppedSide side;
        std::vector<WizardStep> steps = {Click(kSourceVinyl, true), Next(), Click(kSideStart),
                                         Record(fake_, 5)};
        for (int i = 0; i < drops; ++i) {
            steps.push_back(Do([&](RecordingWizard&) { fake_.backend.DropCapture(dropFrames); }));
            steps.push_back(Record(fake_, 5));
        }
        steps.push_back(Do([&](RecordingWizard& w) {
            LWindow* page = w.Wizard().GetCurrentPage();
            PumpUntil(
                [&] {
                    char text[260] = {};
                    page->GetControlText(kSideTakeText, text);
                    side.line = text;
                    return side.line.find(shown) != std::string::npos;
                },
                10000);
            int x = 0, y = 0, width = 0, height = 0;
            side.lineFits = page->GetControlRect(kSideTakeText, &x, &y, &width, &height) &&
                            page->GetStaticTextWidth(kSideTakeText) <= width;
        }));
        steps.insert(steps.end(),
                     {Click(kSideStop), Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
        const std::string sidePath = run_.folders.SidePath(1);
        ui_.onTell = [&](const std::string& text) {
            if (text.find("of sound were lost from this side") == std::string::npos)
                return;
            unsigned char header[46] = {};
            if (FILE* file = std::fopen(sidePath.c_str(), "rb")) {
                if (std::fread(header, 1, sizeof header, file) == sizeof header)
                    side.dataSizeWhileTold = header[42] | header[43] << 8 | header[44] << 16 |
                                             static_cast<uint32_t>(header[45]) << 24;
                std::fclose(file);
            }
            struct stat status = {};
            if (stat(sidePath.c_str(), &status) == 0)
                side.fileSizeWhileTold = status.st_size;
        };
        RecordingWizard wizard(run_);
        DriveWizard(wizard, steps);
        ui_.onTell = nullptr;
        for (const std::string& text : ui_.told)
            if (text.find("of sound were lost from this side") != std::string::npos)
                side.told = text;
        return side;
    }

    FakeDevices fake_;
    ScriptedWizardUi ui_;
    WizardRun run_;
};

using P = RecordingWizard::PageIndex;

} // namespace

TEST_F(WizardPagesTest, EverySourceAndSkipSettingShowsItsPagesForwardAndBack)
{
    const struct
    {
        int source;     // radio of the source page
        int connection; // 0: none clicked
        int speed;
        const char* calibrate;
        const char* restore;
        std::vector<int> pages;
    } cases[] = {
        {kSourceTapes, 0, 0, "", "", {0, 1, 2, 3, 4, 5, 6}},
        {kSourceVinyl, kSourceViaAmp, kSourceSpeedNormal, "1", "1", {0, 1, 2, 3, 4, 5, 6}},
        {kSourceVinyl, kSourceDirect, kSourceSpeed33At45, "0", "", {0, 2, 3, 4, 5, 6}},
        {kSourceVinyl, kSourceViaAmp, kSourceSpeed78At45, "", "0", {0, 1, 2, 3, 4, 6}},
        {kSourceTapes, 0, 0, "0", "0", {0, 2, 3, 4, 6}},
        {kSourceVinyl, kSourceDirect, kSourceSpeedNormal, "0", "0", {0, 2, 3, 4, 6}},
    };
    for (const auto& c : cases) {
        LSettingsSetString("Wizard", "CalibrateVolume", c.calibrate);
        LSettingsSetString("Wizard", "SetAudioRestoreTools", c.restore);
        std::vector<int> forward, backward;
        std::vector<WizardStep> steps = {Click(c.source, true)};
        if (c.connection != 0)
            steps.push_back(Click(c.connection, true));
        if (c.speed != 0)
            steps.push_back(Click(c.speed, true));
        for (size_t i = 0; i < c.pages.size(); ++i) {
            steps.push_back(Note(&forward));
            if (i + 1 < c.pages.size())
                steps.push_back(Next());
        }
        for (size_t i = 1; i < c.pages.size(); ++i) {
            steps.push_back(Back());
            steps.push_back(Note(&backward));
        }
        for (size_t i = 1; i < c.pages.size(); ++i)
            steps.push_back(Next());
        steps.push_back(Finish());
        RecordingWizard wizard(run_);
        EXPECT_EQ(DriveWizard(wizard, steps), 1) << c.calibrate << "/" << c.restore;
        EXPECT_EQ(forward, c.pages);
        std::vector<int> expectedBack(c.pages.rbegin() + 1, c.pages.rend());
        EXPECT_EQ(backward, expectedBack);
        EXPECT_EQ(Setting("RecordingSource", "Vinyl"), c.source == kSourceVinyl ? "1" : "0");
        if (c.source == kSourceVinyl) {
            EXPECT_EQ(Setting("RecordingSource", "Amp"), c.connection == kSourceViaAmp ? "1" : "0");
            EXPECT_EQ(Setting("RecordingSource", "RecordingSpeed"),
                      std::to_string(c.speed - kSourceSpeedNormal));
        }
    }
}

TEST_F(WizardPagesTest, TheFirstRunAsksForTheSourceBeforeGoingOn)
{
    std::vector<int> pages;
    int diagram = -1;
    std::string tip;
    QPoint tipOffset(-1000, -1000);
    RecordingWizard wizard(run_);
    const int result =
        DriveWizard(wizard, {Next(), Note(&pages), Do([&](RecordingWizard& w) {
                                 auto* page = dynamic_cast<RecordingSourcePage*>(w.Page(P::kPageSource));
                                 diagram = page->Diagram();
                                 tip = page->LastTip();
                                 tipOffset = TipOffsetFromVinylRadio(*page);
                             }),
                             Cancel()});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pages, std::vector<int>{0});
    EXPECT_EQ(diagram, kDiagramNone);
    EXPECT_EQ(tip, "Please select if you are converting records or tapes");
    // Its point is 8 pixels right of the radio's left edge, one radio height down.
    EXPECT_LE(std::abs(tipOffset.x() - 8), 1) << tipOffset.x();
    EXPECT_LE(std::abs(tipOffset.y()), 1) << tipOffset.y();
    EXPECT_EQ(Setting("RecordingSource", "Vinyl"), "");
}

TEST_F(WizardPagesTest, TheSourcePageShowsTheStoredChoicesAndTheirDiagram)
{
    LSettingsSetString("RecordingSource", "SelectedOnce", "1");
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "0");
    LSettingsSetString("RecordingSource", "RecordingSpeed", "2");
    RecordingWizard wizard(run_);
    std::vector<int> diagrams;
    bool enabledForVinyl = false, enabledForTapes = true;
    auto note = [&](RecordingWizard& w) {
        diagrams.push_back(dynamic_cast<RecordingSourcePage*>(w.Page(P::kPageSource))->Diagram());
    };
    DriveWizard(wizard,
                {Do(note), Do([&](RecordingWizard& w) {
                     LWizardPage* page = w.Page(P::kPageSource);
                     EXPECT_TRUE(page->GetCheck(kSourceDirect));
                     EXPECT_TRUE(page->GetCheck(kSourceSpeed78At45));
                     enabledForVinyl = page->IsControlEnabled(kSourceViaAmp);
                 }),
                 Click(kSourceTapes, true), Do(note), Do([&](RecordingWizard& w) {
                     enabledForTapes = w.Page(P::kPageSource)->IsControlEnabled(kSourceSpeed33At45);
                 }),
                 Click(kSourceVinyl, true), Do(note), Click(kSourceViaAmp, true), Do(note), Cancel()});
    EXPECT_EQ(diagrams,
              (std::vector<int>{kDiagramDirectPhono, kDiagramCassette, kDiagramDirectPhono, kDiagramViaAmp}));
    EXPECT_TRUE(enabledForVinyl);
    EXPECT_FALSE(enabledForTapes);
}

TEST(WizardVolumeVerdict, BlocksOfTwentyReadings)
{
    const struct
    {
        std::vector<int> readings; // the first fills the block unless more are given
        VolumeVerdict verdict;
    } cases[] = {
        {{-127}, VolumeVerdict::kLow},
        {{6}, VolumeVerdict::kHigh},
        {{5}, VolumeVerdict::kGood},
        {{-6}, VolumeVerdict::kGood},
        {{-7}, VolumeVerdict::kLow},
        {{0}, VolumeVerdict::kGood},
        // The loudest and quietest are left out of the average.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, -20, 0, 0}, VolumeVerdict::kGood},
        {{40, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7},
         VolumeVerdict::kLow},
        {{-127, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, VolumeVerdict::kHigh},
        // Integer average towards zero: (-6 x 17 - 7) / 18 = -6.05 -> -6.
        {{0, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -7, -50},
         VolumeVerdict::kGood},
    };
    for (const auto& c : cases) {
        int8_t block[20];
        for (int i = 0; i < 20; ++i)
            block[i] = static_cast<int8_t>(c.readings.size() == 1 ? c.readings[0]
                                                                  : c.readings[static_cast<size_t>(i)]);
        EXPECT_EQ(JudgeVolumeReadings(block), c.verdict) << c.readings[0];
        // The collector judges every twentieth reading and starts afresh.
        VolumeReadings collector;
        VolumeVerdict got = VolumeVerdict::kHigh;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(collector.Add(block[i], &got), i == 19);
        EXPECT_EQ(got, c.verdict);
    }
    LSoundLevelRecord levels;
    EXPECT_EQ(VolumeReading(levels), -127);
    levels.count = 1;
    levels.levels[0] = -9;
    EXPECT_EQ(VolumeReading(levels), -9);
    levels.count = 2;
    levels.levels[1] = -3;
    EXPECT_EQ(VolumeReading(levels), -3);
}

// The stored channel item is selected; one stored by a version whose list
// had no "Default" item (no mark beside it) is the item that records what it
// recorded: its 0 (the pair) is "Default", its 1 (the right channel) the
// right channel's item. Next stores the item with the mark.
TEST_F(WizardPagesTest, CalibrationSelectsTheStoredChannelJudgesTheLevelAndStoresTheChoice)
{
    const struct
    {
        const char* mark; // "" for none
        int stored, item;
    } cases[] = {{"", 0, 0}, {"", 1, 2}, {"1", 1, 1}, {"1", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mark '") + c.mark + "' stored " + std::to_string(c.stored));
        LSettingsSetString("Settings", "SoundInDevice", "USB Mic");
        LSettingsSetString("Settings", "SoundInDeviceChannel", std::to_string(c.stored).c_str());
        LSettingsSetString("Settings", "SoundInDeviceChannelIsItem", c.mark);
        LSettingsSetString("Recording", "Volume", "0");
        fake_.backend.SetInputFeed("usbmic", ToDevice(Tone(44100 * 30, 2, 0.25)));
        std::string verdict, device, channel;
        int selectedChannel = -1;
        RecordingWizard wizard(run_);
        DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Do([&](RecordingWizard& w) {
                                 auto* page = dynamic_cast<VolumeCalibrationPage*>(w.Page(P::kPageVolume));
                                 selectedChannel = page->GetPullDownSelection(kVolumeChannelList);
                                 char text[260] = {};
                                 page->GetPullDownSelectedText(kVolumeDeviceList, text);
                                 device = text;
                                 Step(page->Recorder(), fake_, 60);
                                 page->GetControlText(kVolumeVerdictText, text);
                                 verdict = text;
                             }),
                             Next(), Cancel()});
        EXPECT_EQ(selectedChannel, c.item);
        EXPECT_NE(device.find("USB Mic"), std::string::npos) << device;
        // A tone at a quarter of full scale reads 0 dB: in the middle of GOOD.
        EXPECT_EQ(verdict, "GOOD");
        EXPECT_EQ(Setting("Settings", "SoundInDeviceChannel"), std::to_string(c.item));
        EXPECT_EQ(Setting("Settings", "SoundInDeviceChannelIsItem"), "1");
        EXPECT_NE(Setting("Settings", "SoundInDevice").find("USB Mic"), std::string::npos);
        EXPECT_EQ(Setting("Recording", "Volume"), "0");
    }
}

// With no sound server the page says that no input can be opened, instead
// of an empty device list and a verdict of "LOW"; once the server is back
// and the page is shown again it listens and judges again.
TEST_F(WizardPagesTest, CalibrationWithoutASoundInputSaysSoOnThePage)
{
    fake_.backend.SetServerDown(true);
    std::string help, verdict, helpAfter, verdictAfter;
    RecordingWizard wizard(run_);
    auto read = [](RecordingWizard& w, std::string* helpText, std::string* verdictText) {
        auto* page = dynamic_cast<VolumeCalibrationPage*>(w.Page(P::kPageVolume));
        char text[520] = {};
        page->GetControlText(kVolumeHelpText, text);
        *helpText = text;
        page->GetControlText(kVolumeVerdictText, text);
        *verdictText = text;
    };
    DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Do([&](RecordingWizard& w) {
                             read(w, &help, &verdict);
                             fake_.backend.SetServerDown(false);
                             auto* page = dynamic_cast<VolumeCalibrationPage*>(w.Page(P::kPageVolume));
                             page->OnPageShown();
                             read(w, &helpAfter, &verdictAfter);
                         }),
                         Cancel()});
    EXPECT_NE(help.find("No sound input can be opened"), std::string::npos) << help;
    EXPECT_EQ(verdict, "NO SOUND INPUT");
    EXPECT_EQ(helpAfter.find("No sound input"), std::string::npos) << helpAfter;
    EXPECT_NE(verdictAfter, "NO SOUND INPUT");
}

// "Connect one, then come back to this page" holds: with no sound server,
// or a server with no input, the page says so; once an input is there,
// Back and Next show the page again with the lists naming that input, the
// page listening to it, and the verdict in red as every verdict but GOOD,
// before the first judgement too.
TEST_F(WizardPagesTest, CalibrationShownAgainListsTheInputConnectedMeanwhile)
{
    struct Shown
    {
        std::string help, verdict, device;
        int devices = 0;
        QColor colour;
    };
    auto read = [](RecordingWizard& w, Shown* shown) {
        auto* page = dynamic_cast<VolumeCalibrationPage*>(w.Page(P::kPageVolume));
        ASSERT_NE(page, nullptr);
        char text[520] = {};
        page->GetControlText(kVolumeHelpText, text);
        shown->help = text;
        page->GetControlText(kVolumeVerdictText, text);
        shown->verdict = text;
        text[0] = '\0';
        page->GetPullDownSelectedText(kVolumeDeviceList, text);
        shown->device = text;
        shown->devices = page->GetPullDownItemCount(kVolumeDeviceList);
        QWidget* label = LQtWidget(page->GetControl(kVolumeVerdictText));
        ASSERT_NE(label, nullptr);
        shown->colour = label->palette().color(QPalette::Active, QPalette::WindowText);
    };
    const struct
    {
        const char* what;
        bool serverDown;
    } cases[] = {{"no sound server", true}, {"a server with no input", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.backend.Unplug("line");
        fake_.backend.Unplug("usbmic");
        fake_.backend.SetServerDown(c.serverDown);
        Shown before, after;
        RecordingWizard wizard(run_);
        DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Do([&](RecordingWizard& w) {
                                 read(w, &before);
                                 fake_.backend.SetServerDown(false);
                                 fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
                                 fake_.backend.SetDefaultInput("line");
                             }),
                             Back(), Next(), Do([&](RecordingWizard& w) { read(w, &after); }), Cancel()});
        EXPECT_NE(before.help.find("No sound input can be opened"), std::string::npos) << before.help;
        EXPECT_EQ(before.verdict, "NO SOUND INPUT");
        EXPECT_EQ(after.help.find("No sound input"), std::string::npos) << after.help;
        EXPECT_EQ(after.devices, 1);
        EXPECT_NE(after.device.find("Line In"), std::string::npos) << after.device;
        EXPECT_EQ(after.verdict, "LOW");
        EXPECT_EQ(after.colour, QColor(200, 0, 0)) << after.colour.name().toStdString();
        fake_.backend.AddInput(MakeDevice("usbmic", "USB Mic", 2, "usb"));
    }
    // With an input from the start, the verdict before the first judgement
    // is a red LOW too.
    Shown first;
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Do([&](RecordingWizard& w) { read(w, &first); }),
                         Cancel()});
    EXPECT_EQ(first.verdict, "LOW");
    EXPECT_EQ(first.colour, QColor(200, 0, 0)) << first.colour.name().toStdString();
}

// "Click to see audio hardware setup guide" followed with Return where
// nothing opens pages once said nothing: the user is told why, over the
// wizard.
TEST_F(WizardPagesTest, TheSetupGuideLinkThatOpensNothingIsTold)
{
    LInstallLinkOpener();
    TempDir emptyBin;
    const char* savedPath = std::getenv("PATH");
    const std::string usualPath = savedPath != nullptr ? savedPath : "";
    setenv("PATH", emptyBin.Path().c_str(), 1);
    DialogAnswerer answerer;
    answerer.Expect("Quorin Dizer od OD Udivezeve", "OK");
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Do([&](RecordingWizard& w) {
                             auto* page = w.Page(P::kPageVolume);
                             QWidget* link = LQtWidget(page->GetControl(kVolumeGuideLink));
                             ASSERT_NE(link, nullptr);
                             link->setFocus(Qt::TabFocusReason);
                             answerer.Start();
                             QTest::keyClick(link, Qt::Key_Return);
                         }),
                         Cancel()});
    setenv("PATH", usualPath.c_str(), 1);
    LSetLinkOpener(nullptr);
    EXPECT_TRUE(answerer.Done()) << "nothing said that the guide could not be opened";
    EXPECT_EQ(answerer.texts,
              std::vector<std::string>{"The web page could not be opened: this desktop has no xdg-open, the "
                                       "program that opens folders and web pages (the xdg-utils package "
                                       "installs it)."});
}

TEST_F(WizardPagesTest, AStopThenStartAsksBeforeReplacingTheTake)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    std::string firstTake, keptTake, newTake;
    const std::string side1 = run_.folders.SidePath(1);
    ui_.answers = {1, 2}; // keep the take, then replace it
    RecordingWizard wizard(run_);
    DriveWizard(wizard,
                {Click(kSourceVinyl, true), Next(), Click(kSideStart), Record(fake_, 15), Click(kSideStop),
                 Do([&](RecordingWizard&) { firstTake = FileSum(side1); }), Click(kSideStart),
                 Do([&](RecordingWizard& w) {
                     keptTake = FileSum(side1);
                     EXPECT_FALSE(dynamic_cast<RecordSidePage*>(w.Page(P::kPageSideOne))->IsBusy());
                 }),
                 Click(kSideStart), Record(fake_, 10), Click(kSideStop),
                 Do([&](RecordingWizard&) { newTake = FileSum(side1); }),
                 // Cancel asks first: "No" stays, "End without Saving" ends.
                 Do([&](RecordingWizard&) { ui_.answers = {2}; }), Cancel(),
                 Do([&](RecordingWizard& w) { EXPECT_EQ(w.Wizard().CurrentPage(), P::kPageSideOne); }),
                 Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
    ASSERT_GE(ui_.asked.size(), 4u);
    EXPECT_NE(ui_.asked[0].find("Side one has already been recorded"), std::string::npos) << ui_.asked[0];
    EXPECT_EQ(keptTake, firstTake);
    EXPECT_NE(newTake, firstTake);
    EXPECT_NE(ui_.asked[2].find("You have not saved your recordings"), std::string::npos) << ui_.asked[2];
    EXPECT_EQ(ui_.defaults[2], 2) << "Return ends the wizard without its recordings";
    EXPECT_TRUE(run_.discardConfirmed);
    // The frame keeps the take (all ten blocks); only its owner empties the folder.
    EXPECT_NEAR(SoxSeconds(side1), 1.0, 0.11);
}

// "Replace Recording" (and Restart) with a sound device that does not open
// (the sound server stopped): the box says so and the side keeps the take it
// had. Once the device is back, a new take replaces the old one only when it
// has begun; a Stop before any sound keeps the old one.
TEST_F(WizardPagesTest, AReplacementThatCannotStartKeepsTheTake)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    std::string firstTake, afterFailedReplace, afterEmptyTake, afterRestart, newTake;
    const std::string side1 = run_.folders.SidePath(1);
    auto server = [&](bool down) {
        return Do([&, down](RecordingWizard&) { fake_.backend.SetServerDown(down); });
    };
    auto sum = [&](std::string* into) { return Do([&, into](RecordingWizard&) { *into = FileSum(side1); }); };
    ui_.answers = {2, 2, 2, 2}; // "Replace Recording" each time
    RecordingWizard wizard(run_);
    DriveWizard(wizard,
                {Click(kSourceVinyl, true), Next(), Click(kSideStart), Record(fake_, 15), Click(kSideStop),
                 sum(&firstTake), server(true), Click(kSideStart), sum(&afterFailedReplace), server(false),
                 // Started and stopped before the first sound: nothing replaced.
                 Click(kSideStart), Click(kSideStop), sum(&afterEmptyTake),
                 // Restart while the server is down keeps what was recorded.
                 Click(kSideStart), Record(fake_, 10), server(true), Click(kSideRestart), sum(&afterRestart),
                 server(false), Click(kSideStart), Record(fake_, 12), Click(kSideStop), sum(&newTake),
                 Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
    ASSERT_FALSE(firstTake.empty());
    EXPECT_EQ(afterFailedReplace, firstTake);
    EXPECT_EQ(afterEmptyTake, firstTake);
    EXPECT_FALSE(afterRestart.empty());
    EXPECT_NE(afterRestart, firstTake);
    EXPECT_NE(newTake, afterRestart);
    std::vector<std::string> deviceBoxes;
    for (const std::string& text : ui_.told)
        if (text.find("cannot open the sound device") != std::string::npos)
            deviceBoxes.push_back(text);
    EXPECT_EQ(deviceBoxes.size(), 2u);
    EXPECT_EQ(run_.folders.TrackFiles(), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(run_.folders.Recording()), (std::vector<std::string>{"save", "side1.wav"}));
}

// Start Recording, then Stop before any sound came from the input: the
// take holds nothing. The page says so, and that a take made before it is
// still the side's, never the line of a side kept or nothing at all as if
// the side had been recorded; the log says it too.
TEST_F(WizardPagesTest, AStopBeforeAnySoundSaysNothingWasRecorded)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    struct Case
    {
        const char* what;
        int earlierBlocks; // of an earlier take; 0: none
        const char* line;
    } const cases[] = {
        {"first take", 0, "Nothing was recorded: no sound came from the input."},
        {"replacement", 10,
         "Nothing was recorded: no sound came from the input. The earlier recording is kept."},
    };
    const std::string side1 = run_.folders.SidePath(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(side1.c_str());
        LogLines log;
        std::string earlier, after, line, lineAgain;
        auto takeLine = [&](std::string* into) {
            return Do([&, into](RecordingWizard& w) {
                LWindow* page = w.Wizard().GetCurrentPage();
                char text[260] = {};
                page->GetControlText(kSideTakeText, text);
                *into = text;
                // The whole line shows.
                int x = 0, y = 0, width = 0, height = 0;
                ASSERT_TRUE(page->GetControlRect(kSideTakeText, &x, &y, &width, &height));
                EXPECT_LE(page->GetStaticTextWidth(kSideTakeText), width);
            });
        };
        std::vector<WizardStep> steps = {Click(kSourceVinyl, true), Next()};
        if (c.earlierBlocks > 0)
            steps.insert(steps.end(), {Click(kSideStart), Record(fake_, c.earlierBlocks), Click(kSideStop),
                                       Do([&](RecordingWizard&) { earlier = FileSum(side1); })});
        steps.insert(steps.end(), {Do([&](RecordingWizard&) { ui_.answers = {2}; }), // "Replace Recording"
                                   Click(kSideStart), Click(kSideStop), takeLine(&line),
                                   Do([&](RecordingWizard&) { after = FileSum(side1); }),
                                   // Away and back: the page still says it.
                                   Back(), Next(), takeLine(&lineAgain),
                                   Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
        RecordingWizard wizard(run_);
        DriveWizard(wizard, steps);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(lineAgain, c.line);
        EXPECT_TRUE(log.Has("no sound came from the input before the recording was stopped")) << c.what;
        // No empty side is left: the side has its earlier take or none.
        if (c.earlierBlocks > 0) {
            EXPECT_EQ(after, earlier) << "the earlier take is the side's";
        } else {
            EXPECT_FALSE(run_.folders.HasSide(1));
        }
    }
}

// Escape on "Replace Recording" keeps the take: only a press of the
// Replace Recording button records over it.
TEST_F(WizardPagesTest, EscapeOnReplaceRecordingKeepsTheTake)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    std::string firstTake, afterEscape;
    const std::string side1 = run_.folders.SidePath(1);
    auto sum = [&](std::string* into) { return Do([&, into](RecordingWizard&) { *into = FileSum(side1); }); };
    ui_.answers = {0}; // Escape
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceVinyl, true), Next(), Click(kSideStart), Record(fake_, 15),
                         Click(kSideStop), sum(&firstTake), Click(kSideStart), Record(fake_, 5),
                         sum(&afterEscape), Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
    ASSERT_FALSE(firstTake.empty());
    ASSERT_FALSE(ui_.asked.empty());
    EXPECT_NE(ui_.asked[0].find("Side one has already been recorded"), std::string::npos) << ui_.asked[0];
    EXPECT_EQ(afterEscape, firstTake);
}

// The input chosen for recording is gone (unplugged): Start Recording asks
// before the default input stands in for it, records nothing on Cancel, and
// records from the default input when told to.
TEST_F(WizardPagesTest, ASideIsNotRecordedFromAnotherInputThanTheChosenOneUnasked)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    std::string chosen;
    for (int32_t i = 0; i < LSoundInputGetDeviceCount(); ++i)
        if (LSoundInputGetDeviceName(i).find("USB Mic") != std::string::npos)
            chosen = LSoundInputGetDeviceName(i);
    ASSERT_FALSE(chosen.empty());
    LSettingsSetString("Settings", "SoundInDevice", chosen.c_str());
    fake_.backend.Unplug("usbmic");
    const std::string side1 = run_.folders.SidePath(1);
    bool recordedOnCancel = true;
    ui_.answers = {1, 2, 1};
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceVinyl, true), Next(), Click(kSideStart), Do([&](RecordingWizard& w) {
                             auto* page = dynamic_cast<RecordSidePage*>(w.Wizard().GetCurrentPage());
                             ASSERT_NE(page, nullptr);
                             recordedOnCancel = page->Recorder().GetState() != kRecorderStopped;
                         }),
                         Click(kSideStart), Record(fake_, 10), Click(kSideStop), Cancel()});
    EXPECT_FALSE(recordedOnCancel) << "the side was recorded from another input unasked";
    ASSERT_GE(ui_.asked.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(ui_.asked[i].find("\"" + chosen + "\" chosen for recording is not present"),
                  std::string::npos)
            << ui_.asked[i];
    EXPECT_TRUE(run_.folders.HasSide(1)) << "told to, it did not record from the default input";
}

// The input gone (unplugged, its server module unloaded) or the server
// stalled (no sound for seconds) in the middle of a side: the page stops as a
// Stop would, keeps what was recorded, and tells the user, instead of looking
// as if it still recorded. An input that went is named, and the server, which
// is fine, is not blamed.
TEST_F(WizardPagesTest, ASideWhoseSoundInputIsLostStopsKeepsWhatWasRecordedAndSaysSo)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    struct Case
    {
        const char* name;
        bool unplug; // the input went; otherwise the server stops delivering
    };
    for (const Case& c : {Case{"input unplugged", true}, Case{"server stalled", false}}) {
        SCOPED_TRACE(c.name);
        Feed(-10);
        run_.folders.Clear();
        ui_.told.clear();
        const std::string side1 = run_.folders.SidePath(1);
        bool stoppedByItself = false, startEnabled = false, stopEnabled = true;
        int meterLevel = 0;
        ui_.answers = {1};
        RecordingWizard wizard(run_);
        DriveWizard(wizard, {Click(kSourceVinyl, true), Next(), Click(kSideStart), Record(fake_, 20),
                             Do([&](RecordingWizard&) {
                                 if (c.unplug)
                                     fake_.backend.Unplug("line");
                             }),
                             Do([&](RecordingWizard& w) {
                                 auto* page = dynamic_cast<RecordSidePage*>(w.Page(P::kPageSideOne));
                                 stoppedByItself = PumpUntil([&] { return !ui_.told.empty(); }, 15000);
                                 startEnabled = page->IsControlEnabled(kSideStart);
                                 stopEnabled = page->IsControlEnabled(kSideStop);
                                 meterLevel = page->Meter().Level(0);
                                 EXPECT_FALSE(page->IsBusy());
                             }),
                             Cancel()});
        ASSERT_TRUE(stoppedByItself) << "the page went on looking as if it recorded";
        EXPECT_TRUE(startEnabled);
        EXPECT_FALSE(stopEnabled);
        EXPECT_LT(meterLevel, LLevelMeter::kMinDb) << "the meter still shows the last level";
        ASSERT_EQ(ui_.told.size(), 1u);
        EXPECT_NE(ui_.told[0].find("The recording has stopped"), std::string::npos) << ui_.told[0];
        EXPECT_NE(ui_.told[0].find("is kept"), std::string::npos) << ui_.told[0];
        EXPECT_EQ(ui_.told[0].find("Line In\" went away") != std::string::npos, c.unplug) << ui_.told[0];
        EXPECT_EQ(ui_.told[0].find("sound server") == std::string::npos, c.unplug) << ui_.told[0];
        // Twenty blocks of a tenth of a second.
        EXPECT_GT(SoxSeconds(side1), 1.0);
        EXPECT_LE(SoxSeconds(side1), 2.01);
        if (c.unplug) {
            fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
            fake_.backend.SetDefaultInput("line");
        }
    }
}

TEST_F(WizardPagesTest, NextWhileRecordingAsksAndBackKeepsTheSide)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    std::vector<int> pages;
    ui_.answers = {2, 1};
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Click(kSideStart), Record(fake_, 12), Next(),
                         Note(&pages), Next(), Note(&pages), Click(kSideStart), Record(fake_, 16), Back(),
                         Note(&pages), Do([&](RecordingWizard& w) {
                             EXPECT_FALSE(dynamic_cast<RecordSidePage*>(w.Page(P::kPageSideTwo))->IsBusy());
                         }),
                         Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
    EXPECT_EQ(pages, (std::vector<int>{P::kPageSideOne, P::kPageSideTwo, P::kPageSideOne}));
    ASSERT_GE(ui_.asked.size(), 2u);
    EXPECT_NE(ui_.asked[0].find("in the middle of a recording"), std::string::npos);
    EXPECT_TRUE(run_.unsavedRecording);
    // Every block the device delivered from the start on.
    EXPECT_NEAR(SoxSeconds(run_.folders.SidePath(1)), 1.2, 0.11);
    EXPECT_NEAR(SoxSeconds(run_.folders.SidePath(2)), 1.6, 0.11);
}

// Restart goes on from the frame of the click: the side's new take holds
// every frame played from there, each numbered (16-bit values, as the side
// is written), none lost and none of the old take.
TEST_F(WizardPagesTest, RestartTakesTheSideFromTheFrameOfTheClick)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    const int64_t frames = 40 * kBlock;
    std::vector<int32_t> numbered(static_cast<size_t>(frames) * 2);
    for (int64_t n = 0; n < frames; ++n) {
        numbered[n * 2] = (8192 + static_cast<int32_t>(n >> 14)) * 16;
        numbered[n * 2 + 1] = (static_cast<int32_t>(n & 0x3FFF) - 8192) * 16;
    }
    fake_.backend.SetInputFeed("line", ToDevice(numbered));
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceVinyl, true), Next(), Click(kSideStart), Record(fake_, 10),
                         Click(kSideRestart), Record(fake_, 12), Click(kSideStop),
                         Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
    LSoundSourcePtr side;
    LOpenWavSoundSource(side, run_.folders.SidePath(1).c_str());
    ASSERT_EQ(side->GetStatus(), kSoundStatusOk);
    ASSERT_EQ(side->GetLength(), 12 * kBlock);
    std::vector<int32_t> got(static_cast<size_t>(12 * kBlock) * 2);
    side->Read(got.data(), 12 * kBlock);
    EXPECT_EQ(got,
              std::vector<int32_t>(numbered.begin() + 10 * kBlock * 2, numbered.begin() + 22 * kBlock * 2));
}

// A recorder that falls further behind than its buffer holds: the page says
// how much sound was lost and where while it records, and
// the Stop tells it once more, before the side goes on to be split.
TEST_F(WizardPagesTest, SoundLostFromASideIsToldWhileRecordingAndAtTheStop)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10, 400);
    std::string lineWhileRecording;
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceVinyl, true), Next(), Click(kSideStart), Record(fake_, 5),
                         Do([&](RecordingWizard& w) {
                             auto* page = dynamic_cast<RecordSidePage*>(w.Wizard().GetCurrentPage());
                             // A minute of input in one delivery overruns the twenty
                             // seconds the ring holds whatever the recorder takes meanwhile.
                             for (int i = 0; i < 5 && page->Recorder().GetLostFrames() == 0; ++i) {
                                 fake_.backend.StepCapture(44100 * 60);
                                 PumpUntil([&] { return page->Recorder().GetLostFrames() > 0; }, 500);
                             }
                             ASSERT_GT(page->Recorder().GetLostFrames(), 0);
                         }),
                         Record(fake_, 5), Do([&](RecordingWizard& w) {
                             PumpUntil(
                                 [&] {
                                     char text[260] = {};
                                     w.Wizard().GetCurrentPage()->GetControlText(kSideTakeText, text);
                                     lineWhileRecording = text;
                                     return lineWhileRecording.find("Sound lost") != std::string::npos;
                                 },
                                 10000);
                         }),
                         Click(kSideStop), Do([&](RecordingWizard&) { ui_.answers = {1}; }), Cancel()});
    EXPECT_NE(lineWhileRecording.find("Sound lost:"), std::string::npos) << lineWhileRecording;
    bool told = false;
    for (const std::string& text : ui_.told)
        told = told || text.find("of sound were lost from this side") != std::string::npos;
    EXPECT_TRUE(told);
}

// Sound the sound server dropped from a side (the program held up longer
// than the server keeps sound) is told at the stop with that cause, not
// blamed on a slow disk.
TEST_F(WizardPagesTest, SoundTheServerDroppedFromASideIsToldWithItsCause)
{
    const DroppedSide side = RecordASideTheServerDropsFrom(1, 3 * 44100, "Sound lost");
    // While recording, the page says how much, where and what lost it.
    EXPECT_TRUE(std::regex_search(side.line, std::regex("^Sound lost: 3\\.00 s at [0-9:.]+ \\(dropped by "
                                                        "the sound server\\)\\.$")))
        << side.line;
    EXPECT_TRUE(side.lineFits) << side.line;
    const std::string& told = side.told;
    EXPECT_NE(told.find("3.00 s of sound were lost from this side while it was recorded (at "),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("gap"), std::string::npos) << "one gap told as the last of several: " << told;
    EXPECT_NE(told.find("the sound server dropped it"), std::string::npos) << told;
    EXPECT_NE(told.find("holds silence of that length"), std::string::npos) << told;
    EXPECT_EQ(told.find("slow disk"), std::string::npos) << told;
    // The side is a whole WAV while the box waits for the user: a program
    // ended meanwhile leaves a file other tools read with its true length.
    EXPECT_GT(side.fileSizeWhileTold, 46);
    EXPECT_EQ(side.dataSizeWhileTold, side.fileSizeWhileTold - 46) << std::hex << side.dataSizeWhileTold;
}

// Two stretches the server dropped: the page and the box count the gaps
// and name the place of the last, and the page's line still shows whole.
TEST_F(WizardPagesTest, SoundTheServerDroppedTwiceFromASideIsToldAsTwoGaps)
{
    const DroppedSide side = RecordASideTheServerDropsFrom(2, 44100 * 3 / 2, "in 2 gaps");
    EXPECT_TRUE(
        std::regex_search(side.line, std::regex("^Sound lost: 3\\.00 s in 2 gaps, the last at [0-9:.]+ "
                                                "\\(dropped by the sound server\\)\\.$")))
        << side.line;
    EXPECT_TRUE(side.lineFits) << side.line;
    EXPECT_NE(side.told.find(
                  "3.00 s of sound were lost from this side while it was recorded (in 2 gaps, the last at "),
              std::string::npos)
        << side.told;
}

TEST_F(WizardPagesTest, CancelBeforeAnyRecordingEndsAtOnce)
{
    RecordingWizard wizard(run_);
    EXPECT_EQ(DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Cancel()}), 0);
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_FALSE(run_.discardConfirmed);
}

TEST_F(WizardPagesTest, AfterTheSidesTheSplitPageListsTheTracksFound)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    LSettingsSetString("RecordingSource", "Vinyl", "0");
    Feed(-10, 2);
    bool onSplitPage = false;
    RecordingWizard wizard(run_);
    auto note = [&](RecordingWizard& w) {
        onSplitPage = dynamic_cast<SplitRecordingsPage*>(w.Wizard().GetCurrentPage()) != nullptr;
    };
    ui_.answers = {1, 1, 1};
    DriveWizard(wizard, {Click(kSourceTapes, true), Next(), Click(kSideStart), Record(fake_, 30),
                         Click(kSideStop), Next(), Next(), Do(note), Cancel()});
    EXPECT_TRUE(onSplitPage);
    EXPECT_FALSE(run_.handedOver);
    EXPECT_TRUE(run_.folders.HasSide(1));
    EXPECT_EQ(run_.folders.SavedFiles().size(), 1u) << (ui_.told.empty() ? "" : ui_.told[0]);
}

// A run that goes on with the tracks an earlier run left (the user chose
// "Continue with Them" after a crash on a later page) keeps them as the user
// left them, joined and renamed, when it passes the side pages: only a new
// take on a side splits the sides again.
TEST_F(WizardPagesTest, TracksAnEarlierRunLeftAreKeptUntilASideIsRecordedAgain)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    struct Case
    {
        const char* what;
        bool recordAgain;
        bool kept;
    };
    for (const Case& c :
         {Case{"passing the side pages", false, true}, Case{"a new take on side one", true, false}}) {
        SCOPED_TRACE(c.what);
        run_.folders.Clear();
        ASSERT_TRUE(run_.folders.Create());
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(run_.folders.SidePath(1)) +
                             " synth 3 sine 440 gain -10"),
                  0);
        for (const std::string& folder : {run_.folders.Recording(), run_.folders.Save()})
            ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(folder + "/First Two.wav") +
                                 " synth 2 sine 330 gain -10"),
                      0);
        run_.keepEarlierTracks = true;
        Feed(-10, 2);
        ui_.answers = {2, 1, 1, 1};
        std::vector<std::string> saved;
        std::vector<WizardStep> steps = {Click(kSourceTapes, true), Next()};
        if (c.recordAgain)
            steps.insert(steps.end(), {Click(kSideStart), Record(fake_, 30), Click(kSideStop)});
        steps.insert(
            steps.end(),
            {Next(), Next(), Do([&](RecordingWizard&) { saved = run_.folders.SavedFiles(); }), Cancel()});
        RecordingWizard wizard(run_);
        DriveWizard(wizard, steps);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved == std::vector<std::string>{"First Two.wav"}, c.kept) << saved[0];
    }
}

// The volume page's keys start on the device list, the first control the
// user sets, not on the setup guide's link above it, where the first Return
// opened a web page instead of going on.
TEST_F(WizardPagesTest, TheVolumePagesKeysStartOnTheDeviceList)
{
    bool onDeviceList = false;
    int focusedId = 0;
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Click(kSourceTapes, true), Do([&](RecordingWizard& w) {
                             QWidget* top = LQtWidget(w.Wizard().GetView())->window();
                             top->activateWindow();
                             PumpUntil([&] { return QApplication::activeWindow() == top; }, 2000);
                         }),
                         Next(), Do([&](RecordingWizard& w) {
                             auto* page = w.Page(P::kPageVolume);
                             onDeviceList = page->HasFocus(kVolumeDeviceList);
                             focusedId = LQtControlId(QApplication::focusWidget());
                         }),
                         Cancel()});
    EXPECT_TRUE(onDeviceList) << "the keys are on control " << focusedId;
}

// The wizard from the keyboard: a page that shows puts the focus on its
// first control (never on the page itself, where it shows nowhere); the
// arrows choose in the source page's radio group, and the page follows the
// choice; on the side page Start hands the focus to Stop when it disables
// itself, and Stop hands it back.
TEST_F(WizardPagesTest, TheKeyboardAloneChoosesTheSourceAndRecordsASide)
{
    LSettingsSetString("Wizard", "CalibrateVolume", "0");
    Feed(-10);
    auto focused = [](RecordingWizard& w, int id) {
        QWidget* control = LQtWidget(w.Wizard().GetCurrentPage()->GetControl(id));
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && focus == control && focus->isVisible() && focus->isEnabled();
    };
    auto press = [](Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
        PumpFor(10);
    };
    bool sourceFocused = false, vinylChosen = false, connectionOpen = false, tapesChosen = false;
    bool startFocused = false, stopFocused = false, startFocusedAgain = false;
    ui_.answers = {1};
    RecordingWizard wizard(run_);
    DriveWizard(wizard, {Do([&](RecordingWizard& w) {
                             QWidget* top = LQtWidget(w.Wizard().GetView())->window();
                             top->activateWindow();
                             PumpUntil([&] { return QApplication::activeWindow() == top; }, 30000);
                             sourceFocused = focused(w, kSourceTapes);
                             press(Qt::Key_Down);
                             vinylChosen = focused(w, kSourceVinyl) &&
                                           w.Wizard().GetCurrentPage()->GetCheck(kSourceVinyl);
                             connectionOpen = w.Wizard().GetCurrentPage()->IsControlEnabled(kSourceViaAmp);
                             press(Qt::Key_Up);
                             tapesChosen = focused(w, kSourceTapes) &&
                                           w.Wizard().GetCurrentPage()->GetCheck(kSourceTapes) &&
                                           !w.Wizard().GetCurrentPage()->GetCheck(kSourceVinyl);
                         }),
                         Next(), Do([&](RecordingWizard& w) {
                             startFocused = focused(w, kSideStart);
                             press(Qt::Key_Space);
                         }),
                         Record(fake_, 5), Do([&](RecordingWizard& w) {
                             stopFocused = focused(w, kSideStop);
                             press(Qt::Key_Space);
                             startFocusedAgain = focused(w, kSideStart);
                         }),
                         Cancel()});
    EXPECT_TRUE(sourceFocused);
    EXPECT_TRUE(vinylChosen);
    EXPECT_TRUE(connectionOpen);
    EXPECT_TRUE(tapesChosen);
    EXPECT_TRUE(startFocused);
    EXPECT_TRUE(stopFocused);
    EXPECT_TRUE(startFocusedAgain);
}

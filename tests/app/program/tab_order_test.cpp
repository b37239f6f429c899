// Tab goes through a window the way its controls are read on the screen:
// left to right along a row, a column down before the next. Each window is
// walked with the Tab key once round, and the stops that stand next to each
// other on the screen must follow each other.

#include "PlayWindowTestSupport.h"
#include "TagEditorTestSupport.h"

#include "app/program/burn/BurnAnotherDialog.h"
#include "app/program/burn/LBurnSettingsPage.h"
#include "app/program/burn/LDataDiscTypeDialog.h"
#include "app/program/encoders/LMp3EncoderSettingsPage.h"
#include "app/program/encoders/LWavEncoderOptionsDialog.h"
#include "app/program/recording/NoiseFloorDialog.h"
#include "app/program/tags/AudioTagEditor.h"
#include "app/program/tags/EditAudioTagsDialog.h"
#include "app/program/tags/IdTagDialog.h"
#include "audio/devices/DeviceTestSupport.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LMessageDialog.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// The control a focused widget belongs to (a combo box's field, an up-down's
// number field): the nearest widget up the chain that has an id.
int StopId(const QWidget* focus)
{
    for (const QWidget* w = focus; w != nullptr; w = w->parentWidget())
        if (w->property(kLQtTagProperty).isValid())
            return LQtControlId(w);
    return 0;
}

// The ids of the stops Tab reaches from the focus, once round the window.
std::vector<int> WalkOnce(QWidget* top)
{
    std::vector<int> stops;
    top->activateWindow();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == top; }));
    QWidget* start = QApplication::focusWidget();
    if (start == nullptr)
        return stops;
    for (int i = 0; i < 80; ++i) {
        QWidget* focus = QApplication::focusWidget();
        stops.push_back(StopId(focus));
        QTest::keyClick(focus, Qt::Key_Tab);
        QApplication::processEvents();
        if (QApplication::focusWidget() != nullptr && StopId(QApplication::focusWidget()) == stops.back()) {
            // A control that keeps Tab for itself (the date picker goes
            // through its parts) is left the way Tab leaves the others: to
            // the next stop of the chain.
            QWidget* next = QApplication::focusWidget()->nextInFocusChain();
            while (next != focus && (StopId(next) == stops.back() || !(next->focusPolicy() & Qt::TabFocus) ||
                                     !next->isVisible() || !next->isEnabled()))
                next = next->nextInFocusChain();
            next->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
        }
        if (QApplication::focusWidget() == start || QApplication::focusWidget() == nullptr)
            break;
    }
    return stops;
}

std::string Text(const std::vector<int>& ids)
{
    std::ostringstream out;
    for (int id : ids)
        out << id << ' ';
    return out.str();
}

// Whether `run` stands in the round of stops one after the other (the round
// goes on from its end to its start).
bool FollowEachOther(const std::vector<int>& round, const std::vector<int>& run)
{
    const size_t n = round.size();
    for (size_t start = 0; start < n; ++start) {
        size_t k = 0;
        while (k < run.size() && round[(start + k) % n] == run[k])
            ++k;
        if (k == run.size())
            return true;
    }
    return false;
}

struct WindowCase
{
    const char* window;
    // Walks the window and gives its round of stops.
    std::function<std::vector<int>(TempHome&)> walk;
    std::vector<std::vector<int>> runs;
    // The stop the window opens on; 0 where any will do.
    int opensOn = 0;
};

class TestIdTag : public IdTagDialog
{
public:
    using IdTagDialog::IdTagDialog;

protected:
    void ShowMessage(const char*) override {}
};

std::vector<int> WalkIdTag(TempHome&)
{
    LAudioTagMap tags;
    TestIdTag dialog(&tags, ".mp3");
    EXPECT_TRUE(dialog.CreateFromTemplate(IdTagDialog::Template()));
    EXPECT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(10);
    std::vector<int> round = WalkOnce(LQtWidget(dialog.GetView())->window());
    dialog.SendCommand(kCommandCancel);
    return round;
}

std::vector<int> WalkEditAudioTags(TempHome&)
{
    LAudioTagMap tags;
    EditAudioTagsDialog dialog(&tags);
    EXPECT_TRUE(dialog.CreateFromTemplate(EditAudioTagsDialog::Template()));
    EXPECT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(10);
    std::vector<int> round = WalkOnce(LQtWidget(dialog.GetView())->window());
    dialog.SendCommand(kCommandCancel);
    return round;
}

std::vector<int> WalkTagEditor(TempHome&)
{
    LAudioTagMap tags;
    AudioTagEditorSheet sheet(&tags, ".wav");
    std::vector<int> round;
    QTimer::singleShot(50, [&] {
        round = WalkOnce(LQtWidget(sheet.GetView())->window());
        sheet.SendCommand(kCommandCancel);
    });
    sheet.DoModal(nullptr, "Audio Tag Editor", 0);
    return round;
}

std::vector<int> WalkBurnAudio(TempHome&)
{
    setenv("QUORIN_DRIVES", "fake:media=cdr", 1);
    LInstallProgramDriveScan();
    LReloadProgramDrives();
    LBurnPageSettings settings;
    settings.Load();
    LBurnAudioDialog dialog(settings);
    EXPECT_TRUE(dialog.CreateFromTemplate(LBurnAudioDialog::Template()));
    dialog.ShowModeless(nullptr, LPlacementCenterOnScreen);
    PumpFor(10);
    std::vector<int> round = WalkOnce(LQtWidget(dialog.GetView())->window());
    dialog.SendCommand(kCommandCancel);
    unsetenv("QUORIN_DRIVES");
    LReloadProgramDrives();
    return round;
}

// Walks a dialog shown on its own, as it opens.
std::vector<int> WalkShown(LWindow& dialog, const LDialogTemplate* shape)
{
    EXPECT_TRUE(dialog.CreateFromTemplate(shape));
    EXPECT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(10);
    std::vector<int> round = WalkOnce(LQtWidget(dialog.GetView())->window());
    dialog.SendCommand(kCommandCancel);
    return round;
}

std::vector<int> WalkDataDiscType(TempHome&)
{
    LSettingsSetString("OutputFormat", "DataCDType", "1");
    LDataDiscTypeDialog dialog;
    return WalkShown(dialog, LDataDiscTypeDialog::Template());
}

std::vector<int> WalkBurnAnother(TempHome&)
{
    BurnAnotherDialog dialog("Burn has successfully completed. Would you like to burn another copy?");
    return WalkShown(dialog, BurnAnotherDialog::Template());
}

std::vector<int> WalkTextEntry(TempHome&)
{
    char text[260] = "Side A";
    LTextEntryDialog dialog(text, "Name", "Name of the side:", nullptr);
    return WalkShown(dialog, LTextEntryDialog::Template());
}

std::vector<int> WalkWavOptions(TempHome&)
{
    // Custom: every list of the format is open to change.
    LSettingsSetString("WavSettings", "Preset", "1");
    LWaveFormatBlock block;
    LWavEncoderOptionsDialog dialog(block, "Wave Encoder Options");
    return WalkShown(dialog, LWavEncoderOptionsDialog::Template());
}

std::vector<int> WalkMp3Options(bool constant)
{
    LMp3EncoderOptions options;
    options.ConstantBitRate = constant;
    LMp3EncoderSettingsPage dialog(&options);
    return WalkShown(dialog, LMp3EncoderSettingsPage::Template());
}

std::vector<int> WalkNoiseFloor(bool manual)
{
    // An input that sends nothing unless stepped: the dialog listens to it
    // as it opens.
    FakeDevices fake;
    fake.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
    fake.backend.SetDefaultInput("line");
    fake.backend.SetPacing(LFakeSoundBackend::Pacing::kStepped, 441);
    LSettingsSetString("Settings", "CustomNoiseFloor", manual ? "1" : "0");
    NoiseFloorDialog dialog;
    std::vector<int> round = WalkShown(dialog, NoiseFloorDialog::Template());
    dialog.Recorder().Stop();
    return round;
}

std::vector<int> WalkPlayWindow(TempHome& home)
{
    MainStub main;
    TestPlayWindow window(main.GetView(), MakeTone(home.Path("Side A.wav"), 2).c_str());
    EXPECT_TRUE(window.CreateFromTemplate(PlayWindow::Template()));
    // Modal over the main window, as the program opens it.
    std::vector<int> round;
    QTimer::singleShot(100, [&] {
        round = WalkOnce(LQtWidget(window.GetView())->window());
        window.SendCommand(kCommandCancel);
    });
    window.DoModal(&main, LPlacementCenterOnParent);
    return round;
}

using WavOptions = LWavEncoderOptionsDialog;
using Mp3Options = LMp3EncoderSettingsPage;

class TabOrderTest : public ::testing::Test
{
protected:
    void SetUp() override { GuiApp(); }
    TempHome home_;
};

} // namespace

TEST_F(TabOrderTest, TabFollowsTheScreen)
{
    const WindowCase cases[] = {
        // Clear stands under the left column; the buttons' row reads ?,
        // Cancel, OK.
        {"ID Tag",
         WalkIdTag,
         {{IdTagDialog::kComment, IdTagDialog::kClear},
          {IdTagDialog::kUrl, kCommandHelp, kCommandCancel, kCommandOK}}},
        {"Audio Tag Editor", WalkTagEditor, {{kCommandHelp, kCommandCancel, kCommandOK}}},
        {"Edit Audio Tags",
         WalkEditAudioTags,
         {{EditAudioTagsDialog::kComment, kCommandHelp, kCommandCancel, kCommandOK}}},
        {"Burn Audio",
         WalkBurnAudio,
         {{LBurnSettingsPage::kRefresh, kCommandHelp, kCommandCancel, kCommandOK}}},
        // The list, the chosen one of the two radio buttons under it, Format
        // Settings, then the buttons' row: ?, Cancel, OK.
        {"Data disc type",
         WalkDataDiscType,
         {{LDataDiscTypeDialog::kTypeList, LDataDiscTypeDialog::kReencodeOthers,
           LDataDiscTypeDialog::kFormatSettings, kCommandHelp, kCommandCancel, kCommandOK}}},
        // Close stands left of Burn Another, two stops that follow each other
        // either way round; the box opens on Burn Another, its answer to
        // Return, as a message box opens on its default button.
        {"Burn Another", WalkBurnAnother, {{kCommandOK, kCommandCancel}}, kCommandOK},
        // One line of text over ?, Cancel, OK.
        {"Text entry", WalkTextEntry, {{102, kCommandHelp, kCommandCancel, kCommandOK}}},
        {"Wave options",
         WalkWavOptions,
         {{WavOptions::kPresetList, WavOptions::kEncodingList, WavOptions::kChannelList,
           WavOptions::kRateList, WavOptions::kSizeList, kCommandHelp, WavOptions::kRestoreDefaults,
           kCommandCancel, kCommandOK}}},
        // Each bitrate mode's own lists follow its radio button; the row
        // under Other, then ?, Restore Defaults, Cancel, OK.
        {"MP3 options, variable bitrate",
         [](TempHome&) { return WalkMp3Options(false); },
         {{Mp3Options::kVariable, Mp3Options::kVbrMinList, Mp3Options::kVbrMaxList, Mp3Options::kQualityList,
           Mp3Options::kChannelList, Mp3Options::kCrc, kCommandHelp, Mp3Options::kRestoreDefaults,
           kCommandCancel, kCommandOK}}},
        {"MP3 options, constant bitrate",
         [](TempHome&) { return WalkMp3Options(true); },
         {{Mp3Options::kConstant, Mp3Options::kCbrList, Mp3Options::kHighQuality, Mp3Options::kChannelList,
           Mp3Options::kCrc, kCommandHelp, Mp3Options::kRestoreDefaults, kCommandCancel, kCommandOK}}},
        {"Noise floor, measured",
         [](TempHome&) { return WalkNoiseFloor(false); },
         {{kNoiseMeasureButton, kNoiseManualCheck, kCommandCancel, kCommandOK}}},
        {"Noise floor, set by hand",
         [](TempHome&) { return WalkNoiseFloor(true); },
         // The up-down's number field carries the id after the control's.
         {{kNoiseManualCheck, kNoiseManualInput + 1, kCommandCancel, kCommandOK}}},
        // The position slider stands at the top, over the transport buttons:
        // the window opens on it, and Add Cursor Point is 11 Tabs on or, with
        // no point set yet, two Shift+Tabs back past Help (as the README says).
        {"Play",
         WalkPlayWindow,
         {{kPlayPositionSlider, kPlayPlay, kPlayPause, kPlayStop, kPlayGoToStart, kPlayRewind, kPlayForward,
           kPlayGoToEnd, kPlayVolume, kPlayDeviceList, kPlayPointList, kPlayAddPoint},
          {kPlayAddPoint, kCommandHelp, kPlayPositionSlider}},
         kPlayPositionSlider},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.window);
        const std::vector<int> round = c.walk(home_);
        // Every stop of the runs below is looked for in the round; a round of
        // one is Tab going nowhere.
        ASSERT_GT(round.size(), 1u) << "Tab went nowhere";
        if (c.opensOn != 0) {
            EXPECT_EQ(round.front(), c.opensOn) << "the window opens elsewhere";
        }
        for (const std::vector<int>& run : c.runs)
            EXPECT_TRUE(FollowEachOther(round, run))
                << "expected " << Text(run) << "one after the other in the round " << Text(round);
    }
}

// The comment boxes hold several lines, but a keyboard user leaves them with
// Tab and Shift+Tab as any other field: typed text stays as typed, and the
// focus goes on to the control drawn next (or back to the one before).
TEST_F(TabOrderTest, TabAndShiftTabLeaveTheCommentBoxes)
{
    struct Case
    {
        const char* window;
        // Runs `user` in the window shown, with the comment box's id.
        std::function<void(const std::function<void(LWindow&, int)>&)> open;
        int before;
        int after;
    };
    // The program opens ID Tag modal over its window; a window that is
    // neither a dialog nor modal (as it is shown on its own here) holds its
    // comment box to the same rule.
    auto idTag = [](LWindow* parent) {
        return [parent](const std::function<void(LWindow&, int)>& user) {
            LAudioTagMap tags;
            TestIdTag dialog(&tags, ".mp3");
            ASSERT_TRUE(dialog.CreateFromTemplate(IdTagDialog::Template()));
            if (parent == nullptr) {
                ASSERT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
                PumpFor(10);
                user(dialog, IdTagDialog::kComment);
                dialog.SendCommand(kCommandCancel);
                return;
            }
            QTimer::singleShot(100, [&] {
                user(dialog, IdTagDialog::kComment);
                dialog.SendCommand(kCommandCancel);
            });
            dialog.DoModal(parent, LPlacementCenterOnParent);
        };
    };
    MainStub main;
    const Case cases[] = {
        {"ID Tag over the main window", idTag(&main), IdTagDialog::kDate, IdTagDialog::kClear},
        {"ID Tag on its own", idTag(nullptr), IdTagDialog::kDate, IdTagDialog::kClear},
        {"Edit Audio Tags",
         [](const std::function<void(LWindow&, int)>& user) {
             LAudioTagMap tags;
             EditAudioTagsDialog dialog(&tags);
             ASSERT_TRUE(dialog.CreateFromTemplate(EditAudioTagsDialog::Template()));
             ASSERT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
             PumpFor(10);
             user(dialog, EditAudioTagsDialog::kComment);
             dialog.SendCommand(kCommandCancel);
         },
         EditAudioTagsDialog::kCopyright, kCommandHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        bool ran = false;
        c.open([&](LWindow& window, int comment) {
            ran = true;
            QWidget* top = LQtWidget(window.GetView())->window();
            top->activateWindow();
            ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == top; }));
            struct Step
            {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
                int lands;
            };
            const Step steps[] = {{Qt::Key_Tab, Qt::NoModifier, c.after},
                                  {Qt::Key_Backtab, Qt::ShiftModifier, c.before}};
            for (const Step& step : steps) {
                ASSERT_TRUE(window.SetFocus(comment));
                window.SetControlText(comment, "");
                QTest::keyClicks(QApplication::focusWidget(), "Side A");
                QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
                QApplication::processEvents();
                EXPECT_EQ(StopId(QApplication::focusWidget()), step.lands) << "after key " << step.key;
                std::string text;
                window.GetControlTextLong(comment, text);
                EXPECT_EQ(text, "Side A") << "after key " << step.key;
            }
        });
        EXPECT_TRUE(ran);
    }
}

// An arrow on a focused button leaves the focus there, pressed once or held:
// the toolkit moved it on as Tab does and, past OK, into the type list,
// whose choice the next repeats of a held Down changed unseen.
TEST_F(TabOrderTest, ArrowsOnAButtonLeaveTheFocusAndTheChoicesAlone)
{
    LSettingsSetString("OutputFormat", "DataCDType", "1");
    LDataDiscTypeDialog dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(LDataDiscTypeDialog::Template()));
    ASSERT_TRUE(dialog.ShowModeless(nullptr, LPlacementCenterOnScreen));
    QWidget* top = LQtWidget(dialog.GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == top; }));
    const int chosen = dialog.GetPullDownSelection(LDataDiscTypeDialog::kTypeList);
    for (int button : {kCommandCancel, kCommandOK, kCommandHelp}) {
        SCOPED_TRACE(button);
        dialog.SetFocus(button);
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(StopId(focus), button);
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
            QTest::keyClick(focus, key);
            // Held: the repeats of the key, then its release.
            for (int i = 0; i < 12; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(QApplication::focusWidget(), &repeat);
            }
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
            QApplication::processEvents();
            EXPECT_EQ(StopId(QApplication::focusWidget()), button) << "key " << key;
        }
    }
    EXPECT_EQ(dialog.GetPullDownSelection(LDataDiscTypeDialog::kTypeList), chosen);
    dialog.SendCommand(kCommandCancel);
}

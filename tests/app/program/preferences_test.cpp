// "Quorin Preferences" and "Output Format" offscreen on the fake sound
// device: what OK stores from each page and shows again, that Cancel and a
// refusal on either page store nothing at all, the folders they create, the
// input the General page listens to, and the names the template preview
// shows.

#include "PreferencesTestSupport.h"
#include "audio/devices/DeviceTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include "app/program/preferences/FormatSettings.h"
#include "app/program/preferences/OutputFolders.h"
#include "app/program/preferences/OutputFormatPage.h"
#include "app/program/preferences/PreferenceChanges.h"
#include "app/program/preferences/PreferencesSheet.h"
#include "app/program/recording/RecordingInput.h"
#include "app/queue/OutputNames.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LDBEdit.h"
#include "gui/framework/LCommands.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtInputUpDownImpl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <QFileDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace quorin::test;

namespace {

// Returns the stored text of one setting, or the marker "<absent>" when the read reports failure.
// Tests can then tell a missing key from one stored as empty text, which several cases below
// compare against "".
std::string Setting(const char* section, const char* name)
{
    // The buffer is zeroed, so it is terminated even if the call leaves it untouched.
    char text[260] = {};
    return LSettingsGetString(section, name, "<absent>", text) ? text : "<absent>";
}

// Keeps only the permission bits, including setuid, setgid and sticky, so a directory whose
// st_mode is 040755 gives 0755. Returns -1 when stat fails, which never equals an expected mode.
int ModeOf(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A missing path and an existing non-directory both give false. The refusal tests use this to
// check that nothing was made.
bool IsFolder(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads the control text into a std::string, so long paths are not cut to a fixed buffer.
std::string Text(LWindow& window, int id)
{
    std::string text;
    window.GetControlTextLong(id, text);
    return text;
}

// Encoder probes handed to SetMp3EncoderProbeForTesting. This one makes MP3 actions pass the
// encoder check; MissesEncoder below makes them fail it.
bool LoadsEncoder()
{
    return true;
}
bool MissesEncoder()
{
    return false;
}

// Each test gets a temporary home with Music/Quorin in it, a fake sound backend with two inputs, a
// fixed umask and a BoxAnswerer. The answerer supplies queued replies to message boxes and records
// their texts.
class PreferencesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // The application object must exist before any sheet or Qt widget is made.
        GuiApp();
        // Cleared so every test starts without this variable, whatever the environment running the
        // tests holds.
        unsetenv("QUORIN_DRIVES");
        // The folder tests expect modes such as 0755, which depend on the umask. The previous
        // value is kept so TearDown can restore it.
        previousUmask_ = umask(022);
        // Two inputs: "line" with 2 channels and "mic" with 1. Tests that select device list item
        // 1 expect a one-channel device ("Default" plus one channel, two items).
        fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
        fake_.backend.AddInput(MakeDevice("mic", "USB Microphone", 1, "usb"));
        // "line" is the default input, so the General page first listens to selection device 0.
        fake_.backend.SetDefaultInput("line");
        // Stepped pacing: the listening test advances capture explicitly with StepCapture rather
        // than by time.
        fake_.backend.SetPacing(LFakeSoundBackend::Pacing::kStepped, 441);
        // Music/Quorin is the folder several tests store as AppOutputFolder. The template-length
        // test computes its room from the length of this path.
        mkdir(home_.Path("Music").c_str(), 0755);
        mkdir(home_.Path("Music/Quorin").c_str(), 0755);
        // MP3 actions pass by default; a test that needs the encoder missing installs
        // MissesEncoder itself.
        SetMp3EncoderProbeForTesting(LoadsEncoder);
    }
    void TearDown() override
    {
        // Both are undone so later tests in the same process are unaffected. This includes the
        // umask that the folder-mode test changes for each case.
        SetMp3EncoderProbeForTesting(nullptr);
        umask(previousUmask_);
    }

    // The settings file as it is on disk.
    static std::string SettingsFile()
    {
        std::string path;
        // With no known path the text is empty.
        if (!LPreferenceStore::PathFor(kLSettingsCurrentUser, kLSettingsApplicationId, &path))
            return "";
        // A missing file leaves the stream empty, so before-and-after comparisons still hold when
        // nothing was ever written. Equal texts mean nothing at all was stored.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Changes every control of the Audio Settings page away from its default.
    static void ChangeAudioPage(AudioPreferencesPage& audio, const std::string& copyFolder)
    {
        // Item 1 of the source list is stored as Vinyl "0". The kSourceChanged command is what
        // makes the page react to the new selection.
        audio.SelectPullDownItem(AudioPreferencesPage::kSourceList, 1);
        audio.SendCommand(AudioPreferencesPage::kSourceChanged);
        // -33 lies inside the accepted floor range of -60 to 12, so OK does not question it.
        audio.SetUpDownValue(AudioPreferencesPage::kNoiseInput, -33);
        // Action item 3 is stored as OutputFormatNum "3".
        audio.SelectPullDownItem(AudioPreferencesPage::kActionList, 3);
        audio.SetCheck(AudioPreferencesPage::kMakeCopyCheck, true);
        audio.SetControlText(AudioPreferencesPage::kCopyFolderText, copyFolder.c_str());
        audio.SetCheck(AudioPreferencesPage::kDcOffsetCheck, true);
        audio.SetCheck(AudioPreferencesPage::kNoiseReduceCheck, true);
        audio.SetCheck(AudioPreferencesPage::kNormalizeCheck, true);
        // Sent after the folder text is set, so the page handles the box with the folder already
        // in place.
        audio.SendCommand(AudioPreferencesPage::kMakeCopyCheck);
    }

    // The fake backend behind the sound inputs. Tests add feeds to it, step it and count its open
    // capture streams.
    FakeDevices fake_;
    mode_t previousUmask_ = 022;
    // Replies are queued with Queue; Last and Seen give the texts of the boxes shown.
    BoxAnswerer boxes_;
};

// Page 0 is General. RunSheet returns true when the sheet closes with OK and false on Cancel, as
// the assertions below rely on.
TEST_F(PreferencesTest, GeneralPageRoundTrip)
{
    const std::string folder = home_.Path("Recordings");
    // The folder must exist; otherwise OK would ask to create it.
    mkdir(folder.c_str(), 0755);
    PreferencesSheet first;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(first, "Quorin Preferences", 0, [&](PreferencesSheet& sheet) {
        GeneralPreferencesPage& general = sheet.General();
        general.SetControlText(GeneralPreferencesPage::kFolderText, folder.c_str());
        // Selecting alone does not update the page; the kDeviceChanged command does.
        general.SelectPullDownItem(GeneralPreferencesPage::kDeviceList, 1);
        general.SendCommand(GeneralPreferencesPage::kDeviceChanged);
        // The volume is set through the dB edit, not through the slider widget.
        LSetDBEditValue(&general, GeneralPreferencesPage::kVolumeSlider, -9);
        general.SetCheck(GeneralPreferencesPage::kToneCheck, true);
        general.SetCheck(GeneralPreferencesPage::kMinTimeCheck, true);
        general.SetUpDownValue(GeneralPreferencesPage::kMinTimeInput, 7);
        sheet.SendCommand(kCommandOK);
    }));
    // The stored output folder differs from before, so the sheet reports it as changed.
    EXPECT_TRUE(first.OutputFolderChanged());
    EXPECT_EQ(Setting("Settings", "AppOutputFolder"), folder);
    // The device is stored by its name, not by its list index.
    EXPECT_EQ(Setting("Settings", "SoundInDevice"), LSoundInputGetDeviceName(1));
    // The channel was left on "Default", as it showed: nothing is stored
    // for it, which is read as that channel.
    EXPECT_EQ(Setting("Settings", "SoundInDeviceChannel"), "<absent>");
    EXPECT_EQ(Setting("Settings", "SoundInDeviceChannelIsItem"), "<absent>");
    // StoredInputChannelItem reads the absent channel as item 0.
    EXPECT_EQ(StoredInputChannelItem(), 0u);
    EXPECT_EQ(Setting("Recording", "Volume"), "-9");
    EXPECT_EQ(Setting("Settings", "RecordTone"), "1");
    EXPECT_EQ(Setting("Settings", "UseMinTime"), "1");
    EXPECT_EQ(Setting("Settings", "MinTime"), "7");
    // StoredRecordingVolume reads back the same -9 that was stored as text.
    EXPECT_EQ(StoredRecordingVolume(), -9);

    // Shown again on the next open; changes there are dropped by Cancel.
    const std::string before = SettingsFile();
    PreferencesSheet second;
    // Cancel makes RunSheet return false.
    EXPECT_FALSE(RunSheet<PreferencesSheet>(second, "Quorin Preferences", 0, [&](PreferencesSheet& sheet) {
        GeneralPreferencesPage& general = sheet.General();
        EXPECT_EQ(Text(general, GeneralPreferencesPage::kFolderText), folder);
        EXPECT_EQ(general.GetPullDownSelection(GeneralPreferencesPage::kDeviceList), 1);
        EXPECT_EQ(LGetDBEditValue(&general, GeneralPreferencesPage::kVolumeSlider), -9);
        EXPECT_TRUE(general.GetCheck(GeneralPreferencesPage::kToneCheck));
        EXPECT_TRUE(general.GetCheck(GeneralPreferencesPage::kMinTimeCheck));
        EXPECT_EQ(general.GetUpDownValue(GeneralPreferencesPage::kMinTimeInput), 7);
        // These edits must vanish with Cancel; the byte comparison below proves nothing was
        // written.
        general.SetCheck(GeneralPreferencesPage::kToneCheck, false);
        LSetDBEditValue(&general, GeneralPreferencesPage::kVolumeSlider, 3);
        sheet.SendCommand(kCommandCancel);
    }));
    EXPECT_EQ(SettingsFile(), before);
}

// Page 1 is Audio Settings.
TEST_F(PreferencesTest, AudioPageRoundTrip)
{
    const std::string copies = home_.Path("Copies");
    mkdir(copies.c_str(), 0755);
    PreferencesSheet first;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(first, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
        ChangeAudioPage(sheet.Audio(), copies);
        sheet.SendCommand(kCommandOK);
    }));
    // Only the General page's folder sets this flag.
    EXPECT_FALSE(first.OutputFolderChanged());
    // A null value stands for the copies path, known only at run time. The loop below substitutes
    // it.
    const struct
    {
        const char* section;
        const char* name;
        const char* value;
    } expected[] = {
        {"RecordingSource", "Vinyl", "0"},
        // Left as they showed: not written.
        {"RecordingSource", "RecordingSpeed", "<absent>"},
        {"RecordingSource", "Amp", "<absent>"},
        {"Settings", "dBNoiseFloor", "-33"},
        {"OutputFormat", "OutputFormatNum", "3"},
        {"OutputFormat", "MakeCopy", "1"},
        {"OutputFormat", "OutputFolder", nullptr},
        {"AudioRestoration", "DCOffset", "1"},
        // Boxes the user left as they showed are not written.
        {"AudioRestoration", "HPF", "<absent>"},
        {"AudioRestoration", "Equalization", "<absent>"},
        {"AudioRestoration", "ClickPop", "<absent>"},
        {"AudioRestoration", "NoiseReduce", "1"},
        {"AudioRestoration", "Normalization", "1"},
        {"Settings", "NormalizeLevel", "100"},
    };
    // Each mismatch names its section and key.
    for (const auto& e : expected)
        EXPECT_EQ(Setting(e.section, e.name), e.value ? e.value : copies) << e.section << "/" << e.name;

    const std::string before = SettingsFile();
    PreferencesSheet second;
    // Every control the helper changed is shown again as stored; the high-pass box was never
    // touched, so it shows off.
    EXPECT_FALSE(RunSheet<PreferencesSheet>(second, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
        AudioPreferencesPage& audio = sheet.Audio();
        EXPECT_EQ(audio.GetPullDownSelection(AudioPreferencesPage::kSourceList), 1);
        EXPECT_EQ(Text(audio, AudioPreferencesPage::kNoiseField), "-33");
        EXPECT_EQ(audio.GetPullDownSelection(AudioPreferencesPage::kActionList), 3);
        EXPECT_TRUE(audio.GetCheck(AudioPreferencesPage::kMakeCopyCheck));
        EXPECT_EQ(Text(audio, AudioPreferencesPage::kCopyFolderText), copies);
        EXPECT_TRUE(audio.GetCheck(AudioPreferencesPage::kDcOffsetCheck));
        EXPECT_FALSE(audio.GetCheck(AudioPreferencesPage::kHighPassCheck));
        EXPECT_TRUE(audio.GetCheck(AudioPreferencesPage::kNoiseReduceCheck));
        EXPECT_TRUE(audio.GetCheck(AudioPreferencesPage::kNormalizeCheck));
        // Changed and then cancelled; the file must stay byte for byte the same.
        audio.SelectPullDownItem(AudioPreferencesPage::kSourceList, 0);
        audio.SetCheck(AudioPreferencesPage::kNormalizeCheck, false);
        sheet.SendCommand(kCommandCancel);
    }));
    EXPECT_EQ(SettingsFile(), before);
}

// Tab on the General page stops only at controls the user sees: Space at
// every check box it reaches, then OK, leaves each setting of the Audio
// Settings page (behind its tab) as it was, and the whole walk with Space on
// the page shown changes only what the page shows.
// An OK that leaves the restoration boxes as they showed keeps each choice
// as it is stored: absent ones stay absent, and RIAA chosen for a direct
// phono stays chosen while the page shows it off for a player through an
// amplifier. A box the user changes is written, and only that one.
// Another copy of the program on the same home (another machine, say)
// changes a setting while this copy's Preferences window is open: OK here
// stores what was changed here, and what the user left as the window showed
// it stays as the other copy stored it.
TEST_F(PreferencesTest, AnOkKeepsWhatAnotherCopyChangedWhileTheWindowWasOpen)
{
    // A real folder, so the other copy's AppOutputFolder names an existing directory.
    const std::string other = home_.Path("Other Recordings");
    mkdir(other.c_str(), 0755);
    // Every setting of both pages stored, as after an earlier OK.
    PreferencesSheet earlier;
    // An OK with nothing changed, so every key written by the later OKs already exists and can be
    // overwritten.
    ASSERT_TRUE(RunSheet<PreferencesSheet>(earlier, "Quorin Preferences", 0,
                                           [&](PreferencesSheet& sheet) { sheet.SendCommand(kCommandOK); }));
    const struct
    {
        const char* section;
        const char* name;
        std::string value; // as the other copy stores it
    } cases[] = {
        {"Settings", "dBNoiseFloor", "-31"},
        {"Settings", "RecordTone", "1"},
        {"Settings", "AppOutputFolder", other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again on each pass, because the previous pass flipped it; the box alternates
        // between on and off.
        const bool minTime = Setting("Settings", "UseMinTime") == "1";
        PreferencesSheet sheet;
        ASSERT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
            // The write comes from a separate process while this sheet is open, as another copy of
            // the program would do it. _exit in the child skips atexit handlers and the test
            // framework's teardown.
            const pid_t copy = fork();
            if (copy == 0) {
                LSettingsSetString(c.section, c.name, c.value.c_str());
                _exit(0);
            }
            int status = 0;
            // The child must finish writing before OK, or the test would race it.
            waitpid(copy, &status, 0);
            // Gives the OK one real change to store, so the check is that storing it does not
            // overwrite the other copy's setting.
            s.General().SetCheck(GeneralPreferencesPage::kMinTimeCheck, !minTime);
            s.SendCommand(kCommandOK);
        }));
        // The other copy's value survives, and the flipped box is stored as its new state.
        EXPECT_EQ(Setting(c.section, c.name), c.value);
        EXPECT_EQ(Setting("Settings", "UseMinTime"), minTime ? "0" : "1");
    }
}

TEST_F(PreferencesTest, AnUntouchedOkKeepsTheRestorationChoicesAsStored)
{
    // Vinyl "1" with Amp "1" is a player through an amplifier, for which the page shows RIAA off
    // although Equalization is stored "1".
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "1");
    LSettingsSetString("AudioRestoration", "Equalization", "1");
    PreferencesSheet untouched;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(untouched, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
        EXPECT_FALSE(sheet.Audio().GetCheck(AudioPreferencesPage::kNormalizeCheck));
        EXPECT_FALSE(sheet.Audio().GetCheck(AudioPreferencesPage::kRiaaCheck));
        sheet.SendCommand(kCommandOK);
    }));
    // An untouched OK writes none of the restoration keys, and NormalizeLevel stays absent with
    // Normalization.
    for (const char* name : {"DCOffset", "HPF", "ClickPop", "NoiseReduce", "Normalization"})
        EXPECT_EQ(Setting("AudioRestoration", name), "<absent>") << name;
    // The RIAA choice stored for a direct phono stays "1" although the box showed off.
    EXPECT_EQ(Setting("AudioRestoration", "Equalization"), "1");
    EXPECT_EQ(Setting("Settings", "NormalizeLevel"), "<absent>");

    PreferencesSheet changed;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(changed, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
        // Only the touched box is written; every other restoration key stays as it was, absent or
        // "1".
        sheet.Audio().SetCheck(AudioPreferencesPage::kHighPassCheck, true);
        sheet.SendCommand(kCommandOK);
    }));
    EXPECT_EQ(Setting("AudioRestoration", "HPF"), "1");
    for (const char* name : {"DCOffset", "ClickPop", "NoiseReduce", "Normalization"})
        EXPECT_EQ(Setting("AudioRestoration", name), "<absent>") << name;
    EXPECT_EQ(Setting("AudioRestoration", "Equalization"), "1");
}

// Another copy of the program stores choices of the boxes while this
// copy's Preferences window is open on its Audio Settings page, and OK is
// clicked with nothing touched: every choice stays as the other copy
// stored it. From a fresh install (nothing of these stored) the page
// compared each restoration box with the settings as they were at OK, and
// wrote the box's "0" over the other copy's "1"; a flag stored as an empty
// text (shown off, gathered as "0") was written back as "0" on any page.
TEST_F(PreferencesTest, AnUntouchedOkKeepsTheBoxesAnotherCopyStoredMeanwhile)
{
    // Five restoration boxes, two General flags and the copy flag. All of them are check boxes
    // whose stored text the page reads at open.
    const struct
    {
        const char* section;
        const char* name;
    } boxes[] = {
        {"AudioRestoration", "HPF"},
        {"AudioRestoration", "NoiseReduce"},
        {"AudioRestoration", "DCOffset"},
        {"AudioRestoration", "ClickPop"},
        {"AudioRestoration", "Normalization"},
        {"Settings", "RecordTone"},
        {"Settings", "UseMinTime"},
        {"OutputFormat", "MakeCopy"},
    };
    // The fresh round leaves "1" in every key, so the second round first overwrites each one with
    // empty text.
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a fresh install" : "flags stored as empty texts");
        for (const auto& box : boxes)
            if (!fresh)
                LSettingsSetString(box.section, box.name, "");
        PreferencesSheet sheet;
        ASSERT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
            // Confirms the starting state as the sheet sees it when it opens.
            for (const auto& box : boxes)
                EXPECT_EQ(Setting(box.section, box.name), fresh ? "<absent>" : "") << box.name;
            // The other copy stores "1" in every key after the page has read its values and before
            // OK.
            const pid_t copy = fork();
            if (copy == 0) {
                for (const auto& box : boxes)
                    LSettingsSetString(box.section, box.name, "1");
                _exit(0);
            }
            int status = 0;
            waitpid(copy, &status, 0);
            s.SendCommand(kCommandOK);
        }));
        // An OK with nothing touched leaves each of the other copy's values.
        for (const auto& box : boxes)
            EXPECT_EQ(Setting(box.section, box.name), "1") << box.section << "/" << box.name;
    }
}

TEST_F(PreferencesTest, TabOnTheGeneralPageReachesNothingOfTheAudioPage)
{
    const std::string copies = home_.Path("Copies");
    mkdir(copies.c_str(), 0755);
    PreferencesSheet setUp;
    // Every Audio setting is moved away from its default first, so an accidental write of default
    // values would show in the comparison.
    ASSERT_TRUE(RunSheet<PreferencesSheet>(setUp, "Quorin Preferences", 1, [&](PreferencesSheet& sheet) {
        ChangeAudioPage(sheet.Audio(), copies);
        sheet.SendCommand(kCommandOK);
    }));
    const struct
    {
        const char* section;
        const char* name;
    } audioSettings[] = {
        {"RecordingSource", "Vinyl"},        {"RecordingSource", "RecordingSpeed"},
        {"RecordingSource", "Amp"},          {"Settings", "dBNoiseFloor"},
        {"OutputFormat", "OutputFormatNum"}, {"OutputFormat", "MakeCopy"},
        {"OutputFormat", "OutputFolder"},    {"AudioRestoration", "DCOffset"},
        {"AudioRestoration", "HPF"},         {"AudioRestoration", "ClickPop"},
        {"AudioRestoration", "NoiseReduce"}, {"AudioRestoration", "Normalization"},
        {"Settings", "NormalizeLevel"},
    };
    // A snapshot of the Audio settings before the Tab walk, compared key by key afterwards.
    std::vector<std::string> before;
    for (const auto& a : audioSettings)
        before.push_back(Setting(a.section, a.name));

    int pressed = 0;
    PreferencesSheet walk;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(walk, "Quorin Preferences", 0, [&](PreferencesSheet& sheet) {
        QWidget* top = LQtWidget(sheet.GetView())->window();
        // Keyboard focus and key events reach only an active window, so the walk waits for
        // activation.
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        QWidget* audio = LQtWidget(sheet.Audio().GetView());
        QWidget* start = QApplication::focusWidget();
        ASSERT_NE(start, nullptr);
        // At most 60 Tab presses; the walk stops early once focus returns to where it began.
        for (int stop = 0; stop < 60; ++stop) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (focus == start)
                break;
            // Every stop must be visible and outside the hidden Audio page.
            EXPECT_TRUE(focus->isVisible()) << "stop " << stop << ": " << focus->metaObject()->className();
            EXPECT_FALSE(audio->isAncestorOf(focus)) << "stop " << stop << " is on the page not shown";
            // Only checkable buttons get Space, so push buttons such as OK or Cancel are not
            // pressed during the walk.
            auto* box = qobject_cast<QAbstractButton*>(focus);
            if (box != nullptr && box->isCheckable()) {
                QTest::keyClick(focus, Qt::Key_Space);
                ++pressed;
            }
        }
        sheet.SendCommand(kCommandOK);
    }));
    // Without at least one press the comparison below would pass without testing anything.
    EXPECT_GT(pressed, 0) << "the walk ticked no check box of the General page";
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Setting(audioSettings[i].section, audioSettings[i].name), before[i])
            << audioSettings[i].section << "/" << audioSettings[i].name;
}

TEST_F(PreferencesTest, ARefusedFolderStoresNothingOfEitherPage)
{
    // Root may write almost anywhere, but never a new file into /proc; a
    // plain file is no folder for anyone.
    const std::string plainFile = home_.Path("notes.txt");
    std::ofstream(plainFile) << "x";
    const std::string copies = home_.Path("Copies");
    mkdir(copies.c_str(), 0755);
    // A valid stored folder, so a refusal that stored anything would show as a change to the file.
    LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
    for (const std::string& bad : {std::string("/proc"), plainFile}) {
        SCOPED_TRACE(bad);
        const std::string before = SettingsFile();
        PreferencesSheet sheet;
        RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
            ChangeAudioPage(s.Audio(), copies);
            // The Audio page is changed too, proving the refusal drops the changes of both pages.
            s.General().SetControlText(GeneralPreferencesPage::kFolderText, bad.c_str());
            s.SendCommand(kCommandOK);
            // The sheet stays open and turns to page 0, where the refused folder is, although it
            // was opened on page 1.
            EXPECT_TRUE(s.IsWindow()) << "the sheet must stay open";
            EXPECT_EQ(s.CurrentPage(), 0);
        });
        EXPECT_EQ(boxes_.Last(),
                  "General Setting: The specified recording path \"" + bad +
                      "\" is not a folder or it is not writable for you! Please choose another "
                      "one or leave it blank to reset to default folder.");
        // Neither page's changes reach the file.
        EXPECT_EQ(SettingsFile(), before);
    }
}

TEST_F(PreferencesTest, AMissingOutputFolderIsCreatedWithTheUmaskOnlyWhenTheUserAgrees)
{
    const std::string wanted = home_.Path("Music/Vinyl");
    // A valid stored folder, so the file comparison can detect a write.
    LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
    {
        const std::string before = SettingsFile();
        // The answer to the creation question is Cancel.
        boxes_.Queue("Cancel");
        PreferencesSheet sheet;
        RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
            s.General().SetControlText(GeneralPreferencesPage::kFolderText, wanted.c_str());
            s.SendCommand(kCommandOK);
            EXPECT_TRUE(s.IsWindow());
        });
        EXPECT_EQ(boxes_.Last(),
                  "General : The recording output folder you specified does not exist. Would you "
                  "like to create it?");
        // Cancel creates nothing and stores nothing; the sheet stays open.
        EXPECT_FALSE(IsFolder(wanted));
        EXPECT_EQ(SettingsFile(), before);
    }
    const struct
    {
        mode_t mask;
        int mode;
        const char* name;
    } cases[] = {{022, 0755, "Music/Vinyl"}, {077, 0700, "Music/Private"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        umask(c.mask);
        const std::string path = home_.Path(c.name);
        // This answer accepts the question, so the folder is made and stored, and OK closes the
        // sheet.
        boxes_.Queue("Create Folder");
        PreferencesSheet sheet;
        EXPECT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
            s.General().SetControlText(GeneralPreferencesPage::kFolderText, path.c_str());
            s.SendCommand(kCommandOK);
        }));
        EXPECT_EQ(ModeOf(path), c.mode);
        EXPECT_EQ(Setting("Settings", "AppOutputFolder"), path);
        // The folder differs from the stored one, so the sheet reports a changed output folder.
        EXPECT_TRUE(sheet.OutputFolderChanged());
    }
}

TEST_F(PreferencesTest, TheMakeCopyQuestionNamesTheFolderAndCreatesItsParents)
{
    // Neither Backups nor Backups/Vinyl exists, so both levels must be made.
    const std::string deep = home_.Path("Backups/Vinyl");
    boxes_.Queue("Create Folder");
    PreferencesSheet sheet;
    EXPECT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        ChangeAudioPage(s.Audio(), deep);
        s.SendCommand(kCommandOK);
    }));
    // The question names the folder being created.
    EXPECT_EQ(boxes_.Last(),
              "The make copies to folder \"" + deep + "\" does not exist. Would you like to create it ?");
    // Both levels are made under the umask 022 from SetUp.
    EXPECT_EQ(ModeOf(deep), 0755);
    EXPECT_EQ(ModeOf(home_.Path("Backups")), 0755);
    EXPECT_EQ(Setting("OutputFormat", "OutputFolder"), deep);
}

// "Create Folder" for a recordings folder whose parents are missing makes
// them too, as the copy folder does; one that cannot be made says where and
// why rather than calling the path no folder.
TEST_F(PreferencesTest, CreateFolderMakesTheRecordingFoldersMissingParentsOrSaysWhyItCannot)
{
    // Three levels are missing: Records, Vinyl and 1978.
    const std::string deep = home_.Path("Records/Vinyl/1978");
    boxes_.Queue("Create Folder");
    PreferencesSheet sheet;
    EXPECT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        s.General().SetControlText(GeneralPreferencesPage::kFolderText, deep.c_str());
        s.SendCommand(kCommandOK);
    }));
    EXPECT_EQ(ModeOf(deep), 0755);
    EXPECT_EQ(ModeOf(home_.Path("Records")), 0755);
    EXPECT_EQ(Setting("Settings", "AppOutputFolder"), deep);

    // Nothing can be made below /proc, not even by root.
    const std::string before = SettingsFile();
    // /proc exists but accepts no new directory, so creation fails at its first missing level.
    const std::string impossible = "/proc/quorin-missing/Vinyl";
    boxes_.Queue("Create Folder");
    PreferencesSheet refused;
    RunSheet<PreferencesSheet>(refused, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        s.General().SetControlText(GeneralPreferencesPage::kFolderText, impossible.c_str());
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
    });
    // rfind at position 0 tests only the start of the message. The reason after ": " comes from
    // the system and is not fixed here.
    EXPECT_EQ(
        boxes_.Last().rfind("Quorin could not create the folder \"" + impossible + "\" in \"/proc\": ", 0),
        0u)
        << boxes_.Last();
    EXPECT_EQ(SettingsFile(), before);
}

TEST_F(PreferencesTest, AnEmptyCopyFolderIsRefused)
{
    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        // Spaces alone count as no folder.
        ChangeAudioPage(s.Audio(), "  ");
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
    });
    EXPECT_EQ(boxes_.Last(), "No output folder selected. Please specify an output folder to make copies to.");
    // The refused OK stores nothing of the page, not even the copy flag.
    EXPECT_EQ(Setting("OutputFormat", "MakeCopy"), "<absent>");
}

TEST_F(PreferencesTest, AMinimumTimeBelowTwoSecondsIsRefusedAndBecomesTwo)
{
    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        GeneralPreferencesPage& general = s.General();
        general.SetCheck(GeneralPreferencesPage::kMinTimeCheck, true);
        // Below the minimum of two seconds.
        general.SetUpDownValue(GeneralPreferencesPage::kMinTimeInput, 1);
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
        // The refusal also sets the input to 2, so a second OK would pass.
        EXPECT_EQ(general.GetUpDownValue(GeneralPreferencesPage::kMinTimeInput), 2);
        EXPECT_EQ(ShownTip(),
                  "The minimum recording time is two seconds\nYou cannot set a recording to be less "
                  "than two seconds long.");
    });
    // Neither the time nor its box is stored, because OK was refused.
    EXPECT_EQ(Setting("Settings", "MinTime"), "<absent>");
    EXPECT_EQ(Setting("Settings", "UseMinTime"), "<absent>");
}

TEST_F(PreferencesTest, CassetteTurnsOffTheVinylSteps)
{
    // Amp "0" is a direct phono, for which RIAA and click/pop are offered.
    LSettingsSetString("RecordingSource", "Amp", "0");
    LSettingsSetString("AudioRestoration", "ClickPop", "1");
    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        AudioPreferencesPage& audio = s.Audio();
        // Vinyl on direct phono: RIAA (on when absent) and click/pop are offered and on.
        EXPECT_TRUE(audio.GetCheck(AudioPreferencesPage::kRiaaCheck));
        EXPECT_TRUE(audio.IsControlEnabled(AudioPreferencesPage::kRiaaCheck));
        EXPECT_TRUE(audio.GetCheck(AudioPreferencesPage::kClickPopCheck));
        // Item 1 of the source list, stored as Vinyl "0" in the round trip, turns both vinyl boxes
        // off and disables them, together with the speed and connection lists.
        audio.SelectPullDownItem(AudioPreferencesPage::kSourceList, 1);
        audio.SendCommand(AudioPreferencesPage::kSourceChanged);
        for (int id : {AudioPreferencesPage::kRiaaCheck, AudioPreferencesPage::kClickPopCheck}) {
            EXPECT_FALSE(audio.GetCheck(id)) << id;
            EXPECT_FALSE(audio.IsControlEnabled(id)) << id;
        }
        EXPECT_FALSE(audio.IsControlEnabled(AudioPreferencesPage::kSpeedList));
        EXPECT_FALSE(audio.IsControlEnabled(AudioPreferencesPage::kConnectionList));
        // The audio CD has no format settings of its own.
        audio.SelectPullDownItem(AudioPreferencesPage::kActionList, 4);
        audio.SendCommand(AudioPreferencesPage::kActionChanged);
        EXPECT_FALSE(audio.IsControlEnabled(AudioPreferencesPage::kFormatSettings));
        s.SendCommand(kCommandCancel);
    });
}

TEST_F(PreferencesTest, NoiseFloorTextsAreCheckedAsTyped)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {{"", true},    {"-60", true}, {"12", true},   {"0", true},   {"-61", false},
                 {"13", false}, {"-", false},  {"1-2", false}, {"+5", false}, {"4a", false}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioPreferencesPage::IsAcceptableNoiseText(c.text), c.accepted) << c.text;

    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        AudioPreferencesPage& audio = s.Audio();
        audio.SetControlText(AudioPreferencesPage::kNoiseField, "-61");
        // The check runs when the page gets kNoiseInput, not when the text is set.
        audio.SendCommand(AudioPreferencesPage::kNoiseInput);
        EXPECT_EQ(ShownTip(), "Please enter a number between -60 and 12");
        // The refused text is not kept; the field shows "-25" instead.
        EXPECT_EQ(Text(audio, AudioPreferencesPage::kNoiseField), "-25");
        s.SendCommand(kCommandCancel);
    });
}

// Typed key by key into a cleared field, a negative floor passes through the
// lone "-" without a complaint and is stored.
TEST_F(PreferencesTest, ANegativeNoiseFloorIsTypedKeyByKey)
{
    PreferencesSheet sheet;
    ASSERT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        AudioPreferencesPage& audio = s.Audio();
        // The line edit is found by its control id inside the page's widget.
        auto* field = qobject_cast<QLineEdit*>(
            LQtFindControl(LQtWidget(audio.GetView()), AudioPreferencesPage::kNoiseField));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Selecting all and pressing Backspace leaves the field empty before typing.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // Each change reaches the page through the window's queue, which
        // runs between one key and the next.
        auto type = [field](const char* key) {
            QTest::keyClicks(field, key);
            QApplication::processEvents();
        };
        for (const char* key : {"-", "3", "0"}) {
            type(key);
            EXPECT_EQ(ShownTip(), "") << "after " << key;
        }
        // "-", "-3" and "-30" each pass without a tip.
        EXPECT_EQ(Text(audio, AudioPreferencesPage::kNoiseField), "-30");
        // Still refused: a value out of the range.
        type("0");
        EXPECT_EQ(ShownTip(), "Please enter a number between -60 and 12");
        EXPECT_EQ(Text(audio, AudioPreferencesPage::kNoiseField), "-30");
        s.SendCommand(kCommandOK);
    }));
    // The typed -30 is what OK stores.
    EXPECT_EQ(Setting("Settings", "dBNoiseFloor"), "-30");
}

// The noise floor's arrows, clicked or as the Up and Down keys, stop at -60
// and 12. A stored floor outside them is shown as it is; an arrow towards
// the range brings it to the nearest limit.
TEST_F(PreferencesTest, TheNoiseFloorsArrowsStopAtTheLimits)
{
    const struct
    {
        const char* stored;
        bool up;
        int presses;
        const char* shown;
    } cases[] = {
        {"-60", false, 3, "-60"}, {"12", true, 3, "12"},    {"-58", false, 5, "-60"}, {"10", true, 5, "12"},
        {"-60", true, 1, "-59"},  {"-70", false, 2, "-70"}, {"-70", true, 1, "-60"},  {"20", false, 1, "12"},
    };
    for (const bool byKeys : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.stored) + (c.up ? " up " : " down ") + std::to_string(c.presses) +
                         (byKeys ? " by keys" : " by the arrows"));
            // Stored before the sheet opens, so the field starts from that value, even one outside
            // the range.
            LSettingsSetString("Settings", "dBNoiseFloor", c.stored);
            PreferencesSheet sheet;
            RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
                AudioPreferencesPage& audio = s.Audio();
                EXPECT_EQ(Text(audio, AudioPreferencesPage::kNoiseField), c.stored) << "as stored";
                // The up-down control exposes its text field and both arrow buttons, so keys and
                // clicks both drive the same control.
                auto* upDown = qobject_cast<LQtInputUpDownImpl*>(
                    LQtFindControl(LQtWidget(audio.GetView()), AudioPreferencesPage::kNoiseInput));
                ASSERT_NE(upDown, nullptr);
                for (int i = 0; i < c.presses; ++i) {
                    if (byKeys)
                        QTest::keyClick(upDown->TextField(), c.up ? Qt::Key_Up : Qt::Key_Down);
                    else
                        (c.up ? upDown->UpArrow() : upDown->DownArrow())->click();
                    // Each press is handled before the next, as it would be between real user
                    // actions.
                    QApplication::processEvents();
                }
                EXPECT_EQ(Text(audio, AudioPreferencesPage::kNoiseField), c.shown);
                // Reaching a limit by arrow or key shows no tip.
                EXPECT_EQ(ShownTip(), "");
                s.SendCommand(kCommandCancel);
            });
        }
    }
}

TEST_F(PreferencesTest, AnUnusualStoredNoiseFloorIsConfirmedOnOk)
{
    // -70 is outside the range that the arrows and typing accept.
    LSettingsSetString("Settings", "dBNoiseFloor", "-70");
    boxes_.Queue("Cancel");
    PreferencesSheet refused;
    RunSheet<PreferencesSheet>(refused, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        // One change, so the refused OK can be shown to store nothing at all.
        s.Audio().SetCheck(AudioPreferencesPage::kDcOffsetCheck, true);
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
    });
    // Last is read only once at least one box was shown.
    ASSERT_FALSE(boxes_.Seen().empty());
    EXPECT_EQ(boxes_.Last().rfind("You have specified an unusual noise floor value", 0), 0u);
    // Cancel on the question refuses the whole OK and leaves the sheet open.
    EXPECT_EQ(Setting("AudioRestoration", "DCOffset"), "<absent>");

    // Continue accepts the unusual floor: OK closes the sheet, and the stored -70 remains.
    boxes_.Queue("Continue");
    PreferencesSheet kept;
    EXPECT_TRUE(RunSheet<PreferencesSheet>(kept, "Quorin Preferences", 1,
                                           [&](PreferencesSheet& s) { s.SendCommand(kCommandOK); }));
    EXPECT_EQ(Setting("Settings", "dBNoiseFloor"), "-70");
}

TEST_F(PreferencesTest, AnMp3ActionNeedsTheEncoder)
{
    // Missing, the encoder is offered for download, with the package as the
    // other way; declined, the MP3 action is refused.
    SetMp3EncoderProbeForTesting(MissesEncoder);
    boxes_.Queue("Cancel");
    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 1, [&](PreferencesSheet& s) {
        // Action item 1 is one of the MP3 actions that need the encoder.
        s.Audio().SelectPullDownItem(AudioPreferencesPage::kActionList, 1);
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
    });
    // The box mentions the package name as another way to get the encoder.
    EXPECT_NE(boxes_.Last().find("libmp3lame0"), std::string::npos);
    // The declined download refuses the action, so nothing is stored.
    EXPECT_EQ(Setting("OutputFormat", "OutputFormatNum"), "<absent>");
}

TEST_F(PreferencesTest, TheGeneralPageListensToTheChosenInputWhileItShows)
{
    // A tone on the input, for the stream the page opens.
    fake_.backend.SetInputFeed("line", ToDevice(Tone(44100, 2, 0.25)));
    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        GeneralPreferencesPage& general = s.General();
        // The page listens as soon as it is shown, with one capture stream open on selection
        // device 0.
        ASSERT_TRUE(general.IsMonitoring());
        EXPECT_EQ(fake_.backend.OpenCaptureCount(), 1);
        EXPECT_EQ(general.Recorder().GetSelection().device, 0);
        EXPECT_TRUE(general.IsControlEnabled(GeneralPreferencesPage::kLevelMeter));
        // The tone reaches the meter.
        for (int i = 0; i < 5; ++i) {
            fake_.backend.StepCapture(4410);
            PumpFor(20);
        }
        // Waits up to 5000 ms for the first channel's level to rise above -40.
        EXPECT_TRUE(PumpUntil([&] { return general.Meter().Level(0) > -40; }, 5000));
        // Another device: "Default" and its one channel are listed and it is
        // the one listened to.
        general.SelectPullDownItem(GeneralPreferencesPage::kDeviceList, 1);
        general.SendCommand(GeneralPreferencesPage::kDeviceChanged);
        // Item 1 is the one-channel device: "Default" plus its one channel gives two items.
        EXPECT_EQ(general.GetPullDownItemCount(GeneralPreferencesPage::kChannelList), 2);
        EXPECT_EQ(general.Recorder().GetSelection().device, 1);
        // Still one stream, so the switch leaves no earlier stream open beside the new one.
        EXPECT_EQ(fake_.backend.OpenCaptureCount(), 1);
        // The other page stops it.
        s.SelectPage(1);
        EXPECT_TRUE(PumpUntil([&] { return !general.IsMonitoring(); }, 30000));
        EXPECT_TRUE(PumpUntil([&] { return fake_.backend.OpenCaptureCount() == 0; }, 5000));
        s.SelectPage(0);
        EXPECT_TRUE(PumpUntil([&] { return general.IsMonitoring(); }, 30000));
        s.SendCommand(kCommandCancel);
    });
    // Cancel leaves no capture stream open.
    EXPECT_TRUE(PumpUntil([&] { return fake_.backend.OpenCaptureCount() == 0; }, 5000));
}

TEST_F(PreferencesTest, OneRecordingVolumeDefault)
{
    // With nothing stored, StoredRecordingVolume gives the default, which is 0 dB.
    EXPECT_EQ(StoredRecordingVolume(), kDefaultRecordingVolumeDb);
    EXPECT_EQ(kDefaultRecordingVolumeDb, 0);
    PreferencesSheet sheet;
    RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        EXPECT_EQ(LGetDBEditValue(&s.General(), GeneralPreferencesPage::kVolumeSlider),
                  kDefaultRecordingVolumeDb);
        s.SendCommand(kCommandCancel);
    });
    // Stored values outside the range are read as the nearest limit: -300 gives -127 and 300 gives
    // 127.
    for (const char* stored : {"-300", "300"}) {
        LSettingsSetString("Recording", "Volume", stored);
        EXPECT_EQ(StoredRecordingVolume(), stored[0] == '-' ? -127 : 127);
    }
}

// ---- Output Format ----

std::string Expanded(const char* nameTemplate, int number)
{
    // Expands one name of the template, without an extension, into a 260-byte buffer. The preview
    // test compares it with the part of the first preview line before its dot.
    char name[260] = {};
    ExpandOutputName(name, nameTemplate, number);
    return name;
}

TEST_F(PreferencesTest, ThePreviewShowsTheFirstThreeNamesOfTheTemplate)
{
    // The year is taken from local time at run time, because %YYYY% expands to the current year.
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char year[8] = {};
    std::strftime(year, sizeof year, "%Y", &local);
    const struct
    {
        const char* nameTemplate;
        int action;
        std::string expected;
    } cases[] = {
        {"Untitled %autonumber%", 0, "Untitled 01.wav\nUntitled 02.wav\nUntitled 03.wav\netc..."},
        {"Side A %autonumber%", 1, "Side A 01.mp3\nSide A 02.mp3\nSide A 03.mp3\netc..."},
        {"%autonumber% - Take", 3, "01 - Take.mp3\n02 - Take.mp3\n03 - Take.mp3\netc..."},
        {"Tape %YYYY% %AUTONUMBER%", 4,
         std::string("Tape ") + year + " 01.wav\nTape " + year + " 02.wav\nTape " + year + " 03.wav\netc..."},
        {"Plain", 2, "Plain.wav\nPlain.wav\nPlain.wav\netc..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameTemplate);
        EXPECT_EQ(OutputNamePreview(c.nameTemplate, c.action), c.expected);
        // For "Untitled %autonumber%" both sides are "Untitled 01". None of these templates
        // contains a dot of its own.
        EXPECT_EQ(c.expected.substr(0, c.expected.find('.')), Expanded(c.nameTemplate, 1));
    }
    // What the dialog shows as a text is typed: the names of the template as
    // it will be stored.
    const struct
    {
        const char* typed;
        std::string shown;
    } typed[] = {
        {"Side A %autonumber%", "Side A 01.wav\nSide A 02.wav\nSide A 03.wav\netc..."},
        {"Plain", "Plain 01.wav\nPlain 02.wav\nPlain 03.wav\netc..."},
        {"", "Untitled 01.wav\nUntitled 02.wav\nUntitled 03.wav\netc..."},
        {"Tape %YYYY%",
         std::string("Tape ") + year + " 01.wav\nTape " + year + " 02.wav\nTape " + year + " 03.wav\netc..."},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        OutputFormatSheet sheet;
        RunSheet<OutputFormatSheet>(sheet, "Output Format", 0, [&](OutputFormatSheet& s) {
            OutputFormatPage& page = s.Page();
            page.SetControlText(OutputFormatPage::kTemplateText, t.typed);
            // The preview is recomputed when the page gets kTemplateChanged.
            page.SendCommand(OutputFormatPage::kTemplateChanged);
            char shown[260] = {};
            page.GetStaticText(OutputFormatPage::kExampleText, shown);
            EXPECT_EQ(std::string(shown), t.shown);
            s.SendCommand(kCommandCancel);
        });
    }
}

TEST_F(PreferencesTest, TheTemplateIsStoredWithItsNumberAsASafeName)
{
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"Side A", "Side A %autonumber%"},
        {"", "Untitled %autonumber%"},
        {"   ", "Untitled %autonumber%"},
        {"Side B %autonumber%", "Side B %autonumber%"},
        {"..Live: 1978/10", "Live 197810 %autonumber%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The function and an OK through the dialog must give the same stored text.
        EXPECT_EQ(StoredNameTemplate(c.typed), c.stored);
        OutputFormatSheet sheet;
        EXPECT_TRUE(RunSheet<OutputFormatSheet>(sheet, "Output Format", 0, [&](OutputFormatSheet& s) {
            s.Page().SetControlText(OutputFormatPage::kTemplateText, c.typed);
            s.SendCommand(kCommandOK);
        }));
        EXPECT_EQ(Setting("OutputFormat", "FileNameFormat"), c.stored);
    }
}

// Paths are at most 259 bytes: an existing folder of 247 bytes leaves no room
// for "Untitled 01.wav", and a template of 248 characters gives names no
// file name can hold. Both are refused, saying how long they may be, and
// nothing is stored (the template is never stored cut).
TEST_F(PreferencesTest, AFolderOrTemplateThatLeavesNoRoomForANameIsRefused)
{
    // With its '/', a 247-byte folder leaves 11 bytes before 259, less than the 15 that "Untitled
    // 01.wav" needs.
    const std::string folder = quorin::test::MakeFolderOfLength(home_.Path("Music"), 247, 'd');
    ASSERT_EQ(folder.size(), 247u);
    // The stored folder is the one the template check below measures its room against.
    LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
    const std::string before = SettingsFile();
    // One existing folder of 247 bytes and one path of over 300 bytes that does not exist. Both
    // are refused by length before any creation question.
    for (const std::string& typed : {folder, home_.Path(std::string(300, 'x'))}) {
        SCOPED_TRACE(typed.size());
        PreferencesSheet sheet;
        RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
            s.General().SetControlText(GeneralPreferencesPage::kFolderText, typed.c_str());
            s.SendCommand(kCommandOK);
            EXPECT_TRUE(s.IsWindow());
        });
        // A wizard track with its number after the folder and its '/': 259 - 45.
        EXPECT_NE(boxes_.Last().find("the folder may be at most 214 bytes long; this one is " +
                                     std::to_string(typed.size()) + " bytes"),
                  std::string::npos)
            << boxes_.Last();
        EXPECT_EQ(SettingsFile(), before);
    }
    // The overlong path was never created.
    EXPECT_FALSE(IsFolder(home_.Path(std::string(300, 'x'))));

    // "Side A of the record " is 21 characters; with 227 more the template is 248.
    const std::string longTemplate = "Side A of the record " + std::string(227, 'r');
    ASSERT_EQ(longTemplate.size(), 248u);
    OutputFormatSheet sheet;
    RunSheet<OutputFormatSheet>(sheet, "Output Format", 0, [&](OutputFormatSheet& s) {
        s.Page().SetControlText(OutputFormatPage::kTemplateText, longTemplate.c_str());
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
    });
    // With its number added the names are 248 + " 10000" bytes; the path
    // leaves what the folder, its '/' and ".wav" do not take.
    const std::size_t room = 259 - home_.Path("Music/Quorin").size() - 5;
    EXPECT_NE(boxes_.Last().find("it gives names of up to 254 bytes"), std::string::npos) << boxes_.Last();
    EXPECT_NE(boxes_.Last().find("a name may be at most " + std::to_string(room) + " bytes long"),
              std::string::npos)
        << boxes_.Last();
    // The refused template leaves the file unchanged, so it is never stored cut.
    EXPECT_EQ(SettingsFile(), before);
}

// Folders of 221 to 240 bytes hold "Untitled 10000.mp3" but no wizard track
// ("side1 2026-12-13 16-56-59_SPLIT_01.wav", numbered when taken): each is
// refused, naming the longest name and how long the folder may be; one of
// 214 bytes holds them all and is taken.
TEST_F(PreferencesTest, AFolderThatCannotHoldAWizardTrackIsRefused)
{
    LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
    const std::string before = SettingsFile();
    // Each folder is made under Music to the exact byte length asked for.
    const auto folderOf = [&](std::size_t length) {
        return quorin::test::MakeFolderOfLength(home_.Path("Music"), length, 'd');
    };
    for (const std::size_t length :
         {std::size_t{221}, std::size_t{230}, std::size_t{237}, std::size_t{240}}) {
        SCOPED_TRACE(length);
        const std::string folder = folderOf(length);
        ASSERT_EQ(folder.size(), length);
        PreferencesSheet sheet;
        RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
            s.General().SetControlText(GeneralPreferencesPage::kFolderText, folder.c_str());
            s.SendCommand(kCommandOK);
            EXPECT_TRUE(s.IsWindow());
        });
        // The quoted track name is 44 bytes. With the folder's '/' that is 45, and 259 - 45 gives
        // the 214 the message states.
        for (const char* part :
             {"is too long", "side1 2026-12-13 16-56-59_SPLIT_99 10000.mp3",
              "a track of the Recording Wizard", "the folder may be at most 214 bytes long"})
            EXPECT_NE(boxes_.Last().find(part), std::string::npos) << part << "\n" << boxes_.Last();
        EXPECT_EQ(SettingsFile(), before);
    }
    const std::string fits = folderOf(214);
    // The count of boxes shown so far, so the accepted OK can be shown to raise no box.
    const std::size_t shown = boxes_.Seen().size();
    PreferencesSheet sheet;
    EXPECT_TRUE(RunSheet<PreferencesSheet>(sheet, "Quorin Preferences", 0, [&](PreferencesSheet& s) {
        s.General().SetControlText(GeneralPreferencesPage::kFolderText, fits.c_str());
        s.SendCommand(kCommandOK);
    }));
    // No new box was shown for the 214-byte folder, and it was stored.
    EXPECT_EQ(boxes_.Seen().size(), shown) << boxes_.Last();
    EXPECT_EQ(Setting("Settings", "AppOutputFolder"), fits);
}

TEST_F(PreferencesTest, OutputFormatRoundTripAndItsDiscFlags)
{
    const std::string copies = home_.Path("Copies");
    mkdir(copies.c_str(), 0755);
    const struct
    {
        int action;
        const char* burnAudio;
        const char* dataType;
    } cases[] = {{0, "<absent>", "<absent>"}, {2, "0", "0"}, {3, "0", "1"}, {4, "1", "<absent>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Deleted before each case, so a flag written for an earlier action cannot pass for this
        // one.
        LSettingsDelete("OutputFormat", "BurnAudioCD");
        LSettingsDelete("OutputFormat", "DataCDType");
        OutputFormatSheet sheet;
        EXPECT_TRUE(RunSheet<OutputFormatSheet>(sheet, "Output Format", 0, [&](OutputFormatSheet& s) {
            OutputFormatPage& page = s.Page();
            page.SelectPullDownItem(OutputFormatPage::kActionList, c.action);
            page.SendCommand(OutputFormatPage::kActionChanged);
            page.SetCheck(OutputFormatPage::kMakeCopyCheck, true);
            page.SetControlText(OutputFormatPage::kCopyFolderText, copies.c_str());
            page.SetControlText(OutputFormatPage::kTemplateText, "Side A");
            s.SendCommand(kCommandOK);
        }));
        EXPECT_EQ(LSettingsGetInt("OutputFormat", "OutputFormatNum", 0), c.action);
        EXPECT_EQ(Setting("OutputFormat", "BurnAudioCD"), c.burnAudio);
        EXPECT_EQ(Setting("OutputFormat", "DataCDType"), c.dataType);
        EXPECT_EQ(Setting("OutputFormat", "MakeCopy"), "1");
        EXPECT_EQ(Setting("OutputFormat", "OutputFolder"), copies);
    }
    const std::string before = SettingsFile();
    OutputFormatSheet again;
    EXPECT_FALSE(RunSheet<OutputFormatSheet>(again, "Output Format", 0, [&](OutputFormatSheet& s) {
        OutputFormatPage& page = s.Page();
        // The last case, item 4, is what the dialog shows again, with the template as stored with
        // its number.
        EXPECT_EQ(page.GetPullDownSelection(OutputFormatPage::kActionList), 4);
        EXPECT_TRUE(page.GetCheck(OutputFormatPage::kMakeCopyCheck));
        EXPECT_EQ(Text(page, OutputFormatPage::kCopyFolderText), copies);
        EXPECT_EQ(Text(page, OutputFormatPage::kTemplateText), "Side A %autonumber%");
        // Changed and then cancelled; the file must stay byte for byte the same.
        page.SelectPullDownItem(OutputFormatPage::kActionList, 0);
        page.SetControlText(OutputFormatPage::kTemplateText, "Other");
        s.SendCommand(kCommandCancel);
    }));
    EXPECT_EQ(SettingsFile(), before);
}

// The copy folder picked with Browse is kept at once: cancelling the dialog
// afterwards does not undo it (the rest of the dialog is still stored on OK
// only). A chooser closed with Cancel changes nothing.
TEST_F(PreferencesTest, TheCopyFolderChosenWithBrowseIsStoredAtOnce)
{
    const std::string chosen = home_.Path("Chosen Copies");
    mkdir(chosen.c_str(), 0755);
    // A known earlier copy folder, so a rejected chooser can be shown to keep it.
    LSettingsSetString("OutputFormat", "OutputFolder", home_.Path("Music").c_str());
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        OutputFormatSheet sheet;
        EXPECT_FALSE(RunSheet<OutputFormatSheet>(sheet, "Output Format", 0, [&](OutputFormatSheet& s) {
            OutputFormatPage& page = s.Page();
            page.SetCheck(OutputFormatPage::kMakeCopyCheck, true);
            page.SendCommand(OutputFormatPage::kMakeCopyCheck);
            page.SetControlText(OutputFormatPage::kTemplateText, "Other");
            // The timer keeps firing every 10 ms while the chooser is open; the flag makes it
            // answer only once.
            bool answered = false;
            QTimer chooser;
            QObject::connect(&chooser, &QTimer::timeout, [&] {
                // Answers the chooser while it runs as a modal dialog inside the browse command.
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr || !dialog->isVisible() || answered)
                    return;
                answered = true;
                EXPECT_EQ(dialog->windowTitle(), "Locate output folder...");
                if (accept) {
                    // Opened, with nothing in it selected: the folder itself.
                    dialog->setDirectory(QString::fromStdString(chosen));
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    static_cast<QDialog*>(dialog)->reject();
                }
            });
            chooser.start(10);
            // Returns only after the chooser has closed, so answered is already set when it is
            // checked below.
            page.SendCommand(OutputFormatPage::kCopyFolderBrowse);
            EXPECT_TRUE(answered);
            EXPECT_EQ(Text(page, OutputFormatPage::kCopyFolderText), accept ? chosen : home_.Path("Music"));
            s.SendCommand(kCommandCancel);
        }));
        // The chosen folder is stored although the sheet was cancelled. The copy flag and the
        // template, set in the same window, are not.
        EXPECT_EQ(Setting("OutputFormat", "OutputFolder"), accept ? chosen : home_.Path("Music"));
        EXPECT_EQ(Setting("OutputFormat", "MakeCopy"), "<absent>");
        EXPECT_EQ(Setting("OutputFormat", "FileNameFormat"), "<absent>");
    }
}

TEST_F(PreferencesTest, AnUnwritableCopyFolderChangesNoOutputFormatSetting)
{
    const std::string before = SettingsFile();
    OutputFormatSheet sheet;
    RunSheet<OutputFormatSheet>(sheet, "Output Format", 0, [&](OutputFormatSheet& s) {
        OutputFormatPage& page = s.Page();
        // Action 2, a copy folder of /proc that cannot be written, and a template: none of them is
        // stored.
        page.SelectPullDownItem(OutputFormatPage::kActionList, 2);
        page.SetCheck(OutputFormatPage::kMakeCopyCheck, true);
        page.SetControlText(OutputFormatPage::kCopyFolderText, "/proc");
        page.SetControlText(OutputFormatPage::kTemplateText, "Side A");
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
    });
    EXPECT_EQ(boxes_.Last(),
              "The specified make copies path \"/proc\" is not a folder or it is not writable for "
              "you! Please choose another one .");
    EXPECT_EQ(SettingsFile(), before);
}

// With the default format a copy may be named "Untitled 10000 - 9999.mp3"
// (25 bytes): a copy folder of 234 bytes cannot hold it and is refused,
// saying how long it may be; one of 233 is taken.
TEST_F(PreferencesTest, ACopyFolderTooLongForACopysNameIsRefused)
{
    const auto folderOf = [&](std::size_t length) {
        return quorin::test::MakeFolderOfLength(home_.Path("Copies"), length, 'c');
    };
    const std::string before = SettingsFile();
    // "Untitled 10000 - 9999.mp3" is 25 bytes. With the '/', 259 - 26 leaves 233 for the folder,
    // so 234 is refused.
    const std::string tooLong = folderOf(234);
    OutputFormatSheet refusing;
    RunSheet<OutputFormatSheet>(refusing, "Output Format", 0, [&](OutputFormatSheet& s) {
        s.Page().SetCheck(OutputFormatPage::kMakeCopyCheck, true);
        s.Page().SetControlText(OutputFormatPage::kCopyFolderText, tooLong.c_str());
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
        // Cancel closes the sheet that the refusal left open.
        s.SendCommand(kCommandCancel);
    });
    for (const char* part : {"is too long", "\"Untitled 10000 - 9999.mp3\" (25 bytes)",
                             "the folder may be at most 233 bytes long; this one is 234 bytes"})
        EXPECT_NE(boxes_.Last().find(part), std::string::npos) << part << "\n" << boxes_.Last();
    EXPECT_EQ(SettingsFile(), before);

    const std::string fits = folderOf(233);
    const std::size_t shown = boxes_.Seen().size();
    OutputFormatSheet taking;
    EXPECT_TRUE(RunSheet<OutputFormatSheet>(taking, "Output Format", 0, [&](OutputFormatSheet& s) {
        s.Page().SetCheck(OutputFormatPage::kMakeCopyCheck, true);
        s.Page().SetControlText(OutputFormatPage::kCopyFolderText, fits.c_str());
        s.SendCommand(kCommandOK);
    }));
    // No new box was shown, and the 233-byte folder and the copy flag were stored.
    EXPECT_EQ(boxes_.Seen().size(), shown) << boxes_.Last();
    EXPECT_EQ(Setting("OutputFormat", "OutputFolder"), fits);
    EXPECT_EQ(Setting("OutputFormat", "MakeCopy"), "1");

    // A longer format typed with it in the same window is the one the
    // copies are named by: the same folder no longer holds them.
    OutputFormatSheet withLongerNames;
    RunSheet<OutputFormatSheet>(withLongerNames, "Output Format", 0, [&](OutputFormatSheet& s) {
        // "Side A of 10000 - 9999.mp3" is 26 bytes, which leaves room for at most 232 bytes of
        // folder, so the stored 233-byte folder is refused now.
        s.Page().SetControlText(OutputFormatPage::kTemplateText, "Side A of %autonumber%");
        s.SendCommand(kCommandOK);
        EXPECT_TRUE(s.IsWindow());
        s.SendCommand(kCommandCancel);
    });
    EXPECT_NE(boxes_.Last().find("\"Side A of 10000 - 9999.mp3\" (26 bytes)"), std::string::npos)
        << boxes_.Last();
    // The format was never changed: the refused one is not stored either.
    EXPECT_EQ(Setting("OutputFormat", "FileNameFormat"), "<absent>");
}

TEST_F(PreferencesTest, ChangesAreWrittenTogether)
{
    // Changes are collected in memory and written to the file only by Commit.
    PreferenceChanges changes;
    changes.Set("Settings", "RecordTone", "1");
    changes.SetInt("Recording", "Volume", -4);
    changes.SetFlag("OutputFormat", "MakeCopy", true);
    changes.Set("Settings", "RecordTone", "0"); // the later value wins
    // Setting the same key twice keeps the later value; a key never set is not found.
    EXPECT_STREQ(changes.Find("Settings", "RecordTone"), "0");
    EXPECT_EQ(changes.Find("Settings", "MinTime"), nullptr);
    // Another process's value written meanwhile is kept.
    LSettingsSetString("Settings", "MinTime", "9");
    ASSERT_TRUE(changes.Commit());
    EXPECT_EQ(Setting("Settings", "RecordTone"), "0");
    EXPECT_EQ(Setting("Recording", "Volume"), "-4");
    EXPECT_EQ(Setting("OutputFormat", "MakeCopy"), "1");
    // Commit writes only the keys it holds, so the value written directly stays.
    EXPECT_EQ(Setting("Settings", "MinTime"), "9");

    const struct
    {
        const char* stored; // null: absent
        bool absentOn;
        bool on;
    } flags[] = {{nullptr, false, false}, {nullptr, true, true}, {"0", true, false},  {"", true, true},
                 {"", false, false},      {"1", false, true},    {"yes", false, true}};
    for (const auto& f : flags) {
        // Deleted first, so a row that stores nothing is not read with the previous row's value.
        LSettingsDelete("Wizard", "Flag");
        if (f.stored != nullptr)
            LSettingsSetString("Wizard", "Flag", f.stored);
        EXPECT_EQ(PreferenceFlagOn("Wizard", "Flag", f.absentOn), f.on)
            << (f.stored ? f.stored : "absent") << " " << f.absentOn;
    }
}

} // namespace

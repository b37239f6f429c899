/*
 * Runs the "General" preferences page: the recording output folder, the sound input device and
 * channel, the recording volume with a live input level meter, the start/stop tone and a minimum
 * recording time. While the page is shown, a recorder feeds the meter: StartMonitoring runs when
 * the page appears and again after any device, channel or volume change. StopMonitoring runs when
 * the page is left, destroyed or deleted. Gather checks the page and adds its values to a
 * PreferenceChanges; a false return keeps the sheet open. storedFolder_, hasInputs_, monitoring_
 * and folderChanged_ carry state between these steps.
 */
#include "app/program/preferences/GeneralPreferencesPage.h"

#include "app/program/preferences/OutputFolders.h"
#include "app/program/preferences/WindowPullDowns.h"
#include "app/program/recording/RecordingInput.h"
#include "app/queue/OutputNames.h"
#include "audio/core/LSoundSink.h"
#include "audio/devices/LSoundDeviceControls.h"
#include "audio/effects/LRestorationTasks.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LDBEdit.h"
#include "gui/controls/LPaintControl.h"
#include "gui/framework/LFilePanels.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Monitoring runs at most this long (sixty hours): for a page, for ever.
constexpr int64_t kMonitorSilenceMs = 216000000;
// The shortest recording time allowed. Gather refuses anything lower, and OnCreate raises a stored
// MinTime to it.
constexpr int kMinimumRecordingSeconds = 2;
// The slider's usual limits in dB. OnCreate widens them to take in a stored volume outside them.
constexpr int8_t kVolumeSliderLow = -36;
constexpr int8_t kVolumeSliderHigh = 12;

// The first text gets the folder through its %s and is for a path that cannot be used; the second
// asks whether to create a folder that does not exist.
const FolderQuestion kRecordingFolderTexts = {
    "General Setting: The specified recording path \"%s\" is not a folder or it is not writable for you! "
    "Please choose another one or leave it blank to reset to default folder.",
    "General : The recording output folder you specified does not exist. Would you like to create it?",
    // Its missing parents are made with it, as for the copy folder: the
    // user has agreed to have the folder, wherever it is to go.
    true,
};

// The recording output folder: a field and its browse button, always in use.
OutputFormatControls FolderControls()
{
    // Only the folder field and its browse button are filled in, since this page uses only the
    // panel's folder controls.
    OutputFormatControls controls;
    controls.folderText = GeneralPreferencesPage::kFolderText;
    controls.folderTextPlace = {20, 42, 492, 24};
    controls.folderBrowse = GeneralPreferencesPage::kFolderBrowse;
    controls.browseText = "Browse...";
    controls.folderBrowsePlace = {522, 42, 110, 24};
    controls.browsePrompt = "Select Output Folder...";
    return controls;
}

void Builder(LWindow* window, int, int, int)
{
    static_cast<GeneralPreferencesPage*>(window)->Layout();
}

// Strips leading and trailing spaces, tabs, CR and LF. "  /a/b \n" gives "/a/b", and a text of
// nothing but these characters gives "".
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

GeneralPreferencesPage::GeneralPreferencesPage() : folder_(this, FolderControls()) {}

// Repeats OnDestroy's steps and then destroys the meter. StopMonitoring can run twice, as it stops
// the recorder only while it is running or monitoring.
GeneralPreferencesPage::~GeneralPreferencesPage()
{
    StopMonitoring();
    recorder_.SetListener(nullptr, nullptr);
    meter_.Destroy();
}

const LDialogTemplate* GeneralPreferencesPage::Template()
{
    static const LDialogTemplate dialogTemplate{652, 360, "General", false, Builder};
    return &dialogTemplate;
}

void GeneralPreferencesPage::Layout()
{
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    auto label = [&](int id, const char* text, double y) {
        AddStaticText(id, text);
        place(id, 20, y, 196, 21);
    };
    label(kFolderLabel, "Recording output folder:", 18);
    folder_.AddFolderControls();

    label(kDeviceLabel, "Sound record device:", 88);
    AddPullDownList(kDeviceList, kDeviceChanged);
    place(kDeviceList, 222, 86, 410, 24);
    label(kChannelLabel, "Sound input channel:", 120);
    AddPullDownList(kChannelList, kChannelChanged);
    place(kChannelList, 222, 118, 410, 24);

    label(kVolumeLabel, "Recording volume level:", 156);
    LAddDBEditControl(this, kVolumeSlider);
    place(kVolumeSlider, 222, 154, 410, 25);
    AddStaticText(kVolumeScale, "|-       low       -|-        good        -|-       high      -|");
    SetStaticTextStyle(kVolumeScale, 0, 1);
    place(kVolumeScale, 222, 180, 410, 18);
    label(kLevelLabel, "Input level:", 206);
    LAddPaintControl(this, kLevelMeter);
    place(kLevelMeter, 222, 208, 410, 16);

    AddCheckBox(kToneCheck, "Play a tone when recording starts and stops");
    place(kToneCheck, 20, 254, 612, 22);
    AddCheckBox(kMinTimeCheck, "Discard recorded files that are shorter than:");
    place(kMinTimeCheck, 20, 288, 340, 22);
    AddUpDown(kMinTimeInput, false);
    place(kMinTimeInput, 366, 286, 70, 25);
    AddStaticText(kMinTimeUnit, "seconds");
    place(kMinTimeUnit, 444, 288, 100, 21);
}

void GeneralPreferencesPage::OnCreate()
{
    CreateTooltip();
    char stored[kLPathSize] = {};
    LSettingsGetString("Settings", "AppOutputFolder", "", stored);
    // The raw stored setting, which may be empty, while the field shows the folder in use.
    // GatherFolder uses this difference to decide what a blank field means.
    storedFolder_ = stored;
    char folder[kLPathSize] = {};
    GetAppOutputFolder(folder);
    folder_.SetFolderText(folder);

    char device[260] = {};
    LSettingsGetString("Settings", "SoundInDevice", "", device);
    LSoundInputSelection chosen;
    // The device is looked up by its stored name and stored channel item. If that selection does
    // not hold (device below 0), the default input is used.
    LSoundInputSelectByName(chosen, device, StoredInputChannelItem());
    LSoundInputSelection valid;
    LSoundInputValidateSelection(valid, chosen);
    if (valid.device < 0)
        valid = LSoundInputDefaultSelection();
    WindowPullDowns lists(*this);
    LFillSoundInputControls(lists, kDeviceList, kChannelList, valid);
    if (GetPullDownItemCount(kDeviceList) == 0) {
        // Said rather than shown as an empty list; nothing is stored for it.
        AddPullDownItem(kDeviceList, "No recording device found");
        SelectPullDownItem(kDeviceList, 0);
        EnableControl(kDeviceList, false);
        EnableControl(kChannelList, false);
        // With no inputs, StartMonitoring and Gather leave the placeholder item alone.
        hasInputs_ = false;
    }

    // The slider covers the useful range, and a stored value outside it too,
    // so that opening and confirming never changes a volume nobody touched.
    const int volume = StoredRecordingVolume();
    // A stored -50 gives a range of -50 to 12; a stored 20 gives -36 to 20.
    LCreateDBEdit(this, kVolumeSlider);
    LSetDBEditRange(this, kVolumeSlider, static_cast<int8_t>(std::min<int>(kVolumeSliderLow, volume)),
                    static_cast<int8_t>(std::max<int>(kVolumeSliderHigh, volume)));
    LSetDBEditValue(this, kVolumeSlider, static_cast<int8_t>(volume));
    LSetDBEditCommand(this, kVolumeSlider, kVolumeChanged);

    meter_.Attach(this, kLevelMeter);
    meter_.Clear();
    EnableControl(kLevelMeter, false);
    recorder_.SetListener(static_cast<LSoundRecorderListener*>(this), nullptr);

    SetCheck(kToneCheck, PreferenceFlagOn("Settings", "RecordTone"));
    SetCheck(kMinTimeCheck, PreferenceFlagOn("Settings", "UseMinTime"));
    // Below two seconds can be typed so that the refusal can say why.
    SetUpDownRange(kMinTimeInput, 0, 99, 1);
    // A missing MinTime shows 2. A stored 0 shows 2 and a stored 150 shows 99.
    SetUpDownValue(kMinTimeInput, std::clamp(LSettingsGetInt("Settings", "MinTime", kMinimumRecordingSeconds),
                                             kMinimumRecordingSeconds, 99));
}

void GeneralPreferencesPage::OnDestroy()
{
    StopMonitoring();
    recorder_.SetListener(nullptr, nullptr);
}

// The meter runs only while the page is on show.
void GeneralPreferencesPage::OnPageShown()
{
    StartMonitoring();
}

void GeneralPreferencesPage::OnLeave()
{
    StopMonitoring();
}

// Any earlier run is stopped first. The slider's dB value is then applied to the selected input,
// and recording starts into a counting sink at 44100 Hz, 2 channels, with levels arriving through
// OnLevels. With no usable input, monitoring_ stays false, a warning is logged and the meter stays
// disabled.
bool GeneralPreferencesPage::StartMonitoring()
{
    StopMonitoring();
    WindowPullDowns lists(*this);
    LSoundInputSelection selection;
    LReadSoundInputControls(lists, kDeviceList, kChannelList, selection);
    if (hasInputs_ && selection.device >= 0) {
        LSoundInputSetVolumeDb(selection, static_cast<int8_t>(LGetDBEditValue(this, kVolumeSlider)));
        recorder_.SetSelection(selection);
        LSoundSinkPtr sink(new LCountingSoundSink(44100, 2));
        monitoring_ = recorder_.Start(sink, 0, -127, kMonitorSilenceMs, kRecorderStartRecording);
    }
    if (!monitoring_)
        LLogWarning("Preferences: the sound input cannot be opened for its level meter");
    meter_.Clear();
    EnableControl(kLevelMeter, monitoring_);
    return monitoring_;
}

void GeneralPreferencesPage::StopMonitoring()
{
    // The recorder is also stopped when monitoring_ is false but the recorder reports any state
    // other than stopped.
    if (monitoring_ || recorder_.GetState() != kRecorderStopped)
        recorder_.Stop();
    monitoring_ = false;
}

void GeneralPreferencesPage::OnLevels(const LSoundLevelRecord* levels, void*)
{
    OnRecorderLevels(levels);
}

void GeneralPreferencesPage::OnRecorderLevels(const LSoundLevelRecord* levels)
{
    // Levels are dropped when null or once monitoring has been stopped.
    if (levels != nullptr && monitoring_)
        meter_.SetLevels(levels);
}

// The seconds input, its field and its unit are usable only while the discard box is checked.
void GeneralPreferencesPage::UpdateControls()
{
    const bool minTime = GetCheck(kMinTimeCheck);
    for (int id : {kMinTimeInput, kMinTimeField, kMinTimeUnit})
        EnableControl(id, minTime);
}

void GeneralPreferencesPage::OnCommand(int command, int extra)
{
    // The folder panel sees each command first. A command it handles only refreshes the controls.
    if (folder_.OnCommand(command)) {
        if (IsVisible())
            UpdateControls();
        return;
    }
    switch (command) {
    case kDeviceChanged: {
        WindowPullDowns lists(*this);
        // The channel list is refilled for the new device before monitoring restarts, so the
        // restart reads a channel of that device.
        LFillSoundInputChannelList(lists, kDeviceList, kChannelList);
        StartMonitoring();
        break;
    }
    case kChannelChanged:
    case kVolumeChanged:
        StartMonitoring();
        break;
    case kMinTimeCheck:
        break;
    default:
        LPropertyPage::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

void GeneralPreferencesPage::OnHelp()
{
    LOpenHelpTopic("options");
}

// There are three ways through. A blank field with a stored folder keeps the folder in use and
// stores nothing. A blank field with nothing stored stores the app data folder, or refuses if that
// folder cannot be found. A typed folder is stored after its checks.
bool GeneralPreferencesPage::GatherFolder(PreferenceChanges& changes)
{
    std::string field = Trimmed(folder_.FolderText());
    if (field.empty()) {
        if (!storedFolder_.empty()) {
            // Blank keeps the folder in use; the field shows it again.
            char folder[kLPathSize] = {};
            GetAppOutputFolder(folder);
            folder_.SetFolderText(folder);
            return true;
        }
        char appData[kLPathSize] = {};
        if (!LGetAppDataFolder(appData))
            return false;
        changes.Set("Settings", "AppOutputFolder", appData);
        folderChanged_ = true;
        return true;
    }
    // Trailing slashes go, but the first character stays: "/a/b//" becomes "/a/b" and "/" stays
    // "/".
    while (field.size() > 1 && field.back() == '/')
        field.pop_back();
    // In showing mode the folder is added as typed, with none of the checks or questions below.
    if (changes.showing) {
        changes.Set("Settings", "AppOutputFolder", field.c_str());
        return true;
    }
    // Refused before anything is made: a folder that leaves no room for a
    // name would keep every recording out of it.
    char nameTemplate[kLPathSize] = {};
    StoredOutputNameTemplate(nameTemplate);
    if (const std::string tooLong = FolderTooLongText(field, nameTemplate); !tooLong.empty()) {
        LMessageBox box(GetView(), tooLong.c_str(), "Quorin Dizer od OD Udivezeve");
        box.style = LMessageBoxCriticalStyle;
        box.SetButton(1, "OK");
        box.Show();
        return false;
    }
    if (CheckFolderForUse(GetView(), field, kRecordingFolderTexts) != FolderCheck::kAccepted)
        return false;
    char current[kLPathSize] = {};
    GetAppOutputFolder(current);
    changes.Set("Settings", "AppOutputFolder", field.c_str());
    // Retyping the folder already in use stores it but leaves folderChanged_ false.
    folderChanged_ = field != current;
    return true;
}

bool GeneralPreferencesPage::Gather(PreferenceChanges& changes)
{
    // Reset on each call, so only this Gather's folder sets it.
    folderChanged_ = false;
    if (!GatherFolder(changes))
        return false;
    const int minTime = GetUpDownValue(kMinTimeInput);
    // Only a checked box with fewer than two seconds is refused, and the field is put back to two.
    // With the box unchecked, MinTime is not stored at all.
    if (!changes.showing && GetCheck(kMinTimeCheck) && minTime < kMinimumRecordingSeconds) {
        SetUpDownValue(kMinTimeInput, kMinimumRecordingSeconds);
        ShowBubbleTip(kMinTimeField,
                      "The minimum recording time is two seconds\nYou cannot set a recording to "
                      "be less than two seconds long.");
        return false;
    }

    WindowPullDowns lists(*this);
    LSoundInputSelection selection;
    LReadSoundInputControls(lists, kDeviceList, kChannelList, selection);
    // Device and channel are stored only for a real input, never for the "No recording device
    // found" placeholder. The channel item is stored together with kChannelItemMarkKey set to 1.
    if (hasInputs_ && selection.device >= 0) {
        changes.Set("Settings", "SoundInDevice", LSoundInputGetDeviceName(selection.device).c_str());
        changes.SetInt("Settings", "SoundInDeviceChannel", LSoundInputItemForSelection(selection));
        changes.SetInt("Settings", kChannelItemMarkKey, 1);
        changes.Tie("Settings", "SoundInDeviceChannel", "Settings", kChannelItemMarkKey);
    }
    // The slider value is clamped to the int8 range that the slider itself uses.
    changes.SetInt("Recording", "Volume", std::clamp(LGetDBEditValue(this, kVolumeSlider), -127, 127));
    changes.SetFlag("Settings", "RecordTone", GetCheck(kToneCheck));
    changes.SetFlag("Settings", "UseMinTime", GetCheck(kMinTimeCheck));
    if (GetCheck(kMinTimeCheck))
        changes.SetInt("Settings", "MinTime", std::max(minTime, kMinimumRecordingSeconds));
    return true;
}

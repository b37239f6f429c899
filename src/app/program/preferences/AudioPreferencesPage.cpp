#include "app/program/preferences/AudioPreferencesPage.h"

#include "audio/effects/LRestorationChain.h"
#include "burn/disc/LDiscServices.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

const char* const kSourceTexts[] = {"Vinyl", "Cassette", nullptr};
const char* const kSpeedTexts[] = {"33/45/78 RPM", "33 RPM Played at 45 RPM", "78 RPM Played at 45 RPM",
                                   nullptr};
const char* const kConnectionTexts[] = {"Via Amp or Pre-Amp", "Direct Phono to Computer", nullptr};

// Each box with its setting and the tool's place in the one reading.
struct RestorationBox
{
    int id;
    const char* name;
    bool LRestorationFlags::*flag;
};
constexpr RestorationBox kRestorationBoxes[] = {
    {AudioPreferencesPage::kDcOffsetCheck, kDcOffsetSetting, &LRestorationFlags::dcOffset},
    {AudioPreferencesPage::kHighPassCheck, kHighPassSetting, &LRestorationFlags::highPass},
    {AudioPreferencesPage::kRiaaCheck, kEqualizationSetting, &LRestorationFlags::riaa},
    {AudioPreferencesPage::kClickPopCheck, kClickPopSetting, &LRestorationFlags::clickPop},
    {AudioPreferencesPage::kNoiseReduceCheck, kNoiseReduceSetting, &LRestorationFlags::noiseReduction},
    {AudioPreferencesPage::kNormalizeCheck, kNormalizationSetting, &LRestorationFlags::normalize},
};

const OutputFormatControls kOutputControls = {
    .actionList = AudioPreferencesPage::kActionList,
    .actionChanged = AudioPreferencesPage::kActionChanged,
    .actionListPlace = {222, 186, 410, 24},
    .formatSettings = AudioPreferencesPage::kFormatSettings,
    .formatSettingsPlace = {482, 218, 150, 24},
    .makeCopyCheck = AudioPreferencesPage::kMakeCopyCheck,
    .makeCopyText = "Make copy to:",
    .makeCopyPlace = {20, 254, 196, 22},
    .folderText = AudioPreferencesPage::kCopyFolderText,
    .folderTextPlace = {222, 252, 290, 24},
    .folderBrowse = AudioPreferencesPage::kCopyFolderBrowse,
    .browseText = "Browse...",
    .folderBrowsePlace = {522, 252, 110, 24},
    .browsePrompt = "Locate output folder...",
};

void Builder(LWindow* window, int, int, int)
{
    static_cast<AudioPreferencesPage*>(window)->Layout();
}

} // namespace

AudioPreferencesPage::AudioPreferencesPage() : output_(this, kOutputControls) {}

const LDialogTemplate* AudioPreferencesPage::Template()
{
    static const LDialogTemplate dialogTemplate{652, 460, "Audio Settings", false, Builder};
    return &dialogTemplate;
}

void AudioPreferencesPage::Layout()
{
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    auto row = [&](int labelId, const char* label, int listId, int command, double y) {
        AddStaticText(labelId, label);
        place(labelId, 20, y + 2, 196, 21);
        AddPullDownList(listId, command);
        place(listId, 222, y, 410, 24);
    };
    row(kSourceLabel, "Recording source:", kSourceList, kSourceChanged, 16);
    row(kSpeedLabel, "Recording speed:", kSpeedList, kSpeedChanged, 48);
    row(kConnectionLabel, "Connection mode:", kConnectionList, kConnectionChanged, 80);
    row(kBurnerLabel, "CD/DVD burning:", kBurnerList, kBurnerChanged, 112);
    AddStaticText(kNoiseLabel, "Noise floor(-60 to 12):");
    place(kNoiseLabel, 20, 146, 196, 21);
    AddUpDown(kNoiseInput, false);
    place(kNoiseInput, 222, 144, 80, 25);
    AddStaticText(kNoiseUnit, "dB");
    place(kNoiseUnit, 310, 146, 40, 21);

    AddStaticText(kActionLabel, "Post-recording action:");
    place(kActionLabel, 20, 188, 196, 21);
    output_.AddActionControls();
    output_.AddFolderControls();

    AddGroupBox(kRestorationGroup, "Audio restoration");
    place(kRestorationGroup, 20, 294, 612, 140);
    const struct
    {
        int id;
        const char* text;
        double x, y;
    } checks[] = {
        {kDcOffsetCheck, "DC offset correction", 36, 324},
        {kHighPassCheck, "High pass filter", 36, 358},
        {kRiaaCheck, "RIAA EQ", 36, 392},
        {kClickPopCheck, "Auto click/pop reduction", 336, 324},
        {kNoiseReduceCheck, "Noise reduction", 336, 358},
        {kNormalizeCheck, "Normalization", 336, 392},
    };
    for (const auto& check : checks) {
        AddCheckBox(check.id, check.text);
        place(check.id, check.x, check.y, 280, 22);
    }
}

void AudioPreferencesPage::OnCreate()
{
    CreateTooltip();
    AddPullDownItems(kSourceList, kSourceTexts);
    AddPullDownItems(kSpeedList, kSpeedTexts);
    AddPullDownItems(kConnectionList, kConnectionTexts);

    const LRecordingSourceChoice source = LReadRecordingSource();
    SelectPullDownItem(kSourceList, source.vinyl ? 0 : 1);
    SelectPullDownItem(kSpeedList, LSettingsGetNumber(kRecordingSpeedNumber));
    SelectPullDownItem(kConnectionList, source.directPhono ? 1 : 0);

    // The drives are only shown here: which one burns is the burn settings' choice.
    LBurnDriveList drives;
    LLocalProcessContext context;
    LScanBurnDrives(&context, LProgramBurnBackend(), drives);
    for (uint32_t i = 0; i < drives.count; ++i)
        AddPullDownItem(kBurnerList,
                        (std::string(drives.drives[i].vendor) + " " + drives.drives[i].product).c_str());
    const int drive = LSettingsGetInt("CDRecorder", "CDDrive", 0);
    if (drives.count == 0)
        AddPullDownItem(kBurnerList, "No CD/DVD burner found");
    SelectPullDownItem(kBurnerList, drive >= 0 && drive < drives.count ? drive : 0);
    EnableControl(kBurnerList, false);

    acceptedNoiseFloor_ = LSettingsGetNumber(kNoiseFloorNumber);
    // The arrows stop at the limits. A stored floor outside them is still
    // shown as it is (the field would bring it into its range): the range
    // reaches out to it until a floor inside the limits is shown.
    SetUpDownRange(kNoiseInput, std::min(kNoiseFloorLow, acceptedNoiseFloor_),
                   std::max(kNoiseFloorHigh, acceptedNoiseFloor_), 1);
    checkingNoise_ = true;
    SetUpDownValue(kNoiseInput, acceptedNoiseFloor_);
    checkingNoise_ = false;

    output_.LoadAction();
    output_.LoadCopyFolder();

    // What the boxes show is what the conversion does for this source.
    const LRestorationFlags flags = LReadRestorationFlags(source);
    for (const RestorationBox& box : kRestorationBoxes)
        ShowRestorationCheck(box.id, flags.*box.flag);
    shownSource_ = source;
}

void AudioPreferencesPage::ShowRestorationCheck(int id, bool on)
{
    SetCheck(id, on);
    shownChecks_[id] = on;
}

void AudioPreferencesPage::UpdateControls()
{
    const bool vinyl = IsVinyl();
    EnableControl(kSpeedList, vinyl);
    EnableControl(kSpeedLabel, vinyl);
    EnableControl(kConnectionList, vinyl);
    EnableControl(kConnectionLabel, vinyl);
    // A box the chosen source comes to allow shows what the conversion
    // would do with it; one it keeps out is off and greyed.
    const LRecordingSourceChoice source = ChosenSource();
    const LRestorationFlags flags = LReadRestorationFlags(source);
    if (source.AllowsRiaa() != shownSource_.AllowsRiaa())
        ShowRestorationCheck(kRiaaCheck, flags.riaa);
    if (source.AllowsClickPop() != shownSource_.AllowsClickPop())
        ShowRestorationCheck(kClickPopCheck, flags.clickPop);
    shownSource_ = source;
    EnableControl(kRiaaCheck, source.AllowsRiaa());
    EnableControl(kClickPopCheck, source.AllowsClickPop());
    output_.UpdateControls();
}

bool AudioPreferencesPage::IsAcceptableNoiseText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return true;
    const char* p = text;
    if (*p == '-')
        ++p;
    if (*p == '\0' || std::strlen(p) > 4)
        return false;
    for (const char* d = p; *d != '\0'; ++d)
        if (!std::isdigit(static_cast<unsigned char>(*d)))
            return false;
    const int value = std::atoi(text);
    return value >= kNoiseFloorLow && value <= kNoiseFloorHigh;
}

void AudioPreferencesPage::CheckTypedNoiseFloor()
{
    if (checkingNoise_)
        return;
    char text[64] = {};
    GetControlTextN(kNoiseField, text, sizeof text);
    // An emptied field and a lone minus sign are a number on its way (a
    // noise floor is mostly negative): only what follows them is judged.
    if (text[0] == '\0' || std::strcmp(text, "-") == 0)
        return;
    if (IsAcceptableNoiseText(text)) {
        acceptedNoiseFloor_ = std::atoi(text);
        SetUpDownRange(kNoiseInput, kNoiseFloorLow, kNoiseFloorHigh, 1);
        return;
    }
    // A value shown from the settings may lie outside the range: only a
    // change to another unacceptable text is refused here.
    const int shown = std::atoi(text);
    if (shown == acceptedNoiseFloor_)
        return;
    // An arrow, clicked or as the Up or Down key, steps by one: past a limit
    // it stays at the limit, and from a stored floor outside the limits it
    // lands on the nearest one when it steps towards them. Either way
    // without a word, as nothing was typed.
    if (std::abs(shown - acceptedNoiseFloor_) == 1) {
        const int nearest = std::clamp(acceptedNoiseFloor_, kNoiseFloorLow, kNoiseFloorHigh);
        if (std::abs(shown - nearest) < std::abs(acceptedNoiseFloor_ - nearest)) {
            acceptedNoiseFloor_ = nearest;
            SetUpDownRange(kNoiseInput, kNoiseFloorLow, kNoiseFloorHigh, 1);
        }
        checkingNoise_ = true;
        SetUpDownValue(kNoiseInput, acceptedNoiseFloor_);
        checkingNoise_ = false;
        return;
    }
    checkingNoise_ = true;
    SetUpDownValue(kNoiseInput, acceptedNoiseFloor_);
    checkingNoise_ = false;
    ShowBubbleTip(kNoiseField, "Please enter a number between -60 and 12");
}

void AudioPreferencesPage::OnCommand(int command, int extra)
{
    if (output_.OnCommand(command)) {
        if (IsVisible())
            UpdateControls();
        return;
    }
    switch (command) {
    case kSourceChanged:
    case kSpeedChanged:
    case kConnectionChanged:
    case kActionChanged:
    case kBurnerChanged:
    case kMakeCopyCheck:
        break;
    case kNoiseInput:
    case kNoiseField: // the Up and Down keys set the field's value
        CheckTypedNoiseFloor();
        break;
    default:
        LPropertyPage::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

void AudioPreferencesPage::OnHelp()
{
    LOpenHelpTopic("audiooptions");
}

bool AudioPreferencesPage::Gather(PreferenceChanges& changes)
{
    UpdateControls();
    changes.SetFlag("RecordingSource", "Vinyl", IsVinyl());
    changes.SetInt("RecordingSource", "RecordingSpeed", std::max(0, GetPullDownSelection(kSpeedList)));
    if (!output_.GatherCopyFolder(changes, false))
        return false;
    changes.SetFlag("RecordingSource", "Amp", !IsDirectPhono());

    char text[64] = {};
    GetControlTextN(kNoiseField, text, sizeof text);
    if (text[0] != '\0') {
        if (!changes.showing && !IsAcceptableNoiseText(text) && std::atoi(text) != acceptedNoiseFloor_) {
            SetFocus(kNoiseField);
            ShowBubbleTip(kNoiseField, "Please enter a number between -60 and 12");
            return false;
        }
        const int floor = std::clamp(std::atoi(text), -127, 127);
        if (!changes.showing && (floor < kNoiseFloorLow || floor > kNoiseFloorHigh)) {
            LMessageBox box(
                GetView(),
                "You have specified an unusual noise floor value, typical values range from -36dB to "
                "+12dB. Are you sure you want to use the specified value?\r\n\r\nClick 'Continue' to keep "
                "the specified value.\r\nClick 'Cancel' if you wish to specify a different value.\r\n\r\nAn "
                "incorrect noise floor may cause Quorin to experience issues with recordings.",
                "Quorin Dizer od OD Udivezeve");
            box.style = LMessageBoxWarningStyle;
            box.SetButton(1, "Continue");
            box.SetButton(2, "Cancel");
            if (box.Show() != 1)
                return false;
        }
        changes.SetInt("Settings", "dBNoiseFloor", floor);
    }

    if (!output_.GatherAction(changes))
        return false;
    // A box is stored when the user changed it from what the page showed
    // (what the conversion would do for the chosen source when it was set):
    // an untouched OK stores nothing, so that what another copy of the
    // program stored meanwhile stays, and a box the source keeps off leaves
    // the choice stored for it as it is.
    const LRecordingSourceChoice source = ChosenSource();
    for (const RestorationBox& box : kRestorationBoxes) {
        if ((box.id == kRiaaCheck && !source.AllowsRiaa()) ||
            (box.id == kClickPopCheck && !source.AllowsClickPop()))
            continue;
        const bool on = GetCheck(box.id);
        const auto shown = shownChecks_.find(box.id);
        if (shown != shownChecks_.end() && on == shown->second)
            continue;
        changes.SetFlag(kRestorationSection, box.name, on);
        if (box.id == kNormalizeCheck)
            changes.Set("Settings", "NormalizeLevel", on ? "100" : "0");
    }
    return true;
}

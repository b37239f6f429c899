/*
 * Holds the burn settings page and its record. Load reads the record from the "CDRecorder" and
 * "OutputFormat" settings. OnCreate fills the controls from it, scans the burners in place and
 * reads the selected drive's disc. RefreshInformation asks that drive once for its disc state,
 * free blocks and write speeds, and ShowTotals sets the recordings' total beside that capacity.
 * Drive changes, disc insert or eject, Refresh and Erase Now all end in RefreshInformation, and
 * only Store (reached through CanOK) writes the record and settings back. Every constructed page
 * sits in a static list so LShowBurnTotalsAgain can redraw its totals.
 */
#include "app/program/burn/LBurnSettingsPage.h"

#include "app/program/MainWindowMessages.h"
#include "app/program/burn/LBurnCommands.h"
#include "app/program/burn/LDataDiscTypeDialog.h"
#include "app/program/burn/LProgressTasks.h"
#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LBurnResult.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "gui/framework/LCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSection = "CDRecorder";

// Off unless something other than a leading '0' is stored.
bool FlagDefaultOff(const char* section, const char* key)
{
    char text[260] = {};
    LSettingsGetString(section, key, "", text);
    // An empty text counts as off, like any text starting with '0'.
    return text[0] != '\0' && text[0] != '0';
}

// On unless the stored text begins with '0'.
bool FlagDefaultOn(const char* section, const char* key)
{
    char text[260] = {};
    LSettingsGetString(section, key, "", text);
    // An empty text counts as on: only a leading '0' turns the flag off.
    return text[0] != '0';
}

// Always writes under "CDRecorder", so it suits only that section's keys.
void SetFlag(const char* key, bool on)
{
    LSettingsSetString(kSection, key, on ? "1" : "0");
}

// Dialog-template callback shared by both templates; the integer arguments are ignored and the
// page is always laid out with its Help, OK and Cancel buttons.
void Builder(LWindow* window, int, int, int)
{
    static_cast<LBurnSettingsPage*>(window)->Layout(true);
}

} // namespace

void LBurnPageSettings::Load()
{
    // Erase comes from LEraseRewritableSetting, while Store writes it back as "EraseCDRW".
    eraseRewritable = LEraseRewritableSetting();
    overburn = FlagDefaultOff(kSection, "Overburn");
    LSettingsGetString(kSection, "CDLabel", "CDLabel", label);
    const int storedSpeed = LSettingsGetInt(kSection, "Speed", 65535);
    // A stored speed outside 0..65535 falls back to 65535, the drive's fastest; for example -5 or
    // 70000 both become 65535.
    speed = storedSpeed < 0 || storedSpeed > 65535 ? 65535 : static_cast<uint16_t>(storedSpeed);
    const int drive = LSettingsGetInt(kSection, "CDDrive", 0);
    // The index must fit uint8_t, so anything outside 0..255 becomes drive 0.
    driveIndex = drive < 0 || drive > 255 ? 0 : static_cast<uint8_t>(drive);
    loadEject = FlagDefaultOn(kSection, "CDLoadEject");
    // Audio CD is read from "OutputFormat", not "CDRecorder", and is on when the key is empty.
    audioCd = FlagDefaultOn("OutputFormat", "BurnAudioCD");
}

// Media codes are compared as ranges: every code up to kMediaCdRom takes the CD unit, then up to
// kMediaDvdRom the DVD unit, then up to kMediaBdRe the high-density unit. Any higher code gets 1,
// so its speeds are shown unscaled.
uint32_t LBurnSpeedUnit(uint32_t media)
{
    if (media <= kMediaCdRom)
        return 177;
    if (media <= kMediaDvdRom)
        return 1385;
    if (media <= kMediaBdRe)
        return 4495;
    return 1;
}

namespace {

// The pages made and not yet destroyed, for totals corrected while they are up.
std::vector<LBurnSettingsPage*>& LivePages()
{
    // Function-local static, so the list exists before the first page registers itself in its
    // constructor.
    static std::vector<LBurnSettingsPage*> pages;
    return pages;
}

} // namespace

LBurnSettingsPage::LBurnSettingsPage(LBurnPageSettings& settings) : settings_(settings)
{
    LivePages().push_back(this);
}

LBurnSettingsPage::~LBurnSettingsPage()
{
    // Removes every entry equal to this page, so a destroyed page is never redrawn.
    std::erase(LivePages(), this);
}

void LShowBurnTotalsAgain()
{
    // Pages constructed but without a window yet, or already closed, are skipped.
    for (LBurnSettingsPage* page : LivePages())
        if (page->IsWindow())
            page->ShowTotals();
}

const LDialogTemplate* LBurnSettingsPage::Template()
{
    // Same size and builder as the Burn Audio template; only the title differs.
    static const LDialogTemplate dialogTemplate{640, 348, "Burn Settings", true, Builder};
    return &dialogTemplate;
}

const LDialogTemplate* LBurnAudioDialog::Template()
{
    static const LDialogTemplate dialogTemplate{640, 348, "Burn Audio", true, Builder};
    return &dialogTemplate;
}

void LBurnSettingsPage::Layout(bool withButtons)
{
    // Every position below is in points and multiplied by the window's scale factor, truncated to
    // whole pixels.
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    AddPullDownList(kDriveList, kDriveChanged);
    place(kDriveList, 320, 14, 302, 21);
    AddStaticText(kDriveCaption, "CD/DVD Drive:");
    place(kDriveCaption, 18, 16, 301, 21);
    AddStaticText(kLabelCaption, "Disc Label (16 characters max):");
    place(kLabelCaption, 18, 46, 294, 21);
    AddTextInput(kLabel, false);
    place(kLabel, 320, 44, 302, 23);
    // The speed list's command is its own id, which OnCommand passes on to LWindow.
    AddPullDownList(kSpeedList, kSpeedList);
    place(kSpeedList, 320, 76, 302, 21);
    AddStaticText(kSpeedCaption, "Disc Write Speed:");
    place(kSpeedCaption, 18, 78, 301, 21);
    AddCheckBox(kEraseCheck, "Erase rewriteable CDs/DVDs prior to burning");
    place(kEraseCheck, 18, 106, 604, 21);
    AddCheckBox(kOverburnCheck, "Use overburning (advanced feature)");
    place(kOverburnCheck, 18, 132, 604, 21);
    AddCheckBox(kDataDiscCheck, "Burn file to a Data disc in mp3/wav format");
    place(kDataDiscCheck, 18, 158, 299, 34);
    AddButtonNoRect(kDataSettings, "Settings...");
    place(kDataSettings, 323, 158, 299, 23);
    AddStaticText(kTotalCaption, "Total Duration / Size of Current Recordings:");
    place(kTotalCaption, 18, 201, 299, 21);
    AddStaticText(kTotalText, "");
    place(kTotalText, 323, 201, 299, 21);
    AddStaticText(kCapacityCaption, "Total Disc Capacity:");
    place(kCapacityCaption, 18, 227, 299, 21);
    AddStaticText(kCapacityText, "");
    place(kCapacityText, 323, 227, 299, 21);
    AddButtonNoRect(kEraseNow, "Erase CD-RW/DVD-RW Now");
    place(kEraseNow, 18, 260, 299, 23);
    AddButtonNoRect(kRefresh, "Refresh Disc Information");
    place(kRefresh, 323, 260, 299, 23);
    AddSeparator(kSeparator, static_cast<int>(18 * s), static_cast<int>(301 * s), static_cast<int>(604 * s));
    if (withButtons) {
        AddHelpButton();
        // Help, OK and Cancel are placed only after they exist, below the separator.
        place(kCommandHelp, 18, 312, 25, 25);
        // Cancel stands left of OK: made first, it comes first to Tab.
        AddCancelButton();
        AddOKButton();
        place(kCommandOK, 522, 313, 100, 23);
        place(kCommandCancel, 408, 313, 100, 23);
    }
}

void LBurnSettingsPage::OnHelp()
{
    LOpenHelpTopic("cdburnsettings");
}

void LBurnSettingsPage::OnCreate()
{
    SetControlText(kLabel, settings_.label);
    // Matches the 16-character maximum shown in the label caption.
    SetTextLimit(kLabel, 16);
    SetCheck(kEraseCheck, settings_.eraseRewritable);
    SetCheck(kOverburnCheck, settings_.overburn);
    // The check box shows the opposite of audioCd: checked means a data disc.
    SetCheck(kDataDiscCheck, !settings_.audioCd);
    // A disc put in or taken out only refreshes the texts, in place.
    SetDiscInsertedCommand(kDiscInserted);
    SetDiscEjectedCommand(kDiscEjected);
    // The first scan runs in this process without a progress window; Refresh later scans under
    // one.
    ScanDrives(false);
    RefreshInformation();
}

void LBurnSettingsPage::ScanDrives(bool withWindow)
{
    // Cleared first, so a scan that fails leaves zero drives rather than the previous list.
    drives_ = LBurnDriveList{};
    if (withWindow) {
        LScanBurnDrivesTask task("Locating Burners", LProgramBurnBackend(), drives_);
        task.Run(GetView());
    } else {
        LLocalProcessContext context;
        LScanBurnDrives(&context, LProgramBurnBackend(), drives_);
    }
    scanned_ = true;
    // Keeps the user's choice across a rescan; -1 when the list is still empty, as on the first
    // scan from OnCreate.
    const int previous = GetPullDownItemCount(kDriveList) > 0 ? GetPullDownSelection(kDriveList) : -1;
    DeleteAllPullDownItems(kDriveList);
    for (uint32_t i = 0; i < drives_.count; ++i) {
        std::string name = std::string(drives_.drives[i].vendor) + " " + drives_.drives[i].product;
        AddPullDownItem(kDriveList, name.c_str());
    }
    // The first scan selects the stored drive and later scans keep the shown one. An index past
    // the end falls back to the first drive: a stored 3 with two drives found selects 0. With no
    // drives nothing is selected.
    const int wanted = previous >= 0 ? previous : settings_.driveIndex;
    if (drives_.count > 0)
        SelectPullDownItem(kDriveList, wanted < static_cast<int>(drives_.count) ? wanted : 0);
}

void LBurnSettingsPage::ShowTotals()
{
    // What the files take on the disc chosen here: playing time on an audio
    // CD (whatever format the files are in), bytes on a data disc; the free
    // space of the disc in the same unit.
    const bool audioCd = !GetCheck(kDataDiscCheck);
    char text[260] = {};
    if (audioCd) {
        LSettingsGetString("RecordingPage", "TotalTime", "0:00:00.00", text);
    } else {
        LSettingsGetString("RecordingPage", "TotalSize", "0", text);
        // The byte count is parsed before snprintf overwrites the same buffer. For example
        // "5242880" gives " 5.00 MB", and non-numeric text gives 0.00 MB.
        std::snprintf(text, sizeof text, "%5.2f MB",
                      static_cast<double>(std::strtoll(text, nullptr, 10)) / 1048576.0);
    }
    SetControlText(kTotalText, text);
    const std::string capacity =
        discRead_ ? LFormatDiscCapacity(discCode_, freeBlocks_, discMedia_, audioCd) : "No Drive";
    SetControlText(kCapacityText, capacity.c_str());
}

// The drive the page shows is the drive every disc action of the program
// takes (an erase now, the status bar's capacity), not the one stored at the
// last OK: an erase must never empty a disc the user did not choose.
void LBurnSettingsPage::SaveDriveSelection(int selected)
{
    // Values that cannot be a stored drive index, including -1 for no drives, leave "CDDrive"
    // untouched.
    if (selected < 0 || selected > 255)
        return;
    char number[16];
    std::snprintf(number, sizeof number, "%d", selected);
    LSettingsSetString(kSection, "CDDrive", number);
}

void LBurnSettingsPage::RefreshInformation()
{
    DeleteAllPullDownItems(kSpeedList);
    // The list always starts with "[MAX]" (data 65535) selected, so a drive without speeds still
    // offers the fastest.
    AddPullDownItem(kSpeedList, "[MAX]");
    SetPullDownItemData(kSpeedList, 0, 65535);
    SelectPullDownItem(kSpeedList, 0);
    // With no drives the selection is -1: nothing is saved or queried and the capacity stays "No
    // Drive".
    const int selected = drives_.count > 0 ? GetPullDownSelection(kDriveList) : -1;
    SaveDriveSelection(selected);
    discRead_ = false;
    if (selected >= 0) {
        // One look at the selected drive's disc: its state, its free space
        // and the speeds it offers, in the unit of its own kind of disc.
        std::unique_ptr<LBurnDrive> drive =
            LGetBurnDevice(LProgramBurnBackend(), static_cast<uint32_t>(selected));
        // These defaults stand when the device cannot be opened: a missing drive, no disc and no
        // free blocks.
        int32_t code = kBurnDriveMissing;
        int64_t freeBlocks = 0, usedBlocks = 0;
        uint32_t media = kMediaNoDisc;
        std::vector<uint32_t> speeds;
        if (drive) {
            LBurnResult result;
            code = LGetMediaCapacity(result, *drive, freeBlocks, usedBlocks, media);
            // Write speeds are not asked for when the drive reports no disc.
            if (code != kBurnNoDisc)
                speeds = drive->WriteSpeeds();
        }
        // Set even when the device could not be opened, so the capacity text reflects that code
        // instead of "No Drive".
        discRead_ = true;
        discCode_ = code;
        freeBlocks_ = freeBlocks;
        discMedia_ = media;
        const uint32_t unit = LBurnSpeedUnit(media);
        int match = 0;
        uint32_t added = 0;
        for (uint32_t kbs : speeds) {
            if (added == kBurnSpeedCount)
                break;
            // Integer division, so the tenths are always 0 and the +20 rounds slightly up. For
            // example 7056 kB/s on a CD: (7056 + 20) / 177 = 39, stored as 390 and shown as "39x".
            const uint32_t scaled = (kbs + 20) / unit * 10;
            // A speed under one unit scales to 0 and ends the list, along with every speed after
            // it.
            if (scaled == 0)
                break;
            char item[32];
            std::snprintf(item, sizeof item, "%ux", scaled / 10);
            const int index = AddPullDownItem(kSpeedList, item);
            SetPullDownItemData(kSpeedList, index, scaled);
            ++added;
            // The stored speed, in tenths, is preselected only on the stored drive; other drives
            // start at [MAX].
            if (selected == settings_.driveIndex && scaled == settings_.speed)
                match = index;
        }
        SelectPullDownItem(kSpeedList, match);
        // The status bar's text, in the unit of the output format: of the
        // drive just saved, the one shown.
        LSaveDiscCapacityText(LFormatDiscCapacity(code, freeBlocks, media), static_cast<uint32_t>(selected));
    }
    ShowTotals();
}

void LBurnSettingsPage::UpdateControls()
{
    const bool data = GetCheck(kDataDiscCheck);
    EnableControl(kLabel, data);
    EnableControl(kLabelCaption, data);
    EnableControl(kDataSettings, data);
    // Erase Now is usable only when the opener gave an erase callback.
    EnableControl(kEraseNow, settings_.eraseDisc != nullptr);
}

void LBurnSettingsPage::OnCommand(int command, int extra)
{
    switch (command) {
    case kDriveChanged:
    case kDiscInserted:
    case kDiscEjected:
        RefreshInformation();
        break;
    case kRefresh:
        ScanDrives(true);
        RefreshInformation();
        break;
    case kDataSettings:
        RunDataDiscOptions();
        break;
    case kEraseNow:
        // The shown drive is saved first, so the erase runs on the drive the user sees, not the
        // one last stored by OK.
        SaveDriveSelection(drives_.count > 0 ? GetPullDownSelection(kDriveList) : -1);
        if (settings_.eraseDisc)
            settings_.eraseDisc();
        // The erase changes the disc's state and free space, so the information is read again.
        RefreshInformation();
        break;
    case kDataDiscCheck:
        // Toggling the data-disc box switches the totals and capacity between playing time and
        // bytes.
        ShowTotals();
        break;
    default:
        // Commands not handled here go to LWindow and skip UpdateControls.
        LWindow::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

void LBurnSettingsPage::RunDataDiscOptions()
{
    // The dialog writes its own settings on OK; its result is ignored here.
    LRunDataDiscTypeDialog(this);
}

bool LBurnSettingsPage::CanOK()
{
    // Always accepts: the page has no value it refuses.
    Store();
    return true;
}

void LBurnSettingsPage::Store()
{
    settings_.internal = true;
    // Without drives the record keeps the drive index it was loaded with.
    if (drives_.count > 0)
        settings_.driveIndex = static_cast<uint8_t>(GetPullDownSelection(kDriveList));
    const int speedIndex = GetPullDownSelection(kSpeedList);
    // Index 0 is "[MAX]" and a negative index means nothing is selected; both store 65535.
    if (speedIndex <= 0) {
        settings_.speed = 65535;
    } else {
        char item[32] = {};
        GetPullDownItemText(kSpeedList, speedIndex, item, sizeof item);
        // The speed is taken from the item text, not its data. For example "39x" parses to 39 and
        // is stored as 390, the same tenths RefreshInformation compares against.
        settings_.speed = static_cast<uint16_t>(std::strtol(item, nullptr, 10) * 10);
    }
    settings_.eraseRewritable = GetCheck(kEraseCheck);
    settings_.overburn = GetCheck(kOverburnCheck);
    GetControlText(kLabel, settings_.label);
    settings_.audioCd = !GetCheck(kDataDiscCheck);

    SetFlag("Internal", true);
    SetFlag("EraseCDRW", settings_.eraseRewritable);
    SetFlag("Overburn", settings_.overburn);
    LSettingsSetString(kSection, "CDLabel", settings_.label);
    char number[16];
    std::snprintf(number, sizeof number, "%d", settings_.speed);
    LSettingsSetString(kSection, "Speed", number);
    std::snprintf(number, sizeof number, "%d", settings_.driveIndex);
    LSettingsSetString(kSection, "CDDrive", number);
    // Load-eject is not shown on the page; the loaded value is written back as it was.
    SetFlag("CDLoadEject", settings_.loadEject);
    LSettingsSetString("OutputFormat", "BurnAudioCD", settings_.audioCd ? "1" : "0");
    // When "BurnCDNow" is on, the main window is asked to burn when done, with 1 for an audio CD
    // and 0 for a data disc.
    if (FlagDefaultOff("OutputFormat", "BurnCDNow"))
        PostMainWindowMessage(kMainMsgBurnWhenDone, "", settings_.audioCd ? 1 : 0);
}

bool LRunBurnAudioDialog(LWindow* parent, const std::function<void()>& eraseDisc)
{
    // The record lives on this stack frame and the dialog holds a reference to it, which is valid
    // only because DoModal returns before the frame ends.
    LBurnPageSettings settings;
    settings.Load();
    settings.eraseDisc = eraseDisc;
    LBurnAudioDialog dialog(settings);
    // A dialog that cannot be created counts as not confirmed.
    if (!dialog.CreateFromTemplate(LBurnAudioDialog::Template()))
        return false;
    return dialog.DoModal(parent, LPlacementCenterOnParent);
}

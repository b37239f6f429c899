/*
 * Builds and runs the MP3 encoder options dialog over a caller-owned LMp3EncoderOptions record.
 * Template hands the layout to Build through the Builder callback. OnCreate then fills the
 * pull-downs and calls Fill, which maps the record onto the controls and ends with UpdateControls.
 * UpdateControls enables the CBR or the VBR rows and locks the channel mode to mono at low rates.
 * CanOK reads every control back into the record, using the stored rate for any list left without
 * a choice, and checks the VBR pair before saving. Restore Defaults only refills the controls from
 * a default-constructed record.
 */
#include "app/program/encoders/LMp3EncoderSettingsPage.h"

#include "app/program/online/PageOpener.h"
#include "gui/framework/LCommands.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Ten quality levels, indexed by VBRQuality 0 to 9; the nullptr ends the list for
// AddPullDownItems.
const char* const kQualityTexts[] = {"0 (Highest)", "1", "2", "3",          "4",    "5",
                                     "6",           "7", "8", "9 (Lowest)", nullptr};
// Indexed by ChannelMode 0 to 3; OnCreate also stores each index as the item's data, which CanOK
// reads back.
const char* const kChannelTexts[] = {"Stereo", "Joint", "Force", "Mono", nullptr};
constexpr int kMonoMode = 3;

// The template's build callback: the window is always this page, so the cast reaches Build; the
// three ints are not used.
void Builder(LWindow* window, int, int, int)
{
    static_cast<LMp3EncoderSettingsPage*>(window)->Build();
}

} // namespace

const LDialogTemplate* LMp3EncoderSettingsPage::Template()
{
    static const LDialogTemplate dialogTemplate{560, 385, "MP3 Encoder Options", true, Builder};
    return &dialogTemplate;
}

void LMp3EncoderSettingsPage::Build()
{
    // Every rectangle is given in unscaled units, multiplied by the window's scale factor and
    // truncated to int; at a factor of 1.5 the 224-wide lists become 336 wide.
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    auto text = [&](int id, const char* label, double x, double y, double w) {
        AddStaticText(id, label);
        place(id, x, y, w, 21);
    };
    // Controls are created without a rectangle and positioned right after, so each NoRect call is
    // paired with place.
    AddRadioGroupNoRect(kBitrateGroup, "Bitrate");
    place(kBitrateGroup, 18, 14, 524, 228);
    AddRadioButton(kConstant, "Constant Bitrate (CBR)", 0, 0, 0, 0);
    place(kConstant, 30, 40, 498, 21);
    AddPullDownNoRect(kCbrList);
    place(kCbrList, 304, 66, 224, 23);
    text(kCbrLabel, "Bitrate (kbps):", 54, 68, 249);
    AddCheckBox(kHighQuality, "High Quality Encoding (Slower):");
    place(kHighQuality, 54, 96, 474, 21);
    AddRadioButton(kVariable, "Variable Bitrate (VBR)", 0, 0, 0, 0);
    place(kVariable, 30, 122, 498, 21);
    AddPullDownNoRect(kVbrMinList);
    place(kVbrMinList, 304, 148, 224, 23);
    text(kVbrMinLabel, "Minimum Bitrate (kbps):", 54, 150, 249);
    AddPullDownNoRect(kVbrMaxList);
    place(kVbrMaxList, 304, 178, 224, 23);
    text(kVbrMaxLabel, "Maximum Bitrate (kbps):", 54, 180, 249);
    AddPullDownNoRect(kQualityList);
    place(kQualityList, 304, 208, 224, 23);
    text(kQualityLabel, "Quality:", 54, 210, 249);
    AddGroupBox(kOtherGroup, "Other");
    place(kOtherGroup, 18, 252, 524, 86);
    AddPullDownNoRect(kChannelList);
    place(kChannelList, 304, 278, 224, 23);
    text(kChannelLabel, "Channel Encoding Mode:", 30, 280, 273);
    AddCheckBox(kCrc, "Include CRC to Detect Errors");
    place(kCrc, 30, 308, 498, 21);
    // The buttons' row as it is drawn, ? at the left, Restore Defaults, then
    // Cancel left of OK, is the order Tab takes.
    AddHelpButton();
    place(kCommandHelp, 18, 348, 25, 25);
    AddButtonNoRect(kRestoreDefaults, "Restore Defaults");
    place(kRestoreDefaults, 156, 348, 160, 23);
    AddCancelButton();
    AddOKButton();
    place(kCommandCancel, 330, 348, 100, 23);
    place(kCommandOK, 444, 348, 100, 23);
}

void LMp3EncoderSettingsPage::OnCreate()
{
    // The three bitrate lists get the same items in the order of kMp3ListedBitrates, so an item's
    // index is the table index that SelectBitrate finds.
    for (int id : {kCbrList, kVbrMinList, kVbrMaxList})
        for (uint16_t kbps : kMp3ListedBitrates)
            AddPullDownItem(id, std::to_string(kbps).c_str());
    AddPullDownItems(kQualityList, kQualityTexts);
    AddPullDownItems(kChannelList, kChannelTexts);
    for (int mode = 0; mode < 4; ++mode)
        SetPullDownItemData(kChannelList, mode, mode);
    CreateTooltip();
    // Fill runs only after the lists have their items, since selecting an item needs them.
    Fill(*options_);
}

void LMp3EncoderSettingsPage::Fill(const LMp3EncoderOptions& options)
{
    // Both radio buttons are set explicitly, because Restore Defaults calls Fill while the other
    // button may be checked.
    SelectRadioButton(options.ConstantBitRate ? kConstant : kVariable, true);
    SelectRadioButton(options.ConstantBitRate ? kVariable : kConstant, false);
    // A rate that is not in the list leaves its list without a choice; OK
    // then keeps the stored rate, as the user did not choose another.
    SelectBitrate(kCbrList, options.CBRBitRate);
    SelectBitrate(kVbrMinList, options.VBRMinBitRate);
    SelectBitrate(kVbrMaxList, options.VBRMaxBitRate);
    SetCheck(kHighQuality, options.HighQuality);
    SetCheck(kCrc, options.ErrorProtection);
    // Out-of-range stored values fall back to quality 4 and channel mode 0 (Stereo), so the lists
    // still show a valid choice.
    SelectPullDownItem(kQualityList, options.VBRQuality <= 9 ? options.VBRQuality : 4);
    SelectPullDownItem(kChannelList, options.ChannelMode <= 3 ? options.ChannelMode : 0);
    UpdateControls();
}

void LMp3EncoderSettingsPage::SelectBitrate(int id, int kbps)
{
    // Linear search over the listed rates; a rate of 128, if listed, selects the item at 128's
    // index in the table.
    for (size_t i = 0; i < kMp3ListedBitrateCount; ++i)
        if (kMp3ListedBitrates[i] == kbps) {
            SelectPullDownItem(id, static_cast<int>(i));
            return;
        }
    // Blank, not the list's last title: a face reading "8" while 96 is
    // used would tell the user a rate that is not the one kept.
    ClearPullDownChoice(id);
}

int LMp3EncoderSettingsPage::SelectedKbps(int id) const
{
    // The buffer takes the selected item's text; atoi reads its leading number, so "128" gives 128
    // and an empty text gives 0.
    char text[260] = {};
    GetPullDownSelectedText(id, text);
    return std::atoi(text);
}

int LMp3EncoderSettingsPage::ChosenKbps(int id, int stored) const
{
    // A negative selection means Fill cleared the list because the stored rate is not listed.
    return GetPullDownSelection(id) >= 0 ? SelectedKbps(id) : stored;
}

void LMp3EncoderSettingsPage::UpdateControls()
{
    const bool constant = GetCheck(kConstant);
    for (int id : {kCbrList, kCbrLabel, kHighQuality})
        EnableControl(id, constant);
    // Relies on the ids from kVbrMinList (109) to kQualityLabel (114) being consecutive; each VBR
    // list and label gets the opposite state of the CBR row.
    for (int id = kVbrMinList; id <= kQualityLabel; ++id)
        EnableControl(id, !constant);
    // Below 24 kbps the encoder makes mono only; above, the list keeps
    // "Mono" until the user picks another mode.
    const int kbps = constant ? ChosenKbps(kCbrList, options_->CBRBitRate)
                              : ChosenKbps(kVbrMinList, options_->VBRMinBitRate);
    // A VBR minimum of 16 selects Mono and disables the list; raising it to 32 enables the list
    // again but leaves Mono selected.
    if (kbps < kMonoBelowKbps) {
        SelectPullDownItem(kChannelList, kMonoMode);
        EnableControl(kChannelList, false);
    } else {
        EnableControl(kChannelList, true);
    }
}

void LMp3EncoderSettingsPage::OnCommand(int command, int extra)
{
    if (command == kRestoreDefaults) {
        // Only the controls change here; the record and the settings change when OK passes CanOK.
        Fill(LMp3EncoderOptions{});
        return;
    }
    // Every other command, OK and Cancel among them, goes to the base window.
    LWindow::OnCommand(command, extra);
}

bool LMp3EncoderSettingsPage::CanOK()
{
    // Starting from a copy keeps any record fields this page does not show.
    LMp3EncoderOptions read = *options_;
    read.ConstantBitRate = GetCheck(kConstant);
    read.CBRBitRate = static_cast<uint16_t>(ChosenKbps(kCbrList, options_->CBRBitRate));
    read.VBRMinBitRate = static_cast<uint16_t>(ChosenKbps(kVbrMinList, options_->VBRMinBitRate));
    read.VBRMaxBitRate = static_cast<uint16_t>(ChosenKbps(kVbrMaxList, options_->VBRMaxBitRate));
    read.HighQuality = GetCheck(kHighQuality);
    read.VBRQuality = static_cast<uint8_t>(std::max(0, GetPullDownSelection(kQualityList)));
    read.ErrorProtection = GetCheck(kCrc);
    const int channel = GetPullDownSelection(kChannelList);
    // The item's stored data gives the mode; no selection gives 0, as no quality selection gives 0
    // above.
    read.ChannelMode = static_cast<uint8_t>(channel >= 0 ? GetPullDownItemData(kChannelList, channel) : 0);
    // A refused choice stays in the caller's record, unsaved.
    *options_ = read;
    const char* refusal = nullptr;
    // Only the two VBR-pair results refuse; any other Validate result is accepted and saved.
    switch (read.Validate()) {
    case kMp3OptionsVbrTooFarApart:
        refusal = kMp3VbrTooFarApartText;
        break;
    case kMp3OptionsVbrMaxBelowMin:
        refusal = kMp3VbrMaxBelowMinText;
        break;
    default:
        break;
    }
    if (refusal != nullptr) {
        // Both refusals concern the VBR pair, so focus and the tip go to the maximum list;
        // returning false keeps the dialog open.
        SetFocus(kVbrMaxList);
        ShowBubbleTip(kVbrMaxList, refusal, "Quorin", kBubbleTipWarning);
        return false;
    }
    options_->Save();
    return true;
}

void LMp3EncoderSettingsPage::OnHelp()
{
    LOpenKnowledgeBaseArticleOrTell(GetView(), kHelpArticle);
}

int ShowMp3EncoderSettings(LMp3EncoderSettingsPage* page, LViewHandle parent)
{
    if (page == nullptr)
        return 0;
    // A null page returns 0 without showing anything; otherwise CreateModal's outcome maps to 1 or
    // 0.
    return page->CreateModal(parent, LMp3EncoderSettingsPage::Template()) ? 1 : 0;
}

/*
 * Runs the WAV encoder options dialog, whose five pull-downs (preset, encoding, channels, rate,
 * sample size) edit the caller's LWaveFormatBlock. Layout creates the rows through the template's
 * Builder callback, and OnCreate fills the preset and encoding lists before applying the stored
 * preset. FillForEncoding rebuilds the channel, rate and size lists when the encoding changes and
 * fills item vectors in the same order, so a selection index reads back through Choices. Choosing
 * a preset pushes its choices into the lists; changing a list re-selects the matching preset
 * instead. appliedPreset_ records the preset in effect so that the same one is not applied twice,
 * and only CanOK writes to the block.
 */
#include "app/program/encoders/LWavEncoderOptionsDialog.h"

#include "app/program/online/PageOpener.h"
#include "gui/framework/LCommands.h"

#include <cstdio>
#include <cstring>

namespace {

// The template's build callback: the window is always this dialog, and the three ints are unused.
void Builder(LWindow* window, int, int, int)
{
    static_cast<LWavEncoderOptionsDialog*>(window)->Layout();
}

// Items match by their "Match Source" mark and value, so "Match Source"
// (2 channels) and "Stereo" stay apart.
bool SameItem(const LWavChoiceItem& a, const LWavChoiceItem& b)
{
    return a.matchSource == b.matchSource && a.value == b.value;
}

} // namespace

LWavEncoderOptionsDialog::LWavEncoderOptionsDialog(LWaveFormatBlock& block, const char* title,
                                                   int sourceChannels, int sourceRate)
    : block_(block), sourceChannels_(sourceChannels), sourceRate_(sourceRate)
{
    // snprintf cuts a longer title to fit title_ with its terminator; a null title falls back to
    // the default text.
    std::snprintf(title_, sizeof title_, "%s", title ? title : "Wave Encoder Options");
}

const LDialogTemplate* LWavEncoderOptionsDialog::Template()
{
    static const LDialogTemplate dialogTemplate{560, 211, "Wave Encoder Options", true, Builder};
    return &dialogTemplate;
}

void LWavEncoderOptionsDialog::Layout()
{
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    // One row per list: its label, the list itself and the command the list sends when its choice
    // changes.
    const struct
    {
        int list, label, command;
        const char* text;
    } rows[] = {
        {kPresetList, kPresetLabel, kPresetChanged, "Settings:"},
        {kEncodingList, kEncodingLabel, kEncodingChanged, "Encoding:"},
        {kChannelList, kChannelLabel, kChannelsChanged, "Channels:"},
        {kRateList, kRateLabel, kRateChanged, "Sample rate:"},
        {kSizeList, kSizeLabel, kSizeChanged, "Sample size:"},
    };
    // Rows start 14 units down and step by 28, so the fifth list sits at 126, above the separator
    // at 160.
    double y = 14;
    for (const auto& row : rows) {
        AddStaticText(row.label, row.text);
        SetStaticTextStyle(row.label, 0, 2);
        place(row.label, 18, y + 2, 150, 21);
        AddPullDownList(row.list, row.command);
        place(row.list, 180, y, 362, 23);
        y += 28;
    }
    AddSeparator(kSeparator, static_cast<int>(18 * s), static_cast<int>(160 * s), static_cast<int>(524 * s));
    AddHelpButton();
    place(kCommandHelp, 18, 173, 25, 25);
    AddButtonNoRect(kRestoreDefaults, "Restore Defaults");
    place(kRestoreDefaults, 55, 174, 150, 23);
    // Cancel stands left of OK: made first, it comes first to Tab.
    AddCancelButton();
    AddOKButton();
    place(kCommandOK, 442, 174, 100, 23);
    place(kCommandCancel, 330, 174, 100, 23);
}

void LWavEncoderOptionsDialog::OnCreate()
{
    SetTitle(title_);
    for (const char* text : kWavPresetTexts)
        AddPullDownItem(kPresetList, text);
    for (const char* text : kWavEncodingTexts)
        AddPullDownItem(kEncodingList, text);
    const int preset = LWavStoredPreset();
    SelectPullDownItem(kPresetList, preset);
    // Reset so that ApplyPreset, which skips a preset equal to appliedPreset_, runs even for the
    // preset just selected; opening set to true lets a stored Custom format be reloaded.
    appliedPreset_ = -1;
    ApplyPreset(preset, true);
    // The dialog handles its own keys through OnKeyDown; OnDestroy removes it again.
    SetKeyHandler(this);
}

void LWavEncoderOptionsDialog::OnDestroy()
{
    SetKeyHandler(nullptr);
}

void LWavEncoderOptionsDialog::FillForEncoding(int encoding)
{
    // Rebuilding only on a change keeps the lists as they are; shownEncoding_ starts at -1, so the
    // first call always fills them.
    if (encoding == shownEncoding_)
        return;
    shownEncoding_ = encoding;
    // Refills the three item vectors for this encoding, narrowed by the source's channels and rate
    // when those are not 0.
    LWavItemsForEncoding(encoding, sourceChannels_, sourceRate_, channels_, rates_, sizes_);
    const struct
    {
        int id;
        const std::vector<LWavChoiceItem>* items;
    } lists[] = {{kChannelList, &channels_}, {kRateList, &rates_}, {kSizeList, &sizes_}};
    for (const auto& list : lists) {
        // The size list is skipped for GSM, whose size row UpdateControls hides.
        if (list.id == kSizeList && encoding == kWavEncodingGsm)
            continue; // hidden, and left as it was
        DeleteAllPullDownItems(list.id);
        for (const LWavChoiceItem& item : *list.items)
            AddPullDownItem(list.id, item.text.c_str());
    }
    // Keeps the encoding list in step when the call comes from a preset rather than from the list
    // itself.
    SelectPullDownItem(kEncodingList, encoding);
}

void LWavEncoderOptionsDialog::SelectItem(int id, const std::vector<LWavChoiceItem>& items,
                                          const LWavChoiceItem& wanted)
{
    // Matches with SameItem rather than by index, since each encoding has its own items; with no
    // match the first item is chosen, and an empty list stays unselected.
    for (size_t i = 0; i < items.size(); ++i)
        if (SameItem(items[i], wanted)) {
            SelectPullDownItem(id, static_cast<int>(i));
            return;
        }
    if (!items.empty())
        SelectPullDownItem(id, 0);
}

void LWavEncoderOptionsDialog::Show(const LWavEncoderChoices& choices)
{
    FillForEncoding(choices.encoding);
    SelectItem(kChannelList, channels_, choices.channels);
    SelectItem(kRateList, rates_, choices.rate);
    SelectItem(kSizeList, sizes_, choices.size);
}

void LWavEncoderOptionsDialog::ApplyPreset(int preset, bool opening)
{
    if (preset == appliedPreset_)
        return;
    appliedPreset_ = preset;
    // Opening on a stored Custom format shows that format, so that an
    // untouched OK stores it again as it was.
    const bool storedCustom = opening && preset == kWavPresetCustom;
    // -1 stands for no stored codec index.
    const int codecIndex = storedCustom ? LWavStoredCodecIndex() : -1;
    // Any other case passes the controls' current choices to LWavPresetChoices.
    const LWavEncoderChoices current = storedCustom ? LWavStoredCustomChoices(block_, Choices()) : Choices();
    Show(LWavPresetChoices(preset, current, codecIndex));
    // Needed for Restore Defaults, whose call does not come from the preset list, so that list
    // must show the preset itself.
    SelectPullDownItem(kPresetList, preset);
}

void LWavEncoderOptionsDialog::EnsureSelections()
{
    // A list that has no items is left without a selection.
    for (int id : {kEncodingList, kChannelList, kRateList, kSizeList})
        if (GetPullDownSelection(id) < 0 && GetPullDownItemCount(id) > 0)
            SelectPullDownItem(id, 0);
}

LWavEncoderChoices LWavEncoderOptionsDialog::Choices() const
{
    LWavEncoderChoices choices;
    const int preset = GetPullDownSelection(kPresetList);
    // A missing preset or encoding selection reads as Auto or PCM; a list index outside its vector
    // leaves that choice's default in place.
    choices.preset = preset >= 0 ? preset : kWavPresetAuto;
    const int encoding = GetPullDownSelection(kEncodingList);
    choices.encoding = encoding >= 0 ? encoding : kWavEncodingPcm;
    auto pick = [this](int id, const std::vector<LWavChoiceItem>& items, LWavChoiceItem& out) {
        const int index = GetPullDownSelection(id);
        if (index >= 0 && static_cast<size_t>(index) < items.size())
            out = items[static_cast<size_t>(index)];
    };
    pick(kChannelList, channels_, choices.channels);
    pick(kRateList, rates_, choices.rate);
    pick(kSizeList, sizes_, choices.size);
    return choices;
}

void LWavEncoderOptionsDialog::ShowMatchingPreset()
{
    // Selections are completed first, so LWavMatchPreset never sees an unselected list.
    EnsureSelections();
    const int preset = LWavMatchPreset(Choices());
    SelectPullDownItem(kPresetList, preset);
    // Recording the match means a later ApplyPreset of the same preset does nothing, and the lists
    // keep the user's choices.
    appliedPreset_ = preset;
}

void LWavEncoderOptionsDialog::UpdateControls()
{
    const bool gsm = GetPullDownSelection(kEncodingList) == kWavEncodingGsm;
    ShowControl(kSizeList, !gsm);
    ShowControl(kSizeLabel, !gsm);
}

void LWavEncoderOptionsDialog::OnCommand(int command, int extra)
{
    switch (command) {
    case kPresetChanged:
        ApplyPreset(GetPullDownSelection(kPresetList), false);
        break;
    case kEncodingChanged: {
        // The old choices are read before the lists are rebuilt, then looked up with SameItem in
        // the new items: a rate the new encoding also lists stays selected, otherwise the first
        // item is taken.
        const LWavEncoderChoices before = Choices();
        FillForEncoding(GetPullDownSelection(kEncodingList));
        SelectItem(kChannelList, channels_, before.channels);
        SelectItem(kRateList, rates_, before.rate);
        if (shownEncoding_ != kWavEncodingGsm)
            SelectItem(kSizeList, sizes_, before.size);
        ShowMatchingPreset();
        break;
    }
    case kChannelsChanged:
    case kRateChanged:
    case kSizeChanged:
        ShowMatchingPreset();
        break;
    case kRestoreDefaults:
        ApplyPreset(kWavPresetAuto, false);
        break;
    default:
        LWindow::OnCommand(command, extra);
        return;
    }
    // Skipped while the window is not yet shown.
    if (IsVisible())
        UpdateControls();
}

bool LWavEncoderOptionsDialog::CanOK()
{
    EnsureSelections();
    // The block is written here only; OK is always accepted, as each list with items holds a
    // selection after EnsureSelections.
    LWavStoreEncoderChoices(Choices(), block_);
    return true;
}

void LWavEncoderOptionsDialog::OnHelp()
{
    LOpenKnowledgeBaseArticleOrTell(GetView(), kHelpArticle);
}

bool LWavEncoderOptionsDialog::OnKeyDown(LKey key)
{
    // F1 is the desktop's help key; the built-in keys (the help shortcut
    // among them) follow. Insert, which shares the Help key's code here, is
    // left alone.
    static const LKeyToCommandMap kKeys[] = {{LKey::FromVirtualKey(kVKF1), kCommandHelp}};
    // Only F1 is in the table; the result tells the caller whether the key was used.
    return TranslateAccelerator(key, kKeys, 1);
}

int ShowWavEncoderOptions(LViewHandle parent, LWaveFormatBlock& block, uint32_t, uint32_t, const char* title)
{
    // sourceChannels and sourceRate take their default of 0, so every item is listed.
    LWavEncoderOptionsDialog dialog(block, title);
    if (!dialog.CreateFromTemplate(LWavEncoderOptionsDialog::Template()))
        return 0;
    // Without a parent the dialog is centred on the screen instead of on its owner.
    LWindow* owner = parent ? LGetWindowFromView(parent) : nullptr;
    return dialog.DoModal(owner, owner ? LPlacementCenterOnParent : LPlacementCenterOnScreen) ? 1 : 0;
}

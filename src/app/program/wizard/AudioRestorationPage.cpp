/*
 * Runs the wizard page that offers six restoration tools over the split tracks, which are listed
 * from the save folder of the track folders. The tick boxes start from the stored choices.
 * UpdateControls keeps the click/pop and RIAA boxes in step with what the source allows, and
 * Choices reads the boxes back under the same limits. Apply stores the choice, clears applied_,
 * runs TrackRestoration::Apply as a wizard step and records the choice only on success. Undo
 * clears applied_ and calls TrackRestoration::Undo. CanOK stores the choice and offers to apply it
 * unless that exact choice is already applied.
 */
#include "app/program/wizard/AudioRestorationPage.h"

#include "app/program/wizard/WizardLayout.h"
#include "app/program/wizard/WizardPageSupport.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LMessageBox.h"

AudioRestorationPage::AudioRestorationPage(WizardTrackFolders folders, WizardSideActions actions)
    : restoration_(std::move(folders)), actions_(std::move(actions))
{
}

const LDialogTemplate* AudioRestorationPage::Template()
{
    static const LDialogTemplate dialogTemplate{kWizardPageWidth, 508, "Select Audio Restoration Tools", true,
                                                WizardPageBuilder<AudioRestorationPage>};
    return &dialogTemplate;
}

void AudioRestorationPage::Layout()
{
    AddTrackListView(this, kTrackList, false, kPlay);
    WizardPlace(this, kTrackList, 18, 14, 604, 238);
    FitTrackListColumns(this, kTrackList);
    AddButtonNoRect(kPlay, "Play");
    WizardPlace(this, kPlay, 18, 262, 160, 21);
    AddStaticText(kChooseText, "Select the restoration options you would like to apply to your recordings:");
    WizardPlace(this, kChooseText, 18, 294, 604, 21);
    const struct
    {
        int id;
        const char* text;
        double y;
    } boxes[] = {
        {kHighPass, "High-Pass Filtering", 320},
        {kClickPop, "Automatic Click/Pop Reduction", 346},
        {kRiaa, "RIAA Equalization (only use if you are connecting direct phono to computer)", 372},
        {kDcOffset, "DC Offset Correction", 398},
        {kNoiseReduction, "Noise Reduction", 424},
        {kNormalize, "Normalization", 450},
    };
    for (const auto& box : boxes) {
        AddCheckBox(box.id, box.text);
        WizardPlace(this, box.id, 42, box.y, 580, 21);
    }
    AddButtonNoRect(kApply, "Apply");
    WizardPlace(this, kApply, 18, 476, 160, 21);
    AddButtonNoRect(kUndo, "Undo");
    WizardPlace(this, kUndo, 184, 476, 160, 21);
}

void AudioRestorationPage::OnCreate()
{
    // The stored choices are set before the allowance flags are recorded, because SetChoices
    // already leaves click/pop and RIAA unticked when the source does not allow them.
    SetChoices(ReadRestorationChoices());
    // These flags are the baseline UpdateControls compares against, so a later change in what the
    // source allows is noticed there.
    clickPopAllowed_ = IsClickPopAllowed();
    riaaAllowed_ = IsRiaaAllowed();
    EnableControl(kClickPop, clickPopAllowed_);
    // RefreshList also runs UpdateControls once the window exists, which handles the RIAA box and
    // sets Play, Undo and Apply.
    RefreshList();
}

RestorationChoices AudioRestorationPage::Choices() const
{
    RestorationChoices choices;
    choices.highPass = GetCheck(kHighPass);
    // A box left ticked is ignored when its tool is not allowed, so a shown or stored tick never
    // runs a tool the source rules out.
    choices.clickPop = GetCheck(kClickPop) && IsClickPopAllowed();
    choices.riaa = GetCheck(kRiaa) && IsRiaaAllowed();
    choices.dcOffset = GetCheck(kDcOffset);
    choices.noiseReduction = GetCheck(kNoiseReduction);
    choices.normalize = GetCheck(kNormalize);
    return choices;
}

void AudioRestorationPage::SetChoices(const RestorationChoices& choices)
{
    SetCheck(kHighPass, choices.highPass);
    SetCheck(kClickPop, choices.clickPop && IsClickPopAllowed());
    SetCheck(kRiaa, choices.riaa && IsRiaaAllowed());
    SetCheck(kDcOffset, choices.dcOffset);
    SetCheck(kNoiseReduction, choices.noiseReduction);
    SetCheck(kNormalize, choices.normalize);
}

void AudioRestorationPage::OnPageShown()
{
    RefreshList();
}

void AudioRestorationPage::RefreshList()
{
    FillTrackList(this, kTrackList, restoration_.Folders().save);
    if (IsWindow())
        UpdateControls();
}

bool AudioRestorationPage::IsPageActive()
{
    char value[260] = {};
    LSettingsGetString("Wizard", "SetAudioRestoreTools", "", value);
    // Only a value starting with '0' hides the page; an unset or empty setting shows it.
    return value[0] != '0';
}

void AudioRestorationPage::UpdateControls()
{
    const bool riaa = IsRiaaAllowed();
    const bool clickPop = IsClickPopAllowed();
    // When a tool's allowance changed since the boxes were last set, its box goes back to the
    // stored choice. A newly allowed tool shows what was chosen for it, and a newly refused one is
    // then cleared just below.
    if (riaa != riaaAllowed_ || clickPop != clickPopAllowed_) {
        const RestorationChoices stored = ReadRestorationChoices();
        if (riaa != riaaAllowed_)
            SetCheck(kRiaa, stored.riaa);
        if (clickPop != clickPopAllowed_)
            SetCheck(kClickPop, stored.clickPop);
        riaaAllowed_ = riaa;
        clickPopAllowed_ = clickPop;
    }
    if (!riaa)
        SetCheck(kRiaa, false);
    EnableControl(kRiaa, riaa);
    if (!clickPop)
        SetCheck(kClickPop, false);
    EnableControl(kClickPop, clickPop);
    // Play needs exactly one selected track, Undo needs tracks that hold an applied restoration,
    // and Apply needs at least one track in the list.
    EnableControl(kPlay, GetListViewSelectedCount(kTrackList) == 1);
    EnableControl(kUndo, restoration_.IsApplied());
    EnableControl(kApply, GetListViewRowCount(kTrackList) > 0);
}

void AudioRestorationPage::OnCommand(int command, int extra)
{
    // Commands handled here fall through to UpdateControls; any other goes to the base page and
    // returns without a refresh.
    switch (command) {
    case kTrackListClicked:
        break;
    case kPlay:
        PlaySelectedTrack(this, kTrackList, restoration_.Folders().save);
        break;
    case kApply:
        ApplyRestoration();
        break;
    case kUndo:
        UndoRestoration();
        break;
    case kHighPass:
    case kClickPop:
    case kRiaa:
    case kDcOffset:
    case kNoiseReduction:
    case kNormalize:
        break;
    default:
        LWizardPage::OnCommand(command, extra);
        return;
    }
    if (IsWindow())
        UpdateControls();
}

void AudioRestorationPage::OnHelp()
{
    LOpenHelpTopic("audiorestoration");
}

bool AudioRestorationPage::ApplyRestoration()
{
    if (Ask("This will apply the selected restoration options to all tracks in the list. Do you want to "
            "apply "
            "now?",
            "Apply Selected Restoration", "Yes, Apply Now", "No, Don't Apply") != 1)
        return false;
    // applied_ is cleared before the run, so a failed or cancelled run leaves no choice recorded
    // as applied, and CanOK will offer the tools again.
    const RestorationChoices choices = Choices();
    StoreRestorationChoices(choices);
    applied_.reset();
    std::string error;
    const JobOutcome result = RunWizardStep(this, "Applying Restoration", [&](LProcessContext* context) {
        return restoration_.Apply(context, choices, &error);
    });
    // The list is refilled whatever the outcome, so it shows the tracks as they stand after the
    // run, including a cancelled or failed one.
    RefreshList();
    // A cancel returns quietly; only a run that is neither cancelled nor done is reported, with
    // the tool's error text when there is one.
    if (result == JobOutcome::kCancelled)
        return false;
    if (result != JobOutcome::kDone) {
        LLogWarning("Audio Restoration FAILED: one or more Restoration Tools did not work");
        Tell(("Audio Restoration FAILED: one or more Restoration Tools did not work. " +
              (error.empty() ? std::string() : error + " ") + "Your tracks were left as they were.")
                 .c_str());
        return false;
    }
    applied_ = choices;
    return true;
}

void AudioRestorationPage::UndoRestoration()
{
    if (Ask("This will undo all changes you have made to the sounds and restore to the oringinal recorded "
            "sound.",
            "Undo All Changes", "Yes, undo all changes.", "No, keep my changes.") != 1)
        return;
    // applied_ is cleared even when Undo reports an error, so the next OK offers the ticked tools
    // again.
    applied_.reset();
    std::string error;
    if (!restoration_.Undo(&error))
        Tell(error.c_str());
    RefreshList();
}

bool AudioRestorationPage::CanOK()
{
    // The choice is stored here, so it is kept for next time even when the user then declines to
    // apply it.
    const RestorationChoices choices = Choices();
    StoreRestorationChoices(choices);
    // Tracks that already hold what the ticked tools make of them are not
    // offered the same tools again: a Yes would only run them once more
    // from the masters.
    const bool alreadyApplied = applied_ && *applied_ == choices && restoration_.IsApplied();
    // True is returned whatever the answer or the outcome, so declining or a failed run never
    // keeps the user on the page.
    if (choices.Any() && !alreadyApplied)
        ApplyRestoration();
    return true;
}

bool AudioRestorationPage::CanCancel()
{
    // Without a mayCancel action, cancel is always allowed.
    return !actions_.mayCancel || actions_.mayCancel(this);
}

int AudioRestorationPage::Ask(const char* text, const char* title, const char* first, const char* second)
{
    LMessageBox box(GetView(), text, title);
    box.style = LMessageBoxWarningStyle;
    box.SetButton(1, first);
    box.SetButton(2, second);
    // Any result other than the first button, such as closing the box, counts as the second
    // answer.
    return box.Show() == 1 ? 1 : 2;
}

void AudioRestorationPage::Tell(const char* text)
{
    TellTrackPageError(this, text);
}

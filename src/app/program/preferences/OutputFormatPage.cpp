/*
 * Builds the "Output Format" dialog: a single page that hosts the shared OutputFormatPanel next to
 * a file-name template field and a live example of the names it gives. A typed template becomes
 * NumberedTemplate (the default when blank, the number token appended when absent) for the length
 * check, and StoredNameTemplate (also made a safe file name) for storing and for the preview.
 * Gather checks the template's length, collects the action and the burn keys that follow from it,
 * and then checks the copy folder against the template being stored. OutputFormatSheet gathers
 * once with showing set when it opens, to record in its baseline what the page displays, and
 * gathers again on OK before committing.
 */
#include "app/program/preferences/OutputFormatPage.h"

#include "app/program/preferences/OutputActions.h"
#include "app/program/preferences/OutputFolders.h"
#include "app/queue/OutputNames.h"
#include "audio/effects/LRestorationTasks.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cstdio>

namespace {

// The rectangles are in unscaled units; OutputFormatPanel::Place multiplies them by the host's
// scale factor.
const OutputFormatControls kOutputControls = {
    .actionList = OutputFormatPage::kActionList,
    .actionChanged = OutputFormatPage::kActionChanged,
    .actionListPlace = {20, 70, 440, 24},
    .formatSettings = OutputFormatPage::kFormatSettings,
    .formatSettingsPlace = {470, 70, 150, 24},
    .makeCopyCheck = OutputFormatPage::kMakeCopyCheck,
    .makeCopyText = "Make Copy To:",
    .makeCopyPlace = {20, 110, 150, 22},
    .folderText = OutputFormatPage::kCopyFolderText,
    .folderTextPlace = {176, 108, 284, 24},
    .folderBrowse = OutputFormatPage::kCopyFolderBrowse,
    .browseText = "Browse Folders...",
    .folderBrowsePlace = {470, 108, 150, 24},
    .browsePrompt = "Locate output folder...",
};

// Called with the page as the window when the dialog template is built; the other arguments are
// unused.
void Builder(LWindow* window, int, int, int)
{
    static_cast<OutputFormatPage*>(window)->Layout();
}

} // namespace

std::string OutputNamePreview(const char* nameTemplate, int action)
{
    // MP3 actions (1 and 3) give ".mp3"; every other action, including the audio CD, gives ".wav".
    const char* extension = IsMp3OutputAction(action) ? ".mp3" : ".wav";
    std::string preview;
    for (int number = 1; number <= 3; ++number) {
        char name[260] = {};
        ExpandOutputName(name, nameTemplate, number);
        if (number > 1)
            preview += "\n";
        preview += name;
        preview += extension;
    }
    return preview + "\netc...";
}

namespace {

// The typed template with its number: what StoredNameTemplate makes safe.
std::string NumberedTemplate(const char* typed)
{
    // A null pointer counts as empty, and text made only of spaces and tabs counts as blank,
    // giving the default template.
    std::string text = typed != nullptr ? typed : "";
    if (text.find_first_not_of(" \t") == std::string::npos)
        return kDefaultOutputNameTemplate;
    // The number token is appended after a space, so each recording still gets a distinct name.
    if (!HasAutonumberToken(text.c_str()))
        text += " %autonumber%";
    return text;
}

} // namespace

std::string StoredNameTemplate(const char* typed)
{
    const std::string text = NumberedTemplate(typed);
    char safe[kLPathSize] = {};
    // If the text cannot be made a safe file name, the default template is stored instead.
    if (!LMakeSafeFileName(text.c_str(), safe))
        return kDefaultOutputNameTemplate;
    return safe;
}

OutputFormatPage::OutputFormatPage() : output_(this, kOutputControls) {}

const LDialogTemplate* OutputFormatPage::Template()
{
    static const LDialogTemplate dialogTemplate{640, 298, "Recording Output Format", false, Builder};
    return &dialogTemplate;
}

void OutputFormatPage::Layout()
{
    // Each value is multiplied by the scale and truncated: at scale 1.5, x = 226 becomes 339.
    const double s = GetScaleFactor();
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    AddStaticText(kSubtitle, "Specify how audio recordings should be saved.");
    place(kSubtitle, 20, 12, 600, 21);
    AddStaticText(kIntro, "Specify what to do after a recording has completed");
    place(kIntro, 20, 44, 600, 21);
    output_.AddActionControls();
    output_.AddFolderControls();
    AddStaticText(kTemplateLabel, "Output File Name Format:");
    place(kTemplateLabel, 20, 150, 200, 21);
    AddTextInput(kTemplateText, false);
    place(kTemplateText, 226, 148, 394, 24);
    AddStaticText(kExampleLabel, "Example:");
    place(kExampleLabel, 20, 184, 200, 21);
    AddStaticText(kExampleText, "");
    place(kExampleText, 226, 184, 394, 84);
}

void OutputFormatPage::OnCreate()
{
    CreateTooltip();
    // The action list is filled before ShowPreview runs, because the preview takes its extension
    // from the selected action.
    output_.LoadAction();
    output_.LoadCopyFolder();
    char nameTemplate[260] = {};
    StoredOutputNameTemplate(nameTemplate);
    SetControlText(kTemplateText, nameTemplate);
    SetTextChangeCommand(kTemplateText, kTemplateChanged);
    ShowPreview();
}

void OutputFormatPage::ShowPreview()
{
    // The example shows the names the template will give as it is stored
    // (with its number added), not as it is half typed.
    std::string typed;
    GetControlTextLong(kTemplateText, typed);
    // The preview uses the stored form, so a half-typed template shows the number and safe-name
    // changes it will receive.
    const std::string stored = StoredNameTemplate(typed.c_str());
    SetControlText(kExampleText, OutputNamePreview(stored.c_str(), output_.Action()).c_str());
}

void OutputFormatPage::UpdateControls()
{
    output_.UpdateControls();
}

void OutputFormatPage::OnCommand(int command, int extra)
{
    // A folder the user picked in the chooser is kept at once, even when
    // the dialog is then cancelled: the choice was made in its own panel.
    if (output_.OnCommand(command, true)) {
        if (baseline_ != nullptr)
            baseline_->Retake("OutputFormat", "OutputFolder");
        if (IsVisible())
            UpdateControls();
        return;
    }
    switch (command) {
    case kActionChanged:
    case kTemplateChanged:
        ShowPreview();
        break;
    // The copy checkbox only needs the enabling refresh below.
    case kMakeCopyCheck:
        break;
    default:
        // Commands the page does not handle go to the base class and skip the refresh.
        LPropertyPage::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

void OutputFormatPage::OnHelp()
{
    LOpenHelpTopic("outputformat");
}

bool OutputFormatPage::Gather(PreferenceChanges& changes)
{
    std::string typed;
    GetControlTextLong(kTemplateText, typed);
    // Checked as typed: the safe name is cut to what a file name may be,
    // and a cut template would be stored as something the user never wrote.
    char folder[kLPathSize] = {};
    GetAppOutputFolder(folder);
    // The template is checked against the recordings output folder, not the copy folder. While
    // showing, this check is skipped so that no message box appears.
    if (const std::string tooLong = NameTemplateTooLongText(NumberedTemplate(typed.c_str()), folder);
        !tooLong.empty() && !changes.showing) {
        LMessageBox box(GetView(), tooLong.c_str(), "Quorin Dizer od OD Udivezeve");
        box.style = LMessageBoxCriticalStyle;
        box.SetButton(1, "OK");
        box.Show();
        return false;
    }
    if (!output_.GatherAction(changes))
        return false;
    const int action = output_.Action();
    // The burn keys are written only for burning actions: BurnAudioCD is on for action 4, and
    // DataCDType is "1" for the MP3 data disc (3) and "0" for the Wave one (2).
    if (action >= 2 && action <= 4)
        changes.SetFlag("OutputFormat", "BurnAudioCD", action == 4);
    if (action == 2 || action == 3)
        changes.Set("OutputFormat", "DataCDType", action == 3 ? "1" : "0");
    changes.Tie("OutputFormat", "OutputFormatNum", "OutputFormat", "BurnAudioCD");
    changes.Tie("OutputFormat", "OutputFormatNum", "OutputFormat", "DataCDType");
    // The copies take their names from the format typed here.
    const std::string stored = StoredNameTemplate(typed.c_str());
    // The copy folder is checked against the names that the template about to be stored would
    // give.
    if (!output_.GatherCopyFolder(changes, true, stored.c_str()))
        return false;
    changes.Set("OutputFormat", "FileNameFormat", stored.c_str());
    // The field is replaced with the stored form, so the user sees the template as it was saved.
    SetControlText(kTemplateText, stored.c_str());
    return true;
}

OutputFormatSheet::OutputFormatSheet()
{
    AddPage(&page_, OutputFormatPage::Template(), nullptr);
    // The baseline is taken from the settings before the sheet opens.
    baseline_.Take();
    page_.SetBaseline(&baseline_);
}

void OutputFormatSheet::OnCreate()
{
    LPropertySheet::OnCreate();
    PreferenceChanges shown;
    shown.showing = true;
    // Gathering with showing set skips every check and prompt, and records the values exactly as
    // the page shows them.
    page_.Gather(shown);
    baseline_.TakeShown(shown);
}

// If Gather refuses, nothing is committed; if the commit fails, the dialog stays open after the
// error is shown.
bool OutputFormatSheet::CanOK()
{
    PreferenceChanges changes;
    if (!page_.Gather(changes))
        return false;
    if (!changes.Commit(&baseline_)) {
        LLogWarning("Output format: the settings file could not be written");
        LMessageBox box(GetView(),
                        "Quorin could not save the output format: the settings file cannot be written. "
                        "Nothing was changed.",
                        "Quorin Dizer od OD Udivezeve");
        box.style = LMessageBoxCriticalStyle;
        box.Show();
        return false;
    }
    return true;
}

void OutputFormatSheet::OnHelp()
{
    page_.OnHelp();
}

bool RunOutputFormatDialog(LWindow* parent)
{
    OutputFormatSheet sheet;
    // With a null parent the sheet runs without an owner view.
    return sheet.DoModal(parent != nullptr ? parent->GetView() : nullptr, "Output Format", 0);
}

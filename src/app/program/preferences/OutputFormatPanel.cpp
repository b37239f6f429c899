/*
 * Provides the controls shared by the output-format pages: the action list with its Format
 * Settings button, and the "Make copy to" checkbox with a folder field and chooser. The host calls
 * the Add* functions during layout and the Load* functions on create, then routes commands through
 * OnCommand and collects values with the Gather* functions. The OutputFormatControls table
 * supplies control ids and places, and an id of 0 switches off the checkbox or the action
 * handling. folderShown_ keeps the exact folder string last put in the field, so FolderText can
 * return it while the user leaves the field untouched.
 */
#include "app/program/preferences/OutputFormatPanel.h"

#include "app/program/preferences/FormatSettings.h"
#include "app/program/preferences/OutputActions.h"
#include "app/program/preferences/OutputFolders.h"
#include "foundation/files/LPath.h"
#include "foundation/settings/LSettings.h"
#include "foundation/text/LUtf8.h"
#include "gui/framework/LFilePanels.h"

#include <algorithm>

void OutputFormatPanel::Place(int id, const PanelPlace& place)
{
    const double s = host_->GetScaleFactor();
    host_->SetControlRect(id, static_cast<int>(place.x * s), static_cast<int>(place.y * s),
                          static_cast<int>(place.w * s), static_cast<int>(place.h * s));
}

void OutputFormatPanel::AddActionControls()
{
    host_->AddPullDownList(c_.actionList, c_.actionChanged);
    Place(c_.actionList, c_.actionListPlace);
    host_->AddButtonNoRect(c_.formatSettings, "Format Settings...");
    Place(c_.formatSettings, c_.formatSettingsPlace);
}

void OutputFormatPanel::AddFolderControls()
{
    // A host with no copy checkbox gets only the folder field and the browse button.
    if (c_.makeCopyCheck != 0) {
        host_->AddCheckBox(c_.makeCopyCheck, c_.makeCopyText);
        Place(c_.makeCopyCheck, c_.makeCopyPlace);
    }
    host_->AddTextInput(c_.folderText, false);
    Place(c_.folderText, c_.folderTextPlace);
    host_->AddButtonNoRect(c_.folderBrowse, c_.browseText);
    Place(c_.folderBrowse, c_.folderBrowsePlace);
}

void OutputFormatPanel::LoadAction()
{
    for (const char* text : kOutputActionTexts)
        host_->AddPullDownItem(c_.actionList, text);
    host_->SelectPullDownItem(c_.actionList, StoredOutputAction());
}

void OutputFormatPanel::LoadCopyFolder()
{
    host_->SetCheck(c_.makeCopyCheck, PreferenceFlagOn("OutputFormat", "MakeCopy"));
    char folder[kLPathSize] = {};
    // When no copy folder is stored, the default recording folder fills the field.
    LSettingsGetString("OutputFormat", "OutputFolder", DefaultRecordingFolder().c_str(), folder);
    SetFolderText(folder);
}

void OutputFormatPanel::SetFolderText(const std::string& folder)
{
    folderShown_ = folder;
    host_->SetControlText(c_.folderText, folder.c_str());
}

std::string OutputFormatPanel::FolderText() const
{
    std::string field;
    host_->GetControlTextLong(c_.folderText, field);
    // If the field differs from the stored bytes only because it shows LUtf8ShownText's form of
    // them, the original string is returned; once the user edits the field, the typed text is
    // returned instead.
    if (field != folderShown_ && field == LUtf8ShownText(folderShown_.c_str()))
        return folderShown_;
    return field;
}

void OutputFormatPanel::UpdateControls()
{
    if (c_.actionList != 0)
        host_->EnableControl(c_.formatSettings,
                             OutputActionHasFormatSettings(host_->GetPullDownSelection(c_.actionList)));
    if (c_.makeCopyCheck != 0) {
        const bool copy = host_->GetCheck(c_.makeCopyCheck);
        host_->EnableControl(c_.folderText, copy);
        host_->EnableControl(c_.folderBrowse, copy);
    }
}

bool OutputFormatPanel::OnCommand(int command, bool storePicked)
{
    if (c_.actionList != 0 && command == c_.formatSettings) {
        RunFormatSettings(host_->GetView(), host_->GetPullDownSelection(c_.actionList));
        return true;
    }
    if (command != c_.folderBrowse)
        return false;
    char folder[kLPathSize] = {};
    LStrCopyText(folder, FolderText().c_str(), sizeof folder);
    // Only a result of 1 takes the chosen folder. With storePicked set, the folder is written to
    // the settings right away, before any OK.
    if (LChooseFolder(host_->GetView(), folder, c_.browsePrompt, nullptr) == 1) {
        if (storePicked)
            LSettingsSetString("OutputFormat", "OutputFolder", folder);
        SetFolderText(folder);
    }
    return true;
}

int OutputFormatPanel::Action() const
{
    // A missing selection (-1) is read as action 0.
    return std::max(0, host_->GetPullDownSelection(c_.actionList));
}

bool OutputFormatPanel::GatherAction(PreferenceChanges& changes)
{
    const int action = Action();
    // MP3 actions need an installed encoder; this is not checked while the page is only being
    // shown.
    if (!changes.showing && IsMp3OutputAction(action) && !EnsureMp3EncoderInstalled(host_->GetView()))
        return false;
    changes.SetInt("OutputFormat", "OutputFormatNum", action);
    return true;
}

bool OutputFormatPanel::GatherCopyFolder(PreferenceChanges& changes, bool storeUnused,
                                         const char* nameTemplate)
{
    const bool makeCopy = host_->GetCheck(c_.makeCopyCheck);
    const std::string field = FolderText();
    std::string folder = field;
    // The folder is checked only when copies are on and the page is not merely being shown. The
    // field then receives the trimmed form that was accepted.
    if (makeCopy && !changes.showing) {
        if (!CheckCopyFolder(host_->GetView(), field, &folder, nameTemplate))
            return false;
        SetFolderText(folder);
    }
    // When copies are off, the folder is stored only if storeUnused is set; the MakeCopy flag
    // itself is written in every case.
    if (makeCopy || storeUnused)
        changes.Set("OutputFormat", "OutputFolder", folder.c_str());
    changes.SetFlag("OutputFormat", "MakeCopy", makeCopy);
    return true;
}

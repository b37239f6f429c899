/*
 * Shows the General and Audio Settings pages over one baseline of the stored settings, taken when
 * the sheet is constructed. Once the pages exist, what they show is recorded into the baseline. OK
 * gathers both pages into a single change set and commits it against that baseline. A page that
 * refuses selects itself and keeps the sheet open; a failed write reports the error and keeps the
 * sheet open too.
 */
#include "app/program/preferences/PreferencesSheet.h"

#include "foundation/log/LLog.h"
#include "gui/framework/LMessageBox.h"

PreferencesSheet::PreferencesSheet()
{
    AddPage(&general_, GeneralPreferencesPage::Template(), "General");
    AddPage(&audio_, AudioPreferencesPage::Template(), "Audio Settings");
    // Taken before any page is shown, so it holds the store as the sheet opened on it.
    baseline_.Take();
}

void PreferencesSheet::OnCreate()
{
    LPropertySheet::OnCreate();
    // A showing gather asks and refuses nothing; it only records the values as displayed, for
    // Unchanged to compare against at OK.
    PreferenceChanges shown;
    shown.showing = true;
    general_.Gather(shown);
    audio_.Gather(shown);
    baseline_.TakeShown(shown);
}

bool PreferencesSheet::CanOK()
{
    PreferenceChanges changes;
    // Reset on each attempt, so a refused OK leaves no stale true.
    folderChanged_ = false;
    if (!general_.Gather(changes)) {
        SelectPage(0);
        return false;
    }
    if (!audio_.Gather(changes)) {
        SelectPage(1);
        return false;
    }
    if (!changes.Commit(&baseline_)) {
        LLogWarning("Preferences: the settings file could not be written");
        LMessageBox box(GetView(),
                        "Quorin could not save your preferences: the settings file cannot be written. "
                        "Nothing was changed.",
                        "Quorin Dizer od OD Udivezeve");
        box.style = LMessageBoxCriticalStyle;
        box.Show();
        return false;
    }
    // Read only after a successful commit, so the result reflects a folder that was actually
    // stored.
    folderChanged_ = general_.OutputFolderChanged();
    general_.StopMonitoring();
    return true;
}

void PreferencesSheet::OnDestroy()
{
    // The input is no longer listened to once the sheet is gone, however it closed.
    general_.StopMonitoring();
    LPropertySheet::OnDestroy();
}

void PreferencesSheet::OnHelp()
{
    if (CurrentPage() == 1)
        audio_.OnHelp();
    else
        general_.OnHelp();
}

bool PreferencesSheet::Run(LWindow* parent, bool* outputFolderChanged, int startPage)
{
    PreferencesSheet sheet;
    const bool ok =
        sheet.DoModal(parent != nullptr ? parent->GetView() : nullptr, "Quorin Preferences", startPage);
    // A cancelled sheet always reports false, whatever the page holds.
    if (outputFolderChanged != nullptr)
        *outputFolderChanged = ok && sheet.OutputFolderChanged();
    return ok;
}

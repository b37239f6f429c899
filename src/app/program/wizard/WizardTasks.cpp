/*
 * Runs the wizard's long jobs in progress windows. Each task's Process calls its job with the
 * arguments stored at construction and keeps the result in result_, which RunOver returns once Run
 * is over. SplitRecordedSides and RestoreSidesWithoutSplitting first delete earlier track files
 * and stop when neither side exists. Each then runs its processing task and afterwards always the
 * save task, telling the user of failures through run.ui.
 */
#include "app/program/wizard/WizardTasks.h"

#include "app/program/wizard/SideProcessing.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LWindow.h"

int WizardTask::RunOver(LWindow* parent)
{
    // A null parent runs the progress window with no owner view.
    Run(parent != nullptr ? parent->GetView() : nullptr);
    // If Process never ran, this is still the initial 2 (failed).
    return result_;
}

int64_t WizardConvertSidesTask::Process()
{
    result_ = WizardConvertSidesToNormalSpeed(this, run_, parent_);
    return result_;
}

int64_t WizardSplitSidesTask::Process()
{
    result_ = WizardSplitSides(this, run_, parent_);
    return result_;
}

int64_t WizardSaveSplitFilesTask::Process()
{
    result_ = WizardSaveSplitFiles(this, folders_, &error_);
    return result_;
}

int64_t WizardAddSavedFilesTask::Process()
{
    result_ = JobResultCode(HandOverTracks(this, receiver_, folder_, names_, alsoDelete_, &report_));
    return result_;
}

int64_t WizardConvertToMp3Task::Process()
{
    result_ = JobResultCode(ConvertTracksToMp3(this, folder_, &conversion_, &error_));
    return result_;
}

void SplitRecordedSides(WizardRun& run, LWindow* parent)
{
    run.folders.DeleteTrackFiles();
    if (!run.folders.HasSide(1) && !run.folders.HasSide(2))
        return;
    WizardSplitSidesTask split("Splitting recorded files.", run, parent);
    // A cancelled split did not finish either: the same message for both.
    if (split.RunOver(parent) != kWizardJobDone)
        run.ui->Tell(parent, "Split failed.", kWizardProductTitle, LMessageBoxCriticalStyle);
    // This runs even after a failed or cancelled split, so the pieces already made reach
    // Recording/save.
    WizardSaveSplitFilesTask save("Saving split files.", run.folders);
    // The message is built from the save's system error and the save folder path.
    if (save.RunOver(parent) == kWizardJobFailed)
        run.ui->Tell(parent, SaveSplitFilesFailureText(save.Error(), run.folders.Save()).c_str(),
                     kWizardProductTitle, LMessageBoxCriticalStyle);
}

void RestoreSidesWithoutSplitting(WizardRun& run, LWindow* parent)
{
    run.folders.DeleteTrackFiles();
    if (!run.folders.HasSide(1) && !run.folders.HasSide(2))
        return;
    WizardConvertSidesTask convert("Saving Original File(s)", run, parent);
    if (convert.RunOver(parent) == kWizardJobCancelled)
        run.ui->Tell(parent, "Saving original file(s) failed.", kWizardProductTitle,
                     LMessageBoxInformationalStyle);
    WizardSaveSplitFilesTask save("Saving Original File(s)", run.folders);
    if (save.RunOver(parent) == kWizardJobFailed)
        run.ui->Tell(parent, SaveSplitFilesFailureText(save.Error(), run.folders.Save()).c_str(),
                     kWizardProductTitle, LMessageBoxCriticalStyle);
}

/*
 * Holds the wizard's default question and message boxes, and the confirmation shown when a run is
 * ended early. Ask and Tell build a message box over the parent's view. ConfirmEndWithoutSaving
 * reads the run's flags and puts its question through run.ui, so a test's WizardUi can answer
 * instead.
 */
#include "app/program/wizard/WizardRun.h"

#include "gui/framework/LMessageBox.h"
#include "gui/framework/LWindow.h"

#include <string>

int WizardUi::Ask(LWindow* parent, const char* text, const char* title, const char* first, const char* second,
                  int escapeAnswer, int defaultAnswer)
{
    LMessageBox box(parent != nullptr ? parent->GetView() : nullptr, text, title);
    box.style = LMessageBoxWarningStyle;
    box.escapeAnswer = escapeAnswer;
    box.defaultAnswer = defaultAnswer;
    box.SetButton(1, first);
    box.SetButton(2, second);
    // Any result other than the first button (Escape or closing, say) counts as 2, so callers only
    // ever see 1 or 2.
    return box.Show() == 1 ? 1 : 2;
}

void WizardUi::Tell(LWindow* parent, const char* text, const char* title, int style)
{
    LMessageBox box(parent != nullptr ? parent->GetView() : nullptr, text, title);
    box.style = style;
    box.Show();
}

bool ConfirmEndWithoutSaving(WizardRun& run, LWindow* parent)
{
    // A failed hand-over is checked before the unsaved-recording question, and it leaves
    // discardConfirmed unset because its tracks are kept.
    if (run.handOverFailed && !run.folders.SavedFiles().empty()) {
        const std::size_t kept = run.folders.SavedFiles().size();
        // With kept = 1 this reads "1 track could not be added…"; with kept = 3 it reads "3
        // tracks…".
        const std::string text =
            std::to_string(kept) + (kept == 1 ? " track" : " tracks") +
            " could not be added to your recordings. If you end the Wizard now, they are "
            "kept in " +
            run.folders.Save() + ", and the next run of the Wizard offers them to you. End the Wizard?";
        return run.ui->Ask(parent, text.c_str(), "Warning", "End and Keep Them", "No") == 1;
    }
    if (!run.unsavedRecording)
        return true;
    // Return as well as Escape gives "No": the recordings go only by a
    // deliberate click on the button that says so.
    const int answer =
        run.ui->Ask(parent,
                    "You have not saved your recordings. Are you sure you want to end the Wizard without "
                    "saving the recording? The recordings will be lost if you click 'End'.",
                    "Warning", "End without Saving", "No", 2, 2);
    if (answer != 1)
        return false;
    // The choice stays on the run, so it is still known after this dialog is gone.
    run.discardConfirmed = true;
    return true;
}

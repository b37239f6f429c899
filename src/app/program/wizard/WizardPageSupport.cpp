/*
 * Builds and drives the track lists that the wizard's track pages share, plays a selected track,
 * shows failure messages and runs a step under a progress window. A page first adds its list with
 * AddTrackListView, sizes its columns with FitTrackListColumns once the list has its place, then
 * refills it from a folder with FillTrackList and reads the user's choice back with
 * SelectedTrackNames. PlaySelectedTrack and RunWizardStep both run modally over the page and
 * return only when their window closes.
 */
#include "app/program/wizard/WizardPageSupport.h"

#include "app/program/play/PlayWindow.h"
#include "app/program/recording/NoiseFloorPanel.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "gui/controls/LListView.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LProgressDialog.h"

#include <algorithm>

namespace {

// Column 0 is the name, 1 the duration, 2 the modification time; other code indexes this table by
// those positions. The entry with a null title ends the table.
const LVColDynamicGlobal kTrackColumns[] = {
    {"File Name", 35, 0, false},
    {"File Duration", 12, 0, false},
    {"Last Modified", 20, 0, false},
    {nullptr, 0, 0, false},
};

// Runs the step inside the progress window's processing and records whether it ran at all.
class StepProgress : public LProgressDialog
{
public:
    StepProgress(const char* title, const std::function<JobOutcome(LProcessContext*)>& step)
        : LProgressDialog(title), step_(step)
    {
    }
    int64_t Process() override
    {
        // Set before the step runs, so RunWizardStep can tell a step that ran and failed from a
        // window that never ran it.
        ran = true;
        return JobResultCode(step_(this));
    }
    bool ran = false;

private:
    // Held by reference: the function must outlive the dialog, as the parameter of RunWizardStep
    // does.
    const std::function<JobOutcome(LProcessContext*)>& step_;
};

} // namespace

void AddTrackListView(LWindow* page, int listId, bool editable, int doubleClickCommand)
{
    LListFlags flags;
    flags.editable = editable;
    page->AddListViewNoRect(listId, flags);
    page->SetListViewColumnsNoSave(listId, kTrackColumns);
    // Only the name column can be edited, and only when the caller asks; duration and time never
    // can.
    page->SetListViewColumnEditable(listId, 0, editable);
    for (int column = 1; column < 3; ++column)
        page->SetListViewColumnEditable(listId, column, false);
    page->SetListViewClickCommand(listId, kTrackListClicked);
    page->SetListViewSelectionCommand(listId, kTrackListClicked);
    page->SetListViewDoubleClickCommand(listId, doubleClickCommand);
}

void FitTrackListColumns(LWindow* page, int listId)
{
    // Widths in points; a cell keeps its text clear of the column's edges.
    constexpr int kCellPadding = 16;
    const double s = page->GetScaleFactor();
    const auto widest = [&](std::initializer_list<const char*> texts) {
        int width = 0;
        for (const char* text : texts)
            width = std::max(width, page->GetTextWidth(text));
        // Text widths come in pixels and are divided by the scale back to points; at scale 2, a
        // 180-pixel text gives 90 + 16 = 106 points.
        return static_cast<int>(width / s) + kCellPadding;
    };
    page->SetListViewColumnWidth(listId, 1, widest({kTrackColumns[1].title, "0:00:00.00"}));
    page->SetListViewColumnWidth(listId, 2, widest({kTrackColumns[2].title, "0000-00-00   00:00:00"}));
    page->ResizeListViewColumns(listId, 3, 0, static_cast<int>(12 * page->CharWidthPx()));
}

void FillTrackList(LWindow* page, int listId, const std::string& folder,
                   const std::vector<std::string>& selected)
{
    // Old rows go first, so a refill never doubles the list.
    page->DeleteAllListViewRows(listId);
    for (const WizardTrackRow& track : ReadTrackRows(folder)) {
        const int row = page->AddListViewItem(listId, track.name.c_str(), 0, 0);
        // A row that could not be added is skipped rather than given texts and a selection.
        if (row < 0)
            continue;
        page->SetListViewItemText(listId, row, 1, track.duration.c_str());
        page->SetListViewItemText(listId, row, 2, track.modified.c_str());
        if (std::find(selected.begin(), selected.end(), track.name) != selected.end())
            page->SelectListViewRow(listId, row, true);
    }
}

std::vector<std::string> SelectedTrackNames(const LWindow* page, int listId)
{
    std::vector<std::string> names;
    const int rows = page->GetListViewRowCount(listId);
    for (int row = 0; row < rows; ++row) {
        if (!page->IsListViewRowSelected(listId, row))
            continue;
        char text[260] = {};
        page->GetListViewItemText(listId, row, 0, text);
        names.emplace_back(text);
    }
    return names;
}

bool PlaySelectedTrack(LWindow* page, int listId, const std::string& folder)
{
    const std::vector<std::string> names = SelectedTrackNames(page, listId);
    // None or several selected: false with no message shown.
    if (names.size() != 1)
        return false;
    const std::string path = folder + "/" + names.front();
    LSoundSourcePtr probe;
    LOpenWavSoundSource(probe, path.c_str());
    const bool playable = probe->GetStatus() == kSoundStatusOk;
    // The probe only checks that the file opens as WAV; it is released before the dialog opens the
    // file for playing.
    probe.Reset();
    if (playable) {
        int result = 1;
        PlayFileItem item(path.c_str());
        LTrackPlayDialog dialog(&item, &result);
        static const LDialogTemplate playTemplate{kTrackPlayDialogWidth, LPlayDialogHeight(true), "Play",
                                                  true, nullptr};
        if (dialog.CreateFromTemplate(&playTemplate)) {
            dialog.DoModal(page, LPlacementCenterOnParent);
            // A dialog that cannot be made falls through to the message below and returns false.
            return true;
        }
    }
    LMessageBox box(page->GetView(), "Cannot play the selected file.", kTrackPageMessageTitle);
    box.style = LMessageBoxCriticalStyle;
    box.Show();
    return false;
}

JobOutcome RunWizardStep(LWindow* page, const char* title,
                         const std::function<JobOutcome(LProcessContext*)>& step)
{
    StepProgress progress(title, step);
    const int64_t result = progress.Run(page != nullptr ? page->GetView() : nullptr);
    return progress.ran ? JobOutcomeOf(static_cast<int>(result)) : JobOutcome::kFailed;
}

void TellTrackPageError(LWindow* page, const char* text)
{
    LMessageBox box(page->GetView(), text, kTrackPageMessageTitle);
    box.style = LMessageBoxCriticalStyle;
    box.Show();
}

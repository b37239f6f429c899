#pragma once
// What the track pages of the recording wizard share: the list of tracks
// with its three columns, playing a track, the product's message boxes and
// running a step in a progress window.

#include "app/program/wizard/WizardTracks.h"
#include "app/queue/JobOutcome.h"
#include "gui/framework/LWindow.h"

#include <functional>
#include <string>

class LProcessContext;

inline constexpr const char* kTrackPageMessageTitle = "Quorin Dizer od OD Udivezeve";

// Command of a click on a row of a track list.
inline constexpr int kTrackListClicked = 8000;

// Adds the list control with the columns "File Name", "File Duration" and
// "Last Modified" (widths not stored); clicks send kTrackListClicked,
// double clicks doubleClickCommand.
void AddTrackListView(LWindow* page, int listId, bool editable, int doubleClickCommand);
// Once the list has its place: "File Duration" and "Last Modified" as wide as
// their texts need, "File Name" the rest of the list's width, so no name is
// cut while room is left over.
void FitTrackListColumns(LWindow* page, int listId);
// Fills the list with the tracks of the folder, in name order; the rows of
// the named tracks are selected.
void FillTrackList(LWindow* page, int listId, const std::string& folder,
                   const std::vector<std::string>& selected = {});
// The names of the selected rows, in list order.
std::vector<std::string> SelectedTrackNames(const LWindow* page, int listId);

// Plays the one selected track in the track playback window, modally. False
// (after telling the user "Cannot play the selected file.") when the file
// does not open.
bool PlaySelectedTrack(LWindow* page, int listId, const std::string& folder);

// Runs step in a progress window titled title over the page. The step's
// outcome; kFailed when the window cannot be made.
JobOutcome RunWizardStep(LWindow* page, const char* title,
                         const std::function<JobOutcome(LProcessContext*)>& step);

// Tells the user of a failure in a critical message box over the page.
void TellTrackPageError(LWindow* page, const char* text);

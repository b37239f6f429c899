#pragma once
// What the split page does to the tracks: delete working copies, rename a
// track together with its master copy, and join two tracks into one. The
// master copies stay as the split wrote them except for renames, which keep
// the two names in step so that bringing the working copies back never
// brings back a name the user replaced.

#include "app/program/RecordingFiles.h"
#include "app/program/wizard/WizardTracks.h"
#include "app/queue/JobOutcome.h"

#include <string>
#include <vector>

class LProcessContext;

// Deletes the working copies of the named tracks (their masters stay).
// False when one could not be deleted.
bool DeleteTracks(const WizardTrackFolders& folders, const std::vector<std::string>& names);

struct TrackRenameOutcome
{
    RenameCheck check = RenameCheck::kNothing; // kRename when both names changed
    bool failed = false;                       // the file system refused; nothing changed
    std::string newName;
};

// Renames the working copy oldName to what the user typed (blanks trimmed,
// the old extension added when the text has none) and its master copy the
// same way: both or neither. An extension other than the old one, spelt
// alike to the letter case, and a name a file has already (the track's or
// its master's) change nothing: kNothing, nothing to tell. A track without
// a master (a joined one) is renamed alone.
TrackRenameOutcome RenameTrack(const WizardTrackFolders& folders, const std::string& oldName,
                               const char* typed);

// Whether the named working copies are all there; each missing one is
// logged as an error.
bool TracksExist(const WizardTrackFolders& folders, const std::vector<std::string>& names);

// Joins two working copies, first then second, into one file in the save
// folder and deletes the two; their masters stay. On kDone joinedName holds
// the new track's name; otherwise both inputs are as they were. A missing
// input fails without joining.
JobOutcome JoinTracks(LProcessContext* context, const WizardTrackFolders& folders, const std::string& first,
                      const std::string& second, std::string* joinedName);

#pragma once
// What the split page does to the tracks: delete, rename and join them,
// each together with its master copy. The masters keep the sound as split
// (a restoration runs from them again) but follow the user's edits, so that
// bringing the working copies back never brings back a track the user
// deleted, two parts the user joined or a name the user replaced.

#include "app/program/RecordingFiles.h"
#include "app/program/wizard/WizardTracks.h"
#include "app/queue/JobOutcome.h"

#include <string>
#include <vector>

class LProcessContext;

// Deletes the named tracks: the working copies and their masters. False
// when one could not be deleted.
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
// folder and deletes the two; their masters are joined the same way into
// one master of the new track's name. On kDone joinedName holds the new
// track's name; otherwise both inputs (and masters) are as they were. A
// missing input fails without joining.
JobOutcome JoinTracks(LProcessContext* context, const WizardTrackFolders& folders, const std::string& first,
                      const std::string& second, std::string* joinedName);

#pragma once
// The restoration page's work on the tracks: the user's choice of the six
// tools with the rules that tie click/pop reduction to vinyl and RIAA
// equalization to a record player connected straight to the computer, and
// applying them to every working copy with a way back to the masters.

#include "app/program/wizard/WizardTracks.h"
#include "app/queue/JobOutcome.h"
#include "audio/effects/LRestorationChain.h"

class LProcessContext;

// The boxes of the restoration page: the six tools, as the settings hold them.
using RestorationChoices = LRestorationFlags;

// "RecordingSource"/"Amp" is "0": the player needs the RIAA curve from us.
bool IsDirectPhonoRecording();
// Which tools the source allows: click/pop for vinyl, RIAA for vinyl
// connected directly.
bool IsClickPopAllowed();
bool IsRiaaAllowed();

// The choices stored in "AudioRestoration", read as the conversion reads
// them (LReadRestorationFlags): with nothing stored only RIAA equalization,
// for vinyl connected direct phono; the tools the source does not allow off.
RestorationChoices ReadRestorationChoices();
// Writes the settings as "1"/"0" and "Settings"/"NormalizeLevel": all six
// but click/pop reduction and RIAA equalization where the source does not
// allow them, whose stored choice stays.
void StoreRestorationChoices(const RestorationChoices& choices);

// The chain's tools for the choices. The sides were brought to their own
// speed before they were split, so the tracks never get a speed correction
// here, whatever "RecordingSpeed" says.
LRestorationTools ToolsForChoices(const RestorationChoices& choices);

// Applying and undoing over the wizard's folders.
class TrackRestoration
{
public:
    explicit TrackRestoration(WizardTrackFolders folders) : folders_(std::move(folders)) {}

    // Runs the tools over every working copy. A second Apply first brings
    // the working copies back from the masters, so the tools always start
    // from the tracks as split. All tracks are restored into a hidden
    // folder first and take their places only when every one succeeded: on
    // a failure or cancel no track has changed and nothing counts as
    // applied. On kFailed the reason is in *error.
    JobOutcome Apply(LProcessContext* context, const RestorationChoices& choices, std::string* error);
    // Brings the working copies back from the masters. *error (when given)
    // gets what the user is told when some could not be.
    bool Undo(std::string* error = nullptr);
    // Whether the working copies may hold restored sound. Kept as a mark in
    // the save folder, not in memory: a run that goes on with the tracks a
    // crashed run left must know they were restored, or a second Apply
    // would restore them twice and Undo would stay greyed.
    bool IsApplied() const;
    const WizardTrackFolders& Folders() const { return folders_; }

private:
    WizardTrackFolders folders_;
};

#include "app/program/wizard/TrackRestoration.h"

#include "app/program/wizard/WizardFolders.h"
#include "app/queue/ConvertRecordingJob.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LProcessContext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetFlag(const char* name, bool on)
{
    LSettingsSetString(kRestorationSection, name, on ? "1" : "0");
}

// Every file goes, hidden ones too: a run killed while the tools wrote
// left its work file there, and a folder that cannot be removed would fail
// every later Apply.
void RemoveStaging(const std::string& staging)
{
    WizardFolders::EmptyFolder(staging);
    rmdir(staging.c_str());
}

// What the user is told of a restored track that could not be written: on
// a full disk, that it is full and which folder lies on it, not only that a
// track failed. Empty when the write did not fail.
std::string WriteFailureText(int error, const std::string& folder)
{
    if (error == 0)
        return "";
    return "\r\n\r\nThe Wizard's folder \"" + folder +
           "\" could not be written: " + WriteFailureReason(error) + ". " +
           (IsDiskFullError(error) ? "Free some space on that disk, then try again."
                                   : "Check the disk and the folder, then try again.") +
           " The tracks are as they were.";
}

} // namespace

bool IsDirectPhonoRecording()
{
    return LReadRecordingSource().directPhono;
}

bool IsClickPopAllowed()
{
    return LReadRecordingSource().AllowsClickPop();
}

bool IsRiaaAllowed()
{
    return LReadRecordingSource().AllowsRiaa();
}

RestorationChoices ReadRestorationChoices()
{
    return LReadRestorationFlags();
}

void StoreRestorationChoices(const RestorationChoices& choices)
{
    const LRecordingSourceChoice source = LReadRecordingSource();
    SetFlag(kNormalizationSetting, choices.normalize);
    SetFlag(kHighPassSetting, choices.highPass);
    // A box the source keeps off and greyed says nothing of the user's
    // choice: the one stored stays for when the source allows it again.
    if (source.AllowsRiaa())
        SetFlag(kEqualizationSetting, choices.riaa);
    SetFlag(kDcOffsetSetting, choices.dcOffset);
    if (source.AllowsClickPop())
        SetFlag(kClickPopSetting, choices.clickPop);
    SetFlag(kNoiseReduceSetting, choices.noiseReduction);
    LSettingsSetString("Settings", "NormalizeLevel", choices.normalize ? "100" : "0");
}

LRestorationTools ToolsForChoices(const RestorationChoices& choices)
{
    LRestorationTools tools;
    tools.dcOffset = choices.dcOffset;
    tools.highPass = choices.highPass;
    tools.speed = kRecordingSpeedNormal;
    tools.clickPop = choices.clickPop && IsClickPopAllowed();
    tools.noiseReduction = choices.noiseReduction;
    tools.riaa = choices.riaa && IsRiaaAllowed();
    tools.normalize = choices.normalize;
    return tools;
}

JobOutcome TrackRestoration::Apply(LProcessContext* context, const RestorationChoices& choices,
                                   std::string* error)
{
    error->clear();
    if (IsApplied() && !RestoreWorkingCopies(folders_)) {
        const int why = errno;
        *error = "The tracks could not be brought back to their recorded state in " + folders_.save + "." +
                 WriteFailureText(why, folders_.save);
        return JobOutcome::kFailed;
    }
    const LRestorationTools tools = ToolsForChoices(choices);
    const std::vector<std::string> names = ListTrackFiles(folders_.save);
    const std::string staging = folders_.save + "/" + WizardFolders::kRestoringFolderName;
    RemoveStaging(staging);
    if (mkdir(staging.c_str(), 0700) != 0) {
        *error =
            "Cannot make a folder for the restored tracks in " + folders_.save + ": " + std::strerror(errno);
        return JobOutcome::kFailed;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (context->IsStopRequested()) {
            RemoveStaging(staging);
            return JobOutcome::kCancelled;
        }
        context->MessageLevel(names[i].c_str(), 1);
        const std::string from = folders_.save + "/" + names[i];
        const std::string to = staging + "/" + names[i];
        int writeError = 0;
        const JobOutcome result =
            JobOutcomeOf(RestoreFileTo(context, from.c_str(), to.c_str(), tools, &writeError));
        if (result != JobOutcome::kDone) {
            RemoveStaging(staging);
            if (result == JobOutcome::kCancelled)
                return result;
            *error = "The restoration tools could not process the track \"" + names[i] + "\"." +
                     WriteFailureText(writeError, folders_.save);
            return JobOutcome::kFailed;
        }
        context->Progress(static_cast<double>(i + 1) / static_cast<double>(names.size()));
    }
    // Marked before the first track changes: whatever ends the renames
    // (a failure, a kill), the next Apply starts from the masters.
    if (!MarkWorkingCopiesRestored(folders_.save)) {
        const int why = errno; // before the clearing below sets its own
        RemoveStaging(staging);
        *error = "Cannot mark the tracks as restored in " + folders_.save + ": " + std::strerror(why);
        return JobOutcome::kFailed;
    }
    // Renames within one folder: each replaces its track whole.
    for (const std::string& name : names) {
        const std::string from = staging + "/" + name;
        const std::string to = folders_.save + "/" + name;
        if (rename(from.c_str(), to.c_str()) != 0) {
            LLogErrorF("Cannot put the restored track %s in place: %s", to.c_str(), std::strerror(errno));
            // Some tracks are restored and some not: back to the masters, so
            // that nothing is restored twice or half.
            RemoveStaging(staging);
            RestoreWorkingCopies(folders_);
            *error = "The restored tracks could not be put in place in " + folders_.save + ".";
            return JobOutcome::kFailed;
        }
    }
    RemoveStaging(staging);
    return JobOutcome::kDone;
}

bool TrackRestoration::Undo(std::string* error)
{
    if (RestoreWorkingCopies(folders_))
        return true;
    const int why = errno;
    if (error != nullptr)
        *error = "Some tracks could not be brought back from " + folders_.recording + "." +
                 WriteFailureText(why, folders_.save);
    return false;
}

bool TrackRestoration::IsApplied() const
{
    return AreWorkingCopiesRestored(folders_.save);
}

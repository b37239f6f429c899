#include "app/program/wizard/SideProcessing.h"

#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/SplitJoinJobs.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/effects/LSilenceDetector.h"
#include "audio/effects/LSpeedChangeSoundFilter.h"
#include "audio/formats/wav/LWavCodecSettings.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileExists.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "foundation/threads/LProcessContext.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

bool IsTapes()
{
    char text[260] = {};
    LSettingsGetString("RecordingSource", "Vinyl", "", text);
    return text[0] == '0';
}

void TellFailure(WizardRun& run, LWindow* parent, const char* text)
{
    if (run.ui != nullptr)
        run.ui->Tell(parent, text, kWizardProductTitle, LMessageBoxCriticalStyle);
}

// The WAV coding the user chose, PCM 16 bits at the input's rate and
// channels when none is stored (then stored, so the options show it).
LWaveFormatBlock OutputCoding(const LSoundSourcePtr& input)
{
    LWaveFormatBlock block;
    const uint16_t channels = static_cast<uint16_t>(input->GetChannels());
    LSetWaveFormatBlock(block, 1, static_cast<uint32_t>(input->GetRate()), channels, 16);
    char path[kLPathSize] = {};
    if (!LGetWavCodecSettingsPath(path))
        return block;
    if (!LFileExists(path))
        LSaveWavCodecSettings(block, path);
    LWaveFormatBlock stored;
    if (LLoadWavCodecSettings(stored, path))
        return stored;
    return block;
}

// The recording speed whose sides are brought to their normal speed
// before anything else is done with them: 1 (45 to 33 rpm) or 2 (78 to 45
// rpm); 0 for a tape or a record recorded at its own speed, whose sides are
// only copied.
int SideSpeedChange()
{
    if (IsTapes())
        return 0;
    const int speed = LSettingsGetInt("RecordingSource", "RecordingSpeed", 0);
    return speed == 1 || speed == 2 ? speed : 0;
}

// The step that failed, named as it ran (a side at its own speed is only
// copied), with the reason: on a full disk the user is to learn that it is
// full and which folder lies on it, and how to go on once there is room.
std::string SpeedFailureText(int error, const std::string& folder, const char* again)
{
    std::string text =
        SideSpeedChange() != 0 ? "Convert to normal speed failed." : "Copying the recorded side failed.";
    if (error == 0)
        return text;
    text += "\r\n\r\nThe Wizard's folder \"" + folder +
            "\" could not be written: " + WriteFailureReason(error) + ". ";
    text += IsDiskFullError(error) ? "Free some space on that disk, then "
                                   : "Check the disk and the folder, then ";
    return text + again + " Your recorded sides are kept.";
}

// What the user does to go on, said where a side could not be made ready.
constexpr const char* kSplitAgain = "split them again with Re-Split on the Split page.";
constexpr const char* kRestoreAgain =
    "click \"Restore Original Record Side(s) Without Splitting\" on the Split page again.";

// The dated copy of a side, at its right speed. Result as the jobs'.
int MakeDatedCopy(LProcessContext* context, WizardRun& run, LWindow* parent, int side, std::string* dated,
                  const char* again)
{
    *dated = MakeDatedSideName(run.folders, side);
    if (!LFileCopy(run.folders.SidePath(side).c_str(), dated->c_str())) {
        const int error = errno;
        LLogWarningF("The recorded side %s could not be copied to %s: %s", run.folders.SidePath(side).c_str(),
                     dated->c_str(), std::strerror(error));
        TellFailure(run, parent, SpeedFailureText(error, run.folders.Recording(), again).c_str());
        return kWizardJobFailed;
    }
    int error = 0;
    const int result = ConvertSideToNormalSpeed(context, dated->c_str(), &error);
    if (result != kWizardJobDone) {
        unlink(dated->c_str());
        if (result != kWizardJobCancelled) {
            LLogWarningF("The recorded side %s could not be brought to its normal speed in %s: %s",
                         run.folders.SidePath(side).c_str(), dated->c_str(),
                         error != 0 ? std::strerror(error) : "the sound could not be read or written");
            TellFailure(run, parent, SpeedFailureText(error, run.folders.Recording(), again).c_str());
        }
    }
    return result;
}

int SplitSide(LProcessContext* context, WizardRun& run, LWindow* parent, int side,
              const SilenceSplitParams& params)
{
    std::string dated;
    int result = MakeDatedCopy(context, run, parent, side, &dated, kSplitAgain);
    if (result != kWizardJobDone)
        return result;
    std::vector<SoundSpan> spans;
    {
        LSoundSourcePtr source;
        LOpenWavSoundSource(source, dated.c_str());
        SoundRegion* regions = nullptr;
        result = source->GetStatus() == kSoundStatusOk ? FindSilentRegions(context, params, source, &regions)
                                                       : kWizardJobFailed;
        for (SoundRegion* region = regions; region != nullptr; region = region->next)
            spans.push_back({region->start, region->end});
        FreeSoundRegions(&regions);
    }
    if (result == kWizardJobDone) {
        context->MessageLevel(
            side == 2 ? "Splitting recorded file side two." : "Splitting recorded file side one.", 0);
        result = SplitFileRegions(context, dated.c_str(), spans);
    }
    unlink(dated.c_str());
    return result;
}

} // namespace

std::string MakeDatedSideName(const WizardFolders& folders, int side)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[96];
    std::snprintf(name, sizeof name, "side%d %.4d-%.2d-%.2d %.2d-%.2d-%.2d.wav", side == 2 ? 2 : 1,
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return folders.Recording() + "/" + name;
}

double WizardSpeedRatio(int recordingSpeed)
{
    switch (recordingSpeed) {
    case 1:
        return kSpeed45To33Ratio;
    case 2:
        return kSpeed78To45Ratio;
    default:
        return 0;
    }
}

int ConvertSideToNormalSpeed(LProcessContext* context, const char* path, int* error)
{
    int unused = 0;
    if (error == nullptr)
        error = &unused;
    *error = 0;
    if (IsTapes())
        return kWizardJobDone;
    LSoundProcessJob job;
    LOpenWavSoundSource(job.input, path);
    if (job.input->GetStatus() != kSoundStatusOk) {
        context->MessageF("Save File Error: \"%s\"", path);
        return kWizardJobFailed;
    }
    const int speed = SideSpeedChange();
    if (speed != 0) {
        job.title = speed == 1 ? "45To33RPM convert" : "78To45RPM convert";
        context->MessageLevel(job.title.c_str(), 0);
        // The exact resampler: the quotient of the two speeds, not a nearby
        // ratio of small integers, so the pitch comes out right.
        job.input = new LSpeedChangeSoundFilter(job.input, true, WizardSpeedRatio(speed));
    } else {
        job.title = "Saving recorded side";
    }
    // The sink writes beside the file under a hidden name and takes the
    // file's name only when finished, so the side is never half rewritten.
    CreateSoundSinkForFormat(job.output, path, OutputCoding(job.input));
    if (job.output->IsFailed()) {
        *error = job.output->GetError();
        context->MessageF("Save File Error: \"%s\"", path);
        return kWizardJobFailed;
    }
    const int result = ProcessSoundToSink(context, job);
    job.input = nullptr;
    if (result != kPumpDone) {
        *error = job.output->GetError();
        job.output->Abandon();
        return result == kPumpCancelled ? kWizardJobCancelled : kWizardJobFailed;
    }
    if (!job.output->Finish()) {
        *error = job.output->GetError();
        context->MessageF("Save File Error: \"%s\"", path);
        return kWizardJobFailed;
    }
    return kWizardJobDone;
}

int WizardConvertSidesToNormalSpeed(LProcessContext* context, WizardRun& run, LWindow* parent)
{
    for (int side = 1; side <= 2; ++side) {
        if (!run.folders.HasSide(side))
            continue;
        std::string dated;
        const int result = MakeDatedCopy(context, run, parent, side, &dated, kRestoreAgain);
        if (result != kWizardJobDone)
            return result;
    }
    return kWizardJobDone;
}

int WizardSplitSides(LProcessContext* context, WizardRun& run, LWindow* parent)
{
    SilenceSplitParams params;
    params.noiseFloor = static_cast<int8_t>(LSettingsGetNumber(kNoiseFloorNumber));
    params.minimumSilence = static_cast<int64_t>(LSettingsGetNumber(kAutoSplitTimeNumber)) * 1000;
    for (int side = 1; side <= 2; ++side) {
        if (!run.folders.HasSide(side))
            continue;
        const int result = SplitSide(context, run, parent, side, params);
        if (result != kWizardJobDone)
            return result;
    }
    return kWizardJobDone;
}

int WizardSaveSplitFiles(LProcessContext* context, const WizardFolders& folders, int* error)
{
    int unused = 0;
    if (error == nullptr)
        error = &unused;
    *error = 0;
    if (context->IsStopRequested())
        return kWizardJobCancelled;
    if (!folders.BeginSavedCopies())
        return kWizardJobFailed;
    // Done, cancelled or failed, what is there is what the run goes on with;
    // only a kill leaves the mark for the next start.
    struct EndOfCopies
    {
        const WizardFolders& folders;
        ~EndOfCopies() { folders.EndSavedCopies(); }
    } endOfCopies{folders};
    const std::vector<std::string> names = folders.TrackFiles();
    if (names.empty())
        return kWizardJobDone;
    size_t copied = 0;
    for (const std::string& name : names) {
        if (context->IsStopRequested())
            return kWizardJobCancelled;
        const std::string from = folders.Recording() + "/" + name;
        const std::string to = folders.Save() + "/" + name;
        if (!LFileCopy(from.c_str(), to.c_str())) {
            *error = errno;
            LLogWarningF("The track %s could not be copied to %s: %s", from.c_str(), to.c_str(),
                         std::strerror(*error));
            WizardFolders::EmptyFolder(folders.Save(), WizardFolders::kCopyingMarkName);
            return kWizardJobFailed;
        }
        ++copied;
        context->Progress(static_cast<double>(copied) / static_cast<double>(names.size()));
        context->MessageLevel(name.c_str(), 1);
    }
    return kWizardJobDone;
}

std::string SaveSplitFilesFailureText(int error, const std::string& folder)
{
    std::string text =
        "The split tracks could not be copied to the Wizard's working folder \"" + folder + "\"";
    if (error == 0)
        return text + ".";
    return text + ": " + WriteFailureReason(error) + ". " +
           (IsDiskFullError(error) ? "Free some space on that disk, then split the sides again."
                                   : "Check the disk and the folder, then split the sides again.") +
           " Your recorded sides are kept.";
}

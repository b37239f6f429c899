/*
 * Reads and stores the output method, encodes a working folder's WAV tracks to MP3 files beside
 * them, and hands named files to a receiver. ConvertTracksToMp3 lists the tracks once, gives each
 * WAV track a free MP3 name and runs EncodeOne on it. EncodeOne opens the WAV source, builds an
 * MP3 sink with the stored encoder options, pumps the sound through, then finishes or abandons the
 * sink. The two lists it fills line up by index with HandOverTracks' names and alsoDelete. Both
 * loops poll the context for a stop and report progress per listed name.
 */
#include "app/program/wizard/TrackHandOver.h"

#include "audio/effects/LProcessingPump.h"
#include "audio/formats/mp3/LMp3EncoderComponent.h"
#include "audio/formats/mp3/LMp3EncoderSink.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LProcessContext.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a dangling link still counts as taken; any lstat failure
    // reads as a free name.
    return lstat(path.c_str(), &info) == 0;
}

std::string TitleOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // A leading dot keeps the whole name: ".wav" stays ".wav", while "a.b.wav" gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "<title>.mp3", else "<title> (02).mp3" and on; empty when none is free.
std::string FreeMp3Name(const std::string& folder, const std::string& title)
{
    // n = 1 gives "Song.mp3", n = 2 "Song (02).mp3", n = 100 "Song (100).mp3"; 999 names are tried
    // in all.
    for (int n = 1; n < 1000; ++n) {
        char suffix[16] = "";
        if (n > 1)
            std::snprintf(suffix, sizeof suffix, " (%02d)", n);
        const std::string name = title + suffix + ".mp3";
        if (!Exists(folder + "/" + name))
            return name;
    }
    return "";
}

JobOutcome EncodeOne(LProcessContext* context, const std::string& from, const std::string& to,
                     std::string* error)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, from.c_str());
    // A source that did not open reports a non-Ok status, and no MP3 file is made for it.
    if (source->GetStatus() != kSoundStatusOk) {
        *error = "The track \"" + from + "\" could not be read.";
        return JobOutcome::kFailed;
    }
    LMp3EncoderOptions options;
    options.Load();
    LSoundSinkPtr sink;
    CreateMp3SoundSink(sink, to.c_str(), options, source->GetRate(),
                       static_cast<uint8_t>(source->GetChannels()));
    if (sink->IsFailed()) {
        // Tells a missing encoder apart from a file that could not be created.
        auto* mp3 = dynamic_cast<LMp3EncoderSink*>(sink.Get());
        if (mp3 != nullptr && !mp3->IsEncoderAvailable())
            *error = "The MP3 encoder could not be loaded.";
        else
            *error = "The MP3 file \"" + to + "\" could not be made.";
        // Every path that ends before Finish abandons the sink rather than finishing it.
        sink->Abandon();
        return JobOutcome::kFailed;
    }
    JobOutcome result;
    {
        LSoundProcessJob job;
        job.input = source;
        job.output = sink;
        result = JobOutcomeOf(ProcessSoundToSink(context, job));
    }
    if (result != JobOutcome::kDone) {
        sink->Abandon();
        // A cancel returns with *error left empty.
        if (result == JobOutcome::kFailed)
            *error = "The track \"" + from + "\" could not be converted to MP3.";
        return result;
    }
    if (!sink->Finish()) {
        *error = "The MP3 file \"" + to + "\" could not be written.";
        return JobOutcome::kFailed;
    }
    return JobOutcome::kDone;
}

} // namespace

OutputMethod ReadOutputMethod()
{
    char text[260] = {};
    // Stored as an int but read as text; the default "3", and also "1" or anything unknown, read
    // as kNothing.
    LSettingsGetString("Settings", "OutPutMethod", "3", text);
    if (std::strcmp(text, "0") == 0)
        return OutputMethod::kAudioCd;
    if (std::strcmp(text, "2") == 0)
        return OutputMethod::kMp3;
    return OutputMethod::kNothing;
}

void StoreOutputMethod(OutputMethod method)
{
    LSettingsSetInt("Settings", "OutPutMethod", static_cast<int>(method));
}

// ".WAV" counts as well as ".wav": a track whose name came out in capitals
// (a FAT stick, another program's copy) is still a WAV track, and passing it
// over would leave it out of the MP3 files handed to the main window.
bool HasWavExtension(const std::string& name)
{
    // The size test needs at least one character before the extension, so a file named just ".wav"
    // is not a track.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".wav") == 0;
}

bool IsMp3EncoderAvailable()
{
    LMp3EncoderComponent component;
    return component.IsLoaded();
}

JobOutcome ConvertTracksToMp3(LProcessContext* context, const std::string& folder, Mp3Conversion* conversion,
                              std::string* error)
{
    *conversion = Mp3Conversion{};
    error->clear();
    const std::vector<std::string> names = ListTrackFiles(folder);
    // The MP3 files this run makes are tracks too once made: only the names
    // listed at the start are converted. A stop or a failure keeps the MP3
    // files finished before it, each with the WAV track it was made of.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The stop is checked before each name, so MP3 files finished earlier stay listed in
        // *conversion.
        if (context->IsStopRequested())
            return JobOutcome::kCancelled;
        // Only WAV tracks become MP3 files; anything else is neither
        // converted nor handed over, and stays in the working folder.
        if (!HasWavExtension(name))
            continue;
        const std::string mp3 = FreeMp3Name(folder, TitleOf(name));
        if (mp3.empty()) {
            *error = "No free name for the MP3 file of \"" + name + "\".";
            return JobOutcome::kFailed;
        }
        context->MessageLevel(name.c_str(), 1);
        const JobOutcome result = EncodeOne(context, folder + "/" + name, folder + "/" + mp3, error);
        if (result != JobOutcome::kDone)
            return result;
        conversion->tracks.push_back(mp3);
        conversion->madeFrom.push_back(name);
        // The fraction counts skipped names too: for a.wav, b.txt and c.wav it reports 1/3, then
        // 3/3.
        context->Progress(static_cast<double>(i + 1) / static_cast<double>(names.size()));
    }
    return JobOutcome::kDone;
}

JobOutcome HandOverTracks(LProcessContext* context, WizardTrackReceiver& receiver, const std::string& folder,
                          const std::vector<std::string>& names, const std::vector<std::string>& alsoDelete,
                          HandOverReport* report)
{
    *report = HandOverReport{};
    JobOutcome result = JobOutcome::kDone;
    for (size_t i = 0; i < names.size(); ++i) {
        // Once a stop is seen, every later name goes straight to left without being offered.
        if (result != JobOutcome::kCancelled && context->IsStopRequested())
            result = JobOutcome::kCancelled;
        if (result == JobOutcome::kCancelled) {
            report->left.push_back(names[i]);
            continue;
        }
        const std::string path = folder + "/" + names[i];
        if (!receiver.TakeFile(path.c_str())) {
            const std::string why = receiver.LastRefusal();
            LLogWarningF("The track %s was not taken into the output folder%s%s", path.c_str(),
                         why.empty() ? "" : ": ", why.c_str());
            // Only the first refusal that gave a reason is kept; later ones are only logged.
            if (report->why.empty() && !why.empty())
                report->why = "\"" + names[i] + "\": " + why;
            report->left.push_back(names[i]);
            // A refusal does not end the loop: the remaining files are still tried.
            result = JobOutcome::kFailed;
            continue;
        }
        report->landed.push_back(names[i]);
        // The file is deleted only after TakeFile returned true.
        unlink(path.c_str());
        // A shorter alsoDelete, or an empty entry, deletes nothing beyond the handed-over file.
        if (i < alsoDelete.size() && !alsoDelete[i].empty())
            unlink((folder + "/" + alsoDelete[i]).c_str());
        context->Progress(static_cast<double>(i + 1) / static_cast<double>(names.size()));
    }
    return result;
}

#include "app/queue/ConvertRecordingJob.h"

#include "app/queue/JobOutputFile.h"
#include "app/queue/OutputNames.h"
#include "app/queue/PartlyReadMp3.h"
#include "app/queue/ProcessQueueFile.h"
#include "app/queue/QueueNotices.h"
#include "app/queue/SourceTagCopy.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/effects/LRestorationTasks.h"
#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/mp3/LMp3SoundSource.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFile.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string TakesFolderPath()
{
    char caches[kLPathSize] = {};
    if (!LGetCachesFolder(caches))
        return std::string();
    return std::string(caches) + "/" + kTakesFolderName;
}

bool IsDiskFullError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool IsWriteLimitError(int error)
{
    return IsDiskFullError(error) || error == EFBIG || error == EOVERFLOW;
}

std::string WriteFailureReason(int error)
{
    if (IsDiskFullError(error))
        return "the disk is full";
    // The sinks fail with EOVERFLOW where the RIFF sizes end.
    if (error == EOVERFLOW)
        return "the file reached the largest size a WAV file can hold (4 GB)";
    if (error == EFBIG)
        return "the file reached the largest file size the system allows (a file-size limit)";
    return std::strerror(error != 0 ? error : EIO);
}

const char* WriteFailureAdvice(int error, bool recording)
{
    if (IsDiskFullError(error))
        return recording ? "Free some space on the disk before you record again."
                         : "Free some space on the disk, then add the recording to the list again.";
    if (error == EOVERFLOW)
        return recording ? "Record the rest as a new recording: press Record again."
                         : "Save it as MP3, or split the recording into shorter parts, then add it to the "
                           "list again.";
    if (error == EFBIG)
        return recording ? "Raise the file-size limit (ulimit -f) or record shorter parts."
                         : "Raise the file-size limit (ulimit -f), then add the recording to the list again.";
    return recording ? "Check the disk and the recordings folder before you record again."
                     : "Check the disk and the recordings folder.";
}

// A folder the user may not write to (its mode, a read-only mount).
static bool IsNoWriteError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

bool JobSourceIsMissing(const ProcessQueueRecord& record)
{
    struct stat info;
    return record.sourcePath[0] != '\0' && stat(record.sourcePath, &info) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

namespace {

// Logs a failure as a warning and tells the context, which shows it (a
// progress window) or passes it on to the main window (the worker).
void Fail(LProcessContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Fail(LProcessContext* context, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LLogWarning(text);
    context->Message(text);
}

// True when the source is read only in part (an MP3 stream that goes on at
// another sample rate). consequence follows the notice of such a source.
bool OpenJobSource(LProcessContext* context, LSoundSourcePtr& source, const char* path,
                   const char* consequence)
{
    if (HasExtensionNoCase(path, ".wav"))
        LOpenWavSoundSource(source, path);
    else if (HasExtensionNoCase(path, ".mp3"))
        return OpenMp3ForJob(context, source, path, consequence);
    else
        LSetFailedSource(source, kSoundStatusUnsupported);
    return false;
}

void FillDurationText(ProcessQueueRecord& record, const LSoundSourcePtr& source)
{
    if (record.durationText[0] != '\0')
        return;
    const int64_t rate = source->GetRate();
    const int64_t length = source->GetLength();
    int64_t ms = 0;
    if (rate > 0)
        ms = length / rate * 1000 + length % rate * 1000 / rate;
    char text[64];
    LFormatDurationCs(&ms, text);
    SetQueueText(record.durationText, text);
}

// Copies the finished file into the second folder without replacing
// anything there: under its own name, else "title - 0", "title - 1", ...
void CopyToSecondFolder(const char* output, const char* folder)
{
    if (!LFolderExists(folder) && !LCreateFolderPath(folder)) {
        LLogWarningF("Could not create the copy folder %s", folder);
        return;
    }
    char name[kLPathSize], title[kLPathSize], extension[kLPathSize], target[kLPathSize];
    if (!LPathGetFileName(name, output) || !LPathGetTitle(title, output) ||
        !LPathGetExtension(extension, output) || !LPathCombine(target, folder, name, "")) {
        LLogWarningF("Could not name a copy of %s in %s", output, folder);
        return;
    }
    for (int n = 0; LFileExists(target); ++n) {
        char numbered[kLPathSize];
        if (n > kLastCopyNumber ||
            std::snprintf(numbered, sizeof numbered, "%s - %d", title, n) >= (int)sizeof numbered ||
            !LPathCombine(target, folder, numbered, extension)) {
            LLogWarningF("Could not name a copy of %s in %s", output, folder);
            return;
        }
    }
    // The copy holds the audio: an output that is a link (a recording kept
    // elsewhere) would give a link that leads nowhere from the copy folder.
    if (!LFileCopy(output, target, LSourceLink::kCopyWhatItLeadsTo))
        LLogWarningF("Copying of file %s to %s has failed", output, target);
}

// What a job whose source is gone but whose output is in place is: one
// that finished before its process was cut short, just before its record
// went from the queue.
bool WasFinishedBefore(const ProcessQueueRecord& record, const char* destination)
{
    return record.deleteSource && !LFileExists(record.sourcePath) && LFileExists(destination);
}

// The name a job's output is about to take when its queued name is someone
// else's, kept beside the queue before the commit: a run cut short after the
// commit and before the job left the queue redoes the job, and must find its
// own output under that name rather than make a second copy under the next.
// One record (the source, the queued name, the name taken); the next note
// replaces it.
constexpr std::size_t kCommitNoteSize = 3 * kLPathSize;

std::string CommitNotePath(const ProcessQueueFile& queue)
{
    return std::string(queue.Path()) + ".commit";
}

void NoteCommitName(const ProcessQueueFile& queue, const char* source, const char* queued, const char* taken)
{
    char note[kCommitNoteSize] = {};
    std::snprintf(note, kLPathSize, "%s", source);
    std::snprintf(note + kLPathSize, kLPathSize, "%s", queued);
    std::snprintf(note + 2 * kLPathSize, kLPathSize, "%s", taken);
    if (!LWriteFileExact(CommitNotePath(queue).c_str(), note, sizeof note, 1000, LLinkAtPath::kReplaceLink))
        LLogWarningF("The name %s that the job for %s takes could not be noted beside the queue", taken,
                     source);
}

} // namespace

void ForgetCommitNote(const ProcessQueueFile& queue)
{
    const std::string note = CommitNotePath(queue);
    if (unlink(note.c_str()) != 0 && errno != ENOENT)
        LLogWarningF("%s could not be removed: %s", note.c_str(), std::strerror(errno));
}

namespace {

// The name noted for this job's output, when there is one.
bool NotedCommitName(const ProcessQueueFile& queue, const char* source, const char* queued, char* taken)
{
    char note[kCommitNoteSize];
    if (!LReadFileExact(CommitNotePath(queue).c_str(), note, sizeof note, 1000))
        return false;
    for (std::size_t field = 0; field < 3; ++field)
        note[(field + 1) * kLPathSize - 1] = '\0';
    if (std::strcmp(note, source) != 0 || std::strcmp(note + kLPathSize, queued) != 0 ||
        note[2 * kLPathSize] == '\0')
        return false;
    std::memcpy(taken, note + 2 * kLPathSize, kLPathSize);
    return true;
}

// Puts the finished file in place without ever replacing a file the job did
// not make: a file that came to the destination after the job was queued (a
// file the user added under that name, an MP3 beside the WAV queued for MP3
// output) keeps its place, and the output takes the next free name of its
// title ("Untitled 01 02.wav"), as an added file does. The name in use ends
// in output. False with errno when the file could not be put anywhere.
bool CommitWithoutReplacing(JobOutputFile& file, char* output, const char* source, ProcessQueueFile* queue)
{
    char folder[kLPathSize], title[kLPathSize], extension[kLPathSize];
    if (LPathGetFolder(folder, output) < 0 || !LPathGetTitle(title, output) ||
        !LPathGetExtension(extension, output))
        return false;
    char target[kLPathSize];
    std::memcpy(target, output, sizeof target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (queue != nullptr && std::strcmp(target, output) != 0)
            NoteCommitName(*queue, source, output, target);
        if (file.CommitNoReplace(target)) {
            if (std::strcmp(target, output) != 0) {
                LLogWarningF("%s was made by someone else after the job was queued: it is kept, and the "
                             "job's file was saved as %s",
                             output, target);
                std::memcpy(output, target, kLPathSize);
            }
            return true;
        }
        if (errno != EEXIST)
            return false;
        // This job's own output of a run that was cut short before the job
        // left the queue: the same conversion gives the same bytes, and the
        // job is not to leave a second copy.
        // The source itself, reached through a link at the destination, is
        // no output of this job, whatever its bytes.
        if (std::strcmp(target, output) == 0 && !LIsSameFile(target, source) &&
            LFilesHaveSameBytes(file.TempPath(), target)) {
            file.Discard();
            return true;
        }
        // The same, for a run that had to take another name.
        char noted[kLPathSize];
        if (std::strcmp(target, output) == 0 && queue != nullptr &&
            NotedCommitName(*queue, source, output, noted) && !LIsSameFile(noted, source) &&
            LFilesHaveSameBytes(file.TempPath(), noted)) {
            LLogInfoF("%s was saved as %s before the last run ended", source, noted);
            file.Discard();
            std::memcpy(output, noted, kLPathSize);
            return true;
        }
        // The queue's names are left to their jobs; a queue that cannot be
        // searched still leaves the folder's files alone.
        char name[kLPathSize];
        if ((queue == nullptr || !MakeFreeNameForTitle(name, folder[0] ? folder : ".", title, queue)) &&
            !MakeFreeNameForTitle(name, folder[0] ? folder : ".", title, nullptr))
            return false;
        if (!LPathCombine(target, folder[0] ? folder : ".", name, extension)) {
            errno = ENAMETOOLONG;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

void Announce(const ProcessQueueRecord& record, const char* output)
{
    if (!record.notify)
        return;
    if (record.temporaryOutput) {
        QueueNotice notice;
        notice.code = kQueueNoticeTemporaryDone;
        QueueReporter().Post(notice);
    } else {
        QueueReporter().NotifyJobDone(output);
    }
}

// The checks before anything is made: a known format, a destination path
// that fits, a source that is there and an output folder. Empty when the
// job goes on; otherwise how the job ends.
std::optional<int> CheckBeforeConverting(LProcessContext* context, ProcessQueueRecord& record, bool mp3)
{
    if (record.sourcePath[0] == '\0' || record.outputFolder[0] == '\0' ||
        (!mp3 && strcasecmp(record.outputExtension, ".wav") != 0)) {
        record.deleteSource = 0;
        Fail(context,
             "File conversion FAILED: the job for %s names no output folder or an unknown format \"%s\"",
             record.sourcePath, record.outputExtension);
        return kJobFailed;
    }

    if (!QueueRecordDestination(record, record.destinationPath)) {
        record.deleteSource = 0;
        Fail(context, "File conversion FAILED: the output path for %s is too long", record.sourcePath);
        return kJobFailed;
    }

    // A job whose source is gone can make nothing: it ends before making or
    // searching its output folder, which a long queue of such jobs (a
    // recordings folder that was moved) would otherwise do for each one.
    if (JobSourceIsMissing(record)) {
        if (WasFinishedBefore(record, record.destinationPath)) {
            LLogInfoF("File %s was converted before the last run ended", record.destinationPath);
            Announce(record, record.destinationPath);
            context->Progress(1.0);
            return kJobDone;
        }
        record.deleteSource = 0;
        Fail(context, "File conversion FAILED: the source file could not be opened %s", record.sourcePath);
        return kJobFailed;
    }

    struct stat folderInfo;
    const bool folderExists = stat(record.outputFolder, &folderInfo) == 0;
    if ((folderExists && !S_ISDIR(folderInfo.st_mode)) ||
        (!folderExists && !LCreateFolderPath(record.outputFolder))) {
        record.deleteSource = 0;
        LLogWarningF("Unable to create the output folder %s", record.outputFolder);
        context->Message("ERROR: Unable to create folder.");
        return kJobFailed;
    }
    return std::nullopt;
}

// Opens the job's source and runs the restoration tools over it when asked.
// False (reported) when the source cannot be read, or when the result is to
// take the source's place and the source is read only in part. A source
// read only in part is never deleted: the rest of its sound is nowhere else.
bool OpenRestoredSource(LProcessContext* context, ProcessQueueRecord& record, LSoundSourcePtr& source,
                        bool replaceSource)
{
    const bool asked = record.deleteSource && !replaceSource;
    const bool readInPart =
        OpenJobSource(context, source, record.sourcePath,
                      asked ? "It is kept, though the job was to delete it once converted: the converted "
                              "file holds only the part read."
                            : nullptr);
    if (readInPart)
        record.deleteSource = 0;
    if (source->GetStatus() == kSoundStatusOk && readInPart && replaceSource) {
        // The part read would take the whole file's place: what was never
        // read would be gone for good.
        Fail(context,
             "File conversion FAILED: %s is read only in part, so what it was converted to cannot take its "
             "place: the rest of its sound would be lost. Nothing was changed; convert it into another "
             "folder to keep both.",
             record.sourcePath);
        return false;
    }
    if (source->GetStatus() != kSoundStatusOk) {
        record.deleteSource = 0;
        // What is wrong with it: a FIFO, a folder or damaged bytes each want
        // their own mend.
        Fail(context, "File conversion FAILED: the source file %s could not be opened: %s", record.sourcePath,
             LSoundStatusText(source->GetStatus()));
        return false;
    }

    // The same reading as the chain's own and the pages': the job says it
    // restores only when a tool will run.
    if (record.restore && IsRestorationRequested()) {
        LLogInfo("Applying Audio Restoration");
        if (ApplyRestorationChain(context, source) != 0)
            LLogWarning("Audio Restoration FAILED: one or more Restoration Tools did not work");
    }
    return true;
}

// Makes the temporary output file and the WAV or MP3 sink writing to it.
// False (reported) when either cannot be made.
bool CreateJobOutput(LProcessContext* context, ProcessQueueRecord& record, bool mp3, const char* output,
                     const LSoundSourcePtr& source, JobOutputFile& file, LSoundSinkPtr& sink)
{
    if (file.Create(output)) {
        LWaveFormatBlock format;
        if (!mp3)
            JobWavFormat(format, source->GetRate(), source->GetChannels());
        CreateJobSink(sink, file.TempPath(), mp3, source->GetRate(), source->GetChannels(), format);
    }
    WorkerStatus().SetStatusText("Converting...");
    if (!sink->IsFailed())
        return true;
    record.deleteSource = 0;
    // The file beside the output that the sink was to write may be what
    // failed, before any sink was made.
    const int error = file.CreateError() != 0 ? file.CreateError() : sink->GetError();
    if (IsWriteLimitError(error))
        context->MessageF("File conversion FAILED: %s: %s could not be made. Nothing is lost: the recording "
                          "is kept as %s. %s",
                          WriteFailureReason(error).c_str(), output, record.sourcePath,
                          WriteFailureAdvice(error, false));
    else if (error != 0)
        context->MessageF("Save File Error: \"%s\"\r\n\r\n%s (%s). Nothing is lost: the recording is "
                          "kept as %s.",
                          output,
                          IsNoWriteError(error) ? "The folder cannot be written to" : "It could not be made",
                          std::strerror(error), record.sourcePath);
    else
        context->MessageF("Save File Error: \"%s\"", output);
    LLogWarning("File conversion FAILED: could not create sink file");
    WorkerStatus().SetStatusText("");
    return false;
}

// Pumps the source through to the sink and closes both. The pump's result,
// failed when the sink did not finish whole; writeError is the sink's last
// error.
int PumpToSink(LProcessContext* context, ProcessQueueRecord& record, LSoundSourcePtr& source,
               LSoundSinkPtr& sink, int* writeError)
{
    int result;
    {
        LSoundProcessJob job;
        job.input = source;
        job.output = sink;
        result = ProcessSoundToSink(context, job);
    }
    FillDurationText(record, source);
    source.Reset();
    // Short writes, a full disk or an encoder that fails at its end all
    // show here: only a sink that finished whole counts.
    const bool finished = sink->Finish();
    *writeError = sink->GetError();
    sink.Reset();
    if (result == kPumpDone && !finished)
        result = kJobFailed;
    return result;
}

// Gives a finished file its tags and its place, and tells of a conversion
// that did not finish. Returns the job's result.
int PutOutputInPlace(LProcessContext* context, const ProcessQueueRecord& record, JobOutputFile& file,
                     char* output, bool replaceSource, ProcessQueueFile* queue, int result, int writeError)
{
    if (result == kPumpDone &&
        CopySourceTags(record.sourcePath, file.TempPath()) == TagCopyResult::kWriteFailed)
        LLogWarningF("Tag write FAILED: could not write tag to file %s", output);

    // Only the job's own source is ever replaced.
    if (result == kPumpDone && replaceSource && !file.CommitReplacing(output)) {
        // The source stays as it was and the finished file goes with the
        // work files; the job fails, for no converted file is where the
        // user will look for it.
        result = kJobFailed;
        Fail(context, "File conversion FAILED: could not rename sink file to source file %s", output);
    } else if (result == kPumpDone && !replaceSource &&
               !CommitWithoutReplacing(file, output, record.sourcePath, queue)) {
        result = kJobFailed;
        Fail(context, "File conversion FAILED: could not move the finished file to %s (%s)", output,
             std::strerror(errno));
    } else if (result != kPumpDone) {
        if (result == kJobFailed && IsWriteLimitError(writeError))
            Fail(context,
                 "File conversion FAILED: %s: %s could not be written. Nothing is lost: the recording is "
                 "kept as %s. %s",
                 WriteFailureReason(writeError).c_str(), output, record.sourcePath,
                 WriteFailureAdvice(writeError, false));
        // The MP3 writer fails a write with the system's reason; a failure
        // without one is its encoder refusing the sound, which no disk,
        // folder or retry would mend: told as an input/output error it sent
        // users looking for a broken disk.
        else if (result == kJobFailed && writeError == 0 && strcasecmp(record.outputExtension, ".mp3") == 0)
            Fail(
                context,
                "File conversion FAILED: the MP3 encoder could not encode %s, so %s was not written. Nothing "
                "is lost: the recording is kept as %s.",
                record.sourcePath, output, record.sourcePath);
        else if (result == kJobFailed)
            Fail(context, "File conversion FAILED: could not write to the sink file %s (%s)", output,
                 std::strerror(writeError != 0 ? writeError : EIO));
        else
            LLogInfoF("File conversion stopped: %s", record.sourcePath);
    }
    return result;
}

// Whether the path is a file directly in the takes folder (the folder
// compared as a file, however either path spells it).
bool IsInTakesFolder(const char* path)
{
    const std::string takes = TakesFolderPath();
    char folder[kLPathSize];
    return !takes.empty() && LPathGetFolder(folder, path) >= 0 &&
           LIsSameFile(folder[0] ? folder : ".", takes.c_str());
}

// What follows a job whose output is in place: the record learns where it
// went, the user is told, the second copy is made and the source goes when
// asked.
void FinishDoneJob(LProcessContext* context, ProcessQueueRecord& record, const char* output,
                   bool replaceSource)
{
    if (!replaceSource)
        std::memcpy(record.destinationPath, output, sizeof record.destinationPath);
    Announce(record, output);
    if (record.makeCopy && record.copyFolder[0] != '\0')
        CopyToSecondFolder(output, record.copyFolder);
    context->Progress(1.0);

    if (record.deleteSource && !replaceSource) {
        // Only a take the session recorded is the queue's to delete: a job
        // of a hand-made or damaged queue may name any of the user's files.
        if (!IsInTakesFolder(record.sourcePath))
            LLogInfoF("The source file %s is kept: it is not in the takes folder %s, and a job deletes only "
                      "the takes it converts",
                      record.sourcePath, TakesFolderPath().c_str());
        else if (unlink(record.sourcePath) != 0 && errno != ENOENT)
            LLogWarningF("File conversion FAILED: could not delete source file %s", record.sourcePath);
        else
            SyncFolderOfPath(record.sourcePath);
    }
    if (record.temporaryOutput && !replaceSource)
        unlink(output);
}

} // namespace

int ConvertRecordingJob(LProcessContext* context, ProcessQueueRecord& record, ProcessQueueFile* queue)
{
    const bool mp3 = strcasecmp(record.outputExtension, ".mp3") == 0;
    if (const std::optional<int> ended = CheckBeforeConverting(context, record, mp3))
        return *ended;

    // The source's own name, however spelt: the result is to take its place.
    // The same file under another name (a link someone made at the
    // destination) is not asked to be replaced: written through, it would
    // put an MP3 under the WAV's name and lose the recording.
    const bool replaceSource = LIsSameFile(record.destinationPath, record.sourcePath) &&
                               !LIsInputUnderAnotherName(record.destinationPath, record.sourcePath);
    char output[kLPathSize];
    std::memcpy(output, replaceSource ? record.sourcePath : record.destinationPath, sizeof output);
    LLogInfoF("Converting file to destination %s", output);

    char outputFolder[kLPathSize];
    if (LPathGetFolder(outputFolder, output) >= 0)
        RemoveStaleJobFiles(outputFolder[0] ? outputFolder : ".");

    if (!replaceSource && WasFinishedBefore(record, output)) {
        LLogInfoF("File %s was converted before the last run ended", output);
        Announce(record, output);
        context->Progress(1.0);
        return kJobDone;
    }

    LSoundSourcePtr source;
    if (!OpenRestoredSource(context, record, source, replaceSource))
        return kJobFailed;
    JobOutputFile file;
    LSoundSinkPtr sink;
    if (!CreateJobOutput(context, record, mp3, output, source, file, sink))
        return kJobFailed;
    int writeError = 0;
    int result = PumpToSink(context, record, source, sink, &writeError);
    result = PutOutputInPlace(context, record, file, output, replaceSource, queue, result, writeError);
    WorkerStatus().SetStatusText("");
    if (result != kJobDone) {
        record.deleteSource = 0;
        file.Discard();
        return result;
    }
    FinishDoneJob(context, record, output, replaceSource);
    return kJobDone;
}

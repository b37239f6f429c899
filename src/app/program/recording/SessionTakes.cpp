/*
 * Keeps the session's takes as temporary WAV files in a folder under the caches folder and hands
 * them to the processing queue. SessionTakeLock::Create makes each take under a unique name and
 * holds a shared flock on it from the first moment. RecoverSessionTakes, run against a worker's
 * queue, treats a take as in use when it is locked elsewhere or already named by a queued job; it
 * finishes, queues or deletes the other takes left by earlier runs. QueueSessionTake builds the
 * destination name and checks that it, and the job's hidden work file, fit the path limit before
 * enqueueing. FollowRecordingsFolder moves a queued take's destination after the output folder
 * changed, and the text functions turn the outcomes into messages for the user.
 */
#include "app/program/recording/SessionTakes.h"

#include "app/program/preferences/OutputActions.h"
#include "app/queue/JobOutputFile.h"
#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/effects/LRestorationTasks.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWavHeaders.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFile.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/settings/LSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A setting is on when its text is non-empty and does not start with '0': "1" is on, while "0",
// "00" and "" are off.
bool SettingOn(const char* section, const char* name)
{
    char text[260] = {};
    LSettingsGetString(section, name, "", text);
    return text[0] != '\0' && text[0] != '0';
}

// Only visible names that end in ".wav" (in any case) with at least one character before it count
// as takes; ".wav" alone and hidden files are skipped.
bool IsTakeName(const char* name)
{
    const std::size_t length = std::strlen(name);
    return name[0] != '.' && length > 4 && strcasecmp(name + length - 4, ".wav") == 0;
}

std::string DurationText(int64_t ms)
{
    char text[64];
    LFormatDurationMs(&ms, text);
    return text;
}

// Whether nobody holds the take (its recorder, its sink or another start
// recovering it): then it is held here, shared, as the recording process
// holds it, so that the sink that finishes its header can open it too.
bool TryLockTake(const std::string& path, LFile& holder)
{
    if (!holder.Open(path.c_str(), O_RDWR))
        return false;
    // The exclusive flock succeeds only when no other open file holds any lock on the take, such
    // as a recorder's shared one. flock then converts it into a shared lock, which other shared
    // holders can join.
    if (flock(holder.fd, LOCK_EX | LOCK_NB) != 0 || flock(holder.fd, LOCK_SH | LOCK_NB) != 0) {
        holder.Close();
        return false;
    }
    return true;
}

bool IsQueuedSource(const std::vector<ProcessQueueRecord>& records, const std::string& path)
{
    struct stat take
    {
    };
    // Paths are compared as strings first and then by device and inode, so a job that names the
    // same file by another path still counts; when the take cannot be stat'ed, only the string
    // match is left.
    const bool known = stat(path.c_str(), &take) == 0;
    for (const ProcessQueueRecord& record : records) {
        if (path == record.sourcePath)
            return true;
        struct stat source
        {
        };
        if (known && stat(record.sourcePath, &source) == 0 && source.st_dev == take.st_dev &&
            source.st_ino == take.st_ino)
            return true;
    }
    return false;
}

} // namespace

std::string SessionTakesFolder(bool create)
{
    char caches[kLPathSize] = {};
    // Without a caches folder the result is "", which callers take as no takes folder.
    if (!LGetCachesFolder(caches))
        return "";
    const std::string folder = std::string(caches) + "/" + kSessionTakesFolderName;
    // The folder is made private to the user (0700), and EEXIST is not a failure; the stat below
    // then requires a directory, so a plain file of that name gives "". With create false the path
    // is returned without looking at the disk.
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "";
    struct stat info
    {
    };
    if (create && (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return "";
    return folder;
}

bool SessionTakeLock::Create(char* path, std::size_t size)
{
    // Any earlier lock is dropped and path is emptied first, so a failure leaves no name behind.
    Release();
    if (size > 0)
        path[0] = '\0';
    const std::string folder = SessionTakesFolder(true);
    if (folder.empty())
        return false;
    // mkstemps replaces the six X's and keeps the 4-character ".wav" suffix, so the pattern is as
    // long as the final path and must fit size together with its terminator.
    std::string pattern = folder + "/0XXXXXX.wav";
    if (pattern.size() >= size)
        return false;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return false;
    // Widens the mode that mkstemps gave to what an ordinary create would get under the current
    // umask.
    fchmod(fd, 0666 & ~LCurrentUmask());
    // Held from the first moment: a start of another process never takes a
    // take being recorded for one left behind. Shared, as the recording's
    // own sink holds it.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        // A take that cannot be locked is closed and removed, so no unheld take is left for a
        // recovery to pick up.
        close(fd);
        unlink(name.data());
        return false;
    }
    // fd_ stays open for as long as the lock must last; closing it in Release drops the flock.
    fd_ = fd;
    std::snprintf(path, size, "%s", name.data());
    return true;
}

void SessionTakeLock::Release()
{
    // Release may run any number of times, because fd_ is -1 after the first.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void FollowRecordingsFolder(ProcessQueueRecord& record, ProcessQueueFile& queue)
{
    if (record.temporaryOutput)
        return;
    const std::string takes = SessionTakesFolder(false);
    // The prefix is compared with its trailing slash, so only files inside the takes folder match,
    // not those of a folder whose name merely starts the same way.
    if (takes.empty() || std::strncmp(record.sourcePath, (takes + "/").c_str(), takes.size() + 1) != 0)
        return;
    char current[kLPathSize] = {};
    // Nothing changes when the current folder cannot be had, is empty, or is the queued one,
    // whether by string or by file identity.
    if (!GetAppOutputFolder(current) || current[0] == '\0' ||
        std::strcmp(current, record.outputFolder) == 0 || LIsSameFile(current, record.outputFolder))
        return;
    // Left where it was queued, the take would be written into the folder
    // the user left and then copied into the new one by the main window:
    // one recording in two places.
    char queued[kLPathSize] = {};
    char title[kLPathSize] = {};
    char extension[kLPathSize] = {};
    if (!QueueRecordDestination(record, queued) || !LPathGetTitle(title, queued) ||
        !LPathGetExtension(extension, queued))
        return;
    // The same name keeps a job redone after a crash from making a second
    // copy (its own file is found under it); a name another queued job is
    // to write is left to that job.
    char name[kLPathSize] = {};
    char destination[kLPathSize] = {};
    bool taken = false;
    // The take keeps its queued title in the new folder; a free name is made for that title only
    // when another queued job already claims the destination. On any failure the record is left
    // unchanged and a warning is logged.
    if (!LPathCombine(destination, current, title, extension) ||
        queue.IsDestinationQueued(destination, &taken) != QueueStatus::kOk ||
        (taken && (!MakeFreeNameForTitle(name, current, title, &queue) ||
                   !LPathCombine(destination, current, name, extension)))) {
        LLogWarningF("The recordings folder is now %s, but the recording %s stays queued for %s: no name for "
                     "it could be had in the new folder",
                     current, record.sourcePath, queued);
        return;
    }
    LLogInfoF("The recordings folder changed after %s was queued: it is saved as %s instead of %s",
              record.sourcePath, destination, queued);
    // Only the record's output folder and destination change; its source is still the take.
    SetQueueText(record.outputFolder, current);
    SetQueueText(record.destinationPath, destination);
}

std::string NameDoesNotFitText(const char* folder, const char* nameTemplate)
{
    char example[260] = {};
    ExpandOutputName(example, nameTemplate, 1);
    const std::string workFile = LongestJobFileName();
    const std::string choose = ". Choose a recordings folder of at most " +
                               std::to_string(LongestOutputFolder(LongestNamesInOutputFolder(nameTemplate))) +
                               " bytes in Preferences > General";
    const std::string start = "no name for it fits in the recordings folder \"" + std::string(folder) +
                              "\": a file's path may be at most " + std::to_string(kLPathMaxLength) +
                              " bytes, and ";
    // When the template's longest name fits the folder's room, it is the hidden work file beside
    // the recording that does not fit, so the text names that file. Otherwise it gives the room
    // and an example name expanded from the template with number 1.
    if (LongestOutputName(nameTemplate) <= OutputNameRoom(folder))
        return start + "the conversion first writes a hidden file there whose name may be " +
               std::to_string(workFile.size()) + " bytes long (\"" + workFile + "\"), more than the " +
               std::to_string(std::strlen(folder)) + "-byte folder leaves room for" + choose;
    return start + "that folder leaves room for names of " + std::to_string(OutputNameRoom(folder)) +
           " bytes, while the file name format gives names of up to " +
           std::to_string(LongestOutputName(nameTemplate)) + " bytes (\"" + example + "\")" + choose +
           ", or a shorter file name format";
}

QueueStatus QueueSessionTake(ProcessQueueWorker& worker, const char* takePath, const char* name,
                             int64_t lengthMs, uint32_t lockWaitMs, std::string* why)
{
    // Anything but the known actions is taken as plain WAV: a track is
    // never left unqueued for want of a format.
    const int format = StoredOutputAction();
    const bool mp3 = IsMp3OutputAction(format);
    const char* extension = mp3 ? ".mp3" : ".wav";
    char outputFolder[kLPathSize] = {};
    GetAppOutputFolder(outputFolder);
    char madeName[260] = {};
    char nameTemplate[260] = {};
    StoredOutputNameTemplate(nameTemplate);
    // A name that does not fit is told as what it is: the queue is not at
    // fault, and the user can mend it by choosing a shorter folder.
    const auto doesNotFit = [&] {
        LLogWarningF("No name for the recording %s fits in the folder %s", takePath, outputFolder);
        if (why != nullptr)
            *why = NameDoesNotFitText(outputFolder, nameTemplate);
        return QueueStatus::kFailed;
    };
    if (name == nullptr || name[0] == '\0') {
        QueueStatus search = QueueStatus::kOk;
        bool tooLong = false;
        // With no name given, the next free name for the template is made against the queue. A
        // name too long for the folder while the search went well goes to doesNotFit, a busy queue
        // stays kBusy, and anything else becomes kFailed.
        if (!MakeNextOutputNameIn(madeName, outputFolder, nameTemplate, worker.Queue(), &search, &tooLong)) {
            if (tooLong && search == QueueStatus::kOk)
                return doesNotFit();
            return search == QueueStatus::kBusy ? QueueStatus::kBusy : QueueStatus::kFailed;
        }
        name = madeName;
    }
    // The job writes a hidden file beside the recording first: a folder
    // that cannot hold that name holds no recording either.
    if (std::strlen(name) > OutputNameRoom(outputFolder) ||
        std::strlen(outputFolder) + 1 + LongestJobFileName().size() > kLPathMaxLength)
        return doesNotFit();
    const std::string destination = std::string(outputFolder) + "/" + name + extension;
    // With MakeCopy on, the copy folder is the stored OutputFolder, which defaults to a subfolder
    // of the music folder, or to "" when no music folder is known.
    const bool makeCopy = SettingOn("OutputFormat", "MakeCopy");
    char copyFolder[kLPathSize] = {};
    if (makeCopy) {
        char music[kLPathSize] = {};
        std::string fallback;
        if (LGetMusicFolder(music))
            fallback = std::string(music) + "/Quorin";
        LSettingsGetString("OutputFormat", "OutputFolder", fallback.c_str(), copyFolder);
    }
    // status starts as kFailed, so it stays a failure unless EnqueueRecording reports otherwise.
    QueueStatus status = QueueStatus::kFailed;
    EnqueueRecording(worker, takePath, destination.c_str(), outputFolder, extension,
                     DurationText(lengthMs).c_str(), false, makeCopy, copyFolder, lockWaitMs, &status);
    return status;
}

RecoveredTakes RecoverSessionTakes(ProcessQueueWorker& worker, uint32_t lockWaitMs)
{
    RecoveredTakes found;
    const std::string folder = SessionTakesFolder(false);
    if (folder.empty())
        return found;
    DIR* dir = opendir(folder.c_str());
    // A missing or unreadable folder means there are no takes to recover.
    if (dir == nullptr)
        return found;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (IsTakeName(entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(dir);
    // Sorting makes the order of queueing, and so the order in which names are given, independent
    // of directory order.
    std::sort(names.begin(), names.end());
    if (names.empty())
        return found;

    // A take that a queued job names is the queue's already. When the
    // queue cannot be read, nothing is known: every take stays as it is.
    std::vector<ProcessQueueRecord> records;
    const QueueStatus read = worker.Queue().ReadAll(&records);
    // kEmpty is a readable queue that holds no jobs, so it is not a failure.
    if (read != QueueStatus::kOk && read != QueueStatus::kEmpty) {
        LLogWarningF("Recordings left in %s were not looked at: the job queue could not be read (%s)",
                     folder.c_str(), worker.Queue().StatusText(read).c_str());
        return found;
    }
    char outputFolder[kLPathSize] = {};
    GetAppOutputFolder(outputFolder);
    char nameTemplate[260] = {};
    StoredOutputNameTemplate(nameTemplate);

    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info
        {
        };
        // lstat with S_ISREG skips symlinks, directories and special files in the folder.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        LFile lock;
        // A take that cannot be locked exclusively is held by a running recorder or by another
        // start, and a take that is already queued belongs to the queue; both are left untouched.
        if (!TryLockTake(path, lock) || IsQueuedSource(records, path))
            continue;
        // Made, but killed before any audio was written: nothing to keep.
        if (info.st_size <= static_cast<off_t>(kPcmWavHeaderBytes)) {
            unlink(path.c_str());
            continue;
        }
        int64_t frames = 0;
        // LFinishWavRecording supplies the frame count; when it fails, the file is only listed in
        // kept.
        if (!LFinishWavRecording(path.c_str(), &frames)) {
            // Not a take this program can read: it stays for the user.
            LLogWarningF("The recording %s left by an earlier run could not be read", path.c_str());
            found.kept.push_back(path);
            continue;
        }
        if (frames == 0) {
            unlink(path.c_str());
            continue;
        }
        // Takes are recorded at 44100 Hz.
        const int64_t ms = frames / 44100 * 1000 + frames % 44100 * 1000 / 44100;
        char outputName[260] = {};
        QueueStatus status = QueueStatus::kOk;
        bool tooLong = false;
        std::string why;
        // A name is made first and handed to QueueSessionTake; a name search that failed while the
        // queue still answered kOk counts as a failure.
        if (MakeNextOutputNameIn(outputName, outputFolder, nameTemplate, worker.Queue(), &status, &tooLong))
            status = QueueSessionTake(worker, path.c_str(), outputName, ms, lockWaitMs, &why);
        else if (status == QueueStatus::kOk)
            status = QueueStatus::kFailed;
        // A name too long for the folder is explained even when no name reached QueueSessionTake;
        // found.why keeps the last reason given across all takes.
        if (tooLong && status == QueueStatus::kFailed && why.empty())
            why = NameDoesNotFitText(outputFolder, nameTemplate);
        if (!why.empty())
            found.why = why;
        // Only queued takes add to queued and queuedMs; every other take is listed in kept, stays
        // on disk and is tried again at the next recovery.
        if (status == QueueStatus::kOk) {
            LLogInfoF("The recording %s left by an earlier run (%s) was queued as %s", path.c_str(),
                      DurationText(ms).c_str(), outputName);
            ++found.queued;
            found.queuedMs += ms;
        } else {
            LLogWarningF("The recording %s left by an earlier run could not be queued: %s", path.c_str(),
                         !why.empty() ? why.c_str() : worker.Queue().StatusText(status).c_str());
            found.kept.push_back(path);
        }
    }
    return found;
}

std::string RecoveredTakesText(const RecoveredTakes& found)
{
    std::string text;
    // The text is empty when nothing was queued or kept; a queued paragraph and a kept paragraph
    // are joined by a blank line (CRLF twice).
    if (found.queued > 0) {
        text = found.queued == 1 ? "A recording that was not finished when Quorin last ended (" +
                                       DurationText(found.queuedMs) +
                                       ") has been recovered. It is being converted and will appear in your "
                                       "list."
                                 : std::to_string(found.queued) +
                                       " recordings that were not finished when Quorin last ended (" +
                                       DurationText(found.queuedMs) +
                                       " in all) have been recovered. They are being converted and will "
                                       "appear in your list.";
    }
    if (!found.kept.empty()) {
        if (!text.empty())
            text += "\r\n\r\n";
        const std::string why = found.why.empty() ? "" : ": " + found.why;
        // A single kept take is named by its path, while several are pointed to through the takes
        // folder.
        text += found.kept.size() == 1 ? "A recording left by an earlier run could not be converted now" +
                                             why + ". It is kept as \"" + found.kept.front() +
                                             "\" and will be tried again at the next start."
                                       : std::to_string(found.kept.size()) +
                                             " recordings left by an earlier run could not be converted now" +
                                             why + ". They are kept in \"" + SessionTakesFolder(false) +
                                             "\" and will be tried again at the next start.";
    }
    return text;
}

std::string TakeNotQueuedText(QueueStatus status, const char* takePath, const std::string& reason)
{
    // kBusy always gets its own reason; otherwise a given reason is used, or else the full-disk
    // guess.
    const std::string why =
        status == QueueStatus::kBusy ? std::string("the processing queue is in use by another program")
        : !reason.empty()            ? reason
                          : std::string("the processing queue could not be written (the disk may be full)");
    // A null takePath gives empty quotes in the message.
    return std::string("The recording could not be queued for conversion: ") + why +
           ".\r\n\r\nNothing is lost: the recording is kept as \"" + (takePath != nullptr ? takePath : "") +
           "\" and will be converted the next time Quorin starts.";
}

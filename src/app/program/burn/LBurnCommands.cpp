#include "app/program/burn/LBurnCommands.h"

#include "app/program/burn/LProgressTasks.h"
#include "app/queue/JobOutputFile.h"
#include "app/queue/ProcessQueueRecord.h"
#include "audio/formats/LAudioFileOpener.h"
#include "burn/disc/LBurnDataDisc.h"
#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LBurnResult.h"
#include "burn/disc/LBurnRunningFlag.h"
#include "burn/disc/LDiscServices.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LProgramDrives.h"
#include "burn/mmc/LDriveMounts.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/files/LPath.h"
#include "foundation/files/LWorkingFolder.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kProductTitle = "Quorin Dizer od OD Udivezeve";

bool SettingOn(const char* section, const char* name)
{
    char text[260] = {};
    LSettingsGetString(section, name, "", text);
    return text[0] != '\0' && text[0] != '0';
}

std::string SettingText(const char* section, const char* name, const char* fallback)
{
    char text[260] = {};
    LSettingsGetString(section, name, fallback, text);
    return text;
}

// Whether the WAV file already has the format its conversion would give
// it: the WAV encoder options as a job applies them, where "Match Source"
// (and the Auto preset) keeps the source's rate and channels. Compared
// with a fixed 44,100 Hz stereo instead, a 22,050 Hz mono file was
// "converted" into a copy of itself.
bool HasDataDiscWavFormat(const char* path)
{
    LSoundSourcePtr source;
    LAudioFileInfo info;
    LOpenAudioFileSource(source, path, &info);
    if (source->GetStatus() != kSoundStatusOk)
        return false;
    LWaveFormatBlock target;
    JobWavFormat(target, source->GetRate(), source->GetChannels());
    // PCM of another sample size is converted too: bits count for PCM.
    return info.formatTag == target.formatTag && info.channels == (target.channels & 0xFFu) &&
           info.sampleRate == target.sampleRate &&
           (target.formatTag != 1 || info.bitsPerSample == target.bitsPerSample);
}

int64_t FileSize(const char* path, time_t* modified)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return -1;
    if (modified)
        *modified = info.st_mtime;
    return info.st_size;
}

// The path a conversion reads `path` by: itself when a conversion record
// holds it, else a link to it named after the working number in `folder`
// (the path itself when no link can be made: the conversion then says so).
std::string ShortSourcePath(const std::string& path, const std::string& folder, int number)
{
    if (path.size() < kQueueTextSize)
        return path;
    char extension[kLPathSize] = {};
    LPathGetExtension(extension, path.c_str());
    char name[48];
    std::snprintf(name, sizeof name, "/Source%.3d%.8s", number, extension);
    const std::string link = folder + name;
    if (::symlink(path.c_str(), link.c_str()) != 0) {
        LLogWarningF("No link to %s could be made: %s", path.c_str(), std::strerror(errno));
        return path;
    }
    return link;
}

// A disc with part of a file left off is no copy of it: the user says
// whether it is wanted, Return keeping the blank disc. `partly` holds one
// "\n\n\"NAME\": what is not read." for each such file; empty asks nothing.
bool PartlyReadAgreed(LBurnCommandUi& ui, const std::string& partly)
{
    return partly.empty() ||
           ui.AskBurnQuestion(("Only the part this program reads of these files would go on the disc:" +
                               partly + "\n\nBurn the disc with only that part of them?")
                                  .c_str(),
                              "Burn", "Cancel", true);
}

// The files to be converted for a data disc that are read only in part, as
// PartlyReadAgreed takes them (the converted file would hold that part).
std::string PartlyReadFiles(const std::vector<std::string>& paths, const std::vector<bool>& keeps)
{
    std::string partly;
    for (size_t n = 0; n < paths.size(); ++n) {
        if (keeps[n])
            continue;
        LSoundSourcePtr source;
        LAudioFileInfo info;
        LOpenAudioFileSource(source, paths[n].c_str(), &info);
        if (source->GetStatus() != kSoundStatusOk || info.unreadPart.empty())
            continue;
        LLogWarningF("The file %s is not read whole: %s.", paths[n].c_str(), info.unreadPart.c_str());
        char name[kLPathSize] = {};
        LPathGetFileName(name, paths[n].c_str());
        partly += "\n\n\"" + std::string(name) + "\": " + info.unreadPart + ".";
    }
    return partly;
}

enum class AddedFile { kAdded, kMissing, kLeftOut };

// A device, named pipe or socket (one can sit in a recordings folder under
// an audio name) or a folder is no file for the disc: listed in leftOut and
// true. A pipe would hold the burn for good waiting for its writer, and as
// a file to convert it would refuse the whole disc as unconverted.
bool LeftOutAsNoFile(const char* source, const struct stat& info, std::vector<std::string>& leftOut)
{
    const char* kind = LSpecialFileKind(info.st_mode);
    if (kind == nullptr && !S_ISDIR(info.st_mode))
        return false;
    leftOut.push_back(std::string(source) + ": " + (kind != nullptr ? kind : "a folder") + ", not a file");
    LLogWarningF("Left out of the disc: %s", leftOut.back().c_str());
    return true;
}

// The listed paths less those that are no file, which go to leftOut: they
// are left out before any file is looked into or converted, whatever the
// disc's format. A path that is gone stays, for the burn to refuse.
std::vector<std::string> FilesOnly(const std::vector<std::string>& listed, std::vector<std::string>& leftOut)
{
    std::vector<std::string> files;
    for (const std::string& path : listed) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !LeftOutAsNoFile(path.c_str(), info, leftOut))
            files.push_back(path);
    }
    return files;
}

// Adds a file to the compilation under the given disc name; one that is no
// file is left out (LeftOutAsNoFile).
AddedFile AddDataFile(LDiscCompilation& compilation, const char* source, const char* discName,
                      std::vector<std::string>& leftOut)
{
    struct stat info;
    if (stat(source, &info) != 0)
        return AddedFile::kMissing;
    if (LeftOutAsNoFile(source, info, leftOut))
        return AddedFile::kLeftOut;
    auto* node = new LDiscNode(source, false, nullptr, static_cast<uint64_t>(info.st_size), info.st_mtime);
    node->SetName(discName);
    return compilation.Root()->AddChild(node) != nullptr ? AddedFile::kAdded : AddedFile::kMissing;
}

// A burn the user cancelled needs no box: the user knows. A failure whose
// message the burn has shown already gets no second one on top of it.
void ReportFailure(LBurnCommandUi& ui, const LBurnResult& result)
{
    char text[1200];
    result.Describe(text, sizeof text);
    if (result.code == kBurnUserCanceled) {
        LLogInfo("Burn cancelled by user");
        return;
    }
    LLogWarningF("Burn FAILED: %s", text);
    // A disc the desktop mounted and that could not be let go: the user is
    // told where it is mounted and what to do, not to try another disc.
    if (LIsMountedDiscResult(result) && !result.shownToUser)
        ui.TellBurn(result.message, kProductTitle, LMessageBoxWarningStyle);
    // A disc refused before anything was written: the drive's reason, which
    // another disc (or the erase setting) answers, and not a hint at the
    // speed for a burn that never started.
    else if (LIsDiscRefusedResult(result) && !result.shownToUser) {
        std::string told = text;
        if (!told.empty() && told.back() != '.')
            told += '.';
        ui.TellBurn((told + " Nothing has been burned.").c_str(), kProductTitle, LMessageBoxWarningStyle);
    } else if (!result.shownToUser)
        ui.TellBurn(kBurnFailedText, kProductTitle, LMessageBoxCriticalStyle);
}

// A burn of files of which some do not open (`lines`: one "\nPATH: why"
// each) does not begin: told, nothing burnt.
LBurnOutcome RefuseUnopened(LBurnCommandUi& ui, const std::string& lines)
{
    LBurnOutcome outcome;
    outcome.code = kBurnFileNotFound;
    const std::string text = kBurnUnopenedText + lines;
    LLogWarningF("Burn FAILED: %s", text.c_str());
    ui.TellBurn(text.c_str(), kProductTitle, LMessageBoxWarningStyle);
    return outcome;
}

// The disc comes out after every burn, whatever its end: the next copy, or
// the next try, needs another disc.
bool EjectAfterBurn(const LBurnOptions& options)
{
    return options.driveIndex != kBurnNoDrive && LEjectProgramDrive(options.driveIndex);
}

} // namespace

void LAddCdFileEntry(LAudioCdBurnJob& job, LDiscNode* root, const LSoundSourcePtr& source, const char* path,
                     uint8_t& counter)
{
    job.tracks.emplace_back(source);
    ++counter;
    char name[16];
    std::snprintf(name, sizeof name, "File%.2d", counter);
    auto* node = new LDiscNode(name, false, nullptr, 0, std::time(nullptr), &job.tracks.back());
    const char* slash = std::strrchr(path, '/'); // a '\\' belongs to the name
    node->SetName(slash != nullptr ? slash + 1 : path);
    if (root != nullptr)
        root->AddChild(node);
    else
        delete node;
}

LBurnOutcome LBurnAudioCdCommand(LBurnCommandUi& ui, const std::vector<std::string>& paths)
{
    LBurnOutcome outcome;
    LAudioCdBurnJob job;
    LDiscCompilation tracks("Audio CD");
    uint8_t counter = 0;
    // Every file that opens is counted, also past the 99 a CD can hold: a
    // burn of the first 99 alone would leave the rest off the disc without
    // a word and still be told as complete. Sources past the limit are not
    // kept open.
    size_t playable = 0;
    // The entries point at their tracks: no reallocation while adding.
    job.tracks.reserve(std::min(paths.size(), kAudioCdMaxTracks));
    // A listed file that no longer opens (moved away, or overwritten with
    // something that is no audio) refuses the burn before the drive is
    // touched: a disc without that track, told as complete, would pass for
    // the one the user chose.
    std::string unopened;
    std::string partly;
    for (const std::string& path : paths) {
        LSoundSourcePtr source;
        LAudioFileInfo info;
        LOpenAudioFileSource(source, path.c_str(), &info);
        if (source->GetStatus() != kSoundStatusOk) {
            const char* why = source->GetStatus() == kSoundStatusCannotOpen && info.systemError != 0
                                  ? std::strerror(info.systemError)
                                  : LSoundStatusText(source->GetStatus());
            LLogWarningF("Unable to open file %s: %s", path.c_str(), why);
            unopened += "\n" + path + ": " + why;
            continue;
        }
        // A file read only in part goes on the disc as far as it is read:
        // said in the log and asked before the disc is written, never passed off as whole.
        if (!info.unreadPart.empty()) {
            LLogWarningF("The file %s is not read whole: %s.", path.c_str(), info.unreadPart.c_str());
            const char* slash = std::strrchr(path.c_str(), '/');
            partly += "\n\n\"" + std::string(slash != nullptr ? slash + 1 : path.c_str()) +
                      "\": " + info.unreadPart + ".";
        }
        if (++playable <= kAudioCdMaxTracks) {
            LAddCdFileEntry(job, tracks.Root(), source, path.c_str(), counter);
            job.trackPaths.push_back(path);
        }
    }
    outcome.files = counter;
    if (!unopened.empty())
        return RefuseUnopened(ui, unopened);
    if (playable == 0) {
        outcome.code = kBurnFileNotFound;
        ui.TellBurn(kBurnNothingText, kProductTitle, LMessageBoxWarningStyle);
        return outcome;
    }
    if (playable > kAudioCdMaxTracks) {
        outcome.code = kBurnTooManyTracks;
        outcome.files = 0;
        char text[512];
        std::snprintf(text, sizeof text, kBurnTooManyTracksFormat, playable, kAudioCdMaxTracks,
                      kAudioCdMaxTracks);
        LLogWarningF("Burn FAILED: %s", text);
        ui.TellBurn(text, kProductTitle, LMessageBoxWarningStyle);
        return outcome;
    }
    if (!PartlyReadAgreed(ui, partly)) {
        LLogInfo("Burn cancelled: files read only in part");
        outcome.code = kBurnUserCanceled;
        outcome.files = 0;
        return outcome;
    }
    LBurnOptions options;
    LLoadBurnOptions(&options);
    LApplyBurnOptions(options, job);
    // The page showed the disc before the burn: a missing disc is told at once.
    job.disc.discWaitMs = 0;
    LLogInfo("Burning CD Audio Disc");
    LBurnAudioCdTask task("Burn Audio CD", LProgramBurnBackend(), job);
    task.Run(ui.BurnParentView());
    outcome.code = job.result.code;
    outcome.ejected = EjectAfterBurn(options);
    if (outcome.code != kBurnNoError) {
        ReportFailure(ui, job.result);
        return outcome;
    }
    // The tracks on the disc and their playing time, not whatever the list
    // held: a track the burn had to leave off is not counted as burnt.
    outcome.files = static_cast<int>(job.layout.size());
    int64_t frames = 0;
    for (const LAudioCdTrackLayout& track : job.layout)
        frames += track.frames;
    int64_t totalMs = frames * 1000 / 44100;
    char duration[64] = {};
    LFormatDurationCs(&totalMs, duration);
    // The sentence about the disc only when it did come out: a drive that
    // could not eject gets no claim that it did.
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "Burn has successfully completed.%s Total Files Burned: %d. Total Duration: %s. Would you like "
        "to burn another copy?",
        outcome.ejected ? " The disc has been ejected." : "", outcome.files, duration);
    outcome.successText = text;
    LLogInfo(text);
    return outcome;
}

namespace {

// Names the disc's Joliet volume (what Windows reads) could not hold whole
// are told in a box of their own once the disc is written: the disc would
// otherwise pass for one with the user's names. Every one is logged; the box
// names the first few.
void TellShortenedNames(LBurnCommandUi& ui, const std::vector<std::string>& shortened)
{
    if (shortened.empty())
        return;
    constexpr size_t kShownNames = 5;
    std::string text = "Names too long for the disc's Joliet volume (the names Windows shows), or differing "
                       "there from another only in letter case, are changed there:";
    for (size_t n = 0; n < shortened.size(); ++n) {
        LLogWarningF("Changed on the Joliet volume: %s", shortened[n].c_str());
        if (n < kShownNames)
            text += "\n" + shortened[n];
    }
    if (shortened.size() > kShownNames)
        text += "\n(and " + std::to_string(shortened.size() - kShownNames) + " more, named in the log)";
    ui.TellBurn(text.c_str(), kProductTitle, LMessageBoxInformationalStyle);
}

// Writes the compilation to the data drive chosen in the options and tells
// how it went; `burntBytes` is the size of the files it holds.
LBurnOutcome WriteDataDisc(LBurnCommandUi& ui, LDiscCompilation& compilation, LBurnOutcome outcome,
                           int64_t burntBytes)
{
    LDataDiscJob job;
    LLoadBurnOptions(&job.options);
    job.result.Clear();
    job.media = kMediaNoDisc;
    job.root = compilation.Root();
    LLogInfo("Burning CD/DVD Data Disc");
    std::unique_ptr<LScsiDevice> device = LOpenProgramDataDrive(job.options.driveIndex, job.result);
    if (device) {
        LBurnDataDiscTask task("Burn Data CD/DVD", *device, job);
        task.Run(ui.BurnParentView());
        device.reset();
    }
    outcome.code = job.result.code;
    outcome.ejected = EjectAfterBurn(job.options);
    if (outcome.code != kBurnNoError) {
        ReportFailure(ui, job.result);
        return outcome;
    }
    // The size of the files burnt, not of whatever the list held.
    const double megabytes = static_cast<double>(burntBytes) / 1048576.0;
    TellShortenedNames(ui, job.shortenedNames);
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "Burn has successfully completed.%s Total Files Burned: %d. Total Size: %5.2f MB. Would you "
        "like to burn another copy?",
        outcome.ejected ? " The disc has been ejected." : "", outcome.files, megabytes);
    outcome.successText = text;
    LLogInfo(text);
    return outcome;
}

} // namespace

LBurnOutcome LBurnDataDiscCommand(LBurnCommandUi& ui, const std::vector<std::string>& listed)
{
    LBurnOutcome outcome;
    std::vector<std::string> leftOut;
    const std::vector<std::string> paths = FilesOnly(listed, leftOut);
    const std::string label = SettingText("CDRecorder", "CDLabel", "CDLabel");
    LDiscCompilation compilation(label.c_str());
    const int type = LSettingsGetNumber(kDataCdTypeNumber);
    const char* target = type == 1 ? ".mp3" : type == 0 ? ".wav" : "";
    const bool reencodeAll = SettingOn("OutputFormat", "ReencodeAllFiles");

    LWorkingFolder folder;
    if (type != 2 && folder.Path().empty()) {
        LLogWarning("No working folder for the files of the burn could be made");
        outcome.code = kBurnIsoStructureFailed;
        ui.TellBurn(kBurnFailedText, kProductTitle, LMessageBoxCriticalStyle);
        return outcome;
    }
    // A file already of the disc's format goes on it as it is unless the
    // user asked for every file to be encoded again: a new encoding would
    // only lose quality (and an MP3's tag frames).
    auto keepsItsForm = [&](const std::string& path) {
        char extension[kLPathSize] = {};
        LPathGetExtension(extension, path.c_str());
        const bool sameFormat = strcasecmp(extension, target) == 0 &&
                                (std::strcmp(target, ".mp3") == 0 || HasDataDiscWavFormat(path.c_str()));
        return type == 2 || (!reencodeAll && sameFormat);
    };
    std::vector<bool> keeps;
    for (const std::string& path : paths)
        keeps.push_back(keepsItsForm(path));
    // MP3s are made by the encoder component: offered for install here as
    // everywhere else it is needed. Without it no file could be encoded.
    const bool encodes = std::find(keeps.begin(), keeps.end(), false) != keeps.end();
    if (type == 1 && encodes && !ui.EnsureMp3Encoder()) {
        LLogWarning("Burn FAILED: the MP3 encoder is not installed");
        outcome.code = kBurnConvertFailed;
        ui.TellBurn(kBurnNoEncoderText, kProductTitle, LMessageBoxCriticalStyle);
        return outcome;
    }
    // A file converted only as far as it is read would stand on the disc for
    // the whole of it: asked first, as for an audio CD.
    if (!PartlyReadAgreed(ui, PartlyReadFiles(paths, keeps))) {
        LLogInfo("Burn cancelled: files read only in part");
        outcome.code = kBurnUserCanceled;
        return outcome;
    }
    int working = 0;
    int failedConversions = 0;
    // A listed file that is gone or that does not convert refuses the burn
    // before the drive is touched, as for an audio CD: a disc without it,
    // told as complete, would pass for the one the user chose.
    std::string unopened;
    std::string unconverted;
    int64_t burntBytes = 0;
    for (size_t n = 0; n < paths.size(); ++n) {
        const std::string& path = paths[n];
        char name[kLPathSize] = {}, title[kLPathSize] = {};
        LPathGetFileName(name, path.c_str());
        LPathGetTitle(title, path.c_str());
        if (keeps[n]) {
            const AddedFile added = AddDataFile(compilation, path.c_str(), name, leftOut);
            if (added == AddedFile::kAdded) {
                ++outcome.files;
                burntBytes += FileSize(path.c_str(), nullptr);
            } else if (added == AddedFile::kMissing) {
                LLogWarningF("File \"%s\" does not exist", path.c_str());
                unopened += "\n" + path + ": " + std::strerror(ENOENT);
            }
            continue;
        }
        // The conversion writes a file of its own under a name no other
        // file of this burn has, and leaves the recording as it is.
        ProcessQueueRecord record;
        record.Reset();
        record.restore = 0;
        record.notify = 0;
        record.deleteSource = 0;
        char workingName[32];
        std::snprintf(workingName, sizeof workingName, "File%.3d%s", ++working, target);
        const std::string output = folder.Path() + "/" + workingName;
        // A conversion record holds paths of at most 259 bytes; a recording
        // deeper or with a longer title is read through a short link in the
        // working folder, which goes with the folder.
        const std::string source = ShortSourcePath(path, folder.Path(), working);
        if (!SetQueueText(record.sourcePath, source.c_str()) ||
            !SetQueueText(record.outputFolder, folder.Path().c_str()) ||
            !SetQueueText(record.outputExtension, target) ||
            !SetQueueText(record.destinationPath, output.c_str())) {
            LLogWarningF("Unable to convert file %s: its path is too long", path.c_str());
            ++failedConversions;
            unconverted += "\n" + path;
            continue;
        }
        LConvertFileTask task("Converting Files", record);
        task.Run(ui.BurnParentView());
        const int result = task.Result();
        if (result == 1) {
            outcome.code = kBurnUserCanceled;
            ui.TellBurn(kBurnCancelledText, kProductTitle, LMessageBoxInformationalStyle);
            return outcome;
        }
        if (result != 0) {
            LLogWarningF("Unable to convert file %s", path.c_str());
            ++failedConversions;
            unconverted += "\n" + path;
            continue;
        }
        const std::string discName = std::string(title) + target;
        if (AddDataFile(compilation, output.c_str(), discName.c_str(), leftOut) == AddedFile::kAdded) {
            ++outcome.files;
            burntBytes += FileSize(output.c_str(), nullptr);
        } else
            LLogWarningF("File \"%s\" does not exist", output.c_str());
    }
    // Told before the disc is written, so that the user knows what it will
    // not hold.
    if (!leftOut.empty()) {
        std::string text = kBurnLeftOutText;
        for (const std::string& line : leftOut)
            text += "\n" + line;
        ui.TellBurn(text.c_str(), kProductTitle, LMessageBoxWarningStyle);
    }
    if (!unopened.empty())
        return RefuseUnopened(ui, unopened);
    // Files that were there but could not be converted are not "no files":
    // the user is told what went wrong, and which they are.
    if (failedConversions > 0) {
        outcome.code = kBurnConvertFailed;
        outcome.files = 0;
        char text[512];
        std::snprintf(text, sizeof text, kBurnConversionFailedFormat, failedConversions);
        const std::string told = text + unconverted;
        LLogWarningF("Burn FAILED: %s", told.c_str());
        ui.TellBurn(told.c_str(), kProductTitle, LMessageBoxCriticalStyle);
        return outcome;
    }
    if (outcome.files == 0) {
        outcome.code = kBurnFileNotFound;
        ui.TellBurn(kBurnNothingText, kProductTitle, LMessageBoxWarningStyle);
        return outcome;
    }

    return WriteDataDisc(ui, compilation, outcome, burntBytes);
}

std::vector<std::string> LOrderBurnFiles(const std::vector<std::string>& listed,
                                         const std::vector<std::string>& order)
{
    std::vector<std::string> ordered = listed;
    std::vector<size_t> places;
    for (size_t n = 0; n < listed.size(); ++n)
        if (std::find(order.begin(), order.end(), listed[n]) != order.end())
            places.push_back(n);
    auto place = places.begin();
    for (const std::string& path : order)
        if (place != places.end() && std::find(listed.begin(), listed.end(), path) != listed.end())
            ordered[*place++] = path;
    return ordered;
}

namespace {

// The state of the disc in the drive the burn settings name.
int32_t ReadDiscInDrive(LBurnOptions& options, int64_t& freeBlocks, uint32_t& media)
{
    LLoadBurnOptions(&options);
    LBurnResult result;
    int64_t usedBlocks = 0;
    freeBlocks = 0;
    media = kMediaNoDisc;
    return LReadDiscState(result, LProgramBurnBackend(), options, freeBlocks, usedBlocks, media);
}

// Another copy goes on another disc. The drive may well hold the disc just
// burned again (its tray pushed back, or a drive that cannot eject): a disc
// that is not blank is never erased for the copy without the user's word,
// and one that cannot take the copy is named before anything is burned.
// False when the user gives up the copy.
bool WaitForNextDisc(LBurnCommandUi& ui)
{
    std::string lead;
    for (;;) {
        if (!ui.AskBurnQuestion((lead + kBurnNextDiscText).c_str(), "Continue", "Cancel", false))
            return false;
        lead.clear();
        LBurnOptions options;
        int64_t freeBlocks = 0;
        uint32_t media = kMediaNoDisc;
        const int32_t code = ReadDiscInDrive(options, freeBlocks, media);
        if (code == kBurnNoDisc) {
            lead = "There is no disc in the drive. ";
            continue;
        }
        if (LDiscNeedsErase(options.driveIndex)) {
            // The erase option off, the burn would refuse the disc.
            if (!LEraseRewritableSetting()) {
                lead = "The disc in the drive is not blank, and erasing before burning is turned off. ";
                continue;
            }
            // The disc may be the one just burned, put back in: Return keeps it.
            if (!ui.AskBurnQuestion(kBurnNotBlankDiscText, "Erase and Burn", "Other Disc", true))
                continue;
            return true;
        }
        if (code == kBurnDiscAlreadyBurned) {
            lead = "The disc in the drive already holds data and cannot be erased. ";
            continue;
        }
        return true;
    }
}

} // namespace

LBurnOutcome LRunBurnWithCopies(LBurnCommandUi& ui, bool audio, const std::vector<std::string>& paths)
{
    for (;;) {
        LBurnOutcome outcome = audio ? LBurnAudioCdCommand(ui, paths) : LBurnDataDiscCommand(ui, paths);
        if (outcome.code != kBurnNoError || !ui.AskBurnAnother(outcome.successText.c_str()))
            return outcome;
        if (!WaitForNextDisc(ui) || !ui.ConfirmBurnStart(audio))
            return outcome;
    }
}

bool LBurnEjectDisc()
{
    LBurnOptions options;
    LLoadBurnOptions(&options);
    return options.driveIndex != kBurnNoDrive && LEjectProgramDrive(options.driveIndex);
}

std::string LFormatDiscCapacity(int32_t code, int64_t freeBlocks, uint32_t media)
{
    return LFormatDiscCapacity(code, freeBlocks, media,
                               LSettingsGetInt("OutputFormat", "OutputFormatNum", 0) == 4);
}

std::string LFormatDiscCapacity(int32_t code, int64_t freeBlocks, uint32_t media, bool audioCd)
{
    if (code == kBurnDiscAlreadyBurned)
        return "Disc Already Used";
    if (code == kBurnNoDisc)
        return "No Disc in Drive";
    if (code != 0)
        return "No Drive";
    // A DVD's or Blu-ray's free blocks read as hours of CD audio, which it
    // can never hold: the text says that the disc is the wrong kind.
    if (audioCd && media >= kMediaDvdR && media != kMediaImageFile && media != kMediaNoDisc)
        return kNotACdCapacityText;
    char line[64] = {};
    if (audioCd) {
        // An audio CD plays 588 frames of 44.1 kHz from every block.
        const int64_t ms = freeBlocks * 588 * 1000 / 44100;
        LFormatDurationCs(&ms, line);
    } else {
        std::snprintf(line, sizeof line, "%5.2f MB", static_cast<double>(freeBlocks) / 512.0);
    }
    return line[0] != '\0' ? line : "N/A";
}

void LSaveDiscCapacityText(const std::string& text, uint32_t driveIndex)
{
    LSettingsSetString("CD", "Capacity", text.c_str());
    LSettingsSetString("CD", "CapacityDrive", std::to_string(driveIndex).c_str());
}

void LBurnDiscCapacityText(char* dest, bool checkDisc)
{
    std::string text;
    LBurnOptions options;
    LLoadBurnOptions(&options);
    // The text saved tells of the disc in the drive it was read from; the
    // drive chosen since (while that read ran, say) holds another disc, or
    // none, and is read itself.
    const bool savedForDrive = LSettingsGetInt("CD", "CapacityDrive", -1) == int(options.driveIndex);
    // A burn holds the drive: its disc is read again once the burn is over.
    if (LIsBurnRunning() || (!checkDisc && savedForDrive)) {
        text = SettingText("CD", "Capacity", "Unknown");
    } else {
        int64_t freeBlocks = 0;
        uint32_t media = kMediaNoDisc;
        const int32_t code = ReadDiscInDrive(options, freeBlocks, media);
        text = LFormatDiscCapacity(code, freeBlocks, media);
        LSaveDiscCapacityText(text, options.driveIndex);
    }
    std::snprintf(dest, 260, "%s", text.c_str());
}

bool LDiscNeedsErase(uint32_t driveIndex)
{
    std::unique_ptr<LBurnDrive> drive = LGetBurnDevice(LProgramBurnBackend(), driveIndex);
    if (!drive)
        return false;
    const LBurnDiscStatus status = drive->DiscStatus();
    return drive->IsErasable() && (status == LBurnDiscStatus::Appendable || status == LBurnDiscStatus::Full);
}

#include "burn/audiocd/LAudioCdBurner.h"

#include "audio/effects/LNormalize.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/formats/LDirectFileWriter.h"
#include "audio/formats/aiff/LAiffSoundSink.h"
#include "burn/audiocd/LAiffTrackReader.h"
#include "burn/audiocd/LAudioTrackSource.h"
#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LBurnRunningFlag.h"
#include "burn/disc/LMediaProfileTable.h"
#include "burn/mmc/LDriveMounts.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/files/LWorkingFolder.h"
#include "foundation/log/LLog.h"
#include "foundation/threads/LProcessContext.h"

#include <libburn/libburn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {

// The folder's AIFF files in ascending name order.
std::vector<std::string> ListTrackFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strncmp(name, "._", 2) == 0)
            continue;
        const char* dot = std::strrchr(name, '.');
        if (dot == nullptr || (strcasecmp(dot, ".aiff") != 0 && strcasecmp(dot, ".aif") != 0))
            continue;
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

LAudioTrackSources::~LAudioTrackSources()
{
    Release();
}

void LAudioTrackSources::Release()
{
    for (burn::burn_source* source : sources)
        LReleaseBurnSource(source);
    sources.clear();
}

int32_t LBuildAudioTrackList(LBurnResult& result, const std::string& folder, LAudioCdBurnJob& job,
                             LAudioTrackSources& out)
{
    const std::vector<std::string> names = ListTrackFiles(folder);
    job.layout.clear();
    // A file that does not open is left off the disc; the rest is burnt.
    // What the user is told counts the tracks in job.layout, so a file left
    // off is never reported as burnt.
    std::vector<std::string> paths;
    std::vector<LAiffTrackFormat> formats;
    std::vector<int> sourceIndexes;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = folder + "/" + names[i];
        LAiffTrackFormat format;
        if (!LReadAiffTrackFormat(path.c_str(), format)) {
            LLogWarningF("Unable to open the track file %s: it is left off the disc", path.c_str());
            continue;
        }
        paths.push_back(path);
        formats.push_back(format);
        sourceIndexes.push_back(static_cast<int>(i));
    }
    const uint32_t pause = LPauseBlocks(job.pauseSeconds);
    int64_t start = 0;
    for (size_t n = 0; n < paths.size(); ++n) {
        const bool last = n + 1 == paths.size();
        LAudioCdTrackLayout layout;
        layout.frames = formats[n].Frames();
        layout.blocks = LAudioTrackBlocks(layout.frames, last ? 0 : pause);
        layout.startBlock = start;
        layout.sourceIndex = sourceIndexes[n];
        auto producer = std::make_unique<LAiffTrackProducer>(paths[n], formats[n], layout.blocks);
        // The folder is the burn's own: its tracks go when the burn ends.
        producer->SetScratch();
        burn::burn_source* source = LNewAudioTrackSource(std::move(producer));
        if (source == nullptr) {
            result.Set(kBurnFileNotFound, paths[n].c_str());
            return result.code;
        }
        start += layout.blocks;
        out.sources.push_back(source);
        job.layout.push_back(layout);
    }
    if (job.layout.empty()) {
        result.Set(kBurnFileNotFound);
        return result.code;
    }
    return kBurnNoError;
}

namespace {

std::string CuePathFor(const std::string& rawPath)
{
    const size_t slash = rawPath.rfind('/');
    const size_t dot = rawPath.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return rawPath.substr(0, dot) + ".cue";
    return rawPath + ".cue";
}

// Whether the tracks fit in the room (blocks) there is; the result says why
// not. Better said now than by the drive after minutes of writing.
bool BlocksFit(LBurnResult& result, int64_t blocks, int64_t room)
{
    if (room <= 0 || blocks <= room)
        return true;
    result.SetFormat(kBurnCapacityExceeded, "%lld blocks needed, %lld free", static_cast<long long>(blocks),
                     static_cast<long long>(room));
    return false;
}

bool TracksFit(LBurnResult& result, const LAudioCdBurnJob& job, int64_t room)
{
    int64_t blocks = 0;
    for (const LAudioCdTrackLayout& t : job.layout)
        blocks += t.blocks;
    return BlocksFit(result, blocks, room);
}

// The same measure taken from the recordings, before any is converted: a
// set that cannot fit is refused at once rather than after converting it
// (and a recording too long for a track file would otherwise fail there,
// as a conversion error, instead of as what it is).
bool RecordingsFit(LBurnResult& result, const LAudioCdBurnJob& job, int64_t room)
{
    const uint32_t pause = LPauseBlocks(job.pauseSeconds);
    int64_t blocks = 0;
    for (size_t n = 0; n < job.tracks.size(); ++n) {
        const LSoundSourcePtr& source = job.tracks[n].source;
        const int64_t rate = source->GetRate() > 0 ? source->GetRate() : 44100;
        const int64_t length = std::max<int64_t>(source->GetLength(), 0);
        const int64_t frames = length / rate * 44100 + length % rate * 44100 / rate;
        blocks += LAudioTrackBlocks(frames, n + 1 == job.tracks.size() ? 0 : pause);
    }
    return BlocksFit(result, blocks, room);
}

// Whether the image a dry run or a drive that stands in for a burner
// writes (rawPath), or its cue sheet, is one of the tracks' own files (under
// any name: a link to it as well): writing it would replace a recording
// with raw CD audio or text. The result says which.
bool OutputIsATrack(LBurnResult& result, const LAudioCdBurnJob& job, const std::string& rawPath)
{
    const std::string outputs[] = {rawPath, CuePathFor(rawPath)};
    for (size_t n = 0; n < job.trackPaths.size(); ++n)
        for (const std::string& output : outputs)
            if (LIsSameFile(output.c_str(), job.trackPaths[n].c_str())) {
                result.SetFormat(kBurnCreateIsoFailed,
                                 "%s is track %d (%s): writing the image there would replace the recording; "
                                 "nothing was written",
                                 output.c_str(), static_cast<int>(n + 1), job.trackPaths[n].c_str());
                return true;
            }
    return false;
}

// Writes every source as the drive would read it into fd. The result's
// code (kBurnNoError when all went).
int32_t WriteImage(int fd, LBurnResult& result, LProcessContext* context, LAudioCdBurnJob& job,
                   LAudioTrackSources& tracks)
{
    int64_t totalBytes = 0;
    for (const LAudioCdTrackLayout& t : job.layout)
        totalBytes += t.blocks * kCdBlockBytes;
    int64_t done = 0;
    // The image goes past the page cache where the file system allows: it
    // is written once, and going through the cache would allocate, fill,
    // account and later drop every page of it (or evict what the rest of
    // the machine uses) at several times the processor time of the bytes
    // themselves. The tracks are produced straight into the writer's
    // buffer. Anything but a regular file (a pipe, /dev/null) takes plain
    // writes, whole blocks about 64 KB at a time.
    LDirectFileWriter image;
    const bool direct = image.Start(fd);
    std::vector<unsigned char> plain(direct ? 0 : kCdBlockBytes * 28);
    int32_t code = kBurnNoError;
    auto failWrite = [&] {
        result.SetFormat(kBurnDiskFull, "%s: %s", job.dryRunPath.c_str(), std::strerror(errno));
        code = result.code;
    };
    for (size_t n = 0; n < tracks.sources.size() && code == kBurnNoError; ++n) {
        context->MessageLevelF(1, "Writing track %d ...", static_cast<int>(n + 1));
        burn::burn_source* source = tracks.sources[n];
        const int64_t size = source->get_size(source);
        int64_t got = 0;
        for (;;) {
            size_t room = plain.size();
            unsigned char* to = direct ? image.Room(room) : plain.data();
            if (to == nullptr) {
                failWrite();
                break;
            }
            const int r = LReadBurnSource(source, to, static_cast<int>(std::min<size_t>(room, INT_MAX)));
            if (r < 0) {
                result.Set(kBurnScsiError, "A track's file could not be read");
                code = result.code;
                break;
            }
            if (r == 0)
                break;
            if (direct ? !image.Commit(static_cast<size_t>(r))
                       : write(fd, plain.data(), static_cast<size_t>(r)) != r) {
                failWrite();
                break;
            }
            got += r;
            done += r;
            context->Progress(totalBytes > 0 ? static_cast<double>(done) / static_cast<double>(totalBytes)
                                             : 1.0);
            if (context->IsStopRequested()) {
                result.Set(kBurnScsiError, "The burn was stopped");
                code = result.code;
                break;
            }
        }
        if (code == kBurnNoError && got != size) {
            result.Set(kBurnScsiError, "A track gave fewer bytes than its length");
            code = result.code;
        }
    }
    if (direct && !image.Finish() && code == kBurnNoError)
        failWrite();
    return code;
}

// Reads every source as the drive would and keeps the bytes in a file. The
// image is made beside an earlier one and takes its name only when whole: a
// write killed or refused midway (a full disk) leaves the earlier image and
// its cue sheet as they were, not a part of the new one under their names.
int32_t WriteDryRun(LBurnResult& result, LProcessContext* context, LAudioCdBurnJob& job,
                    LAudioTrackSources& tracks, int64_t room)
{
    // An image no disc could hold is no dry run of a burn: refused as the
    // burn would be, before anything is written.
    if (!TracksFit(result, job, room))
        return result.code;
    int32_t code = kBurnNoError;
    const bool written = LWriteFileReplacing(job.dryRunPath.c_str(), [&](int fd) {
        code = WriteImage(fd, result, context, job, tracks);
        return code == kBurnNoError;
    });
    if (!written && code == kBurnNoError) {
        result.SetFormat(kBurnDiskFull, "%s: %s", job.dryRunPath.c_str(), std::strerror(errno));
        code = result.code;
    }
    if (code == kBurnNoError) {
        const size_t slash = job.dryRunPath.rfind('/');
        const std::string rawName =
            slash == std::string::npos ? job.dryRunPath : job.dryRunPath.substr(slash + 1);
        const std::string cue = CuePathFor(job.dryRunPath);
        if (!LWriteAudioCueSheet(cue, rawName, job.layout)) {
            result.SetFormat(kBurnDiskFull, "%s: %s", cue.c_str(), std::strerror(errno));
            code = result.code;
        }
    }
    return code;
}

// Waits until the drive reports a disc again (it may have been reloaded by
// an erase), within the job's bound and while the user does not cancel.
int32_t WaitForMediaPresent(LProcessContext* context, LBurnDrive& drive, uint32_t boundMs)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (drive.DiscStatus() != LBurnDiscStatus::Unready)
            return kBurnNoError;
        if (!drive.Reassess())
            return kBurnDriveMissing;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (waited >= boundMs)
            return kBurnNoDisc;
        if (context->WaitForStop(std::min<uint32_t>(250, boundMs - static_cast<uint32_t>(waited))))
            return kBurnUserCanceled;
    }
}

int32_t WriteToDisc(LBurnResult& result, LProcessContext* context, LBurnDrive& drive, LAudioCdBurnJob& job,
                    LAudioTrackSources& tracks)
{
    const int32_t present = WaitForMediaPresent(context, drive, job.mediaWaitMs);
    if (present == kBurnUserCanceled) {
        result.Set(kBurnScsiError, "The burn was stopped");
        return result.code;
    }
    if (present != kBurnNoError) {
        result.Set(present);
        return present;
    }
    if (!TracksFit(result, job, drive.FreeBlocks()))
        return result.code;
    LBurnWriteRequest request;
    request.sao = !job.tao && drive.Identity().writeCdSao;
    request.speed = job.speedFactor > 0 ? static_cast<int32_t>(std::ceil(job.speedFactor * 176.4)) : 0;
    for (burn::burn_source* source : tracks.sources)
        request.tracks.push_back(LBurnWriteTrack{source, true});
    context->MessageLevel("Recording CD Audio", 0);
    if (!drive.StartWrite(request)) {
        result.Set(kBurnScsiError, drive.LastMessage().c_str());
        return result.code;
    }
    // The drive holds its own references now.
    tracks.Release();
    const LBurnJobOutcome outcome = LRunBurnJob(context, drive, job.disc.bounds, true);
    if (outcome.idle)
        drive.FinishWrite();
    else
        LLogError("The burner did not come back; its track data stays allocated");
    if (outcome.status == 1)
        result.Set(kBurnScsiError, "The burn was stopped");
    else if (outcome.status != 0)
        result.Set(kBurnScsiError, outcome.message.c_str());
    return result.code;
}

} // namespace

uint32_t LPauseBlocks(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double blocks = seconds * kCdBlocksPerSecond;
    return blocks >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(blocks);
}

bool LWriteAudioCueSheet(const std::string& cuePath, const std::string& rawName,
                         const std::vector<LAudioCdTrackLayout>& layout)
{
    std::string text = "FILE \"" + rawName + "\" BINARY\n";
    for (size_t n = 0; n < layout.size(); ++n) {
        const int64_t start = layout[n].startBlock;
        char line[80];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02lld:%02lld:%02lld\n",
                      static_cast<int>(n + 1), static_cast<long long>(start / (60 * 75)),
                      static_cast<long long>(start / 75 % 60), static_cast<long long>(start % 75));
        text += line;
    }
    // Replaced, not written into: a cue sheet's name that is a link of
    // another file leaves that file as it was.
    return LWriteFileExact(cuePath.c_str(), text.data(), text.size(), 0);
}

int LConvertTracksToAiff(LProcessContext* context, LAudioCdBurnJob& job, const std::string& folder)
{
    int n = 1;
    for (LAudioCdTrack& track : job.tracks) {
        char name[32];
        std::snprintf(name, sizeof name, "track%.2d.aiff", n);
        const std::string path = folder + "/" + name;
        LSoundSourcePtr source = track.source;
        if (source->GetStatus() != kSoundStatusOk)
            return 2;
        if (job.normalizePercent < 0) {
            NormalizeSoundWithSettings(context, source);
        } else if (job.normalizePercent > 0) {
            LNormalizeParams params;
            params.peakLevel = job.normalizePercent;
            params.source = source;
            if (NormalizeSound(context, params) == 0)
                source = params.source;
        }
        if (context->IsStopRequested())
            return 1;
        context->MessageLevel("Converting", 0);
        context->MessageLevelF(1, "Converting Audio Files %d", n);
        context->Progress(0.0);
        source->Seek(0);
        int32_t status;
        {
            LSoundProcessJob process;
            process.title = name;
            process.input = source;
            // The tracks live in the cache for this burn only: a lost one is
            // made again by the next burn, so they need not wait for the disk.
            CreateAiffSoundSink(process.output, path.c_str(), 44100, 2, true);
            if (process.output->IsFailed())
                return 2;
            status = ProcessSoundToSink(context, process);
            // The job's handles go here; the file is finished with the last one.
        }
        if (status != kPumpDone)
            return status == kPumpCancelled ? 1 : 2;
        ++n;
        ++job.convertedTracks;
    }
    return 0;
}

void LApplyBurnOptions(const LBurnOptions& options, LAudioCdBurnJob& job)
{
    job.driveIndex = options.driveIndex;
    job.disc.eraseRewritable = options.eraseRewritable;
    job.disc.fullErase = options.fullErase;
    job.pauseSeconds = options.audioPauseSeconds;
    job.speedFactor = options.speedFactor;
    job.tao = false;
}

int LBurnAudioCd(LProcessContext* context, LBurnBackend& backend, LAudioCdBurnJob& job)
{
    LBurnRunningScope running;
    LBurnResult& result = job.result;
    result.Clear();
    job.convertedTracks = 0;
    job.layout.clear();
    const bool dryRun = !job.dryRunPath.empty();
    if (job.tracks.empty()) {
        result.Set(kBurnFileNotFound);
        return 0;
    }
    if (job.tracks.size() > kAudioCdMaxTracks) {
        result.Set(kBurnTooManyTracks);
        return 0;
    }
    // Before the drive, the conversion or anything else is touched.
    if (dryRun && OutputIsATrack(result, job, job.dryRunPath))
        return 0;

    std::unique_ptr<LBurnDrive> drive;
    if (job.driveIndex != kBurnNoDrive || !dryRun) {
        std::string message;
        drive = job.driveIndex == kBurnNoDrive ? nullptr : LGetBurnDevice(backend, job.driveIndex, &message);
        // A disc the desktop mounted when it was inserted keeps the drive
        // from us for as long as it stays mounted: a burn lets it go through
        // udisks2 and takes the drive once more; a dry run only looks, and
        // either is told where it is mounted when it stays so.
        LBurnResult mounted;
        if (!drive && job.driveIndex != kBurnNoDrive) {
            const std::vector<std::string> addresses = backend.DriveAddresses();
            if (job.driveIndex < addresses.size() &&
                LReleaseMountedDisc(addresses[job.driveIndex], !dryRun, mounted))
                drive = LGetBurnDevice(backend, job.driveIndex, &message);
        }
        if (!drive) {
            if (LIsMountedDiscResult(mounted))
                result = mounted;
            else
                result.Set(kBurnDriveMissing, message.c_str());
            return 0;
        }
        if (const std::string output = drive->OutputFile();
            !dryRun && !output.empty() && OutputIsATrack(result, job, output))
            return 0;
        context->MessageLevel("Checking disc and drive", 0);
        context->BeginIndeterminateProgress();
        LDiscWaitOptions wait = job.disc;
        wait.checkOnly = dryRun;
        const int32_t code = LWaitForUsableDisc(result, context, *drive, wait);
        context->EndIndeterminateProgress();
        if (code != kBurnNoError) {
            // Stopped while waiting: the burn ends for want of a usable disc.
            const int32_t failed = code == kBurnUserCanceled ? kBurnNoDisc : code;
            if (failed != result.code || result.code == kBurnNoError)
                result.Set(failed);
            return 0;
        }
        if (!LIsAudioCdMedia(LMediaTypeCode(*drive))) {
            result.Set(kBurnNotCd);
            return 0;
        }
    }

    const int64_t room = drive ? drive->FreeBlocks() : 0;
    if (!RecordingsFit(result, job, dryRun && room <= 0 ? kAudioCdLargestDiscBlocks : room))
        return 0;

    // Its marker keeps a later start from removing it while the burn runs,
    // and lets one remove it after a kill.
    const LWorkingFolder working;
    const std::string& folder = working.Path();
    if (folder.empty()) {
        char caches[kLPathSize] = {};
        LGetCachesFolder(caches);
        result.Set(kBurnIsoStructureFailed, caches);
        return 0;
    }

    context->MessageLevel("Recording CD Audio", 0);
    {
        LAudioTrackSources tracks;
        // Stopped while converting, the burn ends as a failed conversion.
        const int converted = LConvertTracksToAiff(context, job, folder);
        if (converted != 0)
            result.Set(kBurnConvertFailed, converted == 1 ? "The conversion was stopped" : nullptr);
        else if (LBuildAudioTrackList(result, folder, job, tracks) == kBurnNoError) {
            if (dryRun) {
                WriteDryRun(result, context, job, tracks, room > 0 ? room : kAudioCdLargestDiscBlocks);
            } else {
                WriteToDisc(result, context, *drive, job, tracks);
            }
        }
    }
    // The buffers the tracks were written and read with go too.
    LIoBuffer::ReleasePool();
    // Tracks left with a drive that never came back still hold their files
    // open; removing the folder (as `working` goes) only unlinks them.
    return 0;
}

#include "app/queue/SplitJoinJobs.h"

#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/JobOutcome.h"
#include "app/queue/JobOutputFile.h"
#include "app/queue/PartlyReadMp3.h"
#include "audio/effects/LConversionEffects.h"
#include "audio/effects/LNormalize.h"
#include "audio/effects/LProcessingPump.h"
#include "audio/effects/LRestorationChain.h"
#include "audio/effects/LRestorationTasks.h"
#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/LAudioFileOpener.h"
#include "audio/formats/mp3/LMp3EncoderComponent.h"
#include "audio/formats/mp3/LMp3SoundSource.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/text/LUtf8.h"
#include "foundation/threads/LProcessContext.h"
#include "foundation/threads/LProgressRangeContext.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 1000;

// A context of null: a check that reads no sound, which tells nothing.
// True when the file is read only in part (an MP3 stream that goes on at
// another sample rate).
bool OpenBySourceExtension(LProcessContext* context, LSoundSourcePtr& source, const char* path)
{
    if (!HasExtensionNoCase(path, ".wav"))
        return OpenMp3ForJob(context, source, path);
    LOpenWavSoundSource(source, path);
    return false;
}

// Whether a name is taken: anything there, a link to nothing too (which a
// commit that never replaces cannot take either).
bool NameTaken(const char* path)
{
    struct stat entry;
    return lstat(path, &entry) == 0 || errno != ENOENT;
}

// One piece to write: its frames and its track number.
struct Piece
{
    int64_t start;
    int64_t end;
    int64_t number;
};

struct SplitStyle
{
    bool sameFormatAsSource; // false: always 16-bit PCM WAV
    bool removeOnCancel;
};

// Copies frames [start, end) of the source into the sink in blocks of 8192
// frames, reporting the piece's progress. kFailed: a write failed.
JobOutcome CopyPiece(LProcessContext* context, LSoundSourcePtr& source, LSoundSink& sink, int64_t start,
                     int64_t end)
{
    const int32_t channels = source->GetChannels();
    std::vector<int32_t> buffer(static_cast<size_t>(kSoundBlockFrames) * channels);
    source->Seek(start);
    const int64_t length = end - start;
    int64_t done = 0;
    for (;;) {
        if (context->IsStopRequested())
            return JobOutcome::kCancelled;
        context->Progress(length > 0 ? static_cast<double>(done) / static_cast<double>(length) : 1.0);
        if (done >= length)
            return JobOutcome::kDone;
        const int64_t n = std::min<int64_t>(length - done, kSoundBlockFrames);
        source->Read(buffer.data(), n);
        sink.Write(buffer.data(), n);
        if (sink.IsFailed())
            return JobOutcome::kFailed;
        done += n;
    }
}

// A split's or join's output that could not be made or written: the
// message, with what stopped the write where the sink knows it (a full disk
// above all, which the user can mend), so that it is not taken for a fault
// of the recording.
void TellOutputFailed(LProcessContext* context, const char* message, int error)
{
    if (error == 0) {
        context->Message(message);
        return;
    }
    const std::string reason = WriteFailureReason(error);
    context->MessageF("%s: %s", message, reason.c_str());
    LLogWarningF("%s: %s", message, reason.c_str());
}

// The folder part of `path` ("/" for a name in the root folder, empty for
// a bare name), however long the path.
std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return std::string();
    return slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
}

// The path of a track in the naming set m: "<title>_SPLIT_nn<ext>" for m 0,
// "<title> (mm)_SPLIT_nn<ext>" after. The title gives way, cut between
// characters, where the name would not fit a file name or the path a path:
// a side with a long name is split all the same. Empty when nothing fits.
std::string TrackPath(const char* folder, const char* title, int m, int64_t track, const char* extension)
{
    char suffix[64];
    if (m == 0)
        std::snprintf(suffix, sizeof suffix, "_SPLIT_%02" PRId64, track);
    else
        std::snprintf(suffix, sizeof suffix, " (%02d)_SPLIT_%02" PRId64, m, track);
    const size_t fixed = std::strlen(suffix) + std::strlen(extension);
    const size_t inPath = std::strlen(folder) + 1 + fixed;
    if (fixed >= static_cast<size_t>(NAME_MAX) || inPath >= kLPathMaxLength)
        return std::string();
    const size_t room = std::min(static_cast<size_t>(NAME_MAX) - fixed, kLPathMaxLength - inPath);
    const size_t titleLength = std::strlen(title);
    const size_t kept = titleLength > room ? LUtf8BoundaryBefore(title, room) : titleLength;
    const std::string name = std::string(title, kept) + suffix;
    char path[kLPathSize];
    return LPathCombine(path, folder, name.c_str(), extension) ? std::string(path) : std::string();
}

// The first naming set in which every track's name is free, so that the
// tracks of one split are named alike ("t (01)_SPLIT_01", "t (01)_SPLIT_02")
// rather than each taking its own first free name; -1 when none is.
int FreeNamingSet(const char* folder, const char* title, const std::vector<int64_t>& tracks,
                  const char* extension)
{
    for (int m = 0; m < kNameAttempts; ++m) {
        bool free = true;
        for (int64_t track : tracks) {
            const std::string path = TrackPath(folder, title, m, track, extension);
            if (path.empty())
                return -1;
            if (NameTaken(path.c_str())) {
                free = false;
                break;
            }
        }
        if (free)
            return m;
    }
    return -1;
}

// The first free path for a track from the naming set m on. Empty when none fits.
std::string FreeTrackPath(const char* folder, const char* title, int m, int64_t track, const char* extension)
{
    for (; m >= 0 && m < kNameAttempts; ++m) {
        const std::string path = TrackPath(folder, title, m, track, extension);
        if (path.empty())
            return path;
        if (!NameTaken(path.c_str()))
            return path;
    }
    return std::string();
}

int SplitPieces(LProcessContext* context, const char* path, std::vector<Piece> pieces,
                const SplitStyle& style, std::vector<std::string>* written)
{
    context->MessageLevel("Splitting File", 0);
    context->Progress(0.0);
    LSoundSourcePtr source;
    if (style.sameFormatAsSource)
        OpenBySourceExtension(context, source, path);
    else
        LOpenWavSoundSource(source, path);
    if (source->GetStatus() != kSoundStatusOk) {
        context->MessageF("ERROR: The file \"%s\" could not be opened", path);
        LLogWarningF("Splitting FAILED: the file %s could not be opened", path);
        return kSplitFailed;
    }
    // A piece that ends before it starts ends the split there: the pieces
    // before it are written and kept, and the split counts as done.
    const auto backwards = std::find_if(pieces.begin(), pieces.end(),
                                        [](const Piece& piece) { return piece.end < piece.start; });
    if (backwards != pieces.end()) {
        LLogInfoF("Splitting %s stops at track %" PRId64 ": it ends before it starts", path,
                  backwards->number);
        pieces.erase(backwards, pieces.end());
    }

    // The side's own path may be longer than the tracks' may be (a long
    // name in a short folder): its folder is taken whole, and the tracks'
    // names make room for themselves.
    char title[kLPathSize], extension[kLPathSize];
    if (!LPathGetTitle(title, path) || !LPathGetExtension(extension, path))
        return kSplitFailed;
    const std::string folder = FolderOf(path);
    const bool mp3 = style.sameFormatAsSource && !HasExtensionNoCase(path, ".wav");
    // Said before any track is begun, rather than as a track that could not be written.
    if (mp3 && !LMp3EncoderComponent().IsLoaded()) {
        context->Message("ERROR: The MP3 encoder component is missing: MP3 tracks cannot be written");
        LLogWarningF("Splitting FAILED: %s is an MP3 and the MP3 encoder component \"%s\" is missing", path,
                     kMp3EncoderComponentName);
        return kSplitFailed;
    }
    const char* outputExtension = style.sameFormatAsSource ? extension : ".wav";
    const int32_t rate = source->GetRate();
    const uint8_t channels = source->GetChannels();
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, static_cast<uint32_t>(rate), channels, 16);

    std::vector<std::string> created;
    auto cancel = [&](int result) {
        if (style.removeOnCancel && result == kSplitCancelled) {
            for (const std::string& file : created)
                unlink(file.c_str());
            created.clear();
        }
        if (written)
            written->insert(written->end(), created.begin(), created.end());
        return result;
    };

    const int64_t length = source->GetLength();
    const char* outputFolder = folder.empty() ? "." : folder.c_str();
    if (TrackPath(outputFolder, title, 0, 1, outputExtension).empty()) {
        context->Message("ERROR: Output files could not be created: the folder's path leaves no room for "
                         "the tracks' names");
        LLogWarningF("Splitting FAILED: the path of the folder of %s is too long for the tracks' names",
                     path);
        return kSplitFailed;
    }
    // The work files of a split or join killed before it could rename or
    // remove them: nobody's now, and as large as the tracks they held.
    RemoveStaleJobFiles(outputFolder);
    std::vector<int64_t> numbers;
    for (const Piece& piece : pieces)
        if (std::min(piece.end, length) > std::min(piece.start, length))
            numbers.push_back(piece.number);
    const int namingSet = FreeNamingSet(outputFolder, title, numbers, outputExtension);
    for (const Piece& piece : pieces) {
        const int64_t start = std::min(piece.start, length);
        const int64_t end = std::min(piece.end, length);
        if (end <= start)
            continue;
        bool placed = false;
        for (int attempt = 0; attempt < kNameAttempts && !placed; ++attempt) {
            // A name taken meanwhile by someone else: the next free one for this track.
            const std::string target =
                FreeTrackPath(outputFolder, title, namingSet, piece.number, outputExtension);
            if (target.empty()) {
                context->Message("ERROR: Output files could not be created");
                LLogWarningF("Splitting FAILED: no free name for track %" PRId64 " of %s", piece.number,
                             path);
                return cancel(kSplitFailed);
            }
            char name[kLPathSize];
            LPathGetTitle(name, target.c_str());
            context->MessageLevel(name, 1);
            JobOutputFile file;
            LSoundSinkPtr sink;
            const bool opened = file.Create(target.c_str());
            const int openError = opened ? 0 : errno;
            if (opened)
                CreateJobSink(sink, file.TempPath(), mp3, rate, channels, format);
            if (sink->IsFailed()) {
                TellOutputFailed(context, "ERROR: Output files could not be created",
                                 opened ? sink->GetError() : openError);
                return cancel(kSplitFailed);
            }
            const JobOutcome copied = CopyPiece(context, source, *sink, start, end);
            const bool finished = sink->Finish();
            const int writeError = sink->GetError();
            sink.Reset();
            if (copied == JobOutcome::kCancelled)
                return cancel(kSplitCancelled);
            if (copied != JobOutcome::kDone || !finished) {
                TellOutputFailed(context, "ERROR: Output files could not be created", writeError);
                return cancel(kSplitFailed);
            }
            if (file.CommitNoReplace(target.c_str())) {
                created.push_back(target);
                placed = true;
            } else if (errno != EEXIST) {
                context->Message("ERROR: Output files could not be created");
                return cancel(kSplitFailed);
            }
            // Taken meanwhile by someone else: the next free name.
        }
        if (!placed)
            return cancel(kSplitFailed);
    }
    context->Progress(1.0);
    return cancel(kSplitDone);
}

} // namespace

int SplitFileRegions(LProcessContext* context, const char* path, const std::vector<SoundSpan>& regions,
                     std::vector<std::string>* written)
{
    std::vector<Piece> pieces;
    int64_t number = 1;
    for (const SoundSpan& region : regions) {
        pieces.push_back({region.start, region.end, number});
        if (region.end != region.start)
            ++number;
    }
    if (pieces.empty()) {
        context->MessageLevel("Splitting File", 0);
        return kSplitDone;
    }
    return SplitPieces(context, path, pieces, {false, false}, written);
}

int SplitFileIntoTracks(LProcessContext* context, const char* path, const std::vector<int64_t>& points,
                        std::vector<std::string>* written)
{
    std::vector<Piece> pieces;
    int64_t previous = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        pieces.push_back({previous, points[i], static_cast<int64_t>(i) + 1});
        previous = points[i];
    }
    pieces.push_back({previous, INT64_MAX, static_cast<int64_t>(points.size()) + 1});
    return SplitPieces(context, path, pieces, {true, true}, written);
}

int SplitFileIntoTracks(LProcessContext* context, const char* path, const std::vector<SoundSpan>& tracks,
                        std::vector<std::string>* written)
{
    std::vector<Piece> pieces;
    for (size_t i = 0; i < tracks.size(); ++i)
        pieces.push_back({tracks[i].start, tracks[i].end, static_cast<int64_t>(i) + 1});
    return SplitPieces(context, path, pieces, {true, true}, written);
}

namespace {

constexpr size_t kJoinTitleCharacters = 40;

// The first `characters` characters of a UTF-8 text.
std::string FirstCharacters(const char* text, size_t characters)
{
    size_t bytes = 0;
    for (size_t n = 0; n < characters && text[bytes] != '\0'; ++n) {
        const size_t step = static_cast<size_t>(LUtf8SequenceLength(static_cast<unsigned char>(text[bytes])));
        size_t i = 0;
        while (i < step && text[bytes + i] != '\0')
            ++i;
        bytes += i;
    }
    return std::string(text, bytes);
}

// "<titles>JOINED" with a free ".wav" (and, for an MP3 result, ".mp3")
// path in the folder; the titles part gives way when the path would not
// fit, never the extension. Empty when no name works.
std::string FreeJoinedPath(const char* folder, const std::vector<std::string>& inputs, bool mp3)
{
    std::string titles;
    for (const std::string& input : inputs) {
        // An input that is not there is skipped, and has no part in the name.
        char title[kLPathSize];
        if (LFileExists(input.c_str()) && LPathGetTitle(title, input.c_str()))
            titles += FirstCharacters(title, kJoinTitleCharacters) + "_";
    }
    const size_t folderLength = std::strlen(folder) + 1;
    // Room for "JOINED", " (nn)" and the extension.
    const size_t fixed = folderLength + std::strlen("JOINED") + 5 + 4;
    if (fixed >= kLPathMaxLength)
        return std::string();
    if (titles.size() > kLPathMaxLength - fixed)
        titles.resize(LUtf8BoundaryBefore(titles.c_str(), kLPathMaxLength - fixed));
    const std::string base = titles + "JOINED";
    for (int m = 0; m < kNameAttempts; ++m) {
        char name[kLPathSize];
        if (m == 0)
            std::snprintf(name, sizeof name, "%s", base.c_str());
        else
            std::snprintf(name, sizeof name, "%s (%02d)", base.c_str(), m);
        char wav[kLPathSize], other[kLPathSize];
        if (!LPathCombine(wav, folder, name, ".wav") || !LPathCombine(other, folder, name, ".mp3"))
            return std::string();
        if (!NameTaken(wav) && !(mp3 && NameTaken(other)))
            return mp3 ? other : wav;
    }
    return std::string();
}

// The requested output is a file or nothing (never a FIFO or a device the
// result would be renamed over), and every input is there, opens and holds
// sound, and none is the requested output under another name (a link to
// it), checked before anything is made: a join that would leave an input
// out, or write over one, is not begun. False (said, naming the file)
// otherwise.
bool CheckJoinInputs(LProcessContext* context, const JoinFilesArgs& args, bool requested)
{
    mode_t found = 0;
    if (requested && !LIsReplaceableFile(args.outputPath.c_str(), &found)) {
        context->MessageF("ERROR: \"%s\" is %s, not a file: the joined sound cannot take its place",
                          args.outputPath.c_str(), LFileTypeName(found));
        LLogWarningF("Joining FAILED: the output %s is %s", args.outputPath.c_str(), LFileTypeName(found));
        return false;
    }
    for (const std::string& input : args.inputs) {
        const char* path = input.c_str();
        uint8_t status = kSoundStatusOk;
        int error = 0;
        const int fd = LOpenAudioFileForReading(path, status, error);
        if (fd < 0) {
            // A folder, a FIFO or a device is named for what it is: the
            // system's word for it ("Invalid argument") says nothing.
            const char* why = error == ENOENT                    ? "it does not exist"
                              : status == kSoundStatusCannotOpen ? std::strerror(error)
                                                                 : LSoundStatusText(status);
            context->MessageF("ERROR: The file \"%s\" could not be opened: %s", path, why);
            LLogWarningF("Joining FAILED: the file %s could not be opened: %s", path, why);
            return false;
        }
        close(fd);
        LSoundSourcePtr source;
        const bool readInPart = OpenBySourceExtension(nullptr, source, path);
        if (source->GetStatus() != kSoundStatusOk || source->GetLength() <= 0) {
            context->MessageF("ERROR: The file \"%s\" could not be opened", path);
            LLogWarningF("Joining FAILED: the file %s could not be opened or is empty", path);
            return false;
        }
        // Joined into itself, a file read only in part would lose for good
        // what was never read of it.
        if (requested && readInPart && LIsSameFile(args.outputPath.c_str(), path)) {
            context->MessageF(
                "ERROR: \"%s\" is read only in part: the joined sound cannot take its place, "
                "or the rest of its sound would be lost. Nothing was changed; join into another "
                "file to keep both.",
                path);
            LLogWarningF("Joining FAILED: the output %s is an input read only in part", path);
            return false;
        }
        if (requested && LIsInputUnderAnotherName(args.outputPath.c_str(), path)) {
            context->MessageF("ERROR: \"%s\" is the file \"%s\" under another name: joining into it "
                              "would replace an input",
                              args.outputPath.c_str(), path);
            LLogWarningF("Joining FAILED: the output %s is the input %s under another name",
                         args.outputPath.c_str(), path);
            return false;
        }
    }
    return true;
}

// The WAV kept when the MP3 of a requested join could not be made:
// "<title>.wav" beside it, else "<title> (01).wav" ..., never a name that is
// taken (a user's file, an input). Empty when none fits.
std::string FreeKeptPath(const char* folder, const char* title, int from)
{
    for (int m = from; m < kNameAttempts; ++m) {
        char name[kLPathSize * 2];
        if (m == 0)
            std::snprintf(name, sizeof name, "%s", title);
        else
            std::snprintf(name, sizeof name, "%s (%02d)", title, m);
        char path[kLPathSize];
        if (!LPathCombine(path, folder, name, ".wav"))
            return std::string();
        if (!NameTaken(path))
            return path;
    }
    return std::string();
}

bool IsNormalizationOn()
{
    return LReadRestorationFlags().normalize;
}

// Puts a finished file in place: over the requested path, or under a free
// name (the next one when the chosen one was taken meanwhile).
bool PlaceJoined(JobOutputFile& file, std::string& target, bool requested, const char* folder,
                 const std::vector<std::string>& inputs, bool mp3)
{
    if (requested)
        return file.CommitReplacing(target.c_str());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (file.CommitNoReplace(target.c_str()))
            return true;
        if (errno != EEXIST)
            return false;
        target = FreeJoinedPath(folder, inputs, mp3);
        if (target.empty())
            return false;
    }
    return false;
}

int JoinFilesInto(LProcessContext* context, JoinFilesArgs& args)
{
    context->MessageLevel("Joining", 0);
    const bool requested = !args.outputPath.empty();
    char folder[kLPathSize];
    if (requested) {
        if (LPathGetFolder(folder, args.outputPath.c_str()) < 0)
            return 2;
        if (folder[0] == '\0')
            std::snprintf(folder, sizeof folder, ".");
    } else if (!args.outputFolder.empty()) {
        std::snprintf(folder, sizeof folder, "%s", args.outputFolder.c_str());
    } else if (!GetAppOutputFolder(folder)) {
        context->Message("ERROR: Output file could not be created");
        return 2;
    }
    const bool mp3 = requested ? HasExtensionNoCase(args.outputPath.c_str(), ".mp3")
                               : !args.inputs.empty() && HasExtensionNoCase(args.inputs[0].c_str(), ".mp3");
    std::string target = requested ? args.outputPath : FreeJoinedPath(folder, args.inputs, mp3);
    if (target.empty()) {
        context->Message("ERROR: Output file could not be created");
        LLogWarningF("Joining FAILED: no free name for the joined file in %s", folder);
        return 2;
    }

    if (!CheckJoinInputs(context, args, requested))
        return 2;
    // What a killed split or join left here goes first, as for a split.
    RemoveStaleJobFiles(folder);

    // The joined sound first goes to a hidden WAV beside the result.
    char wavName[kLPathSize];
    JobOutputFile joined;
    LSoundSinkPtr sink;
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, 44100, 2, 16);
    char title[kLPathSize];
    if (LPathGetTitle(title, target.c_str()) && LPathCombine(wavName, folder, title, ".wav") &&
        joined.Create(wavName))
        CreateSoundSinkForFormat(sink, joined.TempPath(), format);
    if (sink->IsFailed()) {
        context->Message("ERROR: Output file could not be created");
        return 2;
    }

    const bool normalize = IsNormalizationOn();
    const size_t count = args.inputs.size();
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* input = args.inputs[i].c_str();
        context->MessageLevel(input, 0);
        LSoundSourcePtr source;
        OpenBySourceExtension(context, source, input);
        if (source->GetStatus() != kSoundStatusOk || source->GetLength() <= 0) {
            context->MessageF("ERROR: The file \"%s\" could not be opened", input);
            LLogWarningF("Joining FAILED: the file %s could not be opened or is empty", input);
            return 2;
        }
        AdaptSoundSource(44100, 2, source);
        if (normalize) {
            if (source->GetStatus() != kSoundStatusOk)
                return 2;
            context->MessageLevel("Normalize", 0);
            LNormalizeParams params;
            params.mode = kNormalizePeak;
            params.peakLevel = 80;
            params.rmsLevel = 30;
            params.source = source;
            if (NormalizeSound(context, params) != 0)
                return 2;
            source = params.source;
        }
        LProgressRangeContext part(context, static_cast<double>(i) / count, 1.0 / count);
        LSoundProcessJob job;
        job.title = "Joining";
        job.input = source;
        job.output = sink;
        const int pumped = ProcessSoundToSink(&part, job);
        if (pumped == kPumpFailed && sink->IsFailed())
            TellOutputFailed(context, "ERROR: Output file could not be created", sink->GetError());
        if (pumped != kPumpDone)
            return 2;
        ++used;
    }
    const bool finished = sink->Finish();
    const int writeError = sink->GetError();
    sink.Reset();
    if (!finished || used == 0) {
        if (used == 0)
            context->Message("ERROR: None of the files to join exists");
        else
            TellOutputFailed(context, "ERROR: Output file could not be created", writeError);
        return 2;
    }

    if (!mp3) {
        if (!PlaceJoined(joined, target, requested, folder, args.inputs, false)) {
            context->Message("ERROR: Output file could not be created");
            return 2;
        }
        args.outputPath = target;
        return 0;
    }

    JobOutputFile encoded;
    LSoundSourcePtr wav;
    LOpenWavSoundSource(wav, joined.TempPath());
    LSoundSinkPtr mp3Sink;
    if (encoded.Create(target.c_str()))
        CreateJobSink(mp3Sink, encoded.TempPath(), true, 44100, 2, format);
    int result = kPumpFailed;
    if (!mp3Sink->IsFailed()) {
        LSoundProcessJob job;
        job.title = "Joining";
        job.input = wav;
        job.output = mp3Sink;
        result = ProcessSoundToSink(context, job);
    }
    wav.Reset();
    const bool encodedWhole = mp3Sink->Finish();
    mp3Sink.Reset();
    if (result == kPumpDone && encodedWhole &&
        PlaceJoined(encoded, target, requested, folder, args.inputs, true)) {
        args.outputPath = target;
        return 0;
    }
    LLogInfoF("Conversion to MP3 joined file %s has failed", target.c_str());
    // The joined sound is kept as a WAV under a free name. A requested
    // output's name is the user's only for the file they asked for: the WAV
    // beside it may be their own file, or one of the inputs, and is never
    // replaced.
    bool kept = false;
    std::string keptPath;
    if (requested) {
        for (int m = 0; m < kNameAttempts && !kept; ++m) {
            keptPath = FreeKeptPath(folder, title, m);
            if (keptPath.empty())
                break;
            kept = joined.CommitNoReplace(keptPath.c_str());
            if (!kept && errno != EEXIST)
                break;
        }
    } else {
        keptPath = FreeJoinedPath(folder, args.inputs, false);
        kept = !keptPath.empty() && PlaceJoined(joined, keptPath, false, folder, args.inputs, false);
    }
    if (kept)
        LLogInfoF("The joined sound was kept as %s", keptPath.c_str());
    args.outputPath = kept ? keptPath : std::string();
    return 2;
}

} // namespace

int JoinFiles(LProcessContext* context, JoinFilesArgs& args)
{
    const std::string requestedPath = args.outputPath;
    const int result = JoinFilesInto(context, args);
    // A failure names no file but a joined WAV it kept: never the requested
    // path, which may be the user's own file that a caller would remove.
    if (result != 0 && args.outputPath == requestedPath)
        args.outputPath.clear();
    return result;
}

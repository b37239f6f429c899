#include "burn/disc/LBurnDataDisc.h"

#include "burn/disc/LBurnRunningFlag.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LProgressWait.h"
#include "burn/image/LDataDiscFinalizers.h"
#include "burn/image/LDiscFileSystems.h"
#include "burn/image/LDiscImageWriter.h"
#include "burn/mmc/LMmcDisc.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/threads/LThreadPriority.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kBurnEraseFailed = 25;
constexpr int kBurnCannotAppend = 9;

class UniqueFd
{
public:
    UniqueFd() = default;
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

bool IsOverwritable(uint32_t media)
{
    return media == kMediaDvdPlusRw || media == kMediaDvdRwDl || media == kMediaBdRe ||
           media == kMediaHdDvdRam;
}

// A message the job shows itself: it is in the box and in the record under
// the code of what went wrong. The caller follows it with its own report.
void Shown(LProgressWait& wait, LBurnResult& result, int code, const char* text)
{
    wait.Message(text);
    result.Set(code, text);
}

// A message that says all the user needs: the record is marked shown, so
// the caller adds no box of its own. It keeps a failure code, never the
// cancel code: the user cancelled nothing.
void Told(LProgressWait& wait, LBurnResult& result, int code, const char* text)
{
    wait.Message(text);
    result.SetShown(code, text);
}

bool DriveWritesFamily(const LDriveCapabilities& c, LDiscFamily family)
{
    switch (family) {
    case LDiscFamily::kCd:
        return c.cdWrite;
    case LDiscFamily::kDvd:
        return c.dvdRWrite || c.dvdRDlWrite || c.dvdRwWrite || c.dvdPlusRWrite || c.dvdPlusRDlWrite ||
               c.dvdPlusRwWrite || c.dvdPlusRwDlWrite || c.dvdRamWrite;
    case LDiscFamily::kHdDvd:
        return c.hdDvdWrite;
    case LDiscFamily::kBluRay:
        return c.bdWrite;
    }
    return false;
}

// Data of the compilation in whole blocks, as the media check counts it.
uint64_t CompilationBytes(LDiscNode* root)
{
    uint64_t bytes = 0;
    if (root == nullptr)
        return 0;
    root->Walk([&](LDiscNode& node) {
        if (!node.isFolder)
            bytes += (node.size + kDiscSectorSize - 1) / kDiscSectorSize * kDiscSectorSize;
    });
    return bytes;
}

// Unlocks the tray and lets go of the drive however the burn ends; the
// generator is stopped and joined before it is destroyed.
struct BurnScope
{
    BurnScope(LProgressWait& w, LScsiDevice& d) : wait(w), device(d) {}
    ~BurnScope()
    {
        if (image)
            image->StopAndWait();
        if (locked)
            LMmcPreventRemoval(wait, device, false);
        if (touched)
            device.Close();
    }
    void Lock()
    {
        LMmcPreventRemoval(wait, device, true);
        locked = true;
    }
    void Unlock()
    {
        if (locked)
            LMmcPreventRemoval(wait, device, false);
        locked = false;
    }
    LProgressWait& wait;
    LScsiDevice& device;
    std::unique_ptr<LDiscImageWriter> image;
    bool locked = false;
    bool touched = false;
};

// A new file beside the image's name; removed unless committed.
struct ImageBeside
{
    std::string target;
    std::string path;
    int fd = -1;
    bool committed = false;

    ~ImageBeside()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty() && !committed)
            ::unlink(path.c_str());
    }
    bool Create(const std::string& name)
    {
        char resolved[PATH_MAX];
        // Only a file is replaced by the image: a device or a FIFO named
        // would be swapped for a file and the image reported written to it.
        if (!LResolveReplaceTarget(name.c_str(), resolved, sizeof resolved) || !LIsReplaceableFile(resolved))
            return false;
        target = resolved;
        // Copies of runs that were killed before they could remove theirs.
        LRemoveStaleFilesBeside(resolved);
        char temporary[PATH_MAX];
        fd = LCreateFileBeside(resolved, temporary, sizeof temporary, 0666);
        if (fd < 0)
            return false;
        path = temporary;
        return true;
    }
    // Flushes the whole image and gives it its name.
    bool Commit()
    {
        if (fd < 0 || ::fdatasync(fd) != 0)
            return false;
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0 || ::rename(path.c_str(), target.c_str()) != 0)
            return false;
        committed = true;
        return true;
    }
};

int Finish(const LDataDiscJob& job)
{
    if (job.result.code == kBurnUserCanceled && job.result.message[0] == '\0')
        return 1;
    return job.result.Ok() ? 0 : 2;
}

// Waits for the generator's layout; a cancel stops it. 0, 1 or 2.
int WaitForLayout(LProgressWait& wait, LDataDiscJob& job, LDiscImageWriter& image)
{
    wait.BusyOn();
    wait.SetStatusText("Generating file system", 0);
    wait.SetStatusText("Please Wait...", 1);
    while (!image.WaitUntilFinished(0)) {
        if (wait.Sleep(20))
            image.RequestStop();
    }
    image.StopAndWait();
    wait.BusyOff();
    if (wait.IsCancelled() || (!image.laidOut && image.result.Ok())) {
        job.result.Set(kBurnUserCanceled);
        return 1;
    }
    if (!image.result.Ok()) {
        job.result = image.result;
        return 2;
    }
    job.lastBlock = image.lastSector;
    job.shortenedNames = image.ShortenedNames();
    return 0;
}

} // namespace

int LCannotWriteCodeForMedia(uint32_t media)
{
    return LCannotWriteCode(LMediaFamily(media));
}

void LCheckDriveAndMedia(LBurnResult& result, LProgressWait& wait, LScsiDevice& device,
                         const LBurnOptions& options, LMmcDiscInfo& disc, uint32_t& media, uint32_t& discType,
                         LDriveCapabilities& capabilities)
{
    result.Clear();
    wait.SetStatusText("Checking drive and media", 1);
    disc = {};
    disc.raw[2] = 0x10;
    if (options.loadEject && options.driveIndex < 255 && device.Open(wait, result) == 0)
        LMmcLoadOrEject(wait, device, true);
    LMmcOpenDisc(result, wait, device, media, discType);
    if (!result.Ok())
        return;
    LBurnResult ignored;
    LMmcReadDiscInformation(ignored, wait, device, disc);
    const LDiscFamily family = LDiscTypeFamily(discType);
    uint8_t page[8] = {};
    if (LMmcModeSense(wait, device, page, sizeof page, 0x05) <= 0) {
        result.Set(LCannotWriteCode(family), nullptr, device.LastSense());
        return;
    }
    LMmcGetDriveCapabilities(ignored, wait, device, capabilities);
    if (ignored.code == kBurnUserCanceled) {
        result.Set(kBurnUserCanceled);
        return;
    }
    if (!ignored.Ok()) {
        // A drive that will not say what it can do is taken for a CD writer.
        capabilities = LDriveCapabilities{};
        capabilities.cdWrite = true;
    }
    if (!DriveWritesFamily(capabilities, family)) {
        result.Set(LCannotWriteCode(family));
        return;
    }
    if (discType != kDiscTypeAnyDisc && !LIsMediaCompatible(discType, media)) {
        char text[kBurnMessageSize];
        std::snprintf(text, sizeof text,
                      "The disc type being burned is a %s and you have loaded a %s. Please insert an "
                      "appropriate disc.",
                      LDiscTypeName(discType), LMediaTypeName(media));
        Told(wait, result, LWrongDiscCode(family), text);
    }
}

void LPrepareMedia(LBurnResult& result, LProgressWait& wait, LScsiDevice& device, const LBurnOptions& options,
                   LMmcDiscInfo& disc, uint32_t media, uint32_t blocksNeeded, uint32_t discType,
                   const LDriveCapabilities& capabilities)
{
    result.Clear();
    const bool usable = LMmcIsMediaUsable(wait, device, disc, media);
    const bool needsFormat = LMmcNeedsFormatting(disc, media);
    const bool appendable = (disc.Status() & 0x01) != 0;
    LBurnResult ignored;
    // A disc ready to take the image: the write cache on and the speed set,
    // neither of which stops a burn when the drive refuses it.
    auto ready = [&] {
        LMmcEnableWriteCache(ignored, wait, device);
        LMmcSetSpeed(ignored, wait, device, capabilities.maxReadSpeed, capabilities.maxWriteSpeed, media, 0,
                     int(options.speedFactor));
    };
    if (!disc.Erasable()) {
        if (usable) {
            ready();
            return;
        }
        if (appendable && discType == kDiscTypeAudioCd) {
            LMmcCheckAudioAppend(result, wait, device, options, disc, media, capabilities);
            return;
        }
        if (options.loadEject) {
            LMmcPreventRemoval(wait, device, false);
            LMmcLoadOrEject(wait, device, false);
        }
        char text[kBurnMessageSize];
        std::snprintf(
            text, sizeof text,
            "The inserted disc is a %s and is not empty or erasable, please insert another disc into "
            "the drive",
            LMediaTypeName(media));
        Shown(wait, result, kBurnDiscNotEmpty, text);
        return;
    }
    if (usable && !needsFormat) {
        ready();
        return;
    }
    if (discType != kDiscTypeAnyDisc && !needsFormat && !options.eraseRewritable) {
        if (appendable && discType == kDiscTypeAudioCd) {
            LMmcCheckAudioAppend(result, wait, device, options, disc, media, capabilities);
            return;
        }
        char text[kBurnMessageSize];
        std::snprintf(
            text, sizeof text,
            "%s. To erase it, select the option \"Erase rewritable discs if they are not blank\" and "
            "try again.",
            LBurnErrorText(kBurnDiscNotEmpty));
        Shown(wait, result, kBurnDiscNotEmpty, text);
        return;
    }
    LMmcSetSpeed(ignored, wait, device, capabilities.maxReadSpeed, capabilities.maxWriteSpeed, media, 0,
                 int(options.speedFactor));
    LMmcEraseDisc(result, wait, device, media, options.fullErase ? 0 : 1, blocksNeeded);
    if (result.Ok()) {
        LMmcReadDiscInformation(ignored, wait, device, disc);
        return;
    }
    if (result.code == kBurnUserCanceled)
        return;
    char text[kBurnMessageSize];
    std::snprintf(text, sizeof text, "%s. Please try another disc or try using a lower speed.",
                  LBurnErrorText(result.code));
    Shown(wait, result, kBurnEraseFailed, text);
}

namespace {

// One data-disc burn, stage by stage. Each stage answers 0 to go on, or the
// burn's outcome (1 cancelled, 2 failed) to end it there. The members are
// declared in the order the stages take them up, so they are let go of in
// reverse: the image file beside its name before the generator stops, the
// descriptors the generator reads after it.
class DataDiscRun
{
public:
    DataDiscRun(LProgressWait& wait, LScsiDevice& device, LDataDiscJob& job)
        : wait_(wait), device_(device), job_(job), toFile_(!job.isoOutputPath.empty()),
          title_(toFile_ ? "Writing to ISO Image" : "Writing to Disc"), scope_(wait, device)
    {
    }

    int Run();

private:
    int OpenSources();
    int OpenImageFile();
    int CheckDriveAndStart();
    int StartGenerator();
    int PrepareDisc();
    int CheckCapacityAndSpeed();
    int WriteImage();
    void SyncAndEject();
    int WaitForDiscBack();
    int Verify();

    LProgressWait& wait_;
    LScsiDevice& device_;
    LDataDiscJob& job_;
    const bool toFile_;
    const char* const title_;
    const char* bootPath_ = nullptr;
    UniqueFd source_, boot_, output_;
    BurnScope scope_;
    // The image is written beside its name and renamed over it once whole:
    // a failed or cancelled run never leaves part of an image under the name.
    UniqueFd held_;
    ImageBeside beside_;
    LMmcDiscInfo disc_;
    LDriveCapabilities capabilities_;
    uint32_t needed_ = 0;
    bool ejected_ = false;
    char text_[kBurnMessageSize] = {};
};

int DataDiscRun::Run()
{
    wait_.SetStatusText(title_, 0);
    if (const int status = OpenSources(); status != 0)
        return status;
    if (wait_.IsCancelled()) {
        job_.result.Set(kBurnUserCanceled);
        return 1;
    }
    wait_.BusyOn();
    if (toFile_) {
        if (const int status = OpenImageFile(); status != 0)
            return status;
    }
    wait_.SetStatusText(title_, 0);
    if (!toFile_) {
        if (const int status = CheckDriveAndStart(); status != 0)
            return status;
    }
    if (const int status = StartGenerator(); status != 0)
        return status;
    if (!toFile_) {
        if (const int status = PrepareDisc(); status != 0)
            return status;
    }
    if (const int layout = WaitForLayout(wait_, job_, *scope_.image); layout != 0)
        return layout;
    if (!toFile_) {
        if (const int status = CheckCapacityAndSpeed(); status != 0)
            return status;
    }
    wait_.SetStatusText(title_, 0);
    wait_.SetStatusText("Please Wait...", 1);
    wait_.BusyOff();
    if (wait_.IsCancelled()) {
        job_.result.Set(kBurnUserCanceled);
        return 1;
    }
    wait_.Progress(0);
    // The tray stays locked (PREVENT ALLOW MEDIUM REMOVAL 1) while the image
    // is written and unlocked (0) once it is done or the burn ends early:
    // a disc pulled out mid-write is a ruined disc, and a tray left locked
    // after the burn would keep the user's disc in the drive.
    if (!toFile_)
        scope_.Lock();
    if (const int status = WriteImage(); status != 0)
        return status;
    if (toFile_) {
        if (!beside_.Commit()) {
            job_.result.SetFormat(kBurnWriteError, "The ISO file \"%s\" could not be completed: %s",
                                  job_.isoOutputPath.c_str(), std::strerror(errno));
            return 2;
        }
        return 0;
    }
    SyncAndEject();
    if (!job_.options.verify)
        return 0;
    return Verify();
}

// The source image or the compilation, and the boot image.
int DataDiscRun::OpenSources()
{
    if (job_.sourceIsoPath != nullptr) {
        source_.Reset(::open(job_.sourceIsoPath, O_RDONLY | O_CLOEXEC));
        if (source_.Get() < 0) {
            std::snprintf(text_, sizeof text_, "Cannot open the source ISO file \"%s\".", job_.sourceIsoPath);
            Told(wait_, job_.result, kBurnFileNotFound, text_);
            return 2;
        }
    } else if (job_.root == nullptr || job_.root->children.empty()) {
        Told(wait_, job_.result, kBurnFileNotFound, "Disc Write failed because there are no files to write.");
        return 2;
    }
    bootPath_ =
        job_.options.bootable && job_.options.bootImagePath[0] != '\0' ? job_.options.bootImagePath : nullptr;
    if (bootPath_ != nullptr) {
        boot_.Reset(::open(bootPath_, O_RDONLY | O_CLOEXEC));
        if (boot_.Get() < 0) {
            std::snprintf(text_, sizeof text_, "Cannot open the source ISO file \"%s\".", bootPath_);
            Told(wait_, job_.result, kBurnFileNotFound, text_);
            return 2;
        }
    }
    return 0;
}

int DataDiscRun::OpenImageFile()
{
    // An existing image another burn is writing is left alone.
    held_.Reset(::open(job_.isoOutputPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const bool busy = held_.Get() >= 0 && ::flock(held_.Get(), LOCK_EX | LOCK_NB) != 0;
    if (!busy && beside_.Create(job_.isoOutputPath))
        output_.Reset(::dup(beside_.fd));
    if (busy || output_.Get() < 0) {
        std::snprintf(text_, sizeof text_, "Cannot open the ISO file to write \"%s\".",
                      job_.isoOutputPath.c_str());
        Told(wait_, job_.result, kBurnCreateIsoFailed, text_);
        return 2;
    }
    job_.media = kMediaImageFile;
    return 0;
}

// Checks the drive and the disc and finds where the image starts.
int DataDiscRun::CheckDriveAndStart()
{
    scope_.touched = true;
    LCheckDriveAndMedia(job_.result, wait_, device_, job_.options, disc_, job_.media, job_.discType,
                        capabilities_);
    if (!job_.result.Ok())
        return Finish(job_);
    // The image starts where the drive will put its next block: the
    // start of an overwritable disc, the start of a disc about to be
    // erased, else the next writable address of the open track.
    job_.startBlock = 0;
    if (!IsOverwritable(job_.media) && !(disc_.Erasable() && disc_.Status() != 0) && disc_.Status() != 0) {
        LMmcTrackInfo track;
        LBurnResult read;
        LMmcReadTrackInformation(read, wait_, device_, track, 255);
        if (read.Ok() && track.nextWritableValid)
            job_.startBlock = track.nextWritable;
    }
    return 0;
}

// Lays the image out on the generator's thread while the disc is prepared.
int DataDiscRun::StartGenerator()
{
    // Counted before the generator's thread walks the tree.
    needed_ = uint32_t(std::min<uint64_t>((CompilationBytes(job_.root) + 0x3D10FF) / 2048, 0xFFFFFFFFu));
    const uint32_t fileSystem =
        job_.fileSystem != 0 ? job_.fileSystem : LRefineDiscType(job_.discType, job_.media);
    scope_.image =
        std::make_unique<LDiscImageWriter>(job_.root, job_.media, fileSystem, job_.sourceIsoPath, bootPath_);
    scope_.image->startSector = job_.startBlock;
    if (!scope_.image->Start(LNormalPriority)) {
        job_.result.Set(kBurnCreateIsoFailed, "The image generator could not be started");
        return 2;
    }
    return 0;
}

int DataDiscRun::PrepareDisc()
{
    LPrepareMedia(job_.result, wait_, device_, job_.options, disc_, job_.media, needed_, job_.discType,
                  capabilities_);
    if (!job_.result.Ok())
        return Finish(job_);
    // After an erase the drive's next writable address must still be
    // where the image was laid out.
    if (!IsOverwritable(job_.media)) {
        LMmcTrackInfo track;
        LBurnResult read;
        LMmcReadTrackInformation(read, wait_, device_, track, 255);
        if (read.Ok() && (!track.nextWritableValid || track.nextWritable != job_.startBlock)) {
            std::snprintf(text_, sizeof text_,
                          "The disc's next writable address is %u, the image starts at %u",
                          track.nextWritable, job_.startBlock);
            job_.result.Set(kBurnCannotAppend, text_);
            return 2;
        }
    }
    return 0;
}

int DataDiscRun::CheckCapacityAndSpeed()
{
    if (!job_.options.overburn) {
        uint32_t capacity = 0;
        LMmcGetWritableBlocks(job_.result, wait_, device_, disc_, job_.media, capacity);
        if (!job_.result.Ok())
            return Finish(job_);
        const uint64_t blocks = uint64_t(job_.lastBlock) + 1 - job_.startBlock;
        if (blocks > capacity) {
            std::snprintf(text_, sizeof text_,
                          "The %s has a capacity of %4.2fMB and you are trying to write %4.2fMB. Please "
                          "insert a larger capacity disc or try fewer files.",
                          LMediaTypeName(job_.media), capacity * 2048.0 / 1048576.0,
                          double(blocks) * 2048.0 / 1048576.0);
            Told(wait_, job_.result, kBurnCapacityExceeded, text_);
            return 2;
        }
    }
    LMmcSetSpeed(job_.result, wait_, device_, capabilities_.maxReadSpeed, capabilities_.maxWriteSpeed,
                 job_.media, job_.lastBlock, int(job_.options.speedFactor));
    if (!job_.result.Ok())
        return Finish(job_);
    return 0;
}

// Writes through the media's own write-and-close sequence.
int DataDiscRun::WriteImage()
{
    LDiscImageWriter& image = *scope_.image;
    switch (job_.media) {
    case kMediaCdR:
    case kMediaCdRw:
        LFinalizeCdTao(wait_, device_, -1, image);
        break;
    case kMediaDvdR:
    case kMediaDvdRDl:
        LFinalizeDvdR(wait_, device_, -1, image);
        break;
    case kMediaDvdRw:
        LFinalizeDvdRw(wait_, device_, -1, image);
        break;
    case kMediaDvdPlusR:
    case kMediaDvdPlusRDl:
    case kMediaHdDvdR:
    case kMediaBdR:
        LFinalizeSequential(wait_, device_, -1, image);
        break;
    case kMediaDvdPlusRw:
    case kMediaDvdRwDl:
    case kMediaBdRe:
        LFinalizeOverwrite(wait_, device_, -1, image);
        break;
    case kMediaHdDvdRam:
        LFinalizeRestrictedOverwrite(wait_, device_, -1, image);
        break;
    case kMediaImageFile:
        LWriteImageToTarget(wait_, device_, output_.Get(), image, false);
        break;
    default:
        // No writer for this medium: the drive cannot write the family.
        job_.result.SetFormat(LCannotWriteCodeForMedia(job_.media), "%s", LMediaTypeName(job_.media));
        return 2;
    }
    job_.result = image.result;
    if (!job_.result.Ok())
        return Finish(job_);
    return 0;
}

void DataDiscRun::SyncAndEject()
{
    LBurnResult ignored;
    LMmcSynchronizeCache(ignored, wait_, device_);
    if (job_.options.loadEject) {
        scope_.Unlock();
        ejected_ = LMmcLoadOrEject(wait_, device_, false) == 0;
    }
}

// Waits for the drive to take the disc back in; 0 ready, 1 or 2.
int DataDiscRun::WaitForDiscBack()
{
    LMmcWaitOptions ready;
    ready.budgetMs = 60000;
    LMmcWaitUnitReady(job_.result, wait_, device_, ready);
    if (job_.result.code == kBurnUserCanceled)
        return 1;
    LMmcWaitMechanismReady(job_.result, wait_, device_);
    if (job_.result.code == kBurnUserCanceled)
        return 1;
    if (ejected_)
        LMmcLoadOrEject(wait_, device_, true);
    LMmcWaitMechanismReady(job_.result, wait_, device_);
    if (job_.result.code == kBurnUserCanceled)
        return 1;

    // A drive left open or without its disc is asked again, within a bound.
    const uint64_t verifyStart = device_.Clock().NowMs();
    bool askedToClose = false;
    for (;;) {
        LMmcWaitUnitReady(job_.result, wait_, device_, ready);
        if (job_.result.code == kBurnUserCanceled || wait_.IsCancelled()) {
            job_.result.Set(kBurnVerifyFailed);
            return 1;
        }
        const bool noDisc = job_.result.code == kBurnNoDisc;
        if (!noDisc && job_.result.code != kBurnDriveNotReady)
            return 0;
        if ((noDisc && !askedToClose) || job_.result.code == kBurnDriveNotReady)
            wait_.SetStatusText("Please close the drive if it stays open", 1);
        askedToClose = askedToClose || noDisc;
        if (device_.Clock().NowMs() - verifyStart >= kMmcLongestWaitMs)
            return 2;
        if (device_.Clock().Sleep(wait_, 200)) {
            job_.result.Set(kBurnVerifyFailed);
            return 1;
        }
    }
}

// Reads everything back and compares it with the image.
int DataDiscRun::Verify()
{
    wait_.Progress(0);
    wait_.SetStatusText("Verifying the burn", 0);
    wait_.SetStatusText("Please close the drive if it stays open", 1);
    if (const int status = WaitForDiscBack(); status != 0)
        return status;
    wait_.SetStatusText("Please Wait...", 1);
    LDiscImageWriter& image = *scope_.image;
    LWriteImageToTarget(wait_, device_, -1, image, true);
    job_.result = image.result;
    if (ejected_)
        LMmcLoadOrEject(wait_, device_, false);
    return Finish(job_);
}

} // namespace

int LBurnDataDisc(LProgressWait& wait, LScsiDevice& device, LDataDiscJob& job)
{
    LBurnRunningScope running;
    job.result.Clear();
    DataDiscRun run(wait, device, job);
    return run.Run();
}

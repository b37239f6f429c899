/*
 * Answers the drive and disc questions of the burn code through the LBurnBackend and LBurnDrive
 * interfaces: the scan fills a fixed drive list, the capacity readers fill out-parameters and an
 * LBurnResult, and LEraseDisc runs LWaitForUsableDisc, which erases through LEraseMedia and so
 * through LRunBurnJob. Each drive is held in a unique_ptr local to the call that grabbed it, so it
 * goes back when that call returns. The scan and LEraseDisc hold an LBurnRunningScope for their
 * whole run, so the running flag stays set across grabs, waits and erases.
 * LInstallLibburnDriveScan plugs the scan, on the libburn backend, into the burn options.
 */
#include "burn/disc/LDiscServices.h"

#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LBurnRunningFlag.h"
#include "burn/disc/LLibburnBackend.h"
#include "burn/disc/LMediaProfileTable.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Signed, so LWaitForUsableDisc can subtract it from its wait limit and see a negative remainder.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

uint32_t LMediaTypeCode(LBurnDrive& drive)
{
    // nullptr: only the profile is wanted here, not its name.
    return LMediaCodeForProfile(drive.Profile(nullptr));
}

std::unique_ptr<LBurnDrive> LGetBurnDevice(LBurnBackend& backend, uint32_t index, std::string* message)
{
    const std::vector<std::string> addresses = backend.DriveAddresses();
    // The address list is read anew on each call, so an index counts in the drives present now; an
    // index past the end gives null without asking the backend.
    if (index >= addresses.size()) {
        if (message)
            *message = "";
        return nullptr;
    }
    return backend.Grab(addresses[index], message);
}

int LScanBurnDrives(LProcessContext* context, LBurnBackend& backend, LBurnDriveList& list)
{
    // Held to the end of the scan, so the media watcher stays away from the drives while each one
    // is grabbed and read.
    LBurnRunningScope running;
    context->MessageLevel("Scanning Available Drives", 0);
    context->MessageLevel("Please Wait...", 1);
    const std::vector<std::string> addresses = backend.DriveAddresses();
    list.count = 0;
    // A speedUnit of 0 would divide by zero below; it is read as 177.
    const uint32_t unit = list.speedUnit == 0 ? 177 : list.speedUnit;
    // Drives past the eighth are left out of the list.
    const size_t count = std::min<size_t>(addresses.size(), kBurnDriveListSize);
    for (size_t i = 0; i < count; ++i) {
        LBurnDriveEntry& entry = list.drives[i];
        // Reset first, so nothing from an earlier scan is left in a reused list.
        entry = LBurnDriveEntry{};
        entry.media = kMediaNoDisc;
        // A drive that cannot be had right now keeps its place in the
        // numbering, with an empty entry.
        std::unique_ptr<LBurnDrive> drive = backend.Grab(addresses[i], nullptr);
        if (drive) {
            const LBurnDriveIdentity id = drive->Identity();
            entry.canWriteCd = id.writeCd;
            entry.canWriteCdSao = id.writeCdSao;
            entry.canWriteDvd = id.writeDvd;
            entry.canWriteDvdPlusR = id.writeDvdPlusR;
            entry.canWriteDvdRam = id.writeDvdRam;
            entry.canWriteBd = id.writeBd;
            entry.canWriteHdDvd = id.writeHdDvd;
            entry.maxWriteSpeed = id.maxWriteSpeed;
            LBurnCopyText(entry.vendor, sizeof entry.vendor, id.vendor.c_str());
            LBurnCopyText(entry.product, sizeof entry.product, id.product.c_str());
            const LBurnDiscStatus status = drive->DiscStatus();
            // A drive with no ready disc keeps media as no disc, no blank flag and no speeds.
            if (status != LBurnDiscStatus::Unready) {
                // Set only for a Blank disc; an appendable one leaves it false.
                entry.blankAndAppendable = status == LBurnDiscStatus::Blank;
                entry.media = LMediaTypeCode(*drive);
                const std::vector<uint32_t> speeds = drive->WriteSpeeds();
                for (uint32_t speed : speeds) {
                    // At most kBurnSpeedCount (21) speeds are kept; the rest are dropped.
                    if (entry.speedCount == kBurnSpeedCount)
                        break;
                    entry.speeds[entry.speedCount] = speed;
                    // The division truncates before the multiplication, so the value is always a
                    // multiple of 10: 1764 kB/s with unit 177 gives (1764 + 20) / 177 = 10, then
                    // 100.
                    entry.scaledSpeeds[entry.speedCount] = (speed + 20) / unit * 10;
                    ++entry.speedCount;
                }
            }
        }
        // Set after every entry, empty ones included, so the count is the number of addresses
        // scanned, at most eight.
        list.count = static_cast<uint8_t>(i + 1);
    }
    // 0 whenever the backend listed at least one address, even if no drive could be grabbed.
    return list.count > 0 ? 0 : 2;
}

int32_t LGetMediaCapacity(LBurnResult& result, LBurnDrive& drive, int64_t& freeBlocks, int64_t& usedBlocks,
                          uint32_t& media)
{
    // All outputs are reset first, so an early return leaves zero blocks and no disc.
    result.Clear();
    freeBlocks = usedBlocks = 0;
    media = kMediaNoDisc;
    if (drive.DiscStatus() == LBurnDiscStatus::Unready) {
        // Code 14 (no disc): nothing else is read from the drive.
        result.Set(14);
        return result.code;
    }
    usedBlocks = drive.UsedBlocks();
    // A rewritable disc is burnt from its start again (erased or written
    // over): all of it is room, not only what is left after its data.
    const int64_t overwritable = drive.IsErasable() ? drive.OverwritableBlocks() : 0;
    // When the drive reports no overwritable blocks, the free blocks after the data are taken
    // instead.
    freeBlocks = overwritable > 0 ? overwritable : drive.FreeBlocks();
    media = LMediaTypeCode(drive);
    // Code 29 for a disc with any used blocks; the block counts and media code stay filled in for
    // the caller.
    if (usedBlocks != 0)
        result.Set(29);
    return result.code;
}

int32_t LReadDiscState(LBurnResult& result, LBurnBackend& backend, uint32_t index, int64_t& freeBlocks,
                       int64_t& usedBlocks, uint32_t& media)
{
    result.Clear();
    freeBlocks = usedBlocks = 0;
    media = kMediaNoDisc;
    if (index == kBurnNoDrive) {
        // kBurnNoDrive means no drive was chosen: code 46 without touching the backend.
        result.Set(kBurnScsiError);
        return result.code;
    }
    std::string message;
    std::unique_ptr<LBurnDrive> drive = LGetBurnDevice(backend, index, &message);
    if (!drive) {
        // Code 15 with whatever text the grab left; the text is empty for an index past the list.
        result.Set(kBurnDriveMissing, message.c_str());
        return result.code;
    }
    return LGetMediaCapacity(result, *drive, freeBlocks, usedBlocks, media);
}

int LEraseMedia(LProcessContext* context, LBurnDrive& drive, bool full, const LBurnWaitBounds& bounds,
                std::string* message)
{
    context->MessageLevel("Erasing rewritable disc...", 1);
    // StartErase is given the inverse of full. A job that fails to start returns 2 with the
    // drive's last message.
    if (!drive.StartErase(!full)) {
        if (message)
            *message = drive.LastMessage();
        return 2;
    }
    // Blanking cannot be stopped half-way without leaving an unusable disc:
    // a stop request only makes the wait say what it waits for.
    const LBurnJobOutcome outcome = LRunBurnJob(context, drive, bounds, false);
    // The message is only filled for a failure; 1 means the user asked to stop and the erase was
    // waited out.
    if (outcome.status == 2 && message)
        *message = outcome.message;
    return outcome.status;
}

namespace {

std::string DiscName(LBurnDrive& drive)
{
    std::string name;
    drive.Profile(&name);
    // Profile fills the name; when it gives none the text reads "disc".
    return name.empty() ? "disc" : name;
}

// Why the disc in the drive cannot be written, in the drive's own terms:
// the result's code and text. A disc that holds data is not "no disc".
int32_t RefuseDisc(LBurnResult& result, LBurnDrive& drive, LBurnDiscStatus status)
{
    const std::string name = DiscName(drive);
    // The code chosen: 36 when the drive cannot write the disc, else 2 when it could be erased,
    // else 29.
    if (status == LBurnDiscStatus::Unsuitable)
        result.SetFormat(kBurnDiscUnsuitable,
                         "The drive reports the %s in it as a disc it cannot write. Put a blank disc in "
                         "the drive and burn again.",
                         name.c_str());
    else if (drive.IsErasable())
        result.SetFormat(kBurnDiscNotEmpty,
                         "The %s in the drive already holds data (the drive reports it %s), and erasing "
                         "before burning is turned off. Select \"Erase rewriteable CDs/DVDs prior to "
                         "burning\" in the burn settings, or put a blank disc in the drive, and burn again.",
                         name.c_str(), status == LBurnDiscStatus::Full ? "full" : "appendable");
    else
        result.SetFormat(kBurnDiscAlreadyBurned,
                         "The %s in the drive already holds data (the drive reports it %s) and cannot be "
                         "erased. Put a blank disc in the drive and burn again.",
                         name.c_str(), status == LBurnDiscStatus::Full ? "full" : "appendable");
    return result.code;
}

} // namespace

bool LIsDiscRefusedResult(const LBurnResult& result)
{
    // Codes 15 (drive missing) and 25 (erase failed) are not among these: another disc does not
    // answer them.
    switch (result.code) {
    case kBurnDiscNotEmpty:
    case kBurnNoDisc:
    case kBurnNotCd:
    case kBurnCapacityExceeded:
    case kBurnDiscAlreadyBurned:
    case kBurnDiscUnsuitable:
        return true;
    default:
        return false;
    }
}

int32_t LWaitForUsableDisc(LBurnResult& result, LProcessContext* context, LBurnDrive& drive,
                           const LDiscWaitOptions& options)
{
    const Clock::time_point start = Clock::now();
    // The "insert a media" line is shown at most once per wait.
    bool asked = false;
    // Keeps the tray from being opened again for the same disc; cleared once the drive reports no
    // ready disc.
    bool ejected = false;
    for (bool first = true;; first = false) {
        // From the second pass on, the drive is reassessed before each look; a failed reassess
        // means the drive went away (15, result untouched).
        if (!first && !drive.Reassess())
            return kBurnDriveMissing;
        const LBurnDiscStatus status = drive.DiscStatus();
        if (status == LBurnDiscStatus::Blank)
            return kBurnNoError;
        // On the first pass an unready drive is reassessed once only to learn it is still there;
        // this pass goes on with the status read before it.
        if (status == LBurnDiscStatus::Unready && first && !drive.Reassess())
            return kBurnDriveMissing;
        // The disc that comes in next is a new one to look at.
        if (status == LBurnDiscStatus::Unready)
            ejected = false;
        if ((status == LBurnDiscStatus::Appendable || status == LBurnDiscStatus::Full) &&
            drive.IsErasable()) {
            // Erasing not allowed: refused with code 2 and the drive's reason in the result.
            if (!options.eraseRewritable)
                return RefuseDisc(result, drive, status);
            // Only looking: the erasable disc counts as usable and is not erased.
            if (options.checkOnly)
                return kBurnNoError;
            std::string message;
            const int erased = LEraseMedia(context, drive, options.fullErase, options.bounds, &message);
            // A stop during the erase returns 1 only after the erase was waited out.
            if (erased == 1)
                return kBurnUserCanceled;
            if (erased != 0) {
                // Code 25 (erasing failed) with the drive's message.
                result.Set(25, message.c_str());
                return 25;
            }
            // The next pass reassesses the drive, so an erased disc returns 0 as Blank there.
            continue;
        }
        // A disc that can be neither written nor erased comes out, once, so
        // that the user can put another in its place.
        if (status != LBurnDiscStatus::Unready && !ejected) {
            drive.OpenTray();
            ejected = true;
        }
        // No disc, or one that cannot be written or erased: ask for another.
        if (!asked) {
            context->MessageLevel("Please insert a media ...", 1);
            asked = true;
        }
        // Waits in slices of at most a second, so the drive is looked at again about once a
        // second.
        int64_t slice = 1000;
        // A negative limit waits until a usable disc comes or the user stops.
        if (options.discWaitMs >= 0) {
            const int64_t left = options.discWaitMs - MsSince(start);
            // With discWaitMs 0 the remainder is already at most 0 on the first pass, so the disc
            // is looked at once.
            if (left <= 0)
                return status == LBurnDiscStatus::Unready ? kBurnNoDisc : RefuseDisc(result, drive, status);
            slice = std::min<int64_t>(slice, left);
        }
        // WaitForStop is true when the user asks to stop: 1.
        if (context->WaitForStop(static_cast<uint32_t>(slice)))
            return kBurnUserCanceled;
    }
}

int LEraseDisc(LBurnResult& result, LProcessContext* context, LBurnBackend& backend, uint32_t index,
               const LDiscWaitOptions& options)
{
    // Keeps the running flag set through the wait and the erase.
    LBurnRunningScope running;
    result.Clear();
    std::string message;
    // Without a chosen drive no grab is tried, and the message stays empty.
    std::unique_ptr<LBurnDrive> drive =
        index == kBurnNoDrive ? nullptr : LGetBurnDevice(backend, index, &message);
    if (!drive) {
        result.Set(kBurnDriveMissing, message.c_str());
        return 2;
    }
    context->MessageLevel("Erase disc", 0);
    // The wait runs under an indeterminate bar; the erase job sets its own progress while it runs.
    context->BeginIndeterminateProgress();
    LDiscWaitOptions erase = options;
    erase.eraseRewritable = true; // the user asked for exactly this
    const int32_t code = LWaitForUsableDisc(result, context, *drive, erase);
    context->EndIndeterminateProgress();
    // 0 both for a disc that was blank already and for one just erased.
    if (code == kBurnNoError)
        return 0;
    // A stop leaves the disc as unusable as it was: the record says so,
    // the return value says the user stopped.
    if (code == kBurnUserCanceled) {
        // The cancelled wait is recorded as code 14, while the return value 1 says the user
        // stopped.
        result.Set(14);
        return 1;
    }
    // The wait has said why the disc cannot be used where it could.
    if (code != result.code)
        result.Set(code);
    return 2;
}

int LEraseDisc(LBurnResult& result, LProcessContext* context, LBurnBackend& backend,
               const LBurnOptions& options)
{
    // Only the erase mode comes from the options; the defaults wait for a disc until the user
    // stops.
    LDiscWaitOptions wait;
    wait.fullErase = options.fullErase;
    return LEraseDisc(result, context, backend, options.driveIndex, wait);
}

int32_t LReadDiscState(LBurnResult& result, LBurnBackend& backend, const LBurnOptions& options,
                       int64_t& freeBlocks, int64_t& usedBlocks, uint32_t& media)
{
    return LReadDiscState(result, backend, options.driveIndex, freeBlocks, usedBlocks, media);
}

void LInstallLibburnDriveScan()
{
    // Each scan runs on a fresh local process context and gives canWriteCd of each listed drive,
    // in list order; empty when the scan found no drive.
    LSetBurnDriveScan([] {
        LLocalProcessContext context;
        LBurnDriveList list;
        std::vector<bool> cd;
        if (LScanBurnDrives(&context, LGetLibburnBackend(), list) == 0)
            for (uint32_t i = 0; i < list.count; ++i)
                cd.push_back(list.drives[i].canWriteCd);
        return cd;
    });
}

// qd-disc info --drive D [--trace FILE]: the drive's disc as key=value lines.

#include "QdCommand.h"
#include "QdScsiDrive.h"

#include "burn/disc/LMediaType.h"
#include "burn/mmc/LDriveCapabilities.h"
#include "burn/mmc/LMmcCommands.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <cstdio>
#include <string>

namespace {

// Prints the disc as key=value lines in a fixed order. Exit 0 when all lines are printed, 1 when
// there is no disc, and otherwise the status QdReportScsiResult gives for the first step that
// fails.
int RunInfo(int argc, char** argv)
{
    QdScsiDrive drive;
    if (const int bad =
            QdOpenScsiDrive(QdOption(argc, argv, "--drive"), QdOption(argc, argv, "--trace"), drive))
        return bad;
    LLocalProcessContext context;
    LScsiDevice& device = *drive.device;
    LBurnResult result;
    LMmcWaitOptions wait;
    // The drive has up to 10 seconds to become ready.
    wait.budgetMs = 10000;
    LMmcWaitUnitReady(result, context, device, wait);
    // With no disc only a media line is printed, before any identification, and the exit is 1.
    if (result.code == kBurnNoDisc) {
        std::printf("media=%s\n", LMediaTypeName(kMediaNoDisc));
        return 1;
    }
    if (!result.Ok())
        return QdReportScsiResult(result);
    uint32_t media = kMediaNoDisc;
    int profile = 0;
    LMmcIdentifyMedia(result, context, device, media, &profile);
    if (!result.Ok())
        return QdReportScsiResult(result);
    std::printf("profile=0x%04X\nmedia=%s\n", profile, LMediaTypeName(media));
    // The drive can report ready yet identify no disc. That also exits 1, after the profile and
    // media lines.
    if (media == kMediaNoDisc)
        return 1;
    LMmcDiscInfo disc;
    LMmcReadDiscInformation(result, context, device, disc);
    if (!result.Ok())
        return QdReportScsiResult(result);
    static const char* kStatus[] = {"empty", "incomplete", "complete", "other"};
    std::printf("status=%s\nerasable=%d\nlast_track=%u\n", kStatus[disc.Status()], disc.Erasable() ? 1 : 0,
                disc.LastTrackInLastSession());
    LMmcTrackInfo track;
    // Track 255 asks READ TRACK INFORMATION for the invisible track, where the next write would
    // go. Without a valid next writable address, the lines print "-" and 0.
    LMmcReadTrackInformation(result, context, device, track, 255);
    if (result.Ok() && track.nextWritableValid)
        std::printf("next_writable=%u\nwritable_blocks=%u\n", track.nextWritable, track.freeBlocks);
    else
        std::printf("next_writable=-\nwritable_blocks=0\n");
    std::printf("existing_blocks=%u\n", LMmcGetExistingSessionSize(context, device, media, false));
    LDriveCapabilities caps;
    LMmcGetDriveCapabilities(result, context, device, caps);
    std::string speeds;
    // Speeds are joined with commas, for example "4,8,16". An empty list prints "-".
    for (uint32_t speed : caps.writeSpeeds)
        speeds.append(speeds.empty() ? "" : ",").append(std::to_string(speed));
    std::printf("write=%s\nwrite_speeds=%s\nmax_read=%u\nmax_write=%u\n", caps.WriteList().c_str(),
                speeds.empty() ? "-" : speeds.c_str(), caps.maxReadSpeed, caps.maxWriteSpeed);
    return 0;
}

QdRegistrar reg("info", "info --drive D [--trace FILE]", &RunInfo);

} // namespace

// qd-disc erase: blanks a rewritable disc.

#include "QdBurnDrive.h"
#include "QdCommand.h"

#include "burn/disc/LDiscServices.h"

#include <cstdio>

namespace {

int RunErase(int argc, char** argv)
{
    QdBurnDrive drive;
    if (const int bad = QdParseBurnDrive(QdOption(argc, argv, "--drive"), false, drive))
        return bad;
    LDiscWaitOptions options;
    options.fullErase = QdFlag(argc, argv, "--full");
    options.discWaitMs = 0;
    QdSignalContext context(QdFlag(argc, argv, "--verbose"));
    LBurnResult result;
    // A blank disc is left alone by the erase: a silent exit 0 would pass
    // for an erase done.
    int64_t freeBlocks = 0;
    int64_t usedBlocks = 0;
    uint32_t media = 0;
    if (LReadDiscState(result, *drive.backend, drive.index, freeBlocks, usedBlocks, media) == kBurnNoError &&
        usedBlocks == 0) {
        std::fprintf(stderr, "qd-disc: the disc in the drive is blank already: nothing was erased\n");
        return 0;
    }
    LEraseDisc(result, &context, *drive.backend, drive.index, options);
    return QdReportBurnResult(result);
}

QdRegistrar reg("erase", "erase --drive D [--full] [--verbose]", &RunErase);

} // namespace

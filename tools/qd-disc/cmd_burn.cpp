// qd-disc burn --drive D [--fs CODE] [--label NAME] [--image ISO] [--verify]
// [--speed N|max] [--erase|--full-erase] [--eject] [--overburn] [--trace FILE]
// PATH...: burns a data disc. Exit 0 done, 1 cancelled (SIGINT), 2 failed.

#include "DiscArgs.h"
#include "QdBurnDrive.h"
#include "QdCommand.h"
#include "QdScsiDrive.h"

#include "burn/disc/LBurnDataDisc.h"
#include "burn/disc/LProgressWait.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Everything that can be refused without a drive is checked before the drive is opened: options,
// paths, and whether there is anything to put on the disc. A bad command line therefore never
// unmounts or opens a disc.
int RunBurn(int argc, char** argv)
{
    const char* driveText = nullptr;
    const char* tracePath = nullptr;
    const char* label = "Disc";
    const char* image = nullptr;
    long fileSystem = 0;
    LDataDiscJob job;
    // Verify is off and the speed is the highest unless --verify or --speed change them.
    job.options.verify = false;
    job.options.speedFactor = -1;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and steps past it, or gives nullptr when the option is last. A
        // --label with no value is caught by the usage check after the loop.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--drive") {
            driveText = value();
        } else if (arg == "--trace") {
            tracePath = value();
        } else if (arg == "--label") {
            label = value();
        } else if (arg == "--image") {
            image = value();
        } else if (arg == "--fs") {
            if (!QdNumber(value(), 1, 25, fileSystem))
                return QdFail("--fs takes a file-system code from 1 to 25");
            // A code inside 1 to 25 can still be refused by QdFileSystemCodeSelectsOne, which ends
            // the command with 2.
            if (!QdFileSystemCodeSelectsOne(fileSystem))
                return 2;
        } else if (arg == "--speed") {
            const char* speed = value();
            long factor = 0;
            // "max" and the default both store -1. A factor such as 8 is stored as 8.0.
            if (speed != nullptr && std::strcmp(speed, "max") == 0)
                job.options.speedFactor = -1;
            else if (QdNumber(speed, 1, 255, factor))
                job.options.speedFactor = double(factor);
            else
                return QdFail("--speed takes a factor from 1 to 255 or \"max\"");
        } else if (arg == "--verify") {
            job.options.verify = true;
        } else if (arg == "--erase") {
            job.options.eraseRewritable = true;
        } else if (arg == "--full-erase") {
            job.options.eraseRewritable = true;
            job.options.fullErase = true;
        } else if (arg == "--eject") {
            job.options.loadEject = true;
        } else if (arg == "--overburn") {
            job.options.overburn = true;
        } else if (arg.rfind("--", 0) == 0) {
            return QdFail("unknown option %s", arg.c_str());
        } else {
            paths.push_back(argv[i]);
        }
        if (i >= argc)
            return QdFail("%s needs a value", arg.c_str());
    }
    // A burn needs paths, an --image, or both. With --image alone the compilation stays empty.
    if (label == nullptr || (paths.empty() && image == nullptr))
        return QdFail("usage: qd-disc burn --drive D [options] PATH...");
    LDiscCompilation compilation(label);
    for (const char* path : paths) {
        std::string error;
        // A path that cannot be added stops the command with the reason AddPath wrote, before any
        // drive is touched.
        if (compilation.AddPath(compilation.Root(), path, &error) == nullptr)
            return QdFail("%s: %s", path, error.c_str());
    }
    QdReportLeftOut(compilation);
    // A disc burnt from an image needs no path.
    if (image == nullptr && !QdAnythingToPut(compilation, !paths.empty()))
        return 2;
    QdScsiDrive drive;
    // forBurn is true here, so a mounted disc is unmounted before the burn. On failure the reason
    // is already printed and the status is returned as it is.
    if (const int bad = QdOpenScsiDrive(driveText, tracePath, drive, true))
        return bad;
    // The drive was chosen by --drive; the index only tells the burn there is one.
    job.options.driveIndex = 0;
    job.root = compilation.Root();
    job.fileSystem = uint32_t(fileSystem);
    job.sourceIsoPath = image;
    // The message boxes of the burn are printed by the report below.
    LConsoleProgressWait wait(QdFlag(argc, argv, "--verbose"), nullptr);
    const int status = LBurnDataDisc(wait, *drive.device, job);
    // Names shortened to fit the file system are listed whether the burn succeeded, failed or was
    // cancelled.
    QdReportShortened(job.shortenedNames);
    // A cancel returns 1 at once, without printing the result.
    if (status == 1)
        return 1;
    return QdReportScsiResult(job.result);
}

QdRegistrar reg("burn",
                "burn --drive D [--fs CODE] [--label NAME] [--image ISO] [--verify] [--speed N|max] "
                "[--erase|--full-erase] [--eject] [--overburn] [--trace FILE] PATH...",
                &RunBurn);

} // namespace

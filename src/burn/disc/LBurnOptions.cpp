/*
 * Loads the burn options from the "CDRecorder" settings section, each option with its own default.
 * A drive scan, installed under a mutex, reports for each listed drive whether it writes CDs. The
 * loader copies the scan under the lock and calls it only after releasing the lock, so a slow scan
 * never blocks another thread installing one. The first CD writer the scan finds becomes the
 * default drive, and whether one was found also sets the load/eject default.
 */
#include "burn/disc/LBurnOptions.h"

#include "burn/disc/LBurnResult.h"
#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"

#include <mutex>

namespace {

constexpr const char* kSection = "CDRecorder";

// The lock and the scan are function-local statics, built on first use, so using them does not
// depend on static initialisation order across files.
std::mutex& ScanLock()
{
    static std::mutex lock;
    return lock;
}

LBurnDriveScan& InstalledScan()
{
    static LBurnDriveScan scan;
    return scan;
}

// Off unless something other than a leading '0' is stored.
bool FlagDefaultOff(const char* key)
{
    char text[260];
    // A failed read counts as off, and so does an empty stored text.
    if (!LSettingsGetString(kSection, key, "", text))
        return false;
    return text[0] != '\0' && text[0] != '0';
}

// On unless the stored text begins with '0'.
bool FlagDefaultOn(const char* key)
{
    char text[260];
    if (!LSettingsGetString(kSection, key, "", text))
        return true;
    return text[0] != '0';
}

} // namespace

bool LEraseRewritableSetting()
{
    return FlagDefaultOn("EraseCDRW");
}

void LSetBurnDriveScan(LBurnDriveScan scan)
{
    std::lock_guard<std::mutex> hold(ScanLock());
    InstalledScan() = std::move(scan);
}

void LLoadBurnOptions(LBurnOptions* out)
{
    LBurnDriveScan scan;
    {
        std::lock_guard<std::mutex> hold(ScanLock());
        scan = InstalledScan();
    }
    LLoadBurnOptions(out, scan);
}

void LLoadBurnOptions(LBurnOptions* out, const LBurnDriveScan& scan)
{
    *out = LBurnOptions{};
    int firstCdWriter = kBurnNoDrive;
    if (scan) {
        const std::vector<bool> drives = scan();
        // Indexes of 255 and above are ignored because 255 means no drive; a scan returning
        // {false, true} makes drive 1 the default.
        for (std::size_t i = 0; i < drives.size() && i < kBurnNoDrive; ++i) {
            if (drives[i]) {
                firstCdWriter = static_cast<int>(i);
                break;
            }
        }
    }
    const bool haveCdWriter = firstCdWriter != kBurnNoDrive;

    out->eraseRewritable = LEraseRewritableSetting();
    out->overburn = FlagDefaultOff("Overburn");
    const int drive = LSettingsGetInt(kSection, "CDDrive", firstCdWriter);
    // A stored value outside 0..255, such as -1 or 300, becomes 255 (no drive); 255 itself is kept
    // as it is.
    out->driveIndex = (drive < 0 || drive > kBurnNoDrive) ? kBurnNoDrive : static_cast<uint8_t>(drive);

    char text[260];
    // Only a stored non-empty value overrides the default; otherwise load/eject is on exactly when
    // some CD writer was found.
    if (LSettingsGetString(kSection, "CDLoadEject", "", text) && text[0] != '\0')
        out->loadEject = text[0] != '0';
    else
        out->loadEject = haveCdWriter;

    out->verify = FlagDefaultOn("VerifyBurn");
    out->copies = static_cast<uint16_t>(LSettingsGetNumber(kBurnCopiesNumber));
    const int speed = LSettingsGetInt(kSection, "Speed", -1);
    // The speed is stored in tenths, so 45 gives a factor of 4.5; the -1 default means the drive's
    // maximum.
    out->speedFactor = speed == -1 ? -1.0 : speed / 10.0;
    out->audioPauseSeconds = LSettingsGetNumber(kBurnAudioPauseNumber) / 10.0;
    out->sao = FlagDefaultOff("SAO");
    out->cdText = FlagDefaultOn("CDTEXT");
    out->finalize = FlagDefaultOn("Finalize");
    out->fullErase = FlagDefaultOff("FullErase");
    out->bufferUnderRun = FlagDefaultOn("BufferUnderRun");
    out->bootable = FlagDefaultOff("Bootable");
    LSettingsGetString(kSection, "BootableSectors", "", text);
    // The boot image path is copied into the fixed 260-byte field through LBurnCopyText.
    LBurnCopyText(out->bootImagePath, sizeof out->bootImagePath, text);
}

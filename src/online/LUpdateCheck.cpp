/*
 * Decides whether a newer release exists and what to do about it. LUpdateCheck fetches the version
 * file from the site into a fixed buffer and parses it, reporting progress and stop requests
 * through the process context. LSilentUpdateCheck runs that fetch through the caller's prompts and
 * pairs it with the "NewerVersion" setting, so a remembered newer version skips the network.
 * LStartupUpdateCheckWith uses the build date, a one-time crash flag and the "OSCheck" setting to
 * decide whether the silent check runs at start-up, then offers the download. Versions are
 * compared as doubles and stored as hundredths.
 */
#include "online/LUpdateCheck.h"

#include "foundation/log/LLog.h"
#include "foundation/platform/LVersionInfo.h"
#include "foundation/process/LDesktopOpen.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LProcessContext.h"
#include "online/LHttpClient.h"
#include "online/LHttpParse.h"
#include "online/LOnlineSite.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

constexpr uint32_t kVersionFileTimeoutMs = 17048;

bool IsSet(const char* value)
{
    // Only the first character counts: "" and any text starting with '0' are unset, while "1" or
    // "yes" are set.
    return value[0] != '\0' && value[0] != '0';
}

void OpenAddress(const std::string& url)
{
    if (!url.empty())
        LOpenURL(url.c_str());
}

} // namespace

int LVersionHundredths(double version)
{
    const double hundredths = std::trunc(version * 100);
    // Clamped before the cast, since converting a double outside int's range is undefined; 3.5
    // gives 350.
    return hundredths >= INT_MAX ? INT_MAX : hundredths <= INT_MIN ? INT_MIN : static_cast<int>(hundredths);
}

bool LIsNewerVersion(double version)
{
    return version > std::atof(kQuorinVersionText);
}

std::string LUpdateInfoPageUrl(const char* info)
{
    if (info == nullptr || info[0] == '\0')
        return "";
    std::string url = std::strstr(info, "://") != nullptr ? info : std::string("http://") + info;
    LHttpUrl parsed;
    if (!LHttpParseUrl(url.c_str(), &parsed))
        return "";
    // The parsed record serves only as a test; the result is the whole address text after
    // LApplySiteOverride.
    return LApplySiteOverride(url.c_str());
}

int LUpdateCheck(LProcessContext* context, LVersionInfo* out)
{
    *out = LVersionInfo();
    context->MessageLevel("Checking for updated version...", 0);
    context->MessageLevel("This should be quick. Please wait a moment...", 1);
    context->Progress(0);
    // A stop requested before this point returns 1 with no network traffic.
    if (context->IsStopRequested())
        return 1;
    char text[kVersionFileSize];
    const std::string url = LSiteUrl(kVersionFilePath);
    const int result = LHttpGetToBuffer(context, url.c_str(), text, sizeof text, kVersionFileTimeoutMs);
    if (result != 0) {
        // Only result 2 is logged; other nonzero results are passed back without a log line.
        if (result == 2)
            LLogWarningF("Update check: %s: %s", url.c_str(), LHttpLastError());
        return result;
    }
    if (!LParseVersionFile(text, out)) {
        LLogWarningF("Update check: %s is not a version file", url.c_str());
        // A file that was fetched but does not parse counts as failed (2), just like a network
        // failure.
        return 2;
    }
    context->Progress(1);
    return 0;
}

int LSilentUpdateCheck(const LUpdateCheckPrompts& prompts, double* version)
{
    *version = 0;
    // Stored as hundredths, so 310 reads back as 3.10; 0 means no version is remembered.
    const int known = LSettingsGetInt("Settings", "NewerVersion", 0);
    if (known != 0) {
        *version = known / 100.0;
        // Once a newer version is known the answer cannot change for this
        // copy: it is out of date until a new installation, which forgets
        // the setting, so there is no reason to go online again.
        if (LIsNewerVersion(*version))
            return 0;
    }
    LVersionInfo info;
    const int result = prompts.runCheck(&info);
    // A failed or stopped fetch leaves the setting unchanged and *version at 0, or at a remembered
    // version that is not newer.
    if (result != 0)
        return result;
    // Stored even when it is not newer than this program; a value like that does not stop later
    // calls from going online.
    LSettingsSetInt("Settings", "NewerVersion", LVersionHundredths(info.version));
    *version = info.version;
    return 0;
}

int LCurrentOsCode()
{
    const LOsVersion& os = LGetOsVersion();
    // A VERSION_ID starting with a digit is read as major.minor; "3.123" falls back to the kernel
    // because its minor is above 99.
    if (os.versionId[0] >= '0' && os.versionId[0] <= '9') {
        char* end = nullptr;
        const long major = std::strtol(os.versionId, &end, 10);
        long minor = 0;
        if (*end == '.')
            minor = std::strtol(end + 1, nullptr, 10);
        if (major >= 0 && major < 100000 && minor >= 0 && minor < 100)
            return static_cast<int>(major * 100 + minor);
    }
    // Kernel 6.1 gives 601.
    return os.kernelMajor * 100 + os.kernelMinor;
}

bool LStartupUpdateCheckWith(bool osCheckRequired, const LStartupCheckFacts& facts,
                             const LUpdateCheckPrompts& prompts)
{
    // No Linux system loses the program's support, so the required mode
    // never applies and no support date ends the checks.
    (void)osCheckRequired;
    char afterCrash[260];
    LSettingsGetString("Settings", "VersionCheckAfterCrash", "", afterCrash);
    // The flag is deleted as soon as it is read, so it forces at most one check. With the flag set
    // and the build more than 6 months old, both the 18-month wait and the per-system test are
    // skipped.
    LSettingsDelete("Settings", "VersionCheckAfterCrash");
    const bool forced = IsSet(afterCrash) && facts.now > LDateTime::AddMonths(facts.buildDate, 6);
    if (!forced) {
        // Within 18 months of the build date, the start-up goes on without going online.
        if (facts.now < LDateTime::AddMonths(facts.buildDate, 18))
            return true;
        // After that, a system code already stored by a completed check is not checked again, so a
        // change of system code brings one more check.
        if (LSettingsGetInt("Settings", "OSCheck", 0) == facts.osCode)
            return true;
    }
    double online = 0;
    // A failed check only skips the check and the program starts; a check
    // the user stopped (Cancel) ends the start-up.
    const int result = LSilentUpdateCheck(prompts, &online);
    if (result != 0)
        return result != 1;
    // Written only after a completed check, so a failed check is tried again at the next start.
    LSettingsSetInt("Settings", "OSCheck", facts.osCode);
    if (!LIsNewerVersion(online))
        return true;
    const std::string site = LSiteUrl("");
    const std::string text =
        "New features and bug fixes have been added to Quorin.\n\nDownload the new version from " + site +
        ".";
    // Declining the offer lets the start-up continue.
    if (!prompts.offerNewVersion(text))
        return true;
    // Accepting opens the product page, and false keeps the program from starting.
    OpenAddress(LSiteUrl("/quorin/index.html"));
    return false;
}

LStartupCheckFacts LCurrentStartupCheckFacts()
{
    LStartupCheckFacts facts;
    // LStartupUpdateCheckWith takes these values as given and reads no clock or system itself.
    facts.now = LDateTime(time(nullptr));
    facts.buildDate = LGetBuildDate();
    facts.osCode = LCurrentOsCode();
    return facts;
}

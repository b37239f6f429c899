#include "online/LEditionDownload.h"

#include "foundation/files/LFileSystem.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/files/LPath.h"
#include "foundation/files/LWorkingFolder.h"
#include "foundation/log/LLog.h"
#include "foundation/threads/LProcessContext.h"
#include "online/LComponentsFolder.h"
#include "online/LHttpClient.h"
#include "online/LOnlineSite.h"
#include "online/LRelatedProgramInstall.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 fetched, 1 stopped, 2 failed.
int Fetch(LProcessContext* context, const char* address, const std::string& zip)
{
    const std::string url = LApplySiteOverride(address);
    const int result = LHttpsGetToFile(context, url.c_str(), zip.c_str(), false);
    if (result != 0) {
        LLogWarningF("The edition could not be fetched from %s: %s", url.c_str(), LHttpLastError());
        unlink(zip.c_str());
    }
    return result;
}

// Takes the edition's program folder out of the archive into its own folder.
// The executable, or "" when the archive holds no edition.
std::string Unpack(const std::string& download, const std::string& zip, const std::string& editionFolder)
{
    if (editionFolder.empty())
        return "";
    const std::string target = editionFolder + "/" + kEditionProgramName;
    std::string why;
    const int result = LInstallZipItem(
        zip.c_str(), download.c_str(), kEditionProgramName, target.c_str(),
        [](const char* item, std::string* reason) {
            if (LPrepareProgramFolder(item, kEditionProgramName))
                return true;
            *reason = std::string("it holds no folder ") + kEditionProgramName + " with the program";
            return false;
        },
        &why);
    if (result != 0) {
        LLogWarningF("The edition's archive was refused: %s", why.c_str());
        return "";
    }
    return target + "/" + kEditionProgramName;
}

} // namespace

int LDownloadEdition(LProcessContext* context, const char* firstAddress, const char* secondAddress,
                     const LEditionStarter& start)
{
    if (firstAddress == nullptr || *firstAddress == '\0')
        return 2;
    // Working folders of the caches folder: a run killed meanwhile leaves
    // them to the clean-up of a later start.
    const LWorkingFolder downloadFolder;
    const std::string& download = downloadFolder.Path();
    if (download.empty()) {
        LLogWarning("No working folder for the edition's download could be made in the caches folder");
        return 2;
    }
    const std::string zip = download + "/" + kEditionArchiveName;
    int result = Fetch(context, firstAddress, zip);
    if (result == 2 && !context->IsStopRequested() && secondAddress != nullptr && *secondAddress != '\0')
        result = Fetch(context, secondAddress, zip);
    if (result == 2 && context->IsStopRequested())
        result = 1;
    if (result == 2)
        context->Message(kEditionNotDownloaded);

    std::optional<LWorkingFolder> editionFolder;
    if (result == 0) {
        editionFolder.emplace();
        const std::string executable = Unpack(download, zip, editionFolder->Path());
        if (executable.empty())
            result = 2;
        else if (context->IsStopRequested())
            result = 1;
        else if (!start || !start(executable.c_str())) {
            LLogWarningF("The edition %s could not be started", executable.c_str());
            result = 2;
        }
    }
    // The download goes in every case (with its folder); the edition stays
    // only where it runs, unmarked, so that no clean-up takes it from under
    // the running program.
    if (result == 0 && editionFolder)
        editionFolder->Keep();
    return result;
}

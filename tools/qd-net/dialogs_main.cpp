// qd-net-dialogs check-update --silent|--startup: the update checks that
// show the program's windows (progress, questions), started by qd-net
// check-update with the same flag. It links the program's window layers;
// qd-net does not, so its plain fetches start as a command-line tool.
#include "QdTool.h"

#include "app/program/online/UpdateCheckDialogs.h"
#include "gui/framework/LApplication.h"
#include "online/LHttpClient.h"
#include "online/LUpdateCheck.h"

#include <cstdio>

namespace {

int RunCheckUpdateDialogs(int argc, char** argv)
{
    const bool silent = QdFlag(argc, argv, "--silent");
    const bool startup = QdFlag(argc, argv, "--startup");
    if (silent == startup)
        return QdFail("give one of --silent and --startup");
    static int appArgc = 1;
    static char name[] = "qd-net";
    static char* appArgv[] = {name, nullptr};
    LApplication application(appArgc, appArgv);
    if (startup) {
        std::printf("decision=%s\n", LStartupUpdateCheck(false) ? "start" : "quit");
        return 0;
    }
    double version = 0;
    const int result = LSilentUpdateCheck(&version);
    if (result == 2)
        return QdFail("no version information: %s", LHttpLastError());
    if (result != 0)
        return result;
    std::printf("version=%.2f\ndecision=%s\n", version, LIsNewerVersion(version) ? "newer" : "current");
    return 0;
}

QdRegistrar reg("check-update", "check-update --silent|--startup", &RunCheckUpdateDialogs);

} // namespace

int main(int argc, char** argv)
{
    return QdToolMain("qd-net", argc, argv);
}

// qd-net check-update [--silent|--startup]: fetches the version file (from
// the maker's site, or QUORIN_SITE's server) and prints what it says and
// what the program decides:
//   version=3.10 / info=... / download=... / info-page=<address or refused>
//   decision=newer|current
// --silent runs the silent check (remembered version, progress window) and
// prints version= and the decision; --startup runs the start-up check with
// its questions and prints decision=start or decision=quit. Both need a
// display (QT_QPA_PLATFORM=offscreen will do) and are the program's own
// windows: they run in qd-net-dialogs beside this tool, so that qd-net itself
// starts without the window toolkit.

#include "NetCommand.h"

#include "online/LHttpClient.h"
#include "online/LHttpParse.h"
#include "online/LUpdateCheck.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* Decision(double version)
{
    return LIsNewerVersion(version) ? "newer" : "current";
}

int RunCheckUpdate(int argc, char** argv)
{
    const bool silent = QdFlag(argc, argv, "--silent");
    const bool startup = QdFlag(argc, argv, "--startup");
    if (silent && startup)
        return QdFail("--silent and --startup exclude each other");
    if (silent || startup) {
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dialogs = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        dialogs = dialogs.substr(0, dialogs.rfind('/') + 1) + "qd-net-dialogs";
        char* args[] = {dialogs.data(), const_cast<char*>("check-update"),
                        const_cast<char*>(silent ? "--silent" : "--startup"), nullptr};
        std::fflush(stdout);
        execv(args[0], args);
        return QdFail("cannot start %s: %s", dialogs.c_str(), std::strerror(errno));
    }
    NetStopContext context;
    LVersionInfo info;
    const int result = LUpdateCheck(&context, &info);
    if (result == 2) {
        const char* reason = LHttpLastError();
        return QdFail("no version information: %s", reason[0] != '\0' ? reason : "not a version file");
    }
    if (result != 0)
        return result;
    const std::string page = LUpdateInfoPageUrl(info.info);
    // The fields are the server's text: printed escaped, as every message is.
    std::printf("version=%.2f\ninfo=%s\ndownload=%s\ninfo-page=%s\ndecision=%s\n", info.version,
                LHttpPrintable(info.info).c_str(), LHttpPrintable(info.download).c_str(),
                page.empty() ? "refused" : page.c_str(), Decision(info.version));
    return 0;
}

QdRegistrar reg("check-update", "check-update [--silent|--startup]", &RunCheckUpdate);

} // namespace

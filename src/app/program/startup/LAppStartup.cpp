/*
 * Runs the start-up steps that sit between the process set-up and the main window, and keeps the
 * run phase in the crash state so a crash report can print it. Shipped components are walked entry
 * by entry. An entry that is already installed is skipped, except an MP3 encoder that fails to
 * load: it is moved aside first and then replaced. Damaged preferences files are shown once at
 * start; after that an observer posts each later finding to the main-thread dispatcher, and an
 * atomic flag merges repeated posts into one. LAppStartupChecks runs the update check, brings the
 * program to the front and then handles the survey argument; false ends start-up.
 */
#include "app/program/startup/LAppStartup.h"

#include "app/program/online/UpdateCheckDialogs.h"
#include "app/program/startup/LSupportServices.h"
#include "audio/formats/mp3/LMp3EncoderComponent.h"
#include "foundation/files/LFolderScan.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/files/LMoveAside.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/process/LCommandLine.h"
#include "foundation/process/LProcessStartup.h"
#include "foundation/settings/LSettings.h"
#include "foundation/threads/LThreadQueuedNotify.h"
#include "gui/framework/LEventPump.h"
#include "gui/framework/LMessageBox.h"
#include "online/LComponentsFolder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Set only by LHandleSurveyScheduleArgument and atomic, so LIsSurveyScheduledLaunch can read it
// from any thread.
std::atomic<bool> gSurveyScheduledLaunch{false};

bool IsSet(const char* value)
{
    // True when the text is non-empty and its first character is not '0': "1" is set, while "" and
    // "0" are not, and neither is "01".
    return value[0] != '\0' && value[0] != '0';
}

bool IsFolder(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool HasArgument(const char* option)
{
    char** arguments = LGetCommandLine();
    // Starts at 1 to pass over the program's own name, and skips null entries.
    for (int i = 1; i < LGetCommandLineCount(); ++i)
        if (arguments[i] != nullptr && std::strcmp(arguments[i], option) == 0)
            return true;
    return false;
}

// An MP3 encoder of the user's own that does not load is kept aside under a
// name of its own, so that the one shipped is installed in its place rather
// than left out behind it for good. True when it was set aside.
bool SetAsideEncoderThatDoesNotLoad(const char* name, const char* installed)
{
    struct stat info;
    // Only a regular file named as the encoder is probed; lstat does not follow links, so an
    // installed link is left as it is.
    if (std::strcmp(name, kMp3EncoderComponentName) != 0 || lstat(installed, &info) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    LMp3EncoderComponent probe;
    // An encoder that loads and resolves its functions is usable, and false makes the caller skip
    // the shipped copy.
    if (probe.LoadLibrary(installed) && probe.ResolveFunctions())
        return false;
    char movedTo[kLPathSize] = {};
    // If the move fails, the broken encoder stays in place and the shipped one is not installed
    // this time.
    if (!LMoveDamagedFileAside(installed, movedTo, sizeof movedTo)) {
        LLogWarningF("The MP3 encoder component %s does not load and could not be set aside", installed);
        return false;
    }
    LLogWarningF("The MP3 encoder component %s does not load: it is kept as %s and the one shipped is "
                 "installed",
                 installed, movedTo);
    return true;
}

} // namespace

void LSetAppRunPhase(int phase)
{
    LGetCrashState().startupPhase = phase;
}

int LGetAppRunPhase()
{
    return LGetCrashState().startupPhase;
}

void LGetAppRunPhaseText(char* dest)
{
    LFormatRunPhaseText(LGetAppRunPhase(), LGetCrashState().lastCommand.load(), dest);
}

void LFormatRunPhaseText(int phase, int lastCommand, char* dest)
{
    // dest must hold 260 bytes, because every case writes with that limit.
    switch (phase) {
    case kRunPhaseGlobalInit:
        std::snprintf(dest, 260, "GloIni1");
        break;
    case kRunPhaseWindowInit:
        std::snprintf(dest, 260, "GuiIni2");
        break;
    case kRunPhaseRunning:
        // For example, a last command of 7 prints "Ukn0(LstCmd7)".
        std::snprintf(dest, 260, "Ukn0(LstCmd%d)", lastCommand);
        break;
    case kRunPhaseWindowClosed:
        std::snprintf(dest, 260, "GuiDes3");
        break;
    case kRunPhaseTerminating:
        std::snprintf(dest, 260, "GloDes4");
        break;
    default:
        // Any value outside the named phases is printed as a number, so a command stored as the
        // phase still shows.
        std::snprintf(dest, 260, "(Cmd%d)", phase);
        break;
    }
}

bool LIsInstallerLaunch()
{
    return LIsInstallerStart();
}

bool LIsSurveyScheduledLaunch()
{
    return gSurveyScheduledLaunch.load();
}

void LInstallShippedComponents()
{
    char folder[kLPathSize];
    // No shipped folder, or one that is not a folder, means there is nothing to install and no
    // message.
    if (!LGetShippedComponentsFolder(folder) || !IsFolder(folder))
        return;
    LFolderScan scan;
    for (bool more = scan.Start(folder); more; more = scan.Next()) {
        char path[kLPathSize], name[kLPathSize], installed[kLPathSize];
        if (!LPathCombine(path, folder, scan.Name(), ""))
            continue;
        LComponentNameFromEntry(scan.Name(), name);
        // An empty name marks an entry that is no component. An installed component is skipped
        // unless the encoder was just set aside.
        if (name[0] == '\0' ||
            (LGetComponentPath(name, installed) && !SetAsideEncoderThatDoesNotLoad(name, installed)))
            continue;
        char extension[kLPathSize];
        // A folder is installed only when it has contents. The zip test ignores case, so
        // "pack.ZIP" counts. Anything else is installed as a single file.
        if (IsFolder(path)) {
            if (!LIsFolderEmpty(path))
                LInstallShippedComponentFolder(name, path);
        } else if (LPathGetExtension(extension, path) && strcasecmp(extension, ".zip") == 0) {
            LInstallComponentZip(name, path, false);
        } else {
            LInstallShippedComponentFile(name, path);
        }
    }
}

void LPrepareComponentsFolder()
{
    // Made with the user's umask when missing.
    char folder[kLPathSize];
    // A missing folder is left missing here.
    if (!LGetComponentsFolder(folder) || !IsFolder(folder))
        return;
    // The program runs what is in it: code files are executable, and nothing
    // in it may be changed by other users.
    LSecureComponentsTree(folder);
}

std::string SetAsidePreferencesText(const LPreferenceStore::SetAsideFile& file)
{
    // The first matching state wins: the lock timeout, then unreadable, unwritable, left in place,
    // not a file (without and with a move), and finally damaged (without and with a move).
    if (file.writtenWithoutLockAfter != 0)
        return "Your preferences file \"" + file.path +
               "\" stayed locked by another process, most likely another copy of Quorin, for more than " +
               std::to_string(file.writtenWithoutLockAfter) +
               " seconds. Quorin wrote its change to your settings without the lock, so a change that "
               "process "
               "makes at the same time may be lost; check your preferences after closing the other copy.";
    if (!file.cannotRead.empty())
        return "Your preferences file \"" + file.path + "\" cannot be read (" + file.cannotRead +
               "). Quorin leaves it as it is and starts with its default settings; changes to them are not "
               "kept while it cannot be read.";
    if (!file.cannotWrite.empty())
        return "Your preferences file \"" + file.path + "\" cannot be written (" + file.cannotWrite + "). " +
               (file.exists ? "Quorin starts with the settings in it, but changes to them are not kept"
                            : "Quorin starts with its default settings, and changes to them are not kept") +
               " while it cannot be written.";
    if (file.leftInPlace)
        return "Your preferences file \"" + file.path + "\" is " + file.notAFile +
               ", not a file of preferences. Quorin leaves it as it is and starts with its default settings; "
               "changes to them are not kept while it stands there.";
    if (!file.notAFile.empty() && file.movedTo.empty())
        return "Your preferences file \"" + file.path + "\" is " + file.notAFile +
               ", not a file of preferences, and could not be set aside. Quorin uses its default settings "
               "until "
               "it is moved away.";
    if (!file.notAFile.empty())
        return "Your preferences file \"" + file.path + "\" was " + file.notAFile +
               ", not a file of preferences. It was set aside, unchanged, as \"" + file.movedTo +
               "\", and Quorin starts with its default settings: choose your recordings folder and your "
               "other "
               "preferences again.";
    if (file.movedTo.empty())
        return "Your preferences file \"" + file.path + "\" is damaged (" + file.damage +
               ") and could not be set aside. Quorin uses its default settings until the file is moved away.";
    return "Your preferences file \"" + file.path + "\" was damaged (" + file.damage +
           "). It was set aside, unchanged, as \"" + file.movedTo +
           "\", and Quorin starts with its default settings: choose your recordings folder and your other "
           "preferences again.";
}

namespace {

void ShowSetAsidePreferences()
{
    for (const LPreferenceStore::SetAsideFile& file : LPreferenceStore::TakeSetAsideFiles()) {
        LMessageBox box(nullptr, SetAsidePreferencesText(file).c_str(), "Quorin");
        box.style = LMessageBoxWarningStyle;
        box.Show();
    }
}

std::atomic<bool> gSetAsideTellPosted{false};

// What the store finds after the start (a lock held by another copy of the
// program past a change's wait, most often) is told from the main loop: the
// finder may be a worker thread, or the store in the middle of a change.
void PostTellSetAsidePreferences()
{
    // exchange returns the former value. If a show is already pending, it will take every file
    // waiting, so a second post is not needed.
    if (gSetAsideTellPosted.exchange(true))
        return;
    LMainThreadDispatcher* dispatcher = LGetMainThreadDispatcher();
    if (dispatcher == nullptr) {
        // With no dispatcher yet, the flag is cleared so the next finding can post.
        gSetAsideTellPosted = false; // kept for the next tell
        return;
    }
    dispatcher->Post([] {
        // Cleared before the message boxes so that a finding made while they are up is posted
        // anew.
        gSetAsideTellPosted = false;
        ShowSetAsidePreferences();
    });
}

} // namespace

void LTellSetAsidePreferences()
{
    // The result is discarded. The call makes the store read the preferences now, so any file it
    // set aside is ready to take below.
    LPreferenceStore::Shared().Keys(kLSettingsCurrentUser, kLSettingsApplicationId);
    LPreferenceStore::Shared().NoteWhetherChangesAreKept(kLSettingsCurrentUser, kLSettingsApplicationId);
    ShowSetAsidePreferences();
    // Installed after the first show, so only findings made from now on go through the post.
    LPreferenceStore::SetSetAsideObserver(&PostTellSetAsidePreferences);
}

bool LHandleSurveyScheduleArgument()
{
    // Without the argument this is a normal start and start-up goes on.
    if (!HasArgument("-surveysched"))
        return true;
    gSurveyScheduledLaunch = true;
    char now[260];
    LSettingsGetString("Software", "ShowSurveyNow", "", now);
    // ShowSurvey becomes "1" when ShowSurveyNow is set, and "0" otherwise (for example "" or "0").
    LSettingsSetString("Software", "ShowSurvey", IsSet(now) ? "1" : "0");
    return false;
}

bool LAppStartupChecks(LWindow* mainWindow)
{
    (void)mainWindow; // messages of the checks have no parent window
    char required[260];
    LSettingsGetString("Settings", "OSCheckRequired", "", required);
    // If the check answers false, start-up ends and OSCheckRequired is kept, so the next start
    // requires the check again.
    if (!LStartupUpdateCheck(IsSet(required)))
        return false;
    // Deleted only once the check has passed.
    LSettingsDelete("Settings", "OSCheckRequired");
    LBringAppToFront();
    return LHandleSurveyScheduleArgument();
}

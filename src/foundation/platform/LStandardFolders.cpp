/*
 * Works out the per-user folders from HOME, the XDG base-directory variables and the
 * user-dirs.dirs file, writing each path into the caller's buffer. Paths are copied whole or
 * refused, with trailing slashes trimmed. The Get functions create a missing folder and its
 * parents through EnsureFolder, while the Name functions only work out the path. User folders such
 * as Music look in user-dirs.dirs first, then the environment, then fall back to a folder under
 * home.
 */
#include "foundation/platform/LStandardFolders.h"

#include "foundation/files/LPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies a path whole, without a trailing '/'; a path that does not fit is
// refused, never cut (a cut path names another folder).
bool CopyPath(char* dest, const char* path)
{
    size_t length = std::strlen(path);
    // Trailing slashes are dropped, but a lone "/" is kept: "/home/u//" becomes "/home/u".
    while (length > 1 && path[length - 1] == '/')
        length--;
    if (length == 0 || length > kLPathMaxLength) {
        dest[0] = 0;
        return false;
    }
    std::memcpy(dest, path, length);
    dest[length] = 0;
    return true;
}

bool IsFolder(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and its parents when missing; true when it exists after.
bool EnsureFolder(char* dest)
{
    // A failed LCreateFolderPath still counts as success when a folder stands at the path
    // afterwards.
    if (IsFolder(dest) || LCreateFolderPath(dest) || IsFolder(dest))
        return true;
    dest[0] = 0;
    return false;
}

// An XDG variable is used only when it holds an absolute path, as the
// base-directory rules ask; otherwise home + fallback.
bool XdgFolder(char* dest, const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // A relative or empty value is ignored, and home joined with fallback is used instead.
    if (value && value[0] == '/')
        return CopyPath(dest, value);
    char home[kLPathSize];
    if (!LGetHomeFolder(home)) {
        dest[0] = 0;
        return false;
    }
    return LPathCombine(dest, home, fallback, "");
}

// The value of XDG_<name>_DIR in user-dirs.dirs, "$HOME" spelled out; empty
// when the file or the line is missing. Lines look like XDG_MUSIC_DIR="$HOME/Music".
std::string ReadUserDirsEntry(const char* key, const char* home)
{
    char config[kLPathSize];
    char path[kLPathSize];
    if (!XdgFolder(config, "XDG_CONFIG_HOME", ".config") || !LPathCombine(path, config, "user-dirs.dirs", ""))
        return std::string();
    FILE* file = std::fopen(path, "re");
    if (!file)
        return std::string();
    std::string value;
    const size_t keyLength = std::strlen(key);
    char line[1024];
    // Every matching line overwrites value, so the last well-formed line in the file wins.
    while (std::fgets(line, sizeof line, file)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (std::strncmp(p, key, keyLength) != 0 || p[keyLength] != '=')
            continue;
        p += keyLength + 1;
        if (*p != '"')
            continue;
        ++p;
        const char* end = std::strchr(p, '"');
        if (!end)
            continue;
        std::string raw(p, size_t(end - p));
        // Only a leading "$HOME" is expanded, so "$HOME/Music" becomes home + "/Music"; any other
        // value must already be absolute, or the line is skipped.
        if (raw.compare(0, 5, "$HOME") == 0)
            raw = std::string(home) + raw.substr(5);
        else if (raw.empty() || raw[0] != '/')
            continue;
        value = raw;
    }
    std::fclose(file);
    return value;
}

// The same folder spelled with or without a trailing '/'.
bool IsSameFolder(const std::string& a, const char* b)
{
    // Compares text only, after trimming trailing slashes; links and "." or ".." parts are not
    // resolved.
    std::string x = a, y = b;
    while (x.size() > 1 && x.back() == '/')
        x.pop_back();
    while (y.size() > 1 && y.back() == '/')
        y.pop_back();
    return x == y;
}

} // namespace

bool LGetHomeFolder(char* dest)
{
    // HOME is used only when it is absolute; otherwise the home folder comes from the password
    // entry of the real user id.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return CopyPath(dest, home);
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return CopyPath(dest, found->pw_dir);
    dest[0] = 0;
    return false;
}

bool LGetAppSupportFolder(char* dest)
{
    return XdgFolder(dest, "XDG_DATA_HOME", ".local/share");
}

// Each call checks the data folder and, if it is missing, creates it with its parents, so
// LGetLogsFolder always builds on an existing folder.
bool LGetAppDataFolder(char* dest)
{
    char base[kLPathSize];
    if (!LGetAppSupportFolder(base) || !LPathCombine(dest, base, "Quorin", "")) {
        dest[0] = 0;
        return false;
    }
    return EnsureFolder(dest);
}

bool LGetPreferencesFolder(char* dest)
{
    if (!XdgFolder(dest, "XDG_CONFIG_HOME", ".config"))
        return false;
    return EnsureFolder(dest);
}

bool LNamePreferencesFolder(char* dest)
{
    return XdgFolder(dest, "XDG_CONFIG_HOME", ".config");
}

bool LGetLogsFolder(char* dest)
{
    char base[kLPathSize];
    if (!LGetAppDataFolder(base) || !LPathCombine(dest, base, "Logs", "")) {
        dest[0] = 0;
        return false;
    }
    return EnsureFolder(dest);
}

namespace {

// The user folder's path; *isFallback set when it is home + fallback.
bool UserFolderPath(char* dest, const char* xdgName, const char* fallback, bool* isFallback)
{
    *isFallback = false;
    char home[kLPathSize];
    if (!LGetHomeFolder(home)) {
        dest[0] = 0;
        return false;
    }
    // For "MUSIC" the key is XDG_MUSIC_DIR, looked up first in user-dirs.dirs and then in the
    // environment.
    const std::string key = std::string("XDG_") + xdgName + "_DIR";
    std::string folder = ReadUserDirsEntry(key.c_str(), home);
    if (folder.empty()) {
        const char* value = std::getenv(key.c_str());
        if (value && value[0] == '/')
            folder = value;
    }
    // An entry equal to home, even when spelled with a trailing slash, falls through to home
    // joined with fallback.
    if (!folder.empty() && !IsSameFolder(folder, home))
        return CopyPath(dest, folder.c_str());
    *isFallback = true;
    return LPathCombine(dest, home, fallback, "");
}

} // namespace

bool LGetUserFolder(char* dest, const char* xdgName, const char* fallback)
{
    bool isFallback = false;
    if (!UserFolderPath(dest, xdgName, fallback, &isFallback))
        return false;
    // Only a fallback path is created; a folder named by user-dirs.dirs or the environment is
    // returned whether it exists or not.
    return !isFallback || EnsureFolder(dest);
}

// Never creates anything, so it suits paths that are only shown, or used as a place to start
// browsing.
bool LNameUserFolder(char* dest, const char* xdgName, const char* fallback)
{
    bool isFallback = false;
    return UserFolderPath(dest, xdgName, fallback, &isFallback);
}

bool LGetMusicFolder(char* dest)
{
    return LGetUserFolder(dest, "MUSIC", "Music");
}

bool LGetPicturesFolder(char* dest)
{
    return LGetUserFolder(dest, "PICTURES", "Pictures");
}

bool LGetDownloadsFolder(char* dest)
{
    return LGetUserFolder(dest, "DOWNLOAD", "Downloads");
}

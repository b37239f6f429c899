/*
 * Checks the folders the preference windows accept for recordings and their copies, and words the
 * refusals. The length texts compare a folder with the longest name written into it and return a
 * sentence, or "" when it fits. CheckFolderForUse vets an absolute path: it refuses anything that
 * exists but is not a writable folder, and asks over parent before making a missing one.
 * CheckCopyFolder runs these checks in order for the copy folder: it trims the field, refuses an
 * empty one, strips trailing slashes, checks the length against the name template and then checks
 * the folder itself. Every refusal is shown in a critical message box before false or kRefused is
 * returned.
 */
#include "app/program/preferences/OutputFolders.h"

#include "app/program/RecordingFiles.h"
#include "app/queue/OutputNames.h"
#include "foundation/files/LFileExists.h"
#include "foundation/files/LPath.h"
#include "foundation/platform/LStandardFolders.h"
#include "gui/framework/LMessageBox.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The first snprintf on a null buffer only measures. The second prints into a string of that
// length, and its terminator falls on the string's own closing null, hence size() + 1. A negative
// length (format error) gives an empty string.
std::string Format(const char* text, const std::string& path)
{
    const int length = std::snprintf(nullptr, 0, text, path.c_str());
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, text, path.c_str());
    return out;
}

void ShowError(LViewHandle parent, const std::string& text)
{
    LMessageBox box(parent, text.c_str(), "Quorin Dizer od OD Udivezeve");
    box.style = LMessageBoxCriticalStyle;
    box.SetButton(1, "OK");
    box.Show();
}

// texts.notWritable must hold exactly one %s, which receives the path.
void ShowRefusal(LViewHandle parent, const FolderQuestion& texts, const std::string& path)
{
    ShowError(parent, Format(texts.notWritable, path));
}

// The nearest folder above path that exists: where a folder that could not
// be made was to go.
std::string ExistingAncestor(std::string path)
{
    // Each pass drops the last component: "/a/b/c" becomes "/a/b", then "/a", then "/". "/" ends
    // the walk whether or not LFolderExists reports it, so the loop cannot run past the root.
    while (path.size() > 1) {
        const size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        if (LFolderExists(path.c_str()) || path == "/")
            return path;
    }
    return "/";
}

} // namespace

// Returns "" when the Music folder is unknown or the combined path does not fit kLPathSize.
std::string DefaultRecordingFolder()
{
    char music[kLPathSize] = {};
    char folder[kLPathSize] = {};
    if (!LGetMusicFolder(music) || !LPathCombine(folder, music, "Quorin", ""))
        return "";
    return folder;
}

std::string FolderRoomText(const std::string& folder, const OutputFolderNames& names)
{
    const OutputFolderName& longest = names.Longest();
    // allowed is 0 when even the longest name leaves no room in a path; the text then says no
    // folder length works.
    const std::size_t allowed = LongestOutputFolder(names);
    return "A file's path may be at most " + std::to_string(kLPathMaxLength) +
           " bytes, and the longest name Quorin writes into the recordings folder is " +
           std::to_string(longest.name.size()) + " bytes (\"" + longest.name + "\", " + longest.what +
           "), so the folder " +
           (allowed > 0 ? "may be at most " + std::to_string(allowed) + " bytes long"
                        : "cannot be any length") +
           "; this one is " + std::to_string(folder.size()) + " bytes";
}

std::string NameDoesNotFitFolderText(const std::string& name, const std::string& folder)
{
    // The room is measured against the stored file name format, not one being edited.
    char nameTemplate[kLPathSize] = {};
    StoredOutputNameTemplate(nameTemplate);
    return "its name (" + std::to_string(name.size()) + " bytes) does not fit in the recordings folder \"" +
           folder + "\". " + FolderRoomText(folder, LongestNamesInOutputFolder(nameTemplate)) +
           ". Choose a shorter recordings folder in Preferences > General";
}

std::string FolderTooLongText(const std::string& folder, const char* nameTemplate)
{
    const OutputFolderNames names = LongestNamesInOutputFolder(nameTemplate);
    // "" means the folder leaves room for every name in names.
    if (OutputFolderHoldsNames(folder.c_str(), names))
        return "";
    return "General Setting: The recording path \"" + folder +
           "\" is too long: not every recording would fit after it. " + FolderRoomText(folder, names) +
           ". Please choose a shorter one.";
}

std::string NameTemplateTooLongText(const std::string& nameTemplate, const char* folder)
{
    // room is what this folder leaves for a name; longest is the longest name the template can
    // give.
    const std::size_t room = OutputNameRoom(folder);
    const std::size_t longest = LongestOutputName(nameTemplate.c_str());
    // Its tokens may give names shorter than itself, but the format is
    // stored as a file name too, and one cut to fit would be another format.
    if (longest <= room && nameTemplate.size() > static_cast<std::size_t>(NAME_MAX))
        return "The output file name format is too long: it may be at most " +
               std::to_string(static_cast<std::size_t>(NAME_MAX)) + " bytes long, and this one is " +
               std::to_string(nameTemplate.size()) + " bytes with its number. Please shorten it.";
    // Reached when the names fit the folder and the template itself is no longer than NAME_MAX.
    if (longest <= room)
        return "";
    // longest > room here, so longest - room is positive: for example, 70-byte names with 50 bytes
    // of room ask for a cut of 20 bytes or more.
    return "The output file name format is too long: it gives names of up to " + std::to_string(longest) +
           " bytes, and in the recording output folder \"" + std::string(folder) +
           "\" a name may be at most " + std::to_string(room) + " bytes long (a file's path may be at most " +
           std::to_string(kLPathMaxLength) + " bytes). Please shorten the format by " +
           std::to_string(longest - room) +
           " bytes or more, or choose a shorter recording output folder in Preferences > General.";
}

bool CreateFolderForUser(const std::string& path, bool withParents)
{
    // mkdir's mode is narrowed by the umask: 0777 gives the user's usual
    // 0755, and a user who keeps folders private keeps this one private too.
    if (withParents)
        return LCreateFolderPath(path.c_str());
    // A plain mkdir fails when a parent is missing. errno is left set for the caller, which reads
    // it for the message.
    return mkdir(path.c_str(), 0777) == 0;
}

FolderCheck CheckFolderForUse(LViewHandle parent, const std::string& path, const FolderQuestion& texts)
{
    // A relative name would land wherever the program happened to start.
    if (path.empty() || path[0] != '/') {
        ShowRefusal(parent, texts, path);
        return FolderCheck::kRefused;
    }
    struct stat info = {};
    // A successful lstat, or a failure other than ENOENT (such as no search permission), means the
    // path cannot be treated as simply missing. No creation is offered; the entry is only accepted
    // when it is a writable folder.
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) {
        if (!LFolderExists(path.c_str()) || !IsFolderWritable(path.c_str())) {
            ShowRefusal(parent, texts, path);
            return FolderCheck::kRefused;
        }
        return FolderCheck::kAccepted;
    }
    // Any answer other than button 1 ("Create Folder"), including closing the box, counts as
    // kCancelled and creates nothing.
    LMessageBox question(parent, Format(texts.createQuestion, path).c_str(), "Create Folder?");
    question.style = LMessageBoxWarningStyle;
    question.SetButton(1, "Create Folder");
    question.SetButton(2, "Cancel");
    if (question.Show() != 1)
        return FolderCheck::kCancelled;
    if (!CreateFolderForUser(path, texts.withParents)) {
        // The user has just agreed to have it made: what stood in the way
        // is said, not that the path is no folder.
        const int error = errno;
        // ExistingAncestor names the nearest existing folder where the new one was to be made, so
        // the message points at where the failure happened.
        ShowError(parent, "Quorin could not create the folder \"" + path + "\" in \"" +
                              ExistingAncestor(path) + "\": " + std::strerror(error) +
                              ". Please choose another folder.");
        return FolderCheck::kRefused;
    }
    // A folder that was just made is checked again, because a restrictive umask can leave it
    // without write permission for the user.
    if (!IsFolderWritable(path.c_str())) {
        ShowRefusal(parent, texts, path);
        return FolderCheck::kRefused;
    }
    return FolderCheck::kAccepted;
}

std::string CopyFolderRoomText(const std::string& folder, const char* nameTemplate)
{
    // There are two limits: the longest copy name must itself fit NAME_MAX, and folder + '/' +
    // name must fit kLPathMaxLength.
    const std::string longest = LongestCopyName(nameTemplate);
    if (longest.size() <= static_cast<std::size_t>(NAME_MAX) &&
        folder.size() + 1 + longest.size() <= kLPathMaxLength)
        return "";
    // With a 40-byte name and a 259-byte limit, allowed is 259 - 40 - 1 = 218. The guard gives 0
    // instead of letting the unsigned subtraction wrap when the name alone fills the limit.
    const std::size_t allowed =
        longest.size() + 1 < kLPathMaxLength ? kLPathMaxLength - longest.size() - 1 : 0;
    return "a file's path may be at most " + std::to_string(kLPathMaxLength) +
           " bytes, and a copy may be named \"" + longest + "\" (" + std::to_string(longest.size()) +
           " bytes), so the folder may be at most " + std::to_string(allowed) + " bytes long; this one is " +
           std::to_string(folder.size()) + " bytes";
}

bool CheckCopyFolder(LViewHandle parent, const std::string& field, std::string* folder,
                     const char* nameTemplate)
{
    std::string path = field;
    const size_t first = path.find_first_not_of(" \t\r\n");
    // Trims spaces, tabs and line breaks at both ends, so " /x/ \n" becomes "/x/". A field holding
    // only whitespace becomes "".
    path = first == std::string::npos ? "" : path.substr(first, path.find_last_not_of(" \t\r\n") - first + 1);
    if (path.empty()) {
        LMessageBox box(parent,
                        "No output folder selected. Please specify an output folder to make copies to.",
                        "Quorin Dizer od OD Udivezeve");
        box.style = LMessageBoxWarningStyle;
        box.SetButton(1, "OK");
        box.Show();
        return false;
    }
    // Trailing slashes are dropped ("/x//" becomes "/x"), but a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // withParents is true, so agreeing to create the copy folder also makes any missing parents.
    static const FolderQuestion texts = {
        "The specified make copies path \"%s\" is not a folder or it is not writable for you! Please choose "
        "another one .",
        "The make copies to folder \"%s\" does not exist. Would you like to create it ?",
        true,
    };
    // A copy that cannot be named there would be missing with only the log
    // to say so, while its recording was told as saved.
    char stored[kLPathSize] = {};
    // With no template given, the stored format is read into stored and used instead.
    if (nameTemplate == nullptr)
        StoredOutputNameTemplate(stored);
    const std::string room = CopyFolderRoomText(path, nameTemplate != nullptr ? nameTemplate : stored);
    if (!room.empty()) {
        ShowError(parent, "The make copies to folder \"" + path + "\" is too long: " + room +
                              ". Please choose a shorter one.");
        return false;
    }
    // Both a refusal and a cancelled creation return false, and in either case *folder is left
    // unchanged.
    if (CheckFolderForUse(parent, path, texts) != FolderCheck::kAccepted)
        return false;
    *folder = path;
    return true;
}

// The main window's commands on the files of its list: loading, adding,
// dropping, removing, copying, renaming, joining, splitting, reordering and
// handing files to the sibling programs.

#include "app/program/LProgramCommands.h"
#include "app/program/MainDialog.h"

#include "app/program/DesktopOpenTexts.h"
#include "app/program/RecordingFiles.h"
#include "app/program/RelatedPrograms.h"
#include "app/program/burn/LProgressTasks.h"
#include "app/program/encoders/Mp3EncoderOnDemand.h"
#include "app/program/preferences/OutputFolders.h"
#include "app/queue/JobOutputFile.h"
#include "app/queue/ProcessQueueWorker.h"
#include "app/queue/SplitJoinJobs.h"
#include "foundation/containers/LStringList.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/files/LFileExists.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/platform/LTrash.h"
#include "foundation/process/LDesktopOpen.h"
#include "foundation/settings/LSettings.h"
#include "foundation/text/LUtf8.h"
#include "gui/framework/LFilePanels.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LProgressDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The task that fills the list from the output folder.
class LoadRecordingsTask : public LProgressDialog
{
public:
    explicit LoadRecordingsTask(MainDialog* window)
        : LProgressDialog("Attempting to load saved files..."), window_(window)
    {
    }
    int64_t Process() override
    {
        const std::string& folder = window_->OutputFolder();
        if (folder.empty() || !LFolderExists(folder.c_str()))
            return 0;
        for (const std::string& name : LRecordingList::FolderRecordings(folder)) {
            if (IsStopRequested())
                return 1;
            const std::string path = folder + "/" + name;
            MessageLevel(path.c_str(), 0);
            // A file that does not read is not listed, and the user hears of
            // it (the program's own hidden work files aside); one that reads
            // is read once, its length kept for the row. One read only in
            // part is listed with the length of that part, and told too.
            int64_t ms = 0;
            std::string whyNot;
            std::string unreadPart;
            if (!ReadRecordingDuration(path.c_str(), &ms, &whyNot, &unreadPart)) {
                if (name[0] != '.')
                    unlisted_.push_back({name, whyNot});
                continue;
            }
            if (!unreadPart.empty())
                unlisted_.push_back({name, unreadPart, true});
            window_->AddFileToList(path.c_str(), false, false);
        }
        window_->SaveRecordingPageTotals(false);
        return 0;
    }

    const std::vector<UnlistedRecording>& Unlisted() const { return unlisted_; }

private:
    MainDialog* window_;
    std::vector<UnlistedRecording> unlisted_;
};

constexpr uint32_t kDurationSaveIntervalMs = 60000;

bool InListCallback(const char* name, void* data)
{
    return !static_cast<const MainDialog*>(data)->IsNameNotInList(name);
}

// Why a file could not be copied, in the user's words: the cases a user can
// mend by choosing another folder or making room are named as such.
std::string CopyFailureReason(int error)
{
    switch (error) {
    case EISDIR:
        return "a folder of that name is already there";
    case EEXIST:
        return "a file of that name was put there by another program while it was being copied, and was "
               "kept";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EROFS:
        return "the folder is read-only";
    case EACCES:
    case EPERM:
        return "you may not write in that folder";
    default:
        return std::strerror(error != 0 ? error : EIO);
    }
}

// Why a listed row could not be copied when it is no file: a link may have
// come to lead to a FIFO, a device or a folder since the list was read.
// Empty when it is a file, or cannot be looked at.
std::string NotAFileReason(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return "";
    const char* kind = S_ISDIR(info.st_mode)                            ? "a folder"
                       : S_ISFIFO(info.st_mode)                         ? "a named pipe (FIFO)"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                       : S_ISSOCK(info.st_mode)                         ? "a socket"
                                                                        : "something other than a file";
    struct stat own;
    const bool link = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    return link ? std::string("its link leads to ") + kind + ", not to a file"
                : std::string("it is ") + kind + ", not a file";
}

} // namespace

// ---- Rows ----

int MainDialog::RowCount() const
{
    return GetListViewRowCount(kListId);
}

std::string MainDialog::RowText(int row) const
{
    char text[kLPathSize] = {};
    GetListViewRowText(kListId, row, text);
    return text;
}

std::string MainDialog::RowDuration(int row) const
{
    char text[kLPathSize] = {};
    GetListViewItemText(kListId, row, 1, text);
    return text;
}

std::string MainDialog::RowName(int row) const
{
    if (row < 0 || row >= RowCount())
        return "";
    const LRecordingList::Entry* entry = recordings_.FindRow(GetListViewItemData(kListId, row));
    return entry != nullptr ? entry->name : std::string();
}

std::string MainDialog::RowPath(int row) const
{
    const std::string name = RowName(row);
    return name.empty() ? std::string() : recordings_.PathOf(name);
}

void MainDialog::ShowRowEntry(int row)
{
    const LRecordingList::Entry* entry = recordings_.FindRow(GetListViewItemData(kListId, row));
    if (entry == nullptr)
        return;
    SetListViewItemText(kListId, row, LRecordingList::kNameColumn,
                        LUtf8ShownText(entry->name.c_str()).c_str());
    SetListViewItemText(kListId, row, LRecordingList::kDurationColumn,
                        recordings_.CellText(entry->name.c_str(), LRecordingList::kDurationColumn).c_str());
    SetListViewItemImage(kListId, row, entry->mp3 ? 1 : 0);
}

std::vector<int> MainDialog::SelectedRows() const
{
    std::vector<int> rows;
    const int count = RowCount();
    for (int row = 0; row < count; ++row) {
        if (IsListViewRowSelected(kListId, row))
            rows.push_back(row);
    }
    return rows;
}

bool MainDialog::IsNameNotInList(const char* name) const
{
    return !recordings_.Contains(name);
}

// ---- Loading ----

int MainDialog::LoadSavedFiles()
{
    if (loading_)
        return 1;
    loading_ = true;
    LLogInfo("Attempting to load saved files...");
    LoadRecordingsTask task(this);
    const int result = static_cast<int>(task.Run(GetView()));
    loading_ = false;
    // Rows added while loading were left unsorted: one sort at the end.
    if (manager != nullptr)
        Sort();
    UpdateControls();
    // The lengths read for the list are kept for the next start now (a run
    // may end without a quit: a crash, a logout); those that later loads add
    // (after a split or join) wait a minute, or for the quit.
    SaveRecordingDurations(kDurationSaveIntervalMs);
    TellUnlistedRecordings(task.Unlisted());
    return result;
}

void MainDialog::TellUnlistedRecordings(const std::vector<UnlistedRecording>& files)
{
    // Told once: the list is loaded again after every split and join, and
    // the same files would be told each time.
    std::vector<UnlistedRecording> fresh;
    for (const UnlistedRecording& file : files) {
        const std::string key = outputFolder_ + "/" + file.name + "\n" + file.reason;
        if (!toldUnlisted_.insert(key).second)
            continue;
        if (!file.inPart)
            LLogWarningF("The file %s/%s is not listed: %s", outputFolder_.c_str(), file.name.c_str(),
                         file.reason.c_str());
        fresh.push_back(file);
    }
    if (!fresh.empty())
        Tell(UnlistedRecordingsText(fresh, outputFolder_).c_str(), kProductTitle, LMessageBoxWarningStyle);
}

namespace {
const char kRemoveToTrashQuestion[] = "Are you sure you want to move the selected file(s) to the Trash?";
const char kRemoveForGoodQuestion[] =
    "Are you sure you want to remove the selected file(s)? There is no Trash for the output folder: "
    "they will be deleted for good.";
const char kFilesNotAddedText[] =
    "One or more files were not added because either those files already exist in the list or Quorin "
    "does not support the file formats of those files.";

std::string UnwritableFolderText(const std::string& folder, const std::string& why)
{
    return "the recordings folder \"" + folder + "\" cannot be written: " + why;
}

// Why files chosen, opened or dropped were not added: a recordings folder
// that takes no file refuses every one, whatever its kind.
std::string FilesNotAddedText(const std::string& folder)
{
    const std::string why = WhyFolderIsNotWritable(folder.c_str());
    if (why.empty())
        return kFilesNotAddedText;
    return "Files were not added: " + UnwritableFolderText(folder, why) +
           ".\r\n\r\nThey are left as they are where they were. Choose another recordings folder in "
           "Preferences > General, or make this one writable.";
}
} // namespace

void MainDialog::ReloadList()
{
    TakeOutputFolderFromSettings();
    DeleteAllListViewRows(kListId);
    recordings_.Clear();
    LoadSavedFiles();
    // The totals against the disc are of the rows now shown.
    RequestCapacity(false, true);
}

// A file from elsewhere never takes the place of one in the output folder:
// the user's recording of the same name may not be listed yet (the list loads
// after start-up's files are added) or another program may have put it there.
// A link added is copied as the file it leads to: a copy of a relative link
// would lead nowhere from the output folder.
std::string MainDialog::PlaceInOutputFolder(const char* path, bool* made, const char* as)
{
    *made = false;
    // The name the copy is to have: the file's own unless the caller gives one.
    const char* naming = as != nullptr ? as : path;
    char name[kLPathSize] = {};
    if (!LPathGetFileName(name, naming) || name[0] == '\0')
        return "";
    const std::string own = outputFolder_ + "/" + name;
    // The file may already be the output folder's own, whatever way its
    // path is spelt.
    if (LIsSameFile(path, own.c_str()))
        return own;
    const auto listed = [](const char* candidate, void* window) {
        return !static_cast<MainDialog*>(window)->IsNameNotInList(candidate);
    };
    // A name taken between the look and the copy: the next free one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool tooLong = false;
        const std::string freeName =
            FreeNameInFolder(naming, outputFolder_.c_str(), listed, this, worker_.Queue(), &tooLong);
        if (freeName.empty()) {
            LLogWarningF("No free name for %s in %s%s", name, outputFolder_.c_str(),
                         tooLong ? ": the names do not fit a path there" : "");
            NoteTakeRefusal(tooLong ? NameDoesNotFitFolderText(name, outputFolder_)
                                    : "no free name for \"" + std::string(name) +
                                          "\" is left in the recordings folder \"" + outputFolder_ + "\"");
            return "";
        }
        const std::string target = outputFolder_ + "/" + freeName;
        if (LFileCopyWithoutReplacing(path, target.c_str(), LSourceLink::kCopyWhatItLeadsTo)) {
            *made = true;
            return target;
        }
        if (errno != EEXIST) {
            const int error = errno;
            LLogWarningF("Copying of file %s to %s has failed: %s", path, target.c_str(),
                         std::strerror(error));
            // A folder that takes no file is told as such: the copy's own
            // reason (a name it could not make) would send the user looking
            // for a missing folder.
            const std::string unwritable = WhyFolderIsNotWritable(outputFolder_.c_str());
            NoteTakeRefusal(unwritable.empty() ? "it could not be copied into the recordings folder \"" +
                                                     outputFolder_ + "\": " + std::strerror(error)
                                               : UnwritableFolderText(outputFolder_, unwritable));
            return "";
        }
    }
    NoteTakeRefusal("every free name in the recordings folder \"" + outputFolder_ +
                    "\" was taken before the copy was made");
    return "";
}

bool MainDialog::AddFileToList(const char* path, bool copy, bool select,
                               std::vector<UnlistedRecording>* inPart)
{
    // A file copied in is listed, walked and told as its copy: the source
    // is only looked at, so that nothing of it stands for the copy's row.
    if (copy && !CanReadRecording(path))
        return false;
    std::string listed = path;
    bool made = false;
    if (copy) {
        // A name the list already shows is not added again, not even as a
        // copy under a free name the user never chose: the caller tells the
        // user once for all the files it could not add. The bytes of the
        // name decide; another spelling is another file.
        char own[kLPathSize] = {};
        if (!LPathGetFileName(own, path) || own[0] == '\0' || !IsNameNotInList(own))
            return false;
        listed = PlaceInOutputFolder(path, &made);
        if (listed.empty())
            return false;
    }
    // Only a copy made here goes again when its row cannot be added.
    const auto refuse = [&] {
        if (made)
            unlink(listed.c_str());
        return false;
    };
    int64_t ms = 0;
    std::string unreadPart;
    if (!ReadRecordingDuration(listed.c_str(), &ms, nullptr, &unreadPart))
        return refuse();
    char name[kLPathSize] = {};
    if (!LPathGetFileName(name, listed.c_str()) || name[0] == '\0' || !IsNameNotInList(name))
        return refuse();
    if (made)
        LLogInfoF("File %s loaded and copied into data folder as %s", path, listed.c_str());

    // The row shows the name; the list keeps its bytes, found by the row's id.
    const intptr_t rowId = static_cast<intptr_t>(nextRowId_++);
    if (!recordings_.Add(name, ms, rowId))
        return refuse();
    const int row =
        AddListViewItem(kListId, LUtf8ShownText(name).c_str(), IsMp3FileName(name) ? 1 : 0, rowId);
    if (row < 0) {
        recordings_.Remove(name);
        return refuse();
    }
    SetListViewItemText(kListId, row, LRecordingList::kDurationColumn,
                        recordings_.CellText(name, LRecordingList::kDurationColumn).c_str());
    // The length shown is of the part read: told, so that it never passes
    // for the whole file's.
    if (inPart != nullptr && !unreadPart.empty())
        inPart->push_back({name, unreadPart, true});
    // Rows added while loading are sorted once at the end.
    if (!loading_ && manager != nullptr)
        Sort();
    if (select) {
        if (newFilesSelectedAlone_) {
            DeselectAllListViewRows(kListId);
            newFilesSelectedAlone_ = false;
        }
        const int now = GetListViewRowCount(kListId);
        for (int r = 0; r < now; ++r) {
            if (GetListViewItemData(kListId, r) == rowId)
                SelectListViewRow(kListId, r, true);
        }
    }
    if (!loading_)
        SaveRecordingPageTotals(true);
    return true;
}

// ---- Add, drop ----

void MainDialog::AddFiles()
{
    std::vector<std::string> paths;
    if (!ChooseFilesToAdd(&paths) || paths.empty())
        return;
    char folder[kLPathSize] = {};
    LPathGetFolder(folder, paths.front().c_str());
    LSettingsSetString("Settings", "LoadFromFolder", folder);
    bool failed = false;
    std::vector<UnlistedRecording> inPart;
    for (const std::string& path : paths) {
        char title[kLPathSize] = {};
        LPathGetTitle(title, path.c_str());
        if (std::strlen(title) + outputFolder_.size() >= 259) {
            Tell(path.c_str(), "File Path too long!", LMessageBoxCriticalStyle);
            continue;
        }
        if (!IsRecordingFileName(path.c_str()))
            continue;
        if (!AddFileToList(path.c_str(), true, false, &inPart))
            failed = true;
    }
    if (failed)
        Tell(FilesNotAddedText(outputFolder_).c_str(), kProductTitle, LMessageBoxWarningStyle);
    TellUnlistedRecordings(inPart);
    RequestCapacity(false, true);
}

bool MainDialog::ChooseFilesToAdd(std::vector<std::string>* paths)
{
    char folder[kLPathSize] = {};
    LSettingsGetString("Settings", "LoadFromFolder", "", folder);
    static const char kFilters[] = "Audio Files(*.wav;*.mp3)\0*.wav;*.mp3\0";
    LStringList chosen;
    if (LOpenFilesDialog(GetView(), &chosen, "Locate Audio File(s)", folder, kFilters, "WAV", nullptr,
                         nullptr) != 1)
        return false;
    for (std::uint64_t i = 0; i < chosen.Count(); ++i)
        paths->push_back(chosen.Get(i));
    return true;
}

void MainDialog::OpenDocuments(const std::vector<std::string>& paths)
{
    FollowOutputFolder();
    bool failed = false;
    std::vector<UnlistedRecording> inPart;
    for (const std::string& path : paths) {
        if (!IsRecordingFileName(path.c_str()) || !AddFileToList(path.c_str(), true, false, &inPart))
            failed = true;
    }
    if (failed)
        Tell(FilesNotAddedText(outputFolder_).c_str(), kProductTitle, LMessageBoxWarningStyle);
    TellUnlistedRecordings(inPart);
    RequestCapacity(false, true);
    if (IsVisible())
        UpdateControls();
}

void MainDialog::OnDrop(const LDragInfo& info)
{
    LDropFileList files;
    files.Start(info);
    OnDropFiles(files.names);
}

void MainDialog::OnDropFiles(const std::vector<std::string>& paths)
{
    FollowOutputFolder();
    bool warned = false;
    bool failed = false;
    std::vector<UnlistedRecording> inPart;
    for (const std::string& path : paths) {
        if (!IsRecordingFileName(path.c_str())) {
            if (!warned)
                Tell("Only wav and mp3 files can be added to this list.", kProductTitle,
                     LMessageBoxWarningStyle);
            warned = true;
            continue;
        }
        char folder[kLPathSize] = {};
        LPathGetFolder(folder, path.c_str());
        const bool own = outputFolder_ == folder;
        char name[kLPathSize] = {};
        // A listed row dragged back onto the list is already there.
        if (own && LPathGetFileName(name, path.c_str()) && !IsNameNotInList(name))
            continue;
        if (!AddFileToList(path.c_str(), !own, false, &inPart))
            failed = true;
    }
    // Dropped files that could not be added are told once, as Add File(s) does.
    if (failed)
        Tell(FilesNotAddedText(outputFolder_).c_str(), kProductTitle, LMessageBoxWarningStyle);
    TellUnlistedRecordings(inPart);
    RequestCapacity(false, true);
    UpdateControls();
}

// ---- Remove ----

bool MainDialog::RemoveSelectedFiles(bool ask)
{
    if (GetListViewSelectedCount(kListId) < 1)
        return false;
    // Removed files go to the desktop's trash, from where the user can get
    // them back; only where there is none are they deleted for good.
    const bool toTrash = !LTrashFolderFor(outputFolder_.c_str()).empty();
    if (ask && Ask(toTrash ? kRemoveToTrashQuestion : kRemoveForGoodQuestion, "Confirm Remove", "Remove",
                   "Cancel") != 1)
        return false;
    std::vector<int> rows = SelectedRows();
    std::vector<std::string> failed;
    // From the last row up, so the indices of the rows still to go hold.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::string name = RowName(*it);
        if (name.empty())
            continue;
        const std::string path = recordings_.PathOf(name);
        bool gone = false;
        if (toTrash) {
            const LTrashResult result = LMoveToTrash(path.c_str());
            gone = result == LTrashResult::kTrashed;
            if (gone)
                LLogInfoF("File %s moved to the Trash", path.c_str());
        } else {
            gone = unlink(path.c_str()) == 0;
        }
        if (!gone && !(access(path.c_str(), F_OK) != 0 && errno == ENOENT)) {
            // The file is still there: so is its row.
            failed.push_back(LUtf8ShownText(name.c_str()));
            continue;
        }
        recordings_.Remove(name.c_str());
        DeleteListViewRow(kListId, *it);
    }
    // The keys go on from where the removed rows stood: the row that took
    // the first one's place, or the last row when the list's end went.
    if (const int left = RowCount(); left > 0 && !rows.empty())
        SetListViewCurrentRow(kListId, std::min(rows.front(), left - 1));
    if (!failed.empty()) {
        std::string text = toTrash ? "These files could not be moved to the Trash and stay in the list:"
                                   : "These files could not be deleted and stay in the list:";
        for (const std::string& name : failed)
            text += "\n" + name;
        Tell(text.c_str(), kProductTitle, LMessageBoxCriticalStyle);
    }
    SaveRecordingPageTotals(false);
    RequestCapacity(false, true);
    return failed.empty();
}

void MainDialog::RemoveRowAndFile(const char* name)
{
    const int count = RowCount();
    for (int row = 0; row < count; ++row) {
        if (RowName(row) == name) {
            recordings_.Remove(name);
            DeleteListViewRow(kListId, row);
            break;
        }
    }
    char folder[kLPathSize] = {};
    LPathGetFolder(folder, name);
    // Only a file of the output folder, named by its name alone.
    if (folder[0] == '\0')
        unlink((outputFolder_ + "/" + name).c_str());
    SaveRecordingPageTotals(false);
    RequestCapacity(false, true);
}

// ---- Copy ----

bool MainDialog::ChooseCopyFolder(std::string* folder)
{
    char chosen[kLPathSize] = {};
    // The panel's button takes a verb; the request goes where it is read.
    if (LChooseFolder(GetView(), chosen, "Please select the folder you want to copy songs to.", "Copy") != 1)
        return false;
    *folder = chosen;
    return !folder->empty();
}

void MainDialog::CopySelectedFilesTo()
{
    if (GetListViewSelectedCount(kListId) < 1)
        return;
    std::string folder;
    if (!ChooseCopyFolder(&folder))
        return;
    CopySelectedFilesToFolder(folder.c_str());
}

void MainDialog::CopySelectedFilesToFolder(const char* folder)
{
    if (!IsFolderWritable(folder)) {
        Tell("Cannot copy file(s), the folder is not writable.", kProductTitle, LMessageBoxCriticalStyle);
        return;
    }
    // A copy killed before it could rename its work file left it hidden in
    // the folder, as large as the recording: nobody's now.
    LRemoveStaleFilesBeside((std::string(folder) + "/x").c_str());
    // Every file that did not get there is told, with why, once the others
    // are copied.
    std::vector<std::pair<std::string, std::string>> failures; // shown name, reason
    for (int row : SelectedRows()) {
        const std::string name = RowName(row);
        if (name.empty())
            continue;
        const std::string source = recordings_.PathOf(name);
        const std::string target = std::string(folder) + "/" + name;
        int error = 0;
        bool replace = false;
        struct stat there;
        struct stat own;
        const bool targetFound = stat(target.c_str(), &there) == 0;
        if (targetFound && S_ISDIR(there.st_mode)) {
            // Nothing is asked: a folder is never replaced by a file.
            error = EISDIR;
        } else if (targetFound && stat(source.c_str(), &own) == 0 && own.st_dev == there.st_dev &&
                   own.st_ino == there.st_ino) {
            // The recording's own folder (or a link to the recording under
            // its name): there is nothing to copy and nothing to overwrite,
            // and asking to overwrite the file with itself only alarms.
            failures.emplace_back(LUtf8ShownText(name.c_str()),
                                  "it is already there, it is that file itself");
            continue;
        } else if (LFileExists(target.c_str())) {
            char text[1200];
            std::snprintf(text, sizeof(text),
                          "File \"%s\" already exist in folder \"%s\"! Do you want to overwrite it?",
                          LUtf8ShownText(name.c_str()).c_str(), folder);
            // The file there may be another recording of that name: Return
            // and Escape keep it, and only Overwrite itself replaces it.
            if (Ask(text, "Confirm Overwrite", "Overwrite", "Cancel", 2, 2) != 1)
                continue;
            replace = true;
        }
        // A row that is a link plays the file it leads to: that file's audio
        // is what the copy holds, not a link that leads nowhere from there.
        // Only the file the user agreed to overwrite is replaced: one that
        // another program put under the name while a long copy was being
        // written is kept (EEXIST).
        const auto copy = replace ? &LFileCopy : &LFileCopyWithoutReplacing;
        if (error == 0 && copy(source.c_str(), target.c_str(), LSourceLink::kCopyWhatItLeadsTo))
            continue;
        std::string reason;
        if (error == 0) {
            error = errno;
            reason = NotAFileReason(source);
        }
        if (reason.empty())
            reason = CopyFailureReason(error);
        LLogWarningF("Copying of file %s to %s has failed: %s", source.c_str(), target.c_str(),
                     reason.c_str());
        failures.emplace_back(LUtf8ShownText(name.c_str()), reason);
    }
    if (failures.empty())
        return;
    const std::string shownFolder = LUtf8ShownText(folder);
    std::string text;
    if (failures.size() == 1) {
        text = "The file \"" + failures[0].first + "\" could not be copied to the folder \"" + shownFolder +
               "\": " + failures[0].second + ".";
    } else {
        text = "These files could not be copied to the folder \"" + shownFolder + "\":";
        for (const auto& [name, reason] : failures)
            text += "\n\"" + name + "\": " + reason + ".";
    }
    Tell(text.c_str(), kProductTitle, LMessageBoxCriticalStyle);
}

// ---- Rename ----

void MainDialog::BeginRename()
{
    if (GetListViewSelectedCount(kListId) == 1)
        EditListViewSelectedRow(kListId);
}

void MainDialog::OnBeginEdit(int listId)
{
    (void)listId;
}

void MainDialog::OnEndEdit(int listId, const char* newText)
{
    if (listId == kListId)
        OnRenameEnd(newText);
}

void MainDialog::OnRenameEnd(const char* newText)
{
    const int row = GetListViewFirstSelected(kListId);
    if (row < 0)
        return;
    const std::string oldName = RowName(row);
    if (oldName.empty())
        return;
    // A name that is not UTF-8 comes back from the editor as it was shown:
    // left as it was, it is no new name.
    if (oldName != newText && LUtf8ShownText(oldName.c_str()) == newText)
        return;
    std::string newName;
    const RenameCheck check =
        PlanRecordingRename(outputFolder_.c_str(), oldName.c_str(), newText, &InListCallback, this, &newName);
    if (check == RenameCheck::kNothing)
        return;
    if (check != RenameCheck::kRename) {
        Tell(RenameRefusalText(check), kProductTitle, LMessageBoxWarningStyle);
        return;
    }
    const std::string from = outputFolder_ + "/" + oldName;
    const std::string to = outputFolder_ + "/" + newName;
    if (!RenameWithoutReplacing(from.c_str(), to.c_str())) {
        TellRenameFailure(oldName, errno);
        return;
    }
    recordings_.Rename(oldName.c_str(), newName);
    ShowRowEntry(row);
    RequestCapacity(false, true);
}

// A file that another program (or a second copy of this one) moved away
// since the list was read is said to be gone, and the list shows the folder
// as it is now; any other failure keeps the usual advice and adds the
// system's reason.
void MainDialog::TellRenameFailure(const std::string& oldName, int error)
{
    if (error == ENOENT && access((outputFolder_ + "/" + oldName).c_str(), F_OK) != 0) {
        const std::string text = "The file \"" + LUtf8ShownText(oldName.c_str()) +
                                 "\" could not be renamed: it is no longer in the recordings folder. Another "
                                 "program may have moved, renamed or removed it.";
        LLogWarning(text.c_str());
        Tell(text.c_str(), "Warning", LMessageBoxWarningStyle);
        // Read again once the edit has ended: this runs inside the end of
        // the row's edit, whose editor a reload now would take away from
        // under the list, which still closes it afterwards.
        RequestListReload();
        return;
    }
    // A file put under the new name after it was looked at.
    const std::string reason =
        error == EEXIST ? "a file of that name is there now" : CopyFailureReason(error);
    const std::string text =
        "Unable to rename file. Please make sure file name is valid and not already in use.\n\n" + reason +
        ".";
    Tell(text.c_str(), "Warning", LMessageBoxWarningStyle);
}

void MainDialog::RememberRenameSource()
{
    const int row = GetListViewFirstSelected(kListId);
    renameSource_ = row >= 0 ? RowName(row) : std::string();
}

void MainDialog::RenameRememberedFile()
{
    const int row = GetListViewFirstSelected(kListId);
    if (renameSource_.empty() || row < 0)
        return;
    // The row still shows its file's own name: nothing to rename to.
    if (RowText(row) == LUtf8ShownText(renameSource_.c_str())) {
        renameSource_.clear();
        return;
    }
    char title[kLPathSize] = {};
    LPathGetTitle(title, RowText(row).c_str());
    char safe[kLPathSize] = {};
    if (title[0] == '\0' || !LMakeSafeFileName(title, safe))
        return;
    char extension[kLPathSize] = {};
    LPathGetExtension(extension, renameSource_.c_str());
    std::string name = safe;
    if (name.find(extension) == std::string::npos)
        name += extension;
    const std::string from = outputFolder_ + "/" + renameSource_;
    const std::string to = outputFolder_ + "/" + name;
    if (from != to)
        RenameWithoutReplacing(from.c_str(), to.c_str());
    renameSource_.clear();
    ReloadList();
}

// ---- Play, join, split ----

void MainDialog::PlaySelectedFile()
{
    const int row = GetListViewFirstSelected(kListId);
    if (row < 0 || GetListViewSelectedCount(kListId) > 1)
        return;
    const std::string path = RowPath(row);
    if (!LFileExists(path.c_str())) {
        // Named as the list shows it: the bytes of a name that is not UTF-8
        // would not show in the box.
        const std::string text = "This music file path: " + LUtf8ShownText(path.c_str()) +
                                 " doesn't exist! It must have been removed by another program.";
        Tell(text.c_str(), kProductTitle, LMessageBoxCriticalStyle);
        ReloadList();
        return;
    }
    if (!RunPlayWindow(path.c_str()))
        Tell("Cannot play the selected file.", kProductTitle, LMessageBoxCriticalStyle);
}

void MainDialog::JoinSelectedFiles()
{
    const int selected = GetListViewSelectedCount(kListId);
    if (RowCount() < 1 || selected < 2)
        return;
    if (selected > 3) {
        Tell("You cannot select more than 3 files to join at the one time.", kProductTitle,
             LMessageBoxWarningStyle);
        return;
    }
    JoinFilesArgs args;
    args.outputFolder = outputFolder_;
    bool missing = false;
    for (int row : SelectedRows()) {
        const std::string path = RowPath(row);
        if (LFileExists(path.c_str())) {
            args.inputs.push_back(path);
        } else {
            missing = true;
            LLogErrorF(
                "The specified file \"%s\" does not exist. It may have been moved, renamed or deleted.",
                path.c_str());
        }
    }
    if (args.inputs.empty()) {
        Tell("The files you have selected to join do not appear to exist. They may have been renamed, moved "
             "or "
             "deleted.",
             kProductTitle, LMessageBoxCriticalStyle);
        return;
    }
    LJoinFilesTask task("Joining Files", args);
    const int result = static_cast<int>(task.Run(GetView()));
    // A failed MP3 leaves the joined sound as a WAV under a free name: it is
    // the user's result as much as the MP3 would have been.
    if (!args.outputPath.empty()) {
        AddFileToList(args.outputPath.c_str(), false, false);
        RequestCapacity(false, true);
    }
    if (result == 0) {
        if (missing)
            Tell("One or more of the files you have selected to join do not appear to exist. They may have "
                 "been "
                 "renamed, moved or deleted. See the Quorin Dizer od OD Udivezeve Logs for more information.",
                 kProductTitle, LMessageBoxWarningStyle);
        return;
    }
    std::string text = "Error: File Join FAILED";
    if (!args.outputPath.empty()) {
        char name[kLPathSize] = {};
        char folder[kLPathSize] = {};
        LPathGetFileName(name, args.outputPath.c_str());
        LPathGetFolder(folder, args.outputPath.c_str());
        text += "\n\nThe joined file could not be made an MP3. It was kept as a WAV file, \"" +
                LUtf8ShownText(name) + "\" in the folder \"" + LUtf8ShownText(folder) + "\", and is listed.";
    }
    LLogWarning(text.c_str());
    Tell(text.c_str(), kProductTitle, LMessageBoxCriticalStyle);
}

bool MainDialog::SplitFile(const char* path, const std::vector<int64_t>& points)
{
    if (!LFileExists(path)) {
        const std::string text = "The specified file \"" + LUtf8ShownText(path) +
                                 "\" does not exist. It may have been moved, renamed or deleted.";
        LLogError(text.c_str());
        Tell(text.c_str(), kProductTitle, LMessageBoxCriticalStyle);
        return false;
    }
    if (splitRunning_) {
        Tell("Please wait for the current splitting process to finish.", kProductTitle,
             LMessageBoxWarningStyle);
        return false;
    }
    // Tracks of an MP3 are MP3s: the encoder must be there first.
    if (HasExtensionNoCase(path, ".mp3") && !EnsureMp3EncoderInstalled(GetView()))
        return false;
    splitRunning_ = true;
    LSplitFileTask task("Splitting Files", path, points);
    const int result = static_cast<int>(task.Run(GetView()));
    splitRunning_ = false;
    lastSplitFiles_ = result == 0 ? task.Written() : std::vector<std::string>();
    if (result == 0) {
        ReloadList();
        return true;
    }
    if (result != 1) {
        // The tracks finished before the failure (a full disk, most often)
        // go again: the recording is still whole, and a second try would
        // otherwise add another set beside them. One that cannot be removed
        // is listed, and the user is told which.
        std::string removed, kept;
        for (const std::string& track : task.Written()) {
            char name[kLPathSize] = {};
            LPathGetFileName(name, track.c_str());
            if (unlink(track.c_str()) == 0 || errno == ENOENT) {
                removed += std::string("\n") + name;
            } else {
                kept += std::string("\n") + name;
                AddFileToList(track.c_str(), false, false);
            }
        }
        std::string text = "Error: File Split Failed";
        if (!removed.empty())
            text += "\n\nThe tracks already written were removed; the recording is unchanged:" + removed;
        if (!kept.empty())
            text += "\n\nThese tracks could not be removed and are listed:" + kept;
        LLogWarning(text.c_str());
        Tell(text.c_str(), kProductTitle, LMessageBoxCriticalStyle);
    }
    return false;
}

// ---- Order and selection ----

void MainDialog::MoveSelectedRow(int delta)
{
    if (GetListViewSelectedCount(kListId) != 1)
        return;
    const int source = GetListViewFirstSelected(kListId);
    const int target = source + delta;
    if (source < 0 || target < 0 || target >= RowCount())
        return;
    // From now on the list keeps the user's order: a click on a column
    // header no longer sorts it (a list without its sorter would otherwise
    // still sort by the texts), so a stray click cannot undo the user's work.
    ClearListViewSorter(kListId);
    SetListViewHeaderSortable(kListId, false);
    SwapRows(source, target);
    SelectListViewRow(kListId, target, true);
    SelectListViewRow(kListId, source, false);
}

void MainDialog::SwapRows(int a, int b)
{
    // The rows trade their ids; each then shows its listed file as the list
    // holds it, not a copy of the other row's text.
    const intptr_t dataA = GetListViewItemData(kListId, a);
    SetListViewItemData(kListId, a, GetListViewItemData(kListId, b));
    SetListViewItemData(kListId, b, dataA);
    ShowRowEntry(a);
    ShowRowEntry(b);
}

void MainDialog::SelectAllFiles()
{
    const int count = RowCount();
    for (int row = 0; row < count; ++row)
        SelectListViewRow(kListId, row, true);
    EnableMenuItem(kCmdRemoveFiles, true);
    EnableMenuItem(kCmdCopyTo, true);
}

// ---- Sibling programs and folders ----

void MainDialog::EditInTessary()
{
    const int row = GetListViewFirstSelected(kListId);
    if (row >= 0) {
        OpenFileInTessary(GetView(), RowPath(row), true);
    } else if (LSendFileToRelatedProgram(this, "Tessary", "-restore", false, "Run Tessary") ==
               LSendFileResult::NotTaken) {
        LRunRelatedProgramDialog(this, "Run Tessary", "Tessary", std::string(), false);
    }
    // The editor may have changed the files.
    ReloadList();
}

bool MainDialog::OpenFileInTessary(LViewHandle parent, const std::string& argument, bool wait)
{
    (void)parent;
    switch (LSendFileToRelatedProgram(this, "Tessary", argument.c_str(), false, "Run Tessary")) {
    case LSendFileResult::HandedOver:
        return true;
    case LSendFileResult::Refused: {
        const LRelatedMessage refusal = LHandOverRefusal("Tessary", argument.c_str());
        Tell(refusal.text.c_str(), refusal.line.c_str(), LMessageBoxWarningStyle);
        return false;
    }
    case LSendFileResult::NotTaken:
        break;
    }
    return LRunRelatedProgramDialog(this, "Run Tessary", "Tessary", argument, wait) == 0;
}

namespace {

void SendSelectedTo(MainDialog* window, const char* program)
{
    char title[64];
    std::snprintf(title, sizeof(title), "Run %s", program);
    if (window->RowCount() == 0) {
        LRunRelatedProgramDialog(window, title, program, std::string(), false);
        return;
    }
    const std::vector<int> rows = window->SelectedRows();
    for (int row : rows) {
        if (LRunRelatedProgramDialog(window, title, program, window->RowPath(row), false) != 0)
            return;
    }
    if (rows.empty())
        LRunRelatedProgramDialog(window, title, program, std::string(), false);
}

} // namespace

void MainDialog::SendFilesToPyrocastelle()
{
    SendSelectedTo(this, "Pyrocastelle");
}

void MainDialog::SendFilesToCorvane()
{
    SendSelectedTo(this, "Corvane");
}

void MainDialog::RevealOutputFolder()
{
    if (!LRevealFolderInFinder(outputFolder_.c_str()))
        Tell(CannotOpenFolderText(outputFolder_.c_str()).c_str(), kProductTitle, LMessageBoxWarningStyle);
}

void MainDialog::RevealLogsFolder()
{
    char folder[kLPathSize] = {};
    if (LGetLogsFolder(folder) && !LRevealFolderInFinder(folder))
        Tell(CannotOpenFolderText(folder).c_str(), kProductTitle, LMessageBoxWarningStyle);
}

// ---- Totals ----

std::vector<std::string> MainDialog::SelectedNames() const
{
    std::vector<std::string> names;
    for (int row : SelectedRows())
        names.push_back(RowName(row));
    return names;
}

void MainDialog::SaveRecordingPageTotals(bool selectedOnly)
{
    const std::vector<std::string> selected = selectedOnly ? SelectedNames() : std::vector<std::string>();
    const LRecordingList::Totals totals = recordings_.Sum(selectedOnly ? &selected : nullptr);
    char text[64] = {};
    LFormatDurationCs(&totals.ms, text);
    LSettingsSetString("RecordingPage", "TotalTime", text);
    LSettingsSetInt("RecordingPage", "TotalSize", totals.bytes);
}

std::string MainDialog::ComputeDiscTotal()
{
    char text[64] = {};
    if (LSettingsGetInt("OutputFormat", "OutputFormatNum", 0) == 4) {
        // An audio disc's time is what a burn would take, the selected rows
        // or all when none is, each as its row shows it.
        const bool selectedOnly = GetListViewSelectedCount(kListId) > 0;
        const std::vector<std::string> selected = selectedOnly ? SelectedNames() : std::vector<std::string>();
        const LRecordingList::Totals totals = recordings_.Sum(selectedOnly ? &selected : nullptr);
        LFormatDurationCs(&totals.shownMs, text);
        LSettingsSetString("RecordingPage", "TotalTime", text);
        return text;
    }
    // The size is that of every listed file as it is now. Counting the
    // selected rows only made the total follow the selection: a recovered
    // or finished recording is selected when it is listed, and the bar then
    // showed that one file's size as the list's. The sum is not stored as
    // "TotalSize": that is what the next burn counts (the rows chosen for
    // it, stored before burning), and a refresh while the Burn Audio window
    // is open would otherwise put the whole list's size in its place.
    const LRecordingList::Totals totals = recordings_.Sum(nullptr);
    std::snprintf(text, sizeof(text), "%5.3f MB", static_cast<double>(totals.bytes) / 1048576.0);
    return text;
}

#include "app/program/MainDialog.h"

#include "app/program/LProgramCommands.h"
#include "app/program/RecordingFiles.h"
#include "app/program/menus/LApplicationMenus.h"
#include "app/program/menus/LMainMenuTable.h"
#include "app/program/preferences/OutputFolders.h"
#include "app/program/preferences/PreferenceChanges.h"
#include "app/program/recording/SessionTakes.h"
#include "app/program/startup/LAcceleratorTables.h"
#include "app/program/wizard/WizardFolders.h"
#include "app/queue/JobOutputFile.h"
#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueWorker.h"
#include "app/queue/QueueNotices.h"
#include "audio/effects/LRestorationTasks.h"
#include "burn/disc/LBurnResult.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileExists.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LMainMenu.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LScreens.h"
#include "gui/framework/LViewGlue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The notification interface of the window: the worker's poster and the
// capacity thread post here from their threads; delivery runs on the main
// thread and reaches the window while it is attached. Shared with the
// poster, so a notice posted while the window goes finds no window rather
// than a dangling one.
class MainNoticeRelay : public LQueuedNotifyDataHandler
{
public:
    explicit MainNoticeRelay(MainDialog* owner) : owner_(owner) {}
    ~MainNoticeRelay() override { TearDownNotify(); }
    void Detach()
    {
        owner_ = nullptr;
        TearDownNotify();
    }

protected:
    void EvNotifyData(uint32_t code, const void* bytes, uint64_t length) override
    {
        if (owner_ != nullptr)
            owner_->DeliverQueuedNotice(code, bytes, length);
    }

private:
    MainDialog* owner_;
};

namespace {

// The notice as it travels: the percent (4 bytes, little-endian), then the text.
std::vector<uint8_t> EncodeNotice(const QueueNotice& notice)
{
    std::vector<uint8_t> bytes(4 + notice.text.size() + 1, 0);
    const uint32_t percent = static_cast<uint32_t>(notice.percent);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(percent >> (8 * i));
    std::memcpy(bytes.data() + 4, notice.text.data(), notice.text.size());
    return bytes;
}

const LVColDynamicGlobal kListColumns[] = {
    {"Recorded File", 100, 0, true},
    {"File Duration(H:MM:SS)", 30, 0, false},
    {nullptr, 0, 0, false},
};

// The toolbar: command, image, label, tooltip; two separators.
const LToolBar::ToolBarItem kToolBarItems[] = {
    {0, kCmdOpenRecordingWizard, 341, "Wizard", "Wizard",
     "Calibrate your recording setup with the Quorin Wizard"},
    {0, kCmdStartRecordingSession, 340, "Record", "Record", "Start a recording session"},
    {LToolBar::kSeparator, 0, 0, "Separator1", "", ""},
    {0, kCmdLaunchTessary, 349, "Tessary", "Tessary",
     "Launch Tessary Sound Editor (and load the first selected file)."},
    {0, kCmdBurnAudioCd, 342, "BurnAudio", "Burn Audio", "Burn file(s) to an Audio CD"},
    {0, kCmdPlayFile, 343, "Play", "Play", "Play the selected file and access options for track splitting"},
    {LToolBar::kSeparator, 0, 0, "Separator2", "", ""},
    {0, kCmdOpenMusicFolder, 344, "MusicFolder", "Music Folder", "Open music folder"},
    {0, kCmdPreferences, 348, "Preferences", "Preferences", "Access further options for Quorin"},
};

struct ContextItem
{
    int32_t command;
    const char* title;
};

const ContextItem kContextMenu[] = {
    {kCmdEditTag, "Edit &Tag..."},
    {kCmdEditSelectedTags, "Edit Selected Ta&gs..."},
    {0, nullptr},
    {kCmdEditWithTessary, "&Edit file with Tessary"},
    {kCmdAddFiles, "&Add File(s)..."},
    {kCmdRemoveFiles, "Re&move File(s)"},
    {kCmdCopyTo, "&Copy To..."},
    {kCmdRenameFile, "Re&name File"},
    {kCmdPlayFile, "&Play File"},
    {kCmdJoinFiles, "&Join Files"},
    {0, nullptr},
    {kCmdMoveFileUp, "Move Selected File &Up"},
    {kCmdMoveFileDown, "Move Selected File &Down"},
    {0, nullptr},
    {kCmdSelectAll, "&Select All"},
};

const uint32_t kRegisteredMessages[] = {
    kMainMsgOpenWizard,         kMainMsgProgress,        kMainMsgJobDone,        kMainMsgByProductDone,
    kMainMsgSplitFile,          kMainMsgJobQueued,       kMainMsgBurnWhenDone,   kMainMsgMinimize,
    kMainMsgEraseDisc,          kMainMsgRemoveNamedFile, kMainMsgOpenSession,    kMainMsgRecordingState,
    kMainMsgRecordingDiscarded, kMainMsgReloadList,      kMainMsgRemoveSelected, kMainMsgBurnAfterSession};

constexpr int kTimerBurnAudio = 2;
constexpr int kTimerBurnData = 3;
constexpr int kTimerLoad = 4;
constexpr int kTimerOfferWizard = 5;
constexpr int kTimerReloadList = 6;
constexpr int kTimerFollowFolder = 7;
constexpr int kTimerLengthsSettled = 8;

} // namespace

namespace {

// Called on the thread that walks the listed MP3s: the rows are the main
// window's, so the news goes to it as a message.
void PostLengthsSettled()
{
    PostMainWindowMessage(kMainMsgLengthsSettled, "", 0);
}

} // namespace

MainDialog::MainDialog(ProcessQueueWorker& worker)
    : worker_(worker), relay_(std::make_shared<MainNoticeRelay>(this))
{
    SetOwner(this);
    SetRecordingLengthsSettledHandler(&PostLengthsSettled);
}

MainDialog::MainDialog() : MainDialog(TheProcessQueueWorker()) {}

MainDialog::~MainDialog()
{
    SetRecordingLengthsSettledHandler(nullptr);
    capacityThread_.StopAndWait();
    relay_->Detach();
    if (IsWindow())
        DestroyWindow();
}

namespace {

std::string DiscardedQueueText(const std::vector<std::string>& sources)
{
    std::string text = "The files left to be processed by an earlier run were not converted: Quorin ended "
                       "several times while it processed them, so they were taken off the queue.";
    std::vector<std::string> kept;
    for (const std::string& source : sources)
        if (LFileExists(source.c_str()))
            kept.push_back(source);
    if (kept.empty())
        return text;
    text += kept.size() == 1 ? " The recording is kept as:" : " The recordings are kept as:";
    const std::size_t shown = std::min<std::size_t>(kept.size(), 5);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\r\n\"" + kept[i] + "\"";
    if (kept.size() > shown)
        text += "\r\nand " + std::to_string(kept.size() - shown) + " more.";
    text += "\r\nAdd them to the list to convert them again.";
    return text;
}

} // namespace

namespace {

// A recordings folder that takes no file is told at start, before a
// recording or a Wizard run finds out at its end.
std::string UnwritableFolderAtStartText(const std::string& folder)
{
    const std::string why = WhyFolderIsNotWritable(folder.c_str());
    if (why.empty())
        return "";
    LLogWarningF("The recordings folder %s cannot be written: %s", folder.c_str(), why.c_str());
    return "Your recordings folder \"" + folder + "\" cannot be written: " + why +
           ".\r\n\r\nNo recording, Wizard track or added file can be put there: the Wizard keeps its "
           "tracks in its working folder, and files you add stay where they are. Choose another folder in "
           "Preferences > General, or make this one writable.";
}

} // namespace

// ---- Initialisation ----

bool MainDialog::TakeOutputFolderFromSettings()
{
    char folder[kLPathSize] = {};
    GetAppOutputFolder(folder);
    if (outputFolder_ == folder)
        return false;
    if (!outputFolder_.empty()) {
        LLogInfoF("The output folder is now %s (was %s)", folder, outputFolder_.c_str());
        leftOutputFolders_.insert(outputFolder_);
    }
    leftOutputFolders_.erase(folder);
    outputFolder_ = folder;
    recordings_.SetFolder(outputFolder_);
    if (!outputFolder_.empty())
        LCreateFolderPath(folder);
    return true;
}

// The list shows one folder: the one the settings name. A folder changed
// elsewhere (the preferences, another window) is followed before any
// command acts on the rows or brings a file in, so that nothing goes to or
// is taken from the folder the user left.
void MainDialog::FollowOutputFolder()
{
    char folder[kLPathSize] = {};
    GetAppOutputFolder(folder);
    if (outputFolder_ != folder && !loading_)
        ReloadList();
}

// Another copy of the program (in another session on this home) may have
// chosen another recordings folder meanwhile: the list follows it when the
// user comes back to this window, not only at the next command, so that it
// shows the folder new recordings go to. Not while a box or window of this
// copy is up: it may act on the rows it was opened over. Left to a timer, as
// the reload runs a progress window that should not open inside the
// window's activation.
void MainDialog::OnActivate()
{
    if (LGetModalDepth() == 0)
        SetTimer(kTimerFollowFolder, 0);
}

void MainDialog::OnCreate()
{
    TakeOutputFolderFromSettings();
    RemoveDeadWorkingFiles();

    CreateToolBar();
    int keyCount = 0;
    const LKeyToCommandMap* keys = AcceleratorTable(&keyCount);
    LSetupMenus(*this, LMainMenuTable, kMainMenuTableCount, keys, static_cast<size_t>(keyCount));
    static const LHelpLinkEntry kHelpLinks[] = {{"&Video Tutorials", "quorin/tutorial"}, {nullptr, nullptr}};
    helpLinks_.Create(kHelpLinks, keys, keyCount);
    CreateList();

    // The worker's notices come to this window through the relay.
    std::weak_ptr<MainNoticeRelay> weak = relay_;
    QueueReporter().SetPoster([weak](const QueueNotice& notice) {
        if (auto relay = weak.lock()) {
            const std::vector<uint8_t> bytes = EncodeNotice(notice);
            relay->PostNotifyData(static_cast<uint32_t>(notice.code), bytes.data(), bytes.size());
        }
    });
    for (uint32_t id : kRegisteredMessages)
        LInterWinMessageHandler::Register(this, static_cast<int>(id));
    LDragDropHandler::Register(this, this);
    SetDiscInsertedCommand(kMainMsgDiscInserted);
    SetDiscEjectedCommand(kMainMsgDiscEjected);

    // A take queued before the recordings folder changed goes to the new
    // one, once.
    worker_.SetJobPreparer(FollowRecordingsFolder);
    // Jobs left in the queue by an earlier run are resumed; the count is of
    // the jobs this run queues, so it starts at 0.
    const QueueResume resumed = worker_.OpenQueue(kQueueStopKeepJob, true);
    filesBeingProcessed_ = 0;
    // Session recordings that an earlier run did not finish (it was killed,
    // or its queue could not take them) go through the queue now; their
    // notices count them in as any queued job.
    recoveredTakesText_ = RecoveredTakesText(RecoverSessionTakes(worker_));
    // A queue given up after start-ups that all ended while it ran is no
    // log line only: the user learns that those files were not converted
    // and where the recordings are.
    if (resumed == QueueResume::kDiscardedCrashes) {
        const std::string text = DiscardedQueueText(worker_.DiscardedSources());
        recoveredTakesText_ = recoveredTakesText_.empty() ? text : text + "\r\n\r\n" + recoveredTakesText_;
    }
    folderTooLongText_ = StoredFolderTooLongText();
    if (const std::string unwritable = UnwritableFolderAtStartText(outputFolder_); !unwritable.empty())
        folderTooLongText_ += (folderTooLongText_.empty() ? "" : "\r\n\r\n") + unwritable;
    LLogInfo("Quorin Dizer od OD Udivezeve Started");

    const uint32_t single[] = {LStatusBar::kRestOfWidth};
    statusBar_.SetParts(1, single);
    SetStatus(0, "Quorin 3.00");
    SetStatus(1, "");
    SetStatus(2, "No Files Queued");

    SetTimer(kTimerLoad, 500);
    capacityThread_.SetTarget(relay_.get());
    capacityThread_.Start(LDiscCapacityThread::kPriority);
}

std::string MainDialog::StoredFolderTooLongText() const
{
    std::string text = StoredRecordingsFolderTooLongText();
    // A copies folder taken before Preferences counted a copy's longest
    // name (or one edited by hand) would leave copies missing with only the
    // log to say so.
    char copyFolder[kLPathSize] = {};
    if (PreferenceFlagOn("OutputFormat", "MakeCopy") &&
        LSettingsGetString("OutputFormat", "OutputFolder", "", copyFolder) && copyFolder[0] != '\0') {
        char nameTemplate[kLPathSize] = {};
        StoredOutputNameTemplate(nameTemplate);
        if (const std::string room = CopyFolderRoomText(copyFolder, nameTemplate); !room.empty()) {
            if (!text.empty())
                text += "\r\n\r\n";
            text += "The make copies to folder in the preferences, \"" + std::string(copyFolder) +
                    "\", is too long for the names of the copies: " + room +
                    ".\r\n\r\nA copy whose name does not fit there is not made. Choose a shorter folder for "
                    "\"Make copy to:\" in Preferences > Audio Settings.";
        }
    }
    return text;
}

std::string MainDialog::StoredRecordingsFolderTooLongText() const
{
    // A stored folder too long for a path is not cut into another folder:
    // the default is in use, and the user learns why before looking for
    // the recordings.
    if (const std::string tooLong = StoredAppOutputFolderTooLong(); !tooLong.empty())
        return "The recordings folder in the preferences is " + std::to_string(tooLong.size()) +
               " bytes long, more than a path may be (" + std::to_string(kLPathMaxLength) + " bytes): \"" +
               tooLong + "\".\r\n\r\nQuorin uses \"" + outputFolder_ +
               "\" instead. Choose a shorter folder in Preferences > General.";
    // One that Preferences took before it counted every name written there
    // (or one edited by hand) stays in use: it may hold the user's
    // recordings. The user learns why a recording or a Wizard track may not
    // land in it.
    char nameTemplate[kLPathSize] = {};
    StoredOutputNameTemplate(nameTemplate);
    const OutputFolderNames names = LongestNamesInOutputFolder(nameTemplate);
    if (OutputFolderHoldsNames(outputFolder_.c_str(), names))
        return "";
    return "The recordings folder in the preferences, \"" + outputFolder_ +
           "\", is too long for the names Quorin writes into it. " + FolderRoomText(outputFolder_, names) +
           ".\r\n\r\nA recording or a Wizard track whose name does not fit there is kept where it was "
           "made, and you are told where. Choose a shorter folder in Preferences > General.";
}

// The hidden working files of a job (a conversion, a split, a join, an
// image) are removed by the job itself; those of a process that was killed
// would stay for good, a gigabyte at a time. Those whose writer is gone go
// at every start; a live writer's are left to it.
void MainDialog::RemoveDeadWorkingFiles()
{
    std::vector<std::string> folders{outputFolder_};
    char copyFolder[kLPathSize] = {};
    if (LSettingsGetString("OutputFormat", "OutputFolder", "", copyFolder) && copyFolder[0] != '\0')
        folders.emplace_back(copyFolder);
    const WizardFolders wizard;
    folders.push_back(wizard.Recording());
    folders.push_back(wizard.Save());
    for (const std::string& folder : folders)
        if (!folder.empty())
            RemoveStaleJobFiles(folder.c_str());
}

void MainDialog::CreateToolBar()
{
    int count = 0;
    const LKeyToCommandMap* keys = AcceleratorTable(&count);
    // The program's own items follow: Share, the suite of the maker's other
    // programs, Help.
    toolBar_.CreateWithShareMenu(this, kToolBarItems, static_cast<int>(std::size(kToolBarItems)), keys,
                                 count);
    toolBar_.Show(toolBar_.StoredVisibility(true));
}

void MainDialog::CreateList()
{
    LListFlags flags;
    flags.sortableHeader = true;
    flags.editable = true;
    AddListViewNoRect(kListId, flags);
    // The rows are the window's content, read at a glance from a distance:
    // the system face at 14 points rather than the small text other lists
    // use. The column titles keep their own size.
    CreateFont(&listFont_, nullptr, 0, 0, 0, 0, kListFontPoints);
    SetControlFont(GetControl(kListId), &listFont_);
    SetListViewColumns(kListId, kListColumns, "MainList");
    SetListViewDefaultText(kListId, kEmptyListText);
    const int images[] = {363, 363, 0};
    SetListViewImages(kListId, images);
    SetListViewAlternatingRows(kListId);
    LListViewLabelEditHandler::Attach(this, kListId);
    sortColumn = LSettingsGetInt("MainList", "SortColumn", 0);
    LListViewSorter::AttachAndSort(this, kListId);
    SetListViewColumnEditable(kListId, 0, true);
    SetListViewColumnEditable(kListId, 1, false);
    SetListViewRightClickCommand(kListId, kCmdListContextMenu);
    SetListViewClickCommand(kListId, kCmdListClicked);
    SetListViewDoubleClickCommand(kListId, kCmdPlayFile);
    // The keyboard starts in the list, the window's work: arrows choose a
    // recording, Return plays it. Left to the toolkit, the focus fell on the
    // first toolbar button or on the list depending on when the window was
    // first activated, and the visible focus frame showed on either.
    SetFocus(kListId);
}

void MainDialog::OnDestroy()
{
    KillAllTimers();
    LDragDropHandler::Unregister(this, this);
    QueueReporter().SetPoster({});
    LInterWinMessageHandler::Unregister();
    capacityThread_.StopAndWait();
    if (HasControl(kListId)) {
        SaveListViewColumnWidths(kListId);
        LSettingsSetInt("MainList", "SortColumn", manager != nullptr ? manager->GetSortColumn() : sortColumn);
        ReleaseListView(kListId);
    }
    // The jobs still queued stay for the next start, and so do the lengths
    // of the recordings listed.
    worker_.Shutdown();
    SaveRecordingDurations(0);
    LMainWindow::OnDestroy();
}

bool MainDialog::CanCancel()
{
    if (!IsQuitting())
        return true;
    // The queue outlives the program (OnDestroy keeps it and the next start
    // resumes it), so quitting loses no file: the question says so rather
    // than warning of a loss that does not happen.
    if (filesBeingProcessed_ > 0) {
        if (Ask("Warning! You have some files that are still to be processed! If you exit Quorin Dizer od OD "
                "Udivezeve now, those files will be processed the next time you start it. Continue?",
                kProductTitle, "Exit and Process Later", "Cancel") != 1)
            return false;
    }
    if (burning_ || erasing_) {
        if (Ask("Quorin is in burning/erasing progress, exit now may cause corrupted disk, do you want to "
                "exit "
                "now?",
                kProductTitle, "Exit now", "Don't exit") != 1)
            return false;
    }
    if (recording_ || wizardRunning_) {
        if (Ask("Quorin is in recording progress, do you want to discard the recording and exit now?",
                kProductTitle, "Exit now", "Don't exit") != 1)
            return false;
    }
    return true;
}

// ---- Layout ----

void MainDialog::OnResize(int width, int height)
{
    const uint32_t edges[] = {static_cast<uint32_t>(width / 2), static_cast<uint32_t>(width * 2 / 3),
                              LStatusBar::kRestOfWidth};
    const int bottom = LGetStatusBarHeight(GetView());
    SetControlRect(LStatusBar::kControlId, 0, std::max(0, height - bottom), width, bottom);
    statusBar_.SetParts(3, edges);
    const int top = LGetToolbarHeight(GetView());
    SetControlRect(kListId, 0, top, width, std::max(0, height - top - bottom));
    ResizeListViewColumns(kListId, 2, 0, 300);
}

// ---- Status bar ----

void MainDialog::SetStatus(int part, const std::string& text)
{
    if (part < 0 || part > 2)
        return;
    statusTexts_[part] = text;
    statusBar_.SetText(text.c_str(), static_cast<unsigned>(part));
}

std::string MainDialog::StatusText(int part) const
{
    return part >= 0 && part <= 2 ? statusTexts_[part] : std::string();
}

// ---- Commands and their states ----

const LKeyToCommandMap* MainDialog::AcceleratorTable(int* count) const
{
    *count = kMainAcceleratorCount;
    return LMainAcceleratorTable;
}

MainListState MainDialog::ListState() const
{
    MainListState state;
    state.count = GetListViewRowCount(kListId);
    state.selected = GetListViewSelectedCount(kListId);
    state.first = GetListViewFirstSelected(kListId);
    return state;
}

void MainDialog::UpdateControls()
{
    const MainListState state = ListState();
    for (const int32_t* command = kMainListCommands; *command != 0; ++command) {
        const bool enable = MainCommandEnabled(*command, state);
        EnableMenuItem(*command, enable);
        contextMenu_.EnableItem(*command, enable);
    }
    toolBar_.EnableItem(kCmdBurnAudioCd, MainCommandEnabled(kCmdBurnAudioCd, state));
    toolBar_.EnableItem(kCmdPlayFile, MainCommandEnabled(kCmdPlayFile, state));
}

void MainDialog::ShowContextMenu()
{
    if (contextMenu_.Native() == nullptr) {
        contextMenu_.Create(this, "");
        // The items show the keys that run them, as the main menu does.
        int keys = 0;
        const LKeyToCommandMap* table = AcceleratorTable(&keys);
        contextMenu_.SetAccelerators(table, keys);
        for (const ContextItem& item : kContextMenu) {
            if (item.command == 0)
                contextMenu_.AddSeparator();
            else
                contextMenu_.AddItem(item.command, item.title);
        }
    }
    UpdateControls();
    double x = 0, y = 0;
    LGetContextMenuOrigin(GetControl(kListId), &x, &y);
    contextMenu_.TrackPopup(this, true, x, y);
}

// The takes of a session come to the list as their jobs end, while the
// session runs or after: the first of them takes the selection over.
void MainDialog::OpenRecordingSession()
{
    newFilesSelectedAlone_ = true;
    RunRecordingSession();
}

void MainDialog::OnCommand(int command, int extra)
{
    FollowOutputFolder();
    switch (command) {
    case kCmdOpenRecordingWizard:
    case kMainMsgOpenWizard:
        OpenRecordingWizard();
        break;
    case kCmdStartRecordingSession:
        OpenRecordingSession();
        break;
    case kCmdAddFiles:
        AddFiles();
        break;
    case kCmdRemoveFiles:
        RemoveSelectedFiles(true);
        break;
    case kCmdCopyTo:
        CopySelectedFilesTo();
        break;
    case kCmdEditWithTessary:
        if (GetListViewSelectedCount(kListId) == 1)
            EditInTessary();
        break;
    case kCmdRenameFile:
        BeginRename();
        break;
    case kCmdPlayFile:
        PlaySelectedFile();
        break;
    case kCmdJoinFiles:
        JoinSelectedFiles();
        break;
    case kCmdSelectAll:
        SelectAllFiles();
        break;
    case kCmdBurnAudioCd:
        OnBurnCommand();
        break;
    case kCmdOpenMusicFolder:
    case kCmdViewRecordingsFolder:
        RevealOutputFolder();
        break;
    case kCmdPreferences:
        Preferences();
        break;
    case kCmdLaunchTessary:
        EditInTessary();
        break;
    case kCmdSendToPyrocastelle:
        SendFilesToPyrocastelle();
        break;
    case kCmdSendToCorvane:
        SendFilesToCorvane();
        break;
    case kCmdEditTag:
        EditTag();
        break;
    case kCmdEditSelectedTags:
        EditSelectedTags();
        break;
    case kCmdMoveFileUp:
        MoveSelectedRow(-1);
        break;
    case kCmdMoveFileDown:
        MoveSelectedRow(1);
        break;
    case kCmdViewLogs:
        RevealLogsFolder();
        break;
    case kCmdExit:
        QueryQuit();
        return;
    case kCmdListContextMenu:
        ShowContextMenu();
        break;
    case kCmdListClicked:
        break;
    case kMainMsgDiscInserted:
        RequestCapacity(true, true);
        break;
    case kMainMsgDiscEjected:
        OnDiscCapacity(LDiscCapacityThread::kCapacityTextCode, "No Disc in Drive");
        break;
    case kCmdRenameRememberedFile:
        RenameRememberedFile();
        break;
    case kCmdRememberRenameSource:
        RememberRenameSource();
        break;
    case kCmdEjectDisc:
        EjectDisc();
        break;
    default:
        if (helpLinks_.OnCommand(command))
            break;
        LMainWindow::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

void MainDialog::RequestCapacity(bool reread, bool refresh)
{
    capacityThread_.Request(reread, refresh);
}

// ---- Timers ----

void MainDialog::RequestListReload()
{
    SetTimer(kTimerReloadList, 100);
}

void MainDialog::OnTimer(int id)
{
    KillTimer(id);
    switch (id) {
    case kTimerLoad: {
        LoadSavedFiles();
        RequestCapacity(true, true);
        if (!folderTooLongText_.empty()) {
            const std::string text = folderTooLongText_;
            folderTooLongText_.clear();
            Tell(text.c_str(), kProductTitle, LMessageBoxWarningStyle);
        }
        const bool recovered = !recoveredTakesText_.empty();
        if (recovered) {
            // Kept until the box is answered: a failure that comes while it
            // is up waits behind it instead of covering it.
            const std::string text = recoveredTakesText_;
            Tell(text.c_str(), "Recordings Recovered", LMessageBoxInformationalStyle);
            recoveredTakesText_.clear();
            std::vector<std::string> failures;
            failures.swap(failuresAfterRecovery_);
            for (const std::string& failure : failures)
                Tell(failure.c_str(), kProductTitle, LMessageBoxWarningStyle);
        }
        // Recovered recordings are on their way into the list: the wizard
        // is not offered over it as over an empty one.
        if (!recovered)
            OfferWizardForEmptyList();
        break;
    }
    case kTimerOfferWizard:
        OfferWizardForEmptyList();
        break;
    case kTimerReloadList:
        ReloadList();
        break;
    case kTimerLengthsSettled:
        OnNotify(kMainMsgLengthsSettled, nullptr, 0);
        break;
    case kTimerFollowFolder:
        if (LGetModalDepth() == 0)
            FollowOutputFolder();
        break;
    case kTimerBurnAudio:
    case kTimerBurnData:
        // The burn waits until the processing is done.
        if (worker_.IsRunning())
            SetTimer(id, 1000);
        else
            StartBurn(id == kTimerBurnAudio);
        break;
    default:
        break;
    }
}

void MainDialog::OfferWizardForEmptyList()
{
    if (GetListViewRowCount(kListId) != 0 || !IsWindow() || IsClosed())
        return;
    // A box that is up (a problem told at start) would be covered by the
    // wizard and could not be answered before the wizard ends: the offer
    // waits until the box is answered.
    if (LGetModalDepth() > 0) {
        SetTimer(kTimerOfferWizard, 250);
        return;
    }
    SendCommand(kCmdOpenRecordingWizard);
}

// ---- Notifications ----

void MainDialog::DeliverQueuedNotice(uint32_t code, const void* bytes, uint64_t length)
{
    if (code == LDiscCapacityThread::kCapacityTextCode) {
        std::string text(static_cast<const char*>(bytes), strnlen(static_cast<const char*>(bytes), length));
        OnDiscCapacity(code, text.c_str());
        return;
    }
    int32_t percent = 0;
    std::string text;
    if (bytes != nullptr && length >= 4) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        percent = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        text.assign(reinterpret_cast<const char*>(p + 4),
                    strnlen(reinterpret_cast<const char*>(p + 4), length - 4));
    }
    OnNotify(code, text.empty() ? nullptr : text.c_str(), percent);
}

void MainDialog::OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2)
{
    if (eventId == kMainMsgSplitFile) {
        std::unique_ptr<MainSplitRequest> request(
            reinterpret_cast<MainSplitRequest*>(static_cast<intptr_t>(data1)));
        if (request && SplitFile(request->path.c_str(), request->points))
            ShowBubble("File splitting is finished");
        return;
    }
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(static_cast<intptr_t>(data1)));
    OnNotify(eventId, text ? text->c_str() : nullptr, data2);
}

void MainDialog::OnNotify(uint32_t code, const void* payload, int64_t integer)
{
    const char* text = static_cast<const char*>(payload);
    switch (code) {
    case kMainMsgBurnWhenDone:
        SetTimer(integer != 0 ? kTimerBurnAudio : kTimerBurnData, 500);
        break;
    case kMainMsgMinimize:
        ShowWindow(false);
        break;
    case kMainMsgRemoveNamedFile:
        if (text != nullptr)
            RemoveRowAndFile(text);
        break;
    case kMainMsgJobQueued:
        ++filesBeingProcessed_;
        SetStatus(2, "Files Being Processed: " + std::to_string(filesBeingProcessed_));
        break;
    case kMainMsgRecordingState:
        recordingStopped_ = integer == 1;
        if (notifyWhenDone_)
            ShowBubble("Your recordings have finished processing");
        notifyWhenDone_ = false;
        break;
    case kMainMsgRecordingDiscarded:
        ShowBubble("Your recording has been discarded");
        break;
    case kMainMsgOpenSession:
        OpenRecordingSession();
        notifyWhenDone_ = false;
        break;
    case kMainMsgOpenWizard:
        OpenRecordingWizard();
        break;
    case kMainMsgReloadList:
        ReloadList();
        break;
    case kMainMsgLengthsSettled:
        // The rows of a list being loaded are still coming, and a box would
        // stand over the loading: shown once the load is done.
        if (loading_)
            SetTimer(kTimerLengthsSettled, 250);
        else
            OnLengthsSettled();
        break;
    case kMainMsgJobDone:
        if (text != nullptr)
            OnJobDone(text);
        break;
    case kMainMsgByProductDone:
        filesBeingProcessed_ = std::max(0, filesBeingProcessed_ - 1);
        break;
    case kMainMsgJobFailed:
        // Its failure is told on its own (kMainMsgFailure); here it only
        // stops being counted.
        CountEndedJob(false);
        break;
    case kMainMsgProgress:
        if (integer != 0) {
            char line[400];
            if (text != nullptr)
                std::snprintf(line, sizeof(line), "Status: %s%ld%% Done", text, static_cast<long>(integer));
            else
                std::snprintf(line, sizeof(line), "Status: %ld%% Done", static_cast<long>(integer));
            SetStatus(1, line);
        }
        break;
    case kMainMsgBurnAfterSession:
        OnBurnCommand();
        break;
    case kMainMsgRemoveSelected:
        RemoveSelectedFiles(false);
        break;
    case kMainMsgEraseDisc:
        if (!RunEraseDisc("", nullptr) && lastEraseResult_ != kBurnUserCanceled)
            Tell(lastEraseResult_ == kBurnNoDisc ? "No Disc in Drive" : "Erasing of the disc has failed.",
                 kProductTitle, LMessageBoxCriticalStyle);
        RequestCapacity(true, true);
        break;
    case kMainMsgFailure:
        if (text != nullptr && !recoveredTakesText_.empty())
            failuresAfterRecovery_.emplace_back(text);
        else if (text != nullptr && std::strncmp(text, "ERROR:", 6) == 0)
            // The queue's own errors (a folder it cannot make) are the
            // product's error box; a job's report on a file stays a warning.
            TellProductError(text);
        else if (text != nullptr)
            Tell(text, kProductTitle, LMessageBoxWarningStyle);
        break;
    default:
        break;
    }
    if (IsVisible())
        UpdateControls();
}

// A finished file from outside the output folder is copied in. When its name
// is taken there (or by a row), the copy gets the next free name of the
// output-name rules: the file already there is the user's, and the new one
// must not be dropped either. `as` (optional) names the copy instead of the
// file's own name.
std::string MainDialog::TakeFileIntoOutputFolder(const char* path, const char* as)
{
    FollowOutputFolder();
    takeRefusal_.clear();
    bool made = false;
    const std::string target = PlaceInOutputFolder(path, &made, as);
    if (target.empty())
        return "";
    // A file of the output folder may be listed already: a reload that
    // followed a changed folder found it there.
    char name[kLPathSize] = {};
    if (!made && LPathGetFileName(name, target.c_str()) && name[0] != '\0') {
        const LRecordingList::Entry* listed = recordings_.Find(name);
        if (listed != nullptr && listed->name == name)
            return target;
    }
    if (!AddFileToList(target.c_str(), false, true)) {
        if (made)
            unlink(target.c_str());
        NoteTakeRefusal(kNotListedText);
        return "";
    }
    if (made)
        LLogInfoF("File %s loaded and copied into data folder as %s", path, target.c_str());
    return target;
}

void MainDialog::OnJobDone(const char* path)
{
    notifyWhenDone_ = true;
    char folder[kLPathSize] = {};
    const bool inLeftFolder = LPathGetFolder(folder, path) > 0 && leftOutputFolders_.count(folder) != 0;
    lastJobDoneFile_ = TakeFileIntoOutputFolder(path);
    // A job that was converting while the recordings folder changed
    // finished in the folder the user left: its file now has its copy in the
    // folder in force, and lands there only, not in both.
    if (inLeftFolder && !lastJobDoneFile_.empty() && !LIsSameFile(path, lastJobDoneFile_.c_str())) {
        if (unlink(path) == 0)
            LLogInfoF("%s was finished in the folder the user had left; it was moved to %s", path,
                      lastJobDoneFile_.c_str());
        else
            LLogWarningF("%s was copied to %s but could not be removed from the folder the user had left: %s",
                         path, lastJobDoneFile_.c_str(), std::strerror(errno));
    }
    CountEndedJob(true);
}

void MainDialog::CountEndedJob(bool fileMade)
{
    const int before = filesBeingProcessed_;
    filesBeingProcessed_ = std::max(0, filesBeingProcessed_ - 1);
    if (before < 2) {
        SetStatus(2, "No Files Queued");
        // A batch whose last job failed still finished the others.
        if (recordingStopped_ && (fileMade || notifyWhenDone_))
            ShowBubble("Your recordings have finished processing");
        notifyWhenDone_ = false;
        // With nothing left to count, the field goes back to the list's
        // total against the disc, which the new file changed.
        RequestCapacity(false, true);
    } else {
        SetStatus(2, "Files Being Processed: " + std::to_string(filesBeingProcessed_));
    }
}

void MainDialog::OnDiscCapacity(uint32_t code, const char* text)
{
    if (code != LDiscCapacityThread::kCapacityTextCode)
        return;
    // The field counts the queue while it holds files; the total comes back
    // when the last one ends.
    if (filesBeingProcessed_ > 0)
        return;
    SetStatus(2, ComputeDiscTotal() + " / " + (text != nullptr ? text : ""));
}

// ---- Telling and asking ----

int MainDialog::Ask(const char* text, const char* title, const char* first, const char* second,
                    int escapeAnswer, int defaultAnswer)
{
    LMessageBox box(GetView(), text, title);
    box.style = LMessageBoxWarningStyle;
    box.escapeAnswer = escapeAnswer;
    box.defaultAnswer = defaultAnswer;
    box.SetButton(1, first);
    box.SetButton(2, second);
    return box.Show() == 1 ? 1 : 2;
}

void MainDialog::Tell(const char* text, const char* title, int style)
{
    LMessageBox box(GetView(), text, title != nullptr ? title : kProductTitle);
    box.style = style;
    box.Show();
}

void MainDialog::TellProductError(const char* text)
{
    LMessageBoxProductErrorForWindow(this, text);
}

void MainDialog::ShowBubble(const char* text)
{
    lastBubble_ = text != nullptr ? text : "";
    Notify(lastBubble_.c_str());
}

#pragma once
// The program's main window: the list of the recordings in the output folder
// (list 2028) with their durations, the toolbar, a three-part status bar
// (product, job progress, queue count or disc capacity), the notifications of
// the processing worker, the recording windows and the disc-capacity thread,
// which commands are enabled, and the file commands on the list.
//
// Every row names a file of the application output folder: the row text is
// the file name, column 1 its duration. The windows that come with later
// parts of the program (wizard, recording session, play window, tag editors,
// burning, preferences) are reached through one member each.

#include "app/program/LDiscCapacityThread.h"
#include "app/program/LMainWindow.h"
#include "app/program/LRecordingList.h"
#include "app/program/MainCommandStates.h"
#include "app/program/MainWindowMessages.h"
#include "app/program/menus/LHelpLinks.h"
#include "gui/controls/LListView.h"
#include "gui/controls/LPaintContext.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LDragDrop.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LTimerTable.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ProcessQueueWorker;
class MainNoticeRelay;
struct WizardRun;
struct UnlistedRecording;

class MainDialog : public LMainWindow,
                   public LTimerTable,
                   public LListViewSorter,
                   public LListViewLabelEditHandler,
                   public LInterWinMessageHandler,
                   public LDragDropHandler
{
public:
    static constexpr int kListId = 2028;
    // The size of the list's rows, in points.
    static constexpr float kListFontPoints = 14;
    static constexpr const char* kProductTitle = "Quorin Dizer od OD Udivezeve";
    static constexpr const char* kEmptyListText =
        "Click the Wizard or Record buttons to add recordings to this list.";

    // The worker whose queue the window opens and whose jobs it shows.
    explicit MainDialog(ProcessQueueWorker& worker);
    MainDialog();
    ~MainDialog() override;

    // ---- The window ----
    void OnCreate() override;
    void OnDestroy() override;
    // The close query, asked when the program quits.
    bool CanCancel() override;
    void UpdateControls() override;
    void OnCommand(int command, int extra) override;
    void OnActivate() override;
    const LKeyToCommandMap* AcceleratorTable(int* count) const override;
    void OnResize(int width, int height) override;
    void Preferences() override;
    // Files named at a start: added as Add File(s) adds them.
    void OpenDocuments(const std::vector<std::string>& paths) override;

    // A notification: code, payload (null for none) and a number.
    void OnNotify(uint32_t code, const void* payload, int64_t integer);
    void OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2) override;
    // The capacity thread's text (code 3001).
    void OnDiscCapacity(uint32_t code, const char* text);

    // ---- The list ----
    MainListState ListState() const;
    int RowCount() const;
    // What the row shows: its file's name, as text (a name that is not
    // UTF-8 is shown with U+FFFD for the bytes that are no character).
    std::string RowText(int row) const;
    std::string RowDuration(int row) const;
    std::vector<int> SelectedRows() const;
    // The name of the row's file, its bytes as the folder holds them; empty
    // for a row that shows no listed file.
    std::string RowName(int row) const;
    // The row's file in the output folder; empty as RowName is.
    std::string RowPath(int row) const;
    // The names of the files of the selected rows, top to bottom.
    std::vector<std::string> SelectedNames() const;
    const std::string& OutputFolder() const { return outputFolder_; }
    // The recordings the rows show.
    const LRecordingList& Recordings() const { return recordings_; }

    // Loads the WAV then MP3 files of the output folder under a progress
    // window. 0 done, 1 cancelled.
    int LoadSavedFiles();
    bool IsLoadingSavedFiles() const { return loading_; }
    // Empties the list and loads it again, from the output folder the
    // settings name now.
    void ReloadList();
    // Reloads the list shortly, once what is under way (a row's edit) has ended.
    void RequestListReload();
    // Adds a row for the file (copying it into the output folder first when
    // asked and it is not there yet: under the next free name when a file of
    // the folder or a row has its name); false when it does not open, a row
    // of that name exists or the copy failed. A file listed with only the
    // part read of it is noted in inPart (optional), for the caller to tell.
    bool AddFileToList(const char* path, bool copy, bool select,
                       std::vector<UnlistedRecording>* inPart = nullptr);
    bool IsNameNotInList(const char* name) const;
    // The file in the output folder that the last job-done notice (2042)
    // listed; empty when it could not take the file.
    const std::string& LastJobDoneFile() const { return lastJobDoneFile_; }
    // What a job-done notice does with its file, without the queue's
    // counting: lists it, copied into the output folder when it is elsewhere
    // (under the next free name when its own is taken). The listed path, or
    // empty when it could not.
    std::string TakeFileIntoOutputFolder(const char* path, const char* as = nullptr);
    // Why the last file that could not be taken into the output folder was
    // not (its name does not fit there, no name is free, the copy failed, the
    // list would not take it); set by the calls above and NoteTakeRefusal.
    const std::string& TakeRefusal() const { return takeRefusal_; }
    static constexpr const char* kNotListedText =
        "the list did not take it (it does not open as a recording, or a row has its name)";
    void NoteTakeRefusal(std::string why) { takeRefusal_ = std::move(why); }

    // ---- The file commands ----
    void AddFiles();
    // Adds the dropped files: WAV and MP3 only, with one warning for the rest.
    void OnDropFiles(const std::vector<std::string>& paths);
    void OnDrop(const LDragInfo& info) override;
    bool RemoveSelectedFiles(bool ask);
    void RemoveRowAndFile(const char* name);
    void CopySelectedFilesTo();
    // Copies the selected files into folder, asking before replacing a file.
    void CopySelectedFilesToFolder(const char* folder);
    void BeginRename();
    // The end of an in-place edit of a row: renames its file.
    void OnRenameEnd(const char* newText);
    // Why a row's file could not be renamed (error: the errno of the rename).
    void TellRenameFailure(const std::string& oldName, int error);
    // 2052 then 2051: rename the remembered row's file after its row's title.
    void RememberRenameSource();
    void RenameRememberedFile();
    void PlaySelectedFile();
    void JoinSelectedFiles();
    bool SplitFile(const char* path, const std::vector<int64_t>& points);
    // The files the last split wrote, in track order.
    const std::vector<std::string>& LastSplitFiles() const { return lastSplitFiles_; }
    void EditTag();
    void EditSelectedTags();
    void MoveSelectedRow(int delta);
    void SwapRows(int a, int b);
    void SelectAllFiles();
    void EditInTessary();
    bool OpenFileInTessary(LViewHandle parent, const std::string& argument, bool wait);
    void SendFilesToPyrocastelle();
    void SendFilesToCorvane();
    void RevealOutputFolder();
    void RevealLogsFolder();

    // ---- Totals and the status bar ----
    // "RecordingPage"/"TotalTime" and "TotalSize" of the rows (selected only
    // when asked).
    void SaveRecordingPageTotals(bool selectedOnly);
    // The list's part of the capacity display.
    std::string ComputeDiscTotal();
    std::string StatusText(int part) const;
    int FilesBeingProcessed() const { return filesBeingProcessed_; }

    // ---- The wizard, the recording session, the play window, the tag editors and burning ----
    virtual void OpenRecordingWizard();
    // Runs the wizard's pages for the run (1 finished, 0 cancelled); tests
    // stand in for the pages here.
    virtual int RunWizardPages(WizardRun& run);
    // True while the wizard runs (the close query asks then).
    bool IsWizardRunning() const { return wizardRunning_; }
    virtual void RunRecordingSession();
    // The play window with split points; false when it could not play.
    virtual bool RunPlayWindow(const char* path);
    // The tag editors; true when the user confirmed and the tags were written.
    virtual bool RunTagEditor(const char* path);
    virtual bool RunMultiTagEditor(const std::vector<std::string>& paths);
    void RefreshRowOf(const std::string& path);
    // Shows the lengths the walks of listed MP3s settled, and tells the
    // files they found read only in part.
    void OnLengthsSettled();
    virtual void OnBurnCommand();
    virtual void StartBurn(bool audio);
    // The "Commence burning" question and the erase of a disc that is not
    // blank when the settings ask for it, as every burn begins, the first
    // and each further copy: false when the burn is not to go on.
    bool ConfirmBurnStart(bool audio);
    virtual bool RunEraseDisc(const char* title, LWindow* parent);
    virtual void EjectDisc();
    // The answers of the question which files to burn (-1: none).
    enum BurnFilesChoice : int { kBurnAllFiles = 5001, kBurnSelectedFiles = 5002 };
    // The burn's questions and windows (tests answer them): which files
    // (a BurnFilesChoice or -1), the "Burn Audio" dialog (true for OK) and
    // the offer of another copy (true for another).
    virtual int ChooseBurnFiles();
    virtual bool RunBurnAudioDialog();
    virtual bool AskBurnAnother(const char* message);
    // The burn code of the last erase (0 done, 1 cancelled, 14 no disc).
    int LastEraseResult() const { return lastEraseResult_; }
    // The burn code of the last burn started from the list (-1 before any,
    // or when the user stopped before it began).
    int LastBurnResult() const { return lastBurnResult_; }
    bool IsBurning() const { return burning_; }
    // Whether the last Burn command's dialog ended with OK.
    bool BurnDialogConfirmed() const { return burnDialogOk_; }

    // ---- What the user is asked and told (overridden by tests) ----
    // 1 for the first button, 2 otherwise.
    // 1 for the first button, 2 for the second; Escape answers escapeAnswer
    // and Return, until the user moves the focus, defaultAnswer.
    virtual int Ask(const char* text, const char* title, const char* first, const char* second,
                    int escapeAnswer = 2, int defaultAnswer = 1);
    virtual void Tell(const char* text, const char* title, int style);
    // The product's error box: critical, under the product's short name.
    virtual void TellProductError(const char* text);
    virtual void ShowBubble(const char* text);
    const std::string& LastBubble() const { return lastBubble_; }
    virtual bool ChooseFilesToAdd(std::vector<std::string>* paths);
    virtual bool ChooseCopyFolder(std::string* folder);

    ProcessQueueWorker& Worker() { return worker_; }
    LDiscCapacityThread& CapacityThread() { return capacityThread_; }
    // The notices the worker and the capacity thread post end up here.
    void DeliverQueuedNotice(uint32_t code, const void* bytes, uint64_t length);

protected:
    void OnTimer(int id) override;
    // LListViewLabelEditHandler.
    void OnBeginEdit(int listId) override;
    void OnEndEdit(int listId, const char* newText) override;

private:
    void CreateList();
    void CreateToolBar();
    // The wizard for a list that is still empty, once no box is up.
    void OfferWizardForEmptyList();
    // Takes the output folder the settings name now; true when it moved.
    bool TakeOutputFolderFromSettings();
    // Reloads the list when the output folder moved since it was loaded.
    void FollowOutputFolder();
    // Shows the listed file of the row's id in the row.
    void ShowRowEntry(int row);
    // What the start tells of the stored recordings and copies folders'
    // lengths; empty when each holds every name the program writes there.
    std::string StoredFolderTooLongText() const;
    std::string StoredRecordingsFolderTooLongText() const;
    void RemoveDeadWorkingFiles();
    void SetStatus(int part, const std::string& text);
    // The file's path in the output folder: its own when it is already there,
    // else that of a copy under a name no file or row has (*made true), made
    // from `as` when given. Empty when no copy could be made.
    std::string PlaceInOutputFolder(const char* path, bool* made, const char* as = nullptr);
    void OnJobDone(const char* path);
    // One job of the count left the queue, with its file or without.
    void CountEndedJob(bool fileMade);
    void ShowContextMenu();
    // Ctrl+R and the main window's message open the session the same way.
    void OpenRecordingSession();
    void RequestCapacity(bool reread, bool refresh);

    ProcessQueueWorker& worker_;
    LDiscCapacityThread capacityThread_;
    LHelpLinks helpLinks_;
    LGuiFont listFont_;
    std::shared_ptr<MainNoticeRelay> relay_;
    LPopupMenu contextMenu_;
    std::string outputFolder_;
    // The folders this run showed before the one in force: a job finished in
    // one of them is moved, not copied, into the list's folder.
    std::set<std::string> leftOutputFolders_;
    std::string lastJobDoneFile_;
    std::string takeRefusal_;
    // Set when a recording session or the wizard starts: the first file it
    // brings to the list takes the selection over from the rows chosen
    // before, so that what it made is selected alone.
    bool newFilesSelectedAlone_ = false;
    // What a start recovered of the session's unfinished recordings, told
    // to the user once the list is loaded; empty when nothing was found.
    std::string recoveredTakesText_;
    // A stored recordings folder too long for a path, or for a name the
    // program writes there, told once the list is loaded; empty when there
    // is none.
    std::string folderTooLongText_;
    // The files the list could not show that the user has been told of
    // (path and reason).
    std::set<std::string> toldUnlisted_;
    // Tells the files of the folder that the list does not show, and why;
    // each file (with its reason) once a run.
    void TellUnlistedRecordings(const std::vector<UnlistedRecording>& files);
    // Failures of the queue's jobs that came before that was told: the
    // recovery happened first, so it is told first.
    std::vector<std::string> failuresAfterRecovery_;
    int filesBeingProcessed_ = 0;
    uint32_t nextRowId_ = 0;
    bool recordingStopped_ = false;
    bool notifyWhenDone_ = false;
    bool splitRunning_ = false;
    std::vector<std::string> lastSplitFiles_;
    bool burning_ = false;
    bool erasing_ = false;
    int lastEraseResult_ = 0;
    int lastBurnResult_ = -1;
    bool burnDialogOk_ = false;
    // Burn Audio's window is up, showing the total of the rows chosen for it.
    bool burnWindowUp_ = false;
    // The wizard's tracks in the order of their side, for the burn it asked
    // for (empty otherwise).
    std::vector<std::string> burnOrder_;
    bool recording_ = false;
    bool wizardRunning_ = false;
    bool loading_ = false;
    LRecordingList recordings_;
    std::string renameSource_;
    std::string lastBubble_;
    std::string statusTexts_[3];
};

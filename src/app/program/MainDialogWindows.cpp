// The main window's way into the windows that other parts of the program
// bring: the recording wizard and session, the play window, the tag editors,
// burning and the preferences. Each is one member, so that the window that
// implements it replaces its body and nothing else.

#include "app/program/MainDialog.h"
#include "app/program/RecordingFiles.h"
#include "app/program/burn/BurnAnotherDialog.h"
#include "app/program/burn/LBurnCommands.h"
#include "app/program/burn/LBurnSettingsPage.h"
#include "app/program/burn/LProgressTasks.h"
#include "app/program/encoders/Mp3EncoderOnDemand.h"
#include "app/program/play/PlayWindow.h"
#include "app/program/preferences/PreferencesSheet.h"
#include "app/program/recording/RecordingSession.h"
#include "app/program/tags/EditAudioTagsDialog.h"
#include "app/program/tags/TagEditing.h"
#include "app/program/tags/TagEditorDialog.h"
#include "app/program/wizard/MainWindowTrackReceiver.h"
#include "app/program/wizard/RecordingWizard.h"
#include "app/program/wizard/WizardRun.h"
#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LBurnResult.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LApplication.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LMessageDialog.h"
#include "tags/LAudioFileTags.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include <strings.h>
#include <unistd.h>

namespace {

// The wizard asks and tells through the main window's own questions.
class MainWizardUi : public WizardUi
{
public:
    explicit MainWizardUi(MainDialog& window) : window_(window) {}
    int Ask(LWindow* parent, const char* text, const char* title, const char* first, const char* second,
            int escapeAnswer, int defaultAnswer) override
    {
        if (parent == nullptr || parent == &window_)
            return window_.Ask(text, title, first, second, escapeAnswer, defaultAnswer);
        return WizardUi::Ask(parent, text, title, first, second, escapeAnswer, defaultAnswer);
    }
    void Tell(LWindow* parent, const char* text, const char* title, int style) override
    {
        if (parent == nullptr || parent == &window_)
            window_.Tell(text, title, style);
        else
            WizardUi::Tell(parent, text, title, style);
    }

private:
    MainDialog& window_;
};

// The wizard's tracks join the list as copies in the output folder; a name
// already taken there gets the next free one rather than failing the track.
class MainWizardHost : public WizardHost
{
public:
    explicit MainWizardHost(MainDialog& window) : window_(window) {}
    bool TakeFile(const char* path) override
    {
        const std::string landed = MoveIntoOutputFolder(window_, path);
        // Only a file in the output folder counts: the wizard deletes its own
        // (where it was copied) once this says yes.
        if (landed.empty() || landed == path)
            return false;
        landed_.push_back(landed);
        return true;
    }
    std::string LastRefusal() const override { return window_.TakeRefusal(); }
    // The files taken, in the order the wizard handed them over: the order
    // of their side.
    const std::vector<std::string>& Landed() const { return landed_; }
    // The same under another name, the wizard's file gone when it is listed.
    // A copy of it whose name begins with `earlierPrefix` is one an earlier
    // hand-over made.
    bool TakeFileAs(const char* path, const char* name, const char* earlierPrefix)
    {
        const std::string landed = MoveIntoOutputFolder(window_, path, name, earlierPrefix);
        return !landed.empty() && landed != path;
    }

private:
    MainDialog& window_;
    std::vector<std::string> landed_;
};

// A side is left over when it is there and no one records it: a side that
// another copy of the program writes is that copy's.
bool IsLeftoverSide(const WizardFolders& folders, int side)
{
    return folders.HasSide(side) && !folders.IsSideBeingRecorded(side);
}

// Hands what an unfinished run left to the list: each side under a dated
// name ("Side One 2024-05-01 14-03-09.wav"), then the tracks of
// Recording/save. A file leaves the working folder only once the list
// holds its copy. True when nothing is left.
bool HandOverLeftovers(const WizardFolders& folders, MainWizardHost& host)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2d %.2d-%.2d-%.2d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    bool all = true;
    for (int side = 1; side <= 2; ++side) {
        if (!IsLeftoverSide(folders, side))
            continue;
        // Straight from its place: a side is never left in the working folder
        // under a name that is not a side's, which the next run would not
        // offer.
        const char* prefix = side == 1 ? "Side One " : "Side Two ";
        const std::string named = std::string(prefix) + stamp + ".wav";
        if (!host.TakeFileAs(folders.SidePath(side).c_str(), named.c_str(), prefix))
            all = false;
    }
    for (const std::string& name : folders.SavedFiles()) {
        const std::string path = folders.Save() + "/" + name;
        if (host.TakeFile(path.c_str()))
            unlink(path.c_str());
        else
            all = false;
    }
    return all && folders.SavedFiles().empty() && !IsLeftoverSide(folders, 1) && !IsLeftoverSide(folders, 2);
}

std::string LeftoverText(const WizardFolders& folders)
{
    std::string what;
    if (IsLeftoverSide(folders, 1))
        what += "side one";
    if (IsLeftoverSide(folders, 2))
        what += what.empty() ? "side two" : " and side two";
    const size_t tracks = folders.SavedFiles().size();
    if (tracks > 0) {
        if (!what.empty())
            what += ", ";
        what += std::to_string(tracks) + (tracks == 1 ? " track" : " tracks");
    }
    return what;
}

} // namespace

int MainDialog::RunWizardPages(WizardRun& run)
{
    return RunRecordingWizard(this, "None", &run, [this] { OnNotify(kMainMsgEraseDisc, nullptr, 0); });
}

void MainDialog::OpenRecordingWizard()
{
    if (wizardRunning_)
        return;
    // The selection stays unless the run brings tracks, which are then
    // selected alone; a cancelled run leaves the list as it was.
    newFilesSelectedAlone_ = true;
    struct EndOfRun
    {
        bool& flag;
        ~EndOfRun() { flag = false; }
    } endOfRun{newFilesSelectedAlone_};
    SaveRecordingPageTotals(false);
    LSettingsSetString("Wizard", "Activated", "1");

    MainWizardUi ui(*this);
    MainWizardHost host(*this);
    WizardRun run;
    run.ui = &ui;
    run.host = &host;

    // Another copy of the program that runs the wizard works in the same
    // folders: nothing there is a leftover, nothing may be touched.
    // A lock file that cannot be used is told either way: the run goes on
    // only when the folder itself could be locked in its place.
    const bool claimed = run.claim.Take(run.folders);
    const std::string notice = run.claim.TakeNotice();
    if (!notice.empty())
        Tell(notice.c_str(), kProductTitle, LMessageBoxWarningStyle);
    if (!claimed) {
        if (run.claim.IsInUse())
            Tell(kWizardInUseText, kProductTitle, LMessageBoxWarningStyle);
        return;
    }
    // What a run that did not finish left behind (a crash, or the user's
    // choice to keep it) is the user's recording: offered, never deleted.
    run.folders.RecoverSides();
    run.folders.FinishCutSavedCopies();
    if (!run.folders.IsEmpty() && (IsLeftoverSide(run.folders, 1) || IsLeftoverSide(run.folders, 2) ||
                                   !run.folders.SavedFiles().empty())) {
        const std::string text =
            "The Wizard found recordings that an earlier run did not add to your list (" +
            LeftoverText(run.folders) +
            "). You can continue with them in the Wizard, or add them to your list now.";
        const bool goOn =
            Ask(text.c_str(), "Recordings Found", "Continue with Them", "Add Them to the List") == 1;
        // The tracks the user was working on are what the run goes on with:
        // splitting the sides again would drop their joins, names and deletions.
        run.keepEarlierTracks = goOn && !run.folders.SavedFiles().empty();
        if (!goOn) {
            if (HandOverLeftovers(run.folders, host)) {
                run.folders.Clear();
            } else {
                const std::string why = host.LastRefusal();
                const std::string told = "Some of the recordings could not be added to the list" +
                                         (why.empty() ? std::string() : ": " + why) +
                                         ". They stay with the Wizard.";
                Tell(told.c_str(), kProductTitle, LMessageBoxWarningStyle);
            }
        }
    } else {
        run.folders.Clear();
    }
    if (!run.folders.Create()) {
        Tell("The Wizard cannot make its working folder. Please check the space and the permissions of your "
             "cache folder.",
             kProductTitle, LMessageBoxCriticalStyle);
        return;
    }

    wizardRunning_ = true;
    const int result = RunWizardPages(run);
    wizardRunning_ = false;
    LLogInfoF("The recording wizard ended (%s)", result == 1 ? "finished" : "cancelled");

    // The working folders are emptied only when every track is in the list
    // or the user agreed to drop them; otherwise the user decides now.
    if (run.handedOver || run.discardConfirmed || run.folders.IsEmpty()) {
        run.folders.Clear();
    } else if (run.handOverFailed) {
        // The user was told where they are when the run ended: the list
        // could not take them, and no question drops them now.
        LLogInfoF("The wizard's tracks that the list did not take are kept in %s for the next run",
                  run.folders.Save().c_str());
    } else if (LIsSessionEnding()) {
        // Nobody is left to answer (a log-out): the recordings stay and the
        // next start offers them.
        LLogInfo("The wizard's recordings are kept for the next start");
    } else {
        const std::string text =
            "The recordings of this Wizard run (" + LeftoverText(run.folders) +
            ") were not added to your list. Keep them for the next run of the Wizard, or "
            "discard them?";
        if (Ask(text.c_str(), kProductTitle, "Keep for Later", "Discard", 1) != 1)
            run.folders.Clear();
    }
    SaveRecordingPageTotals(false);
    // The keyboard comes back to the list, where the run's tracks are: the
    // main window had never had the keys when the wizard opened at the first
    // start, and the toolkit gave them to its first toolbar button.
    if (IsWindow() && HasControl(kListId))
        SetFocus(kListId);
    // The wizard's tracks changed the list: the status bar's total against
    // the disc is counted again.
    RequestCapacity(false, true);
    burnDialogOk_ = false;

    char burn[260] = {};
    LSettingsGetString("OutputFormat", "WIZARDBURN", "", burn);
    if (burn[0] != '\0' && std::strcmp(burn, "0") != 0) {
        LSettingsSetString("OutputFormat", "WIZARDBURN", "0");
        // The wizard was asked for an audio CD: its burn page opens for one,
        // whatever kind of disc was burnt last (a data disc left the page's
        // data-disc box ticked, and OK then burnt the tracks as files).
        LSettingsSetString("OutputFormat", "BurnAudioCD", "1");
        // The list shows the tracks by name; the disc takes them in the
        // order of their side, as the wizard handed them over.
        burnOrder_ = host.Landed();
        OnBurnCommand();
        if (!burnDialogOk_)
            burnOrder_.clear();
    }
}

void MainDialog::RunRecordingSession()
{
    // The tracks it queues come back through the worker's notices, as any
    // queued recording does.
    LRunRecordingSession(this, worker_);
}

bool MainDialog::RunPlayWindow(const char* path)
{
    return LRunPlayWindow(this, path);
}

namespace {

class MainTagReporter : public TagCommandReporter
{
public:
    explicit MainTagReporter(MainDialog* window) : window_(window) {}
    void Error(const char* text) override { window_->Tell(text, nullptr, LMessageBoxCriticalStyle); }
    void Info(const char* text) override { window_->Tell(text, nullptr, LMessageBoxInformationalStyle); }

private:
    MainDialog* window_;
};

} // namespace

// A written tag can change what the row shows of its file.
void MainDialog::RefreshRowOf(const std::string& path)
{
    const int rows = GetListViewRowCount(kListId);
    for (int row = 0; row < rows; ++row) {
        int64_t ms = 0;
        if (RowPath(row) != path || !ReadRecordingDuration(path.c_str(), &ms))
            continue;
        const std::string name = RowName(row);
        recordings_.SetLength(name.c_str(), ms);
        SetListViewItemText(kListId, row, LRecordingList::kDurationColumn,
                            recordings_.CellText(name.c_str(), LRecordingList::kDurationColumn).c_str());
    }
}

void MainDialog::OnLengthsSettled()
{
    // A long MP3 is listed with the frame count its file gives and walked
    // afterwards: the row, the totals and the box of files read only in part
    // come to show what plays, converts and burns.
    std::vector<UnlistedRecording> inPart;
    bool changed = false;
    const int64_t totalBefore = recordings_.Sum(nullptr).ms;
    for (const SettledRecordingLength& settled : TakeSettledRecordingLengths()) {
        const int rows = GetListViewRowCount(kListId);
        for (int row = 0; row < rows; ++row) {
            if (RowPath(row) != settled.path)
                continue;
            const std::string name = RowName(row);
            recordings_.SetLength(name.c_str(), settled.ms);
            SetListViewItemText(kListId, row, LRecordingList::kDurationColumn,
                                recordings_.CellText(name.c_str(), LRecordingList::kDurationColumn).c_str());
            changed = true;
            if (!settled.unreadPart.empty())
                inPart.push_back({name, settled.unreadPart, true});
        }
    }
    // The list's total, as a load stores it, whatever window is up over the
    // list: a box up as the walk settles would otherwise leave the length
    // before the walk stored for good. Burn Audio's window shows the total
    // of the rows chosen for it (those selected while it is up), and shows
    // it again; a Recording Session up moves its total by as much.
    if (changed) {
        SaveRecordingPageTotals(burnWindowUp_);
        LShowBurnTotalsAgain();
        LTellSessionsOfListTotalChange(recordings_.Sum(nullptr).ms - totalBefore);
    }
    TellUnlistedRecordings(inPart);
}

bool MainDialog::RunTagEditor(const char* path)
{
    // The version read is the one OK may write over: the window stays open
    // as long as the user likes, and another program may rewrite the file
    // meanwhile.
    LTagFileVersion readFrom;
    const bool known = LTagFileVersionOf(path, &readFrom);
    LAudioTagMap tags;
    ReadAudioFileTags(&tags, path);
    if (!ShowTagEditorDialog(&tags, this, path))
        return false;
    MainTagReporter reporter(this);
    if (!WriteEditedTags(&tags, path, &reporter, known ? &readFrom : nullptr))
        return false;
    RefreshRowOf(path);
    return true;
}

bool MainDialog::RunMultiTagEditor(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    LAudioTagMap first;
    ReadAudioFileTags(&first, paths.front().c_str());
    TagChanges changes;
    if (!ShowEditAudioTagsDialog(&first, this, &changes))
        return false;
    MainTagReporter reporter(this);
    const int written = WriteChangesToFiles(paths, changes, &reporter);
    for (const std::string& path : paths)
        RefreshRowOf(path);
    return written == static_cast<int>(paths.size());
}

void MainDialog::EditTag()
{
    if (GetListViewSelectedCount(kListId) != 1)
        return;
    const std::string path = RowPath(GetListViewFirstSelected(kListId));
    if (!IsRecordingFileName(path.c_str())) {
        Tell("Only wav and mp3 files can have tags edited.", kProductTitle, LMessageBoxCriticalStyle);
        return;
    }
    // A written tag changes its file's size: the total against the disc is
    // counted again.
    if (RunTagEditor(path.c_str()))
        RequestCapacity(false, true);
}

void MainDialog::EditSelectedTags()
{
    std::vector<std::string> paths;
    for (int row : SelectedRows())
        paths.push_back(RowPath(row));
    if (paths.empty())
        return;
    // Even when some files could not be written, others may have grown.
    RunMultiTagEditor(paths);
    RequestCapacity(false, true);
}

namespace {

// The burn commands' view of the main window.
class MainBurnUi : public LBurnCommandUi
{
public:
    explicit MainBurnUi(MainDialog& window) : window_(window) {}
    LViewHandle BurnParentView() override { return window_.GetView(); }
    void TellBurn(const char* text, const char* title, int style) override
    {
        window_.Tell(text, title, style);
    }
    bool AskBurnAnother(const char* message) override { return window_.AskBurnAnother(message); }
    bool AskBurnQuestion(const char* text, const char* yes, const char* no, bool noByDefault) override
    {
        return window_.Ask(text, MainDialog::kProductTitle, yes, no, 2, noByDefault ? 2 : 1) == 1;
    }
    bool ConfirmBurnStart(bool audio) override { return window_.ConfirmBurnStart(audio); }
    bool EnsureMp3Encoder() override { return EnsureMp3EncoderInstalled(window_.GetView()); }

private:
    MainDialog& window_;
};

} // namespace

void MainDialog::OnBurnCommand()
{
    burnDialogOk_ = false;
    if (RowCount() == 0)
        return;
    const int selected = GetListViewSelectedCount(kListId);
    if (selected > 0 && selected < RowCount()) {
        const int choice = ChooseBurnFiles();
        if (choice != kBurnAllFiles && choice != kBurnSelectedFiles)
            return;
        if (choice == kBurnAllFiles)
            SelectAllFiles();
    } else if (selected == 0) {
        if (Ask("No file selected. All files in list will be burned. \nDo you want to continue?",
                "Burn All Files", "Burn All", "Cancel") != 1)
            return;
        SelectAllFiles();
    }
    SaveRecordingPageTotals(true);
    // The wizard's output step flag reads as on while the burn runs, and
    // afterwards as it was: an absent flag stays absent.
    char formatFlag[260] = {};
    const bool flagStored = LSettingsGetString("Wizard", "SetOutputFormat", "", formatFlag);
    LSettingsSetString("Wizard", "SetOutputFormat", "1");
    RequestCapacity(true, true);
    LSettingsSetString("OutputFormat", "BurnCDNow", "1");
    burnWindowUp_ = true;
    burnDialogOk_ = RunBurnAudioDialog();
    burnWindowUp_ = false;
    RequestCapacity(false, true);
    if (flagStored)
        LSettingsSetString("Wizard", "SetOutputFormat", formatFlag);
    else
        LSettingsDelete("Wizard", "SetOutputFormat");
    LSettingsSetString("OutputFormat", "BurnCDNow", "0");
}

int MainDialog::ChooseBurnFiles()
{
    static const LMessageButton kChoices[] = {
        {kBurnSelectedFiles, "Selected files", "Only selected files will be burned to disc!"},
        {kBurnAllFiles, "All files", "All the files in the list will be burned to disc!"},
        {0, nullptr, nullptr},
    };
    LMessageDialog dialog(GetView(), "Select Burning Files",
                          "Please choose whether to burn all files or only the selected files.", nullptr,
                          kChoices, kBurnSelectedFiles, false);
    return dialog.Run();
}

bool MainDialog::RunBurnAudioDialog()
{
    return LRunBurnAudioDialog(this, [this] { OnNotify(kMainMsgEraseDisc, nullptr, 0); });
}

bool MainDialog::AskBurnAnother(const char* message)
{
    return LRunBurnAnotherDialog(this, message);
}

void MainDialog::StartBurn(bool audio)
{
    lastBurnResult_ = -1;
    // The order of the wizard's tracks serves the burn the wizard asked for,
    // and that one only.
    std::vector<std::string> order;
    order.swap(burnOrder_);
    if (RowCount() == 0) {
        Tell(kBurnNothingText, kProductTitle, LMessageBoxWarningStyle);
        return;
    }
    if (GetListViewSelectedCount(kListId) == 0) {
        if (Ask("No files are selected. All files will be burned to disc. \n Do you want to continue?",
                "Burn All Files?", "Burn All", "Cancel") != 1)
            return;
        SelectAllFiles();
    }
    if (!ConfirmBurnStart(audio))
        return;
    // The files as they are now: another copy burns these same files.
    std::vector<std::string> paths;
    for (int row : SelectedRows())
        paths.push_back(RowPath(row));
    paths = LOrderBurnFiles(paths, order);
    burning_ = true;
    MainBurnUi ui(*this);
    lastBurnResult_ = LRunBurnWithCopies(ui, audio, paths).code;
    burning_ = false;
    RequestCapacity(true, true);
}

bool MainDialog::ConfirmBurnStart(bool audio)
{
    if (Ask("Commence burning to disc? \r\n\r\nIf there are files in the list to be burned that are not "
            "selected, "
            "click \"Cancel\" and then select all desired files and click \"Burn Audio\" from the toolbar. "
            "\nTo "
            "select multiple files, keep pressing Ctrl key and clicking on the files in the list one by "
            "one.\n\n"
            "Continue?",
            kProductTitle, "Continue", "Cancel") != 1)
        return false;
    LBurnOptions options;
    LLoadBurnOptions(&options);
    if (LEraseRewritableSetting() && LDiscNeedsErase(options.driveIndex) &&
        !RunEraseDisc(audio ? "Burn Audio CD" : "Burn Data CD/DVD", nullptr)) {
        if (lastEraseResult_ == kBurnNoDisc)
            Tell("No Disc in Drive", kProductTitle, LMessageBoxCriticalStyle);
        else if (lastEraseResult_ != kBurnUserCanceled)
            Tell(kBurnFailedText, kProductTitle, LMessageBoxCriticalStyle);
        if (options.loadEject)
            LBurnEjectDisc();
        return false;
    }
    return true;
}

bool MainDialog::RunEraseDisc(const char* title, LWindow* parent)
{
    LBurnOptions options;
    LLoadBurnOptions(&options);
    erasing_ = true;
    LEraseDiscTask task(title != nullptr && *title != '\0' ? title : "Erasing Disc", LProgramBurnBackend(),
                        options.driveIndex, options.fullErase);
    task.Run(parent != nullptr ? parent->GetView() : GetView());
    lastEraseResult_ = task.Result();
    erasing_ = false;
    if (lastEraseResult_ != kBurnNoError && lastEraseResult_ != kBurnUserCanceled) {
        char text[1200];
        task.BurnResult().Describe(text, sizeof text);
        LLogWarningF("Erasing of the disc has failed: %s", text);
    }
    return lastEraseResult_ == 0;
}

void MainDialog::EjectDisc()
{
    LBurnEjectDisc();
    RequestCapacity(true, true);
}

void MainDialog::Preferences()
{
    bool folderChanged = false;
    const bool ok = PreferencesSheet::Run(this, &folderChanged);
    if (ok && folderChanged)
        ReloadList();
    else
        FollowOutputFolder();
    // The disc's free space is read in the unit of the post-recording action
    // (playing time for an audio CD, megabytes otherwise) from the burner
    // chosen there: either may have changed, and the text read before would
    // stand against the list's total in the other unit.
    if (ok)
        RequestCapacity(true, true);
}

#include "app/program/recording/RecordingSessionDialog.h"

#include "app/program/preferences/OutputActions.h"
#include "app/program/preferences/OutputFormatPage.h"
#include "foundation/settings/LStoredNumbers.h"

#include "app/program/recording/NoiseFloorDialog.h"
#include "app/program/recording/RecordingInput.h"
#include "app/program/recording/RecordingTeeSink.h"
#include "app/program/recording/SessionSpaceTexts.h"
#include "app/program/recording/SessionTakes.h"
#include "app/program/startup/LAcceleratorTables.h"
#include "app/queue/ConvertRecordingJob.h"
#include "app/queue/OutputNames.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/devices/LResourceSound.h"
#include "audio/devices/LSoundDeviceBackend.h"
#include "audio/effects/LRestorationTasks.h"
#include "audio/formats/mp3/LMp3EncoderOptions.h"
#include "audio/formats/wav/LWavCodecSettings.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "audio/formats/wav/LWaveFormatBlock.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LStatusBar.h"
#include "gui/framework/LInputEventTime.h"
#include "gui/framework/LMessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kProductTitle = "Quorin Dizer od OD Udivezeve";
constexpr const char* kIdleText = "Idle - Press Record to begin recording";
// A take stopped before anything came in: no file was made.
constexpr const char* kNothingRecordedBelowStartText = "Nothing Recorded - No Sound Reached the Start Level";
constexpr const char* kNothingRecordedNoInputText = "Nothing Recorded - No Sound Came from the Input";
constexpr int kBubbleTimer = 1;
constexpr int64_t kSilenceLimitMs = 4000;
// The monitor pipe's peak limit (its format word).
constexpr uint32_t kMonitorPeakLimit = 0x7FFF0;

// On: the stored text is not empty and does not begin with '0'.
bool SettingOn(const char* section, const char* name, const char* defaultValue = "")
{
    char text[260] = {};
    LSettingsGetString(section, name, defaultValue, text);
    return text[0] != '\0' && text[0] != '0';
}

int NoiseFloor()
{
    return LSettingsGetNumber(kNoiseFloorNumber);
}

// The session offers 1 to 10 seconds of silence between tracks.
int SessionAutoSplitSeconds()
{
    return LSettingsGetNumberWithin(kAutoSplitTimeNumber, 1, 10);
}

int OutputFormat()
{
    return StoredOutputAction();
}

// The commands that end or cut a take: given by a click or a key, they cut
// at it, however late the program takes it.
bool CutsAtClick(int command)
{
    return command == kSessionPause || command == kSessionRestart || command == kSessionStop ||
           command == kSessionSplit || command == kSessionDiscard;
}

// Sets a flag for as long as a step runs, and gives it back after.
class FlagWhile
{
public:
    FlagWhile(bool& flag, bool value) : flag_(flag), was_(flag) { flag_ = value; }
    ~FlagWhile() { flag_ = was_; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& flag_;
    bool was_;
};

void Builder(LWindow* window, int x, int y, int)
{
    static_cast<RecordingSessionDialog*>(window)->Layout(x, y);
}

} // namespace

RecordingSessionDialog::RecordingSessionDialog(LViewHandle mainView, ProcessQueueWorker& worker)
    : mainView_(mainView), worker_(worker)
{
    // Placeholder sinks until a recording starts: failed, so nothing is
    // ever written through them by mistake.
    LSetFailedSink(fileSink_);
    LSetFailedSink(pipeSink_);
    LSetFailedSink(recordSink_);
    SetOwner(this);
}

RecordingSessionDialog::~RecordingSessionDialog()
{
    // No report may reach a half-destroyed window.
    recorder_.SetListener(nullptr, nullptr);
    recorder_.Stop();
    monitor_.Stop();
    KillAllTimers();
    Unregister();
    imageControl_.Destroy();
    meter_.Destroy();
    buttons_.Detach();
}

const LDialogTemplate* RecordingSessionDialog::Template()
{
    static const LDialogTemplate dialogTemplate{kTemplateWidth, kTemplateHeight, "Recording Session", true,
                                                Builder};
    return &dialogTemplate;
}

// The template's layout: two groups 828 points wide in a window 864 wide.
// The two groups fill the template's 478 points of height, so the six
// command buttons, which the template does not place, take a row of their
// own below them and the window is that row taller. In the Recording group
// the value of each row starts at a common column over its 802-point-wide
// caption, and stops short of the picture on the right.
void RecordingSessionDialog::Layout(int x, int y)
{
    const double s = GetScaleFactor();
    auto px = [s](double points) { return static_cast<int>(points * s + 0.5); };
    auto place = [&](int id, double left, double top, double w, double h) {
        SetControlRect(id, px(x / s + left), px(y / s + top), px(w), px(h));
    };
    SetClientSize(px(kTemplateWidth), px(kTemplateHeight + kCommandRowHeight));

    AddGroupBox(kSessionOptionsGroup, "Options");
    place(kSessionOptionsGroup, 18, 14, 828, 152);
    AddCheckBox(kSessionRecordAudioOnly, "Start recording only when audio starts");
    place(kSessionRecordAudioOnly, 30, 40, 480, 21);
    AddCheckBox(kSessionPlayback, "Play back audio while recording");
    place(kSessionPlayback, 516, 40, 316, 21);
    AddCheckBox(kSessionAutoSplit, "Auto-split files based on noise floor");
    place(kSessionAutoSplit, 30, 66, 480, 21);
    AddButtonNoRect(kSessionNoiseMeasure, "Noise measure...");
    place(kSessionNoiseMeasure, 516, 66, 240, 21);
    AddStaticText(kSessionSplitLabel,
                  "Duration at which noise floor must be maintained for a split to occur:");
    place(kSessionSplitLabel, 30, 98, 640, 21);
    AddUpDown(kSessionSplitTime, false);
    SetUpDownRange(kSessionSplitTime, 1, 10, 1);
    place(kSessionSplitTime, 676, 98, 56, 21);
    AddStaticText(kSessionSplitSeconds, "seconds");
    place(kSessionSplitSeconds, 738, 98, 64, 21);
    AddCheckBox(kSessionUseMinTime, "Discard recorded files that are shorter than:");
    place(kSessionUseMinTime, 30, 128, 640, 21);
    AddUpDown(kSessionMinTime, false);
    SetUpDownRange(kSessionMinTime, 2, 99, 1);
    place(kSessionMinTime, 676, 128, 56, 21);
    AddStaticText(kSessionMinSeconds, "seconds");
    place(kSessionMinSeconds, 738, 128, 64, 21);

    AddGroupBox(kSessionRecordingGroup, "Recording");
    place(kSessionRecordingGroup, 18, 176, 828, 292);
    AddStaticText(kSessionVolumeLabel, "Record volume Level");
    place(kSessionVolumeLabel, 30, 200, 240, 21);
    LAddPaintControl(this, kSessionMeter);
    place(kSessionMeter, 30, 224, 775, 20);
    const char* scale[5] = {"Low", "|", "Good", "|", "High"};
    for (int i = 0; i < 5; ++i) {
        AddStaticText(kSessionScaleFirst + i, scale[i]);
        SetStaticTextStyle(kSessionScaleFirst + i, 0, 1);
        place(kSessionScaleFirst + i, 30 + i * 155, 248, 155, 21);
    }

    const char* labels[7] = {"Recording state:",
                             "File name:",
                             "File info:",
                             "Recording time:",
                             "Total recording time:",
                             "Space left on disc:",
                             "Hard drive space remaining:"};
    for (int i = 0; i < 7; ++i) {
        AddStaticText(kSessionLabelFirst + i, labels[i]);
        place(kSessionLabelFirst + i, 30, 278 + i * 26, 802, 21);
    }
    constexpr double kImageLeft = 614;
    LAddPaintControl(this, kSessionImage);
    place(kSessionImage, kImageLeft, 296, 220, 140);
    const int values[7] = {kSessionStateText, kSessionNameLink,  kSessionFileInfo, kSessionTime,
                           kSessionTotalTime, kSessionDiscSpace, kSessionFreeSpace};
    for (int i = 0; i < 7; ++i) {
        if (values[i] == kSessionNameLink)
            AddHyperLink(kSessionNameLink, "", "", 0, 0, 0, 0);
        else
            AddStaticTextEmpty(values[i]);
        place(values[i], kValueLeft, 278 + i * 26, kImageLeft - 8 - kValueLeft, 21);
    }

    const char* buttons[6] = {"Record", "Pause", "Restart", "Stop", "Split", "Discard"};
    const int images[6] = {356, 358, 357, 359, 360, 361};
    for (int i = 0; i < 6; ++i) {
        AddButtonOfKind(kSessionRecord + i, buttons[i], 3);
        SetButtonImage(kSessionRecord + i, images[i]);
        place(kSessionRecord + i, 18 + i * 139, kTemplateHeight + 2, 133, 34);
    }
}

void RecordingSessionDialog::OnCreate()
{
    SetCheck(kSessionRecordAudioOnly, SettingOn("Settings", "RecordAudioOnly"));
    SetCheck(kSessionAutoSplit, SettingOn("Settings", "AutoSplitTracks"));
    char playback[260] = {};
    LSettingsGetString("Settings", "PlaybackAudioWhileRecording", "", playback);
    SetCheck(kSessionPlayback, std::strcmp(playback, "0") != 0);
    SetCheck(kSessionUseMinTime, SettingOn("Settings", "UseMinTime"));
    SetUpDownValue(kSessionSplitTime, SessionAutoSplitSeconds());
    SetUpDownValue(kSessionMinTime, LSettingsGetNumber(kMinTimeNumber));
    RefreshNoiseFloorButton();
    SetTimer(kBubbleTimer, 1000);
    recorder_.SetListener(static_cast<LSoundRecorderListener*>(this), nullptr);
    meter_.Attach(this, kSessionMeter);
    OnRecorderStopped();
    SetControlText(kSessionStateText, kIdleText);
    SetHyperLinkText(kSessionNameLink, "");
    SetControlText(kSessionFileInfo, "N/A");
    SetControlText(kSessionTime, "0:00:00");
    SetControlText(kSessionTotalTime, "0:00:00");
    LoadSessionTotal();
    ShowDiscSpaceWithTip(GetDiscSpaceText(0, false));
    SetNextOutputName();
    RefreshFreeSpace();
    // The six command buttons: flat, bordered under the pointer, their
    // names as tooltips.
    buttons_.Attach(this);
    for (int id = kSessionRecord; id <= kSessionDiscard; ++id) {
        char text[260] = {};
        GetButtonText(id, text);
        buttons_.SetBorderOnHover(id, true);
        LSetViewToolTip(GetControl(id), text);
    }
    CreateTooltip();
    image_.LoadResource("350");
    imageControl_.Attach(this, kSessionImage);
    imageControl_.SetImage(&image_);
    Register(this, 0);
    // The session's keys come before the focused control's: Space pauses
    // though a check box has the focus.
    SetWindowKeys(LRecordingAcceleratorTable, kRecordingAcceleratorCount);
    SetKeyHandler(this);
    RefreshTimes();
}

void RecordingSessionDialog::OnDestroy()
{
    // A window closed by other means than its close box still keeps what
    // was recorded: the track is finished and queued.
    if (IsBusy() || isPaused_)
        StopRecording(false);
    recorder_.SetListener(nullptr, nullptr);
    StopMonitor();
    KillAllTimers();
    Unregister();
    SetKeyHandler(nullptr);
}

bool RecordingSessionDialog::IsBusy() const
{
    const int32_t state = recorder_.GetState();
    return state == kRecorderWaiting || state == kRecorderRecording;
}

int64_t RecordingSessionDialog::InputFrames() const
{
    return recorder_.GetStream().GetFramesTaken();
}

bool RecordingSessionDialog::CanCancel()
{
    if (IsBusy()) {
        LMessageBox box(
            GetView(),
            "You are currently in the middle of a recording - are you sure you want to finish the "
            "Recording Session? The current recording will be lost if you click 'Finish'. To "
            "avoid this message, stop your recordings before ending the session.",
            kProductTitle);
        box.style = LMessageBoxWarningStyle;
        // Cancel is the first answer, the one Return and Escape give: a
        // take is lost only by a deliberate click on Finish, never by a key
        // pressed after an Escape without reading the question.
        box.SetButton(1, "Cancel");
        box.SetButton(2, "Finish");
        box.escapeAnswer = 1;
        if (box.Show() != 2)
            return false;
        // The user agreed to lose the recording in progress.
        StopRecording(true);
        Post(kSessionMessageDiscarded, 0, 0);
    } else if (isPaused_) {
        // A paused track is a finished track: it is kept and queued, never
        // left behind in the caches folder.
        StopRecording(false);
        Post(kSessionMessageTrackDone, 0, 1);
    }
    const int format = OutputFormat();
    if (format >= 2 && format <= 4)
        Post(kSessionMessageBurnPending, 0, 0);
    CommitRecordingTime();
    LSettingsSetString("RecordingPage", "TotalSize", "0");
    detector_.SetVerified(false);
    return true;
}

void RecordingSessionDialog::UpdateControls()
{
    const bool splitOn = GetCheck(kSessionAutoSplit);
    for (int id : {int(kSessionSplitTime), kSessionSplitTime + 1, int(kSessionSplitSeconds)})
        EnableControl(id, splitOn);
    const bool minOn = GetCheck(kSessionUseMinTime);
    for (int id : {int(kSessionMinTime), kSessionMinTime + 1, int(kSessionMinSeconds)})
        EnableControl(id, minOn);

    const bool busy = IsBusy();
    // Indexed from kSessionRecord: Record, Pause, Restart, Stop, Split, Discard.
    bool enable[6] = {};
    if (busy) {
        enable[1] = enable[2] = enable[3] = enable[5] = true;
        // A take a split began goes on from a verified one: a second
        // click, made while the program did not run, finds the button on.
        enable[4] = detector_.IsVerified() || splitTake_;
    } else if (isPaused_) {
        enable[0] = enable[3] = enable[5] = true;
    } else {
        enable[0] = true;
    }
    // The buttons that come on first, so that a focus moved off one that
    // goes off has somewhere to go.
    for (int i = 0; i < 6; ++i)
        if (enable[i])
            EnableControl(kSessionRecord + i, true);
    KeepFocusOffDisabledButtons(enable);
    for (int i = 0; i < 6; ++i)
        if (!enable[i])
            EnableControl(kSessionRecord + i, false);
}

void RecordingSessionDialog::KeepFocusOffDisabledButtons(const bool enable[6])
{
    // The take turned (it started, paused, resumed or ended, or the window
    // opens with all six on) when the button Space stands for goes off.
    const bool turned =
        (!enable[0] && IsControlEnabled(kSessionRecord)) || (!enable[1] && IsControlEnabled(kSessionPause));
    int focused = -1;
    for (int i = 0; i < 6; ++i)
        if (HasFocus(kSessionRecord + i))
            focused = i;
    // Keys on a button that stays on stay there. Anywhere else they follow
    // the take: an option keeps them only until the take turns, however it
    // was turned (a key, or a box answered by its keys), so that the next
    // Return presses Record or Pause and never ticks an option the user has
    // long stopped looking at.
    if (focused >= 0 ? enable[focused] : !turned)
        return;
    // Record while paused or idle, Pause while a take runs: the button
    // that Space stands for at that moment.
    if (enable[0])
        SetFocus(kSessionRecord);
    else if (enable[1])
        SetFocus(kSessionPause);
}

void RecordingSessionDialog::OnCommand(int command, int extra)
{
    const FlagWhile atClick(cutAtClick_, CutsAtClick(command));
    switch (command) {
    case kSessionRecordAudioOnly:
    case kSessionAutoSplit:
    case kSessionUseMinTime:
    case kSessionSplitTime:
    case kSessionMinTime:
    case kSessionUpDownChanged:
        SaveOptions();
        break;
    case kSessionPlayback:
        if (GetCheck(kSessionPlayback))
            StartMonitor();
        else
            StopMonitor();
        LSettingsSetString("Settings", "PlaybackAudioWhileRecording", GetCheck(kSessionPlayback) ? "1" : "0");
        break;
    case kSessionNoiseMeasure:
        RunNoiseFloorDialog(this);
        RefreshNoiseFloorButton();
        break;
    case kSessionNameLink:
        ChooseOutputFormat();
        SetNextOutputName();
        ShowOutputFileInfo();
        break;
    case kSessionRecord:
        if (IsBusy())
            break;
        if (!isPaused_) {
            SetNextOutputName();
            StartRecording(false);
        } else {
            StartRecording(true);
            Post(kSessionMessageTrackDone, 0, 0);
        }
        break;
    case kSessionPause:
        if (!isPaused_)
            PauseRecording();
        break;
    case kSessionRestart:
        // Restart throws the take away as Discard does, and asks as it does:
        // Ctrl+R opens the session from the main window, so a second press
        // out of habit lands here while a take runs. A take that holds
        // sound asks whether or not its start is verified yet: with
        // auto-split or waiting for sound the verification comes seconds
        // after the sound does. One that recorded nothing goes unasked.
        if (IsBusy() && ConfirmDiscard(TakeLoss::kRestart))
            RestartRecording();
        break;
    case kSessionStop:
        if (!IsBusy() && !isPaused_)
            break;
        StopRecording(false);
        Post(kSessionMessageTrackDone, 0, 1);
        // Gaps the end of the take found are reported after it: the box
        // waits for them.
        PostCommand(kSessionTellLostSound);
        break;
    case kSessionTellLostSound:
        TellLostSound();
        break;
    case kSessionSplit:
        // Only a verified recording has a track to close, or one that a
        // split of a verified one began: a second click taken at once after
        // the program did not run comes before any report could verify it.
        if (!IsBusy() || (!detector_.IsVerified() && !splitTake_))
            break;
        // The next track begins at the click, on the capture that runs on.
        FinishTrack(true);
        detector_.ResetAfterStop();
        StartRecording(false);
        splitTake_ = IsBusy();
        UpdateControls();
        Post(kSessionMessageTrackDone, 0, 0);
        break;
    case kSessionDiscard:
        // A take still waiting for its first sound has nothing to discard;
        // one that recorded sound goes, after the question, verified or not.
        if ((isPaused_ || detector_.IsVerified() || (IsBusy() && FileLengthMs() > 0)) && ConfirmDiscard()) {
            StopRecording(true);
            Post(kSessionMessageDiscarded, 0, 0);
        }
        break;
    case kSessionClose:
        PostCommand(kCommandCancel);
        break;
    case kSessionRecorderEnded:
        // The recorder ended on its own (its input stopped delivering): what
        // it recorded is finished as a stop would finish it.
        if (!IsBusy() && !isPaused_ && tempPath_[0] != '\0' && !fileSink_->IsFailed())
            StopForLostInput("the sound input stopped delivering sound");
        break;
    case kSessionHelp:
        OnHelp();
        break;
    default:
        LWindow::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

void RecordingSessionDialog::OnHelp()
{
    LOpenHelpTopic("recordingsession");
}

bool RecordingSessionDialog::OnKeyDown(LKey key)
{
    // Space pauses a take and resumes it, whatever has the focus: a paused
    // take is Space's as much as a running one.
    if (key.code == LKey::FromCharacter(u' ').code && isPaused_ && !IsBusy()) {
        OnCommand(kSessionRecord, 0);
        return true;
    }
    // The window's own keys first, then the built-in ones every window
    // answers: the help key among them.
    return TranslateAccelerator(key, LRecordingAcceleratorTable, kRecordingAcceleratorCount);
}

bool RecordingSessionDialog::LeavesKeyToControl(LKey key) const
{
    // Space pauses and resumes; only with no take running or paused does it
    // tick the focused check box or press the focused button.
    return key.code == LKey::FromCharacter(u' ').code && !IsBusy() && !isPaused_;
}

void RecordingSessionDialog::OnTimer(int id)
{
    if (id != kBubbleTimer)
        return;
    KillTimer(kBubbleTimer);
    char discSpace[260] = {};
    GetControlText(kSessionDiscSpace, discSpace);
    // One tip at a time: the noise floor's waits for a session without the
    // disc's.
    if (!ShowDiscSpaceWithTip(discSpace) && SettingOn("RecordingPage", "ShowBubbleTipNoiseFloor")) {
        ShowBubbleTip(kSessionNoiseMeasure,
                      "Click here to re-measure the background noise levels of the source recording.");
        LSettingsSetString("RecordingPage", "ShowBubbleTipNoiseFloor", "0");
    }
}

void RecordingSessionDialog::OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2)
{
    (void)data2;
    if (eventId != kSessionMessageNoiseFloor)
        return;
    LSettingsSetInt("Settings", "dBNoiseFloor", data1);
    RefreshNoiseFloorButton();
}

// ---- Recorder reports ----

void RecordingSessionDialog::OnRecordingSound(void*)
{
    OnRecorderStarted();
}

void RecordingSessionDialog::OnWaitingForSound(void*) {}

void RecordingSessionDialog::OnStopped(void*)
{
    OnRecorderStopped();
    // Looked at once the current step is over: a stop the session made
    // itself has by then paused, closed or restarted the track.
    PostCommand(kSessionRecorderEnded);
}

void RecordingSessionDialog::OnPosition(const int64_t* milliseconds, void*)
{
    if (milliseconds != nullptr)
        OnRecorderTime(*milliseconds);
}

void RecordingSessionDialog::OnLevels(const LSoundLevelRecord* levels, void*)
{
    OnRecorderLevels(levels);
}

void RecordingSessionDialog::OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void*)
{
    // The recording goes on, but it is told at once, and where and why, that
    // a stretch of what was played is not in it.
    lostMs_ += lostMs;
    ++gapCount_;
    lastGapMs_ = atMs;
    // The take's file holds what was recorded before a pause too: its
    // position is the time in the recording.
    char where[64];
    LFormatDurationMs(&atMs, where);
    const bool dropped = cause == kSoundLossInputDropped;
    (dropped ? lostByServer_ : lostByLag_) = true;
    LLogWarningF("Sound was lost while recording %s: %.2f s are missing at %s of the recording (%s)", name_,
                 static_cast<double>(lostMs) / 1000.0, where,
                 dropped ? "the sound server dropped it while the program or the server was held up; the "
                           "recording holds silence of that length there"
                         : "the recorder fell behind the sound input; the recording holds silence of that "
                           "length there");
    char text[700];
    std::snprintf(text, sizeof text,
                  dropped
                      ? "%.2f s of sound were lost at %s of this recording: the sound server dropped them "
                        "while this program or the server was held up (stopped, or starved of the "
                        "processor, for longer than the server keeps sound). The recording holds silence "
                        "of that length there and goes on; play that place back and record it again if "
                        "it matters."
                      : "%.2f s of sound were lost at %s of this recording: the computer did not keep up "
                        "with the sound input (a slow disk or a busy computer). The recording holds "
                        "silence of that length there and goes on; play that place back and record it "
                        "again if it matters.",
                  static_cast<double>(lostMs) / 1000.0, where);
    ShowBubbleTip(kSessionStateText, text, "Sound Lost");
    // The line names the state the page is in: a loss told once the
    // recording has ended is not said to be recording.
    char current[200] = {};
    GetControlText(kSessionStateText, current);
    std::string state = current;
    state = state.substr(0, state.find(" - "));
    char line[700];
    if (state.empty() || state == "Idle")
        std::snprintf(line, sizeof line, "Idle - %.2f s of Sound Lost at %s of %s",
                      static_cast<double>(lostMs_) / 1000.0, where, name_);
    else
        std::snprintf(line, sizeof line, "%s - %.2f s of Sound Lost at %s", state.c_str(),
                      static_cast<double>(lostMs_) / 1000.0, where);
    SetControlText(kSessionStateText, line);
}

void RecordingSessionDialog::OnError(int32_t code, void*)
{
    // The input went away: what was recorded stays a track, as a stop would make it.
    LLogErrorF("Recording stopped: the sound input failed (code %d)", static_cast<int>(code));
    if (tempPath_[0] != '\0') {
        // The device itself went (unplugged, its module unloaded): it is
        // named, and the sound server, which is fine, is not blamed.
        if (code == kSoundDeviceGone && !inputName_.empty())
            StopForLostInput(("the sound input \"" + inputName_ + "\" went away").c_str(), false);
        else
            StopForLostInput("the sound input failed");
    }
    UpdateControls();
}

void RecordingSessionDialog::StopForLostInput(const char* why, bool serverMayBeAtFault)
{
    const FlagWhile noClick(cutAtClick_, false);
    const int64_t kept = FileLengthMs();
    char length[64];
    LFormatDurationMs(&kept, length);
    const std::string where = tempPath_;
    isPaused_ = true; // lets the stop finish the file the recorder no longer writes
    const bool queued = StopRecording(false);
    Post(kSessionMessageTrackDone, 0, 1);
    // A recorder that failed reports no stop of its own: a meter left at the
    // last level would look as if sound still came in.
    OnRecorderStopped();
    LLogWarningF("The recording stopped: %s; %s had been recorded", why, length);
    UpdateControls();
    SetControlText(kSessionStateText, "Recording Stopped - No Sound Input");
    std::string text = std::string("The recording has stopped: ") + why +
                       (serverMayBeAtFault ? " (the sound server may have stopped or be busy)" : "") +
                       ".\r\n\r\n";
    if (kept <= 0)
        text += "Nothing had been recorded yet.";
    else if (queued)
        text += std::string(length) + " of the recording were kept and queued for conversion.";
    else if (access(where.c_str(), F_OK) == 0)
        text += std::string(length) + " of the recording were kept in \"" + where + "\".";
    else
        text += std::string("The ") + length +
                " recorded were shorter than the shortest recording kept and were discarded.";
    text += " Check the sound input before you record again.";
    const std::string lost = LostSoundText();
    if (!lost.empty())
        text += "\r\n\r\n" + lost;
    lossText_.clear(); // told here
    LMessageBox box(GetView(), text.c_str(), kProductTitle);
    box.style = LMessageBoxWarningStyle;
    box.Show();
}

void RecordingSessionDialog::OnWriteFailed(int32_t code, void*)
{
    // The recording ends at the first write that failed; what the file
    // holds up to there is a track like any other, and its header says so.
    const bool full = IsDiskFullError(code);
    const int64_t kept = FileLengthMs();
    char length[64];
    LFormatDurationMs(&kept, length);
    LLogErrorF("Recording stopped: the recording file could not be written (%s); %s was kept",
               std::strerror(code), length);
    std::string where = tempPath_;
    bool queued = false;
    if (tempPath_[0] != '\0') {
        const FlagWhile noClick(cutAtClick_, false);
        isPaused_ = true; // lets the stop finish the file the recorder no longer writes
        queued = StopRecording(false);
        Post(kSessionMessageTrackDone, 0, 1);
    }
    OnRecorderStopped();
    UpdateControls();
    SetControlText(kSessionStateText, full                      ? "Recording Stopped - Disk Full"
                                      : IsWriteLimitError(code) ? "Recording Stopped - File Size Limit"
                                                                : "Recording Stopped - Write Error");
    char text[1200];
    // A size limit is no full disk: the user is told which it was, and what helps.
    const std::string reasonText = WriteFailureReason(code);
    const char* reason = reasonText.c_str();
    const char* advice = WriteFailureAdvice(code, true);
    if (kept <= 0)
        std::snprintf(text, sizeof text, "The recording has stopped: %s. Nothing had been recorded yet.",
                      reason);
    else if (!queued && access(where.c_str(), F_OK) != 0)
        // Shorter than the shortest recording the user keeps: the stop
        // discarded it, so no file is named as kept.
        std::snprintf(text, sizeof text,
                      "The recording has stopped: %s.\r\n\r\nThe %s recorded were shorter than the "
                      "shortest recording kept and were discarded.",
                      reason, length);
    else if (queued)
        std::snprintf(text, sizeof text,
                      "The recording has stopped: %s.\r\n\r\n%s of the recording were kept and queued for "
                      "conversion. %s",
                      reason, length, advice);
    else
        std::snprintf(text, sizeof text,
                      "The recording has stopped: %s.\r\n\r\n%s of the recording were kept in \"%s\". %s",
                      reason, length, where.c_str(), advice);
    std::string told = text;
    const std::string lost = LostSoundText();
    if (!lost.empty())
        told += "\r\n\r\n" + lost;
    lossText_.clear(); // told here
    LMessageBox box(GetView(), told.c_str(), kProductTitle);
    box.style = LMessageBoxWarningStyle;
    box.Show();
}

void RecordingSessionDialog::OnRecorderStarted()
{
    // A resumed take whose start was verified before its pause goes on as
    // it was, as soon as the recorder records again: it says "Recording"
    // and can be split at once instead of waiting seconds to verify anew.
    if (resumeVerified_ && recorder_.GetState() == kRecorderRecording) {
        resumeVerified_ = false;
        detector_.SetVerified(true);
        SetControlText(kSessionStateText, "Recording");
    }
    StartMonitor();
    UpdateControls();
}

void RecordingSessionDialog::OnRecorderStopped()
{
    LSoundLevelRecord silence;
    silence.count = 1;
    silence.levels[0] = -127;
    meter_.SetLevels(&silence);
}

void RecordingSessionDialog::OnRecorderTime(int64_t ms)
{
    if (!IsBusy())
        return;
    // The recorder reports the file's length; what this run added counts
    // on top of what was recorded before a pause, whatever else is on.
    const int64_t run = std::max<int64_t>(ms - runStartMs_, 0);
    currentMs_ = run + pauseOffsetMs_;
    RefreshTimes();
    ShowDiscSpaceWithTip(GetDiscSpaceText(run, false));
    RefreshFreeSpace();
}

void RecordingSessionDialog::OnRecorderLevels(const LSoundLevelRecord* levels)
{
    if (levels == nullptr || !IsBusy())
        return;
    meter_.SetLevels(levels);
    // A player whose output went away lets go of the pipe; otherwise start
    // it once there is sound to play.
    if (monitorRunning_ && (monitor_.GetDevice().GetState() & kPlayerDevicePlaying) == 0)
        StopMonitor();
    StartMonitor();
    TrackDetectorReport report;
    report.level = TrackDetector::ReportLevel(*levels);
    report.inputFrames = InputFrames();
    report.rate = recordSink_->GetRate();
    report.recorderState = recorder_.GetState();
    const TrackDetectorSettings settings = DetectorSettings();
    const TrackDetectorOutcome out = detector_.OnReport(report, settings);
    if (out.averageTaken) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", out.average);
        LSettingsSetString("RecordingPage", "LastAveragedBLevel", text);
    }
    if (out.verified)
        SetControlText(kSessionStateText, "Recording");
    if (out.stillWaiting) {
        char text[64];
        std::snprintf(text, sizeof text, "Waiting for noise floor: %ddB", settings.noiseFloorDb);
        SetControlText(kSessionStateText, text);
    }
    if (out.verifyRan)
        UpdateControls();
    if (out.endOfTrack) {
        // At the silence the recorder found, not at whatever click is handled.
        const FlagWhile noClick(cutAtClick_, false);
        StopRecording(false, true);
        StartRecording(false);
        UpdateControls();
    }
}

TrackDetectorSettings RecordingSessionDialog::DetectorSettings() const
{
    TrackDetectorSettings settings;
    settings.noiseFloorDb = NoiseFloor();
    settings.recordAudioOnly = SettingOn("Settings", "RecordAudioOnly");
    settings.autoSplit = SettingOn("Settings", "AutoSplitTracks");
    settings.autoSplitSeconds = SessionAutoSplitSeconds();
    return settings;
}

// ---- The session's steps ----

bool RecordingSessionDialog::StartRecording(bool resume)
{
    if (IsBusy())
        return false;
    // The history is sized for the silence the detector is then given, read
    // the same way: the stored number unchecked once asked for gigabytes.
    detector_.PrepareHistory(SessionAutoSplitSeconds());
    return BeginRecording(resume);
}

bool RecordingSessionDialog::BeginRecording(bool resume)
{
    // A resume without a file to continue is a new recording.
    if (resume && (tempPath_[0] == '\0' || fileSink_->IsFailed()))
        resume = false;
    // A verified take resumed goes on verified (see OnRecorderStarted).
    const bool wasVerified = resume && (detector_.IsVerified() || resumeVerified_ || splitTake_);
    resumeVerified_ = false;
    splitTake_ = false;
    // A capture this very step held (a split, a restart) goes on with the
    // input it records: the choice cannot have changed within the step, and
    // a sound server that does not answer is not asked about it.
    const bool goOn =
        std::exchange(heldForNextTake_, false) && !resume && recorder_.GetState() == kRecorderHeld;
    // Never from another input than the one chosen without a word: the
    // user says whether the default input may stand in for one gone.
    const std::string missing = goOn ? std::string() : ChosenInputMissing();
    if (!missing.empty()) {
        LLogWarningF("The chosen sound input \"%s\" is not present", missing.c_str());
        LMessageBox box(GetView(), MissingInputQuestion(missing).c_str(), kProductTitle);
        box.style = LMessageBoxWarningStyle;
        const bool fallback = LSoundInputDefaultSelection().device >= 0;
        // Cancel is the first answer, and nothing stands for the other, so
        // that neither Return, Space nor Escape records from an input nobody
        // chose.
        if (fallback) {
            box.SetButton(1, "Cancel");
            box.SetButton(3, "Record from the Default Input");
        }
        if (box.Show() != 3 || !fallback) {
            UpdateControls();
            return false;
        }
        LLogInfo("Recording from the default sound input in place of the one chosen");
    }
    if (!resume) {
        detector_.StartTrack();
        tempPath_[0] = '\0';
        takeLock_.Create(tempPath_, sizeof tempPath_);
        GetControlText(kSessionNameLink, name_);
        lostMs_ = 0;
        gapCount_ = 0;
        lastGapMs_ = 0;
        lostByServer_ = lostByLag_ = false;
        LWaveFormatBlock format;
        LSetWaveFormatBlock(format, 1, 44100, 2, 16);
        if (tempPath_[0] != '\0')
            CreateSoundSinkForFormat(fileSink_, tempPath_, format, true);
        else
            LSetFailedSink(fileSink_);
        if (fileSink_->IsFailed()) {
            // A capture held for this track has nothing to go on into.
            recorder_.Stop();
            char text[600];
            std::snprintf(
                text, sizeof text,
                "%s cannot open the file \"%s\" for recording.\r\n\r\nPlease check you have selected "
                "the correct output folder in settings.",
                kProductTitle, tempPath_);
            MessageBoxError(text, kProductTitle);
            LSetFailedSink(fileSink_);
            DeleteTempFile();
            return false;
        }
    }
    isPaused_ = false;
    // A capture held by a pause, a split or a restart goes on into this
    // track from the frame where the last one ended; anything else starts
    // the device anew.
    const LSoundInputSelection input = goOn ? recorder_.GetSelection() : LSelectRecordingInput();
    const bool continuing = goOn || recorder_.IsHeldOn(input);
    if (!continuing)
        recorder_.Stop();

    if (SettingOn("Settings", "RecordTone"))
        PlayResourceTone(364);
    detector_.ResetForStart();

    StopMonitor();
    pipeBuffer_ = std::make_unique<LSoundPipeBufferPtr>(
        new LSoundPipeBuffer(44100, fileSink_->GetChannels(), kMonitorPeakLimit));
    // Listening in never holds the recording up: an output that stops
    // taking sound only loses what it would have played.
    pipeSink_ = new LSoundPipeWriter(*pipeBuffer_, LSoundPipeWriter::WhenFull::kDrop);
    recordSink_ = new RecordingTeeSink(fileSink_, pipeSink_);

    runStartMs_ = LSoundRecorder::FramesToMs(fileSink_->GetPosition(), fileSink_->GetRate());
    const int trigger =
        SettingOn("Settings", "RecordAudioOnly") ? TrackDetector::ClampedFloor(NoiseFloor()) : -127;
    startLevelDb_ = trigger;
    if (!goOn)
        inputName_ = LSoundInputGetDeviceName(input.device);
    resumeVerified_ = wasVerified;
    // After a pause the take begins at the click, however late the program took it.
    bool started =
        continuing && recorder_.Continue(recordSink_, 0, trigger, kSilenceLimitMs, 0, LInputEventAgeMs());
    if (!started) {
        recorder_.Stop();
        recorder_.SetSelection(input);
        recorder_.SetSampleBits(16); // the tracks are 16-bit files
        started = recorder_.Start(recordSink_, 0, trigger, kSilenceLimitMs, 0);
    }
    if (!started) {
        MessageBoxError(
            "Quorin Dizer od OD Udivezeve cannot open the sound device for recording.\r\n\r\nPlease "
            "check you have selected the correct Sound Record Device in the Options dialog.",
            kProductTitle);
        ResetSinks();
        StopMonitor();
        DeleteTempFile();
        UpdateControls();
        return false;
    }
    // A resumed take the recorder took up at once says so already.
    if (!detector_.IsVerified())
        SetControlText(kSessionStateText, "Waiting for audio stream");
    ShowOutputFileInfo();
    UpdateControls();
    return true;
}

void RecordingSessionDialog::PauseRecording()
{
    // A take still waiting for sound pauses too: Pause is offered then, and
    // Space must not do nothing.
    if (!IsBusy() || isPaused_)
        return;
    isPaused_ = true;
    pauseOffsetMs_ = currentMs_;
    RefreshTimes();
    currentMs_ = 0;
    // The capture runs on through the pause, dropping what comes from the
    // click on, so that Record takes the sound up from its click on.
    if (!recorder_.Pause(ClickAgeMs()))
        recorder_.Stop();
    OnRecorderStopped();
    // The time before the pause is what the file holds once the pause made
    // its cut: the resumed run counts on from there.
    pauseOffsetMs_ = FileLengthMs();
    detector_.ResetAfterStop();
    SetControlText(kSessionStateText, "Recording Paused");
    if (SettingOn("Settings", "StoppedTone"))
        PlayResourceTone(365);
}

void RecordingSessionDialog::RestartRecording()
{
    if (!IsBusy())
        return;
    const bool wasRecording = recorder_.GetState() == kRecorderRecording;
    // The recorder lets go of its sinks before they are released and the
    // file is deleted, whether it was recording or still waiting; the
    // capture runs on, and the new take begins at the click.
    heldForNextTake_ = recorder_.Hold(ClickAgeMs());
    if (!heldForNextTake_)
        recorder_.Stop();
    detector_.ResetAfterStop();
    if (wasRecording && SettingOn("Settings", "StoppedTone"))
        PlayResourceTone(365);
    ResetSinks();
    StopMonitor();
    DeleteTempFile();
    isPaused_ = false;
    currentMs_ = pauseOffsetMs_ = 0;
    RefreshTimes();
    StartRecording(false);
    detector_.ResetAfterStop();
    detector_.SetVerified(false);
}

bool RecordingSessionDialog::ConfirmDiscard(TakeLoss loss)
{
    const int64_t length = FileLengthMs();
    if (length <= 0)
        return true;
    char duration[64];
    LFormatDurationRounded(&length, duration);
    const bool restart = loss == TakeLoss::kRestart;
    const std::string text = std::string(restart ? "Restart the recording \"" : "Discard the recording \"") +
                             name_ + "\"? The " + duration +
                             " recorded so far will be deleted and cannot be recovered" +
                             (restart ? ", and a new recording begins." : ".");
    LMessageBox box(GetView(), text.c_str(), restart ? "Restart Recording" : "Discard Recording");
    box.style = LMessageBoxWarningStyle;
    // Keeping it is the first answer and the one Return, Space and Escape
    // give: only a deliberate choice of Discard (Restart) throws the take
    // away.
    box.SetButton(1, "Keep Recording");
    box.SetButton(2, "Cancel");
    box.SetButton(3, restart ? "Restart" : "Discard");
    return box.Show() == 3;
}

std::string RecordingSessionDialog::LostSoundText() const
{
    if (lostMs_ <= 0)
        return "";
    char where[64];
    LFormatDurationMs(&lastGapMs_, where);
    // The box at Stop may be all the user reads of it: it says what lost
    // the sound, as the line and the tip did while recording. Either way
    // silence of the length lost stands in its place, so what follows
    // keeps its time.
    const char* why =
        lostByServer_ && lostByLag_
            ? "the sound server dropped some of it while this program or the server was held up, and "
              "the computer did not keep up with the rest (a slow disk or a busy computer); the "
              "recording holds silence of that length there"
        : lostByServer_
            ? "the sound server dropped them while this program or the server was held up (stopped, "
              "or starved of the processor, for longer than the server keeps sound); the recording "
              "holds silence of that length there"
            : "the computer did not keep up with the sound input (a slow disk or a busy computer); the "
              "recording holds silence of that length there";
    char text[1200];
    std::snprintf(text, sizeof text,
                  "%.2f s of sound were lost from the recording \"%s\" while it was recorded (%s at %s of "
                  "the recording): %s. Play that place back and record it again if it matters.",
                  static_cast<double>(lostMs_) / 1000.0, name_,
                  gapCount_ == 1 ? "one gap" : "in several gaps, the last", where, why);
    return text;
}

void RecordingSessionDialog::TellLostSound()
{
    // Told once, of the take the Stop kept, whatever runs by now: a Record
    // taken right after the Stop (both clicked while the program did not
    // run) has begun the next take already.
    const std::string text = std::move(lossText_);
    lossText_.clear();
    if (text.empty())
        return;
    LMessageBox box(GetView(), text.c_str(), kProductTitle);
    box.style = LMessageBoxWarningStyle;
    box.Show();
}

int64_t RecordingSessionDialog::FileLengthMs() const
{
    return LSoundRecorder::FramesToMs(fileSink_->GetPosition(), fileSink_->GetRate());
}

int64_t RecordingSessionDialog::MinimumTrackMs() const
{
    if (!SettingOn("Settings", "UseMinTime"))
        return 0;
    char text[260] = {};
    LSettingsGetString("Settings", "MinTime", "0:00:00", text);
    int64_t ms = 0;
    LParseDuration(&ms, text);
    return std::max<int64_t>(ms, 0);
}

int64_t RecordingSessionDialog::ClickAgeMs() const
{
    return cutAtClick_ ? LInputEventAgeMs() : 0;
}

void RecordingSessionDialog::EndRecorderTake(bool keepCapture)
{
    const int64_t clickAgeMs = ClickAgeMs();
    if (keepCapture && recorder_.Hold(clickAgeMs)) {
        heldForNextTake_ = true;
        return;
    }
    // A stop keeps what came up to its click, and nothing after it: the
    // take ends there first.
    if (!keepCapture)
        recorder_.Pause(clickAgeMs);
    recorder_.Stop();
}

bool RecordingSessionDialog::StopRecording(bool discard, bool keepCapture)
{
    if (!isPaused_ && !IsBusy())
        return false;
    // The end of the take makes the file's length final.
    EndRecorderTake(keepCapture);
    const bool verified = detector_.IsVerified();
    const int64_t length = FileLengthMs();
    // A recording whose start was never verified (a quiet tape below the
    // floor, say) is still a recording: kept when it is long enough.
    const bool keep = !discard && (verified || (length > 0 && length > MinimumTrackMs()));
    if (!discard && !keep)
        LLogInfo("Recording discarded due to no detection of an audio stream");
    detector_.ResetAfterStop();
    detector_.SetVerified(false);
    isPaused_ = false;
    if (SettingOn("Settings", "RecordTone"))
        PlayResourceTone(365);
    char duration[64];
    LFormatDurationMs(&length, duration);
    LLogInfoF("Stopped recording to file %s (File Length: %s)", name_, duration);
    if (lostMs_ > 0)
        LLogWarningF("The recording %s misses %.2f s of sound, lost in %d %s while it was recorded", name_,
                     static_cast<double>(lostMs_) / 1000.0, gapCount_, gapCount_ == 1 ? "gap" : "gaps");
    // Told once the stop is over (every report of the take is in by then).
    if (keep && !keepCapture)
        lossText_ = LostSoundText();
    resumeVerified_ = false;
    SetControlText(kSessionStateText, kIdleText);
    const bool queued = keep && FinishTrack(keepCapture);
    ResetSinks();
    StopMonitor();
    if (!keep) {
        DeleteTempFile();
        currentMs_ = pauseOffsetMs_ = 0;
        RefreshTimes();
        // The user pressed Record and Stop: the page says that no file came
        // of it, and why, instead of going back to idle as if one had.
        if (!discard)
            TellNothingKept(length);
    }
    SetControlText(kSessionTime, "0:00:00");
    UpdateControls();
    return queued;
}

void RecordingSessionDialog::TellTooShort(int64_t minimumMs)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "The recording was discarded because no audio stream was detected or the recording was "
                  "less than %lld seconds in length.",
                  static_cast<long long>(minimumMs / 1000));
    LLogError(text);
    ShowBubbleTip(kSessionStateText, text, "Recording Discarded");
    SetControlText(kSessionStateText, "Recording Discarded");
}

void RecordingSessionDialog::TellNothingKept(int64_t lengthMs)
{
    // Something came in, but less than the shortest recording kept.
    if (lengthMs > 0) {
        TellTooShort(MinimumTrackMs());
        return;
    }
    if (startLevelDb_ > -127) {
        LLogWarningF("Nothing was recorded to file %s: no sound reached the start level of %d dB before the "
                     "recording was stopped, so no file was made",
                     name_, startLevelDb_);
        SetControlText(kSessionStateText, kNothingRecordedBelowStartText);
    } else {
        LLogWarningF("Nothing was recorded to file %s: no sound came from the input before the recording was "
                     "stopped, so no file was made",
                     name_);
        SetControlText(kSessionStateText, kNothingRecordedNoInputText);
    }
}

bool RecordingSessionDialog::FinishTrack(bool keepCapture)
{
    EndRecorderTake(keepCapture);
    GetControlText(kSessionNameLink, name_);
    currentMs_ = FileLengthMs();
    ResetSinks();
    StopMonitor();
    SetControlText(kSessionFileInfo, "N/A");

    const int64_t minimum = MinimumTrackMs();
    if (currentMs_ < minimum) {
        TellTooShort(minimum);
        DeleteTempFile();
        currentMs_ = pauseOffsetMs_ = 0;
        RefreshTimes();
        SetControlText(kSessionDiscSpace, GetDiscSpaceText(0, false).c_str());
        return false;
    }
    std::string why;
    const QueueStatus status =
        QueueSessionTake(worker_, tempPath_, name_, currentMs_, kSessionQueueWaitMs, &why);
    if (status != QueueStatus::kOk) {
        // The take stays where the next start finds it; it is not counted
        // as recorded time, and the user hears of it now.
        LLogWarningF("File conversion FAILED: the recording %s is kept for the next start", tempPath_);
        const std::string text =
            TakeNotQueuedText(status, tempPath_, !why.empty() ? why : worker_.Queue().StatusText(status));
        takeLock_.Release();
        tempPath_[0] = '\0';
        currentMs_ = pauseOffsetMs_ = 0;
        RefreshTimes();
        SetControlText(kSessionDiscSpace, GetDiscSpaceText(0, false).c_str());
        SetControlText(kSessionStateText, "Recording Kept - Not Queued");
        LMessageBox box(GetView(), text.c_str(), kProductTitle);
        box.style = LMessageBoxWarningStyle;
        box.Show();
        return false;
    }
    if (keepCapture && lostMs_ > 0)
        ShowBubbleTip(kSessionStateText, LostSoundText().c_str(), "Sound Lost");
    ShowDiscSpaceWithTip(GetDiscSpaceText(0, true));
    LSettingsSetString("RecordingPage", "CurrentSize", "0");
    CommitRecordingTime();
    // The queue owns the file now.
    takeLock_.Release();
    tempPath_[0] = '\0';
    SetNextOutputName();
    Post(kSessionMessageTrackDone, 0, 1);
    return true;
}

void RecordingSessionDialog::SaveOptions()
{
    LSettingsSetString("Settings", "RecordAudioOnly", GetCheck(kSessionRecordAudioOnly) ? "1" : "0");
    LSettingsSetString("Settings", "AutoSplitTracks", GetCheck(kSessionAutoSplit) ? "1" : "0");
    LSettingsSetString("Settings", "PlaybackAudioWhileRecording", GetCheck(kSessionPlayback) ? "1" : "0");
    LSettingsSetString("Settings", "UseMinTime", GetCheck(kSessionUseMinTime) ? "1" : "0");
    LSettingsSetInt("Settings", "AutoSplitTime", std::clamp(GetUpDownValue(kSessionSplitTime), 1, 10));
    if (GetCheck(kSessionUseMinTime))
        LSettingsSetInt("Settings", "MinTime", std::max(GetUpDownValue(kSessionMinTime), 2));
}

void RecordingSessionDialog::CommitRecordingTime()
{
    sessionTotalMs_ += currentMs_;
    char text[64];
    LFormatDurationCs(&sessionTotalMs_, text);
    LSettingsSetString("RecordingPage", "TotalTime", text);
    currentMs_ = pauseOffsetMs_ = 0;
    RefreshTimes();
}

void RecordingSessionDialog::LoadSessionTotal()
{
    char text[260] = {};
    LSettingsGetString("RecordingPage", "TotalTime", "0:00:00", text);
    sessionTotalMs_ = 0;
    LParseDuration(&sessionTotalMs_, text);
    sessionTotalMs_ = std::max<int64_t>(sessionTotalMs_, 0);
}

void RecordingSessionDialog::RefreshTimes()
{
    char text[64];
    LFormatDurationRounded(&currentMs_, text);
    SetControlText(kSessionTime, text);
    const int64_t total = sessionTotalMs_ + currentMs_;
    LFormatDurationRounded(&total, text);
    SetControlText(kSessionTotalTime, text);
}

void RecordingSessionDialog::RefreshFreeSpace()
{
    char folder[260] = {};
    const bool named = LGetCachesFolder(folder);
    SetControlText(kSessionFreeSpace, FormatFreeSpace(named ? FreeBytesOfVolume(folder) : -1).c_str());
}

void RecordingSessionDialog::RefreshNoiseFloorButton()
{
    char text[64];
    std::snprintf(text, sizeof text, "(Current Noise Floor = %d dB)", NoiseFloor());
    SetControlText(kSessionNoiseMeasure, text);
}

void RecordingSessionDialog::ChooseOutputFormat()
{
    // The wizard offers its output step only when this flag allows it; while
    // the dialog runs it must read as on, and afterwards as it was.
    char before[260] = {};
    const bool stored = LSettingsGetString("Wizard", "SetOutputFormat", "", before);
    LSettingsSetString("Wizard", "SetOutputFormat", "1");
    RunOutputFormatDialog(this);
    // An absent flag stays absent: nothing is stored the user did not choose.
    if (stored)
        LSettingsSetString("Wizard", "SetOutputFormat", std::strcmp(before, "0") == 0 ? "0" : "1");
    else
        LSettingsDelete("Wizard", "SetOutputFormat");
}

void RecordingSessionDialog::SetNextOutputName()
{
    char name[260] = {};
    MakeNextOutputName(name);
    SetHyperLinkText(kSessionNameLink, name);
}

std::string RecordingSessionDialog::GetDiscSpaceText(int64_t extraMs, bool commit)
{
    const int format = OutputFormat();
    if (format == 4) {
        const int64_t used = pauseOffsetMs_ + sessionTotalMs_ + extraMs;
        return AudioDiscSpaceText(QuerySessionDisc(), used);
    }
    if (format == 2 || format == 3) {
        int64_t total = LSettingsGetInt64("RecordingPage", "TotalSize", 0);
        int64_t current = LSettingsGetInt64("RecordingPage", "CurrentSize", 0);
        if (commit) {
            total += current;
            LSettingsSetInt("RecordingPage", "TotalSize", total);
        }
        current = extraMs / 1000 * 176400;
        LSettingsSetInt("RecordingPage", "CurrentSize", current);
        return DataDiscSpaceText(QuerySessionDisc(), total + current);
    }
    return "N/A";
}

bool RecordingSessionDialog::ShowDiscSpaceWithTip(const std::string& text)
{
    SetControlText(kSessionDiscSpace, text.c_str());
    // A window not shown yet would hide the tip at once: the tip waits for
    // the window (OnTimer looks again), so a one-time tip is never spent
    // unseen.
    if (text.find("(Disc Capacity Exceeded)") == std::string::npos ||
        !SettingOn("RecordingPage", "RecordingSessionStarted") || !IsVisible())
        return false;
    ShowBubbleTip(
        kSessionDiscSpace,
        "It is safe to continue your recording session, but you will not be able to burn your files to "
        "disc immediately after your recordings are completed.\n\n"
        "To correct this issue, go back to the Quorin main window after your session is over and select "
        "only as many files as will fit onto your disc. Then click the \"Burn Audio\" button to burn to "
        "disc.",
        "Disc Capacity Exceeded");
    LSettingsSetString("RecordingPage", "RecordingSessionStarted", "0");
    return true;
}

void RecordingSessionDialog::ShowOutputFileInfo()
{
    const int format = OutputFormat();
    char text[260] = {};
    if (format == 1 || format == 3) {
        LMp3EncoderOptions options;
        options.Load();
        const char* mode = options.ChannelMode == 0   ? "Stereo"
                           : options.ChannelMode == 2 ? "Force"
                           : options.ChannelMode == 3 ? "Mono"
                                                      : "Joint";
        if (options.ConstantBitRate)
            std::snprintf(text, sizeof text, "%s CBR %dkbps %s", "MP3", options.CBRBitRate, mode);
        else
            std::snprintf(text, sizeof text, "%s VBR %dkbps-%dkbps %s", "MP3", options.VBRMinBitRate,
                          options.VBRMaxBitRate, mode);
    } else if (format == 0 || format == 2 || format == 4) {
        LWaveFormatBlock block;
        char path[260] = {};
        if (LGetWavCodecSettingsPath(path) && !LLoadWavCodecSettings(block, path)) {
            LSetWaveFormatBlock(block, 1, 44100, 2, 16);
            LSaveWavCodecSettings(block, path);
        }
        std::snprintf(text, sizeof text, "%s %dHz %s", "WAV", static_cast<int>(block.sampleRate),
                      block.channels == 1 ? "Mono" : "Stereo");
    } else {
        std::snprintf(text, sizeof text, "WAV 44100Hz Stereo");
    }
    SetControlText(kSessionFileInfo, text);
    LLogInfoF("Recording to file %s", name_);
}

// ---- Sinks, monitor, files ----

void RecordingSessionDialog::ResetSinks()
{
    // The recorder's sink first: it holds the other two.
    LSetFailedSink(recordSink_);
    LSetFailedSink(pipeSink_);
    LSetFailedSink(fileSink_);
}

// The monitor plays the pipe only while the recorder writes into it: a
// reader end that nobody drains would fill the pipe and hold the recorder up,
// so the reader exists only while the player really plays. Called again with
// every report until it runs.
void RecordingSessionDialog::StartMonitor()
{
    if (!GetCheck(kSessionPlayback) || !pipeBuffer_ || !*pipeBuffer_ || monitorRunning_)
        return;
    if (recorder_.GetState() != kRecorderRecording || (*pipeBuffer_)->ReadableBytes() == 0)
        return;
    monitorSource_ = new LSoundPipeReader(*pipeBuffer_);
    (*pipeBuffer_)->Discard();
    monitorRunning_ =
        monitor_.Play(monitorSource_) && (monitor_.GetDevice().GetState() & kPlayerDevicePlaying) != 0;
    if (!monitorRunning_) {
        LLogWarning("The recording cannot be played back: the sound output did not start");
        StopMonitor();
    }
}

void RecordingSessionDialog::StopMonitor()
{
    // The player's thread may be in a read of the pipe: it ends at once
    // rather than waiting for a recording that writes nothing (paused).
    if (auto* reader = dynamic_cast<LSoundPipeReader*>(monitorSource_.Get()))
        reader->StopWaiting();
    monitor_.Stop();
    monitorSource_.Reset();
    monitorRunning_ = false;
}

void RecordingSessionDialog::DeleteTempFile()
{
    if (tempPath_[0] != '\0')
        unlink(tempPath_);
    tempPath_[0] = '\0';
    takeLock_.Release();
}

void RecordingSessionDialog::Post(uint32_t eventId, int64_t data1, int64_t data2)
{
    if (mainView_ != nullptr)
        LPostWindowMessage(mainView_, eventId, data1, data2);
}

// ---- The list's total ----

void RecordingSessionDialog::TakeListTotalChange(int64_t deltaMs)
{
    sessionTotalMs_ = std::max<int64_t>(sessionTotalMs_ + deltaMs, 0);
    char text[64];
    LFormatDurationCs(&sessionTotalMs_, text);
    LSettingsSetString("RecordingPage", "TotalTime", text);
    RefreshTimes();
}

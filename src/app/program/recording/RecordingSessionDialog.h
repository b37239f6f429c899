#pragma once
// The recording session window: records the input into a temporary WAV
// file, shows levels, times and free space, verifies that a recording really
// started and, with auto-split on, closes each track at the silence after it
// and starts the next at once. Every finished track that is long enough
// becomes a job of the processing queue; the main window is told by posted
// window messages. Everything runs on the main thread: the recorder's
// reports arrive there as queued notifications.

#include "app/program/recording/SessionTakes.h"
#include "app/program/recording/TrackDetector.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/core/LSoundSink.h"
#include "audio/core/LSoundSource.h"
#include "audio/devices/LSoundPipe.h"
#include "audio/devices/LSoundPlayer.h"
#include "audio/devices/LSoundRecorder.h"
#include "gui/controls/LCoolButtonContainer.h"
#include "gui/controls/LImageControl.h"
#include "gui/controls/LLevelMeter.h"
#include "gui/controls/LPaintContext.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LTimerTable.h"
#include "gui/framework/LWindow.h"

#include <cstdint>
#include <memory>
#include <string>

// Control ids and commands of the window.
enum : int {
    kSessionOptionsGroup = 101,
    kSessionRecordAudioOnly = 103,
    kSessionPlayback = 104,
    kSessionAutoSplit = 106,
    kSessionNoiseMeasure = 107,
    kSessionSplitLabel = 110,
    kSessionSplitTime = 111,
    kSessionSplitSeconds = 113,
    kSessionUseMinTime = 115,
    kSessionMinTime = 116,
    kSessionMinSeconds = 118,
    kSessionRecordingGroup = 119,
    kSessionVolumeLabel = 120,
    kSessionScaleFirst = 122, // five captions: Low | Good | High
    kSessionLabelFirst = 127, // seven captions of the values below
    kSessionMeter = 4000,
    kSessionImage = 4002,
    kSessionStateText = 4004,
    kSessionNameLink = 4005,
    kSessionFileInfo = 4006,
    kSessionTime = 4007,
    kSessionTotalTime = 4008,
    kSessionDiscSpace = 4009,
    kSessionFreeSpace = 4010,
    kSessionRecord = 4011,
    kSessionPause = 4012,
    kSessionRestart = 4013,
    kSessionStop = 4014,
    kSessionSplit = 4015,
    kSessionDiscard = 4016,
    kSessionUpDownChanged = 6000,
    kSessionRecorderEnded = 6001, // posted to itself when the recorder stopped
    kSessionTellLostSound = 6002, // posted to itself after a Stop: the take's losses, once all are in
    kSessionClose = 1001,
    kSessionHelp = 9001,
};

// Window messages to the main window.
enum : uint32_t {
    kSessionMessageJobQueued = 2035,
    kSessionMessageTrackDone = 2037,
    kSessionMessageDiscarded = 2038,
    kSessionMessageBurnPending = 2049,
    kSessionMessageNoiseFloor = 4018, // to this window: data1 is the new floor in dB
};

class RecordingSessionDialog : public LWindow,
                               public LKeyHandler,
                               public LTimerTable,
                               public LInterWinMessageHandler,
                               private LSoundRecorderListener
{
public:
    // mainView: the main window's view, where the posted messages go (may be
    // null); worker: the one whose queue the takes go to.
    explicit RecordingSessionDialog(LViewHandle mainView,
                                    ProcessQueueWorker& worker = TheProcessQueueWorker());
    ~RecordingSessionDialog() override;

    // The dialog template: 864 x 478, "Recording Session". The window adds
    // the row of command buttons below it. Points.
    static constexpr int kTemplateWidth = 864;
    static constexpr int kTemplateHeight = 478;
    static constexpr int kCommandRowHeight = 48;
    // Where the values of the Recording group's rows start.
    static constexpr int kValueLeft = 236;
    static const LDialogTemplate* Template();
    // Creates the controls (positions from the window's origin x, y).
    void Layout(int x, int y);

    // LWindow
    void OnCreate() override;
    void OnDestroy() override;
    bool CanCancel() override;
    void UpdateControls() override;
    void OnCommand(int command, int extra) override;
    void OnHelp() override;
    // LKeyHandler
    bool OnKeyDown(LKey key) override;
    bool LeavesKeyToControl(LKey key) const override;
    // LInterWinMessageHandler
    void OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2) override;

    // The recorder's reports (listener calls, on the main thread).
    void OnRecorderStarted();
    void OnRecorderStopped();
    void OnRecorderTime(int64_t ms);
    void OnRecorderLevels(const LSoundLevelRecord* levels);

    // The session's steps (also reached through the commands).
    bool StartRecording(bool resume);
    void PauseRecording();
    void RestartRecording();
    // True when the track was kept and queued. keepCapture: the next track
    // follows at once and goes on from where this one ends.
    bool StopRecording(bool discard, bool keepCapture = false);
    // Closes the track and queues it; false when it was discarded (too
    // short) or kept for the next start because the queue did not take it.
    bool FinishTrack(bool keepCapture = false);
    void SaveOptions();
    void CommitRecordingTime();
    void ShowOutputFileInfo();
    std::string GetDiscSpaceText(int64_t extraMs, bool commit);
    // Shows the disc space text in 4009; the first time the disc is too
    // small while "RecordingPage"/"RecordingSessionStarted" is on, a tip at
    // it says what that means for the session, and the setting goes to "0".
    // True when the tip showed.
    bool ShowDiscSpaceWithTip(const std::string& text);

    // State, for the commands' table and for tests.
    bool IsBusy() const;
    bool IsPaused() const { return isPaused_; }
    bool IsVerified() const { return detector_.IsVerified(); }
    const char* TempPath() const { return tempPath_; }
    const char* TrackName() const { return name_; }
    int64_t CurrentMs() const { return currentMs_; }
    int64_t SessionTotalMs() const { return sessionTotalMs_; }
    // The list's total changed by deltaMs while the session is up (a walk
    // settled another length for a file): the total shown and stored goes
    // with it, which the next take would otherwise store as it was at open.
    void TakeListTotalChange(int64_t deltaMs);
    LSoundRecorder& Recorder() { return recorder_; }
    LSoundPlayer& Monitor() { return monitor_; }
    bool IsMonitoring() const { return monitorRunning_; }
    // The pipe the monitor plays the take from (null before the first take).
    LSoundPipeBuffer* MonitorPipe() const { return pipeBuffer_ ? pipeBuffer_->Get() : nullptr; }
    const LLevelMeter& Meter() const { return meter_; }
    const TrackDetector& Detector() const { return detector_; }
    // The input clock the detector times by (frames taken from the device).
    int64_t InputFrames() const;

protected:
    void OnTimer(int id) override;

private:
    // LSoundRecorderListener
    void OnRecordingSound(void* cookie) override;
    void OnWaitingForSound(void* cookie) override;
    void OnStopped(void* cookie) override;
    void OnPosition(const int64_t* milliseconds, void* cookie) override;
    void OnLevels(const LSoundLevelRecord* levels, void* cookie) override;
    void OnError(int32_t code, void* cookie) override;
    void OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void* cookie) override;
    // The recorder ended without a stop of ours (its input failed, or gave
    // nothing for seconds): the take is finished as a Stop finishes it and
    // the user is told.
    // serverMayBeAtFault: the input failed without saying why, so the sound
    // server may be the cause; not when the device itself went away.
    void StopForLostInput(const char* why, bool serverMayBeAtFault = true);
    void OnWriteFailed(int32_t code, void* cookie) override;

    bool BeginRecording(bool resume);
    // Discard or Restart by whatever key or click: a take that holds sound
    // is thrown away only when the user says so. True when it may go.
    enum class TakeLoss { kDiscard, kRestart };
    bool ConfirmDiscard(TakeLoss loss = TakeLoss::kDiscard);
    // The sound lost from the take just ended, told once it has ended: in a
    // box after a Stop (the line on the page is gone by then), in a tip
    // after a split, whose next take is already running. Nothing when
    // nothing was lost.
    std::string LostSoundText() const;
    void TellLostSound();
    // A take shorter than the shortest recording kept: logged, and said in
    // a tip and the state line.
    void TellTooShort(int64_t minimumMs);
    // A take stopped and dropped (not by Discard): too short, or nothing
    // came in at all because no sound reached the level the recorder waited
    // for (or no sound came from the input): the state line and the log say
    // which, and that no file was made.
    void TellNothingKept(int64_t lengthMs);
    // The focus of a button about to be disabled goes to the button that
    // goes on with the take (Record or Pause), never on to whatever control
    // comes next: a second press of Space or Return would work that one.
    // So does a focus off the buttons when the take turns, and the window
    // opens with its keys on Record.
    void KeepFocusOffDisabledButtons(const bool enable[6]);
    // Ends the recorder's take at the click being handled (or now): the
    // capture is held for the next track, or stopped.
    void EndRecorderTake(bool keepCapture);
    // How long ago the click or key of the command being handled was made;
    // 0 for a step the program took itself.
    int64_t ClickAgeMs() const;
    void ResetSinks();
    void StartMonitor();
    void StopMonitor();
    void DeleteTempFile();
    void RefreshTimes();
    void RefreshFreeSpace();
    void RefreshNoiseFloorButton();
    // The link of the next name: the Output Format dialog, whose choice the
    // next track follows.
    void ChooseOutputFormat();
    void SetNextOutputName();
    void Post(uint32_t eventId, int64_t data1, int64_t data2);
    TrackDetectorSettings DetectorSettings() const;
    int64_t MinimumTrackMs() const;
    void LoadSessionTotal();
    int64_t FileLengthMs() const;

    // In the order of construction; destroyed in the reverse order, so that
    // the player and the recorder stop their threads before the sinks, the
    // pipe and the meter they use go.
    LCoolButtonContainer buttons_;
    LSoundRecorder recorder_;
    char name_[260] = {};
    char tempPath_[260] = {};
    SessionTakeLock takeLock_; // held on tempPath_ while the take is this window's
    LLevelMeter meter_;
    LSoundSinkPtr fileSink_;
    LSoundSinkPtr pipeSink_;
    LSoundSinkPtr recordSink_;
    LSoundSourcePtr monitorSource_;
    std::unique_ptr<LSoundPipeBufferPtr> pipeBuffer_;
    LViewHandle mainView_ = nullptr;
    ProcessQueueWorker& worker_;
    bool isPaused_ = false;
    int64_t sessionTotalMs_ = 0;
    int64_t pauseOffsetMs_ = 0;
    int64_t currentMs_ = 0;
    int64_t runStartMs_ = 0; // the file's length when the recorder last started
    int64_t lostMs_ = 0;     // sound lost from this track while it was recorded
    int gapCount_ = 0;
    int64_t lastGapMs_ = 0; // where in the take the last of them was
    // What lost it: the sound server dropped it (silence stands for it), or
    // the recorder fell behind.
    bool lostByServer_ = false;
    bool lostByLag_ = false;
    std::string lossText_; // what a Stop kept of lost sound, told once the stop is over
    // A command given by a click or a key is being handled: a take it ends
    // or cuts ends at the click.
    bool cutAtClick_ = false;
    // The take was begun by a split of a verified one.
    bool splitTake_ = false;
    // The step being handled held the capture for the take it begins next.
    bool heldForNextTake_ = false;
    // The take's start was verified before its pause: a resumed take goes
    // on verified once the recorder records again.
    bool resumeVerified_ = false;
    // The level the recorder waits for before the take begins (dB); -127
    // when it begins with the first sound from the input.
    int startLevelDb_ = -127;
    std::string inputName_; // the input the take records from, named when it goes away
    TrackDetector detector_;
    LSoundPlayer monitor_;
    LSoundSourcePtr secondSource_;
    LGuiImage image_;
    LImageControl imageControl_;
    bool monitorRunning_ = false;
};

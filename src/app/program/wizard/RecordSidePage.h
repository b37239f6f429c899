#pragma once
// The wizard's pages "Record Side One" and "Record Side Two": Start
// Recording, Restart, Stop and (side two) Skip record the side into
// Recording/"side1.wav" or "side2.wav". The file is written in place, so a
// crash keeps what was captured. Leaving side two with Next or Skip splits
// both sides into tracks (SideProcessing.h), unless the run went on with an
// earlier run's tracks and no side was recorded since.

#include "app/program/wizard/WizardRun.h"
#include "audio/core/LSoundSink.h"
#include "audio/devices/LSoundRecorder.h"
#include "gui/controls/LLevelMeter.h"
#include "gui/framework/LPropertySheet.h"

#include <memory>

#include <string>

enum : int {
    kSideInstruction = 30600,
    kSideMeter = 30602,
    kSideStart = 30605,
    kSideRestart = 30606,
    kSideStop = 30607,
    kSideSkip = 30608,
    kSideTakeText = 30610,
};

class RecordSidePage : public LWizardPage, private LSoundRecorderListener
{
public:
    // side 1 or 2.
    RecordSidePage(WizardRun& run, int side);
    ~RecordSidePage() override;

    // 640 x 184, "Recording".
    static const LDialogTemplate* Template();
    void Layout();

    void OnCreate() override;
    void OnDestroy() override;
    bool CanOK() override;
    bool CanCancel() override;
    void UpdateControls() override;
    void OnCommand(int command, int extra) override;
    void OnHelp() override;
    void OnPageShown() override;
    void OnLeave() override;

    // Starts recording the side (asks before replacing a take unless told
    // not to); false when it did not start. An earlier take stays until the
    // new one has begun.
    bool StartSideRecording(bool askBeforeReplacing = true);
    // clickAgeMs: how long ago the click that asks for it was made; the take ends there.
    void StopSideRecording(int64_t clickAgeMs = 0);
    // A new take of the side that begins at the click: the old one is kept
    // until the new one has sound.
    void RestartSideRecording(int64_t clickAgeMs = 0);

    // The recorder's reports (main thread).
    void OnRecorderStarted();
    void OnRecorderStopped();
    void OnRecorderLevels(const LSoundLevelRecord* levels);

    int Side() const { return side_; }
    bool IsBusy() const;
    std::string SidePath() const;
    LSoundRecorder& Recorder() { return *recorder_; }
    const LLevelMeter& Meter() const { return meter_; }

private:
    void OnRecordingSound(void* cookie) override;
    void OnStopped(void* cookie) override;
    void OnLevels(const LSoundLevelRecord* levels, void* cookie) override;
    void OnWriteFailed(int32_t code, void* cookie) override;
    void OnError(int32_t code, void* cookie) override;
    void OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void* cookie) override;
    void TellLostSound();
    // The recorder ended without a Stop of ours (its input failed or stopped
    // delivering): the page stops as a Stop would and says so.
    void OnInputLost(const char* why, bool serverMayBeAtFault = true);
    void StopRecorder();
    // Whether a Restart may throw away the take being recorded: one that has
    // sound goes only on the user's word.
    bool ConfirmRestart();
    void ShowTake();
    void SwapInNewTake();
    void EndNewTake();

    WizardRun& run_;
    // Torn down sink first, then the meter, then the recorder (whose
    // destructor joins its thread).
    std::unique_ptr<LSoundRecorder> recorder_; // made when the page is first shown
    std::string sideFilePath_;                 // the file being recorded
    bool newTake_ = false;                     // sideFilePath_ is a new take beside the side's old one
    bool stopping_ = false;                    // the page itself stops the recorder
    // The last take was stopped before any sound came in, so it left no
    // recording (and an earlier take, when there was one, stands): the page
    // says so until the next start, never as if the side had been recorded.
    bool nothingRecorded_ = false;
    bool earlierTakeKept_ = false; // with nothingRecorded_: the side's earlier take is still there
    int64_t lostMs_ = 0;           // sound lost from the take being recorded
    int gapCount_ = 0;
    int64_t lastGapMs_ = 0;
    std::string inputName_;     // the input the side records from, named when it goes away
    bool lostByServer_ = false; // some of it dropped by the sound server (silence in its place)
    bool lostByLag_ = false;    // some of it lost because the recorder fell behind
    LLevelMeter meter_;
    LSoundSinkPtr sink_;
    int side_;
};

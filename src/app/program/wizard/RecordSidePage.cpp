#include "app/program/wizard/RecordSidePage.h"

#include "app/program/recording/RecordingInput.h"
#include "app/program/wizard/SideProcessing.h"
#include "app/program/wizard/WizardLayout.h"
#include "app/program/wizard/WizardTasks.h"
#include "app/queue/ConvertRecordingJob.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "gui/controls/LPaintControl.h"
#include "gui/framework/LInputEventTime.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LTextLines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The side's recorder waits (trigger -127 dB: the first buffer starts it)
// and never trims a silence shorter than this.
constexpr int64_t kSideSilenceMs = 4000;
// A side is written at CD rate.
constexpr int32_t kSideRate = 44100;

// The length of a recorded side in whole seconds, -1 when it does not read.
int64_t SideSeconds(const std::string& path)
{
    LSoundSourcePtr source;
    LOpenWavSoundSource(source, path.c_str());
    if (source->GetStatus() != kSoundStatusOk || source->GetRate() <= 0)
        return -1;
    return source->GetLength() / source->GetRate();
}

} // namespace

RecordSidePage::RecordSidePage(WizardRun& run, int side) : run_(run), side_(side == 2 ? 2 : 1)
{
    LSetFailedSink(sink_);
    run_.unsavedRecording = false;
}

RecordSidePage::~RecordSidePage()
{
    if (recorder_) {
        recorder_->SetListener(nullptr, nullptr);
        recorder_->Stop();
    }
    EndNewTake();
    sink_ = nullptr;
    meter_.Destroy();
}

const LDialogTemplate* RecordSidePage::Template()
{
    static const LDialogTemplate dialogTemplate{kWizardPageWidth, 184, "Recording", true,
                                                WizardPageBuilder<RecordSidePage>};
    return &dialogTemplate;
}

void RecordSidePage::Layout()
{
    WizardAddText(this, kSideInstruction,
                  "Move the needle (or rewind the cassette) to the start. When it is playing click Start "
                  "Recording.",
                  18, 14, 604, 38);
    AddStaticTextEmpty(kSideTakeText);
    WizardPlace(this, kSideTakeText, 18, 54, 604, 21);
    LAddPaintControl(this, kSideMeter);
    WizardPlace(this, kSideMeter, 18, 80, 604, 51);
    AddButtonNoRect(kSideStart, "Start Recording");
    WizardPlace(this, kSideStart, 18, 152, 146, 21);
    AddButtonNoRect(kSideRestart, "Restart");
    WizardPlace(this, kSideRestart, 170, 152, 146, 21);
    AddButtonNoRect(kSideStop, "Stop");
    WizardPlace(this, kSideStop, 322, 152, 147, 21);
    AddButtonNoRect(kSideSkip, "Skip");
    WizardPlace(this, kSideSkip, 475, 152, 147, 21);
}

void RecordSidePage::OnCreate()
{
    // Made only now: a wizard that never shows this page never opens the
    // sound server for it.
    recorder_ = std::make_unique<LSoundRecorder>();
    ShowControl(kSideSkip, side_ == 2);
    recorder_->SetListener(static_cast<LSoundRecorderListener*>(this), nullptr);
    meter_.Attach(this, kSideMeter);
    meter_.Clear();
}

void RecordSidePage::OnDestroy()
{
    if (!recorder_)
        return;
    if (IsBusy())
        StopRecorder();
    EndNewTake();
    recorder_->SetListener(nullptr, nullptr);
}

std::string RecordSidePage::SidePath() const
{
    return run_.folders.SidePath(side_);
}

bool RecordSidePage::IsBusy() const
{
    if (!recorder_)
        return false;
    const int32_t state = recorder_->GetState();
    return state == kRecorderWaiting || state == kRecorderRecording;
}

void RecordSidePage::OnPageShown()
{
    char vinyl[260] = {};
    LSettingsGetString("RecordingSource", "Vinyl", "", vinyl);
    SetControlText(kSideInstruction,
                   LBreakTextIntoLines(
                       this,
                       vinyl[0] == '0' ? "Rewind the cassette to the start. When it is playing, click Start "
                                         "Recording."
                                       : "Move the needle to the start. When it is playing, click Start "
                                         "Recording.",
                       static_cast<int>(604 * GetScaleFactor()))
                       .c_str());
    meter_.Clear();
    ShowTake();
}

// What is already recorded of the side, so that the user knows a take
// exists (one kept from an earlier run included).
void RecordSidePage::ShowTake()
{
    if (IsBusy() && lostMs_ > 0) {
        char where[64];
        LFormatDurationMs(&lastGapMs_, where);
        // What lost it, in a word: only the user can tell whether the
        // silence that stands in its place matters for the side.
        const char* cause = lostByServer_ && lostByLag_ ? "by the sound server and the computer"
                            : lostByServer_             ? "dropped by the sound server"
                                                        : "the computer fell behind";
        char text[240];
        if (gapCount_ == 1)
            std::snprintf(text, sizeof text, "Sound lost: %.2f s at %s (%s).",
                          static_cast<double>(lostMs_) / 1000.0, where, cause);
        else
            std::snprintf(text, sizeof text, "Sound lost: %.2f s in %d gaps, the last at %s (%s).",
                          static_cast<double>(lostMs_) / 1000.0, gapCount_, where, cause);
        SetControlText(kSideTakeText, text);
        return;
    }
    if (!IsBusy() && nothingRecorded_) {
        // One line, the width of the page.
        std::string text = "Nothing was recorded: no sound came from the input.";
        if (earlierTakeKept_ && run_.folders.HasSide(side_))
            text += " The earlier recording is kept.";
        SetControlText(kSideTakeText, text.c_str());
        return;
    }
    if (IsBusy() || !run_.folders.HasSide(side_)) {
        SetControlText(kSideTakeText, "");
        return;
    }
    const int64_t seconds = SideSeconds(SidePath());
    char text[200];
    if (seconds < 0)
        std::snprintf(text, sizeof text, "A recording of this side is kept.");
    else
        std::snprintf(text, sizeof text, "A recording of this side is kept (%lld:%02lld).",
                      static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    SetControlText(kSideTakeText, text);
}

void RecordSidePage::UpdateControls()
{
    const bool busy = IsBusy();
    // A button that disables itself under the keyboard's focus hands the
    // focus to the one that undoes it (Start to Stop, Stop or Restart back to
    // Start), instead of leaving it to the toolkit, which sends it on along
    // the chain past the buttons still disabled at that moment.
    const bool startHadFocus = HasFocus(kSideStart);
    const bool stopHadFocus = HasFocus(kSideStop) || HasFocus(kSideRestart);
    EnableControl(kSideStart, !busy);
    EnableControl(kSideRestart, busy);
    EnableControl(kSideStop, busy);
    if (busy && startHadFocus)
        SetFocus(kSideStop);
    else if (!busy && stopHadFocus)
        SetFocus(kSideStart);
}

bool RecordSidePage::StartSideRecording(bool askBeforeReplacing)
{
    if (IsBusy())
        return false;
    const std::string side = SidePath();
    // A side that another copy of the program records (its wizard claimed
    // nothing, or runs on another computer) is never replaced under it.
    if (run_.folders.IsSideBeingRecorded(side_)) {
        run_.ui->Tell(this,
                      "This side is being recorded by another copy of Quorin. Stop that recording before "
                      "you record the side here.",
                      kWizardProductTitle, LMessageBoxWarningStyle);
        return false;
    }
    // A take made earlier (a Stop, or an earlier run that was cut short) is
    // the user's recording: it is replaced only on the user's word, never by
    // the default button.
    const bool hasTake = run_.folders.HasSide(side_);
    if (hasTake && askBeforeReplacing) {
        const char* text = side_ == 2 ? "Side two has already been recorded. Do you want to replace that "
                                        "recording with a new one?"
                                      : "Side one has already been recorded. Do you want to replace that "
                                        "recording with a new one?";
        if (run_.ui->Ask(this, text, "Replace Recording", "Keep Recording", "Replace Recording", 1) != 2)
            return false;
    }
    // Never from another input than the one chosen without a word: the user
    // says whether the default input may stand in for one that is gone.
    if (const std::string missing = ChosenInputMissing(); !missing.empty()) {
        LLogWarningF("The chosen sound input \"%s\" is not present", missing.c_str());
        if (LSoundInputDefaultSelection().device < 0) {
            run_.ui->Tell(this, MissingInputQuestion(missing).c_str(), kWizardProductTitle,
                          LMessageBoxWarningStyle);
            return false;
        }
        if (run_.ui->Ask(this, MissingInputQuestion(missing).c_str(), kWizardProductTitle, "Cancel",
                         "Record from the Default Input") != 2)
            return false;
        LLogInfo("Recording from the default sound input in place of the one chosen");
    }
    // Even then the old take stays until the new one has really begun: the
    // new one is written beside it and takes its name only when sound comes
    // in. A sound device that does not open (a stopped sound server) or a
    // Stop before any sound leaves the old take as it was.
    sideFilePath_ = hasTake ? run_.folders.NewTakePath(side_) : side;
    newTake_ = hasTake;
    LWaveFormatBlock format;
    LSetWaveFormatBlock(format, 1, kSideRate, 2, 16);
    CreateSoundSinkForFormat(sink_, sideFilePath_.c_str(), format, true);
    if (sink_->IsFailed()) {
        // A capture held for a restart has nothing to go on into.
        StopRecorder();
        char text[900];
        std::snprintf(
            text, sizeof text,
            "%s cannot open the file \"%s\" for recording.\r\n\r\nPlease check you have selected the "
            "correct output folder in settings.",
            kWizardProductTitle, side.c_str());
        run_.ui->Tell(this, text, kWizardProductTitle, LMessageBoxCriticalStyle);
        LSetFailedSink(sink_);
        unlink(sideFilePath_.c_str());
        newTake_ = false;
        return false;
    }
    lostMs_ = 0;
    gapCount_ = 0;
    lastGapMs_ = 0;
    lostByServer_ = lostByLag_ = false;
    // A capture held by Restart goes on into the new take from the frame
    // where the old one ended; anything else starts the device anew.
    const LSoundInputSelection input = LSelectRecordingInput();
    inputName_ = LSoundInputGetDeviceName(input.device);
    bool started = recorder_->IsHeldOn(input) && recorder_->Continue(sink_, 0, -127, kSideSilenceMs, 0);
    if (!started) {
        StopRecorder();
        recorder_->SetSelection(input);
        recorder_->SetSampleBits(16); // the side is a 16-bit file
        started = recorder_->Start(sink_, 0, -127, kSideSilenceMs, 0);
    }
    if (!started) {
        char text[600];
        std::snprintf(
            text, sizeof text,
            "%s cannot open the sound device for recording.\r\n\r\nPlease check you have selected the "
            "correct Sound Record Device in the Options dialog.",
            kWizardProductTitle);
        run_.ui->Tell(this, text, kWizardProductTitle, LMessageBoxCriticalStyle);
        sink_->Abandon();
        LSetFailedSink(sink_);
        // Only the file this start made; an earlier take is untouched.
        unlink(sideFilePath_.c_str());
        newTake_ = false;
        UpdateControls();
        return false;
    }
    nothingRecorded_ = earlierTakeKept_ = false;
    ShowTake();
    UpdateControls();
    return true;
}

// The new take, written beside the old one, takes the side's name: the old
// one is replaced in one rename, so at every moment one whole take is there.
void RecordSidePage::SwapInNewTake()
{
    if (!newTake_)
        return;
    const std::string side = SidePath();
    if (rename(sideFilePath_.c_str(), side.c_str()) != 0) {
        LLogErrorF("The new recording of side %d could not replace the old one (%s); it is kept as %s", side_,
                   std::strerror(errno), sideFilePath_.c_str());
        return;
    }
    newTake_ = false;
    sideFilePath_ = side;
}

// After the recorder stopped: a new take that got sound replaces the old
// one (its start report may not have come yet); one that never got any
// replaces nothing and goes.
void RecordSidePage::EndNewTake()
{
    if (!newTake_)
        return;
    if (sink_->GetPosition() > 0) {
        SwapInNewTake();
        return;
    }
    sink_->Abandon();
    unlink(sideFilePath_.c_str());
    newTake_ = false;
}

void RecordSidePage::StopRecorder()
{
    stopping_ = true;
    recorder_->Stop();
    stopping_ = false;
}

void RecordSidePage::RestartSideRecording(int64_t clickAgeMs)
{
    // The take so far is replaced by the new one once that has begun, so a
    // device that fails to open again keeps it. The capture runs on, so
    // that the new take holds what is played from the click on. What the
    // old take lost goes with it.
    lostMs_ = 0;
    gapCount_ = 0;
    lostByServer_ = lostByLag_ = false;
    if (!IsBusy() || !recorder_->Hold(clickAgeMs)) {
        StopSideRecording();
        StartSideRecording(false);
        return;
    }
    EndNewTake();
    LSetFailedSink(sink_);
    StartSideRecording(false);
}

bool RecordSidePage::ConfirmRestart()
{
    // The take being recorded is the user's recording as much as a stopped
    // one, which Start Recording replaces only when asked: a Restart (one
    // Shift+Tab from Stop, where the keys are while recording) asks too, and
    // Return and Escape keep the take. A take that has no sound yet is
    // nothing to lose.
    const int64_t frames = IsBusy() ? sink_->GetPosition() : 0;
    if (frames <= 0)
        return true;
    const int64_t ms = frames * 1000 / kSideRate;
    char duration[64];
    LFormatDurationRounded(&ms, duration);
    const std::string text = std::string("Restart the recording of side ") + (side_ == 2 ? "two" : "one") +
                             "? The " + duration +
                             " recorded so far will be deleted and cannot be recovered, and a new "
                             "recording begins.";
    return run_.ui->Ask(this, text.c_str(), "Restart Recording", "Keep Recording", "Restart", 1, 1) == 2;
}

void RecordSidePage::StopSideRecording(int64_t clickAgeMs)
{
    const bool running = recorder_ && recorder_->GetState() != kRecorderStopped;
    if (running) {
        // The side keeps what came up to the click, and nothing after it.
        if (IsBusy())
            recorder_->Pause(clickAgeMs);
        StopRecorder();
    }
    // A take that got no sound at all is no recording: a new one goes
    // (EndNewTake) and the side's earlier take stands; a first one goes too,
    // so that no empty side is left as if the side had been recorded. The
    // page and the log say that nothing was recorded.
    if (running && !sink_->IsFailed() && sink_->GetPosition() == 0) {
        nothingRecorded_ = true;
        earlierTakeKept_ = newTake_;
        LLogWarningF("Nothing was recorded of side %d: no sound came from the input before the recording was "
                     "stopped%s",
                     side_, newTake_ ? "; the earlier recording is kept" : "");
        if (!newTake_) {
            sink_->Abandon();
            unlink(sideFilePath_.c_str());
        }
    }
    EndNewTake();
    // The side's file is finished (its sizes written) before the box waits
    // for the user: a program ended while it stands leaves a whole WAV.
    LSetFailedSink(sink_);
    TellLostSound();
    // A recorder that failed (its input lost, its file not written) reports
    // no stop of its own: a meter left at the last level would look as if
    // sound still came in.
    meter_.Clear();
    ShowTake();
    UpdateControls();
}

void RecordSidePage::OnCommand(int command, int extra)
{
    switch (command) {
    case kSideStart:
        StartSideRecording();
        break;
    // Both cut the take at their click, however late the program takes it.
    case kSideRestart:
        if (ConfirmRestart())
            RestartSideRecording(LInputEventAgeMs());
        break;
    case kSideStop:
        StopSideRecording(LInputEventAgeMs());
        break;
    case kSideSkip:
        if (LWizard* wizard = GetWizard(); wizard != nullptr && wizard->IsWindow())
            wizard->GoNext();
        return;
    default:
        LWizardPage::OnCommand(command, extra);
        return;
    }
    if (IsVisible())
        UpdateControls();
}

bool RecordSidePage::CanOK()
{
    if (IsBusy() &&
        run_.ui->Ask(this,
                     "You are currently in the middle of a recording. Are you sure you want to stop the "
                     "recording and proceed to the next page?",
                     "Recording Running", "Stop Recording and Proceed", "No") != 1)
        return false;
    StopSideRecording();
    // Tracks the run went on with are the user's work: only sides recorded
    // anew are split again.
    if (side_ == 2 && !(run_.keepEarlierTracks && !run_.folders.SavedFiles().empty()))
        SplitRecordedSides(run_, this);
    return true;
}

void RecordSidePage::OnLeave()
{
    StopSideRecording();
}

bool RecordSidePage::CanCancel()
{
    if (!ConfirmEndWithoutSaving(run_, this))
        return false;
    StopSideRecording();
    return true;
}

void RecordSidePage::OnHelp()
{
    LOpenHelpTopic("recordwizard");
}

void RecordSidePage::OnRecordingSound(void*)
{
    OnRecorderStarted();
}

void RecordSidePage::OnStopped(void*)
{
    OnRecorderStopped();
    // A recorder that stops by itself had no input for seconds (a sound
    // server that stalled or went away): a page that went on showing
    // "recording" would report a failure as success.
    if (!stopping_)
        OnInputLost("the sound input stopped delivering sound");
}

void RecordSidePage::OnError(int32_t code, void*)
{
    LLogErrorF("The sound input of side %d failed (code %d)", side_, static_cast<int>(code));
    // The device itself went (unplugged, its module unloaded): it is named,
    // and the sound server, which is fine, is not blamed.
    if (code == kSoundDeviceGone && !inputName_.empty())
        OnInputLost(("the sound input \"" + inputName_ + "\" went away").c_str(), false);
    else
        OnInputLost("the sound input failed");
}

void RecordSidePage::OnInputLost(const char* why, bool serverMayBeAtFault)
{
    // The recorder has let go of the side already; what it wrote is finished
    // and kept as a Stop keeps it.
    StopSideRecording();
    const int64_t seconds = run_.folders.HasSide(side_) ? SideSeconds(SidePath()) : -1;
    LLogErrorF("Recording of side %d stopped: %s; %lld s of the side are kept", side_, why,
               static_cast<long long>(seconds < 0 ? 0 : seconds));
    char text[700];
    std::snprintf(text, sizeof text,
                  "The recording has stopped: %s%s. %s Check the sound input, then click Start Recording to "
                  "record the side again.",
                  why, serverMayBeAtFault ? " (the sound server may have stopped or be busy)" : "",
                  seconds > 0 ? "What was recorded of this side up to then is kept."
                              : "Nothing of this side had been recorded yet.");
    run_.ui->Tell(this, text, kWizardProductTitle, LMessageBoxWarningStyle);
}

void RecordSidePage::OnSoundLoss(int64_t lostMs, int64_t atMs, int32_t cause, void*)
{
    lostMs_ += lostMs;
    ++gapCount_;
    lastGapMs_ = atMs;
    const bool dropped = cause == kSoundLossInputDropped;
    (dropped ? lostByServer_ : lostByLag_) = true;
    char where[64];
    LFormatDurationMs(&atMs, where);
    LLogWarningF("Sound was lost while recording side %d: %.2f s are missing at %s of the side (%s)", side_,
                 static_cast<double>(lostMs) / 1000.0, where,
                 dropped
                     ? "the sound server dropped it while the program or the server was held up; the side "
                       "holds silence of that length there"
                     : "the recorder fell behind the sound input; the side holds silence of that length "
                       "there");
    ShowTake();
}

// Said once the side's recording has ended: the page's line may go unseen,
// and the side would go on to be split as if it were whole.
void RecordSidePage::TellLostSound()
{
    if (lostMs_ <= 0)
        return;
    char where[64];
    LFormatDurationMs(&lastGapMs_, where);
    const char* why =
        lostByServer_ && lostByLag_
            ? "the sound server dropped some of it while this program or the server was held up, and the "
              "computer did not keep up with the rest (a slow disk or a busy computer); the side holds "
              "silence of that length there"
        : lostByServer_
            ? "the sound server dropped it while this program or the server was held up (stopped, or "
              "starved of the processor, for longer than the server keeps sound); the side holds "
              "silence of that length there"
            : "the computer did not keep up with the sound input (a slow disk or a busy computer); the "
              "side holds silence of that length there";
    char place[120];
    if (gapCount_ == 1)
        std::snprintf(place, sizeof place, "at %s", where);
    else
        std::snprintf(place, sizeof place, "in %d gaps, the last at %s", gapCount_, where);
    char text[900];
    std::snprintf(text, sizeof text,
                  "%.2f s of sound were lost from this side while it was recorded (%s): %s. Click Start "
                  "Recording to record the side again if that part matters.",
                  static_cast<double>(lostMs_) / 1000.0, place, why);
    lostMs_ = 0;
    gapCount_ = 0;
    lostByServer_ = lostByLag_ = false;
    run_.ui->Tell(this, text, kWizardProductTitle, LMessageBoxWarningStyle);
}

void RecordSidePage::OnLevels(const LSoundLevelRecord* levels, void*)
{
    OnRecorderLevels(levels);
}

void RecordSidePage::OnWriteFailed(int32_t code, void*)
{
    // The recorder ended at the first write that failed; the side keeps
    // what was written, with a header that says how much.
    LLogErrorF("Recording of side %d stopped: the file could not be written (%s)", side_,
               std::strerror(code));
    StopSideRecording();
    // A size limit is no full disk: the user is told which it was, and what helps.
    char text[600];
    std::snprintf(text, sizeof text,
                  "The recording has stopped: %s. What was recorded up to then is kept. %s",
                  WriteFailureReason(code).c_str(), WriteFailureAdvice(code, true));
    run_.ui->Tell(this, text, kWizardProductTitle, LMessageBoxWarningStyle);
}

void RecordSidePage::OnRecorderStarted()
{
    run_.unsavedRecording = true;
    run_.keepEarlierTracks = false;
    SwapInNewTake();
    if (IsVisible())
        UpdateControls();
}

void RecordSidePage::OnRecorderStopped()
{
    meter_.Clear();
    if (IsVisible()) {
        ShowTake();
        UpdateControls();
    }
}

void RecordSidePage::OnRecorderLevels(const LSoundLevelRecord* levels)
{
    if (levels != nullptr && recorder_ && recorder_->GetState() != kRecorderStopped)
        meter_.SetLevels(levels);
}

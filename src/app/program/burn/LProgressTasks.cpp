/*
 * Holds the Process bodies of the progress tasks: each runs one burn or file job, keeps the
 * outcome in result_ and returns it. Most jobs take the task itself as their progress context. The
 * data-disc burn instead goes through DialogWait, which forwards every LProgressWait call to the
 * task's progress dialog. Erase and data-disc burn turn their status codes into kBurnUserCanceled
 * or kBurnUnknownError, so a zero result comes back only for success.
 */
#include "app/program/burn/LProgressTasks.h"

#include "app/queue/ConvertRecordingJob.h"
#include "burn/disc/LBurnRunningFlag.h"
#include "burn/disc/LProgressWait.h"

namespace {

// The progress window as the data-disc burn waits on it.
class DialogWait : public LProgressWait
{
public:
    explicit DialogWait(LProgressDialog& dialog) : dialog_(dialog) {}
    bool IsCancelled() override { return dialog_.IsStopRequested(); }
    // Returns whatever WaitForStop returns for the wait, so the burn can tell a stop request from
    // a timeout.
    bool Sleep(uint32_t ms) override { return dialog_.WaitForStop(ms); }
    void SetStatusText(const char* text, int line) override { dialog_.MessageLevel(text, line); }
    void BusyOn() override { dialog_.BeginIndeterminateProgress(); }
    void BusyOff() override { dialog_.EndIndeterminateProgress(); }
    void Message(const char* text) override { dialog_.Message(text); }
    void Notice(const char* text) override { dialog_.Notice(text); }
    void Progress(double fraction) override { dialog_.Progress(fraction); }
    int WaitForStopOrSignal(const LSignalObject* signal, uint32_t ms) override
    {
        return dialog_.WaitForStopOrSignal(signal, ms);
    }
    int WaitForStopOrPollSet(LPollSet* set, uint32_t ms) override
    {
        return dialog_.WaitForStopOrPollSet(set, ms);
    }

private:
    LProgressDialog& dialog_;
};

} // namespace

int64_t LScanBurnDrivesTask::Process()
{
    result_ = LScanBurnDrives(this, backend_, list_);
    return result_;
}

int64_t LEraseDiscTask::Process()
{
    LDiscWaitOptions options;
    options.fullErase = full_;
    // The user asked to erase the disc that is in the drive now: no waiting
    // for another one.
    options.discWaitMs = 0;
    // A status of 0 means erased and 1 means cancelled. A stop request also counts as cancelled.
    // Anything else takes the burn result's code, or kBurnUnknownError when that code is 0.
    const int status = LEraseDisc(burnResult_, this, backend_, driveIndex_, options);
    if (status == 0)
        result_ = 0;
    else if (status == 1 || IsStopRequested())
        result_ = kBurnUserCanceled;
    else
        result_ = burnResult_.code != 0 ? burnResult_.code : kBurnUnknownError;
    return result_;
}

int64_t LBurnAudioCdTask::Process()
{
    LBurnAudioCd(this, backend_, job_);
    result_ = job_.result.code;
    return result_;
}

int64_t LBurnDataDiscTask::Process()
{
    // Held for the whole burn and released when Process returns, including on early failure.
    LBurnRunningScope running;
    DialogWait wait(*this);
    const int status = LBurnDataDisc(wait, device_, job_);
    result_ = job_.result.code;
    // Status 1 is a cancel and 2 a failure; either is mapped only when the job's code is 0,
    // otherwise the job's own code is kept.
    if (status == 1 && result_ == 0)
        result_ = kBurnUserCanceled;
    if (status == 2 && result_ == 0)
        result_ = kBurnUnknownError;
    return result_;
}

int64_t LConvertFileTask::Process()
{
    result_ = ConvertRecordingJob(this, record_);
    return result_;
}

int64_t LSplitFileTask::Process()
{
    // Cleared so the list holds only the files this run wrote.
    written_.clear();
    result_ = SplitFileIntoTracks(this, path_.c_str(), points_, &written_);
    return result_;
}

int64_t LJoinFilesTask::Process()
{
    result_ = JoinFiles(this, args_);
    return result_;
}

#pragma once
// How a job of our own that the user can stop ended. The engine's jobs and
// the progress tasks report the same three cases as the numbers 0, 1 and 2
// (any other number a failure); JobOutcomeOf and JobResultCode translate
// where the two meet.

enum class JobOutcome : int {
    kDone = 0,
    kCancelled = 1,
    kFailed = 2,
};

// A job's numeric result: 0 done, 1 cancelled, anything else failed.
constexpr JobOutcome JobOutcomeOf(int code)
{
    return code == 0 ? JobOutcome::kDone : code == 1 ? JobOutcome::kCancelled : JobOutcome::kFailed;
}

constexpr int JobResultCode(JobOutcome outcome)
{
    return static_cast<int>(outcome);
}

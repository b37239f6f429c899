/*
 * Adapts the progress-wait slots to the process-context interface and gives command-line tools a
 * console version. SlicedWait splits the context's signal and poll-set waits into slices of at
 * most 20 ms, each on a fresh LLocalProcessContext, so a cancel is seen between slices. The
 * console version's cancel flag is set only by its SIGINT and SIGTERM handler.
 */
#include "burn/disc/LProgressWait.h"

#include "foundation/threads/LPoll.h"

#include <algorithm>

namespace {

// Written only by the signal handler and reset by each console object's constructor, so one
// object's cancel does not carry into the next.
volatile sig_atomic_t gConsoleCancel = 0;

void OnConsoleCancel(int)
{
    gConsoleCancel = 1;
}

// Waits in short slices so a cancel is seen within one slice.
template <typename Wait> int SlicedWait(LProgressWait& wait, uint32_t ms, Wait&& once)
{
    for (;;) {
        if (wait.IsCancelled())
            return LWaitStopRequested;
        // Example: ms = 50 waits 20, 20 and 10 ms. With LNoTimeLimit, ms is never decremented, so
        // the loop ends only on a signal or a cancel.
        const uint32_t slice = std::min<uint32_t>(ms, 20);
        LLocalProcessContext local;
        if (once(local, slice) == LWaitSignalled)
            return LWaitSignalled;
        if (ms != LNoTimeLimit)
            ms -= slice;
        if (ms == 0)
            return wait.IsCancelled() ? LWaitStopRequested : LWaitTimedOut;
    }
}

} // namespace

void LProgressWait::BeginWait(const char* text)
{
    SetStatusText(text, 1);
    BusyOn();
}

void LProgressWait::EndWait()
{
    BusyOff();
}

int LProgressWait::WaitForStopOrSignal(const LSignalObject* signal, uint32_t ms)
{
    return SlicedWait(*this, ms, [signal](LLocalProcessContext& local, uint32_t slice) {
        return local.WaitForStopOrSignal(signal, slice);
    });
}

int LProgressWait::WaitForStopOrPollSet(LPollSet* set, uint32_t ms)
{
    return SlicedWait(*this, ms, [set](LLocalProcessContext& local, uint32_t slice) {
        return local.WaitForStopOrPollSet(set, slice);
    });
}

void LProgressWait::MessageLevel(const char* text, int level)
{
    if (level == 0 || level == 1)
        SetStatusText(text, level);
}

LConsoleProgressWait::LConsoleProgressWait(bool verbose, FILE* out) : verbose_(verbose), out_(out)
{
    gConsoleCancel = 0;
    struct sigaction cancel = {};
    cancel.sa_handler = &OnConsoleCancel;
    sigemptyset(&cancel.sa_mask);
    // The previous handlers are kept so the destructor can put them back.
    sigaction(SIGINT, &cancel, &oldInt_);
    sigaction(SIGTERM, &cancel, &oldTerm_);
}

LConsoleProgressWait::~LConsoleProgressWait()
{
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool LConsoleProgressWait::IsCancelled()
{
    return gConsoleCancel != 0;
}

bool LConsoleProgressWait::Sleep(uint32_t ms)
{
    LLocalProcessContext local;
    // Zero ms returns the current flag without waiting.
    while (ms > 0 && gConsoleCancel == 0) {
        const uint32_t slice = std::min<uint32_t>(ms, 20);
        local.WaitForStop(slice);
        ms -= slice;
    }
    return gConsoleCancel != 0;
}

void LConsoleProgressWait::SetStatusText(const char* text, int line)
{
    // Status lines go to standard error even when out_ is another stream.
    if (verbose_ && text != nullptr && *text != '\0')
        std::fprintf(stderr, "status%d: %s\n", line, text);
}

void LConsoleProgressWait::Message(const char* text)
{
    if (out_ != nullptr && text != nullptr)
        std::fprintf(out_, "%s\n", text);
}

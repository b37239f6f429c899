#include "foundation/threads/LThreadOwner.h"

#include "foundation/threads/LPollSet.h"
#include "foundation/threads/LThreadNames.h"

#include <unistd.h>

LThreadOwner::LThreadOwner() = default;

LThreadOwner::~LThreadOwner()
{
    StopAndWait();
}

LThreadOwner::Signals* LThreadOwner::MadeSignals() const
{
    return signalsMade_.load() ? &*signals_ : nullptr;
}

LThreadOwner::Signals& LThreadOwner::MakeSignals() const
{
    std::call_once(signalsOnce_, [this] {
        signals_.emplace();
        signalsMade_.store(true);
        // A stop requested while there were no pipes: RequestStop sets the
        // flag before it looks for them, and they are published before the
        // flag is read here, so one of the two signals it.
        if (stopPending_.load())
            signals_->stopRequest.Signal();
    });
    return *signals_;
}

bool LThreadOwner::Start(int priority)
{
    LLockGuard ownerGuard(lock_);
    LLockGuard threadGuard(threadLock_);

    if (joinable_ && IsRunning())
        return true;
    // A thread that has returned from Run is joined before a fresh one starts.
    JoinLocked();

    // Without its pipes the thread could be neither waited for nor stopped.
    Signals& signals = MakeSignals();
    if (!signals.stopRequest.IsValid() || !signals.finished.IsValid() || !signals.started.IsValid())
        return false;

    signals.stopRequest.Reset();
    stopPending_.store(false);
    signals.finished.Reset();
    signals.started.Reset();
    priority_.store(priority, std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);

    if (pthread_create(&thread_, nullptr, &LThreadOwner::ThreadEntry, this) != 0) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    joinable_ = true;

    // Called non-virtually: this is the owner's own wait, whatever a subclass
    // does with the context operations of its thread.
    int wait = LThreadOwner::WaitForStopOrSignal(&signals.started, LNoTimeLimit);
    if (wait == LWaitSignalled && !signals.finished.IsSignalled())
        LSetThreadPriority(thread_, ThreadId(), priority);
    return true;
}

void LThreadOwner::RequestStop()
{
    // No pipes yet: no thread and no waiter to wake, the flag is the request
    // (and the pipe is made signalled should a wait come).
    stopPending_.store(true);
    if (Signals* signals = MadeSignals())
        signals->stopRequest.Signal();
}

void LThreadOwner::StopAndWait()
{
    RequestStop();
    LLockGuard threadGuard(threadLock_);
    JoinLocked();
}

void LThreadOwner::JoinLocked()
{
    if (!joinable_)
        return;
    // The worker cannot join itself; its owner joins it later.
    if (pthread_equal(thread_, pthread_self()))
        return;
    pthread_join(thread_, nullptr);
    joinable_ = false;
    thread_ = pthread_t{};
}

bool LThreadOwner::WaitUntilFinished(uint32_t ms) const
{
    if (!IsRunning())
        return true;
    return MakeSignals().finished.Wait(ms);
}

void LThreadOwner::SetPriority(int priority)
{
    priority_.store(priority, std::memory_order_relaxed);
    const pid_t tid = ThreadId();
    if (tid > 0 && tid == gettid()) {
        LSetThreadPriority(pthread_self(), tid, priority);
        return;
    }
    LLockGuard threadGuard(threadLock_);
    if (joinable_ && IsRunning())
        LSetThreadPriority(thread_, ThreadId(), priority);
}

int LThreadOwner::GetPriority() const
{
    const pid_t tid = ThreadId();
    if (tid > 0 && IsRunning())
        return LGetThreadPriorityById(tid);
    return priority_.load(std::memory_order_relaxed);
}

void* LThreadOwner::ThreadEntry(void* argument)
{
    auto* owner = static_cast<LThreadOwner*>(argument);
    owner->threadId_.store(gettid(), std::memory_order_release);
    // Start made the signals before it made the thread.
    owner->MadeSignals()->started.Signal();
    owner->Run();
    // A short name the thread took for itself is free for the next thread.
    LReleaseThreadShortName();
    owner->threadId_.store(-1, std::memory_order_release);
    owner->running_.store(false, std::memory_order_release);
    // Last touch of the owner: once finished is set the owner may go away.
    owner->MadeSignals()->finished.Signal();
    return nullptr;
}

bool LThreadOwner::IsStopRequested()
{
    if (stopPending_.load())
        return true;
    // Another thread may have set the stop signal through StopSignal().
    const Signals* signals = MadeSignals();
    return signals != nullptr && signals->stopRequest.IsSignalled();
}

bool LThreadOwner::WaitForStop(uint32_t ms)
{
    return MakeSignals().stopRequest.Wait(ms);
}

int LThreadOwner::WaitForStopOrSignal(const LSignalObject* signal, uint32_t ms)
{
    pollfd entries[2] = {{MakeSignals().stopRequest.ReadFd(), POLLIN, 0},
                         {signal ? signal->ReadFd() : -1, POLLIN, 0}};
    if (LPollRetrying(entries, 2, ms) <= 0)
        return LWaitTimedOut;
    if (LPollReady(entries[0]))
        return LWaitStopRequested;
    return LPollReady(entries[1]) ? LWaitSignalled : LWaitTimedOut;
}

int LThreadOwner::WaitForStopOrPollSet(LPollSet* set, uint32_t ms)
{
    return LWaitForSetOrStop(set, MakeSignals().stopRequest.ReadFd(), ms);
}

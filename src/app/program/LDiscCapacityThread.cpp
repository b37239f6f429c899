#include "app/program/LDiscCapacityThread.h"

#include "app/program/burn/LBurnCommands.h"

#include <cstdio>
#include <vector>

LDiscCapacityThread::LDiscCapacityThread() : reader_(&LDiscCapacityThread::ReadSelectedDriveCapacity) {}

LDiscCapacityThread::~LDiscCapacityThread()
{
    StopAndWait();
}

void LDiscCapacityThread::Request(bool reread, bool refresh)
{
    reread_.store(reread);
    refresh_.store(refresh);
    if (refresh)
        requested_.Signal();
}

void LDiscCapacityThread::Run()
{
    // The thread sleeps until a refresh is asked for, so an idle program makes
    // no wake-up of its own; after each text it pauses for the interval, so
    // that a burst of requests (rows added one by one) costs one disc read a
    // second at most.
    for (;;) {
        if (WaitForStopOrSignalNoLimit(&requested_) != LWaitSignalled)
            break;
        requested_.Reset();
        // Taken before the text is made: a request that comes in meanwhile
        // makes another round rather than being cleared unseen.
        if (refresh_.exchange(false)) {
            const std::string text = reader_ ? reader_(reread_.exchange(false)) : std::string();
            if (IsStopRequested())
                break;
            if (target_ != nullptr) {
                char bytes[260] = {};
                std::snprintf(bytes, sizeof(bytes), "%s", text.c_str());
                target_->PostNotifyData(kCapacityTextCode, bytes, sizeof(bytes));
            }
        }
        if (WaitForStop(intervalMs_))
            break;
    }
}

std::string LDiscCapacityThread::ReadSelectedDriveCapacity(bool reread)
{
    char text[260] = {};
    LBurnDiscCapacityText(text, reread);
    return text;
}

#include "audio/devices/LCaptureLossCheck.h"

void LCaptureLossCheck::Reset(uint32_t rate)
{
    rate_ = rate;
    stalled_ = false;
    haveReading_ = false;
    lastUs_ = lastPosition_ = 0;
}

int64_t LCaptureLossCheck::NoteReading(int64_t atUs, int64_t position, bool askedAfterStall)
{
    int64_t lost = 0;
    if (stalled_ && askedAfterStall) {
        stalled_ = false;
        if (haveReading_ && rate_ > 0 && atUs > lastUs_) {
            // Frames the source captured in the time that passed, against the
            // frames the stream moved on by.
            const int64_t elapsedUs = atUs - lastUs_;
            const int64_t played = elapsedUs / 1000000 * rate_ + elapsedUs % 1000000 * rate_ / 1000000;
            const int64_t missing = played - (position - lastPosition_);
            if (missing * 1000 > kToleranceMs * static_cast<int64_t>(rate_))
                lost = missing;
        }
    }
    haveReading_ = true;
    lastUs_ = atUs;
    lastPosition_ = position;
    return lost;
}

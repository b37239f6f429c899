#include "audio/devices/LCaptureLossCheck.h"

#include <algorithm>

void LCaptureLossCheck::Reset(uint32_t rate)
{
    rate_ = rate;
    stalled_ = false;
    haveReading_ = false;
    lastUs_ = lastPosition_ = 0;
    learned_ = 0;
}

int64_t LCaptureLossCheck::FramesIn(int64_t us) const
{
    return us / 1000000 * rate_ + us % 1000000 * rate_ / 1000000;
}

int64_t LCaptureLossCheck::ToleranceFrames() const
{
    const int64_t least = FramesIn(kLeastMs * 1000);
    if (learned_ < kLearnedReadings / 2)
        return std::max(least, FramesIn(kUnlearnedMs * 1000));
    // The largest miss each way: as far as both show it, the readings are
    // off by that much; what one way shows beyond the other is a step of
    // the source's. The latest miss has no reading after it yet to show
    // which it is, and counts as it stands.
    const int count = std::min(learned_, kLearnedReadings);
    int64_t over = 0;
    int64_t under = 0;
    for (int i = 0; i < count; ++i) {
        over = std::max(over, misses_[i]);
        under = std::max(under, -misses_[i]);
    }
    const int64_t latest = misses_[(learned_ - 1) % kLearnedReadings];
    return std::max({least, std::min(over, under), latest < 0 ? -latest : latest});
}

int64_t LCaptureLossCheck::NoteReading(int64_t atUs, int64_t position, bool askedAfterStall)
{
    int64_t lost = 0;
    if (haveReading_ && rate_ > 0 && atUs > lastUs_) {
        // Frames the source captured in the time that passed, against the
        // frames the stream moved on by.
        const int64_t elapsedUs = atUs - lastUs_;
        const int64_t missing = FramesIn(elapsedUs) - (position - lastPosition_);
        if (stalled_) {
            // Any reading that stands after the stall shows what was lost
            // up to it, one asked before the stall was noticed too; across a
            // long stall the clocks drift apart by more.
            const int64_t drift = FramesIn(elapsedUs / 1000000 * kDriftPpm) + 1;
            if (missing > ToleranceFrames() + drift)
                lost = missing;
        } else {
            // Running: whatever the reading misses by is what a reading can
            // be off by.
            misses_[learned_ % kLearnedReadings] = missing;
            ++learned_;
        }
    }
    if (askedAfterStall)
        stalled_ = false;
    haveReading_ = true;
    lastUs_ = atUs;
    lastPosition_ = position;
    return lost;
}

#include "audio/devices/LCaptureLossCheck.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

void LCaptureLossCheck::Reset(uint32_t rate)
{
    rate_ = rate;
    stalled_ = false;
    haveReading_ = false;
    started_ = false;
    lastUs_ = lastPosition_ = 0;
    learned_ = 0;
    settling_ = measuring_ = settled_ = false;
    queue_ = Queue::kUnknown;
    watching_ = suspect_ = false;
}

void LCaptureLossCheck::SetQueue(Queue queue)
{
    queue_ = queue;
    if (queue == Queue::kUnknown)
        watching_ = suspect_ = false;
}

void LCaptureLossCheck::WatchAfterSettling()
{
    if (!settling_ || !measuring_ || queue_ != Queue::kFull)
        return;
    watching_ = true;
    suspect_ = false;
    topWatched_ = topAfter_;
}

int64_t LCaptureLossCheck::EndWatching()
{
    const int64_t lost = suspect_ ? topWatched_ - suspectTop_ : 0;
    const bool told = suspect_ && lost > suspectTolerance_;
    watching_ = suspect_ = false;
    return told ? lost : 0;
}

int64_t LCaptureLossCheck::NoteWatched(int64_t atUs, int64_t position, int64_t tolerance)
{
    // A reading that came late stands low too, and the next one back up;
    // sound the server dropped leaves every reading from then on as low,
    // one after a block that came since as well, or the first once the
    // queue has room (nothing is dropped after it: what the readings since
    // the drop show is all there is to know).
    const int64_t ahead = position - FramesIn(atUs);
    const bool full = queue_ == Queue::kFull;
    watching_ = full;
    // The drop's own miss is no measure of what a reading can be off by.
    if (suspect_)
        tolerance = suspectTolerance_;
    if (topWatched_ - ahead <= tolerance) {
        suspect_ = false;
        return 0;
    }
    if (!suspect_ && full) {
        suspect_ = true;
        suspectTop_ = ahead;
        suspectPosition_ = position;
        suspectTolerance_ = tolerance;
        return 0;
    }
    suspectTop_ = std::max(suspect_ ? suspectTop_ : ahead, ahead);
    if (!suspect_ || (full && position - suspectPosition_ < blockFrames_ / 2))
        return 0;
    suspect_ = false;
    const int64_t lost = topWatched_ - suspectTop_;
    if (lost <= tolerance)
        return 0;
    topWatched_ = suspectTop_;
    return lost;
}

int64_t LCaptureLossCheck::StallGapAt(int64_t written, int64_t sinceRunFrames, int64_t serverRead,
                                      int64_t queueFrames, int64_t blockFrames)
{
    const int64_t counted = written - std::max<int64_t>(sinceRunFrames, 0);
    // Room for more than a block: the queue may have had room since this
    // process ran again, and took in all the source captured.
    if (queueFrames <= 0 || serverRead + queueFrames - written > blockFrames)
        return counted;
    return std::max(counted, written);
}

int64_t LCaptureLossCheck::RecentTop() const
{
    // Counted back from the last reading taken while the process ran: one
    // on its way across the stall stands after it.
    if (learned_ == 0)
        return lastPosition_ - FramesIn(lastUs_);
    // The highest each block of the second stood, in the order they came
    // (the readings at one position are one block's).
    const int64_t latestUs = aheadUs_[(learned_ - 1) % kLearnedReadings];
    const int count = std::min(learned_, kLearnedReadings);
    int64_t tops[kLearnedReadings];
    int blocks = 0;
    for (int i = learned_ - count; i < learned_; ++i) {
        const int at = i % kLearnedReadings;
        if (latestUs - aheadUs_[at] > 1000000)
            continue;
        if (blocks == 0 || moves_[at] != 0)
            tops[blocks++] = aheadFrames_[at];
        else
            tops[blocks - 1] = std::max(tops[blocks - 1], aheadFrames_[at]);
    }
    // Of a source whose queue the server tells, which never falls behind
    // its clock (a sink's monitor), a block that stands above both the one
    // before it and the one after it is off, and the next takes it back (a
    // sink that rendered one block unevenly under load): the source stands
    // where its neighbours do, and a loss measured from it would be told
    // longer by as much. A source fed from outside stands lower while its
    // feed is late, and such a block is the one in step.
    const int64_t apart = FramesIn(kSettledUnseenMs * 1000);
    const bool steady = queue_ != Queue::kUnknown;
    int64_t top = tops[blocks - 1];
    for (int b = 0; b + 1 < blocks; ++b)
        if (!steady || b == 0 || tops[b] <= tops[b - 1] + apart || tops[b] <= tops[b + 1] + apart)
            top = std::max(top, tops[b]);
    return top;
}

int64_t LCaptureLossCheck::SettledLoss(bool lossSeen) const
{
    // The readings after the stall may come a little later after their
    // block than the best of those before it: a few milliseconds, and the
    // clocks' drift across the stall, are no loss.
    const int64_t lost = topBefore_ - topAfter_;
    const int64_t least = FramesIn((lossSeen ? kSettledLeastMs : kSettledUnseenMs) * 1000) + stallDrift_;
    return lost > least ? lost : 0;
}

int64_t LCaptureLossCheck::FramesIn(int64_t us) const
{
    return us / 1000000 * rate_ + us % 1000000 * rate_ / 1000000;
}

int64_t LCaptureLossCheck::LargestMissBothWays() const
{
    // The largest miss each way: as far as both show it, the readings are
    // off by that much; what one way shows beyond the other is a step of
    // the source's.
    const int count = std::min(learned_, kLearnedReadings);
    int64_t over = 0;
    int64_t under = 0;
    for (int i = 0; i < count; ++i) {
        over = std::max(over, misses_[i]);
        under = std::max(under, -misses_[i]);
    }
    return std::min(over, under);
}

int64_t LCaptureLossCheck::SpreadFrames() const
{
    // The misses in the order they came, added up: the farthest the sum
    // went one way from where it stood before, and the farthest back. As
    // far as both show it, the readings are off by that much (each miss
    // alone, or a drift of the phase a little at a time that a whole
    // cycle makes good at once); what one way shows beyond the other is a
    // step of the source's.
    const int count = std::min(learned_, kLearnedReadings);
    int64_t sum = 0;
    int64_t low = 0;
    int64_t high = 0;
    int64_t up = 0;
    int64_t down = 0;
    for (int i = learned_ - count; i < learned_; ++i) {
        sum += misses_[i % kLearnedReadings];
        up = std::max(up, sum - low);
        down = std::max(down, high - sum);
        low = std::min(low, sum);
        high = std::max(high, sum);
    }
    return std::min(up, down);
}

namespace {

// The longest step two moves are both whole numbers of, as near as a
// cycle that is no whole number of frames lets them be: a reading stands
// on the frame a cycle began in, so a move is off from a whole number of
// cycles by under a frame, and what is left of one after taking so many
// cycles off may be off by under a frame for each.
int64_t CommonStep(int64_t a, int64_t b)
{
    if (a < b)
        std::swap(a, b);
    while (b > 0) {
        const int64_t times = (a + b / 2) / b;
        const int64_t left = std::abs(a - times * b);
        if (left <= 2 * (times + 1))
            return b;
        a = b;
        b = left;
    }
    return a;
}

} // namespace

int64_t LCaptureLossCheck::CycleFrames() const
{
    // Every move a whole number of some cycle shows that cycle, when it
    // is less than the moves: moves that are all alike, or a source that
    // hands over a backlog of so many moves at once, show no cycle but
    // the readings' own spacing.
    const int count = std::min(learned_, kLearnedReadings);
    int64_t cycle = 0;
    int64_t least = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t move = std::abs(moves_[i]);
        if (move == 0)
            continue;
        cycle = cycle == 0 ? move : CommonStep(cycle, move);
        least = least == 0 ? move : std::min(least, move);
    }
    return cycle * 2 <= least ? cycle : 0;
}

int64_t LCaptureLossCheck::ToleranceFrames() const
{
    const int64_t least = FramesIn(kLeastMs * 1000);
    if (learned_ < kLearnedReadings / 2)
        return std::max(least, FramesIn(kUnlearnedMs * 1000));
    // The latest miss has no reading after it yet to show which way it
    // goes, and counts as it stands.
    const int64_t latest = std::abs(misses_[(learned_ - 1) % kLearnedReadings]);
    if (cycled_) {
        // The reading before the stall and the one after may each stand
        // anywhere in their cycle, and the one after comes from a server
        // busy handing over what it kept: two cycles, as far as PipeWire's
        // graph runs them.
        const int64_t cycles =
            std::min(2 * std::max(SpreadFrames(), CycleFrames()), FramesIn(kLongestCycleMs * 1000));
        return std::max({least, LargestMissBothWays(), cycles, latest});
    }
    return std::max({least, LargestMissBothWays(), latest});
}

int64_t LCaptureLossCheck::NoteReading(int64_t atUs, int64_t position, bool askedAfterStall, bool handedOver)
{
    int64_t lost = 0;
    justDecided_ = false;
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
            justDecided_ = askedAfterStall;
            started_ = started_ || handedOver;
            if (askedAfterStall && !cycled_ && blockFrames_ > 0) {
                // A stall noticed again before the loss of the one before
                // was measured is part of it: the readings between stand
                // where that loss left them, and only those before it show
                // what both lost.
                if (!settling_)
                    topBefore_ = RecentTop();
                stallPosition_ = position;
                stallDrift_ = settling_ ? stallDrift_ + drift : drift;
                settling_ = true;
                // Where the queue is known, this reading measures what was
                // dropped up to it, and what the server drops after it
                // while the queue stays full is told as it shows (see
                // WatchAfterSettling); one that hands its sound over a
                // block at a time with no such word is measured by the
                // readings after its next blocks.
                measuring_ = settled_ = queue_ != Queue::kUnknown;
                topAfter_ = position - FramesIn(atUs);
            }
        } else if (cycled_ && elapsedUs < kLearnedSpanUs) {
            // Too close to the one before to learn from: the next counts
            // from that one.
            return 0;
        } else if (!handedOver) {
            // The source has handed over nothing yet: the reading is only
            // the base of the next.
        } else {
            // Running: whatever the reading misses by is what a reading can
            // be off by; the source's start is no miss.
            // A drop shows as a miss too: what a reading could be off by
            // before it is what tells it. A reading that came late is told
            // apart by the readings after it, not by a floor for readings
            // not learned yet: a stall just after the start has few.
            const int64_t tolerance =
                watching_ ? std::max(FramesIn(kSettledLeastMs * 1000), LargestMissBothWays()) : 0;
            misses_[learned_ % kLearnedReadings] = started_ ? missing : 0;
            started_ = true;
            moves_[learned_ % kLearnedReadings] = position - lastPosition_;
            aheadFrames_[learned_ % kLearnedReadings] = position - FramesIn(atUs);
            aheadUs_[learned_ % kLearnedReadings] = atUs;
            ++learned_;
            if (watching_ && !settling_ && blockFrames_ > 0)
                lost = NoteWatched(atUs, position, tolerance);
            if (settling_) {
                // The server drops whole blocks while its queue is full: a
                // block that came since shows it has room again, and the
                // readings from it on stand where all that was lost left them.
                // One more block gives a reading that came late after the
                // first a second chance.
                const int64_t ahead = position - FramesIn(atUs);
                if (!measuring_ && position - stallPosition_ >= blockFrames_ / 2) {
                    measuring_ = true;
                    topAfter_ = ahead;
                    stallPosition_ = position;
                } else if (measuring_) {
                    topAfter_ = std::max(topAfter_, ahead);
                    settled_ = settled_ || position - stallPosition_ >= blockFrames_ / 2;
                }
            }
        }
    }
    if (stalled_)
        watching_ = suspect_ = false;
    if (askedAfterStall)
        stalled_ = false;
    haveReading_ = true;
    lastUs_ = atUs;
    lastPosition_ = position;
    return lost;
}

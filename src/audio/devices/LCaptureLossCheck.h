#pragma once
// Tells how much sound a sound server dropped from a capture stream without
// marking a hole in it. A server keeps only so much for a client that does
// not read (a program stopped, or starved of the processor, for longer than
// the server's queue holds) and then throws away what the source goes on
// delivering: the stream simply goes on later, so the frames handed over no
// longer say how much time passed. The check compares readings of where the
// source's capture stood with the time that passed between them, but only
// across a stretch in which this process is known not to have run: in normal
// running the source's clock and the system's drift apart a little, and that
// must never be taken for lost sound.

#include <cstdint>

class LCaptureLossCheck
{
public:
    // Losses shorter than this are within what one reading can be off by
    // (the source hands over its sound in blocks), and are not told.
    static constexpr int64_t kToleranceMs = 120;

    explicit LCaptureLossCheck(uint32_t rate = 0) { Reset(rate); }

    void Reset(uint32_t rate);
    // This process did not run for a while (noticed by a timer that came
    // late): the next reading asked for after this decides what was lost.
    void NoteStall() { stalled_ = true; }
    bool IsStalled() const { return stalled_; }
    // A reading: position is the frame the source's capture had reached at
    // atUs (microseconds of the monotonic clock, when the reading was asked
    // for); askedAfterStall says whether it was asked for after the stall
    // was noticed. Returns the frames lost since the reading before (0 when
    // nothing was lost, or when no stall lies between the two).
    int64_t NoteReading(int64_t atUs, int64_t position, bool askedAfterStall);

private:
    uint32_t rate_ = 0;
    bool stalled_ = false;
    bool haveReading_ = false;
    int64_t lastUs_ = 0;
    int64_t lastPosition_ = 0;
};

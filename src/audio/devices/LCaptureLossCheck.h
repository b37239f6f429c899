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
//
// How far one reading can be off is learned from the readings themselves:
// while the process runs, each reading should stand where the one before it
// and the time between them say; the largest miss over the recent readings
// (the source hands its sound over in blocks, a reading may come late) is
// what a loss must exceed to be told. Losses down to that are told, and
// none that a healthy run's readings would show. A reading that is off
// shows it both ways: it misses the one before it, and the next one misses
// it the other way by as much. A source that moves on by more or less than
// the time once and for all (it hands over at once what it kept before the
// capture ran, or loses a stretch of its own) shows a miss one way only:
// that is no reading being off, and a loss after it is told as it would
// be without it.

#include <cstdint>

class LCaptureLossCheck
{
public:
    // No loss shorter than this is told however steady the readings: below
    // it a source's clock and the system's may simply disagree.
    static constexpr int64_t kLeastMs = 2;
    // Until the readings have shown how far they can be off, a loss must
    // exceed this (a source handing over its sound a tenth of a second at
    // a time, read late).
    static constexpr int64_t kUnlearnedMs = 120;
    // Readings whose misses are learned: the last few seconds of them.
    static constexpr int kLearnedReadings = 24;
    // Two clocks drift apart by no more than this, in millionths.
    static constexpr int64_t kDriftPpm = 100;

    explicit LCaptureLossCheck(uint32_t rate = 0) { Reset(rate); }

    void Reset(uint32_t rate);
    // This process did not run for a while (noticed by a timer that came
    // late): the next reading asked for after this decides what was lost.
    void NoteStall() { stalled_ = true; }
    bool IsStalled() const { return stalled_; }
    // A reading: position is the frame the source's capture had reached at
    // atUs (microseconds of the monotonic clock); askedAfterStall says
    // whether it was asked for after the stall was noticed (only such a
    // reading ends the stall: one on its way may stand from before it).
    // Returns the frames lost since the reading before (0 when nothing was
    // lost beyond what the readings can be off by, or when no stall lies
    // between them).
    int64_t NoteReading(int64_t atUs, int64_t position, bool askedAfterStall);
    // What a reading can be off by as far as the readings have shown, in
    // frames: a loss must be longer to be told.
    int64_t ToleranceFrames() const;

private:
    int64_t FramesIn(int64_t us) const;

    uint32_t rate_ = 0;
    bool stalled_ = false;
    bool haveReading_ = false;
    int64_t lastUs_ = 0;
    int64_t lastPosition_ = 0;
    int64_t misses_[kLearnedReadings] = {}; // signed: frames the time says less what the readings moved
    int learned_ = 0;                       // misses noted so far (the ring holds the last kLearnedReadings)
};

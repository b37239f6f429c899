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
//
// A source may also move its capture on a cycle at a time (a server whose
// graph runs so many frames at once, as PipeWire's does; PulseAudio moves
// its capture on with the time): a reading stands where the last cycle
// left it, up to a whole cycle behind the time. Readings whose phase in the
// cycle drifts show it in their misses, a little one way each until a cycle
// more comes the other way at once: what the misses add up to, from the
// farthest one way to the farthest back, is how far the readings are off.
// Readings that come at the same phase each time miss by nothing, yet the
// one after a stall may come anywhere in a cycle: the cycle shows in the
// positions themselves, every move a whole number of cycles, and no loss
// within two is told (the readings either side of the stall each up to
// one behind). That is learned only of a source said to move so:
// read into the readings of one that does not, a machine under load makes
// its late readings look like cycles, and a real loss of a tenth of a
// second would go untold.
//
// Until a source hands over its first sound, its readings do not say
// where its capture stands: a sink's monitor holds back the first stretch
// the sink renders for the capture (the server keeps it to take back,
// should the sink render again), and stands that much further behind the
// time from its first block on. Readings from before the source handed
// anything over are not learned; a stall before it is measured from the
// last of them, no better being had.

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
    // Readings closer together than this (asked one after another while
    // the sound held back after a stall comes in) show nothing the ones a
    // watch asks for do not: they are not learned, lest a burst of them
    // push the seconds before out of the recent readings.
    static constexpr int64_t kLearnedSpanUs = 200000;
    // The most a source that moves a cycle at a time may be taken to be off
    // by: two cycles of PipeWire's usual quantum (1024 frames at 44.1 kHz),
    // or one of its largest, and a little more. A loss longer than that is
    // told however the readings wander.
    static constexpr int64_t kLongestCycleMs = 50;
    // Readings just after a block, before a stall and after it, may stand
    // this much apart where nothing was lost.
    static constexpr int64_t kSettledLeastMs = 4;
    static constexpr int64_t kSettledUnseenMs = 20;

    explicit LCaptureLossCheck(uint32_t rate = 0) { Reset(rate); }

    void Reset(uint32_t rate);
    // The source moves its capture on a cycle at a time (the sound server
    // says which it is once the stream is up); until then, with the time.
    void SetMovesByCycles(bool cycled) { cycled_ = cycled; }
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
    // between them). handedOver: the source had handed sound over by then.
    int64_t NoteReading(int64_t atUs, int64_t position, bool askedAfterStall, bool handedOver = true);
    // What a reading can be off by as far as the readings have shown, in
    // frames: a loss must be longer to be told.
    int64_t ToleranceFrames() const;

    // A source that hands its sound over a block at a time, rendered ahead
    // of the clock (a sink's monitor), stands up to a block ahead of where
    // the time says: what one reading after a stall shows lost is off by as
    // much as a block either way. A reading taken just after a block came
    // stands farthest ahead, and is the one that tells: the loss is how far
    // the farthest ahead of the readings since the source moved on again
    // stands behind the farthest ahead of those of the second before the
    // stall. blockFrames: the size of the blocks the stream hands over; a
    // move of half that shows a block come. (Not for a source that moves a
    // cycle at a time: its cycles are told apart above.)
    void SetBlockFrames(int64_t blockFrames) { blockFrames_ = blockFrames; }
    // The last reading decided a stall (what it lost, if anything).
    bool JustDecided() const { return justDecided_; }
    // A stall was decided and its loss is still being measured.
    bool IsSettling() const { return settling_; }
    // Blocks have come since the stall was decided, after which the server
    // drops nothing more of it: SettledLoss tells what the stall lost.
    bool HasSettled() const { return settling_ && settled_; }
    // The frames the stall lost as the readings on either side show them
    // (0: none beyond what the clocks and the readings can be off by).
    // lossSeen: the reading that decided the stall (or one before it)
    // already showed a loss beyond what a reading can be off by; else the
    // source's own clock, which may wander from the system's by a few
    // milliseconds across a long stall, must not be taken for one.
    int64_t SettledLoss(bool lossSeen) const;
    // The loss is taken: the readings from here on measure no stall.
    void EndSettling() { settling_ = measuring_ = settled_ = false; }

    // How full the server's queue for the stream was at the reading about
    // to be noted. The server drops sound only while the queue has no room
    // for the next block. Where that is known, the reading that decides a
    // stall measures what was dropped up to it; while this process then
    // catches up on what the server kept, the server may go on dropping:
    // the readings stand lower against the time once and for all, and
    // NoteReading tells that too, once a block since, or the queue having
    // room, shows it is no reading that came late. Once the queue has room
    // nothing more is dropped: readings that stand lower after that show a
    // source that hands its sound over late, not a loss.
    enum class Queue { kUnknown, kFull, kRoom };
    void SetQueue(Queue queue);
    // The stall's loss was taken from readings that stood as high as
    // SettledLoss says: a later drop is measured from there.
    void WatchAfterSettling();
    // A drop while the queue was full is being made sure of.
    bool IsSuspectingDrop() const { return suspect_; }
    // The capture ends: a drop being made sure of is as the readings up to
    // now show it (frames lost, 0: none), as once the queue has room.
    int64_t EndWatching();

    // Where in the stream the gap of a stall goes: where what the server
    // held when this process ran again ends. written and serverRead: how
    // far the server had written and sent on to this process at the
    // reading that decided the stall; sinceRunFrames: the frames the source
    // captured from when this process ran again to that reading;
    // queueFrames: the most the server queues for the stream (0: not
    // known); blockFrames: the most the source hands over at once, as far
    // as known. A server with room takes in all the source captures, and
    // the gap stands sinceRunFrames before the write index. One whose
    // queue is still full at the reading (asked as this process runs
    // again) has taken in nothing since: it takes in more only as it sends
    // on what it holds. It dropped what the source captured once the queue
    // filled, but for slivers that fit the room left: they stand before the
    // gap, sooner than their sound came by as much as they waited for the
    // room (when each came, no reading shows). Counted back from the write
    // index by the time, the gap stood before them and before the last of
    // what came before the queue filled, which then played as late as the
    // whole loss.
    static int64_t StallGapAt(int64_t written, int64_t sinceRunFrames, int64_t serverRead,
                              int64_t queueFrames, int64_t blockFrames);

private:
    int64_t FramesIn(int64_t us) const;
    // The farthest ahead of the time the readings of the second up to the
    // last one stood.
    int64_t RecentTop() const;
    // How far the readings are off as their misses add up, one way and
    // back, and the cycle their moves are whole numbers of (0: none seen).
    int64_t SpreadFrames() const;
    int64_t LargestMissBothWays() const;
    int64_t CycleFrames() const;

    uint32_t rate_ = 0;
    bool cycled_ = false;
    bool stalled_ = false;
    bool haveReading_ = false;
    bool started_ = false; // a reading has come since the source handed sound over
    int64_t lastUs_ = 0;
    int64_t lastPosition_ = 0;
    // How far ahead of the time the readings stand, and when they were taken.
    int64_t aheadFrames_[kLearnedReadings] = {};
    int64_t aheadUs_[kLearnedReadings] = {};
    int64_t blockFrames_ = 0;
    bool justDecided_ = false;
    bool settling_ = false;
    bool measuring_ = false;    // a block has come since the stall
    bool settled_ = false;      // and one more
    int64_t topBefore_ = 0;     // the farthest ahead a reading of the second before the stall stood
    int64_t topAfter_ = 0;      // and one since a block came after it
    int64_t stallPosition_ = 0; // where the reading that decided the stall stood (then the first block after)
    int64_t stallDrift_ = 0;    // frames the clocks may drift apart across the stall
    int64_t misses_[kLearnedReadings] = {}; // signed: frames the time says less what the readings moved
    int64_t moves_[kLearnedReadings] = {};  // frames the readings moved on by
    int learned_ = 0;                       // misses noted so far (the ring holds the last kLearnedReadings)
    Queue queue_ = Queue::kUnknown;
    bool watching_ = false;  // the queue was still full when a stall's loss was taken
    int64_t topWatched_ = 0; // how far ahead of the time the readings stood since then
    bool suspect_ = false;   // a reading stood lower by more than a reading can be off by
    int64_t suspectTop_ = 0; // the farthest ahead of those since
    int64_t suspectPosition_ = 0;
    int64_t suspectTolerance_ = 0;
    // A drop while the queue is full: the frames a reading shows lost for good.
    int64_t NoteWatched(int64_t atUs, int64_t position, int64_t tolerance);
};

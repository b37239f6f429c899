#pragma once
// Holds back what a capture stream delivers once this process runs again
// after it did not run for a while, until the sound server's next reading
// says whether it skipped sound meanwhile. A server may throw away what
// overflowed its queue by moving its read index on past it (PipeWire's does):
// the stream goes on with no hole in it, and only the read index of a
// reading shows how far it skipped. Such a server first sends what it still
// held from before the stall and moves its index on as it goes on with the
// newest sound, so the stream is held back from the stall until a reading
// shows the skip (what came since the reading before goes behind the gap,
// where the sound went missing) or shows that the server holds nothing more
// back (no skip: all is handed over as it came). A reading that shows
// neither lets what came before it go on: it came before any skip.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class LCaptureResumeHold
{
public:
    using DataSink = std::function<void(const uint8_t* bytes, int64_t frames)>;
    using HoleSink = std::function<void(int64_t frames)>;

    // stallUs: a pause in this process's running that long or longer may
    // have cost sound; overdueUs: a hold whose reading has not come by then
    // lets go without one.
    LCaptureResumeHold(int64_t stallUs, int64_t overdueUs) : stallUs_(stallUs), overdueUs_(overdueUs) {}

    void Reset(size_t frameBytes);
    // The stream's loop ran at nowUs (a read, a timer). True when this is
    // the first run after a stall: a hold begins, and a reading is to be
    // asked for.
    bool NoteRun(int64_t nowUs);
    bool IsHolding() const { return holding_; }
    // Begins to hold at nowUs whatever the running: what comes is held
    // until a Release.
    void Begin(int64_t nowUs);
    // Whether a reading asked for at askedUs can settle the hold: only one
    // asked for after the first block since the stall came shows where the
    // server's read index went.
    bool Settles(int64_t askedUs) const { return holding_ && dataSinceUs_ >= 0 && askedUs >= dataSinceUs_; }
    // Whether a block has been held and a reading is to be asked for.
    bool HoldsData() const { return holding_ && dataSinceUs_ >= 0; }
    bool IsOverdue(int64_t nowUs) const { return holding_ && nowUs - holdSinceUs_ >= overdueUs_; }

    // While holding: frames the stream delivered at nowUs, or a hole it
    // marked.
    void HoldData(const uint8_t* bytes, int64_t frames, int64_t nowUs);
    void HoldHole(int64_t frames);
    // Ends the hold: a gap of skipped frames first (0: none), then what was
    // held, in the order it came.
    void Release(int64_t skipped, const DataSink& data, const HoleSink& hole);
    // Hands over what was held so far and goes on holding what comes next.
    void Flush(const DataSink& data, const HoleSink& hole);

private:
    struct Piece
    {
        int64_t holeFrames = 0;     // a hole, or
        std::vector<uint8_t> bytes; // frames of sound
    };

    int64_t stallUs_;
    int64_t overdueUs_;
    size_t frameBytes_ = 4;
    int64_t lastRunUs_ = -1;
    bool holding_ = false;
    int64_t holdSinceUs_ = 0;
    int64_t dataSinceUs_ = -1; // when the first block was held
    std::vector<Piece> held_;
};

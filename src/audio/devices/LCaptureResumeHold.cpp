/*
 * Holds what a capture stream delivers, blocks and holes in the order they came, from the first
 * run after a stall until Release hands it on behind any skipped gap. NoteRun or Begin starts a
 * hold, HoldData and HoldHole fill it, and Settles and HoldsData tell when a reading is worth
 * asking for. Flush empties the hold without ending it.
 */
#include "audio/devices/LCaptureResumeHold.h"

void LCaptureResumeHold::Reset(size_t frameBytes)
{
    // A frame size of 0 becomes 1, so the division in Flush never divides by zero.
    frameBytes_ = frameBytes != 0 ? frameBytes : 1;
    lastRunUs_ = -1;
    holding_ = false;
    held_.clear();
}

bool LCaptureResumeHold::NoteRun(int64_t nowUs)
{
    // The first run after Reset (lastRunUs_ -1) is never a stall; with stallUs_ 50000, runs at
    // 1000000 and then 1060000 are.
    const bool stalled = lastRunUs_ >= 0 && nowUs - lastRunUs_ >= stallUs_;
    lastRunUs_ = nowUs;
    // A stall noticed while a hold is already on starts no new one: its start time, which
    // IsOverdue counts from, stands.
    if (!stalled || holding_)
        return false;
    holding_ = true;
    holdSinceUs_ = nowUs;
    dataSinceUs_ = -1;
    return true;
}

void LCaptureResumeHold::Begin(int64_t nowUs)
{
    if (holding_)
        return;
    holding_ = true;
    holdSinceUs_ = nowUs;
    dataSinceUs_ = -1;
}

void LCaptureResumeHold::HoldData(const uint8_t* bytes, int64_t frames, int64_t nowUs)
{
    if (frames <= 0)
        return;
    // Only the first block held sets the time Settles compares with; later blocks leave it.
    if (dataSinceUs_ < 0)
        dataSinceUs_ = nowUs;
    Piece piece;
    piece.bytes.assign(bytes, bytes + static_cast<size_t>(frames) * frameBytes_);
    held_.push_back(std::move(piece));
}

void LCaptureResumeHold::HoldHole(int64_t frames)
{
    if (frames <= 0)
        return;
    Piece piece;
    piece.holeFrames = frames;
    held_.push_back(std::move(piece));
}

void LCaptureResumeHold::Release(int64_t skipped, const DataSink& data, const HoleSink& hole)
{
    holding_ = false;
    if (skipped > 0)
        hole(skipped);
    Flush(data, hole);
}

void LCaptureResumeHold::Flush(const DataSink& data, const HoleSink& hole)
{
    // Cleared so that HoldsData and Settles wait for a block after this one before a reading
    // counts.
    dataSinceUs_ = -1;
    std::vector<Piece> pieces;
    // held_ is emptied before the sinks run: a piece held again from inside a sink goes into the
    // new list.
    pieces.swap(held_);
    for (const Piece& piece : pieces) {
        if (piece.holeFrames > 0)
            hole(piece.holeFrames);
        else
            data(piece.bytes.data(), static_cast<int64_t>(piece.bytes.size() / frameBytes_));
    }
}

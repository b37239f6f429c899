#pragma once
// A source that plays back samples kept in a temporary file of the caches
// folder. A chain of filters that must be read twice (once to measure its
// level, once to write it) is then computed only once: the measuring pass
// appends every block it reads here, and the second pass reads the file.
// The file is unlinked as soon as it is made, so nothing is left behind
// however the program ends.
//
// The samples are kept as the difference from the sample one frame before
// in 16 bits, the few that do not fit whole (after the 16-bit ones of their
// append): filtered sound changes little from frame to frame, so the file
// takes about half the room, and half the kernel's work of writing it,
// reading it back and giving its pages back, which was most of what
// spooling cost. Each append is kept on its own, its first frame whole, so
// that any part can be read without the parts before it; an append that
// would not be smaller so is kept whole.

#include "audio/core/LSoundSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LSoundSpool
{
public:
    // Makes the file; IsOk() tells whether that worked. The differences
    // are taken between samples `channels` apart.
    explicit LSoundSpool(int32_t channels = 1);
    ~LSoundSpool();
    LSoundSpool(const LSoundSpool&) = delete;
    LSoundSpool& operator=(const LSoundSpool&) = delete;

    bool IsOk() const { return fd_ >= 0 && !failed_; }
    // Appends interleaved samples. A failed write (a full disk) marks the
    // spool failed; later appends are ignored.
    void Append(const int32_t* samples, int64_t count);
    int64_t GetSamples() const { return written_; }
    // The room the samples take in the file.
    int64_t GetBytes() const { return bytes_; }

    // Where one append's samples lie in the file.
    struct Chunk
    {
        int64_t first = 0;   // index of its first sample
        int64_t count = 0;   // samples
        int64_t offset = 0;  // file offset of its 16-bit codes
        int64_t escapes = 0; // whole samples after the codes (-1: all kept whole)
    };

private:
    friend class LSpooledSoundSource;

    int fd_ = -1;
    bool failed_ = false;
    int32_t channels_ = 1;
    int64_t written_ = 0; // samples in the file
    int64_t bytes_ = 0;   // bytes in the file
    std::vector<Chunk> chunks_;
    std::vector<unsigned char> encoded_;
};

class LSpooledSoundSource : public LSoundSource
{
public:
    // Takes over the spool's file; the spool is left empty. A spool whose
    // writes failed gives a source with status 4. The
    // length is the number of whole frames spooled.
    LSpooledSoundSource(LSoundSpool& spool, int32_t rate, uint8_t channels, uint32_t peakLimit);
    ~LSpooledSoundSource() override;

    int64_t Read(int32_t* buffer, int64_t frames) override;
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return length_; }
    void Seek(int64_t frame) override;

private:
    // Decodes chunk `index` into decoded_; false when it cannot be read.
    bool Decode(size_t index);

    int fd_ = -1;
    int32_t distance_ = 1; // samples between the two of a difference
    int64_t length_ = 0;
    int64_t position_ = 0;
    std::vector<LSoundSpool::Chunk> chunks_;
    size_t decodedChunk_ = SIZE_MAX; // the chunk decoded_ holds
    std::vector<int32_t> decoded_;
    std::vector<unsigned char> encoded_;
};

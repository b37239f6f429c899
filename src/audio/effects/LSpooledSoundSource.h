#pragma once
// A source that plays back samples kept aside: in memory up to a budget
// given by the caller, beyond it in a temporary file of the caches folder.
// A chain of filters that must be read twice (once to measure its level,
// once to write it) is then computed only once: the measuring pass appends
// every block it reads here, and the second pass reads them back.
// By default every sample goes to the file, which is unlinked as soon as it
// is made, so nothing is left behind however the program ends. Pages of the
// kernel's page cache cost a copy in and out; fresh pages of our own cost a
// fault each at their first touch, which on a virtual machine that keeps
// its own copy of the page tables (as many cloud machines do) is a trip to
// the hypervisor: normalising a four-minute stereo side through memory took
// several times the processor time it takes through the file there.
//
// The samples are kept as the difference from the sample one frame before
// in 16 bits, the few that do not fit whole (after the 16-bit ones of their
// append): filtered sound changes little from frame to frame, so they take
// about half the room. Each append is kept on its own, its first frame
// whole, so that any part can be read without the parts before it; an
// append that would not be smaller so is kept whole.

#include "audio/core/LSoundSource.h"
#include "audio/effects/LFixedPoint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The memory a spool keeps its samples in before it goes on in a file: none
// unless a caller asks for it (see above).
constexpr int64_t kSpoolMemoryBytes = 0;

class LSoundSpool
{
public:
    // IsOk() tells whether the spool can take samples. The differences are
    // taken between samples `channels` apart; the first memoryBytes of
    // them stay in memory, the rest go to the file, made when needed.
    explicit LSoundSpool(int32_t channels = 1, int64_t memoryBytes = kSpoolMemoryBytes);
    ~LSoundSpool();
    LSoundSpool(const LSoundSpool&) = delete;
    LSoundSpool& operator=(const LSoundSpool&) = delete;

    bool IsOk() const { return !failed_; }
    // Tells the spool how many samples are coming, in how many appends at
    // most: its first slab of memory is then made no larger than they can
    // take, rather than one for minutes of sound. More may still come.
    void Expect(int64_t samples, int64_t appends);
    // Appends interleaved samples. A file that cannot be made or a failed
    // write (a full disk) marks the spool failed; later appends are ignored.
    void Append(const int32_t* samples, int64_t count);
    int64_t GetSamples() const { return written_; }
    // The room the samples take, in memory and in the file.
    int64_t GetBytes() const { return bytes_; }
    // Whether some of them went to the file.
    bool UsesFile() const { return fd_ >= 0; }
    // The memory taken for them, whole slabs.
    int64_t GetMemoryTaken() const { return memoryTaken_; }

    // Where one append's samples lie.
    struct Chunk
    {
        int64_t first = 0;                     // index of its first sample
        int64_t count = 0;                     // samples
        const unsigned char* memory = nullptr; // its bytes in memory, or
        int64_t offset = 0;                    // the file offset of its bytes
        int64_t escapes = 0;                   // whole samples after the codes (-1: all kept whole)
    };

    // A piece of memory the chunks lie in, given back when it goes.
    class Slab
    {
    public:
        explicit Slab(size_t bytes);
        ~Slab();
        Slab(Slab&& other) noexcept;
        Slab(const Slab&) = delete;
        Slab& operator=(const Slab&) = delete;
        Slab& operator=(Slab&&) = delete;

        unsigned char* Data() const { return data_; }
        size_t Size() const { return size_; }

    private:
        unsigned char* data_ = nullptr;
        size_t size_ = 0;
    };

private:
    friend class LSpooledSoundSource;

    // Room for `bytes` more at the end of the last slab (a new slab when
    // needed); null when the memory budget does not stretch to them.
    unsigned char* MemoryFor(size_t bytes);

    int fd_ = -1;
    bool failed_ = false;
    int32_t channels_ = 1;
    int64_t memoryBudget_ = 0;
    int64_t memoryTaken_ = 0; // bytes of slabs taken
    int64_t expected_ = 0;    // bytes the expected appends can take (0: not known)
    size_t slabUsed_ = 0;     // bytes used of the last slab
    int64_t written_ = 0;     // samples spooled
    int64_t bytes_ = 0;       // bytes they take
    int64_t fileBytes_ = 0;   // of them in the file
    std::vector<Slab> slabs_;
    std::vector<Chunk> chunks_;
    std::vector<unsigned char> encoded_;
};

class LSpooledSoundSource : public LSoundSource
{
public:
    // Takes over the spool's samples; the spool is left empty. A spool whose
    // writes failed gives a source with status 4. The length is the number
    // of whole frames spooled. The samples come out times gain (8.24, in
    // 1/512 steps and saturating, as LGainFilter applies it), and peakLimit
    // declares the largest of them.
    LSpooledSoundSource(LSoundSpool& spool, int32_t rate, uint8_t channels, uint32_t peakLimit,
                        int32_t gain = kUnityGain824);
    ~LSpooledSoundSource() override;

    int64_t Read(int32_t* buffer, int64_t frames) override;
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return length_; }
    void Seek(int64_t frame) override;

private:
    // Decodes chunk `index` into decoded_; false when it cannot be read.
    bool Decode(size_t index);

    int fd_ = -1;
    int32_t stepGain_ = 512; // the gain in 1/512 steps
    int32_t distance_ = 1;   // samples between the two of a difference
    int64_t length_ = 0;
    int64_t position_ = 0;
    std::vector<LSoundSpool::Slab> slabs_;
    std::vector<LSoundSpool::Chunk> chunks_;
    size_t decodedChunk_ = SIZE_MAX; // the chunk decoded_ holds
    std::vector<int32_t> decoded_;
    std::vector<unsigned char> encoded_;
};

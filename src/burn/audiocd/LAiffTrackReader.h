#pragma once
// Reads a prepared AIFF file (FORM/COMM/SSND, big-endian PCM) as the data of
// one audio-CD track: 16-bit little-endian stereo, whole 2352-byte blocks,
// the track's samples followed by silence up to its length (the pause and
// the end of the last block). Mono is doubled, 3-, 4- and 6-channel mixes
// are folded to stereo (clipped to 16 bits), and deeper samples give their
// top 16 bits.

#include "audio/formats/LDirectFileWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kCdBlockBytes = 2352;
constexpr uint32_t kCdFramesPerBlock = kCdBlockBytes / 4;
constexpr uint32_t kCdBlocksPerSecond = 75;
// The shortest track a CD may hold (4 seconds).
constexpr uint32_t kCdMinimumTrackBlocks = 300;
// The AIFF sample-rate word (first four bytes of the 80-bit rate) of 44,100 Hz.
constexpr uint32_t kAiffRateWord44100 = 0x400EAC44;

struct LAiffTrackFormat
{
    uint32_t channels = 0;
    uint32_t rateWord = 0;
    uint32_t bitsPerSample = 0;
    uint32_t bytesPerSample = 0;
    int64_t dataStart = 0; // file offset of the first sample
    int64_t dataEnd = 0;   // file offset after the last whole frame

    int64_t FrameBytes() const { return static_cast<int64_t>(channels) * bytesPerSample; }
    int64_t Frames() const { return FrameBytes() > 0 ? (dataEnd - dataStart) / FrameBytes() : 0; }
};

// Reads the layout of the AIFF at path. False for a file that is not a
// 44.1 kHz AIFF of 1, 2, 3, 4 or 6 channels and 1 to 32 bits, or whose
// chunks do not fit the file.
bool LReadAiffTrackFormat(const char* path, LAiffTrackFormat& format);

// Track length in blocks for a number of sample frames: whole blocks
// (rounded up), at least 4 seconds, plus the pause after it.
int64_t LAudioTrackBlocks(int64_t frames, uint32_t pauseBlocks);

// Produces a track's bytes on demand from its file. Requests may be of any
// size; a stereo frame split between two requests carries over.
class LAiffTrackProducer
{
public:
    LAiffTrackProducer(std::string path, const LAiffTrackFormat& format, int64_t blocks);
    ~LAiffTrackProducer();
    LAiffTrackProducer(const LAiffTrackProducer&) = delete;
    LAiffTrackProducer& operator=(const LAiffTrackProducer&) = delete;

    // The file is this burn's own copy of the track, made in its working
    // folder and removed with it, and read once: what was read is handed
    // back as it goes (a hole is punched over it, the size and the header
    // staying), and when every sample has been read the file is emptied.
    // Where dropping its pages from the cache would first write them all
    // to the disk, that hands them back at once. Call before Open.
    void SetScratch() { scratch_ = true; }

    // Opens the file and goes to the first sample. False when it cannot be
    // opened. The track is read past the page cache where the file system
    // allows: it is read once, front to back, and would only push out of
    // the cache what the rest of the machine uses.
    bool Open();
    void Close();
    // Fills buffer with up to size bytes of the track. Returns the bytes
    // given (size, or less only at the end of the track; 0 after it), or -1
    // when the file cannot be read (it shrank, or a read failed).
    int64_t Produce(unsigned char* buffer, int64_t size);

    int64_t TotalBytes() const { return blocks_ * kCdBlockBytes; }
    int64_t Blocks() const { return blocks_; }
    const LAiffTrackFormat& Format() const { return format_; }
    const std::string& Path() const { return path_; }

private:
    // Converts frames source frames into little-endian stereo at out.
    void ConvertFrames(const unsigned char* in, int64_t frames, unsigned char* out) const;
    // The file's bytes from the read position on, at least one frame, read
    // ahead a window at a time: null when the file cannot be read (it
    // shrank, or a read failed); `held` gets how many there are.
    const unsigned char* Window(int64_t& held);
    // After a read of `bytes`: lets go of the pages read so far.
    void LetGoOfRead(int64_t bytes);
    // Gives the pages of a scratch track read so far back to the system.
    void ReleaseRead();

    std::string path_;
    LAiffTrackFormat format_;
    int64_t blocks_;
    int fd_ = -1;
    bool scratch_ = false;
    bool direct_ = false; // read past the page cache
    int64_t readPos_ = 0; // file offset of the next source frame
    int64_t outPos_ = 0;  // bytes of the track given so far
    unsigned char carry_[4] = {};
    // The bytes of the file from windowStart_ to windowEnd_ (taken when the
    // track is first read, given back after its last sample).
    LIoBuffer window_;
    int64_t windowStart_ = 0;
    int64_t windowEnd_ = 0;
    int64_t releasedTo_ = 0; // file offset up to which a scratch track's pages were given back
    bool holes_ = false;     // the file system punches holes in it
};

// Folds one source frame (channels big-endian 16-bit words) into a stereo
// pair; false for a channel count without a fold.
bool LFoldToStereo(const int32_t* samples, uint32_t channels, int16_t& left, int16_t& right);

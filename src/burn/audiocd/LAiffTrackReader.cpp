#include "burn/audiocd/LAiffTrackReader.h"

#include "audio/core/LHotLoop.h"
#include "audio/formats/LDirectFileWriter.h"
#include "foundation/log/LLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t Be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t Be16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(int fd, int64_t offset, void* buffer, size_t size)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int32_t TwoThirds(int32_t x)
{
    return x * 2 / 3;
}

int16_t Clip16(int32_t x)
{
    return static_cast<int16_t>(std::clamp<int32_t>(x, -32768, 32767));
}

bool ParseAiff(int fd, int64_t fileSize, LAiffTrackFormat& format)
{
    unsigned char header[12];
    if (fileSize < 12 || !ReadAt(fd, 0, header, sizeof header))
        return false;
    if (std::memcmp(header, "FORM", 4) != 0 || std::memcmp(header + 8, "AIFF", 4) != 0)
        return false;

    bool haveComm = false, haveSsnd = false;
    uint32_t frames = 0;
    int64_t pos = 12;
    while (pos + 8 <= fileSize && !(haveComm && haveSsnd)) {
        unsigned char chunk[8];
        if (!ReadAt(fd, pos, chunk, sizeof chunk))
            return false;
        const int64_t size = Be32(chunk + 4);
        const int64_t body = pos + 8;
        if (std::memcmp(chunk, "COMM", 4) == 0 && !haveComm) {
            unsigned char comm[18];
            if (size < 18 || body + 18 > fileSize || !ReadAt(fd, body, comm, sizeof comm))
                return false;
            format.channels = Be16(comm);
            frames = Be32(comm + 2);
            format.bitsPerSample = Be16(comm + 6);
            format.rateWord = Be32(comm + 8);
            haveComm = true;
        } else if (std::memcmp(chunk, "SSND", 4) == 0 && !haveSsnd) {
            unsigned char ssnd[8];
            if (body + 8 > fileSize || !ReadAt(fd, body, ssnd, sizeof ssnd))
                return false;
            const int64_t offset = Be32(ssnd);
            // A size that runs past the end (a file still being written, or
            // cut short) ends at the file's end.
            format.dataEnd = (size < 8 || body + size > fileSize) ? fileSize : body + size;
            format.dataStart = body + 8 + offset;
            if (format.dataStart > format.dataEnd)
                return false;
            haveSsnd = true;
        }
        // Chunks are padded to an even length.
        pos = body + size + (size & 1);
    }
    if (!haveComm || !haveSsnd)
        return false;
    const uint32_t ch = format.channels;
    if (!(ch == 1 || ch == 2 || ch == 3 || ch == 4 || ch == 6))
        return false;
    if (format.rateWord != kAiffRateWord44100)
        return false;
    if (format.bitsPerSample < 1 || format.bitsPerSample > 32)
        return false;
    format.bytesPerSample = (format.bitsPerSample + 7) / 8;
    const int64_t frameBytes = format.FrameBytes();
    int64_t dataFrames = (format.dataEnd - format.dataStart) / frameBytes;
    dataFrames = std::min<int64_t>(dataFrames, frames);
    format.dataEnd = format.dataStart + dataFrames * frameBytes;
    return true;
}

} // namespace

bool LReadAiffTrackFormat(const char* path, LAiffTrackFormat& format)
{
    format = LAiffTrackFormat{};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ParseAiff(fd, info.st_size, format);
    close(fd);
    if (!ok)
        format = LAiffTrackFormat{};
    return ok;
}

int64_t LAudioTrackBlocks(int64_t frames, uint32_t pauseBlocks)
{
    const int64_t blocks = (std::max<int64_t>(frames, 0) + kCdFramesPerBlock - 1) / kCdFramesPerBlock;
    return std::max<int64_t>(blocks, kCdMinimumTrackBlocks) + pauseBlocks;
}

bool LFoldToStereo(const int32_t* c, uint32_t channels, int16_t& left, int16_t& right)
{
    int32_t l, r;
    switch (channels) {
    case 1:
        l = r = c[0];
        break;
    case 2:
        l = c[0];
        r = c[1];
        break;
    case 3:
        l = TwoThirds(c[0]) + TwoThirds(c[2]);
        r = TwoThirds(c[1]) + TwoThirds(c[2]);
        break;
    case 4: {
        const int32_t m = TwoThirds(TwoThirds(c[1]) + TwoThirds(c[3]));
        l = TwoThirds(c[0]) + m;
        r = TwoThirds(c[2]) + m;
        break;
    }
    case 6: {
        const int32_t m = TwoThirds(TwoThirds(c[2]) + TwoThirds(c[5]));
        l = TwoThirds(TwoThirds(c[0]) + TwoThirds(c[1])) + m;
        r = TwoThirds(TwoThirds(c[3]) + TwoThirds(c[4])) + m;
        break;
    }
    default:
        return false;
    }
    left = Clip16(l);
    right = Clip16(r);
    return true;
}

LAiffTrackProducer::LAiffTrackProducer(std::string path, const LAiffTrackFormat& format, int64_t blocks)
    : path_(std::move(path)), format_(format), blocks_(blocks)
{
}

LAiffTrackProducer::~LAiffTrackProducer()
{
    Close();
}

namespace {

constexpr int64_t kAlign = static_cast<int64_t>(LDirectFileWriter::kAlignBytes);
// The most a read takes: one of the direct writer's pieces.
constexpr int64_t kWindowBytes = static_cast<int64_t>(LDirectFileWriter::kPieceBytes);

} // namespace

bool LAiffTrackProducer::Open()
{
    Close();
    fd_ = open(path_.c_str(), (scratch_ ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    direct_ = LTurnOnDirectIo(fd_);
    if (!direct_)
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    readPos_ = format_.dataStart;
    outPos_ = 0;
    windowStart_ = windowEnd_ = 0;
    // The page holding the header (and the first samples) stays.
    releasedTo_ = (format_.dataStart + 4095) & ~int64_t{4095};
    holes_ = scratch_;
    return true;
}

void LAiffTrackProducer::Close()
{
    if (fd_ >= 0) {
        if (!scratch_ && !direct_)
            posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        close(fd_);
        fd_ = -1;
    }
    window_.Reset();
}

const unsigned char* LAiffTrackProducer::Window(int64_t& held)
{
    const int64_t frameBytes = format_.FrameBytes();
    if (!window_) {
        // Taken when the track is first read and given back after its last
        // sample: the tracks of a burn are read one after the other.
        window_ = LIoBuffer::Take();
        windowStart_ = windowEnd_ = 0;
        if (!window_)
            return nullptr;
    }
    if (readPos_ < windowStart_ || readPos_ + frameBytes > windowEnd_) {
        // Whole aligned blocks from the one holding the read position, as a
        // direct read must be, up to the window's size; a read through the
        // cache takes the same.
        const int64_t start = readPos_ & ~(kAlign - 1);
        const int64_t end = std::max(format_.dataEnd, readPos_ + frameBytes);
        const int64_t size = std::min((end - start + kAlign - 1) & ~(kAlign - 1), kWindowBytes);
        int64_t got = 0;
        while (got < size) {
            const ssize_t n = pread(fd_, window_.Data() + got, static_cast<size_t>(size - got), start + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EINVAL && direct_ && LTurnOffDirectIo(fd_)) {
                // The file system refused direct reads after all: through
                // the cache, as any other file.
                direct_ = false;
                continue;
            }
            if (n <= 0)
                break;
            got += n;
            // A direct read ends short only at the end of the file.
            if (direct_ && n % kAlign != 0)
                break;
        }
        windowStart_ = start;
        windowEnd_ = std::min(start + got, format_.dataEnd);
        if (readPos_ + frameBytes > windowEnd_)
            return nullptr;
    }
    held = windowEnd_ - readPos_;
    return window_.Data() + (readPos_ - windowStart_);
}

namespace {

// The usual track, 16-bit stereo, is only turned from big-endian to the
// drive's little-endian order: a loop the compiler can do many samples at a
// time, where the general path goes sample by sample through the fold.
L_HOT_LOOP void SwapPcm16Pairs(const unsigned char* in, int64_t frames, unsigned char* out)
{
    const int64_t bytes = frames * 4;
    for (int64_t i = 0; i < bytes; i += 2) {
        out[i] = in[i + 1];
        out[i + 1] = in[i];
    }
}

} // namespace

void LAiffTrackProducer::ConvertFrames(const unsigned char* in, int64_t frames, unsigned char* out) const
{
    const uint32_t channels = format_.channels;
    if (channels == 2 && format_.bytesPerSample == 2 && format_.bitsPerSample == 16) {
        SwapPcm16Pairs(in, frames, out);
        return;
    }
    const uint32_t bps = format_.bytesPerSample;
    // Bits below a sample's depth are padding: keep only the top ones.
    const uint32_t mask =
        format_.bitsPerSample >= 16 ? 0xFFFFu : (0xFFFFu << (16 - format_.bitsPerSample)) & 0xFFFFu;
    int32_t samples[6];
    for (int64_t f = 0; f < frames; ++f) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const unsigned char* s = in + ch * bps;
            const uint32_t word = ((uint32_t(s[0]) << 8) | (bps > 1 ? s[1] : 0u)) & mask;
            samples[ch] = static_cast<int16_t>(word);
        }
        in += channels * bps;
        int16_t left = 0, right = 0;
        LFoldToStereo(samples, channels, left, right);
        out[0] = static_cast<unsigned char>(left & 0xFF);
        out[1] = static_cast<unsigned char>((left >> 8) & 0xFF);
        out[2] = static_cast<unsigned char>(right & 0xFF);
        out[3] = static_cast<unsigned char>((right >> 8) & 0xFF);
        out += 4;
    }
}

void LAiffTrackProducer::ReleaseRead()
{
    const int64_t end = readPos_ & ~int64_t{4095};
    if (!holes_ || end <= releasedTo_)
        return;
    if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, releasedTo_, end - releasedTo_) != 0)
        holes_ = false;
    releasedTo_ = end;
}

void LAiffTrackProducer::LetGoOfRead(int64_t bytes)
{
    // The next track takes the window over.
    if (readPos_ >= format_.dataEnd)
        window_.Reset();
    if (scratch_) {
        // What was read goes back a megabyte at a time. Read through the
        // cache, the kernel hands its pages straight out again for what the
        // burn writes next (in a dry run, the image's next pages) while they
        // are still in the processor's caches and on its own list of free
        // pages. New pages on a machine whose memory is full of cache cost
        // several times as much, and a whole track given back at its end
        // overflowed that list and went through the allocator's shared
        // lists twice. Read past the cache, the disk space goes back as the
        // burn goes on. A hole punched in the file drops its pages, written
        // out or not, without a write; the file keeps its size and its
        // header. Where the file system cannot punch holes the pages stay
        // until the file is emptied after its last sample, which drops them
        // the same way.
        if (readPos_ - releasedTo_ >= (1 << 20))
            ReleaseRead();
        if (readPos_ >= format_.dataEnd && ftruncate(fd_, 0) != 0)
            LLogWarningF("Could not empty the track file %s: %s", path_.c_str(), std::strerror(errno));
        return;
    }
    // The burn reads each file once, front to back: keep it out of the page
    // cache instead of pushing everything else out. For a file written
    // moments ago this first writes it to the disk, which is why a scratch
    // track is emptied instead.
    if (!direct_ && (readPos_ - format_.dataStart) % (1 << 22) < bytes)
        posix_fadvise(fd_, 0, readPos_, POSIX_FADV_DONTNEED);
}

int64_t LAiffTrackProducer::Produce(unsigned char* buffer, int64_t size)
{
    if (fd_ < 0 || size < 0)
        return -1;
    const int64_t n = std::min<int64_t>(size, TotalBytes() - outPos_);
    if (n <= 0)
        return 0;
    const int64_t frameBytes = format_.FrameBytes();
    const int64_t sourceFrames = format_.Frames();
    int64_t given = 0;

    // The rest of a frame split by the previous request.
    const int64_t split = outPos_ % 4;
    if (split != 0) {
        const int64_t take = std::min<int64_t>(4 - split, n);
        std::memcpy(buffer, carry_ + split, static_cast<size_t>(take));
        given += take;
    }

    // Whole frames from the file while it has some, converted straight out
    // of the window the file was read into.
    while (n - given >= 4) {
        const int64_t frameIndex = (outPos_ + given) / 4;
        const int64_t left = sourceFrames - frameIndex;
        if (left <= 0)
            break;
        const int64_t wanted = std::min((n - given) / 4, left);
        int64_t held = 0;
        const unsigned char* in = Window(held);
        if (in == nullptr)
            return -1;
        const int64_t frames = std::min(wanted, held / frameBytes);
        ConvertFrames(in, frames, buffer + given);
        readPos_ += frames * frameBytes;
        given += frames * 4;
        LetGoOfRead(frames * frameBytes);
    }

    // A request ending inside a frame: convert the whole frame, give its
    // first bytes now and keep the rest for the next request.
    const int64_t tail = (n - given) % 4;
    if (tail != 0 && n - given < 4) {
        const int64_t frameIndex = (outPos_ + given) / 4;
        if (frameIndex < sourceFrames) {
            int64_t held = 0;
            const unsigned char* in = Window(held);
            if (in == nullptr)
                return -1;
            ConvertFrames(in, 1, carry_);
            readPos_ += frameBytes;
            LetGoOfRead(frameBytes);
        } else {
            std::memset(carry_, 0, sizeof carry_);
        }
        std::memcpy(buffer + given, carry_, static_cast<size_t>(tail));
        given += tail;
    }

    // Silence: the pause after the track and the end of its last block.
    if (given < n) {
        std::memset(buffer + given, 0, static_cast<size_t>(n - given));
        std::memset(carry_, 0, sizeof carry_);
        given = n;
    }
    outPos_ += given;
    return given;
}

/*
 * Moves sample bytes through a fixed-size ring from one writer thread to one reader thread.
 * LSoundPipeWriter turns frames into bytes and hands them to WriteBytes or WriteBytesOrDrop.
 * LSoundPipeReader takes them with ReadBytes, which pads with zeros once the writer is closed and
 * the ring is empty, or once stopping is asked. Each side moves only its own position and wakes
 * the other through dataReady_ or spaceReady_. Both sides wait in bounded polls that recheck the
 * peer's open flag. The two ends share the buffer through LSoundPipeBufferPtr, whose count deletes
 * the buffer when the last handle is released.
 */
#include "audio/devices/LSoundPipe.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// How long a writer facing a full ring waits before it rechecks free space and whether the reader
// is still open.
constexpr uint32_t kWriterPollMs = 200;
// How long an empty reader waits before it rechecks the writer-open flag and its stop flag.
constexpr uint32_t kReaderPollMs = 1000;

} // namespace

// channels_ is declared before bytesPerFrame_, so it is already set, 0 already turned into 1, when
// bytes per frame are derived; at 4 bytes per sample, 2 channels give 8. The nothrow allocation
// leaves ring_ null on failure, and the byte methods and the writer's constructor check for that.
LSoundPipeBuffer::LSoundPipeBuffer(uint32_t rate, uint32_t channels, uint32_t peakLimit)
    : rate_(rate), channels_(channels == 0 ? 1 : channels), peakLimit_(peakLimit),
      bytesPerFrame_(channels_ * 4), ring_(new (std::nothrow) uint8_t[kRingSize])
{
}

LSoundPipeBuffer::~LSoundPipeBuffer()
{
    delete[] ring_;
}

void LSoundPipeBuffer::Discard()
{
    LLockGuard guard(mutex_);
    // Setting the read position to the write position makes ReadableBytes 0 without touching the
    // stored bytes.
    readPos_.store(writePos_.load(std::memory_order_acquire), std::memory_order_release);
}

uint32_t LSoundPipeBuffer::FreeBytes() const
{
    // One byte always stays unused: with both positions at 10, free is 10 - 1 - 10 = -1, which
    // becomes kRingSize - 1; with read at 10 and write at 9, free is 0 and the ring counts as
    // full.
    const int64_t free = static_cast<int64_t>(readPos_.load(std::memory_order_acquire)) - 1 -
                         static_cast<int64_t>(writePos_.load(std::memory_order_acquire));
    return static_cast<uint32_t>(free < 0 ? free + kRingSize : free);
}

uint32_t LSoundPipeBuffer::ReadableBytes() const
{
    // After the writer wraps, e.g. write at 5 and read at kRingSize - 3, the difference is 8 -
    // kRingSize, and adding kRingSize gives 8 readable bytes.
    const int64_t readable = static_cast<int64_t>(writePos_.load(std::memory_order_acquire)) -
                             static_cast<int64_t>(readPos_.load(std::memory_order_acquire));
    return static_cast<uint32_t>(readable < 0 ? readable + kRingSize : readable);
}

void LSoundPipeBuffer::WriteBytes(const uint8_t* bytes, uint64_t count)
{
    if (ring_ == nullptr)
        return;
    while (count > 0) {
        // Reset comes before measuring, so a signal the reader raises after the measurement stays
        // set and the wait below returns at once.
        spaceReady_.Reset();
        const uint32_t free = FreeBytes();
        if (free == 0) {
            if (!IsReaderOpen())
                return; // nobody will ever make room: the rest is dropped
            spaceReady_.Wait(kWriterPollMs);
            continue;
        }
        // A chunk is at most the free space, so one pass never overwrites unread bytes.
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(free, count));
        {
            LLockGuard guard(mutex_);
            const uint32_t pos = writePos_.load(std::memory_order_relaxed);
            // A chunk that crosses the end is split: at pos kRingSize - 4 with chunk 10, 4 bytes
            // go to the end and 6 to the start, and the new position is 6.
            const uint32_t first = std::min(chunk, kRingSize - pos);
            std::memcpy(ring_ + pos, bytes, first);
            std::memcpy(ring_, bytes + first, chunk - first);
            writePos_.store((pos + chunk) % kRingSize, std::memory_order_release);
        }
        dataReady_.Signal();
        bytes += chunk;
        count -= chunk;
    }
}

bool LSoundPipeBuffer::WriteBytesOrDrop(const uint8_t* bytes, uint64_t count)
{
    if (ring_ == nullptr)
        return false;
    // Either all of count fits or nothing is written. The overrun flag is what SkipAfterOverrun
    // later consumes.
    if (FreeBytes() < count) {
        overrun_.store(true, std::memory_order_release);
        return false;
    }
    WriteBytes(bytes, count); // fits: never waits
    return true;
}

void LSoundPipeBuffer::SkipAfterOverrun()
{
    // exchange clears the flag while testing it, so each overrun causes one skip.
    if (ring_ == nullptr || !overrun_.exchange(false, std::memory_order_acq_rel))
        return;
    // The writer writes whole blocks: its position is at a frame's start.
    readPos_.store(writePos_.load(std::memory_order_acquire), std::memory_order_release);
    // The skip freed the whole ring, so a writer waiting for space can go on.
    spaceReady_.Signal();
}

void LSoundPipeBuffer::ReadBytes(uint8_t* out, uint64_t count, const std::atomic<bool>& stop)
{
    while (count > 0) {
        // Reset before measuring, for the same reason as in WriteBytes.
        dataReady_.Reset();
        uint32_t readable = ring_ != nullptr ? ReadableBytes() : 0;
        if (readable == 0) {
            // The ring is measured again here: bytes written just before the flag changed must
            // still be delivered before any zeros.
            if (!IsWriterOpen() || stop.load(std::memory_order_acquire)) {
                // The writer may have put its last bytes in just before closing.
                readable = ring_ != nullptr ? ReadableBytes() : 0;
                if (readable == 0) {
                    // Only the part not yet delivered is zeroed; chunks copied in earlier passes
                    // stay in out.
                    std::memset(out, 0, count);
                    return;
                }
            } else {
                dataReady_.Wait(kReaderPollMs);
                continue;
            }
        }
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(readable, count));
        // Relaxed is enough: only this side moves readPos_.
        const uint32_t pos = readPos_.load(std::memory_order_relaxed);
        const uint32_t first = std::min(chunk, kRingSize - pos);
        std::memcpy(out, ring_ + pos, first);
        std::memcpy(out + first, ring_, chunk - first);
        readPos_.store((pos + chunk) % kRingSize, std::memory_order_release);
        // The writer may be waiting in WriteBytes with a full ring.
        spaceReady_.Signal();
        out += chunk;
        count -= chunk;
    }
}

// The buffer's count starts at 0, so the first handle brings it to 1.
LSoundPipeBufferPtr::LSoundPipeBufferPtr(LSoundPipeBuffer* buffer) : buffer_(buffer)
{
    if (buffer_ != nullptr)
        buffer_->refCount_.fetch_add(1, std::memory_order_relaxed);
}

LSoundPipeBufferPtr::LSoundPipeBufferPtr(const LSoundPipeBufferPtr& other)
    : LSoundPipeBufferPtr(other.buffer_)
{
}

// The new reference is taken before the old one is dropped, so self-assignment with a count of 1
// goes to 2 and back to 1 instead of deleting the buffer.
LSoundPipeBufferPtr& LSoundPipeBufferPtr::operator=(const LSoundPipeBufferPtr& other)
{
    if (other.buffer_ != nullptr)
        other.buffer_->refCount_.fetch_add(1, std::memory_order_relaxed);
    Release();
    buffer_ = other.buffer_;
    return *this;
}

LSoundPipeBufferPtr::~LSoundPipeBufferPtr()
{
    Release();
}

void LSoundPipeBufferPtr::Release()
{
    LSoundPipeBuffer* buffer = buffer_;
    buffer_ = nullptr;
    // fetch_sub returns the old value, so 1 means this handle held the last reference.
    if (buffer != nullptr && buffer->refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete buffer;
}

void LDeleteSoundPipeBufferPtr(LSoundPipeBufferPtr* handle)
{
    if (handle == nullptr)
        return;
    handle->Release();
    delete handle;
}

// Without a buffer the base sink gets 44100 Hz and 0 channels, and the writer is marked failed.
LSoundPipeWriter::LSoundPipeWriter(const LSoundPipeBufferPtr& buffer, WhenFull whenFull)
    : LSoundSink(buffer ? buffer->GetRate() : 44100,
                 buffer ? static_cast<uint8_t>(buffer->GetChannels()) : 0),
      buffer_(buffer), whenFull_(whenFull)
{
    // The writer-open flag is set only for a usable ring, so a reader of a failed pipe zero-fills
    // instead of waiting.
    if (!buffer_ || buffer_->ring_ == nullptr)
        SetFailed();
    else
        buffer_->writerOpen_.store(true, std::memory_order_release);
}

LSoundPipeWriter::~LSoundPipeWriter()
{
    if (buffer_) {
        // Clearing the flag and then signalling lets a waiting reader drain what is left and then
        // zero-fill.
        buffer_->writerOpen_.store(false, std::memory_order_release);
        buffer_->dataReady_.Signal();
    }
}

void LSoundPipeWriter::Write(const int32_t* samples, int64_t frames)
{
    if (!buffer_ || frames <= 0)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
    // Frames become bytes at the buffer's frame size: 100 frames of 2 channels are 800 bytes.
    const uint64_t count = static_cast<uint64_t>(frames) * buffer_->GetBytesPerFrame();
    if (whenFull_ == WhenFull::kWait)
        buffer_->WriteBytes(bytes, count);
    else if (!buffer_->WriteBytesOrDrop(bytes, count))
        dropped_ += frames;
    // The position advances for dropped frames too, so it counts frames handed in, not frames
    // queued.
    position_ += frames;
}

// Without a buffer the source gets 44100 Hz, 1 channel and the 16-bit peak limit, and is marked as
// having bad parameters.
LSoundPipeReader::LSoundPipeReader(const LSoundPipeBufferPtr& buffer)
    : LSoundSource(buffer ? static_cast<int32_t>(buffer->GetRate()) : 44100,
                   buffer ? static_cast<uint8_t>(buffer->GetChannels()) : 1,
                   buffer ? buffer->GetPeakLimit() : kPcm16PeakLimit),
      buffer_(buffer)
{
    if (!buffer_)
        SetStatus(kSoundStatusBadParameters);
    else
        buffer_->readerOpen_.store(true, std::memory_order_release);
}

LSoundPipeReader::~LSoundPipeReader()
{
    if (buffer_) {
        // Signalling after the flag is cleared makes a writer blocked on a full ring recheck the
        // flag and give up.
        buffer_->readerOpen_.store(false, std::memory_order_release);
        buffer_->spaceReady_.Signal();
    }
}

int64_t LSoundPipeReader::Read(int32_t* out, int64_t frames)
{
    if (frames <= 0)
        return 0;
    if (!buffer_) {
        // With no buffer the caller still gets the frames it asked for, all zero, sized by the
        // source's own channel count.
        std::memset(out, 0, static_cast<size_t>(frames) * channels_ * 4);
        return frames;
    }
    buffer_->ReadBytes(reinterpret_cast<uint8_t*>(out),
                       static_cast<uint64_t>(frames) * buffer_->GetBytesPerFrame(), stopWaiting_);
    return frames;
}

int64_t LSoundPipeReader::GetLength()
{
    if (!buffer_)
        return 0;
    buffer_->SkipAfterOverrun();
    // Bytes are turned into whole frames: 8000 readable bytes at 8 bytes per frame give 1000.
    return buffer_->ReadableBytes() / buffer_->GetBytesPerFrame();
}

void LSoundPipeReader::StopWaiting()
{
    stopWaiting_.store(true, std::memory_order_release);
    // The signal wakes a read waiting in ReadBytes so it sees the flag without waiting out a poll.
    if (buffer_)
        buffer_->dataReady_.Signal();
}

bool LSoundPipeReader::IsMoreDataPending()
{
    return buffer_ && buffer_->IsWriterOpen();
}

int LSoundPipeReader::WaitForData(uint32_t ms)
{
    if (!buffer_)
        return 0;
    // The signal may still be set from bytes that were read or discarded
    // since: only bytes readable now, or a new wake-up, count as data.
    if (buffer_->ReadableBytes() > 0)
        return 1;
    // Bytes written between the check above and this Reset lose their signal; the second check
    // catches them.
    buffer_->dataReady_.Reset();
    if (buffer_->ReadableBytes() > 0)
        return 1;
    return buffer_->dataReady_.Wait(ms) ? 1 : 0;
}

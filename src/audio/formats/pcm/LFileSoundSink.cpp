/*
 * Writes a header followed by raw sample frames to a file, with the subclass's Encode converting
 * each block of samples. The constructor opens or resumes the file and has the header callback
 * write a provisional header. Write appends frames, either through buffer_ and the descriptor or
 * straight into the direct writer's buffer. Finish seeks to 0, has the callback rewrite the final
 * header, and closes the file. position_ counts frames after the header; headerLength_ plus
 * position_ times frameBytes_ marks the data's end, where resuming and Truncate cut the file.
 */
#include "audio/formats/pcm/LFileSoundSink.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/wav/LWavHeaders.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

LFileSoundSink::LFileSoundSink(const char* path, uint32_t rate, uint8_t channels, uint32_t bytesPerSample,
                               int64_t startFrame, LFileSinkHeaderCallback header)
    : LSoundSink(rate, channels, -1), header_(std::move(header))
{
    // buffer_ holds one block, so Write never encodes more than kSoundBlockFrames at a time.
    frameBytes_ = channels_ * bytesPerSample;
    buffer_.resize(static_cast<size_t>(kSoundBlockFrames) * frameBytes_);
    if (startFrame < 0)
        startFrame = 0;
    if (rate < 1 || rate > kWavMaxSampleRate) {
        SetFailed(EINVAL);
        return;
    }
    // Resuming keeps the existing samples; a fresh file starts empty.
    if (!file_.Open(path, startFrame > 0, false)) {
        SetFailed(file_.Error());
        return;
    }
    fd_ = file_.Descriptor();
    int64_t size = LDescriptorSize(fd_);
    if (startFrame > 0 && header_) {
        // The header callback reports the counts of the resumed position.
        int64_t held = size > 0 ? size : 0;
        position_ = startFrame;
        uint32_t provisional = header_(*this, false);
        // Frames the existing data can supply. For example, 1044 bytes held with a 44-byte header
        // and 4-byte frames give 250, so a start frame of 300 drops to 250 and the header is
        // written again with that count.
        int64_t available = held > provisional ? (held - provisional) / frameBytes_ : 0;
        if (available < startFrame) {
            position_ = available;
            lseek(fd_, 0, SEEK_SET);
            header_(*this, false);
        }
        headerLength_ = provisional;
        // Whatever followed the resumed frame is dropped, so the file agrees with its header.
        int64_t end = headerLength_ + position_ * frameBytes_;
        if (ftruncate(fd_, end) != 0)
            SetFailed();
        lseek(fd_, end, SEEK_SET);
    } else {
        headerLength_ = header_ ? header_(*this, false) : 0;
    }
}

LFileSoundSink::~LFileSoundSink()
{
    Finish();
}

void LFileSoundSink::SetScratch()
{
    file_.SetScratch();
    // A sink that resumed a file writes it in place, through the cache.
    if (fd_ >= 0 && position_ == 0)
        direct_.Start(fd_);
}

bool LFileSoundSink::Finish()
{
    // A descriptor of -1 means the sink never opened or has already finished, so a second call, as
    // the destructor makes, only reports the earlier status.
    if (fd_ < 0)
        return !IsFailed();
    if (header_) {
        if (direct_.Active() ? direct_.Seek(0) : lseek(fd_, 0, SEEK_SET) == 0)
            header_(*this, true);
        else
            SetFailed(errno);
    }
    if (direct_.Active() && !direct_.Finish() && !IsFailed())
        SetFailed(errno ? errno : EIO);
    if (!file_.Close(!IsFailed()))
        SetFailed(file_.Error());
    fd_ = -1;
    return !IsFailed();
}

bool LFileSoundSink::WriteBytes(const void* bytes, size_t count)
{
    if (direct_.Active() ? !direct_.Write(bytes, count) : !LWriteFully(fd_, bytes, count)) {
        SetFailed(errno ? errno : EIO);
        return false;
    }
    return true;
}

void LFileSoundSink::Write(const int32_t* buffer, int64_t frames)
{
    while (frames > 0) {
        int64_t n = frames < kSoundBlockFrames ? frames : kSoundBlockFrames;
        if (fd_ >= 0) {
            // Frames still allowed under the data limit. A 4000-byte limit with 4-byte frames
            // allows 1000, so at position 990 a 20-frame block writes 10 and fails.
            const uint64_t room = dataLimit_ / frameBytes_ - static_cast<uint64_t>(position_);
            if (static_cast<uint64_t>(n) > room) {
                // What fits goes in; the rest is refused, and the sink says why.
                if (room > 0) {
                    Encode(buffer, static_cast<int64_t>(room));
                    if (WriteBytes(buffer_.data(), static_cast<size_t>(room) * frameBytes_))
                        position_ += static_cast<int64_t>(room);
                }
                SetFailed(EOVERFLOW);
                return;
            }
        }
        // The position advances even without a descriptor, so it still counts the frames offered.
        position_ += n;
        if (fd_ >= 0) {
            const size_t bytes = static_cast<size_t>(n) * frameBytes_;
            size_t room = 0;
            uint8_t* to = direct_.Active() ? direct_.Room(room) : nullptr;
            // Encoding in place needs room for the whole block; otherwise the bytes go through
            // buffer_ and WriteBytes.
            if (to != nullptr && room >= bytes) {
                EncodeInto(buffer, n, to);
                if (!direct_.Commit(bytes))
                    SetFailed(errno ? errno : EIO);
            } else {
                Encode(buffer, n);
                WriteBytes(buffer_.data(), bytes);
            }
        }
        buffer += n * channels_;
        frames -= n;
    }
}

void LFileSoundSink::EncodeInto(const int32_t* buffer, int64_t frames, uint8_t* out)
{
    Encode(buffer, frames);
    std::memcpy(out, buffer_.data(), static_cast<size_t>(frames) * frameBytes_);
}

void LFileSoundSink::Truncate(int64_t frame)
{
    // Only cutting back is done; a frame past the current end is ignored.
    if (frame > position_)
        return;
    position_ = frame < 0 ? 0 : frame;
    if (fd_ < 0)
        return;
    // Cutting back is for recordings, not for the files written past the
    // cache: what is held is written, and the file goes on as any other.
    if (direct_.Active() && !direct_.Finish())
        SetFailed(errno ? errno : EIO);
    int64_t end = headerLength_ + position_ * frameBytes_;
    if (ftruncate(fd_, end) != 0)
        SetFailed();
    lseek(fd_, end, SEEK_SET);
}

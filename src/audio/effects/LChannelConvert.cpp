/*
 * Converts interleaved 32-bit sample frames from one channel count to another, on the reading side
 * through a filter that pulls blocks from its upstream and on the writing side through a sink that
 * converts before passing blocks on. Both sides move at most kSoundBlockFrames frames at a time
 * through a scratch buffer sized in the constructor for the upstream's or downstream's channel
 * count. The sink copies the downstream's position and failed flag after constructing and after
 * each write. CreateChannelConvertSink returns the sink itself, a failed sink, or a converter, as
 * LSinkChannelsConvertible decides.
 */
#include "audio/effects/LChannelConvert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void LConvertChannels(const int32_t* in, int32_t inChannels, int32_t* out, int32_t outChannels,
                      int64_t frames)
{
    // Counts or frame totals below one write nothing to out.
    if (inChannels < 1 || outChannels < 1 || frames < 1)
        return;
    if (inChannels == outChannels) {
        // memmove rather than memcpy, so in and out may overlap when the counts agree.
        std::memmove(out, in, static_cast<size_t>(frames) * inChannels * sizeof(int32_t));
        return;
    }
    if (outChannels == 1) {
        for (int64_t f = 0; f < frames; ++f) {
            const int32_t* src = in + f * inChannels;
            int64_t sum = 0;
            for (int32_t c = 0; c < inChannels; ++c)
                sum += src[c];
            // Integer division truncates toward zero: a stereo frame (3, 4) gives 3, and (-3, -4)
            // gives -3.
            out[f] = static_cast<int32_t>(sum / inChannels);
        }
        return;
    }
    if (inChannels == 1) {
        for (int64_t f = 0; f < frames; ++f) {
            int32_t* dst = out + f * outChannels;
            // outChannels is at least 2 here, since the case of one output channel returned above.
            dst[0] = dst[1] = in[f];
            for (int32_t c = 2; c < outChannels; ++c)
                dst[c] = 0;
        }
        return;
    }
    if (inChannels > outChannels) {
        for (int64_t f = 0; f < frames; ++f) {
            const int32_t* src = in + f * inChannels;
            int32_t* dst = out + f * outChannels;
            for (int32_t c = 0; c < outChannels; ++c) {
                int64_t sum = 0;
                int32_t count = 0;
                // Output channel c averages inputs c, c + out, c + 2 out and so on, and count is
                // at least one because c < outChannels < inChannels. For six to four channels,
                // output 0 averages inputs 0 and 4, while output 2 takes input 2 alone.
                for (int32_t i = c; i < inChannels; i += outChannels, ++count)
                    sum += src[i];
                dst[c] = static_cast<int32_t>(sum / count);
            }
        }
        return;
    }
    // The only case left is widening from two or more input channels: they are copied in order and
    // the extra outputs are zeroed.
    for (int64_t f = 0; f < frames; ++f) {
        const int32_t* src = in + f * inChannels;
        int32_t* dst = out + f * outChannels;
        for (int32_t c = 0; c < inChannels; ++c)
            dst[c] = src[c];
        for (int32_t c = inChannels; c < outChannels; ++c)
            dst[c] = 0;
    }
}

void LConvertChannelsForSink(const int32_t* in, int32_t inChannels, int32_t* out, int32_t outChannels,
                             int64_t frames)
{
    if (inChannels == 2 && outChannels == 4) {
        for (int64_t f = 0; f < frames; ++f) {
            int32_t* dst = out + 4 * f;
            dst[0] = dst[2] = in[2 * f];
            dst[1] = dst[3] = in[2 * f + 1];
        }
        return;
    }
    if (inChannels == 2 && outChannels == 6) {
        for (int64_t f = 0; f < frames; ++f) {
            const int32_t left = in[2 * f];
            int32_t* dst = out + 6 * f;
            dst[0] = left;
            dst[1] = in[2 * f + 1];
            dst[2] = dst[3] = dst[4] = dst[5] = left;
        }
        return;
    }
    LConvertChannels(in, inChannels, out, outChannels, frames);
}

// ---- source side ----

LChannelConvertFilter::LChannelConvertFilter(const LSoundSourcePtr& upstream, uint8_t channels)
    : LSoundFilter(upstream), upstreamChannels_(upstream->GetChannels())
{
    channels_ = channels < 1 ? 1 : channels;
    // One block in the upstream's channel count; Read refills it for every block.
    buffer_.resize(static_cast<size_t>(kSoundBlockFrames) * upstreamChannels_);
}

LChannelConvertFilter::~LChannelConvertFilter() = default;

int64_t LChannelConvertFilter::Read(int32_t* buffer, int64_t frames)
{
    int64_t done = 0, delivered = 0;
    while (done < frames) {
        const int64_t n = std::min<int64_t>(frames - done, kSoundBlockFrames);
        // delivered adds up what the upstream reports, while each block is still converted and
        // counted as its full n frames.
        delivered += upstream_->Read(buffer_.data(), n);
        LConvertChannels(buffer_.data(), upstreamChannels_, buffer + done * channels_, channels_, n);
        done += n;
    }
    return delivered;
}

// ---- sink side ----

LChannelConvertSink::LChannelConvertSink(const LSoundSinkPtr& downstream, uint8_t acceptedChannels)
    : LSoundSink(downstream->GetRate(), acceptedChannels), downstream_(downstream)
{
    buffer_.resize(static_cast<size_t>(kSoundBlockFrames) * downstream_->GetChannels());
    // Taken from the downstream so that position and failure agree before the first write.
    position_ = downstream_->GetPosition();
    if (downstream_->IsFailed())
        SetFailed();
}

LChannelConvertSink::~LChannelConvertSink() = default;

void LChannelConvertSink::Write(const int32_t* buffer, int64_t frames)
{
    const int32_t outChannels = downstream_->GetChannels();
    int64_t done = 0;
    while (done < frames) {
        const int64_t n = std::min<int64_t>(frames - done, kSoundBlockFrames);
        // The caller's buffer is stepped in the accepted channel count, and the scratch is filled
        // in the downstream's count.
        LConvertChannelsForSink(buffer + done * channels_, channels_, buffer_.data(), outChannels, n);
        downstream_->Write(buffer_.data(), n);
        done += n;
    }
    position_ = downstream_->GetPosition();
    if (downstream_->IsFailed())
        SetFailed();
}

void LChannelConvertSink::Truncate(int64_t frame)
{
    downstream_->Truncate(frame);
    position_ = downstream_->GetPosition();
}

bool LChannelConvertSink::Finish()
{
    // The result also reports a failure set earlier, by a write or by Abandon.
    if (!downstream_->Finish())
        SetFailed();
    return !IsFailed();
}

bool LSinkChannelsConvertible(int32_t inChannels, int32_t outChannels)
{
    if (inChannels < 1 || outChannels < 1)
        return false;
    // For example, (1, 2) and (2, 6) pass, (6, 2) passes as a narrowing, and (1, 6) fails.
    return inChannels >= outChannels || (inChannels == 1 && outChannels == 2) ||
           (inChannels == 2 && (outChannels == 4 || outChannels == 6));
}

void CreateChannelConvertSink(LSoundSinkPtr& out, const LSoundSinkPtr& sink, uint8_t acceptedChannels)
{
    // An accepted count of zero never passes the sink through, even when the sink itself reports
    // zero channels.
    if (acceptedChannels == sink->GetChannels() && acceptedChannels != 0) {
        out = sink;
        return;
    }
    // Any other widening would leave channels silent (mono on six channels
    // sounded on two speakers): the conversion fails, and the pump with it.
    if (!LSinkChannelsConvertible(acceptedChannels, sink->GetChannels())) {
        LSetFailedSink(out);
        return;
    }
    out = new LChannelConvertSink(sink, acceptedChannels);
}

void LChannelConvertSink::Abandon()
{
    // This sink is marked failed with ECANCELED before the downstream is abandoned.
    SetFailed(ECANCELED);
    downstream_->Abandon();
}

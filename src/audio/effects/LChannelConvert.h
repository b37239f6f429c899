#pragma once
// Channel-count conversion on both sides of the pipeline. The mapping rule
// for a pair of counts:
//   - equal counts: copied;
//   - to one channel: the average of all input channels;
//   - mono to stereo: the sample on both channels;
//   - more to fewer (two or more): input channel i is averaged into output
//     channel i mod out;
//   - (LConvertChannels alone) fewer to more otherwise: the input channels
//     fill the first output channels, the rest stay silent.
// The sink side maps stereo to four channels as left, right, left, right and
// to six as left, right, then left on the other four, and takes no other
// widening (LSinkChannelsConvertible): mono on six channels would sound on
// two speakers and leave four silent, so such a conversion fails instead.

#include "audio/core/LSoundSink.h"
#include "audio/core/LSoundSource.h"

#include <vector>

// Converts frames frames of inChannels interleaved samples into outChannels.
void LConvertChannels(const int32_t* in, int32_t inChannels, int32_t* out, int32_t outChannels,
                      int64_t frames);
// The sink side's mapping: as LConvertChannels, except that stereo written
// to four channels gives left, right, left, right, and to six channels left,
// right, then left on the other four (centre, LFE and the rear pair), so
// that every speaker sounds.
void LConvertChannelsForSink(const int32_t* in, int32_t inChannels, int32_t* out, int32_t outChannels,
                             int64_t frames);

// Source side: reads the upstream (at most 8192 frames at a time) and hands
// on the frames in the wanted channel count. The effect makes only the two
// below (mono and stereo); wider layouts are converted by the sink.
class LChannelConvertFilter : public LSoundFilter
{
public:
    LChannelConvertFilter(const LSoundSourcePtr& upstream, uint8_t channels);
    ~LChannelConvertFilter() override;

    int64_t Read(int32_t* buffer, int64_t frames) override;

private:
    uint8_t upstreamChannels_;
    std::vector<int32_t> buffer_;
};

// Stereo to mono: (left + right) / 2.
class LStereoToMonoFilter : public LChannelConvertFilter
{
public:
    explicit LStereoToMonoFilter(const LSoundSourcePtr& upstream) : LChannelConvertFilter(upstream, 1) {}
};

// Mono to stereo: the sample duplicated.
class LMonoToStereoFilter : public LChannelConvertFilter
{
public:
    explicit LMonoToStereoFilter(const LSoundSourcePtr& upstream) : LChannelConvertFilter(upstream, 2) {}
};

// Sink side: accepts frames of the caller's channel count and writes them
// on in the downstream sink's count. Its failed flag follows the downstream.
class LChannelConvertSink : public LSoundSink
{
public:
    LChannelConvertSink(const LSoundSinkPtr& downstream, uint8_t acceptedChannels);
    ~LChannelConvertSink() override;

    void Write(const int32_t* buffer, int64_t frames) override;
    void Truncate(int64_t frame) override;
    bool Finish() override;
    void Abandon() override;

private:
    LSoundSinkPtr downstream_;
    std::vector<int32_t> buffer_;
};

// Whether a sink of outChannels can be written with frames of inChannels:
// equal counts, any narrowing, mono to stereo and stereo to four or six.
bool LSinkChannelsConvertible(int32_t inChannels, int32_t outChannels);

// out = a sink accepting acceptedChannels in front of sink; sink itself when
// the counts agree, a failed null sink (44100 Hz, one channel) when the pair
// is not convertible (acceptedChannels 0 among them).
void CreateChannelConvertSink(LSoundSinkPtr& out, const LSoundSinkPtr& sink, uint8_t acceptedChannels);

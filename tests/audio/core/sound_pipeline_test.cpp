/*
 * Exercises the sound pipeline's core pieces: reference-counted source and sink handles, filters
 * that chain onto an upstream source, sinks that fan out to several others, conversions between
 * the internal 20-bit sample scale and PCM or float, and an audio CD track's text fields.
 * ProbeSource and ProbeSink count their live instances through an int the test owns, so each test
 * can check exactly when the handles destroy them. ProbeSource fills each read with its frame
 * position, which makes a filter's output predictable. Empty handles are expected to stand for
 * placeholder objects rather than null, and the tests call through them freely.
 */
#include "audio/core/LSoundSamples.h"
#include "audio/core/LSoundSink.h"
#include "audio/core/LSoundSource.h"
#include "audio/formats/aiff/LAudioCdTrack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A source that counts its live instances, to see when handles destroy it.
class ProbeSource : public LSoundSource
{
public:
    // Passes 0x7FFF0 as the third base argument, which the filter test later reads back through
    // GetPeakLimit.
    ProbeSource(int32_t rate, uint8_t channels, int* alive)
        : LSoundSource(rate, channels, 0x7FFF0), alive_(alive)
    {
        ++*alive_;
    }
    ~ProbeSource() override { --*alive_; }
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        // Every sample of a frame holds that frame's absolute position: from position 10 with two
        // channels, two frames give 10, 10, 11, 11.
        for (int64_t i = 0; i < frames * channels_; ++i)
            buffer[i] = static_cast<int32_t>(position_ + i / channels_);
        position_ += frames;
        return frames;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return 1000; }
    void Seek(int64_t frame) override { position_ = frame; }
    // Answers only code 42, with 7, so that a filter's forwarding of Query can be observed.
    bool Query(int32_t code, int64_t* value) override
    {
        if (code != 42)
            return false;
        *value = 7;
        return true;
    }

private:
    int* alive_;
    int64_t position_ = 0;
};

class DoublingFilter : public LSoundFilter
{
public:
    using LSoundFilter::LSoundFilter;
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        // upstream_ comes from LSoundFilter and is built from the handle given to the constructor.
        int64_t n = upstream_->Read(buffer, frames);
        // Doubles every sample after the upstream read: from position 10 the probe gives 10, 10,
        // 11, 11, and the filter returns 20, 20, 22, 22.
        for (int64_t i = 0; i < frames * channels_; ++i)
            buffer[i] *= 2;
        return n;
    }
};

class ProbeSink : public LSoundSink
{
public:
    ProbeSink(int* alive, std::vector<int32_t>* seen) : LSoundSink(44100, 2), alive_(alive), seen_(seen)
    {
        ++*alive_;
    }
    ~ProbeSink() override { --*alive_; }
    void Write(const int32_t* buffer, int64_t frames) override
    {
        // Appends frames times channels samples, so a two-frame stereo write adds four values.
        seen_->insert(seen_->end(), buffer, buffer + frames * channels_);
        position_ += frames;
    }
    // Does nothing, since these tests never cut a sink's output.
    void Truncate(int64_t) override {}

private:
    int* alive_;
    std::vector<int32_t>* seen_;
};

TEST(SoundSource, BadParametersAreReplacedAndMarked)
{
    int alive = 0;
    // Non-positive rates become 44100 and zero channels become 1, and either replacement sets
    // kSoundStatusBadParameters; six channels at 22050 are kept as given.
    struct Case
    {
        int32_t rate;
        uint8_t channels;
        int32_t wantRate;
        uint8_t wantChannels;
        uint8_t wantStatus;
    } cases[] = {
        {0, 2, 44100, 2, kSoundStatusBadParameters},
        {-5, 1, 44100, 1, kSoundStatusBadParameters},
        {48000, 0, 48000, 1, kSoundStatusBadParameters},
        {22050, 6, 22050, 6, kSoundStatusOk},
    };
    for (const Case& c : cases) {
        // Each handle goes out of scope at the end of its iteration, so alive must be back to 0
        // after the loop.
        LSoundSourcePtr source(new ProbeSource(c.rate, c.channels, &alive));
        EXPECT_EQ(source->GetRate(), c.wantRate);
        EXPECT_EQ(source->GetChannels(), c.wantChannels);
        EXPECT_EQ(source->GetStatus(), c.wantStatus);
    }
    EXPECT_EQ(alive, 0);
}

TEST(SoundSource, HandlesCountAndDestroy)
{
    int alive = 0;
    {
        LSoundSourcePtr a(new ProbeSource(44100, 2, &alive));
        EXPECT_EQ(a->GetRefCount(), 1);
        // Self-assignment keeps the object alive (through a reference, which
        // is how it happens in real code, and which the compiler does not flag).
        const LSoundSourcePtr& same = a;
        a = same;
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(a->GetRefCount(), 1);
        {
            // Copy-constructing and assigning a handle each add a reference, taking the count from
            // 1 to 2 and then 3; both references drop when the inner block ends.
            LSoundSourcePtr b(a);
            EXPECT_EQ(a->GetRefCount(), 2);
            LSoundSourcePtr c;
            c = b;
            EXPECT_EQ(a->GetRefCount(), 3);
        }
        EXPECT_EQ(a->GetRefCount(), 1);
        // Reset drops the only reference, which destroys the probe, and leaves the handle on a new
        // placeholder with one reference and status kSoundStatusPlaceholder; it returns that
        // placeholder's address.
        LSoundSource* fresh = a.Reset();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(fresh, a.Get());
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(a->GetStatus(), kSoundStatusPlaceholder);
    }
    EXPECT_EQ(alive, 0);
}

TEST(SoundSource, NullSourceIsSilentPlaceholder)
{
    // An empty handle still dereferences to a placeholder source: 11025 Hz mono, silent, with zero
    // length and no pending data.
    LSoundSourcePtr empty;
    EXPECT_EQ(empty->GetRate(), 11025);
    EXPECT_EQ(empty->GetChannels(), 1);
    EXPECT_EQ(empty->GetPeakLimit(), 0x200000u);
    EXPECT_EQ(empty->GetStatus(), kSoundStatusPlaceholder);
    std::vector<int32_t> buffer(16, 99);
    // The buffer starts filled with 99s, so an all-zero result shows that the placeholder writes
    // silence rather than leaving the buffer untouched.
    empty->Read(buffer.data(), 16);
    for (int32_t v : buffer)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(empty->GetPosition(), 0);
    int64_t value = 0;
    EXPECT_FALSE(empty->Query(1, &value));
    EXPECT_FALSE(empty->IsMoreDataPending());

    LSoundSourcePtr failed;
    // LSetFailedSource leaves a placeholder in the handle that carries the given status.
    LSetFailedSource(failed, kSoundStatusUnsupported);
    EXPECT_EQ(failed->GetStatus(), kSoundStatusUnsupported);
}

TEST(SoundSource, WaitForDataSleeps)
{
    LSoundSourcePtr empty;
    auto start = std::chrono::steady_clock::now();
    // The placeholder's WaitForData returns 0, and the test expects at least the full 20 ms to
    // have passed.
    EXPECT_EQ(empty->WaitForData(20), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(SoundFilter, ForwardsAndInheritsStatus)
{
    int alive = 0;
    {
        LSoundSourcePtr upstream(new ProbeSource(32000, 2, &alive));
        // The filter takes its own reference to the upstream, raising the count to 2, so resetting
        // the test's handle leaves the probe alive.
        LSoundSourcePtr filter(new DoublingFilter(upstream));
        EXPECT_EQ(upstream->GetRefCount(), 2);
        upstream.Reset();
        EXPECT_EQ(alive, 1); // the filter owns its upstream
        // Rate, channels and peak limit are all read through from the upstream probe.
        EXPECT_EQ(filter->GetRate(), 32000);
        EXPECT_EQ(filter->GetChannels(), 2);
        EXPECT_EQ(filter->GetPeakLimit(), 0x7FFF0u);
        EXPECT_EQ(filter->GetStatus(), kSoundStatusOk);
        // Seek, GetPosition, GetLength and Query pass through to the upstream: position 10 and
        // length 1000 are the probe's own values.
        filter->Seek(10);
        EXPECT_EQ(filter->GetPosition(), 10);
        EXPECT_EQ(filter->GetLength(), 1000);
        int32_t buffer[4];
        filter->Read(buffer, 2);
        EXPECT_EQ(buffer[0], 20);
        EXPECT_EQ(buffer[3], 22);
        int64_t value = 0;
        EXPECT_TRUE(filter->Query(42, &value));
        EXPECT_EQ(value, 7);
    }
    EXPECT_EQ(alive, 0);

    LSoundSourcePtr failed;
    LSetFailedSource(failed, kSoundStatusCannotOpen);
    // A filter over a failed source reports kSoundStatusUpstreamFailed rather than the upstream's
    // own kSoundStatusCannotOpen.
    LSoundSourcePtr filter(new DoublingFilter(failed));
    EXPECT_EQ(filter->GetStatus(), kSoundStatusUpstreamFailed);
}

TEST(SoundSink, NullCountingAndZeroChannels)
{
    // An empty sink handle stands for a failed placeholder: 44100 Hz mono, handle -1, one
    // reference.
    LSoundSinkPtr empty;
    EXPECT_TRUE(empty->IsFailed());
    EXPECT_EQ(empty->GetRate(), 44100u);
    EXPECT_EQ(empty->GetChannels(), 1);
    EXPECT_EQ(empty->GetHandle(), -1);
    EXPECT_EQ(empty->GetRefCount(), 1);

    // Zero channels make a counting sink fail, and it then reports one channel instead.
    LSoundSinkPtr counting(new LCountingSoundSink(48000, 0));
    EXPECT_TRUE(counting->IsFailed());
    EXPECT_EQ(counting->GetChannels(), 1);

    LSoundSinkPtr good(new LCountingSoundSink(48000, 2));
    EXPECT_FALSE(good->IsFailed());
    // A counting sink only counts frames, so a null buffer is accepted: 100 + 28 gives 128, and
    // the test expects Truncate(0) to leave that count unchanged.
    good->Write(nullptr, 100);
    good->Write(nullptr, 28);
    good->Truncate(0);
    EXPECT_EQ(good->GetPosition(), 128);
}

TEST(SoundSink, MultiSinkFansOutInOrderAndReleasesAll)
{
    int alive = 0;
    std::vector<int32_t> first, second;
    {
        // Three slots are created, each starting as an empty handle.
        LSoundSinkPtr multi(new LMultiSoundSink(44100, 2, 3));
        auto* fan = static_cast<LMultiSoundSink*>(multi.Get());
        EXPECT_TRUE(fan->GetSinks()[2]->IsFailed()); // untouched slots hold null sinks
        // Raw pointers assigned into the slots are taken over by the slot handles, since alive
        // falls to 0 once multi is destroyed.
        fan->GetSinks()[0] = new ProbeSink(&alive, &first);
        fan->GetSinks()[1] = new ProbeSink(&alive, &second);
        const int32_t block[] = {1, 2, 3, 4};
        // Two stereo frames are written: each placed sink receives the same four values, and the
        // fan and its slots all advance to position 2.
        multi->Write(block, 2);
        EXPECT_EQ(multi->GetPosition(), 2);
        EXPECT_EQ(fan->GetSinks()[0]->GetPosition(), 2);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(first, (std::vector<int32_t>{1, 2, 3, 4}));

    // Finishing reaches the placed sinks; a failed one makes the whole fail.
    LSoundSinkPtr multi(new LMultiSoundSink(44100, 2, 2));
    auto* fan = static_cast<LMultiSoundSink*>(multi.Get());
    fan->GetSinks()[0] = new LCountingSoundSink(44100, 2);
    // Finish succeeds with one good counting sink and one empty slot; putting a zero-channel
    // counting sink into the other slot makes it return false.
    EXPECT_TRUE(multi->Finish());
    fan->GetSinks()[1] = new LCountingSoundSink(44100, 0); // failed: no channels
    EXPECT_FALSE(multi->Finish());
    // Both probes received the same block, so their vectors match.
    EXPECT_EQ(second, first);
}

TEST(SoundSamples, SixteenBitRoundTripAndSaturation)
{
    // Internal values are 16-bit PCM times 16, rounded: 524272 is 32767 × 16, and 8 / 16 = 0.5
    // rounds up to 1 while 7 rounds to 0. Anything beyond the range clamps, for example 524280 /
    // 16 = 32767.5 stays 32767.
    struct Case
    {
        int32_t internal;
        int16_t pcm;
    } cases[] = {
        {524272, 0x7FFF},
        {524280, 0x7FFF} /* saturates instead of wrapping */,
        {0, 0},
        {7, 0},
        {8, 1},
        {-524288, -32768},
        {-600000, -32768},
        {INT32_MAX, 0x7FFF},
        {INT32_MIN, -32768},
    };
    for (const Case& c : cases) {
        uint8_t bytes[2];
        // The little-endian output is read back low byte first; the Be variant is checked with the
        // two bytes swapped.
        LInternalToPcm16(&c.internal, bytes, 1);
        EXPECT_EQ(static_cast<int16_t>(bytes[0] | bytes[1] << 8), c.pcm) << c.internal;
        LInternalToPcm16Be(&c.internal, bytes, 1);
        EXPECT_EQ(static_cast<int16_t>(bytes[1] | bytes[0] << 8), c.pcm) << c.internal;
    }
    const uint8_t pcm[] = {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF};
    int32_t internal[3];
    // Reading back multiplies by 16: 0x7FFF gives 524272, 0x8000 gives -524288, and 0xFFFF, which
    // is -1, gives -16.
    LPcm16ToInternal(pcm, internal, 3);
    EXPECT_EQ(internal[0], 524272);
    EXPECT_EQ(internal[1], -524288);
    EXPECT_EQ(internal[2], -16);
}

TEST(SoundSamples, EightBitConversions)
{
    // Eight-bit PCM is unsigned, with 128 as zero and a step of 4096: 520192 is 127 × 4096 and
    // gives 255. 2048 is half a step and rounds up to 129, while 2047 stays at 128, and values
    // past either end clamp to 0 or 255.
    struct Case
    {
        int32_t internal;
        uint8_t pcm;
    } cases[] = {
        {0, 128},     {-524288, 0}, {520192, 255}, {524272, 255} /* full scale stays positive */,
        {-600000, 0}, {2047, 128},  {2048, 129},
    };
    for (const Case& c : cases) {
        uint8_t b;
        LInternalToPcm8(&c.internal, &b, 1);
        EXPECT_EQ(b, c.pcm) << c.internal;
    }
    const uint8_t pcm[] = {0, 128, 255};
    int32_t internal[3];
    // The conversion back is (byte − 128) × 4096, so 0, 128 and 255 give -524288, 0 and 520192.
    LPcm8ToInternal(pcm, internal, 3);
    EXPECT_EQ(internal[0], -524288);
    EXPECT_EQ(internal[1], 0);
    EXPECT_EQ(internal[2], 520192);
}

TEST(SoundSamples, BulkConversionsMatchScalarRuleOnOddLengths)
{
    std::vector<int32_t> samples;
    // Steps of 997 from -530000 to 530000 cross both clamp limits and hit many different rounding
    // remainders.
    for (int32_t v = -530000; v <= 530000; v += 997)
        samples.push_back(v);
    std::vector<uint8_t> bytes(samples.size() * 2 + 1);
    // Writing from one byte into the buffer makes the output unaligned, so the bulk conversion is
    // checked sample by sample against LInternalToPcm16Sample.
    LInternalToPcm16(samples.data(), bytes.data() + 1, static_cast<int64_t>(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t got = static_cast<int16_t>(bytes[1 + 2 * i] | bytes[2 + 2 * i] << 8);
        EXPECT_EQ(got, LInternalToPcm16Sample(samples[i]));
    }
}

TEST(SoundSamples, WidePcmAndFloat)
{
    const uint8_t pcm24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x10, 0x00, 0x00};
    int32_t internal[3];
    // Little-endian 24-bit input is shifted right by 4: 0x7FFFFF gives 524287, 0x800000 gives
    // -524288 and 0x10 gives 1.
    LPcm24ToInternal(pcm24, internal, 3);
    EXPECT_EQ(internal[0], 0x7FFFFF >> 4);
    EXPECT_EQ(internal[1], -524288);
    EXPECT_EQ(internal[2], 1);
    uint8_t back[9];
    const int32_t values[] = {524272, -524288, 1};
    // The way back shifts left by 4, so 524272 becomes 0x7FFF00, written low byte first as 00 FF
    // 7F, and 1 becomes 0x10.
    LInternalToPcm24(values, back, 3);
    EXPECT_EQ(back[0], 0x00);
    EXPECT_EQ(back[1], 0xFF);
    EXPECT_EQ(back[2], 0x7F);
    EXPECT_EQ(back[5], 0x80);
    EXPECT_EQ(back[6], 0x10);

    uint8_t pcm32[12];
    // Both 32-bit PCM and float must give back exactly the values they were made from.
    LInternalToPcm32(values, pcm32, 3);
    int32_t again[3];
    LPcm32ToInternal(pcm32, again, 3);
    EXPECT_EQ(std::vector<int32_t>(again, again + 3), std::vector<int32_t>(values, values + 3));

    float f[3];
    LConvertSamplesToFloat(values, f, 3);
    // -524288 maps to -1.0, so the float scale is one over 524288.
    EXPECT_FLOAT_EQ(f[1], -1.0f);
    int32_t fromFloat[3];
    LConvertFloatToSamples(f, fromFloat, 3);
    EXPECT_EQ(std::vector<int32_t>(fromFloat, fromFloat + 3), std::vector<int32_t>(values, values + 3));
}

TEST(SoundSamples, Peak)
{
    const int32_t a[] = {-5, 3};
    // The peak is the largest absolute value over all the samples, so -5 wins over 3.
    EXPECT_EQ(LSamplePeak(a, 1, 2), 5);
    const int32_t b[] = {0, 0};
    EXPECT_EQ(LSamplePeak(b, 2, 1), 0);
    const int32_t c[] = {7, -2, 9, -8};
    EXPECT_EQ(LSamplePeak(c, 2, 2), 9);
    EXPECT_EQ(LSamplePeak(nullptr, 0, 2), 0);
    const int32_t d[] = {INT32_MIN};
    // The absolute value of INT32_MIN does not fit in int32_t, so it is expected to clamp to
    // INT32_MAX.
    EXPECT_EQ(LSamplePeak(d, 1, 1), INT32_MAX);
}

} // namespace

namespace {

TEST(AudioCdTrack, HoldsItsSourceAndCutsTextsBetweenCharacters)
{
    int alive = 0;
    {
        LSoundSourcePtr source(new ProbeSource(44100, 2, &alive));
        std::string longText(257, 'a');
        longText +=
            "\xC3\xA9\xC3\xA9"; // two 2-byte characters: the first fits up to 259 bytes, the second does not
        // The nullptr given for the second text is stored as an empty string.
        LAudioCdTrack track(source, "Title", nullptr, longText.c_str());
        // The track holds its own reference to the source, so the probe outlives the test's
        // handle.
        source.Reset();
        EXPECT_EQ(alive, 1); // the track keeps its source
        EXPECT_STREQ(track.texts[0], "Title");
        EXPECT_STREQ(track.texts[1], "");
        // 257 'a's plus the first two-byte character make 259 bytes; the reserved field is
        // expected to be zeroed.
        EXPECT_EQ(std::strlen(track.texts[2]), 259u);
        EXPECT_EQ(track.reserved, 0u);
    }
    EXPECT_EQ(alive, 0);
}

} // namespace

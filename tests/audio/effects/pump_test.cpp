// The processing pump: adaptation to the sink, limiting before 16-bit
// output, block sizes, progress, cancellation and failed sinks.

#include "EffectsTestSources.h"

#include "audio/effects/LGainEffect.h"
#include "audio/effects/LProcessingPump.h"
#include "foundation/threads/LLocalProcessContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

using namespace quorin::test;

namespace {

class RecordingContext : public LLocalProcessContext
{
public:
    // stopAfter: how many IsStopRequested checks answer false before a stop (-1: never).
    explicit RecordingContext(int stopAfter = -1) : stopAfter_(stopAfter) {}
    bool IsStopRequested() override
    {
        ++checks;
        return stopAfter_ >= 0 && checks > stopAfter_;
    }
    void MessageLevel(const char* text, int level) override { messages.emplace_back(text, level); }
    void Progress(double fraction) override { progress.push_back(fraction); }

    int checks = 0;
    std::vector<std::pair<std::string, int>> messages;
    std::vector<double> progress;

private:
    int stopAfter_;
};

struct Job
{
    Job(LSoundSourcePtr source, MemorySink* sink)
    {
        job.input = source;
        job.output = LSoundSinkPtr(sink);
    }
    LSoundProcessJob job;
};

TEST(Pump, EmptySourceReportsAndWritesNothing)
{
    auto* sink = new MemorySink(44100, 1);
    Job j(MakeSource(44100, 1, {}), sink);
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
    ASSERT_EQ(context.messages.size(), 2u);
    EXPECT_EQ(context.messages[0], (std::pair<std::string, int>{"Process Audio", 0}));
    EXPECT_EQ(context.messages[1], (std::pair<std::string, int>{"Please wait...", 1}));
    EXPECT_EQ(context.progress, std::vector<double>{0.0});
    EXPECT_TRUE(sink->writes_.empty());
}

TEST(Pump, OneBlockAndOneFrame)
{
    auto* source = new VectorSource(44100, 2, Sine(440, 44100, 2, 8193));
    auto* sink = new MemorySink(44100, 2);
    Job j(LSoundSourcePtr(source), sink);
    j.job.title = "Track 1";
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
    EXPECT_EQ(source->reads_, (std::vector<int64_t>{8192, 1}));
    EXPECT_EQ(sink->writes_, (std::vector<int64_t>{8192, 1}));
    EXPECT_EQ(context.progress, (std::vector<double>{0.0, 0.0})); // the start, then the one cycle
    EXPECT_EQ(context.messages[0].first, "Track 1");
    EXPECT_EQ(sink->samples_, Sine(440, 44100, 2, 8193));
}

TEST(Pump, ProgressOncePerCycleAndNeverPastOne)
{
    const int64_t frames = 10 * 8192 * 3 + 5000; // three full cycles and a part
    auto* sink = new MemorySink(8000, 1);
    Job j(MakeSource(8000, 1, std::vector<int32_t>(frames, 1)), sink);
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
    EXPECT_EQ(sink->GetPosition(), frames);
    ASSERT_EQ(context.progress.size(), 5u);
    const double step = 81920.0 / frames;
    for (size_t i = 1; i < context.progress.size(); ++i)
        EXPECT_DOUBLE_EQ(context.progress[i], (i - 1) * step);
    EXPECT_LT(context.progress.back(), 1.0);
}

TEST(Pump, AdaptsRateAndChannelsToTheSink)
{
    auto* sink = new MemorySink(44100, 2);
    Job j(MakeSource(22050, 1, Sine(1000, 22050, 1, 22050)), sink);
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
    EXPECT_EQ(sink->GetPosition(), 44100);
    for (int64_t f = 0; f < 44100; f += 1013)
        ASSERT_EQ(sink->samples_[2 * f], sink->samples_[2 * f + 1]);
}

// Layouts wider than stereo are the sink's to map: stereo written to six
// channels feeds every speaker (left, right, then left on the other four),
// and six channels written to stereo are folded down, at any rate.
TEST(Pump, WideLayoutsAreMappedOnTheSinkSide)
{
    struct Case
    {
        int32_t rate;
        uint8_t in, out;
        std::vector<int32_t> frame, expect;
    };
    const Case cases[] = {
        {44100, 2, 6, {1000, -3000}, {1000, -3000, 1000, 1000, 1000, 1000}},
        {44100, 6, 2, {100, 200, 300, 400, 500, 600}, {300, 400}},
        {22050, 2, 6, {1000, -3000}, {1000, -3000, 1000, 1000, 1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.in) << " -> " << int(c.out) << " from " << c.rate);
        std::vector<int32_t> input;
        for (int i = 0; i < 20000; ++i)
            input.insert(input.end(), c.frame.begin(), c.frame.end());
        auto* sink = new MemorySink(44100, c.out);
        Job j(MakeSource(c.rate, c.in, input), sink);
        RecordingContext context;
        ASSERT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
        ASSERT_GE(sink->GetPosition(), 20000);
        for (int64_t f = 1000; f < 19000; f += 997) {
            const std::vector<int32_t> got(sink->samples_.begin() + f * c.out,
                                           sink->samples_.begin() + (f + 1) * c.out);
            if (c.rate == 44100) {
                EXPECT_EQ(got, c.expect) << "frame " << f;
                continue;
            }
            // Resampled: the left channel comes near its level, and it is
            // what the four further speakers get.
            EXPECT_NEAR(got[0], c.expect[0], 20) << "frame " << f;
            for (size_t ch = 2; ch < got.size(); ++ch)
                EXPECT_EQ(got[ch], got[0]) << "frame " << f << " channel " << ch;
        }
    }
}

// A widening the sink side cannot map fails the job before anything is
// written: mono on six channels used to sound on two speakers and leave
// four silent.
TEST(Pump, LayoutsThatWouldLeaveChannelsSilentFailTheJob)
{
    struct Case
    {
        int32_t rate;
        uint8_t in, out;
    };
    const Case cases[] = {{44100, 1, 6}, {22050, 1, 6}, {44100, 1, 4}, {44100, 4, 6}, {48000, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.in) << " -> " << int(c.out) << " from " << c.rate);
        auto* sink = new MemorySink(44100, c.out);
        auto* source = new VectorSource(c.rate, c.in, Sine(440, c.rate, c.in, 20000));
        Job j(LSoundSourcePtr(source), sink);
        RecordingContext context;
        EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpFailed);
        EXPECT_TRUE(sink->writes_.empty());
        EXPECT_TRUE(source->reads_.empty());
    }
}

// A source whose length is an estimate, as an MP3 file's without a frame
// count is: reading near the end it counts on as long as frames follow (a
// frame's worth ahead, or in leaps as long as it is told), and reading past
// the real end it learns that end.
class EstimatingSource : public LSoundSource
{
public:
    EstimatingSource(std::vector<int32_t> samples, int64_t estimate, int64_t ahead)
        : LSoundSource(44100, 1, 0x7FFF0), samples_(std::move(samples)), known_(estimate), ahead_(ahead)
    {
    }
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        const int64_t real = static_cast<int64_t>(samples_.size());
        for (int64_t f = 0; f < frames; ++f)
            buffer[f] = position_ + f < real ? samples_[static_cast<size_t>(position_ + f)] : 0;
        position_ += frames;
        if (position_ >= real)
            known_ = real;
        else if (position_ + 1152 > known_)
            known_ = std::min(real, position_ + ahead_);
        return frames;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return known_; }
    void Seek(int64_t frame) override { position_ = frame; }

private:
    std::vector<int32_t> samples_;
    int64_t position_ = 0;
    int64_t known_;
    int64_t ahead_;
};

TEST(Pump, GoesOnUntilTheSourceEndsWhateverItsLengthSaidFirst)
{
    struct Case
    {
        int64_t real, estimate;
        int64_t ahead = 1152;
    };
    const Case cases[] = {
        {1016064, 968832}, // the last second was cut
        {884736, 509184},  // two files joined byte-wise, the shorter frames first
        {884736, 3391488}, // ... the longer first: seconds of silence were added
        {300000, 299999},  {300000, 300001},         {8193, 5000}, {5000, 8193}, {100000, 100000},
        {81920, 1},        {2000000, 90000, 800000}, // a count that grows in leaps: the progress bar never
                                                     // moves back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.real << " frames said to be " << c.estimate);
        std::vector<int32_t> samples(static_cast<size_t>(c.real));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int32_t>(i % 50000) + 1; // no silence anywhere
        auto* sink = new MemorySink(44100, 1);
        Job j(LSoundSourcePtr(new EstimatingSource(samples, c.estimate, c.ahead)), sink);
        RecordingContext context;
        ASSERT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
        EXPECT_EQ(sink->GetPosition(), c.real);
        EXPECT_TRUE(sink->samples_ == samples) << "the output is not the source's frames";
        // Progress moves forward and stays below the end.
        for (size_t i = 1; i < context.progress.size(); ++i) {
            EXPECT_GE(context.progress[i], context.progress[i - 1]);
            EXPECT_LT(context.progress[i], 1.0);
        }
    }
}

TEST(Pump, LimitsToSixteenBitRange)
{
    // A 1 kHz tone at four times full scale, as a 400 % gain makes it.
    LSoundSourcePtr loud = MakeSource(44100, 1, Sine(1000, 44100, 1, 44100, 524272));
    LGainEffect(67108864).CreateFilter(loud, loud);
    ASSERT_GT(loud->GetPeakLimit(), 0x7FFF0u);
    auto* sink = new MemorySink(44100, 1);
    Job j(loud, sink);
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
    ASSERT_EQ(sink->GetPosition(), 44100);
    int32_t peak = 0;
    for (int32_t s : sink->samples_)
        peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, 0x7FFF0);
    EXPECT_GT(peak, 0x7FFF0 * 0.95);
}

TEST(Pump, CancelKeepsWhatWasWritten)
{
    auto* sink = new MemorySink(44100, 1);
    Job j(MakeSource(44100, 1, std::vector<int32_t>(300000, 7)), sink);
    // Checks: the start, the cycle, ten reads, ten writes, then the second cycle.
    RecordingContext context(1 + 1 + 10 + 10);
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpCancelled);
    EXPECT_EQ(sink->GetPosition(), 81920);

    auto* untouched = new MemorySink(44100, 1);
    Job early(MakeSource(44100, 1, std::vector<int32_t>(100, 7)), untouched);
    RecordingContext stopAtOnce(0);
    EXPECT_EQ(ProcessSoundToSink(&stopAtOnce, early.job), kPumpCancelled);
    EXPECT_TRUE(untouched->writes_.empty());
}

TEST(Pump, FailedSinkEndsTheJobAtOnce)
{
    auto* source = new VectorSource(44100, 1, std::vector<int32_t>(300000, 7));
    auto* sink = new MemorySink(44100, 1, 8192); // fails on its first block
    Job j(LSoundSourcePtr(source), sink);
    // Even with a stop requested right after that write, the failure is what is reported.
    RecordingContext context(1 + 1 + 10);
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpFailed);
    EXPECT_EQ(sink->writes_.size(), 1u);
    EXPECT_EQ(source->reads_.size(), 10u); // nothing read after the failure
}

TEST(Pump, FailedChainOrSinkBeforeTheStart)
{
    auto* failedSink = new MemorySink(44100, 0); // 0 channels: failed from the start
    auto* source = new VectorSource(44100, 1, std::vector<int32_t>(100, 1));
    Job j(LSoundSourcePtr(source), failedSink);
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpFailed);
    EXPECT_TRUE(source->reads_.empty());

    LSoundProcessJob defaults; // a null source into the failed null sink
    EXPECT_EQ(ProcessSoundToSink(&context, defaults), kPumpFailed);

    auto* sink = new MemorySink(44100, 1);
    Job badSource(MakeSource(0, 1, {1, 2, 3}), sink); // status 3
    EXPECT_EQ(ProcessSoundToSink(&context, badSource.job), kPumpFailed);
    EXPECT_TRUE(sink->writes_.empty());
}

TEST(Pump, CrossfadeFlagFadesTheEnds)
{
    auto* sink = new MemorySink(1000, 1);
    Job j(MakeSource(1000, 1, std::vector<int32_t>(5000, 10000)), sink);
    j.job.crossfade = 1;
    RecordingContext context;
    EXPECT_EQ(ProcessSoundToSink(&context, j.job), kPumpDone);
    ASSERT_EQ(sink->GetPosition(), 5000);
    // min(5000 / 10, 1000 / 10) = 100 frames at each end.
    EXPECT_EQ(sink->samples_[0], 0);
    EXPECT_EQ(sink->samples_[50], 5000);
    EXPECT_EQ(sink->samples_[100], 10000);
    EXPECT_EQ(sink->samples_[4899], 10000);
    EXPECT_EQ(sink->samples_[4950], 5000);
    EXPECT_LE(sink->samples_[4999], 100);
}

} // namespace

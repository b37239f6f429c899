// Click and pop removal: clicks injected at known places into clean music
// are found and repaired; clean material passes untouched.

#include "audio/effects/LClickPopFilter.h"
#include "audio/restore/RestoreTestSignals.h"

#include <gtest/gtest.h>

using namespace quorin::test;

namespace {

struct Click
{
    int64_t frame;
    int32_t channel;
    int32_t width;
    double dbfs;
    std::vector<int32_t> shape;
};

struct ClickResult
{
    int found = 0;
    int total = 0;
    double clickEnergy = 0; // over the spans of the found clicks
    double errorEnergy = 0; // repaired output against the clean original there
};

// Clicks of every width from 2 to 19 samples and amplitudes from -30 to 0
// dBFS: a steep edge that decays, of either sign, in one channel.
std::vector<Click> MakeClicks(int32_t rate, int64_t frames, int32_t channels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Click> clicks;
    int64_t at = rate / 5;
    int n = 0;
    while (at + rate / 10 < frames) {
        Click c;
        c.frame = at + static_cast<int64_t>(random() % (rate / 20));
        c.channel = static_cast<int32_t>(random() % channels);
        c.width = 2 + n % 18;
        c.dbfs = -30.0 + 30.0 * static_cast<double>((n * 7) % 31) / 30.0;
        const double amplitude = 524288.0 * std::pow(10.0, c.dbfs / 20.0) * (random() % 2 ? 1 : -1);
        for (int32_t k = 0; k < c.width; ++k)
            c.shape.push_back(static_cast<int32_t>(amplitude * (1.0 - 0.5 * k / c.width)));
        clicks.push_back(c);
        at += rate / 8;
        ++n;
    }
    return clicks;
}

ClickResult Measure(const std::vector<int32_t>& clean, const std::vector<int32_t>& out,
                    const std::vector<Click>& clicks, int32_t channels)
{
    ClickResult r;
    for (const Click& c : clicks) {
        ++r.total;
        double click = 0, error = 0, worst = 0;
        for (int32_t k = 0; k < c.width; ++k) {
            const size_t i = static_cast<size_t>((c.frame + k) * channels + c.channel);
            const double e = static_cast<double>(out[i]) - clean[i];
            click += static_cast<double>(c.shape[k]) * c.shape[k];
            error += e * e;
            worst = std::max(worst, std::fabs(e));
        }
        // Found: nothing of the click's first half-height is left.
        if (worst < std::fabs(c.shape[0]) / 4.0) {
            ++r.found;
            r.clickEnergy += click;
            r.errorEnergy += error;
        }
    }
    return r;
}

LSoundSourcePtr Remover(int32_t rate, int32_t channels, std::vector<int32_t> samples)
{
    return LSoundSourcePtr(
        new LClickPopFilter(MakeSource(rate, static_cast<uint8_t>(channels), std::move(samples)), 35, 450));
}

} // namespace

TEST(ClickPopFilter, DerivedValuesAt44100)
{
    LClickPopFilter* f = new LClickPopFilter(MakeSource(44100, 2, {}), 35, 450);
    LSoundSourcePtr keep(f);
    EXPECT_EQ(f->GetLevel(), 65);
    EXPECT_EQ(f->GetWindow(), 441);
    EXPECT_EQ(f->GetLag(), 3);
    EXPECT_EQ(f->GetMaxClick(), 19);
    EXPECT_EQ(f->GetHop(), 416);
}

TEST(ClickPopFilter, DigitalSilencePassesUnchanged)
{
    LSoundSourcePtr filter = Remover(44100, 2, std::vector<int32_t>(44100 * 2 * 2, 0));
    const std::vector<int32_t> out = ReadAll(filter, 44100 * 2, 1000);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;
}

TEST(ClickPopFilter, CleanMusicPassesUnchanged)
{
    for (int32_t rate : {44100, 48000, 22050}) {
        for (double peak : {-1.0, -20.0, -45.0}) {
            const int64_t frames = rate * 2;
            const std::vector<int32_t> clean = MusicLike(rate, 2, frames, peak, 11);
            LClickPopFilter* raw = new LClickPopFilter(MakeSource(rate, 2, clean), 35, 450);
            LSoundSourcePtr filter(raw);
            const std::vector<int32_t> out = ReadAll(filter, frames, 3000);
            EXPECT_EQ(raw->GetRepairCount(), 0) << rate << " Hz, peak " << peak;
            EXPECT_EQ(out, clean) << rate << " Hz, peak " << peak;
        }
    }
}

TEST(ClickPopFilter, InjectedClicksAreFoundAndRepaired)
{
    const int32_t rate = 44100, channels = 2;
    const int64_t frames = rate * 12;
    // Quiet music, as between the loud notes of a record, where clicks are heard.
    for (double musicPeak : {-40.0, -30.0}) {
        const std::vector<int32_t> clean = MusicLike(rate, channels, frames, musicPeak, 3);
        const std::vector<Click> clicks = MakeClicks(rate, frames, channels, 5);
        std::vector<int32_t> dirty = clean;
        for (const Click& c : clicks)
            for (int32_t k = 0; k < c.width; ++k)
                dirty[(c.frame + k) * channels + c.channel] += c.shape[k];
        LSoundSourcePtr filter = Remover(rate, channels, dirty);
        const std::vector<int32_t> out = ReadAll(filter, frames, 4096);
        const ClickResult r = Measure(clean, out, clicks, channels);
        const double rate_ = static_cast<double>(r.found) / r.total;
        const double residualDb = Db(std::sqrt(r.errorEnergy / r.clickEnergy));
        std::printf("music peak %.0f dBFS: %d of %d clicks repaired, residual %.1f dB\n", musicPeak, r.found,
                    r.total, residualDb);
        EXPECT_GE(r.total, 80);
        EXPECT_GE(rate_, 0.97);
        EXPECT_LT(residualDb, musicPeak < -35 ? -45.0 : -38.0);
        // Outside the clicks the music is untouched, bar the samples a repair
        // bridges (up to the lag before and the lag plus a click length after).
        int64_t changed = 0;
        std::vector<bool> nearClick(out.size(), false);
        for (const Click& c : clicks)
            for (int64_t f = c.frame - 3; f < c.frame + c.width + 3 + 19; ++f)
                nearClick[f * channels + c.channel] = true;
        for (size_t i = 0; i < out.size(); ++i)
            if (!nearClick[i] && out[i] != clean[i])
                ++changed;
        EXPECT_EQ(changed, 0);
    }
}

TEST(ClickPopFilter, SeekStartsAfresh)
{
    const int32_t rate = 44100;
    const std::vector<int32_t> clean = MusicLike(rate, 1, rate * 2, -10, 2);
    LSoundSourcePtr filter = Remover(rate, 1, clean);
    std::vector<int32_t> part(5000);
    filter->Read(part.data(), 5000);
    EXPECT_EQ(filter->GetPosition(), 5000);
    filter->Seek(30000);
    EXPECT_EQ(filter->GetPosition(), 30000);
    filter->Read(part.data(), 5000);
    for (int64_t f = 0; f < 5000; ++f)
        ASSERT_EQ(part[f], clean[30000 + f]);
    EXPECT_EQ(filter->GetPosition(), 35000);
}

// Past a short source's end the remover reads only what its next window
// takes, not a whole read ahead through every filter in front; the samples
// are those of the same sound followed by silence.
TEST(ClickPopFilter, ReadsPastTheEndOnlyWhatTheWindowTakes)
{
    const int32_t rate = 44100;
    for (const int64_t frames : {1, 2000, 9000}) {
        SCOPED_TRACE(frames);
        std::vector<int32_t> clean = MusicLike(rate, 1, frames, -10, 2);
        auto* shortSource = new VectorSource(rate, 1, clean);
        LSoundSourcePtr shortFilter(new LClickPopFilter(LSoundSourcePtr(shortSource), 35, 450));
        std::vector<int32_t> padded = clean;
        padded.resize(static_cast<size_t>(3 * rate), 0);
        LSoundSourcePtr longFilter = Remover(rate, 1, padded);

        const std::vector<int32_t> out = ReadAll(shortFilter, frames);
        int64_t read = 0;
        for (int64_t r : shortSource->reads_)
            read += r;
        // At 44100 Hz a window is 441 frames and moves on by 416.
        EXPECT_LE(read, std::max<int64_t>(frames, 441) + 441 + 416);
        EXPECT_EQ(out, ReadAll(longFilter, frames));
    }
}

// The buffers hold a second of sound, or less where the source is shorter:
// its length and three windows.
TEST(ClickPopFilter, BuffersAreSizedToAShortSource)
{
    struct Case
    {
        int64_t frames;
        int64_t capacity;
    };
    for (const Case& c : {Case{0, 3 * 441}, Case{2000, 2000 + 3 * 441}, Case{9000, 9000 + 3 * 441},
                          Case{44100, 44100}, Case{10 * 44100, 44100}}) {
        SCOPED_TRACE(c.frames);
        auto* filter = new LClickPopFilter(
            MakeSource(44100, 2, std::vector<int32_t>(static_cast<size_t>(2 * c.frames))), 35, 450);
        LSoundSourcePtr keep(filter);
        EXPECT_EQ(filter->GetCapacity(), c.capacity);
    }
}

// What the remover takes out of a quiet gap and what it leaves, as the
// README tells it: a click that jumps up at once (within three samples, 0.07
// ms at 44100 Hz) and is back under a third of its height within 0.4 ms goes
// when it stands some 36 dB above the hiss of the gap; one that builds up
// more slowly stays however short it is (the scan finds it only at its
// turn, and bridges no more than the lag before that), and so do a longer
// pop and a click too near the hiss.
TEST(ClickPopFilter, WhatItTakesFromAQuietGapAndWhatItLeaves)
{
    struct Case
    {
        const char* what;
        int rise;      // samples up to the peak
        int hold;      // samples after the peak, sinking to 0.7 of it; then one at 0.3
        bool triangle; // instead: down again as it came up
        double dbfs;   // the peak
        double hissDb; // RMS of the gap's hiss; below -150: digital silence
        bool taken;
    } const cases[] = {
        {"a spike of 0.05 ms", 1, 1, false, -30, -70, true},
        {"a spike of 0.2 ms", 1, 8, false, -20, -70, true},
        {"a click of 0.4 ms rising over two samples", 2, 15, false, -20, -60, true},
        {"a loud spike of 0.43 ms", 1, 17, false, -6, -200, true},
        {"a spike of 0.15 ms at -40 dBFS in digital silence", 1, 5, false, -40, -200, true},
        {"a spike of 0.15 ms only 30 dB above the hiss", 1, 5, false, -40, -70, false},
        {"a pop of 0.48 ms", 1, 19, false, -20, -70, false},
        {"a pop of 0.55 ms", 1, 22, false, -20, -70, false},
        {"a click rising over six samples (0.14 ms)", 6, 4, false, -20, -70, false},
        {"a triangle of 10 samples (0.23 ms)", 5, 0, true, -20, -200, false},
        {"a triangle of 20 samples (0.45 ms)", 10, 0, true, -6, -200, false},
    };
    const int32_t rate = 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> shape;
        for (int k = 1; k <= c.rise; ++k)
            shape.push_back(static_cast<double>(k) / c.rise);
        if (c.triangle) {
            for (int k = c.rise - 1; k >= 0; --k)
                shape.push_back(static_cast<double>(k) / c.rise);
        } else {
            for (int k = 0; k < c.hold; ++k)
                shape.push_back(1.0 - 0.3 * k / c.hold);
            shape.push_back(0.3);
        }
        std::vector<int32_t> clean(rate, 0);
        if (c.hissDb > -150) {
            std::mt19937 random(3);
            std::normal_distribution<double> hiss(0.0, 524288.0 * std::pow(10.0, c.hissDb / 20.0));
            for (int32_t& v : clean)
                v = static_cast<int32_t>(std::lround(hiss(random)));
        }
        std::vector<int32_t> dirty = clean;
        const int64_t at = 20000;
        const double peak = 524288.0 * std::pow(10.0, c.dbfs / 20.0);
        for (size_t k = 0; k < shape.size(); ++k)
            dirty[at + k] += static_cast<int32_t>(std::lround(peak * shape[k]));
        LSoundSourcePtr filter = Remover(rate, 1, dirty);
        const std::vector<int32_t> out = ReadAll(filter, rate, 4096);
        double left = 0;
        for (size_t k = 0; k < shape.size(); ++k)
            left = std::max(left, std::fabs(static_cast<double>(out[at + k]) - clean[at + k]));
        if (c.taken)
            EXPECT_LT(left, peak / 4) << "the click stayed";
        else
            EXPECT_GT(left, peak / 2) << "the click went";
    }
}

// The waveform view: column values from real files, reuse of columns when
// the stretch moves, clicks, failures and wide views.
#include "gui/qt/PaintControlTestSupport.h"

#include "audio/formats/LAudioFileOpener.h"
#include "foundation/threads/LPoll.h"
#include "gui/controls/LWaveformView.h"
#include "gui/framework/LCommandRouting.h"
#include "support/TempHome.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace quorin::test;

namespace {

// Silence or a constant level, counting the frames read.
class CountingSource : public LSoundSource
{
public:
    CountingSource(int64_t length, int32_t level)
        : LSoundSource(44100, 1, 524288), length_(length), level_(level)
    {
    }
    int64_t Read(int32_t* buffer, int64_t frames) override
    {
        // Reads stop at the end of the source: once position_ reaches length_, n is 0.
        const int64_t n = std::min(frames, length_ - position_);
        // Samples alternate between +level and -level, so every stretch of two or more frames
        // peaks at level.
        for (int64_t i = 0; i < n; ++i)
            buffer[i] = (i & 1) ? level_ : -level_;
        position_ += n;
        // read counts every frame delivered across calls. It is atomic, so the test can load and
        // reset it while reads may run on another thread.
        read += n;
        return n;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetLength() override { return length_; }
    // Seeks are clamped to 0..length, so Read never starts past the end.
    void Seek(int64_t frame) override { position_ = std::clamp<int64_t>(frame, 0, length_); }
    std::atomic<int64_t> read{0};

private:
    int64_t length_;
    int32_t level_;
    int64_t position_ = 0;
};

class ClickCatcher : public LInterWinMessageHandler
{
public:
    // Keeps only the last message's id and its two values.
    void OnInterWinMessage(uint32_t eventId, int64_t a, int64_t b) override
    {
        id = static_cast<int>(eventId);
        data1 = a;
        data2 = b;
    }
    int id = -1;
    int64_t data1 = -1, data2 = -1;
};

struct WaveFixture
{
    // The host window holds a control with id 600, and the view attaches to it. host is that
    // control's Qt widget, used for grabbing images.
    explicit WaveFixture(int wPt, int hPt = 60)
    {
        window = MakePaintHost(wPt, hPt, 600);
        view = std::make_unique<LWaveformView>();
        view->Attach(window.get(), 600);
        window->ShowModeless(nullptr, LPlacementNone);
        host = LQtWidget(window->GetControl(600));
        PumpFor(20);
    }
    // The view is destroyed before its window is ended.
    ~WaveFixture()
    {
        view.reset();
        window->EndDialog(kCommandCancel);
    }
    bool WaitDeliveries(int n)
    {
        // Waits up to 20 seconds until the view has made at least n deliveries.
        return PumpUntil([&] { return view->Deliveries() >= n; }, 20000);
    }
    std::unique_ptr<PaintHostWindow> window;
    std::unique_ptr<LWaveformView> view;
    QWidget* host = nullptr;
};

// One step per 2^10 of peak, the top (255) above 261120: at -6 dBFS and
// beyond a column is as tall as the view.
TEST(WaveformColumnValue, ScaleReachesTheTopAtHalfOfFullScale)
{
    struct Case
    {
        int32_t peak;
        int value;
    } cases[] = {{0, 0},        {-5, 0},       {1023, 0},     {1024, 1},     {2048, 2},
                 {131072, 128}, {261119, 254}, {261120, 255}, {261121, 255}, {262144, 255},
                 {524287, 255}, {524288, 255}, {9000000, 255}};
    // Each value is the peak shifted right by 10 and clamped to 0..255. For example 131072 >> 10 =
    // 128 and 261120 = 255 * 1024 gives 255; -5 gives 0, and every peak above 261120 stays at 255.
    for (const auto& c : cases)
        EXPECT_EQ(LWaveformView::ColumnValue(c.peak), c.value) << c.peak;
}

TEST(WaveformView, MovingTheStartReadsOnlyNewColumns)
{
    WaveFixture f(1000);
    auto* counting = new CountingSource(44100 * 30, 100000);
    LSoundSourcePtr source(counting);
    f.view->SetSource(source);
    // 441000 frames over 1000 pixels gives 441 frames per column, and every frame is read once.
    f.view->SetView(0, 0, 1000 * 441);
    ASSERT_TRUE(f.WaitDeliveries(1));
    EXPECT_DOUBLE_EQ(f.view->SamplesPerPixel(), 441.0);
    EXPECT_EQ(counting->read.load(), 1000 * 441);
    counting->read = 0;
    // Moving the start by 44100 frames shifts the view by 100 columns of 441 frames.
    f.view->SetView(0, 44100, 1000 * 441);
    ASSERT_TRUE(f.WaitDeliveries(2));
    // Columns 100 .. 998 move to 0 .. 898; 899 .. 999 are read.
    EXPECT_EQ(counting->read.load(), 101 * 441);
    EXPECT_EQ(f.view->CurrentStart(), 44100);
    counting->read = 0;
    f.view->SetView(0, 44100, 500 * 441); // zoom: every column again
    ASSERT_TRUE(f.WaitDeliveries(3));
    EXPECT_EQ(counting->read.load(), 500 * 441);
}

TEST(WaveformView, ClickSendsThePosition)
{
    WaveFixture f(1000);
    ClickCatcher catcher;
    ASSERT_TRUE(catcher.Register(f.window.get(), 1));
    LSoundSourcePtr source(new CountingSource(44100 * 30, 0));
    f.view->SetSource(source);
    f.view->SetView(0, 0, 1000 * 441);
    ASSERT_TRUE(f.WaitDeliveries(1));
    // A click at x = 10 maps to 10 * 441 = 4410 frames from start 0 and sends the id the catcher
    // registered with (1).
    f.view->MouseHandler().OnLButtonDown(10, 5);
    EXPECT_EQ(catcher.id, 1);
    EXPECT_EQ(catcher.data1, 0);
    EXPECT_EQ(catcher.data2, 4410);
    catcher.Unregister();
}

TEST(WaveformView, SilenceDrawsTheCentreRowOnly)
{
    WaveFixture f(200, 60);
    LSoundSourcePtr source(new CountingSource(44100, 0));
    f.view->SetSource(source);
    f.view->SetView(-1, 0, 44100);
    ASSERT_TRUE(f.WaitDeliveries(1));
    PumpFor(30);
    const QImage image = f.host->grab().toImage();
    for (int x : {5, 100, 190})
        for (int y = 0; y < 60; ++y)
            EXPECT_EQ(image.pixel(x, y), y == 30 ? qRgb(0, 0, 0) : qRgb(232, 232, 232)) << x << "," << y;
}

TEST(WaveformView, UnopenableFileShowsOnlyTheBackground)
{
    WaveFixture f(200, 60);
    LSoundSourcePtr source;
    // Opening a missing file still gives a source, but one whose status is not ok; the view then
    // draws only its background.
    LOpenAudioFileSource(source, "/nonexistent/no.wav");
    ASSERT_NE(source->GetStatus(), kSoundStatusOk);
    f.view->SetSource(source);
    PumpFor(100);
    const QImage image = f.host->grab().toImage();
    for (int x : {0, 100, 199})
        for (int y : {0, 30, 59})
            EXPECT_EQ(image.pixel(x, y), qRgb(232, 232, 232));
}

TEST(WaveformView, WideViewsComputeEveryColumn)
{
    WaveFixture f(3000, 40);
    // Level 524287 gives ColumnValue 255, so the last of the 3000 columns reaches the top and is
    // drawn in the wave colour near the right edge.
    LSoundSourcePtr source(new CountingSource(3000 * 100, 524287));
    f.view->SetSource(source);
    f.view->SetView(0, 0, 3000 * 100);
    ASSERT_TRUE(f.WaitDeliveries(1));
    const auto peaks = f.view->Peaks();
    ASSERT_EQ(peaks.size(), 3000u);
    EXPECT_EQ(peaks[2999], 255);
    PumpFor(30);
    const QImage image = f.host->grab().toImage();
    EXPECT_EQ(image.pixel(2990, 5), qRgb(58, 81, 88));
}

TEST(WaveformView, SoxTonesDrawTheirPeaks)
{
    // The test is skipped when sox cannot be found.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    const int H = 120;
    for (double amplitude : {1.0, 0.5, 0.25, 0.1}) {
        const std::string path = dir.Path("t.wav");
        const std::string command =
            "sox -n -r 44100 -c 1 -b 16 " + path + " synth 4 sine 441 vol " + std::to_string(amplitude);
        ASSERT_EQ(std::system(command.c_str()), 0);
        // sox's own measure of the loudest sample, as a fraction of full scale.
        double maximum = 0;
        FILE* stat = popen(("sox " + path + " -n stat 2>&1").c_str(), "r");
        ASSERT_NE(stat, nullptr);
        char line[256];
        // sscanf leaves maximum unchanged on lines that do not match, so it ends up holding the
        // value from the "Maximum amplitude" line.
        while (std::fgets(line, sizeof line, stat))
            std::sscanf(line, "Maximum amplitude: %lf", &maximum);
        pclose(stat);
        ASSERT_GT(maximum, 0.05);
        WaveFixture f(400, H);
        LSoundSourcePtr source;
        LOpenAudioFileSource(source, path.c_str());
        ASSERT_EQ(source->GetStatus(), kSoundStatusOk);
        f.view->SetSource(source);
        f.view->SetView(-1, 0, source->GetLength());
        ASSERT_TRUE(f.WaitDeliveries(1));
        PumpFor(30);
        const auto peaks = f.view->Peaks();
        const QImage image = f.host->grab().toImage();
        for (int c : {3, 200, 396}) {
            int drawn = 0;
            for (int y = 0; y < H; ++y)
                drawn += image.pixel(c, y) == qRgb(58, 81, 88) ||
                         (y == H / 2 && image.pixel(c, y) == qRgb(0, 0, 0));
            // The number of drawn rows expected from the column value. For peak 255 and H = 120:
            // 255 * 120 = 30600, >> 9 gives 59, times 2 gives 118 rows.
            const int want = 2 * ((peaks[c] * H) >> 9);
            EXPECT_NEAR(drawn, want, 1) << amplitude << " column " << c;
            // sox's maximum is scaled by 524288 as full scale. For example 0.25 gives about
            // 131072, which maps to 128.
            EXPECT_NEAR(peaks[c], LWaveformView::ColumnValue(static_cast<int32_t>(maximum * 524288)), 2)
                << amplitude;
            // A tone at a quarter of full scale (-12 dBFS) fills half the
            // height; one at half of full scale or louder fills all of it.
            const int expectedHalves = amplitude >= 0.5 ? 2 : amplitude >= 0.25 ? 1 : 0;
            if (expectedHalves > 0) {
                // At 0.25 one half of the 120 rows is expected, 60 within 3; at 0.5 and louder,
                // all 120.
                EXPECT_NEAR(drawn, expectedHalves * H / 2, 3) << amplitude << " column " << c;
            }
        }
    }
}

} // namespace

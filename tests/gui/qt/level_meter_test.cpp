// The level meter drawn into a real host: colours, bar lengths, repaint spans.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/controls/LLevelMeter.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace quorin::test;

namespace {

// Hosts a meter at control 500 in a 600 by 20 paint host, shown with no placement. host is that
// control's QWidget, which the tests grab for pixels and watch for repaints.
struct MeterFixture : ::testing::Test
{
    void SetUp() override
    {
        window = MakePaintHost(600, 20);
        meter.Attach(window.get(), 500);
        window->ShowModeless(nullptr, LPlacementNone);
        host = LQtWidget(window->GetControl(500));
        PumpFor(50);
    }
    void TearDown() override
    {
        // The meter is destroyed before the window it was attached to is closed.
        meter.Destroy();
        window->EndDialog(kCommandCancel);
    }
    // Converted to RGB32 so pixels compare directly with qRgb values.
    QImage Grab() { return host->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // count is the number of values given. Each value is narrowed to int8_t and stored in order,
    // starting at levels[0].
    void Set(std::initializer_list<int> dBs)
    {
        LSoundLevelRecord record;
        record.count = static_cast<uint8_t>(dBs.size());
        int i = 0;
        for (int d : dBs)
            record.levels[i++] = static_cast<int8_t>(d);
        meter.SetLevels(&record);
    }
    // Lit columns on the first row: the bar is never black (except the -6 dB mark).
    static int LitColumns(const QImage& image, int row)
    {
        // Returns one past the rightmost non-black column, not a count of lit columns. A black
        // column inside the bar, such as the mark at 420, does not lower it: a bar lit over 0..419
        // gives 420.
        int lit = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, row) != qRgb(0, 0, 0))
                lit = x + 1;
        return lit;
    }

    std::unique_ptr<PaintHostWindow> window;
    LLevelMeter meter;
    QWidget* host = nullptr;
};

TEST(LevelMeterColours, RampMarkAndRedAtLength600)
{
    // At length 600, columns up to 419 follow the ramp, column 420 is black, and 421 onward are
    // one flat colour. 420 is Position(-6, 600).
    struct Case
    {
        int column;
        int r, g, b;
    } cases[] = {{0, 7, 103, 0}, {210, 234, 255, 0}, {419, 239, 120, 0},
                 {420, 0, 0, 0}, {421, 255, 20, 37}, {599, 255, 20, 37}};
    for (const auto& c : cases) {
        const LRGBColor colour = LLevelMeter::ColumnColour(c.column, 600);
        EXPECT_EQ(colour.Red8(), c.r) << c.column;
        EXPECT_EQ(colour.Green8(), c.g) << c.column;
        EXPECT_EQ(colour.Blue8(), c.b) << c.column;
    }
}

// A bar's length is the exact share of the width, cut to whole pixels: no
// width loses a column to rounding on the way (300 px at -37 dB is 11/60 of
// 300, 55 columns).
TEST(LevelMeterPositions, AreTheExactShareOfTheWidth)
{
    // (-37 + 48) * 300 / 60 = 11 * 300 / 60 = 55.
    EXPECT_EQ(LLevelMeter::Position(-37, 300), 55);
    EXPECT_EQ(LLevelMeter::Position(-6, 600), 420);
    // Values past the ends are clamped. -60 dB gives 0, not -120, and 40 dB gives 600, not 880.
    EXPECT_EQ(LLevelMeter::Position(-60, 600), 0);
    EXPECT_EQ(LLevelMeter::Position(40, 600), 600);
    // Covers every width up to 2000 against integer arithmetic that multiplies before dividing, so
    // the only loss is the final cut to whole pixels.
    for (int L = 0; L <= 2000; ++L)
        for (int dB = -48; dB <= 12; ++dB) {
            const int expected = (dB + 48) * L / 60;
            ASSERT_EQ(LLevelMeter::Position(dB, L), expected) << L << " px at " << dB << " dB";
        }
}

TEST(LevelMeterColours, TinyBarsUseTheStartColour)
{
    for (int L : {1, 2}) {
        // T is 42 * L / 60, which is 0 for L = 1 and 1 for L = 2. Only column 0 at width 2 is
        // compared.
        const int T = LLevelMeter::Position(-6, L);
        for (int c = 0; c < T; ++c)
            EXPECT_EQ(LLevelMeter::ColumnColour(c, L), LRGBColor::FromRGB8(7, 103, 0)) << L << " " << c;
    }
}

TEST_F(MeterFixture, PaintedColumnsMatchTheRamp)
{
    // +12 dB lights the whole width, so every sampled column is painted.
    Set({12});
    PumpFor(20);
    const QImage image = Grab();
    ASSERT_EQ(image.width(), 600);
    for (int c : {0, 210, 419, 420, 421}) {
        const LRGBColor want = LLevelMeter::ColumnColour(c, 600);
        EXPECT_EQ(image.pixel(c, 2), qRgb(want.Red8(), want.Green8(), want.Blue8())) << c;
    }
}

TEST_F(MeterFixture, BarLengthsFollowTheLevel)
{
    // 12 and 20 dB both give 599 because the last column stays black. -20 dB gives 28 * 600 / 60 =
    // 280. -48 and -60 dB light nothing.
    struct Case
    {
        int dB;
        int lit;
    } cases[] = {{12, 599}, {20, 599}, {-6, 420}, {-20, 280}, {-48, 0}, {-60, 0}};
    for (const auto& c : cases) {
        Set({c.dB});
        PumpFor(20);
        const QImage image = Grab();
        // -6 dB ends just short of the black mark at 420: 0 .. 419 lit.
        EXPECT_EQ(LitColumns(image, 2), c.lit) << c.dB;
    }
}

TEST_F(MeterFixture, OneChannelFillsRowsUpToHeightMinusThree)
{
    // One channel in a 20-row host lights rows 0 through 17, which is height minus three, and
    // leaves row 18 black.
    Set({0});
    PumpFor(20);
    const QImage image = Grab();
    EXPECT_NE(image.pixel(5, 0), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(5, 17), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 18), qRgb(0, 0, 0));
}

TEST_F(MeterFixture, TwoChannelsHaveABlackRowBetween)
{
    // Two channels share 17 rows: rows 0 to 7, black row 8, then rows 9 to 17.
    Set({0, 0});
    PumpFor(20);
    const QImage image = Grab();
    // room 17: first channel 8 rows, gap, second 9 rows.
    EXPECT_NE(image.pixel(5, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 8), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(5, 9), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(5, 17), qRgb(0, 0, 0));
}

TEST_F(MeterFixture, DisabledIsPlainGrey)
{
    Set({0});
    // Disabled after the level is set. Every sampled pixel must equal pixel (0, 0).
    meter.Disable();
    PumpFor(20);
    const QImage image = Grab();
    // Half opacity over the window background: one flat colour everywhere.
    const QRgb first = image.pixel(0, 0);
    for (int x : {0, 100, 420, 599})
        for (int y : {0, 10, 19})
            EXPECT_EQ(image.pixel(x, y), first) << x << "," << y;
}

TEST_F(MeterFixture, RepaintsOnlyTheChangedSpan)
{
    Set({-20, -20});
    PumpFor(30);
    // Started after the first levels have painted, so it sees only the later repaints.
    PaintRecorder recorder(host);
    Set({-20, -20});
    PumpFor(30);
    EXPECT_EQ(recorder.paints, 0);
    // Channel 0 goes from Position 280 to 380. The repaint covers columns 280 to 380, which is 101
    // wide, at full height.
    Set({-10, -20});
    PumpFor(30);
    EXPECT_EQ(recorder.region.boundingRect(), QRect(280, 0, 101, 20));
    recorder.region = QRegion();
    // A change in channel count repaints the whole widget.
    Set({-10, -20, -5});
    PumpFor(30);
    EXPECT_EQ(recorder.region.boundingRect(), QRect(0, 0, 600, 20));
}

TEST_F(MeterFixture, ClearKeepsTheChannelCount)
{
    Set({-3, -4});
    // Clear sets each level to -127 but keeps the count at 2, and nothing stays lit.
    meter.Clear();
    EXPECT_EQ(meter.ChannelCount(), 2);
    EXPECT_EQ(meter.Level(0), -127);
    EXPECT_EQ(meter.Level(1), -127);
    PumpFor(20);
    EXPECT_EQ(LitColumns(Grab(), 2), 0);
}

// A new meter holds one channel at -127: silence on one channel is no
// change, and Clear keeps that one channel.
TEST_F(MeterFixture, ANewMeterHoldsOneSilentChannel)
{
    // Never attached: the checks here cover its starting state alone.
    LLevelMeter fresh;
    EXPECT_EQ(fresh.ChannelCount(), 1);
    EXPECT_EQ(fresh.Level(0), -127);
    fresh.Clear();
    EXPECT_EQ(fresh.ChannelCount(), 1);
    EXPECT_EQ(fresh.Level(0), -127);

    EXPECT_EQ(meter.ChannelCount(), 1);
    PumpFor(30);
    PaintRecorder recorder(host);
    // One channel at -127 is what the meter already held, so nothing repaints.
    Set({-127});
    PumpFor(30);
    EXPECT_EQ(recorder.paints, 0) << "one silent channel is what the meter held";
    EXPECT_EQ(LitColumns(Grab(), 2), 0);
    recorder.region = QRegion();
    Set({-20});
    PumpFor(30);
    // -20 dB lights 280 columns, and the first real level repaints the full 600 by 20.
    EXPECT_EQ(recorder.region.boundingRect(), QRect(0, 0, 600, 20)) << "the first level paints it all";
    EXPECT_EQ(LitColumns(Grab(), 2), 280);
}

TEST(LevelMeterLow, TooLowForBarsDrawsNone)
{
    // A 2-pixel-high host with two channels at 0 dB. Row 0 must stay black. The image is not
    // converted, so alpha is masked off with 0xffffff before comparing.
    auto window = MakePaintHost(100, 2);
    LLevelMeter meter;
    meter.Attach(window.get(), 500);
    window->ShowModeless(nullptr, LPlacementNone);
    LSoundLevelRecord record;
    record.count = 2;
    record.levels[0] = record.levels[1] = 0;
    meter.SetLevels(&record);
    PumpFor(20);
    const QImage image = LQtWidget(window->GetControl(500))->grab().toImage();
    for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(image.pixel(x, 0) & 0xffffff, 0u) << x;
    meter.Destroy();
    window->EndDialog(kCommandCancel);
}

} // namespace

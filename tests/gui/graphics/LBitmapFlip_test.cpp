// Flips: every mode for each pixel width, copies between bitmaps with
// different strides, in place, planar formats and refusals.

#include "gui/graphics/LBitmapFlip.h"

#include "foundation/threads/LLocalProcessContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds the layout with LBitmapInitLayout, widens the stride of non-planar formats by
// extraStride, then zeroes every byte. Padding and anything left unwritten therefore read as 0.
void Allocate(LBitmap& bitmap, int32_t format, int32_t w, int32_t h, uint64_t extraStride = 0)
{
    LBitmap d;
    d.format = format;
    d.width = w;
    d.height = h;
    LBitmapInitLayout(d);
    if (!LPixelFormatIsPlanar(format))
        d.stride += extraStride;
    LBitmapAllocate(bitmap, d);
    std::memset(bitmap.Plane(0), 0, LBitmapByteSize(bitmap));
}

// Pixel (x, y) holds a value that names it, in each format's own bytes.
void Number(LBitmap& b)
{
    // Byte i of pixel (x, y) holds 16y + x + 64i, kept to 8 bits; for example, byte 1 of pixel (2,
    // 1) is 16 + 2 + 64 = 82.
    const uint32_t bytes = LPixelFormatBytes(b.format);
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
            for (uint32_t i = 0; i < bytes; ++i)
                b.Row(y)[x * bytes + i] = uint8_t(16 * y + x + 64 * i);
}

// Returns a copy of one pixel's bytes, so whole pixels compare with EXPECT_EQ whatever their
// width.
std::vector<uint8_t> PixelAt(const LBitmap& b, int32_t x, int32_t y)
{
    const uint32_t bytes = LPixelFormatBytes(b.format);
    return std::vector<uint8_t>(b.Row(y) + x * bytes, b.Row(y) + (x + 1) * bytes);
}

class StopNow : public LLocalProcessContext
{
public:
    // Reports a stop request every time it is asked.
    bool IsStopRequested() override { return true; }
};

TEST(LBitmapFlipCopy, EveryModeForEachPixelWidthCopyAndInPlace)
{
    // Bit 0 of the mode mirrors left to right and bit 1 turns the picture upside down, so mode 3
    // is a half turn. Heights 1, 3 and 4 cover a single row, an odd count with a fixed middle row,
    // and an even count.
    for (int32_t format : {0, 1, 2, 3, 4, 5, 6}) {
        for (int mode = 0; mode <= 3; ++mode) {
            for (int32_t h : {1, 3, 4}) {
                const int32_t w = 5;
                LBitmap source, copy, inPlace;
                Allocate(source, format, w, h);
                // The destination rows are 24 bytes longer than the source's.
                Allocate(copy, format, w, h, 24); // a wider stride than the source's
                Allocate(inPlace, format, w, h);
                Number(source);
                Number(inPlace);
                LLocalProcessContext context;
                // A result of 0 means done; the later tests show that 2 means refused and 1 means
                // stopped.
                ASSERT_EQ(0, LBitmapFlipCopy(mode, context, copy, source));
                ASSERT_EQ(0, LBitmapFlipCopy(mode, context, inPlace, inPlace));
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        // For example, with mode 3, w = 5 and h = 3, pixel (0, 0) must hold the
                        // source's pixel (4, 2).
                        const int32_t sx = (mode & 1) ? w - 1 - x : x;
                        const int32_t sy = (mode & 2) ? h - 1 - y : y;
                        EXPECT_EQ(PixelAt(source, sx, sy), PixelAt(copy, x, y))
                            << "format " << format << " mode " << mode << " at " << x << "," << y;
                        EXPECT_EQ(PixelAt(source, sx, sy), PixelAt(inPlace, x, y))
                            << "in place, format " << format << " mode " << mode;
                    }
                // Nothing written in the wider destination's padding.
                for (int32_t y = 0; y < h; ++y)
                    for (uint64_t i = uint64_t(w) * LPixelFormatBytes(format); i < copy.stride; ++i)
                        ASSERT_EQ(0, copy.Row(y)[i]);
            }
        }
    }
}

TEST(LBitmapFlipCopy, HalfTurnInPlaceKeepsTheCentre)
{
    LBitmap b;
    Allocate(b, 0, 3, 3);
    Number(b);
    const auto corner = PixelAt(b, 0, 0);
    const auto centre = PixelAt(b, 1, 1);
    LLocalProcessContext context;
    // On a 3 x 3 bitmap a half turn sends (0, 0) to (2, 2) and leaves (1, 1) on itself.
    ASSERT_EQ(0, LBitmapFlipCopy(3, context, b, b));
    EXPECT_EQ(corner, PixelAt(b, 2, 2));
    EXPECT_EQ(centre, PixelAt(b, 1, 1));
}

TEST(LBitmapFlipCopy, ThreeBytePixelsKeepTheirByteOrder)
{
    LBitmap source, dest;
    Allocate(source, 1, 3, 1);
    Allocate(dest, 1, 3, 1);
    const uint8_t row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(source.Row(0), row, 9);
    LLocalProcessContext context;
    ASSERT_EQ(0, LBitmapFlipCopy(1, context, dest, source));
    // Mirroring moves whole 3-byte pixels; the bytes inside each pixel keep their order.
    const uint8_t expected[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(expected, dest.Row(0), 9));
}

TEST(LBitmapFlipCopy, RefusesUnknownModesFormatsAndMismatchedDestinations)
{
    LLocalProcessContext context;
    for (int32_t format : {0, 1, 2, 3, 4, 5, 6}) {
        LBitmap b;
        Allocate(b, format, 2, 2);
        // Modes 4 and -1 are refused for formats 0 to 6; formats 7, 10 and 11 are refused in every
        // mode.
        EXPECT_EQ(2, LBitmapFlipCopy(4, context, b, b)) << format;
        EXPECT_EQ(2, LBitmapFlipCopy(-1, context, b, b)) << format;
    }
    for (int32_t format : {7, 10, 11})
        for (int mode = 0; mode <= 3; ++mode) {
            LBitmap b;
            Allocate(b, format, 2, 2);
            EXPECT_EQ(2, LBitmapFlipCopy(mode, context, b, b)) << format;
        }
    LBitmap small, large;
    Allocate(small, 0, 2, 2);
    Allocate(large, 0, 3, 2);
    // A destination of another width, or of another format, is refused with 2.
    EXPECT_EQ(2, LBitmapFlipCopy(1, context, large, small));
    LBitmap other;
    Allocate(other, 1, 2, 2);
    EXPECT_EQ(2, LBitmapFlipCopy(1, context, other, small));
}

TEST(LBitmapFlipCopy, AStopRequestWritesNothing)
{
    LBitmap source, dest;
    Allocate(source, 0, 2, 2);
    Allocate(dest, 0, 2, 2);
    Number(source);
    StopNow stop;
    // A stop request returns 1 and leaves the destination all zeros.
    EXPECT_EQ(1, LBitmapFlipCopy(1, stop, dest, source));
    EXPECT_EQ(std::vector<uint8_t>(4, 0), PixelAt(dest, 0, 0));
}

TEST(LBitmapFlipCopy, PlanarPlanesTurnOverIntoAnotherBitmapAndMirrorInPlace)
{
    const int32_t w = 5, h = 3;
    auto fill = [](LBitmap& b) {
        // At 5 x 3, format 8 has a full 5 x 3 first plane and two 3 x 2 planes, each with its own
        // stride.
        const uint64_t sizes[3][2] = {{uint64_t(b.width), uint64_t(b.height)}, {3, 2}, {3, 2}};
        const uint64_t strides[3] = {b.stride, b.stride1, b.stride2};
        for (int p = 0; p < 3; ++p)
            for (uint64_t y = 0; y < sizes[p][1]; ++y)
                for (uint64_t x = 0; x < sizes[p][0]; ++x)
                    b.Plane(p)[y * strides[p] + x] = uint8_t(100 * p + 10 * y + x);
    };
    // Mode 4 is accepted for the planar format: in place it leaves every plane as it was, and its
    // copy result is not checked.
    for (int mode = 0; mode <= 4; ++mode) {
        LBitmap source, copy, inPlace;
        Allocate(source, 8, w, h);
        Allocate(copy, 8, w, h);
        Allocate(inPlace, 8, w, h);
        fill(source);
        fill(inPlace);
        LLocalProcessContext context;
        // Into another bitmap a planar picture is only turned over: mirroring
        // is refused, after the vertical part of a half turn.
        const bool mirrors = mode == 1 || mode == 3;
        ASSERT_EQ(mirrors ? 2 : 0, LBitmapFlipCopy(mode, context, copy, source)) << mode;
        ASSERT_EQ(0, LBitmapFlipCopy(mode, context, inPlace, inPlace)) << mode;
        const uint64_t pw[3] = {5, 3, 3}, ph[3] = {3, 2, 2};
        const uint64_t strides[3] = {source.stride, source.stride1, source.stride2};
        for (int p = 0; p < 3; ++p)
            for (uint64_t y = 0; y < ph[p]; ++y)
                for (uint64_t x = 0; x < pw[p]; ++x) {
                    uint64_t sx = x, sy = y;
                    if (mode == 1 || mode == 3)
                        sx = pw[p] - 1 - x;
                    if (mode == 2 || mode == 3)
                        sy = ph[p] - 1 - y;
                    const uint8_t want =
                        mode == 4 ? uint8_t(100 * p + 10 * y + x) : source.Plane(p)[sy * strides[p] + sx];
                    EXPECT_EQ(want, inPlace.Plane(p)[y * strides[p] + x])
                        << "mode " << mode << " plane " << p;
                    // Mode 1 leaves the other bitmap as it was (zeros); mode
                    // 3 leaves it upside down only.
                    const uint8_t copied = mode == 1   ? 0
                                           : mode == 3 ? source.Plane(p)[sy * strides[p] + x]
                                                       : want;
                    if (mode != 4) {
                        EXPECT_EQ(copied, copy.Plane(p)[y * strides[p] + x])
                            << "mode " << mode << " plane " << p;
                    }
                }
    }
}

TEST(LBitmapFlipCopy, OneRowOrOneColumnStaysAsItIs)
{
    LLocalProcessContext context;
    LBitmap row, column;
    Allocate(row, 0, 4, 1);
    Allocate(column, 0, 1, 4);
    Number(row);
    Number(column);
    const auto first = PixelAt(row, 0, 0);
    // Turning a single row upside down, or mirroring a single column, leaves every pixel in place.
    ASSERT_EQ(0, LBitmapFlipCopy(2, context, row, row));
    EXPECT_EQ(first, PixelAt(row, 0, 0));
    const auto top = PixelAt(column, 0, 0);
    ASSERT_EQ(0, LBitmapFlipCopy(1, context, column, column));
    EXPECT_EQ(top, PixelAt(column, 0, 0));
}

} // namespace

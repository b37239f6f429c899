/*
 * Draws one level bar per channel by copying part of a bar picture that Rebuild paints for the
 * current size, one vertical line per pixel column. positions_ maps each whole dB from -48 to +12
 * to a bar length, so Paint only looks up a length per channel. A resize, or any size mismatch
 * Paint finds, triggers a rebuild. SetLevels stores the new levels and invalidates only the
 * columns the change can reach, unless the channel count changed.
 */
#include "gui/controls/LLevelMeter.h"

#include <algorithm>

LLevelMeter::LLevelMeter() = default;

LLevelMeter::~LLevelMeter()
{
    Destroy();
}

void LLevelMeter::Attach(LWindow* window, int id)
{
    LPaintControl::Attach(window, id);
    SetOpaque(false);
}

int LLevelMeter::Position(int dB, int L)
{
    // Whole numbers: clamped / 60 x L in doubles falls a hair short of an
    // exact product (11 / 60 x 300 is 54.999...) and truncates a column away.
    const int clamped = std::clamp(dB - kMinDb, 0, kMaxDb - kMinDb);
    // Example: -6 dB on a 300 px bar gives 42 x 300 / 60 = 210.
    return static_cast<int>(static_cast<long long>(clamped) * L / (kMaxDb - kMinDb));
}

LRGBColor LLevelMeter::ColumnColour(int c, int L)
{
    // T is the column of the -6 dB mark; the ramp below it runs through two halves of T / 2
    // columns each.
    const int T = Position(kRedDb, L);
    const int half = T / 2;
    if (c > T)
        return LRGBColor::FromRGB8(255, 20, 37);
    if (c == T)
        return LRGBColor::FromRGB8(0, 0, 0);
    // With a bar too short for a ramp, the start colour stands for it.
    if (half == 0)
        return LRGBColor::FromRGB8(7, 103, 0);
    // First half: from green toward yellow. With L 300, T is 210 and half is 105, so column 105
    // gives (234, 255, 0).
    if (c <= half) {
        const double t = static_cast<double>(c) / half;
        return LRGBColor::FromRGB8(static_cast<int>(7 + 227 * t), static_cast<int>(103 + 152 * t), 0);
    }
    // Second half: from yellow toward orange, with red dropping from 255 to 120.
    const double t = static_cast<double>(c - half) / half;
    return LRGBColor::FromRGB8(static_cast<int>(234 + 6 * t), static_cast<int>(255 - 135 * t), 0);
}

void LLevelMeter::Rebuild()
{
    const int L = width, H = height;
    // There are 61 entries, one per whole dB from -48 to +12.
    positions_.assign(61, 0);
    for (int k = 0; k < 60; ++k)
        positions_[k] = Position(kMinDb + k, L);
    // +12 dB fills the bar to its last column.
    positions_[60] = L - 1;
    barImage_.Release();
    if (L > 0 && H > 0) {
        LBitmap descriptor;
        descriptor.format = LPixelFormatBGRA32;
        descriptor.width = L;
        descriptor.height = H;
        LBitmapInitLayout(descriptor);
        LBitmap bar;
        LBitmapAllocate(bar, descriptor);
        // If allocation fails there is no picture, but the lengths are still rebuilt and the size
        // recorded.
        if (LBitmapIsValid(bar)) {
            {
                LBitmapPaintContext paint(&bar);
                LGuiPen pen;
                for (int c = 0; c < L; ++c) {
                    pen.colour = ColumnColour(c, L);
                    paint->DrawLine(pen, c, 0, c, H);
                }
            }
            barImage_.CreateFromBitmap(&bar, true);
        }
    }
    builtLength_ = L;
    builtHeight_ = H;
    needsRebuild_ = false;
}

void LLevelMeter::Paint(LPaintContext* context)
{
    if (needsRebuild_ || builtLength_ != width || builtHeight_ != height)
        Rebuild();
    const int L = width, H = height;
    context->ClearRect(context->area);
    const bool enabled = IsEnabled();
    context->FillRect({0, 0, L, H},
                      enabled ? LRGBColor::FromRGB8(0, 0, 0) : LRGBColor::FromRGB8(128, 128, 128));
    if (!enabled || channelCount_ <= 0)
        return;
    // One or two channels get a pixel gap after each bar; three or more get none.
    const int gap = channelCount_ < 3 ? 1 : 0;
    int room = channelCount_ < 3 ? H - channelCount_ - 1 : H - 2;
    // Too low for a pixel row per channel and its gaps: no bars at all.
    if (room < channelCount_)
        return;
    int y = 0;
    for (int i = 0; i < channelCount_; ++i) {
        const int left = channelCount_ - i;
        const int h = room / left;
        room -= h;
        // Levels above +12 are capped; anything at or below -48 takes entry 0, which is an empty
        // bar.
        const int v = std::min(levels_[i], kMaxDb);
        const int index = std::clamp(v - kMinDb, 0, 60);
        const int len = positions_[index];
        if (len > 0 && h > 0)
            context->DrawImage(barImage_, {0, y, len, h}, {0, 0, len, h});
        y += h + gap;
    }
}

void LLevelMeter::SetLevels(const LSoundLevelRecord* record)
{
    if (record == nullptr)
        return;
    const int count = record->count;
    // Identical levels and count change nothing, so there is no repaint.
    if (count == channelCount_ &&
        std::equal(levels_, levels_ + count, record->levels, [](int a, int8_t b) { return a == b; }))
        return;
    auto extremes = [](const auto* values, int n, int* lo, int* hi) {
        *lo = *hi = -79;
        if (n > 0) {
            *lo = *std::min_element(values, values + n);
            *hi = *std::max_element(values, values + n);
        }
    };
    int minOld, maxOld, minNew, maxNew;
    extremes(levels_, channelCount_, &minOld, &maxOld);
    extremes(record->levels, count, &minNew, &maxNew);
    // The dirty span runs from the shortest to the longest bar end, old or new. For old ends
    // 50..120 and new ends 80..150 that is columns 50 to 150.
    const int hi = std::max(Position(maxOld, width), Position(maxNew, width));
    const int lo = std::min(Position(minOld, width), Position(minNew, width));
    channelCount_ = count;
    for (int i = 0; i < count; ++i)
        levels_[i] = record->levels[i];
    // A different channel count moves every bar, so the whole meter is repainted.
    if (channelCount_ != paintedChannelCount_) {
        paintedChannelCount_ = channelCount_;
        Invalidate();
    } else {
        InvalidateRect(lo, 0, hi - lo + 1, height);
    }
}

void LLevelMeter::Clear()
{
    // -127 lies below the scale, so each channel shows an empty bar.
    for (int i = 0; i < channelCount_; ++i)
        levels_[i] = -127;
    Invalidate();
}

/*
 * Mirrors a bitmap left to right (mode 1), turns it upside down (mode 2), or does both (mode 3);
 * mode 0 copies. The result goes either into a second bitmap of the same format and size, or into
 * the same bitmap when both share a buffer. LBitmapFlipCopy is the entry: it checks the context
 * for a stop, checks the pair, then picks by format either FlipMember with the pixel's byte count
 * or the planar path for formats 8 and 9. Results are 0 when done and 2 when refused; only the
 * entry returns 1, on a stop.
 */
#include "gui/graphics/LBitmapFlip.h"

#include "foundation/threads/LProcessContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One pixel moved as a unit of N bytes.
template <int N> struct Pixel
{
    uint8_t bytes[N];
};

// Copying through an N-byte struct with memcpy makes each pointer step exactly N bytes, 3 for
// format 1, whatever the row's alignment.
template <int N> inline void ReverseRow(uint8_t* to, const uint8_t* from, uint64_t w)
{
    auto* out = reinterpret_cast<Pixel<N>*>(to);
    const auto* in = reinterpret_cast<const Pixel<N>*>(from);
    for (uint64_t i = 0; i < w; ++i)
        std::memcpy(&out[i], &in[w - 1 - i], N);
}

// Swaps pixel i with pixel w-1-i for the first w/2 pixels; with w = 5 it swaps 0 and 4, 1 and 3,
// and pixel 2 stays put.
template <int N> inline void ReverseRowInPlace(uint8_t* row, uint64_t w)
{
    auto* p = reinterpret_cast<Pixel<N>*>(row);
    for (uint64_t i = 0; i < w / 2; ++i) {
        Pixel<N> t;
        std::memcpy(&t, &p[i], N);
        std::memcpy(&p[i], &p[w - 1 - i], N);
        std::memcpy(&p[w - 1 - i], &t, N);
    }
}

template <int N> void FlipHorizontalInPlace(LBitmap& b)
{
    for (int32_t r = 0; r < b.height; ++r)
        ReverseRowInPlace<N>(b.Row(r), uint32_t(b.width));
}

// rowBytes is width times pixel size, so only the pixel bytes of each row are swapped.
void FlipVerticalInPlace(LBitmap& b, uint64_t rowBytes)
{
    std::vector<uint8_t> temp(rowBytes);
    for (int32_t r = 0; r < b.height / 2; ++r) {
        uint8_t* top = b.Row(r);
        uint8_t* bottom = b.Row(b.height - 1 - r);
        std::memcpy(temp.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, temp.data(), rowBytes);
    }
}

// Each swap sends a pixel of the top half to its mirrored place in the bottom half, so one pass
// does both flips; with height 5, rows 0 and 4 and rows 1 and 3 trade places, and row 2, with no
// partner, is reversed on its own.
template <int N> void FlipBothInPlace(LBitmap& b)
{
    const uint64_t w = uint32_t(b.width);
    for (int32_t r = 0; r < b.height / 2; ++r) {
        auto* top = reinterpret_cast<Pixel<N>*>(b.Row(r));
        auto* bottom = reinterpret_cast<Pixel<N>*>(b.Row(b.height - 1 - r));
        for (uint64_t i = 0; i < w; ++i) {
            Pixel<N> t;
            std::memcpy(&t, &top[i], N);
            std::memcpy(&top[i], &bottom[w - 1 - i], N);
            std::memcpy(&bottom[w - 1 - i], &t, N);
        }
    }
    if (b.height % 2 == 1)
        ReverseRowInPlace<N>(b.Row(b.height / 2), w);
}

template <int N> int FlipMember(int mode, LBitmap& destination, const LBitmap& source)
{
    const uint64_t w = uint32_t(source.width);
    const int32_t h = source.height;
    const uint64_t rowBytes = w * N;
    // With one object or a shared buffer, writing the destination would overwrite source pixels
    // not yet read, so the in-place forms run; mode 0 then has nothing to do.
    if (&destination == &source || destination.buffer == source.buffer) {
        LBitmap& b = destination;
        switch (mode) {
        case 0:
            return 0;
        case 1:
            FlipHorizontalInPlace<N>(b);
            return 0;
        case 2:
            FlipVerticalInPlace(b, rowBytes);
            return 0;
        case 3:
            FlipBothInPlace<N>(b);
            return 0;
        default:
            return 2;
        }
    }
    // Otherwise each source row r is written once, to row r or h-1-r, and reversed for modes 1 and
    // 3.
    switch (mode) {
    case 0:
        LBitmapCopy(destination, source);
        return 0;
    case 1:
        for (int32_t r = 0; r < h; ++r)
            ReverseRow<N>(destination.Row(r), source.Row(r), w);
        return 0;
    case 2:
        for (int32_t r = 0; r < h; ++r)
            std::memcpy(destination.Row(h - 1 - r), source.Row(r), rowBytes);
        return 0;
    case 3:
        for (int32_t r = 0; r < h; ++r)
            ReverseRow<N>(destination.Row(h - 1 - r), source.Row(r), w);
        return 0;
    default:
        return 2;
    }
}

struct PlaneView
{
    uint8_t* data;
    uint64_t stride;
    uint64_t width; // bytes
    uint64_t rows;
};

void PlanesOf(const LBitmap& b, PlaneView planes[3])
{
    const uint64_t w = uint32_t(b.width);
    const uint64_t h = uint32_t(b.height);
    planes[0] = {b.Plane(0), b.stride, w, h};
    // The second and third planes are half size in each direction, rounded up: a 5 x 3 image gives
    // them 3 bytes by 2 rows, each with its own stride.
    planes[1] = {b.Plane(1), b.stride1, (w + 1) / 2, (h + 1) / 2};
    planes[2] = {b.Plane(2), b.stride2, (w + 1) / 2, (h + 1) / 2};
}

void ReverseBytes(uint8_t* row, uint64_t n)
{
    std::reverse(row, row + n);
}

} // namespace

int LFlipPlanarInPlace(int mode, LBitmap& bitmap)
{
    if (!LBitmapIsValid(bitmap))
        return 0;
    PlaneView planes[3];
    PlanesOf(bitmap, planes);
    // Each plane flips on its own, rows first and then bytes within rows, so mode 3 does both; a
    // sample is one byte.
    for (const PlaneView& p : planes) {
        if (mode == 2 || mode == 3) {
            std::vector<uint8_t> temp(p.width);
            for (uint64_t r = 0; r < p.rows / 2; ++r) {
                uint8_t* top = p.data + r * p.stride;
                uint8_t* bottom = p.data + (p.rows - 1 - r) * p.stride;
                std::memcpy(temp.data(), top, p.width);
                std::memcpy(top, bottom, p.width);
                std::memcpy(bottom, temp.data(), p.width);
            }
        }
        if (mode == 1 || mode == 3)
            for (uint64_t r = 0; r < p.rows; ++r)
                ReverseBytes(p.data + r * p.stride, p.width);
    }
    return 0;
}

int LFlipPlanar(int mode, LBitmap& destination, const LBitmap& source)
{
    // A shared buffer goes to the in-place form before any validity check, which that form makes
    // itself.
    if (&destination == &source || destination.buffer == source.buffer)
        return LFlipPlanarInPlace(mode, destination);
    if (!LBitmapIsValid(source) || !LBitmapIsValid(destination))
        return 0;
    if (mode == 0) {
        LBitmapCopy(destination, source);
        return 0;
    }
    if (mode < 0 || mode > 3)
        return 0;
    PlaneView to[3], from[3];
    PlanesOf(destination, to);
    PlanesOf(source, from);
    if (mode == 2 || mode == 3) {
        for (int i = 0; i < 3; ++i)
            for (uint64_t r = 0; r < from[i].rows; ++r)
                std::memcpy(to[i].data + (from[i].rows - 1 - r) * to[i].stride,
                            from[i].data + r * from[i].stride, from[i].width);
    }
    // Mirroring left to right into another bitmap is not offered for the
    // planar formats: a half turn keeps the vertical part it has done and
    // says that the rest was refused, so a caller never takes a picture
    // that is only upside down for a half-turned one.
    return mode == 2 ? 0 : 2;
}

int LBitmapFlipCopy(int mode, LProcessContext& context, LBitmap& destination, const LBitmap& source)
{
    // A stop request returns 1 before anything is read or written.
    if (context.IsStopRequested())
        return 1;
    // The shared-buffer test needs a non-null buffer, so two empty bitmaps are not taken for one.
    const bool inPlace =
        &destination == &source || (source.buffer != nullptr && destination.buffer == source.buffer);
    // A separate destination must be valid and match the source's format, width and height, else
    // 2.
    if (!inPlace && LBitmapIsValid(source) &&
        (!LBitmapIsValid(destination) || destination.format != source.format ||
         destination.width != source.width || destination.height != source.height))
        return 2;
    if (!LBitmapIsValid(source)) {
        // Nothing to move; still refuse what could never be done.
        switch (source.format) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            // Packed formats with an empty source: modes 0 to 3 give 0, any other 2.
            return mode >= 0 && mode <= 3 ? 0 : 2;
        case 8:
        case 9:
            return 0;
        default:
            return 2;
        }
    }
    // The pixel size sets the copy unit: 4 bytes for formats 0, 5 and 6, 3 for format 1, 2 for
    // formats 2 to 4.
    switch (source.format) {
    case 0:
    case 5:
    case 6:
        return FlipMember<4>(mode, destination, source);
    case 1:
        return FlipMember<3>(mode, destination, source);
    case 2:
    case 3:
    case 4:
        return FlipMember<2>(mode, destination, source);
    case 8:
    case 9:
        return LFlipPlanar(mode, destination, source);
    default:
        return 2;
    }
}

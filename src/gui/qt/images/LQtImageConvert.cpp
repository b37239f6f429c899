/*
 * Converts pictures between Qt's QImage and the program's LBitmap in both directions.
 * LBitmapFromQImage fills a top-down BGRA32 bitmap, reusing the target's storage when it already
 * has that format and size, and returns 0 on success, 1 when the context asks to stop and 2 for an
 * empty, oversized or unconvertible picture. LBitmapCreateQImage copies a top-down bitmap row by
 * row into a QImage of the matching layout. LImageToQImage first flips a bottom-up bitmap into a
 * copy. The stop request is checked between rows, so a stopped conversion leaves the target partly
 * written.
 */
#include "gui/qt/images/LQtImageConvert.h"

#include "foundation/threads/LLocalProcessContext.h"
#include "foundation/threads/LProcessContext.h"
#include "gui/graphics/LBitmap.h"
#include "gui/graphics/LBitmapFlip.h"

#include <cstring>

namespace {

bool EnsureTarget(LBitmap& target, int32_t w, int32_t h)
{
    // The target is kept only if it is valid, BGRA32, of the same size and with plane mode 0;
    // otherwise it is allocated anew from a fresh descriptor.
    if (LBitmapIsValid(target) && target.format == LPixelFormatBGRA32 && target.width == w &&
        target.height == h && target.planeMode == 0)
        return true;
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = w;
    descriptor.height = h;
    LBitmapInitLayout(descriptor);
    LBitmapAllocate(target, descriptor);
    return LBitmapIsValid(target);
}

} // namespace

int LBitmapFromQImage(LProcessContext& context, LBitmap& target, const QImage& image)
{
    if (context.IsStopRequested())
        return 1;
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return 2;
    const int32_t w = image.width();
    const int32_t h = image.height();
    // The product is taken in 64 bits so large sizes cannot wrap: 70000 x 70000 is 4.9 billion.
    if (uint64_t(w) * uint64_t(h) > LBitmapMaxPixels)
        return 2;
    // Format 0 is QImage's ARGB32 in memory (straight alpha, little-endian
    // 0xAARRGGBB); every other layout, premultiplied, indexed, 16 bits a
    // channel or CMYK, goes through Qt's own conversion. That includes
    // 1-bit and 4-bit pictures, which a converter limited to 8 to 64 bits a
    // pixel would refuse: Qt reads them whole, and a picture the user chose
    // is not turned away for the depth it was stored in.
    QImage converted;
    const QImage* source = &image;
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64 ||
        format == QImage::Format_RGBA64_Premultiplied) {
        // Qt's own narrowing of 16-bit samples truncates; round them instead.
        const QImage straight = format == QImage::Format_RGBA64_Premultiplied
                                    ? image.convertToFormat(QImage::Format_RGBA64)
                                    : image;
        if (straight.isNull() || !EnsureTarget(target, w, h))
            return 2;
        target.bottomUp = 0;
        // The dots per metre are carried over, and 0 is stored when Qt reports none.
        target.resolutionX = image.dotsPerMeterX() > 0 ? uint32_t(image.dotsPerMeterX()) : 0;
        target.resolutionY = image.dotsPerMeterY() > 0 ? uint32_t(image.dotsPerMeterY()) : 0;
        const bool opaque = format == QImage::Format_RGBX64;
        for (int32_t r = 0; r < h; ++r) {
            if (context.IsStopRequested())
                return 1;
            const auto* in = reinterpret_cast<const uint16_t*>(straight.constScanLine(r));
            uint8_t* out = target.Row(r);
            for (int32_t x = 0; x < w; ++x, in += 4, out += 4) {
                // RGBA64 keeps R, G, B, A samples in memory, which are written as B, G, R, A.
                // Adding 128 before dividing by 257 rounds: 0x8080 (32896) gives 33024 / 257,
                // which is 128, and 0xFFFF gives 255.
                out[0] = uint8_t((uint32_t(in[2]) + 128) / 257);
                out[1] = uint8_t((uint32_t(in[1]) + 128) / 257);
                out[2] = uint8_t((uint32_t(in[0]) + 128) / 257);
                // RGBX64 carries no alpha, so the byte is forced to full.
                out[3] = opaque ? 0xFF : uint8_t((uint32_t(in[3]) + 128) / 257);
            }
        }
        return 0;
    }
    // ARGB32 and RGB32 already have the byte order of format 0. Any other layout is converted, to
    // ARGB32 when it has an alpha channel and to RGB32 when it does not.
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32) {
        converted =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (converted.isNull())
            return 2;
        source = &converted;
    }
    if (!EnsureTarget(target, w, h))
        return 2;
    target.bottomUp = 0;
    target.resolutionX = image.dotsPerMeterX() > 0 ? uint32_t(image.dotsPerMeterX()) : 0;
    target.resolutionY = image.dotsPerMeterY() > 0 ? uint32_t(image.dotsPerMeterY()) : 0;
    const bool opaque = source->format() == QImage::Format_RGB32;
    for (int32_t r = 0; r < h; ++r) {
        if (context.IsStopRequested())
            return 1;
        uint8_t* out = target.Row(r);
        // Each row is copied on its own because the QImage's scanline stride and the bitmap's row
        // need not match; only the w * 4 pixel bytes are copied.
        std::memcpy(out, source->constScanLine(r), uint64_t(w) * 4);
        // The fourth byte of an RGB32 pixel is forced to 0xFF so the bitmap reads as opaque.
        if (opaque)
            for (int32_t x = 0; x < w; ++x)
                out[uint64_t(x) * 4 + 3] = 0xFF;
    }
    return 0;
}

QImage LBitmapCreateQImage(const LBitmap& bitmap, bool opaque)
{
    if (!LBitmapIsValid(bitmap))
        return QImage();
    QImage::Format format;
    switch (bitmap.format) {
    case LPixelFormatBGRA32:
    // Raw32 words are handed over as if they were BGRA.
    case LPixelFormatRaw32:
        format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32;
        break;
    case LPixelFormatBGR24:
        format = QImage::Format_BGR888;
        break;
    case LPixelFormatRGB555:
        format = QImage::Format_RGB555;
        break;
    case LPixelFormatRGBA32:
        format = opaque ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888;
        break;
    default:
        // Formats without a matching image layout (5-6-5, alpha bit, raw,
        // planar and grey samples) have no image form.
        return QImage();
    }
    QImage image(bitmap.width, bitmap.height, format);
    if (image.isNull())
        return image;
    // Only each row's pixel bytes are copied: a 100-pixel BGR24 row is 300 bytes, and the rest of
    // each scanline is left as QImage allocated it.
    const uint64_t rowBytes = uint64_t(bitmap.width) * LPixelFormatBytes(bitmap.format);
    for (int32_t r = 0; r < bitmap.height; ++r) {
        uchar* out = image.scanLine(r);
        std::memcpy(out, bitmap.Row(r), rowBytes);
        // Opaque 32-bit layouts get their alpha byte set to 0xFF after the copy.
        if (format == QImage::Format_RGB32)
            for (int32_t x = 0; x < bitmap.width; ++x)
                out[x * 4 + 3] = 0xFF;
        else if (format == QImage::Format_RGBX8888)
            for (int32_t x = 0; x < bitmap.width; ++x)
                out[x * 4 + 3] = 0xFF;
        else if (format == QImage::Format_RGB555)
            for (int32_t x = 0; x < bitmap.width; ++x)
                out[x * 2 + 1] &= 0x7F; // Qt wants the unused top bit clear
    }
    return image;
}

QImage LImageToQImage(const LBitmap& bitmap, bool opaque)
{
    // A top-down bitmap goes straight across. A bottom-up one is flipped vertically into a
    // same-sized copy, which is then marked top-down.
    if (!bitmap.bottomUp)
        return LBitmapCreateQImage(bitmap, opaque);
    LBitmap upright;
    LBitmapAllocate(upright, bitmap);
    if (!LBitmapIsValid(upright))
        return QImage();
    // The flip runs with a context of its own.
    LLocalProcessContext never;
    if (LBitmapFlipCopy(LFlipVertical, never, upright, bitmap) != 0)
        return QImage();
    upright.bottomUp = 0;
    return LBitmapCreateQImage(upright, opaque);
}

// qd-image info IN: KEY=VALUE lines describing the picture.

#include "QdImageCommand.h"
#include "QdImageSupport.h"

#include "foundation/files/LBufferedFile.h"
#include "gui/graphics/LBmpDecoder.h"

#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Any value other than none, rle8 or rle4 is reported as "bitfields".
const char* CompressionName(uint32_t compression)
{
    switch (compression) {
    case LBmpCompressionNone:
        return "none";
    case LBmpCompressionRle8:
        return "rle8";
    case LBmpCompressionRle4:
        return "rle4";
    default:
        return "bitfields";
    }
}

// Every other kind the program reads (JPEG, PNG, GIF, TIFF, WebP and the
// rest of Qt's readers): what Qt's reader tells from the headers, without
// decoding.
int PlatformInfo(const char* in)
{
    // With auto-transform off, the reported size is the stored one, not one rotated by orientation
    // metadata.
    QImageReader reader(QString::fromLocal8Bit(in));
    reader.setAutoTransform(false);
    const QByteArray kind = reader.format();
    // An empty format means Qt could not tell the kind from the content. A kind outside the
    // supported list is refused as well.
    if (kind.isEmpty() || !QImageReader::supportedImageFormats().contains(kind))
        return QdImageRefused(in, "not a picture the program reads");
    const QSize size = reader.size();
    if (!size.isValid())
        return QdImageRefused(in, reader.errorString().toUtf8().constData());
    const QPixelFormat format = QImage::toPixelFormat(reader.imageFormat());
    // The resolution is only known once the picture is decoded: not given.
    std::printf("decoder=platform\nwidth=%d\nheight=%d\nbits=%d\n", size.width(), size.height(),
                reader.imageFormat() == QImage::Format_Invalid ? 0 : int(format.bitsPerPixel()));
    return 0;
}

// Reads the headers only: a picture that claims an enormous size is described
// in no more time than a small one.
int RunInfo(int argc, char** argv)
{
    // The command takes exactly one argument, IN.
    if (argc != 2)
        return QdFail("usage: info IN");
    const char* in = argv[1];
    LBufferedFile file;
    std::string why;
    if (!QdOpenPicture(in, file, why))
        return QdFail("%s: %s", in, why.c_str());
    uint8_t magic[2] = {};
    // Only the two bytes "BM" send the file down the BMP path. Any other file is closed, and Qt's
    // reader opens the path itself.
    if (file.Read(magic, 2) != 2 || magic[0] != 'B' || magic[1] != 'M') {
        file.Close();
        return PlatformInfo(in);
    }
    // The descriptor is rewound and the buffered bytes dropped, so the header readers start at
    // byte 0.
    lseek(file.fd, 0, SEEK_SET);
    file.Discard();
    LImageDecodeRequest request;
    request.file = &file;
    LBmpFileHeader fileHeader;
    LBmpInfoHeader header;
    if (LReadBmpFileHeader(request, fileHeader) != 0 || LBmpReadInfoHeader(request, header) != 0)
        return QdImageRefused(in, request.failure[0] ? request.failure : "the headers are cut short");
    // A negative height marks a top-down picture, and its magnitude is printed. The widening to
    // long long keeps the negation from overflowing. For example, height -100 prints height=100
    // and topdown=1.
    std::printf("decoder=bmp\nwidth=%d\nheight=%lld\nbits=%u\nxres=%u\nyres=%u\n", header.width,
                header.height < 0 ? -static_cast<long long>(header.height)
                                  : static_cast<long long>(header.height),
                header.bitCount, header.xResolution, header.yResolution);
    uint32_t masks[4] = {header.masks[0], header.masks[1], header.masks[2], header.masks[3]};
    // A 40-byte header with bitfields keeps its three masks just after the header, as
    // little-endian 32-bit words. The bytes 00 F8 00 00 give 0x0000F800.
    if (header.compression == LBmpCompressionBitFields && header.headerSize == 40) {
        uint8_t extra[12];
        if (file.Read(extra, 12) != 12)
            return QdFail("%s: headers changed while reading", in);
        for (int i = 0; i < 3; ++i)
            masks[i] = extra[4 * i] | (uint32_t(extra[4 * i + 1]) << 8) | (uint32_t(extra[4 * i + 2]) << 16) |
                       (uint32_t(extra[4 * i + 3]) << 24);
    } else if (header.compression == LBmpCompressionNone) {
        // An uncompressed 16-bit picture is described with the 5-5-5 masks. Other depths show zero
        // masks.
        masks[0] = masks[1] = masks[2] = masks[3] = 0;
        if (header.bitCount == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        }
    } else if (header.compression != LBmpCompressionBitFields) {
        // RLE pictures have no masks, so all four print as zero.
        masks[0] = masks[1] = masks[2] = masks[3] = 0;
    }
    std::printf("header=%u\ncompression=%s\ncolours=%u\ntopdown=%d\nmasks=0x%08x 0x%08x 0x%08x 0x%08x\n",
                header.headerSize, CompressionName(header.compression),
                header.bitCount <= 8 ? header.coloursUsed : 0, header.height < 0 ? 1 : 0, masks[0], masks[1],
                masks[2], masks[3]);
    return 0;
}

QdRegistrar reg("info", "info IN", &RunInfo);

} // namespace

/*
 * Decodes pictures with Qt's image readers, from an open file or a block of memory, into an
 * LBitmap. Each source is wrapped in a random-access QIODevice, its kind is found from the
 * content, its size is checked against the pixel limit, and the decoded QImage goes through
 * LBitmapFromQImage. The four entry points differ only in the source and in whether content
 * starting with "BM" is taken. On a failure other than a stop, the target's pixels are discarded
 * and a message is left in the request. LLoadPictureFile opens a regular file and chains the
 * platform decoder with the program's own BMP decoder, choosing which failure message to report.
 */
#include "gui/qt/images/LQtImageDecode.h"

#include "foundation/files/LBufferedFile.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/threads/LProcessContext.h"
#include "gui/graphics/LBitmap.h"
#include "gui/graphics/LBmpDecoder.h"
#include "gui/qt/images/LQtImageConvert.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A random-access view of the request's source: the file is read with
// positioned reads so the reader's own position never moves, memory is
// read in place.
class SourceDevice : public QIODevice
{
public:
    // A file-backed device leaves base_ null, which is how readData tells the two sources apart.
    SourceDevice(int fd, uint64_t size) : fd_(fd), size_(size) {}
    SourceDevice(const uint8_t* base, uint64_t size) : base_(base), size_(size) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(size_); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // pos() is the QIODevice's own position, so reads never move the descriptor's offset. A
        // read at or past the end gives 0, meaning end of data.
        const uint64_t at = uint64_t(pos());
        if (at >= size_ || maxSize <= 0)
            return 0;
        const uint64_t n = std::min<uint64_t>(uint64_t(maxSize), size_ - at);
        if (base_ != nullptr) {
            std::memcpy(data, base_ + at, n);
            return qint64(n);
        }
        uint64_t done = 0;
        // pread may return fewer bytes than asked for. EINTR is retried, while end of file or an
        // error stops with what was read so far.
        while (done < n) {
            const ssize_t got = pread(fd_, data + done, n - done, off_t(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += uint64_t(got);
        }
        // The result is -1 only when nothing was read though bytes were wanted; a short read
        // returns its count.
        return done == 0 && n > 0 ? -1 : qint64(done);
    }
    // The device is read-only: writes always fail.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int fd_ = -1;
    const uint8_t* base_ = nullptr;
    uint64_t size_ = 0;
};

// LLoadPictureFile compares this exact text to tell "Qt does not take this kind" from other
// failures.
constexpr const char* kNotForThePlatform = "not a picture the platform decoder reads";

// Bitmap files go to our own decoder first (it keeps the exact pixels and
// the file's own alpha rules); Qt sees them only when ours declined.
bool IsBitmapFile(const uint8_t* head, size_t n)
{
    return n >= 2 && head[0] == 'B' && head[1] == 'M';
}

// The kind Qt finds in the content, among those its readers decode (every
// image-format plugin installed: TIFF and WebP as well as JPEG, PNG and GIF).
QByteArray KindOf(QIODevice& device, bool takeBitmaps)
{
    uint8_t head[2] = {};
    // peek reads the first two bytes without moving the position, and a source shorter than two
    // bytes is never treated as a bitmap.
    const qint64 got = device.peek(reinterpret_cast<char*>(head), sizeof head);
    if (!takeBitmaps && IsBitmapFile(head, got > 0 ? size_t(got) : 0))
        return {};
    // imageFormat reads from the device, so the device is rewound before a reader uses it. A kind
    // that no installed reader lists counts as unknown.
    const QByteArray kind = QImageReader::imageFormat(&device).toLower();
    device.seek(0);
    if (kind.isEmpty() || !QImageReader::supportedImageFormats().contains(kind))
        return {};
    return kind;
}

int DecodeFrom(QIODevice& device, LProcessContext& context, LImageDecodeRequest& request, bool takeBitmaps)
{
    const QByteArray kind = KindOf(device, takeBitmaps);
    if (kind.isEmpty())
        return request.Fail("%s", kNotForThePlatform);
    QImageReader reader(&device, kind);
    // The reader keeps the kind already found and applies no stored orientation, so pixels come
    // out as stored.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // A maxPixels of 0 means the default limit. For example, 10000 x 10000 is 100,000,000 and is
    // refused when maxPixels is 50,000,000. When the reader gives no size, this check is skipped
    // and only LBitmapFromQImage's default limit applies.
    const uint64_t limit = request.maxPixels ? request.maxPixels : LBitmapMaxPixels;
    if (size.isValid() && uint64_t(size.width()) * uint64_t(size.height()) > limit)
        return request.Fail("%d x %d pixels is more than the limit of %llu", size.width(), size.height(),
                            static_cast<unsigned long long>(limit));
    // The stop request is checked on both sides of the slow read.
    if (context.IsStopRequested())
        return LImageStopped;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return request.Fail("%s: %s", kind.constData(), reader.errorString().toUtf8().constData());
    if (context.IsStopRequested())
        return LImageStopped;
    // A result of 2 becomes a failure with a message, 1 is passed through unchanged, and 0 records
    // the depth of the decoded QImage, not that of the file.
    const int result = LBitmapFromQImage(context, *request.target, image);
    if (result == 2)
        return request.Fail("%d x %d picture cannot be converted", image.width(), image.height());
    if (result == 0)
        request.bitsPerPixel = uint32_t(image.depth());
    return result;
}

int Finish(LImageDecodeRequest& request, int result)
{
    // A stopped decode keeps whatever pixels were written, and nothing is discarded without a
    // target.
    if (result != 0 && request.target != nullptr && result != LImageStopped)
        LBitmapDiscardPixels(*request.target);
    return result;
}

} // namespace

namespace {

int DecodeFile(LProcessContext& context, LImageDecodeRequest& request, bool takeBitmaps)
{
    if (context.IsStopRequested())
        return LImageStopped;
    // Past the stop check, the output fields are cleared first so that no values from an earlier
    // request are left behind.
    request.bitsPerPixel = 0;
    request.failure[0] = '\0';
    if (request.target == nullptr || request.file == nullptr || request.file->fd < 0)
        return request.Fail("no file or target");
    struct stat info;
    // When fstat fails the size is 0, the device reads nothing, and the decode fails as an unknown
    // kind.
    const uint64_t size = fstat(request.file->fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    SourceDevice device(request.file->fd, size);
    if (!device.open(QIODevice::ReadOnly))
        return Finish(request, request.Fail("cannot read the file"));
    return Finish(request, DecodeFrom(device, context, request, takeBitmaps));
}

int DecodeMemory(LProcessContext& context, LImageDecodeRequest& request, bool takeBitmaps)
{
    if (context.IsStopRequested())
        return LImageStopped;
    request.bitsPerPixel = 0;
    request.failure[0] = '\0';
    if (request.target == nullptr)
        return request.Fail("no target");
    // The memory is read in place, so it must stay valid for the whole call.
    SourceDevice device(request.memory.base, request.memory.size);
    if (!device.open(QIODevice::ReadOnly))
        return Finish(request, request.Fail("cannot read the data"));
    return Finish(request, DecodeFrom(device, context, request, takeBitmaps));
}

} // namespace

int LImageDecodeFromFile(LProcessContext& context, LImageDecodeRequest& request)
{
    // The platform decoder only; bitmap content is declined as an unknown kind.
    return DecodeFile(context, request, false);
}

int LImageDecodeFromMemory(LProcessContext& context, LImageDecodeRequest& request)
{
    return DecodeMemory(context, request, false);
}

int LImageDecodeBitmapFromFile(LProcessContext& context, LImageDecodeRequest& request)
{
    // The platform decoder with bitmap content accepted.
    return DecodeFile(context, request, true);
}

int LImageDecodeBitmapFromMemory(LProcessContext& context, LImageDecodeRequest& request)
{
    return DecodeMemory(context, request, true);
}

int LDecodeJpegFile(LProcessContext& context, LImageDecodeRequest& request)
{
    context.MessageLevelF(0, "Decoding %s image", "JPEG");
    return LImageDecodeFromFile(context, request);
}

int LDecodePngFile(LProcessContext& context, LImageDecodeRequest& request)
{
    context.MessageLevelF(0, "Decoding %s image", "PNG");
    return LImageDecodeFromFile(context, request);
}

int LLoadPictureFile(LProcessContext& context, const char* path, LBitmap& target, LPictureDecoder* used,
                     char* failure, size_t failureSize, uint32_t* bitsPerPixel)
{
    // This stays None unless a decoder succeeds.
    if (used)
        *used = LPictureDecoder::None;
    // Copies the text into the caller's buffer, truncated to its size, and returns LImageFailed.
    auto fail = [&](const char* text) {
        if (failure && failureSize)
            std::snprintf(failure, failureSize, "%s", text);
        return LImageFailed;
    };
    // Only a regular file is a picture: the open of a FIFO picked in its
    // place would wait for a writer for good, a device would be read as if
    // it were one.
    mode_t found = 0;
    LBufferedFile file(LOpenRegularFile(path, O_RDONLY, 0, &found));
    if (file.fd < 0) {
        // Any other errno is reported as its system text. ENODEV and EISDIR mean the path is not a
        // regular file, and the message names the type that was found.
        if (errno != ENODEV && errno != EISDIR)
            return fail(std::strerror(errno));
        char what[96];
        std::snprintf(what, sizeof what, "%s, not a picture file", LFileTypeName(found));
        return fail(what);
    }
    // A writer holding the file keeps it for a while at most; after that
    // the picture is read anyway.
    LFileLockWait(file.fd, LOCK_SH | LOCK_NB, 3000);
    LImageDecodeRequest request;
    request.file = &file;
    request.target = &target;
    // The platform decoder comes first, leaving bitmap content to the BMP decoder.
    int result = LDecodeJpegFile(context, request);
    // A stop ends the chain at once; used is set only on success.
    if (result == LImageDecoded || result == LImageStopped) {
        if (used && result == 0)
            *used = LPictureDecoder::Platform;
    } else {
        char platformFailure[sizeof request.failure];
        // This message is saved before the next attempt overwrites it.
        std::memcpy(platformFailure, request.failure, sizeof platformFailure);
        result = LDecodePngFile(context, request);
        if (result == LImageDecoded) {
            if (used)
                *used = LPictureDecoder::Platform;
        } else if (result != LImageStopped) {
            // True when the first attempt failed for any reason other than Qt not taking the kind,
            // bitmap content included.
            const bool platformKind = std::strcmp(platformFailure, kNotForThePlatform) != 0;
            // Drops buffered bytes and rewinds the descriptor so the BMP decoder starts at offset
            // 0.
            request.file->Discard();
            lseek(file.fd, 0, SEEK_SET);
            result = LDecodeBmpFile(context, request);
            if (result == LImageDecoded && used)
                *used = LPictureDecoder::Bmp;
            if (result == LImageFailed && !platformKind) {
                // A bitmap our decoder declines (a coding it does not do)
                // may still be one the platform reads.
                char bmpFailure[sizeof request.failure];
                std::memcpy(bmpFailure, request.failure, sizeof bmpFailure);
                request.failure[0] = '\0';
                // The platform decoder runs again, this time taking bitmap content.
                result = LImageDecodeBitmapFromFile(context, request);
                if (result == LImageDecoded && used)
                    *used = LPictureDecoder::Platform;
                // When this attempt also fails, the BMP decoder's message is kept.
                if (result == LImageFailed)
                    std::memcpy(request.failure, bmpFailure, sizeof bmpFailure);
            }
            // A picture that Qt refused says more than "not a BMP file".
            if (result == LImageFailed && platformKind)
                std::memcpy(request.failure, platformFailure, sizeof platformFailure);
        }
    }
    // The result is returned unchanged; fail only fills the caller's message, with a default text
    // when the request holds none.
    if (result != 0)
        fail(request.failure[0] ? request.failure : "cannot decode the picture");
    // Written whatever the result: the value from the last attempt, or 0 if that attempt cleared
    // it and failed early.
    if (bitsPerPixel)
        *bitsPerPixel = request.bitsPerPixel;
    return result;
}

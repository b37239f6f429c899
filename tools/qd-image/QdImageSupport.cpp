/*
 * Opens and decodes picture files, and writes bitmaps out as binary PPM or PAM. QdOpenPicture
 * accepts only a path that opens as a regular file and turns a refusal into a readable reason.
 * QdDecodeFile always calls it first. It then either hands the path to the automatic loader or
 * passes the open file to the BMP or the general decoder. QdWritePicture turns the bitmap into
 * byte triples or quads plus a header. It passes both to WriteReplacing, which fills a temporary
 * file beside the target and renames it into place.
 */
#include "QdImageSupport.h"

#include "foundation/files/LBufferedFile.h"
#include "foundation/files/LFile.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LOpenRegularFile.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "gui/graphics/LBmpDecoder.h"
#include "gui/qt/images/LQtImageDecode.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool QdOpenPicture(const char* path, LBufferedFile& file, std::string& why)
{
    // Receives the type of whatever was found at the path, so the message can name it.
    mode_t found = 0;
    // Drops any descriptor the buffered file still held before it is reused.
    file.Close();
    file.fd = LOpenRegularFile(path, O_RDONLY, 0, &found);
    if (file.fd >= 0)
        return true;
    // ENODEV or EISDIR mean something other than a regular file stands at the path; any other
    // errno is reported as it is.
    why = errno == ENODEV || errno == EISDIR ? std::string(LFileTypeName(found)) + ", not a picture file"
                                             : std::strerror(errno);
    return false;
}

namespace {

// Writes the picture beside the name and renames it over the name once it is
// whole: a full disk or a kill in the middle leaves the file that was there
// as it was, never a picture cut short. A FIFO, a device or a folder at the
// name is refused (a FIFO would hold the write until someone read it).
bool WriteReplacing(const char* path, const char* header, const std::vector<uint8_t>& pixels,
                    std::string& error)
{
    char target[PATH_MAX];
    if (!LResolveReplaceTarget(path, target, sizeof target)) {
        // Falls back to ENAMETOOLONG when the resolver fails without setting errno, so the message
        // never reads as success.
        error = std::strerror(errno ? errno : ENAMETOOLONG);
        return false;
    }
    mode_t found = 0;
    if (!LIsReplaceableFile(target, &found)) {
        error = std::string(LFileTypeName(found)) + ", not a file: a picture cannot take its place";
        return false;
    }
    LRemoveStaleFilesBeside(target);
    char temporary[PATH_MAX];
    const int fd = LCreateFileBeside(target, temporary, sizeof temporary, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // A replaced file keeps its permissions.
    struct stat existing;
    // Without an existing file, the temporary keeps the mode it was created with. The mask 07777
    // also carries the setuid, setgid and sticky bits.
    if (stat(target, &existing) == 0)
        fchmod(fd, existing.st_mode & 07777);
    bool ok = LWriteAll(fd, header, std::strlen(header)) && LWriteAll(fd, pixels.data(), pixels.size()) &&
              fdatasync(fd) == 0;
    // errno is read right after the chain, so a failed write or fdatasync keeps its own code
    // before close can change it.
    int code = errno;
    // A close error counts only when nothing failed before, so the first error is the one
    // reported.
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // The temporary sits in the target's folder, so rename replaces the target in one step.
    if (ok && rename(temporary, target) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        // On any failure the temporary is removed and the target is left as it was.
        unlink(temporary);
        error = std::strerror(code);
    }
    return ok;
}

} // namespace

bool QdDecodeFile(const char* path, QdDecoderChoice choice, LBitmap& bitmap, QdDecoded& out)
{
    LLocalProcessContext context;
    LBufferedFile file;
    if (!QdOpenPicture(path, file, out.failure))
        return false;
    if (choice == QdDecoderChoice::Auto) {
        // Closed because the automatic loader opens the path itself; the open above only gives an
        // early reason.
        file.Close();
        char failure[160] = {};
        LPictureDecoder used = LPictureDecoder::None;
        out.result =
            LLoadPictureFile(context, path, bitmap, &used, failure, sizeof failure, &out.bitsPerPixel);
        // usedBmp is set only when the loader reports the BMP decoder.
        out.usedBmp = used == LPictureDecoder::Bmp;
        out.failure = failure;
        // True means only that the file opened. Whether decoding worked is in out.result and
        // out.failure.
        return true;
    }
    LImageDecodeRequest request;
    request.file = &file;
    request.target = &bitmap;
    if (choice == QdDecoderChoice::Bmp) {
        out.result = LDecodeBmpFile(context, request);
        out.usedBmp = true;
    } else {
        out.result = LImageDecodeFromFile(context, request);
    }
    out.bitsPerPixel = request.bitsPerPixel;
    out.failure = request.failure;
    return true;
}

bool QdWritePicture(const LBitmap& bitmap, const std::string& path, std::string& error)
{
    const auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
    };
    const bool pam = endsWith(".pam");
    // Suffixes are compared case-sensitively, so ".PPM" is refused.
    if (!pam && !endsWith(".ppm")) {
        error = "OUT must end in .ppm or .pam";
        return false;
    }
    LPixelIterator it;
    it.Setup(bitmap, 0);
    std::vector<uint8_t> pixels;
    // Three bytes per pixel for PPM, and four for PAM with alpha.
    pixels.reserve(size_t(it.count) * (pam ? 4 : 3));
    const bool grey = bitmap.format == LPixelFormatGrey8;
    while (!it.Done()) {
        uint32_t c = it.Read();
        if (grey)
            c = 0xFF000000u | (c & 0xFF) * 0x010101u;
        // Bytes are taken from the 32-bit value as red (bits 16 to 23), green, then blue, with
        // alpha (top byte) last for PAM.
        pixels.push_back(uint8_t(c >> 16));
        pixels.push_back(uint8_t(c >> 8));
        pixels.push_back(uint8_t(c));
        if (pam)
            pixels.push_back(uint8_t(c >> 24));
        it.Advance();
    }
    char header[160];
    if (pam)
        std::snprintf(header, sizeof header,
                      "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                      bitmap.width, bitmap.height);
    else
        std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", bitmap.width, bitmap.height);
    return WriteReplacing(path.c_str(), header, pixels, error);
}

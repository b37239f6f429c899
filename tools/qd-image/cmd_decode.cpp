// qd-image decode IN OUT [--decoder auto|bmp|platform] [--flip MODE] [--in-place] [--via FORMAT]

#include "QdImageCommand.h"
#include "QdImageSupport.h"

#include "foundation/threads/LLocalProcessContext.h"
#include "gui/graphics/LBitmapFlip.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// No --decoder option arrives as null and means Auto. Unknown text returns false without setting
// `choice`, and the caller stops at once in that case.
bool ParseDecoder(const char* text, QdDecoderChoice& choice)
{
    if (text == nullptr || std::strcmp(text, "auto") == 0)
        choice = QdDecoderChoice::Auto;
    else if (std::strcmp(text, "bmp") == 0)
        choice = QdDecoderChoice::Bmp;
    else if (std::strcmp(text, "platform") == 0)
        choice = QdDecoderChoice::Platform;
    else
        return false;
    return true;
}

// The pixels written into a bitmap of the given format by the iterator's
// writer; the result is that bitmap.
bool ConvertVia(LBitmap& bitmap, int32_t format)
{
    LBitmap via;
    LBitmap descriptor;
    // The descriptor carries only the format and size before LBitmapInitLayout. The new bitmap is
    // allocated from it, so its layout follows the target format and not the source's.
    descriptor.format = format;
    descriptor.width = bitmap.width;
    descriptor.height = bitmap.height;
    LBitmapInitLayout(descriptor);
    LBitmapAllocate(via, descriptor);
    if (!LBitmapIsValid(via))
        return false;
    LPixelIterator from, to;
    from.Setup(bitmap, 0);
    to.SetupWrite(via, 0);
    // The loop copies one pixel at a time. It reads each colour from the source and writes it in
    // the target format, and stops when either iterator runs out.
    while (!from.Done() && !to.Done()) {
        to.WriteColour(from.Read());
        from.Advance();
        to.Advance();
    }
    // The resolution is not in the descriptor, so it is carried over by hand.
    via.resolutionX = bitmap.resolutionX;
    via.resolutionY = bitmap.resolutionY;
    // After the swap, `bitmap` holds the converted pixels. It then takes via's geometry, so its
    // format and stride match those pixels.
    std::swap(bitmap.buffer, via.buffer);
    LBitmapCopyGeometry(bitmap, via);
    return true;
}

int RunDecode(int argc, char** argv)
{
    // IN and OUT must be the first two arguments, and neither may start with '-'.
    if (argc < 3 || argv[1][0] == '-' || argv[2][0] == '-')
        return QdFail("usage: decode IN OUT [--decoder auto|bmp|platform] [--flip MODE] [--in-place] "
                      "[--via FORMAT]");
    const char* in = argv[1];
    const std::string out = argv[2];
    QdDecoderChoice choice;
    if (!ParseDecoder(QdOption(argc, argv, "--decoder"), choice))
        return QdFail("--decoder takes auto, bmp or platform");
    // -1 means the option was not given. --via 7 passes the range check of 1 to 11 but is refused
    // by the second test. Only 1 to 5 and 11 get through.
    long flip = -1, via = -1;
    const char* flipText = QdOption(argc, argv, "--flip");
    if (flipText && !QdNumber(flipText, 0, 3, flip))
        return QdFail("--flip takes 0, 1, 2 or 3");
    const char* viaText = QdOption(argc, argv, "--via");
    if (viaText && (!QdNumber(viaText, 1, 11, via) || (via > 5 && via != 11)))
        return QdFail("--via takes a format 1 to 5 or 11");
    const bool inPlace = QdFlag(argc, argv, "--in-place");
    // Without a flip, an in-place run would have nothing to do in place.
    if (inPlace && flip < 0)
        return QdFail("--in-place needs --flip");

    LBitmap bitmap;
    QdDecoded decoded;
    // A false return is an I/O failure, reported as a plain error. A non-zero result is a refusal
    // of the picture's content, with a fallback reason when the decoder gave none.
    if (!QdDecodeFile(in, choice, bitmap, decoded))
        return QdFail("%s: %s", in, decoded.failure.c_str());
    if (decoded.result != 0)
        return QdImageRefused(in, decoded.failure.empty() ? "cannot decode the picture"
                                                          : decoded.failure.c_str());
    // The conversion runs before the flip, so the flip works on the converted format.
    if (via >= 0 && !ConvertVia(bitmap, int32_t(via)))
        return QdFail("no memory for the format-%ld copy", via);
    if (flip >= 0) {
        LLocalProcessContext context;
        if (inPlace) {
            // The source and the destination are the same bitmap.
            if (LBitmapFlipCopy(int(flip), context, bitmap, bitmap) != 0)
                return QdFail("flip %ld is not supported for format %d", flip, bitmap.format);
        } else {
            // A destination with a wider stride than the source's, so that a
            // flip that steps by the wrong one shows.
            LBitmap descriptor;
            LBitmapCopyGeometry(descriptor, bitmap);
            descriptor.stride = bitmap.stride + 20;
            LBitmap flipped;
            LBitmapAllocate(flipped, descriptor);
            if (!LBitmapIsValid(flipped))
                return QdFail("no memory for the flipped copy");
            if (LBitmapFlipCopy(int(flip), context, flipped, bitmap) != 0)
                return QdFail("flip %ld is not supported for format %d", flip, bitmap.format);
            // The flipped pixels and their wider stride replace the decoded ones, so the writer
            // walks rows by the new stride.
            std::swap(bitmap.buffer, flipped.buffer);
            LBitmapCopyGeometry(bitmap, flipped);
        }
    }
    std::string error;
    if (!QdWritePicture(bitmap, out, error))
        return QdFail("%s: %s", out.c_str(), error.c_str());
    return 0;
}

// The subcommand is registered when the program starts up, before main runs.
QdRegistrar reg("decode",
                "decode IN OUT [--decoder auto|bmp|platform] [--flip MODE] [--in-place] [--via FORMAT]",
                &RunDecode);

} // namespace

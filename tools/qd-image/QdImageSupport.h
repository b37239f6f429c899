#pragma once
// Shared steps of the qd-image subcommands: decoding by the chosen decoder
// and writing a bitmap as a PPM or PAM file.

#include "gui/graphics/LBitmap.h"

class LBufferedFile;

#include <string>

enum class QdDecoderChoice {
    Auto,
    Bmp,
    Platform,
};

struct QdDecoded
{
    int result = 2;
    bool usedBmp = false;
    uint32_t bitsPerPixel = 0;
    std::string failure;
};

// Opens IN for reading when it is a regular file; otherwise false with the
// reason in `why` (a FIFO is refused at once, never waited on for a writer).
bool QdOpenPicture(const char* path, LBufferedFile& file, std::string& why);

// False when the file cannot be opened at all (an I/O error, not a refusal);
// out.failure then says why.
bool QdDecodeFile(const char* path, QdDecoderChoice choice, LBitmap& bitmap, QdDecoded& out);

// Writes the picture top row first: binary P6 for ".ppm", P7 RGB_ALPHA for
// ".pam", whole or not at all (written beside the name, then renamed over
// it); false with the reason in `error` for another suffix or a write error.
bool QdWritePicture(const LBitmap& bitmap, const std::string& path, std::string& error);

#pragma once
// Pictures decoded by Qt's image readers: every kind they recognise by its
// content (JPEG, PNG, GIF, TIFF, WebP and the rest of the installed
// plugins). The load sequence for picture files the user picks
// (gui/graphics/LPictureFile.h: JPEG, then PNG, then our own BMP decoder) is
// built on them. Bitmap files are not handed to Qt by the first two, so every
// bitmap reaches our own decoder whatever its name; one that ours declines
// is offered to Qt last.

#include "gui/graphics/LImageDecodeRequest.h"
#include "gui/graphics/LPictureFile.h"

class LProcessContext;
struct LBitmap;

// The first picture of the request's file (read from its start, without
// moving the reader) or of its memory, into the target as format 0.
// 0 decoded, 1 stopped, 2 refused (the request's failure names why).
int LImageDecodeFromFile(LProcessContext& context, LImageDecodeRequest& request);
int LImageDecodeFromMemory(LProcessContext& context, LImageDecodeRequest& request);

// The same, bitmap files included: for bitmaps our own decoder declined.
int LImageDecodeBitmapFromFile(LProcessContext& context, LImageDecodeRequest& request);
int LImageDecodeBitmapFromMemory(LProcessContext& context, LImageDecodeRequest& request);

// LImageDecodeFromFile with the status text of the kind expected.
int LDecodeJpegFile(LProcessContext& context, LImageDecodeRequest& request);
int LDecodePngFile(LProcessContext& context, LImageDecodeRequest& request);

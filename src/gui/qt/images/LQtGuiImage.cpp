// Pictures for custom-drawn controls, loaded through Qt's image readers.
#include "gui/controls/LPaintContext.h"

#include "foundation/platform/LBundle.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "gui/graphics/LBitmap.h"
#include "gui/qt/images/LQtImageConvert.h"
#include "gui/qt/images/LQtImageResource.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSvgRenderer>

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>

namespace {

std::mutex gFolderLock;
std::string gFolder;

} // namespace

// Looks in this order: a folder set through LSetGuiResourcesFolder, a non-empty QUORIN_RESOURCES
// variable, the platform resources folder plus "/resources", then "/resources" beside the
// executable. Only the first is stored; the others are worked out again on each call, under the
// same lock.
std::string LGetGuiResourcesFolder()
{
    std::lock_guard lock(gFolderLock);
    if (!gFolder.empty())
        return gFolder;
    if (const char* env = std::getenv("QUORIN_RESOURCES"); env && *env)
        return env;
    // Beside the program in a build tree, in <prefix>/share/quorin installed.
    char folder[4096];
    if (LGetResourcesFolder(folder, sizeof folder))
        return std::string(folder) + "/resources";
    return (QCoreApplication::applicationDirPath() + "/resources").toStdString();
}

void LSetGuiResourcesFolder(const std::string& folder)
{
    std::lock_guard lock(gFolderLock);
    // An empty string sends the lookup back to its fallbacks.
    gFolder = folder;
}

namespace {

// Formats whose pixels read back as colours: what the picture decoders give
// (a 24-bit or palette BMP comes as B, G, R bytes) and the 16-bit and grey
// layouts. Raw words and planar samples carry no colour of their own.
bool HasColourReader(int32_t format)
{
    switch (format) {
    case LPixelFormatBGRA32:
    case LPixelFormatBGR24:
    case LPixelFormatRGB565:
    case LPixelFormatARGB1555:
    case LPixelFormatRGB555:
    case LPixelFormatRGBA32:
    case LPixelFormatGrey8:
        return true;
    default:
        return false;
    }
}

} // namespace

bool LGuiImage::CreateFromBitmap(const LBitmap* bitmap, bool opaque)
{
    // Release comes first, so any earlier pixels, native form and vector source are dropped even
    // when this call fails.
    Release();
    if (bitmap == nullptr || !LBitmapIsValid(*bitmap) || !HasColourReader(bitmap->format))
        return false;
    // Drawing wants format 0 with its top row first; anything else is
    // converted pixel by pixel, so a picture of any depth can be shown.
    if (bitmap->format == LPixelFormatBGRA32 && !bitmap->bottomUp) {
        LBitmapAllocate(bitmap_, *bitmap);
        if (!LBitmapIsValid(bitmap_))
            return false;
        // The fast path copies the pixels as they are, keeping the source's layout.
        LBitmapCopy(bitmap_, *bitmap);
        opaque_ = opaque;
        return true;
    }
    LBitmap descriptor;
    descriptor.format = LPixelFormatBGRA32;
    descriptor.width = bitmap->width;
    descriptor.height = bitmap->height;
    descriptor.resolutionX = bitmap->resolutionX;
    descriptor.resolutionY = bitmap->resolutionY;
    LBitmapInitLayout(descriptor);
    LBitmapAllocate(bitmap_, descriptor);
    if (!LBitmapIsValid(bitmap_)) {
        bitmap_.Reset();
        return false;
    }
    LPixelIterator from;
    // The source is read in its own format and written as colours into the new BGRA32 bitmap, one
    // pixel a step, with both iterators advancing together until the source is done.
    from.Setup(*bitmap, 0);
    LPixelIterator to;
    to.SetupWrite(bitmap_, 0);
    const bool grey = bitmap->format == LPixelFormatGrey8;
    while (!from.Done()) {
        uint32_t colour = from.Read();
        if (grey)
            colour = 0xFF000000u | (colour & 0xFF) * 0x010101u;
        to.WriteColour(colour);
        from.Advance();
        to.Advance();
    }
    opaque_ = opaque;
    return true;
}

bool LGuiImage::LoadFile(const char* path)
{
    Release();
    if (path == nullptr)
        return false;
    // QImage picks its reader from the file, and a missing or unreadable file gives a null image.
    QImage image(QString::fromUtf8(path));
    if (image.isNull())
        return false;
    LLocalProcessContext context;
    // Success only when the conversion returns 0; opaque_ stays false from Release.
    return LBitmapFromQImage(context, bitmap_, image) == 0;
}

namespace {

bool LoadFirstOf(LGuiImage& image, const char* name, std::initializer_list<const char*> types)
{
    if (name != nullptr) {
        const QString folder = QString::fromStdString(LGetGuiResourcesFolder());
        for (const char* type : types) {
            // The path is folder/type/name.type: name "7" and type "png" give folder/png/7.png.
            // The first file that exists decides, and its load result is returned even when
            // loading fails, without trying later types.
            const QString path = QString("%1/%2/%3.%2").arg(folder, type, QString::fromUtf8(name));
            if (QFileInfo::exists(path))
                return image.LoadFile(path.toUtf8().constData());
        }
        // With no raster file, a valid SVG of that name is rendered at its default size,
        // converted, and its path is kept as the vector source.
        const QString svg = QString("%1/svg/%2.svg").arg(folder, QString::fromUtf8(name));
        QSvgRenderer renderer(svg);
        if (QFileInfo::exists(svg) && renderer.isValid()) {
            const QImage drawn = LQtRenderSvgFile(svg, renderer.defaultSize());
            LLocalProcessContext context;
            LBitmap bitmap;
            if (!drawn.isNull() && LBitmapFromQImage(context, bitmap, drawn) == 0 &&
                image.CreateFromBitmap(&bitmap, false)) {
                image.SetVectorSource(svg.toStdString());
                return true;
            }
        }
    }
    // Every failure path ends here, so a failed lookup leaves the image empty.
    image.Release();
    return false;
}

} // namespace

bool LGuiImage::LoadResource(const char* name)
{
    // Tries TIFF, then ICNS, then PNG, then SVG.
    return LoadFirstOf(*this, name, {"tiff", "icns", "png"});
}

bool LGuiImage::LoadResourceOfType(const char* name)
{
    // Tries a cursor file first, then TIFF, PNG, JPEG and SVG.
    return LoadFirstOf(*this, name, {"cur", "tiff", "png", "jpg"});
}

bool LGuiIcon::Load(int id)
{
    // The id is used as a decimal name. size is the loaded width, and it is 0 when loading failed,
    // because GetSize then reports 0.
    const bool loaded = image.LoadResource(std::to_string(id).c_str());
    int w = 0;
    image.GetSize(&w, nullptr);
    size = w;
    return loaded;
}

void LGuiImage::Release()
{
    bitmap_.Reset();
    native_.reset();
    vector_.clear();
    opaque_ = false;
}

bool LGuiImage::GetSize(int* w, int* h) const
{
    int rw = 0, rh = 0;
    bool ok = HasImage();
    // An explicit width_ and height_ override the bitmap's size only when both are at least 1.
    // Without an image both outputs are 0, and a null output pointer is skipped.
    if (width_ >= 1 && height_ >= 1 && ok) {
        rw = width_;
        rh = height_;
    } else if (ok) {
        rw = bitmap_.width;
        rh = bitmap_.height;
    }
    if (w)
        *w = rw;
    if (h)
        *h = rh;
    return ok;
}

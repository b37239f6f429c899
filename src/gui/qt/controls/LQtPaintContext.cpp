/*
 * Implements the toolkit-neutral paint context on a QPainter. Each drawing call first returns if
 * the painter is null or the rectangle is empty, then turns the library's rectangles, colours and
 * pens into Qt values and draws. Calls that change the pen, brush, opacity or clip do so inside a
 * painter save/restore, so nothing leaks into the next call. Text calls rebuild the font from the
 * stored font and scale each time. The transform calls convert between the painter's world
 * transform and device pixels using the device's pixel ratio. A bitmap subclass owns an image over
 * a caller's pixel plane and a painter on it; LBitmapPaintBegin creates it and LBitmapPaintEnd
 * deletes it.
 */
#include "gui/qt/controls/LQtPaintContext.h"

#include "foundation/text/LUtf8.h"
#include "gui/qt/images/LQtImageConvert.h"
#include "gui/qt/images/LQtImageResource.h"
#include "gui/qt/text/LQtTextManagerImpl.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <vector>

#include <algorithm>
#include <cmath>

// Each channel is shifted down 8 bits, so 0xFF00 becomes 255. Alpha is clamped to 0..255, so 300
// draws as 255.
QColor LQtColor(LRGBColor colour, int alpha)
{
    return QColor(colour.red >> 8, colour.green >> 8, colour.blue >> 8, std::clamp(alpha, 0, 255));
}

// Converts only when the image's native cache is empty, then stores the result there for later
// calls. An image with no picture gets a shared empty image and leaves the cache unset.
const QImage& LQtImageOf(const LGuiImage& image)
{
    static const QImage empty;
    auto& cache = image.NativeCache();
    if (!cache) {
        if (!image.HasImage())
            return empty;
        cache = std::make_shared<QImage>(LImageToQImage(image.Bitmap(), image.Opaque()));
    }
    return *static_cast<QImage*>(cache.get());
}

LQtPaintContext::LQtPaintContext(QPainter* painter, double scale, bool widgetTarget)
    : painter_(painter), scale_(scale), widgetTarget_(widgetTarget)
{
    // The default text size until SetFont replaces the font.
    font_.size = 13;
}

// Only a widget target reports the widget's whole size times the scale; a scale below 1 counts as
// 1. For example, a 200 by 100 widget at scale 1.5 gives 300 by 150. Any other target asks the
// base class.
void LQtPaintContext::GetPixelSize(int* w, int* h) const
{
    const QWidget* view =
        widgetTarget_ && painter_ ? dynamic_cast<const QWidget*>(painter_->device()) : nullptr;
    if (view == nullptr) {
        LPaintContext::GetPixelSize(w, h);
        return;
    }
    const double scale = scale_ > 1 ? scale_ : 1;
    if (w)
        *w = static_cast<int>(view->width() * scale);
    if (h)
        *h = static_cast<int>(view->height() * scale);
}

// Sets the painter's opacity outside any save, so it holds for all later drawing until changed or
// restored.
void LQtPaintContext::SetAlpha(float alpha)
{
    if (painter_)
        painter_->setOpacity(std::clamp(alpha, 0.0f, 1.0f));
}

// The fields are copied as they are; a zero or negative width makes an empty QRect.
static QRect ToQ(const LPaintRect& r)
{
    return QRect(r.x, r.y, r.w, r.h);
}

void LQtPaintContext::FillRect(const LPaintRect& r, LRGBColor colour, int alpha)
{
    if (painter_ && r.w > 0 && r.h > 0)
        painter_->fillRect(ToQ(r), LQtColor(colour, alpha));
}

// The gradient's end points are in painter units and do not depend on r. Both colours are opaque.
void LQtPaintContext::GradientFillRect(const LPaintRect& r, LRGBColor from, LRGBColor to, int x0, int y0,
                                       int x1, int y1)
{
    if (!painter_ || r.w <= 0 || r.h <= 0)
        return;
    QLinearGradient gradient(x0, y0, x1, y1);
    gradient.setColorAt(0, LQtColor(from));
    gradient.setColorAt(1, LQtColor(to));
    painter_->fillRect(ToQ(r), gradient);
}

// The Clear mode makes the pixels fully transparent. The previous mode is put back, so later fills
// blend normally.
void LQtPaintContext::ClearRect(const LPaintRect& r)
{
    if (!painter_ || widgetTarget_)
        return;
    const auto mode = painter_->compositionMode();
    painter_->setCompositionMode(QPainter::CompositionMode_Clear);
    painter_->fillRect(ToQ(r), Qt::transparent);
    painter_->setCompositionMode(mode);
}

// For axis-aligned lines, the last pixel is left out. Vertical example: y0=2 and y1=6 fill rows
// 2..5. Horizontal example: x0=10 and x1=4 fill columns 5..10. half centres thick pens: width 3
// gives half 1, so columns x0-1..x0+1; width 2 gives half 0, so the pen grows right.
void LQtPaintContext::DrawLine(const LGuiPen& pen, int x0, int y0, int x1, int y1)
{
    if (!painter_ || pen.width < 1)
        return;
    const QColor colour = LQtColor(pen.colour, pen.alpha);
    // Axis-aligned lines (all the controls draw) are exact pixel runs.
    if ((x0 == x1 || y0 == y1) && !pen.dashed) {
        const int half = (pen.width - 1) / 2;
        if (x0 == x1) {
            const int a = std::min(y0, y1 == y0 ? y0 : (y1 > y0 ? y1 - 1 : y1 + 1));
            const int b = std::max(y0, y1 == y0 ? y0 : (y1 > y0 ? y1 - 1 : y1 + 1));
            // A zero-length line draws nothing.
            if (y1 == y0)
                return;
            painter_->fillRect(QRect(x0 - half, a, pen.width, b - a + 1), colour);
        } else {
            const int a = std::min(x0, x1 > x0 ? x1 - 1 : x1 + 1);
            const int b = std::max(x0, x1 > x0 ? x1 - 1 : x1 + 1);
            painter_->fillRect(QRect(a, y0 - half, b - a + 1, pen.width), colour);
        }
        return;
    }
    // Qt measures dashes in pen widths, so dividing by the width gives 3-pixel dashes and 2-pixel
    // gaps at any width.
    QPen qpen(colour, pen.width, pen.dashed ? Qt::CustomDashLine : Qt::SolidLine, Qt::FlatCap);
    if (pen.dashed)
        qpen.setDashPattern({3.0 / pen.width, 2.0 / pen.width});
    painter_->save();
    painter_->setPen(qpen);
    // The end pixel is left out: the end moves back one pixel along the main axis.
    const double dx = x1 - x0, dy = y1 - y0;
    const double major = std::max(std::fabs(dx), std::fabs(dy));
    // Example: (0,0) to (10,4) has major 10, so the end becomes (9, 3.6).
    const double ex = major > 0 ? x1 - dx / major : x1, ey = major > 0 ? y1 - dy / major : y1;
    // The half-pixel offset runs the line through pixel centres.
    painter_->drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(ex + 0.5, ey + 0.5));
    painter_->restore();
}

// Top row: columns x..x+w-1. Sides: rows y+1..y+h-2. A 4 by 3 frame draws rows 0 and 2 whole, and
// only row 1 at each side. h > 2 and w > 1 avoid zero-length sides and a right side drawn over the
// left. DrawLine does the null-painter check.
void LQtPaintContext::FrameRect(const LPaintRect& r, const LGuiPen& pen)
{
    if (r.w <= 0 || r.h <= 0)
        return;
    // The sides stop short of the corners, which the top and bottom draw:
    // a see-through pen covers every pixel once.
    DrawLine(pen, r.x, r.y, r.x + r.w, r.y);
    if (r.h > 1)
        DrawLine(pen, r.x, r.y + r.h - 1, r.x + r.w, r.y + r.h - 1);
    if (r.h > 2) {
        DrawLine(pen, r.x, r.y + 1, r.x, r.y + r.h - 1);
        if (r.w > 1)
            DrawLine(pen, r.x + r.w - 1, r.y + 1, r.x + r.w - 1, r.y + r.h - 1);
    }
}

void LQtPaintContext::FillRoundedRect(const LPaintRect& r, int radius, LRGBColor colour)
{
    if (!painter_ || r.w <= 0 || r.h <= 0)
        return;
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(LQtColor(colour));
    // The radius is in painter units and is used for both axes.
    painter_->drawRoundedRect(QRectF(r.x, r.y, r.w, r.h), radius, radius);
    painter_->restore();
}

void LQtPaintContext::DrawImage(const LGuiImage& image, const LPaintRect& dst, const LPaintRect& src,
                                float alpha)
{
    // Drawn whole, a vector image is rendered at the device size of the destination, so it stays
    // sharp under scaling. If rendering returns a null image, the cached bitmap is used. An empty
    // src means the whole picture.
    if (!painter_ || !image.HasImage() || dst.w <= 0 || dst.h <= 0)
        return;
    QImage drawn;
    if (!image.VectorSource().empty() && (src.w <= 0 || src.h <= 0)) {
        // The whole of a drawing: rendered at the device pixels it covers.
        const QRect target = painter_->deviceTransform().mapRect(ToQ(dst));
        drawn = LQtRenderSvgFile(QString::fromStdString(image.VectorSource()), target.size());
    }
    const QImage& picture = drawn.isNull() ? LQtImageOf(image) : drawn;
    const QRect source = (src.w <= 0 || src.h <= 0) ? picture.rect() : ToQ(src);
    painter_->save();
    // Alpha multiplies the current opacity, so 0.5 under a context alpha of 0.5 draws at 0.25;
    // restore puts the old opacity back.
    painter_->setOpacity(painter_->opacity() * std::clamp(alpha, 0.0f, 1.0f));
    painter_->drawImage(ToQ(dst), picture, source);
    painter_->restore();
}

QFont LQtPaintContext::ResolveFont() const
{
    return LQtFontOf(font_, scale_);
}

// Null text measures as empty. The height is the font's line height, not the text's ink.
void LQtPaintContext::MeasureText(const char* utf8, int* w, int* h)
{
    const QFontMetrics metrics(ResolveFont());
    const QString text = QString::fromUtf8(utf8 ? utf8 : "");
    if (w)
        *w = metrics.horizontalAdvance(text);
    if (h)
        *h = metrics.height();
}

// Truncation 0 never cuts; 1 cuts in the middle; any other value cuts at the end. Text that fits
// is returned whole.
std::string LQtPaintContext::TruncateText(const char* utf8, int width, int truncation)
{
    const QString text = QString::fromUtf8(utf8 ? utf8 : "");
    const QFontMetrics metrics(ResolveFont());
    if (truncation == 0 || metrics.horizontalAdvance(text) <= width)
        return text.toStdString();
    // Cut only between whole characters (grapheme clusters), never inside one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<int> bounds;
    // The boundaries include 0 and the text's end; the finder returns -1 after the last one. So
    // "abcd" gives 0..4, which is 4 clusters.
    for (int p = 0; p >= 0; p = finder.toNextBoundary())
        bounds.push_back(p);
    const QString dots = QStringLiteral("...");
    const int clusters = static_cast<int>(bounds.size()) - 1;
    for (int keep = clusters - 1; keep >= 0; --keep) {
        QString candidate;
        if (truncation == 1) {
            // Middle cut: the head takes the extra cluster. With 4 clusters and keep=3, head is 2
            // and tail is 1, giving "ab...d".
            const int head = (keep + 1) / 2, tail = keep - head;
            candidate = text.left(bounds[head]) + dots + text.mid(bounds[clusters - tail]);
        } else {
            candidate = text.left(bounds[keep]) + dots;
        }
        // At keep 0 the result is just "...", returned even if it is wider than width.
        if (metrics.horizontalAdvance(candidate) <= width || keep == 0)
            return candidate.toStdString();
    }
    // Reached only when the text has no clusters to try.
    return dots.toStdString();
}

void LQtPaintContext::DrawText(const char* utf8, const LPaintRect& box, const LTextFormat& format)
{
    if (!painter_ || box.w <= 0 || box.h <= 0)
        return;
    // Wrapped text is drawn whole and broken into lines. Otherwise it is first cut to the box's
    // width.
    const QString text = format.wrap ? QString::fromUtf8(utf8 ? utf8 : "")
                                     : QString::fromStdString(TruncateText(utf8, box.w, format.truncation));
    // Alignment codes: 1 means centre, 2 means right or bottom, any other value means left or top.
    int flags = format.hAlign == 1 ? Qt::AlignHCenter : format.hAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
    flags |= format.vAlign == 1 ? Qt::AlignVCenter : format.vAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
    if (format.wrap)
        flags |= Qt::TextWordWrap;
    painter_->save();
    painter_->setFont(ResolveFont());
    painter_->setPen(LQtColor(textColour_));
    // The clip keeps lines that overflow the box, such as extra wrapped lines, from showing.
    painter_->setClipRect(ToQ(box), Qt::IntersectClip);
    painter_->drawText(ToQ(box), flags, text);
    painter_->restore();
}

// The clip is added outside any save, so it lasts until the caller's matching Restore.
void LQtPaintContext::ClipRoundedRect(const LPaintRect& r, int radius)
{
    if (!painter_)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(r.x, r.y, r.w, r.h), radius, radius);
    painter_->setClipPath(path, Qt::IntersectClip);
}

void LQtPaintContext::ClipRect(const LPaintRect& r)
{
    if (painter_)
        painter_->setClipRect(ToQ(r), Qt::IntersectClip);
}

// Uses the painter's own save stack. The drawing methods balance their own pushes, so callers only
// need to pair Save with Restore.
void LQtPaintContext::Save()
{
    if (painter_)
        painter_->save();
}

void LQtPaintContext::Restore()
{
    if (painter_)
        painter_->restore();
}

void LQtPaintContext::Translate(double dx, double dy)
{
    if (painter_)
        painter_->translate(dx, dy);
}

namespace {

// A widget painter works in logical points; its device pixels are those
// times the device's pixel ratio.
double DevicePixelRatio(const QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    // A missing device or a non-positive ratio counts as 1.
    return ratio > 0 ? ratio : 1.0;
}

} // namespace

LPaintTransform LQtPaintContext::GetTransform() const
{
    if (!painter_)
        return {};
    const double ratio = DevicePixelRatio(painter_);
    // Qt applies the world transform first, then the ratio. With ratio 2 and a world shift of 10,
    // tx is 20. In a widget paint whose world already holds 1/ratio, an unshifted context gives
    // the identity.
    const QTransform m = painter_->worldTransform() * QTransform::fromScale(ratio, ratio);
    return {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
}

void LQtPaintContext::SetTransform(const LPaintTransform& t)
{
    if (!painter_)
        return;
    const double ratio = DevicePixelRatio(painter_);
    const QTransform device(t.a, t.b, t.c, t.d, t.tx, t.ty);
    // Inverse of GetTransform: multiplying this result by the ratio again gives back t, so a Get
    // followed by a Set returns the same transform.
    painter_->setWorldTransform(device * QTransform::fromScale(1 / ratio, 1 / ratio));
}

// Multiplies onto the current transform, so later drawing and clips are scaled too.
void LQtPaintContext::ScaleBy(double sx, double sy)
{
    if (painter_)
        painter_->scale(sx, sy);
}

void LQtPaintContext::StrokeRoundedRect(double x, double y, double w, double h, double radius,
                                        const LGuiPen& pen)
{
    if (!painter_ || pen.width < 1 || w <= 0 || h <= 0)
        return;
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, true);
    // Unlike DrawLine, this pen keeps Qt's default cap. The dashes are likewise 3 and 2 pixels.
    QPen qpen(LQtColor(pen.colour, pen.alpha), pen.width, pen.dashed ? Qt::CustomDashLine : Qt::SolidLine);
    if (pen.dashed)
        qpen.setDashPattern({3.0 / pen.width, 2.0 / pen.width});
    painter_->setPen(qpen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRoundedRect(QRectF(x, y, w, h), radius, radius);
    painter_->restore();
}

void LQtPaintContext::GradientFill(const LPaintRect& r, const LGuiColorAlpha& from, const LGuiColorAlpha& to,
                                   bool vertical)
{
    if (!painter_ || r.w <= 0 || r.h <= 0)
        return;
    // From the centre of the first row (or column) to that of the last: the
    // edges show the two colours themselves.
    const double x0 = r.x + 0.5, y0 = r.y + 0.5;
    QLinearGradient gradient(x0, y0, vertical ? x0 : r.x + r.w - 0.5, vertical ? r.y + r.h - 0.5 : y0);
    gradient.setColorAt(0, LQtColor(from.colour, from.alpha));
    gradient.setColorAt(1, LQtColor(to.colour, to.alpha));
    gradient.setSpread(QGradient::PadSpread);
    painter_->save();
    // With antialiasing off and the clip on r, the fill covers exactly r's pixels.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setClipRect(ToQ(r), Qt::IntersectClip);
    painter_->fillRect(ToQ(r), gradient);
    painter_->restore();
}

void LQtPaintContext::FillGradient(const LGuiBrush& brush, float x, float y, float w, float h)
{
    if (!painter_ || brush.stopCount == 0)
        return;
    // At most kMaxStops stops are used, and each position is clamped to 0..1.
    const int count = static_cast<int>(std::min<uint64_t>(brush.stopCount, LGuiBrush::kMaxStops));
    painter_->save();
    painter_->setClipRect(QRectF(x, y, w, h), Qt::IntersectClip);
    // Kind 1 is linear and kind 2 is radial. Any other kind only sets and drops the clip.
    if (brush.kind == 1) {
        QLinearGradient gradient(brush.startX, brush.startY, brush.endX, brush.endY);
        for (int i = 0; i < count; ++i)
            gradient.setColorAt(std::clamp(brush.positions[i], 0.0f, 1.0f),
                                LQtColor(brush.stops[i].colour, brush.stops[i].alpha));
        gradient.setSpread(QGradient::PadSpread);
        painter_->fillRect(QRectF(x, y, w, h), gradient);
    } else if (brush.kind == 2) {
        // An ellipse: a circle of radius radiusX in a space squeezed by q.
        const double q = std::fabs(brush.radiusX) < 1.1920928955078125e-7 ? 0 : brush.radiusY / brush.radiusX;
        if (q != 0) {
            // y values are divided by q because the painter is then scaled by q. Example: radiusX
            // 10 and radiusY 5 give q 0.5; centre y 20 is placed at 40 and drawn back at 20, so
            // the circle becomes 20 wide and 10 tall. The clip was set before scaling, so it stays
            // in unscaled units.
            QRadialGradient gradient(QPointF(brush.centreX, brush.centreY / q), brush.radiusX);
            // Stop 0 lies on the edge, the last one at the centre.
            for (int i = 0; i < count; ++i)
                gradient.setColorAt(1.0 - std::clamp(brush.positions[i], 0.0f, 1.0f),
                                    LQtColor(brush.stops[i].colour, brush.stops[i].alpha));
            gradient.setSpread(QGradient::PadSpread);
            painter_->scale(1, q);
            painter_->fillRect(QRectF(x, y / q, w, h / q), gradient);
        }
    }
    painter_->restore();
}

namespace {

// Owns the image and painter of a bitmap context.
class LQtBitmapPaintContext : public LQtPaintContext
{
public:
    // The base gets the raw painter pointer; this class owns it. The argument is read before the
    // member takes it over.
    LQtBitmapPaintContext(std::unique_ptr<QImage> image, std::unique_ptr<QPainter> painter)
        : LQtPaintContext(painter.get(), 1.0), image_(std::move(image)), painter_(std::move(painter))
    {
    }
    ~LQtBitmapPaintContext() override
    {
        // Ending the painter finishes the drawing. painter_ is declared after image_, so it is
        // destroyed first, before the image it draws on.
        if (painter_)
            painter_->end();
    }

private:
    std::unique_ptr<QImage> image_;
    std::unique_ptr<QPainter> painter_;
};

} // namespace

LPaintContext* LBitmapPaintBegin(LBitmap* bitmap)
{
    // Bad bitmaps still get a context with no painter. It draws nothing, and IsValid reports
    // false, so callers can always pair Begin with End.
    if (bitmap == nullptr || bitmap->format != LPixelFormatBGRA32 || !LBitmapIsValid(*bitmap) ||
        bitmap->Plane(0) == nullptr)
        return new LQtBitmapPaintContext(nullptr, nullptr);
    // Format 0 in memory is exactly Format_ARGB32 on a little-endian machine:
    // straight alpha, no channel swap needed.
    auto image = std::make_unique<QImage>(bitmap->Plane(0), bitmap->width, bitmap->height,
                                          static_cast<qsizetype>(bitmap->stride), QImage::Format_ARGB32);
    // Drawing row r lands in stored row r. Shifting everything one row down
    // (a flip about height - 1 rather than height) would leave the top row
    // of a bitmap painted whole untouched and drop its last row: the level
    // meter's bars and every picture drawn here would lose a row.
    auto painter = std::make_unique<QPainter>(image.get());
    auto* context = new LQtBitmapPaintContext(std::move(image), std::move(painter));
    // The drawing area is the whole bitmap.
    context->area = {0, 0, bitmap->width, bitmap->height};
    return context;
}

void LBitmapPaintEnd(LPaintContext* context)
{
    // Deleting a bitmap context ends its painter, finishing the pixels. Other contexts go through
    // their own destructor.
    delete context;
}

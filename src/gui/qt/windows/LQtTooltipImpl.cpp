/*
 * Draws and places a frameless tool-tip window that shows word-wrapped text, optionally under a
 * bold heading with a standard message-box icon. The size methods measure that content.
 * MoveToPoint and MoveToControl pass the size and the available area of the target's screen to the
 * LTooltipLayout. Apply turns the returned rect into the widget's geometry and the arrow side that
 * paintEvent reads. Show starts a ten-second single-shot timer and installs an application-wide
 * event filter, and HideTip undoes both. Set the text before moving the tip: with empty text, both
 * moves and painting do nothing.
 */
#include "gui/qt/windows/LQtTooltipImpl.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

#include <cmath>

LQtTooltipImpl::LQtTooltipImpl(const QString& text, bool balloon, QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), layout_(balloon), text_(text)
{
    // The area outside the rounded box and its arrow stays see-through, showing the tip never
    // takes the focus, and mouse events pass to whatever lies beneath it.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = QApplication::font("QTipLabel");
    // Two points below the application font, but never under 6: a 9-point font gives 7, and a
    // 7-point font gives 6.
    font.setPointSizeF(std::max(6.0, QApplication::font().pointSizeF() - 2));
    setFont(font);
    // Provisional until Apply picks the real side from the placement the layout chose.
    arrowSide_ = balloon ? 1 : 0;
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { HideTip(); });
}

LQtTooltipImpl::~LQtTooltipImpl()
{
    // Drops the application filter that Show may have installed.
    qApp->removeEventFilter(this);
}

void LQtTooltipImpl::SetParentWindow(QWidget* window)
{
    // Keeps the top-level window, because that is the widget Show checks for activity and the one
    // whose WindowDeactivate the filter compares against.
    parentWindow_ = window ? window->window() : nullptr;
}

void LQtTooltipImpl::SetText(const QString& text)
{
    text_ = text;
    update();
}

void LQtTooltipImpl::SetHeading(const QString& title, int iconKind)
{
    title_ = title;
    // Kinds outside 1 to 3 become 0, which keeps paintEvent's index into its three icons in range.
    iconKind_ = iconKind >= 1 && iconKind <= 3 ? iconKind : 0;
    update();
}

namespace {
// Between the icon and the title, and between the heading and the text.
constexpr double kHeadingGap = 4;
} // namespace

QFont LQtTooltipImpl::TitleFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

double LQtTooltipImpl::IconSize() const
{
    return iconKind_ != 0 ? 16 : 0;
}

QSizeF LQtTooltipImpl::BodySize() const
{
    if (text_.isEmpty())
        return {};
    const QFontMetricsF metrics(font());
    // The 1000-wide box caps the wrap width; the result is the tight bound of the wrapped text.
    return metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::TextWordWrap, text_).size();
}

QSizeF LQtTooltipImpl::HeadingSize() const
{
    if (title_.isEmpty() && iconKind_ == 0)
        return {};
    const QFontMetricsF metrics(TitleFont());
    const double icon = IconSize();
    const double titleWidth = title_.isEmpty() ? 0 : metrics.horizontalAdvance(title_);
    const double gap = icon > 0 && titleWidth > 0 ? kHeadingGap : 0;
    // With a 16-point icon and a 60-wide title, the width is 16 + 4 + 60 = 80, and the height is
    // the larger of 16 and the bold font's line height.
    return {icon + gap + titleWidth, std::max(icon, title_.isEmpty() ? 0.0 : metrics.height())};
}

QSizeF LQtTooltipImpl::TextSize() const
{
    if (text_.isEmpty())
        return {};
    const QSizeF body = BodySize();
    const QSizeF heading = HeadingSize();
    if (heading.isEmpty())
        return body;
    // A 120x30 body under an 80x16 heading gives 120 wide and 16 + 4 + 30 = 50 high.
    return {std::max(body.width(), heading.width()), heading.height() + kHeadingGap + body.height()};
}

LTipRect LQtTooltipImpl::Area(const QPoint& target) const
{
    // A tip fits when it lies within the available area of the screen its
    // target is on: on a desktop with panels and several screens, the main
    // screen's whole frame would let a tip fall under a panel or onto
    // another screen.
    QScreen* screen = QGuiApplication::screenAt(target);
    // A target off every screen falls back to the control's screen, then to the primary screen.
    if (!screen && control_)
        screen = control_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, a huge area leaves the layout unconstrained.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 100000, 100000);
    return {double(area.x()), double(area.y()), double(area.width()), double(area.height())};
}

void LQtTooltipImpl::Apply(const LTipRect& rect)
{
    // The layout stored its chosen place in place_ during AtPoint or AtControl; a plain box has no
    // arrow.
    arrowSide_ = layout_.balloon ? LTooltipLayout::ArrowSideFor(place_) : 0;
    // Flooring the origin and ceiling the size make the whole-pixel geometry cover the fractional
    // rect.
    setGeometry(static_cast<int>(std::floor(rect.x)), static_cast<int>(std::floor(rect.y)),
                static_cast<int>(std::ceil(rect.w)), static_cast<int>(std::ceil(rect.h)));
    update();
}

void LQtTooltipImpl::MoveToPoint(const QPoint& point)
{
    if (text_.isEmpty())
        return;
    const QSizeF text = TextSize();
    Apply(layout_.AtPoint(point.x(), point.y(), text.width(), text.height(), Area(point), &place_));
}

void LQtTooltipImpl::MoveToControl(QWidget* control)
{
    if (text_.isEmpty() || !control)
        return;
    // Remembered for Control() and as the screen fallback in Area.
    control_ = control;
    const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
    const LTipRect target{double(topLeft.x()), double(topLeft.y()), double(control->width()),
                          double(control->height())};
    const QSizeF text = TextSize();
    // The control's centre, not its corner, decides which screen's area bounds the tip.
    const QPoint centre = topLeft + QPoint(control->width() / 2, control->height() / 2);
    Apply(layout_.AtControl(target, text.width(), text.height(), Area(centre), &place_));
}

void LQtTooltipImpl::Show()
{
    // While the parent window is inactive, nothing is shown and the timer does not start.
    if (parentWindow_ && !parentWindow_->isActiveWindow())
        return;
    hideTimer_.start(10000);
    // The filter is reinstalled on every Show; removing it first keeps a single registration.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    show();
    shown_ = true;
}

void LQtTooltipImpl::HideTip()
{
    shown_ = false;
    hideTimer_.stop();
    qApp->removeEventFilter(this);
    hide();
}

bool LQtTooltipImpl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        // Hidden later in this turn: the press goes on to its target.
        QMetaObject::invokeMethod(
            this, [this] { HideTip(); }, Qt::QueuedConnection);
        break;
    case QEvent::WindowDeactivate:
        // Deactivation of other windows is ignored.
        if (watched == parentWindow_)
            HideTip();
        break;
    default:
        break;
    }
    // Never consumes an event, so every press and deactivation still reaches its target.
    return false;
}

void LQtTooltipImpl::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double a = layout_.arrowSize;
    const double w = layout_.BoxWidth(TextSize().width());
    const double h = layout_.BoxHeight(TextSize().height());
    double bx = 0;
    double by = 0;
    // The box moves down by the arrow size when the arrow leaves its top edge (sides 1, 2 and 3)
    // and right when it leaves its left edge (sides 3, 6 and 7). For the other sides, the arrow
    // lies beyond the box's bottom or right edge.
    switch (arrowSide_) {
    case 1:
    case 2:
        by = a;
        break;
    case 3:
        bx = a;
        by = a;
        break;
    case 6:
    case 7:
        bx = a;
        break;
    default:
        break;
    }
    // The half-pixel inset puts the antialiased outline on pixel centres, inside the widget.
    const QRectF box(bx + 0.5, by + 0.5, w - 1, h - 1);
    QPainterPath path;
    path.addRoundedRect(box, layout_.cornerRadius, layout_.cornerRadius);
    if (layout_.balloon && arrowSide_ > 0) {
        const QRectF v = rect();
        const double cx = box.x() + box.width() / 2;
        const double cy = box.y() + box.height() / 2;
        QPolygonF arrow;
        // Sides 1 to 8 are top centre, top right, top left, bottom centre, bottom right, bottom
        // left, left middle and right middle. Each triangle has its base on the box and its point
        // at the widget's edge.
        switch (arrowSide_) {
        case 1:
            arrow << QPointF(cx - a, box.top()) << QPointF(cx, v.top()) << QPointF(cx + a, box.top());
            break;
        case 2:
            arrow << QPointF(box.right() - a, box.top()) << v.topRight()
                  << QPointF(box.right(), box.top() + a);
            break;
        case 3:
            arrow << QPointF(box.left(), box.top() + a) << v.topLeft() << QPointF(box.left() + a, box.top());
            break;
        case 4:
            arrow << QPointF(cx - a, box.bottom()) << QPointF(cx, v.bottom())
                  << QPointF(cx + a, box.bottom());
            break;
        case 5:
            arrow << QPointF(box.right(), box.bottom() - a) << v.bottomRight()
                  << QPointF(box.right() - a, box.bottom());
            break;
        case 6:
            arrow << QPointF(box.left() + a, box.bottom()) << v.bottomLeft()
                  << QPointF(box.left(), box.bottom() - a);
            break;
        case 7:
            arrow << QPointF(box.left(), cy - a) << QPointF(v.left(), cy) << QPointF(box.left(), cy + a);
            break;
        case 8:
            arrow << QPointF(box.right(), cy - a) << QPointF(v.right(), cy) << QPointF(box.right(), cy + a);
            break;
        default:
            break;
        }
        QPainterPath tip;
        tip.addPolygon(arrow);
        tip.closeSubpath();
        // Uniting the triangle with the box makes one outline, so the shadow and the fill cover
        // both as a single shape.
        path = path.united(tip);
    }
    // A soft shadow half a point down and right, then the box.
    painter.fillPath(path.translated(0.5, 0.5), QColor(0, 0, 0, 90));
    painter.fillPath(path, QColor(235, 235, 235));
    painter.setPen(QColor(0, 0, 0));
    // The content rect is inset by the margin on every side of the box.
    QRectF content(bx + layout_.margin, by + layout_.margin, w - 2 * layout_.margin, h - 2 * layout_.margin);
    const QSizeF heading = HeadingSize();
    if (!heading.isEmpty()) {
        const double icon = IconSize();
        if (icon > 0) {
            static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxInformation,
                                                            QStyle::SP_MessageBoxWarning,
                                                            QStyle::SP_MessageBoxCritical};
            // Kinds 1 to 3 map to indices 0 to 2; SetHeading keeps any other kind at 0, so this
            // branch never runs with it.
            const QIcon image = style()->standardIcon(kIcons[iconKind_ - 1], nullptr, this);
            image.paint(
                &painter,
                QRectF(content.x(), content.y() + (heading.height() - icon) / 2, icon, icon).toAlignedRect());
        }
        if (!title_.isEmpty()) {
            const double x = content.x() + (icon > 0 ? icon + kHeadingGap : 0);
            painter.setFont(TitleFont());
            painter.drawText(QRectF(x, content.y(), content.right() - x, heading.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, title_);
            // The body font is restored for the text drawn below.
            painter.setFont(font());
        }
        // The body starts below the heading plus the gap, matching TextSize.
        content.setTop(content.top() + heading.height() + kHeadingGap);
    }
    painter.drawText(content, Qt::AlignLeft | Qt::TextWordWrap, text_);
}

/*
 * A Qt widget that hosts an LPaintControl. It passes the widget's paint, resize, show, hide, focus
 * and key events to the control, and implements the control's platform operations on that widget.
 * Attach finds the widget by id, stepping into a scroll view's document view, and links the two
 * both ways; Destroy and the widget's destructor undo the link. The control works in device pixels
 * while the widget works in logical points, so every conversion multiplies or divides by ScaleOf.
 * The free functions at the end create hosts and read colours from the application palette.
 */
#include "gui/qt/controls/LQtPaintControlImpl.h"

#include "gui/controls/LDBEdit.h"
#include "gui/controls/LPaintControl.h"
#include "gui/controls/LStatusBar.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtKeys.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtCustomScrollView.h"
#include "gui/qt/controls/LQtFocusFrame.h"
#include "gui/qt/controls/LQtPaintContext.h"
#include "gui/qt/windows/LQtMouseCapture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {

double ScaleOf(const QWidget* widget)
{
    // Without a widget the application's ratio is used. Ratios below 1 count as 1.
    return std::max(1.0, widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio());
}

// When set, LSetArrowCursor first pops one override cursor and clears this flag.
bool gCursorHidden = false;

} // namespace

LQtPaintControlImpl::LQtPaintControlImpl(QWidget* parent, LWindow* window) : LQtViewBase(parent, window)
{
    // Click-only focus until a control that takes keys is attached.
    setFocusPolicy(Qt::ClickFocus);
}

LQtPaintControlImpl::~LQtPaintControlImpl()
{
    // Releases the mouse capture and clears the control's pointers to this widget, so the control
    // does not reach a deleted view.
    LQtMouseCapture::shared().releaseCaptureOf(LQtHandle(this));
    if (control_) {
        control_->view = nullptr;
        control_->owner = nullptr;
        control_->mouseHandler.window = nullptr;
        control_->mouseHandler.view = nullptr;
    }
    if (owned_ != nullptr) {
        // Its handlers live in the control deleted here: the base's
        // destructor must not reach for them afterwards.
        setMouseHandler(nullptr);
        setKeyHandler(nullptr);
        delete owned_;
    }
}

void LQtPaintControlImpl::setPaintControl(LPaintControl* control)
{
    control_ = control;
    // A control that answers keys is reached by Tab like any other; one that
    // does not still takes the focus from a field when clicked.
    setFocusPolicy(control != nullptr && control->takesKeys ? Qt::StrongFocus : Qt::ClickFocus);
    // A host that is the document of a custom scroll view tells the scroll area to follow focus
    // into it.
    QWidget* viewport = parentWidget();
    if (auto* area = qobject_cast<LQtCustomScrollView*>(viewport ? viewport->parentWidget() : nullptr);
        area != nullptr && area->widget() == this)
        area->followDocumentFocus();
}

namespace {

// A focus the keys moved, not a click (which acts on what it hits) nor the
// window or a menu going and coming back.
bool KeysMovedFocus(const QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    return reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
           reason != Qt::PopupFocusReason;
}

} // namespace

void LQtPaintControlImpl::focusInEvent(QFocusEvent* event)
{
    LQtViewBase::focusInEvent(event);
    // Only focus moved by keys reaches the control. update() repaints in both cases so the focus
    // frame appears or goes.
    if (control_ && control_->takesKeys && KeysMovedFocus(event))
        control_->OnFocus(true);
    update();
}

void LQtPaintControlImpl::focusOutEvent(QFocusEvent* event)
{
    LQtViewBase::focusOutEvent(event);
    // Unlike focus in, a click away still counts here: the control is told it lost focus, but not
    // when a window switch or popup took it.
    if (control_ && control_->takesKeys && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        control_->OnFocus(false);
    update();
}

void LQtPaintControlImpl::paintEvent(QPaintEvent* event)
{
    LPaintControl* control = control_;
    // Painting is skipped with no control, a closing owner, an owner view detached from any
    // superview that is not top-level, or a minimized window.
    if (!control || !control->owner)
        return;
    LWindow* owner = control->owner;
    if (owner->IsClosing() || (LGetSuperview(owner->GetView()) == nullptr && !owner->IsTopLevel()))
        return;
    if (window()->isMinimized())
        return;
    const double s = ScaleOf(this);
    QPainter painter(this);
    // After this scaling, one painter unit is one device pixel, matching the control's units.
    painter.scale(1.0 / s, 1.0 / s);
    LQtPaintContext context(&painter, s, true);
    const QRect dirty = event->rect();
    // The dirty rectangle is grown outward to whole device pixels. Example: x 3 and width 5 at
    // scale 1.5 give floor(4.5)=4 to ceil(12)=12, so x0 is 4 and the width is 8. The area is then
    // shifted by the control's scroll offsets.
    const int x0 = static_cast<int>(std::floor(dirty.x() * s)),
              y0 = static_cast<int>(std::floor(dirty.y() * s));
    context.area = {x0 - control->GetScrollX(), y0 - control->GetScrollY(),
                    static_cast<int>(std::ceil((dirty.x() + dirty.width()) * s)) - x0,
                    static_cast<int>(std::ceil((dirty.y() + dirty.height()) * s)) - y0};
    if (control->dimWhenDisabled && !isEnabled())
        context.SetAlpha(0.5f);
    if (control->cornerRadius != 0) {
        // Straight edges one pixel in from every side.
        const int r = control->cornerRadius;
        const int w = static_cast<int>(width() * s), h = static_cast<int>(height() * s);
        context.ClipRoundedRect({1, 1, w - 2, h - 2}, r);
    }
    control->Paint(&context);
    // The control draws no focus of its own: the frame shows where the keys go.
    if (control->takesKeys && LQtShowsFocus(this))
        LQtDrawFocusFrame(&painter, this, rect());
}

void LQtPaintControlImpl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!control_)
        return;
    const int w = control_->width, h = control_->height;
    control_->UpdateSize();
    // OnSize fires only if the device-pixel size changed; a resize that rounds to the same pixels
    // is not reported.
    if (w != control_->width || h != control_->height)
        control_->OnSize();
}

void LQtPaintControlImpl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (control_)
        control_->OnShow(true);
}

void LQtPaintControlImpl::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (control_)
        control_->OnShow(false);
}

void LQtPaintControlImpl::keyPressEvent(QKeyEvent* event)
{
    if (control_) {
        const LKey key = LQtKeyFromEvent(event);
        // Auto-repeated presses go to OnKeyRepeat. Keys the control does not handle go to the
        // base, for example for Tab moves.
        if (event->isAutoRepeat() ? control_->OnKeyRepeat(key) : control_->OnKeyDown(key))
            return event->accept();
    }
    LQtViewBase::keyPressEvent(event);
}

void LQtPaintControlImpl::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeated releases never reach the control.
    if (control_ && !event->isAutoRepeat() && control_->OnKeyUp(LQtKeyFromEvent(event)))
        return event->accept();
    LQtViewBase::keyReleaseEvent(event);
}

// ---- LPaintControl's view operations ----

namespace {

LQtPaintControlImpl* Host(LViewHandle view)
{
    return view ? qobject_cast<LQtPaintControlImpl*>(LQtWidget(view)) : nullptr;
}

LQtCustomScrollView* ScrollerOf(const QWidget* documentView)
{
    // document view -> viewport -> scroll area
    QWidget* viewport = documentView ? documentView->parentWidget() : nullptr;
    return viewport ? qobject_cast<LQtCustomScrollView*>(viewport->parentWidget()) : nullptr;
}

} // namespace

void LPaintControl::Attach(LWindow* window, int id)
{
    owner = window;
    view = nullptr;
    scrollHosted = false;
    // The links are reset first, so a failed search leaves the control with an owner but no view.
    QWidget* found = window ? LQtFindControl(LQtWidget(window->GetView()), id) : nullptr;
    // In a scroll view the drawing view is its document view.
    if (auto* scroller = qobject_cast<LQtCustomScrollView*>(found)) {
        found = scroller->widget();
        scrollHosted = found != nullptr;
    }
    auto* host = qobject_cast<LQtPaintControlImpl*>(found);
    if (!host) {
        scrollHosted = false;
        return;
    }
    view = LQtHandle(host);
    host->setPaintControl(this);
    mouseHandler.AttachToView(window, view);
    // Sizing comes last, because it needs both owner and view set.
    UpdateSize();
}

double LPaintControl::ScaleFactor() const
{
    return ScaleOf(view ? LQtWidget(view) : nullptr);
}

// With no owner the size is left as it was; with no view it becomes 0 by 0.
void LPaintControl::UpdateSize()
{
    if (!owner)
        return;
    if (!view) {
        width = height = 0;
        return;
    }
    const QWidget* widget = LQtWidget(view);
    // A scroll-hosted control is as large as the part of it one sees.
    if (scrollHosted)
        if (auto* scroller = ScrollerOf(widget))
            widget = scroller->viewport();
    // Rounded: at a scale like 1.25 a truncated product can lose a pixel.
    const double s = ScaleFactor();
    // Example at 1.25: 99 points is 123.75, which rounds to 124, where truncation would give 123.
    width = static_cast<int>(widget->width() * s + 0.5);
    height = static_cast<int>(widget->height() * s + 0.5);
}

void LPaintControl::Invalidate()
{
    if (owner && view)
        LQtWidget(view)->update();
}

void LPaintControl::InvalidateRect(int x, int y, int w, int h)
{
    if (!owner || !view)
        return;
    const double s = ScaleFactor();
    const QRectF points(x / s, y / s, w / s, h / s);
    // Device pixels become points, and toAlignedRect rounds outward. Example at scale 2: x=3 and
    // w=2 give 1.5..2.5, so points 1..3 are repainted.
    LQtWidget(view)->update(points.toAlignedRect());
}

void LPaintControl::RedrawNow()
{
    if (owner && view)
        LQtWidget(view)->repaint();
}

void LPaintControl::ScrollContent(int dx, int dy)
{
    if (!owner || !view)
        return;
    // The control repaints what moved; a pixel copy could split a device
    // pixel at fractional scales.
    (void)dx, (void)dy;
    LQtWidget(view)->update();
}

void LPaintControl::Enable()
{
    if (view) {
        // The repaint shows the new state, such as the dimming of dimWhenDisabled.
        LQtWidget(view)->setEnabled(true);
        LQtWidget(view)->update();
    }
}

void LPaintControl::Disable()
{
    if (view) {
        LQtWidget(view)->setEnabled(false);
        LQtWidget(view)->update();
    }
}

bool LPaintControl::IsEnabled() const
{
    return view && LQtWidget(view)->isEnabled();
}

void LPaintControl::SetOpaque(bool opaque)
{
    if (view)
        LQtWidget(view)->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void LPaintControl::SetCapture()
{
    if (view)
        LQtMouseCapture::shared().setCapture(&mouseHandler, view);
}

bool LPaintControl::HasCapture() const
{
    return view && LQtMouseCapture::shared().getCapture() == &mouseHandler;
}

void LPaintControl::SendCommand(int event, long a, long b)
{
    if (owner && view)
        LSendWindowMessage(owner->GetView(), static_cast<uint32_t>(event), a, b);
}

int LPaintControl::DialogUnitsYToPixels(float n) const
{
    // Without an owner, fixed units of 17 and 8 pixels are used. Example: 1.5 units times 17 is
    // 25.5, which rounds to 26.
    const float unit = owner ? owner->CharHeightPx() : 17.0f;
    return static_cast<int>(n * unit + 0.5f);
}

int LPaintControl::DialogUnitsXToPixels(float n) const
{
    const float unit = owner ? owner->CharWidthPx() : 8.0f;
    return static_cast<int>(n * unit + 0.5f);
}

void LPaintControl::Destroy()
{
    // An unattached control only drops its owner.
    if (view == nullptr) {
        owner = nullptr;
        return;
    }
    if (LQtMouseCapture::shared().getCapture() == &mouseHandler)
        LQtMouseCapture::shared().releaseCapture();
    mouseHandler.Detach();
    // Only unlinks the host if it still points to this control, so a host now serving another
    // control keeps it.
    if (auto* host = Host(view); host && host->paintControl() == this)
        host->setPaintControl(nullptr);
    view = nullptr;
    owner = nullptr;
}

void LReleaseMouseCapture()
{
    LQtMouseCapture::shared().releaseCapture();
}

void LSetArrowCursor()
{
    if (gCursorHidden) {
        QApplication::restoreOverrideCursor();
        gCursorHidden = false;
    }
    // This push and pop leave the override stack as it was before them.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QApplication::restoreOverrideCursor();
}

LViewHandle LAddPaintControl(LWindow* window, int id)
{
    if (!window || !window->GetView())
        return nullptr;
    // The host is a child of the window's view, so the parent widget owns it. It starts with zero
    // size until laid out.
    auto* host = new LQtPaintControlImpl(LQtWidget(window->GetView()), window);
    LQtSetControlId(host, id);
    LQtSetControlWindow(host, window);
    host->setGeometry(0, 0, 0, 0);
    host->show();
    return LQtHandle(host);
}

LRGBColor LGetFocusColour()
{
    // The active palette's highlight colour.
    const QColor c = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return LRGBColor::FromRGB8(c.red(), c.green(), c.blue());
}

// Logical points, not device pixels. A null view gives 0.
void LGetViewSizePoints(LViewHandle view, double* w, double* h)
{
    const QWidget* widget = view ? LQtWidget(view) : nullptr;
    if (w)
        *w = widget ? widget->width() : 0;
    if (h)
        *h = widget ? widget->height() : 0;
}

void LGiveControlToView(LViewHandle view, LPaintControl* control)
{
    if (auto* host = Host(view))
        host->giveControl(control);
}

LViewHandle LAddDBEditControl(LWindow* window, int id)
{
    LViewHandle view = LAddPaintControl(window, id);
    // A new edit starts at 200 by 25 points.
    if (view)
        LQtWidget(view)->resize(200, 25);
    return view;
}

LRGBColor LGetStatusBarColour(int which)
{
    const QPalette palette = QApplication::palette();
    // Code 0 is the palette's dark colour, 1 is light grey, and any other value is the window text
    // colour.
    QColor c = which == 0   ? palette.color(QPalette::Active, QPalette::Dark)
               : which == 1 ? QColor(Qt::lightGray)
                            : palette.color(QPalette::Active, QPalette::WindowText);
    return LRGBColor::FromRGB8(c.red(), c.green(), c.blue());
}

void LSetViewToolTip(LViewHandle view, const char* text)
{
    if (view)
        LQtWidget(view)->setToolTip(text ? QString::fromUtf8(text) : QString());
}

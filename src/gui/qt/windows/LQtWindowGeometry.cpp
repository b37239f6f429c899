// Window-level helpers between pixels and the toolkit's points: title bar
// and toolbar heights, view frames, the screen frame, the pointer's
// rectangle, the status bar's place and whether a window can be seen.

#include "gui/framework/LScreens.h"
#include "gui/framework/LToolBar.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Screen of the view's top-level window, or the primary screen when the view is null or its window
// reports no screen; the result is null only when there is no primary screen either.
QScreen* ScreenOfView(LViewHandle view)
{
    QScreen* screen = view != nullptr ? LGetWindowScreen(LQtWidget(view)->window()) : nullptr;
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// True when some ancestor below the top-level window is a scroll area without the "lfitscroll"
// property; the walk stops at the first ancestor that is itself a window.
bool HostedInScrollView(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget())
        // Not the scroll area of a window too large for the work area: its
        // content is still the window's own.
        if (qobject_cast<QScrollArea*>(w) != nullptr && !w->property("lfitscroll").toBool())
            return true;
    return false;
}

} // namespace

// The result is in device pixels: frame height minus client height, each rounded after scaling.
// For example, a frame of 530 and a client of 500 points at scale 1.5 give 795 − 750 = 45. A null
// view, a view with no associated window, or a view inside a scroll view gives 0.
int LMacWindow::GetTitleBarHeight(LViewHandle view)
{
    if (view == nullptr || LGetWindowFromView(view) == nullptr)
        return 0;
    QWidget* widget = LQtWidget(view);
    if (HostedInScrollView(widget))
        return 0;
    QWidget* top = widget->window();
    const double scale = top->devicePixelRatioF();
    // Without a window manager (or offscreen) the frame is the content.
    return static_cast<int>(std::lround(top->frameGeometry().height() * scale) -
                            std::lround(top->geometry().height() * scale));
}

// The arguments are device pixels and the geometry is set in points. Width and height are the
// rounded right and bottom edges minus the rounded left and top, so views placed edge to edge
// share an edge. For example, x=3, w=3 at scale 2 give left 2, right 3, width 1. Both sizes are
// clamped at 0.
void LMacWindow::SetViewRect(LViewHandle view, int x, int y, int w, int h)
{
    if (view == nullptr)
        return;
    // The toolbar sits above the content view here, so y needs no toolbar
    // correction; edges are rounded as SetControlRect rounds them.
    QWidget* widget = LQtWidget(view);
    const double scale = widget->devicePixelRatioF();
    const int left = static_cast<int>(std::lround(x / scale));
    const int top = static_cast<int>(std::lround(y / scale));
    widget->setGeometry(left, top, std::max(0, static_cast<int>(std::lround((x + w) / scale)) - left),
                        std::max(0, static_cast<int>(std::lround((y + h) / scale)) - top));
    widget->update();
}

// out gets x, y, w, h in points, using the scale of the view's screen. Unless flipY is set, y is
// measured up from the screen's bottom. For example, a screen height of 1080 with y=100 and h=200
// at scale 2 gives 1080 − 150 = 930. Without a screen the scale is 1 and y is kept.
void LMacWindow::ConvertRectFromPixels(int x, int y, int w, int h, bool flipY, double out[4]) const
{
    QScreen* screen = ScreenOfView(view_);
    const double scale = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    out[0] = x / scale;
    out[2] = w / scale;
    out[3] = h / scale;
    if (flipY || screen == nullptr) {
        out[1] = y / scale;
    } else {
        const double screenHeight = screen->geometry().height();
        out[1] = screenHeight - (y + h) / scale;
    }
}

// The client point is given in pixels and the global point comes back in points. The ratio is
// floored at 1, so a ratio below 1 never enlarges the point. A null view_ gives the default point.
LScreenPoint LMacWindow::ClientToScreen(int x, int y) const
{
    if (view_ == nullptr)
        return {};
    QWidget* view = LQtWidget(view_);
    const double scale = std::max(1.0, view->devicePixelRatioF());
    const QPointF global = view->mapToGlobal(QPointF(x / scale, y / scale));
    return {global.x(), global.y()};
}

// rect is in points, local to the given view, or to view_ when that is null. out gets the global
// top-left and the size in device pixels, using the scale of that window's screen. out stays all
// zero when neither view exists.
void LMacWindow::ConvertRectToScreen(LViewHandle view, const double rect[4], int out[4]) const
{
    std::fill(out, out + 4, 0);
    QWidget* widget = view != nullptr ? LQtWidget(view) : (view_ != nullptr ? LQtWidget(view_) : nullptr);
    if (widget == nullptr)
        return;
    const QScreen* screen = LGetWindowScreen(widget->window());
    const double scale = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    const QPointF topLeft = widget->mapToGlobal(QPointF(rect[0], rect[1]));
    out[0] = static_cast<int>(std::lround(topLeft.x() * scale));
    out[1] = static_cast<int>(std::lround(topLeft.y() * scale));
    out[2] = static_cast<int>(std::lround(rect[2] * scale));
    out[3] = static_cast<int>(std::lround(rect[3] * scale));
}

// Screen position in pixels of the subview's top-left corner. Both outputs are 0 for a null
// subview, and either pointer may be null.
void LMacWindow::GetViewPosition(LViewHandle subview, int* x, int* y) const
{
    int out[4] = {};
    if (subview != nullptr) {
        const QWidget* widget = LQtWidget(subview);
        const double rect[4] = {0, 0, double(widget->width()), double(widget->height())};
        ConvertRectToScreen(subview, rect, out);
    }
    if (x != nullptr)
        *x = out[0];
    if (y != nullptr)
        *y = out[1];
}

// Only a top-level widget that is an LQtWindowImpl yields a window; any other top-level gives
// null.
LWindow* LMacWindow::GetTopLevelWindow() const
{
    if (view_ == nullptr)
        return nullptr;
    auto* impl = qobject_cast<LQtWindowImpl*>(LQtWidget(view_)->window());
    return impl != nullptr ? impl->zunkitWindow() : nullptr;
}

// A null table does nothing and entries with null text are skipped. Each tooltip is given the
// accelerator table for its shortcut text.
void LWindow::SetToolTips(const ToolTipEntry* table, int count, const LKeyToCommandMap* accelerators,
                          int acceleratorCount)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (table[i].text != nullptr)
            LSetToolTipWithShortcut(this, table[i].controlId, table[i].text, accelerators, acceleratorCount);
}

// rect gets left, top, right and bottom of the whole screen geometry, not the work area, in device
// pixels truncated after scaling. It stays all zero when no screen is found.
void LGetScreenFrame(LViewHandle view, int rect[4])
{
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    QScreen* screen = ScreenOfView(view);
    if (screen == nullptr)
        return;
    const QRect frame = screen->geometry();
    const double scale = screen->devicePixelRatio();
    rect[0] = static_cast<int>(frame.x() * scale);
    rect[1] = static_cast<int>(frame.y() * scale);
    rect[2] = static_cast<int>((frame.x() + frame.width()) * scale);
    rect[3] = static_cast<int>((frame.y() + frame.height()) * scale);
}

// ResizeWindow reads the "lresizable" property. Fixing the window pins its current size. Making it
// resizable lifts both limits, so any minimum set earlier through SetMinSize is dropped.
void LSetWindowResizable(LViewHandle view, bool resizable)
{
    QWidget* widget = view != nullptr ? LQtWidget(view) : nullptr;
    if (widget == nullptr)
        return;
    QWidget* top = widget->window();
    top->setProperty("lresizable", resizable);
    if (resizable) {
        top->setMinimumSize(0, 0);
        top->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        top->setFixedSize(top->size());
    }
}

// Global point at the view's bottom-left corner, in whole points. It fails for a null or hidden
// view and then leaves x and y untouched.
bool LGetDropDownOrigin(LViewHandle view, double* x, double* y)
{
    QWidget* widget = view != nullptr ? LQtWidget(view) : nullptr;
    if (widget == nullptr || !widget->isVisible())
        return false;
    const QPoint origin = widget->mapToGlobal(QPoint(0, widget->height()));
    *x = origin.x();
    *y = origin.y();
    return true;
}

// A rectangle of fixed size starting at the pointer. With a view, the position is relative to that
// view in its device pixels, truncated; otherwise it comes from LGetCursorPos.
void LGetCursorRect(int rect[4], LViewHandle view)
{
    int pt[2] = {};
    if (view != nullptr) {
        QWidget* widget = LQtWidget(view);
        const QPoint local = widget->mapFromGlobal(QCursor::pos());
        const double scale = widget->devicePixelRatioF();
        pt[0] = static_cast<int>(local.x() * scale);
        pt[1] = static_cast<int>(local.y() * scale);
    } else {
        LGetCursorPos(pt);
    }
    rect[0] = pt[0];
    rect[1] = pt[1];
    rect[2] = pt[0] + 11;
    rect[3] = pt[1] + 17;
}

// Control 800 is laid along the bottom edge, across the given width or the window width when width
// is null. Its height is 0 while the control is hidden, and clientHeight shrinks by that same
// height. Nothing is changed when the window lacks the control.
void LLayoutStatusBar(LViewHandle windowView, const int* width, int* clientHeight)
{
    LWindow* window = LGetWindowFromView(windowView);
    if (window == nullptr || !window->HasControl(800))
        return;
    const int height = window->IsControlVisible(800) ? LGetStatusBarHeight(windowView) : 0;
    int w = 0;
    int h = 0;
    window->GetWindowSize(&w, &h);
    window->SetControlRect(800, 0, h - height, width != nullptr ? *width : w, height);
    if (clientHeight != nullptr)
        *clientHeight -= height;
}

// False for a null view, a minimized or hidden top-level window, or a hidden subview. Otherwise
// true once any part of the frame overlaps any screen.
bool LIsWindowVisibleOnScreen(LViewHandle view)
{
    if (view == nullptr)
        return false;
    QWidget* top = LQtWidget(view)->window();
    if (top->isMinimized() || !top->isVisible())
        return false;
    if (LQtWidget(view) != top && !LQtWidget(view)->isVisible())
        return false;
    // Qt keeps no occlusion state: a window counts as seen while some part
    // of it lies on a screen.
    const QRect frame = top->frameGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(frame))
            return true;
    return false;
}

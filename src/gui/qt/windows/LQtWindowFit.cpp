// Keeping a window on its screen, and setting its frame from pixels.

#include "gui/framework/LWindow.h"
#include "gui/framework/LWorkAreaFit.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The room kept around a control brought into sight, in points: enough to
// show its focus frame, not so much that a page coming forward at its top
// scrolls its title away for a control near the foot of the part shown.
constexpr int kSightMargin = 6;

} // namespace

bool LQtFrameKnown(const QWidget* top)
{
    const QRect frame = top->frameGeometry();
    return frame != top->geometry() && frame.contains(top->geometry());
}

QScrollArea* LQtFitScrollOf(const QWidget* top)
{
    if (top == nullptr)
        return nullptr;
    for (auto* scroll : top->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly))
        if (scroll->property("lfitscroll").toBool())
            return scroll;
    return nullptr;
}

void LQtShowInFitScroll(QWidget* widget)
{
    for (QWidget* up = widget != nullptr ? widget->parentWidget() : nullptr; up != nullptr;
         up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up);
            scroll != nullptr && scroll->property("lfitscroll").toBool()) {
            scroll->ensureWidgetVisible(widget, kSightMargin, kSightMargin);
            return;
        }
}

// A window of a fixed size larger than the work area (a dialog laid out for
// 640 x 400 points at twice the scale on a 1280 x 800 screen) would reach
// past the screen's foot, its buttons out of reach: it shows as much as the
// work area holds and scrolls its content, which keeps its size and layout.
// A window that fits again takes its content back.
void LQtScrollFixedWindowOnWorkArea(QWidget* top, const QRect& area)
{
    if (top->minimumSize() != top->maximumSize())
        return; // a resizable window shrinks instead
    // The offscreen platform's screen is a nominal size that the program's
    // shots and tests lay windows out beyond.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QScrollArea* scroll = LQtFitScrollOf(top);
    QWidget* view = scroll != nullptr ? scroll->widget() : nullptr;
    if (view == nullptr) {
        const auto views = top->findChildren<LQtWindowContentView*>(Qt::FindDirectChildrenOnly);
        if (views.size() != 1)
            return;
        view = views.front();
    }
    const QRect frame = top->frameGeometry();
    QSize margins;
    if (LQtFrameKnown(top)) {
        margins = QSize(frame.width() - top->width(), frame.height() - top->height());
    } else {
        // Not framed yet (or framed by half, its frame smaller than the
        // window, which taken as it is left room for the whole content):
        // the frame of a shown window of ours is the best guess. A window
        // sized to the whole screen would be taken for a full-screen one by
        // some window managers (xfwm4 drops its borders and keeps it off the
        // work area's edge).
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != top && other->isVisible() && LQtFrameKnown(other)) {
                margins = other->frameGeometry().size() - other->size();
                break;
            }
    }
    const int barHeight = LQtContentArea(top).y();
    const QSize full = scroll != nullptr ? QSize(view->width(), view->height() + barHeight) : top->size();
    const QSize room(std::max(1, area.width() - margins.width()),
                     std::max(1, area.height() - margins.height()));
    if (full.width() <= room.width() && full.height() <= room.height()) {
        if (scroll == nullptr)
            return;
        // The window's own focus, which it keeps while another window is
        // active (it is fitted as it shows, before it is active): the move
        // takes it away.
        QWidget* focused = top->focusWidget();
        const bool hadFocus = scroll->isAncestorOf(focused);
        scroll->takeWidget();
        view->setParent(top);
        top->setFixedSize(full);
        view->setGeometry(LQtContentArea(top, full));
        view->show();
        scroll->deleteLater();
        if (hadFocus && focused != nullptr)
            focused->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (scroll == nullptr) {
        // The window's own focus again: a window opening is not active yet.
        QWidget* focused = top->focusWidget();
        const bool hadFocus = view->isAncestorOf(focused);
        const QSize keep = view->size();
        scroll = new QScrollArea(top);
        scroll->setProperty("lfitscroll", true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(view);
        view->resize(keep);
        view->show();
        scroll->show();
        if (hadFocus)
            focused->setFocus(Qt::OtherFocusReason);
        // The control with the focus stays in sight wherever the focus goes,
        // by Tab (which the area follows itself) or by the program (a page
        // of the wizard coming forward with its first control focused).
        QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
            if (now != nullptr && scroll->widget() != nullptr && scroll->widget()->isAncestorOf(now))
                scroll->ensureWidgetVisible(now, kSightMargin, kSightMargin);
        });
    }
    const int barExtent = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const LScrolledSize fit =
        LFitScrolledContent(full.width(), full.height(), room.width(), room.height(), barExtent);
    const QSize shown(fit.width, fit.height);
    top->setFixedSize(shown);
    scroll->setGeometry(LQtContentArea(top, shown));
    // The focus was given before the area had its size (a window opening on
    // a control near its foot): the area shows it now.
    if (QWidget* focused = top->focusWidget(); focused != nullptr && view->isAncestorOf(focused))
        scroll->ensureWidgetVisible(focused, kSightMargin, kSightMargin);
}

void LQtKeepOnWorkArea(QWidget* top, const QScreen* screen, QWidget* content)
{
    if (top == nullptr || screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    LQtScrollFixedWindowOnWorkArea(top, area);
    // A frame still being made is no measure: the window alone is, until
    // the frame is known and the window is fitted again.
    const QRect frame = LQtFrameKnown(top) ? top->frameGeometry() : top->geometry();
    LWorkAreaFitInput in;
    in.frameX = frame.x();
    in.frameY = frame.y();
    in.width = top->width();
    in.height = top->height();
    in.marginWidth = frame.width() - top->width();
    in.marginHeight = frame.height() - top->height();
    in.minWidth = top->minimumWidth();
    in.minHeight = top->minimumHeight();
    in.maxWidth = top->maximumWidth();
    in.maxHeight = top->maximumHeight();
    in.areaX = area.x();
    in.areaY = area.y();
    in.areaWidth = area.width();
    in.areaHeight = area.height();
    in.scale = top->devicePixelRatioF();
    const LWorkAreaFit fit = LFitToWorkArea(in);
    if (QSize(fit.minWidth, fit.minHeight) != top->minimumSize())
        top->setMinimumSize(fit.minWidth, fit.minHeight);
    const QSize size(fit.width, fit.height);
    if (size != top->size()) {
        top->resize(size);
        if (content != nullptr)
            content->setGeometry(LQtContentArea(top, size));
    }
    if (QPoint(fit.frameX, fit.frameY) != frame.topLeft())
        top->move(fit.frameX, fit.frameY);
}

void LMacWindow::KeepOnScreen()
{
    if (!isTopLevel_ || nsWindow_ == nullptr)
        return;
    QWidget* top = LQtWidget(nsWindow_);
    if (top->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    // The screen that holds the window's centre; the nearest when none does.
    QScreen* screen = QGuiApplication::screenAt(top->frameGeometry().center());
    if (screen == nullptr)
        screen = LGetWindowScreen(top);
    LQtKeepOnWorkArea(top, screen, view_ != nullptr ? LQtWidget(view_) : nullptr);
}

void LMacWindow::SetFramePixels(const int rect[4])
{
    if (!isTopLevel_ || nsWindow_ == nullptr || rect == nullptr)
        return;
    QWidget* top = LQtWidget(nsWindow_);
    const double scale = GetScaleFactor();
    const int x = static_cast<int>(std::floor(rect[0] / scale + 0.5));
    const int y = static_cast<int>(std::floor(rect[1] / scale + 0.5));
    const int w = std::max(1, static_cast<int>(std::floor((rect[2] - rect[0]) / scale + 0.5)));
    const int h = std::max(1, static_cast<int>(std::floor((rect[3] - rect[1]) / scale + 0.5)));
    const QRect frame = top->frameGeometry();
    const QSize margins(frame.width() - top->width(), frame.height() - top->height());
    const QSize size(std::max(1, w - margins.width()), std::max(1, h - margins.height()));
    if (size != top->size()) {
        top->resize(size);
        if (view_ != nullptr)
            LQtWidget(view_)->setGeometry(LQtContentArea(top, size));
    }
    if (QPoint(x, y) != frame.topLeft())
        top->move(x, y);
}

// Keeping a window on its screen, and setting its frame from pixels.

#include "gui/framework/LWindow.h"
#include "gui/framework/LWorkAreaFit.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

void LQtKeepOnWorkArea(QWidget* top, const QScreen* screen, QWidget* content)
{
    if (top == nullptr || screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = top->frameGeometry();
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

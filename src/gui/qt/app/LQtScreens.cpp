/*
 * Answers the framework's screen and window queries through Qt, turning Qt's device-independent
 * coordinates into device pixels by multiplying by a screen's pixel ratio. Rects come out as left,
 * top, right, bottom and are all zeros when there is nothing to measure.
 */
#include "gui/framework/LScreens.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

namespace {

// Right and bottom are the edges past the last pixel: x 100, width 200 at ratio 1.5 gives 150 and
// 450.
void ToPixels(const QRect& r, double scale, int rect[4])
{
    rect[0] = static_cast<int>(r.x() * scale);
    rect[1] = static_cast<int>(r.y() * scale);
    rect[2] = static_cast<int>((r.x() + r.width()) * scale);
    rect[3] = static_cast<int>((r.y() + r.height()) * scale);
}

} // namespace

void LGetScreenRect(int screen, int rect[4])
{
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    QList<QScreen*> screens = QGuiApplication::screens();
    // Screen numbers start at 1; screen 0 asks for the whole desktop.
    if (screen < 0 || screen > screens.size() || screens.isEmpty())
        return;
    if (screen == 0) {
        QRect desktop;
        for (QScreen* s : screens)
            desktop = desktop.united(s->geometry());
        // The union of all screens is scaled by the first screen's ratio alone, even where screens
        // differ.
        ToPixels(desktop, screens.first()->devicePixelRatio(), rect);
        return;
    }
    QScreen* s = screens[screen - 1];
    ToPixels(s->geometry(), s->devicePixelRatio(), rect);
}

void LGetWindowWorkArea(LViewHandle view, int rect[4])
{
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    QScreen* screen = LGetWindowScreen(view != nullptr ? LQtWidget(view)->window() : nullptr);
    if (screen != nullptr)
        ToPixels(screen->availableGeometry(), screen->devicePixelRatio(), rect);
}

void LGetCursorPos(int pt[2])
{
    QScreen* screen = QGuiApplication::primaryScreen();
    double scale = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    QPoint pos = QCursor::pos();
    // Scaled by the primary screen's ratio, whichever screen holds the cursor.
    pt[0] = static_cast<int>(pos.x() * scale);
    pt[1] = static_cast<int>(pos.y() * scale);
}

int LGetStatusBarHeight(LViewHandle view)
{
    if (view == nullptr)
        return 0;
    QWidget* bar = LQtFindControl(LQtWidget(view), 800);
    if (bar == nullptr || bar->isHidden())
        return 0;
    // A fixed 30 units rather than the control's measured height: 60 at ratio 2.
    return static_cast<int>(30 * LQtWidget(view)->devicePixelRatioF());
}

int LGetToolbarHeight(LViewHandle view)
{
    if (view == nullptr)
        return 0;
    // Only a toolbar that is a direct child of the view counts.
    auto* bar = LQtWidget(view)->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (bar == nullptr || bar->isHidden())
        return 0;
    return static_cast<int>(bar->height() * LQtWidget(view)->devicePixelRatioF());
}

void LEnableWindow(LViewHandle view, bool enable)
{
    if (view != nullptr)
        LQtWidget(view)->window()->setEnabled(enable);
}

bool LIsWindowVisible(LViewHandle view)
{
    LWindow* window = LGetWindowFromView(view);
    return window != nullptr && window->IsVisible();
}

void LBringWindowToFront(LViewHandle view)
{
    if (view == nullptr)
        return;
    QWidget* top = LQtWidget(view)->window();
    top->show();
    // On the offscreen platform the window is shown and activated but not raised.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        top->raise();
    top->activateWindow();
}

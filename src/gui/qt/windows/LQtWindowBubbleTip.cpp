// The window's bubble tip: one LQtTooltipImpl owned by the window's widget.

#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtTooltipImpl.h"

namespace {

// Null when there is no view or before CreateTooltip has put the tip as a direct child of the
// view's top-level window.
LQtTooltipImpl* TipOf(const LMacWindow* window)
{
    QWidget* view = LQtWidget(window->GetView());
    if (!view)
        return nullptr;
    return view->window()->findChild<LQtTooltipImpl*>(QString(), Qt::FindDirectChildrenOnly);
}

// The tip shows only while the window is visible; otherwise it is hidden.
void ShowOrHide(LMacWindow* window, LQtTooltipImpl* tip)
{
    if (window->IsVisible())
        tip->Show();
    else
        tip->HideTip();
}

} // namespace

void LMacWindow::CreateTooltip()
{
    QWidget* view = LQtWidget(GetView());
    // At most one tip per window.
    if (!view || TipOf(this))
        return;
    // Parented to the window, which owns and later deletes it.
    new LQtTooltipImpl(QString(), false, view->window());
}

void LMacWindow::ShowBubbleTip(int controlId, const char* text, const char* title, int iconKind)
{
    LQtTooltipImpl* tip = TipOf(this);
    if (!IsWindow() || !tip)
        return;
    // The previous tip goes away even if the control is not found below.
    tip->HideTip();
    QWidget* control = LQtFindControl(LQtWidget(GetView()), controlId);
    if (!control)
        return;
    // The tip hides when the control's own window is deactivated.
    tip->SetParentWindow(control->window());
    tip->SetText(QString::fromUtf8(text ? text : ""));
    tip->SetHeading(QString::fromUtf8(title ? title : ""), iconKind);
    tip->MoveToControl(control);
    ShowOrHide(this, tip);
}

void LMacWindow::ShowBubbleTipAt(int x, int y, const char* text)
{
    LQtTooltipImpl* tip = TipOf(this);
    if (!IsWindow() || !tip)
        return;
    tip->SetParentWindow(LQtWidget(GetView()));
    tip->SetText(QString::fromUtf8(text ? text : ""));
    tip->SetHeading(QString(), 0);
    ShowBubbleTipAtPixel(x, y);
}

void LMacWindow::ShowBubbleTipAtPixel(int x, int y)
{
    LQtTooltipImpl* tip = TipOf(this);
    if (!IsWindow() || !tip)
        return;
    const double scale = GetScaleFactor();
    // Pixels become points: x 300 at scale 2 gives 150.
    tip->MoveToPoint(QPoint(static_cast<int>(x / scale), static_cast<int>(y / scale)));
    ShowOrHide(this, tip);
}

void LMacWindow::ShowBubbleTipAtPoint(int x, int y)
{
    QWidget* view = LQtWidget(GetView());
    if (!view)
        return;
    const double scale = GetScaleFactor();
    // Window-local pixels become global points, then global pixels again. At scale 2, local (40,
    // 20) with the view at global (100, 50) gives global pixels (240, 140).
    const QPoint global = view->mapToGlobal(QPoint(static_cast<int>(x / scale), static_cast<int>(y / scale)));
    ShowBubbleTipAtPixel(static_cast<int>(global.x() * scale), static_cast<int>(global.y() * scale));
}

void LMacWindow::HideBubbleTip()
{
    if (!IsWindow())
        return;
    if (LQtTooltipImpl* tip = TipOf(this)) {
        // Clearing the control makes Control() return null once the tip is hidden.
        tip->ForgetControl();
        tip->HideTip();
    }
}

// Custom-drawn cool buttons: a filter on the button takes over its painting
// and hands it to the container; hover changes repaint it.
#include "gui/controls/LCoolButtonContainer.h"

#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"
#include "gui/qt/controls/LQtPaintContext.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// Parented to one custom-drawn button, this filter takes over that button's painting and hands it
// to the container's PaintButton. It also asks for a repaint on every pointer change, so the
// container can draw hover and pressed looks. HandleCustomDraw keeps a single filter per button
// and rebinds it instead of adding another.
class CustomDrawFilter : public QObject
{
public:
    CustomDrawFilter(QObject* parent, LCoolButtonContainer* container)
        : QObject(parent), container_(container)
    {
    }
    // The container's destructor sets this to null. A button that outlives its container then
    // paints nothing, instead of calling into a destroyed object.
    LCoolButtonContainer* container_;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* button = qobject_cast<QWidget*>(watched);
        if (button == nullptr)
            return false;
        switch (event->type()) {
        case QEvent::Paint: {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            if (container_)
                container_->PaintButton(LQtControlId(button), {r.x(), r.y(), r.width(), r.height()});
            // The event is swallowed even when container_ is null, so the button's own paintEvent
            // never runs once this filter is installed.
            return true; // a custom-drawn button draws nothing of its own
        }
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // Returning false lets the button still handle the event itself. The update only
            // schedules a paint, which then comes back through the Paint case above.
            button->update();
            return false;
        default:
            return false;
        }
    }
};

LQtKindButtonImpl* Button(LWindow* window, int id)
{
    if (window == nullptr || window->GetView() == nullptr)
        return nullptr;
    return qobject_cast<LQtKindButtonImpl*>(LQtFindControl(LQtWidget(window->GetView()), id));
}

CustomDrawFilter* FilterOf(QWidget* button)
{
    // Only direct children are searched, so the filter found is the one parented to this button,
    // not one belonging to a nested widget.
    return button->findChild<CustomDrawFilter*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

LCoolButtonContainer::~LCoolButtonContainer()
{
    // Buttons that outlive the container must not call back into it.
    if (window_ != nullptr && window_->GetView() != nullptr)
        for (auto* filter : LQtWidget(window_->GetView())->findChildren<CustomDrawFilter*>())
            if (filter->container_ == this)
                filter->container_ = nullptr;
    Detach();
}

void LCoolButtonContainer::HandleCustomDraw(int id)
{
    LQtKindButtonImpl* button = Button(window_, id);
    if (button == nullptr)
        return;
    // A second call for the same id rebinds the existing filter to this container. A second filter
    // would paint the button twice.
    if (CustomDrawFilter* filter = FilterOf(button)) {
        filter->container_ = this;
    } else {
        button->installEventFilter(new CustomDrawFilter(button, this));
        // Hover and mouse tracking make Enter, Leave and moves arrive even with no button pressed,
        // so the hover look follows the pointer.
        button->setAttribute(Qt::WA_Hover, true);
        button->setMouseTracking(true);
    }
    button->update();
}

void LCoolButtonContainer::SetChecked(int id, bool checked)
{
    LQtKindButtonImpl* button = Button(window_, id);
    if (button == nullptr)
        return;
    // Only a checkable kind keeps a checked state, so the button is turned into a check button
    // first. Otherwise setChecked would have no effect.
    if (button->ButtonKind() != LQtKindButtonImpl::kCheckButton)
        button->SetKind(LQtKindButtonImpl::kCheckButton);
    button->SetDown(checked);
    button->setChecked(checked);
    button->update();
}

void LCoolButtonContainer::SetBorderOnHover(int id, bool onHover)
{
    if (LQtKindButtonImpl* button = Button(window_, id))
        button->SetBorderOnHover(onHover);
}

void LCoolButtonContainer::SetCommands(int id, int commandUp, int commandDown, bool borderOnHover)
{
    LQtKindButtonImpl* button = Button(window_, id);
    if (button == nullptr)
        return;
    // SetBorderOnHover looks the button up again by the same id; it is known to exist from the
    // check above.
    SetBorderOnHover(id, borderOnHover);
    button->SetCommandDown(commandDown);
    button->SetCommandUp(commandUp);
}

bool LCoolButtonContainer::PaintButton(int id, const LPaintRect& dirty)
{
    QWidget* button =
        window_ && window_->GetView() ? LQtFindControl(LQtWidget(window_->GetView()), id) : nullptr;
    if (button == nullptr)
        return false;
    // The painter is scaled by 1/s so the container draws in device pixels, and the dirty
    // rectangle is widened outward to whole device pixels. With s = 2 and dirty {3, 5, 10, 7}: x0
    // = 6, y0 = 10, width = ceil(26) - 6 = 20, height = ceil(24) - 10 = 14.
    const double s = std::max(1.0, button->devicePixelRatioF());
    QPainter painter(button);
    if (s > 1)
        painter.scale(1.0 / s, 1.0 / s);
    LQtPaintContext ctx(&painter, s, true);
    const int x0 = static_cast<int>(std::floor(dirty.x * s)), y0 = static_cast<int>(std::floor(dirty.y * s));
    ctx.area = {x0, y0, static_cast<int>(std::ceil((dirty.x + dirty.w) * s)) - x0,
                static_cast<int>(std::ceil((dirty.y + dirty.h) * s)) - y0};
    // The button's own font.
    LGuiFont font;
    const QFont qfont = button->font();
    // A font sized in pixels reports a point size of -1; LGuiFont then keeps its default size.
    if (qfont.pointSizeF() > 0)
        font.size = static_cast<float>(qfont.pointSizeF());
    font.bold = qfont.bold();
    ctx.SetFont(font);
    DrawButton(&ctx, id);
    return true;
}

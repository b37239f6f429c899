/*
 * Implements a slider that draws its own ten tick marks, turns itself vertical or horizontal to
 * fit its shape, and moves the knob straight to a click on the track. Each value change sends the
 * track-bar command, and the end of a mouse press sends the release command; both go through
 * LSendCommandWithKey to the control's window. While the knob is held and the tip is switched on,
 * a child tooltip made on first use shows the value above the knob. The free-standing scroll bar
 * only forwards each value change as the scroll-bar command.
 */
#include "gui/qt/controls/LQtTrackBarImpl.h"

#include "gui/controls/LCommandKeys.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtFocusFrame.h"
#include "gui/qt/windows/LQtTooltipImpl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

LQtTrackBarImpl::LQtTrackBarImpl(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    // Room for the marks below the bar; paintEvent draws them, as the
    // style's whole-number interval gives another count for most ranges
    // (a 0..1000 bar would get 111).
    setTickPosition(QSlider::TicksBelow);
    // valueChanged also fires for the program's own setValue calls unless they are blocked, as
    // SetTrackBarPos and SetTrackBarRange block them.
    connect(this, &QSlider::valueChanged, this, [this] {
        if (showToolTip_)
            UpdateValueTip();
        LSendCommandWithKey(LQtHandle(this), LCommandKeyTrackBar, LQtControlWindow(this));
    });
    // The tip shows only while the knob is held, so letting go hides it.
    connect(this, &QSlider::sliderReleased, this, [this] {
        if (valueTip_)
            valueTip_->HideTip();
    });
}

void LQtTrackBarImpl::UpdateValueTip()
{
    // Changes made by the keys or by the program show no tip.
    if (!isSliderDown())
        return;
    // Made once as a child of the bar and then reused for every drag.
    if (!valueTip_)
        valueTip_ = new LQtTooltipImpl(QString(), true, this);
    valueTip_->SetParentWindow(window());
    // Hidden before its text and place change, then shown again at the knob's new spot.
    valueTip_->HideTip();
    valueTip_->SetText(QString::number(value())); // a whole number, never a decimal separator
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    valueTip_->SetPlace(1);
    // Anchored at the top centre of the knob, in screen coordinates.
    valueTip_->MoveToPoint(mapToGlobal(QPoint(knob.center().x(), knob.top())));
    valueTip_->Show();
}

std::vector<int> LQtTrackBarImpl::TickPositions() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int length = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    const int available = style()->pixelMetric(QStyle::PM_SliderSpaceAvailable, &option, this);
    std::vector<int> positions;
    for (int mark = 0; mark < kTickMarks; ++mark)
        positions.push_back(length / 2 + (available * mark + (kTickMarks - 1) / 2) / (kTickMarks - 1));
    return positions;
}

void LQtTrackBarImpl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style's tick offset gives both the room below the bar and the length of each mark.
    const int size = style()->pixelMetric(QStyle::PM_SliderTickmarkOffset, &option, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    for (int at : TickPositions()) {
        // A vertical bar has its marks along the right edge, and a horizontal one along the bottom
        // edge.
        if (IsVertical())
            painter.drawLine(width() - 1 - size, at, width() - 1, at);
        else
            painter.drawLine(at, height() - 1 - size, at, height() - 1);
    }
    // Only the groove and handle are drawn, so the style adds no ticks of its own over the ones
    // drawn above.
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    LQtDrawSliderFocus(&painter, this);
}

void LQtTrackBarImpl::resizeEvent(QResizeEvent* event)
{
    // The shape decides the direction, so layouts never need to say it.
    const QSize size = event->size();
    if (size.width() > 0 && size.height() > 0) {
        // A square bar counts as horizontal, and a zero-sized one is left as it is.
        const Qt::Orientation shape = size.height() > size.width() ? Qt::Vertical : Qt::Horizontal;
        if (shape != orientation()) {
            // Blocked so that turning the bar sends no command.
            const QSignalBlocker quiet(this);
            setOrientation(shape);
        }
    }
    QSlider::resizeEvent(event);
}

void LQtTrackBarImpl::mousePressEvent(QMouseEvent* event)
{
    // A disabled bar drops the press whole, and pressed_ stays false, so no release command
    // follows.
    if (!isEnabled())
        return;
    // Set for any button, so the release command follows right, middle and left presses alike.
    pressed_ = true;
    // A press on the track puts the knob under the pointer at once (the
    // style's own press would move one page towards it), so the press itself
    // becomes a grab of the knob and the knob follows the mouse from there.
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        if (!knob.contains(at)) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            const bool across = orientation() == Qt::Horizontal;
            const int length = across ? knob.width() : knob.height();
            const int start = across ? groove.x() : groove.y();
            const int span = (across ? groove.width() : groove.height()) - length;
            // With the groove at x 0 and 110 wide and a knob 10 wide, span is 100. A click at x 55
            // gives offset 50, which is value 50 in a 0..100 range.
            const int offset = (across ? at.x() : at.y()) - start - length / 2;
            // max(span, 1) keeps a groove no wider than the knob from dividing by zero, and
            // upsideDown follows an inverted bar.
            setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), offset, std::max(span, 1),
                                                              option.upsideDown));
        }
    }
    // The base press now lands on the knob that was just moved, so it starts a drag rather than a
    // page step.
    QSlider::mousePressEvent(event);
}

void LQtTrackBarImpl::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    // Only a press this bar accepted earns a release command, once.
    if (!pressed_)
        return;
    pressed_ = false;
    LSendCommandWithKey(LQtHandle(this), LCommandKeyTrackBarRelease, LQtControlWindow(this));
}

LQtScrollBarImpl::LQtScrollBarImpl(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    connect(this, &QScrollBar::valueChanged, this,
            [this] { LSendCommandWithKey(LQtHandle(this), LCommandKeyScrollBar, LQtControlWindow(this)); });
}

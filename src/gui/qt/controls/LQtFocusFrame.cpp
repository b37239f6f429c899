/*
 * Draws keyboard-focus frames for custom-drawn controls. LQtShowsFocus decides whether a frame is
 * due, LQtDrawFocusFrame paints four filled bands just inside a rectangle, and LQtDrawSliderFocus
 * works out a slider's groove and knob box and frames it. A frame shows only while the widget has
 * the focus and its window has WA_KeyboardFocusChange set, which Qt sets when the focus was moved
 * with the keyboard.
 */
#include "gui/qt/controls/LQtFocusFrame.h"

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

bool LQtShowsFocus(const QWidget* widget)
{
    return widget != nullptr && widget->hasFocus() &&
           widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void LQtDrawFocusFrame(QPainter* painter, const QWidget* widget, const QRect& rect, int width)
{
    // A frame of width w needs more than 2w of room each way; otherwise the bands would cover the
    // whole rectangle.
    if (painter == nullptr || widget == nullptr || width < 1 || rect.width() <= 2 * width ||
        rect.height() <= 2 * width)
        return;
    painter->save();
    // Resetting the transform drops any scale the caller set, such as PaintButton's 1/s, so rect
    // and width are taken in the widget's own units.
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    // Filled bands rather than a pen: the same pixels at every scale, and a
    // frame that never reaches past `rect`.
    const QColor colour = widget->palette().color(QPalette::Active, QPalette::Highlight);
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // The top and bottom bands span the full width, and the side bands fill only between them, so
    // no pixel is painted twice. For rect (0, 0, 20, 10) and width 2: the top covers rows 0–1, the
    // bottom rows 8–9, and the sides rows 2–7.
    painter->fillRect(x, y, w, width, colour);
    painter->fillRect(x, y + h - width, w, width, colour);
    painter->fillRect(x, y + width, width, h - 2 * width, colour);
    painter->fillRect(x + w - width, y + width, width, h - 2 * width, colour);
    painter->restore();
}

void LQtDrawSliderFocus(QPainter* painter, const QSlider* slider)
{
    if (!LQtShowsFocus(slider))
        return;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    // Horizontal sliders are flipped under a right-to-left layout unless their appearance is
    // inverted; vertical ones count up from the bottom unless inverted. The style needs this to
    // place the knob where the slider shows it.
    option.upsideDown = slider->orientation() == Qt::Horizontal
                            ? slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft)
                            : !slider->invertedAppearance();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    QStyle* style = slider->style();
    const QRect bar =
        style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider)
            .united(style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider));
    // The frame sits 3 pixels outside the union of groove and knob, clipped to the slider's own
    // rectangle.
    LQtDrawFocusFrame(painter, slider, bar.adjusted(-3, -3, 3, 3).intersected(slider->rect()), 2);
}

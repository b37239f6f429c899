#pragma once
// The frame that shows which control has the keyboard focus, for controls
// whose look the style gives no focus of its own (the custom-drawn ones) or
// one that the eye cannot tell from another state (a focused default button
// looks like the default button).

class QPainter;
class QRect;
class QSlider;
class QWidget;

// Whether the widget has the focus and its window shows focus frames.
bool LQtShowsFocus(const QWidget* widget);
// A solid frame in the highlight colour, `width` pixels wide (in the
// widget's units), just inside `rect` (in the widget's coordinates).
void LQtDrawFocusFrame(QPainter* painter, const QWidget* widget, const QRect& rect, int width = 2);
// A slider's focus: the style only recolours the knob's outline by a shade,
// which the eye misses from across the window. A frame round the bar and
// its knob, clear of the tick marks, says where the arrow keys go.
void LQtDrawSliderFocus(QPainter* painter, const QSlider* slider);

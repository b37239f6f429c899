/*
 * Implements three small controls. The volume control is a slider laid out between two square icon
 * labels; it sends its control id as a command on every value change, while SetLevel changes the
 * value silently under a signal blocker. The date picker sends the date-change control command on
 * every dateTimeChanged signal, except during SetDateTime. A hyperlink is a label drawn in a fixed
 * colour and underlined. It is followed by a left click, or by a Space, Return or Enter press and
 * release made on it. Follow sends the control id when there is no address; otherwise it uses the
 * opener set through LSetLinkOpener, or LOpenURL when none is set.
 */
#include "gui/qt/controls/LQtSmallControls.h"

#include "foundation/process/LDesktopOpen.h"
#include "gui/framework/LLinkOpener.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtControls.h"
#include "gui/qt/controls/LQtFocusFrame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Both icons are squares of this many logical pixels, and resizeEvent gives the slider whatever
// width is left.
constexpr int kIconSize = 17;
// One opener shared by every hyperlink; null means the address goes to LOpenURL.
LLinkOpenerFunction gLinkOpener = nullptr;

// Loads the image at device pixels and then marks the ratio, so at ratio 2 a 34-pixel image fills
// 17 logical pixels sharply.
QPixmap Icon(int resourceId, qreal ratio)
{
    QPixmap pixmap =
        QPixmap::fromImage(LQtLoadImageResource(resourceId, static_cast<int>(kIconSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The volume's bar, with a focus that shows.
class FocusSlider : public QSlider
{
public:
    using QSlider::QSlider;

protected:
    // The standard slider is painted first and the focus mark is painted over it.
    void paintEvent(QPaintEvent* event) override
    {
        QSlider::paintEvent(event);
        QPainter painter(this);
        LQtDrawSliderFocus(&painter, this);
    }
};

} // namespace

LQtVolumeSliderImpl::LQtVolumeSliderImpl(QWidget* parent, int iconVolMin, int iconVolMax)
    : QWidget(parent), slider_(new FocusSlider(Qt::Horizontal, this)), low_(new QLabel(this)),
      high_(new QLabel(this))
{
    // The default range in decibels; SetMinLevel and SetMaxLevel can widen or narrow it.
    slider_->setRange(-48, 0);
    // Tracking makes valueChanged fire during the drag and not only on release, so each step of a
    // drag sends the command.
    slider_->setTracking(true);
    const qreal ratio = devicePixelRatioF();
    low_->setPixmap(Icon(iconVolMin, ratio));
    high_->setPixmap(Icon(iconVolMax, ratio));
    // The bar takes the keys: focus given to the control by its id lands on it.
    setFocusPolicy(slider_->focusPolicy());
    // Focus given to this wrapper widget is passed straight to the slider.
    setFocusProxy(slider_);
    // Only the user's moves are commands; the program's own settings are not.
    connect(slider_, &QSlider::valueChanged, this,
            [this] { LQtSendCommand(LQtControlWindow(this), LQtControlId(this)); });
}

void LQtVolumeSliderImpl::SetId(int32_t id)
{
    // The id tags the wrapper widget, which is the widget the value-change command names.
    LQtSetControlId(this, id);
}

void LQtVolumeSliderImpl::SetIcons(int iconVolMin, int iconVolMax)
{
    // Reloaded at the current ratio, in the same way as in the constructor.
    const qreal ratio = devicePixelRatioF();
    low_->setPixmap(Icon(iconVolMin, ratio));
    high_->setPixmap(Icon(iconVolMax, ratio));
}

void LQtVolumeSliderImpl::SetLevel(int level)
{
    const QSignalBlocker quiet(slider_);
    // Values outside the range are clamped: with the default range, 6 becomes 0 and -60 becomes
    // -48.
    slider_->setValue(std::clamp(level, slider_->minimum(), slider_->maximum()));
}

void LQtVolumeSliderImpl::resizeEvent(QResizeEvent*)
{
    // At a width of 100, inner is 66: the low icon sits at 0, the slider at 17 to 83 and the high
    // icon at 83. Below a width of 34, inner is 0 and the high icon sits at x 17.
    const int inner = std::max(0, width() - 2 * kIconSize);
    low_->setGeometry(0, 0, kIconSize, kIconSize);
    slider_->setGeometry(kIconSize, 0, inner, kIconSize);
    high_->setGeometry(inner + kIconSize, 0, kIconSize, kIconSize);
}

LQtDateTimeImpl::LQtDateTimeImpl(QWidget* parent) : QDateTimeEdit(QDateTime::currentDateTime(), parent)
{
    // The date part opens a calendar popup in place of the step arrows.
    setCalendarPopup(true);
    connect(this, &QDateTimeEdit::dateTimeChanged, this,
            [this] { LQtSendControlCommand(this, kLQtCommandKeyDateChange); });
}

void LQtDateTimeImpl::SetDateTime(const QDateTime& when)
{
    // Blocking the widget's own signals keeps dateTimeChanged, and with it the date-change
    // command, from firing.
    const QSignalBlocker quiet(this);
    setDateTime(when);
}

LQtHyperLinkImpl::LQtHyperLinkImpl(QWidget* parent) : QLabel(parent)
{
    // The pointing hand and strong focus let the label act as a button for both the mouse and Tab.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 238));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void LQtHyperLinkImpl::SetURL(const char* url)
{
    // A null address becomes empty, so Follow then sends the id.
    url_ = QString::fromUtf8(url ? url : "");
}

void LQtHyperLinkImpl::SetLinkText(const QString& text)
{
    setText(text);
}

void LSetLinkOpener(LLinkOpenerFunction opener)
{
    // Changes the opener for every hyperlink at once, including existing ones.
    gLinkOpener = opener;
}

void LQtHyperLinkImpl::mousePressEvent(QMouseEvent* event)
{
    // Only the left button follows the link, and it does so on the press rather than on the
    // release; other buttons keep the label's handling.
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    Follow();
}

namespace {

bool FollowsLink(const QKeyEvent* event)
{
    const int key = event->key();
    // The keypad flag is masked out so that keypad Enter counts. Any other modifier, such as
    // Shift+Space, leaves the key to the label.
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void LQtHyperLinkImpl::keyPressEvent(QKeyEvent* event)
{
    // A link reached by Tab is followed with Space or Return as a button is
    // pressed: once, when the key is let go, however long it was held. At
    // each repeat it opened the page again.
    if (FollowsLink(event)) {
        // Repeated presses leave keyDown_ alone, so holding the key arms the link only once.
        if (!event->isAutoRepeat())
            keyDown_ = event->key();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LQtHyperLinkImpl::keyReleaseEvent(QKeyEvent* event)
{
    if (FollowsLink(event)) {
        // Follows only on the real release of the key pressed here. A Return pressed in another
        // control and released here finds keyDown_ at 0 and does nothing.
        const bool pressedHere = !event->isAutoRepeat() && keyDown_ == event->key();
        // Repeat releases keep keyDown_, so the final real release still follows the link.
        if (!event->isAutoRepeat())
            keyDown_ = 0;
        event->accept();
        if (pressedHere)
            Follow();
        return;
    }
    QLabel::keyReleaseEvent(event);
}

void LQtHyperLinkImpl::focusOutEvent(QFocusEvent* event)
{
    // A key pressed here and let go elsewhere follows nothing.
    keyDown_ = 0;
    QLabel::focusOutEvent(event);
}

void LQtHyperLinkImpl::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // A label shows no focus of its own: a frame round the link's words says
    // the keys are here.
    if (LQtShowsFocus(this)) {
        QPainter painter(this);
        // The text rectangle under the label's alignment, grown by 2 pixels sideways and 1 pixel
        // up and down, then clipped to the widget so the frame is never cut at the edge.
        const QRect words =
            style()->itemTextRect(fontMetrics(), contentsRect(), int(alignment()), true, text());
        LQtDrawFocusFrame(&painter, this, words.adjusted(-2, -1, 2, 1).intersected(rect()), 1);
    }
}

void LQtHyperLinkImpl::Follow()
{
    // With no address the link acts as a command button and sends its id to its window.
    if (url_.isEmpty()) {
        LQtSendCommand(LQtControlWindow(this), LQtControlId(this));
        return;
    }
    // The UTF-8 bytes are kept in a local so that constData stays valid through the call.
    const QByteArray address = url_.toUtf8();
    if (gLinkOpener == nullptr) {
        LOpenURL(address.constData());
        return;
    }
    gLinkOpener(LQtHandle(this), address.constData());
}

/*
 * Implements the Qt side of the window control API. Command numbers live on each widget as Qt
 * dynamic properties named by their command key. The control classes wrap Qt widgets and turn
 * presses, clicks and context menus into commands sent to the owning window. The LWindow methods
 * find a control by id under the window's content widget, then create, place, query or change it.
 * Rectangles and widths pass through the window's scale factor: divided on the way in, multiplied
 * on the way out. New controls are parked until a layout call gives them a rectangle.
 */
#include "gui/qt/controls/LQtControls.h"
#include "gui/qt/controls/LQtSmallControls.h"

#include "foundation/text/LUtf8.h"
#include "gui/controls/LCommandKeys.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtFocusFrame.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"
#include "gui/qt/text/LQtEditViewImpl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds halves upward on both sides of zero: 2.5 gives 3, and -2.5 gives floor(-2.0) = -2.
int Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// Controls made without a rectangle wait above the view until the layout
// places them.
void Park(QWidget* widget, int height)
{
    widget->setGeometry(0, -300, 500, height);
    widget->show();
}

char* CopyOut(const QString& text, char* buffer, size_t size)
{
    // A null buffer or a zero size writes nothing and hands the buffer back as given, so callers
    // can return the result directly.
    if (buffer == nullptr || size == 0)
        return buffer;
    QByteArray utf8 = text.toUtf8();
    LUtf8CopyWhole(buffer, utf8.constData(), size);
    return buffer;
}

} // namespace

// ---- command slots ----

void LSetCommandId(LViewHandle view, int command, LCommandKey key)
{
    // The key is the property name, so each key holds its own command on the widget; a null view
    // is ignored.
    if (view != nullptr)
        LQtWidget(view)->setProperty(key, command);
}

int LGetCommandId(LViewHandle view, LCommandKey key)
{
    // Both a null view and a property never set read -1, the value the rest of this file tests for
    // "no command".
    if (view == nullptr)
        return -1;
    QVariant value = LQtWidget(view)->property(key);
    return value.isValid() ? value.toInt() : -1;
}

// The slot's number goes out as it is, -1 included when nothing was stored under the key.
bool LSendCommandWithKey(LViewHandle view, LCommandKey key, LWindow* window)
{
    return LSendCommandToWindow(LGetCommandId(view, key), window);
}

bool LPostCommandWithKey(LViewHandle view, LCommandKey key, LWindow* window)
{
    return LPostCommandToWindow(LGetCommandId(view, key), window);
}

// ---- control classes ----

LQtButtonImpl::LQtButtonImpl(LWindow* window, QWidget* parent) : QPushButton(parent), window_(window)
{
    // Without this, a focused push button would take the default role and answer Return in a
    // dialog; the default is chosen only through SetDefaultButton.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &LQtButtonImpl::onClicked);
}

// The id doubles as the up command, so a click sends the id itself unless another up command is
// stored later.
void LQtButtonImpl::setID(int id)
{
    LQtSetControlId(this, id);
    LSetCommandId(LQtHandle(this), id, LCommandKeyUp);
}

void LQtButtonImpl::mousePressEvent(QMouseEvent* event)
{
    // A press runs the down command (or only UpdateControls while none is
    // set) before the click's own command.
    if (event->button() == Qt::LeftButton && isEnabled())
        LSendCommandWithKey(LQtHandle(this), LCommandKeyDown, window_);
    QPushButton::mousePressEvent(event);
}

void LQtButtonImpl::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // The style marks a focused button as it marks the default one (the
    // same highlighted outline): a frame inside the bevel tells them apart.
    if (LQtShowsFocus(this)) {
        QPainter painter(this);
        // Drawn after the style's painting so it lies on top, 2 pixels inside the edges and 1
        // pixel wide.
        LQtDrawFocusFrame(&painter, this, rect().adjusted(2, 2, -2, -2), 1);
    }
}

void LQtButtonImpl::contextMenuEvent(QContextMenuEvent* event)
{
    // A button with a right-click command (SetRightClickCommand) offers its
    // menu by the right button and by the Menu key or Shift+F10 alike.
    if (LQtControlCommand(this, LCommandKeyRightClick) == -1) {
        // With no command stored the event goes to Qt's normal handling.
        QPushButton::contextMenuEvent(event);
        return;
    }
    LSendCommandWithKey(LQtHandle(this), LCommandKeyRightClick, window_);
    // Accepting keeps the event from reaching the parent, so no second menu opens.
    event->accept();
}

void LQtButtonImpl::onClicked()
{
    LSendCommandWithKey(LQtHandle(this), LCommandKeyUp, window_);
}

LQtTextStaticImpl::LQtTextStaticImpl(LWindow* window, QWidget* parent) : QLabel(parent), window_(window)
{
    // Plain text, so markup characters in a caption show as typed.
    setTextFormat(Qt::PlainText);
    // A disabled label is drawn in a grey of 160, darker than the style's
    // own disabled text, so that it still reads on the dialogs' background.
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::WindowText, QColor(160, 160, 160));
    setPalette(colours);
}

void LQtTextStaticImpl::setFullText(const QString& text)
{
    // The untruncated text is kept apart from the label's own, for elided painting and for
    // GetStaticText.
    text_ = text;
    setText(text);
}

void LQtTextStaticImpl::paintEvent(QPaintEvent* event)
{
    // Only modes 1 (middle) and 2 (end) are painted here; any other value keeps QLabel's own
    // painting.
    if (truncation_ != 1 && truncation_ != 2) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QString shown =
        fontMetrics().elidedText(text_, truncation_ == 1 ? Qt::ElideMiddle : Qt::ElideRight, width());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

LQtImageControlImpl::LQtImageControlImpl(LWindow* window, QWidget* parent) : QLabel(parent), window_(window)
{
}

void LQtImageControlImpl::setResource(int resourceId)
{
    resource_ = resourceId;
    drawing_.clear();
    // A picture of ours is drawn afresh at the control's size when painted:
    // drawing it now as well (large, to stand in for any size) was only
    // thrown away. Number 0 names none and shows the drawn record.
    image_ = resourceId > 0 ? QImage() : LQtLoadImageResource(resourceId, 256);
    // The natural size is taken only when the control has no size yet, through takeSizeIfEmpty.
    takeSizeIfEmpty(LQtImageResourceNaturalSize(resourceId));
    update();
}

void LQtImageControlImpl::setDrawing(const QString& path)
{
    resource_ = 0;
    drawing_ = path;
    QSvgRenderer renderer(path);
    // The drawing is rendered once at its default size; image_ then carries the drawing's shape,
    // which paintEvent uses to keep its aspect ratio.
    image_ = renderer.isValid() ? LQtRenderSvgFile(path, renderer.defaultSize()) : QImage();
    if (renderer.isValid())
        takeSizeIfEmpty(renderer.defaultSize());
    update();
}

void LQtImageControlImpl::setImage(const QImage& image)
{
    resource_ = 0;
    drawing_.clear();
    image_ = image;
    // The logical size, the pixel size divided by the image's device pixel ratio, so a
    // high-density image does not take double the room.
    if (!image.isNull())
        takeSizeIfEmpty(image.deviceIndependentSize().toSize());
    update();
}

void LQtImageControlImpl::takeSizeIfEmpty(const QSize& size)
{
    // A control laid out with no size yet shows the picture at its own size.
    if ((width() == 0 || height() == 0) && size.isValid() && !size.isEmpty())
        resize(size);
}

void LQtImageControlImpl::paintEvent(QPaintEvent* event)
{
    (void)event;
    // With no picture the control paints nothing, not even a background.
    if (!hasImage())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (resource_ > 0 || !drawing_.isEmpty()) {
        // Drawn afresh at the control's size in device pixels: sharp at any
        // scale, and a picture of another shape keeps it.
        const qreal ratio = devicePixelRatioF();
        // For example, a 40×30 control at ratio 2 gives an 80×60 box in device pixels.
        const QSize box = (QSizeF(size()) * ratio).toSize();
        QImage picture = resource_ > 0
                             ? LQtRenderImageResource(resource_, box)
                             : LQtRenderSvgFile(drawing_, image_.size().scaled(box, Qt::KeepAspectRatio));
        picture.setDevicePixelRatio(ratio);
        const QSizeF shown = QSizeF(picture.size()) / ratio;
        // Marking the ratio makes drawImage use logical size; 80×40 at ratio 2 shows as 40×20,
        // centred in 40×30 with a top offset of 5.
        painter.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), picture);
        return;
    }
    // A picture of another shape than the control keeps its own, centred.
    const QSizeF shown = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown),
                      image_);
}

LQtProgressBarImpl::LQtProgressBarImpl(QWidget* parent) : QProgressBar(parent)
{
    // Values are percentages, set by SetProgressBarPos; the bar shows no text.
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void LQtProgressBarImpl::enableIndeterminate(bool on)
{
    indeterminate_ = on;
    // A range of 0 to 0 makes Qt show a busy bar; leaving that mode restores the 0 to 100 range.
    if (on)
        setRange(0, 0);
    else
        setRange(0, 100);
}

int LQtProgressBarImpl::tag() const
{
    return LQtControlId(this);
}

void LQtProgressBarImpl::setTag(int id)
{
    LQtSetControlId(this, id);
}

// ---- the control API of LWindow ----

namespace {

QWidget* Content(const LWindow* window)
{
    return LQtWidget(window->GetView());
}

template <typename T> T* Find(const LWindow* window, int id)
{
    // Null both when no control has the id and when it is not of type T.
    return qobject_cast<T*>(LQtFindControl(Content(window), id));
}

LQtButtonImpl* NewButton(LWindow* window, int id, const char* text)
{
    QWidget* content = Content(window);
    // A window without a content widget gets no button, and callers test for null before marking
    // it default or cancel.
    if (content == nullptr)
        return nullptr;
    auto* button = new LQtButtonImpl(window, content);
    button->setText(QString::fromUtf8(text != nullptr ? text : ""));
    button->setID(id);
    Park(button, 30);
    return button;
}

} // namespace

LViewHandle LWindow::GetControl(int id) const
{
    return LQtHandle(LQtFindControl(Content(this), id));
}

bool LWindow::SetControlRect(int id, int x, int y, int w, int h)
{
    // The rectangle is the control's visible body. A Qt widget draws all of
    // itself inside its geometry, with no bezel margin outside it, so the
    // rectangle is taken as it is rather than widened for one.
    QWidget* control = LQtFindControl(Content(this), id);
    if (control == nullptr)
        return false;
    // Control rectangles are given in the window's scaled units and converted to Qt's logical
    // pixels.
    double scale = GetScaleFactor();
    int left = Round(x / scale);
    int top = Round(y / scale);
    // Both edges are rounded, not the width, so neighbours sharing an edge stay touching: at scale
    // 2, x 5 and w 10 give left 3, right 8, width 5. Negative sizes become 0.
    control->setGeometry(left, top, std::max(0, Round((x + w) / scale) - left),
                         std::max(0, Round((y + h) / scale) - top));
    return true;
}

bool LWindow::GetControlRect(int id, int* x, int* y, int* w, int* h) const
{
    QWidget* control = LQtFindControl(Content(this), id);
    if (control == nullptr)
        return false;
    double scale = GetScaleFactor();
    // The reverse of SetControlRect: at scale 2 a left edge of 3 reads back as 6, so values can
    // differ by rounding.
    QRect r = control->geometry();
    if (x != nullptr)
        *x = Round(r.x() * scale);
    if (y != nullptr)
        *y = Round(r.y() * scale);
    if (w != nullptr)
        *w = Round(r.width() * scale);
    if (h != nullptr)
        *h = Round(r.height() * scale);
    return true;
}

void LWindow::EnableControl(int id, bool enable)
{
    if (QWidget* control = LQtFindControl(Content(this), id)) {
        control->setEnabled(enable);
        // Repaints at once so custom painting such as the grey disabled label shows the new state.
        control->update();
    }
}

bool LWindow::IsControlEnabled(int id) const
{
    QWidget* control = LQtFindControl(Content(this), id);
    return control != nullptr && control->isEnabled();
}

void LWindow::ShowControl(int id, bool show)
{
    if (QWidget* control = LQtFindControl(Content(this), id))
        control->setVisible(show);
}

bool LWindow::IsControlVisible(int id) const
{
    QWidget* control = LQtFindControl(Content(this), id);
    // Uses the control's own hidden flag, so a control shown inside a window not yet on screen
    // still counts as visible.
    return control != nullptr && !control->isHidden();
}

int LWindow::GetTextWidth(const char* text) const
{
    // Measured in the application font, not a control's own, then scaled and rounded up: 40.2 at
    // scale 1.5 gives 60.3, then 61.
    QFontMetricsF metrics(QApplication::font());
    double width = metrics.horizontalAdvance(QString::fromUtf8(text != nullptr ? text : ""));
    return static_cast<int>(std::ceil(width * GetScaleFactor()));
}

void LWindow::AddOKCancelButtonsNoRect()
{
    AddOKCancelButtonsNoRectWithText("OK", "Cancel");
}

void LWindow::AddOKCancelButtonsNoRectWithText(const char* okText, const char* cancelText)
{
    AddOKButtonWithText(okText);
    AddCancelButtonWithText(cancelText);
}

void LWindow::AddOKButton()
{
    AddOKButtonWithText("OK");
}

void LWindow::AddOKButtonWithText(const char* text)
{
    // Only a button actually created becomes the default.
    if (NewButton(this, kCommandOK, text) != nullptr)
        SetDefaultButton(kCommandOK);
}

void LWindow::AddCancelButton()
{
    AddCancelButtonWithText("Cancel");
}

void LWindow::AddCancelButtonWithText(const char* text)
{
    if (NewButton(this, kCommandCancel, text) != nullptr)
        SetCancelButton(kCommandCancel);
}

void LWindow::AddHelpButton()
{
    if (LQtButtonImpl* button = NewButton(this, kCommandHelp, "?"))
        button->setToolTip(QStringLiteral("Help"));
}

void LWindow::AddButtonNoRect(int id, const char* text)
{
    NewButton(this, id, text);
}

void LWindow::SetCancelButton(int id)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    // Every button in the window loses the mark first, so at most one carries it afterwards.
    for (auto* button : content->findChildren<QAbstractButton*>())
        button->setProperty("lescape", false);
    if (auto* button = Find<QAbstractButton>(this, id))
        button->setProperty("lescape", true);
}

void LWindow::SetDefaultButton(int id)
{
    auto* button = Find<QAbstractButton>(this, id);
    if (button == nullptr)
        return;
    // Push buttons use Qt's own default; other buttons carry a property instead.
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setDefault(true);
        return;
    }
    // Return presses it: one default button per window.
    for (auto* other : Content(this)->findChildren<QAbstractButton*>())
        other->setProperty(kLQtDefaultProperty, false);
    button->setProperty(kLQtDefaultProperty, true);
}

bool LWindow::PressButton(int id)
{
    auto* button = Find<QAbstractButton>(this, id);
    if (button == nullptr)
        return false;
    // A press from the program ends with the button let go: its state is off
    // (a check box unticked, a radio button deselected through its group),
    // then its command goes out as on the user's release. A disabled button
    // is not pressed at all.
    SetCheck(id, false);
    if (!button->isEnabled())
        return false;
    // A kinded button sends its own up command; any other button sends its id as the command.
    if (auto* kinded = qobject_cast<LQtKindButtonImpl*>(button))
        kinded->SendCommandUp();
    else
        LSendCommandToWindow(id, this);
    return true;
}

char* LWindow::GetButtonText(int id, char* buffer, size_t size) const
{
    // Emptied first, so a missing button leaves an empty string.
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    auto* button = Find<QAbstractButton>(this, id);
    return button != nullptr ? CopyOut(button->text(), buffer, size) : buffer;
}

int LWindow::GetButtonPreferredWidth(int id) const
{
    auto* button = Find<QAbstractButton>(this, id);
    if (button == nullptr)
        return 0;
    // The style's preferred width plus 2 logical pixels, in scaled units.
    return Round((button->sizeHint().width() + 2) * GetScaleFactor());
}

bool LWindow::LayoutDialogButtons(int extraId, int x, int y, int w, int h)
{
    double cw = charWidthPx_;
    double ch = charHeightPx_;
    int buttonHeight = Round(ch * 1.23);
    // Buttons sit at the bottom: with a character height of 20 the button is 25 high (24.6
    // rounded) and 19 above the bottom, so row = y + h - 44.
    int row = y + h - buttonHeight - Round(0.94 * ch);
    bool result = false;
    if (HasControl(kCommandHelp))
        result = SetControlRect(kCommandHelp, x + Round(2 * cw), row, buttonHeight, buttonHeight);
    int right = x + w - Round(2 * cw);
    int minimum = Round(96 * GetScaleFactor());
    // OK is placed first at the right edge, then Cancel to its left, 1.25 character widths apart;
    // each is at least 96 scaled pixels wide.
    for (int id : {kCommandOK, kCommandCancel}) {
        if (!HasControl(id))
            continue;
        int width = std::max(GetButtonPreferredWidth(id), minimum);
        result = SetControlRect(id, right - width, row, width, buttonHeight);
        right -= width + Round(1.25 * cw);
    }
    if (extraId != 0 && Find<QAbstractButton>(this, extraId) != nullptr) {
        auto* button = Find<QAbstractButton>(this, extraId);
        // A check box is sized from its text plus three character widths, since its preferred
        // width does not follow the layout's character size.
        int width = button->isCheckable() && !qobject_cast<QPushButton*>(button)
                        ? GetTextWidth(button->text().toUtf8().constData()) + Round(3 * cw)
                        : GetButtonPreferredWidth(extraId);
        result = SetControlRect(extraId, right - width, row, width, buttonHeight);
    }
    // Reports the last SetControlRect made, false when no button was placed.
    return result;
}

void LWindow::AddStaticText(int id, const char* text)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* label = new LQtTextStaticImpl(this, content);
    LQtSetControlId(label, id);
    label->setFullText(QString::fromUtf8(text != nullptr ? text : ""));
    // Parked one line high, 1.23 times the character height in points.
    Park(label, Round(charHeightPt_ * 1.23));
}

void LWindow::AddStaticTextEmpty(int id)
{
    AddStaticText(id, "");
}

void LWindow::SetStaticTextStyle(int id, unsigned truncation, unsigned alignment)
{
    auto* label = Find<LQtTextStaticImpl>(this, id);
    if (label == nullptr)
        return;
    // Other truncation values keep the current mode; alignments other than 0, 1 and 2 leave
    // alignment unchanged, and all three centre vertically.
    if (truncation == 1 || truncation == 2)
        label->setTruncation(static_cast<int>(truncation));
    Qt::Alignment vertical = Qt::AlignVCenter;
    if (alignment == 0)
        label->setAlignment(Qt::AlignLeft | vertical);
    else if (alignment == 1)
        label->setAlignment(Qt::AlignHCenter | vertical);
    else if (alignment == 2)
        label->setAlignment(Qt::AlignRight | vertical);
}

char* LWindow::GetStaticText(int id, char* buffer, size_t size) const
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    auto* label = Find<LQtTextStaticImpl>(this, id);
    // The full text, never the elided form painted on screen.
    if (label != nullptr)
        return CopyOut(label->fullText(), buffer, size);
    // Hyperlinks are texts too.
    if (auto* link = Find<LQtHyperLinkImpl>(this, id))
        return CopyOut(link->text(), buffer, size);
    return buffer;
}

void LWindow::AddImageControlNoRect(int id)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* image = new LQtImageControlImpl(this, content);
    LQtSetControlId(image, id);
    Park(image, 30);
}

void LWindow::SetImageControlResource(int id, int resourceId)
{
    if (auto* image = Find<LQtImageControlImpl>(this, id))
        image->setResource(resourceId);
}

void LWindow::AddProgressBarNoRect(int id)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* bar = new LQtProgressBarImpl(content);
    bar->setTag(id);
    Park(bar, 30);
}

void LWindow::SetProgressBarPos(int id, double fraction)
{
    if (auto* bar = Find<LQtProgressBarImpl>(this, id)) {
        // Setting a position ends busy mode first, so the value lands in a 0 to 100 range.
        if (bar->isIndeterminate())
            bar->enableIndeterminate(false);
        // The fraction is clamped to 0..1 and rounded to a percent: 0.456 gives 46.
        bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0 + 0.5));
    }
}

int LWindow::GetProgressBarValue(int id) const
{
    auto* bar = Find<LQtProgressBarImpl>(this, id);
    // -1 tells a missing bar from one at 0.
    return bar != nullptr ? bar->value() : -1;
}

void LWindow::SetProgressBarIndeterminate(int id, bool on)
{
    if (auto* bar = Find<LQtProgressBarImpl>(this, id))
        bar->enableIndeterminate(on);
}

bool LWindow::IsProgressBarIndeterminate(int id) const
{
    auto* bar = Find<LQtProgressBarImpl>(this, id);
    return bar != nullptr && bar->isIndeterminate();
}

void LWindow::SetControlText(int id, const char* text)
{
    QWidget* control = LQtFindControl(Content(this), id);
    QString value = QString::fromUtf8(text != nullptr ? text : "");
    // Order matters: labels and edit views have their own setters, then buttons, then any widget
    // with a "text" property, then one with "plainText"; an unknown id changes nothing.
    if (auto* label = qobject_cast<LQtTextStaticImpl*>(control))
        label->setFullText(value);
    else if (auto* edit = qobject_cast<LQtEditViewImpl*>(control))
        edit->SetTextQuietly(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
    else if (control != nullptr && control->metaObject()->indexOfProperty("text") >= 0)
        control->setProperty("text", value);
    else if (control != nullptr && control->metaObject()->indexOfProperty("plainText") >= 0)
        control->setProperty("plainText", value);
}

bool LWindow::IsTextEditedByUser(int id) const
{
    QWidget* control = LQtFindControl(Content(this), id);
    if (auto* edit = qobject_cast<LQtEditViewImpl*>(control))
        return edit->IsEditedByUser();
    // Qt sets isModified on user edits and clears it on setText, so program changes do not count.
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->isModified();
    return false;
}

static bool ControlText(QWidget* control, QString* text)
{
    if (control == nullptr)
        return false;
    // The label is read before the generic properties so its full text wins over QLabel's own.
    if (auto* label = qobject_cast<LQtTextStaticImpl*>(control)) {
        *text = label->fullText();
        return true;
    }
    // The first property the widget declares wins; "currentText" covers combo boxes.
    for (const char* name : {"text", "plainText", "currentText"}) {
        if (control->metaObject()->indexOfProperty(name) >= 0) {
            *text = control->property(name).toString();
            return true;
        }
    }
    return false;
}

char* LWindow::GetControlTextN(int id, char* buffer, size_t size) const
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    QString text;
    // Null when the id is unknown or has no readable text, with the buffer already emptied.
    if (!ControlText(LQtFindControl(Content(this), id), &text))
        return nullptr;
    return CopyOut(text, buffer, size);
}

void LWindow::GetControlTextLong(int id, std::string& text) const
{
    text.clear();
    QString value;
    // Read in full, with no buffer limit; an unreadable control leaves the string empty.
    if (ControlText(LQtFindControl(Content(this), id), &value))
        text = value.toStdString();
}

/*
 * A single QAbstractButton that draws as a push button, check box, radio button, disclosure
 * triangle, help button, cool button or toggle, as chosen by SetKind. A left press sends the down
 * command and a click sends the up command; both are read from the control properties set by SetId
 * and SetCommand*. Radio buttons join an LQtRadioButtonGroupImpl, which decides their checked
 * state in place of Qt, sends the command, makes one button the group's Tab stop and finds
 * neighbours for the arrow keys. The file also holds a group box that fades when disabled and a
 * sunken horizontal separator.
 */
#include "gui/qt/controls/LQtKindButtonImpl.h"

#include "foundation/text/LUtf8.h"
#include "gui/framework/LKey.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtFocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

LQtKindButtonImpl::LQtKindButtonImpl(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // clicked is emitted after a release inside the button and on keyboard activation, so both
    // reach OnClicked.
    connect(this, &QAbstractButton::clicked, this, &LQtKindButtonImpl::OnClicked);
}

void LQtKindButtonImpl::SetId(int32_t id)
{
    LQtSetControlId(this, id);
    // The id doubles as the default up command.
    SetCommandUp(id);
}

void LQtKindButtonImpl::SetCommandUp(int32_t command)
{
    // A command of -1 leaves the current up command in place, so SetCommands with -1 keeps the id.
    // The down command has no such exception.
    if (command != -1)
        LQtSetControlCommand(this, LCommandKeyUp, command);
}

void LQtKindButtonImpl::SetCommandDown(int32_t command)
{
    LQtSetControlCommand(this, LCommandKeyDown, command);
}

void LQtKindButtonImpl::SetRadioGroup(LQtRadioButtonGroupImpl* group)
{
    group_ = group;
}

LQtRadioButtonGroupImpl* LQtKindButtonImpl::RadioGroup() const
{
    return static_cast<LQtRadioButtonGroupImpl*>(group_.data());
}

void LQtKindButtonImpl::SetKind(Kind kind)
{
    kind_ = kind;
    // A disclosure is checkable because its checked state chooses which arrow paintEvent draws.
    setCheckable(kind == kCheckBox || kind == kCheckButton || kind == kRadioButton || kind == kDisclosure);
    if (kind == kCheckButton)
        UpdateCheckTypeTextColor();
    updateGeometry();
    update();
}

bool LQtKindButtonImpl::IsHelpButton() const
{
    // Both the kind and that fixed four-character id must match.
    return kind_ == kHelpButton && LQtControlId(this) == LFourCC("ahlp");
}

void LQtKindButtonImpl::GetText(char* text) const
{
    // The title is copied as UTF-8 into the caller's buffer, limited to 260 bytes.
    LUtf8CopyWhole(text, this->text().toUtf8().constData(), 260);
}

void LQtKindButtonImpl::SendCommandUp()
{
    if (isEnabled())
        LQtSendControlCommand(this, LCommandKeyUp);
}

void LQtKindButtonImpl::SendCommandDown()
{
    if (isEnabled())
        LQtSendControlCommand(this, LCommandKeyDown);
}

void LQtKindButtonImpl::mousePressEvent(QMouseEvent* event)
{
    // The down command is sent before the base class handles the press, so it comes before the
    // click's up command.
    if (event->button() == Qt::LeftButton)
        SendCommandDown();
    QAbstractButton::mousePressEvent(event);
}

void LQtKindButtonImpl::keyPressEvent(QKeyEvent* event)
{
    // In a radio group the arrows choose, as on this desktop: the focus goes
    // to the previous or next button of the group and that button is
    // selected, with its command, as a click would. Qt's own arrows only move
    // the focus among all the buttons of the view, choosing nothing.
    const int key = event->key();
    const bool arrow =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (kind_ == kRadioButton && group_ != nullptr && arrow &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const int step = key == Qt::Key_Up || key == Qt::Key_Left ? -1 : 1;
        // There is no wrap-around: at either end of the group Neighbour returns null, and the key
        // is still consumed.
        if (LQtKindButtonImpl* next = RadioGroup()->Neighbour(this, step)) {
            next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            RadioGroup()->HandleClick(next);
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void LQtKindButtonImpl::nextCheckState()
{
    // The radio group decides which of its buttons is on.
    if (kind_ == kRadioButton && group_)
        return;
    QAbstractButton::nextCheckState();
}

void LQtKindButtonImpl::OnClicked()
{
    // HandleClick sends the up command itself, so the group path returns here.
    if (kind_ == kRadioButton && group_) {
        RadioGroup()->HandleClick(this);
        return;
    }
    SendCommandUp();
    if (kind_ == kCheckButton)
        UpdateCheckTypeTextColor();
}

void LQtKindButtonImpl::checkStateSet()
{
    // The program's own changes of state (SetCheck, SetChecked) recolour a
    // toggle's title as a click does.
    QAbstractButton::checkStateSet();
    if (kind_ == kCheckButton)
        UpdateCheckTypeTextColor();
}

void LQtKindButtonImpl::UpdateCheckTypeTextColor()
{
    // The title says at a glance which toggles are on.
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText,
                     isChecked() ? OnTitleColour() : QApplication::palette(this).color(QPalette::ButtonText));
    setPalette(colours);
}

void LQtKindButtonImpl::SetBorderOnHover(bool onHover)
{
    borderOnHover_ = onHover;
    // The hover attribute makes enter and leave events arrive, and the border follows them.
    setAttribute(Qt::WA_Hover, true);
    update();
}

bool LQtKindButtonImpl::ShowsBorder() const
{
    // The border is hidden only in hover mode while the button is idle: not hovered, not down and
    // not checked.
    return !borderOnHover_ || hovered_ || isDown() || isChecked();
}

void LQtKindButtonImpl::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Disabling, showing or hiding a grouped button can change which button is the group's Tab
    // stop.
    if (event->type() == QEvent::EnabledChange && group_ != nullptr)
        RadioGroup()->UpdateTabStop();
}

void LQtKindButtonImpl::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    if (group_ != nullptr)
        RadioGroup()->UpdateTabStop();
}

void LQtKindButtonImpl::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    if (group_ != nullptr)
        RadioGroup()->UpdateTabStop();
}

void LQtKindButtonImpl::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    if (borderOnHover_)
        update();
    QAbstractButton::enterEvent(event);
}

void LQtKindButtonImpl::leaveEvent(QEvent* event)
{
    hovered_ = false;
    if (borderOnHover_)
        update();
    QAbstractButton::leaveEvent(event);
}

LQtKindButtonImpl::ImagePosition LQtKindButtonImpl::GetImagePosition() const
{
    const int position = property("limageposition").toInt();
    // A missing property or any value outside the enum's range falls back to kImageBeside.
    return position >= kImageBeside && position <= kTextLeftOfImage ? static_cast<ImagePosition>(position)
                                                                    : kImageBeside;
}

QRect LQtKindButtonImpl::ContentsRect() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void LQtKindButtonImpl::LabelLayout(QRect* image, QRect* title) const
{
    const QRect box = ContentsRect();
    const QSize picture = icon().isNull() ? QSize() : iconSize();
    const QSize words = text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic, text());
    // The 4-pixel gap is added only when there is both a picture and a title.
    const int gap = picture.isEmpty() || words.isEmpty() ? 0 : 4;
    *image = QRect();
    *title = QRect();
    switch (GetImagePosition()) {
    case kImageOnly:
        if (!picture.isEmpty())
            *image = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, picture, box);
        break;
    case kTextLeftAligned: {
        int x = box.left();
        if (!picture.isEmpty()) {
            *image = QRect(QPoint(x, box.center().y() - picture.height() / 2 + 1), picture);
            x = image->right() + 1 + gap;
        }
        if (!words.isEmpty())
            *title = QRect(x, box.top(), std::max(0, box.right() + 1 - x), box.height());
        break;
    }
    case kTextBelowImage: {
        // The picture and title stack is centred vertically. With a box from top 0 and 40 high, a
        // picture 16 high, a gap of 4 and a title 14 high: total 34, y 3, the picture covers rows
        // 3–18 and the title starts at 23.
        const int total = picture.height() + gap + words.height();
        int y = box.top() + (box.height() - total) / 2;
        if (!picture.isEmpty()) {
            *image = QRect(QPoint(box.left() + (box.width() - picture.width()) / 2, y), picture);
            y = image->bottom() + 1 + gap;
        }
        if (!words.isEmpty())
            *title = QRect(box.left(), y, box.width(), words.height());
        break;
    }
    case kTextLeftOfImage:
    case kImageBeside: {
        const bool titleFirst = GetImagePosition() == kTextLeftOfImage;
        const int total = picture.width() + gap + words.width();
        int x = box.left() + (box.width() - total) / 2;
        // Each call places one part at x and moves x past it. The two calls in order put the title
        // first for kTextLeftOfImage. In a box from 0 to 99 with a 16-wide picture, 40-wide words
        // and a gap of 4: total 60, x 20, the picture covers 20–35 and the title 40–79.
        const auto place = [&](bool picturePart) {
            if (picturePart && !picture.isEmpty()) {
                *image = QRect(QPoint(x, box.center().y() - picture.height() / 2 + 1), picture);
                x = image->right() + 1 + gap;
            } else if (!picturePart && !words.isEmpty()) {
                *title = QRect(x, box.top(), words.width(), box.height());
                x = title->right() + 1 + gap;
            }
        };
        place(!titleFirst);
        place(titleFirst);
        break;
    }
    }
}

QSize LQtKindButtonImpl::sizeHint() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    const QFontMetrics metrics = fontMetrics();
    // The content is the title's advance and one line's height. Push-like kinds add 16 by 4 of
    // padding before the style adds its own margins.
    QSize content(metrics.horizontalAdvance(text()), metrics.height());
    switch (kind_) {
    case kCheckBox:
    case kRadioButton: {
        const bool radio = kind_ == kRadioButton;
        int indicator = style()->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, this);
        int spacing = style()->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &option, this);
        return style()->sizeFromContents(
            radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, &option,
            QSize(indicator + spacing + content.width(), std::max(indicator, content.height())), this);
    }
    case kDisclosure:
        // A disclosure triangle always asks for 16 by 16, whatever its title.
        return QSize(16, 16);
    default:
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, content + QSize(16, 4), this);
    }
}

void LQtKindButtonImpl::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    if (isDown())
        option.state |= QStyle::State_Sunken;
    option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    switch (kind_) {
    case kCheckBox:
    case kRadioButton: {
        const bool radio = kind_ == kRadioButton;
        painter.drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, option);
        // The style's own focus mark round the title is a faint dotted line,
        // or none: the frame says where Space and Return act.
        if (LQtShowsFocus(this)) {
            const QRect words = style()->subElementRect(
                radio ? QStyle::SE_RadioButtonFocusRect : QStyle::SE_CheckBoxFocusRect, &option, this);
            LQtDrawFocusFrame(&painter, this, words.adjusted(-2, -1, 2, 1).intersected(rect()), 1);
        }
        break;
    }
    case kDisclosure: {
        QStyleOption arrow;
        arrow.initFrom(this);
        painter.drawPrimitive(isChecked() ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight,
                              arrow);
        break;
    }
    case kHelpButton:
        if (option.text.isEmpty())
            option.text = QStringLiteral("?");
        painter.drawControl(QStyle::CE_PushButton, option);
        break;
    case kCoolButton:
    case kCheckButton:
    case kPushButton:
        // A checked toggle is drawn pressed in.
        if (kind_ == kCheckButton && isChecked())
            option.state |= QStyle::State_Sunken;
        // A hidden border draws the button flat; the hover look is added only while the border
        // shows.
        if (!ShowsBorder())
            option.features |= QStyleOptionButton::Flat;
        else if (hovered_)
            option.state |= QStyle::State_MouseOver;
        // kImageBeside leaves the label to the style. The other positions draw only the bevel and
        // place the picture and title through LabelLayout.
        if (GetImagePosition() == kImageBeside) {
            painter.drawControl(QStyle::CE_PushButton, option);
            DrawFocus(&painter);
            break;
        }
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        QRect image, title;
        LabelLayout(&image, &title);
        if (!image.isEmpty()) {
            const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
            // The pixmap is made at the widget's device pixel ratio, so it stays sharp on scaled
            // screens.
            const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), mode);
            style()->drawItemPixmap(&painter, image, Qt::AlignCenter, pixmap);
        }
        if (!title.isEmpty()) {
            const Qt::Alignment align =
                GetImagePosition() == kTextLeftAligned ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
            style()->drawItemText(&painter, title, int(align | Qt::TextShowMnemonic), palette(), isEnabled(),
                                  text(), QPalette::ButtonText);
        }
        DrawFocus(&painter);
        break;
    }
}

void LQtKindButtonImpl::DrawFocus(QPainter* painter) const
{
    // The style marks a focused button as it marks the default one (the
    // same highlighted outline): a frame inside the bevel tells them apart.
    if (LQtShowsFocus(this))
        LQtDrawFocusFrame(painter, this, rect().adjusted(2, 2, -2, -2), 1);
}

LQtRadioButtonGroupImpl::LQtRadioButtonGroupImpl(QObject* parent) : QObject(parent) {}

void LQtRadioButtonGroupImpl::AddRadioButton(LQtKindButtonImpl* button)
{
    buttons_.append(button);
    button->SetRadioGroup(this);
    // Adding a button selects nothing; the Tab stop is worked out again for the larger group.
    UpdateTabStop();
}

void LQtRadioButtonGroupImpl::Select(bool on, LQtKindButtonImpl* button)
{
    // Checking a button unchecks the previously chosen one. Unchecking a button that is not the
    // chosen one leaves selected_ as it is.
    button->setChecked(on);
    if (on) {
        if (selected_ && selected_ != button)
            selected_->setChecked(false);
        selected_ = button;
    } else if (selected_ == button) {
        selected_ = nullptr;
    }
    UpdateTabStop();
}

void LQtRadioButtonGroupImpl::UpdateTabStop()
{
    // Tab enters a group once, at its chosen button (at the first one that
    // can take the focus when none is chosen or the chosen one cannot), and
    // the arrows move within it; the other buttons take the focus only from
    // a click or an arrow.
    const auto usable = [](const LQtKindButtonImpl* button) {
        // isHidden is used rather than isVisible, so a button in a window not yet shown can still
        // be the stop. Neighbour uses isVisible, so the arrows skip buttons that are not on
        // screen.
        return button != nullptr && button->isEnabled() && !button->isHidden();
    };
    // For buttons A, B and C with B chosen but disabled, the stop is A.
    LQtKindButtonImpl* stop = usable(selected_) ? selected_.data() : nullptr;
    for (qsizetype i = 0; stop == nullptr && i < buttons_.size(); ++i)
        if (usable(buttons_[i]))
            stop = buttons_[i];
    for (const QPointer<LQtKindButtonImpl>& button : buttons_)
        if (button != nullptr)
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

LQtKindButtonImpl* LQtRadioButtonGroupImpl::Neighbour(const LQtKindButtonImpl* from, int step) const
{
    const qsizetype at = buttons_.indexOf(const_cast<LQtKindButtonImpl*>(from));
    if (at < 0)
        return nullptr;
    // The walk moves by step without wrapping. With three buttons, starting at index 2 with step
    // 1, the loop never runs and the result is null.
    for (qsizetype i = at + step; i >= 0 && i < buttons_.size(); i += step) {
        LQtKindButtonImpl* button = buttons_[i];
        if (button != nullptr && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void LQtRadioButtonGroupImpl::HandleClick(LQtKindButtonImpl* button)
{
    // A click on the button already chosen does not select it again, but still sends its command.
    if (selected_ != button)
        Select(true, button);
    button->SendCommandUp();
}

LQtGroupImpl::LQtGroupImpl(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    QFont small = font();
    // The title is drawn at 85% of the inherited point size, so 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
}

void LQtGroupImpl::SetTitleText(const char* title)
{
    // A null title gives an empty title.
    setTitle(QString::fromUtf8(title ? title : ""));
}

void LQtGroupImpl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            setGraphicsEffect(nullptr);
        } else {
            // The half-opacity effect covers the box and all its contents. Enabling the box
            // removes it, and setGraphicsEffect deletes the effect it replaces.
            auto* fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.5);
            setGraphicsEffect(fade);
        }
    }
    QGroupBox::changeEvent(event);
}

LQtSeparatorImpl::LQtSeparatorImpl(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

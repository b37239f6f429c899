/*
 * A number input made of an LQtLineEdit and two auto-repeating arrow buttons. A formatter, wrapped
 * in an LQtFormatterValidator on the field, parses and formats the text. min_, max_ and step_
 * drive stepping through LStepUpDownValue, and the clamp when editing ends through
 * LEndUpDownEditing. Arrow clicks and the Up and Down keys go through SetTextFieldValue, which
 * sends the field's id as a command and then tells the notify. Typing posts text-change commands,
 * and the end of editing may rewrite the text. The composite hands its focus to the field and
 * filters the field's keys.
 */
#include "gui/qt/controls/LQtInputUpDownImpl.h"

#include "gui/controls/LUpDownRules.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtFormatterValidator.h"

#include <QEvent>
#include <QKeyEvent>

#include <cmath>

namespace {
// The arrow column is 13 pixels wide; the field takes the rest of the width, less the gap.
constexpr int kArrowWidth = 13;
constexpr int kGap = 3;
} // namespace

LQtInputUpDownImpl::LQtInputUpDownImpl(QWidget* parent)
    : QWidget(parent), field_(new LQtLineEdit(this)), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setAutoRepeat(true);
        // NoFocus keeps a click on an arrow from taking the focus out of the field.
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(true); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(false); });
    connect(field_, &LQtLineEdit::EditingEnded, this, &LQtInputUpDownImpl::EndEditing);
    // The number field is a text input: the first change of an editing is
    // sent, every change is posted.
    connect(field_, &LQtLineEdit::EditingBegan, this, [this] { SendTextChanged(); });
    connect(field_, &QLineEdit::textEdited, this,
            [this] { LQtPostControlCommand(field_, LCommandKeyTextChange); });
    field_->installEventFilter(this);
    // Control lookup by id looks into this composite for the number field.
    setProperty("lupdown", true);
    // Integer values are the default; SetFormatDouble replaces this formatter.
    InstallFormatter(std::make_unique<LIntegerValueFormatter>());
    field_->setText("0");
    setFocusProxy(field_);
}

// The field loses the focus while QWidget's destructor runs, when this
// object is a QWidget only: the end of its editing must not reach this
// object's handlers then.
LQtInputUpDownImpl::~LQtInputUpDownImpl()
{
    field_->disconnect(this);
}

void LQtInputUpDownImpl::InstallFormatter(std::unique_ptr<LValueFormatter> formatter)
{
    // The new validator is set on the field before the old one is deleted, so the field never
    // points at a deleted validator.
    auto* validator = new LQtFormatterValidator(std::move(formatter), field_);
    field_->setValidator(validator);
    delete validator_;
    validator_ = validator;
    // The stored minimum is applied to each new formatter.
    SetMin(min_);
}

LValueFormatter* LQtInputUpDownImpl::Formatter() const
{
    return validator_ ? validator_->Formatter() : nullptr;
}

void LQtInputUpDownImpl::SetId(int32_t id)
{
    LQtSetControlId(this, id);
    LQtSetControlId(field_, id + 1);
    LQtSetControlCommand(field_, LCommandKeyTextChange, id);
}

void LQtInputUpDownImpl::SetFormatDouble(int digits)
{
    auto formatter = std::make_unique<LDoubleValueFormatter>(LQtFormatterValidator::DecimalSeparator());
    formatter->SetMaximumFractionDigits(digits);
    decimal_ = true;
    InstallFormatter(std::move(formatter));
}

void LQtInputUpDownImpl::SetDecimalPlaces(int digits)
{
    if (auto* decimal = dynamic_cast<LDoubleValueFormatter*>(Formatter()))
        decimal->SetMaximumFractionDigits(digits);
}

void LQtInputUpDownImpl::SetReadOnly(bool readOnly)
{
    field_->setReadOnly(readOnly);
}

void LQtInputUpDownImpl::SetMin(double min)
{
    min_ = min;
    // The minimum is clamped to the int32 range and then truncated toward zero: -3.7 becomes -3,
    // and 1e12 becomes 2147483647.
    if (auto* integer = dynamic_cast<LIntegerValueFormatter*>(Formatter()))
        integer->SetMinimumValue(
            static_cast<int32_t>(std::trunc(std::fmax(std::fmin(min, 2147483647.0), -2147483648.0))));
    else if (auto* decimal = dynamic_cast<LDoubleValueFormatter*>(Formatter()))
        decimal->SetMinimumValue(min);
}

void LQtInputUpDownImpl::SetMax(double max)
{
    max_ = max;
}

QString LQtInputUpDownImpl::Format(double value) const
{
    LValueFormatter* formatter = Formatter();
    if (!formatter)
        return QString::number(value);
    // In integer mode, values round half away from zero: 2.5 shows as "3" and -2.5 as "-3".
    LFormatterValue object = decimal_ ? LFormatterValue::Double(value)
                                      : LFormatterValue::Integer(static_cast<int64_t>(std::llround(value)));
    return QString::fromStdString(formatter->StringForObjectValue(object));
}

bool LQtInputUpDownImpl::ParseValue(double* value) const
{
    const std::string text = field_->text().toStdString();
    // Without a decimal formatter the text is always scanned as an int32, whatever formatter is
    // installed.
    if (auto* decimal = dynamic_cast<LDoubleValueFormatter*>(Formatter()))
        return decimal->ScanDouble(text, value);
    int32_t integer = 0;
    if (!LIntegerValueFormatter::ScanInt32(text, &integer))
        return false;
    *value = integer;
    return true;
}

double LQtInputUpDownImpl::Value() const
{
    double value = 0;
    // A text that does not parse counts as 0, so stepping from an empty field starts at 0.
    return ParseValue(&value) ? value : 0;
}

void LQtInputUpDownImpl::SetTextFieldValue(double value)
{
    field_->setText(Format(value));
    // The value command goes out before the notify is told.
    LQtSendCommand(LQtControlWindow(this), LQtControlId(field_));
    if (notify_)
        notify_->OnValueChanged();
}

void LQtInputUpDownImpl::SetValue(double value)
{
    SetTextFieldValue(value);
}

void LQtInputUpDownImpl::SendTextChanged()
{
    LQtSendControlCommand(field_, LCommandKeyTextChange);
}

void LQtInputUpDownImpl::Step(bool up)
{
    if (!isEnabled() || field_->isReadOnly())
        return;
    if (!field_->hasFocus())
        field_->setFocus(Qt::OtherFocusReason);
    // This path honours min_ and max_; the Up and Down keys in eventFilter do not. The text-change
    // command follows the value command.
    SetTextFieldValue(LStepUpDownValue(Value(), step_, up, min_, max_));
    SendTextChanged();
}

void LQtInputUpDownImpl::EndEditing()
{
    double shown = 0;
    // A text that is no number yet (empty, a lone sign) is replaced too.
    const bool isNumber = ParseValue(&shown);
    LUpDownEndEditing end = LEndUpDownEditing(shown, min_, max_);
    // Text that is not a number leaves shown at 0 and is always replaced by the formatted
    // end.value, even when end.changed is false.
    if (end.changed || !isNumber) {
        field_->setText(Format(end.value));
        SendTextChanged();
    }
}

bool LQtInputUpDownImpl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key steps start from the field's current value and are not clamped here. In a read-only
        // field the keys go on to the line edit.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !field_->isReadOnly()) {
            // The keys step from what the field shows and may leave the
            // range, as typing may; the end of editing brings it back.
            SetValue(Value() + (key->key() == Qt::Key_Up ? step_ : -step_));
            return true;
        }
        // Return and Enter are consumed only when a notify is set; otherwise the line edit handles
        // them.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && notify_) {
            notify_->OnReturn();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LQtInputUpDownImpl::resizeEvent(QResizeEvent*)
{
    const int arrowsWidth = kArrowWidth;
    // For a control 80 wide and 21 high: the field is 64 wide, the arrows start at x 67 and are 13
    // wide, the up arrow is 10 high and the down arrow 11.
    const int fieldWidth = std::max(0, width() - (arrowsWidth + kGap));
    field_->setGeometry(0, 0, fieldWidth, height());
    const int half = height() / 2;
    up_->setGeometry(fieldWidth + kGap, 0, arrowsWidth, half);
    down_->setGeometry(fieldWidth + kGap, half, arrowsWidth, height() - half);
}

void LQtInputUpDownImpl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        up_->setEnabled(isEnabled());
        down_->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}

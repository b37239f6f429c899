// The rest of the control API by window and control id: styled creators,
// creators at a rectangle, static-text colours, edit views, text calls,
// track bars, playback-device lists, focus, fonts and text measuring.

#include "audio/devices/LSoundOutputDevices.h"
#include "foundation/text/LUtf8.h"
#include "gui/controls/LControlStyles.h"
#include "gui/controls/LPaintContext.h"
#include "gui/controls/LValueFormatters.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtComboBoxImpl.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtControls.h"
#include "gui/qt/controls/LQtFormatterValidator.h"
#include "gui/qt/controls/LQtInputUpDownImpl.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"
#include "gui/qt/controls/LQtLineEdit.h"
#include "gui/qt/controls/LQtPullDownListImpl.h"
#include "gui/qt/controls/LQtSmallControls.h"
#include "gui/qt/controls/LQtTabViewImpl.h"
#include "gui/qt/controls/LQtTrackBarImpl.h"
#include "gui/qt/images/LQtImageConvert.h"
#include "gui/qt/menus/LQtMenuImpl.h"
#include "gui/qt/text/LQtEditViewImpl.h"
#include "gui/qt/text/LQtFonts.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetricsF>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A property on the content widget that holds the radio group later radio buttons join.
constexpr const char* kCurrentRadioGroup = "lcurrentradiogroup";
// A property on buttons giving where the title goes beside the picture, with the codes listed in
// LApplyButtonStyle.
constexpr const char* kImagePosition = "limageposition";

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
int Round(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

QWidget* Content(const LWindow* window)
{
    // The window's content widget; creators return early when it is null.
    return LQtWidget(window->GetView());
}

QWidget* Control(const LWindow* window, int id)
{
    // Finds a control by id among the content widget's controls.
    return LQtFindControl(Content(window), id);
}

template <typename T> T* Find(const LWindow* window, int id)
{
    // Null both for a missing id and for a control of another type, so callers need only one
    // check.
    return qobject_cast<T*>(Control(window, id));
}

template <typename T> T* Adopt(LWindow* window, T* control, int id)
{
    // Tags the control with its id and window, which every lookup by id and every command sent
    // from it relies on.
    LQtSetControlId(control, id);
    LQtSetControlWindow(control, window);
    control->show();
    return control;
}

// Controls made without a rectangle wait above the view until laid out.
template <typename T> T* Park(LWindow* window, T* control, int id, int height)
{
    // Parked 300 pixels above the view and 500 wide, out of sight until a layout gives it a place.
    control->setGeometry(0, -300, 500, height);
    return Adopt(window, control, id);
}

QColor ColourOf(const LRGBColor& colour)
{
    return QColor(colour.Red8(), colour.Green8(), colour.Blue8());
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text != nullptr ? text : "");
}

// The text a control shows (title, string or string value); false for none.
bool OwnText(QWidget* control, QString* text)
{
    if (control == nullptr)
        return false;
    // A static text reports its own fullText rather than any generic property.
    if (auto* label = qobject_cast<LQtTextStaticImpl*>(control)) {
        *text = label->fullText();
        return true;
    }
    // The first property found in this order wins, so a widget with both text and title reports
    // its text.
    for (const char* name : {"text", "plainText", "currentText", "title"}) {
        if (control->metaObject()->indexOfProperty(name) >= 0) {
            *text = control->property(name).toString();
            return true;
        }
    }
    return false;
}

Qt::Alignment HorizontalAlignment(int alignment, Qt::Alignment fallback)
{
    // Only codes 0, 1 and 2 are read; any other value keeps the fallback.
    switch (alignment) {
    case 0:
        return Qt::AlignLeft;
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return fallback;
    }
}

// One line of text: round(charHeightPx x 1.23) pixels, in points.
int LineHeight(const LWindow* window)
{
    // With a character height of 13, 13 × 1.23 + 0.5 truncates to 16 pixels; at scale 2 that is 8
    // points.
    const int pixels = static_cast<int>(window->CharHeightPx() * 1.23 + 0.5);
    return Round(pixels / window->GetScaleFactor());
}

LQtRadioButtonGroupImpl* CurrentRadioGroup(QWidget* content)
{
    // Null when no group has been started, or when the stored object is not a radio group.
    auto* group = content->property(kCurrentRadioGroup).value<QObject*>();
    return qobject_cast<LQtRadioButtonGroupImpl*>(group);
}

} // namespace

// ---- lookup ----

LViewHandle LWindow::GetCommandTargetView(int id) const
{
    return LQtHandle(Control(this, id));
}

LViewHandle LWindow::GetEditView(int id) const
{
    return LQtHandle(Find<LQtEditViewImpl>(this, id));
}

LViewHandle LWindow::GetFieldEditor(int id) const
{
    // Returns a field only when the focused field is the control itself or lies inside it.
    QWidget* control = Control(this, id);
    if (control == nullptr)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    auto* field = qobject_cast<QLineEdit*>(focus);
    // An editable combo box keeps the focus and edits in its own field.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->isEditable())
        field = combo->lineEdit();
    if (field == nullptr || (field != control && !control->isAncestorOf(field)))
        return nullptr;
    return LQtHandle(field);
}

bool LWindow::IsTextInputControl(int id) const
{
    QWidget* control = Control(this, id);
    // Only these two types count; other line edits, such as a combo box's field, do not.
    return qobject_cast<LQtLineEdit*>(control) != nullptr ||
           qobject_cast<LQtEditViewImpl*>(control) != nullptr;
}

// ---- buttons ----

void LApplyButtonStyle(LViewHandle view, const LButtonStyle& style)
{
    QWidget* widget = LQtWidget(view);
    if (widget == nullptr)
        return;
    // The help command's id wins over any style, for both kinds of button.
    const bool help = LQtControlId(widget) == kCommandHelp;
    if (auto* button = qobject_cast<LQtKindButtonImpl*>(widget)) {
        // Checked in order: help, then check type, then cool, with push as the fallback.
        button->SetKind(help                  ? LQtKindButtonImpl::kHelpButton
                        : style.IsCheckType() ? LQtKindButtonImpl::kCheckButton
                        : style.IsCool()      ? LQtKindButtonImpl::kCoolButton
                                              : LQtKindButtonImpl::kPushButton);
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
        push->setCheckable(!help && style.IsCheckType());
        push->setFlat(!help && !style.IsCheckType() && style.IsCool());
    } else {
        // Other widgets are left without an image position.
        return;
    }
    // Where the title goes beside the picture: 0 text, 1 picture only,
    // 2 text left-aligned, 3 text below, 4 text left of the picture.
    const QString title = widget->property("text").toString();
    int position = 0;
    // A cool button titled "Save" with textPosition 0 gets 2, and one with textPosition 1 or 2
    // gets 3. An untitled one gets 1 whatever its textPosition.
    if (style.IsCool() && !style.IsCheckType() && !help) {
        if (title.isEmpty())
            position = 1;
        else if (style.textPosition == 1 || style.textPosition == 2)
            position = 3;
        else if (style.textPosition == 0)
            position = 2;
        else
            position = 4;
    } else {
        // Buttons that are not cool get 2 for textPosition 0 and 0 for everything else.
        position = style.textPosition == 0 ? 2 : 0;
    }
    widget->setProperty(kImagePosition, position);
}

void LWindow::AddButtonNoRect(int id, const char* text, const LButtonStyle& style)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* button = new LQtKindButtonImpl(content);
    button->setText(Utf8(text));
    // Parked before its style is applied, so LApplyButtonStyle already finds the control's id on
    // it.
    Park(this, button, id, 30);
    button->SetId(id);
    LApplyButtonStyle(LQtHandle(button), style);
}

void LWindow::AddPushButtonNoRect(int id, const char* title)
{
    AddButtonNoRect(id, title, LButtonStyle::Standard());
}

void LWindow::AddButton(int id, const char* text, const LButtonStyle& style, int x, int y, int w, int h)
{
    AddButtonNoRect(id, text, style);
    if (QWidget* button = Control(this, id)) {
        // The button is widened on both sides and made 3 taller. A push button asked for at x 100,
        // w 80 lands at x 94, w 92; a cool one at x 98, w 84.
        const int grow = style.IsCool() ? 4 : 12;
        button->setGeometry(x - grow / 2, y, w + grow, h + 3);
    }
}

void LWindow::AddOKButtonWithText(int x, int y, int w, const char* text)
{
    AddOKButtonWithText(text);
    // Height 21 whatever the caller's layout, as for Cancel.
    if (QWidget* button = Control(this, kCommandOK))
        button->setGeometry(x, y, w, 21);
}

void LWindow::AddOKButton(int x, int y, int w)
{
    AddOKButtonWithText(x, y, w, "OK");
}

void LWindow::AddCancelButton(int x, int y, int w)
{
    AddCancelButton();
    if (QWidget* button = Control(this, kCommandCancel))
        button->setGeometry(x, y, w, 21);
}

void LWindow::AddHelpButton(int x, int y)
{
    // The help button carries no text; the tooltip set below names it.
    AddButtonOfKind(kCommandHelp, "", LQtKindButtonImpl::kHelpButton);
    if (QWidget* button = Control(this, kCommandHelp)) {
        button->setToolTip(QStringLiteral("Help"));
        button->setGeometry(x, y, 21, 21);
    }
}

void LWindow::AddCoolButton(int id, const char* text)
{
    AddButtonOfKind(id, text, LQtKindButtonImpl::kCoolButton);
    if (QWidget* button = Control(this, id))
        button->setProperty(kImagePosition, 0);
}

void LWindow::AddCoolImageButton(int id)
{
    AddButtonOfKind(id, "", LQtKindButtonImpl::kCoolButton);
    if (QWidget* button = Control(this, id))
        button->setProperty(kImagePosition, 1);
}

void LWindow::AddCoolButtonTextLeft(int id, const char* text)
{
    AddButtonOfKind(id, text, LQtKindButtonImpl::kCoolButton);
    if (QWidget* button = Control(this, id))
        button->setProperty(kImagePosition, 2);
}

void LWindow::AddCheckBoxNoRect(int id, const char* text)
{
    AddButtonOfKind(id, text, LQtKindButtonImpl::kCheckBox);
}

void LWindow::AddCheckBox(int id, const char* text, int x, int y, int w, int h)
{
    AddButtonOfKind(id, text, LQtKindButtonImpl::kCheckBox);
    if (QWidget* button = Control(this, id)) {
        // Code 2: text left-aligned.
        button->setProperty(kImagePosition, 2);
        button->setGeometry(x, y, w, h);
    }
}

void LWindow::AddRadioGroupNoRect(int id, const char* title)
{
    // A zero rectangle, for the caller's layout to set later.
    CreateRadioGroup(id, title, 0, 0, 0, 0);
}

void LWindow::CreateRadioGroup(int id, const char* title, int x, int y, int w, int h)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    // The group box under this id is only the visible frame; the radio logic lives in the separate
    // group object made next.
    AddGroupBox(id, title);
    if (QWidget* box = Control(this, id))
        box->setGeometry(x, y, w, h);
    auto* group = new LQtRadioButtonGroupImpl(content);
    // From here on, every AddRadioButton on this content widget joins this group, until the next
    // group is created.
    content->setProperty(kCurrentRadioGroup, QVariant::fromValue<QObject*>(group));
}

void LWindow::AddRadioGroup(int id, const char* title, int, int x, int y, int w, int h)
{
    // The unnamed parameter is not read.
    CreateRadioGroup(id, title, x, y, w, h);
}

void LWindow::AddRadioButton(int id, const char* text, int x, int y, int w, int h)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    AddButtonOfKind(id, text, LQtKindButtonImpl::kRadioButton);
    auto* button = Find<LQtKindButtonImpl>(this, id);
    if (button == nullptr)
        return;
    button->setGeometry(x, y, w, h);
    LQtRadioButtonGroupImpl* group = CurrentRadioGroup(content);
    if (group == nullptr) {
        // A radio button before any group starts one of its own.
        group = new LQtRadioButtonGroupImpl(content);
        content->setProperty(kCurrentRadioGroup, QVariant::fromValue<QObject*>(group));
    }
    // The button joins the current group.
    group->AddRadioButton(button);
}

void LWindow::SelectRadioButton(int id, bool select)
{
    auto* button = Find<LQtKindButtonImpl>(this, id);
    // A button outside any group is ignored.
    if (button != nullptr && button->RadioGroup() != nullptr)
        button->RadioGroup()->Select(select, button);
}

void LWindow::SetButtonImage(int id, int resourceId)
{
    auto* button = Find<QAbstractButton>(this, id);
    if (button == nullptr)
        return;
    const qreal ratio = button->devicePixelRatioF();
    // Falls back to 16 when the button's icon size has no height.
    const int side = button->iconSize().height() > 0 ? button->iconSize().height() : 16;
    QPixmap pixmap = QPixmap::fromImage(LQtLoadImageResource(resourceId, static_cast<int>(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    // A resource of 0 or below clears the icon, and the id is still recorded.
    button->setIcon(resourceId > 0 ? QIcon(pixmap) : QIcon());
    button->setProperty("licon", resourceId);
}

// ---- static texts, separators and images ----

void LWindow::CreateStaticText(int id, const char* text)
{
    CreateStaticTextEx(id, text, nullptr);
}

void LWindow::CreateStaticTextEx(int id, const char* text, const LStaticTextFormat* format)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* label = new LQtTextStaticImpl(this, content);
    label->setFullText(Utf8(text));
    // The style is applied before the text joins the view.
    if (format != nullptr) {
        // The alignment code sets only the horizontal part; text is always centred vertically.
        label->setAlignment(HorizontalAlignment(static_cast<int>(format->alignment), Qt::AlignLeft) |
                            Qt::AlignVCenter);
        // Only truncation modes 1 and 2 are passed on; other values keep the label's default.
        if (format->truncation == 1 || format->truncation == 2)
            label->setTruncation(static_cast<int>(format->truncation));
    }
    // Parked 8 wide and one line tall until laid out.
    label->setGeometry(0, -300, 8, LineHeight(this));
    Adopt(this, label, id);
}

void LWindow::CreateEmptyStaticTextEx(int id, const LStaticTextFormat* format)
{
    CreateStaticTextEx(id, "", format);
}

void LWindow::AddStaticText(int id, const char* text, const LStaticTextStyle& style, int x, int y, int w,
                            int h)
{
    CreateStaticTextEx(id, text, &style);
    if (QWidget* label = Control(this, id))
        label->setGeometry(x, y, w, h);
}

void LWindow::SetStaticText(int id, const char* text)
{
    if (auto* label = Find<LQtTextStaticImpl>(this, id))
        label->setFullText(Utf8(text));
}

void LWindow::SetStaticTextColor(int id, const LRGBColor* colour)
{
    auto* label = Find<LQtTextStaticImpl>(this, id);
    if (label == nullptr || colour == nullptr)
        return;
    // A disabled text keeps the platform's disabled colour.
    QPalette palette = label->palette();
    // Only the active and inactive groups change, so a disabled text keeps the platform's disabled
    // colour.
    palette.setColor(QPalette::Active, QPalette::WindowText, ColourOf(*colour));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, ColourOf(*colour));
    label->setPalette(palette);
}

void LWindow::SetStaticBackgroundColor(int id, const LRGBColor& colour)
{
    auto* label = Find<LQtTextStaticImpl>(this, id);
    if (label == nullptr)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ColourOf(colour));
    label->setPalette(palette);
    // Without auto-fill the label would not paint its Window colour.
    label->setAutoFillBackground(true);
}

void LWindow::SetStaticColors(int id, const LRGBColor& text, const LRGBColor& background)
{
    SetStaticTextColor(id, &text);
    SetStaticBackgroundColor(id, background);
}

void LWindow::CreateHyperLink(int id, const char* text)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* link = new LQtHyperLinkImpl(content);
    link->SetLinkText(Utf8(text));
    // One line tall and parked, like a static text.
    link->setGeometry(0, -300, 8, LineHeight(this));
    Adopt(this, link, id);
}

void LWindow::AddSeparator(int id, int x, int y, int w)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* line = new LQtSeparatorImpl(content);
    // In pixels, as the pages that draw one place their other controls (a
    // line given in points stood twice as low and as long at scale 2); one
    // point thick at any scale.
    const double scale = GetScaleFactor();
    // At scale 2, x 10 with w 100 gives left 5 and right 55, so the width is 50. Rounding both
    // ends, rather than the width, keeps adjacent lines from leaving gaps.
    const int left = Round(x / scale);
    line->setGeometry(left, Round(y / scale), std::max(0, Round((x + w) / scale) - left), 1);
    Adopt(this, line, id);
}

void LWindow::AddImageControl(int id, int resourceId, int x, int y, int w, int h)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* image = new LQtImageControlImpl(this, content);
    Adopt(this, image, id);
    // Parked when SetControlRect does not place the control.
    if (!SetControlRect(id, x, y, w, h))
        image->setGeometry(0, -300, 500, 30);
    // Resource -1, as the empty image control passes, loads nothing.
    if (resourceId > 0)
        image->setResource(resourceId);
}

void LWindow::AddEmptyImageControlNoRect(int id)
{
    AddImageControlNoRect(id);
}

void LWindow::AddEmptyImageControl(int id, int x, int y, int w, int h)
{
    AddImageControl(id, -1, x, y, w, h);
}

void LWindow::SetImageControlImage(int id, const LGuiImage* image)
{
    auto* control = Find<LQtImageControlImpl>(this, id);
    if (control == nullptr)
        return;
    // No image clears the control, a vector source is drawn as a drawing, and anything else is
    // converted from its bitmap.
    if (image == nullptr || !image->HasImage())
        control->setImage(QImage());
    else if (!image->VectorSource().empty())
        control->setDrawing(QString::fromStdString(image->VectorSource()));
    else
        control->setImage(LImageToQImage(image->Bitmap(), image->Opaque()));
}

// ---- text inputs and edit views ----

void LWindow::AddTextInputNoRect(int id, const LTextInputStyle& style)
{
    AddTextInput(id, style.IsPassword());
    auto* field = Find<LQtLineEdit>(this, id);
    if (field == nullptr)
        return;
    field->setGeometry(0, -300, 500, 21);
    // An alignment code outside 0..2 keeps the field's current horizontal alignment.
    field->setAlignment(HorizontalAlignment(style.alignment, field->alignment() & Qt::AlignHorizontal_Mask) |
                        Qt::AlignVCenter);
    // A number: digits with an optional leading minus sign, judged by the
    // whole-number formatter; the length limit stays the field's own.
    if (style.IsNumberOnly())
        field->setValidator(new LQtFormatterValidator(std::make_unique<LIntegerValueFormatter>(), field));
    field->setReadOnly(style.IsReadOnly());
}

void LWindow::AddTextInput(int id, const LTextInputStyle& style, int x, int y, int w)
{
    AddTextInputNoRect(id, style);
    // Height 21 whatever the caller's layout.
    if (QWidget* field = Control(this, id))
        field->setGeometry(x, y, w, 21);
}

void LWindow::AddEditViewNoRect(int id, const LEditFlags* flags)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    // Null flags give default-constructed flags.
    auto* view = new LQtEditViewImpl(flags != nullptr ? *flags : LEditFlags{}, content);
    Park(this, view, id, 30);
}

void LWindow::AddEditView(int id, const LEditFlags& flags, int x, int y, int w, int h)
{
    AddEditViewNoRect(id, &flags);
    if (QWidget* view = Control(this, id))
        view->setGeometry(x, y, w, h);
}

void LWindow::SetTextLimit(int id, int maxLength)
{
    QWidget* control = Control(this, id);
    // The edit view gets the limit as given. A line edit, or a combo box's field, gets 32767 for a
    // limit of 0 or below.
    if (auto* view = qobject_cast<LQtEditViewImpl*>(control))
        view->SetTextLimit(maxLength);
    else if (auto* field = qobject_cast<QLineEdit*>(control))
        field->setMaxLength(maxLength > 0 ? maxLength : 32767);
    else if (auto* combo = qobject_cast<LQtComboBoxImpl*>(control))
        combo->Field()->setMaxLength(maxLength > 0 ? maxLength : 32767);
}

void LWindow::GetControlTextTrimmed(int id, char* buffer) const
{
    if (buffer == nullptr)
        return;
    // Emptied first, so an unknown id or a control without text yields "".
    buffer[0] = '\0';
    QString text;
    if (OwnText(Control(this, id), &text))
        LUtf8CopyWhole(buffer, text.trimmed().toUtf8().constData(), 260);
}

size_t LWindow::GetControlTextLength(int id) const
{
    QWidget* control = Control(this, id);
    // Counts UTF-8 bytes, not characters: "é" counts 2.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return static_cast<size_t>(button->text().toUtf8().size());
    if (auto* field = qobject_cast<LQtLineEdit*>(control))
        return static_cast<size_t>(field->text().toUtf8().size());
    // Controls other than buttons and these fields report 0, even when they show text.
    return 0;
}

void LWindow::SelectAllText(int id)
{
    QWidget* control = Control(this, id);
    if (auto* field = qobject_cast<QLineEdit*>(control))
        field->selectAll();
    else if (auto* view = qobject_cast<LQtEditViewImpl*>(control))
        view->selectAll();
    else if (auto* combo = qobject_cast<LQtComboBoxImpl*>(control))
        combo->Field()->selectAll();
}

void LWindow::SetTextInputFilter(int id, LTextInputFilter filter)
{
    auto* field = Find<QLineEdit>(this, id);
    if (field == nullptr)
        return;
    // A field that admits numbers keeps its number rules.
    if (auto* existing = qobject_cast<const LQtFormatterValidator*>(field->validator())) {
        // A validator whose formatter is an edit formatter only has its filter replaced; a number
        // formatter is left as it is.
        auto* edit = dynamic_cast<LEditControlFormatter*>(existing->Formatter());
        if (edit == nullptr)
            return;
        edit->SetFilterFunction(filter);
        return;
    }
    // Any other validator is left alone, and the filter is then not installed.
    if (field->validator() != nullptr)
        return;
    auto formatter = std::make_unique<LEditControlFormatter>();
    formatter->SetFilterFunction(filter);
    // The window is handed to the formatter along with the filter.
    formatter->SetWindow(this);
    field->setValidator(new LQtFormatterValidator(std::move(formatter), field));
}

void LWindow::SetPasteCommand(int id, int command)
{
    QWidget* control = Control(this, id);
    if (auto* combo = qobject_cast<LQtComboBoxImpl*>(control))
        control = combo->Field();
    if (control == nullptr)
        return;
    LQtSetControlCommand(control, LCommandKeyPaste, command);
    // A dialog that takes the paste command does the pasting itself: from
    // now on the field sends the command in place of every paste.
    if (auto* field = qobject_cast<LQtLineEdit*>(control))
        field->SetPasteDisabled(true);
}

void LWindow::SetPromptText(int id, const char* text)
{
    QWidget* control = Control(this, id);
    if (auto* field = qobject_cast<QLineEdit*>(control))
        field->setPlaceholderText(Utf8(text));
    else if (auto* combo = qobject_cast<LQtComboBoxImpl*>(control))
        combo->SetPrompt(text);
    else if (auto* view = qobject_cast<LQtEditViewImpl*>(control))
        view->setPlaceholderText(Utf8(text));
}

// ---- track bars ----

void LWindow::AddTrackBar(int id, const LTrackBarStyle& style)
{
    QWidget* content = Content(this);
    if (content == nullptr)
        return;
    auto* bar = new LQtTrackBarImpl(Qt::Horizontal, content);
    bar->SetShowToolTip(style.ShowsValueTip());
    Park(this, bar, id, 20);
}

void LWindow::SetTrackBarRange(int id, int min, int max)
{
    if (auto* bar = Find<LQtTrackBarImpl>(this, id)) {
        // setRange can clamp the value and emit valueChanged; blocking the signals keeps that from
        // sending a command.
        const QSignalBlocker quiet(bar);
        bar->setRange(min, max);
    }
}

void LWindow::SetTrackBarPos(int id, int value)
{
    auto* bar = Find<LQtTrackBarImpl>(this, id);
    if (bar == nullptr)
        return;
    const QSignalBlocker quiet(bar);
    // A vertical bar counts from the top, so the value is mirrored: in a 0..100 range, 30 is
    // stored as 70.
    bar->setValue(bar->IsVertical() ? bar->minimum() + bar->maximum() - value : value);
}

int LWindow::GetTrackBarPos(int id) const
{
    auto* bar = Find<LQtTrackBarImpl>(this, id);
    if (bar == nullptr)
        return 0;
    // The same mirror on the way back, so Set and Get agree for vertical bars too.
    return bar->IsVertical() ? bar->minimum() + bar->maximum() - bar->value() : bar->value();
}

void LWindow::SetTrackBarCommand(int id, int command)
{
    if (auto* bar = Find<LQtTrackBarImpl>(this, id))
        LQtSetControlCommand(bar, LCommandKeyTrackBar, command);
}

// ---- creators at a rectangle ----

void LWindow::AddUpDown(int id, const LTextInputStyle& style, int x, int y, int w)
{
    AddUpDown(id, style.IsReadOnly());
    auto* upDown = Find<LQtInputUpDownImpl>(this, id);
    if (upDown == nullptr)
        return;
    // A character height of 13 gives 13 × 1.29 rounded to 17 pixels; at scale 2 that is 8.5,
    // rounded to 9 points.
    upDown->setGeometry(x, y, w, Round(Round(charHeightPx_ * 1.29) / GetScaleFactor()));
    if (QWidget* field = upDown->TextField())
        LQtSetControlCommand(field, LCommandKeyTextChange, id);
}

LViewHandle LWindow::AddPullDown(int id, int x, int y, int w, int h)
{
    AddPullDownNoRect(id);
    QWidget* list = Find<LQtPullDownListImpl>(this, id);
    // Three taller than asked, in the same way as push buttons.
    if (list != nullptr)
        list->setGeometry(x, y, w, h + 3);
    return LQtHandle(list);
}

void LWindow::AddComboBox(int id, int x, int y, int w)
{
    AddComboBox(id, false);
    // The combo's height is always 24, whatever the layout asks for.
    if (QWidget* combo = Find<LQtComboBoxImpl>(this, id))
        combo->setGeometry(x, y, w, 24);
}

LViewHandle LWindow::AddTabView(int id, int x, int y, int w, int h)
{
    AddTabView(id, -1, -1);
    QWidget* tabs = Find<LQtTabViewImpl>(this, id);
    if (tabs != nullptr)
        tabs->setGeometry(x, y, w, h);
    return LQtHandle(tabs);
}

void LWindow::AddTabViewNoRect(int id)
{
    AddTabView(id, -1, -1);
}

void LWindow::InsertTabs(int id, const char* const* titles)
{
    auto* tabs = Find<LQtTabViewImpl>(this, id);
    if (tabs == nullptr || titles == nullptr)
        return;
    for (int i = 0; titles[i] != nullptr; ++i)
        tabs->InsertTab(titles[i], i);
}

void LWindow::SelectTab(int id, int command)
{
    // Only records the command to send after a change of tab; the current tab stays as it is.
    if (auto* tabs = Find<LQtTabViewImpl>(this, id))
        tabs->SetSelectedCommand(command);
}

void LWindow::RemoveTab(int id, int index)
{
    if (auto* tabs = Find<LQtTabViewImpl>(this, id))
        tabs->RemoveTab(index);
}

// ---- playback devices ----

void LWindow::FillPlaybackDeviceList(int id, int, int, int)
{
    auto* list = Find<LQtPullDownListImpl>(this, id);
    if (list == nullptr)
        return;
    // The list is rebuilt with the default entry first and the named devices after it. Devices
    // with an empty name are skipped, so list positions can differ from device indexes.
    DeleteAllPullDownItems(id);
    AddPullDownItem(id, LSoundOutDeviceList::kDefaultName);
    std::vector<LSoundOutDeviceEntry> devices;
    LSoundOutDeviceList::Build(devices);
    for (const LSoundOutDeviceEntry& device : devices)
        if (!device.name.empty())
            AddPullDownItem(id, device.name.c_str());
}

void LWindow::SetPlaybackDeviceSelection(int id, const LPlaybackDeviceSel& selection)
{
    SelectPullDownItem(id, selection.device);
}

LPlaybackDeviceSel LWindow::GetPlaybackDeviceSelection(int id) const
{
    LPlaybackDeviceSel selection;
    selection.device = GetPullDownSelection(id);
    // Channels are not kept by this list and always read as 0.
    selection.firstChannel = 0;
    selection.secondChannel = 0;
    return selection;
}

// ---- control state and focus ----

void LWindow::MoveControl(int id, int x, int y)
{
    QWidget* control = Control(this, id);
    if (control == nullptr)
        return;
    const double scale = GetScaleFactor();
    // Coordinates come in pixels and are divided by the scale; at scale 2, (21, 10) moves to (11,
    // 5).
    control->move(Round(x / scale), Round(y / scale));
    control->update();
}

void LWindow::SetControlHeight(int id, int h)
{
    QWidget* control = Control(this, id);
    if (control == nullptr)
        return;
    // Negative results are held at 0.
    control->resize(control->width(), std::max(0, Round(h / GetScaleFactor())));
    control->update();
}

bool LWindow::SetFocus(int id)
{
    QWidget* control = Control(this, id);
    // Fails for an unknown id, a control that takes no focus, or a disabled control.
    if (control == nullptr || control->focusPolicy() == Qt::NoFocus || !control->isEnabled())
        return false;
    // The window is activated first, so the focus lands where the keys will go.
    if (QWidget* window = control->window(); window != nullptr && !window->isActiveWindow())
        window->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

bool LWindow::HasFocus(int id) const
{
    QWidget* control = Control(this, id);
    if (control == nullptr)
        return false;
    // The control the window's keys go to. While the window is not the
    // active one (a question box over it has just been answered, and the
    // window manager has yet to hand the window back) that is the control
    // the window gives the keys when it is active again: a window that turns
    // off the button under the keys then still moves them on to its own
    // next control, instead of the toolkit sending them round to its first.
    QWidget* top = control->window();
    // focusWidget on the top-level window is the control that gets the focus when the window is
    // active again.
    QWidget* focus = top->isActiveWindow() ? QApplication::focusWidget() : top->focusWidget();
    // A composite control (combo box, up-down input) has the focus while its field has it.
    return focus != nullptr && (focus == control || control->isAncestorOf(focus));
}

LViewHandle LGetFocusView()
{
    return LQtHandle(QApplication::focusWidget());
}

void LRefreshToolTips(LViewHandle view)
{
    QWidget* root = LQtWidget(view);
    if (root == nullptr)
        return;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        const QString tip = child->toolTip();
        if (tip.isEmpty())
            continue;
        // Clearing and then setting the tip again makes every child with a tip set it afresh.
        child->setToolTip(QString());
        child->setToolTip(tip);
    }
}

void LEnableControl(LViewHandle view, bool enable)
{
    if (QWidget* widget = LQtWidget(view)) {
        widget->setEnabled(enable);
        widget->update();
    }
}

void LWindow::SetRightClickCommand(int id, int command)
{
    if (QWidget* control = Control(this, id))
        LQtSetControlCommand(control, LCommandKeyRightClick, command);
}

// ---- fonts and measuring ----

void LWindow::CreateFont(LGuiFont* font, const char* face, int bold, int italic, int underline, int strikeout,
                         float size) const
{
    if (font == nullptr)
        return;
    const float system = LGuiFont::SystemFontSize();
    // The size becomes a factor of the system font size: 18 against 12 gives 1.5. A system size of
    // 0 or less gives 1.
    LGuiFont::CreateDerived(font, nullptr, face, bold, italic, underline, strikeout,
                            system > 0 ? size / system : 1.0f);
}

void LWindow::SetControlFont(LViewHandle control, const LGuiFont* font)
{
    QWidget* widget = LQtWidget(control);
    if (widget == nullptr || font == nullptr)
        return;
    widget->setFont(LQtMakeFont(*font));
    widget->update();
}

int LWindow::GetStaticTextWidth(int id) const
{
    QWidget* control = Control(this, id);
    QString text;
    if (auto* label = qobject_cast<LQtTextStaticImpl*>(control))
        text = label->fullText();
    else if (auto* link = qobject_cast<LQtHyperLinkImpl*>(control))
        text = link->text();
    else
        return 0;
    // Font metrics are in logical units; multiplying by the scale and rounding up gives whole
    // pixels.
    return static_cast<int>(
        std::ceil(QFontMetricsF(control->font()).horizontalAdvance(text) * GetScaleFactor()));
}

int LWindow::MeasureControlText(int id, const char* text) const
{
    QWidget* control = Control(this, id);
    if (control == nullptr)
        return 0;
    return static_cast<int>(
        std::ceil(QFontMetricsF(control->font()).horizontalAdvance(Utf8(text)) * GetScaleFactor()));
}

int LWindow::GetControlTextWidth(int id) const
{
    QWidget* control = Control(this, id);
    QString text;
    // An empty text, like a control with none, measures 0.
    if (!OwnText(control, &text) || text.isEmpty())
        return 0;
    return static_cast<int>(
        std::ceil(QFontMetricsF(control->font()).horizontalAdvance(text) * GetScaleFactor()));
}

int LWindow::GetCheckBoxWidth(int id) const
{
    auto* button = Find<QAbstractButton>(this, id);
    if (button == nullptr)
        return 0;
    // The text width plus three character widths.
    return GetTextWidth(button->text().toUtf8().constData()) + Round(3 * charWidthPx_);
}

int LWindow::GetPushButtonWidth(const char* text) const
{
    QStyleOptionButton option;
    option.text = Utf8(text);
    // Measured in the application font, not in any particular button's font.
    option.fontMetrics = QFontMetrics(QApplication::font());
    const QSize content(option.fontMetrics.horizontalAdvance(option.text), option.fontMetrics.height());
    const QSize size =
        QApplication::style()->sizeFromContents(QStyle::CT_PushButton, &option, content + QSize(16, 4));
    return static_cast<int>(std::ceil(size.width() * GetScaleFactor()));
}

int LWindow::GetLabelTextHeight(const char* text, int width) const
{
    return LQtWrappedTextHeight(QApplication::font(), Utf8(text), width, GetScaleFactor());
}

int LWindow::GetControlTextHeight(int id, const char* text, int width) const
{
    QWidget* control = Control(this, id);
    if (control == nullptr)
        return 0;
    return LQtWrappedTextHeight(control->font(), Utf8(text), width, GetScaleFactor());
}

int LWindow::GetControlContentHeight(int id, int width) const
{
    QWidget* control = Control(this, id);
    QString text;
    if (!OwnText(control, &text))
        return 0;
    return LQtWrappedTextHeight(control->font(), text, width, GetScaleFactor());
}

int LGetLabelTextHeight(const LWindow* window, const char* text, int width)
{
    // A null window measures 0.
    return window != nullptr ? window->GetLabelTextHeight(text, width) : 0;
}

void LWindow::TrackPopupMenu(LPopupMenu* menu, bool alignRight)
{
    if (menu == nullptr || menu->Native() == nullptr)
        return;
    QPoint at = QCursor::pos();
    if (alignRight)
        at.rx() -= LQtMenuImpl::FromNative(menu->Native())->sizeHint().width();
    menu->TrackPopup(this, true, at.x(), at.y());
}

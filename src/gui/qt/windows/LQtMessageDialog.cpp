// The message dialog's layout and the text-entry dialog, on the window's
// control API plus the toolkit's command-link button for the choices.

#include "foundation/text/LUtf8.h"
#include "gui/framework/LMessageDialog.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControls.h"
#include "gui/qt/controls/LQtFocusFrame.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A choice of the dialog. The style draws a focused choice as it draws the
// default one, or not at all while the pointer is elsewhere: a frame of its
// own says which choice Return and Space press.
class ChoiceButton : public QCommandLinkButton
{
public:
    using QCommandLinkButton::QCommandLinkButton;

protected:
    // The toolkit's own drawing comes first, so the focus frame is painted over it, one pixel
    // inside the button's edge on every side.
    void paintEvent(QPaintEvent* event) override
    {
        QCommandLinkButton::paintEvent(event);
        if (LQtShowsFocus(this)) {
            QPainter painter(this);
            LQtDrawFocusFrame(&painter, this, rect().adjusted(1, 1, -1, -1), 2);
        }
    }
};

// Rounds half up, to the nearest whole number: R(2.5) is 3 and R(-2.5) is -2.
int R(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

// The widget of the window's view, under which its controls are found by id.
QWidget* Content(const LWindow* window)
{
    return LQtWidget(window->GetView());
}

// Null both when no control has that id and when the control with it is not a T, so every caller
// tests the result.
template <typename T> T* Find(const LWindow* window, int id)
{
    return qobject_cast<T*>(LQtFindControl(Content(window), id));
}

// Height in pixels of a label's text wrapped to width pixels.
int WrappedHeight(LWindow* window, int id, int width)
{
    // The width comes in device pixels; it is divided by the scale for the label and the height
    // scaled back, rounded up: width 600 at scale 1.5 asks for 400, and a height of 40 gives 60.
    auto* label = Find<QLabel>(window, id);
    if (!label)
        return 0;
    // Wrapping is switched on before measuring, so the height is that of the text broken into
    // lines at this width.
    label->setWordWrap(true);
    const double scale = window->GetScaleFactor();
    return static_cast<int>(std::ceil(label->heightForWidth(static_cast<int>(width / scale)) * scale));
}

// The widest a dialog may be: the available width of the screen it opens on.
int AvailableWidthPx(const LWindow* window)
{
    // The screen the dialog's content is on, else the primary screen; with no screen at all the
    // width is 100000, so the limit in OnCreate narrows nothing.
    QScreen* screen = nullptr;
    if (QWidget* content = Content(window))
        screen = content->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 100000;
    return static_cast<int>(screen->availableGeometry().width() * window->GetScaleFactor());
}

} // namespace

// Null strings become empty ones; buttons_ is kept as the caller's array, not copied.
LMessageDialog::LMessageDialog(LViewHandle parent, const char* title, const char* message, const char* detail,
                               const LMessageButton* buttons, int defaultId, bool closeLabel)
    : parent_(parent), title_(title ? title : ""), message_(message ? message : ""),
      detail_(detail ? detail : ""), buttons_(buttons), defaultId_(defaultId), closeLabel_(closeLabel)
{
    // The choices end at the first entry whose id is not positive, or at once when the array is
    // null.
    for (const LMessageButton* b = buttons; b && b->id > 0; ++b)
        ++buttonCount_;
}

// Choice i is control 200 + i: with ids {5, 7} and defaultId_ 7 this gives 201. With no match, the
// first choice's control, 200.
int LMessageDialog::DefaultButtonControl() const
{
    for (int i = 0; i < buttonCount_; ++i)
        if (buttons_[i].id == defaultId_)
            return 200 + i;
    return 200;
}

bool LMessageDialog::ShowsCancel() const
{
    // With no choices Cancel is shown whatever the flags, since nothing else closes the dialog.
    return (canCancel && showCancel) || buttonCount_ == 0;
}

int LMessageDialog::Run()
{
    // Cancel is never shown where it may not be used.
    if (!canCancel)
        showCancel = false;
    // Stays -1 unless a choice sets it, so closing by Cancel or the window gives -1, as does a
    // failed creation.
    result_ = -1;
    const int ok = CreateModalSized(parent_, 200, 200);
    return ok ? result_ : -1;
}

void LMessageDialog::OnCreate()
{
    // Measured in points and rounded there, so that every scale gives the
    // same layout, only larger.
    const double scale = GetScaleFactor();
    // Character sizes in points, so that RS rounds in points and then scales: with cw 7 at scale
    // 1.5, RS(2 * cw) is R(14) * 1.5 = 21.
    const double cw = CharWidthPx() / scale;
    const double ch = CharHeightPx() / scale;
    auto RS = [scale](double points) { return static_cast<int>(R(points) * scale); };
    const bool cancelShown = ShowsCancel();
    SetTitle(title_.c_str());
    AddStaticText(101, message_.c_str());

    // Fifty characters of text plus the margin on each side: at cw 7 and scale 1, 350 + 28 = 378.
    const int minimum = RS(50 * cw) + 2 * RS(2 * cw);
    int column = minimum;
    QWidget* content = Content(this);
    std::vector<int> heights;
    for (int i = 0; i < buttonCount_; ++i) {
        auto* button = new ChoiceButton(content);
        // The note is bounded to this 260-byte buffer before it is shown.
        char note[260] = {};
        LUtf8CopyWhole(note, buttons_[i].note ? buttons_[i].note : "", sizeof note);
        button->setText(QString::fromUtf8(buttons_[i].label ? buttons_[i].label : ""));
        button->setDescription(QString::fromUtf8(note));
        // Without auto-default a choice that takes the focus does not become the default; only the
        // one set below is.
        button->setAutoDefault(false);
        LQtSetControlId(button, 200 + i);
        // Each choice sends its own command, which OnCommand turns back into its index.
        const int command = 200 + i;
        QObject::connect(button, &QCommandLinkButton::clicked, button,
                         [this, command] { SendCommand(command); });
        // Placed above the visible area and shown, so that its size hint is that of a real button
        // before the layout knows where it goes.
        button->setGeometry(0, -300, 500, 40);
        button->show();
        const QSize need = button->sizeHint();
        column = std::max(column, static_cast<int>(need.width() * scale));
        heights.push_back(static_cast<int>(need.height() * scale));
    }

    int bottomRow = 0;
    int checkHeight = 0;
    if (showCheckBox) {
        // The check box text is at most 300 points wide; the bottom row adds its width and
        // Cancel's, each with a gap, and the column is made at least that wide.
        const int textWidth =
            std::min(static_cast<int>(std::ceil(GetTextWidth(checkBoxText) / scale) * scale),
                     static_cast<int>(300 * scale));
        bottomRow += textWidth + RS(1.25 * cw);
        QFontMetrics metrics(QApplication::font());
        checkHeight =
            static_cast<int>(metrics
                                 .boundingRect(QRect(0, 0, static_cast<int>(textWidth / scale), 100000),
                                               Qt::TextWordWrap, QString::fromUtf8(checkBoxText))
                                 .height() *
                             scale);
    }
    int cancelWidth = 0;
    if (cancelShown) {
        AddCancelButtonWithText(closeLabel_ ? "Close" : "Cancel");
        // Cancel is never narrower than 96 points.
        cancelWidth = std::max(GetButtonPreferredWidth(kCommandCancel), static_cast<int>(scale * 96));
        bottomRow += cancelWidth + RS(1.25 * cw);
    }

    // The widest choice sets the column, but never wider than the screen.
    column = std::max(column, bottomRow);
    // The screen's width less both margins caps the column, but the minimum below still wins on a
    // narrow screen.
    column = std::min(column, AvailableWidthPx(this) - 2 * RS(2 * cw));
    column = std::max(column, minimum);

    const int left = RS(2 * cw);
    const int gap = RS(0.59 * ch);
    int y = RS(0.94 * ch);
    int height = WrappedHeight(this, 101, column);
    SetControlRect(101, left, y, column, height);
    y += height + gap;
    if (!detail_.empty()) {
        AddStaticText(102, detail_.c_str());
        height = WrappedHeight(this, 102, column);
        SetControlRect(102, left, y, column, height);
        y += height + gap;
    }
    for (int i = 0; i < buttonCount_; ++i) {
        // The note wraps to the column: the height is the one for its width.
        if (auto* button = Find<QCommandLinkButton>(this, 200 + i)) {
            // The note's height for the column's width in points; a result of zero or less keeps
            // the size hint's height.
            const int fit = button->heightForWidth(static_cast<int>(column / scale));
            if (fit > 0)
                heights[static_cast<size_t>(i)] = static_cast<int>(fit * scale);
        }
        SetControlRect(200 + i, left, y, column, heights[static_cast<size_t>(i)]);
        y += heights[static_cast<size_t>(i)] + gap;
    }
    // A rule separates the choices from the bottom row, only when that row has something in it.
    if (showCheckBox || cancelShown) {
        auto* line = new LQtSeparatorImpl(content);
        LQtSetControlId(line, -1);
        line->show();
        SetControlRect(-1, left, y, column, 1);
        y += gap + 1;
    }
    // The check box is always made and only hidden, so its id exists whatever showCheckBox says.
    AddCheckBox(104, checkBoxText);
    SetCheck(104, checkBoxState);
    ShowControl(104, showCheckBox);
    // Narrower by Cancel's width, so the two share the bottom row.
    if (showCheckBox)
        SetControlRect(104, left, y, column - (cancelShown ? cancelWidth : 0),
                       std::max(checkHeight, RS(1.23 * ch)));

    // The bottom row is as tall as the check box text or Cancel, whichever is taller.
    int bottom = checkHeight;
    if (cancelShown)
        bottom = std::max(bottom, RS(1.23 * ch));
    const int w = column + 2 * RS(2 * cw);
    const int h = y + bottom + RS(0.94 * ch);
    LayoutDialogButtons(0, 0, 0, w, h);
    SetClientSize(w, h);
    CenterOnScreen();
    // The default choice is the default and takes the focus, so Return presses it at once.
    if (auto* button = Find<QCommandLinkButton>(this, DefaultButtonControl())) {
        button->setDefault(true);
        button->setFocus();
    }
    EnableCloseButton(closeLabel_);
}

void LMessageDialog::ReadCheckBox()
{
    if (showCheckBox)
        checkBoxState = GetCheck(104);
}

void LMessageDialog::OnCommand(int command, int extra)
{
    // A command from a choice ends the dialog with that choice's id; any other goes to the
    // window's usual handling, with the check box read after it.
    const int index = command - 200;
    if (index >= 0 && index < buttonCount_) {
        result_ = buttons_[index].id;
        ReadCheckBox();
        EndDialog(kCommandOK);
        return;
    }
    LWindow::OnCommand(command, extra);
    ReadCheckBox();
}

bool LMessageDialog::CanOK()
{
    ReadCheckBox();
    return true;
}

bool LMessageDialog::CanCancel()
{
    // Without any choice Cancel is the only way out, whatever the flag.
    if (!canCancel && buttonCount_ > 0)
        return false;
    ReadCheckBox();
    return true;
}

// ---- Text entry ----

namespace {

void BuildTextEntry(LWindow* window, int x, int y, int withButtons)
{
    const double s = window->GetScaleFactor();
    // Positions are given in points and scaled; the rule's height stays one pixel at any scale.
    auto px = [s](int points) { return static_cast<int>(points * s); };
    window->AddStaticText(101, "Put your text here:");
    window->SetControlRect(101, px(x + 18), px(y + 14), px(444), px(21));
    window->AddTextInput(102, false);
    window->SetControlRect(102, px(x + 18), px(y + 40), px(444), px(22));
    auto* line = new LQtSeparatorImpl(LQtWidget(window->GetView()));
    LQtSetControlId(line, 103);
    line->show();
    window->SetControlRect(103, px(x + 18), px(y + 72), px(444), 1);
    // Without buttons only the label, the field and the rule are made.
    if (!withButtons)
        return;
    // Made in the order they are drawn, so that Tab reads them as seen.
    window->AddHelpButton();
    window->AddCancelButton();
    window->AddOKButton();
    window->SetDefaultButton(kCommandOK);
    window->SetControlRect(kCommandHelp, px(x + 18), px(y + 82), px(100), px(26));
    // OK is rightmost, Cancel to its left, Help at the far left, as the order of creation above
    // reads.
    window->SetControlRect(kCommandOK, px(x + 362), px(y + 82), px(100), px(26));
    window->SetControlRect(kCommandCancel, px(x + 248), px(y + 82), px(100), px(26));
}

void BuildTextEntryTemplate(LWindow* window, int x, int y, int withButtons)
{
    BuildTextEntry(window, x, y, withButtons);
}

} // namespace

LTextEntryDialog::LTextEntryDialog(char* text, const char* title, const char* label, const char* helpTopic)
    : text_(text), title_(title ? title : ""), label_(label), helpTopic_(helpTopic)
{
}

const LDialogTemplate* LTextEntryDialog::Template()
{
    // Static, so the pointer returned stays valid for every dialog that uses it.
    static const LDialogTemplate dialogTemplate{480, 119, "Enter your text", false, BuildTextEntryTemplate};
    return &dialogTemplate;
}

void LTextEntryDialog::OnCreate()
{
    SetTitle(title_);
    // A null label is made from the title: "Rename" becomes "Rename:".
    char label[260];
    if (label_)
        LUtf8CopyWhole(label, label_, sizeof label);
    else {
        std::string made = std::string(title_) + ":";
        LUtf8CopyWhole(label, made.c_str(), sizeof label);
    }
    SetControlText(101, label);
    SetControlText(102, text_ ? text_ : "");
    CenterOnParent();
}

void LTextEntryDialog::OnReady()
{
    // Once shown, so that the focus arriving does not undo the selection.
    if (auto* edit = Find<QLineEdit>(this, 102)) {
        // Focus first, then the selection, so the whole text is replaced by typing.
        edit->setFocus();
        edit->selectAll();
    }
}

bool LTextEntryDialog::CanOK()
{
    std::string text;
    GetControlTextLong(102, text);
    // Written with a bound of 260 bytes, so the caller's buffer must hold that many.
    if (text_)
        LUtf8CopyWhole(text_, text.c_str(), 260);
    return true;
}

void LTextEntryDialog::OnHelp()
{
    // Without a topic of its own the help opens at "index".
    LOpenHelpTopic(helpTopic_ ? helpTopic_ : "index");
}

int LRunTextEntryDialog(char* text, const char* title, LViewHandle parent, const char* label,
                        const char* helpTopic)
{
    LTextEntryDialog dialog(text, title, label, helpTopic);
    return dialog.CreateModal(parent, LTextEntryDialog::Template());
}

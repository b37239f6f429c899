#include "gui/qt/controls/LQtLineEdit.h"

#include "gui/framework/LKeyEquivalent.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtKeys.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

LQtLineEdit::LQtLineEdit(QWidget* parent) : QLineEdit(parent)
{
    // Connected first: the beginning is heard before the change itself.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!editing_) {
            editing_ = true;
            emit EditingBegan();
        }
    });
    connect(this, &LQtLineEdit::EditingEnded, this, [this] { editing_ = false; });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        endedByToolkit_ = true;
        emit EditingEnded();
    });
}

void LQtLineEdit::EndEditingOfIncompleteText()
{
    if (!endedByToolkit_ && !hasAcceptableInput())
        emit EditingEnded();
}

bool LQtLineEdit::IsDigitsOnly(const QString& text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool LQtLineEdit::AdmitsPaste(const QString& text)
{
    if (isReadOnly())
        return false;
    if (pasteDisabled_) {
        LQtSendControlCommand(this, LCommandKeyPaste);
        return false;
    }
    return !digitsOnly_ || IsDigitsOnly(text); // a mixed text is refused whole
}

void LQtLineEdit::PasteFromClipboard()
{
    if (AdmitsPaste(QApplication::clipboard()->text()))
        paste();
}

void LQtLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // On X a middle click pastes the primary selection: it is a paste like
    // any other and must not slip past the field's rules.
    QClipboard* clipboard = QApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly() &&
        !AdmitsPaste(clipboard->text(QClipboard::Selection))) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

namespace {

// A text a digits-only field would refuse is refused at the door, so the
// pointer shows that it cannot go in.
bool RefusedAtTheDoor(const LQtLineEdit& field, const QMimeData* data)
{
    return field.DigitsOnly() && !field.PasteDisabled() && data != nullptr && data->hasText() &&
           !LQtLineEdit::IsDigitsOnly(data->text());
}

} // namespace

void LQtLineEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (RefusedAtTheDoor(*this, event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void LQtLineEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (RefusedAtTheDoor(*this, event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void LQtLineEdit::dropEvent(QDropEvent* event)
{
    // A dropped text is pasted text: with pasting disabled the dialog hears
    // of it through its paste command and the text stays out. Moving the
    // field's own text within it brings nothing new in.
    const QMimeData* data = event->mimeData();
    if (event->source() != this && data != nullptr && data->hasText() && !AdmitsPaste(data->text())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

bool LQtLineEdit::event(QEvent* event)
{
    // A window shortcut on the paste keys must not take the paste from the field.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            event->accept();
            return true;
        }
        // Editing keys and plain typing belong to the field while it has the
        // focus; what the field leaves unhandled travels on to its window.
        if (LPerformKeyEquivalentCommon(LQtKeyFromEvent(key), hasFocus()) !=
            LKeyEquivalentAction::kNotHandled) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void LQtLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        event->accept();
        return;
    }
    if (digitsOnly_ && !event->text().isEmpty() && event->text().at(0).isPrint() &&
        !IsDigitsOnly(event->text())) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    endedByToolkit_ = false;
    QLineEdit::keyPressEvent(event);
    if (enter)
        EndEditingOfIncompleteText();
}

void LQtLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    LQtSendControlCommand(this, LCommandKeySetFocus);
}

void LQtLineEdit::focusOutEvent(QFocusEvent* event)
{
    // Leaving clears the selection, as the next visit starts afresh.
    deselect();
    if (event->reason() != Qt::PopupFocusReason)
        editing_ = false;
    endedByToolkit_ = false;
    QLineEdit::focusOutEvent(event);
    // A popup (a menu, a completer's list) takes the focus for a moment only.
    if (event->reason() != Qt::PopupFocusReason)
        EndEditingOfIncompleteText();
    if (inputOfDialog_ && !password_ && LQtControlCommand(this, LCommandKeyKillFocus) == -1)
        LQtSendCommand(LQtControlWindow(this), LQtControlId(this));
    else
        LQtSendControlCommand(this, LCommandKeyKillFocus);
}

void LQtLineEdit::mousePressEvent(QMouseEvent* event)
{
    if (inputOfDialog_ && event->button() == Qt::RightButton) {
        LQtSendControlCommand(this, LCommandKeyRightClick);
        event->accept();
        return;
    }
    if (hasFocus())
        LQtSendControlCommand(this, LCommandKeyEditClick);
    QLineEdit::mousePressEvent(event);
}

void LQtLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // A dialog's input has no menu: its right click is the dialog's.
    if (inputOfDialog_) {
        event->accept();
        return;
    }
    QMenu* menu = createStandardContextMenu();
    // The menu's paste follows the same rules as the keys.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &LQtLineEdit::PasteFromClipboard);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

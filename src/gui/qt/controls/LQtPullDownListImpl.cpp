/*
 * Shows an LPullDownItems model in a read-only QComboBox. Every change call updates the model
 * first and then calls Sync, which rebuilds every combo row from the model's menu items and skips
 * the title item at position 0. A user's pick goes the other way: Picked turns the row back into a
 * model position, has the model choose it, shows the model again and sends the selection-change
 * command. Opening and closing the list send menu-open and menu-close control commands once each,
 * and losing focus to anything but the list's own popup sends the kill-focus command.
 */
#include "gui/qt/controls/LQtPullDownListImpl.h"

#include "foundation/text/LUtf8.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/menus/LQtMenuImpl.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStandardItemModel>

namespace {
// Combo rows are menu positions less one: the title item is never a row.
constexpr int kRowOffset = 1;
} // namespace

LQtPullDownListImpl::LQtPullDownListImpl(QWidget* parent) : QComboBox(parent)
{
    // Not editable, so the face shows only item titles and never typed text.
    setEditable(false);
    // QComboBox emits activated only when the user chooses, so the setCurrentIndex call in Sync
    // never reaches Picked.
    connect(this, &QComboBox::activated, this, &LQtPullDownListImpl::Picked);
}

void LQtPullDownListImpl::Sync()
{
    // Raised for the whole rebuild so that Picked ignores any row reported while rows are being
    // cleared and added.
    syncing_ = true;
    // Rows are rebuilt from nothing each time, so row r always stands for model position r +
    // kRowOffset.
    clear();
    const auto& menu = items_.MenuItems();
    // If the model is not a QStandardItemModel this is null, and the items' enabled flags are then
    // not shown.
    auto* model = qobject_cast<QStandardItemModel*>(this->model());
    // For a menu of four positions (title plus three), rows 0, 1 and 2 come from positions 1, 2
    // and 3.
    for (std::size_t position = kRowOffset; position < menu.size(); ++position) {
        const auto& item = menu[position];
        if (item.separator) {
            // A separator takes a row of its own, so the row numbering stays in step with the
            // model's positions.
            insertSeparator(count());
        } else {
            QString title = QString::fromStdString(item.title);
            // A shortcut is appended after a tab in the platform's own notation, and an item
            // without a shortcut keeps its bare title.
            QKeySequence shortcut = LQtMenuImpl::KeySequenceFor(item.key);
            if (!shortcut.isEmpty())
                title += "\t" + shortcut.toString(QKeySequence::NativeText);
            addItem(title);
            // A face of the item's own keeps the combo's point size.
            if (!item.font.empty())
                setItemData(count() - 1, QFont(QString::fromStdString(item.font), font().pointSize()),
                            Qt::FontRole);
        }
        // count() - 1 is the row just added, whether it is a separator or an item.
        if (model)
            if (QStandardItem* row = model->item(count() - 1))
                row->setEnabled(item.enabled);
    }
    // With nothing chosen the face keeps the last title it showed.
    setPlaceholderText(QString::fromStdString(items_.ButtonTitle()));
    // A position below kRowOffset (0 for the title, or a negative value) shows no current row, so
    // the placeholder appears. Position 3 shows row 2.
    const int chosen = items_.ChosenPosition();
    setCurrentIndex(chosen >= kRowOffset ? chosen - kRowOffset : -1);
    syncing_ = false;
}

void LQtPullDownListImpl::Picked(int row)
{
    // Row -1 is the combo's "nothing chosen" value and is never a model position.
    if (syncing_ || row < 0)
        return;
    // When the model refuses the choice, nothing is resynced and no command is sent.
    if (!items_.ChooseAtPosition(row + kRowOffset))
        return;
    // The model may change more than the chosen row (for example the button title), so everything
    // is shown again before the window hears of it.
    Sync();
    // A command of -1 means none has been set.
    if (selectionChangeCommand_ != -1)
        LQtSendCommand(LQtControlWindow(this), selectionChangeCommand_);
}

void LQtPullDownListImpl::showPopup()
{
    // The open command goes out before the list appears, while the window can still change the
    // items.
    LQtSendControlCommand(this, LCommandKeyMenuOpen);
    menuOpen_ = true;
    QComboBox::showPopup();
}

void LQtPullDownListImpl::hidePopup()
{
    QComboBox::hidePopup();
    // Qt can call hidePopup without a matching showPopup. The flag makes sure each open is
    // followed by exactly one close command.
    if (!menuOpen_)
        return;
    menuOpen_ = false;
    LQtSendControlCommand(this, LCommandKeyMenuClose);
}

void LQtPullDownListImpl::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Its own open list takes the focus for a moment only.
    if (event->reason() != Qt::PopupFocusReason)
        LQtSendControlCommand(this, LCommandKeyKillFocus);
}

int LQtPullDownListImpl::AddItem(const char* text)
{
    // A null text is stored as an empty title, and the index is the one the model returns.
    int index = items_.AddItem(text ? text : "");
    Sync();
    return index;
}

int LQtPullDownListImpl::AddItemWithData(const char* text, int64_t data)
{
    int index = items_.AddItemWithData(text ? text : "", data);
    Sync();
    return index;
}

int LQtPullDownListImpl::InsertItem(const char* text, int index)
{
    int result = items_.InsertItem(text ? text : "", index);
    Sync();
    return result;
}

void LQtPullDownListImpl::AddItemSeparator()
{
    items_.AddSeparator();
    Sync();
}

void LQtPullDownListImpl::InsertItemSeparator(int index)
{
    items_.InsertSeparator(index);
    Sync();
}

void LQtPullDownListImpl::DeleteItem(int index)
{
    items_.DeleteItem(index);
    Sync();
}

void LQtPullDownListImpl::DeleteAllItems()
{
    items_.DeleteAllItems();
    Sync();
}

void LQtPullDownListImpl::SelectAt(int index)
{
    items_.Select(index);
    Sync();
}

void LQtPullDownListImpl::ClearChoice()
{
    items_.ClearChoice();
    Sync();
}

void LQtPullDownListImpl::SelectWithTitle(const char* text)
{
    items_.SelectWithTitle(text ? text : "");
    Sync();
}

void LQtPullDownListImpl::EnableItem(int index, bool enable)
{
    items_.EnableItem(index, enable);
    Sync();
}

void LQtPullDownListImpl::EnableAllItems(bool enable)
{
    items_.EnableAllItems(enable);
    Sync();
}

void LQtPullDownListImpl::SetItemKey(int index, LKey key)
{
    items_.SetItemKey(index, key);
    Sync();
}

void LQtPullDownListImpl::GetItemTitle(int index, char* title) const
{
    // Copies at most 260 bytes, matching the buffer size callers are told to supply.
    LUtf8CopyWhole(title, items_.GetItemTitle(index).c_str(), 260);
}

void LQtPullDownListImpl::keyPressEvent(QKeyEvent* event)
{
    // A key with Ctrl or Meta is a shortcut, not a letter to find an item
    // by: it goes on to the window (Ctrl+Shift+/ opens the help from a list
    // with the focus, as a window opens with the focus on its first list).
    if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0 && !event->text().isEmpty()) {
        // An ignored event travels on to the parent widgets, where window shortcuts can match it.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

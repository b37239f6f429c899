#include "gui/qt/controls/LQtComboBoxImpl.h"

#include "foundation/text/LUtf8.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtPaintContext.h"

#include <QCompleter>
#include <QIcon>
#include <QPixmap>
#include <QStandardItemModel>

namespace {

// The item's picture, and its selected picture for the rows the drop-down
// list highlights; QIcon scales them to the box's icon size, from the full
// resolution on a high-density screen.
QIcon ItemIcon(const LComboBoxItems::Item& item)
{
    QIcon icon;
    if (item.image && item.image->HasImage())
        icon.addPixmap(QPixmap::fromImage(LQtImageOf(*item.image)), QIcon::Normal);
    if (item.selectedImage && item.selectedImage->HasImage())
        icon.addPixmap(QPixmap::fromImage(LQtImageOf(*item.selectedImage)), QIcon::Selected);
    return icon;
}

} // namespace

LQtComboBoxImpl::LQtComboBoxImpl(QWidget* parent) : QComboBox(parent), field_(new LQtLineEdit(this))
{
    setEditable(true);
    setLineEdit(field_);
    // The list is ours: the combo box must not add typed texts by itself.
    setInsertPolicy(QComboBox::NoInsert);
    // Typing completes a text of the list in place, the completed rest
    // selected, whatever the case typed.
    auto* completer = new QCompleter(model(), this);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(completer);
    connect(this, &QComboBox::activated, this, &LQtComboBoxImpl::RowPicked);
    connect(field_, &LQtLineEdit::EditingEnded, this, &LQtComboBoxImpl::Confirmed);
    // The first change of an editing is sent at once, so the dialog hears
    // that editing began before anything else; each change is posted, and
    // the dialog reads the text once the key that made it is handled.
    connect(field_, &LQtLineEdit::EditingBegan, this,
            [this] { LQtSendControlCommand(this, LCommandKeyTextChange); });
    connect(field_, &QLineEdit::textEdited, this, &LQtComboBoxImpl::TextEdited);
}

void LQtComboBoxImpl::TextEdited()
{
    LQtPostControlCommand(this, LCommandKeyTextChange);
}

// The field loses the focus while QWidget's destructor runs, when this
// object is a QWidget only: the end of its editing must not reach this
// object's handlers then.
LQtComboBoxImpl::~LQtComboBoxImpl()
{
    if (QLineEdit* field = lineEdit())
        field->disconnect(this);
}

void LQtComboBoxImpl::Sync()
{
    syncing_ = true;
    const QString text = field_->text();
    clear();
    for (const auto& item : items_.Items()) {
        if (item.text == LComboBoxItems::kSeparatorText)
            insertSeparator(count());
        else
            addItem(ItemIcon(item), QString::fromStdString(item.text));
    }
    setCurrentIndex(items_.SelectedRow());
    // Rebuilding the rows is no choice of the user's: the field keeps its
    // text, also over a selected row (a confirmed text that joined the list
    // stays what the box says). Choosing a row shows the row's text itself.
    if (field_->text() != text)
        field_->setText(text);
    syncing_ = false;
}

void LQtComboBoxImpl::RowPicked(int row)
{
    if (syncing_ || !items_.SelectRow(row))
        return;
    Sync();
    field_->setText(QString::fromStdString(items_.GetItemText(row, false)));
    if (selectionChangeCommand_ != -1)
        LQtSendCommand(LQtControlWindow(this), selectionChangeCommand_);
}

void LQtComboBoxImpl::Confirmed()
{
    LQtSendControlCommand(this, LCommandKeyKillFocus);
    const std::string text = field_->text().toStdString();
    if (items_.ConfirmText(text) >= 0 && count() != static_cast<int>(items_.Items().size()))
        Sync();
}

void LQtComboBoxImpl::showPopup()
{
    if (dropdownCommand_ != -1)
        LQtSendCommand(LQtControlWindow(this), dropdownCommand_);
    QComboBox::showPopup();
}

int LQtComboBoxImpl::AddItem(const char* text, int64_t data)
{
    int position = items_.AddItem(text ? text : "", data);
    Sync();
    return position;
}

int LQtComboBoxImpl::AddItemWithImages(const char* text, int64_t data, int image, int selectedImage)
{
    int position = items_.AddItemWithImages(text ? text : "", data, image, selectedImage);
    Sync();
    return position;
}

int LQtComboBoxImpl::InsertItem(const char* text, int position, int64_t data)
{
    int result = items_.InsertItem(text ? text : "", position, data);
    ShowInserted(result);
    return result;
}

int LQtComboBoxImpl::InsertItemWithImages(const char* text, int position, int64_t data, int image,
                                          int selectedImage)
{
    int result = items_.InsertItemWithImages(text ? text : "", position, data, image, selectedImage);
    ShowInserted(result);
    return result;
}

void LQtComboBoxImpl::ShowInserted(int position)
{
    Sync();
    if (position >= 0 && items_.SelectedRow() == position)
        field_->setText(QString::fromStdString(items_.GetItemText(position, false)));
}

void LQtComboBoxImpl::AddSeparator()
{
    items_.AddSeparator();
    Sync();
}

void LQtComboBoxImpl::DeleteItem(int index)
{
    items_.DeleteItem(index);
    Sync();
}

void LQtComboBoxImpl::DeleteAllItems()
{
    items_.DeleteAllItems();
    Sync();
}

void LQtComboBoxImpl::SelectItem(int index)
{
    if (!items_.SelectItem(index))
        return;
    Sync();
    field_->setText(QString::fromStdString(items_.GetItemText(index, true)));
}

void LQtComboBoxImpl::SelectItemWithText(const char* text)
{
    if (!items_.SelectItemWithText(text ? text : ""))
        return;
    Sync();
    field_->setText(QString::fromUtf8(text));
}

void LQtComboBoxImpl::GetCurrentText(char* text) const
{
    LUtf8CopyWhole(text, field_->text().toUtf8().constData(), 260);
}

void LQtComboBoxImpl::SetCurrentText(const char* text)
{
    field_->setText(QString::fromUtf8(text ? text : ""));
}

void LQtComboBoxImpl::GetItemText(int n, bool skipSeparators, char* text) const
{
    LUtf8CopyWhole(text, items_.GetItemText(n, skipSeparators).c_str(), 260);
}

void LQtComboBoxImpl::PasteTextOverSelection(const char* text)
{
    const QString pasted = QString::fromUtf8(text ? text : "");
    QString current = field_->text();
    int start = field_->hasSelectedText() ? field_->selectionStart() : field_->cursorPosition();
    int length = field_->hasSelectedText() ? field_->selectedText().size() : 0;
    current.replace(start, length, pasted);
    field_->setText(current);
    field_->setSelection(start, static_cast<int>(pasted.size()));
}

void LQtComboBoxImpl::SelectText(int from, int to)
{
    field_->setSelection(from, to - from + 1);
}

/*
 * Keeps the items in one vector whose slots are the positions (drop-down rows), while indexes
 * count only items whose text is not kSeparatorText. PositionOfIndex and IndexOfPosition translate
 * between the two by walking the vector. The selection is stored as a row, and it shifts on
 * inserts and deletes. Index-based calls go through PositionOfIndex first. Each add and insert
 * checks the text with GetItemWithText before anything else.
 */
#include "gui/controls/LComboBoxItems.h"

namespace {

bool IsSeparator(const LComboBoxItems::Item& item)
{
    return item.text == LComboBoxItems::kSeparatorText;
}

} // namespace

int LComboBoxItems::GetItemWithText(const std::string& text) const
{
    // The search is linear and finds the first match; separators all share one text, so looking up
    // kSeparatorText finds the first separator.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].text == text)
            return static_cast<int>(i);
    return -1;
}

int LComboBoxItems::AddItem(const std::string& text, int64_t data)
{
    int existing = GetItemWithText(text);
    // A duplicate keeps its old data; the data passed in is dropped.
    if (existing >= 0)
        return existing;
    items_.push_back({text, data, nullptr, nullptr});
    return static_cast<int>(items_.size()) - 1;
}

bool LComboBoxItems::RefusesImages(int image, int selectedImage) const
{
    // Only positive image numbers count as asking for images, so 0 or a negative one passes in a
    // box that is not extended.
    return !extended_ && (image > 0 || selectedImage > 0);
}

LComboBoxItems::Item LComboBoxItems::MakeItem(const std::string& text, int64_t data, int image,
                                              int selectedImage) const
{
    Item item{text, data, nullptr, nullptr};
    // An extended box without an image list gets items with no pictures and still succeeds.
    if (extended_ && imageList_) {
        item.image = imageList_->At(image);
        item.selectedImage = imageList_->At(selectedImage);
    }
    return item;
}

int LComboBoxItems::AddItemWithImages(const std::string& text, int64_t data, int image, int selectedImage)
{
    int existing = GetItemWithText(text);
    if (existing >= 0)
        return existing;
    // The duplicate test comes first, so an existing text answers its position even when its
    // images would be refused.
    if (RefusesImages(image, selectedImage))
        return -1;
    items_.push_back(MakeItem(text, data, image, selectedImage));
    return static_cast<int>(items_.size()) - 1;
}

int LComboBoxItems::InsertItem(const std::string& text, int position, int64_t data)
{
    int existing = GetItemWithText(text);
    if (existing >= 0)
        return existing;
    // A negative position is tested after the duplicate test, so InsertItem("a", -5) still returns
    // the position of an existing "a".
    if (position < 0)
        return -1;
    // Appending goes through AddItem, which leaves the selection alone, unlike InsertAt: with 3
    // items and none selected, inserting at 3 keeps the selection at -1, while inserting at 1
    // selects row 1.
    if (position >= static_cast<int>(items_.size()))
        return AddItem(text, data);
    return InsertAt(Item{text, data, nullptr, nullptr}, position);
}

int LComboBoxItems::InsertItemWithImages(const std::string& text, int position, int64_t data, int image,
                                         int selectedImage)
{
    int existing = GetItemWithText(text);
    if (existing >= 0)
        return existing;
    if (position < 0 || RefusesImages(image, selectedImage))
        return -1;
    if (position >= static_cast<int>(items_.size()))
        return AddItemWithImages(text, data, image, selectedImage);
    return InsertAt(MakeItem(text, data, image, selectedImage), position);
}

int LComboBoxItems::InsertAt(Item item, int position)
{
    // Callers pass 0 <= position < size. For example, with row 2 selected, inserting at 2 moves
    // the selection to 3.
    items_.insert(items_.begin() + position, std::move(item));
    // Rows behind the new one moved down; the selection follows its item.
    if (selectedRow_ >= position)
        ++selectedRow_;
    else if (selectedRow_ < 0)
        selectedRow_ = position;
    return position;
}

void LComboBoxItems::AddSeparator()
{
    // Separators share one text, yet each is a row of its own.
    items_.push_back({kSeparatorText, 0, nullptr, nullptr});
}

int LComboBoxItems::PositionOfIndex(int index) const
{
    if (index < 0)
        return -1;
    int seen = 0;
    // Example: items A, separator, B; index 1 skips the separator and is found at position 2.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (IsSeparator(items_[i]))
            continue;
        if (seen++ == index)
            return static_cast<int>(i);
    }
    return -1;
}

int LComboBoxItems::IndexOfPosition(int position) const
{
    // Separator rows and rows outside the list both map to -1, which is what SelectRow and
    // GetSelectedItem rely on.
    if (position < 0 || position >= static_cast<int>(items_.size()) ||
        IsSeparator(items_[static_cast<std::size_t>(position)]))
        return -1;
    int index = 0;
    for (int i = 0; i < position; ++i)
        if (!IsSeparator(items_[static_cast<std::size_t>(i)]))
            ++index;
    return index;
}

void LComboBoxItems::DeleteItem(int index)
{
    // Only indexed items can be deleted here, never separators. Removing the selected row clears
    // the selection, and removing a row above it moves the selection up one.
    int position = PositionOfIndex(index);
    if (position < 0)
        return;
    items_.erase(items_.begin() + position);
    if (selectedRow_ == position)
        selectedRow_ = -1;
    else if (selectedRow_ > position)
        --selectedRow_;
}

void LComboBoxItems::DeleteAllItems()
{
    items_.clear();
    selectedRow_ = -1;
}

int LComboBoxItems::GetSelectedItem() const
{
    // A separator row can be selected through SelectItemWithText, and then this answers -1
    // although SelectedRow is not -1.
    return IndexOfPosition(selectedRow_);
}

bool LComboBoxItems::SelectItem(int index)
{
    int position = PositionOfIndex(index);
    if (position < 0)
        return false;
    // Row and index are kept in step: the row of the item, not row `index`.
    selectedRow_ = position;
    return true;
}

bool LComboBoxItems::SelectItemWithText(const std::string& text)
{
    // The position comes straight from the text, so passing kSeparatorText selects the first
    // separator row.
    int position = GetItemWithText(text);
    if (position < 0)
        return false;
    selectedRow_ = position;
    return true;
}

bool LComboBoxItems::SelectRow(int position)
{
    if (IndexOfPosition(position) < 0)
        return false;
    selectedRow_ = position;
    return true;
}

std::string LComboBoxItems::GetItemText(int n, bool skipSeparators) const
{
    // Without skipping, n is a row, and a separator row returns its separator text.
    int position = skipSeparators ? PositionOfIndex(n) : n;
    if (position < 0 || position >= static_cast<int>(items_.size()))
        return {};
    return items_[static_cast<std::size_t>(position)].text;
}

void LComboBoxItems::SetItemData(int index, int64_t data)
{
    int position = PositionOfIndex(index);
    if (position >= 0)
        items_[static_cast<std::size_t>(position)].data = data;
}

int64_t LComboBoxItems::GetItemData(int index) const
{
    int position = PositionOfIndex(index);
    // A missing item and an item holding 0 both answer 0.
    return position >= 0 ? items_[static_cast<std::size_t>(position)].data : 0;
}

int LComboBoxItems::GetItemCount() const
{
    int count = 0;
    for (const Item& item : items_)
        if (!IsSeparator(item))
            ++count;
    return count;
}

int LComboBoxItems::ConfirmText(const std::string& text)
{
    if (text.empty())
        return -1;
    // The new text gets data 0; a text already in the list answers its existing position.
    return AddItem(text);
}

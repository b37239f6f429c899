/*
 * Keeps the item list of a pull-down button as a vector. Position 0 is a title entry made on the
 * first add, and items and separators follow it. Callers address items by index, the tag that
 * numbers non-separator entries after the title from 0 in order. PositionOfIndex turns an index
 * into a vector position, and Renumber restores the numbering after inserts and deletes. The
 * choice is held by the chosen entry's uid, so it stays on that entry while positions shift.
 * Choose keeps the check mark and the button title in step with it, and the first item added
 * becomes the choice.
 */
#include "gui/controls/LPullDownItems.h"

int LPullDownItems::PositionOfIndex(int index) const
{
    // Negative indexes never match, and separators are skipped because their tags are not part of
    // the numbering. Callers treat a result below 1 as absent, since position 0 is the title
    // entry.
    if (index < 0)
        return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].separator && items_[i].tag == index)
            return static_cast<int>(i);
    return -1;
}

int LPullDownItems::ChosenPosition() const
{
    // chosen_ holds a uid, with 0 meaning no choice. Searching by uid finds the entry wherever
    // inserts and deletions have moved it.
    if (chosen_ == 0)
        return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].uid == chosen_)
            return static_cast<int>(i);
    return -1;
}

void LPullDownItems::EnsureTitleItem()
{
    if (!items_.empty())
        return;
    // The title entry fills position 0, so the items proper start at 1.
    MenuItem title;
    title.uid = nextUid_++;
    items_.push_back(title);
}

LPullDownItems::MenuItem LPullDownItems::MakeItem(const std::string& text)
{
    MenuItem item;
    item.title = text;
    item.uid = nextUid_++;
    return item;
}

void LPullDownItems::Choose(int position)
{
    int old = ChosenPosition();
    if (old >= 0)
        items_[static_cast<std::size_t>(old)].checked = false;
    // Clearing leaves buttonTitle_ as it was; ClearChoice empties it separately.
    if (position < 0) {
        chosen_ = 0;
        return;
    }
    // position must be an existing slot; every caller checks it first.
    MenuItem& item = items_[static_cast<std::size_t>(position)];
    chosen_ = item.uid;
    item.checked = true;
    buttonTitle_ = item.title;
}

void LPullDownItems::Renumber()
{
    // Starts past the title entry; separators keep whatever tag they had.
    int next = 0;
    for (std::size_t i = 1; i < items_.size(); ++i)
        if (!items_[i].separator)
            items_[i].tag = next++;
}

int LPullDownItems::AddItem(const std::string& text)
{
    // Counted before the title entry exists. It is also true when only separators were added, so
    // the first real item still becomes the choice.
    const bool wasEmpty = GetItemCount() == 0;
    EnsureTitleItem();
    MenuItem item = MakeItem(text);
    // The count of items so far is the next free index: with three items the new one gets 3.
    item.tag = GetItemCount();
    items_.push_back(item);
    if (wasEmpty)
        Choose(static_cast<int>(items_.size()) - 1);
    return items_.back().tag;
}

int LPullDownItems::AddItemWithData(const std::string& text, int64_t data)
{
    int index = AddItem(text);
    SetItemData(index, data);
    return index;
}

int LPullDownItems::AddItemWithFont(const std::string& text, const std::string& font)
{
    int index = AddItem(text);
    items_[static_cast<std::size_t>(PositionOfIndex(index))].font = font;
    return index;
}

int LPullDownItems::InsertItem(const std::string& text, int index)
{
    int position = PositionOfIndex(index);
    // A missing or negative index appends instead.
    if (position < 1)
        return AddItem(text);
    // The item at that index moves one slot down. When it is the chosen one, the choice passes to
    // the new item, so GetSelectedItem keeps returning the same index.
    const bool choiceMoves = ChosenPosition() == position;
    items_.insert(items_.begin() + position, MakeItem(text));
    Renumber();
    if (choiceMoves)
        Choose(position);
    return index;
}

void LPullDownItems::AddSeparator()
{
    // A separator added first must not take the title's slot.
    EnsureTitleItem();
    MenuItem separator;
    separator.separator = true;
    separator.uid = nextUid_++;
    items_.push_back(separator);
}

void LPullDownItems::InsertSeparator(int index)
{
    int position = PositionOfIndex(index);
    if (position < 1)
        return;
    MenuItem separator;
    separator.separator = true;
    separator.uid = nextUid_++;
    // Unlike InsertItem, the separator goes after the item with that index. No renumbering is
    // needed, since separators take no index.
    items_.insert(items_.begin() + position + 1, separator);
}

void LPullDownItems::DeleteItem(int index)
{
    int position = PositionOfIndex(index);
    if (position < 1)
        return;
    const bool wasChosen = items_[static_cast<std::size_t>(position)].uid == chosen_;
    items_.erase(items_.begin() + position);
    Renumber();
    if (wasChosen)
        chosen_ = 0;
    // This also runs when nothing was chosen before the delete. Example: indexes 0, 1, 2 with 1
    // chosen; deleting 1 renumbers the old 2 to 1, and the choice falls to index 0.
    if (items_.size() >= 2 && chosen_ == 0) {
        int fallback = index > 0 ? index - 1 : 0;
        int at = PositionOfIndex(fallback);
        if (at < 0)
            at = PositionOfIndex(0);
        if (at >= 1)
            Choose(at);
    }
}

void LPullDownItems::DeleteAllItems()
{
    // The title entry goes too, and the next add recreates it. nextUid_ keeps counting, so uids
    // are not reused.
    items_.clear();
    chosen_ = 0;
}

int LPullDownItems::FindItem(const std::string& text) const
{
    // For duplicate titles the first match in list order wins.
    for (const MenuItem& item : items_)
        if (!item.separator && item.tag != -1 && item.title == text)
            return item.tag;
    return -1;
}

int LPullDownItems::FindItemWithData(int64_t data) const
{
    for (const MenuItem& item : items_)
        if (!item.separator && item.data == data)
            return item.tag;
    return -1;
}

void LPullDownItems::SetItemData(int index, int64_t data)
{
    int position = PositionOfIndex(index);
    if (position >= 1)
        items_[static_cast<std::size_t>(position)].data = data;
}

int64_t LPullDownItems::GetItemData(int index) const
{
    int position = PositionOfIndex(index);
    // A missing index reads as 0, and the getters below give an empty title or key the same way.
    return position >= 1 ? items_[static_cast<std::size_t>(position)].data : 0;
}

std::string LPullDownItems::GetItemTitle(int index) const
{
    int position = PositionOfIndex(index);
    return position >= 1 ? items_[static_cast<std::size_t>(position)].title : std::string();
}

void LPullDownItems::SetItemKey(int index, LKey key)
{
    int position = PositionOfIndex(index);
    if (position >= 1)
        items_[static_cast<std::size_t>(position)].key = key;
}

LKey LPullDownItems::GetItemKey(int index) const
{
    int position = PositionOfIndex(index);
    return position >= 1 ? items_[static_cast<std::size_t>(position)].key : LKey{};
}

void LPullDownItems::Select(int index)
{
    // -1 clears the choice but keeps the button title; other missing indexes change nothing.
    if (index == -1) {
        Choose(-1);
        return;
    }
    int position = PositionOfIndex(index);
    if (position < 1)
        return;
    Choose(position);
}

void LPullDownItems::ClearChoice()
{
    Choose(-1);
    buttonTitle_.clear();
}

void LPullDownItems::SelectWithTitle(const std::string& text)
{
    int index = FindItem(text);
    // An unknown title chooses index 0, the first item.
    int position = PositionOfIndex(index >= 0 ? index : 0);
    if (position >= 1)
        Choose(position);
}

int LPullDownItems::GetSelectedItem() const
{
    int position = ChosenPosition();
    return position >= 0 ? items_[static_cast<std::size_t>(position)].tag : -1;
}

std::string LPullDownItems::GetSelectedItemTitle() const
{
    int position = ChosenPosition();
    return position >= 0 ? items_[static_cast<std::size_t>(position)].title : std::string();
}

int LPullDownItems::GetItemCount() const
{
    // Fewer than two entries means at most the title entry, so there are no items.
    if (items_.size() < 2)
        return 0;
    int count = 0;
    for (std::size_t i = 1; i < items_.size(); ++i)
        if (!items_[i].separator)
            ++count;
    return count;
}

void LPullDownItems::EnableItem(int index, bool enable)
{
    int position = PositionOfIndex(index);
    if (position >= 1)
        items_[static_cast<std::size_t>(position)].enabled = enable;
}

void LPullDownItems::EnableAllItems(bool enable)
{
    // This includes the title and separator entries.
    for (MenuItem& item : items_)
        item.enabled = enable;
}

bool LPullDownItems::IsItemEnabled(int index) const
{
    int position = PositionOfIndex(index);
    return position >= 1 && items_[static_cast<std::size_t>(position)].enabled;
}

bool LPullDownItems::ChooseAtPosition(int position)
{
    // Takes raw vector positions and rejects the title slot, anything out of range and separators.
    // Choose then moves the check mark and sets the button title.
    if (position < 1 || position >= static_cast<int>(items_.size()) ||
        items_[static_cast<std::size_t>(position)].separator)
        return false;
    Choose(position);
    return true;
}

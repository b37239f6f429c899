#pragma once
// The list of an editable combo box. Texts in the list are unique: adding a
// text that is there already answers its position. Separators are items
// with a fixed text; a *position* counts every item (the row in the drop-down
// list), an *index* skips separators. The toolkit's combo box shows what this
// model holds.

#include "gui/controls/LGuiImageList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LComboBoxItems
{
public:
    static constexpr const char* kSeparatorText = "------------------------------";

    struct Item
    {
        std::string text;
        int64_t data = 0;
        // The pictures of an extended box's item, taken from the image list
        // when the item was added; null for none.
        std::shared_ptr<const LGuiImage> image;
        std::shared_ptr<const LGuiImage> selectedImage;
    };

    // Returns the position of the new or existing item.
    int AddItem(const std::string& text, int64_t data = 0);
    // An extended box's item takes the pictures at the image-list positions
    // image and selectedImage (none where the list is absent or shorter);
    // -1 when images are asked for in a box that is not extended.
    int AddItemWithImages(const std::string& text, int64_t data, int image, int selectedImage);
    // At `position` (past the end appends); -1 for a negative position. A
    // box without a selection selects the new item.
    int InsertItem(const std::string& text, int position, int64_t data = 0);
    int InsertItemWithImages(const std::string& text, int position, int64_t data, int image,
                             int selectedImage);
    void AddSeparator();
    void DeleteItem(int index);
    void DeleteAllItems();

    // The index of the selected item, -1 for none (or a separator row).
    int GetSelectedItem() const;
    // Selects the item at `index` (separators skipped); nothing for a missing one.
    bool SelectItem(int index);
    bool SelectItemWithText(const std::string& text);
    // Selects the row the user picked in the drop-down list.
    bool SelectRow(int position);
    void ClearSelection() { selectedRow_ = -1; }
    int SelectedRow() const { return selectedRow_; }

    // The text of the n-th item (skipping separators) or at position n; ""
    // when there is none.
    std::string GetItemText(int n, bool skipSeparators) const;
    void SetItemData(int index, int64_t data);
    int64_t GetItemData(int index) const;               // 0 for a missing item
    int GetItemWithText(const std::string& text) const; // position or -1
    int GetItemCount() const;                           // separators not counted
    int PositionOfIndex(int index) const;               // -1 when there is no such item
    int IndexOfPosition(int position) const;            // -1 for separators and missing rows

    // The text typed and confirmed by the user joins the list (an empty
    // text does not). Returns the item's position or -1.
    int ConfirmText(const std::string& text);

    bool IsExtended() const { return extended_; }
    void SetExtended(bool extended) { extended_ = extended; }
    // The list extended items take their pictures from; none at first.
    void SetImageList(std::shared_ptr<const LGuiImageList> list) { imageList_ = std::move(list); }
    const LGuiImageList* ImageList() const { return imageList_.get(); }
    const std::vector<Item>& Items() const { return items_; }

private:
    // Images asked for in a box that is not extended make the add fail.
    bool RefusesImages(int image, int selectedImage) const;
    Item MakeItem(const std::string& text, int64_t data, int image, int selectedImage) const;
    int InsertAt(Item item, int position);

    std::vector<Item> items_;
    std::shared_ptr<const LGuiImageList> imageList_;
    int selectedRow_ = -1;
    bool extended_ = false;
};

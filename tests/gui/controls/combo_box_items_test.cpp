// The list behind editable combo boxes: unique texts, separators that have
// a row but no index, and typed texts that join the list.

#include "gui/controls/LComboBoxItems.h"
#include "gui/controls/LGuiImageList.h"
#include "gui/controls/LPaintContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(ComboBoxItems, TextsAreUnique)
{
    LComboBoxItems list;
    EXPECT_EQ(list.AddItem("a"), 0);
    EXPECT_EQ(list.AddItem("b"), 1);
    EXPECT_EQ(list.AddItem("a"), 0);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.InsertItem("b", 0), 1);
}

TEST(ComboBoxItems, ConfirmedTextIsAppendedUnlessEmpty)
{
    LComboBoxItems list;
    list.AddItem("a");
    EXPECT_EQ(list.ConfirmText("typed"), 1);
    EXPECT_EQ(list.GetItemText(1, true), "typed");
    EXPECT_EQ(list.ConfirmText(""), -1);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.ConfirmText("a"), 0);
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST(ComboBoxItems, InsertPositions)
{
    LComboBoxItems list;
    list.AddItem("a");
    list.AddItem("b");
    EXPECT_EQ(list.InsertItem("end", 9), 2);
    EXPECT_EQ(list.InsertItem("neg", -1), -1);
    // Into a list without selection: the new row becomes the selection.
    EXPECT_EQ(list.InsertItem("mid", 1), 1);
    EXPECT_EQ(list.GetSelectedItem(), 1);
    EXPECT_EQ(list.InsertItem("first", 0), 0);
    EXPECT_EQ(list.GetItemText(2, true), "mid");
    EXPECT_EQ(list.GetSelectedItem(), 2); // still "mid"
}

TEST(ComboBoxItems, SeparatorsHaveRowsButNoIndex)
{
    LComboBoxItems list;
    list.AddItem("a");
    list.AddSeparator();
    list.AddItem("b");
    list.AddSeparator();
    list.AddItem("c");
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, true), "b");
    EXPECT_EQ(list.GetItemText(1, false), LComboBoxItems::kSeparatorText);
    EXPECT_EQ(list.GetItemText(7, true), "");
    EXPECT_EQ(list.GetItemText(7, false), "");
    // Selecting by index and by row agree on the item.
    ASSERT_TRUE(list.SelectItem(2));
    EXPECT_EQ(list.SelectedRow(), 4);
    EXPECT_EQ(list.GetSelectedItem(), 2);
    EXPECT_FALSE(list.SelectRow(1));
    ASSERT_TRUE(list.SelectRow(2));
    EXPECT_EQ(list.GetSelectedItem(), 1);
    list.DeleteItem(0);
    EXPECT_EQ(list.GetSelectedItem(), 0);
    EXPECT_EQ(list.GetItemText(0, true), "b");
    list.DeleteItem(0);
    EXPECT_EQ(list.GetSelectedItem(), -1);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(ComboBoxItems, DataAndImages)
{
    LComboBoxItems list;
    EXPECT_EQ(list.AddItemWithImages("x", 5, 2, 3), -1);
    list.SetExtended(true);
    EXPECT_EQ(list.AddItemWithImages("x", 5, 2, 3), 0);
    EXPECT_EQ(list.Items()[0].image, nullptr); // no image list attached
    EXPECT_EQ(list.GetItemData(0), 5);
    list.SetItemData(0, -9);
    EXPECT_EQ(list.GetItemData(0), -9);
    EXPECT_EQ(list.GetItemData(4), 0);
    EXPECT_TRUE(list.SelectItemWithText("x"));
    EXPECT_FALSE(list.SelectItemWithText("y"));
}

// An extended box's item takes the pictures at the image-list positions it
// is given, when it is added or inserted; without a list, or past its end,
// it takes none. A box that is not extended refuses images.
TEST(ComboBoxItems, ExtendedItemsTakeTheirPicturesFromTheImageList)
{
    auto images = std::make_shared<LGuiImageList>();
    std::vector<std::shared_ptr<LGuiImage>> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(std::make_shared<LGuiImage>());
        ASSERT_EQ(images->Add(pictures.back()), i);
    }
    EXPECT_EQ(images->Add(nullptr), -1);
    EXPECT_EQ(images->Count(), 3);

    struct Case
    {
        bool extended;
        bool withList;
        int image;
        int selectedImage;
        int result;      // of adding to a list holding one item
        int imageWanted; // position in `pictures`, -1 for none
        int selectedWanted;
    };
    const std::vector<Case> cases = {
        {false, true, 1, 2, -1, -1, -1},                               // images in a plain box
        {false, true, 0, -1, 1, -1, -1},                               // image 0 is no request
        {true, false, 1, 2, 1, -1, -1},                                // no list attached
        {true, true, 1, 2, 1, 1, 2},     {true, true, 2, 3, 1, 2, -1}, // the list is shorter
        {true, true, -1, 0, 1, -1, 0},
    };
    for (bool insert : {false, true}) {
        for (const Case& c : cases) {
            LComboBoxItems list;
            list.SetExtended(c.extended);
            if (c.withList)
                list.SetImageList(images);
            list.AddItem("first");
            // Inserted before the first item, or appended after it.
            const int result = insert ? list.InsertItemWithImages("new", 0, 7, c.image, c.selectedImage)
                                      : list.AddItemWithImages("new", 7, c.image, c.selectedImage);
            const int wanted = c.result < 0 ? -1 : (insert ? 0 : 1);
            ASSERT_EQ(result, wanted) << insert << c.image << c.selectedImage;
            if (result < 0) {
                EXPECT_EQ(list.GetItemCount(), 1);
                continue;
            }
            const auto& item = list.Items()[static_cast<std::size_t>(result)];
            EXPECT_EQ(item.text, "new");
            EXPECT_EQ(item.data, 7);
            auto picture = [&](int n) { return n < 0 ? nullptr : pictures[static_cast<std::size_t>(n)]; };
            EXPECT_EQ(item.image, picture(c.imageWanted)) << insert << c.image;
            EXPECT_EQ(item.selectedImage, picture(c.selectedWanted)) << insert << c.selectedImage;
        }
    }
}

// A negative position fails for the image variant of insert too; the plain
// insert into an extended box gives a plain item; an item keeps its
// pictures when the list goes.
TEST(ComboBoxItems, InsertedExtendedItemsAndTheLifeOfTheirPictures)
{
    auto images = std::make_shared<LGuiImageList>();
    auto picture = std::make_shared<LGuiImage>();
    images->Add(picture);
    LComboBoxItems list;
    list.SetExtended(true);
    list.SetImageList(images);
    EXPECT_EQ(list.InsertItemWithImages("a", -1, 0, 0, 0), -1);
    EXPECT_EQ(list.InsertItemWithImages("a", 5, 0, 0, 0), 0); // past the end: appended
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_EQ(list.InsertItem("b", 0), 0);
    EXPECT_EQ(list.Items()[0].image, nullptr);
    EXPECT_EQ(list.GetSelectedItem(), 0); // no selection before: the new item
    EXPECT_EQ(list.InsertItemWithImages("c", 1, 0, 0, -1), 1);
    EXPECT_EQ(list.GetSelectedItem(), 0); // a selection stays on its item
    list.SetImageList(nullptr);
    images.reset();
    EXPECT_EQ(list.Items()[2].image, picture);
    EXPECT_EQ(list.Items()[1].image, picture);
    EXPECT_EQ(list.AddItemWithImages("d", 0, 0, 0), 3);
    EXPECT_EQ(list.Items()[3].image, nullptr);
}

} // namespace

// Index rules of pull-down lists: items are numbered in menu order skipping
// separators and the hidden title item, and the choice survives edits.

#include "gui/controls/LPullDownItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises LPullDownItems, a list in which item indices count only real items, while MenuItems()
// also holds a leading title entry (tag -1, empty title) and any separators. ListOf builds a list
// from titles, and Titles reads them back by index, so the tests can compare plain title vectors.
// The parameterised suite starts each case from A, B, C with one item chosen and applies one edit.
// It then checks the titles, the chosen index, the button face, and that exactly one menu entry is
// checked. The other tests cover per-item data, enabling, and choosing by raw menu position.
LPullDownItems ListOf(std::initializer_list<const char*> titles)
{
    LPullDownItems list;
    for (const char* title : titles)
        list.AddItem(title);
    return list;
}

// Titles walks item indices up to GetItemCount, which excludes separators (the count is 4 after
// two separators and four items below), so only item titles appear here.
std::vector<std::string> Titles(const LPullDownItems& list)
{
    std::vector<std::string> titles;
    for (int i = 0; i < list.GetItemCount(); ++i)
        titles.push_back(list.GetItemTitle(i));
    return titles;
}

TEST(PullDownItems, FirstAddedItemIsChosenAndShown)
{
    LPullDownItems list;
    EXPECT_EQ(list.GetItemCount(), 0);
    // An empty list has no choice (-1); the first AddItem then chooses index 0 with no Select
    // call.
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_EQ(list.AddItem("A"), 0);
    EXPECT_EQ(list.AddItem("B"), 1);
    EXPECT_EQ(list.AddItem("C"), 2);
    EXPECT_EQ(list.GetSelectedItem(), 0);
    EXPECT_EQ(list.ButtonTitle(), "A");
    EXPECT_EQ(list.GetSelectedItemTitle(), "A");
    // The title item is first in the menu and has no index.
    ASSERT_EQ(list.MenuItems().size(), 4u);
    EXPECT_EQ(list.MenuItems()[0].tag, -1);
    EXPECT_EQ(list.MenuItems()[0].title, "");
    // Size 4 is the title entry plus A, B and C, so menu entry 1 is item 0 (A), the chosen one.
    EXPECT_TRUE(list.MenuItems()[1].checked);
}

// One row of the edit table: the choice before, an edit applied to the A, B, C list, then the
// titles and choice expected after it; name becomes the test-name suffix through the lambda at the
// end of the suite.
struct EditCase
{
    const char* name;
    int chosenBefore;
    void (*edit)(LPullDownItems&);
    std::vector<std::string> titles;
    int chosenAfter;
};

class PullDownEdit : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(PullDownEdit, IndicesAndChoice)
{
    const EditCase& c = GetParam();
    LPullDownItems list = ListOf({"A", "B", "C"});
    // The choice is made before the edit, so each row checks how the edit carries or moves it.
    list.Select(c.chosenBefore);
    c.edit(list);
    EXPECT_EQ(Titles(list), c.titles);
    EXPECT_EQ(list.GetSelectedItem(), c.chosenAfter);
    // With no choice there is no title or check mark to compare, so these checks only run when a
    // choice remains.
    if (c.chosenAfter >= 0) {
        EXPECT_EQ(list.ButtonTitle(), list.GetItemTitle(c.chosenAfter));
        // The count runs over every menu entry, title and separators included, so a stray check
        // mark anywhere makes it differ from 1.
        int checked = 0;
        for (const auto& item : list.MenuItems())
            checked += item.checked;
        EXPECT_EQ(checked, 1);
    }
}

// Traced numbers: with C chosen at 2, inserting at 1 moves C to 3, and deleting B moves it to 1.
// Deleting C itself chooses B at 1, and deleting the chosen A chooses the new first at 0. Deletes
// at 5 or -1 change nothing, and inserting at 9 appends and returns 3.
INSTANTIATE_TEST_SUITE_P(
    Edits, PullDownEdit,
    ::testing::Values(
        EditCase{"InsertAtOneKeepsA",
                 0,
                 [](LPullDownItems& l) { EXPECT_EQ(l.InsertItem("new", 1), 1); },
                 {"A", "new", "B", "C"},
                 0},
        // Inserted at the chosen index, the new item takes over the choice
        // with the index.
        EditCase{"InsertAtTheChosenIndexChoosesTheNewItem",
                 1,
                 [](LPullDownItems& l) { l.InsertItem("new", 1); },
                 {"A", "new", "B", "C"},
                 1},
        // A choice behind the insertion stays chosen under its new index.
        EditCase{"InsertBeforeTheChosenKeepsIt",
                 2,
                 [](LPullDownItems& l) { l.InsertItem("new", 1); },
                 {"A", "new", "B", "C"},
                 3},
        EditCase{"InsertPastTheEndAppends",
                 0,
                 [](LPullDownItems& l) { EXPECT_EQ(l.InsertItem("new", 9), 3); },
                 {"A", "B", "C", "new"},
                 0},
        EditCase{"DeleteWhileCIsChosen", 2, [](LPullDownItems& l) { l.DeleteItem(1); }, {"A", "C"}, 1},
        EditCase{"DeleteOutOfRange", 2, [](LPullDownItems& l) { l.DeleteItem(5); }, {"A", "B", "C"}, 2},
        EditCase{"DeleteNegative", 1, [](LPullDownItems& l) { l.DeleteItem(-1); }, {"A", "B", "C"}, 1},
        EditCase{
            "DeleteChosenChoosesTheOneBefore", 2, [](LPullDownItems& l) { l.DeleteItem(2); }, {"A", "B"}, 1},
        EditCase{"DeleteChosenFirstChoosesTheNewFirst",
                 0,
                 [](LPullDownItems& l) { l.DeleteItem(0); },
                 {"B", "C"},
                 0},
        EditCase{"SeparatorsAreNotCounted",
                 2,
                 [](LPullDownItems& l) {
                     // InsertSeparator(0) puts the separator after item 0 (as the menu-position
                     // test shows), and neither separator takes an index, so C stays at 2.
                     l.InsertSeparator(0);
                     l.AddSeparator();
                     // D is item 3 because separators are not counted; deleting B then moves the
                     // chosen C from 2 to 1.
                     EXPECT_EQ(l.AddItem("D"), 3);
                     EXPECT_EQ(l.GetItemCount(), 4);
                     l.DeleteItem(1);
                 },
                 {"A", "C", "D"},
                 1},
        EditCase{"SeparatorAtMissingIndexDoesNothing",
                 0,
                 [](LPullDownItems& l) {
                     // Index 7 names no item, so the menu still holds only the title entry and
                     // three items.
                     l.InsertSeparator(7);
                     EXPECT_EQ(l.MenuItems().size(), 4u);
                 },
                 {"A", "B", "C"},
                 0},
        EditCase{"SelectNoneAndTitles",
                 1,
                 [](LPullDownItems& l) {
                     l.Select(-1);
                     EXPECT_EQ(l.ButtonTitle(), "B"); // the face keeps its text
                     // The lookup by title finds C at index 2; an unknown title falls back to
                     // index 0, as the next row shows.
                     l.SelectWithTitle("C");
                 },
                 {"A", "B", "C"},
                 2},
        EditCase{"SelectWithUnknownTitleChoosesFirst",
                 2,
                 [](LPullDownItems& l) { l.SelectWithTitle("Z"); },
                 {"A", "B", "C"},
                 0},
        EditCase{"DeleteAllThenAddChoosesAgain",
                 2,
                 [](LPullDownItems& l) {
                     // Clearing drops the choice to -1, and the next AddItem is chosen again as in
                     // a new list.
                     l.DeleteAllItems();
                     EXPECT_EQ(l.GetSelectedItem(), -1);
                     EXPECT_EQ(l.AddItem("X"), 0);
                 },
                 {"X"},
                 0},
        EditCase{"DeleteOneByOneThenAdd",
                 0,
                 [](LPullDownItems& l) {
                     // Deleting from the end keeps A chosen until the last delete empties the
                     // list; Y is then chosen as the first item added.
                     l.DeleteItem(2);
                     l.DeleteItem(1);
                     l.DeleteItem(0);
                     EXPECT_EQ(l.GetItemCount(), 0);
                     l.AddItem("Y");
                 },
                 {"Y"},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PullDownItems, DataTitlesAndEnabling)
{
    LPullDownItems list = ListOf({"A", "B"});
    EXPECT_EQ(list.AddItemWithData("C", 77), 2);
    EXPECT_EQ(list.GetItemData(2), 77);
    // An item added without data reads -1, and an index with no item reads 0, so the two cases can
    // be told apart.
    EXPECT_EQ(list.GetItemData(0), -1);
    EXPECT_EQ(list.GetItemData(9), 0);
    EXPECT_EQ(list.FindItemWithData(77), 2);
    EXPECT_EQ(list.FindItemWithData(5), -1);
    EXPECT_EQ(list.FindItem("B"), 1);
    // The hidden title entry has an empty title but is never found, since it has no index.
    EXPECT_EQ(list.FindItem(""), -1);
    EXPECT_EQ(list.GetItemTitle(9), "");
    list.SetItemData(1, 5);
    EXPECT_EQ(list.FindItemWithData(5), 1);

    EXPECT_TRUE(list.IsItemEnabled(1));
    list.EnableItem(1, false);
    EXPECT_FALSE(list.IsItemEnabled(1));
    // An index with no item reads as disabled.
    EXPECT_FALSE(list.IsItemEnabled(9));
    list.EnableAllItems(true);
    EXPECT_TRUE(list.IsItemEnabled(1));
    // Disabling all reaches every menu entry, including the title entry and the separator-free
    // rest checked by the loop.
    list.EnableAllItems(false);
    for (const auto& item : list.MenuItems())
        EXPECT_FALSE(item.enabled);
}

TEST(PullDownItems, ChoosingByMenuPositionSkipsTitleAndSeparators)
{
    LPullDownItems list = ListOf({"A", "B"});
    // Menu positions are 0 title, 1 A, 2 separator, 3 B; 4 is past the end.
    list.InsertSeparator(0); // menu: title, A, separator, B
    EXPECT_FALSE(list.ChooseAtPosition(0));
    EXPECT_FALSE(list.ChooseAtPosition(2));
    EXPECT_FALSE(list.ChooseAtPosition(4));
    EXPECT_TRUE(list.ChooseAtPosition(3));
    // Position 3 maps to item 1, and ChosenPosition maps the choice back to position 3.
    EXPECT_EQ(list.GetSelectedItem(), 1);
    EXPECT_EQ(list.ChosenPosition(), 3);
}

} // namespace

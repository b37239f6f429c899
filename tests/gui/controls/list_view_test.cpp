// Rows, sorting, searching and iteration with deletion of the list view's
// toolkit-free model.

#include "gui/controls/LListView.h"

#include "foundation/settings/LSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each entry gives a title, a width in characters, an alignment and whether the column stretches;
// the entry with a null title ends the list, so these lists give two columns.
const LVColDynamicGlobal kColumns[] = {
    {"Name", 20, 0, true},
    {"Size", 8, 2, false},
    {nullptr, 0, 0, false},
};

// Collects the column 0 texts in row order, so a test can compare the whole order in one check.
std::vector<std::string> Column0(const LListViewManager& list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.RowCount(); ++row)
        texts.push_back(list.GetItemText(row, 0));
    return texts;
}

// Counts the two notices the list sends its observer, so a test can tell one reload from many.
class CountingObserver : public LOutlineViewObserver
{
public:
    void OnReloadRequested() override { ++reloads; }
    void OnCellChanged(const LOutlineNode*, int) override { ++cellChanges; }
    int reloads = 0;
    int cellChanges = 0;
};

TEST(ListView, ColumnsComeFromTheDescriptionUpToTheNullTitle)
{
    LListViewManager list(kColumns);
    ASSERT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.Columns()[0].title, "Name");
    EXPECT_TRUE(list.Columns()[0].stretch);
    EXPECT_EQ(list.Columns()[1].alignment, 2);
}

TEST(ListView, CellAccessOutsideTheRowsDoesNothing)
{
    LListViewManager list(kColumns);
    // The list holds two images, so only image positions 0 and 1 can be set; any other position
    // leaves the cell without an image, which reads back as -1.
    list.SetImages({100, 101});
    EXPECT_EQ(list.AddRow({"a", "1"}), 0);
    list.SetItemText(5, 0, "x");
    list.SetItemText(-1, 0, "x");
    list.SetItemText(0, 7, "x");
    EXPECT_EQ(list.GetItemText(5, 0), "");
    EXPECT_EQ(list.GetItemText(0, 1), "1");
    EXPECT_EQ(list.GetItemImage(9, 0), -1);
    list.SetItemImage(0, 0, 5); // not in the image list
    EXPECT_EQ(list.GetItemImage(0, 0), -1);
    list.SetItemImage(0, 0, 1);
    EXPECT_EQ(list.GetItemImage(0, 0), 1);
    // Data asked of a missing row reads as 0, like text reads as empty.
    EXPECT_EQ(list.GetItemData(3, 0), 0);
}

TEST(ListView, SearchesFindTheFirstMatchAtOrAfterTheStartRow)
{
    LListViewManager list(kColumns);
    for (const char* name : {"alpha", "beta", "alpha", "Alphabet"})
        list.AddRow({name});
    list.SetItemData(1, 0, 42);
    // The one-column exact search is case-sensitive, so "Alphabet" never matches "alpha"; the
    // third argument is the first row looked at.
    EXPECT_EQ(list.FindRowWithText("alpha", 0, 0), 0);
    EXPECT_EQ(list.FindRowWithText("alpha", 0, 1), 2);
    EXPECT_EQ(list.FindRowWithText("alpha", 0, 2), 2);
    EXPECT_EQ(list.FindRowWithText("alpha", 0, 3), -1);
    EXPECT_EQ(list.FindRowWithTextPartialMatch("alph", 0, 3, false), -1);
    // With case ignored, "alph" is the start of "Alphabet" in row 3; with case kept it is not.
    EXPECT_EQ(list.FindRowWithTextPartialMatch("alph", 0, 3, true), 3);
    EXPECT_EQ(list.FindRowWithData(42, 0, 0), 1);
    EXPECT_EQ(list.FindRowWithData(42, 0, 2), -1);
    list.DeleteRowWithText("beta");
    EXPECT_EQ(Column0(list), (std::vector<std::string>{"alpha", "alpha", "Alphabet"}));
}

// A search over several columns finds a row where any of them matches,
// whole or by its first characters, with or without case; the start row
// must be 0 or more (only the one-column exact search takes -1), and a cell
// without text matches nothing.
TEST(ListView, SearchesOverSeveralColumns)
{
    LListViewManager list(kColumns);
    list.AddRow({"alpha", "10"});
    list.AddRow({"beta", "Alpha"});
    list.AddRow({"gamma", ""});
    list.AddRow({"Alphabet", "20"});
    // A column list ends at -1; a column the list does not have matches nothing.
    const int both[] = {0, 1, -1};
    const int second[] = {1, -1};
    const int missing[] = {5, -1};
    struct Case
    {
        const char* text;
        const int* columns;
        int start;
        bool partial;
        bool ignoreCase;
        int row;
    } const cases[] = {
        {"alpha", both, 0, false, false, 0},     {"alpha", both, 1, false, false, -1},
        {"alpha", both, 1, false, true, 1},      {"Alph", both, 1, true, false, 1},
        {"alph", both, 2, true, true, 3},        {"alph", both, 2, true, false, -1},
        {"20", second, 0, false, false, 3},      {"2", second, 0, true, false, 3},
        {"", second, 0, false, false, -1},       {"", second, 0, true, false, 0},
        {"alphabets", both, 0, true, true, -1},  {"alpha", both, -1, false, false, -1},
        {"alpha", missing, 0, false, false, -1}, {"alpha", nullptr, 0, false, false, -1},
    };
    // For example {"alpha", both, 1, false, true}: row 1 has "alpha" only in column 0 as "beta"
    // and in column 1 as "Alpha", which matches once case is ignored, so row 1. An empty partial
    // text matches row 0 because "10" begins with nothing, while the exact empty search finds no
    // row.
    for (const Case& c : cases)
        EXPECT_EQ(list.FindRowWithTextInColumns(c.text, c.columns, c.start, c.partial, c.ignoreCase), c.row)
            << c.text << " from " << c.start << (c.partial ? " partial" : "")
            << (c.ignoreCase ? " any case" : "");

    // Only the exact one-column search starts at -1.
    EXPECT_EQ(list.FindRowWithText("alpha", 0, -1), 0);
    // Below -1 the start row fails outright, even though row 0 would match.
    EXPECT_EQ(list.FindRowWithText("alpha", 0, -2), -1);
    EXPECT_EQ(list.FindRowWithTextPartialMatch("alph", 0, -1, false), -1);
    EXPECT_EQ(list.FindRowWithText("", 1, 0), -1) << "an empty cell matches no search";
}

TEST(ListView, SortingIsNaturalStableAndDescendingIsTheMirror)
{
    // Equal keys ("track 2"/"Track 2") tell their order by column 1.
    const std::vector<std::vector<std::string>> rows = {
        {"Track 10", "a"}, {"track 2", "b"}, {"Track 1", "c"}, {"Track 2", "d"}, {"", "e"}};
    // Each call builds a fresh list, so the two directions and the two sorter choices never see
    // each other's order; the same results with and without an attached default sorter show that
    // sorter orders as the list does alone.
    auto sorted = [&](bool withSorter, bool ascending) {
        LListViewManager list(kColumns);
        for (const auto& row : rows)
            list.AddRow(row);
        LListViewSorter sorter;
        if (withSorter)
            sorter.Attach(&list);
        list.SortRowsUsingColumn(0, ascending);
        std::vector<std::string> order;
        for (int r = 0; r < list.RowCount(); ++r)
            order.push_back(list.GetItemText(r, 1));
        return order;
    };
    for (bool withSorter : {false, true}) {
        const auto ascending = sorted(withSorter, true);
        // Natural order puts "Track 1" before both "Track 2" rows and those before "Track 10", and
        // the empty text first; "track 2" and "Track 2" count as equal, and their tie goes by
        // column 1, b before d.
        EXPECT_EQ(ascending, (std::vector<std::string>{"e", "c", "b", "d", "a"}));
        const auto descending = sorted(withSorter, false);
        // Descending is the exact reverse, ties included, so d comes before b there.
        EXPECT_EQ(descending, std::vector<std::string>(ascending.rbegin(), ascending.rend()))
            << (withSorter ? "with sorter" : "without sorter");
    }
}

TEST(ListView, SorterComparesByItsOwnDataAndMovesTheSelectionWithTheRows)
{
    // Compares the data the list puts into data1 and data2 and ignores both texts; the list takes
    // the sign as the final order, so the sorter must apply the direction itself, or a descending
    // sort would come out ascending.
    struct ByData : LListViewSorter
    {
        int Compare(const char*, const char*) override
        {
            int result = data1 < data2 ? -1 : (data1 > data2 ? 1 : 0);
            return manager->IsSortAscending() ? result : -result;
        }
    } sorter;
    LListViewManager list(kColumns);
    for (int i = 0; i < 4; ++i) {
        list.AddRow({"row" + std::to_string(i)});
        // Rows 0 to 3 hold data 10, 9, 8 and 7, so sorting by data reverses the rows.
        list.SetItemData(i, 0, 10 - i);
    }
    list.SelectRow(0, true);
    sorter.AttachAndSort(&list);
    EXPECT_EQ(Column0(list), (std::vector<std::string>{"row3", "row2", "row1", "row0"}));
    // Row 0 was selected; it ends at row 3, and the selection goes with it.
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{3});
    list.SortRowsUsingColumn(0, false);
    EXPECT_EQ(Column0(list), (std::vector<std::string>{"row0", "row1", "row2", "row3"}));
    // After sorting, the list has put compared data into the sorter, so both values are no longer
    // zero.
    EXPECT_EQ(sorter.data1 == 0 && sorter.data2 == 0, false);
}

TEST(ListView, DeletingEveryRowThroughTheIteratorVisitsEachOnce)
{
    LListViewManager list(kColumns);
    for (int i = 0; i < 5; ++i)
        list.AddRow({'r' + std::to_string(i)});
    std::vector<std::string> visited;
    {
        LVIterator it(&list);
        while (it.IsValid()) {
            visited.push_back(list.GetItemText(it.GetRow(), 0));
            // Deleting through the iterator leaves it on the row that followed, so no Next is
            // called and no row is skipped.
            it.DeleteRow();
        }
        // Past the last row the iterator reports row -1.
        EXPECT_EQ(it.GetRow(), -1);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
    EXPECT_EQ(list.RowCount(), 0);
}

TEST(ListView, BackwardIterationEndsBeforeTheFirstRow)
{
    LListViewManager list(kColumns);
    for (int i = 0; i < 3; ++i)
        list.AddRow({'r' + std::to_string(i)});
    LVIterator it(&list);
    it.Next();
    it.Next();
    std::vector<int> rows;
    // The guard ends the loop after ten steps should Previous never make the iterator invalid.
    for (int guard = 0; it.IsValid() && guard < 10; ++guard, it.Previous())
        rows.push_back(it.GetRow());
    EXPECT_EQ(rows, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(it.GetRow(), -1);
}

TEST(ListView, ASecondIteratorReplacesTheFirst)
{
    LListViewManager list(kColumns);
    list.AddRow({"a"});
    list.AddRow({"b"});
    list.SelectRow(1, true);
    // A selected-rows iterator walks only selected rows and marks the list as iterating that way.
    LVSelectedRowsIterator first(&list);
    ASSERT_TRUE(list.SelectedRowsIteration());
    {
        LVIterator second(&list);
        EXPECT_TRUE(second.IsBound());
        EXPECT_EQ(list.Iterator(), &second);
        EXPECT_EQ(second.GetRow(), 0) << "the new walk starts at the first row, over all rows";
        EXPECT_FALSE(list.SelectedRowsIteration());
        EXPECT_FALSE(first.IsBound()) << "the replaced iterator lets go of the list";
        first.Next();
        EXPECT_EQ(second.GetRow(), 0) << "and can no longer move the new one";
    }
    // Once the bound iterator is gone the list holds none, and the replaced one stays unbound.
    EXPECT_EQ(list.Iterator(), nullptr);
    EXPECT_FALSE(first.IsValid());
}

TEST(ListView, DeletingEverySecondSelectedRowKeepsTheRestSelectedWithOneCommand)
{
    LListViewManager list(kColumns);
    int commands = 0;
    list.SetSelectionChangeHandler([&] { ++commands; });
    for (int i = 0; i < 8; ++i)
        list.AddRow({'r' + std::to_string(i)});
    // Deleting every second selected row removes r1, r4 and r7 and steps past r2 and r5.
    for (int row : {1, 2, 4, 5, 7})
        list.SelectRow(row, true);
    commands = 0;
    {
        LVSelectedRowsIterator it(&list);
        bool remove = true;
        while (it.IsValid()) {
            if (remove)
                it.DeleteRow();
            else
                it.Next();
            remove = !remove;
        }
        // While the iterator lives, selection changes are held back; its end sends a single
        // change.
        EXPECT_EQ(commands, 0);
    }
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(Column0(list), (std::vector<std::string>{"r0", "r2", "r3", "r5", "r6"}));
    std::vector<std::string> selected;
    for (int row : list.SelectedRows())
        selected.push_back(list.GetItemText(row, 0));
    EXPECT_EQ(selected, (std::vector<std::string>{"r2", "r5"}));
}

TEST(ListView, DeletingARowLowersOnlyTheSelectionBelowIt)
{
    LListViewManager list(kColumns);
    for (int i = 0; i < 5; ++i)
        list.AddRow({'r' + std::to_string(i)});
    list.SelectRow(0, true);
    list.SelectRow(3, true);
    list.DeleteRow(2);
    // Row 0 lies above the deleted row and keeps its number; row 3 moves up to 2.
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list.GetItemText(2, 0), "r3");
}

TEST(ListView, AddsWhileSuspendedGiveOneReload)
{
    LListViewManager list(kColumns);
    CountingObserver observer;
    list.SetObserver(&observer);
    // While updates are suspended, adds send no notice; resuming sends one reload for all 100.
    list.SuspendUpdates();
    for (int i = 0; i < 100; ++i)
        list.AddRow({std::to_string(i)});
    EXPECT_EQ(observer.reloads, 0);
    list.ResumeUpdates();
    EXPECT_EQ(observer.reloads, 1);
    list.SetItemText(3, 1, "x");
    // Outside a suspension a cell change is reported on its own, not as a reload.
    EXPECT_EQ(observer.cellChanges, 1);
}

TEST(ListView, IteratorAndSorterOutlivingTheirListAreHarmless)
{
    auto list = std::make_unique<LListViewManager>(kColumns);
    list->AddRow({"a"});
    LVIterator it(list.get());
    LListViewSorter sorter;
    sorter.Attach(list.get());
    // The list goes first; the iterator and sorter are then used on purpose, and must neither fail
    // nor touch the freed list.
    list.reset();
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.GetRow(), -1);
    it.Next();
    it.DeleteRow();
    sorter.Sort();
}

// The main window's two columns: widths read from the settings section,
// minimums of 788 and 228 points at the default character width, and the
// stretch column taking what the other leaves.
TEST(ListViewColumns, WidthsComeFromTheSectionAndTheStretchColumnTakesTheRest)
{
    quorin::test::TempHome home;
    // At a character width of 8, 100 and 30 characters give the stored defaults 800 and 240; the
    // minimums are 12 less, 788 and 228.
    const LVColDynamicGlobal main[] = {
        {"Recorded File", 100, 0, true},
        {"File Duration(H:MM:SS)", 30, 0, false},
        {nullptr, 0, 0, false},
    };
    struct Case
    {
        const char* stored1;
        const char* stored2;
        double width1;
        double width2;
    } cases[] = {
        {nullptr, nullptr, 800, 240}, // nothing stored: the minimums
        {"", "", 800, 240},           // an empty value counts as missing
        {"650.5", "300", 650.5, 300},
    };
    // Stored values stay in the section for the next case, so the case with nothing stored must
    // come first.
    for (const Case& c : cases) {
        if (c.stored1) {
            LSettingsSetString("MainList", "ColumnWidth1", c.stored1);
            LSettingsSetString("MainList", "ColumnWidth2", c.stored2);
        }
        LListViewManager list(main);
        list.SetupColumnWidths(8, "MainList");
        EXPECT_DOUBLE_EQ(list.GetColumnWidth(0), c.width1) << (c.stored1 ? c.stored1 : "none");
        EXPECT_DOUBLE_EQ(list.GetColumnWidth(1), c.width2);
        list.AdjustColumns(8, 1400);
        EXPECT_DOUBLE_EQ(list.Columns()[0].minWidth, 788);
        EXPECT_DOUBLE_EQ(list.Columns()[1].minWidth, 228);
        // The stretch column gets the window width less 20, less each other column at no less than
        // its minimum plus 12, less 12; with 300 stored this is 1400 - 332 - 12 = 1056.
        EXPECT_DOUBLE_EQ(list.GetColumnWidth(0),
                         std::max(788.0, 1400 - (20 + std::max(c.width2, 228.0) + 12) - 12));
    }
}

TEST(ListViewColumns, AdjustUsesTheWindowsCharacterWidthAndSharesTheRest)
{
    const LVColDynamicGlobal three[] = {
        {"A", 10, 0, false},
        {"B", 5, 0, false},
        {"Name", 20, 0, true},
        {nullptr, 0, 0, false},
    };
    LListViewManager list(three);
    list.SetupColumnWidths(8, nullptr);
    // Both widths stay above their minimums of 68 and 28, so they count as set: 100 + 12 and 60 +
    // 12.
    list.SetColumnWidth(0, 100);
    list.SetColumnWidth(1, 60);
    list.AdjustColumns(8, 500);
    EXPECT_DOUBLE_EQ(list.Columns()[2].minWidth, 148);
    EXPECT_DOUBLE_EQ(list.GetColumnWidth(2), 284); // max(148, 500 - (20 + 112 + 72) - 12)
    // A window whose font is wider gives wider minimums (and here a wider
    // floor for the stretch column than the room left).
    list.AdjustColumns(10, 300);
    // A minimum is the character count times the character width, less 12: 10 × 10 - 12 = 88.
    EXPECT_DOUBLE_EQ(list.Columns()[0].minWidth, 88);
    EXPECT_DOUBLE_EQ(list.Columns()[2].minWidth, 188);
    // The room left is 300 - 204 - 12 = 84, below the floor of 188, so the floor wins.
    EXPECT_DOUBLE_EQ(list.GetColumnWidth(2), 188);
}

TEST(ListViewColumns, ResizeGivesTheStretchColumnTheRoomLeftAtLeastTheFloor)
{
    const LVColDynamicGlobal three[] = {
        {"A", 10, 0, false},
        {"B", 5, 0, false},
        {"C", 5, 0, false},
        {nullptr, 0, 0, false},
    };
    LListViewManager list(three);
    list.SetColumnWidth(0, 100);
    list.SetColumnWidth(1, 50);
    list.SetColumnWidth(2, 70);
    // The first argument counts the columns walked; with 2, the room is 400 less column 0's 100 +
    // 12, and 12 is taken off for column 1 itself.
    ASSERT_TRUE(list.ResizeColumns(2, 1, 40, 400));
    EXPECT_DOUBLE_EQ(list.GetColumnWidth(1), 400 - 112 - 12); // the third column is not walked
    // A count of 0 walks all three columns, so column 2's 70 + 12 is taken off too; the room, 6,
    // is below the floor of 40, which gives 40 - 12.
    ASSERT_TRUE(list.ResizeColumns(0, 1, 40, 200));
    EXPECT_DOUBLE_EQ(list.GetColumnWidth(1), 40 - 12); // 200 - 112 - 82 is below the floor
    EXPECT_FALSE(list.ResizeColumns(1, 1, 40, 400)) << "the stretch column lies beyond the walked ones";
}

TEST(ListViewColumns, SavedWidthsReadBackInAnotherList)
{
    quorin::test::TempHome home;
    LListViewManager list(kColumns);
    list.SetupColumnWidths(8, "Saved");
    list.SetColumnWidth(0, 123);
    list.SetColumnWidth(1, 77.25);
    list.SaveColumnWidths("Saved");
    char text[260];
    LSettingsGetString("Saved", "ColumnWidth1", "", text);
    // Column 0 is stored under ColumnWidth1, written with sixteen decimals.
    EXPECT_STREQ(text, "123.0000000000000000");
    LListViewManager again(kColumns);
    again.SetupColumnWidths(8, "Saved");
    // A second list set up from the same section reads both widths back exactly, the fraction
    // included.
    EXPECT_DOUBLE_EQ(again.GetColumnWidth(0), 123);
    EXPECT_DOUBLE_EQ(again.GetColumnWidth(1), 77.25);
}

} // namespace

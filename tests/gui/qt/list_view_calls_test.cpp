// The list-view calls by window and control id over a real window: rows,
// cells, selection, commands, the handler classes bound by id, and what the
// calls do for an id that names no list.

#include "gui/GuiTestSupport.h"

#include "gui/controls/LListView.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/lists/LQtOutlineViewImpl.h"

#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Counts UpdateControls calls and logs each command before passing it to LWindow.
class ListWindow : public LWindow
{
public:
    std::vector<int> commands;
    int updates = 0;
    void UpdateControls() override { ++updates; }
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
};

// Two columns, closed by an entry with a null name.
const LVColDynamicGlobal kColumns[] = {
    {"Recorded File", 40, 0, true},
    {"Duration", 10, 2, false},
    {nullptr, 0, 0, false},
};

class ListViewCalls : public ::testing::Test
{
protected:
    // The window is shown and pumped before list 300 is added over the whole client area with
    // kColumns. The command log is cleared so that setup commands are not counted.
    void SetUp() override
    {
        GuiApp();
        window.CreateCocoaWindow(600, 400, kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
        ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
        PumpFor(10);
        window.AddListView(kList, LListFlags{}, 0, 0, 600, 400);
        window.SetListViewColumnsNoSave(kList, kColumns);
        window.commands.clear();
    }
    void TearDown() override
    {
        if (window.IsWindow())
            window.EndDialog(kCommandCancel);
    }
    // Finds the widget tagged kList under the window's view. qobject_cast returns null if that
    // widget is not an LQtListViewImpl.
    LQtListViewImpl* View() const
    {
        return qobject_cast<LQtListViewImpl*>(LQtFindControl(LQtWidget(window.GetView()), kList));
    }

    static constexpr int kList = 300;
    ListWindow window;
};

TEST_F(ListViewCalls, RowsAndCellsByIdAndNothingForAnotherId)
{
    char buffer[260];
    // Texts are read up to the first nullptr, and the new row's index is returned: 0, then 1. A
    // text beyond the two columns ("ignored") is dropped. A null first text adds nothing and
    // returns -1.
    EXPECT_EQ(window.AddListViewRow(kList, "Track 1.wav", "0:03:10", nullptr), 0);
    EXPECT_EQ(window.AddListViewRow(kList, "Track 2.wav", "0:02:00", "ignored", nullptr), 1);
    EXPECT_EQ(window.AddListViewRow(kList, nullptr), -1);
    EXPECT_EQ(window.GetListViewRowCount(kList), 2);
    EXPECT_STREQ(window.GetListViewItemText(kList, 1, 1, buffer), "0:02:00");
    window.SetListViewRowText(kList, 0, "Side A.wav");
    EXPECT_STREQ(window.GetListViewRowText(kList, 0, buffer), "Side A.wav");
    // Row 9 does not exist, so the row text comes back empty.
    EXPECT_STREQ(window.GetListViewRowText(kList, 9, buffer), "");
    window.SetListViewItemData(kList, 1, 77);
    EXPECT_EQ(window.GetListViewItemData(kList, 1), 77);
    // Added as row 2, and its image reads back as -1.
    EXPECT_EQ(window.AddListViewItem(kList, "Track 3.wav", -1, 5), 2);
    EXPECT_EQ(window.GetListViewItemImage(kList, 2), -1);

    // An id without a list: nothing happens, getters answer their defaults.
    EXPECT_EQ(window.AddListViewRow(99, "x", nullptr), -1);
    EXPECT_EQ(window.GetListViewRowCount(99), 0);
    EXPECT_EQ(window.GetListViewFirstSelected(99), -1);
    EXPECT_EQ(window.GetListViewItemImage(99, 0), -1);
    // The buffer is pre-filled so the check can see the getter empty it even while returning
    // nullptr.
    std::strcpy(buffer, "junk");
    EXPECT_EQ(window.GetListViewItemText(99, 0, 0, buffer), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(window.GetListView(99), nullptr);

    // A list whose columns are not set yet has no manager either.
    window.AddListViewNoRect(301, LListFlags{});
    // Until its columns are set, a list refuses rows and reports a count of 0.
    EXPECT_EQ(window.AddListViewRow(301, "x", nullptr), -1);
    EXPECT_EQ(window.GetListViewRowCount(301), 0);
}

TEST_F(ListViewCalls, TwelveTextsFillTwelveColumns)
{
    std::vector<LVColDynamicGlobal> wide;
    // Twelve columns, each 4 wide. The row's twelve texts are read back, and column n holds the
    // text "n".
    static const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11"};
    for (const char* name : names)
        wide.push_back({name, 4, 0, false});
    wide.push_back({nullptr, 0, 0, false});
    window.AddListViewNoRect(310, LListFlags{});
    window.SetListViewColumnsNoSave(310, wide.data());
    EXPECT_EQ(
        window.AddListViewRow(310, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", nullptr), 0);
    char buffer[260];
    for (int column = 0; column < 12; ++column)
        EXPECT_STREQ(window.GetListViewItemText(310, 0, column, buffer), std::to_string(column).c_str());
}

TEST_F(ListViewCalls, SelectionCallsAndTheSelectionCommand)
{
    for (int i = 0; i < 5; ++i)
        window.AddListViewRow(kList, ("Track " + std::to_string(i)).c_str(), nullptr);
    // The command id is set before any selection. Selecting by call leaves first selected 1 and
    // count 2 after rows 3 and 1 are selected.
    window.SetListViewSelectionCommand(kList, 4100);
    window.SelectListViewRow(kList, 3, true);
    window.SelectListViewRow(kList, 1, true);
    EXPECT_EQ(window.GetListViewFirstSelected(kList), 1);
    EXPECT_EQ(window.GetListViewSelectedCount(kList), 2);
    EXPECT_TRUE(window.IsListViewRowSelected(kList, 3));
    window.SelectListViewRow(kList, 3, false);
    EXPECT_FALSE(window.IsListViewRowSelected(kList, 3));
    // Pumped so the view catches up. Only row 1 is still selected, so the view's selection model
    // holds one row.
    PumpFor(20);
    // The view shows what the calls selected.
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->selectionModel()->selectedRows().size(), 1);
    window.commands.clear();
    // The user's selection sends the command.
    const QPoint row4 = View()->visualRect(View()->model()->index(4, 0)).center();
    // The log was cleared just before this click, so the single 4100 counted comes from the user's
    // click on row 4.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, row4);
    EXPECT_EQ(window.GetListViewFirstSelected(kList), 4);
    EXPECT_EQ(std::count(window.commands.begin(), window.commands.end(), 4100), 1);
    window.DeselectAllListViewRows(kList);
    EXPECT_EQ(window.GetListViewSelectedCount(kList), 0);
    window.DeleteAllListViewRows(kList);
    EXPECT_EQ(window.GetListViewRowCount(kList), 0);
}

// Each column keeps the minimum its description gives (its width in
// characters less 12 points): the header will not make it narrower, and
// the list keeps the width the header shows.
TEST_F(ListViewCalls, ColumnsKeepTheirMinimumWidthOnTheHeader)
{
    // resizeSection(column, 5) stands in for a drag below the minimum. The header snaps to
    // ceil(minimum), and the manager reports the same width. A width 40 above the minimum is kept
    // as given.
    LListViewManager* list = window.GetListView(kList);
    ASSERT_NE(list, nullptr);
    QHeaderView* header = View()->header();
    for (int column : {0, 1}) {
        const double minimum = list->Columns()[static_cast<size_t>(column)].minWidth;
        ASSERT_GT(minimum, 20) << column;
        // What dragging the divider does.
        header->resizeSection(column, 5);
        EXPECT_EQ(header->sectionSize(column), static_cast<int>(std::ceil(minimum))) << column;
        EXPECT_EQ(list->GetColumnWidth(column), header->sectionSize(column)) << column;
        const int wider = static_cast<int>(minimum) + 40;
        header->resizeSection(column, wider);
        EXPECT_EQ(header->sectionSize(column), wider) << column;
        EXPECT_EQ(list->GetColumnWidth(column), wider) << column;
    }
}

// With "no empty selection" a click on empty space or a Ctrl-click on the
// only selected row leaves it selected; an ordinary list lets both clear it.
TEST_F(ListViewCalls, AListThatMustKeepASelectionKeepsIt)
{
    // List 301 has the same rect as list 300 but must keep a selection.
    constexpr int kKeeping = 301;
    LListFlags flags;
    flags.noEmptySelection = true;
    window.AddListView(kKeeping, flags, 0, 0, 600, 400);
    window.SetListViewColumnsNoSave(kKeeping, kColumns);
    auto* keeping = qobject_cast<LQtListViewImpl*>(LQtFindControl(LQtWidget(window.GetView()), kKeeping));
    ASSERT_NE(keeping, nullptr);
    for (int id : {kList, kKeeping})
        for (const char* name : {"a", "b", "c"})
            window.AddListViewRow(id, name, nullptr);
    PumpFor(20);
    // Each list gets the same three rows. An ordinary list ends with 0 selected after either
    // click, and the keeping list ends with 1.
    struct Case
    {
        int id;
        LQtListViewImpl* view;
        int selectedAfter;
    } const cases[] = {{kList, View(), 0}, {kKeeping, keeping, 1}};
    for (const Case& c : cases) {
        // The two lists overlap, so the one under test is raised to receive the clicks.
        c.view->raise();
        window.SelectListViewRow(c.id, 1, true);
        PumpFor(10);
        const QPoint row1 = c.view->visualRect(c.view->model()->index(1, 0)).center();
        QTest::mouseClick(c.view->viewport(), Qt::LeftButton, Qt::ControlModifier, row1);
        EXPECT_EQ(window.GetListViewSelectedCount(c.id), c.selectedAfter) << c.id << " Ctrl-click";
        window.SelectListViewRow(c.id, 1, true);
        PumpFor(10);
        // A point 40 pixels below row 2, where there are no rows.
        const QPoint below(row1.x(), c.view->visualRect(c.view->model()->index(2, 0)).bottom() + 40);
        QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, below);
        EXPECT_EQ(window.GetListViewSelectedCount(c.id), c.selectedAfter) << c.id << " click below the rows";
        // Clicking another row still moves the selection.
        const QPoint row2 = c.view->visualRect(c.view->model()->index(2, 0)).center();
        QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, row2);
        EXPECT_EQ(window.GetListViewFirstSelected(c.id), 2) << c.id;
        EXPECT_EQ(window.GetListViewSelectedCount(c.id), 1) << c.id;
    }
}

TEST_F(ListViewCalls, ClickCommandsArePostedToTheWindow)
{
    window.AddListViewRow(kList, "a", nullptr);
    window.AddListViewRow(kList, "b", nullptr);
    // Click, double-click and right-click are sent on row 1, then a click on the header at (10,
    // 5). Only ids 501 to 503 are kept from the log. The expected sequence has one of each and
    // nothing from the header.
    window.SetListViewClickCommand(kList, 501);
    window.SetListViewDoubleClickCommand(kList, 502);
    window.SetListViewRightClickCommand(kList, 503);
    PumpFor(20);
    const QPoint row = View()->visualRect(View()->model()->index(1, 0)).center();
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseClick(View()->viewport(), Qt::RightButton, {}, row);
    QTest::mouseClick(View()->header()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    PumpFor(20);
    std::vector<int> clicks;
    for (int command : window.commands)
        if (command >= 501 && command <= 503)
            clicks.push_back(command);
    EXPECT_EQ(clicks, (std::vector<int>{501, 502, 503}));
    // A released list posts nothing more.
    window.ReleaseListView(kList);
    window.commands.clear();
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, row);
    PumpFor(20);
    EXPECT_TRUE(window.commands.empty());
    EXPECT_EQ(window.GetListViewRowCount(kList), 0);
}

TEST_F(ListViewCalls, IteratorSorterAndEditHandlerBindById)
{
    for (const char* name : {"Track 10", "Track 2", "Track 1"})
        window.AddListViewRow(kList, name, nullptr);
    LListViewSorter sorter;
    // Sorts at once, into the order Track 1, Track 2, Track 10.
    sorter.AttachAndSort(&window, kList);
    char buffer[260];
    EXPECT_STREQ(window.GetListViewRowText(kList, 0, buffer), "Track 1");
    EXPECT_STREQ(window.GetListViewRowText(kList, 2, buffer), "Track 10");
    // Removing the sorter leaves the rows in their sorted order, which the iteration below sees.
    window.ClearListViewSorter(kList);
    EXPECT_EQ(window.GetListView(kList)->Sorter(), nullptr);

    std::vector<std::string> visited;
    {
        // Scoped so the iterator ends before the later calls. It is bound only when the id names a
        // list, and an unbound iterator is never valid.
        LVIterator it(&window, kList);
        ASSERT_TRUE(it.IsBound());
        for (; it.IsValid(); it.Next())
            visited.push_back(window.GetListViewRowText(kList, it.GetRow(), buffer));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Track 1", "Track 2", "Track 10"}));
    LVIterator unbound(&window, 99);
    EXPECT_FALSE(unbound.IsBound());
    EXPECT_FALSE(unbound.IsValid());

    // Records the id passed to OnBeginEdit. Column 0 is made editable and row 1 selected, so
    // EditListViewSelectedRow can start an edit on list kList.
    struct Handler : LListViewLabelEditHandler
    {
        void OnBeginEdit(int id) override { begun = id; }
        void OnEndEdit(int, const char*) override {}
        int begun = 0;
    } handler;
    handler.Attach(&window, kList);
    window.SetListViewColumnEditable(kList, 0, true);
    window.SelectListViewRow(kList, 1, true);
    PumpFor(20);
    window.EditListViewSelectedRow(kList);
    EXPECT_EQ(handler.begun, kList);
    // Handlers belong to their installer, who removes them before they go.
    window.GetListView(kList)->SetLabelEditHandler(nullptr);
}

TEST_F(ListViewCalls, EmptyListShowsItsDefaultTextUntilARowExists)
{
    window.SetListViewDefaultText(kList, "Drop audio files here");
    PumpFor(20);
    // Counts pixels with grey below 140 in rows 20 to 39 across the middle third of the viewport.
    // With no rows there are more than 20. A single row, even with empty text, brings the count to
    // 0.
    auto darkPixelsNearTop = [this] {
        const QImage shot = View()->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 20; y < 40 && y < shot.height(); ++y)
            for (int x = shot.width() / 3; x < shot.width() * 2 / 3; ++x)
                if (qGray(shot.pixel(x, y)) < 140)
                    ++dark;
        return dark;
    };
    EXPECT_GT(darkPixelsNearTop(), 20);
    window.AddListViewRow(kList, "", nullptr);
    PumpFor(20);
    EXPECT_EQ(darkPixelsNearTop(), 0);
}

} // namespace

// The main window from the keyboard alone: Tab reaches the list of
// recordings and shows where it stands, the arrows choose a file, Return
// plays it, and the menus open from their letters.

#include "app/program/LProgramCommands.h"
#include "app/program/MainDialog.h"
#include "app/queue/ProcessQueueWorker.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LMainMenu.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/lists/LQtOutlineViewImpl.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

class KeyboardMainDialog : public MainDialog
{
public:
    explicit KeyboardMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~KeyboardMainDialog() override
    {
        if (IsWindow() && !IsClosed())
            QueryQuit();
    }
    void OpenRecordingWizard() override {}
    int Ask(const char*, const char*, const char*, const char*) override { return 1; }
    void Tell(const char* text, const char*, int) override { told.push_back(text); }
    bool RunPlayWindow(const char* path) override
    {
        played.push_back(path);
        return false;
    }
    std::vector<std::string> played;
    std::vector<std::string> told;
};

class MainWindowKeyboard : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    }

    // A short WAV file the list takes as a recording.
    void Recording(const std::string& name)
    {
        std::ofstream file(out_.Path(name), std::ios::binary);
        const uint32_t dataBytes = 44100 * 4;
        auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
        file.write("RIFF", 4);
        u32(36 + dataBytes);
        file.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        file.write("data", 4);
        u32(dataBytes);
        file << std::string(dataBytes, '\0');
    }

    // The window over a.wav, b.wav and c.wav, loaded and active: its top
    // window and its list.
    void OpenWithThreeRecordings(KeyboardMainDialog& window, QWidget** top, LQtListViewImpl** list)
    {
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            Recording(name);
        ASSERT_TRUE(window.CreateMainWindow());
        window.SetCharacterCell(2, 4, window.GetScaleFactor());
        window.InitMainWindow();
        ASSERT_TRUE(PumpUntil([&] { return window.RowCount() == 3 && !window.IsTimerSet(4); }));
        *top = LQtWidget(window.GetView())->window();
        (*top)->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == *top; }));
        *list = LQtWidget(window.GetView())->findChild<LQtListViewImpl*>();
        ASSERT_NE(*list, nullptr);
    }

    TempDir out_;
    TempDir elsewhere_;
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
};

} // namespace

TEST_F(MainWindowKeyboard, TabReachesTheListWhereTheArrowsChooseAFileAndReturnPlaysIt)
{
    KeyboardMainDialog window(worker_);
    QWidget* top = nullptr;
    LQtListViewImpl* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithThreeRecordings(window, &top, &list));

    // Tab goes round every control that takes input, the list among them.
    int tabs = 0;
    while (QApplication::focusWidget() != list && tabs < 30) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : top, Qt::Key_Tab);
        ++tabs;
    }
    ASSERT_EQ(QApplication::focusWidget(), list) << "Tab never reached the list";
    // The list shows where its keys act: the first row is the current one,
    // not yet chosen.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(window.GetListViewSelectedCount(MainDialog::kListId), 0);

    QTest::keyClick(list, Qt::Key_Down);
    PumpFor(20);
    EXPECT_EQ(window.GetListViewFirstSelected(MainDialog::kListId), 1);
    EXPECT_EQ(window.GetListViewSelectedCount(MainDialog::kListId), 1);
    // One file chosen: the commands for one file are open to it.
    EXPECT_TRUE(LMainMenuIsItemEnabled(kCmdPlayFile));
    EXPECT_TRUE(LMainMenuIsItemEnabled(kCmdRenameFile));

    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return !window.played.empty(); }, 2000));
    EXPECT_EQ(window.played, std::vector<std::string>{out_.Path("b.wav")});
}

// The Menu key and Shift+F10 open the list's menu, the one a right click
// opens, under the chosen row rather than at the pointer; the window opens
// with the keyboard in its list and a row marked there.
TEST_F(MainWindowKeyboard, TheMenuKeyAndShiftF10OpenTheListsMenuAtTheChosenRow)
{
    KeyboardMainDialog window(worker_);
    QWidget* top = nullptr;
    LQtListViewImpl* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithThreeRecordings(window, &top, &list));
    ASSERT_EQ(QApplication::focusWidget(), list) << "the window opens with the keyboard in its list";
    EXPECT_TRUE(list->currentIndex().isValid()) << "no row marked where the keys act";

    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    PumpFor(20);
    ASSERT_EQ(window.GetListViewFirstSelected(MainDialog::kListId), 2);
    const QRect row = list->visualRect(list->currentIndex());
    const QPoint rowTop = list->viewport()->mapToGlobal(row.topLeft());
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } const cases[] = {{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QRect opened;
        QString firstItem;
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened = menu->geometry();
                if (!menu->actions().isEmpty())
                    firstItem = menu->actions().first()->text();
                menu->close();
            }
        });
        // Far from the row: the menu must not follow the pointer.
        QCursor::setPos(top->mapToGlobal(QPoint(1, 1)));
        QTest::keyClick(list, c.key, c.modifiers);
        PumpFor(150);
        ASSERT_TRUE(opened.isValid()) << "no menu opened";
        EXPECT_FALSE(firstItem.isEmpty());
        EXPECT_GE(opened.top(), rowTop.y()) << "the menu opens above the row";
        EXPECT_LE(opened.top(), rowTop.y() + 2 * row.height()) << "the menu opens away from the row";
        EXPECT_GE(opened.left(), rowTop.x());
        EXPECT_LE(opened.left(), rowTop.x() + row.width());
    }
}

// The main window from the keyboard alone: Tab reaches the list of
// recordings and shows where it stands, the arrows choose a file, Return
// plays it, and the menus open from their letters. After Remove the keys go
// on from the removed row's place, the list's menu shows its keys, a
// session's takes are selected alone, and the queue's own error comes in
// the product's error box.

#include "app/program/LProgramCommands.h"
#include "app/program/MainDialog.h"
#include "app/program/MainWindowMessages.h"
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
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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
    int Ask(const char*, const char*, const char*, const char*, int, int) override { return 1; }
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
        OpenWithRecordings(window, top, list, {"a.wav", "b.wav", "c.wav"});
    }
    void OpenWithRecordings(KeyboardMainDialog& window, QWidget** top, LQtListViewImpl** list,
                            const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            Recording(name);
        ASSERT_TRUE(window.CreateMainWindow());
        window.SetCharacterCell(2, 4, window.GetScaleFactor());
        window.InitMainWindow();
        const int rows = static_cast<int>(names.size());
        ASSERT_TRUE(PumpUntil([&] { return window.RowCount() == rows && !window.IsTimerSet(4); }));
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
    ASSERT_TRUE(PumpUntil([&] { return !window.played.empty(); }, 30000));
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

namespace {

// The name a row of the list shows.
std::string RowText(MainDialog& window, int row)
{
    char text[260] = {};
    window.GetListViewItemText(MainDialog::kListId, row, 0, text);
    return text;
}

} // namespace

// After Remove the keys go on from where the removed file stood: the row
// that took its place, or the last row when the list's end went; nothing
// is chosen by it.
TEST_F(MainWindowKeyboard, AfterRemoveTheKeysGoOnFromTheRowThatTookThePlace)
{
    KeyboardMainDialog window(worker_);
    QWidget* top = nullptr;
    LQtListViewImpl* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenWithRecordings(window, &top, &list, {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}));
    const struct
    {
        std::vector<int> remove;
        const char* current;
    } cases[] = {
        {{1}, "c.wav"},    // a b c d e: b goes, c takes its place
        {{1, 2}, "e.wav"}, // a c d e: c and d go, e takes their place
        {{1}, "a.wav"},    // a e: the last row goes, the row left at the end is current
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        list->setFocus();
        window.DeselectAllListViewRows(MainDialog::kListId);
        for (int row : c.remove)
            window.SelectListViewRow(MainDialog::kListId, row, true);
        window.SendCommand(kCmdRemoveFiles);
        PumpFor(30);
        ASSERT_TRUE(list->currentIndex().isValid()) << "no row marked where the keys act";
        EXPECT_EQ(RowText(window, list->currentIndex().row()), c.current);
        EXPECT_EQ(window.GetListViewSelectedCount(MainDialog::kListId), 0);
    }
}

// The list's menu shows the keys of its items, as the main menu shows them.
TEST_F(MainWindowKeyboard, TheListsMenuShowsTheKeysOfItsItems)
{
    KeyboardMainDialog window(worker_);
    QWidget* top = nullptr;
    LQtListViewImpl* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithThreeRecordings(window, &top, &list));
    QTest::keyClick(list, Qt::Key_Down);
    PumpFor(20);
    std::vector<std::pair<int, QKeySequence>> shown;
    QTimer::singleShot(100, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    shown.emplace_back(action->property("ltag").toInt(), action->shortcut());
            menu->close();
        }
    });
    QTest::keyClick(list, Qt::Key_Menu);
    PumpFor(150);
    ASSERT_FALSE(shown.empty()) << "no menu opened";
    // The main menu's keys, by command.
    auto* mainMenu = reinterpret_cast<QMenu*>(LGetMainMenu());
    ASSERT_NE(mainMenu, nullptr);
    std::function<QKeySequence(QMenu*, int)> inMenu = [&](QMenu* menu, int command) {
        for (QAction* action : menu->actions()) {
            if (action->menu() != nullptr) {
                if (const QKeySequence key = inMenu(action->menu(), command); !key.isEmpty())
                    return key;
            } else if (action->property("ltag").toInt() == command) {
                return action->shortcut();
            }
        }
        return QKeySequence();
    };
    auto mainKey = [&](int command) { return inMenu(mainMenu, command); };
    int withKeys = 0;
    for (const auto& [command, key] : shown) {
        SCOPED_TRACE(command);
        const QKeySequence expected = mainKey(command);
        EXPECT_EQ(key.toString().toStdString(), expected.toString().toStdString());
        withKeys += key.isEmpty() ? 0 : 1;
    }
    const int commands[] = {kCmdEditTag, kCmdRemoveFiles, kCmdCopyTo, kCmdPlayFile, kCmdSelectAll};
    for (int command : commands)
        EXPECT_FALSE(mainKey(command).isEmpty()) << "the main menu shows no key for " << command;
    EXPECT_GE(withKeys, static_cast<int>(std::size(commands)));
}

namespace {

class SessionMainDialog : public KeyboardMainDialog
{
public:
    using KeyboardMainDialog::KeyboardMainDialog;
    void RunRecordingSession() override { ++sessions; }
    int sessions = 0;
};

} // namespace

// The takes a session made are selected alone when they reach the list: the
// rows chosen before the session are no longer.
TEST_F(MainWindowKeyboard, TheTakesOfASessionAreSelectedAlone)
{
    SessionMainDialog window(worker_);
    QWidget* top = nullptr;
    LQtListViewImpl* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithThreeRecordings(window, &top, &list));
    window.SelectListViewRow(MainDialog::kListId, 0, true);
    window.SendCommand(kCmdStartRecordingSession);
    ASSERT_EQ(window.sessions, 1);
    for (const char* take : {"Untitled 01.wav", "Untitled 02.wav"}) {
        Recording(take);
        window.OnNotify(kMainMsgJobQueued, nullptr, 0);
        window.OnNotify(kMainMsgJobDone, out_.Path(take).c_str(), 0);
    }
    PumpFor(20);
    std::vector<std::string> selected;
    for (int row = 0; row < window.RowCount(); ++row)
        if (window.IsListViewRowSelected(MainDialog::kListId, row))
            selected.push_back(RowText(window, row));
    EXPECT_EQ(selected, (std::vector<std::string>{"Untitled 01.wav", "Untitled 02.wav"}));
}

// The queue's own error, a folder it cannot make, comes in the product's
// error box: critical, under the product's name.
TEST_F(MainWindowKeyboard, TheQueuesErrorComesInTheProductsErrorBox)
{
    KeyboardMainDialog window(worker_);
    QWidget* top = nullptr;
    LQtListViewImpl* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithThreeRecordings(window, &top, &list));
    QString title, message, informative;
    int icon = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                title = box->windowTitle();
                message = box->text();
                informative = box->informativeText();
                icon = box->icon();
                box->done(0);
            }
    });
    timer.start(20);
    window.OnNotify(kMainMsgFailure, "ERROR: Unable to create folder.", 0);
    timer.stop();
    EXPECT_TRUE(window.told.empty()) << "told as a plain message: " << window.told.front();
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(title.toStdString(), "Quorin");
    EXPECT_EQ(message.remove("<b>").remove("</b>").toStdString(), "Quorin");
    EXPECT_EQ(informative.toStdString(), "ERROR: Unable to create folder.");
}

// Menus filled from tables: tags, submenus, shortcuts, routing of chosen
// items, and where a context menu opens near the screen's edges.

#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LMainMenu.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/menus/LQtMenuImpl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the Qt menu layer through its tables and helpers. Items get tags from their command
// numbers, tables become nested submenus with key shortcuts, chosen items go to a set handler or
// to the owner window through the command sender, and context menus are clamped inside the screen.
// The fixture tests share one offscreen QApplication, made by the first SetUp, and the global
// g_sent list that a recording command sender fills. Each test that installs that sender clears
// g_sent first and removes the sender at its end. The main-menu and help-menu globals are set and
// reset within their one test.
QApplication* App()
{
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // and locals would dangle once App returns.
    static int argc = 1;
    static char name[] = "menus_test";
    static char* argv[] = {name, nullptr};
    // The lambda runs only on the first call. The platform variable has to be set before the
    // QApplication is built so the offscreen plugin is chosen and no display is needed. The
    // application is never deleted and lives until the process ends.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

class Menus : public ::testing::Test
{
protected:
    // Each fixture test makes sure the shared application exists before it builds any widget.
    void SetUp() override { App(); }
};

// Turns the menu's native handle into the QMenu behind it, so tests can inspect its actions
// directly.
QMenu* Q(const LPopupMenu& menu)
{
    return LQtMenuImpl::FromNative(menu.Native());
}

// Every (window, command) pair the recording sender was asked to deliver, in order; tests clear it
// before each check.
std::vector<std::pair<LWindow*, int32_t>> g_sent;

TEST_F(Menus, TagRules)
{
    // Installs a sender that records instead of delivering, so routed items can be counted.
    LQtSetCommandSender([](LWindow* window, int32_t command) { g_sent.push_back({window, command}); });
    g_sent.clear();
    LPopupMenu menu;
    // The owner pointer is an arbitrary value; the test needs routing to happen, not a real
    // window.
    menu.Create(reinterpret_cast<LWindow*>(0x2000), "Test");
    QMenu* q = Q(menu);
    // Each case gives a command number and a title, the tag AddItem should give the action, and
    // whether triggering it should reach the sender.
    struct Case
    {
        int32_t command;
        const char* title;
        int32_t tag;
        bool routed;
    };
    // Command 0 keeps tag 0 and routes. An empty title with command 0 gets tag -1 but still
    // routes. 42 keeps its number and its title holds a mnemonic and a shortcut. A negative
    // command gets tag -1 and is not routed.
    const std::vector<Case> cases = {
        {0, "Zero", 0, true},
        {0, "", -1, true},
        {42, "&Open\tCtrl+O", 42, true},
        {-5, "Negative", -1, false},
    };
    for (const auto& c : cases) {
        QAction* action = LQtMenuImpl::AddItem(q, c.command, c.title);
        EXPECT_EQ(LQtMenuImpl::Tag(action), c.tag) << c.title;
        // Cleared for each case so the size check counts only this one trigger.
        g_sent.clear();
        action->trigger();
        EXPECT_EQ(g_sent.size(), c.routed ? 1u : 0u) << c.title;
    }
    // The shortcut text is not part of the title; the mnemonic mark stays for
    // Qt to underline, and Alt with its letter chooses the item.
    EXPECT_EQ(q->actions()[2]->text(), "&Open");
    // mnemonic reads the letter after the & and gives Alt plus that key, here Alt+O.
    EXPECT_EQ(QKeySequence::mnemonic(q->actions()[2]->text()), QKeySequence(Qt::ALT | Qt::Key_O));
    // -1 finds nothing, even though items carry it.
    EXPECT_TRUE(LQtMenuImpl::FindItems(q, -1).isEmpty());
    // Tag 42 is on the third action, index 2, so the lookup must return that exact action.
    EXPECT_EQ(LQtMenuImpl::FindFirstItem(q, 42), q->actions()[2]);
    // Removes the recording sender so later tests do not append to g_sent through it.
    LQtSetCommandSender(nullptr);
}

// Rows are command, title and a third field. -1 with a title opens a submenu, -1 with a null title
// closes it, 0 with a null title is a separator, and a negative command is an item with the
// positive number. File holds New, Open, a separator, a Recent submenu with One, and Quit. After
// sits at the top level. There are ten rows.
const LMenuItemDef kFileTable[] = {
    {-1, "&File", 0}, {100, "&New", 0}, {101, "&Open...", 0}, {0, nullptr, 0},  {-1, "Recent", 0},
    {110, "One", 0},  {-1, nullptr, 0}, {-102, "Quit", 0},    {-1, nullptr, 0}, {200, "After", 0},
};

TEST_F(Menus, TableBuildsSubmenusAndAppendingTwiceReplacesThem)
{
    // A single accelerator, command-N for command 100, which must show up as the shortcut of the
    // New item.
    const LKeyToCommandMap accelerators[] = {{LKey::FromCharacter('N', LKey::kCommand), 100}};
    LPopupMenu menu;
    menu.Create(nullptr, "Main");
    // Reads rows 0 up to 10 and returns the index after the last row read, here 10 because the
    // whole table is used.
    int next = menu.AppendItems(kFileTable, 0, 10, accelerators, 1);
    EXPECT_EQ(next, 10);
    QMenu* q = Q(menu);
    // At the top level there are two actions: the File submenu and the After item.
    ASSERT_EQ(q->actions().size(), 2);
    QMenu* file = LQtMenuImpl::FromNative(menu.FindSubmenu("File"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "&File");
    // New, Open, separator, Recent, Quit.
    ASSERT_EQ(file->actions().size(), 5);
    EXPECT_TRUE(file->actions()[2]->isSeparator());
    EXPECT_NE(LQtMenuImpl::GetSubmenu(file, "Recent"), nullptr);
    // Index 4 is Quit, after New, Open, the separator and Recent.
    EXPECT_EQ(LQtMenuImpl::Tag(file->actions()[4]), 102); // a negative row is item -command
    // The framework's command modifier comes out as Ctrl, as the key-sequence test also shows.
    EXPECT_EQ(file->actions()[0]->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(LQtMenuImpl::Tag(q->actions()[1]), 200);

    // Reads only rows 0 to 8, so the After row is left out. The second File must replace the first
    // rather than sit beside it.
    menu.AppendItems(kFileTable, 0, 9, nullptr, 0);
    // Still one File submenu; the replacement is last.
    int files = 0;
    for (QAction* action : q->actions())
        files += action->menu() && action->text() == "&File";
    EXPECT_EQ(files, 1);
    EXPECT_EQ(q->actions().size(), 2);
    // The old File action is removed and the new one appended, so After is now first and File
    // last.
    EXPECT_EQ(q->actions().last()->text(), "&File");
    // Looking up the menu's own title gives the menu itself.
    EXPECT_EQ(menu.FindSubmenu("Main"), menu.Native());
    EXPECT_EQ(menu.FindSubmenu("Nothing"), nullptr);
}

TEST_F(Menus, OperationsByCommandReachIntoSubmenus)
{
    LPopupMenu menu;
    menu.Create(nullptr, "Main");
    // With the same table, 101 sits in File and 110 in File's Recent submenu, not at the top
    // level, so each call below has to search submenus.
    menu.AppendItems(kFileTable, 0, 10, nullptr, 0);
    QMenu* q = Q(menu);
    LQtMenuImpl::EnableItem(q, 110, false);
    EXPECT_FALSE(LQtMenuImpl::IsItemEnabled(q, 110));
    LQtMenuImpl::SetItemTitle(q, 101, "Open &File");
    char title[260];
    LQtMenuImpl::GetItemTitle(q, 101, title);
    // The title reads back without the & mark.
    EXPECT_STREQ(title, "Open File");
    // An unknown command leaves an empty string in the buffer rather than the previous title.
    LQtMenuImpl::GetItemTitle(q, 999, title);
    EXPECT_STREQ(title, "");
    // Inserting before 110 puts the new item 105 at the front of the submenu that holds 110, which
    // is Recent.
    ASSERT_NE(LQtMenuImpl::InsertItemBefore(q, 105, 110, "Zero"), nullptr);
    QMenu* recent = LQtMenuImpl::GetSubmenu(LQtMenuImpl::GetSubmenu(q, "File"), "Recent");
    EXPECT_EQ(LQtMenuImpl::Tag(recent->actions()[0]), 105);
    // With no item 999 to insert before, nothing is inserted and null comes back.
    EXPECT_EQ(LQtMenuImpl::InsertItemBefore(q, 106, 999, "Nowhere"), nullptr);
    EXPECT_TRUE(LQtMenuImpl::RemoveItem(q, 110));
    EXPECT_EQ(LQtMenuImpl::FindFirstItem(q, 110), nullptr);
    // A second removal finds nothing and reports false.
    EXPECT_FALSE(LQtMenuImpl::RemoveItem(q, 110));
    LQtMenuImpl::CheckItem(q, 100, true);
    // Checking also has to make the action checkable, because a QAction that is not checkable
    // never reports checked.
    EXPECT_TRUE(LQtMenuImpl::FindFirstItem(q, 100)->isChecked());
}

TEST_F(Menus, KeySequencesOfOurKeys)
{
    struct Case
    {
        LKey key;
        const char* sequence;
    };
    // The command modifier maps to Ctrl and the control modifier to Meta. The Delete virtual key
    // is named Backspace. A character with Shift keeps the character as given, so the result is
    // Ctrl+Shift+/.
    const std::vector<Case> cases = {
        {LKey::FromCharacter('Q', LKey::kCommand), "Ctrl+Q"},
        {LKey::FromCharacter('/', LKey::kCommand | LKey::kShift), "Ctrl+Shift+/"},
        {LKey::FromVirtualKey(kVKDelete, LKey::kCommand), "Ctrl+Backspace"},
        {LKey::FromVirtualKey(kVKF5), "F5"},
        {LKey::FromCharacter(' ', LKey::kControl), "Meta+Space"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LQtMenuImpl::KeySequenceFor(c.key).toString().toStdString(), c.sequence);
    // A default-constructed key gives an empty sequence, so no shortcut is set from it.
    EXPECT_TRUE(LQtMenuImpl::KeySequenceFor(LKey{}).isEmpty());
}

// Records the command of every item routed to it and ignores the second argument.
struct RecordingHandler : LMenuHandler
{
    void OnMenuCommand(int32_t command, int32_t) override { commands.push_back(command); }
    std::vector<int32_t> commands;
};

TEST_F(Menus, ChosenItemsReachTheHandlerOrTheOwner)
{
    auto* owner = reinterpret_cast<LWindow*>(0x1000);
    g_sent.clear();
    LQtSetCommandSender([](LWindow* window, int32_t command) { g_sent.push_back({window, command}); });
    LPopupMenu menu;
    menu.Create(owner, "Main");
    menu.AppendItems(kFileTable, 0, 10, nullptr, 0);
    // With no handler set, the chosen item goes through the command sender, tagged with the owner
    // pointer.
    LQtMenuImpl::FindFirstItem(Q(menu), 110)->trigger();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].first, owner);
    EXPECT_EQ(g_sent[0].second, 110);

    RecordingHandler handler;
    // Once a handler is set it takes chosen items instead of the owner, so g_sent stays at its one
    // earlier entry.
    menu.SetHandler(&handler);
    LQtMenuImpl::FindFirstItem(Q(menu), 200)->trigger();
    EXPECT_EQ(handler.commands, std::vector<int32_t>{200});
    EXPECT_EQ(g_sent.size(), 1u);
    LQtSetCommandSender(nullptr);
}

// Needs no application: it only passes numbers to the clamp function.
TEST(PopupPlacement, TenPointsInsideTheScreen)
{
    struct Case
    {
        double x, y;
        double expectX, expectY;
    };
    // Screen 0..1000 x 0..800, menu 200 x 300.
    const std::vector<Case> cases = {
        {500, 300, 500, 300}, {1000, 300, 790, 300}, {995, 790, 790, 490},
        {0, 0, 10, 10},       {-50, 400, 10, 400},
    };
    // The menu is 200 by 300 and the margin 10. x 1000 is past 1000 - 10 - 200 = 790, so it
    // becomes 790. y 790 is past 800 - 10 - 300 = 490, so it becomes 490. The points 0,0 and x -50
    // are raised to the margin of 10. 500,300 is already clear and is kept.
    for (const auto& c : cases) {
        // The arguments are the wanted point, the menu's width and height, then the screen bounds
        // 0, 0, 1000, 800.
        LPopupOrigin at = LClampPopupOrigin(c.x, c.y, 200, 300, 0, 0, 1000, 800);
        EXPECT_EQ(at.x, c.expectX) << c.x << "," << c.y;
        EXPECT_EQ(at.y, c.expectY) << c.x << "," << c.y;
    }
}

TEST_F(Menus, PopupAtTheRightEdgeOpensInside)
{
    LPopupMenu menu;
    menu.Create(nullptr, "Context");
    menu.AddItem(1, "A rather long item title");
    menu.AddItem(2, "Second");
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QRect shown;
    // TrackPopup does not return until the menu closes. The geometry is read from a zero-delay
    // timer that fires inside that wait, and closing the menu there lets TrackPopup return.
    QTimer::singleShot(0, [&] {
        QMenu* q = Q(menu);
        shown = q->geometry();
        q->close();
    });
    // Asks for the very right edge of the available area, 50 below its top.
    menu.TrackPopup(nullptr, true, area.right(), area.top() + 50);
    ASSERT_TRUE(shown.isValid());
    // QRect::right is one less than the edge, hence the +1 on both sides. The menu's outer edge
    // must end 10 pixels inside the area's edge.
    EXPECT_EQ(shown.right() + 1, area.right() + 1 - 10);
    // There is room vertically, so the requested y is kept.
    EXPECT_EQ(shown.top(), area.top() + 50);
}

} // namespace

namespace {

// A Help lookup on the menu set as main answers with the help menu registered through LSetHelpMenu
// when there is one, and with its own Help submenu otherwise.
TEST_F(Menus, HelpOnTheMainMenuAnswersTheApplicationsHelpMenu)
{
    // Two submenus, each closed by a -1 row with a null title, six rows in all.
    const LMenuItemDef table[] = {
        {-1, "File", 0}, {1, "Open", 0},   {-1, nullptr, 0},
        {-1, "Help", 0}, {2, "Manual", 0}, {-1, nullptr, 0},
    };
    LPopupMenu bar;
    bar.Create(nullptr, "");
    bar.AppendItems(table, 0, 6, nullptr, 0);
    LPopupMenu other;
    other.Create(nullptr, "Application Help");
    // Without an application help menu the direct submenu answers.
    LSetMainMenu(&bar);
    LSetHelpMenu(nullptr);
    ASSERT_NE(bar.FindSubmenu("Help"), nullptr);
    EXPECT_EQ(Q(bar)->title(), "");
    EXPECT_EQ(LQtMenuImpl::FromNative(bar.FindSubmenu("Help"))->title(), "Help");
    // Once a help menu is registered, the main menu's Help lookup returns it, while other titles
    // still find the menu's own submenus.
    LSetHelpMenu(other.Native());
    EXPECT_EQ(bar.FindSubmenu("Help"), other.Native());
    EXPECT_NE(bar.FindSubmenu("File"), nullptr);
    // Only the main menu answers with the application's help menu.
    LPopupMenu notMain;
    notMain.Create(nullptr, "");
    notMain.AppendItems(table, 0, 6, nullptr, 0);
    // A menu built from the same table but not set as main keeps its own Help submenu.
    EXPECT_NE(notMain.FindSubmenu("Help"), other.Native());
    // Resetting both globals keeps later tests from treating this bar as the main menu.
    LSetHelpMenu(nullptr);
    LSetMainMenu(nullptr);
}

} // namespace

namespace {

// Takes every key-down and reports it handled by returning true.
struct KeyRecorder : LKeyHandler
{
    bool OnKeyDown(LKey key) override
    {
        keys.push_back(key);
        return true;
    }
    std::vector<LKey> keys;
};

// Records each command and still passes it on to the base window.
class MenuOwner : public LWindow
{
public:
    std::vector<int> commands;
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
};

TEST_F(Menus, ShortcutOfAnItemGoesToTheKeyHandlerWhenTheWindowHasOne)
{
    // With no recording sender installed, the item's command has to reach the real owner's
    // OnCommand.
    LQtSetCommandSender(nullptr);
    MenuOwner window;
    window.CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
    const LKeyToCommandMap keys[] = {{LKey::FromCharacter('N', LKey::kCommand), 100}};
    LPopupMenu menu;
    menu.Create(&window, "File");
    menu.AddItem(100, "New");
    menu.SetAccelerators(keys, 1);
    QAction* item = LQtMenuImpl::FindFirstItem(Q(menu), 100);
    ASSERT_NE(item, nullptr);

    // Without a key handler the shortcut chooses the item.
    QShortcutEvent shortcut(QKeySequence(QStringLiteral("Ctrl+N")), 0);
    // A shortcut event sent straight to the action is what Qt delivers when the key sequence
    // fires. With no key handler it chooses the item, so command 100 reaches the owner.
    QCoreApplication::sendEvent(item, &shortcut);
    EXPECT_EQ(window.commands, (std::vector<int>{100}));

    KeyRecorder handler;
    // With a key handler on the window, the same shortcut is handed to the handler as a key press
    // and no command is sent.
    window.SetKeyHandler(&handler);
    window.commands.clear();
    QShortcutEvent again(QKeySequence(QStringLiteral("Ctrl+N")), 0);
    QCoreApplication::sendEvent(item, &again);
    EXPECT_TRUE(window.commands.empty());
    ASSERT_EQ(handler.keys.size(), 1u);
    // The handler receives command-N, the key the item's accelerator was bound to.
    EXPECT_EQ(handler.keys[0].code, LKey::FromCharacter('N', LKey::kCommand).code);
    // A click is still the item's.
    item->trigger();
    EXPECT_EQ(window.commands, (std::vector<int>{100}));
    // Cleared before handler goes out of scope, so the window keeps no pointer to it.
    window.SetKeyHandler(nullptr);
    window.DestroyWindow();
}

// LIsEditControlFocused is true for a focused line edit that can be typed into. It is false once
// the edit is read-only, and false when a button has the focus.
TEST_F(Menus, EditControlFocus)
{
    QWidget top;
    auto* field = new QLineEdit(&top);
    auto* button = new QPushButton(&top);
    top.show();
    QApplication::setActiveWindow(&top);
    field->setFocus();
    // Processing events lets the focus change settle before the check.
    QApplication::processEvents();
    EXPECT_TRUE(LIsEditControlFocused());
    field->setReadOnly(true);
    // The answer follows read-only at once, with no event pumping.
    EXPECT_FALSE(LIsEditControlFocused());
    button->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(LIsEditControlFocused());
}

} // namespace

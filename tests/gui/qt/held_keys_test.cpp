// Keys held down, as the X server repeats them (a press, then repeated
// releases and presses flagged as repeats, then the release), sent to the
// windows as the platform sends real keys: a held Return presses once in a
// window, a window or question box that opens under a held key takes none of
// its repeats, and the arrows in a question box leave the focus on the answer
// it is on, so that Return gives that answer. A held shortcut (a menu item's,
// the help key, the toolkit's own) runs its command once, a link held by
// Space or Return opens once, when the key is let go, while the keys that
// move and type repeat; and a box whose answer turns off the button that
// asked leaves the window's keys on the control the window chose.

#include "gui/GuiTestSupport.h"

#include "gui/controls/LControlStyles.h"
#include "gui/controls/LListView.h"
#include "gui/framework/LApplication.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LLinkOpener.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

enum Ids { kBrowse = 10, kField, kList, kOpenRow, kJoin, kLink, kSlider, kRecord, kDiscard, kOption };

// A dialog that keeps itself open on OK and Cancel, to count what each key
// pressed (OK, Browse... or the list's row; the window's other commands, such
// as its activation, are not counted).
class Dialog : public LWindow
{
public:
    void OnCommand(int command, int extra) override
    {
        if (command == kCommandOK || command == kBrowse || command == kOpenRow || command == kJoin ||
            command == kLink)
            commands.push_back(command);
        if (command != kCommandOK && command != kCommandCancel)
            LWindow::OnCommand(command, extra);
    }
    void OnHelp() override { commands.push_back(kCommandHelp); }
    std::vector<int> commands;
};

// The window's platform window, where real keys arrive first.
QWindow* HandleOf(QWidget* widget)
{
    return widget->window()->windowHandle();
}

// The text a key types, as the platform gives it.
QString TextOf(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Return)
        return QStringLiteral("\r");
    if (key == Qt::Key_Space)
        return QStringLiteral(" ");
    if (key == Qt::Key_Question)
        return QStringLiteral("?");
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter(u'a' + (key - Qt::Key_A));
        return (modifiers & Qt::ControlModifier) != 0 ? QString(QChar(letter.unicode() - u'a' + 1))
                                                      : QString(letter);
    }
    return QString();
}

void Key(QWindow* window, bool press, Qt::Key key, bool repeat,
         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::simulateEvent(window, press, key, modifiers, TextOf(key, modifiers), repeat);
}

// The repeats of a key already down: what the X server sends while it is held.
void Repeats(QWindow* window, Qt::Key key, int count = 5, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (int i = 0; i < count; ++i) {
        Key(window, false, key, true, modifiers);
        Key(window, true, key, true, modifiers);
    }
}

// A key pressed, held through `count` repeats and let go.
void Hold(QWindow* window, Qt::Key key, int count, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Key(window, true, key, false, modifiers);
    Repeats(window, key, count, modifiers);
    Key(window, false, key, false, modifiers);
}

struct HeldKeys : ::testing::Test
{
    void SetUp() override { GuiApp(); }
    void TearDown() override
    {
        for (auto& window : windows)
            window->EndDialog(kCommandCancel);
    }

    // A dialog with a text field, a button, a list whose Return opens its
    // row and OK as the default button, shown and active.
    Dialog* Open(int left)
    {
        windows.push_back(std::make_unique<Dialog>());
        Dialog* window = windows.back().get();
        EXPECT_TRUE(window->CreateCocoaWindow(400, 300, kWindowStyleTitled, false, nullptr));
        window->AddTextInput(kField, LTextInputStyle{}, 10, 10, 200);
        window->AddButton(kBrowse, "Browse...", LButtonStyle{}, 220, 10, 100, 30);
        window->AddListView(kList, LListFlags{}, 10, 60, 300, 100);
        static const LVColDynamicGlobal columns[] = {{"Recorded File", 40, 0, true}, {nullptr, 0, 0, false}};
        window->SetListViewColumnsNoSave(kList, columns);
        window->AddListViewRow(kList, "Take 1.wav", nullptr);
        window->SetListViewDoubleClickCommand(kList, kOpenRow);
        window->AddOKButton(300, 240, 80);
        window->SetDefaultButton(kCommandOK);
        EXPECT_TRUE(window->ShowModeless(nullptr, LPlacementCenterOnScreen));
        window->MoveWindow(left, 50);
        Activate(window);
        return window;
    }
    static void Activate(Dialog* window)
    {
        QWidget* top = LQtWidget(window->GetView())->window();
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    }
    static QWindow* Handle(Dialog* window) { return HandleOf(LQtWidget(window->GetView())); }
    // Gives a control the focus; the list's only row is chosen too.
    static void Focus(Dialog* window, int id)
    {
        if (id == kList) {
            window->SelectListViewRow(kList, 0, true);
            window->SetListViewCurrentRow(kList, 0);
        }
        ASSERT_TRUE(window->SetFocus(id));
        PumpFor(20);
    }

    std::vector<std::unique_ptr<Dialog>> windows;
};

// What Return does from each control: the focused button, the list's row, or
// the default button from a field.
struct Target
{
    int focus;
    int command;
};
const Target kTargets[] = {{kField, kCommandOK}, {kBrowse, kBrowse}, {kList, kOpenRow}};

TEST_F(HeldKeys, AHeldReturnPressesOnceWhateverHasTheFocus)
{
    Dialog* window = Open(50);
    for (const Target& target : kTargets) {
        SCOPED_TRACE(::testing::Message() << "focus on control " << target.focus);
        Focus(window, target.focus);
        window->commands.clear();
        Key(Handle(window), true, Qt::Key_Return, false);
        Repeats(Handle(window), Qt::Key_Return, 10);
        Key(Handle(window), false, Qt::Key_Return, false);
        PumpFor(50);
        EXPECT_EQ(window->commands, std::vector<int>{target.command});
    }
}

TEST_F(HeldKeys, AWindowThatOpensUnderAHeldReturnTakesNoneOfItsRepeats)
{
    Dialog* first = Open(50);
    Focus(first, kField);
    for (const Target& target : kTargets) {
        SCOPED_TRACE(::testing::Message() << "focus on control " << target.focus);
        // Return pressed in the first window...
        Activate(first);
        Key(Handle(first), true, Qt::Key_Return, false);
        // ...opens the second, where the held key goes on repeating.
        Dialog* second = Open(500);
        Focus(second, target.focus);
        Repeats(Handle(second), Qt::Key_Return);
        Key(Handle(second), false, Qt::Key_Return, false);
        PumpFor(50);
        EXPECT_TRUE(second->commands.empty()) << "the repeats pressed " << second->commands.front();
        // A new press is the window's own.
        PumpFor(20);
        Key(Handle(second), true, Qt::Key_Return, false);
        Key(Handle(second), false, Qt::Key_Return, false);
        PumpFor(50);
        EXPECT_EQ(second->commands, std::vector<int>{target.command});
        second->EndDialog(kCommandCancel);
        windows.pop_back();
    }
}

// Runs a box with three answers over `owner`; `inside` acts on the box while
// it waits for its answer (the box is closed by Escape should it not end it).
int RunBox(LWindow* owner, int defaultAnswer, const std::function<void(QMessageBox*)>& inside)
{
    LMessageBox box(owner->GetView(), "The disc in the drive is not blank.", "Erase the disc?");
    box.style = LMessageBoxWarningStyle;
    box.SetButton(1, "Other Disc");
    box.SetButton(2, "Cancel");
    box.SetButton(3, "Erase and Burn");
    box.defaultAnswer = defaultAnswer;
    QTimer::singleShot(0, [inside] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        EXPECT_NE(shown, nullptr) << "no box shown";
        if (shown == nullptr)
            return;
        QPointer<QMessageBox> guard(shown);
        // The box has the keys once one of its answers has the focus.
        EXPECT_TRUE(PumpUntil([shown] {
            QWidget* focus = QApplication::focusWidget();
            return qobject_cast<QAbstractButton*>(focus) != nullptr && focus->window() == shown;
        })) << "no answer of the box has the focus";
        inside(shown);
        if (guard != nullptr && guard->isVisible())
            QTest::simulateEvent(guard->windowHandle(), true, Qt::Key_Escape, Qt::NoModifier, QString(),
                                 false);
    });
    return box.Show();
}

TEST_F(HeldKeys, ArrowsInAQuestionBoxLeaveTheFocusOnItsAnswer)
{
    Dialog* owner = Open(50);
    for (int answer = 1; answer <= 3; ++answer)
        for (Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            SCOPED_TRACE(::testing::Message() << "default answer " << answer << ", key " << arrow);
            QString focused;
            std::vector<std::string> after;
            const int given = RunBox(owner, answer, [&](QMessageBox* box) {
                const auto focusedAnswer = [] {
                    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                    return button != nullptr ? button->text() : QString();
                };
                focused = focusedAnswer();
                // One arrow, then the arrow held.
                Key(box->windowHandle(), true, arrow, false);
                Key(box->windowHandle(), false, arrow, false);
                after.push_back(focusedAnswer().toStdString());
                Key(box->windowHandle(), true, arrow, false);
                for (int i = 0; i < 4; ++i) {
                    Repeats(box->windowHandle(), arrow, 1);
                    after.push_back(focusedAnswer().toStdString());
                }
                Key(box->windowHandle(), false, arrow, false);
                Key(box->windowHandle(), true, Qt::Key_Return, false);
                Key(box->windowHandle(), false, Qt::Key_Return, false);
            });
            EXPECT_EQ(after, std::vector<std::string>(5, focused.toStdString()));
            EXPECT_EQ(given, answer) << "Return gave another answer than the one the box opened on";
        }
}

TEST_F(HeldKeys, AQuestionBoxThatOpensUnderAHeldReturnTakesNoneOfItsRepeats)
{
    Dialog* owner = Open(50);
    Focus(owner, kField);
    Key(Handle(owner), true, Qt::Key_Return, false);
    owner->commands.clear();
    bool stayed = false;
    const int given = RunBox(owner, 1, [&](QMessageBox* box) {
        Repeats(box->windowHandle(), Qt::Key_Return, 10);
        Key(box->windowHandle(), false, Qt::Key_Return, false);
        stayed = box->isVisible();
    });
    EXPECT_TRUE(stayed) << "a repeat of the Return that opened the box answered it";
    EXPECT_EQ(given, 2) << "the box was answered by something else than Escape";
    EXPECT_TRUE(owner->commands.empty()) << "the repeats went on to the window under the box";
}

// The main window's menu bar with Join by Ctrl+J, as the program builds it,
// the help key, and a shortcut of the toolkit's own (its boxes and choosers
// have them): held down, each runs its command once, whatever control has
// the keys. Each repeat ran it again: 26 joined files from one held Ctrl+J,
// dozens of help pages from one held help key.
TEST_F(HeldKeys, AHeldShortcutRunsItsCommandOnce)
{
    Dialog* window = Open(50);
    LPopupMenu menu;
    menu.Create(window, "Main");
    static const LMenuItemDef items[] = {{-1, "File", 0}, {kJoin, "Join", 0}, {-1, nullptr, 0}};
    static const LKeyToCommandMap joinKey[] = {{LKey::FromCharacter(u'J', LKey::kCommand), kJoin}};
    menu.AppendItems(items, 0, 3, joinKey, 1);
    LAttachMenuBar(window, &menu);
    int toolkitShortcuts = 0;
    auto* shortcut =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), LQtWidget(window->GetView())->window());
    QObject::connect(shortcut, &QShortcut::activated, [&toolkitShortcuts] { ++toolkitShortcuts; });
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command; // 0: the toolkit's shortcut
    };
    const Case cases[] = {
        {"Ctrl+J, the menu's Join", Qt::Key_J, Qt::ControlModifier, kJoin},
        {"the help key", Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, kCommandHelp},
        {"the toolkit's Ctrl+G", Qt::Key_G, Qt::ControlModifier, 0}};
    for (int focus : {kField, kBrowse, kList})
        for (const Case& held : cases) {
            // A field keeps its Ctrl keys from the toolkit's shortcuts.
            if (held.command == 0 && focus == kField)
                continue;
            SCOPED_TRACE(::testing::Message() << held.name << ", focus on control " << focus);
            Focus(window, focus);
            window->commands.clear();
            toolkitShortcuts = 0;
            Hold(Handle(window), held.key, 25, held.modifiers);
            PumpFor(50);
            if (held.command != 0) {
                EXPECT_EQ(window->commands, std::vector<int>{held.command});
            } else {
                EXPECT_EQ(toolkitShortcuts, 1);
                EXPECT_TRUE(window->commands.empty());
            }
        }
    LAttachMenuBar(window, nullptr);
}

// Holding still does what it is for: the arrows move a slider on, and a
// field types and deletes on.
TEST_F(HeldKeys, TheKeysThatMoveAndTypeRepeat)
{
    Dialog* window = Open(50);
    window->AddTrackBar(kSlider, LTrackBarStyle{});
    window->SetControlRect(kSlider, 10, 180, 300, 40);
    window->SetTrackBarRange(kSlider, 0, 100);
    window->SetTrackBarPos(kSlider, 50);
    PumpFor(20);
    Focus(window, kSlider);
    Hold(Handle(window), Qt::Key_Right, 5);
    PumpFor(20);
    EXPECT_EQ(window->GetTrackBarPos(kSlider), 56) << "a held Right moved the slider once a repeat";
    Focus(window, kField);
    Hold(Handle(window), Qt::Key_A, 5);
    PumpFor(20);
    char text[260] = {};
    EXPECT_STREQ(window->GetControlText(kField, text), "aaaaaa");
    Hold(Handle(window), Qt::Key_Backspace, 2);
    PumpFor(20);
    EXPECT_STREQ(window->GetControlText(kField, text), "aaa");
}

// A shortcut on a key that moves (the main list's Ctrl+Down, which moves the
// chosen file a row down) runs once, and its repeats, which the window does
// not take, never reach the list as Ctrl+Down: they would move its current
// row unseen to the last row, away from the highlighted file. In a field
// Ctrl+Left still goes on a word back while held.
TEST_F(HeldKeys, AHeldShortcutOnAnArrowRunsOnceAndMovesNoRow)
{
    struct MoveDownKey : LKeyHandler
    {
        bool OnKeyDown(LKey key) override
        {
            const bool mine = key.code == LKey::FromVirtualKey(kVKDown, LKey::kCommand).code;
            presses += mine ? 1 : 0;
            return mine;
        }
        int presses = 0;
    } handler;
    Dialog* window = Open(50);
    for (const char* row : {"Take 2.wav", "Take 3.wav", "Take 4.wav"})
        window->AddListViewRow(kList, row, nullptr);
    window->SetKeyHandler(&handler);
    auto* list = qobject_cast<QAbstractItemView*>(LQtFindControl(LQtWidget(window->GetView()), kList));
    ASSERT_NE(list, nullptr);
    // Let go together, or Ctrl a moment first, as a hand often does: the X
    // server then repeats the key once more without Ctrl, which reached the
    // list as a bare Down and moved its highlight off the moved file.
    for (const bool ctrlFirst : {false, true}) {
        SCOPED_TRACE(ctrlFirst ? "Ctrl let go first" : "let go together");
        handler.presses = 0;
        Focus(window, kList);
        QWindow* handle = Handle(window);
        Key(handle, true, Qt::Key_Down, false, Qt::ControlModifier);
        Repeats(handle, Qt::Key_Down, 5, Qt::ControlModifier);
        if (ctrlFirst) {
            Key(handle, false, Qt::Key_Control, false, Qt::ControlModifier);
            Repeats(handle, Qt::Key_Down, 1);
        }
        Key(handle, false, Qt::Key_Down, false, ctrlFirst ? Qt::NoModifier : Qt::ControlModifier);
        PumpFor(20);
        EXPECT_EQ(handler.presses, 1);
        EXPECT_EQ(list->currentIndex().row(), 0) << "the repeats moved the list's current row";
        EXPECT_TRUE(list->selectionModel()->isRowSelected(0, QModelIndex()))
            << "the repeats moved the highlight";
    }
    window->SetKeyHandler(nullptr);

    Focus(window, kField);
    window->SetControlText(kField, "ab cd ef");
    Hold(Handle(window), Qt::Key_Left, 2, Qt::ControlModifier);
    Hold(Handle(window), Qt::Key_X, 0);
    PumpFor(20);
    char text[260] = {};
    EXPECT_STREQ(window->GetControlText(kField, text), "xab cd ef");
}

// The pages a link opened, through the program's link opener (no browser).
std::vector<std::string>& OpenedPages()
{
    static std::vector<std::string> opened;
    return opened;
}

// A link reached by Tab and held down by Space or Return opens its page
// once, when the key is let go, as a button is pressed; a key let go on it
// that was pressed elsewhere opens nothing.
TEST_F(HeldKeys, AHeldLinkOpensOnceWhenTheKeyIsLetGo)
{
    LSetLinkOpener([](LViewHandle, const char* url) {
        OpenedPages().emplace_back(url);
        return true;
    });
    Dialog* window = Open(50);
    window->AddHyperLink(kLink, "Click to see audio hardware setup guide", "https://example.org/guide", 10,
                         180, 300, 20);
    PumpFor(20);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(::testing::Message() << "key " << key);
        Focus(window, kLink);
        OpenedPages().clear();
        Key(Handle(window), true, key, false);
        Repeats(Handle(window), key, 25);
        EXPECT_TRUE(OpenedPages().empty()) << "the link opened while the key was held";
        Key(Handle(window), false, key, false);
        PumpFor(20);
        EXPECT_EQ(OpenedPages(), std::vector<std::string>{"https://example.org/guide"});
        // Let go on the link, pressed on the field.
        OpenedPages().clear();
        Focus(window, kField);
        Key(Handle(window), true, key, false);
        ASSERT_TRUE(window->SetFocus(kLink));
        Key(Handle(window), false, key, false);
        PumpFor(20);
        EXPECT_TRUE(OpenedPages().empty()) << "a key pressed elsewhere opened the link";
    }
    LSetLinkOpener(nullptr);
}

// A window whose Discard asks first and then turns itself off, moving the
// keys to Record when it had them, as the recording session does.
class Session : public Dialog
{
public:
    void OnCommand(int command, int extra) override
    {
        if (command != kDiscard) {
            Dialog::OnCommand(command, extra);
            return;
        }
        LMessageBox box(GetView(), "The take will be deleted.", "Discard the take?");
        box.SetButton(1, "Keep");
        box.SetButton(2, "Discard");
        box.defaultAnswer = 2;
        if (box.Show() != 2)
            return;
        if (HasFocus(kDiscard))
            SetFocus(kRecord);
        EnableControl(kDiscard, false);
    }
};

// Discard answered in its box by the keys: the window's keys come back to
// Record, the control the window chose, not round to its first control (an
// option the next Return ticked).
TEST_F(HeldKeys, AfterABoxTheKeysAreWhereTheWindowPutThem)
{
    // Another window of the program, which a window manager may hand the
    // keyboard to for a moment as the box goes (xfwm4 does).
    QWidget* other = LQtWidget(Open(500)->GetView())->window();
    auto owned = std::make_unique<Session>();
    Session* window = owned.get();
    ASSERT_TRUE(window->CreateCocoaWindow(400, 200, kWindowStyleTitled, false, nullptr));
    window->AddCheckBox(kOption, "Start recording only when audio starts", 10, 10, 300, 24);
    window->AddButton(kRecord, "Record", LButtonStyle{}, 10, 60, 100, 30);
    window->AddButton(kDiscard, "Discard", LButtonStyle{}, 120, 60, 100, 30);
    ASSERT_TRUE(window->ShowModeless(nullptr, LPlacementCenterOnScreen));
    windows.push_back(std::move(owned));
    Activate(window);
    Focus(window, kDiscard);
    QWidget* top = LQtWidget(window->GetView())->window();
    QTimer::singleShot(0, [other, top] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no box shown";
        ASSERT_TRUE(PumpUntil([box] {
            return qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr &&
                   QApplication::focusWidget()->window() == box;
        }));
        // The window manager hands the window that asked its keyboard back
        // only after the program has gone on with the answer.
        top->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        other->activateWindow();
        ASSERT_TRUE(PumpUntil([other] { return other->isActiveWindow(); })) << "the window manager's pick";
        Key(box->windowHandle(), true, Qt::Key_Return, false);
        Key(box->windowHandle(), false, Qt::Key_Return, false);
    });
    Key(Handle(window), true, Qt::Key_Return, false);
    Key(Handle(window), false, Qt::Key_Return, false);
    ASSERT_FALSE(window->IsControlEnabled(kDiscard)) << "the box's Discard did not discard";
    top->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    top->activateWindow();
    ASSERT_TRUE(PumpUntil([top] { return top->isActiveWindow() && QApplication::focusWidget() != nullptr; }));
    EXPECT_TRUE(window->HasFocus(kRecord))
        << "the keys are on control " << LQtControlId(QApplication::focusWidget());
}

} // namespace

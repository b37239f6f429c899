// A window's own keys (its accelerator table) come before the focused
// control's: Space pauses though a check box or a button has the focus, and
// the key's release goes to the window too. A field one types in keeps the
// keys that type and edit text. With nothing running for Space to pause, a
// focused button or check box takes Space; Return and Enter press it always.

#include "gui/GuiTestSupport.h"

#include "gui/controls/LControlStyles.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorin::test;

namespace {

constexpr int kPause = 900;
constexpr int kRecord = 901;
constexpr int kRewind = 902;
constexpr int kClose = 903;

const LKeyToCommandMap kTable[] = {
    {{0x20, false}, kPause},        // Space
    {{0x60000000, false}, kRecord}, // F5
    {{0x7B000000, false}, kRewind}, // Left
    {{0x24000000, false}, kClose},  // Return
    {{0x4C000000, false}, kClose},  // Enter
};
constexpr int kTableSize = 5;

enum Ids { kBox = 10, kButton, kField, kNotes };

class KeyWindow : public LWindow, public LKeyHandler
{
public:
    explicit KeyWindow(bool ownKeys)
    {
        if (ownKeys)
            SetWindowKeys(kTable, kTableSize);
        SetKeyHandler(this);
    }
    bool OnKeyDown(LKey key) override { return TranslateAccelerator(key, kTable, kTableSize); }
    // Space pauses only while something runs.
    bool LeavesKeyToControl(LKey key) const override { return key.code == 0x20 && !running; }
    bool OnKeyUp(LKey key) override
    {
        ups.push_back(key.code);
        return true;
    }
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
    std::vector<int> commands;
    std::vector<uint32_t> ups;
    bool running = true;
};

struct Fixture : ::testing::TestWithParam<bool>
{
    void SetUp() override
    {
        GuiApp();
        window = std::make_unique<KeyWindow>(GetParam());
        ASSERT_TRUE(window->CreateCocoaWindow(400, 300, kWindowStyleTitled, false, nullptr));
        window->AddCheckBox(kBox, "Start recording only when audio starts", 10, 10, 300, 24);
        window->AddButton(kButton, "Split", LButtonStyle{}, 10, 40, 100, 30);
        window->AddTextInput(kField, LTextInputStyle{}, 10, 80, 200);
        LEditFlags notes;
        window->AddEditView(kNotes, notes, 10, 120, 300, 80);
        ASSERT_TRUE(window->ShowModeless(nullptr, LPlacementCenterOnScreen));
        QWidget* top = LQtWidget(window->GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    }
    void TearDown() override { window->EndDialog(kCommandCancel); }
    // The key pressed and released on the control with the focus, as the
    // toolkit delivers a real key.
    void Type(int id, Qt::Key key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_TRUE(window->SetFocus(id));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        window->commands.clear();
        window->ups.clear();
        QTest::sendKeyEvent(QTest::KeyAction::Press, focus, key, text, modifiers);
        QTest::sendKeyEvent(QTest::KeyAction::Release, focus, key, text, modifiers);
    }
    std::string Text(int id)
    {
        char text[260] = {};
        window->GetControlText(id, text);
        return text;
    }
    std::unique_ptr<KeyWindow> window;
};

TEST_P(Fixture, SpaceOnACheckBoxOrButtonIsTheWindowsWhenItsTableHasIt)
{
    const bool ownKeys = GetParam();
    Type(kBox, Qt::Key_Space, " ");
    EXPECT_EQ(window->GetCheck(kBox), !ownKeys) << "the check box is ticked only without the window's table";
    EXPECT_EQ(window->commands, ownKeys ? std::vector<int>{kPause} : std::vector<int>{kBox});
    // The release went with the press: the window saw both.
    EXPECT_EQ(window->ups.size(), ownKeys ? 1u : 0u);

    Type(kButton, Qt::Key_Space, " ");
    EXPECT_EQ(window->commands, ownKeys ? std::vector<int>{kPause} : std::vector<int>{kButton});

    // Left is the window's too: it winds instead of moving the focus.
    Type(kBox, Qt::Key_Left);
    if (ownKeys) {
        EXPECT_EQ(window->commands, std::vector<int>{kRewind});
        EXPECT_EQ(window->ups, std::vector<uint32_t>{0x7B000000u}) << "the release ends the winding";
    }
}

TEST_P(Fixture, FieldsKeepTheKeysThatTypeAndEdit)
{
    for (int id : {kField, kNotes}) {
        window->SetControlText(id, "ab");
        Type(id, Qt::Key_Space, " ");
        EXPECT_TRUE(window->commands.empty()) << id;
        Type(id, Qt::Key_Left);
        EXPECT_TRUE(window->commands.empty()) << id;
        Type(id, Qt::Key_X, "x");
        EXPECT_NE(Text(id).find(' '), std::string::npos) << id << ": " << Text(id);
        EXPECT_NE(Text(id).find('x'), std::string::npos) << id << ": " << Text(id);
        // A window key that edits nothing still reaches the window from a field.
        Type(id, Qt::Key_F5);
        EXPECT_EQ(window->commands, std::vector<int>{kRecord}) << id;
    }
}

// With nothing running that Space would pause, the focused button or check
// box takes Space; Return and keypad Enter press them whatever runs, though
// the window's table has them (they would close the window).
TEST_P(Fixture, ButtonsAndCheckBoxesAreWorkedByKeysWhenNothingRunsForSpace)
{
    if (!GetParam())
        GTEST_SKIP() << "without a table of its own the window leaves every key to its controls first";
    struct Case
    {
        bool running;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool pressed; // the control's, not the window's
    } const cases[] = {
        {false, Qt::Key_Space, {}, true},
        {true, Qt::Key_Space, {}, false},
        {false, Qt::Key_Return, {}, true},
        {true, Qt::Key_Return, {}, true},
        {false, Qt::Key_Enter, Qt::KeypadModifier, true},
        {true, Qt::Key_Enter, Qt::KeypadModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << (c.running ? " running" : " idle"));
        window->running = c.running;
        const QString text = c.key == Qt::Key_Space ? " " : "\r";
        const bool ticked = window->GetCheck(kBox);
        Type(kBox, c.key, text, c.modifiers);
        EXPECT_EQ(window->GetCheck(kBox), c.pressed ? !ticked : ticked);
        EXPECT_EQ(window->commands, std::vector<int>{c.pressed ? int(kBox) : kPause});
        Type(kButton, c.key, text, c.modifiers);
        EXPECT_EQ(window->commands, std::vector<int>{c.pressed ? int(kButton) : kPause});
    }
    // A field has no use for Return: the window's table still has it.
    Type(kField, Qt::Key_Return, "\r");
    EXPECT_EQ(window->commands, std::vector<int>{kClose});
}

// A window key held down (Left winding in the play window) repeats: the
// repeats are the window's as the press was, never the focused button's,
// which would move the focus with each of them.
TEST_P(Fixture, AHeldWindowKeyLeavesTheFocusWhereItIs)
{
    if (!GetParam())
        GTEST_SKIP() << "without a table of its own the window leaves every key to its controls first";
    for (int id : {kButton, kBox}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(window->SetFocus(id));
        QWidget* focus = QApplication::focusWidget();
        window->commands.clear();
        window->ups.clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        // The X server repeats a held key as a release and a press, both
        // marked as repeats.
        for (int i = 0; i < 5; ++i) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &up);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &down);
        }
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus moved";
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        EXPECT_EQ(window->commands, std::vector<int>{kRewind}) << "one wind for the whole hold";
        EXPECT_EQ(window->ups, std::vector<uint32_t>{0x7B000000u}) << "one release ends it";
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutATable, Fixture, ::testing::Bool());

} // namespace

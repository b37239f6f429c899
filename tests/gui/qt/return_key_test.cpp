// Return and keypad Enter in an ordinary dialog (one without keys of its
// own): the focused button or check box is pressed, as Space presses it, so
// that Return on a focused Cancel cancels and on Browse... browses; the
// default button takes the key only from a control that has no use for it
// (a text field, a list, a radio button).

#include "gui/GuiTestSupport.h"

#include "gui/controls/LControlStyles.h"
#include "gui/controls/LListView.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LKeyHandler.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quorin::test;

namespace {

enum Ids { kBrowse = 10, kBox, kToggle, kField, kGroup, kRadioA, kRadioB, kList };

// A dialog that keeps itself open on OK and Cancel, to count what each key did.
class Dialog : public LWindow, public LKeyHandler
{
public:
    explicit Dialog(bool handler)
    {
        // A key handler without a table of window keys (a dialog that answers
        // F1 itself) changes nothing for Return.
        if (handler)
            SetKeyHandler(this);
    }
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        if (command != kCommandOK && command != kCommandCancel)
            LWindow::OnCommand(command, extra);
    }
    std::vector<int> commands;
};

struct ReturnKey : ::testing::TestWithParam<bool>
{
    void SetUp() override
    {
        GuiApp();
        owner = std::make_unique<Dialog>(false);
        ASSERT_TRUE(owner->CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr));
        ASSERT_TRUE(owner->ShowModeless(nullptr, LPlacementCenterOnScreen));
        window = std::make_unique<Dialog>(GetParam());
        ASSERT_TRUE(window->CreateCocoaWindow(500, 400, kWindowStyleTitled, false, owner->GetView()));
        window->AddTextInput(kField, LTextInputStyle{}, 10, 10, 200);
        window->AddButton(kBrowse, "Browse...", LButtonStyle{}, 220, 10, 100, 30);
        window->AddCheckBox(kBox, "Burn file to a Data disc", 10, 50, 250, 24);
        window->AddButtonOfKind(kToggle, "Erase CD-RW/DVD-RW Now", 2);
        window->SetControlRect(kToggle, 10, 80, 250, 30);
        window->CreateRadioGroup(kGroup, "Burn", 10, 120, 250, 70);
        window->AddRadioButton(kRadioA, "All files", 20, 140, 200, 20);
        window->AddRadioButton(kRadioB, "Selected files", 20, 160, 200, 20);
        window->AddListView(kList, LListFlags{}, 10, 200, 300, 100);
        window->AddOKButton(300, 340, 80);
        window->AddCancelButton(200, 340, 80);
        window->SetDefaultButton(kCommandOK);
        window->SetCheck(kRadioB, true);
        ASSERT_TRUE(window->ShowModeless(nullptr, LPlacementCenterOnScreen));
        QWidget* top = LQtWidget(window->GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    }
    void TearDown() override
    {
        window->EndDialog(kCommandCancel);
        owner->EndDialog(kCommandCancel);
    }
    std::unique_ptr<Dialog> owner;
    std::unique_ptr<Dialog> window;
};

TEST_P(ReturnKey, PressesTheFocusedButtonAndTheDefaultOneOnlyFromOtherControls)
{
    struct Case
    {
        int focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command;  // what the key did
        bool toggles; // the focused control's state changed
    } const cases[] = {
        {kCommandCancel, Qt::Key_Return, {}, kCommandCancel, false},
        {kCommandCancel, Qt::Key_Enter, Qt::KeypadModifier, kCommandCancel, false},
        {kBrowse, Qt::Key_Return, {}, kBrowse, false},
        {kCommandOK, Qt::Key_Return, {}, kCommandOK, false},
        {kBox, Qt::Key_Return, {}, kBox, true},
        {kBox, Qt::Key_Enter, Qt::KeypadModifier, kBox, true},
        {kToggle, Qt::Key_Return, {}, kToggle, true},
        // Controls that have no use for Return: the window goes on.
        {kField, Qt::Key_Return, {}, kCommandOK, false},
        {kField, Qt::Key_Enter, Qt::KeypadModifier, kCommandOK, false},
        {kRadioB, Qt::Key_Return, {}, kCommandOK, false},
        {kList, Qt::Key_Return, {}, kCommandOK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << c.focus << ", key " << c.key);
        ASSERT_TRUE(window->SetFocus(c.focus));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const bool before = window->GetCheck(c.focus);
        window->commands.clear();
        QTest::sendKeyEvent(QTest::KeyAction::Press, focus, c.key, QStringLiteral("\r"), c.modifiers);
        QTest::sendKeyEvent(QTest::KeyAction::Release, focus, c.key, QStringLiteral("\r"), c.modifiers);
        EXPECT_EQ(window->commands, std::vector<int>{c.command});
        EXPECT_EQ(window->GetCheck(c.focus), c.toggles ? !before : before);
    }
    EXPECT_TRUE(window->GetCheck(kRadioB)) << "Return chose no other radio button";
}

// A key held down repeats: one press of the focused button, or of the
// default button from a field, not one per repeat.
TEST_P(ReturnKey, AHeldReturnPressesOnce)
{
    const std::pair<int, int> cases[] = {{kBrowse, kBrowse}, {kField, kCommandOK}};
    for (const auto& [control, command] : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << control);
        ASSERT_TRUE(window->SetFocus(control));
        QWidget* focus = QApplication::focusWidget();
        window->commands.clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(focus, &press);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(focus, &up);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(focus, &down);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(focus, &release);
        EXPECT_EQ(window->commands, std::vector<int>{command});
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAKeyHandler, ReturnKey, ::testing::Bool());

} // namespace

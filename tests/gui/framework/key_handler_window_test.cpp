// A window that takes keys itself: the framework's built-in shortcuts by
// default, its own keys first when it has some.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LCommands.h"
#include "gui/framework/LKeyHandlerWindow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorin::test;

namespace {

// Counts OnHelp calls and records each command before passing it to LKeyHandlerWindow::OnCommand,
// so the built-in command handling still runs.
class HelpCounting : public LKeyHandlerWindow
{
public:
    int helps = 0;
    std::vector<int> commands;
    void OnHelp() override { ++helps; }
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LKeyHandlerWindow::OnCommand(command, extra);
    }
};

// A window with one key of its own, F5, that falls back to the built-in keys.
class WithOwnKey : public HelpCounting
{
public:
    static constexpr int kRefresh = 700;
    // The key made from virtual key 0x60 sends kRefresh at once through SendCommand and returns
    // true, marking the key handled. Every other key goes to the base OnKey, which is how the
    // built-in shortcuts keep working.
    bool OnKey(LKey key) override
    {
        if (key.code == LKey::FromVirtualKey(0x60).code) {
            SendCommand(kRefresh);
            return true;
        }
        return LKeyHandlerWindow::OnKey(key);
    }
};

// The help shortcut: '/' with the command and shift modifiers.
const LKey kHelpKey = LKey::FromCharacter(u'/', LKey::kCommand | LKey::kShift);

TEST(KeyHandlerWindow, IsItsOwnKeyHandlerAndKnowsTheBuiltInKeys)
{
    GuiApp();
    HelpCounting window;
    EXPECT_EQ(window.GetKeyHandler(), &window);
    ASSERT_TRUE(window.CreateCocoaWindow(300, 200, kWindowStyleTitled, false, nullptr));
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(10);
    // DispatchKeyDown returns true when a handler took the key; here the built-in handling reaches
    // OnHelp.
    EXPECT_TRUE(window.DispatchKeyDown(kHelpKey, false, 0));
    EXPECT_EQ(window.helps, 1) << "the help key opens help";
    // Calls OnKey directly, without dispatch; false means no shortcut matched.
    EXPECT_FALSE(window.OnKey(LKey::FromCharacter(u'a'))) << "a plain key is not a shortcut";
    window.EndDialog(kCommandCancel);
}

TEST(KeyHandlerWindow, OwnKeysComeFirstAndTheBuiltInOnesStillWork)
{
    GuiApp();
    WithOwnKey window;
    ASSERT_TRUE(window.CreateCocoaWindow(300, 200, kWindowStyleTitled, false, nullptr));
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(10);
    // Drops commands recorded while creating and showing the window, so the comparison below sees
    // only those the key sent.
    window.commands.clear();
    EXPECT_TRUE(window.DispatchKeyDown(LKey::FromVirtualKey(0x60), false, 0));
    EXPECT_EQ(window.commands, std::vector<int>{WithOwnKey::kRefresh});
    // The own key is checked first, yet the help shortcut still falls through to the built-in
    // keys.
    EXPECT_TRUE(window.DispatchKeyDown(kHelpKey, false, 0));
    EXPECT_EQ(window.helps, 1);
    window.EndDialog(kCommandCancel);
}

} // namespace

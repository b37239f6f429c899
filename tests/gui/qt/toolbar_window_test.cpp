// The toolbar on a real window: the Share drop-down menu, the small-button
// mode in which items are the window's own controls, and button texts and
// tooltips by control id.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LToolBar.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/menus/LQtMenuImpl.h"
#include "gui/qt/menus/LQtToolbarImpl.h"
#include "support/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace quorin::test;

namespace {

// Two items whose second field is the command: 1001 for Record and 1002 for Play. The small-button
// test reuses these numbers as control ids.
const LToolBar::ToolBarItem kItems[] = {
    {0, 1001, 304, "Record", "Record", "Record"},
    {0, 1002, 305, "Play", "Play", "Play"},
};

// Records commands in order, then hands them to the base class, so tests can check what a menu
// choice or key press reached.
class HostWindow : public LWindow
{
public:
    std::vector<int> commands;
    LToolBar toolbar;

    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
};

// Built on TempHomeTest, whose SetUp runs before the window is made and whose TearDown runs after
// it is ended.
class ToolbarWindow : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        GuiApp();
        // 400 x 200 points at any scale, wide enough for every item.
        const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        window.CreateCocoaWindow(static_cast<int>(400 * scale), static_cast<int>(200 * scale),
                                 kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
    }
    void TearDown() override
    {
        // The window is ended only while it is still a window.
        if (window.IsWindow())
            window.EndDialog(kCommandCancel);
        TempHomeTest::TearDown();
    }

    HostWindow window;
};

TEST_F(ToolbarWindow, ShareDropDownMenuHoldsTheSharingCommands)
{
    LToolBar plain;
    // A toolbar made with plain Create has no drop-down menu, and ShowDropDownMenu reports false
    // for it.
    plain.Create(&window, kItems, 2, nullptr, 0);
    EXPECT_EQ(plain.DropDownMenu(), nullptr);
    EXPECT_FALSE(plain.ShowDropDownMenu());

    window.toolbar.CreateWithShareMenu(&window, kItems, 2, nullptr, 0);
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(20);
    LPopupMenu* menu = window.toolbar.DropDownMenu();
    ASSERT_NE(menu, nullptr);
    // Asking a second time returns the same menu, so it is built once and kept.
    EXPECT_EQ(window.toolbar.DropDownMenu(), menu);
    QMenu* q = LQtMenuImpl::FromNative(menu->Native());
    std::vector<int> commands;
    std::vector<std::string> titles;
    for (QAction* action : q->actions()) {
        // Each action's command comes from its "ltag" property. The test expects four sharing
        // commands in a fixed order, each with an icon.
        commands.push_back(action->property("ltag").toInt());
        titles.push_back(action->text().toStdString());
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
    EXPECT_EQ(commands, (std::vector<int>{9320, 9310, 9311, 9316}));
    EXPECT_EQ(titles.front(), "Like Oxbel Software on Facebook");

    // The menu opens under the Share item and its choice reaches the window.
    auto* peer = static_cast<LQtToolbarImpl*>(window.toolbar.GetPeer());
    QToolButton* share = peer->Button(LToolBar::kShareCommand);
    ASSERT_NE(share, nullptr);
    QRect opened;
    // The lambda runs while the menu is open inside ShowDropDownMenu. It records where the menu
    // opened, triggers the second action (9310) and closes the menu, so ShowDropDownMenu can
    // return.
    QTimer::singleShot(0, [&] {
        opened = q->geometry();
        q->actions().at(1)->trigger();
        q->close();
    });
    window.commands.clear();
    EXPECT_TRUE(window.toolbar.ShowDropDownMenu());
    // Under the item's bottom-left corner, kept 10 points inside the screen.
    const QPoint under = share->mapToGlobal(QPoint(0, share->height()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() and bottom() are inclusive, so adding 1 turns them into the exclusive edges
    // passed as the clamping bounds.
    const LPopupOrigin expected =
        LClampPopupOrigin(under.x(), under.y(), opened.width(), opened.height(), area.left(), area.top(),
                          area.right() + 1, area.bottom() + 1);
    EXPECT_EQ(opened.x(), static_cast<int>(expected.x));
    EXPECT_EQ(opened.y(), static_cast<int>(expected.y));
    EXPECT_EQ(window.commands, (std::vector<int>{9310}));
}

TEST_F(ToolbarWindow, SmallButtonModeActsOnTheWindowsControls)
{
    // Existing window controls carry the item ids 1001 and 1002, plus an extra control, 801, with
    // no text. In small-button mode the toolbar acts on these controls and creates no peer.
    window.AddButtonNoRect(801, "");
    window.AddButtonNoRect(1001, "Record");
    window.AddButtonNoRect(1002, "Play");
    window.toolbar.SetSmallButtonMode(true);
    window.toolbar.SetStateKey("Small");
    window.toolbar.Create(&window, kItems, 2, nullptr, 0);
    EXPECT_EQ(window.toolbar.GetPeer(), nullptr);
    ASSERT_EQ(window.toolbar.Items().size(), 2u);

    // Disabling item 1002 disables the window's control with that id, and the other item stays
    // enabled.
    window.toolbar.EnableItem(1002, false);
    EXPECT_FALSE(window.IsControlEnabled(1002));
    EXPECT_FALSE(window.toolbar.IsItemEnabled(1002));
    EXPECT_TRUE(window.toolbar.IsItemEnabled(1001));

    // Hiding the toolbar hides all three controls, 801 included, even though 801 is not one of the
    // items.
    window.toolbar.Show(false);
    for (int id : {801, 1001, 1002})
        EXPECT_FALSE(window.IsControlVisible(id)) << id;
    EXPECT_FALSE(window.toolbar.IsVisible());
    // The argument is only a fallback: after Show(false) the stored state wins over the true
    // passed in, and after Show(true) it wins over false.
    EXPECT_FALSE(window.toolbar.StoredVisibility(true));
    window.toolbar.Show(true);
    EXPECT_TRUE(window.IsControlVisible(1001));
    EXPECT_TRUE(window.toolbar.IsVisible());
    EXPECT_TRUE(window.toolbar.StoredVisibility(false));

    // Hiding one item leaves the other item visible.
    window.toolbar.ShowItem(1001, false);
    EXPECT_FALSE(window.toolbar.IsItemVisible(1001));
    EXPECT_TRUE(window.toolbar.IsItemVisible(1002));
}

TEST_F(ToolbarWindow, ButtonTextAndTooltipByControlId)
{
    window.AddButtonNoRect(10, "Old");
    window.AddStaticText(11, "Label");
    // Only buttons take the new text: the static text 11 keeps "Label".
    LSetButtonText(&window, 10, "New");
    LSetButtonText(&window, 11, "Not a button");
    char text[260];
    EXPECT_STREQ(window.GetButtonText(10, text), "New");
    EXPECT_STREQ(window.GetStaticText(11, text), "Label");

    const LKeyToCommandMap keys[] = {
        {LKey::FromCharacter('R', LKey::kCommand), 10},
    };
    // Control 10 has a key mapped to its id, so the shortcut is added after the text. No key maps
    // to 11, so its tooltip is the plain text.
    LSetToolTipWithShortcut(&window, 10, "Record", keys, 1);
    EXPECT_EQ(LQtWidget(window.GetControl(10))->toolTip(), "Record (Ctrl+R)");
    LSetToolTipWithShortcut(&window, 11, "Plain", keys, 1);
    EXPECT_EQ(LQtWidget(window.GetControl(11))->toolTip(), "Plain");
}

TEST_F(ToolbarWindow, AnyWindowTogglesItsToolbarByTheViewCommand)
{
    window.toolbar.Create(&window, kItems, 2, nullptr, 0);
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    PumpFor(20);
    ASSERT_TRUE(window.toolbar.IsVisible());
    // Each toggle command flips the visibility: the first hides the toolbar, the second shows it
    // again.
    for (const bool shown : {false, true}) {
        LSendCommandToWindow(kCommandToggleToolbar, &window);
        EXPECT_EQ(window.toolbar.IsVisible(), shown);
    }
}

// A toolbar item reached by the keys shows a focus frame the eye can tell
// from the look under the pointer, and Return presses it as Space does.
TEST_F(ToolbarWindow, AFocusedItemShowsItAndReturnPressesIt)
{
    window.toolbar.CreateWithShareMenu(&window, kItems, 2, nullptr, 0);
    ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    QWidget* top = LQtWidget(window.GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    auto* peer = static_cast<LQtToolbarImpl*>(window.toolbar.GetPeer());
    for (int command : {1002, static_cast<int>(LToolBar::kShareCommand)}) {
        SCOPED_TRACE(command);
        QToolButton* button = peer->Button(command);
        ASSERT_NE(button, nullptr);
        // Highlight pixels are counted before the focus arrives. Tab focus must add more than 100
        // of them for the focus frame to count as visible.
        const int resting = HighlightPixels(button);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        EXPECT_GT(HighlightPixels(button), resting + 100) << "the focus shows";
        // Return is tried on 1002 only; on Share the test checks just the focus frame.
        if (command != 1002)
            continue;
        window.commands.clear();
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(window.commands, std::vector<int>{1002});
    }
}

} // namespace

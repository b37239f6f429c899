// A window worked by the keyboard alone: it opens with the focus on its first
// control, shown; Tab leaves a multi-line field in any window, reaches the
// controls we draw ourselves and enters a radio group once, at its chosen
// button; and every Tab stop shows where it is.

#include "gui/GuiTestSupport.h"
#include "gui/framework/LLinkOpener.h"

#include "gui/controls/LControlStyles.h"
#include "gui/controls/LDBEdit.h"
#include "gui/controls/LLevelMeter.h"
#include "gui/controls/LListView.h"
#include "gui/controls/LRatingControl.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtSmallControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Records every command id that reaches OnCommand before handing it on to LWindow, so a test can
// check which commands its keys sent, in what order and how many.
class FocusWindow : public LWindow
{
public:
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
    std::vector<int> commands;
};

// Each test gets two windows: a shown window, and a second window created with the first one's
// view as its parent. A test adds its controls to the second window and then calls Show. TearDown
// closes the child before the window that owns it.
struct KeyboardFocus : ::testing::Test
{
    void SetUp() override
    {
        // The application must exist before any window is created.
        GuiApp();
        owner = std::make_unique<FocusWindow>();
        ASSERT_TRUE(owner->CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr));
        ASSERT_TRUE(owner->ShowModeless(nullptr, LPlacementCenterOnScreen));
        window = std::make_unique<FocusWindow>();
        // Opened from another window, as the program's dialogs are.
        ASSERT_TRUE(window->CreateCocoaWindow(500, 400, kWindowStyleTitled, false, owner->GetView()));
    }
    void TearDown() override
    {
        // IsWindow is checked because a test may already have closed the window. The owner is
        // closed in every case.
        if (window->IsWindow())
            window->EndDialog(kCommandCancel);
        owner->EndDialog(kCommandCancel);
    }
    // Activates the top-level widget and waits until Qt reports it active. Key sends to
    // QApplication::focusWidget, which can be null until the window is active.
    void Show()
    {
        ASSERT_TRUE(window->ShowModeless(nullptr, LPlacementCenterOnScreen));
        Top()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Top()));
    }
    QWidget* Top() const { return LQtWidget(window->GetView())->window(); }
    QWidget* Control(int id) const { return LQtWidget(window->GetControl(id)); }
    // Walks up from the focused widget through its parents to the first one that carries an "ltag"
    // property, and returns that tag. A control's inner child widget holding the focus therefore
    // still counts as the control. Returns -1 when nothing has the focus or no ancestor is tagged.
    int FocusId() const
    {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* w = focus; w != nullptr; w = w->parentWidget())
            if (w->property("ltag").isValid())
                return w->property("ltag").toInt();
        return -1;
    }
    // Each key goes to whatever widget has the focus at that moment, so a run of keys follows the
    // focus as it moves.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
    std::string Text(int id) const
    {
        std::string text;
        window->GetControlTextLong(id, text);
        return text;
    }
    std::unique_ptr<FocusWindow> owner;
    std::unique_ptr<FocusWindow> window;
};

TEST_F(KeyboardFocus, AWindowOpensWithItsFirstControlFocusedVisibly)
{
    window->AddStaticText(1, "Title:", LStaticTextStyle{}, 10, 10, 80, 20);
    window->AddTextInput(2, LTextInputStyle{}, 100, 10, 200);
    window->AddTextInput(3, LTextInputStyle{}, 100, 40, 200);
    Show();
    // The label is added first with id 1, yet the focus lands on field 2.
    EXPECT_EQ(FocusId(), 2) << "a label is no place for the keyboard";
    // This attribute on the top-level widget is what makes focus frames appear without any key
    // having been pressed.
    EXPECT_TRUE(Top()->testAttribute(Qt::WA_KeyboardFocusChange)) << "focus frames show before the first Tab";
    // Typed text lands in the field at once.
    Key(Qt::Key_A);
    // A plain key without Shift types lower case, so the field holds exactly "a".
    EXPECT_EQ(Text(2), "a");
}

// Tab and Shift+Tab leave a multi-line field in a dialog and in a window
// opened on its own alike; Ctrl+Tab types the tab there instead.
TEST_F(KeyboardFocus, TabLeavesAMultiLineFieldInAnyWindow)
{
    // A window with no parent, so the same layout is checked both as a child window and on its
    // own. The fixture does not close it, so the test closes it at the end.
    FocusWindow alone;
    ASSERT_TRUE(alone.CreateCocoaWindow(500, 400, kWindowStyleTitled, false, nullptr));
    // Each pass builds single-line field 1, bordered multi-line field 2 and single-line field 3 in
    // that window, shows it and waits until it is active.
    for (FocusWindow* shown : {window.get(), &alone}) {
        SCOPED_TRACE(shown == &alone ? "on its own" : "a dialog");
        shown->AddTextInput(1, LTextInputStyle{}, 10, 10, 200);
        LEditFlags comment;
        comment.border = true;
        shown->AddEditView(2, comment, 10, 40, 300, 100);
        shown->AddTextInput(3, LTextInputStyle{}, 10, 150, 200);
        ASSERT_TRUE(shown->ShowModeless(nullptr, LPlacementCenterOnScreen));
        QWidget* top = LQtWidget(shown->GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        auto text = [&] {
            std::string typed;
            shown->GetControlTextLong(2, typed);
            return typed;
        };
        // Taken before field 2 has the focus. The focused count must exceed it by more than 100
        // pixels.
        const int resting = HighlightPixels(LQtWidget(shown->GetControl(2)));
        ASSERT_TRUE(shown->SetFocus(2));
        EXPECT_GT(HighlightPixels(LQtWidget(shown->GetControl(2))), resting + 100)
            << "the field shows it has the focus";
        // With known text in the field, the later checks can tell whether Tab typed a tab into it.
        shown->SetControlText(2, "line");
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(), 3);
        ASSERT_TRUE(shown->SetFocus(2));
        // Shift+Tab arrives as Key_Backtab with Shift held, the way Qt reports it.
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusId(), 1);
        EXPECT_EQ(text(), "line") << "no tab typed";
        ASSERT_TRUE(shown->SetFocus(2));
        // Ctrl+End puts the caret after "line", so the Ctrl+Tab appends there and the text becomes
        // "line\t".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        Key(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(FocusId(), 2) << "Ctrl+Tab stays in the field";
        EXPECT_EQ(text(), "line\t");
    }
    alone.EndDialog(kCommandCancel);
}

TEST_F(KeyboardFocus, TabReachesTheControlsWeDrawAndTheyShowTheFocus)
{
    // Created in the order text field 1, dB control 2, level meter 3, rating control 4, text field
    // 5. The expected Tab order is 1, 2, 4, 5.
    window->AddTextInput(1, LTextInputStyle{}, 10, 10, 200);
    // The dB control is added, then given its rect, then created: three calls in that order.
    LAddDBEditControl(window.get(), 2);
    window->SetControlRect(2, 10, 40, 200, 25);
    LCreateDBEdit(window.get(), 2);
    LAddPaintControl(window.get(), 3);
    window->SetControlRect(3, 10, 80, 100, 20);
    LLevelMeter meter; // shows levels, takes no keys
    meter.Attach(window.get(), 3);
    LAddPaintControl(window.get(), 4);
    LRatingControl stars;
    stars.Create(window.get(), 4, 5);
    LGuiImage filled, empty, hover;
    LRatingControl::MakeStarImages(stars.StarSize(), &filled, &empty, &hover);
    stars.SetImages(&filled, &empty, &hover);
    // The rating control is sized from the stars' own measures plus a margin: PreferredWidth + 8
    // wide and StarSize + 4 high.
    window->SetControlRect(4, 10, 110, stars.PreferredWidth() + 8, stars.StarSize() + 4);
    window->AddTextInput(5, LTextInputStyle{}, 10, 140, 200);
    Show();
    ASSERT_EQ(FocusId(), 1);

    const int unfocused = HighlightPixels(Control(2));
    Key(Qt::Key_Tab);
    ASSERT_EQ(FocusId(), 2) << "the dB control is a Tab stop";
    EXPECT_GT(HighlightPixels(Control(2)), unfocused + 100) << "and shows a focus frame";
    // The value is reset to 0 and the command log cleared, so each Left press is traced
    // separately: 0 becomes -1, then -2. Each press sends command 2, the control's own id.
    LSetDBEditValue(window.get(), 2, 0);
    window->commands.clear();
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(LGetDBEditValue(window.get(), 2), -2);
    EXPECT_EQ(window->commands, (std::vector<int>{2, 2}));

    Key(Qt::Key_Tab);
    // Tab from control 2 skips meter 3 and lands on the stars at 4.
    ASSERT_EQ(FocusId(), 4) << "the level meter is passed, the stars are reached";
    // This check uses an absolute count of 50, not a rise over the control's unfocused look.
    EXPECT_GT(HighlightPixels(Control(4)), 50);
    window->commands.clear();
    // Trace from rating 0: Right gives 1, Right gives 2, End gives 5 (the 5 passed to Create),
    // Left gives 4, the 3 key gives 3, Home gives 0, and Left at 0 stays 0. That is six changes
    // and one key that changes nothing.
    struct Step
    {
        int key;
        int rating;
    } const steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_End, 5}, {Qt::Key_Left, 4},
                       {Qt::Key_3, 3},     {Qt::Key_Home, 0},  {Qt::Key_Left, 0}};
    for (const Step& step : steps) {
        Key(step.key);
        EXPECT_EQ(stars.GetRating(), step.rating) << step.key;
    }
    EXPECT_EQ(window->commands.size(), 6u) << "each change sends the command, the last key changed nothing";
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(), 5);
    // Both are destroyed here, before the fixture closes the window they were attached to.
    stars.Destroy();
    meter.Destroy();
}

TEST_F(KeyboardFocus, TabEntersARadioGroupOnceAtItsChosenButton)
{
    window->AddTextInput(1, LTextInputStyle{}, 10, 10, 200);
    window->AddRadioButton(2, "Vinyl Records", 10, 40, 200, 20);
    window->AddRadioButton(3, "Cassettes or Tapes", 10, 60, 200, 20);
    window->AddRadioButton(4, "Other", 10, 80, 200, 20);
    window->AddButton(5, "Next", LButtonStyle{}, 10, 110, 100, 30);
    Show();
    // A chosen value of 0 leaves all three buttons unchecked, and Tab then enters at the first
    // one, 2. Otherwise Tab enters at the checked button. Each case then tabs out to button 5 and
    // back in with Shift+Tab.
    struct Case
    {
        int chosen; // 0: none
        int stop;
    } const cases[] = {{0, 2}, {3, 3}, {4, 4}};
    for (const Case& c : cases) {
        // All three checks are set on every pass, so only this case's button is checked, or none
        // in the first case.
        for (int id : {2, 3, 4})
            window->SetCheck(id, id == c.chosen);
        ASSERT_TRUE(window->SetFocus(1));
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(), c.stop) << "chosen " << c.chosen;
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(), 5) << "one stop per group, chosen " << c.chosen;
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusId(), c.stop) << "back in at the same button, chosen " << c.chosen;
    }
    // The arrows still choose within the group, and Tab then enters there.
    Key(Qt::Key_Up);
    // After the last case the focus is on 4, which is checked. Up moves to 3 and checks it, so the
    // next Tab from field 1 enters at 3.
    EXPECT_EQ(FocusId(), 3);
    EXPECT_TRUE(window->GetCheck(3));
    ASSERT_TRUE(window->SetFocus(1));
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(), 3);
}

// The style draws a focused button as the default one: a frame of its own
// tells them apart, on the button kinds of both creators.
TEST_F(KeyboardFocus, AFocusedDefaultButtonLooksOtherThanTheDefaultOne)
{
    window->AddTextInput(1, LTextInputStyle{}, 10, 10, 200);
    window->AddButton(2, "Next", LButtonStyle{}, 10, 50, 100, 30);
    // Created without a rect and placed afterwards, the other of the two ways this test covers.
    window->AddPushButtonNoRect(3, "Back");
    window->SetControlRect(3, 120, 50, 100, 30);
    // Button 2 is the default button. The loop compares each button's focused look against its own
    // unfocused look.
    window->SetDefaultButton(2);
    Show();
    for (int id : {2, 3}) {
        ASSERT_TRUE(window->SetFocus(1));
        const int resting = HighlightPixels(Control(id));
        ASSERT_TRUE(window->SetFocus(id));
        EXPECT_GT(HighlightPixels(Control(id)), resting + 100) << id;
    }
}

// Every control the keys reach shows it plainly: a highlight frame, not a
// shade of an outline a user cannot tell from the rest.
TEST_F(KeyboardFocus, EveryKindOfControlShowsItHasTheFocus)
{
    window->AddTextInput(1, LTextInputStyle{}, 10, 10, 200);
    window->AddCheckBox(2, "Burn file to a Data disc", 10, 40, 250, 24);
    window->AddRadioButton(3, "All files", 10, 70, 200, 24);
    window->AddRadioButton(4, "Selected files", 10, 95, 200, 24);
    // The track bar and volume slider get no rect when created and are placed by SetControlRect.
    window->AddTrackBar(50, LTrackBarStyle{});
    window->SetControlRect(50, 10, 130, 300, 40);
    window->AddVolumeSlider(60);
    window->SetControlRect(60, 10, 180, 200, 30);
    window->AddButtonOfKind(70, "Erase CD-RW/DVD-RW Now", 2);
    window->SetControlRect(70, 10, 220, 250, 30);
    Show();
    // For each control, the focus goes back to field 1 so that resting measures the unfocused
    // look. Then the focus is set on the control and FocusId confirms the tag.
    for (int id : {2, 3, 50, 60, 70}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(window->SetFocus(1));
        const int resting = HighlightPixels(Control(id));
        ASSERT_TRUE(window->SetFocus(id));
        ASSERT_EQ(FocusId(), id);
        EXPECT_GT(HighlightPixels(Control(id)), resting + 100);
    }
}

TEST_F(KeyboardFocus, ALinkReachedByTabShowsItAndFollowsWithSpace)
{
    // Static so the capture-free lambda given to LSetLinkOpener can reach it. It is cleared so
    // nothing from an earlier run stays in it.
    static std::vector<std::string> opened;
    opened.clear();
    LSetLinkOpener([](LViewHandle, const char* url) {
        opened.emplace_back(url);
        return true;
    });
    window->AddTextInput(1, LTextInputStyle{}, 10, 10, 200);
    window->AddHyperLink(2, "Click to see audio hardware setup guide", "https://example.org/guide", 10, 40,
                         400, 20);
    Show();
    const int resting = HighlightPixels(Control(2));
    Key(Qt::Key_Tab);
    ASSERT_EQ(FocusId(), 2);
    EXPECT_GT(HighlightPixels(Control(2)), resting + 50);
    // Space on the focused link calls the opener once, with the link's address.
    Key(Qt::Key_Space);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/guide"});
    // Removes the recording opener so later tests do not call into this test's lambda.
    LSetLinkOpener(nullptr);
}

} // namespace

// A list that has the focus before its rows arrive (a window opening with
// the keyboard in a list it fills afterwards) marks a row once they come, as
// Tab would have: the keys then show where they act.
TEST_F(KeyboardFocus, AListFilledAfterItTookTheFocusMarksARow)
{
    // One column, closed by an entry with a null name, as the column tables in these tests are.
    static const LVColDynamicGlobal columns[] = {{"Recorded File", 40, 0, true}, {nullptr, 0, 0, false}};
    window->AddListView(5, LListFlags{}, 10, 10, 300, 200);
    window->SetListViewColumnsNoSave(5, columns);
    Show();
    // The focus is taken while the list is still empty, so there is no current index yet.
    ASSERT_TRUE(window->SetFocus(5));
    auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->currentIndex().isValid());
    for (const char* name : {"Track 1.wav", "Track 2.wav"})
        window->AddListViewRow(5, name, nullptr);
    // Rows can reach the view's model later, so events are pumped until the model exists and holds
    // both rows.
    ASSERT_TRUE(PumpUntil([&] { return list->model() != nullptr && list->model()->rowCount() == 2; }));
    EXPECT_EQ(list->currentIndex().row(), 0) << "no row marked";
    // Row 0 is the current index but is not selected: marking a row and choosing it are kept
    // apart.
    EXPECT_EQ(window->GetListViewSelectedCount(5), 0) << "marked, not chosen";
}

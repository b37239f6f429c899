// The control API by window and control id over real windows: each call
// finds its control by id and does nothing (or answers its default) for a
// control of another kind.

#include "gui/GuiTestSupport.h"

#include "gui/controls/LControlStyles.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtKeys.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtFormatterValidator.h"
#include "gui/qt/controls/LQtInputUpDownImpl.h"
#include "gui/qt/controls/LQtPullDownListImpl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quorin::test;

namespace {

// Test window that records every command it receives, in order, and counts how often the framework
// asks it to bring its controls up to date, so a test can check both what was sent and when.
class ControlWindow : public LWindow
{
public:
    // Command ids in arrival order; SetUp clears it after showing the window, so a test sees only
    // the commands of its own steps.
    std::vector<int> commands;
    // Optional hook run on each command before the base handling, so a test can sample window
    // state such as the current tab or the update count at the moment the command arrives.
    std::function<void(int)> onCommand;
    // Raised by each UpdateControls call; tests compare it before and after an event rather than
    // reading it absolutely.
    int updates = 0;

    void UpdateControls() override { ++updates; }

    // Records the command first, then runs the hook, then passes the command on to LWindow so the
    // window's default handling still runs after the test has observed it.
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        if (onCommand)
            onCommand(command);
        LWindow::OnCommand(command, extra);
    }
};

// Fixture giving each test a freshly created, modeless window that is shown and has an empty
// command record.
class WindowControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before any window is made.
        GuiApp();
        window.CreateCocoaWindow(400, 300, kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
        ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
        // Pumps events so showing completes; any command produced while showing is then dropped so
        // each test starts from an empty record.
        PumpFor(10);
        window.commands.clear();
    }
    void TearDown() override
    {
        // Guarded by IsWindow so the close is skipped when a test has already ended the window.
        if (window.IsWindow())
            window.EndDialog(kCommandCancel);
    }

    ControlWindow window;
};

TEST_F(WindowControls, PullDownCallsByIdAndKind)
{
    window.AddPullDownList(10, 11);
    window.AddButtonNoRect(20, "Button");
    // Items are numbered from 0 in the order added, and the call answers the new item's index.
    EXPECT_EQ(window.AddPullDownItem(10, "A"), 0);
    EXPECT_EQ(window.AddPullDownItem(10, "B"), 1);
    // A list that has items selects its first one, so the selection reads 0 without any call to
    // select.
    EXPECT_EQ(window.GetPullDownSelection(10), 0);
    window.SelectPullDownItem(10, 1);
    EXPECT_EQ(window.GetPullDownSelection(10), 1);
    // An id that belongs to a button: -1, and nothing happens.
    EXPECT_EQ(window.GetPullDownSelection(20), -1);
    EXPECT_EQ(window.AddPullDownItem(20, "X"), -1);
    // Id 99 has no control at all and answers -1 like a control of the wrong kind.
    EXPECT_EQ(window.GetPullDownSelection(99), -1);
    // 260 bytes, the buffer size the short text getters in these tests fill.
    char text[260];
    EXPECT_STREQ(window.GetPullDownItemText(10, 1, text), "B");
    // An index past the end gives an empty string rather than failing.
    EXPECT_STREQ(window.GetPullDownItemText(10, 7, text), "");
    window.DeleteAllPullDownItems(10);
    // With no items left the selection reads -1, the same answer as for a missing list.
    EXPECT_EQ(window.GetPullDownSelection(10), -1);
}

TEST_F(WindowControls, LongTextsAreCutBetweenCharactersUnlessAskedInFull)
{
    window.AddPullDownList(10, -1);
    std::string longTitle;
    // Each "é" is two bytes in UTF-8, so 200 of them give 400 bytes, more than the 260-byte buffer
    // holds.
    for (int i = 0; i < 200; ++i)
        longTitle += "\xC3\xA9"; // 400 bytes
    window.AddPullDownItem(10, longTitle.c_str());
    char text[260];
    window.GetPullDownItemText(10, 0, text);
    // The buffer holds 259 bytes before its terminator; 259 would split the last two-byte
    // character, so the cut falls at 258, which is 129 whole characters.
    EXPECT_EQ(std::string(text).size(), 258u);
    std::string whole;
    // The Long variant fills a std::string and returns the whole 400-byte title.
    window.GetPullDownItemTextLong(10, 0, whole);
    EXPECT_EQ(whole, longTitle);
    window.AddTabView(30, -1, -1);
    window.InsertTab(30, 0, longTitle.c_str());
    // Tab labels are cut by the same rule as pull-down items.
    window.GetTabLabel(30, 0, text);
    EXPECT_EQ(std::string(text).size(), 258u);
}

TEST_F(WindowControls, PressButtonLetsGoThenSendsTheCommand)
{
    // One row per button: its id, the state set before the press, whether it is enabled, and
    // whether the press is taken, meaning PressButton returns true and sends the button's id.
    struct Case
    {
        const char* button;
        int id;
        bool checkedBefore;
        bool enabled;
        bool taken;
    };
    window.AddCheckBox(40, "Check");
    window.AddButtonOfKind(41, "Cool", 3);
    window.AddCheckBox(42, "Ticked");
    window.AddRadioButton(43, "Chosen", 7);
    const std::vector<Case> cases = {
        {"an unticked check box", 40, false, true, true},
        {"a disabled cool button", 41, false, false, false},
        {"a ticked check box", 42, true, true, true},
        {"a chosen radio button", 43, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // State and enabling are set before each press, and the record is cleared afterwards so
        // only commands caused by the press remain.
        window.SetCheck(c.id, c.checkedBefore);
        window.EnableControl(c.id, c.enabled);
        window.commands.clear();
        // A disabled button refuses the press and sends nothing; each enabled one sends exactly
        // its own id.
        EXPECT_EQ(window.PressButton(c.id), c.taken);
        // Even the ticked check box and the chosen radio button read unticked after the press.
        EXPECT_FALSE(window.GetCheck(c.id)) << "the state is off after the press";
        EXPECT_EQ(window.commands, c.taken ? std::vector<int>{c.id} : std::vector<int>{});
    }
}

TEST_F(WindowControls, RadioGroupsByNumber)
{
    window.AddRadioButton(50, "One", 1);
    window.AddRadioButton(51, "Two", 1);
    window.AddRadioButton(52, "Other group", 2);
    window.SetCheck(50, true);
    window.SetCheck(52, true);
    // Clicking 51 unticks 50, which shares group 1, but leaves 52 in group 2 ticked.
    QTest::mouseClick(LQtWidget(window.GetControl(51)), Qt::LeftButton);
    EXPECT_FALSE(window.GetCheck(50));
    EXPECT_TRUE(window.GetCheck(51));
    EXPECT_TRUE(window.GetCheck(52));
    QTest::mouseClick(LQtWidget(window.GetControl(51)), Qt::LeftButton);
    // The second click on the already chosen 51 still sends its id; the record holds no entry for
    // the SetCheck calls, so setting the state by program sends nothing.
    EXPECT_EQ(window.commands, (std::vector<int>{51, 51}));
}

TEST_F(WindowControls, UpDownValueIsClampedAndTruncated)
{
    window.AddUpDown(300, false);
    // Range 0 to 10 with a step of 1.
    window.SetUpDownRange(300, 0, 10, 1);
    // The implementation is reached through the view's widget tree by id so its number field can
    // be written directly.
    auto* upDown = qobject_cast<LQtInputUpDownImpl*>(LQtFindControl(LQtWidget(window.GetView()), 300));
    ASSERT_NE(upDown, nullptr);
    // The number field is found under its own id too.
    EXPECT_EQ(LQtFindControl(LQtWidget(window.GetView()), 301), upDown->TextField());
    // One decimal place, so "7.9" is accepted as typed and the truncation below is what is tested.
    upDown->SetFormatDouble(1);
    struct Case
    {
        const char* typed;
        int read;
    };
    // "-3" is clamped up to the minimum 0, "12" down to the maximum 10, and "7.9" is cut to 7, not
    // rounded to 8.
    for (const auto& c : {Case{"-3", 0}, Case{"12", 10}, Case{"7.9", 7}}) {
        std::string text = c.typed;
        // Dots are replaced by the locale's decimal separator so the text parses under any locale.
        for (char& ch : text)
            if (ch == '.')
                ch = LQtFormatterValidator::DecimalSeparator()[0];
        upDown->TextField()->setText(QString::fromStdString(text));
        EXPECT_EQ(window.GetUpDownValue(300), c.read) << c.typed;
    }
    window.SetUpDownValue(300, 4);
    EXPECT_EQ(window.GetUpDownValue(300), 4);
    // An id with no up-down reads 0.
    EXPECT_EQ(window.GetUpDownValue(999), 0);
}

TEST_F(WindowControls, TabCommandsSeeTheOldTabThenTheNew)
{
    // Commands 501 and 502 are the ones sent around a change of tab; the recorded pairs show 501
    // arrives while the old tab is current and 502 once the new one is.
    window.AddTabView(60, 501, 502);
    window.InsertTab(60, 0, "One");
    window.InsertTab(60, 1, "Two");
    window.InsertTab(60, 2, "Three");
    std::vector<std::pair<int, int>> seen;
    // Pairs each command with the tab current at the moment it arrives.
    window.onCommand = [&](int command) { seen.push_back({command, window.GetCurrentTab(60)}); };
    window.SelectTabByIndex(60, 2);
    // Index -1 sends no command, since the record holds only the two entries of the earlier change
    // to tab 2.
    window.SelectTabByIndex(60, -1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{501, 0}, {502, 2}}));
    EXPECT_EQ(window.GetTabCount(60), 3);
    window.DeleteAllTabs(60);
    EXPECT_EQ(window.GetTabCount(60), 0);
}

// A text input reports each change of its text, typed or set by the
// program, by posting its text-change command, else its own id; the first
// typed change also sends the text-change command at once, as the editing
// begins (without one, the window only brings its controls up to date).
// Leaving it sends its kill-focus command, else its id. A password input
// reports only the changes, and only with the commands that are set.
TEST_F(WindowControls, TextInputsReportChangesAndTheEndOfEditing)
{
    // One row per kind of input and setup of commands; each vector is the command record expected
    // after that step, cleared between steps.
    struct Case
    {
        bool password;
        int textChange; // -1: unset
        int killFocus;
        std::vector<int> atOnce; // "ab" typed, before the queue is drained
        bool updatedAtOnce;      // the window brought its controls up to date
        std::vector<int> typed;  // "ab" typed, the queue drained
        std::vector<int> set;    // the program sets a text
        std::vector<int> left;   // the focus leaves
    };
    // Row one traced: typing "ab" sends 71 at once as editing begins, then each of the two changes
    // posts another 71, giving three once the queue drains; without a text-change command the
    // start sends nothing and each change posts the input's own id 70.
    const std::vector<Case> cases = {
        {false, 71, 72, {71}, true, {71, 71, 71}, {71}, {72}},
        {false, -1, -1, {}, true, {70, 70}, {70}, {70}},
        {true, 71, 72, {}, false, {71, 71}, {71}, {72}},
        {true, -1, -1, {}, false, {}, {}, {}},
    };
    LTextInputStyle plain;
    // Input 69 is the second field that takes the focus away in the last step of each round.
    window.AddTextInputNoRect(69, plain);
    for (const Case& c : cases) {
        LTextInputStyle style;
        // flags[1] makes the input a password one, as the cases' first column sets it.
        style.flags[1] = c.password;
        window.AddTextInputNoRect(70, style);
        if (c.textChange != -1)
            window.SetTextChangeCommand(70, c.textChange);
        QWidget* view = LQtWidget(window.GetView());
        auto* field = qobject_cast<QLineEdit*>(LQtFindControl(view, 70));
        ASSERT_NE(field, nullptr);
        // The kill-focus command is set on the widget directly, since the window call used here
        // only sets the text-change one.
        if (c.killFocus != -1)
            LQtSetControlCommand(field, LCommandKeyKillFocus, c.killFocus);
        field->setGeometry(10, 10, 100, 21);
        QWidget* other = LQtFindControl(view, 69);
        other->setGeometry(10, 40, 100, 21);
        field->setFocus();
        // Lets the focus settle before the record and the update count are reset.
        PumpFor(10);
        window.commands.clear();
        window.updates = 0;
        // keyClicks delivers the keys without running the event loop in between, so the record
        // read at once holds only commands sent directly, not posted ones.
        QTest::keyClicks(field, "ab");
        EXPECT_EQ(window.commands, c.atOnce) << c.password << " " << c.textChange;
        EXPECT_EQ(window.updates > 0, c.updatedAtOnce) << c.password << " " << c.textChange;
        // Draining the queue delivers the posted change commands.
        PumpFor(10);
        EXPECT_EQ(window.commands, c.typed) << c.password << " " << c.textChange;
        window.commands.clear();
        window.SetControlText(70, "set");
        PumpFor(10);
        EXPECT_EQ(window.commands, c.set) << c.password << " " << c.textChange;
        window.commands.clear();
        other->setFocus();
        PumpFor(10);
        EXPECT_EQ(window.commands, c.left) << c.password << " " << c.textChange;
        // Deleting the field frees id 70 for the next round's new input.
        delete field;
    }
}

// A combo box made through the window reports typing the same way: the
// beginning sent at once, each change posted to the window's queue.
TEST_F(WindowControls, ComboBoxTypingReachesTheWindowSentThenPosted)
{
    window.AddComboBox(75, 10, 10, 150);
    QWidget* combo = LQtFindControl(LQtWidget(window.GetView()), 75);
    ASSERT_NE(combo, nullptr);
    LQtSetControlCommand(combo, LCommandKeyTextChange, 76);
    combo->setFocus();
    PumpFor(10);
    window.commands.clear();
    // Keys go to the widget that takes the combo's keyboard focus when it has a focus proxy, else
    // to the combo itself.
    QTest::keyClicks(combo->focusProxy() ? combo->focusProxy() : combo, "ab");
    EXPECT_EQ(window.commands, std::vector<int>{76});
    PumpFor(10);
    // One 76 sent at the start, then two posted for the two typed characters, as with a text
    // input.
    EXPECT_EQ(window.commands, (std::vector<int>{76, 76, 76}));
}

// A right click on a text or password input is the dialog's: its command
// is sent and no menu opens.
TEST_F(WindowControls, RightClickOnAnInputSendsItsCommandAndOpensNoMenu)
{
    for (bool password : {false, true}) {
        LTextInputStyle style;
        style.flags[1] = password;
        window.AddTextInputNoRect(70, style);
        window.SetRightClickCommand(70, 73);
        QWidget* field = LQtFindControl(LQtWidget(window.GetView()), 70);
        field->setGeometry(10, 10, 100, 21);
        window.commands.clear();
        // A right click is delivered both as mouse events and as a context-menu event, and the two
        // together still yield the command exactly once.
        QTest::mouseClick(field, Qt::RightButton, {}, QPoint(20, 10));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), field->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(field, &menu);
        PumpFor(10);
        EXPECT_EQ(window.commands, std::vector<int>{73}) << password;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << password;
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMenu*>(widget) && widget->isVisible()) << password;
        delete field;
    }
}

// "Number only" takes a whole number with its sign, nothing else.
TEST_F(WindowControls, NumberOnlyInputTakesASignedWholeNumber)
{
    LTextInputStyle style;
    // flags[4] is the number-only flag, with the text limit of 5 characters set next.
    style.flags[4] = 1;
    window.AddTextInputNoRect(70, style);
    window.SetTextLimit(70, 5);
    auto* field = qobject_cast<QLineEdit*>(LQtFindControl(LQtWidget(window.GetView()), 70));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Traced: "-" and "1" are taken, "a" dropped, "2" taken, "." dropped, "3" taken, the second
    // "-" dropped since it is not first, "4" taken; "-1234" then fills the limit of 5, so "5" is
    // refused.
    QTest::keyClicks(field, "-1a2.3-45");
    EXPECT_EQ(field->text(), "-1234");
}

// A disabled label is drawn in the grey 160.
TEST_F(WindowControls, DisabledStaticTextIsDrawnInGrey160)
{
    window.AddStaticText(80, "Disabled label");
    QWidget* label = LQtFindControl(LQtWidget(window.GetView()), 80);
    ASSERT_NE(label, nullptr);
    label->setGeometry(10, 10, 200, 30);
    label->setEnabled(false);
    const QImage image = label->grab().toImage();
    // The darkest grey level over the whole grab must be exactly 160: text drawn in that grey, and
    // nothing else in the label darker.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_EQ(darkest, 160);
}

TEST_F(WindowControls, KeysBecomeCommands)
{
    // Builds the framework's key value from a synthetic Qt key press, the same way key events are
    // converted.
    auto key = [](int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
        return LQtKeyFromEvent(&event);
    };
    // Ctrl+Q with no table is taken and sends the built-in quit command.
    EXPECT_TRUE(window.TranslateAccelerator(key(Qt::Key_Q, Qt::ControlModifier), nullptr, 0));
    EXPECT_EQ(window.commands, (std::vector<int>{LFourCC("quit")}));
    window.commands.clear();
    const LKeyToCommandMap table[] = {{LKey::FromCharacter('Q', LKey::kCommand), 900}};
    // A table entry for the same key wins over the built-in mapping and sends 900 instead.
    EXPECT_TRUE(window.TranslateAccelerator(key(Qt::Key_Q, Qt::ControlModifier), table, 1));
    EXPECT_EQ(window.commands, (std::vector<int>{900}));
    window.commands.clear();
    // Escape in a window that is not running modally: handled, nothing sent.
    EXPECT_TRUE(window.TranslateAccelerator(key(Qt::Key_Escape, Qt::NoModifier), nullptr, 0));
    EXPECT_TRUE(window.commands.empty());
    // An unmapped Ctrl+A is not handled, so the call returns false.
    EXPECT_FALSE(window.TranslateAccelerator(key(Qt::Key_A, Qt::ControlModifier), nullptr, 0));
    // Ctrl+Shift+/ opens the help. The X server sends it as the shifted
    // character: Key_Question with the text "?".
    EXPECT_TRUE(window.TranslateAccelerator(
        key(Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("?")), nullptr, 0));
    // The help request is observed through the last help topic, which is "index".
    EXPECT_STREQ(LLastHelpTopic(), "index");
}

} // namespace

#include "gui/controls/LCommandKeys.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtTrackBarImpl.h"

namespace {

TEST_F(WindowControls, TrackBarReportsChangesAndTheRelease)
{
    QWidget* view = LQtWidget(window.GetView());
    auto* bar = new LQtTrackBarImpl(Qt::Horizontal, view);
    bar->setGeometry(10, 10, 200, 30);
    bar->setRange(0, 100);
    bar->show();
    // 81 is sent on each change of value and 82 on release of the knob.
    LQtSetControlCommand(bar, LCommandKeyTrackBar, 81);
    LQtSetControlCommand(bar, LCommandKeyTrackBarRelease, 82);
    PumpFor(10);
    window.commands.clear();
    bar->setFocus();
    // One arrow key step sends the change command exactly once.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(window.commands, (std::vector<int>{81}));
    window.commands.clear();
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->rect().center());
    // The press may also send change commands, so only the last one is checked to be the release.
    ASSERT_FALSE(window.commands.empty());
    EXPECT_EQ(window.commands.back(), 82);
    // Disabled: a click sends nothing at all.
    bar->setEnabled(false);
    window.commands.clear();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(window.commands.empty());
}

// A press on the track puts the knob at the point, with the value command at
// once, and the knob then follows the mouse until the release.
TEST_F(WindowControls, APressOnTheTrackMovesTheKnobToThePoint)
{
    QWidget* view = LQtWidget(window.GetView());
    auto* bar = new LQtTrackBarImpl(Qt::Horizontal, view);
    bar->setGeometry(10, 10, 300, 30);
    // Paging from 17480 by the page step of 600 would land far outside the tolerance used below,
    // so the checks tell a jump to the point from a page step.
    bar->setRange(0, 60000);
    bar->setPageStep(600);
    bar->setValue(17480);
    bar->show();
    LQtSetControlCommand(bar, LCommandKeyTrackBar, 81);
    LQtSetControlCommand(bar, LCommandKeyTrackBarRelease, 82);
    PumpFor(10);
    // Pixel at the centre of the knob for a value, from the style's own geometry: the groove's
    // left edge plus half a knob width plus the value's offset across the span the knob can
    // travel, which is the groove width less the knob width.
    const auto pointOf = [&](int value) {
        QStyleOptionSlider o;
        o.initFrom(bar);
        o.minimum = bar->minimum();
        o.maximum = bar->maximum();
        o.sliderPosition = value;
        o.orientation = Qt::Horizontal;
        const QRect knob = bar->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, bar);
        const QRect groove =
            bar->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, bar);
        const int span = groove.width() - knob.width();
        return QPoint(groove.x() + knob.width() / 2 +
                          QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), value, span),
                      groove.center().y());
    };
    window.commands.clear();
    QTest::mousePress(bar, Qt::LeftButton, {}, pointOf(54600)); // 91 % of a minute
    // Tolerance 300 is 1/200 of the range; with a span under 300 pixels each pixel covers more
    // than 200 of value, so this allows about a pixel of error.
    EXPECT_NEAR(bar->value(), 54600, 60000 / 200);
    // The knob stays held after the press, so the move that follows drags it.
    EXPECT_TRUE(bar->isSliderDown());
    ASSERT_FALSE(window.commands.empty());
    EXPECT_EQ(window.commands.front(), 81);
    // A move with the left button held drags the knob to the point for 30000.
    QMouseEvent move(QEvent::MouseMove, QPointF(pointOf(30000)), bar->mapToGlobal(QPointF(pointOf(30000))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_NEAR(bar->value(), 30000, 60000 / 200);
    // Releasing at the same point sends the release command last and leaves the value where the
    // drag put it.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, pointOf(30000));
    EXPECT_EQ(window.commands.back(), 82);
    EXPECT_NEAR(bar->value(), 30000, 60000 / 200);
}

// A press with no down command set still has the window update its controls
// once, before the click's own command; nothing is sent for it.
TEST_F(WindowControls, APressWithoutADownCommandStillUpdatesTheControls)
{
    // One button made with a style and one plain, both expected to behave alike.
    window.AddButtonNoRect(20, "Styled", LButtonStyle{});
    window.AddButtonNoRect(21, "Plain");
    for (int id : {20, 21}) {
        QWidget* button = LQtFindControl(LQtWidget(window.GetView()), id);
        ASSERT_NE(button, nullptr);
        button->setGeometry(10, 10, 100, 30);
        button->show();
        std::vector<int> updatesAtCommand;
        // Samples the update count when each command arrives.
        window.onCommand = [&](int) { updatesAtCommand.push_back(window.updates); };
        window.commands.clear();
        const int before = window.updates;
        // The press alone sends no command but brings the controls up to date once.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 15));
        EXPECT_TRUE(window.commands.empty()) << id;
        EXPECT_EQ(window.updates, before + 1) << id;
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 15));
        EXPECT_EQ(window.commands, std::vector<int>{id});
        // The click's command arrives after exactly that one update, with no second update before
        // it.
        EXPECT_EQ(updatesAtCommand, std::vector<int>{before + 1}) << id;
        window.onCommand = nullptr;
        button->hide();
    }
}

// Ten tick marks from end to end whatever the range: counted on the drawn
// bar, along its bottom row.
TEST_F(WindowControls, TrackBarDrawsTenTickMarksForAnyRange)
{
    auto* bar = new LQtTrackBarImpl(Qt::Horizontal, LQtWidget(window.GetView()));
    bar->setGeometry(10, 10, 300, 30);
    bar->show();
    // Ranges from 10 values wide to 100000, one of them wholly negative.
    for (auto [min, max] : {std::pair{0, 1000}, {0, 50}, {-48, 0}, {0, 10}, {0, 100000}}) {
        bar->setRange(min, max);
        const QImage image = bar->grab().toImage();
        int marks = 0;
        bool inMark = false;
        // The bottom-left pixel is taken as the background; any other colour on the bottom row is
        // a mark.
        const QColor background = image.pixelColor(0, image.height() - 1);
        for (int x = 0; x < image.width(); ++x) {
            const bool drawn = image.pixelColor(x, image.height() - 1) != background;
            // Counts only the start of each run of drawn pixels, so a mark several pixels wide
            // counts once.
            marks += drawn && !inMark;
            inMark = drawn;
        }
        EXPECT_EQ(marks, LQtTrackBarImpl::kTickMarks) << min << ".." << max;
        // Evenly spread: neighbours differ by the same step, give or take
        // the rounding of a pixel.
        const std::vector<int> at = bar->TickPositions();
        ASSERT_EQ(at.size(), 10u);
        // Each gap from the third position on is compared with the first gap.
        for (std::size_t i = 2; i < at.size(); ++i)
            EXPECT_LE(std::abs((at[i] - at[i - 1]) - (at[1] - at[0])), 1) << min << ".." << max;
    }
}

TEST_F(WindowControls, UnsetTrackBarCommandStillRefreshesTheWindow)
{
    auto* bar = new LQtTrackBarImpl(Qt::Horizontal, LQtWidget(window.GetView()));
    bar->setRange(0, 10);
    window.commands.clear();
    const int before = window.updates;
    // A value set by program on a bar with no change command still has the window update its
    // controls.
    bar->setValue(5);
    // The unset slot sends no command; the window still refreshes its controls.
    EXPECT_TRUE(window.commands.empty());
    EXPECT_GT(window.updates, before);
    auto* scroll = new LQtScrollBarImpl(Qt::Vertical, LQtWidget(window.GetView()));
    // With a command set, a change of value by program sends it once.
    LQtSetControlCommand(scroll, LCommandKeyScrollBar, 83);
    scroll->setRange(0, 50);
    window.commands.clear();
    scroll->setValue(20);
    EXPECT_EQ(window.commands, (std::vector<int>{83}));
}

} // namespace

#include "gui/framework/LKeyHandler.h"

namespace {

// Key handler that records every key it sees; only the character 'x' is claimed as handled.
class WindowKeyHandler : public LKeyHandler
{
public:
    std::vector<uint32_t> downs, ups;
    std::vector<int> chars;
    bool OnKeyDown(LKey key) override
    {
        downs.push_back(key.code);
        // Returning false leaves the key unclaimed by the handler.
        return false;
    }
    bool OnKeyUp(LKey key) override
    {
        ups.push_back(key.code);
        return false;
    }
    bool OnChar(int ch) override
    {
        chars.push_back(ch);
        return ch == 'x';
    }
};

TEST_F(WindowControls, KeyHandlerSeesKeysAndModifierTransitions)
{
    WindowKeyHandler handler;
    window.SetKeyHandler(&handler);
    QWidget* top = LQtWidget(window.GetView())->window();
    // Resets the shared last key so the modifier transitions below start from no key at all.
    LLastKey() = LKey{};
    QTest::keyPress(top, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(top, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    // Each modifier press is reported as a key down carrying its mask, Shift first and then
    // Control, in the order pressed.
    EXPECT_EQ(handler.downs, (std::vector<uint32_t>{LKey::kShiftMask, LKey::kCommandMask}));
    QTest::keyRelease(top, Qt::Key_Control, Qt::ShiftModifier);
    QTest::keyRelease(top, Qt::Key_Shift, Qt::NoModifier);
    // Releases are reported in their own order, Control before Shift.
    EXPECT_EQ(handler.ups, (std::vector<uint32_t>{LKey::kCommandMask, LKey::kShiftMask}));
    handler.downs.clear();
    QTest::keyClick(top, Qt::Key_X);
    // The key down carries the uppercase code 'X' while the character is the lowercase 'x'.
    EXPECT_EQ(handler.downs, (std::vector<uint32_t>{static_cast<uint32_t>('X')}));
    EXPECT_EQ(handler.chars, (std::vector<int>{'x'}));
    // A disabled handler sees nothing.
    handler.Enable(false);
    QTest::keyClick(top, Qt::Key_Y);
    // After disabling, Y adds no character to the record.
    EXPECT_EQ(handler.chars.size(), 1u);
    // The handler is a local, so it is removed from the window before it goes out of scope.
    window.SetKeyHandler(nullptr);
}

TEST_F(WindowControls, FocusedFieldKeepsShortcutsFromTheWindow)
{
    window.AddTextInput(80, false);
    QWidget* field = LQtFindControl(LQtWidget(window.GetView()), 80);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QKeyEvent copy(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(field, &copy);
    // A focused field accepts the override for Ctrl+C, keeping the copy shortcut for itself
    // instead of the window.
    EXPECT_TRUE(copy.isAccepted());
    QKeyEvent escape(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // Escape starts unaccepted and must stay so, leaving it to the window's shortcuts.
    escape.ignore();
    QApplication::sendEvent(field, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

} // namespace

namespace {

TEST_F(WindowControls, MorePullDownCalls)
{
    window.AddPullDownNoRect(10);
    window.AddButtonNoRect(20, "Button");
    // The list ends at the null pointer; three items are added.
    const char* const texts[] = {"A", "B", "C", nullptr};
    window.AddPullDownItems(10, texts);
    EXPECT_EQ(window.GetPullDownItemCount(10), 3);
    EXPECT_EQ(window.GetPullDownItemCount(20), -1);
    // A value wider than 32 bits is stored and read back whole.
    window.SetPullDownItemData(10, 2, 0x1234567890LL);
    EXPECT_EQ(window.GetPullDownItemData(10, 2), 0x1234567890LL);
    // A missing index or a control of another kind reads 0.
    EXPECT_EQ(window.GetPullDownItemData(10, 7), 0);
    EXPECT_EQ(window.GetPullDownItemData(20, 0), 0);
    window.SelectPullDownText(10, "C");
    char text[260];
    EXPECT_STREQ(window.GetPullDownSelectedText(10, text), "C");
    // Deleting item 0 shifts the others down, so "B" is then at index 0.
    window.DeletePullDownItem(10, 0);
    EXPECT_EQ(window.GetPullDownItemCount(10), 2);
    EXPECT_STREQ(window.GetPullDownItemText(10, 0, text), "B");
    EXPECT_STREQ(window.GetPullDownSelectedText(20, text), "");
    // The program's own selection sends no command; the user's picks send the set one.
    window.SetPullDownCommand(10, 15);
    window.commands.clear();
    auto* list = qobject_cast<LQtPullDownListImpl*>(LQtFindControl(LQtWidget(window.GetView()), 10));
    ASSERT_NE(list, nullptr);
    // Emitting the activated signal is how Qt reports a pick made by the user; it yields just the
    // set command 15.
    emit list->activated(0);
    EXPECT_EQ(window.commands, std::vector<int>{15});
}

TEST_F(WindowControls, MoreComboBoxCalls)
{
    window.AddComboBox(30, false);
    window.AddComboBoxItem(30, "one");
    window.AddComboBoxItem(30, "two");
    EXPECT_EQ(window.FindComboBoxItem(30, "two"), 1);
    // The search is exact and case-sensitive; an id with no combo box also gives -1.
    EXPECT_EQ(window.FindComboBoxItem(30, "TWO"), -1);
    EXPECT_EQ(window.FindComboBoxItem(31, "two"), -1);
    window.SelectComboBoxItem(30, 1);
    EXPECT_EQ(window.GetComboBoxSelection(30), 1);
    window.SelectComboBoxText(30, "one");
    EXPECT_EQ(window.GetComboBoxSelection(30), 0);
    char text[260];
    window.SetComboBoxText(30, "two");
    EXPECT_STREQ(window.GetComboBoxText(30, text), "two");
    // Setting a text that matches an item also selects that item.
    EXPECT_EQ(window.GetComboBoxSelection(30), 1);
    // A text that no item has is shown as typed.
    window.SetComboBoxText(30, "three");
    EXPECT_STREQ(window.GetComboBoxText(30, text), "three");
}

} // namespace

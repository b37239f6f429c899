// Controls driven the way a user drives them, each row a case of the rules
// the dialogs rely on: which commands arrive, in which order, and what the
// control holds afterwards.

#include "foundation/threads/LLocalProcessContext.h"
#include "gui/controls/LGuiImageList.h"
#include "gui/controls/LPaintContext.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtComboBoxImpl.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtFormatterValidator.h"
#include "gui/qt/controls/LQtInputUpDownImpl.h"
#include "gui/qt/controls/LQtKindButtonImpl.h"
#include "gui/qt/controls/LQtLineEdit.h"
#include "gui/qt/controls/LQtPullDownListImpl.h"
#include "gui/qt/controls/LQtTabViewImpl.h"
#include "gui/qt/images/LQtImageConvert.h"

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "controls_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

LWindow* const kWindow = reinterpret_cast<LWindow*>(0x4242);
std::vector<int32_t> g_commands;
std::vector<int32_t> g_posted;
std::function<void(int32_t)> g_onCommand;

class Controls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        g_commands.clear();
        g_posted.clear();
        g_onCommand = nullptr;
        LQtSetCommandSender([](LWindow* window, int32_t command) {
            // -1 is no command (the window only updates its controls).
            if (window != kWindow || command == -1)
                return;
            g_commands.push_back(command);
            if (g_onCommand)
                g_onCommand(command);
        });
        LQtSetCommandPoster([](LWindow* window, int32_t command) {
            if (window == kWindow)
                g_posted.push_back(command);
        });
        view = std::make_unique<QWidget>();
        LQtSetControlWindow(view.get(), kWindow);
        layout = new QVBoxLayout(view.get());
        view->resize(400, 400);
    }
    void TearDown() override
    {
        view.reset();
        LQtSetCommandSender(nullptr);
        LQtSetCommandPoster(nullptr);
    }
    void Show()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    template <typename T> T* Add(T* control)
    {
        layout->addWidget(control);
        return control;
    }

    std::unique_ptr<QWidget> view;
    QVBoxLayout* layout = nullptr;
};

using Commands = std::vector<int32_t>;

// --- buttons ---------------------------------------------------------------

TEST_F(Controls, ButtonSendsDownBeforeUp)
{
    auto* button = Add(new LQtKindButtonImpl);
    button->setText("Press");
    button->SetId(100);
    button->SetCommandDown(101);
    Show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(g_commands, (Commands{101, 100}));
    // Released outside: only the down command.
    g_commands.clear();
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(g_commands, (Commands{101}));
}

TEST_F(Controls, DisabledButtonSendsNothing)
{
    auto* button = Add(new LQtKindButtonImpl);
    button->SetId(100);
    button->SetCommandDown(101);
    button->setEnabled(false);
    Show();
    QTest::mouseClick(button, Qt::LeftButton);
    button->click();
    button->SendCommandUp();
    button->SendCommandDown();
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(Controls, SetIdOfMinusOneLeavesTheUpCommandUnset)
{
    auto* button = Add(new LQtKindButtonImpl);
    button->SetId(-1);
    Show();
    button->click();
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(LQtControlId(button), -1);
}

TEST_F(Controls, ButtonKinds)
{
    auto* help = Add(new LQtKindButtonImpl);
    help->SetKind(LQtKindButtonImpl::kHelpButton);
    help->SetId(7);
    EXPECT_FALSE(help->IsHelpButton());
    help->SetId(LFourCC("ahlp"));
    EXPECT_TRUE(help->IsHelpButton());
    auto* toggle = Add(new LQtKindButtonImpl);
    toggle->SetDown(true);
    EXPECT_FALSE(toggle->IsDown());
    toggle->SetKind(LQtKindButtonImpl::kCheckButton);
    EXPECT_TRUE(toggle->IsDown());
    auto* box = Add(new LQtKindButtonImpl);
    box->SetKind(LQtKindButtonImpl::kCheckBox);
    box->SetId(9);
    Show();
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(g_commands, (Commands{9}));
    char text[260];
    box->setText(QString(300, QChar(0x00E9)));
    box->GetText(text);
    EXPECT_EQ(std::string(text).size(), 258u);
}

TEST_F(Controls, RadioGroup)
{
    LQtRadioButtonGroupImpl group;
    LQtKindButtonImpl* radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = Add(new LQtKindButtonImpl);
        radios[i]->SetKind(LQtKindButtonImpl::kRadioButton);
        radios[i]->setText(QString("Choice %1").arg(i));
        radios[i]->SetId(200 + i);
        group.AddRadioButton(radios[i]);
    }
    Show();
    EXPECT_EQ(group.SelectedButton(), nullptr);
    QTest::mouseClick(radios[1], Qt::LeftButton);
    EXPECT_EQ(group.SelectedButton(), radios[1]);
    // The selected one again: its command is sent again, nothing changes.
    QTest::mouseClick(radios[1], Qt::LeftButton);
    EXPECT_EQ(group.SelectedButton(), radios[1]);
    EXPECT_TRUE(radios[1]->isChecked());
    QTest::mouseClick(radios[2], Qt::LeftButton);
    EXPECT_EQ(g_commands, (Commands{201, 201, 202}));
    EXPECT_FALSE(radios[1]->isChecked());
    EXPECT_TRUE(radios[2]->isChecked());
    // Turning off a button that is not the selection keeps the selection.
    group.Select(false, radios[0]);
    EXPECT_EQ(group.SelectedButton(), radios[2]);
    group.Select(false, radios[2]);
    EXPECT_EQ(group.SelectedButton(), nullptr);
}

// The arrows choose within a radio group: the focus moves to the previous
// or next button that is shown and enabled, and that button is selected with
// its command, as a click gives it; at either end nothing moves. A button
// after the group is never reached by an arrow.
TEST_F(Controls, ArrowsInARadioGroupMoveTheFocusAndChoose)
{
    LQtRadioButtonGroupImpl group;
    LQtKindButtonImpl* radios[4];
    for (int i = 0; i < 4; ++i) {
        radios[i] = Add(new LQtKindButtonImpl);
        radios[i]->SetKind(LQtKindButtonImpl::kRadioButton);
        radios[i]->setText(QString("Choice %1").arg(i));
        radios[i]->SetId(300 + i);
        group.AddRadioButton(radios[i]);
    }
    auto* after = Add(new LQtKindButtonImpl);
    after->setText("Next");
    after->SetId(399);
    radios[2]->setEnabled(false);
    Show();
    view->activateWindow();
    radios[0]->setFocus();
    group.Select(true, radios[0]);
    struct Step
    {
        Qt::Key key;
        int focused; // index of the radio with the focus afterwards
        Commands sent;
    } const steps[] = {
        {Qt::Key_Up, 0, {}},      // the first: nothing before it
        {Qt::Key_Down, 1, {301}}, // Down moves and chooses
        {Qt::Key_Down, 3, {303}}, // past the disabled one
        {Qt::Key_Down, 3, {}},    // the last: the focus stays in the group
        {Qt::Key_Left, 1, {301}}, {Qt::Key_Right, 3, {303}},
    };
    for (const Step& step : steps) {
        g_commands.clear();
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), radios[step.focused]) << step.key;
        EXPECT_EQ(group.SelectedButton(), radios[step.focused]) << step.key;
        EXPECT_EQ(g_commands, step.sent) << step.key;
    }
    EXPECT_FALSE(radios[0]->isChecked());
    EXPECT_FALSE(after->hasFocus());
}

TEST_F(Controls, GroupBoxTitle)
{
    auto* box = Add(new LQtGroupImpl("Options"));
    EXPECT_TRUE(box->TitleShown());
    box->SetTitleText("");
    EXPECT_FALSE(box->TitleShown());
    box->SetTitleText("Again");
    EXPECT_TRUE(box->TitleShown());
    box->setEnabled(false);
    EXPECT_NE(box->graphicsEffect(), nullptr);
    box->setEnabled(true);
    EXPECT_EQ(box->graphicsEffect(), nullptr);
}

// --- pull-down lists -------------------------------------------------------

TEST_F(Controls, PullDownShowsTheModelAndSendsItsCommands)
{
    auto* list = Add(new LQtPullDownListImpl);
    LQtSetControlCommand(list, LCommandKeyMenuOpen, 301);
    LQtSetControlCommand(list, LCommandKeyMenuClose, 302);
    list->SetSelectionChangeCommand(300);
    EXPECT_EQ(list->AddItem("A"), 0);
    EXPECT_EQ(list->AddItem("B"), 1);
    EXPECT_EQ(list->AddItem("C"), 2);
    list->InsertItemSeparator(0);
    EXPECT_EQ(list->currentText(), "A");
    EXPECT_EQ(list->Items().GetItemCount(), 3);
    Show();

    list->showPopup();
    EXPECT_TRUE(list->IsMenuOpen());
    list->hidePopup();
    EXPECT_EQ(g_commands, (Commands{301, 302}));
    g_commands.clear();
    // The user picks C (combo row 3: A, separator, B, C).
    emit list->activated(3);
    EXPECT_EQ(g_commands, (Commands{300}));
    EXPECT_EQ(list->Items().GetSelectedItem(), 2);
    EXPECT_EQ(list->currentText(), "C");

    list->DeleteItem(1);
    EXPECT_EQ(list->Items().GetSelectedItem(), 1);
    EXPECT_EQ(list->currentText(), "C");
    list->DeleteItem(5);
    EXPECT_EQ(list->Items().GetItemCount(), 2);
    list->SelectAt(-1);
    EXPECT_EQ(list->Items().GetSelectedItem(), -1);
    EXPECT_EQ(list->currentIndex(), -1);

    // Inserted at the chosen index, the new item becomes the choice.
    list->SelectAt(1);
    EXPECT_EQ(list->InsertItem("new", 1), 1);
    EXPECT_EQ(list->Items().GetSelectedItem(), 1);
    EXPECT_EQ(list->currentText(), "new");
}

TEST_F(Controls, PullDownSendsItsKillFocusCommandWhenTheFocusLeaves)
{
    auto* list = Add(new LQtPullDownListImpl);
    list->AddItem("A");
    list->setFocusPolicy(Qt::StrongFocus);
    auto* other = Add(new LQtLineEdit);
    LQtSetControlCommand(list, LCommandKeyKillFocus, 303);
    Show();
    view->activateWindow();
    list->setFocus();
    QApplication::processEvents();
    g_commands.clear();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(g_commands, (Commands{303}));
}

// --- combo boxes -----------------------------------------------------------

TEST_F(Controls, ComboBoxKeepsTextsUniqueAndAddsConfirmedTyping)
{
    auto* combo = Add(new LQtComboBoxImpl);
    EXPECT_EQ(combo->AddItem("a"), 0);
    EXPECT_EQ(combo->AddItem("b"), 1);
    EXPECT_EQ(combo->AddItem("a"), 0);
    EXPECT_EQ(combo->count(), 2);
    auto* other = Add(new LQtLineEdit);
    Show();
    combo->Field()->setFocus();
    QTest::keyClicks(combo->Field(), "typed");
    QTest::keyClick(combo->Field(), Qt::Key_Return);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "typed");
    combo->Field()->clear();
    combo->Field()->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(combo->count(), 3);
    char text[260];
    combo->GetItemText(2, true, text);
    EXPECT_STREQ(text, "typed");
    combo->GetItemText(9, true, text);
    EXPECT_STREQ(text, "");
}

// A text typed over a selected row and confirmed joins the list and stays
// what the box says: the selected row's text does not come back.
TEST_F(Controls, ComboBoxKeepsConfirmedTypingOverASelectedRow)
{
    auto* combo = Add(new LQtComboBoxImpl);
    combo->AddItem("Rock");
    combo->AddItem("Pop");
    combo->SelectItem(0);
    Show();
    for (const char* typed : {"Own", "Pop", "Own"}) {
        SCOPED_TRACE(typed);
        combo->Field()->setFocus();
        combo->Field()->selectAll();
        QTest::keyClicks(combo->Field(), typed);
        QTest::keyClick(combo->Field(), Qt::Key_Return);
        char text[260];
        combo->GetCurrentText(text);
        EXPECT_STREQ(text, typed);
    }
    EXPECT_EQ(combo->count(), 3);
    // Picking a row still shows the row's text.
    emit combo->activated(1);
    EXPECT_EQ(combo->Field()->text(), "Pop");
}

// Typing completes a text of the list in place, whatever the case typed,
// with the completed rest selected so that typing on replaces it.
TEST_F(Controls, ComboBoxCompletesTypingFromItsList)
{
    auto* combo = Add(new LQtComboBoxImpl);
    combo->AddItem("Rock");
    combo->AddItem("Pop");
    Show();
    combo->Field()->setFocus();
    QTest::keyClicks(combo->Field(), "ro");
    EXPECT_EQ(combo->Field()->text().toLower(), "rock");
    EXPECT_EQ(combo->Field()->selectedText(), "ck");
    QTest::keyClicks(combo->Field(), "x");
    EXPECT_EQ(combo->Field()->text().toLower(), "rox");
}

// The first change after the box took the focus begins the editing, which
// the dialog hears at once as the text-change command; each change itself
// is posted. Without a command nothing is posted.
TEST_F(Controls, ComboBoxSendsTheBeginningOfEditingAndPostsEachChange)
{
    auto* combo = Add(new LQtComboBoxImpl);
    LQtSetControlCommand(combo, LCommandKeyTextChange, 450);
    auto* other = Add(new LQtLineEdit);
    Show();
    view->activateWindow();
    combo->Field()->setFocus();
    QTest::keyClicks(combo->Field(), "ab");
    EXPECT_EQ(g_commands, (Commands{450}));
    EXPECT_EQ(g_posted, (Commands{450, 450}));
    other->setFocus();
    QApplication::processEvents();
    combo->Field()->setFocus();
    g_commands.clear();
    g_posted.clear();
    QTest::keyClicks(combo->Field(), "c");
    EXPECT_EQ(g_commands, (Commands{450}));
    EXPECT_EQ(g_posted, (Commands{450}));
    // Return ends the editing; the next change begins another.
    QTest::keyClick(combo->Field(), Qt::Key_Return);
    g_commands.clear();
    g_posted.clear();
    QTest::keyClicks(combo->Field(), "d");
    EXPECT_EQ(g_commands, (Commands{450}));
    EXPECT_EQ(g_posted, (Commands{450}));
    // A text set by the program is no editing.
    g_commands.clear();
    g_posted.clear();
    combo->SetCurrentText("set");
    EXPECT_TRUE(g_commands.empty());
    EXPECT_TRUE(g_posted.empty());
    LQtSetControlCommand(combo, LCommandKeyTextChange, -1);
    other->setFocus();
    combo->Field()->setFocus();
    QTest::keyClicks(combo->Field(), "e");
    EXPECT_TRUE(g_commands.empty());
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(Controls, ComboBoxSelectionAndDropDownCommands)
{
    auto* combo = Add(new LQtComboBoxImpl);
    combo->SetDropdownCommand(401);
    combo->SetSelectionChangeCommand(402);
    combo->AddItem("x");
    combo->AddSeparator();
    combo->AddItem("y");
    Show();
    combo->showPopup();
    combo->hidePopup();
    emit combo->activated(2);
    EXPECT_EQ(g_commands, (Commands{401, 402}));
    EXPECT_EQ(combo->GetSelectedItem(), 1);
    char text[260];
    combo->GetCurrentText(text);
    EXPECT_STREQ(text, "y");
    combo->Field()->setText("hello world");
    combo->Field()->setSelection(6, 5);
    combo->PasteTextOverSelection("there");
    EXPECT_EQ(combo->Field()->text(), "hello there");
    EXPECT_EQ(combo->Field()->selectedText(), "there");
}

// An extended box shows the pictures its items took from the image list:
// the item's own picture in the box and in the list, the selected picture
// on the highlighted row of the list.
TEST_F(Controls, ExtendedComboBoxShowsItsItemsPictures)
{
    auto picture = [](QColor colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        LBitmap bitmap;
        LLocalProcessContext context;
        EXPECT_EQ(LBitmapFromQImage(context, bitmap, image), 0);
        auto made = std::make_shared<LGuiImage>();
        EXPECT_TRUE(made->CreateFromBitmap(&bitmap, true));
        return made;
    };
    auto images = std::make_shared<LGuiImageList>();
    images->Add(picture(Qt::red));
    images->Add(picture(Qt::blue));
    auto* combo = Add(new LQtComboBoxImpl);
    combo->SetImageList(images);
    // A box that is not extended refuses images.
    EXPECT_EQ(combo->AddItemWithImages("plain", 0, 1, 1), -1);
    combo->SetExtended(true);
    EXPECT_EQ(combo->AddItemWithImages("red", 0, 0, 1), 0);
    EXPECT_EQ(combo->AddItem("none"), 1);
    EXPECT_EQ(combo->InsertItemWithImages("blue", 0, 0, 1, -1), 0);
    ASSERT_EQ(combo->count(), 3);
    auto colourOf = [](const QIcon& icon, QIcon::Mode mode) {
        const QImage shown = icon.pixmap(QSize(16, 16), mode).toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(8, 8);
    };
    EXPECT_EQ(colourOf(combo->itemIcon(0), QIcon::Normal), QColor(Qt::blue));
    EXPECT_EQ(colourOf(combo->itemIcon(1), QIcon::Normal), QColor(Qt::red));
    EXPECT_EQ(colourOf(combo->itemIcon(1), QIcon::Selected), QColor(Qt::blue));
    EXPECT_TRUE(combo->itemIcon(2).isNull());
    // The chosen item's picture is drawn in the box beside its text.
    combo->SelectItemWithText("red");
    Show();
    const QImage shown = combo->grab().toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red += shown.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(red, 16 * 16 / 2);
}

TEST_F(Controls, NumericComboAdmitsDigitsOnly)
{
    auto* combo = Add(new LQtComboBoxImpl);
    combo->SetNumeric(true);
    Show();
    combo->Field()->setFocus();
    QTest::keyClicks(combo->Field(), "1-2.3 4");
    EXPECT_EQ(combo->Field()->text(), "1234");
    QTest::keyClick(combo->Field(), Qt::Key_Backspace);
    EXPECT_EQ(combo->Field()->text(), "123");
    QApplication::clipboard()->setText("12a");
    QTest::keyClick(combo->Field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(combo->Field()->text(), "123");
}

// --- up-down ---------------------------------------------------------------

TEST_F(Controls, UpDownClampsTypedValuesWhenEditingEnds)
{
    auto* upDown = Add(new LQtInputUpDownImpl);
    upDown->SetId(300);
    upDown->SetMin(1);
    upDown->SetMax(10);
    upDown->SetStep(1);
    auto* other = Add(new LQtLineEdit);
    Show();
    EXPECT_EQ(LQtControlId(upDown->TextField()), 301);
    upDown->TextField()->setFocus();
    upDown->TextField()->selectAll();
    QTest::keyClicks(upDown->TextField(), "0");
    g_commands.clear();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(upDown->TextField()->text(), "1");
    EXPECT_EQ(g_commands, (Commands{300}));
    // A value inside the range sends nothing at the end.
    upDown->TextField()->setFocus();
    upDown->TextField()->selectAll();
    QTest::keyClicks(upDown->TextField(), "7");
    g_commands.clear();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(g_commands.empty());
}

// The number field is a text input: typing sends the text-changed command
// when the editing begins and posts it for each change.
TEST_F(Controls, UpDownTypingSendsTheBeginningAndPostsEachChange)
{
    auto* upDown = Add(new LQtInputUpDownImpl);
    upDown->SetId(300);
    upDown->SetMin(1);
    upDown->SetMax(100);
    Show();
    upDown->TextField()->setFocus();
    upDown->TextField()->selectAll();
    g_commands.clear();
    QTest::keyClicks(upDown->TextField(), "42");
    EXPECT_EQ(g_commands, (Commands{300}));
    EXPECT_EQ(g_posted, (Commands{300, 300}));
    EXPECT_EQ(upDown->Value(), 42);
}

TEST_F(Controls, UpDownArrowsStopAtTheEnds)
{
    auto* upDown = Add(new LQtInputUpDownImpl);
    upDown->SetId(300);
    upDown->SetMin(1);
    upDown->SetMax(10);
    Show();
    upDown->SetValue(9);
    g_commands.clear();
    QTest::mouseClick(upDown->UpArrow(), Qt::LeftButton);
    EXPECT_EQ(upDown->Value(), 10);
    // The field's own id, then the text-changed command.
    EXPECT_EQ(g_commands, (Commands{301, 300}));
    QTest::mouseClick(upDown->UpArrow(), Qt::LeftButton);
    EXPECT_EQ(upDown->Value(), 10);
    QTest::keyClick(upDown->TextField(), Qt::Key_Down);
    EXPECT_EQ(upDown->Value(), 9);
    // The arrows stand 13 wide beside the field, 3 apart.
    EXPECT_EQ(upDown->UpArrow()->width(), 13);
    EXPECT_EQ(upDown->UpArrow()->x(), upDown->TextField()->width() + 3);
}

// The Up and Down keys step from what the field shows and may leave the
// range while the user edits, as typing may: the end of editing puts the
// range back and tells the dialog.
TEST_F(Controls, UpDownKeysMayLeaveTheRangeUntilEditingEnds)
{
    auto* upDown = Add(new LQtInputUpDownImpl);
    upDown->SetId(300);
    upDown->SetMin(1);
    upDown->SetMax(10);
    auto* other = Add(new LQtLineEdit);
    Show();
    upDown->SetValue(10);
    upDown->TextField()->setFocus();
    g_commands.clear();
    QTest::keyClick(upDown->TextField(), Qt::Key_Up);
    EXPECT_EQ(upDown->TextField()->text(), "11");
    EXPECT_EQ(g_commands, (Commands{301}));
    g_commands.clear();
    QTest::keyClick(upDown->TextField(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(upDown->TextField()->text(), "10");
    EXPECT_EQ(g_commands, (Commands{300}));
}

// A field left incomplete (emptied, a lone sign, a decimal below its
// minimum) gets the clamped value back when the user tabs away or presses
// Return, and the dialog hears of it: the value it stores is the one shown.
TEST_F(Controls, UpDownLeftIncompleteGetsItsValueBack)
{
    const std::string point = LQtFormatterValidator::DecimalSeparator();
    struct Case
    {
        bool decimal;
        double min;
        std::string typed;
        int endKey;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {false, 1, "", Qt::Key_Tab, "1"},
        {false, 1, "-", Qt::Key_Tab, "1"},
        {false, -60, "-", Qt::Key_Tab, "0"},
        {false, 1, "", Qt::Key_Return, "1"},
        {true, 0.5, "0" + point + "2", Qt::Key_Tab, "0" + point + "5"},
        {true, 0.5, "", Qt::Key_Tab, "0" + point + "5"},
    };
    for (const Case& c : cases) {
        auto* upDown = Add(new LQtInputUpDownImpl);
        upDown->SetId(300);
        if (c.decimal)
            upDown->SetFormatDouble(1);
        upDown->SetMin(c.min);
        upDown->SetMax(12);
        auto* other = Add(new LQtLineEdit);
        Show();
        QApplication::processEvents(); // the layout shows what joins it later
        upDown->SetValue(5);
        upDown->TextField()->setFocus();
        upDown->TextField()->selectAll();
        QTest::keyClick(upDown->TextField(), Qt::Key_Backspace);
        QTest::keyClicks(upDown->TextField(), QString::fromStdString(c.typed));
        EXPECT_EQ(upDown->TextField()->text().toStdString(), c.typed);
        g_commands.clear();
        QTest::keyClick(upDown->TextField(), static_cast<Qt::Key>(c.endKey));
        QApplication::processEvents();
        EXPECT_EQ(upDown->TextField()->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(g_commands, (Commands{300})) << c.typed;
        delete upDown;
        delete other;
    }
}

TEST_F(Controls, UpDownDecimals)
{
    auto* upDown = Add(new LQtInputUpDownImpl);
    upDown->SetFormatDouble(2);
    upDown->SetMin(0);
    upDown->SetMax(1);
    upDown->SetStep(0.25);
    Show();
    upDown->SetValue(0.5);
    EXPECT_EQ(upDown->TextField()->text().toStdString(),
              '0' + LQtFormatterValidator::DecimalSeparator() + "50");
    upDown->Step(true);
    upDown->Step(true);
    upDown->Step(true);
    EXPECT_DOUBLE_EQ(upDown->Value(), 1.0);
}

// --- tabs ------------------------------------------------------------------

TEST_F(Controls, TabViewSendsSelectingThenSelected)
{
    auto* tabs = Add(new LQtTabViewImpl);
    tabs->AddTab("One");
    tabs->AddTab("Two");
    tabs->AddTab(nullptr);
    char label[260];
    tabs->GetTabLabel(2, label);
    EXPECT_STREQ(label, "");
    Show();
    // Without commands, nothing is sent.
    tabs->SelectTab(1);
    EXPECT_TRUE(g_commands.empty());
    tabs->SetSelectingCommand(501);
    tabs->SetSelectedCommand(502);
    std::vector<std::pair<int32_t, int>> seen;
    g_onCommand = [&](int32_t command) { seen.push_back({command, tabs->GetCurrentTab()}); };
    tabs->SelectTab(2);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{501, 1}, {502, 2}}));
    seen.clear();
    tabs->SelectTab(-1);
    tabs->SelectTab(7);
    tabs->SelectTab(2);
    EXPECT_TRUE(seen.empty());
    // A click on a tab goes the same way.
    QRect first = tabs->tabBar()->tabRect(0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{501, 2}, {502, 0}}));
}

// Every way the user changes the tab sends the same pair as SelectTab: the
// selecting command while the old tab is current, then the selected one.
TEST_F(Controls, TabViewSendsBothCommandsForEveryWayTheTabChanges)
{
    auto* tabs = Add(new LQtTabViewImpl);
    tabs->AddTab("&About");
    tabs->AddTab("&License Terms");
    tabs->AddTab("&Credits");
    tabs->SetSelectingCommand(501);
    tabs->SetSelectedCommand(502);
    Show();
    view->activateWindow();
    tabs->tabBar()->setFocus();
    std::vector<std::pair<int32_t, int>> seen;
    g_onCommand = [&](int32_t command) { seen.push_back({command, tabs->GetCurrentTab()}); };
    using Seen = std::vector<std::pair<int32_t, int>>;
    struct Case
    {
        const char* how;
        std::function<void()> act;
        Seen expected;
    };
    const Case cases[] = {
        {"Ctrl+Tab", [&] { QTest::keyClick(tabs->tabBar(), Qt::Key_Tab, Qt::ControlModifier); },
         Seen{{501, 0}, {502, 1}}},
        {"Ctrl+Shift+Tab",
         [&] { QTest::keyClick(tabs->tabBar(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); },
         Seen{{501, 1}, {502, 0}}},
        {"Right", [&] { QTest::keyClick(tabs->tabBar(), Qt::Key_Right); }, Seen{{501, 0}, {502, 1}}},
        {"Left", [&] { QTest::keyClick(tabs->tabBar(), Qt::Key_Left); }, Seen{{501, 1}, {502, 0}}},
        {"Ctrl+Tab inside a page",
         [&] { QTest::keyClick(tabs->widget(0), Qt::Key_Tab, Qt::ControlModifier); },
         Seen{{501, 0}, {502, 1}}},
        {"mnemonic Alt+C", [&] { QTest::keyClick(view.get(), Qt::Key_C, Qt::AltModifier); },
         Seen{{501, 1}, {502, 2}}},
        {"QTabWidget::setCurrentIndex", [&] { tabs->setCurrentIndex(0); }, Seen{{501, 2}, {502, 0}}},
    };
    for (const Case& c : cases) {
        seen.clear();
        c.act();
        EXPECT_EQ(seen, c.expected) << c.how;
    }
    // Adding a tab before the current one moves its index but is no change.
    seen.clear();
    tabs->InsertTab("First", 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(tabs->GetCurrentTab(), 1);
}

// --- field editor ----------------------------------------------------------

TEST_F(Controls, TabMovesTheFocusWithoutTyping)
{
    auto* first = Add(new LQtLineEdit);
    auto* second = Add(new LQtLineEdit);
    Show();
    view->activateWindow();
    first->setFocus();
    QTest::keyClicks(first, "ab");
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(first->text(), "ab");
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(first->hasFocus());
}

TEST_F(Controls, DisabledPasteSendsTheCommandOnly)
{
    auto* field = Add(new LQtLineEdit);
    LQtSetControlCommand(field, LCommandKeyPaste, 600);
    field->SetPasteDisabled(true);
    Show();
    field->setFocus();
    field->setText("keep");
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "keep");
    EXPECT_EQ(g_commands, (Commands{600}));
    field->SetPasteDisabled(false);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "keeppasted");
}

TEST_F(Controls, UndoStaysWithItsField)
{
    auto* first = Add(new LQtLineEdit);
    auto* second = Add(new LQtLineEdit);
    Show();
    first->setFocus();
    QTest::keyClicks(first, "one");
    second->setFocus();
    QTest::keyClicks(second, "two");
    QTest::keyClick(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(second->text(), "");
    EXPECT_EQ(first->text(), "one");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(first->text(), "");
}

TEST_F(Controls, FocusCommands)
{
    auto* first = Add(new LQtLineEdit);
    auto* second = Add(new LQtLineEdit);
    LQtSetControlCommand(first, LCommandKeySetFocus, 700);
    LQtSetControlCommand(first, LCommandKeyKillFocus, 701);
    Show();
    view->activateWindow();
    first->setFocus();
    QApplication::processEvents();
    second->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(g_commands, (Commands{700, 701}));
}

} // namespace

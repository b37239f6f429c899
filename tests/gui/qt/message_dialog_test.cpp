// The message dialog with its choice buttons and the text-entry dialog, run
// modally and answered by timers as a user would.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LMessageDialog.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace quorin::test;

namespace {

// Drives the message dialog and the text-entry dialog modally. Each test arms a polling timer with
// WhenShown, then calls Run or LRunTextEntryDialog, which waits until the timer's action, running
// inside the modal loop, clicks or types the answer. Controls are found by number: choice buttons
// start at 200 in table order, 102 is the detail label or the edit field, and 104 is the check
// box. Choice rows hold an id, a title and a note, and end with a row of id 0. kThree has three
// choices, so its controls are 200 to 202.
const LMessageButton kThree[] = {
    {5000, "Record a new side", "Starts the recording wizard"},
    {5001, "Open recordings", nullptr},
    {5002, "Burn a CD", "Writes the list to a disc"},
    {0, nullptr, nullptr},
};

// Runs action on the dialog's content view once the modal dialog shows.
void WhenShown(const std::function<void(QWidget* content)>& action)
{
    // The timer is made on the heap and polls every 10 ms because the dialog appears only once the
    // modal loop is entered. On the first tick that finds a visible modal widget it stops and
    // deletes itself later, so the action runs once.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // The content view is the first child that holds control 101; if no child does, the modal
        // window itself is searched.
        QWidget* content = modal;
        for (QWidget* child : modal->findChildren<QWidget*>())
            if (LQtFindControl(child, 101)) {
                content = child;
                break;
            }
        action(content);
    });
    poll->start(10);
}

template <typename T> T* Control(QWidget* content, int id)
{
    return qobject_cast<T*>(LQtFindControl(content, id));
}

TEST(MessageDialog, DefaultChoiceIsControl201AndReturnGivesItsId)
{
    GuiApp();
    LMessageDialog dialog(nullptr, "Start", "What would you like to do?", "", kThree, 5001, false);
    bool checked = false;
    WhenShown([&](QWidget* content) {
        // Three choices make exactly controls 200, 201 and 202.
        for (int id : {200, 201, 202})
            EXPECT_NE(Control<QCommandLinkButton>(content, id), nullptr) << id;
        EXPECT_EQ(Control<QCommandLinkButton>(content, 203), nullptr);
        auto* chosen = Control<QCommandLinkButton>(content, 201);
        ASSERT_NE(chosen, nullptr);
        // Default id 5001 is the second row, so control 201 is the default.
        EXPECT_TRUE(chosen->isDefault());
        EXPECT_EQ(Control<QLabel>(content, 102), nullptr) << "an empty detail makes no control";
        checked = true;
        // Return on the window presses the default choice, and Run returns its id.
        QTest::keyClick(content->window(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Run(), 5001);
    EXPECT_TRUE(checked);
}

// Tab from the default choice to another shows the focus there, and Return
// gives the focused choice, not the default one ("All files" burns all).
TEST(MessageDialog, TabShowsTheFocusedChoiceAndReturnGivesIt)
{
    GuiApp();
    static const LMessageButton kTwo[] = {
        {7001, "Selected files", "Only selected files will be burned to disc!"},
        {7002, "All files", "All the files in the list will be burned to disc!"},
        {0, nullptr, nullptr},
    };
    LMessageDialog dialog(nullptr, "Select Burning Files", "Please choose.", nullptr, kTwo, 7001, false);
    int before = -1, after = -1;
    WhenShown([&](QWidget* content) {
        content->window()->activateWindow();
        // The key clicks below go to the focus widget, which only moves while the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(content->window()));
        auto* all = Control<QCommandLinkButton>(content, 201);
        ASSERT_NE(all, nullptr);
        // HighlightPixels is measured on the All files button before and after it gets the focus;
        // the check below wants more than 100 extra.
        before = HighlightPixels(all);
        // Focus starts on the default 7001, control 200, and Tab moves it to control 201.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), all);
        after = HighlightPixels(all);
        QTest::keyClick(all, Qt::Key_Return);
    });
    // Return on the focused All files choice gives 7002, not the default 7001.
    EXPECT_EQ(dialog.Run(), 7002);
    EXPECT_GT(after, before + 100) << "no focus frame on the choice";
}

TEST(MessageDialog, EscapeGivesMinusOneAndEachChoiceItsId)
{
    GuiApp();
    {
        LMessageDialog dialog(nullptr, "Start", "What next?", "Some detail", kThree, 5001, false);
        // Escape cancels while Cancel is allowed, and Run gives -1.
        WhenShown([](QWidget* content) { QTest::keyClick(content->window(), Qt::Key_Escape); });
        EXPECT_EQ(dialog.Run(), -1);
    }
    // Clicking control 200 + index gives the id of the row at that index, here 5000 and then 5002.
    for (int index : {0, 2}) {
        LMessageDialog dialog(nullptr, "Start", "What next?", "", kThree, 5001, false);
        WhenShown([index](QWidget* content) { Control<QAbstractButton>(content, 200 + index)->click(); });
        EXPECT_EQ(dialog.Run(), kThree[index].id);
    }
}

TEST(MessageDialog, UnknownDefaultIdMakesTheFirstChoiceTheDefault)
{
    GuiApp();
    LMessageDialog dialog(nullptr, "Start", "What next?", "", kThree, 42, false);
    // 42 matches no row, so control 200, the first row's button, is the default and Return gives
    // 5000.
    EXPECT_EQ(dialog.DefaultButtonControl(), 200);
    WhenShown([](QWidget* content) {
        EXPECT_TRUE(Control<QCommandLinkButton>(content, 200)->isDefault());
        QTest::keyClick(content->window(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Run(), 5000);
}

TEST(MessageDialog, WithoutCancelEscapeDoesNothingUntilAChoiceIsMade)
{
    GuiApp();
    LMessageDialog dialog(nullptr, "Start", "Choose one.", "", kThree, 5000, false);
    // With canCancel off and choices present, there is no Cancel control and Escape is ignored.
    dialog.canCancel = false;
    WhenShown([](QWidget* content) {
        EXPECT_EQ(LQtFindControl(content, kCommandCancel), nullptr);
        QTest::keyClick(content->window(), Qt::Key_Escape);
        // The 50 ms timer is tied to content, so it is dropped if content is gone. It checks the
        // dialog is still up, then ends it by clicking the third choice.
        QTimer::singleShot(50, content, [content] {
            EXPECT_TRUE(content->isVisible()) << "Escape must not close it";
            Control<QAbstractButton>(content, 202)->click();
        });
    });
    EXPECT_EQ(dialog.Run(), 5002);
}

// A dialog without choices and without Cancel could never be left: it
// keeps its Cancel button.
TEST(MessageDialog, NoChoicesKeepsCancelEvenWhenCancelIsOff)
{
    GuiApp();
    const LMessageButton none[] = {{0, nullptr, nullptr}};
    LMessageDialog dialog(nullptr, "Notice", "Nothing to choose.", "", none, 0, true);
    dialog.canCancel = false;
    EXPECT_TRUE(dialog.ShowsCancel());
    WhenShown([](QWidget* content) {
        auto* close = Control<QAbstractButton>(content, kCommandCancel);
        ASSERT_NE(close, nullptr);
        // The Cancel control reads Close here, and clicking it gives -1 like Escape.
        EXPECT_EQ(close->text(), QString("Close"));
        close->click();
    });
    EXPECT_EQ(dialog.Run(), -1);
}

TEST(MessageDialog, CheckBoxStateIsReadBackAndLongLabelsStayOnTheScreen)
{
    GuiApp();
    // A 3000-character choice title and a 4000-character message test that the dialog's width
    // stays within the screen's available width.
    const std::string wide(3000, 'W');
    const LMessageButton buttons[] = {{7, wide.c_str(), "note"}, {0, nullptr, nullptr}};
    LMessageDialog dialog(nullptr, "Start", std::string(4000, 'm').c_str(), "", buttons, 7, false);
    // The box starts checked; unchecking it in the dialog must be written back to checkBoxState
    // after Run.
    dialog.showCheckBox = true;
    dialog.checkBoxState = true;
    int width = 0;
    WhenShown([&](QWidget* content) {
        width = content->window()->width();
        auto* box = Control<QAbstractButton>(content, 104);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), QString("Show this dialog again"));
        box->setChecked(false);
        Control<QAbstractButton>(content, 200)->click();
    });
    EXPECT_EQ(dialog.Run(), 7);
    EXPECT_FALSE(dialog.checkBoxState);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST(TextEntryDialog, NullLabelShowsTheTitleWithAColonAndOkCopiesTheText)
{
    GuiApp();
    // The dialog starts from this text and writes the edit's text back into the buffer on OK.
    char text[260] = "Old artist";
    WhenShown([](QWidget* content) {
        auto* label = Control<QLabel>(content, 101);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString("Artist:"));
        auto* edit = Control<QLineEdit>(content, 102);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString("Old artist"));
        // Waits up to 30 s for the start text to be selected before typing over it.
        ASSERT_TRUE(PumpUntil([edit] { return edit->selectedText() == "Old artist"; }, 30000));
        edit->setText("The Band");
        Control<QAbstractButton>(content, kCommandOK)->click();
    });
    // A null label gives the title with a colon; OK returns 1 and copies the new text into the
    // buffer.
    EXPECT_EQ(LRunTextEntryDialog(text, "Artist", nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(text, "The Band");
}

TEST(TextEntryDialog, CancelKeepsTheBufferAndALabelIsShownAsGiven)
{
    GuiApp();
    char text[260] = "Keep me";
    WhenShown([](QWidget* content) {
        EXPECT_EQ(Control<QLabel>(content, 101)->text(), QString("Album title:"));
        Control<QLineEdit>(content, 102)->setText("changed");
        Control<QAbstractButton>(content, kCommandCancel)->click();
    });
    // A given label is shown unchanged; Cancel returns 0 and the buffer keeps its old text.
    EXPECT_EQ(LRunTextEntryDialog(text, "Album", nullptr, "Album title:", nullptr), 0);
    EXPECT_STREQ(text, "Keep me");
}

} // namespace

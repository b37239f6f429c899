// What controls report to their window: an event whose command slot was
// never set still has the window bring its controls up to date, and text
// that arrives by any kind of paste (keys, a drop, the X selection's middle
// click) follows the field's rules.

#include "gui/GuiTestSupport.h"

#include "gui/controls/LCommandKeys.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtComboBoxImpl.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtLineEdit.h"
#include "gui/qt/controls/LQtPullDownListImpl.h"
#include "gui/qt/controls/LQtSmallControls.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

class ReportWindow : public LWindow
{
public:
    std::vector<int> commands;
    int updates = 0;

    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
    void UpdateControls() override { ++updates; }
};

class ControlReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiApp();
        // The window must be created and shown before any control is added; a failed assertion
        // here ends the test before it runs.
        ASSERT_TRUE(window.CreateCocoaWindow(500, 400, kWindowStyleTitled, false, nullptr));
        ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
        // The top-level widget holding the view is activated and awaited, so that focus changes
        // and key clicks reach the fields.
        QWidget* top = LQtWidget(window.GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        PumpFor(10);
    }
    void TearDown() override
    {
        if (window.IsWindow())
            window.EndDialog(kCommandCancel);
    }

    // qobject_cast yields nullptr when the control is not a T, so callers check the result before
    // use.
    template <typename T> T* Get(int id) { return qobject_cast<T*>(LQtWidget(window.GetControl(id))); }

    // Adds a combo box with its second argument true and returns the combo's line edit, or nullptr
    // if the control is not an LQtComboBoxImpl. The paste test uses it as the digits-only field.
    LQtLineEdit* NumericComboField(int id)
    {
        window.AddComboBox(id, true);
        auto* combo = Get<LQtComboBoxImpl>(id);
        return combo != nullptr ? combo->Field() : nullptr;
    }

    ReportWindow window;
};

// Sends a focus event directly to the widget and returns once it is handled; the application's
// real focus does not move.
void SendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

TEST_F(ControlReports, EventsWithoutACommandStillUpdateTheControls)
{
    struct Case
    {
        const char* event;
        std::function<void()> happen;
    };
    window.AddTextInput(10, false);
    window.AddPullDownList(11, 11);
    window.AddTextInput(12, false);
    window.AddDateTimePicker(13, 10, 200, 200, 0);
    auto* field = Get<LQtLineEdit>(10);
    auto* pull = Get<LQtPullDownListImpl>(11);
    auto* pasteless = Get<LQtLineEdit>(12);
    auto* date = Get<LQtDateTimeImpl>(13);
    ASSERT_TRUE(field && pull && pasteless && date);
    pasteless->SetPasteDisabled(true); // pasting off, and no paste command
    // The clipboard holds "x" so that the Ctrl+V case has something to paste; the check after the
    // loop shows it never landed.
    QApplication::clipboard()->setText("x");

    const std::vector<Case> cases = {
        {"a text input takes the focus", [&] { SendFocus(field, QEvent::FocusIn); }},
        {"a pull-down list loses the focus", [&] { SendFocus(pull, QEvent::FocusOut); }},
        {"a right click on a text input", [&] { QTest::mousePress(field, Qt::RightButton); }},
        {"a paste into a field that pastes no more",
         [&] { QTest::keyClick(pasteless, Qt::Key_V, Qt::ControlModifier); }},
        {"a pull-down list's menu opens", [&] { pull->showPopup(); }},
        {"a pull-down list's menu closes", [&] { pull->hidePopup(); }},
        {"the date changes", [&] { date->setDate(date->date().addDays(1)); }},
        {"a click on the field being edited",
         [&] {
             field->setFocus(Qt::MouseFocusReason);
             PumpFor(10);
             // setFocus above causes its own update, so the count is reset after pumping and the
             // check covers only the click.
             window.updates = 0;
             QTest::mousePress(field, Qt::LeftButton);
             QTest::mouseRelease(field, Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Pending events from the previous case are handled first so they are not counted against
        // this one.
        PumpFor(10);
        window.commands.clear();
        window.updates = 0;
        c.happen();
        EXPECT_GE(window.updates, 1) << "the window brings its controls up to date";
        EXPECT_TRUE(window.commands.empty()) << "and hears no command";
    }
    EXPECT_EQ(pasteless->text(), "") << "nothing was pasted";
}

// The same text arriving each way into a field whose dialog pastes itself,
// and into a field of digits only.
TEST_F(ControlReports, EveryKindOfPasteFollowsTheFieldsRules)
{
    enum How { kKeys, kDrop, kMiddleClick };
    struct Case
    {
        How how;
        bool digitsOnly; // else the dialog took the paste command
        const char* text;
        const char* kept;
        bool commandSent;
    };
    // Each row starts from "7" with the cursor at the end. A digits-only field given "12" keeps
    // "712". Given "a1", it rejects the whole text and keeps "7", not "71". A field with a paste
    // command keeps "7" and sends command 600 once.
    const std::vector<Case> cases = {
        {kKeys, false, "12", "7", true},          {kKeys, true, "a1", "7", false},
        {kKeys, true, "12", "712", false},        {kDrop, false, "12", "7", true},
        {kDrop, true, "a1", "7", false},          {kDrop, true, "12", "712", false},
        {kMiddleClick, false, "12", "7", true},   {kMiddleClick, true, "a1", "7", false},
        {kMiddleClick, true, "12", "712", false},
    };
    // Indexed by How, so the order must match the enum.
    const char* const ways[] = {"keys", "drop", "middle click"};
    QClipboard* clipboard = QApplication::clipboard();
    // Ids start at 30 and rise only for rows that run, so every field added in this test has its
    // own id.
    int id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ways[c.how]) + (c.digitsOnly ? ", digits only, " : ", pasting off, ") +
                     c.text);
        if (c.how == kMiddleClick && !clipboard->supportsSelection()) {
            // Offscreen there is no X selection; the run under Xvfb
            // (gui_control_reports_xvfb) covers these rows.
            continue;
        }
        LQtLineEdit* field = nullptr;
        if (c.digitsOnly) {
            field = NumericComboField(id);
        } else {
            window.AddTextInput(id, false);
            // This field gets command 600 as its paste command; only these rows expect 600 to be
            // sent.
            window.SetPasteCommand(id, 600);
            field = Get<LQtLineEdit>(id);
        }
        ASSERT_NE(field, nullptr);
        ++id;
        field->setText("7");
        field->setFocus(Qt::TabFocusReason);
        // end(false) moves the cursor after "7" without selecting, so pasted text is appended
        // rather than replacing anything.
        field->end(false);
        PumpFor(10);
        window.commands.clear();
        switch (c.how) {
        case kKeys:
            clipboard->setText(c.text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            break;
        case kDrop: {
            QMimeData data;
            data.setText(c.text);
            // As the windowing system delivers it; the drop itself is sent
            // even where the field turned the text away at the door.
            const QPoint end(field->width() - 2, field->height() / 2);
            // Enter, then move, then drop: the order a real drag gives. The move's acceptance is
            // where the field accepts or refuses the text.
            QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            QDragMoveEvent move(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &move);
            // Refused only for a digits-only field with non-digit text: "a1" there gives false,
            // and every row of the other field gives true.
            EXPECT_EQ(move.isAccepted(), !c.digitsOnly || LQtLineEdit::IsDigitsOnly(c.text));
            QDropEvent drop(QPointF(end), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &drop);
            break;
        }
        case kMiddleClick:
            // Written to the selection clipboard, the one a middle click pastes from, leaving the
            // regular clipboard unchanged.
            clipboard->setText(c.text, QClipboard::Selection);
            QTest::mouseClick(field, Qt::MiddleButton, Qt::NoModifier,
                              QPoint(field->width() - 2, field->height() / 2));
            break;
        }
        // Queued work from the paste is handled before the text and commands are checked.
        PumpFor(10);
        EXPECT_EQ(field->text().toStdString(), c.kept);
        // Only command 600 is counted, so other commands in the list do not change the result.
        const int sent = static_cast<int>(std::count(window.commands.begin(), window.commands.end(), 600));
        EXPECT_EQ(sent, c.commandSent ? 1 : 0);
    }
}

} // namespace

// The progress dialog as a process context: bar and status lines, Cancel,
// and the waits that keep events flowing.
#include "gui/GuiTestSupport.h"

#include "foundation/threads/LPollSet.h"
#include "foundation/threads/LProgressRangeContext.h"
#include "foundation/threads/LSignalObject.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LProgressDialog.h"
#include "gui/qt/LQtView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace quorin::test;

namespace {

// A progress dialog whose Process runs the body given at construction, passing the dialog itself.
// The body can then report progress and check the dialog's state from inside Run.
class Task : public LProgressDialog
{
public:
    explicit Task(std::function<int64_t(Task&)> body) : LProgressDialog("Task"), body_(std::move(body)) {}
    int64_t Process() override { return body_(*this); }

private:
    std::function<int64_t(Task&)> body_;
};

class ProgressDialog : public ::testing::Test
{
protected:
    void SetUp() override { GuiApp(); }
};

// Shared buffer for Status: each call overwrites it, so every result is compared before the next
// call.
char gStatus[260];

const char* Status(LWindow& window, int id)
{
    return window.GetStaticText(id, gStatus);
}

} // namespace

TEST_F(ProgressDialog, BarStatusLinesAndNestedRanges)
{
    Task task([](Task& t) -> int64_t {
        // While Process runs, the dialog is the only modal level.
        EXPECT_EQ(LGetModalDepth(), 1);
        t.Progress(0.5);
        // The bar runs from 0 to 100, so a progress of 0.5 shows as 50.
        EXPECT_EQ(t.GetProgressBarValue(LProgressDialog::kProgressBar), 50);
        t.MessageLevel("first", 0);
        t.MessageLevel("second", 1);
        t.MessageLevel("third", 2); // no third line: ignored
        EXPECT_STREQ(Status(t, LProgressDialog::kStatusLine1), "first");
        EXPECT_STREQ(Status(t, LProgressDialog::kStatusLine2), "second");
        // A nested step reports one line lower and within its share of the bar.
        LProgressRangeContext step(&t, 0.5, 0.5);
        // The step covers the bar from 0.5 onward with a share of 0.5, so its 0.5 maps to 0.5 +
        // 0.5 * 0.5 = 0.75, which shows as 75.
        step.Progress(0.5);
        EXPECT_EQ(t.GetProgressBarValue(LProgressDialog::kProgressBar), 75);
        step.MessageLevel("step", 0);
        EXPECT_STREQ(Status(t, LProgressDialog::kStatusLine2), "step");
        step.BeginIndeterminateProgress();
        // The step's indeterminate request leaves the bar as it was; only the dialog's own call
        // changes it, and End undoes it.
        EXPECT_FALSE(t.IsProgressBarIndeterminate(LProgressDialog::kProgressBar));
        t.BeginIndeterminateProgress();
        EXPECT_TRUE(t.IsProgressBarIndeterminate(LProgressDialog::kProgressBar));
        t.EndIndeterminateProgress();
        EXPECT_FALSE(t.IsProgressBarIndeterminate(LProgressDialog::kProgressBar));
        return 0x1'0000'0007;
    });
    EXPECT_EQ(task.Run(nullptr), 7u); // cut to 32 bits
    EXPECT_FALSE(task.IsWindow());
    EXPECT_EQ(LGetModalDepth(), 0);
    EXPECT_TRUE(task.IsStopRequested()); // after the run every stop test stops
    // The stop flag is already set, so the wait answers true.
    EXPECT_TRUE(task.WaitForStop(1000));
}

TEST_F(ProgressDialog, CancelAndEscapeSetTheFlagOnceAndTheWindowStaysUntilProcessReturns)
{
    // Runs once pressing the Cancel button and once pressing Escape.
    for (bool escape : {false, true}) {
        bool stillShownAfterCancel = false;
        // Starts true so the expectation fails if the timer never ran.
        bool secondPressTaken = true;
        Task task([&](Task& t) -> int64_t {
            // The timer fires from the event loop that the waits below keep running, while Process
            // is still inside its loop.
            QTimer::singleShot(20, [&] {
                if (escape)
                    QTest::keyClick(LQtWidget(t.GetView())->window(), Qt::Key_Escape);
                else
                    t.PressButton(kCommandCancel);
                // The first cancel disables the button, so this second press is expected to be
                // refused.
                secondPressTaken = t.PressButton(kCommandCancel);
            });
            while (!t.IsStopRequested())
                t.WaitForStop(10);
            // Checked after the cancel, before Process returns: the window must still be up.
            stillShownAfterCancel = t.IsWindow() && t.IsVisible();
            EXPECT_FALSE(t.IsControlEnabled(kCommandCancel));
            return 1;
        });
        EXPECT_EQ(task.Run(nullptr), 1u);
        EXPECT_TRUE(stillShownAfterCancel);
        EXPECT_FALSE(secondPressTaken);
    }
}

TEST_F(ProgressDialog, WaitForStopTimesOutOrStopsAtOnce)
{
    Task task([](Task& t) -> int64_t {
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(t.WaitForStop(120));
        auto took = std::chrono::steady_clock::now() - start;
        // A 120 ms wait must take at least 115 ms, allowing 5 ms of timer slack; the upper bound
        // of 400 ms allows for a busy machine.
        EXPECT_GE(took, std::chrono::milliseconds(115));
        EXPECT_LT(took, std::chrono::milliseconds(400));
        t.CancelProgress();
        start = std::chrono::steady_clock::now();
        // After CancelProgress, even a 5000 ms wait returns true within 50 ms.
        EXPECT_TRUE(t.WaitForStop(5000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
        return 0;
    });
    task.Run(nullptr);
}

TEST_F(ProgressDialog, SignalWaitLooksAtTheSignalFirstPollSetWaitAtTheStopFirst)
{
    Task task([](Task& t) -> int64_t {
        LSignalObject signal;
        // Nothing has signalled yet, so the 30 ms wait times out.
        EXPECT_EQ(t.WaitForStopOrSignal(&signal, 30), LWaitTimedOut);
        // A second thread signals after 40 ms, so the wait returns LWaitSignalled long before its
        // 5000 ms limit.
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            signal.Signal();
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(t.WaitForStopOrSignal(&signal, 5000), LWaitSignalled);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        worker.join();
        LPollSet set;
        // The signal is still set from the worker, so the poll-set wait answers at once, and
        // IsReady(0) marks its only member.
        set.Add(signal);
        EXPECT_EQ(t.WaitForStopOrPollSet(&set, 1000), LWaitSignalled);
        EXPECT_TRUE(set.IsReady(0));
        // Cancelled with the signal still set: the signal wait answers 1 on
        // entry, and the poll-set wait tests the stop first as well.
        t.CancelProgress();
        EXPECT_EQ(t.WaitForStopOrSignal(&signal, 1000), LWaitStopRequested);
        EXPECT_EQ(t.WaitForStopOrPollSet(&set, 1000), LWaitStopRequested);
        // The variant without a time limit answers the stop the same way.
        EXPECT_EQ(t.WaitForStopOrPollSetNoLimit(&set), LWaitStopRequested);
        return 0;
    });
    task.Run(nullptr);
}

TEST_F(ProgressDialog, ShowAndHideWithoutATaskAndOverAModalWindow)
{
    // The owner is run modally by DoModal below, and the timer body runs inside that modal loop,
    // so the dialog finds the owner as the modal window.
    LWindow owner;
    bool checked = false;
    owner.CreateCocoaWindow(400, 300, kWindowStyleTitled, false, nullptr);
    QTimer::singleShot(10, [&] {
        LProgressDialog dialog("Working");
        // No parent given: the modal window becomes the parent.
        EXPECT_EQ(dialog.Show(nullptr), 1);
        EXPECT_EQ(dialog.GetParentWindow(), &owner);
        // Shown, and modal over its owner, by the time Show returns.
        EXPECT_TRUE(dialog.IsVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), LQtWidget(dialog.GetView())->window());
        EXPECT_FALSE(dialog.IsStopRequested());
        dialog.Hide();
        // Hide sets the stop request.
        EXPECT_TRUE(dialog.IsStopRequested());
        checked = true;
        // Ends the owner's DoModal, so the test goes on to check checked.
        owner.EndDialog(kCommandOK);
    });
    owner.DoModal(nullptr, LPlacementCenterOnScreen);
    EXPECT_TRUE(checked);
}

TEST_F(ProgressDialog, MessageShowsAnAlertWithContinue)
{
    QString informative;
    // Message blocks until its alert is answered, so the timer set inside the body does the
    // answering.
    Task task([&](Task& t) -> int64_t {
        QTimer::singleShot(20, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT here returns from the lambda only, not from the test.
            ASSERT_NE(box, nullptr);
            informative = box->informativeText();
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("Continue"));
            box->buttons()[0]->click();
        });
        t.Message("The disc is full.");
        return 0;
    });
    task.Run(nullptr);
    EXPECT_EQ(informative, QStringLiteral("The disc is full."));
}

// A notice (the operation goes on) and a failure, each as the dialog shows
// it, also through a step's range: the notice with the information icon and
// OK, the failure with the critical icon and Continue.
TEST_F(ProgressDialog, ANoticeIsInformationAndAFailureIsCritical)
{
    struct Shown
    {
        QMessageBox::Icon icon;
        QString button;
        QString text;
    };
    std::vector<Shown> shown;
    // Each call arms a one-shot timer just before a blocking message. The timer records the active
    // alert's icon, button label and informative text, then clicks its only button.
    const auto answer = [&] {
        QTimer::singleShot(20, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->buttons().size(), 1);
            shown.push_back({box->icon(), box->buttons()[0]->text(), box->informativeText()});
            box->buttons()[0]->click();
        });
    };
    Task task([&](Task& t) -> int64_t {
        LProgressRangeContext step(&t, 0.5, 0.5);
        answer();
        step.Notice("Only a part is read.");
        answer();
        t.Message("The disc is full.");
        return 0;
    });
    task.Run(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(shown[0].button, QStringLiteral("OK"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Only a part is read."));
    EXPECT_EQ(shown[1].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[1].button, QStringLiteral("Continue"));
}

// Maps each clicked button to an answer: OK gives 1, No gives 2 and Later gives 3. Closing without
// a button gives 2, the same answer as No.
TEST(MessageBox, AnswersByButtonAndKeepsTheSuppressionState)
{
    GuiApp();
    struct Case
    {
        int click; // index of the button clicked, -1: closed without one
        int answer;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{-1, 2}}) {
        // The added buttons answer 2 and 3; the default OK answers 1.
        LMessageBox box(nullptr, "text", "title");
        box.SetButton(2, "No");
        box.SetButton(3, "Later");
        box.SetSuppression("Do not ask again", false);
        int depthInside = -1;
        QTimer::singleShot(10, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            depthInside = LGetModalDepth();
            // The check box is checked in every case, closing included, so suppressionChecked must
            // be kept however the box ends.
            alert->checkBox()->setChecked(true);
            QList<QAbstractButton*> buttons = {alert->buttons()};
            if (c.click < 0)
                alert->reject();
            else {
                // Buttons in the order they were added.
                QStringList labels = {"OK", "No", "Later"};
                // Clicks the button whose label matches the case's index in labels.
                for (auto* button : buttons)
                    if (button->text() == labels[c.click])
                        button->click();
            }
        });
        SCOPED_TRACE(c.click);
        EXPECT_EQ(box.Show(), c.answer);
        // The alert runs as the one modal level.
        EXPECT_EQ(depthInside, 1);
        EXPECT_TRUE(box.suppressionChecked);
    }
}

// A message shows its text as written: quotes, angle brackets and ampersands
// (in file names too) are neither read as markup nor shown as escapes.
TEST(MessageBox, TheTextIsShownAsWritten)
{
    GuiApp();
    for (const char* text : {"click \"Cancel\" and then \"Burn Audio\"", "Track <b>1</b> & 2.wav",
                             "a < b > c\r\n\r\nContinue?"}) {
        SCOPED_TRACE(text);
        LMessageBox box(nullptr, text, "Title");
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(10, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            for (auto* label : alert->findChildren<QLabel*>()) {
                // Labels holding the title, or empty ones, are skipped; the text and format of the
                // last other label are kept.
                if (label->text().contains(QStringLiteral("Title")) || label->text().isEmpty())
                    continue;
                shown = label->text();
                format = label->textFormat();
            }
            alert->buttons()[0]->click();
        });
        box.Show();
        EXPECT_EQ(shown, QString::fromUtf8(text));
        // Plain text format is what keeps the brackets and ampersands from being read as markup.
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST(MessageBox, LabelsAreCutAtACharacterBoundary)
{
    // 258 bytes of 'a' plus a two-byte character make 260 bytes. The title keeps only the 258,
    // dropping the whole character instead of half of it, and a null text becomes empty.
    std::string title(258, 'a');
    title += "\xC3\xA9"; // a two-byte character across byte 259
    LMessageBox box(nullptr, nullptr, title.c_str());
    EXPECT_EQ(std::string(box.title), std::string(258, 'a'));
    EXPECT_EQ(box.text, "");
}

// Input reaches the toolkit's windows as the window system sends it (not as
// events handed to a widget): a window shown before a progress window must
// answer the mouse and the keyboard once the progress window is gone.
TEST_F(ProgressDialog, WindowsShownBeforeTheTaskAnswerInputAfterIt)
{
    QWidget top;
    top.resize(300, 200);
    auto* button = new QPushButton("Press", &top);
    button->setGeometry(20, 20, 120, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    Task task([](Task& t) -> int64_t {
        t.MessageLevel("working", 0);
        return 0;
    });
    // Run shows a modal progress window and takes it away again before returning.
    task.Run(nullptr);
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);

    QWindow* window = top.windowHandle();
    // The click goes through the QWindow, as window-system input, and not as an event handed to
    // the button.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, button->geometry().center());
    EXPECT_EQ(clicks, 1);
    top.activateWindow();
    button->setFocus();
    // Space on the focused button also clicks it, bringing the count to 2.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
}

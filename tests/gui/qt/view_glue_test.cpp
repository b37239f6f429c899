// The product error box over a window, and control texts by window.
#include "gui/qt/PaintControlTestSupport.h"

#include "gui/framework/LMessageBox.h"
#include "gui/framework/LViewGlue.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorin::test;

namespace {

TEST(ViewGlue, ProductErrorOverTheWindow)
{
    GuiApp();
    PaintHostWindow window;
    window.CreateCocoaWindow(300, 200, kWindowStyleTitled, false, nullptr);
    window.ShowModeless(nullptr, LPlacementNone);
    QString title, informative;
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal, so the call below does not return while it is open. The timer runs inside
    // that wait: it reads the box's texts, icon and button count, then clicks the first button so
    // the call can return.
    QTimer::singleShot(30, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->text();
        title.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>")); // shown in bold
        informative = box->informativeText();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        box->buttons()[0]->click();
    });
    // Returns only after the timer's click has closed the box, so the values read are ready for
    // the checks below.
    LMessageBoxProductErrorForWindow(&window, "The file could not be written.");
    EXPECT_EQ(title, QStringLiteral("Quorin"));
    EXPECT_EQ(informative, QStringLiteral("The file could not be written."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);

    window.AddStaticText(5, "Before");
    LSetControlText(&window, 5, "After");
    char text[260] = {};
    window.GetControlText(5, text);
    EXPECT_STREQ(text, "After");
    // A null window is accepted; the call is made only to see that it returns.
    LSetControlText(nullptr, 5, "Nothing");
    window.EndDialog(kCommandCancel);
}

// Escape (and the close box) answer what the caller named: the second
// button by default, the first where the second would throw a recording away.
TEST(ViewGlue, EscapeGivesTheAnswerTheCallerNamed)
{
    GuiApp();
    struct Case
    {
        int escapeAnswer;
        int expected;
    };
    // The answer Escape gives follows escapeAnswer in both cases: 2 gives 2 and 1 gives 1.
    for (const Case& c : {Case{2, 2}, Case{1, 1}}) {
        LMessageBox box(nullptr, "Side one has already been recorded.", "Replace Recording");
        box.SetButton(1, "Keep Recording");
        box.SetButton(2, "Replace Recording");
        box.escapeAnswer = c.escapeAnswer;
        bool pressed = false;
        QTimer::singleShot(30, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            ASSERT_NE(qobject_cast<QMessageBox*>(shown), nullptr);
            // Escape is sent straight to the open box, as the key from the user would be.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(shown, &escape);
            pressed = true;
        });
        EXPECT_EQ(box.Show(), c.expected) << "escape answers " << c.escapeAnswer;
        // pressed shows the timer ran inside Show, so the answer came from the Escape key.
        EXPECT_TRUE(pressed);
    }
}

// Return gives the answer the caller named as the default: the second
// where the first would throw away the user's recordings.
TEST(ViewGlue, ReturnGivesTheDefaultAnswerTheCallerNamed)
{
    GuiApp();
    for (int defaultAnswer : {1, 2}) {
        LMessageBox box(nullptr, "You have not saved your recordings.", "Warning");
        box.SetButton(1, "End without Saving");
        box.SetButton(2, "No");
        box.defaultAnswer = defaultAnswer;
        QTimer::singleShot(30, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            ASSERT_NE(qobject_cast<QMessageBox*>(shown), nullptr);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // Return goes to the focused widget when there is one, otherwise to the box, as a real
            // key press would.
            QApplication::sendEvent(
                QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown, &press);
        });
        // For each defaultAnswer, Return must give exactly that answer.
        EXPECT_EQ(box.Show(), defaultAnswer);
    }
}

} // namespace

#include "gui/framework/LApplication.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// The control that had the keys before a box takes them back after it: the
// window manager gives the window back, and the toolkit would give the keys
// to the window's first control (the toolbar), where Down and Return run
// what the user never chose. An editor in a list's row (a rename the box
// refused) ends with the edit that asked: its list takes the keys, on the
// row. An editor that still has the keys keeps them: taking them away now
// would end its edit a second time.
void GiveKeysBack(QWidget* control)
{
    // A menu bar holding the keys (Alt with a menu's letter, Escape, then a
    // shortcut) gave them back to its window's control as the box took them:
    // that control takes them, not the bar, where no key does anything.
    if (qobject_cast<QMenuBar*>(control) != nullptr)
        control = control->window()->focusWidget();
    if (control == nullptr || control->hasFocus() || qobject_cast<QMenuBar*>(control) != nullptr)
        return;
    for (QWidget* up = control->parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget())
        if (auto* list = qobject_cast<QAbstractItemView*>(up)) {
            control = list;
            break;
        }
    if (control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

} // namespace

int LMessageBox::Show()
{
    // Nobody is left to answer: the safe answer, as Escape gives.
    if (LIsSessionEnding())
        return escapeAnswer == 1 || button2[0] == '\0' ? 1 : 2;
    QWidget* parent = nullptr;
    if (parentView != nullptr) {
        if (LWindow* owner = LGetWindowFromView(parentView)) {
            if (!owner->IsEnabled() || !owner->IsVisible())
                owner->ShowWindow(true);
        }
        parent = LQtWidget(parentView)->window();
    }
    // Held keys and the arrows do in the box what they do in the program's
    // windows: one press, and the focus stays on the answer it is on.
    LQtWindowImpl::installKeyRules();
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(title).toHtmlEscaped()));
    box.setTextFormat(Qt::RichText);
    // Messages are plain text (quotes, file names with '<' or '&'): the label
    // must neither read them as markup nor show escapes of them.
    box.setInformativeText(QString::fromUtf8(text.c_str()));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* first = box.addButton(QString::fromUtf8(button1), QMessageBox::AcceptRole);
    QPushButton* second =
        button2[0] != '\0' ? box.addButton(QString::fromUtf8(button2), QMessageBox::RejectRole) : nullptr;
    QPushButton* third = button3[0] != '\0'
                             ? box.addButton(QString::fromUtf8(button3), QMessageBox::DestructiveRole)
                             : nullptr;
    box.setDefaultButton(defaultAnswer == 2 && second != nullptr  ? second
                         : defaultAnswer == 3 && third != nullptr ? third
                                                                  : first);
    if (escapeAnswer == 1 || second == nullptr)
        box.setEscapeButton(first);
    else
        box.setEscapeButton(second);
    QCheckBox* suppression = nullptr;
    if (showSuppression) {
        suppression = new QCheckBox(QString::fromUtf8(suppressionText));
        suppression->setChecked(suppressionChecked);
        box.setCheckBox(suppression);
    }
    switch (style) {
    case LMessageBoxWarningStyle:
        box.setIcon(QMessageBox::Warning);
        break;
    case LMessageBoxCriticalStyle:
        box.setIcon(QMessageBox::Critical);
        break;
    default:
        box.setIcon(QMessageBox::Information);
        break;
    }
    box.setWindowTitle(QStringLiteral("Quorin"));
    // The window that asked has the keys again once the box is answered. The
    // window manager would hand them to whichever window it picks (the main
    // window, under a dialog still open), where Down then moves the list.
    const QPointer<QWidget> asker = parent != nullptr ? parent : QApplication::activeWindow();
    // The toolkit may not count the window as active yet (the window
    // manager's word on it comes late) while its control takes the keys.
    QWidget* hadKeys = QApplication::focusWidget();
    if (hadKeys == nullptr && asker != nullptr)
        hadKeys = asker->focusWidget();
    const QPointer<QWidget> keys = hadKeys;
    // Asked back while the box is still up: a window manager that hands the
    // keyboard on when the focused window goes (xfwm4) would otherwise pick
    // a window itself (the main window, under a dialog that asked), and the
    // request made after the box has gone can come too late to win.
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [asker] {
        if (asker != nullptr && asker->isVisible() && !asker->isMinimized())
            asker->activateWindow();
    });
    LIncrementModalDepth();
    box.exec();
    LDecrementModalDepth();
    if (asker != nullptr && asker->isVisible() && !asker->isMinimized())
        asker->activateWindow();
    GiveKeysBack(keys);
    if (suppression != nullptr)
        suppressionChecked = suppression->isChecked();
    QAbstractButton* clicked = box.clickedButton();
    (void)third;
    if (clicked == first)
        return 1;
    if (clicked != nullptr && clicked == third)
        return 3;
    return 2;
}

void LWindow::MessageBoxError(const char* informative, const char* message)
{
    LMessageBox box(GetView(), informative, message);
    box.style = LMessageBoxCriticalStyle;
    box.Show();
}

void LWindow::MessageBoxWarning(const char* informative)
{
    LMessageBox box(GetView(), informative, "Quorin");
    box.style = LMessageBoxWarningStyle;
    box.Show();
}

void LWindow::MessageBoxInfo(const char* informative, const char* message)
{
    LMessageBox box(GetView(), informative, message);
    box.style = LMessageBoxInformationalStyle;
    box.Show();
}

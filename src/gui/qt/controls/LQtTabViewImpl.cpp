#include "gui/qt/controls/LQtTabViewImpl.h"

#include "foundation/text/LUtf8.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"

#include <QEvent>
#include <QTabBar>

LQtTabViewImpl::LQtTabViewImpl(QWidget* parent) : QTabWidget(parent)
{
    // The tab bar changes the tab by itself on clicks, arrows, Ctrl+Tab,
    // Ctrl+Shift+Tab and mnemonics. Windows swap a page's contents on the
    // selecting command and fill it on the selected one, so each of those
    // changes must reach them as the same pair SelectTab sends, or a page
    // shows the previous page's contents.
    connect(this, &QTabWidget::currentChanged, this, &LQtTabViewImpl::OnCurrentChanged);
    tabBar()->installEventFilter(this);
}

void LQtTabViewImpl::OnCurrentChanged(int index)
{
    if (changing_)
        return;
    QWidget* page = widget(index);
    int shown = shownPage_ ? indexOf(shownPage_) : -1;
    if (shown < 0 || index < 0) {
        // The first tab added, or the shown tab removed: there is no old
        // tab to leave, so the window has nothing to be told before.
        shownPage_ = page;
        return;
    }
    if (shown == index)
        return;
    // Put the old tab back without a signal so that the selecting command
    // runs while it is still current, then change as a call would.
    changing_ = true;
    setCurrentIndex(shown);
    changing_ = false;
    SelectTab(index);
}

int LQtTabViewImpl::AddTab(const char* label, QWidget* page)
{
    return InsertTab(label, count(), page);
}

int LQtTabViewImpl::InsertTab(const char* label, int index, QWidget* page)
{
    if (!page)
        page = new QWidget;
    return insertTab(index, page, QString::fromUtf8(label ? label : ""));
}

void LQtTabViewImpl::RemoveTab(int index)
{
    if (index < 0 || index >= count())
        return;
    QWidget* page = widget(index);
    removeTab(index);
    delete page;
}

void LQtTabViewImpl::SelectTab(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    LWindow* window = LQtControlWindow(this);
    if (selectingCommand_ >= 0)
        LQtSendCommand(window, selectingCommand_);
    // The window may have removed tabs while handling the command.
    if (index >= count())
        return;
    changing_ = true;
    setCurrentIndex(index);
    changing_ = false;
    shownPage_ = currentWidget();
    if (selectedCommand_ >= 0)
        LQtSendCommand(window, selectedCommand_);
    if (QWidget* page = currentWidget())
        page->update();
}

void LQtTabViewImpl::GetTabLabel(int index, char* label) const
{
    LUtf8CopyWhole(label, index >= 0 && index < count() ? tabText(index).toUtf8().constData() : "", 260);
}

void LQtTabViewImpl::SetTabLabel(int index, const char* label)
{
    setTabText(index, QString::fromUtf8(label ? label : ""));
}

int LQtTabViewImpl::GetTabHeight() const
{
    return tabBar()->isVisible() ? tabBar()->height() : 0;
}

bool LQtTabViewImpl::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel over the tabs does not flip pages here: the user scrolling a
    // page would change it by passing over the tabs.
    if (watched == tabBar() && event->type() == QEvent::Wheel)
        return true;
    return QTabWidget::eventFilter(watched, event);
}

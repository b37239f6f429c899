#include "gui/framework/LApplication.h"

#include "foundation/process/LProcessStartup.h"
#include "gui/framework/LEventPump.h"
#include "gui/framework/LFileManagerBus.h"
#include "gui/framework/LInputEventTime.h"
#include "gui/framework/LPopupMenu.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LQtMainThreadDispatcher.h"
#include "gui/qt/menus/LQtMenuImpl.h"
#include "gui/qt/windows/LQtWindowImpl.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QMenuBar>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

namespace {

std::atomic<bool> gTerminating{false};
std::atomic<bool> gSessionEnding{false};
QPointer<QEventLoop> gRunLoop;

struct AppState
{
    bool (*quitHook)(void*) = nullptr;
    void* quitData = nullptr;
    bool quitting = false;
    bool (*lastWindowHook)(void*) = nullptr;
    void* lastWindowData = nullptr;
    QMetaObject::Connection lastWindowConnection;
    QSocketNotifier* quitNotifier = nullptr;
};

// Closes what waits for an answer: menus, the program's modal windows and the
// toolkit's dialogs (message boxes, file choosers), each with the answer of
// its Cancel or Escape, which does nothing.
void CloseOpenQuestions()
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    LCancelModalRuns();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            dialog->reject();
}

// SIGINT or SIGTERM: the session ends (or the user interrupts from a
// terminal), and nobody is left to answer questions. Open questions close
// with their safe answer and later ones are not asked; the program then ends
// whatever the quit hook says, after the hook has had its say (the main
// window saves what it keeps). Before the run loop the start ends where it is.
void OnQuitSignal(AppState* state)
{
    LGetQuitSignal().Reset();
    gSessionEnding = true;
    CloseOpenQuestions();
    if (!gRunLoop) {
        LTerminateApplication();
        return;
    }
    if (state->quitting)
        return;
    state->quitting = true;
    // Once the loops of the questions just closed have returned.
    QTimer::singleShot(0, gRunLoop.data(), [state] {
        if (state->quitHook != nullptr)
            state->quitHook(state->quitData);
        state->quitting = false;
        LTerminateApplication();
    });
}

QWidget* TopOf(const LWindow* window)
{
    if (window == nullptr || window->GetView() == nullptr)
        return nullptr;
    return LQtWidget(window->GetView())->window();
}

// Keeps a window's menu bar in step with the menu it shows: the bar holds the
// menu's submenus, rebuilt whenever the menu gains or loses an entry.
class LQtMenuBarFollower : public QObject
{
public:
    LQtMenuBarFollower(QMenuBar* bar, QMenu* menu) : QObject(bar), bar_(bar), menu_(menu), watchedMenu_(menu)
    {
        menu->installEventFilter(this);
        Rebuild();
    }

    void Rebuild()
    {
        if (!bar_ || !menu_)
            return;
        bar_->clear();
        for (QAction* action : menu_->actions())
            if (action->menu())
                bar_->addAction(action);
        if (QWidget* top = bar_->parentWidget())
            for (QWidget* child : top->findChildren<LQtWindowContentView*>(Qt::FindDirectChildrenOnly))
                child->setGeometry(LQtContentArea(top));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared as an object: while the menu is destroyed it still sends
        // events but is no longer a QMenu.
        if (watched == watchedMenu_ &&
            (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved))
            Rebuild();
        return false;
    }

private:
    QPointer<QMenuBar> bar_;
    QPointer<QMenu> menu_;
    const QObject* watchedMenu_ = nullptr;
};

// Keeps Qt's active window in step with X's input focus. After the brief
// load window at start, Qt at times takes a late activation of that window,
// gone by then, as the news that none of ours is active, while the window
// manager (xfwm4, openbox on a busy machine) has put X's focus back on the
// main window: X sends no further focus event, Qt holds no window active,
// the window shows no focus (the list no marked row) and the first key,
// taken as a Tab, moves a focus nobody saw. So when Qt lets go of the focus,
// X is asked a moment later where the focus is, and the window of ours that
// has it is made active again; a key X sends to one of our windows meanwhile
// does the same.
class LQtKeyboardActivation : public QObject
{
public:
    static void Install()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        static auto* filter = new LQtKeyboardActivation();
        qApp->installEventFilter(filter);
        auto* check = new QTimer(filter);
        check->setSingleShot(true);
        // After Qt's own wait for a focus event that follows a focus-out.
        check->setInterval(500);
        connect(check, &QTimer::timeout, filter, [] { ActivateWhereXHasTheFocus(); });
        connect(qApp, &QApplication::focusChanged, check, [check](QWidget*, QWidget* now) {
            if (now == nullptr)
                check->start();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || QApplication::activeWindow() != nullptr ||
            QApplication::activePopupWidget() != nullptr)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        Activate(widget != nullptr ? widget->window() : nullptr);
        return false;
    }

private:
    static void Activate(QWidget* top)
    {
        if (top == nullptr || !top->isVisible() || top->isMinimized())
            return;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(top);
        QT_WARNING_POP
    }

    static void ActivateWhereXHasTheFocus()
    {
        if (QApplication::activeWindow() != nullptr || QApplication::activePopupWidget() != nullptr)
            return;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
        if (connection == nullptr)
            return;
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (reply == nullptr)
            return;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        // Another program's window, or none, when the user went elsewhere:
        // that is left as it is.
        if (focus == XCB_NONE)
            return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->internalWinId() == focus) {
                // A window a modal one blocks is not the one to activate.
                QWidget* modal = QApplication::activeModalWidget();
                Activate(modal == nullptr || modal == top ? top : modal);
                return;
            }
    }
};

// Gives the keys back to the control the menu bar took them from when
// another window takes them while the bar has them. Alt with a menu's
// letter (or F10) and Escape leave the bar holding the keys until a second
// Escape; a shortcut pressed meanwhile (Remove, Edit Tag) opens a box or a
// window, and the bar, leaving its keyboard mode as it loses the keys, hands
// them back to no one: the window came back with the keys on the bar, where
// neither the arrows nor Return do anything, and the list looked worked but
// did not answer.
class LQtMenuBarKeysBack : public QObject
{
public:
    explicit LQtMenuBarKeysBack(QMenuBar* bar) : QObject(bar), bar_(bar)
    {
        bar->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now != nullptr && now == bar_ && old != nullptr && old->window() == bar_->window())
                before_ = old;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Another window took the keys: the control set here has them again
        // when this window comes back (the window is no longer active, so
        // nothing else moves).
        if (watched == bar_ && event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason && before_ != nullptr &&
            before_->window() == bar_->window() && before_->isVisible() && before_->isEnabled())
            before_->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QPointer<QMenuBar> bar_;
    QPointer<QWidget> before_;
};

QMenuBar* FindBar(const QWidget* top)
{
    if (top == nullptr)
        return nullptr;
    for (QMenuBar* bar : top->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        if (bar->property("lmenubar").toBool())
            return bar;
    return nullptr;
}

} // namespace

LApplication::LApplication(int& argc, char** argv)
{
    if (QApplication::instance() == nullptr) {
        new QApplication(argc, argv);
        ownsApplication_ = true;
    }
    // Hiding the main window must not end the program; the delegate decides
    // when the last closed window ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // An application starts with no end asked for and questions asked as
    // usual, whatever an earlier one in this process went through.
    gTerminating = false;
    gSessionEnding = false;
    LQtMainThreadDispatcher::Install();
    LQtKeyboardActivation::Install();
    LInstallFileManagerBus();
    LInstallDesktopOpenWait();
    LInstallInputEventTime();
    auto* state = new AppState;
    state_ = state;
    // Listening from the start, so that a log-out during the start-up
    // questions is heard too.
    state->quitNotifier = new QSocketNotifier(LGetQuitSignal().ReadFd(), QSocketNotifier::Read);
    QObject::connect(state->quitNotifier, &QSocketNotifier::activated, state->quitNotifier,
                     [state] { OnQuitSignal(state); });
}

LApplication::~LApplication()
{
    auto* state = static_cast<AppState*>(state_);
    QObject::disconnect(state->lastWindowConnection);
    // What was given up after the run loop returned (the windows and timers
    // of the main window, closed at a log-out while a start timer was still
    // armed) waits for a deletion no loop will carry out: carry it out here,
    // while the toolkit those objects belong to is still up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete state->quitNotifier;
    delete state;
    if (ownsApplication_)
        delete QApplication::instance();
}

void LApplication::SetLastWindowClosedHook(bool (*hook)(void*), void* data)
{
    auto* state = static_cast<AppState*>(state_);
    state->lastWindowHook = hook;
    state->lastWindowData = data;
    QObject::disconnect(state->lastWindowConnection);
    if (hook != nullptr)
        state->lastWindowConnection =
            QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [state] {
                if (state->lastWindowHook != nullptr && state->lastWindowHook(state->lastWindowData))
                    LTerminateApplication();
            });
}

void LApplication::SetQuitRequestHook(bool (*hook)(void*), void* data)
{
    auto* state = static_cast<AppState*>(state_);
    state->quitHook = hook;
    state->quitData = data;
}

void LApplication::Run()
{
    if (gTerminating.load())
        return;
    QEventLoop loop;
    gRunLoop = &loop;
    loop.exec();
    gRunLoop = nullptr;
}

void LTerminateApplication()
{
    gTerminating = true;
    if (gRunLoop)
        gRunLoop->quit();
}

bool LIsApplicationTerminating()
{
    return gTerminating.load();
}

bool LIsSessionEnding()
{
    return gSessionEnding.load();
}

namespace {

std::vector<QPointer<QWidget>>& HiddenByHide()
{
    static std::vector<QPointer<QWidget>> hidden;
    return hidden;
}

} // namespace

void LHideApplication()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<LQtWindowImpl*>(widget) != nullptr) {
            HiddenByHide().emplace_back(widget);
            widget->hide();
        }
}

bool LUnhideApplication()
{
    std::vector<QPointer<QWidget>> hidden;
    hidden.swap(HiddenByHide());
    // Owners first: a window is shown over the window it was opened from.
    std::stable_partition(hidden.begin(), hidden.end(), [](const QPointer<QWidget>& widget) {
        auto* impl = qobject_cast<LQtWindowImpl*>(widget.data());
        return impl == nullptr || impl->ownerWindow() == nullptr;
    });
    bool shown = false;
    for (const QPointer<QWidget>& widget : hidden)
        if (widget != nullptr && !widget->isVisible()) {
            widget->show();
            shown = true;
        }
    return shown;
}

void LMiniaturizeAllWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow() && !widget->isMinimized())
            widget->showMinimized();
}

void LMiniaturizeWindow(LWindow* window)
{
    if (QWidget* top = TopOf(window))
        if (!top->isMinimized())
            top->showMinimized();
}

void LDeminiaturizeWindow(LWindow* window)
{
    if (QWidget* top = TopOf(window))
        if (top->isMinimized())
            top->showNormal();
}

bool LIsWindowMiniaturized(const LWindow* window)
{
    QWidget* top = TopOf(window);
    return top != nullptr && top->isMinimized();
}

void LOrderWindowFront(LWindow* window)
{
    if (QWidget* top = TopOf(window)) {
        top->show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            top->raise();
        top->activateWindow();
    }
}

void LAttachMenuBar(LWindow* window, LPopupMenu* menu)
{
    QWidget* top = TopOf(window);
    if (top == nullptr)
        return;
    delete FindBar(top);
    QMenu* root = menu != nullptr ? LQtMenuImpl::FromNative(menu->Native()) : nullptr;
    if (root != nullptr) {
        // The desktop's global menu, where there is one, would take the bar
        // out of the window; keeping it in the window keeps sizes the same
        // everywhere. Said before the bar is made too: a bar asks the
        // session bus whether there is a global menu as it is made.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
        auto* bar = new QMenuBar(top);
        bar->setProperty("lmenubar", true);
        bar->setNativeMenuBar(false);
        new LQtMenuBarFollower(bar, root);
        new LQtMenuBarKeysBack(bar);
        bar->show();
        bar->raise();
    }
    for (QWidget* child : top->findChildren<LQtWindowContentView*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(LQtContentArea(top));
}

int LGetMenuBarHeight(const LWindow* window)
{
    QMenuBar* bar = FindBar(TopOf(window));
    if (bar == nullptr || bar->isHidden())
        return 0;
    return static_cast<int>(bar->height() * window->GetScaleFactor() + 0.5);
}

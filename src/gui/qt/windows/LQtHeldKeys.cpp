#include "gui/qt/windows/LQtHeldKeys.h"

#include "gui/qt/windows/LQtTextKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The physical key of an event: the scan code where the platform gives one,
// so that a key whose meaning a modifier changes is still the same key.
quint64 PhysicalKey(const QKeyEvent* event)
{
    if (event->nativeScanCode() != 0)
        return event->nativeScanCode();
    return (quint64{1} << 32) | static_cast<quint32>(event->key());
}

// A control where Return makes a new line: a held Return makes many.
bool TypesLines(const QWidget* widget)
{
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

// Whether the X server holds the key down at this moment. A release the
// toolkit read apart from the press sent with it (the two are one repeat of
// a held key) comes while the key is still down; a key let go is up by the
// time its release is read. False where there is no X server to ask.
bool StillDown(const QKeyEvent* key)
{
    const quint32 code = key->nativeScanCode();
    auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || code == 0 || code > 255)
        return false;
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (reply == nullptr)
        return false;
    const bool down = ((reply->keys[code / 8] >> (code % 8)) & 1) != 0;
    std::free(reply);
    return down;
}

// Whether holding the key is meant to do again what it does: the keys that
// move (the arrows, Page Up and Down, Home and End through a list, along a
// slider, the level and position controls, the play window winding on), Tab
// walking the focus, and in a field one types in the keys that type and
// edit (Return only where it makes new lines). Every other key runs a
// command (a menu item's shortcut, the help key, F5, Escape, Delete, Space
// on a button or a link): once a press, however long it is held. With Ctrl,
// Alt or Meta a key is a shortcut whatever key it is (the main list's
// Ctrl+Down moves a file), but in a field where it edits (Ctrl+Left goes a
// word back): a shortcut's repeats the window does not take would reach the
// control as the bare key, and move a list's current row unseen.
// A key pressed as a shortcut stays one while it is held: let go of Ctrl a
// moment before the key, the X server repeats it once more as the bare key.
bool RepeatsWhenHeld(const QKeyEvent* key, Qt::KeyboardModifiers pressedWith, const QWidget* focus)
{
    if (((key->modifiers() | pressedWith) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return LQtTypesText(focus) && LQtEditsText(key);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TypesLines(focus);
    default:
        return LQtTypesText(focus) && LQtEditsText(key);
    }
}

// Where and how a key held down was pressed.
struct Held
{
    QPointer<QWindow> window;          // where the key was pressed
    quint64 releasedAt;                // when it was last let go, 0 while held
    Qt::KeyboardModifiers pressedWith; // the modifiers held with its press
};

// Whether a repeat of a key pressed in `pressedIn` (none when it is not
// known) is dropped on its way to `window`.
bool DropsRepeat(const Held* pressedIn, const QObject* window, const QKeyEvent* key)
{
    // The press went to another window (the one whose button the key
    // pressed, a list whose Return opened this window) or came before the
    // program had the keyboard: the repeats would press on, in a window the
    // user has not yet seen.
    if (pressedIn == nullptr || pressedIn->window != window)
        return true;
    return !RepeatsWhenHeld(key, pressedIn->pressedWith, QApplication::focusWidget());
}

// Sees each key event as it first reaches a window of the program, before
// any control of it does.
class HeldKeyRule : public QObject
{
public:
    explicit HeldKeyRule(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The toolkit offers a key to its shortcuts (a menu item's, a box's
        // answer by its underlined letter) before any window sees it, and
        // they act on every repeat. A repeat that is to be dropped is taken
        // from them here: it then goes on to its window, and is dropped
        // there.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const auto it = held_.constFind(PhysicalKey(key));
            const Qt::KeyboardModifiers pressedWith = it != held_.cend() ? it->pressedWith : Qt::NoModifier;
            if (!key->isAutoRepeat() || RepeatsWhenHeld(key, pressedWith, QApplication::focusWidget()))
                return false;
            event->accept();
            return true;
        }
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !watched->isWindowType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const quint64 physical = PhysicalKey(key);
        const auto it = held_.find(physical);
        if (key->isAutoRepeat())
            return DropsRepeat(it != held_.end() ? &*it : nullptr, watched, key);
        if (event->type() == QEvent::KeyRelease) {
            if (it == held_.end())
                return false;
            it->releasedAt = key->timestamp();
            // The X server repeats a held key as a release and a press at
            // the same instant; read from the connection apart, the toolkit
            // takes the release for the key let go. A button pressed by
            // Space would be clicked by it while the key is held, and once
            // more when it is let go (a check box held ticked and unticked
            // itself). A key still down was not let go.
            return StillDown(key);
        }
        // The press of that pair, which the toolkit takes for a new press. No
        // hand lets a key go and presses it again within the same
        // millisecond. It goes on as the repeat it is: a button still down
        // takes no new press, and a window's key that winds on while held
        // (the play window's Left and Right) goes on winding.
        if (it != held_.end() && it->releasedAt != 0 && it->releasedAt == key->timestamp()) {
            it->releasedAt = 0;
            if (DropsRepeat(&*it, watched, key))
                return true;
            QKeyEvent repeat(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                             key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true,
                             static_cast<quint16>(key->count()), key->device());
            repeat.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(watched, &repeat);
            return true;
        }
        held_.insert(physical, Held{static_cast<QWindow*>(watched), 0, key->modifiers()});
        return false;
    }

private:
    QHash<quint64, Held> held_;
};

} // namespace

void LQtInstallHeldKeyRule()
{
    static QPointer<HeldKeyRule> rule;
    if (rule == nullptr && qApp != nullptr) {
        rule = new HeldKeyRule(qApp);
        qApp->installEventFilter(rule);
    }
}

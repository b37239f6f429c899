#include "gui/qt/windows/LQtHeldKeys.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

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

// Whether a repeat of a key pressed in `pressedIn` is dropped on its way to
// `window`.
bool DropsRepeat(const QWindow* pressedIn, const QObject* window, const QKeyEvent* key)
{
    // The press went to another window (the one whose button the key
    // pressed, a list whose Return opened this window) or came before the
    // program had the keyboard: the repeats would press on, in a window the
    // user has not yet seen.
    if (pressedIn == nullptr || pressedIn != window)
        return true;
    // Return goes on with what a window shows (its default button, the next
    // page, the chosen file): each repeat would go on once more.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    return enter && !TypesLines(QApplication::focusWidget());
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
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !watched->isWindowType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const quint64 physical = PhysicalKey(key);
        const auto it = held_.find(physical);
        if (key->isAutoRepeat())
            return DropsRepeat(it != held_.end() ? it->window.data() : nullptr, watched, key);
        if (event->type() == QEvent::KeyRelease) {
            if (it != held_.end())
                it->releasedAt = key->timestamp();
            return false;
        }
        // The X server repeats a held key as a release and a press at the
        // same instant; read from the connection apart, the toolkit takes
        // them for a new press. No hand lets a key go and presses it again
        // within the same millisecond.
        if (it != held_.end() && it->releasedAt != 0 && it->releasedAt == key->timestamp()) {
            it->releasedAt = 0;
            return DropsRepeat(it->window.data(), watched, key);
        }
        held_.insert(physical, Held{static_cast<QWindow*>(watched), 0});
        return false;
    }

private:
    struct Held
    {
        QPointer<QWindow> window; // where the key was pressed
        quint64 releasedAt;       // when it was last let go, 0 while held
    };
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

#include "gui/framework/LInputEventTime.h"

#include "foundation/threads/LPoll.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputEvent>

namespace {

// X and Wayland time their input events in milliseconds of the machine's
// monotonic clock, 32 bits wide, as LMonotonicMilliseconds counts. A time
// further off than this is another clock (a remote display): not used.
constexpr uint32_t kPlausibleAgeMs = 10 * 60 * 1000;
// The handling of a click comes right after its event; an event older than
// this at the asking is not the one being handled.
constexpr uint32_t kHandlingWindowMs = 5000;

struct Seen
{
    bool valid = false;
    uint32_t madeAt = 0; // by the window system's time, ms
    uint32_t seenAt = 0; // when it was dispatched, by ours
};

Seen gSeen;

class LQtInputEventTime : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* input = static_cast<const QInputEvent*>(event);
            gSeen.madeAt = static_cast<uint32_t>(input->timestamp());
            gSeen.seenAt = LMonotonicMilliseconds();
            gSeen.valid = input->timestamp() != 0;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int64_t LInputEventAgeMs()
{
    if (!gSeen.valid)
        return 0;
    const uint32_t now = LMonotonicMilliseconds();
    if (now - gSeen.seenAt > kHandlingWindowMs)
        return 0;
    // A time a little ahead of ours is a coarser clock's reading: no age;
    // one far off either way is another clock.
    const uint32_t age = now - gSeen.madeAt;
    if (age > kPlausibleAgeMs)
        return 0;
    return age;
}

void LInstallInputEventTime()
{
    // Only the window systems whose event times are this machine's clock.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return;
    static auto* filter = new LQtInputEventTime();
    qApp->installEventFilter(filter);
}

#pragma once
// Mouse-button presses anywhere on the X display, in this program or in any
// other, while the watch runs. A notice that goes "at the next click
// anywhere" needs this: a click in another program reaches none of our
// windows, and when our program was in the background already it does not
// even change our active state.
//
// It listens on a connection of its own for the X input extension's raw
// button presses, which the server reports to a listener on the root window
// whoever the click goes to (grabs included). Wheel steps are not presses.
// Without an X display (another platform, no input extension) Start answers
// false and nothing is reported.

#include <QObject>

#include <functional>

class QSocketNotifier;

class LQtGlobalClickWatch : public QObject
{
public:
    explicit LQtGlobalClickWatch(std::function<void()> onPress, QObject* parent = nullptr);
    ~LQtGlobalClickWatch() override;

    // True when presses are now being reported; a running watch stays on.
    bool Start();
    void Stop();
    bool IsRunning() const { return connection_ != nullptr; }

private:
    void Drain();

    std::function<void()> onPress_;
    void* connection_ = nullptr; // xcb_connection_t
    QSocketNotifier* notifier_ = nullptr;
    int inputOpcode_ = 0;
};

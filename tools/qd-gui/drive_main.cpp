// The main window as the program opens it at start: the environment's own
// settings, output folder and processing queue.
#include "QdGuiDrive.h"

#include "app/program/MainDialog.h"

#include <memory>

namespace {

// The main window's timer that lists the saved recordings.
constexpr int kMainTimerLoad = 4;

bool OpenMain(QdGuiDrive& drive)
{
    if (!drive.args.empty())
        return false;
    // Lives until the process ends: the window may still be up when the run stops.
    static std::unique_ptr<MainDialog> window;
    // Boxes at the opening (a crash at the last run) run their own event
    // loops while the window is being made: the steps wait until it is made,
    // or a step could close it before it was ever opened.
    static bool opened = false;
    opened = false;
    // The saved recordings are listed a moment after the window shows, under
    // a progress window of their own.
    drive.ready = [] {
        return opened && !window->IsTimerSet(kMainTimerLoad) && !window->IsLoadingSavedFiles();
    };
    window = std::make_unique<MainDialog>();
    if (!window->CreateAndInitMainWindow())
        return false;
    window->ShowWindow(true);
    opened = true;
    drive.cleanup = [] { window.reset(); };
    return true;
}

} // namespace

QD_GUI_DRIVABLE("main", "", OpenMain);

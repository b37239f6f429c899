#pragma once
// The main window's side of the wizard's hand-over: each track takes the
// job-done notice's way into the list (into the output folder, under the
// next free name when its own is taken), without counting as a queued job
// that finished.
//
// A track is moved, in one rename, where the working folder and the output
// folder share a file system: it is then in one of the two at every moment,
// and a hand-over cut short (a kill, a power cut) leaves nothing that the
// next one could hand over a second time. Elsewhere it is copied, and the
// wizard removes its own once the copy is listed; a copy that a hand-over
// cut short left in the output folder (its bytes under the file's name, a
// numbered form of it or a name beginning with `earlierPrefix`) is listed
// again rather than copied a second time.

#include "app/program/wizard/TrackHandOver.h"

#include <string>

class MainDialog;

// Lists the wizard's file in the main window from the output folder, moved
// there where it can be; the listed path, or empty (the file is then where
// it was). `name` (optional) is the name it is to have there instead of its
// own; a file copied under it is removed from the wizard's folder here.
std::string MoveIntoOutputFolder(MainDialog& window, const char* path, const char* name = nullptr,
                                 const char* earlierPrefix = nullptr);

class MainWindowTrackReceiver : public WizardTrackReceiver
{
public:
    explicit MainWindowTrackReceiver(MainDialog* window) : window_(window) {}
    bool TakeFile(const char* path) override;
    std::string LastRefusal() const override;

private:
    MainDialog* window_;
};

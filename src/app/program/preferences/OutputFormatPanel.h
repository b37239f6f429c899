#pragma once
// The output-format controls the preference windows share: the
// post-recording action with its "Format Settings..." button, and a folder
// field with its browse button, switched on by a "Make copy to" check box
// where there is one. Each window keeps its own control ids, texts and
// places; the panel adds the controls to it, fills and enables them, runs
// their buttons and reads them back.

#include "app/program/preferences/PreferenceChanges.h"
#include "gui/framework/LWindow.h"

#include <string>

// A place in the window's units (scaled to pixels when placed).
struct PanelPlace
{
    double x = 0, y = 0, w = 0, h = 0;
};

struct OutputFormatControls
{
    // The action list (0: the window has none) and its change command.
    int actionList = 0;
    int actionChanged = 0;
    PanelPlace actionListPlace;
    int formatSettings = 0;
    PanelPlace formatSettingsPlace;

    // The check box that puts the folder in use (0: the folder always is).
    int makeCopyCheck = 0;
    const char* makeCopyText = "";
    PanelPlace makeCopyPlace;
    int folderText = 0;
    PanelPlace folderTextPlace;
    int folderBrowse = 0;
    const char* browseText = "";
    PanelPlace folderBrowsePlace;
    const char* browsePrompt = ""; // the folder chooser's prompt
};

class OutputFormatPanel
{
public:
    OutputFormatPanel(LWindow* host, const OutputFormatControls& controls) : host_(host), c_(controls) {}

    // The controls, in the order the window adds them: the action list and
    // its "Format Settings..." button, then check box, folder and browse.
    void AddActionControls();
    void AddFolderControls();

    // The action list filled and the stored action selected.
    void LoadAction();
    // The check box and the copy folder from "OutputFormat"/"MakeCopy" and
    // "OutputFolder" (the default recording folder when none is stored).
    void LoadCopyFolder();

    // The folder field. A name that is not UTF-8 shows with U+FFFD for each
    // odd byte, and the field gives back what it shows: while it still shows
    // the folder put in it, the folder's own bytes are read, so that OK on a
    // window whose field was not touched keeps the folder instead of naming
    // (and making) another.
    void SetFolderText(const std::string& folder);
    std::string FolderText() const;

    void UpdateControls();
    // "Format Settings..." and the browse button; false for other commands.
    // A folder picked in the chooser goes into the field (and, when
    // storePicked, into the settings at once).
    bool OnCommand(int command, bool storePicked = false);

    int Action() const;
    // The action into changes; false (nothing added) when an MP3 action
    // lacks its encoder and the user does not install it.
    bool GatherAction(PreferenceChanges& changes);
    // The copy folder and "MakeCopy" into changes. A folder in use must be
    // one that can be used (false keeps the window open); a folder not in
    // use is stored as typed only when storeUnused. nameTemplate: the file
    // name format the copies' names come from, when the window sets it too
    // (null: the stored one).
    bool GatherCopyFolder(PreferenceChanges& changes, bool storeUnused, const char* nameTemplate = nullptr);

private:
    void Place(int id, const PanelPlace& place);

    LWindow* host_;
    OutputFormatControls c_;
    std::string folderShown_; // the bytes of the folder last put in the field
};

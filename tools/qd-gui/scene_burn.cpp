// The burning windows: "Burn Audio" with a scripted CD writer holding a
// blank CD-R, the burn settings with a DVD+RW for a data disc, the data-disc
// options, and the offer of another copy after a burn. The scenes keep
// their settings in a folder of their own.
#include "QdGuiScene.h"

#include "app/program/burn/BurnAnotherDialog.h"
#include "app/program/burn/LBurnSettingsPage.h"
#include "app/program/burn/LDataDiscTypeDialog.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LCommands.h"

#include <cstdlib>
#include <string>

namespace {

// Path of the temporary home made by the first scene built in this process; empty means none
// exists yet or the last one was removed.
std::string gSceneHome;

// The folder is made only once per process, but the drive string and the two recording-page values
// are set on every call, so each scene's own settings must be written after this call. When
// mkdtemp fails, the function returns before setting the drives or those values.
void UsePrivateHome(const char* drives)
{
    if (gSceneHome.empty()) {
        // mkdtemp replaces the six X's in place, so after it succeeds the array holds the path of
        // the folder it made.
        char pattern[] = "/tmp/qd-gui-burn.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        gSceneHome = pattern;
        // HOME and the XDG folders point into the new folder before any setting is written, so the
        // settings below land there and not in the user's own.
        setenv("HOME", pattern, 1);
        setenv("XDG_CONFIG_HOME", (gSceneHome + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (gSceneHome + "/.cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (gSceneHome + "/.local/share").c_str(), 1);
    }
    setenv("QUORIN_DRIVES", drives, 1);
    LSettingsSetString("RecordingPage", "TotalTime", "0:12:34.50");
    LSettingsSetString("RecordingPage", "TotalSize", "131072000");
}

// Clearing the name after deleting lets a later UsePrivateHome in the same process make a fresh
// folder instead of reusing a deleted path.
void RemovePrivateHome()
{
    if (gSceneHome.empty())
        return;
    LDeleteFolderTree(gSceneHome.c_str());
    gSceneHome.clear();
}

// The window is made on the heap and the cleanup callable owns it: it ends the dialog, deletes it,
// then removes the home last, after the window is gone. Readiness is plain visibility, and the
// result reports whether the native window exists.
template <typename Window> bool Show(QdGuiSceneContext& context, Window* window, const LDialogTemplate* tmpl)
{
    window->CreateFromTemplate(tmpl);
    window->ShowModeless(nullptr, LPlacementCenterOnScreen);
    context.window = window;
    context.ready = [window] { return window->IsVisible(); };
    context.cleanup = [window] {
        window->EndDialog(kCommandCancel);
        delete window;
        RemovePrivateHome();
    };
    return window->IsWindow();
}

bool BuildBurnAudio(QdGuiSceneContext& context)
{
    // The drive string and settings are written before Load, so the settings object reads the
    // values just stored.
    UsePrivateHome("fake:media=cdr");
    LSettingsSetString("OutputFormat", "OutputFormatNum", "4");
    LSettingsSetString("CDRecorder", "Speed", "240");
    // Static, so the object handed to the window outlives this function while the window is still
    // up.
    static LBurnPageSettings settings;
    settings.Load();
    return Show(context, new LBurnAudioDialog(settings), LBurnAudioDialog::Template());
}

bool BuildBurnSettings(QdGuiSceneContext& context)
{
    UsePrivateHome("fake:media=dvd+rw");
    LSettingsSetString("OutputFormat", "OutputFormatNum", "1");
    LSettingsSetString("OutputFormat", "BurnAudioCD", "0");
    LSettingsSetString("CDRecorder", "CDLabel", "Side A");
    static LBurnPageSettings settings;
    settings.Load();
    // An empty callable, so the page has one to call and nothing happens when it does.
    settings.eraseDisc = [] {};
    return Show(context, new LBurnSettingsPage(settings), LBurnSettingsPage::Template());
}

bool BuildDataDiscType(QdGuiSceneContext& context)
{
    // An empty drive string is set, so no drive is passed through the environment for this dialog.
    UsePrivateHome("");
    LSettingsSetString("OutputFormat", "DataCDType", "1");
    return Show(context, new LDataDiscTypeDialog(), LDataDiscTypeDialog::Template());
}

bool BuildBurnAnother(QdGuiSceneContext& context)
{
    UsePrivateHome("");
    return Show(
        context,
        new BurnAnotherDialog("Burn has successfully completed. The disc has been ejected. Total Files "
                              "Burned: 3. Total Duration: 0:12:34.50. Would you like to burn another copy?"),
        BurnAnotherDialog::Template());
}

} // namespace

QD_GUI_SCENE("burn-audio", BuildBurnAudio);
QD_GUI_SCENE("burn-settings", BuildBurnSettings);
QD_GUI_SCENE("data-disc-type", BuildDataDiscType);
QD_GUI_SCENE("burn-another", BuildBurnAnother);

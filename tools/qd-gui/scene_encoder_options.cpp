// The encoder option dialogs: "Wave Encoder Options" on a Custom A-law
// choice and "MP3 Encoder Options" in variable mode. The scenes keep their
// settings in a home of their own.
#include "QdGuiScene.h"

#include "app/program/encoders/LMp3EncoderSettingsPage.h"
#include "app/program/encoders/LWavEncoderOptionsDialog.h"
#include "foundation/files/LFolderTree.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LCommands.h"

#include <cstdlib>
#include <string>

namespace {

std::string gHome;

// The folder is made once per process; while it exists, later calls return at once, so both
// encoder scenes share it until RemovePrivateHome clears the name.
void UsePrivateHome()
{
    if (!gHome.empty())
        return;
    char pattern[] = "/tmp/qd-gui-encoders.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    gHome = pattern;
    // The environment points into the folder before any setting is written, so the scenes' values
    // land there.
    setenv("HOME", pattern, 1);
    setenv("XDG_CONFIG_HOME", (gHome + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (gHome + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (gHome + "/.local/share").c_str(), 1);
}

void RemovePrivateHome()
{
    if (!gHome.empty())
        LDeleteFolderTree(gHome.c_str());
    gHome.clear();
}

// The heap window is owned by the cleanup callable, which ends and deletes it and then removes the
// home; readiness is plain visibility.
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

bool BuildWave(QdGuiSceneContext& context)
{
    UsePrivateHome();
    // Written after the home exists, so these values are stored in the scene's own folder.
    LSettingsSetString("WavSettings", "Preset", "1");
    LSettingsSetString("WavSettings", "CodecIndex", "2");
    // Static, so the block passed to the dialog outlives this function.
    static LWaveFormatBlock block;
    return Show(context, new LWavEncoderOptionsDialog(block, "Wave Encoder Options"),
                LWavEncoderOptionsDialog::Template());
}

bool BuildMp3(QdGuiSceneContext& context)
{
    UsePrivateHome();
    // Static because the dialog receives its address; its fields are set again on every build.
    static LMp3EncoderOptions options;
    options.ConstantBitRate = false;
    // Variable mode with a range of 64 to 256, with ConstantBitRate turned off just above.
    options.VBRMinBitRate = 64;
    options.VBRMaxBitRate = 256;
    options.ChannelMode = 1;
    return Show(context, new LMp3EncoderSettingsPage(&options), LMp3EncoderSettingsPage::Template());
}

} // namespace

QD_GUI_SCENE("wave-options", BuildWave);
QD_GUI_SCENE("mp3-options", BuildMp3);

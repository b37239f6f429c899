/*
 * Runs the noise floor panel as a dialog of its own. The template's builder calls Layout, which
 * adds the title and explanation, lets the panel place its controls from 78 units down, and then
 * adds Cancel and OK. Creation initializes the panel and starts listening to the input, and
 * destruction stops it. Commands go to the panel first and fall back to the window. OK succeeds
 * only when the panel's Apply does.
 */
#include "app/program/recording/NoiseFloorDialog.h"

#include "gui/framework/LTextLines.h"

#include <string>

namespace {

void Builder(LWindow* window, int, int, int)
{
    // The cast relies on this builder being reached only through Template, which creates
    // NoiseFloorDialog instances.
    static_cast<NoiseFloorDialog*>(window)->Layout();
}

} // namespace

const LDialogTemplate* NoiseFloorDialog::Template()
{
    static const LDialogTemplate dialogTemplate{640, 451, "Quorin Wizard", true, Builder};
    return &dialogTemplate;
}

void NoiseFloorDialog::Layout()
{
    const double s = GetScaleFactor();
    // Converts window units to pixels by the scale factor, truncating each value; at scale 1.5, a
    // 20-unit x becomes 30 px.
    auto place = [&](int id, double x, double y, double w, double h) {
        SetControlRect(id, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                       static_cast<int>(h * s));
    };
    AddStaticText(kTitleText, "Background Noise Measure");
    place(kTitleText, 20, 12, 600, 20);
    AddStaticText(kExplanationText,
                  LBreakTextIntoLines(this,
                                      "Measure noise during the transitions between tracks. This is "
                                      "used by the auto file splitter later on when splitting your "
                                      "recordings.",
                                      static_cast<int>(590 * s))
                      .c_str());
    place(kExplanationText, 20, 34, 600, 36);
    // 78 equals the panel's own layout origin, so its controls land at their designed positions
    // with no shift.
    panel_.Layout(78);
    // Cancel stands left of OK: made first, it comes first to Tab.
    AddCancelButton();
    AddOKButton();
}

void NoiseFloorDialog::OnCreate()
{
    panel_.Init();
    panel_.StartMonitoring();
}

void NoiseFloorDialog::OnDestroy()
{
    panel_.StopMonitoring();
}

void NoiseFloorDialog::UpdateControls()
{
    panel_.UpdateControls();
}

void NoiseFloorDialog::OnCommand(int command, int extra)
{
    if (!panel_.OnCommand(command)) {
        LWindow::OnCommand(command, extra);
        return;
    }
    // Controls are refreshed after a panel command only while the dialog is visible.
    if (IsVisible())
        UpdateControls();
}

void NoiseFloorDialog::OnHelp()
{
    LOpenHelpTopic("noisesampling");
}

bool NoiseFloorDialog::CanOK()
{
    return panel_.Apply();
}

bool RunNoiseFloorDialog(LWindow* parent)
{
    NoiseFloorDialog dialog;
    if (!dialog.CreateFromTemplate(NoiseFloorDialog::Template()))
        return false;
    // If the template cannot be created, returns false without showing anything.
    return dialog.DoModal(parent, LPlacementCenterOnParent);
}

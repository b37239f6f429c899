/*
 * Wraps a noise-measuring panel as a wizard page, passing layout, creation, commands, updates and
 * OK on to panel_. Monitoring runs only while the page is in view: it starts when the page is
 * shown and stops on leaving or destruction. RunBackgroundNoiseMeasure shows the page alone in a
 * wizard of its own.
 */
#include "app/program/wizard/BackgroundNoiseMeasurePage.h"

#include "app/program/wizard/WizardLayout.h"
#include "foundation/settings/LSettings.h"

const LDialogTemplate* BackgroundNoiseMeasurePage::Template()
{
    static const LDialogTemplate dialogTemplate{kWizardPageWidth, 451, "Quorin Wizard", true,
                                                WizardPageBuilder<BackgroundNoiseMeasurePage>};
    return &dialogTemplate;
}

void BackgroundNoiseMeasurePage::Layout()
{
    // The wizard's heading stands above the page: the instructions start at the top.
    panel_.Layout(14);
}

void BackgroundNoiseMeasurePage::OnCreate()
{
    panel_.Init();
}

void BackgroundNoiseMeasurePage::OnDestroy()
{
    panel_.StopMonitoring();
}

void BackgroundNoiseMeasurePage::OnPageShown()
{
    panel_.StartMonitoring();
}

void BackgroundNoiseMeasurePage::OnLeave()
{
    panel_.StopMonitoring();
}

bool BackgroundNoiseMeasurePage::CanOK()
{
    // Leaving with OK succeeds only when the panel's Apply does.
    return panel_.Apply();
}

void BackgroundNoiseMeasurePage::UpdateControls()
{
    panel_.UpdateControls();
}

void BackgroundNoiseMeasurePage::OnCommand(int command, int extra)
{
    // Commands the panel does not handle go to the base page without a refresh.
    if (!panel_.OnCommand(command)) {
        LWizardPage::OnCommand(command, extra);
        return;
    }
    if (IsWindow())
        UpdateControls();
}

void BackgroundNoiseMeasurePage::OnHelp()
{
    LOpenHelpTopic("noisesampling");
}

bool BackgroundNoiseMeasurePage::IsPageActive()
{
    // alwaysShown bypasses the MeasureNoiseFloor setting, which otherwise hides the page only when
    // its value starts with '0'.
    if (alwaysShown)
        return true;
    char value[260] = {};
    LSettingsGetString("Wizard", "MeasureNoiseFloor", "", value);
    return value[0] != '0';
}

bool RunBackgroundNoiseMeasure(LViewHandle parent)
{
    BackgroundNoiseMeasurePage page;
    // Set so that the standalone wizard shows its only page whatever the setting says.
    page.alwaysShown = true;
    LWizard wizard;
    wizard.AddPageFromTemplate(
        &page, BackgroundNoiseMeasurePage::Template(), "Background Noise Measure",
        "Measure noise during the transitions between tracks. This is used by the auto "
        "file splitter later on when splitting your recordings.",
        true);
    return wizard.DoModal(parent, "Background Noise Measure");
}

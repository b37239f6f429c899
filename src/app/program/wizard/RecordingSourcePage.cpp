/*
 * The wizard's first page asks whether tapes or records are being converted and, for records, how
 * the player is connected and at what speed it is played. It shows a connection diagram with three
 * captions that follows those choices. OnCreate restores the choices from the "RecordingSource"
 * settings and picks the first diagram; OnCommand swaps the diagram as the radios change, and
 * marks "SelectedOnce" so the choice is restored next time. CanOK blocks Next until tapes or vinyl
 * is picked, then stores Vinyl, Amp and RecordingSpeed. UpdateControls enables the connection and
 * speed radios only for vinyl.
 */
#include "app/program/wizard/RecordingSourcePage.h"

#include "app/program/wizard/WizardLayout.h"
#include "foundation/settings/LSettings.h"
#include "gui/framework/LRGBColor.h"
#include "gui/framework/LScreens.h"
#include "gui/framework/LTextLines.h"

#include <cstdio>

namespace {

// Flags are texts whose first character is compared with '0'.
bool SettingSetAndOn(const char* section, const char* name)
{
    char text[260] = {};
    LSettingsGetString(section, name, "", text);
    return text[0] != '\0' && text[0] != '0';
}

// Only a text starting with '0' is off, so a missing setting is not off. This is why it is not
// simply the negation of SettingSetAndOn.
bool SettingIsOff(const char* section, const char* name)
{
    char text[260] = {};
    LSettingsGetString(section, name, "", text);
    return text[0] == '0';
}

// One diagram's picture id, its three captions from left to right, and the left edge of each
// caption before scaling.
struct DiagramLayout
{
    int picture;
    const char* captions[3];
    int captionX[3]; // pixels at scale 1
};

// ShowDiagram finds the entry by picture id. An id not listed here, such as kDiagramNone, clears
// the picture and the captions.
constexpr DiagramLayout kDiagrams[] = {
    {kDiagramCassette,
     {"Cassette Player with Amplifier", "Sound Card's Audio Jack", "Quorin"},
     {11, 183, 303}},
    {kDiagramViaAmp, {"Record Player", "Amplifier", "Sound Card's Audio Jack"}, {11, 163, 320}},
    {kDiagramDirectPhono, {"Record Player", "Sound Card's Audio Jack", "Quorin"}, {11, 183, 303}},
};

} // namespace

RecordingSourcePage::RecordingSourcePage(WizardRun& run) : run_(run) {}

RecordingSourcePage::~RecordingSourcePage()
{
    // This runs in the destructor body, so it happens before the page's members, image_ among
    // them, are destroyed.
    imageControl_.Destroy();
}

const LDialogTemplate* RecordingSourcePage::Template()
{
    // Built once on the first call; every later call returns the same pointer.
    static const LDialogTemplate dialogTemplate{kWizardPageWidth, 504, "Quorin Wizard", true,
                                                WizardPageBuilder<RecordingSourcePage>};
    return &dialogTemplate;
}

void RecordingSourcePage::Layout()
{
    WizardAddText(this, kSourceIntro,
                  "This wizard will take you step by step through the recording process and will help you "
                  "choose settings to optimize your recordings.",
                  18, 14, 604, 38);
    WizardAddText(this, kSourceQuestion, "Are you converting records or tapes?", 18, 64, 604, 21);
    AddRadioButton(kSourceTapes, "Cassettes or Tapes", 1);
    WizardPlace(this, kSourceTapes, 18, 90, 604, 21);
    AddRadioButton(kSourceVinyl, "Vinyl Records", 1);
    WizardPlace(this, kSourceVinyl, 18, 116, 604, 21);
    AddGroupBox(kSourceConnectionGroup, "Connection Mode");
    WizardPlace(this, kSourceConnectionGroup, 38, 142, 289, 112);
    AddRadioButton(kSourceViaAmp, "Via amp or pre-amp", 2);
    WizardPlace(this, kSourceViaAmp, 50, 168, 263, 21);
    AddRadioButton(kSourceDirect, "Direct phono to computer", 2);
    WizardPlace(this, kSourceDirect, 50, 194, 263, 21);
    AddGroupBox(kSourceSpeedGroup, "Recording Speed");
    WizardPlace(this, kSourceSpeedGroup, 333, 142, 289, 108);
    AddRadioButton(kSourceSpeedNormal, "33/45/78 RPM", 3);
    WizardPlace(this, kSourceSpeedNormal, 345, 168, 263, 21);
    AddRadioButton(kSourceSpeed33At45, "33 RPM played at 45 RPM", 3);
    WizardPlace(this, kSourceSpeed33At45, 345, 194, 263, 21);
    AddRadioButton(kSourceSpeed78At45, "78 RPM played at 45 RPM", 3);
    WizardPlace(this, kSourceSpeed78At45, 345, 220, 263, 21);
    const double s = GetScaleFactor();
    // The separator is placed in scaled pixels, so each coordinate is multiplied by the scale
    // factor here and truncated.
    AddSeparator(kSourceSeparator, static_cast<int>(18 * s), static_cast<int>(264 * s),
                 static_cast<int>(604 * s));
    LAddPaintControl(this, kSourceDiagram);
    WizardPlace(this, kSourceDiagram, 18, 274, 360, 127);
    // These x values and the row at 437 are only a starting place. ShowDiagram moves each caption
    // under the diagram and keeps only its width and height.
    const int captionX[3] = {18, 221, 424};
    for (int i = 0; i < 3; ++i) {
        AddStaticTextEmpty(kSourceCaption1 + i);
        SetStaticTextStyle(kSourceCaption1 + i, 0, 1);
        WizardPlace(this, kSourceCaption1 + i, captionX[i], 437, 128, 55);
    }
}

void RecordingSourcePage::OnCreate()
{
    SetStaticTextRGB(kSourceQuestion, LRGBColor::FromRGB8(0, 0, 255));
    // Without "SelectedOnce", neither source radio is checked, so CanOK keeps the user here until
    // one is picked.
    if (SettingSetAndOn("RecordingSource", "SelectedOnce")) {
        // Vinyl is chosen unless the stored Vinyl text starts with '0', so a missing Vinyl entry
        // restores as records.
        SetCheck(SettingIsOff("RecordingSource", "Vinyl") ? kSourceTapes : kSourceVinyl, true);
        CheckConnectionFromSettings();
    }
    // The stored speed checks kSourceSpeedNormal + speed, which relies on the three speed ids
    // being consecutive: 2 checks the 78-at-45 radio. A value outside 0 to 2 checks none.
    const int speed = LSettingsGetInt("RecordingSource", "RecordingSpeed", 0);
    for (int i = 0; i < 3; ++i)
        SetCheck(kSourceSpeedNormal + i, i == speed);
    imageControl_.Attach(this, kSourceDiagram);
    imageControl_.SetAlternateDrawMode();
    // Vinyl with neither connection checked falls through to kDiagramNone.
    if (GetCheck(kSourceTapes))
        ShowDiagram(kDiagramCassette);
    else if (GetCheck(kSourceVinyl) && GetCheck(kSourceViaAmp))
        ShowDiagram(kDiagramViaAmp);
    else if (GetCheck(kSourceVinyl) && GetCheck(kSourceDirect))
        ShowDiagram(kDiagramDirectPhono);
    else
        ShowDiagram(kDiagramNone);
}

void RecordingSourcePage::CheckConnectionFromSettings()
{
    // Direct is chosen only when Amp starts with '0'; a missing Amp entry means via amp.
    SetCheck(SettingIsOff("RecordingSource", "Amp") ? kSourceDirect : kSourceViaAmp, true);
}

void RecordingSourcePage::ShowDiagram(int picture)
{
    diagram_ = picture;
    const DiagramLayout* diagram = nullptr;
    for (const DiagramLayout& d : kDiagrams)
        if (d.picture == picture)
            diagram = &d;
    if (diagram == nullptr) {
        image_.Release();
        imageControl_.SetImage(&image_);
        for (int i = 0; i < 3; ++i)
            SetControlText(kSourceCaption1 + i, "");
        return;
    }
    char name[16];
    // The picture resource is named by the picture id written in decimal.
    std::snprintf(name, sizeof name, "%d", picture);
    image_.LoadResourceOfType(name);
    imageControl_.SetImage(&image_);
    int x = 0, y = 0, w = 0, h = 0;
    GetControlRect(kSourceDiagram, &x, &y, &w, &h);
    const double s = GetScaleFactor();
    for (int i = 0; i < 3; ++i) {
        const int id = kSourceCaption1 + i;
        int cx = 0, cy = 0, cw = 0, ch = 0;
        GetControlRect(id, &cx, &cy, &cw, &ch);
        SetControlText(id, LBreakTextIntoLines(this, diagram->captions[i], cw).c_str());
        // Each caption sits 5 scaled pixels below the diagram's bottom edge, at its table x times
        // the scale. At scale 1.5, an x of 183 becomes 274 and the gap becomes 7.
        SetControlRect(id, static_cast<int>(diagram->captionX[i] * s), y + h + static_cast<int>(5 * s), cw,
                       ch);
    }
}

void RecordingSourcePage::UpdateControls()
{
    const bool vinyl = GetCheck(kSourceVinyl);
    for (int id : {kSourceViaAmp, kSourceDirect, kSourceSpeedNormal, kSourceSpeed33At45, kSourceSpeed78At45})
        EnableControl(id, vinyl);
}

void RecordingSourcePage::OnCommand(int command, int extra)
{
    switch (command) {
    case kSourceTapes:
        // The handler acts only when the radio ends up checked.
        if (GetCheck(kSourceTapes)) {
            LSettingsSetString("RecordingSource", "SelectedOnce", "1");
            ShowDiagram(kDiagramCassette);
        }
        break;
    case kSourceVinyl:
        if (GetCheck(kSourceVinyl)) {
            LSettingsSetString("RecordingSource", "SelectedOnce", "1");
            // When vinyl is picked for the first time with no connection checked, the stored Amp
            // choice is applied first, so a connection diagram can be chosen.
            if (!GetCheck(kSourceViaAmp) && !GetCheck(kSourceDirect))
                CheckConnectionFromSettings();
            ShowDiagram(GetCheck(kSourceViaAmp) ? kDiagramViaAmp : kDiagramDirectPhono);
        }
        break;
    case kSourceViaAmp:
        ShowDiagram(kDiagramViaAmp);
        break;
    case kSourceDirect:
        ShowDiagram(kDiagramDirectPhono);
        break;
    // Other commands go to the base class and return here, skipping the refresh below.
    default:
        LWizardPage::OnCommand(command, extra);
        return;
    }
    // Controls are refreshed only while the page is visible.
    if (IsVisible())
        UpdateControls();
}

bool RecordingSourcePage::CanOK()
{
    if (!GetCheck(kSourceVinyl) && !GetCheck(kSourceTapes)) {
        lastTip_ = "Please select if you are converting records or tapes";
        // Made here: the tip belongs to the wizard's window, which holds
        // the page only once it is shown.
        CreateTooltip();
        // The tip points just inside the radio's lower edge, under its
        // button, so that it names the choice without hiding the two radios.
        double x = 0, y = 0;
        // When no origin is found, no tip is shown, but Next is still refused.
        if (LGetDropDownOrigin(GetControl(kSourceVinyl), &x, &y)) {
            const double s = GetScaleFactor();
            // The origin is scaled and rounded to the nearest pixel, then moved 8 pixels right.
            ShowBubbleTipAt(static_cast<int>(x * s + 0.5) + 8, static_cast<int>(y * s + 0.5),
                            lastTip_.c_str());
        }
        return false;
    }
    // Settings are written only when the page is accepted; changes made before Cancel are not
    // stored, except "SelectedOnce".
    LSettingsSetString("RecordingSource", "Vinyl", GetCheck(kSourceVinyl) ? "1" : "0");
    LSettingsSetString("RecordingSource", "Amp", GetCheck(kSourceViaAmp) ? "1" : "0");
    // The stored speed uses the numbering OnCreate reads back: 1 for 33 at 45, 2 for 78 at 45,
    // otherwise 0. It is written even for tapes.
    LSettingsSetString("RecordingSource", "RecordingSpeed",
                       GetCheck(kSourceSpeed33At45)   ? "1"
                       : GetCheck(kSourceSpeed78At45) ? "2"
                                                      : "0");
    return true;
}

void RecordingSourcePage::OnHelp()
{
    LOpenHelpTopic("recordingsource");
}

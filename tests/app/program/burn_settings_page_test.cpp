// The burn settings page and the data-disc options offscreen, on drives
// QUORIN_DRIVES names: what they show for the disc in the drive, what OK
// stores, and that Cancel stores nothing but the drive shown.

#include "app/program/PreferencesTestSupport.h"
#include "app/program/burn/LBurnCommands.h"
#include "app/program/burn/LBurnSettingsPage.h"
#include "app/program/burn/LDataDiscTypeDialog.h"
#include "app/program/preferences/FormatSettings.h"
#include "burn/disc/LMediaType.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace quorin::test;

namespace {

class BurnSettingsPageTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        LInstallProgramDriveScan();
    }
    void TearDown() override
    {
        // Unset before the reload so the next test starts from the drive list without
        // QUORIN_DRIVES instead of this test's fake drives.
        unsetenv("QUORIN_DRIVES");
        LReloadProgramDrives();
    }
    static void UseDrives(const char* specs)
    {
        // The third argument 1 replaces a value set by an earlier call in the same test, and the
        // reload follows so the new specs are in force before any page is opened.
        setenv("QUORIN_DRIVES", specs, 1);
        LReloadProgramDrives();
    }

    // Load runs before the page is built so the page shows what the test stored; a failed template
    // build is reported with EXPECT, so the page is still returned and shown.
    std::unique_ptr<LBurnAudioDialog> Open(LBurnPageSettings& settings)
    {
        settings.Load();
        auto page = std::make_unique<LBurnAudioDialog>(settings);
        EXPECT_TRUE(page->CreateFromTemplate(LBurnAudioDialog::Template()));
        page->ShowModeless(nullptr, LPlacementCenterOnScreen);
        return page;
    }

    // Copies every entry of pull-down id, in order, through a zeroed 260-byte buffer, so each text
    // must fit in 259 characters plus its terminator.
    static std::vector<std::string> Items(LWindow& window, int id)
    {
        std::vector<std::string> items;
        for (int i = 0; i < window.GetPullDownItemCount(id); ++i) {
            char text[260] = {};
            window.GetPullDownItemText(id, i, text);
            items.push_back(text);
        }
        return items;
    }

    static std::string Setting(const char* section, const char* name)
    {
        char text[260] = {};
        LSettingsGetString(section, name, "<none>", text);
        return text;
    }
};

} // namespace

TEST_F(BurnSettingsPageTest, SpeedsAreCountedInTheUnitOfTheDisc)
{
    struct Case
    {
        uint32_t media;
        uint32_t unit;
    };
    // The 1x speed of each disc family in kB/s: 177 for the CD kinds, 1385 for the DVD kinds, 4495
    // for HD DVD and Blu-ray; kMediaNoDisc maps to 1, not 0.
    const Case cases[] = {{kMediaCdR, 177},        {kMediaCdRom, 177},   {kMediaDvdR, 1385},
                          {kMediaDvdPlusRw, 1385}, {kMediaDvdRom, 1385}, {kMediaHdDvdR, 4495},
                          {kMediaBdR, 4495},       {kMediaBdRe, 4495},   {kMediaNoDisc, 1}};
    // Checked after the loop: (17980 + 20) / 4495 = 18000 / 4495 truncates to 4, while the DVD
    // unit would give 17980 / 1385, which truncates to 12.
    for (const Case& c : cases)
        EXPECT_EQ(LBurnSpeedUnit(c.media), c.unit) << c.media;
    // A 4x Blu-ray drive (17980 kB/s) reads 4x, not 12x.
    EXPECT_EQ((17980 + 20) / LBurnSpeedUnit(kMediaBdRe), 4u);
}

TEST_F(BurnSettingsPageTest, TheDriveTheDiscAndItsSpeedsAreShown)
{
    // One fake drive holds a CD-R and the other no disc; both report the same name, so the list
    // has two identical entries.
    UseDrives("fake:media=cdr;fake:media=none");
    LSettingsSetString("RecordingPage", "TotalTime", "0:05:00.00");
    LSettingsSetString("OutputFormat", "OutputFormatNum", "4");
    // Speed is stored as ten times the multiplier, so 240 must come back selected as 24x.
    LSettingsSetString("CDRecorder", "Speed", "240");
    LBurnPageSettings settings;
    auto page = Open(settings);
    // The same rounding as above gives the ends of the speed list: (706 + 20) / 177 = 4 and (7056
    // + 20) / 177 = 39, with [MAX] as the first entry.
    EXPECT_EQ(Items(*page, LBurnSettingsPage::kDriveList),
              (std::vector<std::string>{"QUORIN Fake CD/DVD Writer", "QUORIN Fake CD/DVD Writer"}));
    // The fake's speeds 706 to 7056 kB/s in CD units.
    EXPECT_EQ(Items(*page, LBurnSettingsPage::kSpeedList),
              (std::vector<std::string>{"[MAX]", "4x", "8x", "16x", "24x", "39x"}));
    char text[260] = {};
    page->GetPullDownSelectedText(LBurnSettingsPage::kSpeedList, text);
    EXPECT_STREQ(text, "24x");
    page->GetControlText(LBurnSettingsPage::kCapacityText, text);
    EXPECT_STREQ(text, "1:19:57.96");
    page->GetControlText(LBurnSettingsPage::kTotalText, text);
    EXPECT_STREQ(text, "0:05:00.00");

    // The second drive has no disc: only the drive's fastest.
    page->SelectPullDownItem(LBurnSettingsPage::kDriveList, 1);
    // Sent after the selection, as a user's pick would be, so the speed list and capacity are
    // rebuilt for drive 1.
    page->SendCommand(LBurnSettingsPage::kDriveChanged);
    EXPECT_EQ(Items(*page, LBurnSettingsPage::kSpeedList), (std::vector<std::string>{"[MAX]"}));
    page->GetControlText(LBurnSettingsPage::kCapacityText, text);
    EXPECT_STREQ(text, "No Disc in Drive");

    // A data disc turns the label and its settings on.
    EXPECT_FALSE(page->IsControlEnabled(LBurnSettingsPage::kLabel));
    page->SetCheck(LBurnSettingsPage::kDataDiscCheck, true);
    // The check is set and then its command is sent, which is what enables the label and the data
    // settings.
    page->SendCommand(LBurnSettingsPage::kDataDiscCheck);
    EXPECT_TRUE(page->IsControlEnabled(LBurnSettingsPage::kLabel));
    EXPECT_TRUE(page->IsControlEnabled(LBurnSettingsPage::kDataSettings));
    // Cancel closes the page without storing the speed or data-disc choice made here.
    page->EndDialog(kCommandCancel);
}

// The files' part is counted in the unit of the disc to be burnt, whatever
// the output format: an audio CD of MP3 files shows playing time against
// the CD's playing time, a data disc bytes against its free bytes.
TEST_F(BurnSettingsPageTest, TheTotalAndTheCapacityAreInTheUnitOfTheDiscChosen)
{
    UseDrives("fake:media=cdr");
    LSettingsSetString("RecordingPage", "TotalTime", "0:05:00.00");
    // 6805504 bytes is 6.49 MB at 1048576 bytes per MB, shown with a leading space as " 6.49 MB".
    LSettingsSetString("RecordingPage", "TotalSize", "6805504");
    LSettingsSetString("OutputFormat", "OutputFormatNum", "1");
    struct Case
    {
        bool data;
        const char* total;
        const char* capacity;
    };
    // The third case repeats the first, so unchecking the data disc must bring back playing time
    // instead of keeping the MB text.
    const Case cases[] = {
        {false, "0:05:00.00", "1:19:57.96"},
        {true, " 6.49 MB", "702.83 MB"},
        {false, "0:05:00.00", "1:19:57.96"},
    };
    LBurnPageSettings settings;
    auto page = Open(settings);
    for (const Case& c : cases) {
        page->SetCheck(LBurnSettingsPage::kDataDiscCheck, c.data);
        page->SendCommand(LBurnSettingsPage::kDataDiscCheck);
        char text[260] = {};
        page->GetControlText(LBurnSettingsPage::kTotalText, text);
        EXPECT_STREQ(text, c.total) << c.data;
        page->GetControlText(LBurnSettingsPage::kCapacityText, text);
        EXPECT_STREQ(text, c.capacity) << c.data;
    }
    // The status bar keeps the output format's unit.
    EXPECT_EQ(Setting("CD", "Capacity"), "702.83 MB");
    // The loop ended on an audio case, yet CD/Capacity, checked just above, still holds MB text.
    page->EndDialog(kCommandCancel);
}

// A DVD takes no audio CD: its free space is not told as hours of CD audio
// (an emulated DVD+RW once showed "8:30:01.39"), for an audio CD the page
// and the status bar's text say that the disc is not a CD; for a data disc
// its megabytes stand.
TEST_F(BurnSettingsPageTest, ADiscThatIsNoCdIsToldAsSuchForAnAudioCd)
{
    // The emulated drive's image lives under the temporary home, so each run has a file of its
    // own.
    const std::string image = home_.Path("dvd.img");
    // The profile makes the emulated drive hold a DVD+RW; the temporary string behind c_str()
    // lives until UseDrives returns.
    UseDrives(("emulated:" + image + ",profile=dvd+rw").c_str());
    LSettingsSetString("OutputFormat", "OutputFormatNum", "4");
    LBurnPageSettings settings;
    auto page = Open(settings);
    // Audio, data, then audio again: the switch back must restore the not-a-CD text rather than
    // keep the data case's megabytes.
    const struct
    {
        bool data;
        bool notCd;
    } cases[] = {{false, true}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        page->SetCheck(LBurnSettingsPage::kDataDiscCheck, c.data);
        page->SendCommand(LBurnSettingsPage::kDataDiscCheck);
        char text[260] = {};
        page->GetControlText(LBurnSettingsPage::kCapacityText, text);
        if (c.notCd)
            EXPECT_STREQ(text, kNotACdCapacityText);
        else
            EXPECT_NE(std::string(text).find(" MB"), std::string::npos) << text;
    }
    // The loop ended on an audio case, and the stored capacity holds the same not-a-CD text the
    // page showed.
    EXPECT_EQ(Setting("CD", "Capacity"), kNotACdCapacityText);
    char status[260] = {};
    LBurnDiscCapacityText(status, true);
    EXPECT_STREQ(status, kNotACdCapacityText);
    page->EndDialog(kCommandCancel);

    // A CD in the same drive is told in playing time.
    UseDrives(("emulated:" + home_.Path("cd.img") + ",profile=cdr,blocks=500").c_str());
    // 500 blocks at the CD's 75 blocks per second is 6.67 seconds, hence 0:00:06.67; only the
    // status text is read here, since the page was closed before the drives changed.
    LBurnDiscCapacityText(status, true);
    EXPECT_STREQ(status, "0:00:06.67");
}

TEST_F(BurnSettingsPageTest, CancelStoresNothingAndOkStoresThePage)
{
    UseDrives("fake:media=cdr;fake:media=cdrw");
    LSettingsSetString("CDRecorder", "CDDrive", "0");
    // 65535 is what the [MAX] entry stores, as the third block below shows.
    LSettingsSetString("CDRecorder", "Speed", "65535");
    {
        LBurnPageSettings settings;
        auto page = Open(settings);
        page->SelectPullDownItem(LBurnSettingsPage::kDriveList, 1);
        page->SendCommand(LBurnSettingsPage::kDriveChanged);
        // A refresh on the second drive comes before Cancel too; the only trace it may leave is
        // the drive index.
        page->SendCommand(LBurnSettingsPage::kRefresh);
        page->SetControlText(LBurnSettingsPage::kLabel, "Changed");
        // Sent as a command rather than through EndDialog, so the page's own Cancel handling runs.
        page->SendCommand(kCommandCancel);
        // The drive shown is saved as soon as the page looks at it: an erase
        // from the page acts on it, whatever way the page then closes.
        EXPECT_EQ(Setting("CDRecorder", "CDDrive"), "1");
        EXPECT_EQ(Setting("CDRecorder", "Speed"), "65535");
        EXPECT_EQ(Setting("CDRecorder", "CDLabel"), "<none>");
    }
    {
        LBurnPageSettings settings;
        auto page = Open(settings);
        page->SelectPullDownItem(LBurnSettingsPage::kDriveList, 1);
        page->SendCommand(LBurnSettingsPage::kDriveChanged);
        // Chosen by text, so the check does not depend on the item's index on drive 1.
        page->SelectPullDownText(LBurnSettingsPage::kSpeedList, "24x");
        page->SetCheck(LBurnSettingsPage::kDataDiscCheck, true);
        page->SendCommand(LBurnSettingsPage::kDataDiscCheck);
        page->SetControlText(LBurnSettingsPage::kLabel, "Side A");
        page->SendCommand(kCommandOK);
        EXPECT_EQ(Setting("CDRecorder", "CDDrive"), "1");
        // 24x is stored as 240, ten times the multiplier.
        EXPECT_EQ(Setting("CDRecorder", "Speed"), "240");
        EXPECT_EQ(Setting("CDRecorder", "CDLabel"), "Side A");
        // The data-disc check is stored in two keys at once: Internal as 1 and BurnAudioCD as 0.
        EXPECT_EQ(Setting("CDRecorder", "Internal"), "1");
        EXPECT_EQ(Setting("OutputFormat", "BurnAudioCD"), "0");
    }
    {
        // Opened again on the same drive and disc, the page shows 24x.
        LBurnPageSettings settings;
        auto page = Open(settings);
        char text[260] = {};
        page->GetPullDownSelectedText(LBurnSettingsPage::kSpeedList, text);
        EXPECT_STREQ(text, "24x");
        // Item 0 is [MAX], and OK stores it as 65535.
        page->SelectPullDownItem(LBurnSettingsPage::kSpeedList, 0);
        page->SendCommand(kCommandOK);
        EXPECT_EQ(Setting("CDRecorder", "Speed"), "65535");
    }
}

TEST_F(BurnSettingsPageTest, TheDataDiscOptionsAreStoredOnOkOnly)
{
    // Both passes must open on type 1; ok is 0 on the first pass, which cancels, and 1 on the
    // second, which accepts.
    LSettingsSetString("OutputFormat", "DataCDType", "1");
    for (int ok = 0; ok < 2; ++ok) {
        LDataDiscTypeDialog dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate(LDataDiscTypeDialog::Template()));
        dialog.ShowModeless(nullptr, LPlacementCenterOnScreen);
        EXPECT_EQ(dialog.GetPullDownSelection(LDataDiscTypeDialog::kTypeList), 1);
        // With type 1 the re-encode-others check is on and format settings is enabled; switching
        // to type 2 then disables both format settings and the re-encode-all choice.
        EXPECT_TRUE(dialog.GetCheck(LDataDiscTypeDialog::kReencodeOthers));
        EXPECT_TRUE(dialog.IsControlEnabled(LDataDiscTypeDialog::kFormatSettings));
        dialog.SelectPullDownItem(LDataDiscTypeDialog::kTypeList, 2);
        dialog.SendCommand(LDataDiscTypeDialog::kTypeChanged);
        EXPECT_FALSE(dialog.IsControlEnabled(LDataDiscTypeDialog::kReencodeAll));
        EXPECT_FALSE(dialog.IsControlEnabled(LDataDiscTypeDialog::kFormatSettings));
        dialog.SendCommand(ok ? kCommandOK : kCommandCancel);
        // Cancel keeps the 1 set above, while OK stores the 2 chosen.
        EXPECT_EQ(Setting("OutputFormat", "DataCDType"), ok ? "2" : "1");
        // Reset after Cancel, so a Cancel that wrongly stored 2 does not also break the OK pass's
        // opening checks.
        if (!ok)
            LSettingsSetString("OutputFormat", "DataCDType", "1");
    }
}

TEST_F(BurnSettingsPageTest, FormatSettingsOpensTheOptionsOfTheChosenFormat)
{
    // Type 1 opens the MP3 options and type 0 the Wave format dialog; no kTypeChanged is sent, so
    // the selection alone must decide which one opens.
    const struct
    {
        int type;
        const char* title;
    } cases[] = {{1, "MP3 Encoder Options"}, {0, "Select Wave File Format"}};
    for (const auto& c : cases) {
        LDataDiscTypeDialog dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate(LDataDiscTypeDialog::Template()));
        dialog.ShowModeless(nullptr, LPlacementCenterOnScreen);
        dialog.SelectPullDownItem(LDataDiscTypeDialog::kTypeList, c.type);
        std::string title;
        // The options dialog is modal, so SendCommand below returns only once it closes; the timer
        // fires inside that dialog's event loop after 300 ms, records the title and closes it, and
        // if no modal widget is active then, title stays empty and the check fails.
        QTimer::singleShot(300, [&title] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                title = modal->windowTitle().toStdString();
                modal->close();
            }
        });
        dialog.SendCommand(LDataDiscTypeDialog::kFormatSettings);
        EXPECT_EQ(title, c.title);
        dialog.SendCommand(kCommandCancel);
    }
}

TEST_F(BurnSettingsPageTest, HelpOpensTheTopicOfEachWindow)
{
    LBurnPageSettings settings;
    auto page = Open(settings);
    ASSERT_TRUE(page->HasControl(kCommandHelp));
    page->SendCommand(kCommandHelp);
    // Each window has its own topic: cdburnsettings for the page and burningcds for the data-disc
    // dialog.
    EXPECT_STREQ(LLastHelpTopic(), "cdburnsettings");
    page->SendCommand(kCommandCancel);

    LDataDiscTypeDialog dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(LDataDiscTypeDialog::Template()));
    dialog.ShowModeless(nullptr, LPlacementCenterOnScreen);
    ASSERT_TRUE(dialog.HasControl(kCommandHelp));
    dialog.SendCommand(kCommandHelp);
    EXPECT_STREQ(LLastHelpTopic(), "burningcds");
    // Help must leave the dialog open; the streamed text names the failure if it does not.
    EXPECT_TRUE(dialog.IsVisible()) << "Help closed the dialog";
    dialog.SendCommand(kCommandCancel);
}

namespace {
// Probes for SetMp3EncoderProbeForTesting, answering that the encoder is found and that it is not.
bool EncoderLoads()
{
    return true;
}
bool EncoderMissing()
{
    return false;
}
} // namespace

TEST_F(BurnSettingsPageTest, OkWithMp3ChosenNeedsTheMp3Encoder)
{
    // Boxes shown during the test are counted through Seen(), and a reply queued with Queue
    // answers the next box.
    BoxAnswerer boxes;
    // Only MP3 (type 1) with the encoder missing is refused; Wave (0) and type 2 pass without the
    // encoder, and MP3 with a loadable encoder passes with no box.
    const struct
    {
        bool (*probe)();
        int type;
        bool accepted;
    } cases[] = {
        {EncoderMissing, 1, false}, // stays open and says where the encoder comes from
        {EncoderMissing, 0, true},  // Wave needs no encoder
        {EncoderMissing, 2, true},
        {EncoderLoads, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetMp3EncoderProbeForTesting(c.probe);
        // Each case starts from type 2, so a refused OK can be seen to keep it.
        LSettingsSetString("OutputFormat", "DataCDType", "2");
        // Seen() builds up across cases, so each case counts only the boxes added after this
        // point.
        const size_t boxesBefore = boxes.Seen().size();
        // The offer to download the encoder is declined.
        if (!c.accepted)
            boxes.Queue("Cancel");
        LDataDiscTypeDialog dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate(LDataDiscTypeDialog::Template()));
        dialog.ShowModeless(nullptr, LPlacementCenterOnScreen);
        dialog.SelectPullDownItem(LDataDiscTypeDialog::kTypeList, c.type);
        dialog.SendCommand(LDataDiscTypeDialog::kTypeChanged);
        // OK is sent after kTypeChanged, so the encoder check runs on the newly chosen type.
        dialog.SendCommand(kCommandOK);
        EXPECT_EQ(dialog.IsVisible(), !c.accepted);
        EXPECT_EQ(Setting("OutputFormat", "DataCDType"), c.accepted ? std::to_string(c.type) : "2");
        if (c.accepted) {
            EXPECT_EQ(boxes.Seen().size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.Seen().size(), boxesBefore + 1);
            // The box names the libmp3lame0 package as where the encoder comes from.
            EXPECT_NE(boxes.Last().find("libmp3lame0"), std::string::npos) << boxes.Last();
            // A refused OK leaves the dialog open, so it is cancelled here before the next case.
            dialog.SendCommand(kCommandCancel);
        }
    }
    // nullptr replaces the last case's EncoderLoads, so it does not carry into later tests.
    SetMp3EncoderProbeForTesting(nullptr);
}

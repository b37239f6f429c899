// Burning from the real main window: Burn (2011) through the "Burn Audio"
// page's OK to the deferred burn of the files, the erase message (114) and
// the disc's capacity in the status bar, on drives QUORIN_DRIVES names.

#include "app/program/LProgramCommands.h"
#include "app/program/LongMp3TestSupport.h"
#include "app/program/MainDialog.h"
#include "app/program/burn/LBurnCommands.h"
#include "app/program/burn/LBurnSettingsPage.h"
#include "app/program/wizard/WizardRun.h"
#include "app/queue/ProcessQueueWorker.h"
#include "burn/disc/LBurnOptions.h"
#include "burn/disc/LProgramDrives.h"
#include "foundation/dates/LDurationText.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

using namespace quorin::test;

namespace {

class BurnMainDialog : public MainDialog
{
public:
    explicit BurnMainDialog(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~BurnMainDialog() override
    {
        if (IsWindow() && !IsClosed()) {
            answers.assign(3, 1);
            QueryQuit();
        }
    }
    // The wizard runs only where a test gives its pages.
    void OpenRecordingWizard() override
    {
        if (wizardPages)
            MainDialog::OpenRecordingWizard();
    }
    int RunWizardPages(WizardRun& run) override { return wizardPages(run); }
    int Ask(const char* text, const char*, const char*, const char*, int, int) override
    {
        questions.push_back(text);
        if (onQuestion)
            onQuestion(text);
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Tell(const char* text, const char*, int) override { told.push_back(text); }
    // The real page, confirmed as a user would with OK; onPage acts on it
    // first when set.
    bool RunBurnAudioDialog() override
    {
        ++burnDialogs;
        LBurnPageSettings settings;
        settings.Load();
        settings.eraseDisc = [this] { OnNotify(kMainMsgEraseDisc, nullptr, 0); };
        LBurnAudioDialog page(settings);
        if (!page.CreateFromTemplate(LBurnAudioDialog::Template()))
            return false;
        page.ShowModeless(this, LPlacementCenterOnParent);
        if (onPage)
            onPage(page);
        if (cancelPage)
            return !page.SendCommand(kCommandCancel);
        return page.SendCommand(kCommandOK);
    }
    int ChooseBurnFiles() override { return kBurnSelectedFiles; }
    bool AskBurnAnother(const char* message) override
    {
        offers.push_back(message);
        return anotherCopies-- > 0;
    }

    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> told;
    std::vector<std::string> offers;
    int burnDialogs = 0;
    int anotherCopies = 0; // "Burn Another" answers before "Close"
    std::function<void(const std::string&)> onQuestion;
    std::function<void(LBurnAudioDialog&)> onPage;
    bool cancelPage = false; // the page is left with Cancel, not OK
    std::function<int(WizardRun&)> wizardPages;
};

class MainWindowBurnTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is needed (make deps installs it)";
        LInstallProgramDriveScan();
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
        LSettingsSetString("Settings", "NormalizeLevel", "0");
    }
    void TearDown() override
    {
        window_.reset();
        unsetenv("QUORIN_DRIVES");
        LReloadProgramDrives();
    }
    static void UseDrives(const std::string& specs)
    {
        setenv("QUORIN_DRIVES", specs.c_str(), 1);
        LReloadProgramDrives();
    }
    BurnMainDialog& Open(int rows)
    {
        window_ = std::make_unique<BurnMainDialog>(worker_);
        EXPECT_TRUE(window_->CreateMainWindow());
        window_->SetCharacterCell(2, 4, window_->GetScaleFactor());
        window_->InitMainWindow();
        EXPECT_TRUE(PumpUntil([&] { return window_->RowCount() == rows && !window_->IsTimerSet(4); }));
        return *window_;
    }
    void Tone(const char* name, double seconds)
    {
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(out_.Path(name)) + " synth " +
                             std::to_string(seconds) + " sine 440 vol 0.5"),
                  0);
    }

    TempDir out_;
    TempDir elsewhere_;
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
    std::unique_ptr<BurnMainDialog> window_;
};

} // namespace

TEST_F(MainWindowBurnTest, BurnAudioBurnsTheListAfterThePageIsConfirmed)
{
    const std::string dump = elsewhere_.Path("OUT.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    Tone("one.wav", 4.0);
    Tone("two.wav", 4.0);
    BurnMainDialog& window = Open(2);
    // No row selected: "Burn All", then the page, then "Continue".
    window.answers = {1, 1};
    window.SendCommand(kCmdBurnAudioCd);
    EXPECT_EQ(window.burnDialogs, 1);
    ASSERT_TRUE(PumpUntil([&] { return !window.offers.empty() || !window.told.empty(); }, 20000));
    ASSERT_TRUE(window.told.empty()) << window.told[0];
    ASSERT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(window.questions[1].rfind("Commence burning to disc?", 0), 0u);
    EXPECT_NE(window.offers[0].find("Total Files Burned: 2."), std::string::npos);
    // Two tracks of 4 s with a 2 s pause after the first.
    EXPECT_EQ(ReadFileBytes(dump).size(), static_cast<size_t>(300 + 150 + 300) * 2352);
    char burnNow[8] = {};
    LSettingsGetString("OutputFormat", "BurnCDNow", "", burnNow);
    EXPECT_STREQ(burnNow, "0");
}

// Burn Another from the main window asks for the next disc, names the CD-R
// just burned when it is still in the drive, and asks "Commence burning" as
// the first burn did before the copy goes on the blank disc put in.
TEST_F(MainWindowBurnTest, BurnAnotherAsksForTheNextDiscAndToCommenceBeforeItBurns)
{
    const std::string dump = elsewhere_.Path("COPY.raw");
    UseDrives("fake:media=cdr");
    Tone("one.wav", 4.0);
    BurnMainDialog& window = Open(1);
    window.anotherCopies = 1;
    int nextDiscAsks = 0;
    window.onQuestion = [&](const std::string& text) {
        // The second time the user puts a blank disc in.
        if (text.find(kBurnNextDiscText) != std::string::npos && ++nextDiscAsks == 2)
            UseDrives("fake:media=cdr,dump=" + dump);
    };
    // "Burn All", "Continue"; "Continue" twice for the next disc; "Continue".
    window.answers = {1, 1, 1, 1, 1};
    window.SendCommand(kCmdBurnAudioCd);
    ASSERT_TRUE(PumpUntil([&] { return window.offers.size() == 2 || !window.told.empty(); }, 30000))
        << window.offers.size() << " offers, " << window.questions.size()
        << " questions, the last: " << (window.questions.empty() ? "" : window.questions.back());
    ASSERT_TRUE(window.told.empty()) << window.told[0];
    ASSERT_EQ(window.questions.size(), 5u);
    EXPECT_EQ(window.questions[1].rfind("Commence burning to disc?", 0), 0u) << window.questions[1];
    EXPECT_EQ(window.questions[2], kBurnNextDiscText);
    EXPECT_EQ(window.questions[3],
              std::string("The disc in the drive already holds data and cannot be erased. ") +
                  kBurnNextDiscText);
    EXPECT_EQ(window.questions[4].rfind("Commence burning to disc?", 0), 0u) << window.questions[4];
    EXPECT_EQ(ReadFileBytes(dump).size(), static_cast<size_t>(300) * 2352) << "the copy is on the new disc";
}

// The wizard's audio CD: the split page left a joined piece renamed
// "Crescendo" between two others of the side. The main list shows the
// tracks by name; the disc takes them in the order of the side (the
// shortest first here, "Crescendo" second), never "Crescendo" first. (A CD
// track lasts 4 s at least.)
TEST_F(MainWindowBurnTest, TheWizardsAudioCdTakesTheTracksInTheOrderOfTheirSide)
{
    const std::string dump = elsewhere_.Path("SIDE.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    const std::vector<std::pair<std::string, double>> side = {
        {"side1 2026-12-13 16-56-59_SPLIT_01.wav", 4.0},
        {"Crescendo.wav", 5.0},
        {"side1 2026-12-13 16-56-59_SPLIT_04.wav", 6.0},
    };
    TempDir handed;
    for (const auto& [name, seconds] : side)
        ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(handed.Path(name)) + " synth " +
                             std::to_string(seconds) + " sine 440 vol 0.5"),
                  0);
    BurnMainDialog& window = Open(0);
    window.wizardPages = [&](WizardRun& run) {
        for (const auto& track : side)
            EXPECT_TRUE(run.host->TakeFile(handed.Path(track.first).c_str())) << track.first;
        run.handedOver = true;
        LSettingsSetString("OutputFormat", "WIZARDBURN", "1");
        return 1;
    };
    window.answers = {1}; // "Continue"
    window.OpenRecordingWizard();
    ASSERT_EQ(window.RowCount(), 3);
    EXPECT_EQ(window.RowText(0), "Crescendo.wav");
    ASSERT_TRUE(PumpUntil([&] { return !window.offers.empty() || !window.told.empty(); }, 20000));
    ASSERT_TRUE(window.told.empty()) << window.told[0];
    EXPECT_NE(window.offers[0].find("Total Files Burned: 3."), std::string::npos) << window.offers[0];
    // 4 s, 5 s and 6 s, each but the last with a 2 s pause after it.
    const std::string cue = ReadFileBytes(elsewhere_.Path("SIDE.cue"));
    EXPECT_NE(cue.find("TRACK 02 AUDIO\n    INDEX 01 00:06:00"), std::string::npos) << cue;
    EXPECT_NE(cue.find("TRACK 03 AUDIO\n    INDEX 01 00:13:00"), std::string::npos) << cue;
    EXPECT_EQ(ReadFileBytes(dump).size(), static_cast<size_t>(300 + 150 + 375 + 150 + 450) * 2352);

    // A burn of the same rows later, from the list, takes the list's order
    // (on a new blank disc).
    UseDrives("fake:media=cdr,dump=" + dump);
    window.offers.clear();
    window.answers = {1, 1}; // "Burn All" when nothing is selected, "Continue"
    window.SendCommand(kCmdBurnAudioCd);
    ASSERT_TRUE(PumpUntil([&] { return !window.offers.empty() || !window.told.empty(); }, 20000));
    ASSERT_TRUE(window.told.empty()) << window.told[0];
    EXPECT_NE(ReadFileBytes(elsewhere_.Path("SIDE.cue")).find("TRACK 02 AUDIO\n    INDEX 01 00:07:00"),
              std::string::npos);
}

// The wizard's "Burn recorded audio to an audio CD" after a data disc: the
// last burn left the page's "Burn file to a Data disc" box ticked, and the
// page the wizard opened showed it so, so that its OK (Return) burnt the
// tracks as files on a data disc. The page opens for an audio CD and the
// disc is one, with its cue sheet.
TEST_F(MainWindowBurnTest, TheWizardsAudioCdIsAnAudioCdAfterADataDisc)
{
    const std::string dump = elsewhere_.Path("SIDE.raw");
    UseDrives("fake:media=cdr,dump=" + dump);
    LSettingsSetString("OutputFormat", "BurnAudioCD", "0");
    TempDir handed;
    const std::string track = handed.Path("side1 2026-12-15 03-00-05_SPLIT_01.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(track) + " synth 4 sine 440 vol 0.5"), 0);
    BurnMainDialog& window = Open(0);
    window.wizardPages = [&](WizardRun& run) {
        EXPECT_TRUE(run.host->TakeFile(track.c_str()));
        run.handedOver = true;
        LSettingsSetString("OutputFormat", "WIZARDBURN", "1");
        return 1;
    };
    bool dataBox = true;
    window.onPage = [&](LBurnAudioDialog& page) {
        dataBox = page.GetCheck(LBurnSettingsPage::kDataDiscCheck);
    };
    window.answers = {1}; // "Continue"
    window.OpenRecordingWizard();
    ASSERT_EQ(window.burnDialogs, 1);
    EXPECT_FALSE(dataBox);
    ASSERT_TRUE(PumpUntil([&] { return !window.offers.empty() || !window.told.empty(); }, 20000));
    ASSERT_TRUE(window.told.empty()) << window.told[0];
    EXPECT_NE(window.offers[0].find("Total Duration"), std::string::npos) << window.offers[0];
    EXPECT_NE(ReadFileBytes(elsewhere_.Path("SIDE.cue")).find("TRACK 01 AUDIO"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dump).size(), static_cast<size_t>(300) * 2352);
}

// However "EraseCDRW" is stored, the burn page's "Erase rewriteable
// CDs/DVDs prior to burning" box, the burn started from the list and the
// options every burn reads agree: a ticked box erases the used CD-RW in the
// drive and burns it, an unticked one leaves the disc as it is and says why
// nothing was burned. (A value that begins with '0' other than "0" once
// showed the box off while the burn start erased the disc; an absent or
// empty one left the burn's own options off under a ticked box.)
TEST_F(MainWindowBurnTest, TheEraseBoxAndTheBurnStartReadTheStoredSettingAlike)
{
    struct Case
    {
        const char* stored; // nullptr: never stored
        bool erase;
    };
    const Case cases[] = {{nullptr, true}, {"", true},    {"0", false},
                          {"1", true},     {"yes", true}, {"00", false}};
    Tone("one.wav", 4.0);
    const std::string dump = elsewhere_.Path("ERASE.raw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? "\"" + std::string(c.stored) + "\"" : std::string("absent"));
        if (c.stored != nullptr)
            LSettingsSetString("CDRecorder", "EraseCDRW", c.stored);
        else
            LSettingsDelete("CDRecorder", "EraseCDRW");
        std::remove(dump.c_str());
        UseDrives("fake:media=cdrw,state=appendable,dump=" + dump);
        BurnMainDialog& window = Open(1);

        // What the page shows; Cancel stores nothing of it.
        LBurnPageSettings settings;
        settings.Load();
        LBurnAudioDialog page(settings);
        ASSERT_TRUE(page.CreateFromTemplate(LBurnAudioDialog::Template()));
        page.ShowModeless(&window, LPlacementCenterOnParent);
        const bool ticked = page.GetCheck(LBurnSettingsPage::kEraseCheck);
        page.EndDialog(kCommandCancel);
        EXPECT_EQ(ticked, c.erase);
        LBurnOptions options;
        LLoadBurnOptions(&options);
        EXPECT_EQ(options.eraseRewritable, ticked) << "the options the burn reads";

        window.answers = {1, 1}; // "Burn All", "Continue"
        window.StartBurn(true);
        ASSERT_TRUE(PumpUntil([&] { return !window.offers.empty() || !window.told.empty(); }, 20000));
        if (ticked) {
            EXPECT_TRUE(window.told.empty()) << window.told[0];
            EXPECT_EQ(window.LastEraseResult(), 0);
            EXPECT_EQ(ReadFileBytes(dump).size(), static_cast<size_t>(300) * 2352);
        } else {
            ASSERT_EQ(window.told.size(), 1u);
            EXPECT_NE(window.told[0].find("erasing before burning is turned off"), std::string::npos)
                << window.told[0];
            EXPECT_TRUE(window.offers.empty());
            EXPECT_FALSE(PathExists(dump));
        }
        window_.reset();
    }
}

TEST_F(MainWindowBurnTest, EraseSaysWhenThereIsNoDiscAndTheStatusBarShowsTheDisc)
{
    UseDrives("fake:media=none");
    Tone("one.wav", 1.0);
    BurnMainDialog& window = Open(1);
    EXPECT_TRUE(
        PumpUntil([&] { return window.StatusText(2).find("No Disc in Drive") != std::string::npos; }, 5000))
        << window.StatusText(2);
    window.OnNotify(kMainMsgEraseDisc, nullptr, 0);
    EXPECT_EQ(window.LastEraseResult(), 14);
    EXPECT_EQ(window.told, std::vector<std::string>{"No Disc in Drive"});

    UseDrives("fake:media=cdrw,state=appendable");
    window.told.clear();
    window.SendCommand(kMainMsgDiscInserted);
    EXPECT_TRUE(
        PumpUntil([&] { return window.StatusText(2).find("Disc Already Used") != std::string::npos; }, 5000))
        << window.StatusText(2);
    window.OnNotify(kMainMsgEraseDisc, nullptr, 0);
    EXPECT_EQ(window.LastEraseResult(), 0);
    EXPECT_TRUE(window.told.empty());
    EXPECT_TRUE(PumpUntil([&] { return window.StatusText(2).find("702.83 MB") != std::string::npos; }, 5000))
        << window.StatusText(2);

    UseDrives("fake:media=cdrw,state=full,fail=erase");
    window.OnNotify(kMainMsgEraseDisc, nullptr, 0);
    EXPECT_EQ(window.told, std::vector<std::string>{"Erasing of the disc has failed."});
}

// Two drives; the one stored at the last OK is the first. In the burn page
// the user chooses the second and clicks "Erase CD-RW/DVD-RW Now": the erase
// goes to the second, the drive the page shows (it once went to the stored
// drive: "No Disc in Drive" from it, or its rewritable disc emptied).
TEST_F(MainWindowBurnTest, EraseNowErasesTheDriveThePageShows)
{
    const char* const stored[] = {"fake:media=none", "fake:media=cdrw,state=full,fail=erase"};
    for (const char* first : stored) {
        SCOPED_TRACE(first);
        UseDrives(std::string(first) + ";fake:media=cdrw,state=full");
        LSettingsSetString("CDRecorder", "CDDrive", "0");
        Tone("one.wav", 1.0);
        BurnMainDialog& window = Open(1);
        std::string before, capacity;
        window.onPage = [&](LBurnAudioDialog& page) {
            page.SelectPullDownItem(LBurnSettingsPage::kDriveList, 1);
            page.SendCommand(LBurnSettingsPage::kDriveChanged);
            char text[260] = {};
            page.GetControlText(LBurnSettingsPage::kCapacityText, text);
            before = text;
            page.SendCommand(LBurnSettingsPage::kEraseNow);
            page.GetControlText(LBurnSettingsPage::kCapacityText, text);
            capacity = text;
        };
        EXPECT_TRUE(window.RunBurnAudioDialog());
        EXPECT_TRUE(window.told.empty()) << window.told.front();
        EXPECT_EQ(window.LastEraseResult(), 0);
        // The chosen drive's full disc is blank after the erase.
        EXPECT_NE(before, "1:19:57.96");
        EXPECT_EQ(capacity, "1:19:57.96");
        char drive[16] = {};
        LSettingsGetString("CDRecorder", "CDDrive", "", drive);
        EXPECT_STREQ(drive, "1");
        window_.reset();
    }
}

TEST_F(MainWindowBurnTest, QdGuiDriveBurnsFilesThroughTheMainWindow)
{
    const std::string tool = BuildDir() + "/tools/qd-gui/qd-gui";
    if (!PathExists(tool))
        GTEST_SKIP() << "qd-gui is not built";
    const std::string track = elsewhere_.Path("take.wav");
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + Quote(track) + " synth 4 sine 440 vol 0.5"), 0);
    const std::string dump = elsewhere_.Path("drive.raw");
    struct Case
    {
        const char* drive;
        const char* steps;
        int status;
        bool burnt;
        const char* lastBox;
    };
    // The burn starts on a timer once the page is closed: steps that end
    // with the page's OK still wait for the burn and its outcome, where the
    // run ended at once as a window left open, with 0 and nothing burnt.
    const Case cases[] = {
        {"", "click:cncl", 1, false, nullptr},
        {"", "pick:105=~[MAX] click:ok answer:1 wait:3000 click:cncl", 0, true, "Commence burning to disc?"},
        {"", "click:ok", 0, true, "Commence burning to disc?"},
        {",fail=write", "click:ok", 1, false, "Burn did not complete"},
    };
    for (const Case& c : cases) {
        std::remove(dump.c_str());
        int status = -1;
        const std::string out = CaptureCommand(
            "QT_QPA_PLATFORM=offscreen QUORIN_DRIVES=" + Quote("fake:media=cdr,dump=" + dump + c.drive) +
                " " + Quote(tool) + " drive burn " + Quote(track) + " -- " + c.steps + " 2>&1",
            &status);
        EXPECT_EQ(status, c.status) << c.steps << c.drive << "\n" << out;
        EXPECT_EQ(PathExists(dump), c.burnt) << c.steps << c.drive << "\n" << out;
        if (c.lastBox != nullptr) {
            EXPECT_NE(out.find(std::string("box: Quorin Dizer od OD Udivezeve | ") + c.lastBox),
                      std::string::npos)
                << c.steps << c.drive << "\n"
                << out;
        }
        if (c.burnt) {
            EXPECT_EQ(ReadFileBytes(dump).size(), static_cast<size_t>(300) * 2352);
        }
    }
    // The track was copied into the output folder and left as it was.
    EXPECT_EQ(ReadFileBytes(out_.Path("take.wav")), ReadFileBytes(track));
}

// With one file of three selected, the page counts that file, also after the
// drive is switched and after Erase Now (whose disc check refreshes the
// list's totals meanwhile), and the box after the burn reports what was
// burnt: the file's size on a data disc, its playing time on an audio CD.
TEST_F(MainWindowBurnTest, ThePageAndTheBoxAfterTheBurnCountOnlyTheSelection)
{
    const std::string image = elsewhere_.Path("disc.img");
    Tone("a long one.wav", 4.0);
    Tone("b chosen.wav", 1.0);
    Tone("c another.wav", 3.0);
    LSettingsSetString("OutputFormat", "OutputFormatNum", "1");
    LSettingsSetString("OutputFormat", "DataCDType", "2");
    struct Case
    {
        bool data;
        std::string drives;
        const char* total;
        const char* box;
    };
    const Case cases[] = {
        {true, "emulated:" + image + ",profile=dvd+rw;fake:media=cdrw,state=appendable", " 0.17 MB",
         "Total Size:  0.17 MB."},
        {false, "fake:media=cdrw,state=appendable;fake:media=cdr", "0:00:01.00",
         "Total Duration: 0:00:01.00."},
    };
    for (const Case& c : cases) {
        UseDrives(c.drives);
        BurnMainDialog& window = Open(3);
        ASSERT_EQ(window.RowText(1), "b chosen.wav");
        window.SelectListViewRow(MainDialog::kListId, 1, true);
        std::vector<std::string> totals;
        window.onPage = [&](LBurnAudioDialog& page) {
            page.SetCheck(LBurnSettingsPage::kDataDiscCheck, c.data);
            page.SendCommand(LBurnSettingsPage::kDataDiscCheck);
            auto total = [&] {
                char text[260] = {};
                page.GetControlText(LBurnSettingsPage::kTotalText, text);
                totals.push_back(text);
            };
            total();
            page.SelectPullDownItem(LBurnSettingsPage::kDriveList, 1);
            page.SendCommand(LBurnSettingsPage::kDriveChanged);
            total();
            page.SelectPullDownItem(LBurnSettingsPage::kDriveList, 0);
            page.SendCommand(LBurnSettingsPage::kDriveChanged);
            page.SendCommand(LBurnSettingsPage::kEraseNow);
            total();
            // The disc check the erase asked for comes back (as the capacity
            // thread's notice would) and the page is read again.
            window.OnDiscCapacity(LDiscCapacityThread::kCapacityTextCode, "702.83 MB");
            page.SendCommand(LBurnSettingsPage::kDriveChanged);
            total();
            // Only the burn is looked at from here on.
            window.told.clear();
        };
        window.answers = {1}; // Continue
        window.SendCommand(kCmdBurnAudioCd);
        EXPECT_EQ(totals, std::vector<std::string>(4, c.total)) << c.data;
        ASSERT_TRUE(PumpUntil([&] { return !window.offers.empty() || !window.told.empty(); }, 20000));
        ASSERT_TRUE(window.told.empty()) << window.told[0];
        EXPECT_NE(window.offers[0].find("Total Files Burned: 1."), std::string::npos) << window.offers[0];
        EXPECT_NE(window.offers[0].find(c.box), std::string::npos) << window.offers[0];
        window_.reset();
    }
}

// Burn Audio opened while the list walks a long MP3 listed with its count:
// the page shows the total of the length the walk settles, and that total
// is the one stored once the page is left with Cancel. The page kept the
// count's total, and Cancel left it stored.
TEST_F(MainWindowBurnTest, BurnAudioOpenedDuringAWalkShowsAndKeepsTheWalkedTotal)
{
    if (!HaveTool("lame"))
        GTEST_SKIP() << "lame is needed (make deps installs it)";
    const std::string path = out_.Path("long.mp3");
    ASSERT_TRUE(MakeSparseCountedMp3(elsewhere_, path, 2000000));
    if (!IsSparse(path))
        GTEST_SKIP() << "the file system of " << out_.Path() << " keeps no holes in files";
    UseDrives("fake:media=cdr");
    BurnMainDialog& window = Open(1);
    const std::string listed = window.RowDuration(0);
    ASSERT_EQ(listed.rfind("13:", 0), 0u) << "listed at once with the count: " << listed;
    window.SelectListViewRow(MainDialog::kListId, 0, true);
    std::vector<std::string> totals;
    window.onPage = [&](LBurnAudioDialog& page) {
        page.SetCheck(LBurnSettingsPage::kDataDiscCheck, false);
        page.SendCommand(LBurnSettingsPage::kDataDiscCheck);
        const auto total = [&] {
            char text[260] = {};
            page.GetControlText(LBurnSettingsPage::kTotalText, text);
            return std::string(text);
        };
        totals.push_back(total());
        LIncrementModalDepth();
        EXPECT_TRUE(PumpUntil([&] { return window.RowDuration(0) != listed; }, 60000));
        LDecrementModalDepth();
        totals.push_back(total());
    };
    window.cancelPage = true;
    window.SendCommand(kCmdBurnAudioCd);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].rfind("13:", 0), 0u) << totals[0];
    int64_t shownMs = -1;
    LParseDuration(&shownMs, totals[1].c_str());
    int64_t rowMs = -1;
    LParseDuration(&rowMs, window.RowDuration(0).c_str());
    EXPECT_NEAR(double(shownMs), double(rowMs), 1000.0) << totals[1] << " against " << window.RowDuration(0);
    char stored[64] = {};
    LSettingsGetString("RecordingPage", "TotalTime", "", stored);
    EXPECT_EQ(stored, totals[1]);
}

// The wizard's output step flag is on only while the burn page runs: a page
// left with Cancel leaves the settings as they were, an absent flag absent.
TEST_F(MainWindowBurnTest, ACancelledBurnLeavesTheWizardsFlagAsItFoundIt)
{
    UseDrives("fake:media=cdr");
    Tone("one.wav", 1.0);
    BurnMainDialog& window = Open(1);
    const auto flag = [] {
        char text[260] = {};
        return LSettingsGetString("Wizard", "SetOutputFormat", "<absent>", text) ? std::string(text)
                                                                                 : std::string("<absent>");
    };
    window.cancelPage = true;
    for (const char* before : {"<absent>", "0", "1"}) {
        SCOPED_TRACE(before);
        if (std::string(before) == "<absent>")
            LSettingsDelete("Wizard", "SetOutputFormat");
        else
            LSettingsSetString("Wizard", "SetOutputFormat", before);
        std::string during;
        window.onPage = [&](LBurnAudioDialog&) { during = flag(); };
        window.answers = {1}; // "Burn All"
        const int dialogs = window.burnDialogs;
        window.SendCommand(kCmdBurnAudioCd);
        ASSERT_EQ(window.burnDialogs, dialogs + 1);
        EXPECT_EQ(during, "1");
        EXPECT_EQ(flag(), before);
    }
}

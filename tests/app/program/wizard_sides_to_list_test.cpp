// The recording wizard from prepared sides to the main window's list, as the
// main window runs it: sides made of tones and gaps (sox) are split into the
// tracks that the split page lists with their durations; Join, Delete,
// Rename, Re-Split and Restore keep the master copies in step; restoration
// with every tool changes the tracks and Undo gives them back; every output
// method lands every track in the list and leaves the working folders
// empty; and the failures (an encoder that cannot load, a read-only output
// folder, a name taken there, a cancelled conversion) lose no track and tell
// the user where the tracks are.

#include "PreferencesTestSupport.h"
#include "WizardDriver.h"
#include "WizardTestSupport.h"
#include "audio/mp3/Mp3EncoderTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/WithoutWriteOverride.h"

#include "app/program/MainDialog.h"
#include "app/program/wizard/AudioRestorationPage.h"
#include "app/program/wizard/OutputMethodsPage.h"
#include "app/program/wizard/RecordingSourcePage.h"
#include "app/program/wizard/SplitRecordingsPage.h"
#include "app/queue/ProcessQueueWorker.h"
#include "audio/formats/mp3/LMp3EncoderComponent.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/settings/LSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quorin::test;

namespace {

using Names = std::vector<std::string>;
using P = RecordingWizard::PageIndex;

// The main window whose Wizard command runs the real pages over the
// prepared sides, driven by the test's steps.
class SidesWindow : public MainDialog
{
public:
    explicit SidesWindow(ProcessQueueWorker& worker) : MainDialog(worker) {}
    ~SidesWindow() override
    {
        // Runs only while the window is still open, and queues three answers of 1 before quitting,
        // so each question the quit asks is answered 1 instead of the 2 that Ask returns once the
        // queue is empty.
        if (IsWindow() && !IsClosed()) {
            answers.assign(3, 1);
            QueryQuit();
        }
    }

    // The start-up wizard over an empty list is left to the test.
    void OpenRecordingWizard() override
    {
        // While wizardAllowed_ is false this call does nothing, so a wizard opened by the main
        // window itself, outside RunWizard, never starts.
        if (wizardAllowed_)
            MainDialog::OpenRecordingWizard();
    }
    // Raises wizardAllowed_ only around the one call, so later calls from the main window are
    // ignored again. It returns whatever RunWizardPages last stored, which starts at -1; in these
    // tests a finished run gives 1 and a cancelled one 0.
    int RunWizard(const std::vector<WizardStep>& steps)
    {
        steps_ = steps;
        wizardAllowed_ = true;
        MainDialog::OpenRecordingWizard();
        wizardAllowed_ = false;
        return result_;
    }

    // Before any page runs, each prepared side file is copied to the path of its side in the run's
    // folders, so the side pages find a recording already made. Sides are numbered from 1 while
    // the array is indexed from 0.
    int RunWizardPages(WizardRun& run) override
    {
        for (int side = 1; side <= 2; ++side)
            if (!sides[side - 1].empty()) {
                EXPECT_TRUE(LFileCopy(sides[side - 1].c_str(), run.folders.SidePath(side).c_str()));
            }
        run.ui = &ui;
        RecordingWizard wizard(run);
        result_ = DriveWizard(wizard, steps_);
        return result_;
    }

    void OnBurnCommand() override { ++burns; }
    // Records every question the main window asks and answers from the front of the queue, in
    // order; an empty queue answers 2.
    int Ask(const char* text, const char*, const char*, const char*, int, int) override
    {
        questions.push_back(text);
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Tell(const char* text, const char*, int) override { told.push_back(text); }

    // Set by Open after the window is initialised; an empty entry means that side is not copied.
    std::string sides[2];
    // The pages' own questions and messages go through here (ui.asked, ui.told, ui.answers), apart
    // from the main window's questions and told lists.
    ScriptedWizardUi ui; // the pages' questions and messages
    // Counts burn commands, so the audio CD case can check that the wizard asked for exactly one
    // burn.
    int burns = 0;
    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<std::string> told;

private:
    std::vector<WizardStep> steps_;
    bool wizardAllowed_ = false;
    int result_ = -1;
};

// Yields null when the current page is not the split page; ToSplitPage's last step fails the test
// in that case.
SplitRecordingsPage* SplitPage(RecordingWizard& w)
{
    return dynamic_cast<SplitRecordingsPage*>(w.Wizard().GetCurrentPage());
}

std::string Cell(const LWindow& page, int row, int column)
{
    // Zero-filled, so a cell that writes nothing reads back as an empty string.
    char text[260] = {};
    page.GetListViewItemText(SplitRecordingsPage::kTrackList, row, column, text);
    return text;
}

void Select(LWindow& page, std::initializer_list<int> rows)
{
    // Clears every selection first, so only the listed rows are selected. UpdateControls then
    // refreshes which commands are enabled, for example Join for two rows, before a command is
    // sent.
    page.DeselectAllListViewRows(SplitRecordingsPage::kTrackList);
    for (int row : rows)
        page.SelectListViewRow(SplitRecordingsPage::kTrackList, row, true);
    page.UpdateControls();
}

int RowOf(const LWindow& page, const std::string& name)
{
    // Searches column 0, the track names, from the top; the first match wins and -1 means no row
    // has that name.
    for (int row = 0; row < page.GetListViewRowCount(SplitRecordingsPage::kTrackList); ++row)
        if (Cell(page, row, 0) == name)
            return row;
    return -1;
}

// "h:mm:ss.cc" in seconds.
double DurationSeconds(const std::string& text)
{
    // All four fields must parse or the result is -1. For example, "1:02:03.45" gives 3600 + 120 +
    // 3 + 0.45 = 3723.45.
    int h = 0, m = 0, s = 0, cs = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d.%d", &h, &m, &s, &cs) != 4)
        return -1;
    return h * 3600 + m * 60 + s + cs / 100.0;
}

int64_t SoxFrames(const std::string& path)
{
    int status = 0;
    // soxi -s prints the file's length in samples per channel; a failed command or empty output
    // gives -1.
    const std::string out = CaptureCommand("soxi -s " + Quote(path) + " 2>/dev/null", &status);
    return status == 0 && !out.empty() ? std::stoll(out) : -1;
}

int64_t Mpg123Frames(const std::string& path)
{
    int status = 0;
    // mpg123 -s writes the decoded audio to standard output as raw 16-bit samples and wc -c counts
    // the bytes. Dividing by 4 (two channels of two bytes) turns bytes into frames.
    const std::string bytes = CaptureCommand("mpg123 -q -s " + Quote(path) + " | wc -c", &status);
    return status == 0 ? std::stoll(bytes) / 4 : -1;
}

std::string Title(const std::string& name)
{
    // Drops everything from the last dot, so "Track 01.mp3" and "Track 01.wav" both give "Track
    // 01". A name without a dot is returned whole, because rfind yields npos.
    return name.substr(0, name.rfind('.'));
}

class WizardSidesToListTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // Every test here makes its sides with sox and measures them with soxi, so without either
        // tool the whole fixture is skipped.
        if (!HaveTool("sox") || !HaveTool("soxi"))
            GTEST_SKIP() << "sox is not installed (make deps installs it)";
        GuiApp();
        // AutoSplitTime 2 is shorter than the 3 s gaps MakeSides leaves between tones, so each gap
        // splits a side; the Re-Split step later shows that 5 s leaves one track per side.
        LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
        LSettingsSetString("Wizard", "CalibrateVolume", "0");
        LSettingsSetString("Wizard", "SetAudioRestoreTools", "0");
        LSettingsSetString("RecordingSource", "Vinyl", "0");
        LSettingsSetString("Settings", "dBNoiseFloor", "-40");
        LSettingsSetString("Settings", "AutoSplitTime", "2");
        LSettingsSetString("Settings", "NormalizeLevel", "0");
    }

    // Side one: three tones of toneSeconds; side two: two. Gaps of 3 s.
    void MakeSides(double toneSeconds = 2)
    {
        // Side two's tones are three quarters as long, 1.5 s with the default 2 s, so the split
        // page's durations tell the two sides apart.
        MakeSide(sides_.Path("side1.wav"), toneSeconds, 3, 3);
        MakeSide(sides_.Path("side2.wav"), toneSeconds * 0.75, 3, 2);
    }

    std::unique_ptr<SidesWindow> Open()
    {
        // The main window is created and initialised first, then the pump waits until timer 4 is
        // off and saved files are loaded, so no start-up work is still running when the test acts.
        // The side paths are set only after that.
        auto window = std::make_unique<SidesWindow>(worker_);
        EXPECT_TRUE(window->CreateMainWindow());
        window->SetCharacterCell(2, 4, window->GetScaleFactor());
        window->InitMainWindow();
        EXPECT_TRUE(PumpUntil([&] { return !window->IsTimerSet(4) && !window->IsLoadingSavedFiles(); }));
        window->sides[0] = sides_.Path("side1.wav");
        window->sides[1] = sides_.Path("side2.wav");
        return window;
    }

    // Source (tapes), side one, side two (whose Next splits), the split page.
    static std::vector<WizardStep> ToSplitPage()
    {
        // Choosing tapes and pressing Next three times passes the source page and both side pages.
        // The last step stops the run with a message if the split page is not the current one.
        return {Click(kSourceTapes, true), Next(), Next(), Next(),
                Do([](RecordingWizard& w) { ASSERT_NE(SplitPage(w), nullptr) << "not on the split page"; })};
    }
    // From the split page to the output page and Finish with the method.
    static std::vector<WizardStep> Output(int method)
    {
        // Checks that Next really reached the output page before the method's option is clicked
        // and Finish is pressed.
        return {Next(), Do([](RecordingWizard& w) { ASSERT_EQ(w.Wizard().CurrentPage(), P::kPageOutput); }),
                Click(method, true), Finish()};
    }
    static std::vector<WizardStep> Then(std::vector<WizardStep> steps, const std::vector<WizardStep>& more)
    {
        // Takes the first list by value, so the caller's list stays unchanged, and returns it with
        // a copy of more appended.
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    }

    // The working copies with their frames, as the split page left them.
    static WizardStep NoteTracks(std::map<std::string, int64_t>* frames)
    {
        // Records the frames only when the step runs, inside the wizard. The map is written
        // through the captured pointer, so it must outlive RunWizard.
        return [frames](RecordingWizard& w) {
            const WizardFolders& folders = w.GetRun().folders;
            for (const std::string& name : folders.SavedFiles())
                (*frames)[name] = SoxFrames(folders.Save() + "/" + name);
        };
    }

    // The tracks are still with the wizard: every working copy as its master.
    void ExpectTracksKept(const std::map<std::string, int64_t>& tracks)
    {
        // A fresh WizardFolders sees the same working folders after the run has ended. The names
        // come out of the map in sorted order, so SavedFiles must list them in that same order to
        // compare equal.
        WizardFolders folders;
        Names names;
        for (const auto& [name, frames] : tracks)
            names.push_back(name);
        EXPECT_EQ(folders.SavedFiles(), names);
        for (const std::string& name : folders.SavedFiles())
            EXPECT_EQ(ReadFileBytes(folders.Save() + "/" + name),
                      ReadFileBytes(folders.Recording() + "/" + name))
                << name;
    }

    TempDir out_;
    TempDir sides_;
    TempDir elsewhere_;
    // Declared after elsewhere_ and before worker_, so the temporary folder exists before the path
    // is made and the path exists before the worker is constructed from it; reordering these
    // members would break that.
    std::string queuePath_ = elsewhere_.Path("grprocesses.list");
    ProcessQueueWorker worker_{queuePath_.c_str()};
};

} // namespace

TEST_F(WizardSidesToListTest, TheSplitPageListsTheTracksAndItsCommandsKeepTheMastersInStep)
{
    MakeSides();
    auto window = Open();
    using Page = SplitRecordingsPage;
    auto masters = [](RecordingWizard& w) { return w.GetRun().folders.TrackFiles(); };
    auto saved = [](RecordingWizard& w) { return w.GetRun().folders.SavedFiles(); };
    // Holds the split page's rule: the master list equals the working list, and each working copy
    // is byte-for-byte its master in the Recording folder.
    auto mastersFollow = [&](RecordingWizard& w) {
        EXPECT_EQ(masters(w), saved(w));
        for (const std::string& name : saved(w))
            EXPECT_EQ(ReadFileBytes(w.GetRun().folders.Save() + "/" + name),
                      ReadFileBytes(w.GetRun().folders.Recording() + "/" + name))
                << name;
    };

    std::vector<WizardStep> steps = ToSplitPage();
    // Five tracks, each with its duration: the tone and the detector's lead-in and tail.
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        // Three tones on side one plus two on side two make five tracks.
        ASSERT_EQ(page.GetListViewRowCount(Page::kTrackList), 5);
        EXPECT_EQ(saved(w).size(), 5u);
        for (int row = 0; row < 5; ++row) {
            const std::string name = Cell(page, row, 0);
            const double listed = DurationSeconds(Cell(page, row, 1));
            // The listed duration has two decimals, so it may differ from the file's real length
            // by up to about a centisecond; hence the 0.011 margin.
            EXPECT_NEAR(listed, SoxSeconds(w.GetRun().folders.Save() + "/" + name), 0.011) << name;
            // The expected values are each tone plus 0.125 s: 2 + 0.125 for side one and 1.5 +
            // 0.125 for side two.
            EXPECT_NEAR(listed, name.rfind("side1", 0) == 0 ? 2.125 : 1.625, 0.5) << name;
            EXPECT_FALSE(Cell(page, row, 2).empty());
        }
        mastersFollow(w);
    }));
    // Join of the first two: one file of the summed length; the masters are
    // joined alike, so that a re-run of the restoration keeps the join.
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        const Names before = saved(w);
        const std::string first = Cell(page, 0, 0), second = Cell(page, 1, 0);
        // Both frame counts are read before Join, because the two source files no longer exist
        // afterwards.
        const int64_t sum = SoxFrames(w.GetRun().folders.Save() + "/" + first) +
                            SoxFrames(w.GetRun().folders.Save() + "/" + second);
        Select(page, {0, 1});
        ASSERT_TRUE(page.IsControlEnabled(Page::kJoin));
        LSendCommandToWindow(Page::kJoin, &page);
        const Names after = saved(w);
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(std::count(after.begin(), after.end(), first), 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), second), 0);
        std::string joined;
        // The joined track is the single name that was not on the list before the join.
        for (const std::string& name : after)
            if (std::find(before.begin(), before.end(), name) == before.end())
                joined = name;
        ASSERT_FALSE(joined.empty());
        EXPECT_EQ(SoxFrames(w.GetRun().folders.Save() + "/" + joined), sum);
        mastersFollow(w);
        EXPECT_EQ(page.GetListViewRowCount(Page::kTrackList), 4);
    }));
    // Delete: the working copy goes, and its master with it.
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        // The last row is deleted, which leaves the joined track, now first, in place.
        const int row = page.GetListViewRowCount(Page::kTrackList) - 1;
        const std::string name = Cell(page, row, 0);
        Select(page, {row});
        LSendCommandToWindow(Page::kDelete, &page);
        EXPECT_EQ(RowOf(page, name), -1);
        EXPECT_FALSE(PathExists(w.GetRun().folders.Save() + "/" + name));
        EXPECT_FALSE(PathExists(w.GetRun().folders.Recording() + "/" + name));
        mastersFollow(w);
    }));
    // Rename: the track and its master take the new name (the old extension added).
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        const int row = page.GetListViewRowCount(Page::kTrackList) - 1;
        const std::string name = Cell(page, row, 0);
        const std::string bytes = ReadFileBytes(w.GetRun().folders.Save() + "/" + name);
        Select(page, {row});
        // The padded label lands as "Song.wav", so the surrounding spaces are trimmed before the
        // extension is added.
        page.OnLabelEdited("  Song  ");
        EXPECT_NE(RowOf(page, "Song.wav"), -1);
        EXPECT_EQ(ReadFileBytes(w.GetRun().folders.Save() + "/Song.wav"), bytes);
        EXPECT_EQ(ReadFileBytes(w.GetRun().folders.Recording() + "/Song.wav"), bytes);
        EXPECT_FALSE(PathExists(w.GetRun().folders.Save() + "/" + name));
        EXPECT_FALSE(PathExists(w.GetRun().folders.Recording() + "/" + name));
        // The streamed front() runs only when the check fails, that is, only when told holds at
        // least one message.
        EXPECT_TRUE(window->ui.told.empty()) << window->ui.told.front();
    }));
    // Re-Split with a split duration longer than the gaps: each side is one
    // track, and the masters are the new tracks (the renamed one is gone).
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        // Five seconds is longer than every 3 s gap, so no gap splits: side one stays 3 × 2 + 2 ×
        // 3 = 12 s and side two 2 × 1.5 + 3 = 6 s, both past the 3 s the loop checks. Re-Split
        // also saves the new time to the settings.
        page.SetUpDownValue(Page::kDurationInput, 5);
        LSendCommandToWindow(Page::kReSplit, &page);
        char text[20] = {};
        LSettingsGetString("Settings", "AutoSplitTime", "", text);
        EXPECT_STREQ(text, "5");
        EXPECT_EQ(page.GetListViewRowCount(Page::kTrackList), 2);
        EXPECT_EQ(RowOf(page, "Song.wav"), -1);
        mastersFollow(w);
        for (const std::string& name : saved(w))
            EXPECT_GT(SoxSeconds(w.GetRun().folders.Save() + "/" + name), 2 * 1.5) << name;
    }));
    // And back to two seconds: the five tracks again, with their masters.
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        page.SetUpDownValue(Page::kDurationInput, 2);
        LSendCommandToWindow(Page::kReSplit, &page);
        EXPECT_EQ(page.GetListViewRowCount(Page::kTrackList), 5);
        mastersFollow(w);
    }));
    // Restore: each side whole (a tape is not re-timed), sample for sample,
    // replaces the tracks; the masters follow.
    steps.push_back(Do([&](RecordingWizard& w) {
        Page& page = *SplitPage(w);
        // A track is deleted first, so Restore has to bring back both whole sides from four
        // tracks, not just from a list it already had.
        Select(page, {0});
        LSendCommandToWindow(Page::kDelete, &page);
        LSendCommandToWindow(Page::kRestoreSides, &page);
        const Names tracks = saved(w);
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(page.GetListViewRowCount(Page::kTrackList), 2);
        for (int side = 1; side <= 2; ++side) {
            const std::string& name = tracks[side - 1];
            EXPECT_EQ(name.rfind("side" + std::to_string(side) + " ", 0), 0u) << name;
            // ReadWav compares the audio samples themselves, which is what "sample for sample"
            // refers to.
            EXPECT_EQ(ReadWav(w.GetRun().folders.Save() + "/" + name),
                      ReadWav(w.GetRun().folders.SidePath(side)))
                << name;
        }
        mastersFollow(w);
    }));
    steps.push_back(Cancel());
    // Cancel makes the main window ask what to do with the run's files; 2 discards them, and the
    // final check then finds the working folders empty.
    window->answers = {2}; // discard what the run made
    EXPECT_EQ(window->RunWizard(steps), 0);
    EXPECT_TRUE(window->ui.told.empty()) << window->ui.told.front();
    EXPECT_TRUE(WizardFolders().IsEmpty());
}

TEST_F(WizardSidesToListTest, RestorationAppliesEveryToolToTheSplitTracksAndUndoRestoresThemByteForByte)
{
    // A record played straight into the computer: every tool may be used.
    LSettingsSetString("Wizard", "SetAudioRestoreTools", "1");
    MakeSides();
    auto window = Open();
    using Page = AudioRestorationPage;
    std::map<std::string, std::string> masters;
    std::map<std::string, int64_t> frames;
    bool changed = false;
    auto restorationPage = [](RecordingWizard& w) {
        return dynamic_cast<Page*>(w.Wizard().GetCurrentPage());
    };
    // Vinyl played direct at normal speed. The four Nexts pass the source page, both side pages
    // and the split page, and land on restoration.
    std::vector<WizardStep> steps = {Click(kSourceVinyl, true),
                                     Click(kSourceDirect, true),
                                     Click(kSourceSpeedNormal, true),
                                     Next(),
                                     Next(),
                                     Next(),
                                     Next()};
    steps.push_back(Do([&](RecordingWizard& w) {
        Page* page = restorationPage(w);
        ASSERT_NE(page, nullptr) << "not on the restoration page";
        const WizardFolders& folders = w.GetRun().folders;
        // Both the bytes of each master and each working copy's frame count are kept, so Undo can
        // be checked byte for byte and Apply for keeping the length.
        ASSERT_EQ(folders.SavedFiles().size(), 5u);
        for (const std::string& name : folders.SavedFiles()) {
            masters[name] = ReadFileBytes(folders.Recording() + "/" + name);
            frames[name] = SoxFrames(folders.Save() + "/" + name);
        }
        for (int box : {Page::kHighPass, Page::kClickPop, Page::kRiaa, Page::kDcOffset, Page::kNoiseReduction,
                        Page::kNormalize}) {
            ASSERT_TRUE(page->IsControlEnabled(box)) << box;
            page->SetCheck(box, true);
        }
        // Answers the question Apply asks with 1, letting the tools run.
        window->ui.answers = {1};
        LSendCommandToWindow(Page::kApply, page);
        ASSERT_TRUE(page->Restoration().IsApplied());
        changed = true;
        for (const std::string& name : folders.SavedFiles()) {
            // changed stays true only if every track's bytes now differ from its master. The frame
            // check shows that no tool changes a track's length.
            changed = changed && ReadFileBytes(folders.Save() + "/" + name) != masters[name];
            EXPECT_EQ(SoxFrames(folders.Save() + "/" + name), frames[name]) << name;
        }
        EXPECT_TRUE(page->IsControlEnabled(Page::kUndo));
    }));
    steps.push_back(Do([&](RecordingWizard& w) {
        Page* page = restorationPage(w);
        ASSERT_NE(page, nullptr);
        window->ui.answers = {1};
        LSendCommandToWindow(Page::kUndo, page);
        EXPECT_FALSE(page->Restoration().IsApplied());
        const WizardFolders& folders = w.GetRun().folders;
        EXPECT_EQ(folders.SavedFiles().size(), masters.size());
        for (const auto& [name, bytes] : masters)
            EXPECT_EQ(ReadFileBytes(folders.Save() + "/" + name), bytes) << name;
    }));
    // Next offers to apply the checked tools again: declined, the tracks go as they are.
    steps.push_back(Do([&](RecordingWizard&) { window->ui.answers = {2}; }));
    steps = Then(steps, Output(OutputMethodsPage::kNothing));
    EXPECT_EQ(window->RunWizard(steps), 1);
    EXPECT_TRUE(changed);
    ASSERT_EQ(window->ui.asked.size(), 3u); // apply, undo, apply on leaving
    // The question asked on leaving is the same text as the first Apply question.
    EXPECT_EQ(window->ui.asked[0], window->ui.asked[2]);
    EXPECT_TRUE(window->ui.told.empty()) << window->ui.told.front();
    ASSERT_EQ(window->RowCount(), 5);
    // Every listed file still has its master's bytes, showing that the declined re-apply left the
    // tracks as Undo returned them.
    for (int row = 0; row < window->RowCount(); ++row)
        EXPECT_EQ(ReadFileBytes(window->RowPath(row)), masters[window->RowText(row)]) << window->RowText(row);
    char speed[16] = {};
    LSettingsGetString("RecordingSource", "RecordingSpeed", "", speed);
    // The normal speed chosen at the start is stored as "0".
    EXPECT_STREQ(speed, "0");
    EXPECT_TRUE(WizardFolders().IsEmpty());
}

TEST_F(WizardSidesToListTest, EveryOutputMethodLandsEveryTrackInTheListAndEmptiesTheWorkingFolders)
{
    MakeSides();
    const bool haveMp3 = HaveTool("mpg123") && mp3enc::InstallComponent();
    // Each case lists the method, the extension its files must carry, the OutPutMethod value it
    // must store and how many burns it must request.
    const struct
    {
        int method;
        const char* extension;
        const char* stored;
        int burns;
    } cases[] = {
        {OutputMethodsPage::kNothing, ".wav", "3", 0},
        {OutputMethodsPage::kAudioCd, ".wav", "0", 1},
        {OutputMethodsPage::kMp3, ".mp3", "2", 0},
    };
    for (const auto& c : cases) {
        if (c.method == OutputMethodsPage::kMp3 && !haveMp3) {
            // The message is printed and the loop continues, rather than skipping, so the WAV
            // cases still run without MP3 tools.
            std::printf("MP3 case skipped: mpg123 or the build's MP3 encoder component is missing\n");
            continue;
        }
        TempDir out;
        // A fresh output folder and window for each case, so one case's files never count in
        // another's.
        LSettingsSetString("Settings", "AppOutputFolder", out.Path().c_str());
        auto window = Open();
        std::map<std::string, int64_t> tracks;
        EXPECT_EQ(window->RunWizard(Then(Then(ToSplitPage(), {NoteTracks(&tracks)}), Output(c.method))), 1)
            << c.extension;
        EXPECT_TRUE(window->ui.told.empty()) << window->ui.told.front();
        EXPECT_TRUE(window->questions.empty()) << window->questions.front();
        ASSERT_EQ(tracks.size(), 5u);
        ASSERT_EQ(window->RowCount(), 5) << c.extension;
        Names listed;
        for (int row = 0; row < window->RowCount(); ++row) {
            const std::string path = window->RowPath(row);
            const std::string name = window->RowText(row);
            listed.push_back(name);
            // Each listed row points at a file directly in this case's output folder.
            EXPECT_EQ(path, out.Path(name));
            ASSERT_GT(name.size(), 4u);
            EXPECT_EQ(name.substr(name.size() - 4), c.extension) << name;
            // Tracks are matched by title, because the MP3 method changes the extension.
            const auto made = std::find_if(tracks.begin(), tracks.end(),
                                           [&](const auto& t) { return Title(t.first) == Title(name); });
            ASSERT_NE(made, tracks.end()) << name;
            if (c.method == OutputMethodsPage::kMp3)
                EXPECT_LE(std::abs(Mpg123Frames(path) - made->second), 1152) << name;
            else
                EXPECT_EQ(SoxFrames(path), made->second) << name;
        }
        // Sorted so the comparison does not depend on the order of the list's rows.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(FolderEntries(out.Path()), listed);
        EXPECT_TRUE(WizardFolders().IsEmpty()) << c.extension;
        EXPECT_EQ(window->burns, c.burns);
        char stored[20] = {};
        LSettingsGetString("Settings", "OutPutMethod", "", stored);
        EXPECT_STREQ(stored, c.stored);
    }
}

TEST_F(WizardSidesToListTest, AnEncoderThatCannotLoadKeepsTheWizardOpenAndEveryTrack)
{
    MakeSides();
    char folder[260] = {};
    ASSERT_TRUE(LGetComponentsFolder(folder));
    // A file that is not a library, stored under the encoder component's name, so loading the
    // encoder fails when MP3 output is chosen.
    WriteFileBytes(std::string(folder) + "/" + kMp3EncoderComponentName, "not a library", 0755);
    auto window = Open();
    std::map<std::string, int64_t> tracks;
    bool stayed = false;
    auto steps = Then(Then(ToSplitPage(), {NoteTracks(&tracks)}), Output(OutputMethodsPage::kMp3));
    // Recorded after Finish, to show that the failed load left the wizard on the output page.
    steps.push_back(Do([&](RecordingWizard& w) { stayed = w.Wizard().CurrentPage() == P::kPageOutput; }));
    steps.push_back(Cancel());
    window->answers = {1}; // keep for later
    // The encoder's download is offered and declined.
    quorin::test::BoxAnswerer boxes;
    // The offer to download the encoder is refused by clicking Cancel; the check below expects the
    // box to name libmp3lame0.
    boxes.Queue("Cancel");
    EXPECT_EQ(window->RunWizard(steps), 0);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(window->ui.told.empty());
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_NE(boxes.Seen()[0].find("libmp3lame0"), std::string::npos) << boxes.Seen()[0];
    EXPECT_EQ(window->RowCount(), 0);
    ASSERT_EQ(window->questions.size(), 1u);
    // Cancelling asks one question about the unlanded tracks, which names all five of them.
    EXPECT_NE(window->questions[0].find("5 tracks"), std::string::npos) << window->questions[0];
    ExpectTracksKept(tracks);
    char stored[20] = {};
    LSettingsGetString("Settings", "OutPutMethod", "", stored);
    // Nothing is stored because no finish succeeded.
    EXPECT_STREQ(stored, "");
}

TEST_F(WizardSidesToListTest, AReadOnlyOutputFolderKeepsTheTracksUntilFinishCanLandThem)
{
    MakeSides();
    // Without this guard root could write to a 0555 folder and the failure would never happen;
    // when it cannot be held, the test skips.
    WithoutWriteOverride noOverride;
    if (!noOverride.Holds())
        GTEST_SKIP() << "root cannot be kept out of a read-only folder here (no capset)";
    auto window = Open();
    std::map<std::string, int64_t> tracks;
    bool stayed = false;
    Names inTheFolder;
    auto steps =
        Then(ToSplitPage(), {NoteTracks(&tracks),
                             Do([&](RecordingWizard&) { ASSERT_EQ(chmod(out_.Path().c_str(), 0555), 0); })});
    steps = Then(steps, Output(OutputMethodsPage::kNothing));
    steps.push_back(Do([&](RecordingWizard& w) {
        stayed = w.Wizard().CurrentPage() == P::kPageOutput;
        inTheFolder = FolderEntries(out_.Path());
        ExpectTracksKept(tracks);
        // Write permission is given back inside the run, so the second Finish can land the tracks.
        chmod(out_.Path().c_str(), 0755);
    }));
    // Once the folder can be written, Finish lands them all.
    steps.push_back(Finish());
    EXPECT_EQ(window->RunWizard(steps), 1);
    // Restored again after the run, in case an assertion ended the step early, so the temporary
    // folder can still be cleaned up.
    chmod(out_.Path().c_str(), 0755);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(inTheFolder.empty());
    ASSERT_EQ(window->ui.told.size(), 1u);
    // The one message counts the tracks that were not added and names the Save folder where they
    // wait.
    EXPECT_NE(window->ui.told[0].find("0 of 5 tracks were added"), std::string::npos) << window->ui.told[0];
    EXPECT_NE(window->ui.told[0].find(WizardFolders().Save()), std::string::npos) << window->ui.told[0];
    EXPECT_EQ(window->RowCount(), 5);
    EXPECT_EQ(FolderEntries(out_.Path()).size(), 5u);
    EXPECT_TRUE(WizardFolders().IsEmpty());
}

// A recordings folder of 230 bytes, which Preferences of an earlier version
// took: no track's name fits after it. Finish says so (not that the folder
// is full or read-only), Cancel keeps the tracks and says where instead of
// dropping them, the main window asks nothing more, and the next run of the
// Wizard offers them: with a shorter folder they land.
TEST_F(WizardSidesToListTest, TracksThatDoNotFitTheRecordingsFolderAreToldAndKeptWhenTheWizardEnds)
{
    MakeSides();
    // The folder's path is 230 bytes long; the message below expects a limit of 214.
    const std::string folder = quorin::test::MakeFolderOfLength(out_.Path(), 230);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    LSettingsSetString("Settings", "AppOutputFolder", folder.c_str());
    auto window = Open();
    std::map<std::string, int64_t> tracks;
    bool stayed = false;
    auto steps = Then(Then(ToSplitPage(), {NoteTracks(&tracks)}), Output(OutputMethodsPage::kNothing));
    steps.push_back(Do([&](RecordingWizard& w) { stayed = w.Wizard().CurrentPage() == P::kPageOutput; }));
    steps.push_back(Cancel());
    // Answers the Cancel question with 1, ending the wizard while the tracks stay in the working
    // folders.
    window->ui.answers = {1}; // end the wizard
    EXPECT_EQ(window->RunWizard(steps), 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(tracks.size(), 5u);
    // The map is sorted, so the first name is the one the message is expected to quote.
    const std::string first = tracks.begin()->first;

    ASSERT_EQ(window->ui.told.size(), 1u);
    const std::string told = window->ui.told[0];
    for (const std::string& part : std::vector<std::string>{
             "0 of 5 tracks were added",
             "\"" + first + "\": its name (" + std::to_string(first.size()) +
                 " bytes) does not fit in the recordings folder \"" + folder + "\"",
             std::string("the folder may be at most 214 bytes long"), WizardFolders().Save()})
        EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
    // Neither a full folder nor a read-only one is blamed.
    EXPECT_EQ(told.find("make room"), std::string::npos) << told;
    EXPECT_EQ(told.find("writable"), std::string::npos) << told;

    // Ending the run is no "End without Saving": the question says where
    // the tracks stay, and nothing afterwards offers to discard them.
    ASSERT_EQ(window->ui.asked.size(), 1u);
    for (const std::string& part :
         std::vector<std::string>{WizardFolders().Save(), std::string("next run of the Wizard offers them")})
        EXPECT_NE(window->ui.asked[0].find(part), std::string::npos) << part << "\n" << window->ui.asked[0];
    EXPECT_EQ(window->ui.asked[0].find("lost"), std::string::npos) << window->ui.asked[0];
    EXPECT_TRUE(window->questions.empty()) << window->questions.front();
    ExpectTracksKept(tracks);
    EXPECT_TRUE(FolderEntries(folder).empty());

    // With a shorter folder, the next run offers them and they land.
    LSettingsSetString("Settings", "AppOutputFolder", out_.Path().c_str());
    // The first 2 accepts adding the kept tracks; the second discards the sides this run itself
    // copied in.
    window->answers = {2, 2}; // add them to the list; then discard this run's own sides
    EXPECT_EQ(window->RunWizard({Cancel()}), 0);
    ASSERT_GE(window->questions.size(), 1u);
    EXPECT_NE(window->questions[0].find("side one and side two, 5 tracks"), std::string::npos)
        << window->questions[0];
    // The tracks and, under dated names, the sides they were split from.
    EXPECT_EQ(window->RowCount(), 7);
    for (const auto& [name, frames] : tracks)
        EXPECT_EQ(SoxFrames(out_.Path(name)), frames) << name;
}

TEST_F(WizardSidesToListTest, ANameTakenInTheOutputFolderGivesTheNewTrackTheNextFreeName)
{
    if (!HaveTool("mpg123") || !HaveTool("lame") || !mp3enc::InstallComponent())
        GTEST_SKIP() << "mpg123, lame or the build's MP3 encoder component is missing";
    MakeSides();
    // sox makes one second of a 300 Hz stereo tone and lame encodes it as the name the renamed
    // track will ask for.
    ASSERT_EQ(RunCommand("sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 1 sine 300 | lame --quiet - " +
                         Quote(out_.Path("Track 01.mp3"))),
              0);
    const std::string theirs = ReadFileBytes(out_.Path("Track 01.mp3"));
    auto window = Open();
    // The existing MP3 is loaded into the list when the window opens.
    ASSERT_EQ(window->RowCount(), 1);
    auto steps = Then(ToSplitPage(), {Do([](RecordingWizard& w) {
                          SplitRecordingsPage& page = *SplitPage(w);
                          Select(page, {0});
                          // Renaming the first track to "Track 01" makes its MP3 name collide with
                          // the file already there.
                          page.OnLabelEdited("Track 01");
                          ASSERT_NE(RowOf(page, "Track 01.wav"), -1);
                      })});
    EXPECT_EQ(window->RunWizard(Then(steps, Output(OutputMethodsPage::kMp3))), 1);
    EXPECT_TRUE(window->ui.told.empty()) << window->ui.told.front();
    // The file that was there is left untouched.
    EXPECT_EQ(ReadFileBytes(out_.Path("Track 01.mp3")), theirs);
    const Names files = FolderEntries(out_.Path());
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(window->RowCount(), 6);
    int newTrackOne = 0;
    for (const std::string& name : files) {
        // Every file, the old one included, decodes to more than half a second, 22050 frames.
        EXPECT_GT(Mpg123Frames(out_.Path(name)), 44100 / 2) << name;
        // Counts the names that start with "Track 01" but are not the old file; exactly one means
        // the new track took another free name.
        newTrackOne += name != "Track 01.mp3" && name.rfind("Track 01", 0) == 0;
    }
    EXPECT_EQ(newTrackOne, 1);
    EXPECT_TRUE(WizardFolders().IsEmpty());
}

// Cancel pressed once two MP3 files have been begun: the wizard still
// finishes, the MP3 files made so far are in the list, and the tracks not
// converted are offered to keep, never lost.
TEST_F(WizardSidesToListTest, ACancelDuringTheConversionFinishesWithTheMp3sMadeAndKeepsTheRest)
{
    if (!HaveTool("mpg123") || !mp3enc::InstallComponent())
        GTEST_SKIP() << "mpg123 or the build's MP3 encoder component (libmp3lame0) is missing";
    // Twenty-second tones make each track's conversion long enough for the cancel to arrive while
    // MP3s are still being made.
    MakeSides(20);
    auto window = Open();
    std::map<std::string, int64_t> tracks;
    std::unique_ptr<CancelWhenShown> canceller;
    // Counts the .mp3 files already in the working folder; two or more means two conversions have
    // begun.
    auto mp3sBegun = [] {
        int count = 0;
        for (const std::string& name : WizardFolders().SavedFiles())
            count += name.size() > 4 && name.substr(name.size() - 4) == ".mp3";
        return count >= 2;
    };
    auto steps = Then(ToSplitPage(), {NoteTracks(&tracks), Do([&](RecordingWizard&) {
                                          // Created in a step on the split page, so it is in place
                                          // before the conversion window with this text appears.
                                          canceller = std::make_unique<CancelWhenShown>(
                                              "Converting to mp3 file.", mp3sBegun);
                                      })});
    steps = Then(steps, Output(OutputMethodsPage::kMp3));
    // Answers with 1 the question about the tracks that were not converted.
    window->answers = {1}; // keep for later
    EXPECT_EQ(window->RunWizard(steps), 1);
    ASSERT_TRUE(canceller && canceller->clicked);
    EXPECT_TRUE(window->ui.told.empty()) << window->ui.told.front();
    ASSERT_EQ(tracks.size(), 5u);
    const Names listed = FolderEntries(out_.Path());
    EXPECT_GE(listed.size(), 1u);
    EXPECT_LT(listed.size(), 5u);
    EXPECT_EQ(window->RowCount(), static_cast<int>(listed.size()));
    for (const std::string& name : listed) {
        ASSERT_GT(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".mp3") << name;
        const auto made = std::find_if(tracks.begin(), tracks.end(),
                                       [&](const auto& t) { return Title(t.first) == Title(name); });
        ASSERT_NE(made, tracks.end()) << name;
        EXPECT_LE(std::abs(Mpg123Frames(out_.Path(name)) - made->second), 1152) << name;
        // Each matched track is removed, so the map ends holding only the unconverted ones, and
        // these are what ExpectTracksKept checks.
        tracks.erase(made);
    }
    // The rest asked about and kept, as recorded.
    ASSERT_EQ(window->questions.size(), 1u);
    // The count in the question is five minus those listed: with two listed, "3 track" matches "3
    // tracks".
    EXPECT_NE(window->questions[0].find(std::to_string(5 - listed.size()) + " track"), std::string::npos)
        << window->questions[0];
    ExpectTracksKept(tracks);
    char stored[20] = {};
    LSettingsGetString("Settings", "OutPutMethod", "", stored);
    // MP3 is stored as "2", the same value as in the output-method cases, even though the run was
    // cancelled midway.
    EXPECT_STREQ(stored, "2");
}

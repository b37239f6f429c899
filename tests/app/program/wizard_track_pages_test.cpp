// The wizard's track pages offscreen over prepared tracks: the split page's
// list, its columns, buttons and commands (join, delete, rename in place, the
// split duration), the
// restoration page's Apply and Undo with its questions and its failure, and
// the output page handing every track over or keeping the wizard open.

#include "PreferencesTestSupport.h"
#include "TrackPagesTestSupport.h"
#include "gui/GuiTestSupport.h"

#include "app/program/wizard/AudioRestorationPage.h"
#include "app/program/wizard/BackgroundNoiseMeasurePage.h"
#include "app/program/wizard/OutputMethodsPage.h"
#include "app/program/wizard/SplitRecordingsPage.h"
#include "audio/formats/mp3/LMp3EncoderComponent.h"
#include "foundation/files/LFileCopy.h"
#include "foundation/settings/LSettings.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/lists/LQtOutlineViewImpl.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <unistd.h>

using namespace quorin::test;

namespace {

using Names = std::vector<std::string>;

// Keeps what a page tells and answers its questions from a list.
template <class Page> class Scripted : public Page
{
public:
    using Page::Page;
    void Tell(const char* text) override { told.emplace_back(text); }
    std::vector<std::string> told;
};

class ScriptedSplitPage : public Scripted<SplitRecordingsPage>
{
public:
    using Scripted::Scripted;
    void RunNoiseMeasureWizard() override
    {
        ++measured;
        LSettingsSetString("Settings", "dBNoiseFloor", "-47");
    }
    int measured = 0;
};

class ScriptedRestorationPage : public Scripted<AudioRestorationPage>
{
public:
    using Scripted::Scripted;
    int Ask(const char* text, const char*, const char*, const char*) override
    {
        asked.emplace_back(text);
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<std::string> asked;
};

class CopyingReceiver : public WizardTrackReceiver
{
public:
    explicit CopyingReceiver(std::string folder) : folder_(std::move(folder)) {}
    bool TakeFile(const char* path) override
    {
        const std::string text = path;
        const std::string name = text.substr(text.rfind('/') + 1);
        if (refuseAll || !LFileCopy(path, (folder_ + "/" + name).c_str()))
            return false;
        taken.push_back(name);
        return true;
    }
    bool refuseAll = false;
    std::vector<std::string> taken; // in the order they were handed over

private:
    std::string folder_;
};

class TrackPagesTest : public WizardFoldersTest
{
protected:
    void SetUp() override
    {
        WizardFoldersTest::SetUp();
        GuiApp();
        host_.CreateCocoaWindow(1400, 1100, kWindowStyleTitled, false, nullptr);
        host_.ShowModeless(nullptr, LPlacementCenterOnScreen);
        AddTrack("side1_SPLIT_01.wav", 1.0, 440);
        AddTrack("side1_SPLIT_02.wav", 1.5, 550);
        AddTrack("side1_SPLIT_03.wav", 0.5, 660);
        AddTrack("side1_SPLIT_04.wav", 2.0, 770);
    }
    void TearDown() override { host_.DestroyWindow(); }

    static std::string Cell(const LWindow& page, int list, int row, int column)
    {
        char text[260] = {};
        page.GetListViewItemText(list, row, column, text);
        return text;
    }

    static void Select(LWindow& page, int list, std::initializer_list<int> rows)
    {
        page.DeselectAllListViewRows(list);
        for (int row : rows)
            page.SelectListViewRow(list, row, true);
        page.UpdateControls();
    }

    LWindow host_;
    WizardSideActions actions_;
};

} // namespace

TEST_F(TrackPagesTest, SplitListShowsEachTrackAndEnablesButtonsBySelection)
{
    int splits = 0, restores = 0;
    actions_.splitSides = [&](LWindow*) { ++splits; };
    actions_.restoreSidesUnsplit = [&](LWindow*) { ++restores; };
    ScriptedSplitPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    page.OnPageShown();
    const int list = SplitRecordingsPage::kTrackList;
    ASSERT_EQ(page.GetListViewRowCount(list), 4);
    const char* durations[] = {"0:00:01.00", "0:00:01.50", "0:00:00.50", "0:00:02.00"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(Cell(page, list, row, 0), "side1_SPLIT_0" + std::to_string(row + 1) + ".wav");
        EXPECT_EQ(Cell(page, list, row, 1), durations[row]);
        EXPECT_EQ(Cell(page, list, row, 2).size(), 21u) << Cell(page, list, row, 2);
    }
    char caption[260] = {};
    page.GetControlText(SplitRecordingsPage::kNoiseMeasure, caption);
    EXPECT_STREQ(caption, "(Current Noise Floor = -25 dB)");

    const struct
    {
        std::initializer_list<int> rows;
        bool play, join, del, rename;
    } cases[] = {
        {{}, false, false, false, false},
        {{1}, true, false, true, true},
        {{0, 2}, false, true, true, false},
        {{0, 1, 3}, false, false, true, false},
    };
    for (const auto& c : cases) {
        Select(page, list, c.rows);
        EXPECT_EQ(page.IsControlEnabled(SplitRecordingsPage::kPlay), c.play);
        EXPECT_EQ(page.IsControlEnabled(SplitRecordingsPage::kJoin), c.join);
        EXPECT_EQ(page.IsControlEnabled(SplitRecordingsPage::kDelete), c.del);
        EXPECT_EQ(page.IsControlEnabled(SplitRecordingsPage::kRename), c.rename);
        EXPECT_TRUE(page.IsControlEnabled(SplitRecordingsPage::kReSplit));
        EXPECT_TRUE(page.IsControlEnabled(SplitRecordingsPage::kRestoreSides));
    }
    // Three selected: the join command still answers.
    page.SendCommand(SplitRecordingsPage::kJoin);
    EXPECT_EQ(page.told, Names{"You need to select 2 files to join."});
    EXPECT_EQ(Saved().size(), 4u);

    page.SendCommand(SplitRecordingsPage::kReSplit);
    page.SendCommand(SplitRecordingsPage::kRestoreSides);
    EXPECT_EQ(splits, 1);
    EXPECT_EQ(restores, 1);
    page.SendCommand(SplitRecordingsPage::kNoiseMeasure);
    EXPECT_EQ(page.measured, 1);
    page.GetControlText(SplitRecordingsPage::kNoiseMeasure, caption);
    EXPECT_STREQ(caption, "(Current Noise Floor = -47 dB)");
}

// A split a full disk stopped leaves the sides and no track: the page says
// that the sides are kept and how to go on, and Re-Split (and keeping the
// sides whole) is there for it, instead of an empty list with both off.
TEST_F(TrackPagesTest, SplitPageWithTheSidesButNoTrackSaysHowToGoOn)
{
    int splits = 0;
    actions_.splitSides = [&](LWindow*) { ++splits; };
    actions_.restoreSidesUnsplit = [](LWindow*) {};
    for (const std::string& folder : {folders_.recording, folders_.save}) {
        for (const std::string& name : FolderEntries(folder)) {
            if (name.find("_SPLIT_") != std::string::npos) {
                ASSERT_EQ(unlink((folder + "/" + name).c_str()), 0) << name;
            }
        }
    }
    WriteToneTrack(folders_.recording + "/side1.wav", 1.0, 440);
    ScriptedSplitPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    auto hint = [&page] {
        char text[1024] = {};
        page.GetControlText(SplitRecordingsPage::kHintText, text);
        std::string flat = text;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        std::replace(flat.begin(), flat.end(), '\r', ' ');
        return flat;
    };
    page.OnPageShown();
    ASSERT_EQ(page.GetListViewRowCount(SplitRecordingsPage::kTrackList), 0);
    EXPECT_NE(hint().find("No tracks were made"), std::string::npos) << hint();
    EXPECT_NE(hint().find("Your recorded sides are kept"), std::string::npos) << hint();
    EXPECT_TRUE(page.IsControlEnabled(SplitRecordingsPage::kReSplit));
    EXPECT_TRUE(page.IsControlEnabled(SplitRecordingsPage::kRestoreSides));
    page.SendCommand(SplitRecordingsPage::kReSplit);
    EXPECT_EQ(splits, 1);

    // Tracks there again: the usual words.
    AddTrack("side1_SPLIT_01.wav", 1.0, 440);
    page.OnPageShown();
    EXPECT_EQ(hint().find("No tracks"), std::string::npos) << hint();
    EXPECT_NE(hint().find("Join button"), std::string::npos) << hint();
}

TEST_F(TrackPagesTest, SplitPageJoinsDeletesAndRenamesWithTheMasters)
{
    ScriptedSplitPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    const int list = SplitRecordingsPage::kTrackList;
    // Without the side actions the two side buttons do nothing and say so by
    // being disabled.
    EXPECT_FALSE(page.IsControlEnabled(SplitRecordingsPage::kReSplit));
    EXPECT_FALSE(page.IsControlEnabled(SplitRecordingsPage::kRestoreSides));

    Select(page, list, {0, 1});
    page.SendCommand(SplitRecordingsPage::kJoin);
    ASSERT_TRUE(page.told.empty()) << page.told.front();
    ASSERT_EQ(page.GetListViewRowCount(list), 3);
    Names saved = Saved();
    EXPECT_EQ(saved.size(), 3u);
    const std::string joined = saved[0];
    EXPECT_NE(joined.find("JOINED"), std::string::npos) << joined;
    EXPECT_EQ(ReadWav(folders_.save + "/" + joined).Frames(), 44100 + 66150);

    Select(page, list, {1});
    EXPECT_EQ(Cell(page, list, 1, 0), "side1_SPLIT_03.wav");
    page.SendCommand(SplitRecordingsPage::kDelete);
    EXPECT_EQ(Saved(), (Names{joined, "side1_SPLIT_04.wav"}));

    Select(page, list, {1});
    page.OnLabelEdited("  Finale ");
    // Renamed, the track keeps its place in the side (kept beside the
    // tracks, as the name no longer tells it).
    EXPECT_EQ(Saved(), (Names{".track-order", "Finale.wav", joined}));
    // The masters follow the page: joined, deleted and renamed alike.
    EXPECT_EQ(Masters(), (Names{".track-order", "Finale.wav", "save", joined}));
    EXPECT_EQ(Cell(page, list, 0, 0), joined);
    Select(page, list, {1});
    EXPECT_EQ(Cell(page, list, 1, 0), "Finale.wav");
    page.OnLabelEdited("Finale.mp3");
    page.OnLabelEdited(" ");
    EXPECT_EQ(page.told, Names{"File name is empty, please try again."});
    EXPECT_EQ(Saved(), (Names{".track-order", "Finale.wav", joined}));

    // Next stores the split duration within its range.
    page.SetUpDownValue(SplitRecordingsPage::kDurationInput, 7);
    EXPECT_TRUE(page.CanOK());
    EXPECT_EQ(LSettingsGetInt("Settings", "AutoSplitTime", 0), 7);
}

// Join and Delete pressed by their keys go off with the rows they took: the
// keys stay in the list, on the row that took the place of the first row
// that went, instead of jumping on past Play, Rename and Re-Split to the
// noise floor button.
TEST_F(TrackPagesTest, AfterJoinOrDeleteTheKeysStayInTheListOnTheRowThatTookThePlace)
{
    actions_.splitSides = [](LWindow*) {};
    actions_.restoreSidesUnsplit = [](LWindow*) {};
    ScriptedSplitPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    page.ShowWindow(true);
    page.OnPageShown();
    QWidget* top = LQtWidget(host_.GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    auto* list = LQtWidget(page.GetView())->findChild<LQtListViewImpl*>();
    ASSERT_NE(list, nullptr);
    const int id = SplitRecordingsPage::kTrackList;
    // In turn over the four tracks 01 02 03 04.
    const struct
    {
        const char* what;
        int button;
        std::initializer_list<int> rows;
        const char* current; // the row the keys act on afterwards; null: the joined track
        bool selected;       // that row is selected
    } cases[] = {
        {"Delete of 02: 03 takes its place", SplitRecordingsPage::kDelete, {1}, "side1_SPLIT_03.wav", false},
        {"Join of 01 and 03: the joined track", SplitRecordingsPage::kJoin, {0, 1}, nullptr, true},
        {"Delete of 04, the last row: the row left at the end",
         SplitRecordingsPage::kDelete,
         {1},
         nullptr,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(page, id, c.rows);
        ASSERT_TRUE(page.SetFocus(c.button));
        PumpFor(10);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        PumpFor(50);
        ASSERT_TRUE(page.told.empty()) << page.told.front();
        EXPECT_TRUE(page.HasFocus(id)) << "the focus is on "
                                       << (QApplication::focusWidget() != nullptr
                                               ? QApplication::focusWidget()->metaObject()->className()
                                               : "nothing");
        ASSERT_TRUE(list->currentIndex().isValid()) << "no row marked where the keys act";
        const std::string current = Cell(page, id, list->currentIndex().row(), 0);
        if (c.current != nullptr) {
            EXPECT_EQ(current, c.current);
        } else {
            EXPECT_NE(current.find("JOINED"), std::string::npos) << current;
        }
        EXPECT_EQ(page.IsListViewRowSelected(id, list->currentIndex().row()), c.selected);
    }
    EXPECT_EQ(Saved().size(), 1u);
}

// Two pieces joined and the result renamed "Crescendo": the track stays
// where its pieces were in the side, on the page, after a delete, a
// re-listing and a restoration's way through the masters, and is handed
// over (to the disc) in that place, not first by its name.
TEST_F(TrackPagesTest, AJoinedTrackRenamedKeepsItsPlaceInTheSide)
{
    ScriptedSplitPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    const int list = SplitRecordingsPage::kTrackList;
    Select(page, list, {1, 2});
    page.SendCommand(SplitRecordingsPage::kJoin);
    ASSERT_TRUE(page.told.empty()) << page.told.front();
    Select(page, list, {1});
    page.OnLabelEdited("Crescendo");
    ASSERT_TRUE(page.told.empty()) << page.told.front();
    const Names side = {"side1_SPLIT_01.wav", "Crescendo.wav", "side1_SPLIT_04.wav"};
    auto rows = [&] {
        Names shown;
        for (int row = 0; row < page.GetListViewRowCount(list); ++row)
            shown.push_back(Cell(page, list, row, 0));
        return shown;
    };
    EXPECT_EQ(rows(), side);
    page.OnPageShown();
    EXPECT_EQ(rows(), side);
    EXPECT_EQ(ListTrackFiles(folders_.save), side);
    EXPECT_EQ(ListTrackFiles(folders_.recording), side);
    ASSERT_TRUE(RestoreWorkingCopies(folders_));
    EXPECT_EQ(ListTrackFiles(folders_.save), side);
    // A track deleted, the next one renamed: each keeps its place.
    Select(page, list, {0});
    page.SendCommand(SplitRecordingsPage::kDelete);
    Select(page, list, {1});
    page.OnLabelEdited("A Coda");
    EXPECT_EQ(rows(), (Names{"Crescendo.wav", "A Coda.wav"}));

    TempDir out;
    CopyingReceiver receiver(out.Path());
    Scripted<OutputMethodsPage> output(folders_, &receiver, actions_);
    ASSERT_TRUE(output.CreateFromTemplate(&host_, OutputMethodsPage::Template()));
    output.CheckMethod(OutputMethod::kAudioCd);
    ASSERT_TRUE(output.CanOK());
    EXPECT_EQ(receiver.taken, (Names{"Crescendo.wav", "A Coda.wav"}));
}

// A join with a track gone from the folder stops without a message box and
// before its progress window; a rename to another extension (letter case
// counted) or to a name a file has already changes nothing and says nothing.
TEST_F(TrackPagesTest, SplitPageJoinOfAMissingTrackAndRenamesToOtherOrTakenNamesDoNothing)
{
    ScriptedSplitPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    const int list = SplitRecordingsPage::kTrackList;
    const Names before = Saved();
    ASSERT_EQ(before.size(), 4u);

    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle().contains("Joining Files"))
                progressShown = true;
    });
    watch.start(1);
    Select(page, list, {0, 1});
    ASSERT_EQ(unlink((folders_.save + "/" + before[0]).c_str()), 0);
    page.SendCommand(SplitRecordingsPage::kJoin);
    watch.stop();
    EXPECT_TRUE(page.told.empty()) << page.told.front();
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(Saved(), (Names{before[1], before[2], before[3]}));

    const struct
    {
        const char* typed;
    } renames[] = {{"Song.WAV"}, {"Song.mp3"}, {"side1_SPLIT_03"}, {"side1_SPLIT_04.wav"}};
    for (const auto& r : renames) {
        SCOPED_TRACE(r.typed);
        page.RefreshList({before[1]});
        Select(page, list, {0});
        ASSERT_EQ(Cell(page, list, 0, 0), before[1]);
        page.OnLabelEdited(r.typed);
        EXPECT_TRUE(page.told.empty()) << page.told.front();
        EXPECT_EQ(Saved(), (Names{before[1], before[2], before[3]}));
    }
}

namespace {

std::vector<std::string> gWarnings;

void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gWarnings.push_back(text.toStdString());
}

} // namespace

// Both track lists show whole names, durations and times, with the list's
// width shared out rather than left empty on the right; a rename typed in
// place stays inside its cell and ends without the list losing its editor.
TEST_F(TrackPagesTest, TrackListsShowWholeTextsAndARenameInPlaceEndsCleanly)
{
    const std::string longName = "side1 2026-12-11 08-15-42_SPLIT_01.wav";
    ASSERT_EQ(std::rename((folders_.save + "/side1_SPLIT_01.wav").c_str(),
                          (folders_.save + "/" + longName).c_str()),
              0);
    ScriptedSplitPage split(folders_, actions_);
    ASSERT_TRUE(split.CreateFromTemplate(&host_, SplitRecordingsPage::Template()));
    ScriptedRestorationPage restoration(folders_, actions_);
    ASSERT_TRUE(restoration.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    for (LPropertyPage* page : std::initializer_list<LPropertyPage*>{&split, &restoration}) {
        page->ShowWindow(true);
        page->OnPageShown();
    }
    PumpFor(50);
    for (LWindow* page : std::initializer_list<LWindow*>{&split, &restoration}) {
        auto* list = LQtWidget(page->GetView())->findChild<LQtListViewImpl*>();
        ASSERT_NE(list, nullptr);
        const QFontMetrics metrics(list->font());
        const QModelIndex first = list->model()->index(0, 0);
        for (int column = 0; column < 3; ++column) {
            const QString text = list->model()->index(0, column).data().toString();
            EXPECT_GE(list->header()->sectionSize(column), metrics.horizontalAdvance(text) + 8)
                << "cut: " << text.toStdString();
        }
        const int used =
            list->header()->sectionSize(0) + list->header()->sectionSize(1) + list->header()->sectionSize(2);
        EXPECT_LE(used, list->viewport()->width()) << "no sideways scrolling";
        // Room is kept only for the columns' spacing and a scroll bar.
        EXPECT_GE(used, list->viewport()->width() - 60) << "room left over on the right";
        EXPECT_TRUE(first.isValid());
    }

    // The long name in place: the editor keeps to the name's column.
    auto* list = LQtWidget(split.GetView())->findChild<LQtListViewImpl*>();
    Select(split, SplitRecordingsPage::kTrackList, {0});
    ASSERT_EQ(Cell(split, SplitRecordingsPage::kTrackList, 0, 0), longName);
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    split.SendCommand(SplitRecordingsPage::kRename);
    PumpFor(20);
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_LE(editor->geometry().right(), list->visualRect(list->model()->index(0, 0)).right())
        << "the editor spreads over the duration column";
    editor->setText("Finale");
    QTest::keyClick(editor, Qt::Key_Return);
    PumpFor(50);
    qInstallMessageHandler(previous);
    for (const std::string& warning : gWarnings)
        ADD_FAILURE() << warning;
    EXPECT_EQ(Saved(),
              (Names{"Finale.wav", "side1_SPLIT_02.wav", "side1_SPLIT_03.wav", "side1_SPLIT_04.wav"}));
    EXPECT_EQ(Cell(split, SplitRecordingsPage::kTrackList, 0, 0), "Finale.wav");
    EXPECT_TRUE(split.told.empty());
}

TEST_F(TrackPagesTest, RestorationPageAppliesAfterAskingAndUndoesByteForByte)
{
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "1");
    LSettingsSetString("RecordingSource", "RecordingSpeed", "1");
    ScriptedRestorationPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    page.OnPageShown();
    EXPECT_EQ(page.GetListViewRowCount(AudioRestorationPage::kTrackList), 4);
    // First run: what a conversion with nothing stored does, which through
    // an amplifier is nothing (no RIAA there, and it is greyed); click/pop
    // is offered for vinyl.
    for (int box : {AudioRestorationPage::kNormalize, AudioRestorationPage::kDcOffset,
                    AudioRestorationPage::kNoiseReduction, AudioRestorationPage::kClickPop,
                    AudioRestorationPage::kHighPass, AudioRestorationPage::kRiaa})
        EXPECT_FALSE(page.GetCheck(box)) << box;
    EXPECT_TRUE(page.IsControlEnabled(AudioRestorationPage::kClickPop));
    EXPECT_FALSE(page.IsControlEnabled(AudioRestorationPage::kRiaa));
    for (int box : {AudioRestorationPage::kNormalize, AudioRestorationPage::kDcOffset,
                    AudioRestorationPage::kNoiseReduction, AudioRestorationPage::kClickPop})
        page.SetCheck(box, true);
    EXPECT_FALSE(page.IsControlEnabled(AudioRestorationPage::kUndo));
    EXPECT_TRUE(page.IsControlEnabled(AudioRestorationPage::kApply));

    // "No, Don't Apply" changes nothing.
    page.answers = {2};
    page.SendCommand(AudioRestorationPage::kApply);
    EXPECT_EQ(page.asked.size(), 1u);
    for (const std::string& name : Saved())
        EXPECT_EQ(ReadFileBytes(folders_.save + "/" + name), ReadFileBytes(folders_.recording + "/" + name));

    page.answers = {1};
    page.SendCommand(AudioRestorationPage::kApply);
    EXPECT_TRUE(page.told.empty()) << page.told.front();
    EXPECT_TRUE(page.Restoration().IsApplied());
    EXPECT_TRUE(page.IsControlEnabled(AudioRestorationPage::kUndo));
    for (const std::string& name : Saved()) {
        if (name != ".restored") {
            EXPECT_NE(ReadFileBytes(folders_.save + "/" + name),
                      ReadFileBytes(folders_.recording + "/" + name));
        }
    }
    char speed[16] = {};
    LSettingsGetString("RecordingSource", "RecordingSpeed", "", speed);
    EXPECT_STREQ(speed, "1");

    page.answers = {1};
    page.SendCommand(AudioRestorationPage::kUndo);
    EXPECT_EQ(page.asked.back(),
              "This will undo all changes you have made to the sounds and restore to the oringinal recorded "
              "sound.");
    EXPECT_FALSE(page.IsControlEnabled(AudioRestorationPage::kUndo));
    for (const std::string& name : Saved())
        EXPECT_EQ(ReadFileBytes(folders_.save + "/" + name), ReadFileBytes(folders_.recording + "/" + name));
}

// The program dies after Apply; the next run goes on with the tracks it
// left. Its page knows they were restored: Undo is offered, and Apply starts
// from the masters, so the tools never run twice over the same sound. A run
// killed in the middle of putting the restored tracks in place counts as
// applied too.
TEST_F(TrackPagesTest, ARunGoingOnAfterACrashKnowsItsTracksWereRestored)
{
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "1");
    std::string once;
    {
        ScriptedRestorationPage crashed(folders_, actions_);
        ASSERT_TRUE(crashed.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
        crashed.OnPageShown();
        crashed.SetCheck(AudioRestorationPage::kHighPass, true);
        crashed.SetCheck(AudioRestorationPage::kNoiseReduction, true);
        crashed.answers = {1};
        crashed.SendCommand(AudioRestorationPage::kApply);
        ASSERT_TRUE(crashed.Restoration().IsApplied());
        once = ReadFileBytes(folders_.save + "/side1_SPLIT_01.wav");
        ASSERT_NE(once, ReadFileBytes(folders_.recording + "/side1_SPLIT_01.wav"));
    }
    ScriptedRestorationPage next(folders_, actions_);
    ASSERT_TRUE(next.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    next.OnPageShown();
    EXPECT_TRUE(next.IsControlEnabled(AudioRestorationPage::kUndo));
    EXPECT_TRUE(next.GetCheck(AudioRestorationPage::kHighPass));
    EXPECT_TRUE(next.GetCheck(AudioRestorationPage::kNoiseReduction));
    next.answers = {1};
    next.SendCommand(AudioRestorationPage::kApply);
    EXPECT_TRUE(next.told.empty()) << next.told.front();
    EXPECT_EQ(ReadFileBytes(folders_.save + "/side1_SPLIT_01.wav"), once);

    next.answers = {1};
    next.SendCommand(AudioRestorationPage::kUndo);
    EXPECT_FALSE(next.IsControlEnabled(AudioRestorationPage::kUndo));
    for (const std::string& name : Saved())
        EXPECT_EQ(ReadFileBytes(folders_.save + "/" + name), ReadFileBytes(folders_.recording + "/" + name));
    ScriptedRestorationPage after(folders_, actions_);
    ASSERT_TRUE(after.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    after.OnPageShown();
    EXPECT_FALSE(after.IsControlEnabled(AudioRestorationPage::kUndo));
}

// The first page may change the source after the restoration page was
// made: shown again, the page offers what a conversion would do for the new
// source (RIAA on for a record player connected direct phono, as nothing is
// stored), and a box the source keeps out goes off and grey.
TEST_F(TrackPagesTest, RestorationPageFollowsTheSourceChosenSince)
{
    LSettingsSetString("RecordingSource", "Vinyl", "1");
    LSettingsSetString("RecordingSource", "Amp", "1");
    ScriptedRestorationPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    page.OnPageShown();
    EXPECT_FALSE(page.GetCheck(AudioRestorationPage::kRiaa));
    EXPECT_FALSE(page.IsControlEnabled(AudioRestorationPage::kRiaa));

    const struct
    {
        const char* vinyl;
        const char* amp;
        bool riaa;
        bool clickPopOffered;
    } steps[] = {
        {"1", "0", true, true},   // direct phono
        {"0", "0", false, false}, // tape
        {"1", "0", true, true},   // back to the record
        {"1", "1", false, true},  // through an amplifier
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.vinyl) + step.amp);
        LSettingsSetString("RecordingSource", "Vinyl", step.vinyl);
        LSettingsSetString("RecordingSource", "Amp", step.amp);
        page.OnPageShown();
        EXPECT_EQ(page.GetCheck(AudioRestorationPage::kRiaa), step.riaa);
        EXPECT_EQ(page.IsControlEnabled(AudioRestorationPage::kRiaa), step.riaa);
        EXPECT_EQ(page.IsControlEnabled(AudioRestorationPage::kClickPop), step.clickPopOffered);
        if (!step.clickPopOffered) {
            EXPECT_FALSE(page.GetCheck(AudioRestorationPage::kClickPop));
        }
        EXPECT_EQ(page.Choices().riaa, step.riaa);
    }
}

TEST_F(TrackPagesTest, AFailedRestorationIsShownAndLeftUnapplied)
{
    WriteFileBytes(folders_.save + "/side1_SPLIT_05.wav", "not a sound");
    ScriptedRestorationPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    const std::string first = ReadFileBytes(folders_.save + "/side1_SPLIT_01.wav");
    page.answers = {1};
    EXPECT_FALSE(page.ApplyRestoration());
    ASSERT_EQ(page.told.size(), 1u);
    EXPECT_NE(page.told[0].find("Audio Restoration FAILED"), std::string::npos);
    EXPECT_NE(page.told[0].find("side1_SPLIT_05.wav"), std::string::npos) << page.told[0];
    EXPECT_FALSE(page.Restoration().IsApplied());
    EXPECT_FALSE(page.IsControlEnabled(AudioRestorationPage::kUndo));
    EXPECT_EQ(ReadFileBytes(folders_.save + "/side1_SPLIT_01.wav"), first);
}

TEST_F(TrackPagesTest, RestorationNextWithNothingCheckedAsksNothingAndThePageCanBeSkipped)
{
    ScriptedRestorationPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    page.SetChoices(RestorationChoices{});
    EXPECT_TRUE(page.CanOK());
    EXPECT_TRUE(page.asked.empty());
    char value[16] = {};
    LSettingsGetString("AudioRestoration", "Normalization", "", value);
    EXPECT_STREQ(value, "0");
    EXPECT_TRUE(page.IsPageActive());
    LSettingsSetString("Wizard", "SetAudioRestoreTools", "0");
    EXPECT_FALSE(page.IsPageActive());
}

// Next after Apply asks whether to apply only when the ticked tools are not
// the ones the tracks already hold: asked again, a Yes ran the same tools
// once more from the masters. Other tools, or the tracks undone, are asked
// of again.
TEST_F(TrackPagesTest, RestorationNextAsksOnlyWhenTheTicksDifferFromWhatWasApplied)
{
    ScriptedRestorationPage page(folders_, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, AudioRestorationPage::Template()));
    page.OnPageShown();
    RestorationChoices highPass;
    highPass.highPass = true;
    page.SetChoices(highPass);
    page.answers = {1};
    page.SendCommand(AudioRestorationPage::kApply);
    ASSERT_TRUE(page.Restoration().IsApplied());
    const std::string applied = ReadFileBytes(folders_.save + "/side1_SPLIT_01.wav");
    const struct
    {
        const char* what;
        bool dcOffset; // ticked besides high-pass filtering
        bool undoFirst;
        size_t questions; // asked on Next
    } steps[] = {
        {"the tools applied", false, false, 0},
        {"another tool ticked", true, false, 1},
        {"back to the tools applied, which the No left in place", false, false, 0},
        {"the tools applied, undone", false, true, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.undoFirst) {
            page.answers = {1};
            page.SendCommand(AudioRestorationPage::kUndo);
        }
        page.SetCheck(AudioRestorationPage::kDcOffset, step.dcOffset);
        page.asked.clear();
        page.answers = {2};
        EXPECT_TRUE(page.CanOK());
        EXPECT_EQ(page.asked.size(), step.questions);
    }
    page.answers = {1};
    EXPECT_TRUE(page.CanOK());
    EXPECT_EQ(ReadFileBytes(folders_.save + "/side1_SPLIT_01.wav"), applied);
}

TEST_F(TrackPagesTest, OutputPageHandsEveryTrackOverOrStaysWithTheReason)
{
    TempDir out;
    CopyingReceiver receiver(out.Path());
    Scripted<OutputMethodsPage> page(folders_, &receiver, actions_);
    LSettingsSetString("Settings", "OutPutMethod", "7");
    ASSERT_TRUE(page.CreateFromTemplate(&host_, OutputMethodsPage::Template()));
    EXPECT_EQ(page.CheckedMethod(), OutputMethod::kNothing);

    // The output folder takes nothing: the wizard stays, the tracks stay.
    receiver.refuseAll = true;
    page.CheckMethod(OutputMethod::kAudioCd);
    EXPECT_FALSE(page.CanOK());
    ASSERT_EQ(page.told.size(), 1u);
    EXPECT_NE(page.told[0].find(folders_.save), std::string::npos) << page.told[0];
    EXPECT_EQ(Saved().size(), 4u);
    char burn[16] = {};
    LSettingsGetString("OutputFormat", "WIZARDBURN", "", burn);
    EXPECT_STREQ(burn, "");
    EXPECT_EQ(LSettingsGetInt("Settings", "OutPutMethod", 0), 7);

    receiver.refuseAll = false;
    EXPECT_TRUE(page.CanOK());
    EXPECT_EQ(FolderEntries(out.Path()), (Names{"side1_SPLIT_01.wav", "side1_SPLIT_02.wav",
                                                "side1_SPLIT_03.wav", "side1_SPLIT_04.wav"}));
    EXPECT_EQ(Saved(), Names{});
    LSettingsGetString("OutputFormat", "WIZARDBURN", "", burn);
    EXPECT_STREQ(burn, "1");
    EXPECT_EQ(LSettingsGetInt("Settings", "OutPutMethod", 9), 0);
}

TEST_F(TrackPagesTest, ChoosingMp3WithoutAnEncoderKeepsThePageAndTheChoice)
{
    char folder[260] = {};
    ASSERT_TRUE(LGetComponentsFolder(folder));
    WriteFileBytes(std::string(folder) + "/" + kMp3EncoderComponentName, "not a library", 0755);
    TempDir out;
    CopyingReceiver receiver(out.Path());
    Scripted<OutputMethodsPage> page(folders_, &receiver, actions_);
    ASSERT_TRUE(page.CreateFromTemplate(&host_, OutputMethodsPage::Template()));
    page.CheckMethod(OutputMethod::kMp3);
    // The download is offered, with the package as the other way; declined,
    // the page stays.
    quorin::test::BoxAnswerer boxes;
    boxes.Queue("Cancel");
    EXPECT_FALSE(page.CanOK());
    EXPECT_TRUE(page.told.empty());
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_NE(boxes.Seen()[0].find("libmp3lame0"), std::string::npos) << boxes.Seen()[0];
    EXPECT_EQ(page.CheckedMethod(), OutputMethod::kMp3);
    EXPECT_EQ(LSettingsGetInt("Settings", "OutPutMethod", 99), 99);
    EXPECT_EQ(Saved().size(), 4u);
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

TEST_F(TrackPagesTest, NoiseMeasurePageIsShownUnlessSwitchedOffOrForced)
{
    BackgroundNoiseMeasurePage page;
    EXPECT_TRUE(page.IsPageActive());
    LSettingsSetString("Wizard", "MeasureNoiseFloor", "0");
    EXPECT_FALSE(page.IsPageActive());
    page.alwaysShown = true;
    EXPECT_TRUE(page.IsPageActive());
}

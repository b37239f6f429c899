// The "Oxbel Software Suite" window: every tab lays its rows out without
// overlap, a click starts an installed program, installs one that is not
// installed and starts it once it is there, or opens its page; the search;
// the counters it keeps.

#include "app/program/RelatedPrograms.h"
#include "app/program/suite/LSuiteLauncherDialog.h"
#include "foundation/settings/LSettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/qt/LQtView.h"
#include "online/LRelatedProgramInstall.h"
#include "online/LRelatedPrograms.h"
#include "online/OnlineTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

using namespace quorin::test;

namespace {

// Tests the suite launcher dialog from its layout to its usage counters. The fixture opens the
// dialog in a temporary home, with shell scripts put first on PATH that record a program start and
// each opened address into files, and it swaps the dialog's install hook for a lambda that records
// the key it gets and returns a chosen result. Tests drive the dialog by real mouse and key events
// or by direct calls, pump the event loop until those files or the settings change, and then read
// back row rectangles, keyboard focus and the counters in settings. Open must run before any
// helper that uses dialog_, and TearDown restores PATH and removes the site variable.
std::string Setting(const char* section, const char* name)
{
    char value[260];
    // The default "(absent)" lets a test tell a missing key from one stored empty, and the tests
    // compare against that exact text.
    LSettingsGetString(section, name, "(absent)", value);
    return value;
}

// The written file starts with a shell line and gets mode 0700, so the launcher can run it by name
// once its folder is on PATH.
void WriteScript(const std::string& path, const std::string& body)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before chmod runs.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
}

// A launcher in a private home, with a stand-in for the sound editor on the
// PATH and a browser that writes down the address it was given.
class SuiteLauncherTest : public ::testing::Test
{
protected:
    // Each test calls this once, first; scale is passed to GuiApp and tab names the tab the dialog
    // opens on.
    void Open(const char* scale, const char* tab)
    {
        GuiApp(scale);
        // An unset PATH is saved as empty, and TearDown then leaves PATH as this test set it.
        savedPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        // The temporary bin folder goes first, so the scripts below are found before any real
        // program of the same name.
        setenv("PATH", (bin_.Path() + ":" + savedPath_).c_str(), 1);
        // The dialog builds page, search and failure-text addresses from this base, and the
        // expected strings in the tests begin with it.
        setenv("QUORIN_SITE", "https://127.0.0.1:8443", 1);
        // This script writes its argument count ($#) to started_, so reading "0" means it was
        // started with no arguments.
        WriteScript(bin_.Path("tessary"), "printf '%s' \"$#\" > " + Quote(started_));
        // Each argument is appended on its own line, so one opened address adds one line ending in
        // a newline, and two opens leave the address twice.
        WriteScript(bin_.Path("xdg-open"), "printf '%s\\n' \"$@\" >> " + Quote(opened_));
        dialog_ = std::make_unique<LSuiteLauncherDialog>(tab);
        // The hook only appends keys, so a test reading installAsked_ sees the keys from this
        // dialog alone.
        installAsked_.clear();
        // The hook records the key, then runs afterInstall_ if a test set one, then returns
        // installResult_, which is 1 unless the test changed it.
        dialog_->installProgram = [this](LViewHandle, const char* key) {
            installAsked_ += key;
            if (afterInstall_)
                afterInstall_();
            return installResult_;
        };
        // ASSERT inside a void helper only leaves Open, so the calling test goes on with a dialog
        // that may not be shown.
        ASSERT_TRUE(dialog_->Create(nullptr));
        ASSERT_TRUE(dialog_->ShowModeless(nullptr, LPlacementCenterOnScreen));
        ASSERT_TRUE(PumpUntil([&] { return dialog_->IsVisible(); }));
        // After the window shows, a short extra pump lets its first layout and paint finish before
        // tests read rectangles.
        PumpFor(50);
    }
    void TearDown() override
    {
        // The dialog is ended only while its window still exists, because a test may already have
        // closed it.
        if (dialog_ && dialog_->IsWindow())
            dialog_->EndDialog(kCommandCancel);
        dialog_.reset();
        if (!savedPath_.empty())
            setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("QUORIN_SITE");
    }

    // A name that is not among LSuiteCategories selects nothing, but the change command is still
    // sent.
    void SelectTab(const std::string& name)
    {
        const std::vector<std::string> tabs = LSuiteCategories();
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i] == name)
                dialog_->SelectTabByIndex(LSuiteLauncherDialog::kTabs, static_cast<int>(i));
        // The change command is sent by hand after the index is set, so the dialog handles the new
        // tab before the pump.
        dialog_->OnCommand(LSuiteLauncherDialog::kTabChanged, 0);
        PumpFor(30);
    }

    // A linear search by product name that returns a pointer into the pane's entry list, or
    // nullptr when no entry has that name.
    const LSuiteProductEntry* Entry(const char* name)
    {
        for (const auto& entry : dialog_->ProductPane().Entries())
            if (std::strcmp(entry->info->name, name) == 0)
                return entry.get();
        return nullptr;
    }

    // A click of the real mouse on the pane's drawing view, at content pixels.
    void Click(int x, int y)
    {
        QWidget* view = LQtWidget(dialog_->ProductPane().GetView());
        // Content pixels are divided by the scale factor to reach widget coordinates; at scale 2,
        // content point (200, 50) is pressed at (100, 25).
        const double s = dialog_->GetScaleFactor();
        const QPoint at(static_cast<int>(x / s), static_cast<int>(y / s));
        // The pointer is moved before the press, so the view gets its press at the same point its
        // last move reported.
        QTest::mouseMove(view, at);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
        PumpFor(30);
    }

    // Scrolls the product pane to its end, as a user would to reach the
    // last product: how many rows show at once depends on the system font.
    void ScrollToEnd()
    {
        QWidget* view = LQtWidget(dialog_->ProductPane().GetView());
        // The first QAbstractScrollArea among the view's parents is the one scrolled; with none,
        // nothing scrolls.
        for (QWidget* up = view->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                // Pumping before reading maximum lets the scroll range catch up with the latest
                // layout.
                PumpFor(30);
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                break;
            }
        PumpFor(30);
    }

    std::string Opened()
    {
        // Waits up to 30 seconds for the browser script to write something; on timeout the file is
        // returned as it is, possibly empty.
        PumpUntil([&] { return !ReadWhole(opened_).empty(); }, 30000);
        return ReadWhole(opened_);
    }

    TempHome home_;
    TempDir bin_;
    // These initializers call bin_.Path, so bin_ must stay declared above them.
    std::string started_ = bin_.Path("started");
    std::string opened_ = bin_.Path("opened");
    std::string savedPath_;
    std::string installAsked_;
    int installResult_ = 1; // what the stand-in install answers: stopped unless a test says otherwise
    // Runs inside the install hook before it returns, so a test can make a program appear while
    // the install is under way.
    std::function<void()> afterInstall_;
    std::unique_ptr<LSuiteLauncherDialog> dialog_;
};

// For each category in turn, visible rows must be stacked top to bottom without overlap, with
// their button inside the row and the pane width, and hidden rows must be left unplaced. The
// featured pane must show from one to three tasks, each inside its height. The test argument is
// not used.
void CheckEveryTabLaysOutWithoutOverlap(SuiteLauncherTest& test, LSuiteLauncherDialog& dialog,
                                        const std::function<void(const std::string&)>& select)
{
    for (const std::string& tab : LSuiteCategories()) {
        select(tab);
        SCOPED_TRACE(tab);
        LSuiteProductPane& pane = dialog.ProductPane();
        // Relayout is called so the rectangles checked below belong to the tab just selected.
        pane.Relayout();
        // Starting at 0 means the first visible row may not begin above the pane's top.
        int previousBottom = 0;
        int shown = 0;
        for (const auto& entry : pane.Entries()) {
            if (LSuiteProductItem::IsHidden(*entry)) {
                EXPECT_EQ(entry->row.bottom, 0) << "the program itself was laid out";
                continue;
            }
            ++shown;
            EXPECT_GE(entry->row.top, previousBottom) << entry->info->name << " overlaps the row above";
            EXPECT_GE(entry->button.top, entry->row.top) << entry->info->name;
            EXPECT_LE(entry->button.bottom, entry->row.bottom)
                << entry->info->name << "'s button leaves its row";
            EXPECT_LT(entry->button.left, entry->button.right);
            EXPECT_LE(entry->button.right, pane.ClientWidth());
            // Only visible rows move this forward, so a hidden row between two visible ones does
            // not reset the check.
            previousBottom = entry->row.bottom;
        }
        EXPECT_GT(shown, 0);
        // The virtual height has to reach the last row's bottom, or scrolling could not bring that
        // row into view.
        EXPECT_GE(pane.GetVirtualHeight(), previousBottom) << "the last rows cannot be scrolled to";
        // Every featured task, as painted, lies inside its pane, above the
        // border at its foot.
        LSuiteProductButton& featured = dialog.FeaturedPane();
        // Task rectangles are taken as the pane paints, so it is painted now before they are read.
        featured.RedrawNow();
        int tasks = 0;
        for (const auto& entry : featured.Entries()) {
            EXPECT_STRNE(entry->info->name, "Quorin");
            for (const auto& task : entry->tasks) {
                ++tasks;
                EXPECT_GT(task->row.bottom, task->row.top);
                // One pixel is kept back for the border at the foot: at height 120 a task may end
                // at 119 at most.
                EXPECT_LE(task->row.bottom, featured.GetHeight() - 1)
                    << task->task->task << " is cut at the pane's foot (" << featured.GetHeight() << ")";
            }
        }
        EXPECT_GT(tasks, 0);
        EXPECT_LE(tasks, 3);
    }
    (void)test;
}

void CheckControlsDoNotOverlap(LSuiteLauncherDialog& dialog)
{
    // For the listed control IDs, each rectangle must lie inside the client area, and no two may
    // overlap.
    const int ids[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 113};
    int cw = 0, ch = 0;
    dialog.GetClientSize(&cw, &ch);
    for (int a : ids) {
        int ax = 0, ay = 0, aw = 0, ah = 0;
        ASSERT_TRUE(dialog.GetControlRect(a, &ax, &ay, &aw, &ah)) << a;
        EXPECT_LE(ax + aw, cw) << a;
        EXPECT_LE(ay + ah, ch) << a;
        for (int b : ids) {
            // Skipping b <= a tests each pair once and never a control against itself.
            if (b <= a)
                continue;
            int bx = 0, by = 0, bw = 0, bh = 0;
            dialog.GetControlRect(b, &bx, &by, &bw, &bh);
            // Two rectangles are apart when one lies wholly left, right, above or below the other;
            // edges that meet count as apart, so a control ending at x = 100 and one starting at
            // 100 pass.
            const bool apart = ax + aw <= bx || bx + bw <= ax || ay + ah <= by || by + bh <= ay;
            EXPECT_TRUE(apart) << a << " overlaps " << b;
        }
    }
}

} // namespace

// Runs the layout checks at scale factor 1.
TEST_F(SuiteLauncherTest, EveryTabLaysOutWithoutOverlapAtScale1)
{
    Open("1", "Popular");
    CheckControlsDoNotOverlap(*dialog_);
    CheckEveryTabLaysOutWithoutOverlap(*this, *dialog_, [this](const std::string& tab) { SelectTab(tab); });
}

// Runs the same checks at scale factor 2, where every size is doubled.
TEST_F(SuiteLauncherTest, EveryTabLaysOutWithoutOverlapAtScale2)
{
    Open("2", "Popular");
    CheckControlsDoNotOverlap(*dialog_);
    CheckEveryTabLaysOutWithoutOverlap(*this, *dialog_, [this](const std::string& tab) { SelectTab(tab); });
}

TEST_F(SuiteLauncherTest, ProgramsNotInstalledComeFirstThenByWeightThenByTitle)
{
    // The fifth field is the product's weight here: C and E have 50, D has 90, and A and B have
    // none.
    static const LSuiteProductInfo rows[] = {
        {"A", "Zeta", "", "a", 0, ""},   {"B", "alpha", "", "b", 0, ""}, {"C", "Gamma", "", "c", 50, ""},
        {"D", "Delta", "", "d", 90, ""}, {"E", "Beta", "", "e", 50, ""}, {"F", "Omega", "", "f", 10, ""},
    };
    static const LSuiteTask tasks[] = {{"T", "A", "t1", 0}, {"T", "B", "t2", 0}, {"T", "C", "t3", 0},
                                       {"T", "D", "t4", 0}, {"T", "E", "t5", 0}, {"T", "F", "t6", 0},
                                       {"T", "C", "t7", 0}};
    LSuiteProductItem item;
    // Only D and B count as installed, so they are sorted after the four others.
    auto installed = [](const char* name) {
        return std::strcmp(name, "D") == 0 || std::strcmp(name, "B") == 0;
    };
    // Each task is matched to its product row and added, so C is added twice (t3 and t7) and has
    // to end up as one entry with two tasks.
    for (const LSuiteTask& task : tasks)
        for (const LSuiteProductInfo& row : rows)
            if (std::strcmp(row.name, task.name) == 0)
                item.AddTask(&task, &row, installed);
    std::string order;
    for (const auto& entry : item.Entries())
        order += entry->info->name;
    // Not installed: C (50), E (50, after C), F (10), A (none); installed: D (90), B (none).
    EXPECT_EQ(order, "CEFADB");
    // One entry per product, holding both of its tasks.
    EXPECT_EQ(item.Entries()[0]->tasks.size(), 2u);
}

// A click on the button of an installed program runs it without an install and records the launch
// under its name and tab.
TEST_F(SuiteLauncherTest, AClickOnAnInstalledProgramStartsItAndCountsTheLaunch)
{
    // The Audio tab lists the sound editor, which the fixture's script on PATH makes count as
    // installed.
    Open("1", "Audio");
    EXPECT_EQ(dialog_->SelectedTabName(), "Audio");
    const LSuiteProductEntry* tessary = Entry("Tessary");
    ASSERT_NE(tessary, nullptr);
    EXPECT_TRUE(tessary->installed);
    // Installed programs are sorted last, so this entry is at the list's foot and can be below the
    // visible part.
    EXPECT_EQ(dialog_->ProductPane().Entries().back()->info->name, std::string("Tessary"))
        << "installed programs come last";
    // Scrolling is needed because a real click only lands on a row that is on screen.
    ScrollToEnd();
    Click((tessary->button.left + tessary->button.right) / 2,
          (tessary->button.top + tessary->button.bottom) / 2);
    EXPECT_TRUE(PumpUntil([&] { return !ReadWhole(started_).empty(); }, 5000)) << "Tessary was not started";
    EXPECT_EQ(ReadWhole(started_), "0") << "started with arguments";
    EXPECT_EQ(installAsked_, "");
    // "ar" counts launches of installed programs; it goes from 0 to 1 with this click.
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "ar", 0), 1);
    // The first link record stores the program, the tab and a count of 1.
    EXPECT_EQ(Setting("SuiteUsage/Links/1/", "lk"), "Tessary");
    EXPECT_EQ(Setting("SuiteUsage/Links/1/", "lt"), "Audio");
    EXPECT_EQ(Setting("SuiteUsage/Links/1/", "lc"), "1");

    // The same launch again counts in the same record.
    tessary = Entry("Tessary");
    Click((tessary->button.left + tessary->button.right) / 2,
          (tessary->button.top + tessary->button.bottom) / 2);
    // A repeat launch from the same tab raises the count in record 1 to 2 and adds no record 2.
    EXPECT_EQ(Setting("SuiteUsage/Links/1/", "lc"), "2");
    EXPECT_EQ(Setting("SuiteUsage/Links/2/", "lk"), "(absent)");
}

// A click on a program that is not installed calls the install hook at once; with the default
// result 1 the install is stopped and nothing starts.
TEST_F(SuiteLauncherTest, AProgramNotInstalledIsInstalledAtOnceAndNotStartedWhenThatIsStopped)
{
    Open("1", "Converters");
    const LSuiteProductEntry* corvane = Entry("Corvane");
    ASSERT_NE(corvane, nullptr);
    EXPECT_FALSE(corvane->installed);
    Click((corvane->button.left + corvane->button.right) / 2,
          (corvane->button.top + corvane->button.bottom) / 2);
    EXPECT_EQ(installAsked_, "Corvane") << "no question comes before the install";
    // "ai" counts install requests, and "ar" stays 0 because nothing was launched.
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "ai", 0), 1);
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "ar", 0), 0);
    EXPECT_TRUE(ReadWhole(started_).empty());
}

TEST_F(SuiteLauncherTest, AfterAnInstallTheProgramStartsOnceItIsThereOrAFailureIsTold)
{
    Open("1", "Converters");
    // Three seconds is the time the dialog waits after an install for the program to show up on
    // PATH.
    dialog_->installedWaitSeconds = 3;
    // The stand-in program appears whole (written aside, then renamed) after a while.
    const std::string program = bin_.Path("corvane");
    // In the background the shell waits 1.5 seconds, writes the script under a .new name, makes it
    // runnable, then renames it, so the launcher never finds a half-written file; the background
    // start lets the install hook return at once.
    const std::string appear = "(sleep 1.5; printf '#!/bin/sh\nprintf corvane > %s\n' " + Quote(started_) +
                               " > " + Quote(program + ".new") + " && chmod 700 " + Quote(program + ".new") +
                               " && mv " + Quote(program + ".new") + " " + Quote(program) +
                               ") >/dev/null 2>&1 &";
    const std::string failure =
        "Quorin Dizer od OD Udivezeve cannot launch the program required to perform the selected task. "
        "Please download it from https://127.0.0.1:8443/software/index.html and try again.";
    // Each case gives the install result, whether the program appears afterwards, whether it must
    // start, and the expected failure text.
    const struct
    {
        int result;
        bool appears;
        bool started;
        std::string box; // the failure box's text, empty for none
    } cases[] = {
        {1, false, false, ""},      // stopped by the user: nothing to say
        {2, false, false, failure}, // not downloaded
        {kRelatedInstallNotInstallable, false, false, failure},
        {0, false, false, ""}, // installed, but never found within the wait
        {0, true, true, ""},   // found a moment after the install ended, then started
    };
    // The appearing case must come last: once it runs, the program exists on PATH and started_ is
    // no longer empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + (c.appears ? " appears" : ""));
        installResult_ = c.result;
        // With appears false the hook stays empty, so after an install nothing is ever found
        // within the 3-second wait.
        afterInstall_ = c.appears ? std::function<void()>([&] { RunCommand(appear); }) : nullptr;
        std::string boxTitle, boxText;
        bool critical = false;
        // Every 40 ms the timer reads and closes any visible message box by clicking its first
        // button; it fires inside the loop RunProduct runs while the box is open.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                    // The bold tags are removed so the box title can be compared as plain text.
                    boxTitle = box->text().remove("<b>").remove("</b>").toStdString();
                    boxText = box->informativeText().toStdString();
                    critical = box->icon() == QMessageBox::Critical;
                    box->buttons().front()->click();
                }
        });
        answer.start(40);
        LSuiteItem item;
        item.product = Entry("Corvane");
        ASSERT_NE(item.product, nullptr);
        // RunProduct returns true only when the program was started.
        EXPECT_EQ(dialog_->RunProduct(item), c.started);
        answer.stop();
        if (c.started)
            EXPECT_TRUE(PumpUntil([&] { return ReadWhole(started_) == "corvane"; }, 5000));
        else
            EXPECT_TRUE(ReadWhole(started_).empty());
        // For cases with no box the timer never fires on one, so boxText stays empty and matches.
        EXPECT_EQ(boxText, c.box);
        if (!c.box.empty()) {
            EXPECT_EQ(boxTitle, "Quorin Dizer od OD Udivezeve");
            EXPECT_TRUE(critical);
        }
    }
}

// A press near a row's top-left corner lands on the description instead of the button, so the
// product page opens and no install is asked for.
TEST_F(SuiteLauncherTest, APressOnTheDescriptionOpensTheProductPage)
{
    Open("1", "Converters");
    const LSuiteProductEntry* corvane = Entry("Corvane");
    ASSERT_NE(corvane, nullptr);
    Click(corvane->row.left + 5, corvane->row.top + 3);
    EXPECT_EQ(Opened(), "https://127.0.0.1:8443/converter/\n");
    EXPECT_EQ(installAsked_, "");
}

// The programs are reached by keys: Tab comes to the product pane on its
// first program's button; End goes to the last (scrolled into sight),
// Return runs it, Left goes to its title, whose Return opens its page; Tab
// goes on to the featured tasks, where Down and Return run a task.
TEST_F(SuiteLauncherTest, TheProgramsAndTasksAreReachedAndRunByKeys)
{
    // The window must be active before key clicks reach the focused widget.
    Open("1", "Audio");
    QWidget* top = LQtWidget(dialog_->GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    LSuiteProductPane& pane = dialog_->ProductPane();
    // Presses Tab up to 12 times until the target has focus, and reports whether it got there.
    const auto tabTo = [](QWidget* target) {
        for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        PumpFor(20);
    };
    ASSERT_TRUE(tabTo(LQtWidget(pane.GetView()))) << "Tab never reached the programs";
    std::vector<const LSuiteProductEntry*> shown;
    for (const auto& entry : pane.Entries())
        if (!LSuiteProductItem::IsHidden(*entry))
            shown.push_back(entry.get());
    // Keys land first on the first visible entry, on its button, with hidden entries skipped.
    EXPECT_EQ(pane.KeysOn(), shown.front());
    EXPECT_TRUE(pane.KeysOnButton());
    press(Qt::Key_Down);
    EXPECT_EQ(pane.KeysOn(), shown[1]);
    // End goes to the last entry and scrolls until its row's bottom is inside the visible height.
    press(Qt::Key_End);
    const LSuiteProductEntry* tessary = Entry("Tessary");
    ASSERT_EQ(pane.KeysOn(), tessary);
    int visible = 0;
    pane.GetVisibleSize(nullptr, &visible);
    EXPECT_GT(pane.GetScrollY(), 0);
    EXPECT_LE(tessary->row.bottom, pane.GetScrollY() + visible)
        << "the program the keys are on is out of sight";
    press(Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([&] { return !ReadWhole(started_).empty(); }, 5000)) << "Return did not run it";
    // Left moves the keys from the button to the title, where Return opens a page instead of
    // running.
    press(Qt::Key_Left);
    EXPECT_FALSE(pane.KeysOnButton());
    press(Qt::Key_Return);
    EXPECT_NE(Opened().find("https://127.0.0.1:8443/"), std::string::npos) << "Return did not open its page";

    LSuiteProductButton& featured = dialog_->FeaturedPane();
    // Tab then goes on to the featured tasks, which start with a task marked.
    ASSERT_TRUE(tabTo(LQtWidget(featured.GetView()))) << "Tab never reached the featured tasks";
    ASSERT_NE(featured.Marked(), nullptr);
    const LSuiteTaskEntry* first = featured.Marked();
    press(Qt::Key_Down);
    EXPECT_NE(featured.Marked(), first);
    // Running a task raises "ar" or "ai" depending on whether its program is installed, so the sum
    // of both is compared.
    const int64_t runs = LSettingsGetInt("SuiteUsage", "ar", 0) + LSettingsGetInt("SuiteUsage", "ai", 0);
    press(Qt::Key_Space);
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "ar", 0) + LSettingsGetInt("SuiteUsage", "ai", 0), runs + 1)
        << "Space did not run the task";
}

// Tab from the tabs stops on the programs themselves, with the first one,
// where the keys go, in sight: the area around them was a stop of its own
// that showed nothing and whose Down only scrolled, and the next Tab
// scrolled the list to its middle, past the program the keys were on.
// Leaving the programs by Tab and coming back by Shift+Tab keeps the list
// where the keys left it.
TEST_F(SuiteLauncherTest, TabStopsOnTheProgramsWithTheKeysInSight)
{
    // Tab from the tabs must land on the program list itself with its keyed entry in view, and
    // leaving by Tab and coming back by Shift+Tab must keep the scroll.
    Open("1", "Audio");
    QWidget* top = LQtWidget(dialog_->GetView())->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    LSuiteProductPane& pane = dialog_->ProductPane();
    QWidget* programs = LQtWidget(pane.GetView());
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        PumpFor(20);
    };
    const auto inSight = [&pane](const LSuiteProductEntry* entry) {
        int visible = 0;
        pane.GetVisibleSize(nullptr, &visible);
        return entry != nullptr && entry->row.top >= pane.GetScrollY() &&
               entry->row.bottom <= pane.GetScrollY() + visible;
    };
    // After each Tab, focus on a parent of the program view fails the test, since that stop would
    // show no keyed entry.
    for (int i = 0; i < 12 && QApplication::focusWidget() != programs; ++i) {
        press(Qt::Key_Tab);
        QWidget* stop = QApplication::focusWidget();
        ASSERT_FALSE(stop != programs && stop != nullptr && stop->isAncestorOf(programs))
            << "Tab stopped on the area around the programs, which shows no keys";
    }
    ASSERT_EQ(QApplication::focusWidget(), programs) << "Tab never reached the programs";
    // Arriving by Tab leaves the list at its top, where the first entry is in view.
    EXPECT_EQ(pane.GetScrollY(), 0);
    EXPECT_TRUE(inSight(pane.KeysOn())) << "the program the keys are on is out of sight";

    press(Qt::Key_End);
    const LSuiteProductEntry* last = pane.KeysOn();
    // The scroll position after End is kept to check that Tab out and Shift+Tab back do not change
    // it.
    const int scrolled = pane.GetScrollY();
    ASSERT_GT(scrolled, 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), LQtWidget(dialog_->FeaturedPane().GetView()));
    EXPECT_EQ(pane.GetScrollY(), scrolled) << "leaving the programs by Tab scrolled them";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), programs) << "Shift+Tab did not come back to the programs";
    EXPECT_EQ(pane.KeysOn(), last);
    EXPECT_TRUE(inSight(last)) << "coming back by Shift+Tab scrolled the keys' program out of sight";
}

// A query of only spaces opens nothing; any other query is trimmed and percent-encoded into the
// site's search address.
TEST_F(SuiteLauncherTest, SearchOpensTheSiteSearchWithTheQueryEncoded)
{
    Open("1", "Popular");
    dialog_->SetControlText(LSuiteLauncherDialog::kSearchText, "   ");
    dialog_->OnCommand(LSuiteLauncherDialog::kSearchButton, 0);
    // Nothing should open: a second lets a page opened by mistake show even
    // on a busy machine.
    PumpFor(1000);
    EXPECT_EQ(ReadWhole(opened_), "") << "an empty search opened a page";
    // The outer spaces are dropped, and the inner spaces, ampersand and quotes become %20, %26 and
    // %22 in the query.
    dialog_->SetControlText(LSuiteLauncherDialog::kSearchText, " sound editor & \"tape\" ");
    dialog_->OnCommand(LSuiteLauncherDialog::kSearchButton, 0);
    EXPECT_EQ(Opened(), "https://127.0.0.1:8443/"
                        "search.html?q=sound%20editor%20%26%20%22tape%22&site=www.oxbelsoftware.com\n");
}

// An unknown tab name falls back to the first tab.
TEST_F(SuiteLauncherTest, ATabNameThatMatchesNothingSelectsTheFirstTab)
{
    Open("1", "Nonsense");
    EXPECT_EQ(dialog_->SelectedTabName(), "Popular");
}

TEST_F(SuiteLauncherTest, OpeningAndClosingAreCountedAndTheTabIsRemembered)
{
    // The stored tab is written in lower case and the dialog shows it as "Video", so the lookup
    // ignores letter case here.
    GuiApp("1");
    LSettingsSetString("Settings", "SelectedTab", "video");
    QTimer closer;
    std::string seenTab;
    // The dialog runs modally, so the timer finds it through the modal window, records its tab,
    // picks tab index 2 and cancels it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<LSuiteLauncherDialog*>(LGetWindowFromView(LGetModalWindowView()))) {
            seenTab = dialog->SelectedTabName();
            dialog->SelectTabByIndex(LSuiteLauncherDialog::kTabs, 2);
            dialog->EndDialog(kCommandCancel);
        }
    });
    closer.start(100);
    LOpenSuiteLauncherDialog(nullptr, nullptr);
    closer.stop();
    EXPECT_EQ(seenTab, "Video");
    // "oe" rises by one for this opening while "oi" stays 0.
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "oe", 0), 1);
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "oi", 0), 0);
    // Index 2 is stored by its name, "Dictation", replacing the earlier choice.
    EXPECT_EQ(Setting("Settings", "SelectedTab"), "Dictation");
    EXPECT_NE(Setting("SuiteUsage", "os"), "(absent)");
}

// A window only opened and closed stores no tab: nothing is stored the user
// did not choose.
TEST_F(SuiteLauncherTest, ClosingWithoutATabChangeStoresNoTab)
{
    GuiApp("1");
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<LSuiteLauncherDialog*>(LGetWindowFromView(LGetModalWindowView())))
            dialog->EndDialog(kCommandCancel);
    });
    closer.start(50);
    LOpenSuiteLauncherDialog(nullptr, nullptr);
    closer.stop();
    // The opening is still counted, but with no tab chosen the SelectedTab key is never written.
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "oe", 0), 1);
    EXPECT_EQ(Setting("Settings", "SelectedTab"), "(absent)");
}

// The tooltip differs by target: running an installed program, visiting a row's page, or
// installing and running a missing one.
TEST_F(SuiteLauncherTest, TheTooltipSaysWhatAClickWillDo)
{
    Open("1", "Audio");
    const LSuiteProductEntry* tessary = Entry("Tessary");
    const LSuiteProductEntry* corvane = Entry("Corvane");
    ASSERT_NE(tessary, nullptr);
    ASSERT_NE(corvane, nullptr);
    QWidget* view = LQtWidget(dialog_->ProductPane().GetView());
    // The pane's own handler: a pointer moved by the test would land on
    // whatever covers a row scrolled out of sight.
    auto moveTo = [&](int x, int y) {
        // The pane's handler is called with content coordinates, so no scrolling is needed for
        // rows out of view.
        dialog_->ProductPane().OnMouseMove(x, y);
        PumpFor(20);
        return view->toolTip().toStdString();
    };
    const auto buttonMiddle = [](const LSuiteProductEntry* e) {
        return QPoint((e->button.left + e->button.right) / 2, (e->button.top + e->button.bottom) / 2);
    };
    EXPECT_EQ(moveTo(buttonMiddle(tessary).x(), buttonMiddle(tessary).y()),
              "Click to run Tessary Sound Editor");
    EXPECT_EQ(moveTo(tessary->row.left + 5, buttonMiddle(tessary).y()),
              "Click to visit the webpage for Tessary Sound Editor");
    EXPECT_EQ(moveTo(buttonMiddle(corvane).x(), buttonMiddle(corvane).y()),
              "Click to install and run Corvane Audio Converter");
}

// A click on the web button visits the maker's site, as its tooltip says;
// its menu comes by the right button or the Menu key, dropped down from the
// button.
TEST_F(SuiteLauncherTest, TheWebButtonVisitsTheSiteAndDropsDownItsMenuOnRequest)
{
    // A plain press on the web button opens the site with no menu; a keyboard context-menu request
    // drops a two-item menu from the button's bottom-left corner.
    Open("1", "Audio");
    // Every menu that drops down is answered by Visit Our Website, and counted.
    int menus = 0;
    std::vector<std::string> items;
    QPoint menuAt;
    QTimer chooser;
    // Any visible menu is counted, its item texts and position saved, Visit Our Website triggered,
    // and the menu closed.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (menu == nullptr || !menu->isVisible())
                continue;
            ++menus;
            items.clear();
            menuAt = menu->pos();
            for (QAction* action : menu->actions())
                items.push_back(action->text().toStdString());
            for (QAction* action : menu->actions())
                if (action->text() == "Visit Our Website")
                    action->trigger();
            menu->close();
        }
    });
    chooser.start(40);
    const std::string site = "https://127.0.0.1:8443/index.html\n";
    dialog_->PressButton(LSuiteLauncherDialog::kWebButton);
    EXPECT_EQ(Opened(), site);
    // At this point the timer has run while Opened waited, so a menu from the press would already
    // be counted.
    EXPECT_EQ(menus, 0) << "the click dropped down a menu";
    QWidget* button = LQtWidget(dialog_->GetControl(LSuiteLauncherDialog::kWebButton));
    ASSERT_NE(button, nullptr);
    // A Keyboard-reason event stands for the Menu key, whose menu is placed by the button instead
    // of the pointer.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &request);
    // The menu's item opens the site a second time, so the file holds the address twice.
    EXPECT_TRUE(PumpUntil([&] { return ReadWhole(opened_) == site + site; })) << ReadWhole(opened_);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(items, (std::vector<std::string>{"Visit Our Website", "What's This?"}));
    // It drops down from the button's bottom-left corner.
    EXPECT_EQ(menuAt, button->mapToGlobal(QPoint(0, button->height())));
}

TEST_F(SuiteLauncherTest, AProgramNotInstalledInstallsFromTheSiteAndStarts)
{
    // Skipped without unzip, since the install unpacks the downloaded zip.
    if (!HaveTool("unzip"))
        GTEST_SKIP() << "unzip is needed (tools/install-deps.sh)";
    TempDir site;
    TestCertificates certs(site.Path());
    ASSERT_TRUE(certs.Made()) << "openssl could not make the test certificates";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(site.Path("components"))), 0);
    // The zip holds one runnable script that writes its string to started_ when run.
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(SourceDir() + "/tests/online/make_zip.py") + " " +
                         Quote(site.Path("components/corvanemaci.zip")) + " " +
                         Quote("corvane/corvane=#!/bin/sh\nprintf corvane > " + started_ + "\n")),
              0);
    TestServer server;
    const std::vector<std::string> tls = certs.ServerOptions("good");
    // The server serves the site folder over TLS using the certificates made as "good".
    ASSERT_TRUE(server.Start(site.Path(), {"--files", site.Path(), tls[0], tls[1], tls[2]}));

    Open("1", "Converters");
    // The site is changed after Open, so the real install downloads from this server's port.
    setenv("QUORIN_SITE", ("https://localhost:" + std::to_string(server.Port())).c_str(), 1);
    // The real install replaces the recording hook, so the download, unpacking and start all run
    // for real.
    dialog_->installProgram = [](LViewHandle parent, const char* key) {
        return LInstallRelatedProgram(parent, key);
    };
    const LSuiteProductEntry* corvane = Entry("Corvane");
    ASSERT_NE(corvane, nullptr);
    EXPECT_FALSE(corvane->installed);
    Click((corvane->button.left + corvane->button.right) / 2,
          (corvane->button.top + corvane->button.bottom) / 2);
    EXPECT_TRUE(PumpUntil([&] { return ReadWhole(started_) == "corvane"; }, 5000))
        << "Corvane was not started";
    // Once started, the program also counts as installed for the launcher, and one install request
    // is counted.
    EXPECT_TRUE(LIsRelatedProgramInstalled("Corvane"));
    EXPECT_EQ(LSettingsGetInt("SuiteUsage", "ai", 0), 1);
}

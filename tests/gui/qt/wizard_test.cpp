// The wizard walked by its buttons as a user would, and the property sheet's
// OK asking every page, its pages filling their tab, and its place on the
// screen when a taller page comes forward.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LPropertySheet.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Each page's show and leave events across a wizard, cleared at the start of each test that reads
// it.
std::vector<std::string> g_log;

// An inactive page is skipped in both directions, and a refusing page answers false to CanOK, so
// OK does not move past it.
class Page : public LWizardPage
{
public:
    Page(std::string name, bool active = true, bool refuses = false)
        : name(std::move(name)), active(active), refuses(refuses)
    {
    }
    bool IsPageActive() override { return active; }
    bool CanOK() override { return !refuses; }
    void OnPageShown() override { g_log.push_back("show " + name); }
    void OnLeave() override { g_log.push_back("leave " + name); }
    std::string name;
    bool active;
    bool refuses;
};

// Sends the commands one per turn once the first page shows; cancels when
// the script is done and the wizard is still open.
// The timer belongs to the test, so none outlives its wizard.
std::unique_ptr<QTimer> Script(LWizard* wizard, std::vector<int> commands, std::function<void()> check = {})
{
    auto owned = std::make_unique<QTimer>();
    QTimer* timer = owned.get();
    // The lambda captures by value, so the step counter lives behind a shared pointer for its
    // increments to persist from one tick to the next.
    auto step = std::make_shared<size_t>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // A negative page means none is shown yet, so the tick waits; the check runs once, on the
        // first tick with a page, before the first command.
        if (wizard->CurrentPage() < 0)
            return;
        if (*step == 0 && check)
            check();
        if (*step < commands.size()) {
            // One command per 10 ms tick gives the wizard a turn of the event loop between
            // commands.
            wizard->SendCommand(commands[(*step)++]);
            return;
        }
        timer->stop();
        // Cancel is sent only if the script left the wizard open.
        if (wizard->IsWindow())
            wizard->SendCommand(kCommandCancel);
    });
    timer->start(10);
    return owned;
}

// Visibility is judged against the control's own top window, so a page or button that is hidden
// counts as not shown; a missing id gives false.
bool Shown(const LWindow* window, int id)
{
    QWidget* control = LQtFindControl(LQtWidget(window->GetView()), id);
    return control && control->isVisibleTo(control->window());
}

TEST(Wizard, InactivePagesAreSkippedBothWaysAndNextOnTheLastEnds)
{
    GuiApp();
    g_log.clear();
    Page a("A"), b("B", false), c("C");
    LWizard wizard;
    for (Page* page : {&a, &b, &c})
        wizard.AddPage(page, page->name.c_str(), "subtitle", 150, 80, false);
    // Traced: OK on A skips inactive B to C; Back from C skips B to A; OK goes to C again; OK on
    // the last page ends the wizard, so DoModal returns true.
    auto script = Script(&wizard, {kCommandOK, kCommandBack, kCommandOK, kCommandOK});
    EXPECT_TRUE(wizard.DoModal(nullptr, "Record"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"show A", "leave A", "show C", "leave C", "show A", "leave A",
                                               "show C", "leave C"}));
}

TEST(Wizard, ARefusingPageStaysWithoutLeavingAndBackFromTheFirstDoesNothing)
{
    GuiApp();
    g_log.clear();
    Page a("A"), b("B", true, true);
    LWizard wizard;
    wizard.AddPage(&a, "A", "", 150, 80, true);
    wizard.AddPage(&b, "B", "", 150, 80, false);
    // Back on the first page logs nothing; OK leaves A for B; OK and Finish on refusing B log
    // nothing and do not end it with success, so the script cancels and DoModal returns false.
    auto script = Script(&wizard, {kCommandBack, kCommandOK, kCommandOK, kCommandFinish});
    EXPECT_FALSE(wizard.DoModal(nullptr, "Record"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"show A", "leave A", "show B"}));
}

TEST(Wizard, OnePageShowsFinishOnlyAndReturnFinishes)
{
    GuiApp();
    g_log.clear();
    Page only("Only");
    LWizard wizard;
    wizard.AddPage(&only, "Only", "", 150, 80, false);
    bool checked = false;
    // Runs once the single page shows: only Finish is visible, and it carries the default
    // property.
    auto script = Script(&wizard, {kCommandFinish}, [&] {
        EXPECT_TRUE(Shown(&wizard, kCommandFinish));
        EXPECT_FALSE(Shown(&wizard, kCommandOK));
        EXPECT_FALSE(Shown(&wizard, kCommandBack));
        auto* finish =
            qobject_cast<QAbstractButton*>(LQtFindControl(LQtWidget(wizard.GetView()), kCommandFinish));
        EXPECT_TRUE(finish && finish->property("default").toBool());
        checked = true;
    });
    EXPECT_TRUE(wizard.DoModal(nullptr, "One"));
    EXPECT_TRUE(checked);
}

// A page whose subtitle wraps onto a second line: every line of it lies
// above the rule under the header, and the page below the rule.
void CheckTheHeaderHoldsAWrappedSubtitle(const char* scale)
{
    GuiApp(scale);
    static const char kLong[] =
        "Measure noise during the transitions between tracks. This is used by the auto "
        "file splitter later on when splitting your recordings.";
    // The wrapped page is the case under test; the single-line page checks the same layout with a
    // subtitle that does not wrap.
    Page wrapped("Wrapped"), single("Single");
    LWizard wizard;
    wizard.AddPage(&wrapped, "Background Noise Measure", kLong, 320, 120, true);
    wizard.AddPage(&single, "Short", "One line.", 320, 120, true);
    int checkedPages = 0;
    auto check = [&] {
        QWidget* content = LQtWidget(wizard.GetView());
        QWidget* rule = LQtFindControl(content, 76);
        ASSERT_NE(rule, nullptr);
        const int ruleTop = rule->mapTo(content->window(), QPoint(0, 0)).y();
        LWizardPage* page = wizard.GetCurrentPage();
        QWidget* view = LQtWidget(page->GetView());
        const char* subtitle = page == &wrapped ? kLong : "One line.";
        QLabel* label = nullptr;
        for (QLabel* each : view->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (each->text() == QString::fromUtf8(subtitle))
                label = each;
        ASSERT_NE(label, nullptr);
        // A wrapping label needs heightForWidth at its own width, otherwise one line of its font;
        // the label's top plus that is the text's bottom, which must lie no lower than the rule's
        // top.
        const int lines =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->fontMetrics().height();
        EXPECT_GE(label->height(), lines) << "the label shows all of its lines";
        const int textBottom = label->mapTo(content->window(), QPoint(0, 0)).y() + lines;
        EXPECT_LE(textBottom, ruleTop) << subtitle << ": the rule cuts the subtitle";
        // The page's view must begin at or below the rule's bottom edge.
        EXPECT_GE(view->mapTo(content->window(), QPoint(0, 0)).y(), ruleTop + rule->height());
    };
    QTimer walk;
    QObject::connect(&walk, &QTimer::timeout, [&] {
        // The timer acts once per page: only when the current page equals the number checked so
        // far and the wizard is visible, so page 0 is checked and then OK, then page 1 and Cancel.
        if (wizard.CurrentPage() != checkedPages || !wizard.IsVisible())
            return;
        const int index = checkedPages++;
        check();
        wizard.SendCommand(index == 0 ? kCommandOK : kCommandCancel);
    });
    walk.start(20);
    // The result is ignored: the walk always ends with Cancel.
    wizard.DoModal(nullptr, "Header");
    walk.stop();
    EXPECT_EQ(checkedPages, 2) << "both pages were looked at";
}

TEST(Wizard, TheHeaderHoldsAWrappedSubtitleAtScaleOne)
{
    // The same checks run at scale 1 and scale 2, so the header holds the subtitle at both.
    CheckTheHeaderHoldsAWrappedSubtitle("1");
}

TEST(Wizard, TheHeaderHoldsAWrappedSubtitleAtScaleTwo)
{
    CheckTheHeaderHoldsAWrappedSubtitle("2");
}

TEST(Wizard, WithoutPagesOnlyCancelEnds)
{
    GuiApp();
    LWizard wizard;
    // With no pages OK, Back and Finish leave the wizard open; only Cancel ends it, and DoModal
    // returns false.
    QTimer::singleShot(50, [&] {
        for (int command : {kCommandOK, kCommandBack, kCommandFinish})
            wizard.SendCommand(command);
        EXPECT_TRUE(wizard.IsWindow());
        wizard.SendCommand(kCommandCancel);
    });
    EXPECT_FALSE(wizard.DoModal(nullptr, "Empty"));
}

class SheetPage : public LPropertyPage
{
public:
    explicit SheetPage(bool refuses) : refuses(refuses) {}
    bool CanOK() override { return !refuses; }
    bool refuses;
};

TEST(PropertySheet, ARefusingSecondPageComesForwardAndOkWaits)
{
    GuiApp();
    static const LDialogTemplate general{300, 120, "General", true, nullptr};
    static const LDialogTemplate folders{360, 200, "Folders", true, nullptr};
    SheetPage first(false), second(true);
    LPropertySheet sheet;
    sheet.AddPage(&first, &general, nullptr);
    // The tab checks below show the given name, Output, replacing the page's title, while a null
    // name keeps the title General.
    sheet.AddPage(&second, &folders, "Output");
    QTimer::singleShot(50, [&] {
        auto* tabs = LQtWidget(sheet.GetView())->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(0), QString("General"));
        EXPECT_EQ(tabs->tabText(1), QString("Output"));
        EXPECT_EQ(tabs->currentIndex(), 0);
        int w1 = 0, h1 = 0;
        sheet.GetClientSize(&w1, &h1);
        // OK with the second page refusing brings that page forward and keeps the sheet open; once
        // refuses is cleared, OK closes it and DoModal returns true.
        sheet.SendCommand(kCommandOK);
        EXPECT_TRUE(sheet.IsWindow());
        EXPECT_EQ(tabs->currentIndex(), 1);
        int x, y, tw, th, w2, h2;
        sheet.PageLayout(&x, &y, &tw, &th, &w2, &h2);
        EXPECT_GT(w2, w1) << "the sheet takes the larger page's size";
        second.refuses = false;
        sheet.SendCommand(kCommandOK);
    });
    EXPECT_TRUE(sheet.DoModal(nullptr, "Preferences", 0));
}

// Each page covers its tab's whole pane (no strip of the pane beside or
// below it); a taller page grows the sheet about its centre, inside the
// screen.
TEST(PropertySheet, PagesFillTheirTabAndATallerPageGrowsTheSheetAboutItsCentre)
{
    GuiApp();
    static const LDialogTemplate general{320, 120, "General", true, nullptr};
    static const LDialogTemplate audio{320, 220, "Audio Settings", true, nullptr};
    SheetPage first(false), second(false);
    LPropertySheet sheet;
    sheet.AddPage(&first, &general, nullptr);
    sheet.AddPage(&second, &audio, nullptr);
    QTimer::singleShot(50, [&] {
        auto* tabs = LQtWidget(sheet.GetView())->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        QWidget* top = LQtWidget(sheet.GetView())->window();
        // frameGeometry includes the frame and title, so the centres compared are the whole
        // window's.
        const QRect before = top->frameGeometry();
        tabs->setCurrentIndex(1);
        PumpFor(20);
        const QRect after = top->frameGeometry();
        EXPECT_GT(after.height(), before.height());
        // One pixel of slack allows an odd growth: e.g. growing by 101 pixels cannot split evenly
        // above and below, so the centre shifts by half a pixel, rounded.
        EXPECT_LE(std::abs(after.center().y() - before.center().y()), 1) << "grown downwards only";
        EXPECT_LE(std::abs(after.center().x() - before.center().x()), 1);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(after));
        // The page's view must cover its parent's whole rect and be at least as large as the page
        // asks for.
        auto fillsItsTab = [](LPropertyPage& page) {
            QWidget* view = LQtWidget(page.GetView());
            ASSERT_NE(view->parentWidget(), nullptr);
            EXPECT_EQ(view->geometry(), view->parentWidget()->rect()) << page.PageHeight();
            EXPECT_GE(view->width(), page.PageWidth());
            EXPECT_GE(view->height(), page.PageHeight());
        };
        fillsItsTab(second);
        tabs->setCurrentIndex(0);
        PumpFor(20);
        fillsItsTab(first);
        // Returning to the shorter page brings the centre back within a pixel of where it began.
        EXPECT_LE(std::abs(top->frameGeometry().center().y() - before.center().y()), 1)
            << "back where it was";
        sheet.SendCommand(kCommandOK);
    });
    EXPECT_TRUE(sheet.DoModal(nullptr, "Preferences", 0));
}

// A page with three check boxes, as a settings page has.
class BoxesPage : public LPropertyPage
{
public:
    // The three check boxes take ids firstId to firstId plus 2, stacked 30 pixels apart.
    explicit BoxesPage(int firstId) : firstId(firstId) {}
    void OnCreate() override
    {
        for (int i = 0; i < 3; ++i)
            AddCheckBox(firstId + i, "Option", 10, 10 + 30 * i, 200, 24);
    }
    int firstId;
};

// The controls Tab reaches from the focus, in order, until it comes back.
std::vector<QWidget*> TabWalk(QWidget* top)
{
    std::vector<QWidget*> reached;
    // The walk starts from whatever has the focus once the window is active.
    top->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    QWidget* start = QApplication::focusWidget();
    // Tab is pressed up to 30 times, stopping when the focus returns to its start or is lost; the
    // start itself is left out of the list, and the cap ends a walk that never comes back.
    for (int i = 0; i < 30 && QApplication::focusWidget() != nullptr; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break;
        reached.push_back(QApplication::focusWidget());
    }
    return reached;
}

// Only the page shown takes the focus: Tab goes through its controls, the
// tabs and the buttons, never through a page behind its tab (Space there
// changed a setting the user could not see), on either page.
TEST(PropertySheet, TabReachesOnlyThePageShown)
{
    GuiApp();
    static const LDialogTemplate general{320, 120, "General", true, nullptr};
    static const LDialogTemplate audio{320, 120, "Audio Settings", true, nullptr};
    BoxesPage first(100), second(200);
    LPropertySheet sheet;
    sheet.AddPage(&first, &general, nullptr);
    sheet.AddPage(&second, &audio, nullptr);
    bool walked = false;
    QTimer::singleShot(50, [&] {
        QWidget* top = LQtWidget(sheet.GetView())->window();
        auto* tabs = top->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int page : {0, 1, 0}) {
            SCOPED_TRACE(page);
            tabs->setCurrentIndex(page);
            PumpFor(10);
            // The casts give both branches of each conditional the same type, LPropertyPage, so
            // one reference can name either page.
            const LPropertyPage& shown = page == 0 ? static_cast<LPropertyPage&>(first) : second;
            const LPropertyPage& hidden = page == 0 ? static_cast<LPropertyPage&>(second) : first;
            const int shownFirst = page == 0 ? 100 : 200;
            // Starting on OK, the walk goes through the page's controls, the tabs and the buttons;
            // pages 0, 1 and 0 again check that switching back restores the same stops.
            ASSERT_TRUE(sheet.SetFocus(kCommandOK));
            int boxes = 0;
            for (QWidget* stop : TabWalk(top)) {
                EXPECT_TRUE(stop->isVisible()) << stop->metaObject()->className();
                EXPECT_FALSE(LQtWidget(hidden.GetView())->isAncestorOf(stop))
                    << "a stop on the page not shown";
                if (LQtWidget(shown.GetView())->isAncestorOf(stop))
                    ++boxes;
            }
            EXPECT_EQ(boxes, 3) << "each box of the page shown is a stop";
            EXPECT_TRUE(LQtFindControl(LQtWidget(shown.GetView()), shownFirst)->isVisible());
        }
        walked = true;
        sheet.SendCommand(kCommandCancel);
    });
    sheet.DoModal(nullptr, "Preferences", 0);
    EXPECT_TRUE(walked);
}

// A sheet of one page opens with the keyboard on the page's first field: its
// single tab goes nowhere and is no Tab stop.
TEST(PropertySheet, OnePageOpensOnItsFirstField)
{
    GuiApp();
    static const LDialogTemplate basic{320, 120, "Basic", true, nullptr};
    BoxesPage only(300);
    LPropertySheet sheet;
    sheet.AddPage(&only, &basic, nullptr);
    bool looked = false;
    QTimer::singleShot(50, [&] {
        QWidget* top = LQtWidget(sheet.GetView())->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        // The first box, id 300, must hold the focus as the sheet opens.
        EXPECT_EQ(QApplication::focusWidget(), LQtFindControl(LQtWidget(only.GetView()), 300))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        for (QWidget* stop : TabWalk(top))
            EXPECT_EQ(qobject_cast<QTabBar*>(stop), nullptr) << "the single tab is a stop";
        looked = true;
        sheet.SendCommand(kCommandCancel);
    });
    sheet.DoModal(nullptr, "Audio Tag Editor", 0);
    EXPECT_TRUE(looked);
}

class BoxWizardPage : public Page
{
public:
    using Page::Page;
    // One check box with id 400 gives Tab a page control to start from.
    void OnCreate() override { AddCheckBox(400, "Option", 10, 10, 200, 24); }
};

// Tab goes along the wizard's foot in the order its buttons stand there,
// left to right, after the page's own controls.
TEST(Wizard, TabTakesTheFootInTheOrderOnScreen)
{
    GuiApp();
    BoxWizardPage a("A"), b("B");
    LWizard wizard;
    wizard.AddPage(&a, "A", "", 150, 80, true);
    wizard.AddPage(&b, "B", "", 150, 80, true);
    bool walked = false;
    QTimer walk;
    QObject::connect(&walk, &QTimer::timeout, [&] {
        // On page 0 each tick sends OK to move on; once page 1 is visible the walk runs a single
        // time, guarded by walked.
        if (wizard.CurrentPage() != 1 || !wizard.IsVisible() || walked) {
            if (wizard.CurrentPage() == 0)
                wizard.SendCommand(kCommandOK);
            return;
        }
        walked = true;
        QWidget* top = LQtWidget(wizard.GetView())->window();
        QWidget* box = LQtFindControl(LQtWidget(b.GetView()), 400);
        ASSERT_NE(box, nullptr);
        box->setFocus(Qt::TabFocusReason);
        std::vector<int> foot;
        for (QWidget* stop : TabWalk(top))
            if (auto* button = qobject_cast<QAbstractButton*>(stop); button != nullptr && stop != box)
                foot.push_back(stop->mapTo(top, QPoint(0, 0)).x());
        EXPECT_EQ(foot.size(), 4u) << "?, Cancel, Back and Next";
        // Sorted x values mean Tab visits the foot's buttons left to right.
        EXPECT_TRUE(std::is_sorted(foot.begin(), foot.end())) << "Tab jumps about the foot";
        wizard.SendCommand(kCommandCancel);
    });
    walk.start(20);
    // The result is ignored: the walk ends with Cancel.
    wizard.DoModal(nullptr, "Foot");
    walk.stop();
    EXPECT_TRUE(walked);
}

} // namespace

// The recording wizard on a screen smaller than itself (1280 x 800 at twice
// the scale holds 640 x 400 points) shows what the work area holds and
// scrolls the rest: each page that comes forward, by Next and by Back,
// starts at its top, its title in sight, with the control the keyboard
// starts on in sight too. Only a real X screen has a work area that windows
// are fitted to: CTest runs this on a private X server
// (app_program_wizard_fit_xvfb); offscreen it is skipped.

#include "WizardDriver.h"
#include "WizardTestSupport.h"
#include "audio/devices/DeviceTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "support/TempHome.h"

#include "app/program/wizard/RecordingSourcePage.h"
#include "foundation/settings/LSettings.h"
#include "gui/qt/LQtView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>
#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// Where the widget lies against the part of the scrolled content shown.
::testing::AssertionResult InSight(QWidget* widget, const char* what)
{
    if (widget == nullptr)
        return ::testing::AssertionFailure() << "no " << what;
    auto* scroll = widget->window()->findChild<QScrollArea*>();
    if (scroll == nullptr)
        return ::testing::AssertionFailure() << "the wizard does not scroll here: the test shows nothing";
    const QRect shown = scroll->viewport()->rect();
    QSize size = widget->size();
    // A label's box may reach past its text: the text is what is read.
    if (auto* label = qobject_cast<QLabel*>(widget))
        size.setWidth(std::min(size.width(), label->fontMetrics().horizontalAdvance(label->text())));
    const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), size);
    if (shown.contains(at))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << what << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
           << " in a view of " << shown.width() << "x" << shown.height();
}

// The title of the page shown: the first label of its place in the stack.
QLabel* ShownTitle(LWizard& wizard)
{
    auto* stack = LQtWidget(wizard.GetView())->findChild<QStackedWidget*>();
    if (stack == nullptr || stack->currentWidget() == nullptr)
        return nullptr;
    const auto labels = stack->currentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return labels.isEmpty() ? nullptr : labels.first();
}

class WizardFitTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        GuiApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X screen with a work area";
        fake_.backend.AddInput(MakeDevice("line", "Line In", 2, "pci"));
        fake_.backend.SetDefaultInput("line");
        LSettingsSetString("Settings", "AppOutputFolder", home_.Path("Music/Quorin").c_str());
        // Every page of the wizard comes forward.
        LSettingsSetString("Wizard", "CalibrateVolume", "1");
        LSettingsSetString("Wizard", "SetAudioRestoreTools", "1");
        run_.ui = &ui_;
        ASSERT_TRUE(run_.folders.Create());
    }

    FakeDevices fake_;
    ScriptedWizardUi ui_;
    WizardRun run_;
};

} // namespace

TEST_F(WizardFitTest, EachPageComesForwardAtItsTop)
{
    std::vector<std::string> looked;
    // The page as the user sees it once it came forward and the window
    // settled: its title and its focused control in sight.
    auto look = [&looked](RecordingWizard& w) {
        LWizard& wizard = w.Wizard();
        PumpFor(150);
        QLabel* title = ShownTitle(wizard);
        const std::string name = title != nullptr ? title->text().toStdString() : "?";
        looked.push_back(name);
        SCOPED_TRACE("page " + std::to_string(wizard.CurrentPage()) + " \"" + name + "\"");
        EXPECT_TRUE(InSight(title, "the title"));
        QWidget* focus = LQtWidget(wizard.GetView())->window()->focusWidget();
        if (focus != nullptr && LQtWidget(wizard.GetCurrentPage()->GetView())->isAncestorOf(focus)) {
            EXPECT_TRUE(InSight(focus, "the focused control"));
        }
    };
    std::vector<WizardStep> steps = {Click(kSourceTapes, true), Do(look)};
    const int pages = 7;
    for (int i = 1; i < pages; ++i) {
        // Before Next, the page is scrolled to its foot, as a user reading
        // down to the buttons leaves it.
        steps.push_back(Do([](RecordingWizard& w) {
            if (auto* scroll = LQtWidget(w.Wizard().GetView())->window()->findChild<QScrollArea*>())
                scroll->ensureVisible(0, scroll->widget()->height(), 0, 0);
        }));
        steps.push_back(Next());
        steps.push_back(Do(look));
    }
    // And back again.
    steps.push_back(Do([](RecordingWizard& w) {
        if (auto* scroll = LQtWidget(w.Wizard().GetView())->window()->findChild<QScrollArea*>())
            scroll->ensureVisible(0, scroll->widget()->height(), 0, 0);
    }));
    steps.push_back(Back());
    steps.push_back(Do(look));
    RecordingWizard wizard(run_);
    DriveWizard(wizard, steps);
    EXPECT_EQ(looked.size(), static_cast<size_t>(pages + 1));
}

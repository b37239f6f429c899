// The volume slider, the date picker and the hyperlink.

#include "gui/framework/LLinkOpener.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/app/LQtCommandSink.h"
#include "gui/qt/controls/LQtControlCommands.h"
#include "gui/qt/controls/LQtSmallControls.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Creates one QApplication for the whole test binary on the first call and returns the same one
// after that. The static argc and argv outlive the application, as Qt needs its arguments to stay
// valid.
QApplication* App()
{
    static int argc = 1;
    static char name[] = "small_controls_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Set before the QApplication is built, because Qt picks its platform plugin at
        // construction; offscreen lets the tests run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

// Used only as a tag. It is never dereferenced here, only compared in the command sender, so the
// tests can tell these controls' commands from any others.
LWindow* const kWindow = reinterpret_cast<LWindow*>(0x5151);
std::vector<int32_t> g_commands;
std::vector<std::string> g_opened;

class SmallControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        g_commands.clear();
        g_opened.clear();
        // Only commands addressed to kWindow are kept, so a command sent to any other window
        // leaves g_commands unchanged.
        LQtSetCommandSender([](LWindow* window, int32_t command) {
            if (window == kWindow)
                g_commands.push_back(command);
        });
        // Replaces the platform's link opening: the URL is recorded instead of opened, and success
        // is reported.
        LSetLinkOpener([](LViewHandle, const char* url) {
            g_opened.push_back(url);
            return true;
        });
        view = std::make_unique<QWidget>();
        // Binds the parent widget to kWindow, so controls placed under it send their commands
        // through the sender above with that window.
        LQtSetControlWindow(view.get(), kWindow);
        view->resize(300, 200);
    }
    void TearDown() override
    {
        view.reset();
        // Both hooks are cleared so later tests do not push into the vectors through this
        // fixture's lambdas.
        LQtSetCommandSender(nullptr);
        LSetLinkOpener(nullptr);
    }
    std::unique_ptr<QWidget> view;
};

TEST_F(SmallControls, VolumeLevelsStayInRangeAndSendOnlyForTheUser)
{
    // Parented to view, so it is destroyed with view in TearDown.
    auto* volume = new LQtVolumeSliderImpl(view.get(), 311, 312);
    volume->SetId(80);
    volume->setGeometry(10, 10, 200, 17);
    EXPECT_EQ(volume->MinLevel(), -48);
    EXPECT_EQ(volume->MaxLevel(), 0);
    struct Case
    {
        int set;
        int read;
    };
    // Each case sets a level from code and reads it back: -6 and 0 lie inside -48..0 and stay, 100
    // is clamped to 0, and -200 is clamped to -48.
    for (const auto& c : {Case{-6, -6}, Case{100, 0}, Case{-200, -48}, Case{0, 0}}) {
        volume->SetLevel(c.set);
        EXPECT_EQ(volume->Level(), c.read) << c.set;
    }
    // Levels set from code send no command; only the user's change below does.
    EXPECT_TRUE(g_commands.empty());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    volume->Slider()->setFocus();
    // One Left key from the user moves the level one step down from 0 to -1 and sends the
    // control's id, 80, exactly once.
    QTest::keyClick(volume->Slider(), Qt::Key_Left);
    EXPECT_EQ(volume->Level(), -1);
    EXPECT_EQ(g_commands, std::vector<int32_t>{80});
}

TEST_F(SmallControls, DatePickerReportsOnlyTheUsersChanges)
{
    auto* picker = new LQtDateTimeImpl(view.get());
    // The picker sends 90 on a date change; the changes made from code below must not send it.
    LQtSetControlCommand(picker, kLQtCommandKeyDateChange, 90);
    picker->SetDateTime(QDateTime(QDate(2024, 5, 17), QTime(10, 30)));
    EXPECT_EQ(picker->date(), QDate(2024, 5, 17));
    EXPECT_TRUE(g_commands.empty());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    picker->setFocus();
    // With the year section selected, Up raises 2024 to 2025, and that change from the user sends
    // 90 once.
    picker->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(picker->date().year(), 2025);
    EXPECT_EQ(g_commands, std::vector<int32_t>{90});
}

TEST_F(SmallControls, HyperLinkOpensItsAddressOrSendsItsId)
{
    auto* link = new LQtHyperLinkImpl(view.get());
    LQtSetControlId(link, 70);
    link->SetLinkText("Oxbel Software");
    link->setGeometry(10, 10, 150, 20);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // With an empty URL a click sends the control id 70 and opens nothing.
    link->SetURL("");
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(g_commands, std::vector<int32_t>{70});
    EXPECT_TRUE(g_opened.empty());
    // Once a URL is set the click opens it instead, and no second command is sent, so the command
    // count stays at one.
    link->SetURL("https://example.org/quorin");
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(g_opened, std::vector<std::string>{"https://example.org/quorin"});
    EXPECT_EQ(g_commands.size(), 1u);
}

} // namespace

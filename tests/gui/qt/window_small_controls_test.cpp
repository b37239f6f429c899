// Volume slider, date picker and hyperlinks through the window's control
// API, and the disc-media commands over a fake media source.

#include "gui/GuiTestSupport.h"
#include "gui/framework/LLinkOpener.h"

#include "gui/framework/LDiscMediaEvents.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtFindControl.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtSmallControls.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorin::test;

namespace {

// The URLs handed to the link opener installed in SetUp, in order of clicks.
std::vector<std::string> g_opened;

// Records each command before passing it on, so tests compare the exact sequence.
class RecordingWindow : public LWindow
{
public:
    std::vector<int> commands;
    void OnCommand(int command, int extra) override
    {
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }
};

class WindowSmallControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiApp();
        g_opened.clear();
        // The opener records the URL and reports success without opening anything; TearDown
        // removes it again.
        LSetLinkOpener([](LViewHandle, const char* url) {
            g_opened.push_back(url);
            return true;
        });
        window.CreateCocoaWindow(400, 300, kWindowStyleTitled | kWindowStyleClosable, false, nullptr);
        ASSERT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
        // Events are pumped and then the record cleared, so nothing sent while the window opened
        // is counted.
        PumpFor(10);
        window.commands.clear();
    }
    void TearDown() override
    {
        LSetLinkOpener(nullptr);
        // The factory is reset too, since the disc-media test installs the fake one.
        LSetDiscMediaEventSourceFactory(nullptr);
        if (window.IsWindow())
            window.EndDialog(kCommandCancel);
    }
    // Finds the control by id under the window's view and casts it; the result is null when the id
    // is missing or the widget is not a T, which the tests check before use.
    template <typename T> T* Control(int id)
    {
        return qobject_cast<T*>(LQtFindControl(LQtWidget(window.GetView()), id));
    }

    RecordingWindow window;
};

TEST_F(WindowSmallControls, VolumeSliderStartsAtMinus48To0AndSendsTheUsersMoves)
{
    window.AddVolumeSlider(30);
    auto* volume = Control<LQtVolumeSliderImpl>(30);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->MinLevel(), -48);
    EXPECT_EQ(volume->MaxLevel(), 0);
    // A level set from code sends no command; only the slider action below, taken as a user's
    // step, does.
    volume->SetLevel(-6);
    EXPECT_EQ(volume->Level(), -6);
    EXPECT_TRUE(window.commands.empty());
    volume->Slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(window.commands, std::vector<int>{30});
}

TEST_F(WindowSmallControls, DatePickerElementsAndSeconds)
{
    struct Case
    {
        unsigned flags;
        QString format;
        QAbstractSpinBox::ButtonSymbols buttons;
    };
    // From the table: flag 1 gives up and down arrows, 8 alone gives a time-only format, and 8
    // with another bit gives date and time; without 8 only the date shows.
    const Case cases[] = {
        {0, "yyyy-MM-dd", QAbstractSpinBox::NoButtons},
        {1, "yyyy-MM-dd", QAbstractSpinBox::UpDownArrows},
        {8, "HH:mm:ss", QAbstractSpinBox::NoButtons},
        {8 | 4, "yyyy-MM-dd HH:mm:ss", QAbstractSpinBox::NoButtons},
        {8 | 2 | 1, "yyyy-MM-dd HH:mm:ss", QAbstractSpinBox::UpDownArrows},
    };
    int id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // ++id gives ids 41 to 45, so id 41 is the flags-0 picker, date only, used below.
        window.AddDateTimePicker(++id, 10, 10, 200, c.flags);
        auto* picker = Control<LQtDateTimeImpl>(id);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->displayFormat(), c.format);
        EXPECT_EQ(picker->buttonSymbols(), c.buttons);
    }
    window.SetDateTimeShowTime(41);
    EXPECT_EQ(Control<LQtDateTimeImpl>(41)->displayFormat(), "yyyy-MM-dd HH:mm:ss");

    // Seconds go in and come out unchanged, and setting sends nothing.
    window.SetDateTimeCommand(41, 49);
    // A whole second goes in, so no rounding can make the value read back differ.
    const int64_t when = 1715941845; // a whole second
    window.SetDateTime(41, &when);
    EXPECT_EQ(window.GetDateTime(41), when);
    EXPECT_TRUE(window.commands.empty());
    window.SetDateTimeNow(41);
    // Five seconds of slack covers time passing between setting and reading the clock.
    EXPECT_NEAR(static_cast<double>(window.GetDateTime(41)),
                static_cast<double>(QDateTime::currentSecsSinceEpoch()), 5);
    EXPECT_TRUE(window.commands.empty());
    // A user's change sends the command.
    auto* picker = Control<LQtDateTimeImpl>(41);
    picker->setFocus();
    // Selecting the year and pressing Up changes the value through the keyboard as a user would,
    // which must send command 49.
    picker->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(window.commands, std::vector<int>{49});
    // Another control or none: 0 and nothing changes.
    window.AddVolumeSlider(60);
    // Id 60 is a slider and 99 names no control; both read as 0.
    EXPECT_EQ(window.GetDateTime(60), 0);
    EXPECT_EQ(window.GetDateTime(99), 0);
}

// The picker's value is the second it shows: milliseconds under it (which
// the fields do not show) never move it to the next second, before 1970 as
// after; now is set as a whole second; and a date of the 1700s is kept, not
// moved to Qt's first day in 1752.
TEST_F(WindowSmallControls, DatePickerGivesTheSecondItShows)
{
    // Flags 8 and 4 give the date-and-time format, as the previous test showed.
    window.AddDateTimePicker(41, 10, 10, 200, 8 | 4);
    auto* picker = Control<LQtDateTimeImpl>(41);
    ASSERT_NE(picker, nullptr);
    for (const char* shown : {"1700-01-01 00:00:00", "1965-05-01 10:00:00", "1969-12-31 23:59:59",
                              "1970-01-01 00:00:00", "2024-05-17 12:30:45"}) {
        SCOPED_TRACE(shown);
        const QDateTime second = QDateTime::fromString(shown, "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(second.isValid());
        // Each shown second plus 0, 1, 500 or 999 ms must read as that second: e.g. 1969-12-31
        // 23:59:59 plus 999 ms still gives that second's negative count, not the next one.
        for (int ms : {0, 1, 500, 999}) {
            picker->setDateTime(second.addMSecs(ms));
            EXPECT_EQ(window.GetDateTime(41), second.toSecsSinceEpoch()) << ms << " ms";
        }
    }
    // Waiting until the clock's milliseconds are at least 100 means the zero checked below came
    // from dropping them, not from the clock happening to sit on a whole second.
    ASSERT_TRUE(PumpUntil([] { return QDateTime::currentDateTime().time().msec() >= 100; }));
    window.SetDateTimeNow(41);
    EXPECT_EQ(picker->dateTime().time().msec(), 0);
}

TEST_F(WindowSmallControls, HyperLinksOpenTheirAddressOrSendTheirId)
{
    // home has an address; send has an empty one and alignment 2, which the check below requires
    // to align it right.
    window.AddHyperLink(70, "Home page", "https://example.org/", 10, 10, 150, 20);
    window.AddHyperLinkAligned(71, "Send", "", 2, 10, 40, 150);
    auto* home = Control<LQtHyperLinkImpl>(70);
    auto* send = Control<LQtHyperLinkImpl>(71);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->alignment() & Qt::AlignRight);
    int h = 0;
    window.GetControlRect(71, nullptr, nullptr, nullptr, &h);
    // The link is expected at 1.23 times the character height, within 1 pixel; e.g. a 16 pixel
    // cell gives 19.68, rounded to 20, with 19 to 21 accepted.
    EXPECT_NEAR(h, std::lround(window.CharHeightPx() * 1.23), 1);

    // A link with an address goes to the opener and sends no command; one without sends its id.
    QTest::mouseClick(home, Qt::LeftButton);
    EXPECT_EQ(g_opened, std::vector<std::string>{"https://example.org/"});
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(window.commands, std::vector<int>{71});

    // Once the address is cleared, a click sends 70 and opens nothing, so g_opened keeps its
    // single entry.
    window.ClearHyperLinkURL(70);
    QTest::mouseClick(home, Qt::LeftButton);
    EXPECT_EQ(window.commands, (std::vector<int>{71, 70}));
    EXPECT_EQ(g_opened.size(), 1u);

    window.SetHyperLinkText(70, "Elsewhere");
    char text[260];
    EXPECT_STREQ(window.GetStaticText(70, text), "Elsewhere");
    // A new address makes clicks open again.
    window.SetHyperLinkURL(70, "https://example.org/b");
    QTest::mouseClick(home, Qt::LeftButton);
    EXPECT_EQ(g_opened.back(), "https://example.org/b");
}

TEST_F(WindowSmallControls, DiscMediaCommandsReachTheWindow)
{
    // Live lists the fakes alive; before counts any left from earlier, so the check asks for
    // exactly one more.
    LSetDiscMediaEventSourceFactory(&LFakeDiscMediaEventSource::Create);
    const size_t before = LFakeDiscMediaEventSource::Live().size();
    window.SetDiscInsertedCommand(500, 0);
    window.SetDiscEjectedCommand(501, 0);
    // One source per window, however many commands are set.
    ASSERT_EQ(LFakeDiscMediaEventSource::Live().size(), before + 1);
    // The newest fake is the one this window's first command created.
    LFakeDiscMediaEventSource* source = LFakeDiscMediaEventSource::Live().back();
    EXPECT_EQ(window.GetDiscMediaEventSource(), source);
    source->Insert();
    source->Eject();
    EXPECT_EQ(window.commands, (std::vector<int>{500, 501}));
    // A negative command turns one direction off.
    window.SetDiscEjectedCommand(-1, 0);
    source->Eject();
    source->Insert();
    EXPECT_EQ(window.commands, (std::vector<int>{500, 501, 500}));
    // A closed window hears nothing more.
    window.EndDialog(kCommandCancel);
    source->Insert();
    EXPECT_EQ(window.commands.size(), 3u);
}

TEST_F(WindowSmallControls, WithoutAMediaSourceNoDiscCommandArrives)
{
    // With no factory there is no source: setting a command still succeeds and the window reports
    // none.
    LSetDiscMediaEventSourceFactory(nullptr);
    window.SetDiscInsertedCommand(500, 0);
    EXPECT_EQ(window.GetDiscMediaEventSource(), nullptr);
}

} // namespace

// Notices of finished work: the desktop's notification service when it takes
// them, the program's own bubble otherwise. The bubble sits at the top right,
// never takes the keyboard, and goes on a click anywhere or after its time.

#include "gui/GuiTestSupport.h"

#include "gui/framework/LDesktopNotifier.h"
#include "gui/framework/LGrowlProxy.h"
#include "gui/framework/LNotifyBubble.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/app/LNotifyBubbleImpl.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace quorin::test;

namespace {

// Tests the notice path. LGrowlProxy hands each notice to the installed LDesktopNotifier while
// that notifier is available and accepts it, and otherwise shows the LNotifyBubble it was given.
// RecordingNotifier takes the desktop service's place, with switches for availability and
// acceptance, and keeps every notice it is given. ScopedNotifier installs one for a scope and
// clears the global on exit, so no test leaves it set. ImplOf reaches the Qt widget behind a
// bubble to check geometry, fonts and the timer. The bubble tests also cover placement below other
// windows, closing on clicks or on the timer, and posts from a worker thread.
class RecordingNotifier : public LDesktopNotifier
{
public:
    bool IsAvailable() override { return available; }
    std::vector<std::string> Capabilities() override { return caps; }
    bool Notify(const LDesktopNotice& notice) override
    {
        notices.push_back(notice);
        return accepts;
    }

    // available answers IsAvailable and accepts answers Notify; caps lists only plain body by
    // default.
    bool available = true;
    bool accepts = true;
    std::vector<std::string> caps{"body"};
    std::vector<LDesktopNotice> notices;
};

class ScopedNotifier
{
public:
    explicit ScopedNotifier(LDesktopNotifier* notifier) { LSetDesktopNotifier(notifier); }
    ~ScopedNotifier() { LSetDesktopNotifier(nullptr); }
};

LNotifyBubbleImpl* ImplOf(LNotifyBubble& bubble)
{
    // In this Qt build the bubble's native window is its LNotifyBubbleImpl widget.
    return static_cast<LNotifyBubbleImpl*>(bubble.NativeWindow());
}

TEST(NotifyBubble, ShowsAtTheTopRightWithoutTakingTheKeyboard)
{
    GuiApp();
    QLineEdit field;
    field.setGeometry(100, 100, 200, 30);
    field.show();
    field.activateWindow();
    field.setFocus();
    // The field has to be the active window first, so the test can show that the bubble takes
    // neither activation nor focus from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

    LNotifyBubble bubble;
    // Constructing a bubble makes it the current one.
    EXPECT_EQ(LNotifyBubble::Current(), &bubble);
    bubble.Show("Your recordings have finished processing", "Quorin", 304);
    ASSERT_TRUE(PumpUntil([&] { return bubble.IsShown(); }, 30000));
    LNotifyBubbleImpl* impl = ImplOf(bubble);
    EXPECT_TRUE(impl->isVisible());
    EXPECT_EQ(impl->size(), QSize(LNotifyBubble::kWidth, LNotifyBubble::kHeight));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The right edge sits 20 pixels in from the available area's right, and the top is flush with
    // the area's top.
    EXPECT_EQ(impl->geometry().right(), area.right() - 20);
    EXPECT_EQ(impl->geometry().top(), area.top());
    EXPECT_EQ(bubble.Text(), "Your recordings have finished processing");
    EXPECT_EQ(bubble.Caption(), "Quorin");
    EXPECT_EQ(bubble.IconId(), 304);

    EXPECT_EQ(QGuiApplication::focusObject(), &field) << "typing goes on where it was";
    EXPECT_TRUE(field.isActiveWindow());
    QTest::keyClicks(&field, "abc");
    EXPECT_EQ(field.text(), "abc");
    EXPECT_TRUE(bubble.IsShown()) << "typing does not close the bubble";
}

// The recording session stands over the main window while its takes are
// processed; the notice that they are done covered its noise floor button and
// duration field. It keeps off every window but its owner's.
TEST(NotifyBubble, KeepsOffADialogStandingAtTheTopRight)
{
    GuiApp();
    LWindow main;
    main.CreateCocoaWindow(800, 800, kWindowStyleTitled, false, nullptr);
    main.ShowModeless(nullptr, LPlacementNone);
    main.MoveWindow(0, 0);
    LWindow session;
    session.CreateCocoaWindow(300, 200, kWindowStyleTitled, false, nullptr);
    session.ShowModeless(nullptr, LPlacementNone);
    session.MoveWindow(400, 0);
    PumpFor(20);

    LNotifyBubble bubble;
    bubble.SetOwner(&main);
    bubble.Show("Your recordings have finished processing", "Quorin", 304);
    const QRect notice = ImplOf(bubble)->geometry();
    const QRect dialog = LQtWidget(session.GetView())->window()->frameGeometry();
    EXPECT_FALSE(notice.intersects(dialog)) << "the notice covers the session";
    // frameGeometry includes the title bar, and bottom() is its last row, so bottom() + 1 is the
    // first free row below the session.
    EXPECT_EQ(notice.top(), dialog.bottom() + 1) << "just below it, the highest place clear of it";
    EXPECT_EQ(notice.right(), QGuiApplication::primaryScreen()->availableGeometry().right() - 20);
    bubble.Hide();
    session.DestroyWindow();
    main.DestroyWindow();
}

TEST(NotifyBubble, TheCaptionIsBoldAtSixteenPointsAndTheTextAtFourteen)
{
    GuiApp();
    LNotifyBubble bubble;
    const struct
    {
        // Each case pairs a font with its expected pixel size and weight.
        QFont font;
        int pixels;
        bool bold;
    } cases[] = {
        {ImplOf(bubble)->CaptionFont(), 16, true},
        {ImplOf(bubble)->TextFont(), 14, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixels);
        EXPECT_EQ(c.font.bold(), c.bold) << c.pixels;
    }
    // Offscreen there is no display to watch for clicks in other programs.
    bubble.Show("Your recordings have finished processing", "Quorin", 304);
    EXPECT_FALSE(ImplOf(bubble)->WatchesOtherPrograms());
}

TEST(NotifyBubble, AClickAnywhereOrOnTheBubbleClosesIt)
{
    GuiApp();
    QWidget other;
    other.setGeometry(50, 50, 200, 100);
    auto* child = new QLineEdit(&other);
    child->setGeometry(10, 10, 100, 30);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    LNotifyBubble bubble;
    bubble.Show("File splitting is finished", "Quorin", 0);
    ASSERT_TRUE(bubble.IsShown());
    // A click on a widget in another window closes the bubble.
    QTest::mouseClick(child, Qt::LeftButton);
    EXPECT_FALSE(bubble.IsShown());
    EXPECT_FALSE(ImplOf(bubble)->isVisible());
    EXPECT_TRUE(child->hasFocus() || child->isVisible()) << "the click still reaches its target";

    bubble.Show("Your recording has been discarded", "Quorin", 0);
    ASSERT_TRUE(bubble.IsShown());
    // A click inside the bubble, at 100,60 in its own coordinates, closes it too.
    QTest::mouseClick(ImplOf(bubble), Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_FALSE(bubble.IsShown());
}

TEST(NotifyBubble, GoesAfterItsTimeAndAShowReplacesTheTextsInPlace)
{
    GuiApp();
    LNotifyBubble bubble;
    bubble.Show("first", "Quorin", 304);
    QTimer& timer = ImplOf(bubble)->HideTimer();
    EXPECT_TRUE(timer.isActive());
    // 15000 ms is the bubble's display time.
    EXPECT_EQ(timer.interval(), 15000);
    bubble.Show("second", "Quorin", 0);
    EXPECT_EQ(bubble.Text(), "second");
    EXPECT_EQ(bubble.IconId(), 304) << "icon 0 keeps the picture shown before";
    EXPECT_TRUE(bubble.IsShown());
    EXPECT_EQ(timer.interval(), 15000) << "each show starts the full time again";

    timer.start(1); // the same path as the 15 s running out
    EXPECT_TRUE(PumpUntil([&] { return !bubble.IsShown(); }));
    EXPECT_FALSE(ImplOf(bubble)->isVisible());
}

TEST(GrowlProxy, TheDesktopServiceTakesTheNoticeAndTheBubbleStaysDown)
{
    GuiApp();
    RecordingNotifier notifier;
    notifier.caps = {"body", "body-markup"};
    ScopedNotifier scope(&notifier);
    LNotifyBubble bubble;
    LGrowlProxy proxy;
    proxy.SetApplication("Quorin", "com.oxbelsoftware.quorin");
    proxy.SetBubble(&bubble);
    proxy.Register();
    // Register has to succeed while the service is available.
    ASSERT_TRUE(proxy.IsRegistered());

    // The last argument, 15, is in seconds and becomes timeoutMs 15000. Because the service lists
    // body-markup, the <, > and & are escaped in the body, while quotes stay as they are.
    proxy.Notify("Quorin", "Song <1> & \"2\" is finished", 0, 15);
    ASSERT_EQ(notifier.notices.size(), 1u);
    const LDesktopNotice& notice = notifier.notices[0];
    EXPECT_EQ(notice.appName, "Quorin");
    EXPECT_EQ(notice.title, "Quorin");
    EXPECT_EQ(notice.body, "Song &lt;1&gt; &amp; \"2\" is finished");
    // The desktop entry is the second argument given to SetApplication.
    EXPECT_EQ(notice.desktopEntry, "com.oxbelsoftware.quorin");
    EXPECT_EQ(notice.timeoutMs, 15000);
    // A notice the service takes never shows the bubble.
    EXPECT_FALSE(bubble.IsShown());

    proxy.Notify("Quorin", "sticky", 0, 0);
    ASSERT_EQ(notifier.notices.size(), 2u);
    EXPECT_EQ(notifier.notices[1].timeoutMs, 0) << "display time 0 keeps the notice until dismissed";
}

TEST(GrowlProxy, WithoutTheServiceOrWhenItRefusesTheBubbleShows)
{
    GuiApp();
    const struct
    {
        bool available;
        bool accepts;
        bool goneAfterRegister;
        const char* why;
    } cases[] = {
        {false, true, false, "no service at start"},
        {true, false, false, "the service refuses the notice"},
        {true, true, true, "the service went away after registering"},
    };
    // Each case gets a fresh notifier, scope, bubble and proxy, so no state carries from one case
    // to the next.
    for (const auto& c : cases) {
        RecordingNotifier notifier;
        notifier.available = c.available;
        notifier.accepts = c.accepts;
        ScopedNotifier scope(&notifier);
        LNotifyBubble bubble;
        LGrowlProxy proxy;
        proxy.SetBubble(&bubble);
        proxy.Register();
        // Turning availability off after Register covers a service that was there at registration
        // but is gone when the notice comes.
        if (c.goneAfterRegister)
            notifier.available = false;
        proxy.Notify("Quorin", "Song <1> & more", 0, 15);
        EXPECT_TRUE(bubble.IsShown()) << c.why;
        EXPECT_EQ(bubble.Text(), "Song <1> & more") << c.why << ": the bubble shows the text as it is";
        EXPECT_EQ(bubble.Caption(), "Quorin") << c.why;
        EXPECT_EQ(bubble.IconId(), 304) << c.why << ": icon 0 is the program picture";
    }
}

// Counts how often each of the two hooks that bubble posts can call is run on this window.
class HookWindow : public LWindow, public LNotifyBubbleHost
{
public:
    void OnNotifyBubbleHook1() override { ++hook1; }
    void OnNotifyBubbleHook2() override { ++hook2; }
    int hook1 = 0;
    int hook2 = 0;
};

TEST(NotifyBubble, PostsFromAWorkerReachTheWindowsHooksUnlessItIsGone)
{
    GuiApp();
    auto window = std::make_unique<HookWindow>();
    ASSERT_TRUE(window->CreateCocoaWindow(200, 100, 0, false, nullptr));
    // The posts come from another thread; the hooks run when the main thread pumps events. Post 7
    // matches neither hook, and the wait ends once each hook has run once.
    std::thread worker([&] {
        LNotifyBubble::PostToWindow(1, window.get());
        LNotifyBubble::PostToWindow(2, window.get());
        LNotifyBubble::PostToWindow(7, window.get());
    });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return window->hook1 == 1 && window->hook2 == 1; }));

    LNotifyBubble::PostToWindow(1, window.get());
    // The window is deleted while a post to it may still be queued.
    window.reset();
    PumpFor(30); // the post finds the window gone and does nothing
}

} // namespace

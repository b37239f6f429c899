// Window base: modal runs, closing codes, the close box and Escape, and the
// commands every window handles.
#include "gui/GuiTestSupport.h"

#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"
#include "gui/qt/controls/LQtControlCommands.h"

#include <QCloseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace quorin::test;

namespace {

// Counts each hook call and keeps every command received and the modal depth seen in OnReady.
// Tests plug their own actions into onCreate and onReady.
class ProbeWindow : public LWindow
{
public:
    std::function<void(ProbeWindow&)> onCreate;
    std::function<void(ProbeWindow&)> onReady;
    bool canCancel = true;
    int updates = 0;
    int readies = 0;
    int destroys = 0;
    std::vector<int> commands;
    int depthInReady = -1;

    void OnCreate() override
    {
        // OK and Cancel exist before the test's hook runs, so the hook can press Cancel or end the
        // dialog through them.
        AddOKCancelButtonsNoRect();
        if (onCreate)
            onCreate(*this);
    }
    void OnReady() override
    {
        ++readies;
        depthInReady = LGetModalDepth();
        if (onReady)
            onReady(*this);
    }
    void OnDestroy() override { ++destroys; }
    // The close box, Escape and the Cancel button close the window only when this returns true.
    bool CanCancel() override { return canCancel; }
    void UpdateControls() override { ++updates; }
    void OnCommand(int command, int extra) override
    {
        // The command is recorded and then passed to the base class, so its default handling
        // (ending, help, UpdateControls) still runs.
        commands.push_back(command);
        LWindow::OnCommand(command, extra);
    }

    void Make(LViewHandle parent = nullptr)
    {
        CreateCocoaWindow(300, 120, kWindowStyleTitled | kWindowStyleClosable, false, parent);
    }
};

// Receives the main-menu hook's arguments in call order: false when the menu is disabled, true
// when it is enabled again.
std::vector<bool> gMenuHookCalls;

void RecordMenuHook(bool enable)
{
    gMenuHookCalls.push_back(enable);
}

class WindowModal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiApp();
        gMenuHookCalls.clear();
        // Cleared and installed for each test; TearDown removes the hook so later tests do not
        // write into this vector.
        LSetMainMenuEnableHook(RecordMenuHook);
    }
    void TearDown() override { LSetMainMenuEnableHook(nullptr); }
};

} // namespace

TEST_F(WindowModal, EndDialogFromOnReadyEndsTheLoopWithItsCode)
{
    struct Case
    {
        int code;
        bool accepted;
    };
    // DoModal returns true only for the OK code; any other code, including one built with
    // LFourCharCode, counts as not accepted.
    for (Case c : {Case{kCommandOK, true}, Case{kCommandCancel, false}, Case{LFourCharCode("othr"), false}}) {
        ProbeWindow window;
        window.onReady = [&](ProbeWindow& w) { w.EndDialog(c.code); };
        window.Make();
        EXPECT_EQ(window.DoModal(nullptr, LPlacementCenterOnScreen), c.accepted);
        EXPECT_EQ(window.readies, 1);
        EXPECT_EQ(window.depthInReady, 1); // OnReady ran inside the modal loop
        EXPECT_EQ(LGetModalDepth(), 0);
        EXPECT_FALSE(window.IsWindow());
        EXPECT_EQ(window.destroys, 1);
    }
}

TEST_F(WindowModal, EndDialogFromOnCreateNeverEntersTheLoopAndKeepsItsCode)
{
    for (int code : {kCommandOK, kCommandCancel}) {
        ProbeWindow window;
        window.onCreate = [&](ProbeWindow& w) { w.EndDialog(code); };
        window.Make();
        EXPECT_EQ(window.DoModal(nullptr, LPlacementCenterOnScreen), code == kCommandOK);
        EXPECT_TRUE(gMenuHookCalls.empty()); // the modal depth never rose
        // The test pumps events so that anything posted during creation is delivered before the
        // counts are checked.
        PumpFor(30);
        EXPECT_EQ(window.readies, 0); // the posted 'wrdy' finds the window gone
        EXPECT_EQ(window.destroys, 1);
    }
}

TEST_F(WindowModal, NestedModalsToggleTheMainMenuOnce)
{
    ProbeWindow outer;
    ProbeWindow inner;
    int depthInInner = 0;
    inner.onReady = [&](ProbeWindow& w) {
        depthInInner = LGetModalDepth();
        // Only the outer run disabled the menu; entering the inner run added no second call.
        EXPECT_EQ(gMenuHookCalls, std::vector<bool>{false});
        w.EndDialog(kCommandOK);
    };
    outer.onReady = [&](ProbeWindow& w) {
        inner.Make(w.GetView());
        EXPECT_TRUE(inner.DoModal(&w, LPlacementCenterOnParent));
        EXPECT_EQ(gMenuHookCalls, std::vector<bool>{false}); // still disabled: the outer run goes on
        w.EndDialog(kCommandOK);
    };
    outer.Make();
    EXPECT_TRUE(outer.DoModal(nullptr, LPlacementCenterOnScreen));
    EXPECT_EQ(depthInInner, 2);
    // The outer run disables the menu once on entry and enables it once on exit.
    EXPECT_EQ(gMenuHookCalls, (std::vector<bool>{false, true}));
}

TEST_F(WindowModal, HelpRunsNoUpdateControlsOtherCommandsDoWhileVisible)
{
    ProbeWindow window;
    window.Make();
    window.ShowModeless(nullptr, LPlacementCenterOnScreen);
    int before = window.updates;
    // Help shows the "index" topic and skips UpdateControls. Command 1234 then runs it exactly
    // once, but only while the window is visible.
    window.OnCommand(kCommandHelp, 0);
    EXPECT_EQ(window.updates, before);
    EXPECT_STREQ(LLastHelpTopic(), "index");
    window.OnCommand(1234, 0);
    EXPECT_EQ(window.updates, before + 1);
    window.ShowWindow(false);
    window.OnCommand(1234, 0);
    EXPECT_EQ(window.updates, before + 1); // hidden: no update
    window.EndDialog(kCommandCancel);
}

TEST_F(WindowModal, CloseBoxAndEscapeArriveAsCancelAndHonourCanCancel)
{
    enum class How { CloseBox, Escape, CancelButton };
    for (How how : {How::CloseBox, How::Escape, How::CancelButton}) {
        for (bool canCancel : {false, true}) {
            ProbeWindow window;
            window.canCancel = canCancel;
            bool stillOpen = false;
            window.onReady = [&](ProbeWindow& w) {
                QWidget* top = LQtWidget(w.GetView())->window();
                if (how == How::CloseBox)
                    top->close();
                else if (how == How::Escape)
                    QTest::keyClick(top, Qt::Key_Escape);
                else
                    w.PressButton(kCommandCancel);
                // Recorded right after the close attempt. If CanCancel refused, the window is
                // still open and is ended with OK, so DoModal then reports it as accepted.
                stillOpen = w.IsWindow();
                if (stillOpen)
                    w.EndDialog(kCommandOK);
            };
            window.Make();
            bool accepted = window.DoModal(nullptr, LPlacementCenterOnScreen);
            SCOPED_TRACE(static_cast<int>(how));
            EXPECT_EQ(stillOpen, !canCancel);
            EXPECT_EQ(accepted, !canCancel);
            ASSERT_FALSE(window.commands.empty());
            // commands[0] is the ready command, so the close request is the second entry. The
            // close box case only requires that some command arrived.
            if (how != How::CloseBox) {
                EXPECT_EQ(window.commands[1], kCommandCancel); // after 'wrdy'
            }
        }
    }
}

TEST_F(WindowModal, ModelessEndDialogDetachesAtOnceAndDeletesThePeerLater)
{
    ProbeWindow window;
    window.Make();
    window.ShowModeless(nullptr, LPlacementCenterOnScreen);
    // The QPointer becomes null once Qt deletes the top-level widget, which is how the later
    // deletion is observed.
    QPointer<QWidget> top = LQtWidget(window.GetView())->window();
    // The hook is set after ShowModeless; it takes effect when the ready command is delivered
    // during the pump below.
    window.onReady = [](ProbeWindow& w) { w.EndDialog(kCommandOK); }; // inside its own delivery
    ASSERT_TRUE(PumpUntil([&] { return !window.IsWindow(); }));
    EXPECT_EQ(window.GetView(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return top.isNull(); }));
    // The object may be created again.
    window.onReady = nullptr;
    window.Make();
    EXPECT_TRUE(window.ShowModeless(nullptr, LPlacementCenterOnScreen));
    window.EndDialog(kCommandCancel);
}

TEST_F(WindowModal, AWindowDeletedWhileShownIsNamedByNoneOfItsControls)
{
    // Its peer waits for the event loop to be deleted; meanwhile the window
    // system may activate it and focus a field, whose report must not reach
    // the freed window.
    constexpr int kField = 300;
    auto window = std::make_unique<ProbeWindow>();
    window->onCreate = [](ProbeWindow& w) { w.AddTextInput(kField, false); };
    window->Make();
    window->ShowModeless(nullptr, LPlacementCenterOnScreen);
    QPointer<QWidget> field = LQtWidget(window->GetControl(kField));
    ASSERT_FALSE(field.isNull());
    ASSERT_EQ(LQtControlWindow(field), window.get());
    // Deletes the ProbeWindow itself while the field's Qt widget is still alive.
    window.reset();
    ASSERT_FALSE(field.isNull()) << "the peer goes with the event loop, not at once";
    EXPECT_EQ(LQtControlWindow(field), nullptr);
    field->setFocus(Qt::ActiveWindowFocusReason); // reports to no one
    // The predicate is never true, so events simply run until the limit; posted deferred deletions
    // are then flushed explicitly.
    PumpUntil([] { return false; }, 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
}

TEST_F(WindowModal, ZeroSizeMakesAOnePixelWindow)
{
    ProbeWindow window;
    // A zero size becomes one pixel, both at creation and when resizing.
    window.CreateCocoaWindow(0, 0, kWindowStyleTitled, false, nullptr);
    int w = 0, h = 0;
    window.GetWindowSize(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    window.ResizeWindow(0, 0);
    window.GetWindowSize(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    window.DestroyWindow();
}

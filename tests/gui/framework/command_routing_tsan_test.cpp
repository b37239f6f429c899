// Sending and posting commands, window messages and their registry.
#include "gui/GuiTestSupport.h"

#include "gui/controls/LCommandKeys.h"
#include "gui/framework/LCommandRouting.h"
#include "gui/framework/LWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace quorin::test;

namespace {

// Tests how commands and inter-window messages reach windows. Sends run the window's OnCommand and
// then UpdateControls inline, posts wait for the event loop, and a registry maps windows to
// LInterWinMessageHandler records for id-based messages. CountingWindow records each command and
// counts UpdateControls calls, and can end itself on one chosen command. Receiver records each
// message with the thread it ran on and can run an extra step during delivery. Most tests open a
// real modeless window with Make, and later posts for a window ended by EndDialog are checked to
// be dropped.
class CountingWindow : public LWindow
{
public:
    std::vector<std::pair<int, int>> commands;
    int updates = 0;
    bool endOn = false;
    int endCommand = 0;

    void UpdateControls() override { ++updates; }
    void OnCommand(int command, int extra) override
    {
        commands.emplace_back(command, extra);
        // Ending inside OnCommand lets a test check that UpdateControls is skipped once the
        // command closed the window.
        if (endOn && command == endCommand)
            EndDialog(kCommandOK);
    }
    void Make()
    {
        CreateCocoaWindow(200, 100, kWindowStyleTitled, false, nullptr);
        ShowModeless(nullptr, LPlacementCenterOnScreen);
        // Pumping first lets start-up commands arrive before the counters are cleared, so tests
        // see only their own traffic.
        PumpFor(10); // 'wrdy'
        commands.clear();
        updates = 0;
    }
};

class Receiver : public LInterWinMessageHandler
{
public:
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> got;
    std::thread::id thread;
    std::function<void()> during;
    void OnInterWinMessage(uint32_t eventId, int64_t data1, int64_t data2) override
    {
        got.emplace_back(eventId, data1, data2);
        thread = std::this_thread::get_id();
        // during runs inside delivery, so a test can act on a payload while the message is still
        // being handled.
        if (during)
            during();
    }
};

class CommandRouting : public ::testing::Test
{
protected:
    void SetUp() override { GuiApp(); }
};

std::atomic<int> gDeleted{0};

// The release callback passed with pointer payloads; gDeleted counts how many the router released
// instead of delivering.
void DeleteText(int64_t data1)
{
    delete[] reinterpret_cast<char*>(data1);
    ++gDeleted;
}

} // namespace

TEST_F(CommandRouting, SendRunsOnCommandThenUpdateControls)
{
    CountingWindow window;
    window.Make();
    // -1: UpdateControls only, answered false; 0 is a command like any other.
    EXPECT_FALSE(LSendCommandToWindow(-1, &window));
    EXPECT_TRUE(window.commands.empty());
    EXPECT_EQ(window.updates, 1);
    EXPECT_TRUE(LSendCommandToWindow(0, &window));
    EXPECT_EQ(window.commands, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(window.updates, 2);
    // 9 reaches OnCommand's second parameter; plain sends pass 0 there, as the {0, 0} record
    // shows.
    LSendCommandExtra(7, 9, &window);
    EXPECT_EQ(window.commands.back(), std::make_pair(7, 9));
    EXPECT_EQ(window.updates, 3);
    window.EndDialog(kCommandCancel);
    // After EndDialog a send is refused without calling OnCommand, so the count stays at 2.
    EXPECT_FALSE(LSendCommandToWindow(5, &window)); // not alive
    EXPECT_EQ(window.commands.size(), 2u);
}

TEST_F(CommandRouting, NoUpdateAfterTheCommandEndedTheWindow)
{
    CountingWindow window;
    window.Make();
    window.endOn = true;
    window.endCommand = 42;
    LSendCommandExtra(42, 0, &window);
    EXPECT_FALSE(window.IsWindow());
    EXPECT_EQ(window.updates, 0);
}

TEST_F(CommandRouting, PostsArriveLaterInOrderAndNeverAfterEndDialog)
{
    CountingWindow window;
    window.Make();
    // A negative id is refused at once, without queueing.
    EXPECT_FALSE(LPostCommandToWindow(-3, &window));
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(LPostCommandToWindow(i, &window));
    EXPECT_TRUE(window.commands.empty()); // a post never runs inline
    PumpUntil([&] { return window.commands.size() == 5; });
    ASSERT_EQ(window.commands.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window.commands[i].first, i + 1);

    // 99 is queued before the window ends and must never be delivered.
    window.PostCommand(99);
    window.EndDialog(kCommandCancel);
    PumpFor(30);
    EXPECT_EQ(window.commands.size(), 5u);

    // A post for an earlier life of the same object is dropped too.
    window.Make();
    window.PostCommand(100);
    // The same object makes a new window after this, yet post 100, tied to the earlier window, is
    // not delivered to it.
    window.DestroyWindow();
    window.Make();
    PumpFor(30);
    EXPECT_TRUE(window.commands.empty());
    window.EndDialog(kCommandCancel);
}

TEST_F(CommandRouting, CommandKeysOfAView)
{
    CountingWindow window;
    window.Make();
    window.AddButtonNoRect(300, "Go");
    LViewHandle button = window.GetControl(300);
    ASSERT_NE(button, nullptr);
    // AddButtonNoRect fills only the key-up slot with the button's id; key-down stays unset at -1.
    EXPECT_EQ(LGetCommandId(button, LCommandKeyDown), -1);
    EXPECT_EQ(LGetCommandId(button, LCommandKeyUp), 300);
    // An unset slot sends -1: only UpdateControls.
    EXPECT_FALSE(LSendCommandWithKey(button, LCommandKeyDown, &window));
    EXPECT_EQ(window.updates, 1);
    EXPECT_FALSE(LPostCommandWithKey(button, LCommandKeyDown, &window));
    LSetCommandId(button, 301, LCommandKeyDown);
    EXPECT_TRUE(LSendCommandWithKey(button, LCommandKeyDown, &window));
    EXPECT_EQ(window.commands.back().first, 301);
    // PressButton sends the key-up command, 300.
    EXPECT_TRUE(window.PressButton(300));
    EXPECT_EQ(window.commands.back().first, 300);
    window.EndDialog(kCommandCancel);
}

TEST_F(CommandRouting, RegistryHolds1024WindowsPackedAndRefusesThe1025th)
{
    // Empty at the start because the Receivers of earlier tests unregister when destroyed.
    ASSERT_EQ(LIOSEventHandlerTableCount(), 0u);
    std::vector<std::unique_ptr<CountingWindow>> windows;
    std::vector<std::unique_ptr<Receiver>> receivers;
    // One more than capacity, so the last pair can test the refusal.
    for (size_t i = 0; i < kWindowMessageRegistrySize + 1; ++i) {
        windows.push_back(std::make_unique<CountingWindow>());
        receivers.push_back(std::make_unique<Receiver>());
    }
    for (size_t i = 0; i < kWindowMessageRegistrySize; ++i)
        ASSERT_TRUE(receivers[i]->Register(windows[i].get(), 1));
    EXPECT_EQ(LIOSEventHandlerTableCount(), kWindowMessageRegistrySize);
    EXPECT_FALSE(receivers.back()->Register(windows.back().get(), 1));
    EXPECT_FALSE(receivers[0]->Register(windows[0].get(), -1)); // a negative id is ignored
    // A second registration of one window finds its record.
    EXPECT_TRUE(receivers[5]->Register(windows[5].get(), 2));
    EXPECT_EQ(LIOSEventHandlerTableCount(), kWindowMessageRegistrySize);

    receivers[0]->Unregister();
    EXPECT_EQ(LIOSEventHandlerTableCount(), kWindowMessageRegistrySize - 1);
    // Removing record 0 shifts every later record down one slot: positions 0 to N-2 hold windows 1
    // to N-1, and the last slot is empty.
    for (size_t i = 0; i + 1 < kWindowMessageRegistrySize; ++i)
        ASSERT_EQ(LIOSEventHandlerTableWindowAt(i), windows[i + 1].get());
    EXPECT_EQ(LIOSEventHandlerTableWindowAt(kWindowMessageRegistrySize - 1), nullptr);
    // The freed slot now takes the window refused before.
    EXPECT_TRUE(receivers.back()->Register(windows.back().get(), 1));
    receivers.clear(); // destructors unregister
    EXPECT_EQ(LIOSEventHandlerTableCount(), 0u);
}

TEST_F(CommandRouting, WindowMessagesReachOnlyARegisteredHandler)
{
    CountingWindow window;
    window.Make();
    Receiver receiver;
    EXPECT_FALSE(LSendWindowMessage(window.GetView(), 1024, 1, 2)); // no record
    ASSERT_TRUE(receiver.Register(&window, 1024));
    EXPECT_TRUE(LSendWindowMessage(window.GetView(), 1024, 1, 2));
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.got[0], std::make_tuple(1024u, int64_t{1}, int64_t{2}));

    // A post answers true at once but runs only when the loop is pumped; 1 << 40 checks data above
    // 32 bits arrives whole.
    EXPECT_TRUE(LPostWindowMessage(window.GetView(), 1025, -5, 1LL << 40));
    EXPECT_EQ(receiver.got.size(), 1u);
    PumpUntil([&] { return receiver.got.size() == 2; });
    EXPECT_EQ(receiver.got.back(), std::make_tuple(1025u, int64_t{-5}, int64_t{1} << 40));

    // Id -1 carries a command.
    EXPECT_TRUE(LSendWindowMessage(window.GetView(), kWindowMessageCommand, 77, 3));
    EXPECT_EQ(window.commands.back(), std::make_pair(77, 3));
    window.EndDialog(kCommandCancel);
}

TEST_F(CommandRouting, ADroppedPointerPayloadIsFreedADeliveredOneBelongsToTheReceiver)
{
    gDeleted = 0;
    CountingWindow window;
    window.Make();
    Receiver receiver;
    receiver.Register(&window, 2000);
    // The receiver frees the delivered pointer itself, so DeleteText must not run for it and
    // gDeleted stays 0.
    receiver.during = [&] { delete[] reinterpret_cast<char*>(std::get<1>(receiver.got.back())); };
    char* kept = new char[260];
    std::strcpy(kept, "kept");
    LPostWindowMessage(window.GetView(), 2000, reinterpret_cast<int64_t>(kept), 0, DeleteText);
    PumpUntil([&] { return receiver.got.size() == 1; });
    EXPECT_EQ(gDeleted, 0);

    char* dropped = new char[260];
    LPostWindowMessage(window.GetView(), 2000, reinterpret_cast<int64_t>(dropped), 0, DeleteText);
    // The window ends before delivery, so the router itself releases this payload through
    // DeleteText.
    window.EndDialog(kCommandCancel); // gone before delivery
    PumpFor(30);
    EXPECT_EQ(gDeleted, 1);
    EXPECT_EQ(receiver.got.size(), 1u);
}

TEST_F(CommandRouting, AWorkersBlockingSendRunsOnTheMainThreadAndGivesUpOnTeardown)
{
    CountingWindow window;
    window.Make();
    Receiver receiver;
    receiver.Register(&window, 1500);
    std::atomic<int> result{-1};
    // The worker blocks until the main thread pumps and delivers, which is why the receiver's
    // recorded thread is the main one.
    std::thread worker([&] { result = LSendWindowMessage(window.GetView(), 1500, 8, 9) ? 1 : 0; });
    PumpUntil([&] { return result.load() != -1; });
    worker.join();
    EXPECT_EQ(result, 1);
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.thread, std::this_thread::get_id());

    // The target is torn down while the worker waits: the send answers false
    // instead of waiting on a window that will never answer.
    result = -1;
    std::atomic<bool> started{false};
    std::thread blocked([&] {
        started = true;
        result = LSendWindowMessage(window.GetView(), 1500, 1, 1) ? 1 : 0;
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // queued, not yet delivered
    // Ending the window must wake the waiting worker with false.
    window.EndDialog(kCommandCancel);
    // The answer comes from the worker: a generous bound for a busy machine.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // This wait does not pump, so the answer cannot come from a delivery.
    while (result.load() == -1 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(result, 0);
    blocked.join();
    // Pumping afterwards must not deliver the abandoned send.
    PumpFor(20);
    EXPECT_EQ(receiver.got.size(), 1u);
}

// Device and channel lists, selections, the recording volume table, the dB
// tables and the main-thread notifications, over the in-process device layer.

#include "DeviceTestSupport.h"

#include "audio/devices/LSoundDbTables.h"
#include "audio/devices/LSoundDeviceControls.h"
#include "audio/devices/LSoundInputDevices.h"
#include "audio/devices/LSoundOutputDevices.h"
#include "foundation/threads/LThreadQueuedNotify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

using namespace quorin::test;

namespace {

// Each test gets the in-process fake device layer through FakeDevices, whose destructor removes it
// again, with eight inputs and two outputs. The input with an empty description is never listed,
// so the input lists have seven entries; pci-line and dac are the defaults.
class DeviceListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& b = fake_.backend;
        b.AddInput(MakeDevice("usb-a", "Turntable Preamp", 2, "usb"));
        b.AddInput(MakeDevice("sink.monitor", "Monitor of Speakers", 2, "pci", true));
        b.AddInput(MakeDevice("pci-line", "Line In", 2, "pci"));
        b.AddInput(MakeDevice("usb-mic", "Microphone", 1, "usb"));
        b.AddInput(MakeDevice("bt", "Headset", 1, "bluetooth"));
        b.AddInput(MakeDevice("fw", "Interface", 4, "firewire"));
        b.AddInput(MakeDevice("virtual", "Null Input", 2, ""));
        LSoundDeviceInfo unnamed = MakeDevice("unnamed", "", 2);
        b.AddInput(unnamed);
        b.SetDefaultInput("pci-line");
        b.AddOutput(MakeDevice("speakers", "Speakers", 2, "pci"));
        b.AddOutput(MakeDevice("dac", "USB DAC", 2, "usb"));
        b.SetDefaultOutput("dac");
    }
    FakeDevices fake_;
};

TEST_F(DeviceListTest, InputsComeFirstWithTransportPrefixesThenMonitors)
{
    std::vector<LSoundInDeviceEntry> list;
    // The unnamed input is dropped and the monitor is moved to the end. Prefixes number each bus's
    // devices in list order, so the monitor on pci becomes PCI 1 after Line In, and the device
    // with no bus gets no prefix.
    ASSERT_EQ(LSoundInDeviceList::Build(list), 7);
    const char* const expected[] = {
        "[USB 0] Turntable Preamp", "[PCI 0] Line In", "[USB 1] Microphone",         "[Bluetooth 0] Headset",
        "[FireWire 0] Interface",   "Null Input",      "[PCI 1] Monitor of Speakers"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list[i].displayName, expected[i]) << i;
    // name keeps the bare description, without the prefix.
    EXPECT_EQ(list[0].name, "Turntable Preamp");
    EXPECT_EQ(LSoundInputGetDeviceCount(), 7);
    EXPECT_EQ(LSoundInputGetDeviceName(1), "[PCI 0] Line In");
    // Index 7 is one past the last entry and gives an empty name.
    EXPECT_EQ(LSoundInputGetDeviceName(7), "");
    std::string id, name;
    EXPECT_TRUE(LSoundInputGetDevice(6, &id, &name));
    EXPECT_EQ(id, "sink.monitor");
    // A failed lookup also empties both outputs, which held values from the previous call.
    EXPECT_FALSE(LSoundInputGetDevice(-1, &id, &name));
    EXPECT_TRUE(id.empty() && name.empty());
    int32_t index = 0;
    EXPECT_TRUE(LSoundInputFindDeviceById("usb-mic", &index, &name));
    EXPECT_EQ(index, 2);
    // The unnamed device exists in the layer but not in the list, so its id finds nothing and the
    // index is set to -1.
    EXPECT_FALSE(LSoundInputFindDeviceById("unnamed", &index, &name));
    EXPECT_EQ(index, -1);
}

TEST_F(DeviceListTest, FindingByNameAndTheDefault)
{
    int32_t index = -5;
    std::string id;
    // Either the bare description or the full display name matches, case-sensitively; the empty
    // name fails and sets the index to -1.
    EXPECT_TRUE(LSoundInputFindDevice("Line In", &index, &id));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(LSoundInputFindDevice("[USB 1] Microphone", &index, &id));
    EXPECT_EQ(id, "usb-mic");
    EXPECT_FALSE(LSoundInputFindDevice("", &index, &id));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(LSoundInputFindDevice("line in", &index, &id)); // exact match only
    uint32_t stereo = 9;
    // The default input, pci-line, is list entry 1 with stereo 1; the default selection adds
    // channel 0 and reports the 44100 Hz rate set by MakeDevice.
    EXPECT_TRUE(LSoundInputGetDefaultDevice(&index, &stereo));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(stereo, 1u);
    const LSoundInputSelection selection = LSoundInputDefaultSelection();
    EXPECT_EQ(selection.device, 1);
    EXPECT_EQ(selection.channel, 0u);
    EXPECT_EQ(selection.stereo, 1u);
    EXPECT_EQ(LSoundInputGetDeviceRate(selection), 44100u);
}

TEST_F(DeviceListTest, ChannelNames)
{
    std::vector<LSoundInChannelEntry> channels;
    // Multi-channel names get a 1-based channel number appended, while a one-channel device's name
    // stands alone.
    ASSERT_EQ(LSoundInChannelList::Build("pci-line", channels), 2);
    EXPECT_EQ(channels[0].name, "Front Left (Channel 1)");
    EXPECT_EQ(channels[1].name, "Front Right (Channel 2)");
    EXPECT_EQ(channels[1].channel, 1u);
    ASSERT_EQ(LSoundInChannelList::Build("usb-mic", channels), 1);
    EXPECT_EQ(channels[0].name, "Mono");
    LSoundDeviceInfo blank = MakeDevice("blank", "Blank", 3);
    blank.channelNames.assign(3, "");
    LSoundDeviceInfo single = MakeDevice("single", "Single", 1);
    single.channelNames.assign(1, "");
    fake_.backend.AddInput(blank);
    fake_.backend.AddInput(single);
    // When channel names are blank, the label falls back to "Channel n", even for a single
    // channel.
    ASSERT_EQ(LSoundInChannelList::Build("blank", channels), 3);
    EXPECT_EQ(channels[2].name, "Channel 3");
    // "Default" is the list's own first item, never a channel's name.
    ASSERT_EQ(LSoundInChannelList::Build("single", channels), 1);
    EXPECT_EQ(channels[0].name, "Channel 1");
    // An unknown id gives no entries; list index 4 is the four-channel Interface.
    EXPECT_EQ(LSoundInChannelList::Build("missing", channels), 0);
    EXPECT_EQ(LSoundInputGetChannelCount(4), 4);
}

// The channel list's items: 0 "Default" records the device's channels as
// it gives them, n its channel n - 1 alone; an item past its channels is
// "Default".
TEST_F(DeviceListTest, SelectionsAndValidation)
{
    // Item 0 gives channel 0 with stereo 1, and item n gives channel n − 1 with stereo 0. An item
    // past the channel count falls back to item 0, so Line In item 3 and Microphone item 4 both
    // give 0 and 1. An unknown name gives device -1 with channel 0 and stereo 1.
    const struct
    {
        const char* device;
        uint32_t item;
        int32_t index;
        uint32_t channel, stereo;
    } cases[] = {
        {"Line In", 0, 1, 0, 1},    {"Line In", 1, 1, 0, 0},    {"Line In", 2, 1, 1, 0},
        {"Line In", 3, 1, 0, 1},    {"Microphone", 0, 2, 0, 1}, {"Microphone", 1, 2, 0, 0},
        {"Microphone", 4, 2, 0, 1}, {"Interface", 4, 4, 3, 0},  {"Gone", 1, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " item " + std::to_string(c.item));
        LSoundInputSelection selection;
        LSoundInputSelectByName(selection, c.device, c.item);
        EXPECT_EQ(selection.device, c.index);
        EXPECT_EQ(selection.channel, c.channel);
        EXPECT_EQ(selection.stereo, c.stereo);
        // Only items within the channel count map back to themselves; an item that fell back would
        // return 0.
        if (c.index >= 0 && c.item <= static_cast<uint32_t>(LSoundInputGetChannelCount(c.index))) {
            EXPECT_EQ(LSoundInputItemForSelection(selection), c.item);
        }
    }

    LSoundInputSelection out;
    // Entry 3 exists among the seven and is kept.
    LSoundInputValidateSelection(out, {3, 0, 0});
    EXPECT_EQ(out.device, 3);
    // Twelve is past the list, so the whole selection is cleared to -1, 0, 0.
    LSoundInputValidateSelection(out, {12, 1, 1});
    EXPECT_EQ(out.device, -1);
    EXPECT_EQ(out.channel, 0u);
    EXPECT_EQ(out.stereo, 0u);
    // Unplugging usb-a leaves six entries, indices 0 to 5, so 6 is now out of range.
    fake_.backend.Unplug("usb-a");
    LSoundInputValidateSelection(out, {6, 1, 1});
    EXPECT_EQ(out.device, -1);
}

TEST_F(DeviceListTest, RecordingVolumesPerDeviceAndChannel)
{
    // An entry that was never set reads 0 dB.
    EXPECT_EQ(LSoundInputGetVolumeDb({1, 0, 1}), 0);
    LSoundInputSetVolumeDb({1, 0, 1}, -20);
    LSoundInputSetVolumeDb({1, 1, 0}, 6);
    // A value set for channel 0 with stereo 1 is read back with stereo 0, so the stereo flag does
    // not split channel 0's entry; channel 1 keeps its own 6.
    EXPECT_EQ(LSoundInputGetVolumeDb({1, 0, 0}), -20);
    EXPECT_EQ(LSoundInputGetVolumeDb({1, 1, 0}), 6);
    // By name, Line In resolves to entry 1, whose channel 1 holds 6, while device 0 stays
    // untouched at 0.
    EXPECT_EQ(LSoundInputGetVolumeDbByName("Line In", 1), 6);
    EXPECT_EQ(LSoundInputGetVolumeDb({0, 0, 1}), 0);
    // Both entries go back to 0, the value unset entries read, so tests run afterwards start from
    // the same values.
    LSoundInputSetVolumeDb({1, 0, 1}, 0);
    LSoundInputSetVolumeDb({1, 1, 1}, 0);
}

TEST_F(DeviceListTest, Outputs)
{
    // The output list puts a "Default Playback Device" entry at 0, ahead of the two real devices.
    EXPECT_EQ(LSoundOutDeviceList::GetCount(), 3);
    EXPECT_EQ(LSoundOutDeviceList::GetName(0), "Default Playback Device");
    EXPECT_EQ(LSoundOutDeviceList::GetName(1), "[PCI 0] Speakers");
    EXPECT_EQ(LSoundOutDeviceList::GetName(2), "[USB 0] USB DAC");
    EXPECT_EQ(LSoundOutDeviceList::GetName(3), "");
    // Find is case-insensitive and falls back to 0, the default entry, when nothing matches;
    // IndexOf behaves the same way when searching by id.
    EXPECT_EQ(LSoundOutDeviceList::Find("[usb 0] usb dac"), 2);
    EXPECT_EQ(LSoundOutDeviceList::Find("default playback device"), 0);
    EXPECT_EQ(LSoundOutDeviceList::Find("nothing"), 0);
    EXPECT_EQ(LSoundOutDeviceIndexOf("speakers"), 1);
    EXPECT_EQ(LSoundOutDeviceIndexOf("none"), 0);
    // Entry 0 resolves to the layer's default output, dac, and an index past the list gives an
    // empty id.
    EXPECT_EQ(LSoundOutDeviceGetId(0), "dac");
    EXPECT_EQ(LSoundOutDeviceGetId(1), "speakers");
    EXPECT_EQ(LSoundOutDeviceGetId(9), "");
    EXPECT_EQ(LSoundOutDeviceGetChannels(0), 2u);
    EXPECT_EQ(LSoundOutDeviceGetChannelNames(1), (std::vector<std::string>{"Front Left", "Front Right"}));
}

TEST_F(DeviceListTest, ANotReachableServerGivesEmptyLists)
{
    // With the server down, the input list is empty, the output list keeps only its default entry,
    // the default selection is -1 and no channels are listed.
    fake_.backend.SetServerDown(true);
    EXPECT_EQ(LSoundInputGetDeviceCount(), 0);
    EXPECT_EQ(LSoundOutDeviceList::GetCount(), 1);
    EXPECT_EQ(LSoundInputDefaultSelection().device, -1);
    std::vector<LSoundInChannelEntry> channels;
    EXPECT_EQ(LSoundInChannelList::Build("pci-line", channels), 0);
}

TEST_F(DeviceListTest, PullDownsShowAndReadTheSelection)
{
    PullDowns window;
    // Control 10 holds the devices and control 11 the channels; device item 2 with channel item 0
    // selects Microphone, whose channel list starts with "Default".
    LFillSoundInputControls(window, 10, 11, LSoundInputSelectionForItem(2, 0));
    ASSERT_EQ(window.items[10].size(), 7u);
    EXPECT_EQ(window.items[10][2], "[USB 1] Microphone");
    EXPECT_EQ(window.selected[10], 2);
    EXPECT_EQ(window.items[11], (std::vector<std::string>{"Default", "Mono"}));
    EXPECT_EQ(window.selected[11], 0);

    // The user picks Line In: "Default" first, then each channel alone.
    window.SelectPullDownItem(10, 1);
    // Refilling the channel list follows the device control's current pick, not a selection passed
    // in.
    LFillSoundInputChannelList(window, 10, 11);
    EXPECT_EQ(window.items[11],
              (std::vector<std::string>{"Default", "Front Left (Channel 1)", "Front Right (Channel 2)"}));
    EXPECT_EQ(window.selected[11], 0);
    const struct
    {
        int32_t item;
        uint32_t channel, stereo;
    } reads[] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 0}};
    // Each channel item reads back by the same rule as in SelectionsAndValidation: item 0 gives
    // stereo, and items 1 and 2 give one channel each.
    for (const auto& r : reads) {
        window.SelectPullDownItem(11, r.item);
        LSoundInputSelection selection;
        LReadSoundInputControls(window, 10, 11, selection);
        EXPECT_EQ(selection.device, 1) << r.item;
        EXPECT_EQ(selection.channel, r.channel) << r.item;
        EXPECT_EQ(selection.stereo, r.stereo) << r.item;
        // Shown again, the same item is selected.
        LFillSoundInputControls(window, 10, 11, selection);
        EXPECT_EQ(window.selected[11], r.item);
    }

    // Device -1 leaves the device list with no selection and the channel list with only "Default",
    // and reading the controls gives -1 again.
    LFillSoundInputControls(window, 10, 11, {-1, 0, 0});
    EXPECT_EQ(window.selected[10], -1);
    EXPECT_EQ(window.items[11], (std::vector<std::string>{"Default"}));
    LSoundInputSelection selection;
    LReadSoundInputControls(window, 10, 11, selection);
    EXPECT_EQ(selection.device, -1);
}

// A device plugged in or taken out while the list stands open moves the
// others' places: what is read is the device the list shows, never the one
// that came to stand at its place, and nothing when the one shown is gone.
TEST_F(DeviceListTest, TheDeviceReadIsTheOneShownWhateverCameOrWentSince)
{
    PullDowns window;
    LFillSoundInputControls(window, 10, 11, LSoundInputSelectionForItem(2, 0));
    ASSERT_EQ(window.items[10][2], "[USB 1] Microphone");

    // Unplugging usb-a moves Microphone from entry 2 to entry 1, while the window still shows it
    // at item 2.
    fake_.backend.Unplug("usb-a");
    LSoundInputSelection selection;
    LReadSoundInputControls(window, 10, 11, selection);
    // The microphone, whose shown number changed with the other's going.
    std::string id;
    ASSERT_TRUE(LSoundInputGetDevice(selection.device, &id, nullptr));
    EXPECT_EQ(id, "usb-mic");

    // Once the microphone itself is gone, reading the controls finds no device.
    fake_.backend.Unplug("usb-mic");
    LReadSoundInputControls(window, 10, 11, selection);
    EXPECT_EQ(selection.device, -1);
}

TEST(DbTables, AmplitudeAndPowerGains)
{
    // Gains are fixed-point, with 1 << 24 (16777216) as unity; -127 dB and below give 0.
    EXPECT_EQ(LDbToAmplitudeGain(0), 16777216);
    EXPECT_EQ(LDbToPowerGain(0), 16777216);
    EXPECT_EQ(LDbToAmplitudeGain(-127), 0);
    EXPECT_EQ(LDbToAmplitudeGain(-128), 0);
    // Other values follow 10^(dB/20) × 16777216, rounded to the nearest integer.
    EXPECT_EQ(LDbToAmplitudeGain(-126),
              static_cast<int32_t>(std::lround(std::pow(10.0, -126 / 20.0) * 16777216)));
    // A 20 dB amplitude gain and a 10 dB power gain are both ten times unity, 167772160; larger
    // results are capped at INT32_MAX.
    EXPECT_EQ(LDbToAmplitudeGain(20), 167772160);
    EXPECT_EQ(LDbToPowerGain(10), 167772160);
    EXPECT_EQ(LDbToAmplitudeGain(127), 2147483647); // capped
    EXPECT_EQ(LDbToPowerGain(50), 2147483647);
    // In the 512 table, 512 is unity.
    EXPECT_EQ(LDbToGain512(0), 512);
    EXPECT_EQ(LDbToGain512(-127), 0);
    // Fractional dB values interpolate linearly between neighbouring whole-dB entries, so 0.5
    // gives the mean of the 0 and 1 dB gains. Whole values match the table, and out-of-range
    // values clamp the same way it does.
    EXPECT_EQ(LDbToAmplitudeGainFractional(0.5), (LDbToAmplitudeGain(0) + LDbToAmplitudeGain(1)) / 2);
    EXPECT_EQ(LDbToAmplitudeGainFractional(-3.0), LDbToAmplitudeGain(-3));
    EXPECT_EQ(LDbToAmplitudeGainFractional(-200.0), 0);
    EXPECT_EQ(LDbToPowerGainFractional(200.0), 2147483647);
}

// Records how often EvNotify ran and on which thread it last ran.
class CountingNotify : public LThreadQueuedNotify
{
public:
    int runs = 0;
    std::thread::id lastThread;

protected:
    void EvNotify() override
    {
        ++runs;
        lastThread = std::this_thread::get_id();
    }
};

// Keeps each delivered code together with its bytes, stored as a string.
class DataHandler : public LQueuedNotifyDataHandler
{
public:
    std::vector<std::pair<uint32_t, std::string>> got;

protected:
    void EvNotifyData(uint32_t code, const void* bytes, uint64_t length) override
    {
        got.emplace_back(code, std::string(static_cast<const char*>(bytes), length));
    }
};

TEST(QueuedNotify, RunsAtOnceOnTheMainThreadAndQueuedFromOthers)
{
    // While it exists, the queue made on this thread delivers the notifications, and a Notify on
    // this thread runs at once.
    LPolledNotifyQueue queue;
    CountingNotify notify;
    notify.Notify();
    EXPECT_EQ(notify.runs, 1);
    // One hundred posts from another thread run nothing until delivery, and then run once.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            notify.Notify();
    });
    worker.join();
    EXPECT_EQ(notify.runs, 1); // nothing runs before the main thread delivers
    EXPECT_TRUE(queue.PendingSignal().IsSignalled());
    queue.DeliverPending();
    EXPECT_EQ(notify.runs, 2); // posts made before the delivery arrive as one
    EXPECT_EQ(notify.lastThread, std::this_thread::get_id());
    std::thread again([&] { notify.Notify(); });
    again.join();
    // WaitAndDeliver returns the number of posts it delivered, here the single post from the
    // second thread.
    EXPECT_EQ(queue.WaitAndDeliver(1000), 1);
    EXPECT_EQ(notify.runs, 3);
}

TEST(QueuedNotify, PostsToAnOwnerBeingTornDownAreDropped)
{
    LPolledNotifyQueue queue;
    auto notify = std::make_unique<CountingNotify>();
    std::thread worker([&] { notify->Notify(); });
    worker.join();
    // TearDownNotify is called before destruction, so the pending post is still counted as
    // delivered but reaches no handler.
    notify->TearDownNotify();
    notify.reset();
    EXPECT_EQ(queue.DeliverPending(), 1); // delivered to nobody, without a crash
}

TEST(QueuedNotify, DataPostsCarryACopyInOrder)
{
    LPolledNotifyQueue queue;
    DataHandler handler;
    // The worker's buffer is overwritten and then goes out of scope before delivery, so each post
    // must carry its own copy; the codes arrive in posting order.
    std::thread worker([&] {
        char text[8] = "first";
        handler.PostNotifyData(2042, text, 5);
        std::strcpy(text, "second");
        handler.PostNotifyData(2046, text, 6);
    });
    worker.join();
    queue.DeliverPending();
    ASSERT_EQ(handler.got.size(), 2u);
    EXPECT_EQ(handler.got[0], (std::pair<uint32_t, std::string>{2042, "first"}));
    EXPECT_EQ(handler.got[1], (std::pair<uint32_t, std::string>{2046, "second"}));
}

TEST(QueuedNotify, WithoutADispatcherPostsGoNowhere)
{
    // No queue exists at this point, so there is no dispatcher, and even a Notify on this thread
    // runs nothing.
    ASSERT_EQ(LGetMainThreadDispatcher(), nullptr);
    CountingNotify notify;
    notify.Notify();
    EXPECT_EQ(notify.runs, 0);
}

} // namespace

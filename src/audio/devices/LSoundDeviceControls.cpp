#include "audio/devices/LSoundDeviceControls.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// Device ids as numbers a list item can keep: each id gets its own for the
// life of the program (1, 2, ...), so an item names its device however the
// list of inputs changes after it was filled.
std::mutex gKeysLock;
std::vector<std::string> gKeyedIds;

int64_t KeyOfDeviceId(const std::string& id)
{
    std::lock_guard<std::mutex> hold(gKeysLock);
    for (size_t i = 0; i < gKeyedIds.size(); ++i) {
        if (gKeyedIds[i] == id)
            return static_cast<int64_t>(i) + 1;
    }
    gKeyedIds.push_back(id);
    return static_cast<int64_t>(gKeyedIds.size());
}

std::string DeviceIdOfKey(int64_t key)
{
    std::lock_guard<std::mutex> hold(gKeysLock);
    return key >= 1 && key <= static_cast<int64_t>(gKeyedIds.size()) ? gKeyedIds[static_cast<size_t>(key - 1)]
                                                                     : std::string();
}

} // namespace

void LFillSoundInputDeviceList(LPullDownControls& window, int32_t deviceControl,
                               const LSoundInputSelection& selection)
{
    window.DeleteAllPullDownItems(deviceControl);
    std::vector<LSoundInDeviceEntry> devices;
    LSoundInDeviceList::Build(devices);
    int32_t selected = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        const int32_t item = window.AddPullDownItem(deviceControl, devices[i].displayName.c_str());
        window.SetPullDownItemData(deviceControl, item, KeyOfDeviceId(devices[i].id));
        if (static_cast<int32_t>(i) == selection.device)
            selected = item;
    }
    window.SelectPullDownItem(deviceControl, selected);
}

void LFillSoundInputChannelList(LPullDownControls& window, int32_t deviceControl, int32_t channelControl)
{
    window.DeleteAllPullDownItems(channelControl);
    std::string id;
    std::vector<LSoundInChannelEntry> channels;
    if (LSoundInputGetDevice(window.GetPullDownSelection(deviceControl), &id, nullptr))
        LSoundInChannelList::Build(id, channels);
    // Item 0 records what the device gives (a stereo input as a pair); item
    // n records its channel n - 1 alone, under that channel's own name, so
    // that each item says what it records.
    window.AddPullDownItem(channelControl, "Default");
    for (const auto& channel : channels)
        window.AddPullDownItem(channelControl, channel.name.c_str());
    window.SelectPullDownItem(channelControl, 0);
    window.RedrawControl(channelControl);
}

void LFillSoundInputControls(LPullDownControls& window, int32_t deviceControl, int32_t channelControl,
                             const LSoundInputSelection& selection)
{
    LFillSoundInputDeviceList(window, deviceControl, selection);
    LFillSoundInputChannelList(window, deviceControl, channelControl);
    window.SelectPullDownItem(channelControl, static_cast<int32_t>(LSoundInputItemForSelection(selection)));
}

void LReadSoundInputControls(LPullDownControls& window, int32_t deviceControl, int32_t channelControl,
                             LSoundInputSelection& out)
{
    int32_t device = window.GetPullDownSelection(deviceControl);
    const int64_t key = device >= 0 ? window.GetPullDownItemData(deviceControl, device) : 0;
    if (key > 0) {
        const std::string id = DeviceIdOfKey(key);
        std::vector<LSoundInDeviceEntry> devices;
        LSoundInDeviceList::Build(devices);
        device = -1;
        for (size_t i = 0; i < devices.size() && device < 0; ++i) {
            if (devices[i].id == id)
                device = static_cast<int32_t>(i);
        }
    }
    const int32_t item = window.GetPullDownSelection(channelControl);
    out = LSoundInputSelectionForItem(device, item > 0 ? static_cast<uint32_t>(item) : 0);
}

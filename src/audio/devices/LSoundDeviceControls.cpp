#include "audio/devices/LSoundDeviceControls.h"

#include <vector>

void LFillSoundInputDeviceList(LPullDownControls& window, int32_t deviceControl,
                               const LSoundInputSelection& selection)
{
    window.DeleteAllPullDownItems(deviceControl);
    std::vector<LSoundInDeviceEntry> devices;
    LSoundInDeviceList::Build(devices);
    int32_t selected = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        const int32_t item = window.AddPullDownItem(deviceControl, devices[i].displayName.c_str());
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
    const int32_t device = window.GetPullDownSelection(deviceControl);
    const int32_t item = window.GetPullDownSelection(channelControl);
    out = LSoundInputSelectionForItem(device, item > 0 ? static_cast<uint32_t>(item) : 0);
}

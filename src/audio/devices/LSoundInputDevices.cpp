/*
 * Builds the list of recording inputs from the device backend afresh on every query, and answers
 * lookups by index, id, name or system default against that list. It also maps channel-list items
 * to selections and back. It keeps a process-wide table of recording volumes per device name and
 * channel, guarded by one mutex. A device index is a position in the list after unnamed inputs are
 * skipped, so it names the same device only while the backend reports the same inputs in the same
 * order.
 */
#include "audio/devices/LSoundInputDevices.h"

#include "audio/devices/LSoundDeviceBackend.h"

#include <cstdio>
#include <mutex>

namespace {

// Keyed by the device's own name rather than its index, so a stored volume stays with the device
// when its position in the list changes.
struct VolumeEntry
{
    std::string device;
    uint32_t channel;
    int8_t db;
};

std::mutex gVolumeLock;
// Created on first use; every reader and writer holds gVolumeLock while touching it.
std::vector<VolumeEntry>& Volumes()
{
    static std::vector<VolumeEntry> volumes;
    return volumes;
}

// Skips unnamed inputs exactly as LSoundInDeviceList::Build does, so index n here names entry n of
// that list. For inputs named "A", "" and "B", index 1 gives "B". If the two filters differ,
// channel counts and rates are read from the wrong device.
bool DeviceInfo(int32_t index, LSoundDeviceInfo& info)
{
    if (index < 0)
        return false;
    std::vector<LSoundDeviceInfo> inputs;
    if (!LGetSoundDeviceBackend().ListInputs(inputs))
        return false;
    int32_t n = 0;
    for (auto& d : inputs) {
        if (d.description.empty())
            continue;
        if (n++ == index) {
            info = std::move(d);
            return true;
        }
    }
    return false;
}

} // namespace

// Only the matched bus's counter advances, after it is printed, and "ieee1394" shares the FireWire
// counter. For buses usb, pci and usb in turn this gives "[USB 0] ", "[PCI 0] " and "[USB 1] ".
std::string LSoundTransportPrefix(const std::string& bus, int32_t counters[4])
{
    static const char* const kBuses[4] = {"firewire", "bluetooth", "pci", "usb"};
    static const char* const kFormats[4] = {"[FireWire %d] ", "[Bluetooth %d] ", "[PCI %d] ", "[USB %d] "};
    for (int i = 0; i < 4; ++i) {
        if (bus == kBuses[i] || (i == 0 && bus == "ieee1394")) {
            char text[32];
            std::snprintf(text, sizeof text, kFormats[i], counters[i]++);
            return text;
        }
    }
    return "";
}

int32_t LSoundInDeviceList::Build(std::vector<LSoundInDeviceEntry>& out)
{
    out.clear();
    std::vector<LSoundDeviceInfo> inputs;
    if (!LGetSoundDeviceBackend().ListInputs(inputs))
        return 0;
    // Fresh for each build, so numbering restarts with every list and depends only on list order.
    int32_t counters[4] = {0, 0, 0, 0};
    for (const auto& d : inputs) {
        if (d.description.empty())
            continue; // a device without a name has no index
        LSoundInDeviceEntry entry;
        entry.id = d.id;
        entry.name = d.description;
        entry.displayName = LSoundTransportPrefix(d.bus, counters) + d.description;
        entry.channels = static_cast<uint32_t>(d.channelNames.size());
        out.push_back(std::move(entry));
    }
    return static_cast<int32_t>(out.size());
}

int32_t LSoundInChannelList::Build(const std::string& deviceId, std::vector<LSoundInChannelEntry>& out)
{
    out.clear();
    std::vector<LSoundDeviceInfo> inputs;
    if (!LGetSoundDeviceBackend().ListInputs(inputs))
        return 0;
    for (const auto& d : inputs) {
        if (d.id != deviceId)
            continue;
        // With two channels named "Left" and "" the items are "Left (Channel 1)" and "Channel 2".
        // A single named channel keeps its bare name.
        const size_t count = d.channelNames.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string& name = d.channelNames[i];
            const int n = static_cast<int>(i) + 1;
            char text[300];
            if (!name.empty() && count > 1)
                std::snprintf(text, sizeof text, "%s (Channel %d)", name.c_str(), n);
            else if (!name.empty())
                std::snprintf(text, sizeof text, "%s", name.c_str());
            else
                // "Default" names the item that records every channel as
                // the device gives it; a channel is never called that.
                std::snprintf(text, sizeof text, "Channel %d", n);
            out.push_back({static_cast<uint32_t>(i), text});
        }
        // Only the first input with that id is listed; an unknown id gives 0 entries.
        break;
    }
    return static_cast<int32_t>(out.size());
}

int32_t LSoundInputGetDeviceCount()
{
    std::vector<LSoundInDeviceEntry> list;
    return LSoundInDeviceList::Build(list);
}

// Both outputs are cleared before the lookup, so they are empty whenever this returns false.
bool LSoundInputGetDevice(int32_t index, std::string* id, std::string* name)
{
    if (id != nullptr)
        id->clear();
    if (name != nullptr)
        name->clear();
    std::vector<LSoundInDeviceEntry> list;
    LSoundInDeviceList::Build(list);
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return false;
    if (id != nullptr)
        *id = list[index].id;
    if (name != nullptr)
        *name = list[index].name;
    return true;
}

bool LSoundInputFindDeviceById(const std::string& id, int32_t* index, std::string* name)
{
    if (index != nullptr)
        *index = -1;
    std::vector<LSoundInDeviceEntry> list;
    LSoundInDeviceList::Build(list);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            if (index != nullptr)
                *index = static_cast<int32_t>(i);
            if (name != nullptr)
                *name = list[i].name;
            return true;
        }
    }
    return false;
}

bool LSoundInputFindDevice(const char* name, int32_t* index, std::string* id)
{
    if (index != nullptr)
        *index = -1;
    if (name == nullptr || *name == '\0')
        return false;
    std::vector<LSoundInDeviceEntry> list;
    LSoundInDeviceList::Build(list);
    for (size_t i = 0; i < list.size(); ++i) {
        // The first entry in list order that matches either name wins.
        if (list[i].name == name || list[i].displayName == name) {
            if (index != nullptr)
                *index = static_cast<int32_t>(i);
            if (id != nullptr)
                *id = list[i].id;
            return true;
        }
    }
    return false;
}

bool LSoundInputGetDefaultDevice(int32_t* index, uint32_t* stereo)
{
    if (index != nullptr)
        *index = -1;
    if (stereo != nullptr)
        *stereo = 0;
    std::string id;
    if (!LGetSoundDeviceBackend().GetDefaultInput(id))
        return false;
    std::vector<LSoundInDeviceEntry> list;
    LSoundInDeviceList::Build(list);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            if (index != nullptr)
                *index = static_cast<int32_t>(i);
            if (stereo != nullptr)
                *stereo = list[i].channels > 1 ? 1 : 0;
            return true;
        }
    }
    return false;
}

int32_t LSoundInputGetChannelCount(int32_t deviceIndex)
{
    LSoundDeviceInfo info;
    return DeviceInfo(deviceIndex, info) ? static_cast<int32_t>(info.channelNames.size()) : 0;
}

std::string LSoundInputGetDeviceName(int32_t index)
{
    std::vector<LSoundInDeviceEntry> list;
    LSoundInDeviceList::Build(list);
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return "";
    return list[index].displayName;
}

LSoundInputSelection LSoundInputSelectionForItem(int32_t device, uint32_t item)
{
    LSoundInputSelection selection;
    selection.device = device;
    // A negative device counts as having no channels, which turns every item into "Default".
    const int32_t channels = device >= 0 ? LSoundInputGetChannelCount(device) : 0;
    // For a two-channel device, item 0 gives stereo 1 on channel 0, item 2 gives channel 1 alone,
    // and item 3 falls back to stereo 1. The 64-bit compare keeps a negative or zero count from
    // being converted to unsigned.
    if (item == 0 || static_cast<int64_t>(item) > channels) {
        selection.stereo = 1;
        return selection;
    }
    selection.channel = item - 1;
    return selection;
}

uint32_t LSoundInputItemForSelection(const LSoundInputSelection& selection)
{
    // Only stereo on channel 0 maps back to item 0; stereo on any other channel maps to channel +
    // 1 like a single channel.
    if (selection.stereo != 0 && selection.channel == 0)
        return 0;
    return selection.channel + 1;
}

void LSoundInputSelectByName(LSoundInputSelection& out, const char* deviceName, uint32_t item)
{
    int32_t device = -1;
    // The result is ignored: an unknown or empty name leaves device at -1, and the selection
    // becomes "Default" with no device.
    LSoundInputFindDevice(deviceName, &device, nullptr);
    out = LSoundInputSelectionForItem(device, item);
}

void LSoundInputValidateSelection(LSoundInputSelection& out, const LSoundInputSelection& selection)
{
    out = selection;
    // Only the index range is checked, so a selection stays unchanged if a different device now
    // sits at that index.
    if (selection.device < 0 || selection.device >= LSoundInputGetDeviceCount())
        out = LSoundInputSelection{};
}

LSoundInputSelection LSoundInputDefaultSelection()
{
    int32_t device = -1;
    if (!LSoundInputGetDefaultDevice(&device, nullptr))
        return LSoundInputSelection{};
    return LSoundInputSelectionForItem(device, 0);
}

int8_t LSoundInputGetVolumeDbByName(const std::string& deviceName, uint32_t channel)
{
    std::lock_guard<std::mutex> guard(gVolumeLock);
    for (const auto& e : Volumes())
        if (e.channel == channel && e.device == deviceName)
            return e.db;
    return 0;
}

int8_t LSoundInputGetVolumeDb(const LSoundInputSelection& selection)
{
    std::string name;
    // The index is turned into the device's own name (not the display name) to key the table; an
    // invalid index reads as 0 dB.
    if (!LSoundInputGetDevice(selection.device, nullptr, &name))
        return 0;
    return LSoundInputGetVolumeDbByName(name, selection.channel);
}

void LSoundInputSetVolumeDb(const LSoundInputSelection& selection, int8_t db)
{
    std::string name;
    if (!LSoundInputGetDevice(selection.device, nullptr, &name))
        return;
    // The name is looked up before locking, so the list rebuild runs outside the lock. The search
    // and the append happen under one lock hold, so no pair is stored twice.
    std::lock_guard<std::mutex> guard(gVolumeLock);
    for (auto& e : Volumes()) {
        if (e.channel == selection.channel && e.device == name) {
            e.db = db;
            return;
        }
    }
    Volumes().push_back({name, selection.channel, db});
}

uint32_t LSoundInputGetDeviceRate(const LSoundInputSelection& selection)
{
    LSoundDeviceInfo info;
    // 0 when the index names no device or the backend cannot list inputs.
    return DeviceInfo(selection.device, info) ? info.rate : 0;
}

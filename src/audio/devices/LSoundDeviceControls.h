#pragma once
// Filling and reading the input-device and channel pull-downs of the
// recording settings dialogs. The engine knows nothing of windows: a dialog
// hands in its pull-down operations through LPullDownControls (the window
// framework's LWindow adapts to it), and the fillers work on control ids.

#include "audio/devices/LSoundInputDevices.h"

#include <cstdint>

class LPullDownControls
{
public:
    virtual ~LPullDownControls() = default;
    virtual void DeleteAllPullDownItems(int32_t control) = 0;
    // Index of the new item, -1 when the control is not a pull-down list.
    virtual int32_t AddPullDownItem(int32_t control, const char* text) = 0;
    // -1 selects nothing.
    virtual void SelectPullDownItem(int32_t control, int32_t index) = 0;
    // The selected item's position, -1 when none.
    virtual int32_t GetPullDownSelection(int32_t control) = 0;
    // A number kept with an item; 0 when the window keeps none.
    virtual void SetPullDownItemData(int32_t control, int32_t index, int64_t data)
    {
        (void)control;
        (void)index;
        (void)data;
    }
    virtual int64_t GetPullDownItemData(int32_t control, int32_t index)
    {
        (void)control;
        (void)index;
        return 0;
    }
    virtual void RedrawControl(int32_t control) { (void)control; }
};

// Every input by display name; the selection's device selected.
void LFillSoundInputDeviceList(LPullDownControls& window, int32_t deviceControl,
                               const LSoundInputSelection& selection);
// "Default" (the device's channels as it gives them), then each channel of
// the device selected in the device list, recorded alone; item 0 selected.
void LFillSoundInputChannelList(LPullDownControls& window, int32_t deviceControl, int32_t channelControl);
// Both lists, then the selection's item selected.
void LFillSoundInputControls(LPullDownControls& window, int32_t deviceControl, int32_t channelControl,
                             const LSoundInputSelection& selection);
// The chosen device and the selection its channel item stands for. The
// device is the one the list shows, found by the id its item keeps among
// the inputs there are now: inputs that come or go while the list stands
// open move the others' places (and their shown names' numbers), and the
// place alone would name another device (none, -1, when the one shown is
// gone).
void LReadSoundInputControls(LPullDownControls& window, int32_t deviceControl, int32_t channelControl,
                             LSoundInputSelection& out);

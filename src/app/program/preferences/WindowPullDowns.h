/*
 * Adapts an LWindow to the LPullDownControls interface by forwarding each call, with its arguments
 * unchanged, to the same-named method of the window. Code written against the interface can then
 * fill and read that window's pull-downs. The adapter keeps only a reference, so the window must
 * outlive it.
 */
#pragma once
// A window's pull-downs as the sound input fillers see them.

#include "audio/devices/LSoundDeviceControls.h"
#include "gui/framework/LWindow.h"

class WindowPullDowns : public LPullDownControls
{
public:
    explicit WindowPullDowns(LWindow& window) : window_(window) {}
    void DeleteAllPullDownItems(int32_t control) override { window_.DeleteAllPullDownItems(control); }
    int32_t AddPullDownItem(int32_t control, const char* text) override
    {
        return window_.AddPullDownItem(control, text);
    }
    void SelectPullDownItem(int32_t control, int32_t index) override
    {
        window_.SelectPullDownItem(control, index);
    }
    int32_t GetPullDownSelection(int32_t control) override { return window_.GetPullDownSelection(control); }
    void SetPullDownItemData(int32_t control, int32_t index, int64_t data) override
    {
        window_.SetPullDownItemData(control, index, data);
    }
    int64_t GetPullDownItemData(int32_t control, int32_t index) override
    {
        return window_.GetPullDownItemData(control, index);
    }

private:
    LWindow& window_;
};

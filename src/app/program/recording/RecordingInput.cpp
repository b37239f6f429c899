/*
 * Turns the stored input name, channel item and recording volume into a checked input selection.
 * LSelectRecordingInput and ChosenInputMissing run the same lookup and check, so the second names
 * exactly the input whose absence makes the first fall back to the default. The channel helpers
 * keep values stored without the item mark meaning what they recorded.
 */
#include "app/program/recording/RecordingInput.h"

#include "foundation/settings/LSettings.h"
#include "foundation/settings/LStoredNumbers.h"

#include <algorithm>
#include <cstdint>

int StoredRecordingVolume()
{
    return LSettingsGetNumber(kRecordingVolumeNumber);
}

LSoundInputSelection LSelectRecordingInput()
{
    char device[260] = {};
    LSettingsGetString("Settings", "SoundInDevice", "", device);
    LSoundInputSelection selection;
    LSoundInputSelectByName(selection, device, StoredInputChannelItem());
    LSoundInputSelection valid;
    LSoundInputValidateSelection(valid, selection);
    // A negative device after the check means the named input is not present, so the default
    // selection stands in for it.
    if (valid.device < 0)
        valid = LSoundInputDefaultSelection();
    LSoundInputSetVolumeDb(valid, static_cast<int8_t>(StoredRecordingVolume()));
    return valid;
}

std::string ChosenInputMissing()
{
    char device[260] = {};
    LSettingsGetString("Settings", "SoundInDevice", "", device);
    // No stored name means the default input was chosen, so nothing can be missing.
    if (device[0] == '\0')
        return "";
    LSoundInputSelection selection;
    LSoundInputSelectByName(selection, device, StoredInputChannelItem());
    LSoundInputSelection valid;
    LSoundInputValidateSelection(valid, selection);
    return valid.device < 0 ? std::string(device) : std::string();
}

std::string MissingInputQuestion(const std::string& chosen)
{
    const std::string fallback = LSoundInputGetDeviceName(LSoundInputDefaultSelection().device);
    std::string text = "The sound input \"" + chosen +
                       "\" chosen for recording is not present: it may have been unplugged or "
                       "switched off.\r\n\r\n";
    // An empty name for the default input is read as no input at all, so the question offers
    // nothing to record from.
    if (fallback.empty())
        return text + "There is no other sound input to record from either.";
    return text + "Record from the default input \"" + fallback + "\" instead? To record from \"" + chosen +
           "\", cancel, connect it again and start the recording again.";
}

uint32_t StoredInputChannelItem()
{
    const uint32_t stored =
        static_cast<uint32_t>(std::max(LSettingsGetInt("Settings", "SoundInDeviceChannel", 0), 0));
    // Example: a stored 2 without the mark reads as item 3, channel 2 alone; with the mark it
    // stays 2, and 0 is 0 either way.
    if (stored == 0 || LSettingsGetInt("Settings", kChannelItemMarkKey, 0) == 1)
        return stored;
    return stored + 1;
}

void StoreInputChannelItem(uint32_t item)
{
    LSettingsSetInt("Settings", "SoundInDeviceChannel", static_cast<int>(item));
    LSettingsSetInt("Settings", kChannelItemMarkKey, 1);
}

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
    if (valid.device < 0)
        valid = LSoundInputDefaultSelection();
    LSoundInputSetVolumeDb(valid, static_cast<int8_t>(StoredRecordingVolume()));
    return valid;
}

uint32_t StoredInputChannelItem()
{
    const uint32_t stored =
        static_cast<uint32_t>(std::max(LSettingsGetInt("Settings", "SoundInDeviceChannel", 0), 0));
    if (stored == 0 || LSettingsGetInt("Settings", kChannelItemMarkKey, 0) == 1)
        return stored;
    return stored + 1;
}

void StoreInputChannelItem(uint32_t item)
{
    LSettingsSetInt("Settings", "SoundInDeviceChannel", static_cast<int>(item));
    LSettingsSetInt("Settings", kChannelItemMarkKey, 1);
}

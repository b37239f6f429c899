/*
 * Reads and writes the range-limited numbers declared in LStoredNumbers.h through the integer
 * settings, clamping every value read or written into its range.
 */
#include "foundation/settings/LStoredNumbers.h"

#include "foundation/settings/LSettings.h"

#include <algorithm>

int LSettingsGetNumberWithin(const LStoredNumber& number, int min, int max)
{
    const int64_t stored = LSettingsGetInt64(number.section, number.name, number.defaultValue);
    const int low = std::max(min, number.min);
    const int high = std::min(max, number.max);
    // A choice outside its range falls back to its clamped default, so a stored RecordingSpeed of
    // 5 gives 0. A quantity is clamped instead: AutoSplitTime 178956970 read within 1 to 10 gives
    // 10.
    if (number.choice && (stored < low || stored > high))
        return std::clamp(number.defaultValue, low, high);
    return static_cast<int>(std::clamp<int64_t>(stored, low, high));
}

int LSettingsGetNumber(const LStoredNumber& number)
{
    return LSettingsGetNumberWithin(number, number.min, number.max);
}

int64_t LSettingsGetNumber(const LStoredWideNumber& number)
{
    return std::clamp(LSettingsGetInt64(number.section, number.name, number.defaultValue), number.min,
                      number.max);
}

void LSettingsSetNumber(const LStoredNumber& number, int64_t value)
{
    LSettingsSetInt(number.section, number.name, std::clamp<int64_t>(value, number.min, number.max));
}

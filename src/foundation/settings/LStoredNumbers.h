#pragma once
// The numbers the user sets on the program's pages, each with the range its
// page offers. The preferences file is plain text anyone can edit, so a
// number is brought into its range wherever it is read: "AutoSplitTime=
// 178956970" once made the recording session ask for 8.6 GB.

#include <climits>
#include <cstdint>

struct LStoredNumber
{
    const char* section;
    const char* name;
    int defaultValue;
    int min;
    int max;
    // A choice among numbered items rather than a quantity: a number outside
    // them is taken as the default, not as the nearest item (an unknown
    // record speed is no speed change, not the largest one).
    bool choice = false;
};

// A number that needs 64 bits (a time in seconds).
struct LStoredWideNumber
{
    const char* section;
    const char* name;
    int64_t defaultValue;
    int64_t min;
    int64_t max;
};

// The stored number (the default when missing), brought to the nearer end of
// the number's range when it lies outside (a choice: the default).
int LSettingsGetNumber(const LStoredNumber& number);
// The same within a narrower range, for a page that offers less than the
// widest page does (the recording session's 1 to 10 seconds of silence).
int LSettingsGetNumberWithin(const LStoredNumber& number, int min, int max);
int64_t LSettingsGetNumber(const LStoredWideNumber& number);
// Stores the number brought into its range.
void LSettingsSetNumber(const LStoredNumber& number, int64_t value);

// Seconds of silence that end a track (the wizard's split page offers 1 to
// 20, the recording session 1 to 10).
inline constexpr LStoredNumber kAutoSplitTimeNumber{"Settings", "AutoSplitTime", 2, 1, 20};
// Shortest recording kept, in seconds.
inline constexpr LStoredNumber kMinTimeNumber{"Settings", "MinTime", 2, 2, 99};
// The noise floor in dB (Preferences and the noise floor panel offer -127 to 127).
inline constexpr LStoredNumber kNoiseFloorNumber{"Settings", "dBNoiseFloor", -25, -127, 127};
// The recording volume in dB.
inline constexpr LStoredNumber kRecordingVolumeNumber{"Recording", "Volume", 0, -127, 127};
// The record's speed: 0 as recorded, 1 and 2 the two speed changes offered.
inline constexpr LStoredNumber kRecordingSpeedNumber{"RecordingSource", "RecordingSpeed", 0, 0, 2, true};
// Normalize to this percentage of full scale; 0 for off.
inline constexpr LStoredNumber kNormalizeLevelNumber{"Settings", "NormalizeLevel", 100, 0, 100};
// What a data disc holds: 0 WAV files, 1 MP3 files, 2 the files as they are.
inline constexpr LStoredNumber kDataCdTypeNumber{"OutputFormat", "DataCDType", 2, 0, 2, true};
// CD burning: copies, and the pause between audio tracks in tenths of a
// second (0 to 10 seconds).
inline constexpr LStoredNumber kBurnCopiesNumber{"CDRecorder", "Copies", 1, 1, 99};
inline constexpr LStoredNumber kBurnAudioPauseNumber{"CDRecorder", "AudioPause", 20, 0, 100};
// Runs of the program, in all and since the last installation; counted up
// at every end, so the top of the range leaves room for one more.
inline constexpr LStoredNumber kRunsNumber{"Settings", "Runs", 0, 0, INT_MAX - 1};
inline constexpr LStoredNumber kRunsSinceInstallNumber{"Settings", "RunsSinceLastInstall", 0, 0, INT_MAX - 1};
// When the program was first installed (seconds since 1970; 0 unknown), no
// later than the last second of the year 9999.
inline constexpr LStoredWideNumber kInstallDateFirstNumber{"Settings", "InstallDateFirst", 0, 0,
                                                           int64_t{253402300799}};

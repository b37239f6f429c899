#pragma once
// The sound input the user chose in the settings, checked against the
// devices present (the default input when it is gone, which the callers that
// record ask the user about first: see ChosenInputMissing), with the stored
// recording volume applied to it. Shared by the session, the noise
// measurement and the preferences so that all listen to the same input at
// the same level.

#include "audio/devices/LSoundInputDevices.h"

#include <string>

// "Recording"/"Volume" when nothing is stored: the input as it comes.
inline constexpr int kDefaultRecordingVolumeDb = 0;

// The stored recording volume in dB, -127 to 127.
int StoredRecordingVolume();

LSoundInputSelection LSelectRecordingInput();

// The name of the input the user chose when it is not present now (it was
// unplugged or its server module unloaded), so that LSelectRecordingInput
// would record from the default input instead; empty when the chosen input
// is there or the default input is the one chosen.
std::string ChosenInputMissing();
// The question put before recording from the default input in its place;
// the first answer records from the default input, the second cancels.
std::string MissingInputQuestion(const std::string& chosen);

// "Settings"/"SoundInDeviceChannel" holds the item of the channel list:
// 0 "Default", n the device's channel n - 1 alone. Earlier versions listed
// no "Default" item and stored the 0-based channel, 0 recording the first
// two channels as a pair and n >= 1 channel n alone; they never wrote
// kChannelItemMarkKey. A value stored without that mark is therefore read
// as the item that records what it recorded: 0 stays 0, n becomes n + 1.
inline constexpr const char* kChannelItemMarkKey = "SoundInDeviceChannelIsItem";
uint32_t StoredInputChannelItem();
// Writes the item and the mark.
void StoreInputChannelItem(uint32_t item);

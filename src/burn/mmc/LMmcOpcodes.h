#pragma once
// The operation codes (byte 0 of a command block) of every SCSI and MMC
// command the burner sends. The emulated drive answers by the same names, so
// a command and the emulator's handler for it cannot drift apart.

#include <cstdint>

inline constexpr uint8_t kMmcOpTestUnitReady = 0x00;
inline constexpr uint8_t kMmcOpFormatUnit = 0x04;
inline constexpr uint8_t kMmcOpInquiry = 0x12;
inline constexpr uint8_t kMmcOpStartStopUnit = 0x1B;
inline constexpr uint8_t kMmcOpPreventAllowMediumRemoval = 0x1E;
inline constexpr uint8_t kMmcOpReadFormatCapacities = 0x23;
inline constexpr uint8_t kMmcOpReadCapacity = 0x25;
inline constexpr uint8_t kMmcOpRead10 = 0x28;
inline constexpr uint8_t kMmcOpWrite10 = 0x2A;
inline constexpr uint8_t kMmcOpSynchronizeCache = 0x35;
inline constexpr uint8_t kMmcOpReadTocPmaAtip = 0x43;
inline constexpr uint8_t kMmcOpGetConfiguration = 0x46;
inline constexpr uint8_t kMmcOpReadDiscInformation = 0x51;
inline constexpr uint8_t kMmcOpReadTrackInformation = 0x52;
inline constexpr uint8_t kMmcOpReserveTrack = 0x53;
inline constexpr uint8_t kMmcOpModeSelect10 = 0x55;
inline constexpr uint8_t kMmcOpModeSense10 = 0x5A;
inline constexpr uint8_t kMmcOpCloseTrackSession = 0x5B;
inline constexpr uint8_t kMmcOpBlank = 0xA1;
inline constexpr uint8_t kMmcOpWrite12 = 0xAA;
inline constexpr uint8_t kMmcOpGetPerformance = 0xAC;
inline constexpr uint8_t kMmcOpReadDvdStructure = 0xAD;
inline constexpr uint8_t kMmcOpSetStreaming = 0xB6;
inline constexpr uint8_t kMmcOpSetCdSpeed = 0xBB;
inline constexpr uint8_t kMmcOpMechanismStatus = 0xBD;

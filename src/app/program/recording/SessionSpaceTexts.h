#pragma once
// The recording session's space texts: the free space on the disk the
// recordings go to, and what is left on the disc the tracks will be burnt
// to.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// Free bytes of the volume as "%3d KB", "%3.2f MB" or "%3.2f GB" (64-bit:
// volumes of several terabytes are common); "Unknown" for a negative count.
std::string FormatFreeSpace(int64_t freeBytes);
// Free bytes of the volume that holds path, -1 when it cannot be asked.
int64_t FreeBytesOfVolume(const char* path);

// What is known of the disc in the chosen burner.
struct SessionDiscState
{
    SessionDiscState() = default;
    SessionDiscState(bool disc, int64_t blocks, std::string why = "")
        : hasDisc(disc), freeBlocks(blocks), reason(std::move(why))
    {
    }

    bool hasDisc = false;
    int64_t freeBlocks = 0; // 2048-byte blocks; 75 of them hold a second of CD audio
    // Without a disc to count on: why, when it is other than an empty drive
    // ("No Drive", "Disc Is Not a CD", "Unknown"); empty for no disc.
    std::string reason;
};

// The disc as the program's burn back end last saw it: the capacity text
// the main window keeps in "CD"/"Capacity" (the drives of QUORIN_DRIVES
// included). The session reads it at every time report: a settings look-up,
// never a drive's, so recording is never held up by the drive and a disc
// put in during the session is seen as soon as the main window reads it.
SessionDiscState QuerySessionDisc();
// The capacity text read back: "No Disc in Drive", "Disc Already Used",
// playing time ("H:MM:SS.cc") or "%5.2f MB" of free space; anything else is
// a reason.
SessionDiscState ParseSessionDiscCapacity(const char* text);
// Tests and the screenshots put a fixed answer in its place (empty: the real one).
void SetSessionDiscQuery(std::function<SessionDiscState()> query);

// The audio-CD text: the time left after usedMs, or why there is none.
std::string AudioDiscSpaceText(const SessionDiscState& disc, int64_t usedMs);
// The data-disc text for usedBytes already recorded.
std::string DataDiscSpaceText(const SessionDiscState& disc, int64_t usedBytes);

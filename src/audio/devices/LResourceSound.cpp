/*
 * Plays short WAV interface sounds by name from a resource folder, each on a detached thread of
 * its own. PlayResourceSound checks the name and file, then reserves one of four playing slots in
 * gPlaying before starting the thread. PlayToEnd feeds the device until the source is spent and
 * nothing is queued, drains, then frees the slot.
 */
#include "audio/devices/LResourceSound.h"

#include "audio/devices/LSoundPlayerDevice.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/platform/LBundle.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Interface sounds are short; more than a few at once is a stuck caller.
constexpr int32_t kMaxPlaying = 4;
constexpr uint32_t kPassMs = 5;
constexpr uint32_t kDrainMs = 2000;

std::mutex gFolderLock;
std::string gFolder;
std::atomic<int32_t> gPlaying{0};

// Beside the program in a build tree, in <prefix>/share/quorin installed.
std::string DefaultFolder()
{
    char folder[4096];
    if (!LGetResourcesFolder(folder, sizeof folder))
        return "resources/wav";
    return std::string(folder) + "/resources/wav";
}

void PlayToEnd(std::string path)
{
    LSignalObject written, ended;
    {
        // Opened on this thread: source handles are counted without locks.
        LSoundSourcePtr source;
        LOpenWavSoundSource(source, path.c_str());
        LSoundPlayerDevice device(&written, &ended);
        if (source->GetStatus() == kSoundStatusOk && device.Open(source, 0, nullptr)) {
            bool started = false;
            const uint32_t rate = static_cast<uint32_t>(source->GetRate());
            while (device.GetError() == 0) {
                int64_t remaining = source->GetLength() - source->GetPosition();
                // The FIFO holds seconds: a short sound goes in whole.
                while (remaining > 0 && device.HasRoom()) {
                    // Chunks of a thirtieth of a second: at 48000 Hz each Fill asks for 1600
                    // frames, or fewer at the end.
                    device.Fill(std::min<int64_t>(rate / 30, remaining));
                    written.Signal();
                    remaining = source->GetLength() - source->GetPosition();
                }
                // Started after the first fill, so the device begins with frames queued.
                if (!started) {
                    device.Start();
                    started = true;
                }
                if (remaining <= 0 && device.QueuedFrames() == 0)
                    break;
                LSleepMilliseconds(kPassMs);
            }
            device.Drain(kDrainMs);
            device.Reset();
        }
    }
    // Freed whether or not the file opened, so a failed sound never keeps its slot.
    gPlaying.fetch_sub(1);
}

} // namespace

void LSetResourceSoundFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(gFolderLock);
    gFolder = folder;
}

std::string LGetResourceSoundFolder()
{
    std::lock_guard<std::mutex> guard(gFolderLock);
    // Empty means never set: the default is worked out on first read, under the lock.
    if (gFolder.empty())
        gFolder = DefaultFolder();
    return gFolder;
}

int32_t LResourceSoundsPlaying()
{
    return gPlaying.load();
}

void PlayResourceSound(const char* name)
{
    // A name with '/' could leave the folder, so it is refused.
    if (name == nullptr || *name == '\0' || std::string(name).find('/') != std::string::npos)
        return;
    const std::string path = LGetResourceSoundFolder() + "/" + name + ".wav";
    if (access(path.c_str(), R_OK) != 0)
        return;
    // Reserves before checking: with four playing, fetch_add returns 4, and the reservation is
    // undone.
    if (gPlaying.fetch_add(1) >= kMaxPlaying) {
        gPlaying.fetch_sub(1);
        return;
    }
    // The thread gets its own copy of path.
    std::thread(PlayToEnd, path).detach();
}

void PlayResourceTone(int32_t n)
{
    PlayResourceSound(std::to_string(n).c_str());
}

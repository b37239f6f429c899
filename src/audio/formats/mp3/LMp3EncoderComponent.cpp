/*
 * Finds and loads a LAME shared library for MP3 encoding, looking first in the app-data Components
 * folder and then in the program's resources. LoadLibrary accepts only a regular file owned by the
 * user or root, not writable by all users, and shaped as a whole ELF library of this machine.
 * ResolveFunctions fills the fn_ table by name, plus three optional entries. OpenEncoder, the
 * setters and CloseEncoder then work on one encoder handle, which the destructor closes.
 */
#include "audio/formats/mp3/LMp3EncoderComponent.h"

#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/platform/LAppDataSubfolder.h"
#include "foundation/platform/LBundle.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ResolveFunctions copies the looked-up addresses into Functions by position, so kFunctionNames
// must list the names in the same order as the members of Functions.
static_assert(sizeof(LMp3EncoderComponent::Functions) == LMp3EncoderComponent::kFunctionCount * sizeof(void*),
              "the entry table is one pointer per name");

const char* const LMp3EncoderComponent::kFunctionNames[kFunctionCount] = {
    "lame_init",
    "lame_close",
    "get_lame_short_version",
    "lame_set_num_channels",
    "lame_get_num_channels",
    "lame_set_mode",
    "lame_get_mode",
    "lame_set_force_ms",
    "lame_get_force_ms",
    "lame_set_error_protection",
    "lame_get_error_protection",
    "lame_set_compression_ratio",
    "lame_get_compression_ratio",
    "lame_set_brate",
    "lame_get_brate",
    "lame_set_quality",
    "lame_get_quality",
    "lame_set_VBR",
    "lame_get_VBR",
    "lame_set_VBR_min_bitrate_kbps",
    "lame_get_VBR_min_bitrate_kbps",
    "lame_set_VBR_max_bitrate_kbps",
    "lame_get_VBR_max_bitrate_kbps",
    "lame_set_VBR_q",
    "lame_get_VBR_q",
    "lame_set_VBR_mean_bitrate_kbps",
    "lame_get_VBR_mean_bitrate_kbps",
    "lame_set_in_samplerate",
    "lame_get_in_samplerate",
    "lame_set_out_samplerate",
    "lame_get_out_samplerate",
    "lame_init_params",
    "lame_encode_flush",
    "lame_encode_buffer_interleaved_ieee_float",
};

namespace {

bool IsFile(const char* path)
{
    struct stat info;
    // stat follows a symbolic link, so a link to a regular file counts as a file.
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the file is a whole shared library of this machine's kind: the
// loader maps a library's segments from the file, and a segment that the
// file is too short to hold faults the whole program when touched (a
// download or copy cut short). False with the reason otherwise.
bool IsWholeLibraryOfThisMachine(const char* path, int64_t fileSize, std::string* why)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    ElfW(Ehdr) header{};
    // The header must be readable in full and carry the ELF magic. It must also match this build's
    // pointer width, be a shared object and use program headers of this build's size.
    bool whole = pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                 std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                 header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
                 header.e_type == ET_DYN && header.e_phentsize == sizeof(ElfW(Phdr));
    if (!whole) {
        close(fd);
        *why = "it is not a shared library of this computer";
        return false;
    }
    for (int i = 0; i < header.e_phnum && whole; ++i) {
        ElfW(Phdr) segment{};
        const off_t at = static_cast<off_t>(header.e_phoff + uint64_t(i) * sizeof segment);
        // Each loadable segment must lie inside the file; comparing p_filesz with the room left
        // after p_offset avoids overflowing their sum. Example: in a 1000-byte file, a segment at
        // 900 has room for 100 bytes, so a 200-byte segment marks the library as cut short.
        whole = pread(fd, &segment, sizeof segment, at) == static_cast<ssize_t>(sizeof segment) &&
                (segment.p_type != PT_LOAD || (segment.p_offset <= uint64_t(fileSize) &&
                                               segment.p_filesz <= uint64_t(fileSize) - segment.p_offset));
    }
    close(fd);
    if (!whole)
        *why = "it is cut short";
    return whole;
}

// The copy the program ships in its resources folder.
bool ShippedComponentFile(const char* name, char* dest)
{
    char resources[kLPathSize];
    if (LGetResourcesFolder(resources, sizeof resources) && LPathCombine(dest, resources, name, "") &&
        IsFile(dest))
        return true;
    // On failure dest is left empty rather than holding a path that is no file.
    dest[0] = '\0';
    return false;
}

} // namespace

bool LGetComponentsFolder(char* dest)
{
    return LCreateAppDataSubfolder("Components", dest);
}

bool LFindComponentFile(const char* name, char* dest)
{
    char folder[kLPathSize];
    // The user's Components folder is searched first, so a copy there overrides the shipped one.
    if (LGetComponentsFolder(folder) && LPathCombine(dest, folder, name, "") && IsFile(dest))
        return true;
    return ShippedComponentFile(name, dest);
}

LMp3EncoderComponent::LMp3EncoderComponent()
{
    char path[kLPathSize];
    if (!LFindComponentFile(kMp3EncoderComponentName, path))
        return;
    loaded_ = LoadLibrary(path) && ResolveFunctions();
    char shipped[kLPathSize];
    if (!loaded_ && ShippedComponentFile(kMp3EncoderComponentName, shipped) &&
        std::strcmp(shipped, path) != 0) {
        // A component of the user's own that does not load (damaged, cut
        // short, built for another machine) would otherwise stand in front
        // of the one the program ships for good.
        const std::string why = loadError_;
        // The first reason is saved in why beforehand, because this second attempt overwrites
        // loadError_.
        loaded_ = LoadLibrary(shipped) && ResolveFunctions();
        // The warning is logged once per process, whichever component object meets the failure
        // first.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            LLogWarningF("The MP3 encoder component %s does not load (%s): %s", path, why.c_str(),
                         loaded_ ? "the one shipped with the program is used" : "nor does the one shipped");
        if (loaded_)
            std::snprintf(path, sizeof path, "%s", shipped);
    }
    // path_ is set only when a library loaded, and then names the one in use.
    if (loaded_)
        path_ = path;
}

LMp3EncoderComponent::~LMp3EncoderComponent()
{
    CloseEncoder();
}

bool LMp3EncoderComponent::LoadLibrary(const char* path)
{
    // library_ is reset first, so a failed check leaves it null for ResolveFunctions.
    library_ = nullptr;
    struct stat info;
    // Group-writable files are common under a umask of 002 and belong to the
    // user's own group; a file any user may change is not loaded.
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & S_IWOTH) != 0 || (info.st_uid != getuid() && info.st_uid != 0)) {
        loadError_ = "it is not a file only its owner may change";
        return false;
    }
    if (!IsWholeLibraryOfThisMachine(path, info.st_size, &loadError_))
        return false;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, and RTLD_LAZY binds its
    // functions on first call.
    library_ = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* error = dlerror();
        loadError_ = error != nullptr ? error : "it is no library";
    }
    return library_ != nullptr;
}

bool LMp3EncoderComponent::ResolveFunctions()
{
    if (library_ == nullptr)
        return false;
    void* entries[kFunctionCount] = {};
    bool found = true;
    // The search stops at the first missing name, and the entries after it stay null.
    for (int i = 0; i < kFunctionCount && found; ++i) {
        entries[i] = dlsym(library_, kFunctionNames[i]);
        found = entries[i] != nullptr;
    }
    // Function addresses from the loader fill the table in name order.
    std::memcpy(&fn_, entries, sizeof fn_);
    if (!found) {
        loadError_ = "it lacks LAME's functions";
        return false;
    }
    // Beyond the table: what completes the stream's tag frame, when offered.
    void* address = dlsym(library_, "lame_get_lametag_frame");
    // The void* from dlsym is copied bytewise into the function pointer. A name the library lacks
    // leaves the pointer null, which GetLameTagFrame and GetDelayAndPadding check before calling.
    std::memcpy(&getLameTagFrame_, &address, sizeof address);
    address = dlsym(library_, "lame_get_encoder_delay");
    std::memcpy(&getEncoderDelay_, &address, sizeof address);
    address = dlsym(library_, "lame_get_encoder_padding");
    std::memcpy(&getEncoderPadding_, &address, sizeof address);
    return true;
}

size_t LMp3EncoderComponent::GetLameTagFrame(unsigned char* buffer, size_t size) const
{
    if (getLameTagFrame_ == nullptr || encoder_ == nullptr)
        return 0;
    return getLameTagFrame_(encoder_, buffer, size);
}

bool LMp3EncoderComponent::GetDelayAndPadding(int* delay, int* padding) const
{
    if (getEncoderDelay_ == nullptr || getEncoderPadding_ == nullptr || encoder_ == nullptr)
        return false;
    *delay = getEncoderDelay_(encoder_);
    *padding = getEncoderPadding_(encoder_);
    // Both values are stored even when one is negative, and the result is then false.
    return *delay >= 0 && *padding >= 0;
}

bool LMp3EncoderComponent::OpenEncoder()
{
    if (!loaded_)
        return false;
    // A second call keeps the existing encoder rather than making another.
    if (encoder_ == nullptr)
        encoder_ = fn_.lame_init();
    return encoder_ != nullptr;
}

int LMp3EncoderComponent::CloseEncoder()
{
    if (encoder_ == nullptr)
        return 0;
    const int result = fn_.lame_close(encoder_);
    // Clearing the handle makes the destructor's CloseEncoder a no-op after an explicit close.
    encoder_ = nullptr;
    return result;
}

bool LMp3EncoderComponent::SetVbr(bool vbr)
{
    if (encoder_ == nullptr)
        return false;
    bool ok = true;
    if (!vbr) {
        const int bitrate = fn_.lame_get_brate(encoder_);
        // A fresh encoder may report 0: no ratio can be derived from it.
        if (bitrate > 0) {
            // Example: a bitrate of 128 gives a ratio of 11.025, and the bitrate is then set again
            // to the same value. A nonzero result from any setter turns ok false without stopping
            // the later calls.
            ok = fn_.lame_set_compression_ratio(encoder_, static_cast<float>(1411.2 / bitrate)) == 0 && ok;
            ok = fn_.lame_set_brate(encoder_, bitrate) == 0 && ok;
        }
    }
    ok = fn_.lame_set_VBR(encoder_, vbr ? kLameVbrMtrh : kLameVbrOff) == 0 && ok;
    return ok;
}

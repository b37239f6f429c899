/*
 * Writes each job's result to a dot-named file beside the final path and only renames it into
 * place once complete. Create picks a free name from the process id and a counter shared by every
 * instance, the sink writes to TempPath(), and one of the two commits flushes the data, renames
 * the file and flushes the folder. Discard, also run by the destructor, unlinks the file unless it
 * was committed. The remaining functions choose the sink and WAV format, size the longest name,
 * and sweep files left by dead processes.
 */
#include "app/queue/JobOutputFile.h"

#include "audio/formats/mp3/LMp3EncoderSink.h"
#include "audio/formats/wav/LWavCodecSettings.h"
#include "audio/formats/wav/LWavFileOpener.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/settings/LSettings.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

namespace {

// RemoveStaleJobFiles finds leftovers by this prefix, so it must stay the same for every name
// JobFileTitle makes.
constexpr const char* kJobFilePrefix = ".quorin-";

// The kernel's largest possible pid_max (PID_MAX_LIMIT on 64-bit systems).
constexpr long kLargestPidMax = 4194304;

// For example, pid 1234 and number 7 give ".quorin-1234-q7"; Create then adds the final path's
// extension.
std::string JobFileTitle(long pid, unsigned number)
{
    return kJobFilePrefix + std::to_string(pid) + "-q" + std::to_string(number);
}

} // namespace

std::string LongestJobFileName(const char* pidMaxPath)
{
    long pidMax = kLargestPidMax;
    if (FILE* file = pidMaxPath != nullptr ? std::fopen(pidMaxPath, "re") : nullptr) {
        long read = 0;
        // A pid_max that is unreadable, not above 1 or above the kernel's limit is ignored. For
        // example, 32768 gives ".quorin-32767-q99999.wav".
        if (std::fscanf(file, "%ld", &read) == 1 && read > 1 && read <= kLargestPidMax)
            pidMax = read;
        std::fclose(file);
    }
    // Process ids are below pid_max; ".wav" and ".mp3" are as long.
    return JobFileTitle(pidMax - 1, kJobFileSequenceLimit - 1) + ".wav";
}

JobOutputFile::~JobOutputFile()
{
    Discard();
}

bool JobOutputFile::Create(const char* finalPath)
{
    Discard();
    // Set first so that a folder or extension that does not fit reports ENAMETOOLONG.
    createError_ = ENAMETOOLONG;
    char folder[kLPathSize];
    char extension[kLPathSize];
    if (LPathGetFolder(folder, finalPath) < 0 || !LPathGetExtension(extension, finalPath))
        return false;
    // Shared by every instance and thread; fetch_add hands each attempt its own number, which
    // wraps below kJobFileSequenceLimit.
    static std::atomic<unsigned> sequence{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            JobFileTitle(static_cast<long>(getpid()), sequence.fetch_add(1) % kJobFileSequenceLimit);
        if (!LPathCombine(temp_, folder[0] ? folder : ".", name.c_str(), extension))
            return false;
        // O_EXCL creates the file only when the name is free, so two jobs never share one. The
        // descriptor is closed at once because the sink reopens the file by its path.
        const int fd = open(temp_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            committed_ = false;
            createError_ = 0;
            return true;
        }
        createError_ = errno;
        // Only EEXIST, a name already taken, moves on to the next number; any other error ends the
        // attempts.
        if (errno != EEXIST)
            break;
    }
    // Cleared so that Discard cannot unlink a file this object did not create.
    temp_[0] = '\0';
    return false;
}

bool JobOutputFile::Sync()
{
    const int fd = open(temp_, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fdatasync(fd) == 0;
    close(fd);
    return ok;
}

void SyncFolderOfPath(const char* path)
{
    char folder[kLPathSize];
    if (LPathGetFolder(folder, path) < 0)
        return;
    const int fd = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool JobOutputFile::CommitReplacing(const char* target)
{
    // The data is flushed before the rename, so a power cut never leaves a short file under the
    // final name.
    if (temp_[0] == '\0' || !Sync() || rename(temp_, target) != 0)
        return false;
    committed_ = true;
    // Cleared after a commit so that Discard and the destructor leave the committed file alone.
    temp_[0] = '\0';
    SyncFolderOfPath(target);
    return true;
}

bool JobOutputFile::CommitNoReplace(const char* target)
{
    if (temp_[0] == '\0' || !Sync())
        return false;
    if (renameat2(AT_FDCWD, temp_, AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
        // EINVAL or ENOSYS means the flag is unsupported; any other error, such as EEXIST, is
        // returned with errno still set.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the flag: a hard link fails on an existing
        // name just the same.
        if (link(temp_, target) != 0)
            return false;
        // After a successful link the file has two names; this removes the temporary one.
        unlink(temp_);
    }
    committed_ = true;
    temp_[0] = '\0';
    SyncFolderOfPath(target);
    return true;
}

void JobOutputFile::Discard()
{
    if (!committed_ && temp_[0] != '\0')
        unlink(temp_);
    temp_[0] = '\0';
}

bool HasExtensionNoCase(const char* path, const char* extension)
{
    char found[kLPathSize];
    return LPathGetExtension(found, path) && strcasecmp(found, extension) == 0;
}

void CreateJobSink(LSoundSinkPtr& sink, const char* path, bool mp3, int32_t rate, uint8_t channels,
                   const LWaveFormatBlock& wavFormat)
{
    if (mp3) {
        LMp3EncoderOptions options;
        options.Load();
        CreateMp3SoundSink(sink, path, options, rate, channels);
    } else {
        CreateSoundSinkForFormat(sink, path, wavFormat);
    }
}

void JobWavFormat(LWaveFormatBlock& block, int32_t rate, uint8_t channels)
{
    LSetWaveFormatBlock(block, 1, static_cast<uint32_t>(rate), channels, 16);
    char settings[kLPathSize] = {};
    if (!LGetWavCodecSettingsPath(settings))
        return;
    // A missing settings file is written with the 16-bit PCM defaults set just above.
    if (!LFileExists(settings))
        LSaveWavCodecSettings(block, settings);
    LWaveFormatBlock stored;
    if (!LLoadWavCodecSettings(stored, settings))
        return;
    // A value that is missing or not "0" means the automatic choice.
    auto isAuto = [](const char* name) {
        char value[260];
        LSettingsGetString(kWavSettingsSection, name, "1", value);
        return value[0] != '0';
    };
    if (isAuto("FormatAuto"))
        return; // 16-bit PCM matching the source
    const uint32_t outRate = isAuto("SampleRateAuto") ? static_cast<uint32_t>(rate) : stored.sampleRate;
    const uint16_t outChannels =
        isAuto("ChansAuto") ? channels : static_cast<uint16_t>(stored.channels & 0xFF);
    LSetWaveFormatBlock(block, stored.formatTag, outRate, outChannels, stored.bitsPerSample);
}

void RemoveStaleJobFiles(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    const std::size_t prefixLength = std::strlen(kJobFilePrefix);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kJobFilePrefix, prefixLength) != 0)
            continue;
        const char* digits = entry->d_name + prefixLength;
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(digits, &end, 10);
        // Names without digits followed by '-' are skipped, since no pid can be read from them.
        if (end == digits || *end != '-' || errno != 0 || pid <= 0)
            continue;
        // Only files of processes that are gone: a live one may be writing.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

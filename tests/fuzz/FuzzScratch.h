#pragma once
// The folder where a fuzz target writes the files its inputs become. A
// memory file system (/dev/shm) when there is one: a write, an fsync and an
// unlink there cost microseconds, where on a disk they cost more than the
// code under test. Else TMPDIR, else /tmp. Made once per process under a
// name of its own, and removed with its contents when the process exits.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const char* FuzzScratchFolder()
{
    // Plain bytes, not a string object: the clean-up at exit may run after
    // the static objects are gone.
    static char folder[PATH_MAX] = {};
    if (folder[0] == '\0') {
        std::string parent = "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
            parent = tmp;
        if (access("/dev/shm", W_OK | X_OK) == 0)
            parent = "/dev/shm";
        const std::string pattern = parent + "/quorin-fuzz.XXXXXX";
        if (pattern.size() >= sizeof folder)
            std::abort();
        std::memcpy(folder, pattern.c_str(), pattern.size() + 1);
        if (mkdtemp(folder) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    return folder;
}

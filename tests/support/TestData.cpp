/*
 * Helpers the tests share: the source and build trees, the shared test-data folder, shell commands
 * run through system or popen with their exit codes unwrapped, single-quoting for shell words, and
 * making folders of an exact path length.
 */
#include "support/TestData.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

namespace quorin::test {

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string SourceDir()
{
    return QUORIN_SOURCE_DIR;
}

std::string BuildDir()
{
    return QUORIN_BUILD_DIR;
}

std::string SharedTestDataDir()
{
    // The environment variable wins only when it names an existing folder; otherwise the folder
    // beside the source tree is tried.
    if (const char* env = std::getenv("QUORIN_TESTDATA"); env && IsDirectory(env))
        return env;
    std::string beside = SourceDir() + "/../shared/testdata";
    return IsDirectory(beside) ? beside : std::string();
}

bool HaveTool(const std::string& name)
{
    return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

std::string MakeFolderOfLength(std::string base, std::size_t length, char fill)
{
    // With base "/tmp/x" (6 bytes) and length 70, the first pass adds "/" and 60 fills (67 bytes),
    // the next "/" and 2 (70 bytes).
    while (base.size() < length)
        base += "/" + std::string(std::min<std::size_t>(60, length - base.size() - 1), fill);
    std::error_code error;
    // Errors are ignored, and the path is returned either way.
    std::filesystem::create_directories(base, error);
    return base;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
    // 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    // A shell that could not start, or a command ended by a signal, gives -1.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string CaptureCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    // Reading to end of file collects all the output before pclose waits for the command to exit.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    int rc = pclose(pipe);
    if (status)
        *status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
    return out;
}

} // namespace quorin::test

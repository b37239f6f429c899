/*
 * Makes throwaway folders for tests and removes them afterwards. TempHome points HOME and the XDG
 * folder variables at subfolders of its own temporary root, and puts every variable back, or
 * unsets it, when it is destroyed. TempDir is a plain temporary folder. Both delete their tree on
 * destruction through RemoveTree.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::test {

namespace {

std::string MakeTempFolder(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the six X characters in place,
    // so pattern ends up holding the created folder's name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_MUSIC_DIR"};

} // namespace

TempHome::TempHome() : root_(MakeTempFolder("quorin-home."))
{
    // Each variable is saved before any is overwritten, and nullopt records that it was unset, so
    // the destructor can unset it again instead of leaving it set to an empty value.
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    const std::pair<const char*, const char*> layout[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/.run"},
        {"XDG_MUSIC_DIR", "/Music"},
    };
    for (const auto& [name, sub] : layout) {
        std::string path = root_ + sub;
        std::filesystem::create_directories(path);
        // The XDG base directory rules require the runtime folder to be accessible only by its
        // owner, mode 0700.
        if (std::string(name) == "XDG_RUNTIME_DIR")
            chmod(path.c_str(), 0700);
        setenv(name, path.c_str(), 1);
    }
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    RemoveTree(root_);
}

TempDir::TempDir() : path_(MakeTempFolder("quorin-test.")) {}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

void RemoveTree(const std::string& path)
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path, ec);
}

} // namespace quorin::test

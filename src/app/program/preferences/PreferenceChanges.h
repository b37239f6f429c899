#pragma once
// The values an OK of the preference windows stores, gathered while every
// page is checked and written in one go: either all of them reach the
// settings file or, when it cannot be written, none does. Another process's
// changes made meanwhile are kept (the settings store merges them).

#include <map>
#include <string>
#include <utility>
#include <vector>

// The settings as they were stored when a preference window opened. At OK,
// what the user left as the window showed it is no change of the window's:
// it is not written, so that what another copy of the program (on another
// machine sharing the home, say) stored meanwhile stays.
class PreferenceBaseline
{
public:
    // Takes the stored settings now, as the window reads them.
    void Take();
    // Takes one setting again: one the window itself stored at once.
    void Retake(const char* section, const char* name);
    // Whether value for the key (section/name) is no change of the window's:
    // the setting held it when the window opened. A setting that held
    // nothing then showed its default, which is written as before (another
    // copy's window may have written its own default meanwhile, which is no
    // choice to keep). False before Take.
    bool Unchanged(const std::string& key, const std::string& value) const;

private:
    bool taken_ = false;
    std::map<std::string, std::string> values_;
};

class PreferenceChanges
{
public:
    void Set(const char* section, const char* name, const char* value);
    void SetInt(const char* section, const char* name, long long value);
    void SetFlag(const char* section, const char* name, bool on) { Set(section, name, on ? "1" : "0"); }

    // The value gathered for the setting, null when none was.
    const char* Find(const char* section, const char* name) const;
    bool Empty() const { return values_.empty(); }

    // Writes everything through the settings store at once (leaving out
    // what the baseline, when given, holds as unchanged); false (nothing
    // stored) when the file could not be written.
    bool Commit(const PreferenceBaseline* baseline = nullptr) const;

private:
    std::vector<std::pair<std::string, std::string>> values_; // key, value
};

// A stored flag: on when its text is neither empty nor "0"; when absentOn,
// an absent value is on too and only "0" is off.
bool PreferenceFlagOn(const char* section, const char* name, bool absentOn = false);

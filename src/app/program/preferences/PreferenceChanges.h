#pragma once
// The values an OK of the preference windows stores, gathered while every
// page is checked and written in one go: either all of them reach the
// settings file or, when it cannot be written, none does. Another process's
// changes made meanwhile are kept (the settings store merges them).

#include <map>
#include <string>
#include <utility>
#include <vector>

class PreferenceChanges;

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
    // Takes what the window showed, once its pages are filled: the stored
    // values in the window's words, and the defaults of the settings that
    // held nothing.
    void TakeShown(const PreferenceChanges& shown);
    // Whether value for the key (section/name) is no change of the window's:
    // the window showed it when it opened, or, for a setting the window did
    // not show then, the setting held it. An untouched OK stores nothing,
    // and what another copy of the program stored meanwhile is not
    // overwritten by what this window showed. False before Take.
    bool Unchanged(const std::string& key, const std::string& value) const;

private:
    bool taken_ = false;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::string> shown_; // as the window showed them when it opened
};

class PreferenceChanges
{
public:
    // Gathered from a window just filled, to learn what it shows: no check
    // asks, offers or refuses anything, and the values are taken as shown.
    bool showing = false;

    void Set(const char* section, const char* name, const char* value);
    void SetInt(const char* section, const char* name, long long value);
    void SetFlag(const char* section, const char* name, bool on) { Set(section, name, on ? "1" : "0"); }

    // A setting that says how another one is to be read (a mark of its
    // format, a flag that follows from it): written whenever that one is,
    // though it holds what the window showed.
    void Tie(const char* section, const char* name, const char* toSection, const char* toName);

    // The value gathered for the setting, null when none was.
    const char* Find(const char* section, const char* name) const;
    bool Empty() const { return values_.empty(); }

    // Writes everything through the settings store at once (leaving out
    // what the baseline, when given, holds as unchanged); false (nothing
    // stored) when the file could not be written.
    bool Commit(const PreferenceBaseline* baseline = nullptr) const;

private:
    friend class PreferenceBaseline;
    std::vector<std::pair<std::string, std::string>> values_; // key, value
    std::vector<std::pair<std::string, std::string>> ties_;   // key, the key written with it
};

// A stored flag: on when its text is neither empty nor "0"; when absentOn,
// an absent value is on too and only "0" is off.
bool PreferenceFlagOn(const char* section, const char* name, bool absentOn = false);

/*
 * Collects setting values by section and name, then writes in one store call only those that
 * differ from a baseline taken when the window opened. KeyOf builds the store key that every other
 * method uses. Set keeps one entry per key, so the last value set wins. The baseline snapshots the
 * store and then records what the window showed, and Unchanged prefers the shown value. Commit
 * works out the changed keys first and then adds the keys tied to them, so a tie on an unchanged
 * key writes nothing.
 */
#include "app/program/preferences/PreferenceChanges.h"

#include "foundation/settings/LPreferenceStore.h"
#include "foundation/settings/LSettings.h"

#include <set>
#include <string>

namespace {

std::string KeyOf(const char* section, const char* name)
{
    // The buffer is zero-filled, so the returned string ends within its 520 chars even when the
    // key is shorter.
    char key[520] = {};
    LSettingsMakeKey(key, section, name);
    return key;
}

} // namespace

void PreferenceChanges::Set(const char* section, const char* name, const char* value)
{
    const std::string key = KeyOf(section, name);
    // Linear search keeps one entry per key, in the order each key was first set; a null value is
    // stored as "".
    for (auto& entry : values_) {
        if (entry.first == key) {
            entry.second = value ? value : "";
            return;
        }
    }
    values_.emplace_back(key, value ? value : "");
}

void PreferenceChanges::SetInt(const char* section, const char* name, long long value)
{
    Set(section, name, std::to_string(value).c_str());
}

void PreferenceChanges::Tie(const char* section, const char* name, const char* toSection, const char* toName)
{
    ties_.emplace_back(KeyOf(section, name), KeyOf(toSection, toName));
}

const char* PreferenceChanges::Find(const char* section, const char* name) const
{
    const std::string key = KeyOf(section, name);
    for (const auto& entry : values_)
        if (entry.first == key)
            return entry.second.c_str();
    return nullptr;
}

void PreferenceBaseline::Take()
{
    LPreferenceStore& store = LPreferenceStore::Shared();
    values_.clear();
    // Clearing first means a key that has been removed from the store since an earlier Take is
    // dropped; only keys that still hold a value are copied.
    for (const std::string& key : store.Keys(kLSettingsCurrentUser, kLSettingsApplicationId))
        if (const auto value = store.Get(kLSettingsCurrentUser, kLSettingsApplicationId, key.c_str()))
            values_[key] = *value;
    taken_ = true;
}

void PreferenceBaseline::Retake(const char* section, const char* name)
{
    const std::string key = KeyOf(section, name);
    if (const auto value =
            LPreferenceStore::Shared().Get(kLSettingsCurrentUser, kLSettingsApplicationId, key.c_str()))
        values_[key] = *value;
    else
        values_.erase(key);
    // Dropping the shown value makes Unchanged compare against the value the window just stored
    // itself, not the one it showed at opening.
    shown_.erase(key);
}

void PreferenceBaseline::TakeShown(const PreferenceChanges& shown)
{
    // A key shown twice keeps the later value.
    for (const auto& [key, value] : shown.values_)
        shown_[key] = value;
}

bool PreferenceBaseline::Unchanged(const std::string& key, const std::string& value) const
{
    if (!taken_)
        return false;
    // What the window showed is what the user saw: a stored text that the
    // window shows in its own words (a flag stored as "" shown as "0") left
    // as shown is no change either.
    const auto showed = shown_.find(key);
    // Example: stored "", shown "0". Gathering "0" counts as unchanged, while gathering "" counts
    // as a change, because the stored value is not consulted once a shown one exists.
    if (showed != shown_.end())
        return showed->second == value;
    const auto found = values_.find(key);
    return found != values_.end() && found->second == value;
}

bool PreferenceChanges::Commit(const PreferenceBaseline* baseline) const
{
    std::set<std::string> written;
    for (const auto& entry : values_)
        if (baseline == nullptr || !baseline->Unchanged(entry.first, entry.second))
            written.insert(entry.first);
    // Ties are followed in the order they were added, once each. In a chain A→B→C, C is written
    // only if the B→C tie comes after the A→B tie. A tied key is written only if it also has a
    // gathered value.
    for (const auto& [key, tied] : ties_)
        if (written.count(key) != 0)
            written.insert(tied);
    std::vector<std::pair<std::string, const char*>> changes;
    changes.reserve(values_.size());
    for (const auto& entry : values_)
        if (written.count(entry.first) != 0)
            changes.emplace_back(entry.first, entry.second.c_str());
    // Nothing changed: success without touching the store.
    if (changes.empty())
        return true;
    return LPreferenceStore::Shared().Set(kLSettingsCurrentUser, kLSettingsApplicationId, changes);
}

bool PreferenceFlagOn(const char* section, const char* name, bool absentOn)
{
    char text[260] = {};
    const bool found = LSettingsGetString(section, name, "", text);
    if (!found)
        return absentOn;
    // Examples: with absentOn, "" is on and only "0" is off; without it, "" is off. In both cases
    // "00" is on.
    if (absentOn)
        return !(text[0] == '0' && text[1] == '\0');
    return text[0] != '\0' && !(text[0] == '0' && text[1] == '\0');
}

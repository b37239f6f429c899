/*
 * Reads and writes program settings in the shared preference store under one application id. Each
 * setting is addressed by a key made from a section and a name joined by a slash. Values are
 * stored as strings: integers and doubles are parsed from text and formatted back with '.' as the
 * decimal point, and a missing or empty value gives the caller's default. LSettingsKeyEnum walks
 * sub-keys in case-insensitive order. It asks LSettingsFindNextSubkey for the next name after the
 * one it holds and builds the child's path from it, so Begin must come before any Next.
 * LSettingsKey creates any missing parent keys before it writes.
 */
#include "foundation/settings/LSettings.h"

#include "foundation/text/LTextBuffer.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <strings.h>

namespace {

constexpr size_t kKeySize = 520;
constexpr int64_t kInt64Limit = 9223372036854775807LL;

// Parsing and formatting with '.' as the decimal separator, whatever
// setlocale chose for the process.
locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

std::string Key(const char* section, const char* name)
{
    char key[kKeySize];
    LSettingsMakeKey(key, section, name);
    return key;
}

void CopyDefault(char* dest, const char* defaultValue)
{
    LStrCopyText(dest, defaultValue ? defaultValue : "", kTextBufferSize);
}

// The last component of a path such as "Lists/3/": "3".
std::string LastComponent(const std::string& prefix)
{
    std::string trimmed = prefix;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

// Joins section and name with one slash unless the section already ends in one:
// ("Settings","Runs") gives "Settings/Runs", ("Lists/","3") gives "Lists/3", and an empty or null
// section gives "/Runs". The result is cut below kKeySize bytes at the point LUtf8BoundaryBefore
// picks.
void LSettingsMakeKey(char* dest, const char* section, const char* name)
{
    section = section ? section : "";
    name = name ? name : "";
    size_t sectionLength = std::strlen(section);
    bool slashed = sectionLength > 0 && section[sectionLength - 1] == '/';
    std::string key = std::string(section) + (slashed ? "" : "/") + name;
    size_t length = LUtf8BoundaryBefore(key.c_str(), std::min(key.size(), kKeySize - 1));
    std::memcpy(dest, key.data(), length);
    dest[length] = 0;
}

// Returns true when the store holds the key. Otherwise dest gets the default (empty for null) and
// the result is false, so a caller can tell a stored empty text from a missing one. dest must hold
// kTextBufferSize bytes.
bool LSettingsGetStringForUser(LSettingsUser user, const char* section, const char* name,
                               const char* defaultValue, char* dest)
{
    std::optional<std::string> value =
        LPreferenceStore::Shared().Get(user, kLSettingsApplicationId, Key(section, name).c_str());
    if (!value) {
        CopyDefault(dest, defaultValue);
        return false;
    }
    LUtf8CopyWhole(dest, value->c_str(), kTextBufferSize);
    return true;
}

void LSettingsSetStringForUser(LSettingsUser user, const char* section, const char* name, const char* value)
{
    LPreferenceStore::Shared().Set(user, kLSettingsApplicationId, {{Key(section, name), value ? value : ""}});
}

bool LSettingsGetString(const char* section, const char* name, const char* defaultValue, char* dest)
{
    return LSettingsGetStringForUser(kLSettingsCurrentUser, section, name, defaultValue, dest);
}

// Like LSettingsGetString, but into a growable string, so a stored value of any length arrives
// whole; the stored size is used rather than a terminator.
void LSettingsGetLongString(const char* section, const char* name, const char* defaultValue,
                            LStringLongTemplate<char>* out)
{
    std::optional<std::string> value = LPreferenceStore::Shared().Get(
        kLSettingsCurrentUser, kLSettingsApplicationId, Key(section, name).c_str());
    if (value)
        out->Assign(value->data(), value->size());
    else
        out->Assign(defaultValue ? defaultValue : "");
}

void LSettingsSetString(const char* section, const char* name, const char* value)
{
    LSettingsSetStringForUser(kLSettingsCurrentUser, section, name, value);
}

void LSettingsDelete(const char* section, const char* name)
{
    // The value and its companion named with a "__" prefix ("Width" pairs with "__Width") are both
    // set to null in a single store call.
    std::string companion = std::string("__") + (name ? name : "");
    LPreferenceStore::Shared().Set(
        kLSettingsCurrentUser, kLSettingsApplicationId,
        {{Key(section, name), nullptr}, {Key(section, companion.c_str()), nullptr}});
}

// Skips leading bytes below 33, takes one optional sign and then decimal digits up to the first
// non-digit, so "  -42x" gives -42. A text with no digit after the sign, or a null text, gives 0.
int64_t LStrToInt64(const char* text)
{
    if (!text)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && *p < 33)
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // Saturates instead of overflowing: 922337203685477580 followed by the digit 8 or 9
        // returns plus or minus kInt64Limit. The negative side therefore stops at -kInt64Limit,
        // one above the smallest int64_t.
        if (value > kInt64Limit / 10 || (value == kInt64Limit / 10 && digit >= 8))
            return negative ? -kInt64Limit : kInt64Limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int LSettingsGetInt(const char* section, const char* name, int defaultValue)
{
    char text[kTextBufferSize];
    LSettingsGetString(section, name, "", text);
    // An empty stored text is treated like a missing one and yields the default.
    if (!text[0])
        return defaultValue;
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

int64_t LSettingsGetInt64(const char* section, const char* name, int64_t defaultValue)
{
    char text[kTextBufferSize];
    LSettingsGetString(section, name, "", text);
    if (!text[0])
        return defaultValue;
    return LStrToInt64(text);
}

double LSettingsGetDouble(const char* section, const char* name, double defaultValue)
{
    char text[kTextBufferSize];
    LSettingsGetString(section, name, "", text);
    if (!text[0])
        return defaultValue;
    char* end = nullptr;
    double value = strtod_l(text, &end, CLocale());
    // "0,5" from a program that wrote in a comma locale: the ',' is the separator.
    if (end && *end == ',' && end[1] >= '0' && end[1] <= '9' && !std::strchr(text, '.')) {
        // Only the comma that strtod_l stopped at is replaced. "0,5" becomes "0.5" and reads as
        // 0.5, while "1,000.5" keeps the value 1 because the text already holds a '.'.
        std::string dotted = text;
        dotted[size_t(end - text)] = '.';
        value = strtod_l(dotted.c_str(), nullptr, CLocale());
    }
    return value;
}

void LSettingsSetInt(const char* section, const char* name, int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    LSettingsSetString(section, name, text);
}

void LSettingsSetDouble(const char* section, const char* name, double value)
{
    char text[64];
    // uselocale changes only this thread's locale, and the previous locale is restored before the
    // value is stored; %.17g writes enough digits for the text to read back as the same double.
    locale_t previous = uselocale(CLocale());
    std::snprintf(text, sizeof text, "%.17g", value);
    uselocale(previous);
    LSettingsSetString(section, name, text);
}

bool LSettingsKeyExists(LSettingsUser user, const char* key)
{
    return LPreferenceStore::Shared().Get(user, kLSettingsApplicationId, key ? key : "").has_value();
}

// Stores each missing ancestor of path as a key whose value is its last component, all in one
// store call. "Lists/3/" checks "Lists/" and "Lists/3/" and stores "Lists" and "3" for whichever
// are missing. Leading slashes are skipped, "Lists/3" without a final slash has only "Lists/" as a
// parent, and only the last slash of a run such as "//" ends a prefix.
bool LSettingsCreateParentKeys(LSettingsUser user, const char* path)
{
    const char* p = path ? path : "";
    while (*p == '/')
        ++p;
    std::string walked;
    std::vector<std::pair<std::string, const char*>> missing;
    std::vector<std::string> values; // keeps the texts alive for `missing`
    std::vector<std::string> prefixes;
    for (const char* c = p; *c; ++c) {
        walked.push_back(*c);
        if (*c == '/' && c[1] != '/')
            prefixes.push_back(walked);
    }
    values.reserve(prefixes.size());
    for (const std::string& prefix : prefixes) {
        if (LSettingsKeyExists(user, prefix.c_str()))
            continue;
        values.push_back(LastComponent(prefix));
        missing.emplace_back(prefix, nullptr);
    }
    // The pointers are taken only after values is complete, so growth of the vector cannot move a
    // string out from under them.
    for (size_t i = 0; i < missing.size(); ++i)
        missing[i].second = values[i].c_str();
    if (!missing.empty())
        LPreferenceStore::Shared().Set(user, kLSettingsApplicationId, missing);
    return true;
}

// Puts in dest the next sub-key name under path after the enumerator's current name, in
// case-insensitive order, and returns false when none is left. Each stored key that starts with
// path, compared case-insensitively, contributes its text up to the next slash. With "Lists/a/x",
// "Lists/B/y" and "Lists/c/z" under "Lists/", successive calls give "a", "B", "c" and then false.
// Names that differ only in case come out once.
bool LSettingsFindNextSubkey(LSettingsUser user, const char* path, const LSettingsKeyEnum* enumerator,
                             char* dest)
{
    dest[0] = 0;
    const char* current = enumerator ? enumerator->currentName : "";
    std::vector<std::string> keys = LPreferenceStore::Shared().Keys(user, kLSettingsApplicationId);
    if (keys.empty())
        return false;
    const char* prefix = path ? path : "";
    size_t prefixLength = std::strlen(prefix);
    std::string best;
    bool found = false;
    for (const std::string& fullKey : keys) {
        char key[kTextBufferSize];
        LUtf8CopyWhole(key, fullKey.c_str(), sizeof key);
        if (strncasecmp(key, prefix, prefixLength) != 0)
            continue;
        const char* rest = key + prefixLength;
        std::string candidate(rest, std::strcspn(rest, "/"));
        if (candidate.empty() || strcasecmp(candidate.c_str(), current) == 0)
            continue;
        // Only names after the current one qualify; the empty current name of a first call lets
        // every name through.
        if (current[0] && strcasecmp(candidate.c_str(), current) < 0)
            continue;
        if (!found || strcasecmp(candidate.c_str(), best.c_str()) < 0) {
            best = candidate;
            found = true;
        }
    }
    if (found)
        LStrCopyText(dest, best.c_str(), kTextBufferSize);
    return found;
}

void LSettingsKey::SetString(const char* valueName, const char* value)
{
    LSettingsCreateParentKeys(user, path);
    LSettingsSetStringForUser(user, path, valueName, value);
}

bool LSettingsKey::GetString(const char* valueName, const char* defaultValue, char* dest) const
{
    return LSettingsGetStringForUser(user, path, valueName, defaultValue, dest);
}

bool LSettingsKey::GetStringOrEmpty(const char* valueName, char* dest) const
{
    return GetString(valueName, "", dest);
}

// The parent is copied, so it need not outlive the enumerator, and the first child is looked up at
// once. An empty child.path means there is no sub-key.
void LSettingsKeyEnum::Begin(const LSettingsKey* parentKey)
{
    parent = *parentKey;
    currentName[0] = 0;
    child = LSettingsKey();
    child.user = kLSettingsCurrentUser;
    Next();
}

void LSettingsKeyEnum::Next()
{
    char found[kTextBufferSize];
    if (!LSettingsFindNextSubkey(parent.user, parent.path, this, found)) {
        child.path[0] = 0;
        return;
    }
    LStrCopyText(currentName, found, sizeof currentName);
    child.user = parent.user;
    size_t parentLength = std::strlen(parent.path);
    // Under an empty path the sub-key B is "/B/", as keys of an empty
    // section begin with a slash.
    bool needsSlash = parentLength == 0 || parent.path[parentLength - 1] != '/';
    // Parent "Lists" or "Lists/" with found "3" both give "Lists/3/".
    std::string childPath = std::string(parent.path) + (needsSlash ? "/" : "") + found + "/";
    // A path that does not fit would name another key: the walk ends there.
    if (childPath.size() >= sizeof child.path) {
        child.path[0] = 0;
        return;
    }
    std::memcpy(child.path, childPath.c_str(), childPath.size() + 1);
    LStrCopyText(child.name, found, sizeof child.name);
}

// The target domain is a fixed prefix plus applicationPart, lower-cased as a whole, so "Editor"
// and "EDITOR" write to the same domain.
void LSettingsSetOtherApp(LSettingsUser user, const char* applicationPart, const char* section,
                          const char* name, const char* value)
{
    std::string domain = std::string("com.oxbelsoftware.") + (applicationPart ? applicationPart : "");
    for (char& c : domain)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    LPreferenceStore::Shared().Set(user, domain.c_str(), {{Key(section, name), value ? value : ""}});
}

void LSettingsSetOtherAppDigit(const char* applicationPart, const char* section, const char* name, int digit)
{
    // The digit is clamped to 0..9 and stored as one character: 12 gives "9" and -3 gives "0".
    char text[2] = {char('0' + (digit < 0 ? 0 : digit > 9 ? 9 : digit)), 0};
    LSettingsSetOtherApp(kLSettingsCurrentUser, applicationPart, section, name, text);
}

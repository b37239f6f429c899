/*
 * Turns a name template into the names of new recordings and finds the first such name that no
 * file in a recordings folder and no queued job already uses. ExpandedName replaces each %token%
 * through TokenValue, and the public expanders cut the result to kNameSize bytes at a character
 * boundary. SearchFreeName tries the numbers from 1 up to kOutputNameSearchLimit and asks
 * IsNameFree about each candidate. IsNameFree checks the caller's own names, the folder on disk, a
 * lower-cased listing of the folder and the queue, for both the .wav and the .mp3 form. The
 * Longest* helpers build the longest names those paths can produce, so that folders and templates
 * can be measured against kLPathMaxLength and NAME_MAX before anything is recorded.
 */
#include "app/queue/OutputNames.h"

#include "app/queue/JobOutputFile.h"
#include "app/queue/ProcessQueueFile.h"
#include "audio/effects/LRestorationTasks.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/files/LPath.h"
#include "foundation/log/LLog.h"
#include "foundation/settings/LSettings.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <strings.h>
#include <unordered_set>

namespace {

// Size of every name buffer here, terminator included, so an expanded name or a stored template
// holds at most 259 bytes of text.
constexpr std::size_t kNameSize = 260;

// The token's replacement; false for an unknown or empty token.
bool TokenValue(const std::string& token, int64_t number, const std::tm& when, char* value, std::size_t size)
{
    // Tokens are compared without regard to ASCII case, so %yyyy% and %YYYY% both give the year.
    const char* name = token.c_str();
    // std::tm counts months from 0, hence the +1, and every field is padded to at least two
    // digits: tm_mon 0 gives "01", tm_mday 5 gives "05", and autonumber 7 gives "07" while 123
    // stays "123".
    if (strcasecmp(name, "YYYY") == 0)
        std::snprintf(value, size, "%.4d", when.tm_year + 1900);
    else if (strcasecmp(name, "MM") == 0)
        std::snprintf(value, size, "%.2d", when.tm_mon + 1);
    else if (strcasecmp(name, "DD") == 0)
        std::snprintf(value, size, "%.2d", when.tm_mday);
    else if (strcasecmp(name, "HH") == 0)
        std::snprintf(value, size, "%.2d", when.tm_hour);
    else if (strcasecmp(name, "MIN") == 0)
        std::snprintf(value, size, "%.2d", when.tm_min);
    else if (strcasecmp(name, "SS") == 0)
        std::snprintf(value, size, "%.2d", when.tm_sec);
    else if (strcasecmp(name, "autonumber") == 0)
        std::snprintf(value, size, "%.2" PRId64, number);
    else
        return false;
    return true;
}

} // namespace

namespace {

// Walks the template once: plain characters are copied, the text between a '%' and the next '%' is
// a token, and a '%' with no later '%' is copied as it is. Example: "Take %autonumber% %x%" with
// number 3 gives "Take 03 ", because the unknown token x yields nothing.
std::string ExpandedName(const char* nameTemplate, int64_t number, const std::tm& when)
{
    std::string result;
    // A null template expands to an empty string.
    const char* p = nameTemplate ? nameTemplate : "";
    while (*p != '\0') {
        if (*p != '%') {
            result += *p++;
            continue;
        }
        // The closing sign is simply the next '%', so "%%" is an empty token that yields nothing:
        // "100%%" gives "100", not a literal percent sign.
        const char* close = std::strchr(p + 1, '%');
        if (close == nullptr) {
            result += *p++;
            continue;
        }
        std::string token(p + 1, close);
        // Token text longer than 259 bytes is shortened at a UTF-8 boundary before the lookup.
        if (token.size() > kNameSize - 1)
            token.resize(LUtf8BoundaryBefore(token.c_str(), kNameSize - 1));
        // 32 bytes hold any token value; the widest is an int64 number, which needs at most 20
        // characters with its sign.
        char value[32];
        if (TokenValue(token, number, when, value, sizeof value))
            result += value;
        // Scanning resumes after the closing '%', so one sign never both ends a token and starts
        // the next: "%a%b%" holds the token a, then "b", then a lone '%' that is copied, which
        // gives "b%".
        p = close + 1;
    }
    return result;
}

// Reads the clock once and converts it with the reentrant localtime_r, so expansions on different
// threads never share localtime's static buffer; the tm starts out zeroed.
std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    return local;
}

// What a name needs after the folder besides itself: ".wav" or ".mp3".
constexpr std::size_t kExtensionLength = 4;

} // namespace

// Copies whole characters only, so an expansion of more than 259 bytes ends at the last UTF-8
// boundary within that limit.
void ExpandOutputNameAt(char* out, const char* nameTemplate, int64_t number, const std::tm& when)
{
    LUtf8CopyWhole(out, ExpandedName(nameTemplate, number, when).c_str(), kNameSize);
}

void ExpandOutputName(char* out, const char* nameTemplate, int64_t number)
{
    ExpandOutputNameAt(out, nameTemplate, number, LocalTimeNow());
}

// Example: folder "/tmp/rec" (8 bytes) uses 8 + 1 + 4 = 13 bytes, so a 259-byte path leaves 246
// bytes; that is below the 251 that a 255-byte file name allows before ".wav", so the result is
// 246.
std::size_t OutputNameRoom(const char* folder)
{
    const std::size_t length = folder != nullptr ? std::strlen(folder) : 0;
    // LPathCombine puts no '/' after a folder that ends in one.
    const std::size_t separator = length > 0 && folder[length - 1] == '/' ? 0 : 1;
    const std::size_t used = length + separator + kExtensionLength;
    // A folder that leaves no room gives 0 instead of letting the unsigned subtraction wrap
    // around.
    const std::size_t inPath = used < kLPathMaxLength ? kLPathMaxLength - used : 0;
    return std::min<std::size_t>(inPath, NAME_MAX - kExtensionLength);
}

namespace {

// The number a taken name gets at its longest: " 10000".
std::string LongestFreeNameSuffix()
{
    char suffix[32];
    // Uses the same "%.2" PRId64 format that SearchFreeName appends for numbers past 1, so the
    // length measured here is the length the search actually produces.
    std::snprintf(suffix, sizeof suffix, " %.2" PRId64, kOutputNameSearchLimit);
    return suffix;
}

// With %autonumber%, the largest number tried fills the token; without it, the name is the
// expansion with 1 plus the longest suffix the search can append. Example: "Untitled %autonumber%"
// gives "Untitled 10000".
std::string LongestTemplateName(const char* nameTemplate)
{
    const std::tm now = LocalTimeNow();
    if (HasAutonumberToken(nameTemplate))
        return ExpandedName(nameTemplate, kOutputNameSearchLimit, now);
    return ExpandedName(nameTemplate, 1, now) + LongestFreeNameSuffix();
}

} // namespace

std::string LongestCopyName(const char* nameTemplate)
{
    // Example: the template "Untitled %autonumber%" gives "Untitled 10000 - 9999.mp3".
    return LongestTemplateName(nameTemplate) + " - " + std::to_string(kLastCopyNumber) + ".mp3";
}

std::size_t LongestOutputName(const char* nameTemplate)
{
    return LongestTemplateName(nameTemplate).size();
}

// Only a strictly longer name replaces the current choice, so on a tie the earlier entry wins,
// starting with fromTemplate.
const OutputFolderName& OutputFolderNames::Longest() const
{
    const OutputFolderName* longest = &fromTemplate;
    for (const OutputFolderName* other : {&wizardTrack, &workFile})
        if (other->name.size() > longest->name.size())
            longest = other;
    return *longest;
}

// A null pidMaxPath falls back to kPidMaxPath. Each entry carries a description, so a caller can
// say which kind of file would not fit.
OutputFolderNames LongestNamesInOutputFolder(const char* nameTemplate, const char* pidMaxPath)
{
    OutputFolderNames names;
    names.fromTemplate = {LongestTemplateName(nameTemplate) + ".mp3",
                          "a recording named by the file name format"};
    names.wizardTrack = {kLongestWizardTrackTitle + LongestFreeNameSuffix() + ".mp3",
                         "a track of the Recording Wizard"};
    names.workFile = {LongestJobFileName(pidMaxPath != nullptr ? pidMaxPath : kPidMaxPath),
                      "the hidden file a conversion writes first"};
    return names;
}

// Example: if the longest name is 40 bytes, the folder may take 259 - 40 - 1 = 218 bytes.
std::size_t LongestOutputFolder(const OutputFolderNames& names)
{
    const std::size_t longest = names.Longest().name.size();
    // The folder, its '/' and the name make the path.
    if (longest > static_cast<std::size_t>(NAME_MAX) || longest + 1 >= kLPathMaxLength)
        return 0;
    return kLPathMaxLength - longest - 1;
}

// Trailing slashes are dropped before the comparison, but a lone "/" is kept, so "/tmp/rec///" is
// measured as "/tmp/rec". A null folder counts as length 0 and fits whenever any folder does.
bool OutputFolderHoldsNames(const char* folder, const OutputFolderNames& names)
{
    std::size_t length = folder != nullptr ? std::strlen(folder) : 0;
    // LPathCombine puts no '/' after a folder that ends in one.
    while (length > 1 && folder[length - 1] == '/')
        --length;
    const std::size_t longest = LongestOutputFolder(names);
    return longest > 0 && length <= longest;
}

void StoredOutputNameTemplate(char* out)
{
    LStringLong stored;
    LSettingsGetLongString("OutputFormat", "FileNameFormat", kDefaultOutputNameTemplate, &stored);
    // The check is on byte length: a stored template of 259 bytes passes, while one of 260 bytes
    // or more is replaced whole by the default rather than cut.
    if (stored.Length() >= kNameSize) {
        LLogWarningF("The stored file name format is %llu bytes long, more than the %zu a format may have: "
                     "\"%s\" is used instead",
                     static_cast<unsigned long long>(stored.Length()), kNameSize - 1,
                     kDefaultOutputNameTemplate);
        LUtf8CopyWhole(out, kDefaultOutputNameTemplate, kNameSize);
        return;
    }
    LUtf8CopyWhole(out, stored.Text(), kNameSize);
}

// Pairs the '%' signs exactly as ExpandedName does, so the answer agrees with what the expansion
// will substitute. In "%a%autonumber%" the pair is "%a%" and "autonumber%" has no closing sign, so
// the result is false.
bool HasAutonumberToken(const char* nameTemplate)
{
    for (const char* p = nameTemplate; p && (p = std::strchr(p, '%')) != nullptr;) {
        const char* close = std::strchr(p + 1, '%');
        if (close == nullptr)
            return false;
        if (close - p - 1 == 10 && strncasecmp(p + 1, "autonumber", 10) == 0)
            return true;
        p = close + 1;
    }
    return false;
}

namespace {

// Only A to Z are folded; the bytes of multi-byte UTF-8 characters pass through unchanged, so
// "É.wav" and "é.wav" stay distinct.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The folder's names, lower-cased: the list of recordings tells names apart
// without regard to case, so "song.WAV" is as taken as "Song.wav".
std::unordered_set<std::string> FolderNamesNoCase(const char* folder)
{
    std::unordered_set<std::string> names;
    // A folder that cannot be opened gives an empty set; IsNameFree still checks each candidate
    // path with LFileExists.
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir))
            names.insert(LowerAscii(entry->d_name));
        closedir(dir);
    }
    return names;
}

// Holds what stays fixed for one search, so every candidate is checked against the same folder
// listing, which is read once per search rather than once per name.
struct NameSearch
{
    const char* folder;
    ProcessQueueFile* queue;                       // null: the folder only
    std::unordered_set<std::string> present;       // the folder's names, lower-cased
    const std::function<bool(const char*)>* taken; // optional: the caller's own names
    QueueStatus* queueStatus;                      // optional: why the queue could not be searched
};

// Negative like the queue failure, so the single `free < 0` test in SearchFreeName stops the
// search in both cases.
constexpr int kNameDoesNotFit = -2;

// 1 free, 0 taken, -1 the queue could not be searched, kNameDoesNotFit when
// the path or the file name would be too long. Without a queue only the
// folder is looked at.
int IsNameFree(const NameSearch& search, const char* name)
{
    // Subtracting 4 leaves room for ".wav" or ".mp3" within one file name: with NAME_MAX at 255, a
    // name of 252 bytes fails here.
    if (std::strlen(name) > NAME_MAX - kExtensionLength)
        return kNameDoesNotFit;
    // The caller's own names are checked first; an empty std::function counts as having no names.
    if (search.taken != nullptr && *search.taken && (*search.taken)(name))
        return 0;
    const char* folder = search.folder;
    ProcessQueueFile* queue = search.queue;
    // For each extension the path on disk, the lower-cased listing and the queue are all checked
    // before the next extension is tried.
    for (const char* extension : {".wav", ".mp3"}) {
        char path[kLPathSize];
        // A combined path too long for kLPathSize is reported as not fitting, the same as an
        // overlong name.
        if (!LPathCombine(path, folder, name, extension))
            return kNameDoesNotFit;
        if (LFileExists(path) || search.present.count(LowerAscii(std::string(name) + extension)) != 0)
            return 0;
        // Without a queue, only the folder counts.
        if (queue == nullptr)
            continue;
        bool queued = false;
        const QueueStatus status = queue->IsDestinationQueued(path, &queued);
        if (status != QueueStatus::kOk) {
            LLogWarningF("Could not search the job queue for %s: %s", path, QueueStatusText(status));
            if (search.queueStatus != nullptr)
                *search.queueStatus = status;
            // Returning -1 makes SearchFreeName stop instead of handing out a name that a queued
            // job might also write.
            return -1;
        }
        if (queued)
            return 0;
    }
    // A job that committed this name and left the queue between the look at
    // the folder and the look at the queue was in neither: the folder, seen
    // again now that the queue has no job for the name, holds its file.
    for (const char* extension : {".wav", ".mp3"}) {
        char path[kLPathSize];
        // Done only when a queue was consulted; without a queue, the first pass has already
        // covered the folder.
        if (queue != nullptr && LPathCombine(path, folder, name, extension) && LFileExists(path))
            return 0;
    }
    return 1;
}

// The first free name: the template expanded with 1, 2, 3 ... when one is
// given, else `base`, then `base` + " 02", " 03", ...
bool SearchFreeName(char* out, const char* folder, const char* base, ProcessQueueFile* queue,
                    const char* nameTemplate, const std::function<bool(const char*)>* taken = nullptr,
                    QueueStatus* queueStatus = nullptr, bool* tooLong = nullptr)
{
    // The outputs are reset first, so the caller sees kOk and false unless this search sets them
    // otherwise.
    if (queueStatus != nullptr)
        *queueStatus = QueueStatus::kOk;
    if (tooLong != nullptr)
        *tooLong = false;
    // The folder listing is read once here, before the loop.
    const NameSearch search{folder, queue, FolderNamesNoCase(folder), taken, queueStatus};
    for (int64_t n = 1; n <= kOutputNameSearchLimit; ++n) {
        char name[kNameSize];
        // Without a template, base "Song" gives "Song", then "Song 02", "Song 03" and so on;
        // number 1 never gets a suffix.
        if (nameTemplate != nullptr) {
            ExpandOutputName(name, nameTemplate, n);
        } else if (n == 1) {
            LUtf8CopyWhole(name, base, sizeof name);
        } else {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, " %.2" PRId64, n);
            const std::string joined = std::string(base) + suffix;
            // If the base plus its suffix no longer fits kNameSize, the search stops and reports
            // the name as too long rather than cutting off the number.
            if (joined.size() >= sizeof name) {
                if (tooLong != nullptr)
                    *tooLong = true;
                break;
            }
            std::memcpy(name, joined.c_str(), joined.size() + 1);
        }
        // An empty expansion, such as a template made only of unknown tokens, ends the search,
        // because no file can be named by it.
        if (name[0] == '\0')
            break;
        const int free = IsNameFree(search, name);
        // The names only grow from here on (a longer number, a longer
        // suffix): none of them fits either.
        if (free == kNameDoesNotFit && tooLong != nullptr)
            *tooLong = true;
        // The search stops on a queue failure and on a name that does not fit; a taken name (0)
        // moves on to the next number.
        if (free < 0)
            break;
        if (free == 1) {
            // Copies the whole buffer, so out must hold kNameSize bytes.
            std::memcpy(out, name, kNameSize);
            return true;
        }
    }
    out[0] = '\0';
    return false;
}

} // namespace

// With %autonumber%, each number is expanded into the template. Otherwise the template is expanded
// once with 1, and the search appends " 02", " 03" and so on to that fixed base, so date tokens
// are read from the clock only once.
bool MakeNextOutputNameIn(char* out, const char* folder, const char* nameTemplate, ProcessQueueFile& queue,
                          QueueStatus* queueStatus, bool* tooLong)
{
    if (HasAutonumberToken(nameTemplate))
        return SearchFreeName(out, folder, nullptr, &queue, nameTemplate, nullptr, queueStatus, tooLong);
    char base[kNameSize];
    ExpandOutputName(base, nameTemplate, 1);
    return SearchFreeName(out, folder, base, &queue, nullptr, nullptr, queueStatus, tooLong);
}

bool MakeFreeNameForTitle(char* out, const char* folder, const char* title, ProcessQueueFile* queue,
                          const std::function<bool(const char* name)>& taken, bool* tooLong)
{
    // A title of kNameSize bytes or more fails at once with tooLong set; a null title fails
    // without setting it.
    if (title == nullptr || std::strlen(title) >= kNameSize) {
        if (tooLong != nullptr)
            *tooLong = title != nullptr;
        out[0] = '\0';
        return false;
    }
    return SearchFreeName(out, folder, title, queue, nullptr, &taken, nullptr, tooLong);
}

bool MakeNextOutputName(char* out)
{
    char nameTemplate[kNameSize];
    char folder[kLPathSize];
    char queuePath[kLPathSize];
    // The template is read before the folder and queue paths; if either path cannot be named, out
    // is emptied and false is returned.
    StoredOutputNameTemplate(nameTemplate);
    if (!GetAppOutputFolder(folder) || !GetProcessQueuePath(queuePath)) {
        out[0] = '\0';
        return false;
    }
    // The queue object is built for this call only and takes its own locks on the queue file for
    // each read.
    ProcessQueueFile queue(queuePath);
    return MakeNextOutputNameIn(out, folder, nameTemplate, queue);
}

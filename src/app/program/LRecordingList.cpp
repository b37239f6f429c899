/*
 * Keeps two maps in step: the entries, keyed by the exact bytes of each file name, and the row
 * ids, each pointing back to its entry's key, so a row finds its file without reading the row's
 * text. Add, Rename and Remove change both maps together, and FindRow goes from row id to key to
 * entry. FolderRecordings lists a folder's recordings in load order, and Sum adds up the lengths
 * and the files' current sizes.
 */
#include "app/program/LRecordingList.h"

#include "app/program/RecordingFiles.h"
#include "foundation/files/LFolderScan.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool LRecordingList::Contains(const char* name) const
{
    return entries_.count(Key(name)) != 0;
}

const LRecordingList::Entry* LRecordingList::Find(const char* name) const
{
    const auto found = entries_.find(Key(name));
    return found != entries_.end() ? &found->second : nullptr;
}

bool LRecordingList::Add(const std::string& name, int64_t ms, intptr_t row)
{
    // Row -1 means "no row" and is never stored in rows_, so any number of entries without a row
    // can exist side by side.
    if (name.empty() || (row != -1 && rows_.count(row) != 0))
        return false;
    const std::string key = Key(name.c_str());
    // emplace refuses a taken name; rows_ is written only after it succeeds, so a refusal leaves
    // both maps as they were.
    if (!entries_.emplace(key, Entry{name, ms, IsMp3FileName(name.c_str()), row}).second)
        return false;
    if (row != -1)
        rows_.emplace(row, key);
    return true;
}

const LRecordingList::Entry* LRecordingList::FindRow(intptr_t row) const
{
    const auto found = rows_.find(row);
    if (found == rows_.end())
        return nullptr;
    const auto entry = entries_.find(found->second);
    return entry != entries_.end() ? &entry->second : nullptr;
}

bool LRecordingList::Remove(const char* name)
{
    const auto found = entries_.find(Key(name));
    if (found == entries_.end())
        return false;
    rows_.erase(found->second.row);
    entries_.erase(found);
    return true;
}

bool LRecordingList::Rename(const char* oldName, const std::string& newName)
{
    const auto found = entries_.find(Key(oldName));
    if (found == entries_.end() || newName.empty())
        return false;
    const std::string newKey = Key(newName.c_str());
    if (newKey != found->first && entries_.count(newKey) != 0)
        return false;
    // A key of an unordered_map cannot change in place, so the entry is moved out and stored again
    // under the new key, and its row id is pointed at that key. A new name with the same bytes as
    // the old one passes the check above.
    Entry entry = std::move(found->second);
    entries_.erase(found);
    entry.name = newName;
    entry.mp3 = IsMp3FileName(newName.c_str());
    if (entry.row != -1)
        rows_[entry.row] = newKey;
    entries_.emplace(newKey, std::move(entry));
    return true;
}

bool LRecordingList::SetLength(const char* name, int64_t ms)
{
    const auto found = entries_.find(Key(name));
    if (found == entries_.end())
        return false;
    found->second.ms = ms;
    return true;
}

std::string LRecordingList::DurationText(int64_t ms)
{
    return FormatRecordingDuration(ms);
}

std::string LRecordingList::CellText(const char* name, Column column) const
{
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return "";
    // Every column other than kNameColumn gets the duration text.
    return column == kNameColumn ? entry->name : DurationText(entry->ms);
}

std::vector<std::string> LRecordingList::FolderRecordings(const std::string& folder)
{
    std::vector<std::string> wav, mp3;
    if (folder.empty())
        return wav;
    LFolderScan scan;
    for (bool more = scan.Start(folder.c_str()); more; more = scan.Next()) {
        if (scan.Type() == DT_DIR || !IsRecordingFileName(scan.Name()))
            continue;
        (IsMp3FileName(scan.Name()) ? mp3 : wav).push_back(scan.Name());
    }
    // Both lists are sorted by byte order and the MP3s are put after the WAVs: "b.wav", "a.mp3",
    // "a.wav" load as "a.wav", "b.wav", "a.mp3".
    std::sort(wav.begin(), wav.end());
    std::sort(mp3.begin(), mp3.end());
    wav.insert(wav.end(), std::make_move_iterator(mp3.begin()), std::make_move_iterator(mp3.end()));
    return wav;
}

LRecordingList::Totals LRecordingList::Sum(const std::vector<std::string>* names) const
{
    Totals totals;
    // The names are looked up in the folder opened once, not each along the
    // whole path from the root.
    const int folder = folder_.empty() ? -1 : open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto add = [&](const Entry& entry) {
        totals.ms += entry.ms;
        // Each length is cut to whole seconds before it is added: 1999 ms and 1500 ms give ms 3499
        // but shownMs 2000.
        totals.shownMs += entry.ms / 1000 * 1000;
        // The size is the file's now: a tag written since the row was added
        // changes it, and a burn needs what is there.
        struct stat info;
        // A file name is looked up relative to the open folder; the full path is used when no
        // folder is set or the folder could not be opened. When the stat fails, bytes gets nothing
        // for that file, but its length still counts.
        const int found = folder >= 0 ? fstatat(folder, entry.name.c_str(), &info, 0)
                                      : stat(PathOf(entry.name).c_str(), &info);
        if (found == 0)
            totals.bytes += static_cast<int64_t>(info.st_size);
    };
    if (names == nullptr) {
        for (const auto& [key, entry] : entries_)
            add(entry);
    } else {
        // Names that are not listed are skipped; a name given twice is counted twice.
        for (const std::string& name : *names) {
            if (const Entry* entry = Find(name.c_str()))
                add(*entry);
        }
    }
    if (folder >= 0)
        close(folder);
    return totals;
}

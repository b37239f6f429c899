#pragma once
// The list of recordings the main window shows: one entry per file of the
// output folder, by name, with its length. It answers which names are taken
// (a name is its bytes: "Case.wav" and "case.wav" are two files here and two
// entries), what the rows show, the order a load lists the folder's files
// in, and the sums the totals and the disc-capacity display need. It knows
// no window: the window shows its entries as rows, and the order of the rows
// (sorted by a column header or moved by the user) is the view's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class LRecordingList
{
public:
    struct Entry
    {
        std::string name; // the file's name in the output folder, its bytes as they are
        int64_t ms = 0;   // its length
        bool mp3 = false;
        // The id of the row that shows it (the row's data). A row's file is
        // found through it, never through the row's text: a name that is
        // not UTF-8 is shown otherwise than it is spelt.
        intptr_t row = -1;
    };

    struct Totals
    {
        int64_t ms = 0;
        // The lengths as the rows show them, in whole seconds.
        int64_t shownMs = 0;
        int64_t bytes = 0;
    };

    // The two columns a row shows.
    enum Column { kNameColumn = 0, kDurationColumn = 1 };

    LRecordingList() = default;
    explicit LRecordingList(std::string folder) : folder_(std::move(folder)) {}

    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& Folder() const { return folder_; }
    // The path of a listed name in the output folder.
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

    int Count() const { return static_cast<int>(entries_.size()); }
    bool Contains(const char* name) const;
    // Null when the name is not listed.
    const Entry* Find(const char* name) const;

    // False (and nothing changes) when the name is empty or taken, or the
    // row id (when not -1) is another entry's.
    bool Add(const std::string& name, int64_t ms, intptr_t row = -1);
    // The entry the row with this id shows; null for none.
    const Entry* FindRow(intptr_t row) const;
    // False when the name is not listed.
    bool Remove(const char* name);
    // False when the old name is not listed or the new one is taken by
    // another entry.
    bool Rename(const char* oldName, const std::string& newName);
    // A listed file read again (after its tags were written).
    bool SetLength(const char* name, int64_t ms);
    void Clear()
    {
        entries_.clear();
        rows_.clear();
    }

    // The text of a row's cell: the name, or the length as "H:MM:SS".
    std::string CellText(const char* name, Column column) const;
    static std::string DurationText(int64_t ms);

    // The recordings of the folder in the order a load lists them: the WAV
    // files, then the MP3 files, each by name. Hidden files, folders and
    // other types are left out.
    static std::vector<std::string> FolderRecordings(const std::string& folder);

    // The lengths of the named entries (every entry when names is null) and
    // the sizes of their files as they are now; unlisted names count nothing.
    Totals Sum(const std::vector<std::string>* names) const;

private:
    static std::string Key(const char* name) { return name != nullptr ? name : ""; }

    std::string folder_;
    std::unordered_map<std::string, Entry> entries_; // by name
    std::unordered_map<intptr_t, std::string> rows_; // row id -> name
};

#pragma once
// Files another program only promises in a drag: it writes them into a
// private folder that the receiver names, and the receiver waits until they
// are complete, then leaves them there or moves them to a chosen folder.
// On X11 such drags carry the direct-save type ("XdndDirectSave0"): the
// toolkit layer reads the promise from the drag (LPromisedDragOf) and this
// layer asks the user, waits and moves.

#include "foundation/threads/LProcessContext.h"
#include "gui/framework/LDragDrop.h"
#include "gui/framework/LProgressDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LPromisedFile
{
    std::string path;
    int64_t size = 0;
};

// The promise a drag carries, as the toolkit layer reads it.
class LPromisedDrag
{
public:
    enum class Answer {
        kPending,        // the source has not answered yet
        kDone,           // the source says the files are written
        kFailed,         // the source could not write them
        kFailedReported, // the same, and the source told the user itself
    };

    virtual ~LPromisedDrag() = default;
    // The same for every call during one drag, another for the next drag.
    virtual uint64_t DragKey() const = 0;
    // How many files the source promises at least.
    virtual uint64_t PromisedCount() const = 0;
    // Names the folder the source is to write into and asks it to write;
    // false when the request could not be made.
    virtual bool RequestFiles(const std::string& folder) = 0;
    // The source's answer so far (asked once a round while waiting).
    virtual Answer Poll() = 0;
};

// The promise of a drag, or null when the drag promises no files (or the
// desktop has no such drags). Provided by the toolkit layer.
std::unique_ptr<LPromisedDrag> LPromisedDragOf(const LDragInfo& info);

// 0 files delivered into out, 1 cancelled, 2 not a promise drag or failure.
// Runs once per drag: later calls during the same drag reuse the answer.
int LFetchPromisedFiles(const LDragInfo* info, bool dragMode, std::vector<std::string>* out);
// The same for a promise already read from a drag (null: not a promise);
// view owns the question, the progress window and the answer.
int LFetchPromisedFiles(LPromisedDrag* drag, LViewHandle view, bool dragMode, std::vector<std::string>* out);
// True when the last fetch for this drag delivered files (neither declined
// nor failed): a drop of a promise is taken only then.
bool LPromisedFilesDelivered(uint64_t dragKey);
// Stops tracking the current drag: the next fetch starts afresh.
void LForgetPromisedDrag();

// The path in folder for name that no entry uses yet: the name itself, or
// "stem_0.ext", "stem_1.ext", ... tried at most bound times; "" when all are
// taken.
std::string LUniqueNameInFolder(const std::string& folder, const std::string& name, unsigned bound = 10000);

// One wait for promised files and what it found.
struct LPromisedFilesWait
{
    std::string folder;      // the private folder the source writes into
    std::string destination; // empty: the files stay in the private folder
    uint64_t expected = 1;
    LPromisedDrag* drag = nullptr; // asked for its answer each round; null: none to ask
    uint32_t roundMs = 1000;
    // Files of an earlier fetch for the same drag: never removed.
    std::vector<std::string> keep;

    std::vector<LPromisedFile> files;
    std::vector<std::string> failures; // the messages of moves that failed
};

// Rounds of the wait, one each roundMs: entries of the folder that the
// writer no longer holds exclusively are listed with their sizes; when the
// source (if any) said it is done and a round changes nothing (no size grew,
// no entry came, none is still held) with at least `expected` files there,
// they are moved into destination (when not empty) under unique names.
// 0 done, 1 stopped, 2 a move failed (the file keeps its place and path; the
// folder stays), 3 the source failed. On 1 and 3 what the source wrote goes
// with the private folder.
int LWaitForPromisedFiles(LProcessContext* context, LPromisedFilesWait* wait);
int LWaitForPromisedFiles(LProcessContext* context, const std::string& folder, const std::string& destination,
                          uint64_t expected, std::vector<LPromisedFile>* files, uint32_t roundMs = 1000);

// The wait under a progress dialog titled "Getting Files From Source
// Application".
class LPromisedFilesTask : public LProgressDialog
{
public:
    LPromisedFilesTask(std::string folder, std::string destination, uint64_t expected);
    int64_t Process() override;

    LPromisedFilesWait wait;
};

#pragma once
// The worker thread under a disc image: it computes the layout of a data
// disc (BuildLayout, on the thread) and then streams the sectors to a sector
// writer (WriteImage, on the caller's thread once the layout is done). It
// holds what every layout shares: the outcome of the first failure, the
// session's first and last sectors, the codes the burn job chose, and the
// area the structures are built in before the first sector goes out.

#include "burn/disc/LBurnResult.h"
#include "burn/image/LDiscNode.h"
#include "burn/image/LSectorArea.h"
#include "burn/image/LSectorWriter.h"
#include "foundation/threads/LThreadOwner.h"

#include <cstdint>
#include <string>
#include <vector>

class LDiscImageThread : public LThreadOwner
{
public:
    // The label is the root's name. `sourceImagePath` (an existing image to
    // copy instead of the compilation) and `bootImagePath` may be null.
    LDiscImageThread(LDiscNode* root, uint32_t media, uint32_t fileSystem, const char* sourceImagePath,
                     const char* bootImagePath);
    // Stops the thread and waits for it in any case (a subclass whose
    // layout uses its own members stops it in its own destructor first).
    ~LDiscImageThread() override;

    // Lays the image out; returns the last sector (also in lastSector), or
    // 0 with the failure in `result`, or early when a stop was requested.
    virtual uint32_t BuildLayout() = 0;
    // Writes (or, with a verifying writer, compares) every sector. The
    // outcome is in `result`.
    virtual void WriteImage(LProcessContext* progress, LSectorWriter& writer) = 0;

    // The first failure of a layout or a write; every phase stops on it.
    LBurnResult result;
    uint32_t lastSector = 0;  // absolute
    uint32_t startSector = 0; // the session's first sector, set before Start
    uint32_t mediaCode;
    uint32_t fileSystemCode;

protected:
    // The thread body: the layout.
    void Run() override;

    LDiscNode* root_;
    std::string sourceImagePath_;
    std::string bootImagePath_;
    // Every sector of the session but the file data (the volume descriptors
    // and path tables, the directories, and what follows the file data),
    // session-relative: built in memory by the layout.
    LSectorArea structures_;
};

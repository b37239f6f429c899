#pragma once
// Turns a disc compilation into the sectors of a data-disc file system (ISO
// 9660, ISO 9660 with Joliet, UDF, or a bridge of both, by file-system code
// 1..25) and hands them, in ascending order, to a sector writer: an image
// file, or a drive. BuildLayout computes every structure in memory (on the
// worker thread when started); WriteImage streams them with the file data.

#include "burn/image/LDiscFileSystems.h"
#include "burn/image/LDiscImageThread.h"
#include "burn/image/LIsoImageBuilder.h"
#include "burn/image/LUdfImageBuilder.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct LSectorMapEntry
{
    uint32_t sector; // absolute
    std::string name;
};

class LDiscImageWriter : public LDiscImageThread
{
public:
    // See LDiscImageThread for the arguments.
    LDiscImageWriter(LDiscNode* root, uint32_t media, uint32_t fileSystem,
                     const char* sourceImagePath = nullptr, const char* bootImagePath = nullptr);
    ~LDiscImageWriter() override;

    uint32_t BuildLayout() override;
    void WriteImage(LProcessContext* progress, LSectorWriter& writer) override;
    // The image-file target: only for the "Image File" media code.
    void WriteImageFile(LProcessContext* progress, int fd, bool verify);

    // A laid-out sector as it will be written, file data read as zeros
    // (layout checks without reading the sources). False past the end.
    bool LaidOutSector(uint64_t sector, uint8_t* out) const;

    // An anchor volume descriptor pointer for `sector` (absolute), as an
    // overwritable disc needs near its end; false when there is no UDF.
    bool ClosingAnchor(uint32_t sector, uint8_t* out) const;

    const std::vector<LSectorMapEntry>& SectorMap() const { return sectorMap_; }
    const LDiscFileSystems& FileSystems() const { return systems_; }
    // Names the Joliet volume shows shortened, once laid out (see
    // LIsoImageBuilder::ShortenedNames); none without Joliet.
    const std::vector<std::string>& ShortenedNames() const { return joliet_.ShortenedNames(); }

    bool hasIso = false;
    bool hasJoliet = false;
    bool hasUdf = false;
    bool laidOut = false;

private:
    struct Placement;
    // The steps of BuildLayout.
    uint32_t LayOutSourceImage(uint32_t block);
    bool BuildTrees(time_t now);
    void PlaceDescriptors(Placement& at);
    void PlaceDirectories(Placement& at);
    bool PlaceFileData(Placement& at);
    void WriteStructures(const Placement& at);
    void WriteIsoStructures(const Placement& at);
    void WriteBootCatalog(const Placement& at);
    bool LoadBootImage();
    void CopySourceImage(LProcessContext* progress, LSectorWriter& writer);
    void Mark(uint32_t relativeSector, const char* name);

    LDiscFileSystems systems_;
    LIsoImageBuilder primary_{false};
    LIsoImageBuilder joliet_{true};
    std::unique_ptr<LUdfImageBuilder> udf_;

    // The structures are sectors [0, directoryStart_) of the session (the
    // descriptors and path tables), [directoryStart_, dataStart_) (the
    // directories) and [dataEnd_, end_) (what follows the file data).
    uint32_t directoryStart_ = 0;
    uint32_t dataStart_ = 0;
    uint32_t dataEnd_ = 0;
    uint32_t end_ = 0; // relative sectors of the session
    std::vector<uint8_t> bootImage_;
    uint64_t sourceImageBytes_ = 0;
    std::vector<LSectorMapEntry> sectorMap_;
};

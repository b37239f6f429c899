/*
 * Lays out a data-disc session and then streams its sectors to a sector writer. The session is
 * either a copy of an existing image or a compilation with ISO 9660, Joliet, El Torito boot and
 * UDF structures. BuildLayout runs BuildTrees, PlaceDescriptors, PlaceDirectories, PlaceFileData
 * and WriteStructures in that order, each step reading the sectors the one before it fixed in a
 * shared Placement. Every sector but the file data is built in structures_; file data is streamed
 * from the nodes during WriteImage. Sectors are session-relative until startSector is added, and
 * laidOut gates every read and write.
 */
#include "burn/image/LDiscImageWriter.h"

#include "burn/disc/LMediaType.h"
#include "burn/image/LDiscBytes.h"
#include "burn/image/LVerifyBurn.h"
#include "foundation/files/LOpenRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace disc;

namespace {

// Upper bound of the file-data buffer in WriteImage.
constexpr std::size_t kTransferBytes = 1024 * 1024;
// Sector numbers are 32 bits on disc; leave room for the closing block.
constexpr uint64_t kMaxSectors = 0xFFFFFF00ull;

// For example, value 33 with unit 16 gives (33 + 15) / 16 * 16 = 48; unit must not be zero.
uint32_t RoundUp(uint64_t value, uint32_t unit)
{
    return static_cast<uint32_t>((value + unit - 1) / unit * unit);
}

} // namespace

// The UDF builder exists only when the code selects UDF, so udf_ stays null otherwise;
// ClosingAnchor checks for that.
LDiscImageWriter::LDiscImageWriter(LDiscNode* root, uint32_t media, uint32_t fileSystem,
                                   const char* sourceImagePath, const char* bootImagePath)
    : LDiscImageThread(root, media, fileSystem, sourceImagePath, bootImagePath),
      systems_(LDiscFileSystemsForCode(fileSystem))
{
    if (systems_.udf)
        udf_ = std::make_unique<LUdfImageBuilder>(systems_.udfRevision);
}

LDiscImageWriter::~LDiscImageWriter()
{
    // The layout uses the builders, which go before the base stops the thread.
    StopAndWait();
}

// Entries hold absolute sectors, so startSector must be set before the layout runs.
void LDiscImageWriter::Mark(uint32_t relativeSector, const char* name)
{
    sectorMap_.push_back({relativeSector + startSector, name});
}

// Reads the whole boot image into bootImage_; any failure sets result to kBurnCreateIsoFailed and
// returns false.
bool LDiscImageWriter::LoadBootImage()
{
    bootImage_.clear();
    // A FIFO named as the boot image is never opened: the open would wait
    // for a writer for good.
    const int fd = LOpenRegularFile(bootImagePath_.c_str(), O_RDONLY);
    struct stat info;
    // An open descriptor that fstat rejects, or an open failing with ENODEV or EISDIR, is reported
    // as not a readable file; other open errors give the system's message.
    if (fd < 0 || fstat(fd, &info) != 0) {
        result.SetFormat(kBurnCreateIsoFailed, "Boot image %s: %s", bootImagePath_.c_str(),
                         fd >= 0 || errno == ENODEV || errno == EISDIR ? "not a readable file"
                                                                       : std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // A boot image is loaded by the firmware: anything this large is a mistake.
    if (info.st_size > 64ll * 1024 * 1024) {
        ::close(fd);
        result.SetFormat(kBurnCreateIsoFailed, "Boot image %s is larger than 64 MB", bootImagePath_.c_str());
        return false;
    }
    bootImage_.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    const bool ok = ReadWhole(fd, bootImage_.data(), bootImage_.size(), &got);
    ::close(fd);
    // A short read, such as from a file that shrank after fstat, fails like a read error.
    if (!ok || got != bootImage_.size()) {
        result.SetFormat(kBurnCreateIsoFailed, "Boot image %s could not be read", bootImagePath_.c_str());
        return false;
    }
    return true;
}

// Where the structures of the session go (relative sectors).
struct LDiscImageWriter::Placement
{
    bool boot = false;
    time_t now = 0;
    uint32_t block = 1; // the media's writing unit in sectors
    uint32_t next = 16; // the first sector after the volume descriptors
    // Relative sectors of the descriptors; one that is not placed stays 0.
    uint32_t pvd = 0, bootRecord = 0, svd = 0, terminator = 0;
    uint32_t recognition = 0;
    // pathTables is the first sector of all path tables; pathSectors counts the primary and Joliet
    // tables together.
    uint32_t pathTables = 0, pathSectors = 0;
    uint32_t partitionStart = 0;
    uint32_t catalog = 0, bootSector = 0;
    uint32_t closingAnchor = 0;
};

// Each step depends on the one before: the descriptors fix where the path tables go, the
// directories follow them, the file data follows the directories, and the structures need end_. It
// returns 0 with the failure in result. On a stop, lastSector comes back but laidOut stays false,
// so WriteImage refuses.
uint32_t LDiscImageWriter::BuildLayout()
{
    result.Clear();
    laidOut = false;
    sectorMap_.clear();
    sectorMap_.reserve(24); // every structure an image can have
    // Emptied before any early return, so no structures from an earlier layout remain.
    structures_.Reset(0);
    Placement at;
    at.block = LDiscBlockSectors(mediaCode);
    if (!sourceImagePath_.empty())
        return LayOutSourceImage(at.block);

    hasIso = systems_.iso;
    hasJoliet = systems_.joliet;
    hasUdf = systems_.udf;
    // El Torito's boot record sits in the ISO descriptor set, so booting needs ISO.
    at.boot = hasIso && !bootImagePath_.empty();
    if (at.boot && !LoadBootImage())
        return lastSector = 0;
    at.now = ::time(nullptr);
    if (!BuildTrees(at.now))
        return lastSector = 0;

    PlaceDescriptors(at);
    PlaceDirectories(at);
    if (!PlaceFileData(at))
        return lastSector = 0;
    WriteStructures(at);
    // Entries marked at the same sector keep the order they were marked in.
    std::stable_sort(sectorMap_.begin(), sectorMap_.end(),
                     [](const LSectorMapEntry& a, const LSectorMapEntry& b) { return a.sector < b.sector; });
    if (IsStopRequested())
        return lastSector;
    laidOut = true;
    return lastSector;
}

// An existing image is copied as it stands, padded to whole writing units.
uint32_t LDiscImageWriter::LayOutSourceImage(uint32_t block)
{
    struct stat info;
    // A missing file counts as 0 bytes; CopySourceImage's open then reports it.
    sourceImageBytes_ = stat(sourceImagePath_.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    // For example, an image of 2,442 sectors with a 16-sector block gives end_ = 2,448; an empty
    // image still gets one block.
    const uint64_t sectors = std::max<uint64_t>(RoundUp(SectorsFor(sourceImageBytes_), block), block);
    end_ = static_cast<uint32_t>(sectors);
    lastSector = startSector + end_ - 1;
    Mark(0, "source image");
    laidOut = true;
    return lastSector;
}

// The directory trees of each file system; false on a failure or a stop.
bool LDiscImageWriter::BuildTrees(time_t now)
{
    // Joliet is only built alongside ISO, so a code with Joliet and no ISO gets no Joliet volume.
    if (hasIso) {
        primary_.SetVolumeLabel(root_->name);
        // A stop returns false without setting a failure in result.
        if (!primary_.BuildTree(root_, result) || IsStopRequested())
            return false;
        if (hasJoliet) {
            joliet_.SetVolumeLabel(root_->name);
            if (!joliet_.BuildTree(root_, result) || IsStopRequested())
                return false;
        }
    }
    if (hasUdf) {
        udf_->SetVolumeLabel(root_->name);
        udf_->SetRecordingTime(now);
        if (!udf_->SetCompilation(root_, result))
            return false;
    }
    return true;
}

// Volume descriptors from sector 16, then UDF's recognition sequence.
void LDiscImageWriter::PlaceDescriptors(Placement& at)
{
    // Sectors 0 to 15 precede the descriptors.
    Mark(0, "system area");
    at.next = 16;
    if (hasIso) {
        // For example, ISO with boot and Joliet puts the primary descriptor at 16, the boot record
        // at 17, the supplementary descriptor at 18 and the terminator at 19; UDF's recognition
        // sequence then takes 20 to 22.
        at.pvd = at.next++;
        Mark(at.pvd, "primary volume descriptor");
        if (at.boot) {
            at.bootRecord = at.next++;
            Mark(at.bootRecord, "boot record");
        }
        if (hasJoliet) {
            at.svd = at.next++;
            Mark(at.svd, "supplementary volume descriptor");
        }
        at.terminator = at.next++;
        Mark(at.terminator, "volume descriptor set terminator");
    }
    if (hasUdf) {
        at.recognition = at.next;
        Mark(at.recognition, "BEA01");
        // Revision 0x200 and above mark NSR03.
        Mark(at.recognition + 1, udf_->Revision() >= 0x200 ? "NSR03" : "NSR02");
        Mark(at.recognition + 2, "TEA01");
        at.next = at.recognition + 3;
        Mark(kUdfMainSequenceSector, "UDF main volume descriptor sequence");
        Mark(kUdfReserveSequenceSector, "UDF reserve volume descriptor sequence");
        Mark(kUdfIntegritySector, "UDF logical volume integrity sequence");
        Mark(kUdfAnchorSector, "UDF anchor volume descriptor pointer");
    }
}

// Path tables, directories, the UDF partition's head and the boot catalog
// and image: everything between the descriptors and the file data.
void LDiscImageWriter::PlaceDirectories(Placement& at)
{
    // Path tables: after the descriptors, or at 70 beside UDF's structures
    // (after the anchor when they would not fit below it).
    if (hasIso) {
        at.pathSectors = primary_.PathTableSectors() + (hasJoliet ? joliet_.PathTableSectors() : 0);
        // For example, UDF with boot starts the tables at 71 and UDF without boot at 70; when the
        // tables would reach past the anchor, they move to kUdfFileSystemStart instead.
        at.pathTables = hasUdf ? 70 + (at.boot ? 1 : 0) : at.next;
        if (hasUdf && at.pathTables + at.pathSectors > kUdfAnchorSector)
            at.pathTables = kUdfFileSystemStart;
        Mark(at.pathTables, "primary path tables");
        if (hasJoliet)
            Mark(at.pathTables + primary_.PathTableSectors(), "Joliet path tables");
    }
    // Directories follow the path tables when those were moved to kUdfFileSystemStart or later,
    // otherwise start at kUdfFileSystemStart under UDF; ISO alone follows the path tables; no file
    // system leaves 16.
    uint32_t cursor = 16;
    if (hasUdf)
        cursor = at.pathTables >= kUdfFileSystemStart ? at.pathTables + at.pathSectors : kUdfFileSystemStart;
    else if (hasIso)
        cursor = at.pathTables + at.pathSectors;
    directoryStart_ = cursor;

    if (hasIso) {
        Mark(cursor, "primary directories");
        // LayoutDirectories returns the sectors it used.
        cursor += primary_.LayoutDirectories(cursor);
        if (hasJoliet) {
            Mark(cursor, "Joliet directories");
            cursor += joliet_.LayoutDirectories(cursor);
        }
    }
    if (hasUdf) {
        // Aligned in absolute sectors: cursor 300, startSector 10 and unit 32 give RoundUp(310,
        // 32) = 320, so the partition starts at relative sector 310.
        at.partitionStart =
            RoundUp(static_cast<uint64_t>(cursor) + startSector, udf_->AlignmentUnit()) - startSector;
        Mark(at.partitionStart, "UDF partition");
        cursor = at.partitionStart + udf_->PartitionHeadSectors();
    }
    // The boot catalog and image go ahead of the file data: inside the UDF
    // partition, where readers of a bridge expect every used sector.
    if (at.boot) {
        at.catalog = cursor;
        at.bootSector = cursor + 1;
        Mark(at.catalog, "boot catalog");
        Mark(at.bootSector, "boot image");
        // One catalog sector, then the boot image's sectors.
        cursor += static_cast<uint32_t>(1 + SectorsFor(bootImage_.size()));
    }
    dataStart_ = cursor;
}

// File data, in directory order, then the closing anchor; false when the
// compilation does not fit in 32-bit sector numbers.
bool LDiscImageWriter::PlaceFileData(Placement& at)
{
    // An empty file still takes a sector.
    uint64_t dataCursor = dataStart_;
    // Only the first file marks where file data starts.
    bool first = true;
    // A code that selects no file system leaves only the system area.
    const bool anyFileSystem = hasIso || hasUdf;
    root_->Walk([&](LDiscNode& node) {
        // Folders take no data sectors; with no file system, no file gets an extent.
        if (node.isFolder || !anyFileSystem)
            return;
        if (first)
            Mark(static_cast<uint32_t>(std::min<uint64_t>(dataCursor, kMaxSectors)), "file data");
        first = false;
        // Extents are absolute and clamped to kMaxSectors so the cast cannot wrap; an overflowing
        // layout is then rejected below.
        node.extent = static_cast<uint32_t>(std::min<uint64_t>(dataCursor + startSector, kMaxSectors));
        dataCursor += std::max<uint64_t>(1, SectorsFor(node.size));
    });
    // Two blocks of room cover rounding the data end up to a block and the closing anchor's block.
    if (dataCursor + 2 * at.block + startSector > kMaxSectors) {
        result.SetFormat(kBurnCapacityExceeded, "The compilation needs more than %llu sectors",
                         static_cast<unsigned long long>(kMaxSectors));
        return false;
    }
    dataEnd_ = static_cast<uint32_t>(dataCursor);
    // For example, dataEnd_ 1,000, startSector 0 and block 16 round up to 1,008; UDF adds a block
    // to reach 1,024 and puts the closing anchor at 1,023.
    uint32_t cursor = RoundUp(static_cast<uint64_t>(dataEnd_) + startSector, at.block) - startSector;
    if (hasUdf) {
        cursor += at.block;
        at.closingAnchor = cursor - 1;
        Mark(at.closingAnchor, "UDF closing anchor volume descriptor pointer");
        // The partition runs from its start to the end of the file data; the padding and the
        // closing anchor lie after it.
        udf_->SetPartition(at.partitionStart, dataEnd_ - at.partitionStart);
    }
    end_ = cursor;
    lastSector = startSector + end_ - 1;
    return true;
}

// Everything but the file data, in memory.
void LDiscImageWriter::WriteStructures(const Placement& at)
{
    // Sized to the whole session, so every relative sector up to end_ has room.
    structures_.Reset(end_);
    // The builders add `startSector` to what they record; file extents
    // already hold absolute sectors, so shift them back for the duration.
    root_->Walk([&](LDiscNode& node) {
        // Must stay paired with the walk that adds startSector back; a return in between would
        // leave the extents relative.
        if (!node.isFolder)
            node.extent -= startSector;
    });
    if (hasIso) {
        WriteIsoStructures(at);
        if (at.boot)
            WriteBootCatalog(at);
    }
    if (hasUdf) {
        udf_->WriteVolumeStructures(structures_, at.recognition, startSector);
        udf_->WritePartitionHead(structures_, at.partitionStart);
        // The closing anchor fills the last sector of the session.
        udf_->WriteAnchor(structures_.Take(at.closingAnchor, 1), at.closingAnchor, startSector);
    }
    root_->Walk([&](LDiscNode& node) {
        if (!node.isFolder)
            node.extent += startSector;
    });
}

// The primary and Joliet path tables, volume descriptors and directories,
// and the set terminator.
void LDiscImageWriter::WriteIsoStructures(const Placement& at)
{
    // Counts every sector from 0, including those before the session: startSector 1,000 and end_
    // 500 give 1,500.
    const uint32_t volumeSectors = lastSector + 1;
    // Both volumes' path tables, one after the other, and their directories.
    uint8_t* tables = structures_.Take(at.pathTables, at.pathSectors);
    auto table = [&](uint32_t sector) {
        return tables + static_cast<std::size_t>(sector - at.pathTables) * 2048;
    };
    // PathTableSectors counts two tables of equal size, the second written right after the first.
    const uint32_t primaryTableSectors = primary_.PathTableSectors() / 2;
    primary_.WritePathTables(table(at.pathTables), table(at.pathTables + primaryTableSectors), startSector);
    primary_.WriteDirectories(structures_, startSector);
    if (hasJoliet) {
        // Joliet's tables follow all of the primary volume's table sectors.
        const uint32_t jolietTables = at.pathTables + primary_.PathTableSectors();
        const uint32_t jolietTableSectors = joliet_.PathTableSectors() / 2;
        joliet_.WritePathTables(table(jolietTables), table(jolietTables + jolietTableSectors), startSector);
        joliet_.WriteDirectories(structures_, startSector);
        joliet_.WriteVolumeDescriptor(structures_.Take(at.svd, 1), volumeSectors, jolietTables,
                                      jolietTables + jolietTableSectors, startSector, at.now);
    }
    primary_.WriteVolumeDescriptor(structures_.Take(at.pvd, 1), volumeSectors, at.pathTables,
                                   at.pathTables + primaryTableSectors, startSector, at.now);
    uint8_t* term = structures_.Take(at.terminator, 1);
    // Type 255, the standard identifier and version 1 make the set terminator.
    term[0] = 255;
    std::memcpy(term + 1, "CD001", 5);
    term[6] = 1;
}

// The El Torito boot record, the boot catalog (validation entry and the
// initial entry) and the boot image itself.
void LDiscImageWriter::WriteBootCatalog(const Placement& at)
{
    uint8_t* record = structures_.Take(at.bootRecord, 1);
    record[0] = 0;
    std::memcpy(record + 1, "CD001", 5);
    record[6] = 1;
    std::memcpy(record + 7, "EL TORITO SPECIFICATION", 23);
    // The record points at the catalog's absolute sector.
    Put32(record + 71, at.catalog + startSector);

    uint8_t* entries = structures_.Take(at.catalog, 1);
    // Validation entry: header ID 1, platform 0, an ID string at 4 and the key bytes 0x55 0xAA at
    // 30 and 31.
    entries[0] = 1;
    entries[1] = 0;
    std::memcpy(entries + 4, "Microsoft", 9);
    entries[30] = 0x55;
    entries[31] = 0xAA;
    uint32_t sum = 0;
    // The sixteen 16-bit words are summed with the checksum word as it stands.
    for (int i = 0; i < 32; i += 2)
        sum += Get16(entries + i);
    // The checksum makes the words sum to zero modulo 0x10000: a sum of 0x1234 gives 0xEDCC.
    Put16(entries + 28, (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
    uint8_t* initial = entries + 32;
    // Initial entry: 0x88 marks it bootable, and media type 0 is no emulation.
    initial[0] = 0x88;
    initial[1] = 0;
    // Counted in 512-byte units and capped at 0xFFFF: 2,049 bytes give (2,049 + 511) / 512 = 5.
    const uint64_t virtualSectors = (bootImage_.size() + 511) / 512;
    Put16(initial + 6, static_cast<uint32_t>(std::min<uint64_t>(virtualSectors, 0xFFFF)));
    Put32(initial + 8, at.bootSector + startSector);
    if (!bootImage_.empty())
        std::memcpy(structures_.Take(at.bootSector, static_cast<uint32_t>(SectorsFor(bootImage_.size()))),
                    bootImage_.data(), bootImage_.size());
}

bool LDiscImageWriter::LaidOutSector(uint64_t sector, uint8_t* out) const
{
    // Gives false outside the laid-out session.
    if (!laidOut || sector < startSector || sector > lastSector)
        return false;
    const uint64_t relative = sector - startSector;
    const bool fileData = relative >= dataStart_ && relative < dataEnd_;
    // File data and a source image are not held in memory, so their sectors read as zeros.
    if (!fileData && sourceImagePath_.empty())
        structures_.Read(static_cast<uint32_t>(relative), out);
    else
        std::memset(out, 0, 2048);
    return true;
}

bool LDiscImageWriter::ClosingAnchor(uint32_t sector, uint8_t* out) const
{
    // Builds an anchor for any sector at or after startSector, numbered relative to the session.
    if (!laidOut || !hasUdf || !udf_ || sector < startSector)
        return false;
    udf_->WriteAnchor(out, sector - startSector, startSector);
    return true;
}

void LDiscImageWriter::CopySourceImage(LProcessContext* progress, LSectorWriter& writer)
{
    const int fd = ::open(sourceImagePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.SetFormat(kBurnFileNotFound, "%s", sourceImagePath_.c_str());
        return;
    }
    const uint32_t block = LDiscBlockSectors(mediaCode);
    // One writing unit per read.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(block) * 2048);
    uint64_t copied = 0;
    while (copied < sourceImageBytes_) {
        if (progress && progress->IsStopRequested()) {
            result.Set(kBurnUserCanceled);
            break;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), sourceImageBytes_ - copied));
        std::size_t got = 0;
        if (!ReadWhole(fd, buffer.data(), want, &got) || got != want) {
            result.SetFormat(kBurnFileNotFound, "%s could not be read", sourceImagePath_.c_str());
            break;
        }
        // A final partial chunk is zero-padded, and only the sectors it occupies are written.
        std::memset(buffer.data() + got, 0, buffer.size() - got);
        if (!writer.Write(buffer.data(), static_cast<uint32_t>(SectorsFor(got)), result))
            break;
        copied += got;
        if (progress)
            progress->Progress(static_cast<double>(copied) / static_cast<double>(sourceImageBytes_));
    }
    ::close(fd);
    if (!result.Ok())
        return;
    // Pads with zeros up to end_, which LayOutSourceImage rounded to whole blocks.
    const uint64_t written = writer.NextSector() - startSector;
    if (written < end_ && !writer.WriteZeros(end_ - written, result))
        return;
    writer.Flush(result);
}

void LDiscImageWriter::WriteImage(LProcessContext* progress, LSectorWriter& writer)
{
    result.Clear();
    // A failed or stopped layout leaves laidOut false.
    if (!laidOut) {
        result.Set(hasUdf && !hasIso ? kBurnCreateUdfFailed : kBurnCreateIsoFailed,
                   "The image was not laid out");
        return;
    }
    if (progress)
        progress->Progress(0);
    if (!sourceImagePath_.empty()) {
        CopySourceImage(progress, writer);
        return;
    }
    if (progress && !writer.Verifying())
        progress->MessageLevel(hasUdf ? "Writing UDF System Information" : "Writing Lead-in/Lead-out", 1);
    uint64_t done = 0;
    // Every sector ahead of the file data comes from memory.
    if (!structures_.WriteTo(writer, 0, dataStart_, result))
        return;
    done += dataStart_;
    if (hasIso || hasUdf) {
        // No larger than the largest file needs: small compilations stay cheap.
        uint64_t largest = 2048;
        root_->Walk([&](LDiscNode& node) {
            if (!node.isFolder)
                largest = std::max<uint64_t>(largest, SectorsFor(node.size) * 2048);
        });
        std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min<uint64_t>(largest, kTransferBytes)));
        if (!LVerifyBurn(progress, writer, buffer, *root_, done, end_, result))
            return;
    }
    LBurnResult tailResult;
    // The tail is written with its own result; a verify failure is also kept as a detail before
    // result takes the tail's outcome.
    if (end_ > dataEnd_ && !structures_.WriteTo(writer, dataEnd_, end_ - dataEnd_, tailResult)) {
        if (tailResult.code == kBurnVerifyFailed)
            result.AddDetail(kBurnVerifyFailed, tailResult.message);
        result.Set(tailResult.code, tailResult.message);
        return;
    }
    LBurnResult flushResult;
    if (!writer.Flush(flushResult)) {
        result.Set(flushResult.code, flushResult.message);
        return;
    }
    if (progress && result.Ok())
        progress->Progress(1);
}

void LDiscImageWriter::WriteImageFile(LProcessContext* progress, int fd, bool verify)
{
    // Only image-file media get a sector writer here; any other code fails with an unknown error.
    if (mediaCode != kMediaImageFile) {
        result.Clear();
        result.SetFormat(kBurnUnknownError, "No sector writer for media code %u (%s)", mediaCode,
                         LMediaTypeName(mediaCode));
        return;
    }
    LImageFileSectorWriter writer(fd, LDiscBlockSectors(mediaCode), verify, startSector);
    WriteImage(progress, writer);
}

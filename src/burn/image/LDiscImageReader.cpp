/*
 * Reads a disc image back through a sector callback and rebuilds its file tree, as ISO 9660 (plain
 * or Joliet) or as UDF. It checks the structures on the way and fails with a message at the first
 * inconsistency. ReadIso finds the volume descriptor, walks the directories recursively into
 * LDiscImageEntry trees, then checks the path tables against the folders found. ReadUdf reads the
 * volume descriptor sequence and finds where file entries live; ReadUdfEntry and ReadUdfFolder
 * then recurse through the tree. Both walks bound depth, entry count and directory size, and keep
 * the folders on the current path to reject loops. volumeLabel, volumeSectors, bootCatalogSector
 * and udfRevision are set as side effects.
 */
#include "burn/image/LDiscImageReader.h"

#include "burn/image/LDiscBytes.h"
#include "burn/image/LUdfImageBuilder.h"

#include <map>
#include <numeric>
#include <set>

using namespace disc;

namespace {

// Limits that keep a damaged image from recursing, allocating or looping without bound: tree
// depth, bytes of one directory, and entries counted over a whole walk.
constexpr int kMaxDepth = 256;
constexpr uint64_t kMaxDirectoryBytes = 64ull * 1024 * 1024;
constexpr std::size_t kMaxEntries = 1000000;

std::string Utf16BeToUtf8(const uint8_t* p, std::size_t bytes)
{
    std::string out;
    out.reserve(bytes / 2 * 3); // UTF-8 takes at most three bytes per unit
    // A trailing odd byte is dropped. A high surrogate without a following low one is encoded on
    // its own, as three bytes.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        char32_t c = Get16Be(p + i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes) {
            const char32_t low = Get16Be(p + i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 combine to 0x1F600, which is written as four bytes.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Checks a UDF tag: identifier, checksum, CRC over what lies in `available`
// bytes, and location.
bool CheckTag(const uint8_t* p, std::size_t available, uint16_t tagId, uint32_t location, std::string* error)
{
    if (available < 16) {
        *error = "UDF descriptor cut short";
        return false;
    }
    // Summed by the standard library, whose loops the fuzz build traces no
    // comparisons of: every tag of an image read back is summed.
    const uint32_t sum = std::accumulate(p, p + 16, 0u) - static_cast<uint32_t>(p[4]);
    // The checksum is the low 8 bits of the sum of the 16 header bytes without byte 4, compared
    // with byte 4. It is checked before the identifier.
    if (static_cast<uint8_t>(sum) != p[4]) {
        *error = "UDF tag checksum wrong for tag " + std::to_string(Get16(p));
        return false;
    }
    if (Get16(p) != tagId) {
        *error = "UDF tag " + std::to_string(Get16(p)) + " where " + std::to_string(tagId) + " was expected";
        return false;
    }
    const uint32_t crcLength = Get16(p + 10);
    // The CRC covers crcLength bytes after the 16-byte header, and all of them must lie within
    // `available`.
    if (16 + static_cast<std::size_t>(crcLength) > available) {
        *error = "UDF descriptor CRC length past its data";
        return false;
    }
    if (LUdfCrc(p + 16, crcLength) != Get16(p + 8)) {
        *error = "UDF descriptor CRC wrong for tag " + std::to_string(tagId);
        return false;
    }
    // Compared with the caller's expected location: an absolute sector for volume descriptors, a
    // partition-relative block for file entries and identifiers.
    if (Get32(p + 12) != location) {
        *error = "UDF tag location " + std::to_string(Get32(p + 12)) + " at " + std::to_string(location);
        return false;
    }
    return true;
}

} // namespace

LDiscImageReader::LDiscImageReader(ReadSector read) : read_(std::move(read)) {}

bool LDiscImageReader::Sector(uint64_t sector, uint8_t* out, std::string* error)
{
    if (!read_(sector, out)) {
        *error = "cannot read sector " + std::to_string(sector);
        return false;
    }
    return true;
}

bool LDiscImageReader::Bytes(uint64_t sector, uint64_t length, std::vector<uint8_t>* out, std::string* error)
{
    if (length > kMaxDirectoryBytes) {
        *error = "directory too large";
        return false;
    }
    // Grown sector by sector: a damaged length fails at the first sector
    // that cannot be read, before any large allocation. Each sector is read
    // straight into its place (a copy per sector less).
    out->clear();
    // Example: length 5000 reads three sectors (6144 bytes) and then trims to 5000. Length 0 reads
    // nothing and leaves `out` empty.
    for (uint64_t i = 0; i < SectorsFor(length); ++i) {
        const std::size_t at = out->size();
        out->resize(at + 2048);
        if (!Sector(sector + i, out->data() + at, error)) {
            // On a failed read, `out` keeps only the sectors read so far.
            out->resize(at);
            return false;
        }
    }
    out->resize(length);
    return true;
}

// What a walk of an ISO 9660 tree found and where it stands.
struct LDiscImageReader::IsoWalk
{
    bool joliet = false;
    // Directories found by walking the tree, by sector: (parent sector, name).
    std::map<uint32_t, std::pair<uint32_t, std::string>> folders;
    // Holds only the sectors of folders on the current path. Each is erased when its walk returns,
    // so a folder reached from two places is not taken as a loop.
    std::set<uint32_t> visiting;
    // Counts records other than "." and ".." over the whole walk, against kMaxEntries.
    std::size_t entries = 0;

    std::string DecodeName(const uint8_t* id, std::size_t length) const
    {
        std::string name =
            joliet ? Utf16BeToUtf8(id, length) : std::string(reinterpret_cast<const char*>(id), length);
        if (name.size() >= 2 && name.compare(name.size() - 2, 2, ";1") == 0)
            name.resize(name.size() - 2);
        return name;
    }
};

// Where a UDF volume keeps its partition and its file entries.
struct LDiscImageReader::UdfVolume
{
    uint32_t partitionStart = 0;
    uint32_t fsdBlock = 0;
    uint16_t fsdPartition = 0;
    bool metadata = false;
    uint32_t metadataFile = 0;
    // Blocks of the partition that holds the entries: the physical one, or
    // the metadata partition through its metadata file.
    uint64_t entryBase = 0;
    std::size_t entries = 0;
    std::set<uint64_t> visiting;

    // Partition reference 1 means the metadata partition only when the volume has one; any other
    // reference reads the physical partition. Example: partitionStart 257, partition 0 and block
    // 10 give sector 267.
    uint64_t EntrySector(uint16_t partition, uint32_t block) const
    {
        return (metadata && partition == 1 ? entryBase : partitionStart) + block;
    }
};

bool LDiscImageReader::ReadIso(bool joliet, LDiscImageEntry* root, std::string* error)
{
    uint8_t vd[2048];
    if (!FindIsoDescriptor(joliet, vd, error))
        return false;
    volumeSectors = Get32(vd + 80);
    volumeLabel = joliet ? Utf16BeToUtf8(vd + 40, 32) : std::string(reinterpret_cast<char*>(vd + 40), 32);
    while (!volumeLabel.empty() && (volumeLabel.back() == ' ' || volumeLabel.back() == '\0'))
        volumeLabel.pop_back();
    // The walk below assumes 2048-byte blocks and a 34-byte root record.
    if (Get16(vd + 128) != 2048 || vd[156] != 34) {
        *error = "unexpected block size or root record";
        return false;
    }
    IsoWalk walk;
    walk.joliet = joliet;
    *root = LDiscImageEntry{};
    root->folder = true;
    const uint32_t rootSector = Get32(vd + 156 + 2);
    // The root is its own parent with an empty name, which is what CheckPathTables expects of the
    // first path-table record.
    walk.folders[rootSector] = {rootSector, ""};
    if (!WalkIsoDirectory(walk, rootSector, Get32(vd + 156 + 10), rootSector, root, 0, error))
        return false;
    return CheckPathTables(walk, vd, error);
}

// The primary (or Joliet) volume descriptor of the set into `vd`, noting an
// El Torito boot record on the way.
bool LDiscImageReader::FindIsoDescriptor(bool joliet, uint8_t* vd, std::string* error)
{
    uint8_t chosen[2048];
    bool found = false;
    // Reset first, so an image without a boot record reports 0 even after an earlier read.
    bootCatalogSector = 0;
    // Descriptors are read from sector 16 until type 255 ends the set, at most 64 of them. Every
    // one before the end must carry the CD001 identifier.
    for (uint32_t sector = 16; sector < 16 + 64; ++sector) {
        if (!Sector(sector, vd, error))
            return false;
        if (std::memcmp(vd + 1, "CD001", 5) != 0) {
            *error = "no volume descriptor at sector " + std::to_string(sector);
            return false;
        }
        if (vd[0] == 255)
            break;
        if (vd[0] == 0 && std::memcmp(vd + 7, "EL TORITO SPECIFICATION", 23) == 0)
            bootCatalogSector = Get32(vd + 71);
        // The first matching descriptor is kept. A Joliet one is recognised by the bytes %/E at
        // offset 88.
        if (!found && ((!joliet && vd[0] == 1) ||
                       (joliet && vd[0] == 2 && vd[88] == '%' && vd[89] == '/' && vd[90] == 'E'))) {
            std::memcpy(chosen, vd, sizeof chosen);
            found = true;
        }
    }
    if (!found) {
        *error = joliet ? "no Joliet volume descriptor" : "no primary volume descriptor";
        return false;
    }
    std::memcpy(vd, chosen, sizeof chosen);
    return true;
}

bool LDiscImageReader::WalkIsoDirectory(IsoWalk& walk, uint32_t sector, uint32_t size, uint32_t parentSector,
                                        LDiscImageEntry* folder, int depth, std::string* error)
{
    if (depth > kMaxDepth || !walk.visiting.insert(sector).second) {
        *error = "directory loop or too deep at sector " + std::to_string(sector);
        return false;
    }
    std::vector<uint8_t> data;
    if (!Bytes(sector, size, &data, error))
        return false;
    std::size_t offset = 0;
    int index = 0;
    LDiscImageEntry* pending = nullptr; // a file whose extents continue
    while (offset < data.size()) {
        const uint8_t length = data[offset];
        if (length == 0) {
            // A zero length byte means the rest of this sector is unused. Example: offset 3000
            // jumps to 4096.
            offset = (offset / 2048 + 1) * 2048;
            continue;
        }
        // A record must be at least 34 bytes, stay inside the data and inside its own sector, and
        // hold its whole name.
        if (length < 34 || offset + length > data.size() || offset % 2048 + length > 2048 ||
            33u + data[offset + 32] > length) {
            *error = "bad directory record in sector " + std::to_string(sector + offset / 2048);
            return false;
        }
        const uint8_t* record = data.data() + offset;
        const uint32_t extent = Get32(record + 2);
        const uint32_t dataLength = Get32(record + 10);
        const uint8_t flags = record[25];
        // Extent and length are stored in both byte orders, and the two copies must agree.
        if (Get32Be(record + 6) != extent || Get32Be(record + 14) != dataLength) {
            *error = "directory record byte orders disagree";
            return false;
        }
        // The first two records must be "." (name byte 0) pointing at this directory and ".."
        // (name byte 1) pointing at the parent. For the root, both point at the root.
        if (index == 0 || index == 1) {
            const uint32_t expected = index == 0 ? sector : parentSector;
            if (record[32] != 1 || record[33] != index || extent != expected) {
                *error = "bad \".\" or \"..\" record in sector " + std::to_string(sector);
                return false;
            }
        } else if (++walk.entries > kMaxEntries) {
            *error = "too many entries";
            return false;
        } else {
            std::string name = walk.DecodeName(record + 33, record[32]);
            // Flag 0x80 means the same file continues in the next record. Its extent and length
            // are added to the pending entry, and any other name before the last record is an
            // error.
            if (pending != nullptr && pending->name == name) {
                pending->extents.emplace_back(extent, dataLength);
                pending->size += dataLength;
            } else {
                if (pending != nullptr) {
                    *error = "multi-extent file " + pending->name + " ends without its last record";
                    return false;
                }
                LDiscImageEntry entry;
                entry.folder = (flags & 2) != 0;
                entry.size = dataLength;
                // Registered under its extent before the recursion, with this sector as parent,
                // for the path-table check.
                if (entry.folder)
                    walk.folders[extent] = {sector, name};
                entry.name = std::move(name);
                if (entry.folder) {
                    if (!WalkIsoDirectory(walk, extent, dataLength, sector, &entry, depth + 1, error))
                        return false;
                } else {
                    entry.extents.emplace_back(extent, dataLength);
                }
                folder->children.push_back(std::move(entry));
            }
            // pending points at the child just pushed. No push happens while it is set, because
            // the next record either continues it or fails.
            pending = (flags & 0x80) ? &folder->children.back() : nullptr;
        }
        ++index;
        offset += length;
    }
    if (pending != nullptr) {
        *error = "multi-extent file " + pending->name + " ends without its last record";
        return false;
    }
    walk.visiting.erase(sector);
    return true;
}

// The path tables list exactly the folders found, each with its parent.
bool LDiscImageReader::CheckPathTables(const IsoWalk& walk, const uint8_t* vd, std::string* error)
{
    // The L table is little-endian at offset 140 and the M table big-endian at 148. Both are
    // tableBytes long and are read in step, so each record is compared with its twin.
    const uint32_t tableBytes = Get32(vd + 132);
    std::vector<uint8_t> lTable, mTable;
    if (!Bytes(Get32(vd + 140), tableBytes, &lTable, error) ||
        !Bytes(Get32Be(vd + 148), tableBytes, &mTable, error))
        return false;
    std::vector<uint32_t> numbered;
    std::size_t offset = 0;
    while (offset < lTable.size()) {
        const uint8_t length = lTable[offset];
        if (length == 0 || offset + 8 + length > lTable.size()) {
            *error = "bad path table record";
            return false;
        }
        const uint32_t extent = Get32(lTable.data() + offset + 2);
        const uint32_t parent = Get16(lTable.data() + offset + 6);
        if (Get32Be(mTable.data() + offset + 2) != extent || Get16Be(mTable.data() + offset + 6) != parent) {
            *error = "L and M path tables disagree";
            return false;
        }
        // Parent numbers are 1-based positions of earlier records. The first record (the root)
        // must name 1, and each later one a record already read, so parents come before children.
        if (parent == 0 || parent > numbered.size() + (numbered.empty() ? 1 : 0)) {
            *error = "path table parent number out of order";
            return false;
        }
        auto it = walk.folders.find(extent);
        if (it == walk.folders.end()) {
            *error = "path table names a folder no directory holds";
            return false;
        }
        // The first record's parent is itself, matching how ReadIso registered the root.
        const uint32_t parentSector = numbered.empty() ? extent : numbered[parent - 1];
        const std::string name = numbered.empty() ? "" : walk.DecodeName(lTable.data() + offset + 8, length);
        if (it->second.first != parentSector || it->second.second != name) {
            *error = "path table record for \"" + name + "\" disagrees with the directories";
            return false;
        }
        numbered.push_back(extent);
        // Records are padded to an even length. Example: a 5-byte name takes 8 + 5 + 1 = 14 bytes.
        offset += 8 + length + (length % 2);
    }
    if (numbered.size() != walk.folders.size()) {
        *error = "path table holds " + std::to_string(numbered.size()) + " folders, the directories " +
                 std::to_string(walk.folders.size());
        return false;
    }
    return true;
}

bool LDiscImageReader::ReadUdf(LDiscImageEntry* root, std::string* error)
{
    UdfVolume volume;
    if (!ReadUdfVolume(volume, error) || !FindUdfEntries(volume, error))
        return false;
    uint8_t sector[2048];
    // The file set descriptor is found through EntrySector, so on a metadata volume it is read
    // from the metadata partition. Its tag location is the partition-relative block.
    if (!Sector(volume.EntrySector(volume.fsdPartition, volume.fsdBlock), sector, error) ||
        !CheckTag(sector, 2048, 256, volume.fsdBlock, error))
        return false;
    // The root's block and partition are read from the descriptor's field at offset 400.
    const uint32_t rootBlock = Get32(sector + 400 + 4);
    const uint16_t rootPartition = static_cast<uint16_t>(Get16(sector + 400 + 8));
    *root = LDiscImageEntry{};
    return ReadUdfEntry(volume, rootPartition, rootBlock, root, 0, error);
}

// The main volume descriptor sequence: the partition, the logical volume
// (label, file set descriptor) and its partition maps.
bool LDiscImageReader::ReadUdfVolume(UdfVolume& volume, std::string* error)
{
    uint8_t sector[2048];
    // The volume is found through sector 256, whose descriptor gives the length and start of the
    // main descriptor sequence.
    if (!Sector(256, sector, error) || !CheckTag(sector, 2048, 2, 256, error))
        return false;
    const uint32_t mainLength = Get32(sector + 16);
    const uint32_t mainStart = Get32(sector + 20);
    bool havePartition = false, haveVolume = false;
    // At most 64 sectors are read. Tag 8 ends the sequence and is not checked; any other tag is
    // checked against its own number and sector, and a later descriptor with the same tag replaces
    // an earlier one.
    for (uint32_t i = 0; i < mainLength / 2048 && i < 64; ++i) {
        if (!Sector(mainStart + i, sector, error))
            return false;
        const uint16_t tag = Get16(sector);
        if (tag == 8)
            break;
        if (!CheckTag(sector, 2048, tag, mainStart + i, error))
            return false;
        if (tag == 5) {
            volume.partitionStart = Get32(sector + 188);
            havePartition = true;
        } else if (tag == 6) {
            haveVolume = true;
            // Only a label stored with compression byte 16 is decoded, as UTF-16, with the field's
            // last byte giving its length including that compression byte. Any other form leaves
            // the label empty.
            volumeLabel = sector[84] == 16
                              ? Utf16BeToUtf8(sector + 85, sector[84 + 127] > 0 ? sector[84 + 127] - 1 : 0)
                              : std::string();
            volume.fsdBlock = Get32(sector + 252);
            volume.fsdPartition = static_cast<uint16_t>(Get16(sector + 256));
            const uint32_t maps = Get32(sector + 268);
            const uint32_t mapLength = Get32(sector + 264);
            // The maps must fit in the sector after offset 440, so at most 1608 bytes.
            if (mapLength > 2048 - 440) {
                *error = "partition maps too long";
                return false;
            }
            uint32_t offset = 440;
            // Stops after `maps` maps, at a zero length, or at the end of mapLength. A type 2 map
            // with the metadata identifier turns on the metadata partition and gives the metadata
            // file's block.
            for (uint32_t m = 0; m < maps && offset + 2 <= 440 + mapLength; ++m) {
                const uint8_t type = sector[offset];
                const uint8_t length = sector[offset + 1];
                if (length == 0)
                    break;
                if (type == 2 && offset + 64 <= 2048 &&
                    std::memcmp(sector + offset + 5, "*UDF Metadata Partition", 23) == 0) {
                    volume.metadata = true;
                    volume.metadataFile = Get32(sector + offset + 40);
                }
                offset += length;
            }
        }
    }
    if (!havePartition || !haveVolume) {
        *error = "no UDF partition or logical volume descriptor";
        return false;
    }
    return true;
}

// Where the file entries lie: through the metadata file (UDF 2.50) or
// straight in the partition (1.02).
bool LDiscImageReader::FindUdfEntries(UdfVolume& volume, std::string* error)
{
    volume.entryBase = volume.partitionStart;
    // Without a metadata map, the entries are in the physical partition and the revision is taken
    // as 0x102.
    if (!volume.metadata) {
        udfRevision = 0x102;
        return true;
    }
    uint8_t sector[2048];
    if (!Sector(volume.partitionStart + static_cast<uint64_t>(volume.metadataFile), sector, error) ||
        !CheckTag(sector, 2048, 266, volume.metadataFile, error))
        return false;
    // The metadata file entry must have no extended attributes, at least one 8-byte allocation
    // descriptor, and a file type of 250. Its first descriptor's position becomes the start of the
    // metadata partition.
    if (Get32(sector + 208) != 0 || Get32(sector + 212) < 8 || sector[16 + 11] != 250) {
        *error = "unexpected metadata file entry";
        return false;
    }
    volume.entryBase = volume.partitionStart + static_cast<uint64_t>(Get32(sector + 216 + 4));
    udfRevision = 0x250;
    return true;
}

// One file entry and its allocation; a folder's children after it.
bool LDiscImageReader::ReadUdfEntry(UdfVolume& volume, uint16_t partition, uint32_t block,
                                    LDiscImageEntry* entry, int depth, std::string* error)
{
    if (depth > kMaxDepth || ++volume.entries > kMaxEntries) {
        *error = "UDF tree too deep or too large";
        return false;
    }
    uint8_t fe[2048];
    const uint64_t where = volume.EntrySector(partition, block);
    if (!Sector(where, fe, error))
        return false;
    const uint16_t tag = Get16(fe);
    // Tag 261 is the plain form with a 176-byte header and 266 the extended one with 216. Both lie
    // in one sector at a partition-relative location.
    if (tag != 261 && tag != 266) {
        *error = "no file entry at block " + std::to_string(block);
        return false;
    }
    if (!CheckTag(fe, 2048, tag, block, error))
        return false;
    const bool extended = tag == 266;
    const uint32_t header = extended ? 216 : 176;
    const uint32_t eaLength = Get32(fe + header - 8);
    const uint32_t adLength = Get32(fe + header - 4);
    // Extended attributes and allocation descriptors follow the header and must end within the
    // sector.
    if (static_cast<uint64_t>(header) + eaLength + adLength > 2048) {
        *error = "file entry allocation past its sector";
        return false;
    }
    const uint8_t fileType = fe[16 + 11];
    // The low three flag bits choose the descriptor form: 0 gives 8-byte descriptors in the
    // entry's own partition, 1 gives 16-byte ones that name their partition. Other forms are
    // refused before the loop reads anything.
    const uint32_t adType = Get16(fe + 16 + 18) & 7;
    entry->folder = fileType == 4;
    entry->size = Get64(fe + 56);
    const uint8_t* ads = fe + header + eaLength;
    uint64_t total = 0;
    const uint32_t step = adType == 0 ? 8 : 16;
    if (adType > 1) {
        *error = "unexpected allocation descriptor type";
        return false;
    }
    for (uint32_t offset = 0; offset + step <= adLength; offset += step) {
        // The top two bits of the length word are masked off, and a zero length ends the list.
        const uint32_t length = Get32(ads + offset) & 0x3FFFFFFF;
        const uint32_t position = Get32(ads + offset + 4);
        const uint16_t adPartition = adType == 0 ? partition : static_cast<uint16_t>(Get16(ads + offset + 8));
        if (length == 0)
            break;
        // Extents are stored as absolute sectors, so readers of the tree need no partition
        // information.
        entry->extents.emplace_back(volume.EntrySector(adPartition, position), length);
        total += length;
    }
    // Example: descriptors of 4096 and 100 bytes give 4196, which must equal the recorded size.
    if (total != entry->size) {
        *error =
            "allocation of " + std::to_string(total) + " bytes for a size of " + std::to_string(entry->size);
        return false;
    }
    // An empty file gets one (0, 0) extent, so every entry read has at least one extent.
    if (entry->extents.empty() && entry->size == 0)
        entry->extents.emplace_back(0, 0);
    if (!entry->folder)
        return true;
    return ReadUdfFolder(volume, partition, where, entry, depth, error);
}

// The file identifiers of a folder, each child read in turn.
bool LDiscImageReader::ReadUdfFolder(UdfVolume& volume, uint16_t partition, uint64_t where,
                                     LDiscImageEntry* entry, int depth, std::string* error)
{
    // Keyed by the entry's sector and erased again on return, so only folders on the current path
    // count.
    if (!volume.visiting.insert(where).second) {
        *error = "UDF folder loop";
        return false;
    }
    // The first extent is read in place: a folder mostly has only that one.
    std::vector<uint8_t> data;
    std::vector<uint8_t> piece;
    for (std::size_t i = 0; i < entry->extents.size(); ++i) {
        const auto& [start, length] = entry->extents[i];
        if (!Bytes(start, length, i == 0 ? &data : &piece, error))
            return false;
        if (i > 0)
            data.insert(data.end(), piece.begin(), piece.end());
    }
    // The first extent's block relative to the partition start, from which each identifier's
    // expected tag location is counted. Example: the identifier at offset 2100 of a folder
    // starting at block 40 must say 41.
    const uint64_t firstBlock =
        entry->extents.empty() ? 0 : entry->extents[0].first - volume.EntrySector(partition, 0);
    std::size_t offset = 0;
    while (offset + 38 <= data.size()) {
        const uint8_t* fid = data.data() + offset;
        const uint8_t nameLength = fid[19];
        const uint32_t useLength = Get16(fid + 36);
        // Identifiers are padded to a multiple of 4. Example: an 11-byte name and no
        // implementation use give 49, rounded to 52.
        const std::size_t length = (38 + nameLength + useLength + 3) / 4 * 4;
        if (offset + 38 + nameLength + useLength > data.size() ||
            !CheckTag(fid, data.size() - offset, 257, static_cast<uint32_t>(firstBlock + offset / 2048),
                      error))
            return false;
        const uint8_t characteristics = fid[18];
        // Identifiers with characteristic bit 8 set (the parent entry in UDF) are skipped. The
        // name is UTF-16 for compression 16, the bytes as read for 8, and empty otherwise.
        if ((characteristics & 8) == 0) {
            const uint8_t* id = fid + 38 + useLength;
            LDiscImageEntry child;
            if (nameLength > 0 && id[0] == 16)
                child.name = Utf16BeToUtf8(id + 1, nameLength - 1u);
            else if (nameLength > 0 && id[0] == 8)
                for (uint8_t i = 1; i < nameLength; ++i)
                    child.name += static_cast<char>(id[i]); // Latin-1 subset as read
            // The child's block and partition come from the identifier at offsets 24 and 28, and
            // the child is read one level deeper.
            if (!ReadUdfEntry(volume, static_cast<uint16_t>(Get16(fid + 28)), Get32(fid + 24), &child,
                              depth + 1, error))
                return false;
            // The identifier's directory bit (2) must agree with the file type of the entry it
            // leads to.
            if (child.folder != ((characteristics & 2) != 0)) {
                *error = "file identifier and entry disagree on " + child.name;
                return false;
            }
            entry->children.push_back(std::move(child));
        }
        offset += length;
    }
    volume.visiting.erase(where);
    return true;
}

/*
 * Turns a compilation tree into the UDF side of an image: Mirror copies the tree into LUdfEntry
 * records with unique names and IDs, SetCompilation lays their entries and identifiers out in an
 * entry space, and the Write methods fill sectors of an LSectorArea with descriptors that each end
 * in LUdfFinishTag. SetCompilation must run first, since it sets the counts, the next unique ID
 * and every entry's block, and SetPartition must run before WriteVolumeStructures and
 * WritePartitionHead, which read the partition's start and size. The revision picks the layout:
 * from 0x200 descriptor version 3 and NSR03, from 0x250 extended file entries, long allocation
 * descriptors and a metadata partition holding the entry space.
 */
#include "burn/image/LUdfImageBuilder.h"

#include "burn/image/LDiscBytes.h"
#include "burn/unicode/LNfc.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>

using namespace disc;

namespace {

// Stamped in every implementation field; PutRegid keeps at most 23 bytes of it.
constexpr const char* kImplementationId = "*Pyrocastelle";
// Bound on the numeric suffixes Mirror tries for a clashing name before it fails with
// kBurnCreateUdfFailed.
constexpr unsigned kMaxVariants = 10000000;
// Extended attribute space of every entry: a 24-byte header, a 52-byte attribute at 24 and a
// 56-byte one at 76, so 24 + 52 + 56 = 132.
constexpr uint32_t kEaLength = 132;

// E.g. revision 0x150 gives 2, 0x200 and 0x250 give 3.
uint16_t DescriptorVersion(uint16_t revision)
{
    return revision >= 0x200 ? 3 : 2;
}

// A 32-byte field: byte 0 stays zero, the identifier starts at 1, and only with `suffix` do the
// revision (24) and domain flags (26) go in; otherwise bytes 24 to 31 stay zero.
void PutRegid(uint8_t* p, const char* identifier, uint16_t revision = 0, uint8_t domainFlags = 0,
              bool suffix = false)
{
    std::memset(p, 0, 32);
    std::memcpy(p + 1, identifier, std::min<std::size_t>(std::strlen(identifier), 23));
    if (suffix) {
        Put16(p + 24, revision);
        p[26] = domainFlags;
    }
}

// The 23 bytes copied are the whole name without its terminator; the type byte at 0 stays zero.
void PutCharspec(uint8_t* p)
{
    std::memset(p, 0, 64);
    std::memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

// Twelve bytes; the centiseconds and the finer fields at 9 to 11 are left zero.
void PutTimestamp(uint8_t* p, time_t when)
{
    const std::tm fields = UtcFields(when);
    // Type 1 (local time) with an offset of 0: the fields are UTC.
    Put16(p, 0x1000);
    Put16(p + 2, static_cast<uint32_t>(fields.tm_year + 1900));
    p[4] = static_cast<uint8_t>(fields.tm_mon + 1);
    p[5] = static_cast<uint8_t>(fields.tm_mday);
    p[6] = static_cast<uint8_t>(fields.tm_hour);
    p[7] = static_cast<uint8_t>(fields.tm_min);
    p[8] = static_cast<uint8_t>(fields.tm_sec);
    p[9] = p[10] = p[11] = 0;
}

// A 16-bit dstring in a field of `size` bytes.
void PutDString(uint8_t* p, std::size_t size, const std::string& text)
{
    // Text that yields no units leaves the whole field zero, with no compression byte. For size 32
    // at most (32 - 2) / 2 = 15 units fit; "ABC" gives byte 0 = 16, three big-endian units and a
    // last byte of 1 + 2 * 3 = 7.
    std::memset(p, 0, size);
    const std::u16string units = LUdfName(text, (size - 2) / 2);
    if (units.empty())
        return;
    p[0] = 16;
    for (std::size_t i = 0; i < units.size(); ++i)
        Put16Be(p + 1 + 2 * i, units[i]);
    p[size - 1] = static_cast<uint8_t>(1 + 2 * units.size());
}

// Sixteen bytes; the memset clears the six implementation-use bytes, of which the two flag bytes
// stay zero and the last four take the ID.
void PutLongAd(uint8_t* p, uint32_t length, uint32_t block, uint16_t partition, uint32_t uniqueId = 0)
{
    Put32(p, length);
    Put32(p + 4, block);
    Put16(p + 8, partition);
    std::memset(p + 10, 0, 6);
    Put32(p + 12, uniqueId); // UDF unique ID in the implementation-use bytes (after 2 flag bytes)
}

void PutShortAd(uint8_t* p, uint32_t length, uint32_t position)
{
    Put32(p, length);
    Put32(p + 4, position);
}

// Twenty bytes: strategy, one entry, the file type at 11 and the flags at 18; every other field,
// the parent ICB included, stays zero.
void PutIcbTag(uint8_t* p, uint8_t fileType, uint16_t flags)
{
    std::memset(p, 0, 20);
    Put16(p + 4, 4); // strategy 4
    Put16(p + 8, 1); // one entry
    p[11] = fileType;
    Put16(p + 18, flags);
}

// The header's tag is finished before the attributes go in, which is sound because its CRC covers
// only bytes 16 to 23, the two locations. Each attribute's checksum, at 48, is the sum of its
// first 48 bytes taken modulo 65536.
void PutExtendedAttributes(uint8_t* p, uint16_t revision, uint16_t version, uint32_t location)
{
    std::memset(p, 0, kEaLength);
    Put32(p + 16, 24);        // implementation attributes follow the header
    Put32(p + 20, kEaLength); // no application attributes
    LUdfFinishTag(p, 262, version, location, 24);
    uint8_t* free = p + 24;
    Put32(free, 2048);
    free[4] = 1;
    Put32(free + 8, 52);
    Put32(free + 12, 4);
    PutRegid(free + 16, "*UDF FreeEASpace", revision, 0, true);
    uint8_t* cgms = p + 76;
    Put32(cgms, 2048);
    cgms[4] = 1;
    Put32(cgms + 8, 56);
    Put32(cgms + 12, 8);
    PutRegid(cgms + 16, "*UDF DVD CGMS Info", revision, 0, true);
    // Summed by the standard library, whose loops the fuzz build traces no
    // comparisons of: every file entry carries these.
    for (uint8_t* attribute : {free, cgms})
        Put16(attribute + 48, std::accumulate(attribute, attribute + 48, 0u) & 0xFFFF);
}

// A file identifier's 38 fixed bytes plus the name (a compression byte and two bytes per unit),
// rounded up to four. The empty parent name gives 38, so 40; a five-unit name gives 38 + 11 = 49,
// so 52.
uint32_t IdentifierLength(std::size_t nameUnits)
{
    const uint32_t nameBytes = nameUnits == 0 ? 0 : static_cast<uint32_t>(1 + 2 * nameUnits);
    return (38 + nameBytes + 3) / 4 * 4;
}

} // namespace

// The body must be complete before this call, for the CRC over bytes 16 to `size` is taken here; a
// later write into those bytes leaves the tag wrong. The checksum comes last because it sums the
// other fifteen tag bytes.
void LUdfFinishTag(uint8_t* descriptor, uint16_t tagId, uint16_t version, uint32_t location, std::size_t size)
{
    Put16(descriptor, tagId);
    Put16(descriptor + 2, version);
    descriptor[4] = 0;
    descriptor[5] = 0;
    Put16(descriptor + 6, 1);
    Put16(descriptor + 8, LUdfCrc(descriptor + 16, size - 16));
    Put16(descriptor + 10, static_cast<uint32_t>(size - 16));
    Put32(descriptor + 12, location);
    // Byte 4, the checksum itself, is still 0 here.
    descriptor[4] = static_cast<uint8_t>(std::accumulate(descriptor, descriptor + 16, 0u));
}

// The loop stops once the output passes `units`, so it can overshoot by one unit or two (a
// surrogate pair); the cut then drops a high surrogate left at the end. With units = 3 and "ab"
// followed by an emoji the output is a, b, high, low; out[2] is high, so two units stay. Surrogate
// code points and values past U+10FFFF become U+FFFD.
std::u16string LUdfName(const std::string& utf8, std::size_t units)
{
    // Straight from UTF-8 (ill-formed bytes as U+FFFD, one each) to UTF-16,
    // and cut in place: a name costs one string, not three.
    std::u16string out;
    out.reserve(std::min(utf8.size(), units + 1));
    for (std::size_t i = 0; i < utf8.size() && out.size() <= units;) {
        char32_t c = 0;
        const int length = LUtf8DecodeOne(utf8.data() + i, utf8.size() - i, &c);
        if (length <= 0) {
            c = kUnicodeReplacement;
            ++i;
        } else {
            i += static_cast<std::size_t>(length);
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    if (out.size() > units) {
        const bool highSurrogate = units > 0 && out[units - 1] >= 0xD800 && out[units - 1] <= 0xDBFF;
        out.resize(highSurrogate ? units - 1 : units);
    }
    return out;
}

// No UTF-8 byte yields more than one unit (four bytes give at most a pair, an ill-formed byte
// one), so passing the byte count as the limit never cuts here. An extension is kept only when its
// dot is not first and it runs to at most 16 units, dot included.
std::u16string LUdfFileName(const std::string& utf8)
{
    // A name too long for an identifier gives way in its title: cut at the
    // end it would lose its extension, and a track burnt as "....wav" would
    // come back from the disc as a file no player takes for sound.
    constexpr std::size_t kExtensionUnits = 16;
    std::u16string name = LUdfName(utf8, utf8.size());
    if (name.size() <= kUdfMaxNameUnits)
        return name;
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0 || name.size() - dot > kExtensionUnits)
        return LCutUtf16Units(name, kUdfMaxNameUnits);
    const std::u16string extension = name.substr(dot);
    return LCutUtf16Units(name.substr(0, dot), kUdfMaxNameUnits - extension.size()) + extension;
}

LUdfImageBuilder::LUdfImageBuilder(uint16_t revision) : revision_(revision), recorded_(::time(nullptr)) {}

// Children are visited in the order of from->children and numbered before their own children, so
// unique IDs follow a depth-first pre-order. Matching is by exact code units: names that differ
// only in case both stand.
bool LUdfImageBuilder::Mirror(LDiscNode* from, LUdfEntry* to, LBurnResult& result)
{
    // Views of the names given so far, sorted: each lives in its entry,
    // whose place never moves. One block for the folder, where a set took a
    // node per child.
    std::vector<std::u16string_view> taken;
    taken.reserve(from->children.size());
    to->children.reserve(from->children.size());
    const auto isTaken = [&taken](std::u16string_view name) {
        return std::binary_search(taken.begin(), taken.end(), name);
    };
    for (auto& [key, child] : from->children) {
        auto entry = std::make_unique<LUdfEntry>();
        entry->node = child.get();
        entry->parent = to;
        entry->folder = child->isFolder;
        entry->uniqueId = nextUniqueId_++;
        std::u16string name = LUdfFileName(LDiscComponentName(child->name));
        if (isTaken(name)) {
            // Names cut to the UDF limit can meet: number them like the
            // compilation does, within the limit.
            const std::size_t dot = name.rfind(u'.');
            // A name with no dot, or whose only dot is first, is numbered at its end: "song.mp3"
            // taken gives "song2.mp3", then "song3.mp3"; ".profile" gives ".profile2".
            std::u16string title = (dot == std::u16string::npos || dot == 0) ? name : name.substr(0, dot);
            std::u16string extension = (dot == std::u16string::npos || dot == 0) ? u"" : name.substr(dot);
            extension = LCutUtf16Units(extension, 16);
            bool found = false;
            // The title is cut so that title, number and extension together stay within
            // kUdfMaxNameUnits.
            for (unsigned n = 2; n < kMaxVariants && !found; ++n) {
                std::u16string number;
                for (char c : std::to_string(n))
                    number.push_back(static_cast<char16_t>(c));
                const std::u16string candidate =
                    LCutUtf16Units(title, kUdfMaxNameUnits - number.size() - extension.size()) + number +
                    extension;
                if (!isTaken(candidate)) {
                    name = candidate;
                    found = true;
                }
            }
            // Reached only after every number from 2 up to kMaxVariants - 1 is taken.
            if (!found) {
                result.SetFormat(kBurnCreateUdfFailed, "No free name for %s", child->name);
                return false;
            }
        }
        entry->name = std::move(name);
        const std::u16string_view given = entry->name;
        // Inserting at the upper bound keeps the vector sorted for binary_search; the view points
        // into entry->name, which this entry owns from here on.
        taken.insert(std::upper_bound(taken.begin(), taken.end(), given), given);
        if (entry->folder) {
            ++folders_;
            if (!Mirror(child.get(), entry.get(), result))
                return false;
        } else {
            ++files_;
        }
        // Added after the recursion; the entry lives on the heap, so views into its name stay
        // valid as the vector grows.
        to->children.push_back(std::move(entry));
    }
    return true;
}

// Rebuilds everything from scratch: the root counts as a folder and takes unique ID 0, and its
// descendants are numbered from 16. Blocks 0 and 1 of the entry space are left for the file set
// descriptor and its terminator, so the root's entry lands at block 2, its identifiers right after
// it, then each child in turn.
bool LUdfImageBuilder::SetCompilation(LDiscNode* root, LBurnResult& result)
{
    root_ = std::make_unique<LUdfEntry>();
    root_->node = root;
    root_->folder = true;
    root_->uniqueId = 0;
    files_ = 0;
    folders_ = 1;
    nextUniqueId_ = 16;
    if (!Mirror(root, root_.get(), result))
        return false;

    // Entry space: file set descriptor, its terminator, then each node's
    // entry followed (for a folder) by its identifiers, depth-first.
    uint32_t block = 2;
    // std::function because a lambda cannot call itself by name.
    std::function<void(LUdfEntry&)> place = [&](LUdfEntry& entry) {
        entry.entryBlock = block++;
        if (!entry.folder)
            return;
        // Starts with the parent identifier; e.g. two children with five-unit names give 40 + 52 +
        // 52 = 144 bytes.
        entry.identifierBytes = IdentifierLength(0);
        for (const auto& child : entry.children)
            entry.identifierBytes += IdentifierLength(child->name.size());
        entry.identifierBlock = block;
        block += static_cast<uint32_t>(SectorsFor(entry.identifierBytes));
        for (auto& child : entry.children)
            place(*child);
    };
    place(*root_);
    // Blocks are numbered from 0, so the next free block is also the count of blocks used.
    entrySpaceSectors_ = block;
    return true;
}

// Rounded up to whole 32-sector units: 6 gives 32, 33 gives 64.
uint32_t LUdfImageBuilder::MetadataSectors() const
{
    return (entrySpaceSectors_ + 31) / 32 * 32;
}

// With 0x250 and six entry-space sectors this is 32 + 32 + 1 = 65.
uint32_t LUdfImageBuilder::PartitionHeadSectors() const
{
    if (revision_ < 0x250)
        return entrySpaceSectors_;
    // Metadata file entry at 0, the metadata from 32, its mirror entry after.
    return 32 + MetadataSectors() + 1;
}

// `startSector` is in the area's numbering; WriteEntry subtracts it from each file's extent, so
// every extent must lie at or after it.
void LUdfImageBuilder::SetPartition(uint32_t startSector, uint32_t partitionSectors)
{
    partitionStart_ = startSector;
    partitionSectors_ = partitionSectors;
}

// Writes the descriptors tagged 1, 4, 5, 6, 7 and 8 on six consecutive sectors, with sequence
// numbers 0 to 4 at offset 16. Every location is shifted by `base`, so the same layout can carry
// disc addresses; the main and reserve copies differ only in these locations.
void LUdfImageBuilder::WriteVolumeSequence(LSectorArea& area, uint32_t firstSector, uint32_t base) const
{
    const uint16_t version = DescriptorVersion(revision_);
    // Six descriptors, on sectors that come zeroed.
    uint8_t* sequence = area.Take(firstSector, 6);
    auto at = [&](uint32_t index) { return sequence + static_cast<std::size_t>(index) * 2048; };
    const uint32_t location = firstSector + base;

    uint8_t* pvd = at(0);
    Put32(pvd + 16, 0);
    Put32(pvd + 20, 0);
    PutDString(pvd + 24, 32, label_);
    Put16(pvd + 56, 1);
    Put16(pvd + 58, 1);
    Put16(pvd + 60, 2);
    Put16(pvd + 62, 2);
    Put32(pvd + 64, 1);
    Put32(pvd + 68, 1);
    char volumeSet[128];
    // The identifier starts with the eight hex digits of 1, "00000001", followed by the fixed
    // text.
    std::snprintf(volumeSet, sizeof volumeSet, "%08x Quorin Dizer od OD Udivezeve", 1u);
    PutDString(pvd + 72, 128, volumeSet);
    PutCharspec(pvd + 200);
    PutCharspec(pvd + 264);
    PutTimestamp(pvd + 376, recorded_);
    PutRegid(pvd + 388, kImplementationId);
    LUdfFinishTag(pvd, 1, version, location, 512);

    uint8_t* iuvd = at(1);
    Put32(iuvd + 16, 1);
    PutRegid(iuvd + 20, "*UDF LV Info", revision_, 0, true);
    PutCharspec(iuvd + 52);
    PutDString(iuvd + 116, 128, label_);
    PutRegid(iuvd + 352, kImplementationId);
    LUdfFinishTag(iuvd, 4, version, location + 1, 512);

    uint8_t* pd = at(2);
    Put32(pd + 16, 2);
    Put16(pd + 20, 1);
    Put16(pd + 22, 0);
    // The contents identifier matches the NSR descriptor of the recognition sequence; 1 at 184 is
    // the read-only access type, and the start carries `base` like every other address.
    PutRegid(pd + 24, revision_ >= 0x200 ? "+NSR03" : "+NSR02", revision_, 0, true);
    Put32(pd + 184, 1);
    Put32(pd + 188, partitionStart_ + base);
    Put32(pd + 192, partitionSectors_);
    PutRegid(pd + 196, kImplementationId);
    LUdfFinishTag(pd, 5, version, location + 2, 512);

    uint8_t* lvd = at(3);
    const bool metadata = revision_ >= 0x250;
    // A type 1 map takes 6 bytes; the metadata map adds 64.
    const uint32_t mapLength = metadata ? 70 : 6;
    Put32(lvd + 16, 3);
    PutCharspec(lvd + 20);
    PutDString(lvd + 84, 128, label_);
    Put32(lvd + 212, 2048);
    // Domain flags 3 set both write-protect bits.
    PutRegid(lvd + 216, "*OSTA UDF Compliant", revision_, 3, true);
    // The file set lives in the metadata partition (reference 1) in 2.50.
    PutLongAd(lvd + 248, 4096, 0, metadata ? 1 : 0);
    Put32(lvd + 264, mapLength);
    Put32(lvd + 268, metadata ? 2 : 1);
    PutRegid(lvd + 272, kImplementationId);
    // The integrity extent is two sectors, the integrity descriptor and its terminator, as
    // WriteVolumeStructures takes them.
    Put32(lvd + 432, 4096);
    Put32(lvd + 436, kUdfIntegritySector + base);
    uint8_t* map = lvd + 440;
    map[0] = 1;
    map[1] = 6;
    Put16(map + 2, 1);
    Put16(map + 4, 0);
    // The metadata file at block 0 and its mirror at 32 + MetadataSectors() match where
    // WritePartitionHead puts them; 0xFFFFFFFF records no bitmap, and 32 is both the allocation
    // and the alignment unit.
    if (metadata) {
        uint8_t* meta = map + 6;
        meta[0] = 2;
        meta[1] = 64;
        PutRegid(meta + 4, "*UDF Metadata Partition", revision_, 0, true);
        Put16(meta + 36, 1);
        Put16(meta + 38, 0);
        Put32(meta + 40, 0);
        Put32(meta + 44, 32 + MetadataSectors());
        Put32(meta + 48, 0xFFFFFFFF);
        Put32(meta + 52, 32);
        Put16(meta + 56, 32);
        meta[58] = 0;
    }
    // The tag covers the descriptor up to the end of its maps.
    LUdfFinishTag(lvd, 6, version, location + 3, 440 + mapLength);

    uint8_t* usd = at(4);
    Put32(usd + 16, 4);
    Put32(usd + 20, 0);
    LUdfFinishTag(usd, 7, version, location + 4, 24);

    uint8_t* td = at(5);
    LUdfFinishTag(td, 8, version, location + 5, 512);
}

// Reads files_, folders_ and nextUniqueId_, so it is right only after SetCompilation. The
// free-space table comes first, then the size table, one entry each per partition; free space is 0
// throughout. With two partitions the tag covers 80 + 16 + 46 = 142 bytes.
void LUdfImageBuilder::WriteIntegrity(uint8_t* p, uint32_t location) const
{
    std::memset(p, 0, 2048);
    const bool metadata = revision_ >= 0x250;
    const uint32_t partitions = metadata ? 2 : 1;
    PutTimestamp(p + 16, recorded_);
    Put32(p + 28, 1); // closed
    // One past the highest unique ID Mirror gave out.
    Put64(p + 40, nextUniqueId_);
    Put32(p + 72, partitions);
    Put32(p + 76, 46);
    uint8_t* freeSpace = p + 80;
    uint8_t* sizes = freeSpace + 4 * partitions;
    Put32(freeSpace, 0);
    Put32(sizes, partitionSectors_);
    if (metadata) {
        Put32(freeSpace + 4, 0);
        Put32(sizes + 4, MetadataSectors());
    }
    uint8_t* use = sizes + 4 * partitions;
    PutRegid(use, kImplementationId);
    Put32(use + 32, files_);
    Put32(use + 36, folders_);
    Put16(use + 40, revision_);
    Put16(use + 42, revision_);
    Put16(use + 44, revision_);
    LUdfFinishTag(p, 9, DescriptorVersion(revision_), location, 80 + 8 * partitions + 46);
}

// The three recognition descriptors carry only an identifier at 1 and version 1 at 6; the rest of
// each sector stays zero.
void LUdfImageBuilder::WriteVolumeStructures(LSectorArea& area, uint32_t recognitionSector,
                                             uint32_t base) const
{
    const char* ids[3] = {"BEA01", revision_ >= 0x200 ? "NSR03" : "NSR02", "TEA01"};
    uint8_t* recognition = area.Take(recognitionSector, 3);
    for (int i = 0; i < 3; ++i) {
        uint8_t* p = recognition + static_cast<std::size_t>(i) * 2048;
        std::memcpy(p + 1, ids[i], 5);
        p[6] = 1;
    }
    WriteVolumeSequence(area, kUdfMainSequenceSector, base);
    WriteVolumeSequence(area, kUdfReserveSequenceSector, base);
    uint8_t* integrity = area.Take(kUdfIntegritySector, 2);
    WriteIntegrity(integrity, kUdfIntegritySector + base);
    // The integrity sequence's terminator, on the sector after the integrity descriptor.
    LUdfFinishTag(integrity + 2048, 8, DescriptorVersion(revision_), kUdfIntegritySector + 1 + base, 512);
    WriteAnchor(area.Take(kUdfAnchorSector, 1), kUdfAnchorSector, base);
}

// Both extents are 16 sectors long; the six descriptors fill the first six and the rest read as
// zeros.
void LUdfImageBuilder::WriteAnchor(uint8_t* p, uint32_t sector, uint32_t base) const
{
    std::memset(p, 0, 2048);
    Put32(p + 16, 16 * 2048);
    Put32(p + 20, kUdfMainSequenceSector + base);
    Put32(p + 24, 16 * 2048);
    Put32(p + 28, kUdfReserveSequenceSector + base);
    LUdfFinishTag(p, 2, DescriptorVersion(revision_), sector + base, 512);
}

// Before 0x250 a file entry (tag 261) with a 176-byte header, from 0x250 an extended one (tag 266)
// with 216 bytes; the attribute space follows the header and the allocation descriptors follow
// that.
void LUdfImageBuilder::WriteEntry(uint8_t* p, const LUdfEntry& entry) const
{
    std::memset(p, 0, 2048);
    const bool extended = revision_ >= 0x250;
    const uint16_t version = DescriptorVersion(revision_);
    const uint32_t headerSize = extended ? 216 : 176;
    const uint64_t infoLength = entry.folder ? entry.identifierBytes : entry.node->size;

    // Allocation descriptors: a folder's identifiers (in the entry space), or
    // a file's data as a run of extents in the physical partition.
    uint8_t* ads = p + headerSize + kEaLength;
    uint32_t adLength = 0;
    uint16_t flags = extended ? 0x20 : 0x0230;
    if (entry.folder) {
        PutShortAd(ads, entry.identifierBytes, entry.identifierBlock);
        adLength = 8;
    } else {
        // Partition-relative block of the file's data.
        const uint32_t dataBlock = entry.node->extent - partitionStart_;
        uint64_t left = entry.node->size;
        uint64_t done = 0;
        // A do-while, so an empty file still gets one descriptor, of length 0. A larger file is
        // split into pieces of at most kUdfMaxExtentBytes, each starting done / 2048 blocks past
        // the first.
        do {
            const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(left, kUdfMaxExtentBytes));
            const uint32_t block = dataBlock + static_cast<uint32_t>(done / 2048);
            if (extended) {
                PutLongAd(ads + adLength, length, block, 0);
                adLength += 16;
            } else {
                PutShortAd(ads + adLength, length, block);
                adLength += 8;
            }
            left -= length;
            done += length;
        } while (left > 0);
        if (extended)
            flags |= 1; // long allocation descriptors
    }

    PutIcbTag(p + 16, entry.folder ? 4 : 5, flags);
    Put32(p + 36, 0xFFFFFFFF);
    Put32(p + 40, 0xFFFFFFFF);
    // Read and execute for owner, group and others, and no write.
    Put32(p + 44, 0x14A5);
    // One for the identifier in the parent, plus one for each child folder's parent identifier;
    // three subfolders and five files give 4.
    uint32_t links = 1;
    if (entry.folder)
        for (const auto& child : entry.children)
            links += child->folder ? 1 : 0;
    Put16(p + 48, links);
    Put64(p + 56, infoLength);
    const uint64_t recorded = SectorsFor(infoLength);
    const time_t when = entry.node->time;
    if (extended) {
        Put64(p + 64, infoLength);
        Put64(p + 72, recorded);
        PutTimestamp(p + 80, when);
        PutTimestamp(p + 92, when);
        PutTimestamp(p + 104, when);
        PutTimestamp(p + 116, when);
        Put32(p + 128, 1);
        PutRegid(p + 168, kImplementationId);
        Put64(p + 200, entry.uniqueId);
        Put32(p + 208, kEaLength);
        Put32(p + 212, adLength);
    } else {
        Put64(p + 64, recorded);
        PutTimestamp(p + 72, when);
        PutTimestamp(p + 84, when);
        PutTimestamp(p + 96, when);
        Put32(p + 108, 1);
        PutRegid(p + 128, kImplementationId);
        Put64(p + 160, entry.uniqueId);
        Put32(p + 168, kEaLength);
        Put32(p + 172, adLength);
    }
    // The attribute header's tag takes the entry's own block as its location.
    PutExtendedAttributes(p + headerSize, revision_, version, entry.entryBlock);
    LUdfFinishTag(p, extended ? 266 : 261, version, entry.entryBlock, headerSize + kEaLength + adLength);
}

// Identifiers are packed back to back across the folder's sectors, so one can cross a sector
// boundary; each tag's location is the sector it starts in, e.g. one at offset 2040 gets
// identifierBlock + 0. In 2.50 they point into partition reference 1, where the entries live.
void LUdfImageBuilder::WriteIdentifiers(uint8_t* start, const LUdfEntry& folder) const
{
    const uint16_t version = DescriptorVersion(revision_);
    const uint16_t partition = revision_ >= 0x250 ? 1 : 0;
    uint32_t offset = 0;
    auto put = [&](const LUdfEntry& target, const std::u16string& name, uint8_t characteristics) {
        uint8_t* p = start + offset;
        const uint32_t length = IdentifierLength(name.size());
        std::memset(p, 0, length);
        Put16(p + 16, 1);
        p[18] = characteristics;
        p[19] = static_cast<uint8_t>(name.empty() ? 0 : 1 + 2 * name.size());
        PutLongAd(p + 20, 2048, target.entryBlock, partition, static_cast<uint32_t>(target.uniqueId));
        if (!name.empty()) {
            p[38] = 16;
            for (std::size_t i = 0; i < name.size(); ++i)
                Put16Be(p + 39 + 2 * i, name[i]);
        }
        LUdfFinishTag(p, 257, version, folder.identifierBlock + offset / 2048, length);
        offset += length;
    };
    // The parent identifier (characteristics 0x0A) comes first; the root, having no parent, points
    // at itself.
    put(folder.parent ? *folder.parent : folder, u"", 0x0A);
    for (const auto& child : folder.children)
        put(*child, child->name, child->folder ? 0x02 : 0x00);
}

// An extended entry of file type 250 or 251 with no attributes and one short descriptor. The
// metadata file and its mirror both describe the same MetadataSectors() * 2048 bytes starting at
// block 32.
void LUdfImageBuilder::WriteMetadataFile(uint8_t* p, uint32_t block, uint8_t fileType) const
{
    std::memset(p, 0, 2048);
    const uint16_t version = DescriptorVersion(revision_);
    const uint64_t length = static_cast<uint64_t>(MetadataSectors()) * 2048;
    PutIcbTag(p + 16, fileType, 0x20);
    Put32(p + 36, 0xFFFFFFFF);
    Put32(p + 40, 0xFFFFFFFF);
    Put32(p + 44, 0x14A5);
    Put16(p + 48, 1);
    Put64(p + 56, length);
    Put64(p + 64, length);
    Put64(p + 72, MetadataSectors());
    for (uint32_t field : {80u, 92u, 104u, 116u})
        PutTimestamp(p + field, recorded_);
    Put32(p + 128, 1);
    PutRegid(p + 168, kImplementationId);
    Put32(p + 212, 8);
    PutShortAd(p + 216, static_cast<uint32_t>(length), 32);
    LUdfFinishTag(p, 266, version, block, 216 + 8);
}

// Tag locations here are counted from the start of the entry space, not from the area, so the file
// set descriptor is 0 and its terminator 1, the blocks SetCompilation reserved. In 2.50 the
// metadata file takes the partition's first sector, the entry space starts 32 sectors in, and the
// mirror entry follows the padded metadata.
void LUdfImageBuilder::WritePartitionHead(LSectorArea& area, uint32_t partitionStart) const
{
    const bool metadata = revision_ >= 0x250;
    const uint16_t version = DescriptorVersion(revision_);
    // The entry space: the file set descriptor and its terminator, then the
    // entries and identifiers. In 2.50 it starts the metadata partition,
    // whose padding to 32 sectors, like the sectors before it, stays zero.
    uint32_t spaceStart = partitionStart;
    if (metadata) {
        WriteMetadataFile(area.Take(partitionStart, 1), 0, 250);
        spaceStart = partitionStart + 32;
        WriteMetadataFile(area.Take(partitionStart + 32 + MetadataSectors(), 1), 32 + MetadataSectors(), 251);
    }
    // The file set descriptor and its terminator, then each entry and each
    // folder's identifiers on sectors of their own (see LSectorArea).
    uint8_t* fsd = area.Take(spaceStart, 2);
    std::memset(fsd, 0, 4096);
    PutTimestamp(fsd + 16, recorded_);
    // Interchange level 3 (and its maximum), then the character set list and its maximum; the file
    // set numbers stay zero.
    Put16(fsd + 28, 3);
    Put16(fsd + 30, 3);
    Put32(fsd + 32, 1);
    Put32(fsd + 36, 1);
    PutCharspec(fsd + 48);
    PutDString(fsd + 112, 128, label_);
    PutCharspec(fsd + 240);
    PutDString(fsd + 304, 32, label_);
    PutLongAd(fsd + 400, 2048, root_->entryBlock, metadata ? 1 : 0);
    PutRegid(fsd + 416, "*OSTA UDF Compliant", revision_, 3, true);
    LUdfFinishTag(fsd, 256, version, 0, 512);
    LUdfFinishTag(fsd + 2048, 8, version, 1, 512);

    // Walks the tree in the same depth-first order as SetCompilation's layout, taking a separate
    // run for each entry and each folder's identifiers.
    std::function<void(const LUdfEntry&)> write = [&](const LUdfEntry& entry) {
        WriteEntry(area.Take(spaceStart + entry.entryBlock, 1), entry);
        if (!entry.folder)
            return;
        WriteIdentifiers(area.Take(spaceStart + entry.identifierBlock,
                                   static_cast<uint32_t>(SectorsFor(entry.identifierBytes))),
                         entry);
        for (const auto& child : entry.children)
            write(*child);
    };
    write(*root_);
}

/*
 * Mirrors a compilation tree of LDiscNode into one volume's LIsoDirNode tree and writes that
 * volume's ISO 9660 structures. It covers either the primary volume, with d-character names of at
 * most 8 and 3 characters, or a Joliet volume, with NFC big-endian UCS-2 names. Calls run in
 * order: SetVolumeLabel, then BuildTree, which names every entry, numbers collisions and fixes
 * path-table order and size. LayoutDirectories then assigns directory sectors, and only after that
 * may WriteDirectories, WritePathTables and WriteVolumeDescriptor run. PlaceRecords is shared by
 * layout and writing, so the sizes reserved and the offsets written always agree.
 */
#include "burn/image/LIsoImageBuilder.h"

#include "burn/image/LDiscBytes.h"
#include "burn/unicode/LNfc.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <locale.h>
#include <wctype.h>

using namespace disc;

namespace {

// Collision numbers are tried only below this bound; AddChild returns null once it is reached.
constexpr unsigned kMaxVariants = 100000000;
// Joliet names stay within 64 UTF-16 units; the title/extension rule below
// keeps them at 63 and leaves room for a collision number.
constexpr std::size_t kJolietNameUnits = 63;
// A Joliet title keeps at most 57 units minus the digits of its collision number, so number "2"
// leaves 56.
constexpr std::size_t kJolietVariantTitle = 57;
// A primary title keeps 8 characters minus the digits of its number, e.g. number 12 turns
// "LONGNAME" into "LONGNA12".
constexpr std::size_t kPrimaryVariantTitle = 8;

// Code points above U+FFFF become surrogate pairs: U+1F600 gives 0xF600, so D83D DE00. Lone
// surrogate code points and values past U+10FFFF become U+FFFD.
std::u16string ToUtf16(const std::u32string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else if (c > 0x10FFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// High byte first, so comparing identifiers as bytes compares them unit by unit.
std::string Ucs2Be(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    }
    return out;
}

// A trailing odd byte is dropped.
std::u16string FromUcs2Be(const std::string& bytes)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) |
                                            static_cast<uint8_t>(bytes[i + 1])));
    return out;
}

// Only a high surrogate followed by a low one is recombined; any other unit passes on as its own
// value.
std::string Utf16ToUtf8(const std::u16string& units)
{
    std::u32string points;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            points.push_back(unit);
        }
    }
    return LCodePointStringToUtf8(points);
}

// A Joliet identifier (UCS-2, big-endian) as a reader that ignores letter
// case compares it, unit by unit in upper case as Windows does: two names
// equal in this form reach one file there.
std::string CaseFolded(const std::string& identifier)
{
    // Created once and reused. Where "C.UTF-8" cannot be made, newlocale gives a null locale and
    // only ASCII a-z is raised.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out = identifier;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const wint_t unit = (static_cast<uint8_t>(out[i]) << 8) | static_cast<uint8_t>(out[i + 1]);
        wint_t upper = unit;
        if (unicode != static_cast<locale_t>(0))
            upper = towupper_l(unit, unicode);
        else if (unit >= 'a' && unit <= 'z')
            upper = unit - 'a' + 'A';
        // An upper case outside the BMP, or a surrogate, keeps the unit, so the folded form has
        // the same length as the identifier.
        if (upper > 0xFFFF || (upper >= 0xD800 && upper <= 0xDFFF))
            upper = unit;
        out[i] = static_cast<char>(upper >> 8);
        out[i + 1] = static_cast<char>(upper & 0xFF);
    }
    return out;
}

// The node's path on the disc, "/" between the names below the root.
std::string DiscPath(const LDiscNode* node)
{
    // Gathered leaf first, then joined from the root down.
    std::vector<const char*> names;
    // The root, having no parent, adds no name: root, "Music", "a.wav" gives "/Music/a.wav", and
    // the root itself gives "".
    for (; node != nullptr && node->parent != nullptr; node = node->parent)
        names.push_back(node->name);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path.append("/").append(*name);
    return path;
}

// The split is at the last dot, and the extension keeps that dot; a name without a dot, or with
// only a leading one as in ".profile", is all title.
void SplitUnits(const std::u16string& name, std::u16string* title, std::u16string* extension)
{
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) {
        *title = name;
        extension->clear();
    } else {
        *title = name.substr(0, dot);
        *extension = name.substr(dot);
    }
}

// A file's identifier is its name and version, ";1" (in UCS-2 for Joliet).
std::size_t VersionLength(const LIsoDirNode& entry, bool joliet)
{
    // Folders take no version; primary files add ";1" (2 bytes), Joliet files add 00 3B 00 31 (4
    // bytes).
    return entry.folder ? 0 : (joliet ? 4 : 2);
}

// The two literals join into "\0;\0" "1", so the length is passed explicitly to carry the embedded
// zero bytes.
void FileIdentifier(const LIsoDirNode& entry, bool joliet, std::string* out)
{
    out->assign(entry.identifier);
    if (!entry.folder)
        out->append(joliet ? "\0;\0"
                             "1"
                           : ";1",
                    VersionLength(entry, joliet));
}

// 33 fixed bytes plus the identifier, plus a pad byte when the identifier length is even, keeping
// the record even: 7 bytes give 40, 8 give 42.
uint32_t RecordLength(std::size_t identifierLength)
{
    return static_cast<uint32_t>(33 + identifierLength + (identifierLength % 2 == 0 ? 1 : 0));
}

// Walks a folder's records in order, calling place(offset, entry, part,
// length) for each record at its position; returns the folder's size in
// whole sectors' bytes.
template <typename Place> uint32_t PlaceRecords(const LIsoDirNode& folder, bool joliet, Place&& place)
{
    // A record may not cross a sector boundary: at offset 2030 a 40-byte record moves to 2048. The
    // size is then rounded up, so an end of 2088 gives 4096.
    uint32_t offset = 0;
    auto put = [&](uint32_t length, const LIsoDirNode* entry, int part) {
        if (offset % 2048 + length > 2048)
            offset = (offset / 2048 + 1) * 2048;
        place(offset, entry, part, length);
        offset += length;
    };
    // "." and ".." are 33 bytes plus a one-byte identifier (0 and 1), with no pad.
    put(34, nullptr, 0); // "."
    put(34, nullptr, 1); // ".."
    for (const auto& [key, child] : folder.children) {
        const uint32_t length = RecordLength(child.identifier.size() + VersionLength(child, joliet));
        // A file larger than kIsoMaxExtentBytes takes several records under the same identifier,
        // one per part.
        const uint32_t parts = child.folder ? 1 : LIsoExtentCount(child.node->size);
        for (uint32_t part = 0; part < parts; ++part)
            put(length, &child, static_cast<int>(part));
    }
    return (offset + 2047) / 2048 * 2048;
}

// Blank-filled first, then the text is copied, cut to the field.
void PutText(uint8_t* field, std::size_t size, const std::string& text)
{
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Units past the text are blanks; text beyond size / 2 units is dropped.
void PutJolietText(uint8_t* field, std::size_t size, const std::u16string& text)
{
    for (std::size_t i = 0; i + 1 < size; i += 2)
        Put16Be(field + i, i / 2 < text.size() ? text[i / 2] : u' ');
}

// Sixteen ASCII digits, YYYYMMDDHHMMSS then hundredths "00"; null writes all '0' digits, the
// standard's "not specified".
void PutVolumeDate(uint8_t* field, const std::tm* fields)
{
    if (fields == nullptr) {
        std::memset(field, '0', 16);
    } else {
        char text[96];
        // Clamped so "%.4d" always gives exactly four digits; the buffer leaves room for other
        // fields out of range, and only 16 bytes are copied.
        const int year = std::min(std::max(fields->tm_year + 1900, 0), 9999);
        std::snprintf(text, sizeof text, "%.4d%.2d%.2d%.2d%.2d%.2d00", year, fields->tm_mon + 1,
                      fields->tm_mday, fields->tm_hour, fields->tm_min, fields->tm_sec);
        std::memcpy(field, text, 16);
    }
    field[16] = 0; // offset from UTC in 15-minute steps: the dates are UTC
}

} // namespace

// With terminate the result holds at most length - 1 characters and is not padded; without it, it
// is blank-padded to exactly length. A length of 0 gives limit 0. "My disc 1" with blanks not
// allowed becomes "MYDISC1".
std::string LIsoFormatDString(const std::string& src, std::size_t length, bool allowBlank, bool terminate)
{
    std::string out;
    const std::size_t limit = length > (terminate ? 1u : 0u) ? length - (terminate ? 1 : 0) : 0;
    for (unsigned char c : src) {
        if (out.size() >= limit)
            break;
        if (c >= 'a' && c <= 'z')
            out.push_back(static_cast<char>(c - 'a' + 'A'));
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || (allowBlank && c == ' '))
            out.push_back(static_cast<char>(c));
    }
    if (!terminate)
        out.resize(length, ' ');
    return out;
}

// An empty file still gets one record. 5 GiB gives ceil(5368709120 / 4294965248) = 2.
uint32_t LIsoExtentCount(uint64_t size)
{
    if (size == 0)
        return 1;
    return static_cast<uint32_t>((size + kIsoMaxExtentBytes - 1) / kIsoMaxExtentBytes);
}

void LIsoRecordDate(uint8_t* out, time_t when)
{
    // The year byte counts years since 1900, clamped to 0..255; the last byte, the offset from
    // UTC, stays 0.
    const std::tm fields = UtcFields(when);
    const int year = fields.tm_year < 0 ? 0 : (fields.tm_year > 255 ? 255 : fields.tm_year);
    out[0] = static_cast<uint8_t>(year);
    out[1] = static_cast<uint8_t>(fields.tm_mon + 1);
    out[2] = static_cast<uint8_t>(fields.tm_mday);
    out[3] = static_cast<uint8_t>(fields.tm_hour);
    out[4] = static_cast<uint8_t>(fields.tm_min);
    out[5] = static_cast<uint8_t>(fields.tm_sec);
    out[6] = 0;
}

LIsoImageBuilder::LIsoImageBuilder(bool joliet) : joliet_(joliet) {}

void LIsoImageBuilder::SetVolumeLabel(const char* text)
{
    // The primary volume identifier takes d-characters only (A-Z, 0-9, "_"):
    // a blank is not one, so the words of the label run together. Joliet
    // keeps the label as typed.
    label_ = text ? text : "";
    // Length 33 with terminate keeps at most 32 characters, the size of the volume identifier
    // field; a null text becomes empty.
    if (!joliet_)
        label_ = LIsoFormatDString(label_, 33, false, true);
}

std::string LIsoImageBuilder::OnDiscName(const std::string& name) const
{
    if (!joliet_) {
        std::string title, extension;
        LSplitDiscName(name, &title, &extension);
        // Length 9 with terminate keeps at most 8 title characters, and 4 below keeps at most 3
        // extension characters, the dot not counted. A title with no d-characters left becomes
        // "_".
        std::string out = LIsoFormatDString(title, 9, false, true);
        if (out.empty())
            out.assign(1, '_');
        if (!extension.empty()) {
            const std::string ext = LIsoFormatDString(extension.substr(1), 4, false, true);
            if (ext.empty())
                out += "_.";
            else
                out.append(".").append(ext);
        }
        return out;
    }
    // For Joliet the name is composed to NFC before it is counted in UTF-16 units.
    const std::u16string units = ToUtf16(LNfcCompose(LUtf8ToCodePointString(LDiscComponentName(name))));
    if (units.size() <= kJolietNameUnits)
        return Ucs2Be(units); // short enough as it stands: nothing to split
    std::u16string title, extension;
    SplitUnits(units, &title, &extension);
    // An extension longer than 62 units is cut to 7 and the title to 56 (63 in all); otherwise
    // only the title is cut. A 70-unit title with ".flac" keeps 58 title units.
    if (title.size() + extension.size() > kJolietNameUnits) {
        if (extension.size() > kJolietNameUnits - 1) {
            title = LCutUtf16Units(title, 56);
            extension = LCutUtf16Units(extension, 7);
        } else {
            title = LCutUtf16Units(title, kJolietNameUnits - extension.size());
        }
    }
    return Ucs2Be(title + extension);
}

// The primary volume's names are all upper case, so an equal name is the
// only clash there; Joliet keeps the case typed, and a name that differs
// from a taken one only in case is taken too.
bool LIsoImageBuilder::Taken(const LIsoDirNode* folder, const std::string& identifier) const
{
    if (!joliet_)
        return folder->children.count(identifier) != 0;
    // foldedNames_ holds one entry per placed Joliet child, keyed by its folder, so equal names in
    // different folders never clash.
    return foldedNames_.count({folder, CaseFolded(identifier)}) != 0;
}

LIsoDirNode* LIsoImageBuilder::AddChild(LIsoDirNode* folder, LIsoDirNode&& child)
{
    child.parent = folder;
    if (Taken(folder, child.identifier)) {
        // The key is the identifier first asked for (folded for Joliet), so a third "a.wav"
        // resumes after the number the second one got.
        unsigned& last = lastVariant_[{folder, joliet_ ? CaseFolded(child.identifier) : child.identifier}];
        // Numbering starts at 2: the first clash of "a.wav" tries "a2.wav".
        const unsigned from = std::max(2u, last + 1);
        bool found = false;
        if (joliet_) {
            std::u16string title, extension;
            SplitUnits(FromUcs2Be(child.identifier), &title, &extension);
            // An extension of more than 8 units, dot included, is cut to 7.
            if (extension.size() > 7 + 1)
                extension = LCutUtf16Units(extension, 7);
            for (unsigned n = from; n < kMaxVariants && !found; ++n) {
                std::u16string number;
                for (char c : std::to_string(n))
                    number.push_back(static_cast<char16_t>(c));
                // Room is the smaller of 57 minus the digits and 64 minus the digits and the
                // extension: with 1 digit and a 7-unit extension both give 56, so the name is 64
                // units.
                std::size_t room =
                    kJolietVariantTitle > number.size() ? kJolietVariantTitle - number.size() : 0;
                room = std::min(room, kJolietNameUnits + 1 - number.size() - extension.size());
                const std::string candidate = Ucs2Be(LCutUtf16Units(title, room) + number + extension);
                if (!Taken(folder, candidate)) {
                    child.identifier = candidate;
                    found = true;
                    last = n;
                }
            }
        } else {
            // Split at the last dot: "README.TXT" with number 2 keeps 7 title characters and
            // becomes "README2.TXT".
            std::string title, extension;
            const std::size_t dot = child.identifier.rfind('.');
            title = dot == std::string::npos ? child.identifier : child.identifier.substr(0, dot);
            extension = dot == std::string::npos ? "" : child.identifier.substr(dot);
            for (unsigned n = from; n < kMaxVariants && !found; ++n) {
                const std::string number = std::to_string(n);
                const std::size_t room =
                    kPrimaryVariantTitle > number.size() ? kPrimaryVariantTitle - number.size() : 0;
                const std::string candidate = title.substr(0, room) + number + extension;
                if (!Taken(folder, candidate)) {
                    child.identifier = candidate;
                    found = true;
                    last = n;
                }
            }
        }
        if (!found)
            return nullptr;
    }
    // The folded form is registered only once the final identifier is chosen.
    if (joliet_)
        foldedNames_.emplace(folder, CaseFolded(child.identifier));
    std::string key = child.identifier;
    // A map node never moves, so the returned pointer stays valid as siblings are added.
    return &folder->children.emplace(std::move(key), std::move(child)).first->second;
}

bool LIsoImageBuilder::Mirror(LDiscNode* from, LIsoDirNode* to, LBurnResult& result)
{
    // Siblings are visited in the compilation's order, which decides which of two clashing names
    // keeps its plain form.
    for (auto& [key, child] : from->children) {
        LIsoDirNode entry;
        entry.node = child.get();
        entry.folder = child->isFolder;
        entry.identifier = OnDiscName(child->name);
        LIsoDirNode* raw = AddChild(to, std::move(entry));
        if (raw == nullptr) {
            // One name without a free variant stops the whole mirror.
            result.SetFormat(kBurnIsoStructureFailed, "No free name for %s", child->name);
            return false;
        }
        if (joliet_) {
            const std::u16string shown = FromUcs2Be(raw->identifier);
            // Any difference from the full composed name, whether cut or numbered, adds a line to
            // shortened_.
            if (shown != ToUtf16(LNfcCompose(LUtf8ToCodePointString(LDiscComponentName(child->name)))))
                shortened_.push_back(
                    DiscPath(child.get()).append(": \"").append(Utf16ToUtf8(shown)).append("\""));
        }
        if (raw->folder && !Mirror(child.get(), raw, result))
            return false;
    }
    return true;
}

bool LIsoImageBuilder::BuildTree(LDiscNode* root, LBurnResult& result)
{
    // All state is reset, so calling BuildTree again starts a new tree; the root identifier is the
    // single zero byte the standard gives the root.
    shortened_.clear();
    root_ = std::make_unique<LIsoDirNode>();
    root_->node = root;
    root_->folder = true;
    root_->identifier = std::string(1, '\0');
    folders_.clear();
    lastVariant_.clear();
    foldedNames_.clear();
    if (!Mirror(root, root_.get(), result))
        return false;

    // Path-table order: level by level, each level in the order of its
    // parents and then of the names.
    std::deque<LIsoDirNode*> queue{root_.get()};
    pathTableBytes_ = 0;
    while (!queue.empty()) {
        LIsoDirNode* folder = queue.front();
        queue.pop_front();
        folders_.push_back(folder);
        // Checked after the push: 65535 folders pass and the 65536th fails, since parent numbers
        // are 16 bits.
        if (folders_.size() > kIsoMaxFolders) {
            result.SetFormat(kBurnIsoStructureFailed,
                             "More than %zu folders: the ISO 9660 path table cannot number them",
                             kIsoMaxFolders);
            return false;
        }
        // Path numbers start at 1, in breadth-first order.
        folder->pathNumber = static_cast<uint16_t>(folders_.size());
        const std::size_t idLength = folder == root_.get() ? 1 : folder->identifier.size();
        // Eight fixed bytes plus the identifier, padded to even: "MUSIC" takes 14 bytes.
        pathTableBytes_ += static_cast<uint32_t>(8 + idLength + (idLength % 2));
        for (auto& [key, child] : folder->children)
            if (child.folder)
                queue.push_back(&child);
    }
    return true;
}

uint32_t LIsoImageBuilder::PathTableSectors() const
{
    // Twice the sectors of one table, for the L and M copies.
    return 2 * static_cast<uint32_t>(SectorsFor(pathTableBytes_));
}

uint32_t LIsoImageBuilder::LayoutDirectories(uint32_t firstSector)
{
    uint32_t sector = firstSector;
    // Pre-order depth-first, unlike the breadth-first folders_. The empty callback only measures
    // each folder. This must run before any writer, since they all read directorySector and
    // directorySize.
    std::function<void(LIsoDirNode*)> place = [&](LIsoDirNode* folder) {
        folder->directorySize =
            PlaceRecords(*folder, joliet_, [](uint32_t, const LIsoDirNode*, int, uint32_t) {});
        folder->directorySector = sector;
        sector += folder->directorySize / 2048;
        for (auto& [key, child] : folder->children)
            if (child.folder)
                place(&child);
    };
    place(root_.get());
    return sector - firstSector;
}

void LIsoImageBuilder::WriteRecord(uint8_t* record, const LIsoDirNode* entry, const std::string& identifier,
                                   uint32_t extent, uint32_t length, uint8_t flags, uint32_t base) const
{
    // The record length comes from the identifier passed, so callers must pass the same
    // identifier, ";1" included, that PlaceRecords measured.
    const uint32_t recordLength = RecordLength(identifier.size());
    std::memset(record, 0, recordLength);
    record[0] = static_cast<uint8_t>(recordLength);
    PutBoth32(record + 2, extent + base);
    PutBoth32(record + 10, length);
    // An entry without a compilation node is dated from time 0.
    LIsoRecordDate(record + 18, entry->node ? entry->node->time : 0);
    // Flag 2 marks a directory; 0x80 marks a file part that another record continues.
    record[25] = flags;
    PutBoth16(record + 28, 1);
    record[32] = static_cast<uint8_t>(identifier.size());
    std::memcpy(record + 33, identifier.data(), identifier.size());
}

void LIsoImageBuilder::WriteDirectories(LSectorArea& area, uint32_t base) const
{
    std::string identifier; // one buffer for every record's identifier
    for (const LIsoDirNode* folder : folders_) {
        // Reserves exactly the sectors LayoutDirectories gave this folder.
        uint8_t* start = area.Take(folder->directorySector, folder->directorySize / 2048);
        PlaceRecords(*folder, joliet_, [&](uint32_t offset, const LIsoDirNode* entry, int part, uint32_t) {
            uint8_t* record = start + offset;
            if (entry == nullptr) {
                // Part 0 is "." naming the folder itself and part 1 is ".." naming its parent; the
                // root's ".." names the root.
                const LIsoDirNode* named = part == 0 ? folder : (folder->parent ? folder->parent : folder);
                WriteRecord(record, folder, std::string(1, static_cast<char>(part)), named->directorySector,
                            named->directorySize, 2, base);
                return;
            }
            FileIdentifier(*entry, joliet_, &identifier);
            if (entry->folder) {
                WriteRecord(record, entry, identifier, entry->directorySector, entry->directorySize, 2, base);
                return;
            }
            const uint64_t size = entry->node->size;
            const uint32_t parts = LIsoExtentCount(size);
            // Earlier parts cover done bytes. kIsoMaxExtentBytes is a whole number of sectors, so
            // part 1 of a 5 GiB file starts 2097151 sectors in, with 1073743872 bytes.
            const uint64_t done = static_cast<uint64_t>(part) * kIsoMaxExtentBytes;
            const uint32_t length =
                static_cast<uint32_t>(std::min<uint64_t>(size - done, kIsoMaxExtentBytes));
            const uint32_t extent = entry->node->extent + static_cast<uint32_t>(done / 2048);
            // Every record of a file but its last carries the multi-extent flag.
            WriteRecord(record, entry, identifier, extent, length,
                        static_cast<uint8_t>(static_cast<uint32_t>(part) + 1 < parts ? 0x80 : 0), base);
        });
    }
}

void LIsoImageBuilder::WritePathTables(uint8_t* lTable, uint8_t* mTable, uint32_t base) const
{
    // Records advance exactly as BuildTree counted pathTableBytes_, and both tables share each
    // offset.
    std::size_t offset = 0;
    for (const LIsoDirNode* folder : folders_) {
        const bool isRoot = folder == root_.get();
        const std::string identifier = isRoot ? std::string(1, '\0') : folder->identifier;
        // The root names itself, number 1, as its parent.
        const uint16_t parentNumber = isRoot ? 1 : folder->parent->pathNumber;
        for (uint8_t* table : {lTable, mTable}) {
            uint8_t* record = table + offset;
            record[0] = static_cast<uint8_t>(identifier.size());
            record[1] = 0;
            // The L table holds little-endian numbers and the M table big-endian ones, in the same
            // layout.
            if (table == lTable) {
                Put32(record + 2, folder->directorySector + base);
                Put16(record + 6, parentNumber);
            } else {
                Put32Be(record + 2, folder->directorySector + base);
                Put16Be(record + 6, parentNumber);
            }
            std::memcpy(record + 8, identifier.data(), identifier.size());
            if (identifier.size() % 2)
                record[8 + identifier.size()] = 0;
        }
        offset += 8 + identifier.size() + identifier.size() % 2;
    }
}

void LIsoImageBuilder::WriteVolumeDescriptor(uint8_t* sector, uint32_t volumeSectors, uint32_t lTableSector,
                                             uint32_t mTableSector, uint32_t base, time_t created) const
{
    std::memset(sector, 0, 2048);
    // Type 1 is the primary descriptor and 2 a supplementary one; "CD001" and version 1 follow.
    sector[0] = joliet_ ? 2 : 1;
    std::memcpy(sector + 1, "CD001", 5);
    sector[6] = 1;
    if (joliet_) {
        // Sixteen units fill the 32-byte volume identifier field.
        const std::u16string label = LCutUtf16Units(ToUtf16(LNfcCompose(LUtf8ToCodePointString(label_))), 16);
        PutJolietText(sector + 8, 32, u"");
        PutJolietText(sector + 40, 32, label);
        // The escape sequence "%/E" marks the volume as Joliet UCS-2 level 3.
        std::memcpy(sector + 88, "%/E", 3);
        for (std::size_t field : {190u, 318u, 446u, 574u})
            PutJolietText(sector + field, 128, u"");
        // These three file-identifier fields are 37 bytes: 36 bytes of blanks, then a zero byte.
        for (std::size_t field : {702u, 739u, 776u}) {
            PutJolietText(sector + field, 36, u"");
            sector[field + 36] = 0;
        }
    } else {
        PutText(sector + 8, 32, "");
        PutText(sector + 40, 32, LIsoFormatDString(label_, 32, true, false));
        for (std::size_t field : {190u, 318u, 446u, 574u})
            PutText(sector + field, 128, "");
        PutText(sector + 702, 111, "");
    }
    // Volume size, then set size and sequence number 1, then 2048-byte logical blocks, then the
    // path table size and the L and M table sectors.
    PutBoth32(sector + 80, volumeSectors);
    PutBoth16(sector + 120, 1);
    PutBoth16(sector + 124, 1);
    PutBoth16(sector + 128, 2048);
    PutBoth32(sector + 132, pathTableBytes_);
    Put32(sector + 140, lTableSector + base);
    Put32Be(sector + 148, mTableSector + base);
    // The root's directory record, 34 bytes, sits inside the descriptor.
    WriteRecord(sector + 156, root_.get(), std::string(1, '\0'), root_->directorySector, root_->directorySize,
                2, base);
    const std::tm fields = UtcFields(created);
    // Creation and modification dates are the build time; expiration and effective dates stay
    // unspecified.
    PutVolumeDate(sector + 813, &fields);
    PutVolumeDate(sector + 830, &fields);
    PutVolumeDate(sector + 847, nullptr);
    PutVolumeDate(sector + 864, nullptr);
    // File structure version 1.
    sector[881] = 1;
}

#include "tags/LWavTags.h"

#include "audio/formats/LAudioFileIo.h"
#include "audio/formats/riff/LRiffChunkReader.h"
#include "foundation/text/LCharsetConvert.h"
#include "foundation/text/LStringLong.h"
#include "tags/LTagFileReplace.h"
#include "tags/LTagText.h"
#include "tags/LWavChunkLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct InfoKey
{
    const char* id;
    const char* key;
};

constexpr InfoKey kInfoKeys[] = {
    {"INAM", "TITLE"},      {"IART", "ARTIST"},    {"ISTR", "ALBUMARTIST"}, {"IPRD", "ALBUM"},
    {"ICRD", "DATE"},       {"ICMT", "COMMENT"},   {"ITRK", "TRACKNUMBER"}, {"IGNR", "GENRE"},
    {"ICOP", "COPYRIGHT"},  {"ISRC", "ENCODEDBY"}, {"ISFT", "ENCODER"},     {"ISBJ", "CATEGORY"},
    {"bext", "BWFVERSION"},
};

constexpr const char* kAcceptedKeys[] = {
    "ALBUM",
    "ALBUMARTIST",
    "ARTIST",
    "CODINGHISTORY",
    "REFERENCE",
    "ORIGINATOR",
    "TIMEREFHIGH",
    "TIMEREFLOW",
    "UMID",
    "BWFVERSION",
    "CLASSIFICATION",
    "CLIENTID",
    "CUTID",
    "ENDDATE",
    "ENDTIME",
    "LEVELREFERENCE",
    "OUTCUE",
    "POSTTIMER1USAGE",
    "POSTTIMER2USAGE",
    "POSTTIMER3USAGE",
    "POSTTIMER4USAGE",
    "POSTTIMER5USAGE",
    "POSTTIMER6USAGE",
    "POSTTIMER7USAGE",
    "POSTTIMER8USAGE",
    "POSTTIMER1VALUE",
    "POSTTIMER2VALUE",
    "POSTTIMER3VALUE",
    "POSTTIMER4VALUE",
    "POSTTIMER5VALUE",
    "POSTTIMER6VALUE",
    "POSTTIMER7VALUE",
    "POSTTIMER8VALUE",
    "PRODUCERAPPVERSION",
    "TAGTEXT",
    "USERDEF",
    "CARTVERSION",
    "CATEGORY",
    "COMMENT",
    "COPYRIGHT",
    "DATE",
    "ENCODER",
    "GENRE",
    "ENCODEDBY",
    "TIME",
    "TITLE",
    "TRACKNUMBER",
    "URL",
};

// Fixed fields of the broadcast-wave and cart records: key, offset, width.
struct Field
{
    const char* key;
    size_t offset;
    size_t width;
};

constexpr size_t kBextSize = 602;
constexpr size_t kCartSize = 2048;
// Texts after the fixed records larger than this are damage, not history.
constexpr uint32_t kMaxTrailingText = 1u << 20;

constexpr Field kBextTexts[] = {
    {"COMMENT", 0, 256}, {"ORIGINATOR", 256, 32}, {"REFERENCE", 288, 32}, {"DATE", 320, 10}, {"TIME", 330, 8},
};

constexpr Field kCartTexts[] = {
    {"CARTVERSION", 0, 4},       {"TITLE", 4, 64},
    {"ARTIST", 68, 64},          {"CUTID", 132, 64},
    {"CLIENTID", 196, 64},       {"CATEGORY", 260, 64},
    {"CLASSIFICATION", 324, 64}, {"OUTCUE", 388, 64},
    {"DATE", 452, 10},           {"TIME", 462, 8},
    {"ENDDATE", 470, 10},        {"ENDTIME", 480, 8},
    {"ENCODEDBY", 488, 64},      {"PRODUCERAPPVERSION", 552, 64},
    {"USERDEF", 616, 64},        {"URL", 1024, 1024},
};

std::string FieldText(const uint8_t* record, const Field& field)
{
    const char* text = reinterpret_cast<const char*>(record + field.offset);
    return std::string(text, strnlen(text, field.width));
}

void PutField(uint8_t* record, size_t offset, size_t width, const char* value)
{
    std::memset(record + offset, 0, width);
    size_t length = std::strlen(value);
    if (length > width) {
        // Cut between characters, never inside one.
        length = width;
        while (length > 0 && (static_cast<uint8_t>(value[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(record + offset, value, length);
}

// The fields that are not texts: key, offset, width.
constexpr Field kBextNumbers[] = {
    {"TIMEREFLOW", 338, 4},
    {"TIMEREFHIGH", 342, 4},
    {"BWFVERSION", 346, 2},
    {"UMID", 348, 64},
};
constexpr Field kCartNumbers[] = {
    {"LEVELREFERENCE", 680, 4},  {"POSTTIMER1USAGE", 684, 4}, {"POSTTIMER1VALUE", 688, 4},
    {"POSTTIMER2USAGE", 692, 4}, {"POSTTIMER2VALUE", 696, 4}, {"POSTTIMER3USAGE", 700, 4},
    {"POSTTIMER3VALUE", 704, 4}, {"POSTTIMER4USAGE", 708, 4}, {"POSTTIMER4VALUE", 712, 4},
    {"POSTTIMER5USAGE", 716, 4}, {"POSTTIMER5VALUE", 720, 4}, {"POSTTIMER6USAGE", 724, 4},
    {"POSTTIMER6VALUE", 728, 4}, {"POSTTIMER7USAGE", 732, 4}, {"POSTTIMER7VALUE", 736, 4},
    {"POSTTIMER8USAGE", 740, 4}, {"POSTTIMER8VALUE", 744, 4},
};

std::string TrailingText(const std::vector<uint8_t>& bytes)
{
    size_t length = bytes.size();
    // The terminator and the pad byte of an odd length are not text.
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    if (length == 0)
        return std::string();
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return std::string(text, strnlen(text, length));
}

// A whole decimal number of at most maxDigits digits, clamped to limit.
uint64_t ParseNumber(const char* value, size_t maxDigits, uint64_t limit)
{
    char cut[24] = {};
    std::memcpy(cut, value, strnlen(value, maxDigits < sizeof cut - 1 ? maxDigits : sizeof cut - 1));
    return LTagLeadingNumber(cut, limit);
}

} // namespace

namespace {

// INFO items the record has no field for keep their id in the key,
// "INFO/IKEY", so that a write puts them back. An id is four capitals or digits.
constexpr char kInfoItemPrefix[] = "INFO/";
constexpr size_t kInfoItemPrefixLength = sizeof kInfoItemPrefix - 1;

bool IsInfoIdText(const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9')))
            return false;
    return true;
}

bool IsOwnInfoItemKey(const char* key)
{
    return std::strncmp(key, kInfoItemPrefix, kInfoItemPrefixLength) == 0 &&
           std::strlen(key) == kInfoItemPrefixLength + 4 && IsInfoIdText(key + kInfoItemPrefixLength);
}

} // namespace

void KeyToInfoId(const char* key, char id[4])
{
    for (const InfoKey& entry : kInfoKeys)
        if (std::strcmp(entry.key, key) == 0) {
            std::memcpy(id, entry.id, 4);
            return;
        }
    if (IsOwnInfoItemKey(key) && !InfoIdToKey(key + kInfoItemPrefixLength)) {
        std::memcpy(id, key + kInfoItemPrefixLength, 4);
        return;
    }
    std::memcpy(id, "    ", 4);
}

const char* InfoIdToKey(const char id[4])
{
    for (const InfoKey& entry : kInfoKeys)
        if (std::memcmp(entry.id, id, 4) == 0)
            return entry.key;
    return nullptr;
}

// ---- reading ----

namespace {
// A whole ID3v2 tag stands in an "id3 " chunk, and for some writers in an "ID3 " one.
constexpr char kReaderIds[][5] = {"cart", "bext", "DISP", "id3 ", "ID3 ", "LIST", "CSET"};

bool IsId3Chunk(const char id[4])
{
    return LRiffIdIs(id, "id3 ") || LRiffIdIs(id, "ID3 ");
}

// Where the string that starts at `at` of a frame's data ends, its
// terminator included; the data's end when it has none.
size_t StringEnd(const uint8_t* data, size_t size, size_t at, uint8_t encoding)
{
    if (encoding == 1 || encoding == 2) {
        for (size_t i = at; i + 1 < size; i += 2)
            if (data[i] == 0 && data[i + 1] == 0)
                return i + 2;
        return size;
    }
    for (size_t i = at; i < size; ++i)
        if (data[i] == 0)
            return i + 1;
    return size;
}

// What tells a frame from the others of its id where a tag holds only one
// of each: a text or link frame is one per id, a user's text or web page
// one per description, a comment or lyrics one per language and
// description, a picture one per description, a rating, private frame or
// file id one per owner. Any other frame is another frame unless all its
// bytes are the same.
std::string FrameSlot(const uint8_t* frame, size_t length)
{
    const std::string id(reinterpret_cast<const char*>(frame), 4);
    const size_t start = 10 + ((frame[9] & 0x20) ? 1 : 0);
    const bool plain = !(frame[9] & 0xC0) && length > start;
    if (!plain)
        return std::string(reinterpret_cast<const char*>(frame), length);
    const uint8_t* data = frame + start;
    const size_t size = length - start;
    auto upTo = [&](size_t end) { return id + std::string(reinterpret_cast<const char*>(data), end); };
    if ((id[0] == 'T' && id != "TXXX") || (id[0] == 'W' && id != "WXXX" && id != "WCOM" && id != "WOAR") ||
        id == "PCNT")
        return id;
    if (id == "TXXX" || id == "WXXX")
        return upTo(StringEnd(data, size, 1, data[0]));
    if ((id == "COMM" || id == "USLT") && size >= 4)
        return upTo(StringEnd(data, size, 4, data[0]));
    if (id == "POPM" || id == "PRIV" || id == "UFID")
        return upTo(StringEnd(data, size, 0, 0));
    if (id == "APIC") {
        const size_t type = StringEnd(data, size, 1, 0); // after the MIME type
        if (type < size)
            return id + static_cast<char>(data[0]) +
                   std::string(reinterpret_cast<const char*>(data) + type + 1,
                               StringEnd(data, size, type + 1, data[0]) - type - 1);
    }
    return std::string(reinterpret_cast<const char*>(frame), length);
}

// Calls visit(at, length) for each whole frame of carried frames.
template <typename Visit> void ForEachFrame(const LId3v2CarriedFrames& frames, Visit visit)
{
    for (size_t at = 0; at + 10 <= frames.size();) {
        const size_t length = 10 + LGetBe32(frames.data() + at + 4);
        if (length > frames.size() - at)
            return;
        visit(at, length);
        at += length;
    }
}

// The frames a later ID3 chunk holds join those of the chunks before it;
// where both hold a frame of the same place (FrameSlot), the later one
// stands, as its value stands in the record.
void MergeCarriedFrames(LId3v2CarriedFrames* into, const LId3v2CarriedFrames& later)
{
    std::set<std::string> slots;
    ForEachFrame(later,
                 [&](size_t at, size_t length) { slots.insert(FrameSlot(later.data() + at, length)); });
    LId3v2CarriedFrames merged;
    merged.reserve(into->size() + later.size());
    ForEachFrame(*into, [&](size_t at, size_t length) {
        if (!slots.count(FrameSlot(into->data() + at, length)))
            merged.insert(merged.end(), into->begin() + static_cast<ptrdiff_t>(at),
                          into->begin() + static_cast<ptrdiff_t>(at + length));
    });
    merged.insert(merged.end(), later.begin(), later.end());
    into->swap(merged);
}
} // namespace

LWavTagReader::LWavTagReader(const char* path, LId3v2CarriedFrames* carried)
    : LRiffReader(path, kReaderIds, static_cast<int>(std::size(kReaderIds))), carried_(carried)
{
}

void LWavTagReader::KeyForInfoId(const char id[4], char key[kRiffTagKeySize])
{
    const char* found = InfoIdToKey(id);
    if (found)
        std::snprintf(key, kRiffTagKeySize, "%s", found);
    else if (IsInfoIdText(id))
        std::snprintf(key, kRiffTagKeySize, "%s%.4s", kInfoItemPrefix, id);
    else
        std::snprintf(key, kRiffTagKeySize, "    ");
}

bool LWavTagReader::ReadWantedChunk(LRiffChunkHeader& header)
{
    if (IsId3Chunk(header.id))
        return HandleId3Chunk(header);
    if (LRiffIdIs(header.id, "bext"))
        return HandleBextChunk(header);
    if (LRiffIdIs(header.id, "cart"))
        return HandleCartChunk(header);
    if (LRiffIdIs(header.id, "DISP"))
        return HandleDispChunk(header);
    return LRiffReader::ReadWantedChunk(header);
}

bool LWavTagReader::ReadAll()
{
    return ReadChunks();
}

bool LWavTagReader::HandleId3Chunk(const LRiffChunkHeader& header)
{
    // Beyond what a tag reader takes in: not read (a rewrite is refused before it starts).
    if (header.size < 10 || header.size - 10 > kId3v2MaxReadTagSize)
        return false;
    std::vector<uint8_t> tag(header.size);
    tag.resize(LReadFully(fd_, tag.data(), tag.size()));
    // A file may hold several such chunks: the one chunk written keeps the
    // frames of them all, as the record holds the values of them all. Of
    // the frames a value is chosen from (comments, say), the record shows
    // the one that tag shows, which a write compares it with: a later
    // chunk's is not always that one. A reader that only collects the
    // frames to carry has no use for the artwork file.
    LId3v2CarriedFrames& frames = carried_ ? *carried_ : frames_;
    LId3v2CarriedFrames own;
    const bool read = ParseId3v2Tag(&id3Tags_, tag.data(), tag.size(), &own, carried_ == nullptr);
    MergeCarriedFrames(&frames, own);
    Id3ShowChosenFrames(&id3Tags_, frames);
    return read;
}

bool LWavTagReader::HandleBextChunk(const LRiffChunkHeader& header)
{
    uint8_t record[kBextSize] = {};
    const size_t fixed = header.size < kBextSize ? header.size : kBextSize;
    if (LReadFully(fd_, record, fixed) != fixed)
        return false;
    bextRecord_.assign(record, record + kBextSize);
    std::string history;
    if (header.size > kBextSize && header.size - kBextSize <= kMaxTrailingText) {
        std::vector<uint8_t> rest(header.size - kBextSize);
        rest.resize(LReadFully(fd_, rest.data(), rest.size()));
        history = TrailingText(rest);
    }
    for (const Field& field : kBextTexts)
        AddTag(field.key, FieldText(record, field).c_str(), false);
    AddTag("TIMEREFLOW", std::to_string(LGetLe32(record + 338)).c_str(), false);
    AddTag("TIMEREFHIGH", std::to_string(LGetLe32(record + 342)).c_str(), false);
    AddTag("BWFVERSION", std::to_string(LGetLe16(record + 346)).c_str(), false);
    bool umidSet = false;
    std::string umid;
    for (int i = 0; i < 64; ++i) {
        umidSet = umidSet || record[348 + i] != 0;
        umid += std::to_string(record[348 + i]) + ",";
    }
    if (umidSet) // all zero bytes: no UMID
        AddTag("UMID", umid.c_str(), false);
    AddTag("CODINGHISTORY", history.c_str(), false);
    return true;
}

bool LWavTagReader::HandleCartChunk(const LRiffChunkHeader& header)
{
    uint8_t record[kCartSize] = {};
    const size_t fixed = header.size < kCartSize ? header.size : kCartSize;
    if (LReadFully(fd_, record, fixed) != fixed)
        return false;
    cartRecord_.assign(record, record + kCartSize);
    std::string tagText;
    if (header.size > kCartSize && header.size - kCartSize <= kMaxTrailingText) {
        std::vector<uint8_t> rest(header.size - kCartSize);
        rest.resize(LReadFully(fd_, rest.data(), rest.size()));
        tagText = TrailingText(rest);
    }
    for (const Field& field : kCartTexts)
        AddTag(field.key, FieldText(record, field).c_str(), false);
    const uint32_t level = LGetLe32(record + 680);
    if (level != 0)
        AddTag("LEVELREFERENCE", std::to_string(level).c_str(), false);
    for (int n = 1; n <= 8; ++n) {
        const uint8_t* timer = record + 684 + 8 * (n - 1);
        const std::string usage(reinterpret_cast<const char*>(timer),
                                strnlen(reinterpret_cast<const char*>(timer), 4));
        const uint32_t value = LGetLe32(timer + 4);
        // An unused timer (no usage code, no value) says nothing.
        if (usage.empty() && value == 0)
            continue;
        AddTag(("POSTTIMER" + std::to_string(n) + "USAGE").c_str(), usage.c_str(), false);
        AddTag(("POSTTIMER" + std::to_string(n) + "VALUE").c_str(), std::to_string(value).c_str(), false);
    }
    AddTag("TAGTEXT", tagText.c_str(), false);
    return true;
}

bool LWavTagReader::HandleDispChunk(const LRiffChunkHeader& header)
{
    uint8_t type[4];
    if (header.size < 4 || LReadFully(fd_, type, 4) != 4 || LGetLe32(type) != 1)
        return false;
    if (header.size - 4 > kMaxTrailingText)
        return false;
    std::vector<uint8_t> text(header.size - 4);
    text.resize(LReadFully(fd_, text.data(), text.size()));
    AddTag("TITLE", TrailingText(text).c_str(), true);
    return true;
}

std::string LWavTagReader::ConvertText(const std::string& text) const
{
    const unsigned codePage = hasCodePage_ ? codePage_ : 65001;
    if (codePage == 65001)
        return LTagUtf8OrWindows1252(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    LStringLongTemplate<char> source(text.c_str());
    LStringLongTemplate<char> converted;
    LCodePageToUtf8(codePage, &converted, &source);
    if (converted.IsEmpty())
        return LTagWindows1252ToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return converted.Text();
}

void LWavTagReader::MoveInto(LAudioTagMap* tags)
{
    for (const LRiffTagNode* node = tags_.Head(); node; node = node->next) {
        if (tags->Has(node->key))
            continue;
        if (id3Tags_.Has(node->key)) {
            // An ID3 time holds no seconds: a chunk's time of the same minute is the finer one.
            const char* id3Time = id3Tags_.Get(node->key);
            if (std::strcmp(node->key, "TIME") == 0 && node->value.size() == 8 && std::strlen(id3Time) == 8 &&
                std::strncmp(id3Time, node->value.c_str(), 5) == 0 && std::strcmp(id3Time + 5, ":00") == 0) {
                tags->Set("TIME", node->value.c_str());
                id3Tags_.Remove("TIME");
                continue;
            }
            if (std::strcmp(node->key, "IMAGE") != 0) {
                tags->Set(node->key, id3Tags_.Get(node->key));
                id3Tags_.Remove(node->key);
            }
            continue;
        }
        tags->Set(node->key, ConvertText(node->value).c_str());
    }
    for (LStringMap::Iterator it = id3Tags_.fields.Begin(); !it.AtEnd(); it.Next()) {
        // The artwork lives in this reader's private folder, which goes away
        // with it: the caller's record gets a copy of its own.
        if (std::strcmp(it.Key(), "IMAGE") == 0) {
            if (*it.Value())
                LMakeTempCopy(tags, "IMAGE", it.Value());
            continue;
        }
        tags->Set(it.Key(), it.Value());
    }
    id3Tags_.Clear();
}

bool ReadWavTags(LAudioTagMap* tags, const char* path)
{
    if (!tags || !path)
        return true;
    LWavTagReader reader(path);
    reader.ReadAll();
    reader.MoveInto(tags);
    return true;
}

// ---- writing ----

namespace {
// The order in which chunks are tried in junk space. An old "ID3 " chunk is
// replaced by the "id3 " one, which holds its frames.
constexpr char kWriterIds[][5] = {"id3 ", "cart", "bext", "LIST", "CSET", "DISP", "ID3 "};
} // namespace

LWavTagWriter::LWavTagWriter(const char* path, const LAudioTagMap* tags, const LId3v2CarriedFrames* carried,
                             const LWavOldChunks* old)
    : LRiffWriter(path, kWriterIds, static_cast<int>(std::size(kWriterIds)), tags->fields), newTags_(tags),
      carried_(carried), old_(old)
{
    // The broadcast-wave and cart chunks are always written, empty fields
    // and all: broadcast and radio software look for the description, date
    // and time in "bext" and for title and artist in "cart", not in INFO. A
    // chunk the file had keeps the bytes of the fields left as they were.
    auto seed = [&](OwnChunk& chunk, const std::vector<uint8_t>* had, size_t size, const Field* texts,
                    size_t textCount, const Field* numbers, size_t numberCount) {
        chunk.payload = had && !had->empty() ? *had : std::vector<uint8_t>();
        chunk.payload.resize(size, 0);
        for (size_t i = 0; i < textCount; ++i)
            if (!Unchanged(texts[i].key))
                std::memset(chunk.payload.data() + texts[i].offset, 0, texts[i].width);
        for (size_t i = 0; i < numberCount; ++i)
            if (!Unchanged(numbers[i].key))
                std::memset(chunk.payload.data() + numbers[i].offset, 0, numbers[i].width);
    };
    seed(cart_, old ? &old->cart : nullptr, kCartSize, kCartTexts, std::size(kCartTexts), kCartNumbers,
         std::size(kCartNumbers));
    seed(bext_, old ? &old->bext : nullptr, kBextSize, kBextTexts, std::size(kBextTexts), kBextNumbers,
         std::size(kBextNumbers));
    PrepareId3Chunk();
}

bool LWavTagWriter::PrepareId3Chunk()
{
    std::vector<uint8_t> tag;
    const int built = BuildId3v2Tag(newTags_, carried_, &tag);
    id3Refusal_ = built < 0 ? Id3v2BuildRefusal(built) : LTagFileError::kNone;
    if (built > 0) {
        id3_.payload = std::move(tag);
        id3_.written = false;
        return true;
    }
    id3_.payload.clear();
    id3_.written = true; // no frame: no chunk
    return false;
}

void LWavTagWriter::FinishPayloads()
{
    if (finished_)
        return;
    finished_ = true;
    if (!disp_.written) {
        // Type 1 (text), the text, its terminator, and a zero more when that
        // makes the size even.
        disp_.payload.assign(4, 0);
        disp_.payload[0] = 1;
        if (!dispText_.empty()) {
            disp_.payload.insert(disp_.payload.end(), dispText_.begin(), dispText_.end());
            disp_.payload.push_back(0);
            if ((dispText_.size() + 1) & 1)
                disp_.payload.push_back(0);
        }
    }
    if (!cart_.written && !tagText_.empty()) {
        cart_.payload.insert(cart_.payload.end(), tagText_.begin(), tagText_.end());
        cart_.payload.push_back(0);
    }
    if (!bext_.written && !codingHistory_.empty()) {
        bext_.payload.insert(bext_.payload.end(), codingHistory_.begin(), codingHistory_.end());
        bext_.payload.push_back(0);
    }
}

bool LWavTagWriter::Unchanged(const char* key) const
{
    return old_ && newTags_ && std::strcmp(newTags_->Get(key), old_->record.Get(key)) == 0;
}

LWavTagWriter::OwnChunk* LWavTagWriter::Find(const char id[4])
{
    for (OwnChunk* chunk : {&id3_, &cart_, &bext_, &disp_})
        if (std::memcmp(chunk->id, id, 4) == 0)
            return chunk;
    return nullptr;
}

bool LWavTagWriter::IsComplete()
{
    return LRiffWriter::IsComplete() && disp_.written && cart_.written && bext_.written && id3_.written;
}

void LWavTagWriter::InfoIdForKey(const char* key, char id[4])
{
    KeyToInfoId(key, id);
}

void LWavTagWriter::OnInfoItem(const char* key, const char* value)
{
    SetTag(key, value);
}

bool IsWavChunkKey(const char* key)
{
    for (const char* accepted : kAcceptedKeys)
        if (std::strcmp(accepted, key) == 0)
            return true;
    return IsOwnInfoItemKey(key) && !InfoIdToKey(key + kInfoItemPrefixLength);
}

bool LWavTagWriter::AcceptsInfoKey(const char* key)
{
    return IsWavChunkKey(key);
}

void LWavTagWriter::SetTag(const char* key, const char* value)
{
    if (std::strcmp(key, "TITLE") == 0)
        dispText_ = value;
    if (std::strcmp(key, "TAGTEXT") == 0)
        tagText_ = value;
    if (std::strcmp(key, "CODINGHISTORY") == 0)
        codingHistory_ = value;
    // The bytes of a field whose value was not changed stay as the file had them.
    if (Unchanged(key))
        return;
    if (cart_.payload.size() >= kCartSize) {
        uint8_t* cart = cart_.payload.data();
        for (const Field& field : kCartTexts)
            if (std::strcmp(field.key, key) == 0)
                PutField(cart, field.offset, field.width, value);
        if (std::strcmp(key, "LEVELREFERENCE") == 0)
            LPutLe32(cart + 680, static_cast<uint32_t>(ParseNumber(value, 11, 0xFFFFFFFFu)));
        for (int n = 1; n <= 8; ++n) {
            uint8_t* timer = cart + 684 + 8 * (n - 1);
            if (std::string("POSTTIMER" + std::to_string(n) + "USAGE") == key)
                PutField(timer, 0, 4, value);
            if (std::string("POSTTIMER" + std::to_string(n) + "VALUE") == key)
                LPutLe32(timer + 4, static_cast<uint32_t>(ParseNumber(value, 11, 0xFFFFFFFFu)));
        }
    }
    if (bext_.payload.size() >= kBextSize) {
        uint8_t* bext = bext_.payload.data();
        for (const Field& field : kBextTexts)
            if (std::strcmp(field.key, key) == 0)
                PutField(bext, field.offset, field.width, value);
        if (std::strcmp(key, "TIMEREFLOW") == 0)
            LPutLe32(bext + 338, static_cast<uint32_t>(ParseNumber(value, 11, 0xFFFFFFFFu)));
        if (std::strcmp(key, "TIMEREFHIGH") == 0)
            LPutLe32(bext + 342, static_cast<uint32_t>(ParseNumber(value, 11, 0xFFFFFFFFu)));
        if (std::strcmp(key, "BWFVERSION") == 0)
            LPutLe16(bext + 346, static_cast<uint32_t>(ParseNumber(value, 6, 0xFFFF)));
        if (std::strcmp(key, "UMID") == 0) {
            // "n,n,...": the first 64 numbers, each cut to a byte.
            std::memset(bext + 348, 0, 64);
            const char* p = value;
            for (int i = 0; i < 64 && *p; ++i) {
                bext[348 + i] = static_cast<uint8_t>(LTagLeadingNumber(p, 0xFFFFFFFFu) & 0xFF);
                const char* comma = std::strchr(p, ',');
                if (!comma)
                    break;
                p = comma + 1;
            }
        }
    }
}

bool LWavTagWriter::ReplacesChunk(const LRiffChunkHeader& header)
{
    if (LRiffIdIs(header.id, "DISP")) {
        // Only a text DISP is ours; a picture or other kind stays.
        uint8_t type[4];
        return header.size >= 4 && visitOffset_ >= 0 && LPreadFully(fd_, type, 4, visitOffset_ + 8) == 4 &&
               LGetLe32(type) == 1;
    }
    return LRiffIdIs(header.id, "cart") || LRiffIdIs(header.id, "bext") || IsId3Chunk(header.id);
}

uint32_t LWavTagWriter::OwnChunkSize(const char id[4], bool& skip, bool)
{
    FinishPayloads();
    OwnChunk* chunk = Find(id);
    skip = !chunk || chunk->written;
    return skip ? 0 : static_cast<uint32_t>(chunk->payload.size());
}

bool LWavTagWriter::WriteOwn(OwnChunk& chunk)
{
    if (chunk.written)
        return false;
    LRiffChunkHeader header;
    std::memcpy(header.id, chunk.id, 4);
    header.size = static_cast<uint32_t>(chunk.payload.size());
    if (!WriteChunk(header, chunk.payload.data(), header.size))
        return false;
    chunk.written = true;
    chunk.payload.clear();
    chunk.payload.shrink_to_fit();
    return true;
}

bool LWavTagWriter::WriteOwnChunk(const char id[4])
{
    FinishPayloads();
    OwnChunk* chunk = Find(id);
    return chunk && WriteOwn(*chunk);
}

int64_t LWavTagWriter::WriteRemainingChunks()
{
    FinishPayloads();
    int64_t total = 0;
    // At the end of the file: the "id3 " chunk, the INFO list, then DISP,
    // "bext" and "cart".
    auto writeOwn = [&](OwnChunk& chunk) {
        if (chunk.written)
            return true;
        const int64_t bytes = 8 + LRiffEvenSize(static_cast<uint32_t>(chunk.payload.size()));
        if (!WriteOwn(chunk))
            return false;
        total += bytes;
        return true;
    };
    if (!writeOwn(id3_))
        return -1;
    const int64_t list = WritePendingInfoList();
    if (list < 0)
        return -1;
    total += list;
    for (OwnChunk* chunk : {&disp_, &bext_, &cart_})
        if (!writeOwn(*chunk))
            return -1;
    return total;
}

namespace {

// RIFF sizes are 32-bit: the whole file is 8 bytes more than its size field.
constexpr int64_t kLargestWavFile = (int64_t{1} << 32) - 1 + 8;
// Below this a rewrite cannot pass the limit unless its tags grow by more
// than this; closer to it, the size of the result is found first.
constexpr int64_t kNearLimitMargin = int64_t{256} << 20;

bool CopyRange(int from, int to, int64_t offset, int64_t length)
{
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min<int64_t>(length, 1 << 20)));
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(length, buffer.size()));
        if (LPreadFully(from, buffer.data(), want, offset) != want ||
            !LPwriteFully(to, buffer.data(), want, offset))
            return false;
        offset += static_cast<int64_t>(want);
        length -= static_cast<int64_t>(want);
    }
    return true;
}

// The file's chunks at their own offsets, with the payload of "data" left a
// hole: a stand-in that the tag rewrite treats as it treats the file (it
// never reads the audio), made without writing gigabytes of it.
bool CopyWithoutAudio(int source, int64_t size, int temp)
{
    if (ftruncate(temp, 0) != 0 || !CopyRange(source, temp, 0, std::min<int64_t>(12, size)))
        return false;
    int64_t at = 12;
    while (at + 8 <= size) {
        uint8_t header[8];
        if (LPreadFully(source, header, 8, at) != 8)
            return false;
        const int64_t length = header[4] | header[5] << 8 | header[6] << 16 | int64_t{header[7]} << 24;
        const int64_t end = std::min(size, at + 8 + length + (length & 1));
        const bool audio = std::memcmp(header, "data", 4) == 0;
        if (!CopyRange(source, temp, at, audio ? 8 : end - at))
            return false;
        at = end;
    }
    return (at >= size || CopyRange(source, temp, at, size - at)) && ftruncate(temp, size) == 0;
}

// Whether the sound itself runs past what a RIFF size can describe: a
// "data" chunk, this program's continuation of a long recording among them,
// that ends past 4 GiB. Such a file is read by walking its chunks to the end
// of the file whatever its RIFF size says, and its tags are written so.
bool SoundRunsPastTheLimit(int fd, int64_t size)
{
    int64_t at = 12;
    while (at + 8 <= size) {
        uint8_t header[8];
        if (LPreadFully(fd, header, 8, at) != 8 || !LRiffLooksLikeId(header))
            return false;
        const int64_t length = header[4] | header[5] << 8 | header[6] << 16 | int64_t{header[7]} << 24;
        const int64_t end = at + 8 + length + (length & 1);
        if (std::memcmp(header, "data", 4) == 0 && end > kLargestWavFile)
            return end <= size;
        at = end;
    }
    return false;
}

} // namespace

bool WriteWavTags(const LAudioTagMap* tags, const char* path, LTagFileError* error, std::string* detail,
                  const LTagFileVersion* readFrom)
{
    LTagFileError scratch;
    LTagFileError& result = error ? *error : scratch;
    result = LTagFileError::kNone;
    // A record without a single key says nothing to write (a record whose
    // keys are all empty is written, and clears the file's tag fields).
    if (!tags || tags->fields.IsEmpty()) {
        result = LTagFileError::kNothingToWrite;
        return false;
    }
    LTagFileReplace file;
    result = file.Open(path, 1000, readFrom);
    if (result != LTagFileError::kNone)
        return false;
    // RIFF sizes are 32-bit: a file this large cannot be described after the
    // rewrite, unless its sound already runs past them (a recording longer
    // than 4 GiB, which readers walk to its end).
    const bool pastTheLimit =
        file.SourceSize() > kLargestWavFile && SoundRunsPastTheLimit(file.Source(), file.SourceSize());
    if (file.SourceSize() >= (int64_t{1} << 32) && !pastTheLimit) {
        result = LTagFileError::kTooLarge;
        return false;
    }
    uint8_t head[12];
    if (LPreadFully(file.Source(), head, 12, 0) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        result = LTagFileError::kNotWave;
        return false;
    }
    // Chunks are placed where the sizes say they are: wrong sizes would put
    // them over the audio.
    std::string damage;
    if (!LCheckWavChunkLayout(file.Source(), file.SourceSize(), &damage)) {
        if (detail)
            *detail = damage;
        result = LTagFileError::kDamagedLayout;
        return false;
    }
    // The chunks are rearranged in a copy, so the original keeps its tags
    // until the finished copy takes its place.
    if (file.Begin() < 0) {
        result = LTagCopyFailure(errno);
        return false;
    }
    // Rewrites the chunks of the copy in the temporary file.
    LTagFileError refusal = LTagFileError::kNone;
    auto rewrite = [&] {
        LId3v2CarriedFrames carried;
        LWavOldChunks oldChunks;
        {
            LWavTagReader old(file.TempPath(), &carried);
            old.ReadAll();
            oldChunks.cart = old.CartRecord();
            oldChunks.bext = old.BextRecord();
            old.MoveInto(&oldChunks.record);
        }
        LWavTagWriter writer(file.TempPath(), tags, &carried, &oldChunks);
        refusal = writer.Id3Refusal();
        return refusal == LTagFileError::kNone && writer.IsOpen() && writer.Rewrite();
    };
    // A tag that cannot be made is no reason to drop the file's chunk.
    auto refused = [&] {
        if (refusal == LTagFileError::kNone)
            return false;
        file.Abandon();
        result = refusal;
        return true;
    };
    // The result must still be a WAV file: one past 4 GiB would need a RIFF
    // size that cannot be written. Near the limit the result's size is found
    // on a stand-in without the audio before gigabytes are copied.
    auto tooLarge = [&](int64_t resultSize) {
        if (resultSize <= kLargestWavFile || pastTheLimit)
            return false;
        file.Abandon();
        result = LTagFileError::kTooLarge;
        if (detail)
            *detail = "it would be " + std::to_string(resultSize) + " bytes, and a WAV file holds at most " +
                      std::to_string(kLargestWavFile) + "; the file was left as it was";
        return true;
    };
    if (file.SourceSize() + kNearLimitMargin > kLargestWavFile && !pastTheLimit) {
        if (!CopyWithoutAudio(file.Source(), file.SourceSize(), file.Temp())) {
            result = LTagWriteFailure(errno);
            file.Abandon();
            return false;
        }
        const bool trial = rewrite();
        if (refused() || tooLarge(LDescriptorSize(file.Temp())))
            return false;
        if (!trial || ftruncate(file.Temp(), 0) != 0 || lseek(file.Temp(), 0, SEEK_SET) != 0) {
            result = LTagWriteFailure(errno);
            file.Abandon();
            return false;
        }
    }
    // errno after a failure says why; one left from before must not.
    errno = 0;
    if (!file.CopyFromSource(0, file.SourceSize())) {
        result = LTagWriteFailure(errno);
        file.Abandon();
        return false;
    }
    errno = 0;
    const bool written = rewrite();
    const int writeError = errno;
    if (refused() || tooLarge(LDescriptorSize(file.Temp())))
        return false;
    if (!written) {
        result = LTagWriteFailure(writeError);
        file.Abandon();
        return false;
    }
    result = file.Commit();
    return result == LTagFileError::kNone;
}

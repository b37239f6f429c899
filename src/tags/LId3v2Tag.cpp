#include "tags/LId3v2Tag.h"

#include "audio/formats/LAudioFileIo.h"
#include "foundation/files/LFileSystem.h"
#include "foundation/log/LLog.h"
#include "tags/LId3Genres.h"
#include "tags/LId3v1Tag.h"
#include "tags/LTagFileReplace.h"
#include "tags/LTagImage.h"
#include "tags/LTagText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace {

struct IdKey
{
    const char* id;
    const char* key;
};

// Frame id <-> record key. "DATE" is written as TYER + TDAT (a year and
// month as TDRC) and read from those; the read-only keys come last so that
// the inverse lookup of a key finds its writable frame first.
constexpr IdKey kFrameKeys[] = {
    {"APIC", "IMAGE"},     {"TIT2", "TITLE"},       {"TPE1", "ARTIST"},       {"TPE2", "ALBUMARTIST"},
    {"TALB", "ALBUM"},     {"TRCK", "TRACKNUMBER"}, {"TPOS", "DISKNUMBER"},   {"TCON", "GENRE"},
    {"TLEN", "LENGTH"},    {"TBPM", "BPM"},         {"PCNT", "PLAYCOUNT"},    {"TCOM", "COMPOSER"},
    {"TIT1", "CATEGORY"},  {"TDAT", "DATE"},        {"TIME", "TIME"},         {"POPM", "RATING"},
    {"COMM", "COMMENT"},   {"TPUB", "PRODUCER"},    {"TCOP", "COPYRIGHT"},    {"TSSE", "ENCODER"},
    {"TENC", "ENCODEDBY"}, {"WXXX", "URL"},         {"TDEN", "ENCODINGTIME"}, {"TMED", "MEDIA"},
    {"USLT", "LYRICS"},
};

constexpr const char* kWritableKeys[] = {
    "IMAGE",   "TITLE",    "ARTIST",    "ALBUMARTIST", "ALBUM",     "TRACKNUMBER", "DISKNUMBER", "GENRE",
    "LENGTH",  "BPM",      "PLAYCOUNT", "COMPOSER",    "CATEGORY",  "DATE",        "TIME",       "RATING",
    "COMMENT", "PRODUCER", "COPYRIGHT", "ENCODER",     "ENCODEDBY", "URL",
};

// Version 2.2 ids and their later four-character forms, as the 2.3 standard
// lists them, then the ids players wrote into version 2.2 tags beyond that
// list (a compilation flag, sort orders, a grouping, podcast fields), whose
// later forms are as widely read as the standard's own.
constexpr IdKey kV22Ids[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"},
    {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
    {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
    {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},
    {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSP", "TSOP"}, {"TSA", "TSOA"}, {"TS2", "TSO2"},
    {"TSC", "TSOC"}, {"GP1", "GRP1"}, {"MVN", "MVNM"}, {"MVI", "MVIN"}, {"PCS", "PCST"}, {"TCT", "TCAT"},
    {"TDS", "TDES"}, {"TID", "TGID"}, {"TKW", "TKWD"}, {"WFD", "WFED"},
};

bool IsIdChar(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsFrameId(const char* id)
{
    return std::strlen(id) == 4 && IsIdChar(id[0]) && IsIdChar(id[1]) && IsIdChar(id[2]) && IsIdChar(id[3]);
}

// The frames that together say when: version 2.3's year, day and time, and
// version 2.4's timestamp.
constexpr const char* kDateFrameIds[] = {"TYER", "TDAT", "TIME", "TDRC"};

bool IsDateFrame(const char* id)
{
    for (const char* dateId : kDateFrameIds)
        if (std::strcmp(id, dateId) == 0)
            return true;
    return false;
}

bool AllDigits(const std::string& s, size_t from, size_t count)
{
    if (s.size() < from + count)
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

int TwoDigits(const std::string& s, size_t from)
{
    return (s[from] - '0') * 10 + (s[from + 1] - '0');
}

// The record key that holds a date frame's text as it stands when the text
// says no date or time the program can read ("ID3/TYER"): the file keeps it
// until the user gives a date of their own.
std::string UnreadDateKey(const char* id)
{
    return std::string("ID3/") + id;
}

// The tag size as the header states it: 7 bits a byte, without masking,
// so a damaged header with high bits set gives a size above any real tag.
uint32_t TagSizeField(const uint8_t* p)
{
    return (uint32_t{p[0]} << 21) + (uint32_t{p[1]} << 14) + (uint32_t{p[2]} << 7) + uint32_t{p[3]};
}

uint32_t SyncSafe(const uint8_t* p)
{
    return (uint32_t{p[0] & 0x7Fu} << 21) | (uint32_t{p[1] & 0x7Fu} << 14) | (uint32_t{p[2] & 0x7Fu} << 7) |
           uint32_t{p[3] & 0x7Fu};
}

void PutSyncSafe(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>((v >> 21) & 0x7F);
    p[1] = static_cast<uint8_t>((v >> 14) & 0x7F);
    p[2] = static_cast<uint8_t>((v >> 7) & 0x7F);
    p[3] = static_cast<uint8_t>(v & 0x7F);
}

// Undoes unsynchronisation: every FF 00 loses its 00.
std::vector<uint8_t> Resynchronise(const uint8_t* p, size_t n)
{
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00)
            ++i;
    }
    return out;
}

// ---- reading encoded strings from a frame ----

// Reads one string in the given encoding from at most n bytes; consumed gets
// the bytes used, terminator included. False for an unknown encoding.
bool ReadString(const uint8_t* p, size_t n, int encoding, std::string* text, size_t* consumed)
{
    text->clear();
    *consumed = 0;
    if (encoding == 0 || encoding == 3) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p, 0, n));
        const size_t length = zero ? static_cast<size_t>(zero - p) : n;
        *text = encoding == 0 ? LTagLatin1ToUtf8(p, length) : LTagUtf8OrWindows1252(p, length);
        *consumed = zero ? length + 1 : length;
        return true;
    }
    if (encoding != 1 && encoding != 2)
        return false;
    const size_t units = n / 2;
    size_t length = 0;
    while (length < units && (p[2 * length] | p[2 * length + 1]) != 0)
        ++length;
    *consumed = (length < units ? length + 1 : length) * 2;
    // Text cut one byte short (an odd length, no terminator): a little-endian
    // unit keeps its low byte, which is the whole of a Latin character.
    std::vector<uint8_t> widened;
    const bool littleEndianText = encoding == 1 && !(n >= 2 && p[0] == 0xFE && p[1] == 0xFF);
    if (length == units && (n & 1) && littleEndianText && p[n - 1] != 0) {
        widened.assign(p, p + n);
        widened.push_back(0);
        p = widened.data();
        ++length;
        *consumed = n;
    }
    const uint8_t* start = p;
    bool bigEndian = encoding == 2;
    // Each string of a UTF-16 frame carries its own byte-order mark; some
    // writers put one before UTF-16BE text too.
    if (length > 0 && start[0] == 0xFF && start[1] == 0xFE) {
        bigEndian = false;
        start += 2;
        --length;
    } else if (length > 0 && start[0] == 0xFE && start[1] == 0xFF) {
        bigEndian = true;
        start += 2;
        --length;
    }
    *text = LTagUtf16ToUtf8(start, length, bigEndian);
    return true;
}

// ---- frames in the encodings version 2.3 defines ----

// Appends text as a UTF-16 string with its byte-order mark, the form the
// writer gives all its text.
void AppendUtf16String(std::vector<uint8_t>* out, const std::string& text, bool terminated)
{
    out->push_back(0xFF);
    out->push_back(0xFE);
    for (uint16_t unit : LTagUtf8ToUtf16(text.c_str())) {
        out->push_back(static_cast<uint8_t>(unit));
        out->push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (terminated)
        out->insert(out->end(), {0, 0});
}

// Where the strings lie in the data of a frame that starts with a text
// encoding: a digit is that many bytes taken as they are, 'L' a Latin-1
// string with its terminator, 'E' a string in the frame's encoding with its
// terminator, 'T' the rest as strings in that encoding (several values), 'S'
// the rest as strings each followed by a 4-byte time, 'R' the rest as bytes.
const char* EncodedFrameLayout(const char* id)
{
    static constexpr IdKey kLayouts[] = {
        {"COMM", "3ET"},  {"USLT", "3ET"},   {"USER", "3T"},  {"WXXX", "ER"},       {"APIC", "L1ER"},
        {"GEOB", "LEER"}, {"SYLT", "311ES"}, {"OWNE", "L8T"}, {"COMR", "L8L1EELR"}, {"IPLS", "T"},
    };
    for (const IdKey& entry : kLayouts)
        if (std::strcmp(entry.id, id) == 0)
            return entry.key;
    return id[0] == 'T' ? "T" : nullptr;
}

// Whether the string ReadString just consumed (used bytes at p) ended in its terminator.
bool EndsInTerminator(const uint8_t* p, size_t used, int encoding)
{
    if (encoding == 0 || encoding == 3)
        return used >= 1 && p[used - 1] == 0;
    return used >= 2 && p[used - 2] == 0 && p[used - 1] == 0;
}

// The strings of a 'T' or 'S' field from `at` to the end, in UTF-16.
bool ReencodeStrings(const uint8_t* data, size_t size, size_t at, int encoding, bool timed,
                     std::vector<uint8_t>* out)
{
    while (at < size) {
        std::string text;
        size_t used = 0;
        ReadString(data + at, size - at, encoding, &text, &used);
        if (used == 0)
            break;
        AppendUtf16String(out, text, timed || EndsInTerminator(data + at, used, encoding));
        at += used;
        if (timed) {
            if (size - at < 4)
                return false;
            out->insert(out->end(), data + at, data + at + 4);
            at += 4;
        }
    }
    return true;
}

// The data of a frame whose strings are in UTF-8 or in UTF-16 without
// byte-order marks (encodings 3 and 2, which version 2.3 does not define:
// its readers show such strings empty or misread the bytes after them), with
// those strings in UTF-16 with marks and every other byte as it was. False
// when the frame needs no change or its layout is not known or does not hold.
bool ReencodeForVersion23(const char* id, const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    const char* layout = EncodedFrameLayout(id);
    if (!layout || size < 1 || (data[0] != 2 && data[0] != 3))
        return false;
    const int encoding = data[0];
    out->assign(1, 1);
    size_t at = 1;
    for (const char* field = layout; *field; ++field) {
        if (*field >= '1' && *field <= '9') {
            const size_t n = static_cast<size_t>(*field - '0');
            if (size - at < n)
                return false;
            out->insert(out->end(), data + at, data + at + n);
            at += n;
        } else if (*field == 'L') {
            const auto* zero = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
            if (!zero)
                return false;
            out->insert(out->end(), data + at, zero + 1);
            at = static_cast<size_t>(zero + 1 - data);
        } else if (*field == 'E') {
            std::string text;
            size_t used = 0;
            if (at >= size)
                return false;
            ReadString(data + at, size - at, encoding, &text, &used);
            AppendUtf16String(out, text, true);
            at += used;
        } else if (*field == 'R') {
            out->insert(out->end(), data + at, data + size);
            at = size;
        } else {
            return ReencodeStrings(data, size, at, encoding, *field == 'S', out);
        }
    }
    return true;
}

// A chapter (CHAP) or a table of contents (CTOC) of a version 2.4 or 2.3
// tag as it goes into a version 2.3 tag: the frames it holds get version
// 2.3 headers (plain sizes) and their strings an encoding version 2.3 has.
// False when it holds nothing to change or cannot be taken apart.
bool ChapterForVersion23(const char* id, const uint8_t* data, size_t size, int version,
                         std::vector<uint8_t>* out)
{
    size_t at = 0;
    const auto skipString = [&] {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        at = zero ? static_cast<size_t>(zero + 1 - data) : at;
        return zero != nullptr;
    };
    if (!skipString())
        return false;
    if (std::strcmp(id, "CHAP") == 0) {
        if (size - at < 16)
            return false;
        at += 16; // start and end times and offsets
    } else {
        if (size - at < 2)
            return false;
        const int children = data[at + 1];
        at += 2; // flags and the number of entries
        for (int i = 0; i < children; ++i)
            if (!skipString())
                return false;
    }
    out->assign(data, data + at);
    bool changed = false;
    while (at + 10 <= size && IsIdChar(data[at])) {
        const uint8_t* h = data + at;
        const uint32_t n = version == 4 ? SyncSafe(h + 4) : LGetBe32(h + 4);
        // Frames with extra bytes before their data (compressed, encrypted, grouped) are left as they are.
        if (n > size - at - 10 || (h[9] & (version == 4 ? 0x4F : 0xE0)) != 0)
            return false;
        const char sub[5] = {static_cast<char>(h[0]), static_cast<char>(h[1]), static_cast<char>(h[2]),
                             static_cast<char>(h[3]), 0};
        std::vector<uint8_t> body;
        if (!ReencodeForVersion23(sub, h + 10, n, &body))
            body.assign(h + 10, h + 10 + n);
        else
            changed = true;
        // Status flags move to their version 2.3 places; the format
        // flags left here are none.
        const uint8_t status = version == 4 ? static_cast<uint8_t>((h[8] & 0x70) << 1) : h[8];
        uint8_t header[10] = {h[0], h[1], h[2], h[3], 0, 0, 0, 0, status, 0};
        LPutBe32(header + 4, static_cast<uint32_t>(body.size()));
        changed = changed || version == 4;
        out->insert(out->end(), header, header + 10);
        out->insert(out->end(), body.begin(), body.end());
        at += 10 + n;
    }
    out->insert(out->end(), data + at, data + size);
    return changed;
}

// A version 2.2 picture (PIC) as the APIC frame of later versions: its
// three-letter image format becomes a MIME type; the picture type, the
// description and the picture stay as they were.
bool PictureFromVersion22(const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    if (size < 5 || data[0] > 1)
        return false;
    const std::string format(reinterpret_cast<const char*>(data + 1), 3);
    std::string mime = "-->"; // a link to the picture, in every version
    if (strcasecmp(format.c_str(), "JPG") == 0) {
        mime = "image/jpeg";
    } else if (format != "-->") {
        mime = "image/";
        for (char c : format)
            if (c != ' ' && c != '\0')
                mime.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    out->assign(1, data[0]);
    out->insert(out->end(), mime.begin(), mime.end());
    out->push_back(0);
    out->insert(out->end(), data + 4, data + size);
    return true;
}

// A version 2.4 genre list (strings parted by zeros, a number for a genre
// of the list) in the form version 2.3 gives it: references "(17)" one
// after the other and a name after them, "(17)Hard" for "17", "Hard". Its
// readers that know only that form showed the first number alone. False
// when the list has no such form (a name before another genre) or needs
// none (one genre, which goes as it was).
bool GenreListForVersion23(const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    if (size < 1 || data[0] > 3)
        return false;
    std::string joined;
    bool named = false;
    int values = 0;
    for (size_t at = 1; at < size;) {
        std::string value;
        size_t used = 0;
        ReadString(data + at, size - at, data[0], &value, &used);
        if (used == 0)
            break;
        at += used;
        if (value.empty())
            continue;
        if (named)
            return false;
        ++values;
        const bool number = value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 3;
        if (number || value == "RX" || value == "CR") {
            joined += "(" + value + ")";
        } else {
            // After references a name's "(" is doubled, as that form asks.
            joined += value[0] == '(' && values > 1 ? "(" + value : value;
            named = true;
        }
    }
    const bool plain = std::all_of(joined.begin(), joined.end(),
                                   [](char c) { return c != 0 && static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
        out->assign(1, 0);
        out->insert(out->end(), joined.begin(), joined.end());
    } else {
        out->assign(1, 1);
        AppendUtf16String(out, joined, false);
    }
    return values > 1; // one genre needs no other form
}

// The data of a carried frame in the form a version 2.3 reader takes:
// strings in an encoding version 2.3 has, a chapter's frames with version
// 2.3 headers, a version 2.2 picture in the later frame's form. False when
// the frame goes as it was.
bool Version23Body(const char* id, const uint8_t* data, size_t size, int version, std::vector<uint8_t>* body)
{
    if (version == 2 && std::strcmp(id, "APIC") == 0)
        return PictureFromVersion22(data, size, body);
    if (std::strcmp(id, "CHAP") == 0 || std::strcmp(id, "CTOC") == 0)
        return ChapterForVersion23(id, data, size, version, body);
    if (version == 4 && std::strcmp(id, "TCON") == 0 && GenreListForVersion23(data, size, body))
        return true;
    return ReencodeForVersion23(id, data, size, body);
}

// ---- the frames of a tag being read ----

enum class FrameUse {
    kCarry,   // the record cannot hold it: written back as it was
    kTaken,   // its content is in the record: the record's frame replaces it
    kChoice,  // one of several frames that could fill a key; the chosen one is taken, the others carried
    kKept,    // taken, and carried too: it stays as it was while the record's value is the same
    kDropped, // damaged or meaningless once the tag changes
};

struct ReadFrame
{
    char id[5] = {};
    FrameUse use = FrameUse::kCarry;
    std::vector<uint8_t> v23; // the frame as a version 2.3 frame, for carrying
};

// A frame's content in version 2.3 form: the few bytes version 2.3 puts
// before the data, then the data, which stays where it was read.
struct V23Data
{
    std::vector<uint8_t> extras;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A picture stays in the tag's bytes, which outlive the reader: a cover of
// many MB is not copied for each step.
struct PictureChoice
{
    size_t frameIndex = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    const LTagImageType* type = nullptr;
    int pictureType = 0;
};

// The picture an APIC frame's data holds (version 2.2's PIC names a
// three-letter format where later versions name a MIME type). False when it
// holds none this program can show.
bool ParsePicture(const uint8_t* data, size_t size, int version, PictureChoice* choice)
{
    if (size < 2 || data[0] > 3)
        return false;
    const int encoding = data[0];
    size_t at = 1;
    std::string mime;
    size_t used = 0;
    if (version == 2) {
        at += 3; // a three-letter image format instead of a MIME type
    } else {
        ReadString(data + at, size - at, 0, &mime, &used);
        at += used;
    }
    if (at >= size)
        return false;
    const int pictureType = data[at++];
    std::string description;
    if (at > size)
        return false;
    ReadString(data + at, size - at, encoding, &description, &used);
    at += used;
    if (at >= size)
        return false;
    choice->type = LTagImageTypeOfBytes(data + at, size - at);
    choice->bytes = data + at;
    choice->size = size - at;
    choice->pictureType = pictureType;
    return choice->type != nullptr;
}

// Frames of which the record takes one as a field, and the field: the
// others are carried as they are.
const char* ChoiceFrameKey(const char* id)
{
    for (const auto& [frame, key] :
         {std::pair{"COMM", "COMMENT"}, {"USLT", "LYRICS"}, {"WXXX", "URL"}, {"POPM", "RATING"}})
        if (std::strcmp(id, frame) == 0)
            return key;
    return nullptr;
}

// The text of a comment (COMM) or lyrics (USLT) frame that the record takes
// as its COMMENT or LYRICS. False for one it leaves as it is: no text, an
// unknown encoding, or a player's own bookkeeping kept in a comment.
bool ReadLanguageText(const char* id, const uint8_t* data, size_t size, std::string* text);

// The value the record takes from a frame ChoiceFrameKey names: the text of
// a comment or the lyrics, the address of a user's web page (WXXX), the
// rating of a popularimeter (POPM). False for a frame it leaves as it is.
bool ReadChoiceFrame(const char* id, const uint8_t* data, size_t size, std::string* value)
{
    value->clear();
    if (std::strcmp(id, "WXXX") == 0) {
        if (size < 2 || data[0] > 3)
            return false;
        std::string description;
        size_t used = 0;
        ReadString(data + 1, size - 1, data[0], &description, &used);
        const size_t rest = size - 1 - used;
        const uint8_t* url = data + 1 + used;
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(url, 0, rest));
        *value = LTagLatin1ToUtf8(url, zero ? static_cast<size_t>(zero - url) : rest);
        return true;
    }
    if (std::strcmp(id, "POPM") == 0) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
        if (!zero || static_cast<size_t>(zero - data) + 1 >= size)
            return false;
        // Rating 0 is "unknown": no stars.
        if (zero[1] != 0)
            *value = std::to_string(zero[1]);
        return true;
    }
    return ReadLanguageText(id, data, size, value);
}

bool ReadLanguageText(const char* id, const uint8_t* data, size_t size, std::string* text)
{
    if (size < 5 || data[0] > 3)
        return false;
    std::string description;
    size_t used = 0;
    ReadString(data + 4, size - 4, data[0], &description, &used);
    if (id[0] == 'C')
        for (const char* own : {"iTunNORM", "iTunSMPB", "iTunes_CDDB_IDs", "iTunPGAP"})
            if (strcasecmp(description.c_str(), own) == 0)
                return false;
    // No text at all: an empty comment (a cleared one beside comments under
    // a description stays so).
    size_t consumed = 0;
    if (size - 4 - used > 0)
        ReadString(data + 4 + used, size - 4 - used, data[0], text, &consumed);
    return true;
}

// Which of several frames of a ChoiceFrameKey id the record shows: the one
// of the highest rank, of equal ones the first. A comment, lyrics or web
// page without a description is the one other readers show as the
// comment, the lyrics or the user's web page; one under a description (a
// note or a shop's address another program keeps for itself) is shown only
// where there is none without. A rating without an e-mail is this
// program's own (it writes none); else the first one counts.
int ChoiceRank(const char* id, const uint8_t* data, size_t size)
{
    if (std::strcmp(id, "POPM") == 0)
        return size > 0 && data[0] == 0 ? 2 : 1;
    // The description follows the encoding byte, in a comment or lyrics after the language too.
    const size_t at = std::strcmp(id, "WXXX") == 0 ? 1 : 4;
    std::string description;
    size_t used = 0;
    ReadString(data + at, size - at, data[0], &description, &used);
    return description.empty() ? 2 : 1;
}

// The text of a text frame's strings (after its encoding byte), several
// values joined by "/"; values gets how many there were.
std::string ReadTextValues(const uint8_t* data, size_t size, int encoding, int* values)
{
    std::string text;
    size_t consumed = 0;
    *values = 0;
    if (!ReadString(data, size, encoding, &text, &consumed))
        return text;
    *values = 1;
    // Version 2.4 separates several values by terminators, and writers put
    // them so into version 2.3 tags too; keep them all, in the "/" form that
    // version 2.3 uses for several values.
    while (consumed < size) {
        std::string more;
        size_t used = 0;
        if (!ReadString(data + consumed, size - consumed, encoding, &more, &used) || used == 0)
            break;
        consumed += used;
        if (!more.empty()) {
            text += "/" + more;
            ++*values;
        }
    }
    return text;
}

// The genre a TCON text's reference "(17)" or bare number "17" names; null
// for a number outside the list or any other text.
const char* GenreOfReference(const std::string& text)
{
    if (text.empty() || text.size() > 4 || !AllDigits(text, 0, text.size()))
        return nullptr;
    return Id3GenreName(std::atoi(text.c_str()));
}

// The genres a TCON text names, several parted by "/": "(17)", "(17)Rock"
// and a bare "17" all name entry 17 of the list, "(17)(80)" two entries,
// "(17)Hard" an entry and a genre of its own. Other text is the genre
// itself, a doubled '(' (which keeps a text from reading as a reference)
// made single.
std::string GenreOfText(const std::string& text)
{
    if (const char* name = GenreOfReference(text))
        return name;
    std::vector<std::string> genres;
    size_t at = 0;
    while (at + 1 < text.size() && text[at] == '(' && text[at + 1] != '(') {
        const size_t close = text.find(')', at);
        const char* name =
            close == std::string::npos ? nullptr : GenreOfReference(text.substr(at + 1, close - at - 1));
        if (!name)
            break;
        genres.emplace_back(name);
        at = close + 1;
    }
    std::string rest;
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] != '(' || rest.empty() || rest.back() != '(')
            rest.push_back(text[i]);
    // A reference's name repeated after it ("(17)Rock") says it once more.
    if (!rest.empty() && (genres.empty() || strcasecmp(rest.c_str(), genres.back().c_str()) != 0))
        genres.push_back(rest);
    std::string joined;
    for (const std::string& genre : genres)
        joined += (joined.empty() ? "" : "/") + genre;
    return joined;
}

// The genres of a TCON frame's strings (after its encoding byte), each
// value read as GenreOfText reads it, several parted by "/": version 2.4
// parts "17", "Hard" by terminators where version 2.3 writes "(17)Hard".
std::string GenreOfFrame(const uint8_t* data, size_t size, int encoding)
{
    std::string genres;
    for (size_t at = 0, used = 0; at < size; at += used) {
        std::string value;
        if (!ReadString(data + at, size - at, encoding, &value, &used) || used == 0)
            break;
        const std::string genre = GenreOfText(value);
        if (!genre.empty())
            genres += (genres.empty() ? "" : "/") + genre;
    }
    return genres;
}

class TagReader
{
public:
    // carrying: whether the frames to carry are wanted (a rewrite), so that
    // a plain read keeps no copy of them.
    TagReader(LAudioTagMap* tags, int version, bool keepArtwork, bool carrying)
        : tags_(tags), version_(version), keepArtwork_(keepArtwork), carrying_(carrying)
    {
    }

    void Frame(const char* id, const uint8_t* data, size_t size, const uint8_t* v23Header, bool readable,
               const V23Data& v23Data);
    void Finish(LId3v2CarriedFrames* carried);

private:
    FrameUse Handle(const char* id, const uint8_t* data, size_t size);
    FrameUse TextFrame(const char* id, const uint8_t* data, size_t size);
    FrameUse Picture(const char* id, const uint8_t* data, size_t size);
    FrameUse DateFrame(const char* id, const std::string& text);

    LAudioTagMap* tags_;
    int version_;
    bool keepArtwork_;
    bool carrying_;
    std::vector<ReadFrame> frames_;
    std::map<std::string, size_t> chosen_;  // frame id -> index of the frame whose content the record holds
    std::map<std::string, int> chosenRank_; // frame id -> ChoiceRank of that frame
    std::vector<PictureChoice> pictures_;
    // A readable TDRC's date and time: the fullest statement of when,
    // whichever order it stands in beside TYER, TDAT and TIME.
    std::string recordedDate_;
    std::string recordedTime_;
    // A day and month (TDAT) and whether a year came beside it: a day of no
    // year is no date the record can hold.
    std::string dayText_;
    bool yearRead_ = false;
};

void TagReader::Frame(const char* id, const uint8_t* data, size_t size, const uint8_t* v23Header,
                      bool readable, const V23Data& v23Data)
{
    ReadFrame frame;
    std::memcpy(frame.id, id, 4);
    if (readable && size > 0)
        frame.use = Handle(id, data, size);
    else if (size == 0)
        frame.use = FrameUse::kDropped;
    if (frame.use == FrameUse::kCarry || frame.use == FrameUse::kChoice || frame.use == FrameUse::kKept) {
        std::vector<uint8_t> body;
        const bool v22Picture = version_ == 2 && std::strcmp(id, "APIC") == 0;
        const bool rewritten = carrying_ && readable && Version23Body(id, data, size, version_, &body);
        if (!v23Header || (carrying_ && v22Picture && !rewritten)) {
            if (frame.use == FrameUse::kCarry)
                frame.use = FrameUse::kDropped; // nothing that version 2.3 can hold
        } else if (carrying_ && rewritten) {
            // The bytes before the data (a group id) stay; the size is the new one.
            frame.v23.assign(v23Header, v23Header + 10);
            frame.v23.insert(frame.v23.end(), v23Data.extras.begin(), v23Data.extras.end());
            if (data > v23Data.data && data <= v23Data.data + v23Data.size)
                frame.v23.insert(frame.v23.end(), v23Data.data, data);
            frame.v23.insert(frame.v23.end(), body.begin(), body.end());
            LPutBe32(frame.v23.data() + 4, static_cast<uint32_t>(frame.v23.size() - 10));
        } else if (carrying_) {
            frame.v23.reserve(10 + v23Data.extras.size() + v23Data.size);
            frame.v23.assign(v23Header, v23Header + 10);
            frame.v23.insert(frame.v23.end(), v23Data.extras.begin(), v23Data.extras.end());
            frame.v23.insert(frame.v23.end(), v23Data.data, v23Data.data + v23Data.size);
        }
    }
    frames_.push_back(std::move(frame));
}

FrameUse TagReader::Handle(const char* id, const uint8_t* data, size_t size)
{
    const size_t index = frames_.size();
    if (std::strcmp(id, "APIC") == 0)
        return Picture(id, data, size);
    if (const char* key = ChoiceFrameKey(id)) {
        std::string value;
        if (!ReadChoiceFrame(id, data, size, &value))
            return FrameUse::kCarry;
        const int rank = ChoiceRank(id, data, size);
        auto had = chosenRank_.find(id);
        if (had == chosenRank_.end() || rank > had->second) {
            chosen_[id] = index;
            chosenRank_[id] = rank;
            if (value.empty() && std::strcmp(id, "POPM") == 0)
                tags_->Remove(key); // a rating "unknown" is no stars
            else
                tags_->Set(key, value.c_str());
        }
        return FrameUse::kChoice;
    }
    if (std::strcmp(id, "PCNT") == 0) {
        // The counter grows beyond 32 bits by adding bytes; 8 of them is
        // plenty. Fewer than its 4 hold a count too, as others read them.
        uint64_t count = 0;
        const size_t bytes = size > 8 ? 8 : size;
        for (size_t i = 0; i < bytes; ++i)
            count = (count << 8) | data[i];
        tags_->Set("PLAYCOUNT", std::to_string(count).c_str());
        return FrameUse::kTaken;
    }
    if (id[0] == 'T' && std::strcmp(id, "TXXX") != 0)
        return TextFrame(id, data, size);
    return FrameUse::kCarry;
}

FrameUse TagReader::TextFrame(const char* id, const uint8_t* data, size_t size)
{
    // An encoding no version defines: the record cannot show the text, but
    // others read it their way, so it stays while the record writes no
    // frame of its id.
    if (data[0] > 3)
        return FrameUse::kCarry;
    int values = 0;
    std::string text = ReadTextValues(data + 1, size - 1, data[0], &values);
    if (IsDateFrame(id))
        return DateFrame(id, text);
    if (std::strcmp(id, "TCON") == 0) {
        if (const std::string genres = GenreOfFrame(data + 1, size - 1, data[0]); !genres.empty())
            tags_->Set("GENRE", genres.c_str());
    } else if (const char* key = Id3FrameIdToKey(id); key != id) {
        tags_->Set(key, text.c_str());
    } else {
        std::string own = std::string("ID3/") + id;
        tags_->Set(own.c_str(), text.c_str());
    }
    // The record holds several values (a list of artists, of roles and
    // names) as one text: the frame itself keeps them apart, and stays
    // while that text is left as it is. So does a genre, whose references
    // and escapes the record shows as names. A frame the record shows but
    // never writes (the medium, the encoding time) stays as it was.
    const char* key = Id3FrameIdToKey(id);
    const bool kept = values > 1 || std::strcmp(id, "TCON") == 0 || (key != id && !IsId3WritableKey(key));
    return kept ? FrameUse::kKept : FrameUse::kTaken;
}

FrameUse TagReader::DateFrame(const char* id, const std::string& text)
{
    if (std::strcmp(id, "TYER") == 0 && AllDigits(text, 0, 4)) {
        std::string date = tags_->Get("DATE");
        if (date.size() >= 10 && AllDigits(date, 0, 4))
            date.replace(0, 4, text, 0, 4); // a TDAT came first (its year "0000")
        else
            date = text.substr(0, 4); // a year alone stays a year: no day is invented
        tags_->Set("DATE", date.c_str());
        yearRead_ = true;
        return FrameUse::kTaken;
    }
    if (std::strcmp(id, "TDAT") == 0 && text.size() == 4 && AllDigits(text, 0, 4) &&
        TwoDigits(text, 0) >= 1 && TwoDigits(text, 0) <= 31 && TwoDigits(text, 2) >= 1 &&
        TwoDigits(text, 2) <= 12) {
        std::string date = tags_->Get("DATE");
        const std::string year = date.size() >= 4 ? date.substr(0, 4) : "0000";
        date = year + "-" + text.substr(2, 2) + "-" + text.substr(0, 2);
        tags_->Set("DATE", date.c_str());
        dayText_ = text;
        return FrameUse::kTaken;
    }
    if (std::strcmp(id, "TIME") == 0 && text.size() == 4 && AllDigits(text, 0, 4) &&
        TwoDigits(text, 0) < 24 && TwoDigits(text, 2) < 60) {
        tags_->Set("TIME", (text.substr(0, 2) + ":" + text.substr(2, 2) + ":00").c_str());
        return FrameUse::kTaken;
    }
    if (std::strcmp(id, "TDRC") == 0 && AllDigits(text, 0, 4)) {
        // Recording time in any of its precisions: yyyy, yyyy-MM, yyyy-MM-dd,
        // yyyy-MM-ddTHH, yyyy-MM-ddTHH:mm, yyyy-MM-ddTHH:mm:ss; the date as
        // precise as the frame says, never a day it does not name.
        recordedDate_ = text.substr(0, 4);
        recordedTime_.clear();
        if (text.size() >= 7 && text[4] == '-' && AllDigits(text, 5, 2)) {
            recordedDate_ += text.substr(4, 3);
            if (text.size() >= 10 && text[7] == '-' && AllDigits(text, 8, 2))
                recordedDate_ += text.substr(7, 3);
        }
        // The date and time are parted by a 'T', by some writers by a space.
        if (recordedDate_.size() == 10 && text.size() >= 13 && (text[10] == 'T' || text[10] == ' ') &&
            AllDigits(text, 11, 2)) {
            recordedTime_ = text.substr(11, 2);
            recordedTime_ +=
                text.size() >= 16 && text[13] == ':' && AllDigits(text, 14, 2) ? text.substr(13, 3) : ":00";
            recordedTime_ +=
                text.size() >= 19 && text[16] == ':' && AllDigits(text, 17, 2) ? text.substr(16, 3) : ":00";
        }
        return FrameUse::kTaken;
    }
    // A frame that says no date or time this program reads ("1", "xx12",
    // "25:99") is still the file's: it stays, as it stands, until the user
    // gives a date of their own. An empty one says nothing at all.
    if (!text.empty())
        tags_->Set(UnreadDateKey(id).c_str(), text.c_str());
    return FrameUse::kTaken;
}

FrameUse TagReader::Picture(const char* id, const uint8_t* data, size_t size)
{
    (void)id;
    PictureChoice choice;
    if (!ParsePicture(data, size, version_, &choice))
        return FrameUse::kCarry; // not a picture this program can show: keep it as it is
    choice.frameIndex = frames_.size();
    pictures_.push_back(std::move(choice));
    return FrameUse::kChoice;
}

void TagReader::Finish(LId3v2CarriedFrames* carried)
{
    // A readable timestamp says the most, as other readers take it too;
    // beside it TYER and TDAT repeat what a version 2.3 reader can take. Only
    // where they say the same day and more does it stand back.
    const std::string yearAndDay = tags_->Get("DATE");
    const bool saysMore = yearAndDay.size() > recordedDate_.size() &&
                          yearAndDay.compare(0, recordedDate_.size(), recordedDate_) == 0;
    if (!recordedDate_.empty() && !saysMore) {
        tags_->Set("DATE", recordedDate_.c_str());
        if (!recordedTime_.empty())
            tags_->Set("TIME", recordedTime_.c_str());
    } else if (!dayText_.empty() && !yearRead_ && recordedDate_.empty()) {
        // A day and month without a year: no date the record can hold (its
        // year would be read as 0000 and written so). It stays as it stands.
        tags_->Remove("DATE");
        tags_->Set(UnreadDateKey("TDAT").c_str(), dayText_.c_str());
    }
    // The artwork: the front cover when there is one, else the last picture.
    if (!pictures_.empty()) {
        const PictureChoice* pick = &pictures_.back();
        for (const PictureChoice& p : pictures_)
            if (p.pictureType == 3)
                pick = &p;
        if (!keepArtwork_ ||
            LMakeTempFileFromBytes(tags_, "IMAGE", pick->bytes, pick->size, pick->type->extension))
            chosen_["APIC"] = pick->frameIndex;
        else
            frames_[pick->frameIndex].use = FrameUse::kCarry;
    }
    if (!carried)
        return;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const ReadFrame& frame = frames_[i];
        bool keep = frame.use == FrameUse::kCarry || frame.use == FrameUse::kKept;
        if (frame.use == FrameUse::kChoice) {
            // Every frame of which the record shows one is carried, the one
            // shown too: the writer keeps that frame (picture type,
            // language, description, a rating's e-mail and play count)
            // while the record's value is the same, and leaves it out when
            // that changed.
            auto it = chosen_.find(frame.id);
            keep = it == chosen_.end() || it->second != i || std::strcmp(frame.id, "APIC") == 0 ||
                   ChoiceFrameKey(frame.id) != nullptr;
        }
        if (keep && !frame.v23.empty())
            carried->insert(carried->end(), frame.v23.begin(), frame.v23.end());
    }
}

// Tells whether a frame header could start at p (an id of four valid
// characters), or the tag ends there (padding or the exact end).
bool PlausibleNextFrame(const uint8_t* p, size_t remaining)
{
    if (remaining == 0 || p[0] == 0)
        return true;
    if (remaining < 4)
        return false;
    return IsIdChar(p[0]) && IsIdChar(p[1]) && IsIdChar(p[2]) && IsIdChar(p[3]);
}

// Where the frames of a tag lie: after the unsynchronisation of versions
// before 2.4 (which covers the whole tag) is undone, and past an extended
// header.
struct TagFrames
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t first = 0; // where the first frame starts
    std::vector<uint8_t> resynchronised;
};

// Whether a version 2.3 or 2.4 frame starts at `at` of the tag's frames
// (b, n) and fits in them.
bool FrameStartsAt(const uint8_t* b, size_t n, size_t at, int version);

// Where the frames start behind an extended header. Its size field is read
// as the version says (2.3 counts the header without the field, 2.4 with
// it), then as the other version says, for taggers write either; then as no
// header at all, for a flag set where none was written. The first reading
// that leads to a frame is taken; a tag of padding alone is read as the
// version says. False when none of them leads anywhere the tag can be read.
bool SkipExtendedHeader(const uint8_t* b, size_t n, int version, size_t* first)
{
    const uint64_t plain = n >= 4 ? LGetBe32(b) : 0;
    const uint64_t safe = n >= 4 ? SyncSafe(b) : 0;
    const uint64_t own = version == 3 ? 4 + plain : safe;
    const uint64_t candidates[] = {own, version == 3 ? plain : 4 + safe, 0};
    for (uint64_t at : candidates)
        if (at <= n && FrameStartsAt(b, n, static_cast<size_t>(at), version)) {
            *first = static_cast<size_t>(at);
            return true;
        }
    if (n < 4 || own < 4 || own > n)
        return false;
    *first = static_cast<size_t>(own);
    return std::all_of(b + own, b + n, [](uint8_t c) { return c == 0; });
}

// Finds the frames of a tag's body (the bytes after its header). False when
// they cannot be found: a rewrite would lose them.
bool LocateFrames(const uint8_t* body, size_t available, int version, uint8_t flags, TagFrames* frames)
{
    // The frames are read where they lie; only an unsynchronised tag needs a
    // copy, made once.
    frames->bytes = body;
    frames->size = available;
    if (version < 4 && (flags & 0x80)) {
        frames->resynchronised = Resynchronise(body, available);
        frames->bytes = frames->resynchronised.data();
        frames->size = frames->resynchronised.size();
    }
    if (version >= 3 && (flags & 0x40))
        return SkipExtendedHeader(frames->bytes, frames->size, version, &frames->first);
    return true;
}

// The id of the frame header at h in its four-character form; a 2.2 id with
// no later form keeps its three characters. False when no frame starts there.
bool ReadFrameId(int version, const uint8_t* h, char id[5])
{
    if (version == 2) {
        if (!IsIdChar(h[0]) || !IsIdChar(h[1]) || !IsIdChar(h[2]))
            return false;
        char shortId[4] = {static_cast<char>(h[0]), static_cast<char>(h[1]), static_cast<char>(h[2]), 0};
        for (const IdKey& entry : kV22Ids)
            if (std::strcmp(entry.id, shortId) == 0)
                std::memcpy(id, entry.key, 4);
        if (!id[0])
            std::memcpy(id, shortId, 3); // no later form: read-only, never carried
        return true;
    }
    if (!IsIdChar(h[0]) || !IsIdChar(h[1]) || !IsIdChar(h[2]) || !IsIdChar(h[3]))
        return false;
    std::memcpy(id, h, 4);
    return true;
}

// The data size the frame header at pos states; b and n are the tag's frames.
uint64_t ReadFrameSize(int version, const uint8_t* b, size_t pos, size_t n)
{
    const uint8_t* h = b + pos;
    if (version == 2)
        return (uint32_t{h[3]} << 16) | (uint32_t{h[4]} << 8) | h[5];
    if (version == 3)
        return LGetBe32(h + 4);
    // Some writers put plain sizes into 2.4 tags: believe the form that
    // leads to another frame or to the end. A size with a high bit set is
    // plain where that fits; where it runs past the tag, its bits below
    // are read as the version says, as other readers read them.
    uint64_t frameSize = SyncSafe(h + 4);
    const uint64_t plain = LGetBe32(h + 4);
    const size_t after = pos + 10;
    const bool safeFits =
        after + frameSize <= n && PlausibleNextFrame(b + after + frameSize, n - after - frameSize);
    const bool plainFits = after + plain <= n && PlausibleNextFrame(b + after + plain, n - after - plain);
    if ((h[4] | h[5] | h[6] | h[7]) & 0x80)
        return plainFits || !safeFits ? plain : frameSize;
    return plain != frameSize && !safeFits && plainFits ? plain : frameSize;
}

bool FrameStartsAt(const uint8_t* b, size_t n, size_t at, int version)
{
    char id[5] = {};
    return at <= n && n - at >= 10 && ReadFrameId(version, b + at, id) &&
           ReadFrameSize(version, b, at, n) <= n - at - 10;
}

// One frame as the reader gets it: its data (made plain), whether it can be
// read and whether it goes when the tag changes, and its version 2.3 form
// for carrying.
struct FrameContent
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool readable = true;
    bool dropped = false;
    uint8_t v23[10] = {};
    V23Data v23Data;
};

// Frames of a tag made plain again (resynchronised, inflated), kept until
// the reader is done with them (a picture among them is saved at the end),
// and how many bytes they hold.
struct PlainFrames
{
    std::list<std::vector<uint8_t>> frames;
    size_t bytes = 0;

    // Keeps the data and points the frame at it.
    void Keep(std::vector<uint8_t> data, FrameContent* frame)
    {
        bytes += data.size();
        frames.push_back(std::move(data));
        frame->data = frames.back().data();
        frame->size = frames.back().size();
    }
};

// The zlib data of a compressed frame inflated into out; expected is the
// size the frame states, a hint only. False when the data does not inflate
// in full, or would inflate beyond most bytes.
bool Inflate(const uint8_t* data, size_t size, size_t expected, size_t most, std::vector<uint8_t>* out)
{
    z_stream stream{};
    if (size == 0 || most == 0 || inflateInit(&stream) != Z_OK)
        return false;
    // zlib inflates a byte to at most about a thousand: a stated size
    // beyond that is not believed for the first buffer.
    const size_t first = std::min(size < most / 1032 ? size * 1032 : most, expected);
    out->resize(std::clamp<size_t>(first, 1, most));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out == out->size()) {
            if (out->size() >= most)
                break;
            out->resize(std::min<size_t>(out->size() * 2, most));
        }
        stream.next_out = out->data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out->size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    out->resize(stream.total_out);
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

// A compressed frame's data made plain, kept in plain. All a tag's frames
// together inflate to no more than a tag is read to: a few bytes that
// inflate to a gigabyte, many times over, are no tag. False when it does
// not inflate: the frame is then kept as it was, unread.
bool InflateFrame(PlainFrames& plain, size_t expected, FrameContent* frame)
{
    std::vector<uint8_t> data;
    const size_t left = plain.bytes < kId3v2MaxReadTagSize ? kId3v2MaxReadTagSize - plain.bytes : 0;
    if (!Inflate(frame->data, frame->size, expected, left, &data))
        return false;
    plain.Keep(std::move(data), frame);
    return true;
}

// A version 2.3 frame with header h. False when the frame is to be skipped.
// A compressed frame is read inflated and kept so: version 2.3 readers
// that cannot inflate then read it too.
bool TakeV23Frame(const uint8_t* h, PlainFrames& plainFrames, FrameContent* frame)
{
    const uint8_t status = h[8];
    const uint8_t format = h[9];
    const uint8_t* whole = frame->data;
    const size_t wholeSize = frame->size;
    std::memcpy(frame->v23, h, 10);
    frame->v23Data.data = whole;
    frame->v23Data.size = wholeSize;
    // Compressed frames state their full size first; grouped ones carry
    // one extra byte before their data. Encrypted ones cannot be read.
    if (status & 0x80)
        frame->dropped = true; // asks to be dropped when the tag changes
    const bool compressed = format & 0x80;
    const bool grouped = format & 0x20;
    const size_t extra = (compressed ? 4 : 0) + (grouped ? 1 : 0);
    if (format & 0x40) {
        frame->readable = false;
        return true;
    }
    if (frame->size < extra) {
        frame->readable = false;
        return compressed;
    }
    frame->data += extra;
    frame->size -= extra;
    if (compressed && !InflateFrame(plainFrames, LGetBe32(whole), frame)) {
        frame->readable = false;
        return true;
    }
    if (compressed) {
        frame->v23[9] = static_cast<uint8_t>(format & ~0x80);
        if (grouped)
            frame->v23Data.extras.push_back(whole[4]);
        frame->v23Data.data = frame->data;
        frame->v23Data.size = frame->size;
        LPutBe32(frame->v23 + 4, static_cast<uint32_t>(frame->v23Data.extras.size() + frame->size));
    }
    return true;
}

// A version 2.4 frame with header h: its extra bytes are read, its data made
// plain (kept in plainFrames when that needs a copy), and its flags and
// extras moved to their version 2.3 places. False when the frame is to be
// skipped.
bool TakeV24Frame(const char* id, const uint8_t* h, bool tagUnsynchronised, PlainFrames& plainFrames,
                  FrameContent* frame)
{
    const uint8_t status = h[8];
    const uint8_t format = h[9];
    if (status & 0x40)
        frame->dropped = true;
    // Extra bytes in this order: group, encryption method, data length.
    size_t extra = 0;
    const bool grouped = format & 0x40;
    const bool compressed = format & 0x08;
    const bool encrypted = format & 0x04;
    const bool lengthGiven = format & 0x01;
    uint8_t group = 0, method = 0;
    uint32_t fullLength = 0;
    if (grouped && extra < frame->size)
        group = frame->data[extra++];
    if (encrypted && extra < frame->size)
        method = frame->data[extra++];
    if (lengthGiven && extra + 4 <= frame->size) {
        fullLength = SyncSafe(frame->data + extra);
        extra += 4;
    } else if (lengthGiven) {
        return false;
    }
    if (extra > frame->size)
        return false;
    if (tagUnsynchronised || (format & 0x02)) {
        plainFrames.Keep(Resynchronise(frame->data + extra, frame->size - extra), frame);
    } else {
        frame->data += extra;
        frame->size -= extra;
    }
    // A compressed frame is read inflated, and kept so: the form version
    // 2.3 gives compressed frames is one its readers take badly.
    const bool inflated = compressed && !encrypted && InflateFrame(plainFrames, fullLength, frame);
    const bool stillCompressed = compressed && !inflated;
    frame->readable = !stillCompressed && !encrypted;
    // The same frame in version 2.3 form: flags moved to their 2.3
    // bits, extras in 2.3 order (uncompressed size, method, group).
    if (stillCompressed && !lengthGiven)
        frame->dropped = true;
    uint8_t status23 =
        static_cast<uint8_t>(((status & 0x40) << 1) | ((status & 0x20) << 1) | ((status & 0x10) << 1));
    uint8_t format23 =
        static_cast<uint8_t>((stillCompressed ? 0x80 : 0) | (encrypted ? 0x40 : 0) | (grouped ? 0x20 : 0));
    V23Data& v23Data = frame->v23Data;
    if (stillCompressed) {
        uint8_t full[4];
        LPutBe32(full, fullLength);
        v23Data.extras.insert(v23Data.extras.end(), full, full + 4);
    }
    if (encrypted)
        v23Data.extras.push_back(method);
    if (grouped)
        v23Data.extras.push_back(group);
    v23Data.data = frame->data;
    v23Data.size = frame->size;
    std::memcpy(frame->v23, id, 4);
    LPutBe32(frame->v23 + 4, static_cast<uint32_t>(v23Data.extras.size() + v23Data.size));
    frame->v23[8] = status23;
    frame->v23[9] = format23;
    return true;
}

// A version 2.2 frame: no flags; its version 2.3 form is a plain header.
void TakeV22Frame(const char* id, FrameContent* frame)
{
    std::memcpy(frame->v23, id, 4);
    LPutBe32(frame->v23 + 4, static_cast<uint32_t>(frame->size));
    frame->v23[8] = frame->v23[9] = 0;
    frame->v23Data.data = frame->data;
    frame->v23Data.size = frame->size;
}

} // namespace

const char* Id3FrameIdToKey(const char* id)
{
    for (const IdKey& entry : kFrameKeys)
        if (std::strcmp(entry.id, id) == 0)
            return entry.key;
    return id;
}

const char* KeyToId3FrameId(const char* key)
{
    for (const IdKey& entry : kFrameKeys)
        if (std::strcmp(entry.key, key) == 0)
            return entry.id;
    return key;
}

bool IsId3WritableKey(const char* key)
{
    for (const char* writable : kWritableKeys)
        if (std::strcmp(writable, key) == 0)
            return true;
    // Other text frames pass through under their own id; a four-letter key
    // that is not a text frame id (or "UMID", a broadcast-wave field) is not one.
    return IsFrameId(key) && key[0] == 'T' && std::strcmp(key, "TXXX") != 0;
}

bool Id3RecordHoldsUnreadDate(const LAudioTagMap& tags)
{
    for (const char* id : kDateFrameIds)
        if (*tags.Get(UnreadDateKey(id).c_str()))
            return true;
    return false;
}

void Id3ForgetUnreadDate(LAudioTagMap* tags)
{
    for (const char* id : kDateFrameIds)
        tags->Remove(UnreadDateKey(id).c_str());
}

bool ParseId3v2Tag(LAudioTagMap* tags, const uint8_t* tag, size_t length, LId3v2CarriedFrames* carried,
                   bool keepArtwork, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    if (!tags || !tag || length < 10 || std::memcmp(tag, "ID3", 3) != 0)
        return false;
    const int version = tag[3];
    if (version < 2 || version > 4)
        return false;
    const uint8_t flags = tag[5];
    const uint32_t size = TagSizeField(tag + 6);
    if (size >= kId3v2MaxTagSize)
        return false;
    const size_t available = length - 10 < size ? length - 10 : size;
    // Version 2.2 named a compression scheme that was never defined: nothing inside is readable.
    TagFrames frames;
    if ((version == 2 && (flags & 0x40)) || !LocateFrames(tag + 10, available, version, flags, &frames)) {
        if (unreadable)
            *unreadable = true;
        return true;
    }
    const uint8_t* b = frames.bytes;
    const size_t n = frames.size;
    PlainFrames plainFrames;
    TagReader reader(tags, version, keepArtwork, carried != nullptr);
    const size_t headerSize = version == 2 ? 6 : 10;
    const bool tagUnsynchronised = version == 4 && (flags & 0x80);
    for (size_t pos = frames.first; pos + headerSize <= n;) {
        const uint8_t* h = b + pos;
        char id[5] = {};
        if (!ReadFrameId(version, h, id))
            break;
        // A frame that runs past the tag is read with the bytes the tag
        // holds of it, the last one read, as other readers read it.
        const size_t dataStart = pos + headerSize;
        const uint64_t frameSize = std::min<uint64_t>(ReadFrameSize(version, b, pos, n), n - dataStart);
        FrameContent frame;
        frame.data = b + dataStart;
        frame.size = static_cast<size_t>(frameSize);
        pos = dataStart + frame.size;

        bool usable = true;
        if (version == 3)
            usable = TakeV23Frame(h, plainFrames, &frame);
        else if (version == 4)
            usable = TakeV24Frame(id, h, tagUnsynchronised, plainFrames, &frame);
        else
            TakeV22Frame(id, &frame);
        if (!usable || frame.dropped)
            continue;
        // Frames with no later four-character form, and a 2.2 link frame whose
        // contents name 2.2 ids, cannot go into a 2.3 tag.
        const bool convertible = id[3] != '\0' && !(version == 2 && std::strcmp(id, "LINK") == 0);
        reader.Frame(id, frame.data, frame.size, convertible ? frame.v23 : nullptr, frame.readable,
                     frame.v23Data);
    }
    reader.Finish(carried);
    return true;
}

namespace {

// The 10-byte header of a tag of version 2.2 to 2.4 at offset, and the size
// it gives; false when there is none.
bool ReadTagHeader(int fd, int64_t offset, uint8_t header[10], uint32_t* size)
{
    if (fd < 0 || offset < 0 || LPreadFully(fd, header, 10, offset) != 10)
        return false;
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4)
        return false;
    *size = TagSizeField(header + 6);
    return true;
}

} // namespace

bool ReadId3v2Tag(LAudioTagMap* tags, int fd, int64_t offset, LId3v2CarriedFrames* carried, bool keepArtwork,
                  bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    uint8_t header[10];
    uint32_t size = 0;
    if (!ReadTagHeader(fd, offset, header, &size))
        return false;
    if (size >= kId3v2MaxTagSize)
        return false;
    if (size > kId3v2MaxReadTagSize) {
        LLogWarningF("An ID3v2 tag of %u bytes is not read: %s", size, kId3v2TagTooLargeText);
        return false;
    }
    const int64_t fileSize = LDescriptorSize(fd);
    int64_t available = fileSize - offset - 10;
    if (available < 0)
        available = 0;
    const size_t toRead = static_cast<size_t>(available < size ? available : size);
    std::vector<uint8_t> tag(10 + toRead);
    std::memcpy(tag.data(), header, 10);
    const size_t got = LPreadFully(fd, tag.data() + 10, toRead, offset + 10);
    tag.resize(10 + got);
    return ParseId3v2Tag(tags, tag.data(), tag.size(), carried, keepArtwork, unreadable);
}

// ---- writing ----

namespace {

class TagBuilder
{
public:
    explicit TagBuilder(std::vector<uint8_t>* out) : out_(out) {}

    void Frame(const char* id, const std::vector<uint8_t>& data)
    {
        uint8_t header[10] = {};
        std::memcpy(header, id, 4);
        LPutBe32(header + 4, static_cast<uint32_t>(data.size()));
        out_->insert(out_->end(), header, header + 10);
        out_->insert(out_->end(), data.begin(), data.end());
        ++frames_;
        written_.insert(std::string(id, 4));
        // A date and a time say when, not what: a tag that would hold
        // nothing else is not worth replacing a file's tag with.
        if (!IsDateFrame(id))
            ++counted_;
    }

    // Encoding 1 (UTF-16 with byte-order mark), little-endian units, no terminator.
    void TextFrame(const char* id, const char* text)
    {
        std::vector<uint8_t> data{1};
        AppendUtf16(&data, text);
        Frame(id, data);
    }

    // COMM and USLT: UTF-16, the language, an empty description, the text.
    void LanguageTextFrame(const char* id, const char* text, const uint8_t language[3])
    {
        std::vector<uint8_t> data{1, language[0], language[1], language[2], 0xFF, 0xFE, 0, 0};
        AppendUtf16(&data, text);
        Frame(id, data);
    }

    static void AppendUtf16(std::vector<uint8_t>* data, const char* text)
    {
        data->push_back(0xFF);
        data->push_back(0xFE);
        for (uint16_t unit : LTagUtf8ToUtf16(text)) {
            data->push_back(static_cast<uint8_t>(unit));
            data->push_back(static_cast<uint8_t>(unit >> 8));
        }
    }

    int Frames() const { return frames_; }
    // The frames that make the tag worth writing (the date and time do not).
    int Counted() const { return counted_; }
    const std::set<std::string>& Written() const { return written_; }
    void AddFrames(int count) { frames_ += count; }
    // A carried frame that stands for a field of the record (the artwork kept as it was).
    void CountKeptFrame() { ++counted_; }

private:
    std::vector<uint8_t>* out_;
    int frames_ = 0;
    int counted_ = 0;
    std::set<std::string> written_;
};

// Appends the picture file's bytes (read once, straight into the frame's
// data); false, with bytes as they were, when it cannot be read or is larger
// than most (bytes), which tooLarge then says.
bool AppendPicture(const char* path, std::vector<uint8_t>* bytes, int64_t most, bool* tooLarge)
{
    // Regular files only: the open of a FIFO would wait for a writer.
    uint8_t status = 0;
    int error = 0;
    const int fd = LOpenAudioFileForReading(path, status, error);
    if (fd < 0)
        return false;
    const int64_t size = LDescriptorSize(fd);
    const size_t had = bytes->size();
    *tooLarge = size > most;
    bool ok = size > 0 && size <= most;
    if (ok) {
        bytes->resize(had + static_cast<size_t>(size));
        ok = LReadFully(fd, bytes->data() + had, static_cast<size_t>(size)) == static_cast<size_t>(size);
        if (!ok)
            bytes->resize(had);
    }
    close(fd);
    return ok;
}

// Appends the carried frames, leaving out those that would stand beside a
// frame of the same id that may occur only once (a text frame or the play
// counter the record wrote). Returns how many were appended.
// The frames at the offsets `leaveOut` names are left out as well.
int AppendCarried(std::vector<uint8_t>* out, const LId3v2CarriedFrames& frames,
                  const std::set<std::string>& written, const std::set<size_t>& leaveOut)
{
    int count = 0;
    for (size_t at = 0; at + 10 <= frames.size();) {
        const size_t length = 10 + LGetBe32(frames.data() + at + 4);
        if (length > frames.size() - at)
            break;
        const std::string id(reinterpret_cast<const char*>(frames.data() + at), 4);
        const bool single = (id[0] == 'T' && id != "TXXX") || id == "PCNT";
        if (!(single && written.count(id)) && !leaveOut.count(at)) {
            out->insert(out->end(), frames.begin() + static_cast<ptrdiff_t>(at),
                        frames.begin() + static_cast<ptrdiff_t>(at + length));
            ++count;
        }
        at += length;
    }
    return count;
}

// The carried picture frame the record's artwork was read from: the one
// the reader shows, the last front cover, else the last picture it can show.
struct ShownPicture
{
    size_t at = SIZE_MAX; // offset of the frame in the carried frames; SIZE_MAX: none
    PictureChoice picture;
};

// Calls read(at, body, size) for each carried frame of the id whose body
// the reader can read: compressed or encrypted frames never are, and a
// grouped one has its group byte before the body.
template <typename Read>
void ForEachReadableFrame(const LId3v2CarriedFrames& frames, const char* id, Read read)
{
    for (size_t at = 0; at + 10 <= frames.size();) {
        const uint8_t* header = frames.data() + at;
        const size_t length = 10 + LGetBe32(header + 4);
        if (length > frames.size() - at)
            break;
        const size_t extra = (header[9] & 0x20) ? 1 : 0;
        if (std::memcmp(header, id, 4) == 0 && !(header[9] & 0xC0) && length > 10 + extra)
            read(at, header + 10 + extra, length - 10 - extra);
        at += length;
    }
}

ShownPicture FindShownPicture(const LId3v2CarriedFrames& frames)
{
    ShownPicture shown;
    ForEachReadableFrame(frames, "APIC", [&shown](size_t at, const uint8_t* body, size_t size) {
        PictureChoice picture;
        if (ParsePicture(body, size, 3, &picture) &&
            (shown.at == SIZE_MAX || shown.picture.pictureType != 3 || picture.pictureType == 3)) {
            shown.at = at;
            shown.picture = picture;
        }
    });
    return shown;
}

// The carried frame of an id ChoiceFrameKey names that the record's value
// was read from: the one the reader takes (ChoiceRank), leaving out the
// frame at `without`. SIZE_MAX when none; *text gets what the reader made of it.
size_t FindShownText(const LId3v2CarriedFrames& frames, const char* id, std::string* text,
                     size_t without = SIZE_MAX)
{
    size_t shown = SIZE_MAX;
    int best = 0;
    ForEachReadableFrame(frames, id, [&](size_t at, const uint8_t* body, size_t size) {
        std::string read;
        if (at == without || !ReadChoiceFrame(id, body, size, &read))
            return;
        const int rank = ChoiceRank(id, body, size);
        if (rank > best) {
            shown = at;
            best = rank;
            *text = std::move(read);
        }
    });
    return shown;
}

// Where a carried frame shows a value of the record: whether the record
// still holds what it showed, so that the frame is kept as it is.
struct ShownText
{
    size_t at = SIZE_MAX;
    bool same = false;

    bool Replaced() const { return at != SIZE_MAX && !same; }
};

ShownText FindShownText(const LId3v2CarriedFrames* frames, const char* id, const char* value)
{
    ShownText shown;
    std::string text;
    if (frames)
        shown.at = FindShownText(*frames, id, &text);
    shown.same = shown.at != SIZE_MAX && text == value;
    return shown;
}

// The data of the carried frame at `at` (after a group id).
std::vector<uint8_t> CarriedBody(const LId3v2CarriedFrames& frames, size_t at)
{
    const uint8_t* header = frames.data() + at;
    const size_t extra = (header[9] & 0x20) ? 1 : 0;
    return std::vector<uint8_t>(header + 10 + extra, header + 10 + LGetBe32(header + 4));
}

// The language of the comment or lyrics frame a new text replaces: the
// text changed, not the language it is in. English where it replaces none.
std::array<uint8_t, 3> ShownLanguage(const LId3v2CarriedFrames* frames, const ShownText& shown)
{
    if (!frames || shown.at == SIZE_MAX)
        return {'e', 'n', 'g'};
    const std::vector<uint8_t> body = CarriedBody(*frames, shown.at);
    return {body[1], body[2], body[3]}; // ReadLanguageText read the frame: it holds them
}

// The shown rating frame with another rating: its e-mail (the program
// whose rating it is) and its play count stay.
std::vector<uint8_t> RatedCopy(const LId3v2CarriedFrames& frames, size_t at, uint8_t rating)
{
    std::vector<uint8_t> body = CarriedBody(frames, at);
    const auto zero = std::find(body.begin(), body.end(), uint8_t{0});
    const size_t ratingAt = static_cast<size_t>(zero - body.begin()) + 1; // ReadChoiceFrame found it there
    body[ratingAt] = rating;
    return body;
}

// Whether a text frame the record's value was read from holds that value
// still: a frame of several values, which the record holds as one text,
// stays as it was while that text is the same.
bool KeepsTextFrame(const LId3v2CarriedFrames& frames, const char* id, const char* value)
{
    bool same = false;
    ForEachReadableFrame(frames, id, [&](size_t, const uint8_t* body, size_t size) {
        int values = 0;
        const std::string text = std::strcmp(id, "TCON") == 0
                                     ? GenreOfFrame(body + 1, size - 1, body[0])
                                     : ReadTextValues(body + 1, size - 1, body[0], &values);
        same = same || text == value;
    });
    return same;
}

// The carried text frames whose field the record no longer holds, added to
// leaveOut: the frame was kept for the text it showed (several values, a
// genre as it was written), and the user cleared that text. Frames the
// record cannot read or never writes stay.
void LeaveOutClearedTextFrames(const LId3v2CarriedFrames& frames, const LAudioTagMap& tags,
                               std::set<size_t>* leaveOut)
{
    for (size_t at = 0; at + 10 <= frames.size();) {
        const uint8_t* header = frames.data() + at;
        const size_t length = 10 + LGetBe32(header + 4);
        if (length > frames.size() - at)
            break;
        const char id[5] = {static_cast<char>(header[0]), static_cast<char>(header[1]),
                            static_cast<char>(header[2]), static_cast<char>(header[3]), 0};
        const char* key = Id3FrameIdToKey(id);
        const std::string field = key != id ? key : std::string("ID3/") + id;
        const size_t extra = (header[9] & 0x20) ? 1 : 0;
        const bool readable = !(header[9] & 0xC0) && length > 10 + extra && header[10 + extra] <= 3;
        if (id[0] == 'T' && std::strcmp(id, "TXXX") != 0 && !IsDateFrame(id) && IsId3WritableKey(key) &&
            readable && !*tags.Get(field.c_str()))
            leaveOut->insert(at);
        at += length;
    }
}

// TCON: a name of the list as its reference "(n)", any other genre as text.
void WriteGenreFrame(TagBuilder& builder, const char* value)
{
    const std::string text = value;
    const int genre = Id3GenreIndex(value);
    if (genre >= 0) {
        builder.TextFrame("TCON", ("(" + std::to_string(genre) + ")").c_str());
    } else {
        // A '(' at the start would read as a genre reference: doubled, it is plain text.
        std::string escaped;
        for (char c : text) {
            escaped.push_back(c);
            if (c == '(')
                escaped.push_back('(');
        }
        builder.TextFrame("TCON", escaped.c_str());
    }
}

// A comment, lyrics, web page or rating the user cleared: its frame goes,
// unless another frame of its kind would then be shown in its place (a
// comment or web page under a description beside the one without, another
// program's rating), which would undo the clear. Then the cleared frame
// stays, empty: a comment or lyrics of one empty text in its language (a
// frame of no text at all other readers leave out), a web page of no
// address (which mutagen leaves out, for it a clear too), a rating
// "unknown" with its e-mail and play count. A rating frame that still
// holds an e-mail or a play count stays so in any case: only its rating
// was cleared.
void KeepClearedShown(TagBuilder& builder, const LId3v2CarriedFrames& carried, const char* id,
                      const ShownText& shown, const char* value)
{
    if (!shown.Replaced() || *value)
        return;
    std::string next;
    const bool another = FindShownText(carried, id, &next, shown.at) != SIZE_MAX;
    if (std::strcmp(id, "POPM") == 0) {
        std::vector<uint8_t> unrated = RatedCopy(carried, shown.at, 0);
        if (another || unrated.size() > 2 || unrated[0] != 0)
            builder.Frame(id, unrated);
        return;
    }
    if (!another)
        return;
    if (std::strcmp(id, "WXXX") == 0) {
        builder.Frame(id, std::vector<uint8_t>{0, 0});
        return;
    }
    const std::vector<uint8_t> body = CarriedBody(carried, shown.at);
    std::vector<uint8_t> empty{1, body[1], body[2], body[3], 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0, 0};
    builder.Frame(id, empty);
}

// Makes the picture bytes read from `image` the data of a picture frame:
// text encoding 0, the MIME type and its terminator, the picture type and an
// empty description before them. False for a picture of no type a frame names.
bool MakePictureFrame(const char* image, int pictureType, std::vector<uint8_t>* picture)
{
    const LTagImageType* type = LTagImageTypeOfBytes(picture->data(), picture->size());
    if (!type)
        type = LTagImageTypeOfExtension(image);
    if (!type)
        return false;
    const size_t mimeLength = std::strlen(type->mimeType);
    std::vector<uint8_t> head(1 + mimeLength + 3, 0);
    std::memcpy(head.data() + 1, type->mimeType, mimeLength);
    head[2 + mimeLength] = static_cast<uint8_t>(pictureType);
    picture->insert(picture->begin(), head.begin(), head.end());
    return true;
}

// The "TIME" of the record ("HH:MM" or "HH:MM:SS") on the day it gives as "DATE".
void WriteTimeFrames(TagBuilder& builder, const std::string& text, const std::string& day)
{
    if (text.size() >= 5 && text[2] == ':')
        builder.TextFrame("TIME", (text.substr(0, 2) + text.substr(3, 2)).c_str());
    // TIME holds hours and minutes: a time to the second is written whole,
    // with its day, as the timestamp beside it, which readers (ours among
    // them) take as the fuller statement. TYER, TDAT and TIME stay, as a
    // version 2.3 tag defines only those: without them a reader of version
    // 2.3 alone would show no date at all, though ffprobe then shows the
    // time without its seconds.
    const bool seconds = text.size() == 8 && text[5] == ':' && text.compare(6, 2, "00") != 0;
    if (seconds && day.size() == 10 && day[4] == '-' && day[7] == '-')
        builder.TextFrame("TDRC", (day + "T" + text).c_str());
}

// The record's artwork beside the picture frame it was read from.
struct Artwork
{
    ShownPicture shown;           // the carried frame the artwork was read from
    std::vector<uint8_t> picture; // the artwork's bytes
    bool same = false;            // the artwork is that frame's picture
    bool stored = false;          // the bytes are in picture, and the tag may hold them
    bool tooLarge = false;        // a new picture larger than a tag is given
};

// The artwork at image (none when empty). A picture the file held, of any
// size the reader took in, is compared with it; a new one larger than
// artwork is not stored, and tooLarge says so.
Artwork ReadArtwork(const char* image, const LId3v2CarriedFrames* carried)
{
    Artwork artwork;
    if (carried)
        artwork.shown = FindShownPicture(*carried);
    const ShownPicture& shown = artwork.shown;
    const int64_t most =
        std::max<int64_t>(kId3v2MaxPictureBytes, shown.at != SIZE_MAX ? shown.picture.size : 0);
    std::vector<uint8_t>& picture = artwork.picture;
    if (!*image || !AppendPicture(image, &picture, most, &artwork.tooLarge))
        return artwork;
    artwork.same = shown.at != SIZE_MAX && shown.picture.size == picture.size() &&
                   std::memcmp(shown.picture.bytes, picture.data(), picture.size()) == 0;
    artwork.stored = artwork.same || static_cast<int64_t>(picture.size()) <= kId3v2MaxPictureBytes;
    artwork.tooLarge = !artwork.stored;
    return artwork;
}

} // namespace

void Id3ShowChosenFrames(LAudioTagMap* tags, const LId3v2CarriedFrames& frames)
{
    for (const char* id : {"COMM", "USLT", "WXXX", "POPM"}) {
        std::string text;
        if (FindShownText(frames, id, &text) == SIZE_MAX)
            continue;
        if (text.empty() && std::strcmp(id, "POPM") == 0)
            tags->Remove(ChoiceFrameKey(id)); // a rating "unknown" is no stars
        else
            tags->Set(ChoiceFrameKey(id), text.c_str());
    }
}

int BuildId3v2Tag(const LAudioTagMap* tags, const LId3v2CarriedFrames* carried, std::vector<uint8_t>* out,
                  bool* onlyDateAndTime)
{
    if (onlyDateAndTime)
        *onlyDateAndTime = false;
    out->clear();
    if (!tags)
        return 0;
    out->assign({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
    TagBuilder builder(out);
    std::vector<std::pair<std::string, std::string>> unreadDates;
    // A comment, lyrics, web page and rating the record holds as they were
    // read keep their frames; others replace those frames.
    const ShownText comment = FindShownText(carried, "COMM", tags->Get("COMMENT"));
    const ShownText lyrics = FindShownText(carried, "USLT", tags->Get("LYRICS"));
    const ShownText url = FindShownText(carried, "WXXX", tags->Get("URL"));
    const ShownText rating = FindShownText(carried, "POPM", tags->Get("RATING"));
    for (LStringMap::Iterator it = tags->fields.Begin(); !it.AtEnd(); it.Next()) {
        const char* key = it.Key();
        const char* value = it.Value();
        if (!*value || std::strcmp(key, "IMAGE") == 0 || std::strcmp(key, "LYRICS") == 0)
            continue;
        const char* id = KeyToId3FrameId(key);
        bool writable = IsId3WritableKey(key);
        if (id == key && std::strncmp(key, "ID3/", 4) == 0 && std::strlen(key) >= 5) {
            id = key + 4;
            writable = IsId3WritableKey(id);
        }
        if (!writable || !IsFrameId(id))
            continue;
        if (std::strncmp(key, "ID3/", 4) == 0 && IsDateFrame(id)) {
            unreadDates.emplace_back(id, value); // after the record's own date
            continue;
        }
        // A frame of several values stays whole while the record's text of it is the same.
        if (carried && id[0] == 'T' && !IsDateFrame(id) && KeepsTextFrame(*carried, id, value)) {
            builder.CountKeptFrame();
            continue;
        }
        const std::string text = value;
        if (std::strcmp(id, "TDAT") == 0) {
            // "YYYY-MM-DD": the year in TYER, day and month in TDAT. A shorter
            // date gives what it holds and no more. TDAT cannot name a month
            // without its day: a year and month is written as the timestamp
            // alone, as mid3v2 leaves it. Beside a TYER, readers that take
            // both (ffprobe among them) let the year stand for the date and
            // the month is lost to them.
            const bool yearAndMonth =
                text.size() == 7 && AllDigits(text, 0, 4) && text[4] == '-' && AllDigits(text, 5, 2);
            if (yearAndMonth)
                builder.TextFrame("TDRC", text.c_str());
            else if (text.size() >= 4)
                builder.TextFrame("TYER", text.substr(0, 4).c_str());
            if (text.size() >= 10 && text[4] == '-' && text[7] == '-')
                builder.TextFrame("TDAT", (text.substr(8, 2) + text.substr(5, 2)).c_str());
        } else if (std::strcmp(id, "TIME") == 0) {
            WriteTimeFrames(builder, text, tags->Get("DATE"));
        } else if ((std::strcmp(id, "COMM") == 0 && comment.same) ||
                   (std::strcmp(id, "WXXX") == 0 && url.same) ||
                   (std::strcmp(id, "POPM") == 0 && rating.same)) {
            builder.CountKeptFrame();
        } else if (std::strcmp(id, "COMM") == 0) {
            builder.LanguageTextFrame("COMM", value, ShownLanguage(carried, comment).data());
        } else if (std::strcmp(id, "WXXX") == 0) {
            std::vector<uint8_t> data{0, 0};
            const std::string url = LTagUtf8ToLatin1(value);
            data.insert(data.end(), url.begin(), url.end());
            builder.Frame("WXXX", data);
        } else if (std::strcmp(id, "PCNT") == 0) {
            std::vector<uint8_t> data(4);
            LPutBe32(data.data(), static_cast<uint32_t>(LTagLeadingNumber(value, 0xFFFFFFFFu)));
            builder.Frame("PCNT", data);
        } else if (std::strcmp(id, "POPM") == 0) {
            // A new rating changes the rating alone: whose it is and its play count stay.
            const auto stars = static_cast<uint8_t>(LTagLeadingNumber(value, 255));
            builder.Frame("POPM", rating.at != SIZE_MAX ? RatedCopy(*carried, rating.at, stars)
                                                        : std::vector<uint8_t>{0, stars});
        } else if (std::strcmp(id, "TCON") == 0) {
            WriteGenreFrame(builder, value);
        } else {
            builder.TextFrame(id, value);
        }
    }
    // Date frames the file held that say nothing readable stay as they
    // were, unless the record's own date wrote a frame of the same id.
    // (Whoever gives a new date takes them out of the record.)
    for (const auto& [id, text] : unreadDates)
        if (!builder.Written().count(id))
            builder.TextFrame(id.c_str(), text.c_str());
    if (lyrics.same && *tags->Get("LYRICS"))
        builder.CountKeptFrame();
    else if (*tags->Get("LYRICS"))
        builder.LanguageTextFrame("USLT", tags->Get("LYRICS"), ShownLanguage(carried, lyrics).data());
    if (carried) {
        KeepClearedShown(builder, *carried, "COMM", comment, tags->Get("COMMENT"));
        KeepClearedShown(builder, *carried, "USLT", lyrics, tags->Get("LYRICS"));
        KeepClearedShown(builder, *carried, "WXXX", url, tags->Get("URL"));
        KeepClearedShown(builder, *carried, "POPM", rating, tags->Get("RATING"));
    }
    const int ownTextFrames = builder.Frames();
    const bool datesAlone = ownTextFrames > 0 && builder.Counted() == 0;
    // The artwork: the frame it was read from stays as it was (its picture
    // type, its description) while the picture is the same; a new picture
    // takes that frame's place and its picture type; artwork removed takes
    // that frame away. Other pictures stay.
    const char* image = tags->Get("IMAGE");
    Artwork artwork = ReadArtwork(image, carried);
    // Left out, the new picture would take the old one with it while the
    // write reported success: the caller refuses the write instead.
    if (artwork.tooLarge) {
        out->clear();
        return kId3v2PictureTooLargeToBuild;
    }
    std::set<size_t> replaced;
    if (artwork.shown.at != SIZE_MAX && !artwork.same)
        replaced.insert(artwork.shown.at);
    for (const ShownText* text : {&comment, &lyrics, &url, &rating})
        if (text->Replaced())
            replaced.insert(text->at);
    if (carried)
        LeaveOutClearedTextFrames(*carried, *tags, &replaced);
    if (carried && !carried->empty())
        builder.AddFrames(AppendCarried(out, *carried, builder.Written(), replaced));
    if (artwork.same)
        builder.CountKeptFrame();
    // A new picture takes the picture type of the one it replaces ("other" where it replaces none).
    const int pictureType = artwork.shown.at != SIZE_MAX ? artwork.shown.picture.pictureType : 0;
    if (artwork.stored && !artwork.same && MakePictureFrame(image, pictureType, &artwork.picture))
        builder.Frame("APIC", artwork.picture);
    const uint64_t size = out->size() - 10;
    if (onlyDateAndTime)
        *onlyDateAndTime = datesAlone && builder.Counted() == 0;
    if (builder.Frames() == 0) {
        out->clear();
        return 0;
    }
    // A tag no reader of ours would take in is not made: the caller refuses
    // the write rather than lose the tag.
    if (size > kId3v2MaxReadTagSize) {
        out->clear();
        return kId3v2TagTooLargeToBuild;
    }
    PutSyncSafe(out->data() + 6, static_cast<uint32_t>(size));
    return builder.Frames();
}

LTagFileError Id3v2BuildRefusal(int built)
{
    return built == kId3v2PictureTooLargeToBuild ? LTagFileError::kPictureTooLarge
                                                 : LTagFileError::kTagTooLarge;
}

bool WriteId3v2Tag(int fd, int64_t offset, LId3v2Header* header, const LAudioTagMap* tags,
                   const LId3v2CarriedFrames* carried)
{
    std::vector<uint8_t> tag;
    bool onlyDateAndTime = false;
    if (fd < 0 || BuildId3v2Tag(tags, carried, &tag, &onlyDateAndTime) <= 0 || onlyDateAndTime)
        return false;
    if (!LPwriteFully(fd, tag.data(), tag.size(), offset))
        return false;
    if (header) {
        header->version = 3;
        header->revision = 0;
        header->flags = 0;
        header->size = static_cast<uint32_t>(tag.size() - 10);
        header->dataOffset = offset + 10;
    }
    return lseek(fd, offset + static_cast<int64_t>(tag.size()), SEEK_SET) >= 0;
}

bool ReadId3v2Header(int fd, LId3v2Header* header)
{
    uint8_t h[10];
    if (fd < 0 || LPreadFully(fd, h, 10, 0) != 10 || std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF ||
        h[4] == 0xFF || (h[6] | h[7] | h[8] | h[9]) & 0x80)
        return false;
    const uint32_t size = SyncSafe(h + 6);
    if (int64_t{size} > LDescriptorSize(fd))
        return false;
    if (header) {
        header->version = h[3];
        header->revision = h[4];
        header->flags = h[5];
        header->size = size;
        header->dataOffset = 10;
    }
    return true;
}

int64_t Id3v2TagSpan(int fd)
{
    LId3v2Header header;
    if (!ReadId3v2Header(fd, &header))
        return 0;
    int64_t span = 10 + int64_t{header.size};
    // A 2.4 footer repeats the header after the tag.
    uint8_t footer[3];
    if (header.version == 4 && (header.flags & 0x10) && LPreadFully(fd, footer, 3, span) == 3 &&
        std::memcmp(footer, "3DI", 3) == 0)
        span += 10;
    const int64_t fileSize = LDescriptorSize(fd);
    return span < fileSize ? span : fileSize;
}

bool RewriteId3v2Tag(const LAudioTagMap* tags, const char* path)
{
    return LWriteMp3Tags(tags, path, true, false, nullptr);
}

bool LId3v2TagTooLargeToRead(int fd, int64_t offset)
{
    uint8_t header[10];
    uint32_t size = 0;
    return ReadTagHeader(fd, offset, header, &size) && size > kId3v2MaxReadTagSize && size < kId3v2MaxTagSize;
}

int ReadId3Tags(LAudioTagMap* tags, const char* path, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    if (!tags || !path)
        return 0;
    // Regular files only: the open of a FIFO would wait for a writer.
    uint8_t status = 0;
    int error = 0;
    const int fd = LOpenAudioFileForReading(path, status, error);
    if (fd < 0)
        return 0;
    LFileLockWait(fd, LOCK_SH | LOCK_NB, 1000); // read either way: reading never harms the file
    if (refusal && LId3v2TagTooLargeToRead(fd, 0))
        *refusal = kId3v2TagTooLargeText;
    bool unreadable = false;
    const bool v2 = ReadId3v2Tag(tags, fd, 0, nullptr, true, &unreadable);
    if (refusal && unreadable)
        *refusal = kId3v2TagUnreadableText;
    const bool v1 = ReadId3v1Tag(tags, fd);
    close(fd);
    return v2 || v1 ? 1 : 0;
}

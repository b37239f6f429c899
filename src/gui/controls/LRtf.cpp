#include "gui/controls/LRtf.h"

#include "gui/controls/LRtfScan.h"

#include "foundation/text/LCharsetConvert.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string_view>

std::string LStyledText::PlainText() const
{
    // Sized first: the text is made in one piece.
    size_t length = paragraphs.empty() ? 0 : paragraphs.size() - 1;
    for (const LStyledParagraph& paragraph : paragraphs)
        for (const LTextRun& run : paragraph.runs)
            length += run.text.size();
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            text += '\n';
        for (const LTextRun& run : paragraphs[i].runs)
            text += run.text;
    }
    return text;
}

void LStyledText::Normalize()
{
    // Afterwards there is always at least one paragraph.
    if (paragraphs.empty())
        paragraphs.emplace_back();
    // In place: the runs kept move to the front of their own vector.
    for (LStyledParagraph& paragraph : paragraphs) {
        std::vector<LTextRun>& runs = paragraph.runs;
        size_t kept = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].text.empty())
                continue;
            // The comparison is with the last run kept, so an empty run between two runs of the
            // same style does not keep them apart. Bold "a", plain "", bold "b" become bold "ab".
            if (kept > 0 && runs[kept - 1].style == runs[i].style)
                runs[kept - 1].text += runs[i].text;
            else if (kept++ != i)
                runs[kept - 1] = std::move(runs[i]);
        }
        runs.resize(kept);
    }
}

namespace {

// The control words the reader acts on. Every token of a document is looked
// up, so the words are found through a hash table, at one comparison of
// names where a chain of comparisons with each name cost dozens.
enum class Word {
    // Any word not in kWords looks up as kOther and falls through to the switch default.
    kOther, // changes nothing we keep
    kBin,
    kFontTable,
    kColourTable,
    kFont,
    kUnicode,
    kUnicodeSkip,
    kRed,
    kGreen,
    kBlue,
    kPar,
    kLine,
    kTab,
    kPard,
    kAlignLeft,
    kAlignCentre,
    kAlignRight,
    kAlignJustified,
    kFirstLineIndent,
    kSpaceBefore,
    kSpaceAfter,
    kPlain,
    kBold,
    kItalic,
    kUnderline,
    kUnderlineNone,
    kStrike,
    kFontSize,
    kColour,
    kBackground,
    kCodePage,
    kEmDash,
    kEnDash,
    kLeftQuote,
    kRightQuote,
    kLeftDoubleQuote,
    kRightDoubleQuote,
    kBullet,
    kSpace,
    // A destination whose content is never text of the document.
    kSkippedDestination,
};

struct WordEntry
{
    // constexpr, so name lengths are computed at compile time for the table build.
    constexpr WordEntry(const char* text, Word meaning)
        : name(text), length(std::char_traits<char>::length(text)), word(meaning)
    {
    }
    const char* name;
    std::size_t length;
    Word word;
};

// Several names can share one meaning: cb, chcbpat and highlight all set the background. Names are
// compared case-sensitively byte by byte, and the order of the entries does not affect lookup.
constexpr WordEntry kWords[] = {
    {"ansicpg", Word::kCodePage},
    {"b", Word::kBold},
    {"bin", Word::kBin},
    {"bkmkend", Word::kSkippedDestination},
    {"bkmkstart", Word::kSkippedDestination},
    {"blue", Word::kBlue},
    {"bullet", Word::kBullet},
    {"cb", Word::kBackground},
    {"cf", Word::kColour},
    {"chcbpat", Word::kBackground},
    {"colorschememapping", Word::kSkippedDestination},
    {"colortbl", Word::kColourTable},
    {"datastore", Word::kSkippedDestination},
    {"docvar", Word::kSkippedDestination},
    {"emdash", Word::kEmDash},
    {"emspace", Word::kSpace},
    {"endash", Word::kEnDash},
    {"enspace", Word::kSpace},
    {"f", Word::kFont},
    {"fi", Word::kFirstLineIndent},
    {"filetbl", Word::kSkippedDestination},
    {"fldinst", Word::kSkippedDestination},
    {"fonttbl", Word::kFontTable},
    {"footer", Word::kSkippedDestination},
    {"footerf", Word::kSkippedDestination},
    {"footerl", Word::kSkippedDestination},
    {"footerr", Word::kSkippedDestination},
    {"footnote", Word::kSkippedDestination},
    {"fs", Word::kFontSize},
    {"generator", Word::kSkippedDestination},
    {"green", Word::kGreen},
    {"header", Word::kSkippedDestination},
    {"headerf", Word::kSkippedDestination},
    {"headerl", Word::kSkippedDestination},
    {"headerr", Word::kSkippedDestination},
    {"highlight", Word::kBackground},
    {"i", Word::kItalic},
    {"info", Word::kSkippedDestination},
    {"latentstyles", Word::kSkippedDestination},
    {"ldblquote", Word::kLeftDoubleQuote},
    {"line", Word::kLine},
    {"listoverridetable", Word::kSkippedDestination},
    {"listtable", Word::kSkippedDestination},
    {"lquote", Word::kLeftQuote},
    {"mmathPr", Word::kSkippedDestination},
    {"nonshppict", Word::kSkippedDestination},
    {"object", Word::kSkippedDestination},
    {"par", Word::kPar},
    {"pard", Word::kPard},
    {"pgdsctbl", Word::kSkippedDestination},
    {"pict", Word::kSkippedDestination},
    {"plain", Word::kPlain},
    {"pn", Word::kSkippedDestination},
    {"pntext", Word::kSkippedDestination},
    {"pntxta", Word::kSkippedDestination},
    {"pntxtb", Word::kSkippedDestination},
    {"qc", Word::kAlignCentre},
    {"qj", Word::kAlignJustified},
    {"ql", Word::kAlignLeft},
    {"qmspace", Word::kSpace},
    {"qr", Word::kAlignRight},
    {"rdblquote", Word::kRightDoubleQuote},
    {"red", Word::kRed},
    {"revtbl", Word::kSkippedDestination},
    {"rquote", Word::kRightQuote},
    {"rsidtbl", Word::kSkippedDestination},
    {"sa", Word::kSpaceAfter},
    {"sb", Word::kSpaceBefore},
    {"shppict", Word::kSkippedDestination},
    {"strike", Word::kStrike},
    {"striked", Word::kStrike},
    {"stylesheet", Word::kSkippedDestination},
    {"tab", Word::kTab},
    {"tc", Word::kSkippedDestination},
    {"template", Word::kSkippedDestination},
    {"themedata", Word::kSkippedDestination},
    {"txe", Word::kSkippedDestination},
    {"u", Word::kUnicode},
    {"uc", Word::kUnicodeSkip},
    {"ul", Word::kUnderline},
    {"uld", Word::kUnderline},
    {"uldash", Word::kUnderline},
    {"uldb", Word::kUnderline},
    {"ulnone", Word::kUnderlineNone},
    {"ulth", Word::kUnderline},
    {"ulw", Word::kUnderline},
    {"userprops", Word::kSkippedDestination},
    {"xe", Word::kSkippedDestination},
    {"xmlnstbl", Word::kSkippedDestination},
};

constexpr uint32_t WordHash(const char* name, std::size_t length)
{
    // The same function hashes names both when the table is built and when it is probed, so both
    // reach the same first slot.
    uint32_t hash = 2166136261u; // FNV-1a
    for (const char* end = name + length; name != end; ++name)
        hash = (hash ^ static_cast<uint8_t>(*name)) * 16777619u;
    return hash;
}

// Tables of bytes as plain arrays: the fuzz build's compiler leaves even a
// std::array's operator[] as a call, which the tokenizer paid per byte.
template <typename T, std::size_t N> struct LookUpTable
{
    T at[N];
};

// Open addressing with linear probing: each slot holds an index into kWords
// plus one, 0 for an empty slot. Built when the program is compiled.
constexpr std::size_t kWordSlots = 256;
static_assert(std::size(kWords) < kWordSlots / 2, "the word table must stay sparse for short probes");
// A slot stores the index plus one so that 0 can mean empty. The static_assert keeps the entry
// count under 128, which makes index + 1 fit a uint8_t and leaves empty slots for probes to stop
// at.
constexpr auto kWordTable = [] {
    LookUpTable<uint8_t, kWordSlots> slots{};
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        std::size_t slot = WordHash(kWords[i].name, kWords[i].length) % kWordSlots;
        while (slots.at[slot] != 0)
            slot = (slot + 1) % kWordSlots;
        slots.at[slot] = static_cast<uint8_t>(i + 1);
    }
    return slots;
}();

Word LookUpWord(const char* name, std::size_t length)
{
    // Probing continues until an empty slot. A match needs equal lengths before memcmp, so a
    // prefix of a known word never matches.
    for (std::size_t slot = WordHash(name, length) % kWordSlots; kWordTable.at[slot] != 0;
         slot = (slot + 1) % kWordSlots) {
        const WordEntry& entry = kWords[kWordTable.at[slot] - 1];
        if (entry.length == length && std::memcmp(entry.name, name, length) == 0)
            return entry.word;
    }
    return Word::kOther;
}

// Only kText produces runs. The two table destinations collect entries, and kSkip drops
// everything, including nested groups, because children copy the destination.
enum class Destination { kText, kFontTable, kColourTable, kSkip };

struct GroupState
{
    Destination destination = Destination::kText;
    LTextStyle style;
    int fontIndex = -1;
    int unicodeSkip = 1;
};

class RtfReader
{
public:
    RtfReader(const char* data, size_t length) : p_(data), end_(data + length) {}

    // The opening "{\rtf" brace makes two states. The '}' that brings the stack back to one ends
    // the document, and anything after it is not read.
    void Run(LStyledText* out)
    {
        out_ = out;
        out_->paragraphs.clear();
        current_ = LStyledParagraph();
        states_.push_back(GroupState());
        while (p_ < end_) {
            const char c = *p_;
            if (c == '{') {
                ++p_;
                OpenGroup();
            } else if (c == '}') {
                ++p_;
                CloseGroup();
                if (states_.size() <= 1)
                    break; // the document's own group ended
            } else if (c == '\\') {
                ++p_;
                ControlSymbolOrWord();
            } else if (c == '\r' || c == '\n') {
                ++p_;
            } else {
                const char* start = p_;
                // A stretch of plain text is handed to Text in one piece.
                p_ = LRtfTextEnd(p_, end_);
                Text(std::string_view(start, static_cast<size_t>(p_ - start)));
            }
        }
        // A cut file ends every group still open where its data ends.
        FlushBytes();
        skippedDepth_ = 0;
        if (states_.size() > 1)
            states_.resize(1);
        // atEnd keeps a trailing \par from adding an empty paragraph, but an empty document still
        // gets one.
        EndParagraph(true);
        out_->Normalize();
    }

    bool TooManyParagraphs() const { return tooManyParagraphs_; }

private:
    GroupState& State() { return states_.back(); }

    void OpenGroup()
    {
        // Pending code-page bytes are flushed before the style changes, so they keep the style
        // they were written under.
        FlushBytes();
        // Past the depth limit nothing is pushed. skippedDepth_ counts the extra opens so the
        // matching closes are absorbed one by one and the stack stays in step.
        if (skippedDepth_ > 0 || states_.size() >= static_cast<size_t>(kRtfMaxGroupDepth)) {
            // Too deep to be a real document: the rest of this group is dropped.
            ++skippedDepth_;
            return;
        }
        if (states_.empty())
            states_.emplace_back();
        else
            states_.push_back(State());
        // Marks the next control word as the first in this group, which is where destination words
        // count.
        groupStart_ = true;
    }

    void CloseGroup()
    {
        FlushBytes();
        if (skippedDepth_ > 0) {
            --skippedDepth_;
            return;
        }
        // A font entry whose ';' is missing is still stored when its group closes.
        if (State().destination == Destination::kFontTable && !fontName_.empty())
            EndFontEntry();
        // Run stops once only one state remains, so this pop runs with at least two states
        // present.
        states_.pop_back();
        groupStart_ = false;
    }

    void ControlSymbolOrWord()
    {
        if (p_ >= end_)
            return;
        const char c = *p_;
        // Control words are ASCII letters whatever the locale: a letter of a
        // legacy 8-bit locale does not start or lengthen one.
        const char* const wordEnd = LRtfLettersEnd(p_, end_);
        // A backslash followed by a non-letter is a control symbol of exactly one character.
        if (wordEnd == p_) {
            ++p_;
            ControlSymbol(c);
            groupStart_ = false;
            return;
        }
        // Words longer than any we know are cut: the rest of their letters go with them.
        const char* const letters = p_;
        // The lookup sees at most 32 letters, but all the letters are consumed. Any longer word is
        // longer than every entry and looks up as kOther.
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(wordEnd - p_), 32);
        p_ = wordEnd;
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // The '-' is consumed even when no digit follows. param then stays 0 and hasParam stays
        // false.
        if (p_ < end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        // Digits past the tenth are read and dropped.
        const char* const digitsEnd = LRtfDigitsEnd(p_, end_);
        hasParam = digitsEnd != p_;
        // Ten digits reach at most 9,999,999,999, which fits a long long. The clamp below brings
        // the value into 32 bits.
        for (const char* digit = p_; digit != digitsEnd && digit - p_ < 10; ++digit)
            param = param * 10 + (*digit - '0');
        p_ = digitsEnd;
        if (negative)
            param = -param;
        // A single space after the word is its delimiter and is not text: "\fs24 x" gives fs with
        // 24 and then the text "x".
        if (p_ < end_ && *p_ == ' ')
            ++p_;
        // Only the first word after '{' sees atGroupStart, because it is cleared before any word
        // is handled.
        const bool atGroupStart = groupStart_;
        groupStart_ = false;
        ControlWord(LookUpWord(letters, length), hasParam,
                    static_cast<long>(std::clamp<long long>(param, -2147483647LL, 2147483647LL)),
                    atGroupStart);
    }

    void ControlSymbol(char c)
    {
        if (skippedDepth_ > 0)
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Escaped backslash and braces are plain text, so they pass through the pending
            // fallback skip like other text.
            Text(std::string_view(&c, 1));
            break;
        case '~':
            Code(0x00A0);
            break;
        case '_':
            Code(0x2011);
            break;
        case '-':
            break; // optional hyphen
        // "{\*\name ...}" marks the current group, and with it every nested group, as skipped.
        case '*':
            // An optional destination: we know none, so it is skipped.
            if (!states_.empty())
                State().destination = Destination::kSkip;
            break;
        case '\'': {
            // An \' without two hex digits consumes nothing more, and the characters after it are
            // read as text.
            if (end_ - p_ >= 2 && std::isxdigit(static_cast<unsigned char>(p_[0])) &&
                std::isxdigit(static_cast<unsigned char>(p_[1]))) {
                const int byte = HexValue(p_[0]) * 16 + HexValue(p_[1]);
                p_ += 2;
                if (pendingSkip_ > 0) {
                    --pendingSkip_;
                    break;
                }
                // The byte is buffered for code-page conversion. FlushBytes later keeps it only in
                // text or in a font name.
                if (!states_.empty() && State().destination != Destination::kSkip)
                    bytes_.push_back(static_cast<char>(byte));
            }
            break;
        }
        case '\r':
        case '\n':
            // A backslash before a line break ends the paragraph, like \par.
            EndParagraph(false);
            break;
        default:
            break;
        }
    }

    void FontTableWord(GroupState& state, Word word, bool hasParam, long param)
    {
        // \fN opens a new font entry, and its name collects from text up to ';'.
        if (word == Word::kFont && hasParam) {
            fontIndex_ = param;
            fontName_.clear();
        } else if (word == Word::kUnicode && hasParam) {
            // A font name beyond ASCII is written as \uN too; read as
            // text here, its fallback character would stay in the name.
            Unicode(param);
            pendingSkip_ = state.unicodeSkip;
        } else if (word == Word::kUnicodeSkip) {
            state.unicodeSkip = static_cast<int>(std::clamp<long>(param, 0, 10));
        }
    }

    void ColourTableWord(Word word, bool hasParam, long param)
    {
        // A component with no number counts as 0, and each value is clamped to 0..255. An entry
        // with no component words keeps set false, and that marks the automatic colour.
        const int value = static_cast<int>(std::clamp<long>(hasParam ? param : 0, 0, 255));
        if (word == Word::kRed)
            colour_.r = value, colour_.set = true;
        else if (word == Word::kGreen)
            colour_.g = value, colour_.set = true;
        else if (word == Word::kBlue)
            colour_.b = value, colour_.set = true;
    }

    void ControlWord(Word word, bool hasParam, long param, bool atGroupStart)
    {
        if (skippedDepth_ > 0 || states_.empty())
            return;
        // \bin is handled before any destination check, so its raw bytes are stepped over even
        // inside tables and skipped groups. A count past the end stops at the end.
        if (word == Word::kBin) {
            // Binary data: its bytes are not RTF and are skipped whole.
            const long count = hasParam && param > 0 ? param : 0;
            p_ += std::min<long long>(count, end_ - p_);
            return;
        }
        GroupState& state = State();
        if (word != Word::kUnicode && word != Word::kUnicodeSkip)
            FlushBytes();
        // A skipped group ignores every later word, including the table words below.
        if (state.destination == Destination::kSkip)
            return;
        if (word == Word::kFontTable) {
            state.destination = Destination::kFontTable;
            return;
        }
        if (word == Word::kColourTable) {
            state.destination = Destination::kColourTable;
            colour_ = ColourEntry();
            return;
        }
        // Destination words count only at the start of a group. Elsewhere they reach the switch
        // default and change nothing.
        if (atGroupStart && word == Word::kSkippedDestination) {
            state.destination = Destination::kSkip;
            return;
        }
        if (state.destination == Destination::kFontTable) {
            FontTableWord(state, word, hasParam, param);
            return;
        }
        if (state.destination == Destination::kColourTable) {
            ColourTableWord(word, hasParam, param);
            return;
        }
        LTextStyle& style = state.style;
        // "\b" and "\b1" turn a flag on, and "\b0" turns it off.
        const bool on = !hasParam || param != 0;
        switch (word) {
        case Word::kPar:
            EndParagraph(false);
            break;
        case Word::kLine:
            Code(0x2028);
            break;
        case Word::kTab:
            Text("\t");
            break;
        case Word::kPard:
            // paragraph_ belongs to the reader, not to a group, so paragraph properties do not
            // revert at '}'. They stay until \pard.
            paragraph_ = LParagraphStyle();
            break;
        case Word::kAlignLeft:
            paragraph_.alignment = LParagraphStyle::kLeft;
            break;
        case Word::kAlignCentre:
            paragraph_.alignment = LParagraphStyle::kCentre;
            break;
        case Word::kAlignRight:
            paragraph_.alignment = LParagraphStyle::kRight;
            break;
        case Word::kAlignJustified:
            paragraph_.alignment = LParagraphStyle::kJustified;
            break;
        case Word::kFirstLineIndent:
            // RTF gives indents and spacing in twips, and Twips turns them into points: \fi360
            // gives 18.
            paragraph_.firstLineIndent = Twips(param);
            break;
        case Word::kSpaceBefore:
            paragraph_.spaceBefore = Twips(param);
            break;
        case Word::kSpaceAfter:
            paragraph_.spaceAfter = Twips(param);
            break;
        case Word::kPlain:
            // \plain also clears the font family and the font index.
            style = LTextStyle();
            state.fontIndex = -1;
            break;
        case Word::kBold:
            style.bold = on;
            break;
        case Word::kItalic:
            style.italic = on;
            break;
        case Word::kUnderline:
            style.underline = on;
            break;
        case Word::kUnderlineNone:
            style.underline = false;
            break;
        case Word::kStrike:
            style.strike = on;
            break;
        case Word::kFontSize:
            // RTF sizes are half points, so \fs24 gives 12. Sizes are capped at 3276, which is
            // 1638 points. A missing, zero or negative size gives 0, which the writer treats as
            // unset.
            style.fontSize = hasParam && param > 0 ? std::min(param, 3276L) / 2.0 : 0;
            break;
        case Word::kFont: {
            state.fontIndex = static_cast<int>(param);
            // The family is looked up when \f is read, so only fonts already in the table resolve.
            // An unknown index gives an empty family, which is the list's own font.
            auto found = fonts_.find(state.fontIndex);
            style.family = found != fonts_.end() ? found->second : std::string();
            break;
        }
        case Word::kColour:
            SetColour(param, &style.hasColor, &style.color);
            break;
        case Word::kBackground:
            SetColour(param, &style.hasBackground, &style.background);
            break;
        case Word::kUnicode:
            if (hasParam) {
                FlushBytes();
                Unicode(param);
                pendingSkip_ = state.unicodeSkip;
            }
            break;
        case Word::kUnicodeSkip:
            state.unicodeSkip = static_cast<int>(std::clamp<long>(param, 0, 10));
            break;
        case Word::kCodePage:
            // A negative code page becomes 0. Both 0 and 1252 take the Windows Latin-1 path in
            // ToUtf8.
            codePage_ = static_cast<unsigned>(std::max(0L, param));
            break;
        case Word::kEmDash:
            Code(0x2014);
            break;
        case Word::kEnDash:
            Code(0x2013);
            break;
        case Word::kLeftQuote:
            Code(0x2018);
            break;
        case Word::kRightQuote:
            Code(0x2019);
            break;
        case Word::kLeftDoubleQuote:
            Code(0x201C);
            break;
        case Word::kRightDoubleQuote:
            Code(0x201D);
            break;
        case Word::kBullet:
            Code(0x2022);
            break;
        case Word::kSpace:
            Code(0x0020);
            break;
        default:
            break; // every other word changes nothing we keep
        }
    }

    // The value of a hexadecimal digit the caller has checked.
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        // OR-ing 0x20 lowers an uppercase letter: 'B' becomes 'b', which gives 11.
        return (c | 0x20) - 'a' + 10;
    }

    // The clamp of ±31680 twips limits the result to ±1584 points.
    static double Twips(long value) { return std::clamp<long>(value, -31680, 31680) / 20.0; }

    void SetColour(long index, bool* has, LRGBColor* colour)
    {
        // Index 0 is the table's first entry, which is normally left empty by the ';' that opens
        // the table. Out-of-range indexes and entries with no component also clear the colour.
        if (index <= 0 || static_cast<size_t>(index) >= colours_.size() || !colours_[index].set) {
            *has = false; // 0 or an entry left empty is the automatic colour
            return;
        }
        *has = true;
        const ColourEntry& entry = colours_[index];
        *colour = LRGBColor::FromRGB8(entry.r, entry.g, entry.b);
    }

    void Text(std::string_view text)
    {
        if (skippedDepth_ > 0 || states_.empty() || text.empty())
            return;
        GroupState& state = State();
        if (state.destination == Destination::kSkip)
            return;
        size_t start = 0;
        while (pendingSkip_ > 0 && start < text.size()) {
            ++start;
            --pendingSkip_;
        }
        if (start >= text.size())
            return;
        if (state.destination == Destination::kColourTable) {
            // In the colour table only ';' matters: each one closes an entry.
            for (size_t i = start; i < text.size(); ++i)
                if (text[i] == ';')
                    EndColourEntry();
            return;
        }
        if (state.destination == Destination::kFontTable) {
            for (size_t i = start; i < text.size(); ++i) {
                // In the font table, ';' closes the entry and any other byte joins the name
                // through the byte buffer.
                if (text[i] == ';')
                    EndFontEntry();
                else
                    bytes_.push_back(text[i]);
            }
            return;
        }
        // Plain bytes above 0x7F are in the document's code page too.
        bytes_.append(text.substr(start));
    }

    void EndColourEntry()
    {
        // Entries past kRtfMaxTableEntries are dropped, but colour_ is still reset so the next
        // entry starts empty.
        if (colours_.size() < kRtfMaxTableEntries)
            colours_.push_back(colour_);
        colour_ = ColourEntry();
    }

    void EndFontEntry()
    {
        FlushBytes();
        // A name is stored only when an \fN came first. Leading spaces are trimmed, and a later
        // entry with the same index replaces the earlier one.
        if (fontIndex_ >= 0 && fonts_.size() < kRtfMaxTableEntries) {
            size_t first = fontName_.find_first_not_of(' ');
            std::string name = first == std::string::npos ? std::string() : fontName_.substr(first);
            fonts_[static_cast<int>(fontIndex_)] = name;
        }
        fontName_.clear();
        fontIndex_ = -1;
        highSurrogate_ = 0; // half a character in a name is not the text's
    }

    void Unicode(long value)
    {
        // RTF writes units above 0x7FFF as negative numbers: -10179 becomes 55357.
        if (value < 0)
            value += 65536;
        const char32_t unit = static_cast<char32_t>(value & 0xFFFF);
        // A high surrogate waits for its low half. A second high surrogate turns the first into
        // U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (highSurrogate_ != 0)
                Code(0xFFFD);
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (highSurrogate_ == 0) {
                Code(0xFFFD);
                return;
            }
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t code = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
            highSurrogate_ = 0;
            Code(code);
            return;
        }
        Code(unit);
    }

    void Code(char32_t code)
    {
        if (skippedDepth_ > 0 || states_.empty() || (code < 0x20 && code != '\t'))
            return; // control characters are not text, however they are written
        const Destination destination = State().destination;
        if (destination != Destination::kText && destination != Destination::kFontTable)
            return;
        FlushBytes();
        if (destination == Destination::kFontTable) {
            char name[4];
            const int n = LUtf8EncodeOne(code, name);
            // Font names stop growing at 255 bytes.
            if (n > 0 && fontName_.size() < 255)
                fontName_.append(name, static_cast<size_t>(n));
            return;
        }
        // A high surrogate still waiting when other text arrives becomes U+FFFD in front of that
        // text.
        if (highSurrogate_ != 0 && (code < 0xDC00 || code > 0xDFFF)) {
            highSurrogate_ = 0;
            Append("\xEF\xBF\xBD");
        }
        char buffer[4];
        const int n = LUtf8EncodeOne(code, buffer);
        if (n > 0)
            Append(std::string_view(buffer, static_cast<size_t>(n)));
    }

    // Bytes in the document's code page become UTF-8 at the next token.
    // The buffer keeps its room for the next bytes: a document flushes at
    // nearly every control word.
    void FlushBytes()
    {
        if (bytes_.empty())
            return;
        if (!states_.empty()) {
            const Destination destination = State().destination;
            if (destination == Destination::kFontTable) {
                if (fontName_.size() < 255)
                    fontName_ += PendingAsUtf8();
            } else if (destination == Destination::kText) {
                // The reference points to bytes_ or converted_, and it is shortened in place
                // before appending.
                std::string& text = PendingAsUtf8();
                // Control characters are not text; a tab is written as \tab.
                text.resize(LRtfDropControls(text.data(), text.size()));
                if (!text.empty())
                    Append(text);
            }
        }
        bytes_.clear();
    }

    // The pending bytes as UTF-8: ASCII as it stands, the rest converted.
    std::string& PendingAsUtf8()
    {
        // Pure ASCII needs no conversion and is returned without a copy.
        if (LRtfIsAscii(bytes_.data(), bytes_.size()))
            return bytes_;
        converted_ = ToUtf8(bytes_);
        return converted_;
    }

    // Every byte is kept: one that the code page does not define becomes
    // U+FFFD, a NUL byte a control character that the caller drops.
    std::string ToUtf8(const std::string& bytes) const
    {
        if (codePage_ != 1252 && codePage_ != 0) {
            if (const char* name = LCodePageIconvName(codePage_)) {
                // Room to spare means the conversion was not cut by the buffer.
                for (size_t size = bytes.size() * 4 + 16; size <= bytes.size() * 64 + 16; size *= 2) {
                    std::string out(size, '\0');
                    long n =
                        LIconvConvertBytes(out.data(), out.size(), bytes.data(), bytes.size(), "UTF-8", name);
                    // If iconv fails, or no buffer size succeeds, the bytes fall back to Windows
                    // Latin-1.
                    if (n < 0)
                        break;
                    if (static_cast<size_t>(n) + 8 < size) {
                        out.resize(static_cast<size_t>(n));
                        return WholeCharactersOnly(out);
                    }
                }
            }
        }
        // Each byte becomes at most 3 UTF-8 bytes, and the extra byte is spare room.
        std::string out(bytes.size() * 3 + 1, '\0');
        const size_t n = LWindowsLatin1BytesToUtf8(out.data(), out.size(), bytes.data(), bytes.size());
        out.resize(n);
        return out;
    }

    // iconv lets through UTF-8 for code points above U+10FFFF (lead bytes
    // F4 90 and up, F5 to F7), which is no character: the writer would make
    // one U+FFFD of each such byte, so text read and written again came back
    // other than it was. Each byte that starts no whole character becomes
    // U+FFFD here already, as the bytes iconv refuses do.
    static std::string WholeCharactersOnly(const std::string& utf8)
    {
        // Valid output is returned unchanged. Otherwise each byte that does not start a decodable
        // character becomes one U+FFFD, and decoding moves on by one byte.
        if (LUtf8IsValid(utf8.data(), utf8.size()))
            return utf8;
        std::string out;
        out.reserve(utf8.size() + 16);
        size_t i = 0;
        while (i < utf8.size()) {
            char32_t code = 0;
            const int n = LUtf8DecodeOne(utf8.data() + i, utf8.size() - i, &code);
            if (n <= 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(utf8, i, static_cast<size_t>(n));
                i += static_cast<size_t>(n);
            }
        }
        return out;
    }

    void Append(std::string_view utf8)
    {
        const LTextStyle& style = State().style;
        // Text in the same style as the previous run extends that run instead of starting a new
        // one.
        if (!current_.runs.empty() && current_.runs.back().style == style)
            current_.runs.back().text += utf8;
        else
            current_.runs.push_back({std::string(utf8), style});
    }

    void EndParagraph(bool atEnd)
    {
        FlushBytes();
        // A \par inside a table or a skipped group is ignored, but the buffered bytes are still
        // flushed first.
        if (skippedDepth_ > 0 || (!states_.empty() && State().destination != Destination::kText))
            return;
        if (atEnd && current_.runs.empty() && !out_->paragraphs.empty())
            return; // a final \par does not start a further paragraph
        if (out_->paragraphs.size() >= kRtfMaxParagraphs) {
            tooManyParagraphs_ = true;
            // Moving p_ to the end stops the main loop, and LRtfRead then discards the whole
            // result.
            p_ = end_; // nothing further is read
            return;
        }
        // The paragraph takes the properties in force when it ends, so an alignment word anywhere
        // in it applies to the whole paragraph.
        current_.style = paragraph_;
        out_->paragraphs.push_back(std::move(current_));
        current_ = LStyledParagraph();
    }

    struct ColourEntry
    {
        int r = 0;
        int g = 0;
        int b = 0;
        // false when no \red, \green or \blue came before the entry's ';', which makes the entry
        // the automatic colour.
        bool set = false;
    };

    const char* p_;
    const char* end_;
    LStyledText* out_ = nullptr;
    std::vector<GroupState> states_;
    // The number of opens past the depth limit that have not yet been closed. While it is above
    // zero, all input is dropped.
    int skippedDepth_ = 0;
    bool groupStart_ = false;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    // 1252 until \ansicpg sets another code page.
    unsigned codePage_ = 1252;
    std::string bytes_;
    // A conversion buffer that is reused so PendingAsUtf8 can return a reference.
    std::string converted_;
    std::map<int, std::string> fonts_;
    // -1 while no \fN has opened a font entry.
    long fontIndex_ = -1;
    std::string fontName_;
    std::vector<ColourEntry> colours_;
    ColourEntry colour_;
    LParagraphStyle paragraph_;
    LStyledParagraph current_;
    bool tooManyParagraphs_ = false;
};

} // namespace

bool LRtfRead(const char* data, size_t length, LStyledText* out, std::string* error)
{
    // Without an output nothing is read, and no error text is set.
    if (out == nullptr)
        return false;
    *out = LStyledText();
    if (data == nullptr || length < 5 || std::memcmp(data, "{\\rtf", 5) != 0) {
        if (error != nullptr)
            *error = "not RTF: the data does not begin with {\\rtf";
        return false;
    }
    // The size limit is checked after the signature. The message gives the limit in MiB, which is
    // the limit shifted right by 20.
    if (length > kRtfMaxInput) {
        if (error != nullptr)
            *error = "RTF larger than " + std::to_string(kRtfMaxInput >> 20) + " MiB";
        return false;
    }
    RtfReader reader(data, length);
    reader.Run(out);
    if (reader.TooManyParagraphs()) {
        *out = LStyledText();
        if (error != nullptr)
            *error = "RTF of more than " + std::to_string(kRtfMaxParagraphs) + " paragraphs";
        return false;
    }
    return true;
}

namespace {

long Twips(double points)
{
    // Points to twips, rounded: 12.5 gives 250.
    return std::lround(points * 20);
}

// A control word and its number, without a string made for the number.
void AppendWord(std::string& rtf, const char* word, long value)
{
    // 24 characters hold any long with its sign. AppendWord(s, "\\fs", 24) appends "\fs24" with no
    // delimiter, so callers add a space or another word next.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    rtf += word;
    rtf.append(digits, end);
}

// A UTF-16 unit as \uN (N signed, as RTF takes it) and its fallback "?".
void AppendUnicode(std::string& rtf, char32_t unit)
{
    AppendWord(rtf, "\\u", static_cast<int16_t>(unit));
    rtf += '?';
}

void WriteText(std::string& rtf, const std::string& utf8)
{
    const char* const bytes = utf8.data();
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        // A run of bytes RTF takes as they stand goes out in one piece.
        const size_t plain = i + LRtfPlainLength(bytes + i, size - i);
        if (plain > i) {
            rtf.append(utf8, i, plain - i);
            i = plain;
            continue;
        }
        char32_t code = 0;
        int n = LUtf8DecodeOne(utf8.data() + i, utf8.size() - i, &code);
        // A byte that does not decode is written as U+FFFD and skipped alone.
        if (n <= 0) {
            code = 0xFFFD;
            n = 1;
        }
        i += static_cast<size_t>(n);
        if (code == '\\' || code == '{' || code == '}') {
            rtf += '\\';
            rtf += static_cast<char>(code);
        } else if (code == '\t') {
            rtf += "\\tab ";
        } else if (code == 0x2028 || code == '\n') {
            rtf += "\\line ";
        } else if (code < 0x20) {
            // other control characters have no place in the text
        } else if (code < 0x80) {
            rtf += static_cast<char>(code);
        } else if (code < 0x10000) {
            AppendUnicode(rtf, code);
        } else {
            // U+1F600 gives v = 0xF600, written as units D83D and DE00, which is the pair the
            // reader joins back together.
            const char32_t v = code - 0x10000;
            AppendUnicode(rtf, 0xD800 + (v >> 10));
            AppendUnicode(rtf, 0xDC00 + (v & 0x3FF));
        }
    }
}

void WriteFontName(std::string& rtf, const std::string& family)
{
    std::string name;
    // ';' would end the font entry early, so it is removed together with tabs and newlines.
    for (char c : family)
        if (c != ';' && c != '\t' && c != '\n')
            name += c;
    WriteText(rtf, name);
}

} // namespace

std::string LRtfWrite(const LStyledText& input)
{
    // The text is written as Normalize would leave it (empty runs dropped,
    // neighbours of one style as one run), without a copy of it made first.
    static const LStyledParagraph kEmptyParagraph;
    // Empty input still writes one paragraph, taken from kEmptyParagraph.
    const size_t paragraphCount = std::max<size_t>(input.paragraphs.size(), 1);
    std::string merged;
    std::vector<std::string> fonts;
    std::vector<LRGBColor> colours;
    // Fonts are numbered from 0 in the order they are first used.
    auto fontIndex = [&](const std::string& family) {
        auto it = std::find(fonts.begin(), fonts.end(), family);
        if (it != fonts.end())
            return static_cast<int>(it - fonts.begin());
        fonts.push_back(family);
        return static_cast<int>(fonts.size() - 1);
    };
    // Colours are numbered from 1 because table entry 0 is the empty automatic entry.
    auto colourIndex = [&](const LRGBColor& colour) {
        auto it = std::find(colours.begin(), colours.end(), colour);
        if (it != colours.end())
            return static_cast<int>(it - colours.begin()) + 1;
        colours.push_back(colour);
        return static_cast<int>(colours.size());
    };
    // Room for the text and a paragraph's marks at once; the styles' words
    // rarely need more.
    size_t textBytes = 0;
    for (const LStyledParagraph& paragraph : input.paragraphs)
        for (const LTextRun& run : paragraph.runs)
            textBytes += run.text.size();
    std::string body;
    // The reserve adds a quarter on top of the text for escapes and style words.
    body.reserve(textBytes + textBytes / 4 + paragraphCount * 16 + 64);
    for (size_t p = 0; p < paragraphCount; ++p) {
        const LStyledParagraph& paragraph = input.paragraphs.empty() ? kEmptyParagraph : input.paragraphs[p];
        const LParagraphStyle& ps = paragraph.style;
        body += "\\pard";
        static const char* const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        // The clamp keeps any alignment value inside the four-word table.
        body += kAlign[std::clamp(ps.alignment, 0, 3)];
        if (ps.firstLineIndent != 0)
            AppendWord(body, "\\fi", Twips(ps.firstLineIndent));
        if (ps.spaceBefore != 0)
            AppendWord(body, "\\sb", Twips(ps.spaceBefore));
        if (ps.spaceAfter != 0)
            AppendWord(body, "\\sa", Twips(ps.spaceAfter));
        // The space ends the last paragraph word before the first run's group.
        body += ' ';
        const std::vector<LTextRun>& runs = paragraph.runs;
        for (size_t first = 0; first < runs.size();) {
            if (runs[first].text.empty()) {
                ++first;
                continue;
            }
            // The run and every later one of its style up to one of another
            // (empty runs between do not part them) are written as one.
            const LTextStyle& s = runs[first].style;
            size_t next = first + 1;
            size_t pieces = 1;
            for (; next < runs.size(); ++next) {
                if (runs[next].text.empty())
                    continue;
                // Bold "a", empty, bold "b", plain "c" gives a group with "ab" and then one with
                // "c".
                if (!(runs[next].style == s))
                    break;
                ++pieces;
            }
            const std::string* text = &runs[first].text;
            if (pieces > 1) {
                merged.clear();
                for (size_t i = first; i < next; ++i)
                    merged += runs[i].text;
                text = &merged;
            }
            first = next;
            // Each run gets its own group that starts from \plain, so no style carries over into
            // the next run. The reader restores its state at '}'.
            body += "{\\plain";
            if (!s.family.empty())
                AppendWord(body, "\\f", fontIndex(s.family));
            if (s.fontSize > 0)
                AppendWord(body, "\\fs", std::lround(s.fontSize * 2));
            if (s.bold)
                body += "\\b";
            if (s.italic)
                body += "\\i";
            if (s.underline)
                body += "\\ul";
            if (s.strike)
                body += "\\strike";
            if (s.hasColor)
                AppendWord(body, "\\cf", colourIndex(s.color));
            if (s.hasBackground)
                AppendWord(body, "\\highlight", colourIndex(s.background));
            body += ' ';
            WriteText(body, *text);
            body += '}';
        }
        // Every paragraph ends with its mark, as other programs write them.
        body += "\\par\n";
    }
    std::string rtf;
    rtf.reserve(body.size() + 64 + 48 * (fonts.size() + colours.size()));
    rtf += "{\\rtf1\\ansi\\ansicpg1252\\uc1\n";
    if (!fonts.empty()) {
        rtf += "{\\fonttbl";
        for (size_t i = 0; i < fonts.size(); ++i) {
            // Each entry is written as \fN\fnil followed by the name and ';', where N is the index
            // fontIndex returned.
            rtf += "{\\f" + std::to_string(i) + "\\fnil ";
            WriteFontName(rtf, fonts[i]);
            rtf += ";}";
        }
        rtf += "}\n";
    }
    if (!colours.empty()) {
        // The ';' right after \colortbl creates the empty entry 0, so colourIndex's 1-based
        // numbers line up with the table.
        rtf += "{\\colortbl;";
        for (const LRGBColor& c : colours)
            rtf += "\\red" + std::to_string(c.Red8()) + "\\green" + std::to_string(c.Green8()) + "\\blue" +
                   std::to_string(c.Blue8()) + ";";
        rtf += "}\n";
    }
    rtf += body;
    rtf += "}\n";
    return rtf;
}

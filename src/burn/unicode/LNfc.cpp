/*
 * Converts text to Unicode canonical composition (NFC) and handles the UTF-8 and UTF-16 sides of
 * it. Each code point is fully decomposed through the sorted tables, or by arithmetic for Hangul
 * syllables. Each run of non-starters is then sorted by combining class, and characters are
 * recomposed onto the last starter unless something in between blocks them. A bound computed once
 * from the tables lets text made only of lower code points skip all of this.
 */
#include "burn/unicode/LNfc.h"

#include "burn/unicode/LNfcTables.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>

namespace {

constexpr char32_t kHangulSBase = 0xAC00, kHangulLBase = 0x1100, kHangulVBase = 0x1161, kHangulTBase = 0x11A7;
constexpr int kHangulLCount = 19, kHangulVCount = 21, kHangulTCount = 28;
// With these counts NCount is 21 × 28 = 588 and SCount is 19 × 588 = 11172 precomposed syllables
// from U+AC00.
constexpr int kHangulNCount = kHangulVCount * kHangulTCount, kHangulSCount = kHangulLCount * kHangulNCount;

// The tables are sorted: below a table's first code no character is in it
// (no class below U+0300, no decomposition below U+00C0 today), which most
// of a name's characters are, without a search.
int CombiningClass(char32_t code)
{
    if (kNfcCombiningClassCount == 0 || code < kNfcCombiningClasses[0].code)
        return 0;
    const LNfcCombiningClass* end = kNfcCombiningClasses + kNfcCombiningClassCount;
    const LNfcCombiningClass* it =
        std::lower_bound(kNfcCombiningClasses, end, code,
                         [](const LNfcCombiningClass& entry, char32_t c) { return entry.code < c; });
    return (it != end && it->code == code) ? it->combiningClass : 0;
}

void Decompose(char32_t code, std::u32string& out)
{
    if (kNfcDecompositionCount == 0 || code < kNfcDecompositions[0].code) {
        out.push_back(code); // nor is it Hangul, which starts far above
        return;
    }
    // Hangul syllables decompose by arithmetic. For example, U+AC01 has index 1, which gives L
    // 0x1100 + 1/588 = 0x1100, V 0x1161 + (1%588)/28 = 0x1161, and T index 1%28 = 1, so T is
    // 0x11A8.
    if (code >= kHangulSBase && code < kHangulSBase + kHangulSCount) {
        const char32_t index = code - kHangulSBase;
        out.push_back(kHangulLBase + index / kHangulNCount);
        out.push_back(kHangulVBase + (index % kHangulNCount) / kHangulTCount);
        // A T index of 0 is an LV syllable with no trailing consonant, so only two jamo come out.
        if (index % kHangulTCount != 0)
            out.push_back(kHangulTBase + index % kHangulTCount);
        return;
    }
    const LNfcDecomposition* end = kNfcDecompositions + kNfcDecompositionCount;
    const LNfcDecomposition* it =
        std::lower_bound(kNfcDecompositions, end, code,
                         [](const LNfcDecomposition& entry, char32_t c) { return entry.code < c; });
    if (it == end || it->code != code) {
        out.push_back(code);
        return;
    }
    // A table entry holds one or two codes (second 0 means none), and either may decompose again,
    // so recursion yields the full decomposition.
    Decompose(it->first, out);
    if (it->second != 0)
        Decompose(it->second, out);
}

char32_t ComposePair(char32_t first, char32_t second)
{
    // L + V forms an LV syllable, e.g. 0x1100 and 0x1161 give 0xAC00 + (0×21 + 0)×28 = 0xAC00.
    if (first >= kHangulLBase && first < kHangulLBase + kHangulLCount && second >= kHangulVBase &&
        second < kHangulVBase + kHangulVCount)
        return kHangulSBase +
               ((first - kHangulLBase) * kHangulVCount + (second - kHangulVBase)) * kHangulTCount;
    // LV + T adds the T index, e.g. 0xAC00 and 0x11A8 give 0xAC01. The second must be above
    // 0x11A7, since T index 0 is no consonant.
    if (first >= kHangulSBase && first < kHangulSBase + kHangulSCount &&
        (first - kHangulSBase) % kHangulTCount == 0 && second > kHangulTBase &&
        second < kHangulTBase + kHangulTCount)
        return first + (second - kHangulTBase);
    const LNfcComposition* end = kNfcCompositions + kNfcCompositionCount;
    // The comparator orders by first, then second, which must match the table's sort order for
    // lower_bound to work. A result of 0 means the pair does not compose.
    const LNfcComposition* it = std::lower_bound(
        kNfcCompositions, end, std::make_pair(first, second),
        [](const LNfcComposition& entry, const std::pair<char32_t, char32_t>& key) {
            return entry.first != key.first ? entry.first < key.first : entry.second < key.second;
        });
    return (it != end && it->first == first && it->second == second) ? it->composite : 0;
}

// Below this code point no character decomposes, has a class, or is the
// second of a pair that composes: a text of such characters alone is its
// own NFC (ASCII names, the most of them).
char32_t OwnFormBound()
{
    static const char32_t bound = [] {
        // Hangul V jamo and T jamo above the T base compose by arithmetic rather than through the
        // table, so they bound too.
        char32_t lowest = std::min<char32_t>(kHangulVBase, kHangulTBase + 1);
        if (kNfcDecompositionCount > 0)
            lowest = std::min<char32_t>(lowest, kNfcDecompositions[0].code);
        if (kNfcCombiningClassCount > 0)
            lowest = std::min<char32_t>(lowest, kNfcCombiningClasses[0].code);
        // The composition table is sorted by first, not second, so every entry is scanned. The
        // static initialiser makes this happen once.
        for (unsigned i = 0; i < kNfcCompositionCount; ++i)
            lowest = std::min<char32_t>(lowest, kNfcCompositions[i].second);
        return lowest;
    }();
    return bound;
}

bool IsOwnForm(const std::u32string& text)
{
    const char32_t bound = OwnFormBound();
    return std::all_of(text.begin(), text.end(), [bound](char32_t code) { return code < bound; });
}

} // namespace

std::u32string LNfcCompose(std::u32string&& text)
{
    if (IsOwnForm(text))
        return std::move(text);
    // The cast selects the const overload, since without it this call would recurse into itself.
    return LNfcCompose(static_cast<const std::u32string&>(text));
}

std::u32string LNfcCompose(const std::u32string& text)
{
    if (IsOwnForm(text))
        return text;
    std::u32string decomposed;
    decomposed.reserve(text.size() + 8);
    for (char32_t code : text)
        Decompose(code, decomposed);

    // Canonical order: a stable sort of each run of non-starters by class.
    for (std::size_t i = 0; i < decomposed.size();) {
        // Starters stay where they are. A stable sort keeps equal classes in their order, e.g. a,
        // U+0301 (230), U+0323 (220) becomes a, U+0323, U+0301.
        if (CombiningClass(decomposed[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < decomposed.size() && CombiningClass(decomposed[j]) != 0)
            ++j;
        std::stable_sort(decomposed.begin() + i, decomposed.begin() + j,
                         [](char32_t a, char32_t b) { return CombiningClass(a) < CombiningClass(b); });
        i = j;
    }

    std::u32string out;
    out.reserve(decomposed.size());
    // Stays npos until the first starter, so leading non-starters are kept as they are.
    std::size_t starter = std::u32string::npos; // index in out
    // A value of -1 means nothing was kept since the starter, so the next character is adjacent
    // and never blocked.
    int lastClass = -1;
    for (char32_t code : decomposed) {
        const int cls = CombiningClass(code);
        if (starter != std::u32string::npos) {
            // Blocked when a character in between has a class of zero or at
            // least this one's.
            const bool blocked = lastClass != -1 && (lastClass == 0 || lastClass >= cls);
            if (!blocked) {
                const char32_t composite = ComposePair(out[starter], code);
                if (composite != 0) {
                    // The composed character is not appended, and lastClass is left alone, so
                    // later marks are weighed against the ones kept.
                    out[starter] = composite;
                    continue;
                }
            }
        }
        // A starter that did not compose becomes the new starter. Since a kept starter resets
        // lastClass to -1, a following starter can still compose with it, as Hangul L then V do.
        if (cls == 0) {
            starter = out.size();
            lastClass = -1;
        } else {
            lastClass = cls;
        }
        out.push_back(code);
    }
    return out;
}

std::u32string LUtf8ToCodePointString(const std::string& text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const int length = LUtf8DecodeOne(text.data() + i, text.size() - i, &code);
        // An ill-formed sequence gives one U+FFFD and skips a single byte, so decoding picks up
        // again at the next byte.
        if (length <= 0) {
            out.push_back(kUnicodeReplacement);
            ++i;
        } else {
            out.push_back(code);
            i += static_cast<std::size_t>(length);
        }
    }
    return out;
}

std::string LCodePointStringToUtf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size());
    char bytes[4];
    for (char32_t code : text)
        out.append(bytes, static_cast<std::size_t>(LUtf8EncodeOne(code, bytes)));
    return out;
}

std::string LNfcComposeUtf8(const std::string& text)
{
    return LCodePointStringToUtf8(LNfcCompose(LUtf8ToCodePointString(text)));
}

std::u16string LCutUtf16Units(const std::u16string& text, std::size_t units)
{
    if (text.size() <= units)
        return text;
    // Cutting after a high surrogate would strand half a pair, so it is dropped too. For example,
    // units 3 with text[2] 0xD83D returns 2 units.
    const bool highSurrogate = units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF;
    return text.substr(0, highSurrogate ? units - 1 : units);
}

// The RTF the edit view reads and writes: what we write reads back exactly,
// other programs' RTF shows its text and styles, and damaged input (deep
// groups, cut files, unknown destinations, \uN escapes) reads without a crash
// and never shows control words as text.

#include "gui/controls/LRtf.h"

#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quorin::test;

namespace {

// Tests the RTF reader LRtfRead and writer LRtfWrite against LStyledText, a list of paragraphs
// each made of styled runs. Read wraps LRtfRead and turns a failed read and its error text into a
// test failure, so callers get the parsed text directly. Sample builds a document with paragraph
// alignment, indent and spacing, several run styles with colours and font families, text
// containing RTF's own brace, backslash and tab characters, and an empty last paragraph. The tests
// cover round trips, files shaped like other programs' output, each control word the reader
// handles, merging of split runs, bounded reading of damaged input and undefined code-page bytes,
// and an external conversion when soffice is installed.
LStyledText Read(const std::string& rtf)
{
    LStyledText text;
    std::string error;
    EXPECT_TRUE(LRtfRead(rtf.data(), rtf.size(), &text, &error)) << error;
    return text;
}

LStyledText Sample()
{
    LStyledText text;
    text.paragraphs.clear();
    LStyledParagraph first;
    first.style.alignment = LParagraphStyle::kCentre;
    first.style.firstLineIndent = 12;
    first.style.spaceBefore = 6;
    // A fractional 3.5 points still comes back exactly, as the round trip below requires.
    first.style.spaceAfter = 3.5;
    LTextStyle bold;
    bold.bold = true;
    bold.fontSize = 14;
    bold.family = "DejaVu Sans";
    LTextStyle coloured;
    coloured.italic = true;
    coloured.underline = true;
    coloured.hasColor = true;
    coloured.color = LRGBColor::FromRGB8(200, 10, 20);
    // Multi-byte characters in a family name test that font-table names keep non-ASCII text
    // through the round trip.
    coloured.family = "Caf\xC3\xA9 \xF0\x9F\x8E\xB5 Sans";
    coloured.hasBackground = true;
    coloured.background = LRGBColor::FromRGB8(255, 255, 0);
    first.runs = {{"Side A {1}", bold}, {" caf\xC3\xA9 \\ \xF0\x9F\x8E\xB5\ttab", coloured}};
    LStyledParagraph second;
    second.style.alignment = LParagraphStyle::kRight;
    LTextStyle struck;
    struck.strike = true;
    // The semicolon here is the case the round-trip test adjusts its expectation for.
    struck.family = "Serif;Odd";
    second.runs = {{"line one\xE2\x80\xA8line two", struck}};
    LStyledParagraph empty;
    // The trailing empty paragraph tests that empty paragraphs are kept, not dropped, on write and
    // read.
    text.paragraphs = {first, second, empty};
    return text;
}

TEST(Rtf, WhatWeWriteReadsBackIdentically)
{
    LStyledText original = Sample();
    const std::string rtf = LRtfWrite(original);
    LStyledText back = Read(rtf);
    // A font name cannot hold the table's separator.
    original.paragraphs[1].runs[0].style.family = "SerifOdd";
    EXPECT_EQ(back, original) << rtf;
    // Writing the read-back copy gives the same bytes, so saving a loaded document again does not
    // drift.
    EXPECT_EQ(LRtfWrite(back), LRtfWrite(original));

    const LStyledText empty;
    // A default LStyledText holds one empty paragraph, and that single paragraph survives a write
    // and read.
    EXPECT_EQ(Read(LRtfWrite(empty)), empty);
    EXPECT_EQ(Read(LRtfWrite(empty)).paragraphs.size(), 1u);
}

TEST(Rtf, OtherProgramsRtfShowsItsTextAndStyles)
{
    // The input carries tables and groups such files hold: a font table with a nested panose
    // destination, a colour table, stylesheet, info, generator, user properties and a field. Only
    // the body text and the field's result may come out as text.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New "
        "Roman{\\*\\panose 02020603050405020304};}{\\f1\\fswiss Arial;}}\r\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
        "{\\stylesheet{\\s0\\snext0 Normal;}}{\\info{\\title Secret title}{\\author Someone}}"
        "{\\*\\generator LibreOffice/7.4;}{\\*\\userprops {\\propname x}}\r\n"
        "\\pard\\plain \\qc\\sb240 {\\f1\\fs28\\b Bold Arial}\\par\r\n"
        "\\pard\\plain {\\i italic }{\\cf2 red }{\\ul under}{\\ulnone  plain}\\'e9\\~\\emdash\\par\r\n"
        "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link text}}\\par}";
    const LStyledText text = Read(rtf);
    ASSERT_EQ(text.paragraphs.size(), 3u);
    // The hex escape, \~ and \emdash each become one character, and of the field only \fldrslt
    // shows, while \fldinst is hidden.
    EXPECT_EQ(text.PlainText(), "Bold Arial\nitalic red under plain\xC3\xA9\xC2\xA0\xE2\x80\x94\nlink text");
    const LStyledParagraph& first = text.paragraphs[0];
    EXPECT_EQ(first.style.alignment, LParagraphStyle::kCentre);
    // \sb is in twips: 240 / 20 = 12 points.
    EXPECT_DOUBLE_EQ(first.style.spaceBefore, 12);
    ASSERT_EQ(first.runs.size(), 1u);
    EXPECT_TRUE(first.runs[0].style.bold);
    EXPECT_EQ(first.runs[0].style.family, "Arial");
    // \fs is in half-points: 28 / 2 = 14.
    EXPECT_DOUBLE_EQ(first.runs[0].style.fontSize, 14);
    const LStyledParagraph& second = text.paragraphs[1];
    EXPECT_EQ(second.style.alignment, LParagraphStyle::kLeft) << "\\pard resets the paragraph";
    ASSERT_GE(second.runs.size(), 4u);
    EXPECT_TRUE(second.runs[0].style.italic);
    EXPECT_TRUE(second.runs[1].style.hasColor);
    // \cf2 indexes the colour table from 0, where entry 0 is the empty one before the first
    // semicolon, so 2 is the 255,0,0 entry.
    EXPECT_EQ(second.runs[1].style.color, LRGBColor::FromRGB8(255, 0, 0));
    EXPECT_TRUE(second.runs[2].style.underline);
    EXPECT_FALSE(second.runs[3].style.underline);
}

TEST(Rtf, EveryControlWordTheReaderKnowsTakesEffect)
{
    // Text the words make, and the style or paragraph they set.
    const struct
    {
        const char* rtf;
        std::string plain;
        // holds is null in rows where the plain text is the only check.
        bool (*holds)(const LStyledText&);
    } cases[] = {
        {"{\\rtf1 a\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet b}",
         "a\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2"
         "b",
         nullptr},
        {"{\\rtf1 a\\emspace\\enspace\\qmspace b\\tab c\\line d\\par e}",
         "a   b\tc\xE2\x80\xA8"
         "d\ne",
         nullptr},
        {"{\\rtf1 \\u233?\\uc0\\u233\\uc1\\u-10179?\\u-8704?}", "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80", nullptr},
        {"{\\rtf1\\ansicpg1251 \\'e9}", "\xD0\xB9", nullptr},
        {"{\\rtf1 \\b x}", "x", [](const LStyledText& t) { return t.paragraphs[0].runs[0].style.bold; }},
        {"{\\rtf1 \\i x}", "x", [](const LStyledText& t) { return t.paragraphs[0].runs[0].style.italic; }},
        {"{\\rtf1 \\strike x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].runs[0].style.strike; }},
        {"{\\rtf1 \\striked1 x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].runs[0].style.strike; }},
        {"{\\rtf1 \\b\\plain x}", "x",
         [](const LStyledText& t) { return !t.paragraphs[0].runs[0].style.bold; }},
        {"{\\rtf1 \\fs30 x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].runs[0].style.fontSize == 15; }},
        {"{\\rtf1{\\fonttbl{\\f3 Serif;}}\\f3 x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].runs[0].style.family == "Serif"; }},
        {"{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 x}", "x",
         [](const LStyledText& t) {
             // \cf1 takes entry 1, the first after the empty entry 0.
             return t.paragraphs[0].runs[0].style.hasColor &&
                    t.paragraphs[0].runs[0].style.color == LRGBColor::FromRGB8(1, 2, 3);
         }},
        {"{\\rtf1\\qc\\fi20\\sb40\\sa60 x}", "x",
         [](const LStyledText& t) {
             // \fi, \sb and \sa are twips divided by 20: 20, 40 and 60 give 1, 2 and 3 points.
             const LParagraphStyle& p = t.paragraphs[0].style;
             return p.alignment == LParagraphStyle::kCentre && p.firstLineIndent == 1 && p.spaceBefore == 2 &&
                    p.spaceAfter == 3;
         }},
        {"{\\rtf1\\qr x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].style.alignment == LParagraphStyle::kRight; }},
        {"{\\rtf1\\qj x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].style.alignment == LParagraphStyle::kJustified; }},
        {"{\\rtf1\\qr\\ql x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].style.alignment == LParagraphStyle::kLeft; }},
        {"{\\rtf1\\qr\\fi20\\pard x}", "x",
         [](const LStyledText& t) { return t.paragraphs[0].style == LParagraphStyle(); }},
    };
    // Every row checks the plain text, so a known word that leaked into the text as letters fails
    // here.
    for (const auto& c : cases) {
        const LStyledText text = Read(c.rtf);
        EXPECT_EQ(text.PlainText(), c.plain) << c.rtf;
        if (c.holds != nullptr) {
            EXPECT_TRUE(c.holds(text)) << c.rtf;
        }
    }

    // Each way of underlining sets the underline, and \ulnone clears it.
    for (const char* word : {"ul", "uld", "uldb", "ulw", "ulth", "uldash"}) {
        const LStyledText text = Read(std::string("{\\rtf1 \\") + word + " a\\ulnone b}");
        ASSERT_EQ(text.paragraphs[0].runs.size(), 2u) << word;
        EXPECT_TRUE(text.paragraphs[0].runs[0].style.underline) << word;
        EXPECT_FALSE(text.paragraphs[0].runs[1].style.underline) << word;
    }
    // Each way of colouring the background takes the colour table's entry.
    for (const char* word : {"highlight", "cb", "chcbpat"}) {
        // Parameter 1 points at the table's first real entry, 9,8,7, since entry 0 is empty.
        const LStyledText text =
            Read(std::string("{\\rtf1{\\colortbl;\\red9\\green8\\blue7;}\\") + word + "1 x}");
        EXPECT_TRUE(text.paragraphs[0].runs[0].style.hasBackground) << word;
        EXPECT_EQ(text.paragraphs[0].runs[0].style.background, LRGBColor::FromRGB8(9, 8, 7)) << word;
    }
    // A destination that is never text hides its group when it opens the
    // group, and is an unknown word anywhere else.
    for (const char* word : {"stylesheet",
                             "info",
                             "pict",
                             "object",
                             "header",
                             "footer",
                             "headerl",
                             "headerr",
                             "headerf",
                             "footerl",
                             "footerr",
                             "footerf",
                             "footnote",
                             "fldinst",
                             "listtable",
                             "listoverridetable",
                             "rsidtbl",
                             "generator",
                             "xmlnstbl",
                             "themedata",
                             "colorschememapping",
                             "latentstyles",
                             "datastore",
                             "pgdsctbl",
                             "filetbl",
                             "revtbl",
                             "bkmkstart",
                             "bkmkend",
                             "nonshppict",
                             "shppict",
                             "pn",
                             "pntext",
                             "pntxta",
                             "pntxtb",
                             "txe",
                             "xe",
                             "tc",
                             "template",
                             "userprops",
                             "docvar",
                             "mmathPr"}) {
        EXPECT_EQ(Read(std::string("{\\rtf1 a{\\") + word + " hidden}b}").PlainText(), "ab") << word;
        // The \b keeps the word off the group's first place, so only the word vanishes and the
        // group's text stays.
        EXPECT_EQ(Read(std::string("{\\rtf1 a{\\b\\") + word + " shown}b}").PlainText(), "ashownb") << word;
    }
    // A word differing from a known one by a letter, or longer than any, is
    // no known word.
    EXPECT_EQ(Read("{\\rtf1 a\\pars b\\emdashes c\\Par d}").PlainText(), "abcd");
    // infox is info plus one letter, so its group is shown rather than hidden.
    EXPECT_EQ(Read("{\\rtf1 a{\\infox shown}" + std::string(40, 'x') + "}").PlainText(),
              "ashown" + std::string(40, 'x'));
}

TEST(Rtf, RunsOfOneStyleWriteAsOneWhereverTheyAreCut)
{
    // The text cut anywhere, even inside a UTF-8 sequence, with empty runs
    // of other styles between the pieces, writes as the text whole.
    const LStyledText whole = Sample();
    LStyledText cut = whole;
    for (LStyledParagraph& paragraph : cut.paragraphs) {
        std::vector<LTextRun> pieces;
        for (const LTextRun& run : paragraph.runs) {
            LTextRun empty{"", run.style};
            empty.style.bold = !empty.style.bold;
            // Stepping by 3 bytes cuts every 4-byte UTF-8 character between pieces, and the empty
            // run before each piece has bold flipped so its style differs.
            for (size_t at = 0; at < run.text.size(); at += 3) {
                pieces.push_back(empty);
                pieces.push_back({run.text.substr(at, 3), run.style});
            }
        }
        paragraph.runs = pieces;
    }
    // The writer must skip the empty runs and join equal-style neighbours to produce the uncut
    // output; Normalize does the same on the model.
    EXPECT_EQ(LRtfWrite(cut), LRtfWrite(whole));
    LStyledText normalized = cut;
    normalized.Normalize();
    EXPECT_EQ(normalized, whole);

    // No paragraph at all writes as one empty paragraph.
    LStyledText none;
    // Clearing leaves zero paragraphs, which a default LStyledText never has.
    none.paragraphs.clear();
    EXPECT_EQ(LRtfWrite(none), LRtfWrite(LStyledText()));
    EXPECT_EQ(Read(LRtfWrite(none)), LStyledText());
}

TEST(Rtf, DamagedAndHostileInputReadsWithoutCrashOrControlWordsAsText)
{
    const struct
    {
        const char* why;
        std::string rtf;
        std::string plain;
    } cases[] = {
        {"unicode with the skip count and a surrogate pair",
         "{\\rtf1\\uc1\\u233?t\\uc2\\u-10179??\\u-8704??}", "\xC3\xA9t\xF0\x9F\x98\x80"},
        {"a lone low surrogate", "{\\rtf1 a\\u-8704?b}",
         "a\xEF\xBF\xBD"
         "b"},
        {"unknown destinations are skipped", "{\\rtf1 {\\*\\unknownthing secret}shown{\\*\\x{\\y deep}}}",
         "shown"},
        {"unknown control words vanish", "{\\rtf1 \\foo\\barbaz12 text\\qux-4 more}", "textmore"},
        {"a truncated file keeps what it has", "{\\rtf1 {\\b bold", "bold"},
        {"an unterminated hex escape", "{\\rtf1 x\\'4", "x4"},
        {"binary data is skipped", "{\\rtf1 a\\bin3 {}\\b}", "ab"},
        {"a huge parameter", "{\\rtf1\\fs99999999999999999 big\\u99999999999?}",
         std::string("big") + "\xEF\xBF\xBF"},
        {"control bytes are not text",
         std::string("{\\rtf1 a\x01\\'02"
                     "b\\u23?\\tab c}"),
         "ab\tc"},
        {"text after the document ends", "{\\rtf1 in}out", "in"},
        {"a backslash newline is a paragraph", "{\\rtf1 one\\\ntwo}", "one\ntwo"},
    };
    for (const auto& c : cases) {
        LStyledText text;
        ASSERT_TRUE(LRtfRead(c.rtf.data(), c.rtf.size(), &text)) << c.why;
        EXPECT_EQ(text.PlainText(), c.plain) << c.why;
    }

    // Groups nested far deeper than any document: bounded, text outside kept.
    std::string deep = "{\\rtf1 before";
    // Each step opens a group that is never closed; the reader bounds nesting, so most of the x's
    // are dropped while the text before stays.
    for (int i = 0; i < 100000; ++i)
        deep += "{\\b x";
    deep += "after";
    LStyledText text;
    ASSERT_TRUE(LRtfRead(deep.data(), deep.size(), &text));
    EXPECT_EQ(text.PlainText().substr(0, 6), "before");
    EXPECT_LT(text.PlainText().size(), 400u);

    std::string error;
    // Input that does not start as RTF fails, with an error naming that.
    EXPECT_FALSE(LRtfRead("plain text", 10, &text, &error));
    EXPECT_NE(error.find("not RTF"), std::string::npos);

    // Paragraphs up to the bound read; one more refuses the text whole.
    std::string many = "{\\rtf1 ";
    // Exactly kRtfMaxParagraphs \par words and no text after them give that many paragraphs; the
    // appended x starts one more.
    for (size_t i = 0; i < kRtfMaxParagraphs; ++i)
        many += "\\par";
    ASSERT_TRUE(LRtfRead(many.data(), many.size(), &text));
    EXPECT_EQ(text.paragraphs.size(), kRtfMaxParagraphs);
    many += " x}";
    error.clear();
    EXPECT_FALSE(LRtfRead(many.data(), many.size(), &text, &error));
    EXPECT_NE(error.find("more than 200000 paragraphs"), std::string::npos) << error;
    // On refusal the output is reset to a default, not left with the paragraphs of the read at
    // 523.
    EXPECT_EQ(text, LStyledText());
}

TEST(Rtf, BytesTheCodePageDoesNotDefineBecomeReplacementsAndTheTextGoesOn)
{
    const std::string kReplacement = "\xEF\xBF\xBD";
    const struct
    {
        const char* why;
        std::string rtf;
        std::string plain;
    } cases[] = {
        {"a lead byte of code page 932 before a blank", "{\\rtf1\\ansicpg932 abc\\'82 def}",
         "abc" + kReplacement + " def"},
        {"a whole character of code page 932 still converts", "{\\rtf1\\ansicpg932 \\'82\\'a0x\\'82 y}",
         "\xE3\x81\x82x" + kReplacement + " y"},
        {"a lead byte at the end of the run", "{\\rtf1\\ansicpg932 abc\\'82}", "abc" + kReplacement},
        {"a byte that starts no UTF-8 character", "{\\rtf1\\ansicpg65001 abc\\'e9 def}",
         "abc" + kReplacement + " def"},
        {"UTF-8 written as escapes", "{\\rtf1\\ansicpg65001 caf\\'c3\\'a9!}", "caf\xC3\xA9!"},
        {"a NUL byte in a run with a byte above 127", "{\\rtf1 a\\'00b c\\'e9}", "ab c\xC3\xA9"},
        {"a NUL byte in code page 932", "{\\rtf1\\ansicpg932 a\\'00b\\'82\\'a0}", "ab\xE3\x81\x82"},
        {"UTF-8 of a code point above U+10FFFF", "{\\rtf1\\ansicpg65001 a\\'f4\\'90\\'80\\'80b}",
         "a" + kReplacement + kReplacement + kReplacement + kReplacement + "b"},
        {"a lead byte above F4 with its continuation bytes",
         "{\\rtf1\\ansicpg65001 \xF5\x80\x80\x80 \xF7\xBF\xBF\xBF}",
         kReplacement + kReplacement + kReplacement + kReplacement + " " + kReplacement + kReplacement +
             kReplacement + kReplacement},
    };
    // Each undefined byte or broken sequence becomes one kReplacement and reading goes on. For
    // example, the four bytes of a code point beyond the Unicode range give four replacements. NUL
    // bytes are dropped.
    for (const auto& c : cases) {
        LStyledText text;
        ASSERT_TRUE(LRtfRead(c.rtf.data(), c.rtf.size(), &text)) << c.why;
        EXPECT_EQ(text.PlainText(), c.plain) << c.why;
        // What was read is whole UTF-8, so writing it and reading it again
        // changes nothing.
        const std::string written = LRtfWrite(text);
        // Reading must yield valid UTF-8, or writing and reading again would not reproduce it.
        EXPECT_EQ(Read(written), text) << c.why << "\n" << written;
    }
}

TEST(Rtf, ALibreOfficeDocumentReads)
{
    if (!HaveTool("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed: the RTF made by it is not checked";
    TempDir dir;
    const std::string html = dir.Path("doc.html");
    std::ofstream(html) << "<html><body><p align=center><b>Centre bold</b></p><p><i>Italic</i> caf&eacute; "
                           "&#x1F3B5;</p></body></html>";
    // HOME points at the temporary directory so the converter's per-user files are made there; the
    // cd puts doc.rtf next to doc.html.
    ASSERT_EQ(RunCommand("cd " + Quote(dir.Path()) + " && HOME=" + Quote(dir.Path()) +
                         " soffice --headless --convert-to rtf doc.html >/dev/null 2>&1"),
              0);
    // Binary mode keeps the file's bytes, including \r\n, unchanged for the reader.
    std::ifstream in(dir.Path("doc.rtf"), std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream bytes;
    bytes << in.rdbuf();
    const LStyledText text = Read(bytes.str());
    const std::string plain = text.PlainText();
    EXPECT_NE(plain.find("Centre bold"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Italic caf\xC3\xA9"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\\'), std::string::npos) << "no control word shows as text: " << plain;
}

} // namespace

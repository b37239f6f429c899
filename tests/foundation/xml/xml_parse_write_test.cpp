// The XML reader and writer: tree shape, entities, white space, errors with
// their positions, hostile input, and round trips through xmllint.

#include "foundation/text/LUtf8.h"
#include "foundation/threads/LLocalProcessContext.h"
#include "foundation/xml/LXmlParser.h"
#include "foundation/xml/LXmlWriter.h"

#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Parsed
{
    // Parses as soon as it is built. Passing preserve = true makes the document keep runs of white
    // space between elements as text nodes. ok records what ParseText returned, and the message
    // stays in the reader for Error.
    explicit Parsed(const std::string& source, bool preserve = false)
        : text(source), document(preserve), reader(text.c_str())
    {
        ok = LXmlParser::ParseText(&document, &reader);
    }
    // Returns a copy of the reader's first error. Every message the tests check starts with "Ln L,
    // Col C: ".
    std::string Error() const { return reader.error; }

    std::string text;
    LXmlDocument document;
    // Built from text.c_str(), so it depends on text being declared, and therefore constructed,
    // before it. Moving this field above text would hand the reader a pointer into a string that
    // does not exist yet.
    LXmlReader reader;
    bool ok = false;
};

// Writes one node and its subtree at the given depth. out.data can be null when nothing was
// written, for example for a blank text node, so that case gives an empty string instead of
// building one from a null pointer.
std::string Write(const LXmlNode* node, int depth = 0)
{
    LStringLongTemplate<char> out;
    LXmlWriter::WriteNode(node, &out, depth);
    return out.data ? std::string(out.data, out.length) : std::string();
}

// Writes every top-level node of the document, such as a declaration followed by the root. It has
// the same guard against nothing being written.
std::string WriteAll(const LXmlNode* document)
{
    LStringLongTemplate<char> out;
    LXmlWriter::WriteDocument(document, &out);
    return out.data ? std::string(out.data, out.length) : std::string();
}

// Counts only direct children by following the next links from firstChild; grandchildren are not
// counted. A node with no children gives zero.
int CountChildren(const LXmlNode* node)
{
    int count = 0;
    for (const LXmlNode* child = node->firstChild; child; child = child->next)
        count++;
    return count;
}

TEST(XmlReader, ElementWithEntityText)
{
    // A text child is told apart by its null name. The entity is decoded on reading and escaped
    // again on writing. Each element that is written ends with a line feed.
    Parsed p("<a>x &amp; y</a>");
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* a = p.document.FindChild("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(CountChildren(a), 1);
    EXPECT_EQ(a->firstChild->name, nullptr);
    EXPECT_STREQ(a->firstChild->text, "x & y");
    EXPECT_EQ(Write(a), "<a>x &amp; y</a>\n");
}

TEST(XmlWriter, NestedElementsAreIndentedWithTabs)
{
    Parsed p("<a><b/></a>");
    ASSERT_TRUE(p.ok) << p.Error();
    EXPECT_EQ(WriteAll(&p.document), "<a>\n\t<b/>\n</a>\n");
}

// Indentation is written in blocks of tabs: every depth, across the ends of
// the blocks, gets exactly its own number.
TEST(XmlWriter, DeepElementsAreIndentedByTheirDepth)
{
    // Seventy nested e elements. The innermost one, at depth 69, is empty and is written as <e/>.
    // So the expected text opens depths 0 to 68 and then closes them from 68 back down to 0.
    std::string source;
    for (int depth = 0; depth < 70; ++depth)
        source += "<e>";
    for (int depth = 0; depth < 70; ++depth)
        source += "</e>";
    Parsed p(source);
    ASSERT_TRUE(p.ok) << p.Error();
    std::string expected;
    for (int depth = 0; depth < 69; ++depth)
        expected += std::string(size_t(depth), '\t') + "<e>\n";
    expected += std::string(69, '\t') + "<e/>\n";
    for (int depth = 68; depth >= 0; --depth)
        expected += std::string(size_t(depth), '\t') + "</e>\n";
    EXPECT_EQ(WriteAll(&p.document), expected);
}

TEST(XmlWriter, DepthMinusOneWritesWithoutLineStructureInside)
{
    Parsed p("<a><b><c/></b></a>");
    ASSERT_TRUE(p.ok) << p.Error();
    // At depth -1 the children go inline with no tabs or line ends between them. Only the root's
    // own closing tag starts a new line: "<a><b><c/></b>" followed by "\n</a>\n".
    EXPECT_EQ(Write(p.document.firstChild, -1), "<a><b><c/></b>\n</a>\n");
}

TEST(XmlReader, AttributesQuotesAndOrder)
{
    // Single quotes, double quotes and unquoted values are all read. In s="x"y the byte after the
    // closing quote is joined onto the value, giving "xy".
    Parsed p("<e z='1' a=\"two words\" m=plain q=\"it's\" r='say \"hi\"' s=\"x\"y/>");
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* e = p.document.FindChild("e");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetAttribute("z", "?"), "1");
    EXPECT_STREQ(e->GetAttribute("a", "?"), "two words");
    EXPECT_STREQ(e->GetAttribute("m", "?"), "plain");
    EXPECT_STREQ(e->GetAttribute("q", "?"), "it's");
    EXPECT_STREQ(e->GetAttribute("r", "?"), "say \"hi\"");
    EXPECT_STREQ(e->GetAttribute("s", "?"), "xy");
    EXPECT_EQ(CountChildren(e), 0);
    // Written back in ascending key order with double quotes escaped.
    EXPECT_EQ(Write(e), "<e a=\"two words\" m=\"plain\" q=\"it's\" r=\"say &quot;hi&quot;\" s=\"xy\" "
                        "z=\"1\"/>\n");
}

TEST(XmlReader, SpacesAroundEqualsAndRepeatedAttribute)
{
    // Spaces around = are allowed, including before an unquoted value. When a key repeats, the
    // last value wins, so k is "last".
    Parsed p("<e k = \"v\" k=\"last\" x =y/>");
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* e = p.document.firstChild;
    EXPECT_STREQ(e->GetAttribute("k", "?"), "last");
    EXPECT_STREQ(e->GetAttribute("x", "?"), "y");
}

TEST(XmlReader, DeclarationEndsCleanly)
{
    struct Case
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n"},
        {"<?xml encoding=\"UTF-8\" version=\"1.0\" ?><r/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n"},
        {"<?xml version=1.0?><r/>", "<?xml version=\"1.0\"?>\n<r/>\n"},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_TRUE(p.ok) << c.text << ": " << p.Error();
        LXmlNode* declaration = p.document.FindChild("?xml");
        ASSERT_NE(declaration, nullptr) << c.text;
        // The "?" of the closing "?>" must not be left behind as an attribute named "?". On
        // writing, version comes before encoding whatever the input order was, and the unquoted
        // 1.0 is written in quotes.
        EXPECT_FALSE(declaration->attributes.Contains("?")) << c.text;
        EXPECT_NE(p.document.FindChild("r"), nullptr) << c.text;
        EXPECT_EQ(WriteAll(&p.document), c.written) << c.text;
    }
}

TEST(XmlReader, WhiteSpaceTrimmingWithoutPreserveSpace)
{
    Parsed p("<a>\n\t<b>  text  </b>\n\t\t<c/>\n</a>");
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* a = p.document.FindChild("a");
    ASSERT_EQ(CountChildren(a), 2); // b and c, no text nodes between them
    LXmlNode* b = a->FindChild("b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->firstChild->text, "  text  ");
}

TEST(XmlReader, PreserveSpaceDocumentKeepsBlankRunsAndWriterSkipsThem)
{
    Parsed p("<a>\n\t<b> x </b>\n</a>\n", true);
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* a = p.document.FindChild("a");
    ASSERT_NE(a, nullptr);
    // With preserve the blank runs become text nodes, here "\n\t", then b, then "\n". The expected
    // output matches the trimmed layout because the writer skips blank text.
    EXPECT_EQ(CountChildren(a), 3); // text, b, text
    EXPECT_EQ(a->firstChild->name, nullptr);
    EXPECT_STREQ(a->firstChild->text, "\n\t");
    EXPECT_EQ(a->preserveSpace, 1);
    EXPECT_EQ(WriteAll(&p.document), "<a>\n\t<b> x </b>\n</a>\n");
}

TEST(XmlReader, XmlSpaceAttributeKeepsTextAndIsNotWrittenBack)
{
    Parsed p("<r><p xml:space=\"preserve\">\n\tkeep\n</p><q>\n\ttrim\n</q></r>");
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* r = p.document.FindChild("r");
    LXmlNode* pNode = r->FindChild("p");
    LXmlNode* q = r->FindChild("q");
    EXPECT_EQ(pNode->preserveSpace, 1);
    // xml:space is used up while reading: it sets preserveSpace and is not stored as an attribute,
    // so Write leaves it out.
    EXPECT_FALSE(pNode->attributes.Contains("xml:space"));
    EXPECT_STREQ(pNode->firstChild->text, "\n\tkeep\n");
    EXPECT_STREQ(q->firstChild->text, "trim");
    EXPECT_EQ(Write(pNode), "<p>\n\tkeep\n</p>\n");
}

TEST(XmlReader, EntityTable)
{
    struct Case
    {
        const char* source;
        const char* text;
    } cases[] = {
        {"<a>&#x41;</a>", "A"},
        {"<a>&#65;</a>", "A"},
        {"<a>&#X4a;</a>", "J"},
        {"<a>&lt;&gt;&quot;&apos;&amp;</a>", "<>\"'&"},
        {"<a>&foo;</a>", "&"},
        {"<a>&#xE9;</a>", "\xC3\xA9"},
        {"<a>&#x20AC;</a>", "\xE2\x82\xAC"},
        {"<a>&#x1F600;</a>", "\xF0\x9F\x98\x80"},
        {"<a>x&#0;y</a>", "xy"},
    };
    for (const Case& c : cases) {
        Parsed p(c.source);
        EXPECT_TRUE(p.ok) << c.source << ": " << p.Error();
        LXmlNode* a = p.document.FindChild("a");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->firstChild, nullptr) << c.source;
        EXPECT_STREQ(a->firstChild->text, c.text) << c.source;
    }
}

TEST(XmlReader, HugeOrInvalidCharacterReferencesAreErrorsNotOverflows)
{
    const char* sources[] = {
        "<a>&#99999999999999999999;</a>",
        "<a>&#xFFFFFFFFFFFFFFFFFFFF;</a>",
        "<a>&#x110000;</a>",
        "<a>&#xD800;</a>",
    };
    for (const char* source : sources) {
        Parsed p(source);
        // A value too long for any integer, one past U+10FFFF, or a surrogate fails the parse with
        // a "Character reference" message. The text keeps U+FFFD (EF BF BD) where the reference
        // stood.
        EXPECT_FALSE(p.ok) << source;
        EXPECT_NE(p.Error().find("Character reference"), std::string::npos) << p.Error();
        LXmlNode* a = p.document.FindChild("a");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->firstChild, nullptr);
        EXPECT_STREQ(a->firstChild->text, "\xEF\xBF\xBD") << source;
    }
}

TEST(XmlReader, AmpersandWithoutSemicolonReportsPositionOfTheBlank)
{
    Parsed p("<a>\nx & y</a>");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.Error(),
              "Ln 2, Col 4: Strings starting with an ampersand (&) must end with a semicolon (;). "
              "Either replace the '&' with '&amp;' or add a ';' at the end of the control string.");
    // The rest of the document is still read.
    LXmlNode* a = p.document.FindChild("a");
    ASSERT_NE(a, nullptr);
    // Only the ampersand is dropped. Both spaces around it remain, giving "x  y".
    EXPECT_STREQ(a->firstChild->text, "x  y");
}

TEST(XmlReader, OverlongEntityIsAnError)
{
    // A 26-letter name is too long to be an entity and gets the ampersand message, not an
    // unknown-entity result.
    Parsed p("<a>&abcdefghijklmnopqrstuvwxyz;</a>");
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.Error().find("ampersand"), std::string::npos);
}

// The 24th byte of an over-long entity opens a two-byte character: the
// character goes whole, so the text left behind is well-formed UTF-8.
TEST(XmlReader, OverlongEntityDropsWholeCharacters)
{
    Parsed p("<a>&#x" + std::string(21, '1') + "\xC3\xA9 z</a>");
    EXPECT_FALSE(p.ok);
    const LXmlNode* a = p.document.FindChild("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->firstChild, nullptr);
    // Nothing is left of the hex digits or of the é that follows them; only " z" remains. The
    // written document is then checked to be valid UTF-8.
    EXPECT_STREQ(a->firstChild->text, " z");
    EXPECT_TRUE(LUtf8IsValid(WriteAll(&p.document).c_str()));
}

// An attribute name that reads as a comment opener stops after "!--" and
// takes the next byte as its end; a character there goes whole.
TEST(XmlReader, CommentOpenerAsAttributeNameDropsWholeCharacters)
{
    Parsed p("<a !--\xC3\xA9x=\"1\"/>");
    const LXmlNode* a = p.document.FindChild("a");
    ASSERT_NE(a, nullptr);
    // x is still found, so reading picks up again at x after the dropped character. Only the UTF-8
    // validity of the output is checked, not what became of the odd attribute.
    EXPECT_STREQ(a->GetAttribute("x", "?"), "1");
    EXPECT_TRUE(LUtf8IsValid(WriteAll(&p.document).c_str()));
}

TEST(XmlReader, MismatchedEndTagNamesBothElements)
{
    Parsed p("<a></b>");
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.Error().find("Element <a> should be terminated with </a>, was with b. Check you have "
                             "terminated your element properly."),
              std::string::npos)
        << p.Error();
    // Only the prefix of the position is checked; the column itself is left free.
    EXPECT_EQ(p.Error().rfind("Ln 1, Col ", 0), 0u);
}

TEST(XmlReader, ErrorTable)
{
    struct Case
    {
        const char* source;
        const char* message;
    } cases[] = {
        {"</x>", "Ln 1, Col 5: Misplaced </x> which does not match a <x>."},
        {"<a>", "Ln 1, Col 4: (EOF) Element <a> should be terminated with </a>. Check you have terminated "
                "your element properly."},
        {"<a>\n< b</a>", "Ln 2, Col 3: Misplaced < without name. Use &lt; instead of < if appropriate."},
        {"<a b=\"1\"", "Ln 1, Col 9: Tag <a> does not have a closing '>'"},
        {"<!-- open", "Ln 1, Col 10: (EOF) Element <!--> should be terminated with </!-->. Check you have "
                      "terminated your element properly."},
    };
    for (const Case& c : cases) {
        Parsed p(c.source);
        EXPECT_FALSE(p.ok) << c.source;
        EXPECT_EQ(p.Error(), c.message) << c.source;
    }
}

TEST(XmlReader, OnlyTheFirstErrorIsKept)
{
    Parsed p("<a>&bad &worse </a></stray>");
    // "<a>&bad " puts the blank after &bad at column 8. The later &worse and the stray end tag do
    // not replace that first message.
    EXPECT_EQ(p.Error().rfind("Ln 1, Col 8: Strings starting", 0), 0u) << p.Error();
}

TEST(XmlReader, LineAndColumnCountCrLfAndLfCrOnce)
{
    Parsed p("<a>\r\n\n\r<b>\r\r&x y</b></a>");
    EXPECT_FALSE(p.ok);
    // CR LF is one line end, LF CR another, then two lone CRs.
    EXPECT_EQ(p.Error().rfind("Ln 5, Col 3:", 0), 0u) << p.Error();
}

// Plain text is taken a stretch at a time: the bytes, the line and column
// of what follows, and the stretches around line ends and entities must come
// out as they do a byte at a time.
TEST(XmlReader, LongTextRunsKeepTheirBytesAndPositions)
{
    const std::string x700(700, 'x');
    const std::string y1300(1300, 'y');
    // For the first case: "<a>" fills columns 1 to 3, the x run 4 to 703, & is 704, "bad" is 705
    // to 707, and the blank is 708.
    const struct
    {
        std::string source;
        std::string text;
        const char* position;
    } cases[] = {
        {"<a>" + x700 + "&bad y</a>", x700 + " y", "Ln 1, Col 708:"},
        {"<a>" + x700 + "\r\n" + y1300 + "&bad z</a>", x700 + "\n" + y1300 + " z", "Ln 2, Col 1305:"},
        {"<a>" + x700 + "&amp;" + y1300 + "\n\r\t&bad </a>", x700 + "&" + y1300 + "\n\t ", "Ln 2, Col 6:"},
        // Columns count bytes.
        {"<a>\xC3\xA9" + x700 + "\xE2\x82\xAC&bad </a>", "\xC3\xA9" + x700 + "\xE2\x82\xAC ",
         "Ln 1, Col 713:"},
    };
    // Line ends inside text come out as a single "\n", whether the input had CR LF (case two) or
    // LF CR (case three). Case four counts é as 2 columns and € as 3, which gives 713.
    for (const auto& c : cases) {
        Parsed p(c.source);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.Error().rfind(c.position, 0), 0u) << p.Error().substr(0, 20);
        LXmlNode* a = p.document.FindChild("a");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->firstChild, nullptr);
        EXPECT_EQ(std::string(a->firstChild->text), c.text);
    }
}

// Records where the reader stands each time it asks whether to stop.
class PositionsAsked : public LLocalProcessContext
{
public:
    // Records the reader's byte position each time it is asked and never asks the parse to stop.
    // It reads reader, so reader must be set before parsing starts.
    bool IsStopRequested() override
    {
        asked.push_back(reader->position);
        return false;
    }
    // Set by the test only after the reader exists, because the reader receives this context when
    // it is constructed.
    const LXmlReader* reader = nullptr;
    std::vector<uint64_t> asked;
};

// The question comes every 512 characters, however long a stretch of text
// the reader takes at once; line ends count two bytes for a CR LF.
TEST(XmlReader, CancelIsAskedEvery512Characters)
{
    const struct
    {
        std::string source;
        std::vector<uint64_t> asked;
    } cases[] = {
        {"<a>" + std::string(3000, 'x') + "</a>", {512, 1024, 1536, 2048, 2560}},
        {"<a>" + std::string(508, 'x') + "\r\n\r\n" + std::string(600, 'y') + "</a>", {513, 1025}},
        {"<a>" + std::string(1000, 'x') + "<b c=\"" + std::string(600, 'v') + "\"/>z</a>", {512, 1612}},
    };
    for (const auto& c : cases) {
        PositionsAsked context;
        LXmlDocument document(false);
        // The context is handed to the reader, so every question goes through PositionsAsked.
        LXmlReader reader(c.source.c_str(), &context);
        context.reader = &reader;
        EXPECT_TRUE(LXmlParser::ParseText(&document, &reader)) << reader.error;
        EXPECT_EQ(context.asked, c.asked) << c.source.substr(0, 40);
    }
}

TEST(XmlReader, CommentCdataAndDoctype)
{
    // The DOCTYPE becomes a node named "!DOCTYPE" whose text runs from after the name up to the
    // final '>', internal subset included. Comments and CDATA become nodes named "!--" and
    // "![CDATA[". The CDATA text is kept raw, without decoding, and "<!---->" is written back
    // unchanged.
    Parsed p("<!DOCTYPE r [<!ENTITY e \"v\">]><r><!-- c --><![CDATA[a < b & c]]><!----></r>");
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* doctype = p.document.FindChild("!DOCTYPE");
    ASSERT_NE(doctype, nullptr);
    EXPECT_STREQ(doctype->firstChild->text, " r [<!ENTITY e \"v\">]");
    LXmlNode* r = p.document.FindChild("r");
    ASSERT_NE(r, nullptr);
    LXmlNode* comment = r->FindChild("!--");
    ASSERT_NE(comment, nullptr);
    ASSERT_NE(comment->firstChild, nullptr);
    EXPECT_STREQ(comment->firstChild->text, " c ");
    LXmlNode* cdata = r->FindChild("![CDATA[");
    ASSERT_NE(cdata, nullptr);
    EXPECT_STREQ(cdata->firstChild->text, "a < b & c");
    EXPECT_EQ(Write(comment), "<!-- c -->\n");
    EXPECT_EQ(WriteAll(&p.document),
              "<!DOCTYPE r [<!ENTITY e \"v\">]>\n<r>\n\t<!-- c -->\n\t<![CDATA[a < b & "
              "c]]>\n\t<!---->\n</r>\n");
}

TEST(XmlReader, MixedContentKeepsOrder)
{
    Parsed p("<a>one<b/>two<c>three</c>four</a>");
    ASSERT_TRUE(p.ok) << p.Error();
    std::string order;
    // Text and element children stay in document order. The loop labels each one by its name, or
    // by its text when the name is null.
    for (LXmlNode* child = p.document.firstChild->firstChild; child; child = child->next)
        order += std::string(child->name ? child->name : child->text) + ",";
    EXPECT_EQ(order, "one,b,two,c,four,");
}

TEST(XmlReader, NamesLongerThanTheBufferAreCut)
{
    std::string longName(400, 'n');
    Parsed p("<" + longName + "/>");
    ASSERT_TRUE(p.ok) << p.Error();
    // A 400-byte name keeps only its first 259 bytes.
    EXPECT_EQ(std::string(p.document.firstChild->name), std::string(259, 'n'));
}

// A cut that would split a two-byte character drops the character whole:
// the element and its end tag still match, and what is written back is
// well-formed UTF-8 that xmllint would take.
TEST(XmlReader, LongNamesAreCutBetweenCharacters)
{
    std::string name(200, 'n');
    for (int i = 0; i < 40; ++i)
        name += "\xC3\xA9"; // 200 + 80 bytes: byte 259 is the lead byte of a character
    Parsed p("<" + name + " " + name + "=\"v\">x</" + name + ">");
    ASSERT_TRUE(p.ok) << p.Error();
    const std::string kept = std::string(p.document.firstChild->name);
    // The name is 200 bytes of n plus 40 two-byte é, 280 bytes in all. Keeping 259 bytes would
    // split the 30th é, so 258 bytes are kept. The element, the attribute and the end tag are all
    // cut the same way, so they still match.
    EXPECT_EQ(kept, name.substr(0, 258));
    const LXmlNode* element = p.document.FindChild(kept.c_str());
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->GetAttribute(kept.c_str(), "?"), "v");
    const std::string written = WriteAll(&p.document);
    EXPECT_TRUE(LUtf8IsValid(written.c_str())) << written;
    EXPECT_EQ(written, "<" + kept + " " + kept + "=\"v\">x</" + kept + ">\n");
}

TEST(XmlReader, DeepNestingIsRefusedNotACrash)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    Parsed p(deep);
    EXPECT_FALSE(p.ok);
    // 100000 open tags are refused with the nesting message, while 200 nested elements still
    // parse.
    EXPECT_NE(p.Error().find("nested deeper than 256"), std::string::npos) << p.Error();

    std::string fine;
    for (int i = 0; i < 200; ++i)
        fine += "<d>";
    for (int i = 0; i < 200; ++i)
        fine += "</d>";
    Parsed q(fine);
    EXPECT_TRUE(q.ok) << q.Error();
}

TEST(XmlReader, HostileInputsNeverCrash)
{
    const std::string inputs[] = {
        "<",
        "<<<<",
        "&",
        "&#",
        "&#x;",
        "<a b=",
        "<a b='",
        "<a b=\"x",
        "<a/",
        "<!",
        "<!--",
        "<![CDATA[",
        "<!DOCTYPE [",
        "<?",
        "<?xml",
        "</",
        "</>",
        "<a></a></a>",
        std::string(5000, '&'),
        std::string(3000, '<') + std::string(3000, '>'),
        "<a>&#xffffffffffffffffffff</a>",
        "<\"a\">x</\"a\">",
        "<a '=x>",
    };
    // Each input is parsed, written, and its output parsed again; nothing is checked about the
    // second parse. Any failure must still carry a position prefix.
    for (const std::string& input : inputs) {
        Parsed p(input);
        std::string written = WriteAll(&p.document);
        Parsed again(written);
        (void)again;
        if (!p.ok) {
            EXPECT_EQ(p.Error().rfind("Ln ", 0), 0u) << input;
        }
    }
}

TEST(XmlReader, ReparsingChildrenFreesTheOldOnes)
{
    std::string first = "<a><b/><c/></a>";
    LXmlDocument document(false);
    LXmlReader reader(first.c_str());
    ASSERT_TRUE(LXmlParser::ParseText(&document, &reader));
    std::string second = "<z/>";
    LXmlReader again(second.c_str());
    // A second parse into the same document replaces its children: only z is left, with no a
    // beside it.
    ASSERT_TRUE(LXmlParser::ParseText(&document, &again));
    EXPECT_EQ(CountChildren(&document), 1);
    EXPECT_NE(document.FindChild("z"), nullptr);
}

TEST(XmlWriter, EscapingLeavesApostrophes)
{
    LStringLongTemplate<char> out;
    LXmlWriter::AppendEscaped(&out, "a<b>&\"c'd");
    // <, >, & and " are escaped; the apostrophe stays as it is.
    EXPECT_EQ(std::string(out.data, out.length), "a&lt;b&gt;&amp;&quot;c'd");
}

TEST(XmlWriter, TextLinesEndInSingleLineFeeds)
{
    LXmlDocument document(false);
    LXmlNode* a = document.AppendChild(LXmlNode::NewElement("a"));
    // CR LF, LF CR and a lone CR each become one line feed in the output, and < in the text is
    // escaped.
    a->AppendChild(LXmlNode::NewText("one\r\ntwo\n\rthree\rfour<"));
    EXPECT_EQ(WriteAll(&document), "<a>one\ntwo\nthree\nfour&lt;</a>\n");
}

TEST(XmlWriter, BlankTextNodeWritesNothing)
{
    LXmlNode* blank = LXmlNode::NewText(" \t\r\n");
    LStringLongTemplate<char> out;
    // A text node of nothing but white space writes nothing, and WriteNode returns false. The node
    // is not attached to a document, so it is freed here.
    EXPECT_FALSE(LXmlWriter::WriteNode(blank, &out, 0));
    EXPECT_EQ(out.length, 0u);
    LXmlDeleteNodeList(blank);

    LXmlDocument document(false);
    LXmlNode* a = document.AppendChild(LXmlNode::NewElement("a"));
    a->AppendChild(LXmlNode::NewText("  "));
    // A child made only of spaces counts as no content, so a is written self-closing.
    EXPECT_EQ(WriteAll(&document), "<a/>\n");
}

// A tree built by hand with awkward texts: written, read back and written
// again gives the same text, and xmllint accepts it.
class XmlRoundTrip : public ::testing::Test
{
protected:
    static LXmlDocument* BuildTree()
    {
        auto* document = new LXmlDocument(true);
        LXmlNode* declaration = document->AppendChild(LXmlNode::NewElement("?xml"));
        declaration->SetAttribute("version", "1.0");
        declaration->SetAttribute("encoding", "UTF-8");
        LXmlNode* root = document->AppendChild(LXmlNode::NewElement("Settings"));
        root->AppendChild(LXmlNode::NewElement("!--"))->AppendChild(LXmlNode::NewText(" shared values "));
        LXmlNode* section = root->AppendChild(LXmlNode::NewElement("Software"));
        section->AppendChild(LXmlNode::NewElement("Ref"))
            ->SetAttribute("value", "a \"quoted\" & <tagged> 'x'");
        section->AppendChild(LXmlNode::NewElement("Lines"))->SetAttribute("value", "one\r\ntwo\n\tthree\r");
        section->AppendChild(LXmlNode::NewElement("Path"))
            ->SetAttribute("value", "/home/\xC3\xA9l\xC3\xA8ve/M\xC3\xBAsica \xE2\x82\xAC");
        LXmlNode* text = section->AppendChild(LXmlNode::NewElement("Text"));
        text->AppendChild(LXmlNode::NewText("x < y && y > z"));
        LXmlNode* nested = root->AppendChild(LXmlNode::NewElement("Lists"));
        for (int i = 0; i < 3; ++i) {
            LXmlNode* item = nested->AppendChild(LXmlNode::NewElement("Item"));
            item->SetAttribute("index", std::to_string(i).c_str());
            item->SetAttribute("empty", "");
        }
        return document;
    }
};

TEST_F(XmlRoundTrip, WriteReadWriteIsStable)
{
    std::unique_ptr<LXmlDocument> tree(BuildTree());
    std::string first = WriteAll(tree.get());
    Parsed p(first, true);
    ASSERT_TRUE(p.ok) << p.Error() << "\n" << first;
    std::string second = WriteAll(&p.document);
    // The first write and the write of its re-parse must be byte for byte equal.
    EXPECT_EQ(first, second);
    LXmlNode* ref = p.document.FindChild("Settings")->FindChild("Software")->FindChild("Ref");
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(ref->GetAttribute("value", ""), "a \"quoted\" & <tagged> 'x'");
    LXmlNode* lines = p.document.FindChild("Settings")->FindChild("Software")->FindChild("Lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines->GetAttribute("value", ""), "one\r\ntwo\n\tthree\r");
}

TEST_F(XmlRoundTrip, XmllintAcceptsWhatTheWriterWrites)
{
    QUORIN_REQUIRE_TOOL("xmllint");
    quorin::test::TempDir dir;
    std::unique_ptr<LXmlDocument> tree(BuildTree());
    std::string path = dir.Path("written.xml");
    {
        std::ofstream file(path, std::ios::binary);
        file << WriteAll(tree.get());
    }
    int status = -1;
    // --noout checks the file without printing it, and 2>&1 brings any complaint into the captured
    // text. A good file gives status 0 and no output.
    std::string canonical = quorin::test::CaptureCommand("xmllint --noout '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << canonical;
    EXPECT_TRUE(canonical.empty()) << canonical;

    // xmllint's own rewrite of the file reads back into the same values.
    std::string reformatted = quorin::test::CaptureCommand("xmllint --format '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    // The --format output is read back without preserve, so the indentation xmllint adds is
    // trimmed away and the values can be compared.
    Parsed p(reformatted, false);
    ASSERT_TRUE(p.ok) << p.Error();
    LXmlNode* path_ = p.document.FindChild("Settings")->FindChild("Software")->FindChild("Path");
    ASSERT_NE(path_, nullptr);
    EXPECT_STREQ(path_->GetAttribute("value", ""), "/home/\xC3\xA9l\xC3\xA8ve/M\xC3\xBAsica \xE2\x82\xAC");
    LXmlNode* text = p.document.FindChild("Settings")->FindChild("Software")->FindChild("Text");
    EXPECT_STREQ(text->firstChild->text, "x < y && y > z");
    // xmllint keeps the line ends and the tab of the attribute as they were.
    LXmlNode* lines = p.document.FindChild("Settings")->FindChild("Software")->FindChild("Lines");
    EXPECT_STREQ(lines->GetAttribute("value", ""), "one\r\ntwo\n\tthree\r");
}

TEST_F(XmlRoundTrip, ReadsWhatXmllintWrites)
{
    QUORIN_REQUIRE_TOOL("xmllint");
    quorin::test::TempDir dir;
    std::string path = dir.Path("source.xml");
    {
        std::ofstream file(path, std::ios::binary);
        file << "<?xml version='1.0'?>\n<!DOCTYPE r>\n<r a='&#233;t&#xE9;'><!-- note -->"
                "<s>  spaced  </s><t><![CDATA[<raw> & ]]></t></r>\n";
    }
    int status = -1;
    std::string canonical = quorin::test::CaptureCommand("xmllint '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    // xmllint with no options prints the document it parsed. That output, declaration, DOCTYPE,
    // comment and CDATA included, must read back with its values intact.
    Parsed p(canonical, false);
    ASSERT_TRUE(p.ok) << p.Error() << "\n" << canonical;
    LXmlNode* r = p.document.FindChild("r");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->GetAttribute("a", ""), "\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(r->FindChild("s")->firstChild->text, "  spaced  ");
    EXPECT_STREQ(r->FindChild("t")->FindChild("![CDATA[")->firstChild->text, "<raw> & ");
    EXPECT_STREQ(r->FindChild("!--")->firstChild->text, " note ");
}

} // namespace

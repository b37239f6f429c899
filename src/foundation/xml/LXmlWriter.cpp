#include "foundation/xml/LXmlWriter.h"

#include <cstring>
#include <strings.h>

namespace {

// The writer looks for the bytes it must treat with strspn and strcspn
// rather than byte by byte: indentation makes its texts long, and a second
// writing of what it wrote longer still.
bool IsBlank(const char* text)
{
    return text[std::strspn(text, " \t\r\n")] == 0;
}

const char* NodeText(const LXmlNode* node)
{
    if (node->text)
        return node->text;
    if (node->firstChild && node->firstChild->text)
        return node->firstChild->text;
    return "";
}

void AppendTabs(LStringLongTemplate<char>* out, int depth)
{
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kTabCount = sizeof kTabs - 1;
    for (; depth > 0; depth -= kTabCount)
        out->Append(kTabs, depth < kTabCount ? depth : kTabCount);
}

// Where escaping stops: at the bytes it replaces, and in texts and
// attribute values also at the line ends and tabs they treat apart.
constexpr const char* kEscapeStops = "\"&<>";
constexpr const char* kTextStops = "\"&<>\r\n";
constexpr const char* kAttributeStops = "\"&<>\r\n\t";

// Appends text with the bytes that need it escaped, up to the first other
// byte of `stops` (one of the sets above) or the end; returns where it
// stopped.
const char* AppendEscapedUntil(LStringLongTemplate<char>* out, const char* text, const char* stops)
{
    for (;;) {
        const size_t plain = std::strcspn(text, stops);
        if (plain > 0)
            out->Append(text, plain);
        text += plain;
        const char* entity = nullptr;
        switch (*text) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            return text;
        }
        out->Append(entity);
        ++text;
    }
}

// Attribute values also keep their line ends and tabs as character
// references: a reader folds raw ones (CR LF into LF, and, by the XML rules,
// all of them into spaces), which would change the value.
void AppendAttribute(LStringLongTemplate<char>* out, const char* name, const char* value)
{
    out->AppendChar(' ');
    out->Append(name);
    out->Append("=\"");
    for (const char* p = value;;) {
        p = AppendEscapedUntil(out, p, kAttributeStops);
        if (!*p)
            break;
        out->Append(*p == '\r' ? "&#13;" : *p == '\n' ? "&#10;" : "&#9;");
        ++p;
    }
    out->AppendChar('"');
}

bool WriteTextNode(const LXmlNode* node, LStringLongTemplate<char>* out)
{
    const char* text = NodeText(node);
    if (IsBlank(text))
        return false;
    // Every line end (CR, LF, CR LF or LF CR) becomes a single LF.
    for (const char* p = text;;) {
        p = AppendEscapedUntil(out, p, kTextStops);
        if (!*p)
            break;
        out->AppendChar('\n');
        char other = *p == '\r' ? '\n' : '\r';
        ++p;
        if (*p == other)
            ++p;
    }
    return true;
}

} // namespace

void LXmlWriter::AppendEscaped(LStringLongTemplate<char>* out, const char* text)
{
    AppendEscapedUntil(out, text, kEscapeStops);
}

bool LXmlWriter::WriteNode(const LXmlNode* node, LStringLongTemplate<char>* out, int depth)
{
    if (!node->name)
        return WriteTextNode(node, out);

    const char* name = node->name;
    if (depth > 0)
        AppendTabs(out, depth);
    out->AppendChar('<');
    out->Append(name);

    if (std::strcmp(name, "?xml") == 0) {
        const char* version = node->attributes.Get("version", "");
        if (version[0])
            AppendAttribute(out, "version", version);
        for (LStringMap::Iterator it(node->attributes); !it.AtEnd(); it.Next()) {
            if (strcasecmp(it.Key(), "version") != 0)
                AppendAttribute(out, it.Key(), it.Value());
        }
    } else {
        for (LStringMap::Iterator it(node->attributes); !it.AtEnd(); it.Next())
            AppendAttribute(out, it.Key(), it.Value());
    }

    if (name[0] != '!' && name[0] != '?') {
        bool hasElement = false;
        bool hasText = false;
        for (const LXmlNode* child = node->firstChild; child; child = child->next) {
            if (child->name)
                hasElement = true;
            else if (!IsBlank(NodeText(child)))
                hasText = true;
        }
        if (hasElement) {
            out->AppendChar('>');
            if (depth >= 0)
                out->AppendChar('\n');
            for (const LXmlNode* child = node->firstChild; child; child = child->next)
                WriteNode(child, out, depth >= 0 ? depth + 1 : -1);
            if (depth > 0)
                AppendTabs(out, depth);
            out->Append("</");
            out->Append(name);
            out->Append(">\n");
            return true;
        }
        if (hasText) {
            out->AppendChar('>');
            for (const LXmlNode* child = node->firstChild; child; child = child->next)
                WriteNode(child, out, depth >= 0 ? depth + 1 : -1);
            out->Append("</");
            out->Append(name);
            out->Append(">\n");
            return true;
        }
    }

    if (name[0] == '?') {
        out->Append("?>");
    } else if (name[0] == '!') {
        // Comments, CDATA sections and DOCTYPE keep their raw content.
        for (const LXmlNode* child = node->firstChild; child; child = child->next)
            out->Append(NodeText(child));
        if (std::strcmp(name, "!--") == 0)
            out->Append("-->");
        else if (strcasecmp(name, "![CDATA[") == 0)
            out->Append("]]>");
        else
            out->AppendChar('>');
    } else {
        out->Append("/>");
    }
    if (depth >= 0)
        out->AppendChar('\n');
    return true;
}

void LXmlWriter::WriteDocument(const LXmlNode* document, LStringLongTemplate<char>* out)
{
    for (const LXmlNode* node = document->firstChild; node; node = node->next)
        WriteNode(node, out, 0);
}

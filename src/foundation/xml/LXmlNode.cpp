/*
 * Builds and edits XML tree nodes. Each node owns heap copies of its name and text, made by
 * CopyText and freed with delete[] when replaced or destroyed. Children hang off firstChild as a
 * singly linked next chain, and LXmlDeleteNodeList frees that chain.
 */
#include "foundation/xml/LXmlNode.h"

#include <cstring>

namespace {

char* CopyText(const char* text, size_t length)
{
    // length + 1 leaves room for the terminator, so a run that is not zero-terminated can be
    // copied, such as 3 bytes from the middle of a buffer.
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* CopyText(const char* text)
{
    // A null text gives null, so SetText(nullptr) leaves a node with no text.
    return text ? CopyText(text, std::strlen(text)) : nullptr;
}

} // namespace

LXmlNode::~LXmlNode()
{
    delete[] name;
    delete[] text;
}

LXmlNode* LXmlNode::NewElement(const char* elementName)
{
    LXmlNode* node = new LXmlNode;
    node->name = CopyText(elementName ? elementName : "");
    return node;
}

LXmlNode* LXmlNode::NewText(const char* content)
{
    LXmlNode* node = new LXmlNode;
    node->text = CopyText(content ? content : "");
    return node;
}

LXmlNode* LXmlNode::NewText(const char* content, size_t length)
{
    LXmlNode* node = new LXmlNode;
    node->text = CopyText(content, length);
    return node;
}

LXmlNode* LXmlNode::FindChild(const char* wanted) const
{
    for (LXmlNode* child = firstChild; child; child = child->next) {
        if (std::strcmp(child->name ? child->name : "", wanted ? wanted : "") == 0)
            return child;
    }
    return nullptr;
}

LXmlNode* LXmlNode::AppendChild(LXmlNode* child)
{
    // Cleared so that the child's former siblings are not carried into this list.
    child->next = nullptr;
    if (!firstChild) {
        firstChild = child;
        return child;
    }
    // Each append walks the whole chain, so appending n children costs about n²/2 steps.
    LXmlNode* last = firstChild;
    while (last->next)
        last = last->next;
    last->next = child;
    return child;
}

void LXmlNode::DeleteChildren()
{
    LXmlDeleteNodeList(firstChild);
    // Reset so that no pointer to the freed children remains.
    firstChild = nullptr;
}

void LXmlNode::SetName(const char* newName)
{
    // The copy is made before the old name is freed, so passing the node's own name still works.
    char* copy = CopyText(newName);
    delete[] name;
    name = copy;
}

void LXmlNode::SetText(const char* newText)
{
    char* copy = CopyText(newText);
    delete[] text;
    text = copy;
}

void LXmlDeleteNodeList(LXmlNode* list)
{
    // Siblings are walked in a loop; only nesting recurses, and the reader
    // bounds how deep a tree can be.
    while (list) {
        LXmlNode* following = list->next;
        LXmlDeleteNodeList(list->firstChild);
        delete list;
        list = following;
    }
}

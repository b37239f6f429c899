/*
 * An ordered map built as a red-black tree of nodes, each holding its own key and value strings.
 * Lookups and inserts descend by strcmp, and the lrb helpers handle rebalancing on insert and
 * erase. Copies rebuild the tree through Set, while moves take over the root and count and leave
 * the source empty. Iterators walk in order from the leftmost node by successor.
 */
#include "foundation/containers/LStringMap.h"

#include "foundation/containers/LRedBlackTree.h"
#include "foundation/text/LTextBuffer.h"
#include "foundation/text/LUtf8.h"

#include <cstring>

namespace {

int CompareKeys(const char* a, const char* b)
{
    // A null key and "" compare equal, so they name the same entry.
    return std::strcmp(a ? a : "", b ? b : "");
}

} // namespace

LStringMap::Iterator::Iterator(const LStringMap& owner) : current(lrb::Leftmost(owner.root)), map(&owner) {}

bool LStringMap::Iterator::Next()
{
    if (!map || !current) {
        current = nullptr;
        return false;
    }
    current = lrb::Successor(current);
    return current != nullptr;
}

LStringMap::LStringMap(const LStringMap& other)
{
    // Each key is inserted again, so the copy owns its own nodes and is balanced on its own.
    for (Iterator it(other); !it.AtEnd(); it.Next())
        Set(it.current->key.Text(), it.current->value.data);
}

LStringMap::LStringMap(LStringMap&& other) noexcept : root(other.root), count_(other.count_)
{
    other.root = nullptr;
    other.count_ = 0;
}

LStringMap& LStringMap::operator=(const LStringMap& other)
{
    if (this != &other) {
        // The full copy is built first, and the move assignment then frees the old nodes and takes
        // over the new ones.
        LStringMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LStringMap& LStringMap::operator=(LStringMap&& other) noexcept
{
    if (this != &other) {
        FreeNodes(root);
        root = other.root;
        count_ = other.count_;
        // The source is left empty, so its destructor frees nothing that this map now owns.
        other.root = nullptr;
        other.count_ = 0;
    }
    return *this;
}

LStringMap::~LStringMap()
{
    FreeNodes(root);
}

LStringMap::Node* LStringMap::Find(const char* key) const
{
    Node* n = root;
    while (n) {
        int c = CompareKeys(key, n->key.Text());
        if (c == 0)
            return n;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

void LStringMap::Set(const char* key, const char* value)
{
    Node* parent = nullptr;
    bool asLeft = false;
    for (Node* n = root; n;) {
        int c = CompareKeys(key, n->key.Text());
        // An existing key keeps its node and count, and only the value is replaced.
        if (c == 0) {
            if (value)
                n->value.Assign(value);
            else
                n->value = LStringLongTemplate<char>();
            return;
        }
        parent = n;
        // The parent and side where the search ended are where the new node is attached before
        // rebalancing.
        asLeft = c < 0;
        n = asLeft ? n->left : n->right;
    }
    Node* node = new Node;
    node->key.Assign(key ? key : "");
    if (value)
        node->value.Assign(value);
    lrb::InsertAndBalance(root, parent, asLeft, node);
    ++count_;
}

void LStringMap::SetWithPrefix(const char* name, const char* value, const char* prefix)
{
    LStringLongTemplate<char> key;
    // For example, prefix "a" and name "b" give "a/b". A null prefix gives "/b".
    key.Format("%s/%s", prefix ? prefix : "", name ? name : "");
    Set(key.Text(), value);
}

const char* LStringMap::Get(const char* key, const char* defaultValue) const
{
    Node* n = Find(key);
    return n ? n->value.Text() : defaultValue;
}

void LStringMap::GetText(const char* key, const char* defaultValue, char* dest) const
{
    LUtf8CopyWhole(dest, Get(key, defaultValue), kTextBufferSize);
}

void LStringMap::GetString(const char* key, const char* defaultValue, LStringLongTemplate<char>* out) const
{
    Node* n = Find(key);
    if (n)
        *out = n->value;
    else
        out->Assign(defaultValue);
}

bool LStringMap::Contains(const char* key) const
{
    return Find(key) != nullptr;
}

void LStringMap::Remove(const char* key)
{
    Node* n = Find(key);
    if (!n)
        return;
    lrb::EraseAndBalance(root, n);
    // Once the node is erased, its child links are cleared so that FreeNodes deletes this node
    // alone and not subtrees still in the tree.
    n->left = n->right = nullptr;
    FreeNodes(n);
    --count_;
}

void LStringMap::RemoveAll()
{
    FreeNodes(root);
    root = nullptr;
    count_ = 0;
}

void LStringMap::FreeNodes(Node* node)
{
    // Iterative post-order walk that never climbs above the subtree's own
    // root (whose parent link may still point into a live tree).
    Node* top = node;
    while (node) {
        if (node->left) {
            node = node->left;
        } else if (node->right) {
            node = node->right;
        } else {
            // Each deleted leaf is unlinked from its parent, which in turn becomes a leaf. For a
            // root with two leaves, the walk deletes the left leaf, then the right, then the root,
            // and stops at top.
            Node* parent = node == top ? nullptr : node->parent;
            if (parent) {
                if (parent->left == node)
                    parent->left = nullptr;
                else
                    parent->right = nullptr;
            }
            delete node;
            node = parent;
        }
    }
}

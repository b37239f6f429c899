// The text-keyed red-black map, checked against std::map.

#include "foundation/containers/LRedBlackTree.h"
#include "foundation/containers/LStringMap.h"
#include "foundation/text/LTextBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the red-black rules and the links; returns the black height.
int CheckSubtree(const LStringMap::Node* n, const LStringMap::Node* parent, std::size_t* count)
{
    // An empty subtree counts as a black leaf of height 1, so a lone black node returns 2 and a
    // lone red node returns 1.
    if (!n)
        return 1;
    // Every node reached is counted; CheckTree compares the total with Count(), which catches
    // nodes that were lost or left unlinked.
    ++*count;
    // Parent links must match the path taken down; rotations and Remove rewrite them, and the
    // depth walk in SortedInsertionStaysBalanced follows them upwards.
    EXPECT_EQ(n->parent, parent);
    if (n->color == kRbRed) {
        EXPECT_FALSE(lrb::IsRed(n->left));
        EXPECT_FALSE(lrb::IsRed(n->right));
    }
    if (n->left) {
        // Only direct children are compared, using strcmp's byte order; order across the whole
        // tree is covered where Contents is compared with std::map.
        EXPECT_LT(std::strcmp(n->left->key.Text(), n->key.Text()), 0);
    }
    if (n->right) {
        EXPECT_GT(std::strcmp(n->right->key.Text(), n->key.Text()), 0);
    }
    int lh = CheckSubtree(n->left, n, count);
    int rh = CheckSubtree(n->right, n, count);
    // Both sides must hold the same number of black nodes on every path; the height passed upwards
    // adds one only for a black node.
    EXPECT_EQ(lh, rh);
    return lh + (n->color == kRbBlack ? 1 : 0);
}

void CheckTree(const LStringMap& map)
{
    if (map.root) {
        EXPECT_EQ(map.root->color, kRbBlack);
    }
    std::size_t count = 0;
    CheckSubtree(map.root, nullptr, &count);
    EXPECT_EQ(count, map.Count());
}

// Copies each key and value into std::string in iteration order, so tests can check the order and
// compare with ==.
std::vector<std::pair<std::string, std::string>> Contents(const LStringMap& map)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (LStringMap::Iterator it(map); !it.AtEnd(); it.Next())
        out.emplace_back(it.Key(), it.Value());
    return out;
}

TEST(StringMap, SetTwiceKeepsOneNodeWithTheSecondValue)
{
    LStringMap map;
    map.Set("k", "first");
    map.Set("k", "second");
    EXPECT_EQ(map.Count(), 1u);
    // The default "none" would come back only for a missing key, so "second" shows the value was
    // replaced in place.
    EXPECT_STREQ(map.Get("k", "none"), "second");
}

// strcmp compares unsigned bytes, so "" comes first, "B" (0x42) before "a" (0x61), and a key
// starting with a byte of 0x80 or above after every ASCII key.
TEST(StringMap, IteratesInByteOrder)
{
    LStringMap map;
    map.Set("a", "1");
    map.Set("B", "2");
    map.Set("\xC3\xA9", "3");
    map.Set("", "4");
    auto c = Contents(map);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].first, "");
    EXPECT_EQ(c[1].first, "B");
    EXPECT_EQ(c[2].first, "a");
    EXPECT_EQ(c[3].first, "\xC3\xA9");
}

TEST(StringMap, MissingKeysGiveTheDefaultItself)
{
    LStringMap map;
    const char* fallback = "fallback";
    // EXPECT_EQ compares pointers here: a missing key gives back the very pointer passed as the
    // default, and nullptr is accepted as a default.
    EXPECT_EQ(map.Get("x", fallback), fallback);
    EXPECT_EQ(map.Get("x", nullptr), nullptr);
    // A null value is stored as empty text and the key counts as present, so the fallback is no
    // longer returned.
    map.Set("x", nullptr);
    EXPECT_STREQ(map.Get("x", fallback), "");
    EXPECT_TRUE(map.Contains("x"));
    // A null key is stored as the empty key.
    map.Set(nullptr, "null key");
    EXPECT_STREQ(map.Get("", nullptr), "null key");
}

TEST(StringMap, GetTextGetStringAndPrefix)
{
    LStringMap map;
    // SetWithPrefix joins prefix and key with '/', so the stored key is "tags/title".
    map.SetWithPrefix("title", "Song", "tags");
    EXPECT_STREQ(map.Get("tags/title", nullptr), "Song");

    // 258 bytes of 'v' followed by a three-byte character; GetText fills a buffer of
    // kTextBufferSize, and the expected result shows the character that does not fit is dropped
    // whole rather than cut part-way.
    std::string longValue = std::string(258, 'v') + "\xE2\x82\xAC";
    map.Set("long", longValue.c_str());
    char buf[kTextBufferSize];
    map.GetText("long", "", buf);
    EXPECT_EQ(std::string(buf), std::string(258, 'v'));
    map.GetText("missing", "dflt", buf);
    EXPECT_STREQ(buf, "dflt");

    LStringLong out;
    // GetString writes into an LStringLong, which keeps the full value, character included.
    map.GetString("long", "d", &out);
    EXPECT_EQ(std::string(out.Text()), longValue);
    map.GetString("missing", "d", &out);
    EXPECT_STREQ(out.Text(), "d");
}

TEST(StringMap, IteratorWithoutMapStops)
{
    // A default-constructed iterator has no map: it is at the end at once and Next returns false,
    // as with an empty map.
    LStringMap::Iterator it;
    EXPECT_TRUE(it.AtEnd());
    EXPECT_FALSE(it.Next());
    LStringMap empty;
    LStringMap::Iterator e(empty);
    EXPECT_TRUE(e.AtEnd());
    EXPECT_FALSE(e.Next());
}

TEST(StringMap, RandomOperationsMatchStdMap)
{
    // The fixed seed makes every run perform the same sequence; keys come from 400 names so Sets
    // overwrite and Removes hit existing keys, with two of every three operations being a Set.
    std::mt19937 rng(1210);
    LStringMap map;
    std::map<std::string, std::string> reference;
    for (int step = 0; step < 6000; ++step) {
        std::string key = 'k' + std::to_string(rng() % 400);
        int op = static_cast<int>(rng() % 3);
        if (op < 2) {
            std::string value = std::to_string(step);
            map.Set(key.c_str(), value.c_str());
            reference[key] = value;
        } else {
            // Removing a key that is absent must do nothing, just as erase does on the reference.
            map.Remove(key.c_str());
            reference.erase(key);
        }
        // Checking the whole tree costs a full walk, so it is done only every 500 steps.
        if (step % 500 == 0)
            CheckTree(map);
    }
    CheckTree(map);
    auto c = Contents(map);
    ASSERT_EQ(c.size(), reference.size());
    // std::map iterates in sorted key order, so walking it alongside Contents checks both the
    // order and the values.
    auto it = reference.begin();
    for (const auto& [k, v] : c) {
        EXPECT_EQ(k, it->first);
        EXPECT_EQ(v, it->second);
        ++it;
    }
    // Empty it completely, checking along the way.
    std::vector<std::string> keys;
    for (const auto& [k, v] : reference)
        keys.push_back(k);
    // Shuffling removes nodes in random order, so removals hit leaves, single-child nodes and
    // two-child nodes in varied positions.
    std::shuffle(keys.begin(), keys.end(), rng);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        map.Remove(keys[i].c_str());
        if (i % 37 == 0)
            CheckTree(map);
    }
    // After the last removal the root must be null, not a leftover node.
    EXPECT_EQ(map.root, nullptr);
    EXPECT_EQ(map.Count(), 0u);
}

TEST(StringMap, SortedInsertionStaysBalanced)
{
    LStringMap map;
    char key[16];
    for (int i = 0; i < 4096; ++i) {
        // Zero padding to six digits makes strcmp order equal numeric order, so the keys arrive in
        // ascending order, the worst case for an unbalanced tree.
        std::snprintf(key, sizeof key, "%06d", i);
        map.Set(key, key);
    }
    CheckTree(map);
    // Height of a red-black tree is at most 2 log2(n + 1) = 24 here.
    int maxDepth = 0;
    for (LStringMap::Iterator it(map); !it.AtEnd(); it.Next()) {
        int d = 0;
        // Depth counts nodes from the current node up to the root through parent links, so the
        // root has depth 1.
        for (auto* n = it.current; n; n = n->parent)
            ++d;
        maxDepth = std::max(maxDepth, d);
    }
    EXPECT_LE(maxDepth, 24);
}

TEST(StringMap, RemoveLeavesOtherNodesInPlace)
{
    LStringMap map;
    // Inserted in this order the seven keys form a perfect tree: "d" at the root, "b" and "f"
    // below it, the rest as leaves.
    for (const char* k : {"d", "b", "f", "a", "c", "e", "g"})
        map.Set(k, k);
    // The node pointer is kept so the test can show Remove relinks the successor's node rather
    // than copying its key and value into the removed node.
    LStringMap::Node* e = map.Find("e");
    map.Remove("d"); // two children: its successor "e" moves into its place
    EXPECT_EQ(map.Find("e"), e);
    EXPECT_FALSE(map.Contains("d"));
    CheckTree(map);
    // Removing an absent key leaves the count at 6.
    map.Remove("not there");
    EXPECT_EQ(map.Count(), 6u);
}

TEST(StringMap, CopiesAreDeep)
{
    LStringMap map;
    map.Set("a", "1");
    map.Set("b", nullptr);
    // The copy constructor must duplicate the nodes: a later Set on the original must not show in
    // the copy.
    LStringMap copy(map);
    map.Set("a", "changed");
    EXPECT_STREQ(copy.Get("a", nullptr), "1");
    // The null value stored for "b" comes through the copy as empty text.
    EXPECT_STREQ(copy.Get("b", nullptr), "");
    CheckTree(copy);
    // Copy assignment replaces the copy's contents with the original's current ones.
    copy = map;
    EXPECT_STREQ(copy.Get("a", nullptr), "changed");
    // Moving takes the nodes and leaves the source with a count of 0.
    LStringMap moved(std::move(copy));
    EXPECT_EQ(moved.Count(), 2u);
    EXPECT_EQ(copy.Count(), 0u);
    moved.RemoveAll();
    EXPECT_TRUE(moved.IsEmpty());
}

} // namespace

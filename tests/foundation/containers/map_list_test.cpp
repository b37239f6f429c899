/*
 * Checks an intrusive singly linked list that threads nodes through their own next field and owns
 * them, and checks a vector's capacity changes. g_alive counts live Node objects. Each test can
 * therefore tell whether the list deleted a node, kept it, or freed everything when it went out of
 * scope.
 */
#include "foundation/containers/LMap.h"
#include "foundation/containers/LVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

int g_alive = 0;

struct Node
{
    Node* next = nullptr;
    int value = 0;
    explicit Node(int v) : value(v) { ++g_alive; }
    ~Node() { --g_alive; }
};

// Walks from Head along next and collects the values in order.
std::vector<int> Values(const LMap<Node>& list)
{
    std::vector<int> values;
    for (const Node* node = list.Head(); node != nullptr; node = node->next)
        values.push_back(node->value);
    return values;
}

TEST(LinkedMap, RemovalUnlinksFreesAndMovesTheIteratorOn)
{
    struct Case
    {
        int remove; // the value of the node removed
        std::vector<int> left;
        int iteratorAfter; // -1: the end
    } const cases[] = {
        {3, {2, 1}, 2},  // the head
        {2, {3, 1}, 1},  // the middle
        {1, {3, 2}, -1}, // the last
    };
    for (const Case& c : cases) {
        {
            LMap<Node> list;
            // PushFront puts each new node at the head, so the list reads 3, 2, 1.
            for (int v = 1; v <= 3; ++v)
                list.PushFront(new Node(v));
            ASSERT_EQ(Values(list), (std::vector<int>{3, 2, 1}));
            Node* it = list.Head();
            while (it->value != c.remove)
                it = it->next;
            // Remove takes the pointer by reference. It unlinks and deletes the node, then sets
            // the pointer to the node that followed, or to null at the end.
            list.Remove(it);
            EXPECT_EQ(Values(list), c.left) << c.remove;
            EXPECT_EQ(it == nullptr ? -1 : it->value, c.iteratorAfter) << c.remove;
            EXPECT_EQ(g_alive, 2) << c.remove;
        }
        EXPECT_EQ(g_alive, 0) << "the list frees what it holds";
    }
}

TEST(LinkedMap, ANodeOfAnotherListIsNeitherUnlinkedNorFreed)
{
    LMap<Node> list;
    list.PushFront(new Node(1));
    // On the heap, owned here: were the list to free it, the second delete
    // would show. (On the stack, GCC at -O1 took the delete as reachable.)
    auto stranger = std::make_unique<Node>(7);
    auto after = std::make_unique<Node>(8);
    stranger->next = after.get();
    Node* it = stranger.get();
    // A node not in the list is neither unlinked nor deleted, yet the pointer still moves on to
    // its next.
    list.Remove(it);
    EXPECT_EQ(it, after.get());
    EXPECT_EQ(Values(list), std::vector<int>{1});
    EXPECT_EQ(stranger->value, 7);
    Node* none = nullptr;
    // Removing through a null pointer changes nothing.
    list.Remove(none);
    EXPECT_EQ(Values(list), std::vector<int>{1});
}

TEST(Vector, OfPointersKeepsTheFirstEntriesWhenItShrinks)
{
    int targets[5] = {};
    LVector<int*> v;
    for (int& target : targets)
        v.Append(&target);
    // Shrinking below the size drops the later entries and keeps the first three in place.
    v.SetCapacity(3);
    EXPECT_EQ(v.size, 3u);
    EXPECT_EQ(v.capacity, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i], &targets[i]);
    const auto before = reinterpret_cast<std::uintptr_t>(v.data);
    v.SetCapacity(3); // the capacity it has: nothing changes
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data), before);
    EXPECT_EQ(v[2], &targets[2]);
    // Capacity zero releases the storage and empties the vector.
    v.SetCapacity(0);
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.size, 0u);
}

} // namespace

#pragma once
// A singly linked list of nodes it owns. A node type begins with its link,
// `Node* next`, and is made with new; the list frees what it still holds when
// it goes. Lists whose nodes must stay where they are while others come and
// go (the name registry hands out pointers into its nodes) keep them here.

template <typename Node> class LMap
{
public:
    LMap() = default;
    LMap(const LMap&) = delete;
    LMap& operator=(const LMap&) = delete;
    ~LMap() { Clear(); }

    Node* Head() const { return head_; }

    // The node becomes the first; the list owns it from now on.
    void PushFront(Node* node)
    {
        node->next = head_;
        head_ = node;
    }

    // Removes the node `iterator` stands on and moves the iterator on to the
    // node's successor. A node that is not in this list is neither unlinked
    // nor freed (the iterator still moves on).
    void Remove(Node*& iterator)
    {
        Node* node = iterator;
        if (node == nullptr)
            return;
        iterator = node->next;
        if (node == head_) {
            head_ = node->next;
            delete node;
            return;
        }
        for (Node* before = head_; before != nullptr; before = before->next) {
            if (before->next == node) {
                before->next = node->next;
                delete node;
                return;
            }
        }
    }

    void Clear()
    {
        while (head_ != nullptr) {
            Node* node = head_;
            head_ = node->next;
            delete node;
        }
    }

private:
    Node* head_ = nullptr;
};

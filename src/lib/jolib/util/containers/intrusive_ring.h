// Circular doubly linked rings threaded through the records themselves: the
// pools and lists keep their free and used records this way so that moving a
// record between rings never allocates. `head` names the first record, or is
// null for an empty ring; a record belongs to at most one ring at a time.
#pragma once

template <class T, T* T::*next, T* T::*prev>
struct intrusive_ring {
    // Puts `node` at the end of the ring (just before the first record).
    static void append(T*& head, T* node)
    {
        if (head == nullptr) {
            node->*next = node;
            node->*prev = node;
            head = node;
            return;
        }
        T* const tail = head->*prev;
        node->*prev = tail;
        node->*next = head;
        tail->*next = node;
        head->*prev = node;
    }

    // Takes `node` out of the ring whose first record is `head` and clears
    // its links.
    static void unlink(T*& head, T* node)
    {
        if (node->*next == node) {
            head = nullptr;
        } else {
            (node->*prev)->*next = node->*next;
            (node->*next)->*prev = node->*prev;
            if (head == node) {
                head = node->*next;
            }
        }
        node->*next = nullptr;
        node->*prev = nullptr;
    }
};

// A fixed-capacity list of pointers from which the best entry, by a caller's
// comparison, is taken out. Entries live in preallocated nodes linked into
// two circular rings, used and free, so adding and removing never allocate;
// taking the best scans the used ring. Not locked: one thread at a time.
#pragma once

#include <cstdint>

class v_allocator;

/// What best_first_list_add returns when every node is in use.
constexpr uint32_t BEST_FIRST_LIST_FULL = 0xFFFFFFFFu;

/// compare(a, b): 0 when a is better, 1 when they are equal, 2 when b is better.
using best_first_compare = int (*)(void* a, void* b);

/// One entry: 24 bytes, capacity of them in one block.
struct best_first_node {
    void* value;
    best_first_node* next;
    best_first_node* previous;
};
static_assert(sizeof(best_first_node) == 24);

struct best_first_list {
    uint32_t count;          // entries in use
    best_first_node* nodes;  // capacity nodes
    best_first_node* used;   // first node of the used ring, null when empty
    best_first_node* free;   // first node of the free ring, null when full
    uint32_t capacity;       // number of nodes
    best_first_compare compare;
    v_allocator* allocator;  // where the nodes came from; they go back with it
};

/// Allocates capacity nodes (alignment 8) from `allocator` and links them all
/// into the free ring in index order. False (list left empty, capacity 0)
/// when the allocator cannot supply them.
bool best_first_list_init(best_first_list* list, v_allocator* allocator, uint32_t capacity, best_first_compare compare);
/// Empties the list over the nodes it already has.
void best_first_list_reset(best_first_list* list);
/// Stores value in the first free node and appends it to the used ring; the
/// node's index, or BEST_FIRST_LIST_FULL (nothing changed) when full.
uint32_t best_first_list_add(best_first_list* list, void* value);
/// Takes the entry at `index` out and returns its value. An index that is out
/// of range or not in use changes nothing and gives null.
void* best_first_list_remove(best_first_list* list, uint32_t index);
/// Takes out and returns the best value; null when empty. Among values that
/// compare equal the lowest address wins.
void* best_first_list_take_best(best_first_list* list);

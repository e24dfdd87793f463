#include "lib/jolib/util/spatial/best_first_list.h"

#include <cstdint>

#include "lib/jolib/util/containers/intrusive_ring.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

using node_ring = intrusive_ring<best_first_node, &best_first_node::next, &best_first_node::previous>;

// Values are told apart from "in use" by ring membership, not by the value:
// null is a value a caller may store.
bool in_used_ring(const best_first_list& list, const best_first_node* node)
{
    const best_first_node* p = list.used;
    if (p == nullptr) {
        return false;
    }
    do {
        if (p == node) {
            return true;
        }
        p = p->next;
    } while (p != list.used);
    return false;
}

void* unlink_used(best_first_list* list, best_first_node* node)
{
    void* const value = node->value;
    node->value = nullptr;
    node_ring::unlink(list->used, node);
    node_ring::append(list->free, node);
    --list->count;
    return value;
}

}  // namespace

bool best_first_list_init(best_first_list* list, v_allocator* allocator, uint32_t capacity, best_first_compare compare)
{
    list->count = 0;
    list->nodes = nullptr;
    list->used = nullptr;
    list->free = nullptr;
    list->capacity = 0;
    list->compare = compare;
    list->allocator = allocator;
    if (allocator == nullptr) {
        return false;
    }
    if (capacity == 0) {
        return true;
    }
    void* const block = allocator->alloc(uint64_t{capacity} * sizeof(best_first_node), 8, __FILE__, __LINE__);
    if (block == nullptr) {
        return false;
    }
    list->nodes = static_cast<best_first_node*>(block);
    list->capacity = capacity;
    best_first_list_reset(list);
    return true;
}

void best_first_list_reset(best_first_list* list)
{
    list->count = 0;
    list->used = nullptr;
    list->free = nullptr;
    for (uint32_t i = 0; i < list->capacity; ++i) {
        best_first_node* const node = &list->nodes[i];
        node->value = nullptr;
        node_ring::append(list->free, node);
    }
}

uint32_t best_first_list_add(best_first_list* list, void* value)
{
    if (list->count == list->capacity || list->free == nullptr) {
        return BEST_FIRST_LIST_FULL;
    }
    best_first_node* const node = list->free;
    node_ring::unlink(list->free, node);
    node_ring::append(list->used, node);
    node->value = value;
    ++list->count;
    return static_cast<uint32_t>(node - list->nodes);
}

void* best_first_list_remove(best_first_list* list, uint32_t index)
{
    if (index >= list->capacity) {
        return nullptr;
    }
    best_first_node* const node = &list->nodes[index];
    // Unlinking a free node as if it were used would splice the two rings
    // together; such a call is refused.
    if (!in_used_ring(*list, node)) {
        return nullptr;
    }
    return unlink_used(list, node);
}

void* best_first_list_take_best(best_first_list* list)
{
    if (list->used == nullptr) {
        return nullptr;
    }
    best_first_node* best = list->used;
    for (best_first_node* p = best->next; p != list->used; p = p->next) {
        const int r = list->compare(best->value, p->value);
        if (r == 2 || (r == 1 && reinterpret_cast<uintptr_t>(best->value) >= reinterpret_cast<uintptr_t>(p->value))) {
            best = p;
        }
    }
    return unlink_used(list, best);
}

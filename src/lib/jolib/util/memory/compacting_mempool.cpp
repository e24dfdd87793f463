#include "lib/jolib/util/memory/compacting_mempool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lib/jolib/util/containers/intrusive_ring.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/pool_poison.h"

namespace {

uint32_t offset_of(const compact_node* node)
{
    return node->offset_word.load(std::memory_order_relaxed) & COMPACT_NODE_OFFSET;
}

bool is_freed(const compact_node* node)
{
    return (node->offset_word.load(std::memory_order_relaxed) & COMPACT_NODE_FREED) != 0;
}

}  // namespace

using node_ring = intrusive_ring<compact_node, &compact_node::next, &compact_node::prev>;

compacting_mempool::compacting_mempool()
    : v_memmgr_base("Untitled Allocator", 0),
      last(nullptr),
      base(nullptr),
      data_size(0),
      top(0),
      peak(0),
      freed_count(0),
      free_nodes(nullptr),
      used_nodes(nullptr),
      node_area(0),
      alignment(1)
{
}

compacting_mempool::~compacting_mempool()
{
    pool_unpoison(base, data_size);
}

bool compacting_mempool::is_node(const compact_node* node) const
{
    const auto n = reinterpret_cast<uintptr_t>(node);
    const auto first = reinterpret_cast<uintptr_t>(m_nodes);
    return m_nodes != nullptr && n >= first && n < first + uint64_t{m_node_count} * sizeof(compact_node) &&
           (n - first) % sizeof(compact_node) == 0;
}

uint64_t compacting_mempool::node_end(const compact_node* node) const
{
    return node->next == used_nodes ? top : offset_of(node->next);
}

bool compacting_mempool::owns(const void* pointer)
{
    const auto p = reinterpret_cast<uintptr_t>(pointer);
    const auto b = reinterpret_cast<uintptr_t>(base);
    return base != nullptr && p >= b && p - b < data_size;
}

void compacting_mempool::init(void* block, uint64_t block_size, const char* pool_name, uint32_t node_count,
                              uint64_t pool_alignment, uint32_t pool_flags)
{
    os_critical_section_scope guard(lock);
    pool_unpoison(base, data_size);
    set_name(pool_name);
    flags = pool_flags;
    state = ALLOCATOR_STATE_OPEN;
    base = static_cast<uint8_t*>(block);
    top = 0;
    peak = 0;
    last = nullptr;
    freed_count = 0;
    free_nodes = nullptr;
    used_nodes = nullptr;
    alignment = pool_alignment;
    node_area = uint64_t{node_count} * sizeof(compact_node);
    m_nodes = nullptr;
    m_node_count = 0;
    data_size = 0;
    if (base == nullptr || node_area > block_size) {
        base = nullptr;  // no room for the nodes: every allocation fails
        return;
    }
    // The nodes hold atomics: their area starts on an 8-byte boundary even
    // when the block does not end on one.
    uintptr_t nodes_at = reinterpret_cast<uintptr_t>(base) + block_size - node_area;
    nodes_at &= ~uintptr_t{alignof(compact_node) - 1};
    if (nodes_at < reinterpret_cast<uintptr_t>(base)) {
        base = nullptr;
        return;
    }
    m_nodes = reinterpret_cast<compact_node*>(nodes_at);
    m_node_count = node_count;
    for (uint32_t i = 0; i < node_count; ++i) {
        compact_node* node = new (&m_nodes[i]) compact_node;
        node->offset_word.store(COMPACT_NODE_FREED, std::memory_order_relaxed);
        node->generation.store(0, std::memory_order_relaxed);
        node_ring::append(free_nodes, node);
    }
    data_size = std::min<uint64_t>(nodes_at - reinterpret_cast<uintptr_t>(base), COMPACT_NODE_OFFSET);
    pool_poison(base, data_size);
}

bool compacting_mempool::can_alloc(uint64_t bytes, uint64_t align)
{
    if (state == ALLOCATOR_STATE_LOCKED || free_nodes == nullptr) {
        return false;
    }
    const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(base) + top, align != 0 ? align : alignment);
    const uint64_t room = free_bytes();
    return gap <= room && bytes <= room - gap;
}

bool compacting_mempool::alloc_handle(compact_handle* out, uint64_t bytes, uint64_t align)
{
    if (out == nullptr || state == ALLOCATOR_STATE_LOCKED || !accepts(bytes) || free_nodes == nullptr ||
        align > alignment) {
        return false;
    }
    const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(base) + top, alignment);
    const uint64_t room = free_bytes();
    if (gap > room || bytes > room - gap) {
        return false;
    }
    last = base + top + gap;
    top += gap + bytes;
    peak = std::max(peak, top);

    compact_node* node = free_nodes;
    node_ring::unlink(free_nodes, node);
    const uint32_t generation = node->generation.load(std::memory_order_relaxed) + 1;
    node->generation.store(generation, std::memory_order_relaxed);
    node->offset_word.store(static_cast<uint32_t>(last - base), std::memory_order_release);
    node_ring::append(used_nodes, node);
    pool_unpoison(last, bytes);
    *out = {this, node, generation};
    return true;
}

void compacting_mempool::free_handle(const compact_handle& handle)
{
    os_critical_section_scope guard(lock);
    compact_node* node = handle.node;
    if (handle.pool != this || !is_node(node) || state != ALLOCATOR_STATE_OPEN || !accepts(0)) {
        return;
    }
    if (node->generation.load(std::memory_order_relaxed) != handle.generation || is_freed(node)) {
        return;  // stale or already freed
    }
    node->offset_word.fetch_or(COMPACT_NODE_FREED, std::memory_order_acq_rel);
    ++freed_count;
}

void* compacting_mempool::resolve(const compact_handle& handle) const
{
    const compact_node* node = handle.node;
    if (handle.pool != this || !is_node(node) ||
        node->generation.load(std::memory_order_relaxed) != handle.generation) {
        return nullptr;
    }
    const uint32_t word = node->offset_word.load(std::memory_order_acquire);
    if ((word & COMPACT_NODE_FREED) != 0) {
        return nullptr;
    }
    return base + (word & COMPACT_NODE_OFFSET);
}

bool compacting_mempool::release_all(const char*, int)
{
    os_critical_section_scope guard(lock);
    if (state == ALLOCATOR_STATE_LOCKED) {
        return false;
    }
    while (used_nodes != nullptr) {
        compact_node* node = used_nodes;
        node_ring::unlink(used_nodes, node);
        // Handles of released allocations resolve to null from now on.
        node->offset_word.fetch_or(COMPACT_NODE_FREED, std::memory_order_acq_rel);
        node_ring::append(free_nodes, node);
    }
    top = 0;
    freed_count = 0;
    pool_poison(base, data_size);
    return true;
}

void compacting_mempool::compact()
{
    os_critical_section_scope guard(lock);
    if (freed_count == 0 || used_nodes == nullptr) {
        return;
    }
    state = ALLOCATOR_STATE_LOCKED;
    // The moves run over live data and the alignment gaps between them.
    pool_unpoison(base, top);

    // A freed node at the top closes the last hole.
    compact_node end_node;
    end_node.offset_word.store(static_cast<uint32_t>(top) | COMPACT_NODE_FREED, std::memory_order_relaxed);
    end_node.generation.store(0, std::memory_order_relaxed);
    node_ring::append(used_nodes, &end_node);

    compact_node* hole = nullptr;  // start of the open hole (a freed node)
    uint64_t hole_size = 0;
    compact_node* node = used_nodes;
    for (;;) {
        compact_node* const next = node->next;
        if (is_freed(node)) {
            if (hole == nullptr) {
                if (node == &end_node) {
                    break;  // nothing freed after all
                }
                hole = node;
                hole_size = offset_of(next) - offset_of(node);
            } else {
                const uint64_t hole_at = offset_of(hole);
                const uint64_t from = hole_at + hole_size;
                const uint64_t to = offset_of(node);
                if (to > from) {
                    std::memmove(base + hole_at, base + from, to - from);
                }
                for (compact_node* moved = hole->next; moved != node; moved = moved->next) {
                    moved->offset_word.fetch_sub(static_cast<uint32_t>(hole_size), std::memory_order_acq_rel);
                }
                node_ring::unlink(used_nodes, hole);
                node_ring::append(free_nodes, hole);
                --freed_count;
                const uint64_t own = node == &end_node ? 0 : offset_of(next) - offset_of(node);
                node->offset_word.fetch_sub(static_cast<uint32_t>(hole_size), std::memory_order_acq_rel);
                hole_size += own;
                hole = node;
            }
        }
        if (node == &end_node) {
            break;
        }
        node = next;
    }
    node_ring::unlink(used_nodes, &end_node);
    top -= hole_size;

    // Everything but the live allocations is poisoned again.
    pool_poison(base, data_size);
    if (used_nodes != nullptr) {
        compact_node* n = used_nodes;
        do {
            pool_unpoison(base + offset_of(n), node_end(n) - offset_of(n));
            n = n->next;
        } while (n != used_nodes);
    }
    state = ALLOCATOR_STATE_OPEN;
}

bool compact_handle_alloc(compact_handle* out, compacting_mempool* pool, uint64_t bytes, uint64_t align, const char*,
                          int)
{
    if (out == nullptr) {
        return false;
    }
    if (bytes == 0) {
        *out = {};
        return true;
    }
    return pool != nullptr && pool->alloc_handle(out, bytes, align);
}

void compact_handle_free(const compact_handle& handle)
{
    if (handle.pool != nullptr && handle.node != nullptr) {
        handle.pool->free_handle(handle);
    }
}

void* compact_handle_resolve(const compact_handle& handle)
{
    return handle.pool != nullptr ? handle.pool->resolve(handle) : nullptr;
}

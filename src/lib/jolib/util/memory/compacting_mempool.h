// A pool that hands out handles instead of pointers, so that its owner can
// squeeze out the holes left by freed allocations by moving the live ones
// down. Users resolve a handle each time they use it: the address changes at
// every compaction.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/jolib/util/memory/memmgr.h"
#include "platform/os/os.h"

class compacting_mempool;

constexpr uint32_t COMPACT_NODE_FREED = 0x80000000u;  // in the offset word
constexpr uint32_t COMPACT_NODE_OFFSET = 0x7FFFFFFFu;

/// One allocation's record, 24 bytes at the end of the pool's block.
struct compact_node {
    std::atomic<uint32_t> offset_word;  // bit 31 freed, bits 0-30 offset from base
    // Raised each time the node is reused, so that a handle of an earlier
    // allocation through the same node resolves to null instead of to the
    // new data.
    std::atomic<uint32_t> generation;
    compact_node* next;
    compact_node* prev;
};
static_assert(sizeof(compact_node) == 24, "nodes are 24 bytes");

/// What users hold: {pool, node} and the node's generation when it was made.
struct compact_handle {
    compacting_mempool* pool = nullptr;
    compact_node* node = nullptr;
    uint32_t generation = 0;
};

/// Compacting pool. The owner allocates from one thread and never during
/// compact; other threads may free handles meanwhile (the lock serialises
/// init, free_handle, release_all and compact).
class compacting_mempool : public v_memmgr_base {
public:
    compacting_mempool();  // no block, "Untitled Allocator"
    ~compacting_mempool() override;

    bool is_ready() override { return base != nullptr; }
    void* get_base() override { return base; }
    bool owns(const void* pointer) override;
    uint64_t free_bytes() override { return data_size - top; }
    uint64_t used_bytes() override { return top; }
    uint64_t peak_bytes() override { return peak; }
    uint64_t total_bytes() override { return data_size; }
    bool can_alloc(uint64_t bytes, uint64_t align) override;
    void* alloc(uint64_t, uint64_t = 0, const char* = nullptr, int = 0) override { return nullptr; }
    void* resize_last(void*, uint64_t, uint64_t) override { return nullptr; }
    // Every allocation goes; their handles resolve to null.
    bool release_all(const char* file = nullptr, int line = 0) override;
    uint64_t block_size(const void*) override { return 0; }
    void free(void*, const char* = nullptr, int = 0) override {}  // freed through handles

    // Lays out `node_count` 24-byte nodes at the end of the block; the rest
    // (at most 2 GiB, the reach of a node's offset) holds the data.
    virtual void init(void* block, uint64_t block_size, const char* pool_name, uint32_t node_count,
                      uint64_t pool_alignment, uint32_t pool_flags);
    // False when locked, out of nodes or bytes, or when `align` exceeds the
    // pool's alignment.
    virtual bool alloc_handle(compact_handle* out, uint64_t bytes, uint64_t align);
    // Marks the allocation freed; its bytes come back at the next compact.
    // A handle that is stale or of another pool is ignored.
    virtual void free_handle(const compact_handle& handle);

    // Moves the live allocations down over the freed ones, in order.
    void compact();

    // The handle's data now, or null once it is freed (or stale).
    void* resolve(const compact_handle& handle) const;

    uint8_t* last;
    uint8_t* base;
    uint64_t data_size;
    uint64_t top;
    uint64_t peak;
    uint32_t freed_count;
    compact_node* free_nodes;  // ring of unused nodes
    compact_node* used_nodes;  // ring of live and freed nodes, in address order
    uint64_t node_area;        // bytes
    uint64_t alignment;
    os_critical_section lock;

private:
    bool is_node(const compact_node* node) const;
    uint64_t node_end(const compact_node* node) const;  // offset of what follows it

    compact_node* m_nodes = nullptr;
    uint32_t m_node_count = 0;
};

// A size of 0 gives the empty handle {null, null} (and true); otherwise the
// pool's alloc_handle.
bool compact_handle_alloc(compact_handle* out, compacting_mempool* pool, uint64_t bytes, uint64_t align,
                          const char* file, int line);
// Frees through the handle's pool when both parts are set.
void compact_handle_free(const compact_handle& handle);
// The handle's data, or null (empty, freed or stale handle).
void* compact_handle_resolve(const compact_handle& handle);

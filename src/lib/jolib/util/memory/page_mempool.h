// A first-fit allocator over fixed-size pages with a free list sorted by page,
// for streamed level data and renderer buffers. Runs of pages carry an 8-byte
// header in their first page: {u32 length in pages, u32 link}. In a free run
// the link is the next free run (ascending, 0xFFFFFFFF at the end); in an
// allocated run it is the alignment offset and the length carries
// PAGE_RUN_ALLOCATED, so frees of pointers that are not live allocations are
// recognised and ignored. Belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "lib/jolib/util/memory/memmgr.h"

constexpr uint32_t PAGE_RUN_NONE = 0xFFFFFFFFu;
constexpr uint32_t PAGE_RUN_ALLOCATED = 0x80000000u;  // in the length word
constexpr uint64_t PAGE_RUN_HEADER = 8;

/// Page pool.
class page_mempool : public v_memmgr_base {
public:
    page_mempool();  // empty: set it up with page_mempool_init
    page_mempool(void* block, uint64_t block_size, uint64_t bytes_per_page, const char* pool_name,
                 uint64_t default_align, uint32_t pool_flags);
    ~page_mempool() override;

    bool is_ready() override { return page_count != 0; }
    void* get_base() override { return base; }
    bool owns(const void* pointer) override;
    uint64_t free_bytes() override { return page_size * (page_count - used_pages); }
    uint64_t used_bytes() override { return used_pages * page_size; }
    uint64_t peak_bytes() override { return peak; }
    uint64_t total_bytes() override { return uint64_t{page_count} * page_size; }
    // Longest free run in bytes less its header; 0 when none, locked or damaged.
    uint64_t largest_free_block() override;
    bool can_alloc(uint64_t bytes, uint64_t align) override;
    void* alloc(uint64_t bytes, uint64_t align = 0, const char* file = nullptr, int line = 0) override;
    // Grows an allocation into the free run right after it; never shrinks.
    void* resize_last(void* pointer, uint64_t new_size, uint64_t align = 0) override;
    // Zeroes the block and makes every page one free run.
    bool release_all(const char* file = nullptr, int line = 0) override;
    // Usable bytes of a live allocation (0 for anything else).
    uint64_t block_size(const void* pointer) override;
    // Ignores null, foreign and interior pointers and double frees.
    void free(void* pointer, const char* file = nullptr, int line = 0) override;

    // Walks the pages in order, one stretch per call: a free run or the
    // allocated pages up to the next free run. False (and back to the
    // start) after the last one.
    bool next_stretch(uint32_t* length, bool* in_use);

    uint8_t* base;
    uint64_t size;
    uint64_t alignment;
    uint64_t used_pages;
    uint64_t peak;  // bytes
    uint64_t page_size;
    uint32_t page_count;
    uint32_t first_free;
    uint32_t walk_cursor;
    uint32_t walk_next_free;

private:
    friend void page_mempool_init(page_mempool*, void*, uint64_t, uint64_t, const char*, uint64_t, uint32_t);

    struct header {
        uint32_t length;
        uint32_t link;
    };
    struct placement {
        uint32_t run;         // free run it comes from
        uint32_t prev;        // free run before it, or PAGE_RUN_NONE
        uint32_t skip;        // leading pages that stay free
        uint32_t pages;       // pages taken
        uint32_t offset;      // alignment offset after the header
        uint32_t run_length;  // length of the free run
        uint32_t run_link;    // its link
    };

    header read_header(uint32_t page) const;
    void write_header(uint32_t page, header h);
    void set_link(uint32_t prev, uint32_t next);  // prev PAGE_RUN_NONE: first_free
    uint8_t* page_at(uint32_t page) const { return base + uint64_t{page} * page_size; }
    uint64_t total_bytes_const() const { return uint64_t{page_count} * page_size; }
    // The run of a live allocation, or PAGE_RUN_NONE.
    uint32_t run_of(const void* pointer, header* h) const;
    bool find_place(uint64_t bytes, uint64_t align, placement* out) const;
};

// Sets the pool up over a block the caller keeps owning. With an alignment
// above 1 the start moves forward so that the first data byte (after the
// header) is aligned. A block shorter than one page, or pages too small for
// a header, leave a pool whose every allocation fails.
void page_mempool_init(page_mempool* pool, void* block, uint64_t block_size, uint64_t bytes_per_page,
                       const char* pool_name, uint64_t default_align, uint32_t pool_flags);

#include "lib/jolib/util/memory/page_mempool.h"

#include <algorithm>
#include <cstring>

#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/pool_poison.h"

namespace {

}  // namespace

page_mempool::page_mempool()
    : v_memmgr_base("Untitled Allocator", 0),
      base(nullptr),
      size(0),
      alignment(1),
      used_pages(0),
      peak(0),
      page_size(0),
      page_count(0),
      first_free(PAGE_RUN_NONE),
      walk_cursor(0),
      walk_next_free(PAGE_RUN_NONE)
{
}

page_mempool::page_mempool(void* block, uint64_t block_size, uint64_t bytes_per_page, const char* pool_name,
                           uint64_t default_align, uint32_t pool_flags)
    : page_mempool()
{
    page_mempool_init(this, block, block_size, bytes_per_page, pool_name, default_align, pool_flags);
}

page_mempool::~page_mempool()
{
    pool_unpoison(base, size);
}

void page_mempool_init(page_mempool* pool, void* block, uint64_t block_size, uint64_t bytes_per_page,
                       const char* pool_name, uint64_t default_align, uint32_t pool_flags)
{
    pool_unpoison(pool->base, pool->size);
    auto* start = static_cast<uint8_t*>(block);
    if (start != nullptr && default_align > 1) {
        const uint64_t move = padding_to(reinterpret_cast<uintptr_t>(start) + PAGE_RUN_HEADER, default_align);
        start += std::min(move, block_size);
        block_size -= std::min(move, block_size);
    }
    pool->set_name(pool_name);
    pool->flags = pool_flags;
    pool->state = ALLOCATOR_STATE_OPEN;
    pool->base = start;
    pool->size = start != nullptr ? block_size : 0;
    pool->alignment = default_align;
    pool->used_pages = 0;
    pool->peak = 0;
    pool->page_size = bytes_per_page;
    // A page must hold its header and at least one byte; the allocated mark
    // takes the top bit of the length, which bounds the page count.
    uint64_t count = bytes_per_page > PAGE_RUN_HEADER ? pool->size / bytes_per_page : 0;
    pool->page_count = static_cast<uint32_t>(std::min<uint64_t>(count, PAGE_RUN_ALLOCATED - 1));
    pool->first_free = PAGE_RUN_NONE;
    pool->walk_cursor = 0;
    pool->walk_next_free = PAGE_RUN_NONE;
    pool->release_all();
}

page_mempool::header page_mempool::read_header(uint32_t page) const
{
    header h;
    uint8_t* at = page_at(page);
    // Headers sit in poisoned memory (they are not handed out) and may be
    // unaligned when the pool has no alignment.
    pool_unpoison(at, PAGE_RUN_HEADER);
    std::memcpy(&h, at, sizeof h);
    pool_poison(at, PAGE_RUN_HEADER);
    return h;
}

void page_mempool::write_header(uint32_t page, header h)
{
    uint8_t* at = page_at(page);
    pool_unpoison(at, PAGE_RUN_HEADER);
    std::memcpy(at, &h, sizeof h);
    pool_poison(at, PAGE_RUN_HEADER);
}

void page_mempool::set_link(uint32_t prev, uint32_t next)
{
    if (prev == PAGE_RUN_NONE) {
        first_free = next;
        return;
    }
    header h = read_header(prev);
    h.link = next;
    write_header(prev, h);
}

bool page_mempool::owns(const void* pointer)
{
    const auto p = reinterpret_cast<uintptr_t>(pointer);
    const auto b = reinterpret_cast<uintptr_t>(base);
    return base != nullptr && p >= b && p - b < size;
}

uint32_t page_mempool::run_of(const void* pointer, header* h) const
{
    if (pointer == nullptr || base == nullptr || page_count == 0) {
        return PAGE_RUN_NONE;
    }
    const auto p = reinterpret_cast<uintptr_t>(pointer);
    const auto b = reinterpret_cast<uintptr_t>(base);
    if (p < b + PAGE_RUN_HEADER || p - b >= total_bytes_const()) {
        return PAGE_RUN_NONE;
    }
    const uint64_t run = (p - b - PAGE_RUN_HEADER) / page_size;
    if (run >= page_count) {
        return PAGE_RUN_NONE;
    }
    const header at = read_header(static_cast<uint32_t>(run));
    const uint32_t length = at.length & ~PAGE_RUN_ALLOCATED;
    // Only the exact start of a live allocation matches: a second free finds
    // the mark cleared, an interior pointer a different address.
    if ((at.length & PAGE_RUN_ALLOCATED) == 0 || length == 0 || length > page_count - run || at.link >= page_size ||
        b + run * page_size + PAGE_RUN_HEADER + at.link != p) {
        return PAGE_RUN_NONE;
    }
    *h = {length, at.link};
    return static_cast<uint32_t>(run);
}

bool page_mempool::find_place(uint64_t bytes, uint64_t align, placement* out) const
{
    if (page_count == 0 || bytes > total_bytes_const()) {
        return false;
    }
    const uint64_t a = align != 0 ? align : alignment;
    uint32_t prev = PAGE_RUN_NONE;
    uint32_t run = first_free;
    while (run != PAGE_RUN_NONE) {
        if (run >= page_count) {
            return false;  // damaged link
        }
        const header h = read_header(run);
        if ((h.length & PAGE_RUN_ALLOCATED) != 0 || h.length == 0 || h.length > page_count - run) {
            return false;  // damaged header: stop rather than run off the pages
        }
        // The gap is worked out for this run's own start, so every run gives
        // an aligned result whatever the page size; whole pages of it (an
        // alignment above the page size) stay behind as a free run.
        const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(page_at(run)) + PAGE_RUN_HEADER, a);
        const uint64_t skip = gap / page_size;
        const uint64_t offset = gap % page_size;
        const uint64_t pages = steps_to_hold(bytes + offset + PAGE_RUN_HEADER, page_size);
        if (skip < h.length && pages <= h.length - skip) {
            *out = {run,
                    prev,
                    static_cast<uint32_t>(skip),
                    static_cast<uint32_t>(pages),
                    static_cast<uint32_t>(offset),
                    h.length,
                    h.link};
            return true;
        }
        if (h.link != PAGE_RUN_NONE && h.link <= run) {
            return false;  // the list must ascend
        }
        prev = run;
        run = h.link;
    }
    return false;
}

bool page_mempool::can_alloc(uint64_t bytes, uint64_t align)
{
    placement p;
    return state != ALLOCATOR_STATE_LOCKED && accepts(bytes) && find_place(bytes, align, &p);
}

void* page_mempool::alloc(uint64_t bytes, uint64_t align, const char*, int)
{
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(bytes)) {
        return nullptr;
    }
    placement p;
    if (!find_place(bytes, align, &p)) {
        return nullptr;
    }
    const uint32_t start = p.run + p.skip;
    const uint32_t candidate_length = p.run_length - p.skip;
    // What follows the taken pages in the list: the rest of the candidate,
    // or the run's old successor.
    uint32_t after = p.run_link;
    if (candidate_length > p.pages) {
        after = start + p.pages;
        write_header(after, {candidate_length - p.pages, p.run_link});
    }
    if (p.skip > 0) {
        write_header(p.run, {p.skip, after});
    } else {
        set_link(p.prev, after);
    }
    write_header(start, {p.pages | PAGE_RUN_ALLOCATED, p.offset});
    used_pages += p.pages;
    peak = std::max(peak, used_bytes());
    uint8_t* result = page_at(start) + PAGE_RUN_HEADER + p.offset;
    pool_unpoison(result, uint64_t{p.pages} * page_size - PAGE_RUN_HEADER - p.offset);
    return result;
}

void page_mempool::free(void* pointer, const char*, int)
{
    if (state == ALLOCATOR_STATE_LOCKED) {
        return;
    }
    header h;
    const uint32_t run = run_of(pointer, &h);
    if (run == PAGE_RUN_NONE) {
        return;
    }
    pool_poison(page_at(run), uint64_t{h.length} * page_size);
    used_pages -= h.length;

    // Find the free runs around it.
    uint32_t prev = PAGE_RUN_NONE;
    uint32_t next = first_free;
    while (next != PAGE_RUN_NONE && next < run) {
        if (next >= page_count) {
            return;
        }
        const header n = read_header(next);
        if (n.link != PAGE_RUN_NONE && n.link <= next) {
            return;
        }
        prev = next;
        next = n.link;
    }
    uint32_t length = h.length;
    uint32_t link = next;
    if (next != PAGE_RUN_NONE && next < page_count && run + length == next) {
        const header n = read_header(next);
        length += n.length;
        link = n.link;
        write_header(next, {0, 0});  // a stale header must not look like a run
    }
    if (prev != PAGE_RUN_NONE) {
        const header before = read_header(prev);
        if (prev + before.length == run) {
            write_header(prev, {before.length + length, link});
            write_header(run, {0, 0});
            return;
        }
    }
    write_header(run, {length, link});
    set_link(prev, run);
}

void* page_mempool::resize_last(void* pointer, uint64_t new_size, uint64_t)
{
    if (state == ALLOCATOR_STATE_LOCKED) {
        return nullptr;
    }
    header h;
    const uint32_t run = run_of(pointer, &h);
    if (run == PAGE_RUN_NONE || new_size > total_bytes_const()) {
        return nullptr;
    }
    const uint64_t pages = steps_to_hold(new_size + h.link + PAGE_RUN_HEADER, page_size);
    if (pages <= h.length) {
        return pointer;  // runs never shrink
    }
    const uint32_t follower = run + h.length;
    const uint64_t missing = pages - h.length;
    uint32_t prev = PAGE_RUN_NONE;
    uint32_t free_run = first_free;
    while (free_run != PAGE_RUN_NONE && free_run < follower) {
        if (free_run >= page_count) {
            return nullptr;
        }
        const header n = read_header(free_run);
        if (n.link != PAGE_RUN_NONE && n.link <= free_run) {
            return nullptr;
        }
        prev = free_run;
        free_run = n.link;
    }
    if (free_run != follower || follower >= page_count) {
        return nullptr;
    }
    const header f = read_header(follower);
    if (f.length < missing) {
        return nullptr;
    }
    if (f.length == missing) {
        set_link(prev, f.link);
    } else {
        const uint32_t moved = follower + static_cast<uint32_t>(missing);
        write_header(moved, {f.length - static_cast<uint32_t>(missing), f.link});
        set_link(prev, moved);
    }
    write_header(follower, {0, 0});
    write_header(run, {static_cast<uint32_t>(pages) | PAGE_RUN_ALLOCATED, h.link});
    used_pages += missing;
    peak = std::max(peak, used_bytes());
    pool_unpoison(pointer, pages * page_size - PAGE_RUN_HEADER - h.link);
    return pointer;
}

bool page_mempool::release_all(const char*, int)
{
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(0)) {
        return false;
    }
    if (base != nullptr && size != 0) {
        pool_unpoison(base, size);
        std::memset(base, 0, size);
        pool_poison(base, size);
    }
    used_pages = 0;
    walk_cursor = 0;
    walk_next_free = PAGE_RUN_NONE;
    if (page_count == 0) {
        first_free = PAGE_RUN_NONE;
        return true;
    }
    write_header(0, {page_count, PAGE_RUN_NONE});
    first_free = 0;
    return true;
}

uint64_t page_mempool::block_size(const void* pointer)
{
    header h;
    if (run_of(pointer, &h) == PAGE_RUN_NONE) {
        return 0;
    }
    return uint64_t{h.length} * page_size - (h.link + PAGE_RUN_HEADER);
}

uint64_t page_mempool::largest_free_block()
{
    if (state == ALLOCATOR_STATE_LOCKED) {
        return 0;
    }
    uint32_t longest = 0;
    uint32_t run = first_free;
    while (run != PAGE_RUN_NONE) {
        if (run >= page_count) {
            return 0;
        }
        const header h = read_header(run);
        if ((h.length & PAGE_RUN_ALLOCATED) != 0 || h.length == 0 || h.length > page_count - run ||
            (h.link != PAGE_RUN_NONE && h.link <= run)) {
            return 0;
        }
        longest = std::max(longest, h.length);
        run = h.link;
    }
    return longest == 0 ? 0 : uint64_t{longest} * page_size - PAGE_RUN_HEADER;
}

bool page_mempool::next_stretch(uint32_t* length, bool* in_use)
{
    if (walk_cursor >= page_count) {
        walk_cursor = 0;
        walk_next_free = PAGE_RUN_NONE;
        return false;
    }
    if (walk_cursor == 0) {
        walk_next_free = first_free;
    }
    uint32_t stretch;
    if (walk_cursor == walk_next_free) {
        const header h = read_header(walk_cursor);
        stretch = h.length;
        *in_use = false;
        walk_next_free = h.link;
    } else {
        const uint32_t end =
            (walk_next_free != PAGE_RUN_NONE && walk_next_free > walk_cursor) ? walk_next_free : page_count;
        stretch = end - walk_cursor;
        *in_use = true;
    }
    if (stretch == 0 || stretch > page_count - walk_cursor) {
        walk_cursor = 0;  // damaged: end the walk
        walk_next_free = PAGE_RUN_NONE;
        return false;
    }
    *length = stretch;
    walk_cursor += stretch;
    return true;
}

#include "lib/lualib/lua_scripts/script_heap.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/pool_poison.h"
#include "platform/os/os.h"

// Chunks are whole granules of 64 bytes. A chunk is described by the side
// table entry of its first granule (size in granules, in-use bit); a free
// chunk also records its size at its last granule, so that a freed
// neighbour finds it, and sits on a doubly linked bin list. The region is
// obtained from its start upwards in steps of 4 KiB; the top chunk is the
// obtained space above the highest chunk. Free neighbours are always
// coalesced, and a free chunk that reaches the top joins it.

namespace {

constexpr uint64_t GRANULE = SCRIPT_HEAP_ALIGNMENT;
constexpr uint64_t GROW_STEP = 4096;
constexpr uint32_t NO_CHUNK = 0xFFFFFFFFu;
constexpr uint32_t IN_USE = 0x80000000u;
constexpr uint32_t FAST = 0x40000000u;  // with IN_USE: freed into a fast list
constexpr uint32_t SIZE_MASK = 0x3FFFFFFFu;
constexpr uint64_t REGION_MAX = 0xFFFFFFFFu;  // requested sizes are kept in 32 bits
// Freed chunks of up to this many granules wait in a fast list without
// coalescing, ready for the next request of their size (scripts make and
// drop small objects all the time); they are coalesced when a request finds
// nothing else before the region would grow.
constexpr uint32_t FAST_MAX = 4;
// Sizes 1..64 granules have a bin each; larger ones share a bin per power of two.
constexpr uint32_t EXACT_BINS = 64;
constexpr uint32_t BIN_COUNT = 128;

struct granule_info {
    uint32_t head;  // at a chunk's first granule: size | IN_USE
    uint32_t tail;  // at a free chunk's last granule: its size, else 0
    uint32_t next;  // free chunk: bin links; chunk in use: requested bytes
    uint32_t prev;
};

struct heap_state {
    uint8_t* base = nullptr;
    uint64_t region_size = 0;
    uint32_t granules = 0;  // usable granules of the region
    granule_info* info = nullptr;
    uint32_t obtained = 0;  // granules obtained from the region
    uint32_t top = 0;       // first granule of the top chunk
    uint32_t bins[BIN_COUNT];
    uint64_t binmap[BIN_COUNT / 64];
    uint64_t free_granules = 0;   // in bins, not counting the top
    uint32_t fast[FAST_MAX + 1];  // fast lists by size, linked through `next`
    uint64_t fast_granules = 0;
    uint64_t peak_used = 0;
};

// The heap lock. Held for a few hundred instructions at most and never
// taken twice by one thread, so a spin lock serves: a blocking mutex costs
// more than the allocation itself. Ready at static initialisation.
class heap_lock {
public:
    void enter()
    {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            while (m_held.load(std::memory_order_relaxed)) {
                os_cpu_pause();
            }
        }
    }
    void leave() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

class heap_lock_scope {
public:
    explicit heap_lock_scope(heap_lock& lock) : m_lock(lock) { m_lock.enter(); }
    ~heap_lock_scope() { m_lock.leave(); }
    heap_lock_scope(const heap_lock_scope&) = delete;
    heap_lock_scope& operator=(const heap_lock_scope&) = delete;

private:
    heap_lock& m_lock;
};

constinit heap_lock g_lock;
heap_state g_heap;

uint32_t bin_of(uint32_t size)
{
    if (size <= EXACT_BINS) {
        return size - 1;
    }
    return EXACT_BINS + static_cast<uint32_t>(31 - __builtin_clz(size)) - 6;
}

void bin_insert(uint32_t chunk, uint32_t size)
{
    heap_state& h = g_heap;
    const uint32_t bin = bin_of(size);
    h.info[chunk].head = size;
    h.info[chunk + size - 1].tail = size;
    h.info[chunk].prev = NO_CHUNK;
    h.info[chunk].next = h.bins[bin];
    if (h.bins[bin] != NO_CHUNK) {
        h.info[h.bins[bin]].prev = chunk;
    }
    h.bins[bin] = chunk;
    h.binmap[bin / 64] |= uint64_t{1} << (bin % 64);
    h.free_granules += size;
}

void bin_unlink(uint32_t chunk)
{
    heap_state& h = g_heap;
    const uint32_t size = h.info[chunk].head & SIZE_MASK;
    const uint32_t bin = bin_of(size);
    const granule_info& c = h.info[chunk];
    if (c.prev != NO_CHUNK) {
        h.info[c.prev].next = c.next;
    } else {
        h.bins[bin] = c.next;
        if (c.next == NO_CHUNK) {
            h.binmap[bin / 64] &= ~(uint64_t{1} << (bin % 64));
        }
    }
    if (c.next != NO_CHUNK) {
        h.info[c.next].prev = c.prev;
    }
    h.info[chunk + size - 1].tail = 0;
    h.free_granules -= size;
}

void mark_in_use(uint32_t chunk, uint32_t size, uint64_t bytes)
{
    g_heap.info[chunk].head = size | IN_USE;
    g_heap.info[chunk].next = static_cast<uint32_t>(bytes);
    g_heap.info[chunk + size - 1].tail = 0;
}

uint8_t* address_of(uint32_t chunk)
{
    return g_heap.base + uint64_t{chunk} * GRANULE;
}

void note_usage()
{
    const uint64_t used = (uint64_t{g_heap.top} - g_heap.free_granules - g_heap.fast_granules) * GRANULE;
    if (used > g_heap.peak_used) {
        g_heap.peak_used = used;
    }
}

// Frees [chunk, chunk + size): coalesces with free neighbours and the top.
void release_chunk(uint32_t chunk, uint32_t size)
{
    heap_state& h = g_heap;
    if (chunk > 0 && h.info[chunk - 1].tail != 0) {
        const uint32_t before = h.info[chunk - 1].tail;
        bin_unlink(chunk - before);
        h.info[chunk].head = 0;
        chunk -= before;
        size += before;
    }
    const uint32_t after = chunk + size;
    if (after == h.top) {
        h.info[chunk].head = 0;
        h.top = chunk;
        return;
    }
    if ((h.info[after].head & IN_USE) == 0) {
        const uint32_t after_size = h.info[after].head;
        bin_unlink(after);
        h.info[after].head = 0;
        size += after_size;
    }
    bin_insert(chunk, size);
}

// Coalesces every chunk of the fast lists into the bins and the top.
void consolidate()
{
    heap_state& h = g_heap;
    for (uint32_t size = 1; size <= FAST_MAX; ++size) {
        uint32_t chunk = h.fast[size];
        h.fast[size] = NO_CHUNK;
        while (chunk != NO_CHUNK) {
            const uint32_t next = h.info[chunk].next;
            h.info[chunk].head = size | IN_USE;
            release_chunk(chunk, size);
            chunk = next;
        }
    }
    h.fast_granules = 0;
}

// Makes the top at least `size` granules, obtaining more of the region.
bool grow_top(uint32_t size)
{
    heap_state& h = g_heap;
    const uint32_t have = h.obtained - h.top;
    if (have >= size) {
        return true;
    }
    const uint64_t need = uint64_t{size - have} * GRANULE;
    uint64_t step = (need + GROW_STEP - 1) / GROW_STEP * GROW_STEP / GRANULE;
    const uint64_t left = h.granules - h.obtained;
    if (step > left) {
        step = left;
    }
    if (step < size - have) {
        return false;
    }
    uint8_t* fresh = address_of(h.obtained);
    pool_unpoison(fresh, step * GRANULE);
    std::memset(fresh, 0, step * GRANULE);
    pool_poison(fresh, step * GRANULE);
    h.obtained += static_cast<uint32_t>(step);
    return true;
}

// The smallest free chunk of at least `size` granules, unlinked; NO_CHUNK when none.
uint32_t take_from_bins(uint32_t size)
{
    heap_state& h = g_heap;
    uint32_t bin = bin_of(size);
    if (bin >= EXACT_BINS) {
        // Shared bin: best fit among its chunks.
        uint32_t best = NO_CHUNK;
        uint32_t best_size = 0;
        for (uint32_t c = h.bins[bin]; c != NO_CHUNK; c = h.info[c].next) {
            const uint32_t s = h.info[c].head;
            if (s >= size && (best == NO_CHUNK || s < best_size)) {
                best = c;
                best_size = s;
            }
        }
        if (best != NO_CHUNK) {
            bin_unlink(best);
            return best;
        }
        ++bin;
    } else if (h.bins[bin] != NO_CHUNK) {
        const uint32_t c = h.bins[bin];
        bin_unlink(c);
        return c;
    } else {
        ++bin;
    }
    // Any chunk of a higher bin is large enough.
    for (uint32_t word = bin / 64; word < BIN_COUNT / 64; ++word) {
        uint64_t bits = h.binmap[word];
        if (word == bin / 64) {
            bits &= ~uint64_t{0} << (bin % 64);
        }
        if (bits != 0) {
            const uint32_t found = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
            const uint32_t c = h.bins[found];
            bin_unlink(c);
            return c;
        }
    }
    return NO_CHUNK;
}

// Granules for a request; 0 when it can never fit the region.
uint32_t granules_for(uint64_t bytes)
{
    if (bytes > g_heap.region_size) {
        return 0;
    }
    const uint64_t g = bytes == 0 ? 1 : (bytes + GRANULE - 1) / GRANULE;
    return static_cast<uint32_t>(g);
}

void* alloc_locked(uint64_t bytes)
{
    heap_state& h = g_heap;
    const uint32_t size = granules_for(bytes);
    if (size == 0 || h.info == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    if (size <= FAST_MAX && h.fast[size] != NO_CHUNK) {
        const uint32_t chunk = h.fast[size];
        h.fast[size] = h.info[chunk].next;
        h.fast_granules -= size;
        mark_in_use(chunk, size, bytes);
        uint8_t* block = address_of(chunk);
        pool_unpoison(block, bytes);
        return block;
    }
    uint32_t chunk = take_from_bins(size);
    if (chunk == NO_CHUNK && h.obtained - h.top < size && h.fast_granules != 0) {
        // Before the region grows: what the fast lists hold may serve.
        consolidate();
        chunk = take_from_bins(size);
    }
    if (chunk != NO_CHUNK) {
        const uint32_t have = h.info[chunk].head & SIZE_MASK;
        if (have > size) {
            // The rest cannot touch another free chunk or the top: free
            // chunks are coalesced, so this one's neighbours are in use.
            bin_insert(chunk + size, have - size);
        }
    } else {
        if (!grow_top(size)) {
            errno = ENOMEM;
            return nullptr;
        }
        chunk = h.top;
        h.top += size;
    }
    mark_in_use(chunk, size, bytes);
    note_usage();
    uint8_t* block = address_of(chunk);
    pool_unpoison(block, bytes);
    return block;
}

uint32_t chunk_of(const void* block)
{
    const heap_state& h = g_heap;
    const auto* p = static_cast<const uint8_t*>(block);
    if (h.info == nullptr || p < h.base || p >= h.base + uint64_t{h.top} * GRANULE || (p - h.base) % GRANULE != 0) {
        return NO_CHUNK;
    }
    const uint32_t chunk = static_cast<uint32_t>((p - h.base) / GRANULE);
    return (h.info[chunk].head & (IN_USE | FAST)) == IN_USE ? chunk : NO_CHUNK;
}

void free_locked(void* block)
{
    const uint32_t chunk = chunk_of(block);
    if (chunk == NO_CHUNK) {
        return;  // not a block of this heap (or freed already): nothing to do
    }
    heap_state& h = g_heap;
    const uint32_t size = h.info[chunk].head & SIZE_MASK;
    pool_poison(block, uint64_t{size} * GRANULE);
    if (size <= FAST_MAX) {
        h.info[chunk].head = size | IN_USE | FAST;
        h.info[chunk].next = h.fast[size];
        h.fast[size] = chunk;
        h.fast_granules += size;
        return;
    }
    release_chunk(chunk, size);
}

void* realloc_locked(void* block, uint64_t bytes)
{
    heap_state& h = g_heap;
    const uint32_t chunk = chunk_of(block);
    if (chunk == NO_CHUNK) {
        errno = ENOMEM;
        return nullptr;
    }
    const uint32_t size = h.info[chunk].head & SIZE_MASK;
    const uint64_t old_bytes = h.info[chunk].next;
    const uint32_t want = granules_for(bytes);
    auto* p = static_cast<uint8_t*>(block);
    if (want != 0 && want <= size) {
        // In place; the rest (if any) goes back and coalesces.
        mark_in_use(chunk, want, bytes);
        pool_poison(p, uint64_t{size} * GRANULE);
        pool_unpoison(p, bytes);
        if (want < size) {
            release_chunk(chunk + want, size - want);
        }
        return block;
    }
    if (want != 0) {
        const uint32_t after = chunk + size;
        if (after == h.top && grow_top(want - size)) {
            h.top = chunk + want;
            mark_in_use(chunk, want, bytes);
            note_usage();
            pool_unpoison(p, bytes);
            return block;
        }
        if (after < h.top && (h.info[after].head & IN_USE) == 0 && size + h.info[after].head >= want) {
            const uint32_t joined = size + h.info[after].head;
            bin_unlink(after);
            h.info[after].head = 0;
            mark_in_use(chunk, want, bytes);
            if (joined > want) {
                bin_insert(chunk + want, joined - want);
            }
            note_usage();
            pool_unpoison(p, bytes);
            return block;
        }
    }
    void* moved = alloc_locked(bytes);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, old_bytes < bytes ? old_bytes : bytes);
    free_locked(block);
    return moved;
}

}  // namespace

bool script_heap_set_region(void* base, uint64_t size)
{
    if (base == nullptr && size != 0) {
        return true;
    }
    heap_lock_scope scope(g_lock);
    heap_state& h = g_heap;
    if (h.base != nullptr) {
        pool_unpoison(h.base, uint64_t{h.granules} * GRANULE);
    }
    heap_free_locked(h.info);
    h = heap_state{};
    if (base == nullptr) {
        return true;
    }
    // Requested sizes are kept in 32 bits: the region stays below 4 GiB.
    if (size > REGION_MAX) {
        size = REGION_MAX;
    }
    const auto start = reinterpret_cast<uintptr_t>(base);
    const uint64_t skip = (GRANULE - start % GRANULE) % GRANULE;
    const uint64_t granules = size > skip ? (size - skip) / GRANULE : 0;
    if (granules == 0) {
        return true;
    }
    h.info = static_cast<granule_info*>(heap_alloc_locked(granules * sizeof(granule_info), 0));
    if (h.info == nullptr) {
        return false;
    }
    std::memset(h.info, 0, granules * sizeof(granule_info));
    h.base = static_cast<uint8_t*>(base) + skip;
    h.region_size = size;
    h.granules = static_cast<uint32_t>(granules);
    for (uint32_t& b : h.bins) {
        b = NO_CHUNK;
    }
    for (uint32_t& f : h.fast) {
        f = NO_CHUNK;
    }
    pool_poison(h.base, granules * GRANULE);
    return true;
}

void* script_heap_alloc(uint64_t size)
{
    heap_lock_scope scope(g_lock);
    return alloc_locked(size);
}

void* script_heap_realloc(void* block, uint64_t size, uint32_t)
{
    heap_lock_scope scope(g_lock);
    if (block == nullptr) {
        return alloc_locked(size);
    }
    if (size == 0) {
        free_locked(block);
        return nullptr;
    }
    return realloc_locked(block, size);
}

void script_heap_free(void* block)
{
    if (block == nullptr) {
        return;
    }
    heap_lock_scope scope(g_lock);
    free_locked(block);
}

uint64_t script_heap_used()
{
    heap_lock_scope scope(g_lock);
    return (uint64_t{g_heap.top} - g_heap.free_granules - g_heap.fast_granules) * GRANULE;
}

uint64_t script_heap_budget()
{
    heap_lock_scope scope(g_lock);
    return g_heap.region_size;
}

uint64_t script_heap_obtained()
{
    heap_lock_scope scope(g_lock);
    return uint64_t{g_heap.obtained} * GRANULE;
}

uint64_t script_heap_peak_used()
{
    heap_lock_scope scope(g_lock);
    return g_heap.peak_used;
}

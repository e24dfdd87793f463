// The counting allocator under every simulation allocation. Each block has a
// small header before it holding the start of the raw allocation and the
// payload size, so that frees can be counted without a table.

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib/jolib/util/memory/bytes.h"
#include "platform/physics/physics.h"

namespace {

std::atomic<size_t> g_in_use{0};
std::atomic<size_t> g_peak{0};
std::atomic<size_t> g_soft_limit{0};
std::once_flag g_installed;

struct block_header {
    void* raw;
    size_t size;
};

void* counted_alloc(size_t size, int alignment)
{
    size_t const align = alignment < 16 ? 16 : static_cast<size_t>(alignment);
    // Room for the header in front of an aligned payload.
    size_t const front = round_up(sizeof(block_header), align);
    void* const raw = std::malloc(size + front + align);
    if (raw == nullptr) {
        return nullptr;
    }
    uintptr_t const base = reinterpret_cast<uintptr_t>(raw) + front;
    uintptr_t const user = align_up(base, align);
    block_header const header{raw, size};
    std::memcpy(reinterpret_cast<void*>(user - sizeof(block_header)), &header, sizeof(header));
    size_t const now = g_in_use.fetch_add(size) + size;
    size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<void*>(user);
}

void counted_free(void* p)
{
    if (p == nullptr) {
        return;
    }
    block_header header;
    std::memcpy(&header, static_cast<char*>(p) - sizeof(block_header), sizeof(header));
    g_in_use.fetch_sub(header.size);
    std::free(header.raw);
}

void* counted_alloc_unaligned(size_t size)
{
    return counted_alloc(size, 16);
}

}  // namespace

void physics_memory_init()
{
    // Installed once and never removed: a block made under one allocator
    // must be freed by the same one, and the simulation keeps some blocks
    // for the life of the process.
    std::call_once(g_installed, [] {
        btAlignedAllocSetCustomAligned(counted_alloc, counted_free);
        btAlignedAllocSetCustom(counted_alloc_unaligned, counted_free);
    });
}

size_t physics_memory_in_use()
{
    return g_in_use.load();
}

size_t physics_memory_peak()
{
    return g_peak.load();
}

void physics_memory_set_soft_limit(size_t bytes)
{
    g_soft_limit.store(bytes);
}

size_t physics_memory_available()
{
    size_t const limit = g_soft_limit.load();
    size_t const used = g_in_use.load();
    return limit > used ? limit - used : 0;
}

bool physics_memory_over_soft_limit()
{
    size_t const limit = g_soft_limit.load();
    return limit != 0 && g_in_use.load() > limit;
}

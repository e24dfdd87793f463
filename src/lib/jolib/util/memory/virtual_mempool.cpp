#include "lib/jolib/util/memory/virtual_mempool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/pool_poison.h"

namespace {

}  // namespace

// ---- virtual_mempool ----

virtual_mempool::virtual_mempool()
    : v_mempool_base("Untitled Pool"), committed(0), managed(0), zero_fill(0), manager(nullptr)
{
}

virtual_mempool::virtual_mempool(virtual_pool_manager* owner, const char* pool_name, uint64_t pool_size,
                                 uint64_t granule, uint64_t default_align, bool zero)
    : virtual_mempool()
{
    virtual_mempool::setup(owner, pool_name, pool_size, granule, default_align, zero);
}

virtual_mempool::~virtual_mempool()
{
    virtual_mempool::reset();
}

void virtual_mempool::zero_range(uint64_t from, uint64_t to)
{
    to = std::min(to, m_block_bytes);
    if (base == nullptr || from >= to) {
        return;
    }
    // Everything above the top is poisoned; open it just for the write.
    pool_unpoison(base + from, to - from);
    std::memset(base + from, 0, to - from);
    pool_poison(base + from, to - from);
}

bool virtual_mempool::commit(uint64_t new_top)
{
    const uint64_t r = round_up(new_top, VIRTUAL_POOL_PAGE);
    if (r <= committed) {
        return true;
    }
    const uint64_t pages = (r - committed) / VIRTUAL_POOL_PAGE;
    if (manager != nullptr) {
        manager->take_pages(pages);
    }
    if (base == nullptr) {
        if (manager != nullptr) {
            manager->give_pages(pages);
        }
        return false;
    }
    // The page count may reach past a block with a finer granule; the write
    // stops at the block's end.
    if (zero_fill) {
        zero_range(committed, r);
    }
    committed = r;
    return true;
}

void virtual_mempool::decommit()
{
    const uint64_t r = round_up(top, VIRTUAL_POOL_PAGE);
    if (r < committed) {
        if (manager != nullptr) {
            manager->give_pages((committed - r) / VIRTUAL_POOL_PAGE);
        }
        committed = r;
    }
    if (zero_fill) {
        zero_range(top, committed);
    }
}

void* virtual_mempool::alloc(uint64_t bytes, uint64_t align, const char*, int)
{
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(bytes) || ((flags & ALLOCATOR_FLAG_SINGLE) && top != 0)) {
        return nullptr;
    }
    if (bytes == 0) {
        return ALLOCATOR_EMPTY_ALLOC;
    }
    const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(base) + top, align != 0 ? align : alignment);
    const uint64_t room = size - top;
    if (gap > room || bytes > room - gap) {
        return nullptr;
    }
    const uint64_t t = top + gap + bytes;
    if (t > committed && !commit(t)) {
        return nullptr;
    }
    last = base + top + gap;
    top = t;
    peak = std::max(peak, t);
    pool_unpoison(last, bytes);
    guard_above_top();
    return last;
}

void* virtual_mempool::resize_last(void* pointer, uint64_t new_size, uint64_t align)
{
    uint64_t t = 0;
    if (!resize_target(pointer, new_size, align, &t)) {
        return nullptr;
    }
    if (t > committed && !commit(t)) {
        return nullptr;
    }
    if (t < top) {
        // Shrinking hands those bytes back: keep "every byte handed out is
        // zero" true for the next allocation.
        pool_poison(base + t, top - t);
        if (zero_fill) {
            zero_range(t, top);
        }
    } else {
        pool_unpoison(last, new_size);
    }
    top = t;
    guard_above_top();
    return pointer;
}

bool virtual_mempool::release_to(uint64_t offset, const char*, int)
{
    uint64_t new_top = 0;
    if (!release_target(offset, &new_top)) {
        return false;
    }
    // Going back up (to a mark above the top) must count those pages again.
    // The mark stays where it was.
    if (new_top > committed && !commit(new_top)) {
        return false;
    }
    move_top(new_top);
    decommit();
    return true;
}

void virtual_mempool::reset(const char* file, int line)
{
    if (base != nullptr) {
        state = ALLOCATOR_STATE_OPEN;
        release_to(0, file, line);
        pool_unpoison(base, m_block_bytes);
        if (m_owns_block) {
            heap_free_locked(base);
        }
    }
    // Pages still counted (a block-less pool never holds any) go back too.
    if (manager != nullptr && committed != 0) {
        manager->give_pages(committed / VIRTUAL_POOL_PAGE);
    }
    committed = 0;
    base = nullptr;
    last = nullptr;
    size = 0;
    m_block_bytes = 0;
    m_owns_block = false;
    top = 0;
    mark = 0;
    peak = 0;
    alignment = 1;
    detach();
}

void virtual_mempool::init(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                           uint32_t pool_flags)
{
    reset();
    v_mempool_base::init(block, block_size, pool_name, default_align, pool_flags | ALLOCATOR_FLAG_VIRTUAL);
    m_block_bytes = size;
    m_owns_block = false;
}

void virtual_mempool::setup(virtual_pool_manager* owner, const char* pool_name, uint64_t pool_size, uint64_t granule,
                            uint64_t default_align, bool zero)
{
    reset();
    if (owner != nullptr && !attach(owner, &pool_size)) {
        return;
    }
    const uint64_t g = granule != 0 ? granule : VIRTUAL_POOL_PAGE;
    if (pool_size > UINT64_MAX - g) {
        detach();
        return;
    }
    const uint64_t raised = round_up(pool_size, g);
    if (manager != nullptr) {
        bool too_large;
        {
            os_critical_section_scope lock(manager->page_lock);  // the capacity grows under it
            too_large = manager->capacity < raised;
        }
        if (too_large) {
            detach();
            return;
        }
    }
    void* block = heap_alloc_locked(raised, default_align);
    if (block == nullptr) {
        return;
    }
    committed = 0;
    zero_fill = zero ? 1 : 0;
    set_name(pool_name != nullptr ? pool_name : "Untitled Virtual");
    flags = ALLOCATOR_FLAG_VIRTUAL;
    state = ALLOCATOR_STATE_OPEN;
    base = static_cast<uint8_t*>(block);
    m_block_bytes = raised;
    m_owns_block = true;
    size = pool_size;
    alignment = default_align;
    top = 0;
    mark = 0;
    peak = 0;
    last = nullptr;
    poison_fresh_block();
}

bool virtual_mempool::attach(virtual_pool_manager* owner, uint64_t* pool_size)
{
    if (owner == nullptr || manager != nullptr || !owner->register_pool(this, pool_size)) {
        return false;
    }
    manager = owner;
    return true;
}

bool virtual_mempool::detach()
{
    if (manager == nullptr || !manager->unregister_pool(this)) {
        return false;
    }
    manager = nullptr;
    return true;
}

// ---- virtual_pool_manager ----

virtual_pool_manager::virtual_pool_manager(const char* manager_name, uint64_t budget_bytes)
    : capacity(0), total_pages(0), free_pages(0), peak(0), attached(0)
{
    size_t n = 0;
    while (manager_name != nullptr && n < VIRTUAL_POOL_MANAGER_NAME_SIZE - 1 && manager_name[n] != '\0') {
        ++n;
    }
    if (n != 0) {
        std::memcpy(name, manager_name, n);
    }
    name[n] = '\0';
    capacity = round_up(budget_bytes, VIRTUAL_POOL_PAGE);
    total_pages = static_cast<uint32_t>(capacity / VIRTUAL_POOL_PAGE);
    free_pages = total_pages;
    for (slot& s : m_slots) {
        s.pool.managed = 1;
        s.pool.set_name("empty pool");
        slot_ring::append(m_free_ring, &s);
    }
}

virtual_pool_manager::~virtual_pool_manager()
{
    os_critical_section_scope lock(list_lock);
    while (m_used_ring != nullptr) {
        slot* s = m_used_ring;
        slot_ring::unlink(m_used_ring, s);
        s->lent = false;
        s->pool.reset();
        s->pool.set_name("empty pool");
        slot_ring::append(m_free_ring, s);
    }
    // Pools of other owners may outlive the manager: they stop counting.
    while (m_attached_head != nullptr) {
        virtual_mempool* p = m_attached_head;
        m_attached_head = p->m_attached_next;
        p->m_attached_prev = p->m_attached_next = nullptr;
        p->manager = nullptr;
    }
    attached = 0;
}

virtual_mempool* virtual_pool_manager::pool_manager_get_pool(const char* pool_name, uint64_t pool_size)
{
    os_critical_section_scope lock(list_lock);
    slot* s = m_free_ring;
    if (s == nullptr) {
        return nullptr;
    }
    slot_ring::unlink(m_free_ring, s);
    slot_ring::append(m_used_ring, s);
    s->lent = true;
    s->pool.setup(this, pool_name, pool_size, 0, 16, false);
    return &s->pool;
}

bool virtual_pool_manager::pool_manager_release_pool(virtual_mempool* pool)
{
    if (pool == nullptr) {
        return false;
    }
    os_critical_section_scope lock(list_lock);
    // Only this manager's lent pools: unlinking anything else would tear
    // both rings apart.
    slot* found = nullptr;
    for (slot& s : m_slots) {
        if (&s.pool == pool) {
            found = &s;
            break;
        }
    }
    if (found == nullptr || !found->lent) {
        return false;
    }
    slot_ring::unlink(m_used_ring, found);
    slot_ring::append(m_free_ring, found);
    found->lent = false;
    found->pool.reset();
    found->pool.set_name("empty pool");
    return true;
}

bool virtual_pool_manager::take_pages(uint64_t count)
{
    os_critical_section_scope lock(page_lock);
    if (count > free_pages) {
        const uint64_t missing = count - free_pages;
        total_pages += static_cast<uint32_t>(missing);
        capacity += missing * VIRTUAL_POOL_PAGE;
        free_pages = 0;
    } else {
        free_pages -= static_cast<uint32_t>(count);
    }
    peak = std::max(peak, capacity - uint64_t{free_pages} * VIRTUAL_POOL_PAGE);
    return true;
}

bool virtual_pool_manager::give_pages(uint64_t count)
{
    os_critical_section_scope lock(page_lock);
    if (uint64_t{free_pages} + count > total_pages) {
        free_pages = total_pages;  // more given back than taken: keep the counts sane
        return false;
    }
    free_pages += static_cast<uint32_t>(count);
    return true;
}

bool virtual_pool_manager::register_pool(virtual_mempool* pool, uint64_t* pool_size)
{
    os_critical_section_scope lock(list_lock);
    ++attached;
    if (pool_size != nullptr && *pool_size == 0) {
        *pool_size = VIRTUAL_POOL_DEFAULT_SIZE;
    }
    pool->m_attached_prev = nullptr;
    pool->m_attached_next = m_attached_head;
    if (m_attached_head != nullptr) {
        m_attached_head->m_attached_prev = pool;
    }
    m_attached_head = pool;
    return true;
}

bool virtual_pool_manager::unregister_pool(virtual_mempool* pool)
{
    os_critical_section_scope lock(list_lock);
    if (attached == 0) {
        return false;
    }
    --attached;
    if (pool->m_attached_prev != nullptr) {
        pool->m_attached_prev->m_attached_next = pool->m_attached_next;
    } else if (m_attached_head == pool) {
        m_attached_head = pool->m_attached_next;
    }
    if (pool->m_attached_next != nullptr) {
        pool->m_attached_next->m_attached_prev = pool->m_attached_prev;
    }
    pool->m_attached_prev = pool->m_attached_next = nullptr;
    return true;
}

virtual_pool_manager* common_page_pool()
{
    alignas(virtual_pool_manager) static unsigned char storage[sizeof(virtual_pool_manager)];
    static virtual_pool_manager* const manager = new (storage) virtual_pool_manager("common page pool", 671088640);
    return manager;
}

namespace {
// Created at program start, before main initialisation hands it out.
[[maybe_unused]] virtual_pool_manager* const g_common_page_pool_at_start = common_page_pool();
}  // namespace

#include "lib/jolib/bmpman/bmpman.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/os/os.h"

namespace {

// Text room per free slot in the name table given at set-up, and the room
// for names that the pool allows the table to grow to.
constexpr uint64_t k_text_per_name = 24;
constexpr uint64_t k_text_room_per_name = 64;

// Bytes of every text block a name table takes while its text grows from
// `start` to at least `target` (each growth adds the smaller of the start
// size and the core library's cap, and leaves the old block behind).
uint64_t text_room(uint64_t start, uint64_t target)
{
    const uint64_t cap = jolib_get_settings().string_table_text_capacity;
    const uint64_t step = start < cap ? start : cap;
    uint64_t size = start;
    uint64_t total = start;
    while (size < target && step > 0) {
        size += step;
        total += size;
    }
    return total;
}

peg_entry* entry_next(const peg_entry* e)
{
    peg_entry* p = nullptr;
    std::memcpy(&p, e->runtime + PEG_RUNTIME_NEXT, sizeof p);
    return p;
}

peg_entry* entry_prev(const peg_entry* e)
{
    peg_entry* p = nullptr;
    std::memcpy(&p, e->runtime + PEG_RUNTIME_PREV, sizeof p);
    return p;
}

void set_next(peg_entry* e, peg_entry* next)
{
    std::memcpy(e->runtime + PEG_RUNTIME_NEXT, &next, sizeof next);
}

void set_prev(peg_entry* e, peg_entry* prev)
{
    std::memcpy(e->runtime + PEG_RUNTIME_PREV, &prev, sizeof prev);
}

struct bmpman_state {
    os_critical_section lock;
    bmpman_slot* slots = nullptr;
    int32_t capacity = 0;
    std::atomic<int32_t> used{0};
    int32_t startup_mark = 0;
    bool starting = false;  // names go to the first table until start-up is done

    void* pool_block = nullptr;
    mempool* pool = nullptr;
    alignas(mempool) unsigned char pool_storage[sizeof(mempool)];
    // Both name tables live in `pool`; made at set-up, gone at shutdown.
    string_hash_table* names = nullptr;
    string_hash_table* extra_names = nullptr;
    alignas(string_hash_table) unsigned char names_storage[sizeof(string_hash_table)];
    alignas(string_hash_table) unsigned char extra_names_storage[sizeof(string_hash_table)];

    int32_t placeholder = BMPMAN_NO_HANDLE;
    bmpman_slot placeholder_slot{};
    peg_entry* placeholder_entry = nullptr;

    bmpman_hooks hooks{};
    std::atomic<uint32_t (*)()> clock{nullptr};
};

bmpman_state g_bmp;

uint32_t frame_timer_clock()
{
    return static_cast<uint32_t>(frame_timer().real_ms);
}

bool ready()
{
    return g_bmp.slots != nullptr;
}

int32_t used_count()
{
    return g_bmp.used.load(std::memory_order_acquire);
}

int32_t find_name(const char* name)
{
    const int32_t first = string_hash_table_find_value(g_bmp.names, name);
    if (first >= 0) {
        return first;
    }
    return string_hash_table_find_value(g_bmp.extra_names, name);
}

// Stores the name with its slot index; the stored copy, or null when the
// table cannot take it.
const char* enter_name(const char* name, int32_t slot)
{
    string_hash_table* table = g_bmp.starting ? g_bmp.names : g_bmp.extra_names;
    return string_hash_table_add(table, name, static_cast<uint16_t>(slot));
}

// The placeholder's entry, frame and flags; the slot keeps its name.
void show_placeholder(bmpman_slot& slot)
{
    slot.entry = g_bmp.placeholder_slot.entry;
    slot.frame = g_bmp.placeholder_slot.frame;
    slot.flags = g_bmp.placeholder_slot.flags;
}

bool is_partner(const peg_entry* full, const peg_entry* low)
{
    const uint16_t w = full->width < 8 ? 1 : static_cast<uint16_t>(full->width / 4);
    const uint16_t h = full->height < 8 ? 1 : static_cast<uint16_t>(full->height / 4);
    return (low->flags & PEG_ENTRY_LOW_RES) != 0 && low->format == full->format &&
           (low->flags & PEG_ENTRY_CUBE) == (full->flags & PEG_ENTRY_CUBE) && low->width == w && low->height == h;
}

peg_entry* find_partner(peg_entry* from, const peg_entry* full)
{
    for (peg_entry* e = from; e != nullptr; e = entry_next(e)) {
        if (e != full && is_partner(full, e)) {
            return e;
        }
    }
    return nullptr;
}

// A frame slot of a group registered with its frames refers to the group's
// first entry and a frame index: it has no chain of its own, and the first
// entry's links belong to the chain of the group's named slot.
bool is_frame_reference(const bmpman_slot& slot)
{
    return slot.frame != 0;
}

bool in_chain(const bmpman_slot& slot, const peg_entry* entry)
{
    if (is_frame_reference(slot)) {
        return false;
    }
    if (slot.entry == g_bmp.placeholder_entry && entry != g_bmp.placeholder_entry) {
        return false;
    }
    for (const peg_entry* e = slot.entry; e != nullptr; e = entry_next(e)) {
        if (e == entry) {
            return true;
        }
    }
    return false;
}

void peg_entry_announce(bmpman_slot& slot, peg_entry* entry)
{
    if ((entry->flags & PEG_ENTRY_HAS_LOW_RES) == 0) {
        if (g_bmp.hooks.bitmap_ready != nullptr) {
            g_bmp.hooks.bitmap_ready(entry, entry->name.pointer, entry, entry->flags);
        }
        return;
    }
    peg_entry* partner = find_partner(entry_next(entry), entry);
    if (partner != nullptr && g_bmp.hooks.partner_ready != nullptr) {
        g_bmp.hooks.partner_ready(&slot, partner, entry, entry->flags);
    }
}

void drop(peg_entry* entry)
{
    if (g_bmp.hooks.bitmap_dropped != nullptr) {
        g_bmp.hooks.bitmap_dropped(entry);
    }
}

// The slot shows the placeholder in place of its chain: the chain's entries
// leave the slot, and the textures the renderer was given for them (the
// shown head's, persistent versions') go back, as nothing withdraws them
// from the slot any more.
void let_chain_go(bmpman_slot& slot)
{
    if (slot.entry == g_bmp.placeholder_entry) {
        return;
    }
    bool head = true;
    for (peg_entry* e = slot.entry; e != nullptr;) {
        peg_entry* const next = entry_next(e);
        if (head || (e->flags & PEG_ENTRY_PERSISTENT) != 0) {
            drop(e);
        }
        set_next(e, nullptr);
        set_prev(e, nullptr);
        e = next;
        head = false;
    }
}

// Puts the entry into the slot's chain (widest first) and tells the renderer
// when it becomes the shown one.
void peg_entry_link(bmpman_slot& slot, peg_entry* entry)
{
    set_next(entry, nullptr);
    set_prev(entry, nullptr);
    const bool placeholder_shown = slot.entry == nullptr || slot.entry == g_bmp.placeholder_entry;
    if ((entry->flags & PEG_ENTRY_HAS_LOW_RES) != 0) {
        peg_entry* partner = placeholder_shown ? nullptr : find_partner(slot.entry, entry);
        if (partner != nullptr) {
            partner->flags |= PEG_ENTRY_FULL_LOADED;
        } else {
            let_chain_go(slot);
            show_placeholder(slot);
        }
    }
    if (slot.entry == nullptr || slot.entry == g_bmp.placeholder_entry) {
        slot.entry = entry;
        slot.flags = entry->flags;
        if (entry == g_bmp.placeholder_entry) {
            show_placeholder(slot);
            return;
        }
        peg_entry_announce(slot, entry);
        return;
    }
    peg_entry* before = nullptr;
    peg_entry* at = slot.entry;
    while (at != nullptr && at->width >= entry->width) {
        before = at;
        at = entry_next(at);
    }
    const bool persistent = (entry->flags & PEG_ENTRY_PERSISTENT) != 0;
    if (at == nullptr) {
        set_prev(entry, before);
        set_next(before, entry);
        if (persistent) {
            peg_entry_announce(slot, entry);
        }
        return;
    }
    set_next(entry, at);
    set_prev(entry, before);
    set_prev(at, entry);
    if (before != nullptr) {
        set_next(before, entry);
        if (persistent) {
            peg_entry_announce(slot, entry);
        }
        return;
    }
    if ((at->flags & PEG_ENTRY_PERSISTENT) == 0) {
        drop(at);
    }
    slot.entry = entry;
    slot.flags = entry->flags;
    peg_entry_announce(slot, entry);
}

// A new name for a group of `frames` entries. Every frame gets its own slot
// after the first: those slots are reserved here, so that later names never
// take (and overwrite) them.
void peg_register_group(peg_entry* first, uint32_t frames)
{
    const int32_t s = used_count();
    if (int64_t{s} + frames >= g_bmp.capacity) {
        return;
    }
    const char* stored = enter_name(first->name.pointer, s);
    if (stored == nullptr) {
        return;
    }
    bmpman_slot& slot = g_bmp.slots[s];
    slot = {stored, nullptr, 0, first->flags};
    std::memset(first->runtime + PEG_RUNTIME_RENDERER, 0, PEG_RUNTIME_RENDERER_SIZE);
    for (uint32_t i = 1; i < frames; ++i) {
        g_bmp.slots[s + i] = {nullptr, first, static_cast<uint16_t>(i), first->flags};
    }
    g_bmp.used.store(s + static_cast<int32_t>(frames), std::memory_order_release);
    if (g_bmp.hooks.slot_created != nullptr) {
        g_bmp.hooks.slot_created(s);
    }
    peg_entry_link(slot, first);
}

// True when the slots after s are frame slots (no name of their own) for
// `frames` frames: those of a group registered earlier under this name.
bool has_frame_slots(int32_t s, uint32_t frames)
{
    if (int64_t{s} + frames > used_count()) {
        return false;
    }
    for (uint32_t i = 1; i < frames; ++i) {
        if (g_bmp.slots[s + static_cast<int32_t>(i)].name != nullptr) {
            return false;
        }
    }
    return true;
}

void link_known(int32_t s, peg_entry* entries, uint32_t frames)
{
    // Frames go into the slots after s only where the name owns them (its
    // group was registered with its frame slots, at start-up or after an
    // unload). A name asked for alone, even during start-up, owns one slot:
    // the slots after it belong to other names.
    const bool every_frame = frames > 1 && has_frame_slots(s, frames);
    const uint32_t count = every_frame ? frames : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t t = s + static_cast<int32_t>(i);
        if (t >= used_count()) {
            break;
        }
        bmpman_slot& slot = g_bmp.slots[t];
        if (t == g_bmp.placeholder && slot.entry != nullptr) {
            continue;
        }
        if (is_frame_reference(slot)) {
            // The frame's own entry takes the slot over as a chain of one.
            slot.entry = nullptr;
            slot.frame = 0;
        }
        peg_entry_link(slot, &entries[i]);
    }
}

void withdraw_entry(bmpman_slot& slot, peg_entry* entry)
{
    if ((entry->flags & PEG_ENTRY_HAS_LOW_RES) != 0) {
        for (peg_entry* e = entry_next(entry); e != nullptr; e = entry_next(e)) {
            if ((e->flags & PEG_ENTRY_FULL_LOADED) != 0) {
                e->flags &= static_cast<uint16_t>(~PEG_ENTRY_FULL_LOADED);
                break;
            }
        }
    }
    peg_entry* next = entry_next(entry);
    peg_entry* prev = entry_prev(entry);
    if (slot.entry == entry) {
        if (next != nullptr) {
            set_prev(next, nullptr);
            slot.entry = next;
            slot.flags = next->flags;
            if ((next->flags & PEG_ENTRY_PERSISTENT) != 0) {
                drop(entry);
            } else if ((entry->flags & PEG_ENTRY_HAS_LOW_RES) != 0) {
                drop(entry);
                peg_entry_announce(slot, next);
            } else {
                // The next version takes over the renderer's texture of the
                // withdrawn one.
                std::memcpy(next->runtime + PEG_RUNTIME_RENDERER, entry->runtime + PEG_RUNTIME_RENDERER,
                            PEG_RUNTIME_RENDERER_SIZE);
            }
        } else {
            drop(entry);
            show_placeholder(slot);
        }
    } else {
        if (prev != nullptr) {
            set_next(prev, next);
        }
        if (next != nullptr) {
            set_prev(next, prev);
        }
        // A persistent version was announced though not shown: the renderer
        // lets its texture go with it.
        if ((entry->flags & PEG_ENTRY_PERSISTENT) != 0) {
            drop(entry);
        }
    }
    set_next(entry, nullptr);
    set_prev(entry, nullptr);
}

// The placeholder's own entry is going away: nothing may keep pointing at it.
void forget_placeholder_entry(peg_entry* entry)
{
    const int32_t used = used_count();
    for (int32_t i = 0; i < g_bmp.capacity; ++i) {
        bmpman_slot& slot = g_bmp.slots[i];
        if (slot.entry == entry) {
            slot.entry = nullptr;
            slot.frame = 0;
            slot.flags = 0;
            if (i >= used) {
                slot.name = nullptr;
            }
        }
    }
    g_bmp.placeholder_slot.entry = nullptr;
    g_bmp.placeholder_slot.frame = 0;
    g_bmp.placeholder_slot.flags = 0;
    g_bmp.placeholder_entry = nullptr;
}

// Walks the groups of a fixed-up header: fn(first entry, frame count).
template <class F>
void for_each_group(peg_header* header, F fn)
{
    peg_entry* entries = peg_entries(header);
    uint32_t e = 0;
    for (uint32_t g = 0; g < header->group_count && e < header->entry_count; ++g) {
        const uint32_t frames = entries[e].frame_count;
        if (frames == 0 || frames > header->entry_count - e) {
            return;
        }
        fn(&entries[e], frames);
        e += frames;
    }
}

void release_memory()
{
    if (g_bmp.names != nullptr) {
        g_bmp.names->~string_hash_table();
        g_bmp.names = nullptr;
    }
    if (g_bmp.extra_names != nullptr) {
        g_bmp.extra_names->~string_hash_table();
        g_bmp.extra_names = nullptr;
    }
    if (g_bmp.pool != nullptr) {
        g_bmp.pool->~mempool();
        g_bmp.pool = nullptr;
    }
    heap_free_locked(g_bmp.pool_block);
    heap_free_locked(g_bmp.slots);
    g_bmp.pool_block = nullptr;
    g_bmp.slots = nullptr;
}

}  // namespace

bool bmpman_init(const char* package, const char* placeholder, v_allocator* allocator, int32_t capacity,
                 const bmpman_hooks* hooks)
{
    // Handles are 16-bit values in the name tables, and 0xFFFF marks an
    // empty bucket entry.
    if (capacity < 2 || capacity > 0xFFFF) {
        return false;
    }
    g_bmp.lock.enter();
    if (ready()) {
        g_bmp.lock.leave();
        return false;
    }
    const uint64_t slot_bytes = uint64_t(capacity) * sizeof(bmpman_slot);
    g_bmp.slots = static_cast<bmpman_slot*>(heap_alloc_locked(slot_bytes, 16));
    const int32_t buckets = capacity / 4 > 16 ? capacity / 4 : 16;
    const uint64_t first_text = 64 * 1024;
    const uint64_t extra_text = uint64_t(capacity) * k_text_per_name;
    // The buckets of both tables, each grown once, and the text blocks up to
    // k_text_room_per_name bytes of names per slot: a growing table leaves
    // its old blocks in the pool. The heap commits the block as it is used.
    const uint64_t bucket_bytes =
        uint64_t(buckets) *
        (sizeof(string_hash_entry*) + (2 * STRING_HASH_BUCKET_ENTRIES + 15) * sizeof(string_hash_entry));
    const uint64_t pool_bytes = 2 * bucket_bytes + text_room(first_text, first_text * 4) +
                                text_room(extra_text, uint64_t(capacity) * k_text_room_per_name) + 64 * 1024;
    g_bmp.pool_block = heap_alloc_locked(pool_bytes, 16);
    if (g_bmp.slots == nullptr || g_bmp.pool_block == nullptr) {
        release_memory();
        g_bmp.lock.leave();
        return false;
    }
    std::memset(g_bmp.slots, 0, slot_bytes);
    g_bmp.pool = new (g_bmp.pool_storage) mempool(g_bmp.pool_block, pool_bytes, "bmpman names", 8, 0);
    g_bmp.names = new (g_bmp.names_storage) string_hash_table("Bmpman filename hash table");
    g_bmp.extra_names = new (g_bmp.extra_names_storage) string_hash_table("Bmpman extra filename hash table");
    if (!string_hash_table_init(g_bmp.names, buckets, g_bmp.pool, int64_t(first_text)) ||
        !string_hash_table_init(g_bmp.extra_names, buckets, g_bmp.pool, int64_t(extra_text))) {
        release_memory();
        g_bmp.lock.leave();
        return false;
    }
    g_bmp.capacity = capacity;
    g_bmp.used.store(0, std::memory_order_release);
    g_bmp.hooks = hooks != nullptr ? *hooks : bmpman_hooks{};
    g_bmp.placeholder = BMPMAN_NO_HANDLE;
    g_bmp.placeholder_slot = {};
    g_bmp.placeholder_entry = nullptr;
    g_bmp.startup_mark = 0;
    g_bmp.starting = true;
    if (g_bmp.hooks.startup_done != nullptr) {
        g_bmp.hooks.startup_done(allocator);
    }
    if (package != nullptr && allocator != nullptr) {
        char path[256];
        const int n = std::snprintf(path, sizeof path, "%s.cpeg_pc", package);
        if (n > 0 && size_t(n) < sizeof path) {
            peg_load(path, allocator, true);
        }
        if (placeholder != nullptr) {
            const int32_t h = bmpman_get_handle(placeholder);
            if (h >= 0) {
                g_bmp.placeholder = h;
                g_bmp.placeholder_slot = g_bmp.slots[h];
                g_bmp.placeholder_entry = g_bmp.slots[h].entry;
                for (int32_t i = 0; i < capacity; ++i) {
                    if (g_bmp.slots[i].entry == nullptr) {
                        show_placeholder(g_bmp.slots[i]);
                        if (i >= used_count()) {
                            g_bmp.slots[i].name = g_bmp.placeholder_slot.name;
                        }
                    }
                }
            }
        }
    }
    g_bmp.lock.leave();
    return true;
}

void bmpman_shutdown()
{
    g_bmp.lock.enter();
    peg_file_table_clear();
    release_memory();
    g_bmp.capacity = 0;
    g_bmp.used.store(0, std::memory_order_release);
    g_bmp.startup_mark = 0;
    g_bmp.starting = false;
    g_bmp.placeholder = BMPMAN_NO_HANDLE;
    g_bmp.placeholder_slot = {};
    g_bmp.placeholder_entry = nullptr;
    g_bmp.hooks = {};
    g_bmp.lock.leave();
}

void bmpman_startup_done()
{
    g_bmp.lock.enter();
    g_bmp.startup_mark = used_count();
    g_bmp.starting = false;
    g_bmp.lock.leave();
}

int32_t bmpman_get_handle(const char* name)
{
    if (name == nullptr || !ready()) {
        return g_bmp.placeholder;
    }
    // The lookup runs under the lock too: a name added by another thread may
    // grow the table under a reader, and two threads asking for the same new
    // name must get one slot.
    g_bmp.lock.enter();
    int32_t handle = find_name(name);
    if (handle < 0) {
        handle = g_bmp.placeholder;
        const int32_t s = used_count();
        if (s < g_bmp.capacity - 1) {
            const char* stored = enter_name(name, s);
            if (stored != nullptr) {
                g_bmp.slots[s] = g_bmp.placeholder_slot;
                g_bmp.slots[s].name = stored;
                g_bmp.used.store(s + 1, std::memory_order_release);
                if (g_bmp.hooks.slot_created != nullptr) {
                    g_bmp.hooks.slot_created(s);
                }
                handle = s;
            }
        }
    }
    g_bmp.lock.leave();
    return handle;
}

int32_t bmpman_find_handle(const char* name)
{
    if (name == nullptr || !ready()) {
        return BMPMAN_NO_HANDLE;
    }
    g_bmp.lock.enter();
    const int32_t handle = find_name(name);
    g_bmp.lock.leave();
    return handle;
}

bool bmpman_is_missing(int32_t handle)
{
    if (!ready() || handle < 0 || handle >= used_count()) {
        return true;
    }
    const peg_entry* e = g_bmp.slots[handle].entry;
    return e == nullptr || e == g_bmp.placeholder_entry;
}

bool bmpman_is_loaded(const char* name)
{
    const int32_t handle = bmpman_find_handle(name);
    if (handle < 0 || handle == g_bmp.placeholder) {
        return false;
    }
    const int32_t shown = bmpman_resolve(handle);
    const bmpman_slot& slot = g_bmp.slots[shown];
    return slot.entry != nullptr && slot.entry != g_bmp.placeholder_entry;
}

bool bmpman_get_size(int32_t handle, uint16_t* width, uint16_t* height)
{
    const peg_entry* e = bmpman_get_entry(handle);
    if (e == nullptr) {
        return false;
    }
    if (width != nullptr) {
        *width = e->width;
    }
    if (height != nullptr) {
        *height = e->height;
    }
    return true;
}

bool bmpman_get_info(int32_t handle, uint16_t* width, uint16_t* height, uint8_t* mip_count)
{
    const peg_entry* e = bmpman_get_entry(handle);
    if (e == nullptr) {
        return false;
    }
    bmpman_get_size(handle, width, height);
    if (mip_count != nullptr) {
        *mip_count = e->mip_count;
    }
    return true;
}

peg_entry* bmpman_get_entry(int32_t handle)
{
    if (!ready() || handle < 0 || handle >= used_count()) {
        return nullptr;
    }
    return g_bmp.slots[handle].entry;
}

uint8_t* bmpman_get_data(int32_t handle)
{
    peg_entry* e = bmpman_get_entry(handle);
    if (e == nullptr) {
        return nullptr;
    }
    const uint16_t frame = g_bmp.slots[handle].frame;
    if (e->frame_count > 1 && frame < e->frame_count) {
        return e[frame].data.pointer;
    }
    return e->data.pointer;
}

int32_t bmpman_resolve(int32_t handle)
{
    if (!ready() || handle < 0 || handle >= used_count()) {
        return handle;
    }
    const bmpman_slot& slot = g_bmp.slots[handle];
    const peg_entry* e = slot.entry;
    if (e == nullptr || e->frame_count <= 1 || slot.frame != 0) {
        return handle;
    }
    uint32_t (*clock)() = g_bmp.clock.load(std::memory_order_acquire);
    const uint32_t ms = clock != nullptr ? clock() : frame_timer_clock();
    const int64_t step = static_cast<int64_t>(double(e->fps) * 0.001 * double(ms));
    const int32_t shown = handle + static_cast<int32_t>(step % e->frame_count);
    // A name first asked for at run time and later published as an
    // animation has no frame slots after it: those slots belong to other
    // names, so such a handle shows its first frame.
    if (shown >= used_count() || (shown != handle && g_bmp.slots[shown].name != nullptr)) {
        return handle;
    }
    return shown;
}

int32_t bmpman_get_placeholder()
{
    return g_bmp.placeholder;
}

const bmpman_slot* bmpman_slots()
{
    return g_bmp.slots;
}

int32_t bmpman_used_count()
{
    return used_count();
}

int32_t bmpman_capacity()
{
    return g_bmp.capacity;
}

int32_t bmpman_startup_mark()
{
    return g_bmp.startup_mark;
}

void bmpman_set_clock(uint32_t (*clock_ms)())
{
    g_bmp.clock.store(clock_ms, std::memory_order_release);
}

void bmpman_lock()
{
    g_bmp.lock.enter();
}

void bmpman_unlock()
{
    g_bmp.lock.leave();
}

void peg_publish(peg_header* header, bool persistent)
{
    if (header == nullptr) {
        return;
    }
    g_bmp.lock.enter();
    if (ready()) {
        for_each_group(header, [&](peg_entry* first, uint32_t frames) {
            if (persistent) {
                first->flags |= PEG_ENTRY_PERSISTENT;
            }
            const int32_t s = find_name(first->name.pointer);
            if (s < 0) {
                peg_register_group(first, frames);
            } else {
                link_known(s, first, frames);
            }
        });
    }
    g_bmp.lock.leave();
}

void peg_withdraw(peg_header* header)
{
    if (header == nullptr) {
        return;
    }
    g_bmp.lock.enter();
    if (ready()) {
        for_each_group(header, [&](peg_entry* first, uint32_t frames) {
            const int32_t s = find_name(first->name.pointer);
            if (s < 0) {
                return;
            }
            for (uint32_t i = 0; i < frames; ++i) {
                const int32_t t = s + static_cast<int32_t>(i);
                if (t >= used_count()) {
                    break;
                }
                bmpman_slot& slot = g_bmp.slots[t];
                if (in_chain(slot, &first[i])) {
                    withdraw_entry(slot, &first[i]);
                }
                // Frame slots of a group registered at run time point at the
                // group's first entry: they follow the slot's new head, or
                // show the placeholder.
                if (i > 0 && slot.name == nullptr && slot.entry == first && slot.frame == i) {
                    const peg_entry* head = g_bmp.slots[s].entry;
                    if (head != nullptr && head != g_bmp.placeholder_entry && head->frame_count > i) {
                        slot.entry = g_bmp.slots[s].entry;
                        slot.flags = head->flags;
                    } else {
                        show_placeholder(slot);
                    }
                }
            }
            if (first == g_bmp.placeholder_entry) {
                forget_placeholder_entry(first);
            }
        });
    }
    g_bmp.lock.leave();
}

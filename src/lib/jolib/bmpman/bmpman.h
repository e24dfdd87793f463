// The bitmap manager: every bitmap name gets a small integer handle that
// stays valid for the whole run, loaded or not. Until a peg providing the name
// is published the handle shows the placeholder bitmap; several loaded pegs
// may provide one name (a low-resolution and a full-size version) and the
// widest is shown. The renderer is told through hooks when the shown bitmap
// of a handle changes.
//
// Handle creation, publishing and withdrawing take the manager's lock and run
// the renderer hooks inside it; lookups and queries do not lock.
#pragma once

#include <cstdint>

#include "lib/jolib/bmpman/peg.h"

class v_allocator;

/// One handle. Free slots (at and above the used count) are copies of the
/// placeholder slot. Other subsystems read the table directly.
struct bmpman_slot {
    const char* name;  // null for the frames after the first of an animated group
    peg_entry* entry;  // the head of the slot's chain: the shown version
    uint16_t frame;    // frame index within the entry's group
    uint16_t flags;    // entry flags of the shown entry
};
static_assert(sizeof(bmpman_slot) == 24);

/// Renderer hooks; each may be null.
struct bmpman_hooks {
    // Creates the renderer's texture of an entry that becomes shown; returns
    // the texture index (the renderer stores it in the entry).
    uint32_t (*bitmap_ready)(peg_entry* entry, const char* name, peg_entry* same_entry, uint16_t flags);
    // Releases the renderer's texture of an entry that is no longer shown.
    void (*bitmap_dropped)(peg_entry* entry);
    void (*slot_created)(int32_t slot);
    void (*startup_done)(v_allocator* allocator);
    // A full-size entry whose low-resolution partner is in the same chain.
    uint32_t (*partner_ready)(bmpman_slot* slot, peg_entry* partner, peg_entry* entry, uint16_t flags);
};

inline constexpr int32_t BMPMAN_CAPACITY = 32768;
inline constexpr int32_t BMPMAN_NO_HANDLE = -1;

/// Sets the manager up: a cleared slot table of `capacity` slots and the name
/// tables, the start-up hook, and, when `package` is given, loads
/// "<package>.cpeg_pc" into `allocator`, registers it and makes the handle of
/// `placeholder` the placeholder. False when memory cannot be had or the
/// capacity is outside 2..65,535; a package that cannot be loaded leaves the
/// placeholder's slot without an entry (every handle then shows nothing).
bool bmpman_init(const char* package, const char* placeholder, v_allocator* allocator, int32_t capacity,
                 const bmpman_hooks* hooks);
/// Forgets every slot, name and registered peg (the pegs' memory belongs to
/// their allocators). The manager can be set up again afterwards.
void bmpman_shutdown();
/// Records the used count as the start-up mark.
void bmpman_startup_done();

/// The handle of a name: its slot when known, else a new slot showing the
/// placeholder; the placeholder handle when the table is full or the name is
/// null.
int32_t bmpman_get_handle(const char* name);
/// The slot of a known name, or -1; never takes a slot.
int32_t bmpman_find_handle(const char* name);
/// True beyond the used count or when the handle shows the placeholder (or
/// nothing).
bool bmpman_is_missing(int32_t handle);
/// True when the name is known and shows a real bitmap (for an animated one,
/// its current frame).
bool bmpman_is_loaded(const char* name);
/// Width and height of the shown entry; false (outputs untouched) for an
/// unknown handle or one without an entry.
bool bmpman_get_size(int32_t handle, uint16_t* width, uint16_t* height);
bool bmpman_get_info(int32_t handle, uint16_t* width, uint16_t* height, uint8_t* mip_count);
/// The shown entry, or null.
peg_entry* bmpman_get_entry(int32_t handle);
/// Pixel data of the current frame: for an animated group, the entry at the
/// slot's frame index. Null when there is none.
uint8_t* bmpman_get_data(int32_t handle);
/// The slot an animated handle shows now: handle + (rate x ms / 1000 mod
/// frames); the handle itself for a still bitmap.
int32_t bmpman_resolve(int32_t handle);
int32_t bmpman_get_placeholder();

/// The slot table and its used count, for readers of handles' entries.
const bmpman_slot* bmpman_slots();
int32_t bmpman_used_count();
int32_t bmpman_capacity();
int32_t bmpman_startup_mark();

/// Millisecond clock that picks animation frames; null restores the frame
/// timer's real-time millisecond total.
void bmpman_set_clock(uint32_t (*clock_ms)());

/// The manager's lock (re-entrant); the peg table is changed under it.
void bmpman_lock();
void bmpman_unlock();

/// Called by the peg loader: publish the bitmaps of a fixed-up peg (per
/// group; persistent marks each group's first entry), or withdraw them.
void peg_publish(peg_header* header, bool persistent);
void peg_withdraw(peg_header* header);

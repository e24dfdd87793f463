// The renderer factory: fixed per-class object pools carved at start-up
// from one block, the "rl factory" pool.
//
// Each pooled class has one rl_factory_registration, a static object that
// links itself into the registry during static initialisation (the
// registry's head is constant-initialised, so a registration made before
// main finds it ready). Capacities may change only before rl_startup;
// the start-up sums capacity x object size per class (each rounded up to 16
// bytes), takes one block of that size from the general heap and threads
// every class's objects onto its free list in address order.
//
// Create and release are a pop and a push on the free list and take no
// lock: objects are created and released on the thread that owns the scene
// (releases that come in while scene operations are deferred run at the
// flush, on the same thread).
#pragma once

#include <cstdint>
#include <new>

#include "lib/render_lib/rl_base_object.h"

class mempool;
struct rl_factory_registration;

using rl_factory_setup_fn = void (*)(rl_factory_registration* registration, mempool* pool);

/// The standard setup: stores the pool, takes capacity x object size with
/// alignment 16 from it and threads the objects onto the free list (the
/// block's first object is the head, the others follow in address order).
void rl_factory_setup_objects(rl_factory_registration* registration, mempool* pool);

/// One pooled class. Records are static objects; the ring is walked from the
/// first registered record, then from the newest to the oldest.
struct rl_factory_registration {
    rl_factory_registration(const char* name, uint32_t key, uint32_t size, int32_t objects,
                            rl_factory_setup_fn setup_fn = rl_factory_setup_objects);
    ~rl_factory_registration();
    rl_factory_registration(const rl_factory_registration&) = delete;
    rl_factory_registration& operator=(const rl_factory_registration&) = delete;

    rl_factory_registration* next;
    rl_factory_registration* prev;
    const char* class_name;
    uint32_t name_key;     // the value the class's class_key answers
    uint32_t object_size;  // bytes per object
    rl_factory_setup_fn setup;
    mempool* pool;     // set by setup
    int32_t capacity;  // objects; the game may change it before start-up
    void* free_list;   // first free object; a free object's first 8 bytes hold the next
    void* block;       // first object of the class's block
    int32_t live = 0;  // objects handed out
    int32_t peak = 0;  // the most handed out at once
    // A pool that warns counts its first empty take in the renderer's
    // overflow count and takes it back when an object returns.
    uint8_t warn = 0;
    uint8_t exhausted = 0;
};

/// Start-up step 2: sizes, allocates and carves the factory block. Returns
/// its size in bytes (0 when no class has objects).
uint64_t rl_factory_startup();
/// Forgets every class's objects and frees the block (renderer shutdown).
void rl_factory_shutdown();
/// Bytes of the factory block (0 before start-up).
uint64_t rl_factory_block_size();

/// Walks the registry: the first record, then each next; null after the
/// last.
rl_factory_registration* rl_factory_first();
rl_factory_registration* rl_factory_next(const rl_factory_registration* registration);
int32_t rl_factory_count();
/// The registration of a class by name (case-sensitive), or null.
rl_factory_registration* rl_factory_find(const char* class_name);
/// Changes a class's capacity; false when no class has that name. Only
/// before rl_startup (asserted in debug builds).
bool rl_factory_set_capacity(const char* class_name, int32_t capacity);

/// Pops an object's memory from the free list and counts it live; null when
/// it is empty (then, once until an object returns, a warning pool counts
/// one renderer overflow).
void* rl_factory_pop(rl_factory_registration* registration);
/// Whether the memory lies inside the class's block.
bool rl_factory_owns(const rl_factory_registration* registration, const void* memory);

/// The factory's create: pops and constructs in place; null when the pool
/// is empty.
template <class T, class... Args>
T* rl_factory_create(rl_factory_registration& registration, Args&&... args)
{
    void* const memory = rl_factory_pop(&registration);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

/// The factory's release: while scene operations are deferred it queues
/// scene operation 6 and returns; otherwise it runs the destructor and, when
/// the object lies inside the class's block, pushes it back on the free
/// list (an object from elsewhere is only destroyed).
void rl_factory_release(rl_factory_registration& registration, rl_base_object* object);

/// The release and class_key of a pooled class, over its base class. The
/// derived class supplies `static rl_factory_registration& registration()`.
template <class Derived, class Base>
class rl_pooled : public Base {
public:
    using Base::Base;
    void release() override { rl_factory_release(Derived::registration(), this); }
    uint32_t class_key() const override { return Derived::registration().name_key; }
};

#include "lib/render_lib/rl_factory.h"

#include <cassert>
#include <cstring>
#include <memory>

#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/pool_poison.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_startup.h"

namespace {

constexpr uint64_t k_object_alignment = 16;
constexpr uint32_t k_factory_pool_flags = 8;

struct factory_registry {
    rl_factory_registration* head;
    int32_t count;
};

// Constant-initialised: registrations link themselves in during static
// initialisation, in whatever order the program's files run it.
constinit factory_registry g_registry{nullptr, 0};
constinit mempool* g_factory_pool = nullptr;
constinit void* g_factory_block = nullptr;
constinit uint64_t g_factory_block_size = 0;

mempool& factory_pool()
{
    static mempool pool("rl factory");
    return pool;
}

void* read_link(const void* object)
{
    void* next = nullptr;
    std::memcpy(&next, object, sizeof next);
    return next;
}

// A free object keeps only its link addressable.
void write_free_link(const rl_factory_registration* registration, void* object, void* next)
{
    pool_unpoison(object, sizeof next);
    std::memcpy(object, &next, sizeof next);
    if (registration->object_size > sizeof next) {
        pool_poison(static_cast<uint8_t*>(object) + sizeof next, registration->object_size - sizeof next);
    }
}

}  // namespace

rl_factory_registration::rl_factory_registration(const char* name, uint32_t key, uint32_t size, int32_t objects,
                                                 rl_factory_setup_fn setup_fn)
    : next(this),
      prev(this),
      class_name(name),
      name_key(key),
      object_size(size),
      setup(setup_fn),
      pool(nullptr),
      capacity(objects),
      free_list(nullptr),
      block(nullptr)
{
    rl_factory_registration* const head = g_registry.head;
    if (head == nullptr) {
        g_registry.head = this;
    } else {
        // Right after the first record: the ring runs first-registered, then
        // newest to oldest.
        next = head->next;
        prev = head;
        head->next->prev = this;
        head->next = this;
    }
    ++g_registry.count;
}

rl_factory_registration::~rl_factory_registration()
{
    --g_registry.count;
    if (g_registry.head == this) {
        g_registry.head = next != this ? next : nullptr;
    }
    prev->next = next;
    next->prev = prev;
}

void rl_factory_setup_objects(rl_factory_registration* registration, mempool* pool)
{
    registration->pool = pool;
    registration->free_list = nullptr;
    registration->block = nullptr;
    registration->live = 0;
    registration->peak = 0;
    registration->exhausted = 0;
    if (registration->capacity <= 0 || registration->object_size == 0) {
        return;
    }
    const uint64_t bytes = uint64_t{registration->object_size} * uint64_t(registration->capacity);
    auto* const first = static_cast<uint8_t*>(pool->alloc(bytes, k_object_alignment, __FILE__, __LINE__));
    if (first == nullptr) {
        return;
    }
    registration->block = first;
    for (int32_t i = registration->capacity - 1; i >= 0; --i) {
        uint8_t* const object = first + uint64_t(i) * registration->object_size;
        write_free_link(registration, object, registration->free_list);
        registration->free_list = object;
    }
}

uint64_t rl_factory_startup()
{
    uint64_t total = 0;
    for (rl_factory_registration* r = rl_factory_first(); r != nullptr; r = rl_factory_next(r)) {
        if (r->capacity > 0) {
            total += round_up(uint64_t{r->object_size} * uint64_t(r->capacity), k_object_alignment);
        }
    }
    g_factory_pool = &factory_pool();
    g_factory_block = total != 0 ? heap_alloc_locked(total, k_object_alignment) : nullptr;
    g_factory_block_size = g_factory_block != nullptr ? total : 0;
    g_factory_pool->init(g_factory_block, g_factory_block_size, "rl factory", k_object_alignment, k_factory_pool_flags);
    for (rl_factory_registration* r = rl_factory_first(); r != nullptr; r = rl_factory_next(r)) {
        r->setup(r, g_factory_pool);
    }
    return g_factory_block_size;
}

void rl_factory_shutdown()
{
    for (rl_factory_registration* r = rl_factory_first(); r != nullptr; r = rl_factory_next(r)) {
        r->pool = nullptr;
        r->free_list = nullptr;
        r->block = nullptr;
    }
    if (g_factory_pool != nullptr) {
        g_factory_pool->init(nullptr, 0, "rl factory", k_object_alignment, k_factory_pool_flags);
    }
    if (g_factory_block != nullptr) {
        // The block is handed back whole: undo the pool's and the free
        // lists' poisoning first.
        pool_unpoison(g_factory_block, g_factory_block_size);
        heap_free_locked(g_factory_block);
    }
    g_factory_block = nullptr;
    g_factory_block_size = 0;
}

uint64_t rl_factory_block_size()
{
    return g_factory_block_size;
}

rl_factory_registration* rl_factory_first()
{
    return g_registry.head;
}

rl_factory_registration* rl_factory_next(const rl_factory_registration* registration)
{
    return registration->next != g_registry.head ? registration->next : nullptr;
}

int32_t rl_factory_count()
{
    return g_registry.count;
}

rl_factory_registration* rl_factory_find(const char* class_name)
{
    for (rl_factory_registration* r = rl_factory_first(); r != nullptr; r = rl_factory_next(r)) {
        if (std::strcmp(r->class_name, class_name) == 0) {
            return r;
        }
    }
    return nullptr;
}

bool rl_factory_set_capacity(const char* class_name, int32_t capacity)
{
    assert(!rl_is_started() && "factory capacities change only before rl_startup");
    rl_factory_registration* const r = rl_factory_find(class_name);
    if (r == nullptr) {
        return false;
    }
    r->capacity = capacity;
    return true;
}

void* rl_factory_pop(rl_factory_registration* registration)
{
    void* const object = registration->free_list;
    if (object == nullptr) {
        if (registration->warn != 0 && registration->exhausted == 0) {
            registration->exhausted = 1;
            rl_renderer_count_overflow();
        }
        return nullptr;
    }
    registration->free_list = read_link(object);
    if (++registration->live > registration->peak) {
        registration->peak = registration->live;
    }
    pool_unpoison(object, registration->object_size);
    return object;
}

bool rl_factory_owns(const rl_factory_registration* registration, const void* memory)
{
    if (registration->block == nullptr || registration->capacity <= 0) {
        return false;
    }
    const auto* const first = static_cast<const uint8_t*>(registration->block);
    const auto* const at = static_cast<const uint8_t*>(memory);
    const uint64_t bytes = uint64_t{registration->object_size} * uint64_t(registration->capacity);
    return at >= first && at < first + bytes && uint64_t(at - first) % registration->object_size == 0;
}

void rl_factory_release(rl_factory_registration& registration, rl_base_object* object)
{
    if (object == nullptr) {
        return;
    }
    if (rl_scene_ops_deferred()) {
        rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, object);
        return;
    }
    void* const memory = dynamic_cast<void*>(object);
    std::destroy_at(object);
    if (rl_factory_owns(&registration, memory)) {
        if (registration.exhausted != 0) {
            registration.exhausted = 0;
            rl_renderer_take_back_overflow();
        }
        write_free_link(&registration, memory, registration.free_list);
        registration.free_list = memory;
        --registration.live;
    }
}

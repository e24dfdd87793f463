// The streaming half of the memory budget: the numbered streaming
// allocators, the three streaming windows and their sets.
#include <cstdio>
#include <cstring>
#include <new>

#include "game/gamewide/named_pools.h"
#include "game/gamewide/named_pools_internal.h"
#include "lib/gamelib/world/texture_allocators.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

constexpr uint64_t STREAM_KIB = 1024;
constexpr uint64_t STREAM_MIB = 1024 * 1024;

// Allocator objects, slot records and set records of the streaming system.
// Small and touched at once, so a block of its own beside the budget.
fixed_mempool<192 * STREAM_KIB> g_stream_pool_records("stream allocator records", 16);

stream2_split_pool g_animation;
page_mempool g_cloth_sim_runtime;
split_mempool_template<mempool, mempool> g_coop_player;
stream2_split_pool g_interface;
stream2_split_pool g_decals;
stream2_split_pool g_lut;

virtual_mempool* g_virtual_pools[4];
uint32_t g_virtual_count = 0;

stream2_allocator_set* g_window_2_set = nullptr;
// The sets of windows 1 and 3, numbered 0-5; window 2's set is held apart.
stream2_allocator_set* g_sets[6];

// Allocator names come from the list that the content tool shares.
const char* allocator_name(uint32_t id)
{
    switch (id) {
#define STREAM2_ALLOCATOR_NAME(allocator_id, allocator_name_text) \
    case allocator_id:                                            \
        return allocator_name_text;
#include "lib/jolib/stream2/stream2_type_names.inc"
        default:
            return "";
    }
}

template <class type>
type* new_record()
{
    void* const memory = g_stream_pool_records.alloc(sizeof(type), alignof(type));
    return memory != nullptr && memory != ALLOCATOR_EMPTY_ALLOC ? new (memory) type() : nullptr;
}

stream2_allocator_desc desc_for(uint32_t id, const char* name)
{
    stream2_allocator_desc desc;
    stream2_allocator_desc_init(&desc);
    desc.index = id;
    desc.name = name;
    desc.source_allocator = &g_stream_pool_records;
    return desc;
}

// The next free addresses of the window for an allocator of the set being
// built.
bool window_desc(stream2_allocator_desc* desc, uint32_t id, const char* name, uint64_t cpu, uint64_t gpu,
                 uint64_t cpu_align, uint64_t gpu_align)
{
    if (!stream2_window_place(desc, cpu, cpu_align, gpu, gpu_align)) {
        return false;
    }
    desc->index = id;
    desc->name = name;
    return true;
}

stream2_allocator* mempool_allocator(const stream2_allocator_desc& desc, uint64_t release_on_free,
                                     stream2_split_pool* existing)
{
    auto* const allocator = new_record<stream2_mempool_allocator>();
    const stream2_mempool_allocator_extra extra{release_on_free, existing};
    if (allocator == nullptr || !stream2_mempool_allocator_setup(allocator, &desc, &extra)) {
        return nullptr;
    }
    return stream2_allocator_register(allocator, &desc);
}

stream2_allocator* stack_allocator(const stream2_allocator_desc& desc)
{
    auto* const allocator = new_record<stream2_stack_allocator>();
    if (allocator == nullptr || !stream2_stack_allocator_setup(allocator, &desc)) {
        return nullptr;
    }
    return stream2_allocator_register(allocator, &desc);
}

stream2_allocator* slot_allocator(stream2_allocator_desc desc, uint32_t count, uint32_t cpu_size, uint32_t gpu_size)
{
    auto* const allocator = new_record<stream2_slot_allocator>();
    const stream2_slot_class_desc slot_class{cpu_size, gpu_size, count};
    if (allocator == nullptr || !stream2_slot_allocator_setup(allocator, &desc, &slot_class, 1)) {
        return nullptr;
    }
    return stream2_allocator_register(allocator, &desc);
}

stream2_allocator* virtual_allocator(uint32_t id, const char* name, const char* pool_name, uint64_t size)
{
    virtual_mempool* const pool = common_page_pool()->pool_manager_get_pool(pool_name, size);
    auto* const allocator = new_record<stream2_virtual_mempool_allocator>();
    if (pool == nullptr || allocator == nullptr) {
        return nullptr;
    }
    g_virtual_pools[g_virtual_count++] = pool;
    const stream2_allocator_desc desc = desc_for(id, name);
    if (!stream2_virtual_allocator_setup(allocator, &desc, pool)) {
        return nullptr;
    }
    return stream2_allocator_register(allocator, &desc);
}

// An allocator outside the windows over blocks of its own: CPU from the
// permanent pool or the heap, GPU from the heap.
stream2_allocator_desc own_blocks(uint32_t id, const char* name, v_allocator* cpu_source, uint64_t cpu,
                                  uint64_t cpu_align, uint64_t gpu, uint64_t gpu_align)
{
    stream2_allocator_desc desc = desc_for(id, name);
    desc.cpu_memory = cpu_source != nullptr ? cpu_source->alloc(cpu, cpu_align) : budget_heap_block(cpu, cpu_align);
    desc.cpu_size = desc.cpu_memory != nullptr ? cpu : 0;
    desc.cpu_alignment = cpu_align;
    desc.gpu_memory = budget_heap_block(gpu, gpu_align);
    desc.gpu_size = desc.gpu_memory != nullptr ? gpu : 0;
    desc.gpu_alignment = gpu_align;
    return desc;
}

// A split pool named `name` with "<name> cpu" / "<name> gpu" halves over
// blocks of its own.
void stream_split_pool(stream2_split_pool* pool, const char* name, v_allocator* cpu_source, uint64_t cpu,
                       uint64_t cpu_align, uint64_t gpu, uint64_t gpu_align)
{
    char cpu_name[32];
    char gpu_name[32];
    std::snprintf(cpu_name, sizeof(cpu_name), "%s cpu", name);
    std::snprintf(gpu_name, sizeof(gpu_name), "%s gpu", name);
    void* const cpu_block =
        cpu_source != nullptr ? cpu_source->alloc(cpu, cpu_align) : budget_heap_block(cpu, cpu_align);
    void* const gpu_block = budget_heap_block(gpu, gpu_align);
    pool->init(cpu_block, cpu, cpu_name, cpu_align, 0);
    pool->second_storage.init(gpu_block, gpu, gpu_name, gpu_align, 0);
    pool->set_second_pool(gpu_block != nullptr ? &pool->second_storage : nullptr);
    budget_record(name, pool, cpu_block != nullptr ? cpu : 0, gpu_block != nullptr ? gpu : 0);
}

// A mempool allocator over an existing split pool.
stream2_allocator* mempool_over(uint32_t id, const char* name, stream2_split_pool* pool, uint64_t release_on_free)
{
    stream2_allocator_desc desc = desc_for(id, name);
    desc.cpu_memory = pool->get_base();
    desc.cpu_size = pool->total_bytes();
    desc.cpu_alignment = pool->default_alignment();
    v_allocator* const second = pool->second_pool();
    if (second != nullptr) {
        desc.gpu_memory = second->get_base();
        desc.gpu_size = second->total_bytes();
        desc.gpu_alignment = second->default_alignment();
    }
    // The allocator takes the pool over and renames it; the pool keeps its
    // own name for everyone who looks it up.
    char cpu_name[ALLOCATOR_NAME_SIZE];
    char gpu_name[ALLOCATOR_NAME_SIZE];
    std::memcpy(cpu_name, pool->name, sizeof(cpu_name));
    std::memcpy(gpu_name, pool->second_storage.name, sizeof(gpu_name));
    stream2_allocator* const allocator = mempool_allocator(desc, release_on_free, pool);
    pool->set_name(cpu_name);
    pool->second_storage.set_name(gpu_name);
    return allocator;
}

void window_1()
{
    constexpr uint64_t A = 128;
    constexpr uint64_t cpu_size = 53592064;
    constexpr uint64_t gpu_size = 704 * STREAM_MIB + 628695040;
    stream2_window_set(budget_heap_block(cpu_size, A), cpu_size, budget_heap_block(gpu_size, A), gpu_size,
                       &g_stream_pool_records);
    stream2_allocator_desc d;

    stream2_set_begin(2);
    if (window_desc(&d, 24, allocator_name(24), 47300608, 594092032, A, A)) {
        stack_allocator(d);
    }
    if (window_desc(&d, 25, allocator_name(25), 4 * STREAM_MIB, 704 * STREAM_MIB, A, A)) {
        texture_allocator_create_mip_streaming(&d);
    }
    g_sets[3] = stream2_set_end();

    stream2_set_begin(6);
    if (window_desc(&d, 28, allocator_name(28), 7 * 3162112, 7 * 27648000, A, A)) {
        slot_allocator(d, 7, 3162112, 27648000);
    }
    if (window_desc(&d, 29, allocator_name(29), 4 * STREAM_MIB, 80 * STREAM_MIB, A, A)) {
        slot_allocator(d, 4, 1 * STREAM_MIB, 20 * STREAM_MIB);
    }
    if (window_desc(&d, 30, allocator_name(30), 4 * STREAM_MIB, 704 * STREAM_MIB, A, A)) {
        texture_allocator_create_mip_streaming(&d);
    }
    if (window_desc(&d, 26, allocator_name(26), 18 * STREAM_MIB, 170 * STREAM_MIB, A, A)) {
        mempool_allocator(d, 0, nullptr);
    }
    if (window_desc(&d, 31, allocator_name(31), 2 * STREAM_MIB, 132 * STREAM_MIB, A, A)) {
        mempool_allocator(d, 1, nullptr);
    }
    if (window_desc(&d, 32, allocator_name(32), 2 * STREAM_MIB, 33 * STREAM_MIB, A, A)) {
        stack_allocator(d);
    }
    g_sets[4] = stream2_set_end();

    // The large modal set shares the level allocators with set 4, at the
    // same places, and puts its own allocator over the other two.
    stream2_set_begin(5);
    for (const uint32_t shared : {28u, 29u, 30u, 26u}) {
        stream2_set_add(stream2_allocator_from_index(shared), true);
    }
    if (window_desc(&d, 33, allocator_name(33), 4 * STREAM_MIB, 165 * STREAM_MIB, A, A)) {
        stack_allocator(d);
    }
    g_sets[5] = stream2_set_end();

    stream2_window_clear();
    if (g_sets[4] != nullptr) {
        stream2_allocator_set_activate(g_sets[4]);
    }
}

void window_2()
{
    constexpr uint64_t cpu_size = 1 * STREAM_MIB;
    constexpr uint64_t gpu_size = 86 * STREAM_MIB;
    void* const cpu = budget_heap_block(cpu_size, 256);
    void* const gpu = budget_heap_block(gpu_size, 256);
    stream2_window_set(cpu, cpu_size, gpu, gpu_size, &g_stream_pool_records);
    stream2_allocator_desc d;
    stream2_set_begin(1);
    if (window_desc(&d, 4, allocator_name(4), 38912, 60 * STREAM_MIB, 16, 256)) {
        slot_allocator(d, 1, 38912, 60 * STREAM_MIB);
    }
    g_window_2_set = stream2_set_end();
    stream2_window_clear();
    if (g_window_2_set != nullptr) {
        stream2_allocator_set_activate(g_window_2_set);
    }
    // The co-op partner's character lives on the same memory: the two are
    // never loaded at once.
    g_coop_player.init(cpu, cpu != nullptr ? cpu_size : 0, "coop_player cpu", 16, 0);
    g_coop_player.second_storage.init(gpu, gpu != nullptr ? gpu_size : 0, "coop_player gpu", 256, 0);
    g_coop_player.set_second_pool(&g_coop_player.second_storage);
    budget_record("coop_player", &g_coop_player, cpu != nullptr ? cpu_size : 0, gpu != nullptr ? gpu_size : 0);
}

void window_3()
{
    constexpr uint64_t A = 256;
    constexpr uint64_t cpu_size = 18 * STREAM_MIB + 128 * STREAM_KIB;
    constexpr uint64_t gpu_size = 848 * STREAM_MIB;
    stream2_window_set(budget_heap_block(cpu_size, A), cpu_size, budget_heap_block(gpu_size, A), gpu_size,
                       &g_stream_pool_records);
    stream2_allocator_desc d;

    stream2_set_begin(2);
    if (window_desc(&d, 8, allocator_name(8), 18849792, 608 * STREAM_MIB, A, A)) {
        mempool_allocator(d, 0, nullptr);
    }
    if (window_desc(&d, 5, allocator_name(5), 4 * 38912, 4 * 60 * STREAM_MIB, A, A)) {
        slot_allocator(d, 4, 38912, 60 * STREAM_MIB);
    }
    g_sets[0] = stream2_set_end();

    stream2_set_begin(4);
    if (window_desc(&d, 1, allocator_name(1), 20 * 512 * STREAM_KIB, 20 * 8 * STREAM_MIB, A, A)) {
        slot_allocator(d, 20, 512 * STREAM_KIB, 8 * STREAM_MIB);
    }
    if (window_desc(&d, 3, allocator_name(3), 25 * 128 * STREAM_KIB, 25 * 16 * STREAM_MIB, A, A)) {
        slot_allocator(d, 25, 128 * STREAM_KIB, 16 * STREAM_MIB);
    }
    if (window_desc(&d, 7, allocator_name(7), 2 * STREAM_MIB, 256 * STREAM_MIB, A, A)) {
        mempool_allocator(d, 0, nullptr);
    }
    if (window_desc(&d, 22, allocator_name(22), 3 * STREAM_MIB, 32 * STREAM_MIB, A, A)) {
        mempool_allocator(d, 0, nullptr);
    }
    g_sets[1] = stream2_set_end();

    // Compositing takes the character slots' GPU share: 25 x 16 MiB less
    // what the render target before it took.
    constexpr uint64_t render_target_gpu = 16809984;
    stream2_set_begin(5);
    if (window_desc(&d, 14, allocator_name(14), 64 * STREAM_KIB, render_target_gpu, 1, A)) {
        mempool_allocator(d, 0, nullptr);
    }
    if (window_desc(&d, 12, allocator_name(12), 128 * STREAM_KIB, 25 * 16 * STREAM_MIB - render_target_gpu, A, A)) {
        texture_allocator_create_compacting(&d);
    }
    if (window_desc(&d, 36, allocator_name(36), 10 * STREAM_MIB, 0, A, A)) {
        mempool_allocator(d, 0, nullptr);
    }
    for (const uint32_t shared : {7u, 22u}) {
        stream2_set_add(stream2_allocator_from_index(shared), true);
    }
    g_sets[2] = stream2_set_end();

    stream2_window_clear();
    if (g_sets[1] != nullptr) {
        stream2_allocator_set_activate(g_sets[1]);
    }
}

}  // namespace

void memory_create_stream_allocators(v_allocator* permanent)
{
    g_stream_pool_records.release_all();
    g_virtual_count = 0;

    // Outside the windows, first group.
    stream_split_pool(&g_animation, "animation", nullptr, 24 * STREAM_MIB, 4, 0, 1);
    mempool_over(37, allocator_name(37), &g_animation, 0);
    slot_allocator(own_blocks(6, allocator_name(6), nullptr, 32 * STREAM_KIB, 16, 384 * STREAM_KIB, 256), 2,
                   16 * STREAM_KIB, 192 * STREAM_KIB);
    mempool_allocator(own_blocks(17, allocator_name(17), permanent, 16 * STREAM_KIB, 16, 22 * STREAM_MIB, 16), 0,
                      nullptr);
    void* const cloth = budget_heap_block(384 * STREAM_KIB, 16);
    page_mempool_init(&g_cloth_sim_runtime, cloth, cloth != nullptr ? 384 * STREAM_KIB : 0, 256,
                      "cloth sim runtime cpu", 16, 0);
    budget_record("cloth sim runtime cpu", &g_cloth_sim_runtime, cloth != nullptr ? 384 * STREAM_KIB : 0, 0);
    mempool_allocator(own_blocks(18, allocator_name(18), permanent, 6 * STREAM_KIB, 128, 152 * STREAM_MIB, 128), 0,
                      nullptr);

    window_1();

    // Between the windows.
    slot_allocator(own_blocks(38, allocator_name(38), nullptr, 896 * STREAM_KIB, 16, 0, 1), 8, 112 * STREAM_KIB, 0);
    virtual_allocator(40, allocator_name(40), "zone header cache", 2 * STREAM_MIB);

    window_2();

    slot_allocator(own_blocks(15, allocator_name(15), permanent, 16 * STREAM_KIB, 16, 8 * STREAM_MIB, 16), 4,
                   4 * STREAM_KIB, 2 * STREAM_MIB);
    slot_allocator(own_blocks(16, allocator_name(16), permanent, 8 * STREAM_KIB, 16, 12 * STREAM_MIB, 16), 2,
                   4 * STREAM_KIB, 6 * STREAM_MIB);

    window_3();

    // Outside the windows, last group.
    slot_allocator(own_blocks(13, allocator_name(13), nullptr, 2 * STREAM_KIB, 16, 32 * STREAM_KIB, 16), 2,
                   1 * STREAM_KIB, 16 * STREAM_KIB);
    slot_allocator(own_blocks(2, allocator_name(2), nullptr, 1 * STREAM_MIB, 16, 20 * STREAM_MIB, 16), 2,
                   512 * STREAM_KIB, 10 * STREAM_MIB);
    mempool_allocator(own_blocks(9, allocator_name(9), nullptr, 4 * STREAM_MIB, 16, 0, 1), 1, nullptr);
    virtual_allocator(10, allocator_name(10), "pcust streaming", 35 * STREAM_MIB);
    virtual_allocator(11, allocator_name(11), "logo streaming", 512 * STREAM_KIB);
    stream_split_pool(&g_interface, "interface", nullptr, 3 * STREAM_MIB, 16, 47 * STREAM_MIB, 256);
    mempool_over(19, allocator_name(19), &g_interface, 0);
    {
        const stream2_allocator_desc d =
            own_blocks(21, allocator_name(21), permanent, 1 * STREAM_MIB, 16, 55 * STREAM_MIB, 16);
        texture_allocator_create_compacting(&d);
    }
    {
        stream2_allocator_desc d = desc_for(20, allocator_name(20));
        d.cpu_memory = g_interface.alloc(544768, 16);
        d.cpu_size = d.cpu_memory != nullptr ? 544768 : 0;
        d.cpu_alignment = 16;
        v_allocator* const gpu = g_interface.second_pool();
        d.gpu_memory = gpu != nullptr ? gpu->alloc(1024, 256) : nullptr;
        d.gpu_size = d.gpu_memory != nullptr ? 1024 : 0;
        d.gpu_alignment = 256;
        slot_allocator(d, 1, 544768, 1024);
    }
    stream_split_pool(&g_decals, "decals", permanent, 128 * STREAM_KIB, 16, 3 * STREAM_MIB, 16);
    mempool_over(23, allocator_name(23), &g_decals, 0);
    virtual_allocator(39, allocator_name(39), "vehicle_customization_camera", 2 * STREAM_MIB);
    stream_split_pool(&g_lut, "lut", permanent, 1024, 16, 192 * STREAM_KIB, 16);
    mempool_over(41, allocator_name(41), &g_lut, 1);
    slot_allocator(own_blocks(42, allocator_name(42), nullptr, 9449472, 8, 0, 1), 1, 9449472, 0);
}

void budget_stream_release()
{
    // The texture allocators' heaps hold ordered sets of their own: destroy
    // them before the records they live in are forgotten.
    for (uint32_t i = 1; i <= STREAM2_ALLOCATOR_MAX_INDEX; ++i) {
        if (auto* const texture = dynamic_cast<texture_allocator_base*>(stream2_allocator_from_index(i))) {
            texture->release();
        }
    }
    stream2_allocators_shutdown();
    for (uint32_t i = 0; i < g_virtual_count; ++i) {
        common_page_pool()->pool_manager_release_pool(g_virtual_pools[i]);
    }
    g_virtual_count = 0;
    stream2_split_pool* const splits[] = {&g_animation, &g_interface, &g_decals, &g_lut};
    for (stream2_split_pool* pool : splits) {
        pool->init(nullptr, 0, "", 4, 0);
        pool->second_storage.init(nullptr, 0, "", 4, 0);
        pool->set_second_pool(nullptr);
    }
    g_coop_player.init(nullptr, 0, "", 4, 0);
    g_coop_player.second_storage.init(nullptr, 0, "", 4, 0);
    page_mempool_init(&g_cloth_sim_runtime, nullptr, 0, 256, "cloth sim runtime cpu", 16, 0);
    for (stream2_allocator_set*& set : g_sets) {
        set = nullptr;
    }
    g_window_2_set = nullptr;
    g_stream_pool_records.release_all();
}

stream2_allocator_set* memory_stream_set(uint32_t number)
{
    return number < 6 ? g_sets[number] : nullptr;
}

bool memory_stream_set_activate(uint32_t number)
{
    stream2_allocator_set* const set = memory_stream_set(number);
    return set != nullptr && stream2_allocator_set_activate(set);
}

stream2_allocator_set* memory_stream_window_2_set()
{
    return g_window_2_set;
}

#include "lib/render_lib/rl_scene_renderer.h"

#include <cstring>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_generic_floating_decal_renderer.h"
#include "lib/render_lib/rl_generic_raycast_renderer.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_render_task_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_state_manager.h"

namespace {

// Category list capacities.
constexpr int32_t k_instance_capacity = 10000;
constexpr int32_t k_light_capacity = 2048;
constexpr int32_t k_decal_capacity = 2048;
constexpr int32_t k_category5_capacity = 64;
constexpr int32_t k_ui_scene_capacity = 64;

void init_category_list(rl_category_list* list, mempool* pool, int32_t capacity)
{
    const uint64_t bytes = uint64_t(capacity) * sizeof(rl_scene_entity*);
    void* memory = pool != nullptr ? pool->alloc(bytes, 8, __FILE__, __LINE__) : nullptr;
    list->owns_storage = 0;
    if (memory == nullptr) {
        memory = rl_alloc_aligned(bytes, 8);
        list->owns_storage = memory != nullptr ? 1 : 0;
    }
    list->items = static_cast<rl_scene_entity**>(memory);
    list->capacity = memory != nullptr ? capacity : 0;
    list->count = 0;
}

void free_category_list(rl_category_list* list)
{
    if (list->owns_storage != 0) {
        rl_free(list->items);
    }
    *list = {};
}

template <int32_t N>
void add_to(rl_render_list<N>* list, const rl_render_entry& entry)
{
    const int32_t slot = list->count.fetch_add(1, std::memory_order_acq_rel);
    if (slot < N) {
        list->entries[slot] = entry;
    }
}

template <int32_t N>
int32_t append_to(rl_render_list<N>* list, const rl_render_entry* entries, int32_t n)
{
    if (entries == nullptr || n <= 0) {
        return 0;
    }
    const int32_t start = list->count.fetch_add(n, std::memory_order_acq_rel);
    if (start >= N) {
        list->count.store(N, std::memory_order_release);
        return 0;
    }
    int32_t copied = n;
    if (n > N - start) {
        copied = N - start;
        list->count.store(N, std::memory_order_release);
    }
    std::memcpy(&list->entries[start], entries, sizeof(rl_render_entry) * size_t(copied));
    return copied;
}

bool key_before(const rl_render_entry& a, const rl_render_entry& b)
{
    return a.sort_key > b.sort_key;
}

// A bottom-up merge sort: every index it touches lies in [0, n) whatever the
// comparison answers, so a rule that is not a strict weak ordering only
// gives an order, never a read outside the list.
template <class Before>
void merge_sort(rl_render_entry* entries, int32_t n, rl_render_entry* scratch, Before before)
{
    if (n < 2) {
        return;
    }
    rl_render_entry* from = entries;
    rl_render_entry* to = scratch;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = lo + width < n ? lo + width : n;
            const int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int32_t i = lo;
            int32_t j = mid;
            int32_t k = lo;
            while (i < mid && j < hi) {
                to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
            }
            while (i < mid) {
                to[k++] = from[i++];
            }
            while (j < hi) {
                to[k++] = from[j++];
            }
        }
        rl_render_entry* const t = from;
        from = to;
        to = t;
    }
    if (from != entries) {
        std::memcpy(entries, from, sizeof(rl_render_entry) * size_t(n));
    }
}

}  // namespace

bool rl_scene_renderer_draws_before(const rl_render_entry& a, const rl_render_entry& b)
{
    const float d = a.distance - b.distance;
    if (d < RL_SORT_DISTANCE_EPSILON && d > -RL_SORT_DISTANCE_EPSILON) {
        return a.sort_key > b.sort_key;
    }
    return a.distance > b.distance;
}

void rl_scene_renderer_sort_by_distance(rl_render_entry* entries, int32_t n, rl_render_entry* scratch)
{
    merge_sort(entries, n, scratch, rl_scene_renderer_draws_before);
}

void rl_scene_renderer_sort_by_key(rl_render_entry* entries, int32_t n, rl_render_entry* scratch)
{
    merge_sort(entries, n, scratch, key_before);
}

void rl_scene_renderer_add_entry(rl_scene_renderer* renderer, rl_renderable_instance* entity, rl_render_pass* pass,
                                 float distance, uint32_t kind, int32_t part, int32_t fade, int32_t sort_key,
                                 int32_t reserved)
{
    if (renderer == nullptr || entity == nullptr) {
        return;
    }
    const rl_render_entry entry = {entity,   kind, part,     sort_key == -1 ? int32_t(entity->sort_key) : sort_key,
                                   distance, pass, reserved, fade};
    if (kind <= 2) {
        add_to(&renderer->main_list, entry);
    } else if (kind == 3) {
        add_to(&renderer->kind3_list, entry);
    } else if (kind == 4) {
        add_to(&renderer->kind4_list, entry);
    }
}

void rl_scene_renderer_add_entry_gathered(rl_scene_renderer* renderer, rl_renderable_instance* entity,
                                          rl_render_pass* pass, float distance, uint32_t kind, int32_t part,
                                          int32_t fade, int32_t sort_key, int32_t reserved)
{
    rl_render_task_context* const context = rl_render_task_context_get();
    if (context == nullptr || context->renderer != renderer) {
        // Gather jobs without a context append to the same lists as the
        // thread that queued them, so the slot is taken atomically here too.
        rl_scene_renderer_add_entry(renderer, entity, pass, distance, kind, part, fade, sort_key, reserved);
        return;
    }
    if (entity == nullptr || kind > 4) {
        return;
    }
    *rl_render_task_context_take(context) = {
        entity, kind, part, sort_key == -1 ? int32_t(entity->sort_key) : sort_key, distance, pass, reserved, fade};
}

int32_t rl_scene_renderer_append_main(rl_scene_renderer* renderer, const rl_render_entry* entries, int32_t n)
{
    return append_to(&renderer->main_list, entries, n);
}

int32_t rl_scene_renderer_append_kind3(rl_scene_renderer* renderer, const rl_render_entry* entries, int32_t n)
{
    return append_to(&renderer->kind3_list, entries, n);
}

int32_t rl_scene_renderer_append_kind4(rl_scene_renderer* renderer, const rl_render_entry* entries, int32_t n)
{
    return append_to(&renderer->kind4_list, entries, n);
}

void rl_scene_renderer_clear_lists(rl_scene_renderer* renderer)
{
    renderer->main_list.count.store(0, std::memory_order_release);
    renderer->kind3_list.count.store(0, std::memory_order_release);
    renderer->kind4_list.count.store(0, std::memory_order_release);
    renderer->collected_count = 0;
}

bool rl_scene_renderer_append_floating_decals(rl_scene_renderer*, const rl_floating_decal* records, int32_t n)
{
    if (!rl_floating_decal_renderer_add(records, n)) {
        rl_renderer_metrics_warn(RL_METRICS_FLOATING_DECALS_FULL);
        return false;
    }
    return true;
}

bool rl_scene_renderer_add_floating_decal(rl_scene_renderer* renderer, const rl_floating_decal& record)
{
    return rl_scene_renderer_append_floating_decals(renderer, &record, 1);
}

void rl_scene_renderer_set_attachment(rl_scene_renderer* renderer, rl_scene_attachment* object)
{
    renderer->attachment = object;
}

rl_scene_attachment* rl_scene_renderer_get_attachment(const rl_scene_renderer* renderer)
{
    return renderer->attachment;
}

void rl_scene_renderer_set_option_byte(rl_scene_renderer* renderer, uint8_t value)
{
    renderer->option_byte = value;
}

const float (*rl_scene_renderer_specular_powers(const rl_scene_renderer* renderer))[4]
{
    return renderer->specular_powers;
}

void rl_scene_renderer_set_specular_powers(rl_scene_renderer* renderer, const float first[4], const float second[4])
{
    std::memcpy(renderer->specular_powers[0], first, sizeof(float) * 4);
    std::memcpy(renderer->specular_powers[1], second, sizeof(float) * 4);
}

bool rl_scene_renderer_lighting_enabled()
{
    return true;
}

bool rl_scene_renderer_thread_lighting()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    return manager == nullptr || manager->lighting != 0;
}

rl_scene_renderer::rl_scene_renderer() : metrics(rl_metrics_create())
{
    view_override.matrix = rl_matrix44_identity;
    rl_render_settings_init_member(&settings);
}

rl_scene_renderer::~rl_scene_renderer()
{
    rl_scene_renderer_release_shadowcaster(this);
    if (metrics != nullptr) {
        metrics->release();
    }
    if (terrain != nullptr) {
        terrain->release();
    }
    if (undergrowth != nullptr) {
        undergrowth->release();
    }
    if (raycast != nullptr) {
        raycast->release();
    }
    for (rl_category_list* list :
         {&instances, &lights, &decals, &flagged_decals, &plain_decals, &category5, &ui_scene}) {
        free_category_list(list);
    }
}

void rl_scene_renderer::initialise(mempool* scene_pool)
{
    pool = scene_pool;
    init_category_list(&instances, scene_pool, k_instance_capacity);
    init_category_list(&lights, scene_pool, k_light_capacity);
    init_category_list(&decals, scene_pool, k_decal_capacity);
    init_category_list(&flagged_decals, scene_pool, k_decal_capacity);
    init_category_list(&plain_decals, scene_pool, k_decal_capacity);
    init_category_list(&category5, scene_pool, k_category5_capacity);
    init_category_list(&ui_scene, scene_pool, k_ui_scene_capacity);
    if (terrain == nullptr && (terrain = rl_generic_terrain_renderer_create()) != nullptr) {
        terrain->register_with(this);
    }
    if (undergrowth == nullptr && (undergrowth = rl_undergrowth_renderer_create()) != nullptr) {
        undergrowth->initialise();
    }
    if (raycast == nullptr && (raycast = rl_generic_raycast_renderer_create()) != nullptr) {
        raycast->init();
    }
}

int32_t rl_scene_renderer::render_view(int32_t, int32_t, uint8_t)
{
    return 0;
}

int32_t rl_scene_renderer::view_id(int32_t, int32_t)
{
    return 0;
}

void rl_scene_renderer::set_render_settings(const rl_render_settings* other)
{
    if (other != nullptr && other != &settings) {
        settings = *other;
    }
}

rl_render_settings* rl_scene_renderer::get_render_settings()
{
    return &settings;
}

int32_t rl_scene_renderer::cubemap_slot(int32_t, int32_t, rl_cubemap*)
{
    return 0;
}

void rl_scene_renderer::draw_list_depth_only(rl_render_entry*, int32_t) {}

void rl_scene_renderer::reset_scratch_list()
{
    static rl_scratch_record records[RL_SCRATCH_LIST_CAPACITY];
    scratch = {records, RL_SCRATCH_LIST_CAPACITY, 0};
}

void rl_scene_renderer::draw_scene_attachment(int32_t a, int32_t b)
{
    if (attachment != nullptr) {
        attachment->draw(a, b);
    }
}

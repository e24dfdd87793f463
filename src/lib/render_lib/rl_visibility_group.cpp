#include "lib/render_lib/rl_visibility_group.h"

#include <new>

#include "lib/jolib/util/memory/bytes.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_scene_entity.h"

namespace {

constexpr uint64_t k_array_alignment = 128;

bool is_member(const rl_visibility_group* group, const rl_scene_entity* entity)
{
    const int32_t slot = entity->group_slot;
    return slot >= 0 && slot < group->count && group->members[slot] == entity;
}

template <class T>
T* alloc_array(int32_t capacity)
{
    return static_cast<T*>(rl_alloc_aligned(sizeof(T) * uint64_t(capacity), k_array_alignment));
}

}  // namespace

rl_visibility_group::~rl_visibility_group()
{
    for (int32_t i = 0; i < count; ++i) {
        members[i]->group_slot = -1;
    }
    rl_visibility_group_free_arrays(this);
}

void rl_visibility_group::release()
{
    rl_destroy_and_free(this);
}

rl_visibility_group* rl_visibility_group_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_visibility_group), alignof(rl_visibility_group));
    return memory != nullptr ? new (memory) rl_visibility_group() : nullptr;
}

bool rl_visibility_group_init(rl_visibility_group* group, int32_t capacity)
{
    rl_visibility_group_free_arrays(group);
    group->count = 0;
    group->capacity = 0;
    const auto rounded = static_cast<int32_t>(round_up(uint64_t(capacity > 0 ? capacity : 0), 4));
    if (rounded == 0) {
        return true;
    }
    group->members = alloc_array<rl_scene_entity*>(rounded);
    group->flags = alloc_array<uint32_t>(rounded);
    group->visible_views = alloc_array<uint32_t>(rounded);
    group->entries = alloc_array<rl_visibility_entry>(rounded);
    if (group->members == nullptr || group->flags == nullptr || group->visible_views == nullptr ||
        group->entries == nullptr) {
        rl_visibility_group_free_arrays(group);
        return false;
    }
    group->capacity = rounded;
    return true;
}

int32_t rl_visibility_group_add(rl_visibility_group* group, rl_scene_entity* entity)
{
    if (group->count >= group->capacity) {
        return -1;
    }
    const int32_t index = group->count++;
    group->peak_count = group->count > group->peak_count ? group->count : group->peak_count;
    entity->group_slot = index;
    group->members[index] = entity;
    group->visible_views[index] = 0;
    group->entries[index].query_slot = -1;
    rl_visibility_group_update_instance(group, entity);
    return index;
}

void rl_visibility_group_remove(rl_visibility_group* group, rl_scene_entity* entity)
{
    // An entity of another group can carry an index that is valid here:
    // only a real member leaves.
    if (!is_member(group, entity)) {
        return;
    }
    const int32_t index = entity->group_slot;
    const int32_t last = --group->count;
    entity->group_slot = -1;
    if (index == last) {
        return;
    }
    rl_scene_entity* const moved = group->members[last];
    group->members[index] = moved;
    group->flags[index] = group->flags[last];
    group->visible_views[index] = group->visible_views[last];
    group->entries[index] = group->entries[last];
    moved->group_slot = index;
}

void rl_visibility_group_update_instance(rl_visibility_group* group, rl_scene_entity* entity)
{
    if (!is_member(group, entity)) {
        return;
    }
    if (entity->flags & RL_ENTITY_BOUNDS_STALE) {
        rl_scene_entity_update_world_bounds(entity);
    }
    rl_visibility_group_mirror(group, entity);
}

void rl_visibility_group_mirror(rl_visibility_group* group, const rl_scene_entity* entity)
{
    if (!is_member(group, entity)) {
        return;
    }
    const int32_t index = entity->group_slot;
    group->flags[index] = entity->flags;
    group->entries[index].layer_b = entity->layer_b;
    group->entries[index].render_layer = entity->render_layer;
}

void rl_visibility_group_free_arrays(rl_visibility_group* group)
{
    rl_free(group->members);
    rl_free(group->flags);
    rl_free(group->visible_views);
    rl_free(group->entries);
    group->members = nullptr;
    group->flags = nullptr;
    group->visible_views = nullptr;
    group->entries = nullptr;
}

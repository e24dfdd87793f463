#include "game/physics/havok_raycast.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/level/zone_parking_spots.h"
#include "game/objects/general_movers.h"
#include "game/objects/parking_spot.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_linearcast.h"
#include "game/physics/havok_world.h"
#include "game/physics/hit_surface.h"
#include "lib/jolib/util/math/intersect.h"
#include "platform/physics/physics.h"

thread_local havok_query_context g_havok_query_context;

namespace {

constexpr uint32_t MOVER_FLAG_QUERY_SKIP_1 = 0x40;
constexpr uint32_t MOVER_FLAG_QUERY_SKIP_2 = 0x2000000;
constexpr uint32_t MOVER_FLAG_QUERY_SOLID = 0x10;
constexpr uint32_t RAYCAST_FILTER_NO_MATERIAL_A = 78;
constexpr uint32_t RAYCAST_FILTER_NO_MATERIAL_B = 82;
constexpr int32_t MATERIAL_NONE = 31;
constexpr int ALL_HITS_INLINE = 8;

bool raycast_finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void raycast_fill_detail(havok_hit_detail* detail, const hkpWorldRayCastOutput& hit, const vector3& from,
                         const vector3& extent)
{
    *detail = havok_hit_detail{};
    hit_detail_from_body_chain(detail, hit.root_collidable, hit.shape_keys, from + extent * hit.hit_fraction);
    detail->fraction = hit.hit_fraction;
}

// Keeps the nearest accepted hit and the surface it touched.
class havok_closest_ray_hit_collector final : public hkpClosestRayHitCollector {
public:
    havok_closest_ray_hit_collector() = default;
    havok_closest_ray_hit_collector(uint32_t flags, const vector3& from, const vector3& extent)
        : m_flags(flags), m_from(from), m_extent(extent)
    {
    }

    void add_ray_hit(const hkpWorldRayCastOutput& hit) override
    {
        if (!havok_query_body_accepted(hit.root_collidable, m_flags)) {
            return;
        }
        const bool had = has_hit();
        const float before = early_out_hit_fraction;
        hkpClosestRayHitCollector::add_ray_hit(hit);
        // The detail is refilled only when the hit became the closest.
        if ((!had && has_hit()) || early_out_hit_fraction != before) {
            raycast_fill_detail(&detail, this->hit(), m_from, m_extent);
        }
    }

    havok_hit_detail detail;

    uint32_t m_flags = 0;
    vector3 m_from{0.0f, 0.0f, 0.0f};
    vector3 m_extent{0.0f, 0.0f, 0.0f};
};

// Keeps every accepted hit in the cast's order with its surface; the first
// eight live inline, the rest spill to the heap.
class havok_all_ray_hit_collector final : public hkpRayHitCollector {
public:
    havok_all_ray_hit_collector() = default;
    havok_all_ray_hit_collector(uint32_t flags, const vector3& from, const vector3& extent)
        : m_flags(flags), m_from(from), m_extent(extent)
    {
    }

    void add_ray_hit(const hkpWorldRayCastOutput& hit) override
    {
        if (!havok_query_body_accepted(hit.root_collidable, m_flags)) {
            return;
        }
        if (m_count < ALL_HITS_INLINE) {
            m_hits[m_count] = hit;
            raycast_fill_detail(&m_details[m_count], hit, m_from, m_extent);
        } else {
            m_more_hits.push_back(hit);
            m_more_details.emplace_back();
            raycast_fill_detail(&m_more_details.back(), hit, m_from, m_extent);
        }
        ++m_count;
    }

    int count() const { return m_count; }
    const hkpWorldRayCastOutput& hit(int i) const
    {
        return i < ALL_HITS_INLINE ? m_hits[i] : m_more_hits[static_cast<size_t>(i - ALL_HITS_INLINE)];
    }
    const havok_hit_detail& detail(int i) const
    {
        return i < ALL_HITS_INLINE ? m_details[i] : m_more_details[static_cast<size_t>(i - ALL_HITS_INLINE)];
    }

    uint32_t m_flags = 0;
    vector3 m_from{0.0f, 0.0f, 0.0f};
    vector3 m_extent{0.0f, 0.0f, 0.0f};

private:
    int m_count = 0;
    hkpWorldRayCastOutput m_hits[ALL_HITS_INLINE];
    havok_hit_detail m_details[ALL_HITS_INLINE];
    std::vector<hkpWorldRayCastOutput> m_more_hits;
    std::vector<havok_hit_detail> m_more_details;
};

__m128 load_point(const vector3& v)
{
    return _mm_set_ps(0.0f, v.z, v.y, v.x);
}

vector3 store_point(__m128 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return vector3{f[0], f[1], f[2]};
}

// Each end moves to where the segment from the other end enters the world's
// extents (an end inside stays). A segment that never enters is left whole.
void clip_to_extents(vector3* from, vector3* to)
{
    aligned_bbox box{};
    box.min = vector4{physics_world_extents.min.x, physics_world_extents.min.y, physics_world_extents.min.z, 0.0f};
    box.max = vector4{physics_world_extents.max.x, physics_world_extents.max.y, physics_world_extents.max.z, 0.0f};
    const __m128 a = load_point(*from);
    const __m128 b = load_point(*to);
    __m128 entry_a;
    __m128 entry_b;
    if (aligned_bbox_segment_hit(&entry_a, box, a, b) && aligned_bbox_segment_hit(&entry_b, box, b, a)) {
        *from = store_point(entry_a);
        *to = store_point(entry_b);
    }
}

void list_reserve_one(havok_query_result_list* list)
{
    const uint32_t capacity = list->capacity & ~HAVOK_QUERY_LIST_NOT_OWNED;
    if (static_cast<uint32_t>(list->count) < capacity) {
        return;
    }
    const uint32_t grown = std::max(static_cast<uint32_t>(list->count) + 1, capacity * 2);
    auto* const entries = static_cast<havok_query_hit*>(std::malloc(sizeof(havok_query_hit) * grown));
    if (list->count > 0) {
        std::memcpy(entries, list->entries, sizeof(havok_query_hit) * static_cast<size_t>(list->count));
    }
    if ((list->capacity & HAVOK_QUERY_LIST_NOT_OWNED) == 0) {
        std::free(list->entries);
    }
    list->entries = entries;
    list->capacity = grown;
}

// The first entry whose fraction is above t: halving steps narrow a long list
// to a window of eight, then a linear walk.
int sorted_insert_index(const havok_query_result_list& list, float t)
{
    const int n = list.count;
    int i = 0;
    if (n > 8) {
        for (int k = 1;; ++k) {
            const int step = n >> k;
            if (t >= list.entries[i + step - 1].fraction) {
                i += step;
            }
            if (step <= 8) {
                break;
            }
        }
    }
    while (i < n && list.entries[i].fraction <= t) {
        ++i;
    }
    return i;
}

// A hit on a child of a zone's parking body names the vehicle parked in the
// spot that child stands for (entry first key + 1 of the zone's spots). The
// zone id is set whether or not a vehicle is found.
bool parked_vehicle_hit(havok_query_hit* hit, const hkpWorldObject* root, const uint32_t* keys)
{
    if (keys == nullptr || keys[0] == hk_invalid_shape_key || keys[1] == hk_invalid_shape_key ||
        root->shape() == nullptr || root->shape()->type() != HK_SHAPE_MOPP ||
        !root->has_property(HAVOK_PROPERTY_PARKING_BODY) || !root->has_property(HAVOK_PROPERTY_ZONE_ID)) {
        return false;
    }
    hit->zone_id = static_cast<uint16_t>(root->get_property(HAVOK_PROPERTY_ZONE_ID) & 0xFFFF);
    const world_zone_parking_spot_list* const spots = world_zone_parking_spots(hit->zone_id);
    const uint64_t slot = uint64_t{keys[0]} + 1;
    if (spots == nullptr || slot >= spots->count) {
        return false;
    }
    const parking_spot* const spot = parking_spot_from_handle(spots->handles[slot], false);
    if (spot == nullptr || spot->parked_vehicle == OBJECT_HANDLE_NONE) {
        return false;
    }
    hit->object = spot->parked_vehicle;
    return true;
}

}  // namespace

void havok_query_input_init(havok_query_input* query)
{
    query->radius = 0.0f;
    query->cast_shape = nullptr;
    query->user_data = 0;
    query->filter_callback = nullptr;
    query->filter_info = 72;
    query->mode = HAVOK_QUERY_CLOSEST;
    query->flags = 0;
}

void havok_query_result_list_free(havok_query_result_list* list)
{
    if (list == nullptr) {
        return;
    }
    if ((list->capacity & HAVOK_QUERY_LIST_NOT_OWNED) == 0) {
        std::free(list->entries);
        list->entries = nullptr;
        list->capacity = HAVOK_QUERY_LIST_NOT_OWNED;
    }
    list->count = 0;
}

bool havok_query_body_accepted(const hkpWorldObject* root, uint32_t flags)
{
    if (root == nullptr || root->broad_phase_type() != BROAD_PHASE_ENTITY ||
        !root->has_property(HAVOK_PROPERTY_OWNER)) {
        return true;
    }
    const general_mover* const mover = general_mover_from_handle(havok_body_get_object(root), false);
    if (mover == nullptr) {
        return true;
    }
    const uint32_t mover_flags = mover->mover_flags;
    const bool rejected = ((flags & 2) != 0 && (mover_flags & MOVER_FLAG_QUERY_SKIP_1) != 0) ||
                          ((flags & 4) != 0 && (mover_flags & MOVER_FLAG_QUERY_SKIP_2) != 0) ||
                          ((flags & 1) != 0 && (mover_flags & MOVER_FLAG_QUERY_SOLID) == 0);
    return !rejected;
}

void havok_query_add_hit(havok_query_result_list* list, const vector3& from, const vector3& to, float t,
                         const vector3& normal, const vector3* point, hkpWorldObject* root, const uint32_t* keys,
                         bool skip_a, bool skip_b, const havok_hit_detail* detail, bool sort, bool keep)
{
    if (!keep) {
        t = std::clamp(t, 0.0f, 1.0f);
    }
    havok_query_hit hit{};
    hit.position = from + (to - from) * t;
    hit.point = point != nullptr ? *point : hit.position;
    hit.normal = normal;
    hit.fraction = t;
    hit.zone_id = 0xFFFF;
    hit.object = OBJECT_HANDLE_NONE;
    if (root != nullptr && !parked_vehicle_hit(&hit, root, keys)) {
        hit.object = havok_body_get_object(root);
        if (root->has_property(HAVOK_PROPERTY_ZONE_ID)) {
            hit.zone_id = static_cast<uint16_t>(root->get_property(HAVOK_PROPERTY_ZONE_ID) & 0xFFFF);
        }
    }
    if (skip_a || skip_b) {
        hit.material = MATERIAL_NONE;
    } else {
        hkpCollidable collidable{};
        if (root != nullptr) {
            collidable = root->collidable();
        }
        const int32_t material = havok_hit_material(root != nullptr ? &collidable : nullptr, detail, hit.point);
        hit.material = material == -1 ? MATERIAL_NONE : material;
    }
    hit.surface_flags =
        detail != nullptr && detail->surface_id != -1 && detail->surface_flags != -1 ? detail->surface_flags : 0;

    list_reserve_one(list);
    const int at = sort ? sorted_insert_index(*list, t) : list->count;
    if (at < list->count) {
        std::memmove(&list->entries[at + 1], &list->entries[at],
                     sizeof(havok_query_hit) * static_cast<size_t>(list->count - at));
    }
    list->entries[at] = hit;
    ++list->count;
}

void havok_ray_cast_segment(const havok_query_input& query, const vector3& from, const vector3& to,
                            havok_query_result_list* hits, bool sort)
{
    hkpWorldRayCastInput input;
    input.from = from;
    input.to = to;
    input.enable_shape_collection_filter = true;
    input.filter_info = query.filter_info;

    const auto flags = static_cast<uint32_t>(query.flags);
    const bool skip_a = query.filter_info == RAYCAST_FILTER_NO_MATERIAL_A;
    const bool skip_b = query.filter_info == RAYCAST_FILTER_NO_MATERIAL_B;
    const bool keep = (query.flags & HAVOK_QUERY_FLAG_UNCLAMPED) != 0;
    const hkpWorld* const world = physics_world();
    if (world != nullptr && query.mode == HAVOK_QUERY_CLOSEST) {
        havok_closest_ray_hit_collector collector(flags, from, to - from);
        world->cast_ray(input, collector);
        if (collector.has_hit()) {
            const hkpWorldRayCastOutput& hit = collector.hit();
            havok_query_add_hit(hits, from, to, hit.hit_fraction, hit.normal, nullptr, hit.root_collidable,
                                hit.shape_keys, skip_a, skip_b, &collector.detail, sort, keep);
        }
    } else if (world != nullptr && query.mode == HAVOK_QUERY_ALL) {
        havok_all_ray_hit_collector collector(flags, from, to - from);
        world->cast_ray(input, collector);
        for (int i = 0; i < collector.count(); ++i) {
            const hkpWorldRayCastOutput& hit = collector.hit(i);
            havok_query_add_hit(hits, from, to, hit.hit_fraction, hit.normal, nullptr, hit.root_collidable,
                                hit.shape_keys, skip_a, skip_b, &collector.detail(i), sort, keep);
        }
    }
}

bool havokRaycast(havok_query_input* query, havok_query_result_list* hits, bool sort)
{
    if (query == nullptr || hits == nullptr || !raycast_finite(query->start) || !raycast_finite(query->end)) {
        return false;
    }
    hits->count = 0;
    g_havok_query_context =
        havok_query_context{static_cast<uint32_t>(query->flags), query->filter_callback, query->user_data};
    vector3 from = query->start;
    vector3 to = query->end;
    clip_to_extents(&from, &to);
    havok_ray_cast_segment(*query, from, to, hits, sort);
    g_havok_query_context = havok_query_context{};
    return hits->count != 0;
}

namespace {

constexpr int GROUP_INLINE = 64;
constexpr int32_t PROBE_WATER_MATERIAL = 20;

vector3 clamp_to_extents(const vector3& v)
{
    const bbox& e = physics_world_extents;
    return vector3{std::clamp(v.x, e.min.x, e.max.x), std::clamp(v.y, e.min.y, e.max.y),
                   std::clamp(v.z, e.min.z, e.max.z)};
}

// One batch of rays into one collector each (64 on the stack, more on the
// heap); every ray's hits go to its own list, sorted.
template <class Collector, class Add>
void cast_group(const hkpWorld& world, const havok_query_input* queries, int count, uint32_t flags,
                uint32_t filter_info, Add add)
{
    hkpWorldRayCastInput inline_inputs[GROUP_INLINE];
    Collector inline_collectors[GROUP_INLINE];
    hkpRayHitCollector* inline_pointers[GROUP_INLINE] = {};
    std::vector<hkpWorldRayCastInput> more_inputs;
    std::vector<Collector> more_collectors;
    std::vector<hkpRayHitCollector*> more_pointers;
    hkpWorldRayCastInput* inputs = inline_inputs;
    Collector* collectors = inline_collectors;
    hkpRayHitCollector** pointers = inline_pointers;
    if (count > GROUP_INLINE) {
        more_inputs.resize(static_cast<size_t>(count));
        more_collectors.resize(static_cast<size_t>(count));
        more_pointers.resize(static_cast<size_t>(count));
        inputs = more_inputs.data();
        collectors = more_collectors.data();
        pointers = more_pointers.data();
    }
    for (int i = 0; i < count; ++i) {
        inputs[i].from = clamp_to_extents(queries[i].start);
        inputs[i].to = clamp_to_extents(queries[i].end);
        inputs[i].enable_shape_collection_filter = true;
        inputs[i].filter_info = filter_info;
        collectors[i].m_flags = flags;
        collectors[i].m_from = inputs[i].from;
        collectors[i].m_extent = inputs[i].to - inputs[i].from;
        pointers[i] = &collectors[i];
    }
    world.cast_ray_batch(inputs, pointers, count);
    for (int i = 0; i < count; ++i) {
        add(i, inputs[i], collectors[i]);
    }
}

bool raycast_on_layer(havok_query_input* query, havok_query_result_list* hits, bool sort, uint32_t layer)
{
    if (query == nullptr) {
        return false;
    }
    query->filter_info = layer;
    return havokRaycast(query, hits, sort);
}

}  // namespace

bool havok_raycast_layer89(havok_query_input* query, havok_query_result_list* hits, bool sort)
{
    return raycast_on_layer(query, hits, sort, 89);
}

bool havok_raycast_layer90(havok_query_input* query, havok_query_result_list* hits, bool sort)
{
    return raycast_on_layer(query, hits, sort, 90);
}

bool havok_raycast_layer87(havok_query_input* query, havok_query_result_list* hits, bool sort)
{
    return raycast_on_layer(query, hits, sort, 87);
}

void havokGroupRaycast(havok_query_input* queries, havok_query_result_list* lists, int count)
{
    if (queries == nullptr || lists == nullptr || count <= 0) {
        return;
    }
    const hkpWorld* const world = physics_world();
    if (world == nullptr) {
        return;
    }
    const havok_query_input& first = queries[0];
    const auto flags = static_cast<uint32_t>(first.flags);
    g_havok_query_context = havok_query_context{flags, first.filter_callback, first.user_data};
    for (int i = 0; i < count; ++i) {
        lists[i].count = 0;
    }
    const bool skip_a = first.filter_info == RAYCAST_FILTER_NO_MATERIAL_A;
    const bool skip_b = first.filter_info == RAYCAST_FILTER_NO_MATERIAL_B;
    auto keep = [&](int i) { return (queries[i].flags & HAVOK_QUERY_FLAG_UNCLAMPED) != 0; };
    if (first.mode == HAVOK_QUERY_CLOSEST) {
        cast_group<havok_closest_ray_hit_collector>(
            *world, queries, count, flags, first.filter_info,
            [&](int i, const hkpWorldRayCastInput& in, havok_closest_ray_hit_collector& c) {
                if (c.has_hit()) {
                    const hkpWorldRayCastOutput& hit = c.hit();
                    havok_query_add_hit(&lists[i], in.from, in.to, hit.hit_fraction, hit.normal, nullptr,
                                        hit.root_collidable, hit.shape_keys, skip_a, skip_b, &c.detail, true, keep(i));
                }
            });
    } else if (first.mode == HAVOK_QUERY_ALL) {
        cast_group<havok_all_ray_hit_collector>(
            *world, queries, count, flags, first.filter_info,
            [&](int i, const hkpWorldRayCastInput& in, havok_all_ray_hit_collector& c) {
                for (int k = 0; k < c.count(); ++k) {
                    const hkpWorldRayCastOutput& hit = c.hit(k);
                    havok_query_add_hit(&lists[i], in.from, in.to, hit.hit_fraction, hit.normal, nullptr,
                                        hit.root_collidable, hit.shape_keys, skip_a, skip_b, &c.detail(k), true,
                                        keep(i));
                }
            });
    }
    g_havok_query_context = havok_query_context{};
}

bool havok_raycast_body(int32_t index, havok_query_input* query, havok_query_result_list* list)
{
    if (index < 0 || index >= HAVOK_BODY_COUNT || query == nullptr || list == nullptr) {
        return false;
    }
    hkpRigidBody* const body = havok_body_get(index);
    if (body == nullptr) {
        return false;
    }
    hkpWorldRayCastInput input;
    input.from = query->start;
    input.to = query->end;
    hkpClosestRayHitCollector collector;
    hkpWorld::cast_ray_object(*body, input, collector);
    if (!collector.has_hit()) {
        return false;
    }
    const hkpWorldRayCastOutput& hit = collector.hit();
    const havok_hit_detail detail;
    havok_query_add_hit(list, query->start, query->end, hit.hit_fraction, hit.normal, nullptr, body, nullptr, false,
                        false, &detail, true, (query->flags & HAVOK_QUERY_FLAG_UNCLAMPED) != 0);
    return true;
}

bool havok_probe_ground(havok_query_result_list* list, int32_t* out, const vector3& p, float up, float down, float step,
                        float gap, float radius)
{
    havok_query_input query;
    query.start = p + vector3{0.0f, up, 0.0f};
    query.end = p - vector3{0.0f, down, 0.0f};
    query.mode = HAVOK_QUERY_ALL;
    query.filter_info = gap > 0.0f ? 89 : 90;
    query.radius = radius;
    const bool found = radius == 0.0f ? havokRaycast(&query, list, true) : havokLinearcast(&query, list, true, false);
    if (!found) {
        return false;
    }
    float best_distance = -1.0f;
    bool best_is_water = false;
    int32_t best = -1;
    for (int32_t j = 0; j < list->count; ++j) {
        const havok_query_hit& entry = list->entries[j];
        int32_t solid = j - 1;
        while (solid >= 0 && list->entries[solid].material == PROBE_WATER_MATERIAL) {
            --solid;
        }
        if (solid >= 0 && list->entries[solid].point.y - entry.point.y < step) {
            continue;
        }
        const bool water = entry.material == PROBE_WATER_MATERIAL;
        if (water && j + 1 < list->count && entry.point.y - list->entries[j + 1].point.y < gap) {
            continue;
        }
        const vector3 d = entry.point - p;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        const bool first = best_distance < 0.0f;
        if (first || (distance < best_distance && (!best_is_water || entry.point.y >= list->entries[best].point.y))) {
            best = j;
            best_distance = distance;
            best_is_water = water;
        }
    }
    if (best < 0) {
        return false;
    }
    if (out != nullptr) {
        *out = best;
    }
    return true;
}

#include "game/physics/havok_raycast.h"

#include <algorithm>
#include <cmath>

#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_world.h"
#include "platform/physics/physics.h"

thread_local havok_query_context g_havok_query_context;

namespace {

bool finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void add_hit(havok_query_result_list* hits, const havok_query_input& query, const hkpWorldRayCastOutput& out, bool sort)
{
    float t = out.hit_fraction;
    if ((query.flags & HAVOK_QUERY_FLAG_UNCLAMPED) == 0) {
        t = std::clamp(t, 0.0f, 1.0f);
    }
    havok_query_hit hit{};
    hit.position = query.start + (query.end - query.start) * t;
    hit.point = hit.position;
    hit.normal = out.normal;
    hit.fraction = t;
    hit.object = out.root_collidable != nullptr ? out.root_collidable->get_property(HAVOK_PROPERTY_OWNER) : 0;
    hit.zone_id = 0xFFFF;
    hit.material = 31;
    hit.surface_flags = 0;
    auto at = hits->end();
    if (sort) {
        at = std::upper_bound(hits->begin(), hits->end(), t,
                              [](float f, const havok_query_hit& h) { return f < h.fraction; });
    }
    hits->insert(at, hit);
}

bool accepted(const havok_query_input& query, const hkpWorldRayCastOutput& out)
{
    if (query.filter_callback == nullptr || out.root_collidable == nullptr) {
        return true;
    }
    return query.filter_callback(out.root_collidable->get_property(HAVOK_PROPERTY_OWNER), query.user_data, 0);
}

}  // namespace

bool havokRaycast(havok_query_input* query, havok_query_result_list* hits, bool sort)
{
    if (query == nullptr || hits == nullptr || !finite(query->start) || !finite(query->end)) {
        return false;
    }
    hits->clear();
    hkpWorldRayCastInput input;
    input.from = query->start;
    input.to = query->end;
    input.enable_shape_collection_filter = true;
    input.filter_info = query->filter_info;
    const hkpWorld* const world = physics_world();
    if (world == nullptr) {
        return false;
    }
    if (query->mode == HAVOK_QUERY_CLOSEST) {
        hkpAllRayHitCollector all;
        world->cast_ray(input, all);
        all.sort_hits();
        for (const hkpWorldRayCastOutput& out : all.hits) {
            if (accepted(*query, out)) {
                add_hit(hits, *query, out, sort);
                break;
            }
        }
    } else if (query->mode == HAVOK_QUERY_ALL) {
        hkpAllRayHitCollector all;
        world->cast_ray(input, all);
        for (const hkpWorldRayCastOutput& out : all.hits) {
            if (accepted(*query, out)) {
                add_hit(hits, *query, out, sort);
            }
        }
    }
    return !hits->empty();
}

bool havok_raycast_layer90(havok_query_input* query, havok_query_result_list* hits, bool sort)
{
    if (query == nullptr) {
        return false;
    }
    query->filter_info = 90;
    return havokRaycast(query, hits, sort);
}

void physics_forget_object(object_handle) {}

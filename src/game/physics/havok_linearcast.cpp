#include "game/physics/havok_linearcast.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/physics/havok_world.h"
#include "game/physics/hit_surface.h"
#include "lib/jolib/util/math/quaternion.h"
#include "platform/physics/physics.h"

namespace {

constexpr uint32_t FILTER_NO_MATERIAL_A = 78;
constexpr uint32_t FILTER_NO_MATERIAL_B = 82;
constexpr int ALL_POINTS_INLINE = 8;
// The least penetration and start-point distance the layer resolves.
constexpr float CAST_TOLERANCE = 1.1920929e-7f;

void fill_detail(havok_hit_detail* detail, const hkpCdPoint& point)
{
    hit_detail_from_body_chain(detail, point.other, point.other_keys, point.position);
    // A cast point's distance is its fraction (a start point's, its distance).
    detail->fraction = point.distance;
}

// Keeps the nearest accepted cast point and the surface it touched.
class havok_closest_linear_cast_collector final : public hkpClosestCdPointCollector {
public:
    explicit havok_closest_linear_cast_collector(uint32_t flags) : m_flags(flags) {}

    void add_cd_point(const hkpCdPoint& point) override
    {
        if (!havok_query_body_accepted(point.other, m_flags)) {
            return;
        }
        const bool had = has_hit();
        const float before = early_out_distance;
        hkpClosestCdPointCollector::add_cd_point(point);
        // The detail is refilled only when the point became the closest.
        if ((!had && has_hit()) || early_out_distance != before) {
            fill_detail(&detail, hit());
        }
    }

    havok_hit_detail detail;

private:
    uint32_t m_flags;
};

// Keeps up to 256 accepted points in the layer's order, each with its
// surface: eight points inline (more on the heap), every detail inline.
class havok_all_linear_cast_collector final : public hkpCdPointCollector {
public:
    explicit havok_all_linear_cast_collector(uint32_t flags) : m_flags(flags) {}

    void add_cd_point(const hkpCdPoint& point) override
    {
        if (m_count >= HAVOK_LINEAR_CAST_MAX_POINTS || !havok_query_body_accepted(point.other, m_flags)) {
            return;
        }
        if (m_count < ALL_POINTS_INLINE) {
            m_points[m_count] = point;
        } else {
            m_more_points.push_back(point);
        }
        fill_detail(&m_details[m_count], point);
        ++m_count;
    }

    int count() const { return m_count; }
    const hkpCdPoint& point(int i) const
    {
        return i < ALL_POINTS_INLINE ? m_points[i] : m_more_points[static_cast<size_t>(i - ALL_POINTS_INLINE)];
    }
    const havok_hit_detail& detail(int i) const { return m_details[i]; }

private:
    uint32_t m_flags;
    int m_count = 0;
    hkpCdPoint m_points[ALL_POINTS_INLINE];
    std::vector<hkpCdPoint> m_more_points;
    havok_hit_detail m_details[HAVOK_LINEAR_CAST_MAX_POINTS];
};

// One sphere per thread, resized for each cast: no shape is made per cast.
hkpSphereShape& cast_sphere()
{
    static thread_local hkpSphereShape* sphere = nullptr;
    if (sphere == nullptr) {
        sphere = new hkpSphereShape(1.0f);
    }
    return *sphere;
}

vector3 clamp_inset(const vector3& v, float inset)
{
    const bbox& e = physics_world_extents;
    // Written as min(max - b, max(min + b, v)) so that a box turned inside
    // out by a wide shape puts the point at max - b.
    return vector3{std::min(e.max.x - inset, std::max(e.min.x + inset, v.x)),
                   std::min(e.max.y - inset, std::max(e.min.y + inset, v.y)),
                   std::min(e.max.z - inset, std::max(e.min.z + inset, v.z))};
}

struct cast_setup {
    vector3 from;
    vector3 to;
    bool skip_a;
    bool skip_b;
    bool keep;
    bool sort;
};

void add_point(havok_query_result_list* hits, const cast_setup& c, const hkpCdPoint& point,
               const havok_hit_detail& detail)
{
    havok_query_add_hit(hits, c.from, c.to, point.distance, point.normal, &point.position, point.other,
                        point.other_keys, c.skip_a, c.skip_b, &detail, c.sort, c.keep);
}

void add_all(havok_query_result_list* hits, const cast_setup& c, const havok_all_linear_cast_collector& collector)
{
    for (int i = 0; i < collector.count(); ++i) {
        add_point(hits, c, collector.point(i), collector.detail(i));
    }
}

}  // namespace

bool havokLinearcast(havok_query_input* query, havok_query_result_list* hits, bool sort, bool no_start)
{
    if (query == nullptr || hits == nullptr) {
        return false;
    }
    const auto flags = static_cast<uint32_t>(query->flags);
    g_havok_query_context = havok_query_context{flags, query->filter_callback, query->user_data};

    const hkpShape* shape = query->cast_shape;
    float inset = query->radius;
    if (shape != nullptr) {
        const bbox box = shape->aabb(hk_transform{}, 0.0f);
        const vector3 diagonal = box.max - box.min;
        inset = 0.5f * std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    } else if (query->radius <= 0.0f) {
        inset = 0.0f;
    }
    cast_setup c{};
    c.from = clamp_inset(query->start, inset);
    c.to = clamp_inset(query->end, inset);
    c.skip_a = query->filter_info == FILTER_NO_MATERIAL_A;
    c.skip_b = query->filter_info == FILTER_NO_MATERIAL_B;
    c.keep = (query->flags & HAVOK_QUERY_FLAG_UNCLAMPED) != 0;
    c.sort = sort;

    const hkpWorld* const world = physics_world();
    const bool known_mode = query->mode == HAVOK_QUERY_CLOSEST || query->mode == HAVOK_QUERY_ALL;
    if (world == nullptr || !known_mode || !std::isfinite(inset)) {
        // Nothing to cast.
    } else if (shape == nullptr && query->radius <= 0.0f) {
        // A point sweeps as a ray over the same ends.
        havok_ray_cast_segment(*query, c.from, c.to, hits, sort);
    } else {
        hk_transform start;
        start.translation = c.from;
        if (shape != nullptr) {
            const matrix33 rows{query->rotation[0], query->rotation[1], query->rotation[2]};
            quaternion_from_matrix(&start.rotation, rows);
        } else {
            hkpSphereShape& sphere = cast_sphere();
            sphere.set_radius(query->radius);
            shape = &sphere;
        }
        hkpLinearCastInput input;
        input.to = c.to;
        input.max_extra_penetration = CAST_TOLERANCE;
        input.start_point_tolerance = CAST_TOLERANCE;
        havok_all_linear_cast_collector start_points(flags);
        havok_all_linear_cast_collector* const start_collector = no_start ? nullptr : &start_points;
        if (query->mode == HAVOK_QUERY_CLOSEST) {
            havok_closest_linear_cast_collector closest(flags);
            world->linear_cast(*shape, start, query->filter_info, input, closest, start_collector);
            if (start_points.count() > 0) {
                add_all(hits, c, start_points);
            } else if (closest.has_hit()) {
                add_point(hits, c, closest.hit(), closest.detail);
            }
        } else {
            havok_all_linear_cast_collector all(flags);
            world->linear_cast(*shape, start, query->filter_info, input, all, start_collector);
            add_all(hits, c, start_points);
            add_all(hits, c, all);
        }
    }
    g_havok_query_context = havok_query_context{};
    return hits->count != 0;
}

bool havok_linearcast_layer90(havok_query_input* query, havok_query_result_list* hits)
{
    if (query == nullptr) {
        return false;
    }
    query->filter_info = 90;
    return havokLinearcast(query, hits, true, false);
}

// Queries: rays, linear casts, closest points and broadphase boxes. They run
// on the caller's thread against the world as it stands: the simulation's
// query paths share scratch state, so callers keep to one thread.

#include <algorithm>

#include "platform/physics/physics_internal.h"

namespace {

hkpWorldObject* owner_of(const btCollisionObject* o)
{
    return o != nullptr ? static_cast<hkpWorldObject*>(o->getUserPointer()) : nullptr;
}

/// Bodies only: rays, casts and closest points pass through phantoms.
hkpWorldObject* body_owner_of(const btCollisionObject* o)
{
    hkpWorldObject* wo = owner_of(o);
    return wo != nullptr && wo->broad_phase_type() == BROAD_PHASE_ENTITY ? wo : nullptr;
}

struct ray_callback final : btCollisionWorld::RayResultCallback {
    ray_callback(const hkpWorldRayCastInput& in, hkpRayHitCollector& out, const hkpCollisionFilter* f)
        : input(in), collector(out), filter(f)
    {
        m_closestHitFraction = collector.early_out_hit_fraction;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        hkpWorldObject* wo = body_owner_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (wo == nullptr) {
            return false;
        }
        return filter == nullptr || filter->is_ray_enabled(input, wo->collidable());
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override
    {
        hkpWorldObject* wo = owner_of(r.m_collisionObject);
        if (wo == nullptr || r.m_hitFraction > collector.early_out_hit_fraction) {
            return m_closestHitFraction;
        }
        hkpWorldRayCastOutput hit;
        if (r.m_localShapeInfo != nullptr) {
            hit.shape_keys[0] =
                hkp_shape_key(wo->shape(), r.m_localShapeInfo->m_shapePart, r.m_localShapeInfo->m_triangleIndex);
        }
        if (input.enable_shape_collection_filter && filter != nullptr && hit.shape_keys[0] != hk_invalid_shape_key &&
            !filter->is_ray_child_enabled(input, wo->collidable(), hit.shape_keys[0])) {
            return m_closestHitFraction;
        }
        hit.hit_fraction = r.m_hitFraction;
        btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hit.normal = from_bt(n.fuzzyZero() ? n : n.normalized());
        hit.root_collidable = wo;
        collector.add_ray_hit(hit);
        m_closestHitFraction = collector.early_out_hit_fraction;
        return m_closestHitFraction;
    }

    const hkpWorldRayCastInput& input;
    hkpRayHitCollector& collector;
    const hkpCollisionFilter* filter;
};

/// Nearest point per (object, key) found by a contact test, in the order found.
struct closest_callback final : btCollisionWorld::ContactResultCallback {
    closest_callback(const btCollisionObject* q, const hkpCollidable& c, const hkpCollisionFilter* f,
                     const hkpWorldObject* i, float tolerance)
        : query(q), collidable(c), filter(f), ignore(i)
    {
        m_closestDistanceThreshold = tolerance;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        hkpWorldObject* wo = body_owner_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (wo == nullptr || wo == ignore) {
            return false;
        }
        return filter == nullptr || filter->is_collision_enabled(collidable, wo->collidable());
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                             const btCollisionObjectWrapper* w1, int part1, int index1) override
    {
        bool const query_is_a = w0->getCollisionObject() == query;
        const btCollisionObject* other = query_is_a ? w1->getCollisionObject() : w0->getCollisionObject();
        hkpWorldObject* wo = owner_of(other);
        if (wo == nullptr || cp.m_distance1 > m_closestDistanceThreshold) {
            return 0;
        }
        hkpCdPoint pt;
        pt.other = wo;
        pt.other_key =
            query_is_a ? hkp_shape_key(wo->shape(), part1, index1) : hkp_shape_key(wo->shape(), part0, index0);
        pt.distance = cp.m_distance1;
        // The normal points from the other object toward the query shape.
        pt.normal = from_bt(query_is_a ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
        pt.position = from_bt(query_is_a ? cp.m_positionWorldOnB : cp.m_positionWorldOnA);
        for (hkpCdPoint& p : points) {
            if (p.other == pt.other && p.other_key == pt.other_key) {
                if (pt.distance < p.distance) {
                    p = pt;
                }
                return 0;
            }
        }
        points.push_back(pt);
        return 0;
    }

    const btCollisionObject* query;
    hkpCollidable collidable;
    const hkpCollisionFilter* filter;
    const hkpWorldObject* ignore;
    std::vector<hkpCdPoint> points;
};

struct sweep_callback final : btCollisionWorld::ConvexResultCallback {
    sweep_callback(const hkpCollidable& c, const hkpCollisionFilter* f, const hkpWorldObject* i,
                   hkpCdPointCollector& out)
        : collidable(c), filter(f), ignore(i), collector(out)
    {
        m_closestHitFraction = std::min(1.0f, collector.early_out_distance);
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        hkpWorldObject* wo = body_owner_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (wo == nullptr || wo == ignore) {
            return false;
        }
        return filter == nullptr || filter->is_collision_enabled(collidable, wo->collidable());
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override
    {
        hkpWorldObject* wo = owner_of(r.m_hitCollisionObject);
        if (wo == nullptr || r.m_hitFraction > collector.early_out_distance) {
            return m_closestHitFraction;
        }
        hkpCdPoint pt;
        pt.other = wo;
        if (r.m_localShapeInfo != nullptr) {
            pt.other_key =
                hkp_shape_key(wo->shape(), r.m_localShapeInfo->m_shapePart, r.m_localShapeInfo->m_triangleIndex);
        }
        btVector3 const n = normal_in_world
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        pt.normal = from_bt(n);
        pt.position = from_bt(r.m_hitPointLocal);
        pt.distance = r.m_hitFraction;
        collector.add_cd_point(pt);
        m_closestHitFraction = std::min(1.0f, collector.early_out_distance);
        return m_closestHitFraction;
    }

    hkpCollidable collidable;
    const hkpCollisionFilter* filter;
    const hkpWorldObject* ignore;
    hkpCdPointCollector& collector;
};

struct aabb_callback final : btBroadphaseAabbCallback {
    explicit aabb_callback(std::vector<hkpWorldObject*>& o) : out(o) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (hkpWorldObject* wo = owner_of(static_cast<const btCollisionObject*>(proxy->m_clientObject))) {
            out.push_back(wo);
        }
        return true;
    }
    std::vector<hkpWorldObject*>& out;
};

/// Runs `cb` between `probe` and every object whose broadphase box comes
/// within the callback's distance threshold of the probe's box. (The
/// world's own contact test only looks at boxes that already overlap.)
void contact_query(btCollisionWorld& world, btCollisionObject& probe, closest_callback& cb)
{
    btVector3 lo, hi;
    probe.getCollisionShape()->getAabb(probe.getWorldTransform(), lo, hi);
    btScalar const t = cb.m_closestDistanceThreshold > 0 ? cb.m_closestDistanceThreshold : 0;
    lo -= btVector3(t, t, t);
    hi += btVector3(t, t, t);
    struct gather final : btBroadphaseAabbCallback {
        std::vector<btCollisionObject*> found;
        bool process(const btBroadphaseProxy* proxy) override
        {
            found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } g;
    world.getBroadphase()->aabbTest(lo, hi, g);
    for (btCollisionObject* other : g.found) {
        if (other != &probe && cb.needsCollision(other->getBroadphaseHandle())) {
            world.contactPairTest(&probe, other, cb);
        }
    }
}

}  // namespace

void hkpClosestRayHitCollector::add_ray_hit(const hkpWorldRayCastOutput& hit)
{
    if (!m_hit.has_hit() || hit.hit_fraction < m_hit.hit_fraction) {
        m_hit = hit;
        early_out_hit_fraction = hit.hit_fraction;
    }
}

void hkpAllRayHitCollector::sort_hits()
{
    std::stable_sort(hits.begin(), hits.end(), [](const hkpWorldRayCastOutput& a, const hkpWorldRayCastOutput& b) {
        return a.hit_fraction < b.hit_fraction;
    });
}

void hkpAllCdPointCollector::sort_hits()
{
    std::stable_sort(hits.begin(), hits.end(),
                     [](const hkpCdPoint& a, const hkpCdPoint& b) { return a.distance < b.distance; });
}

void hkpClosestCdPointCollector::add_cd_point(const hkpCdPoint& point)
{
    if (!m_has || point.distance < m_hit.distance) {
        m_hit = point;
        m_has = true;
        early_out_distance = point.distance;
    }
}

void hkpWorld::cast_ray(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const
{
    ray_callback cb(input, collector, m_filter);
    m_native->world->rayTest(to_bt(input.from), to_bt(input.to), cb);
}

void hkpWorld::cast_ray_object(const hkpWorldObject& object, const hkpWorldRayCastInput& input,
                               hkpRayHitCollector& collector)
{
    btCollisionObject* o = hkp_bt_object(object);
    if (o == nullptr) {
        return;
    }
    ray_callback cb(input, collector, nullptr);
    btTransform const from(btQuaternion::getIdentity(), to_bt(input.from));
    btTransform const to(btQuaternion::getIdentity(), to_bt(input.to));
    btCollisionWorld::rayTestSingle(from, to, o, o->getCollisionShape(), o->getWorldTransform(), cb);
}

bool hkpWorld::linear_cast(const hkpShape& shape, const hk_transform& from, uint32_t filter_info,
                           const hkpLinearCastInput& input, hkpCdPointCollector& cast, hkpCdPointCollector* start,
                           const hkpWorldObject* ignore) const
{
    // Placed convex shapes (translate, transform, cylinder) sweep as their
    // convex leaf.
    btCollisionShape* s = shape.native()->leaf;
    if (!s->isConvex()) {
        return false;
    }
    hkpCollidable const collidable{&shape, filter_info, nullptr};
    btTransform const t_from = to_bt(from) * shape.native()->leaf_transform;
    if (start != nullptr) {
        // Objects the shape already touches (or nearly) where it starts: the
        // sweep alone misses them.
        btCollisionObject probe;
        probe.setCollisionShape(s);
        probe.setWorldTransform(t_from);
        closest_callback cb(&probe, collidable, m_filter, ignore, input.start_point_tolerance);
        contact_query(*m_native->world, probe, cb);
        for (const hkpCdPoint& p : cb.points) {
            if (p.distance <= start->early_out_distance) {
                start->add_cd_point(p);
            }
        }
    }
    btTransform const t_to(t_from.getRotation(), t_from.getOrigin() + (to_bt(input.to) - to_bt(from.translation)));
    sweep_callback cb(collidable, m_filter, ignore, cast);
    m_native->world->convexSweepTest(static_cast<btConvexShape*>(s), t_from, t_to, cb, input.max_extra_penetration);
    return true;
}

void hkpWorld::get_closest_points(const hkpShape& shape, const hk_transform& t, uint32_t filter_info, float tolerance,
                                  hkpCdPointCollector& collector, const hkpWorldObject* ignore) const
{
    btCollisionObject probe;
    probe.setCollisionShape(shape.native()->shape);
    probe.setWorldTransform(to_bt(t));
    closest_callback cb(&probe, {&shape, filter_info, nullptr}, m_filter, ignore, tolerance);
    contact_query(*m_native->world, probe, cb);
    for (const hkpCdPoint& p : cb.points) {
        if (p.distance <= collector.early_out_distance) {
            collector.add_cd_point(p);
        }
    }
}

void hkpSimpleShapePhantom::get_penetrations(hkpCdBodyPairCollector& collector) const
{
    if (m_world == nullptr) {
        return;
    }
    btCollisionObject* self = m_native->object.get();
    hkpCollidable const collidable{m_shape, m_filter_info, const_cast<hkpSimpleShapePhantom*>(this)};
    closest_callback cb(self, collidable, m_world->collision_filter(), this, 0.0f);
    contact_query(*m_world->native()->world, *self, cb);
    for (const hkpCdPoint& p : cb.points) {
        if (collector.early_out) {
            break;
        }
        collector.add_cd_body_pair(p.other, p.other_key);
    }
}

void hkpAabbPhantom::get_overlapping(std::vector<hkpWorldObject*>& out) const
{
    if (m_world == nullptr) {
        return;
    }
    std::vector<hkpWorldObject*> found;
    m_world->query_aabb(m_box, found);
    const hkpCollisionFilter* filter = m_world->collision_filter();
    hkpCollidable const self{nullptr, m_filter_info, const_cast<hkpAabbPhantom*>(this)};
    for (hkpWorldObject* wo : found) {
        if (wo != this && (filter == nullptr || filter->is_collision_enabled(self, wo->collidable()))) {
            out.push_back(wo);
        }
    }
}

void hkpWorld::query_aabb(const bbox& box, std::vector<hkpWorldObject*>& out) const
{
    aabb_callback cb(out);
    m_native->broadphase.aabbTest(to_bt(box.min), to_bt(box.max), cb);
}

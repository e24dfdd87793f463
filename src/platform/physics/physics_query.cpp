// Queries: rays, linear casts, closest points and broadphase boxes. They run
// on the caller's thread against the world as it stands: the simulation's
// query paths share scratch state, so callers keep to one thread.

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_shape_format.h"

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
        : input(in), collector(out), filter(f), from(to_bt(in.from)), to(to_bt(in.to))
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
            btVector3 const at = from.lerp(to, r.m_hitFraction);
            hkp_shape_key_path(wo->shape(), r.m_localShapeInfo->m_shapePart, r.m_localShapeInfo->m_triangleIndex,
                               hkp_point_in_shape_frame(*wo, at), hit.shape_keys);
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
    btVector3 from;
    btVector3 to;
};

/// A point on a child of a container is asked about that child too, as
/// contact points are: its own word (a list child's) and the filter's child
/// rules (a flagged triangle) may refuse it.
bool child_enabled(const hkpCollisionFilter* filter, const hkpCollidable& query, hkpWorldObject& other, uint32_t key)
{
    return filter == nullptr || key == hk_invalid_shape_key ||
           filter->is_child_collision_enabled(query, other.collidable(), key);
}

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
        btVector3 const& on_other = query_is_a ? cp.m_positionWorldOnB : cp.m_positionWorldOnA;
        hkp_shape_key_path(wo->shape(), query_is_a ? part1 : part0, query_is_a ? index1 : index0,
                           hkp_point_in_shape_frame(*wo, on_other), pt.other_keys);
        pt.other_key = pt.other_keys[0];
        if (!child_enabled(filter, collidable, *wo, pt.other_key)) {
            return 0;
        }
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
            hkp_shape_key_path(wo->shape(), r.m_localShapeInfo->m_shapePart, r.m_localShapeInfo->m_triangleIndex,
                               hkp_point_in_shape_frame(*wo, r.m_hitPointLocal), pt.other_keys);
            pt.other_key = pt.other_keys[0];
        }
        if (!child_enabled(filter, collidable, *wo, pt.other_key)) {
            return m_closestHitFraction;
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
/// `after` (if given) runs after each object tested; false from it ends the
/// query.
void contact_query(btCollisionWorld& world, btCollisionObject& probe, closest_callback& cb,
                   const std::function<bool()>& after = {})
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
            if (after && !after()) {
                return;
            }
        }
    }
}

/// Hands the points found since `reported` to a pair collector; false once
/// the collector wants no more.
bool report_pairs(const closest_callback& cb, size_t& reported, hkpCdBodyPairCollector& collector)
{
    for (; reported < cb.points.size(); ++reported) {
        if (collector.early_out) {
            return false;
        }
        collector.add_cd_body_pair(cb.points[reported].other, cb.points[reported].other_key);
    }
    return !collector.early_out;
}

/// Hands the points the callback found to a point collector, each one
/// within the collector's early-out distance at the time.
void report_points(const closest_callback& cb, hkpCdPointCollector& collector)
{
    for (const hkpCdPoint& p : cb.points) {
        if (p.distance <= collector.early_out_distance) {
            collector.add_cd_point(p);
        }
    }
}

/// One convex piece of a shape to sweep, placed in the shape's frame.
struct convex_piece {
    btConvexShape* shape;
    btTransform frame;
};

/// The convex leaves of `s` (lists, trees, transforms and translations
/// walked through). False when a leaf cannot be swept (a mesh) or the tree
/// is deeper than any the layer builds from stored data.
bool convex_pieces(const hkpShape* s, const btTransform& frame, std::vector<convex_piece>& out, int depth = 0)
{
    if (depth > k_shape_tree_max_depth) {
        return false;
    }
    switch (s->type()) {
        case HK_SHAPE_MOPP:
            return convex_pieces(static_cast<const hkpMoppBvTreeShape*>(s)->child(), frame, out, depth + 1);
        case HK_SHAPE_TRANSFORM: {
            const auto* t = static_cast<const hkpTransformShape*>(s);
            return convex_pieces(t->child(), frame * to_bt(t->transform()), out, depth + 1);
        }
        case HK_SHAPE_CONVEX_TRANSLATE: {
            const auto* t = static_cast<const hkpConvexTranslateShape*>(s);
            return convex_pieces(t->child(), frame * btTransform(btQuaternion::getIdentity(), to_bt(t->translation())),
                                 out, depth + 1);
        }
        case HK_SHAPE_LIST: {
            const auto* list = static_cast<const hkpListShape*>(s);
            for (uint32_t i = 0; i < list->child_count(); ++i) {
                if (!convex_pieces(list->child(i), frame, out, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        default: {
            btCollisionShape* leaf = s->native()->leaf;
            if (!leaf->isConvex()) {
                return false;
            }
            out.push_back({static_cast<btConvexShape*>(leaf), frame * s->native()->leaf_transform});
            return true;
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
    // convex leaf; lists sweep leaf by leaf.
    std::vector<convex_piece> pieces;
    if (!convex_pieces(&shape, btTransform::getIdentity(), pieces)) {
        return false;
    }
    hkpCollidable const collidable{&shape, filter_info, nullptr};
    btTransform const origin = to_bt(from);
    btVector3 const way = to_bt(input.to) - to_bt(from.translation);
    if (start != nullptr) {
        // Objects the shape already touches (or nearly) where it starts: the
        // sweep alone misses them. One callback for all pieces keeps the
        // nearest point per object and key.
        btCollisionObject probe;
        closest_callback cb(&probe, collidable, m_filter, ignore, input.start_point_tolerance);
        for (const convex_piece& piece : pieces) {
            probe.setCollisionShape(piece.shape);
            probe.setWorldTransform(origin * piece.frame);
            contact_query(*m_native->world, probe, cb);
        }
        report_points(cb, *start);
    }
    sweep_callback cb(collidable, m_filter, ignore, cast);
    for (const convex_piece& piece : pieces) {
        btTransform const t_from = origin * piece.frame;
        btTransform const t_to(t_from.getRotation(), t_from.getOrigin() + way);
        m_native->world->convexSweepTest(piece.shape, t_from, t_to, cb, input.max_extra_penetration);
    }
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
    report_points(cb, collector);
}

void hkpSimpleShapePhantom::get_penetrations(hkpCdBodyPairCollector& collector) const
{
    if (m_world == nullptr) {
        return;
    }
    btCollisionObject* self = m_native->object.get();
    hkpCollidable const collidable{m_shape, m_filter_info, const_cast<hkpSimpleShapePhantom*>(this)};
    closest_callback cb(self, collidable, m_world->collision_filter(), this, 0.0f);
    // Reported object by object, so that an early-out spares the rest.
    size_t reported = 0;
    contact_query(*m_world->native()->world, *self, cb,
                  [&cb, &reported, &collector] { return report_pairs(cb, reported, collector); });
}

void hkpAabbPhantom::get_overlapping(std::vector<hkpWorldObject*>& out) const
{
    if (m_world == nullptr) {
        return;
    }
    hkp_filtered_overlaps(*m_world, m_box, {nullptr, m_filter_info, const_cast<hkpAabbPhantom*>(this)}, out);
}

void hkp_filtered_overlaps(const hkpWorld& world, const bbox& box, const hkpCollidable& self,
                           std::vector<hkpWorldObject*>& out)
{
    std::vector<hkpWorldObject*> found;
    world.query_aabb(box, found);
    const hkpCollisionFilter* filter = world.collision_filter();
    for (hkpWorldObject* wo : found) {
        if (wo != self.owner && (filter == nullptr || filter->is_collision_enabled(self, wo->collidable()))) {
            out.push_back(wo);
        }
    }
}

void hkpWorld::query_aabb(const bbox& box, std::vector<hkpWorldObject*>& out) const
{
    aabb_callback cb(out);
    m_native->broadphase.aabbTest(to_bt(box.min), to_bt(box.max), cb);
}

void hkpWorld::cast_ray_batch(const hkpWorldRayCastInput* inputs, hkpRayHitCollector* const* collectors,
                              int count) const
{
    if (inputs == nullptr || collectors == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (collectors[i] != nullptr) {
            cast_ray(inputs[i], *collectors[i]);
        }
    }
}

// ---- caching phantoms: queries against the cached bodies only ----

namespace {

/// The cached objects the simulation can test: bodies (phantoms overlap no
/// one), in cache order.
std::vector<btCollisionObject*> cached_bodies(const std::vector<hkpWorldObject*>& cache)
{
    std::vector<btCollisionObject*> out;
    for (hkpWorldObject* wo : cache) {
        if (wo->broad_phase_type() == BROAD_PHASE_ENTITY) {
            out.push_back(hkp_bt_object(*wo));
        }
    }
    return out;
}

/// Runs `cb` between `self` and each of `bodies` the callback accepts;
/// `after` as for contact_query.
void contact_cached(btCollisionWorld& world, btCollisionObject& self, const std::vector<btCollisionObject*>& bodies,
                    closest_callback& cb, const std::function<bool()>& after = {})
{
    for (btCollisionObject* other : bodies) {
        if (cb.needsCollision(other->getBroadphaseHandle())) {
            world.contactPairTest(&self, other, cb);
            if (after && !after()) {
                return;
            }
        }
    }
}

}  // namespace

void hkpCachingShapePhantom::get_closest_points(hkpCdPointCollector& collector, float tolerance) const
{
    if (m_world == nullptr) {
        return;
    }
    float const t = tolerance >= 0.0f && std::isfinite(tolerance) ? tolerance : m_world->collision_tolerance();
    btCollisionObject* self = m_native->object.get();
    hkpCollidable const collidable{m_shape, m_filter_info, const_cast<hkpCachingShapePhantom*>(this)};
    closest_callback cb(self, collidable, m_world->collision_filter(), this, t);
    contact_cached(*m_world->native()->world, *self, cached_bodies(m_overlapping), cb);
    report_points(cb, collector);
}

void hkpCachingShapePhantom::get_penetrations(hkpCdBodyPairCollector& collector) const
{
    if (m_world == nullptr) {
        return;
    }
    btCollisionObject* self = m_native->object.get();
    hkpCollidable const collidable{m_shape, m_filter_info, const_cast<hkpCachingShapePhantom*>(this)};
    closest_callback cb(self, collidable, m_world->collision_filter(), this, 0.0f);
    size_t reported = 0;
    contact_cached(*m_world->native()->world, *self, cached_bodies(m_overlapping), cb,
                   [&cb, &reported, &collector] { return report_pairs(cb, reported, collector); });
}

bool hkpCachingShapePhantom::set_position_and_linear_cast(const vector3& position, const hkpLinearCastInput& input,
                                                          hkpCdPointCollector& cast, hkpCdPointCollector* start)
{
    if (!finite(position) || !finite(input.to)) {
        return false;
    }
    hk_transform const from{position, m_transform.rotation};
    // The cache must hold everything along the way.
    bbox const end = m_shape->aabb({input.to, m_transform.rotation}, m_extra_tolerance);
    place(from, &end);
    std::vector<convex_piece> pieces;
    bool const sweepable = convex_pieces(m_shape, btTransform::getIdentity(), pieces);
    if (!sweepable || m_world == nullptr) {
        return sweepable;
    }
    hkpCollidable const collidable{m_shape, m_filter_info, this};
    const hkpCollisionFilter* filter = m_world->collision_filter();
    btCollisionWorld& world = *m_world->native()->world;
    std::vector<btCollisionObject*> const bodies = cached_bodies(m_overlapping);
    if (start != nullptr) {
        btCollisionObject* self = m_native->object.get();
        closest_callback cb(self, collidable, filter, this, input.start_point_tolerance);
        contact_cached(world, *self, bodies, cb);
        report_points(cb, *start);
    }
    btVector3 const way = to_bt(input.to) - to_bt(position);
    sweep_callback cb(collidable, filter, this, cast);
    for (btCollisionObject* other : bodies) {
        if (!cb.needsCollision(other->getBroadphaseHandle())) {
            continue;
        }
        for (const convex_piece& piece : pieces) {
            btTransform const t_from = to_bt(from) * piece.frame;
            btTransform const t_to(t_from.getRotation(), t_from.getOrigin() + way);
            btCollisionWorld::objectQuerySingle(piece.shape, t_from, t_to, other, other->getCollisionShape(),
                                                other->getWorldTransform(), cb, input.max_extra_penetration);
        }
    }
    return true;
}

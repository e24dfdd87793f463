// Phantoms: ghost objects the world's pair filter keeps out of every
// broadphase pair, so they cost nothing while stepping. Their overlaps are
// asked of the broadphase when a caller wants them (physics_query.cpp).

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace {

btTransform normalised(const hk_transform& t)
{
    return btTransform(to_bt(t.rotation).normalized(), to_bt(t.translation));
}

/// The shape a shape phantom holds: the caller's, with a reference taken,
/// or for null a small sphere of its own.
hkpShape* held_shape(hkpShape* shape)
{
    if (shape == nullptr) {
        return new hkpSphereShape(0.01f);
    }
    shape->add_reference();
    return shape;
}

/// Makes `held` (a shape phantom's shape) `shape`, also for its object.
void swap_held_shape(hkpShape*& held, hkpShape* shape, btCollisionObject& object)
{
    shape->add_reference();
    object.setCollisionShape(shape->native()->shape);
    held->remove_reference();
    held = shape;
}

/// A shape phantom's starting transform: the identity for a non-finite one.
hk_transform starting_transform(const hk_transform& t)
{
    return finite(t) ? t : hk_transform{};
}

}  // namespace

hkpPhantom::hkpPhantom() : m_native(std::make_unique<hkp_phantom_native>())
{
    physics_memory_init();
    m_native->object = std::make_unique<btGhostObject>();
    m_native->object->setCollisionFlags(m_native->object->getCollisionFlags() |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
    m_native->object->setUserPointer(static_cast<hkpWorldObject*>(this));
}

// Runs after the derived destructors: listeners get the address (to forget
// it), no longer a whole phantom.
hkpPhantom::~hkpPhantom()
{
    for (hkpPhantomListener* l : std::vector<hkpPhantomListener*>(m_phantom_listeners)) {
        l->phantom_deleted_callback(this);
    }
}

void hkpPhantom::add_phantom_listener(hkpPhantomListener* l)
{
    if (l != nullptr &&
        std::find(m_phantom_listeners.begin(), m_phantom_listeners.end(), l) == m_phantom_listeners.end()) {
        m_phantom_listeners.push_back(l);
    }
}

void hkpPhantom::remove_phantom_listener(hkpPhantomListener* l)
{
    std::erase(m_phantom_listeners, l);
}

hkpSimpleShapePhantom::hkpSimpleShapePhantom(hkpShape* shape, const hk_transform& transform, uint32_t filter_info)
    : m_shape(held_shape(shape)), m_transform(starting_transform(transform))
{
    m_filter_info = filter_info;
    m_native->object->setCollisionShape(m_shape->native()->shape);
    m_native->object->setWorldTransform(normalised(m_transform));
}

hkpSimpleShapePhantom::~hkpSimpleShapePhantom()
{
    m_native.reset();
    m_shape->remove_reference();
}

bool hkpSimpleShapePhantom::set_transform(const hk_transform& t)
{
    if (!finite(t)) {
        return false;
    }
    m_transform = t;
    m_native->object->setWorldTransform(normalised(t));
    if (m_world != nullptr) {
        m_world->native()->world->updateSingleAabb(m_native->object.get());
    }
    return true;
}

bool hkpSimpleShapePhantom::set_shape(hkpShape* shape)
{
    if (shape == nullptr) {
        return false;
    }
    swap_held_shape(m_shape, shape, *m_native->object);
    if (m_world != nullptr) {
        m_world->native()->world->updateSingleAabb(m_native->object.get());
    }
    return true;
}

hkpAabbPhantom::hkpAabbPhantom(const bbox& box, uint32_t filter_info) : m_box{{0, 0, 0}, {0, 0, 0}}
{
    m_filter_info = filter_info;
    // A unit box scaled to the half extents and placed at the centre.
    auto* unit = new btBoxShape(btVector3(1, 1, 1));
    unit->setMargin(0.0f);
    m_native->box.reset(unit);
    m_native->object->setCollisionShape(unit);
    set_aabb(box);
}

hkpAabbPhantom::~hkpAabbPhantom()
{
    m_native->object.reset();
}

bool hkpAabbPhantom::set_aabb(const bbox& box)
{
    if (!finite(box.min) || !finite(box.max)) {
        return false;
    }
    if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
        return false;
    }
    m_box = box;
    btVector3 const lo = to_bt(box.min);
    btVector3 const hi = to_bt(box.max);
    m_native->box->setLocalScaling((hi - lo) * 0.5f);
    m_native->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), (lo + hi) * 0.5f));
    if (m_world != nullptr) {
        m_world->native()->world->updateSingleAabb(m_native->object.get());
    }
    return true;
}

void hkpWorld::add_phantom(hkpPhantom* phantom)
{
    if (phantom == nullptr || phantom->m_world != nullptr) {
        return;
    }
    phantom->add_reference();
    phantom->m_world = this;
    m_native->phantoms.push_back(phantom);
    m_native->world->addCollisionObject(phantom->native()->object.get(), btBroadphaseProxy::SensorTrigger,
                                        btBroadphaseProxy::AllFilter);
    phantom->update_overlaps();
}

void hkpWorld::remove_phantom(hkpPhantom* phantom)
{
    if (phantom == nullptr || phantom->m_world != this) {
        return;
    }
    m_native->world->removeCollisionObject(phantom->native()->object.get());
    std::erase(m_native->phantoms, phantom);
    phantom->m_world = nullptr;
    // Out of the world, a caching phantom overlaps nothing.
    phantom->update_overlaps();
    forget_world_object(phantom);
    for (hkpPhantomListener* l : std::vector<hkpPhantomListener*>(phantom->m_phantom_listeners)) {
        l->phantom_removed_callback(phantom);
    }
    phantom->remove_reference();
}

void hkpWorld::forget_world_object(hkpWorldObject* object)
{
    for (hkpPhantom* p : std::vector<hkpPhantom*>(m_native->phantoms)) {
        p->world_object_removed(object);
    }
}

// ---- caching phantoms ----

hkpCachingShapePhantom::hkpCachingShapePhantom(hkpShape* shape, const hk_transform& transform, uint32_t filter_info)
    : m_shape(held_shape(shape)), m_transform(starting_transform(transform))
{
    m_filter_info = filter_info;
    m_native->object->setCollisionShape(m_shape->native()->shape);
    place(m_transform, nullptr);
}

hkpCachingShapePhantom::~hkpCachingShapePhantom()
{
    m_native.reset();
    m_shape->remove_reference();
}

bool hkpCachingShapePhantom::set_shape(hkpShape* shape)
{
    if (shape == nullptr) {
        return false;
    }
    swap_held_shape(m_shape, shape, *m_native->object);
    place(m_transform, nullptr);
    return true;
}

bool hkpCachingShapePhantom::set_position(const vector3& position, float extra_tolerance)
{
    return set_transform({position, m_transform.rotation}, extra_tolerance);
}

bool hkpCachingShapePhantom::set_transform(const hk_transform& t, float extra_tolerance)
{
    if (!finite(t) || !std::isfinite(extra_tolerance)) {
        return false;
    }
    m_extra_tolerance = std::max(extra_tolerance, 0.0f);
    place(t, nullptr);
    return true;
}

void hkpCachingShapePhantom::place(const hk_transform& t, const bbox* cover)
{
    m_transform = t;
    m_native->object->setWorldTransform(normalised(t));
    bbox box = m_shape->aabb(t, m_extra_tolerance);
    if (cover != nullptr) {
        box.min = {std::min(box.min.x, cover->min.x), std::min(box.min.y, cover->min.y),
                   std::min(box.min.z, cover->min.z)};
        box.max = {std::max(box.max.x, cover->max.x), std::max(box.max.y, cover->max.y),
                   std::max(box.max.z, cover->max.z)};
    }
    m_box = box;
    if (m_world != nullptr) {
        m_world->native()->world->updateSingleAabb(m_native->object.get());
        update_overlaps();
    }
}

void hkpCachingShapePhantom::update_overlaps()
{
    std::vector<hkpWorldObject*> now;
    if (m_world != nullptr) {
        hkp_filtered_overlaps(*m_world, m_box, collidable(), now);
    }
    // Leavers first, in cache order, then newcomers in broadphase order.
    for (hkpWorldObject* wo : std::vector<hkpWorldObject*>(m_seen)) {
        if (std::find(now.begin(), now.end(), wo) == now.end()) {
            std::erase(m_seen, wo);
            remove_overlapping_collidable(wo);
        }
    }
    for (hkpWorldObject* wo : now) {
        if (std::find(m_seen.begin(), m_seen.end(), wo) == m_seen.end()) {
            m_seen.push_back(wo);
            add_overlapping_collidable(wo);
        }
    }
}

void hkpCachingShapePhantom::world_object_removed(hkpWorldObject* object)
{
    if (std::find(m_seen.begin(), m_seen.end(), object) != m_seen.end()) {
        std::erase(m_seen, object);
        remove_overlapping_collidable(object);
    }
    // An override may have kept it without the add hook's record.
    std::erase(m_overlapping, object);
}

void hkpCachingShapePhantom::add_overlapping_collidable(hkpWorldObject* other)
{
    if (other != nullptr && std::find(m_overlapping.begin(), m_overlapping.end(), other) == m_overlapping.end()) {
        m_overlapping.push_back(other);
    }
}

void hkpCachingShapePhantom::remove_overlapping_collidable(hkpWorldObject* other)
{
    std::erase(m_overlapping, other);
}

// Phantoms: ghost objects the world's pair filter keeps out of every
// broadphase pair, so they cost nothing while stepping. Their overlaps are
// asked of the broadphase when a caller wants them (physics_query.cpp).

#include <cmath>

#include "platform/physics/physics_internal.h"

namespace {

bool finite(const hk_transform& t)
{
    const float* f = &t.translation.x;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(f[i])) {
            return false;
        }
    }
    const quaternion& q = t.rotation;
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-12f;
}

btTransform normalised(const hk_transform& t)
{
    return btTransform(to_bt(t.rotation).normalized(), to_bt(t.translation));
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

hkpPhantom::~hkpPhantom() = default;

hkpSimpleShapePhantom::hkpSimpleShapePhantom(hkpShape* shape, const hk_transform& transform, uint32_t filter_info)
    : m_shape(shape != nullptr ? shape : new hkpSphereShape(0.01f)), m_transform(transform)
{
    if (shape != nullptr) {
        m_shape->add_reference();
    }
    m_filter_info = filter_info;
    if (!finite(m_transform)) {
        m_transform = hk_transform{};
    }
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
    const float* f = &box.min.x;
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(f[i])) {
            return false;
        }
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
}

void hkpWorld::remove_phantom(hkpPhantom* phantom)
{
    if (phantom == nullptr || phantom->m_world != this) {
        return;
    }
    m_native->world->removeCollisionObject(phantom->native()->object.get());
    std::erase(m_native->phantoms, phantom);
    phantom->m_world = nullptr;
    phantom->remove_reference();
}

// Constraints. Pivots and axes arrive in each body's origin frame and are
// moved into the simulation's centre-of-mass frames here. A joint to the
// world uses the simulation's fixed body, whose frame is the world's.

#include "platform/physics/physics_internal.h"

namespace {

btRigidBody& bt_body(hkpRigidBody* b)
{
    return b != nullptr ? *b->native()->body : btTypedConstraint::getFixedBody();
}

/// Origin-frame point to centre-of-mass frame.
btVector3 to_com_point(hkpRigidBody* b, const vector3& p)
{
    return b != nullptr ? b->native()->local.inverse() * to_bt(p) : to_bt(p);
}

btVector3 to_com_axis(hkpRigidBody* b, const vector3& v)
{
    btVector3 const a = to_bt(v);
    return b != nullptr ? b->native()->local.getBasis().transpose() * a : a;
}

/// A frame whose z is the hinge axis and whose x is angle 0.
btTransform hinge_frame(hkpRigidBody* b, const vector3& pivot, const vector3& axis, const vector3& perp)
{
    btVector3 const z = to_com_axis(b, axis).normalized();
    btVector3 x = to_com_axis(b, perp);
    x = (x - z * z.dot(x)).normalized();
    btVector3 const y = z.cross(x);
    btMatrix3x3 const basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, to_com_point(b, pivot));
}

} // namespace

hkpConstraintInstance::hkpConstraintInstance(hkpRigidBody* a, hkpRigidBody* b)
    : m_a(a), m_b(b), m_native(std::make_unique<hkp_constraint_native>())
{
    physics_memory_init();
    m_a->add_reference();
    if (m_b != nullptr) {
        m_b->add_reference();
    }
}

hkpConstraintInstance::~hkpConstraintInstance()
{
    m_native.reset();
    if (m_b != nullptr) {
        m_b->remove_reference();
    }
    m_a->remove_reference();
}

hkpConstraintInstance* hkpConstraintInstance::create_hinge(hkpRigidBody* a, hkpRigidBody* b, const vector3& pivot_a,
                                                           const vector3& pivot_b, const vector3& axis_a,
                                                           const vector3& axis_b)
{
    if (a == nullptr || a == b) {
        return nullptr;
    }
    auto* c = new hkpConstraintInstance(a, b);
    c->m_native->constraint = std::make_unique<btHingeConstraint>(
        bt_body(a), bt_body(b), to_com_point(a, pivot_a), to_com_point(b, pivot_b),
        to_com_axis(a, axis_a).normalized(), to_com_axis(b, axis_b).normalized());
    c->m_native->constraint->setUserConstraintPtr(c);
    return c;
}

hkpConstraintInstance* hkpConstraintInstance::create_limited_hinge(hkpRigidBody* a, hkpRigidBody* b,
                                                                   const vector3& pivot_a, const vector3& pivot_b,
                                                                   const vector3& axis_a, const vector3& axis_b,
                                                                   const vector3& perp_a, const vector3& perp_b,
                                                                   float min_angle, float max_angle,
                                                                   float max_friction_torque)
{
    if (a == nullptr || a == b) {
        return nullptr;
    }
    auto* c = new hkpConstraintInstance(a, b);
    auto hinge = std::make_unique<btHingeConstraint>(bt_body(a), bt_body(b), hinge_frame(a, pivot_a, axis_a, perp_a),
                                                     hinge_frame(b, pivot_b, axis_b, perp_b));
    hinge->setLimit(min_angle, max_angle);
    c->m_native->friction_torque = max_friction_torque > 0.0f ? max_friction_torque : 0.0f;
    c->m_native->constraint = std::move(hinge);
    c->m_native->constraint->setUserConstraintPtr(c);
    return c;
}

void hkpConstraintInstance::set_breakable(float limit, bool remove_when_broken)
{
    m_breakable = true;
    m_remove_when_broken = remove_when_broken;
    m_native->constraint->setBreakingImpulseThreshold(limit);
}

void hkpWorld::add_constraint(hkpConstraintInstance* c)
{
    if (c == nullptr || c->m_world != nullptr || c->m_broken || c->m_a->world() != this ||
        (c->m_b != nullptr && c->m_b->world() != this)) {
        return;
    }
    c->add_reference();
    c->m_world = this;
    m_native->constraints.push_back(c);
    // Joined bodies do not collide with each other.
    m_native->world->addConstraint(c->m_native->constraint.get(), true);
}

void hkpWorld::remove_constraint(hkpConstraintInstance* c)
{
    if (c == nullptr || c->m_world != this) {
        return;
    }
    m_native->world->removeConstraint(c->m_native->constraint.get());
    std::erase(m_native->constraints, c);
    c->m_world = nullptr;
    c->remove_reference();
}

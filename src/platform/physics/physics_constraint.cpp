// Constraints. Pivots and axes arrive in each body's origin frame and are
// moved into the simulation's centre-of-mass frames here. A joint to the
// world uses the simulation's fixed body, whose frame is the world's.

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <cmath>

#include "platform/physics/physics_internal.h"

namespace {

/// Stiffness of joint limits at tau factor 1 (the world solver's tau).
constexpr btScalar k_limit_tau = 0.6f;
/// The give of a malleable joint of strength 0, in the solver's
/// inverse-mass units.
constexpr btScalar k_malleable_cfm = 0.5f;

/// A joint that can be softened: every row gets the same give (CFM) and
/// corrects only `strength` of its error. Strength 1 leaves the rows as the
/// joint made them.
template <class Base>
class soft_joint final : public Base {
public:
    using Base::Base;
    float strength = 1.0f;

    void getInfo1(btTypedConstraint::btConstraintInfo1* info) override
    {
        Base::getInfo1(info);
        m_rows = info->m_numConstraintRows;
    }
    void getInfo2(btTypedConstraint::btConstraintInfo2* info) override
    {
        Base::getInfo2(info);
        if (strength >= 1.0f) {
            return;
        }
        btScalar const cfm = (1.0f - strength) * k_malleable_cfm;
        for (int j = 0; j < m_rows; ++j) {
            info->cfm[j * info->rowskip] = cfm;
            info->m_constraintError[j * info->rowskip] *= strength;
        }
    }

private:
    int m_rows = 0;
};

using hinge_joint = soft_joint<btHingeConstraint>;
using ragdoll_joint = soft_joint<btGeneric6DofSpring2Constraint>;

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

}  // namespace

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
    c->m_native->constraint =
        std::make_unique<hinge_joint>(bt_body(a), bt_body(b), to_com_point(a, pivot_a), to_com_point(b, pivot_b),
                                      to_com_axis(a, axis_a).normalized(), to_com_axis(b, axis_b).normalized());
    c->m_native->constraint->setUserConstraintPtr(c);
    c->m_native->hinge = true;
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
    auto hinge = std::make_unique<hinge_joint>(bt_body(a), bt_body(b), hinge_frame(a, pivot_a, axis_a, perp_a),
                                               hinge_frame(b, pivot_b, axis_b, perp_b));
    hinge->setLimit(min_angle, max_angle);
    c->m_native->friction_torque = max_friction_torque > 0.0f ? max_friction_torque : 0.0f;
    c->m_native->constraint = std::move(hinge);
    c->m_native->constraint->setUserConstraintPtr(c);
    c->m_native->hinge = true;
    return c;
}

hkpConstraintInstance* hkpConstraintInstance::create_ragdoll(hkpRigidBody* a, hkpRigidBody* b, const vector3& pivot_a,
                                                             const vector3& pivot_b, const vector3& twist_a,
                                                             const vector3& twist_b, const vector3& plane_a,
                                                             const vector3& plane_b, float cone_min, float cone_max,
                                                             float plane_min, float plane_max, float twist_min,
                                                             float twist_max, float max_friction_torque)
{
    if (a == nullptr || a == b) {
        return nullptr;
    }
    // Joint frames: x the twist axis, y the plane axis (made perpendicular),
    // z their cross product.
    auto frame = [](hkpRigidBody* body, const vector3& pivot, const vector3& twist, const vector3& plane) {
        btVector3 const x = to_com_axis(body, twist).normalized();
        btVector3 y = to_com_axis(body, plane);
        y = (y - x * x.dot(y)).normalized();
        btVector3 const z = x.cross(y);
        btMatrix3x3 const basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        return btTransform(basis, to_com_point(body, pivot));
    };
    auto* c = new hkpConstraintInstance(a, b);
    auto joint = std::make_unique<ragdoll_joint>(bt_body(a), bt_body(b), frame(a, pivot_a, twist_a, plane_a),
                                                 frame(b, pivot_b, twist_b, plane_b), RO_XYZ);
    joint->setLinearLowerLimit(btVector3(0, 0, 0));
    joint->setLinearUpperLimit(btVector3(0, 0, 0));
    // The middle axis of an x-y-z decomposition cannot pass +-pi/2.
    btScalar const y_limit = SIMD_HALF_PI - 0.01f;
    joint->setAngularLowerLimit(btVector3(twist_min, btMax(cone_min, -y_limit), plane_min));
    joint->setAngularUpperLimit(btVector3(twist_max, btMin(cone_max, y_limit), plane_max));
    if (max_friction_torque > 0.0f) {
        for (int axis = 3; axis < 6; ++axis) {
            joint->enableMotor(axis, true);
            joint->setTargetVelocity(axis, 0.0f);
            joint->setMaxMotorForce(axis, max_friction_torque);
        }
    }
    c->m_native->ragdoll = true;
    c->m_native->constraint = std::move(joint);
    c->m_native->constraint->setUserConstraintPtr(c);
    c->set_angular_limits_tau_factor(1.0f);
    return c;
}

void hkpConstraintInstance::set_angular_limits_tau_factor(float factor)
{
    if (!m_native->ragdoll || !std::isfinite(factor)) {
        return;
    }
    // The limits correct this share of their error each step.
    btScalar const erp = btClamped(factor, 0.0f, 1.0f) * k_limit_tau;
    for (int axis = 3; axis < 6; ++axis) {
        m_native->constraint->setParam(BT_CONSTRAINT_STOP_ERP, erp, axis);
    }
}

void hkpConstraintInstance::set_malleable(float strength)
{
    if (!(strength > 0.0f && strength <= 1.0f)) {
        return;
    }
    if (m_native->ragdoll) {
        static_cast<ragdoll_joint*>(m_native->constraint.get())->strength = strength;
    } else {
        static_cast<hinge_joint*>(m_native->constraint.get())->strength = strength;
    }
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

bool hkpConstraintInstance::set_position_motor(float target_angle, float tau, float damping, float max_recovery_speed,
                                               float max_force)
{
    bool const finite = std::isfinite(target_angle) && std::isfinite(tau) && std::isfinite(damping) &&
                        std::isfinite(max_recovery_speed) && std::isfinite(max_force);
    if (!m_native->hinge || !finite || tau < 0.0f || tau > 1.0f || damping < 0.0f || damping > 1.0f ||
        max_recovery_speed < 0.0f || max_force < 0.0f) {
        return false;
    }
    hkp_hinge_motor& m = m_native->motor;
    if (!m.on) {
        m.has_last = false;
    }
    m.on = true;
    m.target = target_angle;
    m.tau = tau;
    m.damping = damping;
    m.max_speed = max_recovery_speed;
    m.max_force = max_force;
    return true;
}

void hkpConstraintInstance::disable_motor()
{
    if (!m_native->motor.on) {
        return;
    }
    m_native->motor.on = false;
    // Friction, if the joint has any, takes the motor back at the next step.
    static_cast<btHingeConstraint*>(m_native->constraint.get())->enableMotor(false);
}

bool hkpConstraintInstance::motor_enabled() const
{
    return m_native->motor.on;
}

float hkpConstraintInstance::hinge_angle() const
{
    return m_native->hinge ? static_cast<btHingeConstraint*>(m_native->constraint.get())->getHingeAngle() : 0.0f;
}

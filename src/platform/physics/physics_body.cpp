// Rigid bodies. The simulation's body frame is the centre-of-mass frame along
// the principal axes; the layer's body frame is the origin the caller gave.
// `local` (the first in the second) converts between them, and a one-child
// compound places the shape in the centre-of-mass frame when they differ.

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace {

bool is_dynamic_type(int type)
{
    return type != MOTION_KEYFRAMED && type != MOTION_FIXED && type != MOTION_INVALID;
}

/// Per-second damping to the simulation's per-step fraction form.
btScalar damping_to_bt(float d)
{
    return d <= 0.0f ? 0.0f : 1.0f - std::exp(-d);
}

bool all_zero(const matrix33& m)
{
    const float* f = &m.rvec.x;
    for (int i = 0; i < 9; ++i) {
        if (f[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

}  // namespace

btCollisionObject* hkp_bt_object(const hkpWorldObject& object)
{
    if (object.broad_phase_type() == BROAD_PHASE_ENTITY) {
        return static_cast<const hkpRigidBody&>(object).native()->body.get();
    }
    return static_cast<const hkpPhantom&>(object).native()->object.get();
}

btVector3 hkp_point_in_shape_frame(const hkpWorldObject& object, const btVector3& world_point)
{
    if (object.broad_phase_type() == BROAD_PHASE_ENTITY) {
        const hkp_body_native& n = *static_cast<const hkpRigidBody&>(object).native();
        return (n.body->getWorldTransform() * n.local.inverse()).invXform(world_point);
    }
    return hkp_bt_object(object)->getWorldTransform().invXform(world_point);
}

void hkpWorldObject::set_collision_filter_info(uint32_t info)
{
    m_filter_info = info;
}

void hkpWorldObject::add_property(uint32_t key, uint64_t value)
{
    for (auto& p : m_properties) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    m_properties.emplace_back(key, value);
}

bool hkpWorldObject::has_property(uint32_t key) const
{
    return std::any_of(m_properties.begin(), m_properties.end(), [key](const auto& p) { return p.first == key; });
}

uint64_t hkpWorldObject::get_property(uint32_t key) const
{
    for (const auto& p : m_properties) {
        if (p.first == key) {
            return p.second;
        }
    }
    return 0;
}

void hkpWorldObject::remove_property(uint32_t key)
{
    std::erase_if(m_properties, [key](const auto& p) { return p.first == key; });
}

hkpRigidBody::hkpRigidBody(const hkpRigidBodyCinfo& info)
    : m_shape(info.shape),
      m_native(std::make_unique<hkp_body_native>()),
      m_motion_type(info.motion_type),
      m_quality(info.quality_type),
      m_mass(info.mass),
      m_inertia(info.inertia_tensor),
      m_com(info.center_of_mass),
      m_gravity_factor(info.gravity_factor),
      m_max_linear(info.max_linear_velocity),
      m_max_angular(info.max_angular_velocity),
      m_linear_damping(info.linear_damping),
      m_angular_damping(info.angular_damping),
      m_shape_keys_in_contact(info.num_shape_keys_in_contact_point_properties),
      m_enable_deactivation(info.enable_deactivation)
{
    physics_memory_init();
    m_filter_info = info.collision_filter_info;
    if (m_shape == nullptr) {
        // A body needs something to collide with: an empty list stands in.
        m_shape = new hkpListShape({});
        m_motion_type = MOTION_FIXED;
    } else {
        m_shape->add_reference();
    }
    if (!finite(m_com)) {
        m_com = vector3_zero;
    }
    if (is_dynamic_type(m_motion_type) && !(m_mass > 0.0f && std::isfinite(m_mass))) {
        m_motion_type = MOTION_FIXED;
    }
    if (is_dynamic_type(m_motion_type)) {
        m_saved_dynamic_type = m_motion_type;
    }
    if (!(m_mass > 0.0f && std::isfinite(m_mass))) {
        m_mass = 1.0f;
    }
    if (all_zero(m_inertia)) {
        btVector3 diag;
        m_shape->native()->shape->calculateLocalInertia(m_mass, diag);
        m_inertia = {{diag.x(), 0, 0}, {0, diag.y(), 0}, {0, 0, diag.z()}};
    }

    btRigidBody::btRigidBodyConstructionInfo ci(0.0f, nullptr, m_shape->native()->shape);
    ci.m_friction = info.friction;
    ci.m_restitution = info.restitution;
    ci.m_linearDamping = damping_to_bt(info.linear_damping);
    ci.m_angularDamping = damping_to_bt(info.angular_damping);
    m_native->body = std::make_unique<btRigidBody>(ci);
    btRigidBody* body = m_native->body.get();
    body->setUserPointer(static_cast<hkpWorldObject*>(this));
    rebuild_frame();
    vector3 const p = finite(info.position) ? info.position : vector3_zero;
    quaternion const q = finite(info.rotation) ? info.rotation : quaternion{0, 0, 0, 1};
    body->setWorldTransform(btTransform(to_bt(q).normalized(), to_bt(p)) * m_native->local);
    body->setInterpolationWorldTransform(body->getWorldTransform());
    apply_mass();
    set_quality_type(m_quality);
}

hkpRigidBody::~hkpRigidBody()
{
    for (hkpEntityListener* l : std::vector<hkpEntityListener*>(m_listeners)) {
        l->entity_deleted_callback(this);
    }
    m_native.reset();
    m_shape->remove_reference();
}

void hkpRigidBody::rebuild_frame()
{
    // Principal axes of the given tensor; each moment kept at least 0.001 so
    // that no axis has an infinite inverse inertia.
    btMatrix3x3 tensor(m_inertia.rvec.x, m_inertia.rvec.y, m_inertia.rvec.z, m_inertia.uvec.x, m_inertia.uvec.y,
                       m_inertia.uvec.z, m_inertia.fvec.x, m_inertia.fvec.y, m_inertia.fvec.z);
    btMatrix3x3 rot = btMatrix3x3::getIdentity();
    tensor.diagonalize(rot, 1e-6f, 32);
    btVector3 moments(tensor[0][0], tensor[1][1], tensor[2][2]);
    for (int i = 0; i < 3; ++i) {
        if (!(moments[i] >= 0.001f)) {
            moments[i] = 0.001f;
        }
    }
    m_native->principal_inertia = moments;
    m_native->local = btTransform(rot, to_bt(m_com));

    const hkp_shape_native& shape_native = *m_shape->native();
    btCollisionShape* const shape = shape_native.shape;
    bool const offset =
        !(m_native->local.getOrigin().fuzzyZero() && m_native->local.getBasis() == btMatrix3x3::getIdentity());
    if (offset) {
        // The wrapper holds the leaf so a list's child keys survive it.
        auto wrapper = std::make_unique<btCompoundShape>(false, 1);
        wrapper->addChildShape(m_native->local.inverse() * shape_native.leaf_transform, shape_native.leaf);
        m_native->body->setCollisionShape(wrapper.get());
        m_native->com_wrapper = std::move(wrapper);
    } else {
        m_native->body->setCollisionShape(shape);
        m_native->com_wrapper.reset();
    }
}

void hkpRigidBody::apply_mass()
{
    btRigidBody* body = m_native->body.get();
    int flags = body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (m_motion_type == MOTION_FIXED) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    } else if (m_motion_type == MOTION_KEYFRAMED) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        body->setMassProps(m_mass, m_native->principal_inertia);
    }
    body->setCollisionFlags(flags);
    // A character never turns from contacts.
    body->setAngularFactor(m_motion_type == MOTION_CHARACTER ? 0.0f : 1.0f);
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->updateInertiaTensor();
    if (m_motion_type == MOTION_FIXED) {
        body->forceActivationState(ISLAND_SLEEPING);
    } else if (!m_enable_deactivation || m_motion_type == MOTION_KEYFRAMED) {
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0.0f);
    }
}

vector3 hkpRigidBody::position() const
{
    return from_bt((m_native->body->getWorldTransform() * m_native->local.inverse()).getOrigin());
}

quaternion hkpRigidBody::rotation() const
{
    return from_bt((m_native->body->getWorldTransform() * m_native->local.inverse()).getRotation());
}

hk_transform hkpRigidBody::transform() const
{
    btTransform const t = m_native->body->getWorldTransform() * m_native->local.inverse();
    return {from_bt(t.getOrigin()), from_bt(t.getRotation())};
}

bool hkpRigidBody::set_position_and_rotation(const vector3& p, const quaternion& q)
{
    if (!finite(p) || !finite(q)) {
        return false;
    }
    btRigidBody* body = m_native->body.get();
    body->setWorldTransform(btTransform(to_bt(q).normalized(), to_bt(p)) * m_native->local);
    body->setInterpolationWorldTransform(body->getWorldTransform());
    if (m_world != nullptr) {
        m_world->native()->world->updateSingleAabb(body);
        if (m_motion_type != MOTION_FIXED) {
            body->activate();
        }
    }
    return true;
}

bool hkpRigidBody::set_position(const vector3& p)
{
    return set_position_and_rotation(p, rotation());
}

bool hkpRigidBody::set_rotation(const quaternion& q)
{
    return set_position_and_rotation(position(), q);
}

vector3 hkpRigidBody::center_of_mass_world() const
{
    return from_bt(m_native->body->getWorldTransform().getOrigin());
}

void hkpRigidBody::set_center_of_mass_local(const vector3& com)
{
    if (!finite(com)) {
        return;
    }
    hk_transform const origin = transform();
    btVector3 const old_com = m_native->body->getWorldTransform().getOrigin();
    hkpWorld* const world = m_world;
    btDiscreteDynamicsWorld* const bt_world = world != nullptr ? world->native()->world.get() : nullptr;
    btRigidBody* body = m_native->body.get();
    auto change = [&] {
        m_com = com;
        rebuild_frame();
        body->setWorldTransform(to_bt(origin) * m_native->local);
        body->setInterpolationWorldTransform(body->getWorldTransform());
        // The new centre moves with the body's spin.
        btVector3 const shift = body->getWorldTransform().getOrigin() - old_com;
        body->setLinearVelocity(body->getLinearVelocity() + body->getAngularVelocity().cross(shift));
        apply_mass();
    };
    // The broadphase keeps the shape it was given: change it out of the
    // world (its pairs do not stop for the listeners).
    if (bt_world != nullptr) {
        hkp_readd_body(*world->native(), body, change);
        body->setGravity(to_bt(world->gravity()) * m_gravity_factor);
    } else {
        change();
    }
}

vector3 hkpRigidBody::linear_velocity() const
{
    return from_bt(m_native->body->getLinearVelocity());
}

vector3 hkpRigidBody::angular_velocity() const
{
    return from_bt(m_native->body->getAngularVelocity());
}

bool hkpRigidBody::set_linear_velocity(const vector3& v)
{
    if (!finite(v) || m_motion_type == MOTION_FIXED) {
        return false;
    }
    m_native->body->setLinearVelocity(to_bt(v));
    m_native->body->activate();
    return true;
}

bool hkpRigidBody::set_angular_velocity(const vector3& w)
{
    if (!finite(w) || m_motion_type == MOTION_FIXED) {
        return false;
    }
    m_native->body->setAngularVelocity(to_bt(w));
    m_native->body->activate();
    return true;
}

void hkpRigidBody::apply_linear_impulse(const vector3& impulse)
{
    if (finite(impulse)) {
        m_native->body->applyCentralImpulse(to_bt(impulse));
        m_native->body->activate();
    }
}

void hkpRigidBody::apply_point_impulse(const vector3& impulse, const vector3& point)
{
    if (finite(impulse) && finite(point)) {
        btRigidBody* body = m_native->body.get();
        body->applyImpulse(to_bt(impulse), to_bt(point) - body->getWorldTransform().getOrigin());
        body->activate();
    }
}

void hkpRigidBody::apply_angular_impulse(const vector3& impulse)
{
    if (finite(impulse)) {
        m_native->body->applyTorqueImpulse(to_bt(impulse));
        m_native->body->activate();
    }
}

void hkpRigidBody::apply_force(float dt, const vector3& force, const vector3& point)
{
    if (std::isfinite(dt)) {
        apply_point_impulse(force * dt, point);
    }
}

float hkpRigidBody::mass_inv() const
{
    return is_dynamic_type(m_motion_type) ? 1.0f / m_mass : 0.0f;
}

void hkpRigidBody::set_mass(float mass)
{
    if (!(mass > 0.0f && std::isfinite(mass))) {
        return;
    }
    // The tensor scales with the mass.
    float const k = mass / m_mass;
    float* f = &m_inertia.rvec.x;
    for (int i = 0; i < 9; ++i) {
        f[i] *= k;
    }
    m_mass = mass;
    m_native->principal_inertia *= k;
    apply_mass();
}

void hkpRigidBody::set_motion_type(int type)
{
    if (type == m_motion_type || type == MOTION_INVALID) {
        return;
    }
    btDiscreteDynamicsWorld* const bt_world = m_world != nullptr ? m_world->native()->world.get() : nullptr;
    btRigidBody* body = m_native->body.get();
    auto change = [&] {
        // The dynamic kind is remembered so a fixed or keyframed body
        // returns to it with its mass and inertia.
        if (is_dynamic_type(type)) {
            m_saved_dynamic_type = type;
        }
        m_motion_type = type;
        apply_mass();
    };
    // Out of the simulation and back: pairs that still touch do not stop
    // for the listeners.
    if (bt_world != nullptr) {
        hkp_readd_body(*m_world->native(), body, change);
        body->setGravity(to_bt(m_world->gravity()) * m_gravity_factor);
    } else {
        change();
    }
}

float hkpRigidBody::friction() const
{
    return m_native->body->getFriction();
}

void hkpRigidBody::set_friction(float f)
{
    m_native->body->setFriction(f);
}

float hkpRigidBody::restitution() const
{
    return m_native->body->getRestitution();
}

void hkpRigidBody::set_restitution(float r)
{
    m_native->body->setRestitution(r);
}

void hkpRigidBody::set_gravity_factor(float f)
{
    m_gravity_factor = f;
    if (m_world != nullptr) {
        m_native->body->setGravity(to_bt(m_world->gravity()) * f);
    }
}

void hkpRigidBody::set_linear_damping(float d)
{
    m_linear_damping = d;
    btRigidBody* body = m_native->body.get();
    body->setDamping(damping_to_bt(d), body->getAngularDamping());
}

void hkpRigidBody::set_angular_damping(float d)
{
    m_angular_damping = d;
    btRigidBody* body = m_native->body.get();
    body->setDamping(body->getLinearDamping(), damping_to_bt(d));
}

void hkpRigidBody::activate()
{
    if (m_motion_type != MOTION_FIXED) {
        m_native->body->activate(true);
    }
}

bool hkpRigidBody::is_active() const
{
    return m_motion_type != MOTION_FIXED && m_native->body->isActive();
}

void hkpRigidBody::deactivate()
{
    if (m_motion_type != MOTION_FIXED && m_native->body->getActivationState() != DISABLE_DEACTIVATION) {
        m_native->body->setActivationState(ISLAND_SLEEPING);
    }
}

void hkpRigidBody::apply_hard_keyframe(const vector3& position, const quaternion& rotation, float inv_dt)
{
    if (!finite(position) || !finite(rotation) || !(inv_dt > 0.0f) || !std::isfinite(inv_dt)) {
        return;
    }
    btRigidBody* body = m_native->body.get();
    btTransform const target = btTransform(to_bt(rotation).normalized(), to_bt(position)) * m_native->local;
    btVector3 lin, ang;
    btTransformUtil::calculateVelocity(body->getWorldTransform(), target, 1.0f / inv_dt, lin, ang);
    body->setLinearVelocity(lin);
    body->setAngularVelocity(ang);
    body->activate();
}

bool hk_quality_is_continuous(int quality)
{
    return quality == 3 || quality == 5 || quality == 6 || quality == 11;
}

void hkpRigidBody::set_quality_type(int quality)
{
    m_quality = quality;
    btRigidBody* body = m_native->body.get();
    float radius = 0.0f;
    if (hk_quality_is_continuous(quality)) {
        // The sweep uses a sphere inside the shape: half its thinnest half
        // extent. A move longer than that radius in one step is swept.
        bbox const box = m_shape->aabb(hk_transform{}, 0.0f);
        float const thinnest = std::min({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z}) * 0.5f;
        if (std::isfinite(thinnest) && thinnest > 0.0f) {
            radius = 0.5f * thinnest;
        }
    }
    body->setCcdSweptSphereRadius(radius);
    body->setCcdMotionThreshold(radius);
}

bool hkpRigidBody::compute_hard_keyframe(const vector3& position, const quaternion& rotation, float inv_dt,
                                         vector3& linear, vector3& angular) const
{
    if (!finite(position) || !finite(rotation) || !(inv_dt > 0.0f) || !std::isfinite(inv_dt)) {
        return false;
    }
    btTransform const target = btTransform(to_bt(rotation).normalized(), to_bt(position)) * m_native->local;
    btVector3 lin, ang;
    btTransformUtil::calculateVelocity(m_native->body->getWorldTransform(), target, 1.0f / inv_dt, lin, ang);
    linear = from_bt(lin);
    angular = from_bt(ang);
    return true;
}

namespace {

btVector3 capped(const btVector3& v, float cap)
{
    btScalar const len = v.length();
    return len > cap && len > 0.0f ? v * (cap / len) : v;
}

bool finite_gains(const hk_soft_keyframe_gains& g)
{
    return finite(g.linear_position_gain) && finite(g.angular_position_gain) && finite(g.linear_velocity_gain) &&
           finite(g.angular_velocity_gain) && g.max_linear_acceleration >= 0.0f &&
           std::isfinite(g.max_linear_acceleration) && g.max_angular_acceleration >= 0.0f &&
           std::isfinite(g.max_angular_acceleration);
}

}  // namespace

void hkpRigidBody::apply_soft_keyframe(const hk_soft_keyframe_target& target, const hk_soft_keyframe_gains& gains,
                                       float dt)
{
    if (!is_dynamic_type(m_motion_type) || !(dt > 0.0f) || !std::isfinite(dt) || !finite(target.position) ||
        !finite(target.rotation) || !finite(target.linear_velocity) || !finite(target.angular_velocity) ||
        !finite_gains(gains)) {
        return;
    }
    btRigidBody* body = m_native->body.get();
    btTransform const goal = btTransform(to_bt(target.rotation).normalized(), to_bt(target.position)) * m_native->local;
    btTransform const& now = body->getWorldTransform();

    // Errors of the centre of mass: position, and rotation as axis x angle
    // the short way round.
    btVector3 const position_error = goal.getOrigin() - now.getOrigin();
    btQuaternion turn = goal.getRotation() * now.getRotation().inverse();
    if (turn.w() < 0.0f) {
        turn = -turn;
    }
    btVector3 const axis(turn.x(), turn.y(), turn.z());
    btScalar const sine = axis.length();
    btVector3 const rotation_error =
        sine > 1e-9f ? axis * (2.0f * std::atan2(sine, turn.w()) / sine) : btVector3(0, 0, 0);

    // The target velocities are the origin's; the centre of mass off the
    // origin moves with the spin too.
    btVector3 const spin = to_bt(target.angular_velocity);
    btVector3 const goal_velocity =
        to_bt(target.linear_velocity) + spin.cross(goal.getOrigin() - to_bt(target.position));
    btVector3 const linear_acc =
        capped(to_bt(gains.linear_position_gain) * position_error / dt +
                   to_bt(gains.linear_velocity_gain) * (goal_velocity - body->getLinearVelocity()),
               gains.max_linear_acceleration);
    btVector3 const angular_acc = capped(to_bt(gains.angular_position_gain) * rotation_error / dt +
                                             to_bt(gains.angular_velocity_gain) * (spin - body->getAngularVelocity()),
                                         gains.max_angular_acceleration);
    body->setLinearVelocity(body->getLinearVelocity() + linear_acc * dt);
    body->setAngularVelocity(body->getAngularVelocity() + angular_acc * dt);
    body->activate();
}

void hk_optimize_inertias_of_constraint_tree(const std::vector<hkpConstraintInstance*>& constraints, hkpRigidBody* root,
                                             float factor)
{
    if (root == nullptr || !(factor >= 1.0f) || !std::isfinite(factor)) {
        return;
    }
    // The bodies reachable from the root, in walk order, and the joints
    // that reached them (a joint closing a loop is not walked again).
    std::vector<hkpRigidBody*> order{root};
    std::vector<std::pair<hkpRigidBody*, hkpRigidBody*>> joints;
    for (size_t i = 0; i < order.size(); ++i) {
        for (hkpConstraintInstance* c : constraints) {
            if (c == nullptr || c->body_a() == nullptr || c->body_b() == nullptr) {
                continue;
            }
            hkpRigidBody* other =
                c->body_a() == order[i] ? c->body_b() : (c->body_b() == order[i] ? c->body_a() : nullptr);
            if (other != nullptr && std::find(order.begin(), order.end(), other) == order.end()) {
                order.push_back(other);
                joints.emplace_back(order[i], other);
            }
        }
    }
    auto adjustable = [](const hkpRigidBody* b) { return is_dynamic_type(b->motion_type()); };
    auto largest = [](const hkpRigidBody* b) {
        const btVector3& m = b->native()->principal_inertia;
        return m[m.maxAxis()];
    };
    auto raise_to = [](hkpRigidBody* b, float least) {
        btVector3& m = b->native()->principal_inertia;
        bool changed = false;
        for (int k = 0; k < 3; ++k) {
            if (m[k] < least) {
                m[k] = least;
                changed = true;
            }
        }
        return changed;
    };
    std::vector<hkpRigidBody*> changed;
    auto note = [&changed](hkpRigidBody* b) {
        if (std::find(changed.begin(), changed.end(), b) == changed.end()) {
            changed.push_back(b);
        }
    };
    for (hkpRigidBody* b : order) {
        if (adjustable(b) && raise_to(b, largest(b) / factor)) {
            note(b);
        }
    }
    // Raising one body may leave its other neighbour too light: walk the
    // joints again until nothing grows. Moments only grow and never past
    // the largest of the tree, so this ends; the bound on passes is a
    // guard.
    for (size_t pass = 0; pass <= order.size(); ++pass) {
        bool any = false;
        for (auto [a, b] : joints) {
            if (!adjustable(a) || !adjustable(b)) {
                continue;
            }
            float const la = largest(a);
            float const lb = largest(b);
            hkpRigidBody* light = la < lb ? a : b;
            float const heavy = la < lb ? lb : la;
            if (heavy > factor * largest(light) && raise_to(light, heavy / factor)) {
                note(light);
                any = true;
            }
        }
        if (!any) {
            break;
        }
    }
    for (hkpRigidBody* b : changed) {
        // The given tensor follows: the same principal axes, the new moments.
        const btVector3& m = b->native()->principal_inertia;
        btMatrix3x3 const& axes = b->native()->local.getBasis();
        btMatrix3x3 const tensor = axes.scaled(m) * axes.transpose();
        b->m_inertia = {{tensor[0][0], tensor[0][1], tensor[0][2]},
                        {tensor[1][0], tensor[1][1], tensor[1][2]},
                        {tensor[2][0], tensor[2][1], tensor[2][2]}};
        b->apply_mass();
    }
}

void hkpRigidBody::set_surface_velocity(const vector3& v)
{
    if (finite(v)) {
        m_surface_velocity = v;
        activate();
    }
}

void hkpRigidBody::add_entity_listener(hkpEntityListener* l)
{
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end()) {
        m_listeners.push_back(l);
    }
}

void hkpRigidBody::remove_entity_listener(hkpEntityListener* l)
{
    std::erase(m_listeners, l);
}

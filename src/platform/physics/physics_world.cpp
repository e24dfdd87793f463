// The world: stepping, membership, the contact callbacks, the pair filter and
// the post-step work (velocity caps, broken constraints, the border and the
// memory watchdog).

#include <algorithm>
#include <cmath>

#include "platform/os/os.h"
#include "platform/physics/physics_internal.h"

namespace {

hkpRigidBody* body_of(const btCollisionObject* o)
{
    auto* wo = static_cast<hkpWorldObject*>(o->getUserPointer());
    if (wo == nullptr || wo->broad_phase_type() != BROAD_PHASE_ENTITY) {
        return nullptr;
    }
    return static_cast<hkpRigidBody*>(wo);
}

hkpWorld* world_of(const btCollisionObject* a, const btCollisionObject* b)
{
    hkpRigidBody* ba = body_of(a);
    hkpRigidBody* bb = body_of(b);
    hkpWorld* w = ba != nullptr ? ba->world() : nullptr;
    return w != nullptr ? w : (bb != nullptr ? bb->world() : nullptr);
}

bool is_container(const hkpShape* s)
{
    s = hk_shape_container_root(s);
    return s != nullptr && (s->type() == HK_SHAPE_LIST || s->type() == HK_SHAPE_EXTENDED_MESH);
}

/// Surface velocity: the point's friction drives the relative velocity of
/// A against B toward B's surface velocity less A's, along that difference
/// in the contact plane. Runs for every refresh of a point (the simulation
/// clears the friction set-up each time it refreshes one).
void apply_surface_velocity(btManifoldPoint& cp, const btCollisionObject* oa, const btCollisionObject* ob)
{
    hkpRigidBody* a = body_of(oa);
    hkpRigidBody* b = body_of(ob);
    if (a == nullptr || b == nullptr) {
        return;
    }
    btVector3 const diff = to_bt(b->surface_velocity()) - to_bt(a->surface_velocity());
    if (diff.fuzzyZero()) {
        return;
    }
    btVector3 const& n = cp.m_normalWorldOnB;
    btVector3 tangent = diff - n * n.dot(diff);
    btScalar const speed = tangent.length();
    if (speed < SIMD_EPSILON) {
        return;
    }
    tangent /= speed;
    cp.m_lateralFrictionDir1 = tangent;
    cp.m_lateralFrictionDir2 = n.cross(tangent);
    cp.m_contactMotion1 = speed;
    cp.m_contactMotion2 = 0;
    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
}

/// Hands one contact point to every listener, walking the list by index (no
/// copy per point).
void report_point(const std::vector<hkpContactListener*>& listeners, hkpContactPointEvent& ev)
{
    for (size_t i = 0; i < listeners.size(); ++i) {
        listeners[i]->contact_point_callback(ev);
    }
}

/// The event of contact point `cp` between a and b, with the key paths of
/// the parts and indices the simulation reports for it.
hkpContactPointEvent contact_event(hkpRigidBody* a, hkpRigidBody* b, const btManifoldPoint& cp, int type, int part0,
                                   int index0, int part1, int index1)
{
    hkpContactPointEvent ev;
    ev.body[0] = a;
    ev.body[1] = b;
    ev.position = from_bt(cp.m_positionWorldOnB);
    ev.normal = from_bt(cp.m_normalWorldOnB);
    ev.distance = cp.m_distance1;
    ev.type = type;
    hkp_shape_key_path(a->shape(), part0, index0, hkp_point_in_shape_frame(*a, cp.m_positionWorldOnA),
                       ev.shape_key_path[0]);
    hkp_shape_key_path(b->shape(), part1, index1, hkp_point_in_shape_frame(*b, cp.m_positionWorldOnB),
                       ev.shape_key_path[1]);
    ev.shape_key[0] = ev.shape_key_path[0][0];
    ev.shape_key[1] = ev.shape_key_path[1][0];
    return ev;
}

bool contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                   const btCollisionObjectWrapper* w1, int part1, int index1)
{
    apply_surface_velocity(cp, w0->getCollisionObject(), w1->getCollisionObject());
    // A point the simulation refreshes keeps the verdict it was given when new.
    if (cp.m_userPersistentData != nullptr) {
        return false;
    }
    cp.m_userPersistentData = k_point_enabled;
    hkpRigidBody* a = body_of(w0->getCollisionObject());
    hkpRigidBody* b = body_of(w1->getCollisionObject());
    if (a == nullptr || b == nullptr || a->world() == nullptr) {
        return false;
    }
    hkpWorld* world = a->world();
    hkpContactPointEvent ev = contact_event(a, b, cp, CONTACT_EVENT_EXPAND_MANIFOLD, part0, index0, part1, index1);
    const btRigidBody* ra = a->native()->body.get();
    const btRigidBody* rb = b->native()->body.get();
    btVector3 const va = ra->getVelocityInLocalPoint(cp.m_positionWorldOnA - ra->getWorldTransform().getOrigin());
    btVector3 const vb = rb->getVelocityInLocalPoint(cp.m_positionWorldOnB - rb->getWorldTransform().getOrigin());
    ev.separating_velocity = (va - vb).dot(cp.m_normalWorldOnB);

    // Children of lists and triangles of meshes are filtered point by point.
    if (const hkpCollisionFilter* filter = world->collision_filter()) {
        hkpCollidable const ca = a->collidable();
        hkpCollidable const cb = b->collidable();
        bool const child_a = ev.shape_key[0] != hk_invalid_shape_key && is_container(a->shape());
        bool const child_b = ev.shape_key[1] != hk_invalid_shape_key && is_container(b->shape());
        // Two children meet: one question about both, so that a filter can
        // weigh the two children's own words against each other.
        if (child_a && child_b) {
            ev.disabled = !filter->is_child_pair_collision_enabled(ca, ev.shape_key[0], cb, ev.shape_key[1]);
        } else if (child_b) {
            ev.disabled = !filter->is_child_collision_enabled(ca, cb, ev.shape_key[1]);
        } else if (child_a) {
            ev.disabled = !filter->is_child_collision_enabled(cb, ca, ev.shape_key[0]);
        }
    }
    if (!ev.disabled) {
        report_point(world->native()->contact_listeners, ev);
    }
    if (ev.disabled) {
        cp.m_userPersistentData = k_point_disabled;
        world->native()->solver.any_disabled = true;
    }
    return false;
}

/// Tells every contact listener of the manifold's world, through `callback`,
/// that its two bodies began or ceased to touch. Nothing when either object
/// is not a body or the world is being destroyed. The list is walked by
/// index, so that contact handling allocates nothing.
void report_collision(btPersistentManifold* m, void (hkpContactListener::*callback)(const hkpCollisionEvent&))
{
    hkpWorld* world = world_of(m->getBody0(), m->getBody1());
    if (world == nullptr || world->native()->dying || body_of(m->getBody0()) == nullptr ||
        body_of(m->getBody1()) == nullptr) {
        return;
    }
    hkpCollisionEvent ev;
    ev.body[0] = body_of(m->getBody0());
    ev.body[1] = body_of(m->getBody1());
    const std::vector<hkpContactListener*>& listeners = world->native()->contact_listeners;
    for (size_t i = 0; i < listeners.size(); ++i) {
        (listeners[i]->*callback)(ev);
    }
}

/// The held-back removal of the pair (either order), or null.
std::pair<hkpRigidBody*, hkpRigidBody*>* held_pair(hkp_world_native& n, const hkpRigidBody* a, const hkpRigidBody* b)
{
    for (auto& p : n.held_removals) {
        if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) {
            return &p;
        }
    }
    return nullptr;
}

/// Reports the removal of a held pair to every listener.
void report_held_removal(hkp_world_native& n, const std::pair<hkpRigidBody*, hkpRigidBody*>& pair)
{
    hkpCollisionEvent ev;
    ev.body[0] = pair.first;
    ev.body[1] = pair.second;
    for (size_t i = 0; i < n.contact_listeners.size(); ++i) {
        n.contact_listeners[i]->collision_removed_callback(ev);
    }
}

void contact_started(btPersistentManifold* const& m)
{
    hkpWorld* world = world_of(m->getBody0(), m->getBody1());
    hkpRigidBody* a = body_of(m->getBody0());
    hkpRigidBody* b = body_of(m->getBody1());
    if (world != nullptr && a != nullptr && b != nullptr) {
        hkp_world_native& n = *world->native();
        // A pair that stopped only because the layer re-added a body: it
        // never stopped for the game.
        if (auto* held = held_pair(n, a, b)) {
            *held = n.held_removals.back();
            n.held_removals.pop_back();
            return;
        }
    }
    report_collision(m, &hkpContactListener::collision_added_callback);
}

void contact_ended(btPersistentManifold* const& m)
{
    hkpWorld* world = world_of(m->getBody0(), m->getBody1());
    hkpRigidBody* a = body_of(m->getBody0());
    hkpRigidBody* b = body_of(m->getBody1());
    if (world != nullptr && a != nullptr && b != nullptr && !world->native()->dying) {
        hkp_world_native& n = *world->native();
        if (n.readding != nullptr && (m->getBody0() == n.readding || m->getBody1() == n.readding)) {
            if (held_pair(n, a, b) == nullptr) {
                n.held_removals.emplace_back(a, b);
            }
            return;
        }
    }
    report_collision(m, &hkpContactListener::collision_removed_callback);
}

/// Before the step integrates anything: actions add their forces here, so
/// they act in this step.
void pre_tick(btDynamicsWorld* bt_world, btScalar dt)
{
    auto* world = static_cast<hkpWorld*>(bt_world->getWorldUserInfo());
    for (hkpUnaryAction* a : std::vector<hkpUnaryAction*>(world->native()->actions)) {
        a->apply_action(dt);
    }
}

void post_tick(btDynamicsWorld* bt_world, btScalar)
{
    auto* world = static_cast<hkpWorld*>(bt_world->getWorldUserInfo());
    for (hkpRigidBody* body : world->native()->bodies) {
        btRigidBody* rb = body->native()->body.get();
        btVector3 const v = rb->getLinearVelocity();
        btScalar const max_v = body->max_linear_velocity();
        if (v.length2() > max_v * max_v) {
            rb->setLinearVelocity(v * (max_v / v.length()));
        }
        btVector3 const w = rb->getAngularVelocity();
        btScalar const max_w = body->max_angular_velocity();
        if (w.length2() > max_w * max_w) {
            rb->setAngularVelocity(w * (max_w / w.length()));
        }
    }
}

/// An angle difference brought into [-pi, pi].
float wrap_angle(float a)
{
    return std::remainder(a, 2.0f * SIMD_PI);
}

/// Sets a hinge motor's speed and force for the coming step of `dt`.
void drive_hinge_motor(hkp_constraint_native& n, float dt)
{
    auto* hinge = static_cast<btHingeConstraint*>(n.constraint.get());
    hkp_hinge_motor& m = n.motor;
    float const angle = hinge->getHingeAngle();
    float const drive = btClamped(m.tau * wrap_angle(m.target - angle) / dt, -m.max_speed, m.max_speed);
    float const current = m.has_last ? wrap_angle(angle - m.last_angle) / dt : 0.0f;
    m.last_angle = angle;
    m.has_last = true;
    float const speed = m.damping * drive + (1.0f - m.damping) * current;
    hinge->enableAngularMotor(true, speed, m.max_force * dt);
}

// Puts a body change on the queue the next step applies; the queue holds a
// reference to the body until then.
void queue_entity_change(hkp_world_native& n, hkpRigidBody* body, bool add)
{
    if (body == nullptr) {
        return;
    }
    body->add_reference();
    os_critical_section_scope const hold(n.queue_lock);
    n.queued.emplace_back(body, add);
}

// Appends a listener unless it is null or listed already.
template <class Listener>
void add_listener_once(std::vector<Listener*>& listeners, Listener* l)
{
    if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) {
        listeners.push_back(l);
    }
}

}  // namespace

bool hkp_world_native::pair_filter::needBroadphaseCollision(btBroadphaseProxy* pa, btBroadphaseProxy* pb) const
{
    // Runs for every overlapping pair of moving boxes every step: the cheap
    // tests come first and need no call through the objects.
    auto* oa = static_cast<btCollisionObject*>(pa->m_clientObject);
    auto* ob = static_cast<btCollisionObject*>(pb->m_clientObject);
    // Phantoms answer their queries from the broadphase on demand.
    if (oa->getInternalType() == btCollisionObject::CO_GHOST_OBJECT ||
        ob->getInternalType() == btCollisionObject::CO_GHOST_OBJECT) {
        return false;
    }
    // Fixed and keyframed bodies never push each other.
    if (oa->isStaticOrKinematicObject() && ob->isStaticOrKinematicObject()) {
        return false;
    }
    const hkpCollisionFilter* rules = world->collision_filter();
    if (rules == nullptr) {
        return true;
    }
    auto* wa = static_cast<hkpWorldObject*>(oa->getUserPointer());
    auto* wb = static_cast<hkpWorldObject*>(ob->getUserPointer());
    return wa == nullptr || wb == nullptr || rules->is_collision_enabled(wa->collidable(), wb->collidable());
}

hkp_world_native::hkp_world_native(hkpWorld* o) : owner(o), dispatcher(&config)
{
    filter.world = o;
}

hkp_world_native::~hkp_world_native() = default;

void hkpWorldCinfo::set_solver_type(int type)
{
    if (type == SOLVER_TYPE_4ITERS_MEDIUM) {
        solver_iterations = 4;
        solver_tau = 0.6f;
        solver_damp = 1.0f;
    }
}

hkpWorld::hkpWorld(const hkpWorldCinfo& info)
    : m_filter(info.collision_filter),
      m_gravity(info.gravity),
      m_broad_phase_aabb(info.broad_phase_world_aabb),
      m_tolerance(info.collision_tolerance)
{
    physics_memory_init();
    if (m_filter != nullptr) {
        m_filter->add_reference();
    }
    m_native = std::make_unique<hkp_world_native>(this);
    hkp_world_native& n = *m_native;
    n.world = std::make_unique<btDiscreteDynamicsWorld>(&n.dispatcher, &n.broadphase, &n.solver, &n.config);
    n.solver.scaling = &n.mass_scaling;
    n.broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&n.filter);
    n.world->setGravity(to_bt(m_gravity));
    n.world->setInternalTickCallback(post_tick, this, false);
    n.world->setInternalTickCallback(pre_tick, this, true);
    btContactSolverInfo& solver = n.world->getSolverInfo();
    solver.m_numIterations = info.solver_iterations;
    solver.m_tau = info.solver_tau;
    solver.m_damping = info.solver_damp;
    // Points whose friction set-up a callback made (surface velocity) keep
    // it; every other point gets the usual one.
    solver.m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    // The simulation keeps these process-wide; every world sets the same.
    gContactBreakingThreshold = m_tolerance;
    gContactAddedCallback = contact_added;
    gContactStartedCallback = contact_started;
    gContactEndedCallback = contact_ended;
}

hkpWorld::~hkpWorld()
{
    m_native->dying = true;
    while (!m_native->constraints.empty()) {
        remove_constraint(m_native->constraints.back());
    }
    while (!m_native->bodies.empty()) {
        remove_entity(m_native->bodies.back());
    }
    while (!m_native->phantoms.empty()) {
        remove_phantom(m_native->phantoms.back());
    }
    while (!m_native->actions.empty()) {
        remove_action(m_native->actions.back());
    }
    for (auto& [body, add] : m_native->queued) {
        body->remove_reference();
    }
    m_native->queued.clear();
    set_broad_phase_border(nullptr);
    set_memory_watchdog(nullptr);
    m_native.reset();
    if (m_filter != nullptr) {
        m_filter->remove_reference();
    }
}

void hkpWorld::step(float dt)
{
    step_begin(dt);
    step_process_all_jobs();
    step_finish();
}

void hkpWorld::step_begin(float dt)
{
    // Changes the loader queued since the last step, in the order asked.
    std::vector<std::pair<hkpRigidBody*, bool>> queued;
    {
        os_critical_section_scope const hold(m_native->queue_lock);
        queued.swap(m_native->queued);
    }
    for (auto& [body, add] : queued) {
        if (add) {
            add_entity(body);
        } else {
            remove_entity(body);
        }
        body->remove_reference();
    }
    m_pending_dt = dt;
    m_step_pending = true;
    // Joint friction is a motor whose impulse budget is torque x step; a
    // position motor takes the motor's place while it is on.
    for (hkpConstraintInstance* c : m_native->constraints) {
        hkp_constraint_native& n = *c->native();
        if (n.motor.on && dt > 0.0f) {
            drive_hinge_motor(n, dt);
        } else if (n.friction_torque > 0.0f) {
            static_cast<btHingeConstraint*>(n.constraint.get())->enableAngularMotor(true, 0.0f, n.friction_torque * dt);
        }
    }
}

void hkpWorld::step_process_all_jobs()
{
    // The whole step runs on the first caller; later callers find no work.
    if (!m_step_pending) {
        return;
    }
    m_step_pending = false;
    if (!(m_pending_dt > 0.0f) || !std::isfinite(m_pending_dt)) {
        return;
    }
    // Keyframed bodies move by their velocities; the simulation derives
    // their velocities back from the move.
    for (hkpRigidBody* body : m_native->bodies) {
        if (body->motion_type() == MOTION_KEYFRAMED) {
            btRigidBody* rb = body->native()->body.get();
            btTransform next;
            btTransformUtil::integrateTransform(rb->getWorldTransform(), rb->getLinearVelocity(),
                                                rb->getAngularVelocity(), m_pending_dt, next);
            rb->setWorldTransform(next);
        }
    }
    m_simulating = true;
    m_native->world->stepSimulation(m_pending_dt, 0, m_pending_dt);
    m_simulating = false;
}

void hkpWorld::step_finish()
{
    hkp_world_native& n = *m_native;
    // Held-back pairs that did not touch again in this step have stopped,
    // unless neither body moved: a sleeping body on a fixed one (or two
    // asleep) is not tested at all, and its pair keeps waiting for a step in
    // which one of them is awake, as long as the filter lets it collide.
    for (size_t i = 0; i < n.held_removals.size();) {
        const auto pair = n.held_removals[i];
        const bool untested = !pair.first->is_active() && !pair.second->is_active();
        if (untested && (m_filter == nullptr ||
                         m_filter->is_collision_enabled(pair.first->collidable(), pair.second->collidable()))) {
            ++i;
            continue;
        }
        n.held_removals[i] = n.held_removals.back();
        n.held_removals.pop_back();
        report_held_removal(n, pair);
    }
    // Broken constraints: told once, then taken out when asked to.
    for (hkpConstraintInstance* c : std::vector<hkpConstraintInstance*>(n.constraints)) {
        if (c->m_breakable && !c->m_broken && !c->native()->constraint->isEnabled()) {
            c->m_broken = true;
            c->add_reference();
            for (hkpConstraintListener* l : std::vector<hkpConstraintListener*>(n.constraint_listeners)) {
                l->constraint_broken_callback(c);
            }
            if (c->m_remove_when_broken && c->m_world == this) {
                remove_constraint(c);
            }
            c->remove_reference();
        }
    }
    // Registered pairs hear about every point of their manifolds again.
    if (!n.end_of_step_pairs.empty()) {
        report_end_of_step_points();
    }
    // The border: moving bodies whose boxes reach outside the broadphase box.
    if (n.border != nullptr) {
        for (hkpRigidBody* body : std::vector<hkpRigidBody*>(n.bodies)) {
            if (body->world() != this || body->motion_type() == MOTION_FIXED || !body->is_active()) {
                continue;
            }
            // The broadphase box was brought up to date by the step.
            const btBroadphaseProxy* proxy = body->native()->body->getBroadphaseHandle();
            if (proxy == nullptr) {
                continue;
            }
            btVector3 const& lo = proxy->m_aabbMin;
            btVector3 const& hi = proxy->m_aabbMax;
            bool const inside = lo.x() >= m_broad_phase_aabb.min.x && lo.y() >= m_broad_phase_aabb.min.y &&
                                lo.z() >= m_broad_phase_aabb.min.z && hi.x() <= m_broad_phase_aabb.max.x &&
                                hi.y() <= m_broad_phase_aabb.max.y && hi.z() <= m_broad_phase_aabb.max.z;
            if (!inside) {
                n.border->entity_left_broad_phase(body);
            }
        }
    }
    // Caching phantoms see the bodies where the step left them.
    for (hkpPhantom* p : std::vector<hkpPhantom*>(n.phantoms)) {
        if (p->world() == this) {
            p->update_overlaps();
        }
    }
    if (n.watchdog != nullptr && physics_memory_over_soft_limit()) {
        n.watchdog->free_memory(this);
    }
}

void hkpWorld::report_end_of_step_points()
{
    hkp_world_native& n = *m_native;
    for (int i = 0; i < n.dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* m = n.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* oa = m->getBody0();
        const btCollisionObject* ob = m->getBody1();
        if (n.end_of_step_pairs.count(hkp_make_pair_key(oa, ob)) == 0) {
            continue;
        }
        hkpRigidBody* a = body_of(oa);
        hkpRigidBody* b = body_of(ob);
        for (int p = 0; p < m->getNumContacts(); ++p) {
            btManifoldPoint& cp = m->getContactPoint(p);
            hkpContactPointEvent ev =
                contact_event(a, b, cp, CONTACT_EVENT_MANIFOLD, cp.m_partId0, cp.m_index0, cp.m_partId1, cp.m_index1);
            ev.disabled = cp.m_userPersistentData == k_point_disabled;
            report_point(n.contact_listeners, ev);
            if (ev.disabled) {
                cp.m_userPersistentData = k_point_disabled;
                n.solver.any_disabled = true;
            }
        }
    }
}

void hkpWorld::add_end_of_step_pair(hkpRigidBody* a, hkpRigidBody* b)
{
    if (a == nullptr || b == nullptr || a == b) {
        return;
    }
    const btCollisionObject* oa = a->native()->body.get();
    const btCollisionObject* ob = b->native()->body.get();
    m_native->end_of_step_pairs.insert(hkp_make_pair_key(oa, ob));
}

void hkpWorld::remove_end_of_step_pair(hkpRigidBody* a, hkpRigidBody* b)
{
    if (a == nullptr || b == nullptr) {
        return;
    }
    const btCollisionObject* oa = a->native()->body.get();
    const btCollisionObject* ob = b->native()->body.get();
    m_native->end_of_step_pairs.erase(hkp_make_pair_key(oa, ob));
}

void hkpWorld::queue_add_entity(hkpRigidBody* body)
{
    queue_entity_change(*m_native, body, true);
}

void hkpWorld::queue_remove_entity(hkpRigidBody* body)
{
    queue_entity_change(*m_native, body, false);
}

void hkpWorld::add_entity(hkpRigidBody* body)
{
    if (m_simulating) {
        queue_add_entity(body);
        return;
    }
    if (body == nullptr || body->m_world != nullptr) {
        return;
    }
    body->add_reference();
    body->m_world = this;
    m_native->bodies.push_back(body);
    btRigidBody* rb = body->native()->body.get();
    m_native->world->addRigidBody(rb);
    rb->setGravity(to_bt(m_gravity) * body->gravity_factor());
}

void hkpWorld::remove_entity(hkpRigidBody* body)
{
    if (m_simulating) {
        queue_remove_entity(body);
        return;
    }
    if (body == nullptr || body->m_world != this) {
        return;
    }
    // Nor do actions.
    for (hkpUnaryAction* a : std::vector<hkpUnaryAction*>(m_native->actions)) {
        if (a->entity() == body) {
            remove_action(a);
        }
    }
    // Joints do not outlive the bodies they join.
    for (hkpConstraintInstance* c : std::vector<hkpConstraintInstance*>(m_native->constraints)) {
        if (c->body_a() == body || c->body_b() == body) {
            remove_constraint(c);
        }
    }
    btRigidBody* rb = body->native()->body.get();
    for (auto it = m_native->mass_scaling.begin(); it != m_native->mass_scaling.end();) {
        it = (it->first.first == rb || it->first.second == rb) ? m_native->mass_scaling.erase(it) : std::next(it);
    }
    std::erase_if(m_native->end_of_step_pairs, [rb](const hkp_pair_key& k) { return k.first == rb || k.second == rb; });
    // A held-back pair of the body ends now, as its touching pairs do.
    for (size_t i = 0; i < m_native->held_removals.size();) {
        const auto pair = m_native->held_removals[i];
        if (pair.first == body || pair.second == body) {
            m_native->held_removals[i] = m_native->held_removals.back();
            m_native->held_removals.pop_back();
            report_held_removal(*m_native, pair);
        } else {
            ++i;
        }
    }
    m_native->world->removeRigidBody(rb);
    std::erase(m_native->bodies, body);
    body->m_world = nullptr;
    forget_world_object(body);
    for (hkpEntityListener* l : std::vector<hkpEntityListener*>(body->m_listeners)) {
        l->entity_removed_callback(body);
    }
    body->remove_reference();
}

hkpUnaryAction::hkpUnaryAction(hkpRigidBody* body) : m_body(body)
{
    if (m_body != nullptr) {
        m_body->add_reference();
    }
}

hkpUnaryAction::~hkpUnaryAction()
{
    if (m_body != nullptr) {
        m_body->remove_reference();
    }
}

void hkpWorld::add_action(hkpUnaryAction* action)
{
    if (action == nullptr || action->m_world != nullptr || action->entity() == nullptr ||
        action->entity()->world() != this) {
        return;
    }
    action->add_reference();
    action->m_world = this;
    m_native->actions.push_back(action);
}

void hkpWorld::remove_action(hkpUnaryAction* action)
{
    if (action == nullptr || action->m_world != this) {
        return;
    }
    std::erase(m_native->actions, action);
    action->m_world = nullptr;
    action->remove_reference();
}

void hkpWorld::update_collision_filter_on_world_object(hkpWorldObject* object)
{
    if (object == nullptr || object->world() != this) {
        return;
    }
    // Caching phantoms ask the filter again about what they overlap, so a
    // pair the new word refuses leaves their caches now.
    for (hkpPhantom* p : std::vector<hkpPhantom*>(m_native->phantoms)) {
        p->update_overlaps();
    }
    if (object->broad_phase_type() != BROAD_PHASE_ENTITY) {
        return;
    }
    // Taking the body out and back builds its pairs again through the filter;
    // pairs that still collide report neither an end nor a new begin.
    btRigidBody* rb = static_cast<hkpRigidBody*>(object)->native()->body.get();
    hkp_readd_body(*m_native, rb, [] {});
    rb->setGravity(to_bt(m_gravity) * static_cast<hkpRigidBody*>(object)->gravity_factor());
}

void hkpWorld::add_contact_listener(hkpContactListener* l)
{
    add_listener_once(m_native->contact_listeners, l);
}

void hkpWorld::remove_contact_listener(hkpContactListener* l)
{
    std::erase(m_native->contact_listeners, l);
}

void hkpWorld::add_constraint_listener(hkpConstraintListener* l)
{
    add_listener_once(m_native->constraint_listeners, l);
}

void hkpWorld::remove_constraint_listener(hkpConstraintListener* l)
{
    std::erase(m_native->constraint_listeners, l);
}

void hkpWorld::set_broad_phase_border(hkpBroadPhaseBorder* border)
{
    if (border != nullptr) {
        border->add_reference();
    }
    if (m_native->border != nullptr) {
        m_native->border->remove_reference();
    }
    m_native->border = border;
}

void hkpWorld::set_memory_watchdog(hkpWorldMemoryWatchDog* dog)
{
    if (dog != nullptr) {
        dog->add_reference();
    }
    if (m_native->watchdog != nullptr) {
        m_native->watchdog->remove_reference();
    }
    m_native->watchdog = dog;
}

void hkpWorld::set_inv_mass_scaling_for_contact(hkpRigidBody* a, hkpRigidBody* b, const vector4& factor_a,
                                                const vector4& factor_b)
{
    auto usable = [](const vector4& f) {
        for (const float lane : {f.x, f.y, f.z, f.w}) {
            if (!std::isfinite(lane) || lane < 0.0f) {
                return false;
            }
        }
        return true;
    };
    if (a == nullptr || b == nullptr || a == b || !usable(factor_a) || !usable(factor_b)) {
        return;
    }
    const btCollisionObject* oa = a->native()->body.get();
    const btCollisionObject* ob = b->native()->body.get();
    // One entry per pair, stored in address order.
    if (oa < ob) {
        m_native->mass_scaling[{oa, ob}] = {factor_a, factor_b};
    } else {
        m_native->mass_scaling[{ob, oa}] = {factor_b, factor_a};
    }
}

void hkpWorld::remove_inv_mass_scaling_for_contact(hkpRigidBody* a, hkpRigidBody* b)
{
    if (a == nullptr || b == nullptr) {
        return;
    }
    const btCollisionObject* oa = a->native()->body.get();
    const btCollisionObject* ob = b->native()->body.get();
    m_native->mass_scaling.erase(hkp_make_pair_key(oa, ob));
}

void hkpWorld::set_gravity(const vector3& g)
{
    m_gravity = g;
    m_native->world->setGravity(to_bt(g));
    for (hkpRigidBody* body : m_native->bodies) {
        body->native()->body->setGravity(to_bt(g) * body->gravity_factor());
    }
}

// What the layer's files share behind physics.h: the Bullet objects each
// public class owns and the conversions between the two vocabularies.
// Included only by the layer's own .cpp files.
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "platform/physics/physics.h"

inline btVector3 to_bt(const vector3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion to_bt(const quaternion& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform to_bt(const hk_transform& t)
{
    return btTransform(to_bt(t.rotation), to_bt(t.translation));
}
inline vector3 from_bt(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}
inline quaternion from_bt(const btQuaternion& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}

/// Whether input the layer takes is usable: every component finite, and a
/// rotation not (nearly) zero.
inline bool finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(const quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-12f;
}
inline bool finite(const hk_transform& t)
{
    return finite(t.translation) && finite(t.rotation);
}

struct hkp_shape_native {
    /// The shape the simulation uses (may belong to a child: the tree
    /// wrapper shares its child's).
    btCollisionShape* shape = nullptr;
    /// Everything this layer shape owns: the shape itself and its parts.
    std::vector<std::unique_ptr<btCollisionShape>> owned;
    /// The shape under any single-child placements (transform, translate,
    /// the cylinder's axis frame) and the placement itself. Lists and body
    /// wrappers hold the leaf directly, so that a contact or hit names the
    /// list's child: the simulation keeps only the innermost child index.
    btCollisionShape* leaf = nullptr;
    btTransform leaf_transform = btTransform::getIdentity();
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
};

/// Marks kept in btManifoldPoint::m_userPersistentData (which the manifold
/// carries across refreshes of a point): null = not yet reported.
inline void* const k_point_enabled = reinterpret_cast<void*>(uintptr_t{1});
inline void* const k_point_disabled = reinterpret_cast<void*>(uintptr_t{2});

struct hkp_body_native {
    std::unique_ptr<btRigidBody> body;
    /// Places the shape in the centre-of-mass frame when the centre of mass
    /// or the principal axes differ from the body's origin frame.
    std::unique_ptr<btCompoundShape> com_wrapper;
    /// The centre-of-mass frame in the origin frame.
    btTransform local = btTransform::getIdentity();
    /// Principal moments of the inertia tensor.
    btVector3 principal_inertia{1, 1, 1};
};

struct hkp_phantom_native {
    std::unique_ptr<btGhostObject> object;
    std::unique_ptr<btCollisionShape> box;  // the AABB phantom's box
};

/// A hinge's position motor (see hkpConstraintInstance::set_position_motor).
struct hkp_hinge_motor {
    bool on = false;
    float target = 0.0f;
    float tau = 0.0f;
    float damping = 0.0f;
    float max_speed = 0.0f;
    float max_force = 0.0f;
    /// The angle at the last step's start, for the joint's current speed.
    bool has_last = false;
    float last_angle = 0.0f;
};

struct hkp_constraint_native {
    std::unique_ptr<btTypedConstraint> constraint;
    float friction_torque = 0.0f;  // limited hinge: held via a motor of target 0
    bool ragdoll = false;          // a 6-degree joint (axis-wise parameters)
    bool hinge = false;            // a btHingeConstraint (plain or limited)
    hkp_hinge_motor motor;
};

/// The object of a world object's simulation side (null if it has none).
btCollisionObject* hkp_bt_object(const hkpWorldObject& object);
/// A world point in the frame of the object's shape (a body's origin frame).
btVector3 hkp_point_in_shape_frame(const hkpWorldObject& object, const btVector3& world_point);
/// The key path (root first, hk_invalid_shape_key after the last; 7 keys
/// at most) of a point or hit on `shape`, from the part and index the
/// simulation reports and the point (in the shape's frame). The simulation
/// names only the innermost list child or mesh triangle; under nested
/// containers the leaf that fits the report and lies nearest the point is
/// taken.
void hkp_shape_key_path(const hkpShape* shape, int part, int index, const btVector3& point, uint32_t keys[8]);
/// Appends the objects of `world` whose broadphase boxes overlap `box` and
/// that the world's filter lets collide with `self` (its owner left out), in
/// broadphase order.
void hkp_filtered_overlaps(const hkpWorld& world, const bbox& box, const hkpCollidable& self,
                           std::vector<hkpWorldObject*>& out);

using hkp_pair_key = std::pair<const btCollisionObject*, const btCollisionObject*>;

/// The key of the unordered pair {a, b}: its two objects in address order,
/// so that either order of asking finds the one entry.
inline hkp_pair_key hkp_make_pair_key(const btCollisionObject* a, const btCollisionObject* b)
{
    return a < b ? hkp_pair_key{a, b} : hkp_pair_key{b, a};
}

/// What a scaled contact row applies to each side: its linear factor and its
/// angular component with the inertia factors applied.
struct hkp_row_factors {
    btScalar linear_a = 1;
    btScalar linear_b = 1;
    btVector3 angular_a{0, 0, 0};
    btVector3 angular_b{0, 0, 0};
};

/// The solver: skips disabled contact points and applies the per-contact
/// inverse-mass factors.
class hkp_solver final : public btSequentialImpulseConstraintSolver {
public:
    const std::map<hkp_pair_key, std::pair<vector4, vector4>>* scaling = nullptr;
    /// Set once any contact point of the world has been disabled: until
    /// then no manifold needs to be searched for disabled points.
    bool any_disabled = false;

    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override;
    btScalar solveGroup(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds, int num_manifolds,
                        btTypedConstraint** constraints, int num_constraints, const btContactSolverInfo& info,
                        btIDebugDraw* debug, btDispatcher* dispatcher) override;

private:
    struct row_range {
        int pool;
        int first;
        int end;
        vector4 fa;
        vector4 fb;
    };
    std::vector<row_range> m_ranges;
    std::unordered_map<const btSolverConstraint*, hkp_row_factors> m_row_factors;
};

struct hkp_world_native {
    explicit hkp_world_native(hkpWorld* owner);
    ~hkp_world_native();

    hkpWorld* owner;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    hkp_solver solver;
    struct pair_filter final : btOverlapFilterCallback {
        hkpWorld* world = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    } filter;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    std::vector<hkpRigidBody*> bodies;
    std::vector<hkpPhantom*> phantoms;
    std::vector<hkpUnaryAction*> actions;
    std::vector<hkpConstraintInstance*> constraints;
    std::set<hkp_pair_key> end_of_step_pairs;
    /// Adds (true) and removals (false) from other threads; guarded by
    /// queue_lock, applied at the start of a step.
    os_critical_section queue_lock;
    std::vector<std::pair<hkpRigidBody*, bool>> queued;
    std::vector<hkpContactListener*> contact_listeners;
    /// The body the layer is taking out of the simulation and putting back
    /// (a motion change, a filter update, a new centre of mass): the pairs it
    /// loses on the way are not reported removed at once.
    const btCollisionObject* readding = nullptr;
    /// Pairs whose removal is held back: a pair touching again in the next
    /// step reports nothing, the others report their removal at its end.
    std::vector<std::pair<hkpRigidBody*, hkpRigidBody*>> held_removals;
    std::vector<hkpConstraintListener*> constraint_listeners;
    hkpBroadPhaseBorder* border = nullptr;
    hkpWorldMemoryWatchDog* watchdog = nullptr;
    std::map<hkp_pair_key, std::pair<vector4, vector4>> mass_scaling;
    /// Set while the world tears down: contact-ended reports are not passed on.
    bool dying = false;
};

/// Takes `rb` out of its simulation world and puts it back after `change`,
/// holding back the removal reports of its pairs (see held_removals).
template <class Change>
void hkp_readd_body(hkp_world_native& n, btRigidBody* rb, Change change)
{
    n.readding = rb;
    n.world->removeRigidBody(rb);
    change();
    n.world->addRigidBody(rb);
    n.readding = nullptr;
}

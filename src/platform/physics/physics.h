// The physics layer: rigid bodies, shapes, queries, contact callbacks and
// constraints behind one interface. The simulation behind it is Bullet, which
// no caller ever sees; the class names are the ones the game's physics code
// derives from.
//
// Threads: everything here runs on one thread (the main thread). The world
// steps, answers queries and calls every listener and filter on that thread,
// so a given sequence of calls gives the same results on every run.
//
// Frames: a body's position and rotation are those of its origin, which need
// not be its centre of mass. Vectors are metres, velocities metres per second,
// angles radians, times seconds. Quaternions are x, y, z, w.
// Ownership: objects derived from hkReferencedObject start with one reference;
// a world holds one more on everything added to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

// ---- memory ----

/// Installs the counting allocator under every allocation the simulation
/// makes. Idempotent; the first shape, body, phantom, joint or world made
/// calls it. Blocks are never
/// refused: the simulation does not check for null, so the soft limit only
/// tells the world to call its memory watchdog.
void physics_memory_init();
/// Bytes the simulation holds now (payload sizes, without headers).
size_t physics_memory_in_use();
/// The largest value physics_memory_in_use has reached.
size_t physics_memory_peak();
/// Sets the soft limit in bytes (0 = none).
void physics_memory_set_soft_limit(size_t bytes);
/// Soft limit less bytes in use; 0 when past the limit or when no limit is set.
size_t physics_memory_available();
/// A soft limit is set and the bytes in use are past it.
bool physics_memory_over_soft_limit();

// ---- constants ----

inline constexpr uint32_t hk_invalid_shape_key = 0xFFFFFFFFu;
inline constexpr int HK_FILTER_CUSTOM = 4;
/// The default convex radius of boxes, cylinders and convex vertices made
/// without an explicit one.
inline constexpr float hk_default_convex_radius = 0.005f;
/// The radius of extended meshes made without an explicit one.
inline constexpr float hk_default_mesh_radius = 0.05f;
inline constexpr float hk_float_max = 3.40282e38f;

enum hkpShapeType : int {
    HK_SHAPE_SPHERE = 0,
    HK_SHAPE_CYLINDER = 1,
    HK_SHAPE_BOX = 3,
    HK_SHAPE_CAPSULE = 4,
    HK_SHAPE_CONVEX_VERTICES = 5,
    HK_SHAPE_LIST = 8,
    HK_SHAPE_MOPP = 9,
    HK_SHAPE_CONVEX_TRANSLATE = 10,
    HK_SHAPE_TRANSFORM = 14,
    // Not compared by number anywhere; chosen clear of the numbered kinds.
    HK_SHAPE_EXTENDED_MESH = 17,
};

enum hkpMotionType : int {
    MOTION_INVALID = 0,
    MOTION_DYNAMIC = 1,
    MOTION_SPHERE_INERTIA = 2,
    MOTION_BOX_INERTIA = 3,
    MOTION_KEYFRAMED = 4,
    MOTION_FIXED = 5,
    MOTION_THIN_BOX_INERTIA = 6,
    MOTION_CHARACTER = 7,
};

enum hkpSolverType : int { SOLVER_TYPE_4ITERS_MEDIUM = 5 };
enum hkpBroadPhaseBorderBehaviour : int {
    BROADPHASE_BORDER_ASSERT = 0,
    BROADPHASE_BORDER_FIX_ENTITY = 1,
    BROADPHASE_BORDER_REMOVE_ENTITY = 2,
    BROADPHASE_BORDER_DO_NOTHING = 3,
};
enum hkpSimulationType : int { SIMULATION_TYPE_DISCRETE = 1, SIMULATION_TYPE_MULTITHREADED = 3 };
enum hkpBroadPhaseType : uint8_t { BROAD_PHASE_ENTITY = 1, BROAD_PHASE_PHANTOM = 2 };
/// A contact point event's kind: a new point (1), a point of a pair
/// registered for end-of-step reports (2); saved points (3) are never
/// replayed by this layer.
enum hkpContactPointEventType : int {
    CONTACT_EVENT_EXPAND_MANIFOLD = 1,
    CONTACT_EVENT_MANIFOLD = 2,
    CONTACT_EVENT_SAVED_POINT = 3,
};
enum hkpConstraintPriority : int { PRIORITY_PSI = 1, PRIORITY_TOI = 2 };

/// A rigid placement: rotate, then translate.
struct hk_transform {
    vector3 translation{0.0f, 0.0f, 0.0f};
    quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class hkpWorld;
class hkpRigidBody;
struct hkp_shape_native;
struct hkp_body_native;
struct hkp_world_native;
struct hkp_constraint_native;

// ---- reference counting ----

/// An intrusively counted object: construction holds one reference, the last
/// remove_reference deletes it.
class hkReferencedObject {
public:
    hkReferencedObject() = default;
    hkReferencedObject(const hkReferencedObject&) = delete;
    hkReferencedObject& operator=(const hkReferencedObject&) = delete;
    virtual ~hkReferencedObject() = default;

    void add_reference() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void remove_reference()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    int reference_count() const { return m_references.load(std::memory_order_relaxed); }

private:
    // Atomic: the loader hands objects to the world's queue from its thread.
    std::atomic<int> m_references{1};
};

// ---- shapes ----

/// A collision shape. Immutable once built, so one shape serves many bodies;
/// only the query shapes of phantoms are resized (sphere radius, box half
/// extents), never a shape a body or a list uses.
class hkpShape : public hkReferencedObject {
public:
    ~hkpShape() override;
    int type() const { return m_type; }
    /// World box of the shape placed at `t`, grown by `tolerance`.
    bbox aabb(const hk_transform& t, float tolerance) const;
    /// Children of a list, or the triangles of a mesh: the keys that
    /// container queries may pass. 0 for a shape that is no container.
    virtual uint32_t child_count() const { return 0; }

    hkp_shape_native* native() const { return m_native.get(); }

protected:
    explicit hkpShape(int type);
    const int m_type;
    std::unique_ptr<hkp_shape_native> m_native;
};

class hkpSphereShape final : public hkpShape {
public:
    explicit hkpSphereShape(float radius);
    float radius() const { return m_radius; }
    /// Resizes the sphere; a radius that is not finite and > 0 is refused
    /// (false). A phantom using it sees the new size from its next move.
    bool set_radius(float radius);

private:
    float m_radius;
};

/// A capsule between two arbitrary end points.
class hkpCapsuleShape final : public hkpShape {
public:
    hkpCapsuleShape(const vector3& a, const vector3& b, float radius);
    vector3 vertex(int i) const { return i == 0 ? m_a : m_b; }
    float radius() const { return m_radius; }

private:
    vector3 m_a, m_b;
    float m_radius;
};

/// A box of half extents `half` rounded by `convex_radius`: its surface lies
/// at half + convex_radius.
class hkpBoxShape final : public hkpShape {
public:
    explicit hkpBoxShape(const vector3& half, float convex_radius = hk_default_convex_radius);
    vector3 half_extents() const { return m_half; }
    /// Resizes the box (the convex radius stays); half extents that are not
    /// finite and >= 0 are refused (false). A phantom using it sees the new
    /// size from its next move.
    bool set_half_extents(const vector3& half);
    float convex_radius() const { return m_radius; }

private:
    vector3 m_half;
    float m_radius;
};

/// A cylinder whose axis runs from a to b, rounded by `convex_radius`.
class hkpCylinderShape final : public hkpShape {
public:
    hkpCylinderShape(const vector3& a, const vector3& b, float radius, float convex_radius = hk_default_convex_radius);
    vector3 vertex(int i) const { return i == 0 ? m_a : m_b; }
    float radius() const { return m_radius; }
    float convex_radius() const { return m_convex_radius; }

private:
    vector3 m_a, m_b;
    float m_radius;
    float m_convex_radius;
};

/// The hull of a point set, grown by `convex_radius`. The plane equations are
/// kept for geometry extraction and not used by the simulation.
class hkpConvexVerticesShape final : public hkpShape {
public:
    hkpConvexVerticesShape(const std::vector<vector3>& vertices, const std::vector<plane>& planes,
                           float convex_radius = hk_default_convex_radius);
    const std::vector<vector3>& vertices() const { return m_vertices; }
    const std::vector<plane>& planes() const { return m_planes; }
    float convex_radius() const { return m_radius; }

private:
    std::vector<vector3> m_vertices;
    std::vector<plane> m_planes;
    float m_radius;
};

/// A convex child moved by `translation`. Holds a reference on the child.
class hkpConvexTranslateShape final : public hkpShape {
public:
    hkpConvexTranslateShape(hkpShape* child, const vector3& translation);
    ~hkpConvexTranslateShape() override;
    const hkpShape* child() const { return m_child; }
    vector3 translation() const { return m_translation; }

private:
    hkpShape* m_child;
    vector3 m_translation;
};

/// A child placed by a transform; `user_data` is free for the caller (the
/// world loader stores zone ids there). Holds a reference on the child.
class hkpTransformShape final : public hkpShape {
public:
    hkpTransformShape(hkpShape* child, const hk_transform& transform, uint64_t user_data = 0);
    ~hkpTransformShape() override;
    const hkpShape* child() const { return m_child; }
    const hk_transform& transform() const { return m_transform; }
    uint64_t user_data() const { return m_user_data; }

private:
    hkpShape* m_child;
    hk_transform m_transform;
    uint64_t m_user_data;
};

/// A list of children, each with its own collision filter word. The shape key
/// of a child is its index. Holds a reference on every child.
class hkpListShape final : public hkpShape {
public:
    /// Every child starts with filter word 0xFFFFFFFF: inherit the body's.
    explicit hkpListShape(const std::vector<hkpShape*>& children);
    ~hkpListShape() override;
    uint32_t child_count() const override { return static_cast<uint32_t>(m_children.size()); }
    /// Null for a key out of range.
    const hkpShape* child(uint32_t key) const;
    /// 0xFFFFFFFF (inherit) for a key out of range.
    uint32_t child_filter_info(uint32_t key) const;
    /// Ignored for a key out of range.
    void set_child_filter_info(uint32_t key, uint32_t info);

private:
    std::vector<hkpShape*> m_children;
    std::vector<uint32_t> m_filter_infos;
};

/// One run of triangles of an extended mesh: vertices, 16-bit index triples
/// and one 16-bit attribute word per triangle (the surface material).
struct hkp_triangles_subpart {
    std::vector<vector3> vertices;
    std::vector<uint16_t> indices;     // 3 per triangle
    std::vector<uint16_t> attributes;  // 1 per triangle; missing ones read 0
};

/// A static triangle mesh of one or more subparts. A triangle's shape key is
/// (subpart << (32 - subpart_bits)) | triangle; with subpart_bits 0 it is the
/// plain triangle index of the first subpart.
class hkpExtendedMeshShape final : public hkpShape {
public:
    /// Indices that point past a subpart's vertices make the shape empty
    /// (valid() is false) rather than reading out of bounds.
    hkpExtendedMeshShape(std::vector<hkp_triangles_subpart> subparts, int subpart_bits,
                         float radius = hk_default_mesh_radius);
    bool valid() const { return m_valid; }
    uint32_t child_count() const override;
    int subpart_bits() const { return m_subpart_bits; }
    /// The attribute word of the triangle with `key`; 0 for a bad key.
    uint16_t triangle_attribute(uint32_t key) const;
    /// Whether the triangle with `key` has an attribute word at all (a real
    /// 0 is told apart from a missing word or a bad key).
    bool triangle_has_attribute(uint32_t key) const;
    /// Key of triangle `triangle` of subpart `subpart`.
    uint32_t make_key(uint32_t subpart, uint32_t triangle) const;
    const std::vector<hkp_triangles_subpart>& subparts() const { return m_subparts; }

private:
    std::vector<hkp_triangles_subpart> m_subparts;
    int m_subpart_bits;
    bool m_valid = true;
};

/// The bounding-volume tree over a mesh or list. The stored tree code is kept
/// as given (it cannot be run here); the simulation builds its own tree from
/// the child's geometry. Holds a reference on the child.
class hkpMoppBvTreeShape final : public hkpShape {
public:
    hkpMoppBvTreeShape(hkpShape* child, std::vector<uint8_t> code);
    ~hkpMoppBvTreeShape() override;
    const hkpShape* child() const { return m_child; }
    uint32_t child_count() const override { return m_child->child_count(); }
    const std::vector<uint8_t>& code() const { return m_code; }

private:
    hkpShape* m_child;
    std::vector<uint8_t> m_code;
};

/// The shape under the tree wrapper, or the shape itself.
const hkpShape* hk_shape_container_root(const hkpShape* shape);

// ---- mass properties ----

struct hkMassProperties {
    float volume = 0.0f;
    float mass = 0.0f;
    /// In the shape's frame.
    vector3 center_of_mass{0.0f, 0.0f, 0.0f};
    /// About the centre of mass, in the shape's axes.
    matrix33 inertia_tensor{};
};

/// Volume, centre of mass and inertia of `shape` holding `mass` evenly.
/// Spheres, capsules, boxes and cylinders are exact (boxes and cylinders
/// including their convex radius); convex vertices use their hull without
/// the radius; lists share the mass by volume. False, with `out` zeroed, for
/// meshes and empty or flat shapes (no volume) or a mass that is not > 0.
bool hk_compute_shape_mass_properties(const hkpShape& shape, float mass, hkMassProperties& out);

// ---- world objects and bodies ----

class hkpWorldObject;
/// What the filter sees of one side of a pair: the shape, the filter word
/// and the object it belongs to (null for the temporary shape of a query).
struct hkpCollidable {
    const hkpShape* shape = nullptr;
    uint32_t filter_info = 0;
    hkpWorldObject* owner = nullptr;
};

/// What bodies (and later phantoms) share: the shape, the filter word, the
/// caller's properties and a user pointer.
class hkpWorldObject : public hkReferencedObject {
public:
    virtual hkpBroadPhaseType broad_phase_type() const = 0;
    virtual const hkpShape* shape() const = 0;
    hkpWorld* world() const { return m_world; }
    hkpCollidable collidable() { return {shape(), m_filter_info, this}; }

    uint32_t collision_filter_info() const { return m_filter_info; }
    /// Takes effect on the next step (the world re-tests the object's pairs).
    void set_collision_filter_info(uint32_t info);

    /// Properties: 32-bit key to 64-bit value, at most one value per key.
    /// add_property on a present key replaces its value.
    void add_property(uint32_t key, uint64_t value);
    bool has_property(uint32_t key) const;
    /// 0 when absent.
    uint64_t get_property(uint32_t key) const;
    void remove_property(uint32_t key);

    void* user_data = nullptr;

protected:
    friend class hkpWorld;
    hkpWorld* m_world = nullptr;
    uint32_t m_filter_info = 0;
    std::vector<std::pair<uint32_t, uint64_t>> m_properties;
};

struct hkpRigidBodyCinfo {
    hkpShape* shape = nullptr;
    int motion_type = MOTION_DYNAMIC;
    float mass = 1.0f;
    int quality_type = 0;
    float friction = 0.5f;
    float restitution = 0.4f;
    float max_linear_velocity = 200.0f;
    float max_angular_velocity = 200.0f;
    float linear_damping = 0.0f;
    float angular_damping = 0.05f;
    float gravity_factor = 1.0f;
    vector3 position{0.0f, 0.0f, 0.0f};
    quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t collision_filter_info = 0;
    /// About the centre of mass, in the body's axes. All zero: derived from
    /// the shape's box.
    matrix33 inertia_tensor{};
    /// In the body's frame.
    vector3 center_of_mass{0.0f, 0.0f, 0.0f};
    bool enable_deactivation = true;
    /// How many shape keys of this body the contact code keeps per contact
    /// point (kept for the caller; the layer reports whole key paths).
    uint8_t num_shape_keys_in_contact_point_properties = 0;
};

/// Told when an entity leaves a world or is destroyed.
class hkpEntityListener {
public:
    virtual ~hkpEntityListener() = default;
    virtual void entity_removed_callback(hkpRigidBody*) {}
    virtual void entity_deleted_callback(hkpRigidBody*) {}
};

class hkpConstraintInstance;

/// Where a soft keyframe pulls a body: the origin's position and rotation,
/// and the velocities it should have there (usually those
/// compute_hard_keyframe gives for the same target).
struct hk_soft_keyframe_target {
    vector3 position{0.0f, 0.0f, 0.0f};
    quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    vector3 linear_velocity{0.0f, 0.0f, 0.0f};
    vector3 angular_velocity{0.0f, 0.0f, 0.0f};
};

/// How hard a soft keyframe pulls, per world axis, in 1/s: the body is
/// accelerated by position_gain * (position error) / dt + velocity_gain *
/// (velocity error), so a gain of g closes g * dt of the error in a step
/// (keep g <= 1/dt to avoid overshoot). The accelerations are capped.
struct hk_soft_keyframe_gains {
    vector3 linear_position_gain{0.5f, 0.5f, 0.5f};
    vector3 angular_position_gain{0.5f, 0.5f, 0.5f};
    vector3 linear_velocity_gain{0.5f, 0.5f, 0.5f};
    vector3 angular_velocity_gain{0.5f, 0.5f, 0.5f};
    float max_linear_acceleration = 100.0f;
    float max_angular_acceleration = 100.0f;
};

/// Collidable qualities whose bodies are swept between steps (continuous
/// collision): 6 (ragdoll bones), 11 (a vehicle with a player aboard), and
/// 3 and 5, which content gives small fast objects. Every other number, 10
/// (other vehicles) among them, is tested once per step.
bool hk_quality_is_continuous(int quality);

class hkpRigidBody final : public hkpWorldObject {
public:
    /// A body without a shape, or with a dynamic mass <= 0, is made fixed.
    explicit hkpRigidBody(const hkpRigidBodyCinfo& info);
    ~hkpRigidBody() override;

    hkpBroadPhaseType broad_phase_type() const override { return BROAD_PHASE_ENTITY; }
    const hkpShape* shape() const override { return m_shape; }

    vector3 position() const;
    quaternion rotation() const;
    hk_transform transform() const;
    /// Non-finite values are refused (false) and leave the body unchanged.
    bool set_position(const vector3& p);
    bool set_rotation(const quaternion& q);
    bool set_position_and_rotation(const vector3& p, const quaternion& q);

    vector3 center_of_mass_local() const { return m_com; }
    vector3 center_of_mass_world() const;
    /// Moves the centre of mass without moving the origin.
    void set_center_of_mass_local(const vector3& com);

    /// Velocity of the centre of mass.
    vector3 linear_velocity() const;
    vector3 angular_velocity() const;
    bool set_linear_velocity(const vector3& v);
    bool set_angular_velocity(const vector3& w);
    void apply_linear_impulse(const vector3& impulse);
    /// An impulse at a world point.
    void apply_point_impulse(const vector3& impulse, const vector3& point);
    void apply_angular_impulse(const vector3& impulse);
    /// A force at a world point held for `dt`.
    void apply_force(float dt, const vector3& force, const vector3& point);

    float mass() const { return m_mass; }
    float mass_inv() const;
    void set_mass(float mass);
    /// The tensor as given (not the principal one the simulation uses).
    const matrix33& inertia_local() const { return m_inertia; }

    int motion_type() const { return m_motion_type; }
    /// The dynamic kind the body had last (or was made with): what a fixed
    /// or keyframed body becomes again.
    int saved_motion_type() const { return m_saved_dynamic_type; }
    /// Switches between dynamic kinds, keyframed and fixed; mass and inertia
    /// come back when a fixed or keyframed body becomes dynamic again.
    void set_motion_type(int type);
    int quality_type() const { return m_quality; }
    /// Sets the collidable quality; continuous qualities (see
    /// hk_quality_is_continuous) sweep the body between steps so that it
    /// cannot pass through thin objects when fast.
    void set_quality_type(int quality);

    float friction() const;
    void set_friction(float f);
    float restitution() const;
    void set_restitution(float r);
    float gravity_factor() const { return m_gravity_factor; }
    void set_gravity_factor(float f);
    float max_linear_velocity() const { return m_max_linear; }
    float max_angular_velocity() const { return m_max_angular; }
    void set_max_linear_velocity(float v) { m_max_linear = v; }
    void set_max_angular_velocity(float v) { m_max_angular = v; }
    /// Damping in the per-second sense: velocity *= exp(-d * t).
    void set_linear_damping(float d);
    void set_angular_damping(float d);
    /// The values last given (construction or the setters).
    float linear_damping() const { return m_linear_damping; }
    float angular_damping() const { return m_angular_damping; }
    /// As given at construction.
    uint8_t num_shape_keys_in_contact_point_properties() const { return m_shape_keys_in_contact; }

    void activate();
    bool is_active() const;
    void deactivate();

    /// Moves the body to `position`/`rotation` over `dt` by setting its
    /// velocities (for keyframed bodies).
    void apply_hard_keyframe(const vector3& position, const quaternion& rotation, float inv_dt);
    /// The velocities apply_hard_keyframe would set (of the centre of mass),
    /// without setting them. False, outputs untouched, for non-finite input.
    bool compute_hard_keyframe(const vector3& position, const quaternion& rotation, float inv_dt, vector3& linear,
                               vector3& angular) const;
    /// Pulls a dynamic body toward a target by changing its velocities for
    /// one step of `dt` (see hk_soft_keyframe_target); it still collides
    /// and is pushed as usual. Nothing for fixed or keyframed bodies, or
    /// non-finite input.
    void apply_soft_keyframe(const hk_soft_keyframe_target& target, const hk_soft_keyframe_gains& gains, float dt);

    /// A conveyor's surface: contacts of this body carry things along at
    /// `v` (world space, projected onto each contact's plane) as if the
    /// surface moved. Zero (the default) switches it off.
    void set_surface_velocity(const vector3& v);
    vector3 surface_velocity() const { return m_surface_velocity; }

    void add_entity_listener(hkpEntityListener* l);
    void remove_entity_listener(hkpEntityListener* l);

    hkp_body_native* native() const { return m_native.get(); }

private:
    friend class hkpWorld;
    friend struct hkp_body_native;
    friend void hk_optimize_inertias_of_constraint_tree(const std::vector<hkpConstraintInstance*>&, hkpRigidBody*,
                                                        float);
    void rebuild_frame();
    void apply_mass();

    hkpShape* m_shape;
    std::unique_ptr<hkp_body_native> m_native;
    int m_motion_type;
    int m_saved_dynamic_type = MOTION_DYNAMIC;
    int m_quality;
    float m_mass;
    matrix33 m_inertia;
    vector3 m_com;
    float m_gravity_factor;
    float m_max_linear;
    float m_max_angular;
    float m_linear_damping;
    float m_angular_damping;
    uint8_t m_shape_keys_in_contact;
    bool m_enable_deactivation;
    vector3 m_surface_velocity{0.0f, 0.0f, 0.0f};
    std::vector<hkpEntityListener*> m_listeners;
};

// ---- phantoms ----

struct hkp_phantom_native;

class hkpPhantom;

/// Told when a phantom leaves a world or is destroyed. The deletion call
/// comes from the base destructor: only the address is still good (to
/// forget it by).
class hkpPhantomListener {
public:
    virtual ~hkpPhantomListener() = default;
    virtual void phantom_removed_callback(hkpPhantom*) {}
    virtual void phantom_deleted_callback(hkpPhantom*) {}
};

/// A query volume in the world: found by broadphase queries and by
/// penetration tests, never pushed and never pushing, not hit by rays.
class hkpPhantom : public hkpWorldObject {
public:
    ~hkpPhantom() override;
    hkpBroadPhaseType broad_phase_type() const override { return BROAD_PHASE_PHANTOM; }
    hkp_phantom_native* native() const { return m_native.get(); }

    void add_phantom_listener(hkpPhantomListener* l);
    void remove_phantom_listener(hkpPhantomListener* l);

protected:
    friend class hkpWorld;
    hkpPhantom();
    /// Called by the world after every step and when the phantom enters or
    /// leaves it: caching phantoms bring their overlap lists up to date.
    virtual void update_overlaps() {}
    /// Called by the world when `object` leaves it, so that no phantom
    /// keeps a pointer to it.
    virtual void world_object_removed(hkpWorldObject*) {}
    std::unique_ptr<hkp_phantom_native> m_native;
    std::vector<hkpPhantomListener*> m_phantom_listeners;
};

/// One object overlapping a query volume: the object and the key of its
/// child or triangle (hk_invalid_shape_key for the whole).
class hkpCdBodyPairCollector {
public:
    virtual ~hkpCdBodyPairCollector() = default;
    virtual void add_cd_body_pair(hkpWorldObject* other, uint32_t other_key) = 0;
    /// Set by a collector to stop the query after the current report.
    bool early_out = false;
};

class hkpAllCdBodyPairCollector : public hkpCdBodyPairCollector {
public:
    struct hit {
        hkpWorldObject* other;
        uint32_t other_key;
    };
    void add_cd_body_pair(hkpWorldObject* other, uint32_t other_key) override { hits.push_back({other, other_key}); }
    std::vector<hit> hits;
};

/// A shape placed in the world for overlap tests. Holds a reference on its
/// shape.
class hkpSimpleShapePhantom final : public hkpPhantom {
public:
    hkpSimpleShapePhantom(hkpShape* shape, const hk_transform& transform, uint32_t filter_info);
    ~hkpSimpleShapePhantom() override;
    const hkpShape* shape() const override { return m_shape; }
    hk_transform transform() const { return m_transform; }
    /// Non-finite placements are refused (false).
    bool set_transform(const hk_transform& t);
    /// Swaps the shape (a reference is taken on the new one, the old one's
    /// released); null is refused (false).
    bool set_shape(hkpShape* shape);
    /// Every object the shape touches or penetrates, once per object and
    /// child key, in a stable order; the filter decides as for contacts.
    void get_penetrations(hkpCdBodyPairCollector& collector) const;

private:
    hkpShape* m_shape;
    hk_transform m_transform;
};

/// An axis-aligned box in the world whose overlaps are broadphase boxes.
class hkpAabbPhantom final : public hkpPhantom {
public:
    hkpAabbPhantom(const bbox& box, uint32_t filter_info);
    ~hkpAabbPhantom() override;
    const hkpShape* shape() const override { return nullptr; }
    const bbox& aabb() const { return m_box; }
    /// A box with min above max on any axis is refused (false).
    bool set_aabb(const bbox& box);
    /// The objects (bodies and other phantoms) whose broadphase boxes
    /// overlap this box and that the filter lets collide with it.
    void get_overlapping(std::vector<hkpWorldObject*>& out) const;

private:
    bbox m_box;
};

// ---- filters, listeners ----

struct hkpWorldRayCastInput {
    vector3 from{0.0f, 0.0f, 0.0f};
    vector3 to{0.0f, 0.0f, 0.0f};
    bool enable_shape_collection_filter = false;
    uint32_t filter_info = 0;
    uint64_t user_data = 0;
};

/// The game's collision filter. Every hook runs on the stepping or querying
/// thread; a pair the filter refuses never collides.
class hkpCollisionFilter : public hkReferencedObject {
public:
    virtual bool is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const = 0;
    /// `a` as a whole against child `key_b` of the container shape of `b`.
    /// A contact point it refuses is disabled.
    virtual bool is_child_collision_enabled(const hkpCollidable&, const hkpCollidable&, uint32_t) const { return true; }
    /// Child `key_a` of the container shape of `a` against child `key_b` of
    /// the container shape of `b`, when both sides of a contact point lie in
    /// containers. The default asks both child tests.
    virtual bool is_child_pair_collision_enabled(const hkpCollidable& a, uint32_t key_a, const hkpCollidable& b,
                                                 uint32_t key_b) const
    {
        return is_child_collision_enabled(a, b, key_b) && is_child_collision_enabled(b, a, key_a);
    }
    virtual bool is_ray_enabled(const hkpWorldRayCastInput&, const hkpCollidable&) const { return true; }
    virtual bool is_ray_child_enabled(const hkpWorldRayCastInput&, const hkpCollidable&, uint32_t) const
    {
        return true;
    }
};

/// One contact point as the listener sees it. The normal points from B to A.
struct hkpContactPointEvent {
    hkpRigidBody* body[2] = {nullptr, nullptr};
    vector3 position{0.0f, 0.0f, 0.0f};
    vector3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    int type = CONTACT_EVENT_EXPAND_MANIFOLD;
    /// Key of the child or triangle touched, hk_invalid_shape_key for none.
    uint32_t shape_key[2] = {hk_invalid_shape_key, hk_invalid_shape_key};
    /// Each side's whole key path from its root shape (the first key is
    /// shape_key), hk_invalid_shape_key after the last.
    uint32_t shape_key_path[2][8] = {
        {hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key,
         hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key},
        {hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key,
         hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key}};
    /// Relative speed along the normal (negative when approaching).
    float separating_velocity = 0.0f;
    /// Set by a listener: the point takes no part in the solve for as long
    /// as it persists.
    bool disabled = false;
};

/// Two bodies began (added) or ceased (removed) to touch.
struct hkpCollisionEvent {
    hkpRigidBody* body[2] = {nullptr, nullptr};
};

class hkpContactListener {
public:
    virtual ~hkpContactListener() = default;
    /// A new contact point (type 1) or, for pairs registered with the world
    /// for end-of-step reports, each point of their manifold (type 2). The
    /// world walks its listener list by index and allocates nothing: a
    /// listener added during a report is called for it too.
    virtual void contact_point_callback(hkpContactPointEvent&) {}
    virtual void collision_added_callback(const hkpCollisionEvent&) {}
    virtual void collision_removed_callback(const hkpCollisionEvent&) {}
};

class hkpConstraintInstance;
class hkpConstraintListener {
public:
    virtual ~hkpConstraintListener() = default;
    /// Called once, after the step in which a breakable constraint broke and
    /// before it is removed from the world.
    virtual void constraint_broken_callback(hkpConstraintInstance*) {}
};

/// Told after a step about each moving body whose box has left the
/// broadphase box. The default fixes the body where it is.
class hkpBroadPhaseBorder : public hkReferencedObject {
public:
    virtual void entity_left_broad_phase(hkpRigidBody* body) { body->set_motion_type(MOTION_FIXED); }
};

/// Called after a step while the simulation's memory is past its soft limit.
class hkpWorldMemoryWatchDog : public hkReferencedObject {
public:
    virtual void free_memory(hkpWorld*) {}
};

// ---- constraints ----

/// A joint between two bodies (B may be null: the world). Pivots and axes are
/// in each body's own frame (about its origin).
class hkpConstraintInstance final : public hkReferencedObject {
public:
    static hkpConstraintInstance* create_hinge(hkpRigidBody* a, hkpRigidBody* b, const vector3& pivot_a,
                                               const vector3& pivot_b, const vector3& axis_a, const vector3& axis_b);
    /// `perp_a`/`perp_b` give angle 0; limits in [-pi, pi]; friction as a
    /// torque held against the motion.
    static hkpConstraintInstance* create_limited_hinge(hkpRigidBody* a, hkpRigidBody* b, const vector3& pivot_a,
                                                       const vector3& pivot_b, const vector3& axis_a,
                                                       const vector3& axis_b, const vector3& perp_a,
                                                       const vector3& perp_b, float min_angle, float max_angle,
                                                       float max_friction_torque);
    /// A ragdoll joint: the twist axis (x of the joint frame), the plane
    /// axis (y) and their cross product (z). Rotation about the twist axis
    /// stays in [twist_min, twist_max], about the plane axis in [cone_min,
    /// cone_max] (within +-pi/2), about the third axis in [plane_min,
    /// plane_max]; friction as a torque held against the motion. An
    /// approximation of a cone: the limits are per axis.
    static hkpConstraintInstance* create_ragdoll(hkpRigidBody* a, hkpRigidBody* b, const vector3& pivot_a,
                                                 const vector3& pivot_b, const vector3& twist_a, const vector3& twist_b,
                                                 const vector3& plane_a, const vector3& plane_b, float cone_min,
                                                 float cone_max, float plane_min, float plane_max, float twist_min,
                                                 float twist_max, float max_friction_torque);
    ~hkpConstraintInstance() override;

    /// Ragdoll joints: how stiffly the angular limits pull back, 0 (not at
    /// all) to 1 (fully). Ignored by other joints.
    void set_angular_limits_tau_factor(float factor);
    /// Softens the joint: strength 1 is the joint as built, toward 0 it
    /// gives more and more under load. Values outside (0, 1] are ignored.
    void set_malleable(float strength);
    /// Hinges (plain or limited): drives the joint angle toward
    /// `target_angle` (radians, in the joint's range). Each step the motor
    /// asks for a joint speed of tau * (angle error) / step, at most
    /// `max_recovery_speed` (rad/s), blended with the joint's current speed
    /// by `damping` (1: the motor's speed alone, 0: the current speed kept),
    /// and holds it with at most `max_force` torque. While on it replaces
    /// the joint's friction. False (and nothing changes) for other joints
    /// or values that are not finite, tau or damping outside [0, 1], or a
    /// negative speed or force. An approximation of a spring-damper motor.
    bool set_position_motor(float target_angle, float tau, float damping, float max_recovery_speed, float max_force);
    void disable_motor();
    bool motor_enabled() const;
    /// The hinge angle of B against A (0 for other joints).
    float hinge_angle() const;

    hkpRigidBody* body_a() const { return m_a; }
    hkpRigidBody* body_b() const { return m_b; }
    /// Makes the joint break when one solver impulse reaches `limit`.
    void set_breakable(float limit, bool remove_when_broken);
    bool is_breakable() const { return m_breakable; }
    bool is_broken() const { return m_broken; }
    bool remove_when_broken() const { return m_remove_when_broken; }
    int priority = PRIORITY_PSI;
    hkpWorld* world() const { return m_world; }

    hkp_constraint_native* native() const { return m_native.get(); }

private:
    friend class hkpWorld;
    hkpConstraintInstance(hkpRigidBody* a, hkpRigidBody* b);
    hkpRigidBody* m_a;
    hkpRigidBody* m_b;
    std::unique_ptr<hkp_constraint_native> m_native;
    hkpWorld* m_world = nullptr;
    bool m_breakable = false;
    bool m_broken = false;
    bool m_remove_when_broken = true;
};

/// Makes a tree of joined bodies (a ragdoll) steadier to simulate: each
/// dynamic body's principal moments are raised to at least its largest
/// moment / `factor`, and across every joint the body with the smaller
/// largest moment is raised until the two differ by at most `factor`.
/// Moments only grow; bodies outside the tree, fixed and keyframed ones
/// are left alone. The walk starts at `root` (the head of a ragdoll); a
/// factor below 1 or not finite does nothing.
void hk_optimize_inertias_of_constraint_tree(const std::vector<hkpConstraintInstance*>& constraints, hkpRigidBody* root,
                                             float factor);

// ---- queries ----

/// One ray hit: fraction along from-to, world normal, the object and the key
/// path from the root shape (ending with hk_invalid_shape_key). Every key
/// path (rays, casts, contacts) names a list's child by its index, a mesh's
/// triangle by its key, and the child of a placement (transform shape)
/// below a list by 0.
struct hkpWorldRayCastOutput {
    float hit_fraction = 1.0f;
    vector3 normal{0.0f, 0.0f, 0.0f};
    uint32_t shape_keys[8] = {hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key,
                              hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key};
    hkpWorldObject* root_collidable = nullptr;
    bool has_hit() const { return root_collidable != nullptr; }
};

class hkpRayHitCollector {
public:
    virtual ~hkpRayHitCollector() = default;
    /// Hits beyond this fraction are not reported.
    float early_out_hit_fraction = 1.0f;
    virtual void add_ray_hit(const hkpWorldRayCastOutput& hit) = 0;
};

/// Keeps the nearest hit.
class hkpClosestRayHitCollector : public hkpRayHitCollector {
public:
    void add_ray_hit(const hkpWorldRayCastOutput& hit) override;
    const hkpWorldRayCastOutput& hit() const { return m_hit; }
    bool has_hit() const { return m_hit.has_hit(); }

private:
    hkpWorldRayCastOutput m_hit;
};

/// Keeps every hit in the order found; sort_hits orders them by fraction.
class hkpAllRayHitCollector : public hkpRayHitCollector {
public:
    void add_ray_hit(const hkpWorldRayCastOutput& hit) override { hits.push_back(hit); }
    void sort_hits();
    std::vector<hkpWorldRayCastOutput> hits;
};

/// A point found by a linear cast or a closest-points query: position and
/// normal (pointing from the other object toward the query shape), and the
/// distance (closest points, start points) or the fraction (cast hits).
struct hkpCdPoint {
    vector3 position{0.0f, 0.0f, 0.0f};
    vector3 normal{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    hkpWorldObject* other = nullptr;
    uint32_t other_key = hk_invalid_shape_key;
    /// The whole key path on the other object (the first key is other_key),
    /// hk_invalid_shape_key after the last.
    uint32_t other_keys[8] = {hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key,
                              hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key, hk_invalid_shape_key};
};

class hkpCdPointCollector {
public:
    virtual ~hkpCdPointCollector() = default;
    /// Points beyond this distance (or fraction) are not reported.
    float early_out_distance = hk_float_max;
    virtual void add_cd_point(const hkpCdPoint& point) = 0;
};

class hkpAllCdPointCollector : public hkpCdPointCollector {
public:
    void add_cd_point(const hkpCdPoint& point) override { hits.push_back(point); }
    /// Orders by distance; equal distances keep their order.
    void sort_hits();
    std::vector<hkpCdPoint> hits;
};

class hkpClosestCdPointCollector : public hkpCdPointCollector {
public:
    void add_cd_point(const hkpCdPoint& point) override;
    bool has_hit() const { return m_has; }
    const hkpCdPoint& hit() const { return m_hit; }

private:
    hkpCdPoint m_hit;
    bool m_has = false;
};

struct hkpLinearCastInput {
    vector3 to{0.0f, 0.0f, 0.0f};
    float max_extra_penetration = 1.1920929e-7f;
    float start_point_tolerance = 1.1920929e-7f;
};

// ---- actions ----

/// Work done on one body inside every step, before the solver (extra forces
/// such as a boat's thrust). The world holds a reference while it has it;
/// the action holds one on its body.
class hkpUnaryAction : public hkReferencedObject {
public:
    explicit hkpUnaryAction(hkpRigidBody* body);
    ~hkpUnaryAction() override;
    hkpRigidBody* entity() const { return m_body; }
    /// Runs on the stepping thread with the step's length.
    virtual void apply_action(float dt) = 0;

private:
    friend class hkpWorld;
    hkpRigidBody* m_body;
    hkpWorld* m_world = nullptr;
};

/// A shape in the world that keeps the list of objects whose broadphase
/// boxes overlap its own (grown by the tolerance of its last move), so that
/// its queries test only those. The list follows every move and every step
/// of the world, in a stable order; objects leaving the world leave it.
/// Holds a reference on its shape.
class hkpCachingShapePhantom : public hkpPhantom {
public:
    hkpCachingShapePhantom(hkpShape* shape, const hk_transform& transform, uint32_t filter_info);
    ~hkpCachingShapePhantom() override;
    const hkpShape* shape() const override { return m_shape; }
    hk_transform transform() const { return m_transform; }

    /// Moves the phantom; its broadphase box grows by `extra_tolerance` on
    /// every side. Non-finite input is refused (false).
    bool set_position(const vector3& position, float extra_tolerance = 0.0f);
    bool set_transform(const hk_transform& t, float extra_tolerance = 0.0f);
    /// Swaps the shape (a character changing posture) and brings the cache
    /// up to date; null is refused (false).
    bool set_shape(hkpShape* shape);
    /// The cached objects, in the order they were added.
    const std::vector<hkpWorldObject*>& overlapping_collidables() const { return m_overlapping; }

    /// Every cached body within `tolerance` of the shape (the world's
    /// collision tolerance when negative), once per body and child key.
    void get_closest_points(hkpCdPointCollector& collector, float tolerance = -1.0f) const;
    /// Every cached body the shape touches or penetrates.
    void get_penetrations(hkpCdBodyPairCollector& collector) const;
    /// Moves to `position`, with a box covering the way to input.to, and
    /// sweeps the shape along that way against the cached bodies: hits go
    /// to `cast` with their fraction, and with `start`, bodies within
    /// start_point_tolerance at `position` go there with their distance.
    /// Lists sweep child by child. False when the shape cannot be swept (a
    /// mesh, or a list holding one) or the input is not finite; the phantom
    /// has moved in the first case.
    bool set_position_and_linear_cast(const vector3& position, const hkpLinearCastInput& input,
                                      hkpCdPointCollector& cast, hkpCdPointCollector* start);

protected:
    /// Hooks for a caller's phantom (the character's): an object the
    /// filter lets collide with the phantom begins or ends to overlap its
    /// box. The defaults add it to and take it from the cache; an override
    /// that does not call them keeps the object out (or in).
    virtual void add_overlapping_collidable(hkpWorldObject* other);
    virtual void remove_overlapping_collidable(hkpWorldObject* other);

    void update_overlaps() override;
    void world_object_removed(hkpWorldObject* object) override;

private:
    void place(const hk_transform& t, const bbox* cover);

    hkpShape* m_shape;
    hk_transform m_transform;
    float m_extra_tolerance = 0.0f;
    /// The box whose overlaps are cached: the shape's, grown by the extra
    /// tolerance and covering the way of the last cast.
    bbox m_box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    /// Objects the add hook was called for (and not yet the remove hook),
    /// and the cache the default hooks keep.
    std::vector<hkpWorldObject*> m_seen;
    std::vector<hkpWorldObject*> m_overlapping;
};

// The character proxy and the vehicle framework are built on this layer by
// their own pieces of work; the game's classes name these bases.
class hkpCharacterProxy;
class hkpCharacterProxyListener;
class hkpVehicleInstance;

// ---- the world ----

/// World settings. The box bounds the border test (the broadphase itself is
/// unbounded). The collision tolerance is the distance at which contact
/// points appear and are kept; the simulation holds it process-wide, so the
/// last world made sets it for all. Border behaviour, query size, simulation
/// type and the callback switch are kept as given: the world always fires
/// its callbacks, steps on one thread and borders through
/// set_broad_phase_border.
struct hkpWorldCinfo {
    vector3 gravity{0.0f, -9.8f, 0.0f};
    bbox broad_phase_world_aabb{{-1000.0f, -1000.0f, -1000.0f}, {1000.0f, 1000.0f, 1000.0f}};
    int broad_phase_border_behaviour = BROADPHASE_BORDER_ASSERT;
    float collision_tolerance = 0.1f;
    int broad_phase_query_size = 1024;
    int simulation_type = SIMULATION_TYPE_DISCRETE;
    bool fire_collision_callbacks = false;
    /// 4 iterations, tau 0.6, damping 1.0 after set_solver_type
    /// (SOLVER_TYPE_4ITERS_MEDIUM).
    int solver_iterations = 4;
    float solver_tau = 0.6f;
    float solver_damp = 1.0f;
    hkpCollisionFilter* collision_filter = nullptr;

    void set_solver_type(int type);
};

class hkpWorld final : public hkReferencedObject {
public:
    explicit hkpWorld(const hkpWorldCinfo& info);
    ~hkpWorld() override;

    // Stepping. step() = begin, process all jobs, finish. Only the first
    // process_all_jobs call of a step runs the simulation; later calls find
    // no work. finish runs the post-step work: velocity caps, broken
    // constraints, the border and the memory watchdog.
    void step(float dt);
    void step_begin(float dt);
    void step_process_all_jobs();
    void step_finish();
    bool is_simulating() const { return m_simulating; }

    /// Called from inside the step (a listener), these wait for the next
    /// step_begin like queued changes: the simulation cannot change its
    /// object lists while it walks them.
    void add_entity(hkpRigidBody* body);
    void remove_entity(hkpRigidBody* body);
    void add_constraint(hkpConstraintInstance* c);
    void remove_constraint(hkpConstraintInstance* c);
    void add_phantom(hkpPhantom* phantom);
    void remove_phantom(hkpPhantom* phantom);
    /// The action's body must be in this world; removing the body removes
    /// its actions.
    void add_action(hkpUnaryAction* action);
    void remove_action(hkpUnaryAction* action);

    /// Adds and removals asked for from another thread (the loader): they
    /// wait in a queue, under a lock, until the next step_begin applies them
    /// on the stepping thread. The queue holds a reference on each body.
    void queue_add_entity(hkpRigidBody* body);
    void queue_remove_entity(hkpRigidBody* body);

    /// After every step, the listeners get each contact point between `a`
    /// and `b` again as an event of type 2 (disabling it there disables it).
    void add_end_of_step_pair(hkpRigidBody* a, hkpRigidBody* b);
    void remove_end_of_step_pair(hkpRigidBody* a, hkpRigidBody* b);

    /// Re-runs the filter for every pair of `object` on the next step, and
    /// at once for the caches of caching phantoms.
    void update_collision_filter_on_world_object(hkpWorldObject* object);

    void add_contact_listener(hkpContactListener* l);
    void remove_contact_listener(hkpContactListener* l);
    void add_constraint_listener(hkpConstraintListener* l);
    void remove_constraint_listener(hkpConstraintListener* l);
    /// Takes a reference; null removes the border.
    void set_broad_phase_border(hkpBroadPhaseBorder* border);
    void set_memory_watchdog(hkpWorldMemoryWatchDog* dog);
    hkpCollisionFilter* collision_filter() const { return m_filter; }

    /// Scales the inverse mass and inertia each body shows the other in the
    /// contacts between `a` and `b`, four lanes per body: x, y and z scale
    /// the inverse inertia about the body's own (principal) axes, w the
    /// inverse mass. (0, 0, 0, 0) for A means B cannot push A; (0, 1, 0, 1)
    /// lets B push A and turn it about its up axis only. Lanes that are not
    /// finite and >= 0 are refused (nothing changes).
    void set_inv_mass_scaling_for_contact(hkpRigidBody* a, hkpRigidBody* b, const vector4& factor_a,
                                          const vector4& factor_b);
    void remove_inv_mass_scaling_for_contact(hkpRigidBody* a, hkpRigidBody* b);

    vector3 gravity() const { return m_gravity; }
    void set_gravity(const vector3& g);
    const bbox& broad_phase_aabb() const { return m_broad_phase_aabb; }
    float collision_tolerance() const { return m_tolerance; }

    // Queries (main thread only).
    void cast_ray(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const;
    /// `count` rays, ray i into collectors[i], in order (the batch shares
    /// the world's ray filter). Nothing for a null array or count <= 0.
    void cast_ray_batch(const hkpWorldRayCastInput* inputs, hkpRayHitCollector* const* collectors, int count) const;
    /// The scratch memory a batch of `count` rays needs: none, as the rays
    /// run one after another; kept so callers can size their pools.
    static constexpr size_t ray_batch_scratch_size(int) { return 0; }
    /// A ray against one object alone: no world, no filter.
    static void cast_ray_object(const hkpWorldObject& object, const hkpWorldRayCastInput& input,
                                hkpRayHitCollector& collector);
    /// Sweeps a convex `shape` from `from` to input.to. Hits go to `cast`
    /// with their fraction; with `start`, every object within
    /// start_point_tolerance at `from` goes there with its distance.
    /// `ignore` (may be null) is left out. Lists sweep child by child. False
    /// when the shape cannot be swept (a mesh, or a list holding one).
    bool linear_cast(const hkpShape& shape, const hk_transform& from, uint32_t filter_info,
                     const hkpLinearCastInput& input, hkpCdPointCollector& cast, hkpCdPointCollector* start,
                     const hkpWorldObject* ignore = nullptr) const;
    /// Every object within `tolerance` of `shape` placed at `t`.
    void get_closest_points(const hkpShape& shape, const hk_transform& t, uint32_t filter_info, float tolerance,
                            hkpCdPointCollector& collector, const hkpWorldObject* ignore = nullptr) const;
    /// Objects whose broadphase boxes overlap `box`, in the broadphase's
    /// order (stable for a given history of the world).
    void query_aabb(const bbox& box, std::vector<hkpWorldObject*>& out) const;

    hkp_world_native* native() const { return m_native.get(); }

private:
    friend struct hkp_world_native;
    void report_end_of_step_points();
    /// Tells every phantom that `object` has left the world.
    void forget_world_object(hkpWorldObject* object);
    std::unique_ptr<hkp_world_native> m_native;
    hkpCollisionFilter* m_filter;
    vector3 m_gravity;
    bbox m_broad_phase_aabb;
    float m_tolerance;
    float m_pending_dt = 0.0f;
    bool m_step_pending = false;
    bool m_simulating = false;
};

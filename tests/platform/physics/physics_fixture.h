// Small scenes shared by the physics layer tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/physics/physics.h"

/// Releases a referenced object at the end of a scope.
template <class T>
struct hk_ref {
    T* p = nullptr;
    explicit hk_ref(T* o) : p(o) {}
    hk_ref(const hk_ref&) = delete;
    hk_ref& operator=(const hk_ref&) = delete;
    ~hk_ref()
    {
        if (p != nullptr) {
            p->remove_reference();
        }
    }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    T* get() const { return p; }
};

inline hkpWorldCinfo test_world_info()
{
    hkpWorldCinfo info;
    info.set_solver_type(SOLVER_TYPE_4ITERS_MEDIUM);
    info.gravity = {0.0f, -9.8f, 0.0f};
    info.broad_phase_world_aabb = {{-3500.0f, -500.0f, -3500.0f}, {3500.0f, 1500.0f, 3200.0f}};
    info.collision_tolerance = 0.04f;
    info.fire_collision_callbacks = true;
    return info;
}

/// A fixed body of `shape` at `pos`, added to `world` (which holds it).
inline hkpRigidBody* add_fixed(hkpWorld& world, hkpShape* shape, const vector3& pos = {0, 0, 0})
{
    hkpRigidBodyCinfo ci;
    ci.shape = shape;
    ci.motion_type = MOTION_FIXED;
    ci.position = pos;
    ci.friction = 1.0f;
    ci.restitution = 0.0f;
    auto* body = new hkpRigidBody(ci);
    world.add_entity(body);
    body->remove_reference();
    return body;
}

/// A dynamic body of `shape` at `pos`, added to `world` (which holds it).
inline hkpRigidBody* add_dynamic(hkpWorld& world, hkpShape* shape, const vector3& pos, float mass = 1.0f,
                                 const vector3& com = {0, 0, 0})
{
    hkpRigidBodyCinfo ci;
    ci.shape = shape;
    ci.motion_type = MOTION_DYNAMIC;
    ci.mass = mass;
    ci.position = pos;
    ci.center_of_mass = com;
    ci.friction = 0.5f;
    ci.restitution = 0.0f;
    auto* body = new hkpRigidBody(ci);
    world.add_entity(body);
    body->remove_reference();
    return body;
}

/// A large flat floor box whose top is at y = 0.
inline hkpShape* make_floor_shape()
{
    return new hkpBoxShape({50.0f, 0.5f, 50.0f}, 0.0f);
}
inline constexpr vector3 k_floor_pos{0.0f, -0.5f, 0.0f};

/// Two triangles making the square [-5,5] x [-5,5] at y = 0, facing up, with
/// attribute words 0x0105 and 0x0207.
inline hkpExtendedMeshShape* make_quad_mesh()
{
    hkp_triangles_subpart part;
    part.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    part.indices = {0, 2, 1, 0, 3, 2};
    part.attributes = {0x0105, 0x0207};
    std::vector<hkp_triangles_subpart> parts;
    parts.push_back(std::move(part));
    return new hkpExtendedMeshShape(std::move(parts), 0);
}

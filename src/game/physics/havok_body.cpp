#include "game/physics/havok_body.h"

#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/quaternion.h"
#include "platform/physics/physics.h"

namespace {

struct havok_body_entry {
    hkpRigidBody* body;
    int32_t in_use;
};

havok_body_entry g_bodies[HAVOK_BODY_COUNT];
// Free handles, taken from the top: 0, 1, 2 ... first.
int32_t g_free[HAVOK_BODY_COUNT];
int32_t g_free_top = -1;  // -1: not filled yet
hkpWorld* g_world = nullptr;

void fill_free_stack()
{
    if (g_free_top >= 0) {
        return;
    }
    for (int32_t i = 0; i < HAVOK_BODY_COUNT; ++i) {
        g_free[i] = HAVOK_BODY_COUNT - 1 - i;
    }
    g_free_top = HAVOK_BODY_COUNT;
}

bool finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

quaternion rotation_of(const matrix33& m)
{
    quaternion q;
    quaternion_from_matrix(&q, m);
    return q;
}

hkpShape* make_shape(const havok_body_desc& desc)
{
    switch (desc.shape_kind) {
        case HAVOK_SHAPE_SPHERE:
            return new hkpSphereShape(desc.radius);
        case HAVOK_SHAPE_CAPSULE:
            return new hkpCapsuleShape(desc.point_b, desc.point_a, desc.radius);
        case HAVOK_SHAPE_BOX: {
            auto* const box = new hkpBoxShape(desc.box_size * 0.5f);
            if (desc.box_offset.x == 0.0f && desc.box_offset.y == 0.0f && desc.box_offset.z == 0.0f) {
                return box;
            }
            auto* const moved = new hkpConvexTranslateShape(box, desc.box_offset);
            box->remove_reference();
            return moved;
        }
        default:
            return nullptr;
    }
}

}  // namespace

hkpWorld* physics_world()
{
    if (g_world == nullptr) {
        hkpWorldCinfo info;
        g_world = new hkpWorld(info);
    }
    return g_world;
}

bool physics_is_stepping()
{
    return g_world != nullptr && g_world->is_simulating();
}

void physics_forget_object(object_handle) {}

hkpRigidBody* havok_body_get(int32_t handle)
{
    if (handle < 0 || handle >= HAVOK_BODY_COUNT) {
        return nullptr;
    }
    return g_bodies[handle].body;
}

int32_t havok_body_create(havok_body_desc* desc)
{
    fill_free_stack();
    if (desc == nullptr || g_free_top <= 0) {
        return HAVOK_BODY_NONE;
    }
    if (!finite(desc->position)) {
        desc->position = vector3{0.0f, 0.0f, 0.0f};
    }
    if (!matrix_is_finite(desc->orientation)) {
        desc->orientation = matrix33{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    }
    hkpShape* const shape = make_shape(*desc);
    if (shape == nullptr) {
        return HAVOK_BODY_NONE;
    }
    const int32_t handle = g_free[--g_free_top];
    hkpRigidBodyCinfo info;
    info.shape = shape;
    info.mass = desc->mass;
    info.friction = desc->friction;
    info.restitution = desc->restitution;
    info.max_linear_velocity = desc->max_linear_velocity;
    info.max_angular_velocity = desc->max_angular_velocity;
    info.linear_damping = desc->linear_damping;
    info.angular_damping = desc->angular_damping;
    info.position = desc->position;
    info.rotation = rotation_of(desc->orientation);
    info.collision_filter_info = desc->filter_info;
    if ((desc->flags & HAVOK_BODY_FLAG_FIXED) != 0) {
        info.motion_type = MOTION_FIXED;
    }
    if ((desc->flags & HAVOK_BODY_FLAG_KEYFRAMED) != 0) {
        info.motion_type = MOTION_KEYFRAMED;
    }
    auto* const body = new hkpRigidBody(info);
    shape->remove_reference();  // the body holds its own
    body->add_property(HAVOK_PROPERTY_OWNER, desc->owner);
    if (desc->object_type_id != 255) {
        body->add_property(HAVOK_PROPERTY_TYPE_ID, static_cast<uint64_t>(desc->object_type_id));
    }
    g_bodies[handle] = {body, 1};
    physics_world()->add_entity(body);
    return handle;
}

void havok_body_destroy(int32_t handle)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr) {
        return;
    }
    if (body->world() != nullptr) {
        body->world()->remove_entity(body);
    }
    body->remove_reference();
    g_bodies[handle] = {nullptr, 0};
    g_free[g_free_top++] = handle;
}

uint32_t havok_body_get_filter_info(int32_t handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? body->collision_filter_info() : HAVOK_FILTER_IDLE;
}

void havok_body_filter_switch(hkpRigidBody* body, uint32_t* saved, bool restore)
{
    if (body == nullptr || saved == nullptr) {
        return;
    }
    if (restore) {
        if (body->collision_filter_info() != *saved) {
            body->set_collision_filter_info(*saved);
        }
    } else if (body->collision_filter_info() != HAVOK_FILTER_IDLE) {
        *saved = body->collision_filter_info();
        body->set_collision_filter_info(HAVOK_FILTER_IDLE);
    }
    if (body->world() != nullptr) {
        body->world()->update_collision_filter_on_world_object(body);
    }
}

void havok_body_set_motion_type(int32_t handle, int32_t type)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr || body->motion_type() == type) {
        return;
    }
    if (type != MOTION_KEYFRAMED && type != MOTION_FIXED && !body->is_active()) {
        body->activate();
    }
    body->set_motion_type(type);
}

void havok_body_zero_velocity(int32_t handle)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr || body->motion_type() == MOTION_FIXED) {
        return;
    }
    body->activate();
    body->set_linear_velocity(vector3{0.0f, 0.0f, 0.0f});
    body->set_angular_velocity(vector3{0.0f, 0.0f, 0.0f});
}

void havok_body_set_transform(int32_t handle, const vector3& position, const matrix33& orientation)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !physics_is_stepping()) {
        body->set_position_and_rotation(position, rotation_of(orientation));
    }
}

void havok_body_set_position(int32_t handle, const vector3& position)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !physics_is_stepping()) {
        body->set_position(position);
    }
}

void havok_body_set_rotation(int32_t handle, const matrix33& orientation)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !physics_is_stepping()) {
        body->set_rotation(rotation_of(orientation));
    }
}

vector3 havok_body_get_linear_velocity(int32_t handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? body->linear_velocity() : vector3{0.0f, 0.0f, 0.0f};
}

vector3 havok_body_get_angular_velocity(int32_t handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? body->angular_velocity() : vector3{0.0f, 0.0f, 0.0f};
}

void havok_body_set_linear_velocity(int32_t handle, const vector3& velocity)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr) {
        body->activate();
        body->set_linear_velocity(velocity);
    }
}

void havok_body_set_angular_velocity(int32_t handle, const vector3& velocity)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr) {
        body->activate();
        body->set_angular_velocity(velocity);
    }
}

bool havok_body_get_transform(int32_t handle, vector3* position, matrix33* orientation)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr) {
        return false;
    }
    *position = body->position();
    quaternion_to_matrix(body->rotation(), orientation);
    return true;
}

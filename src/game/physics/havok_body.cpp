#include "game/physics/havok_body.h"

#include <cmath>
#include <cstring>

#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"
#include "platform/os/os.h"
#include "platform/physics/physics.h"

namespace {

struct havok_body_entry {
    hkpRigidBody* body;
    int32_t in_use;
    // The layer keeps a conveyor velocity on the body itself; the flag says
    // one was attached through the handle.
    uint8_t surface_utility;
    vector3 surface_velocity;
};

havok_body_entry g_bodies[HAVOK_BODY_COUNT];
int32_t g_handle_stack[HAVOK_BODY_COUNT];
int32_t g_handle_top = 0;

// The id table: the loader thread makes and releases the ids of static
// collision bodies while the main thread looks ids up.
os_critical_section g_id_lock;
hkpRigidBody* g_id_slots[HAVOK_BODY_ID_SLOTS];
int32_t g_id_stack[HAVOK_BODY_ID_SLOTS];
int32_t g_id_top = 0;
uint16_t g_havok_body_generation = 1;

// Both tables start full of free entries, before any reset runs.
bool g_handles_ready = false;
bool g_ids_ready = false;

// Batches: -1 = no batch open.
int32_t g_add_count = -1;
int32_t g_remove_count = -1;
hkpRigidBody* g_add_batch[HAVOK_BODY_BATCH_SIZE];
hkpRigidBody* g_remove_batch[HAVOK_BODY_BATCH_SIZE];
uint8_t g_remove_release[HAVOK_BODY_BATCH_SIZE];
uint8_t g_batch_mode = 0;

struct shape_change {
    havok_body_handle handle;
    int32_t shape_index;
};
shape_change g_shape_changes[HAVOK_SHAPE_CHANGE_QUEUE_SIZE];
int32_t g_shape_change_count = 0;
int32_t g_make_dynamic[HAVOK_MAKE_DYNAMIC_QUEUE_SIZE];
int32_t g_make_dynamic_count = 0;
// One message per pass when a queue is full.
bool g_queue_full_reported = false;

constexpr float k_min_inertia = 0.001f;

void ensure_tables()
{
    if (!g_handles_ready) {
        havok_body_table_clear();
    }
    if (!g_ids_ready) {
        havok_rigid_body_table_reset();
    }
}

bool finite3(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

quaternion rotation_of(const matrix33& m)
{
    aligned_matrix33 packed;
    matrix_from_packed33(&packed, m);
    quaternion q;
    matrix_to_quaternion(packed, &q);
    return q;
}

// The position and the rotation's rows (the turned axes); false for null.
bool transform_of(const hkpRigidBody* body, vector3* position, matrix33* orientation)
{
    if (body == nullptr) {
        return false;
    }
    *position = body->position();
    quaternion_to_matrix(body->rotation(), orientation);
    return true;
}

void give_handle_back(havok_body_handle handle)
{
    g_bodies[handle] = havok_body_entry{};
    --g_handle_top;
    g_handle_stack[g_handle_top] = handle;
}

havok_body_entry* havok_body_entry_of(havok_body_handle handle)
{
    if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(HAVOK_BODY_COUNT)) {
        return nullptr;
    }
    havok_body_entry* const e = &g_bodies[handle];
    return e->body != nullptr ? e : nullptr;
}

hkpShape* shape_for(havok_body_desc* desc, bool* table_owned)
{
    *table_owned = false;
    switch (desc->shape_kind) {
        case HAVOK_SHAPE_SPHERE:
            return new hkpSphereShape(desc->radius);
        case HAVOK_SHAPE_CAPSULE:
            return new hkpCapsuleShape(desc->point_b, desc->point_a, desc->radius);
        case HAVOK_SHAPE_BOX: {
            hkpShape* const box =
                havok_box_shape_create(quaternion{0.0f, 0.0f, 0.0f, 1.0f}, desc->box_offset, desc->box_size * 0.5f);
            if ((desc->flags & HAVOK_BODY_FLAG_INERTIA_GIVEN) == 0) {
                // The game's box rule: only the x axis follows the box.
                const vector3& s = desc->box_size;
                const float ixx = desc->mass * (s.y * s.y + s.z * s.z) / 12.0f;
                desc->inertia = matrix33{{ixx > k_min_inertia ? ixx : k_min_inertia, 0.0f, 0.0f},
                                         {0.0f, k_min_inertia, 0.0f},
                                         {0.0f, 0.0f, k_min_inertia}};
                desc->center_of_mass = desc->box_offset;
                desc->flags |= HAVOK_BODY_FLAG_INERTIA_GIVEN;
            }
            return box;
        }
        case HAVOK_SHAPE_CYLINDER:
            return new hkpCylinderShape(desc->point_b, desc->point_a, desc->radius, hk_default_convex_radius);
        case HAVOK_SHAPE_TABLE:
            if (desc->child_filters != nullptr && desc->child_filters->count > 0) {
                return havok_shape_copy_with_filters(desc->shape_index, desc->child_filters->infos,
                                                     desc->child_filters->count);
            }
            *table_owned = true;
            return havok_shape_from_index(desc->shape_index);
        default:
            return nullptr;
    }
}

// Inertia from the shape-table entry's body record (nine floats as rows,
// per unit mass, then the centre of mass), when the entry has one.
bool record_inertia(int32_t shape_index, float mass, matrix33* inertia, vector3* com)
{
    const uint8_t* const record = havok_shape_body_info(shape_index);
    if (record == nullptr) {
        return false;
    }
    float values[12];
    std::memcpy(values, record, sizeof(values));
    *inertia = matrix33{{values[0] * mass, values[1] * mass, values[2] * mass},
                        {values[3] * mass, values[4] * mass, values[5] * mass},
                        {values[6] * mass, values[7] * mass, values[8] * mass}};
    *com = vector3{values[9], values[10], values[11]};
    return true;
}

void computed_inertia(const hkpShape* shape, float mass, matrix33* inertia, vector3* com)
{
    hkMassProperties props;
    hk_compute_shape_mass_properties(*shape, mass, props);
    *inertia = props.inertia_tensor;
    *com = props.center_of_mass;
}

void raise_diagonal(matrix33* m)
{
    m->rvec.x = m->rvec.x > k_min_inertia ? m->rvec.x : k_min_inertia;
    m->uvec.y = m->uvec.y > k_min_inertia ? m->uvec.y : k_min_inertia;
    m->fvec.z = m->fvec.z > k_min_inertia ? m->fvec.z : k_min_inertia;
}

void report_queue_full(const char* what)
{
    if (!g_queue_full_reported) {
        g_queue_full_reported = true;
        debug_warning(false, "physics", "the %s queue is full; further requests of this pass are dropped\n", what);
    }
}

void apply_shape_change(havok_body_handle handle, int32_t shape_index)
{
    havok_body_entry* const e = havok_body_entry_of(handle);
    hkpShape* const shape = havok_shape_from_index(shape_index);
    if (e == nullptr || shape == nullptr) {
        return;
    }
    hkpRigidBody* const old = e->body;
    hkpRigidBodyCinfo info;
    info.shape = shape;
    info.position = old->position();
    info.rotation = old->rotation();
    info.motion_type = old->motion_type();
    info.mass = old->mass();
    info.quality_type = old->quality_type();
    info.friction = old->friction();
    info.restitution = old->restitution();
    info.max_linear_velocity = old->max_linear_velocity();
    info.max_angular_velocity = old->max_angular_velocity();
    info.linear_damping = old->linear_damping();
    info.angular_damping = old->angular_damping();
    info.gravity_factor = old->gravity_factor();
    info.collision_filter_info = old->collision_filter_info();
    info.num_shape_keys_in_contact_point_properties = old->num_shape_keys_in_contact_point_properties();
    info.enable_deactivation = true;
    const vector3 linear = old->linear_velocity();
    const vector3 angular = old->angular_velocity();
    const object_handle owner = havok_body_get_object(old);
    const uint64_t type_id =
        old->has_property(HAVOK_PROPERTY_TYPE_ID) ? old->get_property(HAVOK_PROPERTY_TYPE_ID) : 255;
    const uint8_t material = static_cast<uint8_t>(old->get_property(HAVOK_PROPERTY_MATERIAL));
    // A keyframed or fixed body is built with the dynamic motion it keeps
    // aside, and gets its own motion type back afterwards.
    const int motion = old->motion_type();
    const bool pinned = motion == MOTION_KEYFRAMED || motion == MOTION_FIXED;
    if (pinned) {
        info.motion_type = old->saved_motion_type();
    }
    if (!record_inertia(shape_index, info.mass, &info.inertia_tensor, &info.center_of_mass)) {
        computed_inertia(shape, info.mass, &info.inertia_tensor, &info.center_of_mass);
    }
    raise_diagonal(&info.inertia_tensor);
    const havok_body_id old_id = havok_rigid_body_get_id(old);
    if (old->world() != nullptr) {
        old->world()->remove_entity(old);
    }
    havok_rigid_body_release(old_id);
    const havok_body_id id = havok_rigid_body_create(info);
    hkpRigidBody* const body = havok_body_from_handle(id);
    if (body == nullptr) {
        // No id left: the handle loses its body rather than keep a freed one.
        debug_warning(false, "physics", "no body id left to rebuild body %d\n", handle);
        e->body = nullptr;
        return;
    }
    e->body = body;
    havok_body_set_game_properties(body, owner, static_cast<int32_t>(type_id), material, shape_index);
    body->set_linear_velocity(linear);
    body->set_angular_velocity(angular);
    if (pinned) {
        body->set_motion_type(motion);
    }
    if (physics_world() != nullptr) {
        physics_world()->add_entity(body);
        body->activate();
    }
}

}  // namespace

// ---- tables ----

void havok_body_table_clear()
{
    for (int32_t i = 0; i < HAVOK_BODY_COUNT; ++i) {
        g_bodies[i] = havok_body_entry{};
        g_handle_stack[i] = i;
    }
    g_handle_top = 0;
    g_handles_ready = true;
}

void havok_rigid_body_table_reset()
{
    const os_critical_section_scope guard(g_id_lock);
    for (int32_t i = 0; i < HAVOK_BODY_ID_SLOTS; ++i) {
        g_id_slots[i] = nullptr;
        g_id_stack[i] = i;
    }
    g_id_top = 0;
    g_ids_ready = true;
}

void havok_body_handles_refill()
{
    int32_t in_use = 0;
    for (const havok_body_entry& e : g_bodies) {
        in_use += e.in_use != 0 ? 1 : 0;
    }
    if (in_use == 0) {
        for (int32_t i = 0; i < HAVOK_BODY_COUNT; ++i) {
            g_handle_stack[i] = i;
        }
        return;
    }
    // A body left over from the last level: refilling with every handle
    // would hand its handle out twice, so the stack takes the free ones
    // above the take index and the used ones stay taken.
    debug_warning(false, "physics", "%d bodies still in use at the level start\n", in_use);
    g_handle_top = in_use;
    int32_t at = in_use;
    for (int32_t i = 0; i < in_use; ++i) {
        g_handle_stack[i] = -1;
    }
    for (int32_t i = 0; i < HAVOK_BODY_COUNT; ++i) {
        if (g_bodies[i].in_use == 0) {
            g_handle_stack[at++] = i;
        }
    }
}

// ---- ids ----

havok_body_id havok_rigid_body_create(const hkpRigidBodyCinfo& info)
{
    auto* const body = new hkpRigidBody(info);
    const os_critical_section_scope guard(g_id_lock);
    ensure_tables();
    if (g_id_top >= HAVOK_BODY_ID_SLOTS) {
        body->remove_reference();
        return 0;
    }
    const int32_t slot = g_id_stack[g_id_top];
    g_id_stack[g_id_top] = -1;
    ++g_id_top;
    const uint16_t generation = g_havok_body_generation;
    g_havok_body_generation = static_cast<uint16_t>(g_havok_body_generation + 1);
    if (g_havok_body_generation == 0) {
        g_havok_body_generation = 1;
    }
    const auto id = static_cast<havok_body_id>((static_cast<uint32_t>(generation) << 16) | static_cast<uint32_t>(slot));
    body->add_property(HAVOK_PROPERTY_BODY_ID, static_cast<uint64_t>(static_cast<int64_t>(id)));
    g_id_slots[slot] = body;
    return id;
}

void havok_rigid_body_release(havok_body_id id)
{
    const int32_t slot = id & 0xFFFF;
    hkpRigidBody* body = nullptr;
    {
        const os_critical_section_scope guard(g_id_lock);
        if (slot >= HAVOK_BODY_ID_SLOTS || g_id_slots[slot] == nullptr) {
            return;
        }
        body = g_id_slots[slot];
        g_id_slots[slot] = nullptr;
        --g_id_top;
        g_id_stack[g_id_top] = slot;
    }
    // The deferred filter updates are the main thread's: only bodies it
    // changed are listed there, and the loader's static bodies never are.
    if (havok_world_is_main_thread()) {
        havok_filter_update_forget(body);
    }
    body->remove_reference();
}

havok_body_id havok_rigid_body_get_id(const hkpRigidBody* body)
{
    if (body == nullptr || !body->has_property(HAVOK_PROPERTY_BODY_ID)) {
        return -1;
    }
    return static_cast<havok_body_id>(body->get_property(HAVOK_PROPERTY_BODY_ID));
}

hkpRigidBody* havok_body_from_handle(havok_body_id id)
{
    const int32_t slot = id & 0xFFFF;
    if (slot >= HAVOK_BODY_ID_SLOTS) {
        return nullptr;
    }
    const os_critical_section_scope guard(g_id_lock);
    hkpRigidBody* const body = g_id_slots[slot];
    return body != nullptr && havok_rigid_body_get_id(body) == id ? body : nullptr;
}

bool havok_rigid_body_get_transform(havok_body_id id, vector3* position, matrix33* orientation)
{
    return transform_of(havok_body_from_handle(id), position, orientation);
}

void havok_rigid_body_set_filter_info(hkpRigidBody* body, uint32_t info)
{
    if (body != nullptr && body->collision_filter_info() != info) {
        body->set_collision_filter_info(info);
        havok_rigid_body_update_filter(body);
    }
}

void havok_rigid_body_set_gravity_factor(hkpRigidBody* body, float factor)
{
    if (body == nullptr) {
        return;
    }
    // The factor is kept in 16 bits: the upper half of the float's bits,
    // rounded by the 257/256 scale.
    const float scaled = factor * (257.0f / 256.0f);
    uint32_t bits = 0;
    std::memcpy(&bits, &scaled, sizeof(bits));
    bits &= 0xFFFF0000u;
    float packed = 0.0f;
    std::memcpy(&packed, &bits, sizeof(packed));
    body->set_gravity_factor(packed);
}

// ---- creation and lifetime ----

havok_body_handle havok_body_create(havok_body_desc* desc)
{
    ensure_tables();
    if (desc == nullptr) {
        return HAVOK_BODY_NONE;
    }
    if (physics_world() == nullptr) {
        debug_warning(false, "physics", "a body was asked for before the physics world exists\n");
        return HAVOK_BODY_NONE;
    }
    if (!finite3(desc->position)) {
        desc->position = vector3{0.0f, 0.0f, 0.0f};
    }
    if (!matrix_is_finite(desc->orientation)) {
        desc->orientation = matrix33_identity;
    }
    if (g_handle_top < 0 || g_handle_top >= HAVOK_BODY_COUNT) {
        return HAVOK_BODY_NONE;
    }
    const havok_body_handle handle = g_handle_stack[g_handle_top];
    g_handle_stack[g_handle_top] = -1;
    ++g_handle_top;
    g_bodies[handle].in_use = 1;

    bool table_owned = false;
    hkpShape* const shape = shape_for(desc, &table_owned);
    if (shape == nullptr) {
        give_handle_back(handle);
        return HAVOK_BODY_NONE;
    }
    hkpRigidBodyCinfo info;
    info.shape = shape;
    info.motion_type = desc->motion_type;
    info.mass = desc->mass;
    info.quality_type = desc->quality_type;
    info.friction = desc->friction;
    info.restitution = desc->restitution;
    info.max_linear_velocity = desc->max_linear_velocity;
    info.max_angular_velocity = desc->max_angular_velocity;
    info.linear_damping = desc->linear_damping;
    info.angular_damping = desc->angular_damping;
    info.num_shape_keys_in_contact_point_properties = desc->shape_keys_per_contact;
    info.position = desc->position;
    info.rotation = rotation_of(desc->orientation);
    info.collision_filter_info = desc->filter_info;
    if ((desc->flags & HAVOK_BODY_FLAG_INERTIA_GIVEN) != 0) {
        info.inertia_tensor = desc->inertia;
        info.center_of_mass = desc->center_of_mass;
    } else if (desc->shape_kind != HAVOK_SHAPE_TABLE ||
               !record_inertia(desc->shape_index, desc->mass, &info.inertia_tensor, &info.center_of_mass)) {
        computed_inertia(shape, desc->mass, &info.inertia_tensor, &info.center_of_mass);
    }
    raise_diagonal(&info.inertia_tensor);

    const havok_body_id id = havok_rigid_body_create(info);
    if (!table_owned) {
        shape->remove_reference();  // the body holds its own
    }
    hkpRigidBody* const body = havok_body_from_handle(id);
    if (body == nullptr) {
        give_handle_back(handle);
        return HAVOK_BODY_NONE;
    }
    havok_body_set_game_properties(body, desc->owner, desc->object_type_id, desc->material_id, desc->shape_index);
    if ((desc->flags & HAVOK_BODY_FLAG_FIXED) != 0) {
        body->set_motion_type(MOTION_FIXED);
    }
    if ((desc->flags & HAVOK_BODY_FLAG_KEYFRAMED) != 0) {
        body->set_motion_type(MOTION_KEYFRAMED);
    }
    g_bodies[handle].body = body;
    if (g_add_count >= 0) {
        if (g_add_count >= HAVOK_BODY_BATCH_SIZE) {
            havok_body_batch_flush();
        }
        g_add_batch[g_add_count++] = body;
    } else if (physics_world() != nullptr) {
        physics_world()->add_entity(body);
        body->activate();
    }
    return handle;
}

void havok_body_destroy(havok_body_handle handle)
{
    if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(HAVOK_BODY_COUNT)) {
        return;
    }
    havok_body_entry& e = g_bodies[handle];
    if (e.in_use == 0 && e.body == nullptr) {
        return;  // already free: giving it back twice would corrupt the stack
    }
    e.in_use = 0;
    hkpRigidBody* const body = e.body;
    if (body != nullptr) {
        if (!body->is_active()) {
            body->activate();
        }
        if (e.surface_utility != 0) {
            body->set_surface_velocity(vector3{0.0f, 0.0f, 0.0f});
        }
        if (g_remove_count >= 0) {
            if (g_remove_count >= HAVOK_BODY_BATCH_SIZE) {
                havok_body_batch_flush();
            }
            g_remove_batch[g_remove_count] = body;
            g_remove_release[g_remove_count] = 1;
            ++g_remove_count;
        } else {
            if (body->world() != nullptr) {
                body->world()->remove_entity(body);
            }
            havok_rigid_body_release(havok_rigid_body_get_id(body));
        }
    }
    give_handle_back(handle);
}

void havok_body_batch_begin(uint8_t mode)
{
    g_batch_mode = mode;
    g_add_count = 0;
    g_remove_count = 0;
}

void havok_body_batch_flush()
{
    hkpWorld* const world = physics_world();
    if (g_add_count > 0) {
        for (int32_t i = 0; i < g_add_count; ++i) {
            if (world != nullptr) {
                world->add_entity(g_add_batch[i]);
                if (g_batch_mode == 1) {
                    g_add_batch[i]->deactivate();
                } else {
                    g_add_batch[i]->activate();
                }
            }
        }
        g_add_count = 0;
    }
    if (g_remove_count > 0) {
        for (int32_t i = 0; i < g_remove_count; ++i) {
            if (g_remove_batch[i]->world() != nullptr) {
                g_remove_batch[i]->world()->remove_entity(g_remove_batch[i]);
            }
        }
        for (int32_t i = 0; i < g_remove_count; ++i) {
            const havok_body_id id = havok_rigid_body_get_id(g_remove_batch[i]);
            if (g_remove_release[i] != 0 && id != -1) {
                havok_rigid_body_release(id);
            }
        }
        g_remove_count = 0;
    }
}

void havok_body_batch_end()
{
    havok_body_batch_flush();
    g_add_count = -1;
    g_remove_count = -1;
}

void havok_body_set_shape(havok_body_handle handle, int32_t shape_index)
{
    if (physics_is_stepping()) {
        if (g_shape_change_count >= HAVOK_SHAPE_CHANGE_QUEUE_SIZE) {
            report_queue_full("shape change");
            return;
        }
        g_shape_changes[g_shape_change_count++] = shape_change{handle, shape_index};
        return;
    }
    apply_shape_change(handle, shape_index);
}

void havok_body_process_shape_changes()
{
    for (int32_t i = 0; i < g_shape_change_count; ++i) {
        if (static_cast<uint32_t>(g_shape_changes[i].handle) < static_cast<uint32_t>(HAVOK_BODY_COUNT)) {
            apply_shape_change(g_shape_changes[i].handle, g_shape_changes[i].shape_index);
        }
    }
    g_shape_change_count = 0;
    g_queue_full_reported = false;
}

void havok_body_queue_make_dynamic(havok_body_handle handle)
{
    for (int32_t i = 0; i < g_make_dynamic_count; ++i) {
        if (g_make_dynamic[i] == handle) {
            return;
        }
    }
    if (g_make_dynamic_count >= HAVOK_MAKE_DYNAMIC_QUEUE_SIZE) {
        report_queue_full("make-dynamic");
        return;
    }
    g_make_dynamic[g_make_dynamic_count++] = handle;
}

void havok_body_process_make_dynamic()
{
    // Re-read the count each time: a change may queue more.
    for (int32_t i = 0; i < g_make_dynamic_count; ++i) {
        hkpRigidBody* const body = havok_body_get(g_make_dynamic[i]);
        if (body != nullptr && body->motion_type() != MOTION_DYNAMIC) {
            if (!body->is_active()) {
                body->activate();
            }
            body->set_motion_type(MOTION_DYNAMIC);
        }
    }
    g_make_dynamic_count = 0;
}

// ---- by handle ----

hkpRigidBody* havok_body_get(havok_body_handle handle)
{
    const havok_body_entry* const e = havok_body_entry_of(handle);
    return e != nullptr ? e->body : nullptr;
}

havok_body_id havok_body_handle_validate(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? havok_rigid_body_get_id(body) : 0;
}

void havok_body_set_property(havok_body_handle handle, uint32_t key, uint64_t value)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !body->has_property(key)) {
        body->add_property(key, value);
    }
}

bool havok_body_get_transform(havok_body_handle handle, vector3* position, matrix33* orientation)
{
    return transform_of(havok_body_get(handle), position, orientation);
}

bool havok_body_get_matrix(havok_body_handle handle, matrix44* out)
{
    vector3 p;
    matrix33 m;
    if (!havok_body_get_transform(handle, &p, &m)) {
        return false;
    }
    out->row[0] = _mm_setr_ps(m.rvec.x, m.rvec.y, m.rvec.z, 0.0f);
    out->row[1] = _mm_setr_ps(m.uvec.x, m.uvec.y, m.uvec.z, 0.0f);
    out->row[2] = _mm_setr_ps(m.fvec.x, m.fvec.y, m.fvec.z, 0.0f);
    out->row[3] = _mm_setr_ps(p.x, p.y, p.z, 1.0f);
    return true;
}

void havok_body_set_rotation(havok_body_handle handle, const matrix33& orientation)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !physics_is_stepping()) {
        body->set_rotation(rotation_of(orientation));
    }
}

void havok_body_set_transform(havok_body_handle handle, const vector3& position, const matrix33& orientation)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !physics_is_stepping()) {
        body->set_position_and_rotation(position, rotation_of(orientation));
    }
}

vector3 havok_body_get_linear_velocity(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? body->linear_velocity() : vector3_zero;
}

vector3 havok_body_get_angular_velocity(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? body->angular_velocity() : vector3_zero;
}

bool havok_body_set_linear_velocity(havok_body_handle handle, const vector3& velocity)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr) {
        return false;
    }
    body->activate();
    return body->set_linear_velocity(velocity);
}

bool havok_body_set_angular_velocity(havok_body_handle handle, const vector3& velocity)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr) {
        return false;
    }
    body->activate();
    return body->set_angular_velocity(velocity);
}

void havok_body_zero_velocity(havok_body_handle handle)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr || body->motion_type() == MOTION_FIXED) {
        return;
    }
    body->activate();
    body->set_linear_velocity(vector3_zero);
    body->set_angular_velocity(vector3_zero);
}

void havok_body_apply_impulse(havok_body_handle handle, const vector3& impulse)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && finite3(impulse)) {
        body->activate();
        body->apply_linear_impulse(impulse);
    }
}

void havok_body_apply_angular_impulse(havok_body_handle handle, const vector3& impulse)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && finite3(impulse)) {
        body->activate();
        body->apply_angular_impulse(impulse);
    }
}

void havok_body_apply_point_impulse(havok_body_handle handle, const vector3& impulse, const vector3& point)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && finite3(impulse) && finite3(point)) {
        body->activate();
        body->apply_point_impulse(impulse, point);
    }
}

void havok_body_add_velocity(havok_body_handle handle, const vector3& velocity)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr) {
        havok_body_apply_impulse(handle, velocity * body->mass());
    }
}

void havok_body_apply_hard_keyframe(havok_body_handle handle, const matrix33& orientation, const vector3& position,
                                    float seconds)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body == nullptr || !(seconds > 0.0f) || !std::isfinite(seconds)) {
        return;
    }
    body->activate();
    body->apply_hard_keyframe(position, rotation_of(orientation), 1.0f / seconds);
}

vector4 havok_body_get_mass(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    const float m = body != nullptr ? body->mass() : 0.0f;
    return vector4{m, m, m, m};
}

uint32_t havok_body_get_filter_info(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr ? body->collision_filter_info() : HAVOK_FILTER_IDLE;
}

void havok_body_set_filter_info(havok_body_handle handle, uint32_t info)
{
    havok_rigid_body_set_filter_info(havok_body_get(handle), info);
}

void havok_body_filter_switch(hkpRigidBody* body, uint32_t* saved, bool restore)
{
    if (body != nullptr && saved != nullptr) {
        havok_filter_word_switch(body, saved, restore);
        havok_rigid_body_update_filter(body);
    }
}

void havok_body_set_motion_type(havok_body_handle handle, int32_t type)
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

void havok_body_set_gravity_factor(havok_body_handle handle, float factor)
{
    havok_rigid_body_set_gravity_factor(havok_body_get(handle), factor);
}

bool havok_body_is_active(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr && body->is_active();
}

bool havok_body_is_in_world(havok_body_handle handle)
{
    const hkpRigidBody* const body = havok_body_get(handle);
    return body != nullptr && body->world() != nullptr;
}

bool havok_body_is_dynamic(const hkpRigidBody* body)
{
    return body != nullptr && body->motion_type() != MOTION_KEYFRAMED && body->motion_type() != MOTION_FIXED;
}

bool havok_body_handle_is_dynamic(havok_body_handle handle)
{
    return havok_body_is_dynamic(havok_body_get(handle));
}

void havok_body_deactivate(havok_body_handle handle)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr) {
        body->deactivate();
    }
}

void havok_body_set_surface_utility(havok_body_handle handle, const vector3& velocity)
{
    havok_body_entry* const e = havok_body_entry_of(handle);
    if (e == nullptr) {
        return;
    }
    e->body->set_surface_velocity(velocity);
    e->surface_utility = 1;
    e->surface_velocity = velocity;
}

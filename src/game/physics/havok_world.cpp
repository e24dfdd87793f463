#include "game/physics/havok_world.h"

#include <atomic>
#include <thread>

#include "game/camera/camera.h"
#include "game/level/kmz_world.h"
#include "game/level/world_zones.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/objects/general_movers.h"
#include "game/objects/object_handle.h"
#include "game/physics/character/character_cast_jobs.h"
#include "game/physics/collision_handlers.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_memory.h"
#include "game/physics/havok_overlap_queries.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/physics_trace.h"
#include "game/physics/ragdoll/ragdoll.h"
#include "game/physics/water/water_physics.h"
#include "game/physics/water/water_surface.h"
#include "game/vehicle/vehicle.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/time/frame_timer.h"

game_havok_world* g_havok_world = nullptr;
bbox physics_world_extents{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

namespace {

// The layer steps on the main thread and schedules nothing: the record only
// marks that the pass runs as jobs.
struct physics_job_queue_record {
    uint32_t job_types;
};

bool g_havok_world_created = false;
// The thread that made the world; none (any thread) before.
std::atomic<std::thread::id> g_main_thread{};
havok_game_filter* g_filter = nullptr;
hk_broadphase_border* g_border = nullptr;
hk_suspend_inactive_agents_util* g_suspension = nullptr;
physics_job_queue_record* g_job_queue = nullptr;

float g_fixed_step = 0.0f;
float g_step_divisor = 1.0f;
constexpr uint32_t k_step_jobs = 2;
float g_time_stepped = 0.0f;
int32_t g_last_step_frame = -1;
std::atomic<int32_t> g_stepping_count{0};

thread_local bool t_suspending_now = false;

// What each physics worker does in a pass: the layer is stepped on the main
// thread, so a worker finds no simulation work and only collects.
void havok_step_job(void*, void*)
{
    havok_thread_memory_gc_check();
}

}  // namespace

game_havok_world::game_havok_world(const hkpWorldCinfo& info) : world(new hkpWorld(info))
{
    world->add_contact_listener(&listener);
}

game_havok_world::~game_havok_world()
{
    world->remove_contact_listener(&listener);
    world->remove_reference();
}

void hk_broadphase_border::entity_left_broad_phase(hkpRigidBody* body)
{
    physical_object* const object = physical_object_from_handle(havok_body_get_object(body), false);
    if (object != nullptr && (!multi_core_started() || object_is_owned_locally(object))) {
        if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
            static_cast<vehicle*>(object)->flags |= vehicle_left_world_flag;
        } else if (object_is_type(object, OBJECT_TYPE_GENERAL_MOVER)) {
            mover_left_world(static_cast<general_mover*>(object));
        } else {
            world_destroy_object(object, false);
        }
    }
    body->activate();
    body->set_motion_type(MOTION_FIXED);
    havok_rigid_body_update_filter(body);
}

bool hk_suspend_inactive_agents_util::island_deactivated(hkpRigidBody* const* bodies, int32_t count,
                                                         void (*suspend)(void* context), void* context)
{
    if (multi_core_started()) {
        return false;
    }
    const vector3& camera = camera_state.position;
    const bbox near_camera{{camera.x - 5.0f, camera.y - 5.0f, camera.z - 5.0f},
                           {camera.x + 5.0f, camera.y + 5.0f, camera.z + 5.0f}};
    for (int32_t i = 0; i < count; ++i) {
        const hkpRigidBody* const body = bodies[i];
        if (body == nullptr || body->shape() == nullptr) {
            continue;
        }
        const bbox box = body->shape()->aabb(body->transform(), 0.0f);
        if (box.min.x <= near_camera.max.x && box.max.x >= near_camera.min.x && box.min.y <= near_camera.max.y &&
            box.max.y >= near_camera.min.y && box.min.z <= near_camera.max.z && box.max.z >= near_camera.min.z) {
            return false;
        }
    }
    t_suspending_now = true;
    if (suspend != nullptr) {
        suspend(context);
    }
    t_suspending_now = false;
    return true;
}

bool hk_suspend_inactive_agents_util::suspending_now()
{
    return t_suspending_now;
}

void havok_world_create()
{
    if (g_havok_world_created) {
        return;
    }
    havok_physics_memory_init();
    // The layer reports no kit messages, so there are none to silence.
    hkpWorldCinfo info;
    info.set_solver_type(SOLVER_TYPE_4ITERS_MEDIUM);
    info.gravity = vector3{0.0f, -9.8f, 0.0f};
    bbox fixed;
    world_bounds_get(&fixed);
    info.broad_phase_world_aabb = bbox{{fixed.min.x - 500.0f, -500.0f, fixed.min.z - 500.0f},
                                       {fixed.max.x + 500.0f, 1500.0f, fixed.max.z + 500.0f}};
    physics_world_extents = bbox{info.broad_phase_world_aabb.min + vector3{1.0f, 1.0f, 1.0f},
                                 info.broad_phase_world_aabb.max - vector3{1.0f, 1.0f, 1.0f}};
    info.broad_phase_border_behaviour = BROADPHASE_BORDER_DO_NOTHING;
    info.collision_tolerance = 0.04f;
    info.broad_phase_query_size = 4096;
    info.simulation_type = SIMULATION_TYPE_MULTITHREADED;
    info.fire_collision_callbacks = true;
    g_main_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Bodies joined by a constraint never collide in the layer, so the game
    // filter is the world's filter itself.
    g_filter = new havok_game_filter(HAVOK_FIRST_SYSTEM_GROUP, havok_layer_matrix_storage());
    info.collision_filter = g_filter;
    // The layer's default convex radius is already 0.005.
    g_havok_world = new game_havok_world(info);
    g_filter->remove_reference();  // the world holds its own
    // The layer registers its collision agents itself.
    g_job_queue = new physics_job_queue_record{15};
    g_border = new hk_broadphase_border();
    g_havok_world->world->set_broad_phase_border(g_border);
    g_border->remove_reference();  // the world holds its own
    physics_trace("havok_world_create:tables");
    havok_body_table_clear();
    havok_shape_table_reset();
    havok_game_filter_init_layers(*g_filter);
    g_suspension = new hk_suspend_inactive_agents_util();
    havok_worker_memory_init();
    havok_memory_watchdog_create(g_havok_world->world);
    character_cast_jobs_set_world(g_havok_world->world);
    collision_handlers_register_all();
    havok_query_phantoms_create();
    water_surface_setup();
    g_havok_world_created = true;
}

void havok_world_step()
{
    if (g_havok_world == nullptr) {
        return;
    }
    hkpWorld* const world = g_havok_world->world;
    g_stepping_count.fetch_add(1);
    water_physics_step();
    ragdoll_step_update();
    g_time_stepped = 0.0f;
    const float step = frame_timer().frame_time;
    vehicle_physics_substep(step);
    physics_trace("havok_world_step:begin");
    world->step_begin(step);
    scheduler_job_list* list = scheduler_is_started() ? scheduler_get_list(SCHEDULER_ROLE_GROUP_2) : nullptr;
    for (uint32_t i = 0; list != nullptr && i < k_step_jobs; ++i) {
        scheduler_queue_job(havok_step_job, nullptr, nullptr, list);
    }
    physics_trace("havok_world_step:process");
    world->step_process_all_jobs();
    if (list != nullptr) {
        scheduler_wait_list(&list);
    }
    physics_trace("havok_world_step:finish");
    world->step_finish();
    g_time_stepped = step;
    g_step_divisor = 1.0f;
    g_last_step_frame = frame_timer().frames;
    ragdoll_track_root_velocity(physics_frame_step_time());
    physics_trace("havok_filter_update_process");
    havok_filter_update_process();
    physics_trace("havok_body_process_make_dynamic");
    havok_body_process_make_dynamic();
    collision_events_process();
    g_stepping_count.fetch_sub(1);
    physics_trace("havok_body_process_shape_changes");
    havok_body_process_shape_changes();
    havok_memory_gc_check();
}

void havok_world_destroy()
{
    if (!g_havok_world_created) {
        return;
    }
    physics_trace("havok_world_destroy:shapes");
    havok_shape_release_all(false);
    havok_query_phantoms_destroy();
    g_border = nullptr;  // the world owns it
    delete g_job_queue;
    g_job_queue = nullptr;
    physics_trace("havok_world_destroy:world");
    delete g_havok_world;
    g_havok_world = nullptr;
    g_filter = nullptr;
    delete g_suspension;
    g_suspension = nullptr;
    havok_worker_memory_quit();
    havok_physics_memory_shutdown();
    g_havok_world_created = false;
}

hkpWorld* physics_world()
{
    return g_havok_world != nullptr ? g_havok_world->world : nullptr;
}

havok_game_filter* havok_world_filter()
{
    return g_filter;
}

void havok_set_fixed_step(float seconds)
{
    g_fixed_step = seconds;
}

float havok_fixed_step()
{
    return g_fixed_step;
}

void havok_set_step_divisor(float divisor)
{
    g_step_divisor = divisor;
}

float havok_step_divisor()
{
    return g_step_divisor;
}

bool physics_is_stepping()
{
    return g_stepping_count.load() != 0;
}

float physics_frame_step_time()
{
    const frame_timer_data& timer = frame_timer();
    return g_last_step_frame == timer.frames ? g_time_stepped : timer.frame_time;
}

bool havok_world_is_main_thread()
{
    const std::thread::id main = g_main_thread.load(std::memory_order_relaxed);
    return main == std::thread::id{} || main == std::this_thread::get_id();
}

void havok_world_add_body(hkpRigidBody* body)
{
    hkpWorld* const world = physics_world();
    if (world == nullptr || body == nullptr) {
        return;
    }
    if (havok_world_is_main_thread()) {
        world->add_entity(body);
    } else {
        world->queue_add_entity(body);
    }
}

void havok_world_remove_body(hkpRigidBody* body)
{
    if (body == nullptr) {
        return;
    }
    if (havok_world_is_main_thread()) {
        if (body->world() != nullptr) {
            body->world()->remove_entity(body);
        }
    } else if (physics_world() != nullptr) {
        physics_world()->queue_remove_entity(body);
    }
}

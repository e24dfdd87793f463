// The physics section of the self-check: the game's physics world is made,
// the sample's crate loads into the shape table and becomes a body by handle,
// its static ground mesh enters as a static collision instance of zone 7,
// the passes show the dropped crate settling on the ground, the ground probe
// and a ray find the ground with its zone, and the instance leaves again.
#include "app/physics_check.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/physics/collision_handlers.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_raycast.h"
#include "game/physics/havok_services.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "game/physics/world/static_collision.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_data.h"

namespace {

constexpr const char* k_ground_file = "selfcheck_ground.scm";
constexpr const char* k_crate_file = "selfcheck_crate.cf";
constexpr uint16_t k_ground_zone = 7;
constexpr float k_rate = 60.0f;
constexpr int k_steps = 120;  // two seconds
constexpr float k_drop_height = 1.0f;
constexpr float k_rest_tolerance = 0.01f;
// Metres per second: slower than this, the box has stopped.
constexpr float k_rest_speed = 0.05f;

// The ground's height under (x, z) as the triangles give it, for the ray to
// be checked against: the first triangle whose outline holds the point.
bool mesh_height_at(const hkp_static_mesh& mesh, float x, float z, float& height)
{
    for (uint32_t t = 0; t + 2 < mesh.index_count; t += 3) {
        const vector3 a = mesh.vertex(mesh.index(t));
        const vector3 b = mesh.vertex(mesh.index(t + 1));
        const vector3 d = mesh.vertex(mesh.index(t + 2));
        // Barycentric weights in the x-z plane.
        const float det = (b.z - d.z) * (a.x - d.x) + (d.x - b.x) * (a.z - d.z);
        if (std::fabs(det) < 1e-12f) {
            continue;
        }
        const float wa = ((b.z - d.z) * (x - d.x) + (d.x - b.x) * (z - d.z)) / det;
        const float wb = ((d.z - a.z) * (x - d.x) + (a.x - d.x) * (z - d.z)) / det;
        const float wd = 1.0f - wa - wb;
        if (wa >= 0.0f && wb >= 0.0f && wd >= 0.0f) {
            height = wa * a.y + wb * b.y + wd * d.y;
            return true;
        }
    }
    return false;
}

// Collision events between bodies without objects (the crate and the
// ground), as the pair handler of their slot sees them after each pass.
int g_landing_events = 0;
void count_landing(collision_event* event, uint64_t)
{
    g_landing_events += event->point_count > 0 ? 1 : 0;
}

}  // namespace

void check_physics(check_counter& c)
{
    // Started already by the content section; this only makes sure, and
    // that loose files in the content folder are searched.
    const bool files = cfile_init(nullptr, nullptr) && cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);

    std::vector<uint8_t> ground_bytes;
    hkp_static_mesh mesh;
    size_t cursor = 0;
    const bool ground_read =
        files && check_read_file(k_ground_file, ground_bytes) &&
        hkp_static_mesh_read(ground_bytes.data(), ground_bytes.size(), cursor, mesh, k_ground_file);
    hkpShape* ground_shape =
        ground_read ? hkp_static_mesh_build_shape(mesh, STATIC_COLLISION_MESH_RADIUS, k_ground_file) : nullptr;
    report_text(c, ground_shape != nullptr, "%s reads as a static collision mesh (%u triangles)", k_ground_file,
                ground_read ? mesh.index_count / 3 : 0u);

    havok_world_create();
    // What the game core does when it sets up a game world.
    contact_partner_pool_reset();
    collision_register_pair_handler(OBJECT_TYPE_NONE, OBJECT_TYPE_NONE, count_landing, 0);
    physics_reset();
    report_text(c, physics_world() != nullptr && havok_world_filter() != nullptr,
                "the physics world is created with the game filter");

    std::vector<uint8_t> crate_bytes;
    const bool crate_read = files && check_read_file(k_crate_file, crate_bytes);
    int32_t crate_index = -1;
    const bool crate_loaded = crate_read && havok_collision_file_load(nullptr, crate_bytes.data(), crate_bytes.size(),
                                                                      &crate_index, 1, nullptr, false);
    const hkpShape* const crate_shape = havok_shape_from_index(crate_index);
    const hkpBoxShape* const stored_box = crate_loaded && crate_shape != nullptr && crate_shape->type() == HK_SHAPE_BOX
                                              ? static_cast<const hkpBoxShape*>(crate_shape)
                                              : nullptr;
    report_text(c, stored_box != nullptr, "%s loads into the shape table as a box (entry %d)", k_crate_file,
                crate_index);

    // The ground: a static collision instance of zone 7; the crate a body of
    // an object made dynamic, by handle from the shape table.
    const float at_origin[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t ground_instance = ground_shape != nullptr
                                         ? static_collision_instance_add(ground_shape, at_origin, k_ground_zone)
                                         : STATIC_COLLISION_INSTANCE_NONE;
    if (ground_shape != nullptr) {
        ground_shape->remove_reference();
    }
    report_text(c, ground_instance != STATIC_COLLISION_INSTANCE_NONE,
                "the ground enters the world as static collision instance %u of zone %u", ground_instance,
                k_ground_zone);
    float triangles_height = 0.0f;
    const bool over_ground = ground_read && mesh_height_at(mesh, 0.0f, 0.0f, triangles_height);
    // The box's surface lies its convex radius outside its half extents; the
    // ground's is the triangles grown by the static meshes' radius.
    const float ground_height = triangles_height + STATIC_COLLISION_MESH_RADIUS;
    const float bottom = stored_box != nullptr ? stored_box->half_extents().y + stored_box->convex_radius() : 0.0f;
    havok_body_desc crate_desc;
    crate_desc.filter_info = 37;
    crate_desc.shape_kind = HAVOK_SHAPE_TABLE;
    crate_desc.shape_index = crate_index;
    crate_desc.mass = 1.0f;
    crate_desc.restitution = 0.0f;
    crate_desc.position = vector3{0.0f, ground_height + k_drop_height + bottom, 0.0f};
    const havok_body_handle crate_body = stored_box != nullptr ? havok_body_create(&crate_desc) : HAVOK_BODY_NONE;
    report_text(c, crate_body != HAVOK_BODY_NONE, "the crate becomes a body by handle (%d)", crate_body);

    frame_timer_update(false, 0.0f, k_rate, 0);
    frame_timer_update(false, 0.0f, k_rate, 0);
    for (int i = 0; i < k_steps && crate_body != HAVOK_BODY_NONE; ++i) {
        havok_world_step();
    }
    vector3 crate_position{0.0f, 0.0f, 0.0f};
    matrix33 crate_rows;
    const bool placed = havok_body_get_transform(crate_body, &crate_position, &crate_rows);
    const float rest = crate_position.y - bottom;
    report_text(c,
                placed && over_ground && std::fabs(rest - ground_height) <= k_rest_tolerance &&
                    std::fabs(havok_body_get_linear_velocity(crate_body).y) < k_rest_speed,
                "the crate dropped from 1 m rests on the ground after %d passes (bottom at %.3f m, surface at %.3f m)",
                k_steps, static_cast<double>(rest), static_cast<double>(ground_height));
    report_text(c, g_landing_events > 0, "the landing reaches the collision handlers after the pass (%d events)",
                g_landing_events);

    // Down through a point the crate does not cover: the ground probe from 2 m
    // above, then a ray through the game.
    const vector3 beside{3.0f, 0.0f, 4.0f};
    float ray_ground = 0.0f;
    const bool ray_over_ground = ground_read && mesh_height_at(mesh, beside.x, beside.z, ray_ground);
    uint16_t found_zone = 0;
    vector3 found = beside + vector3{0.0f, ray_ground + 2.0f, 0.0f};
    havok_find_ground(&found_zone, &found);
    report_text(c,
                ray_over_ground && found_zone == k_ground_zone && std::fabs(found.y - ray_ground) <= k_rest_tolerance,
                "the ground probe from 2 m above finds the ground of zone %u (at %.3f m)", found_zone,
                static_cast<double>(found.y));
    havok_query_input ray;
    ray.start = beside + vector3{0.0f, 5.0f, 0.0f};
    ray.end = beside - vector3{0.0f, 5.0f, 0.0f};
    ray.filter_info = 89;
    havok_query_result_list hits;
    const bool ray_hit = havokRaycast(&ray, &hits, true);
    const havok_query_hit first = ray_hit ? hits.entries[0] : havok_query_hit{};
    havok_query_result_list_free(&hits);
    report_text(c,
                ray_over_ground && ray_hit && first.zone_id == k_ground_zone && first.material == 31 &&
                    std::fabs(first.position.y - ray_ground) <= k_rest_tolerance && first.normal.y > 0.99f,
                "a ray straight down hits the ground of zone %u, material %d (at %.3f m)", first.zone_id,
                first.material, static_cast<double>(first.position.y));

    static_collision_instance_remove(ground_instance);
    report_text(c, !havokRaycast(&ray, &hits, true), "the ground instance leaves the world again");
    havok_query_result_list_free(&hits);

    // Rows 0, 2 and 115 of the layer matrix.
    bool rows_ok = havok_world_filter() != nullptr;
    for (uint32_t layer = 0; rows_ok && layer < HAVOK_LAYER_COUNT; ++layer) {
        const havok_game_filter& f = *havok_world_filter();
        rows_ok = havok_game_filter_layers_collide(f, 0, layer) &&
                  havok_game_filter_layers_collide(f, 2, layer) == (layer == 0) &&
                  havok_game_filter_layers_collide(f, 115, layer) == (layer <= 1 || layer >= 115);
    }
    report_text(c, rows_ok, "layer 0 meets every layer, layer 2 only layer 0, layer 115 only 0, 1 and 115-127");

    havok_body_destroy(crate_body);
    physics_clear();
    havok_world_destroy();
    report_text(c, physics_world() == nullptr && havok_shape_table_used() == 0,
                "the physics world is destroyed with its shapes");
}

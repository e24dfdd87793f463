// The physics section of the self-check: the sample's static ground mesh and
// its crate are read back through the physics block readers, and a world
// built from them shows that a dropped box settles on the ground and that a
// ray finds the ground where it lies.
#include "app/physics_check.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lib/jolib/cfile/cfile.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_data.h"

namespace {

constexpr const char* k_ground_file = "selfcheck_ground.scm";
constexpr const char* k_crate_file = "selfcheck_crate.cf";
constexpr float k_step = 1.0f / 60.0f;
constexpr int k_steps = 120;  // two seconds
constexpr float k_drop_height = 1.0f;
constexpr float k_rest_tolerance = 0.01f;
// Metres per second: slower than this, the box has stopped.
constexpr float k_rest_speed = 0.05f;

// Drops a reference when it goes out of scope.
template <typename T>
struct ref_guard {
    T* p;
    explicit ref_guard(T* o) : p(o) {}
    ref_guard(const ref_guard&) = delete;
    ref_guard& operator=(const ref_guard&) = delete;
    ~ref_guard()
    {
        if (p) {
            p->remove_reference();
        }
    }
};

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
    const ref_guard<hkpShape> ground(ground_read ? hkp_static_mesh_build_shape(mesh, k_ground_file) : nullptr);
    report_text(c, ground.p != nullptr, "%s reads as a static collision mesh (%u triangles)", k_ground_file,
                ground_read ? mesh.index_count / 3 : 0u);

    std::vector<uint8_t> crate_bytes;
    hkp_collision_file crate;
    const bool crate_read = files && check_read_file(k_crate_file, crate_bytes) &&
                            hkp_collision_file_read(crate_bytes.data(), crate_bytes.size(), crate, k_crate_file);
    const ref_guard<hkpShape> crate_list(crate_read ? crate.shape : nullptr);
    const hkpShape* const stored = crate_list.p && crate_list.p->type() == HK_SHAPE_LIST
                                       ? static_cast<const hkpListShape*>(crate_list.p)->child(0)
                                       : nullptr;
    const hkpBoxShape* const stored_box =
        stored && stored->type() == HK_SHAPE_BOX ? static_cast<const hkpBoxShape*>(stored) : nullptr;
    report_text(c, stored_box != nullptr, "%s reads as a collision file holding a box", k_crate_file);

    if (!ground.p || !stored_box) {
        c.report(false, "a box dropped from 1 m comes to rest on the ground mesh (no sample to use)");
        c.report(false, "a ray straight down hits the ground mesh (no sample to use)");
        return;
    }

    hkpWorldCinfo info;
    info.collision_tolerance = 0.04f;
    const ref_guard<hkpWorld> world(new hkpWorld(info));

    hkpRigidBodyCinfo ground_info;
    ground_info.shape = ground.p;
    ground_info.motion_type = MOTION_FIXED;
    ground_info.friction = 1.0f;
    ground_info.restitution = 0.0f;
    const ref_guard<hkpRigidBody> ground_body(new hkpRigidBody(ground_info));
    world.p->add_entity(ground_body.p);

    // The box's surface lies its convex radius outside its half extents.
    // The ground's collision surface is the triangles (where the ray meets
    // them) grown by the mesh radius: a mesh read from a static mesh block
    // takes the default one.
    const ref_guard<hkpShape> box(new hkpBoxShape(stored_box->half_extents(), stored_box->convex_radius()));
    const float bottom = stored_box->half_extents().y + stored_box->convex_radius();
    float triangles_height = 0.0f;
    const bool over_ground = mesh_height_at(mesh, 0.0f, 0.0f, triangles_height);
    const float ground_height = triangles_height + hk_default_mesh_radius;
    hkpRigidBodyCinfo box_info;
    box_info.shape = box.p;
    box_info.mass = 1.0f;
    box_info.restitution = 0.0f;
    box_info.position = {0.0f, ground_height + k_drop_height + bottom, 0.0f};
    const ref_guard<hkpRigidBody> box_body(new hkpRigidBody(box_info));
    world.p->add_entity(box_body.p);
    for (int i = 0; i < k_steps; ++i) {
        world.p->step(k_step);
    }
    const float rest = box_body.p->position().y - bottom;
    report_text(c,
                over_ground && std::fabs(rest - ground_height) <= k_rest_tolerance &&
                    std::fabs(box_body.p->linear_velocity().y) < k_rest_speed,
                "a box dropped from 1 m rests on the ground mesh after 2 s (bottom at %.3f m, surface at %.3f m)",
                static_cast<double>(rest), static_cast<double>(ground_height));

    // Down through a point the box does not cover.
    hkpWorldRayCastInput ray;
    ray.from = {3.0f, 5.0f, 4.0f};
    ray.to = {3.0f, -5.0f, 4.0f};
    float ray_ground = 0.0f;
    const bool ray_over_ground = mesh_height_at(mesh, ray.from.x, ray.from.z, ray_ground);
    hkpClosestRayHitCollector hit;
    world.p->cast_ray(ray, hit);
    const float hit_height = ray.from.y + (ray.to.y - ray.from.y) * hit.hit().hit_fraction;
    report_text(c,
                ray_over_ground && hit.has_hit() && hit.hit().root_collidable == ground_body.p &&
                    std::fabs(hit_height - ray_ground) <= k_rest_tolerance && hit.hit().normal.y > 0.99f,
                "a ray straight down hits the ground mesh (at %.3f m)",
                static_cast<double>(hit.has_hit() ? hit_height : 0.0f));

    world.p->remove_entity(box_body.p);
    world.p->remove_entity(ground_body.p);
}

// Reads arbitrary bytes as a static collision mesh; an accepted mesh is built
// into its shape, which is then hit by a few rays.
#include <cstdint>
#include <vector>

#include "platform/physics/physics_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> const copy(data, data + size);
    size_t cursor = 0;
    hkp_static_mesh mesh;
    if (!hkp_static_mesh_read(copy.data(), copy.size(), cursor, mesh)) {
        return 0;
    }
    if (cursor > copy.size()) {
        __builtin_trap();
    }
    hkpShape* shape = hkp_static_mesh_build_shape(mesh, hk_default_convex_radius);
    if (shape == nullptr) {
        return 0;
    }
    shape->aabb(hk_transform{}, 0.1f);
    hkpRigidBodyCinfo ci;
    ci.shape = shape;
    ci.motion_type = MOTION_FIXED;
    auto* body = new hkpRigidBody(ci);
    const vector3 ends[] = {{0, 10, 0}, {0, -10, 0}, {7, 1, 3}, {-7, -1, -3}};
    for (const vector3& from : ends) {
        for (const vector3& to : ends) {
            hkpWorldRayCastInput in;
            in.from = from;
            in.to = to;
            hkpAllRayHitCollector hits;
            hkpWorld::cast_ray_object(*body, in, hits);
        }
    }
    body->remove_reference();
    shape->remove_reference();
    return 0;
}

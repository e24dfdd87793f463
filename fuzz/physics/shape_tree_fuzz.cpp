// Reads arbitrary bytes as a stored shape tree and, when it is accepted,
// uses the shape: its box, a body made of it and rays against that body. The
// reader must refuse anything that would read out of bounds or build a
// shape the simulation cannot use.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/physics/physics_shape_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    size_t consumed = 0;
    hkpShape* shape = hkp_shape_tree_read(copy.data(), copy.size(), &consumed);
    if (shape == nullptr) {
        return 0;
    }
    if (consumed > size) {
        __builtin_trap();
    }
    shape->aabb(hk_transform{}, 0.1f);
    hkpRigidBodyCinfo ci;
    ci.shape = shape;
    ci.motion_type = MOTION_FIXED;
    auto* body = new hkpRigidBody(ci);
    const vector3 ends[] = {{0, 10, 0}, {0, -10, 0}, {10, 0, 3}, {-10, 0, -3}};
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

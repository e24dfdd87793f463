// The game's path for static collision over arbitrary bytes: the mesh is read
// with the buffer's size, built, entered into the world as an instance, hit
// by one ray through the game and taken out again.
#include <cstdint>
#include <vector>

#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_raycast.h"
#include "game/physics/havok_world.h"
#include "game/physics/world/static_collision.h"
#include "platform/physics/physics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool world_ready = [] {
        havok_world_create();
        physics_reset();
        return physics_world() != nullptr;
    }();
    if (!world_ready) {
        return 0;
    }
    const std::vector<uint8_t> copy(data, data + size);
    static_collision_mesh mesh;
    size_t cursor = 0;
    if (!static_collision_mesh_read(&mesh, &cursor, copy.data(), copy.size())) {
        if (cursor != 0) {
            __builtin_trap();  // a refused read leaves the cursor alone
        }
        return 0;
    }
    if (cursor > copy.size()) {
        __builtin_trap();
    }
    hkpShape* const shape = static_collision_mesh_build_shape(mesh);
    if (shape == nullptr) {
        return 0;
    }
    const float at_origin[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t instance = static_collision_instance_add(shape, at_origin, 7);
    shape->remove_reference();
    havok_query_input query;
    query.start = vector3{0.5f, 100.0f, 0.5f};
    query.end = vector3{0.5f, -100.0f, 0.5f};
    query.filter_info = 89;
    query.mode = HAVOK_QUERY_ALL;
    havok_query_result_list hits;
    havokRaycast(&query, &hits, true);
    for (int32_t i = 0; i < hits.count; ++i) {
        if (hits.entries[i].material < 0 || hits.entries[i].material > 31) {
            __builtin_trap();
        }
    }
    havok_query_result_list_free(&hits);
    static_collision_instance_remove(instance);
    return 0;
}

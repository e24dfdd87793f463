// Loads arbitrary bytes into a fresh shape table as a collision file and as
// a parking-body blob; whatever registers is walked (children, geometry)
// and everything is released again.
#include <cstdint>
#include <vector>

#include "game/physics/havok_shape_table.h"
#include "platform/physics/physics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    havok_shape_table_reset();
    std::vector<uint8_t> copy(data, data + size);
    int32_t indices[64];
    int32_t count = 0;
    uint32_t value = 0;
    havok_collision_file_load(&value, copy.data(), copy.size(), indices, 64, &count, false);
    vector3 vertex_store[256];
    uint16_t tetra_store[256][4];
    uint16_t tri_store[256][3];
    vector4 sphere_store[64];
    for (int32_t i = 0; i < HAVOK_SHAPE_TABLE_SIZE && i < havok_shape_table_used(); ++i) {
        havok_vertex_list vertices{vertex_store, 0, 256};
        havok_tetrahedron_list tetrahedra{tetra_store, 0, 256};
        havok_triangle_list triangles{tri_store, 0, 256};
        havok_sphere_list spheres{sphere_store, 0, 64};
        havok_shape_table_geometry(&vertices, &tetrahedra, &triangles, &spheres, i);
        for (uint16_t t = 0; t < triangles.count; ++t) {
            for (int c = 0; c < 3; ++c) {
                if (tri_store[t][c] >= vertices.count) {
                    __builtin_trap();
                }
            }
        }
    }
    havok_shape_release_all(false);

    std::vector<uint8_t> blob(data, data + size);
    hkpShape* parking = nullptr;
    size_t consumed = 0;
    if (havok_load_mopp_shape(&parking, blob.data(), blob.size(), &consumed)) {
        if (consumed > blob.size()) {
            __builtin_trap();
        }
        if (parking != nullptr) {
            parking->remove_reference();
        }
    }
    return 0;
}

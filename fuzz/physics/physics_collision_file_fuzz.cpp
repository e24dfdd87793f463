// Reads arbitrary bytes as a collision file; an accepted file's pieces are
// walked through their views and its list shape's children are touched.
#include <cstdint>
#include <vector>

#include "platform/physics/physics_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    hkp_collision_file file;
    if (!hkp_collision_file_read(copy.data(), copy.size(), file)) {
        return 0;
    }
    float sum = 0.0f;
    for (const hkp_collision_file_entry& e : file.entries) {
        for (const hkp_water_piece& p : e.pieces) {
            for (uint32_t t = 0; t < p.triangle_count; ++t) {
                for (int c = 0; c < 3; ++c) {
                    sum += p.vertex(p.triangle_index(t, c)).x;
                }
            }
            for (uint32_t t = 0; t < p.tetrahedron_count; ++t) {
                for (int c = 0; c < 4; ++c) {
                    if (p.tetrahedron_index(t, c) >= p.vertex_count) {
                        __builtin_trap();
                    }
                }
            }
        }
    }
    volatile float keep = sum;
    (void)keep;
    if (file.shape != nullptr) {
        for (uint32_t i = 0; i < file.entries.size(); ++i) {
            static_cast<const hkpListShape*>(file.shape)->child(i)->aabb(hk_transform{}, 0.0f);
        }
        file.shape->remove_reference();
    }
    return 0;
}

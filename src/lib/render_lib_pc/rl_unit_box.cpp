#include "lib/render_lib_pc/rl_unit_box.h"

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib_pc/rl_device_resources.h"

namespace {

vector3 g_corners[RL_UNIT_BOX_CORNERS];
uint16_t g_indices[RL_UNIT_BOX_INDICES];
gpu::Buffer* g_vertex_buffer = nullptr;
gpu::Buffer* g_index_buffer = nullptr;

// Two triangles per face over corner numbers (bit 0 x, bit 1 y, bit 2 z set
// means +0.5), wound clockwise seen from outside.
constexpr uint16_t k_faces[6][4] = {
    {0, 2, 3, 1},  // -z
    {4, 5, 7, 6},  // +z
    {0, 4, 6, 2},  // -x
    {1, 3, 7, 5},  // +x
    {0, 1, 5, 4},  // -y
    {2, 6, 7, 3},  // +y
};

}  // namespace

void rl_unit_box_create()
{
    call_trace_append("rl_unit_box_create");
    for (int32_t i = 0; i < RL_UNIT_BOX_CORNERS; ++i) {
        g_corners[i] = {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f};
    }
    int32_t n = 0;
    for (const auto& face : k_faces) {
        for (const uint16_t corner : {face[0], face[1], face[2], face[0], face[2], face[3]}) {
            g_indices[n++] = corner;
        }
    }
    rl_unit_box_release();
    rl_create_vertex_buffer(&g_vertex_buffer, sizeof g_corners, g_corners, false);
    rl_create_index_buffer(&g_index_buffer, sizeof g_indices, g_indices, false);
}

void rl_unit_box_release()
{
    com_release(&g_vertex_buffer);
    com_release(&g_index_buffer);
}

gpu::Buffer* rl_unit_box_vertex_buffer()
{
    return g_vertex_buffer;
}

gpu::Buffer* rl_unit_box_index_buffer()
{
    return g_index_buffer;
}

const vector3* rl_unit_box_corners()
{
    return g_corners;
}

const uint16_t* rl_unit_box_indices()
{
    return g_indices;
}

// The drawn resource of a renderable instance: its bounding box (centre and
// half extents), which set_mesh reads, and the record the draw calls read:
// a table of parts by LOD row and part column (index count, first index,
// material index), the material records (vertex stride, vertex-format
// index, vertex buffer), the index buffer with its index size and the
// primitive kind. Loading comes with the mesh issue; tests build meshes
// from the GPU layer's buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

namespace gpu {
class Buffer;
}

constexpr uint8_t RL_MESH_KEEP_VERTEX_FORMAT = 255;
constexpr uint8_t RL_MESH_KIND_STRIP = 0;  // any other kind is a triangle list

struct rl_mesh_part {
    uint32_t index_count;
    uint32_t first_index;
    uint32_t material_index;
};

struct rl_mesh_material {
    uint32_t vertex_stride;
    uint8_t vertex_format;  // the vertex-format library's index; 255 keeps the current
    gpu::Buffer* vertex_buffer;
};

class rl_mesh {
public:
    vector3 bounds_center = {0.0f, 0.0f, 0.0f};
    vector3 bounds_half_extents = {0.0f, 0.0f, 0.0f};
    const rl_mesh_part* parts = nullptr;  // lod_count rows of part_count columns
    int32_t lod_count = 0;
    int32_t part_count = 0;
    const rl_mesh_material* materials = nullptr;
    int32_t material_count = 0;
    gpu::Buffer* index_buffer = nullptr;
    uint32_t index_size = 2;  // bytes per index
    uint8_t kind = RL_MESH_KIND_STRIP;
};

/// The part at (LOD row, part column), or null outside the mesh's tables.
inline const rl_mesh_part* rl_mesh_part_at(const rl_mesh* mesh, int32_t lod, int32_t part)
{
    if (mesh == nullptr || mesh->parts == nullptr || lod < 0 || lod >= mesh->lod_count || part < 0 ||
        part >= mesh->part_count) {
        return nullptr;
    }
    return &mesh->parts[lod * mesh->part_count + part];
}

/// The mesh's local box of a LOD (every LOD shares the mesh's bounds for
/// now) as its two corners.
inline void rl_mesh_local_box(const rl_mesh* mesh, int32_t lod, vector3* min, vector3* max)
{
    (void)lod;
    *min = mesh->bounds_center - mesh->bounds_half_extents;
    *max = mesh->bounds_center + mesh->bounds_half_extents;
}

struct rl_mesh_data;
class v_allocator;

/// Reads the render mesh stored at *cpu_cursor of a loaded file (its
/// graphics part at *gpu_cursor of `gpu`), resolving it in place and moving
/// both cursors past it; null when it cannot be read. Until the mesh
/// loaders exist every read fails and the cursors stay.
rl_mesh_data* rl_mesh_data_load(uint8_t* cpu, size_t cpu_size, v_allocator* allocator, size_t* cpu_cursor, uint8_t* gpu,
                                size_t gpu_size, size_t* gpu_cursor);

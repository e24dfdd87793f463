// Multi-mesh instances: the instanced level meshes of a zone's supplemental
// LOD section, with the section's material library. Their reading comes
// with the mesh loaders: until then every read fails, so a zone that
// carries them fails cleanly.
#pragma once

#include <cstddef>
#include <cstdint>

struct rl_multi_mesh_instance;
class v_allocator;

/// Reads the material library of a supplemental LOD section at *cursor of a
/// loaded file of `size` bytes and moves the cursor past it; false when it
/// cannot be read (the cursor stays).
bool supplemental_lod_materials_read(uint8_t* data, size_t size, size_t* cursor, int32_t resolve);

/// Reads one instance record and its mesh instance at *cursor (its graphics
/// data at *gpu_cursor), with the render ids of the section's `id_count`
/// materials; null when it cannot be read. multi_mesh_instance_release gives
/// an instance back.
rl_multi_mesh_instance* multi_mesh_instance_read(uint8_t* data, size_t size, size_t* cursor, v_allocator* allocator,
                                                 uint8_t* gpu, size_t gpu_size, size_t* gpu_cursor,
                                                 const uint16_t* render_ids, uint32_t id_count, int32_t resolve);
void multi_mesh_instance_release(rl_multi_mesh_instance* instance);

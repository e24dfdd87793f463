#include "lib/render_lib/rl_multi_mesh.h"

#include "lib/jolib/util/debug/call_trace.h"

bool supplemental_lod_materials_read(uint8_t* /*data*/, size_t /*size*/, size_t* /*cursor*/, int32_t /*resolve*/)
{
    call_trace_append("supplemental_lod_materials_read");
    return false;
}

rl_multi_mesh_instance* multi_mesh_instance_read(uint8_t* /*data*/, size_t /*size*/, size_t* /*cursor*/,
                                                 v_allocator* /*allocator*/, uint8_t* /*gpu*/, size_t /*gpu_size*/,
                                                 size_t* /*gpu_cursor*/, const uint16_t* /*render_ids*/,
                                                 uint32_t /*id_count*/, int32_t /*resolve*/)
{
    call_trace_append("multi_mesh_instance_read");
    return nullptr;
}

void multi_mesh_instance_release(rl_multi_mesh_instance* /*instance*/) {}

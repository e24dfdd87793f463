#include "lib/render_lib/rl_mesh.h"

#include "lib/jolib/util/debug/call_trace.h"

rl_mesh_data* rl_mesh_data_load(uint8_t* /*cpu*/, size_t /*cpu_size*/, v_allocator* /*allocator*/,
                                size_t* /*cpu_cursor*/, uint8_t* /*gpu*/, size_t /*gpu_size*/, size_t* /*gpu_cursor*/)
{
    call_trace_append("rl_mesh_data_load");
    return nullptr;
}

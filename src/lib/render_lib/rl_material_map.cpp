#include "lib/render_lib/rl_material_map.h"

#include "lib/jolib/util/debug/call_trace.h"

rl_material_map* rl_material_map_create()
{
    return rl_factory_create<rl_material_map>(rl_material_map::registration());
}

uint32_t* rl_material_map_fixup(uint8_t* /*data*/, size_t /*size*/, size_t* /*cursor*/, uint64_t* count)
{
    call_trace_append("rl_material_map_fixup");
    if (count != nullptr) {
        *count = 0;
    }
    return nullptr;
}

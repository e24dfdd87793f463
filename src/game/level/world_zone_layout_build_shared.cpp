#include "game/level/world_zone_layout_build_shared.h"

#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"

bool zone_layout_build(const char* world, v_allocator*, v_allocator* world_allocator, uint32_t, stream2_container**,
                       uint32_t, uint32_t* out_count, bool, const char*, bool)
{
    world_streamer* const streamer = world_streamer_get();
    world_streamer_clear(streamer);
    if (out_count != nullptr) {
        *out_count = 0;
    }
    return world_streamer_create_layers(streamer, world_allocator, world_grid(), world_is_single_zone(world), true);
}

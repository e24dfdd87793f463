// The zone layout build: turns a world's zone containers into the world
// streamer's six stream layers. Runs once per world load, on the city-load
// thread.
#pragma once

#include <cstdint>

class v_allocator;
struct stream2_container;

// Builds the streamer's layers for the world and lists its zone containers
// into `out` (at most `capacity`, their number in `out_count`). For now it
// clears the streamer, creates the six layers from the grid settings with
// the world allocator, lists no container and answers true; false only when
// the layers do not fit the allocator.
bool zone_layout_build(const char* world, v_allocator* temp_allocator, v_allocator* world_allocator, uint32_t platform,
                       stream2_container** out, uint32_t capacity, uint32_t* out_count, bool want_awld_textures,
                       const char* package_prefix, bool high_detail);

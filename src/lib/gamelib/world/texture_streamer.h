// The texture streamer: streams the high mip levels of world textures around
// the focus within a byte budget. For now it keeps the budget it is given
// and streams nothing; the world's stream steps call it already. Main
// thread only.
#pragma once

#include <cstdint>

class v_allocator;

struct texture_streamer {
    uint32_t max_textures;
    uint64_t budget_bytes;
    v_allocator* allocator;
    bool suspended;
};

// The process-wide streamer; null before texture_streamer_init.
texture_streamer* texture_streamer_get();
// Sets the streamer up with its limits.
void texture_streamer_init(uint32_t max_textures, uint64_t budget_bytes, v_allocator* allocator);
// One step; true while it has work. Nothing streams yet: false.
bool texture_streamer_update();
// Releases every streamed texture (none yet).
void texture_streamer_release_all();
void texture_streamer_suspend(bool suspend);

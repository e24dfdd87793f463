// What the resource manager asks of each texture pool at start-up and
// shutdown; only the resource manager calls these.
#pragma once

#include <cstdint>

uint64_t rl_peg_texture_pool_bytes();
void rl_peg_texture_pool_init(void* block);
void rl_peg_texture_pool_shutdown();

uint64_t rl_texture_pool_bytes();
void rl_texture_pool_init(void* block);
void rl_texture_pool_shutdown();

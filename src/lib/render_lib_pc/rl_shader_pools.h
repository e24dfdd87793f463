// The two memory pools of the shader library files: the "shader base
// mempool" holds the loaded images and the "shader mempool" the program
// bytecode. Both are bump pools over one block each from the general heap
// (aligned to 256), sized once at start-up. Main thread.
#pragma once

#include <cstdint>

class mempool;

constexpr uint64_t RL_SHADER_BASE_POOL_DEFAULT = 163840;
constexpr uint64_t RL_SHADER_POOL_DEFAULT = 33554432;

/// Creates both pools (a size of 0 selects its default); true. Nothing when
/// they exist already.
bool rl_shader_pools_init(uint64_t base_pool_size, uint64_t pool_size);
bool rl_shader_pools_ready();
/// Frees both blocks; the pools are no longer ready (renderer shutdown).
void rl_shader_pools_release();
mempool* rl_shader_base_pool();
mempool* rl_shader_pool();

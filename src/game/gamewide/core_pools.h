// The core pools that the program creates at start-up for whole subsystems.
// For now only the co-op game's pool exists; the rest of the table (the core
// library's pool, the scratch pools, the network and renderer pools and
// "permanent") comes with the program's start-up order.
#pragma once

class v_mempool_base;

constexpr unsigned long long CORE_POOL_COOP_BYTES = 16ull * 1024 * 1024;

// Creates the pools once; a second call does nothing. The blocks come from
// the general heap and are committed only as the pools fill.
void memory_create_core_pools();
// "co-op alloc": the stack pool (16 MiB, alignment 16) the co-op game and
// the multiplayer core take their structures from; null before creation.
v_mempool_base* memory_coop_alloc_pool();

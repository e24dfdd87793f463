// The core pools that the program creates at start-up for whole subsystems:
// the core library's pool, the scratch pools of the job scheduler, the main
// thread and the render thread, the network and co-op pools, the renderer's
// three page pools and "permanent", which holds everything loaded once for
// the whole run.
#pragma once

#include <cstdint>

class mempool;
class page_mempool;
class v_mempool_base;

constexpr uint64_t CORE_POOL_COOP_BYTES = 16ull * 1024 * 1024;

// Creates the pools once; a second call does nothing. The blocks come from
// the general heap and are committed only as the pools fill. A block that
// cannot be had leaves its pool without memory (its accessor answers null).
void memory_create_core_pools();
// "co-op alloc": the stack pool (16 MiB, alignment 16) the co-op game and
// the multiplayer core take their structures from; null before creation.
v_mempool_base* memory_coop_alloc_pool();
// The other pools of the table by their names' order; null before creation.
mempool* memory_jolib_pool();                         // "jolib", 60 MiB
mempool* memory_scheduler_scratch_pool();             // "Scheduler Scratch", 1.5 MiB
mempool* memory_sim_scratch_pool();                   // "Sim Scratch", 10 MiB, the main thread's
mempool* memory_render_scratch_pool();                // "Render Scratch", 10 MiB, the render thread's
mempool* memory_mp_net_pool();                        // "mp net", 16 MiB
page_mempool* memory_renderlib_heap();                // "renderlib heap", 32 MiB
page_mempool* memory_renderlib_dynamic_materials();   // 2 MiB
page_mempool* memory_renderlib_material_block_map();  // 128 KiB
mempool* memory_permanent_pool();                     // "permanent", 50 MiB, alignment 4

// The platform renderer's process-wide static objects: the factory
// registrations of its pooled classes and the locks of its caches and pools.
// All exist from program start to exit.
#pragma once

#include "lib/jolib/util/threads/rwlock.h"
#include "platform/os/os.h"

// The blend, depth-stencil and rasterizer state caches.
extern os_critical_section rl_state_object_cache_lock;
// The free list of the GPU query pool.
extern os_critical_section rl_query_pool_lock;
// The renderer's resource pools (buffers and views).
extern os_critical_section rl_resource_pool_lock_a;
extern os_critical_section rl_resource_pool_lock_b;
// The dynamic-texture uploads.
extern os_critical_section rl_dynamic_texture_lock;
// The shader input-layout cache.
extern os_critical_section rl_input_layout_cache_lock;
// The records of the platform renderer's hook operations.
extern rwlock_cs rl_renderer_record_lock;

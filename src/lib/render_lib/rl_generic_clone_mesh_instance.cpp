#include "lib/render_lib/rl_generic_clone_mesh_instance.h"

#include <new>

#include "lib/jolib/util/memory/heap.h"
#include "lib/render_lib/rl_memory.h"

rl_clone_mesh_instance::~rl_clone_mesh_instance()
{
    heap_free_locked(records);
}

void rl_clone_mesh_instance::release()
{
    rl_destroy_and_free(this);
}

rl_clone_mesh_instance* rl_generic_clone_mesh_instance_alloc()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_clone_mesh_instance), 16);
    return memory != nullptr ? new (memory) rl_clone_mesh_instance() : nullptr;
}

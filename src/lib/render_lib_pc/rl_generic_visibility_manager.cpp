#include "lib/render_lib_pc/rl_generic_visibility_manager.h"

#include <new>

#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"

void rl_generic_visibility_manager::release()
{
    rl_destroy_and_free(this);
}

rl_generic_visibility_manager* rl_visibility_manager_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_visibility_manager), 16);
    return memory != nullptr ? new (memory) rl_generic_visibility_manager() : nullptr;
}

void rl_visibility_manager_add_render_to_texture_pass(rl_generic_visibility_manager* manager,
                                                      rl_render_to_texture_pass* pass)
{
    rl_render_to_texture_pass* const head = manager->passes;
    if (head == nullptr) {
        pass->next = pass;
        pass->prev = pass;
        manager->passes = pass;
    } else {
        pass->next = head;
        pass->prev = head->prev;
        head->prev->next = pass;
        head->prev = pass;
    }
    ++manager->pass_count;
}

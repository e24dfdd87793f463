#include "lib/animlib/anim_active.h"

#include "lib/animlib/anim_rig_instance.h"

void anim_active_entry_clear(anim_active_entry* entry)
{
    *entry = anim_active_entry{};
    entry->clip = -1;
}

void anim_active_remove(anim_rig_instance* inst, int32_t index)
{
    if (index < 0 || index >= inst->active_count) {
        return;
    }
    for (int32_t i = index; i + 1 < inst->active_count; ++i) {
        inst->active[i] = inst->active[i + 1];
    }
    --inst->active_count;
    anim_active_entry_clear(&inst->active[inst->active_count]);
}

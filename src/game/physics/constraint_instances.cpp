#include "game/physics/constraint_instances.h"

namespace {

uint32_t g_removals = 0;
int32_t g_last_removed = -1;

}  // namespace

void constraint_instance_remove(int32_t slot)
{
    ++g_removals;
    g_last_removed = slot;
}

uint32_t constraint_instance_remove_count()
{
    return g_removals;
}

int32_t constraint_instance_last_removed()
{
    return g_last_removed;
}

#include "game/objects/humans/human_inventory.h"

inventory* human_get_inventory(human*)
{
    return nullptr;
}

weapon* inventory_active_weapon(inventory*)
{
    return nullptr;
}

weapon* inventory_slot_weapon_lookup(inventory*, int32_t)
{
    return nullptr;
}

int32_t human_get_total_ammo(human*, weapon*, bool)
{
    return 0;
}

int32_t human_get_max_ammo(human*, weapon*, bool)
{
    return 0;
}

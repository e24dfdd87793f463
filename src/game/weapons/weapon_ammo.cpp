#include "game/weapons/weapon_ammo.h"

bool weapon_has_unlimited_ammo(const weapon*, bool)
{
    return false;
}

// A human's weapons and ammunition, as gameplay asks for them. For now
// humans carry no inventory: there is no weapon and no ammunition.
#pragma once

#include <cstdint>

class human;
class weapon;
struct inventory;

constexpr int32_t INVENTORY_WEAPON_SLOTS = 8;

// The human's inventory, or null.
inventory* human_get_inventory(human* h);
// The equipped weapon, or null.
weapon* inventory_active_weapon(inventory* items);
// The weapon in slot 0-7, or null.
weapon* inventory_slot_weapon_lookup(inventory* items, int32_t slot);
// Magazine plus reserve ammunition of the weapon for the human.
int32_t human_get_total_ammo(human* h, weapon* w, bool secondary);
// The most ammunition the human may carry for the weapon (0 without
// ammunition data).
int32_t human_get_max_ammo(human* h, weapon* w, bool secondary);

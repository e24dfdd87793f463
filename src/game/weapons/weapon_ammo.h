// Weapon ammunition rules, as gameplay asks for them. For now there are no
// weapon records or cheats: no weapon has unlimited ammunition.
#pragma once

class weapon;

// True under an unlimited-ammunition cheat or game flag, or when the weapon's
// unlimited flag for that fire mode is set.
bool weapon_has_unlimited_ammo(const weapon* w, bool secondary);

// Human combat and weapon handling at level start. For now only the calls the
// game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

// Resets its timer and its combat values. For now nothing.
void combat_level_start();
// Clears its values and its per-record fields. For now nothing.
void combat_records_level_start();
// Clears its value. For now nothing.
void combat_value_clear();
// Resets the melee records (scale 1.0, 2,000 ms). For now nothing.
void melee_level_start();
// Looks up the weapon "Pistol-Gang". For now nothing.
void gang_weapon_level_start();

// The projectile system as the object system calls it. For now projectiles
// are not built: nothing to destroy, reset or end in water.
#pragma once

class projectile;

// Destroys every projectile this machine owns (when the level unloads).
void projectile_destroy_all_local();
// Sets the projectile system up for the next level.
void projectiles_reset();
// A projectile's flight ends in water.
void projectile_on_water_entry(projectile* p);

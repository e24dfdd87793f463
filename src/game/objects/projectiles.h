// Projectiles and the projectile system as the object system calls it. For
// now projectiles are not built: nothing to destroy, reset or end in water,
// and the class carries only its shooter (which it never hits).
#pragma once

#include "game/objects/listed_object.h"
#include "game/objects/physical_object.h"

class projectile : public listed_object<physical_object, OBJECT_TYPE_PROJECTILE> {
public:
    object_handle shooter = OBJECT_HANDLE_NONE;
};

// Destroys every projectile this machine owns (when the level unloads).
void projectile_destroy_all_local();
// Sets the projectile system up for the next level.
void projectiles_reset();
// A projectile's flight ends in water.
void projectile_on_water_entry(projectile* p);

// The object model's and the placed level objects' per-pass steps. For now
// they do nothing. Main thread.
#pragma once

// Movers (for now nothing).
void movers_update();
// Debris objects (for now nothing).
void debris_update();
// Objects before physics (for now nothing).
void objects_pre_physics_update();
// Projectiles (for now nothing).
void projectiles_update();
// Items (for now nothing).
void items_update();
// Debris after the camera (for now nothing).
void debris_post_update();
// Objects after physics (for now nothing).
void objects_post_update();
// Object render data (for now nothing).
void object_render_data_update();
// Damage regions (for now nothing).
void damage_regions_update();
// Doors (for now nothing).
void doors_update();
// Item shimmer (for now nothing).
void item_shimmer_update();
// Objects, late in the pass (for now nothing).
void objects_late_update();
// Clears the gameplay objects when the game is left (for now nothing).
void gameplay_objects_clear();

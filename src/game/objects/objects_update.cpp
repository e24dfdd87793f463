#include "game/objects/objects_update.h"

void movers_update() {}

void debris_update() {}

void objects_pre_physics_update() {}

void projectiles_update() {}

void items_update() {}

void debris_post_update() {}

void objects_post_update() {}

void object_render_data_update() {}

void damage_regions_update() {}

void doors_update() {}

void item_shimmer_update() {}

void objects_late_update() {}

void gameplay_objects_clear() {}

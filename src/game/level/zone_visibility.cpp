#include "game/level/zone_visibility.h"

void fade_category_resolve(c_object*) {}

void zone_distance_hide_update(city_zone*) {}

void zone_objects_hide(city_zone*) {}

// The zone load's calls into object fading and distance hiding. For now
// they do nothing, until the visibility code takes them over.
#pragma once

#include <cstdint>

struct c_object;
struct city_zone;

// The fade category of a placement or editor object.
void fade_category_resolve(c_object* object);
// Hides or shows the zone's distance-switched objects for the camera.
void zone_distance_hide_update(city_zone* zone);
// Hides every object of a zone that leaves.
void zone_objects_hide(city_zone* zone);

// The lighting's obscurance containers ("zone_obs_<zone>", "^" turned into
// "~"): listed when a zone's container loads and let go when it unloads. For
// now the zone is recorded, until the global illumination reads them. Main
// thread.
#pragma once

#include <cstdint>

void zone_obscurance_zone_loaded(const char* zone_name, uint16_t zone_id);
void zone_obscurance_zone_unloaded(const char* zone_name, uint16_t zone_id);

// What the object model, the doors and the placed level objects do when a
// zone arrives or leaves. For now each records the zone until those
// subsystems take part. Main thread.
#pragma once

#include <cstdint>

// Objects waiting for their zone look again.
void objects_pending_recheck(uint16_t zone_id);
// The doors' zone-arrived and zone-left steps.
void door_zone_loaded(uint16_t zone_id);
void door_zone_unloaded(uint16_t zone_id);
// Placed level objects of a layer-1 zone look at their triggers again.
void script_triggers_zone_recheck(uint16_t zone_id);
// A leaving zone's objects and placed level objects let go of it.
void objects_zone_detach(uint16_t zone_id);
void level_objects_zone_detach(uint16_t zone_id);

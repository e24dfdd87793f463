// Trigger volumes. For now there are none: the level's reset and clear only
// name themselves in the physics trace.
#pragma once

void havok_triggers_reset();
void havok_triggers_destroy_all();

// The character posture shapes. For now there are none: their creation at
// every level start only names itself in the physics trace.
#pragma once

void character_shapes_create();

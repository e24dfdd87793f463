// The effects' part of the frame's render preparation. For now no effect is
// attached to objects: there is nothing to update.
#pragma once

/// Per class, the effects attached to dirty objects follow their objects.
void effects_dirty_object_update();

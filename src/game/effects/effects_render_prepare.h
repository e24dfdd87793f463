// The effects' part of the frame's render preparation. For now no effect is
// attached to objects: there is nothing to update.
#pragma once

/// Per class, the effects attached to dirty objects follow their objects.
void effects_dirty_object_update();
/// The effects' render pass: each effect of a type's render set refreshes
/// its visual. For now no effect is drawn: nothing.
void effects_render_update();

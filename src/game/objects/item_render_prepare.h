// The items' part of the frame's render preparation. For now items are not
// built and the world keeps no item list: nothing is updated.
#pragma once

/// The visuals of every item on the world's item list (the DLC fireball only
/// while its mission runs).
void items_render_prepare();

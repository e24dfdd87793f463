// The world's trees as the display settings reach them: the tree distance
// scale. For now there are no tree instances, so the scale is only stored.
#pragma once

/// Multiplies every tree instance's distances by scale / previous scale;
/// before a world exists it only stores the scale (1 at start).
void tree_distance_scale_set(float scale);
float tree_distance_scale_get();

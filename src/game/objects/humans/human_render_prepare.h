// The humans' part of the frame's render preparation. For now the world
// keeps no human list nor third object list: nothing is updated.
#pragma once

class kmz_world;

/// The visuals of every object on the world's human list, then on its third
/// object list, with the world as argument.
void humans_render_prepare(kmz_world* world);

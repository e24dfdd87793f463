// Overlap queries: the objects inside a box or sphere, through two query
// phantoms kept in the world. For now the phantoms are not made: their
// creation and destruction only name themselves in the physics trace.
#pragma once

// World creation: the sphere and box phantoms.
void havok_query_phantoms_create();
// World destruction: out of the world and released.
void havok_query_phantoms_destroy();

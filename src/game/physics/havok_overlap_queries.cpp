#include "game/physics/havok_overlap_queries.h"

#include "game/physics/physics_trace.h"

void havok_query_phantoms_create()
{
    physics_trace("havok_query_phantoms_create");
}

void havok_query_phantoms_destroy()
{
    physics_trace("havok_query_phantoms_destroy");
}

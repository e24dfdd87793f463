#include "game/objects/humans/human_movement_queries.h"

bool human_is_in_vehicle(const human*)
{
    return false;
}

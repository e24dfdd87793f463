#include "game/objects/respawn_points.h"

bool respawn_point_nearest(const vector3& /*from*/, vector3* /*position*/, matrix33* /*orientation*/)
{
    return false;
}

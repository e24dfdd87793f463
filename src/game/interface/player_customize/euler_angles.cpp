#include "game/interface/player_customize/euler_angles.h"

#include <cmath>

#include "game/multi/multi_core/multi_geometry.h"

void matrix_from_euler_angles(matrix33* out, float pitch, float bank, float heading)
{
    const float sines[4] = {std::sin(pitch), std::sin(bank), std::sin(heading), 0.0f};
    const float cosines[4] = {std::cos(pitch), std::cos(bank), std::cos(heading), 0.0f};
    float rows[12];
    matrix_from_angles_sincos(rows, sines, cosines);
    out->rvec = {rows[0], rows[1], rows[2]};
    out->uvec = {rows[4], rows[5], rows[6]};
    out->fvec = {rows[8], rows[9], rows[10]};
}

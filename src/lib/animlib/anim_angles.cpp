#include "lib/animlib/anim_angles.h"

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/vector.h"

void anim_angles_to_matrix(matrix33* out, float pitch, float roll, float heading)
{
    __m128 sines;
    __m128 cosines;
    vector_sin_cos4(_mm_set_ps(0.0f, heading, roll, pitch), &sines, &cosines);
    aligned_matrix33 rows;
    matrix_from_angles_sincos(&rows, sines, cosines);
    matrix_to_packed33(out, rows);
}

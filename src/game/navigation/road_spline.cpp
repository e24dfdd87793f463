#include "game/navigation/road_spline.h"

#include <cmath>

float road_spline_curvature(const bezier_spline* spline, float t)
{
    if (spline == nullptr) {
        return -1.0f;
    }
    vector3 tangent{};
    vector3 second{};
    spline_get_tangent(*spline, &tangent, t);
    spline_get_second_derivative(*spline, &second, t);
    // In the x-z plane the cross product has only its vertical component.
    const double cross = double(tangent.z) * second.x - double(tangent.x) * second.z;
    const double length = std::sqrt(double(tangent.x) * tangent.x + double(tangent.z) * tangent.z);
    if (length == 0.0) {
        return 0.0f;
    }
    return static_cast<float>(std::fabs(cross) / (length * length * length));
}

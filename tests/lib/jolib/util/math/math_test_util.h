// Shared helpers of the math tests: comparisons with tolerances and a seeded
// source of random frames.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/math/vector.h"

namespace math_test {

inline ::testing::AssertionResult near3(const vector3& a, const vector3& b, float tol)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

inline ::testing::AssertionResult near33(const matrix33& a, const matrix33& b, float tol)
{
    const auto r = near3(a.rvec, b.rvec, tol);
    const auto u = near3(a.uvec, b.uvec, tol);
    const auto f = near3(a.fvec, b.fvec, tol);
    if (r && u && f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "rvec " << r.message() << " uvec " << u.message() << " fvec "
                                         << f.message();
}

inline vector3 v4(__m128 v)
{
    return vector3_store4(v);
}
inline float lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}

class random_source {
public:
    explicit random_source(unsigned seed) : engine_(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    vector3 vec(float range) { return {uniform(-range, range), uniform(-range, range), uniform(-range, range)}; }
    /// A unit vector, uniformly spread.
    vector3 unit()
    {
        for (;;) {
            const vector3 v = vec(1.0f);
            const float l = vector3_length(v);
            if (l > 0.1f && l <= 1.0f) {
                return v * (1.0f / l);
            }
        }
    }

private:
    std::mt19937 engine_;
};

}  // namespace math_test

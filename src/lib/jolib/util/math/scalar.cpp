#include "lib/jolib/util/math/scalar.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/math_types.h"

namespace {

float tolerance_scale(float a, float b, float eps)
{
    return eps * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

}  // namespace

bool float_near_equal(float a, float b, float eps)
{
    const float s = tolerance_scale(a, b, eps);
    return b - s <= a && a <= b + s;
}

bool float_greater_equal_tolerant(float a, float b, float eps)
{
    return a >= b - tolerance_scale(a, b, eps);
}

bool float_less_equal_tolerant(float a, float b, float eps)
{
    return a <= b + tolerance_scale(a, b, eps);
}

bool float_definitely_greater(float a, float b, float eps)
{
    return a > b + tolerance_scale(a, b, eps);
}

bool float_definitely_less(float a, float b, float eps)
{
    return a < b - tolerance_scale(a, b, eps);
}

float atan2_safe(float y, float x)
{
    if (y == 0.0f && x == 0.0f) {
        return 0.0f;
    }
    return std::atan2(y, x);
}

float angle_difference(float a, float b)
{
    float d = a - b;
    if (d >= k_pi) {
        d -= k_two_pi * std::trunc((d + k_pi) / k_two_pi);
    } else if (d < -k_pi) {
        d += k_two_pi * std::trunc((k_pi - d) / k_two_pi);
    }
    // The truncated turn count overshoots by one turn when the distance is an
    // exact multiple of 2pi (d = -3pi gives +pi), and rounding can land a hair
    // outside; one more step keeps the result in [-pi, pi).
    if (d >= k_pi) {
        d -= k_two_pi;
    } else if (d < -k_pi) {
        d += k_two_pi;
    }
    return d;
}

float angle_normalize_from(float a, float base)
{
    const float top = base + k_two_pi;
    if (a >= top) {
        a -= k_two_pi * std::trunc((a - base) / k_two_pi);
    } else if (a < base) {
        a += k_two_pi * std::trunc((top - a) / k_two_pi);
    }
    // As in angle_difference: a whole number of turns below base (a = -2pi,
    // base 0) gets one turn too many, landing on base + 2pi itself.
    if (a >= top) {
        a -= k_two_pi;
    } else if (a < base) {
        a += k_two_pi;
    }
    return a;
}

float angle_lerp(float a, float b, float t)
{
    a = angle_normalize_from(a, 0.0f);
    b = angle_normalize_from(b, 0.0f);
    if (std::fabs(a - b) > k_pi) {
        b += (b > a) ? -k_two_pi : k_two_pi;
    }
    return angle_normalize_from(a + (b - a) * t, 0.0f);
}

float range_fraction(float v, float low, float high, bool clamp)
{
    if (high == low) {
        return 0.0f;
    }
    const float f = (v - low) / (high - low);
    return clamp ? std::clamp(f, 0.0f, 1.0f) : f;
}

float range_remap(float v, float low, float high, float out_low, float out_high, bool clamp)
{
    return out_low + (out_high - out_low) * range_fraction(v, low, high, clamp);
}

int round_to_int(float x)
{
    return x >= 0.0f ? static_cast<int>(x + 0.5f) : static_cast<int>(x - 0.5f);
}

int round_positive_to_int(float x)
{
    return static_cast<int>(x + 0.5f);
}

float round_to_multiple(float a, float step)
{
    const float half = step * 0.5f;
    return a >= 0.0f ? step * std::trunc((a + half) / step) : step * std::trunc((a - half) / step);
}

void int_clamp_2e9(int32_t* out, int64_t v)
{
    *out = static_cast<int32_t>(std::clamp<int64_t>(v, -k_int_clamp_limit, k_int_clamp_limit));
}

void int_add_clamped(int32_t* p, int32_t v)
{
    int_clamp_2e9(p, static_cast<int64_t>(*p) + v);
}

void int_scale_100_clamped(int32_t* out, int32_t v)
{
    if (v > k_int_clamp_limit / 100) {
        *out = k_int_clamp_limit;
    } else if (v < -k_int_clamp_limit / 100) {
        *out = -k_int_clamp_limit;
    } else {
        *out = v * 100;
    }
}

namespace {

// x^n by repeated multiplication, eight factors at a time.
float power_by_multiplication(float x, int n)
{
    float r = 1.0f;
    while (n >= 8) {
        r *= x * x * x * x * x * x * x * x;
        n -= 8;
    }
    while (n > 0) {
        r *= x;
        --n;
    }
    return r;
}

}  // namespace

float ease_in_out_power(float t, int n)
{
    if (n <= 1) {
        return t;
    }
    const float k = std::ldexp(1.0f, n - 1);
    if (t < 0.5f) {
        return k * power_by_multiplication(t, n);
    }
    const float p = k * power_by_multiplication(t - 1.0f, n);
    return (n & 1) ? 1.0f + p : 1.0f - p;
}

float ease_accel_decel(float t, float accel_share, float decel_split)
{
    const float b = accel_share;
    if (b == 0.0f) {
        return t;
    }
    const float ta = b * decel_split;
    const float td = (1.0f - decel_split) * b;
    const float v = 1.0f / (1.0f - b * 0.5f);
    float s0 = 0.0f;
    if (ta > 0.0f) {
        if (t <= ta) {
            return (v / ta) * t * t * 0.5f;
        }
        s0 = v * ta * 0.5f;
    }
    if (t <= 1.0f - td) {
        return s0 + (t - ta) * v;
    }
    const float u = t - (1.0f - td);
    return s0 + (1.0f - b) * v + u * v - (v / td) * u * u * 0.5f;
}

bool float_approach_accelerated(float* value, float* velocity, float target, float max_speed, float ramp_distance,
                                float dt, float tolerance, float stop_accel)
{
    const float a = max_speed * max_speed / (2.0f * ramp_distance);
    float tau = dt;
    for (int phase = 0; phase < 8 && tau > tolerance; ++phase) {
        const float m = target - *value;
        if (std::fabs(m) <= tolerance) {
            *value = target;
            *velocity = 0.0f;
            return true;
        }
        const float r = m >= 0.0f ? 1.0f : -1.0f;
        float v = *velocity;
        float acc = 0.0f;
        float x = 0.0f;
        if (v * m < -tolerance) {
            // Moving away: brake to a standstill first.
            acc = r * (stop_accel > 0.0f ? stop_accel : a);
            x = -v / acc;
        } else if (std::fabs(m) <= ramp_distance + tolerance) {
            // Close: accelerate to the peak of an accelerate-then-brake move,
            // or brake along it.
            const float p = r * std::sqrt(v * v * 0.5f + a * std::fabs(m));
            if (std::fabs(p - v) <= tolerance) {
                v = p;
                acc = -r * a;
                x = 2.0f * m / p;
            } else if ((p - v) * r < 0.0f) {
                // Too fast to stop with the ramp deceleration: brake harder so
                // the value stops exactly on the target.
                acc = v * v / (-2.0f * m);
                x = -v / acc;
            } else {
                acc = r * a;
                x = (p - v) / acc;
            }
        } else {
            // Far: reach full speed, cruise, and start braking ramp_distance
            // short of the target.
            const float w = r * max_speed;
            const float to_brake = m - r * ramp_distance;
            if (std::fabs(w - v) <= tolerance) {
                v = w;
                acc = 0.0f;
                x = std::fabs(to_brake) > std::fabs(w * tau) ? tau : to_brake / w;
            } else {
                acc = std::fabs(v) <= max_speed ? r * a : -r * a;
                x = (w - v) / acc;
                const float reach = std::fabs((w * w - v * v) / (2.0f * acc));
                float r0 = 0.0f;
                float r1 = 0.0f;
                // When the braking point comes before full speed the phase
                // ends there. Without a real root the braking point is never
                // reached at this acceleration, so the phase to full speed
                // stands (the value still moves; it has not arrived).
                if (std::fabs(to_brake) < reach && solve_quadratic_pair(&r0, &r1, acc * 0.5f, v, -to_brake)) {
                    if ((r0 < 0.0f) != (r1 < 0.0f)) {
                        x = std::max(r0, r1);
                    } else {
                        x = std::min(r0, r1);
                    }
                }
            }
        }
        if (!(x > 0.0f)) {
            x = 0.0f;
        }
        x = std::min(x, tau);
        *value += v * x + acc * x * x * 0.5f;
        *velocity = v + acc * x;
        tau -= x;
    }
    if (std::fabs(target - *value) <= tolerance) {
        *value = target;
        *velocity = 0.0f;
        return true;
    }
    return false;
}

namespace {

// The shared steps of the two solvers; returns the number of roots, with the
// linear case reported as -1 (one root in roots[0]).
int solve_quadratic_steps(float roots[2], float a, float b, float c)
{
    const float eps = k_float_epsilon;
    if (std::fabs(a) < eps) {
        if (std::fabs(b) < eps) {
            return 0;
        }
        roots[0] = -c / b;
        return -1;
    }
    if (std::fabs(b) < eps) {
        const float ratio = -c / a;
        if (ratio >= 0.0f) {
            roots[0] = std::sqrt(ratio);
            roots[1] = -roots[0];
            return 2;
        }
        return 0;
    }
    const float k = b / (2.0f * a);
    const float q = k * a * k;
    if (q == 0.0f) {
        return 0;
    }
    const float cq = c / q;
    if (1.0f - cq < 0.0f) {
        return 0;
    }
    const float s = std::sqrt(1.0f - cq);
    // The second root from the product of the roots avoids the cancellation
    // of -k(1 - s) when s is close to 1.
    roots[0] = -k * (1.0f + s);
    roots[1] = cq * k / (-1.0f - s);
    return 2;
}

}  // namespace

int solve_quadratic(float roots[2], float a, float b, float c)
{
    const int n = solve_quadratic_steps(roots, a, b, c);
    return n < 0 ? 1 : n;
}

bool solve_quadratic_pair(float* r0, float* r1, float a, float b, float c)
{
    float roots[2] = {0.0f, 0.0f};
    const int n = solve_quadratic_steps(roots, a, b, c);
    if (n == 0) {
        return false;
    }
    *r0 = roots[0];
    *r1 = n < 0 ? roots[0] : roots[1];
    return true;
}

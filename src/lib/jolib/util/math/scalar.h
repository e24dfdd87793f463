// Scalar helpers: tolerant comparisons, angle bookkeeping, range mapping,
// rounding, clamped counters, easing and the bounded-acceleration approach.
#pragma once

#include <cstdint>

// ---- tolerant comparisons ----
// The tolerance is relative: s = eps * max(1, |a|, |b|), so large values
// compare with a proportionally larger margin and small ones with eps itself.

bool float_near_equal(float a, float b, float eps);
bool float_greater_equal_tolerant(float a, float b, float eps);
bool float_less_equal_tolerant(float a, float b, float eps);
bool float_definitely_greater(float a, float b, float eps);
bool float_definitely_less(float a, float b, float eps);

// ---- angles (radians) ----
// Whole turns are removed with a truncated turn count, not fmod.

/// 0 when y and x are both exactly 0, else atan2(y, x).
float atan2_safe(float y, float x);
/// a - b brought into [-pi, pi).
float angle_difference(float a, float b);
/// a brought into [base, base + 2pi).
float angle_normalize_from(float a, float base);
/// Interpolates along the shorter way round; result in [0, 2pi).
float angle_lerp(float a, float b, float t);

// ---- ranges and rounding ----

/// (v - low) / (high - low), optionally clamped to [0, 1]; 0 when high == low.
float range_fraction(float v, float low, float high, bool clamp);
/// out_low + (out_high - out_low) * range_fraction(v, low, high, clamp).
float range_remap(float v, float low, float high, float out_low, float out_high, bool clamp);
/// Halves away from zero.
int round_to_int(float x);
/// (int)(x + 0.5): only meant for x >= 0 (negative input truncates toward 0).
int round_positive_to_int(float x);
/// The nearest multiple of step, halves away from zero.
float round_to_multiple(float a, float step);

// ---- counters clamped to +-2,000,000,000 (money, scores) ----

inline constexpr int32_t k_int_clamp_limit = 2000000000;
void int_clamp_2e9(int32_t* out, int64_t v);
/// *p = clamp(*p + v); the sum is formed in 64 bits so it cannot wrap.
void int_add_clamped(int32_t* p, int32_t v);
void int_scale_100_clamped(int32_t* out, int32_t v);

// ---- easing: t in [0, 1] gives a position in [0, 1] ----

/// Symmetric ease-in/ease-out of integer power n >= 1 (n = 1 is the identity).
float ease_in_out_power(float t, int n);
/// Constant acceleration, cruise, constant deceleration. accel_share is the
/// share of the move spent speeding up and slowing down (0: identity),
/// decel_split how that share divides between the two.
float ease_accel_decel(float t, float accel_share, float decel_split);

/// Drives *value toward target with speed at most max_speed, reaching full
/// speed over ramp_distance, for dt seconds; *velocity is kept by the caller.
/// stop_accel (<= 0: the ramp acceleration) brakes a value moving away.
/// Returns true when the value has arrived and was snapped to the target with
/// zero velocity; never reports arrival while the value is elsewhere.
bool float_approach_accelerated(float* value, float* velocity, float target, float max_speed, float ramp_distance,
                                float dt, float tolerance, float stop_accel);

// ---- quadratic equations a*x^2 + b*x + c = 0 ----

/// Writes up to two real roots (a double root twice) and returns their number.
int solve_quadratic(float roots[2], float a, float b, float c);
/// As solve_quadratic, but always two outputs (equal in the linear case);
/// false when there are no roots.
bool solve_quadratic_pair(float* r0, float* r1, float a, float b, float c);

// Operations on lights that the light code calls: local bounds by light
// type, the check that drops a light's cached shadow maps once it has
// moved, which of its two shadow maps must be drawn, and a four-wide sine
// and cosine. Changed on the thread that owns the scene.
#pragma once

class rl_light;

/// Types 0 and 3: a cube of the radius; 1 (spot, angle at most pi/2): a box
/// along +z from the apex; 2 (tube): the length plus the radius along z.
/// Other types keep their bounds and run nothing.
void rl_light_update_local_bounds(rl_light* light);
/// Sums the twelve words of the transform (unsigned, wrapping); a changed
/// sum resets the cache: state 0, the current shadow generation as stamp,
/// needs-update, had-slot = (slot != -2), slot -2.
void rl_light_check_shadow_cache(rl_light* light);
/// State 0: (false, true); 1: (true, false); else (true, true).
void rl_light_shadow_maps_needed(const rl_light* light, bool* first, bool* second);
/// Sine and cosine of four angles by quadrant reduction and polynomials.
void rl_sincos4(float sines[4], float cosines[4], const float angles[4]);
